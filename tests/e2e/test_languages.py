"""The program in the player's language, for LANG=zh_CN.UTF-8 (the catalogue's
Chinese) and LANG=en_US.UTF-8 (English), with the demo site down:

  - the launcher shows its white error page (build/screens/error-page-<language>.png)
    and writes its "could not load" line with the reason in the player's words;
  - the home link, on a desktop with no program for web addresses, shows a
    message box named after the product, painted and really on the screen
    above the launcher (build/screens/message-box-<language>.png, and the
    box's own window: message-box-window-<language>.png), and writes a line
    saying so;
  - every line the program writes on stderr of its own is in the player's
    language only: Chinese with no English word of ours, English with no
    Chinese."""

import os
import re
import time

import pytest

from lumo import layout, program
from lumo.wait import until

# Each language: LANG, then the starts of the program's own lines for a page
# that could not be loaded and for an address no program opens, and the
# reason for a refused connection.
LANGUAGES = {
    "zh_CN": ("zh_CN.UTF-8", "无法加载 ", "此桌面上没有可以打开 ", "服务器拒绝了连接"),
    "en_US": ("en_US.UTF-8", "could not load ", "no program on this desktop opens ", "the server refused the connection"),
}
OWN = "lumo-client: "
CHINESE = re.compile("[\u4e00-\u9fff]")
# In a Chinese line an address ends at a blank or at the full-width colon.
ADDRESS = re.compile("http://[^ \uff1a]*")
ENGLISH_WORD = re.compile("[A-Za-z]{3,}")


def start(client, tag, folder):
    """The program under LANG of TAG alone (no LANGUAGE or LC_* to override
    it), on a desktop whose system folders name no program for any address:
    the system's applications folders are left out (the web engine still
    finds its settings' schemas)."""
    no_data = os.path.join(folder, "no-data")
    os.makedirs(no_data, exist_ok=True)
    return client(env={"LANG": LANGUAGES[tag][0], "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None,
                       "XDG_DATA_DIRS": no_data, "GSETTINGS_SCHEMA_DIR": "/usr/share/glib-2.0/schemas"})


def other_language(tag, lines):
    """The words of the other language in the program's own LINES (without
    their addresses and the program's name)."""
    if tag == "zh_CN":
        return sorted({w for line in lines for w in ENGLISH_WORD.findall(ADDRESS.sub("", line[len(OWN):]))})
    return sorted({c for line in lines for c in CHINESE.findall(line)})


def own_lines(prog):
    """The lines the program writes of its own (GLib's and the web engine's
    warnings do not start with its name)."""
    return [line for line in prog.stderr().splitlines() if line.startswith(OWN)]


def check_one_language(tag, own):
    """The program's own lines OWN are in the player's language only."""
    assert own, "no line of the program's own to check"
    words = other_language(tag, own)
    assert not words, "LANG=%s: the program's own lines hold words of the other language %s: %s" % (
        LANGUAGES[tag][0], words, own)


@pytest.mark.timeout(60)
@pytest.mark.site(up=False)
@pytest.mark.parametrize("tag", list(LANGUAGES))
def test_error_page_in_the_players_language(tag, display, site, home, client, screens, artifacts):
    lang, load, _, refused = LANGUAGES[tag]
    prog = start(client, tag, artifacts)
    said = prog.wait_stderr(OWN + load + site.url("/client/"), timeout=15)
    print("stderr:", said)
    assert refused in said, "LANG=%s: the reason is not %r: %r" % (lang, refused, said)
    page = program.launcher(display, prog).geometry.inside(layout.LAUNCHER_PAGE)
    shot = program.wait_error_page(display, page)
    shot.save(os.path.join(screens, "error-page-%s.png" % tag))
    print("screenshot:", shot.path)
    own = own_lines(prog)
    print("the program's own lines: %d" % len(own))
    check_one_language(tag, own)
    assert prog.alive, "LANG=%s: the program ended by itself: %s" % (lang, prog.stderr_tail())


def message_boxes(display, prog):
    """The program's shown windows of its class that are not of the launcher's size."""
    return [w for w in display.windows(pid=prog.pid, wm_class=program.APP_CLASS)
            if w.geometry is not None and (w.geometry.w, w.geometry.h) != layout.LAUNCHER_SIZE]


def box_on_screen(display, box):
    """(pixels of the screen at BOX's place that differ from its own picture
    by more than 5 %, pixels in all), or None once the box is gone."""
    own = box.grab()
    if own is None:
        return None
    return display.grab(own.rect).differ(own, 0.05), own.width * own.height


def shown_above(display, box):
    """The shown windows stacked above BOX, for a failure message."""
    tops = display.top_windows()
    ids = [w.id for w in tops]
    if box.id not in ids:
        return "the box is not a top-level window"
    return ", ".join(repr(w) for w in tops[ids.index(box.id) + 1:] if w.viewable) or "none"


@pytest.mark.timeout(60)
@pytest.mark.site(up=False)
@pytest.mark.home(browser=False)
@pytest.mark.parametrize("tag", list(LANGUAGES))
def test_link_no_program_opens_says_so_in_a_message_box(tag, display, site, home, client, screens, artifacts):
    lang, load, none, _ = LANGUAGES[tag]
    prog = start(client, tag, artifacts)
    prog.wait_stderr(OWN + load + site.url("/client/"), timeout=15)
    launcher = program.launcher(display, prog).geometry
    program.wait_error_page(display, launcher.inside(layout.LAUNCHER_PAGE))

    # The home link, with no program for its address.
    program.click_home_link(display, launcher)
    said = prog.wait_stderr(OWN + none + site.url("/"), timeout=5)
    print("stderr:", said)

    found = until(lambda: message_boxes(display, prog), 5, "a message box (a window of the program's class "
                  "other than the launcher's)", lambda: display.describe_windows())
    assert len(found) == 1, "LANG=%s: %d windows of the program besides the launcher: %s" % (lang, len(found), found)
    box = found[0]
    print("message box:", box)
    assert box.name == program.PRODUCT, "LANG=%s: the message box is called %r, not %r" % (
        lang, box.name, program.PRODUCT)

    # The box's own window holds text and a button, not one flat colour.
    def painted():
        own = box.grab()
        return own if own is not None and own.colours() > 20 else None
    own = until(painted, 5, "the message box painted (text and a button: more than 20 colours)",
                lambda: "%s colours" % (box.grab().colours() if box.grab() else "no picture"))
    own.save(os.path.join(screens, "message-box-window-%s.png" % tag))
    print("screenshot: %s (%d colours)" % (own.path, own.colours()))

    # The screen shows the box, not the launcher over it: the launcher's page
    # takes the focus, which raises the launcher, each time it is revealed,
    # a second after each load of the error page. After the next load since
    # the box came, and the reveal after it, the box must still be on top.
    loads = prog.stderr().count(OWN + load)
    until(lambda: prog.stderr().count(OWN + load) > loads or not prog.alive, 20,
          "the login view to try again by itself (one more %r line)" % (OWN + load), lambda: prog.stderr_tail())
    assert prog.alive, "LANG=%s: the program ended by itself: %s" % (lang, prog.stderr_tail())
    # The launcher reveals its page a second after that load; when all is
    # well the screen shows nothing new then, so there is nothing to wait
    # for: the wait is fixed.
    time.sleep(1.5)
    last = {}

    def shown():
        last["seen"] = box_on_screen(display, box)
        return last["seen"] is not None and last["seen"][0] * 20 <= last["seen"][1]
    until(shown, 5, "the screen to show the message box where it is (at most 5 % of its pixels differing from "
          "its own picture by more than 5 %)",
          lambda: "%d of %d pixels differ: the box is covered; shown above it: %s" % (
              last["seen"] + (shown_above(display, box),)) if last["seen"] else "the box is gone")
    screen = display.shot(os.path.join(screens, "message-box-%s.png" % tag))
    print("screenshot: %s; the box on the screen: %d of %d pixels differ from its window" % (
        (screen.path,) + last["seen"]))
    assert prog.alive, "LANG=%s: the program ended by itself: %s" % (lang, prog.stderr_tail())
    # Its lines about the link (those about the page are the error page
    # test's) are in the player's language too.
    check_one_language(tag, [line for line in own_lines(prog) if line.startswith(OWN + none)])
