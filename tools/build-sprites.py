#!/usr/bin/env python3
"""Content build step: draws the sprites of the interface as PNG files (RGBA, 8 bits). The
output is committed; run this again after changing a sprite. Only the standard library is used
and zlib compresses at a fixed level, so the files come out the same every time; the
SpritesAreRebuiltByteForByte test checks that they do.

The option buttons of the conversation are tinted by code (white at rest, grey once a wrong
pick is ruled out), so their colour lives in the sprite."""
import os
import struct
import sys
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def rounded_rectangle(width, height, radius, border, fill, edge):
    """A rounded rectangle with a border, its corners smoothed over one pixel."""
    def pixel(x, y):
        # Distance outside the rectangle shrunk by the radius, measured from the pixel's centre.
        dx = max(radius - (x + 0.5), 0.0, (x + 0.5) - (width - radius))
        dy = max(radius - (y + 0.5), 0.0, (y + 0.5) - (height - radius))
        inside = radius - (dx * dx + dy * dy) ** 0.5  # pixels from the outline, inwards
        coverage = min(max(inside + 0.5, 0.0), 1.0)
        colour = edge if inside < border else fill
        return (*colour, round(255 * coverage))
    return pixel


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "content", "sprites")
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "option-button.png"), 600, 150,
        rounded_rectangle(600, 150, 28, 5, fill=(44, 92, 150), edge=(120, 170, 225)))
    print("build-sprites: wrote 1 sprite to " + out)


if __name__ == "__main__":
    main()
