// A small GTK program that offers a local file (its address, the first
// argument) by drag and drop, as text/uri-list and text/plain, from a window
// named "lumo-drag-source" at (20, 20), 200 x 150. It says on its output when
// it is ready and how each drag goes: "drag-begin", "data-get <type>",
// "drag-failed <result>" (the target refused it) and "drag-end".
#include <gtk/gtk.h>
#include <stdio.h>

static const char* uri;

static void on_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint t, gpointer p)
{
    (void)w; (void)c; (void)t; (void)p;
    if (info == 1) {
        gchar* uris[] = {(gchar*)uri, NULL};
        gtk_selection_data_set_uris(data, uris);
    } else {
        gtk_selection_data_set_text(data, uri, -1);
    }
    printf("data-get %s\n", info == 1 ? "text/uri-list" : "text/plain");
    fflush(stdout);
}

static void on_begin(GtkWidget* w, GdkDragContext* c, gpointer p)
{
    (void)w; (void)c; (void)p;
    printf("drag-begin\n");
    fflush(stdout);
}

static gboolean on_failed(GtkWidget* w, GdkDragContext* c, GtkDragResult result, gpointer p)
{
    (void)w; (void)c; (void)p;
    printf("drag-failed %d\n", (int)result);
    fflush(stdout);
    return TRUE;
}

static void on_end(GtkWidget* w, GdkDragContext* c, gpointer p)
{
    (void)w; (void)c; (void)p;
    printf("drag-end\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 2)
        return 2;
    uri = argv[1];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "lumo-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    gtk_window_move(GTK_WINDOW(window), 20, 20);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    static const GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 1}, {(gchar*)"text/plain", 0, 2}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 2, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
    g_signal_connect(box, "drag-begin", G_CALLBACK(on_begin), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_end), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    printf("ready\n");
    fflush(stdout);
    gtk_main();
    return 0;
}
