#!/usr/bin/env python3
"""Draws the application icon (the device: an enclosure with an antenna) and
writes it as a Windows .ico with eight images: 256, 64, 48, 32 and 16 pixels at
32 bits per pixel and 48, 32 and 16 pixels at 8 bits per pixel.

Usage: make-icon.py <output.ico>
"""
import struct
import sys
import zlib

TRANSPARENT = (0, 0, 0, 0)
BODY = (58, 64, 72, 255)
BODY_EDGE = (28, 31, 36, 255)
FACE = (96, 106, 118, 255)
ANTENNA = (20, 20, 20, 255)
LED = (40, 200, 70, 255)
PALETTE = [TRANSPARENT, BODY, BODY_EDGE, FACE, ANTENNA, LED]


def draw(size):
    """Returns size x size palette indices, top row first."""
    def inside_round_rect(x, y, x0, y0, x1, y1, r):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - 1 - r)
        cy = min(max(y, y0 + r), y1 - 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    s = size / 32.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = (x + 0.5) / s, (y + 0.5) / s
            index = 0
            if 22 <= u < 25 and 1 <= v < 12:
                index = 4  # antenna
            if inside_round_rect(u, v, 4, 10, 28, 31, 3):
                index = 2  # edge
            if inside_round_rect(u, v, 5, 11, 27, 30, 2.5):
                index = 1  # body
            if 8 <= u < 24 and 15 <= v < 23:
                index = 3  # front panel
            if (u - 11) ** 2 + (v - 26.5) ** 2 <= 2.0:
                index = 5  # status light
            row.append(index)
        pixels.append(row)
    return pixels


def and_mask(pixels):
    size = len(pixels)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, index in enumerate(row):
            if index == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def bitmap_32(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(
        bytes((c[2], c[1], c[0], c[3])) for row in reversed(pixels) for c in (PALETTE[i] for i in row))
    return header + body + and_mask(pixels)


def bitmap_8(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in PALETTE) + bytes(4 * (256 - len(PALETTE)))
    body = b"".join(bytes(row) for row in reversed(pixels))  # size is a multiple of 4
    return header + palette + body + and_mask(pixels)


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(PALETTE[i]) for i in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [(256, 32, png(draw(256)))]
    images += [(n, 32, bitmap_32(draw(n))) for n in (64, 48, 32, 16)]
    images += [(n, 8, bitmap_8(draw(n))) for n in (48, 32, 16)]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, bits, data in images:
        colours = 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(d for _, _, d in images))


if __name__ == "__main__":
    main()
