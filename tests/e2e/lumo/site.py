"""The demo site served by a thread of the test process, on a free port.

Site wraps site/server.py's own server (imported, not copied): its page
events (what the fixture pages report to /__event, and the cacheable files
served), its request log, and gates (/__gate?name=NAME[&then=PATH] waits
until the test calls open_gate(NAME)).
"""

import importlib.machinery
import os
import re
import types

from .wait import until

from .paths import SOURCE

SERVER = os.path.join(SOURCE, "site", "server.py")
WWW = os.path.join(SOURCE, "site", "www")


def _load_server():
    loader = importlib.machinery.SourceFileLoader("lumo_site_server", SERVER)
    module = types.ModuleType(loader.name)
    module.__file__ = SERVER
    loader.exec_module(module)
    return module


server = _load_server()


class Site:
    """Site(folder, up=True, hostile=False, login_page=None, root=WWW).

    The port is taken at once; with up=False the site refuses connections
    there until start(). FOLDER receives site.events and site.log.
    """

    def __init__(self, folder, up=True, hostile=False, login_page=None, root=WWW):
        if login_page is not None and not server.is_site_path(login_page):
            raise ValueError("login_page must be a safe absolute path of the site: %r" % login_page)
        self.events_file = os.path.join(str(folder), "site.events")
        self.log_file = os.path.join(str(folder), "site.log")
        self.state = server.SiteState(root, log_file=self.log_file, event_file=self.events_file,
                                      hostile=hostile, login_page=login_page)
        self.site = server.Site(self.state, port=0, up=up)
        self.port = self.site.port

    def start(self):
        self.site.start()

    def stop(self):
        self.site.stop()

    @property
    def up(self):
        return self.site.up

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    # Events ---------------------------------------------------------------

    def names(self):
        """The names of the events recorded so far, oldest first."""
        return [e["name"] for e in self.state.events()]

    def count(self, name):
        return self.names().count(name)

    def mark(self):
        """A mark for since(): how many events there are now."""
        return len(self.state.events())

    def since(self, mark):
        return self.names()[mark:]

    def matching(self, pattern, mark=0):
        """The event names since MARK that match PATTERN (a regular expression, whole name)."""
        regex = re.compile(pattern)
        return [n for n in self.since(mark) if regex.fullmatch(n)]

    def recent(self, n=12):
        return " ".join(self.names()[-n:]) or "no event"

    def wait_event(self, name, count=1, timeout=20, since=0, client=None, what=None):
        """Waits until the event NAME (a regular expression for the whole
        name) was recorded COUNT times since the mark SINCE. With CLIENT, it
        fails at once when that program ends meanwhile. WHAT says what the
        event shows, for the failure message."""
        regex = re.compile(name)

        def reached():
            if client is not None and not client.alive:
                raise AssertionError("the program ended (exit code %s) while waiting for the page event %s; "
                                     "last events: %s; stderr: %s" % (client.returncode, name, self.recent(),
                                                                      client.stderr_tail()))
            return len([n for n in self.since(since) if regex.fullmatch(n)]) >= count
        expected = "the page event %s%s%s" % (name, " %d times" % count if count > 1 else "",
                                             " since the mark %d" % since if since else "")
        until(reached, timeout, "%s (%s)" % (what, expected) if what else expected,
              lambda: ("events since the mark: %s" % (" ".join(self.since(since)[-12:]) or "none")) if since
              else "last events: %s" % self.recent())

    # Requests -------------------------------------------------------------

    def log_lines(self):
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def requests(self, prefix, method="GET"):
        """How many requests of a path (and query) starting with PREFIX the site answered."""
        needle = '"%s %s' % (method, prefix)
        return sum(1 for line in self.log_lines() if needle in line)

    def targets(self, pattern=".*", method="GET"):
        """The paths (with their queries) of the METHOD requests the site
        answered that match PATTERN (a regular expression, whole target), in order."""
        regex = re.compile(r'"%s ([^"\s]+)' % re.escape(method))
        wanted = re.compile(pattern)
        return [m.group(1) for m in map(regex.search, self.log_lines()) if m and wanted.fullmatch(m.group(1))]

    def wait_requests(self, prefix, count=1, timeout=20):
        until(lambda: self.requests(prefix) >= count, timeout,
              "%d request(s) of %s" % (count, prefix), lambda: "%d" % self.requests(prefix))

    # Gates ----------------------------------------------------------------

    def gate_url(self, name, then=None):
        return self.url("/__gate?name=%s%s" % (name, "&then=" + then if then else ""))

    def open_gate(self, name):
        self.state.open_gate(name)
