// The window system's contracts on the null driver: creation and destruction
// order, the message queue, timers, subclassing, mouse tracking and the
// handling of handles that are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "null_fixture.h"
#include "runtime/base/winapi.h"
#include "runtime/imaging/wingdi.h"

namespace {

using msgtest::Expected;
using msgtest::ExpectSequence;
using msgtest::optional;
using msgtest::posted;
using msgtest::sent;
using msgtest::wparam;

// A window class that does nothing of its own: what its windows get, the
// fixture's recorder shows.
void RegisterRecorder()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"Recorder";
    RegisterClassW(&wc);
}

// The rectangle holds edges, not a size: the default {100, 100, 300, 250} becomes a window of 200
// by 150 at (100, 100). The owner travels in the parent argument, which means an owner rather than
// a parent as long as the style lacks WS_CHILD.
HWND MakeTop(HWND owner = nullptr, DWORD style = WS_POPUP, RECT r = {100, 100, 300, 250})
{
    return CreateWindowExW(0, L"Recorder", L"w", style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                           nullptr, nullptr, nullptr);
}

// A 32-bit top-down picture pushed onto a layered window with
// UpdateLayeredWindow, as the toolkit pushes its faces.
class LayeredSource {
public:
    // The bitmap is created first and then selected into the memory DC, because
    // UpdateLayeredWindow reads its picture from a DC. A failed step leaves a null pointer behind
    // rather than throwing, so a test asks Ready() before it draws or pushes.
    LayeredSource(int width, int height) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // With the last picture row first in memory, Set has to flip y: in a source of 40 by 30,
        // (39, 29) is element 39 and (0, 0) is element 29 * 40 = 1160.
        info.bmiHeader.biHeight = height;  // bottom-up, as the toolkit makes them
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<std::uint32_t*>(bits);
        // The DC's own bitmap is kept, since it must go back in before ours can be deleted.
        m_old = SelectObject(m_dc, m_dib);
        m_user32 = LoadLibraryW(L"User32.DLL");
        m_update = reinterpret_cast<PFN_UpdateLayeredWindow>(GetProcAddress(m_user32, "UpdateLayeredWindow"));
    }
    // A bitmap still selected into a DC can't be deleted, so the old one is selected back first,
    // then the DIB goes, then the DC. Deleting the DIB also frees the memory behind m_bits.
    ~LayeredSource()
    {
        FreeLibrary(m_user32);
        SelectObject(m_dc, m_old);
        DeleteObject(m_dib);
        DeleteDC(m_dc);
    }
    bool Ready() const { return m_bits && m_update; }
    // A pixel in top-down coordinates.
    void Set(int x, int y, std::uint32_t v) { m_bits[(m_height - 1 - y) * m_width + x] = v; }
    // Right and bottom are exclusive: {40, 0, 50, 40} covers x from 40 to 49. Nothing is clipped,
    // so the rectangle must lie inside the bitmap.
    void Fill(const RECT& r, std::uint32_t v)
    {
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                Set(x, y, v);
    }
    bool Push(HWND h) { return Push(h, SIZE{m_width, m_height}); }
    // The source point stays at the top-left corner, so a smaller size pushes that part of the
    // picture: SIZE{20, 30} from a source of 40 by 30 takes the left half. The null position
    // leaves the window where it is.
    bool Push(HWND h, SIZE size)
    {
        // A constant alpha of 255 adds no fading of its own, so each pixel's alpha alone decides
        // how it blends.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        POINT src{0, 0};
        return m_update(h, nullptr, nullptr, &size, m_dc, &src, 0, &blend, ULW_ALPHA) != FALSE;
    }

private:
    int m_width, m_height;
    HDC m_dc = nullptr;
    HBITMAP m_dib = nullptr;
    HGDIOBJ m_old = nullptr;
    // Points into memory that m_dib owns; it is not freed separately.
    std::uint32_t* m_bits = nullptr;
    HMODULE m_user32 = nullptr;
    PFN_UpdateLayeredWindow m_update = nullptr;
};

// The recorder is a member, so it exists before SetUp runs, while the class is registered only
// after the base fixture is set up. A test names the messages it cares about with Watch before it
// provokes them.
class WindowSystemTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        RegisterRecorder();
    }
    msgtest::MessageRecorder recorder;
};

TEST_F(WindowSystemTest, CreationSendsNcCreateThenCreateThenSizeAndMove)
{
    // Watching starts before the window exists, because these messages are sent from inside
    // CreateWindowExW and would be over by the time it returns.
    recorder.Watch({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW});
    HWND h = MakeTop(nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(IsWindow(h));
    ExpectSequence(recorder.Of(h),
                   {{WM_NCCREATE, sent}, {WM_CREATE, sent}, {WM_SIZE, sent}, {WM_MOVE, sent}, {WM_SHOWWINDOW, sent}});
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(driver.Native(h)->visible);
}

TEST_F(WindowSystemTest, DestroyingTheOwnerDestroysOwnedWindowsFirstAndChildrenAfterParent)
{
    recorder.Watch({WM_DESTROY, WM_NCDESTROY});
    HWND owner = MakeTop();
    HWND owned = MakeTop(owner);
    HWND child = CreateWindowExW(0, L"Recorder", L"c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
    DestroyWindow(owner);
    // The whole log is compared rather than one window's part, since the order between windows is
    // the point. The owned window is finished completely before the owner hears WM_DESTROY; the
    // child goes between the owner's WM_DESTROY and WM_NCDESTROY.
    ExpectSequence(recorder.Log(), {{WM_DESTROY, sent, 0, owned},
                                    {WM_NCDESTROY, sent, 0, owned},
                                    {WM_DESTROY, sent, 0, owner},
                                    {WM_DESTROY, sent, 0, child},
                                    {WM_NCDESTROY, sent, 0, child},
                                    {WM_NCDESTROY, sent, 0, owner}});
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(driver.Native(owner), nullptr);
}

TEST_F(WindowSystemTest, PostedMessagesArriveInOrderAfterSentOnesRunAtOnce)
{
    recorder.Watch({WM_USER + 1, WM_USER + 2, WM_USER + 3});
    HWND h = MakeTop();
    PostMessageW(h, WM_USER + 1, 1, 0);
    PostMessageW(h, WM_USER + 2, 2, 0);
    SendMessageW(h, WM_USER + 3, 3, 0);
    // Nothing has been pumped yet, so only the sent message has run, although it was issued last.
    // The two posted ones wait in the queue for Pump.
    ExpectSequence(recorder.Of(h), {{WM_USER + 3, sent | wparam, 3}});
    driver.Pump();
    ExpectSequence(recorder.Of(h), {{WM_USER + 3, sent | wparam, 3},
                                    {WM_USER + 1, posted | wparam, 1},
                                    {WM_USER + 2, posted | wparam, 2}});
}

LRESULT ReentrantProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // Each level sends the next one to the same window before it returns. Starting at 0, wp climbs
    // to 3, which answers 100; the three levels above add 1 each, giving 103.
    if (msg == WM_USER + 10 && wp < 3)
        return 1 + SendMessageW(h, WM_USER + 10, wp + 1, 0);
    if (msg == WM_USER + 10)
        return 100;
    return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(WindowSystemTest, SendMessageIsSynchronousAndReentrant)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReentrantProc;
    wc.lpszClassName = L"Reentrant";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, L"Reentrant", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessageW(h, WM_USER + 10, 0, 0), 103);
}

TEST_F(WindowSystemTest, TimerFiresEveryPeriodAndSameIdRestartsThePeriod)
{
    recorder.Watch({WM_TIMER});
    HWND h = MakeTop();
    // On a clock starting here, the first tick would be due at 200. The second SetTimer at 150
    // moves it to 350, so 199 more (349) brings nothing and 1 more brings the tick. The following
    // 600 reach 950 and add the ticks at 550, 750 and 950.
    SetTimer(h, 7, 200, nullptr);
    driver.Advance(150);
    SetTimer(h, 7, 200, nullptr);  // restarts: next tick at 350 from the start
    driver.Advance(199);
    EXPECT_TRUE(recorder.Of(h).empty());
    driver.Advance(1);
    const Expected tick{WM_TIMER, posted | wparam, 7, h};
    ExpectSequence(recorder.Log(), {tick});
    driver.Advance(600);
    ExpectSequence(recorder.Log(), {tick, tick, tick, tick});
    KillTimer(h, 7);
    driver.Advance(1000);
    ExpectSequence(recorder.Log(), {tick, tick, tick, tick});
}

// A loop held up for several periods gets one tick, not one per missed
// period; the next comes a period after it.
TEST_F(WindowSystemTest, LateLoopGetsOneTimerTickForTheMissedPeriods)
{
    recorder.Watch({WM_TIMER});
    HWND h = MakeTop();
    SetTimer(h, 3, 100, nullptr);
    driver.Advance(100);
    const Expected tick{WM_TIMER, posted | wparam, 3, h};
    ExpectSequence(recorder.Log(), {tick});

    // The loop stops at 100 and resumes at 650, having missed the ticks at 200, 300, 400, 500 and
    // 600. One tick stands for all five, and the next is due at 750, counted from the late tick.
    driver.Stall(550);
    driver.Pump();
    ExpectSequence(recorder.Log(), {tick, tick});
    driver.Advance(99);
    ExpectSequence(recorder.Log(), {tick, tick});
    driver.Advance(1);
    ExpectSequence(recorder.Log(), {tick, tick, tick});
}

TEST_F(WindowSystemTest, RegisteredMessagesAreStableByName)
{
    UINT a = RegisterWindowMessageW(L"LUMO_TEST_MESSAGE");
    UINT b = RegisterWindowMessageW(L"LUMO_TEST_MESSAGE");
    UINT c = RegisterWindowMessageW(L"LUMO_OTHER_MESSAGE");
    // Registered messages live in the range from 0xC000 to 0xFFFF, clear of WM_USER and WM_APP
    // numbers.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A window procedure gets no argument for private data, so the replaced procedure is kept here. It
// must be set before SubclassProc handles its first message, as every path there calls through it.
WNDPROC g_prev = nullptr;
LRESULT SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_USER + 20)
        return 10 + CallWindowProcW(g_prev, h, msg, wp, lp);
    return CallWindowProcW(g_prev, h, msg, wp, lp);
}
LRESULT BaseProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_USER + 20)
        return 5;
    return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(WindowSystemTest, SubclassingChainsThroughCallWindowProc)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = BaseProc;
    wc.lpszClassName = L"Base";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, L"Base", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_prev = SetWindowLongW(h, GWL_WNDPROC, SubclassProc);
    EXPECT_EQ(g_prev, &BaseProc);
    // BaseProc answers 5 and SubclassProc adds 10. The next message is known to neither, so it
    // passes through both to DefWindowProcW and comes back as 0.
    EXPECT_EQ(SendMessageW(h, WM_USER + 20, 0, 0), 15);
    EXPECT_EQ(SendMessageW(h, WM_USER + 21, 0, 0), 0);
}

// Two kinds of bad handle are tried: one that was valid until DestroyWindow, and one that was
// never given out. Each call must report failure, or 0 for a send, without reaching any window
// procedure.
TEST_F(WindowSystemTest, MessagesToGoneOrUnknownHandlesAreIgnored)
{
    HWND h = MakeTop();
    DestroyWindow(h);
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0), 0);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 1, 1, 0));
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_FALSE(DestroyWindow(h));
}

// The handle is dead once DestroyWindow returns, so nothing touches it afterwards. The result 1
// must still reach the sender, which means the dispatching code has to survive the window's end
// during the call.
LRESULT SelfDestroyingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_USER + 30 || msg == WM_TIMER) {
        DestroyWindow(h);
        return 1;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(WindowSystemTest, WindowsDestroyedInsideTheirOwnHandlersLeaveNoTrace)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = SelfDestroyingProc;
    wc.lpszClassName = L"SelfDestroying";
    RegisterClassW(&wc);
    HWND a = CreateWindowExW(0, L"SelfDestroying", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessageW(a, WM_USER + 30, 0, 0), 1);
    EXPECT_FALSE(IsWindow(a));
    HWND b = CreateWindowExW(0, L"SelfDestroying", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetTimer(b, 1, 50, nullptr);
    // This message is not the destroying one and goes on to DefWindowProcW; the timer tick at 50
    // ends the window. Advancing to 200 passes three more periods, which must find no window to
    // tick.
    PostMessageW(b, WM_USER + 31, 0, 0);
    driver.Advance(200);
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowSystemTest, ClickOnAColourKeyedPixelReachesTheWindowBelow)
{
    recorder.Watch({WM_LBUTTONDOWN});
    HWND below = MakeTop(nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
    // The window below is also the owner, which keeps the keyed window above it in the stack.
    HWND keyed = CreateWindowExW(WS_EX_LAYERED, L"Recorder", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, below,
                                 nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, L"Recorder", L"", WS_CHILD | WS_VISIBLE, 50, 50, 20, 20, keyed, nullptr,
                                 nullptr, nullptr);
    // The keyed window paints nothing of its own: its background stays unpainted;
    // only pixels of the key colour are transparent. The child paints nothing
    // either: it takes the click through the input rectangles handed to the
    // driver with the face.
    ASSERT_TRUE(SetColourKey(keyed, RGB(0, 0, 0)));
    driver.Pump();
    // (55, 55) lies in the child, which covers 50 to 69 both ways. (150, 150) hits only the keyed
    // window, so that click must fall through.
    driver.Click({55, 55});
    driver.Click({150, 150});
    ExpectSequence(recorder.Log(), {{WM_LBUTTONDOWN, posted, 0, child}, {WM_LBUTTONDOWN, posted, 0, below}});
}

// A per-pixel-alpha face pushed again and again (an animation) reaches the
// driver as the changed area only; a hidden window's changes add up until it
// is shown. The null driver copies only that area, so a wrong area leaves
// stale pixels behind.
TEST_F(WindowSystemTest, LayeredFaceUpdatesHandOverOnlyTheChangedArea)
{
    HWND h = CreateWindowExW(WS_EX_LAYERED, L"Recorder", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                             nullptr, nullptr);
    LayeredSource source(40, 30);
    ASSERT_TRUE(source.Ready());
    auto set = [&](int x, int y, std::uint32_t v) { source.Set(x, y, v); };
    auto push = [&] { return source.Push(h); };
    auto face = [&](int x, int y) { return driver.Native(h)->face.At(x, y); };

    // This gives every pixel alpha 0x80, the state the steps below are measured against. A first
    // face has no predecessor to compare with, so it is handed over whole.
    source.Fill({0, 0, 40, 30}, 0x80402010u);
    ASSERT_TRUE(push());
    EXPECT_TRUE(driver.Native(h)->lastWhole);
    EXPECT_EQ(face(39, 29), 0x80402010u);

    struct Step {
        const char* what;
        std::vector<std::pair<POINT, std::uint32_t>> pixels;
        RECT dirty;
        bool alphaChanged;
    };
    // The steps build on each other, so their order matters. The dirty rectangle encloses all
    // changed pixels with exclusive right and bottom edges: (5, 7) alone gives {5, 7, 6, 8}, while
    // two opposite corners span the full face and still don't count as a whole hand-over. Alpha
    // counts as changed only in the third step, where 0x80 becomes 0.
    const Step steps[] = {
        {"one colour", {{{5, 7}, 0x80FF0000u}}, {5, 7, 6, 8}, false},
        {"two corners", {{{0, 0}, 0x80000000u}, {{39, 29}, 0x80000000u}}, {0, 0, 40, 30}, false},
        {"an alpha", {{{10, 3}, 0x00000000u}}, {10, 3, 11, 4}, true},
        {"nothing", {}, {0, 0, 0, 0}, false},
    };
    for (const Step& step : steps) {
        for (const auto& [pt, value] : step.pixels)
            set(pt.x, pt.y, value);
        ASSERT_TRUE(push()) << step.what;
        const auto* native = driver.Native(h);
        EXPECT_FALSE(native->lastWhole) << step.what;
        EXPECT_TRUE(EqualRect(&native->lastDirty, &step.dirty)) << step.what;
        EXPECT_EQ(native->lastAlphaChanged, step.alphaChanged) << step.what;
        for (const auto& [pt, value] : step.pixels)
            EXPECT_EQ(face(pt.x, pt.y), value) << step.what;
    }

    // Hidden: nothing is handed over; shown: both changes arrive together.
    ShowWindow(h, SW_HIDE);
    const int presents = driver.Native(h)->presents;
    set(2, 2, 0x11111111u);
    // This first hidden change alters the alpha (0x80 to 0x11) and the second doesn't, so the
    // alpha flag has to be carried along with the area until the window is shown.
    ASSERT_TRUE(push());
    set(30, 20, 0x80222222u);
    ASSERT_TRUE(push());
    EXPECT_EQ(driver.Native(h)->presents, presents);
    ShowWindow(h, SW_SHOWNA);
    driver.Pump();
    // The smallest rectangle around (2, 2) and (30, 20), edges exclusive.
    const RECT both{2, 2, 31, 21};
    EXPECT_FALSE(driver.Native(h)->lastWhole);
    EXPECT_TRUE(EqualRect(&driver.Native(h)->lastDirty, &both));
    EXPECT_TRUE(driver.Native(h)->lastAlphaChanged);
    EXPECT_EQ(face(2, 2), 0x11111111u);
    EXPECT_EQ(face(30, 20), 0x80222222u);

    // A face of another size is handed over whole.
    ASSERT_TRUE(source.Push(h, SIZE{20, 30}));
    EXPECT_TRUE(driver.Native(h)->lastWhole);
    EXPECT_EQ(driver.Native(h)->face.width, 20);
}

// The null driver routes the pointer as a display does, by the input shape
// the runtime handed it with the face: a wholly transparent pixel lets a
// click through to the window below, any other pixel takes it. The shape
// follows each new face whose alpha changed.
TEST_F(WindowSystemTest, ClicksGoThroughTransparentPixelsOfALayeredFaceOnly)
{
    recorder.Watch({WM_LBUTTONDOWN});
    HWND below = MakeTop(nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 100, 40});
    HWND layered = CreateWindowExW(WS_EX_LAYERED, L"Recorder", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 40, below,
                                   nullptr, nullptr, nullptr);
    LayeredSource source(100, 40);
    ASSERT_TRUE(source.Ready());
    source.Fill({0, 0, 40, 40}, 0x00000000u);    // transparent
    source.Fill({40, 0, 50, 40}, 0x01010101u);   // all but transparent: a faint shadow
    source.Fill({50, 0, 100, 40}, 0xFF336699u);  // opaque
    // Filled last, because the transparent fill covers the same pixels and would wipe it out.
    source.Fill({10, 10, 20, 20}, 0x80402010u);  // a half-transparent island in the transparent part
    ASSERT_TRUE(source.Push(layered));
    driver.Pump();

    struct Case {
        const char* what;
        POINT at;
        HWND target;
    };
    auto clickAll = [&](const std::vector<Case>& cases, const char* face) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(face) + ": " + c.what);
            // Clearing before each click leaves exactly one message to compare, so a case can't
            // pass on an earlier click.
            recorder.Clear();
            driver.Click(c.at);
            ExpectSequence(recorder.Log(), {{WM_LBUTTONDOWN, posted, 0, c.target}});
        }
    };
    clickAll({{"transparent", {5, 5}, below},
              {"transparent, by the island", {25, 15}, below},
              {"half-transparent island", {15, 15}, layered},
              {"faint shadow", {45, 30}, layered},
              {"opaque", {80, 20}, layered}},
             "first face");

    // The transparent part made opaque, the opaque part transparent.
    source.Fill({0, 0, 40, 40}, 0xFF000000u);
    // The strip from x = 40 to 49 keeps its faint shadow; the fill before this one has also
    // covered the island.
    source.Fill({50, 0, 100, 40}, 0x00000000u);
    ASSERT_TRUE(source.Push(layered));
    driver.Pump();
    clickAll({{"now opaque", {5, 5}, layered}, {"now transparent", {80, 20}, below}}, "second face");

    // Hidden, it takes nothing.
    ShowWindow(layered, SW_HIDE);
    // The second face took a click at this very point, so its arrival below is due to the hiding
    // alone.
    clickAll({{"hidden", {5, 5}, below}}, "hidden");
}

TEST_F(WindowSystemTest, HoverArrivesAfterTheMouseRestsAndLeaveWhenItGoes)
{
    recorder.Watch({WM_MOUSEHOVER, WM_MOUSELEAVE});
    HWND h = MakeTop(nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    // The pointer has to be inside first: asking for leave tracking while it is elsewhere brings
    // WM_MOUSELEAVE straight away.
    driver.MoveMouse({10, 10});
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, h, 100};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    driver.Advance(50);
    EXPECT_TRUE(recorder.Of(h).empty());
    // 50 + 60 = 110 passes the hover time of 100. Hover is reported once, and the leave request
    // stays armed until the pointer goes.
    driver.Advance(60);
    ExpectSequence(recorder.Of(h), {{WM_MOUSEHOVER, posted}});
    driver.MoveMouse({300, 300});
    ExpectSequence(recorder.Of(h), {{WM_MOUSEHOVER, posted}, {WM_MOUSELEAVE, posted}});
}

TEST_F(WindowSystemTest, AdjustWindowRectAddsTheFrameOfACaptionedStyle)
{
    RECT r{0, 0, 867, 606};
    AdjustWindowRect(&r, WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, FALSE);
    // The rectangle given is the client area and grows by the frame: 867 + 6 across and 606 + 29
    // down. A bare WS_POPUP has no frame, so the second one stays as it is.
    EXPECT_EQ(r.right - r.left, 873);
    EXPECT_EQ(r.bottom - r.top, 635);
    RECT plain{0, 0, 50, 40};
    AdjustWindowRect(&plain, WS_POPUP, FALSE);
    EXPECT_EQ(plain.right - plain.left, 50);
    EXPECT_EQ(plain.bottom - plain.top, 40);
}

TEST_F(WindowSystemTest, OwnedWindowsStayAboveTheirOwnerAndHideWhenItIsMinimised)
{
    HWND owner = MakeTop(nullptr, WS_POPUP | WS_VISIBLE);
    HWND owned = MakeTop(owner, WS_POPUP | WS_VISIBLE);
    HWND other = MakeTop(nullptr, WS_POPUP | WS_VISIBLE);
    // The unrelated window was created last; activating the owner lifts both it and its owned
    // window over that one. The stack runs from bottom to top, so back() is the topmost.
    SetForegroundWindow(owner);
    auto stack = driver.Stack();
    ASSERT_GE(stack.size(), 3u);
    EXPECT_EQ(stack.back(), owned);
    EXPECT_EQ(stack[stack.size() - 2], owner);
    ShowWindow(owner, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(owner));
    EXPECT_FALSE(driver.Native(owned)->visible);
    ShowWindow(owner, SW_RESTORE);
    EXPECT_TRUE(driver.Native(owned)->visible);
    EXPECT_TRUE(IsWindow(other));
}

}  // namespace

// A face's pixels are lent to the driver until the next hand-over: pixels
// that move or change size before it are a fault the null driver reports.
TEST(NullDriverFaces, PixelsMovedBeforeTheNextHandOverAreAFault)
{
    rt::null::NullDriver driver;
    // The driver is used directly here, without the window system, so this made-up handle serves
    // only as a key and no real window stands behind it.
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x40});
    driver.CreateTopLevel(window, nullptr);
    rt::PixelBuffer pixels;
    pixels.Resize(4, 4);
    rt::Face face;
    // The face refers to the buffer instead of copying it, so the resizes below show through this
    // same face.
    face.pixels = &pixels;

    driver.Present(window, face);
    pixels.pixels[0] = 0xFF000000u;  // drawing in place keeps the lend
    driver.CheckLentFaces();
    EXPECT_TRUE(driver.FaceFaults().empty());

    pixels.Resize(8, 8);  // moved without a new hand-over
    driver.CheckLentFaces();
    // The second check finds the same broken loan again and must not report it twice.
    driver.CheckLentFaces();
    EXPECT_EQ(driver.FaceFaults().size(), 1u);

    driver.Present(window, face);  // handed over again: lent anew
    driver.CheckLentFaces();
    // Destroying the window ends the loan, so the resize that follows is allowed and the count
    // stays at 1.
    driver.DestroyTopLevel(window);  // no longer lent
    pixels.Resize(2, 2);
    driver.CheckLentFaces();
    EXPECT_EQ(driver.FaceFaults().size(), 1u);
}
