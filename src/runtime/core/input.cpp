// Mouse and keyboard input: the driver reports native events here; they are
// routed to windows (hit test, capture) and posted as messages. Mouse leave
// and hover tracking, and keys pressed inside web views, are handled here too.
#include <algorithm>
#include <map>
#include <set>

#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"

namespace rt::core {
namespace {

// Turns pointer, button and key reports into window messages, using one shared InputState behind
// I(): held buttons, capture, and the window and area last under the pointer. A mouse report goes
// through Locate for the window and hit code, then UpdateTracking settles leave and hover requests
// by that true position, and only then does a capture window replace the target. TrackMouseEvent
// files those requests, and ScheduleHover times them with callbacks that a newer generation number
// outdates. Keys go to the focus window, or else the active one, but web view keys are first
// offered to a menu and the pre-translate filter.
struct Tracking {
    bool leaveClient = false;
    bool leaveNonClient = false;
    bool hoverClient = false;
    bool hoverNonClient = false;
    DWORD hoverTime = 400;
    // Where the pointer was when the hover timing last started; UpdateTracking measures movement
    // from here.
    POINT anchor{};
    // Number of the newest hover timer for this window. A callback carrying another number is out
    // of date and does nothing.
    std::uint64_t generation = 0;
};

struct InputState {
    HWND capture = nullptr;
    WPARAM buttons = 0;  // MK_ flags
    std::map<HWND, Tracking> tracking;
    // Source of the numbers given to hover timers. It is shared by all windows, so a window that
    // is dropped and tracked again does not match its own older callbacks.
    std::uint64_t generation = 0;
    // Set from the hit test, not from the capture, so a window holding the capture still gets its
    // leave notice when the pointer moves off it.
    HWND lastTarget = nullptr;
    bool lastClient = false;
    // Where the pointer was last reported, for messages that carry a position
    // without being mouse input (timers), so they cost no query of the display.
    bool pointerKnown = false;
    POINT lastPointer{0, 0};
    // Keys from web views whose press a shown menu took.
    std::set<UINT> menuKeys;
};

InputState& I()
{
    static InputState s;
    return s;
}

// Pixels the pointer may stray on each axis and still count as resting. With the anchor at (100,
// 100), (102, 102) changes nothing, while (103, 100) restarts the timer.
constexpr int kHoverTolerance = 2;

// The deepest visible, enabled child under a point whose hit test is not
// transparent; falls back to `w` itself.
std::pair<HWND, LRESULT> HitInside(HWND hwnd, POINT screen)
{
    Window* w = Find(hwnd);
    if (!w)
        return {nullptr, HTNOWHERE};
    // Children are searched only when the point is in the client area; over the frame the window
    // answers for itself.
    RECT client = ClientRectOnScreen(*w);
    if (PtInRect(&client, screen)) {
        // A copy, because the hit tests below run window procedures that may add or remove
        // children. For the same reason each handle is looked up again before use.
        std::vector<HWND> kids = w->children;
        for (HWND c : kids) {
            Window* cw = Find(c);
            if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED))
                continue;
            RECT cr = WindowRectOnScreen(*cw);
            if (!PtInRect(&cr, screen))
                continue;
            // A child that answers HTTRANSPARENT is passed over, and the search goes on with the
            // next sibling and finally the parent.
            auto hit = HitInside(c, screen);
            if (hit.first && hit.second != HTTRANSPARENT)
                return hit;
        }
    }
    LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    return {hwnd, hit};
}

// The window and hit-test code under a point. `top` is the top-level window
// the display found there; a disabled one takes no mouse input.
std::pair<HWND, LRESULT> Locate(HWND top, POINT screen)
{
    // A known `top` is taken as given and not searched for again. With null or an unknown handle,
    // WindowAtPoint decides from the runtime's own stacking order.
    if (Window* w = top ? Find(top) : nullptr)
        return (w->style & WS_DISABLED) ? std::pair<HWND, LRESULT>{nullptr, HTNOWHERE} : HitInside(top, screen);
    HWND h = WindowAtPoint(screen);
    if (!h)
        return {nullptr, HTNOWHERE};
    return HitInside(h, screen);
}

// Packs the point into two 16-bit halves, so a position left of or above the client area has to be
// read back as signed.
LPARAM ClientPoint(HWND hwnd, POINT screen)
{
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    return MAKELPARAM(p.x, p.y);
}

void PostMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(hwnd, msg, wParam, lParam);
}

// Starts the hover time afresh. Older timers are not cancelled: if one was started as number 7 and
// this call stores 8, the callback for 7 sees the mismatch and returns.
void ScheduleHover(HWND hwnd, Tracking& t)
{
    std::uint64_t gen = ++I().generation;
    t.generation = gen;
    // HOVER_DEFAULT is a marker rather than a duration, so it is replaced here; a requested time
    // of 0 is raised to 1 below.
    DWORD time = t.hoverTime == HOVER_DEFAULT ? 400 : t.hoverTime;
    ScheduleInternal(Now() + std::max<DWORD>(time, 1), [hwnd, gen]() {
        // The callback holds only the handle and the number, since the entry or the window may be
        // gone by the time it runs.
        auto it = I().tracking.find(hwnd);
        if (it == I().tracking.end() || it->second.generation != gen || !Find(hwnd))
            return;
        Tracking& tr = it->second;
        // The hover is reported only if the pointer is still in the area asked for; otherwise the
        // flag stays set for a later timer.
        bool client = I().lastTarget == hwnd && I().lastClient;
        bool nc = I().lastTarget == hwnd && !I().lastClient;
        POINT cur = CursorPos();
        if (tr.hoverClient && client) {
            tr.hoverClient = false;
            PostMessageW(hwnd, WM_MOUSEHOVER, I().buttons, ClientPoint(hwnd, cur));
        } else if (tr.hoverNonClient && nc) {
            tr.hoverNonClient = false;
            LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(cur.x, cur.y));
            PostMessageW(hwnd, WM_NCMOUSEHOVER, static_cast<WPARAM>(hit), MAKELPARAM(cur.x, cur.y));
        }
    });
}

// Sends leave notices to tracked windows the pointer is no longer in, and
// restarts hover timing when the pointer moved.
void UpdateTracking(HWND target, bool client, POINT screen)
{
    I().lastTarget = target;
    I().lastClient = client;
    std::vector<HWND> gone;
    for (auto& [hwnd, t] : I().tracking) {
        // Dead windows are only collected here, because erasing an entry inside the loop would
        // invalidate the iteration.
        if (!Find(hwnd)) {
            gone.push_back(hwnd);
            continue;
        }
        bool inClient = target == hwnd && client;
        bool inNc = target == hwnd && !client;
        // A request is good for one notice: the flag is cleared as the message is posted, and the
        // program must ask again. Leaving an area also ends its hover request.
        if (t.leaveClient && !inClient) {
            t.leaveClient = false;
            t.hoverClient = false;
            PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
        }
        if (t.leaveNonClient && !inNc) {
            t.leaveNonClient = false;
            t.hoverNonClient = false;
            PostMessageW(hwnd, WM_NCMOUSELEAVE, 0, 0);
        }
        if ((t.hoverClient && inClient) || (t.hoverNonClient && inNc)) {
            if (std::abs(screen.x - t.anchor.x) > kHoverTolerance || std::abs(screen.y - t.anchor.y) > kHoverTolerance) {
                t.anchor = screen;
                ScheduleHover(hwnd, t);
            }
        }
        // An entry with no request left is dropped, which also makes its pending hover callback
        // find nothing.
        if (!t.leaveClient && !t.leaveNonClient && !t.hoverClient && !t.hoverNonClient)
            gone.push_back(hwnd);
    }
    for (HWND h : gone)
        I().tracking.erase(h);
}

WPARAM ButtonFlag(input::Button b)
{
    switch (b) {
    case input::Button::Left:
        return MK_LBUTTON;
    case input::Button::Right:
        return MK_RBUTTON;
    default:
        return MK_MBUTTON;
    }
}

// Relies on the order of the Windows message numbers: for each button, up is down + 1 and double
// click is down + 2. A release ignores `dbl`.
UINT ClientButtonMessage(input::Button b, bool down, bool dbl)
{
    UINT base = b == input::Button::Left ? WM_LBUTTONDOWN : b == input::Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    if (!down)
        return base + 1;
    return dbl ? base + 2 : base;
}

UINT NonClientButtonMessage(input::Button b, bool down, bool dbl)
{
    UINT base = b == input::Button::Left ? WM_NCLBUTTONDOWN
                : b == input::Button::Right ? WM_NCRBUTTONDOWN
                                            : WM_NCMBUTTONDOWN;
    if (!down)
        return base + 1;
    return dbl ? base + 2 : base;
}

}  // namespace

POINT CursorPos() { return CurrentDriver().CursorPos(); }

// Asks the driver at most once, when no position has been noted yet; after that the answer comes
// from NotePointer.
POINT LastPointerPos()
{
    if (!I().pointerKnown) {
        I().lastPointer = CursorPos();
        I().pointerKnown = true;
    }
    return I().lastPointer;
}

void NotePointer(POINT screen)
{
    I().lastPointer = screen;
    I().pointerKnown = true;
}

// Clears each place where this state keeps the handle as capture, tracked window or last target,
// so nothing is routed to it later. No WM_CAPTURECHANGED is sent.
void ForgetWindowInput(HWND hwnd)
{
    if (I().capture == hwnd)
        I().capture = nullptr;
    I().tracking.erase(hwnd);
    if (I().lastTarget == hwnd)
        I().lastTarget = nullptr;
}

HWND WindowAtPoint(POINT screen)
{
    std::vector<HWND> tops = TopLevelsBottomToTop();
    // Walks from the topmost window down, so the first match is the one the user sees.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* w = Find(*it);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized)
            continue;
        RECT r = WindowRectOnScreen(*w);
        if (!PtInRect(&r, screen))
            continue;
        // The face is tested with a point relative to the window. Where it takes no input, the
        // search continues with the window beneath.
        if ((w->exStyle & WS_EX_LAYERED) && !FaceTakesInput(ShownFace(*w), POINT{screen.x - r.left, screen.y - r.top}))
            continue;
        // A disabled window still blocks the ones below it: the answer is no window, rather than
        // the next one down.
        if (w->style & WS_DISABLED)
            return nullptr;
        return *it;
    }
    return nullptr;
}

void ResetInput()
{
    I() = InputState{};
}

}  // namespace rt::core

using namespace rt::core;
using rt::CurrentDriver;
using rt::PixelBuffer;

namespace rt::input {

void MouseMove(HWND topLevel, POINT screen)
{
    NotePointer(screen);
    // The pointer is over none of the runtime's windows and nothing holds the capture, so the
    // report only serves to send the outstanding leave notices.
    if (!topLevel && !I().capture) {
        UpdateTracking(nullptr, false, screen);
        return;
    }
    auto [where, hit] = Locate(topLevel, screen);
    UpdateTracking(where, hit == HTCLIENT, screen);
    HWND target = I().capture ? I().capture : where;
    if (!target)
        return;
    // With the capture set, a move is always a client message, whatever the hit code, and its
    // coordinates may lie outside the window. Without it, non-client moves carry the hit code and
    // screen coordinates.
    if (I().capture || hit == HTCLIENT)
        PostMouse(target, WM_MOUSEMOVE, I().buttons, ClientPoint(target, screen));
    else if (hit != HTNOWHERE && hit != HTERROR)
        PostMouse(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
}

void MouseButton(HWND topLevel, POINT screen, Button button, bool down, bool doubleClick)
{
    NotePointer(screen);
    // The flags change before the message is built, so a press includes its own button and a
    // release does not. Pressing left with nothing held sends MK_LBUTTON; releasing it sends 0.
    if (down)
        I().buttons |= ButtonFlag(button);
    else
        I().buttons &= ~ButtonFlag(button);
    auto [where, hit] = Locate(topLevel, screen);
    UpdateTracking(where, hit == HTCLIENT, screen);
    HWND target = I().capture ? I().capture : where;
    if (!target)
        return;
    // A press activates the root window before the message is posted. This is skipped during a
    // capture or a modal loop, and for tool windows and disabled ones.
    if (down && !I().capture && ModalDepth() == 0) {
        HWND root = Root(target);
        Window* rw = Find(root);
        if (rw && root != ActiveWindow() && !(rw->exStyle & WS_EX_TOOLWINDOW) && !(rw->style & WS_DISABLED))
            Activate(root);
    }
    // Activating can run window procedures, and one of them may have destroyed the target.
    if (!Find(target))
        return;
    if (I().capture || hit == HTCLIENT) {
        Window* w = Find(target);
        // In the client area a double click is reported only to classes that asked for it; others
        // get a second plain press. The non-client branch below does not look at the class.
        bool dbl = doubleClick && w && (w->classStyle & 0x0008 /* CS_DBLCLKS */);
        PostMouse(target, ClientButtonMessage(button, down, dbl), I().buttons, ClientPoint(target, screen));
    } else if (hit != HTNOWHERE && hit != HTERROR) {
        PostMouse(target, NonClientButtonMessage(button, down, doubleClick), static_cast<WPARAM>(hit),
                  MAKELPARAM(screen.x, screen.y));
    }
}

// The wheel follows the keyboard focus, not the window under the pointer, so the handle passed in
// is not used.
void MouseWheel(HWND, POINT screen, int delta)
{
    HWND target = GetFocus() ? GetFocus() : ActiveWindow();
    if (target)
        PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(I().buttons), delta),
                     MAKELPARAM(screen.x, screen.y));
}

namespace {
MSG KeyMessage(HWND hwnd, UINT vk, bool down, bool alt)
{
    // F10 counts as a system key even without Alt.
    bool sys = alt || vk == VK_F10;
    UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // Starts with a repeat count of 1. Bit 29 marks Alt, and bits 30 and 31 mark a release, so
    // releasing a key with Alt held gives 0xE0000001.
    DWORD lp = 1;
    if (alt)
        lp |= 1u << 29;
    if (!down)
        lp |= (1u << 30) | (1u << 31);
    return MSG{hwnd, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp), GetTickCount(), CursorPos()};
}
}  // namespace

void Key(UINT vk, bool down, bool alt, wchar_t ch)
{
    HWND target = GetFocus() ? GetFocus() : ActiveWindow();
    if (!target)
        return;
    // The character is stored before the message is queued, so it is in place when the message is
    // handled. A release carries none.
    if (down)
        RememberChar(vk, ch);
    MSG m = KeyMessage(target, vk, down, alt);
    PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
}

// Returns false when a menu or the filter took the key, and true otherwise. Unlike Key, it runs
// the filter and the window procedure at once, because the caller needs the answer.
bool KeyFromBrowser(HWND host, UINT vk, bool down, bool alt, wchar_t ch)
{
    if (!Find(host))
        return true;
    MSG m = KeyMessage(host, vk, down, alt);
    // A shown menu takes the key before the page or the program sees it, and
    // the release of a key it took stays with it even once it has closed.
    auto& taken = I().menuKeys;
    // This call may itself close the menu. Escape does: its press is recorded here, and its
    // release, which the closed menu no longer takes, is caught by the set below.
    if (MenuTakesKey(m.message, m.wParam)) {
        if (down)
            taken.insert(vk);
        else
            taken.erase(vk);
        return false;
    }
    if (!down && taken.erase(vk))
        return false;
    // Watches for this message being dispatched from inside the filter. If the filter consumed the
    // key but also dispatched it, the result is true. The watch holds a pointer to a local, so it
    // is cleared before returning.
    WatchKeyDispatch(&m);
    BOOL consumed = RunPreTranslateFilter(&m);
    bool seen = KeyDispatchSeen();
    WatchKeyDispatch(nullptr);
    if (consumed)
        return seen;
    (void)ch;
    DispatchMessageW(&m);
    return true;
}

bool MouseFromBrowser(HWND host, POINT screen, Button button, bool down)
{
    if (!Find(host))
        return true;
    NotePointer(screen);
    // The page's own buttons are not the runtime's: the held-button state
    // that window messages carry is left as it is.
    WPARAM held = I().buttons | (down ? ButtonFlag(button) : 0);
    MSG m{host, ClientButtonMessage(button, down, false), held, ClientPoint(host, screen), GetTickCount(), screen};
    return !RunPreTranslateFilter(&m);
}

void CloseRequest(HWND topLevel)
{
    // Posted as a system command, so the window's own procedure decides whether to close.
    if (Find(topLevel))
        PostMessageW(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Activated(HWND topLevel, bool active)
{
    Window* w = Find(topLevel);
    if (!w)
        return;
    // Does nothing if the window is already active, so a report that echoes the runtime's own
    // activation is not acted on twice.
    if (active && ActiveWindow() != topLevel && !(w->exStyle & WS_EX_TOOLWINDOW))
        Activate(topLevel);
    else if (!active && ActiveWindow() == topLevel && ModalDepth() == 0)
        Activate(nullptr);
}

void Restored(HWND topLevel)
{
    if (IsIconic(topLevel))
        ShowWindow(topLevel, SW_RESTORE);
}

}  // namespace rt::input

// Null gives up the capture. An unknown handle changes nothing and returns the current holder.
HWND SetCapture(HWND hwnd)
{
    HWND old = I().capture;
    if (hwnd && !Find(hwnd))
        return old;
    // Stored before the old holder is told, so its WM_CAPTURECHANGED handler already sees the new
    // state.
    I().capture = hwnd;
    if (old && old != hwnd && Find(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = I().capture;
    I().capture = nullptr;
    if (old && Find(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return Find(I().capture) ? I().capture : nullptr; }

BOOL GetCursorPos(LPPOINT pt)
{
    if (!pt)
        return FALSE;
    *pt = CursorPos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    CurrentDriver().SetCursorPos(POINT{x, y});
    NotePointer(POINT{x, y});
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme)
{
    if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT))
        return FALSE;
    HWND hwnd = tme->hwndTrack;
    bool nc = (tme->dwFlags & TME_NONCLIENT) != 0;
    // A query overwrites the caller's flags with what is pending for the window, and 0 means
    // nothing is.
    if (tme->dwFlags & TME_QUERY) {
        auto it = I().tracking.find(hwnd);
        DWORD flags = 0;
        if (it != I().tracking.end()) {
            if (it->second.leaveClient || it->second.leaveNonClient)
                flags |= TME_LEAVE;
            if (it->second.hoverClient || it->second.hoverNonClient)
                flags |= TME_HOVER;
        }
        tme->dwFlags = flags;
        return TRUE;
    }
    if (!Find(hwnd))
        return FALSE;
    if (tme->dwFlags & TME_CANCEL) {
        auto it = I().tracking.find(hwnd);
        if (it != I().tracking.end()) {
            Tracking& t = it->second;
            if (tme->dwFlags & TME_LEAVE)
                (nc ? t.leaveNonClient : t.leaveClient) = false;
            if (tme->dwFlags & TME_HOVER)
                (nc ? t.hoverNonClient : t.hoverClient) = false;
        }
        return TRUE;
    }
    // Judged by the last pointer report, separately for the client and the non-client area.
    bool inArea = I().lastTarget == hwnd && (nc ? !I().lastClient : I().lastClient);
    Tracking& t = I().tracking[hwnd];
    if (tme->dwFlags & TME_LEAVE) {
        if (inArea)
            (nc ? t.leaveNonClient : t.leaveClient) = true;
        else
            PostMessageW(hwnd, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    }
    if (tme->dwFlags & TME_HOVER) {
        (nc ? t.hoverNonClient : t.hoverClient) = true;
        t.hoverTime = tme->dwHoverTime;
        t.anchor = CursorPos();
        ScheduleHover(hwnd, t);
    }
    return TRUE;
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT tme) { return TrackMouseEvent(tme); }

short GetKeyState(int vk)
{
    WPARAM b = I().buttons;
    bool down = (vk == VK_LBUTTON && (b & MK_LBUTTON)) || (vk == VK_RBUTTON && (b & MK_RBUTTON));
    // The high bit means the button is down, which makes the result negative.
    return down ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// The right and bottom edges are outside: in {0, 0, 10, 10}, (9, 9) is a hit and (10, 0) is not.
// Adjoining rectangles therefore never share a point.
BOOL PtInRect(const RECT* r, POINT p)
{
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL SetRect(LPRECT r, int l, int t, int rr, int b)
{
    if (!r)
        return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
// Moves each edge outwards by the given amount, so the width grows by twice dx; negative values
// shrink the rectangle.
BOOL InflateRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b)
        return FALSE;
    // Worked out in a local first, so `d` may be the same rectangle as `a` or `b`. Rectangles that
    // only touch count as empty and give zeros.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b)
        return FALSE;
    // An empty rectangle adds nothing to the union, so the other one is copied. That lets a union
    // be built up from a zero rectangle.
    if (IsRectEmpty(a)) {
        *d = *b;
        return !IsRectEmpty(b);
    }
    if (IsRectEmpty(b)) {
        *d = *a;
        return TRUE;
    }
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT d, const RECT* s)
{
    if (!d || !s)
        return FALSE;
    *d = *s;
    return TRUE;
}

HWND WindowFromPoint(POINT pt)
{
    HWND top = WindowAtPoint(pt);
    if (!top)
        return nullptr;
    return HitInside(top, pt).first;
}
