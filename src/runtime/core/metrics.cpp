// The system metrics and colours of the runtime's frames: one table, close to
// a desktop at 96 DPI, and the frame geometry derived from it.
#include <array>

#include "runtime/core/driver.h"
#include "runtime/core/window_impl.h"

namespace {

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
    if (index == SM_CXSCREEN || index == SM_CXFULLSCREEN)
        return static_cast<int>(rt::CurrentDriver().ScreenSize().cx);
    if (index == SM_CYSCREEN || index == SM_CYFULLSCREEN)
        return static_cast<int>(rt::CurrentDriver().ScreenSize().cy);
    for (const Metric& m : kMetrics)
        if (m.index == index)
            return m.value;
    return 0;
}

DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_ACTIVECAPTION:
    case COLOR_INACTIVECAPTION:
    case COLOR_WINDOW:
    case COLOR_MENU:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_CAPTIONTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
    case COLOR_GRAYTEXT:
        return RGB(153, 153, 153);
    case COLOR_ACTIVEBORDER:
        return RGB(0, 120, 215);
    case COLOR_INACTIVEBORDER:
    case COLOR_WINDOWFRAME:
        return RGB(170, 170, 170);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    case COLOR_3DLIGHT:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    default:
        return RGB(240, 240, 240);
    }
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
    return (style & WS_CAPTION) == WS_CAPTION;
}

RECT FrameInsets(DWORD style, DWORD exStyle)
{
    RECT r{0, 0, 0, 0};
    int edge = 0;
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
