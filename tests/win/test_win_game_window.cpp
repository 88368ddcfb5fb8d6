// The launcher and the game window over the real window system: the
// hand-off from the login view, and the settings button in the game
// window's caption bar (painting, hover and click).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/lumo_app.h"
#include "game/caption_button.h"
#include "game/zarvo_client_dlg.h"
#include "launcher/zarvo_login_dlg.h"
#include "res/resource.h"
#include "runtime/shell/shellapi.h"
#include "runtime/shell/wininet.h"
#include "win_support.h"

namespace {

COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    HDC dc = ::GetWindowDC(hwnd);
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return colour;
}

LPARAM ScreenPoint(HWND hwnd, POINT windowPoint)
{
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    return MAKELPARAM(rc.left + windowPoint.x, rc.top + windowPoint.y);
}

class CaptionButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.Create(IDD_GAME, nullptr));
        m_dlg.SetWindowPos(nullptr, 100, 100, 900, 500, SWP_NOZORDER);
        m_dlg.ShowWindow(SW_SHOW);
        ::SendMessageW(m_dlg.m_hWnd, WM_NCACTIVATE, TRUE, 0);
        wintest::PumpFor(300);
        m_button = m_dlg.m_pCaptionButton;
    }
    void TearDown() override
    {
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
    }
    RECT Button() const { return m_button->m_rcButton; }
    POINT Centre() const
    {
        const RECT rc = Button();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // The button's frame: top-left edge light, bottom-right edge dark.
    void ExpectFrame(COLORREF light, COLORREF dark, const char* what)
    {
        const RECT rc = Button();
        EXPECT_EQ(light, WindowPixel(m_dlg.m_hWnd, rc.left, rc.top)) << what;
        EXPECT_EQ(dark, WindowPixel(m_dlg.m_hWnd, rc.right - 1, rc.bottom - 1)) << what;
    }

    CZarvoClientDlg m_dlg;
    CCaptionButton* m_button = nullptr;
};

// The button is painted in the caption bar, left of the system's boxes,
// with the colours of an active caption.
TEST_F(CaptionButtonTest, ButtonIsPaintedInTheCaptionBar)
{
    const RECT rc = Button();
    POINT client{0, 0};
    ::ClientToScreen(m_dlg.m_hWnd, &client);
    RECT window{};
    ::GetWindowRect(m_dlg.m_hWnd, &window);
    EXPECT_LT(rc.left, rc.right);
    EXPECT_GE(rc.top, 0);
    EXPECT_LE(rc.bottom, client.y - window.top) << "inside the non-client area above the client area";
    const int box = ::GetSystemMetrics(SM_CXSIZE);
    EXPECT_LE(rc.right, (window.right - window.left) - box) << "clear of the system's boxes";
    EXPECT_EQ(HTCAPTION, ::SendMessageW(m_dlg.m_hWnd, WM_NCHITTEST, 0, ScreenPoint(m_dlg.m_hWnd, Centre())));
    ExpectFrame(RGB(235, 235, 235), RGB(0, 0, 0), "active");
}

// The pointer over the button lights it; leaving it puts the light out.
TEST_F(CaptionButtonTest, HoverLightsTheButtonWhereItIsPainted)
{
    ::SendMessageW(m_dlg.m_hWnd, WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(m_dlg.m_hWnd, Centre()));
    wintest::PumpFor(200);
    EXPECT_TRUE(m_button->m_bHover);
    ExpectFrame(RGB(255, 255, 255), RGB(155, 155, 150), "hover");

    const RECT rc = Button();
    ::SendMessageW(m_dlg.m_hWnd, WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(m_dlg.m_hWnd, POINT{rc.left - 5, Centre().y}));
    wintest::PumpFor(200);
    EXPECT_FALSE(m_button->m_bHover);
    ExpectFrame(RGB(235, 235, 235), RGB(0, 0, 0), "after leaving");
}

// What the settings menu showed, read while it was open.
std::vector<std::wstring> g_menuItems;
HWND g_menuWindow = nullptr;

void CALLBACK ReadAndCloseMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (menu == nullptr || !::IsWindowVisible(menu))
        return;
    g_menuWindow = menu;
    if (HMENU handle = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0))) {
        for (int i = 0; i < ::GetMenuItemCount(handle); ++i) {
            wchar_t text[64] = {};
            ::GetMenuStringW(handle, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            g_menuItems.push_back(text);
        }
    }
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

// A click on the button opens the settings menu under it.
TEST_F(CaptionButtonTest, ClickOpensTheSettingsMenu)
{
    g_menuItems.clear();
    g_menuWindow = nullptr;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &ReadAndCloseMenu);
    ::SendMessageW(m_dlg.m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(m_dlg.m_hWnd, Centre()));
    ::KillTimer(nullptr, timer);
    EXPECT_NE(nullptr, g_menuWindow);
    EXPECT_EQ((std::vector<std::wstring>{L"\u5237\u65B0\uFF08F5\uFF09", L"\u6E05\u7406\u7F13\u5B58\uFF08F6\uFF09"}),
              g_menuItems);
}

// The game window, recording the navigations its browser reports.
class RecordingGameDlg : public CZarvoClientDlg {
public:
    std::vector<std::wstring> m_navigations;
    void OnBeforeNavigate(LPDISPATCH disp, LPCWSTR url) override
    {
        CZarvoClientDlg::OnBeforeNavigate(disp, url);
        m_navigations.push_back(url ? url : L"");
    }
};

struct KeyCase {
    const char* what;
    UINT key;
    bool reloads;
    bool clearsCache;
};

class GameKeysTest : public ::testing::TestWithParam<KeyCase> {};

// F5 loads the page's address again (before any document has completed,
// the one asked for); F6 clears the browser cache. The keys reach the game
// window from the browser inside it through the framework's pre-translation.
TEST_P(GameKeysTest, KeysInThePageReachTheGameWindow)
{
    const KeyCase& c = GetParam();
    CWinApp app(L"lumo-test");
    RecordingGameDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_GAME, nullptr));
    app.m_pMainWnd = &dlg;
    dlg.ShowWindow(SW_SHOW);

    const std::wstring cached = wintest::Site() + L"/game/emblem.svg";
    HINTERNET session = ::InternetOpenW(L"lumo-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET request = ::InternetOpenUrlW(session, cached.c_str(), nullptr, 0, 0, 0);
    char buffer[4096];
    DWORD read = 0;
    while (request && ::InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0) {
    }
    ::InternetCloseHandle(request);
    ::InternetCloseHandle(session);
    DWORD size = 0;
    ::GetUrlCacheEntryInfoW(cached.c_str(), nullptr, &size);
    ASSERT_NE(0u, size) << "the site's cacheable file went into the cache";

    const std::wstring page = wintest::Site() + L"/game/";
    dlg.Navigate(page.c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return dlg.m_navigations.size() == 1; }, 5000));
    ::PostMessageW(dlg.GetBrowserHost(), WM_KEYDOWN, c.key, 0);
    wintest::PumpFor(500);

    const std::vector<std::wstring> expected(c.reloads ? 2 : 1, page);
    EXPECT_EQ(expected, dlg.m_navigations) << c.what;
    size = 0;
    ::GetUrlCacheEntryInfoW(cached.c_str(), nullptr, &size);
    EXPECT_EQ(c.clearsCache, size == 0) << c.what;
    app.m_pMainWnd = nullptr;
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Keys, GameKeysTest,
                         // F6 last: under Wine a process whose cache folder was
                         // emptied keeps no new entries, so a case after it in the
                         // same process could not fill the cache.
                         ::testing::Values(KeyCase{"F5 reloads", VK_F5, true, false},
                                           KeyCase{"another key does neither", VK_F7, false, false},
                                           KeyCase{"F6 clears the cache", VK_F6, false, true}),
                         wintest::CaseName());

// The screenshot script asks the hand-off test to hold the game window on
// screen: it names a file to write when the window shows and one to wait for.
void HoldForScreenshot()
{
    const char* ready = std::getenv("LUMO_WIN_SHOT_READY");
    const char* done = std::getenv("LUMO_WIN_SHOT_DONE");
    if (ready == nullptr || done == nullptr)
        return;
    const std::string readyPath(ready), donePath(done);
    wintest::WriteFileBytes(std::wstring(readyPath.begin(), readyPath.end()), "ready");
    wintest::PumpUntil([&] { return wintest::Exists(std::wstring(donePath.begin(), donePath.end())); }, 30000);
}

// The login view reaching the game address hides the launcher and opens the
// game window there, at the game's client size, owned by the launcher;
// closing the game window ends the program's main window.
TEST(HandOff, LoginViewOpensTheGameWindow)
{
    CLumoApp app;
    ASSERT_TRUE(app.InitInstance());
    CZarvoLoginDlg* launcher = app.m_pLoginDlg;
    ASSERT_NE(nullptr, launcher);
    const HWND hLauncher = launcher->m_hWnd;
    ASSERT_TRUE(::IsWindowVisible(hLauncher));
    ASSERT_NE(nullptr, launcher->GetLoginView());

    const std::wstring game = wintest::Site() + L"/game/?zarvoclient=1";
    launcher->GetLoginView()->Navigate2(game.c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return launcher->m_pClientDlg && launcher->m_pClientDlg->IsWindowVisible(); },
                                   10000));
    CZarvoClientDlg* client = launcher->m_pClientDlg;
    wintest::PumpFor(500);

    EXPECT_FALSE(::IsWindowVisible(hLauncher));
    EXPECT_EQ(hLauncher, ::GetWindow(client->m_hWnd, GW_OWNER));
    RECT rc{};
    ::GetClientRect(client->m_hWnd, &rc);
    EXPECT_EQ(1265, rc.right);
    EXPECT_EQ(665, rc.bottom);
    EXPECT_EQ(L"Lumo Starfall", ::GetWindowTextString(client->m_hWnd));
    EXPECT_NE(0u, static_cast<DWORD>(::GetWindowLongW(client->m_hWnd, GWL_EXSTYLE)) & WS_EX_APPWINDOW);
    CString current;
    client->GetCurrentUrl(current);
    EXPECT_EQ(game, current.str()) << "before any document completes, the address asked for";
    HoldForScreenshot();

    ::SendMessageW(client->m_hWnd, WM_CLOSE, 0, 0);
    wintest::PumpFor(200);
    EXPECT_FALSE(::IsWindow(hLauncher)) << "closing the game window ends the main window";
    app.ExitInstance();

    // The start wrote the shortcut to the running program (this test).
    wchar_t desktop[MAX_PATH] = {};
    ASSERT_EQ(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop));
    const std::wstring link = std::wstring(desktop) + L"\\lumo_win_tests.lnk";
    EXPECT_TRUE(wintest::Exists(link));
    ::DeleteFileW(link.c_str());
}

}  // namespace
