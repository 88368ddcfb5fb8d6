"""The environment the program starts with and the one it passes on. The
program draws its own windows and its pages in device pixels whatever
GDK_SCALE and GDK_DPI_SCALE the session exports, but a program it starts
(the default browser; here a recording handler that writes down its
environment) gets GDK_SCALE, GDK_DPI_SCALE and GDK_BACKEND as the session
had them, unset where they were unset. With GDK_BACKEND=wayland and an X
display it starts on X11; with no display it says what it needs and exits
non-zero at once. Screenshots: build/screens/environment-*.png."""

import os

import pytest

from lumo import client as lumo_client
from lumo import layout, program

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


def run_on_display(name, session, want, display, site, home, client, screens):
    """Starts the program with the SESSION variables (the others unset),
    checks the launcher's size, photographs its page, clicks the home link
    and checks what the default browser was given (WANT: GDK_SCALE,
    GDK_DPI_SCALE, GDK_BACKEND; None: unset), then closes the launcher.
    Returns the Shot of the login page, once it holds still."""
    home.clear_opened()
    display.input.move(0, 0)
    mark = site.mark()
    prog = client(env=session, name="client-" + name)
    site.wait_event("login-loaded", since=mark, client=prog)
    page = program.wait_page_revealed(display, prog)
    picture = program.wait_still(display, page, what="the login page")
    display.shot(os.path.join(screens, "environment-%s.png" % name))

    # The launcher is centred: 867 x 606 device pixels.
    launcher = program.launcher(display, prog).geometry
    expected = layout.launcher_rect(display.size)
    print("%s: launcher geometry %s" % (name, launcher))
    assert launcher == expected, "%s: the launcher is at %s, not %s (device pixels)" % (name, launcher, expected)

    hx, hy = expected.inside(layout.HOME_LINK).at(63, 37)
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

    program.close_launcher(display, expected)
    program.ends_with(prog, 0, after="the launcher's close button")
    return picture


# name: the session's variables, and GDK_SCALE, GDK_DPI_SCALE, GDK_BACKEND as the browser must see them.
CASES = {
    "plain": ({}, (None, None, None)),
    "scaled": ({"GDK_SCALE": "2", "GDK_DPI_SCALE": "0.5"}, ("2", "0.5", None)),
    "wayland": ({"GDK_BACKEND": "wayland"}, (None, None, "wayland")),
}


@pytest.mark.timeout(120)
@pytest.mark.home(record_env=True)
@pytest.mark.parametrize("name", list(CASES))
def test_on_a_display_pages_stay_in_device_pixels_and_the_browser_gets_the_session(
        name, display, site, home, client, screens):
    session, want = CASES[name]
    picture = run_on_display(name, session, want, display, site, home, client, screens)
    if name == "plain":
        return
    # The pages are drawn in device pixels whatever the session exports: the
    # login page looks as in the plain case (a few pixels may differ where
    # the caret blinks).
    reference = run_on_display("plain-reference", {}, CASES["plain"][1], display, site, home, client, screens)
    differ = picture.differ(reference, 0.05)
    print("login page pixels that differ from the plain case, %s: %d" % (name, differ))
    assert differ <= 200, "%s: the login page is not drawn as in the plain case: %d pixels differ (pictures: %s)" % (
        name, differ, os.path.join(screens, "environment-%s.png" % name))
