"""The program against a hostile login page: the site runs hostile, so the
launcher's login address answers with a page that navigates its top page
and frames 10,000 times (1 MiB, non-ASCII and percent-encoded addresses,
near misses of the game marker), then goes to the game address twice before
and twice after the hand-off. Checked: the program lives, exactly one game
window shows and the launcher does not, the game page loaded once, the
program's memory (RSS) stays flat after the storm, and Alt+F4 ends it with
exit code 0. Screenshot: build/screens/hostile.png."""

import os
import re
import time
import urllib.parse

import pytest

from lumo import layout, program
from lumo.wait import until

# How long the page may take for its whole loop, and how much the program's
# resident memory may grow while nothing happens after it.
LOOP_LIMIT_S = 300
RSS_SLACK_KIB = 8 * 1024
RSS_SAMPLES = 10
RSS_INTERVAL_S = 0.5


def game_site(build):
    """The login page's site fixed at build time (LUMO_GAME_SITE in the CMake
    cache; the demo site's address when it is empty)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"LUMO_GAME_SITE:[A-Z]*=(.*)", line.strip())
                if m and m.group(1):
                    return m.group(1)
    except FileNotFoundError:
        pass
    return "http://127.0.0.1:8610"


@pytest.mark.long
@pytest.mark.timeout(LOOP_LIMIT_S + 120)
@pytest.mark.site(hostile=True)
def test_hostile_login_page(display, site, home, client, build, screens):
    # The hostile site stands in for the login page's site on a free port of
    # this machine, to which LUMO_DEMO_PORT moves the program's sites; only
    # sites on this machine move.
    fixed = urllib.parse.urlsplit(game_site(build))
    assert fixed.hostname in ("127.0.0.1", "localhost") and fixed.port is not None, \
        "the login page is not on this machine (%s), so the hostile site cannot stand in for it" % game_site(build)

    prog = client()

    # Wait for the page's loop, following its progress and the program's memory.
    progress = {"last": None}

    def loop_done():
        assert prog.alive, "the program died during the hostile page's loop (exit code %s): %s" % (
            prog.returncode, prog.stderr_tail())
        steps = site.matching("hostile-[a-z0-9-]*")
        if steps and steps[-1] != progress["last"]:
            progress["last"] = steps[-1]
            print("page: %s (program RSS %d KiB)" % (steps[-1], prog.rss_kib()))
        return site.count("hostile-done") >= 1
    until(loop_done, LOOP_LIMIT_S, "the hostile page to finish its loop", lambda: "last events: %s" % site.recent(),
          interval=0.2)

    # The game page loads, then the program's memory is watched for a while.
    site.wait_event("game-loaded", timeout=20, client=prog)
    program.wait_painted(display, layout.game_rect(display.size).inside(layout.GAME_PAGE), what="the game page")
    samples = []
    for _ in range(RSS_SAMPLES):
        assert prog.alive, "the program died after the loop: %s" % prog.stderr_tail()
        samples.append(prog.rss_kib())
        # The memory is sampled at a fixed pace: the samples are the measurement.
        time.sleep(RSS_INTERVAL_S)
    print("program RSS after the loop (KiB, every %g s): %s" % (RSS_INTERVAL_S, samples))
    growth = samples[-1] - samples[0]
    assert growth <= RSS_SLACK_KIB, "the program's RSS grew by %d KiB after the loop (at most %d): %s" % (
        growth, RSS_SLACK_KIB, samples)
    assert prog.alive, "the program died after the loop: %s" % prog.stderr_tail()

    print("navigations the engine refused the page:", site.matching("hostile-refused-.*") or "none")
    # Every game address reached from the login page was cancelled: only the
    # game window asked the site for the game page.
    game_requests = site.targets(r"/game/(\?.*)?")
    print("site: %d frame documents, %d no-content answers, %d request(s) of the game page: %s" % (
        len(site.targets(r"/test/hostile/frame\.html.*")), len(site.targets(r"/test/hostile/nop.*")),
        len(game_requests), game_requests))
    assert len(game_requests) == 1, "the game page was asked for %d times, not once: %s" % (
        len(game_requests), game_requests)

    # Exactly one shown window of the program: the game window.
    shown = [w.geometry for w in display.windows(pid=prog.pid)]
    games = [g for g in shown if (g.w, g.h) == layout.GAME_SIZE]
    others = [str(g) for g in shown if (g.w, g.h) != layout.GAME_SIZE]
    print("shown windows of the program: %d of %dx%d, others: %s" % (len(games), *layout.GAME_SIZE, others or "none"))
    assert len(games) == 1, "expected exactly one game window, saw %d: %s" % (len(games), display.describe_windows())
    assert not others, "other windows of the program are shown: %s" % others
    loads = site.count("game-loaded")
    print("game page loads:", loads)
    assert loads == 1, "the game page loaded %d times, not once" % loads

    path = os.path.join(screens, "hostile.png")
    display.shot(path)
    print("screenshot:", path)

    # Close the game window with Alt+F4, as a player would.
    program.focus_game_and_press(display, layout.game_rect(display.size), "alt+F4")
    program.ends_with(prog, 0, timeout=5, after="Alt+F4")
