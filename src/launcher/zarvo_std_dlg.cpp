#include "launcher/zarvo_std_dlg.h"

#include "res/resource.h"

IMPLEMENT_DYNAMIC(CZarvoStdDlg, CStandardDialog)

// Destruction and showing take the framework's defaults.
BEGIN_MESSAGE_MAP(CZarvoStdDlg, CStandardDialog)
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CZarvoStdDlg::CZarvoStdDlg(CWnd* pParent) : CStandardDialog(IDD_COMPANION, pParent)
{
    m_colorKey = RGB(0, 255, 0);
}

CZarvoStdDlg::~CZarvoStdDlg() = default;

BOOL CZarvoStdDlg::PreTranslateMessage(MSG* pMsg)
{
    // Right-button presses on the page stop here: the page never sees them.
    if (pMsg && pMsg->message == WM_RBUTTONDOWN)
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CZarvoStdDlg::OnInitDialog()
{
    CStandardDialog::OnInitDialog();
    m_htmlCtrl.CreateFromPlaceholder(IDC_LOGIN_PAGE, this);
    return TRUE;
}

// Enter and Esc close neither the companion nor the launcher.
void CZarvoStdDlg::OnOK() {}

void CZarvoStdDlg::OnCancel() {}

// To the player the page is part of the launcher: a close request from the
// desktop while the page has the focus (Alt+F4) goes to the launcher, which
// ends the program.
void CZarvoStdDlg::OnClose()
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_CLOSE, 0, 0);
}
