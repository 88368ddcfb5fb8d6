// What a page asks of the program. A page gets nothing of the engine behind
// the player's back: it never writes a file (downloads are refused; one the
// player clicked for goes to the default browser), never opens a window of
// its own (a new window the player clicked for opens in the default browser,
// once per click; gtk_browser_nav.cpp), never prints, never goes fullscreen,
// and a file or link dropped on it never replaces it. The runtime decides new
// windows, downloads and printing (IBrowserEvents::OnPageRequest); "the
// player's input" is a button or key press on the view within the last second
// (gtk_browser_input.cpp).
#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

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

gboolean WebEngine::DecideResponse(WebKitResponsePolicyDecision* rd)
{
    // The server has answered, even if its page never ends.
    if (webkit_response_policy_decision_is_main_frame_main_resource(rd))
        answeredSerial_ = loadSerial_;
    if (TakeEmptyError(rd))
        return TRUE;
    // A response the engine would save to a file rather than show: no
    // file is written; one the player clicked for goes to the default
    // browser, which has a download interface of its own.
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(rd))
        return FALSE;
    const char* uri = webkit_uri_response_get_uri(response);
    Ask(PageRequest::Download, uri ? uri : "", Gesture());
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(rd));
    return TRUE;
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

gboolean WebEngine::OnPrint(WebKitWebView*, WebKitPrintOperation*, WebEngine* self)
{
    // TRUE: no print dialog unless the runtime allows printing.
    const char* uri = webkit_web_view_get_uri(self->view_);
    return self->Ask(PageRequest::Print, uri ? uri : "", self->Gesture()) ? FALSE : TRUE;
}

gboolean WebEngine::OnEnterFullscreen(WebKitWebView*, WebEngine*)
{
    return TRUE;  // the windows keep their size and place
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

}  // namespace rt::gtk
