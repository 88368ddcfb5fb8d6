"""The display fixture's options do what the tests that ask for them rely on:
the screen size, a window manager managing the screen, the XSETTINGS daemon
owning its selection with the settings given, and X resources loaded."""

import subprocess

import pytest
from Xlib import Xatom


@pytest.mark.parametrize("display", [{"size": (3840, 2160), "wm": True, "xsettings": {"Xft/DPI": 196608},
                                      "xresources": "Xft.dpi: 192"}], indirect=True, ids=["4k-wm-settings"])
def test_display_options(display):
    geometry = display.root.get_geometry()
    assert (geometry.width, geometry.height) == (3840, 2160), "the screen is %dx%d" % (geometry.width,
                                                                                     geometry.height)
    check = display.root.get_full_property(display.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
    assert check is not None and len(check.value), "no window manager says it manages the screen"
    owner = display.conn.get_selection_owner(display.atom("_XSETTINGS_S0"))
    assert owner, "nobody owns the XSETTINGS selection"
    settings = owner.get_full_property(display.atom("_XSETTINGS_SETTINGS"), display.atom("_XSETTINGS_SETTINGS"))
    assert settings is not None and b"Xft/DPI" in bytes(settings.value), "the settings lack Xft/DPI"
    resources = subprocess.run(["xrdb", "-query"], env=display.tool_env(), capture_output=True,
                               text=True).stdout
    assert "Xft.dpi:\t192" in resources, "the X resources are: %r" % resources
