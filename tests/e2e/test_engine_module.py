"""The web engine module on the real program. The executable links GTK
only; the web views are a module it loads on a thread of its own
(web-engine.so beside the executable in the build folder, with the list of
the libraries it needs, web-engine.libs). A program whose module is missing
or is no shared object shows its launcher's face all the same, says why on
stderr and in a message box, and ends with exit status 1 once the player
closes the box: it neither crashes nor hangs on a face without a page."""

import os
import shutil

import pytest

from lumo import program


@pytest.mark.parametrize("case, reason", [
    ("missing", "web-engine.so is not installed beside the program"),
    ("not-a-library", "web-engine.so"),
])
def test_a_program_without_its_web_engine_says_so_and_ends(case, reason, build, display, site, home, client,
                                                         tmp_path, artifacts):
    folder = tmp_path / "bin"
    folder.mkdir()
    exe = folder / "lumo-client"
    shutil.copy2(os.path.join(build, "lumo-client"), exe)
    if case == "not-a-library":
        (folder / "web-engine.so").write_bytes(b"this is no shared object\n" * 64)
        shutil.copy2(os.path.join(build, "web-engine.libs"), folder)
    prog = client(exe=exe)
    program.launcher(display, prog)
    box = program.message_box(display, prog)
    program.wait_painted(display, box.geometry, what="the message box")
    display.shot(os.path.join(artifacts, "message-box.png"), box.geometry)
    line = prog.wait_stderr("the web engine could not be loaded")
    print("stderr:", line)
    assert reason in line, "the reason on stderr does not name %r: %s" % (reason, line)
    assert prog.alive, "the program ended before the player closed the box"
    # The player closes the box (the pointer over it gives it the keyboard
    # on a desktop without a window manager); the program then ends.
    display.input.move(box.geometry.x + box.geometry.w // 2, box.geometry.y + box.geometry.h // 2)
    display.input.key("Return")
    program.ends_with(prog, code=1, timeout=10, after="closing the message box")
