// The system metrics of the runtime's frames: one table, close to a desktop
// at 96 DPI, and the frame geometry derived from it. The system colours are
// imaging's (gdi.cpp), beside their stock brushes.
#include <array>

#include "runtime/core/driver.h"
#include "runtime/core/window_impl.h"

namespace {

// Answers metric queries from a constant table, except for screen sizes, which come from the
// driver, and turns window styles into frame thickness. FrameInsets picks one edge width and adds
// the caption height on top; AdjustWindowRectEx grows a client rectangle by these insets, and
// ClientRectOnScreen takes them off again.
struct Metric {
    int index;
    int value;
};

constexpr std::array<Metric, 30> kMetrics = {{
    {SM_CXVSCROLL, 17},   {SM_CYHSCROLL, 17},    {SM_CYCAPTION, 23},   {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},     {SM_CXDLGFRAME, 3},    {SM_CYDLGFRAME, 3},   {SM_CXICON, 32},
    {SM_CYICON, 32},      {SM_CYMENU, 20},       {SM_CXMIN, 136},      {SM_CYMIN, 39},
    {SM_CXSIZE, 36},      {SM_CYSIZE, 22},       {SM_CXFRAME, 4},      {SM_CYFRAME, 4},
    {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},   {SM_CXSMICON, 16},    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 23}, {SM_CXSMSIZE, 22},     {SM_CYSMSIZE, 22},    {SM_CXMENUSIZE, 19},
    {SM_CYMENUSIZE, 19},  {SM_CXEDGE, 2},        {SM_CYEDGE, 2},       {SM_CXPADDEDBORDER, 0},
    {SM_CXFULLSCREEN, 0}, {SM_CYFULLSCREEN, 0},
}};

}  // namespace

int GetSystemMetrics(int index)
{
    // Tested before the table, so the zero entries listed there for the full-screen sizes are
    // never returned.
    if (index == SM_CXSCREEN || index == SM_CXFULLSCREEN)
        return static_cast<int>(rt::CurrentDriver().ScreenSize().cx);
    if (index == SM_CYSCREEN || index == SM_CYFULLSCREEN)
        return static_cast<int>(rt::CurrentDriver().ScreenSize().cy);
    for (const Metric& m : kMetrics)
        if (m.index == index)
            return m.value;
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT)
{
    if (action != SPI_GETWORKAREA || pvParam == nullptr)
        return FALSE;
    *static_cast<RECT*>(pvParam) = rt::CurrentDriver().WorkArea();
    return TRUE;
}

namespace rt::core {

bool HasFrame(DWORD style)
{
    // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so the whole mask is compared; one of the
    // two bits alone is not a caption.
    return (style & WS_CAPTION) == WS_CAPTION;
}

RECT FrameInsets(DWORD style, DWORD exStyle)
{
    RECT r{0, 0, 0, 0};
    int edge = 0;
    // The first matching style decides the edge; widths are not added up. A caption with
    // WS_THICKFRAME gives 4 at the sides and 4 + 23 = 27 on top; without it, 3 and 26.
    if (style & WS_THICKFRAME)
        edge = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        edge = GetSystemMetrics(SM_CXBORDER);
    r.left = r.right = r.bottom = r.top = edge;
    if (HasFrame(style))
        r.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    return r;
}

}  // namespace rt::core

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle)
{
    if (rect == nullptr)
        return FALSE;
    if (style & WS_CHILD) {
        // A child with none of these styles keeps its rectangle, even with WS_THICKFRAME, and the
        // call still succeeds.
        if (!(style & WS_CAPTION) && !(style & WS_BORDER) && !(exStyle & WS_EX_DLGMODALFRAME))
            return TRUE;
    }
    RECT in = rt::core::FrameInsets(style, exStyle);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}
