#include "launcher/html_ctrl.h"

#include "runtime/core/browser_host.h"

const CString g_strNavMarker(L"zarvoclient=1");

namespace {

// Posts to the application's main window. A string handed over with the
// message is freed here when the message cannot be posted, since nobody
// would receive it.
void PostToMainWnd(UINT message, CString* pOwnedString = nullptr)
{
    CWnd* pMainWnd = AfxGetMainWnd();
    HWND hMain = pMainWnd ? pMainWnd->GetSafeHwnd() : nullptr;
    if (hMain == nullptr ||
        !::PostMessageW(hMain, message, reinterpret_cast<WPARAM>(pOwnedString), 0)) {
        delete pOwnedString;
    }
}

}  // namespace

bool EndsWithNavMarker(const CString& strUrl)
{
    const int nMarker = g_strNavMarker.GetLength();
    if (strUrl.GetLength() <= nMarker)
        return false;
    CString strTail = strUrl.Right(nMarker);
    strTail.MakeLower();
    return strTail.Compare(g_strNavMarker) == 0;
}

IMPLEMENT_DYNCREATE(CHtmlCtrl, CHtmlView)

BEGIN_MESSAGE_MAP(CHtmlCtrl, CHtmlView)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CHtmlCtrl::CreateFromPlaceholder(UINT nID, CWnd* pParent)
{
    CStatic wndPlaceholder;
    if (!wndPlaceholder.SubclassDlgItem(nID, pParent))
        return FALSE;
    CRect rect;
    wndPlaceholder.GetWindowRect(&rect);
    pParent->ScreenToClient(&rect);
    const DWORD dwStyle = wndPlaceholder.GetStyle();
    wndPlaceholder.DestroyWindow();
    return Create(nullptr, nullptr, dwStyle, rect, pParent, nID, nullptr);
}

void CHtmlCtrl::PostNcDestroy() {}

HRESULT CHtmlCtrl::OnShowContextMenu(DWORD, LPPOINT, LPUNKNOWN, LPDISPATCH)
{
    return S_OK;
}

HRESULT CHtmlCtrl::OnGetHostInfo(DOCHOSTUIINFO* pInfo)
{
    if (pInfo)
        pInfo->dwFlags |= DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
}

void CHtmlCtrl::OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName,
                                  CByteArray& baPostedData, LPCWSTR lpszHeaders, BOOL* pbCancel)
{
    const CString strUrl(lpszURL);
    if (!EndsWithNavMarker(strUrl)) {
        CHtmlView::OnBeforeNavigate2(lpszURL, nFlags, lpszTargetFrameName, baPostedData, lpszHeaders, pbCancel);
        return;
    }
    // The game address: the login page stays, and the launcher opens the game
    // window at the address, in its own case. Only a web address is handed
    // over: a data:, javascript: or file: address with the marker would run
    // what a frame wrote in the game window; it goes nowhere.
    if (pbCancel)
        *pbCancel = TRUE;
    if (rt::browser::IsWebAddress(std::wstring(strUrl.GetString())))
        PostToMainWnd(WM_ENTER_GAME, new CString(strUrl));
}

void CHtmlCtrl::OnNavigateComplete2(LPCWSTR lpszURL)
{
    CHtmlView::OnNavigateComplete2(lpszURL);
    PostToMainWnd(WM_LOGINPAGE_SHOWN);
}

void CHtmlCtrl::OnDocumentComplete(LPCWSTR lpszURL)
{
    CHtmlView::OnDocumentComplete(lpszURL);
    PostToMainWnd(WM_LOGINPAGE_LOADED);
}
