#include "ui/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

LogView::LogView(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QString LogView::selectedText() const
{
    if (!selectionModel())
        return {};
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // The selection lists its lines in the order they were picked.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : rows) {
        text += model()->index(row, 0).data(Qt::DisplayRole).toString();
        text += u'\n';
    }
    return text;
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        // The list view's own copy takes only the current line.
        const QString text = selectedText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
