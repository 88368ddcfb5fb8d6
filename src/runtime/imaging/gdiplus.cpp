/*
 * Implements a flat GDI+ style C API on top of cairo, with Pango laying out the text. Images are
 * premultiplied cairo surfaces wrapped in Bitmap, and a GpGraphics supplies the cairo context to
 * draw with, fixed for an image but checked again on each draw for a device context. Image drawing
 * funnels through DrawImage, which sends unscaled whole-pixel draws to a direct pixel loop and the
 * rest to cairo's filtering. On a scaled desktop a second, finer surface gets the same drawing
 * alongside the plain one. Objects handed out are heap allocated and go back through the matching
 * delete or dispose call.
 */
#include "runtime/imaging/gdiplus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/internal.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"
#include "runtime/base/utf8.h"

using namespace rt::imaging;

// ---------------------------------------------------------------- objects

namespace {

// An image's rows cut into runs of transparent, opaque and mixed pixels, so
// that drawing it unscaled skips, copies or blends each run without reading
// the destination where it need not.
struct AlphaRuns {
    // After Build has folded short runs, Mixed may also cover pixels that are fully opaque or
    // transparent. Blending gives the same result for them, so it costs time but not correctness.
    enum Kind : std::uint8_t { Transparent, Opaque, Mixed };
    struct Run {
        // Columns of the row, half open: a run covers begin up to but not including end.
        int begin, end;
        Kind kind;
    };
    // Row y owns runs[rowStart[y]] up to but not including runs[rowStart[y + 1]].
    std::vector<std::size_t> rowStart;  // height + 1 entries into runs; empty until made
    std::vector<Run> runs;
    // Whether the runs pay: mostly opaque or transparent images. Images made
    // mostly of soft edges blend faster in one pass of cairo's compositor.
    bool worthwhile = false;

    // Build adds a closing entry even for an image of no rows, so an empty rowStart can only mean
    // that the runs are not made.
    bool Ready() const { return !rowStart.empty(); }
    void Clear()
    {
        rowStart.clear();
        runs.clear();
        worthwhile = false;
    }
    // Works in two passes over each row: the first cuts it into runs by exact alpha, the second
    // folds short runs into their neighbours. The data must be 32-bit pixels with alpha in the top
    // byte, and stride is in bytes.
    void Build(const unsigned char* data, std::ptrdiff_t stride, int width, int height)
    {
        Clear();
        // Short transparent or opaque stretches are blended with their
        // neighbours rather than kept as runs of their own.
        constexpr int kShortest = 16;
        rowStart.reserve(static_cast<std::size_t>(height) + 1);
        for (int y = 0; y < height; ++y) {
            rowStart.push_back(runs.size());
            const std::size_t first = runs.size();
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t a = row[x] >> 24;
                const Kind k = a == 0 ? Transparent : a == 255 ? Opaque : Mixed;
                // Comparing with first keeps a row's first run from extending the last run of the
                // row above.
                if (runs.size() > first && runs.back().kind == k)
                    runs.back().end = x + 1;
                else
                    runs.push_back(Run{x, x + 1, k});
            }
            // The folded runs are written over the unfolded ones. This is sound because out never
            // gets ahead of i, so a run is read before its place is reused.
            std::size_t out = first;
            for (std::size_t i = first; i < runs.size(); ++i) {
                Run r = runs[i];
                // Opaque 0-40, mixed 40-42, transparent 42-47, opaque 47-87 becomes opaque 0-40,
                // mixed 40-47, opaque 47-87, as the 5 transparent pixels fall short of 16. A run
                // that fills its row alone keeps its kind, so a narrow opaque image is still
                // copied.
                if (r.kind != Mixed && r.end - r.begin < kShortest && runs.size() - first > 1)
                    r.kind = Mixed;
                if (out > first && runs[out - 1].kind == r.kind)
                    runs[out - 1].end = r.end;
                else
                    runs[out++] = r;
            }
            runs.resize(out);
        }
        // The closing entry lets the last row find its end through rowStart[y + 1] like the
        // others.
        rowStart.push_back(runs.size());
        std::size_t mixed = 0;
        for (const Run& r : runs)
            mixed += r.kind == Mixed ? static_cast<std::size_t>(r.end - r.begin) : 0;
        // Worthwhile means that less than a quarter of the pixels are mixed: of 10000 pixels, 2499
        // mixed ones still pass and 2500 do not.
        worthwhile = mixed * 4 < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// Takes over the caller's reference to the surface but adds its own to the stream. A Bitmap
// without a surface stands for an image that could not be made: it measures 0 x 0, and drawing it
// does nothing.
class Bitmap final : public GpBitmap {
public:
    explicit Bitmap(cairo_surface_t* s = nullptr, IStream* source = nullptr) : surface(s), stream(source)
    {
        if (stream != nullptr)
            stream->AddRef();
    }
    ~Bitmap()
    {
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        if (fine != nullptr)
            cairo_surface_destroy(fine);
        if (stream != nullptr)
            stream->Release();
    }
    int Width() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
    int Height() const { return surface ? cairo_image_surface_get_height(surface) : 0; }

    cairo_surface_t* surface;  // ARGB32, or nullptr for an image without pixels
    // On a scaled desktop: the picture at the desktop's scale (FineCopy),
    // made when first needed; nullptr until then.
    cairo_surface_t* fine = nullptr;
    // A null result from FineCopy is not remembered, so the next call tries again. DecodeWithFine
    // may have filled the field already, in which case nothing is scaled here.
    cairo_surface_t* Fine()
    {
        if (fine == nullptr && surface != nullptr)
            fine = FineCopy(surface, nullptr, 0);
        return fine;
    }
    IStream* stream;           // the stream the image was decoded from, kept alive
    AlphaRuns runs;            // made on first unscaled draw, dropped when drawn into
};

// The colour is kept as 0xAARRGGBB and not premultiplied, which is the form GdipDrawString hands
// to cairo.
class SolidFill final : public GpSolidFill {
public:
    explicit SolidFill(ARGB c) : color(c) {}
    ARGB color;
};

// These casts are unchecked. They hold because the images created here are all Bitmap objects and
// the brushes all SolidFill objects; another kind of either would need a type test first.
Bitmap* AsBitmap(GpImage* image) { return static_cast<Bitmap*>(image); }
const SolidFill* AsSolidFill(const GpBrush* brush) { return static_cast<const SolidFill*>(brush); }

}  // namespace

class GpFontFamily {
public:
    std::wstring name;  // the name it was asked for (or the generic family's own)
    std::string face;   // the installed family that draws
    // Marks the one shared family made by GenericSans, which GdipDeleteFontFamily must leave
    // alive.
    bool generic = false;
};

// Copies the family's names instead of pointing at it, so the family may be deleted while the font
// lives.
class GpFont {
public:
    std::wstring familyName;
    std::string face;
    // Measured in unit, as the caller gave it; drawing uses pixelSize, which GdipCreateFont
    // derives from the two.
    REAL emSize = 0;
    INT style = 0;
    Unit unit = UnitPoint;
    double pixelSize = 0;
};

// The initial values double as the defaults that GdipDrawString uses when it is given no format.
class GpStringFormat {
public:
    INT flags = 0;
    LANGID language = 0;
    StringAlignment align = StringAlignmentNear;
    StringAlignment lineAlign = StringAlignmentNear;
};

// A drawing surface: on an image (its cairo surface) or on a device context,
// whose pixels are looked up at every draw so that the surface follows
// the bitmap selected into the DC. The cairo context is kept while the
// target stays the same.
class GpGraphics {
public:
    ~GpGraphics() { Drop(); }

    // The context on the target's fine copy, on a scaled desktop, for the
    // target Context() last returned; nullptr otherwise.
    cairo_t* FineContext() const { return fineCr; }

    // Returns the context to draw with, or nullptr when the target has no pixels. For a device
    // context it also refreshes fineCr, offset and deviceClip, so call it before reading any of
    // these.
    cairo_t* Context()
    {
        if (image != nullptr) {
            image->runs.Clear();  // the caller is about to draw into the image
            return cr;
        }
        POINT origin{};
        RECT clip{};
        bool bottomUp = false;
        rt::PixelBuffer* target = rt::gdi::DCTarget(dc, &origin, &clip, &bottomUp);
        // The old context is dropped as well, since it may refer to pixels that are no longer the
        // DC's.
        if (target == nullptr || target->Empty()) {
            Drop();
            return nullptr;
        }
        // Holds everything that gets built into the context. A change of origin or clip alone
        // therefore rebuilds it, even when the pixels are the same.
        const Key key{target->pixels.data(), target->width, target->height, bottomUp, origin, clip};
        if (cr == nullptr || !(key == key_)) {
            Drop();
            key_ = key;
            auto open = [&](cairo_surface_t* surface) {
                cairo_t* c = cairo_create(surface);
                // cairo_create took its own reference, so after this the context alone keeps the
                // surface alive and Drop needs to release nothing else.
                cairo_surface_destroy(surface);
                // The clip is in device pixels and must be set before the translation below, which
                // would otherwise shift it by the origin. A clip covering the whole target is left
                // out.
                if (clip.left > 0 || clip.top > 0 || clip.right < target->width || clip.bottom < target->height) {
                    cairo_rectangle(c, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
                    cairo_clip(c);
                }
                cairo_translate(c, origin.x, origin.y);
                return c;
            };
            cr = open(SurfaceOver(target, bottomUp));
            if (cairo_surface_t* fine = FineSurfaceOver(target, bottomUp))
                fineCr = open(fine);
            offset = origin;
            // Cut to the target's bounds, because DrawUnscaled writes straight into memory and
            // relies on this rectangle to stay inside: a clip from -5 to 50 on a target 40 wide
            // becomes 0 to 40.
            deviceClip = RECT{std::max<LONG>(clip.left, 0), std::max<LONG>(clip.top, 0),
                              std::min<LONG>(clip.right, target->width), std::min<LONG>(clip.bottom, target->height)};
        }
        return cr;
    }

    // Leaves key_ as it is, since a null cr is enough to make the next Context() call rebuild.
    void Drop()
    {
        if (cr != nullptr)
            cairo_destroy(cr);
        if (fineCr != nullptr)
            cairo_destroy(fineCr);
        cr = nullptr;
        fineCr = nullptr;
    }

    Bitmap* image = nullptr;  // holds a reference to the image's surface through cr
    // Either image or dc is set when the surface is created, never both, and Context() picks its
    // way by image.
    HDC dc = nullptr;
    cairo_t* cr = nullptr;
    cairo_t* fineCr = nullptr;
    SmoothingMode smoothing = SmoothingModeDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    // Where user space lies on the target surface, and what of it may be drawn.
    POINT offset{};
    // In device pixels. For an image it is the whole image, set once at creation; for a DC it is
    // current only after Context().
    RECT deviceClip{};

private:
    struct Key {
        const void* data;
        int width, height;
        bool bottomUp;
        POINT origin;
        RECT clip;
        bool operator==(const Key& o) const
        {
            return data == o.data && width == o.width && height == o.height && bottomUp == o.bottomUp &&
                   origin.x == o.origin.x && origin.y == o.origin.y && clip.left == o.clip.left &&
                   clip.top == o.clip.top && clip.right == o.clip.right && clip.bottom == o.clip.bottom;
        }
    };
    Key key_{};
};

// ---------------------------------------------------------------- start-up and memory

GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (token == nullptr || input == nullptr)
        return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3)
        return UnsupportedGdiplusVersion;
    // A caller that suppresses the background thread gets its replacement hooks through output, so
    // it must supply one.
    if (input->SuppressBackgroundThread && output == nullptr)
        return InvalidParameter;
    if (output != nullptr)
        *output = GdiplusStartupOutput{};
    // Tokens count up from 1, so the first ones handed out are distinct and not zero.
    static ULONG_PTR next = 1;
    *token = next++;
    return Ok;
}

// Start-up acquires nothing besides the token number, so there is nothing to release.
void GdiplusShutdown(ULONG_PTR) {}

// malloc(0) may return null, which a caller would take for lack of memory, so at least one byte is
// requested.
void* GdipAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void GdipFree(void* block) { std::free(block); }

// ---------------------------------------------------------------- images

namespace {

// Stores the bitmap on failure too. Callers pass an empty Bitmap along with the error status, so
// the output pointer is usable and has to be disposed of either way.
GpStatus Finish(GpBitmap** out, Bitmap* bitmap, GpStatus status)
{
    *out = bitmap;
    return status;
}

// Converts straight to premultiplied colour, rounding to nearest: 0x80FF0000 gives (255 * 128 +
// 127) / 255 = 128 for red, hence 0x80800000. No channel can come out above alpha, which the
// blending code counts on.
std::uint32_t Premultiply(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    // Colour under zero alpha is discarded, so it cannot be read back later.
    if (a == 0)
        return 0;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) | mul(argb & 0xFF);
}

// On a scaled desktop: the stream's PNG, and with it the fine version of the
// embedded resource it holds, when there is one.
// The stream's bytes, from where it stands to its end; false when it fails.
bool ReadAll(IStream* stream, std::vector<std::uint8_t>* bytes)
{
    // Appends to bytes without clearing it, and on failure leaves the chunks read so far in place.
    std::uint8_t chunk[16384];
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, sizeof chunk, &got)))
            return false;
        bytes->insert(bytes->end(), chunk, chunk + got);
        // A read that does not fill the chunk is taken as the end. A stream of exactly 32768 bytes
        // takes two full reads and a third that gets 0.
        if (got < sizeof chunk)
            return true;
    }
}

// The stream's PNG: decoded ahead when it is an embedded picture, else now.
cairo_surface_t* DecodeBytes(const std::vector<std::uint8_t>& bytes)
{
    // The caller owns the surface on either path and hands it to a Bitmap; nullptr means that the
    // bytes did not decode.
    if (cairo_surface_t* ahead = TakeDecodedAhead(bytes.data(), bytes.size()))
        return ahead;
    return DecodePng(bytes.data(), bytes.size());
}

GpStatus DecodeWithFine(IStream* stream, GpBitmap** bitmap)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(stream, &bytes))
        return Finish(bitmap, new Bitmap, UnknownImageFormat);
    cairo_surface_t* surface = DecodeBytes(bytes);
    if (surface == nullptr)
        return Finish(bitmap, new Bitmap, UnknownImageFormat);
    auto* b = new Bitmap(surface, stream);
    // Found by the content of the bytes just read. Without a fine version, or if it does not
    // decode, b->fine stays null and Fine() makes one from the plain surface when it is first
    // needed.
    if (const rt::res::EmbeddedResource* fine = rt::res::FineVersionOf(bytes.data(), bytes.size())) {
        if (cairo_surface_t* decoded = DecodePng(fine->data, fine->size)) {
            b->fine = FineCopy(surface, decoded, 2);
            // The decoded picture only served as input to FineCopy; the Bitmap keeps the copy.
            cairo_surface_destroy(decoded);
        }
    }
    return Finish(bitmap, b, Ok);
}

}  // namespace

GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap)
{
    // This is the one failure that stores nothing; the ones below still hand out an empty Bitmap
    // through Finish.
    if (bitmap == nullptr)
        return InvalidParameter;
    if (stream == nullptr)
        return Finish(bitmap, new Bitmap, InvalidParameter);
    // The scaled path decodes the same plain picture and additionally looks for a fine one.
    if (DeviceScale() > 1)
        return DecodeWithFine(stream, bitmap);
    std::vector<std::uint8_t> bytes;
    cairo_surface_t* surface = ReadAll(stream, &bytes) ? DecodeBytes(bytes) : nullptr;
    if (surface == nullptr)
        return Finish(bitmap, new Bitmap, UnknownImageFormat);
    return Finish(bitmap, new Bitmap(surface, stream), Ok);
}

// Copies the caller's pixels into a new surface, so the buffer may be freed or changed once this
// returns. With a null scan0 the image starts fully transparent, as cairo clears new image
// surfaces.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (bitmap == nullptr)
        return InvalidParameter;
    if (width <= 0 || height <= 0)
        return Finish(bitmap, new Bitmap, InvalidParameter);
    if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB && format != PixelFormat32bppRGB)
        return Finish(bitmap, new Bitmap, NotImplemented);
    // The stride may be negative for rows stored bottom up, with scan0 at the top row; a width of
    // 10 needs at least 40 either way. Widening to long long keeps 4 * width and the absolute
    // value from overflowing.
    if (scan0 != nullptr && (stride == 0 || std::abs(static_cast<long long>(stride)) < 4LL * width))
        return Finish(bitmap, new Bitmap, InvalidParameter);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked for.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Finish(bitmap, new Bitmap, OutOfMemory);
    }
    if (scan0 != nullptr) {
        auto* dst = cairo_image_surface_get_data(surface);
        const int dstStride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const BYTE* srcRow = scan0 + static_cast<std::ptrdiff_t>(y) * stride;
            auto* dstRow = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
            for (int x = 0; x < width; ++x) {
                std::uint32_t p;
                // The caller's rows need not be aligned for 32-bit access, so the pixel is fetched
                // with memcpy.
                std::memcpy(&p, srcRow + 4 * x, 4);
                // Surfaces hold premultiplied pixels. PARGB already is and goes in unchanged,
                // while the top byte of RGB carries no alpha and is forced to opaque.
                if (format == PixelFormat32bppARGB)
                    p = Premultiply(p);
                else if (format == PixelFormat32bppRGB)
                    p |= 0xFF000000u;
                dstRow[x] = p;
            }
        }
        // Tells cairo that the pixels were written without it, so that it drops anything it has
        // cached for the surface.
        cairo_surface_mark_dirty(surface);
    }
    return Finish(bitmap, new Bitmap(surface), Ok);
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    if (image == nullptr || width == nullptr)
        return InvalidParameter;
    *width = static_cast<UINT>(AsBitmap(image)->Width());
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (image == nullptr || height == nullptr)
        return InvalidParameter;
    *height = static_cast<UINT>(AsBitmap(image)->Height());
    return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    if (bitmap == nullptr || color == nullptr)
        return InvalidParameter;
    Bitmap* b = AsBitmap(bitmap);
    // Also turns away an image without pixels, whose size is 0 x 0, before its null surface is
    // touched.
    if (x < 0 || y < 0 || x >= b->Width() || y >= b->Height())
        return InvalidParameter;
    // Finishes any pending cairo drawing so that the memory read below is current.
    cairo_surface_flush(b->surface);
    const unsigned char* row =
        cairo_image_surface_get_data(b->surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(b->surface);
    std::uint32_t p;
    // Stored pixels are premultiplied, so a faint colour may not come back exactly: at alpha 1 a
    // channel of 100 was stored as (100 + 127) / 255 = 0.
    std::memcpy(&p, row + 4 * x, 4);
    *color = rt::Unpremultiply(p);
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    if (image == nullptr)
        return InvalidParameter;
    delete AsBitmap(image);
    return Ok;
}

// ---------------------------------------------------------------- drawing surfaces

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    if (image == nullptr || graphics == nullptr)
        return InvalidParameter;
    // An image without pixels still gets a drawing surface. Its cr stays null, so drawing on it
    // succeeds without effect.
    auto* g = new GpGraphics;
    g->image = AsBitmap(image);
    if (g->image->surface != nullptr) {
        g->cr = cairo_create(g->image->surface);
        g->deviceClip = RECT{0, 0, g->image->Width(), g->image->Height()};
        // The fine picture is made now so that later drawing reaches both surfaces and the two
        // stay in step.
        if (cairo_surface_t* fine = g->image->Fine())
            g->fineCr = cairo_create(fine);
    }
    *graphics = g;
    return Ok;
}

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics)
{
    if (dc == nullptr || graphics == nullptr)
        return InvalidParameter;
    POINT origin{};
    RECT clip{};
    bool bottomUp = false;
    // This only tests that the DC is known. The results are thrown away, because Context() looks
    // the target up again at each draw.
    if (rt::gdi::DCTarget(dc, &origin, &clip, &bottomUp) == nullptr)
        return OutOfMemory;  // not a device context of the runtime
    auto* g = new GpGraphics;
    g->dc = dc;
    *graphics = g;
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    if (graphics == nullptr)
        return InvalidParameter;
    delete graphics;
    return Ok;
}

namespace {

// A drawing surface's mode of one kind, set when it is one of the kind's
// values, or read.
template <class Mode>
GpStatus SetMode(GpGraphics* graphics, Mode GpGraphics::*field, Mode mode, Mode first, Mode last)
{
    // The range test relies on the mode's values being contiguous between first and last. A
    // refused value leaves the current mode as it was.
    if (graphics == nullptr || mode < first || mode > last)
        return InvalidParameter;
    graphics->*field = mode;
    return Ok;
}

template <class Mode>
GpStatus GetMode(GpGraphics* graphics, Mode GpGraphics::*field, Mode* mode)
{
    if (graphics == nullptr || mode == nullptr)
        return InvalidParameter;
    *mode = graphics->*field;
    return Ok;
}

}  // namespace

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode)
{
    return SetMode(graphics, &GpGraphics::smoothing, mode, SmoothingModeDefault, SmoothingModeAntiAlias);
}

GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode)
{
    return GetMode(graphics, &GpGraphics::smoothing, mode);
}

GpStatus GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode)
{
    return SetMode(graphics, &GpGraphics::compositing, mode, CompositingModeSourceOver, CompositingModeSourceCopy);
}

GpStatus GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode)
{
    return GetMode(graphics, &GpGraphics::compositing, mode);
}

namespace {

// False for NaN, which sends such positions away from the integer pixel path.
bool IsWhole(double v) { return v == std::floor(v); }

// Source over destination for premultiplied pixels, rounded as cairo's own
// compositing rounds: d = s + d * (255 - alpha(s)) / 255 for each channel.
// Two pixels at a time, one 16-bit lane per channel, which the compiler maps
// onto vector instructions.
typedef std::uint8_t Bytes8 __attribute__((vector_size(8)));
// Sixteen bits are enough for the blend: the largest product plus rounding is 255 * 255 + 128 =
// 65153, and adding its high byte, 254, still fits.
typedef std::uint16_t Lanes8 __attribute__((vector_size(16)));

inline void OverTwo(const std::uint32_t* src, std::uint32_t* dst)
{
    Bytes8 sb, db;
    // memcpy allows pixel pointers that are aligned to only 4 bytes.
    std::memcpy(&sb, src, 8);
    std::memcpy(&db, dst, 8);
    const Lanes8 s = __builtin_convertvector(sb, Lanes8);
    const Lanes8 d = __builtin_convertvector(db, Lanes8);
    // Bytes 3 and 7 are the alphas of the two pixels in little-endian memory; each is spread over
    // the four lanes of its pixel.
    const Lanes8 alpha = __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    // This and the next line divide by 255 with rounding, using shifts only. For d = 200 and alpha
    // = 128: 200 * 127 + 128 = 25528, plus its high byte 99 is 25627, and the high byte of that is
    // 100, where the exact value is 99.6.
    Lanes8 t = d * (255 - alpha) + 0x80;
    t = ((t + (t >> 8)) >> 8) + s;
    // The comparison sets all bits of a lane that overflowed, giving a mask. With s = 250, alpha 0
    // and d = 100 the sum 350 becomes 255, where plain narrowing would wrap it to 94.
    const Lanes8 over = __builtin_convertvector(t > 255, Lanes8);
    t = (t & ~over) | (over & 255);  // saturate, as for colours beyond their alpha
    const Bytes8 out = __builtin_convertvector(t, Bytes8);
    std::memcpy(dst, &out, 8);
}

inline void OverRun(const std::uint32_t* src, std::uint32_t* dst, int count)
{
    int i = 0;
    for (; i + 2 <= count; i += 2)
        OverTwo(src + i, dst + i);
    if (i < count) {
        // A leftover pixel is blended beside an empty one in local storage, so nothing past the
        // end of the run is read or written.
        std::uint32_t pair[2] = {src[i], 0}, out[2] = {dst[i], 0};
        OverTwo(pair, out);
        dst[i] = out[0];
    }
}

// Source over destination, unscaled, at whole pixels: the image's pixel
// (srcX, srcY) lands on the user-space pixel (x, y), for a w x h block.
// Transparent runs of the image are skipped and opaque ones copied; only
// mixed pixels are blended. This keeps composing a face close to the cost
// of copying its bytes.
void DrawUnscaled(GpGraphics* graphics, Bitmap* bitmap, int x, int y, int w, int h, int srcX, int srcY)
{
    // DrawImage has already seen this context to be non-null. The call must come before offset and
    // deviceClip are used, as it brings them up to date.
    cairo_t* cr = graphics->Context();
    const RECT& clip = graphics->deviceClip;
    const int offX = graphics->offset.x, offY = graphics->offset.y;
    // The rectangle is moved to device pixels and clipped: x = 10, w = 20, offset 5 and a clip of
    // 0 to 30 give columns 15 to 30.
    const int x0 = std::max<int>(x + offX, clip.left), x1 = std::min<int>(x + w + offX, clip.right);
    const int y0 = std::max<int>(y + offY, clip.top), y1 = std::min<int>(y + h + offY, clip.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;

    cairo_surface_t* target = cairo_get_target(cr);
    // Both surfaces are accessed through their memory below, so drawing that cairo still has
    // pending must land first.
    cairo_surface_flush(target);
    cairo_surface_flush(bitmap->surface);
    const unsigned char* src = cairo_image_surface_get_data(bitmap->surface);
    const std::ptrdiff_t srcStride = cairo_image_surface_get_stride(bitmap->surface);
    // Copied, the image's rows replace the target's, transparent pixels too.
    if (graphics->compositing == CompositingModeSourceCopy && target != bitmap->surface) {
        unsigned char* dst = cairo_image_surface_get_data(target);
        const std::ptrdiff_t dstStride = cairo_image_surface_get_stride(target);
        const int shiftX = srcX - (x + offX), shiftY = srcY - (y + offY);
        // The source rows and columns stay on the image because DrawImage has already cut the
        // source rectangle to it. The surfaces differ here, so memcpy never sees overlapping
        // memory.
        for (int row = y0; row < y1; ++row)
            std::memcpy(dst + row * dstStride + x0 * 4, src + (row + shiftY) * srcStride + (x0 + shiftX) * 4,
                        static_cast<std::size_t>(x1 - x0) * 4);
        cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
        return;
    }
    // Made for the whole image and not just the part drawn, so later draws of other parts can
    // reuse them.
    if (!bitmap->runs.Ready())
        bitmap->runs.Build(src, srcStride, bitmap->Width(), bitmap->Height());
    // An image drawn onto itself goes through cairo, which copies it first.
    if (!bitmap->runs.worthwhile || target == bitmap->surface) {
        cairo_save(cr);
        cairo_set_operator(cr, graphics->compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE
                                                                                : CAIRO_OPERATOR_OVER);
        // The context is already translated by the offset, so the device columns and rows are
        // turned back into user space.
        cairo_rectangle(cr, x0 - offX, y0 - offY, x1 - x0, y1 - y0);
        // Places the image's pixel (0, 0) so that (srcX, srcY) falls on (x, y). The shift is
        // whole, so the nearest filter reproduces pixels exactly.
        cairo_set_source_surface(cr, bitmap->surface, x - srcX, y - srcY);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    unsigned char* dst = cairo_image_surface_get_data(target);
    const std::ptrdiff_t dstStride = cairo_image_surface_get_stride(target);

    // Device pixel (dx, dy) shows source pixel (dx + shiftX, dy + shiftY).
    const int shiftX = srcX - (x + offX), shiftY = srcY - (y + offY);
    // The clipped columns expressed as image columns, to compare with the runs. Device columns 15
    // to 30 with srcX = 4 drawn at device column 15 have a shift of -11 and become 4 to 19.
    const int left = x0 + shiftX, right = x1 + shiftX;
    const AlphaRuns& runs = bitmap->runs;
    for (int row = y0; row < y1; ++row) {
        const int sy = row + shiftY;
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + sy * srcStride);
        auto* d = reinterpret_cast<std::uint32_t*>(dst + row * dstStride);
        for (std::size_t i = runs.rowStart[sy]; i < runs.rowStart[sy + 1]; ++i) {
            const AlphaRuns::Run& r = runs.runs[i];
            // Cuts the run to the visible columns. With 4 to 19 visible, a run 0-40 yields 15
            // pixels, written from device column 4 + 11 = 15.
            const int a = std::max(r.begin, left), b = std::min(r.end, right);
            if (a >= b || r.kind == AlphaRuns::Transparent)
                continue;
            if (r.kind == AlphaRuns::Opaque)
                std::memcpy(d + (a - shiftX), s + a, static_cast<std::size_t>(b - a) * 4);
            else
                OverRun(s + a, d + (a - shiftX), b - a);
        }
    }
    // The pixels were changed without cairo, so it has to be told which area is new.
    cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
}

// Draws the source rectangle (sx, sy, sw, sh) of the image's picture `source`
// (its plain or its fine surface: user units are the image's pixels either
// way) into the destination rectangle on cr, filtered within the source
// rectangle only.
void PaintImage(cairo_t* cr, cairo_surface_t* source, Bitmap* bitmap, double dx, double dy, double dw, double dh,
                double sx, double sy, double sw, double sh, CompositingMode mode)
{
    // The part of the source rectangle that lies on the image. The caller guarantees that it is
    // not empty and that sw and sh are positive, since they are divided by below.
    const double ix0 = std::max(sx, 0.0), iy0 = std::max(sy, 0.0);
    const double ix1 = std::min(sx + sw, static_cast<double>(bitmap->Width()));
    const double iy1 = std::min(sy + sh, static_cast<double>(bitmap->Height()));
    // A negative destination size gives a negative scale and so a mirrored picture: dw = -40 for
    // sw = 20 draws leftwards from dx at twice the size.
    const double scaleX = dw / sw, scaleY = dh / sh;
    // Leaves out the part of the destination that has no source pixels. With sx = -10, sw = 20, dx
    // = 0 and dw = 40 the scale is 2, so drawing starts at 20 and is 20 wide.
    const double rx = dx + (ix0 - sx) * scaleX, ry = dy + (iy0 - sy) * scaleY;
    const double rw = (ix1 - ix0) * scaleX, rh = (iy1 - iy0) * scaleY;
    const bool whole = bitmap->Width() == sw && bitmap->Height() == sh && sx == 0 && sy == 0;
    cairo_save(cr);
    cairo_set_operator(cr, mode == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_surface_t* sub = nullptr;
    if (!whole) {
        // The filter reads neighbouring pixels, so a partial source gets a surface of its own.
        // Otherwise pixels just outside the rectangle would bleed into its edges.
        sub = cairo_surface_create_for_rectangle(source, ix0, iy0, ix1 - ix0, iy1 - iy0);
        source = sub;
    }
    // Added before the transformations below, because cairo fixes a path's position when it is
    // added. The rectangle is thus in destination units and the pattern in image pixels.
    cairo_rectangle(cr, rx, ry, rw, rh);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, scaleX, scaleY);
    // A partial surface has its own origin at (ix0, iy0), so it is shifted to land on (rx, ry);
    // the whole image needs no shift.
    cairo_translate(cr, (whole ? 0 : ix0) - sx, (whole ? 0 : iy0) - sy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outwards. Without it the filter would mix in transparency at the
    // border and leave the edges faint.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_fill(cr);
    cairo_restore(cr);
    // Drops only the reference taken here; cairo holds its own for as long as the pattern needs
    // it.
    if (sub != nullptr)
        cairo_surface_destroy(sub);
}

// Draws the source rectangle (sx, sy, sw, sh) of the image into the destination
// rectangle, source over destination. Unscaled draws at whole-pixel positions
// copy pixels exactly; scaled ones filter within the source rectangle only.
GpStatus DrawImage(GpGraphics* graphics, GpImage* image, double dx, double dy, double dw, double dh, double sx,
                   double sy, double sw, double sh)
{
    if (graphics == nullptr || image == nullptr)
        return InvalidParameter;
    Bitmap* bitmap = AsBitmap(image);
    // Nothing to draw counts as success, and leaving here also keeps the divisions by sw and sh
    // valid.
    if (bitmap->surface == nullptr || dw == 0 || dh == 0 || sw <= 0 || sh <= 0)
        return Ok;
    cairo_t* cr = graphics->Context();
    if (cr == nullptr)
        return Ok;
    // Only the part of the source rectangle that lies on the image has pixels.
    const double ix0 = std::max(sx, 0.0), iy0 = std::max(sy, 0.0);
    const double ix1 = std::min(sx + sw, static_cast<double>(bitmap->Width()));
    const double iy1 = std::min(sy + sh, static_cast<double>(bitmap->Height()));
    if (ix1 <= ix0 || iy1 <= iy0)
        return Ok;
    // The fine copy of the target gets the image's fine picture.
    if (cairo_t* fine = graphics->FineContext())
        PaintImage(fine, bitmap->Fine(), bitmap, dx, dy, dw, dh, sx, sy, sw, sh, graphics->compositing);
    const double scaleX = dw / sw, scaleY = dh / sh;
    // Destination rectangle of the part of the source that has pixels.
    const double rx = dx + (ix0 - sx) * scaleX, ry = dy + (iy0 - sy) * scaleY;
    const double rw = (ix1 - ix0) * scaleX, rh = (iy1 - iy0) * scaleY;
    // Equal sizes at whole positions mean one image pixel per user pixel, so no filtering is
    // needed. The callers all pass whole source sizes, so the conversions to int below lose no
    // fraction.
    if (scaleX == 1 && scaleY == 1 && IsWhole(dx) && IsWhole(dy) && IsWhole(sx) && IsWhole(sy)) {
        DrawUnscaled(graphics, bitmap, static_cast<int>(rx), static_cast<int>(ry), static_cast<int>(rw),
                     static_cast<int>(rh), static_cast<int>(ix0), static_cast<int>(iy0));
        return Ok;
    }

    PaintImage(cr, bitmap->surface, bitmap, dx, dy, dw, dh, sx, sy, sw, sh, graphics->compositing);
    return Ok;
}
}  // namespace

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height)
{
    // Tested here as well as in DrawImage, because the size is read from the image before that
    // call.
    if (image == nullptr)
        return InvalidParameter;
    Bitmap* b = AsBitmap(image);
    return DrawImage(graphics, image, x, y, width, height, 0, 0, b->Width(), b->Height());
}

GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height)
{
    if (image == nullptr)
        return InvalidParameter;
    Bitmap* b = AsBitmap(image);
    // A 32 x 32 image drawn 32 x 32 at (10, 4) has its pixels placed exactly; at (10.5, 4), or at
    // another size, it is filtered.
    return DrawImage(graphics, image, x, y, width, height, 0, 0, b->Width(), b->Height());
}

GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstX, INT dstY, INT dstWidth,
                                INT dstHeight, INT srcX, INT srcY, INT srcWidth, INT srcHeight, GpUnit srcUnit,
                                const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData)
{
    if (srcUnit != UnitPixel && srcUnit != UnitWorld)
        return NotImplemented;
    // Attributes would change how the picture looks, so they are refused rather than silently
    // ignored.
    if (attributes != nullptr)
        return NotImplemented;
    // Asked once, before anything is drawn, so an abort leaves the target untouched.
    if (callback != nullptr && callback(callbackData))
        return Aborted;
    return DrawImage(graphics, image, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight);
}

// ---------------------------------------------------------------- fonts

namespace {

GpFontFamily* GenericSans()
{
    // Resolved on first use and kept for the life of the process. A failure is kept too, so later
    // calls do not search again.
    static GpFontFamily* family = [] {
        std::string face;
        if (!ResolveGenericSans(&face))
            return static_cast<GpFontFamily*>(nullptr);
        auto* f = new GpFontFamily;
        f->face = face;
        f->name = rt::Utf8ToWide(face);
        f->generic = true;
        return f;
    }();
    return family;
}

// Converts at a fixed 96 pixels per inch: 12 points are 16 pixels and 10 millimetres about 37.8.
// World and pixel units pass through unchanged.
double PixelsFor(REAL emSize, Unit unit)
{
    switch (unit) {
    case UnitPoint: return emSize * 96.0 / 72.0;
    case UnitInch: return emSize * 96.0;
    case UnitDocument: return emSize * 96.0 / 300.0;
    case UnitMillimeter: return emSize * 96.0 / 25.4;
    default: return emSize;
    }
}

}  // namespace

GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family)
{
    if (name == nullptr || family == nullptr)
        return InvalidParameter;
    *family = nullptr;
    // Only installed fonts can be looked up; a private collection is refused, with the output
    // already set to null.
    if (collection != nullptr)
        return NotImplemented;
    std::string face;
    if (!ResolveFamily(ToUtf8(name, -1), &face))
        return FontFamilyNotFound;
    auto* f = new GpFontFamily;
    // The name stays as the caller wrote it, while face is what the lookup resolved it to, and the
    // two may differ.
    f->name = name;
    f->face = face;
    *family = f;
    return Ok;
}

GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family)
{
    // Each call returns the same shared object. Callers may still pass it to GdipDeleteFontFamily,
    // which leaves it alone.
    if (family == nullptr)
        return InvalidParameter;
    *family = GenericSans();
    return *family != nullptr ? Ok : FontFamilyNotFound;
}

GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID)
{
    if (family == nullptr || name == nullptr)
        return InvalidParameter;
    // Names that do not fit are cut, keeping one place for the terminating zero.
    const std::size_t n = std::min<std::size_t>(family->name.size(), LF_FACESIZE - 1);
    std::wmemcpy(name, family->name.data(), n);
    name[n] = 0;
    return Ok;
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family)
{
    if (family == nullptr)
        return InvalidParameter;
    if (!family->generic)
        delete family;
    return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font)
{
    if (font == nullptr)
        return InvalidParameter;
    *font = nullptr;
    // Written as a negated comparison so that a NaN size is refused together with zero and
    // negative ones.
    if (family == nullptr || !(emSize > 0) || unit == UnitDisplay || unit < UnitWorld || unit > UnitMillimeter)
        return InvalidParameter;
    auto* f = new GpFont;
    f->familyName = family->name;
    f->face = family->face;
    f->emSize = emSize;
    f->style = style;
    f->unit = unit;
    f->pixelSize = PixelsFor(emSize, unit);
    *font = f;
    return Ok;
}

GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family)
{
    if (font == nullptr || family == nullptr)
        return InvalidParameter;
    // Makes a new family that the caller has to delete. It is an ordinary one even when the font
    // was created from the shared generic family.
    auto* f = new GpFontFamily;
    f->name = font->familyName;
    f->face = font->face;
    *family = f;
    return Ok;
}

GpStatus GdipGetFontSize(GpFont* font, REAL* size)
{
    if (font == nullptr || size == nullptr)
        return InvalidParameter;
    *size = font->emSize;
    return Ok;
}

GpStatus GdipGetFontStyle(GpFont* font, INT* style)
{
    if (font == nullptr || style == nullptr)
        return InvalidParameter;
    *style = font->style;
    return Ok;
}

GpStatus GdipDeleteFont(GpFont* font)
{
    if (font == nullptr)
        return InvalidParameter;
    delete font;
    return Ok;
}

// ---------------------------------------------------------------- string formats and brushes

GpStatus GdipCreateStringFormat(INT formatAttributes, LANGID language, GpStringFormat** format)
{
    if (format == nullptr)
        return InvalidParameter;
    auto* f = new GpStringFormat;
    // The flags are stored unchecked; GdipDrawString acts on the no-wrap and no-clip bits.
    f->flags = formatAttributes;
    f->language = language;
    *format = f;
    return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align)
{
    if (format == nullptr || align < StringAlignmentNear || align > StringAlignmentFar)
        return InvalidParameter;
    format->align = align;
    return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align)
{
    if (format == nullptr || align < StringAlignmentNear || align > StringAlignmentFar)
        return InvalidParameter;
    // Places the text block as a whole between the top and bottom of the layout rectangle, not
    // each line by itself.
    format->lineAlign = align;
    return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format)
{
    if (format == nullptr)
        return InvalidParameter;
    delete format;
    return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (brush == nullptr)
        return InvalidParameter;
    *brush = new SolidFill(color);
    return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush)
{
    if (brush == nullptr)
        return InvalidParameter;
    // Deleted as the type it was created with, so that the right destructor runs.
    delete AsSolidFill(brush);
    return Ok;
}

// ---------------------------------------------------------------- text

GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                        const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush)
{
    // The format is left out of this test because a null one is allowed and means the defaults.
    if (graphics == nullptr || text == nullptr || font == nullptr || layoutRect == nullptr || brush == nullptr)
        return InvalidParameter;
    cairo_t* cr = graphics->Context();
    if (cr == nullptr)
        return Ok;
    const GpStringFormat defaults;
    const GpStringFormat& f = format != nullptr ? *format : defaults;
    const RectF& r = *layoutRect;

    TextFont look;
    look.family = font->face;
    look.pixelSize = font->pixelSize;
    look.bold = (font->style & FontStyleBold) != 0;
    look.italic = (font->style & FontStyleItalic) != 0;
    look.underline = (font->style & FontStyleUnderline) != 0;
    look.strikeout = (font->style & FontStyleStrikeout) != 0;

    // A width of zero or less means that there is no limit to wrap at, whatever the flags say.
    const bool wrap = r.Width > 0 && (f.flags & StringFormatFlagsNoWrap) == 0;
    // A layout is tied to the cairo context it was made for, so the fine context needs one of its
    // own with the same settings.
    auto layoutOn = [&](cairo_t* on) {
        PangoLayout* layout = CreateLayout(on, look, ToUtf8(text, length));
        if (wrap) {
            // Pango measures in 1024ths of a unit, so a width of 100 is passed as 102400.
            pango_layout_set_width(layout, static_cast<int>(r.Width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(layout, f.align == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                                               : f.align == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                                                : PANGO_ALIGN_LEFT);
        }
        return layout;
    };
    PangoLayout* layout = layoutOn(cr);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);

    // Horizontal placement: inside the width when the layout wraps at it,
    // otherwise relative to the rectangle's left edge (or its centre/right).
    double x = r.X;
    // A wrapping layout aligns its lines itself. Otherwise the offset is worked out here: with X =
    // 50, no width and text 30 wide, centring starts at 35 and far alignment at 20.
    if (!wrap) {
        const double w = std::max<REAL>(r.Width, 0);
        x += f.align == StringAlignmentCenter ? (w - logical.width) / 2.0
             : f.align == StringAlignmentFar  ? w - logical.width
                                              : 0.0;
    }
    const double h = std::max<REAL>(r.Height, 0);
    // A height of 40 with text 16 high moves centred text down by 12. Text higher than the
    // rectangle gets a negative offset and begins above its top.
    double y = r.Y + (f.lineAlign == StringAlignmentCenter ? (h - logical.height) / 2.0
                      : f.lineAlign == StringAlignmentFar  ? h - logical.height
                                                           : 0.0);
    const ARGB c = AsSolidFill(brush)->color;
    // The fine copy of the target gets the same text, placed where the
    // plain one measured it.
    for (cairo_t* on : {cr, graphics->FineContext()}) {
        if (on == nullptr)
            continue;
        PangoLayout* shown = on == cr ? layout : layoutOn(on);
        cairo_save(on);
        // Text is blended even when the drawing surface is set to copy, since that mode is applied
        // to images only.
        cairo_set_operator(on, CAIRO_OPERATOR_OVER);
        // Clipping needs both a width and a height, as a rectangle without area would hide the
        // text. The save and restore around it keep the clip from outliving this call.
        if (r.Width > 0 && r.Height > 0 && (f.flags & StringFormatFlagsNoClip) == 0) {
            cairo_rectangle(on, r.X, r.Y, r.Width, r.Height);
            cairo_clip(on);
        }
        // cairo takes straight colour and multiplies by alpha itself, so the brush colour goes in
        // as stored.
        cairo_set_source_rgba(on, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                              ((c >> 24) & 0xFF) / 255.0);
        // Whole pixels keep the glyphs as crisp as the hinting made them.
        cairo_move_to(on, std::round(x), std::round(y));
        pango_cairo_show_layout(on, shown);
        cairo_restore(on);
        // The plain layout is released after the loop, so only the extra one made for the fine
        // context goes here.
        if (shown != layout)
            g_object_unref(shown);
    }
    g_object_unref(layout);
    return Ok;
}

// ---------------------------------------------------------------- runtime extras

namespace rt::imaging {

bool CopyImagePixels(GpImage* image, PixelBuffer* out)
{
    if (image == nullptr || out == nullptr)
        return false;
    Bitmap* b = AsBitmap(image);
    // For an image without pixels the output is emptied as well, so a caller that ignores the
    // result does not see old contents.
    if (b->surface == nullptr) {
        out->Resize(0, 0);
        return false;
    }
    CopySurface(b->surface, out);
    return true;
}

// Gives the installed face that draws, not the family name that was asked for, and an empty string
// for a null font.
std::wstring FontFaceName(const GpFont* font) { return font ? rt::Utf8ToWide(font->face) : std::wstring(); }

}  // namespace rt::imaging
