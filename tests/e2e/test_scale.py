"""The program on the desktops players have, on a 3840 x 2160 screen, one
case per desktop: plain; a font DPI of 120 and 192 by xrdb; an XSETTINGS
Xft/DPI of 144, and one changed to 192 while the program runs; GNOME's 200 %
(XSETTINGS scale 2); GDK_SCALE=2. On a desktop of scale N (2 for GNOME's
200 %, GDK_SCALE=2 and a font DPI of 192 or more) each window is N times
larger in device pixels; the pages get the CSS viewport they are made for
(673 x 413 and 1265 x 665) at devicePixelRatio N whatever the font DPI, the
login page already in its first load handler. Each case also drags the
launcher by its face, logs in and chooses reload from the settings menu at
N-times coordinates. In the plain case the launcher's face around its page
and the game window's caption bar match, pixel for pixel, the pictures the
program showed before it followed the desktop's scale (reference/scale-1-*.png;
the pages are left out: they animate). Screenshots:
build/screens/scale-<case>-*.png."""

import os
import re
import signal
import subprocess
import time

import pytest

from lumo import layout, program
from lumo.image import Shot
from lumo.layout import Rect
from lumo.wait import until

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference")

SCREEN = (3840, 2160)
# A point of the launcher's face with no widget and no page on it, and how
# far (device pixels) the test drags it from there.
FACE_POINT = (800, 400)
DRAG = (60, 40)

# case: the display's options, the XSETTINGS a live change brings (or None),
# the session's variables, the scale the windows must follow.
CASES = {
    "plain": ({}, None, {}, 1),
    "xrdb-120": ({"xresources": "Xft.dpi: 120"}, None, {}, 1),
    "xrdb-192": ({"xresources": "Xft.dpi: 192"}, None, {}, 2),
    "xsettings-144": ({"xsettings": {"Xft/DPI": 144 * 1024}}, None, {}, 1),
    "xsettings-144-live-192": ({"xsettings": {"Xft/DPI": 144 * 1024}}, {"Xft/DPI": 192 * 1024}, {}, 1),
    "gnome-200": ({"xsettings": {"Gdk/WindowScalingFactor": 2, "Gdk/UnscaledDPI": 98304, "Xft/DPI": 196608}},
                  None, {}, 2),
    "gdk-scale-2": ({}, None, {"GDK_SCALE": "2"}, 2),
}

VIEW = re.compile(r"(login|game)-view-(load|resize)-(\d+)x(\d+)-dpr([0-9_]+)")


def views(site, page, when, mark=0):
    """The viewports PAGE ("login", "game") reported WHEN ("load", "resize")
    since MARK: (width, height, devicePixelRatio as text)."""
    found = []
    for name in site.since(mark):
        m = VIEW.fullmatch(name)
        if m and m.group(1) == page and m.group(2) == when:
            found.append((int(m.group(3)), int(m.group(4)), m.group(5).replace("_", ".")))
    return found


def wait_view(site, page, mark, prog):
    site.wait_event(r"%s-view-load-.*" % page, since=mark, client=prog, timeout=30)
    return views(site, page, "load", mark)[0]


def change_xsettings(display, settings):
    """Changes the running xsettingsd's settings (its file, then SIGHUP), as a
    desktop's settings panel does while programs run."""
    path = os.path.join(display.folder, "xsettingsd.conf")
    with open(path, "w", encoding="utf-8") as f:
        for key, value in settings.items():
            f.write("%s %s\n" % (key, value))
    daemons = [p for name, p in display.processes if name == "xsettingsd"]
    assert daemons, "no xsettingsd runs on this display"
    daemons[0].send_signal(signal.SIGHUP)


def reference(name):
    """A reference picture as a Shot (ImageMagick reads the PNG)."""
    path = os.path.join(REFERENCE, name)
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    w, h = (int(v) for v in size.stdout.split())
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return Shot(w, h, rgb)


def matches_reference(display, rect, name, what, parts=None):
    """Checks that RECT of the screen shows the reference picture NAME, pixel
    for pixel (by more than 5 %): all of it, or PARTS of it (rectangles
    inside RECT, in its coordinates)."""
    shot = display.grab(rect)
    ref = reference(name)
    ref.origin = shot.origin
    differ = 0
    for part in parts or [Rect(0, 0, rect.w, rect.h)]:
        on_screen = rect.inside(part)
        differ += shot.crop(on_screen).differ(ref.crop(on_screen), 0.05)
    print("%s: %d pixels differ from %s" % (what, differ, name))
    assert differ == 0, "%s: %d pixels differ from %s" % (what, differ, os.path.join(REFERENCE, name))


def around(rect, hole):
    """The parts of RECT (its own coordinates) around HOLE: above, below, left and right of it."""
    return [Rect(0, 0, rect.w, hole.y), Rect(0, hole.y + hole.h, rect.w, rect.h - hole.y - hole.h),
            Rect(0, hole.y, hole.x, hole.h), Rect(hole.x + hole.w, hole.y, rect.w - hole.x - hole.w, hole.h)]


def scaled(rect, n):
    return Rect(rect.x * n, rect.y * n, rect.w * n, rect.h * n)


def login_page_drawn(display, page, n):
    """Whether the demo login page shows at PAGE (device pixels) at scale N:
    the row across its "Log in" button is mostly the button's colour (within
    a few levels: the button's gradient falls on other pixels at scale 2)."""
    part = display.grab(page.inside(scaled(layout.LOGIN_BUTTON_ROW, n)))
    data, colour = part.rgb, layout.LOGIN_BUTTON_COLOUR
    near = sum(1 for i in range(0, len(data), 3) if all(abs(data[i + k] - colour[k]) <= 4 for k in range(3)))
    return near >= 0.5 * part.width * part.height


@pytest.mark.timeout(180)
@pytest.mark.parametrize("display,case", [(dict(CASES[c][0], size=SCREEN), c) for c in CASES],
                         indirect=["display"], ids=list(CASES))
def test_pages_keep_their_viewport_and_windows_follow_the_scale(display, case, site, home, client, screens):
    _, live, session, n = CASES[case]
    want_login = (layout.LAUNCHER_PAGE.w, layout.LAUNCHER_PAGE.h, str(n))
    want_game = (layout.GAME_PAGE.w, layout.GAME_PAGE.h, str(n))
    prog = client(env=session)

    # The login page sees its real viewport in its first load handler.
    assert wait_view(site, "login", 0, prog) == want_login, "the login page's first load: %s" % (
        views(site, "login", "load"),)
    site.wait_event("login-loaded", client=prog)
    # The launcher: centred on the screen of the desktop's own pixels, each
    # of them n x n device pixels.
    size = (layout.LAUNCHER_SIZE[0] * n, layout.LAUNCHER_SIZE[1] * n)
    launcher = display.wait_window(name="^%s$" % program.PRODUCT, pid=prog.pid, size=size)
    expected = scaled(layout.launcher_rect((SCREEN[0] // n, SCREEN[1] // n)), n)
    assert launcher.geometry == expected, "the launcher is at %s, not %s" % (launcher.geometry, expected)
    page = launcher.geometry.inside(scaled(layout.LAUNCHER_PAGE, n))
    until(lambda: login_page_drawn(display, page, n), 20, "the login page drawn in the launcher",
          lambda: display.grab(page).describe(page))

    if live:
        mark = site.mark()
        change_xsettings(display, live)
        # Nothing can be observed of a change kept out: a page that re-zooms
        # reports a resize (within a second when it does), one that keeps
        # its size reports nothing. The game page, loaded after the change,
        # shows below what a new page gets.
        time.sleep(2)
        assert views(site, "login", "resize", mark) == [], "the login page re-zoomed after the live change: %s" % (
            views(site, "login", "resize", mark),)
    display.shot(os.path.join(screens, "scale-%s-launcher.png" % case))
    if case == "plain":
        # The launcher's own face around the page (the page animates).
        matches_reference(display, launcher.geometry, "scale-1-launcher.png", "the launcher's face",
                          around(launcher.geometry, layout.LAUNCHER_PAGE))

    # Dragging the face moves the launcher by as many device pixels as the pointer.
    start = launcher.geometry
    fx, fy = start.at(FACE_POINT[0] * n, FACE_POINT[1] * n)
    display.input.xdotool("mousemove", fx, fy, "mousedown", "1", "sleep", "0.2",
                          "mousemove", fx + DRAG[0] // 2, fy + DRAG[1] // 2, "sleep", "0.2",
                          "mousemove", fx + DRAG[0], fy + DRAG[1], "sleep", "0.2", "mouseup", "1")
    moved = start.moved(*DRAG)
    program.wait_geometry(launcher, moved, what="the dragged launcher")

    mark = site.mark()
    display.input.click(*moved.inside(scaled(layout.LAUNCHER_PAGE, n)).at(
        layout.USER_NAME_FIELD[0] * n, layout.USER_NAME_FIELD[1] * n))
    display.input.type("player1")
    display.input.key("Tab")
    display.input.type("secret")
    display.input.key("Return")
    assert wait_view(site, "game", mark, prog) == want_game, "the game page's first load: %s" % (
        views(site, "game", "load", mark),)
    size = (layout.GAME_SIZE[0] * n, layout.GAME_SIZE[1] * n)
    game = display.wait_window(pid=prog.pid, size=size)
    expected = scaled(layout.game_rect((SCREEN[0] // n, SCREEN[1] // n)), n)
    assert game.geometry == expected, "the game window is at %s, not %s" % (game.geometry, expected)
    program.wait_painted(display, game.geometry.inside(scaled(layout.GAME_PAGE, n)), what="the game page")
    display.shot(os.path.join(screens, "scale-%s-game.png" % case))
    if case == "plain":
        caption = Rect(game.geometry.x, game.geometry.y, game.geometry.w, layout.GAME_PAGE.y)
        matches_reference(display, caption, "scale-1-caption.png", "the game window's caption")

    # The settings menu at n times its coordinates; its first item reloads.
    mark = site.mark()
    bx, by = game.geometry.at(layout.SETTINGS_BUTTON[0] * n, layout.SETTINGS_BUTTON[1] * n)
    reload_at = game.geometry.at(layout.MENU_RELOAD[0] * n, layout.MENU_RELOAD[1] * n)
    item = Rect(reload_at[0] - 20 * n, reload_at[1] - 8 * n, 40 * n, 16 * n)
    before = display.grab(item)
    display.input.move(bx, by)
    display.input.move(bx + 1, by + 1)
    display.input.click()
    program.wait_changed(display, item, before, what="the settings menu to open over the page")
    display.shot(os.path.join(screens, "scale-%s-menu.png" % case))
    display.input.click(*reload_at)
    assert wait_view(site, "game", mark, prog) == want_game, "the game page after the menu's reload: %s" % (
        views(site, "game", "load", mark),)
    assert "WARNING" not in prog.stderr() and "CRITICAL" not in prog.stderr(), \
        "the program warned: %s" % prog.stderr_tail()
