#include "ui/PlacementButtons.h"

#include "model/ModelParameters.h"
#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The circle of half-size k around the centre, in the current pen and brush.
void drawCircle(GdiPainter& dc, QPoint c, int k)
{
    dc.ellipse(c.x() - k, c.y() - k, c.x() + k, c.y() + k);
}

// The SAM type's range sector around the centre, opening to the right
// (towards map +x), in the current pen and brush. Whatever falls outside the
// button is clipped.
void drawRangeSector(GdiPainter& dc, QPoint c, const ZrkCharacteristics& type)
{
    const double r = type.maxRange;
    const double s = type.sectorWidth;
    const double h = s * 3.14159 / 360;
    const int cx = c.x();
    const int cy = c.y();
    const int left = static_cast<int>(cx - mapToPixelLengthX(r));
    const int right = static_cast<int>(left + 2 * mapToPixelLengthX(r));
    const int top = static_cast<int>(cy - mapToPixelLengthY(r));
    const int bottom = static_cast<int>(top + 2 * mapToPixelLengthY(r));
    const int startX = static_cast<int>(cx + 10 * std::cos(-h));
    const int startY = static_cast<int>(cy - 10 * std::sin(-h));
    const int endX = static_cast<int>(cx + 10 * std::cos(h));
    const int endY = static_cast<int>(cy - 10 * std::sin(h));
    dc.pie(left, top, right, bottom, startX, startY, endX, endY);
}

// The small circle, then the sector with the same pen and a brush of the same
// colour, so that the sector covers the circle's fill; over a battle's
// picture the sector is not filled.
void drawZrkIcon(GdiPainter& dc, QPoint c, QColor fill, const ZrkCharacteristics& type, bool outlineOnly)
{
    SelectedPen pen(dc, QColor(255, 0, 0));
    {
        SelectedBrush brush(dc, fill);
        drawCircle(dc, c, 4);
    }
    SelectedBrush brush(dc, outlineOnly ? QColor(0, 0, 0, 0) : fill);
    drawRangeSector(dc, c, type);
}

}  // namespace

CObjectButton::CObjectButton()
{
    m_nWidth = 16;
    m_nHeight = 16;
}

void CObjectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QPoint c = iconCentre();
    SelectedPen pen(dc, QColor(255, 0, 255));
    SelectedBrush brush(dc, QColor(0, 0, 255));
    dc.rectangle(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
}

CMCZRKButton::CMCZRKButton()
{
    m_nWidth = 50;
    m_nHeight = 50;
}

void CMCZRKButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QPoint c = iconCentre();
    drawZrkIcon(dc, c, QColor(255, 255, 255), kZrkMCharacteristics, overBattlePicture());
}

CSCZRKButton::CSCZRKButton()
{
    m_nWidth = 50;
    m_nHeight = 50;
}

void CSCZRKButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QPoint c = iconCentre();
    drawZrkIcon(dc, c, QColor(0, 0, 255), kZrkSCharacteristics, overBattlePicture());
}

CFAIRButton::CFAIRButton()
{
    m_nWidth = 16;
    m_nHeight = 16;
}

void CFAIRButton::paintEvent(QPaintEvent*) { paintCircleIcon(QColor(255, 0, 0), QColor(100, 0, 0), 3); }

CBAIRButton::CBAIRButton()
{
    m_nWidth = 16;
    m_nHeight = 16;
}

void CBAIRButton::paintEvent(QPaintEvent*) { paintCircleIcon(QColor(255, 0, 0), QColor(100, 0, 0), 4); }

CAIRButton::CAIRButton()
{
    m_nWidth = 16;
    m_nHeight = 16;
}

void CAIRButton::paintEvent(QPaintEvent*) { paintCircleIcon(QColor(0, 0, 255), QColor(0, 0, 0), 4); }
