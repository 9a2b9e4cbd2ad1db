#pragma once

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>

class GdiPainter;

// A small child window on the map that shows the icon of one unit and that
// the user drags with the left mouse button to where the unit should stand.
// Its centre, read as map coordinates, is the unit's position when a run
// starts. The subclasses (PlacementButtons.h) differ only in their size and
// their paint handler.
//
// Qt delivers the moves and the release of a drag to the widget that was
// pressed, wherever the pointer goes, so a drag always ends with the release.
//
// A button remembers the map point it was last placed on: as long as it
// stands on the pixel that point gave, it reads back that exact point, so a
// unit nobody moved plays where it was set and not at the nearest pixel.
//
// Only the icon's own shape is painted: the map and the battle's picture
// show through the rest of the window.
//
// A unit placed beyond the map area is shown by its button at the map's
// edge, with an arrow pointing towards the unit: it still reads back its
// exact point, and dragging it brings the unit onto the map.
class CItemButton : public QWidget {
    Q_OBJECT
public:
    CItemButton();
    ~CItemButton() override = default;

    // Creates the window as a child of `parent`, centred on the map point.
    void CreateAt(double mapX, double mapY, QWidget* parent);
    // Moves the window so that its centre lies on the map point, which it
    // then reads back exactly until it is moved.
    void placeAt(double mapX, double mapY);

    // The map coordinates of the button's centre at the moment of the call:
    // the point it was placed on while it stands there, else its pixel.
    double GetMapX() const;
    double GetMapY() const;
    // Whether the button still stands where it was last placed.
    bool standsWherePlaced() const;
    // Over a battle's picture the icons keep out of its way: the SAM sites'
    // sectors are drawn as outlines only, so the battle's own sectors and
    // the aircraft inside them show through.
    void setOverBattlePicture(bool over);
    bool overBattlePicture() const { return m_overPicture; }

    // Whether the button stands at the map's edge for a unit beyond it.
    bool isOffMapMarker() const { return m_offMap; }
    // Where the unit lies from the marker, in pixels (a unit vector).
    QPointF offMapDirection() const { return m_offMapDirection; }
    // Marks the button as showing where the next run puts the unit, not
    // where the battle under way has it: a dashed frame around it.
    void setNextRunMark(bool mark);
    bool nextRunMark() const { return m_nextRunMark; }

    bool isDragging() const { return m_bDragging; }
    int buttonWidth() const { return m_nWidth; }
    int buttonHeight() const { return m_nHeight; }

signals:
    // The user has dragged the button to another pixel.
    void dragged();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Fills the update rectangle grey; the subclasses paint their icons.
    void paintEvent(QPaintEvent* event) override;

    // For the subclasses' paint handlers: the centre of the client rectangle,
    // where the icon goes. Nothing is painted around the icon.
    QPoint iconCentre() const;
    // The whole paint of a round icon: a circle of half-size k around the
    // centre in the given pen and brush.
    void paintCircleIcon(const QColor& penColour, const QColor& brushColour, int k);

    int m_nWidth;
    int m_nHeight;
    bool m_bDragging;
    QPoint m_ptGrab;  // where the mouse was pressed, in the button's coordinates

private:
    // The map point of the last placement and the top-left pixel it gave.
    std::optional<QPointF> m_placedAt;
    QPoint m_placedPixel;
    bool m_overPicture = false;
    bool m_offMap = false;
    QPointF m_offMapDirection;
    bool m_nextRunMark = false;
    // Over what the subclass painted: the off-map arrow, the next-run frame.
    void paintMarks();
};
