// What the framework's source files share among themselves: access to the
// window objects' dispatch state, the creation hook and the thread's state.
// Only the afx_*.cpp files include this.
#pragma once

#include "runtime/afx/afxwin.h"

struct AfxWndAccess {
    // The object that CreateEx or CDialog::Create is making a window for; the
    // creation hook attaches it to the first window created after it is set.
    static CWnd*& PendingCreate();
    // Installs the creation hook (idempotent; every creation calls it).
    static void InstallCreateHook();
    // True while the object exists (constructed and not yet destroyed).
    static bool IsLive(const CWnd* wnd);
    static void SetTemporary(CWnd* wnd, HWND hwnd);
};

namespace afx {
// Installs the framework's pre-translation as the runtime's filter.
void InstallPreTranslateFilter();
void RemovePreTranslateFilter();
}  // namespace afx
