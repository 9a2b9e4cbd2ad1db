#pragma once

#include <QString>

#include <optional>

// A whole number written in decimal digits only (no sign, no spaces, no
// other base), at most `max`; nullopt for anything else, an empty text
// included. Leading zeros are harmless: "010" is ten.
std::optional<unsigned long long> parseDecimal(const QString& text, unsigned long long max);
