// The game window: a DHTML dialog whose whole client area shows the game's
// page. Its caption follows the page title, its caption bar carries the
// settings button, F5 reloads the page, F6 clears the browser cache, and
// closing it ends the program.
#pragma once

#include "runtime/afx/afxhtml.h"

class CCaptionButton;

// Commands of the settings menu.
constexpr UINT IDM_REFRESH = 1;
constexpr UINT IDM_CLEAR_CACHE = 2;

class CZarvoClientDlg : public CDHtmlDialog {
    DECLARE_DYNAMIC(CZarvoClientDlg)
public:
    CZarvoClientDlg();
    ~CZarvoClientDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Reloads the page: a new navigation to the address of the last completed
    // top-level navigation (empty before the first one).
    void RefreshPage();
    // Shows the settings menu under the cursor and carries out the choice.
    void ShowSettingsMenu();

    // The browser cache cleaner (cache_cleaner.cpp). ClearBrowserCache deletes
    // every URL cache entry but cookies and empties the Temporary Internet
    // Files folder. DeleteFolderContents deletes everything inside a folder,
    // recursively, keeping the folder itself and, unless bDeleteDesktopIni,
    // every "desktop.ini"; with bWipeIndexDat an "index.dat" is wiped before it
    // is deleted. FALSE when the folder cannot be listed. Symbolic links are
    // deleted themselves and never followed.
    static void ClearBrowserCache();
    static BOOL DeleteFolderContents(const CString& strFolder, BOOL bDeleteDesktopIni, BOOL bWipeIndexDat);

    CCaptionButton* m_pCaptionButton;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()
public:
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg LRESULT OnHitCaptionButton(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
};
