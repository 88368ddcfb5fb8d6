// The embedded browser: a WebKitWebView laid over a rectangle of its top-level
// window, reporting navigations, completed documents, titles, context menus
// and lost content processes to its host, and offering every key to the
// runtime before the page sees it.
//
// Per-document completion: a script runs in every frame of every document
// (in a world of its own, so pages cannot see or disturb it) and posts
// {url, top} to the driver from the window's 'load' event. That event fires
// once per document after it and its subresources (frames included) have
// loaded, so a page with two frames reports three documents, frames first.
//
// Which frame a navigation is for: WebKitGTK does not say in its policy
// decision. The same script posts the destination of each navigation that a
// document starts (the page's 'navigate' event, with the frame's name and
// whether it is the top document) just before WebKit asks for the decision;
// the decision takes the matching hint. Without one, a load asked for through
// this interface is the top document's, a redirect belongs to the top
// document while its load is still provisional, a history step to the top
// document's neighbouring entry is the top document's, and anything else (the
// first load of a frame) is a frame's. The 'navigate' event is part of a web
// feature that WebKitGTK ships switched off; the driver switches it on.
//
// Keys: the view's key handlers run before WebKit's. Each key is offered to
// rt::input::KeyFromBrowser first; a consumed key stops there and the page
// never sees it. WebKit sends a key press that the page left unhandled back
// through the window a second time; that copy was offered already, so it is
// only handed back to WebKit (which waits for it) and goes no further. A key
// that the runtime dispatches to the view while no native key is being
// offered is made into a native key event and sent to the view. Mouse buttons
// pressed on the page are offered to the runtime's pre-translation the same way.
//
// What a page gets of the engine: nothing behind the player's back. A page
// never writes a file (downloads are refused; one the player clicked for goes
// to the default browser), never opens a window of its own (a new window the
// player clicked for opens in the default browser, once per click), never
// prints, never goes fullscreen, and a file or link dropped on it never
// replaces it. The runtime decides new windows, downloads and printing
// (IBrowserEvents::OnPageRequest); "the player's input" is a button or key
// press on the view within the last second.
//
// A page that cannot be loaded is replaced by an error page of our own that
// says which address failed and why, with a button to try again; one line
// goes to stderr. So is an address that has given no answer within half a
// minute: a server that never answers would otherwise keep the view blank.
// The same script reports the top document's first content, for a host that
// shows a page before it has finished loading.
#include "runtime/drivers/gtk/gtk_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>

#include "runtime/shell/profile_storage.h"
#include "runtime/shell/shellapi.h"

namespace rt::gtk {

namespace {

constexpr const char* kWorld = "lumo";
constexpr const char* kPort = "lumoFrame";

constexpr const char* kFrameScript = R"JS(
(function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.lumoFrame;
  if (!port) return;
  var top = window.top === window;
  var frameName = function () { try { return String(window.name || ''); } catch (e) { return ''; } };
  window.addEventListener('load', function () {
    port.postMessage({ kind: 'loaded', url: String(document.URL), top: top, name: '' });
  });
  // A page brought back from the back/forward cache fires no load event.
  window.addEventListener('pageshow', function (e) {
    if (e.persisted) port.postMessage({ kind: 'loaded', url: String(document.URL), top: top, name: '' });
  });
  // The top document's first content: text, an image, a control or a frame
  // in its body, looked for as the parser adds nodes (the view may still be
  // hidden, so nothing waits for a paint); reported once.
  if (top) {
    var media = 'img,svg,canvas,video,iframe,input,button,select,textarea,object,embed';
    var observer = new MutationObserver(function () {
      var body = document.body;
      if (!body || (!String(body.innerText || '').trim() && !body.querySelector(media))) return;
      observer.disconnect();
      port.postMessage({ kind: 'content', url: String(document.URL), top: true, name: '' });
    });
    observer.observe(document, { childList: true, subtree: true, characterData: true });
  }
  if (window.navigation && window.navigation.addEventListener) {
    window.navigation.addEventListener('navigate', function (e) {
      port.postMessage({ kind: 'navigate', url: String(e.destination.url), top: top, name: frameName() });
    });
  }
})();
)JS";

// The document's own scroll bars go (the page still scrolls with wheel and keys).
constexpr const char* kNoScrollbars =
    "html, body { scrollbar-width: none !important; }"
    "html::-webkit-scrollbar, body::-webkit-scrollbar { display: none !important; width: 0 !important;"
    " height: 0 !important; }";

constexpr const char* kRefreshScrollbars = R"JS(
(function () {
  var refresh = function (doc) {
    var root = doc && doc.documentElement;
    if (!root) return;
    var overflow = root.style.overflow;
    root.style.overflow = 'hidden';
    void root.offsetHeight;
    root.style.overflow = overflow;
    for (var i = 0; i < doc.defaultView.frames.length; ++i) {
      try { refresh(doc.defaultView.frames[i].document); } catch (e) {}
    }
  };
  refresh(document);
})();
)JS";

// How long a navigation hint waits for its policy decision.
constexpr gint64 kHintLifetimeUs = 5 * G_USEC_PER_SEC;
// How long a press on the view counts as the player's reason for what the
// page asks next, and how long after a drop a navigation counts as the drop's.
constexpr gint64 kGestureLifetimeUs = G_USEC_PER_SEC;
constexpr gint64 kDropLifetimeUs = G_USEC_PER_SEC;
// How long a load may take to start before the page's web process is asked
// whether it still answers, and how long it has to answer.
constexpr guint kLoadStartMs = 1500;
constexpr guint kProbeAnswerMs = 1500;
// How long an address may take to answer before its load fails.
constexpr guint kAnswerMs = 30000;

// Text made safe inside HTML, and inside a JavaScript string in HTML.
std::string HtmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string ScriptString(const std::string& text)
{
    // Every character that is not plain ASCII, or could end the string or
    // the element, is written as a \u escape.
    gchar* valid = g_utf8_make_valid(text.c_str(), -1);
    std::string out = "\"";
    for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && c != '\'') {
            out += static_cast<char>(c);
            continue;
        }
        auto unit = [&out](unsigned u) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%04x", u & 0xFFFFu);
            out += buf;
        };
        if (c > 0xFFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    g_free(valid);
    return out + "\"";
}

// Why an HTTP error with an empty answer shows our error page.
std::string ErrorReason(guint status)
{
    const char* phrase = soup_status_get_phrase(status);
    return "HTTP " + std::to_string(status) + (phrase ? std::string(" ") + phrase : std::string()) +
           ", with an empty page";
}

// The page shown in place of one that could not be loaded: white, readable,
// what failed and why, and a button that tries the address again.
std::string ErrorPage(const std::string& url, const std::string& reason)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>\u9875\u9762\u65e0\u6cd5\u6253\u5f00</title>"
           "<style>html,body{background:#fff;color:#222;margin:0;font:15px/1.5 'Liberation Sans',Arial,"
           "'WenQuanYi Micro Hei',sans-serif}main{margin:48px auto;max-width:560px;padding:0 24px}"
           "h1{font-size:20px;margin:0 0 12px}p{margin:8px 0;word-break:break-all}.why{color:#a01010}"
           "button{margin-top:16px;font:inherit;padding:6px 20px}</style></head><body><main>"
           "<h1>\u9875\u9762\u65e0\u6cd5\u6253\u5f00 (The page could not be loaded)</h1>"
           "<p>" + HtmlText(url) + "</p><p class=\"why\">" + HtmlText(reason) + "</p>"
           "<button id=\"retry\" onclick=\"location.replace(" + HtmlText(ScriptString(url)) +
           ")\">\u91cd\u8bd5 (Retry)</button></main></body></html>";
}

std::string PropertyString(JSCValue* object, const char* name)
{
    std::string out;
    if (!jsc_value_object_has_property(object, name))
        return out;
    JSCValue* value = jsc_value_object_get_property(object, name);
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        out = text ? text : "";
        g_free(text);
    }
    g_object_unref(value);
    return out;
}

bool PropertyBool(JSCValue* object, const char* name)
{
    if (!jsc_value_object_has_property(object, name))
        return false;
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool out = jsc_value_to_boolean(value);
    g_object_unref(value);
    return out;
}

WebKitSettings* NewSettings()
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The windows keep their fixed size and place: a fullscreen request
    // fails and the page gets its error event.
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    // GL compositing and canvas drawing as suit the display's GL: the engine's
    // defaults on a GPU, drawing in software otherwise (gtk_accel.cpp).
    ApplyWebAcceleration(settings);
    // The 'navigate' event tells which frame a navigation is for.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
    return settings;
}

}  // namespace

// ---------------------------------------------------------------- profile

namespace {
void DownloadStarted(WebKitDownload* download);
}

WebProfile::~WebProfile()
{
    if (context)
        g_object_unref(context);
    if (data)
        g_object_unref(data);
}

namespace {
// Makes the folder (mode 0700) and says on stderr when the program cannot
// write into it.
bool WritableFolder(const std::string& path, const char* what)
{
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        Report("the %s folder %s cannot be made: %s", what, path.c_str(), g_strerror(errno));
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        Report("the %s folder %s is not writable: %s", what, path.c_str(), g_strerror(errno));
        return false;
    }
    return true;
}
}  // namespace

WebProfile& Profile()
{
    DriverState& st = Instance().State();
    if (!st.profile) {
        auto profile = std::make_unique<WebProfile>();
        // This copy's folders (a second copy has its own), or nothing on disk
        // when the disk is too full to open the saved storage without loss.
        const shell::ProfileStorage& storage = shell::ChooseProfileStorage();
        const std::string dataDir = storage.data.string();
        const std::string cacheDir = storage.cache.string();
        const bool dataWritable = !storage.temporary && WritableFolder(dataDir, "profile");
        if (!storage.temporary)
            WritableFolder(cacheDir, "cache");
        profile->data = storage.temporary
                            ? webkit_website_data_manager_new_ephemeral()
                            : webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                              "base-cache-directory", cacheDir.c_str(), nullptr);
        profile->context = webkit_web_context_new_with_website_data_manager(profile->data);
        // Whatever starts a download (a link with a download attribute, a
        // menu item, the engine itself), no file is written: it is cancelled
        // before a destination is chosen.
        g_signal_connect(profile->context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d) {
                             g_signal_connect(d, "decide-destination",
                                              G_CALLBACK(+[](WebKitDownload* dl, gchar*) -> gboolean {
                                                  webkit_download_cancel(dl);
                                                  return TRUE;
                                              }),
                                              nullptr);
                             DownloadStarted(d);
                         }),
                         nullptr);
        const std::string cookieFile = dataDir + "/cookies.sqlite";
        if (dataWritable) {
            const int fd = ::open(cookieFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                Report("cookies are not kept after the program ends: cannot write %s: %s", cookieFile.c_str(),
                       g_strerror(errno));
            else
                ::close(fd);
        } else if (!storage.temporary) {
            Report("cookies are not kept after the program ends: the profile folder %s is not writable",
                   dataDir.c_str());
        }
        if (!storage.temporary)
            webkit_cookie_manager_set_persistent_storage(
                webkit_website_data_manager_get_cookie_manager(profile->data), cookieFile.c_str(),
                WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        st.profile = std::move(profile);
    }
    return *st.profile;
}

// ---------------------------------------------------------------- engine

namespace {

class WebEngine final : public IBrowserEngine {
public:
    WebEngine(TopLevel* tl, HWND host, IBrowserEvents* events);
    ~WebEngine() override;

    void Navigate(const std::wstring& url) override;
    void Reload() override;
    void Stop() override;
    void SetBounds(const RECT& rect) override;
    void SetVisible(bool visible) override;
    void SetScrollbarsHidden(bool hidden) override;
    void Focus() override;
    void DeliverKey(const MSG& msg) override;
    std::wstring Url() const override;
    std::wstring Title() const override;
    // A download the engine started: refused, or handed to the default
    // browser when the player asked for it.
    void RequestDownload(const std::string& url) { Ask(PageRequest::Download, url, Gesture()); }

private:
    struct Hint {
        std::string url;
        bool top = false;
        std::string name;
        gint64 when = 0;
    };

    bool Live() const { return view_ && !destroyed_; }
    // The player's latest press on the view, if recent enough to count as
    // the reason for what the page asks now; 0 otherwise.
    std::uint64_t Gesture() const;
    void NoteInput();
    // Asks the runtime about a page's request (synchronously).
    bool Ask(PageRequest kind, const std::string& url, std::uint64_t gesture);
    // A web process that no longer answers (a page stuck in a script) is
    // ended before a new load, which then starts in a new one.
    void EndIfUnresponsive();
    void StartLoad(const std::string& url, bool reload);
    // Calls check after ms while the load `serial` is still the latest.
    void AfterLoad(guint ms, std::uint64_t serial, const std::string& url,
                   void (*check)(WebEngine*, const std::string&));
    void ProbeStuck(const std::string& url);
    void ShowError(const std::string& url, const std::string& reason);
    void CheckEmptyError();
    void Classify(const char* url, WebKitNavigationAction* action, bool* top, std::string* frameName);
    void RememberBounce(const GdkEventKey* e);

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, WebEngine*);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, WebEngine*);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, WebEngine*);
    static void OnTitle(GObject*, GParamSpec*, WebEngine*);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, WebEngine*);
    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebEngine*);
    static gboolean OnKey(GtkWidget*, GdkEventKey*, WebEngine*);
    static gboolean OnButton(GtkWidget*, GdkEventButton*, WebEngine*);
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, WebEngine*);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, WebEngine*);
    static gboolean OnEnterFullscreen(WebKitWebView*, WebEngine*);
    // WebKit's own drop handler is connected first and stops the signal, so
    // drops are noted by an emission hook, which runs before every handler.
    static void WatchDrops();
    static gboolean OnDragDrop(GSignalInvocationHint*, guint, const GValue*, gpointer);
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult*, WebEngine*);
    static void OnDestroy(GtkWidget*, WebEngine*);

    HWND topLevel_;
    HWND host_;
    IBrowserEvents* events_;
    WebKitWebView* view_ = nullptr;  // our own reference
    WebKitUserContentManager* content_ = nullptr;
    WebKitUserStyleSheet* noScrollbars_ = nullptr;
    GdkRectangle* bounds_ = nullptr;  // owned by the view (its "lumo-bounds" data)
    bool destroyed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::deque<Hint> hints_;
    bool apiPending_ = false;       // a load asked for through Navigate or Reload
    bool mainProvisional_ = false;  // the top document's load has started, not committed
    bool keyPending_ = false;       // a native key is being offered to the runtime
    bool synthesising_ = false;

    std::uint64_t inputSerial_ = 0;  // presses of the player on the view
    gint64 inputTime_ = 0;
    gint64 dropTime_ = 0;            // when something was last dropped on the view
    std::uint32_t consumedButtons_ = 0;  // presses the runtime took: their releases go too
    std::string errorUrl_;           // the error page for this address is being loaded
    std::string errorShown_;         // the error page shows for this address
    bool loadingError_ = false;      // the load starting now is our error page
    std::uint64_t loadSerial_ = 0;     // loads asked for through this interface
    std::uint64_t startedSerial_ = 0;  // the last of them whose load has started
    std::uint64_t answeredSerial_ = 0;  // the last of them whose answer has begun (or that failed)
};

// The engine of a web view, for the context's download signal.
constexpr const char* kEngineKey = "lumo-engine";

WebEngine::WebEngine(TopLevel* tl, HWND host, IBrowserEvents* events)
    : topLevel_(tl->hwnd), host_(host), events_(events)
{
    WebProfile& profile = Profile();
    content_ = webkit_user_content_manager_new();
    g_signal_connect(content_, "script-message-received::lumoFrame", G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content_, kPort, kWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kFrameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = NewSettings();
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile.context,
                                                           "user-content-manager", content_, "settings", settings,
                                                           nullptr)));
    g_object_unref(settings);
    // White where the page paints nothing, as a browser shows it: never the
    // window's artwork, the desktop or an earlier page underneath.
    const GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(view_, &white);

    bounds_ = g_new0(GdkRectangle, 1);
    g_object_set_data_full(G_OBJECT(view_), "lumo-bounds", bounds_, g_free);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    // Before WebKit's own handlers: the runtime sees every key first.
    g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(view_, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
    WatchDrops();
    g_object_set_data(G_OBJECT(view_), kEngineKey, this);
    g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroy), this);

    // Created hidden; the host shows and places it.
    gtk_overlay_add_overlay(GTK_OVERLAY(tl->overlay), GTK_WIDGET(view_));
}

WebEngine::~WebEngine()
{
    *alive_ = false;
    auto& bounces = Instance().State().bounces;
    bounces.erase(std::remove_if(bounces.begin(), bounces.end(),
                                 [this](const PendingBounce& b) { return b.view == GTK_WIDGET(view_); }),
                  bounces.end());
    g_signal_handlers_disconnect_by_data(content_, this);
    if (view_) {
        g_object_set_data(G_OBJECT(view_), kEngineKey, nullptr);
        g_signal_handlers_disconnect_by_data(view_, this);
        if (!destroyed_)
            gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
    }
    if (noScrollbars_)
        webkit_user_style_sheet_unref(noScrollbars_);
    g_object_unref(content_);
}

void WebEngine::OnDestroy(GtkWidget* widget, WebEngine* self)
{
    self->destroyed_ = true;
    auto& bounces = Instance().State().bounces;
    bounces.erase(std::remove_if(bounces.begin(), bounces.end(),
                                 [widget](const PendingBounce& b) { return b.view == widget; }),
                  bounces.end());
}

void WebEngine::Navigate(const std::wstring& url)
{
    if (!Live())
        return;
    const std::string address = ToUtf8(url);
    Trace("navigate %s", address.c_str());
    StartLoad(address, false);
}

void WebEngine::Reload()
{
    if (!Live())
        return;
    const char* uri = webkit_web_view_get_uri(view_);
    Trace("reload %s", uri ? uri : "");
    StartLoad(uri ? uri : "", true);
}

void WebEngine::StartLoad(const std::string& url, bool reload)
{
    EndIfUnresponsive();
    apiPending_ = true;
    errorUrl_.clear();
    errorShown_.clear();
    if (reload)
        webkit_web_view_reload(view_);
    else
        webkit_web_view_load_uri(view_, url.c_str());
    // A page stuck in a script never starts the load: its web process is
    // asked for a trivial answer, and one that gives none in time is ended
    // and the address loaded again in a new one. An address that has not
    // answered in time gets the error page.
    const std::uint64_t serial = ++loadSerial_;
    AfterLoad(kLoadStartMs, serial, url, [](WebEngine* engine, const std::string& address) {
        if (engine->startedSerial_ != engine->loadSerial_)
            engine->ProbeStuck(address);
    });
    AfterLoad(kAnswerMs, serial, url, [](WebEngine* engine, const std::string& address) {
        // Still loading: a load that was stopped or turned away waits for no answer.
        if (engine->answeredSerial_ == engine->loadSerial_ || !webkit_web_view_is_loading(engine->view_))
            return;
        webkit_web_view_stop_loading(engine->view_);
        engine->ShowError(address, "no answer within " + std::to_string(kAnswerMs / 1000) + " s");
    });
}

void WebEngine::AfterLoad(guint ms, std::uint64_t serial, const std::string& url,
                          void (*check)(WebEngine*, const std::string&))
{
    struct Watch {
        std::weak_ptr<bool> alive;
        WebEngine* engine;
        std::uint64_t serial;
        std::string url;
        void (*check)(WebEngine*, const std::string&);
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            auto token = watch->alive.lock();
            if (token && *token && watch->engine->Live() && watch->engine->loadSerial_ == watch->serial)
                watch->check(watch->engine, watch->url);
            return G_SOURCE_REMOVE;
        },
        new Watch{alive_, this, serial, url, check}, [](gpointer data) { delete static_cast<Watch*>(data); });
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
            Report("the page %s does not respond; its web process is ended", p->url.c_str());
            webkit_web_view_terminate_web_process(engine->view_);
            engine->apiPending_ = true;
            webkit_web_view_load_uri(engine->view_, p->url.c_str());
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Probe>(probe), [](gpointer data) { delete static_cast<std::shared_ptr<Probe>*>(data); });
}

void WebEngine::EndIfUnresponsive()
{
    if (webkit_web_view_get_is_web_process_responsive(view_))
        return;
    Report("the page %s does not respond; its web process is ended",
           webkit_web_view_get_uri(view_) ? webkit_web_view_get_uri(view_) : "");
    webkit_web_view_terminate_web_process(view_);
}

std::uint64_t WebEngine::Gesture() const
{
    if (inputSerial_ == 0 || g_get_monotonic_time() - inputTime_ > kGestureLifetimeUs)
        return 0;
    return inputSerial_;
}

void WebEngine::NoteInput()
{
    ++inputSerial_;
    inputTime_ = g_get_monotonic_time();
}

bool WebEngine::Ask(PageRequest kind, const std::string& url, std::uint64_t gesture)
{
    bool granted = false;
    std::weak_ptr<bool> alive = alive_;
    IBrowserEvents* events = events_;
    const std::wstring wide = FromUtf8(url.c_str());
    ToRuntime([&] {
        if (auto token = alive.lock(); token && *token)
            granted = events->OnPageRequest(kind, wide, gesture);
    });
    return granted;
}

void WebEngine::Stop()
{
    if (Live())
        webkit_web_view_stop_loading(view_);
}

void WebEngine::SetBounds(const RECT& r)
{
    if (!Live())
        return;
    bounds_->x = r.left;
    bounds_->y = r.top;
    bounds_->width = std::max<int>(0, r.right - r.left);
    bounds_->height = std::max<int>(0, r.bottom - r.top);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
        gtk_widget_queue_resize(parent);
}

void WebEngine::SetVisible(bool visible)
{
    if (Live())
        gtk_widget_set_visible(GTK_WIDGET(view_), visible);
}

void WebEngine::SetScrollbarsHidden(bool hidden)
{
    if (!Live() || hidden == (noScrollbars_ != nullptr))
        return;
    if (hidden) {
        noScrollbars_ = webkit_user_style_sheet_new(kNoScrollbars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(content_, noScrollbars_);
    } else {
        webkit_user_content_manager_remove_style_sheet(content_, noScrollbars_);
        webkit_user_style_sheet_unref(noScrollbars_);
        noScrollbars_ = nullptr;
    }
    // WebKit keeps a document's scroll bars as they were made; dropping and
    // restoring the root's overflow makes the loaded documents make them again.
    webkit_web_view_evaluate_javascript(view_, kRefreshScrollbars, -1, kWorld, nullptr, nullptr, nullptr, nullptr);
}

void WebEngine::Focus()
{
    if (Live())
        gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebEngine::DeliverKey(const MSG& msg)
{
    // The usual case: the runtime let through the native key that is being
    // offered right now, which goes on to WebKit when KeyFromBrowser returns.
    if (keyPending_ || !Live())
        return;
    // A key that came from elsewhere: make a native one and send it through
    // the window to the view, which takes the focus for it.
    bool down;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;  // characters come with their key press
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    if (!GTK_IS_WINDOW(toplevel) || !gtk_widget_get_mapped(GTK_WIDGET(view_)))
        return;
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    if (gtk_window_get_focus(GTK_WINDOW(toplevel)) != GTK_WIDGET(view_))
        return;
    const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    GdkEvent* event = MakeKeyEvent(static_cast<UINT>(msg.wParam), down, alt, gtk_widget_get_window(toplevel));
    if (!event)
        return;
    synthesising_ = true;
    gtk_main_do_event(event);
    synthesising_ = false;
    gdk_event_free(event);
}

std::wstring WebEngine::Url() const
{
    return Live() ? FromUtf8(webkit_web_view_get_uri(view_)) : std::wstring();
}

std::wstring WebEngine::Title() const
{
    return Live() ? FromUtf8(webkit_web_view_get_title(view_)) : std::wstring();
}

// ---------------------------------------------------------------- navigation

void WebEngine::Classify(const char* url, WebKitNavigationAction* action, bool* top, std::string* frameName)
{
    const gint64 now = g_get_monotonic_time();
    while (!hints_.empty() && now - hints_.front().when > kHintLifetimeUs)
        hints_.pop_front();
    const char* target = webkit_navigation_action_get_frame_name(action);
    *frameName = target ? target : "";

    if (webkit_navigation_action_is_redirect(action)) {
        *top = mainProvisional_;
        return;
    }
    auto hint = std::find_if(hints_.begin(), hints_.end(), [url](const Hint& h) { return h.url == url; });
    if (hint != hints_.end()) {
        *top = hint->top;
        if (!hint->top && !hint->name.empty())
            *frameName = hint->name;
        hints_.erase(hint);
        return;
    }
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    if (apiPending_ && (type == WEBKIT_NAVIGATION_TYPE_OTHER || type == WEBKIT_NAVIGATION_TYPE_RELOAD)) {
        apiPending_ = false;
        *top = true;
        return;
    }
    if (type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
        for (WebKitBackForwardListItem* item :
             {webkit_back_forward_list_get_back_item(list), webkit_back_forward_list_get_forward_item(list)}) {
            if (item && g_strcmp0(webkit_back_forward_list_item_get_uri(item), url) == 0) {
                *top = true;
                return;
            }
        }
    }
    *top = false;
}

gboolean WebEngine::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   WebEngine* self)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A response the engine would save to a file rather than show: no
        // file is written; one the player clicked for goes to the default
        // browser, which has a download interface of its own.
        WebKitResponsePolicyDecision* rd = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
        // The server has answered, even if its page never ends.
        if (webkit_response_policy_decision_is_main_frame_main_resource(rd))
            self->answeredSerial_ = self->loadSerial_;
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        // An HTTP error that says it has no body would show an empty page:
        // our error page instead, without loading the empty one first.
        const guint status = webkit_uri_response_get_status_code(response);
        if (status >= 400 && webkit_response_policy_decision_is_main_frame_main_resource(rd) && headers &&
            g_strcmp0(soup_message_headers_get_one(headers, "Content-Length"), "0") == 0) {
            const char* uri = webkit_uri_response_get_uri(response);
            webkit_policy_decision_ignore(decision);
            self->ShowError(uri ? uri : "", ErrorReason(status));
            return TRUE;
        }
        const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
        const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
        if (!attachment && webkit_response_policy_decision_is_mime_type_supported(rd))
            return FALSE;
        const char* uri = webkit_uri_response_get_uri(response);
        self->Ask(PageRequest::Download, uri ? uri : "", self->Gesture());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const std::uint64_t gesture = webkit_navigation_action_is_user_gesture(action) ? self->Gesture() : 0;
    // Our own error page for the address that failed goes straight in.
    if (!newWindow && !self->errorUrl_.empty() && url == self->errorUrl_) {
        self->errorUrl_.clear();
        self->loadingError_ = true;
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const bool hinted = std::any_of(self->hints_.begin(), self->hints_.end(),
                                    [&url](const Hint& h) { return h.url == url; });
    bool top = true;
    std::string frameName;
    if (newWindow) {
        const char* target = webkit_navigation_action_get_frame_name(action);
        frameName = target ? target : "";
    } else {
        self->Classify(url.c_str(), action, &top, &frameName);
    }
    // Something dropped on a page that does not take drops would replace the
    // page with the dropped file or link: a drop never navigates the view.
    // The engine's own load of a drop comes without a hint from the page.
    if (!newWindow && !self->apiPending_ &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
        g_get_monotonic_time() - self->dropTime_ <= kDropLifetimeUs && !hinted) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // The decision may wait (while the driver runs a nested loop); it is kept
    // until the host has answered.
    g_object_ref(decision);
    std::weak_ptr<bool> alive = self->alive_;
    IBrowserEvents* events = self->events_;
    ToRuntime([=] {
        bool cancel = true;
        if (auto token = alive.lock(); token && *token)
            cancel = events->OnBeforeNavigate(FromUtf8(url.c_str()), top, FromUtf8(frameName.c_str()));
        Trace("%s %s%s: %s", top ? "page" : "frame", url.c_str(), newWindow ? " (new window)" : "",
              cancel ? "stopped by the program" : newWindow ? "not opened here" : "allowed");
        // A page may not open windows of its own; a link the player follows
        // into a new window goes to the default browser instead, if the
        // runtime allows it.
        if (cancel || newWindow)
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        if (newWindow && !cancel) {
            if (auto token = alive.lock(); token && *token)
                events->OnPageRequest(PageRequest::NewWindow, FromUtf8(url.c_str()), gesture);
        }
        g_object_unref(decision);
    });
    return TRUE;
}

void WebEngine::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, WebEngine* self)
{
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Any load but our error page's ends the error page.
        if (!self->loadingError_)
            self->errorShown_.clear();
        self->loadingError_ = false;
        self->startedSerial_ = self->loadSerial_;
        self->mainProvisional_ = true;
        break;
    case WEBKIT_LOAD_REDIRECTED: self->mainProvisional_ = true; break;
    case WEBKIT_LOAD_COMMITTED:
        self->mainProvisional_ = false;
        self->apiPending_ = false;
        self->answeredSerial_ = self->loadSerial_;
        break;
    case WEBKIT_LOAD_FINISHED:
        self->mainProvisional_ = false;
        self->CheckEmptyError();
        break;
    }
}

gboolean WebEngine::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, WebEngine* self)
{
    self->mainProvisional_ = false;
    // Our own stops and cancelled navigations are not failures; a response
    // that became a download (refused or handed on) leaves the page as it was.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return FALSE;
    self->ShowError(failingUri ? failingUri : "", error && error->message ? error->message : "unknown error");
    return TRUE;
}

void WebEngine::ShowError(const std::string& url, const std::string& reason)
{
    Report("could not load %s: %s", url.c_str(), reason.c_str());
    std::weak_ptr<bool> alive = alive_;
    IBrowserEvents* events = events_;
    const std::wstring wideUrl = FromUtf8(url.c_str());
    const std::wstring wideReason = FromUtf8(reason.c_str());
    ToRuntime([=] {
        if (auto token = alive.lock(); token && *token)
            events->OnLoadFailed(wideUrl, wideReason);
    });
    if (!Live())
        return;
    errorUrl_ = url;
    errorShown_ = url;
    webkit_web_view_load_alternate_html(view_, ErrorPage(url, reason).c_str(), url.c_str(), nullptr);
}

// An HTTP error whose answer has no body shows nothing at all: it is shown
// as a failed load instead.
void WebEngine::CheckEmptyError()
{
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // Our error page keeps the failed answer as its main resource.
    if (!response || webkit_uri_response_get_status_code(response) < 400 ||
        errorShown_ == webkit_web_resource_get_uri(resource))
        return;
    struct Check {
        std::weak_ptr<bool> alive;
        WebEngine* engine;
        std::string url;
        std::string reason;
    };
    const guint status = webkit_uri_response_get_status_code(response);
    const char* uri = webkit_web_resource_get_uri(resource);
    auto* check = new Check{alive_, this, uri ? uri : "", ErrorReason(status)};
    webkit_web_resource_get_data(
        resource, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Check> held(static_cast<Check*>(data));
            gsize length = 0;
            GError* error = nullptr;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
            // The engine hands an empty body over as one NUL byte.
            if (length == 1 && bytes && bytes[0] == 0)
                length = 0;
            g_free(bytes);
            if (error)
                g_error_free(error);
            auto token = held->alive.lock();
            if (!token || !*token || length > 0)
                return;
            // Only while the view still shows that address.
            const char* now = webkit_web_view_get_uri(held->engine->view_);
            if (now && held->url == now && held->engine->errorShown_ != held->url)
                held->engine->ShowError(held->url, held->reason);
        },
        check);
}

void WebEngine::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, WebEngine* self)
{
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_object(value))
        return;
    const std::string kind = PropertyString(value, "kind");
    const std::string url = PropertyString(value, "url");
    const bool top = PropertyBool(value, "top");
    if (kind == "navigate") {
        self->hints_.push_back(Hint{url, top, PropertyString(value, "name"), g_get_monotonic_time()});
        while (self->hints_.size() > 32)
            self->hints_.pop_front();
    } else if (kind == "content") {
        std::weak_ptr<bool> alive = self->alive_;
        IBrowserEvents* events = self->events_;
        ToRuntime([=] {
            if (auto token = alive.lock(); token && *token)
                events->OnFirstContent(FromUtf8(url.c_str()));
        });
    } else if (kind == "loaded") {
        std::weak_ptr<bool> alive = self->alive_;
        IBrowserEvents* events = self->events_;
        ToRuntime([=] {
            if (auto token = alive.lock(); token && *token)
                events->OnDocumentComplete(FromUtf8(url.c_str()), top);
        });
    }
}

void WebEngine::OnTitle(GObject*, GParamSpec*, WebEngine* self)
{
    const std::wstring title = FromUtf8(webkit_web_view_get_title(self->view_));
    std::weak_ptr<bool> alive = self->alive_;
    IBrowserEvents* events = self->events_;
    ToRuntime([=] {
        if (auto token = alive.lock(); token && *token)
            events->OnTitleChanged(title);
    });
}

gboolean WebEngine::OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult*, WebEngine* self)
{
    // No item that saves something to a file.
    for (GList* item = webkit_context_menu_get_items(menu); item;) {
        GList* next = item->next;
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            webkit_context_menu_remove(menu, entry);
            break;
        default:
            break;
        }
        item = next;
    }
    if (InNestedLoop())
        return TRUE;
    // The point in view coordinates: the event's screen point less the view's origin.
    POINT pt{0, 0};
    gdouble rootX = 0, rootY = 0;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    if (!(event && gdk_event_get_root_coords(event, &rootX, &rootY))) {
        gint x = 0, y = 0;
        gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())),
                                nullptr, &x, &y);
        rootX = x;
        rootY = y;
    }
    if (window) {
        gint ox = 0, oy = 0;
        gdk_window_get_origin(window, &ox, &oy);
        pt = POINT{static_cast<LONG>(rootX) - ox, static_cast<LONG>(rootY) - oy};
    }
    bool suppress = false;
    IBrowserEvents* events = self->events_;
    ToRuntime([&] { suppress = events->OnContextMenu(pt); });
    return suppress ? TRUE : FALSE;
}

void WebEngine::OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebEngine* self)
{
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    std::weak_ptr<bool> alive = self->alive_;
    IBrowserEvents* events = self->events_;
    ToRuntime([=] {
        if (auto token = alive.lock(); token && *token)
            events->OnProcessGone();
    });
}

// ---------------------------------------------------------------- keys and focus

void WebEngine::RememberBounce(const GdkEventKey* e)
{
    // Only presses the page leaves unhandled come back.
    if (e->type != GDK_KEY_PRESS)
        return;
    auto& bounces = Instance().State().bounces;
    bounces.push_back(PendingBounce{KeyStamp::Of(e), GTK_WIDGET(view_)});
    while (bounces.size() > 32)
        bounces.pop_front();
}

gboolean WebEngine::OnKey(GtkWidget* widget, GdkEventKey* e, WebEngine* self)
{
    // WebKit's second delivery of a key the page did not handle: WebKit must
    // see it (it expects it back), then the overlay above or the window's own
    // handler drops it.
    auto& bounces = Instance().State().bounces;
    const KeyStamp stamp = KeyStamp::Of(e);
    auto bounce = std::find_if(bounces.begin(), bounces.end(),
                               [&](const PendingBounce& b) { return b.view == widget && b.stamp == stamp; });
    if (bounce != bounces.end()) {
        bounces.erase(bounce);
        return FALSE;
    }
    if (self->synthesising_) {
        self->RememberBounce(e);
        return FALSE;
    }
    // While the driver waits for the engine inside a call of the runtime, the
    // key is held and sent through the window again afterwards.
    if (InNestedLoop()) {
        GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
        ToRuntime([copy] {
            gtk_main_do_event(copy);
            gdk_event_free(copy);
        });
        return TRUE;
    }
    KeyInfo key;
    if (!TranslateKey(e, &key)) {
        self->RememberBounce(e);
        return FALSE;
    }
    std::shared_ptr<bool> alive = self->alive_;
    const HWND host = self->host_;
    bool pass = true;
    self->keyPending_ = true;
    ToRuntime([&] { pass = input::KeyFromBrowser(host, key.vk, key.down, key.alt, key.ch); });
    if (!*alive)
        return TRUE;  // the view went away meanwhile
    self->keyPending_ = false;
    if (!pass)
        return TRUE;  // consumed: the page never sees it
    if (e->type == GDK_KEY_PRESS)
        self->NoteInput();
    self->RememberBounce(e);
    return FALSE;
}

gboolean WebEngine::OnButton(GtkWidget*, GdkEventButton* e, WebEngine* self)
{
    if (e->button < 1 || e->button > 3 || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE))
        return FALSE;
    const bool down = e->type == GDK_BUTTON_PRESS;
    if (down) {
        // A click into a page focuses its window, as a window manager would;
        // the runtime hears of it through the focus change.
        DriverState& st = Instance().State();
        if (TopLevel* tl = st.Find(self->topLevel_); tl && !tl->active)
            FocusWindow(st, self->topLevel_);
    }
    if (InNestedLoop())
        return FALSE;
    const input::Button button = e->button == 1   ? input::Button::Left
                                 : e->button == 3 ? input::Button::Right
                                                  : input::Button::Middle;
    const std::uint32_t bit = 1u << e->button;
    // The release of a press the runtime took goes with it.
    if (!down && (self->consumedButtons_ & bit)) {
        self->consumedButtons_ &= ~bit;
        return TRUE;
    }
    std::shared_ptr<bool> alive = self->alive_;
    const HWND host = self->host_;
    const POINT screen{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
    bool pass = true;
    ToRuntime([&] { pass = input::MouseFromBrowser(host, screen, button, down); });
    if (!*alive)
        return TRUE;
    if (!pass) {
        if (down)
            self->consumedButtons_ |= bit;
        return TRUE;  // the page never sees it
    }
    if (down)
        self->NoteInput();
    return FALSE;
}

gboolean WebEngine::OnPrint(WebKitWebView*, WebKitPrintOperation*, WebEngine* self)
{
    // TRUE: no print dialog unless the runtime allows printing.
    const char* uri = webkit_web_view_get_uri(self->view_);
    return self->Ask(PageRequest::Print, uri ? uri : "", self->Gesture()) ? FALSE : TRUE;
}

gboolean WebEngine::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog*, WebEngine*)
{
    // Alerts and questions show inside their view. A view the player cannot
    // see (the login page after the hand-off) shows none: the dialog is
    // answered at once as if dismissed.
    return gtk_widget_is_visible(GTK_WIDGET(view)) && gtk_widget_get_mapped(GTK_WIDGET(view)) ? FALSE : TRUE;
}

gboolean WebEngine::OnEnterFullscreen(WebKitWebView*, WebEngine*)
{
    return TRUE;  // the windows keep their size and place
}

void WebEngine::WatchDrops()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, &WebEngine::OnDragDrop, nullptr,
                               nullptr);
}

gboolean WebEngine::OnDragDrop(GSignalInvocationHint*, guint count, const GValue* params, gpointer)
{
    auto* widget = count > 0 && G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
    if (auto* self = widget ? static_cast<WebEngine*>(g_object_get_data(widget, kEngineKey)) : nullptr)
        self->dropTime_ = g_get_monotonic_time();
    return TRUE;  // stay hooked; the page still receives its drop events
}

void DownloadStarted(WebKitDownload* download)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string url = uri ? uri : "";
    WebKitWebView* view = webkit_download_get_web_view(download);
    webkit_download_cancel(download);
    if (auto* engine = view ? static_cast<WebEngine*>(g_object_get_data(G_OBJECT(view), kEngineKey)) : nullptr)
        engine->RequestDownload(url);
}

}  // namespace

std::unique_ptr<IBrowserEngine> GtkDriver::CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events)
{
    TopLevel* tl = state_->Find(topLevel);
    if (!tl || !events)
        return nullptr;
    return std::make_unique<WebEngine>(tl, host, events);
}

}  // namespace rt::gtk
