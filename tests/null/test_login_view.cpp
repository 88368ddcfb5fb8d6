// The login page view: the game-address marker, the loaded notices, the host
// flags and the view's creation in place of its placeholder.
#include <memory>
#include <string>
#include <vector>

#include "launcher/html_ctrl.h"
#include "marker_shapes.h"
#include "null_fixture.h"
#include "res/resource.h"

namespace {

// Stands in for the launcher: the main window that the view posts to.
class CMainRecorder : public CWnd {
public:
    std::vector<std::wstring> m_enterGame;
    int m_nLoaded = 0;

    // The posted WPARAM carries a CString on the heap that the receiver owns, and the unique_ptr
    // frees it here. A null pointer is recorded as a marker text, so it still counts as a message
    // and fails the address comparison.
    LRESULT OnEnterGame(WPARAM wParam, LPARAM)
    {
        std::unique_ptr<CString> pUrl(reinterpret_cast<CString*>(wParam));
        m_enterGame.push_back(pUrl ? pUrl->str() : std::wstring(L"<no string>"));
        return 0;
    }
    LRESULT OnLoaded(WPARAM, LPARAM)
    {
        ++m_nLoaded;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Without these entries the two messages would reach default handling and the recorder would stay
// empty, whatever the view posted.
BEGIN_MESSAGE_MAP(CMainRecorder, CWnd)
    ON_MESSAGE(WM_ENTER_GAME, OnEnterGame)
    ON_MESSAGE(WM_LOGINPAGE_LOADED, OnLoaded)
END_MESSAGE_MAP()

// Makes the view's host callback reachable from the test.
class CExposedHtmlCtrl : public CHtmlCtrl {
public:
    using CHtmlCtrl::OnGetHostInfo;
};

// Converts both corners from screen coordinates, so a placeholder and the view that replaces it
// can be compared in the dialog's own coordinates.
CRect RectInClient(HWND hwnd, HWND parent)
{
    CRect r;
    ::GetWindowRect(hwnd, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ::ScreenToClient(parent, &a);
    ::ScreenToClient(parent, &b);
    return CRect(a.x, a.y, b.x, b.y);
}

const std::wstring kLoginPage = L"http://site.test/client/";

// The view sits in a companion dialog of its own, while its notices go to a separate recording
// main window. What the view posts can thus be checked without a launcher.
class LoginViewTest : public NullDriverTest {
protected:
    // The order matters: the view finds its target through the application's main window, and its
    // placeholder exists only once the dialog has been created. The browser can be looked up only
    // when the view has a window.
    void SetUp() override
    {
        NullDriverTest::SetUp();
        m_app = std::make_unique<CWinApp>();
        ASSERT_TRUE(m_main.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        m_app->m_pMainWnd = &m_main;
        ASSERT_TRUE(m_dialog.Create(IDD_COMPANION, nullptr));
        ASSERT_TRUE(m_view.CreateFromPlaceholder(IDC_LOGIN_PAGE, &m_dialog));
        m_pBrowser = driver.BrowserOf(m_view.GetSafeHwnd());
        ASSERT_NE(m_pBrowser, nullptr);
    }
    // The windows go first, while the application still exists. The pointer to m_main is then
    // cleared before the application is released.
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        m_main.DestroyWindow();
        m_app->m_pMainWnd = nullptr;
        m_app.reset();
        NullDriverTest::TearDown();
    }

    // Registers the page with its frames before navigating to it, then runs the message loop so
    // that the load is complete and its notices have arrived when this returns.
    void LoadLoginPage(std::vector<std::wstring> frames = {})
    {
        driver.AddDocument({kLoginPage, L"Login", std::move(frames)});
        m_view.Navigate2(kLoginPage.c_str(), 0, nullptr, nullptr, nullptr, 0);
        driver.Pump();
    }

    std::unique_ptr<CWinApp> m_app;
    CMainRecorder m_main;
    CDialog m_dialog;
    CExposedHtmlCtrl m_view;
    // Borrowed from the driver and not owned by the fixture.
    rt::null::NullBrowser* m_pBrowser = nullptr;
};

TEST_F(LoginViewTest, MarkerTailCancelsNavigationAndHandsAWebAddressOver)
{
    using markers::Outcome;
    LoadLoginPage();
    for (const markers::MarkerCase& c : markers::MarkerCases(L"http://site.test")) {
        SCOPED_TRACE(markers::CaseName(c));
        m_main.m_enterGame.clear();
        // A case that goes on leaves the browser on another page, so the login page is loaded
        // again to give each case the same start.
        LoadLoginPage();
        const std::wstring pageBefore = m_pBrowser->Url();
        const std::wstring url = c.shape.Url();

        const bool wentOn = m_pBrowser->PageNavigates(url, c.inFrame ? L"frame0" : L"");
        driver.Pump();

        // There are more outcomes than going on and handing off: a navigation can also be
        // cancelled with nothing posted, which the else branch and the last check cover together.
        EXPECT_EQ(wentOn, c.shape.outcome == Outcome::GoesOn);
        if (c.shape.outcome == Outcome::HandsOff) {
            ASSERT_EQ(m_main.m_enterGame.size(), 1u);
            // The length is compared on its own so that a shortened address shows up as two
            // numbers.
            EXPECT_EQ(m_main.m_enterGame[0].size(), url.size());
            EXPECT_TRUE(m_main.m_enterGame[0] == url) << "the posted address differs from the page's";
        } else {
            EXPECT_TRUE(m_main.m_enterGame.empty());
        }
        if (c.shape.outcome != Outcome::GoesOn) {
            EXPECT_EQ(m_pBrowser->Url(), pageBefore) << "the login page must stay loaded";
        }
    }
}

TEST_F(LoginViewTest, EveryCompletedDocumentPostsOneLoadedNotice)
{
    LoadLoginPage({L"http://site.test/frame-a", L"http://site.test/frame-b"});
    // Every document counts, not just the outermost: 2 frames + 1 page = 3. The next page has no
    // frames and adds one, and a single frame loaded afterwards adds another, giving 4 and then 5.
    EXPECT_EQ(m_main.m_nLoaded, 3) << "two frames and the page itself";

    driver.AddDocument({L"http://site.test/next", L"Next", {}});
    m_pBrowser->PageNavigates(L"http://site.test/next");
    driver.Pump();
    EXPECT_EQ(m_main.m_nLoaded, 4);

    m_pBrowser->PageNavigates(L"http://site.test/frame-c", L"frame0");
    driver.Pump();
    EXPECT_EQ(m_main.m_nLoaded, 5) << "a frame loading later posts too";
    EXPECT_TRUE(m_main.m_enterGame.empty());
}

TEST_F(LoginViewTest, NoticesArePostedNotSent)
{
    driver.AddDocument({kLoginPage, L"Login", {}});
    m_view.Navigate2(kLoginPage.c_str(), 0, nullptr, nullptr, nullptr, 0);
    // The browser reports from its own task; the main window hears of it only
    // when the message loop runs.
    m_pBrowser->PageNavigates(L"http://site.test/?zarvoclient=1");
    EXPECT_TRUE(m_main.m_enterGame.empty());
    driver.Pump();
    EXPECT_EQ(m_main.m_enterGame.size(), 1u);
    // The cancelled marker navigation completes no document, so the one loaded notice belongs to
    // the login page.
    EXPECT_EQ(m_main.m_nLoaded, 1);
}

// The marker is still recognised and the navigation cancelled, even though there is no window to
// tell. The main window is removed only after the page has loaded normally.
TEST_F(LoginViewTest, WithoutMainWindowNothingIsPostedAndNothingBreaks)
{
    LoadLoginPage();
    m_app->m_pMainWnd = nullptr;
    EXPECT_FALSE(m_pBrowser->PageNavigates(L"http://site.test/?zarvoclient=1"));
    driver.Pump();
    EXPECT_TRUE(m_main.m_enterGame.empty());
}

TEST_F(LoginViewTest, PageShowsNoContextMenuBorderOrScrollBars)
{
    LoadLoginPage();
    EXPECT_FALSE(m_pBrowser->RightClick(POINT{20, 20}));
    EXPECT_TRUE(m_pBrowser->ScrollbarsHidden());

    DOCHOSTUIINFO info{sizeof(DOCHOSTUIINFO), DOCHOSTUIFLAG_DIALOG | 0x100, 0, nullptr, nullptr};
    EXPECT_EQ(m_view.OnGetHostInfo(&info), S_OK);
    // The view adds its bits to those already set instead of replacing them: 0x1 | 0x100 | 0xE =
    // 0x10F.
    EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_DIALOG | 0x100 | 0xEu) << "the other flags stay as they were";
    EXPECT_EQ(m_view.OnGetHostInfo(nullptr), S_OK);
}

TEST_F(LoginViewTest, ViewTakesThePlaceholdersPlaceStyleAndId)
{
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_COMPANION, nullptr));
    const HWND placeholder = ::GetDlgItem(dialog.GetSafeHwnd(), IDC_LOGIN_PAGE);
    ASSERT_NE(placeholder, nullptr);
    // Measured before the view is created, because creating it destroys the placeholder.
    const CRect placeholderRect = RectInClient(placeholder, dialog.GetSafeHwnd());

    CHtmlCtrl view;
    ASSERT_TRUE(view.CreateFromPlaceholder(IDC_LOGIN_PAGE, &dialog));

    EXPECT_FALSE(::IsWindow(placeholder));
    EXPECT_EQ(::GetDlgItem(dialog.GetSafeHwnd(), IDC_LOGIN_PAGE), view.GetSafeHwnd());
    EXPECT_EQ(::GetParent(view.GetSafeHwnd()), dialog.GetSafeHwnd());
    // The style is compared as a whole, so an added bit fails the test just as a missing one does.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(view.GetSafeHwnd(), GWL_STYLE)), 0x50020000u);
    EXPECT_EQ(RectInClient(view.GetSafeHwnd(), dialog.GetSafeHwnd()), placeholderRect);
    // Only the view is left.
    const HWND child = ::GetWindow(dialog.GetSafeHwnd(), GW_CHILD);
    EXPECT_EQ(child, view.GetSafeHwnd());
    EXPECT_EQ(::GetWindow(child, GW_HWNDNEXT), nullptr);
    dialog.DestroyWindow();
}

TEST_F(LoginViewTest, MissingPlaceholderCreatesNothing)
{
    // Counting before and after shows that the failed call did not leave a browser behind. The
    // dialog's existing view must also keep its id.
    const std::size_t browsers = driver.Browsers().size();
    CHtmlCtrl other;
    EXPECT_FALSE(other.CreateFromPlaceholder(4242, &m_dialog));
    EXPECT_EQ(other.GetSafeHwnd(), nullptr);
    EXPECT_EQ(driver.Browsers().size(), browsers);
    EXPECT_EQ(::GetDlgItem(m_dialog.GetSafeHwnd(), IDC_LOGIN_PAGE), m_view.GetSafeHwnd());
}

// In MFC a view normally deletes itself when its window is destroyed. This class must not, or the
// reset at the end would delete it a second time.
TEST_F(LoginViewTest, ViewOutlivesItsWindowAsAMemberObject)
{
    auto pDialog = std::make_unique<CDialog>();
    ASSERT_TRUE(pDialog->Create(IDD_COMPANION, nullptr));
    auto pView = std::make_unique<CHtmlCtrl>();
    ASSERT_TRUE(pView->CreateFromPlaceholder(IDC_LOGIN_PAGE, pDialog.get()));
    pDialog->DestroyWindow();
    // The window went with its dialog; the object is still ours to delete.
    EXPECT_EQ(pView->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(pView->IsKindOf(RUNTIME_CLASS(CHtmlView)));
    pView.reset();
}

}  // namespace
