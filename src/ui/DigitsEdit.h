#pragma once

#include <QLineEdit>

// An edit box that takes only digits from the keyboard and the clipboard.
// The program itself may still write a negative number into it (the lives
// shown during a battle), and it stays editable with that sign in front.
class CDigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDigitsEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The integer an edit box holds, as the dialog reads it: decimal digits and
// nothing else, after an optional minus sign for the signed reading; an empty
// or malformed text, or one out of the range of the type, gives 0.
int readSignedInt(const QString& text);
unsigned readUnsignedInt(const QString& text);
