#include "game/zarvo_client_dlg.h"

#include "game/caption_button.h"
#include "res/resource.h"

namespace {
// The settings menu's texts: full-width parentheses around the key names.
constexpr wchar_t kRefreshMenuText[] = L"\u5237\u65B0\uFF08F5\uFF09";
constexpr wchar_t kClearCacheMenuText[] = L"\u6E05\u7406\u7F13\u5B58\uFF08F6\uFF09";
// Left-aligned at the point, top-aligned, either button chooses, and the
// choice comes back as the result instead of a WM_COMMAND.
constexpr UINT kSettingsMenuFlags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
static_assert(kSettingsMenuFlags == 0x0102);
// How far left of the cursor the menu opens.
constexpr int kSettingsMenuOffsetX = 50;
}  // namespace

IMPLEMENT_DYNAMIC(CZarvoClientDlg, CDHtmlDialog)

BEGIN_MESSAGE_MAP(CZarvoClientDlg, CDHtmlDialog)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_REGISTERED_MESSAGE(WMU_HITCAPBUTTON, OnHitCaptionButton)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CZarvoClientDlg::CZarvoClientDlg() : CDHtmlDialog(IDD_GAME, 0, nullptr), m_pCaptionButton(new CCaptionButton)
{
    m_bUseHtmlTitle = TRUE;
}

CZarvoClientDlg::~CZarvoClientDlg()
{
    // The program keeps its game window object until it ends. An object that
    // goes earlier takes its window with it while its button still exists, and
    // leaves no button behind in the caption machinery's table.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    UINT nIndex = CAPBTN_SETTINGS;
    CCaptionButton* pRegistered = nullptr;
    if (g_captionButtons.Lookup(nIndex, pRegistered) && pRegistered == m_pCaptionButton)
        g_captionButtons.RemoveKey(nIndex);
    delete m_pCaptionButton;
}

BOOL CZarvoClientDlg::OnInitDialog()
{
    CDHtmlDialog::OnInitDialog();
    // Without a browser control the base has destroyed the window: there is
    // nothing to install on, and the machinery keeps serving what it served.
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return FALSE;

    g_hCaptionWnd = m_hWnd;
    g_pfnPrevWndProc = ::SetWindowLongW(m_hWnd, GWL_WNDPROC, &CaptionWndProc);
    RegisterCaptionButton(m_pCaptionButton);
    return TRUE;
}

BOOL CZarvoClientDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        switch (pMsg->wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
            // Straight to the page, past the dialog manager: Enter never
            // becomes OK and Esc never becomes Cancel.
            ::TranslateMessage(pMsg);
            ::DispatchMessageW(pMsg);
            return TRUE;
        case VK_TAB:
            return TRUE;
        case VK_F5:
            RefreshPage();
            break;
        case VK_F6:
            ClearBrowserCache();
            break;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

LRESULT CZarvoClientDlg::OnHitCaptionButton(WPARAM wParam, LPARAM)
{
    if (wParam == CAPBTN_SETTINGS)
        ShowSettingsMenu();
    return 0;
}

void CZarvoClientDlg::ShowSettingsMenu()
{
    POINT ptCursor{};
    ::GetCursorPos(&ptCursor);
    CRect rcClient;
    GetClientRect(rcClient);
    ClientToScreen(rcClient);

    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, IDM_REFRESH, kRefreshMenuText);
    menu.AppendMenu(MF_STRING, IDM_CLEAR_CACHE, kClearCacheMenuText);

    const UINT nCommand = static_cast<UINT>(
        menu.TrackPopupMenu(kSettingsMenuFlags, ptCursor.x - kSettingsMenuOffsetX, rcClient.top, this, nullptr));
    switch (nCommand) {
    case IDM_REFRESH:
        RefreshPage();
        break;
    case IDM_CLEAR_CACHE:
        ClearBrowserCache();
        break;
    default:
        break;
    }
    menu.DestroyMenu();
}

void CZarvoClientDlg::RefreshPage()
{
    CString strUrl;
    GetCurrentUrl(strUrl);
    Navigate(strUrl, 0, nullptr, nullptr, nullptr);
}

void CZarvoClientDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    } else {
        CWnd::OnPaint();
    }
}

void CZarvoClientDlg::OnClose()
{
    Default();
    // The main window is the hidden launcher, which owns this window: its end
    // takes this window with it and ends the message loop.
    if (CWinThread* pThread = AfxGetThread())
        if (CWnd* pMainWnd = pThread->GetMainWnd())
            pMainWnd->DestroyWindow();
}

void CZarvoClientDlg::OnOK() {}

void CZarvoClientDlg::OnCancel() { CDialog::OnCancel(); }

void CZarvoClientDlg::OnDestroy() { CDHtmlDialog::OnDestroy(); }
