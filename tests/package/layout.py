"""What an installed Orvanel is made of, shared by the install and package tests.

Configuration comes from the environment that CTest sets:
  ORV_BUILD_DIR        the build tree to install or package
  ORV_SOURCE_DIR       the project
  ORV_LIBRARY_DIR      the program's library folder below the prefix (lib/<multiarch>/orvanel)
  ORV_APP_ID           the application identifier
  ORV_PRODUCT_NAME     the product name, which is also the window's class
  ORV_WORK_DIR         a folder of this test's own, emptied first
"""

import os
import struct

BUILD = os.environ.get("ORV_BUILD_DIR", "")
SOURCE = os.environ.get("ORV_SOURCE_DIR", "")
LIBRARY_DIR = os.environ.get("ORV_LIBRARY_DIR", "")
APP_ID = os.environ.get("ORV_APP_ID", "")
PRODUCT = os.environ.get("ORV_PRODUCT_NAME", "")
WORK = os.environ.get("ORV_WORK_DIR", "")

LAUNCHER = "orvanel"
DESKTOP_ID = APP_ID + ".desktop"

# Every size and scale the artwork in icons/ has: the .ico's 16, 20, 24, 32,
# 40, 48, 64, 80 and 256, the PNG files' 32, 128 and 128@2x, the .icns's 16 to
# 512 and its @2x images of 16, 32, 128 and 256.
ICON_SLOTS = ["16x16", "20x20", "24x24", "32x32", "40x40", "48x48", "64x64", "80x80", "128x128", "256x256",
              "512x512", "16x16@2", "32x32@2", "128x128@2", "256x256@2"]

# The artwork file that holds exactly the image of a slot.
ICON_ARTWORK = {"32x32": "icons/32x32.png", "128x128": "icons/128x128.png", "128x128@2": "icons/128x128@2x.png",
                "256x256": "icons/128x128@2x.png"}


def expected_files(prefix="usr"):
    """Path (below the root) -> mode, of every file an installation holds."""
    files = {
        "%s/bin/%s" % (prefix, LAUNCHER): 0o755,
        "%s/%s/orvanel-app.so" % (prefix, LIBRARY_DIR): 0o644,
        "%s/%s/web-extensions/orvan-web-extension.so" % (prefix, LIBRARY_DIR): 0o644,
        "%s/share/applications/%s" % (prefix, DESKTOP_ID): 0o644,
        "%s/share/metainfo/%s.metainfo.xml" % (prefix, APP_ID): 0o644,
        "%s/share/man/man1/%s.1.gz" % (prefix, LAUNCHER): 0o644,
        "%s/share/doc/%s/copyright" % (prefix, LAUNCHER): 0o644,
        "%s/share/doc/%s/changelog.gz" % (prefix, LAUNCHER): 0o644,
    }
    for slot in ICON_SLOTS:
        files["%s/share/icons/hicolor/%s/apps/%s.png" % (prefix, slot, APP_ID)] = 0o644
    return files


def slot_pixels(slot):
    size, _, scale = slot.partition("@")
    return int(size.split("x")[0]) * (int(scale) if scale else 1)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if not head.startswith(b"\x89PNG\r\n\x1a\n") or head[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG image" % path)
    return struct.unpack(">II", head[16:24])


def files_below(root):
    """Every file and symbolic link below root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def desktop_entry(path):
    """The [Desktop Entry] group as a dict."""
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entry[key] = value
    return entry
