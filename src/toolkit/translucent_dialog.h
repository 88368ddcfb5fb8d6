// A dialog whose window is a per-pixel-alpha layered window: its whole face is
// composed from a background image and the pictures of its widgets and handed
// to the window system in one piece. It has no caption, takes the background's
// size, can be dragged by its face, and keeps a companion dialog (which
// carries ordinary child windows) exactly over its client area.
#pragma once

#include <vector>

#include "platform/gdip.h"
#include "runtime/afx/afxwin.h"
#include "toolkit/translucent_wnd.h"

class CTranslucentDialog : public CDialog, public IRenderListener {
public:
    // Takes over the background image; the dialog has no parent window.
    CTranslucentDialog(UINT nIDTemplate, CGdipImage* pBackground);
    ~CTranslucentDialog() override;

    // A new companion dialog object, constructed with its template and parent
    // but without a window, or none. This dialog creates its window (hidden)
    // and keeps it over the client area.
    virtual CDialog* CreateStandardDialog() = 0;
    // Fills the widgets' tables, sets their listener and position and appends
    // them to m_widgets, before the first composition.
    virtual void OnInitChildrenWnds() = 0;

    BOOL OnInitDialog() override;
    // Composes the face from the background and the visible widgets, in list
    // order, and pushes it to the window. While the window is hidden (after
    // its first face) the composition waits until the window is shown.
    void UpdateView();
    void OnRenderEvent(CTranslucentWnd* pSender) override;

    CDialog* m_pStandardDlg = nullptr;  // the companion, owned
    BLENDFUNCTION m_blend{};
    CGdipImage* m_pBackground = nullptr;  // owned; its size is the window's size
    bool m_bDragMove = true;
    bool m_bCenterOnCreate = true;
    std::vector<CTranslucentWnd*> m_widgets;  // not owned, in drawing order

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);

    DECLARE_MESSAGE_MAP()

private:
    SIZE BackgroundSize() const;
    void ComposeFace();

    bool m_bComposed = false;  // the window has had a face composed
    bool m_bFaceDue = false;   // a change came while the window was hidden
};
