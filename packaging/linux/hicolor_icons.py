#!/usr/bin/env python3
"""Lays the program's icon artwork out as a hicolor icon theme folder.

    hicolor_icons.py OUT NAME ICON...

Every square image in the ICON files (PNG files named NxN.png or NxN@2x.png, a
Windows .ico and a macOS .icns whose images are stored as PNG) is written to
OUT/<N>x<N>[@2]/apps/NAME.png, so that the theme has the icon at every size the
artwork has. Where several files hold an image for the same size and scale, the
first file named wins; the files are given in the manifest's order. An image
whose pixel size does not match what its file says it is stops the build, as
does artwork with no image at all. Python's standard library only.
"""

import os
import re
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# The .icns image types that hold PNG data: type -> (logical size, scale).
ICNS_TYPES = {
    b"icp4": (16, 1), b"icp5": (32, 1), b"icp6": (64, 1), b"ic07": (128, 1),
    b"ic08": (256, 1), b"ic09": (512, 1), b"ic10": (512, 2), b"ic11": (16, 2),
    b"ic12": (32, 2), b"ic13": (128, 2), b"ic14": (256, 2),
}


class ArtworkError(Exception):
    pass


def png_size(data, where):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise ArtworkError("%s is not a PNG image" % where)
    return struct.unpack(">II", data[16:24])


def from_png_file(path, data):
    m = re.fullmatch(r"(\d+)x(\d+)(@2x)?\.png", os.path.basename(path))
    if not m or m.group(1) != m.group(2):
        raise ArtworkError("%s: a PNG icon is named NxN.png or NxN@2x.png" % path)
    yield int(m.group(1)), 2 if m.group(3) else 1, data, path


def from_ico(path, data):
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ArtworkError("%s is not an icon file" % path)
    for i in range(count):
        size, offset = struct.unpack("<II", data[6 + 16 * i + 8:6 + 16 * i + 16])
        image = data[offset:offset + size]
        if not image.startswith(PNG_SIGNATURE):
            continue   # a bitmap image: the same size comes as PNG elsewhere or not at all
        width, height = png_size(image, "%s image %d" % (path, i + 1))
        if width != height:
            raise ArtworkError("%s image %d is %dx%d, not square" % (path, i + 1, width, height))
        yield width, 1, image, "%s image %d" % (path, i + 1)


def from_icns(path, data):
    if data[:4] != b"icns":
        raise ArtworkError("%s is not an icns file" % path)
    offset = 8
    while offset + 8 <= len(data):
        kind = data[offset:offset + 4]
        length = struct.unpack(">I", data[offset + 4:offset + 8])[0]
        if length < 8:
            raise ArtworkError("%s: a broken entry at byte %d" % (path, offset))
        image = data[offset + 8:offset + length]
        if kind in ICNS_TYPES and image.startswith(PNG_SIGNATURE):
            size, scale = ICNS_TYPES[kind]
            yield size, scale, image, "%s %s" % (path, kind.decode())
        offset += length


def images(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".png"):
        return from_png_file(path, data)
    if path.endswith(".ico"):
        return from_ico(path, data)
    if path.endswith(".icns"):
        return from_icns(path, data)
    raise ArtworkError("%s: not an icon format this build knows" % path)


def lay_out(out, name, paths):
    chosen = {}
    for path in paths:
        for size, scale, image, where in images(path):
            width, height = png_size(image, where)
            if (width, height) != (size * scale, size * scale):
                raise ArtworkError("%s is %dx%d pixels, not the %dx%d its place says"
                                   % (where, width, height, size * scale, size * scale))
            chosen.setdefault((size, scale), image)
    if not chosen:
        raise ArtworkError("the icon files hold no image")
    for (size, scale), image in sorted(chosen.items()):
        folder = os.path.join(out, "%dx%d%s" % (size, size, "@2" if scale == 2 else ""), "apps")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, name + ".png")
        # Written only when changed, so that a rebuild keeps the dates.
        try:
            with open(target, "rb") as f:
                if f.read() == image:
                    continue
        except FileNotFoundError:
            pass
        with open(target, "wb") as f:
            f.write(image)
    return sorted(chosen)


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        lay_out(argv[1], argv[2], argv[3:])
    except ArtworkError as e:
        print("hicolor_icons.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
