#!/usr/bin/env python3
"""Draws the launcher's four pictures of the desktop program (a page with a
folded corner, a blue title band and lines of text) as 8-bit palette BMP
files: office_32_8bit.bmp, office_32_Gray.bmp, office_16_8bit.bmp,
office_16_Gray.bmp. Usage: make_pictures.py OUTDIR"""
import struct
import sys

COLOURS = {
    '.': (255, 0, 255),     # background, shown transparent by the launcher
    'o': (64, 64, 64),      # outline
    'w': (255, 255, 255),   # page
    'f': (200, 200, 200),   # folded corner
    'b': (30, 90, 180),     # title band
    't': (120, 120, 120),   # text lines
}


def page(size):
    grid = [['.'] * size for _ in range(size)]
    left, right, top, bottom = size // 8, size - size // 8 - 1, size // 16, size - size // 16 - 1
    fold = size // 4
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            in_fold = x > right - fold and y < top + fold
            if in_fold and (x - (right - fold)) > (y - top):
                continue
            edge = x in (left, right) or y in (top, bottom) or (in_fold and (x - (right - fold)) == (y - top))
            grid[y][x] = 'o' if edge else ('f' if in_fold else 'w')
    band_top = top + fold + 1
    for y in range(band_top, band_top + max(2, size // 8)):
        for x in range(left + 2, right - 1):
            grid[y][x] = 'b'
    y = band_top + max(2, size // 8) + 2
    step = 3 if size >= 32 else 2
    while y < bottom - 1:
        for x in range(left + 2, right - 1 - (size // 6 if (y // step) % 2 else 0)):
            grid[y][x] = 't'
        y += step
    return grid


def bmp(grid, grey):
    size = len(grid)
    keys = list(COLOURS)
    palette = b''
    for key in keys:
        r, g, b = COLOURS[key]
        if grey and key != '.':
            r = g = b = int(0.299 * r + 0.587 * g + 0.114 * b)
        palette += bytes((b, g, r, 0))
    palette += bytes(4 * (256 - len(keys)))
    rows = b''
    for line in reversed(grid):
        row = bytes(keys.index(c) for c in line)
        rows += row + bytes((-len(row)) % 4)
    offset = 14 + 40 + len(palette)
    header = b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, size, size, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return header + info + palette + rows


def main():
    out = sys.argv[1]
    for size in (32, 16):
        grid = page(size)
        for grey, suffix in ((False, '8bit'), (True, 'Gray')):
            with open(f'{out}/office_{size}_{suffix}.bmp', 'wb') as f:
                f.write(bmp(grid, grey))


main()
