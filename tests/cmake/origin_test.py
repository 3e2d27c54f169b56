"""The build-time origin (ORVAN_URL) is checked when the build is configured.

Attacks: a value the program would refuse when it starts (or one that is not
an http(s) origin at all) getting past the configuration; a check that accepts
what the program's own URL parser refuses, or reads as another origin; and a
rejection that does not name the bad value or comes only after the compilers
were probed.

Run by CTest, which sets ORV_SOURCE_DIR (the project), ORV_URL_TOOL (the
orvan-url tool, the program's URL parser) and ORV_CMAKE.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ORV_SOURCE_DIR", "")
URL_TOOL = os.environ.get("ORV_URL_TOOL", "")
CMAKE = os.environ.get("ORV_CMAKE", "cmake")
CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_origin.cmake")

# Origins the build takes, and the origin the program's parser must read in
# each (scheme and host lower-cased, default port dropped).
ACCEPTED = {
    "https://app.orvan.example": "https://app.orvan.example",
    "https://app.orvan.example/": "https://app.orvan.example",
    "http://127.0.0.1:47623": "http://127.0.0.1:47623",
    "HTTPS://App.Orvan.Example:443": "https://app.orvan.example",
    "http://app.orvan.test:8080/": "http://app.orvan.test:8080",
    "https://a_b-c.orvan.example.": "https://a_b-c.orvan.example.",
    "https://xn--rvn-ela.example": "https://xn--rvn-ela.example",
    "http://localhost:0": "http://localhost:0",
    "https://h.example:65535": "https://h.example:65535",
    "https://h.example:00080": "https://h.example:80",
    "http://[::1]:8080": "http://[::1]:8080",
    "http://[2001:db8::7]": "http://[2001:db8::7]",
    "http://[1:2:3:4:5:6:7:8]": "http://[1:2:3:4:5:6:7:8]",
    "http://[::ffff:192.0.2.1]": "http://[::ffff:c000:201]",
    "http://0.0.0.0": "http://0.0.0.0",
    "http://255.255.255.255.": "http://255.255.255.255",
}

# Values the build refuses, with a word of the reason it must give.
REJECTED = {
    "": "empty",
    "app.orvan.example": "no scheme",
    "/dashboard": "no scheme",
    "//app.orvan.example": "no scheme",
    "ftp://files.orvan.example": "scheme is 'ftp'",
    "file:///etc/passwd": "scheme is 'file'",
    "javascript:alert(1)": "scheme is 'javascript'",
    "mailto:team@orvan.example": "scheme is 'mailto'",
    "http:app.orvan.example": "'://'",
    "https:/app.orvan.example": "'://'",
    "https://": "no host",
    "https://:443": "no host",
    "https://\\app.orvan.example": "no host",
    "https://user:secret@app.orvan.example": "password",
    "https://@app.orvan.example": "password",
    "https://app.orvan.example/dashboard": "no path",
    "https://app.orvan.example?next=1": "no path",
    "https://app.orvan.example#top": "no path",
    "https://app.orvan.example\\x": "no path",
    " https://app.orvan.example": "space",
    "https://app.orvan.example ": "space",
    "https://app.orvan\t.example": "space",
    "https://exa mple.com": "space",
    "https://bücher.example": "outside ASCII",
    "https://app..orvan.example": "not a host name",
    "https://.orvan.example": "not a host name",
    "https://app.orvan.example\");system(\"x": "not a host name",
    "https://app%2eorvan.example": "not a host name",
    "https://a<b>.example": "not a host name",
    "https://app.orvan.example:": "not a port",
    "https://app.orvan.example:http": "not a port",
    "https://app.orvan.example:65536": "above 65535",
    "https://app.orvan.example:999999": "above 65535",
    "https://256.0.0.1": "IPv4",
    "https://1.2.3": "IPv4",
    "https://192.168.0.010": "IPv4",
    "https://0x7f.0.0.1": "IPv4",
    "https://orvan.example.42": "IPv4",
    "http://[::1": "not a host name",
    "http://[1:2]": "instead of eight",
    "http://[1::2::3]": "only once",
    "http://[12345::1]": "hexadecimal",
    "http://[::1.2.3.256]": "IPv4",
    "http://[1:2:3:4:5:6:7:8::]": "at least one",
    "http://[fe80::1%25eth0]": "not a host name",
}


def check(value):
    env = dict(os.environ, ORV_ORIGIN=value)
    r = subprocess.run([CMAKE, "-P", CHECK], env=env, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise AssertionError("check_origin.cmake failed on %r: %s" % (value, r.stderr))
    return r.stderr.strip()


def parse(values):
    """The program's own parser (orvan-url) on each value: its JSON answers."""
    lines = "".join(json.dumps({"input": v, "base": None}) + "\n" for v in values)
    r = subprocess.run([URL_TOOL], input=lines, capture_output=True, text=True, timeout=30, check=True)
    return [json.loads(line) for line in r.stdout.splitlines()]


class OriginRule(unittest.TestCase):

    def test_origins_are_accepted_and_parse_to_the_same_origin_at_run_time(self):
        values = list(ACCEPTED)
        for value in values:
            self.assertEqual(check(value), "accepted", value)
        if not URL_TOOL:
            self.fail("ORV_URL_TOOL is not set: the agreement with the program's parser is not checked")
        for value, parsed in zip(values, parse(values)):
            with self.subTest(value=value):
                self.assertNotIn("failure", parsed, "the program's parser refuses %r" % value)
                self.assertIn(parsed["protocol"], ("http:", "https:"))
                self.assertEqual((parsed["pathname"], parsed["search"], parsed["hash"]), ("/", "", ""))
                self.assertEqual(parsed["username"] + parsed["password"], "")
                self.assertEqual(parsed["origin"], ACCEPTED[value])

    def test_everything_else_is_rejected_with_its_reason(self):
        for value, reason in REJECTED.items():
            with self.subTest(value=value):
                answer = check(value)
                self.assertTrue(answer.startswith("rejected: "), "%r: %s" % (value, answer))
                self.assertIn(reason, answer, value)


class ConfigureRejects(unittest.TestCase):
    """A whole configuration of the project with a bad ORVAN_URL."""

    def configure(self, value):
        with tempfile.TemporaryDirectory(prefix="orv-origin-") as build:
            r = subprocess.run([CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja", "-DORVAN_URL=" + value],
                               capture_output=True, text=True, timeout=120)
            # project() leaves the compilers it probed in CMakeFiles/<cmake version>/.
            files = os.path.join(build, "CMakeFiles")
            probed = os.path.isdir(files) and any(name[:1].isdigit() for name in os.listdir(files))
        return r, probed

    def test_a_bad_origin_stops_the_configuration_naming_the_value(self):
        self.assertTrue(SOURCE, "ORV_SOURCE_DIR is not set")
        for value in ("ftp://files.orvan.example", "app.orvan.example", "https://app.orvan.example/dashboard",
                      'https://app.orvan.example");int x=("'):
            with self.subTest(value=value):
                r, probed = self.configure(value)
                self.assertNotEqual(r.returncode, 0, "configured with ORVAN_URL=%r" % value)
                message = " ".join(r.stderr.split())
                self.assertIn('ORVAN_URL "%s" is not an origin' % value, message)
                self.assertFalse(probed, "the compilers were probed before the origin was checked")

    def test_an_empty_origin_is_named_as_empty(self):
        self.assertTrue(SOURCE, "ORV_SOURCE_DIR is not set")
        r, _ = self.configure("")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn('ORVAN_URL "" is not an origin Orvanel can be built for: it is empty', " ".join(r.stderr.split()))


class ReleaseNeedsAnOrigin(unittest.TestCase):
    """The presets themselves, configured into a folder of the test's own.

    Attacks a release build that is made, without a word, for the placeholder
    on a reserved name (ORVAN_URL not given, or given as the placeholder), a
    refusal that does not say what to pass, and a rule that stops the other
    presets, which may go without ORVAN_URL."""

    def configure(self, preset, *args):
        with tempfile.TemporaryDirectory(prefix="orv-preset-") as build:
            r = subprocess.run([CMAKE, "--preset", preset, "-B", build] + list(args), cwd=SOURCE,
                               capture_output=True, text=True, timeout=300)
            files = os.path.join(build, "CMakeFiles")
            probed = os.path.isdir(files) and any(name[:1].isdigit() for name in os.listdir(files))
        return r, " ".join(r.stderr.split()), probed

    def test_a_release_without_its_own_origin_is_refused_saying_what_to_pass(self):
        self.assertTrue(SOURCE, "ORV_SOURCE_DIR is not set")
        cases = {
            "no ORVAN_URL": ([], "no ORVAN_URL was given"),
            "the placeholder": (["-DORVAN_URL=https://app.orvan.example"], "is the placeholder"),
            "the placeholder, written otherwise": (["-DORVAN_URL=HTTPS://App.Orvan.Example/"], "is the placeholder"),
        }
        for name, (args, reason) in cases.items():
            with self.subTest(name):
                r, message, probed = self.configure("release", *args)
                self.assertNotEqual(r.returncode, 0, "a release configured with %s" % name)
                self.assertIn(reason, message)
                self.assertIn("Pass it as -DORVAN_URL=", message)
                self.assertIn("cmake --preset release -DORVAN_URL=https://app.example.com", message)
                self.assertFalse(probed, "the compilers were probed before the origin was asked for")

    def test_a_release_with_its_origin_configures_and_so_do_the_other_presets_without_one(self):
        self.assertTrue(SOURCE, "ORV_SOURCE_DIR is not set")
        cases = [("release", "-DORVAN_URL=https://app.example.com"), ("dev",), ("ci",), ("sanitize",), ("fuzz",),
                 ("bench",)]
        for preset, *args in cases:
            with self.subTest(preset=preset):
                r, message, _ = self.configure(preset, *args)
                self.assertEqual(r.returncode, 0, message[-2000:])


if __name__ == "__main__":
    unittest.main()
