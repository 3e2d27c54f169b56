"""An application that cannot be reached.

The fixture is the application's server and the engine's proxy at once, so
stopping it is the server going down (the connection is refused); a route that
closes the connection without a word is a server that drops it; one that
holds the request is a server that accepts and never answers; and a launch
that does not go through the proxy for the application's host has to look its
name (a .test name) up, which fails. What the window shows is read off the
screen (tesseract), as a user reads it; what the program tries is seen at the
server.
"""

import os
import re
import subprocess
import threading
import time
import unittest

import fixture
import harness
import rig
from fixture import NoAnswer, Response, page
from harness import APP_HOST, APP_ORIGIN, PORT

DASHBOARD = APP_ORIGIN + "/dashboard"
BUTTON_BLUE = "#2f6fde"     # the light page's button


def squeeze(text):
    """Text as OCR gives it, with the spacing, the case and the punctuation
    made plain."""
    return re.sub(r"[\W_]+", " ", text).strip().lower()


class Flaky:
    """A route that drops the connection (or holds it) until told to answer,
    and keeps the time of every request."""

    def __init__(self, answer, fail=NoAnswer()):
        self.answer = Response(answer) if isinstance(answer, bytes) else answer
        self.fail = fail
        self.failing = True
        self.times = []
        self.lock = threading.Lock()

    def __call__(self, request):
        with self.lock:
            self.times.append(time.monotonic())
            failing = self.failing
        if not failing:
            return self.answer
        if callable(self.fail):
            return self.fail()
        return self.fail

    def count(self):
        with self.lock:
            return len(self.times)


class OfflinePageTest(harness.OrvanelTest):

    def setUp(self):
        super().setUp()
        self.dashboard = page("<h1>Dashboard</h1><p><a id=r href='/dashboard/reports'>Reports</a></p>",
                              title="Dashboard")
        self.server.route("/dashboard", self.dashboard)

    # -- what the user sees ------------------------------------------------
    def shot(self, wid, path):
        g = self.session.geometry(wid)
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (g["width"], g["height"], g["inner_x"], g["inner_y"]), path],
                       env=self.session.env, check=True, timeout=20, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return g

    def words(self, wid):
        """The words on the window, read off the screen, with their boxes in
        screen coordinates: [(text, x, y, w, h)]."""
        path = os.path.join(self.session.dir, "screen-%d.png" % time.monotonic_ns())
        g = self.shot(wid, path)
        big = path + ".big.png"
        subprocess.run(["convert", path, "+repage", "-resize", "200%", big], check=True, timeout=30)
        out = subprocess.run(["tesseract", big, "-", "tsv"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace")
        found = []
        for line in out.splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) == 12 and cols[11].strip():
                found.append((cols[11].strip(), g["inner_x"] + int(cols[6]) // 2, g["inner_y"] + int(cols[7]) // 2,
                              int(cols[8]) // 2, int(cols[9]) // 2))
        return found

    def text(self, wid):
        return squeeze(" ".join(w[0] for w in self.words(wid)))

    def wait_text(self, wid, *wanted, timeout=20):
        """Waits until every one of `wanted` is on the screen; returns the text."""
        seen = [""]

        def shows():
            seen[0] = self.text(wid)
            return all(squeeze(w) in seen[0] for w in wanted) and seen[0]
        try:
            return rig.wait_for(shows, timeout, "the window to show %r" % (wanted,), interval=0.5)
        except (TimeoutError, RuntimeError) as e:
            raise AssertionError("%s; it shows: %r%s" % (e, seen[0], self.program_state()))

    def assert_failure_page(self, wid, reason, address=DASHBOARD, timeout=20):
        text = self.wait_text(wid, "This page cannot be reached", reason, timeout=timeout)
        self.wait_button(wid, "Retry", timeout=5)
        # The address is written out (OCR may break it at its punctuation).
        self.assertIn(squeeze(address.split("://", 1)[1]).replace(" ", ""), text.replace(" ", ""))
        return text

    def button(self, wid):
        """The page's button as a user sees it, a blue box with a light label:
        (label, centre x, centre y) on the screen, or None."""
        path = os.path.join(self.session.dir, "button-%d.png" % time.monotonic_ns())
        g = self.shot(wid, path)
        box = subprocess.run(["convert", path, "+repage", "-fuzz", "8%", "-fill", "white", "+opaque", BUTTON_BLUE,
                              "-format", "%@", "info:"], stdout=subprocess.PIPE, check=True,
                             timeout=30).stdout.decode()
        m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip())
        if not m or int(m.group(1)) < 30 or int(m.group(2)) < 15:
            return None
        w, h, x, y = (int(v) for v in m.groups())
        label = path + ".label.png"
        # The light label read as dark text on white.
        subprocess.run(["convert", path, "+repage", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        "-colorspace", "gray", "-threshold", "75%", "-negate", "-resize", "400%",
                        "-bordercolor", "white", "-border", "30", label], check=True, timeout=30)
        text = subprocess.run(["tesseract", label, "-", "--psm", "7"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace")
        return squeeze(text), g["inner_x"] + x + w // 2, g["inner_y"] + y + h // 2

    def wait_button(self, wid, label, timeout=20):
        seen = [None]

        def found():
            seen[0] = self.button(wid)
            return seen[0] if seen[0] and squeeze(label) in seen[0][0] else None
        try:
            return rig.wait_for(found, timeout, "a %r button" % label, interval=0.5)
        except (TimeoutError, RuntimeError) as e:
            raise AssertionError("%s; the button seen: %r%s" % (e, seen[0], self.program_state()))

    def click_button(self, wid, label):
        _, x, y = self.wait_button(wid, label)
        self.session.click(x, y)

    # -- servers that come and go ------------------------------------------
    def stop_server(self):
        self.server.stop()

    def start_server(self):
        """The server (and proxy) back on its port, serving the dashboard."""
        self.server = fixture.FixtureServer(PORT).start()
        self.addCleanup(self.server.stop)
        self.server.route("/dashboard", self.dashboard)
        return self.server

    def launch_with(self, **env):
        saved = self.session.env
        self.session.env = dict(saved, **env)
        try:
            prog = self.launch()
        finally:
            self.session.env = saved
        wid = self.session.wait_window(harness.TITLE, harness.START_TIMEOUT, pid=prog.pid)
        self.prog = prog
        return prog, wid

    def program_state(self):
        prog = getattr(self, "prog", None)
        if prog is None:
            return ""
        return "; the program %s; its stderr: %s" % ("runs" if prog.running() else "has ended (%s)" % prog.proc.poll(),
                                                     prog.stderr()[-1500:])

    # -- the tests -----------------------------------------------------------
    def test_server_down_at_start_comes_back_by_itself(self):
        self.stop_server()
        prog, wid = self.launch_with()
        # Today's break: the engine's one line, "Could not connect to ...", and nothing more.
        self.assert_failure_page(wid, "The server refused the connection.")
        self.start_server()
        # Retries come 2, 4, 8 s apart: the next is at most 8 s away now.
        self.server.wait_loaded("/dashboard", APP_HOST, timeout=15)
        self.assertEqual(self.server.eval(harness.INVOKE_GREET), "Command greet not allowed by ACL")
        self.close_app(prog, wid)

    def test_server_gone_mid_use_and_back(self):
        prog, wid = self.start_app()
        self.prog = prog
        self.stop_server()
        self.session.key("F5")
        self.assert_failure_page(wid, "The server refused the connection.")
        self.start_server()
        self.server.wait_loaded("/dashboard", APP_HOST, timeout=15)
        self.close_app(prog, wid)

    def test_retries_back_off_and_start_over_after_a_success(self):
        flaky = Flaky(self.dashboard)
        self.server.route("/dashboard", flaky)
        prog, wid = self.launch_with()
        self.assert_failure_page(wid, "The connection to the server was lost")
        rig.wait_for(lambda: flaky.count() >= 4, 30, "three retries")
        flaky.failing = False
        mark = self.server.report_count()
        self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=25)
        gaps = [b - a for a, b in zip(flaky.times, flaky.times[1:])]
        # The first load, then retries 2, 4 and 8 s after each failure (the
        # page takes a moment to show; timers are whole seconds).
        for gap, pause in zip(gaps, (2, 4, 8, 16)):
            self.assertGreaterEqual(gap, pause - 0.2, gaps)
            self.assertLess(gap, pause + 2.5, gaps)

        # A success starts the pauses over: the next failure is retried after 2 s.
        again = Flaky(page("<h1>Reports</h1>", title="Reports"))
        self.server.route("/dashboard/reports", again)
        self.server.run_js("location.href = '/dashboard/reports'", wait=False)
        rig.wait_for(lambda: again.count() >= 2, 15, "the first retry")
        again.failing = False
        self.assertLess(again.times[1] - again.times[0], 2 + 2.5)
        self.server.wait_loaded("/dashboard/reports", APP_HOST, timeout=15)
        self.close_app(prog, wid)

    def test_a_server_that_never_answers_times_out_after_30_seconds(self):
        release = threading.Event()
        self.addCleanup(release.set)

        def hold():
            release.wait(45)
            return NoAnswer()
        silent = Flaky(self.dashboard, fail=hold)
        self.server.route("/dashboard", silent)
        prog, wid = self.launch_with()
        rig.wait_for(lambda: silent.count() >= 1, 20, "the first request")
        started = silent.times[0]
        # Today's break: a blank window for minutes.
        self.assert_failure_page(wid, "The server did not answer in time.", timeout=50)
        self.assertGreaterEqual(time.monotonic() - started, 29)
        # The server comes to: what it held is dropped, and it answers from now on.
        silent.failing = False
        release.set()
        self.server.wait_loaded("/dashboard", APP_HOST, timeout=20)
        self.close_app(prog, wid)

    def test_a_name_that_does_not_resolve(self):
        # The application's host past the proxy: its .test name is looked up, and fails.
        prog, wid = self.launch_with(no_proxy=APP_HOST, NO_PROXY=APP_HOST)
        self.assert_failure_page(wid, "name could not be found", timeout=40)
        self.assertTrue(prog.running())
        self.close_app(prog, wid)

    def test_http_error_statuses_stay_the_applications_pages(self):
        missing = page("<h1>No such page</h1>", title="Missing")
        self.server.route("/dashboard", Response(missing, status=404))
        self.server.route("/dashboard/broken", Response(page("<h1>Broken</h1>"), status=500))
        prog, wid = self.start_app()
        self.prog = prog
        self.server.run_js("location.href = '/dashboard/broken'", wait=False)
        self.server.wait_loaded("/dashboard/broken", APP_HOST)
        self.settle(4)     # past the first retry's pause: nothing is tried again
        self.assertEqual(len(self.server.seen(lambda r: r["path"] == "/dashboard")), 1)
        self.assertEqual(len(self.server.seen(lambda r: r["path"] == "/dashboard/broken")), 1)
        self.assertNotIn("cannot be reached", self.text(wid))
        self.close_app(prog, wid)

    def test_the_retry_button_loads_the_page_now(self):
        flaky = Flaky(self.dashboard)
        self.server.route("/dashboard", flaky)
        prog, wid = self.launch_with()
        self.assert_failure_page(wid, "The connection to the server was lost")
        rig.wait_for(lambda: flaky.count() >= 3, 20, "two retries")    # the next is 8 s away
        self.assert_failure_page(wid, "The connection to the server was lost")
        flaky.failing = False
        mark = self.server.report_count()
        clicked = time.monotonic()
        self.click_button(wid, "Retry")
        self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=10)
        self.assertLess(time.monotonic() - clicked, 5, "the page came with the automatic retry, not the button")
        self.close_app(prog, wid)

    def test_the_page_speaks_portuguese(self):
        self.stop_server()
        prog, wid = self.launch_with(LANGUAGE="pt_PT")
        text = self.wait_text(wid, "abrir esta", "recusou a", "app.orvan.test")
        self.assertNotIn("cannot be reached", text)
        self.wait_button(wid, "Tentar de nov", timeout=5)
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
