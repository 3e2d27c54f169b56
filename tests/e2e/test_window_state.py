"""The window comes back with the size, place and state it was closed with."""

import json
import os
import signal
import stat
import time
import unittest

import fixture
import harness
import rig
from test_startup import assert_state_layout

MAX = ["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"]
HIDDEN = ["_NET_WM_STATE_HIDDEN"]
FULL = ["_NET_WM_STATE_FULLSCREEN"]


@harness.also_on_wayland("test_a_resized_window_comes_back_at_its_size")
class WindowStateTest(harness.OrvanelTest):

    def place(self, wid, x, y, width, height):
        self.session.move(wid, x, y)
        self.session.resize(wid, width, height)
        placed = self.session.wait_geometry(wid, x=x, y=y, width=width, height=height)
        # The program records where a window comes to rest, a moment after the
        # window manager's burst of events; a person pauses longer than this.
        time.sleep(0.5)
        return placed

    def reopen(self):
        prog, wid = self.start_app(wait_load=False)
        return prog, wid

    def test_a_pages_full_screen_fills_the_view_and_is_never_saved(self):
        # A page's element in full screen must not take the whole window with
        # it: closed that way, the window came back full-screen at every start.
        self.server.route("/dashboard", fixture.page(
            "<button id=b style='position:fixed;left:0;top:0;width:800px;height:300px'>full screen</button>"
            "<script>document.getElementById('b').onclick = function () {"
            " document.documentElement.requestFullscreen().then(function () { window.entered = true; }); };</script>"))
        prog, wid = self.start_app()
        before = self.session.geometry(wid)
        self.session.click(before["inner_x"] + 400, before["inner_y"] + 150)
        rig.wait_for(lambda: self.server.eval("String(!!document.fullscreenElement)") == "true", 10,
                     "the page's element in full screen")
        self.settle(1.0)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.session.wm_state(wid))
        self.assertEqual(self.session.geometry(wid), before)
        self.session.activate(wid)
        self.session.key("Escape")
        rig.wait_for(lambda: self.server.eval("String(!!document.fullscreenElement)") == "false", 10,
                     "Escape to leave full screen")
        # Closed while the page is in full screen again: nothing of it is kept.
        self.session.click(before["inner_x"] + 400, before["inner_y"] + 150)
        rig.wait_for(lambda: self.server.eval("String(!!document.fullscreenElement)") == "true", 10,
                     "full screen again")
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertFalse(record["fullscreen"])
        prog, wid = self.reopen()
        self.session.wait_geometry(wid, **{k: before[k] for k in ("x", "y", "width", "height")})
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.session.wm_state(wid))
        self.close_app(prog, wid)

    def test_a_moved_and_resized_window_comes_back_there(self):
        prog, wid = self.start_app()
        placed = self.place(wid, 210, 140, 900, 700)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["x"], record["y"], record["width"], record["height"]), (210, 140, 900, 700))
        prog, wid = self.reopen()
        self.session.wait_geometry(wid, **{k: placed[k] for k in ("x", "y", "width", "height")})
        self.close_app(prog, wid)

    def test_a_resized_window_comes_back_at_its_size(self):
        # Where a client cannot place its window (Wayland), its size is still
        # its own: resized by the desktop, it opens at that size again.
        prog, wid = self.start_app()
        self.session.resize(wid, 930, 610)
        self.session.wait_geometry(wid, width=930, height=610)
        self.settle()
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["width"], record["height"]), (930, 610))
        prog, wid = self.reopen()
        self.session.wait_geometry(wid, width=930, height=610)
        self.close_app(prog, wid)

    def test_closed_maximized_comes_back_maximized_over_its_normal_geometry(self):
        prog, wid = self.start_app()
        self.place(wid, 160, 120, 1000, 720)
        self.session.maximize(wid)
        self.session.wait_state(wid, present=MAX)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertTrue(record["maximized"])
        self.assertEqual((record["width"], record["height"], record["prev_x"], record["prev_y"]),
                         (1000, 720, 160, 120))
        prog, wid = self.reopen()
        self.session.wait_state(wid, present=MAX)
        self.session.maximize(wid, False)
        self.session.wait_state(wid, absent=MAX)
        self.session.wait_geometry(wid, x=160, y=120, width=1000, height=720)
        self.close_app(prog, wid)

    def test_closed_minimized_comes_back_normal_where_it_was(self):
        prog, wid = self.start_app()
        self.place(wid, 300, 200, 850, 650)
        self.session.minimize(wid)
        self.session.wait_state(wid, present=HIDDEN)
        self.close_app(prog, wid)
        record = json.loads(self.read_state())["main"]
        self.assertEqual((record["x"], record["y"], record["width"], record["height"]), (300, 200, 850, 650))
        prog, wid = self.reopen()
        self.session.wait_geometry(wid, x=300, y=200, width=850, height=650)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.session.wm_state(wid))
        self.close_app(prog, wid)

    def test_a_program_ended_by_a_signal_saves_the_state(self):
        # Logout and shutdown end programs with these signals.
        for number, sig in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
            with self.subTest(sig.name):
                prog, wid = self.start_app(wait_load=number == 0)
                x, y = 100 + 40 * number, 80 + 30 * number
                self.place(wid, x, y, 880 + 20 * number, 660)
                os.kill(prog.pid, sig)
                self.assertEqual(prog.wait(harness.EXIT_TIMEOUT), 0, prog.stderr()[-2000:])
                record = assert_state_layout(self, self.read_state())
                self.assertEqual((record["x"], record["y"], record["width"], record["height"]),
                                 (x, y, 880 + 20 * number, 660))
                os.remove(self.state_path)

    def test_a_state_file_that_is_a_link_stays_a_link_to_the_new_content(self):
        target = os.path.join(self.session.dir, "kept-elsewhere.json")
        with open(target, "w") as f:
            f.write(record_text(760, 610, 140, 100))
        os.makedirs(os.path.dirname(self.state_path), exist_ok=True)
        os.symlink(target, self.state_path)
        prog, wid = self.start_app(wait_load=False)
        self.session.wait_geometry(wid, x=140, y=100, width=760, height=610)
        self.place(wid, 180, 130, 820, 630)
        self.close_app(prog, wid)
        self.assertTrue(os.path.islink(self.state_path), "the link was replaced")
        self.assertEqual(os.readlink(self.state_path), target)
        with open(target, encoding="utf-8") as f:
            record = assert_state_layout(self, f.read())
        self.assertEqual((record["x"], record["y"], record["width"], record["height"]), (180, 130, 820, 630))


class ScaleAndFullScreenTest(harness.OrvanelTest):
    """The Linux file keeps logical pixels: a scale changed between two runs (a
    new monitor, the desktop's setting) keeps the window's logical size and
    place. GDK_SCALE is the desktop's own setting of the scale under X11."""

    def start_at_scale(self, scale):
        previous = self.session.env.get("GDK_SCALE")
        self.session.env["GDK_SCALE"] = str(scale)
        try:
            return self.start_app(wait_load=False)
        finally:
            if previous is None:
                del self.session.env["GDK_SCALE"]
            else:
                self.session.env["GDK_SCALE"] = previous

    def assert_on_screen(self, wid, g):
        """The whole window, its frame included, is on the screen."""
        _, right, _, bottom = self.session.frame_extents(wid)
        width, height = rig.SCREEN
        self.assertTrue(0 <= g["x"] and 0 <= g["y"] and g["inner_x"] + g["width"] + right <= width
                        and g["inner_y"] + g["height"] + bottom <= height, "off the screen: %s" % g)

    def test_a_window_saved_at_scale_2_keeps_its_logical_size_and_place_at_scale_1(self):
        # Attacks a state kept in device pixels: saved at scale 2, the window
        # came back at scale 1 twice as large, taller than the screen.
        prog, wid = self.start_at_scale(2)
        # X11 counts device pixels: 1400 x 1200 at (200, 0) is 700 x 600 at
        # (100, 0) in the window's logical pixels. (The smallest window, 600
        # logical pixels high, is taller than this screen at scale 2.)
        self.session.move(wid, 200, 0)
        self.session.resize(wid, 1400, 1200)
        self.session.wait_geometry(wid, x=200, y=0, width=1400, height=1200)
        time.sleep(0.5)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["width"], record["height"], record["x"], record["y"], record["scale"]),
                         (700, 600, 100, 0, 2))

        prog, wid = self.start_at_scale(1)
        g = self.session.wait_geometry(wid, x=100, y=0, width=700, height=600)
        self.assert_on_screen(wid, g)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["width"], record["height"], record["x"], record["y"], record["scale"]),
                         (700, 600, 100, 0, 1))

        # And back at scale 2: the same logical width and place in device pixels.
        prog, wid = self.start_at_scale(2)
        self.session.wait_geometry(wid, x=200, y=0, width=1400)
        self.close_app(prog, wid)

    def test_an_older_file_larger_than_the_screen_opens_on_it(self):
        # A file of the version that kept device pixels, saved at scale 2 on a
        # larger monitor: no scale in it. Attacks a window opened larger than
        # the screen and hanging off it, and an older file thrown away.
        self.write_state(record_text(2560, 1680, 400, 200))
        prog, wid = self.start_app(wait_load=False)
        g = self.session.wait_geometry(wid, x=0, y=0)
        self.assert_on_screen(wid, g)
        # Read, not thrown away: larger than the window of a first start.
        self.assertTrue(g["width"] > 1280 and g["height"] > 840, g)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual(record["scale"], 1)
        self.assertTrue(record["width"] <= rig.SCREEN[0] and record["height"] <= rig.SCREEN[1], record)

    def test_leaving_full_screen_after_a_restart_returns_to_the_normal_size(self):
        # Attacks the full screen's size kept as the window's own: closed full
        # screen, the next run's window left full screen at the screen's size
        # (1596 x 973) instead of the size it had before (896 x 673).
        prog, wid = self.start_app(wait_load=False)
        self.session.move(wid, 120, 90)
        self.session.resize(wid, 896, 673)
        self.session.wait_geometry(wid, x=120, y=90, width=896, height=673)
        time.sleep(0.5)
        self.session.fullscreen(wid)
        self.session.wait_state(wid, present=FULL)
        self.session.wait_geometry(wid, width=rig.SCREEN[0], height=rig.SCREEN[1])
        time.sleep(0.5)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertTrue(record["fullscreen"])
        self.assertEqual((record["width"], record["height"], record["x"], record["y"]), (896, 673, 120, 90))

        prog, wid = self.start_app(wait_load=False)
        self.session.wait_state(wid, present=FULL)
        self.session.wait_geometry(wid, width=rig.SCREEN[0], height=rig.SCREEN[1])
        self.session.fullscreen(wid, False)
        self.session.wait_state(wid, absent=FULL)
        self.session.wait_geometry(wid, x=120, y=90, width=896, height=673)
        time.sleep(0.5)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertFalse(record["fullscreen"])
        self.assertEqual((record["width"], record["height"], record["x"], record["y"]), (896, 673, 120, 90))


def record_text(width, height, x, y, prev_x=None, prev_y=None, maximized=False):
    return json.dumps({"main": {"width": width, "height": height, "x": x, "y": y,
                                "prev_x": x if prev_x is None else prev_x, "prev_y": y if prev_y is None else prev_y,
                                "maximized": maximized, "visible": True, "decorated": True, "fullscreen": False}})


@harness.also_on_wayland("test_a_position_on_no_monitor_is_not_applied_but_the_size_is",
                         "test_a_fifo_at_the_state_path_is_ignored_and_never_blocks_start")
class SavedFileTest(harness.OrvanelTest):

    def test_a_start_that_fails_leaves_the_saved_file_as_it_was(self):
        # The web engine's profile folder cannot be made (a file stands where
        # it should be), so the start fails. Attacks a failed start that still
        # saves its window's state: the place of a window that never worked
        # in place of the one the user left.
        saved = record_text(810, 640, 120, 90)
        self.write_state(saved)
        profile = os.path.join(self.session.data, harness.APP_ID)
        with open(profile, "w") as f:
            f.write("not a folder")
        try:
            prog = self.launch()
            status = prog.wait(harness.START_TIMEOUT)
        finally:
            os.remove(profile)
        self.assertEqual(status, 1, prog.stderr())
        self.assertIn(harness.SETUP_FAILURE + "could not create the folder %s: " % profile, prog.stderr())
        self.assertEqual(self.read_state(), saved)

    def test_a_save_that_fails_at_exit_is_told_once_with_the_path(self):
        # The configuration folder is read-only (a read-only home, a full
        # disk): the window still closes as usual, and one line says that its
        # place was not kept, and where it would have been. Attacks a save that
        # failed in silence, and a line for every attempt.
        prog, wid = self.start_app(read_only=[self.session.config])
        self.close_app(prog, wid)
        self.assertFalse(os.path.exists(self.state_path))
        lines = [line for line in prog.stderr().splitlines() if self.state_path in line]
        self.assertEqual(len(lines), 1, prog.stderr())
        self.assertTrue(lines[0].startswith("the window's size and place could not be saved to %s: " % self.state_path),
                        lines[0])
        self.assertIn("Read-only file system", lines[0])

    def test_a_position_on_no_monitor_is_not_applied_but_the_size_is(self):
        self.write_state(record_text(800, 650, 10000, 10000))
        prog, wid = self.start_app(wait_load=False)
        g = self.session.wait_geometry(wid, width=800, height=650)
        self.assertTrue(0 <= g["x"] < 1920 and 0 <= g["y"] < 1080, g)
        self.close_app(prog, wid)

    def test_an_array_record_is_read_and_written_back_as_an_object(self):
        self.write_state('{"main": [810, 640, 120, 90, 120, 90, false, true, true, false]}')
        prog, wid = self.start_app(wait_load=False)
        self.session.wait_geometry(wid, x=120, y=90, width=810, height=640)
        self.close_app(prog, wid)
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["width"], record["height"], record["x"], record["y"]), (810, 640, 120, 90))

    def test_an_unreadable_file_is_ignored_and_replaced_at_exit(self):
        good = record_text(700, 620, 50, 60)
        incomplete = json.loads(good)
        del incomplete["main"]["fullscreen"]
        cases = {
            "corrupt": "{ this is not json",
            "truncated": good[:len(good) // 2],
            "incomplete": json.dumps(incomplete),
            "trailing text": good + " trailing",
            "out of range": good.replace('"width": 700', '"width": -700'),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.write_state(text)
                prog, wid = self.start_app(wait_load=False)
                self.session.wait_geometry(wid, width=1280, height=840)   # defaults, not the file's 700 x 620
                self.close_app(prog, wid)
                record = assert_state_layout(self, self.read_state())
                self.assertEqual((record["width"], record["height"]), (1280, 840))

    def test_a_fifo_at_the_state_path_is_ignored_and_never_blocks_start(self):
        os.makedirs(os.path.dirname(self.state_path), exist_ok=True)
        os.mkfifo(self.state_path)
        # Whatever happens, nothing stays blocked on the FIFO after the test.
        def unblock():
            try:
                fd = os.open(self.state_path, os.O_WRONLY | os.O_NONBLOCK)
                os.close(fd)
            except OSError:
                pass
        self.addCleanup(unblock)
        prog, wid = self.start_app(wait_load=False)
        self.session.wait_geometry(wid, width=1280, height=840)
        self.close_app(prog, wid)
        self.assertTrue(stat.S_ISREG(os.lstat(self.state_path).st_mode), "the exit save did not replace the FIFO")
        record = assert_state_layout(self, self.read_state())
        self.assertEqual((record["width"], record["height"]), (1280, 840))


if __name__ == "__main__":
    unittest.main()
