// The page's script dialogs: alerts, confirmations, prompts and the question
// before leaving a page.
#include <algorithm>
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

namespace {
// The engine draws its dialogs (a script's alert or question, the question
// before leaving) as event boxes inside the view; the view's other child, a
// text view, takes the input method's text.
std::vector<GtkWidget*> Dialogs(WebKitWebView* view)
{
    std::vector<GtkWidget*> dialogs;
    gtk_container_forall(
        GTK_CONTAINER(view),
        [](GtkWidget* child, gpointer data) {
            if (GTK_IS_EVENT_BOX(child))
                static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
        },
        &dialogs);
    return dialogs;
}
}  // namespace

bool WebEngine::DialogShown() const
{
    return Live() && !Dialogs(view_).empty();
}

bool WebEngine::KeyForDialog(GdkEventKey* e)
{
    if (!Live())
        return false;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    if (!focus)
        return false;
    const std::vector<GtkWidget*> dialogs = Dialogs(view_);
    if (std::none_of(dialogs.begin(), dialogs.end(),
                     [focus](GtkWidget* d) { return focus == d || gtk_widget_is_ancestor(focus, d); }))
        return false;
    // The window's own key bindings (Return and space press the focused
    // button, Tab and the arrows move between the buttons) come after the
    // view, where the keys of a window's web views stop: they are applied
    // here. The page gets no key while its dialog is up.
    if (e->type == GDK_KEY_PRESS)
        gtk_bindings_activate_event(G_OBJECT(toplevel), e);
    return true;
}

void WebEngine::CloseDialogs()
{
    if (!Live())
        return;
    for (GtkWidget* dialog : Dialogs(view_))
        gtk_widget_destroy(dialog);
}

}  // namespace rt::gtk
