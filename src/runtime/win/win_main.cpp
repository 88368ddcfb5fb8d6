// The program's entry on Windows: the framework's WinMain.
#include "runtime/afx/afxwin.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int show)
{
    return AfxWinMain(instance, previous, cmdLine, show);
}
