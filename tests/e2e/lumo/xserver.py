"""An X display of a test's own, and the one place that asks it about windows.

Display starts Xvfb on a free display number (-displayfd: the server picks
it and says which), a compositor (xcompmgr), and on request a window
manager (openbox), an XSETTINGS daemon (xsettingsd) with given settings and
X resources (xrdb). It finds windows by name, class or process through
python-xlib, reports their geometry and state, sends input (xdotool) and
takes screenshots (lumo.image.Shot).
"""

import os
import re
import select
import subprocess
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror

from . import procs
from .image import Shot
from .layout import Rect
from .wait import until

START_LIMIT = 20.0


class Window:
    """A window of the display; every property is read afresh."""

    def __init__(self, display, xwin):
        self.display = display
        self.xwin = xwin
        self.id = xwin.id

    def _safe(self, read, default=None):
        try:
            return read()
        except (xerror.XError, xerror.BadWindow):
            return default

    def _prop(self, name, kind=X.AnyPropertyType):
        atom = self.display.atom(name)
        reply = self._safe(lambda: self.xwin.get_full_property(atom, kind))
        return reply.value if reply is not None else None

    @property
    def exists(self):
        return self._safe(lambda: self.xwin.get_attributes()) is not None

    @property
    def viewable(self):
        """Mapped, with every ancestor mapped (what xdotool calls visible)."""
        attrs = self._safe(lambda: self.xwin.get_attributes())
        return attrs is not None and attrs.map_state == X.IsViewable

    @property
    def map_state(self):
        """"unmapped", "unviewable" or "viewable" ("gone" once destroyed)."""
        attrs = self._safe(lambda: self.xwin.get_attributes())
        if attrs is None:
            return "gone"
        return {X.IsUnmapped: "unmapped", X.IsUnviewable: "unviewable", X.IsViewable: "viewable"}[attrs.map_state]

    @property
    def geometry(self):
        """Rect of the window's inside in root coordinates (None once destroyed)."""
        def read():
            g = self.xwin.get_geometry()
            origin = self.display.root.translate_coords(self.xwin, 0, 0)
            return Rect(origin.x, origin.y, g.width, g.height)
        return self._safe(read)

    @property
    def name(self):
        """_NET_WM_NAME, else WM_NAME, as text ("" when it has none)."""
        value = self._prop("_NET_WM_NAME")
        if value is None:
            value = self._prop("WM_NAME")
        if value is None:
            return ""
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def text_property(self, name):
        """The raw bytes of a text property (None when it is not set)."""
        value = self._prop(name)
        if value is None:
            return None
        return value if isinstance(value, bytes) else str(value).encode("latin-1")

    @property
    def wm_class(self):
        """(instance, class) of WM_CLASS, or None."""
        value = self._prop("WM_CLASS", Xatom.STRING)
        if value is None:
            return None
        parts = value.split(b"\0") if isinstance(value, bytes) else value.split("\0")
        parts = [p.decode("latin-1") if isinstance(p, bytes) else p for p in parts]
        return tuple(parts[:2]) if len(parts) >= 2 else None

    @property
    def pid(self):
        value = self._prop("_NET_WM_PID", Xatom.CARDINAL)
        return int(value[0]) if value is not None and len(value) else None

    @property
    def net_wm_state(self):
        """The names of the _NET_WM_STATE atoms set on the window."""
        value = self._prop("_NET_WM_STATE", Xatom.ATOM)
        return [self.display.atom_name(a) for a in value] if value is not None else []

    @property
    def transient_for(self):
        value = self._prop("WM_TRANSIENT_FOR", Xatom.WINDOW)
        return int(value[0]) if value is not None and len(value) else None

    @property
    def icon_sizes(self):
        """The (width, height) of each picture in _NET_WM_ICON."""
        value = self._prop("_NET_WM_ICON", Xatom.CARDINAL)
        sizes, i = [], 0
        while value is not None and i + 2 <= len(value):
            w, h = int(value[i]), int(value[i + 1])
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    def grab(self):
        """A Shot of the window's own picture, placed where the window is on
        the screen (None once it is gone or not mapped). With a compositor
        each window keeps a picture of its own, so this is what the window
        draws even where another covers it; display.grab() of the same place
        is what the screen shows there."""
        def read():
            g = self.geometry
            if g is None:
                return None
            image = self.xwin.get_image(0, 0, g.w, g.h, X.ZPixmap, 0xFFFFFFFF)
            return Shot.from_zpixmap(g.w, g.h, image.data, (g.x, g.y))
        return self._safe(read)

    def __repr__(self):
        return "<window 0x%x %r %s %s %s>" % (self.id, self.name, self.wm_class, self.geometry, self.map_state)


class Input:
    """Pointer and keyboard input through xdotool, on one display."""

    def __init__(self, display):
        self.display = display

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.display.tool_env(), capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("xdotool %s failed (exit code %d): %s" % (
                " ".join(map(str, args)), result.returncode, result.stderr.strip()))
        return result.stdout

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x=None, y=None, button=1):
        """A click of BUTTON, at (X, Y) when given, else where the pointer is."""
        if x is not None:
            self.xdotool("mousemove", x, y, "click", button)
        else:
            self.xdotool("click", button)

    def down(self, button=1):
        self.xdotool("mousedown", button)

    def up(self, button=1):
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def type(self, text, delay_ms=40):
        self.xdotool("type", "--delay", delay_ms, text)


class Display:
    """An Xvfb of its own: Display(folder, size=(1920, 1080), wm=False,
    xsettings=None, xresources=None, compositor=True). FOLDER receives the
    servers' output."""

    def __init__(self, folder, size=(1920, 1080), wm=False, xsettings=None, xresources=None, compositor=True):
        self.folder = str(folder)
        self.size = tuple(size)
        self.processes = []
        self.number = None
        self.conn = None
        self.input = Input(self)
        try:
            self._start_xvfb()
            if compositor:
                self._start_compositor()
            if xresources:
                self._load_resources(xresources)
            if xsettings:
                self._start_xsettings(xsettings)
            if wm:
                self._start_wm()
        except BaseException:
            self.stop()
            raise

    # Servers -------------------------------------------------------------

    def _spawn(self, name, args, **kw):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        try:
            p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                 env=self.tool_env() if self.number is not None else None, **kw)
        finally:
            log.close()
        self.processes.append((name, p))
        return p

    def _log_tail(self, name):
        try:
            with open(os.path.join(self.folder, name + ".log"), errors="replace") as f:
                return f.read()[-400:].strip()
        except OSError:
            return ""

    def _start_xvfb(self):
        read, write = os.pipe()
        try:
            p = self._spawn("xvfb", ["Xvfb", "-displayfd", str(write), "-screen", "0",
                                     "%dx%dx24" % self.size, "-nolisten", "tcp", "-ac", "-noreset"],
                            pass_fds=(write,))
        finally:
            os.close(write)
        text = b""
        deadline = time.monotonic() + START_LIMIT
        try:
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or p.poll() is not None:
                    raise AssertionError("Xvfb did not say its display number within %g s (exit code %s): %s" % (
                        START_LIMIT, p.poll(), self._log_tail("xvfb")))
                ready, _, _ = select.select([read], [], [], left)
                if ready:
                    chunk = os.read(read, 64)
                    if not chunk:
                        raise AssertionError("Xvfb ended before it was ready: %s" % self._log_tail("xvfb"))
                    text += chunk
        finally:
            os.close(read)
        self.number = int(text.strip())
        self.conn = xdisplay.Display(self.name)
        self.root = self.conn.screen().root

    def _owner(self, selection):
        return self.conn.get_selection_owner(self.atom(selection)) != X.NONE

    def _start_compositor(self):
        p = self._spawn("xcompmgr", ["xcompmgr"])
        until(lambda: self._owner("_NET_WM_CM_S0") or p.poll() is not None, START_LIMIT,
              "the compositor to take the screen", lambda: self._log_tail("xcompmgr"))
        if p.poll() is not None:
            raise AssertionError("xcompmgr ended (exit code %d): %s" % (p.returncode, self._log_tail("xcompmgr")))

    def _load_resources(self, resources):
        path = os.path.join(self.folder, "xresources")
        with open(path, "w", encoding="utf-8") as f:
            f.write(resources if resources.endswith("\n") else resources + "\n")
        result = subprocess.run(["xrdb", "-merge", path], env=self.tool_env(), capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise AssertionError("xrdb could not load %s: %s" % (path, result.stderr.strip()))

    def _start_xsettings(self, settings):
        """SETTINGS: {name: value}, e.g. {"Xft/DPI": 98304, "Gtk/FontName": "Sans 12"}."""
        path = os.path.join(self.folder, "xsettingsd.conf")
        with open(path, "w", encoding="utf-8") as f:
            for key, value in settings.items():
                f.write("%s %s\n" % (key, '"%s"' % value if isinstance(value, str) else value))
        p = self._spawn("xsettingsd", ["xsettingsd", "-c", path])
        until(lambda: self._owner("_XSETTINGS_S0") or p.poll() is not None, START_LIMIT,
              "xsettingsd to own the settings", lambda: self._log_tail("xsettingsd"))
        if p.poll() is not None:
            raise AssertionError("xsettingsd ended: %s" % self._log_tail("xsettingsd"))

    def _start_wm(self):
        p = self._spawn("openbox", ["openbox", "--sm-disable"])

        def managing():
            value = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
            return (value is not None and len(value.value)) or p.poll() is not None
        until(managing, START_LIMIT, "openbox to manage the screen", lambda: self._log_tail("openbox"))
        if p.poll() is not None:
            raise AssertionError("openbox ended: %s" % self._log_tail("openbox"))

    def stop(self):
        if self.conn is not None:
            try:
                self.conn.close()
            except Exception:
                pass
            self.conn = None
        for name, p in reversed(self.processes):
            procs.end(p)
        self.processes = []

    # Facts ---------------------------------------------------------------

    @property
    def name(self):
        return ":%d" % self.number

    def env(self):
        """What a program needs to use this display."""
        return {"DISPLAY": self.name}

    def tool_env(self):
        """The environment of the tools the harness runs on this display."""
        return dict(os.environ, DISPLAY=self.name)

    def atom(self, name):
        return self.conn.intern_atom(name)

    def atom_name(self, atom):
        try:
            return self.conn.get_atom_name(atom)
        except xerror.XError:
            return str(atom)

    def input_focus(self):
        """The window that has the keyboard's focus: its id, 0 for none, 1
        for "the window under the pointer"."""
        focus = self.conn.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    # Windows -------------------------------------------------------------

    def windows(self, name=None, wm_class=None, pid=None, viewable=True, size=None):
        """Every window of the tree that matches: NAME (a regular expression
        searched in its name), WM_CLASS (the class, exactly), PID
        (_NET_WM_PID), SIZE ((width, height)); with VIEWABLE only those shown."""
        found = []
        pattern = re.compile(name) if name is not None else None
        stack = [self.root]
        while stack:
            parent = stack.pop()
            try:
                children = parent.query_tree().children
            except xerror.XError:
                continue
            for child in children:
                stack.append(child)
                w = Window(self, child)
                if viewable and not w.viewable:
                    continue
                if pattern is not None and not pattern.search(w.name):
                    continue
                if wm_class is not None and (w.wm_class or (None, None))[1] != wm_class:
                    continue
                if pid is not None and w.pid != pid:
                    continue
                if size is not None and (w.geometry is None or (w.geometry.w, w.geometry.h) != tuple(size)):
                    continue
                found.append(w)
        return found

    def top_windows(self):
        """The windows directly below the root, in stacking order (bottom first)."""
        return [Window(self, w) for w in self.root.query_tree().children]

    def wait_window(self, timeout=20, **match):
        """The first window that matches (as windows()) once there is one."""
        found = until(lambda: self.windows(**match), timeout, "a window with %s" % _describe(match),
                      lambda: self.describe_windows())
        return found[0]

    def describe_windows(self):
        """The shown windows that have a name or a class, for a failure message."""
        shown = [w for w in self.windows() if w.name or w.wm_class]
        return ", ".join(repr(w) for w in shown) or "no shown window"

    def centred(self, size):
        """Where a window of SIZE sits when centred exactly."""
        return Rect((self.size[0] - size[0]) // 2, (self.size[1] - size[1]) // 2, *size)

    # Screen --------------------------------------------------------------

    def grab(self, rect=None):
        """A Shot of RECT of the screen (all of it by default)."""
        rect = rect or Rect(0, 0, *self.size)
        image = self.root.get_image(rect.x, rect.y, rect.w, rect.h, X.ZPixmap, 0xFFFFFFFF)
        return Shot.from_zpixmap(rect.w, rect.h, image.data, (rect.x, rect.y))

    def shot(self, path, rect=None):
        """A Shot of the screen (or RECT of it), saved as PNG at PATH."""
        shot = self.grab(rect)
        shot.save(path)
        return shot


def _describe(match):
    return ", ".join("%s=%r" % item for item in match.items())

