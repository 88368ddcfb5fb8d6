// The null driver: headless and deterministic. Faces land in memory where a
// test reads them pixel by pixel; time is a virtual clock that the test
// advances; mouse, keyboard and the browser are scripted by the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/driver.h"

namespace rt::null {

// A document the scripted browser can load.
struct NullDocument {
    std::wstring url;
    std::wstring title;
    std::vector<std::wstring> frames;  // addresses of frame documents, loaded with it
    bool neverCompletes = false;       // the load starts and never finishes
    std::wstring failure;              // not empty: the load fails for this reason
};

class NullDriver;

// The scripted browser: loads documents from the driver's table and reports
// navigations and completed documents in the order the real engine does:
// before-navigate for the top document, then for each frame before-navigate and
// its completion, then the title, then the top document's completion.
class NullBrowser : public IBrowserEngine {
public:
    NullBrowser(NullDriver& driver, HWND topLevel, HWND host, IBrowserEvents* events);
    ~NullBrowser() override;

    void Navigate(const std::wstring& url) override;
    void Reload() override;
    void Stop() override { m_loading = false; }
    void SetBounds(const RECT& rect) override { m_bounds = rect; }
    void SetVisible(bool visible) override { m_visible = visible; }
    void SetScrollbarsHidden(bool hidden) override { m_scrollbarsHidden = hidden; }
    void Focus() override { ++m_focusCount; }
    void DeliverKey(const MSG& msg) override { m_keys.push_back(msg); }
    std::wstring Url() const override { return m_url; }
    std::wstring Title() const override { return m_title; }
    void ShowError(const std::wstring& url, const std::wstring& reason) override;

    // What the page does: a navigation of the top document (frameName empty)
    // or of a named frame, by itself or for the player's input `gesture`.
    // Returns false when the host cancelled it. The top document goes to web
    // addresses only, a frame also to a document of its own
    // (rt::browser::IsFrameDocument): any other address with a scheme is a
    // page's request (PageRequest::OtherScheme) and the page stays.
    bool PageNavigates(const std::wstring& url, const std::wstring& frameName = L"", std::uint64_t gesture = 0);
    // A right click on the page at a point of the view; true when a menu shows.
    bool RightClick(POINT pt);
    // The player clicks or presses a key on the page: a new input that the
    // page's requests may name. Returns its id.
    std::uint64_t PlayerInput() { return ++m_inputSerial; }
    // The page asks for a new window, a download or printing, for the
    // player's input `gesture` (0: none). True when the host granted it.
    bool PageRequests(PageRequest kind, const std::wstring& url, std::uint64_t gesture);
    // The page sets its title.
    void PageSetsTitle(const std::wstring& title);
    // A mouse button on the page at a screen point; true when the page gets it.
    bool PageMouse(POINT screen, input::Button button, bool down);
    // The content process dies.
    void Crash();
    // The top document shows its first content (while it loads on).
    void PageShowsContent();

    HWND Host() const { return m_host; }
    HWND TopLevel() const { return m_topLevel; }
    const RECT& Bounds() const { return m_bounds; }
    bool Visible() const { return m_visible; }
    bool ScrollbarsHidden() const { return m_scrollbarsHidden; }
    int FocusCount() const { return m_focusCount; }
    const std::vector<MSG>& KeysDelivered() const { return m_keys; }
    std::vector<std::wstring>& Navigations() { return m_navigations; }  // loads started
    const std::vector<std::wstring>& ErrorPages() const { return m_errorPages; }  // their addresses
    bool Loading() const { return m_loading; }
    void Detach() { m_events = nullptr; }

private:
    friend class NullDriver;
    void RunLoad(const std::wstring& url, std::uint64_t serial);

    NullDriver& m_driver;
    HWND m_topLevel;
    HWND m_host;
    IBrowserEvents* m_events;
    RECT m_bounds{};
    bool m_visible = true;
    bool m_scrollbarsHidden = false;
    bool m_loading = false;
    int m_focusCount = 0;
    std::uint64_t m_loadSerial = 0;
    std::uint64_t m_inputSerial = 0;
    std::wstring m_url;
    std::wstring m_title;
    std::vector<MSG> m_keys;
    std::vector<std::wstring> m_navigations;
    std::vector<std::wstring> m_errorPages;
};

// What the driver knows of one top-level window.
struct NullWindow {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    RECT bounds{};
    bool visible = false;
    bool minimized = false;
    bool taskbar = false;
    std::wstring title;
    PixelBuffer face;
    FaceMode mode = FaceMode::Opaque;
    std::vector<RECT> inputRects;
    // Where the window takes the mouse when its face is not opaque (window
    // coordinates), kept as a display keeps it: worked out again only when a
    // hand-over may change it.
    std::vector<RECT> inputShape;
    int presents = 0;
    bool hasIcon = false;
    // The last hand-over: whether it was whole, and the changed area if not.
    bool lastWhole = true;
    RECT lastDirty{};
    bool lastAlphaChanged = true;
    // The face the runtime lent last, and where its pixels were and how large
    // it was then; nullptr once it is no longer lent.
    const PixelBuffer* lent = nullptr;
    const std::uint32_t* lentData = nullptr;
    const std::uint32_t* lentFine = nullptr;  // where its fine copy was (scaled desktops)
    int lentWidth = 0;
    int lentHeight = 0;
};

// Thrown when the program waits for input that the test never gives.
struct WaitedForever : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class NullDriver : public Driver {
public:
    NullDriver();
    ~NullDriver() override;

    // ---- Driver
    void CreateTopLevel(HWND hwnd, HWND owner) override;
    void DestroyTopLevel(HWND hwnd) override;
    void SetBounds(HWND hwnd, const RECT& screenRect) override;
    void SetVisible(HWND hwnd, bool visible) override;
    void Minimize(HWND hwnd, bool minimized) override;
    void SetOwner(HWND hwnd, HWND owner) override;
    void Restack(const std::vector<HWND>& bottomToTop) override { m_stack = bottomToTop; }
    void Focus(HWND hwnd) override { m_focus = hwnd; }
    void SetTitle(HWND hwnd, const std::wstring& title) override;
    void SetIcon(HWND hwnd, const PixelBuffer* icon) override;
    void SetTaskbarButton(HWND hwnd, bool shown) override;
    void Present(HWND hwnd, const Face& face) override;
    std::uint64_t Now() override { return m_now; }
    void Wait(std::uint64_t deadline) override;
    void Wake() override {}
    POINT CursorPos() override { return m_cursor; }
    void SetCursorPos(POINT pt) override { m_cursor = pt; }
    RECT WorkArea() override { return m_workArea; }
    SIZE ScreenSize() override { return m_screen; }
    void GrabPointer(HWND hwnd, bool grab) override { m_grab = grab ? hwnd : nullptr; }
    std::unique_ptr<IBrowserEngine> CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events) override;
    bool StoresPageData() override { return storesPageData; }
    bool OpenUri(const std::wstring& uri) override;
    bool OpenSchemeUri(const std::wstring& uri) override;
    void ShowMessage(const std::wstring& caption, const std::wstring& text) override
    {
        shownMessages.push_back({caption, text});
    }
    IUrlCacheStore* UrlCache() override { return m_urlCache; }

    // ---- the test's side
    // Runs every message, browser task and paint that is due now.
    void Pump();
    // Moves the virtual clock forward, firing timers in order as it goes.
    void Advance(std::uint64_t ms);
    // Moves the virtual clock forward and runs nothing, as when the program's
    // loop was held up: what fell due meanwhile comes at the next Pump.
    void Stall(std::uint64_t ms) { m_now += ms; }
    // Time up to which a modal loop may wait for timers before it counts as stuck.
    void SetWaitLimit(std::uint64_t ms) { m_waitLimit = ms; }

    void MoveMouse(POINT screen);
    void Press(POINT screen, input::Button button = input::Button::Left);
    void Release(POINT screen, input::Button button = input::Button::Left);
    void Click(POINT screen, input::Button button = input::Button::Left);
    void DoubleClick(POINT screen);
    // A key press and release on the focus window (alt: with the Alt key held).
    void Key(UINT vk, wchar_t ch = 0, bool alt = false);
    // A key pressed inside a web view; returns true when the page received it.
    bool KeyOnPage(NullBrowser* browser, UINT vk, wchar_t ch = 0, bool alt = false);
    // Input given while the program runs a modal loop (menus, dragging): each
    // action runs when the program next waits.
    void QueueInput(std::function<void()> action) { m_script.push_back(std::move(action)); }
    bool ScriptEmpty() const { return m_script.empty(); }

    void AddDocument(NullDocument doc) { m_documents[doc.url] = std::move(doc); }
    const NullDocument* FindDocument(const std::wstring& url) const;
    const std::vector<NullBrowser*>& Browsers() const { return m_browsers; }
    NullBrowser* BrowserOf(HWND host) const;

    // Checks that every face the runtime has lent is still where it was and
    // as large (see Face); a display would draw from it now. A fault is
    // recorded, once per hand-over. Runs whenever the driver waits.
    void CheckLentFaces();
    const std::vector<std::string>& FaceFaults() const { return m_faceFaults; }

    const NullWindow* Native(HWND hwnd) const;
    const std::map<HWND, NullWindow>& Natives() const { return m_windows; }
    const std::vector<HWND>& Stack() const { return m_stack; }
    HWND FocusedNative() const { return m_focus; }
    // The window that gets the pointer's input at a screen point, decided as
    // a display server does: the window holding a pointer grab, else the
    // topmost shown window whose bounds and input shape hold the point.
    HWND WindowAt(POINT screen) const;
    HWND Grabbed() const { return m_grab; }
    // The desktop as a person would see it: visible windows composed bottom to
    // top over the desktop colour (opaque ARGB).
    std::uint32_t ScreenPixel(POINT screen) const;
    static constexpr std::uint32_t kDesktopColour = 0xFF204060u;

    // Whether the scripted engine counts as keeping page data on disk, so
    // that the runtime chooses the profile storage first (off: nothing of
    // the test's home is touched).
    bool storesPageData = false;
    std::vector<std::wstring> openedUris;
    bool openUriSucceeds = true;
    // Addresses handed to the desktop's scheme handlers, and the schemes
    // (lower case) the desktop has a handler for.
    std::vector<std::wstring> openedSchemeUris;
    std::vector<std::wstring> schemeHandlers;

    struct ShownMessage {
        std::wstring caption, text;
    };
    std::vector<ShownMessage> shownMessages;
    void SetUrlCache(IUrlCacheStore* store) { m_urlCache = store; }
    void SetWorkArea(RECT r) { m_workArea = r; }
    void SetScreenSize(SIZE s) { m_screen = s; }

    // Browser loads run as tasks of the driver.
    void PostTask(std::function<void()> task) { m_tasks.push_back(std::move(task)); }
    void Unregister(NullBrowser* browser);

private:
    bool RunTasks();
    // The window the runtime names in a call of the table (asserted to exist).
    NullWindow* Known(HWND hwnd);

    std::uint64_t m_now = 1000;
    std::uint64_t m_waitLimit = UINT64_MAX;
    POINT m_cursor{-1, -1};
    RECT m_workArea{0, 0, 1920, 1040};
    SIZE m_screen{1920, 1080};
    std::map<HWND, NullWindow> m_windows;
    std::vector<HWND> m_stack;
    HWND m_focus = nullptr;
    HWND m_grab = nullptr;
    std::deque<std::function<void()>> m_script;
    std::deque<std::function<void()>> m_tasks;
    std::map<std::wstring, NullDocument> m_documents;
    std::vector<NullBrowser*> m_browsers;
    IUrlCacheStore* m_urlCache = nullptr;
    std::vector<std::string> m_faceFaults;
};

}  // namespace rt::null
