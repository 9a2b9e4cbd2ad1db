#pragma once

#include "ui/ItemButton.h"

// The six placement buttons, one per unit whose place the user chooses. Each
// sets its size and paints its icon; everything else is CItemButton's.

// The protected object: 16 x 16, a magenta square filled blue.
class CObjectButton : public CItemButton {
public:
    CObjectButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The multi-channel SAM site (ZRK-M): 50 x 50, a red circle and its range
// sector of 100 degrees, 100 map units, both filled white.
class CMCZRKButton : public CItemButton {
public:
    CMCZRKButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The single-channel SAM site (ZRK-S): 50 x 50, as CMCZRKButton filled blue,
// with its sector of 90 degrees, 80 map units.
class CSCZRKButton : public CItemButton {
public:
    CSCZRKButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The raid's fighter base: 16 x 16, a small dark red circle.
class CFAIRButton : public CItemButton {
public:
    CFAIRButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The raid's bomber base: 16 x 16, a dark red circle.
class CBAIRButton : public CItemButton {
public:
    CBAIRButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The defence airfield: 16 x 16, a blue circle filled black.
class CAIRButton : public CItemButton {
public:
    CAIRButton();

protected:
    void paintEvent(QPaintEvent* event) override;
};
