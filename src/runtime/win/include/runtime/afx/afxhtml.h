// Browser hosting in the framework on Windows: a view whose client area is
// the platform's WebBrowser control (CHtmlView) and a dialog whose client
// area is one (CDHtmlDialog). The control sits in place in the host's window
// through an OLE site of the framework (afx_html_win.cpp), which answers the
// control's host questions (IDocHostUIHandler: host flags, context menu) and
// receives its DWebBrowserEvents2 (BeforeNavigate2, DocumentComplete, title
// changes, navigation errors).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/afx/afxwin.h"
#include "runtime/base/objidl.h"
#include <exdisp.h>
#include <mshtmhst.h>

namespace afx {
// Where the control looks up the document mode it renders in for a program,
// under the current user's key, and the mode asked for: the newest engine's
// edge mode (11001). Without the value the control renders as the 2006
// engine (IE7 mode), whatever the page asks for.
constexpr const wchar_t* kBrowserEmulationKey =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr DWORD kBrowserEmulationEdge = 11001;
// Writes the value for the executable's file name (as the control looks it
// up). Done at start and again before the first control is created, which
// reads it once per process; false when the key could not be written.
bool UseNewestBrowserEngine();
// The host flags every view's site starts from before the view adds its
// own: no 3-D border, and pages scaled to the display's DPI (the manifest
// makes the program DPI-aware, so the control must scale the pages itself).
constexpr DWORD kDefaultHostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DPI_AWARE;
}  // namespace afx

// The control id of the browser's host window inside a DHTML dialog.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CByteArray {
public:
    std::vector<BYTE> m_data;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
};

namespace afx {
class WebBrowserHost;

// What a hosted WebBrowser control reports, passed to the framework class
// that hosts it. topLevel: the event is about the control's own document,
// not one of its frames.
class BrowserOwner {
public:
    virtual void BrowserBeforeNavigate(bool topLevel, LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& postedData,
                                       LPCWSTR headers, BOOL* cancel) = 0;
    virtual void BrowserNavigateComplete(bool topLevel, LPCWSTR url) = 0;
    virtual void BrowserDocumentComplete(bool topLevel, LPCWSTR url) = 0;
    virtual void BrowserTitleChange(LPCWSTR title) = 0;
    virtual void BrowserNavigateError(bool topLevel, LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* cancel) = 0;
    virtual HRESULT BrowserGetHostInfo(DOCHOSTUIINFO* info) = 0;
    virtual HRESULT BrowserShowContextMenu(DWORD id, POINT* pt, IUnknown* cmdTarget, IDispatch* reserved) = 0;

protected:
    ~BrowserOwner() = default;
};
}  // namespace afx

class CHtmlView : public CWnd, private afx::BrowserOwner {
    DECLARE_DYNAMIC(CHtmlView)
public:
    CHtmlView();
    ~CHtmlView() override;

    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;
    void Navigate(LPCWSTR url, DWORD flags = 0, LPCWSTR targetFrame = nullptr, LPCWSTR headers = nullptr,
                  LPVOID postData = nullptr, DWORD postLength = 0);
    void Navigate2(LPCWSTR url, DWORD flags = 0, LPCWSTR targetFrame = nullptr, LPCWSTR headers = nullptr,
                   LPVOID postData = nullptr, DWORD postLength = 0);
    void Refresh();
    CString GetLocationURL() const;
    CString GetLocationName() const;
    // The hosted control; nullptr without one. The view keeps the reference.
    IWebBrowser2* GetBrowser() const;

    // Events of the browser, overridable.
    virtual void OnBeforeNavigate2(LPCWSTR url, DWORD flags, LPCWSTR targetFrameName, CByteArray& postedData,
                                   LPCWSTR headers, BOOL* pbCancel);
    virtual void OnNavigateComplete2(LPCWSTR url);
    virtual void OnDocumentComplete(LPCWSTR url);
    virtual void OnTitleChange(LPCWSTR title);
    // A navigation failed; status is the control's error code (an HTTP status
    // or an HRESULT such as INET_E_RESOURCE_NOT_FOUND).
    virtual void OnNavigateError(LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* pbCancel);
    virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* info);
    virtual HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, LPUNKNOWN cmdTarget, LPDISPATCH reserved);
    // Keys go to the control's accelerators first, as in a browser.
    BOOL PreTranslateMessage(MSG* msg) override;
    // The view object deletes itself when its window goes (override to keep it).
    void PostNcDestroy() override;

private:
    void BrowserBeforeNavigate(bool topLevel, LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& postedData,
                               LPCWSTR headers, BOOL* cancel) override;
    void BrowserNavigateComplete(bool topLevel, LPCWSTR url) override;
    void BrowserDocumentComplete(bool topLevel, LPCWSTR url) override;
    void BrowserTitleChange(LPCWSTR title) override;
    void BrowserNavigateError(bool topLevel, LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* cancel) override;
    HRESULT BrowserGetHostInfo(DOCHOSTUIINFO* info) override;
    HRESULT BrowserShowContextMenu(DWORD id, POINT* pt, IUnknown* cmdTarget, IDispatch* reserved) override;

    std::unique_ptr<afx::WebBrowserHost> m_pHost;

    DECLARE_MESSAGE_MAP()
public:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
};

class CDHtmlDialog : public CDialog, private afx::BrowserOwner {
    DECLARE_DYNAMIC(CDHtmlDialog)
public:
    CDHtmlDialog();
    CDHtmlDialog(UINT templateId, UINT htmlResId = 0, CWnd* parent = nullptr);
    ~CDHtmlDialog() override;

    // Creates the browser over the whole client area; destroys the dialog
    // when it cannot be made.
    BOOL OnInitDialog() override;
    void Navigate(LPCWSTR url, DWORD flags = 0, LPCWSTR targetFrame = nullptr, LPCWSTR headers = nullptr,
                  LPVOID postData = nullptr, DWORD postLength = 0);
    // The address the browser shows: the last completed document's, or before
    // any has completed, the one last asked for.
    void GetCurrentUrl(CString& url);
    BOOL m_bUseHtmlTitle = FALSE;
    UINT m_nHtmlResID = 0;
    CString m_strCurrentUrl;

    virtual void OnBeforeNavigate(LPDISPATCH disp, LPCWSTR url);
    virtual void OnNavigateComplete(LPDISPATCH disp, LPCWSTR url);
    virtual void OnDocumentComplete(LPDISPATCH disp, LPCWSTR url);
    BOOL PreTranslateMessage(MSG* msg) override;

    HWND GetBrowserHost() const { return m_hWndBrowser; }
    IWebBrowser2* GetBrowser() const;

private:
    void BrowserBeforeNavigate(bool topLevel, LPCWSTR url, DWORD flags, LPCWSTR frame, CByteArray& postedData,
                               LPCWSTR headers, BOOL* cancel) override;
    void BrowserNavigateComplete(bool topLevel, LPCWSTR url) override;
    void BrowserDocumentComplete(bool topLevel, LPCWSTR url) override;
    void BrowserTitleChange(LPCWSTR title) override;
    void BrowserNavigateError(bool topLevel, LPCWSTR url, LPCWSTR frame, DWORD status, BOOL* cancel) override;
    HRESULT BrowserGetHostInfo(DOCHOSTUIINFO* info) override;
    HRESULT BrowserShowContextMenu(DWORD id, POINT* pt, IUnknown* cmdTarget, IDispatch* reserved) override;

    std::unique_ptr<afx::WebBrowserHost> m_pHost;
    HWND m_hWndBrowser = nullptr;
    std::wstring m_lastUrl;
    bool m_bTopLevelLoaded = false;  // a top-level document has completed

    DECLARE_MESSAGE_MAP()
public:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
};
