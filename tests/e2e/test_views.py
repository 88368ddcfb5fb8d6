"""The web views on the real program, with the site's login address standing
in for a test page (site/www/test/views/); checked by the pixels of the
screen and by what the site saw:

  - a page without a background shows white, in the game window and in the
    launcher; after a page with a red background, a page without one leaves
    no red behind;
  - F5 in the game window reloads the page shown after history.back(), and
    the address the window was opened with before its first load completed;
  - F5 on a page stuck in a script that never ends (started by a click, or
    by a timer) loads the page again within 10 s and the program lives;
  - a right-button press on the login page never reaches the page; a left
    one does;
  - a login address that answers an empty HTTP 500 shows the program's
    white error page, says so on stderr, and is tried again later and later;
  - the error page's Retry button loads the address again at once.

Every run ends with Alt+F4 or the launcher's close button and exit code 0.
Screenshots: build/screens/views-*.png."""

import os
import time

import pytest

from lumo import layout, procs, program
from lumo.image import WHITE, colour
from lumo.layout import Rect
from lumo.wait import until

RED = colour("#C8102E")

# The test pages' link blocks (320 x 120, side by side 340 pixels apart at
# the top left): a point in the first and in the second, in the page.
FIRST_BLOCK = (150, 60)
SECOND_BLOCK = (500, 60)
# The part of the game page below the link blocks, at its full width, and of
# the login page below its line of text.
GAME_BELOW_BLOCKS = Rect(0, 160, 1265, 500)
LOGIN_BELOW_TEXT = Rect(0, 60, 673, 353)

# The program tells of each address it could not load on stderr.
LOAD_FAILED = "lumo-client: could not load %s: "


def start(display, client, site=None, loaded=None, env=None, what=None):
    """The program, with the pointer out of the way (in the screen's
    corner); with LOADED, once the page event LOADED (showing WHAT) came."""
    display.input.move(0, 0)
    prog = client(env=env)
    if loaded is not None:
        site.wait_event(loaded, client=prog, what=what)
    return prog


def game_window(display, prog):
    """The game window and its page on the screen, once the window is shown."""
    game = program.game_window(display, prog).geometry
    return game, game.inside(layout.GAME_PAGE)


def wait_text(display, rect, timeout=10, what="the page"):
    """Waits until RECT shows more than a flat colour (a page's text drawn)."""
    until(lambda: display.grab(rect).colours() > 2, timeout, "%s drawn at %s" % (what, rect),
          lambda: display.grab(rect).describe(rect))


def settled_share(display, rect, colour, at_least, what):
    """Waits until at least AT_LEAST of RECT has COLOUR and the picture
    holds still, then checks the share again on the still picture (one
    that only passes through the colour on its way to another fails).
    Returns the Shot of RECT."""
    program.wait_share(display, rect, colour, at_least, what=what)
    shot = program.wait_still(display, rect, limit=0, fuzz=0.0, what=what)
    share = shot.share(colour, rect)
    assert share >= at_least, "%s: expected at least %g of %s in #%02X%02X%02X once it held still, saw %.4f; %s" % (
        (what, at_least, rect) + tuple(colour) + (share, shot.describe(rect)))
    return shot


def click_until(display, point, site, event, timeout=5, what="the click"):
    """Clicks at POINT until the page reports EVENT once more (a click that
    comes before the page takes input is lost; one that arrives is the
    last)."""
    count = site.count(event)
    deadline = time.monotonic() + timeout
    while True:
        display.input.click(*point)
        try:
            site.wait_event(event, count=count + 1, timeout=min(0.5, max(0.0, deadline - time.monotonic())))
            return
        except AssertionError:
            if time.monotonic() >= deadline:
                raise AssertionError("%s: expected the page event %s within %g s of clicking at %s; "
                                     "last events: %s" % (what, event, timeout, point, site.recent()))


def shoot(display, screens, name):
    path = os.path.join(screens, name + ".png")
    display.shot(path)
    print("screenshot:", path)
    return path


def end_with_alt_f4(display, prog, game):
    assert prog.alive, "the program died before the end of the run (exit code %s): %s" % (
        prog.returncode, prog.stderr_tail())
    program.focus_game_and_press(display, game, "alt+F4")
    program.ends_with(prog, 0, after="Alt+F4 in the game window")


def end_with_close_button(display, prog):
    assert prog.alive, "the program died before the end of the run (exit code %s): %s" % (
        prog.returncode, prog.stderr_tail())
    program.close_launcher(display, program.launcher(display, prog).geometry)
    program.ends_with(prog, 0, after="the launcher's close button")


# ------------------------------------------------------------ game window


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/views/go-nobg.html")
def test_game_page_without_a_background_is_white_and_leaves_no_red_behind(display, site, home, client, screens):
    # The game window opens at a page without a background: white, not the
    # desktop. Then a page with a red background, then one without again:
    # white, with no red left.
    prog = start(display, client, site, "views-nobg-loaded", what="the game window showing its first page")
    game, page = game_window(display, prog)
    area = page.inside(GAME_BELOW_BLOCKS)
    settled_share(display, area, WHITE, 0.999, "the first game page, without a background")
    shoot(display, screens, "views-game-nobg-first")

    display.input.click(*page.at(*SECOND_BLOCK))
    site.wait_event("views-bg-loaded", timeout=10, client=prog, what="the link leading to the page with a background")
    settled_share(display, area, RED, 0.999, "the game page with a red background")
    shoot(display, screens, "views-game-bg")

    display.input.click(*page.at(*FIRST_BLOCK))
    site.wait_event("views-nobg-loaded", count=2, timeout=10, client=prog,
                    what="the link leading to the page without a background")
    shot = settled_share(display, area, WHITE, 0.999, "the game page without a background, after the red one")
    shoot(display, screens, "views-game-nobg")
    red = shot.share(RED, area)
    assert red == 0, "%.4f of the page without a background is still red (%s)" % (red, shot.describe(area))
    end_with_alt_f4(display, prog, game)


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/views/go-nobg.html")
def test_f5_after_history_back_reloads_the_page_shown(display, site, home, client, screens):
    # Without a background, then red, then without again; history.back()
    # brings the red page again (loaded anew or from the back/forward cache),
    # and F5 reloads it, not the page that was left.
    prog = start(display, client, site, "views-nobg-loaded", what="the game window showing its first page")
    game, page = game_window(display, prog)
    display.input.click(*page.at(*SECOND_BLOCK))
    site.wait_event("views-bg-loaded", timeout=10, client=prog, what="the link leading to the page with a background")
    display.input.click(*page.at(*FIRST_BLOCK))
    site.wait_event("views-nobg-loaded", count=2, timeout=10, client=prog,
                    what="the link leading to the page without a background")

    display.input.click(*page.at(*FIRST_BLOCK))
    until(lambda: site.count("views-bg-loaded") >= 2 or site.count("views-bg-restored") >= 1, 10,
          "history.back() to show the red page again (loaded again, or restored from the back/forward cache)",
          lambda: "last events: %s" % site.recent())
    print("back to the red page: loaded %d times, brought back from the back/forward cache %d times" % (
        site.count("views-bg-loaded"), site.count("views-bg-restored")))
    program.wait_share(display, page.inside(GAME_BELOW_BLOCKS), RED, 0.999, what="the red page after going back")
    shoot(display, screens, "views-game-back")

    bg, nobg, loads = (site.requests("/test/views/bg.html"), site.requests("/test/views/nobg.html"),
                       site.count("views-bg-loaded"))
    display.input.key("F5")
    site.wait_event("views-bg-loaded", count=loads + 1, timeout=10, client=prog,
                    what="F5 after going back loading the page shown")
    after_bg, after_nobg = site.requests("/test/views/bg.html"), site.requests("/test/views/nobg.html")
    print("requests after F5: bg.html %d -> %d, nobg.html %d -> %d" % (bg, after_bg, nobg, after_nobg))
    assert after_bg > bg, "F5 did not ask the site for the page shown (bg.html asked for %d times before, %d after)" % (
        bg, after_bg)
    assert after_nobg == nobg, "F5 after going back loaded the page that was left (nobg.html: %d -> %d requests)" % (
        nobg, after_nobg)
    end_with_alt_f4(display, prog, game)


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/views/go-slow.html")
def test_f5_before_the_first_load_completed_loads_the_address_again(display, site, home, client, screens):
    # The game address never finishes loading: F5 asks for it again.
    address = "/__slow?zarvoclient=1"
    prog = start(display, client)
    site.wait_requests(address, 1, timeout=20)
    game, page = game_window(display, prog)
    program.focus_game_and_press(display, game, "F5")
    site.wait_requests(address, 2, timeout=10)
    print("requests of the game address: %d" % site.requests(address))
    shoot(display, screens, "views-game-first-load")
    end_with_alt_f4(display, prog, game)


def wait_spinning(prog, window=0.5, busy=0.3, timeout=10):
    """Waits until one of the program's web processes uses at least BUSY s
    of processor time in WINDOW s: a page stuck in its script. The window
    is the time the use is measured over."""
    seen = {}

    def spinning():
        pids = prog.children("WebKitWebProcess")
        before = {p: procs.cpu_seconds(p) for p in pids}
        time.sleep(window)
        seen.clear()
        seen.update({p: round(procs.cpu_seconds(p) - before[p], 2) for p in pids})
        return any(u >= busy for u in seen.values())
    until(spinning, timeout, "a web process of the program busy in the endless script (%g s of processor time "
          "in %g s)" % (busy, window), lambda: "processor seconds each web process used: %s" % seen, interval=0)


@pytest.mark.timeout(120)
@pytest.mark.parametrize("stuck_by, site", [(by, {"login_page": "/test/views/go-loop-%s.html" % by})
                                             for by in ("click", "timer")], indirect=["site"], ids=["click", "timer"])
def test_f5_on_a_page_stuck_in_a_script_loads_it_again(stuck_by, display, site, home, client, screens):
    # The page gets stuck in a script that never ends, in a click's handler
    # or a timer's; F5 loads it again within 10 s, and the page loaded then
    # answers a click.
    prog = start(display, client, site, "views-loop-loaded", what="the game window showing the page")
    game, page = game_window(display, prog)
    wait_text(display, page, what="the game page")
    # The click focuses the page and, on the click page, starts the script
    # (the timer page starts it a second after it loaded).
    click_until(display, page.at(600, 300), site, "views-loop-stuck", what="the page starting its endless script")
    wait_spinning(prog)

    requested = site.requests("/test/views/loop.html")
    pressed = time.monotonic()
    display.input.key("F5")
    try:
        site.wait_event("views-loop-loaded", count=2, timeout=10, client=prog)
    except AssertionError as e:
        # What a second F5 does, for the report.
        display.input.key("F5")
        try:
            site.wait_event("views-loop-loaded", count=2, timeout=10, client=prog)
            second = "a second F5, 10 s after the first, loaded the page again"
        except AssertionError:
            second = "a second F5, 10 s after the first, did not load the page again either"
        raise AssertionError("F5 did not load the stuck page again within 10 s (requests of it: %d before F5, %d "
                             "after; %s): %s" % (requested, site.requests("/test/views/loop.html"), second, e))
    print("the page loaded again %d ms after F5" % ((time.monotonic() - pressed) * 1000))
    assert site.requests("/test/views/loop.html") > requested, "the site did not see the page asked for again"
    click_until(display, page.at(700, 350), site, "views-loop-mousedown-0", what="the page loaded after F5")
    shoot(display, screens, "views-game-stuck-" + stuck_by)
    for line in prog.stderr().splitlines():
        if "does not respond" in line:
            print("stderr:", line)
    end_with_alt_f4(display, prog, game)


# ------------------------------------------------------------ launcher


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/views/buttons.html")
def test_login_page_without_a_background_is_white_and_sees_no_right_button(display, site, home, client, screens):
    # The login page without a background: white. A right-button press on
    # it never reaches the page; a left one does.
    prog = start(display, client, site, "views-buttons-loaded", what="the login page loading")
    page = program.wait_page_revealed(display, prog, shown=None)
    settled_share(display, page.inside(LOGIN_BELOW_TEXT), WHITE, 0.999, "the login page without a background")
    shoot(display, screens, "views-login-nobg")

    display.input.move(*page.at(336, 200))
    display.input.click(button=3)
    display.input.key("Escape")
    display.input.click(*page.at(300, 250))
    site.wait_event("views-buttons-mousedown-0", timeout=5, client=prog, what="the left-button press reaching the page")
    # The page reports a press as it comes: had the right one reached it,
    # its report would have left before the left one's. The site's threads
    # may answer them out of order, and nothing shows a report that never
    # comes: a moment for a late one.
    time.sleep(0.5)
    shoot(display, screens, "views-login-buttons")
    saw = site.matching("views-buttons-(mousedown-.*|contextmenu)")
    print("the page saw:", saw)
    assert "views-buttons-mousedown-2" not in saw, \
        "the right-button press reached the page (expected only views-buttons-mousedown-0; the page saw %s)" % saw
    assert "views-buttons-contextmenu" not in saw, \
        "the page was asked for a context menu (expected only views-buttons-mousedown-0; the page saw %s)" % saw
    end_with_close_button(display, prog)


@pytest.mark.long
@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/views/empty-500")
def test_empty_http_500_shows_the_error_page_and_is_tried_again_later_and_later(display, site, home, client, screens):
    # The login address answers an empty HTTP 500: the launcher shows the
    # white error page, not its artwork, says so on stderr, and tries again
    # after 1, 2, 4, 8 ... s: 3 to 5 requests in the first 12 s.
    prog = start(display, client)
    started = time.monotonic()
    line = LOAD_FAILED % site.url("/client/")
    print("stderr:", prog.wait_stderr(line, timeout=10))
    page = program.launcher(display, prog).geometry.inside(layout.LAUNCHER_PAGE)
    shot = program.wait_error_page(display, page)
    path = shot.save(os.path.join(screens, "views-launcher-500.png"))
    print("screenshot: %s; %.4f of the page area white" % (path, shot.share(WHITE, page)))

    window = 12
    until(lambda: site.requests("/client/") >= 3, max(0.0, started + window - time.monotonic()),
          "the login view to try the address again by itself (3 requests in the first %d s)" % window,
          lambda: "%d requests" % site.requests("/client/"))
    # The bound counts the tries over the first 12 s: only the end of that
    # time shows that no more came.
    time.sleep(max(0.0, started + window - time.monotonic()))
    tries = site.requests("/client/")
    print("requests of the login address in the first %d s: %d; \"could not load\" lines: %d" % (
        window, tries, prog.stderr().count(line)))
    assert tries <= 5, "the login view tried %d times in %d s: it does not wait longer between tries" % (tries, window)
    end_with_close_button(display, prog)


def retry_button(shot, page):
    """The error page's Retry button in the Shot: the last thing drawn on
    the white page, a box of a button's size."""
    rows = [y for y in range(page.y, page.y + page.h)
            if shot.share(WHITE, Rect(page.x, y, page.w, 1)) < 1.0]
    if not rows:
        return None
    bottom = top = rows[-1]
    while top - 1 in rows:
        top -= 1
    band = Rect(page.x, top, page.w, bottom - top + 1)
    columns = [x for x in range(band.x, band.x + band.w) if shot.share(WHITE, Rect(x, band.y, 1, band.h)) < 1.0]
    box = Rect(columns[0], band.y, columns[-1] - columns[0] + 1, band.h)
    # A button's frame: its left column drawn all the way down.
    framed = shot.share(WHITE, Rect(box.x, box.y + 2, 1, box.h - 4)) == 0
    return box if framed and 20 <= box.h <= 80 and 40 <= box.w <= 400 else None


@pytest.mark.timeout(120)
@pytest.mark.site(up=False)
@pytest.mark.parametrize("press", ["click", "keyboard"])
def test_error_page_retry_button_loads_the_page_at_once(press, display, site, home, client, screens):
    # The site is down: the login view shows the error page and tries again
    # after 1, 2, 4 and 8 s. After the fourth failure the next try by itself
    # is 8 s away; the site comes up and the Retry button (clicked, or
    # reached with Tab and pressed with Return) loads the login page within
    # 3 s. Messages in English, to find the Retry button's line on stderr.
    prog = start(display, client, env={"LANG": "C.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None})
    address = site.url("/client/")
    failures = 4
    until(lambda: prog.stderr().count(address) >= failures or not prog.alive, 20,
          "%d lines on stderr naming %s (the login view trying again by itself)" % (failures, address),
          lambda: prog.stderr_tail())
    assert prog.alive, "the program died: %s" % prog.stderr_tail()
    page = program.launcher(display, prog).geometry.inside(layout.LAUNCHER_PAGE)
    shot = program.wait_error_page(display, page)
    shot.save(os.path.join(screens, "views-retry-error-page.png"))
    site.start()

    if press == "click":
        button = retry_button(shot, page)
        assert button is not None, "no Retry button found on the error page (the last box drawn on it); " \
            "screenshot %s; %s" % (shot.path, shot.describe(page))
        print("the Retry button is at %s" % (button,))
        pressed = time.monotonic()
        display.input.click(*button.centre)
    else:
        # A click on the page's empty corner gives it the keyboard; Tab
        # reaches the one button.
        display.input.click(*page.at(5, 5))
        display.input.key("Tab")
        pressed = time.monotonic()
        display.input.key("Return")
    try:
        site.wait_event("login-loaded", timeout=3, client=prog)
    except AssertionError as e:
        raise AssertionError("pressing the error page's Retry button (%s) did not load the login page within 3 s "
                             "(the login view's own next try was 8 s away): %s; requests of the login address "
                             "since the site came up: %d" % (press, e, site.requests("/client/"))) from None
    print("the login page loaded %.1f s after the Retry button was pressed; stderr named the address %d times" % (
        time.monotonic() - pressed, prog.stderr().count(address)))
    program.wait_page_revealed(display, prog)
    shoot(display, screens, "views-retry-login-page")
    end_with_close_button(display, prog)
