#pragma once

#include "experiments/HeatMap.h"

#include <cairo.h>

#include <functional>
#include <string>

// What the experiments' pictures share: one drawing made into a PNG or an
// SVG file, and text placed by an anchor.

// Runs `paint` on a blank surface of width x height pixels (points of
// the SVG) and returns the bytes of the PNG or SVG file. Throws
// HeatMapError when Cairo cannot draw or encode it.
std::string renderPicture(ImageFormat format, double width, double height, const std::function<void(cairo_t*)>& paint);

// Text whose anchor is (x, y): `align` 0 left, 0.5 centre, 1 right;
// vertically centred; `angle` in radians.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double align, double size = 13,
              double angle = 0);
