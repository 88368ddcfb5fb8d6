// The real driver: GTK 3 windows on X11 and WebKitGTK 4.1 web views. One
// instance per process; its constructor initialises GTK.
#pragma once

#include <cstddef>
#include <memory>

#include "runtime/core/driver.h"

namespace rt::gtk {

// Puts the runtime's windows, pointer, clock and web views behind the Driver interface, naming
// top-level windows by HWND. The state lives in one DriverState, which holds the window map, the
// stacking order, the focus and the deferred calls. The entry point builds the driver and hands it
// to SetDriver before AfxWinMain runs. The URL cache store is made on the first UrlCache call and
// stays owned by the driver.
struct DriverState;

class GtkDriver final : public Driver {
public:
    GtkDriver();
    // Has no body here because DriverState is incomplete in this header, and unique_ptr needs the
    // full type to delete it.
    ~GtkDriver() override;
    GtkDriver(const GtkDriver&) = delete;
    GtkDriver& operator=(const GtkDriver&) = delete;

    void CreateTopLevel(HWND hwnd, HWND owner) override;
    void DestroyTopLevel(HWND hwnd) override;
    void SetBounds(HWND hwnd, const RECT& screenRect) override;
    void SetVisible(HWND hwnd, bool visible) override;
    void Minimize(HWND hwnd, bool minimized) override;
    void SetOwner(HWND hwnd, HWND owner) override;
    void Restack(const std::vector<HWND>& bottomToTop) override;
    void Focus(HWND hwnd) override;
    void SetTitle(HWND hwnd, const std::wstring& title) override;
    void SetIcon(HWND hwnd, const PixelBuffer* icon) override;
    void SetTaskbarButton(HWND hwnd, bool shown) override;
    void Present(HWND hwnd, const Face& face) override;

    std::uint64_t Now() override;
    void Wait(std::uint64_t deadline) override;
    void Wake() override;

    POINT CursorPos() override;
    void SetCursorPos(POINT pt) override;
    RECT WorkArea() override;
    SIZE ScreenSize() override;
    void GrabPointer(HWND hwnd, bool grab) override;

    std::unique_ptr<IBrowserEngine> CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events) override;
    bool StoresPageData() override { return true; }
    bool OpenUri(const std::wstring& uri) override;
    bool OpenSchemeUri(const std::wstring& uri) override;
    void ShowMessage(const std::wstring& caption, const std::wstring& text) override;
    IUrlCacheStore* UrlCache() override;

    // Shared with the driver's own files (windows, browser, cache).
    DriverState& State() { return *state_; }

private:
    std::unique_ptr<DriverState> state_;
};

namespace testing {
// Views asked for whose web view is not made yet: they wait for the web
// engine's module and for a window of the program drawn on screen.
std::size_t ViewsWaitingForTheEngine();
}  // namespace testing

}  // namespace rt::gtk
