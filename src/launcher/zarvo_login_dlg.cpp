#include "launcher/zarvo_login_dlg.h"

#include <memory>

#include "game/zarvo_client_dlg.h"
#include "res/resource.h"
#include "runtime/shell/shellapi.h"

namespace {

// Leading and trailing spaces and control characters are not part of an
// address; a browser strips them before it parses one, and so do we before
// handing a link to the desktop.
CString TrimAddress(const CString& strUrl)
{
    const std::wstring& s = strUrl.str();
    std::size_t first = 0, last = s.size();
    while (first < last && s[first] <= L' ')
        ++first;
    while (last > first && s[last - 1] <= L' ')
        --last;
    return CString(s.substr(first, last - first));
}

}  // namespace

BEGIN_MESSAGE_MAP(CZarvoLoginDlg, CTranslucentDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BTN_MINIMIZE, OnBtnMinimize)
    ON_BN_CLICKED(IDC_BTN_CLOSE, OnBtnClose)
    ON_BN_CLICKED(IDC_BTN_HOME, OnBtnHome)
    ON_BN_CLICKED(IDC_BTN_PAY, OnBtnPay)
    ON_BN_CLICKED(IDC_BTN_SERVICE, OnBtnService)
    ON_BN_CLICKED(IDC_BTN_FORUM, OnBtnForum)
    ON_MESSAGE(WM_ENTER_GAME, OnEnterGame)
    ON_MESSAGE(WM_LOGINPAGE_LOADED, OnLoginPageLoaded)
    ON_MESSAGE(WM_LOGINPAGE_SHOWN, OnLoginPageShown)
    ON_WM_TIMER()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CZarvoLoginDlg::CZarvoLoginDlg(CGdipImage* pCanvas) : CTranslucentDialog(IDD_LAUNCHER, pCanvas)
{
    m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    for (CTranslucentButton*& pButton : m_pButtons)
        pButton = new CTranslucentButton;
    for (int nPngId : g_animFramePngIds)
        m_animFrames.push_back(LoadPngResource(nPngId));
}

CZarvoLoginDlg::~CZarvoLoginDlg()
{
    // The windows go first, while every object they use is still whole; the
    // companion and the game window go with the launcher, which owns them.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    delete m_pClientDlg;
    m_pClientDlg = nullptr;
    for (CTranslucentButton*& pButton : m_pButtons) {
        delete pButton;
        pButton = nullptr;
    }
    // The label shows one of our frames but must not release it.
    m_animLabel.m_images[TWS_NORMAL] = nullptr;
    m_animLabel.m_pCurImage = nullptr;
    for (CGdipImage*& pFrame : m_animFrames) {
        delete pFrame;
        pFrame = nullptr;
    }
    m_animFrames.clear();
}

CZarvoStdDlg* CZarvoLoginDlg::GetCompanion() const { return static_cast<CZarvoStdDlg*>(m_pStandardDlg); }

CHtmlCtrl* CZarvoLoginDlg::GetLoginView() const
{
    CZarvoStdDlg* pCompanion = GetCompanion();
    return pCompanion ? &pCompanion->m_htmlCtrl : nullptr;
}

void CZarvoLoginDlg::DoDataExchange(CDataExchange* pDX)
{
    CTranslucentDialog::DoDataExchange(pDX);
    for (int i = 0; i < kLauncherButtonCount; ++i)
        DDX_Control(pDX, g_btnCtrlIds[i], *m_pButtons[i]);
    DDX_Control(pDX, IDC_ANIMATION, m_animLabel);
}

BOOL CZarvoLoginDlg::OnInitDialog()
{
    CTranslucentDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The page covers the artwork's login area; the companion's client area
    // is the launcher's.
    if (CZarvoStdDlg* pCompanion = GetCompanion()) {
        if (CWnd* pView = pCompanion->GetDlgItem(IDC_LOGIN_PAGE)) {
            pView->MoveWindow(g_loginPageRect.left, g_loginPageRect.top + kLauncherBandHeight,
                              g_loginPageRect.right - g_loginPageRect.left,
                              g_loginPageRect.bottom - g_loginPageRect.top, TRUE);
        }
    }
    return TRUE;
}

CDialog* CZarvoLoginDlg::CreateStandardDialog() { return new CZarvoStdDlg(this); }

void CZarvoLoginDlg::OnInitChildrenWnds()
{
    for (int i = 0; i < kLauncherButtonCount; ++i) {
        CTranslucentButton* pButton = m_pButtons[i];
        pButton->SetImages(BuildButtonStateTable(g_btnPngIds[i]));
        pButton->m_pListener = this;
        m_widgets.push_back(pButton);
        pButton->SetWindowPos(nullptr, g_btnPositions[i].x, g_btnPositions[i].y + kLauncherBandHeight, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER);
    }

    CGdipImage* pFrame = m_animFrames[static_cast<std::size_t>(m_nCurFrame)];
    m_animLabel.m_images[TWS_NORMAL] = pFrame;
    m_animLabel.m_pCurImage = pFrame;
    m_animLabel.MoveWindow(g_animLabelPos.x, g_animLabelPos.y, static_cast<int>(pFrame->GetWidth()),
                           static_cast<int>(pFrame->GetHeight()), TRUE);
    m_animLabel.m_pListener = this;
    m_widgets.push_back(&m_animLabel);
}

// The launcher is never ended as a dialog: Enter, Esc and the template's OK
// and Cancel buttons do nothing.
void CZarvoLoginDlg::OnOK() {}

void CZarvoLoginDlg::OnCancel() {}

HCURSOR CZarvoLoginDlg::OnQueryDragIcon() { return m_hIcon; }

void CZarvoLoginDlg::OnBtnMinimize() { ShowWindow(SW_MINIMIZE); }

// The launcher is the main window: destroying it ends the program.
void CZarvoLoginDlg::OnBtnClose() { DestroyWindow(); }

// A close request from the desktop (Alt+F4, the taskbar's close) ends the
// program like the close button. Left to the dialog manager it would become
// Cancel, which does nothing here, and the player could not quit before
// logging in, not even when the close button's picture failed to load.
void CZarvoLoginDlg::OnClose() { DestroyWindow(); }

void CZarvoLoginDlg::OnBtnHome() { OpenLink(m_strHomeUrl); }

void CZarvoLoginDlg::OnBtnPay() { OpenLink(m_strPayUrl); }

void CZarvoLoginDlg::OnBtnService() { OpenLink(m_strServiceUrl); }

void CZarvoLoginDlg::OnBtnForum() { OpenLink(m_strForumUrl); }

void CZarvoLoginDlg::OpenLink(const CString& strUrl)
{
    if (strUrl.IsEmpty())
        return;
    ::ShellExecuteW(nullptr, L"open", TrimAddress(strUrl), L"", L"", SW_SHOW);
}

LRESULT CZarvoLoginDlg::OnLoginPageLoaded(WPARAM, LPARAM)
{
    // After the hand-off the page stays hidden with the launcher.
    if (!HasHandedOff())
        SetTimer(TIMER_REVEAL_PAGE, kRevealPageDelayMs, nullptr);
    return 0;
}

LRESULT CZarvoLoginDlg::OnLoginPageShown(WPARAM, LPARAM)
{
    // The first page that shows something counts; later ones (frames, a
    // page that navigates on) do not put the reveal off.
    if (!HasHandedOff() && !m_bShownTimerSet) {
        m_bShownTimerSet = true;
        SetTimer(TIMER_REVEAL_SHOWN, kRevealShownDelayMs, nullptr);
    }
    return 0;
}

void CZarvoLoginDlg::RevealPage()
{
    if (!HasHandedOff() && m_pStandardDlg)
        m_pStandardDlg->ShowWindow(SW_SHOW);
    KillTimer(TIMER_REVEAL_PAGE);
    KillTimer(TIMER_REVEAL_SHOWN);
    KillTimer(TIMER_REVEAL_AT_LATEST);
}

void CZarvoLoginDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_REVEAL_PAGE:
    case TIMER_REVEAL_SHOWN:
    case TIMER_REVEAL_AT_LATEST:
        RevealPage();
        break;
    case TIMER_ANIMATE:
        if (++m_nCurFrame >= kAnimFrameCount)
            m_nCurFrame = 0;
        ShowAnimFrame(m_nCurFrame);
        break;
    default:
        break;
    }
    Default();
}

void CZarvoLoginDlg::ShowAnimFrame(int nFrame)
{
    CGdipImage* pFrame = m_animFrames[static_cast<std::size_t>(nFrame)];
    m_animLabel.m_images[TWS_NORMAL] = pFrame;
    m_animLabel.m_pCurImage = pFrame;
    m_animLabel.UpdateState();
}

LRESULT CZarvoLoginDlg::OnEnterGame(WPARAM wParam, LPARAM)
{
    std::unique_ptr<CString> pUrl(reinterpret_cast<CString*>(wParam));
    // One game window per run: a later hand-off has nothing left to do.
    if (!pUrl || HasHandedOff())
        return 0;

    const bool bPageShown = m_pStandardDlg && m_pStandardDlg->IsWindowVisible();
    ShowWindow(SW_HIDE);
    if (m_pStandardDlg)
        m_pStandardDlg->ShowWindow(SW_HIDE);

    m_pClientDlg = new CZarvoClientDlg;
    if (!m_pClientDlg->Create(IDD_GAME, this)) {
        // Without a game window the player would be left with no window at
        // all: the launcher comes back as it was.
        delete m_pClientDlg;
        m_pClientDlg = nullptr;
        ShowWindow(SW_SHOW);
        if (bPageShown)
            m_pStandardDlg->ShowWindow(SW_SHOW);
        return 0;
    }

    CRect rcWindow, rcClient;
    m_pClientDlg->GetWindowRect(&rcWindow);
    m_pClientDlg->GetClientRect(&rcClient);
    const int cx = rcWindow.Width() - rcClient.Width() + kGameClientWidth;
    const int cy = rcWindow.Height() - rcClient.Height() + kGameClientHeight;
    m_pClientDlg->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
    m_pClientDlg->CenterWindow();
    m_pClientDlg->ModifyStyleEx(0, WS_EX_APPWINDOW);
    m_pClientDlg->Navigate(*pUrl);
    m_pClientDlg->ShowWindow(SW_SHOW);
    return 0;
}
