// Runtime services that the framework and the tests use beside the public
// window functions: the pre-translation hook and state reset.
#pragma once

#include <cstdint>

#include "runtime/base/winapi.h"

namespace rt {

// The framework installs the thread's pre-translation (from the target window
// up through its parents, then the application). The runtime runs it for keys
// pressed inside a web view before the page sees them.
using MessageFilter = BOOL (*)(MSG* msg);
void SetPreTranslateFilter(MessageFilter filter);
BOOL RunPreTranslateFilter(MSG* msg);

// Watches every message a window procedure is given: `posted` is true for one
// taken from the queue (DispatchMessage), false for one sent (SendMessage).
// For tests that check the order of messages; nullptr: none.
using MessageWatch = void (*)(const MSG& msg, bool posted);
void SetMessageWatch(MessageWatch watch);

// Destroys every window and forgets queued messages, timers, capture and
// focus: each test starts from a clean window system.
void ResetWindowSystem();

// The exit code given to PostQuitMessage, once WM_QUIT has been seen.
int LastQuitCode();

// The earliest time (driver clock) at which a timer is due; UINT64_MAX: none.
std::uint64_t NextTimerDeadline();

}  // namespace rt

namespace rt {
// Called for every new window before its first message (WM_NCCREATE); the
// framework attaches its CWnd object here.
using CreateHook = void (*)(HWND hwnd, CREATESTRUCTW* cs);
void SetCreateHook(CreateHook hook);
}  // namespace rt
