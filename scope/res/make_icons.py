#!/usr/bin/env python3
"""Writes the scope's icons as small 32-bit .ico files.

Lumivane.ico, the program icon: a dark screen with a green grid and a red
trace of receiver levels. Logo.ico, the decoration beside the list: the
same trace on its own. Device.ico, the 54 x 25 picture of a frame in the
device list: a bezel with a row of receiver dots.
Run from anywhere: python3 scope/res/make_icons.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def image(width, height, draw):
    """BITMAPINFOHEADER + BGRA rows bottom-up + 1-bit AND mask."""
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    draw(width, height, pixels)
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(bytes(c for px in pixels[y] for c in (px[2], px[1], px[0], px[3]))
                    for y in reversed(range(height)))
    mask_stride = ((width + 31) // 32) * 4
    mask = b'\x00' * (mask_stride * height)
    return header + rows + mask


def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for width, height, blob in images:
        out += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def trace_level(x, w):
    return 0.5 + 0.32 * math.sin(x / w * 2.6 * math.pi) * math.cos(x / w * 0.9 * math.pi)


def plot(px, w, h, x, y, colour):
    if 0 <= x < w and 0 <= y < h:
        px[y][x] = colour


def draw_trace(w, h, px, top, bottom, thick):
    prev = None
    for x in range(w):
        y = int(top + (bottom - top) * (1 - trace_level(x, w)))
        lo, hi = (y, y) if prev is None else (min(prev, y), max(prev, y))
        for yy in range(lo, hi + 1):
            for t in range(thick):
                plot(px, w, h, x, yy + t, (230, 30, 30, 255))
        prev = y


def program(w, h, px):
    edge = max(1, w // 16)
    for y in range(h):
        for x in range(w):
            if x < edge or y < edge or x >= w - edge or y >= h - edge:
                px[y][x] = (40, 40, 48, 255)
            else:
                grid = (x % max(4, w // 6) == 0) or (y % max(4, h // 6) == 0)
                px[y][x] = (0, 200, 90, 255) if grid else (0, 110, 60, 255)
    draw_trace(w, h, px, edge + 2, h - edge - 3, max(1, w // 24))


def logo(w, h, px):
    draw_trace(w, h, px, 2, h - 4, max(1, w // 16))
    for x in range(w):
        plot(px, w, h, x, h - 2, (0, 160, 80, 255))


def device(w, h, px):
    for y in range(h):
        for x in range(w):
            bezel = x < 3 or y < 3 or x >= w - 3 or y >= h - 3
            px[y][x] = (70, 70, 80, 255) if bezel else (20, 20, 28, 255)
    for x in range(5, w - 5, 4):
        plot(px, w, h, x, 1, (255, 60, 60, 255))
        plot(px, w, h, x, h - 2, (255, 60, 60, 255))
    for y in range(5, h - 5, 4):
        plot(px, w, h, 1, y, (255, 60, 60, 255))
        plot(px, w, h, w - 2, y, (255, 60, 60, 255))


def write(name, images):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(ico(images))


write('Lumivane.ico', [(s, s, image(s, s, program)) for s in (16, 32, 48)])
write('Logo.ico', [(s, s, image(s, s, logo)) for s in (32,)])
write('Device.ico', [(54, 25, image(54, 25, device))])
