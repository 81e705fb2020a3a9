#!/usr/bin/env python3
"""Draws Veltra's icon and logo (src/ui/res/Veltra.ico, Logo.png).

The pictures are the product's own: a rounded tile with a blue gradient, a
white check-shaped "V" and a small USB plug. Run it again after changing the
drawing; the outputs are committed so a build needs no Python.
"""
import math
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "src" / "ui" / "res"
SS = 4  # supersampling per axis for smooth edges


def rounded_rect_inside(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(u, v):
    """Colour (r, g, b, a) of the unit-square point (u, v), alpha 0..1."""
    if not rounded_rect_inside(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return (0, 0, 0, 0.0)
    # Tile: deep blue at the top to teal at the bottom.
    t = (v - 0.04) / 0.92
    tile = (int(22 + 8 * t), int(94 + 80 * t), int(214 - 40 * t))
    # The "V": two strokes meeting low in the tile.
    w = 0.085
    d = min(segment_distance(u, v, 0.24, 0.26, 0.47, 0.70), segment_distance(u, v, 0.47, 0.70, 0.78, 0.22))
    if d <= w:
        return (255, 255, 255, 1.0)
    # The plug: a small body with two contacts at the lower right.
    if 0.66 <= u <= 0.84 and 0.62 <= v <= 0.86:
        inner = (0.70 <= u <= 0.73 or 0.77 <= u <= 0.80) and 0.66 <= v <= 0.72
        return (tile[0], tile[1], tile[2], 1.0) if inner else (255, 214, 64, 1.0)
    return (*tile, 1.0)


def render(size):
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample((x + (sx + 0.5) / SS) / size, (y + (sy + 0.5) / SS) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(a * 255),))
        pixels.append(row)
    return pixels


def png(pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(pixels):
    """32-bit BMP icon image (bottom-up, BGRA, with an AND mask) for Windows XP."""
    h, w = len(pixels), len(pixels[0])
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def ico(images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, data in images:
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset))
        blobs.append(data)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    images = [(s, dib(render(s))) for s in (16, 24, 32, 48)]
    images.append((256, png(render(256))))  # Vista and later take the PNG form at 256
    (OUT / "Veltra.ico").write_bytes(ico(images))
    (OUT / "Logo.png").write_bytes(png(render(64)))


if __name__ == "__main__":
    main()
