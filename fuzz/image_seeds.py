#!/usr/bin/env python3
"""Seeds for the fuzz targets that take a flash image rather than a file.

image_seeds.py TARGET OUTDIR SETTINGS HEXFILE...

Reads each Intel HEX file with the definition files beside it and writes
inputs in the layout the target decodes with FuzzedDataProvider:
  fuzz_run      the settings file, the eight definition lists, the hex
                file's name and the image, once per dialect (see fuzz_run.cpp
                for the layout);
  fuzz_decoder  32-byte pieces of the image (see fuzz_decoder.cpp).
"""

import os
import sys

# Bytes of image a seed takes: enough for the code near the reset entry,
# small enough to keep the fuzzer fast.
RUN_IMAGE_BYTES = 8192
DECODER_PIECES = 32

LIST_EXTENSIONS = ["vrlx_cbl", "vrlx_lbl", "vrlx_ior", "vrlx_kon", "vrlx_off", "vrlx_qdw", "vrlx_hdr"]


def read_hex(path):
    """Bytes by address from the data records (types 0, 2 and 4)."""
    memory = {}
    base = 0
    with open(path, "rb") as f:
        for raw in f.read().splitlines():
            line = raw.strip()
            if not line.startswith(b":"):
                continue
            try:
                record = bytes.fromhex(line[1:].decode("ascii"))
            except ValueError:
                continue
            if len(record) < 5:
                continue
            count, address, kind = record[0], (record[1] << 8) | record[2], record[3]
            payload = record[4:4 + count]
            if kind == 0:
                for i, b in enumerate(payload):
                    memory[base + address + i] = b
            elif kind == 1:
                break
            elif kind == 2 and count == 2:
                base = ((payload[0] << 8) | payload[1]) << 4
            elif kind == 4 and count == 2:
                base = ((payload[0] << 8) | payload[1]) << 16
    if not memory:
        return 0, b""
    start, end = min(memory), max(memory) + 1
    return start, bytes(memory.get(a, 0xFF) for a in range(start, end))


def file_lines(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read().replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")


def entries(lines):
    """Lines 5 .. n-1 of a definition file."""
    if lines is None:
        return []
    if lines and lines[-1] == b"":
        lines = lines[:-1]
    return lines[4:-1] if len(lines) > 5 else []


def mcu_entries(lines):
    if lines is None or len(lines) < 3:
        return []
    return [lines[1]] + [part.strip() for part in lines[2].split(b";")]


def fdp_string(text):
    """A text as ConsumeRandomLengthString reads it back."""
    return text.replace(b"\\", b"\\\\") + b"\\|"


def run_seeds(hex_path, settings, start, image):
    lists = {ext: file_lines(hex_path + "." + ext) for ext in LIST_EXTENSIONS}
    texts = [settings] + [b"\n".join(entries(lists[ext])) for ext in LIST_EXTENSIONS]
    texts.append(b"\n".join(mcu_entries(lists["vrlx_ior"])))
    texts.append(os.path.abspath(hex_path).encode())
    body = b"".join(fdp_string(t) for t in texts) + image[:RUN_IMAGE_BYTES]
    start %= 0x20000
    for dialect in range(5):
        # From the end: dialect (-1 .. 6), image start (3 bytes, high byte
        # first), switch given.
        tail = bytes([1, start & 0xFF, (start >> 8) & 0xFF, start >> 16, dialect + 1])
        yield "dialect%d" % dialect, body + tail


def decoder_seeds(image):
    pieces = max(1, len(image) // 32)
    step = max(1, pieces // DECODER_PIECES)
    for n in range(0, pieces, step):
        # From the end: dialect, image start (2 bytes) and position (3
        # bytes), the last two zero.
        yield "at%06X" % (32 * n), image[32 * n:32 * n + 32] + bytes(5) + bytes([n % 5])


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    target, out_dir, settings_path = sys.argv[1:4]
    settings = b""
    if os.path.isfile(settings_path):
        with open(settings_path, "rb") as f:
            settings = f.read()
    os.makedirs(out_dir, exist_ok=True)
    for hex_path in sys.argv[4:]:
        if not os.path.isfile(hex_path):
            continue
        start, image = read_hex(hex_path)
        if not image:
            continue
        seeds = run_seeds(hex_path, settings, start, image) if target == "fuzz_run" else decoder_seeds(image)
        stem = os.path.basename(hex_path)
        for suffix, data in seeds:
            with open(os.path.join(out_dir, "%s.%s" % (stem, suffix)), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
