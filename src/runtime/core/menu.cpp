// Popup menus: menu objects with their items, the per-window system menu,
// and TrackPopupMenu, which shows a menu as a popup window of the runtime
// (painted by it, so every driver shows the same menu) and runs a modal loop
// until an item is chosen or the menu is dismissed.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"
#include "runtime/imaging/wingdi.h"

namespace rt::core {
namespace {

// Keeps menus in a table keyed by handle and shows one at a time as a popup window. TrackPopupMenu
// notifies the owner, measures the items, places and creates the window, and then runs a nested
// message loop. The loop, the window procedure and the key handler share one Tracking record
// through g_tracking: input changes the hot item or sets `done`, and the loop ends on that. The
// record lives on TrackPopupMenu's stack, so g_tracking is set only while that call runs, and
// while it is set DestroyMenu refuses the shown menu.
constexpr wchar_t kMenuClass[] = L"#menu";
// Answer to WM_MOUSEACTIVATE: a click in the menu does not activate its window.
constexpr LRESULT kNoActivate = 3;  // MA_NOACTIVATE
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPadY = 3;         // above the first and below the last item
constexpr int kTextLeft = 28;    // the check column comes before the text
constexpr int kTextRight = 24;   // room after the text (or the shortcut)
constexpr int kShortcutGap = 24;
constexpr int kMinWidth = 120;

constexpr COLORREF kBorder = RGB(160, 160, 160);
constexpr COLORREF kHot = RGB(204, 232, 255);
constexpr COLORREF kSeparator = RGB(215, 215, 215);

struct MenuItem {
    UINT flags = MF_STRING;
    // The command to report; for an MF_POPUP item it is the submenu's handle instead.
    UINT_PTR id = 0;
    std::wstring text;
};

struct Menu {
    std::vector<MenuItem> items;
    HWND systemOf = nullptr;  // the window whose system menu this is
};

struct Menus {
    // Menus are held by pointer, so a Menu* stays valid when other menus are added and the table
    // grows.
    std::unordered_map<UINT_PTR, std::unique_ptr<Menu>> all;
    std::unordered_map<HWND, HMENU> system;
    UINT_PTR next = 0x7A0000;
};

Menus& M()
{
    static Menus m;
    return m;
}

Menu* FindMenu(HMENU h)
{
    auto it = M().all.find(reinterpret_cast<UINT_PTR>(h));
    return it == M().all.end() ? nullptr : it->second.get();
}

// Handles are table keys, not addresses, and each call moves on by 4 (0x7A0000, then 0x7A0004). A
// destroyed menu's handle is not given out again and simply finds nothing.
HMENU NewMenu()
{
    UINT_PTR key = M().next;
    M().next += 4;
    M().all[key] = std::make_unique<Menu>();
    return reinterpret_cast<HMENU>(key);
}

// Created on first use and kept, since both measuring and painting need the same font for the
// widths to fit.
HFONT MenuFont()
{
    static HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Liberation Sans");
    return font;
}

// Menu texts may mark a mnemonic with '&' ("&&" is a plain ampersand); the
// runtime's menus show no mnemonic underlines.
std::wstring DisplayText(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the '&' and takes the character after it as it is: "&File" becomes "File" and
        // "A&&B" becomes "A&B". An '&' at the very end has nothing to mark and is kept.
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The part after the first tab is the shortcut: "Close\tAlt+F4" gives "Close" and "Alt+F4".
// Without a tab the whole text is the label.
void SplitShortcut(const std::wstring& text, std::wstring* label, std::wstring* shortcut)
{
    std::wstring shown = DisplayText(text);
    std::size_t tab = shown.find(L'\t');
    *label = shown.substr(0, tab);
    *shortcut = tab == std::wstring::npos ? std::wstring() : shown.substr(tab + 1);
}

bool IsSeparator(const MenuItem& item) { return (item.flags & MF_SEPARATOR) != 0; }
bool Selectable(const MenuItem& item)
{
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

// The menu that TrackPopupMenu shows; one at a time.
struct Tracking {
    Menu* menu = nullptr;
    HWND wnd = nullptr;
    // Index of the highlighted item, or -1 for none. The mouse can put it on an item that cannot
    // be chosen, so Choose checks again.
    int hot = -1;
    std::vector<RECT> items;  // client coordinates of the menu window
    int width = 0, height = 0;
    UINT flags = 0;
    bool done = false;
    int chosen = -1;  // the chosen item's index; -1 when dismissed
};
Tracking* g_tracking = nullptr;

int TextWidth(HDC dc, const std::wstring& s)
{
    if (s.empty())
        return 0;
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.right - r.left;
}

// Measures all items first, because every row is as wide as the widest label plus the widest
// shortcut. The system menu, with four items and a separator, is 4 + 4 * 22 + 9 + 3 + 1 = 105
// high.
void LayOut(Tracking& t)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, MenuFont());
    int label = 0, shortcut = 0;
    for (const MenuItem& item : t.menu->items) {
        std::wstring l, s;
        SplitShortcut(item.text, &l, &s);
        label = std::max(label, TextWidth(dc, l));
        shortcut = std::max(shortcut, TextWidth(dc, s));
    }
    DeleteDC(dc);
    // The 1 at each end is the border. A 60 pixel label with a 40 pixel shortcut gives 178; the
    // same label alone gives 114, which is raised to kMinWidth.
    t.width = std::max(kMinWidth, 1 + kTextLeft + label + (shortcut ? kShortcutGap + shortcut : 0) + kTextRight + 1);
    int y = 1 + kPadY;
    t.items.clear();
    for (const MenuItem& item : t.menu->items) {
        int h = IsSeparator(item) ? kSeparatorHeight : kItemHeight;
        t.items.push_back(RECT{1, y, t.width - 1, y + h});
        y += h;
    }
    t.height = y + kPadY + 1;
}

// Draws the tick as eight points, each two pixels high. It starts 9 pixels into the row and ends
// before kTextLeft, so it never touches the label.
void PaintCheck(HDC dc, const RECT& item, COLORREF ink)
{
    static constexpr POINT kTick[] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}};
    int x = item.left + 9, y = item.top + (item.bottom - item.top) / 2 - 3;
    for (POINT p : kTick) {
        SetPixel(dc, x + p.x, y + p.y, ink);
        SetPixel(dc, x + p.x, y + p.y + 1, ink);
    }
}

void PaintArrow(HDC dc, const RECT& item, COLORREF ink)
{
    int x = item.right - 14, cy = item.top + (item.bottom - item.top) / 2;
    // Four one-pixel columns, 7, 5, 3 and 1 pixels high, form a triangle pointing right. They fit
    // in the room that kTextRight leaves free.
    for (int i = 0; i < 4; ++i)
        Fill(dc, RECT{x + i, cy - 3 + i, x + i + 1, cy + 4 - i}, ink);
}

void PaintMenu(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Tracking* t = g_tracking;
    // The record may not belong to this window, in which case nothing is drawn. BeginPaint and
    // EndPaint are still paired.
    if (dc && t && t->wnd == hwnd) {
        RECT all{0, 0, t->width, t->height};
        Fill(dc, all, GetSysColor(COLOR_MENU));
        Fill(dc, RECT{0, 0, t->width, 1}, kBorder);
        Fill(dc, RECT{0, t->height - 1, t->width, t->height}, kBorder);
        Fill(dc, RECT{0, 0, 1, t->height}, kBorder);
        Fill(dc, RECT{t->width - 1, 0, t->width, t->height}, kBorder);
        SelectObject(dc, MenuFont());
        SetBkMode(dc, TRANSPARENT);
        // Bounded by both lists: the rectangles were made when the menu was laid out, and items
        // appended since then have none.
        for (std::size_t i = 0; i < t->items.size() && i < t->menu->items.size(); ++i) {
            const MenuItem& item = t->menu->items[i];
            const RECT& r = t->items[i];
            if (IsSeparator(item)) {
                int y = r.top + (r.bottom - r.top) / 2;
                Fill(dc, RECT{kTextLeft, y, r.right - 2, y + 1}, kSeparator);
                continue;
            }
            // A submenu entry is not Selectable, yet it is painted as enabled unless it is grayed
            // or disabled.
            bool enabled = Selectable(item) || (item.flags & MF_POPUP && !(item.flags & (MF_GRAYED | MF_DISABLED)));
            if (static_cast<int>(i) == t->hot && enabled)
                Fill(dc, RECT{r.left + 1, r.top, r.right - 1, r.bottom}, kHot);
            COLORREF ink = GetSysColor(enabled ? COLOR_MENUTEXT : COLOR_GRAYTEXT);
            SetTextColor(dc, ink);
            std::wstring label, shortcut;
            SplitShortcut(item.text, &label, &shortcut);
            RECT tr{kTextLeft, r.top, r.right - kTextRight, r.bottom};
            DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (!shortcut.empty()) {
                RECT sr{kTextLeft, r.top, r.right - kTextRight, r.bottom};
                DrawTextW(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &sr,
                          DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
            if (item.flags & MF_CHECKED)
                PaintCheck(dc, r, ink);
            if (item.flags & MF_POPUP)
                PaintArrow(dc, r, ink);
        }
    }
    EndPaint(hwnd, &ps);
}

void SetFlag(Menu& menu, UINT_PTR id, UINT flag, bool on)
{
    for (MenuItem& item : menu.items)
        if (!IsSeparator(item) && item.id == id)
            item.flags = on ? (item.flags | flag) : (item.flags & ~flag);
}

// The system menu's items follow the window's state each time it is shown.
void RefreshSystemMenu(Menu& menu)
{
    Window* w = Find(menu.systemOf);
    if (!w)
        return;
    // Restore is available only while the window is minimized, and Move only while it is not.
    // Minimize also needs the window to have WS_MINIMIZEBOX.
    SetFlag(menu, SC_RESTORE, MF_GRAYED, !w->minimized);
    SetFlag(menu, SC_MOVE, MF_GRAYED, w->minimized);
    SetFlag(menu, SC_MINIMIZE, MF_GRAYED, w->minimized || !(w->style & WS_MINIMIZEBOX));
}

// Places the menu at (x, y) as the alignment flags ask, flipped to the other
// side of the point when it would leave the screen, and kept on the screen.
POINT Place(UINT flags, int x, int y, int w, int h)
{
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int left = (flags & TPM_RIGHTALIGN) ? x - w : (flags & TPM_CENTERALIGN) ? x - w / 2 : x;
    int top = (flags & TPM_BOTTOMALIGN) ? y - h : (flags & TPM_VCENTERALIGN) ? y - h / 2 : y;
    // On a screen 1920 wide, a menu of width 200 opened at x = 1850 would end at 2050, so it flips
    // to 1650. It flips only if the other side has room.
    if (left + w > screen.right && x - w >= screen.left)
        left = x - w;
    if (left < screen.left && x + w <= screen.right)
        left = x;
    if (top + h > screen.bottom && y - h >= screen.top)
        top = y - h;
    if (top < screen.top && y + h <= screen.bottom)
        top = y;
    // The minimum is applied last, so a menu larger than the screen keeps its top left corner
    // visible and runs off the other side.
    left = std::max<int>(screen.left, std::min<int>(left, screen.right - w));
    top = std::max<int>(screen.top, std::min<int>(top, screen.bottom - h));
    return POINT{left, top};
}

void SetHot(Tracking& t, int hot)
{
    // Mouse moves within one item come here repeatedly; without this check each would repaint the
    // menu.
    if (t.hot == hot)
        return;
    t.hot = hot;
    InvalidateRect(t.wnd, nullptr, FALSE);
    // Paints at once, so the highlight does not wait for the queue to empty.
    UpdateWindow(t.wnd);
}

// The next selectable item from the hot one, going down (step 1) or up (-1), wrapping.
int NextSelectable(const Tracking& t, int step)
{
    int n = static_cast<int>(t.menu->items.size());
    int i = t.hot;
    for (int k = 0; k < n; ++k) {
        // With nothing hot, down starts at the first item and up at the last. Adding n keeps the
        // remainder from going negative: from 0 going up in a menu of 5, (0 - 1 + 5) % 5 = 4.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(t.menu->items[static_cast<std::size_t>(i)]))
            return i;
    }
    // A full round found nothing selectable, so the highlight stays where it is.
    return t.hot;
}

void Choose(Tracking& t, int item)
{
    // A separator, a disabled item or no item at all leaves the menu open.
    if (item >= 0 && Selectable(t.menu->items[static_cast<std::size_t>(item)])) {
        t.chosen = item;
        t.done = true;
    }
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// The menu's keys: they reach the loop, whichever window has the focus.
void MenuKey(Tracking& t, WPARAM vk)
{
    switch (vk) {
    case VK_ESCAPE:
    case VK_MENU:
    case VK_F10:
        // Ends the menu with `chosen` still -1, which is how a dismissal is told from a choice.
        t.done = true;
        break;
    case VK_UP:
        SetHot(t, NextSelectable(t, -1));
        break;
    case VK_DOWN:
        SetHot(t, NextSelectable(t, 1));
        break;
    case VK_RETURN:
        Choose(t, t.hot);
        break;
    default:
        break;
    }
}

// The modal loop of a shown menu. Mouse messages go to the menu window, which
// holds the capture; keys are taken here. Ends when the menu window has
// decided, or when the owner, the menu window or the capture went away.
void RunMenuLoop(Tracking& t, HWND owner)
{
    while (!t.done) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit message has been removed from the queue, so it is posted again for the
                // loop outside. `done` stays false, and the caller reads that as a dismissal.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (!MenuTakesKey(m.message, m.wParam))
                DispatchMessageW(&m);
        } else {
            // With the queue empty, sleeps in the driver until input arrives or the next timer is
            // due.
            rt::CurrentDriver().Wait(rt::NextTimerDeadline());
        }
        // Checked on each pass, because any message just dispatched may have destroyed a window or
        // moved the capture.
        if (!IsWindow(owner) || !IsWindow(t.wnd) || GetCapture() != t.wnd)
            break;
    }
}

// Mouse input of the shown menu, in its client coordinates (the capture
// brings every mouse message here, outside the menu too).
bool MenuMouse(Tracking& t, UINT msg, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client{0, 0, t.width, t.height};
    bool inside = PtInRect(&client, p) != 0;
    int item = -1;
    for (std::size_t i = 0; inside && i < t.items.size(); ++i)
        if (PtInRect(&t.items[i], p))
            item = static_cast<int>(i);
    switch (msg) {
    case WM_MOUSEMOVE:
        // Outside the menu, or on its padding, `item` is -1 and the highlight goes away.
        SetHot(t, item);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        if (!inside)
            t.done = true;  // a click outside dismisses the menu
        else
            SetHot(t, item);
        return true;
    case WM_RBUTTONUP:
        // The right button chooses an item only if the caller asked for it with TPM_RIGHTBUTTON;
        // otherwise its release is swallowed.
        if (!(t.flags & TPM_RIGHTBUTTON))
            return true;
        [[fallthrough]];
    case WM_LBUTTONUP:
        // A release outside (the end of the click that opened the menu) is ignored.
        if (inside)
            Choose(t, item);
        return true;
    default:
        return false;
    }
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // While the window is being created g_tracking is not set yet, so those messages go on to the
    // switch below.
    if (g_tracking && g_tracking->wnd == hwnd && MenuMouse(*g_tracking, msg, lParam))
        return 0;
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return kNoActivate;
    case WM_ERASEBKGND:
        // Claims the background is erased, as PaintMenu fills the whole area itself; this avoids a
        // flicker between two fills.
        return 1;
    case WM_PAINT:
        PaintMenu(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Registers the class the first time a menu is shown. Success is judged by finding the class
// afterwards.
bool RegisterMenuClass()
{
    if (FindClass(kMenuClass))
        return true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterClassW(&wc);
    return FindClass(kMenuClass) != nullptr;
}

}  // namespace

// Used by the menu loop and by KeyFromBrowser. While the menu is open every message in the key
// range is taken, characters and releases too, but only presses act. Once `done` is set, keys are
// no longer taken.
bool MenuTakesKey(UINT message, WPARAM vk)
{
    if (!g_tracking || g_tracking->done || !IsKeyMessage(message))
        return false;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        MenuKey(*g_tracking, vk);
    return true;
}
}  // namespace rt::core

using namespace rt::core;

HMENU CreatePopupMenu() { return NewMenu(); }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text)
{
    Menu* m = FindMenu(menu);
    if (!m)
        return FALSE;
    MenuItem item;
    item.flags = flags;
    // A separator gets id 0 and no text, whatever the caller passed.
    item.id = (flags & MF_SEPARATOR) ? 0 : id;
    if (!(flags & MF_SEPARATOR) && text)
        item.text = text;
    m->items.push_back(std::move(item));
    return TRUE;
}

BOOL DestroyMenu(HMENU menu)
{
    Menu* m = FindMenu(menu);
    if (!m)
        return FALSE;
    if (g_tracking && g_tracking->menu == m)
        return FALSE;  // still on the screen
    // The submenu handles are copied out first, since erasing the menu frees its items.
    std::vector<HMENU> subs;
    for (const MenuItem& item : m->items)
        if (item.flags & MF_POPUP)
            subs.push_back(reinterpret_cast<HMENU>(item.id));
    if (m->systemOf)
        M().system.erase(m->systemOf);
    // Erased before the submenus are destroyed, so menus that contain each other end the
    // recursion: the second visit finds no menu and returns FALSE.
    M().all.erase(reinterpret_cast<UINT_PTR>(menu));
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    Menu* m = FindMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    // Forget the menus of windows that are gone.
    std::vector<HMENU> stale;
    // Collected first and destroyed afterwards, because DestroyMenu erases from this same map.
    for (const auto& [w, menu] : M().system)
        if (!IsWindow(w))
            stale.push_back(menu);
    for (HMENU s : stale)
        DestroyMenu(s);
    if (!IsWindow(hwnd))
        return nullptr;
    auto it = M().system.find(hwnd);
    // Reverting discards the window's menu and returns null; the next plain call builds a fresh
    // one.
    if (revert) {
        if (it != M().system.end())
            DestroyMenu(it->second);
        return nullptr;
    }
    if (it != M().system.end())
        return it->second;
    HMENU menu = NewMenu();
    AppendMenuW(menu, MF_STRING, SC_RESTORE, L"Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, L"Move");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, L"Minimize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, L"Close\tAlt+F4");
    // The link is stored both ways: the menu names its window, so DestroyMenu can remove the map
    // entry, and the map finds the menu by window.
    FindMenu(menu)->systemOf = hwnd;
    M().system[hwnd] = menu;
    return menu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    Menu* m = FindMenu(menu);
    // A second menu is refused while one is being shown, as there is only one g_tracking.
    if (!m || m->items.empty() || !IsWindow(owner) || g_tracking || !RegisterMenuClass())
        return FALSE;
    if (!(flags & TPM_NONOTIFY))
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    // The owner may have changed or destroyed the menu, or itself, while handling the notice, so
    // everything is looked up again.
    if ((m = FindMenu(menu)) == nullptr || m->items.empty() || !IsWindow(owner))
        return FALSE;
    if (m->systemOf)
        RefreshSystemMenu(*m);

    Tracking t;
    t.menu = m;
    t.flags = flags;
    LayOut(t);
    POINT at = Place(flags, x, y, t.width, t.height);
    t.wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, L"", WS_POPUP, at.x, at.y, t.width,
                            t.height, owner, nullptr, nullptr, nullptr);
    if (!t.wnd)
        return FALSE;
    // Set once the window exists but before it is shown, so that the first paint finds the layout.
    g_tracking = &t;
    ShowWindow(t.wnd, SW_SHOWNOACTIVATE);
    EnterModal();
    // Must come before the loop, which stops as soon as the menu window does not hold the capture.
    SetCapture(t.wnd);
    rt::CurrentDriver().GrabPointer(t.wnd, true);

    RunMenuLoop(t, owner);
    int chosen = t.done ? t.chosen : -1;

    if (IsWindow(t.wnd))
        rt::CurrentDriver().GrabPointer(t.wnd, false);
    // Released only if the menu still has it; a window that took the capture meanwhile keeps it.
    if (GetCapture() == t.wnd)
        ReleaseCapture();
    if (IsWindow(t.wnd))
        DestroyWindow(t.wnd);
    LeaveModal();
    // Cleared only after the window is gone. Until here DestroyMenu refused this menu, which is
    // why t.menu can still be read below.
    g_tracking = nullptr;

    UINT_PTR id = chosen >= 0 ? t.menu->items[static_cast<std::size_t>(chosen)].id : 0;
    // The caller gets the id directly and no message is posted; 0 stands for a dismissed menu.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    if (!id)
        return FALSE;
    // Posted rather than sent, so the command is handled after this call has returned. A system
    // menu reports WM_SYSCOMMAND, any other menu WM_COMMAND.
    if (IsWindow(owner))
        PostMessageW(owner, t.menu->systemOf ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    return TRUE;
}
