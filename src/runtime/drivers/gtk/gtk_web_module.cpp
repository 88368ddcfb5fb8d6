// What the web engine module hands the driver: its table, and the state it
// keeps for the process.
#include "runtime/drivers/gtk/gtk_web_module.h"

#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

WebState& WebModuleState()
{
    // Never destroyed with the other statics: the driver, which may itself
    // be one, drops its contents when it ends (Shutdown).
    static WebState* state = new WebState;
    return *state;
}

namespace {

std::unique_ptr<IBrowserEngine> CreateBrowser(TopLevel* tl, HWND host, IBrowserEvents* events)
{
    return std::make_unique<WebEngine>(tl, host, events);
}

void Shutdown()
{
    WebState& st = WebModuleState();
    st.cache.reset();
    st.profile.reset();
}

constexpr WebModule kTable{kWebModuleVersion, ChooseWebAcceleration, CreateBrowser, UrlCacheStoreOfProfile,
                           Shutdown};

}  // namespace
}  // namespace rt::gtk

extern "C" const rt::gtk::WebModule* lumo_web_module() { return &rt::gtk::kTable; }
