// The gtk driver's start-up, its event loop and the desktop services that are
// not tied to one window: cursor, screen, work area and opening addresses in
// the user's default browser.
#include "runtime/drivers/gtk/gtk_internal.h"
#include "runtime/core/browser_host.h"
#include "runtime/base/utf8.h"
#include "runtime/shell/program.h"
#include "runtime/shell/text.h"
#include "runtime/imaging/device_scale.h"
#include "runtime/imaging/resources.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rt::gtk {

namespace {
GtkDriver* g_instance = nullptr;

GdkMonitor* PrimaryMonitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

GdkDevice* Pointer()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

// A variable the driver sets on its own process, and what the session had
// given it.
struct SessionValue {
    const char* name;
    bool set;
    std::string value;
};

// The session's values of the variables the driver overrides, read once, on
// the first call (the driver's start-up, before it overrides them).
const std::vector<SessionValue>& SessionEnvironment()
{
    static const std::vector<SessionValue> values = [] {
        std::vector<SessionValue> out;
        for (const char* name : {"GDK_SCALE", "GDK_DPI_SCALE", "GDK_BACKEND"}) {
            const char* value = g_getenv(name);
            out.push_back({name, value != nullptr, value ? value : ""});
        }
        return out;
    }();
    return values;
}

// The font DPI GTK has from the desktop (Xft/DPI of XSETTINGS, else the
// Xft.dpi resource), 0 when the desktop sets none.
double DesktopFontDpi()
{
    gint value = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &value, nullptr);
    return value > 0 ? value / 1024.0 : 0;
}

// Every window is drawn N times larger in device pixels on a desktop of
// integer scale N, while the runtime and the pages keep their own pixels:
// GDK's logical pixels are the runtime's pixels. N is the session's
// GDK_SCALE, else the desktop's scale (XSETTINGS Gdk/WindowScalingFactor, as
// GDK reads it), else 2 on a desktop that only sets a font DPI of 192 or
// more. It is fixed for the run, so that a live change of the desktop's
// scale cannot resize windows the runtime has placed.
void FollowDesktopScale()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = PrimaryMonitor();
    int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    const char* session = g_getenv("GDK_SCALE");
    if (scale <= 1 && !(session && *session) && DesktopFontDpi() >= 192)
        scale = 2;
    scale = std::max(scale, 1);
    if (GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_window_scale(display, scale);
    imaging::SetDeviceScale(scale);
}

// Pins the program's own font DPI at 96 on GTK's settings, above what the
// desktop sets (Xft.dpi, XSETTINGS Xft/DPI, "large text"), live changes
// included: GTK lets a value the program sets win over the desktop's.
// WebKit zooms every page by the font DPI over 96, and the pages are made
// for their CSS viewports; a scaled desktop gets larger windows instead.
void PinFontDpi()
{
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 96 * 1024, nullptr);
}
}  // namespace

GAppLaunchContext* NewLaunchContext()
{
    GAppLaunchContext* context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
    for (const SessionValue& v : SessionEnvironment()) {
        if (v.set)
            g_app_launch_context_setenv(context, v.name, v.value.c_str());
        else
            g_app_launch_context_unsetenv(context, v.name);
    }
    return context;
}

GtkDriver& Instance() { return *g_instance; }

// ---------------------------------------------------------------- messages

namespace {
void WriteLine(const char* format, va_list args)
{
    gchar* text = g_strdup_vprintf(format, args);
    std::fprintf(stderr, "%s: %s\n", shell::kProgram.executable, text);
    g_free(text);
}
}  // namespace

void Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLine(format, args);
    va_end(args);
}

void Trace(const char* format, ...)
{
    static const bool enabled = [] {
        const char* value = g_getenv("LUMO_DEBUG");
        return value != nullptr && *value != '\0' && std::string(value) != "0";
    }();
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    WriteLine(format, args);
    va_end(args);
}

// ---------------------------------------------------------------- text

std::string ToUtf8(const std::wstring& text)
{
    return WideToUtf8(text.data(), text.size());
}

std::wstring FromUtf8(const char* text)
{
    return text ? Utf8ToWide(text) : std::wstring();
}

// ---------------------------------------------------------------- start-up

GtkDriver::GtkDriver() : state_(std::make_unique<DriverState>())
{
    // Taken before the driver changes anything below.
    SessionEnvironment();
    // Text is never scaled on its own: the pages and the skin are made for
    // their sizes at 96 dpi (see PinFontDpi). GDK reads GDK_DPI_SCALE again
    // whenever the desktop's settings change, and WebKit's web processes,
    // which draw the pages, inherit it, so it stays on the process for the
    // whole run. Programs the driver starts get the session's values back
    // (see NewLaunchContext).
    g_setenv("GDK_DPI_SCALE", "1", TRUE);
    // Input shapes, absolute positions and focus changes need the X11 backend
    // (on a Wayland session it runs through XWayland). A session's
    // GDK_BACKEND=wayland would leave GDK no backend it may open, and WebKit's
    // web processes, which inherit it, would fail to start; so the process
    // names X11 itself.
    g_setenv("GDK_BACKEND", "x11", TRUE);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        const std::string where = display && *display ? std::string("DISPLAY=") + display : text::Tr("DISPLAY is not set");
        Report(text::Tr("needs an X11 display (or XWayland on a Wayland session); none could be opened (%s)"),
               where.c_str());
        std::exit(1);
    }
    // The skin's pictures decode beside the rest of the start-up.
    imaging::DecodeEmbeddedPicturesAhead();
    FollowDesktopScale();
    PinFontDpi();
    // WebKit's libraries load on a thread of their own from here, beside the
    // launcher's face. After GTK's start-up, which loads libraries of its
    // own (GL, to choose its visuals), and after the variables above, which
    // nothing sets again (the loading thread reads the environment).
    StartLoadingWebModule();
    // The windows' class and the application's name come from the program's
    // identity, not from the executable's file name: desktops tie the windows
    // to the menu entry and the shortcut (StartupWMClass) through them.
    g_set_prgname(shell::kProgram.appId);
    gdk_set_program_class(shell::kProgram.appId);
    g_set_application_name(shell::kProgram.product);
    g_instance = this;
}

GtkDriver::~GtkDriver()
{
    if (state_->grabbed)
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    std::vector<HWND> all;
    for (auto& entry : state_->windows)
        all.push_back(entry.first);
    for (HWND hwnd : all)
        DestroyTopLevel(hwnd);
    // Boxes still open go with the driver (each one's destroy handler takes
    // it off the list).
    const std::vector<GtkWidget*> boxes = state_->messageBoxes;
    for (GtkWidget* box : boxes)
        gtk_widget_destroy(box);
    EndWebModule();
    // Let the toolkit finish tearing the windows down.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (g_instance == this)
        g_instance = nullptr;
}

// ---------------------------------------------------------------- loop

std::uint64_t GtkDriver::Now()
{
    return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
}

void ToRuntime(std::function<void()> call)
{
    DriverState& st = Instance().State();
    if (st.nested > 0) {
        st.deferred.push_back(std::move(call));
        g_main_context_wakeup(nullptr);
        return;
    }
    st.reported = true;
    call();
    // A nested Wait of the runtime (a modal loop) may have cleared the flag.
    st.reported = true;
}

bool InNestedLoop() { return Instance().State().nested > 0; }

bool RunNested(const std::function<bool()>& done, unsigned timeoutMs)
{
    DriverState& st = Instance().State();
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    GSource* timer = g_timeout_source_new(timeoutMs);
    g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    ++st.nested;
    bool ok = done();
    while (!ok && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    --st.nested;
    g_source_destroy(timer);
    g_source_unref(timer);
    return ok;
}

void GtkDriver::Wait(std::uint64_t deadline)
{
    DriverState& st = *state_;
    // Calls held back during a nested loop of the driver go first.
    if (st.nested == 0 && !st.deferred.empty()) {
        auto pending = std::move(st.deferred);
        st.deferred.clear();
        for (auto& call : pending)
            ToRuntime(std::move(call));
        return;
    }
    st.reported = false;
    // Whatever is ready runs once even when the runtime has work already, so
    // that a busy runtime (posted messages, timers due) never starves input
    // and painting. A runtime that really waits leaves that to the blocking
    // iteration below, which saves a poll of every source on each wait.
    if (st.woken.load() || (deadline != UINT64_MAX && Now() >= deadline))
        g_main_context_iteration(nullptr, FALSE);
    GSource* timer = nullptr;
    for (;;) {
        if (st.woken.exchange(false) || st.reported)
            break;
        const std::uint64_t now = Now();
        if (deadline != UINT64_MAX && now >= deadline)
            break;
        if (deadline != UINT64_MAX && !timer) {
            const std::uint64_t left = deadline - now;
            timer = g_timeout_source_new(static_cast<guint>(left > G_MAXUINT ? G_MAXUINT : left));
            g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
            g_source_attach(timer, nullptr);
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    if (timer) {
        g_source_destroy(timer);
        g_source_unref(timer);
    }
}

void GtkDriver::Wake()
{
    state_->woken = true;
    g_main_context_wakeup(nullptr);
}

// ---------------------------------------------------------------- desktop

POINT GtkDriver::CursorPos()
{
    gint x = 0, y = 0;
    gdk_device_get_position(Pointer(), nullptr, &x, &y);
    return POINT{x, y};
}

void GtkDriver::SetCursorPos(POINT pt)
{
    gdk_device_warp(Pointer(), gdk_screen_get_default(), pt.x, pt.y);
}

RECT GtkDriver::WorkArea()
{
    GdkMonitor* monitor = PrimaryMonitor();
    if (!monitor)
        return RECT{0, 0, 0, 0};
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

SIZE GtkDriver::ScreenSize()
{
    GdkMonitor* monitor = PrimaryMonitor();
    if (!monitor)
        return SIZE{0, 0};
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    return SIZE{r.width, r.height};
}

namespace {
// An address escaped where it may not hold what it holds (spaces, controls,
// non-ASCII), keeping the delimiters and existing escapes as they are; a '%'
// that does not begin an escape stands for itself.
std::string EscapedUri(const std::wstring& uri)
{
    const std::string utf8 = ToUtf8(uri);
    std::string raw;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        raw += utf8[i];
        if (utf8[i] == '%' &&
            !(i + 2 < utf8.size() && g_ascii_isxdigit(utf8[i + 1]) && g_ascii_isxdigit(utf8[i + 2])))
            raw += "25";
    }
    gchar* escaped = g_uri_escape_string(raw.c_str(), ":/?#[]@!$&'()*+,;=%~", FALSE);
    std::string out = escaped;
    g_free(escaped);
    return out;
}
}  // namespace

bool GtkDriver::OpenUri(const std::wstring& uri)
{
    const std::string escaped = EscapedUri(uri);
    GError* error = nullptr;
    GUri* parsed = g_uri_parse(escaped.c_str(), G_URI_FLAGS_ENCODED, &error);
    bool ok = false;
    if (parsed) {
        // A local file or a script never opens, and a web address needs a
        // host; any other scheme goes to the desktop's handler for it (mail
        // for mailto:), and fails when the desktop has none.
        const char* scheme = g_uri_get_scheme(parsed);
        const char* host = g_uri_get_host(parsed);
        const bool web = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
        const bool never = g_ascii_strcasecmp(scheme, "file") == 0 || g_ascii_strcasecmp(scheme, "javascript") == 0;
        if (!never && (!web || (host && *host))) {
            // The browser gets the session's environment, not the driver's
            // overrides: GDK_DPI_SCALE=1 would undo the session's text size.
            GAppLaunchContext* launch = NewLaunchContext();
            ok = g_app_info_launch_default_for_uri(escaped.c_str(), launch, &error);
            g_object_unref(launch);
        }
        g_uri_unref(parsed);
    }
    if (error)
        g_error_free(error);
    return ok;
}

bool GtkDriver::OpenSchemeUri(const std::wstring& uri)
{
    // Never the web's schemes, local files or script, whoever asks.
    if (!browser::MayHandToDesktop(uri))
        return false;
    const std::string escaped = EscapedUri(uri);
    gchar* scheme = g_uri_parse_scheme(escaped.c_str());
    GAppInfo* handler = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    bool ok = false;
    if (handler) {
        GError* error = nullptr;
        GList uris{const_cast<char*>(escaped.c_str()), nullptr, nullptr};
        GAppLaunchContext* launch = NewLaunchContext();
        ok = g_app_info_launch_uris(handler, &uris, launch, &error);
        g_object_unref(launch);
        if (error) {
            Report(text::Tr("the desktop's handler for %s: addresses could not be started: %s"), scheme, error->message);
            g_error_free(error);
        }
        g_object_unref(handler);
    }
    Trace("%s: address for the desktop: %s", scheme ? scheme : "?", ok ? "handed over" : "no handler");
    g_free(scheme);
    return ok;
}

void GtkDriver::ShowMessage(const std::wstring& caption, const std::wstring& text)
{
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    // The text wraps at a fixed width, so the box has its final size when it
    // is first shown: a box resized after it was mapped was left unpainted
    // by a compositor without a window manager.
    GList* parts = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))));
    for (GList* part = parts; part; part = part->next)
        if (GTK_IS_LABEL(part->data)) {
            gtk_label_set_width_chars(GTK_LABEL(part->data), 60);
            gtk_label_set_max_width_chars(GTK_LABEL(part->data), 60);
        }
    g_list_free(parts);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    // It belongs to the program's topmost window on screen: a window manager
    // keeps it above that window and centres it there.
    for (auto it = state_->stack.rbegin(); it != state_->stack.rend(); ++it)
        if (TopLevel* tl = state_->OnScreen(*it) ? state_->Find(*it) : nullptr) {
            gtk_window_set_transient_for(GTK_WINDOW(box), GTK_WINDOW(tl->window));
            gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
            break;
        }
    // The box belongs to the program on the taskbar and in the dock: its
    // class is the program's (set for every window at start) and its icon the
    // theme's icon of the application id.
    gtk_window_set_icon_name(GTK_WINDOW(box), shell::kProgram.appId);
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    state_->messageBoxes.push_back(box);
    g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                         auto& boxes = Instance().State().messageBoxes;
                         boxes.erase(std::remove(boxes.begin(), boxes.end(), gone), boxes.end());
                     }),
                     nullptr);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
}

}  // namespace rt::gtk
