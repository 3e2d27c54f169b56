"""What the web application can do through the page bridge and the local origin."""

import json
import unittest

import harness
from harness import APP_HOST, PORT, TITLE

START_PAGE = ("<!doctype html>\r\n<meta charset=\"utf-8\" />\r\n<title>Orvan</title>\r\n"
              "<p>A abrir o Orvan\u2026</p>\r\n").encode("utf-8")

# Calls the bridge and yields the rejection text (or a note of what else happened).
INVOKE_JS = """(async () => {
  for (let i = 0; i < 100 && !window.__ORVAN_BRIDGE__; i++) await new Promise(r => setTimeout(r, 50));
  if (!window.__ORVAN_BRIDGE__) return 'no bridge';
  try { return 'resolved: ' + JSON.stringify(await window.__ORVAN_BRIDGE__.invoke(%s, %s)); }
  catch (e) { return typeof e === 'string' ? e : (e && e.message !== undefined ? String(e.message) : String(e)); }
})()"""

FETCH_JS = """(async () => {
  try {
    const r = await fetch(%r);
    const body = Array.from(new Uint8Array(await r.arrayBuffer()));
    return {status: r.status, type: r.headers.get('content-type'),
            allow_origin: r.headers.get('access-control-allow-origin'), body: body};
  } catch (e) { return {error: String(e)}; }
})()"""


class BridgeTest(harness.OrvanelTest):

    def invoke(self, command, args=None):
        return self.server.eval(INVOKE_JS % (json.dumps(command), json.dumps(args or {})))

    def test_every_command_from_the_web_application_is_refused(self):
        prog, wid = self.start_app()
        cases = [
            ("plugin:window|set_title", {"title": "x"}, "Command plugin:window|set_title not allowed by ACL"),
            ("plugin:no-such-service|anything", {}, "Command plugin:no-such-service|anything not allowed by ACL"),
            ("plugin:opener|open_url", {"url": "https://example.com/"},
             "Command plugin:opener|open_url not allowed by ACL"),
            ("plugin:window-state|save_window_state", {"flags": 63},
             "Command plugin:window-state|save_window_state not allowed by ACL"),
            ("greet", {"name": "x"}, "Command greet not allowed by ACL"),
        ]
        for command, args, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.invoke(command, args), expected)
        self.settle()
        self.assertEqual(self.session.title(wid), TITLE)
        self.assertEqual(self.session.recorded(), [])
        self.assertFalse(self.server.seen(lambda r: "example.com" in r["host"]))
        self.close_app(prog, wid)


class LocalOriginTest(harness.OrvanelTest):

    def fetch(self, url):
        return json.loads(self.server.eval(FETCH_JS % url))

    def test_the_start_page_is_served_to_the_web_application(self):
        prog, wid = self.start_app()
        for url in ("orvan://localhost/", "orvan://localhost/index.html", "orvan://localhost/no/such/page?q=1"):
            with self.subTest(url=url):
                got = self.fetch(url)
                self.assertNotIn("error", got)
                self.assertEqual(got["status"], 200)
                self.assertEqual(bytes(got["body"]), START_PAGE)
                self.assertEqual(got["type"], "text/html")
                # The header is readable only if the engine exposes it; when it is
                # not, the successful cross-origin fetch itself proves it matched.
                if got["allow_origin"] is not None:
                    self.assertEqual(got["allow_origin"], harness.APP_ORIGIN)
        svg = self.fetch("orvan://localhost/logo.svg")
        self.assertEqual((svg.get("status"), svg.get("type")), (200, "image/svg+xml"))
        self.assertEqual(bytes(svg["body"]), START_PAGE)

        # The header names the start origin, not "*": a page of the app host on
        # another port stays in the window but may not read the local origin.
        mark = self.server.report_count()
        self.server.run_js("location.href = 'http://%s:%d/dashboard'" % (APP_HOST, PORT + 1), wait=False)
        self.server.wait_loaded("/dashboard", APP_HOST, after=mark)
        self.assertEqual(self.server.eval("location.port"), str(PORT + 1))
        self.assertIn("error", self.fetch("orvan://localhost/"))
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
