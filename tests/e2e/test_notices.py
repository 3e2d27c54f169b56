"""The notices in the window: what a user reads after a download or a link no
program takes, the buttons they press, and that typing in the page goes on.

A notice is observed as a user sees it: the top of the window is captured and
its text read back by OCR (tesseract); a button is pressed by clicking on its
label where OCR found it.
"""

import json
import os
import re
import subprocess
import tempfile
import time
import unittest

import harness
import rig
from fixture import Response, page

OCR_SCALE = 3
# The part of the window the notices come down into, below its top edge.
BAND_HEIGHT = 260

INPUT_PAGE = page('<h1>Dashboard</h1><input id="field" autocomplete="off">', title="Dashboard")


def attachment(name, body=b"body"):
    return Response(body, "application/octet-stream", {"Content-Disposition": 'attachment; filename="%s"' % name})


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


class NoticeTest(harness.OrvanelTest):

    without = ()   # schemes left with no program

    def setUp(self):
        super().setUp()
        self.session.record_types("text/plain", "inode/directory", without=self.without)
        self.server.route("/dashboard", INPUT_PAGE)
        self.server.route("/dl/report.txt", attachment("report.txt", b"the report"))
        self.server.route("/dl/many.txt", attachment("many.txt"))
        self.prog, self.wid = self.start_app()
        self.session.activate(self.wid)
        rig.wait_for(lambda: self.session.active_window() == self.wid, 5, "the window to be active")

    # -- what the user sees ------------------------------------------------
    def _band(self):
        g = self.session.geometry(self.wid)
        return g["inner_x"], g["inner_y"], g["width"], min(BAND_HEIGHT, g["height"])

    def read_words(self):
        """[(word, x, y)] that OCR reads in the notice band, centres in screen pixels."""
        x, y, w, h = self._band()
        with tempfile.TemporaryDirectory(dir=self.session.dir) as tmp:
            shot = os.path.join(tmp, "band.png")
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            "-resize", "%d%%" % (OCR_SCALE * 100), "-colorspace", "Gray", shot],
                           env=self.session.env, check=True, timeout=20, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            out = subprocess.run(["tesseract", shot, "-", "--psm", "11", "tsv"], check=True, timeout=30,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        words = []
        for line in out.splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) == 12 and cols[11].strip() and float(cols[10]) > 0:
                left, top, width, height = (int(c) for c in cols[6:10])
                words.append((cols[11].strip(), x + (left + width / 2) / OCR_SCALE, y + (top + height / 2) / OCR_SCALE))
        return words

    def read_text(self):
        return squeeze(" ".join(w for w, _, _ in self.read_words()))

    def wait_text(self, *pieces, timeout=15):
        """Waits until every piece is read in the band; returns what was read."""
        last = [""]

        def read():
            last[0] = self.read_text()
            return last[0] if all(p in last[0] for p in pieces) else None
        try:
            return rig.wait_for(read, timeout, "the notice %s" % (pieces,), 0.2)
        except TimeoutError as e:
            raise AssertionError("%s; read %r" % (e, last[0]))

    def wait_gone(self, piece, timeout=15):
        return rig.wait_for(lambda: piece not in self.read_text(), timeout, "%r to go" % piece, 0.2)

    def press(self, label):
        """Clicks on the button labelled `label` (its first word)."""
        first = label.split()[0]
        hits = [(x, y) for w, x, y in self.read_words() if w == first]
        self.assertTrue(hits, "no %r button is seen; read %r" % (label, self.read_text()))
        x, y = hits[0]
        self.session.click(int(x), int(y))

    # -- the page ----------------------------------------------------------
    def download(self, url):
        self.server.run_js("var a = document.createElement('a'); a.href = %s; a.download = '';"
                           "document.body.appendChild(a); a.click()" % json.dumps(url), wait=False)

    def wait_file(self, name):
        path = os.path.join(self.session.downloads, name)
        rig.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 15, "%s to land" % name)
        return path

    def focus_field(self):
        self.server.eval("document.getElementById('field').focus(); document.activeElement.id")
        rig.wait_for(lambda: self.server.eval("document.activeElement.id") == "field", 5, "the field to be focused")

    def field(self):
        return self.server.eval("document.getElementById('field').value")

    def type(self, text):
        self.session.run(["xdotool", "type", "--delay", "40", text])

    def wait_recorded_file(self, path):
        """The default program was started on `path` (GIO gives a local file as
        its path, or as a file URI)."""
        return rig.wait_for(lambda: {path, "file://" + path} & set(self.session.recorded()), 20,
                            "the default program to be given %s" % path)


class DownloadNoticeTest(NoticeTest):

    def test_a_download_is_told_and_its_buttons_reach_the_default_programs(self):
        path = self.wait_file_after(lambda: self.download("/dl/report.txt"), "report.txt")
        self.wait_text("Saved to Downloads: report.txt", "Open", "Show in folder")
        self.press("Open")
        self.wait_recorded_file(path)
        # pressing dismisses it
        self.wait_gone("report.txt", timeout=5)
        self.download("/dl/report.txt")
        second = self.wait_file("report (1).txt")
        self.wait_text("Saved to Downloads: report (1).txt")
        self.press("Show in folder")
        # no file manager on this desktop's bus: the folder opens in its default program
        self.wait_recorded_file(os.path.dirname(second))
        self.assertEqual(len(self.session.recorded()), 2, self.session.recorded())
        self.close_app(self.prog, self.wid)

    def wait_file_after(self, start, name):
        start()
        return self.wait_file(name)

    def test_a_notice_goes_by_itself_and_never_takes_the_focus(self):
        # Attacks: a notice that takes the keyboard focus from the page when it
        # appears or when its button is pressed, and one that stays for good.
        self.focus_field()
        self.type("ab")
        rig.wait_for(lambda: self.field() == "ab", 5, "the field to hold ab")
        self.download("/dl/report.txt")
        self.wait_file("report.txt")
        shown_at = time.monotonic()
        self.wait_text("Saved to Downloads: report.txt")
        self.type("cd")
        rig.wait_for(lambda: self.field() == "abcd", 5, "typing to go on in the field while the notice is up")
        self.assertEqual(self.server.eval("document.activeElement.id"), "field")
        # still there a moment later: it is not a flash
        time.sleep(1)
        self.assertIn("report.txt", self.read_text())
        self.wait_gone("report.txt", timeout=15)
        self.assertGreater(time.monotonic() - shown_at, 3)
        self.type("ef")
        rig.wait_for(lambda: self.field() == "abcdef", 5, "typing to go on after the notice went")
        # and pressing a button leaves the focus in the page
        self.download("/dl/report.txt")
        self.wait_text("report (1).txt")
        self.press("Show in folder")
        self.wait_recorded_file(self.session.downloads)
        self.type("gh")
        rig.wait_for(lambda: self.field() == "abcdefgh", 5, "typing to go on after a button was pressed")
        self.assertEqual(self.session.active_window(), self.wid)
        self.close_app(self.prog, self.wid)

    def test_a_failed_download_is_told_with_its_reason(self):
        # The engine cannot create its temporary file where a folder of that name stands.
        os.mkdir(os.path.join(self.session.downloads, "report.txt.wkdownload"))
        self.download("/dl/report.txt")
        text = self.wait_text("Could not save report.txt:")
        self.assertNotIn("Open", text)
        self.close_app(self.prog, self.wid)

    def test_a_flood_of_downloads_is_one_notice(self):
        # Attacks: a page starting 200 downloads at once, burying the window in notices.
        # (one a task: the engine takes one download of a link click a task)
        self.server.run_js("for (var i = 0; i < 200; i++) setTimeout(function (i) {"
                           " var a = document.createElement('a'); a.href = '/dl/many.txt?' + i; a.download = '';"
                           " document.body.appendChild(a); a.click(); }, i * 25, i)", wait=False)
        rig.wait_for(lambda: len(os.listdir(self.session.downloads)) == 200
                     and all(os.path.getsize(os.path.join(self.session.downloads, f)) > 0
                             for f in os.listdir(self.session.downloads)), 90, "200 files to land", 0.5)
        text = self.wait_text("Saved 200 files to Downloads")
        self.assertNotIn("Saved to Downloads:", text)
        self.assertEqual(text.count("Saved"), 1, text)
        self.close_app(self.prog, self.wid)


class FileManagerNoticeTest(NoticeTest):
    """A desktop whose file manager answers on the session bus."""

    SYSTEM_PYTHON = "/usr/bin/python3"   # with GObject introspection (python3-gi)

    def test_show_in_folder_asks_the_file_manager_to_show_the_file(self):
        shown = os.path.join(self.session.dir, "file-manager.txt")
        manager = self.session.launch([self.SYSTEM_PYTHON, os.path.join(rig.HERE, "file_manager.py"), shown],
                                      name="file-manager")
        rig.wait_for(lambda: "ready" in read(manager.out_path), 10, "the file manager to own its name")
        self.download("/dl/report.txt")
        path = self.wait_file("report.txt")
        self.wait_text("Saved to Downloads: report.txt")
        self.press("Show in folder")
        rig.wait_for(lambda: read(shown), 20, "the file manager to be asked")
        self.assertEqual(read(shown).splitlines(), ["ShowItems file://" + path])
        # the file manager did it: the folder is not opened besides
        self.settle(1)
        self.assertEqual(self.session.recorded(), [])
        self.close_app(self.prog, self.wid)


class NoProgramNoticeTest(NoticeTest):
    without = ("tel",)

    def test_a_link_no_program_takes_is_told(self):
        self.server.run_js("location.href = 'tel:+351210000000'", wait=False)
        self.wait_text("No program is set up to open links like this")
        # the window stays where it was
        self.assertEqual(self.server.eval("location.pathname"), "/dashboard")
        self.assertEqual(self.session.recorded(), [])
        self.close_app(self.prog, self.wid)


if __name__ == "__main__":
    unittest.main()
