// Writes the launcher's faces as the Linux runtime composes them, one PNG
// per frame of the loading animation (face-0.png ... face-3.png in the
// folder given), for comparison with the face another edition shows.
// Runs the edition's real start-up on the null driver, with a scratch home.
//   lumo-launcher-face OUTPUT-FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/lumo_app.h"
#include "launcher/zarvo_login_dlg.h"
#include "runtime/core/runtime.h"
#include "runtime/drivers/null/null_driver.h"
#include "runtime/imaging/gdiplus.h"
#include "runtime/shell/objbase.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // The start-up writes a desktop shortcut: into a home of its own.
    const std::filesystem::path home = out / "home";
    std::filesystem::create_directories(home / "Desktop");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);

    rt::null::NullDriver driver;
    rt::SetDriver(&driver);
    rt::ResetWindowSystem();
    OleInitialize(nullptr);
    int status = 0;
    {
        CLumoApp app;
        if (!app.InitInstance())
            return 1;
        const HWND launcher = app.m_pLoginDlg->GetSafeHwnd();
        for (int frame = 0; frame < kAnimFrameCount; ++frame) {
            if (frame > 0)
                ::SendMessageW(launcher, WM_TIMER, TIMER_ANIMATE, 0);
            const rt::null::NullWindow* native = driver.Native(launcher);
            const std::vector<std::uint8_t> png =
                native ? rt::imaging::EncodePng(native->face) : std::vector<std::uint8_t>();
            std::ofstream file(out / ("face-" + std::to_string(frame) + ".png"), std::ios::binary);
            file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (png.empty() || !file)
                status = 1;
        }
        app.ExitInstance();
    }
    rt::ResetWindowSystem();
    OleUninitialize();
    rt::SetDriver(nullptr);
    std::filesystem::remove_all(home);
    return status;
}
