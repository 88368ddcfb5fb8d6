// A colour-keyed dialog: its background is painted in the key colour, which
// the window system makes transparent and lets the mouse through, so only its
// child windows are seen and hit. It lies over a translucent dialog to carry
// ordinary child windows (the login page) above the composed face.
#pragma once

#include "runtime/afx/afxwin.h"

class CStandardDialog : public CDialog {
    DECLARE_DYNAMIC(CStandardDialog)
public:
    CStandardDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CStandardDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    COLORREF m_colorKey = 0;  // set before the window is created
    CBrush m_keyBrush;        // solid brush of the key colour, made in OnInitDialog

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    // Before this dialog hides, the translucent dialog under it composes what
    // changed under its child windows.
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);

private:
    // Sends WM_CLOSE to the parent (the owner of this popup); false when this
    // dialog's window did not survive it.
    bool CloseParent();

    DECLARE_MESSAGE_MAP()
};
