// The two services the framework asks of the window system beside the public
// window functions, on Windows: a hook that sees every new window of the
// thread before its first message, and the thread's pre-translation.
#pragma once

#include "runtime/base/winapi.h"

namespace rt {

// Called for every new window of the thread before its first message
// (WM_NCCREATE): a computer-based-training hook, installed once.
using CreateHook = void (*)(HWND hwnd, CREATESTRUCTW* cs);
void SetCreateHook(CreateHook hook);

// The framework's pre-translation. Every message of the thread, keys pressed
// in a hosted browser included, passes through the framework's own message
// loop here, which runs it; the filter is kept for callers outside the loop.
using MessageFilter = BOOL (*)(MSG* msg);
void SetPreTranslateFilter(MessageFilter filter);
BOOL RunPreTranslateFilter(MSG* msg);

}  // namespace rt
