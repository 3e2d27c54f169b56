"""What the page shows: it is painted, it scrolls, a video plays by itself,
an element in full screen fills the view; and the renderer the program chose
for the engine stays its own.

The rig's sessions have no GPU (Xvfb, LIBGL_ALWAYS_SOFTWARE=1), so the
program takes the engine's software path here: these tests are what that path
must keep. Pixels are read from the screen (ImageMagick's import), as a user
would see them.
"""

import ctypes
import os
import time
import unittest

import harness
import rig
from fixture import Response, page

BANDS = [(255, 0, 0), (0, 170, 0), (0, 0, 255), (255, 200, 0)]   # each 1000 CSS pixels tall
BAND = 1000
GRAY = (128, 128, 128)
MAGENTA = (255, 0, 255)


def near(pixel, color, slack=40):
    return all(abs(a - b) <= slack for a, b in zip(pixel, color))


def share(pixels, color):
    return sum(1 for p in pixels if near(p, color)) / max(1, len(pixels))


def make_video(path):
    """A 2-second WebM (VP8) of a white ball moving on black, made with the
    engine's own GStreamer (its base and good plugins come with the engine)."""
    gst = ctypes.CDLL("libgstreamer-1.0.so.0")
    gst.gst_init(None, None)
    gst.gst_parse_launch.restype = ctypes.c_void_p
    gst.gst_element_get_bus.restype = ctypes.c_void_p
    gst.gst_bus_timed_pop_filtered.restype = ctypes.c_void_p
    gst.gst_element_set_state.argtypes = [ctypes.c_void_p, ctypes.c_int]
    error = ctypes.c_void_p()
    pipeline = gst.gst_parse_launch(
        ("videotestsrc num-buffers=20 pattern=ball background-color=0xff000000 foreground-color=0xffffffff"
         " ! video/x-raw,width=160,height=120,framerate=10/1 ! vp8enc deadline=1 ! webmmux"
         " ! filesink location=%s" % path).encode(), ctypes.byref(error))
    if not pipeline or error.value:
        raise RuntimeError("GStreamer cannot make the test video")
    gst.gst_element_set_state(pipeline, 4)   # PLAYING
    bus = gst.gst_element_get_bus(ctypes.c_void_p(pipeline))
    gst.gst_bus_timed_pop_filtered(ctypes.c_void_p(bus), ctypes.c_uint64(20 * 10**9), 1 | 2)   # EOS or ERROR
    gst.gst_element_set_state(pipeline, 1)   # NULL
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 1000:
        raise RuntimeError("GStreamer made no test video")
    return data


class RenderTest(harness.OrvanelTest):

    def view(self, wid):
        """The window's inside as (x, y, width, height) on the screen."""
        g = self.session.geometry(wid)
        return g["inner_x"], g["inner_y"], g["width"], g["height"]

    def number(self, js):
        return float(self.server.eval(js))

    def settled_scroll(self):
        """scrollY once it has stopped moving (the engine animates a wheel scroll)."""
        last = [None]
        def still():
            now = self.number("scrollY")
            stopped = now == last[0]
            last[0] = now
            return stopped
        rig.wait_for(still, 10, "the scrolling to stop", 0.3)
        return last[0]

    def test_the_page_is_painted_and_a_wheel_scrolls_what_is_shown(self):
        # Attacks: a view that stays blank or shows the window's background, a
        # page that does not scroll under the wheel, or one whose scroll
        # position moves while the screen shows the old frame.
        bands = "".join("<div style='height:%dpx;background:rgb%s'></div>" % (BAND, c) for c in BANDS)
        self.server.route("/dashboard", page(bands, head="<style>body{margin:0}</style>"))
        prog, wid = self.start_app()
        x, y, width, height = self.view(wid)
        inside = (x + 40, y + 40, width - 120, height - 80)   # clear of any scroll bar
        rig.wait_for(lambda: share(self.session.pixels(*inside), BANDS[0]) > 0.98, 10, "the first band painted")

        for _ in range(12):
            self.session.click(x + width // 2, y + height // 2, button=5)
        rig.wait_for(lambda: self.number("scrollY") >= 600, 10, "the wheel to scroll the page")
        scrolled = self.settled_scroll()
        self.assertGreaterEqual(scrolled, 600)
        self.assertEqual(self.number("devicePixelRatio"), 1.0)

        # Every row on the screen shows the band the page has there now.
        def rows_match():
            rows = self.session.pixels(x + width // 2 - 100, y, 200, height)
            wrong = 0
            for row in range(0, height, 20):
                document_y = scrolled + row
                if abs(document_y % BAND) < 3 or abs(document_y % BAND) > BAND - 3:
                    continue   # a band's edge
                want = BANDS[int(document_y // BAND)] if document_y < BAND * len(BANDS) else None
                got = rows[row * 200 + 100]
                if want is None or not near(got, want):
                    wrong += 1
            return wrong == 0
        rig.wait_for(rows_match, 10, "the screen to show the page scrolled to %d" % scrolled)
        self.close_app(prog, wid)

    def test_a_video_plays_by_itself_and_its_frames_reach_the_screen(self):
        # Attacks: autoplay refused, a video that plays without being drawn
        # (a blank or frozen box), or no video at all.
        video = make_video(os.path.join(self.session.dir, "ball.webm"))
        self.server.route("/ball.webm", Response(video, "video/webm"))
        self.server.route("/dashboard", page(
            "<video id=v autoplay loop src='/ball.webm' style='display:block;width:320px;height:240px'></video>",
            head="<style>body{margin:0;background:rgb%s}</style>" % (GRAY,)))
        prog, wid = self.start_app()
        rig.wait_for(lambda: self.server.eval("String(!v.paused && v.currentTime > 0.3)") == "true", 20,
                     "the video to play by itself")
        x, y, _, _ = self.view(wid)
        box = (x + 10, y + 10, 300, 220)

        def frame():
            pixels = self.session.pixels(*box)
            black, white = share(pixels, (0, 0, 0)), share(pixels, (255, 255, 255))
            return pixels if black > 0.5 and white > 0.005 else None
        first = rig.wait_for(frame, 10, "the video's frames on the screen")
        def moved():
            now = frame()
            return now is not None and sum(a != b for a, b in zip(now, first)) > 200
        rig.wait_for(moved, 10, "the ball to move on the screen", 0.2)
        beside = self.session.pixels(x + 400, y + 10, 200, 200)
        self.assertGreater(share(beside, GRAY), 0.98, "the page around the video")
        self.close_app(prog, wid)

    def test_an_element_in_full_screen_is_painted_over_the_whole_view(self):
        # Attacks: full screen entered in the page but the view not repainted
        # (still the old layout) or left blank.
        self.server.route("/dashboard", page(
            "<div id=f style='width:200px;height:100px;background:rgb%s'></div>"
            "<button id=b style='position:fixed;left:300px;top:300px;width:300px;height:200px'>full screen</button>"
            "<script>document.getElementById('b').onclick = function () {"
            " document.getElementById('f').requestFullscreen(); };</script>" % (MAGENTA,),
            head="<style>body{margin:0;background:rgb%s}</style>" % (GRAY,)))
        prog, wid = self.start_app()
        x, y, width, height = self.view(wid)
        inside = (x + 20, y + 20, width - 40, height - 40)
        rig.wait_for(lambda: share(self.session.pixels(*inside), GRAY) > 0.8, 10, "the page painted")
        self.session.click(x + 450, y + 400)
        rig.wait_for(lambda: self.server.eval("String(document.fullscreenElement === f)") == "true", 10,
                     "the element in full screen")
        rig.wait_for(lambda: share(self.session.pixels(*inside), MAGENTA) > 0.98, 10, "the element over the view")
        self.session.activate(wid)
        self.session.key("Escape")
        rig.wait_for(lambda: share(self.session.pixels(*inside), GRAY) > 0.8, 10, "the page back after Escape")
        self.close_app(prog, wid)


class OwnEnvironmentTest(harness.OrvanelTest):

    def test_the_engine_takes_the_software_path_and_started_programs_do_not_inherit_it(self):
        # Without a GPU the program sets the engine's software path in its own
        # environment (its web processes have it); the user's browser or mail
        # program, started for a link, gets the user's environment.
        self.assertNotIn("WEBKIT_DISABLE_COMPOSITING_MODE", self.session.env)
        prog, wid = self.start_app()

        def web_process_environment():
            for pid in rig.process_tree(prog.pid):
                try:
                    with open("/proc/%d/comm" % pid) as f:
                        if f.read().strip() != "WebKitWebProces":
                            continue
                    with open("/proc/%d/environ" % pid, "rb") as f:
                        return set(f.read().decode("utf-8", "replace").split("\0"))
                except OSError:
                    pass
            return None
        environment = rig.wait_for(web_process_environment, 10, "the web process")
        self.assertIn("WEBKIT_DISABLE_COMPOSITING_MODE=1", environment)
        self.assertIn("WEBKIT_DISABLE_DMABUF_RENDERER=1", environment)

        self.server.run_js("location.href = 'mailto:someone@orvan.test'", wait=False)
        self.session.wait_recorded("mailto:someone@orvan.test")
        self.assertEqual(self.session.recorded_environment(), [[]])
        self.close_app(prog, wid)

    def test_the_users_own_setting_is_kept_and_passed_on(self):
        # Attacks: the program overriding what the user set, or taking it away
        # from the programs it starts.
        self.session.env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "0"
        prog, wid = self.start_app()
        self.server.run_js("location.href = 'mailto:someone@orvan.test'", wait=False)
        self.session.wait_recorded("mailto:someone@orvan.test")
        self.assertEqual(self.session.recorded_environment(), [["WEBKIT_DISABLE_COMPOSITING_MODE=0"]])
        self.close_app(prog, wid)


if __name__ == "__main__":
    unittest.main()
