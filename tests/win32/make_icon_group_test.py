#!/usr/bin/env python3
"""Tests of tools/make_icon_group.py, the build step that assembles the
executable's application icon from icons/.

Attacks: an icon file whose directory lies about sizes, order, bit depth or
offsets; a stale icons/icon.ico that no longer matches a PNG beside it going
unnoticed; an image that is not 32-bit RGBA PNG slipping into the group; a
missing size left out instead of made (or made without saying so); the same
input giving different bytes.

    make_icon_group_test.py --script make_icon_group.py --icons ICONS_DIR [--convert CONVERT]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ARGS = None
SIZES = [16, 24, 32, 48, 64, 256]


def png(size, colour_type=6, fill=b"\x80"):
    """A square PNG of one colour; colour type 6 is RGBA, 2 is RGB."""
    channels = {2: 3, 6: 4}[colour_type]
    raw = b"".join(b"\0" + fill * (size * channels) for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def ico(images):
    """A minimal .ico holding the PNGs in IMAGES, in order."""
    offset = 6 + 16 * len(images)
    head, body = struct.pack("<HHH", 0, 1, len(images)), b""
    for data in images:
        size = struct.unpack(">I", data[16:20])[0]
        head += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        body += data
        offset += len(data)
    return head + body


def read_ico(data):
    """[(width, height, planes, bits, image bytes)] of an icon file; checks it ends with its last image."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1)
    entries, end = [], 6 + 16 * count
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        assert offset == end, "image %d does not follow the one before" % (i + 1)
        entries.append((w or 256, h or 256, planes, bits, data[offset:offset + length]))
        end = offset + length
    assert end == len(data), "bytes after the last image"
    return entries


class MakeIconGroup(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.icons = os.path.join(self.work, "icons")
        os.mkdir(self.icons)
        self.sizes = os.path.join(self.work, "sizes.txt")
        with open(self.sizes, "w") as f:
            f.writelines("%d 32\n" % s for s in SIZES)

    def tearDown(self):
        shutil.rmtree(self.work)

    def put(self, name, data):
        with open(os.path.join(self.icons, name), "wb") as f:
            f.write(data)

    def run_script(self, icons=None, convert=True):
        out = os.path.join(self.work, "out.ico")
        images = os.path.join(self.work, "images")
        cmd = [sys.executable, ARGS.script, "--sizes", self.sizes, "--icons", icons or self.icons,
               "--out", out, "--images", images]
        if convert and ARGS.convert:
            cmd += ["--convert", ARGS.convert]
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        data = None
        if result.returncode == 0:
            with open(out, "rb") as f:
                data = f.read()
        return result, data

    def test_the_projects_icons_give_six_png_images_in_order(self):
        result, data = self.run_script(icons=ARGS.icons)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "", "no size should have needed making")
        entries = read_ico(data)
        self.assertEqual([(w, h, p, b) for w, h, p, b, _ in entries], [(s, s, 1, 32) for s in SIZES])
        for (_, _, _, _, image), size in zip(entries, SIZES):
            with open(os.path.join(self.work, "images", "%d.png" % size), "rb") as f:
                self.assertEqual(image, f.read())
        # The same input gives the same bytes.
        self.assertEqual(self.run_script(icons=ARGS.icons)[1], data)

    def test_an_image_is_taken_from_a_png_file_or_from_an_ico(self):
        # Sizes split between loose PNGs and an .ico, which agree where both hold one.
        images = {s: png(s, fill=bytes([s % 251])) for s in SIZES}
        for s in (16, 256):
            self.put("%dx%d.png" % (s, s), images[s])
        self.put("icon.ico", ico([images[s] for s in SIZES if s != 16]))
        result, data = self.run_script(convert=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([e[4] for e in read_ico(data)], [images[s] for s in SIZES])

    def test_refusals(self):
        cases = [
            # (what, files in icons/, words the error must hold)
            ("a PNG and the .ico disagree",
             {"32x32.png": png(32, fill=b"\x01"), "icon.ico": ico([png(s) for s in SIZES])},
             ["32x32", "differ"]),
            ("an RGB image without alpha",
             {"icon.ico": ico([png(s, colour_type=2 if s == 48 else 6) for s in SIZES])},
             ["48x48", "32-bit RGBA"]),
            ("no image at all", {}, ["no square PNG"]),
        ]
        for what, files, words in cases:
            with self.subTest(what):
                shutil.rmtree(self.icons)
                os.mkdir(self.icons)
                for name, data in files.items():
                    self.put(name, data)
                result, _ = self.run_script()
                self.assertNotEqual(result.returncode, 0)
                for word in words:
                    self.assertIn(word, result.stderr)

    def test_a_missing_size_without_convert_is_an_error(self):
        self.put("256.png", png(256))
        result, _ = self.run_script(convert=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no 16x16 image", result.stderr)

    def test_a_missing_size_is_scaled_down_from_the_largest_and_said(self):
        if not ARGS.convert:
            self.skipTest("ImageMagick's convert not found")
        self.put("icon.ico", ico([png(32), png(256, fill=b"\xc0")]))
        result, data = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        for s in (16, 24, 48, 64):
            self.assertIn("no %dx%d image" % (s, s), result.stdout)
        self.assertNotIn("no 32x32", result.stdout)
        entries = read_ico(data)
        self.assertEqual([e[0] for e in entries], SIZES)
        for width, _, _, _, image in entries:
            with self.subTest(size=width):
                self.assertEqual(struct.unpack(">IIBB", image[16:26]), (width, width, 8, 6))
        self.assertEqual(self.run_script()[1], data, "the scaled images differ from run to run")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--icons", required=True)
    parser.add_argument("--convert", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
