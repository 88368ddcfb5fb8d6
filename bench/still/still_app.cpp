// The floor of the idle race (bench/idle_race.sh): the program with its
// loading animation stopped as soon as the launcher is set up, so that the
// race can tell what the animation itself costs. Benchmarks only; never
// installed.
#include "app/lumo_app.h"
#include "launcher/zarvo_login_dlg.h"

class CStillApp : public CLumoApp {
public:
    void SetupLauncher() override
    {
        CLumoApp::SetupLauncher();
        m_pLoginDlg->KillTimer(TIMER_ANIMATE);
    }
};

CStillApp theApp;
