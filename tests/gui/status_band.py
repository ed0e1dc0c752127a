#!/usr/bin/env python3
"""Reads a screenshot of the main window (PNG, as the desktop program's test
script writes it) and prints where text shows in its status line, the band
of rows at the bottom of the window:

    status_band.py SHOT.png   ->   "text 4..873 of 1400" or "no text of 1400"

The band's background is its most common colour; a column holds text where
a pixel in it differs clearly from that. The size grip in the right corner
is left out."""

import struct
import sys
import zlib

BAND_ROWS = 18    # the status line's rows above the window's bottom edge
GRIP_COLUMNS = 24


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: no PNG image")
    pos, idat = 8, []
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 6):
                raise SystemExit(f"{path}: not 8-bit RGB(A) without interlace")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, channels, rows


def main():
    width, height, channels, rows = read_png(sys.argv[1])
    band = rows[height - BAND_ROWS:]
    usable = width - GRIP_COLUMNS
    counts = {}
    for row in band:
        for x in range(usable):
            pixel = bytes(row[x * channels:x * channels + 3])
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    columns = [x for x in range(usable)
               if any(sum(abs(row[x * channels + i] - background[i]) for i in range(3)) > 96 for row in band)]
    if columns:
        print(f"text {columns[0]}..{columns[-1]} of {width}")
    else:
        print(f"no text of {width}")


if __name__ == "__main__":
    main()
