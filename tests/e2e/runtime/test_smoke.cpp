// End-to-end smoke tests of the window system on the gtk driver: run under
// Xvfb with a compositor (tests/e2e/test_runtime.py), driven with xdotool and
// read back from screenshots of the root window, taken into the folder named
// by LUMO_E2E_ARTIFACTS (else the temporary folder).
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/afx/afxwin.h"
#include "runtime/core/driver.h"
#include "runtime/core/runtime.h"
#include "runtime/base/winapi.h"
#include "runtime/drivers/gtk/gtk_driver.h"
#include "runtime/imaging/wingdi.h"

#include "e2e_driver.h"

namespace {

// Holds the left-button presses and destructions that SmokeProc receives, in order of arrival and
// with the window each went to, so a test can tell which of several overlapping windows took a
// click. It is shared by the windows of the "Smoke" class and emptied before each test.
std::vector<std::pair<HWND, UINT>> g_seen;

LRESULT SmokeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_DESTROY)
        g_seen.emplace_back(h, msg);
    // The window's fill colour travels in its GWL_USERDATA slot, which Make sets, so one procedure
    // paints windows of different colours. Returning 1 reports the background as erased, which
    // keeps the default erase from following.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWL_USERDATA)));
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        DeleteObject(b);
        return 1;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

class SmokeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        e2e::Driver();
        WNDCLASSW wc{};
        wc.lpfnWndProc = SmokeProc;
        wc.lpszClassName = L"Smoke";
        RegisterClassW(&wc);
    }
    void SetUp() override { g_seen.clear(); }
    void TearDown() override { rt::ResetWindowSystem(); }

    // Runs the message loop for a while of real time.
    static void RunFor(int ms)
    {
        // Empties the message queue, then waits in slices of at most 10 ms, cut short at the end
        // time: with 4 ms left, the last wait is 4 ms. Unlike RunUntil it has no condition to stop
        // on and uses up the whole time.
        rt::Driver& d = rt::CurrentDriver();
        std::uint64_t end = d.Now() + static_cast<std::uint64_t>(ms);
        while (d.Now() < end) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            d.Wait(std::min<std::uint64_t>(end, d.Now() + 10));
        }
    }
    // The command blocks the message loop until xdotool exits, so the input it made is handled in
    // the RunFor that follows. A failed assertion here ends only this helper; the calling test
    // goes on.
    static void Xdo(const std::string& args)
    {
        std::string cmd = "xdotool " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        RunFor(250);
    }
    // Takes a new screenshot on every call, over the same file; the process id keeps parallel runs
    // apart. It returns 0, which reads as black, when the shot cannot be taken or loaded. The
    // point must lie on the screen, as the offset is not checked.
    static std::uint32_t ScreenPixel(int x, int y)
    {
        const char* folder = std::getenv("LUMO_E2E_ARTIFACTS");
        const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/lumo-smoke-shot-" +
                                 std::to_string(getpid()) + ".png";
        std::string cmd = "import -window root '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            return 0;
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        std::uint32_t px = 0;
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            auto* data = cairo_image_surface_get_data(s);
            int stride = cairo_image_surface_get_stride(s);
            px = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
        }
        cairo_surface_destroy(s);
        return px;
    }
    static HWND Make(DWORD exStyle, DWORD style, RECT r, COLORREF colour, HWND parent = nullptr)
    {
        HWND h = CreateWindowExW(exStyle, L"Smoke", L"Smoke test", style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, nullptr, nullptr, nullptr);
        // The colour can be stored only once the window exists, so a window created visible may
        // have been erased with colour 0 before this. The invalidation with erase makes it paint
        // again in its own colour.
        SetWindowLongPtrW(h, GWL_USERDATA, static_cast<LONG_PTR>(colour));
        InvalidateRect(h, nullptr, TRUE);
        return h;
    }
};

// Screenshot pixels carry red at shift 16, green at 8 and blue at 0; a COLORREF has red and blue
// the other way round.
int Channel(std::uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

TEST_F(SmokeTest, LayeredFaceShowsItsAlphaOverTheDesktop)
{
    HWND h = Make(WS_EX_LAYERED, WS_POPUP, {200, 200, 400, 300}, 0);
    ShowWindow(h, SW_SHOW);
    // A face whose left half is opaque red and right half is blue at half alpha.
    HDC screen = GetDC(h);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, so row y starts at pixel y * 200.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            px[y * 200 + x] = x < 100 ? 0xFFFF0000u : 0x80000080u;
    HGDIOBJ old = SelectObject(mem, dib);
    HMODULE user32 = LoadLibraryW(L"User32.DLL");
    auto update = reinterpret_cast<PFN_UpdateLayeredWindow>(GetProcAddress(user32, "UpdateLayeredWindow"));
    POINT dst{200, 200}, src{0, 0};
    SIZE size{200, 100};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(update(h, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA));
    FreeLibrary(user32);
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(h, screen);
    RunFor(800);
    // This point lies outside the window and samples the bare desktop. The other two fall at face
    // columns 50 and 150, one in each half; the blue half is expected to let about half of this
    // sample through.
    std::uint32_t desktop = ScreenPixel(150, 150);
    std::uint32_t opaque = ScreenPixel(250, 250);
    std::uint32_t half = ScreenPixel(350, 250);
    EXPECT_GT(Channel(opaque, 16), 240);
    EXPECT_LT(Channel(opaque, 0), 15);
    // Half blue over the desktop: blue near 128 plus half the desktop's blue.
    EXPECT_NEAR(Channel(half, 0), 128 + Channel(desktop, 0) / 2, 12);
    EXPECT_NEAR(Channel(half, 16), Channel(desktop, 16) / 2, 12);
}

TEST_F(SmokeTest, ClicksOnKeyColouredPixelsReachTheWindowBelowAndChildrenTakeTheirs)
{
    HWND below = Make(0, WS_POPUP | WS_VISIBLE, {500, 400, 800, 600}, RGB(200, 200, 40));
    HWND keyed = Make(WS_EX_LAYERED, WS_POPUP, {500, 400, 800, 600}, RGB(0, 255, 0), below);
    // On screen the child covers (520, 420) to (620, 480), so the click at (550, 450) hits it,
    // while (700, 550) hits only the key colour of its parent.
    HWND child = Make(0, WS_CHILD | WS_VISIBLE, {20, 20, 120, 80}, RGB(40, 40, 200), keyed);
    HMODULE user32 = LoadLibraryW(L"User32.DLL");
    auto setAttr = reinterpret_cast<PFN_SetLayeredWindowAttributes>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
    ASSERT_TRUE(setAttr(keyed, RGB(0, 255, 0), 0, LWA_COLORKEY));
    FreeLibrary(user32);
    ShowWindow(keyed, SW_SHOW);
    RunFor(800);
    Xdo("mousemove 550 450 click 1");
    Xdo("mousemove 700 550 click 1");
    // Exactly two entries also means that the keyed window took neither click itself.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].first, child);
    EXPECT_EQ(g_seen[1].first, below);
    // The key-coloured parts show the window below.
    std::uint32_t through = ScreenPixel(700, 550);
    EXPECT_EQ(Channel(through, 16), 200);
    EXPECT_EQ(Channel(through, 8), 200);
}

TEST_F(SmokeTest, CaptionedWindowIsDraggedByItsCaptionAndClosedByItsBoxAndAltF4)
{
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    HWND h = Make(0, style, {300, 300, 700, 600}, RGB(230, 230, 230));
    RunFor(800);
    // The drag runs in the background while the window's own move loop pumps.
    ASSERT_EQ(std::system("(xdotool mousemove 400 312 sleep 0.3 mousedown 1 sleep 0.3 mousemove 450 340 "
                          "sleep 0.3 mousemove 500 362 sleep 0.3 mouseup 1) &"),
              0);
    // The shell returns at once for a background command, so the assertion above does not wait for
    // the drag. Its four pauses add up to 1.2 seconds, which this wait must outlast.
    RunFor(2500);
    RECT r;
    GetWindowRect(h, &r);
    // The pointer goes from (400, 312) to (500, 362) with the button down, so the window moves by
    // (100, 50) from (300, 300).
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 350);
    // The close box sits at the right end of the caption bar.
    Xdo("mousemove " + std::to_string(r.right - 3 - 18) + " " + std::to_string(r.top + 12) + " click 1");
    RunFor(300);
    EXPECT_FALSE(IsWindow(h));

    HWND second = Make(0, style, {300, 300, 700, 600}, RGB(230, 230, 230));
    RunFor(800);
    // Alt+F4 goes to the window that has the keyboard, so a click in the body of the second window
    // comes first.
    Xdo("mousemove 500 450 click 1");
    Xdo("key alt+F4");
    RunFor(300);
    EXPECT_FALSE(IsWindow(second));
}

}  // namespace
