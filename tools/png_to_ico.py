#!/usr/bin/env python3
"""Wraps one PNG image into an icon file (.ico) holding that image as its only
entry, for the Windows resource script. Usage: png_to_ico.py in.png out.ico"""
import struct
import sys


def main(src, dst):
    data = open(src, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{src}: not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        sys.exit(f"{src}: {width}x{height} does not fit an icon (at most 256x256)")
    header = struct.pack("<HHH", 0, 1, 1)
    # 256 is written as 0; 32 bits per pixel; the image follows the 22 header bytes.
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), 6 + 16)
    with open(dst, "wb") as out:
        out.write(header + entry + data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
