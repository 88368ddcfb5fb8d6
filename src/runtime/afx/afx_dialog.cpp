// CDialog: modeless dialogs from templates, data exchange and the dialog
// manager's keys.
#include "runtime/afx/afx_internal.h"

const CRuntimeClass CDialog::classCDialog = {"CDialog", &CWnd::classCWnd};
const CRuntimeClass* CDialog::GetRuntimeClass() const { return &classCDialog; }

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const { return GetThisMessageMap(); }

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_lpszTemplateName(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd)
        return FALSE;
    const DialogTemplate* tmpl = FindDialogTemplate(templateId);
    if (!tmpl)
        return FALSE;
    m_lpszTemplateName = templateId;
    return CreateIndirect(tmpl, parent);
}

BOOL CDialog::CreateIndirect(const DialogTemplate* tmpl, CWnd* parent)
{
    if (m_hWnd || !tmpl)
        return FALSE;
    if (parent)
        m_pParentWnd = parent;

    // The creation hook attaches this object to the dialog window before its
    // first message, so WM_CREATE already runs through the message map.
    AfxWndAccess::InstallCreateHook();
    AfxWndAccess::PendingCreate() = this;
    HWND hwnd = ::CreateDialogIndirectParamW(AfxGetInstanceHandle(), tmpl,
                                             m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &CDialog::AfxDlgProc,
                                             reinterpret_cast<LPARAM>(this));
    if (AfxWndAccess::PendingCreate() == this)
        AfxWndAccess::PendingCreate() = nullptr;
    // The dialog may have destroyed itself during its initialisation.
    return hwnd != nullptr && ::IsWindow(hwnd);
}

INT_PTR CDialog::AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    // Everything but the initialisation reaches the dialog's object through
    // its message map before the dialog manager; the dialog procedure only
    // turns WM_INITDIALOG into OnInitDialog.
    if (msg != WM_INITDIALOG)
        return FALSE;
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
    return dialog ? dialog->OnInitDialog() : TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// A modeless dialog is only hidden by EndDialog; its window stays.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (!msg || !m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (!dx || !dx->m_pDlgWnd || control.m_hWnd)
        return;
    if (HWND item = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id))
        control.SubclassWindow(item);
}
