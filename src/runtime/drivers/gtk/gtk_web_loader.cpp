// Loading the web engine module (gtk_web_module.h) and the views asked for
// before it is in.
//
// The module is loaded on a thread of its own from the end of GTK's start-up,
// beside the composition of the launcher's face: the libraries it needs one by
// one, the heaviest once the face is on screen (see PreloadLibrariesOf); the
// thread also probes the display's GL for the views' settings. A view the
// program asks for meanwhile is a stand-in that keeps what it is told, in
// order. Once a window of the program has been drawn on screen (its face is
// there), or a short while after the first view was asked for when no window
// shows, the views are made for real and what they were told is played to
// them: the player sees the face first, and the pages are asked for right
// after it. Anything that needs the engine at once (the URL cache) waits for
// the module there and then.
#include <gmodule.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/drivers/gtk/gtk_internal.h"
#include "runtime/drivers/gtk/gtk_web_module.h"
#include "runtime/shell/program.h"
#include "runtime/shell/text.h"

// Defined when the module's objects are linked into the executable (tests);
// null otherwise.
extern "C" const rt::gtk::WebModule* lumo_web_module() __attribute__((weak));

namespace rt::gtk {

namespace {

// How long views wait for a window to be drawn before they are made anyway.
constexpr guint kAttachAnywayMs = 250;

class DeferredEngine;

struct Loader {
    std::thread thread;
    // The engine itself may load: a window has been drawn, or the engine is
    // wanted at once (see PreloadLibrariesOf).
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    bool paused = false;  // a first window is going on screen
    bool joined = false;
    const WebModule* module = nullptr;  // set by the thread
    std::string error;                  // why there is none
    bool attached = false;              // views are made at once
    bool idleQueued = false;
    guint fallback = 0;
    std::vector<DeferredEngine*> waiting;
};

Loader& TheLoader()
{
    static Loader loader;
    return loader;
}

// Where the module is: the program's folder under the library folder
// (relative to the executable, so that an installed tree may move), else
// next to the executable (the build folder).
std::vector<std::string> ModuleCandidates()
{
    std::vector<std::string> out;
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe)
        return out;
    gchar* dir = g_path_get_dirname(exe);
    gchar* installed = g_build_filename(dir, LUMO_LIBDIR_FROM_BINDIR, shell::kProgram.executable, kWebModuleFile,
                                        nullptr);
    gchar* beside = g_build_filename(dir, kWebModuleFile, nullptr);
    out.emplace_back(installed);
    out.emplace_back(beside);
    g_free(beside);
    g_free(installed);
    g_free(dir);
    g_free(exe);
    return out;
}

// Opens a shared object through GModule, whose lock is taken before the
// dynamic loader's: a library that opens a module as it loads (libsoup does)
// and GTK opening one on the main thread meanwhile then take the two locks in
// the same order. Kept: WebKit's libraries cannot be unloaded.
GModule* OpenModule(const char* name)
{
    GModule* handle = g_module_open(name, G_MODULE_BIND_LOCAL);
    if (handle)
        g_module_make_resident(handle);
    return handle;
}

// Lets the loading thread load the engine itself.
void Release(Loader& l)
{
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.go = true;
        l.paused = false;
    }
    l.released.notify_all();
}

// Before each light library: waits while the first window goes on screen
// (a window that takes long to be drawn holds it up for 100 ms at most).
void WaitWhilePaused(Loader* loader)
{
    std::unique_lock<std::mutex> lock(loader->mutex);
    loader->released.wait_for(lock, std::chrono::milliseconds(100), [loader] { return !loader->paused; });
}

// Loads the libraries the module needs one by one, as the list beside it
// names them (those a library needs before it), before the module itself.
// The dynamic loader is locked while it loads: WebKit with all it needs at
// once would hold the lock for some 25 ms, and the main thread, composing the
// launcher's face meanwhile, waits for it whenever GTK or X look a symbol up
// (the first pixmap, the first tooltip); one library at a time holds it for a
// millisecond or less. The few with tens of thousands of relocations (the
// engine itself, its script engine, the speech voices), which hold it for
// several milliseconds each, wait until a window has been drawn or the engine
// is wanted: the list puts them after a line "-". A name that does not load
// is left to the module's own loading; a name is never a path.
void PreloadLibrariesOf(Loader* loader, const std::string& modulePath)
{
    gchar* dir = g_path_get_dirname(modulePath.c_str());
    gchar* list = g_build_filename(dir, kWebModuleLibs, nullptr);
    gchar* text = nullptr;
    if (g_file_get_contents(list, &text, nullptr, nullptr)) {
        gchar** names = g_strsplit(text, "\n", -1);
        std::vector<const char*> usable;
        for (gchar** name = names; *name; ++name)
            if (**name && !std::strchr(*name, '/'))
                usable.push_back(*name);
        // Up to the line "-" the light ones, loaded at once; then the heavy
        // ones, once a window is on screen (without the line: all but the
        // last, the engine itself, at once).
        const auto marker =
            std::find_if(usable.begin(), usable.end(), [](const char* name) { return std::strcmp(name, "-") == 0; });
        const std::size_t light = marker != usable.end() ? static_cast<std::size_t>(marker - usable.begin())
                                                         : usable.size() - (usable.empty() ? 0 : 1);
        if (marker != usable.end())
            usable.erase(marker);
        for (std::size_t i = 0; i < light; ++i) {
            WaitWhilePaused(loader);
            OpenModule(usable[i]);
        }
        std::unique_lock<std::mutex> lock(loader->mutex);
        loader->released.wait(lock, [loader] { return loader->go; });
        lock.unlock();
        for (std::size_t i = light; i < usable.size(); ++i)
            OpenModule(usable[i]);
        g_strfreev(names);
        g_free(text);
    }
    g_free(list);
    g_free(dir);
}

void LoadOnThread(Loader* loader)
{
    const WebModule* module = nullptr;
    if (lumo_web_module) {
        module = lumo_web_module();
    } else {
        std::string why;
        for (const std::string& path : ModuleCandidates()) {
            if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
                continue;
            PreloadLibrariesOf(loader, path);
            GModule* handle = OpenModule(path.c_str());
            if (!handle) {
                why = g_module_error();
                break;
            }
            gpointer symbol = nullptr;
            const WebModule* (*entry)() = nullptr;
            if (g_module_symbol(handle, kWebModuleEntry, &symbol))
                entry = reinterpret_cast<const WebModule* (*)()>(symbol);
            module = entry ? entry() : nullptr;
            if (!module)
                why = path + ": " + kWebModuleEntry + " is missing";
            break;
        }
        if (!module && why.empty())
            why = std::string(kWebModuleFile) + " is not installed beside the program";
        loader->error = why;
    }
    if (module && module->version != kWebModuleVersion) {
        loader->error = "the module is of another version of the program";
        module = nullptr;
    }
    if (module)
        module->prepare();
    loader->module = module;
}

// Waits for the loading thread; the program cannot go on without the engine.
const WebModule& Module()
{
    Loader& l = TheLoader();
    if (!l.joined) {
        Release(l);
        if (l.thread.joinable())
            l.thread.join();
        l.joined = true;
    }
    if (!l.module) {
        Report(text::Tr("the web engine could not be loaded: %s"), l.error.c_str());
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                                text::Tr("The program cannot show its pages: its web engine could "
                                                         "not be loaded. Installing the program again may help."));
        gtk_window_set_title(GTK_WINDOW(box), shell::kProgram.product);
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        std::exit(1);
    }
    return *l.module;
}

// A view asked for before the engine is in: keeps what it is told, in order,
// and passes it on to the real view once that is made; from then on it only
// passes calls on.
class DeferredEngine final : public IBrowserEngine {
public:
    DeferredEngine(HWND topLevel, HWND host, IBrowserEvents* events)
        : topLevel_(topLevel), host_(host), events_(events)
    {
        TheLoader().waiting.push_back(this);
    }
    ~DeferredEngine() override
    {
        auto& waiting = TheLoader().waiting;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    }

    // Makes the real view (in a window that still exists) and plays it what
    // this one was told.
    void Attach(const WebModule& module)
    {
        TopLevel* tl = Instance().State().Find(topLevel_);
        if (!tl)
            return;
        real_ = module.createBrowser(tl, host_, events_);
        if (!real_)
            return;
        auto calls = std::move(calls_);
        calls_.clear();
        for (auto& call : calls)
            call(*real_);
    }

    void Navigate(const std::wstring& url) override
    {
        url_ = url;
        Pass([url](IBrowserEngine& e) { e.Navigate(url); });
    }
    void Reload() override { Pass([](IBrowserEngine& e) { e.Reload(); }); }
    void Stop() override { Pass([](IBrowserEngine& e) { e.Stop(); }); }
    void SetBounds(const RECT& rect) override { Pass([rect](IBrowserEngine& e) { e.SetBounds(rect); }); }
    void SetVisible(bool visible) override { Pass([visible](IBrowserEngine& e) { e.SetVisible(visible); }); }
    void SetScrollbarsHidden(bool hidden) override
    {
        Pass([hidden](IBrowserEngine& e) { e.SetScrollbarsHidden(hidden); });
    }
    void Focus() override { Pass([](IBrowserEngine& e) { e.Focus(); }); }
    // A key for a page that is not there yet goes nowhere.
    void DeliverKey(const MSG& msg) override
    {
        if (real_)
            real_->DeliverKey(msg);
    }
    // Before the real view: the address it was told to load, as a view
    // reports it right after it is told.
    std::wstring Url() const override { return real_ ? real_->Url() : url_; }
    std::wstring Title() const override { return real_ ? real_->Title() : std::wstring(); }
    void ShowError(const std::wstring& url, const std::wstring& reason) override
    {
        url_ = url;
        Pass([url, reason](IBrowserEngine& e) { e.ShowError(url, reason); });
    }

private:
    void Pass(std::function<void(IBrowserEngine&)> call)
    {
        if (real_)
            call(*real_);
        else
            calls_.push_back(std::move(call));
    }

    HWND topLevel_;
    HWND host_;
    IBrowserEvents* events_;
    std::unique_ptr<IBrowserEngine> real_;
    std::vector<std::function<void(IBrowserEngine&)>> calls_;
    std::wstring url_;
};

// Makes the views that wait, once.
void AttachAll()
{
    Loader& l = TheLoader();
    if (l.fallback) {
        g_source_remove(l.fallback);
        l.fallback = 0;
    }
    if (l.attached)
        return;
    const WebModule& module = Module();
    l.attached = true;
    Trace("web engine: in; %zu view(s) made", l.waiting.size());
    // One at a time off the list: what a view is played may end another
    // view, which takes itself off the list.
    while (!l.waiting.empty()) {
        DeferredEngine* engine = l.waiting.front();
        l.waiting.erase(l.waiting.begin());
        engine->Attach(module);
    }
}

// Runs AttachAll from the loop, after what is drawing now has reached the
// display.
void QueueAttach()
{
    Loader& l = TheLoader();
    if (l.attached || l.idleQueued)
        return;
    l.idleQueued = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                    [](gpointer) -> gboolean {
                        TheLoader().idleQueued = false;
                        gdk_display_flush(gdk_display_get_default());
                        ToRuntime([] { AttachAll(); });
                        return G_SOURCE_REMOVE;
                    },
                    nullptr, nullptr);
}

bool g_windowDrawn = false;

}  // namespace

void StartLoadingWebModule()
{
    Loader& l = TheLoader();
    if (!l.thread.joinable() && !l.joined)
        l.thread = std::thread(LoadOnThread, &l);
}

void NoteWindowShowing()
{
    Loader& l = TheLoader();
    if (g_windowDrawn)
        return;
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.go)
        l.paused = true;
}

void NoteWindowDrawn()
{
    if (g_windowDrawn)
        return;
    g_windowDrawn = true;
    Release(TheLoader());
    if (!TheLoader().waiting.empty())
        QueueAttach();
}

void EndWebModule()
{
    Loader& l = TheLoader();
    if (l.fallback) {
        g_source_remove(l.fallback);
        l.fallback = 0;
    }
    if (!l.joined && l.thread.joinable()) {
        Release(l);
        l.thread.join();
        l.joined = true;
    }
    if (l.module)
        l.module->shutdown();
}

std::unique_ptr<IBrowserEngine> GtkDriver::CreateBrowser(HWND topLevel, HWND host, IBrowserEvents* events)
{
    TopLevel* tl = state_->Find(topLevel);
    if (!tl || !events)
        return nullptr;
    Loader& l = TheLoader();
    // A window is on screen already (or the views are made): no reason to wait.
    if (g_windowDrawn && !l.attached)
        AttachAll();
    if (l.attached)
        return Module().createBrowser(tl, host, events);
    auto engine = std::make_unique<DeferredEngine>(topLevel, host, events);
    if (!l.fallback)
        l.fallback = g_timeout_add(kAttachAnywayMs, [](gpointer) -> gboolean {
            TheLoader().fallback = 0;
            QueueAttach();
            return G_SOURCE_REMOVE;
        }, nullptr);
    return engine;
}

IUrlCacheStore* GtkDriver::UrlCache()
{
    // The website data is the engine's: the views that wait are made first,
    // so that the profile is the one they use.
    AttachAll();
    return Module().urlCache();
}

std::size_t testing::ViewsWaitingForTheEngine() { return TheLoader().waiting.size(); }

}  // namespace rt::gtk
