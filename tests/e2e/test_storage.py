"""What a page keeps, with two copies of the program on one home and on a full disk.

The login page is the site's copy page (site/www/test/copy.html): it reads the
value a cookie and local storage hold, keeps a new one in both, and reports
"copy.read-COOKIE-LOCAL.wrote-VALUE" as a site event.
"""

import os
import re
import signal
import subprocess

import pytest

from lumo import program
from lumo.wait import until

COPY_PAGE = "/test/copy.html"
COPY_EVENT = re.compile(r"copy\.read-([A-Za-z0-9]+)-([A-Za-z0-9]+)\.wrote-([A-Za-z0-9]+)")
SECOND_COPY = "another copy of the program is using the storage in"


def copy_visit(site, prog, mark):
    """Waits for PROG's copy page to report; returns (cookie read, local storage read, value written)."""
    site.wait_event(COPY_EVENT.pattern, since=mark, client=prog, timeout=30)
    return COPY_EVENT.fullmatch(site.matching(COPY_EVENT.pattern, mark)[0]).groups()


def start_copy(site, client, name, env=None):
    mark = site.mark()
    prog = client(name=name, env=env)
    return prog, copy_visit(site, prog, mark)


def close_top_launcher(display, prog):
    """Closes PROG's launcher, which lies on top of any other copy's, with its close button."""
    program.close_launcher(display, program.launcher(display, prog).geometry)
    program.ends_with(prog, 0, timeout=15, after="the close button")


@pytest.mark.timeout(240)
@pytest.mark.site(login_page=COPY_PAGE)
def test_two_copies_on_one_home_keep_their_own_storage(display, site, home, client):
    rounds, said = [], []
    for n in range(3):
        first, seen_first = start_copy(site, client, "first-%d" % n)
        second, seen_second = start_copy(site, client, "second-%d" % n)
        rounds.append((seen_first, seen_second))
        # What each copy said on stderr before its page loaded.
        said.append((first.stderr(), second.stderr()))
        close_top_launcher(display, second)
        close_top_launcher(display, first)
    # The first round: the second copy does not see the first copy's login.
    assert rounds[0][1][:2] == ("none", "none"), rounds
    # Every later round: each copy reads back what it wrote the round before,
    # in the cookie and in local storage.
    for before, now in zip(rounds, rounds[1:]):
        for was, seen in zip(before, now):
            assert seen[:2] == (was[2], was[2]), rounds
    assert sorted(d for d in os.listdir(home.data) if d.startswith("lumo-client")) == ["lumo-client", "lumo-client.2"]
    # The second copy says where it keeps its storage; the first says nothing.
    for first_said, second_said in said:
        assert SECOND_COPY not in first_said
        lines = [line for line in second_said.splitlines() if SECOND_COPY in line]
        assert len(lines) == 1, second_said
        assert os.path.join(home.data, "lumo-client.2") in lines[0] and os.path.join(home.cache, "lumo-client.2") in lines[0]


@pytest.mark.site(login_page=COPY_PAGE)
def test_a_killed_copy_lets_go_of_its_storage(display, site, home, client):
    first, (_, _, wrote) = start_copy(site, client, "first")
    # Killed without a chance to clean up: the system drops its lock.
    os.kill(first.pid, signal.SIGKILL)
    first.wait_exit(10, "the killed copy to end")
    second, seen = start_copy(site, client, "second")
    assert SECOND_COPY not in second.stderr()
    assert seen[1] == wrote, "the next copy took the killed one's storage"
    close_top_launcher(display, second)


@pytest.mark.timeout(240)
@pytest.mark.site(login_page=COPY_PAGE)
def test_a_full_disk_leaves_the_saved_storage_alone(display, site, home, client, artifacts):
    if os.geteuid() != 0:
        pytest.skip("mounting the small file system for the data folder needs root")
    data = os.path.join(home.folder, "small-data")
    os.makedirs(data)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1M", "tmpfs", data], check=True)
    try:
        env = {"XDG_DATA_HOME": data}
        first, (_, _, saved) = start_copy(site, client, "first", env)
        close_top_launcher(display, first)
        # The disk filled up to 16 KB free.
        st = os.statvfs(data)
        with open(os.path.join(data, "filler"), "wb") as f:
            f.write(b"\0" * (st.f_bavail * st.f_frsize - 16 * 1024))
        mark = site.mark()
        full = client(name="full", env=env)
        box = program.message_box(display, full)
        program.wait_painted(display, box.geometry, what="the message box")
        display.shot(os.path.join(artifacts, "message-box.png"), box.geometry)
        assert "only 16 KB are free for %s/lumo-client" % data in full.wait_stderr("KB are free for")
        read = copy_visit(site, full, mark)
        assert read[:2] == ("none", "none"), "the run on a full disk got the saved storage: %s" % (read,)
        close_top_launcher(display, full)
        os.remove(os.path.join(data, "filler"))
        after, seen = start_copy(site, client, "after", env)
        assert seen[1] == saved, "local storage after the full disk: %s, saved before it: %s" % (seen[1], saved)
        assert seen[0] == saved
        close_top_launcher(display, after)
    finally:
        subprocess.run(["umount", "-l", data])


def cache_records(home, slot_folder):
    """Files of the engine's HTTP disk cache in a slot's cache folder."""
    root = os.path.join(home.cache, slot_folder, "WebKitCache")
    return [os.path.join(b, n) for b, _, names in os.walk(root) for n in names if "/Records/" in os.path.join(b, n)]


@pytest.mark.timeout(120)
def test_f6_in_the_second_copy_clears_the_second_copys_cache(display, site, home, client):
    first = client(name="first")
    site.wait_event("login-loaded", client=first)
    program.wait_page_revealed(display, first)
    second = client(name="second")
    site.wait_event("login-loaded", count=2, client=second)
    # The second launcher lies over the first: its page takes the login.
    page = program.wait_page_revealed(display, second)
    program.log_in(display, page)
    game = program.game_window(display, second).geometry
    site.wait_event("game-loaded", client=second)
    # The engine writes its disk cache a moment after a load.
    until(lambda: cache_records(home, "lumo-client.2"), 10, "the second copy's disk cache to hold something")
    until(lambda: cache_records(home, "lumo-client"), 10, "the first copy's disk cache to hold something")
    kept = sorted(cache_records(home, "lumo-client"))
    program.focus_game_and_press(display, game, "F6")
    until(lambda: not cache_records(home, "lumo-client.2"), 5, "F6 to clear the second copy's disk cache",
          lambda: cache_records(home, "lumo-client.2"))
    assert sorted(cache_records(home, "lumo-client")) == kept, "F6 in the second copy touched the first copy's cache"
    display.input.key("alt+F4")
    program.ends_with(second, 0, timeout=15, after="Alt+F4")
    close_top_launcher(display, first)
