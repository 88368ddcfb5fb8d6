"""Traps a page sets for the player, on the real program: a question before
leaving that must wait for the player, addresses off the web at the top of a
view, and pages that ask for an HTTP login. The fixture pages lie in
site/www/test/traps/."""

import os
import time

import pytest

from lumo import layout, program
from lumo.wait import until

# The question before leaving, drawn by the engine at the centre of the
# game page: its two buttons, from that centre.
STAY_BUTTON = (-88, 57)
LEAVE_BUTTON = (90, 57)
# The question's area around the centre of the game page.
QUESTION = layout.Rect(-180, -80, 360, 160)
WHITE = (0xFF, 0xFF, 0xFF)
PROMPT_NAME = "Login required"


def game_page(display, prog):
    return program.game_window(display, prog).geometry.inside(layout.GAME_PAGE)


def around_centre(page, rect):
    cx, cy = page.centre
    return layout.Rect(cx + rect.x, cy + rect.y, rect.w, rect.h)


def question_shown(display, page):
    # The page is white there; the question is drawn in grey and black.
    return display.grab(around_centre(page, QUESTION)).share(WHITE, around_centre(page, QUESTION)) < 0.9


def ask_before_leaving(display, site, prog):
    """The game page armed by a click, then F5: the question is up."""
    site.wait_event("traps-leave-loaded", client=prog)
    page = game_page(display, prog)
    display.input.click(*page.at(170, 265))  # the page asks only after the player's click
    site.wait_event("traps-leave-armed", timeout=5, client=prog)
    display.input.key("F5")
    until(lambda: question_shown(display, page), 5, "the question before leaving drawn over the game page",
          lambda: display.grab(around_centre(page, QUESTION)).describe(around_centre(page, QUESTION)))
    return page


@pytest.mark.site(login_page="/test/traps/leave.html")
def test_question_before_leaving_waits_for_the_player(display, site, home, client, artifacts):
    prog = client()
    page = ask_before_leaving(display, site, prog)
    asked = time.monotonic()
    # Nothing can be seen to happen while the question waits: the check
    # watches, for 10 s, that the page stays, its web process is not ended
    # and the question stays drawn.
    while time.monotonic() - asked < 10:
        assert site.count("traps-leave-loaded") == 1, "the page was loaded again while its question was up"
        assert "does not respond" not in prog.stderr(), prog.stderr_tail()
        assert question_shown(display, page), "the question went before the player answered it"
        time.sleep(0.2)
    display.shot(os.path.join(artifacts, "question-after-10s.png"))
    # "Stay on Page": the page stays, and goes on answering.
    display.input.click(*[c + d for c, d in zip(page.centre, STAY_BUTTON)])
    until(lambda: not question_shown(display, page), 5, "the question gone after Stay")
    assert site.count("traps-leave-loaded") == 1
    # Asked again, "Leave Page": the page is loaded again.
    display.input.key("F5")
    until(lambda: question_shown(display, page), 5, "the question before leaving asked again")
    display.input.click(*[c + d for c, d in zip(page.centre, LEAVE_BUTTON)])
    site.wait_event("traps-leave-loaded", count=2, timeout=10, client=prog)
    assert "does not respond" not in prog.stderr(), prog.stderr_tail()


@pytest.mark.site(login_page="/test/traps/leave.html")
def test_question_goes_with_its_web_process(display, site, home, client, artifacts):
    prog = client()
    page = ask_before_leaving(display, site, prog)
    web = [p for p in prog.children("WebKitWebProcess")]
    assert web, "no web process below the program"
    for pid in web:  # the launcher's and the game page's; the game page's is reloaded
        os.kill(pid, 9)
    site.wait_event("traps-leave-loaded", count=2, timeout=15, client=prog)
    rect = around_centre(page, QUESTION)
    until(lambda: display.grab(rect).share(WHITE, rect) > 0.99, 5,
          "the page's white where the dead question was", lambda: display.grab(rect).describe(rect))


def desktop_handlers(home, schemes):
    """The recording handler also stands for the desktop's handlers of SCHEMES."""
    script = os.path.join(home.folder, "record.sh")
    apps = os.path.join(home.data, "applications")
    with open(os.path.join(apps, "lumo-schemes.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Schemes\nExec=%s %%u\nMimeType=%s\nNoDisplay=true\n"
                % (script, "".join("x-scheme-handler/%s;" % s for s in schemes)))
    with open(os.path.join(home.config, "mimeapps.list"), "a", encoding="utf-8") as f:
        f.write("".join("x-scheme-handler/%s=lumo-schemes.desktop\n" % s for s in schemes))


@pytest.mark.site(login_page="/test/traps/scheme-self.html")
def test_login_page_sending_itself_off_the_web_stays(display, site, home, client):
    desktop_handlers(home, ["mailto", "tel", "ftp", "file"])
    prog = client()
    site.wait_event("traps-scheme-self-stayed", timeout=20, client=prog)
    program.wait_page_revealed(display, prog, shown=None)
    assert site.count("traps-scheme-self-loaded") == 1, site.recent()
    assert "could not load" not in prog.stderr(), prog.stderr_tail()
    assert home.opened() == []
    assert site.requests("/client/") == 1


MAILTO = "mailto:player@example.com?subject=lumo"
MAILTO_PAD = (170, 265)


@pytest.mark.site(login_page="/test/traps/scheme-click.html")
@pytest.mark.parametrize("pad, handed_over", [
    (MAILTO_PAD, [MAILTO]),  # mailto:, once for the click
    ((490, 265), []),  # an unknown scheme: the desktop has no handler
    ((810, 265), []),  # file:, though the desktop has a handler for it
], ids=["mailto", "unknown-scheme", "file"])
def test_click_off_the_web_leaves_the_game_page(display, site, home, client, pad, handed_over):
    desktop_handlers(home, ["mailto", "file"])
    prog = client()
    site.wait_event("traps-scheme-click-loaded", client=prog)
    page = game_page(display, prog)
    display.input.click(*page.at(*pad))
    # A later click on the mailto: link shows that the page took the first
    # click and stayed: what is handed over then is the first click's and
    # the later one's.
    display.input.click(*page.at(*MAILTO_PAD))
    expected = handed_over + [MAILTO]
    assert home.wait_opened(len(expected)) == expected
    assert site.count("traps-scheme-click-loaded") == 1
    assert "could not load" not in prog.stderr(), prog.stderr_tail()
    # F5 loads the game page again, never an error page or about:blank.
    display.input.key("F5")
    site.wait_event("traps-scheme-click-loaded", count=2, timeout=10, client=prog)
    assert site.requests("/test/traps/scheme-click.html?zarvoclient=1") == 2
    assert home.opened() == expected


def login_prompt(display, prog):
    return display.wait_window(name=PROMPT_NAME, pid=prog.pid, timeout=20)


def answer_login(display, prog):
    """The test account typed into the login prompt as a browser's takes it."""
    login_prompt(display, prog)
    display.input.type("player1")
    display.input.key("Tab")
    display.input.type("secret")
    display.input.key("Return")


@pytest.mark.site(login_page="/test/traps/auth/")
def test_http_login_is_asked_and_answered(display, site, home, client):
    prog = client()
    answer_login(display, prog)
    site.wait_event("traps-auth-loaded", timeout=10, client=prog)
    program.wait_page_revealed(display, prog, shown=None)
    assert site.count("traps-auth-answered") == 1
    until(lambda: not display.windows(name=PROMPT_NAME), 5, "the prompt gone")
    assert "secret" not in prog.stderr()


@pytest.mark.site(login_page="/test/traps/auth/")
def test_http_login_refused_shows_the_error_page(display, site, home, client):
    prog = client()
    login_prompt(display, prog)
    display.input.key("Escape")
    prog.wait_stderr("the login was cancelled")
    page = program.wait_page_revealed(display, prog, shown=None)
    # The error page: white, with its text; not tried again by itself.
    until(lambda: display.grab(page).share(WHITE, page) > 0.8, 5, "the error page in the launcher",
          lambda: display.grab(page).describe(page))
    asked = time.monotonic()
    # A try again would come within a second: watch for 3 s that none comes.
    while time.monotonic() - asked < 3:
        assert not display.windows(name=PROMPT_NAME), "the login was asked again by itself"
        time.sleep(0.2)
    assert site.requests("/client/") == 1


@pytest.mark.site(login_page="/test/traps/auth-frame.html")
def test_http_login_of_a_frame_in_the_game_page(display, site, home, client):
    prog = client()
    site.wait_event("traps-auth-frame-loaded", client=prog)
    answer_login(display, prog)
    site.wait_event("traps-auth-loaded", timeout=10, client=prog)
    assert site.count("traps-auth-frame-loaded") == 1


@pytest.mark.site(login_page="/test/traps/leave.html")
def test_question_before_leaving_answered_with_keys(display, site, home, client):
    prog = client()
    page = ask_before_leaving(display, site, prog)
    # Esc: stay on the page.
    display.input.key("Escape")
    until(lambda: not question_shown(display, page), 5, "the question gone after Esc")
    assert site.count("traps-leave-loaded") == 1
    # Return: the focused button, leave the page.
    display.input.key("F5")
    until(lambda: question_shown(display, page), 5, "the question before leaving asked again")
    display.input.key("Return")
    site.wait_event("traps-leave-loaded", count=2, timeout=10, client=prog)


@pytest.mark.site(login_page="/test/traps/auth-frame.html")
def test_http_login_of_a_frame_refused_keeps_the_game_page(display, site, home, client):
    prog = client()
    site.wait_event("traps-auth-frame-loaded", client=prog)
    login_prompt(display, prog)
    display.input.key("Escape")
    until(lambda: not display.windows(name=PROMPT_NAME), 5, "the prompt gone after Esc")
    # The game page stays as it is (no error page in its place): F5 loads
    # it again, and the frame asks again.
    assert "could not load" not in prog.stderr(), prog.stderr_tail()
    display.input.key("F5")
    site.wait_event("traps-auth-frame-loaded", count=2, timeout=10, client=prog)
    login_prompt(display, prog)
    assert "could not load" not in prog.stderr(), prog.stderr_tail()
