"""The end-to-end checks still written in shell (tools/<name>.sh), each run
as one case of this suite until it has tests of its own here. Each script
starts its own display (tools/xsession.sh: Xvfb -displayfd) and its site on
a free port (LUMO_DEMO_PORT), so they run side by side; a script fails its
case with its output."""

import os
import subprocess

import pytest

from lumo.paths import SOURCE

# name: how long the script may take (seconds).
SCRIPTS = {"views": 300, "desktop": 180}


@pytest.mark.parametrize("name", [pytest.param(n, marks=pytest.mark.timeout(s + 60)) for n, s in sorted(SCRIPTS.items())])
def test_script(name, build, artifacts):
    limit = SCRIPTS[name]
    log = os.path.join(artifacts, name + ".log")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LUMO_DEMO_PORT")}
    with open(log, "wb") as out:
        try:
            rc = subprocess.run([os.path.join(SOURCE, "tools", name + ".sh"), build], stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, env=env, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout after %d s" % limit
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    assert rc == 0, "tools/%s.sh failed (%s); its output (%s), last lines:\n%s" % (
        name, rc, log, "\n".join(text.splitlines()[-40:]))
