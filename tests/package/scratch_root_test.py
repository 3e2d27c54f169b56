"""The throw-away root sees the checkout and the build wherever they are.

Attacks: a checkout under /tmp, which the throw-away root replaces with a new
/tmp, so that the test scripts run inside it were not there (the package test
failed for every checkout under /tmp); a checkout it shows writable; a kept
folder whose writes are lost; a change to the machine's own files; and
paths it cannot take (relative, missing, with a space). Needs root, as the
package test does.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# Run inside the throw-away root with the checkout's and the build's paths:
# one line a finding.
PROBE = r'''#!/bin/sh
checkout=$1 build=$2 work=$3 outside=$4
cat "$checkout/marker" && echo "checkout read"
if ( : > "$checkout/written" ) 2>/dev/null; then echo "checkout written"; else echo "checkout read-only"; fi
cat "$build/marker" && echo "build read"
echo kept > "$work/kept" && echo "work written"
[ -e "$outside" ] && echo "outside seen" || echo "outside unseen"
echo changed > /usr/orv-scratch-probe && echo "machine written"
'''


@unittest.skipUnless(os.geteuid() == 0, "the throw-away root needs root")
class ScratchRootTest(unittest.TestCase):

    def setUp(self):
        # A checkout under /tmp, as a clone there would be, with the script
        # and the command inside it; a build inside the checkout.
        self.top = tempfile.mkdtemp(prefix="orv scratch ", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.checkout = os.path.join(self.top, "checkout")
        self.build = os.path.join(self.checkout, "build", "ci")
        self.work = os.path.join(self.build, "work")
        scripts = os.path.join(self.checkout, "tests", "package")
        for folder in (scripts, self.work):
            os.makedirs(folder)
        self.script = os.path.join(scripts, "scratch_root.sh")
        shutil.copy(os.path.join(HERE, "scratch_root.sh"), self.script)
        self.probe = os.path.join(scripts, "probe.sh")
        with open(self.probe, "w") as f:
            f.write(PROBE)
        for folder, text in ((self.checkout, "source"), (self.build, "built")):
            with open(os.path.join(folder, "marker"), "w") as f:
                f.write(text + "\n")
        # A file of the machine's /tmp that nobody asked to see.
        self.outside = os.path.join(self.top, "outside")
        open(self.outside, "w").close()
        self.assertFalse(os.path.exists("/usr/orv-scratch-probe"))

    def run_scratch(self, *options):
        return subprocess.run([self.script] + list(options) + ["--", "sh", self.probe, self.checkout, self.build,
                                                               self.work, self.outside],
                              cwd=os.path.dirname(self.script), capture_output=True, text=True, timeout=120)

    def test_a_checkout_under_tmp_is_seen_read_only_and_the_kept_folder_outlives_the_root(self):
        r = self.run_scratch("--see", self.checkout, "--see", self.build, "--keep", self.work)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.split("\n"), ["source", "checkout read", "checkout read-only", "built", "build read",
                                                "work written", "outside unseen", "machine written", ""], r.stderr)
        with open(os.path.join(self.work, "kept")) as f:
            self.assertEqual(f.read(), "kept\n")
        self.assertFalse(os.path.exists(os.path.join(self.checkout, "written")))
        self.assertFalse(os.path.exists("/usr/orv-scratch-probe"), "the machine's own /usr was changed")

    def test_without_see_a_checkout_under_tmp_is_not_there(self):
        # What the package test met before the checkout was bound in.
        r = self.run_scratch("--keep", self.work)
        self.assertNotEqual(r.returncode, 0, r.stdout)
        self.assertNotIn("checkout read", r.stdout)

    def test_folders_it_cannot_bind_are_refused_before_anything_runs(self):
        ran = ["--", "sh", "-c", "echo ran"]
        cases = {
            "relative": ["--see", "checkout"] + ran,
            "missing": ["--see", os.path.join(self.top, "missing")] + ran,
            "no folder after the option": ["--keep"],
        }
        for name, options in cases.items():
            with self.subTest(name):
                r = subprocess.run([self.script] + options, cwd=self.top, capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertNotIn("ran", r.stdout)


if __name__ == "__main__":
    unittest.main()
