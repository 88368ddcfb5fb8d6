// The program's entry on Windows: the framework's WinMain.
#include "runtime/afx/afxhtml.h"
#include "runtime/afx/afxwin.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int show)
{
    // Before any browser control exists: the pages render in the newest
    // engine's edge mode, not in its IE7 mode.
    afx::UseNewestBrowserEngine();
    return AfxWinMain(instance, previous, cmdLine, show);
}
