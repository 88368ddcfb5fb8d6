#!/usr/bin/env python3
"""The program on the desktops players have: one row per desktop (font DPI by
xrdb or XSETTINGS, a live change of it, GNOME's 200 %, GDK_SCALE=2), each on a
3840 x 2160 Xvfb with a compositor. Each row checks the device size of the
launcher and the game window, the CSS viewport and devicePixelRatio that the
login and game pages report to the site, logs in, and chooses reload from the
settings menu at the desktop's scale. Prints the table; fails when a row does.

  tools/scale_table.py [BUILD_DIR] [--shots DIR] [--row NAME]...
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "Lumo Starfall"  # the launcher's and the game window's title
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREEN = (3840, 2160)
LAUNCHER = (867, 606)   # the launcher's own pixels
GAME = (1271, 694)      # the game window's own pixels, frame included
LOGIN_VIEW = (673, 413)
GAME_VIEW = (1265, 665)
LOGIN_PAGE_AT = (53, 164)  # the login page inside the launcher
SETTINGS_AT = (1126, 13)   # the settings button inside the game window
FACE_AT = (800, 400)       # a point of the launcher's face (no widget, no page)
DRAG = (60, 40)            # how far the launcher is dragged, in device pixels
RELOAD_AT = (1106, 37)     # the menu's first item (reload) inside the game window

# name, xrdb resources, XSETTINGS before, XSETTINGS after a live change, extra
# environment, the scale the windows must follow
ROWS = [
    ("plain", None, None, None, {}, 1),
    ("xrdb-120", "Xft.dpi: 120\n", None, None, {}, 1),
    ("xrdb-192", "Xft.dpi: 192\n", None, None, {}, 2),
    ("xsettings-144", None, {"Xft/DPI": 144 * 1024}, None, {}, 1),
    ("xsettings-144-live-192", None, {"Xft/DPI": 144 * 1024}, {"Xft/DPI": 192 * 1024}, {}, 1),
    ("gnome-200", None, {"Gdk/WindowScalingFactor": 2, "Gdk/UnscaledDPI": 98304, "Xft/DPI": 196608}, None, {}, 2),
    ("gdk-scale-2", None, None, None, {"GDK_SCALE": "2"}, 2),
]


class Failure(Exception):
    pass


def wait_for(what, check, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Desktop:
    """An Xvfb of its own (-displayfd), a compositor, and the row's settings."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                                 "-nolisten", "tcp", "-ac"], pass_fds=(write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.procs.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        for name in ("GDK_SCALE", "GDK_DPI_SCALE", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.start(["xcompmgr"])
        self.xsettings = None

    def start(self, argv, **kw):
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    def xrdb(self, text):
        subprocess.run(["xrdb", "-merge"], input=text.encode(), env=self.env, check=True)

    def set_xsettings(self, values):
        path = os.path.join(self.work, "xsettingsd.conf")
        with open(path, "w") as f:
            for k, v in values.items():
                f.write("%s %s\n" % (k, v))
        if self.xsettings is None:
            log = os.path.join(self.work, "xsettingsd.log")
            self.xsettings = self.start(["xsettingsd", "-c", path], stderr=open(log, "w"))
            # GTK reads the settings at its start: wait until xsettingsd owns them.
            wait_for("xsettingsd", lambda: "Took ownership" in open(log).read(), 10)
        else:
            self.xsettings.send_signal(signal.SIGHUP)

    def run(self, argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True).stdout

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def shot(self, path):
        r = subprocess.run(["import", "-window", "root", "-display", self.display, path], env=self.env)
        if r.returncode != 0 or not os.path.exists(path):
            raise Failure("screenshot failed: " + path)

    def windows(self, name):
        """Visible windows whose title is NAME: (x, y, w, h) in device pixels."""
        out = []
        ids = self.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name]).split()
        for wid in ids:
            info = self.run(["xwininfo", "-id", wid])
            v = {k: int(m) for k, m in re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
            if len(v) == 4:
                out.append((v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"]))
        return out

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class Site:
    def __init__(self, work, desktop):
        ready = os.path.join(work, "site.port")
        self.events = os.path.join(work, "site.events")
        self.proc = desktop.start([sys.executable, os.path.join(ROOT, "site", "server.py"), "--port", "0",
                                   "--ready-file", ready, "--event-file", self.events,
                                   "--log-file", os.path.join(work, "site.log")])
        self.port = wait_for("the site", lambda: os.path.exists(ready) and open(ready).read().strip(), 10)

    def names(self):
        try:
            with open(self.events) as f:
                return [line.split()[2] for line in f if len(line.split()) >= 3]
        except FileNotFoundError:
            return []

    def wait(self, pattern, seconds, after=0):
        rx = re.compile(pattern)
        return wait_for(pattern, lambda: next((n for n in self.names()[after:] if rx.fullmatch(n)), None), seconds)


def view_of(event):
    m = re.fullmatch(r"(?:login|game)-view-(?:load|resize)-(\d+)x(\d+)-dpr([0-9_]+)", event)
    return (int(m.group(1)), int(m.group(2)), m.group(3).replace("_", "."))


def run_row(build, row, shots):
    name, resources, before, after, extra_env, scale = row
    work = tempfile.mkdtemp(prefix="lumo-scale-")
    desktop = Desktop(work)
    result = {"row": name, "scale": scale}
    try:
        if resources:
            desktop.xrdb(resources)
        if before:
            desktop.set_xsettings(before)
        site = Site(work, desktop)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "Desktop"))
        env = dict(desktop.env, HOME=home, XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                   XDG_CONFIG_HOME=home + "/.config", LUMO_DEMO_PORT=site.port, **extra_env)
        log = open(os.path.join(work, "client.log"), "w")
        client = desktop.start([os.path.join(build, "lumo-client")], env=env, stdout=log, stderr=log)

        first = site.wait(r"login-view-load-.*", 30)
        result["login-load"] = view_of(first)
        site.wait("login-loaded", 10)
        launcher = wait_for("the launcher", lambda: desktop.windows(TITLE) or None, 10)
        result["launcher"] = launcher[0][2:]
        if after:
            mark = len(site.names())
            desktop.set_xsettings(after)
            # A page that re-zooms reports a resize; one that keeps its size
            # reports nothing, and nothing else can be observed: give the
            # change time to arrive and be applied.
            time.sleep(2)
            result["login-after-change"] = [view_of(n) for n in site.names()[mark:]
                                            if n.startswith("login-view-resize-")]
        time.sleep(1.5)  # the login page fades in; nothing reports its end
        desktop.shot(os.path.join(work, "launcher.png"))
        result["launcher-at"] = launcher[0]

        # Dragging the face moves the launcher by as many device pixels as
        # the pointer moved.
        lx, ly = launcher[0][:2]
        fx, fy = lx + scale * FACE_AT[0], ly + scale * FACE_AT[1]
        desktop.xdotool("mousemove", fx, fy, "mousedown", "1", "sleep", "0.2",
                        "mousemove", fx + DRAG[0] // 2, fy + DRAG[1] // 2, "sleep", "0.2",
                        "mousemove", fx + DRAG[0], fy + DRAG[1], "sleep", "0.2", "mouseup", "1")
        moved = wait_for("the dragged launcher", lambda: [w for w in desktop.windows(TITLE)
                                                          if w[:2] != (lx, ly)] or None, 5)
        result["dragged"] = (moved[0][0] - lx, moved[0][1] - ly)
        lx, ly = moved[0][:2]
        px, py = lx + scale * LOGIN_PAGE_AT[0], ly + scale * LOGIN_PAGE_AT[1]
        mark = len(site.names())
        desktop.xdotool("mousemove", px + scale * 480, py + scale * 118, "click", "1")
        time.sleep(0.3)
        desktop.xdotool("type", "--delay", "40", "player1")
        desktop.xdotool("key", "Tab")
        desktop.xdotool("type", "--delay", "40", "secret")
        desktop.xdotool("key", "Return")
        result["game-load"] = view_of(site.wait(r"game-view-load-.*", 30, mark))
        game = wait_for("the game window", lambda: [w for w in desktop.windows(TITLE) if w != launcher[0]] or None, 10)
        result["game"] = game[0][2:]
        time.sleep(1.5)  # the game page draws its title screen; nothing reports its end
        desktop.shot(os.path.join(work, "game.png"))
        result["game-at"] = game[0]

        gx, gy = game[0][:2]
        mark = len(site.names())
        desktop.xdotool("mousemove", gx + scale * SETTINGS_AT[0] - 1, gy + scale * SETTINGS_AT[1] - 1)
        time.sleep(0.3)
        desktop.xdotool("mousemove", gx + scale * SETTINGS_AT[0], gy + scale * SETTINGS_AT[1], "click", "1")
        time.sleep(0.8)  # the menu opens; nothing reports it
        desktop.shot(os.path.join(work, "menu.png"))
        desktop.xdotool("mousemove", gx + scale * RELOAD_AT[0], gy + scale * RELOAD_AT[1], "click", "1")
        result["reload"] = view_of(site.wait(r"game-view-load-.*", 15, mark))
        client.terminate()
        client.wait(10)
        log.close()
        with open(os.path.join(work, "client.log")) as f:
            result["warnings"] = [line.strip() for line in f if "WARNING" in line or "CRITICAL" in line]
    except Failure as e:
        result["error"] = str(e)
    finally:
        desktop.stop()
        result["work"] = work
        for picture in ("launcher", "game", "menu"):
            if shots and os.path.exists(os.path.join(work, picture + ".png")):
                shutil.copy(os.path.join(work, picture + ".png"), os.path.join(shots, "%s-%s.png" % (name, picture)))
    return result


def differing_pixels(a, b, geometry_a, geometry_b, height=None):
    """How many pixels of a window differ between two screenshots (5 % fuzz)."""
    crops = []
    for shot, (x, y, w, h) in ((a, geometry_a), (b, geometry_b)):
        out = shot + ".crop.png"
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, height or h, x, y), "+repage", out],
                       check=True)
        crops.append(out)
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%", crops[0], crops[1], "null:"],
                       capture_output=True, text=True)
    value = r.stderr.split()[0] if r.stderr.split() else ""
    if r.returncode > 1 or not value.isdigit():
        raise Failure("could not compare the screenshots: " + r.stderr.strip())
    return int(value)


def compare_with(result, reference):
    """The plain row against the same row of today's program: the launcher and
    the game window's caption bar (the page under it animates) pixel for pixel."""
    problems = []
    for picture, key, height in (("launcher", "launcher-at", None), ("game", "game-at", 30)):
        a = os.path.join(reference["work"], picture + ".png")
        b = os.path.join(result["work"], picture + ".png")
        if key not in result or key not in reference:
            problems.append("no %s screenshot to compare" % picture)
            continue
        if tuple(result[key][2:]) != tuple(reference[key][2:]):
            problems.append("the %s is %s, today %s" % (picture, result[key][2:], reference[key][2:]))
            continue
        try:
            n = differing_pixels(a, b, reference[key], result[key], height)
        except Failure as e:
            problems.append(str(e))
            continue
        result.setdefault("pixels", []).append("%s %d" % (picture, n))
        if n > 200:
            problems.append("%d pixels of the %s differ from today's" % (n, picture))
    return problems


def check(result):
    problems = []
    n = result["scale"]
    want_login = (LOGIN_VIEW[0], LOGIN_VIEW[1], str(n) if n > 1 else "1")
    want_game = (GAME_VIEW[0], GAME_VIEW[1], str(n) if n > 1 else "1")
    if "error" in result:
        problems.append(result["error"])
    if result.get("dragged") and tuple(result["dragged"]) != DRAG:
        problems.append("dragged by %s, not %s" % (result["dragged"], DRAG))
    if result.get("launcher") and tuple(result["launcher"]) != (n * LAUNCHER[0], n * LAUNCHER[1]):
        problems.append("launcher %s" % (result["launcher"],))
    if result.get("game") and tuple(result["game"]) != (n * GAME[0], n * GAME[1]):
        problems.append("game window %s" % (result["game"],))
    for key, want in (("login-load", want_login), ("game-load", want_game), ("reload", want_game)):
        if key in result and tuple(result[key]) != want:
            problems.append("%s %s" % (key, result[key]))
    for view in result.get("login-after-change", []):
        if tuple(view) != want_login:
            problems.append("the login page re-zoomed after the live change: %s" % (view,))
    if result.get("warnings"):
        problems.append("the program warned: " + " | ".join(result["warnings"][:3]))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--shots")
    ap.add_argument("--row", action="append")
    ap.add_argument("--reference", help="build folder of today's program, for the plain row's pixels")
    args = ap.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    failed = 0
    print("%-24s %5s %-11s %-18s %-12s %-18s %-18s %s" % ("desktop", "scale", "launcher", "login page (load)",
                                                          "game window", "game page (load)", "after reload",
                                                          "result"))
    for row in ROWS:
        if args.row and row[0] not in args.row:
            continue
        r = run_row(args.build, row, args.shots)
        problems = check(r)
        reference = None
        if args.reference and row[0] == "plain":
            reference = run_row(args.reference, row, None)
            problems += compare_with(r, reference)
        fmt = lambda v: "x".join(str(x) for x in v[:2]) + ("@" + v[2] if len(v) > 2 else "") if isinstance(v, (tuple, list)) else str(v)
        print("%-24s %5d %-11s %-18s %-12s %-18s %-18s %s" % (
            r["row"], r["scale"], fmt(r.get("launcher", "-")), fmt(r.get("login-load", "-")),
            fmt(r.get("game", "-")), fmt(r.get("game-load", "-")), fmt(r.get("reload", "-")),
            "ok" if not problems else "FAIL: " + "; ".join(problems)), flush=True)
        if "pixels" in r:
            print("%-24s       pixels that differ from today's program: %s" % ("", ", ".join(r["pixels"])))
        if "login-after-change" in r:
            print("%-24s       the login page's resizes after the live change: %s" % (
                "", ", ".join(fmt(v) for v in r["login-after-change"]) or "none"))
        if problems:
            failed += 1
            print("    (work folder kept: %s)" % r["work"])
        else:
            shutil.rmtree(r["work"], ignore_errors=True)
        if reference:
            shutil.rmtree(reference["work"], ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
