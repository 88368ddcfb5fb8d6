#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into their corpus folders.

Usage: make_seeds.py <corpus-root> <png-folder>

The PNG target gets the shipped artwork and small crafted images (colour
types, bit depths, interlacing, state strips, broken files); the other two
get addresses and module paths like those of the tests. Seeds are named
seed-*, so rerunning rewrites them and leaves the fuzzer's own finds alone.
"""
import os
import shutil
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, rows, palette=None, trns=None, interlace=0, extra=b""):
    """rows: the filtered scanlines already joined (filter byte first on each)."""
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if palette is not None:
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += extra
    out += chunk(b"IDAT", zlib.compress(rows))
    out += chunk(b"IEND", b"")
    return out


def rgba_rows(pixels):
    """pixels: list of rows of (r, g, b, a); filter type 0."""
    return b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def rgba_rows_interlaced(pixels):
    width, height = len(pixels[0]), len(pixels)
    out = b""
    for x0, y0, dx, dy in ADAM7:
        xs = list(range(x0, width, dx))
        if not xs:
            continue
        for y in range(y0, height, dy):
            out += b"\x00" + b"".join(bytes(pixels[y][x]) for x in xs)
    return out


def strip(width, height):
    """A state strip: three bands of colour, translucent edges."""
    bands = [(200, 16, 16), (16, 200, 16), (16, 16, 200)]
    rows = []
    for y in range(height):
        r, g, b = bands[min(y * 3 // height, 2)]
        rows.append([(r, g, b, 255 if 0 < x < width - 1 else 128) for x in range(width)])
    return rows


def runs(width, height):
    """Long opaque and transparent stretches with a few soft pixels: the
    drawing code copies and skips such runs instead of blending them."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if x < 20:
                row.append((10 * y % 256, 99, 7, 255))
            elif x < 40:
                row.append((0, 0, 0, 0))
            else:
                row.append((x % 64, y % 64, 64, 64 + x % 64))
        rows.append(row)
    return rows


def crafted_pngs():
    seeds = {}
    seeds["grey-1x1"] = png(1, 1, 0, 8, b"\x00\x80")
    seeds["grey-1bit-17x3"] = png(17, 3, 0, 1, b"".join(b"\x00" + bytes([0xA5, 0x5A, 0x80]) for _ in range(3)))
    palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])
    seeds["palette-trns-3x3"] = png(3, 3, 3, 8, b"".join(b"\x00" + bytes([0, 1, 2]) for _ in range(3)),
                                    palette=palette, trns=bytes([0, 128, 255]))
    seeds["rgb16-4x4"] = png(4, 4, 2, 16, b"".join(b"\x00" + bytes(range(24)) for _ in range(4)))
    grey_alpha_row = b"\x00" + bytes(v for i in range(5) for v in (i * 40, 255 - i * 30))
    seeds["grey-alpha-5x7"] = png(5, 7, 4, 8, grey_alpha_row * 7)
    seeds["strip-2x6"] = png(2, 6, 6, 8, rgba_rows(strip(2, 6)))
    seeds["strip-9x10"] = png(9, 10, 6, 8, rgba_rows(strip(9, 10)))
    seeds["runs-64x9"] = png(64, 9, 6, 8, rgba_rows(runs(64, 9)))
    seeds["interlaced-9x9"] = png(9, 9, 6, 8, rgba_rows_interlaced(strip(9, 9)), interlace=1)
    seeds["gamma-srgb-2x3"] = png(2, 3, 6, 8, rgba_rows(strip(2, 3)),
                                  extra=chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"sRGB", b"\x00"))
    seeds["empty-0x0"] = png(0, 0, 6, 8, b"")
    seeds["wide-100000x1-short-data"] = png(100000, 1, 6, 8, b"\x00" + b"\xff" * 16)
    whole = png(9, 10, 6, 8, rgba_rows(strip(9, 10)))
    seeds["truncated"] = whole[: len(whole) // 2]
    bad_crc = bytearray(whole)
    bad_crc[29] ^= 0xFF  # the IHDR checksum
    seeds["bad-crc"] = bytes(bad_crc)
    # Bytes after the end chunk steer the drawing: offsets, background, flags.
    seeds["runs-64x9-drawn-at-3-5"] = png(64, 9, 6, 8, rgba_rows(runs(64, 9))) + bytes([3, 5, 0x40, 0x03])
    seeds["strip-9x10-drawn-off-the-edge"] = whole + bytes([0xFB, 0x3C, 0xFF, 0x02])
    return seeds


def utf32(text):
    return text.encode("utf-32-le", "surrogatepass")


def nav_seeds():
    site = "http://site.test/play?"
    seeds = {}
    texts = [site + "zarvoclient=1", site + "ZarvoClient=1", "?ZARVOCLIENT=1", "zarvoclient=1",
             site + "zarvoclient=1&x=2", site + "zarvocl\u0130ent=1", site + "zarvoc\u212aient=1",
             "http://site.test/\u00fcber/\u6e38\u620f?zarvoclient=1", site + "\uff5aarvoclient=1"]
    for i, text in enumerate(texts):
        seeds["utf8-top-%d" % i] = b"\x00" + text.encode("utf-8")
        seeds["utf8-frame-%d" % i] = b"\x02" + text.encode("utf-8")
        seeds["raw-top-%d" % i] = b"\x01" + utf32(text)
    # A NUL inside: the view sees the address up to it.
    seeds["raw-nul-before-marker"] = b"\x01" + utf32(site + "\x00zarvoclient=1")
    seeds["raw-beyond-unicode"] = b"\x01" + utf32(site) + struct.pack("<i", -1) + utf32("zarvoclient=1")
    return seeds


def desktop_seeds():
    paths = ["/opt/games/Client.exe", "/opt/games/my.game.client.exe", "/opt/games/Client",
             "/opt/my.games\\Client.exe", "D:\\Games\\Client.exe", "/opt/games\\sub/Client.exe",
             "/opt/My Games/Lumo Client.exe", "/opt/say \"hi\"/Client.exe", "/opt/it's/Client.exe",
             "/opt/100%/%f %u/Client.exe", "/opt/$HOME/`id`/Client.exe", "/opt/a;b#c/Client.exe",
             "/opt/\u00fcber/\u6e38\u620f.exe", "/opt/a\nb/Client.exe", "/opt/games/Cli\rent.exe",
             " leading space.exe", "/opt/games/", "/opt/games/.exe", "/opt\\a b/Client.exe"]
    seeds = {}
    for i, path in enumerate(paths):
        seeds["utf8-%d" % i] = b"\x00" + path.encode("utf-8")
        seeds["raw-%d" % i] = b"\x01" + utf32(path)
    # Malformed UTF-8 (raw bytes in a file name) and the runtime's escapes.
    seeds["utf8-raw-byte"] = b"\x00/opt/g\xe9mes/Client.exe"
    seeds["raw-escaped-backslash"] = b"\x01" + utf32("/opt/a\udc5cb/Client.exe")
    seeds["raw-escaped-bytes"] = b"\x01" + utf32("/opt/\udcc3\udca9/Client.exe")
    seeds["raw-name-with-escaped-backslash"] = b"\x01" + utf32("/opt\\x\udc5cy/Client.exe")
    return seeds


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)


def main():
    root, png_folder = sys.argv[1], sys.argv[2]
    write(os.path.join(root, "fuzz_png_resource"), crafted_pngs())
    for name in sorted(os.listdir(png_folder)):
        if name.endswith(".png"):
            shutil.copyfile(os.path.join(png_folder, name),
                            os.path.join(root, "fuzz_png_resource", "seed-res-" + name))
    write(os.path.join(root, "fuzz_nav_marker"), nav_seeds())
    write(os.path.join(root, "fuzz_desktop_entry"), desktop_seeds())


if __name__ == "__main__":
    main()
