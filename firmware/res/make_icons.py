#!/usr/bin/env python3
"""Writes Flashwell's three icons as small 32-bit .ico files.

Flashwell.ico: the program, a chip with a downward arrow (firmware going in);
Device.ico: a frame's bezel for the device list; Banner.ico: the chip alone,
for the banner beside the title.
Run from anywhere: python3 firmware/res/make_icons.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def image(size, draw):
    """BITMAPINFOHEADER + BGRA rows bottom-up + 1-bit AND mask."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    draw(size, pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(bytes(c for px in pixels[y] for c in (px[2], px[1], px[0], px[3]))
                    for y in reversed(range(size)))
    mask_stride = ((size + 31) // 32) * 4
    return header + rows + b'\x00' * (mask_stride * size)


def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, blob in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def chip(size, px):
    body = (50, 60, 70, 255)
    pin = (190, 190, 200, 255)
    m = max(2, size // 6)
    for y in range(size):
        for x in range(size):
            if m <= x < size - m and m <= y < size - m:
                px[y][x] = body
            elif (m <= y < size - m and (x < m or x >= size - m) and (y - m) % 3 != 2) or \
                 (m <= x < size - m and (y < m or y >= size - m) and (x - m) % 3 != 2):
                px[y][x] = pin


def program(size, px):
    chip(size, px)
    arrow = (250, 180, 30, 255)
    c = size // 2
    w = max(1, size // 10)
    for y in range(size // 4, size * 3 // 4):
        head = y - size // 2
        half = w if head < 0 else max(0, size // 5 - head)
        for x in range(c - half, c + half + 1):
            px[y][x] = arrow


def bezel(size, px):
    edge = max(2, size // 8)
    for y in range(size):
        for x in range(size):
            inside = edge <= x < size - edge and edge <= y < size - edge
            px[y][x] = (30, 110, 200, 255) if inside else (40, 40, 48, 255)


def write(name, draw, sizes):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(ico([(s, image(s, draw)) for s in sizes]))


write('Flashwell.ico', program, (32, 16))
write('Device.ico', bezel, (32, 16))
write('Banner.ico', chip, (32, 16))
