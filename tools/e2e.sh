#!/usr/bin/env bash
# End-to-end tests of the real program on the gtk driver, under Xvfb with a
# compositor, each bounded in time: the journey (launcher, login page revealed,
# login, hand-off to the game window, Alt+F4 ends the program with exit code 0),
# the site down at start, a corrupt skin, a hostile login page, the program
# on the desktop (window classes, icons, shortcuts, a second edition), the
# program in Chinese and in English (error page, message box, stderr), and the
# runtime's own end-to-end tests when they are built.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
status=0
if [ -x "$build/tests/lumo_e2e" ]; then
  (source "$here/tools/xsession.sh"; start_xsession && SITE_PORT_WANTED=8610 start_site /tmp &&
   timeout 300 "$build/tests/lumo_e2e"; rc=$?; stop_site; stop_xsession; exit $rc) || status=1
fi
timeout 180 "$here/tools/journey.sh" "$build" || status=1
timeout 90 "$here/tools/site_down.sh" "$build" || status=1
timeout 300 "$here/tools/views.sh" "$build" || status=1
timeout 120 "$here/tools/corrupt_skin.sh" "$build" || status=1
timeout 420 "$here/tools/hostile.sh" "$build" || status=1
timeout 300 "$here/tools/trust.sh" "$build" || status=1
timeout 120 "$here/tools/environment.sh" "$build" || status=1
timeout 180 "$here/tools/desktop.sh" "$build" || status=1
timeout 120 "$here/tools/languages.sh" "$build" || status=1
exit $status
