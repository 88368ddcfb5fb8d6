/* The floor of the speed races: a bare WebKitGTK 4.1 window that loads one
 * address, with nothing else.
 *   bare-webkit [--size WxH] [--policy never|always|on-demand|default]
 *               [--canvas-accel on|off|default] [--feature ID=on|off]... URL
 * By default the window has the launcher's size (867x606) and the view never
 * uses hardware acceleration, as bench/race.sh expects; "default" leaves the
 * engine's own setting. --canvas-accel switches the engine's accelerated 2D
 * canvas drawing (the CanvasUsesAcceleratedDrawing feature) on or off, and
 * --feature any other of the engine's features by its identifier. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* Closing the window ends gtk_main, which lets main return 0. */
static void on_destroy(GtkWidget *w, gpointer data) { (void)w; (void)data; gtk_main_quit(); }

/* Gives back the exit status 2, so that main can leave with "return usage()" wherever an argument
   is bad. */
static int usage(void)
{
    fprintf(stderr, "usage: bare-webkit [--size WxH] [--policy never|always|on-demand|default]"
                    " [--canvas-accel on|off|default] [--feature ID=on|off]... URL\n");
    return 2;
}

/* Searches the engine's whole feature list for the identifier and returns FALSE, with a message,
   when none matches. The caller decides what that means: main stops for an unknown --feature, but
   carries on when the canvas feature is absent. */
static gboolean set_feature(WebKitSettings *settings, const char *identifier, gboolean on)
{
    gboolean found = FALSE;
    WebKitFeatureList *features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature *feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
            webkit_settings_set_feature_enabled(settings, feature, on);
            found = TRUE;
        }
    }
    /* The features belong to the list, so it is released only after the last use of them. */
    webkit_feature_list_unref(features);
    if (!found)
        fprintf(stderr, "bare-webkit: no feature %s\n", identifier);
    return found;
}

int main(int argc, char **argv)
{
    /* GTK takes its own options out of argv here, so this has to come before the loop that rejects
       unknown ones. */
    gtk_init(&argc, &argv);
    int width = 867, height = 606;
    const char *policy = "never", *canvas = "default", *url = NULL;
    const char *features[16];
    int nfeatures = 0;
    for (int i = 1; i < argc; ++i) {
        /* An option given last, without its value, fails the i + 1 test and falls through to
           usage(), as do a seventeenth --feature and a second address. A repeated --size, --policy
           or --canvas-accel replaces the earlier one. */
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                return usage();
        } else if (strcmp(argv[i], "--policy") == 0 && i + 1 < argc) {
            policy = argv[++i];
        } else if (strcmp(argv[i], "--canvas-accel") == 0 && i + 1 < argc) {
            canvas = argv[++i];
        } else if (strcmp(argv[i], "--feature") == 0 && i + 1 < argc && nfeatures < 16) {
            features[nfeatures++] = argv[++i];
        } else if (argv[i][0] != '-' && !url) {
            url = argv[i];
        } else {
            return usage();
        }
    }
    if (!url)
        return usage();

    WebKitSettings *settings = webkit_settings_new();
    if (strcmp(policy, "never") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    else if (strcmp(policy, "always") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    else if (strcmp(policy, "on-demand") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
    else if (strcmp(policy, "default") != 0)
        return usage();
    if (strcmp(canvas, "on") == 0 || strcmp(canvas, "off") == 0)
        set_feature(settings, "CanvasUsesAcceleratedDrawing", strcmp(canvas, "on") == 0);
    else if (strcmp(canvas, "default") != 0)
        return usage();
    /* These come after --canvas-accel, so a --feature naming the same canvas feature has the last
       word. */
    for (int i = 0; i < nfeatures; ++i) {
        char identifier[128];
        const char *eq = strchr(features[i], '=');
        /* The name must have 1 to 127 bytes, leaving room for the terminator. "Foo=on" has its '='
           at offset 3: three bytes are copied and the terminator goes to index 3. The split is at
           the first '=', so "A=B=on" is refused. */
        if (!eq || eq == features[i] || (size_t)(eq - features[i]) >= sizeof identifier ||
            (strcmp(eq + 1, "on") != 0 && strcmp(eq + 1, "off") != 0))
            return usage();
        memcpy(identifier, features[i], (size_t)(eq - features[i]));
        identifier[eq - features[i]] = '\0';
        if (!set_feature(settings, identifier, strcmp(eq + 1, "on") == 0))
            return 2;
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget *view = webkit_web_view_new_with_settings(settings);
    /* The view holds its own reference to the settings. */
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
    /* Loading is asynchronous and proceeds once gtk_main runs. */
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
