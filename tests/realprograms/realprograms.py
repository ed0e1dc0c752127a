#!/usr/bin/env python3
"""Listings of real programs that nobody here wrote, judged by what the
linker knew and by what the programs do.

The corpus is the Arduino IDE's built-in examples, built as shipped:
arduino-builder preprocesses and compiles each sketch against the Arduino
core with the flags of the core's platform.txt (-flto included), for the
Uno (ATmega328P) and the Mega (ATmega2560), linked with --emit-relocs and
a map file. The built corpus stays in the work folder; a rerun builds only
what is missing.

For each program:
  a. relocations: every address the linker wrote outside calls and
     branches, against the expressions of the --relocatable GNU listing:
     found, missed, wrong kind, and expressions with no address behind them;
  b. data marking: the flash bytes that the map file names as data, against
     what --analyse marks (the 0x0000 padding of vector slots is not code);
  c. every listing made with any combination of --mcu, --analyse and
     --relocatable assembles to the identical bytes through avr-as/avr-ld
     and through avra;
  d. edits: a nop inserted after the reset entry, inside setup/main, inside
     an interrupt handler, inside a virtual method and before the first
     table, one at a time, through avr-as and avra; the edited program must
     make the same writes to each IO register, in the same order, as the
     original over a fixed number of cycles in simavr (iowrites). Writes to
     different registers may interleave otherwise: a nop moves the program
     against the clock of the UART and the timers (whether the transmit
     buffer is empty when the next byte comes decides between a write to
     UDR and one to UCSRB), without any address gone wrong.

usage:
  realprograms.py --work DIR list
  realprograms.py --work DIR build [PROGRAM ...]
  realprograms.py --work DIR --cli PATH --iowrites PATH check PROGRAM
  realprograms.py --work DIR --iowrites PATH self-test

check prints the figures and the problems, writes them to
DIR/results/PROGRAM.json for report.py, and fails on any problem that is
not in KNOWN_SHORTFALLS (and on a known one that has gone). Exit status 77
when a tool or the Arduino files are missing.
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "relocatable"))
import relocatable  # noqa: E402
from relocatable import Failure, run, roundtrip, analysis_corpus  # noqa: E402

EXAMPLE_ROOTS = ("/usr/share/doc/arduino/examples", "/usr/share/arduino/examples")
EXAMPLE_FOLDERS = ("01.Basics", "02.Digital", "03.Analog", "06.Sensors", "07.Display",
                   "10.StarterKit_BasicKit", "11.ArduinoISP")
HARDWARE = "/usr/share/arduino/hardware"
CORE = os.path.join(HARDWARE, "arduino", "avr")
IDE_VERSION = "10819"
# Board: (fully qualified board name, MCU)
BOARDS = {
    "uno": ("arduino:avr:uno", "atmega328p"),
    "mega": ("arduino:avr:mega:cpu=atmega2560", "atmega2560"),
}
# avr-gcc 5.4's <float.h> defines DECIMAL_DIG for C99 only, not for C++11,
# and the core's WString.cpp needs it; the core's own toolchain (gcc 7)
# defines it. The value is what gcc itself reports.
CORE_FIXES = "compiler.cpp.extra_flags=-DDECIMAL_DIG=__DECIMAL_DIG__"
TOOLS = ("arduino-builder", "avr-gcc", "avr-objcopy", "avr-nm", "avr-readelf", "avr-as", "avr-ld", "avra")

# A sketch with a static constructor (Serial) and output over the UART.
SELF_TEST_SKETCH = "AnalogReadSerial"
CLOCK = 16000000
CYCLES = 8000000
# The edited program may run behind the original (a nop takes a cycle;
# one in an interrupt handler that runs every hundred cycles takes a few
# per cent of the main program's time); it runs this many cycles longer
# and must make the original's writes first.
SLACK = CYCLES // 8
# The UARTs' control registers (UCSRnB): HardwareSerial sets and clears
# the data register empty interrupt (UDRIEn, bit 5) as its buffer fills
# and drains, which depends on how far the transmitter has got when the
# next byte comes, not on what the program does. Their writes are
# compared without that bit, each run of equal values as one.
UART_CONTROL = ("00C1", "00C9", "00D1", "0131")
UDRIE = 0x20
DIALECTS = ("gnu", "atmel")
COMBINATIONS = tuple((mcu, analyse, relocatable_) for mcu in (False, True)
                     for analyse in (False, True) for relocatable_ in (False, True))
EDIT_PLACES = ("after the reset entry", "inside setup/main", "inside an interrupt handler",
               "inside a virtual method", "before the first table")

# What a program is known to fall short in today, with the cause where it
# is known. Kinds: "recall" (an address written as a number or as the
# wrong kind), "wrong" (an expression where the link had no such address),
# "data" (less than 98 % of the data marked), "code as data" (more than
# 0.5 % of the code marked), "assembles" (a listing that does not assemble
# to the same bytes), "edits" (an edited program that behaves otherwise).
# A shortfall listed here is reported and does not fail; one that is gone
# fails until it is taken off, so the list only shrinks. report.py --known
# prints the table of a run, each entry with the causes it can tell.
KNOWN_SHORTFALLS = {
    'uno/ReadAnalogVoltage': {
        'recall': 'an ldi pair of a data address (2)',
    },
    'uno/toneMelody': {
        'recall': 'an ldi pair of a data address (2)',
    },
    'mega/ReadAnalogVoltage': {
        'recall': 'an ldi pair of a data address (2)',
    },
}
SMALLEST_RECALL = 0.99
SMALLEST_DATA = 0.98
LARGEST_CODE_AS_DATA = 0.005


# ---------------------------------------------------------------- corpus

def example_root():
    for root in EXAMPLE_ROOTS:
        if os.path.isdir(root):
            return root
    return None


def header_known(header, sketch_dir):
    places = [sketch_dir, os.path.join(CORE, "cores", "arduino")]
    places += glob.glob(os.path.join(CORE, "libraries", "*", "src"))
    return any(os.path.exists(os.path.join(place, header)) for place in places) or header in (
        "avr/pgmspace.h", "avr/io.h", "avr/interrupt.h")


def sketches():
    """{sketch name: .ino path} of the examples that build with the
    libraries installed (a sketch that needs Servo or LiquidCrystal is left
    out where the library is not there)."""
    root = example_root()
    found = {}
    if root is None:
        return found
    for folder in EXAMPLE_FOLDERS:
        for ino in sorted(glob.glob(os.path.join(root, folder, "*", "*.ino"))):
            with open(ino, encoding="utf-8", errors="replace") as text:
                headers = re.findall(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', text.read(), re.M)
            if all(header_known(h, os.path.dirname(ino)) for h in headers):
                found[os.path.splitext(os.path.basename(ino))[0]] = ino
    return found


def programs():
    """The corpus's program names, board/sketch."""
    return [f"{board}/{sketch}" for board in BOARDS for sketch in sketches()]


def program_dir(work, program):
    return os.path.join(work, "corpus", program)


def build(work, program):
    """Builds one program unless it is built already; returns its directory
    with program.elf, program.hex and program.map."""
    board, sketch = program.split("/")
    directory = program_dir(work, program)
    elf, hex_file, map_file = (os.path.join(directory, "program" + ext) for ext in (".elf", ".hex", ".map"))
    if all(os.path.exists(f) for f in (elf, hex_file, map_file)):
        return directory
    fqbn, _ = BOARDS[board]
    ino = sketches()[sketch]
    build_path = os.path.join(directory, "build")
    source = os.path.join(directory, "sketch", sketch)
    shutil.rmtree(directory, ignore_errors=True)
    shutil.copytree(os.path.dirname(ino), source)
    os.makedirs(build_path)
    cache = os.path.join(work, "core-cache")
    os.makedirs(cache, exist_ok=True)
    run(["arduino-builder", "-compile", "-hardware", HARDWARE, "-tools", "/usr/share/arduino/tools",
         "-built-in-libraries", os.path.join(CORE, "libraries"), "-fqbn", fqbn, "-ide-version", IDE_VERSION,
         "-build-cache", cache, "-build-path", build_path, "-prefs", CORE_FIXES,
         "-prefs", f"compiler.c.elf.extra_flags=-Wl,--emit-relocs -Wl,-Map={map_file}",
         os.path.join(source, sketch + ".ino")])
    shutil.copy(os.path.join(build_path, sketch + ".ino.elf"), elf)
    run(["avr-objcopy", "-O", "ihex", "-j", ".text", "-j", ".data", elf, hex_file])
    shutil.rmtree(build_path)
    return directory


# ---------------------------------------------------------------- listings

disassemble = analysis_corpus.disassemble


def options_of(combination, mcu):
    with_mcu, analyse, relocatable_ = combination
    return ((["--mcu", mcu] if with_mcu else []) + (["--analyse", "--save-defs"] if analyse else [])
            + (["--relocatable"] if relocatable_ else []))


def name_of(combination):
    return "_".join(n for n, on in zip(("mcu", "analyse", "relocatable"), combination) if on) or "plain"


def check_assembles(cli, mcu, hex_file, directory, original):
    """Problems of the listings that do not assemble to the same bytes."""
    start, end = min(original), max(original) + 1
    problems = []
    for combination in COMBINATIONS:
        for dialect in DIALECTS:
            name = f"{name_of(combination)}_{dialect}"
            work = os.path.join(directory, "back_" + name)
            try:
                _, listing = disassemble(cli, hex_file, directory, name, dialect, options_of(combination, mcu))
                image, where, _ = relocatable.assemble(listing, dialect, work)
                difference = roundtrip.compare(original, start, end, image, where)
            except (Failure, roundtrip.Failure) as failure:
                difference = str(failure)
            if difference:
                problems.append(f"{name}: {difference[:1500]}")
    return problems


# ---------------------------------------------------------------- oracles

def vector_padding(elf, image):
    """Addresses of 0x0000 words in the vector table (what ld --relax
    leaves after a jmp it shortened): not code, whatever the map says."""
    places = relocatable.sections(elf)
    table = relocatable.symbols(elf)
    end = table.get("__trampolines_start", table.get("__ctors_start", (None,)))[0]
    if end is None or ".text" not in places:
        return set()
    return {a for w in range(0, end, 2) if image.get(w, 0xFF) == 0 and image.get(w + 1, 0xFF) == 0
            for a in (w, w + 1)}


def data_marking(cli, mcu, elf, hex_file, map_file, directory, original):
    """(data marked, code marked as data) as fractions."""
    code, data = analysis_corpus.truth(elf, map_file)
    code -= vector_padding(elf, original)
    copy, _ = disassemble(cli, hex_file, directory, "marking", "gnu", ["--mcu", mcu, "--analyse", "--save-defs"])
    marked = analysis_corpus.marked_data(copy)
    return (len(marked & data) / len(data) if data else 1.0,
            len(marked & code) / len(code) if code else 0.0)


def traced(iowrites, mcu, image, directory, name, cycles):
    """The IO writes of an image in simavr, and how the run ended."""
    hex_file = os.path.join(directory, name + ".sim.hex")
    start, end = min(image), max(image) + 1
    roundtrip.write_hex(hex_file, start, bytes(image.get(a, 0xFF) for a in range(start, end)))
    lines = run([iowrites, mcu, str(CLOCK), hex_file, str(cycles)], timeout=120).stdout.splitlines()
    if not lines or not lines[-1].startswith("end "):
        raise Failure(f"iowrites gave no end line for {name}")
    return lines[:-1], lines[-1]


def first_difference(expected, got):
    for index, (a, b) in enumerate(zip(expected, got)):
        if a != b:
            return index
    return min(len(expected), len(got))


def by_register(writes):
    """{register: [values in order]} of a run's writes ("ADDR VALUE"), the
    UARTs' control registers without the bit that follows the
    transmitter's timing."""
    registers = {}
    for write in writes:
        register, value = write.split()
        values = registers.setdefault(register, [])
        if register in UART_CONTROL:
            value = f"{int(value, 16) & ~UDRIE:02X}"
            if values and values[-1] == value:
                continue
        values.append(value)
    return registers


def register_difference(expected, got):
    """The first write of the original that the edited program does not
    make in its place, told per register; None where each register gets
    the original's writes in the original's order (and maybe more after
    them, in the longer run)."""
    edited = by_register(got)
    for register, values in sorted(by_register(expected).items()):
        made = edited.get(register, [])
        at = first_difference(values, made)
        if at < len(values):
            instead = made[at] if at < len(made) else "missing"
            return f"write {at} of {len(values)} to {register} is {instead} instead of {values[at]}"
    return None


def virtual_methods(elf, original):
    """Flash addresses of the functions that the vtables in the RAM
    initialiser point to."""
    table = relocatable.symbols(elf)
    places = relocatable.sections(elf)
    load, data_start = table.get("__data_load_start", (None,))[0], places.get(".data")
    if load is None or data_start is None:
        return []
    found = []
    for value, size in [(v, s) for n, (v, s, _) in table.items() if n.startswith("_ZTV") and s > 4]:
        for offset in range(value - data_start + load + 4, value - data_start + load + size, 2):
            word = original.get(offset, 0) | original.get(offset + 1, 0) << 8
            if word:
                found.append(word * 2)
    return sorted(set(found))


def reset_entry(image):
    """The address the first vector jumps to."""
    first = image.get(0, 0xFF) | image.get(1, 0xFF) << 8
    if first & 0xFE0E == 0x940C:  # jmp
        second = image.get(2, 0xFF) | image.get(3, 0xFF) << 8
        return (((first >> 3) & 0x3E | first & 1) << 16 | second) * 2
    if first & 0xF000 == 0xC000:  # rjmp
        offset = first & 0xFFF
        return (offset - 0x1000 if offset & 0x800 else offset) * 2 + 2
    raise Failure(f"the image starts with 0x{first:04X}, no jump to the reset entry")


def edit_places(elf, map_file, original, gnu_elf):
    """{place: (label, before)} of the places where a nop goes that this
    program has, as labels of the --relocatable listings."""
    table = relocatable.symbols(elf)
    labels = relocatable.code_labels(gnu_elf)
    sizes = {value: size for _, (value, size, _) in table.items() if size}

    def first_label(start, size):
        inside = sorted(a for a in labels if start <= a < start + max(size, 2))
        return (labels[inside[0]], False) if inside else None

    found = {}
    reset = reset_entry(original)
    if reset in labels:
        found[EDIT_PLACES[0]] = (labels[reset], False)
    for name in ("setup", "main"):
        if name in table and table[name][1] > 0 and EDIT_PLACES[1] not in found:
            start, size = table[name][0], table[name][1]
            place = first_label(start + 2, size - 2) or first_label(start, size)
            if place:
                found[EDIT_PLACES[1]] = place
    handlers = sorted((value, size) for name, (value, size, _) in table.items()
                      if re.fullmatch(r"__vector_\d+", name) and size > 0)
    for value, size in handlers:
        if EDIT_PLACES[2] not in found and first_label(value, size):
            found[EDIT_PLACES[2]] = first_label(value, size)
    for method in virtual_methods(elf, original):
        if EDIT_PLACES[3] not in found and first_label(method, sizes.get(method, 2)):
            found[EDIT_PLACES[3]] = first_label(method, sizes.get(method, 2))
    _, data = analysis_corpus.truth(elf, map_file)
    in_data = sorted(a for a in labels if a in data)
    if in_data:
        found[EDIT_PLACES[4]] = (labels[in_data[0]], True)
    return found


def cause(address, want, got, table):
    """Why an address place is missed or an expression is wrong, told by
    where it lies and what the link put there."""
    def within(start, end, value):
        low, high = table.get(start, (None,))[0], table.get(end, (None,))[0]
        return low is not None and high is not None and low <= value < high
    if want is None:
        kind, target = got
        if kind.startswith("pm") and target // 2 < 0x200:
            return "a data or IO address written as a code address"
        return "a number written as an address"
    kind, target = want
    if within("__ctors_start", "__ctors_end", address):
        return "the .ctors entry of a static constructor"
    if kind.startswith("pm") and within("__ctors_start", "__ctors_end", target & ~1) or (
            kind.startswith("pm") and target == table.get("__ctors_end", (None,))[0]):
        return "the bounds of the .ctors walk"
    if within("__data_load_start", "__data_load_end", address):
        return "a code pointer in the RAM initialiser (vtable)" if kind.startswith("pm") \
            else "an address in the RAM initialiser"
    if kind == "pm word" and address < table.get("__ctors_start", (0,))[0]:
        return "a code address in a flash table before the code (a switch's jump table)"
    return {"word": "an address word in flash", "pm word": "a code address word in flash"}.get(
        kind, "an ldi pair of a code address" if kind.startswith("pm") else "an ldi pair of a data address")


def check_edits(mcu, iowrites, original, listings, places, directory):
    """(edits that behave as the original, edits tried, problems)."""
    expected, ending = traced(iowrites, mcu, original, directory, "original", CYCLES)
    if not expected:
        raise Failure("the original program writes no IO register in simavr")
    kept, tried, problems = 0, 0, []
    for dialect in DIALECTS:
        for place, (label, before) in places.items():
            tried += 1
            work = os.path.join(directory, f"edit_{dialect}_{label}")
            os.makedirs(work, exist_ok=True)
            try:
                edited = relocatable.insert_nop(listings[dialect], label, before, work, dialect)
                image, _, _ = relocatable.assemble(edited, dialect, work)
                got, got_ending = traced(iowrites, mcu, image, work, "edited", CYCLES + SLACK)
            except (Failure, roundtrip.Failure) as failure:
                problems.append(f"{dialect}, nop {place} ({label}): {str(failure)[:800]}")
                continue
            difference = register_difference(expected, got)
            if difference is None:
                kept += 1
                continue
            problems.append(f"{dialect}, nop {place} ({label}): IO {difference}"
                            f" (the run ended: {got_ending}; the original's: {ending})")
    return kept, tried, problems


def check(work, cli, iowrites, program):
    """The figures of one program and its problems as [(kind, text)]."""
    board, _ = program.split("/")
    mcu = BOARDS[board][1]
    source = program_dir(work, program)
    elf, hex_file, map_file = (os.path.join(source, "program" + ext) for ext in (".elf", ".hex", ".map"))
    directory = os.path.join(work, "runs", program)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    original = roundtrip.read_hex(hex_file)
    figures = {"program": program, "bytes": len(original)}
    problems = []

    broken = check_assembles(cli, mcu, hex_file, directory, original)
    figures["assembles"] = 2 * len(COMBINATIONS) - len(broken)
    figures["listings"] = 2 * len(COMBINATIONS)
    problems += [("assembles", text) for text in broken]

    data, code = data_marking(cli, mcu, elf, hex_file, map_file, directory, original)
    figures["data"], figures["code as data"] = data, code
    if data < SMALLEST_DATA:
        problems.append(("data", f"{100 * data:.2f} % of the data marked"))
    if code > LARGEST_CODE_AS_DATA:
        problems.append(("code as data", f"{100 * code:.2f} % of the code marked as data"))

    truth, fixed = relocatable.relocations(elf)
    # A weak function that nobody defined has the address 0, and 0 stays 0
    # whatever is edited: a number there is as right as an expression.
    for address in [a for a, (_, target) in truth.items() if target == 0]:
        fixed[address] = truth.pop(address)[0]
    listings = {}
    for dialect in DIALECTS:
        _, listings[dialect] = disassemble(cli, hex_file, directory, "edit_" + dialect, dialect,
                                           ["--mcu", mcu, "--relocatable"])
    try:
        image, where, gnu_elf = relocatable.assemble(listings["gnu"], "gnu", os.path.join(directory, "back_edit"))
    except (Failure, roundtrip.Failure):
        return figures, problems  # among the listings that do not assemble above
    if roundtrip.compare(original, min(original), max(original) + 1, image, where):
        return figures, problems
    found, _ = relocatable.relocations(gnu_elf)
    recall, _, missed, wrong = relocatable.measure(truth, fixed, gnu_elf)
    wrong_kind = [a for a in missed if a in found]
    wrong = [a for a in wrong if a not in truth]
    table = relocatable.symbols(elf)
    causes = {}
    for address in missed + wrong:
        reason = cause(address, truth.get(address), found.get(address), table)
        causes[reason] = causes.get(reason, 0) + 1
    figures["causes"] = causes
    figures.update(places=len(truth), found=len(truth) - len(missed), missed=len(missed) - len(wrong_kind),
                   wrong_kind=len(wrong_kind), wrong=len(wrong), expressions=len(found))
    if recall < SMALLEST_RECALL:
        problems.append(("recall", f"recall {100 * recall:.2f} % of {len(truth)}; missed or of the wrong kind:\n"
                         + relocatable.describe(missed, truth, found, where)))
    if wrong:
        problems.append(("wrong", f"{len(wrong)} expressions where the link had no such address:\n"
                         + relocatable.describe(wrong, truth, found, where)))

    places = edit_places(elf, map_file, original, gnu_elf)
    figures["edit places"] = sorted(places)
    kept, tried, edit_problems = check_edits(mcu, iowrites, original, listings, places, directory)
    figures["edits kept"], figures["edits"] = kept, tried
    problems += [("edits", text) for text in edit_problems]
    return figures, problems


def self_test(work, iowrites):
    """Problems of the edit oracle itself, on one built program: the same
    image must give the same writes twice, and an image with a nop spliced
    in after the reset entry without any address moved with it (what a
    listing that keeps its addresses as numbers gives) must not pass."""
    program = "uno/" + SELF_TEST_SKETCH
    hex_file = os.path.join(build(work, program), "program.hex")
    directory = os.path.join(work, "runs", "self-test")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    original = roundtrip.read_hex(hex_file)
    first, _ = traced(iowrites, "atmega328p", original, directory, "first", CYCLES)
    second, _ = traced(iowrites, "atmega328p", original, directory, "second", CYCLES)
    problems = []
    if not first or first != second:
        problems.append(f"the same image gave other writes on a second run (write {first_difference(first, second)})")
    reset = reset_entry(original)
    end = max(original) + 1
    spliced = {a: original.get(a, 0xFF) for a in range(reset)}
    spliced.update({reset: 0x00, reset + 1: 0x00})
    spliced.update({a + 2: original.get(a, 0xFF) for a in range(reset, end)})
    got, _ = traced(iowrites, "atmega328p", spliced, directory, "spliced", CYCLES + SLACK)
    if register_difference(first, got) is None:
        problems.append("a nop spliced in with every address left behind still passes as the same behaviour")
    return problems


# ---------------------------------------------------------------- main

def missing_tools():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if example_root() is None or not os.path.isdir(CORE):
        missing.append("the Arduino examples and core (arduino, arduino-core-avr)")
    return missing


def verdict(program, figures, problems):
    """Prints the figures and problems; True when the program passes."""
    known = KNOWN_SHORTFALLS.get(program, {})
    print(json.dumps(figures))
    failed = False
    for kind, text in problems:
        if kind in known:
            print(f"KNOWN SHORTFALL ({kind}: {known[kind]}) {text}")
        else:
            print(f"FAILED ({kind}) {text}")
            failed = True
    if not any(kind == "run" for kind, _ in problems):
        for kind in sorted(set(known) - {kind for kind, _ in problems}):
            print(f"FAILED {program} no longer falls short in {kind}: take it off KNOWN_SHORTFALLS")
            failed = True
    return not failed


def check_and_record(work, cli, iowrites, program):
    try:
        figures, problems = check(work, cli, iowrites, program)
    except (Failure, roundtrip.Failure) as failure:
        figures, problems = {"program": program}, [("run", str(failure))]
    results = os.path.join(work, "results", program + ".json")
    os.makedirs(os.path.dirname(results), exist_ok=True)
    with open(results, "w") as out:
        json.dump({"figures": figures, "problems": problems}, out, indent=1)
    return figures, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--iowrites")
    parser.add_argument("command", choices=("list", "build", "check", "self-test"))
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.cli, args.iowrites = (os.path.abspath(p) if p else p for p in (args.cli, args.iowrites))
    if args.command == "list":
        print("\n".join(programs()))
        return 0
    missing = missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    if args.command == "build":
        for program in args.programs or programs():
            build(args.work, program)
            print("built " + program)
        return 0
    if args.command == "self-test":
        if not args.iowrites:
            parser.error("self-test needs --iowrites")
        problems = self_test(args.work, args.iowrites)
        print("\n".join("FAILED " + p for p in problems) or "the edit oracle tells a broken edit from a kept one")
        return 1 if problems else 0
    if not args.cli or not args.iowrites or len(args.programs) != 1:
        parser.error("check needs --cli, --iowrites and one program")
    program = args.programs[0]
    if program not in programs():
        parser.error(f"no program {program} in the corpus")
    build(args.work, program)
    figures, problems = check_and_record(args.work, args.cli, args.iowrites, program)
    return 0 if verdict(program, figures, problems) else 1


if __name__ == "__main__":
    sys.exit(main())
