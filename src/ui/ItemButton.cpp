#include "ui/ItemButton.h"

#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

CItemButton::CItemButton() : m_nWidth(100), m_nHeight(100), m_bDragging(false) {}

void CItemButton::CreateAt(double mapX, double mapY, QWidget* parent)
{
    setParent(parent);
    setWindowTitle(QStringLiteral("Button"));
    placeAt(mapX, mapY);
    show();
}

void CItemButton::placeAt(double mapX, double mapY)
{
    const int left = static_cast<int>(mapToPixelX(mapX) - m_nWidth / 2);
    const int top = static_cast<int>(mapToPixelY(mapY) - m_nHeight / 2);
    setGeometry(left, top, m_nWidth, m_nHeight);
    m_placedAt = QPointF(mapX, mapY);
    m_placedPixel = QPoint(left, top);
}

void CItemButton::setOverBattlePicture(bool over)
{
    if (over == m_overPicture)
        return;
    m_overPicture = over;
    update();
}

bool CItemButton::standsWherePlaced() const { return m_placedAt && pos() == m_placedPixel; }

// x() and y() are the button's top-left corner in the dialog's client
// coordinates.
double CItemButton::GetMapX() const
{
    if (standsWherePlaced())
        return m_placedAt->x();
    return (x() - mapToPixelX(0) + m_nWidth / 2) / mapToPixelLengthX(1);
}

double CItemButton::GetMapY() const
{
    if (standsWherePlaced())
        return m_placedAt->y();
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
    // The grab point stays under the pointer, but the whole button stays
    // inside the dialog's client area, where it can always be reached again.
    int left = x() + dx;
    int top = y() + dy;
    if (QWidget* p = parentWidget()) {
        left = qBound(0, left, qMax(0, p->width() - width()));
        top = qBound(0, top, qMax(0, p->height() - height()));
    }
    if (QPoint(left, top) == pos())
        return;
    move(left, top);
    update();
    emit dragged();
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

QPoint CItemButton::iconCentre() const
{
    // The client rectangle is (0, 0, width, height).
    return QPoint((0 + width()) / 2, (0 + height()) / 2);
}

void CItemButton::paintCircleIcon(const QColor& penColour, const QColor& brushColour, int k)
{
    QPainter painter(this);
    GdiPainter dc(painter);
    const QPoint c = iconCentre();
    SelectedPen pen(dc, penColour);
    SelectedBrush brush(dc, brushColour);
    dc.ellipse(c.x() - k, c.y() - k, c.x() + k, c.y() + k);
}
