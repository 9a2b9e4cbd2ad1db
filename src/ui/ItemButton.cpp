#include "ui/ItemButton.h"

#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

CItemButton::CItemButton() : m_nWidth(100), m_nHeight(100), m_bDragging(false) {}

void CItemButton::CreateAt(double mapX, double mapY, QWidget* parent)
{
    const int left = static_cast<int>(mapToPixelX(mapX) - m_nWidth / 2);
    const int top = static_cast<int>(mapToPixelY(mapY) - m_nHeight / 2);
    setParent(parent);
    setWindowTitle(QStringLiteral("Button"));
    setGeometry(left, top, m_nWidth, m_nHeight);
    show();
}

// x() and y() are the button's top-left corner in the dialog's client
// coordinates.
double CItemButton::GetMapX() const
{
    return (x() - mapToPixelX(0) + m_nWidth / 2) / mapToPixelLengthX(1);
}

double CItemButton::GetMapY() const
{
    return -((y() - mapToPixelY(0) + m_nHeight / 2) / mapToPixelLengthY(1));
}

void CItemButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_ptGrab = event->position().toPoint();
}

void CItemButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    const QPoint point = event->position().toPoint();
    const int dx = point.x() - m_ptGrab.x();
    const int dy = point.y() - m_ptGrab.y();
    // The grab point stays under the pointer.
    move(x() + dx, y() + dy);
    update();
}

void CItemButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
}

void CItemButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QRect r = event->rect();
    dc.fillRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), QColor(100, 100, 100));
}

QPoint CItemButton::paintBackground(GdiPainter& dc, const QRect& updateRect) const
{
    const QRect& r = updateRect;
    dc.fillRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), QColor(255, 255, 255));
    // The client rectangle is (0, 0, width, height).
    return QPoint((0 + width()) / 2, (0 + height()) / 2);
}

void CItemButton::paintCircleIcon(QPaintEvent* event, const QColor& penColour, const QColor& brushColour, int k)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QPoint c = paintBackground(dc, event->rect());
    SelectedPen pen(dc, penColour);
    SelectedBrush brush(dc, brushColour);
    dc.ellipse(c.x() - k, c.y() - k, c.x() + k, c.y() + k);
}
