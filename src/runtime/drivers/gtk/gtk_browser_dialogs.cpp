// The page's script dialogs: alerts, confirmations, prompts and the question
// before leaving a page.
#include <vector>

#include "runtime/drivers/gtk/gtk_web_engine.h"

namespace rt::gtk {

gboolean WebEngine::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog*, WebEngine*)
{
    // Alerts and questions show inside their view. A view the player cannot
    // see (the login page after the hand-off) shows none: the dialog is
    // answered at once as if dismissed.
    return gtk_widget_is_visible(GTK_WIDGET(view)) && gtk_widget_get_mapped(GTK_WIDGET(view)) ? FALSE : TRUE;
}

// The engine draws its dialogs as children of the view, which has no other
// children: while it has one, a dialog is up.
bool WebEngine::DialogShown() const
{
    bool shown = false;
    if (Live())
        gtk_container_forall(GTK_CONTAINER(view_), [](GtkWidget*, gpointer data) { *static_cast<bool*>(data) = true; },
                             &shown);
    return shown;
}

void WebEngine::CloseDialogs()
{
    if (!Live())
        return;
    std::vector<GtkWidget*> dialogs;
    gtk_container_forall(
        GTK_CONTAINER(view_),
        [](GtkWidget* child, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(child); },
        &dialogs);
    for (GtkWidget* dialog : dialogs)
        gtk_widget_destroy(dialog);
}

}  // namespace rt::gtk
