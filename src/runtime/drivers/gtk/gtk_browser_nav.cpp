// Which navigations a view takes, and for which frame.
//
// Which frame a navigation is for: WebKitGTK does not say in its policy
// decision. The frame script (gtk_browser.cpp) posts the destination of each
// navigation that a document starts (the page's 'navigate' event, with the
// frame's name and whether it is the top document) just before WebKit asks for
// the decision; the decision takes the matching hint. Without one, a load
// asked for through this interface is the top document's, a redirect belongs
// to the top document while its load is still provisional, a history step to
// the top document's neighbouring entry is the top document's, and anything
// else (the first load of a frame) is a frame's. The 'navigate' event is part
// of a web feature that WebKitGTK ships switched off; the driver switches it on.
#include <algorithm>

#include "runtime/core/browser_host.h"
#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

namespace {

// How long a navigation hint waits for its policy decision.
constexpr gint64 kHintLifetimeUs = 5 * G_USEC_PER_SEC;
// How long after a drop a navigation counts as the drop's.
constexpr gint64 kDropLifetimeUs = G_USEC_PER_SEC;

}  // namespace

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
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return self->DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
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

    // The view shows web pages only: its top document never goes to another
    // address (mailto:, tel:, an unknown scheme), which would show an error
    // page in place of the page, and a frame only to a document of its own
    // (about:blank, data:, blob:). One the player clicked for may go to the
    // desktop's handler for its scheme, as the runtime decides (as it does
    // for new windows); the page stays as it is. A link clicked in the top
    // document without a hint from it is taken for a frame's: the rule for
    // frames holds it as well.
    const std::wstring wide = FromUtf8(url.c_str());
    if (!browser::IsWebAddress(wide) && (top || newWindow || !browser::IsFrameDocument(wide))) {
        webkit_policy_decision_ignore(decision);
        Trace("%s %s: not on the web, not loaded", newWindow ? "new window" : "page",
              browser::ShownAddress(url).c_str());
        std::weak_ptr<bool> alive = self->alive_;
        IBrowserEvents* events = self->events_;
        ToRuntime([=] {
            if (auto token = alive.lock(); token && *token)
                events->OnPageRequest(PageRequest::OtherScheme, FromUtf8(url.c_str()), gesture);
        });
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
        Trace("%s %s%s: %s", top ? "page" : "frame", browser::ShownAddress(url).c_str(),
              newWindow ? " (new window)" : "",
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

}  // namespace rt::gtk
