// The generic client application: start-up brings up the imaging service,
// composes the launcher artwork, creates the launcher as the main window and
// writes the desktop shortcut; shut-down stops the imaging service. An edition
// fills in its artwork choice and links through the two hooks.
#pragma once

#include "runtime/afx/afxwin.h"

class CZarvoLoginDlg;

// The imaging service's token, from start-up to shut-down.
extern ULONG_PTR g_gdiplusToken;

class CZarvoClientApp : public CWinApp {
public:
    CZarvoClientApp();
    ~CZarvoClientApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Chooses the launcher's artwork; runs before the artwork is composed.
    virtual void SetupArtwork() = 0;
    // Fills the launcher's links, shows it, starts its animation and loads the
    // login page; runs once the launcher window exists.
    virtual void SetupLauncher() = 0;

    // The launcher, which is also the main window.
    CZarvoLoginDlg* m_pLoginDlg = nullptr;

    DECLARE_MESSAGE_MAP()
};
