"""What a player does with the program, and where its windows are, for tests.

Each helper takes the Display and the Client and finds the windows through
the X server; positions come from lumo.layout.
"""

import re
import time

from . import layout
from .image import WHITE
from .wait import until

PRODUCT = "Lumo Starfall"
APP_CLASS = "net.lumostarfall.Client"


def launcher(display, client, timeout=20, product=PRODUCT):
    """The launcher window (named after the product, the artwork's size) once shown."""
    return display.wait_window(timeout=timeout, name="^%s$" % re.escape(product), pid=client.pid,
                               size=layout.LAUNCHER_SIZE)


def demo_login_page(shot, page):
    """Whether the Shot shows the demo login page at PAGE: its "Log in" button."""
    # The row crosses the button's text too: about three quarters are its colour.
    return shot.share(layout.LOGIN_BUTTON_COLOUR, page.inside(layout.LOGIN_BUTTON_ROW)) >= 0.5


def wait_page_revealed(display, client, shown=demo_login_page, timeout=20, product=PRODUCT):
    """Waits until the launcher shows its login page: the window that holds
    the page (of the launcher's size, without a name) is mapped over it and
    SHOWN(shot, page rect) is true of the screen (by default: the demo login
    page's button is there; None: the holder mapped is enough). Returns the
    launcher's page area on the screen."""
    window = launcher(display, client, timeout, product)

    def holder():
        return [w for w in display.windows(pid=client.pid, size=layout.LAUNCHER_SIZE)
                if w.name == "" and w.geometry == window.geometry]
    until(holder, timeout, "the launcher to show its login page", lambda: display.describe_windows())
    page = window.geometry.inside(layout.LAUNCHER_PAGE)
    if shown is not None:
        until(lambda: shown(display.grab(page), page), timeout, "the login page drawn in the launcher",
              lambda: "the page area shows %s" % display.grab(page).describe(page))
    return page


def wait_error_page(display, page, timeout=10):
    """Waits until PAGE (the launcher's page area on the screen) shows the
    program's error page: white (0.85 to 0.99 of it: a few lines of text,
    neither the artwork nor an empty page), with white corners. Returns the
    Shot of the screen."""
    corners = [(page.x + 3, page.y + 3), (page.x + page.w - 4, page.y + page.h - 4)]

    def shown():
        shot = display.grab()
        return shot if (0.85 <= shot.share(WHITE, page) < 0.99
                        and all(shot.pixel(*c) == WHITE for c in corners)) else None
    return until(shown, timeout,
                 "the white error page (0.85 to 0.99 of the page area white, its corners %s white)" % corners,
                 lambda: "%.4f of the page area white; %s" % (display.grab().share(WHITE, page),
                                                            display.grab().describe(page)))


def wait_painted(display, rect, timeout=10, what="the window"):
    """Waits until RECT of the screen shows a picture (many colours), not a blank area."""
    def painted():
        shot = display.grab(rect)
        data = shot.rgb
        return len({data[i:i + 3] for i in range(0, len(data), 3 * 97)}) > 20
    until(painted, timeout, "%s painted at %s" % (what, rect), lambda: display.grab(rect).describe(rect))


def message_box(display, client, timeout=20):
    """The message box: a shown window of CLIENT named after the product, smaller than the launcher."""
    def box():
        return [w for w in display.windows(name="^%s$" % PRODUCT, pid=client.pid)
                if w.geometry.w < 700 and w.geometry.h < 300]
    return until(box, timeout, "the message box", lambda: display.describe_windows())[0]


def game_window(display, client, timeout=20):
    """The game window (the game window's size) once shown."""
    return display.wait_window(timeout=timeout, pid=client.pid, size=layout.GAME_SIZE)


def program_windows(display, client):
    """The program's shown windows that carry a name or a class."""
    return [w for w in display.windows(pid=client.pid) if w.wm_class]


def log_in(display, page, user="player1", password="secret"):
    """Logs in on the demo login page shown at PAGE (its rectangle on the
    screen): a click in the user name field, the name, Tab, the password,
    Return."""
    display.input.click(*page.at(*layout.USER_NAME_FIELD))
    display.input.type(user)
    display.input.key("Tab")
    display.input.type(password)
    display.input.key("Return")


def click_home_link(display, launcher_rect, normal=None):
    """Hovers the launcher's home link until its face lights (it differs
    from NORMAL, a Shot of the link unlit: by default the screen now), then
    clicks it."""
    link = launcher_rect.inside(layout.HOME_LINK)
    normal = normal or display.grab(link)
    hx, hy = link.at(63, 37)
    display.input.move(hx, hy)
    display.input.move(hx + 1, hy + 1)
    wait_changed(display, link, normal, what="hovering the home link to change its face")
    display.input.click()


def close_launcher(display, launcher_rect):
    """A click on the launcher's close button."""
    display.input.click(*launcher_rect.inside(layout.LAUNCHER_CLOSE).centre)


def focus_game_and_press(display, game_rect, *keys, at=(600, 300)):
    """A click in the game page at AT (to give it the keyboard), then KEYS."""
    display.input.click(*game_rect.inside(layout.GAME_PAGE).at(*at))
    display.input.key(*keys)


def ends_with(client, code=0, timeout=5, after="closing it"):
    """Checks that the program ends within TIMEOUT seconds with exit code CODE."""
    rc = client.wait_exit(timeout, "the program to end after %s" % after)
    assert rc == code, "the program ended with exit code %s after %s, expected %d; stderr: %s" % (
        rc, after, code, client.stderr_tail())


def wait_changed(display, rect, before, timeout=5, what="the picture to change"):
    """Waits until RECT of the screen differs from the Shot BEFORE; returns the new Shot."""
    def changed():
        shot = display.grab(rect)
        return shot if shot.differ(before) > 0 else None
    return until(changed, timeout, what, lambda: "%s unchanged" % rect)


def wait_like(display, rect, reference, limit, fuzz, timeout=10, what="the picture"):
    """Waits until at most LIMIT pixels of RECT differ from the Shot REFERENCE
    by more than FUZZ; returns (shot, pixels that differ)."""
    last = {}

    def close():
        shot = display.grab(rect)
        last["n"] = shot.differ(reference, fuzz)
        return (shot, last["n"]) if last["n"] <= limit else None
    return until(close, timeout, "%s to match the reference in all but %d pixels" % (what, limit),
                 lambda: "%s pixels differ" % last.get("n"))


def wait_still(display, rect, limit=50, fuzz=0.05, pause=0.3, timeout=10, what="the picture"):
    """Waits until RECT of the screen holds still: two grabs PAUSE seconds
    apart differ in at most LIMIT pixels (by more than FUZZ). Returns the
    last grab. The pause is the time the picture must hold still."""
    last = {"shot": display.grab(rect)}

    def still():
        time.sleep(pause)
        shot = display.grab(rect)
        n = shot.differ(last["shot"], fuzz)
        last.update(shot=shot, n=n)
        return shot if n <= limit else None
    return until(still, timeout, "%s to hold still (at most %d pixels changing)" % (what, limit),
                 lambda: "%s pixels changed in %g s" % (last.get("n"), pause), interval=0)


def wait_share(display, rect, colour, at_least, timeout=10, what="the area"):
    """Waits until at least AT_LEAST (0 to 1) of RECT of the screen has
    exactly COLOUR; returns the Shot of the whole screen that showed it."""
    last = {}

    def enough():
        shot = display.grab()
        last.update(shot=shot, share=shot.share(colour, rect))
        return shot if last["share"] >= at_least else None
    return until(enough, timeout, "%s: at least %g of %s in #%02X%02X%02X" % ((what, at_least, rect) + tuple(colour)),
                 lambda: "%.4f of it; %s" % (last["share"], last["shot"].describe(rect)))


def wait_geometry(window, rect, timeout=5, what="the window"):
    until(lambda: window.geometry == rect, timeout, "%s at %s" % (what, rect), lambda: window.geometry)

