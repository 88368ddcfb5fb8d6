"""Screenshots and pixel checks: the one helper that reads what the screen shows.

A Shot holds the pixels of a rectangle of the root window (read through
python-xlib, so what the compositor shows) as RGB bytes, and writes them as
PNG files with the standard library alone.
"""

import struct
import zlib

from .layout import Rect


class Shot:
    def __init__(self, width, height, rgb, origin=(0, 0), path=None):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 a pixel, rows top to bottom
        self.origin = origin  # where its top left corner was on the screen
        self.path = path  # the PNG file it was saved as, if any

    @classmethod
    def from_zpixmap(cls, width, height, data, origin=(0, 0)):
        """From the 32 bits a pixel (B, G, R, unused) of a 24-bit X server."""
        rgb = bytearray(width * height * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return cls(width, height, bytes(rgb), origin)

    @property
    def rect(self):
        return Rect(self.origin[0], self.origin[1], self.width, self.height)

    def pixel(self, x, y):
        """The colour (r, g, b) at (X, Y) of the screen."""
        x -= self.origin[0]
        y -= self.origin[1]
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError("(%d, %d) lies outside the shot %s" % (x + self.origin[0], y + self.origin[1],
                                                                    self.rect))
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, rect):
        """The part RECT (screen coordinates) of the shot."""
        x, y = rect.x - self.origin[0], rect.y - self.origin[1]
        if x < 0 or y < 0 or x + rect.w > self.width or y + rect.h > self.height:
            raise ValueError("%s lies outside the shot %s" % (rect, self.rect))
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + rect.w) * 3]
                for r in range(rect.h)]
        return Shot(rect.w, rect.h, b"".join(rows), (rect.x, rect.y))

    def share(self, colour, rect=None):
        """The share (0 to 1) of the pixels of RECT (all by default) that have exactly COLOUR."""
        part = self.crop(rect) if rect else self
        if part.width * part.height == 0:
            return 0.0
        pattern = bytes(colour)
        data = part.rgb
        hits = sum(1 for i in range(0, len(data), 3) if data[i:i + 3] == pattern)
        return hits / (part.width * part.height)

    def differ(self, other, fuzz=0.0):
        """How many pixels differ from OTHER's (same size) by more than FUZZ (0 to 1) of
        the full range: the distance of the two colours in RGB space, as
        ImageMagick's `compare -metric AE -fuzz` measures it."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("cannot compare a %dx%d shot with a %dx%d one" % (
                self.width, self.height, other.width, other.height))
        if self.rgb == other.rgb:
            return 0
        limit = (fuzz * 255) ** 2
        a, b = self.rgb, other.rgb
        count = 0
        for i in range(0, len(a), 3):
            if a[i:i + 3] != b[i:i + 3]:
                d = (a[i] - b[i]) ** 2 + (a[i + 1] - b[i + 1]) ** 2 + (a[i + 2] - b[i + 2]) ** 2
                if d > limit:
                    count += 1
        return count

    def halved(self):
        """The picture at half the size, each pixel the average of a 2 x 2
        block (a picture of a scale-2 screen brought to scale 1)."""
        w, h, a = self.width // 2, self.height // 2, self.rgb
        out = bytearray(w * h * 3)
        row = self.width * 3
        for y in range(h):
            top, bottom = 2 * y * row, (2 * y + 1) * row
            for x in range(w):
                for c in range(3):
                    i = 6 * x + c
                    out[(y * w + x) * 3 + c] = (a[top + i] + a[top + i + 3] + a[bottom + i] + a[bottom + i + 3] + 2) // 4
        return Shot(w, h, bytes(out), self.origin)

    def colours(self):
        """How many different colours the shot has."""
        data = self.rgb
        return len({data[i:i + 3] for i in range(0, len(data), 3)})

    def describe(self, rect):
        """The colours at the corners and the centre of RECT, for a failure message."""
        points = [(rect.x + 2, rect.y + 2), (rect.x + rect.w - 3, rect.y + 2), rect.centre,
                  (rect.x + 2, rect.y + rect.h - 3), (rect.x + rect.w - 3, rect.y + rect.h - 3)]
        return " ".join("(%d,%d)=%s" % (x, y, "#%02X%02X%02X" % self.pixel(x, y)) for x, y in points)

    def save(self, path):
        """Writes the shot as an 8-bit RGB PNG file; returns the path."""
        raw = b"".join(b"\0" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 3)))
            f.write(chunk(b"IEND", b""))
        self.path = str(path)
        return self.path


def colour(text):
    """(r, g, b) from "#RRGGBB"."""
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


WHITE = (255, 255, 255)
