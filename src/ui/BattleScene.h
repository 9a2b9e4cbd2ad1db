#pragma once

#include <QImage>
#include <QRect>

class GdiPainter;

// The picture of one battle step, drawn from the calling thread's battle world
// (the registry, the aircraft and the missiles) with the map transforms of
// MapGeometry.h. `client` is the dialog's client rectangle.
void drawScene(GdiPainter& dc, const QRect& client);

// The off-screen picture a battle draws its steps into: as wide as the client
// area less the right margin, as high as it less the bottom margin, white.
QImage newBattleImage();

// Draws the calling thread's battle into `image` (from newBattleImage()) for
// the current map geometry: one step's picture, as the battle thread makes it.
void drawBattleImage(QImage& image);
