"""The fixture web application, which is also the engine's HTTP(S) proxy.

One loopback server plays every web host the tests need. The engine reaches
it through http_proxy/https_proxy, so a plain-http request for any host
arrives here in absolute form ("GET http://host:port/path") and an https one
arrives as "CONNECT host:443". Every request and every CONNECT is recorded.

Pages served here carry a small driver script: it long-polls the server for
JavaScript to run and posts the result back, so a test can act inside the
page and read what the page sees (bridge replies, fetch results, its own
address) without touching the program under test.
"""

import http.server
import json
import socket
import select
import threading
import time
import urllib.parse

# Paths the driver uses; they are kept out of the request log so that the
# log shows only what the page (or the engine) asked for on its own.
_CONTROL_PATHS = ("/__next", "/__report")

_DRIVER_JS = r"""
(function () {
  if (window.top !== window) return;              // frames are not driven
  var token = Math.random().toString(36).slice(2);
  window.__fixtureToken = token;
  function post(body) {
    body.token = token;
    body.href = location.href;
    return fetch('/__report', {method: 'POST', body: JSON.stringify(body)});
  }
  window.report = function (kind, data) { return post({kind: kind, data: data}); };
  function show(v) {
    if (typeof v === 'string') return {type: 'string', text: v};
    if (v instanceof Error) return {type: 'error', text: String(v.message)};
    try { return {type: typeof v, text: JSON.stringify(v)}; }
    catch (e) { return {type: typeof v, text: String(v)}; }
  }
  // A command comes again when its result was not heard (a navigation
  // aborted the poll that carried it, or the report): it runs once, and its
  // result is told again.
  var results = {};
  async function run(cmd) {
    if (cmd.id in results) return post(results[cmd.id]);
    var out = {kind: 'result', id: cmd.id};
    results[cmd.id] = out;
    try { out.value = show(await (0, eval)(cmd.js)); out.ok = true; }
    catch (e) { out.value = show(e); out.ok = false; }
    return post(out);
  }
  async function loop() {
    for (;;) {
      try {
        var r = await fetch('/__next?token=' + token, {cache: 'no-store'});
        if (r.status === 200) await run(await r.json());
      } catch (e) {
        await new Promise(function (res) { setTimeout(res, 200); });
      }
    }
  }
  window.addEventListener('load', function () {
    post({kind: 'loaded'}).then(loop, loop);
  });
})();
"""


def page(body="", title="Fixture", head=""):
    """An HTML page with the driver script, as bytes."""
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title>"
            "<script>%s</script>%s</head><body>%s</body></html>"
            % (title, _DRIVER_JS, head, body)).encode("utf-8")


# Key-less requests posted straight to the page bridge's message handler from
# a frame, as fast as it can for a while; then a report of how many it sent
# ({kind: 'flood', sent, has}: `has` says whether it could reach the handler).
_BRIDGE_FLOOD_JS = """
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__ORVAN_BRIDGE__;
var sent = 0, end = Date.now() + %d;
function burst() {
  for (var i = 0; i < 500 && handler; i++) { handler.postMessage({cmd: 'plugin:window|set_title', args: {}}); sent++; }
  if (Date.now() < end) setTimeout(burst, 0);
  else fetch(%s, {method: 'POST', mode: 'no-cors', body: JSON.stringify({kind: 'flood', sent: sent, has: !!handler})});
}
burst();
"""


def bridge_flood_page(milliseconds, report_url):
    """A page that floods the bridge for `milliseconds` and then posts its
    report to `report_url`, as bytes."""
    return ("<!doctype html><script>%s</script>" % (_BRIDGE_FLOOD_JS % (milliseconds, json.dumps(report_url)))).encode()


class Response:
    def __init__(self, body, content_type="text/html; charset=utf-8", headers=None, status=200):
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        # A dict, or (name, value) pairs where a name repeats (Set-Cookie).
        self.headers = list(headers.items()) if isinstance(headers, dict) else list(headers or [])
        self.status = status


class NoAnswer:
    """A route's answer that closes the connection without a word, as a server
    that is down or dies mid-request would."""


class FixtureServer:
    """Records requests and serves registered responses; thread-safe."""

    def __init__(self, port=0, host="127.0.0.1"):
        self._lock = threading.Condition()
        self._routes = {}        # (host or None, path) -> Response or callable(request) -> Response
        self.requests = []       # dicts: method, host, port, path, query, target, headers, proxied
        self.reports = []        # dicts posted by pages
        self._commands = []      # pending driver commands
        self._handed = {}        # page token -> the command handed to it, until its result is heard
        self._next_id = 1
        self._connections = set()   # open client connections, closed when the server stops
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with server._lock:
                    server._connections.add(self.connection)

            def finish(self):
                with server._lock:
                    server._connections.discard(self.connection)
                super().finish()

            def do_CONNECT(self):
                host, _, port = self.path.rpartition(":")
                server._record(self, "CONNECT", host, int(port or 443), "", "")
                # Refused: the tests only need to see that the engine tried.
                self.send_response(403)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True

            def do_GET(self):
                server._handle(self)

            def do_POST(self):
                server._handle(self)

            def do_HEAD(self):
                server._handle(self)

        self._httpd = http.server.ThreadingHTTPServer((host, port), Handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="fixture", daemon=True)

    # -- life ------------------------------------------------------------
    def start(self):
        self._thread.start()
        return self

    def stop(self):
        with self._lock:
            self._commands.append(None)   # releases long polls
            self._lock.notify_all()
        self._httpd.shutdown()
        self._httpd.server_close()
        # A server that goes away takes its kept-alive connections with it.
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- content ---------------------------------------------------------
    def route(self, path, response, host=None):
        """Serves `response` (a Response, bytes, NoAnswer, or callable(request)
        returning one of them) at `path`."""
        if isinstance(response, (bytes, str)):
            response = Response(response)
        with self._lock:
            self._routes[(host, path)] = response

    # -- observations ----------------------------------------------------
    def seen(self, pred=lambda r: True):
        with self._lock:
            return [r for r in self.requests if pred(r)]

    def wait_request(self, pred, timeout=10.0, what="request"):
        return self._wait(lambda: self.seen(pred), timeout, what)[0]

    def wait_report(self, pred, timeout=10.0, what="report"):
        def found():
            with self._lock:
                return [r for r in self.reports if pred(r)]
        return self._wait(found, timeout, what)[-1]

    def wait_loaded(self, path=None, host=None, after=0, timeout=15.0):
        """The next page load (reported by the driver) matching path/host."""
        def ok(r):
            if r["kind"] != "loaded" or r["seq"] < after:
                return False
            u = urllib.parse.urlsplit(r["href"])
            return (path is None or u.path == path) and (host is None or u.hostname == host)
        return self.wait_report(ok, timeout, "page load of %s" % (path or "any page"))

    def report_count(self):
        with self._lock:
            return len(self.reports)

    def _wait(self, found, timeout, what):
        deadline = time.monotonic() + timeout
        with self._lock:            # a re-entrant lock: found() may take it too
            while True:
                hits = found()
                if hits:
                    return hits
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("timed out after %.1fs waiting for %s" % (timeout, what))
                self._lock.wait(min(left, 0.25))

    # -- driving the page --------------------------------------------------
    def run_js(self, js, timeout=10.0, wait=True):
        """Runs `js` in the next top-level page that polls; returns its result.

        The result is {'ok': bool, 'value': {'type', 'text'}, 'token', 'href'}.
        With wait=False (for scripts that navigate away) nothing is awaited.
        """
        with self._lock:
            cid = self._next_id
            self._next_id += 1
            self._commands.append({"id": cid, "js": js})
            self._lock.notify_all()
        if not wait:
            return None
        return self.wait_report(lambda r: r["kind"] == "result" and r.get("id") == cid,
                                timeout, "result of script %r" % js[:60])

    def eval(self, js, timeout=10.0):
        """Runs `js` and returns its value as text; fails when it threw."""
        r = self.run_js(js, timeout)
        if not r["ok"]:
            raise AssertionError("script %r threw %s" % (js[:60], r["value"]))
        return r["value"]["text"]

    # -- request handling ------------------------------------------------
    def _record(self, handler, method, host, port, path, query, proxied=True):
        entry = {
            "method": method, "host": host, "port": port, "path": path, "query": query,
            "target": handler.path, "headers": {k.lower(): v for k, v in handler.headers.items()},
            "proxied": proxied, "time": time.monotonic(),
        }
        if path not in _CONTROL_PATHS:
            with self._lock:
                self.requests.append(entry)
                self._lock.notify_all()
        return entry

    def _handle(self, h):
        target = h.path
        if target.startswith(("http://", "https://")):
            u = urllib.parse.urlsplit(target)
            host, port, proxied = u.hostname or "", u.port or 80, True
            path, query = u.path or "/", u.query
        else:
            path, _, query = target.partition("?")
            hostport = h.headers.get("Host", "")
            host, _, port = hostport.rpartition(":") if ":" in hostport else (hostport, "", "80")
            host, port, proxied = host, int(port or 80), False
        length = int(h.headers.get("Content-Length") or 0)
        body = h.rfile.read(length) if length else b""
        req = self._record(h, h.command, host, port, path, query, proxied)
        req["body"] = body

        if path == "/__report" and h.command == "POST":
            self._on_report(body)
            return self._send(h, Response(b"", "text/plain", status=204))
        if path == "/__next":
            return self._send_next(h, urllib.parse.parse_qs(query).get("token", [""])[0])
        with self._lock:
            resp = self._routes.get((host, path)) or self._routes.get((None, path))
        if callable(resp):
            resp = resp(req)
        if resp is None:
            resp = Response(page("<h1>%s</h1>" % path, title="Fixture %s" % path))
        if isinstance(resp, NoAnswer):
            h.close_connection = True
            return
        self._send(h, resp)

    def _on_report(self, body):
        try:
            rep = json.loads(body.decode("utf-8"))
        except ValueError:
            rep = {"kind": "garbled", "raw": body.decode("utf-8", "replace")}
        with self._lock:
            if rep.get("kind") == "result":
                handed = self._handed.get(rep.get("token"))
                if handed is not None and handed["id"] == rep.get("id"):
                    del self._handed[rep["token"]]
            rep["seq"] = len(self.reports)
            rep["time"] = time.monotonic()
            self.reports.append(rep)
            self._lock.notify_all()

    @staticmethod
    def _client_gone(h):
        """True when the page has abandoned its poll (a navigation aborts the
        page's fetches): a command written to it would be lost."""
        try:
            readable, _, _ = select.select([h.connection], [], [], 0)
            return bool(readable) and h.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def _send_next(self, h, token):
        """Hands the page polling with `token` its next command. A page polls
        again only once it has reported the last result, or once its poll
        failed; so a command of its own whose result is still unheard was
        lost on the way (a navigation can abort the poll after the check
        below) and is handed again. The page runs each command once."""
        deadline = time.monotonic() + 2.0
        with self._lock:
            cmd = self._handed.get(token)
            while cmd is None and not self._commands and time.monotonic() < deadline:
                if self._client_gone(h):
                    return
                self._lock.wait(0.25)
            if cmd is None and self._commands and not self._client_gone(h):
                cmd = self._commands.pop(0)
                if cmd is not None and token:
                    self._handed[token] = cmd
        if cmd is None:
            return self._send(h, Response(b"", "text/plain", status=204))
        self._send(h, Response(json.dumps(cmd).encode(), "application/json"))

    @staticmethod
    def _send(h, resp):
        try:
            h.send_response(resp.status)
            if resp.content_type:
                h.send_header("Content-Type", resp.content_type)
            h.send_header("Content-Length", str(len(resp.body)))
            if not any(k.lower() == "cache-control" for k, _ in resp.headers):
                h.send_header("Cache-Control", "no-store")
            for k, v in resp.headers:
                h.send_header(k, v)
            h.end_headers()
            if h.command != "HEAD":
                h.wfile.write(resp.body)
        except (BrokenPipeError, ConnectionResetError):
            pass
