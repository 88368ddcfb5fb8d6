// The message queue of the GUI thread: posted and sent messages, window
// timers, registered messages, the quit message, and the waiting that lets the
// driver turn native events into input.
#include <algorithm>
#include <deque>
#include <map>

#include "runtime/core/runtime.h"
#include "runtime/core/window_impl.h"

namespace rt::core {
namespace {

// Keeps the GUI thread's queue in one Queue object reached through Q() and hands out its contents
// one MSG at a time. GetMessageW and the modal pump block in WaitForMessage, which alternates
// TakeMessage with a driver wait up to the nearest deadline; PeekMessageW makes a single pass.
// Only posted messages are stored, while WM_QUIT and WM_TIMER are built from state on request. A
// received message goes through TranslateMessage, which may post a character, and then
// DispatchMessageW; SendMessageW calls the procedure directly. Posting wakes the driver so that a
// blocked wait looks again.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    std::uint64_t due;
    TIMERPROC proc;
};

// Work that runs inside the pump and never appears as a message. seq counts up with each scheduled
// entry, so equal deadlines run in scheduling order.
struct Internal {
    std::uint64_t deadline;
    std::uint64_t seq;
    std::function<void()> fn;
};

struct Queue {
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    std::vector<Internal> internal;
    std::uint64_t internalSeq = 0;
    std::map<std::wstring, UINT> registered;
    bool quitPending = false;
    int quitCode = 0;
    // Takes the value of quitCode only when WM_QUIT is removed; a peek that leaves the message in
    // place does not change it.
    int lastQuitCode = 0;
    UINT_PTR nextThreadTimer = 0x7F00;
    int modalDepth = 0;
    // Set by GetMessageW, a removing PeekMessageW and DispatchMessageW; GetMessagePos and
    // GetMessageTime read it.
    MSG current{};
    std::vector<std::pair<WPARAM, wchar_t>> pendingChars;
    // Borrowed: NoteDispatched reads through this pointer on later dispatches, so the caller's MSG
    // must stay alive until the watch is ended.
    const MSG* watchKey = nullptr;
    bool watchHit = false;
};

Queue& Q()
{
    static Queue q;
    return q;
}

DWORD NowTick() { return static_cast<DWORD>(CurrentDriver().Now()); }

// A window filter also accepts descendants of hwnd, but not thread messages, whose hwnd is null.
// The range is inclusive, and 0 to 0 means no range at all.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd))
        return false;
    if (lo == 0 && hi == 0)
        return true;
    return m.message >= lo && m.message <= hi;
}

void RunDueInternal()
{
    std::uint64_t now = CurrentDriver().Now();
    for (;;) {
        auto& v = Q().internal;
        auto it = std::min_element(v.begin(), v.end(), [](const Internal& a, const Internal& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.seq < b.seq;
        });
        if (it == v.end() || it->deadline > now)
            return;
        // The callback is moved out and its entry erased before the call, because it may schedule
        // more work and reallocate the vector. The next round searches afresh, so new work that is
        // already due runs in this same call.
        auto fn = std::move(it->fn);
        v.erase(it);
        fn();
    }
}

// Takes one available message: posted first, then the quit message, then
// painting, then due timers. False when nothing is available now.
bool TakeMessage(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    // Runs first, so that a message posted by a callback can be taken in this same call.
    RunDueInternal();
    auto& q = Q().posted;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (Matches(*it, hwnd, lo, hi)) {
            *out = *it;
            if (remove)
                q.erase(it);
            return true;
        }
    }
    // Neither the window filter nor the range applies to WM_QUIT, so a narrow filter cannot hide
    // it.
    if (Q().quitPending) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(Q().quitCode), 0, NowTick(), LastPointerPos()};
        if (remove) {
            Q().quitPending = false;
            Q().lastQuitCode = Q().quitCode;
        }
        return true;
    }
    // Paint handlers may add or remove timers, so this must come before the scan below, which
    // keeps a pointer into the timer vector.
    PaintPending();
    std::uint64_t now = CurrentDriver().Now();
    Timer* best = nullptr;
    for (Timer& t : Q().timers)
        if (t.due <= now && (!best || t.due < best->due))
            if (!hwnd || t.hwnd == hwnd || IsChild(hwnd, t.hwnd))
                best = &t;
    if (best && (lo == 0 && hi == 0 ? true : (WM_TIMER >= lo && WM_TIMER <= hi))) {
        *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), NowTick(),
                   LastPointerPos()};
        // Counts from now rather than from the old due time, so missed periods collapse into one
        // message: period 10, due at 100 and taken at 135 gives 145. The minimum of 1 keeps a zero
        // period from being due again at the same clock value.
        if (remove)
            best->due = now + std::max<UINT>(best->period, 1);
        return true;
    }
    return false;
}

std::uint64_t NextDeadline()
{
    std::uint64_t d = UINT64_MAX;
    for (const Timer& t : Q().timers)
        d = std::min(d, t.due);
    for (const Internal& i : Q().internal)
        d = std::min(d, i.deadline);
    return d;
}

bool WaitForMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi)
{
    for (;;) {
        if (TakeMessage(msg, hwnd, lo, hi, true))
            return true;
        // The deadline also covers timers that the filter excludes and internal callbacks, so
        // waking does not promise a message; the loop just asks again.
        CurrentDriver().Wait(NextDeadline());
    }
}

}  // namespace

int ModalDepth() { return Q().modalDepth; }
void EnterModal() { ++Q().modalDepth; }
void LeaveModal() { --Q().modalDepth; }

bool PumpOneForModal()
{
    MSG msg;
    WaitForMessage(&msg, nullptr, 0, 0);
    if (msg.message == WM_QUIT) {
        // The wait has already removed WM_QUIT. Posting it again lets the next outer loop see it
        // too, so nested modal loops end one after another.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

// FreeTree calls this after WM_NCDESTROY, so posts and timers made during the window's last
// messages are dropped as well. Only the exact handle matches; children are handled by their own
// call.
void DropWindowMessages(HWND hwnd)
{
    auto& q = Q().posted;
    q.erase(std::remove_if(q.begin(), q.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }), q.end());
    auto& t = Q().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

std::uint64_t Now() { return CurrentDriver().Now(); }

void ScheduleInternal(std::uint64_t deadline, std::function<void()> fn)
{
    Q().internal.push_back(Internal{deadline, Q().internalSeq++, std::move(fn)});
    // A wait already in progress was given an older deadline and must compute it again.
    CurrentDriver().Wake();
}

void NoteDispatched(const MSG& msg)
{
    const MSG* w = Q().watchKey;
    if (w && msg.hwnd == w->hwnd && msg.message == w->message && msg.wParam == w->wParam)
        Q().watchHit = true;
}

// Starting or ending a watch clears the hit, so KeyDispatchSeen has to be read before the next
// call. Null ends the watch.
void WatchKeyDispatch(const MSG* msg)
{
    Q().watchKey = msg;
    Q().watchHit = false;
}

bool KeyDispatchSeen() { return Q().watchHit; }

void RememberChar(WPARAM vk, wchar_t ch)
{
    auto& v = Q().pendingChars;
    // Tested before the insertion, so the list holds at most 65 entries; after that the oldest is
    // dropped for each new one.
    if (v.size() > 64)
        v.erase(v.begin());
    v.emplace_back(vk, ch);
}

}  // namespace rt::core

using namespace rt::core;
using rt::CurrentDriver;
using rt::PixelBuffer;

namespace rt {
// Registered message ids are kept, so numbers already handed out stay valid across a reset.
void ResetMessagesImpl()
{
    Q().posted.clear();
    Q().timers.clear();
    Q().internal.clear();
    Q().quitPending = false;
    Q().modalDepth = 0;
    Q().pendingChars.clear();
    Q().watchKey = nullptr;
}
int LastQuitCode() { return Q().lastQuitCode; }
std::uint64_t NextTimerDeadline() { return NextDeadline(); }
}  // namespace rt

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return FALSE;
    WaitForMessage(msg, hwnd, filterMin, filterMax);
    Q().current = *msg;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    MSG m;
    if (!TakeMessage(&m, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0))
        return FALSE;
    // A null msg is allowed; with PM_REMOVE the message is then simply discarded.
    if (msg)
        *msg = m;
    if (removeFlags & PM_REMOVE)
        Q().current = m;
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    auto& v = Q().pendingChars;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->first == msg->wParam) {
            wchar_t ch = it->second;
            v.erase(it);
            // A zero character uses up the remembered entry without posting anything.
            if (ch == 0)
                return FALSE;
            PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch),
                         msg->lParam);
            return TRUE;
        }
    }
    return FALSE;
}

namespace {
rt::MessageWatch g_watch = nullptr;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return 0;
    // A timer with a callback is served before the window checks, because its hwnd may be null. No
    // window procedure or watch sees it.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    Window* w = Find(msg->hwnd);
    if (!w)
        return 0;
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        NoteDispatched(*msg);
    Q().current = *msg;
    if (g_watch)
        g_watch(*msg, true);
    return CallWindowProcW(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !Find(hwnd))
        return FALSE;
    Q().posted.push_back(MSG{hwnd, msg, wParam, lParam, NowTick(), CursorPos()});
    CurrentDriver().Wake();
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    // Read before the watch runs, so that w is not used afterwards.
    WNDPROC proc = w->proc;
    if (g_watch)
        g_watch(MSG{hwnd, msg, wParam, lParam, NowTick(), LastPointerPos()}, false);
    return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    Q().quitPending = true;
    Q().quitCode = exitCode;
    CurrentDriver().Wake();
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name)
        return 0;
    auto& r = Q().registered;
    auto it = r.find(name);
    if (it != r.end())
        return it->second;
    // Names are never removed, so the map size gives each new name an unused number: the first
    // gets 0xC000, the second 0xC001.
    UINT id = 0xC000 + static_cast<UINT>(r.size());
    r[name] = id;
    return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (hwnd && !Find(hwnd))
        return 0;
    if (!hwnd && id == 0)
        id = Q().nextThreadTimer++;
    std::uint64_t due = CurrentDriver().Now() + std::max<UINT>(elapseMs, 1);
    // Setting the same window and id again rearms the existing timer instead of adding a second
    // one.
    for (Timer& t : Q().timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = elapseMs;
            t.due = due;
            t.proc = proc;
            return hwnd ? 1 : id;
        }
    }
    Q().timers.push_back(Timer{hwnd, id, elapseMs, due, proc});
    CurrentDriver().Wake();
    // Zero means failure, so a window timer with id 0 reports 1.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& t = Q().timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end())
        return FALSE;
    t.erase(it);
    // A WM_TIMER already in the queue is removed too, as the desktop does.
    auto& q = Q().posted;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
            q.end());
    return TRUE;
}

DWORD GetTickCount() { return NowTick(); }
DWORD GetMessagePos()
{
    // x goes into the low 16 bits and y into the high ones: (10, 20) gives 0x0014000A.
    return static_cast<DWORD>(MAKELPARAM(Q().current.pt.x, Q().current.pt.y));
}
LONG GetMessageTime() { return static_cast<LONG>(Q().current.time); }

namespace {
rt::MessageFilter g_filter = nullptr;
}

namespace rt {
void SetPreTranslateFilter(MessageFilter filter) { g_filter = filter; }
BOOL RunPreTranslateFilter(MSG* msg) { return g_filter ? g_filter(msg) : FALSE; }
void SetMessageWatch(MessageWatch watch) { g_watch = watch; }
}  // namespace rt
