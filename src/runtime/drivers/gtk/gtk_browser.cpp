// The embedded browser: a WebKitWebView laid over a rectangle of its top-level
// window, reporting navigations, completed documents, titles, context menus
// and lost content processes to its host, and offering every key to the
// runtime before the page sees it. This file makes the view and answers the
// driver interface; the other concerns live in the files that
// gtk_web_engine.h lists.
//
// Per-document completion: a script runs in every frame of every document
// (in a world of its own, so pages cannot see or disturb it) and posts
// {url, top} to the driver from the window's 'load' event. That event fires
// once per document after it and its subresources (frames included) have
// loaded, so a page with two frames reports three documents, frames first.
// The same script posts the destination of each navigation a document starts
// (gtk_browser_nav.cpp), and the top document's first content, for a host
// that shows a page before it has finished loading.
#include <algorithm>

#include "runtime/core/browser_host.h"
#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

namespace {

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
    g_signal_connect(view_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
    WatchDrops();
    g_object_set_data(G_OBJECT(view_), kEngineKey, this);
    g_object_set_data(G_OBJECT(view_), kWebViewMark, GINT_TO_POINTER(1));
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
    Trace("navigate %s", browser::ShownAddress(address).c_str());
    // The view shows web pages only (see OnDecidePolicy).
    if (!browser::IsWebAddress(url)) {
        Trace("%s: not on the web, not loaded", browser::ShownAddress(address).c_str());
        return;
    }
    StartLoad(address, false);
}

void WebEngine::Reload()
{
    if (!Live())
        return;
    const char* uri = webkit_web_view_get_uri(view_);
    Trace("reload %s", browser::ShownAddress(uri ? uri : "").c_str());
    StartLoad(uri ? uri : "", true);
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
    if (TopLevel* tl = Instance().State().Find(topLevel_))
        SizeHiddenWindow(tl);
}

void WebEngine::SetVisible(bool visible)
{
    if (!Live())
        return;
    gtk_widget_set_visible(GTK_WIDGET(view_), visible);
    if (TopLevel* tl = Instance().State().Find(topLevel_))
        SizeHiddenWindow(tl);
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

std::wstring WebEngine::Url() const
{
    return Live() ? FromUtf8(webkit_web_view_get_uri(view_)) : std::wstring();
}

std::wstring WebEngine::Title() const
{
    return Live() ? FromUtf8(webkit_web_view_get_title(view_)) : std::wstring();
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
    } else if (kind == "loaded" || kind == "content") {
        std::weak_ptr<bool> alive = self->alive_;
        IBrowserEvents* events = self->events_;
        const bool loaded = kind == "loaded";
        ToRuntime([=] {
            if (auto token = alive.lock(); !token || !*token)
                return;
            if (loaded)
                events->OnDocumentComplete(FromUtf8(url.c_str()), top);
            else
                events->OnFirstContent(FromUtf8(url.c_str()));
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

}  // namespace rt::gtk
