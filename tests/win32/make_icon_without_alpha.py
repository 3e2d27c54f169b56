#!/usr/bin/env python3
"""Writes an icon file whose images carry no alpha: 24 bits a pixel with a
1-bit mask, the classic form, at 16 and 32 pixels. The left half of each
image is opaque in one colour, the right half transparent (mask bits set,
colour black). icons_win32_test checks that such an icon loads and keeps
its mask.

    make_icon_without_alpha.py OUT.ico
"""

import struct
import sys

SIZES = (16, 32)
COLOUR_BGR = bytes((0xC0, 0x40, 0x20))      # red 0x20, green 0x40, blue 0xC0


def image(size):
    row_colour = b"".join(COLOUR_BGR if x < size // 2 else b"\0\0\0" for x in range(size))
    row_colour += b"\0" * (-len(row_colour) % 4)
    mask_bits = 0
    for x in range(size):                      # 1 = transparent; the leftmost pixel is the top bit
        if x >= size // 2:
            mask_bits |= 1 << (size - 1 - x)
    row_mask = mask_bits.to_bytes(size // 8, "big")
    row_mask += b"\0" * (-len(row_mask) % 4)
    # Rows bottom-up; the height counts the colour and the mask image.
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 24, 0,
                         size * (len(row_colour) + len(row_mask)), 0, 0, 0, 0)
    return header + row_colour * size + row_mask * size


def main(argv):
    images = [image(s) for s in SIZES]
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    with open(argv[1], "wb") as f:
        f.write(out + b"".join(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
