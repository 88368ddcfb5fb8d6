// CHtmlView and CDHtmlDialog: the framework's two browser hosts, turning the
// engine's events into their overridable handlers.
#include "runtime/afx/afxhtml.h"

#include <algorithm>
#include <iterator>

#include "runtime/core/browser_host.h"
#include "runtime/core/driver.h"
#include "runtime/base/utf8.h"
#include "runtime/shell/profile_storage.h"
#include "runtime/shell/text.h"

namespace afx {
// Passes what a browser engine reports to the view or dialog that hosts it.
template <class Host>
class BrowserEventsOf final : public rt::IBrowserEvents {
public:
    explicit BrowserEventsOf(Host& host) : m_host(host) {}
    bool OnBeforeNavigate(const std::wstring& url, bool topLevel, const std::wstring& frameName) override
    {
        return m_host.OnBeforeNavigate(url, topLevel, frameName);
    }
    void OnDocumentComplete(const std::wstring& url, bool topLevel) override
    {
        m_host.OnDocumentComplete(url, topLevel);
    }
    void OnTitleChanged(const std::wstring& title) override { m_host.OnTitleChanged(title); }
    bool OnContextMenu(POINT pt) override { return m_host.OnContextMenu(pt); }
    // The page went blank with its process: the last address again.
    void OnProcessGone() override { m_host.m_retry.ProcessGone(m_host.m_pEngine, m_host.m_lastUrl); }
    void OnLoadFailed(const std::wstring& url, const std::wstring& reason) override
    {
        m_host.OnLoadFailed(url, reason);
    }
    void OnFirstContent(const std::wstring& url) override
    {
        if constexpr (requires { m_host.OnFirstContent(url); })
            m_host.OnFirstContent(url);
    }

private:
    Host& m_host;
};
}  // namespace afx

namespace {
constexpr DWORD kContextMenuDefault = 0;

// A host's engine. Before the first one, the storage of this copy of the
// program is chosen, and the player hears when it cannot be kept this run.
rt::IBrowserEngine* AttachEngine(HWND host, rt::IBrowserEvents* events)
{
    if (rt::CurrentDriver().StoresPageData())
        rt::shell::PrepareProfileStorage();
    return rt::browser::AttachEngine(host, events);
}

// The timer of a view's next try of a page that could not be shown.
constexpr UINT_PTR kRetryTimer = 0x7E01;
}

// ---------------------------------------------------------------- afx::LoadRetry

namespace afx {
// Doubling up to half a minute.
const UINT LoadRetry::kDelaysMs[6] = {1000, 2000, 4000, 8000, 16000, 30000};

void LoadRetry::Reset(HWND hwnd)
{
    m_url.clear();
    m_bErrorPagePending = false;
    m_bReloadedAfterCrash = false;
    m_nTries = 0;
    if (hwnd)
        ::KillTimer(hwnd, kRetryTimer);
}

void LoadRetry::Failed(HWND hwnd, const std::wstring& url, const std::wstring& lastUrl)
{
    // Only a web address is tried again: the view loads no other.
    m_url = rt::browser::IsWebAddress(url) ? url : lastUrl;
    if (m_url.empty())
        return;
    m_bErrorPagePending = true;
    const unsigned last = static_cast<unsigned>(std::size(kDelaysMs)) - 1;
    ::SetTimer(hwnd, kRetryTimer, kDelaysMs[std::min(m_nTries, last)], nullptr);
    ++m_nTries;
}

void LoadRetry::Completed(HWND hwnd)
{
    if (m_bErrorPagePending) {
        m_bErrorPagePending = false;  // the error page: the next try stays due
        return;
    }
    m_bReloadedAfterCrash = false;
    if (!m_url.empty()) {
        // A page loaded: nothing to try again. The count of tries stays
        // (until an address is asked for anew), so an error answer whose
        // own empty page completes before its failure is reported keeps
        // backing off.
        m_url.clear();
        ::KillTimer(hwnd, kRetryTimer);
    }
}

void LoadRetry::ProcessGone(rt::IBrowserEngine* engine, const std::wstring& lastUrl)
{
    // While tries are due, the address is the one that failed: what the
    // error page reported as its own is not.
    const std::wstring url = m_url.empty() ? lastUrl : m_url;
    if (!engine || url.empty())
        return;
    if (!m_bReloadedAfterCrash) {
        m_bReloadedAfterCrash = true;
        engine->Navigate(url);
        return;
    }
    // It died again before anything loaded: the engine shows the error page
    // and reports the failure, which starts the tries.
    engine->ShowError(url, rt::Utf8ToWide(rt::text::Tr("the page's web process ended unexpectedly")));
}

bool LoadRetry::OnTimer(HWND hwnd, UINT_PTR id, rt::IBrowserEngine* engine)
{
    if (id != kRetryTimer)
        return false;
    ::KillTimer(hwnd, kRetryTimer);
    if (engine && !m_url.empty())
        engine->Navigate(m_url);
    return true;
}

void LoadRetry::Stop(HWND hwnd) { ::KillTimer(hwnd, kRetryTimer); }
}  // namespace afx

// ---------------------------------------------------------------- CHtmlView

IMPLEMENT_DYNAMIC(CHtmlView, CWnd)

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CHtmlView::CHtmlView() : m_pEvents(std::make_unique<afx::BrowserEventsOf<CHtmlView>>(*this)) {}

CHtmlView::~CHtmlView()
{
    if (m_hWnd)
        rt::browser::DetachEvents(m_hWnd);
    m_pEngine = nullptr;
}

BOOL CHtmlView::Create(LPCWSTR, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context)
{
    rt::browser::RegisterHostClass();
    if (!CreateEx(0, rt::browser::kHostClassName, windowName, style | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context))
        return FALSE;

    DOCHOSTUIINFO info{static_cast<ULONG>(sizeof(DOCHOSTUIINFO)), 0, 0, nullptr, nullptr};
    OnGetHostInfo(&info);
    m_pEngine = AttachEngine(m_hWnd, m_pEvents.get());
    if (!m_pEngine) {
        // No web view: the window goes again (and with it, unless a derived
        // class keeps it, this object).
        DestroyWindow();
        return FALSE;
    }
    if (info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO)
        m_pEngine->SetScrollbarsHidden(true);
    return TRUE;
}

void CHtmlView::Navigate(LPCWSTR url, DWORD flags, LPCWSTR targetFrame, LPCWSTR headers, LPVOID postData,
                         DWORD postLength)
{
    Navigate2(url, flags, targetFrame, headers, postData, postLength);
}

void CHtmlView::Navigate2(LPCWSTR url, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD)
{
    m_lastUrl = url ? url : L"";
    // An address asked for now replaces any page still being tried again.
    m_retry.Reset(m_hWnd);
    if (m_pEngine)
        m_pEngine->Navigate(m_lastUrl);
}

void CHtmlView::Refresh()
{
    if (m_pEngine)
        m_pEngine->Reload();
}

CString CHtmlView::GetLocationURL() const { return m_pEngine ? CString(m_pEngine->Url()) : CString(); }

CString CHtmlView::GetLocationName() const
{
    return m_pEngine ? CString(rt::browser::CleanTitle(m_pEngine->Title())) : CString();
}

void CHtmlView::OnBeforeNavigate2(LPCWSTR, DWORD, LPCWSTR, CByteArray&, LPCWSTR, BOOL* pbCancel)
{
    if (pbCancel)
        *pbCancel = FALSE;
}

void CHtmlView::OnNavigateComplete2(LPCWSTR) {}

void CHtmlView::OnDocumentComplete(LPCWSTR) {}

void CHtmlView::OnTitleChange(LPCWSTR) {}

HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO*) { return S_OK; }

HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, LPUNKNOWN, LPDISPATCH) { return S_FALSE; }

void CHtmlView::PostNcDestroy() { delete this; }

void CHtmlView::OnDestroy()
{
    m_retry.Stop(m_hWnd);
    // Nothing may call back into this object once its window is going.
    rt::browser::DetachEvents(m_hWnd);
    m_pEngine = nullptr;
    CWnd::OnDestroy();
}

bool CHtmlView::OnBeforeNavigate(const std::wstring& url, bool, const std::wstring& frameName)
{
    CByteArray postedData;
    BOOL cancel = FALSE;
    OnBeforeNavigate2(url.c_str(), 0, frameName.c_str(), postedData, L"", &cancel);
    return cancel != FALSE;
}

void CHtmlView::OnDocumentComplete(const std::wstring& url, bool topLevel)
{
    if (topLevel) {
        // What a reload or a try again loads: the last web address shown,
        // never an address off the web that a page showed meanwhile.
        if (rt::browser::IsWebAddress(url))
            m_lastUrl = url;
        m_retry.Completed(m_hWnd);
    }
    OnDocumentComplete(url.c_str());
}

void CHtmlView::OnLoadFailed(const std::wstring& url, const std::wstring&) { m_retry.Failed(m_hWnd, url, m_lastUrl); }

void CHtmlView::OnTimer(UINT_PTR nIDEvent)
{
    if (!m_retry.OnTimer(m_hWnd, nIDEvent, m_pEngine))
        CWnd::OnTimer(nIDEvent);
}

void CHtmlView::OnTitleChanged(const std::wstring& title) { OnTitleChange(title.c_str()); }

void CHtmlView::OnFirstContent(const std::wstring& url) { OnNavigateComplete2(url.c_str()); }

bool CHtmlView::OnContextMenu(POINT pt)
{
    POINT screen = pt;
    ::ClientToScreen(m_hWnd, &screen);
    return OnShowContextMenu(kContextMenuDefault, &screen, nullptr, nullptr) == S_OK;
}

// ---------------------------------------------------------------- CDHtmlDialog

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog() : m_pEvents(std::make_unique<afx::BrowserEventsOf<CDHtmlDialog>>(*this)) {}

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResId, CWnd* parent)
    : CDialog(templateId, parent), m_nHtmlResID(htmlResId),
      m_pEvents(std::make_unique<afx::BrowserEventsOf<CDHtmlDialog>>(*this))
{
}

CDHtmlDialog::~CDHtmlDialog()
{
    if (m_hWndBrowser)
        rt::browser::DetachEvents(m_hWndBrowser);
    m_pEngine = nullptr;
}

BOOL CDHtmlDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    rt::browser::RegisterHostClass();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_hWndBrowser = ::CreateWindowExW(0, rt::browser::kHostClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                      client.right - client.left, client.bottom - client.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), nullptr);
    m_pEngine = m_hWndBrowser ? AttachEngine(m_hWndBrowser, m_pEvents.get()) : nullptr;
    if (!m_pEngine) {
        m_hWndBrowser = nullptr;
        DestroyWindow();
        return FALSE;
    }
    m_bTopLevelLoaded = false;
    m_strCurrentUrl.Empty();
    return TRUE;
}

void CDHtmlDialog::Navigate(LPCWSTR url, DWORD, LPCWSTR, LPCWSTR, LPVOID, DWORD)
{
    m_lastUrl = url ? url : L"";
    m_retry.Reset(m_hWnd);
    if (m_pEngine)
        m_pEngine->Navigate(m_lastUrl);
}

void CDHtmlDialog::GetCurrentUrl(CString& url)
{
    // Before the first document has completed, the current address is the
    // one the view was sent to: a reload then loads it, not an empty address.
    url = m_bTopLevelLoaded ? m_strCurrentUrl : CString(m_lastUrl);
}

void CDHtmlDialog::OnBeforeNavigate(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnNavigateComplete(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnDocumentComplete(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnDestroy()
{
    m_retry.Stop(m_hWnd);
    if (m_hWndBrowser)
        rt::browser::DetachEvents(m_hWndBrowser);
    m_pEngine = nullptr;
    m_hWndBrowser = nullptr;
    CDialog::OnDestroy();
}

void CDHtmlDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (m_hWndBrowser && ::IsWindow(m_hWndBrowser))
        ::MoveWindow(m_hWndBrowser, 0, 0, cx, cy, TRUE);
}

bool CDHtmlDialog::OnBeforeNavigate(const std::wstring& url, bool, const std::wstring&)
{
    OnBeforeNavigate(nullptr, url.c_str());
    return false;
}

void CDHtmlDialog::OnDocumentComplete(const std::wstring& url, bool topLevel)
{
    if (topLevel) {
        // The address a reload loads: the last web address shown, never an
        // address off the web that a page showed meanwhile.
        if (rt::browser::IsWebAddress(url)) {
            m_strCurrentUrl = CString(url);
            m_lastUrl = url;
            m_bTopLevelLoaded = true;
        }
        m_retry.Completed(m_hWnd);
        if (m_bUseHtmlTitle && m_pEngine)
            ::SetWindowTextW(m_hWnd, rt::browser::CleanTitle(m_pEngine->Title()).c_str());
    }
    OnNavigateComplete(nullptr, url.c_str());
    OnDocumentComplete(nullptr, url.c_str());
}

void CDHtmlDialog::OnTitleChanged(const std::wstring& title)
{
    if (m_bUseHtmlTitle && m_bTopLevelLoaded)
        ::SetWindowTextW(m_hWnd, title.c_str());
}

bool CDHtmlDialog::OnContextMenu(POINT) { return false; }

void CDHtmlDialog::OnLoadFailed(const std::wstring& url, const std::wstring&)
{
    m_retry.Failed(m_hWnd, url, m_lastUrl);
}

void CDHtmlDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (!m_retry.OnTimer(m_hWnd, nIDEvent, m_pEngine))
        CDialog::OnTimer(nIDEvent);
}
