// The one table through which the window system reaches a display. Two drivers
// implement it: the null driver (headless, virtual clock, scripted input and
// browser) and the gtk driver (GTK 3 windows, WebKitGTK web views).
//
// Driver to runtime: the driver never calls the program's classes. It reports
// input and window events through the functions of rt::input (below), which
// turn them into messages posted or sent to window handles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/pixels.h"
#include "runtime/base/winapi.h"

namespace rt {

// How a top-level window's pixels are shown.
enum class FaceMode {
    Opaque,         // ordinary window painted by the runtime (frames, dialogs)
    PerPixelAlpha,  // UpdateLayeredWindow: premultiplied face, input only where alpha > 0
    ColorKey,       // SetLayeredWindowAttributes(LWA_COLORKEY): key-coloured pixels are transparent
};

// A face handed to the driver: the whole window, top-down, premultiplied ARGB.
// On a scaled desktop its pixels may carry a fine copy drawn at the desktop's
// scale (PixelBuffer::fine), which a driver shows instead of enlarging them.
// Its pixels are lent, not given: the runtime keeps them where they are, at
// the same size, until it hands the same window another face or destroys the
// window. Until then the driver may draw from them directly (the gtk driver
// does for layered faces) or copy what it needs; it never uses them later.
// The null driver checks that the runtime keeps its side of this.
// For ColorKey faces the runtime has already turned key-coloured pixels into
// transparent ones; inputRects (window coordinates) say where the window takes
// the mouse: for PerPixelAlpha and ColorKey faces, the driver takes input only
// inside them (for ColorKey: where the pixel is not transparent or a child lies).
struct Face {
    const PixelBuffer* pixels = nullptr;
    FaceMode mode = FaceMode::Opaque;
    std::vector<RECT> inputRects;  // extra rectangles that always take input
    // What changed since the face was last handed over. A driver that keeps
    // a copy may update just `dirty` and keep its input shape unless
    // `alphaChanged`; with `whole` set it must take everything.
    bool whole = true;
    RECT dirty{};
    bool alphaChanged = true;
};

// Where a shown face takes the mouse. One rule for every display and for the
// runtime's own hit test: an opaque face everywhere; any other face where its
// pixel is not wholly transparent, and inside its input rectangles.
bool FaceTakesInput(const Face& face, POINT inWindow);
// The same rule as the input shape a display applies to a face that is not
// opaque: rectangles in window coordinates, runs of input-taking pixels row
// by row (rows that repeat the row above make its rectangles taller), then
// the face's input rectangles.
std::vector<RECT> InputShape(const Face& face);
// Whether a face handed over may have another input shape than the face
// before it, whose input rectangles were `rectsBefore`.
bool InputShapeMayChange(const Face& face, const std::vector<RECT>& rectsBefore);

// What a page may ask for beyond its own view. The runtime decides (see
// rt::browser::DecidePageRequest); the engine never grants one by itself.
enum class PageRequest {
    NewWindow,  // a link or script opening a new window
    Download,   // a response the engine would save to a file
    Print,      // window.print() or the like
    // The top document sent to an address off the web (mailto:, tel:, an
    // unknown scheme): never loaded in the view, which stays as it is; one
    // the player clicked for may go to the desktop's handler for its scheme.
    OtherScheme,
};

// Events that a browser engine reports to its host view. All calls come on the
// GUI thread. The engine calls the runtime's relay for its host window, which
// answers the questions (before-navigate, context menu, page requests) at
// once and brings the notices to the host window as posted messages, in the
// order the engine reported them; the framework's CHtmlView and CDHtmlDialog
// adapters implement this interface to receive both.
class IBrowserEvents {
public:
    virtual ~IBrowserEvents() = default;
    // Before a navigation of the top document or of a frame; true cancels it.
    virtual bool OnBeforeNavigate(const std::wstring& url, bool topLevel, const std::wstring& frameName) = 0;
    // A document has finished loading (top document or a frame), once each.
    virtual void OnDocumentComplete(const std::wstring& url, bool topLevel) = 0;
    // The top document's title changed.
    virtual void OnTitleChanged(const std::wstring& title) = 0;
    // A context menu is requested at a point (view coordinates); true: show none.
    virtual bool OnContextMenu(POINT pt) = 0;
    // The engine's content process ended unexpectedly.
    virtual void OnProcessGone() = 0;
    // The page asks for a new window, a download or printing. `gesture`
    // identifies the player's input (a click or key on the view) that led to
    // it, 0 when there was none. True grants it; what granting means is the
    // engine's: a new window or a download is handed to the default browser
    // by the host, a print is shown by the engine.
    virtual bool OnPageRequest(PageRequest kind, const std::wstring& url, std::uint64_t gesture)
    {
        return false;
    }
    // The top document could not be loaded (network error, refused, TLS,
    // an HTTP error without a body, an address the engine cannot show). The
    // engine reports the address and a reason in plain words, then shows an
    // error page of its own for that address, whose completion it reports
    // through OnDocumentComplete like any document.
    virtual void OnLoadFailed(const std::wstring& url, const std::wstring& reason) {}
    // The top document has something to show (text, an image, a control or
    // a frame) while it may still be loading; once per document. An address
    // that gives no answer at all within half a minute fails as above.
    virtual void OnFirstContent(const std::wstring& url) {}
};

// One embedded web view. Placed in window coordinates of its top-level window.
class IBrowserEngine {
public:
    virtual ~IBrowserEngine() = default;
    virtual void Navigate(const std::wstring& url) = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    // Rectangle in the top-level window's coordinates (origin at its top-left corner).
    virtual void SetBounds(const RECT& rectInTopLevel) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetScrollbarsHidden(bool hidden) = 0;
    virtual void Focus() = 0;
    // Delivers a key that pre-translation let through to the page (null driver
    // records it; the gtk driver lets the pending native event go on instead).
    virtual void DeliverKey(const MSG& msg) = 0;
    virtual std::wstring Url() const = 0;
    virtual std::wstring Title() const = 0;
    // Shows the engine's error page for an address that cannot be shown, as
    // for a failed load: OnLoadFailed, then the page's OnDocumentComplete.
    virtual void ShowError(const std::wstring& url, const std::wstring& reason) = 0;
};

// What the URL cache service sees of the engine's website data.
struct UrlCacheRecord {
    std::wstring url;   // address of the entry (for website data: the origin plus a type tag)
    DWORD type = 0;     // entry type bits (COOKIE_CACHE_ENTRY for cookies)
    std::uint64_t size = 0;
};
class IUrlCacheStore {
public:
    virtual ~IUrlCacheStore() = default;
    virtual std::vector<UrlCacheRecord> Snapshot() = 0;
    virtual bool Remove(const std::wstring& url) = 0;
};

class Driver {
public:
    virtual ~Driver() = default;

    // Top-level windows: one native window each, created hidden.
    virtual void CreateTopLevel(HWND hwnd, HWND owner) = 0;
    virtual void DestroyTopLevel(HWND hwnd) = 0;
    virtual void SetBounds(HWND hwnd, const RECT& screenRect) = 0;
    virtual void SetVisible(HWND hwnd, bool visible) = 0;
    // Minimised windows are iconified where a desktop can restore them.
    virtual void Minimize(HWND hwnd, bool minimized) { SetVisible(hwnd, !minimized); }
    virtual void SetOwner(HWND hwnd, HWND owner) = 0;
    // Stacking: the runtime keeps the z-order and tells the driver the order of
    // visible top-level windows, bottom first, after every change.
    virtual void Restack(const std::vector<HWND>& bottomToTop) = 0;
    virtual void Focus(HWND hwnd) = 0;
    virtual void SetTitle(HWND hwnd, const std::wstring& title) = 0;
    virtual void SetIcon(HWND hwnd, const PixelBuffer* icon) = 0;
    virtual void SetTaskbarButton(HWND hwnd, bool shown) = 0;
    // Shows a face; its pixels stay valid until the next Present for the
    // window or its DestroyTopLevel (see Face).
    virtual void Present(HWND hwnd, const Face& face) = 0;

    // The clock in milliseconds (monotonic; virtual on the null driver).
    virtual std::uint64_t Now() = 0;
    // Waits for native events until the runtime has something to do or the
    // deadline (a Now() value; UINT64_MAX: none) has passed. Native events are
    // turned into rt::input calls while waiting.
    virtual void Wait(std::uint64_t deadline) = 0;
    // Wakes a Wait from elsewhere (a message was posted).
    virtual void Wake() = 0;

    virtual POINT CursorPos() = 0;
    virtual void SetCursorPos(POINT pt) = 0;
    virtual RECT WorkArea() = 0;
    virtual SIZE ScreenSize() = 0;
    // Pointer grab while the runtime's own move loop or a menu runs.
    virtual void GrabPointer(HWND hwnd, bool grab) = 0;

    // A web view inside a top-level window, for the host window `host`.
    virtual std::unique_ptr<IBrowserEngine> CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events) = 0;
    // The engine keeps what pages store in the profile folders on disk
    // (rt::shell::ChooseProfileStorage decides which, before the first view).
    virtual bool StoresPageData() { return false; }
    // Opens an address with the desktop's handler for its scheme (a web
    // address in the user's default browser). False when it could not: no
    // handler, or a scheme that never opens (file:, javascript:).
    virtual bool OpenUri(const std::wstring& uri) = 0;
    // Hands an address of a scheme other than the web's (mailto:, tel:) to
    // the desktop's handler for that scheme. False when the desktop has none
    // or it could not be started.
    virtual bool OpenSchemeUri(const std::wstring& uri) = 0;

    // Tells the player something in a message box of the desktop's own, with
    // an OK button; returns at once, the box stays until the player closes it.
    virtual void ShowMessage(const std::wstring& caption, const std::wstring& text) = 0;
    // The engine's website data as URL cache entries (nullptr: none).
    virtual IUrlCacheStore* UrlCache() = 0;
};

// The driver in use; set once by the program's entry point or a test.
Driver& CurrentDriver();
void SetDriver(Driver* driver);

// Input and window events from the driver, in screen coordinates.
namespace input {
enum class Button { Left, Right, Middle };
// The pointer moved to a screen point over the native window of `topLevel`
// (nullptr when it left every window of the program). The display decides
// which window that is, as it decides for any input: by its own stacking
// order, the windows' bounds and the input shapes it was given (see
// InputShape), or the window holding a pointer grab.
void MouseMove(HWND topLevel, POINT screen);
void MouseButton(HWND topLevel, POINT screen, Button button, bool down, bool doubleClick);
void MouseWheel(HWND topLevel, POINT screen, int delta);
// A key on a window of the runtime (not a web view): goes to the focus window
// through the message queue. vk is a virtual-key code; ch the character, or 0.
void Key(UINT vk, bool down, bool alt, wchar_t ch);
// A mouse button pressed or released inside a web view of `host` (screen
// point), offered to the pre-translation chain as the matching client message
// before the page sees it. True when the page should receive it.
bool MouseFromBrowser(HWND host, POINT screen, Button button, bool down);
// A key press inside a web view of `host`, offered before the page sees it.
// Runs the pre-translation chain at once. Returns true when the page should
// receive the key (it went on, or was dispatched to the view), false when it
// was consumed.
bool KeyFromBrowser(HWND host, UINT vk, bool down, bool alt, wchar_t ch);
// The window manager asked to close the window (a close box outside ours).
void CloseRequest(HWND topLevel);
// The desktop restored a minimised window (a taskbar click).
void Restored(HWND topLevel);
// The native window got or lost the keyboard focus of the desktop.
void Activated(HWND topLevel, bool active);
}  // namespace input

}  // namespace rt
