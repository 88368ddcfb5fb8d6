"""The program on the player's desktop, against the demo site:

  - --help and --version answer without a display and write nothing;
    --help speaks the player's language (LANG) and no other;
  - the demo edition (build/lumo-client) and a second one
    (build/tests/nova-client, its sites on http://localhost:<port>) run side
    by side, each with its own profile folders and its own desktop shortcut
    naming the product, icon, window class and TryExec, each window with the
    edition's WM_CLASS and an icon;
  - after logging in, the game window is what the taskbar lists: mapped, not
    transient for the hidden launcher, not skipping the taskbar, with the
    icon, while the launcher is unmapped; its settings menu carries the class
    and the icon too."""

import os
import re

import pytest

from lumo import client as lumo_client
from lumo import layout, program
from lumo.layout import Rect
from lumo.wait import until

# Each edition: where the tests build it, its program name, product, window
# class and the host of its sites.
EDITIONS = {
    "demo": ("lumo-client", "lumo-client", "Lumo Starfall", "net.lumostarfall.Client", "127.0.0.1"),
    "nova": ("tests/nova-client", "nova-client", "Nova Starfall", "net.novastarfall.Client", "localhost"),
}


@pytest.mark.parametrize("arg", ["--help", "--version"])
def test_help_and_version_answer_without_a_display_and_write_nothing(arg, build, tmp_path):
    empty = tmp_path / "empty-home"
    empty.mkdir()
    env = lumo_client.base_env({"HOME": str(empty), "XDG_DATA_HOME": "", "XDG_CACHE_HOME": "", "XDG_CONFIG_HOME": ""})
    rc, out, err, seconds = lumo_client.run(os.path.join(build, "lumo-client"), env, args=[arg], timeout=10)
    first = out.splitlines()[0] if out else ""
    print("lumo-client %s: exit code %d after %.2f s: %s" % (arg, rc, seconds, first))
    assert rc == 0, "%s exits with %d, expected 0; stderr: %s" % (arg, rc, err)
    assert err == "", "%s wrote on stderr: %r" % (arg, err)
    if arg == "--help":
        assert out.startswith("Usage: lumo-client "), "--help does not start with the usage line: %r" % out
    else:
        assert re.fullmatch(r"Lumo Starfall \(lumo-client\) [0-9]+\.[0-9]+\.[0-9]+\n?", out), \
            "--version says %r, expected \"Lumo Starfall (lumo-client) X.Y.Z\"" % out
    written = [os.path.join(b, n) for b, dirs, names in os.walk(empty) for n in dirs + names]
    assert not written, "%s wrote into the home folder: %s" % (arg, written)


@pytest.mark.parametrize("lang, start, other", [("zh_CN.UTF-8", "用法：lumo-client ", "Usage"),
                                                ("en_US.UTF-8", "Usage: lumo-client ", "用法")],
                         ids=["zh_CN", "en_US"])
def test_help_in_the_players_language_only(lang, start, other, build, tmp_path):
    # LANG alone chooses: nothing else of the caller's locale may override it.
    env = lumo_client.base_env({"HOME": str(tmp_path), "LANG": lang, "LANGUAGE": None, "LC_ALL": None,
                                "LC_MESSAGES": None})
    rc, out, err, seconds = lumo_client.run(os.path.join(build, "lumo-client"), env, args=["--help"], timeout=10)
    print("LANG=%s lumo-client --help: exit code %d: %s" % (lang, rc, out.splitlines()[0] if out else ""))
    assert rc == 0, "LANG=%s: --help exits with %d, expected 0; stderr: %s" % (lang, rc, err)
    assert out.startswith(start), "LANG=%s: --help does not start with %r: %r" % (lang, start, out[:200])
    assert other not in out, "LANG=%s: --help holds %r, a word of the other language: %r" % (lang, other, out)


def window_problems(window, wm_class, what):
    """What is wrong with WINDOW: its WM_CLASS must be WM_CLASS twice, and it must have an icon."""
    problems = []
    if window.wm_class != (wm_class, wm_class):
        problems.append("%s: WM_CLASS %s, not the class %s twice" % (what, window.wm_class, wm_class))
    if not window.icon_sizes:
        problems.append("%s has no icon (_NET_WM_ICON)" % what)
    return problems


def check_window(window, wm_class, what, timeout=2):
    """Waits until WINDOW carries the class WM_CLASS (twice) and an icon."""
    until(lambda: not window_problems(window, wm_class, what), timeout,
          "%s with the class %s and an icon" % (what, wm_class),
          lambda: "; ".join(window_problems(window, wm_class, what)))


def shortcut_problems(home, entry, product, wm_class, target):
    path = os.path.join(home.desktop, entry)
    if not os.path.isfile(path):
        return ["no shortcut %s (the desktop holds %s)" % (path, os.listdir(home.desktop))]
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    want = ["Name=" + product, "Icon=" + wm_class, "StartupWMClass=" + wm_class, "TryExec=" + target,
            'Exec="%s"' % target]
    return ["%s lacks the line %s: %s" % (entry, key, "|".join(lines)) for key in want if key not in lines]


@pytest.mark.timeout(120)
def test_two_editions_run_side_by_side_each_with_its_own_identity(display, site, home, client, build):
    progs = {}
    for edition, (exe, name, product, wm_class, host) in EDITIONS.items():
        mark = site.mark()
        progs[edition] = client(exe=os.path.join(build, exe), env={"LUMO_DEBUG": "1"}, name=edition)
        site.wait_event("login-loaded", since=mark, client=progs[edition],
                        what="the %s edition's login page loading" % edition)
        print("%s: login page loaded" % edition)

    for edition, (exe, name, product, wm_class, host) in EDITIONS.items():
        prog = progs[edition]
        # Its launcher, named after the product, and every window it shows
        # carry its class and an icon.
        program.wait_page_revealed(display, prog, product=product)
        launcher = program.launcher(display, prog, product=product)
        check_window(launcher, wm_class, "the %s launcher" % edition)
        shown = display.windows(wm_class=wm_class)
        print("%s: visible windows of class %s: %s" % (edition, wm_class, shown))
        assert shown, "no visible window of class %s; the display shows %s" % (wm_class, display.describe_windows())
        for w in shown:
            check_window(w, wm_class, "window 0x%x of the %s edition" % (w.id, edition))
        # Its trace shows its own login address.
        address = "http://%s:%d/client/" % (host, site.port)
        navigate = "%s: navigate %s" % (name, address)
        assert any(line.startswith(navigate) for line in prog.stderr().splitlines()), \
            "the %s edition's trace has no line starting %r: %s" % (edition, navigate, prog.stderr()[:400])

    print("desktop entries:", sorted(os.listdir(home.desktop)))
    print("profile folders: %s (data), %s (cache)" % (sorted(os.listdir(home.data)), sorted(os.listdir(home.cache))))
    for edition, (exe, name, product, wm_class, host) in EDITIONS.items():
        target = os.path.realpath(os.path.join(build, exe))
        problems = shortcut_problems(home, name + ".desktop", product, wm_class, target)
        assert not problems, "the %s edition's shortcut: %s" % (edition, "; ".join(problems))
        for base in (home.data, home.cache):
            assert os.path.isdir(os.path.join(base, name)), "no profile folder %s/%s (it holds %s)" % (
                base, name, os.listdir(base))
        cookies = os.path.join(home.data, name, "cookies.sqlite")
        assert os.path.isfile(cookies), "the %s edition keeps no cookie file in its own profile folder (%s)" % (
            edition, cookies)
    for edition, prog in progs.items():
        assert prog.alive, "the %s edition died: %s" % (edition, prog.stderr_tail())


@pytest.mark.timeout(120)
def test_after_the_hand_off_the_game_window_is_what_the_taskbar_lists(display, site, home, client):
    exe, name, product, wm_class, host = EDITIONS["demo"]
    prog = client(env={"LUMO_DEBUG": "1"})
    site.wait_event("login-loaded", client=prog, what="the login page loading")
    launcher = program.launcher(display, prog)
    page = program.wait_page_revealed(display, prog)
    program.log_in(display, page, "player1")
    site.wait_event("game-loaded", client=prog, what="the game page loading after logging in")
    game = program.game_window(display, prog)

    handed_off = re.compile(r"%s: page http://%s:%d/game/.*stopped by the program" % (
        re.escape(name), re.escape(host), site.port))
    until(lambda: any(handed_off.match(line) for line in prog.stderr().splitlines()), 5,
          "the trace to show the hand-off decision (a line matching %r)" % handed_off.pattern,
          lambda: prog.stderr_tail())

    # The launcher goes away; the game window is the one window shown.
    until(lambda: launcher.map_state == "unmapped" and [w.id for w in display.windows(wm_class=wm_class)] == [game.id],
          5, "the launcher unmapped and the game window the one visible window of class %s" % wm_class,
          lambda: "the launcher is %s; visible windows of the class: %s" % (
              launcher.map_state, display.windows(wm_class=wm_class)))
    print("after the hand-off the launcher is %s; visible: %s" % (launcher.map_state,
                                                                  display.windows(wm_class=wm_class)))
    check_window(game, wm_class, "the game window")
    print("game window: _NET_WM_STATE %s; WM_TRANSIENT_FOR %s" % (game.net_wm_state, game.transient_for))
    assert "_NET_WM_STATE_SKIP_TASKBAR" not in game.net_wm_state, \
        "the game window skips the taskbar: _NET_WM_STATE %s" % game.net_wm_state
    assert game.transient_for is None, "the game window is transient for the window 0x%x (the launcher is 0x%x): " \
        "expected no WM_TRANSIENT_FOR, so that the taskbar lists it in its own right" % (game.transient_for, launcher.id)

    # The settings menu is a window of the program too: class and icon.
    g = game.geometry
    button = Rect(g.x + layout.SETTINGS_BUTTON[0] - 20, g.y + 3, 40, 20)
    unlit = display.grab(button)
    display.input.move(*g.at(*layout.SETTINGS_BUTTON))
    display.input.move(g.x + layout.SETTINGS_BUTTON[0] + 1, g.y + layout.SETTINGS_BUTTON[1] + 1)
    program.wait_changed(display, button, unlit, what="hovering the settings button to light it")
    display.input.click()
    menu = until(lambda: [w for w in display.windows(wm_class=wm_class) if w.id != game.id], 5,
                 "opening the settings menu to show one more window of class %s" % wm_class,
                 lambda: display.describe_windows())
    print("windows added by opening the settings menu:", menu)
    assert len(menu) == 1, "opening the settings menu showed %d more windows, not one: %s" % (len(menu), menu)
    check_window(menu[0], wm_class, "the settings menu")
