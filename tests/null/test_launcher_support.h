// The fixture of the launcher and application tests: a fresh null driver,
// HOME and the XDG folders in a temporary folder (so the desktop shortcut
// lands there), COM initialised as the framework does it, and the edition's
// application started through its real start-up.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/lumo_app.h"
#include "launcher/zarvo_login_dlg.h"
#include "null_fixture.h"
#include "runtime/shell/objbase.h"
#include "test_shell_support.h"

class LumoAppTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        std::filesystem::create_directories(m_desktop);
        m_savedOverlayPngId = g_overlayPngId;
        m_bOle = SUCCEEDED(OleInitialize(nullptr));
    }
    void TearDown() override
    {
        if (m_app) {
            m_app->ExitInstance();
            m_app.reset();
        }
        g_overlayPngId = m_savedOverlayPngId;
        if (m_bOle)
            OleUninitialize();
        NullDriverTest::TearDown();
    }

    // Constructs the application and runs its start-up.
    template <class App = CLumoApp>
    App& Start()
    {
        auto app = std::make_unique<App>();
        App& result = *app;
        m_app = std::move(app);
        EXPECT_TRUE(m_app->InitInstance());
        return result;
    }

    CZarvoLoginDlg& Launcher() { return *m_app->m_pLoginDlg; }
    HWND LauncherWnd() { return Launcher().GetSafeHwnd(); }
    HWND CompanionWnd() { return Launcher().GetCompanion()->GetSafeHwnd(); }
    HWND LoginViewWnd() { return Launcher().GetLoginView()->GetSafeHwnd(); }
    rt::null::NullBrowser* LoginBrowser() { return driver.BrowserOf(LoginViewWnd()); }
    // The address start-up sent the login page view to.
    std::wstring LoginPageUrl()
    {
        auto& loads = LoginBrowser()->Navigations();
        return loads.empty() ? std::wstring() : loads.front();
    }

    // Shown as the window system and the screen see it.
    bool Shown(HWND hwnd)
    {
        const rt::null::NullWindow* native = driver.Native(hwnd);
        return ::IsWindowVisible(hwnd) && native && native->visible;
    }

    static POINT CentreOf(HWND hwnd)
    {
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void ClickControl(int id) { driver.Click(CentreOf(::GetDlgItem(LauncherWnd(), id))); }

    // Lets the login page load and waits out the reveal delay.
    void RevealPage()
    {
        driver.Pump();
        driver.Advance(kRevealPageDelayMs);
    }

    shelltest::TempDir m_tmp;
    std::filesystem::path m_desktop = m_tmp / "home/Desktop";
    shelltest::ScopedEnv m_home{"HOME", (m_tmp / "home").string()};
    shelltest::ScopedEnv m_config{"XDG_CONFIG_HOME", (m_tmp / "config").string()};
    shelltest::ScopedEnv m_desktopDir{"XDG_DESKTOP_DIR", std::nullopt};
    shelltest::ScopedEnv m_data{"XDG_DATA_HOME", (m_tmp / "data").string()};
    shelltest::ScopedEnv m_cache{"XDG_CACHE_HOME", (m_tmp / "cache").string()};
    std::unique_ptr<CZarvoClientApp> m_app;
    int m_savedOverlayPngId = 0;
    bool m_bOle = false;
};
