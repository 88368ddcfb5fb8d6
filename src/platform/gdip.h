// Thin holders over the imaging service's objects. Each holder keeps its
// native object and the status of its last call (m_lastResult); statuses are
// kept, not acted on. Holders live in the imaging service's memory (GdipAlloc,
// GdipFree) and release their native object before that memory goes.
#pragma once

#include <cstddef>

#include "runtime/imaging/gdiplus.h"

struct IStream;

class CGdipObject {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    static void* operator new[](std::size_t) = delete;
    static void operator delete[](void*) = delete;

    virtual ~CGdipObject() = default;
    CGdipObject(const CGdipObject&) = delete;
    CGdipObject& operator=(const CGdipObject&) = delete;

    // Returns the last status and resets it to Ok.
    GpStatus GetLastStatus();

    GpStatus m_lastResult = Ok;

protected:
    CGdipObject() = default;
    GpStatus Keep(GpStatus status) { return m_lastResult = status; }
};

class CGdipImage : public CGdipObject {
public:
    // Takes over a native image (may be nullptr: an image without pixels).
    explicit CGdipImage(GpImage* image = nullptr, GpStatus status = Ok);
    ~CGdipImage() override;

    // A decoded image from a stream; without pixels if it does not decode.
    static CGdipImage* FromStream(IStream* stream);
    // A blank width x height image, 32 bits per pixel with alpha, fully transparent.
    static CGdipImage* Blank(int width, int height);

    UINT GetWidth();
    UINT GetHeight();
    GpImage* m_pImage;
};

class CGdipGraphics : public CGdipObject {
public:
    ~CGdipGraphics() override;
    static CGdipGraphics* FromImage(CGdipImage* image);
    static CGdipGraphics* FromHDC(HDC dc);

    GpStatus SetSmoothingMode(SmoothingMode mode);
    GpStatus SetCompositingMode(CompositingMode mode);
    // The image at its own position and size.
    GpStatus DrawImage(CGdipImage* image, int x, int y, int width, int height);
    // The image stretched into a rectangle.
    GpStatus DrawImage(CGdipImage* image, const RectF& dst);
    // A source rectangle of the image, in pixels, into a destination rectangle.
    GpStatus DrawImage(CGdipImage* image, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY,
                       int srcWidth, int srcHeight);
    GpStatus DrawString(const WCHAR* text, int length, const class CGdipFont* font, const RectF& layout,
                        const class CGdipStringFormat* format, const class CGdipSolidBrush* brush);

    GpGraphics* m_pGraphics = nullptr;

private:
    CGdipGraphics() = default;
};

class CGdipFontFamily : public CGdipObject {
public:
    // The installed family of that name, or none (see m_lastResult).
    explicit CGdipFontFamily(const WCHAR* name);
    ~CGdipFontFamily() override;
    GpFontFamily* m_pFamily = nullptr;
};

class CGdipFont : public CGdipObject {
public:
    CGdipFont() = default;
    ~CGdipFont() override;
    GpFont* m_pFont = nullptr;
};

class CGdipStringFormat : public CGdipObject {
public:
    CGdipStringFormat(INT flags = 0, LANGID language = 0);
    ~CGdipStringFormat() override;
    GpStatus SetAlignment(StringAlignment align);
    GpStatus SetLineAlignment(StringAlignment align);
    GpStringFormat* m_pFormat = nullptr;
};

class CGdipSolidBrush : public CGdipObject {
public:
    explicit CGdipSolidBrush(ARGB color);
    ~CGdipSolidBrush() override;
    GpSolidFill* m_pBrush = nullptr;
};
