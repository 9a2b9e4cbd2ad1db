#pragma once

#include <QRect>

class GdiPainter;
class QWidget;

// Where the map lies in the main dialog and how map coordinates become dialog
// client pixels. The map shows x from -500 to 500 and y from -420 to 420
// around the radar at the origin; map y points up, pixel rows grow down.
//
// All of these are process-wide. The dialog's thread writes them while the
// dialog initialises (the dialog is fixed in size), before any battle thread
// starts; afterwards the battle thread and the dialog's thread only read them.

extern int g_mapLeftMargin;    // left edge of the map area, pixels
extern int g_mapTopMargin;     // top edge of the map area, pixels
extern int g_mapRightMargin;   // width kept free at the right (the control column)
extern int g_mapBottomMargin;  // height kept free at the bottom (the event log)
extern int g_mapHalfWidth;     // map units from the origin to the left and right edges
extern int g_mapHalfHeight;    // map units from the origin to the top and bottom edges

// The right and bottom of the main dialog's client rectangle, in pixels.
extern int g_dialogClientWidth;
extern int g_dialogClientHeight;

void setDialogClientSize(int width, int height);
// The client rectangle (0, 0, width, height) the transforms use.
QRect dialogClientRect();
// Margins back to their values before any measurement: 12, 12, 90, 122.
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
