#!/usr/bin/env python3
"""Relocatable listings proved on programs built with avr-gcc and run in
simavr.

For one program, MCU and optimisation level:
  1. build it with avr-gcc, linked with --emit-relocs: every place where
     the linker wrote an address is a relocation in the ELF file, the
     ground truth of which operands a listing must write as expressions;
  2. run it in simavr and keep what it prints over the UART;
  3. make the --relocatable listing in GNU and Atmel; each must assemble
     back to the identical bytes (avr-as and avr-ld with the flat linker
     script; avra);
  4. compare the relocations of the assembled GNU listing with the ground
     truth: recall (how many address places the listing writes as
     expressions of the right target) and precision (how many of its
     expressions have an address behind them);
  5. insert a nop after the reset entry, inside main and before the first
     table in flash, one place at a time; each edited listing is assembled
     again and must print in simavr what the original printed.

usage: relocatable.py --cli PATH --work DIR PROGRAM MCU LEVEL

Prints the figures of the run. Exit status 77 when a tool is missing.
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
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
import analysis_corpus  # noqa: E402

PROGRAMS = ("stdio_tables", "switch_isr", "serial_objects")
MCUS = ("atmega8", "atmega328p", "atmega2560")
# lto: -Os with link-time optimisation and the sections of each function
# and variable collected, as the Arduino core builds its sketches.
LEVELS = ("O0", "Os", "O2", "lto")
# The C++ programs, built as the Arduino core builds them (no exceptions,
# no guards around static locals).
CXX_FLAGS = ["-std=gnu++11", "-fno-exceptions", "-fno-threadsafe-statics"]
LEVEL_FLAGS = {"lto": ["-Os", "-flto", "-ffunction-sections", "-fdata-sections", "-Wl,--gc-sections"]}
DIALECTS = ("gnu", "atmel")
TOOLS = ("avr-gcc", "avr-g++", "avr-objcopy", "avr-nm", "avr-readelf", "avr-as", "avr-ld", "avra", "simavr")

SMALLEST_RECALL = 0.99

# What a case is known to fall short in, until the analysis learns more:
# "recall" (fewer than SMALLEST_RECALL of the address places written as
# expressions) and "nops" (an edited program prints something else). Such a
# shortfall is reported and does not fail the case; a case that no longer
# falls short fails until it is taken off this list. Unedited listings
# that assemble to other bytes, and expressions without an address behind
# them, always fail.
KNOWN_SHORTFALLS = {
    ("switch_isr", "atmega8", "O2"): {"recall"},
    # The C++ program at -O0 and -O2: RAM addresses of objects and strings
    # that reach their use on paths the search does not follow (and on the
    # ATmega2560 one code pointer) stay numbers.
    **{("serial_objects", mcu, level): {"recall"} for mcu in MCUS for level in ("O0", "O2")},
}
SIMULATION_SECONDS = 20

# Relocations that put an address into an operand or a data word. Jumps and
# calls (R_AVR_CALL, R_AVR_13_PCREL, R_AVR_7_PCREL) are labels in every
# listing and are left out.
ADDRESS_RELOCATIONS = {
    "R_AVR_16": "word", "R_AVR_16_PM": "pm word",
    "R_AVR_LO8_LDI": "lo8", "R_AVR_HI8_LDI": "hi8", "R_AVR_HH8_LDI": "hh8",
    "R_AVR_LO8_LDI_NEG": "lo8 neg", "R_AVR_HI8_LDI_NEG": "hi8 neg", "R_AVR_HH8_LDI_NEG": "hh8 neg",
    "R_AVR_LO8_LDI_PM": "pm lo8", "R_AVR_HI8_LDI_PM": "pm hi8", "R_AVR_HH8_LDI_PM": "pm hh8",
    "R_AVR_LO8_LDI_GS": "pm lo8", "R_AVR_HI8_LDI_GS": "pm hi8",
    "R_AVR_LO8_LDI_PM_NEG": "pm lo8 neg", "R_AVR_HI8_LDI_PM_NEG": "pm hi8 neg",
    "R_AVR_HH8_LDI_PM_NEG": "pm hh8 neg",
}
RAM_BASE = 0x800000


class Failure(Exception):
    pass


def run(args, timeout=None, **kwargs):
    try:
        result = subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not end within {timeout} s")
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({result.returncode}):\n{result.stderr.strip()[:3000]}")
    return result


def build(program, mcu, level, directory):
    elf = os.path.join(directory, "original.elf")
    hex_file = os.path.join(directory, "original.hex")
    source = os.path.join(CORPUS, program + ".cpp")
    compiler, flags = ("avr-g++", CXX_FLAGS) if os.path.exists(source) else ("avr-gcc", [])
    if compiler == "avr-gcc":
        source = os.path.join(CORPUS, program + ".c")
    run([compiler, "-mmcu=" + mcu, *LEVEL_FLAGS.get(level, ["-" + level]), *flags, "-o", elf, source,
         "-Wl,--emit-relocs", "-Wl,-Map=" + os.path.join(directory, "original.map")])
    run(["avr-objcopy", "-O", "ihex", "-j", ".text", "-j", ".data", elf, hex_file])
    return elf, hex_file


def symbols(elf):
    """{name: (value, size, section index)} of an ELF file's symbol table."""
    table = {}
    for line in run(["avr-readelf", "-s", "-W", elf]).stdout.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[0].endswith(":") and parts[0][:-1].isdigit():
            table.setdefault(parts[7], (int(parts[1], 16), int(parts[2], 0), parts[6]))
    return table


def sections(elf):
    """{name: address} of an ELF file's sections."""
    found = {}
    for line in run(["avr-readelf", "-S", "-W", elf]).stdout.splitlines():
        match = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s", line)
        if match:
            found[match.group(1)] = int(match.group(2), 16)
    return found


def relocations(elf):
    """{flash address of the field: (kind, target)} of the address
    relocations in .text, and in .data moved to where the initialiser of
    RAM holds them in flash. Relocations against absolute symbols (RAMEND
    as __stack) are kept apart: {address: kind}."""
    table = symbols(elf)
    places = sections(elf)
    load_start = table.get("__data_load_start", (None,))[0]
    data_start = places.get(".data")
    moving, fixed = {}, {}
    section = None
    for line in run(["avr-readelf", "-r", "-W", elf]).stdout.splitlines():
        head = re.match(r"^Relocation section '\.rela(\.\S+)'", line)
        if head:
            section = head.group(1)
            continue
        if section not in (".text", ".data"):
            continue
        match = re.match(r"^([0-9a-f]+)\s+[0-9a-f]+\s+(R_AVR_\S+)\s+([0-9a-f]+)\s+(\S+)\s*([+-])\s*([0-9a-f]+)", line)
        if not match or match.group(2) not in ADDRESS_RELOCATIONS:
            continue
        offset = int(match.group(1), 16)
        kind = ADDRESS_RELOCATIONS[match.group(2)]
        addend = int(match.group(6), 16) * (1 if match.group(5) == "+" else -1)
        target = int(match.group(3), 16) + addend
        if section == ".data":
            if load_start is None or data_start is None:
                continue
            offset = load_start + (offset - data_start)
        name = match.group(4)
        if name in table and table[name][2] == "ABS":
            fixed[offset] = kind
        else:
            moving[offset] = (kind, target)
    return moving, fixed


def disassemble(cli, mcu, hex_file, directory, dialect):
    copy = os.path.join(directory, dialect + ".hex")
    shutil.copy(hex_file, copy)
    for entry in os.listdir(directory):
        if entry.startswith(dialect + ".hex."):
            os.remove(os.path.join(directory, entry))
    listing = os.path.join(directory, dialect + (".s" if dialect == "gnu" else ".asm"))
    settings = os.path.join(directory, "empty.ini")
    open(settings, "w").close()
    run([cli, "-" + dialect, copy, "--relocatable", "--mcu", mcu, "-o", listing, "--settings", settings],
        env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    return listing


def assemble(listing, dialect, directory):
    """({address: byte}, line map, linked ELF or None) of a listing."""
    os.makedirs(directory, exist_ok=True)
    if dialect == "gnu":
        image, where = roundtrip.assemble_gnu(listing, directory)
        elf = os.path.join(directory, "back.relocs.elf")
        run(["avr-ld", "-T", os.path.join(directory, "flat.ld"), "--emit-relocs", "-o", elf,
             os.path.join(directory, "back.o")])
        return image, where, elf
    image, where = roundtrip.assemble_atmel(listing, directory)
    return image, where, None


def simulate(mcu, image, directory, name):
    """What the program prints over the UART in simavr."""
    hex_file = os.path.join(directory, name + ".sim.hex")
    start, end = min(image), max(image) + 1
    roundtrip.write_hex(hex_file, start, bytes(image.get(a, 0xFF) for a in range(start, end)))
    result = run(["simavr", "-m", mcu, "-f", "16000000", hex_file], timeout=SIMULATION_SECONDS)
    text = re.sub(r"\x1b\[[0-9;]*m", "", result.stdout + result.stderr)
    return "\n".join(line for line in text.splitlines()
                     if not re.match(r"^(Loaded \d+ section|Load HEX flash|skipping PORT)", line))


def label_lines(lines):
    """{label name: line index} of a listing's label lines."""
    found = {}
    for index, line in enumerate(lines):
        match = re.match(r"^([A-Za-z_.$][\w.$]*):", line)
        if match:
            found.setdefault(match.group(1), index)
    return found


def code_labels(elf):
    """{address: label name} of the labels of an assembled GNU listing's code."""
    found = {}
    for line in run(["avr-nm", elf]).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tT" and int(parts[0], 16) < RAM_BASE:
            found.setdefault(int(parts[0], 16), parts[2])
    return found


def insertion_places(original_elf, image, gnu_elf):
    """[(place, label name, before)]: where a nop goes, as a label the GNU and
    the Atmel listing share; `before` puts it before the label's line,
    otherwise after it."""
    table = symbols(original_elf)
    labels = code_labels(gnu_elf)
    places = []
    first = image.get(0, 0xFF) | image.get(1, 0xFF) << 8
    if first & 0xFE0E == 0x940C:  # jmp
        second = image.get(2, 0xFF) | image.get(3, 0xFF) << 8
        reset = (((first >> 3) & 0x3E | first & 1) << 16 | second) * 2
    elif first & 0xF000 == 0xC000:  # rjmp
        offset = first & 0xFFF
        reset = (offset - 0x1000 if offset & 0x800 else offset) * 2 + 2
    else:
        raise Failure(f"the image starts with 0x{first:04X}, no jump to the reset entry")
    if reset not in labels:
        raise Failure(f"no label at the reset entry 0x{reset:04X}")
    places.append(("after the reset entry", labels[reset], False))
    main, size = table["main"][0], table["main"][1]
    inside = sorted(a for a in labels if main < a < main + size)
    if inside:
        places.append(("inside main", labels[inside[0]], False))
    elif main in labels:
        places.append(("inside main", labels[main], False))
    else:
        raise Failure(f"no label in main (0x{main:04X})")
    # A C++ program's virtual method, called only through its vtable.
    methods = sorted(value for name, (value, size, _) in table.items() if "4Uart5writeEh" in name and size > 0)
    inside = sorted(a for a in labels if methods and methods[0] < a < methods[0] + 64)
    if methods and (methods[0] in labels or inside):
        places.append(("inside a virtual method", labels[inside[0]] if inside else labels[methods[0]], False))
    _, data = analysis_corpus.truth(original_elf, original_elf[:-len(".elf")] + ".map")
    in_data = sorted(a for a in labels if a in data)
    if not in_data:
        raise Failure("no label at any table in flash")
    places.append(("before a table", labels[in_data[0]], True))
    return places


def insert_nop(listing, label, before, directory, dialect):
    lines = roundtrip.read_listing(listing)
    index = label_lines(lines).get(label)
    if index is None:
        raise Failure(f"no line of label {label} in {os.path.basename(listing)}")
    ending = "\r" if lines[index].endswith("\r") else ""
    lines.insert(index if before else index + 1, "\tnop\t; inserted" + ending)
    edited = os.path.join(directory, "edited" + (".s" if dialect == "gnu" else ".asm"))
    with open(edited, "wb") as out:
        out.write("\n".join(lines).encode("latin-1"))
    return edited


def measure(truth, fixed, listing_elf):
    """(recall, precision, missing, wrong) of the listing's expressions."""
    found, _ = relocations(listing_elf)
    hits = {a for a, (kind, target) in truth.items() if found.get(a) == (kind, target)}
    missing = sorted(set(truth) - hits)
    wrong = sorted(a for a, value in found.items()
                   if truth.get(a) != value and not (a in fixed and fixed[a] == value[0]))
    recall = len(hits) / len(truth) if truth else 1.0
    precision = (len(found) - len(wrong)) / len(found) if found else 1.0
    return recall, precision, missing, wrong


def describe(addresses, truth, found, where, most=10):
    shown = []
    for address in addresses[:most]:
        want = truth.get(address)
        got = found.get(address)
        want = f"{want[0]} 0x{want[1]:04X}" if want else "no address"
        got = f"{got[0]} 0x{got[1]:04X}" if got else "a number"
        shown.append(f"  0x{address:04X}: want {want}, listing has {got}   {where.get(address, '')}")
    if len(addresses) > most:
        shown.append(f"  ... {len(addresses) - most} more")
    return "\n".join(shown)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("program", choices=PROGRAMS)
    parser.add_argument("mcu", choices=MCUS)
    parser.add_argument("level", choices=LEVELS)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    name = f"{args.program}_{args.mcu}_{args.level}"
    directory = os.path.join(args.work, name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    problems = []
    try:
        elf, hex_file = build(args.program, args.mcu, args.level, directory)
        original = roundtrip.read_hex(hex_file)
        start, end = min(original), max(original) + 1
        expected = simulate(args.mcu, original, directory, "original")
        if not expected.strip():
            raise Failure("the original program prints nothing in simavr")
        truth, fixed = relocations(elf)
        places = None
        for dialect in DIALECTS:
            listing = disassemble(args.cli, args.mcu, hex_file, directory, dialect)
            image, where, listing_elf = assemble(listing, dialect, os.path.join(directory, "back_" + dialect))
            difference = roundtrip.compare(original, start, end, image, where)
            if difference:
                problems.append(("bytes", f"{dialect}: the unedited listing assembles to other bytes:\n{difference}"))
                continue
            if listing_elf:
                recall, precision, missed, wrong = measure(truth, fixed, listing_elf)
                print(f"{name}: {len(truth)} address places; recall {100 * recall:.2f} %, "
                      f"precision {100 * precision:.2f} %")
                found, _ = relocations(listing_elf)
                if recall < SMALLEST_RECALL:
                    problems.append(("recall", f"recall {100 * recall:.2f} %; written as numbers:\n"
                                     + describe(missed, truth, found, where)))
                if wrong:
                    problems.append(("precision", f"precision {100 * precision:.2f} %; expressions without that address:\n"
                                     + describe(wrong, truth, found, where)))
                places = insertion_places(elf, original, listing_elf)
            if places is None:
                raise Failure("no GNU listing to find the places of the inserted nops")
            for place, label, before in places:
                work = os.path.join(directory, f"{dialect}_{label}")
                os.makedirs(work, exist_ok=True)
                edited = insert_nop(listing, label, before, work, dialect)
                try:
                    image, _, _ = assemble(edited, dialect, work)
                    printed = simulate(args.mcu, image, work, "edited")
                except (Failure, roundtrip.Failure) as failure:
                    problems.append(("nops", f"{dialect}, nop {place} ({label}): {failure}"))
                    continue
                verdict = "same output" if printed == expected else "OUTPUT DIFFERS"
                print(f"{name} {dialect}: nop {place} ({label}): {verdict}")
                if printed != expected:
                    problems.append(("nops", f"{dialect}, nop {place} ({label}): prints\n{printed[:600]}\n"
                                     f"instead of\n{expected[:600]}"))
    except (Failure, roundtrip.Failure) as failure:
        problems.append(("run", str(failure)))
    known = KNOWN_SHORTFALLS.get((args.program, args.mcu, args.level), set())
    failed = False
    for kind, problem in problems:
        if kind in known:
            print(f"KNOWN SHORTFALL ({kind}) {problem}")
        else:
            print("FAILED " + problem)
            failed = True
    if not any(kind == "run" for kind, _ in problems):
        for kind in sorted(known - {kind for kind, _ in problems}):
            print(f"FAILED the case no longer falls short in {kind}: take it off KNOWN_SHORTFALLS")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
