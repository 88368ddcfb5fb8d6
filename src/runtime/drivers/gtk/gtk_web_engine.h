// The web engine of one embedded browser view, shared by the files that make
// it up, one concern each:
//   gtk_browser.cpp           the view, its settings, the driver interface and
//                             the messages of the frame script
//   gtk_browser_nav.cpp       which navigations a view takes, and for which frame
//   gtk_browser_requests.cpp  what a page asks of the program: new windows,
//                             downloads, printing, fullscreen, the context menu
//   gtk_browser_dialogs.cpp   the page's script dialogs
//   gtk_browser_auth.cpp      HTTP authentication
//   gtk_browser_loads.cpp     loads, failed loads and our error page, lost web
//                             processes
//   gtk_browser_probe.cpp     the stuck-page probe
//   gtk_browser_input.cpp     keys, mouse buttons and drops on the view
//   gtk_profile.cpp           the web context and where it keeps its data
//   gtk_accel.cpp             how the views use the graphics hardware
//   gtk_url_cache.cpp         the website data as URL cache entries
//   gtk_web_module.cpp        what the module hands the driver
// They make the web engine module, which the driver loads at run time
// (gtk_web_loader.cpp). Included only by those files.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

#include "runtime/core/browser_host.h"
#include "runtime/drivers/gtk/gtk_internal.h"

namespace rt::gtk {

// One web context for the process, with one persistent website data manager.
struct WebProfile {
    WebKitWebsiteDataManager* data = nullptr;
    WebKitWebContext* context = nullptr;
    ~WebProfile();
};

// What the module keeps for the process: the profile and the URL cache.
struct WebState {
    std::unique_ptr<WebProfile> profile;
    std::unique_ptr<IUrlCacheStore> cache;
};
WebState& WebModuleState();

// The browser profile, created on first use, and dropped with the module's
// state when the driver ends.
WebProfile& Profile();
// The URL cache over the profile's website data, made on first use.
IUrlCacheStore* UrlCacheStoreOfProfile();
// Chooses once per process how the views use the display's GL (probing it:
// no display connection needed, so it may run on the module's loading
// thread); gtk_accel.cpp.
void ChooseWebAcceleration();
// Sets how a web view's pages use the graphics hardware (the acceleration
// policy and GL drawing of 2D canvases), as chosen for the process.
void ApplyWebAcceleration(WebKitSettings* settings);

// The script world of our own scripts, which pages cannot see.
inline constexpr const char* kWorld = "lumo";
// The engine of a web view, kept on the view, for signals of the web context.
inline constexpr const char* kEngineKey = "lumo-engine";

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
    void ShowError(const std::wstring& url, const std::wstring& reason) override
    {
        ShowError(ToUtf8(url), ToUtf8(reason));
    }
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
    // A response the view is about to show or save; TRUE when decided here.
    gboolean DecideResponse(WebKitResponsePolicyDecision* decision);
    // A web process that no longer answers (a page stuck in a script) is
    // ended before a new load, which then starts in a new one.
    void EndIfUnresponsive();
    void StartLoad(const std::string& url, bool reload);
    // Watches the load just asked for: one that has not started in time has
    // its web process probed.
    void WatchLoadStart(const std::string& url);
    // Watches the load just asked for: an address that has not answered in
    // time gets the error page.
    void WatchAnswer(const std::string& url);
    // Calls check after ms while the load asked for last is still the latest.
    void AfterLoad(guint ms, const std::string& url, void (*check)(WebEngine*, const std::string&));
    // Probes the page's web process if the latest load has not started in time.
    void ArmWatch(const std::string& url);
    void ProbeStuck(const std::string& url);
    // The engine draws a dialog of its own in the view (a script's alert or
    // question, the question before leaving a page): its web process waits
    // for the player's answer meanwhile.
    bool DialogShown() const;
    // Takes away the dialogs drawn in the view (their page is gone).
    void CloseDialogs();
    // A key that reached the view while one of its dialogs has the focus:
    // given to the dialog as its window would give it; true then.
    bool KeyForDialog(GdkEventKey* e);
    // Our error page for an address that could not be loaded; the runtime
    // hears of the failure (and tries again) unless `tryAgain` is false.
    void ShowError(const std::string& url, const std::string& reason, bool tryAgain = true);
    // An HTTP error answer that says it has no body: our error page in its
    // place, and TRUE.
    bool TakeEmptyError(WebKitResponsePolicyDecision* decision);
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
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, WebEngine*);
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, WebEngine*);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, WebEngine*);
    static gboolean OnEnterFullscreen(WebKitWebView*, WebEngine*);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, WebEngine*);
    void ShowAuthPrompt(WebKitAuthenticationRequest* request, GtkWindow* parent);
    // Whether a login request is for the top document's load.
    bool ForTopDocument(WebKitAuthenticationRequest* request) const;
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
    bool authRefused_ = false;       // the player refused the login the page asked for
    std::uint64_t loadSerial_ = 0;     // loads asked for through this interface
    std::uint64_t startedSerial_ = 0;  // the last of them whose load has started
    std::uint64_t answeredSerial_ = 0;  // the last of them whose answer has begun (or that failed)
};

// A download the engine started (for whatever reason): cancelled, and handed
// to the engine of its view as a page's request.
void DownloadStarted(WebKitDownload* download);

}  // namespace rt::gtk
