#include "ui/DecimalNumber.h"

std::optional<unsigned long long> parseDecimal(const QString& text, unsigned long long max)
{
    if (text.isEmpty())
        return std::nullopt;
    unsigned long long value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c.unicode() - u'0');
        // value * 10 + digit > max, without overflowing.
        if (digit > max || value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}
