// The application object, the thread's message loop and the program's entry.
#include <string>

#include "runtime/afx/afx_internal.h"
#include "runtime/afx/afxhtml.h"
#include "runtime/core/browser_host.h"
#include "runtime/core/runtime.h"
#include "runtime/shell/fileapi.h"
#include "runtime/shell/objbase.h"

namespace {

CWinApp* g_pApp = nullptr;

// The runtime runs this for keys pressed inside a web view, before the page
// sees them, and the message loop runs the same chain for every message.
BOOL FrameworkPreTranslate(MSG* msg)
{
    if (CWinThread* thread = AfxGetThread())
        return thread->PreTranslateMessage(msg);
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

// The program's name: the executable's file name without its extension.
std::wstring NameFromExecutable()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length < MAX_PATH ? length : 0);
    std::size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return name;
}

}  // namespace

namespace afx {
void InstallPreTranslateFilter() { rt::SetPreTranslateFilter(&FrameworkPreTranslate); }
void RemovePreTranslateFilter() { rt::SetPreTranslateFilter(nullptr); }
}  // namespace afx

// ---------------------------------------------------------------- CWinThread

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance()
{
    m_nExitCode = static_cast<int>(m_msgCur.wParam);
    return m_nExitCode;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    // From the message's window up through its parents (for a popup, its
    // owner), ending at the main window.
    CWnd* mainWnd = GetMainWnd();
    return CWnd::WalkPreTranslateTree(mainWnd ? mainWnd->m_hWnd : nullptr, msg);
}

BOOL CWinThread::PumpMessage()
{
    if (!::GetMessageW(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG)
{
    // Temporary wrappers made while handling the last messages go now.
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    rt::browser::CollectGarbage();
    return FALSE;
}

int CWinThread::Run()
{
    bool idle = true;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        while (idle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (m_msgCur.message != WM_PAINT) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// ---------------------------------------------------------------- CWinApp

const AFX_MSGMAP* CWinApp::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

CWinApp::CWinApp(LPCWSTR appName)
{
    g_pApp = this;
    m_hInstance = AfxGetInstanceHandle();
    m_strAppName = appName ? std::wstring(appName) : NameFromExecutable();
    m_pszAppName = m_strAppName.c_str();
    afx::InstallPreTranslateFilter();
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) {
        g_pApp = nullptr;
        afx::RemovePreTranslateFilter();
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

void CWinApp::OnHelp() {}

// ---------------------------------------------------------------- global access

CWinApp* AfxGetApp() { return g_pApp; }

CWinThread* AfxGetThread() { return g_pApp; }

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleW(nullptr); }

BOOL AfxEnableControlContainer() { return TRUE; }

BOOL AfxOleInit() { return SUCCEEDED(::OleInitialize(nullptr)) ? TRUE : FALSE; }

int AfxWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    afx::InstallPreTranslateFilter();
    // Hosted controls and the shell's objects need OLE on this thread.
    bool oleReady = AfxOleInit() != FALSE;

    int exitCode;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        exitCode = app->ExitInstance();
    } else {
        exitCode = app->Run();
    }
    if (oleReady)
        ::OleUninitialize();
    return exitCode;
}
