#include "toolkit/standard_dialog.h"

#include "toolkit/translucent_dialog.h"

IMPLEMENT_DYNAMIC(CStandardDialog, CDialog)

BEGIN_MESSAGE_MAP(CStandardDialog, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CStandardDialog::CStandardDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CStandardDialog::~CStandardDialog() = default;

BOOL CStandardDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_keyBrush.Attach(::CreateSolidBrush(m_colorKey));
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(GetExStyle() | WS_EX_LAYERED));

    // The layering call is looked up by name; where it is missing the dialog
    // stays an ordinary one.
    if (HMODULE hUser32 = ::LoadLibraryW(L"User32.DLL")) {
        auto pfnSetLayeredWindowAttributes = reinterpret_cast<PFN_SetLayeredWindowAttributes>(
            ::GetProcAddress(hUser32, "SetLayeredWindowAttributes"));
        if (pfnSetLayeredWindowAttributes != nullptr)
            pfnSetLayeredWindowAttributes(m_hWnd, m_colorKey, 0, LWA_COLORKEY);
        ::FreeLibrary(hUser32);
    }
    return TRUE;
}

HBRUSH CStandardDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_keyBrush.GetSafeHandle());
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CStandardDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    if (!bShow) {
        if (auto* pUnder = dynamic_cast<CTranslucentDialog*>(m_pParentWnd))
            pUnder->ComposeCovered();
    }
    CDialog::OnShowWindow(bShow, nStatus);
}

// OK and Cancel close the window this dialog belongs to as well. Closing it
// may destroy this dialog with it (and its object); then there is nothing
// left to end.
void CStandardDialog::OnOK()
{
    if (CloseParent())
        CDialog::OnOK();
}

void CStandardDialog::OnCancel()
{
    if (CloseParent())
        CDialog::OnCancel();
}

bool CStandardDialog::CloseParent()
{
    const HWND hWnd = m_hWnd;
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_CLOSE, 0, 0);
    return ::IsWindow(hWnd) != FALSE;
}
