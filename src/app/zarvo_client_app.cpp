#include "app/zarvo_client_app.h"

#include "app/desktop_shortcut.h"
#include "launcher/zarvo_login_dlg.h"
#include "res/resource.h"
#include "runtime/imaging/gdiplus.h"
#include "toolkit/image_resources.h"

ULONG_PTR g_gdiplusToken = 0;

BEGIN_MESSAGE_MAP(CZarvoClientApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CZarvoClientApp::CZarvoClientApp() : CWinApp(nullptr)
{
    // No restart, recovery or autosave registration.
    m_dwRestartManagerSupportFlags = 0;
}

CZarvoClientApp::~CZarvoClientApp() = default;

BOOL CZarvoClientApp::InitInstance()
{
    CWinApp::InitInstance();
    AfxEnableControlContainer();

    SetupArtwork();

    GdiplusStartupInput input;
    GdiplusStartup(&g_gdiplusToken, &input, nullptr);

    CGdipImage* pCanvas = ComposeLauncherArtwork();
    m_pLoginDlg = new CZarvoLoginDlg(pCanvas);
    m_pMainWnd = m_pLoginDlg;
    m_pLoginDlg->Create(IDD_LAUNCHER, nullptr);

    SetupLauncher();
    CreateDesktopShortcut();
    return TRUE;
}

int CZarvoClientApp::ExitInstance()
{
    // The launcher (and with it the game window object) holds images, so it
    // goes before the imaging service stops.
    delete m_pLoginDlg;
    m_pLoginDlg = nullptr;
    GdiplusShutdown(g_gdiplusToken);
    return CWinApp::ExitInstance();
}
