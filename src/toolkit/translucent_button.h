// The image button of the translucent dialog: attached to a push button, check
// box or radio button of the template, it follows the mouse to pick one of its
// five state images and asks its dialog to recompose when the picture changes.
#pragma once

#include "toolkit/translucent_wnd.h"

class CTranslucentButton : public CTranslucentWnd {
    DECLARE_DYNAMIC(CTranslucentButton)
public:
    CTranslucentButton();
    ~CTranslucentButton() override;

    // Takes over a state image table (the button now owns its images), shows
    // its TWS_NORMAL image and sizes the window to it. Does not notify.
    void SetImages(CStateImageTable images);

    void UpdateState() override;
    void Render(CGdipGraphics* pGraphics) override;

    CGdipImage* m_pCurImage = nullptr;  // one of the images of m_images
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bSelected = false;
    bool m_bTracking = false;
    CGdipStringFormat m_format;
    CGdipFont* m_pFont = nullptr;
    CGdipSolidBrush m_brush;

protected:
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
