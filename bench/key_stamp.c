/* The key sender of the game-speed race: presses COUNT letter keys (a, b, c
 * ... in turn, each held for 30 ms) through the XTEST extension at uneven
 * intervals between MIN_MS and MAX_MS, and prints for each press the letter and
 * the wall-clock time in milliseconds just before the press was sent, the
 * clock that the sprite pages stamp their keydown with.
 *   key-stamp [COUNT [MIN_MS MAX_MS]]      (defaults: 20, 150, 350) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double wall_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

int main(int argc, char **argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 20;
    int lo = argc > 3 ? atoi(argv[2]) : 150, hi = argc > 3 ? atoi(argv[3]) : 350;
    if (count <= 0 || count > 26 || lo < 40 || hi < lo) {
        fprintf(stderr, "usage: key-stamp [COUNT (1-26) [MIN_MS (>= 40) MAX_MS]]\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    int ev, er, major, minor;
    if (!dpy || !XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
        fprintf(stderr, "key-stamp: no display with XTEST\n");
        return 1;
    }
    /* A fixed seed: every peer gets the same intervals. */
    unsigned seed = 7;
    for (int i = 0; i < count; ++i) {
        KeyCode code = XKeysymToKeycode(dpy, XK_a + i);
        double stamp = wall_ms();
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XFlush(dpy);
        printf("%c %.3f\n", 'a' + i, stamp);
        fflush(stdout);
        sleep_ms(30);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XFlush(dpy);
        seed = seed * 1103515245u + 12345u;
        sleep_ms(lo - 30 + (int)((seed >> 8) % (unsigned)(hi - lo + 1)));
    }
    XCloseDisplay(dpy);
    return 0;
}
