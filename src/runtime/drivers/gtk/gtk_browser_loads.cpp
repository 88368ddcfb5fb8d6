// Loads of a view: those asked for through the driver interface, their
// progress, their failures and lost web processes. A page that cannot be
// loaded is replaced by an error page of our own that says which address
// failed and why, with a button to try again; one line goes to stderr. So is
// an address that has given no answer within half a minute: a server that
// never answers would otherwise keep the view blank for good.
// What is shown or written of an address keeps none of the tokens it may
// carry (browser::ShownAddress); only loads use it whole.
#include <cstdio>

#include "runtime/core/browser_host.h"
#include "runtime/drivers/gtk/gtk_web_engine.h"
#include "runtime/shell/text.h"

namespace rt::gtk {

namespace {

// How long an address may take to answer before its load fails. The engine
// has an answer once it has its headers and, where it looks at the start of
// the body to tell its type, the first 512 bytes of the body.
constexpr guint kAnswerMs = 30000;
// Why a page whose login the player refused shows our error page.
constexpr const char* kLoginRefused = "HTTP 401 Unauthorized: the login was cancelled";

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
    // The status's phrase is the network library's English; the number
    // says the same in every language.
    return text::Format(text::Tr("HTTP %u, with an empty page"), status);
}

// Why a load failed, in the player's language: the engine's message is the
// network library's English for the usual failures, so those are said in our
// own words; any other keeps the engine's message.
std::string FailureReason(const GError* error)
{
    if (error == nullptr)
        return text::Tr("unknown error");
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return text::Tr("the server refused the connection");
        case G_IO_ERROR_TIMED_OUT: return text::Tr("the server did not answer in time");
        case G_IO_ERROR_HOST_NOT_FOUND: return text::Tr("the server's name could not be found");
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: return text::Tr("the network cannot be reached");
        case G_IO_ERROR_CONNECTION_CLOSED: return text::Tr("the server closed the connection");
        default: break;
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return text::Tr("the server's name could not be found");
    if (error->domain == G_TLS_ERROR ||
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_TRANSPORT))
        return text::Tr("the connection to the server failed");
    return error->message && *error->message ? error->message : text::Tr("unknown error");
}

// The page shown in place of one that could not be loaded: white, readable,
// what failed and why, and a button that tries the address again, in the
// player's language.
std::string ErrorPage(const std::string& url, const std::string& reason)
{
    const std::string title = HtmlText(text::Tr("The page could not be loaded"));
    // TRANSLATORS: the language tag of the error page's text.
    const std::string language = HtmlText(text::Tr("en"));
    return "<!DOCTYPE html><html lang=\"" + language + "\"><head><meta charset=\"utf-8\"><title>" +
           title + "</title>"
           "<style>html,body{background:#fff;color:#222;margin:0;font:15px/1.5 'Liberation Sans',Arial,"
           "'WenQuanYi Micro Hei',sans-serif}main{margin:48px auto;max-width:560px;padding:0 24px}"
           "h1{font-size:20px;margin:0 0 12px}p{margin:8px 0;word-break:break-all}.why{color:#a01010}"
           "button{margin-top:16px;font:inherit;padding:6px 20px}</style></head><body><main>"
           "<h1>" + title + "</h1>"
           "<p>" + HtmlText(browser::ShownAddress(url)) + "</p><p class=\"why\">" + HtmlText(reason) + "</p>"
           "<button id=\"retry\" onclick=\"location.replace(" + HtmlText(ScriptString(url)) +
           ")\">" + HtmlText(text::Tr("Retry")) + "</button></main></body></html>";
}

}  // namespace

void WebEngine::StartLoad(const std::string& url, bool reload)
{
    EndIfUnresponsive();
    apiPending_ = true;
    authRefused_ = false;
    errorUrl_.clear();
    errorShown_.clear();
    if (reload)
        webkit_web_view_reload(view_);
    else
        webkit_web_view_load_uri(view_, url.c_str());
    WatchLoadStart(url);
    WatchAnswer(url);
}

void WebEngine::WatchAnswer(const std::string& url)
{
    AfterLoad(kAnswerMs, url, [](WebEngine* engine, const std::string& address) {
        // Still loading: a load that was stopped or turned away waits for no answer.
        if (engine->answeredSerial_ == engine->loadSerial_ || !webkit_web_view_is_loading(engine->view_))
            return;
        // The page asks the player something before it goes (leave this
        // page?): the time runs again once the player has answered.
        if (engine->DialogShown()) {
            engine->WatchAnswer(address);
            return;
        }
        webkit_web_view_stop_loading(engine->view_);
        engine->ShowError(address, text::Tr("the server did not answer in time"));
    });
}

void WebEngine::AfterLoad(guint ms, const std::string& url, void (*check)(WebEngine*, const std::string&))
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
        new Watch{alive_, this, loadSerial_, url, check}, [](gpointer data) { delete static_cast<Watch*>(data); });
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
        self->authRefused_ = false;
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
    // The player refused the login the page asked for: the engine ends the
    // load as cancelled; our error page says so and offers to try again.
    if (self->authRefused_) {
        self->authRefused_ = false;
        self->ShowError(failingUri ? failingUri : "", kLoginRefused, false);
        return TRUE;
    }
    // Our own stops and cancelled navigations are not failures; a response
    // that became a download (refused or handed on) leaves the page as it was.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        return FALSE;
    Trace("load of %s failed: %s %d: %s", failingUri ? failingUri : "", error ? g_quark_to_string(error->domain) : "",
          error ? error->code : 0, error && error->message ? error->message : "");
    // A page's script sent the top document off the web (the engine asks for
    // no decision then): the page stays, with no error page that would
    // take its place; the address is a page's request like a link's.
    if (failingUri && !browser::IsWebAddress(FromUtf8(failingUri))) {
        Trace("page %s: not on the web, not loaded", browser::ShownAddress(failingUri).c_str());
        self->Ask(PageRequest::OtherScheme, failingUri, self->Gesture());
        return TRUE;
    }
    self->ShowError(failingUri ? failingUri : "", FailureReason(error));
    return TRUE;
}

void WebEngine::ShowError(const std::string& url, const std::string& reason, bool tryAgain)
{
    Report(text::Tr("could not load %s: %s"), browser::ShownAddress(url).c_str(), reason.c_str());
    std::weak_ptr<bool> alive = alive_;
    IBrowserEvents* events = events_;
    const std::wstring wideUrl = FromUtf8(url.c_str());
    const std::wstring wideReason = FromUtf8(reason.c_str());
    // A failure the player chose (a refused login) is not tried again by
    // itself: the page's Retry button is there for that.
    if (tryAgain) {
        ToRuntime([=] {
            if (auto token = alive.lock(); token && *token)
                events->OnLoadFailed(wideUrl, wideReason);
        });
    }
    if (!Live())
        return;
    errorUrl_ = url;
    errorShown_ = url;
    webkit_web_view_load_alternate_html(view_, ErrorPage(url, reason).c_str(), url.c_str(), nullptr);
}

bool WebEngine::TakeEmptyError(WebKitResponsePolicyDecision* rd)
{
    // The answer to a login the player refused: our error page, not the
    // site's own page for the refusal.
    if (authRefused_ && webkit_response_policy_decision_is_main_frame_main_resource(rd)) {
        authRefused_ = false;
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
        if (webkit_uri_response_get_status_code(response) == SOUP_STATUS_UNAUTHORIZED) {
            const char* uri = webkit_uri_response_get_uri(response);
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(rd));
            ShowError(uri ? uri : "", kLoginRefused, false);
            return true;
        }
    }
    // An HTTP error that says it has no body would show an empty page:
    // our error page instead, without loading the empty one first.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const guint status = webkit_uri_response_get_status_code(response);
    if (status < 400 || !webkit_response_policy_decision_is_main_frame_main_resource(rd) || !headers ||
        g_strcmp0(soup_message_headers_get_one(headers, "Content-Length"), "0") != 0)
        return false;
    const char* uri = webkit_uri_response_get_uri(response);
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(rd));
    ShowError(uri ? uri : "", ErrorReason(status));
    return true;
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

void WebEngine::OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebEngine* self)
{
    // A dialog of the page that is gone would stay drawn over the page that
    // comes next.
    self->CloseDialogs();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    std::weak_ptr<bool> alive = self->alive_;
    IBrowserEvents* events = self->events_;
    ToRuntime([=] {
        if (auto token = alive.lock(); token && *token)
            events->OnProcessGone();
    });
}

}  // namespace rt::gtk
