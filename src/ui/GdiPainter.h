#pragma once

#include <QColor>
#include <QPainter>
#include <QPoint>

// A QPainter with the drawing rules of a Windows device context, so that the
// map and the icons come out pixel for pixel as they are specified:
// - Rectangle and Ellipse (l, t, r, b) cover the pixels l..r-1 and t..b-1,
//   outlined with the current pen and filled with the current brush;
// - Pie and Arc take a bounding box and two radial points and run
//   counter-clockwise on the screen from the first radial to the second;
// - MoveTo/LineTo leave out the end pixel of a line; SetPixel sets one pixel.
// Every pen is solid and one pixel wide, every brush solid. Antialiasing is
// off, so that every pixel is either drawn or not.
//
// Like a fresh device context it starts with a black pen and a white brush;
// selectPen/selectBrush return what they replace, so that every element can
// put back what it found (see SelectedPen and SelectedBrush).
class GdiPainter {
public:
    explicit GdiPainter(QPainter& painter);

    QColor selectPen(QColor colour);
    QColor selectBrush(QColor colour);
    QColor pen() const { return pen_; }
    QColor brush() const { return brush_; }

    void fillRect(int left, int top, int right, int bottom, QColor colour);
    void rectangle(int left, int top, int right, int bottom);
    void ellipse(int left, int top, int right, int bottom);
    void pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    void arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void setPixel(int x, int y, QColor colour);

    QPainter& painter() { return painter_; }

private:
    // The box (l, t, r, b) as the QRect whose aliased outline covers
    // l..r-1 and t..b-1; the corners may come in either order.
    static QRect outlineRect(int left, int top, int right, int bottom);
    // Start and span, in 1/16 degree, of the arc from radial 1 to radial 2.
    static void arcAngles(const QRect& box, int x1, int y1, int x2, int y2, int& start16, int& span16);
    void applyPen();
    void applyBrush();

    QPainter& painter_;
    QColor pen_;
    QColor brush_;
    QPoint current_;
};

// Selects a pen for the lifetime of the guard and puts the previous one back.
class SelectedPen {
public:
    SelectedPen(GdiPainter& dc, QColor colour) : dc_(dc), previous_(dc.selectPen(colour)) {}
    ~SelectedPen() { dc_.selectPen(previous_); }
    SelectedPen(const SelectedPen&) = delete;
    SelectedPen& operator=(const SelectedPen&) = delete;

private:
    GdiPainter& dc_;
    QColor previous_;
};

// Selects a brush for the lifetime of the guard and puts the previous one back.
class SelectedBrush {
public:
    SelectedBrush(GdiPainter& dc, QColor colour) : dc_(dc), previous_(dc.selectBrush(colour)) {}
    ~SelectedBrush() { dc_.selectBrush(previous_); }
    SelectedBrush(const SelectedBrush&) = delete;
    SelectedBrush& operator=(const SelectedBrush&) = delete;

private:
    GdiPainter& dc_;
    QColor previous_;
};
