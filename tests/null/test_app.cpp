// The application: the start-up order, the edition's addresses, a failing
// shortcut, a whole run from entry to exit, and nothing left at exit.
#include <unistd.h>

#include "game/zarvo_client_dlg.h"
#include "res/resource.h"
#include "runtime/core/runtime.h"
#include "runtime/imaging/resources.h"
#include "test_launcher_support.h"

namespace {

namespace fs = std::filesystem;

using AppTest = LumoAppTest;

// The desktop entry start-up writes for the test program.
std::string ShortcutFileName()
{
    // readlink adds no terminator; the zeroed buffer and the byte held back from its size supply
    // one.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return {};
    const std::string name = fs::path(self).filename().string();
    // Only the last extension is dropped: "run.tests.bin" becomes "run.tests.desktop", and a name
    // without a dot is kept whole.
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".desktop";
}

// What start-up has done by the time the edition's launcher set-up returns.
struct StartupProbe {
    // Each flag starts at the value the test rejects, so a probe that was never filled in fails
    // instead of passing.
    bool launcherShown = false;
    bool animating = false;
    std::vector<std::wstring> pageLoads;
    bool shortcutWritten = true;
};

// Overrides the set-up hook to take readings in the middle of InitInstance, a moment the test
// cannot observe from outside.
class CProbeApp : public CLumoApp {
public:
    StartupProbe probe;
    fs::path shortcut;
    // Not owned. It must be set before InitInstance, because SetupLauncher dereferences it.
    rt::null::NullDriver* pDriver = nullptr;

    void SetupLauncher() override
    {
        // The real set-up goes first, so the readings below show the state it leaves behind.
        CLumoApp::SetupLauncher();
        const HWND launcher = m_pLoginDlg->GetSafeHwnd();
        probe.launcherShown = ::IsWindowVisible(launcher) && pDriver->Native(launcher)->visible;
        // Equality also rules out an earlier pending timer: the next deadline is exactly one
        // animation interval from the driver's present time.
        probe.animating = rt::NextTimerDeadline() == pDriver->Now() + kAnimateIntervalMs;
        probe.pageLoads = pDriver->BrowserOf(m_pLoginDlg->GetLoginView()->GetSafeHwnd())->Navigations();
        probe.shortcutWritten = fs::exists(shortcut);
    }
};

TEST_F(AppTest, LauncherRunsAndPageLoadsBeforeTheShortcutIsWritten)
{
    auto app = std::make_unique<CProbeApp>();
    app->pDriver = &driver;
    app->shortcut = m_desktop / ShortcutFileName();
    // Taken before the move because m_app's type does not know the probe. Moving the pointer
    // passes on ownership but leaves the object where it is, so the reference stays good.
    CProbeApp& probeApp = *app;
    m_app = std::move(app);
    ASSERT_TRUE(m_app->InitInstance());

    const StartupProbe& seen = probeApp.probe;
    EXPECT_TRUE(seen.launcherShown);
    EXPECT_TRUE(seen.animating);
    ASSERT_EQ(seen.pageLoads.size(), 1u);
    // Together with the next check this brackets the write: the file is absent when set-up returns
    // and present once InitInstance has.
    EXPECT_FALSE(seen.shortcutWritten);
    EXPECT_TRUE(fs::exists(m_desktop / ShortcutFileName())) << "written as start-up's last step";
    EXPECT_EQ(AfxGetMainWnd(), m_app->m_pLoginDlg);
    EXPECT_FALSE(Shown(CompanionWnd())) << "the page stays hidden while it loads";
}

TEST_F(AppTest, EditionLinksAndLoginPage)
{
    Start();
    CZarvoLoginDlg& launcher = Launcher();
    const struct {
        const CString* url;
        const wchar_t* path;
    } cases[] = {
        {&launcher.m_strHomeUrl, L"/"},
        {&launcher.m_strForumUrl, L"/forum-92-1.html"},
        {&launcher.m_strPayUrl, L"/index_step2.php?g=1/"},
        {&launcher.m_strServiceUrl, L"/service.html"},
    };
    for (const auto& c : cases) {
        const std::wstring url = c.url->str();
        SCOPED_TRACE(testing::PrintToString(url));
        const std::wstring path = c.path;
        EXPECT_EQ(url.rfind(L"http://", 0), 0u);
        ASSERT_GT(url.size(), 7 + path.size());
        EXPECT_EQ(url.substr(url.size() - path.size()), path);
        EXPECT_EQ(url.substr(7, url.size() - 7 - path.size()).find(L'/'), std::wstring::npos)
            << "only the host lies between the scheme and the path";
    }
    // The login page is on the game site, like the home link.
    EXPECT_EQ(LoginPageUrl(), launcher.m_strHomeUrl.str() + L"client/");
}

TEST_F(AppTest, FailingShortcutLeavesStartUpGoingOn)
{
    fs::remove_all(m_desktop);  // no desktop folder to write into
    Start();
    EXPECT_TRUE(Shown(LauncherWnd()));
    EXPECT_EQ(rt::NextTimerDeadline(), driver.Now() + kAnimateIntervalMs);
    EXPECT_EQ(LoginBrowser()->Navigations().size(), 1u);
    // The failed write must not create the folder either.
    EXPECT_FALSE(fs::exists(m_desktop));

    RevealPage();
    EXPECT_TRUE(Shown(CompanionWnd()));
}

TEST_F(AppTest, EveryStartRewritesTheShortcut)
{
    const fs::path link = m_desktop / ShortcutFileName();
    // Old content at the same path shows whether start-up replaces an existing file or leaves it
    // alone.
    shelltest::WriteText(link, "stale");
    Start();
    EXPECT_NE(shelltest::ReadText(link), "stale");
    EXPECT_NE(shelltest::ReadText(link).find("[Desktop Entry]"), std::string::npos);
}

TEST_F(AppTest, WholeRunFromEntryToExit)
{
    // Counted before the application exists, so the comparison at the end covers everything the
    // run allocates.
    const std::size_t blocks = rt::LiveGlobalBlocks();
    m_app = std::make_unique<CLumoApp>();
    CZarvoClientApp* app = m_app.get();
    // Inside the message loop, at its first wait: press the close button.
    driver.SetWaitLimit(driver.Now() + 60000);
    // Queued before there is any window, since AfxWinMain does the start-up itself. The lambda
    // therefore captures only the application and looks up the launcher when it runs.
    driver.QueueInput([app] {
        const HWND top = app->m_pLoginDlg->GetSafeHwnd();
        EXPECT_TRUE(::IsWindowVisible(top));
        const POINT p = CentreOf(::GetDlgItem(top, IDC_BTN_CLOSE));
        rt::input::MouseMove(top, p);
        // Press and release land on the same point, the button's centre, to make one full click.
        rt::input::MouseButton(top, p, rt::input::Button::Left, true, false);
        rt::input::MouseButton(top, p, rt::input::Button::Left, false, false);
    });
    const int code = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(app->m_pLoginDlg, nullptr) << "exit deletes the launcher";
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_TRUE(driver.Natives().empty()) << "no window is left";
    EXPECT_EQ(rt::LiveGlobalBlocks(), blocks) << "every image went with the launcher";
}

// Every skin resource broken (cut off, garbage after a PNG signature, garbage
// alone, or empty): the program starts at its usual size, reveals the login
// page where it belongs, animates on, hands off and ends normally.
TEST_F(AppTest, CorruptSkinStillStartsShowsThePageAndHandsOff)
{
    const unsigned ids[] = {128, 130, 132, 133, 134, 135, 136, 143, 149, 150, 151, 152, 153, 154};
    for (unsigned id : ids) {
        std::vector<std::uint8_t> bytes;
        // The remainder picks the kind of damage, so all four occur among these ids: 128 gives 0,
        // 133 gives 1, 130 gives 2 and 135 gives 3, which leaves the bytes empty.
        switch (id % 4) {
        case 0: bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0}; break;
        case 1: bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5}; break;
        case 2: bytes.assign(4096, static_cast<std::uint8_t>(id)); break;
        default: break;
        }
        // Must come before Start(), so that start-up already meets the broken images.
        rt::res::OverrideResource(id, bytes);
    }
    Start();
    RECT r{};
    ::GetWindowRect(LauncherWnd(), &r);
    EXPECT_EQ(r.right - r.left, 867);
    EXPECT_EQ(r.bottom - r.top, 606);
    driver.Advance(1000);  // five animation frames, each without pixels
    RevealPage();
    EXPECT_TRUE(Shown(CompanionWnd()));
    RECT page{};
    ::GetWindowRect(LoginViewWnd(), &page);
    // Measured from the launcher's corner, so the launcher's place on the screen does not matter.
    // The page spans 53 to 53 + 673 = 726 of the 867 pixels.
    EXPECT_EQ(page.left - r.left, 53);
    EXPECT_EQ(page.top - r.top, 164);
    EXPECT_EQ(page.right - page.left, 673);

    LoginBrowser()->PageNavigates(L"http://site.test/play?zarvoclient=1");
    driver.Pump();
    ASSERT_NE(Launcher().m_pClientDlg, nullptr);
    EXPECT_TRUE(::IsWindowVisible(Launcher().m_pClientDlg->GetSafeHwnd()));
    // Lets timers come due while the game window is open, before the launcher is destroyed.
    driver.Advance(1000);
    ::DestroyWindow(LauncherWnd());
    driver.Pump();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    // The overrides are set through free functions, not held by the fixture, so they are taken
    // back here before other tests run.
    rt::res::ClearResourceOverrides();
}

TEST_F(AppTest, ExitAfterTheHandOffLeavesNothing)
{
    const std::size_t blocks = rt::LiveGlobalBlocks();
    Start();
    RevealPage();
    LoginBrowser()->PageNavigates(L"http://site.test/play?zarvoclient=1");
    driver.Pump();
    ASSERT_NE(Launcher().m_pClientDlg, nullptr);

    // Closing the game window destroys the launcher and ends the loop.
    ::DestroyWindow(LauncherWnd());
    driver.Pump();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    // No AfxWinMain runs in this test, so the exit step is called by hand; the launcher pointer,
    // windows and blocks are checked only after it.
    m_app->ExitInstance();
    EXPECT_EQ(m_app->m_pLoginDlg, nullptr);
    EXPECT_TRUE(driver.Natives().empty());
    EXPECT_EQ(rt::LiveGlobalBlocks(), blocks);
}

}  // namespace
