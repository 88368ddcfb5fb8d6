// Frames that the runtime draws itself and the default window procedure:
// hit testing of the caption bar and its boxes, the move loop, the close and
// minimise boxes, Alt+F4, the system menu, the caption's looks and the
// WM_MOVE/WM_SIZE that follow a change of position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_recorder.h"
#include "null_fixture.h"
#include "runtime/base/winapi.h"

namespace {

using rt::input::Button;

using msgtest::Expected;
using msgtest::ExpectSequence;
using msgtest::posted;
using msgtest::sent;
using msgtest::wparam;

bool g_dragOnPress = false;  // the window drags itself from a client press, as a skinned dialog does

// Passes messages on to DefWindowProcW unchanged, so the tests see the default behaviour. The
// switch for dragging is a global because a window procedure is a plain function and can't reach
// the fixture.
LRESULT FrameSpyProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // 0xF012 is SC_MOVE | HTCAPTION, a move that starts as if the caption had been pressed. The
    // message is sent, so this line returns only after the move loop has ended.
    if (msg == WM_LBUTTONDOWN && g_dragOnPress)
        SendMessageW(h, WM_SYSCOMMAND, 0xF012, 0);
    return DefWindowProcW(h, msg, wp, lp);
}

COLORREF Rgb(std::uint32_t px) { return RGB(rt::Red(px), rt::Green(px), rt::Blue(px)); }
// The plain mean of the three channels, from 0 for black to 255 for white. That is enough to tell
// dark, grey and light pixels apart.
int Luma(std::uint32_t px) { return (rt::Red(px) + rt::Green(px) + rt::Blue(px)) / 3; }

constexpr DWORD kCaptioned = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Screen coordinates of the outer window, frame included. kW is its width, 600 - 200, and has to
// change with it.
constexpr RECT kRect{200, 150, 600, 450};  // 400 x 300
constexpr int kW = 400;
constexpr int kEdge = 3;        // dialog frame
constexpr int kTop = 3 + 23;    // frame and caption
// The boxes follow each other leftwards from the inner edge of the right frame: close, maximise,
// minimise. The close box therefore covers x from 400 - 3 - 36 = 361 to 396.
constexpr int kBox = 36;        // SM_CXSIZE

// Gives each test a driver without a real display, from the base class, and a recorder for the
// messages a window gets. Input comes in two ways: the driver's own calls process it at once,
// while the Post helpers just queue it for a loop that is already running.
class FramesTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = FrameSpyProc;
        wc.lpszClassName = L"FrameSpy";
        RegisterClassW(&wc);
        // The drag test ends with this set to true, so it is reset for whichever test runs next.
        g_dragOnPress = false;
    }
    msgtest::MessageRecorder recorder;

    // Creates and shows a window and pumps until the start-up messages are handled, so a test that
    // starts watching afterwards doesn't record them. r is the outer rectangle on the screen, not
    // the client area.
    HWND Make(DWORD style = kCaptioned, RECT r = kRect, const wchar_t* text = L"Caption text",
              DWORD exStyle = WS_EX_DLGMODALFRAME)
    {
        HWND h = CreateWindowExW(exStyle, L"FrameSpy", text, style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(h, SW_SHOW);
        driver.Pump();
        return h;
    }

    // Turns window coordinates, counted from the outer top left corner, into screen coordinates.
    // The position is read at the time of the call, so a point needed after a drag must be
    // computed with that in mind.
    static POINT At(HWND h, int x, int y)
    {
        RECT r;
        GetWindowRect(h, &r);
        return POINT{r.left + x, r.top + y};
    }
    std::uint32_t Face(HWND h, int x, int y) const { return driver.Native(h)->face.At(x, y); }

    // Input given while a loop of the runtime runs: only queued, the loop takes it.
    static HWND TopAt(POINT p)
    {
        // A child may lie under the point, but native input arrives at the top-level window, so
        // its root is used. Over empty desktop the result is null.
        HWND h = WindowFromPoint(p);
        return h ? GetAncestor(h, GA_ROOT) : nullptr;
    }
    void PostMove(POINT p)
    {
        // The cursor is placed before the event is queued, so code that asks for the cursor
        // position sees the same point as the message.
        driver.SetCursorPos(p);
        rt::input::MouseMove(TopAt(p), p);
    }
    void PostButton(POINT p, bool down, Button b = Button::Left)
    {
        driver.SetCursorPos(p);
        rt::input::MouseButton(TopAt(p), p, b, down, false);
    }
    static void PostKey(UINT vk, bool alt = false)
    {
        rt::input::Key(vk, true, alt, 0);
        rt::input::Key(vk, false, alt, 0);
    }
};

TEST_F(FramesTest, AdjustWindowRectAddsTheFrameTheStyleImplies)
{
    struct Case {
        DWORD style;
        RECT client;
        RECT expected;
    };
    // The caption adds 23 pixels above the client area and the frame its own width on all sides.
    // For the dialog frame of 3, 867 + 2 * 3 = 873 and 606 + 26 + 3 = 635. The overlapped style
    // has a frame of 4, so its top is 4 + 23 = 27. A bare popup gets nothing.
    const Case cases[] = {
        {WS_CAPTION | WS_POPUP | DS_MODALFRAME, {0, 0, 867, 606}, {-3, -26, 870, 609}},  // 873 x 635
        {WS_POPUP, {10, 10, 50, 50}, {10, 10, 50, 50}},
        {WS_OVERLAPPEDWINDOW, {0, 0, 100, 100}, {-4, -27, 104, 104}},
    };
    for (const Case& c : cases) {
        RECT r = c.client;
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r, c.expected) << std::hex << c.style;
    }
}

TEST_F(FramesTest, HitTestFindsCaptionBoxesBorderAndClient)
{
    struct Case {
        const char* name;
        DWORD style;
        int x, y;  // window coordinates
        LRESULT expected;
    };
    // The middles of the boxes are x = 379 for close, 343 for maximise and 307 for minimise, and
    // 288 is the last caption pixel to their left. Row 25 still belongs to the caption and row 26
    // is the first of the client area. Without WS_MINIMIZEBOX the disabled maximise box goes as
    // well, so its place counts as caption.
    const Case cases[] = {
        {"caption", kCaptioned, 100, 12, HTCAPTION},
        {"last caption row", kCaptioned, 100, kTop - 1, HTCAPTION},
        {"close box", kCaptioned, kW - kEdge - kBox / 2, 12, HTCLOSE},
        {"close box, top row of the bar", kCaptioned, kW - kEdge - 1, kEdge, HTCLOSE},
        {"maximise box (shown disabled)", kCaptioned, kW - kEdge - kBox - kBox / 2, 12, HTMAXBUTTON},
        {"minimise box", kCaptioned, kW - kEdge - 2 * kBox - kBox / 2, 12, HTMINBUTTON},
        {"left of the boxes", kCaptioned, kW - kEdge - 3 * kBox - 1, 12, HTCAPTION},
        {"frame above the caption", kCaptioned, 100, 1, HTBORDER},
        {"left frame", kCaptioned, 1, 100, HTBORDER},
        {"right frame beside the close box", kCaptioned, kW - 1, 12, HTBORDER},
        {"bottom frame", kCaptioned, 100, 298, HTBORDER},
        {"first client row", kCaptioned, 100, kTop, HTCLIENT},
        {"client", kCaptioned, 200, 200, HTCLIENT},
        {"outside", kCaptioned, kW + 1, 12, HTNOWHERE},
        {"no system menu: no boxes", WS_POPUP | WS_CAPTION, kW - kEdge - kBox / 2, 12, HTCAPTION},
        {"no minimise box: only close", WS_POPUP | WS_CAPTION | WS_SYSMENU, kW - kEdge - kBox - kBox / 2, 12,
         HTCAPTION},
        {"no frame: all client", WS_POPUP, 2, 2, HTCLIENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog frame is asked for only together with a caption, so that the plain popup
        // really has no frame and (2, 2) is client area.
        HWND h = Make(c.style, kRect, L"x", (c.style & WS_CAPTION) ? WS_EX_DLGMODALFRAME : 0);
        POINT p = At(h, c.x, c.y);
        // WM_NCHITTEST takes screen coordinates, packed as two 16-bit halves, so the table's
        // window coordinates are converted first.
        EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.expected);
        DestroyWindow(h);
    }
}

TEST_F(FramesTest, CaptionShowsTextAndBoxesAndDiffersWhenInactive)
{
    HWND h = Make();
    ASSERT_NE(driver.Native(h), nullptr);
    ASSERT_EQ(GetActiveWindow(), h);
    // The glyphs sit 10 x 10 in the middle of each 36 x 22 box.
    const int closeGlyphX = kW - kEdge - kBox + 13, glyphY = kTop - 22 + 6;
    // Takes the darkest pixel of the left part of the caption, so the test needs no knowledge of
    // the font or of where its strokes fall. The range ends at x = 119, well before the boxes,
    // whose black glyphs would spoil the result.
    auto darkestInText = [&]() {
        int dark = 255;
        for (int y = kEdge; y < kTop; ++y)
            for (int x = kEdge + 4; x < 120; ++x)
                dark = std::min(dark, Luma(Face(h, x, y)));
        return dark;
    };
    EXPECT_EQ(Rgb(Face(h, 200, 8)), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_LT(darkestInText(), 80) << "the caption text is drawn dark";
    EXPECT_EQ(Rgb(Face(h, closeGlyphX, glyphY)), RGB(0, 0, 0)) << "the close box's cross";
    EXPECT_EQ(Rgb(Face(h, closeGlyphX + 9, glyphY)), RGB(0, 0, 0));
    // The top row of the cross has its two ends at the first and the tenth pixel. Between them the
    // caption colour must show, otherwise a filled square would pass as a cross.
    EXPECT_EQ(Rgb(Face(h, closeGlyphX + 4, glyphY)), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(Rgb(Face(h, kW - kEdge - 3 * kBox + 13, glyphY + 5)), RGB(0, 0, 0)) << "the minimise bar";
    EXPECT_EQ(Rgb(Face(h, kW - kEdge - 2 * kBox + 13, glyphY)), RGB(204, 204, 204)) << "the disabled maximise box";
    const std::uint32_t activeBorder = Face(h, 0, 100);

    // Showing a second window takes the activation away from the first. It starts at x = 700,
    // right of the first one's edge at 600, so the two don't overlap.
    HWND other = Make(kCaptioned, RECT{700, 150, 900, 300});
    ASSERT_EQ(GetActiveWindow(), other);
    EXPECT_GT(darkestInText(), 120) << "inactive text is grey";
    // The upper bound shows that text is still drawn; a caption without text would be lighter than
    // this.
    EXPECT_LT(darkestInText(), 230);
    EXPECT_EQ(Rgb(Face(h, closeGlyphX, glyphY)), GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    EXPECT_NE(Face(h, 0, 100), activeBorder);
}

TEST_F(FramesTest, SetTextRepaintsTheCaptionAndNamesTheNativeWindow)
{
    HWND h = Make(kCaptioned, kRect, L"One");
    // Copies the left part of the caption pixel by pixel. Comparing the copies shows that the text
    // was repainted without saying what it should look like.
    auto caption = [&]() {
        std::vector<std::uint32_t> px;
        for (int y = kEdge; y < kTop; ++y)
            for (int x = kEdge; x < 150; ++x)
                px.push_back(Face(h, x, y));
        return px;
    };
    const auto before = caption();
    ASSERT_TRUE(SetWindowTextW(h, L"Another title"));
    driver.Pump();
    EXPECT_NE(caption(), before);
    EXPECT_EQ(driver.Native(h)->title, L"Another title");
    wchar_t buffer[8];
    // The buffer size of 8 includes the terminating null, so seven characters fit and the result
    // is 7. WM_GETTEXTLENGTH gives the full 13 of "Another title", whatever the buffer.
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)), 7);
    EXPECT_EQ(std::wstring(buffer), L"Another");
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 13);
}

TEST_F(FramesTest, IconsAreKeptGivenToTheDriverAndShownInTheCaption)
{
    HWND h = Make();
    // The point (17, 14) of the window, where the icon will be drawn. It is caption as long as
    // there is no icon and becomes HTSYSMENU once one is set, so the same point is tested twice.
    const POINT onIcon = At(h, kEdge + 6 + 8, kEdge + 11);
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(onIcon.x, onIcon.y)), HTCAPTION) << "no icon yet";
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    // WM_SETICON returns the icon it replaces: 0 for the first one here, and the old icon when it
    // is removed below with a null handle.
    EXPECT_EQ(SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_TRUE(driver.Native(h)->hasIcon);
    EXPECT_EQ(SendMessageW(h, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(SendMessageW(h, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(h, WM_GETICON, 2, 0), reinterpret_cast<LRESULT>(icon)) << "ICON_SMALL2 falls back";
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(onIcon.x, onIcon.y)), HTSYSMENU);
    EXPECT_EQ(SendMessageW(h, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_FALSE(driver.Native(h)->hasIcon);
}

TEST_F(FramesTest, DraggingMovesTheWindowByThePointersDelta)
{
    struct Case {
        const char* name;
        bool byFace;     // the window sends itself SC_MOVE | HTCAPTION from a client press
        POINT press;     // window coordinates
        Expected pressed;  // what the press brings before the move loop
    };
    // Both ways must end in the same move loop. They differ in the press message alone: on the
    // caption the default procedure starts the move, on the client area the window asks for it
    // itself.
    const Case cases[] = {
        {"caption press", false, {100, 12}, {WM_NCLBUTTONDOWN, posted | wparam, HTCAPTION}},
        {"face drag", true, {100, 100}, {WM_LBUTTONDOWN, posted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_dragOnPress = c.byFace;
        HWND h = Make();
        recorder.Watch({WM_NCLBUTTONDOWN, WM_LBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_MOVE, WM_EXITSIZEMOVE});
        const POINT p = At(h, c.press.x, c.press.y);
        driver.MoveMouse(p);
        // These steps have to be queued before the press, because Press comes back only when the
        // move loop has ended. The loop takes them one after the other while it waits for input.
        driver.QueueInput([&] { PostMove(POINT{p.x + 30, p.y + 20}); });
        driver.QueueInput([&] {
            EXPECT_EQ(GetCapture(), h);
            EXPECT_EQ(driver.Grabbed(), h);
            // The distance counts from the point of the press and not from the last move. The
            // window ends at (200 + 50, 150 - 40) = (250, 110), and the two moves are not added
            // up.
            PostMove(POINT{p.x + 50, p.y - 40});
            PostButton(POINT{p.x + 50, p.y - 40}, false);
        });
        driver.Press(p);
        EXPECT_TRUE(driver.ScriptEmpty());

        RECT r;
        GetWindowRect(h, &r);
        EXPECT_EQ(r.left, kRect.left + 50);
        EXPECT_EQ(r.top, kRect.top - 40);
        EXPECT_EQ(driver.Native(h)->bounds.left, kRect.left + 50);
        // There is one WM_MOVE for each of the two pointer moves. The release happens at the
        // second point, so it adds none.
        ExpectSequence(recorder.Log(), {c.pressed,
                                        {WM_SYSCOMMAND, sent | wparam, SC_MOVE | HTCAPTION},
                                        {WM_ENTERSIZEMOVE, sent},
                                        {WM_MOVE, sent},
                                        {WM_MOVE, sent},
                                        {WM_EXITSIZEMOVE, sent}});
        // Fatal, because the next line takes entry 4, the second WM_MOVE, and must not read past a
        // shorter log.
        ASSERT_EQ(recorder.Log().size(), 6u);
        const LPARAM lastMove = recorder.Log()[4].lParam;
        // The message carries the corner of the client area and not of the window: 250 + 3 = 253
        // across and 110 + 26 = 136 down.
        EXPECT_EQ(GET_X_LPARAM(lastMove), kRect.left + 50 + kEdge) << "WM_MOVE gives the client origin";
        EXPECT_EQ(GET_Y_LPARAM(lastMove), kRect.top - 40 + kTop);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(driver.Grabbed(), nullptr);
        DestroyWindow(h);
    }
}

TEST_F(FramesTest, PressAndReleaseWithoutMovingLeavesTheWindowWhereItWas)
{
    HWND h = Make();
    recorder.Watch({WM_SYSCOMMAND, WM_MOVE, WM_EXITSIZEMOVE});
    const POINT p = At(h, 100, 12);
    driver.QueueInput([&] { PostButton(p, false); });
    driver.Press(p);
    // The loop is entered and left, but a release at the point of the press must not produce a
    // WM_MOVE, not even one to the same place.
    ExpectSequence(recorder.Log(), {{WM_SYSCOMMAND, sent | wparam, SC_MOVE | HTCAPTION}, {WM_EXITSIZEMOVE, sent}});
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &kRect));
}

TEST_F(FramesTest, EscapeDuringADragPutsTheWindowBack)
{
    HWND h = Make();
    const POINT p = At(h, 100, 12);
    driver.QueueInput([&] { PostMove(POINT{p.x + 70, p.y + 70}); });
    driver.QueueInput([&] {
        RECT moved;
        GetWindowRect(h, &moved);
        EXPECT_EQ(moved.left, kRect.left + 70);
        // Ends the loop with the button still down. The window must return to where the drag
        // began, and the capture must be given up.
        PostKey(VK_ESCAPE);
    });
    driver.Press(p);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &kRect));
    EXPECT_EQ(GetCapture(), nullptr);
    // The button comes up after the drag was cancelled, 70 pixels from the press. This late
    // release must not move the window again.
    driver.Release(POINT{p.x + 70, p.y + 70});
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &kRect));
}

TEST_F(FramesTest, CaptionBoxesActOnlyOnAReleaseOverTheSameBox)
{
    const int y = 12;
    const int closeX = kW - kEdge - kBox / 2, minX = closeX - 2 * kBox;
    struct Case {
        const char* name;
        int pressX;
        int releaseX, releaseY;
        bool closed;
        bool minimized;
        std::vector<Expected> messages;
    };
    const Expected pressClose{WM_NCLBUTTONDOWN, posted | wparam, HTCLOSE};
    const Expected pressMin{WM_NCLBUTTONDOWN, posted | wparam, HTMINBUTTON};
    // A press is remembered, and the command comes when the button is released over the same box.
    // Released on the client area, the other box or the caption, the press is the one message
    // recorded, with no WM_SYSCOMMAND after it.
    const Case cases[] = {
        {"close box", closeX, closeX, y, true, false,
         {pressClose, {WM_SYSCOMMAND, sent | wparam, SC_CLOSE}, {WM_CLOSE, sent}, {WM_DESTROY, sent}}},
        {"close box, released on the client", closeX, closeX, 150, false, false, {pressClose}},
        {"close box, released on the minimise box", closeX, minX, y, false, false, {pressClose}},
        {"minimise box", minX, minX, y, false, true, {pressMin, {WM_SYSCOMMAND, sent | wparam, SC_MINIMIZE}}},
        {"minimise box, released on the caption", minX, 100, y, false, false, {pressMin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = Make();
        recorder.Watch({WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
        const POINT press = At(h, c.pressX, y), release = At(h, c.releaseX, c.releaseY);
        driver.MoveMouse(press);
        driver.QueueInput([&] { PostMove(release); });
        driver.QueueInput([&] { PostButton(release, false); });
        driver.Press(press);
        driver.Pump();
        EXPECT_TRUE(driver.ScriptEmpty());
        EXPECT_EQ(!IsWindow(h), c.closed);
        // A closed window no longer has a valid handle, so its existence is tested before it is
        // asked whether it is minimised.
        EXPECT_EQ(IsWindow(h) && IsIconic(h), c.minimized);
        ExpectSequence(recorder.Log(), c.messages);
        if (c.minimized) {
            EXPECT_TRUE(driver.Native(h)->minimized);
        }
        EXPECT_EQ(GetCapture(), nullptr);
        if (IsWindow(h))
            DestroyWindow(h);
    }
}

TEST_F(FramesTest, CloseBoxShowsPressedWhileThePointerIsOverIt)
{
    HWND h = Make();
    // The point (394, 24) lies near the lower right corner of the box, while the cross ends at x =
    // 383. The pixel therefore shows the background of the box.
    const int x = kW - kEdge - 3, y = kTop - 2;  // inside the close box, away from the cross
    const POINT press = At(h, kW - kEdge - kBox / 2, 12);
    COLORREF pressed = 0, away = 0;
    // The first step runs with the button held over the box and reads the pressed colour, then
    // moves away. The second reads the pixel again after that move and releases outside, which
    // must leave the window open.
    driver.QueueInput([&] {
        pressed = Rgb(Face(h, x, y));
        PostMove(At(h, 100, 150));
    });
    driver.QueueInput([&] {
        away = Rgb(Face(h, x, y));
        PostButton(At(h, 100, 150), false);
    });
    driver.Press(press);
    EXPECT_EQ(pressed, RGB(241, 112, 122));
    EXPECT_EQ(away, GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(FramesTest, NonClientLeaveComesWhenThePointerLeavesTheWholeFrame)
{
    HWND h = Make();
    recorder.Watch({WM_NCMOUSELEAVE});
    // Every move is a real pointer move; the window sits at (200, 150), so
    // (-100, -50) and (-100, 400) of it lie on no window at all.
    struct Step {
        const char* name;
        int x, y;    // window coordinates
        int leaves;  // WM_NCMOUSELEAVE received so far
    };
    // The counts add up over the whole table, so the order of the steps matters. Moves between
    // caption, border and boxes stay inside the frame and add nothing; going into the client area
    // or off the window adds one.
    const Step steps[] = {
        {"onto the caption", 100, 12, 0},
        {"along the frame: the top border", 100, 1, 0},
        {"the close box", kW - kEdge - kBox / 2, 12, 0},
        {"the left border", 1, 100, 0},
        {"into the client area", 200, 200, 1},
        {"within the client area", 210, 210, 1},
        {"back onto the caption", 150, 12, 1},
        {"off the window", -100, -50, 2},
        {"from the desktop onto the bottom border", 100, 298, 2},
        {"off the window again", -100, 400, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        driver.MoveMouse(At(h, s.x, s.y));
        EXPECT_EQ(static_cast<int>(recorder.Of(h).size()), s.leaves);
    }
}

TEST_F(FramesTest, AltF4ClosesTheWindowThroughSysCommand)
{
    struct Case {
        const char* name;
        bool alt;
        bool closed;
    };
    for (const Case& c : {Case{"Alt+F4", true, true}, Case{"F4 alone", false, false}}) {
        SCOPED_TRACE(c.name);
        HWND h = Make();
        // Keys go to the window with the focus, so without it the test would prove nothing about
        // this window.
        ASSERT_EQ(GetFocus(), h);
        recorder.Watch({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
        driver.Key(VK_F4, 0, c.alt);
        EXPECT_EQ(!IsWindow(h), c.closed);
        if (c.closed) {
            // From the keyboard the command is posted, whereas the close box sends it. What
            // follows is the same: the command leads to WM_CLOSE, and that to WM_DESTROY.
            ExpectSequence(recorder.Log(),
                           {{WM_SYSCOMMAND, posted | wparam, SC_CLOSE}, {WM_CLOSE, sent}, {WM_DESTROY, sent}});
        } else {
            ExpectSequence(recorder.Log(), {});
            DestroyWindow(h);
        }
    }
}

TEST_F(FramesTest, RightClickOnTheCaptionOpensTheSystemMenu)
{
    // Rows of the menu: Restore, Move, Minimize (22 px each, after a 1-px
    // border and 3 px of padding), a separator, Close at the bottom.
    struct Case {
        const char* name;
        int item;  // 0..2 from the top; 4: Close; -1: dismissed by a click outside
        bool closed;
        bool minimized;
        std::vector<Expected> messages;
    };
    // The default procedure runs the menu and sends the window its choice.
    const Case cases[] = {
        {"Close", 4, true, false, {{WM_SYSCOMMAND, sent | wparam, SC_CLOSE}, {WM_CLOSE, sent}}},
        {"Minimize", 2, false, true, {{WM_SYSCOMMAND, sent | wparam, SC_MINIMIZE}}},
        {"Restore is disabled", 0, false, false, {}},
        {"dismissed", -1, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = Make();
        recorder.Watch({WM_SYSCOMMAND, WM_CLOSE});
        int items = 0;
        RECT menuRect{};
        driver.QueueInput([&] {
            // The open menu holds the mouse capture, which is how the test finds its window. This
            // runs inside the menu's own loop; after the click returns, the menu is gone.
            HWND menu = GetCapture();
            ASSERT_NE(menu, nullptr);
            GetWindowRect(menu, &menuRect);
            items = GetMenuItemCount(GetSystemMenu(h, FALSE));
            // Aims at the middle of a row, 11 pixels into its 22, past the 4 pixels of border and
            // padding. Minimize is at 4 + 44 + 11 = 59 from the top. Close is measured from the
            // bottom, so the height of the separator doesn't matter.
            int y = c.item == 4 ? menuRect.bottom - 4 - 11 : menuRect.top + 4 + 22 * c.item + 11;
            POINT p = c.item < 0 ? At(h, 150, 200) : POINT{menuRect.left + 40, y};
            PostMove(p);
            PostButton(p, true);
            PostButton(p, false);
        });
        // A click on the disabled item leaves the menu open; Esc closes it.
        if (c.item == 0)
            driver.QueueInput([&] { PostKey(VK_ESCAPE); });
        const POINT p = At(h, 120, 10);
        driver.Click(p, Button::Right);
        driver.Pump();
        EXPECT_TRUE(driver.ScriptEmpty());
        // The separator counts as an item, which makes five and puts Close at index 4.
        EXPECT_EQ(items, 5);
        EXPECT_EQ(menuRect.left, p.x);
        EXPECT_EQ(menuRect.top, p.y);
        EXPECT_EQ(!IsWindow(h), c.closed);
        EXPECT_EQ(IsWindow(h) && IsIconic(h), c.minimized);
        ExpectSequence(recorder.Log(), c.messages);
        if (IsWindow(h))
            DestroyWindow(h);
    }
}

TEST_F(FramesTest, AltSpaceOpensTheSystemMenuBelowTheCaption)
{
    HWND h = Make();
    HWND menu = nullptr;
    RECT menuRect{};
    driver.QueueInput([&] {
        menu = GetCapture();
        GetWindowRect(menu, &menuRect);
        PostKey(VK_ESCAPE);
    });
    // Returns after the menu has closed, so menu and menuRect are filled in by then and the menu
    // window must no longer exist.
    driver.Key(VK_SPACE, L' ', true);
    EXPECT_NE(menu, nullptr);
    EXPECT_FALSE(IsWindow(menu));
    // The menu opens at the corner of the client area, (200 + 3, 150 + 26) = (203, 176), and not
    // at the pointer as it does after a right click.
    EXPECT_EQ(menuRect.left, kRect.left + kEdge);
    EXPECT_EQ(menuRect.top, kRect.top + kTop);
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(FramesTest, PositionChangesSendMoveAndSizeWithTheClientArea)
{
    HWND h = Make();
    HWND child = CreateWindowExW(0, L"FrameSpy", L"", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, h, nullptr, nullptr,
                                 nullptr);
    struct Case {
        const char* name;
        HWND hwnd;
        int x, y, cx, cy;
        UINT flags;
        std::vector<UINT> messages;  // each sent to that window
        LPARAM move;  // WM_MOVE: the client origin (screen, or the parent's client area)
        LPARAM size;  // WM_SIZE: the client size
    };
    // The cases run in this order on the same windows: "unchanged" repeats the rectangle that
    // "both" has just set, and that is why it expects no message. A client size is the outer size
    // less the frame and caption: 500 x 400 gives 494 x 371. The child has no frame, so its
    // position is taken as it is, relative to the parent's client area.
    const Case cases[] = {
        {"move", h, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_MOVE},
         MAKELPARAM(300 + kEdge, 200 + kTop), 0},
        {"size", h, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_SIZE}, 0,
         MAKELPARAM(500 - 2 * kEdge, 400 - kTop - kEdge)},
        {"both", h, 10, 10, 300, 300, SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE},
         MAKELPARAM(10 + kEdge, 10 + kTop), MAKELPARAM(300 - 2 * kEdge, 300 - kTop - kEdge)},
        {"unchanged", h, 10, 10, 300, 300, SWP_NOZORDER, {}, 0, 0},
        {"child", child, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_MOVE},
         MAKELPARAM(30, 40), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Watch({WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
        SetWindowPos(c.hwnd, nullptr, c.x, c.y, c.cx, c.cy, c.flags);
        std::vector<Expected> expected;
        for (UINT m : c.messages)
            expected.push_back({m, sent, 0, c.hwnd});
        ExpectSequence(recorder.Log(), expected);
        for (const msgtest::Recorded& r : recorder.Log()) {
            // The values are compared just for messages that really came. The zeros in the table
            // stand where a case expects no such message, and the sequence check above has already
            // caught missing ones.
            if (r.message == WM_MOVE) {
                EXPECT_EQ(r.lParam, c.move);
            }
            if (r.message == WM_SIZE) {
                EXPECT_EQ(r.lParam, c.size);
            }
        }
    }
}

}  // namespace
