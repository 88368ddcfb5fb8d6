#include "toolkit/translucent_button.h"

#include <algorithm>

#include "toolkit/gdip_font.h"

IMPLEMENT_DYNAMIC(CTranslucentButton, CTranslucentWnd)

BEGIN_MESSAGE_MAP(CTranslucentButton, CTranslucentWnd)
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

// The hover notification comes as soon as the pointer rests on the button.
constexpr DWORD kHoverTimeMs = 1;

// Button types whose release inside toggles the selected look.
bool TogglesSelection(DWORD dwStyle)
{
    switch (dwStyle & 0xFF) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return true;
    default:
        return false;
    }
}

}  // namespace

CTranslucentButton::CTranslucentButton() : m_format(0, 0), m_brush(0xFF000000)
{
    m_images = MakeEmptyStateTable();
    m_format.SetAlignment(StringAlignmentCenter);
    m_format.SetLineAlignment(StringAlignmentCenter);
    m_pFont = CreateGdipFont(12);
}

CTranslucentButton::~CTranslucentButton()
{
    delete m_pFont;
    m_pFont = nullptr;
    ReleaseStateImages(m_images);
    m_pCurImage = nullptr;
}

void CTranslucentButton::SetImages(CStateImageTable images)
{
    // An image that stays in the new table must not be released with the old one.
    for (CGdipImage*& pImage : m_images) {
        if (std::find(images.begin(), images.end(), pImage) == images.end())
            delete pImage;
        pImage = nullptr;
    }
    m_images = std::move(images);
    if (m_images.size() < TWS_COUNT)
        m_images.resize(TWS_COUNT, nullptr);

    m_pCurImage = m_images[TWS_NORMAL];
    if (m_pCurImage != nullptr && m_hWnd != nullptr) {
        SetWindowPos(nullptr, 0, 0, static_cast<int>(m_pCurImage->GetWidth()),
                     static_cast<int>(m_pCurImage->GetHeight()),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    }
}

// Hover and press come before the disabled and selected looks; an empty slot
// shows the normal image.
void CTranslucentButton::UpdateState()
{
    int nState = TWS_NORMAL;
    if (m_bHover && m_bPressed)
        nState = TWS_PRESSED;
    else if (m_bHover)
        nState = TWS_MOUSEOVER;
    else if (m_bDisabled)
        nState = TWS_DISABLED;
    else if (m_bSelected)
        nState = TWS_SELECTED;

    if (m_images.size() < TWS_COUNT)
        return;
    CGdipImage* pImage = m_images[static_cast<std::size_t>(nState)];
    if (pImage == nullptr)
        pImage = m_images[TWS_NORMAL];
    if (pImage == m_pCurImage)
        return;
    m_pCurImage = pImage;
    if (m_pListener != nullptr)
        m_pListener->OnRenderEvent(this);
}

void CTranslucentButton::Render(CGdipGraphics* pGraphics)
{
    RenderImageAndText(pGraphics, m_pCurImage, m_pFont, &m_format, &m_brush);
}

// Moving does not make the button hot by itself: the hover notification,
// asked for here, does.
void CTranslucentButton::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_HOVER | TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        tme.dwHoverTime = kHoverTimeMs;
        m_bTracking = ::_TrackMouseEvent(&tme) != FALSE;
    }
    CTranslucentWnd::OnMouseMove(nFlags, point);
}

LRESULT CTranslucentButton::OnMouseHover(WPARAM, LPARAM)
{
    m_bHover = true;
    UpdateState();
    return 0;
}

LRESULT CTranslucentButton::OnMouseLeave(WPARAM, LPARAM)
{
    m_bHover = false;
    m_bTracking = false;
    UpdateState();
    return 0;
}

void CTranslucentButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bPressed = true;
    UpdateState();
    CTranslucentWnd::OnLButtonDown(nFlags, point);
}

// The control's click notification is sent from the default processing, after
// the released look has been composed.
void CTranslucentButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bPressed = false;
    CRect rcClient;
    GetClientRect(&rcClient);
    if (rcClient.PtInRect(point)) {
        if (TogglesSelection(GetStyle()))
            m_bSelected = !m_bSelected;
        else
            m_bSelected = false;
    } else {
        m_bHover = false;
    }
    UpdateState();
    CTranslucentWnd::OnLButtonUp(nFlags, point);
}
