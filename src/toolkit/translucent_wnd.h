// The base of the widgets that a translucent dialog composes into its face.
// A widget is attached to an ordinary child control of the dialog, which keeps
// taking input and sending its notifications; the widget keeps the pictures of
// its states and draws itself when the dialog composes.
#pragma once

#include "platform/gdip.h"
#include "runtime/afx/afxwin.h"
#include "toolkit/state_images.h"

class CTranslucentWnd;

// Told by a widget that its look has changed. The translucent dialog
// implements it and composes its whole face anew.
struct IRenderListener {
    virtual ~IRenderListener() = default;
    virtual void OnRenderEvent(CTranslucentWnd* pSender) = 0;
};

class CTranslucentWnd : public CWnd {
    DECLARE_DYNAMIC(CTranslucentWnd)
public:
    CTranslucentWnd();
    ~CTranslucentWnd() override;

    // Draws the widget into the dialog's composition surface, which covers the
    // dialog's whole window, at the widget's own rectangle in the dialog's
    // client coordinates.
    virtual void Render(CGdipGraphics* pGraphics) = 0;
    // Brings the shown picture up to date with the flags and tells the listener.
    virtual void UpdateState();

    // The state image table, indexed by the TWS_ slots; the widget owns every
    // image in it.
    CStateImageTable m_images;
    IRenderListener* m_pListener = nullptr;  // not owned; set by the dialog
    bool m_bDisabled = false;
    bool m_bVisible = true;  // taken from the control's style when attached

protected:
    void PreSubclassWindow() override;
    // Draws an image stretched over the widget's rectangle and the window text
    // over it, as buttons and labels do; nothing at all without an image.
    void RenderImageAndText(CGdipGraphics* pGraphics, CGdipImage* pImage, const CGdipFont* pFont,
                            const CGdipStringFormat* pFormat, const CGdipSolidBrush* pBrush);

    afx_msg void OnEnable(BOOL bEnable);

    DECLARE_MESSAGE_MAP()
};
