"""The program built with a corrupt skin (every PNG resource cut off or
replaced by garbage: build/tests/lumo-client-corrupt-skin) starts, shows
what it can, and runs on: the launcher keeps its size, the login page loads
and is revealed, logging in hands off to the game window, F5 reloads the
game page, and Alt+F4 ends the program with exit code 0. The screenshots
are build/screens/corrupt-skin-*.png."""

import os

import pytest

from lumo import program


@pytest.mark.timeout(120)
def test_corrupt_skin_starts_hands_off_and_ends(display, site, home, client, build, screens):
    prog = client(os.path.join(build, "tests", "lumo-client-corrupt-skin"))
    site.wait_event("login-loaded", client=prog)
    # Whatever of the launcher could not be drawn, it has the artwork's size
    # and its page lies where it belongs.
    page = program.wait_page_revealed(display, prog)
    display.shot(os.path.join(screens, "corrupt-skin-launcher.png"))
    assert prog.alive, "the program died at start: %s" % prog.stderr_tail()

    program.log_in(display, page, "player1")
    site.wait_event("game-loaded", client=prog)
    game = program.game_window(display, prog)
    program.wait_painted(display, game.geometry, what="the game window")
    display.shot(os.path.join(screens, "corrupt-skin-game.png"))
    assert prog.alive, "the program died after the hand-off: %s" % prog.stderr_tail()

    # The settings button of the game window draws no picture but the window
    # still works: F5 (to the window that has the keyboard after the
    # hand-off) reloads the game page.
    display.input.key("F5")
    site.wait_event("game-loaded", count=2, client=prog)
    assert prog.alive, "the program died on F5: %s" % prog.stderr_tail()
    display.input.key("alt+F4")
    program.ends_with(prog, 0, after="Alt+F4")
