/* The floor of the face race (bench/face_race.sh): a bare GTK 3 window of the
 * launcher's size (867x606) that fills itself with one colour through a
 * drawing area, and nothing else; it links GTK only, not the web engine.
 *   bare-gtk [--size WxH] [--like-launcher] [--draw-delay MS]
 * By default it is a plain top-level window (decorated when a window manager
 * runs, the screen's default visual). --like-launcher makes it what the
 * launcher's window is to the display: undecorated, with an RGBA visual when
 * the screen has one (a compositor runs), drawn translucent. --draw-delay
 * holds its first drawing back by MS milliseconds after the window is shown,
 * to check that the face race's stopwatch times the drawing and not the map. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gboolean rgba;
static int draw_delay_ms;

static gboolean on_draw(GtkWidget *w, cairo_t *cr, gpointer data)
{
    (void)data;
    if (draw_delay_ms > 0) {
        g_usleep((gulong)draw_delay_ms * 1000);
        draw_delay_ms = 0;
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (rgba)
        cairo_set_source_rgba(cr, 0.15, 0.30, 0.55, 0.85);
    else
        cairo_set_source_rgb(cr, 0.15, 0.30, 0.55);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
    cairo_fill(cr);
    return TRUE;
}

static void on_destroy(GtkWidget *w, gpointer data) { (void)w; (void)data; gtk_main_quit(); }

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    int width = 867, height = 606;
    gboolean like_launcher = FALSE;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
            sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            ++i;
        } else if (strcmp(argv[i], "--like-launcher") == 0) {
            like_launcher = TRUE;
        } else if (strcmp(argv[i], "--draw-delay") == 0 && i + 1 < argc && sscanf(argv[i + 1], "%d", &draw_delay_ms) == 1) {
            ++i;
        } else {
            fprintf(stderr, "usage: bare-gtk [--size WxH] [--like-launcher] [--draw-delay MS]\n");
            return 2;
        }
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (like_launcher) {
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        GdkVisual *visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
        if (visual && gdk_screen_is_composited(gtk_widget_get_screen(window))) {
            gtk_widget_set_visual(window, visual);
            gtk_widget_set_app_paintable(window, TRUE);
            rgba = TRUE;
        }
    }
    GtkWidget *area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), NULL);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
