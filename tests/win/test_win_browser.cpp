// The WebBrowser control hosted by the framework, as far as Wine goes: the
// control is created in place, asks the view for its host flags and context
// menu, reports BeforeNavigate2 (the login view cancels the game address and
// hands it to the main window) and reports navigation errors. Wine has no
// engine for the pages here, so nothing renders and no document completes.
#include <gtest/gtest.h>

#include <exdispid.h>

#include <cstdio>

#include "launcher/html_ctrl.h"
#include "runtime/shell/wininet.h"
#include "win_support.h"

namespace {

// The application's main window: it keeps the addresses handed over.
class MainWindow : public CWnd {
public:
    std::vector<std::wstring> m_handedOver;

protected:
    afx_msg LRESULT OnEnterGame(WPARAM wParam, LPARAM)
    {
        std::unique_ptr<CString> url(reinterpret_cast<CString*>(wParam));
        if (url)
            m_handedOver.push_back(url->str());
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainWindow, CWnd)
    ON_MESSAGE(WM_ENTER_GAME, OnEnterGame)
END_MESSAGE_MAP()

struct Seen {
    std::wstring url;
    BOOL cancel;
};

// The login view, recording what the control reports and what it answered.
class RecordingLoginView : public CHtmlCtrl {
public:
    std::vector<Seen> m_seen;
    std::vector<DWORD> m_errors;

    void OnBeforeNavigate2(LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& posted, LPCWSTR headers,
                           BOOL* pbCancel) override
    {
        CHtmlCtrl::OnBeforeNavigate2(url, flags, frame, posted, headers, pbCancel);
        m_seen.push_back({url, pbCancel ? *pbCancel : FALSE});
    }
    void OnNavigateError(LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* pbCancel) override
    {
        CHtmlCtrl::OnNavigateError(url, frame, status, pbCancel);
        m_errors.push_back(status);
    }
};

// A plain view that stays a member of its test.
class PlainView : public CHtmlView {
public:
    void PostNcDestroy() override {}
};

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp(L"lumo-test") {}
};

class BrowserHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_main.CreateEx(0, nullptr, L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 700, 500, nullptr,
                                    nullptr));
        m_app.m_pMainWnd = &m_main;
    }
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        if (m_main.m_hWnd)
            m_main.DestroyWindow();
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    bool CreateView(CHtmlView& view)
    {
        return view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 610, 410), &m_main, 100) != FALSE;
    }

    TestApp m_app;
    MainWindow m_main;
};

// What the control learns from the view's site.
struct HostAnswers {
    DWORD flags = 0xFFFFFFFF;
    HRESULT contextMenu = E_FAIL;
};

HostAnswers AskTheSite(IWebBrowser2* browser)
{
    HostAnswers answers;
    IOleObject* object = nullptr;
    if (browser == nullptr || FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))))
        return answers;
    IOleClientSite* site = nullptr;
    if (SUCCEEDED(object->GetClientSite(&site)) && site != nullptr) {
        IDocHostUIHandler* handler = nullptr;
        if (SUCCEEDED(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)))) {
            DOCHOSTUIINFO info{};
            info.cbSize = sizeof(info);
            if (SUCCEEDED(handler->GetHostInfo(&info)))
                answers.flags = info.dwFlags;
            POINT pt{20, 20};
            answers.contextMenu = handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &pt, nullptr, nullptr);
            handler->Release();
        }
        site->Release();
    }
    object->Release();
    return answers;
}

TEST_F(BrowserHostTest, ControlSitsInPlaceInTheView)
{
    PlainView view;
    ASSERT_TRUE(CreateView(view));
    ASSERT_NE(nullptr, view.GetBrowser());
    HWND control = ::GetWindow(view.m_hWnd, GW_CHILD);
    ASSERT_NE(nullptr, control) << "the control's window is a child of the view";
    RECT rc{};
    ::GetClientRect(control, &rc);
    EXPECT_EQ(600, rc.right - rc.left);
    EXPECT_EQ(400, rc.bottom - rc.top);

    view.MoveWindow(10, 10, 300, 200);
    wintest::PumpFor(100);
    ::GetClientRect(control, &rc);
    EXPECT_EQ(300, rc.right - rc.left) << "the control follows the view's size";
    EXPECT_EQ(200, rc.bottom - rc.top);
    view.DestroyWindow();
}

// Every view's site answers with no 3-D border and DPI awareness; the login
// view adds no help menu and no scroll bars and shows no context menu; a
// plain view leaves the context menu to the control.
TEST_F(BrowserHostTest, SiteAnswersWithTheViewsHostFlagsAndContextMenu)
{
    PlainView plain;
    RecordingLoginView login;
    ASSERT_TRUE(CreateView(plain));
    ASSERT_TRUE(CreateView(login));

    const HostAnswers plainAnswers = AskTheSite(plain.GetBrowser());
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DPI_AWARE), plainAnswers.flags);
    EXPECT_EQ(S_FALSE, plainAnswers.contextMenu);

    const HostAnswers loginAnswers = AskTheSite(login.GetBrowser());
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO |
                                 DOCHOSTUIFLAG_DPI_AWARE),
              loginAnswers.flags);
    EXPECT_EQ(S_OK, loginAnswers.contextMenu);
    std::printf("host flags: plain view 0x%08lx, login view 0x%08lx (context menu: plain 0x%lx, login 0x%lx)\n",
                plainAnswers.flags, loginAnswers.flags, static_cast<unsigned long>(plainAnswers.contextMenu),
                static_cast<unsigned long>(loginAnswers.contextMenu));
    plain.DestroyWindow();
    login.DestroyWindow();
}

// The value the control reads for this executable's document mode, as the
// registry holds it.
bool ReadBrowserEmulation(const std::wstring& name, DWORD& value)
{
    DWORD size = sizeof(value);
    DWORD type = 0;
    return ::RegGetValueW(HKEY_CURRENT_USER, afx::kBrowserEmulationKey, name.c_str(), RRF_RT_ANY, &type, &value,
                          &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// Before the first control of the process is created, the host writes the
// newest engine's edge mode for the executable's file name under the current
// user's key; a value left by an older run is replaced.
TEST_F(BrowserHostTest, FirstControlFindsTheEdgeModeWrittenForTheExecutable)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    ASSERT_EQ(name, L"lumo_win_tests.exe");

    // A stale value, as an older version or another program could leave it.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, afx::kBrowserEmulationKey, 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, &key, nullptr));
    const DWORD stale = 7000;
    ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stale), sizeof(stale));
    ::RegCloseKey(key);

    ASSERT_TRUE(afx::UseNewestBrowserEngine());
    DWORD value = 0;
    ASSERT_TRUE(ReadBrowserEmulation(name, value));
    EXPECT_EQ(11001u, value);
    std::printf("HKCU\\%ls\\%ls = %lu\n", afx::kBrowserEmulationKey, name.c_str(), value);

    // A view's control is then created and finds it.
    PlainView view;
    ASSERT_TRUE(CreateView(view));
    ASSERT_NE(nullptr, view.GetBrowser());
    ASSERT_TRUE(ReadBrowserEmulation(name, value));
    EXPECT_EQ(11001u, value);
    view.DestroyWindow();
}

// The executable's manifest, as Windows reads it from the resources: the
// compatibility section names Windows 7, 8, 8.1 and 10/11, and the program is
// DPI-aware and runs as the invoker.
TEST(Manifest, NamesTheWindowsVersionsUpToTenAndElevenAndIsDpiAware)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, resource);
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(self, resource)));
    ASSERT_NE(nullptr, data);
    const std::string manifest(data, ::SizeofResource(self, resource));
    const struct {
        const char* what;
        const char* text;
    } parts[] = {
        {"compatibility section", "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"},
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
        {"DPI awareness", "<dpiAware>true</dpiAware>"},
        {"run as the invoker", "level=\"asInvoker\""},
    };
    for (const auto& part : parts)
        EXPECT_NE(manifest.find(part.text), std::string::npos) << part.what;
}

std::string SiteEvents()
{
    std::string body;
    HINTERNET session = ::InternetOpenW(L"lumo-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr)
        return body;
    const std::wstring url = wintest::Site() + L"/__events";
    if (HINTERNET request = ::InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)) {
        char buffer[4096];
        DWORD read = 0;
        while (::InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0)
            body.append(buffer, read);
        ::InternetCloseHandle(request);
    }
    ::InternetCloseHandle(session);
    return body;
}

struct NavigationCase {
    const char* what;
    const wchar_t* address;  // after the site's address when it starts with '/'
    bool cancelled;
    bool handedOver;
};

class LoginViewNavigationTest : public BrowserHostTest, public ::testing::WithParamInterface<NavigationCase> {};

// BeforeNavigate2 comes for every navigation; the game address is cancelled
// (the request never reaches the site) and handed to the main window when it
// is a web address.
TEST_P(LoginViewNavigationTest, GameAddressIsCancelledAndHandedOver)
{
    const NavigationCase& c = GetParam();
    std::wstring address = c.address;
    if (address[0] == L'/')
        address = wintest::Site() + address;
    const std::string event = std::string("wine-nav-") + std::to_string(::GetCurrentProcessId());
    const std::wstring tag(event.begin(), event.end());
    const std::size_t at = address.find(L"{event}");
    if (at != std::wstring::npos)
        address.replace(at, 7, tag);

    RecordingLoginView view;
    ASSERT_TRUE(CreateView(view));
    view.Navigate2(address.c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return !view.m_seen.empty(); }, 5000)) << c.what;
    EXPECT_EQ(address, view.m_seen.front().url) << c.what;
    EXPECT_EQ(c.cancelled, view.m_seen.front().cancel != FALSE) << c.what;
    wintest::PumpUntil([&] { return !m_main.m_handedOver.empty(); }, c.handedOver ? 5000 : 500);
    EXPECT_EQ(c.handedOver ? std::vector<std::wstring>{address} : std::vector<std::wstring>{}, m_main.m_handedOver)
        << c.what;

    if (at != std::wstring::npos) {
        // A request that was let through reaches the site within a few seconds.
        const bool reached = wintest::PumpUntil([&] { return SiteEvents().find(event) != std::string::npos; },
                                                c.cancelled ? 1500 : 8000);
        EXPECT_EQ(!c.cancelled, reached) << c.what;
    }
    view.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LoginViewNavigationTest,
    ::testing::Values(
        NavigationCase{"the game address", L"/__event?name={event}&zarvoclient=1", true, true},
        NavigationCase{"the marker in any case", L"/game/?ZarvoClient=1", true, true},
        NavigationCase{"a non-web address with the marker goes nowhere", L"about:blank?zarvoclient=1", true, false},
        NavigationCase{"any other address loads", L"/__event?name={event}", false, false}), wintest::CaseName());

// The view's event sink: the site object the control reports its events to.
IDispatch* EventSinkOf(IWebBrowser2* browser)
{
    IDispatch* sink = nullptr;
    IOleObject* object = nullptr;
    if (browser == nullptr || FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))))
        return nullptr;
    IOleClientSite* site = nullptr;
    if (SUCCEEDED(object->GetClientSite(&site)) && site != nullptr) {
        site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink));
        site->Release();
    }
    object->Release();
    return sink;
}

struct NewWindowCase {
    const char* what;
    DWORD flags;  // NewWindow3's dwFlags
    const wchar_t* url;
};

class NewWindowTest : public BrowserHostTest, public ::testing::WithParamInterface<NewWindowCase> {};

// A page never gets a window of the control: NewWindow3 is cancelled for
// every kind of request, whoever asked for it. (The addresses lead nowhere
// reachable, so a web address handed to the default browser opens nothing.)
TEST_P(NewWindowTest, RequestIsCancelled)
{
    const NewWindowCase& c = GetParam();
    PlainView view;
    ASSERT_TRUE(CreateView(view));
    IDispatch* sink = EventSinkOf(view.GetBrowser());
    ASSERT_NE(nullptr, sink) << "the view's site is the control's event sink";

    IDispatch* newWindow = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    BSTR context = ::SysAllocString(L"http://127.0.0.1:9/page");
    BSTR url = ::SysAllocString(c.url);
    // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl), last first.
    VARIANT args[5];
    for (VARIANT& v : args)
        ::VariantInit(&v);
    V_VT(&args[4]) = VT_BYREF | VT_DISPATCH;
    V_DISPATCHREF(&args[4]) = &newWindow;
    V_VT(&args[3]) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&args[3]) = &cancel;
    V_VT(&args[2]) = VT_I4;
    V_I4(&args[2]) = static_cast<LONG>(c.flags);
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = context;
    V_VT(&args[0]) = VT_BSTR;
    V_BSTR(&args[0]) = url;
    DISPPARAMS params{args, nullptr, 5, 0};

    EXPECT_EQ(S_OK, sink->Invoke(DISPID_NEWWINDOW3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr))
        << c.what;
    EXPECT_EQ(VARIANT_TRUE, cancel) << c.what;
    EXPECT_EQ(nullptr, newWindow) << c.what << ": no window is handed to the control";

    ::SysFreeString(context);
    ::SysFreeString(url);
    sink->Release();
    view.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"a web address the player clicked", 0x2, L"http://127.0.0.1:9/popup"},
        NewWindowCase{"a web address the player clicked in a dialog", 0x2 | 0x40, L"https://127.0.0.1:9/popup"},
        NewWindowCase{"a web address a script opened", 0x0, L"http://127.0.0.1:9/popup"},
        NewWindowCase{"the first window of a script", 0x4, L"http://127.0.0.1:9/popup"},
        NewWindowCase{"a script address the player clicked", 0x2, L"javascript:alert(1)"},
        NewWindowCase{"a file the player clicked", 0x2, L"file:///C:/windows/win.ini"},
        NewWindowCase{"a blank page", 0x2, L"about:blank"},
        NewWindowCase{"no address at all", 0x2, L""}),
    wintest::CaseName());

// A page that cannot be fetched surfaces as a navigation error.
TEST_F(BrowserHostTest, UnreachableAddressReportsANavigationError)
{
    RecordingLoginView view;
    ASSERT_TRUE(CreateView(view));
    view.Navigate2(L"http://127.0.0.1:9/unreachable");
    ASSERT_TRUE(wintest::PumpUntil([&] { return !view.m_errors.empty(); }, 15000));
    EXPECT_NE(0u, view.m_errors.front());
    view.DestroyWindow();
}

}  // namespace
