#pragma once

#include <QRect>

class GdiPainter;
class QWidget;

// Where the map lies in the main dialog and how map coordinates become dialog
// client pixels. The map shows x from -500 to 500 and y from -420 to 420
// around the radar at the origin; map y points up, pixel rows grow down.
//
// Each thread has a geometry of its own: the dialog's thread works in the
// window's logical pixels, which change when the window is resized, and the
// battle thread draws with a copy that the window hands it (in the screen's
// device pixels), taken anew before every step. So a resize never changes the
// numbers under a drawing in progress.

extern thread_local int g_mapLeftMargin;    // left edge of the map area, pixels
extern thread_local int g_mapTopMargin;     // top edge of the map area, pixels
extern thread_local int g_mapRightMargin;   // width kept free at the right (the control column)
extern thread_local int g_mapBottomMargin;  // height kept free at the bottom (the event log)
extern thread_local int g_mapHalfWidth;     // map units from the origin to the left and right edges
extern thread_local int g_mapHalfHeight;    // map units from the origin to the top and bottom edges

// The right and bottom of the main dialog's client rectangle, in pixels.
extern thread_local int g_dialogClientWidth;
extern thread_local int g_dialogClientHeight;

// Pixels per logical pixel in the sizes of what is drawn on the map (the
// boxes of the units and aircraft, the ticks, a missile's dot): 1, or the
// device pixel ratio rounded for a picture drawn in device pixels.
extern thread_local int g_mapPixelScale;

// All of a thread's geometry, to hand to another thread.
struct MapGeometryValues {
    int left = 12;
    int top = 12;
    int right = 90;
    int bottom = 122;
    int halfWidth = 500;
    int halfHeight = 420;
    int clientWidth = 0;
    int clientHeight = 0;
    int pixelScale = 1;
    bool operator==(const MapGeometryValues&) const = default;
};
// The calling thread's geometry, and the calling thread's geometry set to it.
MapGeometryValues currentMapGeometry();
void applyMapGeometry(const MapGeometryValues& values);
// The same geometry in device pixels, `ratio` of them per logical pixel:
// every margin and the client size scaled and rounded, the sizes of what is
// drawn scaled by the ratio rounded (at least 1). Ratio 1 changes nothing.
MapGeometryValues atDevicePixelRatio(const MapGeometryValues& logical, double ratio);

void setDialogClientSize(int width, int height);
// The client rectangle (0, 0, width, height) the transforms use.
QRect dialogClientRect();
// Margins back to their values before any measurement: 12, 12, 90, 122;
// the pixel scale back to 1.
void resetMapMargins();

// The map area: (left margin, top margin, W - right margin, H - bottom margin)
// as (left, top, right, bottom), right and bottom exclusive.
QRect mapArea(const QRect& client);

// Dialog client pixel of a map coordinate, and pixels spanned by a map length.
double mapToPixelX(double x);
double mapToPixelY(double y);
double mapToPixelLengthX(double d);
double mapToPixelLengthY(double d);

// Right margin from the left edge of the "Начало боя" button (object name
// "startButton"), bottom margin from the top edge of the event log (object
// name "logList"), both in the dialog's client coordinates.
void measureMapMargins(QWidget* dialog);

// Fills the map area of `client` with white.
void fillMapArea(GdiPainter& dc, const QRect& client);
