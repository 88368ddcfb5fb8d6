/*
 * Supplies the edition's overlay id and its links. SetupArtwork only sets a global that the later
 * composition reads; SetupLauncher uses m_pLoginDlg unchecked, so the launcher must already be
 * created.
 */
#include "app/lumo_app.h"

#include "launcher/zarvo_login_dlg.h"
#include "res/resource.h"
#include "toolkit/image_resources.h"

// The edition's web sites ("http://host[:port]") and the paths on them come
// from the edition file as narrow literals; the program's strings are wide.
#define LUMO_WIDEN2(s) L##s
// The second macro level expands an argument such as LUMO_GAME_SITE to its literal before L is
// pasted on.
#define LUMO_WIDEN(s) LUMO_WIDEN2(s)

namespace {
// Adjacent literals join at compile time with nothing between them, so any slash must come from
// the site or the path.
constexpr const wchar_t* kHomeUrl = LUMO_WIDEN(LUMO_GAME_SITE) LUMO_WIDEN(LUMO_HOME_PATH);
constexpr const wchar_t* kForumUrl = LUMO_WIDEN(LUMO_FORUM_SITE) LUMO_WIDEN(LUMO_FORUM_PATH);
constexpr const wchar_t* kPayUrl = LUMO_WIDEN(LUMO_PAY_SITE) LUMO_WIDEN(LUMO_PAY_PATH);
constexpr const wchar_t* kServiceUrl = LUMO_WIDEN(LUMO_SERVICE_SITE) LUMO_WIDEN(LUMO_SERVICE_PATH);
constexpr const wchar_t* kLoginPageUrl = LUMO_WIDEN(LUMO_GAME_SITE) LUMO_WIDEN(LUMO_LOGIN_PATH);
}  // namespace

void CLumoApp::SetupArtwork() { g_overlayPngId = IDB_OVERLAY_LUMO; }

void CLumoApp::SetupLauncher()
{
    CZarvoLoginDlg* pLauncher = m_pLoginDlg;
    pLauncher->m_strHomeUrl = kHomeUrl;
    pLauncher->m_strForumUrl = kForumUrl;
    pLauncher->m_strPayUrl = kPayUrl;
    pLauncher->m_strServiceUrl = kServiceUrl;

    pLauncher->ShowWindow(SW_SHOW);
    pLauncher->SetTimer(TIMER_ANIMATE, kAnimateIntervalMs, nullptr);
    // Without a login view, the launcher still shows and animates; only the navigation is skipped.
    if (CHtmlCtrl* pView = pLauncher->GetLoginView())
        pView->Navigate2(kLoginPageUrl, 0, nullptr, nullptr, nullptr, 0);
}
