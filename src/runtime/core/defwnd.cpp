// The default window procedure: the frames and caption bars that the runtime
// paints itself (client-side decoration), their hit testing, the caption
// boxes, the system menu and the move loop, and the default answers to the
// messages every window receives.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

constexpr LRESULT kMouseActivate = 1;  // MA_ACTIVATE
constexpr WPARAM kIconSmall2 = 2;      // ICON_SMALL2
constexpr UINT kCtlColorFirst = 0x0132;  // WM_CTLCOLORMSGBOX
constexpr UINT kCtlColorEdit = 0x0133;
constexpr UINT kCtlColorListBox = 0x0134;
constexpr UINT kCtlColorLast = WM_CTLCOLORSTATIC;
constexpr int kGlyph = 10;         // caption box glyphs are 10 x 10 pixels
constexpr int kIconIndent = 6;     // from the caption's left end to the icon
constexpr int kTextIndent = 7;     // from the caption's left end to the text, without an icon
constexpr int kTextAfterIcon = 6;  // from the icon to the text
constexpr int kTextEndGap = 4;     // kept free between the text and what follows it
constexpr int kKeyboardStep = 8;   // pixels per arrow key in a keyboard move

// Colours of the caption boxes in their hot and pressed states.
constexpr COLORREF kCloseHot = RGB(232, 17, 35);
constexpr COLORREF kClosePressed = RGB(241, 112, 122);
constexpr COLORREF kBoxHot = RGB(229, 229, 229);
constexpr COLORREF kBoxPressed = RGB(204, 204, 204);
constexpr COLORREF kGlyphDisabled = RGB(204, 204, 204);

// Where the parts of a frame lie, in window coordinates (origin at the
// window's top-left corner).
struct FrameLayout {
    int width = 0, height = 0;
    RECT insets{};       // frame thickness on each side, caption included at the top
    int edge = 0;        // the border's thickness
    bool caption = false;
    RECT bar{};          // the caption bar
    bool hasClose = false, hasMinMax = false, hasIcon = false;
    bool minEnabled = false, maxEnabled = false;
    RECT close{}, maximize{}, minimize{}, icon{};
    RECT text{};
    HICON iconHandle = nullptr;
};

// The one caption box that is hot (under the pointer) or pressed, and its window.
struct BoxState {
    HWND hwnd = nullptr;
    LRESULT hot = HTNOWHERE;
    LRESULT pressed = HTNOWHERE;
};
BoxState g_box;

// Icons handed to the driver stay alive as long as their window.
std::unordered_map<HWND, PixelBuffer>& DriverIcons()
{
    static std::unordered_map<HWND, PixelBuffer> icons;
    return icons;
}

HFONT CaptionFont()
{
    static HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Liberation Sans");
    return font;
}

HICON CaptionIcon(const Window& w)
{
    if (w.iconSmall)
        return w.iconSmall;
    if (w.iconBig)
        return w.iconBig;
    // Modal-frame dialogs show no class icon, only one given to them.
    if (!(w.exStyle & WS_EX_DLGMODALFRAME) && w.cls)
        return w.cls->icon;
    return nullptr;
}

// The icon a caption bar shows at its left end: only windows with a system
// menu have one there, and tool windows never do.
HICON ShownCaptionIcon(const Window& w)
{
    if (!(w.style & WS_SYSMENU) || (w.exStyle & WS_EX_TOOLWINDOW))
        return nullptr;
    return CaptionIcon(w);
}

// Where the icon goes in a stretch of caption bar that starts at `left`.
RECT CaptionIconRect(int left, int top, int bottom)
{
    const int size = GetSystemMetrics(SM_CXSMICON);
    const int y = top + (bottom - top - size) / 2;
    return RECT{left + kIconIndent, y, left + kIconIndent + size, y + size};
}

// Writes the window text into a stretch of the caption bar in the caption's
// text colour, ended with an ellipsis where it does not fit and never drawn
// outside the stretch. The DC's font, text colour and background mode are
// left as they were.
void DrawCaptionText(HDC dc, const Window& w, RECT area, bool active)
{
    HGDIOBJ oldFont = SelectObject(dc, CaptionFont());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

FrameLayout Layout(const Window& w)
{
    FrameLayout l;
    RECT win = WindowRectOnScreen(w);
    RECT client = ClientRectOnScreen(w);
    l.width = win.right - win.left;
    l.height = win.bottom - win.top;
    l.insets = RECT{client.left - win.left, client.top - win.top, win.right - client.right,
                    win.bottom - client.bottom};
    l.edge = std::min({l.insets.left, l.insets.right, l.insets.bottom});
    l.caption = HasFrame(w.style) && l.insets.top > l.edge;
    if (!l.caption)
        return l;
    l.bar = RECT{l.edge, l.edge, l.width - l.edge, l.insets.top};
    const bool tool = (w.exStyle & WS_EX_TOOLWINDOW) != 0;
    const int bw = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
    const int bh = GetSystemMetrics(tool ? SM_CYSMSIZE : SM_CYSIZE);
    // Boxes sit on the caption bar's lower edge, flush with the client area.
    const int top = std::max<int>(l.bar.top, l.bar.bottom - bh);
    int right = l.bar.right;
    if (w.style & WS_SYSMENU) {
        l.hasClose = true;
        l.close = RECT{right - bw, top, right, top + bh};
        right -= bw;
        if (!tool && (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
            // Either box brings both, the missing one drawn disabled, as the desktop does.
            l.hasMinMax = true;
            l.maxEnabled = (w.style & WS_MAXIMIZEBOX) != 0;
            l.minEnabled = (w.style & WS_MINIMIZEBOX) != 0;
            l.maximize = RECT{right - bw, top, right, top + bh};
            right -= bw;
            l.minimize = RECT{right - bw, top, right, top + bh};
            right -= bw;
        }
        l.iconHandle = ShownCaptionIcon(w);
        if (l.iconHandle) {
            l.hasIcon = true;
            l.icon = CaptionIconRect(l.bar.left, l.bar.top, l.bar.bottom);
        }
    }
    int textLeft = l.hasIcon ? l.icon.right + kTextAfterIcon : l.bar.left + kTextIndent;
    l.text = RECT{textLeft, l.bar.top, std::max(textLeft, static_cast<int>(right) - kTextEndGap), l.bar.bottom};
    return l;
}

// A box's hit area covers the caption bar's full height in its columns.
bool InColumn(const RECT& box, const RECT& bar, POINT p)
{
    RECT r{box.left, bar.top, box.right, bar.bottom};
    return PtInRect(&r, p) != 0;
}

POINT GlyphOrigin(const RECT& box)
{
    return POINT{box.left + (box.right - box.left - kGlyph) / 2, box.top + (box.bottom - box.top - kGlyph) / 2};
}

void DrawBox(HDC dc, const RECT& box, LRESULT which, bool enabled, bool active, LRESULT hot, LRESULT pressed)
{
    COLORREF bg = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF glyph = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    if (!enabled) {
        glyph = kGlyphDisabled;
    } else if (pressed == which) {
        bg = which == HTCLOSE ? kClosePressed : kBoxPressed;
        glyph = which == HTCLOSE ? RGB(255, 255, 255) : glyph;
    } else if (hot == which) {
        bg = which == HTCLOSE ? kCloseHot : kBoxHot;
        glyph = which == HTCLOSE ? RGB(255, 255, 255) : glyph;
    }
    Fill(dc, box, bg);
    POINT o = GlyphOrigin(box);
    switch (which) {
    case HTCLOSE:
        for (int i = 0; i < kGlyph; ++i) {
            SetPixel(dc, o.x + i, o.y + i, glyph);
            SetPixel(dc, o.x + kGlyph - 1 - i, o.y + i, glyph);
        }
        break;
    case HTMAXBUTTON:
        Outline(dc, RECT{o.x, o.y, o.x + kGlyph, o.y + kGlyph}, glyph);
        break;
    case HTMINBUTTON:
        Fill(dc, RECT{o.x, o.y + kGlyph / 2, o.x + kGlyph, o.y + kGlyph / 2 + 1}, glyph);
        break;
    default:
        break;
    }
}

void DrawBoxes(HDC dc, HWND hwnd, const Window& w, const FrameLayout& l)
{
    LRESULT hot = g_box.hwnd == hwnd ? g_box.hot : HTNOWHERE;
    LRESULT pressed = g_box.hwnd == hwnd ? g_box.pressed : HTNOWHERE;
    bool enabled = !(w.style & WS_DISABLED);
    if (l.hasClose)
        DrawBox(dc, l.close, HTCLOSE, enabled, w.ncActive, hot, pressed);
    if (l.hasMinMax) {
        DrawBox(dc, l.maximize, HTMAXBUTTON, enabled && l.maxEnabled, w.ncActive, hot, pressed);
        DrawBox(dc, l.minimize, HTMINBUTTON, enabled && l.minEnabled, w.ncActive, hot, pressed);
    }
}

// Paints the frame into the window DC: the border, the caption bar with its
// icon and text, and the boxes. With boxesOnly, just the boxes.
void PaintFrame(HWND hwnd, bool boxesOnly)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    FrameLayout l = Layout(*w);
    const RECT& in = l.insets;
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0)
        return;
    if (boxesOnly && !l.caption)
        return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    const bool active = w->ncActive;
    if (!boxesOnly) {
        COLORREF face = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        Fill(dc, RECT{0, 0, l.width, in.top}, face);
        Fill(dc, RECT{0, in.top, in.left, l.height}, face);
        Fill(dc, RECT{l.width - in.right, in.top, l.width, l.height}, face);
        Fill(dc, RECT{0, l.height - in.bottom, l.width, l.height}, face);
        if (l.edge > 0)
            Outline(dc, RECT{0, 0, l.width, l.height}, GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
        if (l.caption) {
            if (l.hasIcon)
                DrawIconEx(dc, l.icon.left, l.icon.top, l.iconHandle, l.icon.right - l.icon.left,
                           l.icon.bottom - l.icon.top, 0, nullptr, DI_NORMAL);
            DrawCaptionText(dc, *w, l.text, active);
        }
    }
    if (l.caption)
        DrawBoxes(dc, hwnd, *w, l);
    ReleaseDC(hwnd, dc);
}

bool FrameShowing(const Window& w)
{
    return IsReallyVisible(w) && !w.hasAlphaFace;
}

void SetHotBox(HWND hwnd, LRESULT hit)
{
    if (g_box.hwnd == hwnd && g_box.hot == hit)
        return;
    HWND previous = g_box.hwnd;
    g_box.hwnd = hit == HTNOWHERE && g_box.pressed == HTNOWHERE ? nullptr : hwnd;
    g_box.hot = hit;
    if (previous && previous != hwnd)
        if (Window* pw = Find(previous); pw && FrameShowing(*pw))
            PaintFrame(previous, true);
    if (Window* w = Find(hwnd); w && FrameShowing(*w))
        PaintFrame(hwnd, true);
}

bool IsMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsKeyDown(const MSG& m) { return m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN; }
bool LeftButtonDown() { return GetKeyState(static_cast<int>(VK_LBUTTON)) < 0; }

// One step of a loop of the runtime's own (move, box press): takes the next
// message when there is one, or else waits for the driver. The loops read the
// pointer and the buttons as they are after every step, since input may also
// reach windows through other loops while they wait. Sets *quit on WM_QUIT,
// which is queued again for the outer loop.
bool LoopStep(MSG* m, bool* quit)
{
    if (PeekMessageW(m, nullptr, 0, 0, PM_REMOVE)) {
        if (m->message != WM_QUIT)
            return true;
        PostQuitMessage(static_cast<int>(m->wParam));
        *quit = true;
        return false;
    }
    CurrentDriver().Wait(rt::NextTimerDeadline());
    return false;
}

// The move loop: the window follows the pointer from where the loop started.
// A mouse-started loop ends when the left button is up; a keyboard one
// (system menu "Move") on a click or Enter, arrows moving it in steps. Esc
// puts the window back where it was. Mouse and key messages that reach the
// loop are its own and go to no window.
void MoveLoop(HWND hwnd, POINT start, bool keyboard)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    const POINT origin{w->rect.left, w->rect.top};
    POINT offset{0, 0};
    auto place = [&](POINT to) {
        Window* cur = Find(hwnd);
        if (!cur || (cur->rect.left == to.x && cur->rect.top == to.y))
            return;
        SetWindowPos(hwnd, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto follow = [&]() {
        POINT p = CursorPos();
        place(POINT{origin.x + p.x - start.x + offset.x, origin.y + p.y - start.y + offset.y});
    };

    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    if (!Find(hwnd))
        return;
    HWND root = Root(hwnd);
    EnterModal();
    SetCapture(hwnd);
    CurrentDriver().GrabPointer(root, true);
    bool sawPress = false;
    for (;;) {
        if (!Find(hwnd) || GetCapture() != hwnd)
            break;
        follow();
        bool down = LeftButtonDown();
        if (!keyboard && !down)
            break;
        if (keyboard && sawPress && !down)
            break;
        sawPress = sawPress || down;
        MSG m;
        bool quit = false;
        if (!LoopStep(&m, &quit)) {
            if (quit)
                break;
            continue;
        }
        if (IsKeyDown(m)) {
            if (m.wParam == VK_ESCAPE) {
                place(origin);
                break;
            }
            if (m.wParam == VK_RETURN && keyboard)
                break;
            offset.x += m.wParam == VK_LEFT ? -kKeyboardStep : m.wParam == VK_RIGHT ? kKeyboardStep : 0;
            offset.y += m.wParam == VK_UP ? -kKeyboardStep : m.wParam == VK_DOWN ? kKeyboardStep : 0;
        } else if (!IsMouseMessage(m.message) && !IsKeyMessage(m.message)) {
            DispatchMessageW(&m);
        }
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    CurrentDriver().GrabPointer(root, false);
    LeaveModal();
    if (Find(hwnd))
        SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

WPARAM BoxCommand(LRESULT hit)
{
    switch (hit) {
    case HTCLOSE:
        return SC_CLOSE;
    case HTMINBUTTON:
        return SC_MINIMIZE;
    case HTMAXBUTTON:
        return SC_MAXIMIZE;
    default:
        return 0;
    }
}

bool BoxEnabled(const Window& w, LRESULT hit)
{
    if (w.style & WS_DISABLED)
        return false;
    FrameLayout l = Layout(w);
    switch (hit) {
    case HTCLOSE:
        return l.hasClose;
    case HTMINBUTTON:
        return l.hasMinMax && l.minEnabled;
    case HTMAXBUTTON:
        return l.hasMinMax && l.maxEnabled;
    default:
        return false;
    }
}

LRESULT HitAt(HWND hwnd, POINT screen)
{
    Window* w = Find(hwnd);
    return w ? DefHitTest(*w, screen) : HTNOWHERE;
}

// A press on a caption box is tracked like a push button: the box shows
// pressed while the pointer is over it, and its command runs only when the
// button is released over the same box. Esc gives the press up.
void TrackBoxPress(HWND hwnd, LRESULT hit)
{
    g_box.hwnd = hwnd;
    g_box.pressed = hit;
    g_box.hot = hit;
    PaintFrame(hwnd, true);
    EnterModal();
    SetCapture(hwnd);
    bool release = false;
    POINT at = CursorPos();
    for (;;) {
        if (!Find(hwnd) || GetCapture() != hwnd)
            break;
        at = CursorPos();
        bool inside = HitAt(hwnd, at) == hit;
        if (!LeftButtonDown()) {
            release = inside;
            break;
        }
        if ((g_box.pressed == hit) != inside) {
            g_box.pressed = inside ? hit : HTNOWHERE;
            g_box.hot = g_box.pressed;
            PaintFrame(hwnd, true);
        }
        MSG m;
        bool quit = false;
        if (!LoopStep(&m, &quit)) {
            if (quit)
                break;
            continue;
        }
        if (IsKeyDown(m) && m.wParam == VK_ESCAPE)
            break;
        if (!IsMouseMessage(m.message) && !IsKeyMessage(m.message))
            DispatchMessageW(&m);
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    LeaveModal();
    g_box = BoxState{};
    if (!Find(hwnd))
        return;
    PaintFrame(hwnd, true);
    if (release)
        SendMessageW(hwnd, WM_SYSCOMMAND, BoxCommand(hit), MAKELPARAM(at.x, at.y));
}

void ShowSystemMenu(HWND hwnd, POINT at)
{
    Window* w = Find(hwnd);
    if (!w || !(w->style & WS_SYSMENU))
        return;
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (!menu)
        return;
    UINT cmd = static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                                at.x, at.y, 0, hwnd, nullptr));
    if (cmd && Find(hwnd))
        SendMessageW(hwnd, WM_SYSCOMMAND, cmd, MAKELPARAM(at.x, at.y));
}

// Where the keyboard opens the system menu: under the caption's left end.
POINT SystemMenuAnchor(const Window& w)
{
    RECT win = WindowRectOnScreen(w);
    RECT client = ClientRectOnScreen(w);
    return POINT{client.left, client.top > win.top ? client.top : win.top};
}

LRESULT OnSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    switch (wParam & 0xFFF0) {
    case SC_MOVE:
        MoveLoop(hwnd, CursorPos(), (wParam & 0x000F) == 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(hwnd, SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        ShowWindow(hwnd, SW_MAXIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(hwnd, SW_RESTORE);
        break;
    case SC_CLOSE:
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_KEYMENU:
        if (lParam == L' ')
            if (Window* w = Find(hwnd))
                ShowSystemMenu(hwnd, SystemMenuAnchor(*w));
        break;
    default:
        break;
    }
    return 0;
}

LRESULT OnNcLButtonDown(HWND hwnd, WPARAM hit, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (hit) {
    case HTCAPTION:
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        break;
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
        if (BoxEnabled(*w, static_cast<LRESULT>(hit)))
            TrackBoxPress(hwnd, static_cast<LRESULT>(hit));
        break;
    case HTSYSMENU:
        ShowSystemMenu(hwnd, pt);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT OnSetText(HWND hwnd, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    auto text = reinterpret_cast<LPCWSTR>(lParam);
    w->text = text ? text : L"";
    if (w->IsTopLevel())
        CurrentDriver().SetTitle(hwnd, w->text);
    if ((w = Find(hwnd)) != nullptr && HasFrame(w->style) && FrameShowing(*w))
        PaintFrame(hwnd, false);
    return TRUE;
}

LRESULT OnGetText(HWND hwnd, WPARAM size, LPARAM lParam)
{
    Window* w = Find(hwnd);
    auto* buffer = reinterpret_cast<wchar_t*>(lParam);
    if (!w || !buffer || size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT OnSetIcon(HWND hwnd, WPARAM kind, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    auto icon = reinterpret_cast<HICON>(lParam);
    HICON& slot = kind == ICON_BIG ? w->iconBig : w->iconSmall;
    HICON old = slot;
    slot = icon;
    if (kind == ICON_BIG && w->IsTopLevel()) {
        const PixelBuffer* pixels = rt::gdi::IconPixels(icon);
        if (pixels) {
            PixelBuffer& kept = DriverIcons()[hwnd];
            kept = *pixels;
            CurrentDriver().SetIcon(hwnd, &kept);
        } else {
            DriverIcons().erase(hwnd);
            CurrentDriver().SetIcon(hwnd, nullptr);
        }
    }
    if (old != icon && HasFrame(w->style))
        Invalidate(hwnd, true, false);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetIcon(const Window& w, WPARAM kind)
{
    HICON icon = kind == ICON_BIG ? w.iconBig : kind == kIconSmall2 ? (w.iconSmall ? w.iconSmall : w.iconBig) : w.iconSmall;
    return reinterpret_cast<LRESULT>(icon);
}

LRESULT OnEraseBackground(HWND hwnd, WPARAM wParam)
{
    Window* w = Find(hwnd);
    auto dc = reinterpret_cast<HDC>(wParam);
    if (!w || !w->cls || !w->cls->background || !dc)
        return 0;
    HBRUSH brush = w->cls->background;
    // A class may name a system colour as its brush: the colour index plus one.
    auto value = reinterpret_cast<UINT_PTR>(brush);
    if (value <= static_cast<UINT_PTR>(COLOR_3DLIGHT) + 1)
        brush = GetSysColorBrush(static_cast<int>(value) - 1);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, brush);
    return 1;
}

LRESULT OnCtlColor(UINT msg, WPARAM wParam)
{
    auto dc = reinterpret_cast<HDC>(wParam);
    bool field = msg == kCtlColorEdit || msg == kCtlColorListBox;
    int back = field ? COLOR_WINDOW : COLOR_BTNFACE;
    if (dc) {
        SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(back));
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

void OnWindowPosChanged(HWND hwnd, LPARAM lParam)
{
    auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    Window* w = Find(hwnd);
    if (!pos || !w)
        return;
    UINT flags = pos->flags;
    RECT client = ClientRectOnScreen(*w);
    if (!(flags & SWP_NOMOVE)) {
        POINT o{client.left, client.top};
        if (w->IsChild())
            ScreenToClient(w->parent, &o);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
    if (!(flags & SWP_NOSIZE) && (w = Find(hwnd)) != nullptr) {
        client = ClientRectOnScreen(*w);
        WPARAM kind = w->minimized ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    }
}

LRESULT OnNcCalcSize(const Window& w, LPARAM lParam)
{
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
        return 0;
    RECT win = WindowRectOnScreen(w);
    RECT client = ClientRectOnScreen(w);
    r->left += client.left - win.left;
    r->top += client.top - win.top;
    r->right -= win.right - client.right;
    r->bottom -= win.bottom - client.bottom;
    if (r->right < r->left)
        r->right = r->left;
    if (r->bottom < r->top)
        r->bottom = r->top;
    return 0;
}

}  // namespace

LRESULT DefHitTest(const Window& w, POINT screen)
{
    RECT win = WindowRectOnScreen(w);
    if (!PtInRect(&win, screen))
        return HTNOWHERE;
    RECT client = ClientRectOnScreen(w);
    if (PtInRect(&client, screen) || EqualRect(&client, &win))
        return HTCLIENT;
    FrameLayout l = Layout(w);
    POINT p{screen.x - win.left, screen.y - win.top};
    if (l.caption && PtInRect(&l.bar, p)) {
        if (l.hasClose && InColumn(l.close, l.bar, p))
            return HTCLOSE;
        if (l.hasMinMax && InColumn(l.maximize, l.bar, p))
            return HTMAXBUTTON;
        if (l.hasMinMax && InColumn(l.minimize, l.bar, p))
            return HTMINBUTTON;
        if (l.hasIcon && InColumn(l.icon, l.bar, p) && p.x >= l.bar.left)
            return HTSYSMENU;
        return HTCAPTION;
    }
    return HTBORDER;
}

void RunMoveLoop(HWND hwnd, POINT startScreen)
{
    MoveLoop(hwnd, startScreen, false);
}

}  // namespace rt::core

using namespace rt::core;

// Paints a stretch of a window's caption bar the way the frame paints it: the
// caption colour, the caption icon at the stretch's left end (DC_ICON) and
// the window text after it (DC_TEXT), ended with an ellipsis where the text
// does not fit before the stretch's right end. A window that draws things of
// its own into its caption bar uses it to keep the text clear of them.
BOOL DrawCaption(HWND hwnd, HDC dc, const RECT* rect, UINT flags)
{
    Window* w = Find(hwnd);
    if (!w || !dc || !rect)
        return FALSE;
    const RECT area = *rect;
    if (area.right <= area.left || area.bottom <= area.top)
        return TRUE;
    const bool active = (flags & DC_ACTIVE) != 0;
    Fill(dc, area, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    int textLeft = area.left + kTextIndent;
    if (flags & DC_ICON) {
        if (HICON icon = ShownCaptionIcon(*w)) {
            const RECT r = CaptionIconRect(area.left, area.top, area.bottom);
            DrawIconEx(dc, r.left, r.top, icon, r.right - r.left, r.bottom - r.top, 0, nullptr, DI_NORMAL);
            textLeft = r.right + kTextAfterIcon;
        }
    }
    if (flags & DC_TEXT) {
        const RECT text{textLeft, area.top, std::max(textLeft, static_cast<int>(area.right) - kTextEndGap),
                        area.bottom};
        DrawCaptionText(dc, *w, text, active);
    }
    return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE:
        return OnNcCalcSize(*w, lParam);
    case WM_NCHITTEST:
        return DefHitTest(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        PaintFrame(hwnd, false);
        return 0;
    case WM_NCACTIVATE:
        w->ncActive = wParam != 0;
        if (HasFrame(w->style) && FrameShowing(*w))
            PaintFrame(hwnd, false);
        return TRUE;
    case WM_NCMOUSEMOVE: {
        auto hit = static_cast<LRESULT>(wParam);
        bool box = (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) && BoxEnabled(*w, hit);
        SetHotBox(hwnd, box ? hit : HTNOWHERE);
        // The whole non-client area is tracked, wherever in it the pointer
        // is: the window hears WM_NCMOUSELEAVE once the pointer goes into the
        // client area or off the window, so that anything lit in the frame,
        // by the runtime or by the window itself, can go out.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, hwnd, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        return 0;
    }
    case WM_NCMOUSELEAVE:
        if (g_box.hwnd == hwnd && g_box.pressed == HTNOWHERE)
            SetHotBox(hwnd, HTNOWHERE);
        return 0;
    case WM_NCLBUTTONDOWN:
        return OnNcLButtonDown(hwnd, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTSYSMENU)
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_NCRBUTTONUP:
        if (wParam == HTCAPTION || wParam == HTSYSMENU)
            ShowSystemMenu(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(hwnd, wParam, lParam);
    case WM_SYSKEYDOWN:
        if (lParam & (1 << 29)) {
            HWND root = Root(hwnd);
            if (wParam == VK_F4)
                PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
            else if (wParam == VK_SPACE)
                SendMessageW(root, WM_SYSCOMMAND, SC_KEYMENU, L' ');
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        DriverIcons().erase(hwnd);
        if (g_box.hwnd == hwnd)
            g_box = BoxState{};
        return 0;
    case WM_SETTEXT:
        return OnSetText(hwnd, lParam);
    case WM_GETTEXT:
        return OnGetText(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND:
        return OnEraseBackground(hwnd, wParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETICON:
        return OnSetIcon(hwnd, wParam, lParam);
    case WM_GETICON:
        return OnGetIcon(*w, wParam);
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(w->cls ? w->cls->icon : nullptr);
    case WM_ICONERASEBKGND:
        return 0;
    case WM_MOUSEACTIVATE:
        if (w->IsChild()) {
            LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return kMouseActivate;
    case WM_SETCURSOR:
        return FALSE;
    case WM_GETDLGCODE:
        return 0;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(hwnd, lParam);
        return 0;
    default:
        if (msg >= kCtlColorFirst && msg <= kCtlColorLast)
            return OnCtlColor(msg, wParam);
        return 0;
    }
}
