"""Ending processes and their trees, always by process id."""

import os
import signal
import subprocess
import time


def children_of(pid):
    """The process ids whose parent is PID."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The fields after the command name, which is in parentheses.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            found.append(int(entry))
    return found


def tree(pid):
    """PID's descendants, children first."""
    out, todo = [], [pid]
    while todo:
        kids = children_of(todo.pop())
        out.extend(kids)
        todo.extend(kids)
    return out


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
    except OSError:
        return ""


def cpu_seconds(pid):
    """The processor time (user and system, in seconds) PID has used so far; 0 once it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rfind(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def signal_pids(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def end(process, grace=5.0):
    """Ends the Popen PROCESS and every process below it: SIGTERM, then
    SIGKILL for whatever is left after GRACE seconds. Returns the exit code."""
    pids = tree(process.pid)
    if process.poll() is None:
        signal_pids([process.pid], signal.SIGTERM)
    signal_pids(pids, signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        signal_pids([process.pid], signal.SIGKILL)
        process.wait()
    deadline = time.monotonic() + grace
    left = [p for p in pids if os.path.exists("/proc/%d" % p)]
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [p for p in left if os.path.exists("/proc/%d" % p)]
    signal_pids(left, signal.SIGKILL)
    return process.returncode
