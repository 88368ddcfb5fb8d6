"""A private home for the program under test, with a recording default browser."""

import os

from .wait import until


class Home:
    """Home(folder, record_env=False, browser=True).

    HOME and the XDG folders (data, cache, config, runtime) lie in
    FOLDER/home, with an empty Desktop and Downloads and user-dirs.dirs
    naming them. A recording handler stands in for the default web browser
    (http and https): each address it is asked to open is appended to
    FOLDER/opened; with RECORD_ENV it also writes its whole environment to
    FOLDER/child-env. With BROWSER=False there is none: the home names no
    program for any address.
    """

    def __init__(self, folder, record_env=False, browser=True):
        self.folder = str(folder)
        self.path = os.path.join(self.folder, "home")
        self.data = os.path.join(self.path, ".local", "share")
        self.cache = os.path.join(self.path, ".cache")
        self.config = os.path.join(self.path, ".config")
        self.runtime = os.path.join(self.folder, "runtime")
        self.desktop = os.path.join(self.path, "Desktop")
        self.downloads = os.path.join(self.path, "Downloads")
        self.opened_file = os.path.join(self.folder, "opened")
        self.child_env_file = os.path.join(self.folder, "child-env")
        for d in (self.data, self.cache, self.config, self.desktop, self.downloads):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        if browser:
            self._recording_browser(record_env)

    def _recording_browser(self, record_env):
        script = os.path.join(self.folder, "record.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n")
            if record_env:
                f.write('env > "%s"\n' % self.child_env_file)
            f.write('echo "$1" >> "%s"\n' % self.opened_file)
        os.chmod(script, 0o755)
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "lumo-record.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Record\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n" % script)
        with open(os.path.join(self.config, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=lumo-record.desktop\n"
                    "x-scheme-handler/https=lumo-record.desktop\n")

    def env(self):
        return {"HOME": self.path, "XDG_DATA_HOME": self.data, "XDG_CACHE_HOME": self.cache,
                "XDG_CONFIG_HOME": self.config, "XDG_RUNTIME_DIR": self.runtime}

    def opened(self):
        """The addresses the default browser was asked to open, in order."""
        try:
            with open(self.opened_file, encoding="utf-8") as f:
                return [line for line in f.read().splitlines() if line]
        except FileNotFoundError:
            return []

    def clear_opened(self):
        for path in (self.opened_file, self.child_env_file):
            if os.path.exists(path):
                os.remove(path)

    def wait_opened(self, count=1, timeout=5):
        """The addresses opened, once there are at least COUNT of them."""
        until(lambda: len(self.opened()) >= count, timeout,
              "the default browser asked to open %d address(es)" % count, lambda: self.opened() or "none")
        return self.opened()

    def child_env(self):
        """The environment the default browser was started with (a dict)."""
        env = {}
        with open(self.child_env_file, encoding="utf-8", errors="replace") as f:
            for line in f.read().splitlines():
                key, sep, value = line.partition("=")
                if sep:
                    env[key] = value
        return env

    def files(self, below=""):
        """The files below the home folder (relative paths), sorted."""
        out = []
        for base, _, names in os.walk(os.path.join(self.path, below)):
            out.extend(os.path.relpath(os.path.join(base, n), self.path) for n in names)
        return sorted(out)
