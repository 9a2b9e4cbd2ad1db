#include "experiments/Picture.h"

#include <cairo-svg.h>

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string renderPicture(ImageFormat format, double width, double height, const std::function<void(cairo_t*)>& paint)
{
    std::string bytes;
    cairo_surface_t* surface = format == ImageFormat::Png
                                   ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                                static_cast<int>(height))
                                   : cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && format == ImageFormat::Png)
        status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw HeatMapError(std::string("the picture could not be drawn: ") + cairo_status_to_string(status));
    return bytes;
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, double align, double size, double angle)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -e.x_advance * align, e.height / 2 - (e.height + e.y_bearing));
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}
