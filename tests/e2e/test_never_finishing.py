"""A login page that never finishes loading does not keep the player at the
loading animation: a page that shows something is revealed a few seconds
later, any page at the latest 15 s after start-up, and an address that gives
no answer at all gets the error page after 30 s, with its timed tries."""

import os
import time

import pytest

from lumo import program


def shows_text(shot, page):
    """Whether the page area shows text: some of its pixels are text-dark
    (the fixtures' and the error page's text is dark on white)."""
    data = shot.crop(page).rgb
    dark = sum(1 for i in range(0, len(data), 3) if max(data[i:i + 3]) < 0x60)
    return dark > 200


@pytest.mark.parametrize("site", [{"login_page": "/test/never/image.html"}, {"login_page": "/test/never/page"}],
                         ids=["an image that never finishes", "an answer held open"], indirect=True)
def test_a_page_that_shows_something_is_revealed_before_it_finishes(display, site, home, client, artifacts):
    started = time.monotonic()
    prog = client()
    page = program.wait_page_revealed(display, prog, shown=shows_text, timeout=20)
    display.shot(os.path.join(artifacts, "revealed.png"), page)
    # Revealed for what it shows (3 s after it first shows something), not
    # by the limit of 15 s after start-up.
    assert time.monotonic() - started < 14
    assert "could not load" not in prog.stderr()
    program.close_launcher(display, program.launcher(display, prog).geometry)
    program.ends_with(prog, 0, after="the close button")


@pytest.mark.timeout(120)
@pytest.mark.site(login_page="/test/never/silent")
def test_an_address_that_never_answers_is_revealed_then_gets_the_error_page(display, site, home, client, artifacts):
    started = time.monotonic()
    prog = client()
    # Nothing to show: the view is revealed at the latest 15 s after start-up.
    page = program.wait_page_revealed(display, prog, shown=None, timeout=20)
    assert time.monotonic() - started >= 14, "revealed before the limit, with nothing to show"
    display.shot(os.path.join(artifacts, "revealed.png"), page)
    # Half a minute after the request, not before.
    line = prog.wait_stderr("the server did not answer in time", timeout=30)
    assert "/client/" in line
    assert time.monotonic() - started >= 29
    program.wait_page_revealed(display, prog, shown=shows_text, timeout=10)
    display.shot(os.path.join(artifacts, "error-page.png"), page)
    # The timed tries go on: the address is asked for again.
    site.wait_event("never-silent-asked", count=2, timeout=10, client=prog)
    program.close_launcher(display, program.launcher(display, prog).geometry)
    program.ends_with(prog, 0, after="the close button")
