// Browser hosting on the null driver's scripted browser: CHtmlView events,
// host flags and placement, CDHtmlDialog's title and current address, keys
// from the page through the framework's pre-translation, and lifetimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "null_fixture.h"
#include "res/resource.h"
#include "runtime/afx/afxhtml.h"
#include "runtime/core/browser_host.h"

namespace {

using rt::null::NullBrowser;
using rt::null::NullDocument;

std::vector<std::wstring> g_events;

const wchar_t kPageA[] = L"http://site/a";
const wchar_t kFramed[] = L"http://site/framed";
const wchar_t kFrame1[] = L"http://site/f1";
const wchar_t kFrame2[] = L"http://site/f2";

class CViewProbe : public CHtmlView {
public:
    using CHtmlView::GetEngine;
    DWORD m_hostFlags = 0;
    // S_FALSE lets the engine show its menu, S_OK suppresses it.
    HRESULT m_menuAnswer = S_FALSE;
    POINT m_menuPoint{};
    bool m_destroyParentOnComplete = false;

    void PostNcDestroy() override { g_events.push_back(L"post-nc-destroy"); }  // a member: not deleted
    HRESULT OnGetHostInfo(DOCHOSTUIINFO* info) override
    {
        info->dwFlags |= m_hostFlags;
        return S_OK;
    }
    void OnBeforeNavigate2(LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& post, LPCWSTR headers,
                           BOOL* cancel) override
    {
        g_events.push_back(std::wstring(L"before ") + url + L" [" + frame + L"]");
        // The base writes FALSE to cancel, so it has to run first; called after the check, it
        // would undo the refusal of an address ending in stop.
        CHtmlView::OnBeforeNavigate2(url, flags, frame, post, headers, cancel);
        if (CString(url).Right(4) == CString(L"stop"))
            *cancel = TRUE;
    }
    void OnDocumentComplete(LPCWSTR url) override
    {
        g_events.push_back(std::wstring(L"complete ") + url);
        // Destroys the view's own window from inside its event handler, since the view is a child
        // of that parent. m_hWnd is not usable after this call.
        if (m_destroyParentOnComplete)
            ::DestroyWindow(::GetParent(m_hWnd));
    }
    void OnTitleChange(LPCWSTR title) override { g_events.push_back(std::wstring(L"title ") + title); }
    HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, LPUNKNOWN, LPDISPATCH) override
    {
        g_events.push_back(L"menu");
        m_menuPoint = *pt;
        return m_menuAnswer;
    }
};

// A view that keeps the base's PostNcDestroy, which deletes the object.
class CSelfDeletingView : public CHtmlView {
public:
    // The flag belongs to the test and must outlive the view, because the destructor writes to it.
    explicit CSelfDeletingView(bool* deleted) : m_deleted(deleted) {}
    ~CSelfDeletingView() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

class FrameworkHtmlTest : public NullDriverTest {
protected:
    void SetUp() override
    {
        NullDriverTest::SetUp();
        g_events.clear();
        driver.AddDocument(NullDocument{kPageA, L"Page A", {}});
        driver.AddDocument(NullDocument{kFramed, L"Framed", {kFrame1, kFrame2}});
        driver.AddDocument(NullDocument{kFrame1, L"one", {}});
        driver.AddDocument(NullDocument{kFrame2, L"two", {}});
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, L"parent", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 400,
                                      300, nullptr, nullptr));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        NullDriverTest::TearDown();
    }
    NullBrowser* CreateView(CViewProbe& view, DWORD hostFlags = 0)
    {
        view.m_hostFlags = hostFlags;
        if (!view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 20, 110, 70), &m_parent, 1009))
            return nullptr;
        return driver.BrowserOf(view.m_hWnd);
    }
    // A view asked for an address that the site cannot serve (`failure` says
    // why), once its first load has failed.
    NullBrowser* CreateViewOfFailingPage(CViewProbe& view, const std::wstring& url, const wchar_t* failure)
    {
        NullBrowser* browser = CreateView(view);
        if (!browser)
            return nullptr;
        driver.AddDocument(NullDocument{url, L"", {}, false, failure});
        view.Navigate2(url.c_str());
        driver.Pump();
        return browser;
    }
    CWnd m_parent;
};

TEST_F(FrameworkHtmlTest, HostFlagsDecideTheScrollBars)
{
    struct Case {
        DWORD flags;
        bool hidden;
    } cases[] = {{0, false}, {DOCHOSTUIFLAG_NO3DBORDER, false}, {0xE, true}};
    // The border flag alone leaves the scroll bars in place; of these rows, just the combined
    // value hides them. A fresh view is made for each row because the flags are passed in at
    // creation.
    for (const Case& c : cases) {
        CViewProbe view;
        NullBrowser* browser = CreateView(view, c.flags);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->ScrollbarsHidden(), c.hidden) << c.flags;
        EXPECT_EQ(view.GetEngine(), static_cast<rt::IBrowserEngine*>(browser));
        EXPECT_EQ(rt::browser::EngineOf(view.m_hWnd), view.GetEngine());
    }
}

TEST_F(FrameworkHtmlTest, TheWebViewFollowsTheHostsRectangleAndVisibility)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    // Rectangles are in the top-level window's coordinates, frame included.
    POINT client{0, 0};
    ClientToScreen(m_parent.m_hWnd, &client);
    CRect frame;
    m_parent.GetWindowRect(frame);
    // The distance from the outer corner of the parent to its client area. If it were 3 and 22,
    // the view at (10, 20) would be expected at (13, 42) in the browser's bounds.
    const int ox = client.x - frame.left, oy = client.y - frame.top;
    EXPECT_GT(oy, 0);  // the caption lies above the client area
    EXPECT_EQ(CRect(browser->Bounds()), CRect(ox + 10, oy + 20, ox + 110, oy + 70));
    EXPECT_TRUE(browser->Visible());

    // MoveWindow takes a width and a height: 30 + 200 and 40 + 100 give the right edge 230 and the
    // bottom edge 140.
    view.MoveWindow(30, 40, 200, 100);
    EXPECT_EQ(CRect(browser->Bounds()), CRect(ox + 30, oy + 40, ox + 230, oy + 140));
    view.ShowWindow(SW_HIDE);
    EXPECT_FALSE(browser->Visible());
    view.ShowWindow(SW_SHOW);
    EXPECT_TRUE(browser->Visible());
    // Moving the top-level window moves the native web view with it.
    m_parent.MoveWindow(300, 300, 400, 300);
    EXPECT_EQ(CRect(browser->Bounds()), CRect(ox + 30, oy + 40, ox + 230, oy + 140));
}

TEST_F(FrameworkHtmlTest, NavigationEventsReachTheOverridesForEveryDocument)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    view.Navigate2(kFramed);
    // The events of the load arrive during this pump. Frames finish before the page that holds
    // them, and only the top page's title is reported, so the titles one and two are absent below.
    driver.Pump();
    EXPECT_EQ(g_events, (std::vector<std::wstring>{
                            L"before http://site/framed []",
                            L"before http://site/f1 [frame0]",
                            L"complete http://site/f1",
                            L"before http://site/f2 [frame1]",
                            L"complete http://site/f2",
                            L"title Framed",
                            L"complete http://site/framed",
                        }));
    EXPECT_EQ(view.GetLocationURL(), CString(kFramed));
    EXPECT_EQ(view.GetLocationName(), CString(L"Framed"));

    // A cancelled navigation does not happen; the page stays.
    g_events.clear();
    EXPECT_FALSE(browser->PageNavigates(L"http://site/x?stop"));
    driver.Pump();
    EXPECT_EQ(g_events, std::vector<std::wstring>{L"before http://site/x?stop []"});
    EXPECT_EQ(browser->Navigations().back(), kFramed);
    EXPECT_EQ(view.GetLocationURL(), CString(kFramed));
}

// What the engine only reports (a completed document, a title, a content
// process gone, a failed load) reaches the view through its message queue,
// never while the engine is still reporting. What the engine asks (may a
// navigation go on, may a menu show) is answered at once, after every
// report that came before it.
TEST_F(FrameworkHtmlTest, ReportsComeThroughTheMessageQueueAndBeforeTheNextQuestion)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    view.Navigate2(kPageA);
    driver.Pump();
    g_events.clear();

    browser->PageSetsTitle(L"new title");
    browser->Crash();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(browser->Navigations().size(), 1u) << "no reload while the engine reports the crash";
    MSG queued;
    // PM_NOREMOVE leaves the message in the queue; removing it here would take it away from the
    // pump that follows.
    EXPECT_TRUE(PeekMessageW(&queued, view.m_hWnd, 0, 0, PM_NOREMOVE));
    driver.Pump();
    EXPECT_EQ(g_events, (std::vector<std::wstring>{L"title new title", L"before http://site/a []",
                                                   L"title Page A", L"complete http://site/a"}));
    EXPECT_EQ(browser->Navigations().size(), 2u);

    const struct {
        const char* question;
        bool (*ask)(NullBrowser*);
        const wchar_t* asked;
    } questions[] = {
        {"navigation", [](NullBrowser* b) { return b->PageNavigates(L"http://site/x?stop"); },
         L"before http://site/x?stop []"},
        {"menu", [](NullBrowser* b) { return b->RightClick(POINT{1, 1}); }, L"menu"},
    };
    for (const auto& q : questions) {
        g_events.clear();
        browser->PageSetsTitle(L"first");
        browser->PageSetsTitle(L"second");
        // The answer itself is not checked here. Asking must hand over both waiting titles first,
        // in the order they were set, although nothing has been pumped yet.
        q.ask(browser);
        EXPECT_EQ(g_events, (std::vector<std::wstring>{L"title first", L"title second", q.asked})) << q.question;
        driver.Pump();
        // Pumping now must add nothing, since the question already delivered the two titles: 2
        // reports and 1 question make 3.
        EXPECT_EQ(g_events.size(), 3u) << q.question << ": each report arrives once";
    }
}

TEST_F(FrameworkHtmlTest, BaseBeforeNavigateLetsTheNavigationGoOn)
{
    CViewProbe view;
    CByteArray none;
    // Starts as TRUE so that the base has to write FALSE for the test to pass.
    BOOL cancel = TRUE;
    view.CHtmlView::OnBeforeNavigate2(kPageA, 0, L"", none, L"", &cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(FrameworkHtmlTest, ContextMenuIsSuppressedWhenTheViewAnswersSOk)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->RightClick(POINT{5, 6}));  // the base answer shows the menu
    POINT screen{5, 6};
    // The click is given in the view's client coordinates, but the handler receives screen
    // coordinates.
    ClientToScreen(view.m_hWnd, &screen);
    EXPECT_EQ(view.m_menuPoint.x, screen.x);
    EXPECT_EQ(view.m_menuPoint.y, screen.y);
    view.m_menuAnswer = S_OK;
    EXPECT_FALSE(browser->RightClick(POINT{5, 6}));
}

TEST_F(FrameworkHtmlTest, AViewWhoseContentProcessDiesLoadsItsLastAddressAgain)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    view.Navigate2(kPageA);
    driver.Pump();
    browser->Crash();
    driver.Pump();
    ASSERT_EQ(browser->Navigations().size(), 2u);
    EXPECT_EQ(browser->Navigations().back(), kPageA);
    EXPECT_EQ(view.GetLocationURL(), CString(kPageA));
}

TEST_F(FrameworkHtmlTest, TheBaseViewDeletesItselfWithItsWindowAndTheEngineGoes)
{
    bool deleted = false;
    // On the heap because the base's PostNcDestroy deletes it. After DestroyWindow the pointer
    // dangles, so the host handle is saved beforehand and nothing is deleted at the end.
    auto* view = new CSelfDeletingView(&deleted);
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &m_parent, 1));
    HWND host = view->m_hWnd;
    ASSERT_NE(driver.BrowserOf(host), nullptr);
    view->Navigate2(kPageA);  // a load is pending when the window goes
    view->DestroyWindow();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(driver.BrowserOf(host), nullptr);
    // Runs whatever the pending load left behind, with the view and its engine gone; nothing may
    // reach the freed view.
    driver.Pump();
}

TEST_F(FrameworkHtmlTest, AHostDestroyedWhileItsEngineReportsIsFreedAfterwards)
{
    auto* view = new CViewProbe;  // its window goes with the parent; the test deletes it
    NullBrowser* browser = CreateView(*view);
    ASSERT_NE(browser, nullptr);
    view->m_destroyParentOnComplete = true;
    view->Navigate2(kFramed);
    driver.Pump();  // the first frame's completion destroys everything
    EXPECT_FALSE(IsWindow(m_parent.m_hWnd));
    EXPECT_EQ(view->m_hWnd, nullptr);
    EXPECT_EQ(g_events.back(), L"post-nc-destroy");
    // The first frame was reported once and the outer page, which would complete after both
    // frames, not at all.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), std::wstring(L"complete http://site/f1")), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), std::wstring(L"complete http://site/framed")), 0);
    EXPECT_EQ(driver.Browsers().size(), 1u);  // still running its event when the host went
    // Nothing of the engine is on the call stack any more, so it can be freed here; doing this
    // inside the event would destroy the object whose code is running.
    rt::browser::CollectGarbage();
    EXPECT_TRUE(driver.Browsers().empty());
    delete view;
}

// ---------------------------------------------------------------- CDHtmlDialog

class CGameProbe : public CDHtmlDialog {
public:
    using CDHtmlDialog::GetEngine;
    explicit CGameProbe(BOOL useTitle) : CDHtmlDialog(IDD_GAME, 0, nullptr) { m_bUseHtmlTitle = useTitle; }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
            return TRUE;  // held back
        return CDHtmlDialog::PreTranslateMessage(msg);
    }
    // The base is not called, yet the title and the current address still follow the page in the
    // tests, so neither depends on an override calling up.
    void OnDocumentComplete(LPDISPATCH, LPCWSTR url) override
    {
        g_events.push_back(std::wstring(L"dialog complete ") + url);
    }
};

TEST_F(FrameworkHtmlTest, DhtmlDialogTakesThePageTitleAndRemembersTheTopLevelAddress)
{
    CGameProbe dlg(TRUE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    // The caption from the template is kept for comparison, because navigation alone must not
    // change it; the title is taken once the page has loaded.
    const std::wstring templateCaption = GetWindowTextString(dlg.m_hWnd);
    HWND host = dlg.GetBrowserHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(GetDlgCtrlID(host), static_cast<int>(AFX_IDW_PANE_FIRST));
    NullBrowser* browser = driver.BrowserOf(host);
    ASSERT_NE(browser, nullptr);

    CString url;
    dlg.GetCurrentUrl(url);
    EXPECT_TRUE(url.IsEmpty());

    dlg.Navigate(kPageA);
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), templateCaption);  // not loaded yet
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), L"Page A");
    dlg.GetCurrentUrl(url);
    EXPECT_EQ(url, CString(kPageA));

    // Frames complete too, but only the top document sets address and title.
    g_events.clear();
    dlg.Navigate(kFramed);
    driver.Pump();
    EXPECT_EQ(g_events, (std::vector<std::wstring>{L"dialog complete http://site/f1",
                                                    L"dialog complete http://site/f2",
                                                    L"dialog complete http://site/framed"}));
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), L"Framed");
    dlg.GetCurrentUrl(url);
    EXPECT_EQ(url, CString(kFramed));
}

TEST_F(FrameworkHtmlTest, DhtmlDialogWithoutHtmlTitleKeepsItsCaption)
{
    CGameProbe dlg(FALSE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    const std::wstring caption = GetWindowTextString(dlg.m_hWnd);
    dlg.Navigate(kPageA);
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), caption);
    // The address is still tracked when the title is not: the flag governs the caption alone.
    CString url;
    dlg.GetCurrentUrl(url);
    EXPECT_EQ(url, CString(kPageA));
}

TEST_F(FrameworkHtmlTest, DhtmlDialogKeepsTheWebViewOverItsClientArea)
{
    CGameProbe dlg(TRUE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    // Measured anew at each use, so the comparison after the resize uses the new client area. Both
    // rectangles are in screen coordinates, as GetWindowRect gives them.
    auto clientOnScreen = [&dlg] {
        CRect r;
        dlg.GetClientRect(r);
        dlg.ClientToScreen(r);
        return r;
    };
    CRect host;
    GetWindowRect(dlg.GetBrowserHost(), host);
    EXPECT_EQ(host, clientOnScreen());
    dlg.SetWindowPos(nullptr, 0, 0, 900, 500, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(dlg.GetBrowserHost(), host);
    EXPECT_EQ(host, clientOnScreen());
    EXPECT_EQ(clientOnScreen().Width(), host.Width());
}

TEST_F(FrameworkHtmlTest, KeysOnThePageRunTheFrameworksPreTranslation)
{
    // Keys on the page go through the application object's pre-translation, so one has to exist
    // for the test.
    CWinApp app;
    CGameProbe dlg(TRUE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    dlg.ShowWindow(SW_SHOW);
    NullBrowser* browser = driver.BrowserOf(dlg.GetBrowserHost());
    ASSERT_NE(browser, nullptr);
    // False means the page does not get the key: the dialog's PreTranslateMessage claims Tab. The
    // letter and Enter are passed on.
    EXPECT_FALSE(driver.KeyOnPage(browser, static_cast<UINT>(VK_TAB), L'\t'));
    EXPECT_TRUE(driver.KeyOnPage(browser, 'A', L'a'));
    EXPECT_TRUE(driver.KeyOnPage(browser, static_cast<UINT>(VK_RETURN), L'\r'));
    EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));  // Enter went to the page, not to OnOK
}

TEST_F(FrameworkHtmlTest, DestroyingTheDhtmlDialogEndsItsEngineAndItsEvents)
{
    CGameProbe dlg(TRUE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    HWND host = dlg.GetBrowserHost();
    dlg.Navigate(kPageA);
    g_events.clear();
    dlg.DestroyWindow();
    EXPECT_EQ(driver.BrowserOf(host), nullptr);
    EXPECT_EQ(dlg.GetEngine(), nullptr);
    driver.Pump();
    EXPECT_TRUE(g_events.empty());
    dlg.Navigate(kPageA);  // harmless without a window
}

TEST_F(FrameworkHtmlTest, TheHostPassesTheFocusToThePage)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    // Compared as a difference, since creation may already have moved the focus.
    int before = browser->FocusCount();
    SetFocus(view.m_hWnd);
    EXPECT_EQ(browser->FocusCount(), before + 1);
    // Asking for all keys keeps a dialog manager from taking them for itself. The mask ignores
    // other bits in the answer.
    EXPECT_EQ(view.SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
}

// A driver that cannot make web views.
class NoBrowserDriver : public rt::null::NullDriver {
public:
    // A null engine means failure; the rest of the driver works as usual, so ordinary windows can
    // still be made.
    std::unique_ptr<rt::IBrowserEngine> CreateBrowser(HWND, HWND, rt::IBrowserEvents*) override { return nullptr; }
};

TEST_F(FrameworkHtmlTest, WithoutAWebViewNeitherHostKeepsAWindow)
{
    // Declared ahead of the windows made with it, so it is destroyed after them.
    NoBrowserDriver failing;
    rt::ResetWindowSystem();  // the fixture's driver sees its windows go
    rt::SetDriver(&failing);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));

    CViewProbe view;
    EXPECT_FALSE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1009));
    EXPECT_EQ(view.m_hWnd, nullptr);
    EXPECT_EQ(GetDlgItem(parent.m_hWnd, 1009), nullptr);

    CGameProbe dlg(TRUE);
    EXPECT_FALSE(dlg.Create(IDD_GAME));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.GetEngine(), nullptr);

    // The order matters: the window goes while the failing driver is in use, the window system is
    // reset, and then the fixture's driver is put back for the tear-down. A driver left set would
    // dangle once this function returns.
    parent.DestroyWindow();
    rt::ResetWindowSystem();
    rt::SetDriver(&driver);
}

// ---------------------------------------------------------------- what a page may ask

TEST(PageRequestRule, WhatLeavesTheViewNeedsTheClickItselfAndAnAddressThatMayLeave)
{
    using rt::PageRequest;
    struct Case {
        const char* name;
        PageRequest kind;
        std::wstring url;
        std::uint64_t gesture;
        bool shown;
        std::uint64_t lastGranted;
        bool granted;
    } cases[] = {
        {"a click, http", PageRequest::NewWindow, L"http://site/x", 7, true, 0, true},
        {"a click, https in capitals", PageRequest::Download, L"HTTPS://site/f.zip", 7, true, 0, true},
        {"no click", PageRequest::NewWindow, L"http://site/x", 0, true, 0, false},
        {"no click, download", PageRequest::Download, L"http://site/f.zip", 0, true, 0, false},
        {"the same click again", PageRequest::NewWindow, L"http://site/y", 7, true, 7, false},
        {"a later click", PageRequest::NewWindow, L"http://site/y", 8, true, 7, true},
        {"hidden view", PageRequest::NewWindow, L"http://site/x", 7, false, 0, false},
        {"file:", PageRequest::NewWindow, L"file:///etc/passwd", 7, true, 0, false},
        {"data:", PageRequest::Download, L"data:text/plain,x", 7, true, 0, false},
        {"javascript:", PageRequest::NewWindow, L"javascript:alert(1)", 7, true, 0, false},
        {"blob:", PageRequest::Download, L"blob:http://site/1", 7, true, 0, false},
        {"no scheme", PageRequest::NewWindow, L"site/x", 7, true, 0, false},
        {"print with a click", PageRequest::Print, L"http://site/x", 7, true, 0, false},
        // The top page sent off the web: to the desktop's handler only for a
        // click, once, and never for what shows files, runs script or is a
        // document of its own.
        {"mailto: by a click", PageRequest::OtherScheme, L"mailto:a@site", 7, true, 0, true},
        {"tel: by a click", PageRequest::OtherScheme, L"tel:+1555", 7, true, 0, true},
        {"an unknown scheme by a click", PageRequest::OtherScheme, L"x-game+launch.2:go", 7, true, 0, true},
        {"ftp: in capitals by a click", PageRequest::OtherScheme, L"FTP://site/f", 7, true, 0, true},
        {"mailto: by itself", PageRequest::OtherScheme, L"mailto:a@site", 0, true, 0, false},
        {"mailto: for the same click", PageRequest::OtherScheme, L"mailto:b@site", 7, true, 7, false},
        {"mailto: from a hidden view", PageRequest::OtherScheme, L"mailto:a@site", 7, false, 0, false},
        {"file: by a click", PageRequest::OtherScheme, L"file:///etc/passwd", 7, true, 0, false},
        {"FILE: by a click", PageRequest::OtherScheme, L"FILE:///etc/passwd", 7, true, 0, false},
        {"javascript: by a click", PageRequest::OtherScheme, L"javascript:alert(1)", 7, true, 0, false},
        {"data: by a click", PageRequest::OtherScheme, L"data:text/html,x", 7, true, 0, false},
        {"blob: by a click", PageRequest::OtherScheme, L"blob:http://site/1", 7, true, 0, false},
        {"about: by a click", PageRequest::OtherScheme, L"about:blank", 7, true, 0, false},
        {"view-source: by a click", PageRequest::OtherScheme, L"view-source:http://site/", 7, true, 0, false},
        {"a web address is the view's own", PageRequest::OtherScheme, L"https://site/", 7, true, 0, false},
        {"a scheme starting with a digit", PageRequest::OtherScheme, L"1x:go", 7, true, 0, false},
        {"no scheme at all", PageRequest::OtherScheme, L":go", 7, true, 0, false},
        {"a space in the scheme", PageRequest::OtherScheme, L"mail to:a@site", 7, true, 0, false},
        {"a control in the address", PageRequest::OtherScheme, L"mailto:a@site\n-x", 7, true, 0, false},
        {"print without one", PageRequest::Print, L"http://site/x", 0, true, 0, false},
    };
    for (const Case& c : cases) {
        std::uint64_t last = c.lastGranted;
        EXPECT_EQ(rt::browser::DecidePageRequest(c.kind, c.url, c.gesture, c.shown, &last), c.granted) << c.name;
        EXPECT_EQ(last, c.granted ? c.gesture : c.lastGranted) << c.name;
    }
}

TEST(AddressRule, AFrameHoldsTheWebOrADocumentOfItsOwn)
{
    struct Case {
        std::wstring url;
        bool frameDocument;
    } cases[] = {
        {L"about:blank", true},       {L"ABOUT:srcdoc", true},          {L"data:text/html,x", true},
        {L"blob:http://site/1", true}, {L"http://site/", false},        {L"mailto:a@site", false},
        {L"file:///etc/passwd", false}, {L"javascript:void(0)", false}, {L"aboutx:blank", false},
        {L"dat:x", false},            {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::browser::IsFrameDocument(c.url), c.frameDocument) << std::string(c.url.begin(), c.url.end());
}

TEST_F(FrameworkHtmlTest, OneClickOpensTheDefaultBrowserAtMostOnce)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    driver.Pump();

    // A page that opens twenty windows from one click.
    const std::uint64_t click = browser->PlayerInput();
    int granted = 0;
    for (int i = 0; i < 20; ++i)
        granted += browser->PageRequests(rt::PageRequest::NewWindow, L"http://site/w" + std::to_wstring(i), click);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(driver.openedUris, std::vector<std::wstring>{L"http://site/w0"});

    // A download without a click, and printing, are refused; nothing opens.
    EXPECT_FALSE(browser->PageRequests(rt::PageRequest::Download, L"http://site/f.zip", 0));
    // Printing gets a fresh click here, so the refusal comes from the kind of request and not from
    // a used-up click.
    EXPECT_FALSE(browser->PageRequests(rt::PageRequest::Print, L"http://site/a", browser->PlayerInput()));
    // A download the player clicked for goes to the default browser.
    EXPECT_TRUE(browser->PageRequests(rt::PageRequest::Download, L"http://site/f.zip", browser->PlayerInput()));
    EXPECT_EQ(driver.openedUris.size(), 2u);

    // A view the player cannot see asks for nothing.
    m_parent.ShowWindow(SW_HIDE);
    EXPECT_FALSE(browser->PageRequests(rt::PageRequest::NewWindow, L"http://site/hidden", browser->PlayerInput()));
    EXPECT_EQ(driver.openedUris.size(), 2u);
}

// A view the player cannot see (its window minimised or hidden, or the view
// itself hidden) opens nothing, even for a fresh click; shown again, it may.
TEST_F(FrameworkHtmlTest, ViewOutOfSightAsksForNothing)
{
    const struct {
        const char* what;
        bool view;  // the view itself, else its top-level window
        int hide;   // the ShowWindow command that takes it out of sight
    } cases[] = {
        {"window minimised", false, SW_MINIMIZE},
        {"window minimised without activation", false, SW_SHOWMINNOACTIVE},
        {"window hidden", false, SW_HIDE},
        {"view hidden", true, SW_HIDE},
    };
    for (const auto& c : cases) {
        CViewProbe view;
        NullBrowser* browser = CreateView(view);
        ASSERT_NE(browser, nullptr) << c.what;
        driver.Pump();
        driver.openedUris.clear();
        CWnd& target = c.view ? static_cast<CWnd&>(view) : m_parent;

        target.ShowWindow(c.hide);
        driver.Pump();
        EXPECT_FALSE(browser->PageRequests(rt::PageRequest::NewWindow, L"http://site/away", browser->PlayerInput()))
            << c.what;
        EXPECT_FALSE(browser->PageRequests(rt::PageRequest::Download, L"http://site/f.zip", browser->PlayerInput()))
            << c.what;
        EXPECT_TRUE(driver.openedUris.empty()) << c.what;

        target.ShowWindow(SW_RESTORE);
        driver.Pump();
        EXPECT_TRUE(browser->PageRequests(rt::PageRequest::NewWindow, L"http://site/back", browser->PlayerInput()))
            << c.what << ", shown again";
        EXPECT_EQ(driver.openedUris, std::vector<std::wstring>{L"http://site/back"}) << c.what;
        view.DestroyWindow();
    }
}

TEST(PageTitle, ControlAndDirectionCharactersBecomeSpaces)
{
    // A character is replaced one for one, so the length stays the same: the eleven marks between
    // x and y become eleven spaces. The literal with the delete character is split in two, because
    // c and 1 would otherwise be read as part of the hexadecimal escape.
    struct Case {
        std::wstring in, out;
    } cases[] = {
        {L"Lumo \u661f\u9668", L"Lumo \u661f\u9668"},
        {L"bell\x07here", L"bell here"},
        {L"tab\tnew\nline\rcr", L"tab new line cr"},
        {L"del\x7f" L"c1\x85\x9b", L"del c1  "},
        {L"a\u2028b\u2029c", L"a b c"},
        {L"\u202Egnp.exe", L" gnp.exe"},
        {L"x\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Cy", L"x           y"},
        {L"emoji \U0001F3AE stays", L"emoji \U0001F3AE stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::browser::CleanTitle(c.in), c.out);
}

// What the program shows or logs of an address: scheme, host, port, path and
// the query's names; nothing of a token in a value, the fragment or a user
// name and password.
TEST(ShownAddress, KeepsTheShapeAndMasksWhatMayBeASecret)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://127.0.0.1:8610/game/?sid=8f3a9c&zarvoclient=1", "http://127.0.0.1:8610/game/?sid=***&zarvoclient=***"},
        {"http://h/p?SID=ABC&Ticket=XYZ", "http://h/p?SID=***&Ticket=***"},
        {"https://h/play?realm=1&ticket=T0KEN", "https://h/play?realm=***&ticket=***"},
        {"http://h/p?a=1#access_token=abc", "http://h/p?a=***#***"},
        {"http://h/p#state=xyz", "http://h/p#***"},
        {"http://user:hunter2@h:81/p?x=1", "http://***@h:81/p?x=***"},
        {"http://a@b@h/p", "http://***@h/p"},
        {"http://h/game/", "http://h/game/"},
        {"http://h", "http://h"},
        {"http://h?t=1", "http://h?t=***"},
        {"http://h/p?", "http://h/p?"},
        {"http://h/p?empty=&bare&=v&&", "http://h/p?empty=&***&=***&&"},
        {"http://h/p#", "http://h/p#"},
        {"http://h/a@b/c", "http://h/a@b/c"},
        {"about:blank", "about:blank"},
        {"data:text/html,<b>x</b>?q=1", "data:text/html,<b>x</b>?q=***"},
        {"no scheme?k=v", "no scheme?k=***"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::browser::ShownAddress(c.in), c.out) << c.in;
}

TEST_F(FrameworkHtmlTest, AHostileTitleReachesTheCaptionClean)
{
    CGameProbe dlg(TRUE);
    ASSERT_TRUE(dlg.Create(IDD_GAME));
    NullBrowser* browser = driver.BrowserOf(dlg.GetBrowserHost());
    ASSERT_NE(browser, nullptr);
    driver.AddDocument(NullDocument{L"http://site/spoof", L"\u202Edaol\u2028second line\x07", {}});
    dlg.Navigate(L"http://site/spoof");
    driver.Pump();
    // The leading override mark, the line separator and the bell each turn into a space; the
    // letters keep their stored order.
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), L" daol second line ");
    // The same rule has to hold on the second route, a title changed after the load. The escape
    // character goes, but the [31m after it stays as ordinary text.
    browser->PageSetsTitle(L"\x1b[31mred\u2066");
    driver.Pump();
    EXPECT_EQ(GetWindowTextString(dlg.m_hWnd), L" [31mred ");
    EXPECT_EQ(driver.Native(dlg.m_hWnd)->title, L" [31mred ") << "the window name too";
}

// Both browser hosts (the view of the login page and the dialog of the game
// window) try a page that cannot be shown again, later and later, from one
// schedule: a page that cannot be loaded, and a page whose content process
// dies while it loads (reloaded once at once, then the error page and the
// same tries). Once the page loads, the tries stop.
TEST_F(FrameworkHtmlTest, BothHostsTryAPageThatCannotBeShownAgainLaterAndLater)
{
    const std::wstring page = L"http://site/down";
    enum class Host { View, Dialog };
    enum class Cause { LoadFails, ProcessDies };
    struct Case {
        const char* name;
        Host host;
        Cause cause;
        std::vector<double> secondsBetweenTries;  // from the first failure on
    };
    const Case cases[] = {
        {"view, load fails", Host::View, Cause::LoadFails, {1, 2, 4, 8, 16, 30, 30}},
        {"dialog, load fails", Host::Dialog, Cause::LoadFails, {1, 2, 4, 8, 16, 30, 30}},
        {"view, process dies", Host::View, Cause::ProcessDies, {0, 1, 2, 4, 8, 16, 30, 30}},
        {"dialog, process dies", Host::Dialog, Cause::ProcessDies, {0, 1, 2, 4, 8, 16, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cause == Cause::LoadFails)
            driver.AddDocument(NullDocument{page, L"", {}, false, L"Could not connect: Connection refused"});
        else
            driver.AddDocument(NullDocument{page, L"", {}, true});  // loads until its process dies
        CViewProbe view;
        CGameProbe dlg(FALSE);
        NullBrowser* browser = nullptr;
        if (c.host == Host::View) {
            browser = CreateView(view);
            ASSERT_NE(browser, nullptr);
            view.Navigate2(page.c_str());
        } else {
            ASSERT_TRUE(dlg.Create(IDD_GAME));
            browser = driver.BrowserOf(dlg.GetBrowserHost());
            ASSERT_NE(browser, nullptr);
            dlg.Navigate(page.c_str());
        }
        driver.Pump();
        ASSERT_EQ(browser->Navigations().size(), 1u);

        // Virtual time in steps of 10 ms; every load of the page is a try.
        // A dying process dies each time the page loads.
        std::uint64_t failedAt = 0, elapsed = 0;
        std::size_t seen = 1;
        std::vector<double> gaps;
        auto step = [&] {
            // A host that reloads at once after every death would never let
            // virtual time go on: a bound on the deaths within one step.
            int deaths = 0;
            for (bool again = true; again && deaths < 20;) {
                driver.Pump();
                while (browser->Navigations().size() > seen) {
                    ++seen;
                    gaps.push_back(static_cast<double>(elapsed - failedAt) / 1000.0);
                    failedAt = elapsed;
                }
                again = c.cause == Cause::ProcessDies && browser->Loading();
                if (again) {
                    browser->Crash();
                    ++deaths;
                }
            }
        };
        step();
        while (gaps.size() < c.secondsBetweenTries.size() && elapsed < 200000) {
            driver.Advance(10);
            elapsed += 10;
            step();
        }
        EXPECT_EQ(gaps, c.secondsBetweenTries);
        // The player sees the error page while the tries go on: after each
        // failure, after each death but the first.
        EXPECT_EQ(browser->ErrorPages().size(), c.cause == Cause::LoadFails ? gaps.size() + 1 : gaps.size());
        EXPECT_EQ(browser->Url(), page);

        // The site answers again: the next try loads the page, and tries stop.
        driver.AddDocument(NullDocument{page, L"Back", {}});
        driver.Advance(30000);
        driver.Pump();
        EXPECT_EQ(browser->Url(), page);
        EXPECT_EQ(browser->Title(), L"Back");
        const std::size_t loaded = browser->Navigations().size();
        driver.Advance(120000);
        driver.Pump();
        EXPECT_EQ(browser->Navigations().size(), loaded);
        // A process that dies after the page has loaded is answered at once again.
        const std::size_t errors = browser->ErrorPages().size();
        browser->Crash();
        driver.Pump();
        EXPECT_EQ(browser->Navigations().size(), loaded + 1);
        EXPECT_EQ(browser->ErrorPages().size(), errors);

        // An address asked for anew starts the tries over: after all those
        // failures, its first try still comes after 1 s.
        const std::wstring other = L"http://site/down-too";
        driver.AddDocument(NullDocument{other, L"", {}, false, L"refused"});
        if (c.host == Host::View)
            view.Navigate2(other.c_str());
        else
            dlg.Navigate(other.c_str());
        driver.Pump();
        const std::size_t asked = browser->Navigations().size();
        driver.Advance(999);
        driver.Pump();
        EXPECT_EQ(browser->Navigations().size(), asked) << "too early";
        driver.Advance(1);
        driver.Pump();
        EXPECT_EQ(browser->Navigations().size(), asked + 1) << "the back-off of the earlier address went on";
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
    }
}

TEST_F(FrameworkHtmlTest, AnAddressAskedForStopsTheTriesOfAnEarlierOne)
{
    CViewProbe view;
    NullBrowser* browser = CreateView(view);
    ASSERT_NE(browser, nullptr);
    driver.AddDocument(NullDocument{L"http://site/down", L"", {}, false, L"refused"});
    view.Navigate2(L"http://site/down");
    driver.Pump();
    view.Navigate2(kPageA);
    driver.Pump();
    // A pending retry would be due 1 s after the failure, so a minute would expose it. The list
    // must hold just the two addresses asked for.
    driver.Advance(60000);
    driver.Pump();
    EXPECT_EQ(browser->Navigations(), (std::vector<std::wstring>{L"http://site/down", kPageA}));
}

}  // namespace
