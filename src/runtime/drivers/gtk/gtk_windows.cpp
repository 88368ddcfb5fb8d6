// Top-level windows: one undecorated GtkWindow each, placed exactly where the
// runtime says, showing the face it presents, and reporting mouse, keyboard,
// focus and close requests through rt::input in screen coordinates.
#include "runtime/drivers/gtk/gtk_internal.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/base/check.h"

namespace rt::gtk {

namespace {

GdkSeat* Seat() { return gdk_display_get_default_seat(gdk_display_get_default()); }

POINT RootPoint(gdouble x, gdouble y)
{
    return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

// True when an event came from inside a web view rather than from the
// top-level's own surface.
bool FromBrowser(GdkWindow* window)
{
    gpointer data = nullptr;
    if (window)
        gdk_window_get_user_data(window, &data);
    for (auto* widget = static_cast<GtkWidget*>(data); widget; widget = gtk_widget_get_parent(widget))
        if (IsWebView(widget))
            return true;
    return false;
}

bool FocusInBrowser(TopLevel* tl)
{
    for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(tl->window)); w; w = gtk_widget_get_parent(w))
        if (IsWebView(w))
            return true;
    return false;
}

// ---------------------------------------------------------------- drawing

// Leaves the rectangles of the shown web views out of what the window paints
// of its face: a view paints all of its rectangle (its background is opaque),
// and painting the face under it would copy the view's whole area again at
// each of the page's frames.
void ClipOutWebViews(cairo_t* cr, TopLevel* tl)
{
    cairo_region_t* region = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(tl->overlay));
    for (GList* it = children; it; it = it->next) {
        auto* child = static_cast<GtkWidget*>(it->data);
        int x = 0;
        int y = 0;
        if (!IsWebView(child) || !gtk_widget_is_drawable(child) ||
            !gtk_widget_translate_coordinates(child, tl->window, 0, 0, &x, &y))
            continue;
        if (!region) {
            const cairo_rectangle_int_t all{0, 0, gtk_widget_get_allocated_width(tl->window),
                                            gtk_widget_get_allocated_height(tl->window)};
            region = cairo_region_create_rectangle(&all);
        }
        const cairo_rectangle_int_t view{x, y, gtk_widget_get_allocated_width(child),
                                         gtk_widget_get_allocated_height(child)};
        cairo_region_subtract_rectangle(region, &view);
    }
    g_list_free(children);
    if (!region)
        return;
    gdk_cairo_region(cr, region);
    cairo_clip(cr);
    cairo_region_destroy(region);
}

gboolean OnDraw(GtkWidget* window, cairo_t* cr, TopLevel* tl)
{
    // Drawn while the display has the window mapped: this face is on screen
    // (the first such draw lets the web engine start; see NoteWindowDrawn).
    if (tl->visible && !(gdk_window_get_state(gtk_widget_get_window(window)) & GDK_WINDOW_STATE_WITHDRAWN))
        NoteWindowDrawn();
    cairo_save(cr);
    ClipOutWebViews(cr, tl);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (tl->face)
        cairo_set_source_surface(cr, tl->face, 0, 0);
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;  // the web views draw on top
}

// A face's input shape (see InputShape) as a region, made from all its
// rectangles at once.
cairo_region_t* InputRegion(const Face& face)
{
    std::vector<cairo_rectangle_int_t> rects;
    for (const RECT& r : InputShape(face))
        rects.push_back(cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top});
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

void ApplyShape(TopLevel* tl, cairo_region_t* region)
{
    // Unchanged shapes are not sent to the server again.
    if (tl->shaped == (region != nullptr) &&
        (!region || (tl->shape && cairo_region_equal(tl->shape, region)))) {
        if (region)
            cairo_region_destroy(region);
        return;
    }
    // Without a compositor alpha is not shown: cut the fully transparent parts away.
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(tl->window));
    gtk_widget_shape_combine_region(tl->window, composited ? nullptr : region);
    gtk_widget_input_shape_combine_region(tl->window, region);
    if (tl->shape)
        cairo_region_destroy(tl->shape);
    tl->shape = region;
    tl->shaped = region != nullptr;
}

// Mapping realizes children, which may have reset the shapes, and a
// compositor may come or go: the shapes in force are set again.
void ReapplyShape(TopLevel* tl)
{
    if (!tl->shaped)
        return;
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(tl->window));
    gtk_widget_shape_combine_region(tl->window, composited ? nullptr : tl->shape);
    gtk_widget_input_shape_combine_region(tl->window, tl->shape);
}

void OnMap(GtkWidget*, TopLevel* tl) { ReapplyShape(tl); }
void OnCompositedChanged(GdkScreen*, TopLevel* tl) { ReapplyShape(tl); }

// ---------------------------------------------------------------- input

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, TopLevel* tl)
{
    if (FromBrowser(e->window))
        return FALSE;
    const HWND hwnd = tl->hwnd;
    const POINT pt = RootPoint(e->x_root, e->y_root);
    ToRuntime([=] {
        if (Instance().State().Find(hwnd))
            input::MouseMove(hwnd, pt);
    });
    return TRUE;
}

}  // namespace

POINT PointerPosition()
{
    gint x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(Seat()), nullptr, &x, &y);
    return POINT{x, y};
}

namespace {

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, TopLevel* tl)
{
    // While the runtime holds the pointer, it sees motion, never a leave.
    if ((e->mode != GDK_CROSSING_NORMAL && e->mode != GDK_CROSSING_UNGRAB) || Instance().State().grabbed ||
        FromBrowser(e->window))
        return FALSE;
    const POINT pt = PointerPosition();
    // A pointer that jumps into the window, from a web view of it or from
    // outside, may bring no motion event with it: its entry is its move. A
    // leave into a web view of this window keeps it over the window (its
    // view child); any other leaves it.
    const bool over = e->type == GDK_ENTER_NOTIFY || e->detail == GDK_NOTIFY_INFERIOR;
    const HWND target = over ? tl->hwnd : nullptr;
    ToRuntime([=] {
        if (!target || Instance().State().Find(target))
            input::MouseMove(target, pt);
    });
    return FALSE;
}

bool ButtonOf(guint button, input::Button* out)
{
    switch (button) {
    case 1: *out = input::Button::Left; return true;
    case 2: *out = input::Button::Middle; return true;
    case 3: *out = input::Button::Right; return true;
    default: return false;
    }
}

gboolean OnButton(GtkWidget*, GdkEventButton* e, TopLevel* tl)
{
    if (FromBrowser(e->window))
        return FALSE;
    input::Button button;
    if (!ButtonOf(e->button, &button))
        return TRUE;
    bool down = true;
    bool dbl = false;
    switch (e->type) {
    case GDK_BUTTON_PRESS: {
        // GDK queues a double-click event right behind the press that made it;
        // that press is not reported, the double-click stands for it.
        GdkEvent* next = gdk_event_peek();
        const bool isDouble = next && next->type == GDK_2BUTTON_PRESS;
        if (next)
            gdk_event_free(next);
        if (isDouble)
            return TRUE;
        break;
    }
    case GDK_2BUTTON_PRESS: dbl = true; break;
    case GDK_3BUTTON_PRESS: return TRUE;  // its press was reported as a plain one
    case GDK_BUTTON_RELEASE: down = false; break;
    default: return TRUE;
    }
    const HWND hwnd = tl->hwnd;
    const POINT pt = RootPoint(e->x_root, e->y_root);
    ToRuntime([=] {
        if (Instance().State().Find(hwnd))
            input::MouseButton(hwnd, pt, button, down, dbl);
    });
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, TopLevel* tl)
{
    if (FromBrowser(e->window))
        return FALSE;
    int delta = 0;
    switch (e->direction) {
    case GDK_SCROLL_UP: delta = 120; break;
    case GDK_SCROLL_DOWN: delta = -120; break;
    case GDK_SCROLL_SMOOTH: {
        tl->scrollRemainder += -e->delta_y * 120.0;
        delta = static_cast<int>(tl->scrollRemainder);
        tl->scrollRemainder -= delta;
        break;
    }
    default: return TRUE;
    }
    if (delta == 0)
        return TRUE;
    const HWND hwnd = tl->hwnd;
    const POINT pt = RootPoint(e->x_root, e->y_root);
    ToRuntime([=] {
        if (Instance().State().Find(hwnd))
            input::MouseWheel(hwnd, pt, delta);
    });
    return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, TopLevel* tl)
{
    // WebKit's second delivery of a key the page did not handle: it was
    // offered to the runtime already. It goes back to its view (WebKit
    // expects it), through the focus chain if the view still has the focus.
    if (GtkWidget* view = Instance().State().BounceTarget(KeyStamp::Of(e))) {
        if (gtk_window_get_focus(GTK_WINDOW(tl->window)) == view)
            return FALSE;
        gtk_widget_event(view, reinterpret_cast<GdkEvent*>(e));
        return TRUE;
    }
    // Keys for a focused web view go on to it; its own handler offers them to
    // the runtime before the page sees them.
    if (FocusInBrowser(tl))
        return FALSE;
    KeyInfo key;
    if (TranslateKey(e, &key))
        ToRuntime([=] { input::Key(key.vk, key.down, key.alt, key.ch); });
    return TRUE;  // no toolkit key bindings on runtime windows
}

// A window manager that follows the freedesktop conventions is running.
bool HasWindowManager(GtkWidget* window)
{
    GdkScreen* screen = gtk_widget_get_screen(window);
    return GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* e, TopLevel* tl)
{
    // With no window manager the X server lets the keyboard focus follow the
    // pointer until someone sets it; only the focus the driver gave counts.
    const bool in = e->in != 0;
    if (in && tl->hwnd != Instance().State().focused && !HasWindowManager(tl->window))
        return FALSE;
    if (in == tl->active)
        return FALSE;
    tl->active = in;
    const HWND hwnd = tl->hwnd;
    ToRuntime([=] {
        if (Instance().State().Find(hwnd))
            input::Activated(hwnd, in);
    });
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, TopLevel* tl)
{
    if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return FALSE;
    tl->iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // The desktop brought back a window the runtime had minimised.
    if (!tl->iconified && tl->minimized) {
        const HWND hwnd = tl->hwnd;
        ToRuntime([=] {
            if (Instance().State().Find(hwnd))
                input::Restored(hwnd);
        });
    }
    return FALSE;
}

// A window manager that keeps icons of windows (a taskbar) can restore them;
// without one a minimised window is simply unmapped.
bool DesktopKeepsIcons(GtkWidget* window)
{
    GdkScreen* screen = gtk_widget_get_screen(window);
    return GDK_IS_X11_SCREEN(screen) && gdk_x11_screen_supports_net_wm_hint(
                                            screen, gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
}

gboolean OnDelete(GtkWidget*, GdkEvent*, TopLevel* tl)
{
    const HWND hwnd = tl->hwnd;
    ToRuntime([=] {
        if (Instance().State().Find(hwnd))
            input::CloseRequest(hwnd);
    });
    return TRUE;  // the runtime decides
}

// Web views sit in the overlay at the rectangles their engines keep.
gboolean OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* alloc, gpointer)
{
    auto* bounds = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(child), "lumo-bounds"));
    if (!bounds)
        return FALSE;
    *alloc = *bounds;
    return TRUE;
}

// Keys that reach the overlay came back from a web view unhandled by the page;
// they were offered to the runtime already and go no further.
gboolean OnOverlayKey(GtkWidget*, GdkEventKey*, gpointer) { return TRUE; }

void SetExactSize(TopLevel* tl, int w, int h)
{
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = w;
    geometry.min_height = geometry.max_height = h;
    gtk_window_set_geometry_hints(GTK_WINDOW(tl->window), nullptr, &geometry,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE |
                                                              GDK_HINT_USER_POS | GDK_HINT_USER_SIZE));
    gtk_window_resize(GTK_WINDOW(tl->window), w, h);
}

// The window the runtime names in a call of the table: one it created and
// has not destroyed since.
TopLevel* Known(DriverState& st, HWND hwnd)
{
    TopLevel* tl = st.Find(hwnd);
    RT_CHECK(tl != nullptr);
    return tl;
}

}  // namespace

void SizeHiddenWindow(TopLevel* tl)
{
    GtkWidget* window = tl->window;
    if (gtk_widget_get_visible(window))
        return;
    // GTK sizes a window only once it is shown; a web view in a hidden
    // window would lay its page out at 0 x 0 until then. The window gets
    // its rectangle now, and with it the views their own.
    GtkRequisition minimum, natural;
    gtk_widget_get_preferred_size(window, &minimum, &natural);
    GtkAllocation all{0, 0, std::max<int>(1, tl->bounds.right - tl->bounds.left),
                      std::max<int>(1, tl->bounds.bottom - tl->bounds.top)};
    gtk_widget_size_allocate(window, &all);
}

// ---------------------------------------------------------------- the driver's window calls

void GtkDriver::CreateTopLevel(HWND hwnd, HWND owner)
{
    if (state_->Find(hwnd))
        return;
    auto tl = std::make_unique<TopLevel>();
    tl->hwnd = hwnd;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    tl->window = window;
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                      GDK_STRUCTURE_MASK);

    tl->overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), tl->overlay);
    gtk_widget_show(tl->overlay);

    TopLevel* p = tl.get();
    g_signal_connect(window, "draw", G_CALLBACK(OnDraw), p);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), p);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(OnCrossing), p);
    g_signal_connect(window, "leave-notify-event", G_CALLBACK(OnCrossing), p);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButton), p);
    g_signal_connect(window, "button-release-event", G_CALLBACK(OnButton), p);
    g_signal_connect(window, "scroll-event", G_CALLBACK(OnScroll), p);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), p);
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), p);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), p);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), p);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), p);
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), p);
    g_signal_connect(tl->overlay, "get-child-position", G_CALLBACK(OnChildPosition), nullptr);
    g_signal_connect(tl->overlay, "key-press-event", G_CALLBACK(OnOverlayKey), nullptr);
    g_signal_connect(tl->overlay, "key-release-event", G_CALLBACK(OnOverlayKey), nullptr);

    g_signal_connect_after(window, "map", G_CALLBACK(OnMap), p);
    g_signal_connect(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(OnCompositedChanged), p);

    SetExactSize(p, 1, 1);
    // Realizing a child that has no window of its own resets the window's
    // input shape, so the children are realized before any shape is set.
    gtk_widget_realize(window);
    gtk_widget_realize(tl->overlay);
    state_->windows.emplace(hwnd, std::move(tl));
    if (owner)
        SetOwner(hwnd, owner);
}

void GtkDriver::DestroyTopLevel(HWND hwnd)
{
    auto it = state_->windows.find(hwnd);
    if (it == state_->windows.end())
        return;
    std::unique_ptr<TopLevel> tl = std::move(it->second);
    state_->windows.erase(it);
    if (state_->focused == hwnd)
        state_->focused = nullptr;
    if (state_->grabbed == hwnd) {
        gdk_seat_ungrab(Seat());
        state_->grabbed = nullptr;
    }
    state_->stack.erase(std::remove(state_->stack.begin(), state_->stack.end(), hwnd), state_->stack.end());
    for (auto& entry : state_->windows)
        if (entry.second->owner == hwnd) {
            gtk_window_set_transient_for(GTK_WINDOW(entry.second->window), nullptr);
            entry.second->owner = nullptr;
        }
    g_signal_handlers_disconnect_by_data(tl->window, tl.get());
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(tl->window), tl.get());
    gtk_widget_destroy(tl->window);
    if (tl->face)
        cairo_surface_destroy(tl->face);
    if (tl->shape)
        cairo_region_destroy(tl->shape);
}

void GtkDriver::SetBounds(HWND hwnd, const RECT& r)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl)
        return;
    const int w = std::max<int>(1, r.right - r.left);
    const int h = std::max<int>(1, r.bottom - r.top);
    tl->bounds = r;
    gtk_window_move(GTK_WINDOW(tl->window), r.left, r.top);
    SetExactSize(tl, w, h);
    SizeHiddenWindow(tl);
}

// A message box the player has not closed yet stays in sight: above the
// program's windows whenever one of them is shown, raised or focused.
void RaiseMessageBoxes(DriverState& st)
{
    for (GtkWidget* box : st.messageBoxes)
        if (GdkWindow* w = gtk_widget_get_window(box))
            gdk_window_raise(w);
}

namespace {
// Maps or unmaps the native window to match what the runtime asked for.
void UpdateMapping(DriverState& st, TopLevel* tl)
{
    const bool keepIcon = tl->minimized && DesktopKeepsIcons(tl->window);
    const bool mapped = tl->visible && (!tl->minimized || keepIcon);
    if (!tl->visible || tl->minimized) {
        if (st.grabbed == tl->hwnd) {
            gdk_seat_ungrab(Seat());
            st.grabbed = nullptr;
        }
        st.stack.erase(std::remove(st.stack.begin(), st.stack.end(), tl->hwnd), st.stack.end());
    }
    if (mapped && !gtk_widget_get_visible(tl->window)) {
        // Position again: a window that was unmapped may have lost it.
        gtk_window_move(GTK_WINDOW(tl->window), tl->bounds.left, tl->bounds.top);
        gtk_widget_show(tl->window);
        RaiseMessageBoxes(st);
    } else if (!mapped && gtk_widget_get_visible(tl->window)) {
        gtk_widget_hide(tl->window);
    }
    if (keepIcon && tl->visible)
        gtk_window_iconify(GTK_WINDOW(tl->window));
    else if (tl->iconified && mapped)
        gtk_window_deiconify(GTK_WINDOW(tl->window));
}
}  // namespace

void GtkDriver::SetVisible(HWND hwnd, bool visible)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl || tl->visible == visible)
        return;
    tl->visible = visible;
    UpdateMapping(*state_, tl);
    if (visible)
        NoteWindowShowing();
}

void GtkDriver::Minimize(HWND hwnd, bool minimized)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl || tl->minimized == minimized)
        return;
    tl->minimized = minimized;
    UpdateMapping(*state_, tl);
}

namespace {
// An owned window is transient for its owner: the desktop keeps it above the
// owner and counts it under the owner's taskbar button. A window with a
// taskbar button of its own (the game window, whose owner is the hidden
// launcher) is not, so that the taskbar lists it in its own right.
void ApplyTransient(DriverState& st, TopLevel* tl)
{
    TopLevel* ownerTl = tl->owner && !tl->taskbarButton ? st.Find(tl->owner) : nullptr;
    gtk_window_set_transient_for(GTK_WINDOW(tl->window), ownerTl ? GTK_WINDOW(ownerTl->window) : nullptr);
}
}  // namespace

void GtkDriver::SetOwner(HWND hwnd, HWND owner)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl)
        return;
    tl->owner = owner && state_->Find(owner) ? owner : nullptr;
    ApplyTransient(*state_, tl);
}

void ApplyStack(DriverState& st, bool force)
{
    std::vector<GdkWindow*> order;
    for (HWND hwnd : st.stack) {
        if (st.OnScreen(hwnd))
            order.push_back(gtk_widget_get_window(st.Find(hwnd)->window));
    }
    if (order.empty())
        return;
    // The top window goes above everything; each other one directly below
    // the one above it. Without a window manager nothing else keeps this order.
    if (force)
        gdk_window_raise(order.back());
    for (std::size_t i = order.size() - 1; i > 0; --i)
        gdk_window_restack(order[i - 1], order[i], FALSE);
    RaiseMessageBoxes(st);
}

void GtkDriver::Restack(const std::vector<HWND>& bottomToTop)
{
    std::vector<HWND> visible;
    for (HWND hwnd : bottomToTop)
        if (state_->OnScreen(hwnd))
            visible.push_back(hwnd);
    if (visible == state_->stack)
        return;
    // A new top (raised or newly shown) comes above other programs' windows too.
    const bool newTop = !visible.empty() && (state_->stack.empty() || state_->stack.back() != visible.back());
    state_->stack = visible;
    ApplyStack(*state_, newTop);
}

void FocusWindow(DriverState& st, HWND hwnd)
{
    if (!st.OnScreen(hwnd))
        return;
    GdkWindow* window = gtk_widget_get_window(st.Find(hwnd)->window);
    if (!window)
        return;
    // With no window manager, GDK raises the window and sets the X input focus
    // itself; the runtime's stacking is put back afterwards.
    st.focused = hwnd;
    gdk_window_focus(window, gtk_get_current_event_time());
    if (!st.stack.empty() && st.stack.back() != hwnd)
        ApplyStack(st, true);
    else
        RaiseMessageBoxes(st);
}

void GtkDriver::Focus(HWND hwnd) { FocusWindow(*state_, hwnd); }

void GtkDriver::SetTitle(HWND hwnd, const std::wstring& title)
{
    if (TopLevel* tl = Known(*state_, hwnd))
        gtk_window_set_title(GTK_WINDOW(tl->window), ToUtf8(title).c_str());
}

void GtkDriver::SetIcon(HWND hwnd, const PixelBuffer* icon)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl)
        return;
    if (!icon || icon->Empty()) {
        tl->ownIcon = false;
        gtk_window_set_icon(GTK_WINDOW(tl->window), nullptr);
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < icon->height; ++y) {
        guchar* out = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < icon->width; ++x) {
            // Premultiplied in, straight alpha out.
            const std::uint32_t p = Unpremultiply(icon->At(x, y));
            out[0] = Red(p);
            out[1] = Green(p);
            out[2] = Blue(p);
            out[3] = Alpha(p);
            out += 4;
        }
    }
    gtk_window_set_icon(GTK_WINDOW(tl->window), pixbuf);
    // The first icon the program gives a window is the program's icon: every
    // window without one of its own (the game window, menus) shows it too, as
    // the taskbar shows the executable's icon for them.
    // GTK gives the default only to windows realized after it is set, so the
    // windows made before it without an icon (the launcher's companion) get
    // it here.
    tl->ownIcon = true;
    if (!state_->programIconSet) {
        gtk_window_set_default_icon(pixbuf);
        state_->programIconSet = true;
        for (auto& entry : state_->windows)
            if (!entry.second->ownIcon)
                gtk_window_set_icon(GTK_WINDOW(entry.second->window), pixbuf);
    }
    g_object_unref(pixbuf);
}

void GtkDriver::SetTaskbarButton(HWND hwnd, bool shown)
{
    if (TopLevel* tl = Known(*state_, hwnd)) {
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(tl->window), !shown);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(tl->window), !shown);
        if (tl->taskbarButton != shown) {
            tl->taskbarButton = shown;
            ApplyTransient(*state_, tl);
        }
    }
}

void GtkDriver::Present(HWND hwnd, const Face& face)
{
    TopLevel* tl = Known(*state_, hwnd);
    if (!tl || !face.pixels)
        return;
    const PixelBuffer& px = *face.pixels;
    bool whole = face.whole;
    // On a scaled desktop a face drawn at the desktop's scale as well shows
    // that picture, at n device pixels a pixel; otherwise GTK enlarges the
    // plain one.
    const int n = px.HasFine() ? px.fineScale : 1;
    const std::uint32_t* source = n > 1 ? px.fine.data() : px.pixels.data();
    const int sourceWidth = px.width * n, sourceHeight = px.height * n;
    // A layered face lives as long as its window and the runtime hands it
    // over again whenever its buffer moves, so GTK draws from it directly.
    // Painted windows and colour-keyed faces are copied.
    const bool shared = face.mode == FaceMode::PerPixelAlpha && !px.Empty();
    const void* data = shared ? static_cast<const void*>(source) : nullptr;
    if (!tl->face || tl->faceData != data || cairo_image_surface_get_width(tl->face) != sourceWidth ||
        cairo_image_surface_get_height(tl->face) != sourceHeight) {
        if (tl->face)
            cairo_surface_destroy(tl->face);
        if (shared)
            tl->face = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(source)), CAIRO_FORMAT_ARGB32,
                sourceWidth, sourceHeight, sourceWidth * 4);
        else
            tl->face = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(sourceWidth, 0),
                                                  std::max(sourceHeight, 0));
        cairo_surface_set_device_scale(tl->face, n, n);
        tl->faceData = data;
        whole = true;
    }
    // Only the changed part is copied and redrawn: an animation frame of the
    // launcher touches a few thousand of its half a million pixels.
    RECT area{0, 0, px.width, px.height};
    if (!whole) {
        area.left = std::clamp<LONG>(face.dirty.left, 0, px.width);
        area.right = std::clamp<LONG>(face.dirty.right, area.left, px.width);
        area.top = std::clamp<LONG>(face.dirty.top, 0, px.height);
        area.bottom = std::clamp<LONG>(face.dirty.bottom, area.top, px.height);
    }
    const bool changed = area.right > area.left && area.bottom > area.top;
    if (changed && !shared) {
        cairo_surface_flush(tl->face);
        unsigned char* dst = cairo_image_surface_get_data(tl->face);
        const int dstStride = cairo_image_surface_get_stride(tl->face);
        for (int y = area.top * n; y < area.bottom * n && dst; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstStride + area.left * n * 4,
                        source + static_cast<std::size_t>(y) * static_cast<std::size_t>(sourceWidth) + area.left * n,
                        static_cast<std::size_t>(area.right - area.left) * n * 4);
    }
    if (changed)
        cairo_surface_mark_dirty_rectangle(tl->face, area.left * n, area.top * n, (area.right - area.left) * n,
                                           (area.bottom - area.top) * n);

    if (face.mode == FaceMode::Opaque) {
        ApplyShape(tl, nullptr);
    } else {
        // The input shape follows the alpha; it is worked out again only when
        // some alpha or an input rectangle changed.
        if (whole || !tl->shaped || InputShapeMayChange(face, tl->inputRects)) {
            ApplyShape(tl, InputRegion(face));
            tl->inputRects = face.inputRects;
        }
    }
    if (whole)
        gtk_widget_queue_draw(tl->window);
    else if (changed)
        gtk_widget_queue_draw_area(tl->window, area.left, area.top, area.right - area.left, area.bottom - area.top);
}

void GtkDriver::GrabPointer(HWND hwnd, bool grab)
{
    if (!grab) {
        if (state_->grabbed) {
            gdk_seat_ungrab(Seat());
            state_->grabbed = nullptr;
        }
        return;
    }
    if (!state_->OnScreen(hwnd))
        return;
    GdkWindow* window = gtk_widget_get_window(state_->Find(hwnd)->window);
    if (!window)
        return;
    // All pointer events go to this window (in screen coordinates) until the
    // runtime lets go, wherever the pointer is.
    if (gdk_seat_grab(Seat(), window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                      nullptr) == GDK_GRAB_SUCCESS)
        state_->grabbed = hwnd;
}

}  // namespace rt::gtk
