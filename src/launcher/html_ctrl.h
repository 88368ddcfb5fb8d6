// The login page view: a browser view created in place of a placeholder
// control. It tells the application's main window when a document has loaded
// and hands over the address at which the game is played.
#pragma once

#include "runtime/afx/afxhtml.h"
#include "runtime/afx/afxwin.h"

// A document of the login page view has finished loading (wParam, lParam 0).
constexpr UINT WM_LOGINPAGE_LOADED = WM_USER + 30;
// The login page has arrived and shows something, while it may still be
// loading (wParam, lParam 0).
constexpr UINT WM_LOGINPAGE_SHOWN = WM_USER + 32;
// The page tried to go to the game address. wParam is a CString* made with new
// that holds the whole address; the receiver deletes it. lParam is 0.
constexpr UINT WM_ENTER_GAME = WM_USER + 31;

// The tail (lower case) that marks the game address.
extern const CString g_strNavMarker;

// True when the address is longer than the marker and its last characters
// equal the marker with the letters A to Z taken as lower case.
bool EndsWithNavMarker(const CString& strUrl);

class CHtmlCtrl : public CHtmlView {
    DECLARE_DYNCREATE(CHtmlCtrl)
public:
    CHtmlCtrl() = default;
    ~CHtmlCtrl() override = default;

    // Creates the view in place of the parent's child control nID, with that
    // control's style, rectangle and id; the placeholder is destroyed.
    BOOL CreateFromPlaceholder(UINT nID, CWnd* pParent);

protected:
    // The view is a member of its dialog: it must not delete itself.
    void PostNcDestroy() override;
    HRESULT OnShowContextMenu(DWORD dwID, LPPOINT ppt, LPUNKNOWN pcmdtReserved, LPDISPATCH pdispReserved) override;
    HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo) override;
    void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName, CByteArray& baPostedData,
                           LPCWSTR lpszHeaders, BOOL* pbCancel) override;
    void OnNavigateComplete2(LPCWSTR lpszURL) override;
    void OnDocumentComplete(LPCWSTR lpszURL) override;
    using CHtmlView::OnDocumentComplete;

    DECLARE_MESSAGE_MAP()
};
