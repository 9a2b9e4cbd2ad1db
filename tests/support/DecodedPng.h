#pragma once

#include "experiments/HeatMap.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>

// The pixel of a decoded PNG at a point of the picture.
class DecodedPng {
public:
    explicit DecodedPng(const std::string& bytes) : bytes_(bytes)
    {
        surface_ = cairo_image_surface_create_from_png_stream(&DecodedPng::read, this);
    }
    ~DecodedPng() { cairo_surface_destroy(surface_); }
    bool valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    Rgb at(PicturePoint p) const
    {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + static_cast<int>(p.y) * stride + static_cast<int>(p.x) * 4, 4);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }

private:
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<DecodedPng*>(closure);
        if (self->offset_ + length > self->bytes_.size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, self->bytes_.data() + self->offset_, length);
        self->offset_ += length;
        return CAIRO_STATUS_SUCCESS;
    }

    std::string bytes_;
    std::size_t offset_ = 0;
    cairo_surface_t* surface_ = nullptr;
};
