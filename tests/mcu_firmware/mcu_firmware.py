#!/usr/bin/env python3
"""MCU names checked against avr-libc itself: builds a firmware for an MCU
with avr-gcc, disassembles it with vorlix-cli --mcu, and checks

  * every IO register the code uses carries one of avr-libc's names for its
    address (a name may carry a suffix where it had to be spelled apart);
  * the bit operand of sbi, cbi, sbic and sbis is an avr-libc bit name of
    that bit number;
  * the handler of every interrupt the firmware defines (its __vector_N
    symbol) has a label named after one of avr-libc's names of vector N;
  * the listing assembles back to the identical bytes through avr-as and
    avra.

The firmware reads every 8-bit register that avr-libc defines for the MCU,
sets and tests bits of the low IO registers and defines every other
interrupt, so the rest share the default handler. Everything expected comes
from `avr-gcc -E -dM` on <avr/io.h>, nothing from a list kept here.

usage: mcu_firmware.py --cli PATH --work DIR MCU
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "roundtrip"))
import roundtrip  # noqa: E402

DIALECTS = ("atmel", "iccavr", "icctiny", "iar", "gnu")


class Failure(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, errors="replace", **kwargs)
    if result.returncode != 0:
        raise Failure(f"{args[0]} failed ({result.returncode}):\n{result.stderr.strip()[:2000]}")
    return result.stdout


def number(text):
    text = text.strip()
    while text.startswith("(") and text.endswith(")"):
        text = text[1:-1].strip()
    return int(text, 0)


def libc_facts(mcu):
    """Registers {data address: {names}}, bits {name: number}, the bits
    that the headers define right after a register {register: {bit:
    {names}}}, and vectors {number: {names}}, as avr-libc's macros give
    them."""
    macros = {}
    text = run(["avr-gcc", "-mmcu=" + mcu, "-E", "-dM", "-x", "c", "-"], input="#include <avr/io.h>\n")
    for line in text.splitlines():
        match = re.match(r"#define (\w+) (.*)$", line)
        if match:
            macros[match.group(1)] = match.group(2).strip()
    offset = number(macros.get("__SFR_OFFSET", "0x20"))
    registers, bits, vectors = {}, {}, {}
    for name, value in macros.items():
        reg = re.fullmatch(r"_SFR_(IO|MEM)8\s*\((.*)\)", value)
        if reg:
            address = number(reg.group(2)) + (offset if reg.group(1) == "IO" else 0)
            registers.setdefault(address, set()).add(name)
        vec = re.fullmatch(r"_VECTOR\((\d+)\)", value)
        if vec and name.endswith("_vect"):
            vectors.setdefault(int(vec.group(1)), set()).add(name[:-5])
        if re.fullmatch(r"\(?[0-7]\)?", value):
            bits[name] = number(value)
    # Header order: the bit numbers defined right after a register.
    register_bits, current = {}, None
    ordered = run(["avr-gcc", "-mmcu=" + mcu, "-E", "-dD", "-x", "c", "-"], input="#include <avr/io.h>\n")
    for line in ordered.splitlines():
        match = re.match(r"#define (\w+) (.*)$", line)
        if not match:
            continue
        name, value = match.group(1), match.group(2).strip()
        if re.fullmatch(r"_SFR_(IO|MEM)8\s*\((.*)\)", value):
            current = name
        elif current and re.fullmatch(r"\(?[0-7]\)?", value) and not name.endswith("_vect_num"):
            register_bits.setdefault(current, {}).setdefault(number(value), set()).add(name)
        else:
            current = None
    return offset, registers, bits, register_bits, vectors


def firmware_source(registers, register_bits, vectors, offset):
    lines = ["#include <avr/io.h>", "#include <avr/interrupt.h>", "",
             "volatile unsigned char sink;", ""]
    for n in sorted(vectors)[::2]:
        lines.append(f"ISR({sorted(vectors[n])[0]}_vect) {{ sink++; }}")
    lines += ["", "int main(void) {"]
    for address in sorted(registers):
        lines.append(f"  sink = {sorted(registers[address])[0]};")
    # Bits of the low IO registers: sbi/cbi and sbic/sbis, by avr-libc's
    # bit names where the header gives them right after the register.
    low = [a for a in sorted(registers) if a - offset < 0x20]
    for i, address in enumerate(low[:16]):
        name = sorted(registers[address])[0]
        named = sorted((n, sorted(b)[0]) for n, b in register_bits.get(name, {}).items())
        picks = [b for _, b in named[:3]] or [str(i % 8), str((i + 3) % 8), str((i + 5) % 8)]
        picks = (picks * 3)[:3]
        lines.append(f"  {name} |= _BV({picks[0]});")
        lines.append(f"  {name} &= (unsigned char)~_BV({picks[1]});")
        lines.append(f"  if ({name} & _BV({picks[2]})) sink++;")
    lines += ["  for (;;) {}", "}", ""]
    return "\n".join(lines)


def build(mcu, directory, source):
    c_file = os.path.join(directory, "firmware.c")
    elf = os.path.join(directory, "firmware.elf")
    hex_file = os.path.join(directory, "firmware.hex")
    with open(c_file, "w") as out:
        out.write(source)
    run(["avr-gcc", "-mmcu=" + mcu, "-Os", "-o", elf, c_file])
    run(["avr-objcopy", "-O", "ihex", "-j", ".text", "-j", ".data", elf, hex_file])
    handlers = {}
    for line in run(["avr-nm", elf]).splitlines():
        match = re.match(r"([0-9a-f]+) [Tt] __vector_(\d+)$", line)
        if match:
            handlers[int(match.group(2))] = int(match.group(1), 16)
    return hex_file, handlers


def listing_of(cli, hex_file, mcu, dialect, directory):
    extension = {"gnu": ".s", "atmel": ".asm"}.get(dialect, "." + dialect)
    path = os.path.join(directory, "firmware" + extension)
    settings = os.path.join(directory, "empty.ini")
    open(settings, "w").close()
    run([cli, "-" + dialect, hex_file, "--no-defs", "--mcu", mcu, "-o", path, "--settings", settings],
        env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    return path


def libc_name(printed, names):
    """The avr-libc name that a printed name stands for, or None."""
    for name in names:
        if printed == name or printed.startswith(name + "_"):
            return name
    return None


def check_atmel_listing(text, offset, registers, bits, register_bits, vectors, handlers):
    problems = []
    lines = text.split("\r\n")
    defines = {}
    section = None
    for line in lines:
        if line.startswith("; io register addresses"):
            section = "io"
        elif line.startswith("; bit numbers") or line.startswith("; pointer offsets"):
            section = "bits" if line.startswith("; bit") else None
        match = re.match(r"\.equ\t(\w+)\t= 0x([0-9A-F]+)$", line)
        if match and section:
            defines[match.group(1)] = (section, int(match.group(2), 16))
    used_io = 0
    for name, (section, value) in defines.items():
        if section != "io":
            continue
        used_io += 1
        address = value + offset if value < 0x40 else value
        names = registers.get(address)
        if names and not libc_name(name, names):
            problems.append(f"IO 0x{address:02X} named {name}, avr-libc has {sorted(names)}")
        if not names and not re.fullmatch(r"p[0-9A-F]+", name):
            problems.append(f"IO 0x{address:02X} named {name}, avr-libc has no name there")
    if used_io < 10:
        problems.append(f"only {used_io} IO registers used")

    # lds and sts reach an IO register by its data address: the IO address
    # its name stands for plus the core's offset, and nothing else.
    for line in lines:
        match = re.match(r"\t(lds|sts)\t([^;]*)", line)
        if not match:
            continue
        operands = [o.strip() for o in match.group(2).split(",")]
        operand = operands[1] if match.group(1) == "lds" else operands[0]
        named = re.fullmatch(r"\((\w+)\+0x([0-9A-F]+)\)|(\w+)", operand)
        if not named:
            continue
        name = named.group(1) or named.group(3)
        plus = int(named.group(2), 16) if named.group(1) else 0
        section, value = defines.get(name, (None, None))
        if section == "io" and value < 0x40 and plus != offset:
            problems.append(f"{line.strip()!r}: {name} is IO 0x{value:02X}, data 0x{value + offset:02X}, "
                            f"not 0x{value + plus:02X}")

    bit_operands = named_bits = 0
    for line in lines:
        match = re.match(r"\t(sbi|cbi|sbic|sbis)\t(\w+),(\w+)", line)
        if not match:
            continue
        bit_operands += 1
        port, name = match.group(2), match.group(3)
        section, value = defines.get(name, (None, None))
        plain = re.fullmatch(r"b([0-7])", name)
        if plain:
            value = int(plain.group(1))
        if section != "bits" or value is None:
            problems.append(f"bit operand {name} of {line.strip()!r} has no bit define")
            continue
        port_libc = next((libc_name(port, names) for names in registers.values() if libc_name(port, names)), None)
        expected = register_bits.get(port_libc, {}).get(value)
        if expected:
            named_bits += 1
            if not libc_name(name, expected):
                problems.append(f"{line.strip()!r}: avr-libc names bit {value} of {port_libc} {sorted(expected)}")
        elif not plain and libc_name(name, [b for b in bits if bits[b] == value]) is None:
            problems.append(f"bit {name} = {value} in {line.strip()!r} is no avr-libc bit name")
    if bit_operands == 0:
        problems.append("no sbi, cbi, sbic or sbis in the listing")
    low_named = any(register_bits.get(n) for a, names in registers.items() if a - offset < 0x20 for n in names)
    if named_bits == 0 and low_named:
        problems.append("no bit operand checked against avr-libc's bits of its register")

    labels = {}
    for line in lines:
        match = re.match(r"(\w+):\t; was L([0-9A-F]+)$", line)
        if match:
            labels.setdefault(int(match.group(2), 16) * 2, []).append(match.group(1))
    for n, address in sorted(handlers.items()):
        names = vectors.get(n, set())
        found = [label for label in labels.get(address, []) if libc_name(label, names)]
        if not found:
            problems.append(f"handler of vector {n} at 0x{address:04X} labelled "
                            f"{labels.get(address)}, avr-libc names {sorted(names)}")
    if not handlers:
        problems.append("the firmware defines no interrupt")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("mcu")
    options = parser.parse_args()
    for tool in ("avr-gcc", "avr-as", "avr-ld", "avr-objcopy", "avr-nm", "avra"):
        if shutil.which(tool) is None:
            print(f"mcu_firmware: {tool} is missing; skipped")
            return 77
    directory = os.path.join(options.work, options.mcu)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    try:
        offset, registers, bits, register_bits, vectors = libc_facts(options.mcu)
        hex_file, handlers = build(options.mcu, directory,
                                   firmware_source(registers, register_bits, vectors, offset))
        problems = []
        for dialect in DIALECTS:
            listing = listing_of(options.cli, hex_file, options.mcu, dialect, directory)
            with open(listing, "rb") as text:
                content = text.read().decode("latin-1")
            if dialect == "atmel":
                problems += check_atmel_listing(content, offset, registers, bits, register_bits, vectors,
                                                handlers)
            if dialect in ("gnu", "atmel"):
                original = roundtrip.read_hex(hex_file)
                start, end = min(original), max(original) + 1
                try:
                    if dialect == "gnu":
                        assembled, where = roundtrip.assemble_gnu(listing, directory)
                    else:
                        assembled, where = roundtrip.assemble_atmel(listing, directory)
                except roundtrip.Failure as failure:
                    raise Failure(f"{dialect}: {failure}") from failure
                difference = roundtrip.compare(original, start, end, assembled, where)
                if difference:
                    problems.append(f"{dialect} round trip: {difference}")
        if problems:
            raise Failure("\n  ".join([""] + problems[:30]))
    except Failure as failure:
        print(f"FAIL {options.mcu}: {failure}")
        return 1
    print(f"PASS {options.mcu}: {len(registers)} registers read, {len(handlers)} handlers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
