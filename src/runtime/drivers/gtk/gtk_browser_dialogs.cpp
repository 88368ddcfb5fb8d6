// The page's script dialogs: alerts, confirmations, prompts and the question
// before leaving a page.
#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

gboolean WebEngine::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog*, WebEngine*)
{
    // Alerts and questions show inside their view. A view the player cannot
    // see (the login page after the hand-off) shows none: the dialog is
    // answered at once as if dismissed.
    return gtk_widget_is_visible(GTK_WIDGET(view)) && gtk_widget_get_mapped(GTK_WIDGET(view)) ? FALSE : TRUE;
}

}  // namespace rt::gtk
