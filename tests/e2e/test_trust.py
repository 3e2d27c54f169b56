"""The window's trust boundary, attacked as a hostile page or frame would.

Only the application's host and the three fixed hosts may ever be the page
shown in the window; frames never act for the window (they open no program);
the page bridge answers only documents the window keeps, and a flood of
requests without the key costs nothing; and without its web-process guard the
program shows no page at all.

Foreign pages here carry a beacon: wherever their script runs, it reports its
own address, whether it is the top document and what the bridge answers it,
to the fixture's report path. A beacon from a foreign top document is the
break these tests look for.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
import rig
from fixture import Response, bridge_flood_page, page
from harness import APP_HOST, APP_ORIGIN, PORT, TITLE

REPORT_URL = APP_ORIGIN + "/__report"

# Frames are placed over the top-left of the page so that a real click lands
# on their button.
FRAME = ("<iframe id='%s' src='%s' style='position:fixed;left:0;top:%dpx;width:900px;height:300px;"
         "border:0'></iframe>")


def beacon(kind):
    """Script that reports where it runs and what the bridge answers it."""
    return """<script>(function () {
  function send(o) {
    o.kind = %s; o.href = String(location.href); o.top = (window.top === window);
    try { fetch(%s, {method: 'POST', mode: 'no-cors', body: JSON.stringify(o)}); } catch (e) {}
  }
  send({stage: 'script'});
  var b = window.__ORVAN_BRIDGE__;
  if (b) b.invoke('greet', {}).then(
      function (v) { send({stage: 'bridge', answer: 'resolved ' + JSON.stringify(v)}); },
      function (e) { send({stage: 'bridge', answer: String(e && e.message !== undefined ? e.message : e)}); });
})();</script>""" % (json.dumps(kind), json.dumps(REPORT_URL))


def script_string(text):
    """`text` as a JavaScript string literal that can stand inside a <script>."""
    return json.dumps(text).replace("</", "<\\/")


def button_page(handler_js, kind):
    """A frame's page: one big button running handler_js when clicked, plus a beacon."""
    return ("<!doctype html><html><body style='margin:0'>%s"
            "<button id='b' style='width:900px;height:300px;font-size:40px'>go</button>"
            "<script>document.getElementById('b').onclick = function () { %s };</script>"
            "</body></html>" % (beacon(kind), handler_js)).encode()


class TrustTest(harness.OrvanelTest):

    def start_with(self, body):
        self.server.route("/dashboard", page(body, title="Dashboard"))
        self.prog, self.wid = self.start_app()
        self.token = self.server.eval("window.__fixtureToken")

    def click_frame(self, top=0):
        g = self.session.geometry(self.wid)
        self.session.click(g["inner_x"] + 450, g["inner_y"] + top + 150)

    def beacons(self, kind, top=None):
        return [r for r in self.server.reports
                if r.get("kind") == kind and (top is None or r.get("top") == top)]

    def assert_page_stayed(self):
        """The dashboard's own document is still the page shown."""
        self.assertEqual(self.server.eval("location.href"), APP_ORIGIN + "/dashboard")
        self.assertEqual(self.server.eval("window.__fixtureToken"), self.token)

    def assert_no_foreign_top(self, kind):
        self.assertEqual(self.beacons(kind, top=True), [], "a foreign document became the window's page")

    def control(self, n=0):
        """A top-level navigation that must reach the mail program: once it has,
        anything the attack set off before it has had its chance to happen."""
        address = "mailto:control-%d@orvan.test" % n
        self.server.run_js("location.href = %r" % address, wait=False)
        self.session.wait_recorded(address)
        return address


class CachedForeignPageTest(TrustTest):
    """A foreign page that the engine holds in its cache (from a frame) must not
    become the window's page when the main frame is sent to its address."""

    WIDGET = "http://c2.test/widget"

    def setUp(self):
        super().setUp()
        cached = Response(button_page("top.location = location.href;", "cached"),
                          headers={"Cache-Control": "max-age=3600"})
        self.server.route("/widget", cached, host="c2.test")
        self.start_with(FRAME % ("w", self.WIDGET, 0))
        self.server.wait_request(lambda r: r["host"] == "c2.test" and r["path"] == "/widget")
        self.server.wait_report(lambda r: r.get("kind") == "cached" and r.get("stage") == "script")
        rig.wait_for(self.widget_cached, 15, "the engine's cache to hold %s" % self.WIDGET)

    def widget_cached(self):
        """The engine's disk cache, in the program's profile, has a record of the widget."""
        root = os.path.join(self.session.data, harness.APP_ID, "cache")
        for folder, _, names in os.walk(root):
            for name in names:
                try:
                    with open(os.path.join(folder, name), "rb") as f:
                        if self.WIDGET.encode() in f.read():
                            return True
                except OSError:     # a record being written or replaced
                    pass
        return False

    def test_the_dashboard_sending_the_window_to_a_cached_foreign_page(self):
        self.server.run_js("location.href = %r" % self.WIDGET, wait=False)
        self.session.wait_recorded(self.WIDGET)
        self.settle(2.0)
        self.assert_no_foreign_top("cached")
        self.assert_page_stayed()
        self.assertEqual(self.session.recorded(), [self.WIDGET])

    def test_the_cached_frame_sending_the_window_to_itself(self):
        self.click_frame()
        self.session.wait_recorded(self.WIDGET)
        self.settle(2.0)
        self.assert_no_foreign_top("cached")
        self.assert_page_stayed()
        self.assertEqual(self.session.recorded(), [self.WIDGET])


BLOB_HTML = "<!doctype html><title>blob</title>%s<p>taken over</p>"


class BlobAndDataTest(TrustTest):

    def test_a_foreign_frame_cannot_put_its_blob_document_at_the_top(self):
        handler = ("var html = %s; top.location = URL.createObjectURL(new Blob([html], {type: 'text/html'}));"
                   % script_string(BLOB_HTML % beacon("foreign-blob")))
        self.server.route("/frame", button_page(handler, "h1-frame"), host="h1.test")
        self.start_with(FRAME % ("f", "http://h1.test/frame", 0))
        self.server.wait_report(lambda r: r.get("kind") == "h1-frame")
        self.click_frame()
        self.click_frame()
        self.settle(1.0)
        self.assert_page_stayed()
        self.control()
        self.assert_no_foreign_top("foreign-blob")
        self.assert_page_stayed()
        self.assertEqual(len(self.session.recorded()), 1, "a refused blob: address was opened outside")

    def test_the_applications_own_blob_document_is_kept_and_answered(self):
        self.start_with("")
        html = BLOB_HTML % beacon("own-blob")
        self.server.run_js("location.href = URL.createObjectURL(new Blob([%s], {type: 'text/html'}))"
                           % json.dumps(html), wait=False)
        answer = self.server.wait_report(lambda r: r.get("kind") == "own-blob" and r.get("stage") == "bridge")
        self.assertTrue(answer["top"])
        self.assertTrue(answer["href"].startswith("blob:" + APP_ORIGIN + "/"), answer["href"])
        self.assertEqual(answer["answer"], "Command greet not allowed by ACL")

    def test_a_top_level_data_document_is_never_shown_nor_opened(self):
        self.start_with("")
        html = BLOB_HTML % beacon("data-top")
        self.server.run_js("location.href = 'data:text/html,' + encodeURIComponent(%s)" % json.dumps(html),
                           wait=False)
        # Once the refused load has ended (a navigation started while it is
        # under way is dropped by the engine, as in any browser) ...
        self.settle(1.0)
        self.assert_page_stayed()
        self.control()
        self.assertEqual(self.beacons("data-top"), [])
        self.assert_page_stayed()
        self.assertEqual(len(self.session.recorded()), 1)


class FramesLaunchNothingTest(TrustTest):

    def test_frames_never_open_programs(self):
        # The looper reports when it has made its last attempt, once the
        # attempts have settled: a report sent while one of them is under way
        # may be cancelled with it.
        looper = ("<!doctype html><script>var n = 0; var t = setInterval(function () {"
                  " if (n > 40) { clearInterval(t); setTimeout(function () {"
                  " fetch(%s, {method: 'POST', mode: 'no-cors', keepalive: true,"
                  " body: JSON.stringify({kind: 'looper', stage: 'done'})}); }, 300); return; }"
                  " location.href = 'mailto:loop-' + (n++) + '@orvan.test'; }, 50);</script>" % json.dumps(REPORT_URL))
        self.server.route("/looper", Response(looper), host="h2.test")
        self.start_with("".join([
            "<iframe src='mailto:frame@orvan.test'></iframe>",
            "<iframe src='tel:+351210000001'></iframe>",
            "<iframe src='http://h2.test/looper'></iframe>",
            "<iframe srcdoc=\"<a id=a href='tel:+351210000002'>x</a><script>document.getElementById('a')"
            ".click(); location.href='mailto:srcdoc@orvan.test';</script>\"></iframe>",
        ]))
        self.server.wait_report(lambda r: r.get("kind") == "looper" and r.get("stage") == "done", timeout=20,
                                what="the looping frame's last attempt")
        # The main frame's own navigation is put to the rule exactly once.
        control = self.control()
        self.settle(1.0)
        self.assertEqual(self.session.recorded(), [control])
        self.assert_page_stayed()


class RedirectTest(TrustTest):
    """A redirect from the application's host to an address the window cannot
    show leaves the window on the page it showed, not on a blank, frozen or
    error page. (The engine freezes the page for a redirect to file:, so that
    one comes back as the same address loaded again.)"""

    def test_redirects_to_file_data_and_javascript_leave_the_page_it_showed(self):
        targets = {"/to-file": "file:///etc/hostname",
                   "/to-data": "data:text/html,<p>data</p>",
                   "/to-javascript": "javascript:alert(1)"}
        for path, location in targets.items():
            self.server.route(path, Response(b"", status=302, headers={"Location": location}))
        self.start_with("")
        for n, path in enumerate(targets):
            with self.subTest(path=path):
                self.server.run_js("location.href = %r" % path, wait=False)
                self.server.wait_request(lambda r, p=path: r["path"] == p)
                # The fixture's own page answers, at the address it had: not
                # an error page, and not a frozen one.
                self.assertEqual(self.server.eval("location.href", timeout=15), APP_ORIGIN + "/dashboard")
                # A frozen page is loaded again a moment after the cancel; a
                # navigation started before that would be dropped with it.
                self.settle(1.0)
                self.control(n)
        self.assertEqual(self.session.recorded(), ["mailto:control-%d@orvan.test" % n for n in range(3)])


class BridgeFloodTest(TrustTest):

    def flood_frame(self, seconds):
        self.server.route("/flood", Response(bridge_flood_page(seconds * 1000, REPORT_URL)), host="h3.test")
        self.server.run_js("var f = document.createElement('iframe'); f.src = 'http://h3.test/flood';"
                           "document.body.appendChild(f); 'ok'")
        return self.server.wait_report(lambda r: r.get("kind") == "flood", timeout=seconds + 30)

    def test_a_key_less_flood_is_dropped_with_collapsed_lines(self):
        self.start_with("")
        started = time.monotonic()
        done = self.flood_frame(6)
        elapsed = time.monotonic() - started
        self.assertTrue(done["has"], "the frame could not reach the message handler")
        self.assertGreater(done["sent"], 1000)
        self.control()
        self.settle(1.5)
        lines = [l for l in self.prog.stderr().splitlines() if "page bridge" in l]
        self.assertTrue(lines, "no line for the dropped requests")
        self.assertLessEqual(len(lines), elapsed + 3, "more than one line a second: %s" % lines[:5])
        counts = [int(w) for l in lines for w in l.split() if w.isdigit()]
        self.assertLessEqual(sum(counts), done["sent"])
        self.assertGreater(sum(counts), done["sent"] // 2, lines)
        # The page that was flooded from is still answered, and still shown.
        self.assertEqual(self.server.eval("window.__ORVAN_BRIDGE__.invoke('greet', {})"
                                          ".catch(function (e) { return String(e.message); })"),
                         "Command greet not allowed by ACL")
        self.assert_page_stayed()
        self.close_app(self.prog, self.wid)

    def test_a_full_standard_error_pipe_never_stops_the_program(self):
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        self.server.route("/dashboard", page("", title="Dashboard"))
        mark = self.server.report_count()
        proc = subprocess.Popen([harness.PROGRAM], env=self.session.env, cwd=self.session.home,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=write_end,
                                start_new_session=True)
        os.close(write_end)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.wid = self.session.wait_window(TITLE, harness.START_TIMEOUT, pid=proc.pid)
        self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=harness.START_TIMEOUT)
        self.token = self.server.eval("window.__fixtureToken")
        # Nobody reads the pipe from here on: fill what is left of it.
        filler = os.open("/proc/%d/fd/2" % proc.pid, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                os.write(filler, b"x" * 4096)
        except BlockingIOError:
            pass
        finally:
            os.close(filler)
        self.flood_frame(3)
        self.assert_page_stayed()
        self.session.close_window(self.wid)
        self.assertEqual(proc.wait(harness.EXIT_TIMEOUT), 0)


class FailClosedTest(harness.OrvanelTest):
    """Without its web-process guard the program must show nothing."""

    def copy_program(self, extension):
        folder = tempfile.mkdtemp(prefix="orv-copy-", dir=self.session.dir)
        source = os.path.dirname(harness.PROGRAM)
        for name in os.listdir(source):
            path = os.path.join(source, name)
            if name == "icons" or (os.path.isfile(path) and (name.endswith(".so") or path == harness.PROGRAM)):
                (shutil.copytree if os.path.isdir(path) else shutil.copy2)(path, os.path.join(folder, name))
        if extension is not None:
            os.makedirs(os.path.join(folder, "web-extensions"))
            with open(os.path.join(folder, "web-extensions", "orvan-web-extension.so"), "wb") as f:
                f.write(extension)
        return os.path.join(folder, os.path.basename(harness.PROGRAM))

    def test_a_missing_or_broken_extension_fails_the_setup(self):
        for what, extension in (("missing", None), ("broken", b"\x7fELF not really a module")):
            with self.subTest(extension=what):
                prog = self.session.launch([self.copy_program(extension)], name="copy-%s" % what)
                status = prog.wait(harness.START_TIMEOUT)
                self.assertEqual(status, 1, prog.stderr())
                self.assertIn("Failed to setup app: error encountered during setup hook: ", prog.stderr())
                self.assertEqual(self.session.windows(TITLE), [])
        self.assertFalse(self.server.seen(lambda r: r["host"] == APP_HOST), "a page was requested")

    def test_the_web_process_runs_in_a_sandbox_of_its_own(self):
        prog, wid = self.start_app()

        pids = rig.wait_for(lambda: rig.web_processes(prog.pid), 10, "the web process")
        own = os.readlink("/proc/%d/ns/mnt" % prog.pid)
        for pid in pids:
            self.assertNotEqual(os.readlink("/proc/%d/ns/mnt" % pid), own, "web process %d is not sandboxed" % pid)
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
