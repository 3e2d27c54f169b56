"""One copy per user: a second launch hands off to the first and exits."""

import os
import time
import unittest

import harness
import rig
from harness import TITLE


class SingleInstanceTest(harness.OrvanelTest):

    def test_a_second_launch_exits_at_once_and_brings_the_first_window_back(self):
        first, wid = self.start_app()
        self.session.minimize(wid)
        self.session.wait_state(wid, present=["_NET_WM_STATE_HIDDEN"])
        requests_before = len(self.server.seen())

        second = self.launch(["--second", "a|b", "c"], name="second")
        status = second.wait(5)
        took = second.ended - second.started
        self.assertEqual(status, 0, second.stderr())
        self.assertLess(took, 1.0, "the hand-off took %.2fs" % took)

        self.session.wait_state(wid, absent=["_NET_WM_STATE_HIDDEN"])
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the first window to be active")
        self.assertEqual([w[0] for w in self.session.windows(TITLE)], [wid])
        self.assertTrue(first.running())
        # the second copy loaded nothing and did not touch the state file
        self.assertEqual(len(self.server.seen()), requests_before)
        self.assertFalse(os.path.exists(self.state_path))

        self.close_app(first, wid)
        # with the first copy gone, the next launch is a first copy again
        third, wid3 = self.start_app()
        self.assertEqual(len(self.session.windows(TITLE)), 1)
        self.close_app(third, wid3)

    def test_a_second_launch_while_the_window_is_behind_another_brings_it_to_the_front(self):
        first, wid = self.start_app()
        other = self.session.launch([harness.BARE_ENGINE, harness.APP_ORIGIN + "/elsewhere"], name="other") \
            if harness.BARE_ENGINE else None
        if other is None:
            self.skipTest("ORV_E2E_BARE_ENGINE is not set")
        other_wid = self.session.wait_window("Bare engine", harness.START_TIMEOUT, pid=other.pid)
        self.session.activate(other_wid)
        rig.wait_for(lambda: self.session.active_window() == other_wid, 5, "the other window to be active")
        second = self.launch(name="second")
        self.assertEqual(second.wait(5), 0)
        rig.wait_for(lambda: self.session.active_window() == wid, 5, "the first window to be active")
        time.sleep(0.2)
        self.close_app(first, wid)


if __name__ == "__main__":
    unittest.main()
