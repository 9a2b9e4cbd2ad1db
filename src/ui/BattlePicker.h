#pragma once

#include "ui/OpenedScenario.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QTableWidget;

// Offers the battles of a result document, one row each (index, duration,
// end reason from its record), to be played again in the window. A double
// click or "Показать бой" accepts the selected row.
//
// Object names: "battleTable", "playButton".
class BattlePicker : public QDialog {
    Q_OBJECT
public:
    BattlePicker(const std::vector<RecordedBattle>& battles, QWidget* parent = nullptr);

    // The index of the battle chosen, once accepted with a row selected.
    std::optional<std::uint64_t> chosenIndex() const;
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table = nullptr;
    std::vector<RecordedBattle> m_battles;
};
