/*
 * Simulates windows, browsers, mouse, keyboard and clock in memory so that tests can run the
 * runtime without a real screen. Windows are plain records that the runtime's calls update, and a
 * presented face is copied into its record, from which hit tests and pixel reads are answered. A
 * browser load is a task posted to the driver's queue; when it runs, it looks up the document and
 * reports progress through the browser's event interface. Time stands still until Wait or Advance
 * moves it. The input helpers feed the runtime and then pump, so the effects have settled when
 * they return.
 */
#include "runtime/drivers/null/null_driver.h"

#include <algorithm>
#include <cwctype>

#include "runtime/base/check.h"
#include "runtime/core/browser_host.h"
#include "runtime/core/runtime.h"

namespace rt::null {

// ---------------------------------------------------------------- NullBrowser

namespace {
// An address with a scheme ("name:..."); the tests' addresses without one
// stand for addresses relative to the page.
bool HasScheme(const std::wstring& url)
{
    // The colon must follow a run of scheme characters that begins with a letter: "about:blank"
    // passes, while ":x", "1a:b" and "a/b:c" count as relative.
    const std::size_t colon = url.find(L':');
    if (colon == std::wstring::npos || colon == 0 || !std::iswalpha(url[0]))
        return false;
    return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](wchar_t c) {
        // The range test comes first because iswalnum may accept letters outside ASCII, which a
        // scheme cannot contain.
        return (c < 0x80 && std::iswalnum(c)) || c == L'+' || c == L'-' || c == L'.';
    });
}
}  // namespace

NullBrowser::NullBrowser(NullDriver& driver, HWND topLevel, HWND host, IBrowserEvents* events)
    : m_driver(driver), m_topLevel(topLevel), m_host(host), m_events(events)
{
}

NullBrowser::~NullBrowser() { m_driver.Unregister(this); }

void NullBrowser::Navigate(const std::wstring& url)
{
    // A true result vetoes the navigation, which then leaves no trace: it is not recorded and a
    // load already under way goes on.
    if (m_events && m_events->OnBeforeNavigate(url, true, L""))
        return;
    m_navigations.push_back(url);
    m_loading = true;
    // Each top-level navigation takes a new serial, which makes older queued loads stale. After
    // two quick calls with serials 1 and 2, the first task finds 1 != 2 in RunLoad and does
    // nothing.
    std::uint64_t serial = ++m_loadSerial;
    NullDriver* driver = &m_driver;
    NullBrowser* self = this;
    m_driver.PostTask([driver, self, url, serial]() {
        // The browser may be destroyed before the task runs, so its pointer is only compared with
        // the driver's list, and followed only if found there.
        const auto& list = driver->Browsers();
        if (std::find(list.begin(), list.end(), self) != list.end())
            self->RunLoad(url, serial);
    });
}

void NullBrowser::PageShowsContent()
{
    // The latest navigation is reported even if its load has not finished, since content can show
    // before the document completes.
    if (m_events)
        m_events->OnFirstContent(m_navigations.empty() ? m_url : m_navigations.back());
}

void NullBrowser::Reload()
{
    // Goes through Navigate, so a reload can be vetoed and is recorded as another navigation.
    // Before the first load and after a crash there is no address, and nothing happens.
    if (!m_url.empty())
        Navigate(m_url);
}

void NullBrowser::RunLoad(const std::wstring& url, std::uint64_t serial)
{
    // The m_loading test also drops a load that was queued when the browser crashed, because Crash
    // leaves the serial unchanged.
    if (serial != m_loadSerial || !m_loading)
        return;  // a later navigation replaced this one
    const NullDocument* doc = m_driver.FindDocument(url);
    // m_loading stays true and the old address and title remain, as for a page that hangs.
    if (doc && doc->neverCompletes)
        return;
    if (doc && !doc->failure.empty()) {
        ShowError(url, doc->failure);
        return;
    }
    m_url = url;
    // An address with no registered document still loads successfully, without frames and with the
    // address as its title.
    m_title = doc ? doc->title : url;
    std::vector<std::wstring> frames = doc ? doc->frames : std::vector<std::wstring>{};
    int index = 0;
    for (const std::wstring& f : frames) {
        // The number is used up even when the frame is then refused: if the first of two frames is
        // vetoed, the second is still "frame1".
        std::wstring name = L"frame" + std::to_wstring(index++);
        if (!m_events || m_events->OnBeforeNavigate(f, false, name))
            continue;
        if (m_events)
            m_events->OnDocumentComplete(f, false);
        // A handler may have started another navigation. Leaving here keeps m_loading true for
        // that newer load.
        if (serial != m_loadSerial)
            return;
    }
    // Cleared before the last events, so that a handler that navigates can set it again without
    // this load undoing it.
    m_loading = false;
    if (m_events)
        m_events->OnTitleChanged(m_title);
    // Checked once more because the title handler may have navigated too. The top document
    // completes after its frames.
    if (m_events && serial == m_loadSerial)
        m_events->OnDocumentComplete(url, true);
}

void NullBrowser::ShowError(const std::wstring& url, const std::wstring& reason)
{
    // As the real engine does: the failure, then its error page for the
    // address, which completes like any document.
    const std::uint64_t serial = m_loadSerial;
    m_loading = false;
    if (m_events)
        m_events->OnLoadFailed(url, reason);
    // If the failure handler navigated elsewhere, the error page must not replace the address or
    // be recorded.
    if (serial != m_loadSerial)
        return;
    m_url = url;
    m_title = url;
    m_errorPages.push_back(url);
    if (m_events)
        m_events->OnDocumentComplete(url, true);
}

// Plays a navigation that the page itself starts; an empty frameName means the top document.
// Returns true only if the navigation goes ahead.
bool NullBrowser::PageNavigates(const std::wstring& url, const std::wstring& frameName, std::uint64_t gesture)
{
    bool top = frameName.empty();
    // An address such as "mailto:x", if it is no web address, is handed over as a page request
    // instead of being loaded. A frame may also load what IsFrameDocument accepts, and an address
    // without a scheme goes on as relative.
    if (HasScheme(url) && !browser::IsWebAddress(url) && (top || !browser::IsFrameDocument(url))) {
        if (m_events)
            m_events->OnPageRequest(PageRequest::OtherScheme, url, gesture);
        return false;
    }
    if (m_events && m_events->OnBeforeNavigate(url, top, frameName))
        return false;
    if (top) {
        m_navigations.push_back(url);
        m_loading = true;
        std::uint64_t serial = ++m_loadSerial;
        NullDriver* driver = &m_driver;
        NullBrowser* self = this;
        m_driver.PostTask([driver, self, url, serial]() {
            const auto& list = driver->Browsers();
            if (std::find(list.begin(), list.end(), self) != list.end())
                self->RunLoad(url, serial);
        });
    } else if (m_events) {
        // A frame's load has no serial and leaves m_loading alone; its completion is reported if
        // the browser is still listed and has events when the task runs.
        NullBrowser* self = this;
        NullDriver* driver = &m_driver;
        m_driver.PostTask([driver, self, url]() {
            const auto& list = driver->Browsers();
            if (std::find(list.begin(), list.end(), self) != list.end() && self->m_events)
                self->m_events->OnDocumentComplete(url, false);
        });
    }
    return true;
}

bool NullBrowser::PageRequests(PageRequest kind, const std::wstring& url, std::uint64_t gesture)
{
    return m_events && m_events->OnPageRequest(kind, url, gesture);
}

void NullBrowser::PageSetsTitle(const std::wstring& title)
{
    m_title = title;
    if (m_events)
        m_events->OnTitleChanged(title);
}

bool NullBrowser::PageMouse(POINT screen, input::Button button, bool down)
{
    return input::MouseFromBrowser(m_host, screen, button, down);
}

bool NullBrowser::RightClick(POINT pt)
{
    // The result is inverted: true means that no handler took the menu, which includes having no
    // event interface.
    return !(m_events && m_events->OnContextMenu(pt));
}

void NullBrowser::Crash()
{
    // Clearing the address turns Reload into a no-op, and clearing m_loading cancels a queued
    // load. The list of navigations is kept.
    m_url.clear();
    m_title.clear();
    m_loading = false;
    if (m_events)
        m_events->OnProcessGone();
}

// ---------------------------------------------------------------- NullDriver

NullDriver::NullDriver() = default;

NullDriver::~NullDriver()
{
    for (NullBrowser* b : m_browsers)
        b->Detach();
}

void NullDriver::CreateTopLevel(HWND hwnd, HWND owner)
{
    NullWindow w;
    w.hwnd = hwnd;
    w.owner = owner;
    m_windows[hwnd] = w;
}

void NullDriver::DestroyTopLevel(HWND hwnd)
{
    m_windows.erase(hwnd);
    // The stack, focus and grab hold bare handles, so they are cleared with the record; otherwise
    // WindowAt could go on returning a destroyed window that had the grab.
    m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), hwnd), m_stack.end());
    if (m_focus == hwnd)
        m_focus = nullptr;
    if (m_grab == hwnd)
        m_grab = nullptr;
}

NullWindow* NullDriver::Known(HWND hwnd)
{
    // The runtime hands the driver only windows it created and has not
    // destroyed since.
    auto it = m_windows.find(hwnd);
    if (!RT_CHECK(it != m_windows.end()))
        return nullptr;
    return &it->second;
}

void NullDriver::SetBounds(HWND hwnd, const RECT& r)
{
    if (NullWindow* w = Known(hwnd))
        w->bounds = r;
}

void NullDriver::SetVisible(HWND hwnd, bool visible)
{
    if (NullWindow* w = Known(hwnd))
        w->visible = visible;
}

void NullDriver::Minimize(HWND hwnd, bool minimized)
{
    if (NullWindow* w = Known(hwnd)) {
        w->minimized = minimized;
        // Restoring makes the window visible even if it was hidden before it was minimized.
        w->visible = !minimized;
    }
}

void NullDriver::SetOwner(HWND hwnd, HWND owner)
{
    if (NullWindow* w = Known(hwnd))
        w->owner = owner;
}

void NullDriver::SetTitle(HWND hwnd, const std::wstring& title)
{
    if (NullWindow* w = Known(hwnd))
        w->title = title;
}

void NullDriver::SetIcon(HWND hwnd, const PixelBuffer* icon)
{
    if (NullWindow* w = Known(hwnd))
        w->hasIcon = icon != nullptr && !icon->Empty();
}

void NullDriver::SetTaskbarButton(HWND hwnd, bool shown)
{
    if (NullWindow* w = Known(hwnd))
        w->taskbar = shown;
}

void NullDriver::Present(HWND hwnd, const Face& face)
{
    NullWindow* known = Known(hwnd);
    if (!known || !RT_CHECK(face.pixels != nullptr))
        return;
    // Like a real driver, take only the changed part of a face of the same
    // size, so that a wrongly tracked change shows as stale pixels.
    NullWindow& w = *known;
    const PixelBuffer& px = *face.pixels;
    // A change of size forces a full copy, because the partial copy below relies on both buffers
    // having the same row layout.
    if (face.whole || w.face.width != px.width || w.face.height != px.height) {
        w.face = px;
    } else {
        // The dirty rectangle is clipped to the face: with a width of 320, columns -3 to 500
        // become 0 to 319.
        for (LONG y = std::max<LONG>(face.dirty.top, 0); y < std::min<LONG>(face.dirty.bottom, px.height); ++y)
            for (LONG x = std::max<LONG>(face.dirty.left, 0); x < std::min<LONG>(face.dirty.right, px.width); ++x)
                w.face.Row(y)[x] = px.pixels[static_cast<std::size_t>(y) * px.width + x];
        // The fine copy of a scaled desktop's face, the same way.
        const int n = px.fineScale;
        if (!px.HasFine()) {
            w.face.DropFine();
        } else if (w.face.fineScale != n || !w.face.HasFine()) {
            // A fine copy that is new or has another scale is taken whole, since the old one has
            // no matching layout to patch.
            w.face.fineScale = n;
            w.face.fine = px.fine;
        } else {
            // Dirty edges scale with the face: at width 100 and scale 2 a fine row holds 200
            // pixels, and dirty columns 10 to 19 become 20 to 39.
            const std::size_t row = static_cast<std::size_t>(px.width) * n;
            for (LONG y = std::max<LONG>(face.dirty.top, 0) * n; y < std::min<LONG>(face.dirty.bottom, px.height) * n; ++y)
                for (LONG x = std::max<LONG>(face.dirty.left, 0) * n; x < std::min<LONG>(face.dirty.right, px.width) * n; ++x)
                    w.face.fine[y * row + x] = px.fine[y * row + x];
        }
    }
    // The face remains the caller's. Its address, buffers and size are noted so that
    // CheckLentFaces can tell whether it changed before the next Present.
    w.lent = face.pixels;
    w.lentData = px.pixels.data();
    w.lentFine = px.fine.data();
    w.lentWidth = px.width;
    w.lentHeight = px.height;
    w.lastWhole = face.whole;
    w.lastDirty = face.dirty;
    w.lastAlphaChanged = face.alphaChanged;
    // Must run before the mode and input rectangles are overwritten below, as it compares the new
    // face with the previous ones. An opaque face keeps the old shape, which WindowAt ignores in
    // that mode.
    if (face.mode != FaceMode::Opaque && (w.mode != face.mode || InputShapeMayChange(face, w.inputRects)))
        w.inputShape = InputShape(face);
    w.mode = face.mode;
    w.inputRects = face.inputRects;
    ++w.presents;
}

bool NullDriver::RunTasks()
{
    bool ran = false;
    while (!m_tasks.empty()) {
        // Taken off the queue before it runs, because a task may post more tasks or pump again.
        // Tasks posted meanwhile run in this same loop.
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        task();
        ran = true;
    }
    return ran;
}

void NullDriver::CheckLentFaces()
{
    for (auto& [hwnd, w] : m_windows) {
        if (!w.lent)
            continue;
        if (w.lent->pixels.data() != w.lentData || w.lent->fine.data() != w.lentFine ||
            w.lent->width != w.lentWidth || w.lent->height != w.lentHeight) {
            m_faceFaults.push_back("the face of window " + std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)) +
                                   " moved or changed size before it was handed over again");
            // Forgetting the face reports each change once; the next Present starts the watch
            // again.
            w.lent = nullptr;
        }
    }
}

void NullDriver::Wait(std::uint64_t deadline)
{
    CheckLentFaces();
    if (!m_script.empty()) {
        // One scripted action per call, ahead of queued tasks, so that the caller can respond to
        // it before the next one.
        auto action = std::move(m_script.front());
        m_script.pop_front();
        action();
        return;
    }
    if (RunTasks())
        return;
    // With nothing else to do, time jumps to the deadline: at 100, a deadline of 150 sets the
    // clock to 150, while one of 80 leaves it. UINT64_MAX means no deadline.
    if (deadline != UINT64_MAX && deadline <= m_waitLimit) {
        m_now = std::max(m_now, deadline);
        return;
    }
    // Throwing ends a test that would otherwise hang.
    throw WaitedForever("the program waits for input that the test never gives");
}

std::unique_ptr<IBrowserEngine> NullDriver::CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events)
{
    auto b = std::make_unique<NullBrowser>(*this, topLevel, host, events);
    // The list does not own the browser; the caller does, and the browser's destructor takes it
    // off the list.
    m_browsers.push_back(b.get());
    return b;
}

void NullDriver::Unregister(NullBrowser* browser)
{
    m_browsers.erase(std::remove(m_browsers.begin(), m_browsers.end(), browser), m_browsers.end());
}

bool NullDriver::OpenUri(const std::wstring& uri)
{
    // Recorded even when the call is set to fail, unlike OpenSchemeUri, which records only what a
    // handler accepts.
    openedUris.push_back(uri);
    return openUriSucceeds;
}

bool NullDriver::OpenSchemeUri(const std::wstring& uri)
{
    std::wstring scheme = uri.substr(0, uri.find(L':'));
    // Only the address is lowered, so entries in schemeHandlers must be lower case: "MAILTO:x"
    // matches "mailto".
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](wchar_t c) { return std::towlower(c); });
    if (std::find(schemeHandlers.begin(), schemeHandlers.end(), scheme) == schemeHandlers.end())
        return false;
    openedSchemeUris.push_back(uri);
    return true;
}

const NullDocument* NullDriver::FindDocument(const std::wstring& url) const
{
    auto it = m_documents.find(url);
    return it == m_documents.end() ? nullptr : &it->second;
}

NullBrowser* NullDriver::BrowserOf(HWND host) const
{
    for (NullBrowser* b : m_browsers)
        if (b->Host() == host)
            return b;
    return nullptr;
}

const NullWindow* NullDriver::Native(HWND hwnd) const
{
    // Unlike Known, an unknown handle is an ordinary answer here and trips no check.
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

void NullDriver::Pump()
{
    for (int guard = 0; guard < 1000000; ++guard) {
        bool any = RunTasks();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // Quitting ends the pump at once, leaving any later messages and tasks queued.
            if (msg.message == WM_QUIT)
                return;
            if (!RunPreTranslateFilter(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Tasks posted by a message's handler run before the next message is taken.
            RunTasks();
        }
        // Ends only after a full round that found neither task nor message, since each can give
        // rise to the other.
        if (!any && m_tasks.empty())
            return;
    }
    throw std::runtime_error("null driver: messages never stop coming");
}

void NullDriver::Advance(std::uint64_t ms)
{
    std::uint64_t target = m_now + ms;
    for (;;) {
        Pump();
        // Time moves from deadline to deadline instead of in one jump: advancing 100 from 0 with
        // timers at 30 and 70 pumps at 0, 30, 70 and 100.
        std::uint64_t next = NextTimerDeadline();
        if (next > target)
            break;
        m_now = std::max(m_now, next);
    }
    m_now = target;
    Pump();
}

HWND NullDriver::WindowAt(POINT screen) const
{
    if (m_grab)
        return m_grab;
    // The last entry of the stack is the topmost window, so the search runs backwards; ScreenPixel
    // paints the same list forwards.
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
        const NullWindow* w = Native(*it);
        if (!w || !w->visible || !PtInRect(&w->bounds, screen))
            continue;
        // Input shapes are relative to the window: for one at (200,100), screen point (215,130) is
        // tested as (15,30). A miss falls through to the window below.
        const POINT p{screen.x - w->bounds.left, screen.y - w->bounds.top};
        if (w->mode == FaceMode::Opaque ||
            std::any_of(w->inputShape.begin(), w->inputShape.end(), [p](const RECT& r) { return PtInRect(&r, p); }))
            return *it;
    }
    return nullptr;
}

void NullDriver::MoveMouse(POINT screen)
{
    m_cursor = screen;
    input::MouseMove(WindowAt(screen), screen);
    Pump();
}

void NullDriver::Press(POINT screen, input::Button button)
{
    m_cursor = screen;
    input::MouseButton(WindowAt(screen), screen, button, true, false);
    Pump();
}

void NullDriver::Release(POINT screen, input::Button button)
{
    m_cursor = screen;
    input::MouseButton(WindowAt(screen), screen, button, false, false);
    Pump();
}

void NullDriver::Click(POINT screen, input::Button button)
{
    MoveMouse(screen);
    Press(screen, button);
    Release(screen, button);
}

void NullDriver::DoubleClick(POINT screen)
{
    Click(screen);
    m_cursor = screen;
    // The second press carries the double-click flag, giving down, up, double down, up. The window
    // is looked up afresh because the first click may have changed what lies there.
    input::MouseButton(WindowAt(screen), screen, input::Button::Left, true, true);
    Pump();
    Release(screen);
}

void NullDriver::Key(UINT vk, wchar_t ch, bool alt)
{
    input::Key(vk, true, alt, ch);
    Pump();
    input::Key(vk, false, alt, 0);
    Pump();
}

bool NullDriver::KeyOnPage(NullBrowser* browser, UINT vk, wchar_t ch, bool alt)
{
    // Counted before the key is sent and again before pumping, so that only this key press can
    // count as received.
    std::size_t before = browser->KeysDelivered().size();
    bool pass = input::KeyFromBrowser(browser->Host(), vk, true, alt, ch);
    // Keys that go on reach the page; the view records each key once.
    bool received = browser->KeysDelivered().size() > before;
    Pump();
    input::KeyFromBrowser(browser->Host(), vk, false, alt, 0);
    Pump();
    return pass && received;
}

std::uint32_t NullDriver::ScreenPixel(POINT p) const
{
    std::uint32_t out = kDesktopColour;
    for (HWND h : m_stack) {
        auto it = m_windows.find(h);
        if (it == m_windows.end() || !it->second.visible)
            continue;
        const NullWindow& w = it->second;
        int x = p.x - w.bounds.left, y = p.y - w.bounds.top;
        if (x < 0 || y < 0 || x >= w.face.width || y >= w.face.height)
            continue;
        std::uint32_t s = w.face.At(x, y);
        std::uint32_t a = s >> 24;
        // Colours are taken as already multiplied by alpha, so the source is added unscaled:
        // 0x80800000 over white gives red 128 + 127 = 255 and green 0 + 127 = 127.
        auto mix = [a](std::uint32_t src, std::uint32_t dst) { return src + dst * (255 - a) / 255; };
        std::uint32_t r = mix((s >> 16) & 0xFF, (out >> 16) & 0xFF);
        std::uint32_t g = mix((s >> 8) & 0xFF, (out >> 8) & 0xFF);
        std::uint32_t b = mix(s & 0xFF, out & 0xFF);
        // The clamp keeps a channel brighter than its alpha from spilling into its neighbour.
        out = 0xFF000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
    }
    return out;
}

}  // namespace rt::null
