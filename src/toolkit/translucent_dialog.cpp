#include "toolkit/translucent_dialog.h"

#include <algorithm>
#include <cstring>

BEGIN_MESSAGE_MAP(CTranslucentDialog, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_MOVE()
    ON_WM_SIZE()
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

namespace {

// SC_MOVE with HTCAPTION: the system's window-moving loop, driven by the mouse.
constexpr WPARAM kMoveByMouse = 0xF012;

}  // namespace

CTranslucentDialog::CTranslucentDialog(UINT nIDTemplate, CGdipImage* pBackground)
    : CDialog(nIDTemplate, nullptr), m_pBackground(pBackground)
{
}

// The widgets belong to the derived class: the list only forgets them.
CTranslucentDialog::~CTranslucentDialog()
{
    DropSurface();
    delete m_pStandardDlg;
    m_pStandardDlg = nullptr;
    delete m_pBackground;
    m_pBackground = nullptr;
    m_widgets.clear();
}

SIZE CTranslucentDialog::BackgroundSize() const
{
    if (m_pBackground == nullptr)
        return SIZE{0, 0};
    return SIZE{static_cast<LONG>(m_pBackground->GetWidth()), static_cast<LONG>(m_pBackground->GetHeight())};
}

BOOL CTranslucentDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    m_blend.SourceConstantAlpha = 255;
    m_blend.AlphaFormat = AC_SRC_ALPHA;
    OnInitChildrenWnds();
    UpdateView();
    return TRUE;
}

BOOL CTranslucentDialog::OnEraseBkgnd(CDC*) { return TRUE; }

// A face put off while the window was hidden is composed now, before the
// window shows, so that it appears with the face it would have had.
void CTranslucentDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow && m_bFaceDue)
        ComposeFace();
}

// The window is centred for its framed size (the template's caption and frame
// are still in the style here), then loses caption and frame and takes the
// background's bare size.
int CTranslucentDialog::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const SIZE size = BackgroundSize();
    int x = lpCreateStruct->x;
    int y = lpCreateStruct->y;
    if (m_bCenterOnCreate) {
        RECT rcFramed{0, 0, size.cx, size.cy};
        ::AdjustWindowRect(&rcFramed, GetStyle(), FALSE);
        RECT rcWork{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWork, 0);
        x = rcWork.left + ((rcWork.right - rcWork.left) - (rcFramed.right - rcFramed.left)) / 2;
        y = rcWork.top + ((rcWork.bottom - rcWork.top) - (rcFramed.bottom - rcFramed.top)) / 2;
    }

    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;

    m_pStandardDlg = CreateStandardDialog();
    if (m_pStandardDlg != nullptr)
        m_pStandardDlg->Create(m_pStandardDlg->m_lpszTemplateName, m_pStandardDlg->m_pParentWnd);

    // A modal-frame template also leaves a dialog frame in the extended style;
    // it goes too, so that the client area is the whole face: widgets draw in
    // client coordinates and the companion covers the client area.
    ModifyStyle(WS_CAPTION, WS_POPUP);
    ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
    MoveWindow(x, y, size.cx, size.cy, TRUE);
    return 0;
}

// The companion's top-left corner stays on this dialog's client origin.
void CTranslucentDialog::OnMove(int x, int y)
{
    CDialog::OnMove(x, y);
    if (m_pStandardDlg != nullptr && m_pStandardDlg->m_hWnd != nullptr)
        m_pStandardDlg->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

// The companion's size stays this dialog's client size.
void CTranslucentDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    if (m_pStandardDlg != nullptr && m_pStandardDlg->m_hWnd != nullptr)
        m_pStandardDlg->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE);
}

// A press anywhere on the face drags the window until the button is released.
void CTranslucentDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_bDragMove)
        SendMessage(WM_SYSCOMMAND, kMoveByMouse, 0);
    CDialog::OnLButtonDown(nFlags, point);
}

// Nobody sees the face of a hidden window: once the window has a face, a
// change while it is hidden is only noted, and composed when the window is
// shown again (an animation running behind a hidden launcher costs nothing).
void CTranslucentDialog::UpdateView()
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return;
    if (m_bComposed && !IsWindowVisible()) {
        m_bFaceDue = true;
        return;
    }
    ComposeFace();
}

// Nobody sees the face under the companion's page either: a widget that lies
// wholly under it is only noted, and composed when it shows again (the
// loading animation behind the revealed page costs nothing).
void CTranslucentDialog::OnRenderEvent(CTranslucentWnd* pSender)
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return;
    const bool bListed = std::find(m_widgets.begin(), m_widgets.end(), pSender) != m_widgets.end();
    if (pSender == nullptr || !bListed || !m_bComposed || m_hFaceDib == nullptr) {
        UpdateView();
        return;
    }
    if (!IsWindowVisible()) {
        m_bFaceDue = true;
        return;
    }
    // The widget's part is where it is now and where it was last drawn.
    RECT rc = WidgetRect(pSender);
    if (auto it = m_drawnAt.find(pSender); it != m_drawnAt.end())
        ::UnionRect(&rc, &rc, &it->second);
    if (::IsRectEmpty(&rc)) {
        // A widget without a place of its own may draw anywhere.
        ComposeFace();
        return;
    }
    if (UnderCompanion(rc)) {
        ::UnionRect(&m_rcCovered, &m_rcCovered, &rc);
        return;
    }
    if (!::IsRectEmpty(&m_rcCovered) && !UnderCompanion(m_rcCovered)) {
        ::UnionRect(&rc, &rc, &m_rcCovered);
        ::SetRectEmpty(&m_rcCovered);
    }
    ComposePart(rc);
}

void CTranslucentDialog::ComposeCovered()
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd) || ::IsRectEmpty(&m_rcCovered))
        return;
    if (!IsWindowVisible()) {
        m_bFaceDue = true;
        return;
    }
    const RECT rc = m_rcCovered;
    ::SetRectEmpty(&m_rcCovered);
    ComposePart(rc);
}

RECT CTranslucentDialog::WidgetRect(CTranslucentWnd* pWidget) const
{
    RECT rc{};
    if (pWidget == nullptr || pWidget->m_hWnd == nullptr || !::IsWindow(pWidget->m_hWnd))
        return rc;
    pWidget->GetWindowRect(&rc);
    ScreenToClient(&rc);
    return rc;
}

bool CTranslucentDialog::UnderCompanion(const RECT& rc) const
{
    if (m_pStandardDlg == nullptr || m_pStandardDlg->m_hWnd == nullptr || !m_pStandardDlg->IsWindowVisible())
        return false;
    RECT rcScreen = rc;
    ClientToScreen(&rcScreen);
    for (HWND hChild = ::GetWindow(m_pStandardDlg->m_hWnd, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(hChild))
            continue;
        RECT rcChild{};
        ::GetWindowRect(hChild, &rcChild);
        RECT rcBoth{};
        ::IntersectRect(&rcBoth, &rcChild, &rcScreen);
        if (::EqualRect(&rcBoth, &rcScreen))
            return true;
    }
    return false;
}

// Widgets drawn over the part that reach out of it would be cut, and the
// face would hold half of them: the part grows until it holds every visible
// widget it touches whole.
void CTranslucentDialog::ComposePart(RECT rcPart)
{
    for (bool bGrew = true; bGrew;) {
        bGrew = false;
        for (CTranslucentWnd* pWidget : m_widgets) {
            if (pWidget == nullptr || !pWidget->m_bVisible)
                continue;
            const RECT rc = WidgetRect(pWidget);
            RECT rcBoth{}, rcAll{};
            if (!::IntersectRect(&rcBoth, &rc, &rcPart))
                continue;
            ::UnionRect(&rcAll, &rcPart, &rc);
            if (!::EqualRect(&rcAll, &rcPart)) {
                rcPart = rcAll;
                bGrew = true;
            }
        }
    }
    Compose(&rcPart);
}

void CTranslucentDialog::ComposeFace() { Compose(nullptr); }

// The face's bitmap is made once and kept: each composition draws only its
// part anew and leaves the rest as it was.
bool CTranslucentDialog::MakeSurface(int nWidth, int nHeight)
{
    // Rows of W pixels at 32 bits, each rounded up to whole 4-byte words.
    const DWORD dwRowBytes = ((static_cast<DWORD>(nWidth) * 32 + 31) / 32) * 4;
    const DWORD dwImageBytes = dwRowBytes * static_cast<DWORD>(nHeight);

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = nWidth;
    bmi.bmiHeader.biHeight = nHeight;  // positive: rows run bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = dwImageBytes;

    void* pBits = nullptr;
    HBITMAP hDib = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    if (hDib == nullptr || pBits == nullptr) {
        if (hDib != nullptr)
            ::DeleteObject(hDib);
        return false;
    }
    std::memset(pBits, 0, dwImageBytes);
    HDC hdcWnd = ::GetDC(m_hWnd);
    m_hFaceDC = ::CreateCompatibleDC(hdcWnd);
    ::ReleaseDC(m_hWnd, hdcWnd);
    m_hFaceDib = hDib;
    m_hOldBitmap = ::SelectObject(m_hFaceDC, hDib);
    m_pFaceGraphics = CGdipGraphics::FromHDC(m_hFaceDC);
    m_pFaceGraphics->SetSmoothingMode(SmoothingModeNone);
    m_faceSize = SIZE{nWidth, nHeight};
    m_drawnAt.clear();
    return true;
}

void CTranslucentDialog::DropSurface()
{
    delete m_pFaceGraphics;
    m_pFaceGraphics = nullptr;
    if (m_hFaceDC != nullptr) {
        ::SelectObject(m_hFaceDC, m_hOldBitmap);
        ::DeleteDC(m_hFaceDC);
    }
    if (m_hFaceDib != nullptr)
        ::DeleteObject(m_hFaceDib);
    m_hFaceDC = nullptr;
    m_hFaceDib = nullptr;
    m_hOldBitmap = nullptr;
    m_faceSize = SIZE{};
}

// A composition copies the background over its part (clearing what was
// there, alpha included), draws the visible widgets that lie in it over that,
// in list order, and pushes the premultiplied result to the layered window.
// If the bitmap cannot be made, the window keeps its previous face.
bool CTranslucentDialog::Compose(const RECT* pPart)
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return false;
    m_bComposed = true;
    const SIZE size = BackgroundSize();
    const int nWidth = size.cx;
    const int nHeight = size.cy;

    const DWORD dwExStyle = GetExStyle();
    if ((dwExStyle & WS_EX_LAYERED) == 0)
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(dwExStyle | WS_EX_LAYERED));

    if (m_hFaceDib == nullptr || m_faceSize.cx != nWidth || m_faceSize.cy != nHeight) {
        DropSurface();
        if (nWidth <= 0 || nHeight <= 0 || !MakeSurface(nWidth, nHeight))
            return false;
        pPart = nullptr;
    }
    const RECT rcFace{0, 0, nWidth, nHeight};
    RECT rc = rcFace;
    if (pPart != nullptr && !::IntersectRect(&rc, pPart, &rcFace))
        return true;
    if (pPart == nullptr) {
        m_bFaceDue = false;
        ::SetRectEmpty(&m_rcCovered);
    }

    CGdipGraphics* pGraphics = m_pFaceGraphics;
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    pGraphics->SetCompositingMode(CompositingModeSourceCopy);
    pGraphics->DrawImage(m_pBackground, rc.left, rc.top, cx, cy, rc.left, rc.top, cx, cy);
    pGraphics->SetCompositingMode(CompositingModeSourceOver);
    for (CTranslucentWnd* pWidget : m_widgets) {
        if (pWidget == nullptr)
            continue;
        const RECT rcWidget = WidgetRect(pWidget);
        RECT rcBoth{};
        if (pPart != nullptr && !::IntersectRect(&rcBoth, &rcWidget, &rc))
            continue;
        if (pWidget->m_bVisible) {
            pWidget->Render(pGraphics);
            m_drawnAt[pWidget] = rcWidget;
        } else {
            m_drawnAt.erase(pWidget);
        }
    }

    HDC hdcWnd = ::GetDC(m_hWnd);
    RECT rcWnd{};
    GetWindowRect(&rcWnd);
    POINT ptDst{rcWnd.left, rcWnd.top};
    if (HMODULE hUser32 = ::LoadLibraryW(L"User32.DLL")) {
        auto pfnUpdateLayeredWindow =
            reinterpret_cast<PFN_UpdateLayeredWindow>(::GetProcAddress(hUser32, "UpdateLayeredWindow"));
        if (pfnUpdateLayeredWindow != nullptr) {
            SIZE szFace{nWidth, nHeight};
            POINT ptSrc{0, 0};
            pfnUpdateLayeredWindow(m_hWnd, hdcWnd, &ptDst, &szFace, m_hFaceDC, &ptSrc, 0, &m_blend, ULW_ALPHA);
        }
        ::FreeLibrary(hUser32);
    }
    ::ReleaseDC(m_hWnd, hdcWnd);
    return true;
}
