#include "ui/ItemButton.h"

#include "ui/GdiPainter.h"
#include "ui/MapGeometry.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
    int left = static_cast<int>(mapToPixelX(mapX) - m_nWidth / 2);
    int top = static_cast<int>(mapToPixelY(mapY) - m_nHeight / 2);
    const QPointF centre(mapToPixelX(mapX), mapToPixelY(mapY));
    const QRect area = mapArea(dialogClientRect());
    const bool offMap = parentWidget() && !area.isEmpty()
                        && !QRectF(area.left(), area.top(), area.width(), area.height()).contains(centre);
    if (offMap) {
        // At the edge of the map area, as near to the unit as it can stand.
        left = qBound(area.left(), left, qMax(area.left(), area.right() + 1 - m_nWidth));
        top = qBound(area.top(), top, qMax(area.top(), area.bottom() + 1 - m_nHeight));
        const QPointF towards = centre - QPointF(left + m_nWidth / 2.0, top + m_nHeight / 2.0);
        const double length = std::hypot(towards.x(), towards.y());
        m_offMapDirection = length > 0 ? towards / length : QPointF(1, 0);
        setToolTip(QStringLiteral("За краем карты: %1, %2").arg(mapX, 0, 'g', 10).arg(mapY, 0, 'g', 10));
    } else if (m_offMap) {
        setToolTip(QString());
    }
    m_offMap = offMap;
    setGeometry(left, top, m_nWidth, m_nHeight);
    m_placedAt = QPointF(mapX, mapY);
    m_placedPixel = QPoint(left, top);
    update();
}

void CItemButton::setNextRunMark(bool mark)
{
    if (mark == m_nextRunMark)
        return;
    m_nextRunMark = mark;
    setToolTip(mark ? QStringLiteral("Здесь — в следующей серии") : QString());
    update();
}

bool CItemButton::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && (m_offMap || m_nextRunMark))
        paintMarks();
    return handled;
}

void CItemButton::paintMarks()
{
    QPainter painter(this);
    if (m_nextRunMark) {
        painter.setPen(QPen(QColor(60, 60, 60), 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_offMap) {
        // A black arrowhead at the side of the unit, pointing at it.
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(width() / 2.0, height() / 2.0);
        const QPointF d = m_offMapDirection;
        const QPointF n(-d.y(), d.x());
        const double reach = std::min(width(), height()) / 2.0 - 1;
        const QPointF tip = c + d * reach;
        const QPointF base = c + d * (reach - 7);
        const QPointF head[] = {tip, base + n * 4, base - n * 4};
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0));
        painter.drawPolygon(head, 3);
    }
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
    if (m_offMap) {
        // Dragged, the marker becomes the unit's icon where it is dropped.
        m_offMap = false;
        setToolTip(QString());
    }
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
