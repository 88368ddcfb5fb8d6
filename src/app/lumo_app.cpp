#include "app/lumo_app.h"

#include "launcher/zarvo_login_dlg.h"
#include "res/resource.h"
#include "toolkit/image_resources.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The edition's web sites ("http://host[:port]") and the paths on them come
// from the edition file as narrow literals; the program's strings are wide.
#define LUMO_WIDEN2(s) L##s
// The second macro level expands an argument such as LUMO_GAME_SITE to its literal before L is
// pasted on.
#define LUMO_WIDEN(s) LUMO_WIDEN2(s)

namespace {
constexpr const wchar_t* kGameSite = LUMO_WIDEN(LUMO_GAME_SITE);
constexpr const wchar_t* kForumSite = LUMO_WIDEN(LUMO_FORUM_SITE);
constexpr const wchar_t* kPaySite = LUMO_WIDEN(LUMO_PAY_SITE);
constexpr const wchar_t* kServiceSite = LUMO_WIDEN(LUMO_SERVICE_SITE);

// The port named by the edition's port variable (LUMO_SITE_PORT_VARIABLE,
// empty for an edition without one), or 0 when it is unset or not a port
// number (1 to 65535, digits only).
unsigned SitePortOverride()
{
    const char* name = LUMO_SITE_PORT_VARIABLE;
    if (!*name)
        return 0;
    const char* value = std::getenv(name);
    if (!value || !*value || std::strlen(value) > 5)
        return 0;
    unsigned port = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + static_cast<unsigned>(*c - '0');
    }
    return port >= 1 && port <= 65535 ? port : 0;
}

// A site of the edition with the port override applied. Only a site on this
// machine ("http://127.0.0.1:port" or "http://localhost:port", as the demo
// edition's are) moves: a site elsewhere is always the edition's, whatever
// the environment says.
std::wstring Site(const wchar_t* site)
{
    std::wstring value = site;
    const unsigned port = SitePortOverride();
    if (!port)
        return value;
    for (const wchar_t* host : {L"http://127.0.0.1:", L"http://localhost:"}) {
        const std::wstring prefix = host;
        if (value.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::wstring rest = value.substr(prefix.size());
        if (rest.empty() || rest.find_first_not_of(L"0123456789") != std::wstring::npos)
            return value;
        return prefix + std::to_wstring(port);
    }
    return value;
}
}  // namespace

void CLumoApp::SetupArtwork() { g_overlayPngId = IDB_OVERLAY_LUMO; }

void CLumoApp::SetupLauncher()
{
    CZarvoLoginDlg* pLauncher = m_pLoginDlg;
    pLauncher->m_strHomeUrl = (Site(kGameSite) + LUMO_WIDEN(LUMO_HOME_PATH)).c_str();
    pLauncher->m_strForumUrl = (Site(kForumSite) + LUMO_WIDEN(LUMO_FORUM_PATH)).c_str();
    pLauncher->m_strPayUrl = (Site(kPaySite) + LUMO_WIDEN(LUMO_PAY_PATH)).c_str();
    pLauncher->m_strServiceUrl = (Site(kServiceSite) + LUMO_WIDEN(LUMO_SERVICE_PATH)).c_str();

    pLauncher->ShowWindow(SW_SHOW);
    pLauncher->SetTimer(TIMER_ANIMATE, kAnimateIntervalMs, nullptr);
    pLauncher->SetTimer(TIMER_REVEAL_AT_LATEST, kRevealAtLatestMs, nullptr);
    if (CHtmlCtrl* pView = pLauncher->GetLoginView())
        pView->Navigate2((Site(kGameSite) + LUMO_WIDEN(LUMO_LOGIN_PATH)).c_str(), 0, nullptr, nullptr, nullptr, 0);
}
