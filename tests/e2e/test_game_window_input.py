"""The game window's keys, pointer, focus and loads on the real program.

The login page is swapped for a page that hands the game window an address
of its own (site/www/test/game/): the input recorder, which lists every key
and mouse button the page gets in its title ("input:m:0,k:a"), an address
that answers 500 with an empty page, or a page that never finishes loading.
Each address carries session tokens.

- The settings menu takes the keys while it shows: Escape closes it and the
  page gets nothing; Down and Return choose its first item (reload); the
  first click after the menu has closed reaches the page. With and without
  a window manager.
- The settings button lights at once when the pointer jumps onto it from
  the page in one move.
- After the game window is minimised (by its caption box or by the window
  manager) and restored (by activation or by Alt+Tab), the next key reaches
  the page.
- A game page that cannot be loaded is tried again after 1, 2, 4, 8, 16 s;
  its error page and stderr show the address without its tokens, and Retry
  loads the whole address.
- A game page whose web process dies while it loads is reloaded once at
  once, then backs off: a handful of loads in 30 s, not one every half
  second.
"""

import signal
import time

import pytest

from lumo import layout, procs, program
from lumo.wait import until

INPUT_PAGE = "/test/game/input.html"
ERROR_PAGE = "/test/views/empty-500"
SLOW_PAGE = "/__slow"
BOTH_DESKTOPS = [pytest.param({}, id="bare"), pytest.param({"wm": True}, id="openbox")]
# In the game window: the settings button as it is drawn (its frame
# included) and the caption's minimise box right of it.
SETTINGS_BUTTON_RECT = layout.Rect(1090, 2, 70, 21)
MINIMISE_BOX = (1178, 12)
# In a view's page area: the Retry button of the program's error page.
ERROR_PAGE_RETRY = (414, 184)


def page_point(game):
    return game.geometry.inside(layout.GAME_PAGE).at(600, 300)


def settings_button(game):
    return game.geometry.at(*layout.SETTINGS_BUTTON)


def title_is(game, expected, timeout=5):
    until(lambda: game.name == expected, timeout, "the game window named %r" % expected, lambda: game.name)


def seen_by_page(game):
    """What the input recorder lists, as a list ("input:m:0,k:a" -> ["m:0", "k:a"])."""
    name = game.name or ""
    assert name.startswith("input:"), "the game window shows %r, not the input recorder" % name
    rest = name[len("input:"):]
    return rest.split(",") if rest else []


def wait_input_page(display, client):
    """Starts the program, whose login page hands the game window the input
    recorder; returns (program, game window) once the page has the keyboard."""
    prog = client()
    game = program.game_window(display, prog, timeout=30)
    until(lambda: (game.name or "").startswith("input:"), 20, "the input recorder in the game window",
          lambda: game.name)
    # A click on the page gives it the keyboard: the recorder lists it.
    display.input.click(*page_point(game))
    title_is(game, "input:m:0")
    return prog, game


def menu_shown(display, prog, game):
    """The settings menu's window: a window of the program below the caption
    that is not the game window (nor the hidden launcher)."""
    below = game.geometry.y + layout.GAME_PAGE.y - 1
    return [w for w in display.windows(pid=prog.pid) if w.geometry.y >= below and w.geometry.h < 100
            and w.geometry != game.geometry]


@pytest.mark.timeout(90)
@pytest.mark.parametrize("display", BOTH_DESKTOPS, indirect=True)
@pytest.mark.site(login_page="/test/game/go-keys.html")
def test_escape_closes_the_settings_menu_and_the_next_click_reaches_the_page(display, site, home, client):
    prog, game = wait_input_page(display, client)
    expected = ["m:0"]
    for round in range(3):
        display.input.click(*settings_button(game))
        until(lambda: menu_shown(display, prog, game), 5, "the settings menu to show",
              lambda: display.describe_windows())
        display.input.key("Escape")
        until(lambda: not menu_shown(display, prog, game), 5, "Escape to close the settings menu",
              lambda: display.describe_windows())
        # Nothing of Escape reached the page.
        time.sleep(0.3)  # the page reports a key, if it got one, within this time; nothing else shows it
        assert seen_by_page(game) == expected, "round %d: the page got %s" % (round, seen_by_page(game))
        # The first click after the menu has closed reaches the page, and so does the next key.
        display.input.click(*page_point(game))
        display.input.key("b")
        expected += ["m:0", "k:b"]
        title_is(game, "input:" + ",".join(expected))
    assert prog.alive, prog.stderr_tail()


@pytest.mark.timeout(90)
@pytest.mark.parametrize("display", BOTH_DESKTOPS, indirect=True)
@pytest.mark.site(login_page="/test/game/go-keys.html")
def test_down_and_return_in_the_settings_menu_reload_the_page(display, site, home, client):
    prog, game = wait_input_page(display, client)
    loads = site.requests(INPUT_PAGE)
    display.input.click(*settings_button(game))
    until(lambda: menu_shown(display, prog, game), 5, "the settings menu to show",
          lambda: display.describe_windows())
    display.input.key("Down", "Return")
    site.wait_requests(INPUT_PAGE, loads + 1, timeout=10)
    until(lambda: not menu_shown(display, prog, game), 5, "Return to close the settings menu",
          lambda: display.describe_windows())
    # The reloaded page lists nothing: neither Return nor its release reached it.
    title_is(game, "input:")
    display.input.click(*page_point(game))
    title_is(game, "input:m:0")


@pytest.mark.timeout(90)
@pytest.mark.parametrize("display", BOTH_DESKTOPS, indirect=True)
@pytest.mark.site(login_page="/test/game/go-keys.html")
def test_settings_button_lights_when_the_pointer_jumps_onto_it(display, site, home, client):
    prog, game = wait_input_page(display, client)
    button = game.geometry.inside(SETTINGS_BUTTON_RECT)
    x, y = settings_button(game)
    display.input.move(*page_point(game))
    unlit = program.wait_still(display, button, limit=0, fuzz=0)
    # Eight warps of the pointer from the page onto the button, the first
    # one before the button has ever been lit: what each shows.
    shown = []
    for jump in range(8):
        display.input.move(*page_point(game))
        program.wait_like(display, button, unlit, 0, 0, what="the settings button unlit, the pointer on the page")
        display.input.move(x, y)
        try:
            shown.append(program.wait_changed(display, button, unlit, timeout=2, what="the settings button lit"))
        except AssertionError:
            shown.append(None)
    # The light, as a pointer that moves over the button in two steps shows it.
    display.input.move(*page_point(game))
    program.wait_like(display, button, unlit, 0, 0, what="the settings button unlit, the pointer on the page")
    display.input.move(x - 10, y)
    display.input.move(x, y)
    program.wait_changed(display, button, unlit, what="the settings button lit by a move over it")
    lit = program.wait_still(display, button, limit=0, fuzz=0)
    lit_jumps = sum(1 for shot in shown if shot is not None and shot.differ(lit) == 0)
    print("the button lit at once after %d of 8 jumps from the page" % lit_jumps)
    assert lit_jumps == 8, "the settings button lit after only %d of 8 jumps from the page" % lit_jumps


FOCUS_CASES = [pytest.param(how, back, id="%s-%s" % (how, back))
               for how in ("caption-box", "window-manager") for back in ("activation", "alt-tab")]


@pytest.mark.timeout(90)
@pytest.mark.parametrize("how,back", FOCUS_CASES)
@pytest.mark.display(wm=True)
@pytest.mark.site(login_page="/test/game/go-keys.html")
def test_the_next_key_after_minimise_and_restore_reaches_the_page(display, site, home, client, how, back):
    prog, game = wait_input_page(display, client)
    if how == "caption-box":
        display.input.click(*game.geometry.at(*MINIMISE_BOX))
    else:
        display.input.xdotool("windowminimize", game.id)
    until(lambda: game.map_state != "viewable", 5, "the game window minimised", lambda: game.map_state)
    # The window manager has taken the window as minimised once it marks it
    # hidden and has given the keyboard's focus to a window of its own: until
    # then the focus may be nowhere, and a key press (Alt+Tab) is lost.
    until(lambda: "_NET_WM_STATE_HIDDEN" in game.net_wm_state, 5, "the window manager marking the game window hidden",
          lambda: game.net_wm_state)
    until(lambda: display.input_focus() not in (0, 1, game.id), 5,
          "the keyboard's focus on a window other than the minimised game window",
          lambda: "focus 0x%x, game window 0x%x" % (display.input_focus(), game.id))
    if back == "activation":
        display.input.xdotool("windowactivate", game.id)
    else:
        # Alt+Tab at a player's pace, in one go: the window manager takes the
        # keyboard for its window list when Tab goes down and restores the
        # chosen window when Alt comes up; the pauses (a player's, not a wait
        # for anything) give a busy window manager the time a hand gives it.
        display.input.xdotool("keydown", "alt", "sleep", "0.1", "key", "Tab", "sleep", "0.3", "keyup", "alt")
    until(lambda: game.map_state == "viewable", 5, "the game window restored", lambda: game.map_state)
    display.input.key("z")
    title_is(game, "input:m:0,k:z")


def gaps_between(times):
    return [round(b - a, 2) for a, b in zip(times, times[1:])]


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/game/go-error.html")
def test_a_game_page_that_cannot_load_is_tried_again_without_showing_its_tokens(display, site, home, client):
    prog = client()
    program.game_window(display, prog, timeout=30)
    # The times of the tries, as the site sees them come.
    times = []

    def tries():
        n = site.requests(ERROR_PAGE)
        while len(times) < n:
            times.append(time.monotonic())
        return len(times) >= 6
    until(tries, 45, "six loads of the game page (the first and five tries)", lambda: len(times), interval=0.02)
    gaps = gaps_between(times)
    print("seconds between tries of the game page:", gaps)
    for gap, expected in zip(gaps, (1, 2, 4, 8, 16)):
        assert expected - 0.1 <= gap <= expected + 0.5, "tries %s s apart, expected 1, 2, 4, 8, 16" % gaps

    # Neither stderr nor the trace holds a token; the address's shape stays.
    err = prog.stderr()
    for token in ("S3CR3T", "T1CKET"):
        assert token not in err, "stderr shows the token %s: %s" % (token, prog.stderr_tail())
    assert "could not load %s?SID=***&ticket=***&zarvoclient=***: " % site.url(ERROR_PAGE) in err, \
        prog.stderr_tail()

    # Retry loads the whole address: the site sees the ticket (it hides only sid in its log).
    game = program.game_window(display, prog)
    before = site.requests(ERROR_PAGE)
    display.input.click(*game.geometry.inside(layout.GAME_PAGE).at(*ERROR_PAGE_RETRY))
    site.wait_requests(ERROR_PAGE, before + 1, timeout=3)
    assert site.requests(ERROR_PAGE + "?SID=***&ticket=T1CKET&zarvoclient=1") == site.requests(ERROR_PAGE)


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/game/go-slow.html")
def test_a_game_page_whose_web_process_keeps_dying_backs_off(display, site, home, client):
    prog = client()
    program.game_window(display, prog, timeout=30)
    site.wait_requests(SLOW_PAGE, 1, timeout=20)
    # Each load of the page has the game view's web process killed 0.3 s
    # after the site saw it, for 30 s: every web process of the program but
    # the first, the login view's (the engine may keep a spare one too).
    start = time.monotonic()
    seen = 0
    times = []
    while time.monotonic() - start < 30:
        n = site.requests(SLOW_PAGE)
        if n > seen:
            seen = n
            times.append(time.monotonic() - start)
            time.sleep(0.3)
            webs = sorted(prog.children("WebKitWebProcess"))
            assert len(webs) >= 2, "no web process of the game window to end: %s" % webs
            procs.signal_pids(webs[1:], signal.SIGKILL)
        time.sleep(0.05)
    print("loads of the dying game page in 30 s: %d, at %s s" % (len(times), [round(t, 2) for t in times]))
    assert prog.alive, prog.stderr_tail()
    # At once, then after 1, 2, 4, 8 and 16 s (each counted from a death):
    # at most 7 loads in 30 s where reloading at once makes dozens.
    assert 3 <= len(times) <= 7, "the dying page was loaded %d times in 30 s" % len(times)
    err = prog.stderr()
    assert "could not load %s?sid=***&zarvoclient=***: the page's web process ended unexpectedly" % \
        site.url(SLOW_PAGE) in err, prog.stderr_tail()
    # Every try is of the page's own address, never of what its error page reported.
    assert "could not load about:blank" not in err, prog.stderr_tail()
