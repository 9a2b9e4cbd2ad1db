#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class GdiPainter;

// A small child window on the map that shows the icon of one unit and that
// the user drags with the left mouse button to where the unit should stand.
// Its centre, read as map coordinates, is the unit's position when a run
// starts. The subclasses (PlacementButtons.h) differ only in their size and
// their paint handler.
//
// Qt delivers the moves and the release of a drag to the widget that was
// pressed, wherever the pointer goes, so a drag always ends with the release.
class CItemButton : public QWidget {
    Q_OBJECT
public:
    CItemButton();
    ~CItemButton() override = default;

    // Creates the window as a child of `parent`, centred on the map point.
    void CreateAt(double mapX, double mapY, QWidget* parent);

    // The map coordinates of the button's centre at the moment of the call.
    double GetMapX() const;
    double GetMapY() const;

    bool isDragging() const { return m_bDragging; }
    int buttonWidth() const { return m_nWidth; }
    int buttonHeight() const { return m_nHeight; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Fills the update rectangle grey; the subclasses paint their icons.
    void paintEvent(QPaintEvent* event) override;

    // For the subclasses' paint handlers: fills the update rectangle white and
    // returns the centre of the client rectangle, where the icon goes.
    QPoint paintBackground(GdiPainter& dc, const QRect& updateRect) const;
    // The whole paint of a round icon: the background, then a circle of
    // half-size k around the centre in the given pen and brush.
    void paintCircleIcon(QPaintEvent* event, const QColor& penColour, const QColor& brushColour, int k);

    int m_nWidth;
    int m_nHeight;
    bool m_bDragging;
    QPoint m_ptGrab;  // where the mouse was pressed, in the button's coordinates
};
