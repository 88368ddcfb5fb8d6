// The picture-and-text label of the translucent dialog: attached to a static
// control, it shows the picture its owner gives it, with the window text, if
// any, from the top-left corner in red. The owner changes the picture and
// notifies the listener; the label picks nothing itself.
#pragma once

#include "toolkit/translucent_wnd.h"

class CTranslucentStatic : public CTranslucentWnd {
    DECLARE_DYNAMIC(CTranslucentStatic)
public:
    CTranslucentStatic();
    ~CTranslucentStatic() override;

    void Render(CGdipGraphics* pGraphics) override;

    CGdipImage* m_pCurImage = nullptr;  // the picture shown
    CGdipStringFormat m_format;
    CGdipFont* m_pFont = nullptr;
    CGdipSolidBrush m_brush;
};
