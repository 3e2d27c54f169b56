"""The rig checked against the plain engine window (bench/bare_engine.c).

These prove that what the Orvanel tests rely on really holds with WebKitGTK
under Xvfb and openbox (and, where the class says so, under sway on
Wayland): the engine uses the environment's proxy (so the fixture server
sees every request, and https hosts as CONNECT), the recorder
is the desktop's default program, window geometry and state can be read and
driven from outside, real clicks reach the page, and downloads land where the
tests look for them.
"""

import http.client
import json
import os
import unittest

import harness
import rig
from fixture import FixtureServer, Response, page

BARE_TITLE = "Bare engine"


class BareEngineTest(harness.SessionTest):

    def setUp(self):
        if not harness.BARE_ENGINE:
            self.skipTest("ORV_E2E_BARE_ENGINE is not set")
        super().setUp()
        self.origin = "http://%s:%d" % (harness.APP_HOST, self.server.port)

    def open(self, path="/dashboard"):
        prog = self.session.launch([harness.BARE_ENGINE, self.origin + path])
        wid = self.session.wait_window(BARE_TITLE, harness.START_TIMEOUT, pid=prog.pid)
        self.server.wait_loaded(path, harness.APP_HOST, timeout=harness.START_TIMEOUT)
        return prog, wid

    def close(self, prog, wid):
        self.session.close_window(wid)
        self.assertEqual(prog.wait(harness.EXIT_TIMEOUT), 0)


@harness.also_on_wayland("test_requests_for_any_host_reach_the_fixture_through_the_proxy")
class ProxyAndDriverTest(BareEngineTest):

    def test_requests_for_any_host_reach_the_fixture_through_the_proxy(self):
        prog, wid = self.open()
        first = self.server.seen(lambda r: r["path"] == "/dashboard")[0]
        self.assertTrue(first["proxied"], "the request was not in proxy (absolute) form")
        self.assertEqual((first["host"], first["port"]), (harness.APP_HOST, self.server.port))
        # the driver runs script in the page and returns its value
        self.assertEqual(self.server.eval("location.href"), self.origin + "/dashboard")
        self.assertEqual(self.server.eval("6 * 7"), "42")
        # a frame on a foreign host is fetched through the proxy too
        self.server.eval("var f = document.createElement('iframe');"
                         "f.src = 'http://frame.example.test/inner'; document.body.appendChild(f); 'ok'")
        self.server.wait_request(lambda r: r["host"] == "frame.example.test" and r["path"] == "/inner")
        # an https host arrives as CONNECT host:443
        self.server.run_js("location.href = 'https://checkout.stripe.com/c/pay'", wait=False)
        self.server.wait_request(lambda r: r["method"] == "CONNECT" and r["host"] == "checkout.stripe.com"
                                 and r["port"] == 443)
        self.close(prog, wid)

    def test_a_real_click_on_a_link_navigates(self):
        self.server.route("/dashboard", page(
            "<a id='l' href='/clicked' style='position:fixed;left:0;top:0;width:600px;height:200px;"
            "display:block;font-size:40px'>go</a>"))
        prog, wid = self.open()
        g = self.session.geometry(wid)
        self.session.click(g["inner_x"] + 300, g["inner_y"] + 100)
        self.server.wait_loaded("/clicked")
        self.close(prog, wid)


class RecorderTest(harness.SessionTest):

    def test_the_recorder_is_the_default_program_for_each_scheme(self):
        urls = ["http://example.test/a?b=c#d", "https://example.test/x", "mailto:someone@example.test",
                "tel:+351210000000"]
        for url in urls:
            self.session.run(["gio", "open", url])
        for url in urls:
            self.session.wait_recorded(url)
        self.assertEqual(sorted(self.session.recorded()), sorted(urls))


class WindowControlTest(BareEngineTest):

    def test_geometry_and_state_are_read_and_driven_from_outside(self):
        prog, wid = self.open()
        s = self.session
        g = s.geometry(wid)
        self.assertEqual((g["width"], g["height"]), (1280, 840))
        left, _, top, _ = s.frame_extents(wid)
        self.assertEqual((g["inner_x"] - g["x"], g["inner_y"] - g["y"]), (left, top))
        self.assertEqual(s.active_window(), wid)
        s.move(wid, 200, 150)
        s.wait_geometry(wid, x=200, y=150)
        s.resize(wid, 900, 700)
        s.wait_geometry(wid, x=200, y=150, width=900, height=700)
        s.maximize(wid)
        s.wait_state(wid, present=["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"])
        s.maximize(wid, False)
        s.wait_state(wid, absent=["_NET_WM_STATE_MAXIMIZED_VERT"])
        s.wait_geometry(wid, x=200, y=150, width=900, height=700)
        s.minimize(wid)
        s.wait_state(wid, present=["_NET_WM_STATE_HIDDEN"])
        s.activate(wid)
        s.wait_state(wid, absent=["_NET_WM_STATE_HIDDEN"])
        rig.wait_for(lambda: s.active_window() == wid, 5, "the window to be active")
        self.assertEqual(s.title(wid), BARE_TITLE)
        shot = s.screenshot(os.path.join(s.dir, "shot.png"))
        self.assertGreater(os.path.getsize(shot), 1000)
        self.close(prog, wid)


ATTACHMENT = Response(b"payload", "application/octet-stream",
                      {"Content-Disposition": 'attachment; filename="proposed-name.txt"'})


class WaylandWindowsTest(BareEngineTest):
    session_class = rig.WaylandSession

    def test_windows_their_app_ids_size_and_focus_are_read_and_driven_from_outside(self):
        # What the Wayland tests rely on: a window is found by title and pid,
        # keeps the size it asks for and takes the size it is given, the focus
        # moves where the compositor is told, and a close request ends it.
        prog, wid = self.open()
        self.assertEqual(self.session.app_id(wid), "bare_engine")
        self.assertEqual(self.session.active_window(), wid)
        self.session.resize(wid, 700, 500)
        self.session.wait_geometry(wid, width=700, height=500)
        other, other_wid = self.open("/other")
        rig.wait_for(lambda: self.session.active_window() == other_wid, 5, "the new window to have the focus")
        self.session.activate(wid)
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the focus to come back")
        self.close(other, other_wid)
        self.close(prog, wid)


class EngineDownloadTest(BareEngineTest):

    def test_downloads_land_in_the_xdg_download_folder(self):
        self.server.route("/dl/cd", ATTACHMENT)
        prog, wid = self.open()
        self.server.run_js("location.href = '/dl/cd'", wait=False)
        target = os.path.join(self.session.downloads, "proposed-name.txt")
        rig.wait_for(lambda: _content(target) == b"payload", 10, target)
        self.close(prog, wid)


class EngineDefaultDownloadTest(BareEngineTest):
    downloads = False

    def test_without_a_download_folder_the_engine_saves_in_home(self):
        self.server.route("/dl/cd", ATTACHMENT)
        prog, wid = self.open()
        self.server.run_js("location.href = '/dl/cd'", wait=False)
        target = os.path.join(self.session.home, "proposed-name.txt")
        rig.wait_for(lambda: _content(target) == b"payload", 10, target)
        self.close(prog, wid)


def _content(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


if __name__ == "__main__":
    unittest.main()


class DriverDeliveryTest(unittest.TestCase):
    """The driver's command channel, spoken to as a page speaks to it. It
    attacks the loss that made navigation tests flaky: a navigation that
    aborts the page's poll just as a command is written to it."""

    def setUp(self):
        self.server = FixtureServer().start()
        self.addCleanup(self.server.stop)

    def poll(self, token):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            conn.request("GET", "/__next?token=" + token)
            r = conn.getresponse()
            body = r.read()
            return json.loads(body)["id"] if r.status == 200 else None
        finally:
            conn.close()

    def report(self, token, cid):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            conn.request("POST", "/__report", json.dumps({"kind": "result", "id": cid, "token": token, "ok": True}))
            conn.getresponse().read()
        finally:
            conn.close()

    def test_a_command_whose_result_was_not_heard_is_handed_to_its_page_again_and_to_no_other(self):
        self.server.run_js("first", wait=False)
        self.server.run_js("second", wait=False)
        first = self.poll("page-a")
        # The answer never reached the page: it polls again, and gets the same.
        self.assertEqual(self.poll("page-a"), first)
        # Another page (the next one loaded) is not given a command that may have run.
        second = self.poll("page-b")
        self.assertNotEqual(second, first)
        # Once the result is heard, the page gets what comes next, or nothing.
        self.report("page-a", first)
        self.assertIsNone(self.poll("page-a"))
        self.report("page-b", second)
        self.assertIsNone(self.poll("page-b"))
