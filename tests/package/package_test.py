"""The Debian package, as `cpack -G DEB` makes it from the build tree.

Attacks: a package whose control data names another program, version or
architecture, or whose dependencies miss the libraries the binaries link (or
drag in development packages); files missing, stray, not owned by root, with
the wrong modes, or unstripped; lintian errors, and lintian warnings that
nobody has looked at; dependencies that a fresh Debian 12 cannot satisfy; and,
through installed_test.py in a throw-away copy of this machine's root, a
package that does not install, run and purge cleanly.

Environment, besides layout.py's: ORV_CPACK, ORV_VERSION (the program's),
ORV_ORIGIN (the build's ORVAN_URL), ORV_E2E_DIR (the end-to-end rig).
"""

import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import layout
from layout import LAUNCHER

HERE = os.path.dirname(os.path.abspath(__file__))
CPACK = os.environ.get("ORV_CPACK", "cpack")
VERSION = os.environ.get("ORV_VERSION", "")

# Every lintian warning the package is known to get, and why it stays: tag ->
# reason. None today; a new warning fails the test until it is fixed or
# explained here.
EXPLAINED_WARNINGS = {
}


def run(argv, **kw):
    kw.setdefault("timeout", 600)
    r = subprocess.run(argv, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(argv), r.returncode, (r.stdout + r.stderr)[-4000:]))
    return r.stdout


def package_names(depends):
    """The package names in a Depends field, alternatives included."""
    return {re.split(r"[\s(:]", alt.strip())[0] for part in depends.split(",") for alt in part.split("|")
            if alt.strip()}


class DebianPackage(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        for name in ("ORV_BUILD_DIR", "ORV_LIBRARY_DIR", "ORV_APP_ID", "ORV_WORK_DIR", "ORV_VERSION", "ORV_ORIGIN"):
            if not os.environ.get(name):
                raise AssertionError("%s is not set" % name)
        shutil.rmtree(layout.WORK, ignore_errors=True)
        os.makedirs(layout.WORK)
        run([CPACK, "--config", os.path.join(layout.BUILD, "CPackConfig.cmake"), "-G", "DEB",
             "-B", os.path.join(layout.WORK, "cpack")])
        debs = glob.glob(os.path.join(layout.WORK, "cpack", "*.deb"))
        if len(debs) != 1:
            raise AssertionError("cpack made %s, not one package" % debs)
        cls.deb = debs[0]
        cls.arch = run(["dpkg", "--print-architecture"]).strip()
        cls.control = {}
        for line in run(["dpkg-deb", "-f", cls.deb]).splitlines():
            if line and not line.startswith(" ") and ":" in line:
                key, _, value = line.partition(":")
                cls.control[key] = value.strip()

    def test_the_control_data_names_the_program_and_the_libraries_it_links(self):
        self.assertEqual(os.path.basename(self.deb), "%s_%s_%s.deb" % (LAUNCHER, VERSION, self.arch))
        c = self.control
        self.assertEqual((c.get("Package"), c.get("Version"), c.get("Architecture")), (LAUNCHER, VERSION, self.arch))
        self.assertRegex(c.get("Maintainer", ""), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        depends = package_names(c.get("Depends", ""))
        # What the launcher, the body and the web process extension link.
        for library in ("libc6", "libstdc++6", "libgcc-s1", "libglib2.0-0", "libgtk-3-0", "libgdk-pixbuf-2.0-0",
                        "libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0", "libsoup-3.0-0", "libbrotli1"):
            self.assertIn(library, depends)
        self.assertFalse([d for d in depends if d.endswith("-dev")], c.get("Depends"))
        self.assertRegex(c.get("Depends", ""), r"libc6 \(>= [0-9.]+\)")   # versions from the symbols files

    def test_it_holds_exactly_the_installed_files_owned_by_root_and_stripped(self):
        expected = layout.expected_files()
        files = {}
        for line in run(["dpkg-deb", "-c", self.deb]).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path.split(" -> ")[0]
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", path)
            else:
                files[os.path.normpath(path)] = mode
        self.assertEqual(set(files), set(expected))
        for path, mode in files.items():
            want = stat.filemode(stat.S_IFREG | expected[path])
            self.assertEqual(mode, want, path)
        with tempfile.TemporaryDirectory(dir=layout.WORK) as tree:
            run(["dpkg-deb", "-x", self.deb, tree])
            for rel in ("usr/bin/" + LAUNCHER, "usr/%s/orvanel-app.so" % layout.LIBRARY_DIR,
                        "usr/%s/web-extensions/orvan-web-extension.so" % layout.LIBRARY_DIR):
                sections = run(["readelf", "-S", "-W", os.path.join(tree, rel)])
                self.assertNotIn(".debug_info", sections, rel + " is not stripped")
                self.assertNotIn(".symtab", sections, rel + " is not stripped")

    def test_lintian_finds_no_error_and_only_explained_warnings(self):
        r = subprocess.run(["lintian", "--no-tag-display-limit", "--display-level", ">=warning", self.deb],
                           capture_output=True, text=True, timeout=600)
        tags = re.findall(r"^([EW]): %s[^:]*: (\S+)(.*)$" % LAUNCHER, r.stdout, re.M)
        errors = ["%s%s" % (tag, rest) for level, tag, rest in tags if level == "E"]
        unexplained = ["%s%s" % (tag, rest) for level, tag, rest in tags
                       if level == "W" and tag not in EXPLAINED_WARNINGS]
        self.assertEqual(errors, [], "lintian errors:\n" + r.stdout)
        self.assertEqual(unexplained, [], "lintian warnings nobody has explained:\n" + r.stdout)
        # lintian itself must have run: it exits 1 only for the tags it found.
        self.assertIn(r.returncode, (0, 1) if tags else (0,), r.stderr[-2000:])

    def test_a_fresh_debian_can_satisfy_its_dependencies(self):
        # apt's own resolver on an empty package database: as on a new
        # machine, every dependency must come from the archive.
        lists = glob.glob("/var/lib/apt/lists/*_Packages*")
        if not lists:
            self.skipTest("no package lists here (apt-get update has never run)")
        with tempfile.TemporaryDirectory(dir=layout.WORK) as state:
            empty = os.path.join(state, "status")
            open(empty, "w").close()
            out = run(["apt-get", "-s", "-q", "-o", "Dir::State::status=" + empty, "-o", "Debug::NoLocking=1",
                       "install", "--no-install-recommends", os.path.abspath(self.deb)])
        planned = set(re.findall(r"^Inst (\S+)", out, re.M))
        self.assertIn(LAUNCHER, planned)
        self.assertIn("libwebkit2gtk-4.1-0", planned)

    def test_it_installs_runs_and_purges_in_a_throw_away_root(self):
        env = dict(os.environ, ORV_DEB=self.deb, ORV_WORK_DIR=layout.WORK)
        # The checkout and the build are seen wherever they are (a checkout
        # under /tmp, which the throw-away root replaces, among them).
        r = subprocess.run([os.path.join(HERE, "scratch_root.sh"), "--see", os.path.abspath(layout.SOURCE),
                            "--see", os.path.abspath(layout.BUILD), "--keep", layout.WORK, "--",
                            sys.executable, "-B", os.path.join(HERE, "installed_test.py"), "-v"],
                           cwd=HERE, env=env, capture_output=True, text=True, timeout=900)
        sys.stderr.write(r.stdout + r.stderr)
        self.assertEqual(r.returncode, 0, "installed_test failed in the throw-away root (output above)")


if __name__ == "__main__":
    unittest.main()
