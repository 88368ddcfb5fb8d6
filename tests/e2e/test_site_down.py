"""The demo site is down when the program starts: the program keeps running,
shows its own white error page in the launcher's page area (screenshot
build/screens/site-down.png) and says on stderr which address it could not
load. Then the site starts: the login page comes back by itself within 35 s
(build/screens/site-up.png), and the launcher's close button ends the
program normally, with exit code 0."""

import os
import time

import pytest

from lumo import layout, program
from lumo.image import WHITE


@pytest.mark.timeout(120)
@pytest.mark.site(up=False)
def test_site_down_at_start_then_up(display, site, home, client, screens):
    prog = client()
    line = "lumo-client: could not load %s: " % site.url("/client/")
    said = prog.wait_stderr(line, timeout=15)
    print("stderr:", said)
    assert prog.alive, "the program died: %s" % prog.stderr_tail()

    # Our error page: white, a few lines of text in the middle.
    launcher = program.launcher(display, prog).geometry
    page = launcher.inside(layout.LAUNCHER_PAGE)
    shown = program.wait_error_page(display, page)
    shown.save(os.path.join(screens, "site-down.png"))
    print("screenshot: %s; page area white: %.4f" % (shown.path, shown.share(WHITE, page)))
    print('"could not load" lines before the site starts:', prog.stderr().count(line))

    # The site comes up: the login view tries again by itself (after 1, 2,
    # 4, 8, 16, 30 ... s) and the login page comes back.
    site.start()
    up = time.monotonic()
    site.wait_event("login-loaded", timeout=35, client=prog)
    print("the login page came back %.1f s after the site started" % (time.monotonic() - up))
    program.wait_page_revealed(display, prog)
    back = display.shot(os.path.join(screens, "site-up.png"))
    share = back.share(WHITE, page)
    print("screenshot: %s; page area white after the site came up: %.4f" % (back.path, share))
    assert share < 0.5, "the page area still shows the error page (%.4f of it white)" % share

    assert prog.alive, "the program died: %s" % prog.stderr_tail()
    program.close_launcher(display, launcher)
    program.ends_with(prog, 0, after="the launcher's close button")
