// Fuzzes the test that recognises the game address on the login page: the
// address is longer than the marker and its tail equals the marker with the
// letters A to Z taken as lower case. EndsWithNavMarker is compared with a
// small reference written here, then the login page view on the null driver is
// made to navigate to the address: it must cancel the navigation and hand the
// address over exactly when the reference says so.
//
// Input: the first byte chooses how the rest becomes an address (bit 0: UTF-8
// text, or raw 32-bit wide characters of any value) and where the page
// navigates (bit 1: the top document, or a frame).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/html_ctrl.h"
#include "res/resource.h"
#include "runtime/core/runtime.h"
#include "runtime/drivers/null/null_driver.h"

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_nav_marker: property violated: %s\n", what);
        std::abort();
    }
}

constexpr wchar_t kMarker[] = L"zarvoclient=1";
constexpr std::size_t kMarkerLength = sizeof kMarker / sizeof kMarker[0] - 1;

bool ReferenceEndsWithMarker(const std::wstring& url)
{
    if (url.size() <= kMarkerLength)
        return false;
    const std::size_t tail = url.size() - kMarkerLength;
    for (std::size_t i = 0; i < kMarkerLength; ++i) {
        wchar_t c = url[tail + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kMarker[i])
            return false;
    }
    return true;
}

// UTF-8 as a browser hands it over: each well-formed sequence one character,
// each byte of a malformed one U+FFFD.
std::wstring FromUtf8(const std::uint8_t* p, std::size_t n)
{
    std::wstring out;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (p[i + k] & 0x3Fu);
        }
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && c >= kMin[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        out += ok ? static_cast<wchar_t>(c) : L'\uFFFD';
        i += ok ? len : 1;
    }
    return out;
}

std::wstring FromRawUnits(const std::uint8_t* p, std::size_t n)
{
    std::wstring out(n / sizeof(wchar_t), L'\0');
    std::memcpy(out.data(), p, out.size() * sizeof(wchar_t));
    return out;
}

// Stands in for the launcher: the main window the view posts to.
class CMainRecorder : public CWnd {
public:
    std::vector<std::wstring> m_enterGame;

    LRESULT OnEnterGame(WPARAM wParam, LPARAM)
    {
        CString* pUrl = reinterpret_cast<CString*>(wParam);
        m_enterGame.push_back(pUrl ? pUrl->str() : std::wstring(L"<no string>"));
        delete pUrl;
        return 0;
    }
    LRESULT OnLoaded(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainRecorder, CWnd)
    ON_MESSAGE(WM_ENTER_GAME, OnEnterGame)
    ON_MESSAGE(WM_LOGINPAGE_LOADED, OnLoaded)
END_MESSAGE_MAP()

// The launcher's companion dialog with the login page view in it, on the null
// driver, made once and kept for the whole run (it lives until exit).
struct LoginPage {
    rt::null::NullDriver driver;
    std::unique_ptr<CWinApp> app;
    CMainRecorder main;
    CDialog dialog;
    CHtmlCtrl view;
    rt::null::NullBrowser* browser = nullptr;

    LoginPage()
    {
        rt::SetDriver(&driver);
        rt::ResetWindowSystem();
        app = std::make_unique<CWinApp>();
        Require(main.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr), "main window");
        app->m_pMainWnd = &main;
        Require(dialog.Create(IDD_COMPANION, nullptr), "companion dialog");
        Require(view.CreateFromPlaceholder(IDC_LOGIN_PAGE, &dialog), "login page view");
        browser = driver.BrowserOf(view.GetSafeHwnd());
        Require(browser != nullptr, "the view has a browser");
        const std::wstring loginPage = L"http://site.test/client/";
        driver.AddDocument({loginPage, L"Login", {}});
        view.Navigate2(loginPage.c_str(), 0, nullptr, nullptr, nullptr, 0);
        driver.Pump();
    }
};

LoginPage* g_page = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Require(g_strNavMarker == CString(kMarker), "the reference uses the program's marker");
    g_page = new LoginPage;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return -1;
    const std::uint8_t mode = data[0];
    const std::wstring url = (mode & 1) ? FromRawUnits(data + 1, size - 1) : FromUtf8(data + 1, size - 1);

    const bool expected = ReferenceEndsWithMarker(url);
    Require(EndsWithNavMarker(CString(url)) == expected, "EndsWithNavMarker agrees with the reference");

    // The browser hands the view a C string: the address ends at its first NUL.
    const std::wstring handed(url.c_str());
    const bool handsOff = ReferenceEndsWithMarker(handed);
    LoginPage& page = *g_page;
    const std::wstring frame = (mode & 2) ? L"frame0" : L"";
    const std::wstring before = page.browser->Url();
    const bool wentOn = page.browser->PageNavigates(handed, frame);
    page.driver.Pump();
    Require(wentOn == !handsOff, "the view cancels exactly the navigations to the game address");
    if (handsOff) {
        Require(page.main.m_enterGame.size() == 1, "one hand-over per game address");
        Require(page.main.m_enterGame[0] == handed, "the address is handed over as the page gave it");
        Require(page.browser->Url() == before, "the login page stays loaded");
    } else {
        Require(page.main.m_enterGame.empty(), "no hand-over for other addresses");
    }
    page.main.m_enterGame.clear();
    page.browser->Navigations().clear();
    return 0;
}
