// The report of a failed RT_CHECK.
#include "runtime/base/check.h"

#include <cstdio>
#include <cstdlib>

// Reports a failed condition on stderr, then either ends the process or hands back false.
bool rt::ReportFailedCheck(bool stop, const char* expr, const char* file, int line, std::atomic<bool>& reported)
{
    if (stop) {
        std::fprintf(stderr, "lumo runtime: check failed: %s at %s:%d\n", expr, file, line);
        std::fflush(stderr);
        std::abort();
    }
    // Reading and setting the flag is one atomic step, so threads failing together write one line.
    if (!reported.exchange(true))
        std::fprintf(stderr, "lumo runtime: check failed: %s at %s:%d (going on)\n", expr, file, line);
    return false;
}
