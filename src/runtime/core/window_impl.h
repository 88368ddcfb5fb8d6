// Inside the window system: the window objects and the services the parts of
// the core share (window manager, message queue, input, painting, frames,
// dialogs, menus). Nothing outside src/runtime/core includes this.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/driver.h"
#include "runtime/base/pixels.h"
#include "runtime/base/winapi.h"

namespace rt::core {

struct WindowClass {
    std::wstring name;
    WNDPROC proc = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    UINT style = 0;
};

// Per-class state of the built-in controls and dialogs lives behind this.
struct ClassData {
    virtual ~ClassData() = default;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Window rectangle: screen coordinates for top-level windows, the parent's
    // client coordinates for child windows.
    RECT rect{};
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    std::wstring text;
    UINT_PTR id = 0;        // child id (GWL_ID)
    LONG_PTR userData = 0;  // GWLP_USERDATA
    std::array<LONG_PTR, 3> dlgLongs{};  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
    std::vector<HWND> children;          // z-order, top first
    bool destroying = false;
    bool created = false;   // WM_CREATE answered
    bool minimized = false;
    bool ncActive = false;  // the frame shows the active look
    UINT classStyle = 0;
    HWND lastFocus = nullptr;  // top-level: the focus to give back on activation
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;

    // Layered windows: a per-pixel-alpha face pushed by UpdateLayeredWindow, or
    // a colour key set by SetLayeredWindowAttributes.
    bool hasAlphaFace = false;
    PixelBuffer face;
    // Changes to the face since it was last presented: the bounding box of the
    // pixels that differ, and whether any alpha changed (the input shape).
    bool faceWhole = true;
    RECT faceDirty{};
    bool faceAlphaChanged = true;
    bool hasColorKey = false;
    COLORREF colorKey = 0;
    PixelBuffer keyed;  // the backing with key-coloured pixels made transparent, as last presented

    // Painting of ordinary windows: the whole window, frame included, for
    // top-level windows; children paint into their root's backing store.
    PixelBuffer backing;
    bool needsPaint = false;    // WM_PAINT (and erase) is due
    bool needsNcPaint = false;  // WM_NCPAINT is due
    bool needsPresent = false;  // the backing changed since it was last shown

    std::unique_ptr<ClassData> classData;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    bool IsTopLevel() const { return !IsChild(); }
};

// ---- window manager (window.cpp)
Window* Find(HWND hwnd);                 // nullptr for unknown or destroyed handles
HWND Root(HWND hwnd);                    // the top-level window that holds hwnd
std::vector<HWND> TopLevelsBottomToTop();
const WindowClass* FindClass(const std::wstring& name);
// Window and client rectangles in screen coordinates.
RECT WindowRectOnScreen(const Window& w);
RECT ClientRectOnScreen(const Window& w);
// Frame thickness implied by a style: left, top (caption included), right, bottom.
RECT FrameInsets(DWORD style, DWORD exStyle);
bool HasFrame(DWORD style);
// Visible, and every parent up to the top-level visible too.
bool IsReallyVisible(const Window& w);
// Raises a top-level window (and its owned windows above it) and tells the driver.
void RaiseTopLevel(HWND hwnd);
void RestackDriver();
// Activation: the active top-level window; sends WM_NCACTIVATE/WM_ACTIVATE.
void Activate(HWND topLevel);
HWND ActiveWindow();
// After `gone` was hidden, minimised or destroyed: activate the next window.
void ActivateNextAfter(HWND gone);

// ---- painting (paint.cpp)
// Marks a window for repaint (frame and/or client); painted at idle time.
void Invalidate(HWND hwnd, bool frame, bool client);
// Paints every window that is due and shows changed faces (idle time).
void PaintPending();
// Paints one top-level window now (frame, client, children) and shows it.
void PaintNow(HWND root);
// Shows a top-level window's current pixels through the driver.
void Present(HWND root);
// The face a top-level window shows: its pixels as last handed to the driver
// (for colour-keyed windows, the keyed copy), how they are shown and where its
// children take input.
Face ShownFace(const Window& root);
// Client and whole-window DCs over the root's backing store.
HDC MakeDC(HWND hwnd, bool wholeWindow);
// A rectangle filled, or framed one pixel wide, in a solid colour (the
// runtime's own frames, controls and menus).
void Fill(HDC dc, const RECT& r, COLORREF c);
void Outline(HDC dc, const RECT& r, COLORREF c);

// ---- messages (message.cpp)
// True when the calling code runs inside a modal loop of the runtime.
int ModalDepth();
void EnterModal();
void LeaveModal();
// Runs one message of a nested loop: waits, translates and dispatches; false on WM_QUIT
// (which stays queued for the outer loop).
bool PumpOneForModal();
// Forgets queued messages and timers of a window (on destruction).
void DropWindowMessages(HWND hwnd);
std::uint64_t Now();
// Internal timers of the runtime (hover tracking): run once at a deadline.
void ScheduleInternal(std::uint64_t deadline, std::function<void()> fn);
// Marks that a key message for `hwnd` was dispatched (key routing into web views).
void NoteDispatched(const MSG& msg);
// Key routing into web views: watch whether a key message gets dispatched.
void WatchKeyDispatch(const MSG* msg);
bool KeyDispatchSeen();
// The character of a key press, for TranslateMessage.
void RememberChar(WPARAM vk, wchar_t ch);

// ---- input (input.cpp)
POINT CursorPos();
// The pointer position last reported by the driver (queried once if none yet).
POINT LastPointerPos();
void NotePointer(POINT screen);
void ForgetWindowInput(HWND hwnd);  // capture, tracking, focus of a dying window
// Which window is under a screen point (layered transparency honoured).
HWND WindowAtPoint(POINT screen);
void ResetInput();

// ---- frames and default procedure (defwnd.cpp, metrics.cpp)
// Hit test by the default procedure (frame parts, boxes, client).
LRESULT DefHitTest(const Window& w, POINT screen);
// The runtime's own move loop for SC_MOVE (caption or face drag).
void RunMoveLoop(HWND hwnd, POINT startScreen);

// ---- menus (menu.cpp)
// While a popup menu is shown it takes every key, wherever the key was
// pressed (a web view that has the keyboard focus included): a press is the
// menu's (Escape, arrows, Return), and nothing goes on. True when a menu is
// shown and took the key.
bool MenuTakesKey(UINT message, WPARAM vk);

// ---- dialogs (dialog.cpp)
bool IsDialogWindow(const Window& w);

}  // namespace rt::core

namespace rt::core {
// Registers the built-in window classes ("Button", "Static", "#32770", the
// menu class); window.cpp calls it before the first window is made.
void RegisterBuiltinClasses();
}  // namespace rt::core
