// The driver in use by the window system.
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/driver.h"

namespace rt {
namespace {
Driver* g_driver = nullptr;
}

Driver& CurrentDriver()
{
    if (!g_driver) {
        std::fprintf(stderr, "lumo runtime: no driver set\n");
        std::abort();
    }
    return *g_driver;
}

void SetDriver(Driver* driver) { g_driver = driver; }

}  // namespace rt
