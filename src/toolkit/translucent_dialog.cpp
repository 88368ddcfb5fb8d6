#include "toolkit/translucent_dialog.h"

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

void CTranslucentDialog::OnRenderEvent(CTranslucentWnd*) { UpdateView(); }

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

// Every composition starts from a fully transparent bitmap of the background's
// size, draws the background and the visible widgets over it, and pushes the
// premultiplied result to the layered window. If the bitmap cannot be made,
// the window keeps its previous face.
void CTranslucentDialog::ComposeFace()
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return;
    m_bComposed = true;
    m_bFaceDue = false;
    const SIZE size = BackgroundSize();
    const int nWidth = size.cx;
    const int nHeight = size.cy;

    const DWORD dwExStyle = GetExStyle();
    if ((dwExStyle & WS_EX_LAYERED) == 0)
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(dwExStyle | WS_EX_LAYERED));

    HDC hdcWnd = ::GetDC(m_hWnd);
    HDC hdcMem = ::CreateCompatibleDC(hdcWnd);

    RECT rcWnd{};
    GetWindowRect(&rcWnd);
    POINT ptDst{rcWnd.left, rcWnd.top};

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
    if (hDib != nullptr && pBits != nullptr) {
        std::memset(pBits, 0, dwImageBytes);
        HGDIOBJ hOldBitmap = ::SelectObject(hdcMem, hDib);
        CGdipGraphics* pGraphics = CGdipGraphics::FromHDC(hdcMem);
        pGraphics->SetSmoothingMode(SmoothingModeNone);
        pGraphics->DrawImage(m_pBackground, 0, 0, nWidth, nHeight);
        for (CTranslucentWnd* pWidget : m_widgets) {
            if (pWidget != nullptr && pWidget->m_bVisible)
                pWidget->Render(pGraphics);
        }

        if (HMODULE hUser32 = ::LoadLibraryW(L"User32.DLL")) {
            auto pfnUpdateLayeredWindow =
                reinterpret_cast<PFN_UpdateLayeredWindow>(::GetProcAddress(hUser32, "UpdateLayeredWindow"));
            if (pfnUpdateLayeredWindow != nullptr) {
                SIZE szFace{nWidth, nHeight};
                POINT ptSrc{0, 0};
                pfnUpdateLayeredWindow(m_hWnd, hdcWnd, &ptDst, &szFace, hdcMem, &ptSrc, 0, &m_blend, ULW_ALPHA);
            }
            ::FreeLibrary(hUser32);
        }

        ::SelectObject(hdcMem, hOldBitmap);
        ::DeleteObject(hDib);
        delete pGraphics;
    } else if (hDib != nullptr) {
        ::DeleteObject(hDib);
    }

    ::DeleteDC(hdcMem);
    ::ReleaseDC(m_hWnd, hdcWnd);
}
