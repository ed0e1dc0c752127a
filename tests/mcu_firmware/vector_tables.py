#!/usr/bin/env python3
"""Vector tables of real avr-gcc programs, disassembled with --mcu:

  shared   one handler for three pin-change vectors (ISR_ALIASOF), the
           unused vectors on __bad_interrupt (ATmega328P, 4-byte slots);
  alias    one handler for two vectors through __attribute__((alias)),
           on an ATtiny85 (2-byte rjmp slots);
  boot     a boot loader linked to 0x7E00 without start-up files: no vector
           table of its own;
  high     the shared program linked to 0x7000 with its start-up files: the
           ELF file's __vectors places its table there, the hex file says
           nothing of it.

Each handler carries one label, a shared one a note that lists its vectors,
and the default handler is bad_interrupt; a boot loader gets no vector
notes and no handler labels, and an MCU whose flash it overruns is warned
of. Every listing, as Intel HEX and as ELF, with and without --mcu,
--analyse and --relocatable, assembles back to the identical bytes through
avr-as/avr-ld and avra.

usage: vector_tables.py --cli PATH --work DIR PROGRAM
"""

import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "roundtrip"))
import roundtrip  # noqa: E402

PROGRAMS = {
    "shared": ("atmega328p", [], """
#include <avr/io.h>
#include <avr/interrupt.h>
volatile unsigned char hits;
ISR(PCINT0_vect) { hits++; }
ISR(PCINT1_vect, ISR_ALIASOF(PCINT0_vect));
ISR(PCINT2_vect, ISR_ALIASOF(PCINT0_vect));
ISR(USART_RX_vect) { hits += UDR0; }
int main(void) { PCICR = 7; UCSR0B = 1 << RXCIE0; sei(); for (;;) {} }
"""),
    "alias": ("attiny85", [], """
#include <avr/io.h>
#include <avr/interrupt.h>
volatile unsigned char hits;
void __vector_2(void) __attribute__((signal, used, externally_visible));
void __vector_2(void) { hits += PINB; }
void __vector_5(void) __attribute__((signal, used, externally_visible, alias("__vector_2")));
ISR(TIMER1_COMPA_vect) { hits = 0; }
int main(void) { GIMSK = 1 << PCIE; PCMSK = 1; TIMSK = 1 << TOIE0; sei(); for (;;) {} }
"""),
    "high": ("atmega328p", ["-Wl,--section-start=.text=0x7000"], None),
    "boot": ("atmega328p", ["-nostartfiles", "-Wl,--section-start=.text=0x7e00"], """
#include <avr/io.h>
int main(void) __attribute__((naked, section(".init9")));
int main(void) {
  UCSR0B = (1 << RXEN0) | (1 << TXEN0);
  UBRR0L = 16;
  for (;;) {
    while (!(UCSR0A & (1 << RXC0))) {}
    unsigned char c = UDR0;
    if (c == '0') { DDRB |= 1 << 5; PORTB ^= 1 << 5; }
    for (volatile unsigned int n = 0; n < 1000; n++) {}
    while (!(UCSR0A & (1 << UDRE0))) {}
    UDR0 = c;
  }
}
"""),
}

# An MCU whose 8 KB of flash end below the boot loader.
SMALL_MCU = "attiny85"


class Failure(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, errors="replace", **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(args[:3])} failed ({result.returncode}):\n{result.stderr.strip()[:2000]}")
    return result


def build(program, directory):
    mcu, flags, source = PROGRAMS[program]
    source = source or PROGRAMS["shared"][2]
    c_file, elf, hex_file = (os.path.join(directory, program + ext) for ext in (".c", ".elf", ".hex"))
    with open(c_file, "w") as out:
        out.write(source)
    run(["avr-gcc", "-mmcu=" + mcu, "-Os", *flags, "-o", elf, c_file])
    run(["avr-objcopy", "-O", "ihex", "-j", ".text", "-j", ".data", elf, hex_file])
    vectors = {}  # handler byte address -> [vector numbers]
    bad = None
    for line in run(["avr-nm", elf]).stdout.splitlines():
        match = re.match(r"([0-9a-f]+) [TtWw] __(vector_(\d+)|bad_interrupt)$", line)
        if match and match.group(3):
            vectors.setdefault(int(match.group(1), 16), []).append(int(match.group(3)))
        elif match:
            bad = int(match.group(1), 16)
    return mcu, hex_file, elf, {a: sorted(v) for a, v in vectors.items() if a != bad}, bad


def listing(cli, source, dialect, options, directory, name):
    path = os.path.join(directory, name + (".s" if dialect == "gnu" else ".asm"))
    settings = os.path.join(directory, "empty.ini")
    open(settings, "w").close()
    args = [cli, "-" + dialect, source, "-o", path, "--settings", settings, *options]
    result = run(args, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    with open(path, "rb") as text:
        return path, text.read().decode("latin-1").split("\r\n"), result.stderr


def label_lines(lines):
    """{name: [byte address]} of the code label lines with a "; was L" note."""
    labels = {}
    for line in lines:
        match = re.match(r"(\w+):\t; was L([0-9A-F]+)$", line)
        if match:
            labels.setdefault(match.group(1), []).append(int(match.group(2), 16) * 2)
    return labels


def shared_notes(lines):
    """The vector numbers of each "; handler of vectors" note ("3 PCINT0, 4
    PCINT1" or "1-2, 6-17")."""
    notes = []
    for line in lines:
        if not line.startswith("; handler of vectors "):
            continue
        numbers = []
        for part in line[len("; handler of vectors "):].split(", "):
            first, _, last = part.split(" ")[0].partition("-")
            numbers += range(int(first), int(last or first) + 1)
        notes.append(numbers)
    return notes


def check_names(lines, handlers, bad):
    """What the MCU's names of a table at 0 must be."""
    problems = []
    labels = label_lines(lines)
    by_address = {}
    for name, addresses in labels.items():
        for address in addresses:
            by_address.setdefault(address, []).append(name)
    seen = {}
    for line in lines:
        match = re.match(r"(\w+):", line)
        if match:
            key = match.group(1).lower()
            if key in seen:
                problems.append(f"label {match.group(1)} defined twice")
            seen[key] = True
    for address, vectors in handlers.items():
        names = by_address.get(address, [])
        if len(names) != 1:
            problems.append(f"handler at 0x{address:04X} of vectors {vectors} has labels {names}")
        if len(vectors) > 1 and vectors not in shared_notes(lines):
            problems.append(f"no note lists the vectors {vectors} of the handler at 0x{address:04X}")
    if bad is not None and by_address.get(bad) != ["bad_interrupt"]:
        problems.append(f"__bad_interrupt at 0x{bad:04X} labelled {by_address.get(bad)}")
    return problems


def check_table_at(lines, base, handlers):
    """Vector notes at the slots of a table at `base` (4-byte slots), one
    for each vector the program's handlers serve."""
    problems = []
    slots = {}
    for line in lines:
        match = re.match(r"; vector (\d+): ", line)
        if match:
            slots[int(match.group(1))] = True
    for vectors in handlers.values():
        problems += [f"no note for vector {n} of the table at 0x{base:04X}" for n in vectors if n not in slots]
    if not slots:
        problems.append(f"no vector notes for the table at 0x{base:04X}")
    return problems


def check_no_table(lines, stderr_small):
    problems = [f"vector note without a table: {line!r}" for line in lines if line.startswith("; vector ")]
    problems += [f"handler label without a table: {line!r}" for line in lines
                 if re.match(r"(USART_RX|bad_interrupt|\w+_vect)\b", line)]
    if stderr_small is None:
        return problems
    if "beyond" not in stderr_small or SMALL_MCU not in stderr_small:
        problems.append(f"no warning that the image lies beyond the flash of {SMALL_MCU}: {stderr_small!r}")
    return problems


def round_trips(cli, mcu, hex_file, elf, directory):
    """Every form and option combination, in both dialects."""
    problems = []
    original = roundtrip.read_hex(hex_file)
    start, end = min(original), max(original) + 1
    forms = ((hex_file, ["--no-defs"]), (elf, []))
    chips = ([], ["--mcu", mcu])
    analyses = ([], ["--analyse"], ["--relocatable"])
    for (source, base), chip, analysis, dialect in itertools.product(forms, chips, analyses, ("gnu", "atmel")):
        options = base + chip + analysis
        where = os.path.join(directory, "case")
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        path, _, _ = listing(cli, source, dialect, options, where, "back")
        what = f"{os.path.basename(source)} {dialect} {' '.join(options) or '(plain)'}"
        try:
            if dialect == "gnu":
                assembled, line_map = roundtrip.assemble_gnu(path, where)
            else:
                assembled, line_map = roundtrip.assemble_atmel(path, where)
        except roundtrip.Failure as failure:
            problems.append(f"{what}: {failure}")
            continue
        difference = roundtrip.compare(original, start, end, assembled, line_map)
        if difference:
            problems.append(f"{what}: {difference}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("program", choices=sorted(PROGRAMS))
    options = parser.parse_args()
    for tool in ("avr-gcc", "avr-as", "avr-ld", "avr-objcopy", "avr-nm", "avra"):
        if shutil.which(tool) is None:
            print(f"vector_tables: {tool} is missing; skipped")
            return 77
    directory = os.path.join(options.work, "vectors_" + options.program)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    try:
        mcu, hex_file, elf, handlers, bad = build(options.program, directory)
        _, lines, _ = listing(options.cli, hex_file, "atmel", ["--no-defs", "--mcu", mcu], directory, "named")
        if options.program == "high":
            _, from_elf, _ = listing(options.cli, elf, "atmel", ["--mcu", mcu], directory, "from_elf")
            problems = check_table_at(from_elf, 0x7000, handlers)
            problems += check_no_table(lines, None)
        elif options.program == "boot":
            _, _, small = listing(options.cli, hex_file, "atmel", ["--no-defs", "--mcu", SMALL_MCU], directory,
                                  "small")
            problems = check_no_table(lines, small)
        else:
            if not any(len(v) > 1 for v in handlers.values()):
                raise Failure(f"the program has no shared handler: {handlers}")
            problems = check_names(lines, handlers, bad)
        problems += round_trips(options.cli, mcu, hex_file, elf, directory)
        if problems:
            raise Failure("\n  ".join([""] + problems[:20]))
    except Failure as failure:
        print(f"FAIL {options.program}: {failure}")
        return 1
    print(f"PASS {options.program}: handlers {handlers}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
