#!/usr/bin/env python3
"""Writes the controller's two icons as small 32-bit .ico files.

The program icon is a frame (a bezel with a screen inside and a dot of
light on it); the device icon is the bezel alone, for the 25x25 list.
Run from anywhere: python3 controller/res/make_icons.py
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
    mask = b'\x00' * (mask_stride * size)
    return header + rows + mask


def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, blob in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b''.join(blobs)


def bezel(size, px, screen):
    edge = max(2, size // 8)
    for y in range(size):
        for x in range(size):
            inside = edge <= x < size - edge and edge <= y < size - edge
            px[y][x] = screen if inside else (40, 40, 48, 255)


def program(size, px):
    bezel(size, px, (30, 110, 200, 255))
    c = size // 2
    r = max(1, size // 8)
    for y in range(size):
        for x in range(size):
            if (x - c) ** 2 + (y - c) ** 2 <= r * r:
                px[y][x] = (255, 220, 60, 255)


def device(size, px):
    bezel(size, px, (200, 200, 210, 255))


for name, draw in (('VexitraController.ico', program), ('Device.ico', device)):
    data = ico([(s, image(s, draw)) for s in (16, 32)])
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)
