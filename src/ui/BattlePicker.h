#pragma once

#include "ui/OpenedScenario.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QTableView;

// The battles of a result document as a table: index, duration in simulated
// seconds, end reason. A model over the records, so that a document of a
// million battles opens as fast as one of ten.
class RecordedBattleModel : public QAbstractTableModel {
public:
    explicit RecordedBattleModel(std::vector<RecordedBattle> battles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const RecordedBattle& battle(int row) const { return battles_[static_cast<std::size_t>(row)]; }

private:
    std::vector<RecordedBattle> battles_;
};

// Offers the battles of a result document, one row each, to be played again
// in the window. A double click or "Показать бой" accepts the selected row.
//
// Object names: "battleTable", "playButton".
class BattlePicker : public QDialog {
    Q_OBJECT
public:
    BattlePicker(const std::vector<RecordedBattle>& battles, QWidget* parent = nullptr);

    // The index of the battle chosen, once accepted with a row selected.
    std::optional<std::uint64_t> chosenIndex() const;
    QTableView* table() const { return m_table; }
    // Selects the row, as a click on it does.
    void selectRow(int row);

private:
    RecordedBattleModel m_model;
    QTableView* m_table = nullptr;
};
