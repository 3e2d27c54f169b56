"""The program as `cmake --install` lays it out (into a staging folder).

Attacks: a file missing from the installation or one that has no business
there (a test program, the build tree's icons/ copy); a body or extension left
executable, or a launcher that is not; icons missing at a size the artwork has,
or put in a folder whose size is not theirs; a desktop entry or metainfo that
the desktop's own validators refuse, or that names another program, icon or
window class than the installed ones; a manual page with formatting errors or
one that does not say where the program keeps its state; and a launcher that
looks for its body anywhere but its library folder beside bin/.
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import layout
from layout import APP_ID, LAUNCHER, PRODUCT

CMAKE = os.environ.get("ORV_CMAKE", "cmake")


class InstalledLayout(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        for name in ("ORV_BUILD_DIR", "ORV_SOURCE_DIR", "ORV_LIBRARY_DIR", "ORV_APP_ID", "ORV_WORK_DIR"):
            if not os.environ.get(name):
                raise AssertionError("%s is not set" % name)
        cls.stage = os.path.join(layout.WORK, "stage")
        shutil.rmtree(cls.stage, ignore_errors=True)
        os.makedirs(cls.stage)
        r = subprocess.run([CMAKE, "--install", layout.BUILD, "--prefix", "/usr"],
                           env=dict(os.environ, DESTDIR=cls.stage), capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            raise AssertionError("cmake --install failed: %s" % (r.stdout + r.stderr)[-3000:])
        cls.usr = os.path.join(cls.stage, "usr")

    def path(self, rel):
        return os.path.join(self.stage, rel)

    def test_the_installation_holds_exactly_the_programs_files_with_their_modes(self):
        expected = layout.expected_files()
        self.assertEqual(layout.files_below(self.stage), set(expected))
        for rel, mode in expected.items():
            with self.subTest(file=rel):
                self.assertEqual(stat.S_IMODE(os.lstat(self.path(rel)).st_mode), mode)

    def test_the_icons_are_in_the_theme_at_every_size_of_the_artwork(self):
        for slot in layout.ICON_SLOTS:
            with self.subTest(slot=slot):
                icon = os.path.join(self.usr, "share/icons/hicolor", slot, "apps", APP_ID + ".png")
                pixels = layout.slot_pixels(slot)
                self.assertEqual(layout.png_size(icon), (pixels, pixels))
                if slot in layout.ICON_ARTWORK:
                    with open(icon, "rb") as got, open(os.path.join(layout.SOURCE, layout.ICON_ARTWORK[slot]), "rb") as art:
                        self.assertEqual(got.read(), art.read(), "not the artwork's image")

    def test_the_desktop_entry_validates_and_names_the_program_its_icon_and_window_class(self):
        entry_path = os.path.join(self.usr, "share/applications", layout.DESKTOP_ID)
        r = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""), "desktop-file-validate")
        entry = layout.desktop_entry(entry_path)
        self.assertEqual(entry.get("Type"), "Application")
        self.assertEqual(entry.get("Name"), PRODUCT)
        # Started through PATH, as the installed launcher's name.
        self.assertEqual(entry.get("Exec"), LAUNCHER)
        self.assertTrue(os.access(os.path.join(self.usr, "bin", entry["Exec"]), os.X_OK))
        self.assertEqual(entry.get("Icon"), APP_ID)
        self.assertTrue(os.path.isfile(os.path.join(self.usr, "share/icons/hicolor/48x48/apps", APP_ID + ".png")))
        # The class the GTK backend gives the window (tested on the running
        # program by the package test).
        self.assertEqual(entry.get("StartupWMClass"), PRODUCT)

    def test_the_metainfo_validates_and_names_the_desktop_entry(self):
        metainfo = os.path.join(self.usr, "share/metainfo", APP_ID + ".metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, "appstreamcli validate:\n" + r.stdout + r.stderr)
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("<id>%s</id>" % APP_ID, text)
        self.assertIn('<launchable type="desktop-id">%s</launchable>' % layout.DESKTOP_ID, text)
        self.assertIn("<binary>%s</binary>" % LAUNCHER, text)

    def test_the_manual_page_renders_cleanly_and_says_where_the_state_is_what_happens_offline_and_the_keys(self):
        page = os.path.join(self.usr, "share/man/man1", LAUNCHER + ".1.gz")
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], capture_output=True, text=True,
                           timeout=60, env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LANG="C.UTF-8"))
        self.assertEqual((r.returncode, r.stderr), (0, ""), "man --warnings")
        text = " ".join(r.stdout.split())
        for words in ("$XDG_CONFIG_HOME/%s/.window-state.json" % APP_ID, "$XDG_DATA_HOME/%s/" % APP_ID,
                      "Downloads folder", "xdg-user-dir DOWNLOAD", "OPTIONS None.",
                      # what a user sees when the application is out of reach, and the keys
                      "cannot be reached", "Retry", "up to a minute", "network comes back",
                      "KEYS F5, Ctrl+R", "Ctrl+F Find", "Ctrl+P Print", "Alt+Left, Alt+Right"):
            self.assertIn(words, text)

    def test_the_installed_launcher_loads_its_body_from_the_library_folder(self):
        launcher = os.path.join(self.usr, "bin", LAUNCHER)
        with tempfile.TemporaryDirectory(prefix="orv-install-") as home:
            runtime = os.path.join(home, "runtime")
            os.mkdir(runtime, 0o700)
            env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime,
                   "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
                   "LANG": "C.UTF-8"}   # and no display: the body loads, then stops at the toolkit

            def run():
                return subprocess.run([launcher], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                      text=True, timeout=60)
            r = run()
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("cannot open the display", r.stderr)

            # Without the library folder the launcher names the file it looked for there.
            library = os.path.join(self.stage, "usr", layout.LIBRARY_DIR)
            moved = library + ".away"
            os.rename(library, moved)
            try:
                r = run()
            finally:
                os.rename(moved, library)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn(os.path.join(library, "orvanel-app.so"), r.stderr)


if __name__ == "__main__":
    unittest.main()
