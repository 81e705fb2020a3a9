#!/usr/bin/env python3
"""Draws Veltra's icon, logo and control pictures (src/ui/res/*.png, Veltra.ico).

The pictures are the product's own: a rounded tile with a blue gradient, a
white check-shaped "V" and a small USB plug; the controls share its blue and
a flat, rounded style. Run it again after changing the drawing; the outputs
are committed so a build needs no Python.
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


# ---- control pictures -------------------------------------------------------
# Each picture is a function of the pixel position returning straight-alpha
# RGBA (alpha 0..1), supersampled like the icon.

BLUE_TOP = (24, 98, 214)
BLUE_BOTTOM = (30, 140, 200)
INK = (61, 128, 199)        # the windows' text colour
GREY = (176, 184, 194)
WHITE = (255, 255, 255)
CLEAR = (0, 0, 0, 0.0)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def over(top, bottom):
    """Composites two straight-alpha colours."""
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a == 0:
        return CLEAR
    rgb = tuple((t * ta + b * ba * (1 - ta)) / a for t, b in zip(top[:3], bottom[:3]))
    return (*rgb, a)


def raster(w, h, fn):
    pixels = []
    for y in range(h):
        row = []
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = fn(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (SS * SS)
            row.append((0, 0, 0, 0) if a == 0 else tuple(round(c / acc[3]) for c in acc[:3]) + (round(a * 255),))
        pixels.append(row)
    return pixels


def in_round(x, y, x0, y0, x1, y1, r):
    return rounded_rect_inside(x, y, x0, y0, x1, y1, r)


def title_bar(w, h):
    def fn(x, y):
        c = mix(BLUE_TOP, BLUE_BOTTOM, y / h)
        if y < 1:  # a thin light edge gives the bar some depth
            c = mix(c, WHITE, 0.25)
        return (*c, 1.0)
    return raster(w, h, fn)


def title_button(w, h, glyph, state):
    """Menu, minimise and close on the title bar: white glyph, state as a backdrop."""
    def fn(x, y):
        back = CLEAR
        if state == "over":
            back = (232, 72, 72, 1.0) if glyph == "close" else (255, 255, 255, 0.22)
        elif state == "click":
            back = (196, 43, 28, 1.0) if glyph == "close" else (0, 0, 0, 0.18)
        cx, cy = w / 2, h / 2
        d = 9.0
        if glyph == "close":
            d = min(segment_distance(x, y, cx - 5, cy - 5, cx + 5, cy + 5),
                    segment_distance(x, y, cx - 5, cy + 5, cx + 5, cy - 5))
        elif glyph == "min":
            d = segment_distance(x, y, cx - 6, cy + 1, cx + 6, cy + 1)
        elif glyph == "menu":
            d = min(segment_distance(x, y, cx - 6, cy + k, cx + 6, cy + k) for k in (-4, 0, 4))
        if d <= 0.75:
            return over((*WHITE, 1.0), back)
        return back
    return raster(w, h, fn)


def push_button(w, h, state):
    top, bottom = {
        "normal": ((52, 132, 230), (30, 104, 206)),
        "over": ((78, 154, 240), (48, 124, 222)),
        "click": ((26, 92, 186), (22, 82, 170)),
        "disable": ((206, 211, 218), (190, 196, 204)),
    }[state]
    def fn(x, y):
        if not in_round(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 4):
            return CLEAR
        if not in_round(x, y, 1.5, 1.5, w - 1.5, h - 1.5, 3):
            return (*mix(bottom, (0, 0, 0), 0.12), 1.0)  # a darker rim
        return (*mix(top, bottom, y / h), 1.0)
    return raster(w, h, fn)


def badge(size):
    def fn(x, y):
        r = size / 2 - 0.5
        d = math.hypot(x - size / 2, y - size / 2)
        if d > r:
            return CLEAR
        return (*(WHITE if d > r - 1.2 else (230, 60, 50)), 1.0)
    return raster(size, size, fn)


def check_strip(size, radio):
    """Twelve frames: 4 x state (unchecked, checked, mixed) + sub-state (normal, over, pressed, disabled)."""
    frames = []
    for state in range(3):
        for sub in range(4):
            frames.append(check_frame(size, radio, 0 if (radio and state == 2) else state, sub))
    return [sum((f[y] for f in frames), []) for y in range(size)]


def check_frame(n, radio, state, sub):
    disabled = sub == 3
    rim = GREY if disabled else (INK if sub in (1, 2) else (120, 136, 156))
    fill = (236, 238, 241) if disabled else ((214, 230, 250) if sub == 2 else ((240, 247, 255) if sub == 1 else WHITE))
    mark = (160, 168, 178) if disabled else BLUE_TOP
    c = (n - 1) / 2 + 0.5

    def inside(x, y, inset):
        if radio:
            return math.hypot(x - c, y - c) <= n / 2 - 1 - inset
        return in_round(x, y, 1 + inset, 1 + inset, n - 1 - inset, n - 1 - inset, max(0.5, 2.5 - inset))

    def fn(x, y):
        if not inside(x, y, 0):
            return CLEAR
        if not inside(x, y, 1.1):
            return (*rim, 1.0)
        if state == 1 and radio and math.hypot(x - c, y - c) <= n * 0.2:
            return (*mark, 1.0)
        if state == 1 and not radio:
            d = min(segment_distance(x, y, n * 0.26, n * 0.52, n * 0.43, n * 0.69),
                    segment_distance(x, y, n * 0.43, n * 0.69, n * 0.75, n * 0.32))
            if d <= n * 0.085:
                return (*mark, 1.0)
        if state == 2 and n * 0.3 <= x <= n * 0.7 and n * 0.42 <= y <= n * 0.58:
            return (*mark, 1.0)
        return (*fill, 1.0)
    return raster(n, n, fn)


def progress_back(w, h):
    def fn(x, y):
        if y < 1 or y > h - 1:
            return (200, 208, 218, 1.0)
        return (*mix((226, 231, 237), (240, 243, 246), y / h), 1.0)
    return raster(w, h, fn)


def progress_piece(w, h, part):
    """The bar: a rounded left cap, a centre slice to stretch, a rounded right cap."""
    r = h / 2
    def fn(x, y):
        if part == "left" and math.hypot(max(0, r - x), y - r) > r:
            return CLEAR
        if part == "right" and math.hypot(max(0, x - (w - r)), y - r) > r:
            return CLEAR
        c = mix((72, 196, 120), (38, 160, 92), y / h)
        if y < h * 0.35:
            c = mix(c, WHITE, 0.18)
        return (*c, 1.0)
    return raster(w, h, fn)


def edit_back(w, h):
    def fn(x, y):
        if not in_round(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 3):
            return CLEAR
        if not in_round(x, y, 1.5, 1.5, w - 1.5, h - 1.5, 2):
            return (182, 194, 210, 1.0)
        return (*WHITE, 1.0)
    return raster(w, h, fn)


def skin_pictures():
    """File name -> pixels of every control picture."""
    pics = {"TitleBar.png": title_bar(720, 40), "Badge.png": badge(18),
            "CheckBox.png": check_strip(16, False), "RadioButton.png": check_strip(16, True),
            "ProgressBack.png": progress_back(64, 12), "ProgressLeft.png": progress_piece(6, 12, "left"),
            "ProgressCenter.png": progress_piece(4, 12, "center"), "ProgressRight.png": progress_piece(6, 12, "right"),
            "EditBack.png": edit_back(240, 30)}
    for glyph in ("menu", "min", "close"):
        for state in ("normal", "over", "click"):
            pics[f"Title{glyph.capitalize()}{state.capitalize()}.png"] = title_button(32, 28, glyph, state)
    for state in ("normal", "over", "click", "disable"):
        pics[f"Button{state.capitalize()}.png"] = push_button(104, 34, state)
    return pics


# ---- main window and support dialog ------------------------------------------

def stroke(d, width):
    """Coverage of a line of the given width at distance d from its centre line."""
    return d <= width / 2


def ring_distance(x, y, cx, cy, r):
    return abs(math.hypot(x - cx, y - cy) - r)


def box_distance(x, y, x0, y0, x1, y1, r):
    """Distance to the outline of a rounded rectangle."""
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    inside = x0 <= x <= x1 and y0 <= y <= y1
    d = math.hypot(x - cx, y - cy) - r
    if inside and x0 + r <= x <= x1 - r and y0 + r <= y <= y1 - r:
        d = -min(x - x0, x1 - x, y - y0, y1 - y)
    elif inside and d < 0:
        d = max(d, -min(x - x0, x1 - x, y - y0, y1 - y))
    return abs(d)


def glyph_usb(x, y, s):
    """A USB stick standing upright: body, connector with two contacts."""
    u, v = x / s, y / s
    if box_distance(u, v, 0.30, 0.38, 0.70, 0.92, 0.08) <= 0.035:
        return True
    if box_distance(u, v, 0.38, 0.10, 0.62, 0.38, 0.02) <= 0.035:
        return True
    return 0.44 <= u <= 0.48 and 0.19 <= v <= 0.25 or 0.52 <= u <= 0.56 and 0.19 <= v <= 0.25


def glyph_local(x, y, s):
    """A monitor on its stand."""
    u, v = x / s, y / s
    if box_distance(u, v, 0.10, 0.16, 0.90, 0.70, 0.06) <= 0.035:
        return True
    if 0.46 <= u <= 0.54 and 0.70 <= v <= 0.84:
        return True
    return segment_distance(u, v, 0.30, 0.86, 0.70, 0.86) <= 0.035


def glyph_globe(x, y, s):
    u, v = x / s, y / s
    if ring_distance(u, v, 0.5, 0.5, 0.38) <= 0.035:
        return True
    if math.hypot(u - 0.5, v - 0.5) > 0.38:
        return False
    # A meridian (an ellipse) and two parallels.
    e = math.hypot((u - 0.5) / 0.17, (v - 0.5) / 0.38)
    if abs(e - 1) * 0.17 <= 0.03:
        return True
    if abs(u - 0.5) <= 0.0175:
        return True
    return abs(v - 0.5) <= 0.0175 or abs(v - 0.34) <= 0.0175 and abs(u - 0.5) < 0.33 \
        or abs(v - 0.66) <= 0.0175 and abs(u - 0.5) < 0.33


def glyph_reinstall(x, y, s):
    """Two arrows chasing round a window pane."""
    u, v = x / s, y / s
    d = math.hypot(u - 0.5, v - 0.5)
    a = math.atan2(v - 0.5, u - 0.5)
    if abs(d - 0.38) <= 0.035 and not (-0.35 < a < 0.1 or 2.8 < a or a < -2.9):
        return True
    if segment_distance(u, v, 0.88, 0.50, 0.80, 0.40) <= 0.035 or segment_distance(u, v, 0.88, 0.50, 0.96, 0.40) <= 0.035:
        return True
    if segment_distance(u, v, 0.12, 0.50, 0.04, 0.60) <= 0.035 or segment_distance(u, v, 0.12, 0.50, 0.20, 0.60) <= 0.035:
        return True
    return 0.36 <= u <= 0.49 and 0.36 <= v <= 0.49 or 0.51 <= u <= 0.64 and 0.36 <= v <= 0.49 \
        or 0.36 <= u <= 0.49 and 0.51 <= v <= 0.64 or 0.51 <= u <= 0.64 and 0.51 <= v <= 0.64


def glyph_backup(x, y, s):
    """A shield with a check mark."""
    u, v = x / s, y / s
    top, bottom = 0.10, 0.92
    # The shield's half width narrows towards its point.
    if top <= v <= bottom:
        t = (v - top) / (bottom - top)
        half = 0.36 if t < 0.45 else 0.36 * math.cos((t - 0.45) / 0.55 * math.pi / 2)
        edge = min(abs(abs(u - 0.5) - half), abs(v - top) if abs(u - 0.5) <= half else 9)
        if edge <= 0.035:
            return True
    return min(segment_distance(u, v, 0.34, 0.50, 0.46, 0.62), segment_distance(u, v, 0.46, 0.62, 0.68, 0.38)) <= 0.04


def glyph_chat(x, y, s):
    u, v = x / s, y / s
    if in_round(u, v, 0.14, 0.18, 0.86, 0.70, 0.14):
        if (u - 0.34) ** 2 + (v - 0.44) ** 2 <= 0.0036 or (u - 0.5) ** 2 + (v - 0.44) ** 2 <= 0.0036 \
                or (u - 0.66) ** 2 + (v - 0.44) ** 2 <= 0.0036:
            return False
        return True
    # The bubble's tail.
    return 0.30 <= u <= 0.44 and 0.68 <= v <= 0.84 - (u - 0.30) * 1.1


def glyph_book(x, y, s):
    u, v = x / s, y / s
    if box_distance(u, v, 0.14, 0.18, 0.49, 0.80, 0.04) <= 0.03 or box_distance(u, v, 0.51, 0.18, 0.86, 0.80, 0.04) <= 0.03:
        return True
    return any(segment_distance(u, v, a, b, a + 0.22, b) <= 0.022 for a in (0.21, 0.58) for b in (0.34, 0.46, 0.58))


def glyph_group(x, y, s):
    """Three people: one in front, two behind it, kept apart by a thin gap."""
    u, v = x / s, y / s

    def person(cx, cy, r, grow):
        if (u - cx) ** 2 + (v - cy) ** 2 <= (r + grow) ** 2:
            return True
        by = cy + r + 0.05
        return by - grow <= v <= 0.9 and ((u - cx) / (r * 1.9 + grow)) ** 2 + ((v - 0.9) / (0.9 - by + grow)) ** 2 <= 1

    if person(0.5, 0.40, 0.12, 0.0):
        return True
    if person(0.5, 0.40, 0.12, 0.05):
        return False
    return person(0.25, 0.32, 0.09, 0.0) or person(0.75, 0.32, 0.09, 0.0)


GLYPHS = {"usb": glyph_usb, "local": glyph_local, "globe": glyph_globe, "reinstall": glyph_reinstall,
          "backup": glyph_backup, "chat": glyph_chat, "book": glyph_book, "group": glyph_group}


def main_header(w, h, bar):
    """The main window's head: the title bar's blue over a pale band that holds
    the logo and the page buttons, closed by a thin line."""
    def fn(x, y):
        if y < bar:
            c = mix(BLUE_TOP, BLUE_BOTTOM, y / bar)
            if y < 1:
                c = mix(c, WHITE, 0.25)
            # A soft glow at the right end of the bar.
            d = math.hypot(x - (w - 120), y - bar)
            return (*mix(c, WHITE, max(0.0, 0.10 * (1 - d / 160))), 1.0)
        if y >= h - 1:
            return (214, 222, 232, 1.0)
        return (*mix(WHITE, (241, 245, 250), (y - bar) / (h - bar)), 1.0)
    return raster(w, h, fn)


def tab_button(w, h, glyph, state):
    """A page button of the pale band: a blue glyph above the caption, state as a soft backdrop."""
    icon = 30
    ix, iy = (w - icon) / 2, 6
    back_alpha = {"normal": 0.0, "over": 0.08, "down": 0.14, "click": 0.20}[state]
    def fn(x, y):
        back = CLEAR
        if back_alpha and in_round(x, y, 0.5, 0.5, w - 0.5, h - 0.5, 6):
            back = (*INK, back_alpha)
        if state == "down" and y > h - 3 and abs(x - w / 2) < 20:
            return (*BLUE_TOP, 1.0)  # the marker under the current page
        if ix <= x <= ix + icon and iy <= y <= iy + icon and GLYPHS[glyph](x - ix, y - iy, icon):
            return over((*BLUE_TOP, 1.0), back)
        return back
    return raster(w, h, fn)


def page_back(w, h, glyph):
    """A page: the windows' pale ground and the page's glyph as a faint mark at the lower right."""
    top, bottom = (250, 251, 253), (240, 244, 249)
    rows = [[(*mix(top, bottom, y / h), 255) for _ in range(w)] for y in range(h)]
    size = 180
    mark = raster(size, size, lambda x, y: (*INK, 0.07) if GLYPHS[glyph](x, y, size) else CLEAR)
    ox, oy = w - size - 36, h - size - 28
    for y in range(size):
        for x in range(size):
            r, g, b, a = mark[y][x]
            if a:
                base = rows[oy + y][ox + x]
                t = a / 255
                rows[oy + y][ox + x] = (*(round(base[i] * (1 - t) + (r, g, b)[i] * t) for i in range(3)), 255)
    return rows


def support_tile(size, glyph):
    """A picture of the support dialog: a rounded blue tile with a white glyph."""
    inner = size * 0.6
    o = (size - inner) / 2
    def fn(x, y):
        if not in_round(x, y, 0.5, 0.5, size - 0.5, size - 0.5, size * 0.18):
            return CLEAR
        if o <= x <= o + inner and o <= y <= o + inner and GLYPHS[glyph](x - o, y - o, inner):
            return (*WHITE, 1.0)
        return (*mix(BLUE_TOP, BLUE_BOTTOM, y / size), 1.0)
    return raster(size, size, fn)


def main_pictures():
    pics = {"MainHeader.png": main_header(720, 104, 40), "HeaderLogo.png": render(48)}
    for name, glyph in (("Usb", "usb"), ("Local", "local"), ("Website", "globe")):
        for state in ("normal", "over", "down", "click"):
            pics[f"Tab{name}{state.capitalize()}.png"] = tab_button(80, 60, glyph, state)
    for name, glyph in (("Usb", "usb"), ("Local", "local"), ("Reinstall", "reinstall"), ("Backup", "backup")):
        pics[f"Page{name}.png"] = page_back(716, 424, glyph)
    for name, glyph in (("Follow", "chat"), ("Tutorials", "book"), ("Group", "group")):
        pics[f"Support{name}.png"] = support_tile(84, glyph)
    return pics


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    images = [(s, dib(render(s))) for s in (16, 24, 32, 48)]
    images.append((256, png(render(256))))  # Vista and later take the PNG form at 256
    (OUT / "Veltra.ico").write_bytes(ico(images))
    (OUT / "Logo.png").write_bytes(png(render(64)))
    for name, pixels in {**skin_pictures(), **main_pictures()}.items():
        (OUT / name).write_bytes(png(pixels))


if __name__ == "__main__":
    main()
