// The caption-bar button and its window procedure, installed on a plain
// framework window the way the game window installs them: the button's
// rectangle for each style, its looks, hover and click, what the procedure
// consumes and what it passes on, activation and caption text changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/caption_button.h"
#include "null_fixture.h"

namespace {

using rt::input::Button;

// What reached the procedure that CaptionWndProc replaced.
struct PrevCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<PrevCall> g_prevCalls;
WNDPROC g_realPrevProc = nullptr;

LRESULT RecordingPrevProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_prevCalls.push_back({message, wParam, lParam});
    return CallWindowProcW(g_realPrevProc, hWnd, message, wParam, lParam);
}

int PassedOn(UINT message)
{
    int n = 0;
    for (const PrevCall& c : g_prevCalls)
        n += c.message == message ? 1 : 0;
    return n;
}

std::uint32_t Colour(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

constexpr DWORD kGameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kWidth = 800;
constexpr int kHeight = 400;
constexpr POINT kOrigin{200, 100};

class CaptionButtonTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        g_nNcActive = -1;
        g_prevCalls.clear();
    }
    void TearDown() override
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
        if (other.m_hWnd)
            other.DestroyWindow();
        g_captionButtons.RemoveAll();
        g_hCaptionWnd = nullptr;
        g_pfnPrevWndProc = nullptr;
        NullDriverTest::TearDown();
    }

    // Creates the served window and installs the machinery on it in the game
    // window's order; what the replaced procedure receives is recorded.
    void Install(DWORD style, DWORD exStyle = 0)
    {
        ASSERT_TRUE(wnd.CreateEx(exStyle, nullptr, L"Caption test", style, kOrigin.x, kOrigin.y, kWidth, kHeight,
                                 nullptr, nullptr));
        hwnd = wnd.m_hWnd;
        g_hCaptionWnd = hwnd;
        g_pfnPrevWndProc = SetWindowLongW(hwnd, GWL_WNDPROC, &CaptionWndProc);
        RegisterCaptionButton(&button);
        g_realPrevProc = g_pfnPrevWndProc;
        g_pfnPrevWndProc = &RecordingPrevProc;
    }

    void InstallShown(DWORD style = kGameStyle)
    {
        Install(style);
        ShowWindow(hwnd, SW_SHOW);
        driver.Pump();
        g_prevCalls.clear();
    }

    // A window point (origin at the window's top-left corner) on the screen.
    POINT At(int x, int y) const { return POINT{kOrigin.x + x, kOrigin.y + y}; }
    // The middle of the painted button, where the hit test agrees.
    POINT OnButton() const
    {
        const RECT& r = button.m_rcButton;
        return At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A point of the caption bar away from the button and the boxes.
    POINT OnCaption() const { return At(300, 13); }

    std::uint32_t Pixel(int x, int y) const { return driver.Native(hwnd)->face.At(x, y); }
    std::uint32_t TopLeftEdge() const { return Pixel(button.m_rcButton.left, button.m_rcButton.top); }
    std::uint32_t BottomRightEdge() const
    {
        return Pixel(button.m_rcButton.right - 1, button.m_rcButton.bottom - 1);
    }

    void ActivateOther()
    {
        ASSERT_TRUE(other.CreateEx(0, nullptr, L"Other", WS_POPUP | WS_CAPTION, 1200, 600, 200, 100, nullptr, nullptr));
        ShowWindow(other.m_hWnd, SW_SHOW);
        SetActiveWindow(other.m_hWnd);
        driver.Pump();
    }

    CWnd wnd;
    CWnd other;
    HWND hwnd = nullptr;
    CCaptionButton button;
};

TEST(CaptionModule, StateStartsEmptyWithItsTextAndMessage)
{
    EXPECT_EQ(g_strCaptionButtonText, CString(L"\u8BBE \u7F6E"));
    EXPECT_EQ(g_captionButtons.GetHashTableSize(), 17u);
    EXPECT_EQ(WMU_HITCAPBUTTON, RegisterWindowMessageW(L"WMU_HITCAPBUTTON--{46CB2AA1-EB38-48ab-A4EC-D7C1D5D15648}"));
    EXPECT_GE(WMU_HITCAPBUTTON, 0xC000u);

    CCaptionButton fresh;
    EXPECT_TRUE(IsRectEmpty(&fresh.m_rcButton));
    EXPECT_EQ(fresh.m_nIndex, 0u);
    EXPECT_FALSE(fresh.m_bHover);
    EXPECT_EQ(fresh.m_tme.cbSize, sizeof(TRACKMOUSEEVENT));
    EXPECT_EQ(fresh.m_tme.dwFlags, TME_LEAVE);
    EXPECT_EQ(fresh.m_tme.dwHoverTime, HOVER_DEFAULT);
    ASSERT_NE(fresh.m_pFont, nullptr);
    EXPECT_NE(fresh.m_pFont->m_pFont, nullptr);
}

TEST_F(CaptionButtonTest, RectangleFollowsTheWindowStyle)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        UINT index;
        RECT calc;   // CalcButtonRect, from a rectangle preset to {11, 12, 13, 14}
        RECT painted;  // after DrawCaptionButton
    };
    // W = 800; cx = cy = 22 and a 23-pixel caption for tool windows, else
    // cx = 36, cy = 22, caption 23; the frame's fy = 4, so g = 5.
    const Case cases[] = {
        {"game window", kGameStyle, 0, 1, {0, 2, 725, 23}, {619, 2, 689, 23}},
        {"game window, index 2", kGameStyle, 0, 2, {0, 2, 689, 23}, {583, 2, 653, 23}},
        {"thick frame", WS_OVERLAPPEDWINDOW, 0, 1, {0, 5, 725, 23}, {619, 5, 689, 23}},
        {"maximise box only", WS_POPUP | WS_CAPTION | WS_MAXIMIZEBOX, 0, 1, {0, 2, 725, 23}, {619, 2, 689, 23}},
        {"system menu", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 1, {0, 5, 762, 23}, {656, 5, 726, 23}},
        {"caption only", WS_POPUP | WS_CAPTION, 0, 1, {0, 5, 798, 23}, {692, 5, 762, 23}},
        {"border only", WS_POPUP | WS_BORDER, 0, 1, {0, 5, 798, 23}, {692, 5, 762, 23}},
        {"tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, 1, {0, 5, 776, 23}, {712, 5, 754, 23}},
        {"no caption", WS_POPUP, 0, 1, {11, 12, 13, 23}, {-93, 12, -23, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.style, c.exStyle);
        button.m_nIndex = c.index;
        button.m_rcButton = RECT{11, 12, 13, 14};
        CalcButtonRect(&button);
        EXPECT_EQ(button.m_rcButton, c.calc);

        button.m_rcButton = RECT{11, 12, 13, 14};
        DrawCaptionButton(c.index, &button);
        EXPECT_EQ(button.m_nIndex, c.index);
        EXPECT_EQ(button.m_rcButton, c.painted);
        wnd.DestroyWindow();
    }
}

TEST_F(CaptionButtonTest, GameWindowButtonSitsLeftOfTheBoxesInTheCaptionBar)
{
    InstallShown();
    const int cx = GetSystemMetrics(SM_CXSIZE);
    const int cy = GetSystemMetrics(SM_CYSIZE);
    const int g = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) - cy;
    const RECT expected{kWidth - 5 * cx - 1, g / 2, kWidth - 3 * cx - 3, cy + g / 4};
    EXPECT_EQ(button.m_rcButton, expected);
    EXPECT_EQ(button.m_nIndex, CAPBTN_SETTINGS);

    // Painted after the frame: active edges, and text inside.
    EXPECT_EQ(TopLeftEdge(), Colour(235, 235, 235));
    EXPECT_EQ(BottomRightEdge(), Colour(0, 0, 0));
    bool ink = false;
    for (int y = button.m_rcButton.top + 1; y < button.m_rcButton.bottom - 1; ++y)
        for (int x = button.m_rcButton.left + 1; x < button.m_rcButton.right - 1; ++x)
            ink = ink || rt::Red(Pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
}

TEST_F(CaptionButtonTest, FirstMoveOntoTheButtonIsConsumedLaterOnesPassOn)
{
    InstallShown();
    struct Step {
        const char* name;
        bool onButton;
        bool passedOn;
        bool hover;
        std::uint32_t dark;  // the painted right and bottom edges afterwards
    };
    const Step steps[] = {
        {"onto the button", true, false, true, Colour(155, 155, 150)},
        {"again over it", true, true, true, Colour(155, 155, 150)},
        {"off it", false, true, false, Colour(0, 0, 0)},
        {"onto it again", true, false, true, Colour(155, 155, 150)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        g_prevCalls.clear();
        POINT p = s.onButton ? OnButton() : OnCaption();
        if (s.onButton && s.passedOn)
            p.x += 1;  // a real move, still over the button
        driver.MoveMouse(p);
        EXPECT_EQ(PassedOn(WM_NCMOUSEMOVE), s.passedOn ? 1 : 0);
        EXPECT_EQ(button.m_bHover != FALSE, s.hover);
        EXPECT_EQ(BottomRightEdge(), s.dark);
        EXPECT_EQ(TopLeftEdge(), s.hover ? Colour(255, 255, 255) : Colour(235, 235, 235));
    }
}

TEST_F(CaptionButtonTest, HotAreaIsTheDrawnRectangle)
{
    InstallShown();
    // Drawn at {619, 2, 689, 23} in window coordinates; the minimise box
    // starts at x 689.
    ASSERT_EQ(button.m_rcButton.left, 619);
    ASSERT_EQ(button.m_rcButton.top, 2);
    ASSERT_EQ(button.m_rcButton.right, 689);
    ASSERT_EQ(button.m_rcButton.bottom, 23);
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        {619, 13, true}, {618, 13, false},  // left edge, inclusive
        {688, 13, true}, {689, 13, false},  // right edge, exclusive: 689 is the minimise box
        {691, 13, false},                   // well inside the minimise box
        {650, 2, true},  {650, 1, false},   // top edge, inclusive
        {650, 22, true}, {650, 23, false},  // bottom edge, exclusive
        {650, 24, false},                   // the caption bar below the button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        driver.MoveMouse(OnCaption());
        ASSERT_FALSE(button.m_bHover);
        driver.MoveMouse(At(c.x, c.y));
        EXPECT_EQ(button.m_bHover != FALSE, c.hit);
    }
}

TEST_F(CaptionButtonTest, HighlightGoesOutWhenThePointerLeavesTheFrame)
{
    // Only real pointer moves: the runtime decides when the frame is left.
    struct Case {
        const char* name;
        std::vector<POINT> path;  // window coordinates; the last move ends on the button
        POINT away;               // where the pointer goes from the button
    };
    const POINT page{400, 200}, desktop{-150, -80};
    const POINT caption{300, 13}, button1{650, 12}, button2{651, 13};
    const Case cases[] = {
        {"over the caption, to the page", {caption, button1, button2}, page},
        {"over the caption, to the desktop", {caption, button1, button2}, desktop},
        {"from the page in one move, back to it", {page, button1}, page},
        {"from the desktop in one move, back to it", {desktop, button1}, desktop},
        {"from the caption in one move, to the page", {caption, button1}, page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_nNcActive = -1;
        InstallShown();
        for (POINT p : c.path)
            driver.MoveMouse(At(p.x, p.y));
        ASSERT_TRUE(button.m_bHover);
        ASSERT_EQ(BottomRightEdge(), Colour(155, 155, 150));
        g_prevCalls.clear();

        driver.MoveMouse(At(c.away.x, c.away.y));
        EXPECT_FALSE(button.m_bHover);
        EXPECT_EQ(TopLeftEdge(), Colour(235, 235, 235));
        EXPECT_EQ(BottomRightEdge(), Colour(0, 0, 0));
        EXPECT_EQ(PassedOn(WM_NCMOUSELEAVE), 1) << "the leave is passed on";
        EXPECT_EQ(PassedOn(WMU_HITCAPBUTTON), 0) << "a leave is never a click";
        wnd.DestroyWindow();
    }
}

TEST_F(CaptionButtonTest, LeftClickAndDoubleClickSendTheClickMessage)
{
    InstallShown();
    driver.MoveMouse(OnButton());
    ASSERT_TRUE(button.m_bHover);
    EXPECT_EQ(BottomRightEdge(), Colour(155, 155, 150));

    g_prevCalls.clear();
    driver.Press(OnButton());
    ASSERT_EQ(PassedOn(WMU_HITCAPBUTTON), 1);
    EXPECT_EQ(g_prevCalls.back().message, WMU_HITCAPBUTTON);
    EXPECT_EQ(g_prevCalls.back().wParam, static_cast<WPARAM>(CAPBTN_SETTINGS));
    EXPECT_EQ(g_prevCalls.back().lParam, 0);
    EXPECT_EQ(PassedOn(WM_NCLBUTTONDOWN), 0);  // never a window drag
    // The click clears the hover state but asks for no repaint.
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(BottomRightEdge(), Colour(155, 155, 150));
    driver.Release(OnButton());
    EXPECT_EQ(PassedOn(WM_NCLBUTTONUP), 1);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    driver.Pump();
    EXPECT_EQ(BottomRightEdge(), Colour(0, 0, 0));

    g_prevCalls.clear();
    driver.DoubleClick(OnButton());
    EXPECT_EQ(PassedOn(WMU_HITCAPBUTTON), 2);  // the first press and the double click
    EXPECT_EQ(PassedOn(WM_NCLBUTTONDOWN), 0);
    EXPECT_EQ(PassedOn(WM_NCLBUTTONDBLCLK), 0);
}

TEST_F(CaptionButtonTest, InactiveWindowNeitherHighlightsNorReacts)
{
    InstallShown();
    ActivateOther();
    ASSERT_EQ(g_nNcActive, 0);
    EXPECT_EQ(TopLeftEdge(), Colour(230, 230, 230));
    EXPECT_EQ(BottomRightEdge(), Colour(233, 233, 233));

    g_prevCalls.clear();
    driver.MoveMouse(OnButton());
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(PassedOn(WM_NCMOUSEMOVE), 1);

    // A press on an inactive window activates it first, so the message is
    // sent as the system would while the stored state is still inactive.
    const POINT p = OnButton();
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(p.x, p.y));
    SendMessageW(hwnd, WM_NCLBUTTONDBLCLK, HTBORDER, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(PassedOn(WMU_HITCAPBUTTON), 0);
    EXPECT_EQ(PassedOn(WM_NCLBUTTONDOWN), 1);
    EXPECT_EQ(PassedOn(WM_NCLBUTTONDBLCLK), 1);
}

TEST_F(CaptionButtonTest, HoverSurvivesDeactivationUntilTheWindowIsActiveAgain)
{
    InstallShown();
    driver.MoveMouse(OnButton());
    ASSERT_TRUE(button.m_bHover);
    ActivateOther();
    EXPECT_EQ(BottomRightEdge(), Colour(155, 155, 150));

    driver.MoveMouse(OnCaption());
    SendMessageW(hwnd, WM_NCMOUSELEAVE, 0, 0);
    driver.Pump();
    EXPECT_TRUE(button.m_bHover);

    SetActiveWindow(hwnd);
    driver.Pump();
    ASSERT_EQ(g_nNcActive, 1);
    driver.MoveMouse(At(310, 13));
    EXPECT_FALSE(button.m_bHover);
    EXPECT_EQ(BottomRightEdge(), Colour(0, 0, 0));
}

TEST_F(CaptionButtonTest, RightAndMiddleClicksOnTheFrameAreSwallowed)
{
    InstallShown();
    // Any of these reaching the default procedure would open the system menu,
    // a modal loop that waits for input the test never gives.
    for (Button b : {Button::Right, Button::Middle}) {
        for (POINT p : {OnCaption(), OnButton()}) {
            g_prevCalls.clear();
            driver.Click(p, b);
            EXPECT_EQ(PassedOn(WM_NCRBUTTONDOWN) + PassedOn(WM_NCRBUTTONUP), 0);
            EXPECT_EQ(PassedOn(WM_NCMBUTTONDOWN) + PassedOn(WM_NCMBUTTONUP), 0);
            EXPECT_EQ(PassedOn(WMU_HITCAPBUTTON), 0);
        }
    }
    g_prevCalls.clear();
    for (UINT m = WM_NCRBUTTONDOWN; m <= WM_NCMBUTTONDBLCLK; ++m)
        EXPECT_EQ(SendMessageW(hwnd, m, HTCAPTION, MAKELPARAM(OnCaption().x, OnCaption().y)), 0);
    EXPECT_TRUE(g_prevCalls.empty());
}

TEST_F(CaptionButtonTest, ActivationStateFollowsStayActiveAndEnabled)
{
    InstallShown();
    struct Case {
        const char* name;
        bool stayActive;
        bool enabled;
        BOOL requested;
        std::int32_t stored;
    };
    const Case cases[] = {
        {"deactivate", false, true, FALSE, 0},
        {"activate", false, true, TRUE, 1},
        {"stay active", true, true, FALSE, 1},
        {"disabled", false, false, TRUE, 0},
        {"disabled beats stay active", true, false, TRUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.m_nFlags = c.stayActive ? (wnd.m_nFlags | WF_STAYACTIVE) : (wnd.m_nFlags & ~WF_STAYACTIVE);
        SetWindowLongW(hwnd, GWL_STYLE,
                       c.enabled ? (GetWindowLongW(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_DISABLED))
                                 : (GetWindowLongW(hwnd, GWL_STYLE) | static_cast<LONG>(WS_DISABLED)));
        g_nNcActive = -1;
        EXPECT_EQ(SendMessageW(hwnd, WM_NCACTIVATE, c.requested, 0), TRUE);
        EXPECT_EQ(g_nNcActive, c.stored);
        // The frame shows what the default procedure was told.
        driver.Pump();
        EXPECT_EQ(Pixel(0, 200), c.stored ? Colour(0, 120, 215) : Colour(170, 170, 170));
        EXPECT_EQ(BottomRightEdge(), c.stored ? Colour(0, 0, 0) : Colour(233, 233, 233));
    }
    EXPECT_EQ(PassedOn(WM_NCACTIVATE), 0);
}

TEST_F(CaptionButtonTest, UnchangedActivationSkipsTheDefaultProcedure)
{
    InstallShown();
    ASSERT_EQ(g_nNcActive, 1);
    // The stored state says inactive while the frame is drawn active; asking
    // for inactive again is no change, so the frame keeps its active look.
    g_nNcActive = 0;
    EXPECT_EQ(SendMessageW(hwnd, WM_NCACTIVATE, FALSE, 0), TRUE);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    driver.Pump();
    EXPECT_EQ(Pixel(0, 200), Colour(0, 120, 215));
    EXPECT_EQ(BottomRightEdge(), Colour(233, 233, 233));  // the button follows the stored state
}

TEST_F(CaptionButtonTest, CaptionTextChangesKeepTheButton)
{
    InstallShown();
    const int presents = driver.Native(hwnd)->presents;

    // The same text: nothing changes and nothing is painted.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Caption test")), 0);
    driver.Pump();
    EXPECT_EQ(driver.Native(hwnd)->presents, presents);

    // No text pointer: the caption stays.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETTEXT, 0, 0), 0);
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(hwnd), L"Caption test");
    EXPECT_EQ(driver.Native(hwnd)->presents, presents);

    // A new text: stored, shown, and the frame painted whole with the button.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Starfall \u2014 Realm 2")), 0);
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(hwnd), L"Starfall \u2014 Realm 2");
    EXPECT_EQ(driver.Native(hwnd)->title, L"Starfall \u2014 Realm 2");
    EXPECT_GT(driver.Native(hwnd)->presents, presents);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(TopLeftEdge(), Colour(235, 235, 235));
    EXPECT_EQ(BottomRightEdge(), Colour(0, 0, 0));

    // Exact comparison: a change of case is a change.
    SetWindowTextW(hwnd, L"STARFALL \u2014 REALM 2");
    EXPECT_EQ(GetWindowTextString(hwnd), L"STARFALL \u2014 REALM 2");
    EXPECT_EQ(PassedOn(WM_SETTEXT), 0);
}

TEST_F(CaptionButtonTest, CaptionTextOfAHiddenWindowChangesWithoutShowingIt)
{
    Install(kGameStyle);
    SetWindowTextW(hwnd, L"Hidden");
    EXPECT_EQ(GetWindowTextString(hwnd), L"Hidden");
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(driver.Native(hwnd)->visible);
}

TEST_F(CaptionButtonTest, RegisteringAgainReplacesTheButton)
{
    InstallShown();
    CCaptionButton second;
    RegisterCaptionButton(&second);
    EXPECT_EQ(g_captionButtons.GetCount(), 1);
    EXPECT_EQ(second.m_tme.hwndTrack, hwnd);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    driver.Pump();
    EXPECT_EQ(second.m_nIndex, CAPBTN_SETTINGS);
    EXPECT_EQ(second.m_rcButton, button.m_rcButton);
    g_captionButtons.RemoveAll();  // before `second` goes
}

}  // namespace
