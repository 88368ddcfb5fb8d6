"""The program under test, started with an environment of the test's making."""

import os
import subprocess

from . import procs
from .wait import until

# Variables of the caller's session that would change what the program
# does; a test gives the ones it wants.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE",
                     "DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                     "XDG_RUNTIME_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP",
                     "XDG_SESSION_TYPE", "LUMO_DEMO_PORT", "LUMO_DEBUG", "LUMO_GL")


def base_env(*parts):
    """The caller's environment without its session variables, then PARTS
    (dicts) in order; a value of None unsets a variable."""
    env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
    for part in parts:
        for key, value in (part or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = str(value)
    return env


class Client:
    """A running program: Client(exe, env, folder, args=(), cwd=None, name="client").

    Its stdout and stderr go to FOLDER/NAME.out and FOLDER/NAME.err; stop()
    ends its whole process tree by process id.
    """

    def __init__(self, exe, env, folder, args=(), cwd=None, name="client"):
        self.exe = str(exe)
        if not os.access(self.exe, os.X_OK):
            raise AssertionError("%s is not built (or not executable)" % self.exe)
        self.name = name
        self.out_file = os.path.join(str(folder), name + ".out")
        self.err_file = os.path.join(str(folder), name + ".err")
        with open(self.out_file, "wb") as out, open(self.err_file, "wb") as err:
            self.process = subprocess.Popen([self.exe, *map(str, args)], env=env, cwd=cwd,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.pid = self.process.pid

    @property
    def alive(self):
        return self.process.poll() is None

    @property
    def returncode(self):
        return self.process.poll()

    def stderr(self):
        with open(self.err_file, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self.out_file, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr_tail(self, lines=8):
        return " | ".join(self.stderr().splitlines()[-lines:]) or "(empty)"

    def wait_stderr(self, text, timeout=15):
        """Waits until stderr holds TEXT; returns the first line with it."""
        until(lambda: text in self.stderr() or not self.alive, timeout, "a line with %r on stderr" % text,
              lambda: self.stderr_tail())
        for line in self.stderr().splitlines():
            if text in line:
                return line
        raise AssertionError("the program ended (exit code %s) without %r on stderr: %s" % (
            self.returncode, text, self.stderr_tail()))

    def wait_exit(self, timeout=5, what="the program to end"):
        """Waits until the program ends; returns its exit code."""
        until(lambda: not self.alive, timeout, what, lambda: "still running (process %d)" % self.pid)
        return self.process.returncode

    def children(self, command_contains=None):
        """The process ids below the program whose command line contains COMMAND_CONTAINS."""
        return [p for p in procs.tree(self.pid)
                if command_contains is None or command_contains in procs.command_of(p)]

    def rss_kib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS for process %d" % self.pid)

    def stop(self):
        """Ends the program and its processes; returns the exit code."""
        return procs.end(self.process)


def run(exe, env, args=(), timeout=30, cwd=None):
    """Runs EXE to its end: (exit code, stdout, stderr, seconds)."""
    import time
    start = time.monotonic()
    result = subprocess.run([str(exe), *map(str, args)], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    return (result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace"),
            time.monotonic() - start)
