"""Installs the package, runs the installed program, and purges the package.

Run by package_test.py inside a throw-away copy of the machine's root
(scratch_root.sh), as root: it changes /usr and the package database.

Attacks: a package that apt cannot install with what Debian has; an installed
program that does not find its body or its web process extension in its
library folder (or takes them from anywhere else), that shows no page of the
web application it was built for, whose window has no icon from the icon
theme or another icon, or whose window class does not match the desktop
entry's StartupWMClass; and a purge that leaves any file or folder of the
package in /usr.

Environment, besides layout.py's: ORV_DEB (the package), ORV_ORIGIN (the
ORVAN_URL it was built for, http://127.0.0.1:<port>), ORV_E2E_DIR (the
end-to-end rig).
"""

import os
import re
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse

import layout
from layout import APP_ID, LAUNCHER, PRODUCT

sys.path.insert(0, os.environ.get("ORV_E2E_DIR", ""))
import fixture  # noqa: E402  (the end-to-end rig's page server)
import rig      # noqa: E402

DEB = os.environ.get("ORV_DEB", "")
CHANGES = os.environ.get("ORV_SCRATCH_CHANGES", "")
BEFORE = os.environ.get("ORV_SCRATCH_BEFORE", "")
ORIGIN = os.environ.get("ORV_ORIGIN", "")
PROGRAM = "/usr/bin/" + LAUNCHER
START_TIMEOUT = 60
# The caches that dpkg's triggers rebuild when a package brings icons or a
# desktop entry; they belong to the system, not to the package.
SYSTEM_CACHES = {"usr/share/icons/hicolor/icon-theme.cache", "usr/share/applications/mimeinfo.cache"}


def apt_get(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    r = subprocess.run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=60"] + list(args), env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise AssertionError("apt-get %s failed:\n%s" % (" ".join(args), (r.stdout + r.stderr)[-4000:]))
    return r.stdout


def changes():
    """What the throw-away root holds that differs from the machine's, as
    {path below /: "new" | "changed" | "removed"}; folders only when new."""
    found = {}
    for folder, dirs, names in os.walk(CHANGES):
        for name in dirs + names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, CHANGES)
            st = os.lstat(path)
            existed = os.path.lexists(os.path.join(BEFORE, rel))
            if stat.S_ISCHR(st.st_mode) and st.st_rdev == 0:
                found[rel] = "removed"     # the overlay's mark of a removed file
            elif stat.S_ISDIR(st.st_mode):
                if not existed:
                    found[rel] = "new"
            else:
                found[rel] = "changed" if existed else "new"
    return found


def mapped_files(pid):
    try:
        with open("/proc/%d/maps" % pid) as f:
            return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
    except OSError:
        return set()


def icon_images(text):
    """_NET_WM_ICON as printed by `xprop -notype -f _NET_WM_ICON 32c`: [(w, h, argb pixels)]."""
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
    images = []
    while len(numbers) >= 2:
        w, h = numbers[0], numbers[1]
        if w * h == 0 or len(numbers) < 2 + w * h:
            break
        images.append((w, h, numbers[2:2 + w * h]))
        numbers = numbers[2 + w * h:]
    return images


def png_argb(path):
    """The pixels of a PNG file as 32-bit ARGB numbers, through ImageMagick."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return [(raw[i + 3] << 24) | (raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 4)]


def step(what, started=[time.monotonic()]):
    now = time.monotonic()
    print("installed_test: %s (%.1f s)" % (what, now - started[0]), file=sys.stderr, flush=True)
    started[0] = now


class InstallRunPurge(unittest.TestCase):

    def test_the_package_installs_runs_and_leaves_nothing_behind(self):
        self.assertTrue(DEB and ORIGIN, "ORV_DEB and ORV_ORIGIN must be set")
        self.assertTrue(CHANGES and BEFORE, "not run by scratch_root.sh")
        self.assertEqual(changes(), {}, "the throw-away root differs from the machine's before the test")

        # -- install, as a user would -------------------------------------
        apt_get("install", "--no-install-recommends", os.path.abspath(DEB))
        step("installed")
        status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", LAUNCHER], capture_output=True, text=True)
        self.assertEqual(status.stdout, "install ok installed")
        listed = subprocess.run(["dpkg-query", "-L", LAUNCHER], capture_output=True, text=True,
                                check=True).stdout.split()
        installed = {p.lstrip("/") for p in listed if os.path.isfile(p)}
        self.assertEqual(installed, set(layout.expected_files()))

        # -- run the installed program against its web application ---------
        self.run_installed_program()
        step("ran the installed program")

        # -- purge ---------------------------------------------------------
        apt_get("purge", LAUNCHER)
        step("purged")
        gone = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", LAUNCHER], capture_output=True, text=True)
        self.assertNotIn("installed", gone.stdout.replace("not-installed", ""))
        left = sorted(p for p in listed if os.path.lexists(p) and p.lstrip("/") in installed)
        self.assertEqual(left, [], "files of the package left after the purge")
        # Nothing of it anywhere: no file or folder left, changed or removed
        # in /usr (but the caches of the desktop that the triggers rebuilt),
        # and nothing named after it anywhere else (dpkg's own records).
        changed = changes()
        in_usr = {p: how for p, how in changed.items() if p.startswith("usr/") and p not in SYSTEM_CACHES}
        self.assertEqual(in_usr, {}, "/usr after the purge differs from the machine's")
        named = sorted(p for p in changed if LAUNCHER in os.path.basename(p) or APP_ID in os.path.basename(p))
        self.assertEqual(named, [], "left after the purge")
        for cache in SYSTEM_CACHES:
            path = "/" + cache
            if os.path.exists(path):
                with open(path, "rb") as f:
                    self.assertNotIn(APP_ID.encode(), f.read(), "%s still knows the program" % path)

    def run_installed_program(self):
        origin = urllib.parse.urlsplit(ORIGIN)
        self.assertEqual((origin.scheme, origin.hostname), ("http", "127.0.0.1"), ORIGIN)
        server = fixture.FixtureServer(origin.port).start()
        self.addCleanup(server.stop)
        server.route("/dashboard", fixture.page("<h1>dashboard</h1>", title="Dashboard"))
        session = rig.Session(proxy_port=server.port, name="installed")
        session.__enter__()
        self.addCleanup(session.close)
        work = layout.WORK

        prog = session.launch([PROGRAM])
        try:
            wid = session.wait_window(PRODUCT, START_TIMEOUT, pid=prog.pid)
            loaded = server.wait_loaded("/dashboard", timeout=START_TIMEOUT)
        except TimeoutError as e:
            if work:
                try:
                    session.screenshot(os.path.join(work, "installed-screen.png"))
                except Exception:
                    pass
            raise AssertionError("%s; running=%s stderr=%s" % (e, prog.running(), prog.stderr()[-3000:]))
        self.assertEqual(urllib.parse.urlsplit(loaded["href"]).netloc, origin.netloc)

        # The window's class is the desktop entry's StartupWMClass; its name,
        # which is the app id on Wayland, the entry's id.
        entry = layout.desktop_entry("/usr/share/applications/" + layout.DESKTOP_ID)
        wm_class = re.findall(r'"([^"]*)"', session.run(["xprop", "-id", str(wid), "WM_CLASS"]))
        self.assertEqual(wm_class, [APP_ID, PRODUCT])
        self.assertEqual(layout.DESKTOP_ID, wm_class[0] + ".desktop")
        self.assertEqual(entry["StartupWMClass"], wm_class[1])

        # Its icon comes from the icon theme: every image the window carries
        # is the theme's file of that size (without the program's icon, GTK
        # falls back to a generic one, which this tells apart).
        icon = session.run(["xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"])
        images = icon_images(icon)
        self.assertTrue(images, "the window has no _NET_WM_ICON: %s" % icon[:200])
        for width, height, pixels in images:
            with self.subTest(icon_size=width):
                self.assertEqual(width, height)
                theme_icon = "/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (width, width, APP_ID)
                self.assertTrue(os.path.exists(theme_icon), "a %dx%d icon that the theme does not have" % (width, width))
                self.assertEqual(pixels, png_argb(theme_icon), "the %dx%d image is not the theme's icon" % (width, width))
        print("installed_test: window icon sizes %s" % sorted(w for w, _, _ in images), file=sys.stderr)

        # The body and the web process extension are the installed ones.
        library = "/usr/" + layout.LIBRARY_DIR
        self.assertIn(library + "/orvanel-app.so", mapped_files(prog.pid))
        extension = library + "/web-extensions/orvan-web-extension.so"
        web_processes = [p for p in rig.process_tree(prog.pid) if extension in mapped_files(p)]
        self.assertTrue(web_processes, "no web process has loaded %s" % extension)
        self.assertFalse(os.path.exists("/usr/bin/icons") or os.path.exists("/usr/bin/web-extensions"))

        session.close_window(wid)
        self.assertEqual(prog.wait(20), 0, "exit status; stderr: %s" % prog.stderr()[-2000:])


if __name__ == "__main__":
    unittest.main()
