#!/usr/bin/env python3
"""Demo web site of the Lumo client: the game "Lumo Starfall" and its publisher pages.

Serves the static pages under the web root, the login endpoint used by the
embedded login page, the game page greeting the logged-in player, and a few
helper endpoints used by tests and benchmarks (/__event, /__events, /__slow,
/__gate, /test/hostile/nop, /test/views/empty-500, /test/trust/attachment,
/test/never/image.png, /test/never/page, /test/never/silent). With
--hostile, the login page's address serves the hostile test page instead;
with --login-page, it answers as another address of the site would.
It listens on 127.0.0.1 only and uses nothing but the Python standard library.

The end-to-end tests run it inside their own process (Site below): on a free
port, with its events and gates at hand.
"""

import argparse
import base64
import html
import http.cookies
import json
import os
import secrets
import signal
import sys
import threading
import time
import urllib.parse
from collections import OrderedDict
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_PORT = 8610
HOST = "127.0.0.1"
COOKIE_NAME = "lumo_login"
NAV_MARKER = "zarvoclient=1"
SLOW_HOLD_SECONDS = 120.0
MAX_GATE_NAME = 64
MAX_LOGIN_BODY = 16 * 1024
MAX_USER_NAME = 32
MAX_SESSIONS = 10000
MAX_EVENTS = 10000
MAX_EVENT_NAME = 64
EVENT_NAME_CHARS = frozenset(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-")

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml; charset=utf-8",
    ".png": "image/png",
    ".ico": "image/x-icon",
}

# Every page loads its scripts and styles from this origin only; nothing may
# come from the network, and only our own pages may frame ours.
CONTENT_SECURITY_POLICY = (
    "default-src 'self'; img-src 'self' data:; style-src 'self'; "
    "script-src 'self'; connect-src 'self'; frame-src 'self'; "
    "form-action 'self'; base-uri 'none'; object-src 'none'; "
    "frame-ancestors 'self'")

# Addresses that the launcher opens, mapped to the files that answer them.
ROUTED_PAGES = {
    "/": "index.html",
    "/index_step2.php": "pay.html",
    # What a client that keeps the blank of the path "/ " asks for.
    "/ ": "service.html",
}
GAME_PATHS = ("/game/", "/game/index.html")
# With --hostile the launcher's login address answers with the hostile test
# page instead of the login page.
LOGIN_PATHS = ("/client/", "/client/index.html")
HOSTILE_PAGE = "test/hostile/index.html"
# Answers every request with "204 No Content": a top page that navigates here
# stays where it is.
NO_CONTENT_PATH = "/test/hostile/nop"
# Answers every request with "500 Internal Server Error" and an empty body.
EMPTY_ERROR_PATH = "/test/views/empty-500"
# An image and a page whose answers start and never end, and an address that
# takes the request and never answers at all; each holds the connection until
# the hold time passes or the server stops. The page's start is longer than
# the 512 bytes a browser may wait for to tell its type by: the browser has
# the start at once, the end never.
NEVER_IMAGE_PATH = "/test/never/image.png"
NEVER_IMAGE_START = b"\x89PNG\r\n\x1a\n"
NEVER_PAGE_PATH = "/test/never/page"
NEVER_PAGE_START = (b"<!doctype html><html><head><meta charset=\"utf-8\"><title>held open</title></head>"
                    b"<body><p>The start of this page is here; the rest never comes.</p>\n" + b" " * 600)
SILENT_PATH = "/test/never/silent"
SILENT_EVENT = "never-silent-asked"
# Asks for HTTP Basic authentication ("401 Unauthorized" with a page saying
# so); with the test account's name and password it answers with AUTH_PAGE,
# and each such request is recorded as AUTH_EVENT. The account is the tests'
# own and opens nothing else.
AUTH_PATH = "/test/traps/auth/"
AUTH_PAGE = "test/traps/auth.html"
AUTH_REALM = "Lumo test"
AUTH_ACCOUNT = ("player1", "secret")
AUTH_EVENT = "traps-auth-answered"
GAME_TEMPLATE = "game/index.html"
PLAYER_PLACEHOLDER = "{{PLAYER}}"
SIGNED_IN_PLACEHOLDER = "{{SIGNED_IN}}"
# Everything is sent with "no-store" but these, which a browser may keep for a
# day; each request for one is recorded as the event named here, so that a
# test sees whether the browser asked for it or took it from its cache.
CACHEABLE = {
    "/game/emblem.svg": "game-emblem-served",
}
CACHEABLE_CONTROL = "public, max-age=86400"
# The pages that check what a page may do behind the player's back. They may
# also frame data: and blob: documents, so that what a test sees refused is
# refused by the program, not by this policy.
TRUST_DIR = ("test", "trust")
TRUST_CONTENT_SECURITY_POLICY = CONTENT_SECURITY_POLICY.replace(
    "frame-src 'self'", "frame-src 'self' data: blob:")
# Answers with a file to save ("Content-Disposition: attachment"); each
# request is recorded as an event.
ATTACHMENT_PATH = "/test/trust/attachment"
ATTACHMENT_NAME = "lumo-trust.bin"
ATTACHMENT_BODY = b"Lumo trust test attachment\n"
ATTACHMENT_EVENT = "trust-attachment-served"
NO_STORE = "no-store"


class SiteState:
    """State shared by all request threads: sessions, events and the log."""

    def __init__(self, root, log_file=None, event_file=None, hostile=False, login_page=None):
        self.root = os.path.realpath(root)
        self.hostile = hostile
        self.login_page = login_page
        self.log_file = log_file
        self.event_file = event_file
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._sessions = OrderedDict()
        self._events = []
        self._gates = {}

    def new_session(self, user_name):
        token = secrets.token_urlsafe(24)
        with self._lock:
            self._sessions[token] = user_name
            while len(self._sessions) > MAX_SESSIONS:
                self._sessions.popitem(last=False)
        return token

    def session_user(self, token):
        with self._lock:
            return self._sessions.get(token)

    def record_event(self, name, client_time=None):
        event = {"name": name, "mono": time.monotonic(), "wall": time.time()}
        if client_time is not None:
            event["client_t"] = client_time
        with self._lock:
            self._events.append(event)
            del self._events[:-MAX_EVENTS]
            if self.event_file:
                with open(self.event_file, "a", encoding="utf-8") as f:
                    f.write("%.6f %.6f %s\n" % (event["wall"], event["mono"], name))
        return event

    def events(self):
        with self._lock:
            return list(self._events)

    def gate(self, name):
        """The gate NAME (closed until opened), made on first use."""
        with self._lock:
            return self._gates.setdefault(name, threading.Event())

    def open_gate(self, name):
        self.gate(name).set()

    def log(self, line):
        with self._lock:
            if self.log_file:
                with open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            else:
                sys.stderr.write(line + "\n")


def split_safe_path(raw_path):
    """Decode a request path and return its segments, or None if it is unsafe.

    The path must be absolute; no segment may be empty (except a trailing
    slash), start with a dot (which covers "." and ".."), or hold a slash,
    backslash or control character once decoded.
    """
    if not raw_path.startswith("/"):
        return None
    segments = []
    parts = raw_path[1:].split("/")
    for index, part in enumerate(parts):
        if part == "" and index == len(parts) - 1:
            break
        decoded = urllib.parse.unquote(part, errors="strict")
        if (decoded == "" or decoded.startswith(".") or "/" in decoded
                or "\\" in decoded or any(ord(c) < 32 or ord(c) == 127 for c in decoded)):
            return None
        segments.append(decoded)
    return segments


def is_valid_user_name(name):
    return (0 < len(name) <= MAX_USER_NAME
            and all(c.isprintable() for c in name))


def parse_client_time(text):
    """The page's own clock (milliseconds since the epoch), if it sent a sane one."""
    try:
        value = float(text)
    except ValueError:
        return None
    return value if 0 <= value < 1e15 else None


def redact_query(query):
    """Hide session tokens that travel in the address before it is logged."""
    if not query:
        return ""
    pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
    shown = [(k, "***" if k.lower() in ("sid", "token", "password") else v)
             for k, v in pairs]
    return "?" + urllib.parse.urlencode(shown, safe="/*")


class SiteHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LumoDemo/1.0"
    timeout = 60

    @property
    def state(self):
        return self.server.state

    # Dispatch ---------------------------------------------------------

    def do_GET(self):
        self._dispatch(send_body=True)

    def do_HEAD(self):
        self._dispatch(send_body=False)

    def do_POST(self):
        path, _ = self._split_target()
        if path == "/client/login":
            self._handle_login()
        else:
            self._drain_body()
            self._send_error(HTTPStatus.METHOD_NOT_ALLOWED, allow="GET, HEAD")

    def version_string(self):
        return self.server_version

    def _split_target(self):
        # Split by hand: a path such as "//host/x" must stay a path, not
        # become a network location.
        target = (getattr(self, "path", "") or "").split("#", 1)[0]
        path, _, query = target.partition("?")
        return path, query

    def _dispatch(self, send_body):
        raw_path, query = self._split_target()
        try:
            segments = split_safe_path(raw_path)
        except UnicodeDecodeError:
            segments = None
        if segments is None:
            self._send_error(HTTPStatus.BAD_REQUEST, send_body=send_body)
            return
        path = "/" + "/".join(segments)
        if raw_path.endswith("/") and segments:
            path += "/"
        if self.state.login_page and path in LOGIN_PATHS:
            # The login page's address answers as the address given with
            # --login-page would (checked when the server starts).
            raw_path, _, query = self.state.login_page.partition("?")
            segments = split_safe_path(raw_path)
            path = "/" + "/".join(segments) + ("/" if raw_path.endswith("/") and segments else "")

        if path == "/__event":
            self._handle_event(query, send_body)
        elif path == "/__events":
            self._send_json(self.state.events(), send_body=send_body)
        elif path == "/__slow":
            self._handle_slow(send_body)
        elif path == NEVER_IMAGE_PATH:
            self._handle_never_ending(CONTENT_TYPES[".png"], NEVER_IMAGE_START, send_body)
        elif path == NEVER_PAGE_PATH:
            self._handle_never_ending(CONTENT_TYPES[".html"], NEVER_PAGE_START, send_body)
        elif path == SILENT_PATH:
            # Never answered, so never in the request log: each request is an event.
            self.state.record_event(SILENT_EVENT)
            self.close_connection = True
            self.state.stopping.wait(SLOW_HOLD_SECONDS)
        elif path == "/__gate":
            self._handle_gate(query, send_body)
        elif path == NO_CONTENT_PATH:
            self._send_no_content()
        elif path == ATTACHMENT_PATH:
            self.state.record_event(ATTACHMENT_EVENT)
            self._send_bytes(HTTPStatus.OK, ATTACHMENT_BODY, "application/octet-stream", send_body,
                             extra={"Content-Disposition": 'attachment; filename="%s"' % ATTACHMENT_NAME})
        elif path == AUTH_PATH:
            self._handle_auth(send_body)
        elif path == EMPTY_ERROR_PATH:
            self._send_bytes(HTTPStatus.INTERNAL_SERVER_ERROR, b"", CONTENT_TYPES[".html"], send_body)
        elif path in GAME_PATHS:
            self._handle_game(send_body)
        elif path in CACHEABLE:
            self.state.record_event(CACHEABLE[path])
            self._send_file(os.path.join(self.state.root, *segments), send_body,
                            cache_control=CACHEABLE_CONTROL)
        elif self.state.hostile and path in LOGIN_PATHS:
            self._send_file(os.path.join(self.state.root, HOSTILE_PAGE), send_body)
        elif path in ROUTED_PAGES:
            self._send_file(os.path.join(self.state.root, ROUTED_PAGES[path]), send_body)
        else:
            self._handle_static(segments, raw_path.endswith("/"), query, send_body)

    # Pages ------------------------------------------------------------

    def _handle_static(self, segments, trailing_slash, query, send_body):
        full = os.path.realpath(os.path.join(self.state.root, *segments))
        if os.path.commonpath([full, self.state.root]) != self.state.root:
            self._send_error(HTTPStatus.NOT_FOUND, send_body=send_body)
            return
        if os.path.isdir(full):
            index = os.path.join(full, "index.html")
            if not os.path.isfile(index):
                self._send_error(HTTPStatus.NOT_FOUND, send_body=send_body)
            elif not trailing_slash:
                location = urllib.parse.quote("/" + "/".join(segments) + "/")
                if query:
                    location += "?" + query
                self._send_bytes(HTTPStatus.MOVED_PERMANENTLY, b"", "text/plain; charset=utf-8",
                                 send_body, extra={"Location": location})
            else:
                self._send_file(index, send_body)
        else:
            self._send_file(full, send_body)

    def _send_file(self, full, send_body, cache_control=NO_STORE):
        ext = os.path.splitext(full)[1].lower()
        try:
            with open(full, "rb") as f:
                data = f.read()
        except (FileNotFoundError, IsADirectoryError, NotADirectoryError, PermissionError):
            self._send_error(HTTPStatus.NOT_FOUND, send_body=send_body)
            return
        content_type = CONTENT_TYPES.get(ext, "application/octet-stream")
        trust = os.path.join(self.state.root, *TRUST_DIR)
        csp = (TRUST_CONTENT_SECURITY_POLICY if os.path.commonpath([full, trust]) == trust
               else CONTENT_SECURITY_POLICY)
        self._send_bytes(HTTPStatus.OK, data, content_type, send_body, cache_control=cache_control,
                         csp=csp)

    def _handle_game(self, send_body):
        token = self._login_cookie()
        name = self.state.session_user(token) if token else None
        try:
            with open(os.path.join(self.state.root, GAME_TEMPLATE), encoding="utf-8") as f:
                page = f.read()
        except OSError:
            self._send_error(HTTPStatus.NOT_FOUND, send_body=send_body)
            return
        page = page.replace(PLAYER_PLACEHOLDER, html.escape(name or "Guest", quote=True))
        page = page.replace(SIGNED_IN_PLACEHOLDER, "1" if name else "0")
        self._send_bytes(HTTPStatus.OK, page.encode("utf-8"), CONTENT_TYPES[".html"], send_body)

    def _login_cookie(self):
        header = self.headers.get("Cookie")
        if not header:
            return None
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(header)
        except http.cookies.CookieError:
            return None
        morsel = cookies.get(COOKIE_NAME)
        return morsel.value if morsel else None

    # Login ------------------------------------------------------------

    def _handle_login(self):
        origin = self.headers.get("Origin")
        host = self.headers.get("Host", "")
        if origin is not None and origin != "http://" + host:
            self._drain_body()
            self._send_json({"ok": False, "error": "cross-origin request refused"},
                            HTTPStatus.FORBIDDEN)
            return
        form = self._read_login_form()
        if form is None:
            return
        user = form.get("username", "").strip()
        if not user:
            self._send_json({"ok": False, "error": "请输入用户名 / Please enter a user name"},
                            HTTPStatus.BAD_REQUEST)
            return
        if not is_valid_user_name(user):
            self._send_json({"ok": False, "error": "用户名无效 / Invalid user name"},
                            HTTPStatus.BAD_REQUEST)
            return
        # The demo accepts any password; it is read only as part of the form
        # and never stored, logged or sent back.
        token = self.state.new_session(user)
        cookie = "%s=%s; Path=/; HttpOnly; SameSite=Lax" % (COOKIE_NAME, token)
        if form.get("remember") in ("1", "on", "true"):
            cookie += "; Max-Age=2592000"
        next_url = "/game/?sid=%s&%s" % (token, NAV_MARKER)
        self._send_json({"ok": True, "next": next_url}, extra={"Set-Cookie": cookie})

    def _read_login_form(self):
        """Read the urlencoded or JSON login body; answer the error and return None if bad."""
        length_header = self.headers.get("Content-Length")
        if self.headers.get("Transfer-Encoding") or length_header is None:
            self.close_connection = True
            self._send_error(HTTPStatus.LENGTH_REQUIRED)
            return None
        try:
            length = int(length_header)
        except ValueError:
            length = -1
        if length < 0 or length > MAX_LOGIN_BODY:
            self.close_connection = True
            self._send_error(HTTPStatus.REQUEST_ENTITY_TOO_LARGE if length > 0
                             else HTTPStatus.BAD_REQUEST)
            return None
        body = self.rfile.read(length)
        content_type = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        try:
            text = body.decode("utf-8")
            if content_type == "application/json":
                data = json.loads(text)
                if not isinstance(data, dict):
                    raise ValueError("not an object")
                return {str(k): v if isinstance(v, str) else str(v).lower()
                        for k, v in data.items()}
            if content_type == "application/x-www-form-urlencoded":
                return dict(urllib.parse.parse_qsl(text, keep_blank_values=True,
                                                   errors="strict"))
        except (UnicodeDecodeError, ValueError):
            self._send_error(HTTPStatus.BAD_REQUEST)
            return None
        self._send_error(HTTPStatus.UNSUPPORTED_MEDIA_TYPE)
        return None

    def _drain_body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if 0 <= length <= MAX_LOGIN_BODY:
            self.rfile.read(length)
        else:
            self.close_connection = True

    # Helper endpoints ---------------------------------------------------

    def _handle_event(self, query, send_body):
        fields = urllib.parse.parse_qs(query)
        names = fields.get("name", [])
        name = names[0] if names else ""
        if not (0 < len(name) <= MAX_EVENT_NAME and set(name) <= EVENT_NAME_CHARS):
            self._send_json({"ok": False, "error": "bad event name"}, HTTPStatus.BAD_REQUEST,
                            send_body=send_body)
            return
        event = self.state.record_event(name, parse_client_time(fields.get("t", [""])[0]))
        self._send_json(dict(event, ok=True), send_body=send_body)

    def _handle_auth(self, send_body):
        given = self.headers.get("Authorization", "")
        scheme, _, encoded = given.partition(" ")
        account = None
        if scheme.lower() == "basic":
            try:
                name, _, password = base64.b64decode(encoded.strip(), validate=True).decode("utf-8").partition(":")
                account = (name, password)
            except (ValueError, UnicodeDecodeError):
                account = None
        if account is not None and all(
                secrets.compare_digest(a.encode("utf-8"), b.encode("utf-8"))
                for a, b in zip(account, AUTH_ACCOUNT)):
            self.state.record_event(AUTH_EVENT)
            self._send_file(os.path.join(self.state.root, AUTH_PAGE), send_body)
            return
        self._send_bytes(HTTPStatus.UNAUTHORIZED,
                         b"<!doctype html><title>Login needed</title><p>This page needs a login.</p>\n",
                         CONTENT_TYPES[".html"], send_body,
                         extra={"WWW-Authenticate": 'Basic realm="%s", charset="UTF-8"' % AUTH_REALM})

    def _handle_gate(self, query, send_body):
        # A request that waits until the test opens the gate NAME (at most the
        # slow hold time), then goes on to THEN, a path of this site (303), or
        # ends with "204 No Content". Each request is recorded twice: as
        # "gate-NAME-waiting" on arrival and "gate-NAME-passed" once through.
        fields = urllib.parse.parse_qs(query)
        name = fields.get("name", [""])[0]
        then = fields.get("then", [None])[0]
        if not (0 < len(name) <= MAX_GATE_NAME and set(name) <= EVENT_NAME_CHARS) or (
                then is not None and not is_site_path(then)):
            self._send_json({"ok": False, "error": "bad gate"}, HTTPStatus.BAD_REQUEST,
                            send_body=send_body)
            return
        gate = self.state.gate(name)
        self.state.record_event("gate-%s-waiting" % name)
        deadline = time.monotonic() + SLOW_HOLD_SECONDS
        while not gate.is_set() and not self.state.stopping.is_set() and time.monotonic() < deadline:
            gate.wait(0.1)
        if not gate.is_set():
            self._send_error(HTTPStatus.SERVICE_UNAVAILABLE, send_body=send_body)
            return
        self.state.record_event("gate-%s-passed" % name)
        if then is None:
            self._send_no_content()
        else:
            self._send_bytes(HTTPStatus.SEE_OTHER, b"", "text/plain; charset=utf-8", send_body,
                             extra={"Location": then})

    def _handle_slow(self, send_body):
        # The body never ends: no length is announced and the connection stays
        # open until the hold time passes or the server stops.
        self.close_connection = True
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", CONTENT_TYPES[".html"])
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        if send_body:
            self.wfile.write(b"<!doctype html><html><head><meta charset=\"utf-8\">"
                             b"<title>Still loading</title></head><body>"
                             b"<p>This page never finishes loading.</p>\n")
            self.wfile.flush()
        self.state.stopping.wait(SLOW_HOLD_SECONDS)

    def _handle_never_ending(self, content_type, start, send_body):
        # Announces a large body, sends its first bytes, and holds the rest
        # (a HEAD request has nothing to hold).
        self.close_connection = True
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", "1000000")
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Content-Security-Policy", CONTENT_SECURITY_POLICY)
        self.end_headers()
        if send_body:
            self.wfile.write(start)
            self.wfile.flush()
            self.state.stopping.wait(SLOW_HOLD_SECONDS)

    # Responses ----------------------------------------------------------

    def _send_json(self, value, status=HTTPStatus.OK, send_body=True, extra=None):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self._send_bytes(status, data, CONTENT_TYPES[".json"], send_body, extra)

    def _send_no_content(self):
        # No body and, as HTTP demands for this status, no Content-Length.
        self.send_response(HTTPStatus.NO_CONTENT)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Security-Policy", CONTENT_SECURITY_POLICY)
        self.end_headers()

    def _send_error(self, status, send_body=True, allow=None):
        status = HTTPStatus(status)
        text = "%d %s\n" % (status.value, status.phrase)
        extra = {"Allow": allow} if allow else None
        self._send_bytes(status, text.encode("utf-8"), CONTENT_TYPES[".txt"], send_body, extra)

    def _send_bytes(self, status, data, content_type, send_body, extra=None,
                    cache_control=NO_STORE, csp=CONTENT_SECURITY_POLICY):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", cache_control)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Content-Security-Policy", csp)
        self.send_header("Referrer-Policy", "no-referrer")
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if send_body and data:
            self.wfile.write(data)

    # Logging ------------------------------------------------------------

    def log_request(self, code="-", size="-"):
        if isinstance(code, HTTPStatus):
            code = code.value
        # A request line that failed to parse leaves no path or command.
        path, query = self._split_target()
        self.state.log('%s - [%s] "%s %s%s" %s' % (
            self.address_string(), self.log_date_time_string(),
            self.command or "-", path, redact_query(query), code))

    def log_error(self, format, *args):
        self.state.log("%s - [%s] error: %s" % (
            self.address_string(), self.log_date_time_string(), format % args))


class SiteServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, state, listen=True):
        # Without LISTEN the port is taken but refuses connections until
        # server_activate(): a test can give the program the site's address
        # before the site is up.
        self.state = state
        super().__init__((HOST, port), SiteHandler, bind_and_activate=False)
        try:
            self.server_bind()
            if listen:
                self.server_activate()
        except BaseException:
            self.server_close()
            raise


class Site:
    """The site served by a thread of the calling process.

    Site(state, port=0, up=True): the port is taken at once (a free one for
    0); with up=False connections are refused until start(). stop() ends
    the serving thread and frees the port.
    """

    def __init__(self, state, port=0, up=True):
        self.state = state
        self.server = SiteServer(port, state, listen=False)
        self.port = self.server.server_address[1]
        self._thread = None
        if up:
            self.start()

    def start(self):
        if self._thread is None:
            self.server.server_activate()
            self._thread = threading.Thread(target=self.server.serve_forever, name="site", daemon=True)
            self._thread.start()
            self.state.log("serving %s on http://%s:%d/" % (self.state.root, HOST, self.port))

    @property
    def up(self):
        return self._thread is not None

    def stop(self):
        self.state.stopping.set()
        if self._thread is not None:
            self.server.shutdown()
            self._thread.join()
            self._thread = None
        self.server.server_close()
        self.state.log("stopped")


def write_ready_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def is_site_path(path):
    """Whether PATH is a safe absolute path of the site (a query allowed)."""
    try:
        return path.startswith("/") and split_safe_path(path.partition("?")[0]) is not None
    except UnicodeDecodeError:
        return False


def parse_args(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Lumo Starfall demo web site (127.0.0.1 only).")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="port to listen on; 0 picks a free one (default %(default)s)")
    parser.add_argument("--root", default=os.path.join(here, "www"),
                        help="web root (default: www next to this script)")
    parser.add_argument("--ready-file", help="write the listening port to this file once ready")
    parser.add_argument("--log-file", help="append the request log to this file (default: stderr)")
    parser.add_argument("--event-file", help="append each /__event record to this file")
    parser.add_argument("--hostile", action="store_true",
                        help="answer the login page's address (/client/) with the hostile test page")
    parser.add_argument("--login-page", metavar="PATH",
                        help="answer the login page's address (/client/) as this address of the site "
                             "(a path, query allowed) would")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    if args.login_page is not None and not is_site_path(args.login_page):
        parser.error("--login-page must be a safe absolute path of the site")
    if not os.path.isdir(args.root):
        parser.error("--root %r is not a directory" % args.root)
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    state = SiteState(args.root, args.log_file, args.event_file, args.hostile, args.login_page)
    site = Site(state, args.port)

    stop = threading.Event()

    def request_stop(signum, frame):
        stop.set()

    signal.signal(signal.SIGTERM, request_stop)
    signal.signal(signal.SIGINT, request_stop)

    if args.ready_file:
        write_ready_file(args.ready_file, site.port)
    try:
        while not stop.wait(1.0):
            pass
    finally:
        site.stop()
        if args.ready_file:
            try:
                os.remove(args.ready_file)
            except FileNotFoundError:
                pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
