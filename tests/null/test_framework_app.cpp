// The application object and its message loop on the null driver: start-up,
// the quit message when the main window goes, exit codes and the
// pre-translation of queued keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_fixture.h"
#include "runtime/afx/afxwin.h"

namespace {

std::vector<std::string> g_log;

// The main window: on its timer it either destroys itself or posts a quit
// message with a code of its own.
class CMainProbe : public CWnd {
public:
    int m_quitCode = -1;  // -1: destroy the window instead
    afx_msg void OnTimer(UINT_PTR id)
    {
        g_log.push_back("timer");
        KillTimer(id);
        if (m_quitCode >= 0)
            PostQuitMessage(m_quitCode);
        else
            DestroyWindow();
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN) {
            g_log.push_back("main:pre " + std::to_string(msg->wParam));
            return msg->wParam == VK_F6;
        }
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainProbe, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CChildProbe : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            g_log.push_back("child:pre " + std::to_string(msg->wParam));
        return FALSE;
    }
    LRESULT OnKeyDown(WPARAM vk, LPARAM)
    {
        g_log.push_back("child:key " + std::to_string(vk));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CChildProbe, CWnd)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDown)
END_MESSAGE_MAP()

class CProbeApp : public CWinApp {
public:
    BOOL m_initResult = TRUE;
    int m_quitCode = -1;
    int m_exitOverride = -1;
    std::vector<int> m_keys;  // pressed on the child while the loop runs
    CMainProbe m_main;
    CChildProbe m_child;

    BOOL InitInstance() override
    {
        g_log.push_back("init");
        CWinApp::InitInstance();
        m_main.m_quitCode = m_quitCode;
        m_main.CreateEx(0, nullptr, L"main", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr);
        m_child.Create(nullptr, L"child", WS_VISIBLE, CRect(0, 0, 50, 50), &m_main, 7);
        m_pMainWnd = &m_main;
        m_child.SetFocus();
        m_main.SetTimer(1, 500, nullptr);
        return m_initResult;
    }
    int ExitInstance() override
    {
        g_log.push_back("exit");
        int code = CWinApp::ExitInstance();
        return m_exitOverride >= 0 ? m_exitOverride : code;
    }
};

class FrameworkAppTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        g_log.clear();
    }
};

TEST_F(FrameworkAppTest, TheApplicationRegistersItselfAndItsMainWindow)
{
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        CProbeApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        app.m_pMainWnd = &app.m_child;
        EXPECT_EQ(AfxGetMainWnd(), &app.m_child);
        EXPECT_NE(app.m_pszAppName, nullptr);
        EXPECT_TRUE(AfxEnableControlContainer());
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST_F(FrameworkAppTest, DestroyingTheMainWindowEndsTheLoop)
{
    CProbeApp app;
    std::uint64_t start = driver.Now();
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init", "timer", "exit"}));
    EXPECT_GE(driver.Now(), start + 500);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.m_main.m_hWnd, nullptr);
    EXPECT_EQ(rt::LastQuitCode(), 0);
}

TEST_F(FrameworkAppTest, TheExitCodeComesFromTheQuitMessageThroughExitInstance)
{
    struct Case {
        int quitCode;
        int exitOverride;
        int want;
    } cases[] = {{7, -1, 7}, {7, 3, 3}, {0, -1, 0}};
    for (const Case& c : cases) {
        rt::ResetWindowSystem();  // forget the quit message of the last case's teardown
        g_log.clear();
        CProbeApp app;
        app.m_quitCode = c.quitCode;
        app.m_exitOverride = c.exitOverride;
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), c.want);
        EXPECT_EQ(g_log, (std::vector<std::string>{"init", "timer", "exit"}));
        // The quit message alone leaves the main window in place.
        EXPECT_TRUE(IsWindow(app.m_main.m_hWnd));
    }
}

TEST_F(FrameworkAppTest, FailedInitialisationSkipsTheLoop)
{
    CProbeApp app;
    app.m_initResult = FALSE;
    app.m_exitOverride = 5;
    // Entering the loop would wait for the timer; the virtual clock would move.
    std::uint64_t start = driver.Now();
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init", "exit"}));
    EXPECT_EQ(driver.Now(), start);
    EXPECT_FALSE(IsWindow(app.m_main.m_hWnd));  // the main window went with it
}

TEST_F(FrameworkAppTest, QueuedKeysArePreTranslatedFromTheirWindowUpToTheMainWindow)
{
    CProbeApp app;
    // The keys come while the loop waits; F6 is taken by the main window's
    // pre-translation and never dispatched.
    driver.QueueInput([] {
        rt::input::Key(static_cast<UINT>(VK_F5), true, false, 0);
        rt::input::Key(static_cast<UINT>(VK_F6), true, false, 0);
    });
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"init", "child:pre 116", "main:pre 116", "child:key 116",
                                               "child:pre 117", "main:pre 117", "timer", "exit"}));
}

// The loop frees the temporary wrappers of FromHandle when it runs out of
// messages: a mark put on a wrapper before is gone from the one seen after.
constexpr UINT kMark = 0x4000;

class CIdleApp : public CWinApp {
public:
    HWND m_raw = nullptr;
    CMainProbe m_main;

    BOOL InitInstance() override
    {
        m_main.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        m_pMainWnd = &m_main;
        m_raw = CreateWindowExW(0, L"Static", L"raw", WS_CHILD, 0, 0, 5, 5, m_main.m_hWnd, nullptr, nullptr,
                                nullptr);
        CWnd::FromHandle(m_raw)->m_nFlags |= kMark;
        m_main.SetTimer(1, 100, nullptr);
        return TRUE;
    }
};

TEST_F(FrameworkAppTest, TemporaryWrappersAreFreedWhenTheLoopIdles)
{
    CIdleApp app;
    // The timer destroys the main window and its raw child with it, so the
    // wrapper is looked at from inside the loop, by an action run while the
    // loop waits for that timer.
    bool marked = true;
    driver.QueueInput([&] { marked = (CWnd::FromHandle(app.m_raw)->m_nFlags & kMark) != 0; });
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
    EXPECT_FALSE(marked);
    CWnd::DeleteTempMap();
}

}  // namespace
