// Device contexts, bitmaps, brushes, pens and text of the runtime, drawn with
// cairo and Pango into PixelBuffers (window backing stores and DIB sections).
#pragma once

#include "runtime/base/pixels.h"
#include "runtime/base/winapi.h"

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
using HANDLE = void*;

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A 32-bit DIB section; a positive height means rows run bottom-up in *bits.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
HBRUSH CreateSolidBrush(COLORREF color);
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int which);
HBRUSH GetSysColorBrush(int index);
constexpr int PS_SOLID = 0;
HPEN CreatePen(int style, int width, COLORREF color);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
constexpr int TRANSPARENT = 1, OPAQUE = 2;
int SetBkMode(HDC dc, int mode);
constexpr UINT DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_SINGLELINE = 0x20, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000, DT_CALCRECT = 0x400;
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
// A UI font of the given pixel height ("Arial" through fontconfig, CJK fallback).
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
constexpr UINT DI_NORMAL = 0x3;

namespace rt::gdi {

// A device context over a pixel buffer (a window's backing store): drawing
// lands at origin + (x, y) and is clipped to clip (buffer coordinates).
HDC CreateSurfaceDC(PixelBuffer* target, POINT origin, RECT clip);
// The pixels that a bitmap handle owns (a DIB section), or nullptr.
const PixelBuffer* BitmapPixels(HBITMAP bitmap);
// The bitmap currently selected into a memory DC, or nullptr.
HBITMAP SelectedBitmap(HDC dc);
// The pixel buffer a DC draws into, its origin and clip (for GDI+ surfaces on a DC).
// With *bottomUp set, the buffer holds a bottom-up DIB section in memory order;
// clip and origin are then in picture coordinates (y running down the picture).
// nullptr for a handle that is not a live DC.
PixelBuffer* DCTarget(HDC dc, POINT* origin, RECT* clip, bool* bottomUp);
// Fill colour of a solid brush handle (or a system colour brush); false if not a brush.
bool BrushColor(HBRUSH brush, COLORREF* color);
// Whether a bitmap's rows run bottom-up: a DIB section with a positive
// height. Its PixelBuffer then holds the rows in memory order (the bottom row
// of the picture first), exactly as the DIB's bits are seen by the caller.
bool BitmapIsBottomUp(HBITMAP bitmap);
// The pixels of an icon from LoadIconW (premultiplied ARGB, top-down), or nullptr.
const PixelBuffer* IconPixels(HICON icon);
// Test hook: the next n calls of CreateDIBSection fail as if memory ran out.
void FailNextDibSections(int n);

}  // namespace rt::gdi
