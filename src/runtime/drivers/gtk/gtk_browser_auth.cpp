// HTTP authentication: a page (or a frame) that answers with a request for a
// user name and password. The engine's own prompt would show inside the view:
// in a view that is not on screen (the login page is shown only once it has
// loaded) nobody sees it and the load never ends, and in a view on screen the
// keys go to the view, not to the prompt's fields. The request is shown in a
// small window of our own over the program's visible window instead,
// answered as a browser's prompt is (user name, Tab, password, Return; Esc
// or Cancel refuses); a refused request for the page itself shows our error
// page. With no window of the program on screen the request is refused at
// once. The credentials go to the engine only; they are never logged.
#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

namespace {

// What the prompt window keeps: the request it answers and its entries.
struct Prompt {
    WebKitAuthenticationRequest* request = nullptr;  // our reference
    GtkWidget* window = nullptr;
    GtkWidget* user = nullptr;
    GtkWidget* password = nullptr;
    std::weak_ptr<bool> alive;
    WebEngine* engine = nullptr;
    bool forPage = false;  // asked for by the top document's own load
    bool done = false;
};

std::string RequestPlace(WebKitAuthenticationRequest* request)
{
    const char* host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    std::string place = host ? host : "";
    const guint port = webkit_authentication_request_get_port(request);
    if (port != 0 && port != 80 && port != 443)
        place += ":" + std::to_string(port);
    if (realm && *realm)
        place += std::string(" \u2014 \u201c") + realm + "\u201d";
    return place;
}

// The native window of the top-level window, or of the first owner up from
// it, that is on screen; null when none is.
GtkWindow* VisibleWindowFor(HWND topLevel)
{
    DriverState& st = Instance().State();
    for (HWND h = topLevel; h;) {
        TopLevel* tl = st.Find(h);
        if (!tl)
            break;
        if (st.OnScreen(h) && gtk_widget_get_mapped(tl->window))
            return GTK_WINDOW(tl->window);
        h = tl->owner;
    }
    return nullptr;
}

}  // namespace

bool WebEngine::ForTopDocument(WebKitAuthenticationRequest* request) const
{
    // The engine does not say which load asks: the top document's own while
    // its load is provisional and the request is for its host and port.
    const char* uri = webkit_web_view_get_uri(view_);
    GUri* parsed = mainProvisional_ && uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!parsed)
        return false;
    const char* host = g_uri_get_host(parsed);
    const int port = g_uri_get_port(parsed);
    const char* scheme = g_uri_get_scheme(parsed);
    const int effective = port > 0 ? port : g_ascii_strcasecmp(scheme, "https") == 0 ? 443 : 80;
    const bool same = g_strcmp0(host, webkit_authentication_request_get_host(request)) == 0 &&
                      effective == static_cast<int>(webkit_authentication_request_get_port(request));
    g_uri_unref(parsed);
    return same && !webkit_authentication_request_is_for_proxy(request);
}

gboolean WebEngine::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, WebEngine* self)
{
    // The server has answered: it asks for a login, which takes the player
    // as long as it takes.
    self->answeredSerial_ = self->loadSerial_;
    GtkWindow* parent = VisibleWindowFor(self->topLevel_);
    if (!parent) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    self->ShowAuthPrompt(request, parent);
    return TRUE;
}

void WebEngine::ShowAuthPrompt(WebKitAuthenticationRequest* request, GtkWindow* parent)
{
    auto* prompt = new Prompt;
    prompt->request = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
    prompt->alive = alive_;
    prompt->engine = this;
    prompt->forPage = ForTopDocument(request);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    prompt->window = window;
    gtk_window_set_title(GTK_WINDOW(window), "\u9700\u8981\u767b\u5f55 (Login required)");
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);

    GtkWidget* grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 16);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    const std::string text = "\u8be5\u7f51\u7ad9\u8981\u6c42\u767b\u5f55 (The site asks you to log in):\n" +
                             RequestPlace(request);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
    gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 2, 1);

    prompt->user = gtk_entry_new();
    prompt->password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(prompt->password), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(prompt->password), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_entry_set_activates_default(GTK_ENTRY(prompt->user), TRUE);
    gtk_entry_set_activates_default(GTK_ENTRY(prompt->password), TRUE);
    gtk_widget_set_hexpand(prompt->user, TRUE);
    if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
        if (const char* name = webkit_credential_get_username(proposed))
            gtk_entry_set_text(GTK_ENTRY(prompt->user), name);
        webkit_credential_free(proposed);
    }
    GtkWidget* userLabel = gtk_label_new("\u7528\u6237\u540d (User name)");
    GtkWidget* passwordLabel = gtk_label_new("\u5bc6\u7801 (Password)");
    gtk_label_set_xalign(GTK_LABEL(userLabel), 0);
    gtk_label_set_xalign(GTK_LABEL(passwordLabel), 0);
    gtk_grid_attach(GTK_GRID(grid), userLabel, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), prompt->user, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), passwordLabel, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), prompt->password, 1, 2, 1, 1);

    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 8);
    GtkWidget* cancel = gtk_button_new_with_label("\u53d6\u6d88 (Cancel)");
    GtkWidget* ok = gtk_button_new_with_label("\u767b\u5f55 (Log in)");
    gtk_widget_set_can_default(ok, TRUE);
    gtk_container_add(GTK_CONTAINER(buttons), cancel);
    gtk_container_add(GTK_CONTAINER(buttons), ok);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 3, 2, 1);
    gtk_container_add(GTK_CONTAINER(window), grid);
    gtk_window_set_default(GTK_WINDOW(window), ok);

    // Answers the request once, and closes the window.
    static auto finish = [](Prompt* p, bool accept) {
        if (p->done)
            return;
        p->done = true;
        auto token = p->alive.lock();
        if (accept) {
            WebKitCredential* credential =
                webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(p->user)), gtk_entry_get_text(GTK_ENTRY(p->password)),
                                      WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            webkit_authentication_request_authenticate(p->request, credential);
            webkit_credential_free(credential);
        } else {
            // The refused page shows our error page in place of its answer;
            // a refused frame just stays empty.
            if (p->forPage && token && *token)
                p->engine->authRefused_ = true;
            webkit_authentication_request_cancel(p->request);
        }
        gtk_widget_destroy(p->window);
    };
    g_signal_connect(ok, "clicked", G_CALLBACK(+[](GtkButton*, Prompt* p) { finish(p, true); }), prompt);
    g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton*, Prompt* p) { finish(p, false); }), prompt);
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, Prompt* p) -> gboolean {
                         if (e->keyval != GDK_KEY_Escape)
                             return FALSE;
                         finish(p, false);
                         return TRUE;
                     }),
                     prompt);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Prompt* p) -> gboolean {
                         finish(p, false);
                         return TRUE;
                     }),
                     prompt);
    // The engine gave the request up (the load was stopped or replaced).
    g_signal_connect(prompt->request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, Prompt* p) {
                         if (p->done)
                             return;
                         p->done = true;
                         gtk_widget_destroy(p->window);
                     }),
                     prompt);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, Prompt* p) {
                         g_signal_handlers_disconnect_by_data(p->request, p);
                         g_object_unref(p->request);
                         delete p;
                         // The keyboard goes back to the window that had it.
                         DriverState& st = Instance().State();
                         if (st.focused)
                             FocusWindow(st, st.focused);
                     }),
                     prompt);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(prompt->user);
    // With no window manager, GDK raises the window and gives it the focus itself.
    gdk_window_focus(gtk_widget_get_window(window), gtk_get_current_event_time());
    Trace("login asked by %s: shown in a window of its own", RequestPlace(request).c_str());
}

}  // namespace rt::gtk
