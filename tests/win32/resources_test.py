#!/usr/bin/env python3
"""Reads the resources of a built Windows executable back with icoutils'
wrestool and checks every value the program ships:

- the resource list itself: exactly the icon group 32512, its nine images, the
  version block and the manifest, all language neutral (attacks a stray or
  missing resource, and windres filing them under its default 1033);
- the icon group: nine 32-bit PNG images of 16, 20, 24, 32, 40, 48, 64, 80 and 256 px
  in that order with ordinals 1 to 9, each byte for byte one of the source
  images in icons/ (attacks a reordered, rescaled, re-encoded or BMP image and
  a group entry that lies about its image);
- the version block, parsed from its binary form: the fixed part and every
  string, in order, of the neutral Unicode table, and the translation (attacks
  a wrong number, flag, key, table name or terminator);
- the side-by-side manifest (read --raw): the Common Controls 6.0.0.0
  dependency and nothing else, byte for byte the manifest's own text (attacks
  an added DPI or execution-level setting, a wrong version, and re-encoding).

    resources_test.py --wrestool WRESTOOL --exe PROBE.exe --icons ICONS_DIR --manifest FILE [--images DIR]

--manifest is the text the build embedded (written from manifest/resources.hpp);
--images holds the build's chosen images, used only for a size that icons/ lacks.
"""

import argparse
import glob
import os
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

ARGS = None

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP = 32512
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 80, 256]

# What the executable must hold: (type, name, language).
EXPECTED_RESOURCES = sorted(
    [(RT_ICON, str(i), 0) for i in range(1, len(ICON_SIZES) + 1)]
    + [(RT_GROUP_ICON, str(ICON_GROUP), 0), (RT_VERSION, "1", 0), (RT_MANIFEST, "1", 0)])

FIXED_FILE_INFO = [
    # (field, expected value)
    ("signature", 0xFEEF04BD),
    ("structure version", 0x00010000),
    ("file version", (1, 0, 0, 0)),
    ("product version", (1, 0, 0, 0)),
    ("flags mask", 0x3F),
    ("flags", 0),
    ("operating system", 0x40004),      # 32-bit Windows on NT
    ("file type", 1),                   # application
    ("file subtype", 0),
    ("file date", 0),
]
STRING_TABLE = "000004b0"              # language neutral, Unicode
STRINGS = [
    ("CompanyName", "orvanel"),
    ("FileDescription", "Orvanel"),
    ("FileVersion", "1.0.0"),
    ("ProductName", "Orvanel"),
    ("ProductVersion", "1.0.0"),
    ("LegalCopyright", "Copyright (C) orvanel"),
]
TRANSLATION = [(0x0000, 0x04B0)]

ASM = "{urn:schemas-microsoft-com:asm.v1}"
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}


def wrestool(*args):
    return subprocess.run([ARGS.wrestool, *args, ARGS.exe], check=True, stdout=subprocess.PIPE).stdout


def extract(kind, name):
    """The raw bytes of one resource, exactly as the directory sizes it."""
    data = wrestool("-x", "--raw", "--type=%d" % kind, "--name=%s" % name)
    if not data:
        raise AssertionError("no resource of type %d named %s" % (kind, name))
    return data


def png_header(data):
    if not data.startswith(b"\x89PNG\r\n\x1a\n") or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", data[16:26])     # width, height, bit depth, colour type


def source_images(size):
    """Every image of SIZE pixels in icons/: PNG files and the PNGs inside .ico files."""
    found = []
    for path in sorted(glob.glob(os.path.join(ARGS.icons, "*.png"))):
        with open(path, "rb") as f:
            data = f.read()
        header = png_header(data)
        if header and header[:2] == (size, size):
            found.append((os.path.basename(path), data))
    for path in sorted(glob.glob(os.path.join(ARGS.icons, "*.ico"))):
        with open(path, "rb") as f:
            ico = f.read()
        _, _, count = struct.unpack_from("<HHH", ico, 0)
        for i in range(count):
            w, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
            image = ico[offset:offset + length]        # the image alone, not what follows it
            if (w or 256) == size and png_header(image):
                found.append(("%s image %d" % (os.path.basename(path), i + 1), image))
    if not found and ARGS.images:
        with open(os.path.join(ARGS.images, "%d.png" % size), "rb") as f:
            found.append(("the build's %d.png" % size, f.read()))
    return found


# --- VS_VERSIONINFO ----------------------------------------------------------

class Node:
    def __init__(self, key, kind, value_length, value, children):
        self.key, self.kind, self.value_length, self.value, self.children = key, kind, value_length, value, children


def align4(n):
    return (n + 3) & ~3


def parse_node(data, start):
    """One version-information node at START: wLength, wValueLength, wType,
    the key (UTF-16, NUL-terminated), padding to 32 bits, the value, padding,
    then the children up to wLength. Returns the node and where the next
    sibling starts."""
    length, value_length, kind = struct.unpack_from("<HHH", data, start)
    end = start + length
    if length < 6 or end > len(data):
        raise AssertionError("node at %d: length %d runs past the block (%d bytes)" % (start, length, len(data)))
    pos = start + 6
    key_end = pos
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise AssertionError("node at %d: key has no terminator" % start)
    key = data[pos:key_end].decode("utf-16-le")
    pos = align4(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[pos:pos + value_bytes]
    if len(value) != value_bytes or pos + value_bytes > end:
        raise AssertionError("node %r: value runs past the node" % key)
    pos = align4(pos + value_bytes)
    children = []
    while pos < end:
        child, pos = parse_node(data, pos)
        children.append(child)
    if pos != align4(end) and pos != end:
        raise AssertionError("node %r: children overrun it" % key)
    return Node(key, kind, value_length, value, children), align4(end)


def fixed_file_info(value):
    fields = struct.unpack("<13I", value)
    quad = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return {
        "signature": fields[0],
        "structure version": fields[1],
        "file version": quad(fields[2], fields[3]),
        "product version": quad(fields[4], fields[5]),
        "flags mask": fields[6],
        "flags": fields[7],
        "operating system": fields[8],
        "file type": fields[9],
        "file subtype": fields[10],
        "file date": (fields[11] << 32) | fields[12],
    }


class ResourceList(unittest.TestCase):
    def test_exactly_the_programs_resources_all_language_neutral(self):
        listing = wrestool("-l").decode()
        found = sorted((int(m.group(1)), m.group(2), int(m.group(3)))
                       for m in re.finditer(r"--type=(\d+) --name=(\S+) --language=(\d+)", listing))
        self.assertEqual(found, EXPECTED_RESOURCES, listing)


class IconGroup(unittest.TestCase):
    def setUp(self):
        self.group = extract(RT_GROUP_ICON, ICON_GROUP)

    def entries(self):
        reserved, kind, count = struct.unpack_from("<HHH", self.group, 0)
        self.assertEqual((reserved, kind), (0, 1), "not an icon group directory")
        self.assertEqual(len(self.group), 6 + 14 * count, "group size does not match its count")
        return [struct.unpack_from("<BBBBHHIH", self.group, 6 + 14 * i) for i in range(count)]

    def test_six_entries_of_32_bits_in_size_order_with_ordinals_1_to_6(self):
        entries = self.entries()
        self.assertEqual(len(entries), len(ICON_SIZES))
        for i, (size, entry) in enumerate(zip(ICON_SIZES, entries)):
            width, height, colours, reserved, planes, bits, _length, ordinal = entry
            with self.subTest(image=i + 1):
                side = 0 if size == 256 else size       # a 256-pixel side is written as 0
                self.assertEqual((width, height), (side, side))
                self.assertEqual((colours, reserved, planes, bits), (0, 0, 1, 32))
                self.assertEqual(ordinal, i + 1)

    def test_each_image_is_the_source_png_byte_for_byte(self):
        for size, entry in zip(ICON_SIZES, self.entries()):
            with self.subTest(size=size):
                ordinal, length = entry[7], entry[6]
                image = extract(RT_ICON, ordinal)
                self.assertEqual(len(image), length, "the group gives the image another length")
                header = png_header(image)
                self.assertIsNotNone(header, "image %d is not stored as PNG" % ordinal)
                # 8 bits a channel, colour type 6 (RGBA): 32 bits a pixel.
                self.assertEqual(header, (size, size, 8, 6))
                sources = source_images(size)
                self.assertTrue(sources, "icons/ holds no %dx%d image to compare with" % (size, size))
                for name, data in sources:
                    self.assertEqual(image, data, "image %d differs from %s" % (ordinal, name))


class VersionBlock(unittest.TestCase):
    def setUp(self):
        data = extract(RT_VERSION, 1)
        self.root, end = parse_node(data, 0)
        self.assertLessEqual(end, align4(len(data)))

    def test_fixed_part(self):
        self.assertEqual(self.root.key, "VS_VERSION_INFO")
        self.assertEqual((self.root.kind, self.root.value_length), (0, 52))
        info = fixed_file_info(self.root.value)
        for field, expected in FIXED_FILE_INFO:
            with self.subTest(field=field):
                self.assertEqual(info[field], expected)

    def test_strings_of_the_neutral_unicode_table(self):
        self.assertEqual([c.key for c in self.root.children], ["StringFileInfo", "VarFileInfo"])
        string_info = self.root.children[0]
        self.assertEqual([t.key for t in string_info.children], [STRING_TABLE])
        strings = []
        for node in string_info.children[0].children:
            with self.subTest(key=node.key):
                self.assertEqual(node.kind, 1, "not a text value")
                self.assertTrue(node.value.endswith(b"\0\0"), "value has no terminator")
                strings.append((node.key, node.value[:-2].decode("utf-16-le")))
        self.assertEqual(strings, STRINGS)

    def test_translation(self):
        var_info = self.root.children[1]
        self.assertEqual([v.key for v in var_info.children], ["Translation"])
        value = var_info.children[0].value
        self.assertEqual(var_info.children[0].kind, 0)
        pairs = [struct.unpack_from("<HH", value, i) for i in range(0, len(value), 4)]
        self.assertEqual(pairs, TRANSLATION)


class SideBySideManifest(unittest.TestCase):
    def setUp(self):
        self.data = extract(RT_MANIFEST, 1)

    def test_is_the_manifests_text_byte_for_byte(self):
        with open(ARGS.manifest, "rb") as f:
            self.assertEqual(self.data, f.read())

    def test_depends_on_common_controls_6_and_says_nothing_else(self):
        self.assertTrue(self.data.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'))
        root = ET.fromstring(self.data)
        self.assertEqual(root.tag, ASM + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        # No trustInfo (execution level), no application settings (DPI awareness).
        self.assertEqual([c.tag for c in root], [ASM + "dependency"])
        dependent = list(root[0])
        self.assertEqual([c.tag for c in dependent], [ASM + "dependentAssembly"])
        identity = list(dependent[0])
        self.assertEqual([c.tag for c in identity], [ASM + "assemblyIdentity"])
        self.assertEqual(identity[0].attrib, COMMON_CONTROLS)
        self.assertEqual(list(identity[0]), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wrestool", default="wrestool")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--icons", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--images")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
