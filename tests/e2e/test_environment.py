"""The environment the program starts with and the one it passes on. The
program follows the scale of a session's GDK_SCALE (its windows that many
times larger in device pixels, the pages at their own size in CSS pixels)
and keeps its text at its own size whatever GDK_DPI_SCALE says, but a
program it starts
(the default browser; here a recording handler that writes down its
environment) gets GDK_SCALE, GDK_DPI_SCALE and GDK_BACKEND as the session
had them, unset where they were unset. With GDK_BACKEND=wayland and an X
display it starts on X11; with no display it says what it needs and exits
non-zero at once. Screenshots: build/screens/environment-*.png."""

import os

import pytest

from lumo import client as lumo_client
from lumo import layout, program
from lumo.layout import Rect
from lumo.wait import until

NEEDS = "needs an X11 display (or XWayland on a Wayland session); none could be opened"


def unanswered_display():
    """A display number no X server has (no socket, no lock): far above those servers pick."""
    for n in range(59999, 59900, -1):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise AssertionError("no free display number for the unreachable display")


@pytest.mark.parametrize("case", ["no-display", "unreachable-display-wayland"])
def test_without_a_display_the_program_says_what_it_needs_and_exits(case, build, home):
    # Nothing to open: one case has no display at all, the other a Wayland
    # backend asked for and an X display that does not answer.
    if case == "no-display":
        env, expected = {}, "DISPLAY is not set"
    else:
        dead = unanswered_display()
        env, expected = {"DISPLAY": dead, "GDK_BACKEND": "wayland"}, "DISPLAY=" + dead
    rc, out, err, seconds = lumo_client.run(os.path.join(build, "lumo-client"),
                                            lumo_client.base_env(home.env(), env), timeout=10)
    print("%s: exit code %d after %.3f s: %s" % (case, rc, seconds, err.strip()))
    assert rc != 0, "exit code %d, not a failure" % rc
    assert seconds < 5, "took %.1f s to give up" % seconds
    assert "lumo-client: %s (%s)" % (NEEDS, expected) in err, \
        "stderr does not say what the program needs (expected %r): %s" % (expected, err)


def scaled(rect, n):
    return Rect(rect.x * n, rect.y * n, rect.w * n, rect.h * n)


def run_on_display(name, session, want, display, site, home, client, screens, n=1):
    """Starts the program with the SESSION variables (the others unset),
    checks the launcher's size (N times 867 x 606 device pixels at scale N),
    photographs its page, clicks the home link and checks what the default
    browser was given (WANT: GDK_SCALE, GDK_DPI_SCALE, GDK_BACKEND; None:
    unset), then closes the launcher. Returns the Shot of the login page,
    once it holds still."""
    home.clear_opened()
    display.input.move(0, 0)
    mark = site.mark()
    prog = client(env=session, name="client-" + name)
    site.wait_event("login-loaded", since=mark, client=prog)
    # The launcher is centred on the screen of the desktop's own pixels, each
    # of them n x n device pixels.
    size = (layout.LAUNCHER_SIZE[0] * n, layout.LAUNCHER_SIZE[1] * n)
    window = display.wait_window(name="^%s$" % program.PRODUCT, pid=prog.pid, size=size)
    expected = scaled(layout.launcher_rect((display.size[0] // n, display.size[1] // n)), n)
    page = expected.inside(scaled(layout.LAUNCHER_PAGE, n))
    until(lambda: [w for w in display.windows(pid=prog.pid, size=size) if w.name == "" and
                   w.geometry == window.geometry], 20, "the launcher to show its login page",
          lambda: display.describe_windows())
    picture = program.wait_still(display, page, what="the login page")
    display.shot(os.path.join(screens, "environment-%s.png" % name))

    launcher = window.geometry
    print("%s: launcher geometry %s" % (name, launcher))
    assert launcher == expected, "%s: the launcher is at %s, not %s (device pixels)" % (name, launcher, expected)

    hx, hy = expected.inside(scaled(layout.HOME_LINK, n)).at(63 * n, 37 * n)
    display.input.move(hx, hy)
    display.input.move(hx + 1, hy + 1)
    display.input.click()
    opened = home.wait_opened(1)
    assert site.url("/") in opened, "%s: the home link opened %s, not %s in the default browser" % (
        name, opened, site.url("/"))
    seen = home.child_env()
    print("%s: the browser saw %s" % (name, {k: v for k, v in seen.items() if k.startswith("GDK_")}))
    for key, value in zip(("GDK_SCALE", "GDK_DPI_SCALE", "GDK_BACKEND"), want):
        assert seen.get(key) == value, "%s: the browser saw %s as %r, expected %r" % (name, key, seen.get(key), value)

    display.input.click(*expected.inside(scaled(layout.LAUNCHER_CLOSE, n)).centre)
    program.ends_with(prog, 0, after="the launcher's close button")
    return picture


# name: the session's variables, GDK_SCALE, GDK_DPI_SCALE, GDK_BACKEND as the
# browser must see them, and the scale the windows follow.
CASES = {
    "plain": ({}, (None, None, None), 1),
    "scaled": ({"GDK_SCALE": "2", "GDK_DPI_SCALE": "0.5"}, ("2", "0.5", None), 2),
    "wayland": ({"GDK_BACKEND": "wayland"}, (None, None, "wayland"), 1),
}


@pytest.mark.timeout(120)
@pytest.mark.home(record_env=True)
@pytest.mark.display(size=(3840, 2160))
@pytest.mark.parametrize("name", list(CASES))
def test_on_a_display_pages_keep_their_size_and_the_browser_gets_the_session(
        name, display, site, home, client, screens):
    session, want, n = CASES[name]
    picture = run_on_display(name, session, want, display, site, home, client, screens, n)
    if name == "plain":
        return
    # The login page looks as in the plain case (a few pixels may differ
    # where the caret blinks). At scale 2 it is the same page twice as fine,
    # its text at its own size whatever GDK_DPI_SCALE says: halved, it
    # differs from the plain one only where glyph edges fall differently
    # (about 2,000 pixels by more than 20 %; a page zoomed by the text size
    # differs in over 50,000).
    reference = run_on_display("plain-reference", {}, CASES["plain"][1], display, site, home, client, screens)
    if n == 1:
        differ, fuzz, most = picture.differ(reference, 0.05), 0.05, 200
    else:
        differ, fuzz, most = picture.halved().differ(reference, 0.2), 0.2, 4000
    print("login page pixels that differ from the plain case by more than %g, %s: %d" % (fuzz, name, differ))
    assert differ <= most, "%s: the login page is not drawn as in the plain case: %d pixels differ (pictures: %s)" % (
        name, differ, os.path.join(screens, "environment-%s.png" % name))
