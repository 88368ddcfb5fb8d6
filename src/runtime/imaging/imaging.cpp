/*
 * Turns pixel buffers, PNG bytes and font names into the cairo, fontconfig and Pango objects that
 * drawing works on. Surfaces laid over a buffer borrow its memory, so drawing on them changes the
 * buffer directly, while decoded and enlarged surfaces own their pixels; the caller destroys both
 * kinds. When the device scale is above 1, a second pixel array with n x n pixels per plain pixel
 * is kept beside the plain one. Font names pass through fontconfig and a process-wide set of
 * hidden names before a layout is built from the result.
 */
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/internal.h"

#include "runtime/base/utf8.h"

namespace rt::imaging {

// The surface points into buffer->pixels without copying, so the buffer must outlive it and must
// not be resized meanwhile.
cairo_surface_t* SurfaceOver(PixelBuffer* buffer, bool bottomUp)
{
    if (buffer == nullptr || buffer->Empty())
        return nullptr;
    const int stride = buffer->Stride();
    auto* first = reinterpret_cast<unsigned char*>(buffer->pixels.data());
    // Cairo's row 0 is the last row in memory and a negative stride walks back from there. With 3
    // rows of 40 bytes, it starts at byte 80 and then reads 40 and 0.
    if (bottomUp)
        return cairo_image_surface_create_for_data(first + static_cast<std::size_t>(buffer->height - 1) * stride,
                                                   CAIRO_FORMAT_ARGB32, buffer->width, buffer->height, -stride);
    return cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, buffer->width, buffer->height, stride);
}

// Null at scale 1 means there is no finer surface to draw on. Otherwise the surface borrows
// buffer->fine, under the same lifetime rule as SurfaceOver.
cairo_surface_t* FineSurfaceOver(PixelBuffer* buffer, bool bottomUp)
{
    const int n = DeviceScale();
    if (n <= 1 || buffer == nullptr || buffer->Empty())
        return nullptr;
    const int w = buffer->width, h = buffer->height;
    // An existing fine copy of the right scale is kept as it is, because refilling it from the
    // plain pixels would lose the detail drawn into it. A changed scale forces a rebuild.
    if (buffer->fineScale != n || !buffer->HasFine()) {
        // What was drawn without a fine copy, enlarged: every pixel becomes
        // an n x n block, rows in the buffer's own order.
        buffer->fineScale = n;
        buffer->fine.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * n * n, 0u);
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* in = buffer->Row(y);
            // Each plain row takes n fine rows of w * n pixels. With w = 3 and n = 2, row 1 starts
            // at pixel 12.
            std::uint32_t* out = buffer->fine.data() + static_cast<std::size_t>(y) * n * static_cast<std::size_t>(w) * n;
            for (int x = 0; x < w; ++x)
                std::fill_n(out + static_cast<std::size_t>(x) * n, n, in[x]);
            // The first fine row of the block is complete by now; the other n - 1 are copies of
            // it.
            for (int k = 1; k < n; ++k)
                std::copy_n(out, static_cast<std::size_t>(w) * n, out + static_cast<std::size_t>(k) * w * n);
        }
    }
    const int stride = w * n * 4;
    auto* first = reinterpret_cast<unsigned char*>(buffer->fine.data());
    cairo_surface_t* surface =
        bottomUp ? cairo_image_surface_create_for_data(first + static_cast<std::size_t>(h * n - 1) * stride,
                                                       CAIRO_FORMAT_ARGB32, w * n, h * n, -stride)
                 : cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, w * n, h * n, stride);
    // Callers keep using plain coordinates: at n = 2, a point at (10, 10) lands on fine pixel (20,
    // 20).
    cairo_surface_set_device_scale(surface, n, n);
    return surface;
}

// Makes a new surface at the device scale, owned by the caller, and leaves both inputs in place.
cairo_surface_t* FineCopy(cairo_surface_t* plain, cairo_surface_t* finer, int finerScale)
{
    const int n = DeviceScale();
    if (n <= 1 || plain == nullptr)
        return nullptr;
    const int w = cairo_image_surface_get_width(plain), h = cairo_image_surface_get_height(plain);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * n, h * n);
    cairo_t* cr = cairo_create(out);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The finer picture is used only if its size is exactly finerScale times the plain one;
    // otherwise the plain pixels are enlarged. A 16 x 16 picture with finerScale 2 needs a finer
    // one of 32 x 32.
    const bool fits = finer != nullptr && finerScale > 1 && cairo_image_surface_get_width(finer) == w * finerScale &&
                      cairo_image_surface_get_height(finer) == h * finerScale;
    // At n = 3, going from 32 to 48 pixels takes a factor of 1.5, while going from the plain 16
    // takes 3.
    const double factor = fits ? static_cast<double>(n) / finerScale : n;
    cairo_scale(cr, factor, factor);
    cairo_set_source_surface(cr, fits ? finer : plain, 0, 0);
    // Nearest keeps enlarged plain pixels as hard blocks, like those of FineSurfaceOver, and is an
    // exact copy at factor 1. Only resampling between two fine scales needs smoothing.
    cairo_pattern_set_filter(cairo_get_source(cr), factor == 1 ? CAIRO_FILTER_NEAREST
                                                   : fits      ? CAIRO_FILTER_GOOD
                                                               : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Set after painting, since cairo would otherwise multiply it into the scale above and enlarge
    // twice.
    cairo_surface_set_device_scale(out, n, n);
    return out;
}

// ---------------------------------------------------------------- PNG

cairo_surface_t* DecodePng(cairo_read_func_t read, void* closure)
{
    // Cairo reports failure through an error surface rather than null, so the status decides, and
    // the failed surface is still released.
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(read, closure);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32)
        return decoded;
    // Opaque or grey PNGs decode to other formats; every image here is ARGB32.
    const int w = cairo_image_surface_get_width(decoded);
    const int h = cairo_image_surface_get_height(decoded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    // Cairo calls on a failed surface do nothing, so this one check covers both creation and
    // painting.
    if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(argb);
        return nullptr;
    }
    return argb;
}

namespace {
// Read position over borrowed bytes; pos never passes size.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};
cairo_status_t ReadMemory(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<MemoryReader*>(closure);
    // A short read fails whole instead of delivering part: with 4 bytes left and 8 asked for, pos
    // stays put and decoding fails. Subtracting cannot wrap because pos <= size.
    if (r->size - r->pos < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}
cairo_status_t WriteVector(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::vector<std::uint8_t>*>(closure)->insert(static_cast<std::vector<std::uint8_t>*>(closure)->end(),
                                                             data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// The reader can live on the stack because cairo finishes reading before the call returns.
cairo_surface_t* DecodePng(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    MemoryReader reader{data, size, 0};
    return DecodePng(&ReadMemory, &reader);
}

// Expects a surface with four bytes per pixel, such as the ARGB32 ones DecodePng returns.
void CopySurface(cairo_surface_t* surface, PixelBuffer* out)
{
    // Pending drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    out->Resize(w, h);
    // Rows are copied singly because the surface's stride may differ from the buffer's, or be
    // negative; hence the signed offset.
    for (int y = 0; y < out->height; ++y)
        std::memcpy(out->Row(y), data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(w) * 4);
}

std::vector<std::uint8_t> EncodePng(const PixelBuffer& pixels)
{
    std::vector<std::uint8_t> bytes;
    if (pixels.Empty())
        return bytes;
    // The cast only satisfies SurfaceOver's signature; writing a PNG just reads the pixels.
    cairo_surface_t* s = SurfaceOver(const_cast<PixelBuffer*>(&pixels), false);
    // Clearing keeps a half-written PNG from being returned as a result.
    if (cairo_surface_write_to_png_stream(s, &WriteVector, &bytes) != CAIRO_STATUS_SUCCESS)
        bytes.clear();
    cairo_surface_destroy(s);
    return bytes;
}

// ---------------------------------------------------------------- text

std::string ToUtf8(const wchar_t* text, int length)
{
    std::string out;
    if (text == nullptr)
        return out;
    // A negative length means the text ends at its terminating zero.
    const std::size_t n = length < 0 ? std::wcslen(text) : static_cast<std::size_t>(length);
    out = WideToUtf8(text, n);
    return out;
}

namespace {

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which
    // non-ASCII UTF-8 bytes are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Keys are stored in lower case, so every lookup must pass through Lower or use a lower-case
// literal.
std::set<std::string>& HiddenFamilies()
{
    static std::set<std::string> hidden;
    return hidden;
}

// The best installed font for a family name, with fontconfig's substitutions.
// Returns the family of that font and the names that fontconfig bound to the
// request strongly (the name itself and its declared stand-ins); names it
// appended weakly are only the generic defaults.
bool MatchFamily(const std::string& name, std::string* matched, std::set<std::string>* strongNames)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    if (strongNames != nullptr) {
        for (int i = 0;; ++i) {
            FcValue value;
            FcValueBinding binding;
            if (FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) != FcResultMatch)
                break;
            if (binding != FcValueBindingWeak && value.type == FcTypeString)
                strongNames->insert(Lower(reinterpret_cast<const char*>(value.u.s)));
        }
    }
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (font == nullptr)
        return false;
    FcChar8* family = nullptr;
    const bool ok = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr;
    // The string belongs to the font pattern, so it is copied before that is destroyed.
    if (ok)
        *matched = reinterpret_cast<const char*>(family);
    FcPatternDestroy(font);
    return ok;
}

}  // namespace

// Fontconfig offers some font even for an unknown name, so a match counts only if its family is
// among the strong names. "Arial" may thus resolve to "Liberation Sans", while a name that merely
// falls back to the default fails. On failure *family is left unchanged.
bool ResolveFamily(const std::string& name, std::string* family)
{
    if (name.empty() || HiddenFamilies().count(Lower(name)) != 0)
        return false;
    std::string matched;
    std::set<std::string> strong;
    if (!MatchFamily(name, &matched, &strong))
        return false;
    const std::string key = Lower(matched);
    // Hiding a family also hides the names that resolve to it.
    if (HiddenFamilies().count(key) != 0 || strong.count(key) == 0)
        return false;
    *family = matched;
    return true;
}

// Needs no strong names, since whatever fontconfig picks for the generic request is acceptable.
// Only the "sans-serif" key hides it, not the name of the matched family.
bool ResolveGenericSans(std::string* family)
{
    if (HiddenFamilies().count("sans-serif") != 0)
        return false;
    std::string matched;
    if (!MatchFamily("sans-serif", &matched, nullptr))
        return false;
    *family = matched;
    return true;
}

void SetFontFamilyHidden(const std::wstring& name, bool hidden)
{
    const std::string key = Lower(ToUtf8(name.c_str(), -1));
    if (hidden)
        HiddenFamilies().insert(key);
    else
        HiddenFamilies().erase(key);
}

// The caller owns the returned layout and releases it with g_object_unref.
PangoLayout* CreateLayout(cairo_t* cr, const TextFont& font, const std::string& utf8)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    // An absolute size is in device units times PANGO_SCALE (1024), so 16 pixels give 16384 and no
    // dots-per-inch conversion applies.
    pango_font_description_set_absolute_size(desc, font.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    // The layout has taken its own copy of the description.
    pango_font_description_free(desc);
    if (font.underline || font.strikeout) {
        PangoAttrList* attrs = pango_attr_list_new();
        // A new attribute spans the whole text by default, so no range is set.
        if (font.underline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.strikeout)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    return layout;
}

}  // namespace rt::imaging
