// The launcher: the program's first window and, for the whole run, its main
// window. A translucent dialog showing the launcher artwork with six image
// buttons and a loading animation; its companion carries the login page. When
// the page reaches the game address, the launcher hides and opens the game
// window there.
#pragma once

#include <vector>

#include "launcher/launcher_layout.h"
#include "launcher/zarvo_std_dlg.h"
#include "toolkit/translucent_button.h"
#include "toolkit/translucent_dialog.h"
#include "toolkit/translucent_static.h"

class CZarvoClientDlg;

// Window timers of the launcher.
constexpr UINT_PTR TIMER_REVEAL_PAGE = 1;  // one-shot: shows the loaded login page
constexpr UINT_PTR TIMER_ANIMATE = 2;      // advances the loading animation
// One-shot: shows a login page that shows something but has not finished
// loading (an image or an answer that never ends).
constexpr UINT_PTR TIMER_REVEAL_SHOWN = 3;
// One-shot, from the start of the page's load: shows whatever the view
// shows by then, so that no page keeps the player at the animation for good.
constexpr UINT_PTR TIMER_REVEAL_AT_LATEST = 4;
constexpr UINT kRevealPageDelayMs = 1000;
constexpr UINT kRevealShownDelayMs = 3000;
constexpr UINT kRevealAtLatestMs = 15000;
constexpr UINT kAnimateIntervalMs = 200;

// The client size that the hand-off gives the game window.
constexpr int kGameClientWidth = 1265;
constexpr int kGameClientHeight = 665;

class CZarvoLoginDlg : public CTranslucentDialog {
public:
    // Takes over the composed launcher artwork as its background.
    explicit CZarvoLoginDlg(CGdipImage* pCanvas);
    ~CZarvoLoginDlg() override;

    // The companion dialog with the login page view (none before the window
    // is created).
    CZarvoStdDlg* GetCompanion() const;
    // The login page view in the companion, or none.
    CHtmlCtrl* GetLoginView() const;

    // The game window made by the hand-off, or none before it.
    CZarvoClientDlg* m_pClientDlg = nullptr;
    HICON m_hIcon = nullptr;
    int m_nCurFrame = 0;
    std::vector<CGdipImage*> m_animFrames;
    CTranslucentButton* m_pButtons[kLauncherButtonCount] = {};
    CTranslucentStatic m_animLabel;
    // The edition's links, filled by the application after the window exists.
    CString m_strHomeUrl;
    CString m_strForumUrl;
    CString m_strPayUrl;
    CString m_strServiceUrl;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    CDialog* CreateStandardDialog() override;
    void OnInitChildrenWnds() override;

    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBtnMinimize();
    afx_msg void OnBtnClose();
    afx_msg void OnBtnHome();
    afx_msg void OnBtnPay();
    afx_msg void OnBtnService();
    afx_msg void OnBtnForum();
    afx_msg LRESULT OnEnterGame(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoginPageLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoginPageShown(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    void OpenLink(const CString& strUrl);
    void ShowAnimFrame(int nFrame);
    // Shows the companion with the page, unless the hand-off has happened;
    // no reveal is due after it.
    void RevealPage();
    bool m_bShownTimerSet = false;
    // The hand-off has happened: the game window exists.
    bool HasHandedOff() const { return m_pClientDlg != nullptr; }
};
