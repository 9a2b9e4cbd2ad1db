// The Cairo calls of the pictures, each resolved from the Cairo library at
// its first use. The programs do not link Cairo: a run that draws no picture
// never loads it and the twenty libraries it brings (fonts, X, PNG), which
// would cost every start of the headless program far more than its battles
// in a shard of a few.

#include "experiments/HeatMap.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <dlfcn.h>

#include <string>

namespace {

constexpr const char* kLibrary = "libcairo.so.2";

// Returns the one handle that the lookups share, or throws HeatMapError. Nothing closes the
// handle: the function pointers kept by the wrappers below point into the library, so it has to
// stay loaded as long as they may be called.
void* library()
{
    // Loaded once, on the first call of any thread; a failed load throws and
    // is tried again on the next call.
    static void* const handle = [] {
        // RTLD_NOW binds the library's symbols during the load, so an incomplete installation
        // fails here with a message and not in the middle of a picture. RTLD_LOCAL keeps Cairo's
        // symbols from serving libraries loaded later.
        void* h = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // dlerror clears its message as it returns it, so it is read once and kept. It may
            // return null, which std::string must not be given; the library's name then takes the
            // place of the reason.
            const char* why = ::dlerror();
            throw HeatMapError(std::string("cannot load the picture library: ") + (why ? why : kLibrary));
        }
        return h;
    }();
    return handle;
}

// Function is the pointer type that cairo.h declares for the name, passed in by the macro below as
// decltype(&::NAME). Only the name is checked against the library: the cast takes the header's
// word for the parameters.
template <typename Function>
Function resolve(const char* name)
{
    // The search starts from the library's own handle, not from the program. The program defines
    // functions of the same names further down, and a search that found those would make a wrapper
    // call itself.
    void* symbol = ::dlsym(library(), name);
    if (!symbol)
        throw HeatMapError(std::string(kLibrary) + " has no " + name);
    // dlsym returns an object pointer even for a function; POSIX guarantees that this conversion
    // works, the C++ standard leaves it to the platform.
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

// Defines NAME(PARAMETERS) to call the function of that name in the
// library, looked up at the first call, with ARGUMENTS.
#define ZARNIK_CAIRO(RESULT, NAME, PARAMETERS, ARGUMENTS)                                 \
    RESULT NAME PARAMETERS                                                              \
    {                                                                                   \
        static const auto real = resolve<decltype(&::NAME)>(#NAME);                     \
        return real ARGUMENTS;                                                          \
    }

extern "C" {

// Each line must repeat the signature in cairo.h, since a C function cannot be overloaded. Drawing
// code that calls a further Cairo function needs a line for it here, or the program does not link.
// The first call of cairo_image_surface_create looks up "cairo_image_surface_create" and keeps the
// pointer; later calls go straight through it. A lookup that throws leaves the static unset, so
// the next call tries again. The void functions share the macro because C++ allows returning a
// void expression.
ZARNIK_CAIRO(cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height), (format, width, height))
ZARNIK_CAIRO(cairo_surface_t*, cairo_svg_surface_create_for_stream, (cairo_write_func_t write, void* closure, double width, double height), (write, closure, width, height))
ZARNIK_CAIRO(cairo_status_t, cairo_surface_write_to_png_stream, (cairo_surface_t* surface, cairo_write_func_t write, void* closure), (surface, write, closure))
ZARNIK_CAIRO(cairo_status_t, cairo_surface_status, (cairo_surface_t* surface), (surface))
ZARNIK_CAIRO(void, cairo_surface_flush, (cairo_surface_t* surface), (surface))
ZARNIK_CAIRO(void, cairo_surface_finish, (cairo_surface_t* surface), (surface))
ZARNIK_CAIRO(void, cairo_surface_destroy, (cairo_surface_t* surface), (surface))
ZARNIK_CAIRO(cairo_t*, cairo_create, (cairo_surface_t* target), (target))
ZARNIK_CAIRO(void, cairo_destroy, (cairo_t* cr), (cr))
ZARNIK_CAIRO(cairo_status_t, cairo_status, (cairo_t* cr), (cr))
ZARNIK_CAIRO(const char*, cairo_status_to_string, (cairo_status_t status), (status))
ZARNIK_CAIRO(void, cairo_save, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_restore, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_translate, (cairo_t* cr, double tx, double ty), (cr, tx, ty))
ZARNIK_CAIRO(void, cairo_scale, (cairo_t* cr, double sx, double sy), (cr, sx, sy))
ZARNIK_CAIRO(void, cairo_rotate, (cairo_t* cr, double angle), (cr, angle))
ZARNIK_CAIRO(void, cairo_identity_matrix, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_set_source_rgb, (cairo_t* cr, double red, double green, double blue), (cr, red, green, blue))
ZARNIK_CAIRO(void, cairo_set_source_rgba, (cairo_t* cr, double red, double green, double blue, double alpha), (cr, red, green, blue, alpha))
ZARNIK_CAIRO(void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width))
ZARNIK_CAIRO(void, cairo_set_line_cap, (cairo_t* cr, cairo_line_cap_t cap), (cr, cap))
ZARNIK_CAIRO(void, cairo_set_line_join, (cairo_t* cr, cairo_line_join_t join), (cr, join))
ZARNIK_CAIRO(void, cairo_set_dash, (cairo_t* cr, const double* dashes, int count, double offset), (cr, dashes, count, offset))
ZARNIK_CAIRO(void, cairo_new_path, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_new_sub_path, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_close_path, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y))
ZARNIK_CAIRO(void, cairo_rel_move_to, (cairo_t* cr, double dx, double dy), (cr, dx, dy))
ZARNIK_CAIRO(void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y))
ZARNIK_CAIRO(void, cairo_rel_line_to, (cairo_t* cr, double dx, double dy), (cr, dx, dy))
ZARNIK_CAIRO(void, cairo_curve_to, (cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3), (cr, x1, y1, x2, y2, x3, y3))
ZARNIK_CAIRO(void, cairo_rectangle, (cairo_t* cr, double x, double y, double width, double height), (cr, x, y, width, height))
ZARNIK_CAIRO(void, cairo_arc, (cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2), (cr, xc, yc, radius, angle1, angle2))
ZARNIK_CAIRO(void, cairo_stroke, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_stroke_preserve, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_fill, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_fill_preserve, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_paint, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_clip, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_clip_preserve, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_reset_clip, (cairo_t* cr), (cr))
ZARNIK_CAIRO(void, cairo_select_font_face, (cairo_t* cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight), (cr, family, slant, weight))
ZARNIK_CAIRO(void, cairo_set_font_size, (cairo_t* cr, double size), (cr, size))
ZARNIK_CAIRO(void, cairo_show_text, (cairo_t* cr, const char* utf8), (cr, utf8))
ZARNIK_CAIRO(void, cairo_text_extents, (cairo_t* cr, const char* utf8, cairo_text_extents_t* extents), (cr, utf8, extents))
ZARNIK_CAIRO(void, cairo_font_extents, (cairo_t* cr, cairo_font_extents_t* extents), (cr, extents))

}  // extern "C"
