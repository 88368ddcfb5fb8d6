// The launcher's companion: a colour-keyed dialog over the launcher that
// carries the login page view. Its pure green background is transparent and
// lets the mouse through to the launcher below.
#pragma once

#include "launcher/html_ctrl.h"
#include "toolkit/standard_dialog.h"

class CZarvoStdDlg : public CStandardDialog {
    DECLARE_DYNAMIC(CZarvoStdDlg)
public:
    explicit CZarvoStdDlg(CWnd* pParent);
    ~CZarvoStdDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The login page view; its window replaces the placeholder IDC_LOGIN_PAGE.
    CHtmlCtrl m_htmlCtrl;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()
};
