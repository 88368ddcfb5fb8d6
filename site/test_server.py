#!/usr/bin/env python3
"""Tests of the demo web site server, run as a separate process on a free port.

Run with:  python3 /work/main/site/test_server.py
(not with "python3 -m unittest site/...": the folder name clashes with Python's
own "site" module).
"""

import base64
import html.parser
import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "server.py")
# Addresses whose body never ends (HEAD answers at once).
NEVER_ENDING = {"/test/never/image.png"}
WWW = os.path.join(HERE, "www")
STARTUP_LIMIT = 15.0
SHUTDOWN_LIMIT = 10.0

HTML = "text/html; charset=utf-8"
CSS = "text/css; charset=utf-8"
JS = "text/javascript; charset=utf-8"
JSON_TYPE = "application/json; charset=utf-8"
SVG = "image/svg+xml; charset=utf-8"


class RunningServer:
    """One server process with its own temporary ready, log and event files."""

    def __init__(self, root=None, extra_args=()):
        self.dir = tempfile.TemporaryDirectory(prefix="lumo-site-test-")
        self.ready_file = os.path.join(self.dir.name, "port")
        self.log_file = os.path.join(self.dir.name, "requests.log")
        self.event_file = os.path.join(self.dir.name, "events.log")
        args = [sys.executable, SERVER, "--port", "0", "--ready-file", self.ready_file,
                "--log-file", self.log_file, "--event-file", self.event_file]
        if root:
            args += ["--root", root]
        args += list(extra_args)
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.port = self._wait_for_port()

    def _wait_for_port(self):
        deadline = time.monotonic() + STARTUP_LIMIT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("server exited: %s" % self.process.stderr.read().decode())
            try:
                with open(self.ready_file, encoding="ascii") as f:
                    return int(f.read())
            except (FileNotFoundError, ValueError):
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("server did not become ready")

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(SHUTDOWN_LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def cleanup(self):
        self.stop()
        self.dir.cleanup()

    def request(self, method, path, body=None, headers=None):
        """Send the path exactly as given and return (status, headers, body)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.putrequest(method, path, skip_accept_encoding=True)
            for key, value in (headers or {}).items():
                conn.putheader(key, value)
            if body is not None and "Content-Length" not in (headers or {}):
                conn.putheader("Content-Length", str(len(body)))
            conn.endheaders(body)
            response = conn.getresponse()
            return response.status, response.headers, response.read()
        finally:
            conn.close()

    def log_text(self):
        with open(self.log_file, encoding="utf-8") as f:
            return f.read()


def login(server, fields, content_type="application/x-www-form-urlencoded", headers=None):
    if content_type == "application/json":
        body = json.dumps(fields).encode("utf-8")
    else:
        body = urllib.parse.urlencode(fields).encode("utf-8")
    all_headers = {"Content-Type": content_type}
    all_headers.update(headers or {})
    return server.request("POST", "/client/login", body, all_headers)


class ResourceCollector(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href", "action") and value is not None:
                self.refs.append(value)


class SiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = RunningServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def get(self, path, headers=None):
        return self.server.request("GET", path, headers=headers)

    def test_pages_answer_with_type_and_content(self):
        cases = [
            ("/", HTML, "Lumo Starfall"),
            ("/forum-92-1.html", HTML, "<table class=\"board\">"),
            ("/index_step2.php?g=1/", HTML, "demo page"),
            ("/index_step2.php", HTML, "demo page"),
            ("/index_step2.php?g=7&x=%2F", HTML, "demo page"),
            ("/service.html", HTML, "FAQ"),
            ("/%20", HTML, "FAQ"),
            ("/%20?from=launcher", HTML, "FAQ"),
            ("/client/", HTML, "登录 / Log in"),
            ("/game/", HTML, "<title>Lumo Starfall</title>"),
            ("/game/?sid=abc&zarvoclient=1", HTML, "<title>Lumo Starfall</title>"),
            ("/test/frames.html", HTML, "/test/frame-b.html"),
            ("/test/frame-a.html", HTML, "Frame A"),
            ("/test/frame-b.html", HTML, "Frame B"),
            ("/test/frame-marker.html", HTML, "/test/frame-marker-inner.html"),
            ("/test/frame-marker-inner.js", JS, "/game/?from=frame&zarvoclient=1"),
            ("/test/keys.html", HTML, "<title>keys:</title>"),
            ("/test/hostile/index.html", HTML, "/test/hostile/hostile.js"),
            ("/test/hostile/frame.html?zarvoclient%3D1", HTML, "A frame of the hostile page"),
            ("/test/hostile/hostile.js", JS, "hostile-done"),
            ("/assets/site.css", CSS, ".shot"),
            ("/client/client.js", JS, "/client/login"),
            ("/game/game.js", JS, "requestAnimationFrame"),
            ("/game/emblem.svg", SVG, "<svg"),
            ("/test/storage.html", HTML, "/test/storage.js"),
            ("/test/storage.js", JS, "indexedDB"),
        ]
        for path, content_type, marker in cases:
            with self.subTest(path=path):
                status, headers, body = self.get(path)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], content_type)
                self.assertEqual(int(headers["Content-Length"]), len(body))
                self.assertIn(marker, body.decode("utf-8"))

    def test_pages_report_their_load_event(self):
        # Through a plain XMLHttpRequest: the login and game pages also run in
        # engines without fetch or URLSearchParams (the Windows edition's
        # control), so they call neither.
        cases = [("/client/client.js", "login-loaded"), ("/game/game.js", "game-loaded")]
        for path, name in cases:
            with self.subTest(path=path):
                body = self.get(path)[2].decode("utf-8")
                self.assertIn("report('%s');" % name, body)
                self.assertIn("request.open('GET', '/__event?name=' + encodeURIComponent(name) + '&t=' + Date.now());",
                              body)
                self.assertNotRegex(body, r"\bfetch\(|\bnew URLSearchParams\b")

    def event_count(self, name):
        return sum(1 for e in json.loads(self.get("/__events")[2]) if e["name"] == name)

    def test_only_the_emblem_may_be_cached_and_each_request_for_it_is_recorded(self):
        before = self.event_count("game-emblem-served")
        for method in ("GET", "GET", "HEAD"):
            status, headers, body = self.server.request(method, "/game/emblem.svg")
            self.assertEqual(status, 200)
            self.assertEqual(headers["Content-Type"], SVG)
            cache_control = [part.strip() for part in headers["Cache-Control"].split(",")]
            self.assertIn("max-age=86400", cache_control)
            self.assertNotIn("no-store", cache_control)
            self.assertEqual(body, b"" if method == "HEAD" else self.get("/game/emblem.svg")[2])
        # Three requests above and two more for the bodies compared.
        self.assertEqual(self.event_count("game-emblem-served"), before + 5)
        for path in ("/", "/client/", "/game/", "/game/game.js",
                     "/game/emblem.svg/", "/test/storage.js", "/missing.svg", "/__events"):
            with self.subTest(path=path):
                self.assertEqual(self.get(path)[1]["Cache-Control"], "no-store")
        self.assertEqual(self.event_count("game-emblem-served"), before + 5)

    def test_every_page_uses_only_local_resources_that_exist(self):
        checked = set()
        for folder, _, files in os.walk(WWW):
            for name in files:
                if not name.endswith(".html"):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    collector = ResourceCollector()
                    collector.feed(f.read())
                for ref in collector.refs:
                    with self.subTest(page=name, ref=ref):
                        self.assertTrue(ref.startswith("/") and not ref.startswith("//"),
                                        "not a local absolute address")
                        if ref not in checked:
                            checked.add(ref)
                            # An answer that never ends is there when its head is.
                            method = "HEAD" if ref in NEVER_ENDING else "GET"
                            self.assertEqual(self.server.request(method, ref)[0], 200)
        for folder, _, files in os.walk(WWW):
            for name in files:
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    # An SVG image names its namespace with an address that is
                    # never fetched.
                    text = f.read().replace('xmlns="http://www.w3.org/2000/svg"', "")
                with self.subTest(file=name):
                    self.assertNotIn("http://", text)
                    self.assertNotIn("https://", text)
                    self.assertNotIn("@import", text)

    def test_no_content_address_answers_204_without_body(self):
        for method, path in [("GET", "/test/hostile/nop"), ("GET", "/test/hostile/nop?n=7&zarvoclient=1&x"),
                             ("HEAD", "/test/hostile/nop?q=%E6%B8%B8")]:
            with self.subTest(method=method, path=path):
                status, headers, body = self.server.request(method, path)
                self.assertEqual(status, 204)
                self.assertEqual(body, b"")
                self.assertIsNone(headers["Content-Length"])
        # The connection stays usable after a 204: the next answer is whole.
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            conn.request("GET", "/test/hostile/nop")
            first = conn.getresponse()
            self.assertEqual((first.status, first.read()), (204, b""))
            conn.request("GET", "/test/hostile/frame.html")
            second = conn.getresponse()
            self.assertEqual(second.status, 200)
            self.assertIn(b"hostile page", second.read())
        finally:
            conn.close()

    def test_head_sends_headers_without_body(self):
        status, headers, body = self.server.request("HEAD", "/client/")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], HTML)
        self.assertGreater(int(headers["Content-Length"]), 0)
        self.assertEqual(body, b"")

    def test_folders_redirect_or_hide_but_never_list(self):
        cases = [
            ("/client", 301, "/client/"),
            ("/game?sid=a&zarvoclient=1", 301, "/game/?sid=a&zarvoclient=1"),
            ("/assets/", 404, None),
            ("/assets", 404, None),
            ("/test/", 404, None),
            ("/missing.html", 404, None),
        ]
        for path, expected, location in cases:
            with self.subTest(path=path):
                status, headers, body = self.get(path)
                self.assertEqual(status, expected)
                self.assertEqual(headers.get("Location"), location)
                self.assertNotIn(b"site.css", body)

    def test_path_traversal_is_refused(self):
        paths = [
            "/../etc/passwd",
            "/../server.py",
            "/%2e%2e/%2e%2e/etc/passwd",
            "/%2E%2E/server.py",
            "/.%2e/server.py",
            "/client/..%2f..%2fserver.py",
            "/client/%2e%2e%2fserver.py",
            "/%2e%2e%5cserver.py",
            "/test/../../server.py",
            "/%252e%252e/server.py",
            "//etc/passwd",
            "/client/%00",
            "/%c0%ae%c0%ae/server.py",
            "/./index.html",
            "/.git/config",
            "etc/passwd",
        ]
        for path in paths:
            with self.subTest(path=path):
                status, _, body = self.get(path)
                self.assertIn(status, (400, 404))
                self.assertNotIn(b"import ", body)
                self.assertNotIn(b"root:", body)

    def test_other_methods_are_refused(self):
        status, headers, _ = self.server.request("POST", "/", b"x=1",
                                                 {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 405)
        self.assertEqual(headers["Allow"], "GET, HEAD")
        self.assertEqual(self.get("/client/login")[0], 404)

    def test_login_sets_session_cookie_and_hands_off_to_game(self):
        for content_type in ("application/x-www-form-urlencoded", "application/json"):
            with self.subTest(content_type=content_type):
                status, headers, body = login(
                    self.server, {"username": "  星星 Star  ", "password": "x"}, content_type)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], JSON_TYPE)
                answer = json.loads(body)
                self.assertIs(answer["ok"], True)
                cookie = headers["Set-Cookie"]
                first, *attributes = [part.strip() for part in cookie.split(";")]
                name, token = first.split("=", 1)
                self.assertEqual(name, "lumo_login")
                self.assertGreaterEqual(len(token), 24)
                self.assertEqual(attributes, ["Path=/", "HttpOnly", "SameSite=Lax"])
                self.assertEqual(answer["next"], "/game/?sid=%s&zarvoclient=1" % token)

                game = self.get(answer["next"], {"Cookie": "other=1; lumo_login=" + token})[2]
                self.assertIn("星星 Star", game.decode("utf-8"))
                self.assertNotIn("Guest", game.decode("utf-8"))
                self.assertIn('data-signed-in="1"', game.decode("utf-8"))

    def test_each_login_gets_its_own_token(self):
        tokens = set()
        for _ in range(3):
            headers = login(self.server, {"username": "same", "password": ""})[1]
            tokens.add(headers["Set-Cookie"].split(";")[0])
        self.assertEqual(len(tokens), 3)

    def test_remember_me_makes_the_cookie_persistent(self):
        headers = login(self.server, {"username": "kept", "password": "", "remember": "1"})[1]
        self.assertIn("Max-Age=2592000", headers["Set-Cookie"])

    def test_player_name_is_escaped_in_the_game_page(self):
        name = '<b>"Ann" & \'Bo\'</b>'
        headers = login(self.server, {"username": name, "password": "x"})[1]
        token = headers["Set-Cookie"].split(";")[0].split("=", 1)[1]
        page = self.get("/game/", {"Cookie": "lumo_login=" + token})[2].decode("utf-8")
        self.assertNotIn("<b>\"Ann", page)
        self.assertIn('data-player="&lt;b&gt;&quot;Ann&quot; &amp; &#x27;Bo&#x27;&lt;/b&gt;"', page)

    def test_game_without_valid_cookie_plays_as_guest(self):
        cookies = [None, "lumo_login=not-a-session", "lumo_login=\"unterminated", "a=b; c"]
        for cookie in cookies:
            with self.subTest(cookie=cookie):
                status, _, body = self.get("/game/", {"Cookie": cookie} if cookie else None)
                self.assertEqual(status, 200)
                self.assertIn('data-player="Guest"', body.decode("utf-8"))
                self.assertIn('data-signed-in="0"', body.decode("utf-8"))

    def test_bad_logins_are_refused_without_cookie(self):
        long_name = "n" * 33
        cases = [
            ("empty name", {"username": "", "password": "x"}, {}, None, 400),
            ("blank name", {"username": "   ", "password": "x"}, {}, None, 400),
            ("no name field", {"password": "x"}, {}, None, 400),
            ("name too long", {"username": long_name, "password": "x"}, {}, None, 400),
            ("control character", {"username": "a\x07b", "password": "x"}, {}, None, 400),
            ("foreign origin", {"username": "a", "password": "x"},
             {"Origin": "http://evil.example"}, None, 403),
            ("plain text body", {"username": "a", "password": "x"}, {}, "text/plain", 415),
        ]
        for label, fields, headers, content_type, expected in cases:
            with self.subTest(label):
                status, answer_headers, body = login(
                    self.server, fields, content_type or "application/x-www-form-urlencoded",
                    headers)
                self.assertEqual(status, expected)
                self.assertIsNone(answer_headers.get("Set-Cookie"))
                if expected == 400:
                    self.assertIs(json.loads(body)["ok"], False)

    def test_login_from_own_origin_is_accepted(self):
        origin = "http://127.0.0.1:%d" % self.server.port
        status = login(self.server, {"username": "a"}, headers={"Origin": origin})[0]
        self.assertEqual(status, 200)

    def test_login_body_must_be_bounded(self):
        status, headers, _ = self.server.request(
            "POST", "/client/login", b"username=a", {
                "Content-Type": "application/x-www-form-urlencoded",
                "Content-Length": str(10 ** 9)})
        self.assertEqual(status, 413)
        self.assertIsNone(headers.get("Set-Cookie"))

    def test_password_and_token_stay_out_of_answers_and_log(self):
        secret = "Pw-9f1c-secret"
        status, headers, body = login(self.server, {"username": "logger", "password": secret})
        self.assertEqual(status, 200)
        token = headers["Set-Cookie"].split(";")[0].split("=", 1)[1]
        self.get(json.loads(body)["next"])
        self.assertNotIn(secret, str(headers) + body.decode("utf-8"))
        log = self.server.log_text()
        self.assertIn("POST /client/login", log)
        self.assertIn("/game/?sid=", log)
        self.assertNotIn(secret, log)
        self.assertNotIn(token, log)

    def test_events_are_recorded_listed_and_written(self):
        before = time.monotonic()
        status, headers, _ = self.get("/__event?name=bench-1.a_b&t=1700000000000")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], JSON_TYPE)
        events = json.loads(self.get("/__events")[2])
        mine = [e for e in events if e["name"] == "bench-1.a_b"]
        self.assertEqual(len(mine), 1)
        self.assertGreaterEqual(mine[0]["mono"], before)
        self.assertLessEqual(mine[0]["mono"], time.monotonic())
        self.assertAlmostEqual(mine[0]["wall"], time.time(), delta=60)
        self.assertEqual(mine[0]["client_t"], 1700000000000)
        with open(self.server.event_file, encoding="utf-8") as f:
            lines = [line.split() for line in f]
        self.assertIn("bench-1.a_b", [fields[2] for fields in lines])

    def test_bad_event_names_are_refused(self):
        for name in ["", "a b", "<script>", "x" * 65, "line%0Abreak"]:
            with self.subTest(name=name):
                status = self.get("/__event?name=" + urllib.parse.quote(name, safe="%"))[0]
                self.assertEqual(status, 400)
        self.assertEqual(self.get("/__event")[0], 400)
        names = [e["name"] for e in json.loads(self.get("/__events")[2])]
        self.assertNotIn("a b", names)
        self.assertNotIn("<script>", names)

    def held_answer(self, path, until):
        """GET path on a socket of its own; returns what came up to and
        including `until` once a further second brings nothing more."""
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=5)
        try:
            sock.sendall(b"GET " + path.encode("ascii") + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            received = b""
            while until not in received:
                chunk = sock.recv(4096)
                self.assertTrue(chunk, "connection closed early")
                received += chunk
            sock.settimeout(1.0)
            with self.assertRaises(socket.timeout):
                sock.recv(4096)
            return received
        finally:
            sock.close()

    def test_slow_page_never_completes(self):
        received = self.held_answer("/__slow", b"never finishes")
        head = received.split(b"\r\n\r\n", 1)[0].decode("ascii")
        self.assertTrue(head.startswith("HTTP/1.1 200"))
        self.assertNotIn("Content-Length", head)
        self.assertNotIn(b"</html>", received)
        self.assertEqual(self.get("/")[0], 200)

    def test_never_ending_answers_and_the_silent_address_hold_the_connection(self):
        cases = [("/test/never/image.png", b"\x89PNG\r\n\x1a\n"),
                 ("/test/never/page", b"the rest never comes.</p>\n" + b" " * 600), ("/test/never/silent", b"")]
        for path, start in cases:
            with self.subTest(path=path):
                received = self.held_answer(path, start)
                if start:
                    head = received.split(b"\r\n\r\n", 1)[0].decode("ascii")
                    self.assertTrue(head.startswith("HTTP/1.1 200"))
                    self.assertIn("Content-Length: 1000000", head)
                    self.assertTrue(received.endswith(start))
                else:
                    self.assertEqual(received, b"")
        self.assertEqual(self.get("/test/never/image.html")[0], 200)
        self.assertGreaterEqual(self.event_count("never-silent-asked"), 1)

    def test_listens_on_loopback_only(self):
        try:
            with open("/proc/net/tcp", encoding="ascii") as f:
                rows = [line.split() for line in f.readlines()[1:]]
        except OSError:
            self.skipTest("no /proc/net/tcp")
        listening = [row[1] for row in rows
                     if row[3] == "0A" and int(row[1].split(":")[1], 16) == self.server.port]
        self.assertEqual(listening, ["0100007F:%04X" % self.server.port])


class HostileModeTest(unittest.TestCase):
    """With --hostile the login page's address serves the hostile test page."""

    def test_login_address_serves_the_hostile_page_only_in_hostile_mode(self):
        with open(os.path.join(WWW, "test", "hostile", "index.html"), "rb") as f:
            hostile_page = f.read()
        with open(os.path.join(WWW, "client", "index.html"), "rb") as f:
            login_page = f.read()
        for flags, expected in [((), login_page), (("--hostile",), hostile_page)]:
            server = RunningServer(extra_args=flags)
            try:
                for path in ("/client/", "/client/index.html"):
                    with self.subTest(flags=flags, path=path):
                        status, headers, body = server.request("GET", path)
                        self.assertEqual(status, 200)
                        self.assertEqual(headers["Content-Type"], HTML)
                        self.assertEqual(body, expected)
                # Everything else stays as it was, the login itself included.
                self.assertIn(b"/client/login", server.request("GET", "/client/client.js")[2])
                status, _, body = login(server, {"username": "p1", "password": "x"})
                self.assertEqual(status, 200)
                self.assertTrue(json.loads(body)["next"].endswith("&zarvoclient=1"))
                self.assertEqual(server.request("GET", "/test/hostile/nop")[0], 204)
            finally:
                server.cleanup()


class LoginPageOptionTest(unittest.TestCase):
    """With --login-page the login page's address answers as another address would."""

    def test_login_address_answers_as_the_given_address(self):
        with open(os.path.join(WWW, "test", "views", "buttons.html"), "rb") as f:
            buttons_page = f.read()
        with open(os.path.join(WWW, "client", "index.html"), "rb") as f:
            login_page = f.read()
        cases = [
            ((), 200, login_page),
            (("--login-page", "/test/views/buttons.html"), 200, buttons_page),
            (("--login-page", "/test/views/buttons.html?x=1&zarvoclient=1"), 200, buttons_page),
            (("--login-page", "/test/views/empty-500"), 500, b""),
        ]
        for flags, expected_status, expected_body in cases:
            server = RunningServer(extra_args=flags)
            try:
                for path in ("/client/", "/client/index.html", "/cl%69ent/"):
                    with self.subTest(flags=flags, path=path):
                        status, headers, body = server.request("GET", path)
                        self.assertEqual((status, body), (expected_status, expected_body))
                        self.assertEqual(headers["Content-Length"], str(len(expected_body)))
                # Everything else answers as it did.
                self.assertEqual(server.request("GET", "/client/client.css")[0], 200)
                self.assertEqual(server.request("GET", "/test/views/empty-500")[:3:2], (500, b""))
                status, _, body = login(server, {"username": "p1", "password": "x"})
                self.assertEqual(status, 200)
                self.assertTrue(json.loads(body)["next"].endswith("&zarvoclient=1"))
            finally:
                server.cleanup()

    def test_a_login_page_outside_the_site_is_refused(self):
        for page in ("test/views/buttons.html", "/test/../client/", "/%2e%2e/x", "/a/%ff"):
            with self.subTest(page=page):
                done = subprocess.run([sys.executable, SERVER, "--port", "0", "--login-page", page],
                                      capture_output=True, timeout=STARTUP_LIMIT)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"--login-page", done.stderr)


def policy_directives(header):
    """A Content-Security-Policy header as {directive: [sources]}."""
    directives = {}
    for part in header.split(";"):
        words = part.split()
        if words:
            directives[words[0]] = words[1:]
    return directives


class LoginPageTestCase(unittest.TestCase):
    """A server whose login address answers as LOGIN_PAGE does, for the class."""

    LOGIN_PAGE = "/"

    @classmethod
    def setUpClass(cls):
        cls.server = RunningServer(extra_args=("--login-page", cls.LOGIN_PAGE))

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def event_count(self, name):
        events = json.loads(self.server.request("GET", "/__events")[2])
        return sum(1 for e in events if e["name"] == name)


class TrustPagesTest(LoginPageTestCase):
    """The pages under /test/trust/ and the attachment they download."""

    LOGIN_PAGE = "/test/trust/marker.html"

    def test_attachment_is_a_file_to_save_and_each_request_is_recorded(self):
        before = self.event_count("trust-attachment-served")
        for method, path in [("GET", "/test/trust/attachment"), ("GET", "/test/trust/attachment?via=frame"),
                             ("HEAD", "/test/trust/attachment?via=x")]:
            with self.subTest(method=method, path=path):
                status, headers, body = self.server.request(method, path)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "application/octet-stream")
                self.assertEqual(headers["Content-Disposition"], 'attachment; filename="lumo-trust.bin"')
                self.assertEqual(headers["Cache-Control"], "no-store")
                self.assertEqual(int(headers["Content-Length"]), len(b"Lumo trust test attachment\n"))
                self.assertEqual(body, b"" if method == "HEAD" else b"Lumo trust test attachment\n")
        self.assertEqual(self.event_count("trust-attachment-served"), before + 3)
        # Nothing else is an attachment.
        for path in ("/test/trust/attachment/", "/test/trust/payload.txt", "/test/trust/downloads.html", "/"):
            with self.subTest(path=path):
                self.assertIsNone(self.server.request("GET", path)[1]["Content-Disposition"])

    def test_only_trust_pages_may_frame_data_and_blob_documents(self):
        default = policy_directives(self.server.request("GET", "/")[1]["Content-Security-Policy"])
        self.assertEqual(default["frame-src"], ["'self'"])
        cases = [
            ("/test/trust/marker.html", True),
            ("/test/trust/trust.js", True),
            ("/client/", True),  # the marker page, through --login-page
            ("/test/trust/attachment", False),
            ("/test/hostile/index.html", False),
            ("/test/frames.html", False),
            ("/game/", False),
            ("/client/client.js", False),
        ]
        for path, trusted in cases:
            with self.subTest(path=path):
                status, headers, _ = self.server.request("GET", path)
                self.assertEqual(status, 200)
                policy = policy_directives(headers["Content-Security-Policy"])
                expected = dict(default)
                if trusted:
                    expected["frame-src"] = ["'self'", "data:", "blob:"]
                self.assertEqual(policy, expected)


class HttpLoginTest(LoginPageTestCase):
    """The address that asks for HTTP Basic authentication, as the login page."""

    LOGIN_PAGE = "/test/traps/auth/"

    def test_asks_for_a_login_and_answers_only_the_test_account(self):
        def basic(text):
            return {"Authorization": "Basic " + base64.b64encode(text.encode("utf-8")).decode("ascii")}
        cases = [
            ("no login", {}, False),
            ("the wrong password", basic("player1:wrong"), False),
            ("the wrong name", basic("player2:secret"), False),
            ("a longer password", basic("player1:secret2"), False),
            ("not base64", {"Authorization": "Basic %%%"}, False),
            ("another scheme", {"Authorization": "Bearer cGxheWVyMTpzZWNyZXQ="}, False),
            ("the test account", basic("player1:secret"), True),
            ("the test account, scheme in capitals", {"Authorization": "BASIC " + basic("player1:secret")[
                "Authorization"].split(" ")[1]}, True),
        ]
        for path in ("/test/traps/auth/", "/client/"):
            for name, headers, granted in cases:
                with self.subTest(path=path, case=name):
                    before = self.event_count("traps-auth-answered")
                    status, answer, body = self.server.request("GET", path, headers=headers)
                    if granted:
                        self.assertEqual(status, 200)
                        self.assertIn(b"traps/auth.js", body)
                        self.assertIsNone(answer["WWW-Authenticate"])
                        self.assertEqual(self.event_count("traps-auth-answered"), before + 1)
                    else:
                        self.assertEqual(status, 401)
                        self.assertEqual(answer["WWW-Authenticate"], 'Basic realm="Lumo test", charset="UTF-8"')
                        self.assertTrue(body)
                        self.assertEqual(self.event_count("traps-auth-answered"), before)
        self.assertNotIn("secret", self.server.log_text())


class LifecycleTest(unittest.TestCase):
    def test_signal_stops_server_even_with_a_hanging_page(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                server = RunningServer()
                try:
                    sock = socket.create_connection(("127.0.0.1", server.port), timeout=5)
                    sock.sendall(b"GET /__slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                    self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 200"))
                    self.assertEqual(server.stop(sig), 0)
                    self.assertFalse(os.path.exists(server.ready_file))
                    sock.close()
                    with self.assertRaises(ConnectionRefusedError):
                        socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
                finally:
                    server.cleanup()

    def test_root_option_and_symlinks_out_of_root(self):
        with tempfile.TemporaryDirectory() as outside, tempfile.TemporaryDirectory() as root:
            with open(os.path.join(outside, "secret.txt"), "w", encoding="utf-8") as f:
                f.write("outside the root")
            with open(os.path.join(root, "inside.txt"), "w", encoding="utf-8") as f:
                f.write("inside the root")
            os.symlink(os.path.join(outside, "secret.txt"), os.path.join(root, "escape.txt"))
            os.symlink(outside, os.path.join(root, "escape-dir"))
            os.mkdir(os.path.join(root, "empty"))
            server = RunningServer(root)
            try:
                cases = [("/inside.txt", 200), ("/escape.txt", 404),
                         ("/escape-dir/secret.txt", 404), ("/empty/", 404), ("/", 404)]
                for path, expected in cases:
                    with self.subTest(path=path):
                        status, headers, body = server.request("GET", path)
                        self.assertEqual(status, expected)
                        self.assertNotIn(b"outside the root", body)
                self.assertEqual(server.request("GET", "/inside.txt")[1]["Content-Type"],
                                 "text/plain; charset=utf-8")
            finally:
                server.cleanup()


def load_server_module():
    """server.py as a module (the folder's name hides it from a plain import)."""
    import importlib.machinery
    import types
    loader = importlib.machinery.SourceFileLoader("lumo_site_server", SERVER)
    module = types.ModuleType(loader.name)
    module.__file__ = SERVER
    loader.exec_module(module)
    return module


class InProcessSiteTest(unittest.TestCase):
    """The site served by a thread of this process, as the end-to-end tests run it."""

    def setUp(self):
        self.server = load_server_module()
        self.dir = tempfile.TemporaryDirectory(prefix="lumo-site-test-")
        self.addCleanup(self.dir.cleanup)
        self.state = self.server.SiteState(WWW, log_file=os.path.join(self.dir.name, "requests.log"))

    def get(self, port, path):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            conn.request("GET", path)
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            conn.close()

    def test_a_site_not_up_refuses_connections_on_its_port_until_started(self):
        site = self.server.Site(self.state, up=False)
        self.addCleanup(site.stop)
        self.assertGreater(site.port, 0)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", site.port), timeout=5).close()
        site.start()
        self.assertEqual(self.get(site.port, "/")[0], 200)
        site.stop()
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", site.port), timeout=5).close()

    def test_a_gate_holds_its_requests_until_opened_then_leads_on(self):
        site = self.server.Site(self.state)
        self.addCleanup(site.stop)
        answers = {}

        def ask(key, path):
            answers[key] = self.get(site.port, path)

        import threading
        waiting = [threading.Thread(target=ask, args=("then", "/__gate?name=g1&then=/game/")),
                   threading.Thread(target=ask, args=("none", "/__gate?name=g1"))]
        for t in waiting:
            t.start()
        deadline = time.monotonic() + 10
        while (sum(e["name"] == "gate-g1-waiting" for e in self.state.events()) < 2
               and time.monotonic() < deadline):
            time.sleep(0.02)
        names = [e["name"] for e in self.state.events()]
        self.assertEqual(names.count("gate-g1-waiting"), 2)
        self.assertEqual(answers, {}, "a request went through the closed gate")
        self.state.open_gate("g1")
        for t in waiting:
            t.join(10)
        self.assertEqual(answers["then"][0], 303)
        self.assertEqual(answers["then"][1]["Location"], "/game/")
        self.assertEqual(answers["none"][0], 204)
        self.assertEqual([e["name"] for e in self.state.events()].count("gate-g1-passed"), 2)
        # An open gate lets the next request through at once.
        self.assertEqual(self.get(site.port, "/__gate?name=g1")[0], 204)

    def test_bad_gates_are_refused(self):
        site = self.server.Site(self.state)
        self.addCleanup(site.stop)
        for path in ("/__gate", "/__gate?name=a%20b", "/__gate?name=g&then=http://example.com/",
                     "/__gate?name=g&then=/../x", "/__gate?name=" + "g" * 65):
            with self.subTest(path=path):
                self.assertEqual(self.get(site.port, path)[0], 400)
        self.assertEqual(self.state.events(), [])


if __name__ == "__main__":
    unittest.main()
