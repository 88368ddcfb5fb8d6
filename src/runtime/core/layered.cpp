// Layered windows and the one module that the program loads by name:
// "User32.DLL", whose UpdateLayeredWindow and SetLayeredWindowAttributes are
// looked up with GetProcAddress.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

DWORD g_lastError = 0;
int g_user32Refs = 0;
HMODULE const kUser32 = reinterpret_cast<HMODULE>(0x7E320000);

bool SameNameNoCase(const wchar_t* a, const wchar_t* b)
{
    while (*a && *b) {
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b)))
            return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

// The fine copy of the source (on a scaled desktop) goes with a face that is
// a straight copy of the source; any other face has none, and shows its
// plain pixels enlarged. Rows that change widen the face's changed part.
// True when the fine copy a driver may draw from came, moved or went away.
bool TakeFine(const PixelBuffer& src, bool bottomUp, int sx, int sy, SIZE size, bool straight, Window* w)
{
    PixelBuffer& face = w->face;
    const int n = src.fineScale;
    const void* before = face.fine.data();
    if (!straight || !src.HasFine()) {
        if (face.fineScale != 0) {
            face.DropFine();
            w->faceWhole = true;
        }
        return before != face.fine.data();
    }
    const std::size_t rowLength = static_cast<std::size_t>(size.cx) * n;
    if (face.fineScale != n || !face.HasFine()) {
        face.fineScale = n;
        face.fine.assign(rowLength * static_cast<std::size_t>(size.cy) * n, 0u);
        w->faceWhole = true;
    }
    const std::size_t srcRow = static_cast<std::size_t>(src.width) * n;
    for (int fy = 0; fy < size.cy * n; ++fy) {
        const int at = sy * n + fy;
        const int row = bottomUp ? src.height * n - 1 - at : at;
        const std::uint32_t* in = src.fine.data() + static_cast<std::size_t>(row) * srcRow + static_cast<std::size_t>(sx) * n;
        std::uint32_t* out = face.fine.data() + static_cast<std::size_t>(fy) * rowLength;
        if (std::memcmp(in, out, rowLength * 4) == 0)
            continue;
        std::memcpy(out, in, rowLength * 4);
        const RECT changed{0, fy / n, size.cx, fy / n + 1};
        UnionRect(&w->faceDirty, &w->faceDirty, &changed);
    }
    return before != face.fine.data();
}

BOOL UpdateLayeredWindowImpl(HWND hwnd, HDC, POINT* dst, SIZE* size, HDC src, POINT* srcPt, COLORREF,
                             BLENDFUNCTION* blend, DWORD flags)
{
    Window* w = Find(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED) || !src || !size || w->IsChild() || w->hasColorKey) {
        g_lastError = 87;  // invalid parameter
        return FALSE;
    }
    HBITMAP bmp = rt::gdi::SelectedBitmap(src);
    const PixelBuffer* pixels = rt::gdi::BitmapPixels(bmp);
    POINT org{0, 0};
    RECT clip{};
    // A bottom-up DIB section holds its rows in memory order: the picture's
    // top row is the buffer's last.
    bool bottomUp = pixels && rt::gdi::BitmapIsBottomUp(bmp);
    if (!pixels)
        pixels = rt::gdi::DCTarget(src, &org, &clip, &bottomUp);
    if (!pixels || size->cx <= 0 || size->cy <= 0)
        return FALSE;
    int sx = srcPt ? srcPt->x : 0, sy = srcPt ? srcPt->y : 0;
    PixelBuffer& face = w->face;
    BYTE constant = blend ? blend->SourceConstantAlpha : 255;
    const bool straightCopy = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA) && constant == 255 &&
                              sx >= 0 && sy >= 0 && sx + size->cx <= pixels->width && sy + size->cy <= pixels->height;
    bool copyAll = true, moved = false;
    if (straightCopy && w->hasAlphaFace && face.width == size->cx && face.height == size->cy) {
        copyAll = false;
        // The usual case: a premultiplied face of the same size as before. Only
        // the rows that differ are copied, and the change is remembered so the
        // driver can update just that part (an animation frame, a hover).
        for (int y = 0; y < size->cy; ++y) {
            const int row = bottomUp ? pixels->height - 1 - (sy + y) : sy + y;
            const std::uint32_t* in = pixels->pixels.data() + static_cast<std::size_t>(row) * pixels->width + sx;
            std::uint32_t* out = face.Row(y);
            const std::size_t bytes = static_cast<std::size_t>(size->cx) * 4;
            if (std::memcmp(in, out, bytes) == 0)
                continue;
            int x0 = 0, x1 = size->cx;
            while (in[x0] == out[x0])
                ++x0;
            while (in[x1 - 1] == out[x1 - 1])
                --x1;
            for (int x = x0; x < x1 && !w->faceAlphaChanged; ++x)
                w->faceAlphaChanged = (in[x] >> 24) != (out[x] >> 24);
            std::memcpy(out + x0, in + x0, static_cast<std::size_t>(x1 - x0) * 4);
            const RECT changed{x0, y, x1, y + 1};
            UnionRect(&w->faceDirty, &w->faceDirty, &changed);
        }
    } else {
        // A driver may draw from a face's buffer, which moves here: a face
        // handed over before is handed over again even when hidden.
        moved = !face.Empty();
        face.Resize(size->cx, size->cy);
        w->faceWhole = true;
        w->faceAlphaChanged = true;
    }
    for (int y = 0; y < size->cy && copyAll; ++y) {
        for (int x = 0; x < size->cx; ++x) {
            const int row = bottomUp ? pixels->height - 1 - (sy + y) : sy + y;
            std::uint32_t px = pixels->At(sx + x, row);
            if (!(flags & ULW_ALPHA) || !blend || !(blend->AlphaFormat & AC_SRC_ALPHA))
                px |= 0xFF000000u;
            if (constant != 255) {
                auto scale = [constant](std::uint32_t c) { return (c * constant + 127) / 255; };
                px = (scale(px >> 24) << 24) | (scale((px >> 16) & 0xFF) << 16) | (scale((px >> 8) & 0xFF) << 8) |
                     scale(px & 0xFF);
            }
            face.Row(y)[x] = px;
        }
    }
    // A driver may draw from the fine copy too: one that moved is handed
    // over again even when hidden, as the plain face is.
    moved = TakeFine(*pixels, bottomUp, sx, sy, *size, straightCopy, w) || moved;
    w->hasAlphaFace = true;
    RECT r = w->rect;
    int nx = dst ? dst->x : r.left, ny = dst ? dst->y : r.top;
    if (nx != r.left || ny != r.top || size->cx != r.right - r.left || size->cy != r.bottom - r.top)
        SetWindowPos(hwnd, nullptr, nx, ny, size->cx, size->cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if ((w = Find(hwnd)) == nullptr)
        return FALSE;
    w->needsPresent = false;
    if ((w->style & WS_VISIBLE) || moved)
        Present(hwnd);
    else
        w->needsPresent = true;
    return TRUE;
}

BOOL SetLayeredWindowAttributesImpl(HWND hwnd, COLORREF key, BYTE, DWORD flags)
{
    Window* w = Find(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED) || w->IsChild())
        return FALSE;
    w->hasAlphaFace = false;
    w->hasColorKey = (flags & LWA_COLORKEY) != 0;
    w->colorKey = key;
    Invalidate(hwnd, true, true);
    return TRUE;
}

}  // namespace
}  // namespace rt::core

using namespace rt::core;

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (name && (SameNameNoCase(name, L"User32.DLL") || SameNameNoCase(name, L"User32"))) {
        ++g_user32Refs;
        return kUser32;
    }
    g_lastError = 126;  // module not found
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module != kUser32 || !name)
        return nullptr;
    if (std::strcmp(name, "UpdateLayeredWindow") == 0)
        return reinterpret_cast<FARPROC>(&UpdateLayeredWindowImpl);
    if (std::strcmp(name, "SetLayeredWindowAttributes") == 0)
        return reinterpret_cast<FARPROC>(&SetLayeredWindowAttributesImpl);
    g_lastError = 127;  // procedure not found
    return nullptr;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == kUser32 && g_user32Refs > 0) {
        --g_user32Refs;
        return TRUE;
    }
    return FALSE;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD err) { g_lastError = err; }
