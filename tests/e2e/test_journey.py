"""The program's whole journey against the demo site, with a screenshot of
every step in build/screens/ (./run shows them when there is no display):
the launcher, its login page, the home link lit by the pointer and opening
the default browser, the launcher dragged by its face, the login page's web
process killed, logging in and the hand-off to the game window, the
settings menu's reload, F5, F6 clearing the cache but not the cookie or the
page's storage, the game page's web process killed, and Alt+F4 ending the
program with exit code 0."""

import os
import signal

import pytest

from lumo import layout, procs, program
from lumo.layout import Rect
from lumo.wait import until


def disk_cache_records(home):
    """Files of the engine's HTTP disk cache in the cache folder."""
    root = os.path.join(home.cache, "lumo-client", "WebKitCache")
    return [os.path.join(b, n) for b, _, names in os.walk(root) for n in names if "/Records/" in os.path.join(b, n)]


def cache_files(home):
    root = os.path.join(home.cache, "lumo-client")
    return [os.path.join(b, n) for b, _, names in os.walk(root) for n in names]


def web_processes(prog):
    """The program's own web content processes (its children), oldest (lowest id) first."""
    return sorted(p for p in procs.children_of(prog.pid) if "WebKitWebProcess" in procs.command_of(p))


@pytest.mark.timeout(180)
def test_journey(display, site, home, client, screens):
    def shot(name):
        path = os.path.join(screens, name + ".png")
        display.shot(path)
        print("screenshot:", path)
        return display.grab()

    prog = client()
    launcher = program.launcher(display, prog)
    program.wait_painted(display, launcher.geometry, what="the launcher")
    shot("1-launcher")
    site.wait_event("login-loaded", client=prog)
    page = program.wait_page_revealed(display, prog)
    login_shot = shot("2-login-page")

    # The launcher is centred, at the artwork's size.
    expected = layout.launcher_rect(display.size)
    assert launcher.geometry == expected, "the launcher is at %s, expected %s" % (launcher.geometry, expected)

    # Hovering the home link lights it; clicking it opens the home page in
    # the default browser.
    program.click_home_link(display, expected, normal=login_shot.crop(expected.inside(layout.HOME_LINK)))
    opened = home.wait_opened(1)
    print("opened in the default browser:", opened)
    assert site.url("/") in opened, "the home link opened %s, expected %s" % (opened, site.url("/"))

    # Dragging the launcher by its face moves it and the page with it; drag it back.
    start = expected.at(800, 400)
    display.input.move(*start)
    display.input.down()
    for dx, dy in ((30, 20), (60, 40)):
        display.input.move(start[0] + dx, start[1] + dy)
        program.wait_geometry(launcher, expected.moved(dx, dy), what="the launcher dragged by its face")
    display.input.up()
    shot("2b-launcher-dragged")
    display.input.down()
    for dx, dy in ((30, 20), (0, 0)):
        display.input.move(start[0] + dx, start[1] + dy)
        program.wait_geometry(launcher, expected.moved(dx, dy), what="the launcher dragged back")
    display.input.up()

    # The web content process of the login page dies: the page comes back.
    webs = web_processes(prog)
    assert webs, "no web process found for the login page among %s" % procs.children_of(prog.pid)
    os.kill(webs[0], signal.SIGKILL)
    site.wait_event("login-loaded", count=2, client=prog,
                    what="the login page loaded again after its web process was killed")
    print("login page's web process %d killed; the page loaded again" % webs[0])

    program.log_in(display, page, "player1")
    site.wait_event("game-loaded", client=prog)
    # The game page greets the player of the login cookie, keeps a mark of
    # its own in local storage and shows an emblem that the site lets it cache.
    site.wait_event("game-player-player1", timeout=5, what="the game page greeting the logged-in player")
    site.wait_event("game-storage-new-[a-z0-9]{8}", timeout=5, what="the game page storing a mark in local storage")
    local_mark = site.matching("game-storage-new-[a-z0-9]{8}")[0][len("game-storage-new-"):]
    print("the game page's first load:", site.matching("game-(player|guest|storage).*"))
    emblems = site.count("game-emblem-served")
    assert emblems == 1, "the emblem was asked for %d times on the first load, not once" % emblems
    game = program.game_window(display, prog)
    program.wait_painted(display, game.geometry.inside(layout.GAME_PAGE), what="the game page")
    shot("3-game-window")
    print("desktop entry:", os.listdir(home.desktop))

    # The game window: 1265 x 665 client area with the frame around it, centred.
    g = layout.game_rect(display.size)
    assert game.geometry == g, "the game window is at %s, expected %s" % (game.geometry, g)
    # Hovering the settings button lights it; a click opens the settings menu.
    button = Rect(g.x + layout.SETTINGS_BUTTON[0] - 20, g.y + 3, 40, 20)
    unlit = display.grab(button)
    display.input.move(*g.at(*layout.SETTINGS_BUTTON))
    display.input.move(g.x + layout.SETTINGS_BUTTON[0] + 1, g.y + layout.SETTINGS_BUTTON[1] + 1)
    program.wait_changed(display, button, unlit, what="hovering the settings button to light it")
    shot("4-settings-hover")
    windows = {w.id for w in program.program_windows(display, prog)}
    display.input.click()
    until(lambda: {w.id for w in program.program_windows(display, prog)} - windows, 5,
          "the settings menu to show", lambda: display.describe_windows())
    shot("5-settings-menu")
    # The first item reloads the page.
    display.input.click(*g.at(*layout.MENU_RELOAD))
    site.wait_event("game-loaded", count=2, timeout=15, client=prog, what="the menu's reload loading the page again")
    # F5 reloads too, and the emblem comes from the cache.
    program.focus_game_and_press(display, g, "F5")
    site.wait_event("game-loaded", count=3, timeout=15, client=prog, what="F5 loading the page again")
    print("emblem requests after the menu's reload and F5:", site.count("game-emblem-served"))
    assert site.count("game-emblem-served") == emblems, \
        "the emblem was asked for again instead of taken from the cache"

    # The engine writes its disk cache a moment after a load.
    until(lambda: disk_cache_records(home), 10, "the engine to keep something in its disk cache before F6",
          lambda: "no record in %s" % os.path.join(home.cache, "lumo-client", "WebKitCache"))
    before = len(cache_files(home))
    records = len(disk_cache_records(home))
    # F6 clears the cache: the cache folder empties, and after F5 the emblem
    # is asked for again; the login cookie and the page's local storage stay.
    mark = site.mark()
    display.input.key("F6")
    until(lambda: len(cache_files(home)) < before, 5, "F6 to clear the cache folder (%d files before)" % before,
          lambda: "%d files" % len(cache_files(home)))
    print("cache files before F6: %d (%d of the disk cache), after: %d" % (before, records, len(cache_files(home))))
    display.input.key("F5")
    site.wait_event("game-loaded", count=4, timeout=15, client=prog, what="the page loaded after F6 and F5")
    site.wait_event("game-emblem-served", since=mark, timeout=5,
                    what="after F6 and F5 the emblem asked for again, not taken from a cache")
    site.wait_event("game-player-player1", since=mark, timeout=5,
                    what="after F6 the page playing for the logged-in player (the login cookie kept)")
    site.wait_event("game-storage-kept-" + local_mark, since=mark, timeout=5,
                    what="after F6 the page's local storage keeping its mark")
    print("after F6 and F5:", site.matching("game-(player|guest|storage|emblem).*", mark))
    shot("6-after-clearing-cache")

    # The game page's web process dies: the page comes back (the newest web
    # process belongs to the game view).
    n = site.count("game-loaded")
    webs = web_processes(prog)
    assert webs, "no web process found for the game page among %s" % procs.children_of(prog.pid)
    os.kill(webs[-1], signal.SIGKILL)
    site.wait_event("game-loaded", count=n + 1, client=prog,
                    what="the game page loaded again after its web process was killed")
    print("game page's web process %d killed; the page loaded again" % webs[-1])

    # Close the game window with Alt+F4: the program ends with exit code 0.
    program.focus_game_and_press(display, g, "alt+F4")
    program.ends_with(prog, 0, after="Alt+F4")
