// The flat imaging API of the runtime: images, drawing surfaces, fonts and
// text with the familiar GDI+ names, backed by cairo image surfaces
// (premultiplied ARGB32) and Pango. Drawing blends source over destination.
//
// Failures are statuses, never crashes. An image that cannot be made (a stream
// that does not decode, a size of 0) still comes back as an image object
// without pixels, together with a status other than Ok: its width and height
// read as 0, drawing it draws nothing, and it is disposed like any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/pixels.h"
#include "runtime/base/winapi.h"

struct IStream;

using REAL = float;
using ARGB = DWORD;
using LANGID = WORD;
using PixelFormat = INT;
using GraphicsState = UINT;

enum GpStatus : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum Unit : int {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};
using GpUnit = Unit;

enum SmoothingMode : int {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

// How a drawing meets what is already there: blended over it, or copied over
// it, alpha included (the drawn rectangle then holds only the source).
enum CompositingMode : int {
    CompositingModeSourceOver = 0,
    CompositingModeSourceCopy = 1,
};

enum StringAlignment : int {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2,
};

enum FontStyle : int {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

// String format flags the runtime honours.
constexpr INT StringFormatFlagsNoWrap = 0x00001000;
constexpr INT StringFormatFlagsNoClip = 0x00004000;

constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct RectF {
    REAL X, Y, Width, Height;
};

// Opaque objects. Bitmaps are images and solid fills are brushes, so that a
// GpBitmap* passes where a GpImage* is expected.
class GpImage {
protected:
    GpImage() = default;
    ~GpImage() = default;
};
class GpBitmap : public GpImage {
protected:
    GpBitmap() = default;
    ~GpBitmap() = default;
};
class GpBrush {
protected:
    GpBrush() = default;
    ~GpBrush() = default;
};
class GpSolidFill : public GpBrush {
protected:
    GpSolidFill() = default;
    ~GpSolidFill() = default;
};
class GpGraphics;
class GpFont;
class GpFontFamily;
class GpFontCollection;
class GpStringFormat;
class GpImageAttributes;

using DrawImageAbort = BOOL (*)(void*);
using DebugEventProc = void (*)(int level, char* message);
using NotificationHookProc = GpStatus (*)(ULONG_PTR* token);
using NotificationUnhookProc = void (*)(ULONG_PTR token);

// As on the desktop, a default-constructed input asks for version 1.
struct GdiplusStartupInput {
    GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr, BOOL suppressBackgroundThread = FALSE,
                        BOOL suppressExternalCodecs = FALSE)
        : DebugEventCallback(debugEventCallback),
          SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs)
    {
    }
    UINT GdiplusVersion = 1;
    DebugEventProc DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};
struct GdiplusStartupOutput {
    NotificationHookProc NotificationHook;
    NotificationUnhookProc NotificationUnhook;
};

// The runtime needs no start-up; these check their arguments and hand out a token.
GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

void* GdipAlloc(std::size_t size);
void GdipFree(void* block);

// ---------------------------------------------------------------- images
// Decodes a PNG from the stream's current position. The image keeps a
// reference to the stream for as long as it lives.
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
// A width x height bitmap; 32bppARGB, 32bppPARGB or 32bppRGB. Without scan0 it
// starts fully transparent; with scan0 the pixels are copied from it (stride
// may be negative for rows stored bottom-up).
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
// The pixel as straight (not premultiplied) ARGB.
GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
GpStatus GdipDisposeImage(GpImage* image);

// ---------------------------------------------------------------- drawing surfaces
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
// A surface on a device context: drawing lands in the DC's pixels at its origin,
// inside its clip, the right way up in bottom-up DIB sections too.
GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
GpStatus GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
GpStatus GdipGetCompositingMode(GpGraphics* graphics, CompositingMode* mode);

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
// Draws the source rectangle of the image (in pixels) into the destination rectangle.
GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstX, INT dstY, INT dstWidth,
                                INT dstHeight, INT srcX, INT srcY, INT srcWidth, INT srcHeight, GpUnit srcUnit,
                                const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData);

// ---------------------------------------------------------------- fonts and text
// A family installed under that name (through fontconfig, with its declared
// stand-ins: "Arial" is Liberation Sans). FontFamilyNotFound otherwise. Font
// collections are not supported; pass nullptr.
GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
// The process's generic sans-serif family; deleting it does nothing.
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
constexpr int LF_FACESIZE = 32;
GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR name[LF_FACESIZE], LANGID language);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);

// emSize is measured in `unit`; points are at 96 dots per inch (12 pt = 16 px).
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font);
GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family);
GpStatus GdipGetFontSize(GpFont* font, REAL* size);
GpStatus GdipGetFontStyle(GpFont* font, INT* style);
GpStatus GdipDeleteFont(GpFont* font);

GpStatus GdipCreateStringFormat(INT formatAttributes, LANGID language, GpStringFormat** format);
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus GdipDeleteBrush(GpBrush* brush);

// Lays the text out inside the rectangle (wrapped at its width, clipped to it
// unless the format says otherwise) and draws it with the brush. length -1:
// the text ends at its terminating zero.
GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                        const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush);

// ---------------------------------------------------------------- runtime extras
namespace rt::imaging {

// Copies an image's pixels (premultiplied ARGB, top-down); false without pixels.
bool CopyImagePixels(GpImage* image, PixelBuffer* out);
// PNG bytes of a pixel buffer (premultiplied ARGB, top-down); empty on failure.
std::vector<std::uint8_t> EncodePng(const PixelBuffer& pixels);
// The installed family a font draws with (for example "Liberation Sans").
std::wstring FontFaceName(const GpFont* font);
// Test hook: a hidden family name is treated as not installed by
// GdipCreateFontFamilyFromName and CreateFontW ("sans-serif" hides the generic
// family from later lookups).
void SetFontFamilyHidden(const std::wstring& name, bool hidden);

}  // namespace rt::imaging
