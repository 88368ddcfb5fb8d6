// Fuzzes the path of the program's PNG artwork: the input becomes a PNG
// resource, is loaded with LoadPngResource and, when it decodes, is measured,
// cut into its three state frames, drawn into a DIB section and composed into
// the launcher's canvas. Besides the sanitizers, every step is checked against
// what it promises: a broken resource gives an image without pixels, a decoded
// one has the size its header declares, frames are exact copies of their rows,
// drawing composes source over destination exactly, and the resource copy is
// freed with its image.
//
// The last four bytes of the input steer the drawing (offsets, background,
// row order). A PNG decoder ignores what follows the end chunk, so mutating
// them changes the drawing without touching the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gdip.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/imaging/resources.h"
#include "runtime/imaging/wingdi.h"
#include "toolkit/image_resources.h"

namespace {

// An id that none of the shipped resources uses.
constexpr unsigned kFuzzId = 0x7F01;
// Images beyond this many pixels are left out: the artwork is small, and a
// header may declare gigapixels that the decoder would try to allocate.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;
constexpr int kDibWidth = 96;
constexpr int kDibHeight = 64;

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_png_resource: property violated: %s\n", what);
        std::abort();
    }
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The size the IHDR chunk declares; a decodable PNG starts with it.
bool DeclaredSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height)
{
    if (size < 24 || data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R')
        return false;
    *width = BigEndian32(data + 16);
    *height = BigEndian32(data + 20);
    return true;
}

// True when a chunk declares more bytes than the whole input holds. Such a
// chunk can never be complete, but the system's PNG decoder allocates (and
// clears) its declared length, up to 2 GiB, before it finds that out.
bool HasImpossibleChunk(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t pos = 8; pos + 8 <= size;) {
        const std::uint32_t length = BigEndian32(data + pos);
        if (length > size)
            return true;
        pos += std::size_t{12} + length;
    }
    return false;
}

rt::PixelBuffer PixelsOf(CGdipImage* image)
{
    rt::PixelBuffer pixels;
    rt::imaging::CopyImagePixels(image->m_pImage, &pixels);
    return pixels;
}

// Source over destination on premultiplied pixels, each channel rounded the
// way an 8-bit compositor divides by 255, saturating.
std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t inv = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t t = ((d >> shift) & 0xFF) * inv + 0x80;
        t = ((t + (t >> 8)) >> 8) + ((s >> shift) & 0xFF);
        out |= (t > 255 ? 255 : t) << shift;
    }
    return out;
}

void CheckFrames(CGdipImage* strip, const rt::PixelBuffer& stripPixels)
{
    const int width = static_cast<int>(strip->GetWidth());
    const int frameHeight = static_cast<int>(strip->GetHeight()) / 3;
    std::vector<CGdipImage*> frames = SplitStateStrip(strip);
    Require(frames.size() == 3, "a strip is cut into three frames");
    for (int k = 0; k < 3; ++k) {
        CGdipImage* frame = frames[static_cast<std::size_t>(k)];
        Require(frame != nullptr, "every frame is an image");
        if (frameHeight == 0 || width == 0) {
            Require(frame->GetWidth() == 0 && frame->GetHeight() == 0, "a strip under three rows gives empty frames");
        } else {
            Require(static_cast<int>(frame->GetWidth()) == width, "a frame is as wide as its strip");
            Require(static_cast<int>(frame->GetHeight()) == frameHeight, "a frame is a third of the strip high");
            const rt::PixelBuffer pixels = PixelsOf(frame);
            for (int y = 0; y < frameHeight; ++y)
                for (int x = 0; x < width; ++x)
                    Require(pixels.At(x, y) == stripPixels.At(x, k * frameHeight + y),
                            "a frame holds exactly the rows of its third");
        }
        delete frame;
    }
}

// Draws the image at (dx, dy) into a DIB section over a uniform background and
// compares every pixel of the DIB with source-over-destination.
void CheckDrawIntoDib(CGdipImage* image, const rt::PixelBuffer& pixels, int dx, int dy, std::uint8_t background,
                      bool bottomUp)
{
    HDC dc = CreateCompatibleDC(nullptr);
    Require(dc != nullptr, "a memory DC is made");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kDibWidth;
    info.bmiHeader.biHeight = bottomUp ? kDibHeight : -kDibHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Require(dib != nullptr && bits != nullptr, "a DIB section is made");
    auto* dibPixels = static_cast<std::uint32_t*>(bits);
    // A translucent grey: valid premultiplied whatever the byte.
    const std::uint32_t fill = std::uint32_t{background} * 0x01010101u;
    for (int i = 0; i < kDibWidth * kDibHeight; ++i)
        dibPixels[i] = fill;
    HGDIOBJ old = SelectObject(dc, dib);

    CGdipGraphics* graphics = CGdipGraphics::FromHDC(dc);
    const UINT width = image->GetWidth(), height = image->GetHeight();
    Require(graphics->DrawImage(image, dx, dy, static_cast<int>(width), static_cast<int>(height)) == Ok,
            "drawing an image into a DC succeeds");
    delete graphics;

    for (int y = 0; y < kDibHeight; ++y) {
        const std::uint32_t* row = dibPixels + static_cast<std::size_t>(bottomUp ? kDibHeight - 1 - y : y) * kDibWidth;
        for (int x = 0; x < kDibWidth; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool covered = sx >= 0 && sy >= 0 && sx < pixels.width && sy < pixels.height;
            const std::uint32_t expected = covered ? Over(pixels.At(sx, sy), fill) : fill;
            Require(row[x] == expected, "the DIB shows the image source over its background, and nothing else changed");
        }
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t declaredWidth = 0, declaredHeight = 0;
    const bool hasHeader = DeclaredSize(data, size, &declaredWidth, &declaredHeight);
    if ((hasHeader && std::uint64_t{declaredWidth} * declaredHeight > kMaxPixels) || HasImpossibleChunk(data, size))
        return -1;

    const std::uint8_t* tail = size >= 4 ? data + size - 4 : nullptr;
    const int dx = tail ? static_cast<std::int8_t>(tail[0]) : 0;
    const int dy = tail ? static_cast<std::int8_t>(tail[1]) : 0;
    const std::uint8_t background = tail ? tail[2] : 0;
    const std::uint8_t flags = tail ? tail[3] : 0;

    const std::size_t blocksBefore = rt::LiveGlobalBlocks();
    const std::vector<std::uint8_t> bytes(data, data + size);
    rt::res::OverrideResource(kFuzzId, bytes);

    CGdipImage* image = LoadPngResource(static_cast<int>(kFuzzId));
    Require(image != nullptr, "LoadPngResource always gives an image");
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    Require((width == 0) == (height == 0), "an image has both sides or none");
    const bool decoded = width != 0;
    Require(rt::LiveGlobalBlocks() == blocksBefore + (decoded ? 1 : 0),
            "a decoded image keeps one copy of its resource, a broken one none");
    rt::PixelBuffer pixels;
    if (decoded) {
        Require(hasHeader && width == declaredWidth && height == declaredHeight,
                "a decoded image has the size its header declares");
        pixels = PixelsOf(image);
        Require(pixels.width == static_cast<int>(width) && pixels.height == static_cast<int>(height),
                "the pixels match the image's size");
        for (std::uint32_t p : pixels.pixels) {
            const std::uint32_t a = rt::Alpha(p);
            Require(rt::Red(p) <= a && rt::Green(p) <= a && rt::Blue(p) <= a, "decoded pixels are premultiplied");
        }
    }

    CheckFrames(image, pixels);
    if (decoded)
        CheckDrawIntoDib(image, pixels, dx, dy, background, (flags & 1) != 0);
    delete image;
    Require(rt::LiveGlobalBlocks() == blocksBefore, "the resource copy goes with its image");

    if (decoded && (flags & 2) != 0) {
        rt::res::OverrideResource(kLauncherBackgroundPngId, bytes);
        const int savedId = g_overlayPngId;
        const POINT savedPos = g_overlayPos;
        g_overlayPngId = static_cast<int>(kFuzzId);
        g_overlayPos = POINT{dx, dy};
        CGdipImage* canvas = ComposeLauncherArtwork();
        Require(canvas->GetWidth() == width && canvas->GetHeight() == height + kLauncherBandHeight,
                "the canvas is the background with the band above it");
        const rt::PixelBuffer composed = PixelsOf(canvas);
        // The background lies below the band, the overlay over both.
        for (int y = 0; y < composed.height; ++y)
            for (int x = 0; x < composed.width; ++x) {
                const std::uint32_t under = y >= kLauncherBandHeight ? pixels.At(x, y - kLauncherBandHeight) : 0;
                const int ox = x - dx, oy = y - dy;
                const bool covered = ox >= 0 && oy >= 0 && ox < pixels.width && oy < pixels.height;
                Require(composed.At(x, y) == (covered ? Over(pixels.At(ox, oy), under) : under),
                        "the canvas is the background below the band with the overlay over it");
            }
        delete canvas;
        g_overlayPngId = savedId;
        g_overlayPos = savedPos;
        Require(rt::LiveGlobalBlocks() == blocksBefore, "composing frees both resource copies");
    }
    rt::res::ClearResourceOverrides();
    return 0;
}
