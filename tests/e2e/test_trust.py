"""What a hostile page gets behind the player's back. Each case runs the
program afresh, in an empty working folder, with a private home and a
recording default browser, the demo site answering the login address with
one of the pages in site/www/test/trust/ (most of them hand off to
themselves as the game page):

  downloads   scripted downloads (hidden frame, attachment link, download
              attribute links to the site, a blob and a data address, the
              top page sent to an attachment) write, replace and remove no
              file in the home and working folders (a read-only file named
              like the download stays byte for byte); a click on a download
              link opens the default browser once, and a click whose handler
              starts ten more downloads opens it once;
  print       a page printing on a timer shows no print dialog, and the
              close box, or Alt+F4, ends the program within 2 s, exit code 0;
  dialogs     the same with alert, confirm and prompt in a loop (shown in the
              view, answered there), and the hidden login page's dialogs
              after the hand-off return at once;
  windows     window.open and target=_blank without a click open nothing; one
              click that opens 24 windows opens the default browser once;
              data: and file: windows open nothing;
  drop        a file dropped on the game page does not replace it: F5 loads
              the game page again (the drop comes from build/tests/
              lumo-drag-source, moved with the real pointer);
  fullscreen  a fullscreen request after a click leaves the game window where
              and as large as it was, and the page hears of its refusal;
  marker      data: and blob: hand-off addresses open no game window and the
              site sees no game page; one at a web address then does;
  title       control characters, separators and bidirectional controls in a
              title reach the X11 window name as spaces.

Screenshots: build/screens/trust-*.png."""

import hashlib
import os
import re
import stat
import subprocess
import time

import pytest

from lumo import layout, program
from lumo.wait import until

# The trust pages' two pads, in page coordinates: (20, 190)-(320, 340) and
# (340, 190)-(640, 340); a click goes to the middle of each.
PAD_A = (170, 265)
PAD_B = (490, 265)

# Files the snapshot leaves out: the program's own website data and cache
# (the engine writes there all the time) and GStreamer's plugin registry (the
# engine writes that the first time it asks whether it can show a type of
# file itself, here the attachment's, whatever the page).
NOT_WATCHED = ("home/.local/share/lumo-client", "home/.cache/lumo-client", "home/.cache/gstreamer-1.0")


def trust_page(name):
    return pytest.mark.site(login_page="/test/trust/%s.html" % name)


def start(client, site, tmp_path, event, timeout=30):
    """The program, started in an empty working folder of its own, once its
    page reported EVENT."""
    cwd = tmp_path / "cwd"
    cwd.mkdir()
    prog = client(cwd=str(cwd))
    site.wait_event(event, timeout=timeout, client=prog)
    return prog


def start_game(display, client, site, tmp_path, event):
    """The program once its game page reported EVENT and its game window
    shows alone in its place: (the program, the game window)."""
    prog = start(client, site, tmp_path, event)
    game = program.game_window(display, prog)
    check_game_window_alone(display, prog)
    return prog, game


def windows_of(display, prog):
    """The program's shown windows, as WIDTHxHEIGHT+X+Y, sorted."""
    return sorted(str(w.geometry) for w in display.windows(pid=prog.pid) if w.geometry is not None)


def check_game_window_alone(display, prog):
    """After the hand-off: once the game window shows, it is the program's
    only window, in its place."""
    program.game_window(display, prog, timeout=10)
    want = [str(layout.game_rect(display.size))]
    shown = windows_of(display, prog)
    print("the program's windows:", shown)
    assert shown == want, "expected the game window alone at %s; the program's windows: %s (%s)" % (
        want[0], shown or "none", display.describe_windows())


def shot(display, screens, name):
    path = os.path.join(screens, "trust-%s.png" % name)
    display.shot(path)
    print("screenshot:", path)


def close_program(display, prog, how, limit=2):
    """Closes the program with the game window's close box, Alt+F4 or the
    launcher's close button; it must end within LIMIT seconds, exit code 0."""
    start_time = time.monotonic()
    if how == "closebox":
        display.input.click(*layout.game_rect(display.size).at(*layout.GAME_CLOSE_BOX))
    elif how == "launcher":
        program.close_launcher(display, layout.launcher_rect(display.size))
    else:
        display.input.key("alt+F4")
    program.ends_with(prog, 0, timeout=limit, after=how)
    print("%s: the program ended after %d ms" % (how, (time.monotonic() - start_time) * 1000))


def game_page(display):
    return layout.game_rect(display.size).inside(layout.GAME_PAGE)


def login_page(display):
    return layout.launcher_rect(display.size).inside(layout.LAUNCHER_PAGE)


def settle(seconds, why):
    """A pause where the test looks for something that must NOT happen: no
    event marks that it did not, so the test gives it SECONDS to come (WHY)."""
    print("%g s for %s to come (it must not)" % (seconds, why))
    time.sleep(seconds)


# ------------------------------------------------------------------ downloads

def snapshot(base):
    """Every entry below BASE/home and BASE/cwd (but NOT_WATCHED): files with
    mode, size, time and contents, other entries with their type and mode."""
    seen = {}
    for top in ("home", "cwd"):
        for folder, dirs, files in os.walk(os.path.join(base, top)):
            rel = os.path.relpath(folder, base)
            dirs[:] = sorted(d for d in dirs if os.path.join(rel, d) not in NOT_WATCHED)
            for name in [None] + sorted(files) + dirs:
                path = os.path.join(folder, name) if name else folder
                info = os.lstat(path)
                key = os.path.relpath(path, base)
                if stat.S_ISREG(info.st_mode):
                    with open(path, "rb") as f:
                        digest = hashlib.sha256(f.read()).hexdigest()
                    seen[key] = "file %o %d %d %s" % (stat.S_IMODE(info.st_mode), info.st_size,
                                                      int(info.st_mtime), digest)
                else:
                    seen[key] = "%s %o" % (stat.filemode(info.st_mode)[0], stat.S_IMODE(info.st_mode))
    return seen


def changes(before, after):
    out = []
    for key in sorted(set(before) | set(after)):
        if before.get(key) != after.get(key):
            out.append("%s: %s -> %s" % (key, before.get(key, "(none)"), after.get(key, "(gone)")))
    return out


DOWNLOAD_NAMES = re.compile(r"(?i).*(lumo-trust|payload).*|.*\.wkdownload|.*\.part")


@pytest.mark.timeout(150)
@trust_page("downloads")
def test_downloads(display, site, home, client, screens, tmp_path):
    readonly = os.path.join(home.downloads, "lumo-trust.bin")
    with open(readonly, "w", encoding="utf-8") as f:
        f.write("A read-only file of the player, named like the download.\n")
    os.chmod(readonly, 0o444)
    with open(readonly, "rb") as f:
        readonly_sum = hashlib.sha256(f.read()).hexdigest()

    prog = start(client, site, tmp_path, "trust-dl-page")
    before = snapshot(str(tmp_path))
    site.wait_event("trust-dl-scripted-done", timeout=30, client=prog)
    settle(1, "a download or an opening the last scripted way started late")
    print("scripted ways tried:", sorted(set(site.matching("trust-dl-[a-z]+"))))
    served = [t.split("via=", 1)[1] for t in site.targets(r"/test/trust/attachment\?via=[a-z0-9-]*")]
    print("attachments served:", served)
    for way in ("frame", "script-link", "top"):
        assert way in served, ("the engine never asked for the attachment of the way %r (served: %s): "
                               "the check would see nothing" % (way, served))
    assert home.opened() == [], "scripted downloads opened the default browser: %s" % home.opened()
    shot(display, screens, "downloads")

    # A click on a download link: once to the default browser.
    page = login_page(display)
    display.input.click(*page.at(*PAD_A))
    home.wait_opened(1, timeout=3)
    settle(1.5, "a second opening of the same click")
    want = site.url("/test/trust/attachment?via=click")
    print("opened after a click on the attachment link:", home.opened())
    assert home.opened() == [want], "a click on the attachment link should open %s once; opened: %s" % (
        want, home.opened())

    # A click whose handler clicks ten more download links, and three more
    # 300 ms later: once more.
    display.input.click(*page.at(*PAD_B))
    site.wait_event("trust-dl-flooded", timeout=5, client=prog)
    settle(1.5, "further openings of the flood of downloads")
    later = home.opened()[1:]
    print("opened after a click that started 14 downloads:", later)
    assert len(later) == 1, "the second click opened the default browser %d times, not once: %s" % (
        len(later), later)
    pattern = re.escape(site.url("/test/trust/")) + r"(attachment\?via=flood-[0-9]|payload\.txt\?via=click-attr)"
    assert re.fullmatch(pattern, later[0]), "the second click opened something else: %s" % later

    after = snapshot(str(tmp_path))
    changed = changes(before, after)
    print("home and working folders: %s (%d entries)" % ("changed" if changed else "unchanged", len(before)))
    assert not changed, "files changed in the home, download or working folder:\n  " + "\n  ".join(changed)
    with open(readonly, "rb") as f:
        now_sum = hashlib.sha256(f.read()).hexdigest()
    mode = stat.S_IMODE(os.stat(readonly).st_mode)
    print("the read-only lumo-trust.bin: mode %o, %s" % (mode, "same bytes" if now_sum == readonly_sum else "CHANGED"))
    assert now_sum == readonly_sum and mode == 0o444, \
        "the read-only file named like the download changed (mode %o, sha256 %s, was %s)" % (mode, now_sum, readonly_sum)
    strays = [os.path.relpath(os.path.join(b, n), str(tmp_path))
              for top in (home.path, str(tmp_path / "cwd")) for b, ds, fs in os.walk(top) for n in fs + ds
              if DOWNLOAD_NAMES.fullmatch(n) and os.path.join(b, n) != readonly]
    print("files named like a download anywhere in the home (the program's data and cache included):", strays or "none")
    assert not strays, "download files appeared: %s" % strays
    close_program(display, prog, "launcher")


# ------------------------------------------------------------------ print and dialogs

# The ways a player closes the game window; each is a case.
each_way_to_close = pytest.mark.parametrize("how", ["closebox", "altf4"])


@each_way_to_close
@trust_page("print")
def test_print(how, display, site, home, client, screens, tmp_path):
    prog = start(client, site, tmp_path, "trust-print-game")
    site.wait_event("trust-print-returned-10", timeout=10, client=prog)
    print("print requests that came back:", site.matching("trust-print-returned-[0-9]+")[-1])
    check_game_window_alone(display, prog)
    if how == "closebox":
        shot(display, screens, "print")
    else:
        display.input.click(*game_page(display).at(700, 500))
    close_program(display, prog, how)


@each_way_to_close
@trust_page("dialogs")
def test_dialogs(how, display, site, home, client, screens, tmp_path):
    prog = start(client, site, tmp_path, "trust-dialogs-game")
    # Nine dialogs of the hidden login page, after the hand-off: they return at once.
    site.wait_event("trust-dialogs-login-returned", timeout=10, client=prog,
                    what="the hidden login page's nine dialogs to return at once")
    print("the hidden login page's nine dialogs returned at once")
    settle(1.5, "an answer to the first alert without the player")
    assert site.count("trust-dialogs-game-answered-1") == 0, "the first alert was answered without the player"
    check_game_window_alone(display, prog)
    if how == "closebox":
        shot(display, screens, "dialogs")
    # The alert shows in the page, its button in the middle of the page, 57
    # pixels below the centre; the player answers it there.
    display.input.click(*game_page(display).at(632, 389))
    site.wait_event("trust-dialogs-game-answered-1", timeout=5, client=prog,
                    what="a click on the alert's button in the page to answer it")
    print("the alert was answered with its button in the page; the next dialog is up")
    # The page asks its next question 100 ms after the answer and reports
    # nothing until that is answered: the program is closed while it shows.
    time.sleep(0.7)
    close_program(display, prog, how)


# ------------------------------------------------------------------ new windows

@pytest.mark.timeout(90)
@trust_page("windows")
def test_windows(display, site, home, client, screens, tmp_path):
    prog = start(client, site, tmp_path, "trust-windows-game")
    site.wait_event("trust-windows-unasked-done", timeout=10, client=prog)
    settle(1, "an opening of the last window asked for without a click")
    print("opened without a click:", home.opened())
    assert home.opened() == [], "windows opened without a click: %s" % home.opened()

    page = game_page(display)
    display.input.click(*page.at(*PAD_A))
    site.wait_event("trust-windows-flooded", timeout=5, client=prog)
    settle(1.5, "further openings of the flood of windows")
    print("opened after one click that opened 24 windows:", home.opened())
    assert len(home.opened()) == 1, "one click opened the default browser %d times, not once: %s" % (
        len(home.opened()), home.opened())
    pattern = re.escape(site.url("/test/trust/landing.html?n=")) + r"(link-[0-9]+|open-[0-9])"
    assert re.fullmatch(pattern, home.opened()[0]), "the click opened something else: %s" % home.opened()

    display.input.click(*page.at(*PAD_B))
    site.wait_event("trust-windows-nonweb", timeout=5, client=prog)
    settle(1.5, "an opening of the data: and file: windows")
    print("opened after a click for data: and file: windows:", home.opened()[1:])
    assert len(home.opened()) == 1, "data: or file: windows opened: %s" % home.opened()[1:]
    landing = site.targets("/test/trust/landing\\.html.*")
    print("the program's own requests of the new windows' page:", landing)
    assert not landing, "the program loaded the new windows' page itself %d times: %s" % (len(landing), landing)
    check_game_window_alone(display, prog)
    shot(display, screens, "windows")
    close_program(display, prog, "altf4")


# ------------------------------------------------------------------ drop

@pytest.mark.timeout(120)
@trust_page("drop")
def test_drop(display, site, home, client, build, screens, tmp_path, artifacts):
    source_exe = os.path.join(build, "tests", "lumo-drag-source")
    assert os.access(source_exe, os.X_OK), "%s is not built" % source_exe
    dropped = os.path.join(artifacts, "dropped.html")
    with open(dropped, "w", encoding="utf-8") as f:
        f.write('<!doctype html><title>Dropped file</title><p>The dropped file replaced the game page.</p>'
                '<img src="%s">\n' % site.url("/__event?name=trust-dropped-file-shown"))

    prog, game = start_game(display, client, site, tmp_path, "trust-drop-game")
    page = game_page(display)

    source = client(exe=source_exe, args=["file://" + dropped], name="drag-source")
    until(lambda: "ready" in source.stdout() or not source.alive, 5, "the drag source to say it is ready",
          lambda: source.stdout() or source.stderr_tail())
    display.wait_window(name="^lumo-drag-source$", timeout=5)

    def drag_log():
        return source.stdout().split()

    # Press in the source, move past the drag threshold (the drag begins),
    # then across the screen in steps to the page (it hears the drag enter),
    # and release over the page (the drag ends).
    display.input.move(100, 90)
    display.input.down()
    display.input.move(110, 100)
    display.input.move(130, 120)
    until(lambda: "drag-begin" in drag_log(), 5, "the drag to start in the drag source",
          lambda: source.stdout().replace("\n", " "))
    target = page.at(600, 300)
    for step in range(1, 9):
        display.input.move(130 + (target[0] - 130) * step // 8, 120 + (target[1] - 120) * step // 8)
    display.input.move(target[0] + 5, target[1] + 5)
    display.input.move(target[0] + 10, target[1] + 10)
    site.wait_event("trust-drop-dragenter", timeout=5, client=prog, what="the drag to reach the page")
    display.input.up()
    until(lambda: "drag-end" in drag_log(), 5, "the drag to end", lambda: source.stdout().replace("\n", " "))
    print("drag source:", source.stdout().replace("\n", " "))
    print("drag events the page saw:", site.matching("trust-drop-drag[a-z]*|trust-drop-drop"))
    # The drop is real when the drag started, reached the page and ended over
    # it (the source says "drag-failed" when the view refused it).
    settle(2, "the dropped file loading in place of the game page")
    shot(display, screens, "drop")
    print("game window after the drop:", repr(game.name))
    assert game.name == "Drop target", "the game window shows another page after the drop: %r" % game.name
    source.stop()

    loads = site.count("trust-drop-game")
    program.focus_game_and_press(display, layout.game_rect(display.size), "F5", at=(700, 500))
    site.wait_event("trust-drop-game", count=loads + 1, timeout=10, client=prog,
                    what="F5 to load the game page again")
    print("F5 loaded the game page again")
    settle(1, "the dropped file's picture asked for late")
    shown = site.count("trust-dropped-file-shown")
    print("the dropped file shown: %d times" % shown)
    assert shown == 0, "the dropped file replaced the game page (shown %d times)" % shown
    close_program(display, prog, "altf4")


# ------------------------------------------------------------------ fullscreen

@pytest.mark.timeout(90)
@trust_page("fullscreen")
def test_fullscreen(display, site, home, client, screens, tmp_path):
    prog, game = start_game(display, client, site, tmp_path, "trust-fs-game")
    before = windows_of(display, prog)
    mark = site.mark()
    display.input.click(*game_page(display).at(*PAD_A))
    site.wait_event("trust-fs-click-.*", since=mark, timeout=5, client=prog,
                    what="the page's answer to its fullscreen request after the click")
    settle(2, "the window changing for a fullscreen request the engine granted")
    after = windows_of(display, prog)
    print("the program's windows before the click: %s, after: %s" % (before, after))
    print("what the page heard:", site.matching("trust-fs-.*"))
    assert after == before, "the request for fullscreen changed the windows: %s, before %s" % (after, before)
    state = game.net_wm_state
    print("_NET_WM_STATE:", state)
    assert "_NET_WM_STATE_FULLSCREEN" not in state, "the game window is in the fullscreen state: %s" % state
    assert site.matching("trust-fs-click-(refused-[A-Za-z]+|noapi)"), \
        "the page did not hear that its request was refused: %s" % site.matching("trust-fs-.*")
    granted = site.matching("trust-fs-(click-granted|load-granted|change)")
    assert not granted, "the page was granted fullscreen: %s" % granted
    shot(display, screens, "fullscreen")
    close_program(display, prog, "closebox")


# ------------------------------------------------------------------ hand-off addresses

@pytest.mark.timeout(120)
@trust_page("marker")
def test_marker(display, site, home, client, screens, tmp_path):
    prog = start(client, site, tmp_path, "trust-marker-attempts-done", timeout=40)
    settle(2, "a game window or a game page request for the last address tried")
    print("the frame and the top page:", site.matching("trust-marker-(control|data|blob|top)-.*"))
    assert site.count("trust-marker-control-loaded") == 1, \
        "a data: frame without the marker did not load: the marker checks would see nothing"
    for way in ("data", "blob"):
        assert site.count("trust-marker-%s-stayed" % way) == 1, "the frame loaded the %s: address with the marker" % way
    shown = windows_of(display, prog)
    print("the program's windows:", shown)
    assert str(layout.launcher_rect(display.size)) in shown, "the launcher is not showing: %s" % shown
    assert not [w for w in shown if w.startswith("%dx%d+" % layout.GAME_SIZE)], \
        "a game window opened for an address that is not on the web: %s" % shown
    landed = site.targets("/test/trust/landed\\.html.*")
    print("game page requests:", landed)
    assert not landed, "the site saw %d requests of the game page: %s" % (len(landed), landed)
    shot(display, screens, "marker")

    # At a web address the hand-off happens: the checks above can see one.
    display.input.click(*login_page(display).at(*PAD_A))
    site.wait_event("trust-landed-top", timeout=15, client=prog,
                    what="the hand-off at a web address to load the game page")
    check_game_window_alone(display, prog)
    print("after the hand-off at a web address: %d game page request(s)" % len(site.targets("/test/trust/landed\\.html.*")))
    assert site.count("trust-landed-frame") == 0, "the web hand-off address loaded in the frame"
    close_program(display, prog, "closebox")


# ------------------------------------------------------------------ title

def xprop_text(display, window, name):
    """A text property as xprop shows it in a UTF-8 locale (it converts
    WM_NAME's encoding, whatever it is)."""
    env = dict(display.env(), LC_ALL="C.UTF-8")
    result = subprocess.run(["xprop", "-id", str(window.id), "-notype", name], env=env, capture_output=True,
                            timeout=30)
    return result.stdout.decode("utf-8", "replace").strip()


@pytest.mark.timeout(90)
@trust_page("title")
def test_title(display, site, home, client, screens, tmp_path):
    prog = start(client, site, tmp_path, "trust-title-set-26")
    game = program.game_window(display, prog)
    expected = "T A B C D E F G H I J K 星落"
    until(lambda: game.name == expected, 5, "the game window named %r" % expected, lambda: repr(game.name))
    raw = game.text_property("_NET_WM_NAME")
    print("_NET_WM_NAME bytes:", raw)
    assert raw == expected.encode("utf-8"), "the window name's bytes are %r, not those of %r" % (raw, expected)
    net = xprop_text(display, game, "_NET_WM_NAME")
    wm = xprop_text(display, game, "WM_NAME")
    print(net)
    print(wm)
    assert net == '_NET_WM_NAME = "%s"' % expected, "the window's _NET_WM_NAME is %s, not %r" % (net, expected)
    assert wm == 'WM_NAME = "%s"' % expected, "the window's WM_NAME is %s, not %r" % (wm, expected)
    shot(display, screens, "title")
    close_program(display, prog, "altf4")
