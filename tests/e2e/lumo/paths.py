"""Where the sources and the build are."""

import os

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


def build_folder(config):
    """The build folder: --lumo-build, else $LUMO_BUILD_DIR, else build/ of the sources."""
    folder = config.getoption("--lumo-build") or os.environ.get("LUMO_BUILD_DIR") or os.path.join(SOURCE, "build")
    return os.path.abspath(folder)
