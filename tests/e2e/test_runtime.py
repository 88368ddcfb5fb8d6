"""The runtime's own end-to-end tests (GoogleTest, build/tests/lumo_e2e from
tests/e2e/runtime/): each of its cases is a case here, run alone on a display
of its own with the demo site of the test (LUMO_DEMO_PORT, and the site's
event file in LUMO_E2E_SITE_EVENTS)."""

import os
import subprocess

from lumo import client as lumo_client
from lumo.paths import build_folder

NOT_BUILT = "lumo_e2e-not-built"


def gtest_cases(build):
    exe = os.path.join(build, "tests", "lumo_e2e")
    if not os.access(exe, os.X_OK):
        return [NOT_BUILT]
    listing = subprocess.run([exe, "--gtest_list_tests"], capture_output=True, text=True, timeout=60).stdout
    cases, suite = [], None
    for line in listing.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suite = line.strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return cases or [NOT_BUILT]


def pytest_generate_tests(metafunc):
    if "gtest" in metafunc.fixturenames:
        metafunc.parametrize("gtest", gtest_cases(build_folder(metafunc.config)))


def test_runtime(gtest, build, display, site, home, artifacts):
    exe = os.path.join(build, "tests", "lumo_e2e")
    assert gtest != NOT_BUILT, "%s is not built or lists no test" % exe
    env = lumo_client.base_env(display.env(), home.env(), {
        "LUMO_DEMO_PORT": site.port, "LUMO_E2E_SITE_EVENTS": site.events_file, "LUMO_E2E_ARTIFACTS": artifacts})
    log = os.path.join(artifacts, "gtest.log")
    with open(log, "wb") as out:
        rc = subprocess.run([exe, "--gtest_filter=" + gtest], env=env, cwd=artifacts, stdin=subprocess.DEVNULL,
                            stdout=out, stderr=subprocess.STDOUT, timeout=280).returncode
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    print(text)
    assert rc == 0, "%s failed (exit code %d); its output (%s):\n%s" % (gtest, rc, log, text[-4000:])
    assert "[  PASSED  ] 1 test." in text, "%s did not run exactly one test:\n%s" % (gtest, text[-2000:])
