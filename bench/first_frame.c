/* The stopwatch of the face race (bench/face_race.sh): runs a command and
 * measures how long after its exec its first window is mapped and first drawn.
 *   first-frame [--timeout S] [--min WxH] [--log FILE] [--shot FILE.ppm] [--kill]
 *               [--verbose [--trail MS]] -- COMMAND ARGS...
 * It prints one line on stdout:
 *   map_ms=<ms> frame_ms=<ms> drawn_ms=<ms> pid=<pid> window=<id> size=<w>x<h> late=<0|1>
 * with the times in milliseconds after the command's exec (CLOCK_MONOTONIC,
 * taken in the child right before execvp), each the moment the event was read
 * here (the server's own stamps on damage reports agree to the millisecond).
 *
 * What counts as the command's window: a window that was a child of the root
 * window when it was created (override-redirect or not), is InputOutput, at
 * least --min large (100x100 by default), viewable and at least partly on the
 * screen. Helper windows do not count: WebKitGTK maps a 1x1 override-redirect
 * window at -100,-100; GTK's other top-level helper windows (some input-only)
 * and Chromium's are never mapped. Under a window manager the client's window is reparented into a
 * frame; then the client's window counts, never the frame (whose decorations
 * the manager draws), and it is mapped when it becomes viewable, that is when
 * the manager maps the frame.
 *   map_ms    the first such window became viewable (its MapNotify, or the
 *             frame's, was read here);
 *   drawn_ms  the first damage report of such a window after that: its
 *             first drawing of any kind, which may be the server filling the
 *             window with its background colour on the map (Chromium's is
 *             black), -1 when none was seen (late=1 below);
 *   frame_ms  the first damage report after which such a window holds a pixel
 *             that is not zero (not black, not transparent): the first pixels
 *             of the program on screen (a compositor shows them on its next
 *             repaint). A program whose first frame is all black would never
 *             count; none of the race's peers draws one.
 * Drawing into a window that is not viewable changes no pixels and reports no
 * damage, so nothing drawn before the map counts.
 *
 * No window can be missed: the root window's SubstructureNotify is selected
 * before the fork. Each new child of the root gets a Damage object as soon as
 * its CreateNotify is read, which comes before GTK maps the window (it maps in
 * a later request batch than it creates). Should a program be faster (the
 * window is already viewable when its Damage object is in place), the line
 * says late=1 and stderr says why: a drawing before that may have been missed,
 * so frame_ms may be a later drawing; when no drawing comes for a second and
 * the window has pixels, frame_ms is the time the window was watched, an upper
 * bound of its first drawing.
 *
 * The command keeps running after the line is printed, in a process group of
 * its own whose id is its pid; --kill ends that group (SIGTERM, SIGKILL after
 * 2 s) before first-frame exits. The command's stdout and stderr go to --log
 * FILE (appended) or, without it, to first-frame's own. --shot writes the
 * window's pixels as they are right after the frame was reported (a binary
 * PPM; a window with alpha as seen over black). --verbose tells on stderr
 * every window, its state and each damage report, for MS more milliseconds
 * after the measurement with --trail. Exit status: 0 when measured, 1 when the
 * command ended or the time ran out first (stderr says which), 2 for a usage
 * error. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MAX_WINDOWS = 256 };

typedef struct {
    Window id;
    Damage damage;
    int frame;      /* a window manager's frame: a tracked window was reparented into it */
    int qualified;  /* counts as the command's window */
    int late;       /* was already viewable when its Damage object was in place */
    int synthetic;  /* the damage the server reports at once for a viewable window is still to come */
    double watch_ms; /* when its Damage object was known to be in place */
    double map_ms;
} Tracked;

static Tracked windows[MAX_WINDOWS];
static int nwindows;
static int verbose;
static int min_w = 100, min_h = 100;
static double t0_ms;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static double since_exec(void) { return now_ms() - t0_ms; }

/* Windows of other clients come and go at any time: a request on one that is
 * already gone fails with BadWindow or BadDamage, which is no fault here. */
static int ignore_x_errors(Display *dpy, XErrorEvent *e)
{
    (void)dpy;
    if (verbose)
        fprintf(stderr, "first-frame: X error %d on 0x%lx (ignored)\n", e->error_code, e->resourceid);
    return 0;
}

static Tracked *find(Window id)
{
    for (int i = 0; i < nwindows; ++i)
        if (windows[i].id == id)
            return &windows[i];
    return NULL;
}

static void track(Display *dpy, Window id)
{
    if (find(id) || nwindows == MAX_WINDOWS)
        return;
    Tracked *t = &windows[nwindows++];
    memset(t, 0, sizeof *t);
    t->id = id;
    /* StructureNotify on the window itself: its MapNotify and ConfigureNotify
     * still arrive once a window manager reparents it into a frame. */
    XSelectInput(dpy, id, StructureNotifyMask);
    /* Every drawing reports its rectangle: nothing is lost between a report
     * and emptying the damage. */
    t->damage = XDamageCreate(dpy, id, XDamageReportRawRectangles);
    /* The server handles requests in order, so these attributes are the
     * window's state at the moment its Damage object was created. */
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, id, &a) && a.map_state == IsViewable)
        t->late = t->synthetic = 1;
    t->watch_ms = since_exec();
    if (verbose)
        fprintf(stderr, "first-frame: %8.1f ms create 0x%lx%s\n", since_exec(), id, t->late ? " (already viewable)" : "");
}

/* The part of the window that lies on the screen, in the window's
 * coordinates: the server reads a window's pixels only there. */
static int on_screen_part(Display *dpy, Window id, int *x, int *y, int *w, int *h)
{
    XWindowAttributes a;
    Window child;
    int rx, ry;
    if (!XGetWindowAttributes(dpy, id, &a) || !XTranslateCoordinates(dpy, id, a.root, 0, 0, &rx, &ry, &child))
        return 0;
    int x0 = rx < 0 ? -rx : 0, y0 = ry < 0 ? -ry : 0;
    int x1 = a.width, y1 = a.height;
    if (rx + x1 > WidthOfScreen(a.screen))
        x1 = WidthOfScreen(a.screen) - rx;
    if (ry + y1 > HeightOfScreen(a.screen))
        y1 = HeightOfScreen(a.screen) - ry;
    *x = x0;
    *y = y0;
    *w = x1 - x0;
    *h = y1 - y0;
    return *w > 0 && *h > 0;
}

/* Whether any pixel of the window's part on the screen is not zero. */
static int has_pixels(Display *dpy, Window id)
{
    int x0, y0, w, h;
    if (!on_screen_part(dpy, id, &x0, &y0, &w, &h))
        return 0;
    XImage *img = XGetImage(dpy, id, x0, y0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int found = 0;
    for (int y = 0; y < h && !found; ++y)
        for (int x = 0; x < w && !found; ++x)
            found = XGetPixel(img, x, y) != 0;
    XDestroyImage(img);
    return found;
}

/* Writes the pixels of the window's part on the screen to PATH as a binary
 * PPM. */
static int write_shot(Display *dpy, Window id, const char *path)
{
    int x0, y0, w, h;
    if (!on_screen_part(dpy, id, &x0, &y0, &w, &h))
        return 0;
    XImage *img = XGetImage(dpy, id, x0, y0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    FILE *f = img ? fopen(path, "wb") : NULL;
    if (!f) {
        if (img)
            XDestroyImage(img);
        return 0;
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned char rgb[3] = {(unsigned char)((p & img->red_mask) * 255 / img->red_mask),
                                    (unsigned char)((p & img->green_mask) * 255 / img->green_mask),
                                    (unsigned char)((p & img->blue_mask) * 255 / img->blue_mask)};
            fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(img);
    return fclose(f) == 0;
}

typedef struct {
    double map_ms, drawn_ms, frame_ms;
    Window window;
    int w, h, late;
} Result;

/* Checks whether the tracked window now counts as the command's window; the
 * first one that does sets the map time. */
static void check(Display *dpy, Tracked *t, Result *r)
{
    if (t->frame || t->qualified)
        return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, t->id, &a))
        return;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, t->id, a.root, 0, 0, &rx, &ry, &child);
    int sw = WidthOfScreen(a.screen), sh = HeightOfScreen(a.screen);
    int on_screen = rx < sw && ry < sh && rx + a.width > 0 && ry + a.height > 0;
    if (verbose)
        fprintf(stderr, "first-frame: %8.1f ms 0x%lx %s %dx%d at %d,%d%s%s\n", since_exec(), t->id,
                a.map_state == IsViewable ? "viewable" : a.map_state == IsUnviewable ? "unviewable" : "unmapped",
                a.width, a.height, rx, ry, a.class == InputOnly ? " input-only" : "", a.override_redirect ? " override-redirect" : "");
    if (a.class != InputOutput || a.map_state != IsViewable || a.width < min_w || a.height < min_h || !on_screen)
        return;
    t->qualified = 1;
    t->map_ms = since_exec();
    if (r->map_ms < 0) {
        r->map_ms = t->map_ms;
        r->window = t->id;
        r->w = a.width;
        r->h = a.height;
    }
}

/* How long ago the server stamped an event, read on our clock: the server's
 * time is CLOCK_MONOTONIC in milliseconds, cut to 32 bits, on Linux. */
static double server_lag_ms(Time stamp)
{
    return (double)(int32_t)((uint32_t)(uint64_t)now_ms() - (uint32_t)stamp);
}

static void on_damage(Display *dpy, XDamageNotifyEvent *e, Result *r)
{
    double at = since_exec(), lag = server_lag_ms(e->timestamp);
    Tracked *t = find(e->drawable);
    if (!t)
        return;
    /* A Damage object on a viewable window starts with the whole window
     * damaged: that report is no drawing. */
    int synthetic = t->synthetic;
    t->synthetic = 0;
    if (!t->qualified)
        check(dpy, t, r);
    int counted = t->qualified && !synthetic && r->frame_ms < 0;
    XWindowAttributes a;
    /* The server paints a window's background colour, if it has one, when it
     * maps it (Chromium's is black): a drawing that leaves the window all
     * zero (black, or transparent where it has alpha) shows nothing of the
     * program yet. */
    int shows = counted && XGetWindowAttributes(dpy, t->id, &a) && has_pixels(dpy, t->id);
    if (verbose)
        fprintf(stderr, "first-frame: %8.1f ms damage 0x%lx %dx%d+%d+%d (stamped by the server %.0f ms before)%s\n", at,
                t->id, e->area.width, e->area.height, e->area.x, e->area.y, lag,
                synthetic ? " (on watching, not counted)" : !t->qualified ? " (not counted)"
                : !counted ? "" : shows ? " (shows pixels)" : " (all zero)");
    if (counted && r->drawn_ms < 0)
        r->drawn_ms = at;
    if (!shows)
        return;
    r->frame_ms = at;
    r->window = t->id;
    r->w = a.width;
    r->h = a.height;
    r->late = t->late;
    if (t->late)
        fprintf(stderr, "first-frame: window 0x%lx was already viewable when it could be watched; a drawing before "
                        "that may have been missed\n", t->id);
}

/* A window that was viewable before it could be watched and has shown no
 * drawing for a second since: if it has pixels, they were drawn before it was
 * watched, so its watch time is an upper bound of its first drawing. */
static void check_late(Display *dpy, Result *r)
{
    for (int i = 0; i < nwindows && r->frame_ms < 0; ++i) {
        Tracked *t = &windows[i];
        XWindowAttributes a;
        if (!t->qualified || !t->late || since_exec() - t->map_ms < 1000 || !XGetWindowAttributes(dpy, t->id, &a) ||
            !has_pixels(dpy, t->id))
            continue;
        r->frame_ms = t->watch_ms;
        r->window = t->id;
        r->w = a.width;
        r->h = a.height;
        r->late = 1;
        fprintf(stderr, "first-frame: window 0x%lx was drawn before it could be watched; frame_ms is when it was "
                        "watched, an upper bound\n", t->id);
    }
}

static void on_event(Display *dpy, XEvent *ev, int damage_base, Result *r)
{
    Window root = DefaultRootWindow(dpy);
    Tracked *t;
    switch (ev->type) {
    case CreateNotify:
        if (ev->xcreatewindow.parent == root)
            track(dpy, ev->xcreatewindow.window);
        break;
    case ReparentNotify:
        /* Reported to the old parent (the root) and to the window itself. */
        t = find(ev->xreparent.window);
        if (verbose)
            fprintf(stderr, "first-frame: %8.1f ms reparent 0x%lx into 0x%lx\n", since_exec(), ev->xreparent.window,
                    ev->xreparent.parent);
        if (t && ev->xreparent.parent != root) {
            Tracked *f = find(ev->xreparent.parent);
            if (f)
                f->frame = 1;
        }
        break;
    case MapNotify:
    case ConfigureNotify:
        t = find(ev->xany.window);
        if (!t)
            break;
        if (t->frame) {
            /* The frame is shown: so is the client inside it. */
            for (int i = 0; i < nwindows; ++i)
                if (!windows[i].frame)
                    check(dpy, &windows[i], r);
        } else {
            check(dpy, t, r);
        }
        break;
    default:
        if (ev->type == damage_base + XDamageNotify)
            on_damage(dpy, (XDamageNotifyEvent *)ev, r);
        break;
    }
}

static int usage(void)
{
    fprintf(stderr, "usage: first-frame [--timeout S] [--min WxH] [--log FILE] [--shot FILE.ppm] [--kill]"
                    " [--verbose [--trail MS]] -- COMMAND ARGS...\n");
    return 2;
}

static void end_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid || (kill(-pid, 0) != 0 && errno == ESRCH))
            return;
        usleep(10000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

int main(int argc, char **argv)
{
    double timeout = 20;
    const char *log = NULL, *shot = NULL;
    int do_kill = 0, i = 1;
    double trail = 0;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            char *end;
            timeout = strtod(argv[++i], &end);
            if (*end || timeout <= 0)
                return usage();
        } else if (strcmp(argv[i], "--min") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%dx%d", &min_w, &min_h) != 2 || min_w < 1 || min_h < 1)
                return usage();
        } else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            log = argv[++i];
        } else if (strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = argv[++i];
        } else if (strcmp(argv[i], "--trail") == 0 && i + 1 < argc) {
            char *end;
            trail = strtod(argv[++i], &end);
            if (*end || trail < 0)
                return usage();
        } else if (strcmp(argv[i], "--kill") == 0) {
            do_kill = 1;
        } else if (strcmp(argv[i], "--verbose") == 0) {
            verbose = 1;
        } else {
            return usage();
        }
    }
    if (i + 1 >= argc)
        return usage();
    char **command = argv + i + 1;

    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "first-frame: cannot open the display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 1;
    }
    int damage_base, damage_error;
    if (!XDamageQueryExtension(dpy, &damage_base, &damage_error)) {
        fprintf(stderr, "first-frame: the display has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);

    int log_fd = -1;
    if (log && (log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0) {
        fprintf(stderr, "first-frame: cannot open %s: %s\n", log, strerror(errno));
        return 1;
    }
    /* The child stores its exec time here, and reports a failed exec through
     * the pipe (which its exec closes). */
    double *shared_t0 = mmap(NULL, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int report[2];
    if (shared_t0 == MAP_FAILED || pipe2(report, O_CLOEXEC) != 0) {
        perror("first-frame");
        return 1;
    }
    fflush(NULL);
    pid_t pid = fork();
    if (pid < 0) {
        perror("first-frame: fork");
        return 1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        if (log_fd >= 0) {
            dup2(log_fd, STDOUT_FILENO);
            dup2(log_fd, STDERR_FILENO);
        }
        *shared_t0 = now_ms();
        execvp(command[0], command);
        int e = errno;
        if (write(report[1], &e, sizeof e) < 0)
            _exit(127);
        _exit(127);
    }
    setpgid(pid, pid);  /* also here, so that the group exists whichever runs first */
    close(report[1]);
    int exec_errno = 0;
    if (read(report[0], &exec_errno, sizeof exec_errno) == (ssize_t)sizeof exec_errno) {
        fprintf(stderr, "first-frame: cannot run %s: %s\n", command[0], strerror(exec_errno));
        waitpid(pid, NULL, 0);
        return 1;
    }
    close(report[0]);
    t0_ms = *shared_t0;

    Result r = {-1, -1, -1, None, 0, 0, 0};
    double deadline = t0_ms + timeout * 1e3;
    int status = 0, ended = 0;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    while (r.frame_ms < 0) {
        while (XPending(dpy) && r.frame_ms < 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            on_event(dpy, &ev, damage_base, &r);
        }
        if (r.frame_ms < 0)
            check_late(dpy, &r);
        if (r.frame_ms >= 0)
            break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = 1;
            break;
        }
        double left = deadline - now_ms();
        if (left <= 0)
            break;
        /* Wakes at least every 20 ms to notice that the command ended. */
        poll(&pfd, 1, left < 20 ? (int)left + 1 : 20);
    }

    if (r.frame_ms < 0) {
        if (ended)
            fprintf(stderr, "first-frame: %s ended (%s %d) before a window of at least %dx%d was %s\n", command[0],
                    WIFEXITED(status) ? "exit status" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                    min_w, min_h, r.map_ms < 0 ? "mapped" : "drawn");
        else
            fprintf(stderr, "first-frame: no window of at least %dx%d was %s within %g s of starting %s\n", min_w, min_h,
                    r.map_ms < 0 ? "mapped" : "drawn", timeout, command[0]);
        if (!ended)
            end_group(pid);
        return 1;
    }
    if (shot && !write_shot(dpy, r.window, shot))
        fprintf(stderr, "first-frame: could not write the window's pixels to %s\n", shot);
    printf("map_ms=%.1f frame_ms=%.1f drawn_ms=%.1f pid=%d window=0x%lx size=%dx%d late=%d\n", r.map_ms, r.frame_ms,
           r.drawn_ms, (int)pid, r.window, r.w, r.h, r.late);
    fflush(stdout);
    /* What the command draws next, for a look at what the first frame was. */
    for (double until = now_ms() + trail; verbose && now_ms() < until;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            on_event(dpy, &ev, damage_base, &r);
        }
        poll(&pfd, 1, 20);
    }
    XCloseDisplay(dpy);
    if (do_kill)
        end_group(pid);
    return 0;
}
