#pragma once

#include <QFont>
#include <QRect>

// Converts dialog units, the layout units of the dialog templates, to pixels
// for a given font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its character height. The
// average width is that of the 52 Latin letters, rounded to whole pixels.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

    // Coordinates and lengths, rounded to the nearest pixel.
    int x(int units) const;
    int y(int units) const;
    // A control's rectangle: its corners are converted, so that neighbouring
    // controls meet without gaps.
    QRect rect(int x, int y, int width, int height) const;

private:
    int baseX_;
    int baseY_;
};
