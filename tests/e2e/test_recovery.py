"""A window that outlives its engine.

The engine's web process is killed from outside, as a crash or the kernel's
out-of-memory killer would. The window must come back by itself on the page it
kept last, with every rule still in force (the bridge answers the page with
its key, a foreign address still leaves the window); a page that keeps killing
the engine is given up on after three recoveries a minute, and the user gets a
Reload button instead of a frozen picture.
"""

import json
import os
import signal
import time
import unittest

import harness
import rig
from fixture import page
from harness import APP_HOST, APP_ORIGIN


class DeadEngineTest(harness.OrvanelTest):

    def setUp(self):
        super().setUp()
        self.server.route("/dashboard", page("<h1>Dashboard</h1>", title="Dashboard"))
        self.server.route("/dashboard/reports", page("<h1>Reports</h1>", title="Reports"))
        self.prog, self.wid = self.start_app()

    def web_processes(self):
        return rig.web_processes(self.prog.pid)

    def kill_engine(self):
        """Kills the page's web process; returns the report count before it died."""
        mark = self.server.report_count()
        pids = rig.wait_for(self.web_processes, 10, "a web process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        rig.wait_for(lambda: not set(pids) & set(self.web_processes()), 10, "the web process to die")
        return mark

    def test_the_page_comes_back_with_every_rule_in_force(self):
        self.server.run_js("location.href = %s" % json.dumps(APP_ORIGIN + "/dashboard/reports"), wait=False)
        self.server.wait_loaded("/dashboard/reports", APP_HOST)

        mark = self.kill_engine()
        # Today's break: the window kept a frozen picture and loaded nothing.
        self.server.wait_loaded("/dashboard/reports", APP_HOST, after=mark, timeout=20)

        # The bridge key reached the new web process: the page is answered
        # (refused by the tables), not ignored.
        self.assertEqual(self.server.eval(harness.INVOKE_GREET), "Command greet not allowed by ACL")
        # The navigation rule holds: a foreign address goes to the default program.
        self.server.run_js("location.href = 'https://elsewhere.example/after-crash'", wait=False)
        self.session.wait_recorded("https://elsewhere.example/after-crash")
        self.assertEqual(self.server.eval("location.pathname"), "/dashboard/reports")
        self.assertTrue(self.prog.running())
        self.close_app(self.prog, self.wid)

    def test_a_page_that_keeps_killing_the_engine_gets_a_reload_button(self):
        for n in range(3):
            mark = self.kill_engine()
            self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=20)

        # The fourth death within the minute: no more loads on its own.
        requests_before = len(self.server.seen(lambda r: r["path"] == "/dashboard"))
        self.kill_engine()
        time.sleep(3)   # several times the recovery pause: a reload would have come
        self.assertEqual(len(self.server.seen(lambda r: r["path"] == "/dashboard")), requests_before,
                         "the page was loaded again past the budget")

        # The user asks for it: the Reload button in the middle of the window.
        mark = self.server.report_count()
        g = self.session.geometry(self.wid)
        for below_centre in (30, 50, 70, 90, None):
            if below_centre is None:
                raise AssertionError("the Reload button did not bring the page back")
            self.session.click(g["inner_x"] + g["width"] // 2, g["inner_y"] + g["height"] // 2 + below_centre)
            try:
                self.server.wait_loaded("/dashboard", APP_HOST, after=mark, timeout=3)
                break
            except (AssertionError, TimeoutError):
                pass
        self.assertEqual(self.server.eval(harness.INVOKE_GREET), "Command greet not allowed by ACL")
        self.close_app(self.prog, self.wid)


if __name__ == "__main__":
    unittest.main()
