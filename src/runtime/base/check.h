// RT_CHECK(expr): a condition the runtime's own code guarantees (a window the
// runtime created and has not destroyed, a state the code cannot be in), not
// a check of outside input or of a caller's argument.
//
// When it is false, builds made for testing (LUMO_STOP_ON_BROKEN_INVARIANT,
// on for Debug, the sanitizer build and every build with the tests) stop at
// once with the expression, file and line, so that a test sees the fault
// where it happens. Other builds write the same line to stderr the first time
// that check fails, and go on: the macro yields false and the code at the
// check takes its safe path.
//
//     if (!RT_CHECK(window != nullptr))
//         return;
#pragma once

#include <atomic>

namespace rt {

#ifdef LUMO_STOP_ON_BROKEN_INVARIANT
inline constexpr bool kChecksStop = true;
#else
inline constexpr bool kChecksStop = false;
#endif

// Reports a failed check: with `stop`, writes it to stderr and aborts;
// otherwise writes it unless `reported` was already set (then sets it), and
// returns false.
bool ReportFailedCheck(bool stop, const char* expr, const char* file, int line, std::atomic<bool>& reported);

// The report of this build.
inline bool CheckFailed(const char* expr, const char* file, int line, std::atomic<bool>& reported)
{
    return ReportFailedCheck(kChecksStop, expr, file, line, reported);
}

}  // namespace rt

#define RT_CHECK(expr)                                                                   \
    (static_cast<bool>(expr) || [](const char* rtCheckExpr, const char* rtCheckFile, int rtCheckLine) { \
        static std::atomic<bool> rtCheckReported{false};                                \
        return ::rt::CheckFailed(rtCheckExpr, rtCheckFile, rtCheckLine, rtCheckReported); \
    }(#expr, __FILE__, __LINE__))
