"""packaging/linux/hicolor_icons.py, which lays the artwork out as an icon theme.

Attacks: an image put into a theme folder of another size (a misnamed PNG
file, an .icns entry of the wrong size) instead of stopping the build; a
later file overriding an earlier one for the same size, against the
manifest's order; scaled (@2x) images landing in the plain folders; and
artwork that yields no image at all passing silently.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "linux",
                      "hicolor_icons.py")


def png(size, shade=0):
    """A square RGBA PNG image of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([shade, 0, 0, 255]) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def ico(*images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for image in images:
        entries += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return head + entries + data


def icns(*entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(image)) + image for kind, image in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


class HicolorIcons(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="orv-hicolor-")
        self.addCleanup(self.dir.cleanup)

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def lay_out(self, *files):
        out = os.path.join(self.dir.name, "hicolor")
        r = subprocess.run([sys.executable, "-B", SCRIPT, out, "app.id"] + list(files),
                           capture_output=True, text=True, timeout=60)
        found = {}
        for folder, _, names in os.walk(out):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    found[os.path.relpath(os.path.join(folder, name), out)] = f.read()
        return r, found

    def test_every_size_and_scale_lands_in_its_folder_and_the_first_file_wins(self):
        r, found = self.lay_out(self.file("32x32.png", png(32, 1)), self.file("16x16@2x.png", png(32, 2)),
                                self.file("icon.icns", icns((b"icp5", png(32, 3)), (b"ic09", png(512, 3)),
                                                            (b"ic11", png(32, 3)))),
                                self.file("icon.ico", ico(png(16, 4), png(32, 4), png(48, 4))))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(found, {
            "32x32/apps/app.id.png": png(32, 1),       # the PNG file, named first
            "16x16@2/apps/app.id.png": png(32, 2),     # ... not the .icns's ic11
            "512x512/apps/app.id.png": png(512, 3),
            "16x16/apps/app.id.png": png(16, 4),
            "48x48/apps/app.id.png": png(48, 4),
        })

    def test_an_image_whose_pixels_do_not_match_its_place_stops_the_build(self):
        for name, data in (("32x32.png", png(16)), ("32x32@2x.png", png(32)),
                           ("icon.icns", icns((b"ic07", png(64))))):
            with self.subTest(file=name):
                r, found = self.lay_out(self.file(name, data))
                self.assertEqual(r.returncode, 1)
                self.assertIn("pixels, not the", r.stderr)
                self.assertEqual(found, {})

    def test_artwork_without_an_image_stops_the_build(self):
        r, _ = self.lay_out(self.file("icon.ico", ico()))
        self.assertEqual(r.returncode, 1)
        self.assertIn("no image", r.stderr)

    def test_a_file_of_no_known_kind_or_name_stops_the_build(self):
        for name in ("icon.svg", "icon.png", "32x16.png"):
            with self.subTest(file=name):
                r, _ = self.lay_out(self.file(name, png(32)))
                self.assertEqual(r.returncode, 1, r.stderr)


if __name__ == "__main__":
    unittest.main()
