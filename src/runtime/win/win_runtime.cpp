// The window-system services of the framework on Windows: the creation hook
// over a computer-based-training hook, the thread's pre-translation, and
// dialog templates from the executable's resources.
#include "runtime/core/runtime.h"

namespace {

rt::CreateHook g_createHook = nullptr;
rt::MessageFilter g_preTranslate = nullptr;
thread_local HHOOK t_cbtHook = nullptr;

// HCBT_CREATEWND comes for every window of the thread after the window
// exists and before its first message.
LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && g_createHook != nullptr) {
        auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        g_createHook(reinterpret_cast<HWND>(wParam), create ? create->lpcs : nullptr);
    }
    return ::CallNextHookEx(t_cbtHook, code, wParam, lParam);
}

}  // namespace

namespace rt {

void SetCreateHook(CreateHook hook)
{
    g_createHook = hook;
    if (t_cbtHook == nullptr)
        t_cbtHook = ::SetWindowsHookExW(WH_CBT, &CbtProc, nullptr, ::GetCurrentThreadId());
}

void SetPreTranslateFilter(MessageFilter filter) { g_preTranslate = filter; }

BOOL RunPreTranslateFilter(MSG* msg) { return g_preTranslate != nullptr ? g_preTranslate(msg) : FALSE; }

}  // namespace rt

const DialogTemplate* FindDialogTemplate(UINT id)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (resource == nullptr)
        return nullptr;
    HGLOBAL data = ::LoadResource(module, resource);
    return data != nullptr ? static_cast<const DialogTemplate*>(::LockResource(data)) : nullptr;
}
