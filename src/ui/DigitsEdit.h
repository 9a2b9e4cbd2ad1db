#pragma once

#include <QLineEdit>

#include <optional>

class QLabel;

// An edit box that takes only digits from the keyboard and the clipboard.
// The program itself may still write a negative number into it (the lives
// shown during a battle), and it stays editable with that sign in front.
class CDigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDigitsEdit(QWidget* parent = nullptr);

    // The box's number, read as zarnik-batch reads its options, when it is a
    // whole number from `min` to `max`. Otherwise nullopt, and the box says
    // what it expects beside itself until its text changes.
    std::optional<long long> number(long long min, long long max);
    // What the box says is wrong with its text; empty when nothing.
    QString problem() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showProblem(const QString& text);
    void placeProblem();

    QLabel* m_problem = nullptr;  // a child of the window, beside the box
};

// The text of the message beside a box that does not hold a whole number
// from `min` to `max`.
QString expectedNumberText(long long min, long long max);
