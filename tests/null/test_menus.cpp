// Popup menus: menu objects, TrackPopupMenu's modal loop (mouse and keys,
// dismissal), where the menu window goes, and how it is painted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "null_fixture.h"
#include "runtime/base/winapi.h"

namespace {

using rt::input::Button;

using msgtest::ExpectSequence;
using msgtest::posted;
using msgtest::sent;
using msgtest::wparam;

COLORREF Rgb(std::uint32_t px) { return RGB(rt::Red(px), rt::Green(px), rt::Blue(px)); }
// A plain average without perceptual weights, rounded down: the hot colour (204, 232, 255) gives
// 691 / 3 = 230. The paint test compares these values with loose limits, so the exact formula
// matters little there.
int Luma(std::uint32_t px) { return (rt::Red(px) + rt::Green(px) + rt::Blue(px)) / 3; }

// The rows of the test menu from the top of the menu window: a 1-pixel border
// and 3 pixels of padding, 22-pixel items, a 9-pixel separator.
constexpr int kRowTop[] = {4, 26, 48, 57, 79};
// Kept in step with kRowTop, since each top is the previous top plus the previous height: 4 + 22 =
// 26, 26 + 22 = 48, 48 + 9 = 57, 57 + 22 = 79. A change to one table needs the same change in the
// other.
constexpr int kRowHeight[] = {22, 22, 9, 22, 22};
constexpr const wchar_t* kRefresh = L"\u5237\u65B0\uFF08F5\uFF09";

// Gives every test a visible owner window and a menu of five rows. Track() opens the menu and
// blocks until it closes, so a test does its work in the callback, where the Post helpers queue
// the input that the modal loop then takes.
class MenusTest : public NullDriverTest {
public:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"MenuOwner";
        RegisterClassW(&wc);
        // Covers x 100 to 499 and y 100 to 399 on the screen. Tests that open the menu at (150,
        // 120) rely on it lying over this window, with room left below it for a click on the
        // owner.
        owner = CreateWindowExW(0, L"MenuOwner", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 1, L"First");
        AppendMenuW(menu, MF_STRING, 2, L"Second");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 3, L"Disabled");
        AppendMenuW(menu, MF_STRING, 4, kRefresh);
        // Work left over from creating the owner runs here, so that it does not mix with what a
        // test queues.
        driver.Pump();
    }
    void TearDown() override
    {
        // The menu is not attached to a window, so no window's end would free it.
        DestroyMenu(menu);
        NullDriverTest::TearDown();
    }

    // Shows the menu at (x, y); `inMenu` runs once the menu shows, with its window.
    int Track(UINT flags, int x, int y, const std::function<void(HWND)>& inMenu)
    {
        // Has to be queued before the call below, which does not return while the menu is up. The
        // callback runs inside the modal loop, when the menu window holds the capture, and that is
        // how its handle is found. The callback must do something that ends the menu, or the loop
        // would go on waiting.
        driver.QueueInput([inMenu] { inMenu(GetCapture()); });
        int r = TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
        // Without TPM_RETURNCMD the choice is still in the owner's queue at this point. Pumping
        // delivers it before the caller looks at the recorder.
        driver.Pump();
        // A step left in the script would run during the next case of the same test.
        EXPECT_TRUE(driver.ScriptEmpty());
        return r;
    }

    // The middle of a row in screen coordinates. For row 1 that is 26 + 22 / 2 = 37 pixels below
    // the top of the window; 40 pixels from the left is well inside a menu that is at least 120
    // wide.
    static POINT RowPoint(HWND menuWnd, int row)
    {
        RECT r;
        GetWindowRect(menuWnd, &r);
        return POINT{r.left + 40, r.top + kRowTop[row] + kRowHeight[row] / 2};
    }
    // Input is addressed to a top-level window, hence the step to the root. The result is null
    // where the program has no window, as at (1500, 900).
    static HWND TopAt(POINT p)
    {
        HWND h = WindowFromPoint(p);
        return h ? GetAncestor(h, GA_ROOT) : nullptr;
    }
    // Input while the menu runs its loop: only queued, the loop takes it.
    void PostMove(POINT p)
    {
        // The cursor is moved as well, so that code asking for its position agrees with the queued
        // event.
        driver.SetCursorPos(p);
        rt::input::MouseMove(TopAt(p), p);
    }
    // Sends a move, a press and a release. The target is looked up when the events are queued,
    // while the menu is still open, so the press and the release name the same window.
    void PostClick(POINT p, Button b = Button::Left)
    {
        PostMove(p);
        rt::input::MouseButton(TopAt(p), p, b, true, false);
        rt::input::MouseButton(TopAt(p), p, b, false, false);
    }
    static void PostKey(UINT vk)
    {
        rt::input::Key(vk, true, false, 0);
        rt::input::Key(vk, false, false, 0);
    }

    HWND owner = nullptr;
    // Records just these two messages. An empty expected sequence therefore means that neither
    // arrived, not that the owner got no messages.
    msgtest::MessageRecorder recorder{{WM_COMMAND, WM_INITMENUPOPUP}};
    HMENU menu = nullptr;
};

// A destroyed menu has to be told from an empty one: its count is -1 instead of 0, and appending,
// destroying again and tracking fail on the old handle.
TEST_F(MenusTest, MenuObjectsCountTheirItems)
{
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    HMENU other = CreatePopupMenu();
    EXPECT_NE(other, menu);
    EXPECT_EQ(GetMenuItemCount(other), 0);
    EXPECT_TRUE(AppendMenuW(other, MF_STRING, 7, L"x"));
    EXPECT_EQ(GetMenuItemCount(other), 1);
    EXPECT_TRUE(DestroyMenu(other));
    EXPECT_EQ(GetMenuItemCount(other), -1);
    EXPECT_FALSE(AppendMenuW(other, MF_STRING, 8, L"y"));
    EXPECT_FALSE(DestroyMenu(other));
    // Calls TrackPopupMenu directly and queues no input, because a dead handle must return at once
    // without entering the loop.
    EXPECT_EQ(TrackPopupMenu(other, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
}

TEST_F(MenusTest, TrackingReturnsTheChosenItemOrZero)
{
    // The result is the item's id, not its row: a click on row 1 gives id 2, and row 4 gives id 4.
    struct Case {
        const char* name;
        UINT flags;
        std::function<void(MenusTest&, HWND)> input;
        int result;
    };
    const POINT outside{300, 380};  // on the owner, below the menu
    const Case cases[] = {
        {"click on an item", TPM_RETURNCMD, [](MenusTest& t, HWND m) { t.PostClick(RowPoint(m, 1)); }, 2},
        {"click on the CJK item", TPM_RETURNCMD, [](MenusTest& t, HWND m) { t.PostClick(RowPoint(m, 4)); }, 4},
        {"click outside", TPM_RETURNCMD, [&](MenusTest& t, HWND) { t.PostClick(outside); }, 0},
        {"right click outside", TPM_RETURNCMD, [&](MenusTest& t, HWND) { t.PostClick(outside, Button::Right); },
         0},
        {"click outside the program", TPM_RETURNCMD, [](MenusTest& t, HWND) { t.PostClick(POINT{1500, 900}); },
         0},
        {"disabled item, separator, then Esc", TPM_RETURNCMD,
         [](MenusTest& t, HWND m) {
             // Neither click may end the loop, and taking the grey row would return its id, 3. The
             // Esc that follows closes the menu with 0.
             t.PostClick(RowPoint(m, 3));
             t.PostClick(RowPoint(m, 2));
             PostKey(VK_ESCAPE);
         },
         0},
        {"a release outside is not a choice", TPM_RETURNCMD,
         [](MenusTest& t, HWND m) {
             POINT p = RowPoint(m, 0);
             // The middle of row 0 is 15 pixels below the menu's top, so this point is 25 pixels
             // above it, at y = 95 for a menu opened at y = 120. That is also above the owner,
             // which starts at 100.
             p.y -= 40;
             t.PostMove(p);
             // A release without a press before it, as happens when the button that opened the
             // menu is let go. The menu must stay open, which the full click after it shows by
             // returning 1.
             rt::input::MouseButton(TopAt(p), p, Button::Left, false, false);
             t.PostClick(RowPoint(m, 0));
         },
         1},
        {"Esc", TPM_RETURNCMD, [](MenusTest&, HWND) { PostKey(VK_ESCAPE); }, 0},
        {"Down, Enter", TPM_RETURNCMD,
         [](MenusTest&, HWND) {
             // No row is hot when the menu opens, so the first Down lands on row 0, whose id is 1.
             PostKey(VK_DOWN);
             PostKey(VK_RETURN);
         },
         1},
        {"Down three times skips the separator and the disabled item", TPM_RETURNCMD,
         [](MenusTest&, HWND) {
             // The steps go to row 0, then row 1, then past rows 2 and 3 to row 4, whose id is 4.
             for (int i = 0; i < 3; ++i)
                 PostKey(VK_DOWN);
             PostKey(VK_RETURN);
         },
         4},
        {"Up wraps to the last item", TPM_RETURNCMD,
         [](MenusTest&, HWND) {
             PostKey(VK_UP);
             PostKey(VK_RETURN);
         },
         4},
        {"right button chooses with TPM_RIGHTBUTTON", TPM_RETURNCMD | TPM_RIGHTBUTTON,
         [](MenusTest& t, HWND m) { t.PostClick(RowPoint(m, 1), Button::Right); }, 2},
        {"right button does not choose without it", TPM_RETURNCMD,
         [](MenusTest& t, HWND m) {
             // The click must leave the menu open without choosing id 2, so Esc is needed to get
             // out of the loop.
             t.PostClick(RowPoint(m, 1), Button::Right);
             PostKey(VK_ESCAPE);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        // Reset for each case, so the check after Track proves that this case's callback ran.
        HWND shown = nullptr;
        int r = Track(c.flags, 150, 120, [&](HWND m) {
            shown = m;
            c.input(*this, m);
        });
        EXPECT_EQ(r, c.result);
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(IsWindow(shown)) << "the menu window is gone";
        // Capture and the driver's grab are separate states and both must be given up, or later
        // input would still be directed at the closed menu.
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(driver.Grabbed(), nullptr);
        // TPM_RETURNCMD: the menu is announced, the choice is returned, not sent.
        ExpectSequence(recorder.Of(owner), {{WM_INITMENUPOPUP, sent | wparam, reinterpret_cast<WPARAM>(menu)}});
        EXPECT_TRUE(IsWindow(owner));
    }
}

TEST_F(MenusTest, WithoutReturnCmdTheChoiceIsPostedToTheOwner)
{
    struct Case {
        const char* name;
        bool choose;
        // Without TPM_RETURNCMD the call tells whether something was chosen, not which item; the
        // id travels in WM_COMMAND.
        BOOL result;
    };
    for (const Case& c : {Case{"chosen", true, TRUE}, Case{"dismissed", false, FALSE}}) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        BOOL r = Track(TPM_NONOTIFY, 150, 120, [&](HWND m) {
            if (c.choose)
                PostClick(RowPoint(m, 1));
            else
                PostKey(VK_ESCAPE);
        });
        EXPECT_EQ(r, c.result);
        // TPM_NONOTIFY: no announcement; the choice comes to the owner through its queue.
        if (c.choose)
            ExpectSequence(recorder.Of(owner), {{WM_COMMAND, posted | wparam, 2}});
        else
            ExpectSequence(recorder.Of(owner), {});
    }
}

TEST_F(MenusTest, MenuIsPlacedByTheAlignmentFlagsAndKeptOnTheScreen)
{
    // The screen of the null driver is 1920 x 1080.
    struct Case {
        const char* name;
        UINT flags;
        int x, y;
        // Expected top-left from the menu's size w x h.
        std::function<POINT(int w, int h)> expected;
    };
    // TPM_LEFTALIGN and TPM_TOPALIGN are both 0, so a case that names one flag keeps the default
    // on the other axis. Near an edge the menu flips to the other side of the point: with a height
    // of 105, y = 1070 would reach 1175 on a screen of 1080, so the top moves to 965.
    const Case cases[] = {
        {"left, top", TPM_LEFTALIGN | TPM_TOPALIGN, 500, 400, [](int, int) { return POINT{500, 400}; }},
        {"right", TPM_RIGHTALIGN, 500, 400, [](int w, int) { return POINT{500 - w, 400}; }},
        {"centre", TPM_CENTERALIGN, 500, 400, [](int w, int) { return POINT{500 - w / 2, 400}; }},
        {"bottom", TPM_BOTTOMALIGN, 500, 400, [](int, int h) { return POINT{500, 400 - h}; }},
        {"past the right edge: to the left of the point", TPM_LEFTALIGN, 1900, 400,
         [](int w, int) { return POINT{1900 - w, 400}; }},
        {"past the bottom: above the point", TPM_TOPALIGN, 500, 1070, [](int, int h) { return POINT{500, 1070 - h}; }},
        {"right-aligned at the left edge: to the right of the point", TPM_RIGHTALIGN, 10, 400,
         [](int, int) { return POINT{10, 400}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r{};
        Track(c.flags | TPM_RETURNCMD, c.x, c.y, [&](HWND m) {
            // Read while the menu is up, since its window no longer exists when Track returns.
            GetWindowRect(m, &r);
            PostKey(VK_ESCAPE);
        });
        POINT e = c.expected(r.right - r.left, r.bottom - r.top);
        EXPECT_EQ(r.left, e.x);
        EXPECT_EQ(r.top, e.y);
        // The last row ends at 79 + 22 = 101; 3 pixels of padding and 1 of border make 105.
        EXPECT_EQ(r.bottom - r.top, kRowTop[4] + kRowHeight[4] + 3 + 1);
        EXPECT_GE(r.right - r.left, 120);
    }
}

TEST_F(MenusTest, MenuStaysAboveItsOwnerWithoutTakingActivation)
{
    // A precondition: if the owner were not active beforehand, the later checks could not show
    // that the menu left activation alone.
    ASSERT_EQ(GetActiveWindow(), owner);
    HWND top = nullptr, grabbed = nullptr, menuOwner = nullptr, active = nullptr;
    Track(TPM_RETURNCMD, 150, 120, [&](HWND m) {
        top = driver.Stack().empty() ? nullptr : driver.Stack().back();
        grabbed = driver.Grabbed();
        menuOwner = GetWindow(m, GW_OWNER);
        active = GetActiveWindow();
        EXPECT_EQ(top, m);
        PostKey(VK_ESCAPE);
    });
    // Without this check the next comparison could also hold between two null handles.
    EXPECT_NE(top, nullptr);
    EXPECT_EQ(grabbed, top);
    EXPECT_EQ(menuOwner, owner);
    EXPECT_EQ(active, owner);
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(MenusTest, DestroyingTheOwnerDismissesTheMenu)
{
    HWND shown = nullptr;
    int r = Track(TPM_RETURNCMD, 150, 120, [&](HWND m) {
        shown = m;
        // No key or click is queued here, so the loop must end because its owner is gone.
        DestroyWindow(owner);
    });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenusTest, MenuFaceShowsTheTextsAndTheHotItem)
{
    std::vector<std::uint32_t> before, hovered;
    int width = 0;
    // Collects a row from the menu's painted face, leaving out the border column on either side so
    // that it cannot influence the darkest value.
    auto rowPixels = [&](HWND m, int row) {
        const rt::PixelBuffer& f = driver.Native(m)->face;
        std::vector<std::uint32_t> px;
        for (int y = kRowTop[row]; y < kRowTop[row] + kRowHeight[row]; ++y)
            for (int x = 1; x < f.width - 1; ++x)
                px.push_back(f.At(x, y));
        return px;
    };
    auto darkest = [&](HWND m, int row) {
        int d = 255;
        for (std::uint32_t px : rowPixels(m, row))
            d = std::min(d, Luma(px));
        return d;
    };
    // The starting values fail the checks below, 255 being too light for text and 0 too dark for
    // the grey item and the separator. Values that were not measured therefore cannot pass.
    int darkFirst = 255, darkRefresh = 255, darkDisabled = 0, darkSeparator = 0;
    COLORREF border = 0, hotBackground = 0, plainBackground = 0;
    Track(TPM_RETURNCMD, 150, 120, [&](HWND m) {
        const rt::PixelBuffer& f = driver.Native(m)->face;
        width = f.width;
        before = rowPixels(m, 1);
        darkFirst = darkest(m, 0);
        darkRefresh = darkest(m, 4);
        darkDisabled = darkest(m, 3);
        darkSeparator = darkest(m, 2);
        border = Rgb(f.At(0, 0));
        PostMove(RowPoint(m, 1));
        // The move above is only queued, so the hot row is not painted yet. This step runs after
        // the loop has taken the move. It copies m because the outer callback has returned by
        // then; the other captures are locals of the test, which outlive Track.
        driver.QueueInput([&, m] {
            hovered = rowPixels(m, 1);
            // Five pixels in and two below the row's top there is background and no text, so the
            // exact colour can be compared.
            hotBackground = Rgb(driver.Native(m)->face.At(5, kRowTop[1] + 2));
            plainBackground = Rgb(driver.Native(m)->face.At(5, kRowTop[0] + 2));
            PostKey(VK_ESCAPE);
        });
    });
    ASSERT_GT(width, 0);
    EXPECT_LT(darkFirst, 80) << "item text is drawn dark";
    EXPECT_LT(darkRefresh, 80) << "CJK text is drawn";
    EXPECT_GT(darkDisabled, 100) << "a disabled item is grey";
    EXPECT_LT(darkDisabled, 220);
    EXPECT_GT(darkSeparator, 150) << "a separator is a light line";
    EXPECT_LT(darkSeparator, 255);
    EXPECT_EQ(border, RGB(160, 160, 160));
    EXPECT_NE(before, hovered) << "the hot item looks different";
    EXPECT_EQ(hotBackground, RGB(204, 232, 255));
    EXPECT_EQ(plainBackground, GetSysColor(COLOR_MENU));
}

TEST_F(MenusTest, SystemMenuIsPerWindowAndRevertable)
{
    HMENU sys = GetSystemMenu(owner, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(owner, FALSE), sys);
    EXPECT_EQ(GetMenuItemCount(sys), 5);
    // Reverting returns null instead of a new handle, and the handle fetched earlier is dead from
    // then on.
    EXPECT_EQ(GetSystemMenu(owner, TRUE), nullptr);
    EXPECT_EQ(GetMenuItemCount(sys), -1) << "reverting dropped the window's copy";
    EXPECT_EQ(GetSystemMenu(nullptr, FALSE), nullptr);
}

}  // namespace
