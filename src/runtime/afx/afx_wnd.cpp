// CWnd: the handle map, window creation with the creation hook, message
// dispatch through message maps, subclassing and pre-translation.
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "runtime/afx/afx_internal.h"
#include "runtime/core/runtime.h"

namespace {

constexpr wchar_t kAfxWndClass[] = L"AfxWnd";

// The framework's per-process state. It is never destroyed, so that window
// objects with static storage can still unregister themselves at exit.
struct WndState {
    // Holds temporary wrappers too. AfxWndProc asks it whether a handler deleted the object during
    // dispatch.
    std::unordered_set<const CWnd*> live;
    // Does not own its objects. Attach adds an entry and Detach removes it, with at most one
    // object for a handle.
    std::unordered_map<HWND, CWnd*> permanent;
    // Owns the wrappers that FromHandle makes for windows without a permanent object, until
    // DeleteTempMap.
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

WndState& State()
{
    static WndState* state = new WndState;
    return *state;
}

// Kept per thread, so a window created on one thread cannot be claimed by an object being created
// on another.
thread_local CWnd* t_pendingCreate = nullptr;

void OnWindowCreated(HWND hwnd, CREATESTRUCTW*)
{
    CWnd* wnd = t_pendingCreate;
    if (!wnd)
        return;
    // Cleared before any further call, so that windows created from within PreSubclassWindow or
    // later messages are not attached to the same object.
    t_pendingCreate = nullptr;
    if (!wnd->Attach(hwnd))
        return;
    wnd->PreSubclassWindow();
    WNDPROC old = ::SetWindowLongW(hwnd, GWL_WNDPROC, &CWnd::AfxWndProc);
    // A window of the framework's own class already has AfxWndProc. Saving that as the previous
    // procedure would make DefWindowProc call back into AfxWndProc without end.
    if (old && old != &CWnd::AfxWndProc)
        wnd->m_pfnSuper = old;
}

void RegisterFrameworkClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CWnd::AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kAfxWndClass;
    // The flag is set only on success, so a failed registration is tried again at the next
    // creation.
    registered = ::RegisterClassW(&wc) != 0;
}

// Message map lookup, walking from the class's own map to its bases.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message)
{
    // Without this test, message 0 would match a registered-message entry whose id variable is
    // still 0.
    if (message == 0)
        return nullptr;
    // The search starts at the most derived map, so a class's own entry wins over one of its
    // bases. An entry with a null pfnCall ends each table.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfnCall; ++e) {
            // Registered messages get their number at run time, so such entries hold a pointer
            // that is read at each lookup.
            if (e->pRegisteredId ? *e->pRegisteredId == message : e->nMessage == message)
                return e;
        }
    }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfnCall; ++e) {
            // One entry can cover a range of ids: with nID 100 and nLastID 105 it takes 103,
            // provided the notification code matches too.
            if (e->nMessage == WM_COMMAND && !e->pRegisteredId && e->nCode == code && id >= e->nID &&
                id <= e->nLastID)
                return e;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- internal access

CWnd*& AfxWndAccess::PendingCreate() { return t_pendingCreate; }

void AfxWndAccess::InstallCreateHook() { rt::SetCreateHook(&OnWindowCreated); }

bool AfxWndAccess::IsLive(const CWnd* wnd) { return wnd && State().live.count(wnd) != 0; }

void AfxWndAccess::SetTemporary(CWnd* wnd, HWND hwnd)
{
    // Sets the handle directly instead of through Attach, which would enter the wrapper in the
    // permanent map. The temporary mark makes the destructor leave the window alone.
    wnd->m_hWnd = hwnd;
    wnd->m_bTemporary = true;
    wnd->m_nFlags |= WF_TEMPORARY;
}

// ---------------------------------------------------------------- message maps of the bases

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The table holds only its end marker, and the null base function below ends the walk up the
    // maps.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const CRuntimeClass CWnd::classCWnd = {"CWnd", &CObject::classCObject};
const CRuntimeClass* CWnd::GetRuntimeClass() const { return &classCWnd; }
const CRuntimeClass CStatic::classCStatic = {"CStatic", &CWnd::classCWnd};
const CRuntimeClass* CStatic::GetRuntimeClass() const { return &classCStatic; }
const CRuntimeClass CButton::classCButton = {"CButton", &CWnd::classCWnd};
const CRuntimeClass* CButton::GetRuntimeClass() const { return &classCButton; }

// ---------------------------------------------------------------- life and the handle map

CWnd::CWnd() { State().live.insert(this); }

// By now the derived parts are gone and virtual calls resolve to CWnd, so a derived PostNcDestroy
// that deletes the object does not run a second time from here.
CWnd::~CWnd()
{
    if (m_hWnd && !m_bTemporary && FromHandlePermanent(m_hWnd) == this) {
        // The object goes before its window: the window goes with it, its
        // last messages handled at this class's level.
        if (::IsWindow(m_hWnd))
            ::DestroyWindow(m_hWnd);
        // If the window's messages pass through AfxWndProc, WM_NCDESTROY has already detached the
        // object. The handle is still set if the window was attached without subclassing.
        if (m_hWnd)
            Detach();
    }
    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this)
        thread->m_pMainWnd = nullptr;
    // Comes last because AfxWndProc, running inside DestroyWindow above, must still find the
    // object live to finish its clean-up.
    State().live.erase(this);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto& map = State().permanent;
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd))
        return wnd;
    auto& temps = State().temporary;
    auto it = temps.find(hwnd);
    // Repeated calls for a handle return the same wrapper until DeleteTempMap frees it, so callers
    // must not keep the pointer beyond that.
    if (it != temps.end())
        return it->second.get();
    auto wnd = std::make_unique<CWnd>();
    AfxWndAccess::SetTemporary(wnd.get(), hwnd);
    CWnd* result = wnd.get();
    temps.emplace(hwnd, std::move(wnd));
    return result;
}

void CWnd::DeleteTempMap() { State().temporary.clear(); }

BOOL CWnd::Attach(HWND hwnd)
{
    // Refuses a null handle, an object that already has a window and a handle that already has an
    // object. This keeps the permanent map one to one.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    State().permanent[hwnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    if (hwnd && !m_bTemporary) {
        auto& map = State().permanent;
        auto it = map.find(hwnd);
        // Removes the entry only if it belongs to this object. The window itself lives on, and its
        // procedure is not restored; UnsubclassWindow does that.
        if (it != map.end() && it->second == this)
            map.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

// ---------------------------------------------------------------- subclassing

void CWnd::PreSubclassWindow() {}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    // The object is attached before the procedure is swapped, so the first message arriving at
    // AfxWndProc already finds it.
    if (!::IsWindow(hwnd) || !Attach(hwnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC old = ::SetWindowLongW(hwnd, GWL_WNDPROC, &CWnd::AfxWndProc);
    if (!old) {
        Detach();
        return FALSE;
    }
    if (old != &CWnd::AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent)
        return FALSE;
    HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    // The old procedure goes back while m_hWnd is still set. If none was saved, AfxWndProc stays
    // in place and, finding no object, passes messages to the system default.
    if (m_pfnSuper)
        ::SetWindowLongW(m_hWnd, GWL_WNDPROC, m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

// ---------------------------------------------------------------- creation and destruction

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx,
                    int cy, HWND parent, HMENU idOrMenu, LPVOID param)
{
    if (m_hWnd)
        return FALSE;
    RegisterFrameworkClass();
    AfxWndAccess::InstallCreateHook();
    t_pendingCreate = this;
    HWND hwnd = ::CreateWindowExW(exStyle, className ? className : kAfxWndClass, windowName, style, x, y, cx, cy,
                                  parent, idOrMenu, AfxGetInstanceHandle(), param);
    // The hook clears this when it runs. If creation failed before that, the leftover pointer
    // would attach this object to the next window made on the thread.
    if (t_pendingCreate == this)
        t_pendingCreate = nullptr;
    // A failed creation destroyed the window again; its WM_NCDESTROY detached
    // this object (and may have deleted it).
    return hwnd != nullptr;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context)
{
    // CreateEx wants a size, not corners: left 10 and right 110 give a width of 100. A child
    // window's id travels in the menu argument.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::DestroyWindow()
{
    // The handle is copied because the object may be deleted during the destruction; after that,
    // only the local copy is used.
    HWND hwnd = m_hWnd;
    if (!hwnd)
        return FALSE;
    if (m_bTemporary)
        return ::DestroyWindow(hwnd);
    BOOL result = ::DestroyWindow(hwnd);
    // A window that was attached without subclassing never passed its
    // WM_NCDESTROY through the framework; the object may also be gone
    // already (PostNcDestroy), so it is looked up by handle.
    if (CWnd* still = FromHandlePermanent(hwnd); still && !::IsWindow(hwnd))
        still->Detach();
    return result;
}

void CWnd::PostNcDestroy() {}

// ---------------------------------------------------------------- dispatch

LRESULT CWnd::AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd)
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);

    // Default() replays the message being handled; nested messages to the
    // same window keep and restore the outer one.
    MSG saved = wnd->m_lastMsg;
    const MSG* savedCurrent = wnd->m_pCurrentMsg;
    // The message is stored as it arrived, so Default() can pass on the original parameters
    // whatever a handler received.
    wnd->m_lastMsg = MSG{hwnd, msg, wParam, lParam, 0, POINT{0, 0}};
    wnd->m_pCurrentMsg = &wnd->m_lastMsg;

    LRESULT result = wnd->WindowProc(msg, wParam, lParam);

    // A handler may have deleted the object. Only its address is looked up here, and none of its
    // members may be touched if it is gone.
    if (!AfxWndAccess::IsLive(wnd))
        return result;
    wnd->m_lastMsg = saved;
    wnd->m_pCurrentMsg = savedCurrent;

    // Runs after the handlers, so they see WM_NCDESTROY with a valid m_hWnd. The handle is
    // compared in case a handler already detached the object.
    if (msg == WM_NCDESTROY && wnd->m_hWnd == hwnd) {
        if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == wnd) {
            // Losing the main window ends the thread's message loop through the quit message.
            thread->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        // Detached before PostNcDestroy, so that a destructor run from there finds no handle and
        // does not destroy the window again.
        wnd->Detach();
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();  // may delete the object
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT value = 0;
    BOOL handled = FALSE;
    // Commands are matched by code and id in OnCommand; the plain lookup compares only the message
    // number and would take the first command entry. A handled command yields 0.
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
    } else if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), message)) {
        value = entry->pfnCall(this, wParam, lParam);
        handled = TRUE;
    }
    if (handled && result)
        *result = value;
    return handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word is the notification code and the low word the id. Menu items and button clicks
    // both use code 0, so one entry can serve both.
    const AFX_MSGMAP_ENTRY* entry = FindCommandEntry(GetMessageMap(), HIWORD(wParam), LOWORD(wParam));
    if (!entry)
        return FALSE;
    entry->pfnCall(this, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window goes on to its previous procedure, which keeps a control's own behaviour
    // for messages the maps do not handle.
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Outside a dispatch there is no message to replay, so the result is 0.
    if (!m_pCurrentMsg)
        return 0;
    // Copied because m_pCurrentMsg points at m_lastMsg, which a nested message overwrites while
    // the call below runs.
    MSG msg = *m_pCurrentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg)
{
    if (!msg)
        return FALSE;
    // Goes from the message's window up through its parents, so the innermost object gets the
    // first chance. Windows without a permanent object are skipped. The stop window is still
    // asked, as the test for it comes last.
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        if (CWnd* wnd = FromHandlePermanent(hwnd); wnd && wnd->PreTranslateMessage(msg))
            return TRUE;
        if (hwnd == stop)
            break;
    }
    return FALSE;
}

// ---------------------------------------------------------------- window operations

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    // Bits are removed before others are added, so a bit in both masks ends up set. Removing 2
    // from 6 and adding 1 gives 5.
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
    // The caller's flags, such as SWP_FRAMECHANGED, are applied through a call that leaves size,
    // place and order alone.
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetExStyle();
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // A null insertAfter means the top of the order, unless the flags include SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::GetWindowText(CString& text) const { text = CString(::GetWindowTextString(m_hWnd)); }

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    DWORD style = GetStyle();
    bool child = (style & WS_CHILD) != 0;
    HWND center = alternateOwner ? alternateOwner->m_hWnd : nullptr;
    // By default a child is centred on its parent and a top-level window on its owner.
    if (!center)
        center = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    RECT own{};
    ::GetWindowRect(m_hWnd, &own);
    int width = own.right - own.left, height = own.bottom - own.top;

    // area is what the window is centred on and bounds is what it must stay inside; both are in
    // screen coordinates, like own.
    RECT area{}, bounds{};
    if (child) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &bounds);
        POINT origin{0, 0};
        ::ClientToScreen(parent, &origin);
        ::OffsetRect(&bounds, origin.x, origin.y);
        area = bounds;
        // When another window is given, the child is centred over it but still kept inside its
        // parent's client area.
        if (center && center != parent)
            ::GetWindowRect(center, &area);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &bounds, 0);
        // A hidden or minimised owner gives no useful place: use the work area.
        if (center && ::IsWindowVisible(center) && !::IsIconic(center))
            ::GetWindowRect(center, &area);
        else
            area = bounds;
    }

    // An area from 0 to 800 and a width of 200 give 400 - 100 = 300.
    int x = (area.left + area.right) / 2 - width / 2;
    int y = (area.top + area.bottom) / 2 - height / 2;
    // Keep the window inside the bounds, its top-left corner first.
    if (x + width > bounds.right)
        x = bounds.right - width;
    // Tested after the right edge, so that it wins for an oversized window: with bounds 0 to 800
    // and a width of 1000, x becomes -200 and then 0.
    if (x < bounds.left)
        x = bounds.left;
    if (y + height > bounds.bottom)
        y = bounds.bottom - height;
    if (y < bounds.top)
        y = bounds.top;

    // A child is positioned in its parent's client coordinates, so the screen position is
    // converted back.
    if (child) {
        POINT p{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &p);
        x = p.x;
        y = p.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

// The device context must be given back through ReleaseDC of the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// Returns the window that had the focus before, possibly as a temporary wrapper, or null if there
// was none.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

// ---------------------------------------------------------------- default handlers

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers ignore their arguments and replay the stored message, so a changed argument
// passed by an override has no effect on the default handling.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    LRESULT brush = Default();
    // Falls back to the button face brush when the default handling returns none.
    return brush ? reinterpret_cast<HBRUSH>(brush) : ::GetSysColorBrush(COLOR_BTNFACE);
}

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
