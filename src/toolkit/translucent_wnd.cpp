#include "toolkit/translucent_wnd.h"

IMPLEMENT_DYNAMIC(CTranslucentWnd, CWnd)

BEGIN_MESSAGE_MAP(CTranslucentWnd, CWnd)
    ON_WM_ENABLE()
END_MESSAGE_MAP()

CTranslucentWnd::CTranslucentWnd() = default;

CTranslucentWnd::~CTranslucentWnd()
{
    ReleaseStateImages(m_images);
    m_images.clear();
    m_images.shrink_to_fit();
}

void CTranslucentWnd::UpdateState()
{
    if (m_pListener != nullptr)
        m_pListener->OnRenderEvent(this);
}

// The flags are a snapshot of the control's style at the moment it is
// attached: showing or hiding the control later does not change them.
void CTranslucentWnd::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    const DWORD dwStyle = GetStyle();
    m_bVisible = (dwStyle & WS_VISIBLE) != 0;
    m_bDisabled = (dwStyle & WS_DISABLED) != 0;
}

void CTranslucentWnd::OnEnable(BOOL bEnable)
{
    CWnd::OnEnable(bEnable);
    // Only the value 1 enables; any other value disables.
    const bool bDisabled = bEnable != 1;
    if (bDisabled == m_bDisabled)
        return;
    m_bDisabled = bDisabled;
    UpdateState();
}

void CTranslucentWnd::RenderImageAndText(CGdipGraphics* pGraphics, CGdipImage* pImage, const CGdipFont* pFont,
                                         const CGdipStringFormat* pFormat, const CGdipSolidBrush* pBrush)
{
    if (pImage == nullptr || pGraphics == nullptr)
        return;
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* pParent = GetParent())
        pParent->ScreenToClient(&rect);
    const RectF layout{static_cast<REAL>(rect.left), static_cast<REAL>(rect.top), static_cast<REAL>(rect.Width()),
                       static_cast<REAL>(rect.Height())};
    pGraphics->DrawImage(pImage, layout);

    CString strText;
    GetWindowText(strText);
    if (!strText.IsEmpty())
        pGraphics->DrawString(strText, strText.GetLength(), pFont, layout, pFormat, pBrush);
}
