// The web engine module: the half of the gtk driver that makes web views
// (WebKitGTK), built as a shared module that the program loads at run time.
// The program's own executable links GTK only, so the dynamic loader has far
// less to bring in before `main`, and the launcher's face can be on screen
// while WebKit's libraries are still loading on a thread of their own
// (gtk_web_loader.cpp). The module uses the driver's and the runtime's
// functions from the executable, which exports them.
//
// The module and the executable are built together from one tree, so the
// table below may carry C++ types; `version` tells an old module from a new
// one all the same.
#pragma once

#include <memory>

#include "runtime/core/driver.h"

namespace rt::gtk {

struct TopLevel;

inline constexpr int kWebModuleVersion = 1;
// The module's file, next to the executable (the build folder) or in the
// program's folder under the library folder (an installed program).
inline constexpr const char* kWebModuleFile = "web-engine.so";
inline constexpr const char* kWebModuleEntry = "lumo_web_module";

struct WebModule {
    int version;
    // Runs on the loading thread once the module is in: set-up that needs
    // no display connection and no GTK (the probe of the display's GL).
    void (*prepare)();
    // A web view in the top-level window `tl`, for the host window `host`.
    std::unique_ptr<IBrowserEngine> (*createBrowser)(TopLevel* tl, HWND host, IBrowserEvents* events);
    // The website data as URL cache entries.
    IUrlCacheStore* (*urlCache)();
    // Drops the URL cache and the profile (the driver is ending).
    void (*shutdown)();
};

}  // namespace rt::gtk

// The module's one entry point: its table. Programs and tests that link the
// module's objects in get it without loading anything.
extern "C" const rt::gtk::WebModule* lumo_web_module();
