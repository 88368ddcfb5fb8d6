"""The end-to-end checks still written in shell (tools/<name>.sh), each run
as a case of this suite until it has tests of its own here. Each run
starts its own display (tools/xsession.sh: Xvfb -displayfd) and its site on
a free port (LUMO_DEMO_PORT), so they run side by side; a failing run fails
its case with its output."""

import os
import subprocess

import pytest

from lumo.paths import SOURCE

# (script, case of the script or None for all of it, how long it may take in seconds)
RUNS = [("views", None, 300), ("desktop", None, 180)]


def run_id(run):
    return run[0] + ("-" + run[1] if run[1] else "")


@pytest.mark.parametrize("run", [pytest.param(r, id=run_id(r), marks=[pytest.mark.timeout(r[2] + 60), pytest.mark.long])
                                 for r in RUNS])
def test_script(run, build, artifacts):
    name, case, limit = run
    log = os.path.join(artifacts, run_id(run) + ".log")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LUMO_DEMO_PORT")}
    if case:
        env["TRUST_ONLY"] = case
    with open(log, "wb") as out:
        try:
            rc = subprocess.run([os.path.join(SOURCE, "tools", name + ".sh"), build], stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, env=env, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout after %d s" % limit
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    tail = "\n".join(text.splitlines()[-40:])
    assert rc == 0, "tools/%s.sh failed (%s); its output (%s), last lines:\n%s" % (name, rc, log, tail)
    if case:
        assert "== %s (" % case in text, "tools/%s.sh did not run its case %s:\n%s" % (name, case, tail)
