// The game window as the launcher opens it: its layout and caption, the
// keyboard rules, the settings menu chosen with the mouse, clearing the cache
// from the key and the menu, and closing, which ends the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/caption_button.h"
#include "game/zarvo_client_dlg.h"
#include "null_fixture.h"
#include "res/resource.h"
#include "runtime/shell/url_cache_store.h"
#include "runtime/shell/wininet.h"
#include "test_shell_support.h"

namespace {

using namespace shelltest;
using rt::input::Button;

// The tests compare this address character for character with what the browser reports as its
// current page and its last navigation, so the query string is part of the expected value. SetUp
// registers both addresses with their titles before any window opens.
const wchar_t kGameUrl[] = L"http://127.0.0.1:8610/game/?zarvoclient=1";
const wchar_t kGameTitle[] = L"Starfall \u2014 Realm 1";
const wchar_t kOtherUrl[] = L"http://127.0.0.1:8610/game/map";
const wchar_t kOtherTitle[] = L"Starfall \u2014 Map";

// Messages that reached the game window's procedure from outside (a spy put
// in front of the caption procedure).
struct SpyCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// A window procedure has no room for a context pointer, so the record lives at file level. It
// outlasts a test: SetUp empties it, and a test empties it again where it wants to count from a
// certain point.
std::vector<SpyCall> g_spyCalls;
WNDPROC g_spyNext = nullptr;

// Records before it forwards. A message sent while another is being handled therefore stands after
// the one that caused it, an order the icon painting test relies on.
LRESULT SpyProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_spyCalls.push_back({message, wParam, lParam});
    return CallWindowProcW(g_spyNext, hWnd, message, wParam, lParam);
}

// Counts since the record was last cleared, not since the window opened.
int Seen(UINT message)
{
    int n = 0;
    for (const SpyCall& c : g_spyCalls)
        n += c.message == message ? 1 : 0;
    return n;
}

// Fixture with a launcher, a cache directory and a URL store ready for each test. The game window
// is not opened by SetUp, because some tests choose its address or open several. State shared with
// the window code sits partly in globals, which SetUp resets.
class GameWindowTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        // The caption's active state is a global that outlives a window. The tests expect 0 or 1
        // of it, so starting from -1 means such a check can pass only after the running test's own
        // window has set it.
        g_nNcActive = -1;
        g_spyCalls.clear();
        driver.SetUrlCache(&store);
        driver.AddDocument({kGameUrl, kGameTitle, {}});
        driver.AddDocument({kOtherUrl, kOtherTitle, {}});
        fs::create_directories(cache);
        OpenLauncher();
    }
    void TearDown() override
    {
        // The game windows go first, since the launcher owns them. The main window pointer is
        // cleared before the launcher is destroyed because in MFC the destruction of the main
        // window ends the program, which is not wanted during clean-up.
        CloseGame();
        app.m_pMainWnd = nullptr;
        // The closing test may already have destroyed the launcher, hence the check for a window.
        if (launcher.m_hWnd)
            launcher.DestroyWindow();
        NullDriverTest::TearDown();
    }

    // The hidden launcher, the application's main window.
    void OpenLauncher()
    {
        // A failed ASSERT leaves this helper, not its caller. Called from SetUp, it still keeps
        // the test body from running; called from a test body, the test goes on with a launcher
        // that has no window.
        ASSERT_TRUE(launcher.CreateEx(WS_EX_APPWINDOW, nullptr, L"Launcher", WS_POPUP, 500, 200, 867, 606, nullptr,
                                      nullptr));
        app.m_pMainWnd = &launcher;
    }

    // The hand-off as the launcher does it: create owned by the launcher, give
    // it a 1265 x 665 client area, centre it, give it a taskbar button,
    // navigate and show it.
    CZarvoClientDlg* OpenGame(const wchar_t* url = kGameUrl)
    {
        auto* dlg = new CZarvoClientDlg;
        // The fixture takes ownership at once. The raw pointer stays usable until CloseGame, also
        // when a second window is opened.
        games.emplace_back(dlg);
        dlg->Create(IDD_GAME, &launcher);
        CRect rcWindow, rcClient;
        dlg->GetWindowRect(rcWindow);
        dlg->GetClientRect(rcClient);
        // Window size less client size is what the frame and caption take up, and adding the
        // wanted client size gives the outer size. If the frame takes 6 columns, the window
        // becomes 1271 wide.
        dlg->SetWindowPos(nullptr, 0, 0, rcWindow.Width() - rcClient.Width() + 1265,
                          rcWindow.Height() - rcClient.Height() + 665, SWP_NOMOVE | SWP_NOZORDER);
        // Centring depends on the final size, so it has to follow the resize.
        dlg->CenterWindow();
        // Windows gives an owned window no taskbar button of its own. This style asks for one and
        // is set before the window is first shown.
        dlg->ModifyStyleEx(0, WS_EX_APPWINDOW);
        // This starts the load, but the page and its title arrive with the next driver.Pump().
        // Tests that need the loaded page pump right after OpenGame.
        dlg->Navigate(url);
        dlg->ShowWindow(SW_SHOW);
        // These three describe the window opened last. After a second OpenGame the earlier window
        // can be reached only through the pointer that the first call returned.
        game = dlg;
        hwnd = dlg->m_hWnd;
        browser = driver.BrowserOf(dlg->GetBrowserHost());
        return dlg;
    }

    void CloseGame()
    {
        // Deleting the dialogs comes first, then the pointers into them are cleared so that no
        // later step uses a dead window. Calling this with no game open does no harm, which
        // TearDown needs after a test that closed its own.
        games.clear();
        game = nullptr;
        hwnd = nullptr;
        browser = nullptr;
    }

    // Call it once per window, after OpenGame. A second call would store SpyProc as its own
    // successor, and the first message would then recurse without end.
    void Spy() { g_spyNext = SetWindowLongW(hwnd, GWL_WNDPROC, &SpyProc); }

    // The offsets count from the outer corner of the window, caption and frame included, not from
    // the client area.
    POINT ScreenOf(int x, int y) const
    {
        RECT r;
        GetWindowRect(hwnd, &r);
        return POINT{r.left + x, r.top + y};
    }
    POINT OnButton() const
    {
        // The button's rectangle is kept in window coordinates, so its centre can go straight
        // through ScreenOf.
        const RECT& r = game->m_pCaptionButton->m_rcButton;
        return ScreenOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    RECT ClientOnScreen() const
    {
        // GetClientRect reports a rectangle that starts at 0,0. Moving it by the client origin's
        // screen position makes it comparable with GetWindowRect.
        RECT r;
        GetClientRect(hwnd, &r);
        POINT o{0, 0};
        ClientToScreen(hwnd, &o);
        OffsetRect(&r, o.x, o.y);
        return r;
    }

    // A click given while the program runs a modal loop: the events go to the
    // queue, where the loop takes them.
    void ClickDuringModal(POINT p)
    {
        // The cursor is moved as well as the events sent, so that code asking for the cursor
        // position and code reading the event see the same point.
        driver.SetCursorPos(p);
        rt::input::MouseMove(nullptr, p);
        rt::input::MouseButton(nullptr, p, Button::Left, true, false);
        rt::input::MouseButton(nullptr, p, Button::Left, false, false);
    }

    // Clicks the settings button and, while the menu shows, runs `inMenu`
    // with the menu's window (which holds the mouse capture).
    void WithSettingsMenu(const std::function<void(HWND)>& inMenu)
    {
        // The step has to be queued before the click, because the click enters the menu's own loop
        // and comes back only when the menu has ended. For the same reason inMenu must end the
        // menu, by a click or a key, or the loop would go on waiting.
        driver.QueueInput([this, inMenu] { inMenu(GetCapture()); });
        driver.Click(OnButton());
    }

    // Chooses item 0 or 1 of the menu, by its row.
    void ChooseItem(HWND menu, int item)
    {
        RECT r;
        GetWindowRect(menu, &r);
        // The two rows are hit at three and seven tenths of the height, well away from the borders
        // and the line between them. For a menu 50 pixels high that is 15 and 35 pixels below its
        // top.
        const int h = r.bottom - r.top;
        ClickDuringModal(POINT{(r.left + r.right) / 2, r.top + h * (item == 0 ? 3 : 7) / 10});
    }

    void FillCache()
    {
        // One entry of each kind and files at two levels, so that a clearing that goes too far or
        // not far enough shows. Tests fill the cache again for later cases and still expect two
        // entries, so adding an address that is already stored has to replace it.
        store.Add({L"http://127.0.0.1:8610/#cookies", COOKIE_CACHE_ENTRY, 10});
        store.Add({L"http://127.0.0.1:8610/#disk-cache", NORMAL_CACHE_ENTRY, 20});
        WriteText(cache / "page.js", "x");
        WriteText(cache / "desktop.ini", "x");
        fs::create_directories(cache / "Cache_Data");
        WriteText(cache / "Cache_Data" / "f_000001", "x");
    }
    // Cleared means that the cookie entry and desktop.ini survive while the normal entry, the page
    // file and the whole Cache_Data directory are gone. A partial clearing gives false.
    bool CacheCleared()
    {
        std::vector<std::wstring> urls;
        for (const auto& r : store.Snapshot())
            urls.push_back(r.url);
        return urls == std::vector<std::wstring>{L"http://127.0.0.1:8610/#cookies"} && !Exists(cache / "page.js") &&
               !Exists(cache / "Cache_Data") && Exists(cache / "desktop.ini");
    }
    // This is not the opposite of CacheCleared: after a partial clearing both can be false. Tests
    // that expect no clearing therefore check both.
    bool CacheUntouched() { return store.Snapshot().size() == 2 && Exists(cache / "Cache_Data" / "f_000001"); }

    // Members are destroyed in reverse order, so any dialogs left in games go before the launcher,
    // and the launcher before the application object.
    CWinApp app{L"lumo-client-test"};
    CWnd launcher;
    std::vector<std::unique_ptr<CZarvoClientDlg>> games;
    CZarvoClientDlg* game = nullptr;
    HWND hwnd = nullptr;
    rt::null::NullBrowser* browser = nullptr;

    // The next two members are initialised from this one, so it has to be declared before them.
    // The environment variable is thereby set before SetUp runs and before any window code could
    // look up the cache directory.
    TempDir tmp;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", (tmp / "xdg-cache").string()};
    fs::path cache = tmp / "xdg-cache" / "lumo-client";
    rt::MemoryUrlCacheStore store;
};

TEST_F(GameWindowTest, OpensCentredWithTheCaptionMachineryInstalled)
{
    OpenGame();
    driver.Pump();
    ASSERT_TRUE(IsWindow(hwnd));
    ASSERT_NE(browser, nullptr);

    RECT client, window;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    EXPECT_EQ(client.right, 1265);
    EXPECT_EQ(client.bottom, 665);
    const int W = window.right - window.left;
    const int H = window.bottom - window.top;
    // Centred on the null driver's work area, 1920 x 1040.
    EXPECT_EQ(window.left, 1920 / 2 - W / 2);
    EXPECT_EQ(window.top, 1040 / 2 - H / 2);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), launcher.m_hWnd);
    EXPECT_TRUE(driver.Native(hwnd)->taskbar);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    // The mask includes the maximise box and the sizing frame although the expected value does
    // not, so the comparison also proves that these two are absent.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);

    EXPECT_EQ(g_hCaptionWnd, hwnd);
    // The window's messages pass through CaptionWndProc first, and the procedure it replaced is
    // kept in a global for it to continue with. Both ends of that chain are checked here.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWL_WNDPROC)), &CaptionWndProc);
    EXPECT_EQ(g_pfnPrevWndProc, &CWnd::AfxWndProc);
    UINT index = CAPBTN_SETTINGS;
    CCaptionButton* registered = nullptr;
    ASSERT_TRUE(g_captionButtons.Lookup(index, registered));
    EXPECT_EQ(registered, game->m_pCaptionButton);
    EXPECT_TRUE(game->m_bUseHtmlTitle);
    EXPECT_STREQ(game->GetRuntimeClass()->m_lpszClassName, "CZarvoClientDlg");
    EXPECT_TRUE(game->IsKindOf(RUNTIME_CLASS(CDHtmlDialog)));

    // The settings button is painted left of the minimise box.
    const int cx = GetSystemMetrics(SM_CXSIZE);
    // With a caption button width of 30 this gives W - 151 to W - 93: 58 columns wide, 21 rows
    // high, ending to the left of the system's own boxes.
    const RECT expected{W - 5 * cx - 1, 2, W - 3 * cx - 3, 23};
    EXPECT_TRUE(EqualRect(&game->m_pCaptionButton->m_rcButton, &expected));
    // Right and bottom are exclusive, so the last painted pixel lies one less in each direction.
    // Opaque black in that corner is the sign that the button has been drawn.
    EXPECT_EQ(driver.Native(hwnd)->face.At(expected.right - 1, expected.bottom - 1), 0xFF000000u);
}

TEST_F(GameWindowTest, CaptionFollowsThePageTitle)
{
    // There is deliberately no pump here yet, as the first check needs the state before the page
    // title arrives.
    OpenGame();
    // Before the page has loaded, the template's caption.
    EXPECT_EQ(GetWindowTextString(hwnd), FindDialogTemplate(IDD_GAME)->caption);

    driver.Pump();
    EXPECT_EQ(GetWindowTextString(hwnd), kGameTitle);
    EXPECT_EQ(driver.Native(hwnd)->title, kGameTitle);
    // A title change repaints the caption, which could wipe out the button. The corner pixel is
    // therefore read again after each title.
    const RECT& r = game->m_pCaptionButton->m_rcButton;
    EXPECT_EQ(driver.Native(hwnd)->face.At(r.right - 1, r.bottom - 1), 0xFF000000u);  // not painted over

    ASSERT_TRUE(browser->PageNavigates(kOtherUrl));
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(hwnd), kOtherTitle);
    EXPECT_EQ(driver.Native(hwnd)->face.At(r.right - 1, r.bottom - 1), 0xFF000000u);
}

TEST_F(GameWindowTest, LongPageTitleEndsBeforeTheSettingsButton)
{
    const std::wstring longTitle =
        L"Starfall \u2014 \u661F\u843D\u4E4B\u5883 \u7B2C\u4E00\u670D\u52A1\u5668 \u2014 a page title far "
        L"longer than the caption bar has room for, so that it would run on under the settings button and past "
        L"it, up to the minimise box, if nothing ended it in time \u2014 and then some more words, just to be "
        L"sure that no font on any machine makes it short enough to fit";
    const wchar_t kLongUrl[] = L"http://127.0.0.1:8610/game/long";
    driver.AddDocument({kLongUrl, longTitle, {}});
    OpenGame();
    driver.Pump();
    const RECT button = game->m_pCaptionButton->m_rcButton;
    RECT window{};
    GetWindowRect(hwnd, &window);
    const RECT client = ClientOnScreen();
    // The frame is equally thick at the side and at the top, so the width of the left edge also
    // serves as the first row of the caption bar. The client area's top ends it.
    const int barTop = client.left - window.left, barBottom = client.top - window.top;
    const rt::PixelBuffer& face = driver.Native(hwnd)->face;
    // Collects the pixels row by row. Two results for the same column range can then be compared
    // index by index, equal indexes being equal positions.
    auto columns = [&](int left, int right) {
        std::vector<std::uint32_t> px;
        for (int y = barTop; y < barBottom; ++y)
            for (int x = left; x < right; ++x)
                px.push_back(face.At(x, y));
        return px;
    };
    auto inked = [&](int left, int right) {
        int n = 0;
        for (std::uint32_t p : columns(left, right))
            n += p != 0xFFFFFFFFu;  // the caption is white in both states
        return n;
    };

    // Both states are tested because the caption is painted for each of them. The assertion on
    // g_nNcActive makes sure the state has really changed before any pixel is compared.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        if (active) {
            SetActiveWindow(hwnd);
        } else {
            rt::input::Activated(hwnd, false);
        }
        driver.Pump();
        ASSERT_EQ(g_nNcActive, active ? 1 : 0);
        // The caption bar under the button and the text's end gap, with a
        // title that ends far from the button.
        ASSERT_TRUE(browser->PageNavigates(kGameUrl));
        driver.Pump();
        const auto shortTitle = columns(button.left - 4, button.right);
        // The short title leaves the 60 columns before the button blank. Ink found there later can
        // therefore come only from the long title.
        EXPECT_EQ(inked(button.left - 60, button.left), 0);

        ASSERT_TRUE(browser->PageNavigates(kLongUrl));
        driver.Pump();
        ASSERT_EQ(GetWindowTextString(hwnd), longTitle);
        // The text has to reach into the stretch from 40 to 4 columns before the button, which
        // rules out a title that is cut off much too early.
        EXPECT_GT(inked(button.left - 40, button.left - 4), 0) << "the title runs up to the button";
        const auto longTitleColumns = columns(button.left - 4, button.right);
        ASSERT_EQ(longTitleColumns.size(), shortTitle.size());
        int differing = 0;
        for (std::size_t i = 0; i < shortTitle.size(); ++i)
            differing += longTitleColumns[i] != shortTitle[i];
        EXPECT_EQ(differing, 0) << "and not a pixel further";
        // Here barTop is used as a column: it equals the left frame's width, so the range covers
        // the first columns of the caption bar, where the title begins.
        EXPECT_GT(inked(barTop + 4, barTop + 40), 0) << "its beginning is there";
    }
}

TEST_F(GameWindowTest, MinimiseBoxBesideTheSettingsButtonMinimises)
{
    OpenGame();
    driver.Pump();
    Spy();
    const RECT button = game->m_pCaptionButton->m_rcButton;
    struct Case {
        const char* name;
        int x;  // window coordinates, in the middle row of the caption bar
        bool menu;
        bool minimised;
    };
    // The button's right edge is exclusive: right - 1 still belongs to the button, and right is
    // already the minimise box. The cases sit on both sides of that border, where an error of one
    // column would show.
    const Case cases[] = {
        {"the button's last column", button.right - 1, true, false},
        {"the minimise box's first column", button.right, false, true},
        {"two columns into the minimise box", button.right + 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the window minimised, as the second does for the third,
        // and a minimised window has no caption bar to press in the expected place.
        if (IsIconic(hwnd)) {
            ShowWindow(hwnd, SW_RESTORE);
            driver.Pump();
        }
        ASSERT_EQ(g_nNcActive, 1);
        g_spyCalls.clear();
        // Row 14 lies within the button's rows 2 to 22.
        const POINT p = ScreenOf(c.x, 14);
        bool menuShown = false;
        driver.MoveMouse(p);
        // While the press is held the program runs a loop of its own: the
        // minimise box's press or the menu.
        driver.QueueInput([&] {
            // Capture held by a window other than the game window means that the menu is up. The
            // press on the minimise box leaves it with the game window or with none.
            menuShown = GetCapture() != nullptr && GetCapture() != hwnd;
            // Each loop needs its own ending: the menu a click elsewhere, the minimise box a
            // release on the same spot.
            if (menuShown) {
                ClickDuringModal(ScreenOf(40, 300));
            } else {
                driver.SetCursorPos(p);
                rt::input::MouseButton(nullptr, p, Button::Left, false, false);
            }
        });
        // A press alone, since for the minimise box the release comes from the queued step. For
        // the menu that step gave a separate click, so the original press is released afterwards.
        driver.Press(p);
        if (c.menu)
            driver.Release(p);
        // An empty script proves that the queued step ran, that is, that the press did enter a
        // loop.
        EXPECT_TRUE(driver.ScriptEmpty());
        EXPECT_EQ(menuShown, c.menu);
        EXPECT_EQ(Seen(WMU_HITCAPBUTTON), c.menu ? 1 : 0);
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.minimised);
    }
}

TEST_F(GameWindowTest, KeyboardRules)
{
    OpenGame();
    driver.Pump();
    Spy();
    FillCache();

    // Consumed means that pre-translation answers TRUE. AsDialog means that it gives the same
    // answer as the CDialog base class, whatever that is for the key.
    enum class Result { Consumed, AsDialog };
    // What the page receives and what pre-translation answers are separate facts: Enter and Esc
    // reach the page and are still consumed, while Tab is consumed without reaching it.
    struct Case {
        const char* name;
        UINT vk;
        bool pageReceives;
        Result result;
        bool reloads;
        bool cleans;
    };
    const Case cases[] = {
        {"Enter", VK_RETURN, true, Result::Consumed, false, false},
        {"Esc", VK_ESCAPE, true, Result::Consumed, false, false},
        {"Tab", VK_TAB, false, Result::Consumed, false, false},
        {"F5", VK_F5, true, Result::AsDialog, true, false},
        {"F6", VK_F6, true, Result::AsDialog, false, true},
        {"A", 'A', true, Result::AsDialog, false, false},
        {"Space", VK_SPACE, true, Result::AsDialog, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_spyCalls.clear();
        const std::size_t navigations = browser->Navigations().size();
        const HWND focus = GetFocus();

        EXPECT_EQ(driver.KeyOnPage(browser, c.vk), c.pageReceives);

        EXPECT_EQ(browser->Navigations().size(), navigations + (c.reloads ? 1 : 0));
        if (c.reloads) {
            EXPECT_EQ(browser->Navigations().back(), kGameUrl);
        }
        EXPECT_EQ(CacheCleared(), c.cleans);
        EXPECT_EQ(Seen(WM_COMMAND), 0);  // neither OK nor Cancel
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(GetFocus(), focus);

        // What pre-translation itself answers for the key press.
        MSG press{game->GetBrowserHost(), WM_KEYDOWN, c.vk, 1, 0, POINT{0, 0}};
        // PreTranslateMessage takes a pointer it may write through, so the base class gets a copy
        // made before the first call.
        MSG same = press;
        // This hands the key over a second time, directly. The navigation and cache checks stand
        // above it so that they count the page's key press alone.
        const BOOL result = game->PreTranslateMessage(&press);
        if (c.result == Result::Consumed) {
            EXPECT_TRUE(result);
            // Addressed to the dialog itself, the key still never reaches
            // the dialog manager: no OK, no Cancel.
            MSG own{hwnd, WM_KEYDOWN, c.vk, 1, 0, POINT{0, 0}};
            EXPECT_TRUE(game->PreTranslateMessage(&own));
            EXPECT_EQ(Seen(WM_COMMAND), 0);
            EXPECT_TRUE(IsWindowVisible(hwnd));
        } else {
            // The qualified name skips the override and asks the base class itself.
            EXPECT_EQ(result, game->CDialog::PreTranslateMessage(&same));
        }
        driver.Pump();
        // After F6 the cache is empty, and without a refill the later cases would find it cleared
        // and fail.
        if (c.cleans) {
            FillCache();
            ASSERT_TRUE(CacheUntouched());
        }
    }

    // Releases and characters of the same keys take the normal path.
    for (UINT message : {WM_KEYUP, WM_CHAR}) {
        for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_TAB}) {
            MSG m{game->GetBrowserHost(), message, key, 1, 0, POINT{0, 0}};
            MSG same = m;
            EXPECT_EQ(game->PreTranslateMessage(&m), game->CDialog::PreTranslateMessage(&same));
        }
    }
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(GameWindowTest, ReloadNavigatesToTheLastCompletedAddress)
{
    // The final true marks a document whose load stays unfinished after a pump, which gives F5 a
    // moment when no address has completed.
    driver.AddDocument({L"http://127.0.0.1:8610/slow", L"Slow", {}, true});
    OpenGame(L"http://127.0.0.1:8610/slow");
    driver.Pump();
    // Nothing has completed yet: F5 loads the address the window was opened
    // with, never an empty one.
    driver.KeyOnPage(browser, VK_F5);
    EXPECT_EQ(browser->Navigations().back(), L"http://127.0.0.1:8610/slow");

    game->Navigate(kGameUrl);
    driver.Pump();
    // The page moves on by itself after the game address has loaded. The reload must then follow
    // the page to kOtherUrl and not return to the address given to Navigate.
    ASSERT_TRUE(browser->PageNavigates(kOtherUrl));
    driver.Pump();
    const std::size_t before = browser->Navigations().size();
    game->RefreshPage();
    EXPECT_EQ(browser->Navigations().size(), before + 1);
    EXPECT_EQ(browser->Navigations().back(), kOtherUrl);
}

// The game page sent to an address off the web: the game page stays, and
// F5 and the menu's reload load the game page again.
TEST_F(GameWindowTest, AddressesOffTheWebNeverReplaceTheGamePage)
{
    // Handlers for file and javascript are registered on purpose: when those addresses are still
    // not handed over, the reason cannot be a missing handler. For tel there is none, which covers
    // the opposite case.
    driver.schemeHandlers = {L"mailto", L"file", L"javascript"};
    OpenGame();
    driver.Pump();
    ASSERT_EQ(browser->Url(), kGameUrl);
    struct Case {
        const char* name;
        std::wstring url;
        bool clicked;
        bool handedOver;  // to the desktop's handler for its scheme
    } cases[] = {
        {"mailto: by a click", L"mailto:player@site.test", true, true},
        {"mailto: by itself", L"mailto:player@site.test", false, false},
        {"tel: by a click, no handler", L"tel:+1555", true, false},
        {"an unknown scheme by a click", L"lumo-unknown:x", true, false},
        {"file: by a click, though a handler exists", L"file:///etc/passwd", true, false},
        {"javascript: by a click, though a handler exists", L"javascript:alert(1)", true, false},
        {"data: by itself", L"data:text/html,<b>x</b>", false, false},
        {"about:blank by itself", L"about:blank", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.openedSchemeUris.clear();
        const std::size_t loads = browser->Navigations().size();
        // A gesture of 0 stands for a navigation without player input. The value is fetched once
        // and used for both attempts, so the second one comes with a click that has already been
        // spent.
        const std::uint64_t gesture = c.clicked ? browser->PlayerInput() : 0;
        EXPECT_FALSE(browser->PageNavigates(c.url, L"", gesture));
        // The same click once more hands nothing over again.
        EXPECT_FALSE(browser->PageNavigates(c.url, L"", gesture));
        driver.Pump();
        // The whole list is compared, so a second hand-over of the same address would fail as
        // surely as a missing one.
        EXPECT_EQ(driver.openedSchemeUris, c.handedOver ? std::vector<std::wstring>{c.url} : std::vector<std::wstring>{});
        EXPECT_EQ(browser->Navigations().size(), loads);
        EXPECT_EQ(browser->Url(), kGameUrl);
        EXPECT_TRUE(driver.openedUris.empty());
    }
    // A frame: a document of its own loads in it; a link off the web in it
    // follows the same rule as the top document's.
    EXPECT_TRUE(browser->PageNavigates(L"about:blank", L"frame0"));
    EXPECT_TRUE(browser->PageNavigates(L"data:text/html,<b>x</b>", L"frame0"));
    driver.openedSchemeUris.clear();
    // Each attempt gets fresh player input, so the refusal of file: cannot be put down to a spent
    // click.
    EXPECT_FALSE(browser->PageNavigates(L"mailto:frame@site.test", L"frame0", browser->PlayerInput()));
    EXPECT_FALSE(browser->PageNavigates(L"file:///etc/passwd", L"frame0", browser->PlayerInput()));
    driver.Pump();
    EXPECT_EQ(driver.openedSchemeUris, std::vector<std::wstring>{L"mailto:frame@site.test"});
    EXPECT_EQ(browser->Url(), kGameUrl);

    driver.KeyOnPage(browser, VK_F5);
    EXPECT_EQ(browser->Navigations().back(), kGameUrl);
}

// A document off the web that an engine shows anyway never becomes what a
// reload loads: that stays the last web address.
TEST_F(GameWindowTest, ReloadNeverLoadsAnAddressOffTheWeb)
{
    OpenGame();
    driver.Pump();
    // Navigation asked for by the program is not held back like the page's own. The assertion on
    // the address confirms that about:blank really is showing before the reload is tried.
    game->Navigate(L"about:blank");
    driver.Pump();
    ASSERT_EQ(browser->Url(), L"about:blank");
    game->RefreshPage();
    EXPECT_EQ(browser->Navigations().back(), kGameUrl);
}

TEST_F(GameWindowTest, CaptionButtonIndexDecidesWhetherTheMenuShows)
{
    OpenGame();
    driver.Pump();
    // Only index 1 opens the menu; a menu for any other index would wait for
    // input that this test never gives.
    for (WPARAM index : {0, 2, 3}) {
        // The message answers 0 with or without a menu, so the result does not tell the two apart.
        // If a menu did open here, the test would hang rather than fail.
        EXPECT_EQ(SendMessageW(hwnd, WMU_HITCAPBUTTON, index, 0), 0);
    }
    bool shown = false;
    driver.QueueInput([&] {
        shown = GetCapture() != nullptr;
        ClickDuringModal(ScreenOf(40, 300));
    });
    EXPECT_EQ(SendMessageW(hwnd, WMU_HITCAPBUTTON, 1, 0), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(driver.ScriptEmpty());
}

TEST_F(GameWindowTest, SettingsMenuOpensBelowTheCaptionLeftOfTheCursor)
{
    OpenGame();
    driver.Pump();
    Spy();
    const POINT cursor = OnButton();
    RECT menuRect{};
    HMENU menu = nullptr;
    int items = 0;
    WithSettingsMenu([&](HWND menuWnd) {
        GetWindowRect(menuWnd, &menuRect);
        // The menu's handle is not exposed by the dialog. WM_INITMENUPOPUP carries it in wParam,
        // so the spy's record supplies it, and the items have to be counted now, while the menu
        // still exists.
        for (const SpyCall& c : g_spyCalls)
            if (c.message == WM_INITMENUPOPUP)
                menu = reinterpret_cast<HMENU>(c.wParam);
        items = GetMenuItemCount(menu);
        ClickDuringModal(ScreenOf(40, 300));
    });
    // The menu starts 50 pixels left of the click and at the top edge of the client area, whatever
    // the height of the click within the button.
    EXPECT_EQ(menuRect.left, cursor.x - 50);
    EXPECT_EQ(menuRect.top, ClientOnScreen().top);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(GetMenuItemCount(menu), -1);  // destroyed once chosen
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Seen(WM_COMMAND), 0);
}

TEST_F(GameWindowTest, SettingsMenuChoices)
{
    OpenGame();
    driver.Pump();
    struct Case {
        const char* name;
        int item;  // -1: a click elsewhere
        bool reloads;
        bool cleans;
    };
    const Case cases[] = {
        {"refresh", 0, true, false},
        {"clear cache", 1, false, true},
        {"dismissed", -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, as the clear cache choice empties it before the dismissed case
        // runs.
        FillCache();
        const std::size_t navigations = browser->Navigations().size();
        WithSettingsMenu([&](HWND menu) {
            if (c.item >= 0)
                ChooseItem(menu, c.item);
            else
                ClickDuringModal(ScreenOf(600, 400));
        });
        driver.Pump();
        EXPECT_TRUE(driver.ScriptEmpty());
        EXPECT_EQ(browser->Navigations().size(), navigations + (c.reloads ? 1 : 0));
        if (c.reloads) {
            EXPECT_EQ(browser->Navigations().back(), kGameUrl);
        }
        // The two checks together tell a full clearing, a partial one and none apart.
        EXPECT_EQ(CacheCleared(), c.cleans);
        if (!c.cleans) {
            EXPECT_TRUE(CacheUntouched());
        }
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
}

// While the menu shows it takes every key, those pressed in the page
// included: Escape closes it, the arrows and Return choose; neither the
// presses nor their releases reach the page or the game window's own keys,
// and the first click after the menu has closed reaches the page.
TEST_F(GameWindowTest, SettingsMenuTakesTheKeysOfThePage)
{
    OpenGame();
    driver.Pump();
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        bool reloads;
        bool cleans;
    };
    // The two items form a ring. In the fifth case Down marks refresh, Up wraps to clear cache,
    // and Down wraps back to refresh. If Up stopped at the first item, the last Down would end on
    // clear cache and the case would fail.
    const Case cases[] = {
        {"Escape", {VK_ESCAPE}, false, false},
        {"Down Return: refresh", {VK_DOWN, VK_RETURN}, true, false},
        {"Down Down Return: clear cache", {VK_DOWN, VK_DOWN, VK_RETURN}, false, true},
        {"Up wraps to clear cache", {VK_UP, VK_RETURN}, false, true},
        {"Down Up Down Return: refresh", {VK_DOWN, VK_UP, VK_DOWN, VK_RETURN}, true, false},
        // F5 and F6 are the page's keys of the game window: not while the menu shows.
        {"F5 F6 then Escape", {VK_F5, VK_F6, VK_ESCAPE}, false, false},
    };
    const HWND page = game->GetBrowserHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillCache();
        const std::size_t navigations = browser->Navigations().size();
        // Taken before the menu opens, so that a key slipping through to the page at any moment up
        // to the pump shows as a higher count.
        const std::size_t keys = browser->KeysDelivered().size();
        bool shown = false;
        std::vector<bool> passed;
        WithSettingsMenu([&](HWND menu) {
            shown = menu != nullptr && menu != hwnd;
            for (UINT vk : c.keys) {
                // The result tells whether the page may have the key. Each key is sent as a press
                // and a release, so two keys give four answers, and all of them have to be false.
                passed.push_back(rt::input::KeyFromBrowser(page, vk, true, false, 0));
                passed.push_back(rt::input::KeyFromBrowser(page, vk, false, false, 0));
            }
        });
        EXPECT_TRUE(shown);
        EXPECT_TRUE(driver.ScriptEmpty());  // the keys ended the menu, no click was needed
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(passed, std::vector<bool>(c.keys.size() * 2, false));
        driver.Pump();
        EXPECT_EQ(browser->KeysDelivered().size(), keys);
        EXPECT_EQ(browser->Navigations().size(), navigations + (c.reloads ? 1 : 0));
        EXPECT_EQ(CacheCleared(), c.cleans);
        if (!c.cleans) {
            EXPECT_TRUE(CacheUntouched());
        }
        // The menu is gone for good: the next click and key are the page's.
        const POINT onPage = ScreenOf(600, 400);
        // A capture or a swallowed click left over from the menu would make one of these return
        // false.
        EXPECT_TRUE(browser->PageMouse(onPage, Button::Left, true));
        EXPECT_TRUE(browser->PageMouse(onPage, Button::Left, false));
        EXPECT_TRUE(driver.KeyOnPage(browser, 'A'));
    }
}

TEST_F(GameWindowTest, SettingsMenuTexts)
{
    OpenGame();
    driver.Pump();
    // The menu's face is compared with menus that the test builds itself.
    auto faceOf = [&](HWND menu) { return driver.Native(menu)->face.pixels; };
    std::vector<std::uint32_t> settings;
    WithSettingsMenu([&](HWND menu) {
        settings = faceOf(menu);
        ClickDuringModal(ScreenOf(40, 300));
    });
    ASSERT_FALSE(settings.empty());

    auto reference = [&](const wchar_t* first, const wchar_t* second) {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 1, first);
        AppendMenuW(menu, MF_STRING, 2, second);
        std::vector<std::uint32_t> face;
        // Queued before TrackPopupMenu for the same reason as in WithSettingsMenu: that call does
        // not return while the menu is open.
        driver.QueueInput([&] {
            face = faceOf(GetCapture());
            ClickDuringModal(ScreenOf(40, 300));
        });
        // TPM_RETURNCMD makes the choice the return value, so this menu sends no command to the
        // game window.
        TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, hwnd, nullptr);
        DestroyMenu(menu);
        return face;
    };
    EXPECT_EQ(settings, reference(L"\u5237\u65B0\uFF08F5\uFF09", L"\u6E05\u7406\u7F13\u5B58\uFF08F6\uFF09"));
    // The comparison tells the parentheses apart.
    EXPECT_NE(settings, reference(L"\u5237\u65B0(F5)", L"\u6E05\u7406\u7F13\u5B58(F6)"));
}

TEST_F(GameWindowTest, OkDoesNothingAndCancelOnlyHides)
{
    OpenGame();
    driver.Pump();
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Cancel hides the window but keeps both it and the launcher alive, unlike WM_CLOSE, which
    // ends the program.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindow(launcher.m_hWnd));
}

TEST_F(GameWindowTest, PaintingWhileMinimisedOnlyErasesTheIconBackground)
{
    OpenGame();
    driver.Pump();
    Spy();
    // The same message in the normal state comes first, to show that the icon erase depends on
    // being minimised.
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    EXPECT_EQ(Seen(WM_ICONERASEBKGND), 0);

    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwnd));
    // Minimising sends messages of its own. Clearing the record here limits the count to what the
    // paint message causes.
    g_spyCalls.clear();
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    ASSERT_EQ(Seen(WM_ICONERASEBKGND), 1);
    // The spy records WM_PAINT first and the erase message sent during its handling after it, so
    // the erase is the last entry.
    EXPECT_NE(g_spyCalls.back().wParam, 0u);  // the paint DC
    EXPECT_FALSE(driver.Native(hwnd)->hasIcon);
}

TEST_F(GameWindowTest, ClosingTheGameWindowEndsTheProgram)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"close box",
         [this] {
             RECT r;
             GetWindowRect(hwnd, &r);
             // The close box is the rightmost one, just inside the dialog frame. For a window 1271
             // wide, a frame of 3 and a box of 30, the click lands in column 1253, the middle of
             // the box.
             const int right = r.right - r.left - GetSystemMetrics(SM_CXDLGFRAME);
             ClickDuringModal(ScreenOf(right - GetSystemMetrics(SM_CXSIZE) / 2, 14));
         }},
        {"Alt+F4 on the page", [this] { rt::input::KeyFromBrowser(game->GetBrowserHost(), VK_F4, true, true, 0); }},
        {"close request", [this] { PostMessageW(hwnd, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has destroyed the launcher along with the game window and cleared the
        // application's main window pointer, so both are set up again.
        if (!launcher.m_hWnd)
            OpenLauncher();
        OpenGame();
        driver.Pump();
        // The handles are saved because the launcher object loses its own when the window is
        // destroyed, and the checks below still need them.
        const HWND launcherWnd = launcher.m_hWnd;
        const HWND gameWnd = hwnd;

        // Run does not return until the program ends, so the closing action has to be waiting in
        // the queue beforehand. If closing failed to end the loop, the test would hang here.
        driver.QueueInput(c.close);
        EXPECT_EQ(app.Run(), 0);  // the message loop ends

        EXPECT_FALSE(IsWindow(gameWnd));
        EXPECT_FALSE(IsWindow(launcherWnd));
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_TRUE(driver.ScriptEmpty());
        // The window is gone, but the dialog object still belongs to the fixture and is deleted
        // here before the next case opens another.
        CloseGame();
    }
}

TEST_F(GameWindowTest, LaterGameWindowTakesOverTheCaptionMachinery)
{
    CZarvoClientDlg* first = OpenGame();
    driver.Pump();
    const HWND firstWnd = first->m_hWnd;
    CZarvoClientDlg* second = OpenGame(kOtherUrl);
    driver.Pump();
    EXPECT_EQ(g_hCaptionWnd, second->m_hWnd);
    UINT index = CAPBTN_SETTINGS;
    CCaptionButton* registered = nullptr;
    ASSERT_TRUE(g_captionButtons.Lookup(index, registered));
    EXPECT_EQ(registered, second->m_pCaptionButton);

    // The earlier window's title changes are its own.
    SetWindowTextW(firstWnd, L"First");
    EXPECT_EQ(GetWindowTextString(firstWnd), L"First");
    EXPECT_EQ(GetWindowTextString(second->m_hWnd), kOtherTitle);
}

// A null driver whose web views can be made to fail.
class BrowserFailingDriver : public rt::null::NullDriver {
public:
    bool failBrowsers = false;
    // The flag is read at each creation, so a test can let one window succeed and the next one
    // fail with the same driver. A null result stands for the failure.
    std::unique_ptr<rt::IBrowserEngine> CreateBrowser(HWND topLevel, HWND host, rt::IBrowserEvents* events) override
    {
        if (failBrowsers)
            return nullptr;
        return NullDriver::CreateBrowser(topLevel, host, events);
    }
};

TEST(GameWindowWithoutBrowser, FailedSecondWindowLeavesTheFirstOneServed)
{
    // This test needs its own driver type, so it does without the fixture and sets up the driver,
    // the window system and the caption state by hand.
    BrowserFailingDriver driver;
    rt::SetDriver(&driver);
    rt::ResetWindowSystem();
    g_nNcActive = -1;
    {
        // The inner block ends the application and launcher objects while the driver is still
        // installed and before the window system is reset.
        CWinApp app{L"lumo-client-test"};
        CWnd launcher;
        ASSERT_TRUE(launcher.CreateEx(0, nullptr, L"Launcher", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
        app.m_pMainWnd = &launcher;
        auto first = std::make_unique<CZarvoClientDlg>();
        ASSERT_TRUE(first->Create(IDD_GAME, &launcher));

        driver.failBrowsers = true;
        auto second = std::make_unique<CZarvoClientDlg>();
        EXPECT_FALSE(second->Create(IDD_GAME, &launcher));
        // The failed dialog is destroyed before the checks, so they cover both the failed creation
        // and the destructor: neither may leave the caption globals pointing away from the first
        // window.
        second.reset();

        EXPECT_EQ(g_hCaptionWnd, first->m_hWnd);
        EXPECT_EQ(g_pfnPrevWndProc, &CWnd::AfxWndProc);
        SetWindowTextW(first->m_hWnd, L"Still served");
        EXPECT_EQ(GetWindowTextString(first->m_hWnd), L"Still served");
        UINT index = CAPBTN_SETTINGS;
        CCaptionButton* registered = nullptr;
        ASSERT_TRUE(g_captionButtons.Lookup(index, registered));
        EXPECT_EQ(registered, first->m_pCaptionButton);

        // Same order as in the fixture's TearDown: the owned window, then the main window pointer,
        // then the launcher.
        first.reset();
        app.m_pMainWnd = nullptr;
        launcher.DestroyWindow();
    }
    rt::ResetWindowSystem();
    // The driver is a local object, so it has to be taken out of the runtime before it goes out of
    // scope.
    rt::SetDriver(nullptr);
}

}  // namespace
