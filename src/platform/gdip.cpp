/*
 * Wraps the handles of the GDI+ flat API in C++ objects that release them in their destructors. A
 * creation or drawing call that fails does not throw: its status goes to the object, where
 * GetLastStatus collects it. The factories return a heap object even on failure, so a non-null
 * pointer does not prove success, and the caller deletes it. GDI+ must be started before the first
 * object is made and shut down after the last is gone.
 */
#include "platform/gdip.h"

#include <new>

void* CGdipObject::operator new(std::size_t size)
{
    void* block = GdipAlloc(size);
    // GdipAlloc reports failure by null, whereas a new expression would go on to construct at that
    // address, so null becomes the usual exception.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void CGdipObject::operator delete(void* block) { GdipFree(block); }

GpStatus CGdipObject::GetLastStatus()
{
    // Reading clears the status: after a failed FromStream the first call returns the error and
    // the second returns Ok. Store the result if it is needed twice.
    const GpStatus status = m_lastResult;
    m_lastResult = Ok;
    return status;
}

// ---------------------------------------------------------------- images

CGdipImage::CGdipImage(GpImage* image, GpStatus status) : m_pImage(image) { m_lastResult = status; }

CGdipImage::~CGdipImage()
{
    if (m_pImage != nullptr)
        GdipDisposeImage(m_pImage);
}

CGdipImage* CGdipImage::FromStream(IStream* stream)
{
    GpBitmap* bitmap = nullptr;
    const GpStatus status = GdipCreateBitmapFromStream(stream, &bitmap);
    // On failure the bitmap is still null; the object then carries the status alone and its
    // destructor disposes of nothing.
    return new CGdipImage(bitmap, status);
}

CGdipImage* CGdipImage::Blank(int width, int height)
{
    GpBitmap* bitmap = nullptr;
    // Stride 0 with no pixel pointer makes GDI+ allocate the pixels itself, four bytes each: 200
    // by 100 takes 80,000 bytes.
    const GpStatus status = GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap);
    return new CGdipImage(bitmap, status);
}

UINT CGdipImage::GetWidth()
{
    // Stays 0 when the query fails.
    UINT width = 0;
    Keep(GdipGetImageWidth(m_pImage, &width));
    return width;
}

UINT CGdipImage::GetHeight()
{
    UINT height = 0;
    Keep(GdipGetImageHeight(m_pImage, &height));
    return height;
}

// ---------------------------------------------------------------- drawing surfaces

CGdipGraphics::~CGdipGraphics()
{
    if (m_pGraphics != nullptr)
        GdipDeleteGraphics(m_pGraphics);
}

CGdipGraphics* CGdipGraphics::FromImage(CGdipImage* image)
{
    auto* graphics = new CGdipGraphics;
    // The surface takes no ownership of the image, which must outlive it. A null image yields an
    // error status and a surface without a handle.
    graphics->Keep(GdipGetImageGraphicsContext(image ? image->m_pImage : nullptr, &graphics->m_pGraphics));
    return graphics;
}

CGdipGraphics* CGdipGraphics::FromHDC(HDC dc)
{
    auto* graphics = new CGdipGraphics;
    graphics->Keep(GdipCreateFromHDC(dc, &graphics->m_pGraphics));
    return graphics;
}

GpStatus CGdipGraphics::SetSmoothingMode(SmoothingMode mode)
{
    return Keep(GdipSetSmoothingMode(m_pGraphics, mode));
}

GpStatus CGdipGraphics::SetCompositingMode(CompositingMode mode)
{
    return Keep(GdipSetCompositingMode(m_pGraphics, mode));
}

GpStatus CGdipGraphics::DrawImage(CGdipImage* image, int x, int y, int width, int height)
{
    return Keep(GdipDrawImageRectI(m_pGraphics, image ? image->m_pImage : nullptr, x, y, width, height));
}

GpStatus CGdipGraphics::DrawImage(CGdipImage* image, const RectF& dst)
{
    return Keep(
        GdipDrawImageRect(m_pGraphics, image ? image->m_pImage : nullptr, dst.X, dst.Y, dst.Width, dst.Height));
}

GpStatus CGdipGraphics::DrawImage(CGdipImage* image, int dstX, int dstY, int dstWidth, int dstHeight, int srcX,
                                  int srcY, int srcWidth, int srcHeight)
{
    // UnitPixel measures the source rectangle in pixels; a 10 by 10 source drawn into 20 by 10 is
    // stretched to double width.
    return Keep(GdipDrawImageRectRectI(m_pGraphics, image ? image->m_pImage : nullptr, dstX, dstY, dstWidth,
                                       dstHeight, srcX, srcY, srcWidth, srcHeight, UnitPixel, nullptr, nullptr,
                                       nullptr));
}

GpStatus CGdipGraphics::DrawString(const WCHAR* text, int length, const CGdipFont* font, const RectF& layout,
                                   const CGdipStringFormat* format, const CGdipSolidBrush* brush)
{
    return Keep(GdipDrawString(m_pGraphics, text, length, font ? font->m_pFont : nullptr, &layout,
                               format ? format->m_pFormat : nullptr, brush ? brush->m_pBrush : nullptr));
}

// ---------------------------------------------------------------- fonts

CGdipFontFamily::CGdipFontFamily(const WCHAR* name)
{
    // The null collection means the installed system fonts.
    Keep(GdipCreateFontFamilyFromName(name, nullptr, &m_pFamily));
}

CGdipFontFamily::~CGdipFontFamily()
{
    if (m_pFamily != nullptr)
        GdipDeleteFontFamily(m_pFamily);
}

CGdipFont::~CGdipFont()
{
    if (m_pFont != nullptr)
        GdipDeleteFont(m_pFont);
}

// ---------------------------------------------------------------- string formats and brushes

CGdipStringFormat::CGdipStringFormat(INT flags, LANGID language)
{
    Keep(GdipCreateStringFormat(flags, language, &m_pFormat));
}

CGdipStringFormat::~CGdipStringFormat()
{
    if (m_pFormat != nullptr)
        GdipDeleteStringFormat(m_pFormat);
}

GpStatus CGdipStringFormat::SetAlignment(StringAlignment align)
{
    return Keep(GdipSetStringFormatAlign(m_pFormat, align));
}

GpStatus CGdipStringFormat::SetLineAlignment(StringAlignment align)
{
    return Keep(GdipSetStringFormatLineAlign(m_pFormat, align));
}

// Alpha is the top byte: 0x80FF0000 is half-transparent red.
CGdipSolidBrush::CGdipSolidBrush(ARGB color) { Keep(GdipCreateSolidFill(color, &m_pBrush)); }

CGdipSolidBrush::~CGdipSolidBrush()
{
    if (m_pBrush != nullptr)
        GdipDeleteBrush(m_pBrush);
}
