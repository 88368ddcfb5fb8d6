// The window manager: window objects, classes, creation and destruction,
// geometry, styles, visibility, z-order, activation and focus.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "runtime/base/check.h"
#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"

namespace rt::core {
namespace {

// The window manager's whole state. `windows` and `classes` own their objects; everything else
// refers to windows by handle and looks them up with Find, so a handle left over from a destroyed
// window reads as null.
struct State {
    // Held by unique_ptr, so a Window keeps its address when the table grows. A Window* is good
    // until FreeTree erases the entry.
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
    // Windows keep a plain pointer to their class, so an entry must not be removed while windows
    // use it.
    std::map<std::wstring, std::unique_ptr<WindowClass>> classes;
    std::vector<HWND> topLevels;  // bottom to top
    // Rises by 4 for each window (0x10000, 0x10004, ...) and isn't set back by a reset, so a stale
    // handle can't come to mean a newer window.
    std::uintptr_t nextHandle = 0x10000;
    // `active` and `focus` may briefly name a destroyed window; GetActiveWindow and GetFocus check
    // them with Find first.
    HWND active = nullptr;
    HWND focus = nullptr;
    bool builtinsRegistered = false;
    CreateHook createHook = nullptr;
};

// Built on first use, so it is ready even for a call made during static initialisation.
State& S()
{
    static State s;
    return s;
}

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

void EnsureBuiltins()
{
    if (!S().builtinsRegistered) {
        // Set before registering, so that a FindClass call made meanwhile does not start the
        // registration again.
        S().builtinsRegistered = true;
        RegisterBuiltinClasses();
    }
}

// The parent of a child window. A child lives no longer than its parent; a
// window without a parent handle is one whose style a caller turned into a
// child's (nullptr then).
Window* ParentOf(const Window& w)
{
    if (!w.parent)
        return nullptr;
    Window* p = Find(w.parent);
    // A missing parent is reported here, yet null is still returned, so callers must test the
    // result.
    RT_CHECK(p != nullptr);
    return p;
}

// Only left and top carry meaning. This calls ClientRectOnScreen for the parent, which comes back
// here for the grandparent, and so on up to a top-level window. With a parent client area at (100,
// 50), a child at (10, 5) lands at (110, 55).
RECT ScreenOrigin(const Window& w)
{
    // The screen position of the origin the window's rect is measured from.
    if (w.IsTopLevel())
        return RECT{0, 0, 0, 0};
    if (Window* p = ParentOf(w)) {
        RECT c = ClientRectOnScreen(*p);
        return RECT{c.left, c.top, 0, 0};
    }
    return RECT{0, 0, 0, 0};
}

// Takes the handle out of the list that matches the window's present style: the desktop stack or
// its parent's children. The Window object itself stays alive.
void RemoveFromZOrder(Window& w)
{
    if (w.IsTopLevel()) {
        auto& v = S().topLevels;
        v.erase(std::remove(v.begin(), v.end(), w.handle), v.end());
    } else if (Window* p = Find(w.parent)) {
        auto& v = p->children;
        v.erase(std::remove(v.begin(), v.end(), w.handle), v.end());
    }
}

// Direct owned windows only, bottom to top. The result is a copy, so callers may destroy or
// restack windows while walking it.
std::vector<HWND> OwnedBy(HWND owner)
{
    std::vector<HWND> out;
    for (HWND h : S().topLevels)
        if (Window* w = Find(h); w && w->owner == owner)
            out.push_back(h);
    return out;
}

// Sends WM_DESTROY to the parent before its children, while the whole tree still exists. A handler
// may destroy windows itself, hence the fresh lookup after the message.
void SendDestroyTree(HWND hwnd)
{
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    Window* w = Find(hwnd);
    if (!w)
        return;
    // A copy, because handlers may change the child list during the walk.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Find(c))
            SendDestroyTree(c);
}

// Second pass of destruction, in the opposite order: children are freed before their parent. Each
// window gets WM_NCDESTROY while its handle still works, then loses its object.
void FreeTree(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        FreeTree(c);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    w = Find(hwnd);
    if (!w)
        return;
    if (S().focus == hwnd)
        S().focus = nullptr;
    // Input state and queued messages that name the window go before its entry does, so nothing is
    // delivered to a dead handle.
    ForgetWindowInput(hwnd);
    DropWindowMessages(hwnd);
    RemoveFromZOrder(*w);
    // Read before the erase, which deletes the object `w` points to.
    bool top = w->IsTopLevel();
    S().windows.erase(Key(hwnd));
    if (top)
        CurrentDriver().DestroyTopLevel(hwnd);
}

// Changes the style bit alone; messages, driver calls and repainting are up to the caller.
void SetVisibleBit(Window& w, bool on)
{
    if (on)
        w.style |= WS_VISIBLE;
    else
        w.style &= ~WS_VISIBLE;
}

// The next top-level window to activate when `gone` stops being active.
HWND NextActivatable(HWND gone)
{
    // The owner comes first, so closing a dialog returns to the window it belongs to. Failing
    // that, the stack is searched from the top, passing over tool windows and menus.
    Window* g = Find(gone);
    if (g && g->owner)
        if (Window* o = Find(g->owner); o && IsReallyVisible(*o) && !(o->style & WS_DISABLED) && !o->minimized)
            return o->handle;
    auto& v = S().topLevels;
    for (auto it = v.rbegin(); it != v.rend(); ++it) {
        Window* w = Find(*it);
        if (w && *it != gone && IsReallyVisible(*w) && !(w->style & WS_DISABLED) && !w->minimized &&
            !(w->exStyle & WS_EX_TOOLWINDOW) && w->cls && w->cls->name != L"#menu")
            return *it;
    }
    return nullptr;
}

// Hides or shows owned windows on the driver's side when their owner is minimized or restored.
// WS_VISIBLE is left alone, which is how the restore knows which ones to bring back.
void ShowOwned(HWND owner, bool show)
{
    for (HWND h : OwnedBy(owner)) {
        Window* w = Find(h);
        if (w && (w->style & WS_VISIBLE) && !w->minimized)
            CurrentDriver().SetVisible(h, show);
    }
}

}  // namespace

// Null for a null or dead handle. Message handlers may destroy any window, so code in this file
// looks a window up again after SendMessageW before using it further.
Window* Find(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto it = S().windows.find(Key(hwnd));
    return it == S().windows.end() ? nullptr : it->second.get();
}

// Climbs to the top-level window, which is its own root. A window with a child style but no parent
// ends the climb and is returned itself; a dead handle gives null.
HWND Root(HWND hwnd)
{
    Window* w = Find(hwnd);
    while (w && w->IsChild()) {
        Window* p = ParentOf(*w);
        if (!p)
            break;
        w = p;
    }
    return w ? w->handle : nullptr;
}

std::vector<HWND> TopLevelsBottomToTop() { return S().topLevels; }

// Names are compared exactly, including case. The built-in classes are registered at the first
// lookup.
const WindowClass* FindClass(const std::wstring& name)
{
    EnsureBuiltins();
    auto it = S().classes.find(name);
    return it == S().classes.end() ? nullptr : it->second.get();
}

RECT WindowRectOnScreen(const Window& w)
{
    RECT o = ScreenOrigin(w);
    RECT r = w.rect;
    OffsetRect(&r, o.left, o.top);
    return r;
}

// The window rectangle less its frame, in screen coordinates.
RECT ClientRectOnScreen(const Window& w)
{
    RECT r = WindowRectOnScreen(w);
    RECT in = FrameInsets(w.style, w.exStyle);
    // A child with neither frame nor border has a client area as large as the window.
    if (w.IsChild() && !HasFrame(w.style) && !(w.style & WS_BORDER))
        in = RECT{0, 0, 0, 0};
    r.left += in.left;
    r.top += in.top;
    r.right -= in.right;
    r.bottom -= in.bottom;
    // A window smaller than its frame gets an empty client area, not a negative one: left 0, right
    // 4 and insets of 3 give left 3, right 1, and right is then set to 3.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// Needs WS_VISIBLE on the window and each ancestor, and a root that is not minimized.
// IsWindowVisible leaves out that last condition.
bool IsReallyVisible(const Window& w)
{
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE))
            return false;
        if (cur->IsTopLevel())
            return !cur->minimized;
        cur = ParentOf(*cur);
    }
    return false;
}

// Passes the driver the shown windows from bottom to top. Call it after a change to the stack, to
// visibility or to the minimized state.
void RestackDriver()
{
    std::vector<HWND> order;
    // The stack holds the live top-level windows only.
    for (HWND h : S().topLevels)
        if (Window* w = Find(h); RT_CHECK(w != nullptr) && (w->style & WS_VISIBLE) && !w->minimized)
            order.push_back(h);
    CurrentDriver().Restack(order);
}

// Expects a live top-level window, since `lift` appends the handle whether or not it was in the
// stack. With D1 and D2 owned by A, raising A turns A, D1, B, D2 into B, A, D1, D2.
void RaiseTopLevel(HWND hwnd)
{
    auto& v = S().topLevels;
    auto lift = [&v](HWND h) {
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
        v.push_back(h);
    };
    // Raise the window, then everything it owns above it, keeping their order.
    std::vector<HWND> chain{hwnd};
    // The vector grows during the loop, so it is walked by index: owned windows of owned windows
    // are found too. The search for duplicates also ends the walk if ownership forms a circle.
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (HWND o : OwnedBy(chain[i]))
            if (std::find(chain.begin(), chain.end(), o) == chain.end())
                chain.push_back(o);
    lift(hwnd);
    std::vector<HWND> owned(chain.begin() + 1, chain.end());
    // Sorts by the current stack position, which must be done before lifting starts to change the
    // positions.
    std::stable_sort(owned.begin(), owned.end(), [&](HWND a, HWND b) {
        return std::find(v.begin(), v.end(), a) < std::find(v.begin(), v.end(), b);
    });
    for (HWND o : owned)
        lift(o);
    // Menus and other topmost windows stay above.
    std::vector<HWND> topmost;
    // Gathered first, because lifting while walking the stack would disturb the loop. Lifting them
    // from bottom to top keeps their order among themselves.
    for (HWND h : v)
        if (Window* w = Find(h); w && (w->exStyle & WS_EX_TOPMOST))
            topmost.push_back(h);
    for (HWND t : topmost)
        lift(t);
    RestackDriver();
}

HWND ActiveWindow() { return S().active; }

// Moves activation: the old window is told first, then the new one, and then focus goes inside it.
// Null just deactivates. A dead handle or a child is ignored.
void Activate(HWND topLevel)
{
    HWND old = S().active;
    if (old == topLevel)
        return;
    if (topLevel) {
        Window* w = Find(topLevel);
        if (!w || w->IsChild())
            return;
    }
    // Stored before any message, so handlers that ask see the new active window.
    S().active = topLevel;
    if (Find(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(topLevel));
    }
    // The old window's handlers may have destroyed the new one or activated another; in that case
    // the rest is dropped.
    if (Find(topLevel) && S().active == topLevel) {
        SendMessageW(topLevel, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(topLevel, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
        CurrentDriver().Focus(topLevel);
        Window* w = Find(topLevel);
        if (w && S().active == topLevel) {
            // Focus returns to the control that last had it, or to the window itself if that
            // control is gone or now belongs elsewhere.
            HWND f = w->lastFocus;
            if (!Find(f) || Root(f) != topLevel)
                f = topLevel;
            // When SetFocus caused the activation, focus is already inside this window and must
            // not be moved again.
            if (Root(S().focus) != topLevel)
                SetFocus(f);
        }
    }
}

void SetCreateHookImpl(CreateHook hook) { S().createHook = hook; }
// Destroys windows from the top down through the normal path, so they get their messages. Classes,
// the create hook and the handle counter are kept.
void ResetWindowsImpl()
{
    std::vector<HWND> tops = S().topLevels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (Find(*it))
            DestroyWindow(*it);
    // Also drops windows that handlers created while the others were being destroyed.
    S().windows.clear();
    S().topLevels.clear();
    S().active = nullptr;
    S().focus = nullptr;
}
// Does nothing while some other live window is active.
void ActivateNextAfter(HWND gone)
{
    if (S().active == gone || !Find(S().active)) {
        // Cleared first, so Activate sees no old window and sends no deactivation messages to the
        // one leaving.
        S().active = nullptr;
        HWND next = NextActivatable(gone);
        if (next)
            Activate(next);
    }
}

}  // namespace rt::core

using namespace rt::core;
using rt::CurrentDriver;
using rt::PixelBuffer;

namespace rt {
void SetCreateHook(CreateHook hook) { core::SetCreateHookImpl(hook); }
}  // namespace rt

// Returns 0 for incomplete data or a name already in use; the earlier class then stays as it was.
ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    auto& classes = S().classes;
    std::wstring name = wc->lpszClassName;
    if (classes.count(name))
        return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = wc->lpfnWndProc;
    c->background = wc->hbrBackground;
    c->icon = wc->hIcon;
    c->style = wc->style;
    classes[name] = std::move(c);
    // The size already counts the new class, so the first one gets 0xC001. CreateWindowExW takes
    // names only and refuses an atom.
    return static_cast<ATOM>(0xC000 + classes.size());
}

// Builds the window hidden, enters it in the tables, sends WM_NCCREATE, WM_CREATE, WM_SIZE and
// WM_MOVE, and shows it last. Handlers may destroy the window at each step, so it is looked up
// again and null is returned if it has gone.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    if (!className || IS_INTRESOURCE(className))
        return nullptr;
    const WindowClass* cls = FindClass(className);
    if (!cls)
        return nullptr;
    // A child needs a live parent. A top-level window may have none, but a dead handle is refused
    // for both.
    if ((style & WS_CHILD) && !Find(parent))
        return nullptr;
    if (parent && !Find(parent))
        return nullptr;

    auto win = std::make_unique<Window>();
    HWND h = reinterpret_cast<HWND>(S().nextHandle);
    S().nextHandle += 4;
    win->handle = h;
    win->cls = cls;
    win->proc = cls->proc;
    win->classStyle = cls->style;
    // WS_VISIBLE is held back so that the ShowWindow call at the end sees a hidden window and does
    // the full work of showing it.
    win->style = style & ~WS_VISIBLE;
    win->exStyle = exStyle;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared.
    if ((style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD))
        win->exStyle |= WS_EX_WINDOWEDGE;
    win->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    win->text = windowName ? windowName : L"";
    if (style & WS_CHILD) {
        win->parent = parent;
        // For a child the menu argument carries its control ID, the one GetDlgItem looks for.
        win->id = reinterpret_cast<UINT_PTR>(menuOrId);
    } else {
        // An owner is kept as a top-level window, even if the caller passed one of its children.
        win->owner = parent ? Root(parent) : nullptr;
    }
    Window* w = win.get();
    // Entered before the hook and the first message, so the handle already works there. `w` stays
    // valid, as only ownership moves.
    S().windows[Key(h)] = std::move(win);
    if (w->IsChild())
        Find(parent)->children.push_back(h);  // below its earlier siblings, in creation (tab) order
    else {
        S().topLevels.push_back(h);
        // The driver must know the window before it is given bounds, title and taskbar button.
        CurrentDriver().CreateTopLevel(h, w->owner);
        CurrentDriver().SetBounds(h, w->rect);
        CurrentDriver().SetTitle(h, w->text);
        CurrentDriver().SetTaskbarButton(h, w->owner == nullptr || (exStyle & WS_EX_APPWINDOW));
    }

    // Carries the caller's own values, so the style here may include WS_VISIBLE although the
    // window does not have it yet.
    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (S().createHook)
        S().createHook(h, &cs);
    // FALSE from WM_NCCREATE or -1 from WM_CREATE refuses the window, which is then taken down by
    // the usual DestroyWindow path.
    if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!Find(h))
        return nullptr;
    if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    w = Find(h);
    if (!w)
        return nullptr;
    w->created = true;
    RECT c = ClientRectOnScreen(*w);
    // Sent although nothing has changed, so that handlers can lay out their contents from the
    // first size.
    SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if ((w = Find(h)) != nullptr) {
        POINT o{c.left, c.top};
        // WM_MOVE gives the client origin, in the parent's client coordinates for a child and in
        // screen coordinates otherwise.
        if (w->IsChild())
            ScreenToClient(w->parent, &o);
        SendMessageW(h, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
    if (!Find(h))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(h, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    if (!Find(h))
        return nullptr;
    if (Find(h)->IsChild())
        Invalidate(h, true, true);
    return h;
}

// Destroys owned windows, hides the window, releases capture, sends WM_DESTROY down the tree and
// then frees it from the leaves up.
BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    // A handler may call DestroyWindow on a window already being destroyed; the flag stops it from
    // starting over.
    if (w->destroying)
        return TRUE;
    w->destroying = true;
    // Kept for after FreeTree, when the object can no longer be read.
    bool wasTop = w->IsTopLevel();
    HWND parent = w->parent;
    // Owned windows go first, as the desktop does.
    for (HWND o : OwnedBy(hwnd))
        if (Find(o))
            DestroyWindow(o);
    if ((w = Find(hwnd)) == nullptr)
        return TRUE;
    if (w->style & WS_VISIBLE) {
        SetVisibleBit(*w, false);
        if (wasTop)
            CurrentDriver().SetVisible(hwnd, false);
    }
    // Capture held inside the tree is given up while the windows can still receive messages.
    if (GetCapture() == hwnd || IsChild(hwnd, GetCapture()))
        ReleaseCapture();
    SendDestroyTree(hwnd);
    FreeTree(hwnd);
    if (wasTop) {
        // Activation moves on once the window has left the stack.
        ActivateNextAfter(hwnd);
        RestackDriver();
    } else if (Find(parent)) {
        // The parent must repaint the area the child covered.
        Invalidate(parent, false, true);
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    const Window* cur = w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE))
            return FALSE;
        if (cur->IsTopLevel())
            return TRUE;
        cur = Find(cur->parent);
    }
    return FALSE;
}

// Looks at the window's own style; a disabled parent does not count.
BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && w->minimized;
}

// True for descendants at any depth, but not for the window itself. The climb ends at the first
// top-level window, so owners are not followed.
BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* w = Find(hwnd);
    while (w && w->IsChild()) {
        if (w->parent == parent)
            return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

// Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool top = w->IsTopLevel();

    if (cmd == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        // Sent before the bit changes, so a handler still finds the window visible.
        SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if ((w = Find(hwnd)) == nullptr)
            return TRUE;
        SetVisibleBit(*w, false);
        if (top) {
            CurrentDriver().SetVisible(hwnd, false);
            ActivateNextAfter(hwnd);
            RestackDriver();
        } else {
            // Focus must not stay inside a hidden child, so it goes to the root window.
            if (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))
                SetFocus(Root(hwnd));
            Invalidate(w->parent, false, true);
        }
        // The lParam is 0 here and at the end of showing, so handlers must not expect a WINDOWPOS
        // with every WM_WINDOWPOSCHANGED.
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
        return TRUE;
    }

    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        // Only top-level windows can be minimized.
        if (!top)
            return wasVisible;
        if (!wasVisible) {
            SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if ((w = Find(hwnd)) == nullptr)
                return FALSE;
            SetVisibleBit(*w, true);
        }
        if (!w->minimized) {
            // The flag and the WS_MINIMIZE bit are kept in step, here and on restoring.
            w->minimized = true;
            w->style |= WS_MINIMIZE;
            CurrentDriver().Minimize(hwnd, true);
            ShowOwned(hwnd, false);
            SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            ActivateNextAfter(hwnd);
            if (S().active == hwnd)
                Activate(nullptr);
            RestackDriver();
        }
        return wasVisible;
    }

    // Every other command shows (and restores) the window.
    if (!wasVisible) {
        SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if ((w = Find(hwnd)) == nullptr)
            return FALSE;
        SetVisibleBit(*w, true);
    }
    bool restored = false;
    // SW_SHOWNA and SW_SHOWNOACTIVATE leave a minimized window minimized.
    if (w->minimized && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        CurrentDriver().Minimize(hwnd, false);
        restored = true;
    }
    if (top) {
        Invalidate(hwnd, true, true);
        CurrentDriver().SetVisible(hwnd, true);
        if (restored) {
            ShowOwned(hwnd, true);
            RECT c = ClientRectOnScreen(*w);
            SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
        }
        if (!Find(hwnd))
            return wasVisible;
        RaiseTopLevel(hwnd);
        bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE;
        Window* cur = Find(hwnd);
        // Disabled windows and tool windows are raised without being activated.
        if (activate && cur && !(cur->style & WS_DISABLED) && !(cur->exStyle & WS_EX_TOOLWINDOW))
            Activate(hwnd);
        // Paints at once rather than at idle time, so the window does not appear empty.
        if (Find(hwnd))
            PaintNow(hwnd);
    } else {
        Invalidate(hwnd, true, true);
    }
    if (Find(hwnd) && !wasVisible)
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
    return wasVisible;
}

// Returns whether the window was disabled before: enabling a disabled window gives TRUE. WM_ENABLE
// goes out only when the state really changes.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageW(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        if (GetFocus() == hwnd)
            SetFocus(nullptr);
        SendMessageW(hwnd, WM_ENABLE, FALSE, 0);
    }
    Invalidate(hwnd, true, true);
    return wasDisabled;
}

// Coordinates are relative to the parent's client area for a child, to the screen otherwise. Of
// the insertAfter values, HWND_TOP alone changes the order.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    RECT old = w->rect;
    RECT r = w->rect;
    // Moving keeps the size: (10, 10, 110, 60) moved to (30, 20) becomes (30, 20, 130, 70).
    // Resizing then works from the new corner, and negative sizes count as 0.
    if (!(flags & SWP_NOMOVE)) {
        r.right = x + (r.right - r.left);
        r.bottom = y + (r.bottom - r.top);
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    w->rect = r;
    if (w->IsTopLevel() && (moved || sized))
        CurrentDriver().SetBounds(hwnd, r);
    if (!(flags & SWP_NOZORDER) && w->IsTopLevel() && insertAfter == HWND_TOP)
        RaiseTopLevel(hwnd);
    if (!(flags & SWP_NOZORDER) && w->IsChild() && insertAfter == HWND_TOP) {
        if (Window* p = Find(w->parent)) {
            auto& v = p->children;
            v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
            // Child lists have the top window at the front, while the stack of top-level windows
            // has it at the back.
            v.insert(v.begin(), hwnd);
        }
    }
    if (!(flags & SWP_NOREDRAW) && (moved || sized || (flags & SWP_FRAMECHANGED))) {
        // The parent repaints too, since the child may have uncovered part of it.
        if (w->IsChild())
            Invalidate(w->parent, false, true);
        Invalidate(hwnd, true, true);
    } else if (flags & SWP_FRAMECHANGED) {
        Invalidate(hwnd, true, true);
    }
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        // The flags sent tell what actually happened: a move to the same place is reported with
        // SWP_NOMOVE.
        UINT f = flags;
        if (!moved)
            f |= SWP_NOMOVE;
        if (!sized)
            f |= SWP_NOSIZE;
        wp.flags = f;
        wp.x = r.left;
        wp.y = r.top;
        wp.cx = r.right - r.left;
        wp.cy = r.bottom - r.top;
        SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    }
    if (!Find(hwnd))
        return TRUE;
    // Showing comes last, so the window appears at its new place and size.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // A null insertAfter equals HWND_TOP, so without SWP_NOZORDER each move would also raise the
    // window.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    Window* w = Find(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = WindowRectOnScreen(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    Window* w = Find(hwnd);
    if (!w || !rect)
        return FALSE;
    RECT c = ClientRectOnScreen(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt)
{
    Window* w = Find(hwnd);
    if (!w || !pt)
        return FALSE;
    RECT c = ClientRectOnScreen(*w);
    pt->x -= c.left;
    pt->y -= c.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt)
{
    Window* w = Find(hwnd);
    if (!w || !pt)
        return FALSE;
    RECT c = ClientRectOnScreen(*w);
    pt->x += c.left;
    pt->y += c.top;
    return TRUE;
}

// A null window stands for the screen. With client origins at (100, 50) and (40, 20) the shift is
// (60, 30), so (5, 5) becomes (65, 35). The result packs dx in the low word and dy in the high
// word.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count)
{
    POINT a{0, 0}, b{0, 0};
    if (from)
        ClientToScreen(from, &a);
    if (to)
        ClientToScreen(to, &b);
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

HWND GetParent(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    if (w->IsChild())
        return w->parent;
    // An owned window without WS_POPUP reports no parent; use GW_OWNER to get its owner.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Siblings are ordered from the top down, so GW_HWNDNEXT means the one below.
HWND GetWindow(HWND hwnd, UINT cmd)
{
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_OWNER)
        return w->IsTopLevel() ? w->owner : nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    std::vector<HWND> siblings;
    if (w->IsChild()) {
        if (Window* p = Find(w->parent))
            siblings = p->children;
    } else {
        // Reversed, because the stack is stored bottom to top.
        siblings.assign(S().topLevels.rbegin(), S().topLevels.rend());
    }
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
        return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->IsChild() ? w->parent : nullptr;
    case GA_ROOT:
        return Root(hwnd);
    case GA_ROOTOWNER: {
        HWND r = Root(hwnd);
        // Owners are top-level windows, so each step goes from root to root: a dialog owned by a
        // dialog of the main window leads to the main window.
        while (Window* rw = Find(r)) {
            if (!rw->owner)
                break;
            r = rw->owner;
        }
        return r;
    }
    default:
        return nullptr;
    }
}

// Searches direct children only; if two share an ID, the one higher in the z-order is returned.
HWND GetDlgItem(HWND dlg, int id)
{
    Window* w = Find(dlg);
    if (!w)
        return nullptr;
    for (HWND c : w->children)
        if (Window* cw = Find(c); cw && static_cast<int>(cw->id) == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Find(hwnd);
    return (w && w->IsChild()) ? static_cast<int>(w->id) : 0;
}

// Returns 0 for a dead window or an unknown index, which can't be told from a stored 0.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
    case GWL_ID:
        return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
        // Passing through LONG keeps the sign: a style with WS_POPUP, the top bit, comes back
        // negative.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_USERDATA:
        return w->userData;
    case DWLP_MSGRESULT:
        return w->dlgLongs[0];
    case DWLP_DLGPROC:
        return w->dlgLongs[1];
    case DWLP_USER:
        return w->dlgLongs[2];
    default:
        return 0;
    }
}

// Returns the previous value, or 0 on failure.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
    case GWL_WNDPROC:
        // Null is ignored, so the window keeps a procedure it can call.
        if (value)
            w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HWNDPARENT:
        // Changes the owner of a top-level window. A child is not given a new parent this way.
        if (w->IsTopLevel()) {
            w->owner = Root(reinterpret_cast<HWND>(value));
            CurrentDriver().SetOwner(hwnd, w->owner);
        }
        break;
    case GWL_ID:
        w->id = static_cast<UINT_PTR>(value);
        break;
    case GWL_STYLE:
        // Stores the bits without repainting or telling the driver; SetWindowPos with
        // SWP_FRAMECHANGED requests the repaint.
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE: {
        DWORD before = w->exStyle;
        w->exStyle = static_cast<DWORD>(value);
        // Once WS_EX_LAYERED is removed, the alpha face and colour key are dropped and the window
        // is painted from its backing store again.
        if ((before & WS_EX_LAYERED) && !(w->exStyle & WS_EX_LAYERED)) {
            w->hasAlphaFace = false;
            w->hasColorKey = false;
            w->face = PixelBuffer{};
            Invalidate(hwnd, true, true);
        }
        // The XOR is nonzero only if the bit changed, so the driver isn't called for other style
        // changes.
        if (w->IsTopLevel() && ((before ^ w->exStyle) & WS_EX_APPWINDOW))
            CurrentDriver().SetTaskbarButton(hwnd, w->owner == nullptr || (w->exStyle & WS_EX_APPWINDOW));
        break;
    }
    case GWL_USERDATA:
        w->userData = value;
        break;
    case DWLP_MSGRESULT:
        w->dlgLongs[0] = value;
        break;
    case DWLP_DLGPROC:
        w->dlgLongs[1] = value;
        break;
    case DWLP_USER:
        w->dlgLongs[2] = value;
        break;
    default:
        return 0;
    }
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    if (index == GWL_WNDPROC)
        return 0;  // a procedure does not fit in 32 bits; use the WNDPROC overload
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(value)));
}

// This overload exists for window procedures, whose pointers need the full width; other indexes
// give null.
WNDPROC SetWindowLongW(HWND hwnd, int index, WNDPROC proc)
{
    if (index != GWL_WNDPROC || !Find(hwnd))
        return nullptr;
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    Window* w = Find(hwnd);
    if (!w || !buffer || maxCount <= 0)
        return 0;
    // Leaves room for the terminator: "Hello" with maxCount 4 gives "Hel" and returns 3.
    int n = std::min<int>(static_cast<int>(w->text.size()), maxCount - 1);
    std::wmemcpy(buffer, w->text.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

int GetWindowTextLengthW(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

std::wstring GetWindowTextString(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->text : std::wstring();
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!Find(hwnd))
        return FALSE;
    // Goes through WM_SETTEXT, so the window procedure can react to the new text or refuse it.
    // Null counts as empty text.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text)
{
    // An unknown ID gives a null handle, for which SetWindowTextW returns FALSE.
    return SetWindowTextW(GetDlgItem(dlg, id), text);
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    Window* w = Find(hwnd);
    if (!w || !buffer || maxCount <= 0)
        return 0;
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
    std::wmemcpy(buffer, w->cls->name.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

HWND GetFocus() { return Find(S().focus) ? S().focus : nullptr; }

// Records the new focus, activates its top-level window if needed, then sends WM_KILLFOCUS and
// WM_SETFOCUS. Null clears the focus. Returns the previous holder, or null if the target is dead
// or disabled.
HWND SetFocus(HWND hwnd)
{
    HWND old = GetFocus();
    if (hwnd && !Find(hwnd))
        return nullptr;
    if (hwnd == old)
        return old;
    if (hwnd && (Find(hwnd)->style & WS_DISABLED))
        return nullptr;
    // Must be stored before Activate, which would otherwise find focus outside the window and call
    // SetFocus itself.
    S().focus = hwnd;
    if (hwnd) {
        HWND root = Root(hwnd);
        if (Window* r = Find(root))
            r->lastFocus = hwnd;
        if (S().active != root)
            Activate(root);
    }
    if (Find(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved focus or destroyed the window; WM_SETFOCUS is then
    // not sent.
    if (hwnd && S().focus == hwnd && Find(hwnd))
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetActiveWindow() { return Find(S().active) ? S().active : nullptr; }

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    Window* w = Find(hwnd);
    if (!w || w->IsChild())
        return nullptr;
    Activate(hwnd);
    return old;
}

// Accepts a child as well: its top-level window is raised and activated.
BOOL SetForegroundWindow(HWND hwnd)
{
    Window* w = Find(Root(hwnd));
    if (!w)
        return FALSE;
    RaiseTopLevel(w->handle);
    Activate(w->handle);
    return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL BringWindowToTop(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->IsTopLevel())
        RaiseTopLevel(hwnd);
    return TRUE;
}

// The rectangle and erase flag are ignored: repainting covers whole windows. A null handle marks
// each top-level window, frame included.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    if (!hwnd) {
        for (HWND h : S().topLevels)
            Invalidate(h, true, true);
        return TRUE;
    }
    if (!Find(hwnd))
        return FALSE;
    Invalidate(hwnd, false, true);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!Find(hwnd))
        return FALSE;
    // Paints every window that is due, not just this one.
    PaintPending();
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, HRGN, UINT flags)
{
    if (!Find(hwnd))
        return FALSE;
    if (flags & (RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_INTERNALPAINT))
        Invalidate(hwnd, (flags & RDW_FRAME) != 0, (flags & RDW_INVALIDATE) != 0 && !(flags & RDW_NOFRAME && false));
    // Painting works on whole top-level windows, so the root is repainted even when a child was
    // named.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        PaintNow(Root(hwnd));
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

namespace rt {
void ResetWindowSystem()
{
    // Windows go first: their handlers may still post messages or start timers while being
    // destroyed, and the next steps clear those.
    core::ResetWindowsImpl();
    extern void ResetMessagesImpl();
    ResetMessagesImpl();
    core::ResetInput();
}
}  // namespace rt
