// The stuck-page probe: a page stuck in a script never starts the load it
// is asked for; its web process is asked for a trivial answer, and one that
// gives none in time is ended and the address loaded again in a new one.
#include "runtime/drivers/gtk/gtk_web_engine.h"
#include "runtime/shell/text.h"

namespace rt::gtk {

namespace {

// How long a load may take to start before the page's web process is asked
// whether it still answers, and how long it has to answer.
constexpr guint kLoadStartMs = 1500;
constexpr guint kProbeAnswerMs = 1500;

}  // namespace

void WebEngine::WatchLoadStart(const std::string& url)
{
    ++loadSerial_;
    ArmWatch(url);
}

void WebEngine::ArmWatch(const std::string& url)
{
    AfterLoad(kLoadStartMs, url, [](WebEngine* engine, const std::string& address) {
        if (engine->startedSerial_ == engine->loadSerial_)
            return;
        // A page that shows a dialog waits for the player's answer, as
        // long as the player likes; the load goes on (or not) after it.
        if (engine->DialogShown())
            engine->ArmWatch(address);
        else
            engine->ProbeStuck(address);
    });
}

void WebEngine::ProbeStuck(const std::string& url)
{
    struct Probe {
        std::weak_ptr<bool> alive;
        WebEngine* engine;
        std::uint64_t serial;
        std::string url;
        bool answered = false;
    };
    auto probe = std::make_shared<Probe>(Probe{alive_, this, loadSerial_, url});
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, kWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Probe>> held(static_cast<std::shared_ptr<Probe>*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error)
                g_error_free(error);
            (*held)->answered = true;
        },
        new std::shared_ptr<Probe>(probe));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kProbeAnswerMs,
        [](gpointer data) -> gboolean {
            auto& p = *static_cast<std::shared_ptr<Probe>*>(data);
            auto token = p->alive.lock();
            if (p->answered || !token || !*token || !p->engine->Live() || p->engine->loadSerial_ != p->serial ||
                p->engine->startedSerial_ == p->serial)
                return G_SOURCE_REMOVE;
            WebEngine* engine = p->engine;
            // A dialog came up meanwhile: the page waits for the player.
            if (engine->DialogShown()) {
                engine->ArmWatch(p->url);
                return G_SOURCE_REMOVE;
            }
            Report(text::Tr("the page %s does not respond; its web process is ended"),
                   browser::ShownAddress(p->url).c_str());
            webkit_web_view_terminate_web_process(engine->view_);
            engine->apiPending_ = true;
            webkit_web_view_load_uri(engine->view_, p->url.c_str());
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Probe>(probe), [](gpointer data) { delete static_cast<std::shared_ptr<Probe>*>(data); });
}

void WebEngine::EndIfUnresponsive()
{
    if (webkit_web_view_get_is_web_process_responsive(view_) || DialogShown())
        return;
    Report(text::Tr("the page %s does not respond; its web process is ended"),
           browser::ShownAddress(webkit_web_view_get_uri(view_) ? webkit_web_view_get_uri(view_) : "").c_str());
    webkit_web_view_terminate_web_process(view_);
}

}  // namespace rt::gtk
