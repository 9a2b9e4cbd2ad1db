#pragma once

#include <QListView>
#include <QString>

// The event log's list view: several lines can be selected (with Shift and
// Ctrl, or by dragging), and the copy key (Ctrl+C) puts the selected lines
// on the clipboard in the order of the log, each ending in a newline.
class LogView : public QListView {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // The selected lines in log order, each followed by '\n'; empty when
    // nothing is selected.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
