#!/usr/bin/env python3
"""The automatic analysis measured on programs built with avr-gcc: the map
file of the link tells which flash bytes are data (the input sections
.progmem* and .jumptables*, and the load image of .data from
__data_load_start to __data_load_end) and which are code (every other
input section of .text). vorlix-cli --analyse --save-defs marks data as
constant blocks and quick data words; of the data bytes at least 98 % must
be marked, of the code bytes at most 0.5 %. Each program is analysed with
the MCU named (its vector table) and without (the leading run of jumps).
Every listing made with --analyse, and every --relocatable listing (its
addresses written as expressions of labels), must assemble back to the
identical bytes through avr-as and avra.

usage: analysis_corpus.py --cli PATH --work DIR PROGRAM

Prints the figures of each run. Exit status 77 when the AVR tools are
missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "roundtrip"))
import roundtrip  # noqa: E402

MCU = "atmega328p"
DIALECTS = ("gnu", "atmel")
# Program: (source, avr-gcc options)
PROGRAMS = {
    "progmem_strings": ("progmem_strings.c", ["-Os"]),
    "switches_O0": ("switches.c", ["-O0"]),
    "switches_Os": ("switches.c", ["-Os"]),
    "switches_O2": ("switches.c", ["-O2"]),
    "fnptrs": ("fnptrs.c", ["-Os"]),
    "fnptrs_O0": ("fnptrs.c", ["-O0"]),
    "ijmp_table": ("ijmp_table.S", ["-nostartfiles"]),
}
SMALLEST_RECALL = 0.98
LARGEST_FALSE_MARKS = 0.005


class Failure(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, errors="replace", **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({result.returncode}):\n{result.stderr.strip()[:3000]}")
    return result.stdout


def build(program, directory):
    source, options = PROGRAMS[program]
    elf = os.path.join(directory, program + ".elf")
    hex_file = os.path.join(directory, program + ".hex")
    map_file = os.path.join(directory, program + ".map")
    run(["avr-gcc", "-mmcu=" + MCU, "-I", CORPUS, *options, "-o", elf, os.path.join(CORPUS, source),
         "-Wl,-Map=" + map_file])
    run(["avr-objcopy", "-O", "ihex", "-j", ".text", "-j", ".data", elf, hex_file])
    return elf, hex_file, map_file


def truth(elf, map_file):
    """(code bytes, data bytes) of the flash image, as sets of addresses."""
    code, data = set(), set()
    in_text = False
    pending = None
    with open(map_file) as text:
        for line in text:
            output = re.match(r"^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if output or re.match(r"^\S", line):
                in_text = bool(output) and output.group(1) == ".text"
                pending = None
                continue
            if not in_text:
                continue
            whole = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            alone = re.match(r"^ (\.\S+)\s*$", line)
            rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S", line)
            if whole:
                name, start, size = whole.group(1), int(whole.group(2), 16), int(whole.group(3), 16)
            elif alone:
                pending = alone.group(1)
                continue
            elif rest and pending:
                name, start, size = pending, int(rest.group(1), 16), int(rest.group(2), 16)
            else:
                continue
            pending = None
            is_data = name.startswith(".progmem") or name.startswith(".jumptables")
            (data if is_data else code).update(range(start, start + size))
    symbols = {}
    for line in run(["avr-nm", elf]).splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    load_start = symbols.get("__data_load_start")
    load_end = symbols.get("__data_load_end")
    if load_start is not None and load_end is not None:
        data.update(range(load_start, load_end))
        code.difference_update(range(load_start, load_end))
    code.difference_update(data)
    return code, data


def entries(path):
    """Entry lines of a definition file (lines 5 .. n-1)."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="latin-1", newline="") as text:
        lines = text.read().split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines[4:-1]


def marked_data(hex_file):
    marked = set()
    for entry in entries(hex_file + ".vrlx_cbl"):
        if entry.startswith("/"):
            continue
        fields = entry.split(",")
        first, last = int(fields[0], 0), int(fields[1], 0)
        marked.update(range(first, last + 1))
    for entry in entries(hex_file + ".vrlx_qdw"):
        if entry.startswith("/"):
            continue
        word = int(entry, 0)
        marked.update((2 * word, 2 * word + 1))
    return marked


def disassemble(cli, hex_file, directory, name, dialect, options):
    """The listing of a fresh copy of the hex file, with `options`
    (definition files that --save-defs writes stay beside the copy);
    returns (copy, listing)."""
    copy = os.path.join(directory, name + ".hex")
    for entry in os.listdir(directory):
        if entry.startswith(name + ".hex"):
            os.remove(os.path.join(directory, entry))
    shutil.copy(hex_file, copy)
    listing = os.path.join(directory, name + (".s" if dialect == "gnu" else ".asm"))
    settings = os.path.join(directory, "empty.ini")
    open(settings, "w").close()
    run([cli, "-" + dialect, copy, "-o", listing, "--settings", settings, *options],
        env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    return copy, listing


def analyse(cli, hex_file, directory, variant, dialect, relocatable=False):
    """Analyses a fresh copy of the hex file; returns (copy, listing)."""
    name = f"{variant}_{dialect}" + ("_relocatable" if relocatable else "")
    options = ["--analyse", "--save-defs"]
    if variant == "mcu":
        options += ["--mcu", MCU]
    if relocatable:
        options.append("--relocatable")
    return disassemble(cli, hex_file, directory, name, dialect, options)


def count_expressions(listing):
    """Lines whose operand or data is an address expression of a label."""
    pattern = re.compile(r"\b(lo8|hi8|hh8|pm_lo8|pm_hi8|pm_hh8|pm|LOW|HIGH|BYTE3)\(")
    with open(listing, encoding="latin-1") as text:
        return sum(1 for line in text if pattern.search(line.split(";")[0]))


def listed_blocks(listing):
    """The header's lines that list the constant blocks."""
    with open(listing, encoding="latin-1") as text:
        lines = text.read().splitlines()
    if "; const blocks:" not in lines:
        return []
    first = lines.index("; const blocks:") + 1
    last = first
    while last < len(lines) and re.match(r"^; \S+\.\.\S+ ;", lines[last]):
        last += 1
    return lines[first:last]


def check_round_trip(listing, hex_file, dialect, directory):
    original = roundtrip.read_hex(hex_file)
    start, end = min(original), max(original) + 1
    work = os.path.join(directory, "back_" + dialect)
    os.makedirs(work, exist_ok=True)
    if dialect == "gnu":
        assembled, where = roundtrip.assemble_gnu(listing, work)
    else:
        assembled, where = roundtrip.assemble_atmel(listing, work)
    return roundtrip.compare(original, start, end, assembled, where)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("program", choices=sorted(PROGRAMS))
    args = parser.parse_args()
    if not all(shutil.which(tool) for tool in ("avr-gcc", "avr-objcopy", "avr-nm", "avr-as", "avr-ld", "avra")):
        print("skipped: avr-gcc, binutils-avr or avra missing")
        return 77
    directory = os.path.join(args.work, args.program)
    os.makedirs(directory, exist_ok=True)
    problems = []
    try:
        elf, hex_file, map_file = build(args.program, directory)
        code, data = truth(elf, map_file)
        if not code:
            raise Failure("the map file shows no code")
        for variant in ("mcu", "plain"):
            for dialect in DIALECTS:
                copy, listing = analyse(args.cli, hex_file, directory, variant, dialect)
                if dialect == DIALECTS[0]:
                    marked = marked_data(copy)
                    recall = len(data & marked) / len(data) if data else 1.0
                    false_marks = len(code & marked) / len(code)
                    print(f"{args.program} ({variant}): {len(code)} code bytes, {len(data)} data bytes; "
                          f"data marked {100 * recall:.2f} %, code marked {100 * false_marks:.2f} %")
                    if recall < SMALLEST_RECALL:
                        missed = sorted(data - marked)
                        problems.append(f"{variant}: only {100 * recall:.2f} % of the data bytes marked; "
                                        f"unmarked from 0x{missed[0]:04X} ({len(missed)} bytes)")
                    if false_marks > LARGEST_FALSE_MARKS:
                        wrong = sorted(code & marked)
                        problems.append(f"{variant}: {100 * false_marks:.2f} % of the code bytes marked data; "
                                        f"first at 0x{wrong[0]:04X} ({len(wrong)} bytes)")
                difference = check_round_trip(listing, hex_file, dialect, directory)
                if difference:
                    problems.append(f"{variant}, {dialect}: the listing assembles to other bytes:\n{difference}")
                blocks = listed_blocks(listing)
                copy, listing = analyse(args.cli, hex_file, directory, variant, dialect, relocatable=True)
                # Both list the blocks as the definitions have them, even where
                # the relocatable run moves a boundary to keep an address whole.
                if listed_blocks(listing) != blocks:
                    problems.append(f"{variant}, {dialect}: the --relocatable listing lists other blocks")
                expressions = count_expressions(listing)
                print(f"{args.program} ({variant}, {dialect}): {expressions} address expressions")
                if expressions == 0:
                    problems.append(f"{variant}, {dialect}: the --relocatable listing writes no address as a label")
                difference = check_round_trip(listing, hex_file, dialect, directory)
                if difference:
                    problems.append(f"{variant}, {dialect}: the --relocatable listing assembles to other bytes:\n"
                                    f"{difference}")
    except (Failure, roundtrip.Failure) as failure:
        problems.append(str(failure))
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
