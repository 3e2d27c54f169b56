#!/usr/bin/env python3
"""Builds the .ico that becomes the Windows executable's application icon.

    make_icon_group.py --sizes SIZES_FILE --icons ICONS_DIR --out OUT.ico
                       [--images DIR] [--convert CONVERT]

SIZES_FILE holds one "SIZE BITS" line for each image of the icon group, in
order (written from manifest/resources.hpp by tools/resource_values.cpp).
Each image is a square PNG of 8-bit RGBA (32 bits a pixel), taken from
ICONS_DIR: a *.png file of that size, or the PNG image of that size inside an
*.ico there (icons/icon.ico carries every size the manifest names). Where both
exist they must be the same bytes, so a stale icon.ico stops the build instead
of shipping. A size that no file holds is scaled down from the largest image
with ImageMagick's CONVERT, and the build says so.

OUT.ico lists the images in the given order, each stored whole as PNG (no
trailing padding); with --images, each chosen image is also written there as
SIZE.png. Standard library only.
"""

import argparse
import glob
import os
import struct
import subprocess
import sys
import tempfile

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class IconError(Exception):
    pass


def png_header(data):
    """(width, height, bit depth, colour type) of a PNG, or None if not a PNG."""
    if len(data) < 33 or not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def bits_per_pixel(depth, colour):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    return None if channels is None else depth * channels


def ico_images(data, name):
    """The PNG images inside an .ico file, as (width, bytes), in directory order."""
    if len(data) < 6:
        raise IconError("%s: too short for an icon directory" % name)
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or len(data) < 6 + 16 * count:
        raise IconError("%s: not an icon file" % name)
    images = []
    for i in range(count):
        _w, _h, _c, _r, _planes, _bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset:offset + size]
        if len(image) != size:
            raise IconError("%s: image %d runs past the end of the file" % (name, i + 1))
        header = png_header(image)
        if header is not None:          # a BMP image cannot go into the icon group
            images.append((header[0], image))
    return images


def source_images(icons_dir):
    """size -> [(file it came from, PNG bytes)] for every square PNG in ICONS_DIR."""
    found = {}
    for path in sorted(glob.glob(os.path.join(icons_dir, "*.png"))):
        with open(path, "rb") as f:
            data = f.read()
        header = png_header(data)
        if header and header[0] == header[1]:
            found.setdefault(header[0], []).append((path, data))
    for path in sorted(glob.glob(os.path.join(icons_dir, "*.ico"))):
        with open(path, "rb") as f:
            for width, data in ico_images(f.read(), path):
                found.setdefault(width, []).append((path, data))
    return found


def scaled(convert, source, size):
    """SOURCE scaled down to SIZE x SIZE by ImageMagick, as a 32-bit RGBA PNG."""
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "source.png")
        out = os.path.join(work, "scaled.png")
        with open(src, "wb") as f:
            f.write(source)
        # PNG32: always 8-bit RGBA, even where every pixel is opaque; no time
        # stamps, so the same input gives the same bytes.
        subprocess.run([convert, src, "-filter", "Lanczos", "-resize", "%dx%d!" % (size, size), "-strip",
                        "-define", "png:exclude-chunks=date,time", "PNG32:" + out], check=True)
        with open(out, "rb") as f:
            return f.read()


def choose_images(wanted, icons_dir, convert):
    """[(size, PNG bytes, where from)] for each (size, bits) of WANTED."""
    found = source_images(icons_dir)
    chosen = []
    for size, bits in wanted:
        candidates = found.get(size, [])
        if candidates:
            first_path, data = candidates[0]
            for path, other in candidates[1:]:
                if other != data:
                    raise IconError("the %dx%d images of %s and %s differ; rebuild the icons (tools/make_icons.py)"
                                    % (size, size, os.path.basename(first_path), os.path.basename(path)))
            origin = os.path.basename(first_path)
        else:
            if not found:
                raise IconError("%s holds no square PNG image" % icons_dir)
            if not convert:
                raise IconError("no %dx%d image in %s and no ImageMagick convert to make one" % (size, size, icons_dir))
            largest = max(found)
            data = scaled(convert, found[largest][0][1], size)
            origin = "scaled from %dx%d by ImageMagick" % (largest, largest)
        header = png_header(data)
        if header is None or header[:2] != (size, size):
            raise IconError("the %dx%d image (%s) is not a %dx%d PNG" % (size, size, origin, size, size))
        if bits_per_pixel(header[2], header[3]) != bits or header[3] != 6:
            raise IconError("the %dx%d image (%s) is not %d-bit RGBA" % (size, size, origin, bits))
        chosen.append((size, data, origin))
    return chosen


def ico_file(images, bits):
    """An icon file holding IMAGES [(size, PNG bytes)] in order."""
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size            # 256 is written as 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return head + entries + b"".join(data for _, data in images)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def read_sizes(path):
    wanted = []
    with open(path) as f:
        for line in f:
            if line.strip():
                size, bits = (int(x) for x in line.split())
                wanted.append((size, bits))
    if not wanted or len({bits for _, bits in wanted}) != 1:
        raise IconError("%s: expected at least one 'SIZE BITS' line, all of one bit depth" % path)
    return wanted


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sizes", required=True)
    parser.add_argument("--icons", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--images")
    parser.add_argument("--convert")
    args = parser.parse_args(argv[1:])
    try:
        wanted = read_sizes(args.sizes)
        chosen = choose_images(wanted, args.icons, args.convert)
    except (IconError, OSError, subprocess.CalledProcessError) as e:
        print("make_icon_group: %s" % e, file=sys.stderr)
        return 1
    for size, _, origin in chosen:
        if "ImageMagick" in origin:
            print("make_icon_group: no %dx%d image in %s: %s" % (size, size, args.icons, origin))
    write_if_changed(args.out, ico_file([(size, data) for size, data, _ in chosen], wanted[0][1]))
    if args.images:
        os.makedirs(args.images, exist_ok=True)
        for size, data, _ in chosen:
            write_if_changed(os.path.join(args.images, "%d.png" % size), data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
