// Browser host windows: a child window whose rectangle and visibility the
// driver's web view follows, and through which keys reach the page.
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "runtime/core/browser_host.h"
#include "runtime/core/driver.h"

namespace rt::browser {

const wchar_t kHostClassName[] = L"rtBrowserHost";

bool DecidePageRequest(PageRequest kind, const std::wstring& url, std::uint64_t gesture, bool viewShown,
                       std::uint64_t* lastGesture)
{
    switch (kind) {
    case PageRequest::NewWindow:
    case PageRequest::Download:
        // Only the player's own click or key, only for a web address, and at
        // most once for one click: a page cannot flood the desktop.
        if (gesture == 0 || !viewShown || !IsWebAddress(url) || gesture == *lastGesture)
            return false;
        *lastGesture = gesture;
        return true;
    case PageRequest::OtherScheme:
        if (gesture == 0 || !viewShown || !MayHandToDesktop(url) || gesture == *lastGesture)
            return false;
        *lastGesture = gesture;
        return true;
    case PageRequest::Print:
        // The engine's print dialog is modal over the whole program and would
        // keep the player from closing it; a game has nothing to print.
        return false;
    }
    return false;
}

namespace {

// The message that brings a host window its engine's next notice.
UINT NoticeMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"rtBrowserNotice");
    return message;
}

// The engine of one host window. The engine reports its events to this
// relay. Questions whose answer the engine needs at once (may a navigation
// go on, may a menu show, may the page have what it asks for) are passed on
// to the host's object and answered there and then. Notices (a document
// completed, the title changed, the content process ended, a load failed)
// wait in the relay's queue and reach the host through a posted message,
// one each, as every other event of a driver does; the queue runs through
// before the next question, so the host sees everything in the order the
// engine reported it. Nothing is passed on once the host's object has
// detached, so an engine never calls into an object that is gone.
class HostEntry final : public IBrowserEvents {
public:
    IBrowserEvents* target = nullptr;
    std::unique_ptr<IBrowserEngine> engine;
    int depth = 0;  // events being reported or notices delivered right now

    bool OnBeforeNavigate(const std::wstring& url, bool topLevel, const std::wstring& frameName) override
    {
        Reporting r(*this);
        DeliverNotices();
        return target ? target->OnBeforeNavigate(url, topLevel, frameName) : false;
    }
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override
    {
        Queue(Notice{Notice::DocumentComplete, url, {}, topLevel});
    }
    void OnTitleChanged(const std::wstring& title) override
    {
        Queue(Notice{Notice::TitleChanged, {}, CleanTitle(title), false});
    }
    bool OnContextMenu(POINT pt) override
    {
        Reporting r(*this);
        DeliverNotices();
        return target ? target->OnContextMenu(pt) : false;
    }
    void OnProcessGone() override { Queue(Notice{Notice::ProcessGone, {}, {}, false}); }
    // Decided here, for every host alike; a granted new window or download
    // opens in the default browser, a granted address off the web in the
    // desktop's handler for its scheme.
    bool OnPageRequest(PageRequest kind, const std::wstring& url, std::uint64_t gesture) override
    {
        Reporting r(*this);
        DeliverNotices();
        if (!DecidePageRequest(kind, url, gesture, HostShown(), &lastGesture))
            return false;
        if (kind == PageRequest::OtherScheme)
            return CurrentDriver().OpenSchemeUri(url);
        if (kind == PageRequest::NewWindow || kind == PageRequest::Download)
            CurrentDriver().OpenUri(url);
        return true;
    }
    void OnLoadFailed(const std::wstring& url, const std::wstring& reason) override
    {
        Queue(Notice{Notice::LoadFailed, url, reason, false});
    }
    void OnFirstContent(const std::wstring& url) override { Queue(Notice{Notice::FirstContent, url, {}, true}); }

    // Passes the oldest waiting notice on to the host's object.
    void DeliverNext()
    {
        if (notices.empty())
            return;  // delivered already, before a question
        Reporting r(*this);
        Notice n = std::move(notices.front());
        notices.pop_front();
        if (!target)
            return;
        switch (n.kind) {
        case Notice::DocumentComplete: target->OnDocumentComplete(n.url, n.topLevel); break;
        case Notice::TitleChanged: target->OnTitleChanged(n.text); break;
        case Notice::ProcessGone: target->OnProcessGone(); break;
        case Notice::LoadFailed: target->OnLoadFailed(n.url, n.text); break;
        case Notice::FirstContent: target->OnFirstContent(n.url); break;
        }
    }

    HWND host = nullptr;
    std::uint64_t lastGesture = 0;

private:
    struct Notice {
        enum Kind { DocumentComplete, TitleChanged, ProcessGone, LoadFailed, FirstContent } kind;
        std::wstring url;
        std::wstring text;  // the title, or the reason a load failed
        bool topLevel;
    };

    void Queue(Notice notice)
    {
        notices.push_back(std::move(notice));
        ::PostMessageW(host, NoticeMessage(), 0, 0);
    }
    // Runs the queue through (the posted messages then find it empty).
    void DeliverNotices()
    {
        while (!notices.empty() && target)
            DeliverNext();
    }
    // The host window and its top-level window are both on screen.
    bool HostShown() const
    {
        HWND root = ::GetAncestor(host, GA_ROOT);
        return ::IsWindowVisible(host) && (!root || (::IsWindowVisible(root) && !::IsIconic(root)));
    }
    struct Reporting {
        explicit Reporting(HostEntry& e) : entry(e) { ++entry.depth; }
        ~Reporting() { --entry.depth; }
        HostEntry& entry;
    };

    std::deque<Notice> notices;
};

struct HostState {
    std::unordered_map<HWND, std::unique_ptr<HostEntry>> hosts;
    // Entries whose host window went while their engine was reporting an
    // event: the engine's code is still running, so it is freed later.
    std::vector<std::unique_ptr<HostEntry>> graveyard;
};

HostState& State()
{
    static auto* state = new HostState;
    return *state;
}

HostEntry* EntryOf(HWND host)
{
    auto& hosts = State().hosts;
    auto it = hosts.find(host);
    return it == hosts.end() ? nullptr : it->second.get();
}

void Release(HWND host)
{
    auto& hosts = State().hosts;
    auto it = hosts.find(host);
    if (it == hosts.end())
        return;
    std::unique_ptr<HostEntry> entry = std::move(it->second);
    hosts.erase(it);
    entry->target = nullptr;
    if (entry->depth > 0)
        State().graveyard.push_back(std::move(entry));
}

// Whether the host shows inside its top-level window: it and every parent
// below the top-level window are visible. The top-level window's own
// visibility is its native window's business.
bool ShownInRoot(HWND host, HWND root, std::optional<bool> showing)
{
    bool own = showing ? *showing : (::GetWindowLongW(host, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE)) != 0;
    if (!own)
        return false;
    for (HWND h = ::GetAncestor(host, GA_PARENT); h && h != root; h = ::GetAncestor(h, GA_PARENT)) {
        if (!(::GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE)))
            return false;
    }
    return true;
}

// Places the web view over the host: its rectangle in the coordinates of the
// host's top-level window, and its visibility.
void Follow(HWND host, std::optional<bool> showing = std::nullopt)
{
    HostEntry* entry = EntryOf(host);
    if (!entry || !entry->engine)
        return;
    HWND root = ::GetAncestor(host, GA_ROOT);
    RECT rect{}, rootRect{};
    ::GetWindowRect(host, &rect);
    ::GetWindowRect(root ? root : host, &rootRect);
    ::OffsetRect(&rect, -rootRect.left, -rootRect.top);
    entry->engine->SetBounds(rect);
    entry->engine->SetVisible(ShownInRoot(host, root, showing));
}

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == NoticeMessage()) {
        if (HostEntry* entry = EntryOf(hwnd))
            entry->DeliverNext();
        return 0;
    }
    switch (msg) {
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_MOVE:
        Follow(hwnd);
        break;
    case WM_SHOWWINDOW:
        // Sent before the visibility changes: the new state is in wParam.
        Follow(hwnd, wParam != 0);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (HostEntry* entry = EntryOf(hwnd); entry && entry->engine) {
            MSG key{hwnd, msg, wParam, lParam, static_cast<DWORD>(::GetMessageTime()), POINT{0, 0}};
            DWORD pos = ::GetMessagePos();
            key.pt = POINT{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
            entry->engine->DeliverKey(key);
        }
        // System keys (Alt+F4) keep their meaning for the window as well.
        if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR)
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        if (HostEntry* entry = EntryOf(hwnd); entry && entry->engine)
            entry->engine->Focus();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the web view covers the whole window
    case WM_NCDESTROY:
        Release(hwnd);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterHostClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClassName;
    registered = ::RegisterClassW(&wc) != 0;
}

IBrowserEngine* AttachEngine(HWND host, IBrowserEvents* events)
{
    if (!::IsWindow(host))
        return nullptr;
    CollectGarbage();
    auto entry = std::make_unique<HostEntry>();
    entry->target = events;
    entry->host = host;
    HWND root = ::GetAncestor(host, GA_ROOT);
    entry->engine = CurrentDriver().CreateBrowser(root ? root : host, host, entry.get());
    if (!entry->engine)
        return nullptr;
    IBrowserEngine* engine = entry->engine.get();
    Release(host);
    State().hosts[host] = std::move(entry);
    Follow(host);
    return engine;
}

IBrowserEngine* EngineOf(HWND host)
{
    HostEntry* entry = EntryOf(host);
    return entry ? entry->engine.get() : nullptr;
}

void DetachEvents(HWND host)
{
    if (HostEntry* entry = EntryOf(host))
        entry->target = nullptr;
}

void CollectGarbage()
{
    auto& graveyard = State().graveyard;
    std::erase_if(graveyard, [](const std::unique_ptr<HostEntry>& e) { return e->depth == 0; });
}

}  // namespace rt::browser
