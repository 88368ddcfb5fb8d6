// A dialog whose window is a per-pixel-alpha layered window: its whole face is
// composed from a background image and the pictures of its widgets and handed
// to the window system in one piece. It has no caption, takes the background's
// size, can be dragged by its face, and keeps a companion dialog (which
// carries ordinary child windows) exactly over its client area.
#pragma once

#include <unordered_map>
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
    // A widget of the list changed: only its part of the face is composed
    // again (see ComposePart); one the list does not hold, or none, composes
    // the whole face.
    void OnRenderEvent(CTranslucentWnd* pSender) override;
    // The companion is about to hide: what changed under its child windows
    // is composed now, before the face shows there again.
    void ComposeCovered();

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
    // Composes the given part of the face (client coordinates), widened until
    // every visible widget it touches lies wholly inside; the rest of the face
    // stays as last composed.
    void ComposePart(RECT rcPart);
    // Composes the part (the whole face for nullptr) into the kept bitmap and
    // pushes the face to the window; false when no bitmap could be made.
    bool Compose(const RECT* pPart);
    // The widget's rectangle in client coordinates; empty without a window.
    RECT WidgetRect(CTranslucentWnd* pWidget) const;
    // True when the rectangle lies wholly under a visible child window of the
    // shown companion, where nobody sees the face.
    bool UnderCompanion(const RECT& rc) const;
    bool MakeSurface(int nWidth, int nHeight);
    void DropSurface();

    bool m_bComposed = false;  // the window has had a face composed
    bool m_bFaceDue = false;   // a change came while the window was hidden
    RECT m_rcCovered{};        // changed under the companion's child windows, not yet composed
    // Where each widget was drawn in the last composition that included it.
    std::unordered_map<CTranslucentWnd*, RECT> m_drawnAt;
    // The face as last composed, kept between compositions.
    HDC m_hFaceDC = nullptr;
    HBITMAP m_hFaceDib = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    CGdipGraphics* m_pFaceGraphics = nullptr;
    SIZE m_faceSize{};
};
