// Helpers shared by the imaging files of the runtime (GDI, GDI+, icons). Only
// files of src/runtime/imaging include this header.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/pixels.h"
#include "runtime/base/winapi.h"

namespace rt::imaging {

// A cairo surface over a pixel buffer. A bottom-up buffer holds its bottom row
// first; the surface then starts at the last row with a negative stride, so
// that cairo's y axis runs down the picture in both cases.
cairo_surface_t* SurfaceOver(PixelBuffer* buffer, bool bottomUp);

// At a desktop scale N above 1 (device_scale.h): a cairo surface over the
// buffer's fine copy, with a device scale of N, so that user space is the
// buffer's own pixels and what is drawn lands N times finer. A buffer
// without a fine copy gets one first: its plain pixels enlarged. nullptr at
// scale 1 or for an empty buffer.
cairo_surface_t* FineSurfaceOver(PixelBuffer* buffer, bool bottomUp);
// At a desktop scale N above 1: a new surface of N times the size of `plain`
// with a device scale of N: the picture `finer` (the same picture drawn
// finerScale times finer, as an image resource's fine version) at N when it
// has that size, else `plain` enlarged. nullptr at scale 1.
cairo_surface_t* FineCopy(cairo_surface_t* plain, cairo_surface_t* finer, int finerScale);

// Decodes PNG bytes delivered by `read` (cairo's read-function contract) into
// a premultiplied ARGB32 surface. Returns nullptr when they do not decode.
cairo_surface_t* DecodePng(cairo_read_func_t read, void* closure);
cairo_surface_t* DecodePng(const std::uint8_t* data, std::size_t size);
// The picture decoded ahead for these bytes, when they are an embedded PNG
// picture not taken before (decode_ahead.cpp): the caller owns it. Null
// otherwise, or when nothing is decoded ahead.
cairo_surface_t* TakeDecodedAhead(const std::uint8_t* data, std::size_t size);
// Copies an ARGB32 surface into a top-down pixel buffer.
void CopySurface(cairo_surface_t* surface, PixelBuffer* out);

std::string ToUtf8(const wchar_t* text, int length);

// A font as the runtime lays text out with it.
struct TextFont {
    std::string family;  // a family fontconfig knows, or a generic name
    double pixelSize = 12.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// The installed family that fontconfig gives for a name, when that family is
// the named one or one that fontconfig declares a stand-in for it (as
// Liberation Sans stands in for Arial). False when only an unrelated default
// would be used instead, or when the name was hidden by a test.
bool ResolveFamily(const std::string& name, std::string* family);
// The family fontconfig uses for the generic sans-serif name.
bool ResolveGenericSans(std::string* family);

// A Pango layout for text drawn on cr with the font.
PangoLayout* CreateLayout(cairo_t* cr, const TextFont& font, const std::string& utf8);

inline void SetSourceColorRef(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace rt::imaging
