#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <vector>

// The event log's lines, in the order they were written, for a list view with
// uniform item sizes. Lines arrive in batches: one insertion per batch keeps a
// run of many thousand lines smooth.
class LogModel : public QAbstractListModel {
public:
    explicit LogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void appendLines(const QStringList& lines);
    const QString& line(int row) const { return lines_[static_cast<std::size_t>(row)]; }
    QStringList allLines() const;

private:
    std::vector<QString> lines_;
};
