#!/usr/bin/env python3
"""Draws the built-in icons of the program into resources/*.png and writes
resources/lorva10.qrc (prefix "/res", so ":/res/<name>.png" resolves).

Standard library only: shapes are rasterised with 4x4 supersampling for
smooth edges and written as RGBA PNG with zlib + struct.  The output is
deterministic.

Usage: python3 tools/make_icons.py [output-dir]   (default: resources/)
"""

import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling factor per axis


# ------------------------------------------------------------ raster ---

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        # premultiplied RGBA, 0..1
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.W * self.H)]

    def shape(self, inside, bbox, color):
        """Paints colour over every subpixel whose centre lies inside."""
        r, g, b, a = [c / 255.0 for c in color]
        x0, y0, x1, y1 = bbox
        sx0 = max(0, int(math.floor(x0 * SS)) - 1)
        sy0 = max(0, int(math.floor(y0 * SS)) - 1)
        sx1 = min(self.W, int(math.ceil(x1 * SS)) + 1)
        sy1 = min(self.H, int(math.ceil(y1 * SS)) + 1)
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SS
            row = sy * self.W
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    p = self.px[row + sx]
                    k = 1.0 - a
                    p[0] = r * a + p[0] * k
                    p[1] = g * a + p[1] * k
                    p[2] = b * a + p[2] * k
                    p[3] = a + p[3] * k

    # -- primitives (coordinates in output pixels, y down) --

    def rect(self, x0, y0, x1, y1, color):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1,
                   (x0, y0, x1, y1), color)

    def rrect(self, x0, y0, x1, y1, rad, color):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            cx = min(max(x, x0 + rad), x1 - rad)
            cy = min(max(y, y0 + rad), y1 - rad)
            return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
        self.shape(inside, (x0, y0, x1, y1), color)

    def frame(self, x0, y0, x1, y1, width, color):
        def inside(x, y):
            return (x0 <= x < x1 and y0 <= y < y1 and
                    not (x0 + width <= x < x1 - width and
                         y0 + width <= y < y1 - width))
        self.shape(inside, (x0, y0, x1, y1), color)

    def line(self, xa, ya, xb, yb, width, color):
        dx, dy = xb - xa, yb - ya
        ll = dx * dx + dy * dy
        hw = width / 2.0

        def inside(x, y):
            if ll == 0:
                t = 0.0
            else:
                t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= hw * hw
        self.shape(inside, (min(xa, xb) - hw, min(ya, yb) - hw,
                            max(xa, xb) + hw, max(ya, yb) + hw), color)

    def polyline(self, pts, width, color):
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            self.line(xa, ya, xb, yb, width, color)

    def circle(self, cx, cy, r, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                   (cx - r, cy - r, cx + r, cy + r), color)

    def ring(self, cx, cy, r, width, color, a0=None, a1=None):
        """Circle outline; with a0, a1 (degrees, counter-clockwise from
        east as seen on screen) only that arc."""
        hw = width / 2.0

        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if abs(d - r) > hw:
                return False
            if a0 is None:
                return True
            ang = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
            lo, hi = a0 % 360.0, a1 % 360.0
            if lo <= hi:
                return lo <= ang <= hi
            return ang >= lo or ang <= hi
        R = r + hw
        self.shape(inside, (cx - R, cy - R, cx + R, cy + R), color)

    def poly(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        n = len(pts)

        def inside(x, y):
            c = False
            j = n - 1
            for i in range(n):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y):
                    if x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                        c = not c
                j = i
            return c
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), color)

    def text(self, x, y, s, scale, color):
        """Digits of the 3x5 font, each cell scale pixels."""
        for ch in s:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "#":
                        self.rect(x + gx * scale, y + gy * scale,
                                  x + (gx + 1) * scale, y + (gy + 1) * scale,
                                  color)
            x += 4 * scale

    # -- output --

    def png(self):
        raw = bytearray()
        n = SS * SS
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(y * SS, y * SS + SS):
                    row = sy * self.W
                    for sx in range(x * SS, x * SS + SS):
                        p = self.px[row + sx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                        acc[3] += p[3]
                a = acc[3] / n
                if a <= 0.0:
                    raw.extend(b"\0\0\0\0")
                    continue
                rgb = [min(255, int(round(c / n / a * 255.0))) for c in acc[:3]]
                raw.extend(bytes(rgb + [min(255, int(round(a * 255.0)))]))

        def chunk(tag, data):
            return (struct.pack(">I", len(data)) + tag + data +
                    struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                chunk(b"IEND", b""))


FONT = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
}

# ------------------------------------------------------------ palette ---

WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
OUTLINE = (52, 60, 78, 255)
GREY = (128, 128, 128, 255)
LIGHT = (226, 230, 236, 255)
PAPER = (252, 252, 250, 255)
BLUE = (44, 104, 196, 255)
DARKBLUE = (26, 58, 120, 255)
LIGHTBLUE = (170, 206, 245, 255)
GREEN = (40, 160, 64, 255)
DARKGREEN = (22, 110, 40, 255)
RED = (214, 40, 40, 255)
DARKRED = (140, 20, 20, 255)
ORANGE = (240, 150, 30, 255)
YELLOW = (250, 214, 40, 255)
BROWN = (150, 90, 30, 255)


# ----------------------------------------------------------- elements ---

def page(c, x0, y0, x1, y1, fold=5, fill=PAPER, edge=OUTLINE):
    pts = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    c.poly(pts, edge)
    inner = [(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4),
             (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)]
    c.poly(inner, fill)
    c.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT)
    c.polyline([(x1 - fold, y0 + 0.5), (x1 - fold, y0 + fold), (x1 - 0.5, y0 + fold)], 1, edge)


def text_lines(c, x0, x1, ys, color=(150, 160, 175, 255)):
    for y in ys:
        c.rect(x0, y, x1, y + 1.4, color)


def table_sheet(c):
    c.rect(2, 4, 25, 27, OUTLINE)
    c.rect(3, 5, 24, 26, PAPER)
    c.rect(3, 5, 24, 10, BLUE)
    for y in (14, 18, 22):
        c.rect(3, y, 24, y + 1, (170, 178, 190, 255))
    for x in (10, 17):
        c.rect(x, 10, x + 1, 26, (170, 178, 190, 255))


def item_list(c):
    for i, y in enumerate((4, 12, 20)):
        if i == 1:
            c.rect(2, y, 22, y + 7, DARKBLUE)
            c.rect(3, y + 1, 21, y + 6, LIGHTBLUE)
            c.rect(5, y + 3, 17, y + 4.4, DARKBLUE)
        else:
            c.rect(2, y, 22, y + 7, (150, 158, 170, 255))
            c.rect(3, y + 1, 21, y + 6, PAPER)
            c.rect(5, y + 3, 15, y + 4.4, (170, 178, 190, 255))


def badge_plus(c, cx=24, cy=24, r=7.5):
    c.circle(cx, cy, r + 0.8, WHITE)
    c.circle(cx, cy, r, GREEN)
    c.line(cx - 4, cy, cx + 4, cy, 2.6, WHITE)
    c.line(cx, cy - 4, cx, cy + 4, 2.6, WHITE)


def badge_cross(c, cx=24, cy=24, r=7.5):
    c.circle(cx, cy, r + 0.8, WHITE)
    c.circle(cx, cy, r, RED)
    c.line(cx - 3.2, cy - 3.2, cx + 3.2, cy + 3.2, 2.4, WHITE)
    c.line(cx - 3.2, cy + 3.2, cx + 3.2, cy - 3.2, 2.4, WHITE)


def badge_minus(c, cx=24, cy=24, r=7.5):
    c.circle(cx, cy, r + 0.8, WHITE)
    c.circle(cx, cy, r, RED)
    c.line(cx - 4, cy, cx + 4, cy, 2.6, WHITE)


def badge_info(c, cx=24, cy=24, r=7.5):
    c.circle(cx, cy, r + 0.8, WHITE)
    c.circle(cx, cy, r, BLUE)
    c.circle(cx, cy - 3.6, 1.3, WHITE)
    c.rect(cx - 1.1, cy - 1.2, cx + 1.1, cy + 4.6, WHITE)


def arrow(c, x0, y0, x1, y1, width, head, color):
    """Straight arrow from (x0, y0) to (x1, y1) with a triangular head."""
    ang = math.atan2(y1 - y0, x1 - x0)
    bx, by = x1 - head * math.cos(ang), y1 - head * math.sin(ang)
    c.line(x0, y0, bx, by, width, color)
    nx, ny = -math.sin(ang), math.cos(ang)
    c.poly([(x1, y1), (bx + nx * head * 0.75, by + ny * head * 0.75),
            (bx - nx * head * 0.75, by - ny * head * 0.75)], color)


def pencil(c, xa, ya, xb, yb, w=5.0):
    """Pencil from its tip (xa, ya) to its end (xb, yb)."""
    ang = math.atan2(yb - ya, xb - xa)
    ux, uy = math.cos(ang), math.sin(ang)
    nx, ny = -uy, ux
    tip = 5.0
    hw = w / 2.0
    bx, by = xa + ux * tip, ya + uy * tip
    c.poly([(bx + nx * hw, by + ny * hw), (xb + nx * hw, yb + ny * hw),
            (xb - nx * hw, yb - ny * hw), (bx - nx * hw, by - ny * hw)], ORANGE)
    c.line(bx + nx * hw * 0.3, by + ny * hw * 0.3, xb + nx * hw * 0.3,
           yb + ny * hw * 0.3, 0.8, (255, 200, 110, 255))
    ex, ey = xb - ux * 2.5, yb - uy * 2.5
    c.poly([(ex + nx * hw, ey + ny * hw), (xb + nx * hw, yb + ny * hw),
            (xb - nx * hw, yb - ny * hw), (ex - nx * hw, ey - ny * hw)], (230, 120, 150, 255))
    c.poly([(xa, ya), (bx + nx * hw, by + ny * hw), (bx - nx * hw, by - ny * hw)],
           (240, 215, 170, 255))
    c.poly([(xa, ya), (xa + ux * 2 + nx * 0.8, ya + uy * 2 + ny * 0.8),
            (xa + ux * 2 - nx * 0.8, ya + uy * 2 - ny * 0.8)], OUTLINE)


def disk(c, x0, y0, s):
    k = s / 16.0

    def X(v):
        return x0 + v * k

    def Y(v):
        return y0 + v * k
    c.poly([(X(0), Y(0)), (X(13), Y(0)), (X(16), Y(3)), (X(16), Y(16)), (X(0), Y(16))], DARKBLUE)
    c.poly([(X(0.9), Y(0.9)), (X(12.6), Y(0.9)), (X(15.1), Y(3.4)), (X(15.1), Y(15.1)),
            (X(0.9), Y(15.1))], BLUE)
    c.rect(X(3), Y(0.9), X(12), Y(6), (225, 230, 238, 255))
    c.rect(X(9), Y(1.8), X(11), Y(5), DARKBLUE)
    c.rect(X(3), Y(9), X(13), Y(15.1), WHITE)
    c.rect(X(4.5), Y(11), X(11.5), Y(11.8), (170, 178, 190, 255))
    c.rect(X(4.5), Y(13), X(11.5), Y(13.8), (170, 178, 190, 255))


def magnifier(c, cx, cy, r, handle=BROWN, glass=(215, 235, 250, 255)):
    c.circle(cx, cy, r, glass)
    c.ring(cx, cy, r, 2.4, OUTLINE)
    d = r / math.sqrt(2)
    c.line(cx + d + 1, cy + d + 1, cx + d + 8, cy + d + 8, 4.0, handle)
    c.circle(cx - r * 0.35, cy - r * 0.35, r * 0.22, WHITE)


def check_mark(c, color, dark):
    c.polyline([(5, 17), (12.5, 24.5), (27, 8)], 6.4, dark)
    c.polyline([(5, 17), (12.5, 24.5), (27, 8)], 4.4, color)


def transformer_symbol(c, cx, cy, r, width):
    c.ring(cx, cy - r * 0.62, r, width, DARKBLUE)
    c.ring(cx, cy + r * 0.62, r, width, RED)


def circular_arrow(c, cx, cy, r, a0, a1, width, color, clockwise=True):
    """Arc from a0 to a1 (counter-clockwise degrees) with an arrowhead."""
    c.ring(cx, cy, r, width, color, a0, a1)
    end = a0 if clockwise else a1
    t = math.radians(end)
    px, py = cx + r * math.cos(t), cy - r * math.sin(t)
    # tangent in the direction of travel
    if clockwise:
        tx, ty = math.sin(t), math.cos(t)
    else:
        tx, ty = -math.sin(t), -math.cos(t)
    nx, ny = math.cos(t), -math.sin(t)
    h = width * 1.9
    c.poly([(px + tx * h, py + ty * h), (px + nx * h, py + ny * h),
            (px - nx * h, py - ny * h)], color)


def bolt(c, pts_scale=1.0, dx=0.0, dy=0.0, fill=YELLOW, edge=DARKRED):
    pts = [(18, 2), (7, 18), (15, 18), (12, 30), (25, 12), (17, 12), (21, 2)]
    pts = [(dx + x * pts_scale, dy + y * pts_scale) for x, y in pts]
    c.poly(pts, edge)
    cx = sum(p[0] for p in pts) / len(pts)
    cy = sum(p[1] for p in pts) / len(pts)
    inner = [(cx + (x - cx) * 0.82, cy + (y - cy) * 0.86) for x, y in pts]
    c.poly(inner, fill)


# -------------------------------------------------------------- icons ---

ICONS = {}


def icon(name, size=(32, 32)):
    def deco(fn):
        ICONS[name] = (size, fn)
        return fn
    return deco


# Application ------------------------------------------------------------

@icon("Lorva10")
def _lorva10(c):
    c.rrect(1, 1, 31, 31, 6, DARKBLUE)
    c.rrect(2, 2, 30, 30, 5, BLUE)
    bolt(c, 0.78, 1.5, 0.5)
    c.text(17, 21, "10", 1.4, WHITE)


@icon("Lorva110")
def _lorva110(c):
    c.rrect(1, 1, 31, 31, 6, DARKGREEN)
    c.rrect(2, 2, 30, 30, 5, GREEN)
    bolt(c, 0.78, 1.5, 0.5)
    c.text(11.5, 21, "110", 1.4, WHITE)


@icon("about-screen", (36, 24))
def _about_screen(c):
    c.rrect(2, 1, 34, 19, 2, OUTLINE)
    c.rect(3.5, 2.5, 32.5, 17.5, (235, 242, 250, 255))
    # a miniature scheme
    c.polyline([(6, 10), (14, 10), (20, 6), (28, 6)], 1.2, (120, 130, 150, 255))
    c.line(14, 10, 22, 14, 1.2, (120, 130, 150, 255))
    # the visible part
    c.frame(12, 4, 25, 15, 1.6, RED)
    c.rect(15, 19, 21, 21.5, OUTLINE)
    c.rect(11, 21.5, 25, 23, OUTLINE)


@icon("waiting", (64, 64))
def _waiting(c):
    c.rect(14, 4, 50, 9, BROWN)
    c.rect(14, 55, 50, 60, BROWN)
    glass = [(18, 9), (46, 9), (46, 14), (35, 31), (35, 33), (46, 50), (46, 55),
             (18, 55), (18, 50), (29, 33), (29, 31), (18, 14)]
    c.poly(glass, OUTLINE)
    inner = [(20, 10.5), (44, 10.5), (44, 13.5), (33.5, 31.2), (33.5, 32.8),
             (44, 50.5), (44, 53.5), (20, 53.5), (20, 50.5), (30.5, 32.8),
             (30.5, 31.2), (20, 13.5)]
    c.poly(inner, (225, 240, 252, 255))
    c.poly([(24, 19), (40, 19), (32, 30)], YELLOW)
    c.poly([(32, 40), (43, 53.5), (21, 53.5)], YELLOW)
    c.line(32, 31, 32, 46, 1.2, (230, 180, 30, 255))


# Files and pages --------------------------------------------------------

@icon("file-blank")
def _file_blank(c):
    page(c, 6, 2, 26, 30, 7)


@icon("file-ic")
def _file_ic(c):
    page(c, 6, 2, 26, 30, 7)
    c.rect(9, 8, 15, 14, BLUE)
    text_lines(c, 9, 23, (17, 21, 25))
    c.rect(17, 9, 22, 10.4, (150, 160, 175, 255))
    c.rect(17, 12, 20, 13.4, (150, 160, 175, 255))


@icon("copy1")
def _copy1(c):
    page(c, 3, 2, 19, 23, 5)
    text_lines(c, 6, 15, (9, 13, 17), (120, 170, 130, 255))
    page(c, 12, 9, 28, 30, 5)
    text_lines(c, 15, 25, (16, 20, 24), (60, 150, 80, 255))


@icon("report-editcopy")
def _report_editcopy(c):
    page(c, 3, 2, 19, 23, 5)
    text_lines(c, 6, 15, (9, 13, 17))
    page(c, 12, 9, 28, 30, 5)
    text_lines(c, 15, 25, (16, 20, 24))


@icon("report-editpaste")
def _report_editpaste(c):
    c.rrect(4, 4, 25, 30, 2, (110, 70, 30, 255))
    c.rrect(5, 5, 24, 29, 1.5, (190, 130, 70, 255))
    c.rrect(10, 2, 19, 7, 1.5, (150, 155, 165, 255))
    c.rect(12, 3, 17, 4.5, OUTLINE)
    page(c, 13, 11, 30, 31, 5)
    text_lines(c, 16, 26, (18, 22, 26))


@icon("report-fileprint")
def _report_fileprint(c):
    c.rect(9, 2, 23, 14, OUTLINE)
    c.rect(10, 3, 22, 14, PAPER)
    text_lines(c, 12, 20, (6, 9))
    c.rrect(2, 12, 30, 25, 2.5, OUTLINE)
    c.rrect(3, 13, 29, 24, 2, (180, 186, 196, 255))
    c.circle(25.5, 16.5, 1.3, GREEN)
    c.rect(8, 20, 24, 30, OUTLINE)
    c.rect(9, 20, 23, 29, PAPER)
    text_lines(c, 11, 21, (23, 26))


@icon("report-filesave")
def _report_filesave(c):
    disk(c, 3, 3, 26)


@icon("report-zoomin")
def _report_zoomin(c):
    magnifier(c, 13, 13, 9, OUTLINE)
    c.line(9, 13, 17, 13, 2.4, GREEN)
    c.line(13, 9, 13, 17, 2.4, GREEN)


@icon("report-zoomout")
def _report_zoomout(c):
    magnifier(c, 13, 13, 9, OUTLINE)
    c.line(9, 13, 17, 13, 2.4, RED)


@icon("search1")
def _search1(c):
    magnifier(c, 13, 13, 9)


@icon("preview_24", (24, 24))
def _preview_24(c):
    page(c, 2, 1, 17, 21, 4)
    text_lines(c, 4.5, 12, (7, 10, 13), (150, 160, 175, 255))
    c.circle(14.5, 14, 5, (215, 235, 250, 255))
    c.ring(14.5, 14, 5, 1.8, OUTLINE)
    c.line(18.2, 17.7, 22.5, 22, 3.0, BROWN)


@icon("information")
def _information(c):
    c.circle(16, 16, 14.5, DARKBLUE)
    c.circle(16, 16, 13, BLUE)
    c.circle(16, 8.5, 2.4, WHITE)
    c.rect(14, 13, 18, 25, WHITE)
    c.rect(12, 13, 18, 15, WHITE)
    c.rect(12, 23.5, 20, 25.5, WHITE)


@icon("delete")
def _delete(c):
    c.line(7, 7, 25, 25, 6.4, DARKRED)
    c.line(7, 25, 25, 7, 6.4, DARKRED)
    c.line(7, 7, 25, 25, 4.4, RED)
    c.line(7, 25, 25, 7, 4.4, RED)


@icon("galka-green")
def _galka_green(c):
    check_mark(c, GREEN, DARKGREEN)


@icon("galka-red")
def _galka_red(c):
    check_mark(c, RED, DARKRED)


@icon("action_log")
def _action_log(c):
    c.rect(2, 2, 30, 30, OUTLINE)
    c.rect(3, 3, 29, 29, PAPER)
    for y in (9, 15, 21):
        c.rect(6, y, 27, y + 0.8, (205, 212, 222, 255))
    c.rect(5, 5, 6.2, 26, OUTLINE)
    c.rect(5, 25, 27, 26.2, OUTLINE)
    pts = [(6, 20), (9, 21), (12, 17), (15, 12), (18, 14), (21, 9), (24, 7), (27, 13)]
    c.polyline(pts, 2.0, RED)


# Tables and rows ---------------------------------------------------------

@icon("table-add")
def _table_add(c):
    table_sheet(c)
    badge_plus(c)


@icon("table-delete")
def _table_delete(c):
    table_sheet(c)
    badge_cross(c)


@icon("table-edit")
def _table_edit(c):
    table_sheet(c)
    pencil(c, 15, 29, 29, 15)


@icon("table-save")
def _table_save(c):
    table_sheet(c)
    c.rect(15, 15, 31.5, 31.5, WHITE)
    disk(c, 16.5, 16.5, 14)


@icon("table-import-blank")
def _table_import_blank(c):
    table_sheet(c)
    c.circle(24, 24, 8.3, WHITE)
    c.circle(24, 24, 7.5, ORANGE)
    arrow(c, 19.5, 24, 29, 24, 2.4, 4.2, WHITE)


@icon("table-item-add")
def _table_item_add(c):
    item_list(c)
    badge_plus(c)


@icon("table-item-delete")
def _table_item_delete(c):
    item_list(c)
    badge_cross(c)


@icon("table-item-edit")
def _table_item_edit(c):
    item_list(c)
    pencil(c, 15, 29, 29, 15)


@icon("table-item-info")
def _table_item_info(c):
    item_list(c)
    badge_info(c)


@icon("table-item-up")
def _table_item_up(c):
    item_list(c)
    arrow(c, 24, 30.5, 24, 12, 5.4, 7.6, WHITE)
    arrow(c, 24, 30, 24, 13.5, 3.4, 6.0, GREEN)


@icon("table-item-down")
def _table_item_down(c):
    item_list(c)
    arrow(c, 24, 12.5, 24, 31, 5.4, 7.6, WHITE)
    arrow(c, 24, 13, 24, 29.5, 3.4, 6.0, GREEN)


@icon("table-item-join")
def _table_item_join(c):
    item_list(c)
    c.circle(25, 16, 7.8, WHITE)
    c.polyline([(28, 8), (28, 15.5), (25, 15.5)], 2.6, ORANGE)
    arrow(c, 27, 15.5, 18, 15.5, 2.6, 4.6, ORANGE)


# Calculation -------------------------------------------------------------

@icon("model-run")
def _model_run(c):
    c.circle(16, 16, 14.5, DARKGREEN)
    c.circle(16, 16, 13, GREEN)
    c.poly([(12, 8.5), (24, 16), (12, 23.5)], WHITE)


@icon("calc_UR")
def _calc_ur(c):
    c.rrect(5, 1, 27, 31, 3, OUTLINE)
    c.rrect(6, 2, 26, 30, 2.5, (200, 206, 216, 255))
    c.rect(8, 4, 24, 11, (40, 70, 50, 255))
    c.rect(9, 5, 23, 10, (150, 220, 150, 255))
    for j, y in enumerate((13, 18, 23)):
        for i, x in enumerate((8, 13.5, 19)):
            col = ORANGE if i == 2 else WHITE
            c.rrect(x, y, x + 4.5, y + 3.8, 0.8, col)


@icon("calc_TKZ")
def _calc_tkz(c):
    bolt(c)


@icon("calc_discn")
def _calc_discn(c):
    pts = [(5, 5), (5, 16), (16, 16), (16, 27), (27, 27)]
    c.polyline(pts, 2.0, (90, 100, 120, 255))
    c.line(16, 16, 27, 9, 2.0, (90, 100, 120, 255))
    for x, y in ((5, 5), (5, 16), (16, 16), (16, 27), (27, 27), (27, 9)):
        c.circle(x, y, 2.8, BLUE)
    c.circle(24, 20, 6.6, WHITE)
    circular_arrow(c, 24, 20, 4.5, 110, 400, 1.8, GREEN)


@icon("update_events")
def _update_events(c):
    circular_arrow(c, 16, 16, 10, 20, 160, 3.2, GREEN, clockwise=False)
    circular_arrow(c, 16, 16, 10, 200, 340, 3.2, GREEN, clockwise=False)


@icon("rotate_clockwise")
def _rotate_clockwise(c):
    circular_arrow(c, 16, 17, 10, 100, 400, 3.2, BLUE)


# Scheme editor -----------------------------------------------------------

@icon("bringtofront")
def _bringtofront(c):
    c.rect(3, 3, 20, 20, OUTLINE)
    c.rect(4, 4, 19, 19, (205, 210, 218, 255))
    c.rect(11, 11, 29, 29, DARKBLUE)
    c.rect(12, 12, 28, 28, LIGHTBLUE)


@icon("sendtoback")
def _sendtoback(c):
    c.rect(3, 3, 20, 20, DARKBLUE)
    c.rect(4, 4, 19, 19, LIGHTBLUE)
    c.rect(11, 11, 29, 29, OUTLINE)
    c.rect(12, 12, 28, 28, (205, 210, 218, 255))


@icon("edit-project")
def _edit_project(c):
    c.rect(2, 3, 26, 28, OUTLINE)
    c.rect(3, 4, 25, 27, PAPER)
    c.polyline([(6, 8), (6, 16), (14, 16), (14, 23)], 1.4, BLUE)
    c.line(14, 16, 21, 10, 1.4, BLUE)
    for x, y in ((6, 8), (6, 16), (14, 16), (14, 23), (21, 10)):
        c.circle(x, y, 1.8, DARKBLUE)
    pencil(c, 15, 30, 30, 15)


@icon("server-connect-off")
def _server_connect_off(c):
    # plug on the left, socket on the right, apart
    c.line(1, 24, 7, 24, 2.4, OUTLINE)
    c.rrect(6, 18, 14, 30, 2, DARKBLUE)
    c.rect(14, 20, 18, 21.6, (160, 166, 176, 255))
    c.rect(14, 26.4, 18, 28, (160, 166, 176, 255))
    c.rrect(22, 18, 30, 30, 2, (90, 96, 110, 255))
    c.rect(22, 20, 24, 21.6, BLACK)
    c.rect(22, 26.4, 24, 28, BLACK)
    # a small network above
    c.polyline([(5, 11), (16, 4), (27, 11)], 1.6, (120, 130, 150, 255))
    for x, y in ((5, 11), (16, 4), (27, 11)):
        c.circle(x, y, 2.4, BLUE)
    c.line(19.5, 18, 20.5, 30, 1.3, RED)


@icon("add-standard-action")
def _add_standard_action(c):
    transformer_symbol(c, 12, 13, 7, 2.2)
    c.line(12, 0.5, 12, 2.5, 2.0, DARKBLUE)
    c.line(12, 23.5, 12, 26, 2.0, RED)
    badge_plus(c)


@icon("transformer")
def _transformer(c):
    c.line(16, 0, 16, 4, 2.2, DARKBLUE)
    c.line(16, 28, 16, 32, 2.2, RED)
    transformer_symbol(c, 16, 16, 7.6, 2.4)


@icon("VL")
def _vl(c):
    col = (80, 86, 100, 255)
    # pylon
    c.polyline([(12, 31), (15, 6), (17, 6), (20, 31)], 1.8, col)
    c.line(13.2, 21, 18.8, 21, 1.2, col)
    c.line(13.2, 21, 18.3, 27, 1.0, col)
    c.line(18.8, 21, 13.7, 27, 1.0, col)
    c.line(14.2, 13, 17.8, 13, 1.2, col)
    c.line(6, 9, 26, 9, 2.0, col)
    c.line(8, 15, 24, 15, 1.8, col)
    # insulators and wires
    for x, y in ((7, 9), (25, 9), (9, 15), (23, 15), (16, 6)):
        c.line(x, y, x, y + 3, 1.4, BROWN)
    c.polyline([(0, 14), (3, 12.6), (7, 12)], 1.1, BLUE)
    c.polyline([(25, 12), (29, 12.6), (32, 14)], 1.1, BLUE)
    c.polyline([(0, 20), (4, 18.5), (9, 18)], 1.1, BLUE)
    c.polyline([(23, 18), (28, 18.5), (32, 20)], 1.1, BLUE)


# Object tree decorations (16 x 16, stretched or centred by the view) ---

TREE = (150, 156, 166, 255)


def tree_box(c, minus):
    c.rect(3, 3, 12, 12, (110, 118, 130, 255))
    c.rect(4, 4, 11, 11, WHITE)
    c.rect(5, 7, 10, 8, BLACK)
    if not minus:
        c.rect(7, 5, 8, 10, BLACK)


@icon("vline", (16, 16))
def _vline(c):
    c.rect(7, 0, 8, 16, TREE)


@icon("branch_more", (16, 16))
def _branch_more(c):
    c.rect(7, 0, 8, 16, TREE)
    c.rect(8, 7, 16, 8, TREE)


@icon("branch_end", (16, 16))
def _branch_end(c):
    c.rect(7, 0, 8, 8, TREE)
    c.rect(8, 7, 16, 8, TREE)


@icon("node_branch_close", (16, 16))
def _node_branch_close(c):
    c.rect(7, 0, 8, 16, TREE)
    c.rect(8, 7, 16, 8, TREE)
    tree_box(c, False)


@icon("node_branch_close1", (16, 16))
def _node_branch_close1(c):
    c.rect(7, 0, 8, 8, TREE)
    c.rect(8, 7, 16, 8, TREE)
    tree_box(c, False)


@icon("node_branch_open", (16, 16))
def _node_branch_open(c):
    c.rect(7, 0, 8, 16, TREE)
    c.rect(8, 7, 16, 8, TREE)
    tree_box(c, True)


@icon("node_branch_open1", (16, 16))
def _node_branch_open1(c):
    c.rect(7, 0, 8, 8, TREE)
    c.rect(8, 7, 16, 8, TREE)
    tree_box(c, True)


# Colour legend swatches of the regime display (40 x 16) -----------------

SWATCHES = {
    "whiteclr": (255, 255, 255, 255),
    "madgclr": (255, 0, 255, 255),
    "cyanclr": (0, 255, 255, 255),
    "blueclr": (0, 128, 255, 255),
    "greenclr": (0, 178, 0, 255),
    "yellclr": (228, 228, 0, 255),
    "redclr": (255, 0, 0, 255),
    "greyclr": (128, 128, 128, 255),
}


def _swatch(color):
    def draw(c):
        c.rect(0, 0, 40, 16, (60, 60, 60, 255))
        c.rect(1, 1, 39, 15, color)
    return draw


for _name, _color in SWATCHES.items():
    ICONS[_name] = ((40, 16), _swatch(_color))


# --------------------------------------------------------------- main ---

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(out, exist_ok=True)
    names = sorted(ICONS)
    for name in names:
        (w, h), draw = ICONS[name]
        c = Canvas(w, h)
        draw(c)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(c.png())
    qrc = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '  <qresource prefix="/res">']
    qrc += ["    <file>%s.png</file>" % n for n in names]
    qrc += ["  </qresource>", "</RCC>", ""]
    with open(os.path.join(out, "lorva10.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(qrc))
    print("%d icons written to %s" % (len(names), os.path.normpath(out)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
