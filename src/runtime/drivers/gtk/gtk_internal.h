// What the files of the gtk driver share: the state of the driver, the native
// top-level windows and small helpers. Included only by the driver's own
// sources, those of the web engine module among them (gtk_web_module.h); it
// needs GTK only, so the program itself does not load the web engine.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/driver.h"
#include "runtime/drivers/gtk/gtk_driver.h"

namespace rt::gtk {

// ---------------------------------------------------------------- messages
// One line on stderr, after the program's name: what failed and why.
void Report(const char* format, ...) G_GNUC_PRINTF(1, 2);
// With LUMO_DEBUG set in the environment, one line of the navigation trace on
// stderr (addresses, the program's decisions, reloads, cache clears); else
// nothing.
void Trace(const char* format, ...) G_GNUC_PRINTF(1, 2);

// ---------------------------------------------------------------- text
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);

// ---------------------------------------------------------------- keys
struct KeyInfo {
    UINT vk = 0;
    bool down = false;
    bool alt = false;
    wchar_t ch = 0;
};
// Turns a GDK key event into a virtual-key code, the Alt state and the
// character it types (presses only). False when the key has no code.
bool TranslateKey(const GdkEventKey* event, KeyInfo* out);
// Makes a key event for a virtual-key code, aimed at `window`. Null when the
// code has no key on the current keyboard map.
GdkEvent* MakeKeyEvent(UINT vk, bool down, bool alt, GdkWindow* window);

// Identifies one native key event, so that the copy WebKit sends back for a
// key the page did not handle can be told from a new key.
struct KeyStamp {
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint16 keycode = 0;
    guint keyval = 0;
    guint state = 0;
    static KeyStamp Of(const GdkEventKey* e)
    {
        return {e->type, e->time, e->hardware_keycode, e->keyval, e->state};
    }
    bool operator==(const KeyStamp& o) const
    {
        return type == o.type && time == o.time && keycode == o.keycode && keyval == o.keyval && state == o.state;
    }
};

// A key press handed to a web view's WebKit, which sends it back through the
// window when the page does not handle it.
struct PendingBounce {
    KeyStamp stamp;
    GtkWidget* view = nullptr;
};

// ---------------------------------------------------------------- windows
// The web engine module marks each of its views, so that the window code
// tells them from the driver's own widgets without knowing the engine.
inline constexpr const char* kWebViewMark = "lumo-web-view";
inline bool IsWebView(GtkWidget* widget)
{
    return widget && g_object_get_data(G_OBJECT(widget), kWebViewMark) != nullptr;
}

struct TopLevel {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    GtkWidget* window = nullptr;   // undecorated GtkWindow with an RGBA visual
    GtkWidget* overlay = nullptr;  // holds the web views over the face
    cairo_surface_t* face = nullptr;
    // When set, `face` draws straight from the runtime's own pixel buffer at
    // this address (alpha faces and painted windows) instead of a copy.
    const void* faceData = nullptr;
    cairo_region_t* shape = nullptr;  // input (and, without compositor, bounding) shape in force
    bool shaped = false;              // a shape is set (null region: whole window)
    std::vector<RECT> inputRects;     // the extra input rectangles of the shape in force
    bool visible = false;    // shown by the runtime
    bool ownIcon = false;        // the runtime gave it an icon
    bool taskbarButton = false;  // listed by the taskbar (not owned, or an application window)
    bool minimized = false;  // minimised by the runtime
    bool iconified = false;  // the desktop shows it as an icon
    bool active = false;     // reported to the runtime as having the focus
    RECT bounds{0, 0, 0, 0};
    double scrollRemainder = 0;
};

// ---------------------------------------------------------------- the driver's state
struct DriverState {
    std::unordered_map<HWND, std::unique_ptr<TopLevel>> windows;
    std::vector<HWND> stack;  // order last applied, bottom first
    HWND grabbed = nullptr;
    HWND focused = nullptr;  // the window the driver last gave the focus
    bool programIconSet = false;  // the default icon of every window is set

    std::deque<PendingBounce> bounces;  // newest last

    std::atomic<bool> woken{false};
    bool reported = false;       // an event went to the runtime during this Wait
    int nested = 0;              // depth of the driver's own nested loops
    std::deque<std::function<void()>> deferred;

    // Message boxes on screen: above the runtime's windows whenever the
    // driver restacks them.
    std::vector<GtkWidget*> messageBoxes;

    // Shown and not minimised: on screen, in the stacking order.
    bool OnScreen(HWND hwnd)
    {
        TopLevel* tl = Find(hwnd);
        return tl && tl->visible && !tl->minimized;
    }
    // The web view waiting for this key to come back, or null.
    GtkWidget* BounceTarget(const KeyStamp& stamp) const
    {
        for (const PendingBounce& b : bounces)
            if (b.stamp == stamp)
                return b.view;
        return nullptr;
    }
    TopLevel* Find(HWND hwnd)
    {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : it->second.get();
    }
};

// The one driver of the process (set by its constructor).
GtkDriver& Instance();

// Runs a call into the runtime now, or, while the driver runs a nested loop of
// its own (a synchronous website data request), at the start of the next Wait.
// Marks the current Wait as having reported something.
void ToRuntime(std::function<void()> call);
// True while the driver runs a nested loop of its own.
bool InNestedLoop();
// Where the pointer is now, in screen coordinates (asked of the display:
// crossing events that GDK makes itself may carry window coordinates as
// screen ones).
POINT PointerPosition();
// Iterates the default main context until done() or the timeout; events for the
// runtime that arrive meanwhile are held back (see ToRuntime).
bool RunNested(const std::function<bool()>& done, unsigned timeoutMs);

// Gives a window that is not shown, and the web views in it, their sizes, as
// a shown one has them (a page loading in a hidden view sees its real size).
void SizeHiddenWindow(TopLevel* tl);

// The web engine: the module is loaded on a thread of its own from the
// driver's start (gtk_web_loader.cpp); views asked for before it is in are
// made once a window of the program has been drawn on screen.
void StartLoadingWebModule();
// A top-level window was drawn while mapped: the face is on screen.
void NoteWindowDrawn();
// A top-level window is being shown: until it is drawn, the main thread
// needs the dynamic loader's lock now and then, and the loading thread pauses.
void NoteWindowShowing();
// Drops the module's state (the profile and the URL cache) at the driver's end.
void EndWebModule();

// Applies the last stacking order again (after a native raise).
void ApplyStack(DriverState& st, bool force);
void RaiseMessageBoxes(DriverState& st);
// Gives a top-level window the keyboard focus of the desktop.
void FocusWindow(DriverState& st, HWND hwnd);

// A launch context for a program the driver starts (the default browser): the
// display's own, with the variables of scale and backend (GDK_SCALE,
// GDK_DPI_SCALE, GDK_BACKEND) given back as the session had them, unset where
// they were unset: the driver sets some of them on itself at start-up. The
// caller unrefs it.
GAppLaunchContext* NewLaunchContext();

}  // namespace rt::gtk
