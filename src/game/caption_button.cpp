#include "game/caption_button.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/gdip_font.h"

HWND g_hCaptionWnd = nullptr;
WNDPROC g_pfnPrevWndProc = nullptr;
std::int32_t g_nNcActive = -1;
CCaptionButtonMap g_captionButtons;
CString g_strCaptionButtonText = L"\u8BBE \u7F6E";

namespace {

constexpr float kButtonFontPoints = 8.0f;
constexpr ARGB kTextColour = 0xFF000000;

// Frame colours of the button: top and left edges, then right and bottom.
constexpr COLORREF kHoverLight = RGB(255, 255, 255);
constexpr COLORREF kHoverDark = RGB(155, 155, 150);
constexpr COLORREF kActiveLight = RGB(235, 235, 235);
constexpr COLORREF kActiveDark = RGB(0, 0, 0);
constexpr COLORREF kInactiveLight = RGB(230, 230, 230);
constexpr COLORREF kInactiveDark = RGB(233, 233, 233);

bool IsToolWindow()
{
    return (static_cast<DWORD>(::GetWindowLongW(g_hCaptionWnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
}

// The width of one of the system's caption boxes, which the button's place
// and width are measured in.
int CaptionBoxWidth() { return ::GetSystemMetrics(IsToolWindow() ? SM_CXSMSIZE : SM_CXSIZE); }

// Runs fn(index, button) for the buttons 1..n in order; stops early when fn
// returns true and reports whether it did.
template <class Fn>
bool ForEachButton(Fn fn)
{
    const UINT nCount = static_cast<UINT>(g_captionButtons.GetCount());
    for (UINT i = 1; i <= nCount; ++i) {
        UINT nKey = i;
        CCaptionButton* pButton = nullptr;
        if (g_captionButtons.Lookup(nKey, pButton) && pButton && fn(i, pButton))
            return true;
    }
    return false;
}

// Records the index a button is painted under and computes its final
// rectangle: the table's rectangle moved to the button's place.
void PlaceButton(UINT nIndex, CCaptionButton* pButton)
{
    pButton->m_nIndex = nIndex;
    CalcButtonRect(pButton);
    const int cx = CaptionBoxWidth();
    RECT& rc = pButton->m_rcButton;
    rc.right -= cx;
    rc.left = rc.right - 2 * cx + 2;
}

// The system writes the caption text up to its own boxes, so a long title
// would run on under the buttons, which have no fill of their own. After the
// frame has been painted, the caption bar is painted again from its left end
// to the leftmost button, with the text ended before it, and under the
// buttons without text.
void KeepCaptionTextOffButtons()
{
    const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(g_hCaptionWnd, GWL_STYLE));
    if ((dwStyle & WS_CAPTION) != WS_CAPTION)
        return;
    LONG nLeft = INT32_MAX, nRight = INT32_MIN;
    ForEachButton([&](UINT nIndex, CCaptionButton* pButton) {
        PlaceButton(nIndex, pButton);
        nLeft = std::min(nLeft, pButton->m_rcButton.left);
        nRight = std::max(nRight, pButton->m_rcButton.right);
        return false;
    });
    if (nLeft >= nRight)
        return;

    // The caption bar in window coordinates: inside the frame's border, down
    // to the client area.
    RECT rcWindow{};
    ::GetWindowRect(g_hCaptionWnd, &rcWindow);
    POINT ptClient{0, 0};
    ::ClientToScreen(g_hCaptionWnd, &ptClient);
    const LONG nEdge = ptClient.x - rcWindow.left;
    const RECT rcBar{nEdge, nEdge, (rcWindow.right - rcWindow.left) - nEdge, ptClient.y - rcWindow.top};
    if (rcBar.bottom <= rcBar.top)
        return;

    HDC hdc = ::GetWindowDC(g_hCaptionWnd);
    if (hdc == nullptr)
        return;
    const UINT nActive = g_nNcActive != 0 ? DC_ACTIVE : 0;
    const RECT rcText{rcBar.left, rcBar.top, std::clamp(nLeft, rcBar.left, rcBar.right), rcBar.bottom};
    ::DrawCaption(g_hCaptionWnd, hdc, &rcText, nActive | DC_ICON | DC_TEXT);
    const RECT rcUnder{rcText.right, rcBar.top, std::clamp(nRight, rcText.right, rcBar.right), rcBar.bottom};
    ::DrawCaption(g_hCaptionWnd, hdc, &rcUnder, nActive);
    ::ReleaseDC(g_hCaptionWnd, hdc);
}

// Paints the buttons over a frame that the system has just painted.
void DrawAllButtons()
{
    KeepCaptionTextOffButtons();
    ForEachButton([](UINT nIndex, CCaptionButton* pButton) {
        DrawCaptionButton(nIndex, pButton);
        return false;
    });
}

void RedrawButton(CCaptionButton* pButton)
{
    ::RedrawWindow(g_hCaptionWnd, &pButton->m_rcButton, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

LRESULT PassOn(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(g_pfnPrevWndProc, hWnd, message, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------- CCaptionButton

CCaptionButton::CCaptionButton()
    : m_format(0, 0),
      m_pFont(CreateGdipFont(kButtonFontPoints)),
      m_brush(kTextColour),
      m_rcButton{0, 0, 0, 0},
      m_nIndex(0),
      m_bHover(FALSE),
      m_tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, g_hCaptionWnd, HOVER_DEFAULT}
{
    m_format.SetAlignment(StringAlignmentCenter);
    m_format.SetLineAlignment(StringAlignmentCenter);
}

CCaptionButton::~CCaptionButton() { delete m_pFont; }

BOOL CCaptionButton::PreTranslateMessage(MSG* pMsg) { return CWnd::PreTranslateMessage(pMsg); }

// ---------------------------------------------------------------- the module

void RegisterCaptionButton(CCaptionButton* pButton)
{
    // The served window is known by now: the button tracks the mouse on it.
    pButton->m_tme.hwndTrack = g_hCaptionWnd;
    UINT nIndex = CAPBTN_SETTINGS;
    g_captionButtons.SetAt(nIndex, pButton);
}

void CalcButtonRect(CCaptionButton* pButton)
{
    const bool bTool = IsToolWindow();
    const int fy = ::GetSystemMetrics(SM_CYFRAME);
    const int cx = ::GetSystemMetrics(bTool ? SM_CXSMSIZE : SM_CXSIZE);
    const int cy = ::GetSystemMetrics(bTool ? SM_CYSMSIZE : SM_CYSIZE);
    const int cap = ::GetSystemMetrics(bTool ? SM_CYSMCAPTION : SM_CYCAPTION);

    RECT rcWindow{};
    ::GetWindowRect(g_hCaptionWnd, &rcWindow);
    const int W = rcWindow.right - rcWindow.left;
    const int g = fy + cap - cy;
    const int i = static_cast<int>(pButton->m_nIndex);
    const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(g_hCaptionWnd, GWL_STYLE));

    RECT& rc = pButton->m_rcButton;
    if (dwStyle & WS_THICKFRAME) {
        rc.top = g;
        rc.left = 0;
        rc.right = W - (i + 1) * cx - 3;
    } else if (dwStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        rc.top = g / 2;
        rc.left = 0;
        rc.right = W - (i + 1) * cx - 3;
    } else if (dwStyle & WS_SYSMENU) {
        rc.top = g;
        rc.left = 0;
        rc.right = W - i * cx - 2;
    } else if (dwStyle & WS_CAPTION) {
        rc.top = g;
        rc.left = 0;
        rc.right = W - (i - 1) * cx - 2;
    }
    rc.bottom = cy + g / 4;
}

void DrawCaptionButton(UINT nIndex, CCaptionButton* pButton)
{
    HDC hdc = ::GetWindowDC(g_hCaptionWnd);
    if (hdc == nullptr)
        return;

    PlaceButton(nIndex, pButton);
    const RECT& rc = pButton->m_rcButton;

    CGdipGraphics* pGraphics = CGdipGraphics::FromHDC(hdc);
    const RectF rcLayout{static_cast<REAL>(rc.left), static_cast<REAL>(rc.top), static_cast<REAL>(rc.right - rc.left),
                         static_cast<REAL>(rc.bottom - rc.top)};
    pGraphics->DrawString(g_strCaptionButtonText, g_strCaptionButtonText.GetLength(), pButton->m_pFont, rcLayout,
                          &pButton->m_format, &pButton->m_brush);
    delete pGraphics;

    COLORREF clrLight = kActiveLight, clrDark = kActiveDark;
    if (pButton->m_bHover) {
        clrLight = kHoverLight;
        clrDark = kHoverDark;
    } else if (g_nNcActive == 0) {
        clrLight = kInactiveLight;
        clrDark = kInactiveDark;
    }
    CDC dc;
    dc.Attach(hdc);
    dc.Draw3dRect(&rc, clrLight, clrDark);
    dc.Detach();

    ::ReleaseDC(g_hCaptionWnd, hdc);
}

BOOL HitTestCaptionButton(POINT ptScreen, BOOL bHoverOnly, CCaptionButton* pButton)
{
    if (g_nNcActive == 0)
        return FALSE;

    // The button is hot exactly where it is drawn: the point is taken in
    // window coordinates, like the button's rectangle.
    RECT rcWindow{};
    ::GetWindowRect(g_hCaptionWnd, &rcWindow);
    const POINT pt{ptScreen.x - rcWindow.left, ptScreen.y - rcWindow.top};

    if (!::PtInRect(&pButton->m_rcButton, pt)) {
        if (pButton->m_bHover) {
            pButton->m_bHover = FALSE;
            RedrawButton(pButton);
        }
        return FALSE;
    }
    if (bHoverOnly) {
        if (pButton->m_bHover)
            return FALSE;
        pButton->m_bHover = TRUE;
        RedrawButton(pButton);
        // This move goes no further, so the default procedure does not see
        // it: the button asks for the frame's leave notice itself, so that
        // the light goes out however the pointer leaves the frame.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, g_hCaptionWnd, HOVER_DEFAULT};
        ::TrackMouseEvent(&tme);
        return TRUE;
    }
    // A click: the hover look stays until the frame is next painted.
    pButton->m_bHover = FALSE;
    ::SendMessageW(g_hCaptionWnd, WMU_HITCAPBUTTON, pButton->m_nIndex, 0);
    return TRUE;
}

LRESULT HandleNcActivate(BOOL bActive)
{
    std::int32_t nState = bActive ? 1 : 0;
    const CWnd* pWnd = CWnd::FromHandlePermanent(g_hCaptionWnd);
    if (pWnd && (pWnd->m_nFlags & WF_STAYACTIVE))
        nState = 1;
    if (!::IsWindowEnabled(g_hCaptionWnd))
        nState = 0;
    if (nState == g_nNcActive)
        return TRUE;
    g_nNcActive = nState;
    return ::DefWindowProcW(g_hCaptionWnd, WM_NCACTIVATE, static_cast<WPARAM>(nState), 0);
}

void SetCaptionText(LPCWSTR pszText)
{
    if (::GetWindowTextString(g_hCaptionWnd) == pszText)
        return;
    // A window that counts as hidden gets its text stored without the caption
    // being painted; the frame is then painted whole, buttons included.
    const LONG lStyle = ::GetWindowLongW(g_hCaptionWnd, GWL_STYLE);
    const bool bVisible = (static_cast<DWORD>(lStyle) & WS_VISIBLE) != 0;
    if (bVisible)
        ::SetWindowLongW(g_hCaptionWnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(lStyle) & ~WS_VISIBLE));
    ::DefWindowProcW(g_hCaptionWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText));
    if (bVisible)
        ::SetWindowLongW(g_hCaptionWnd, GWL_STYLE, lStyle);
    ::RedrawWindow(g_hCaptionWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASENOW);
}

LRESULT CaptionWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A game window that an earlier hand-off opened keeps this procedure, but
    // the module's state now serves the newest one: the earlier window is
    // treated as an ordinary window.
    if (hWnd != g_hCaptionWnd)
        return PassOn(hWnd, message, wParam, lParam);

    const POINT ptCursor{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_SETTEXT:
        if (lParam != 0)
            SetCaptionText(reinterpret_cast<LPCWSTR>(lParam));
        return 0;

    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
        return 0;

    case WM_NCPAINT:
        ::DefWindowProcW(hWnd, WM_NCPAINT, wParam, lParam);
        DrawAllButtons();
        return 0;

    case WM_NCACTIVATE: {
        const LRESULT lResult = HandleNcActivate(static_cast<BOOL>(wParam != 0));
        DrawAllButtons();
        return lResult;
    }

    case WM_NCMOUSEMOVE: {
        const bool bTaken = ForEachButton([&](UINT, CCaptionButton* pButton) {
            if (HitTestCaptionButton(ptCursor, TRUE, pButton))
                return true;
            ::TrackMouseEvent(&pButton->m_tme);
            return false;
        });
        if (bTaken)
            return 0;
        break;
    }

    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        const bool bTaken = ForEachButton(
            [&](UINT, CCaptionButton* pButton) { return HitTestCaptionButton(ptCursor, FALSE, pButton) != FALSE; });
        if (bTaken)
            return 0;
        break;
    }

    case WM_NCMOUSELEAVE:
        ForEachButton([](UINT, CCaptionButton* pButton) {
            if (g_nNcActive != 0 && pButton->m_bHover) {
                pButton->m_bHover = FALSE;
                RedrawButton(pButton);
            }
            ::TrackMouseEvent(&pButton->m_tme);
            return false;
        });
        break;

    default:
        break;
    }
    return PassOn(hWnd, message, wParam, lParam);
}
