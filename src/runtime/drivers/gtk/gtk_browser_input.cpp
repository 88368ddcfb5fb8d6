// Input on a view. The view's key handlers run before WebKit's. Each key is
// offered to rt::input::KeyFromBrowser first; a consumed key stops there and
// the page never sees it. WebKit sends a key press that the page left
// unhandled back through the window a second time; that copy was offered
// already, so it is only handed back to WebKit (which waits for it) and goes
// no further. A key that the runtime dispatches to the view while no native
// key is being offered is made into a native key event and sent to the view.
// Mouse buttons pressed on the page are offered to the runtime's
// pre-translation the same way. Presses count as the player's input for what
// the page asks next; drops are noted for the navigation rules.
#include <algorithm>

#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

namespace {

// How long a press on the view counts as the player's reason for what the
// page asks next.
constexpr gint64 kGestureLifetimeUs = G_USEC_PER_SEC;

}  // namespace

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
    if (self->KeyForDialog(e))
        return TRUE;
    self->RememberBounce(e);
    return FALSE;
}

gboolean WebEngine::OnLeave(GtkWidget*, GdkEventCrossing* e, WebEngine* self)
{
    // The pointer went from the view onto its window's own parts (the
    // caption, the frame). The window then often gets no entry and no
    // motion of its own when the pointer jumped there in one move, so the
    // view's leave is the pointer's move over the window.
    if (e->mode != GDK_CROSSING_NORMAL || e->detail != GDK_NOTIFY_ANCESTOR || InNestedLoop() ||
        Instance().State().grabbed)
        return FALSE;
    const HWND topLevel = self->topLevel_;
    const POINT pt = PointerPosition();
    ToRuntime([=] {
        if (Instance().State().Find(topLevel))
            input::MouseMove(topLevel, pt);
    });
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

}  // namespace rt::gtk
