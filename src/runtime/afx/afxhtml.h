// Browser hosting in the framework: a view whose client area is a web view
// (CHtmlView) and a dialog whose client area is a web view (CDHtmlDialog).
// Both sit on rt::IBrowserEngine, which the driver implements; what the
// engine reports reaches them through an events object of afx_html.cpp, so
// the driver table stays out of the program's files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/afx/afxwin.h"
#include "runtime/base/objidl.h"

namespace rt {
class IBrowserEngine;
class IBrowserEvents;
}  // namespace rt
namespace afx {
template <class Host>
class BrowserEventsOf;

// What both browser hosts do when their page cannot be shown: a page that
// could not be loaded is tried again while its error page shows, later and
// later (1, 2, 4, 8, 16 s, then every 30 s), because neither view has a
// reload of its own for the player; a page whose content process died is
// loaded again at once, but a second death before a page has loaded gets
// the error page and the same tries, so that a page that kills its process
// is not reloaded without end. The host window runs the timer and hands its
// WM_TIMER here.
class LoadRetry {
public:
    // The waits between tries, in milliseconds; the last one repeats.
    static const UINT kDelaysMs[6];

    // An address asked for anew: the tries of an earlier one stop.
    void Reset(HWND hwnd);
    // The engine reports a failed load of `url`; its error page follows.
    // An address off the web is not tried: `lastUrl`, the last web address
    // shown, is tried instead.
    void Failed(HWND hwnd, const std::wstring& url, const std::wstring& lastUrl);
    // A top-level document completed (the error page included).
    void Completed(HWND hwnd);
    // The content process ended while the view showed or loaded `lastUrl`.
    void ProcessGone(rt::IBrowserEngine* engine, const std::wstring& lastUrl);
    // The host's WM_TIMER: true when it was the retry's, which makes the try.
    bool OnTimer(HWND hwnd, UINT_PTR id, rt::IBrowserEngine* engine);
    // The host window goes.
    void Stop(HWND hwnd);

private:
    std::wstring m_url;               // the address that failed, empty when none did
    bool m_bErrorPagePending = false;  // the next completed document is the error page
    bool m_bReloadedAfterCrash = false;  // a death was answered by a reload at once
    unsigned m_nTries = 0;
};
}  // namespace afx

// The scripting interface of a page; the framework hands on only null ones.
struct IDispatch;
using LPDISPATCH = IDispatch*;

// The control id of the web view's host window inside a DHTML dialog.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// Host flags a browser host may set.
constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;
constexpr DWORD DOCHOSTUIFLAG_DISABLE_HELP_MENU = 0x2;
constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
struct DOCHOSTUIINFO {
    ULONG cbSize;
    DWORD dwFlags;
    DWORD dwDoubleClick;
    wchar_t* pchHostCss;
    wchar_t* pchHostNS;
};

class CByteArray {
public:
    std::vector<BYTE> m_data;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
};

class CHtmlView : public CWnd {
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

    // Events of the browser, overridable.
    virtual void OnBeforeNavigate2(LPCWSTR url, DWORD flags, LPCWSTR targetFrameName, CByteArray& postedData,
                                   LPCWSTR headers, BOOL* pbCancel);
    // The top document has arrived and has something to show, while it may
    // still be loading (its images, say); once per document.
    virtual void OnNavigateComplete2(LPCWSTR url);
    virtual void OnDocumentComplete(LPCWSTR url);
    virtual void OnTitleChange(LPCWSTR title);
    virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* info);
    virtual HRESULT OnShowContextMenu(DWORD id, LPPOINT pt, LPUNKNOWN cmdTarget, LPDISPATCH reserved);
    // The view object deletes itself when its window goes (override to keep it).
    void PostNcDestroy() override;

protected:
    rt::IBrowserEngine* GetEngine() const { return m_pEngine; }

    // What the engine reports, passed on by m_pEvents.
    friend class afx::BrowserEventsOf<CHtmlView>;
    bool OnBeforeNavigate(const std::wstring& url, bool topLevel, const std::wstring& frameName);
    void OnDocumentComplete(const std::wstring& url, bool topLevel);
    void OnTitleChanged(const std::wstring& title);
    bool OnContextMenu(POINT pt);
    void OnLoadFailed(const std::wstring& url, const std::wstring& reason);
    void OnFirstContent(const std::wstring& url);

    std::unique_ptr<rt::IBrowserEvents> m_pEvents;
    rt::IBrowserEngine* m_pEngine = nullptr;
    std::wstring m_lastUrl;  // last address asked for or completed, reloaded if the engine dies
    afx::LoadRetry m_retry;

    DECLARE_MESSAGE_MAP()
public:
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
};

class CDHtmlDialog : public CDialog {
    DECLARE_DYNAMIC(CDHtmlDialog)
public:
    CDHtmlDialog();
    CDHtmlDialog(UINT templateId, UINT htmlResId = 0, CWnd* parent = nullptr);
    ~CDHtmlDialog() override;

    // Creates the web view over the whole client area; destroys the dialog
    // when it cannot be made.
    BOOL OnInitDialog() override;
    void Navigate(LPCWSTR url, DWORD flags = 0, LPCWSTR targetFrame = nullptr, LPCWSTR headers = nullptr,
                  LPVOID postData = nullptr, DWORD postLength = 0);
    // The address the view shows: the last completed document's, or before
    // any has completed, the one last asked for.
    void GetCurrentUrl(CString& url);
    BOOL m_bUseHtmlTitle = FALSE;
    UINT m_nHtmlResID = 0;
    CString m_strCurrentUrl;

    virtual void OnBeforeNavigate(LPDISPATCH disp, LPCWSTR url);
    virtual void OnNavigateComplete(LPDISPATCH disp, LPCWSTR url);
    virtual void OnDocumentComplete(LPDISPATCH disp, LPCWSTR url);

    HWND GetBrowserHost() const { return m_hWndBrowser; }

protected:
    rt::IBrowserEngine* GetEngine() const { return m_pEngine; }

    // What the engine reports, passed on by m_pEvents.
    friend class afx::BrowserEventsOf<CDHtmlDialog>;
    bool OnBeforeNavigate(const std::wstring& url, bool topLevel, const std::wstring& frameName);
    void OnDocumentComplete(const std::wstring& url, bool topLevel);
    void OnTitleChanged(const std::wstring& title);
    bool OnContextMenu(POINT pt);
    void OnLoadFailed(const std::wstring& url, const std::wstring& reason);

    std::unique_ptr<rt::IBrowserEvents> m_pEvents;
    rt::IBrowserEngine* m_pEngine = nullptr;
    HWND m_hWndBrowser = nullptr;
    std::wstring m_lastUrl;
    bool m_bTopLevelLoaded = false;  // a top-level document has completed
    afx::LoadRetry m_retry;

    DECLARE_MESSAGE_MAP()
public:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
};
