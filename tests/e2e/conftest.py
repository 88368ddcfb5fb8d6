"""Fixtures of the end-to-end suite (see README.md beside this file).

  display   an Xvfb of the test's own with a compositor; options through
            @pytest.mark.display(size=(w, h), wm=True, xsettings={...},
            xresources="...", compositor=False) or an indirect parameter
            (a dict of the same options)
  site      the demo site in this process on a free port; options through
            @pytest.mark.site(up=False, hostile=True, login_page="/path")
  home      a private home with a recording default browser; options through
            @pytest.mark.home(record_env=True) or (browser=False): no
            program for any address
  client    starts programs: client(exe=None, args=(), env=None, cwd=None,
            name="client") with DISPLAY, the home and LUMO_DEMO_PORT set;
            ends each one's process tree at the end of the test
  artifacts the test's folder build/e2e-artifacts/<test id>/
  build     the build folder (--lumo-build, else $LUMO_BUILD_DIR, else build/)
"""

import fcntl
import os
import re
import shutil

import pytest

from lumo import client as lumo_client
from lumo.home import Home
from lumo.paths import build_folder
from lumo.site import Site
from lumo.xserver import Display


def pytest_addoption(parser):
    parser.addoption("--lumo-build", default=None,
                     help="the build folder with lumo-client (default: $LUMO_BUILD_DIR, else build/)")


def pytest_configure(config):
    for line in ("long: a test that takes long (tens of seconds): run first",
                 "display(**options): options of the display fixture",
                 "site(**options): options of the site fixture",
                 "home(**options): options of the home fixture"):
        config.addinivalue_line("markers", line)


def pytest_collection_modifyitems(config, items):
    """The long tests first, so that side by side (pytest-xdist, --dist
    loadgroup hands each worker one test at a time) none is left for last."""
    items.sort(key=lambda item: item.get_closest_marker("long") is None)


@pytest.fixture(scope="session")
def build(pytestconfig):
    return build_folder(pytestconfig)


@pytest.fixture(scope="session")
def screens(build):
    """build/screens/, where the screenshots for people to look at go."""
    folder = os.path.join(build, "screens")
    os.makedirs(folder, exist_ok=True)
    return folder


def _options(request, name):
    options = {}
    marker = request.node.get_closest_marker(name)
    if marker is not None:
        options.update(marker.kwargs)
    if hasattr(request, "param") and isinstance(request.param, dict):
        options.update(request.param)
    return options


@pytest.fixture
def artifacts(request, build):
    name = re.sub(r"[^A-Za-z0-9_.=-]+", "_", request.node.nodeid.split("::", 1)[-1]
                  if "::" in request.node.nodeid else request.node.name)
    module = os.path.splitext(os.path.basename(str(request.node.fspath)))[0]
    base = os.path.join(build, "e2e-artifacts")
    os.makedirs(base, exist_ok=True)
    folder = os.path.join(base, "%s.%s" % (module, name))
    # The same test running in another run on this build folder keeps its
    # folder (it holds the lock): this one takes a folder named after it.
    lock = open(folder + ".lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        lock.close()
        folder += ".%d" % os.getpid()
        lock = open(folder + ".lock", "w")
        fcntl.flock(lock, fcntl.LOCK_EX)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    request.node.lumo_artifacts = folder
    yield folder
    lock.close()


def _made(request, name, make, folder):
    """MAKE(FOLDER, **the test's options for NAME), kept on the test for its report."""
    made = make(folder, **_options(request, name))
    setattr(request.node, "lumo_" + name, made)
    return made


@pytest.fixture
def display(request, artifacts):
    yield _made(request, "display", Display, artifacts)
    request.node.lumo_display.stop()


@pytest.fixture
def site(request, artifacts):
    yield _made(request, "site", Site, artifacts)
    request.node.lumo_site.stop()


@pytest.fixture
def home(request, tmp_path):
    return _made(request, "home", Home, tmp_path)


@pytest.fixture
def client(request, build, display, site, home, artifacts):
    started = []

    def start(exe=None, args=(), env=None, cwd=None, name=None):
        exe = exe or os.path.join(build, "lumo-client")
        name = name or ("client" if not started else "client-%d" % (len(started) + 1))
        full = lumo_client.base_env(display.env(), home.env(), {"LUMO_DEMO_PORT": site.port}, env)
        c = lumo_client.Client(exe, full, artifacts, args=args, cwd=cwd or home.folder, name=name)
        started.append(c)
        return c

    request.node.lumo_clients = started
    yield start
    for c in started:
        c.stop()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test says where its artefacts are: a screenshot of the
    moment it failed, the programs' stderr, the site's events and log."""
    outcome = yield
    report = outcome.get_result()
    if report.when != "call" or not report.failed:
        return
    folder = getattr(item, "lumo_artifacts", None)
    if folder is None:
        return
    lines = []
    d = getattr(item, "lumo_display", None)
    if d is not None and d.conn is not None:
        try:
            lines.append("screenshot at the failure: %s" % d.shot(os.path.join(folder, "failure.png")).path)
        except Exception as e:  # the display itself may be what failed
            lines.append("no screenshot at the failure: %s" % e)
    for c in getattr(item, "lumo_clients", []):
        lines.append("%s (%s, exit code %s): stderr %s" % (c.name, c.exe, c.returncode, c.err_file))
    s = getattr(item, "lumo_site", None)
    if s is not None:
        lines.append("site events: %s (last: %s); requests: %s" % (s.events_file, s.recent(), s.log_file))
    h = getattr(item, "lumo_home", None)
    if h is not None:
        lines.append("home: %s; addresses the default browser was asked to open: %s" % (h.path, h.opened_file))
    lines.append("all artefacts: %s" % folder)
    report.sections.append(("lumo artefacts", "\n".join(lines)))
