#include "ui/DigitsEdit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <limits>

CDigitsEdit::CDigitsEdit(QWidget* parent) : QLineEdit(parent)
{
    // A pasted text must keep the box a number; what is typed is filtered
    // below, character by character.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), this));
}

void CDigitsEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        for (QChar c : text) {
            if (c < u'0' || c > u'9') {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

// Parses [-]digits into a wide integer; false when malformed.
bool parseDecimal(const QString& text, bool allowSign, long long limit, long long& value)
{
    int i = 0;
    bool negative = false;
    if (allowSign && i < text.size() && text.at(i) == u'-') {
        negative = true;
        ++i;
    }
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (v > limit + 1)
            return false;
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

int readSignedInt(const QString& text)
{
    long long v = 0;
    if (!parseDecimal(text, true, std::numeric_limits<int>::max(), v))
        return 0;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(v);
}

unsigned readUnsignedInt(const QString& text)
{
    long long v = 0;
    if (!parseDecimal(text, false, std::numeric_limits<unsigned>::max(), v))
        return 0;
    if (v > std::numeric_limits<unsigned>::max())
        return 0;
    return static_cast<unsigned>(v);
}
