// The one gtk driver of the end-to-end test program, shared by its suites,
// and the message loop they run.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/base/winapi.h"
#include "runtime/core/driver.h"
#include "runtime/drivers/gtk/gtk_driver.h"

namespace e2e {

// Made and set as the driver in use on first call.
inline rt::gtk::GtkDriver& Driver()
{
    static rt::gtk::GtkDriver driver;
    rt::SetDriver(&driver);
    return driver;
}

// Runs the message loop until done() or the time (ms) is up; done()'s last answer.
template <class Done>
bool RunUntil(Done done, int ms)
{
    rt::Driver& d = rt::CurrentDriver();
    const std::uint64_t end = d.Now() + static_cast<std::uint64_t>(ms);
    while (!done() && d.Now() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        d.Wait(std::min<std::uint64_t>(end, d.Now() + 10));
    }
    return done();
}

}  // namespace e2e
