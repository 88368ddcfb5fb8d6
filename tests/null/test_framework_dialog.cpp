// Framework dialogs on the null driver: creation order, data exchange,
// OK and Cancel of modeless dialogs, the dialog manager's keys and clicks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "null_fixture.h"
#include "res/resource.h"
#include "runtime/afx/afxwin.h"

namespace {

// Drives framework dialogs built from resource templates and checks what their hooks saw. The
// probe classes append a line to the shared log from their overrides and message handlers, so a
// test compares both which hooks ran and in what order. The fixture empties that log before a
// test, and tests that care about a later step empty it again after Create. Input arrives by three
// routes: messages sent straight to the dialog, keys and clicks injected through the driver, and
// hand-made MSG records given to PreTranslateMessage.
std::vector<std::string> g_log;

// Works in screen coordinates, as GetWindowRect does, which is what the driver's click is given
// here. Halves round toward zero: edges 10 and 31 give 20.
POINT CenterOf(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class CProbeButton : public CButton {
public:
    int preSubclassCalls = 0;
    DWORD styleSeen = 0;
    void PreSubclassWindow() override
    {
        // Counts attachments, not exchanges: the dialog runs DDX_Control again on later exchanges,
        // and the count must stay at 1.
        ++preSubclassCalls;
        styleSeen = GetStyle();
    }
    afx_msg void OnEnable(BOOL enable)
    {
        g_log.push_back(enable ? "button:enable" : "button:disable");
        CWnd::OnEnable(enable);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeButton, CButton)
    ON_WM_ENABLE()
END_MESSAGE_MAP()

// The launcher's template: OK (default button), Cancel, link buttons and a
// static control, visible when created.
class CProbeDialog : public CDialog {
public:
    CProbeDialog() : CDialog(IDD_LAUNCHER) {}
    CProbeButton m_home;
    CStatic m_animation;
    // When set, OnOK is counted but the base is not called, so the dialog stays visible.
    bool m_keepOnOK = false;
    int m_okCount = 0;
    int m_cancelCount = 0;

    void DoDataExchange(CDataExchange* dx) override
    {
        g_log.push_back("ddx");
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_BTN_HOME, m_home);
        DDX_Control(dx, IDC_ANIMATION, m_animation);
    }
    BOOL OnInitDialog() override
    {
        // Logged before the base call, because the base runs the first data exchange; the log then
        // shows init-dialog ahead of ddx.
        g_log.push_back("init-dialog");
        CDialog::OnInitDialog();
        g_log.push_back(GetDlgItem(IDOK) ? "init:controls" : "init:no-controls");
        return TRUE;
    }
    void OnOK() override
    {
        ++m_okCount;
        if (!m_keepOnOK)
            CDialog::OnOK();
    }
    void OnCancel() override
    {
        ++m_cancelCount;
        CDialog::OnCancel();
    }
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        // WM_CREATE arrives before the template's controls are made, so the lookup of IDOK fails
        // here and the handler must not touch controls.
        g_log.push_back(GetDlgItem(IDOK) ? "create:controls" : "create:no-controls");
        return CDialog::OnCreate(cs);
    }
    void OnHomeClicked() { g_log.push_back("clicked:home"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CProbeDialog, CDialog)
    ON_WM_CREATE()
    ON_BN_CLICKED(IDC_BTN_HOME, OnHomeClicked)
END_MESSAGE_MAP()

class FrameworkDialogTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        g_log.clear();
    }
};

TEST_F(FrameworkDialogTest, CreateRunsWmCreateThroughTheMapBeforeInitialisation)
{
    CProbeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:no-controls", "init-dialog", "ddx", "init:controls"}));
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_FALSE(dlg.Create(IDD_LAUNCHER));  // one window per object
}

TEST_F(FrameworkDialogTest, UnknownTemplateCreatesNothing)
{
    CProbeDialog dlg;
    EXPECT_FALSE(dlg.Create(9999));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // An empty log shows that the failure comes before WM_CREATE, OnInitDialog and the data
    // exchange.
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameworkDialogTest, DataExchangeSubclassesEachControlOnce)
{
    CProbeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    HWND home = GetDlgItem(dlg.m_hWnd, IDC_BTN_HOME);
    EXPECT_EQ(dlg.m_home.m_hWnd, home);
    EXPECT_EQ(dlg.m_animation.m_hWnd, GetDlgItem(dlg.m_hWnd, IDC_ANIMATION));
    EXPECT_EQ(CWnd::FromHandlePermanent(home), &dlg.m_home);
    EXPECT_EQ(dlg.m_home.preSubclassCalls, 1);
    // The control's template style is visible when PreSubclassWindow runs.
    EXPECT_EQ(dlg.m_home.styleSeen & (WS_CHILD | WS_VISIBLE | WS_TABSTOP), WS_CHILD | WS_VISIBLE | WS_TABSTOP);

    // Two more exchanges, one in each direction, meet controls that are already attached and must
    // leave them so.
    dlg.UpdateData(FALSE);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_home.preSubclassCalls, 1);

    // The control's messages pass through the object's map, then on to the
    // button's own procedure.
    g_log.clear();
    EnableWindow(home, FALSE);
    EXPECT_EQ(g_log, std::vector<std::string>{"button:disable"});
    EXPECT_FALSE(IsWindowEnabled(home));
}

TEST_F(FrameworkDialogTest, OkAndCancelHideAModelessDialogWithoutDestroyingIt)
{
    CWinApp app;  // runs the framework's pre-translation for the keys
    struct Case {
        const char* name;
        std::function<void(CProbeDialog&, rt::null::NullDriver&)> act;
        int ok, cancel;
        bool keepOnOK;
        bool visibleAfter;
    } cases[] = {
        {"IDOK", [](CProbeDialog& d, auto&) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); }, 1, 0,
         false, false},
        {"IDCANCEL", [](CProbeDialog& d, auto&) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)); },
         0, 1, false, false},
        {"WM_CLOSE", [](CProbeDialog& d, auto&) { d.SendMessage(WM_CLOSE); }, 0, 1, false, false},
        {"Enter", [](CProbeDialog&, rt::null::NullDriver& drv) { drv.Key(VK_RETURN, L'\r'); }, 1, 0, false, false},
        {"Escape", [](CProbeDialog&, rt::null::NullDriver& drv) { drv.Key(VK_ESCAPE, 0x1B); }, 0, 1, false,
         false},
        {"OK kept", [](CProbeDialog& d, auto&) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); }, 1, 0,
         true, true},
    };
    for (const Case& c : cases) {
        CProbeDialog dlg;
        dlg.m_keepOnOK = c.keepOnOK;
        ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
        ASSERT_TRUE(dlg.IsWindowVisible());
        // The Enter and Escape cases go through the keyboard, so the focus has to be inside the
        // dialog for its pre-translation to see them; the other cases do not depend on it.
        SetFocus(GetDlgItem(dlg.m_hWnd, IDOK));
        c.act(dlg, driver);
        EXPECT_EQ(dlg.m_okCount, c.ok) << c.name;
        EXPECT_EQ(dlg.m_cancelCount, c.cancel) << c.name;
        EXPECT_TRUE(IsWindow(dlg.m_hWnd)) << c.name;
        EXPECT_EQ(dlg.IsWindowVisible() != FALSE, c.visibleAfter) << c.name;
    }
}

TEST_F(FrameworkDialogTest, PreTranslateOffersOnlyTheDialogsOwnKeysToTheDialogManager)
{
    CProbeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HWND home = GetDlgItem(dlg.m_hWnd, IDC_BTN_HOME);

    // The message is built by hand and no loop runs, so the result comes from PreTranslateMessage
    // alone. Its target is a child of the dialog, which counts as the dialog's own.
    MSG esc{home, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&esc));
    EXPECT_EQ(dlg.m_cancelCount, 1);

    MSG foreign{other.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_FALSE(dlg.PreTranslateMessage(&foreign));
    MSG mouse{home, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(dlg.PreTranslateMessage(&mouse));
    EXPECT_EQ(dlg.m_cancelCount, 1);
}

TEST_F(FrameworkDialogTest, ClickOnAButtonReachesTheDialogsClickHandler)
{
    CProbeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAUNCHER));
    g_log.clear();
    driver.Click(CenterOf(GetDlgItem(dlg.m_hWnd, IDC_BTN_HOME)));
    EXPECT_EQ(g_log, std::vector<std::string>{"clicked:home"});
}

class CColorDialog : public CDialog {
public:
    CColorDialog() : CDialog(IDD_COMPANION) {}
    // The dialog owns the brush and hands out its handle, so the brush has to live as long as the
    // window may ask for it.
    CBrush m_brush{RGB(0, 255, 0)};
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
    {
        // The dialog's own background gets the green brush; a static control arrives with another
        // kind and falls through to the base.
        if (kind == CTLCOLOR_DLG)
            return m_brush;
        return CDialog::OnCtlColor(dc, wnd, kind);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColorDialog, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(FrameworkDialogTest, CtlColorHandlerAndItsDefault)
{
    CColorDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_COMPANION));
    HDC dc = GetDC(dlg.m_hWnd);
    HWND placeholder = GetDlgItem(dlg.m_hWnd, IDC_LOGIN_PAGE);
    auto own = reinterpret_cast<HBRUSH>(
        dlg.SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dlg.m_hWnd)));
    EXPECT_EQ(own, static_cast<HBRUSH>(dlg.m_brush));
    auto fallback = reinterpret_cast<HBRUSH>(
        dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(placeholder)));
    COLORREF color = 0;
    ASSERT_TRUE(rt::gdi::BrushColor(fallback, &color));
    // The mask keeps the three colour bytes of the COLORREF, so a difference in the top byte
    // cannot fail the comparison.
    EXPECT_EQ(color, GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    ReleaseDC(dlg.m_hWnd, dc);
    // Handling the colour messages can leave temporary CWnd and CDC wrappers behind, and no
    // message loop runs here to free them.
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
}

}  // namespace
