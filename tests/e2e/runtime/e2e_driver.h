// The one gtk driver of the end-to-end test program, shared by its suites.
#pragma once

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

}  // namespace e2e
