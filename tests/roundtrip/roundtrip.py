#!/usr/bin/env python3
"""Round trip through the real assemblers: disassemble a flash image with
vorlix-cli, assemble the listing again and compare the bytes of
[ImageStart, ImageEnd) with the original image.

usage: roundtrip.py --cli PATH --work DIR [CASE DIALECT VARIANT]
       roundtrip.py --cli PATH --work DIR --bodies FIXTURE

  CASE     a fixture name (fixtures/CASE.hex), the same program in another
           form (FIXTURE.elf, the linked program; FIXTURE.bin or
           FIXTURE.srec, written from it by avr-objcopy), or "all_words",
           an image that holds every 16-bit word as the first word of an
           instruction
  DIALECT  gnu (avr-as, avr-ld with a flat linker script, avr-objcopy) or
           atmel (avra)
  VARIANT  defs (the definition files beside the input, and an ELF file's
           symbols), nodefs (--no-defs), busy (defs and a settings file
           that sets every readability option), mcu (--no-defs, and --mcu
           with the MCU that the fixture's IO registers file names),
           symbols (an ELF file's symbols without definition files; an
           ELF file's MCU names join them unless --no-defs), analyse
           (--no-defs --analyse) or analysedefs (defs and --analyse)

--bodies compares the listings of one program in every form: the ELF file,
the raw binary and the S-records give the listing body of the Intel HEX
file; the ELF file's symbols and MCU names, saved with --save-defs, give the
hex file with --mcu auto the listing body of the ELF file.

Without a case, every case is run and a summary printed. The exit status
is 0 when every case assembles back to identical bytes.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, FIXTURES)
from make_defs import write_definition_file  # noqa: E402
DIALECTS = ("gnu", "atmel")
VARIANTS = ("defs", "nodefs", "busy", "mcu", "symbols", "analyse", "analysedefs", "assemble", "readable")
FORMS = ("elf", "bin", "srec")
# The flash part of an ELF file, as avr-objcopy writes it in other forms.
FLASH_ONLY = ["-R", ".eeprom", "-R", ".fuse", "-R", ".lock", "-R", ".signature"]
# Header lines that state what the input says about itself.
NOTE_PREFIXES = ("; entry address ", "; warning: ")
NOTE_ERASED = re.compile(r"^; \d+ bytes? of erased flash \(0xFF\) at the end of the input left out$")

# Code from 0, the RAM section of the listing far away from it.
FLAT_LINKER_SCRIPT = """OUTPUT_ARCH(avr:6)
SECTIONS
{
  .text 0 : { *(.text) }
  .data 0x800000 : { *(.data) *(.bss) }
}
"""

BUSY_SETTINGS = "".join(
    f"OutExt{group}Before=; ---- {group.lower()}\r\n"
    f"OutExt{group}Indent=\\t\r\n"
    f"OutExt{group}After=;\r\n"
    f"OutExt{group}PCafter=yes\r\n"
    for group in ("Branch", "Call", "Jump", "Ret", "Skip1", "Skip2")
) + "OutCommonSeparator=;=====\r\n"

# The every-word image lies away from both ends of a 512 KiB flash, so that
# no relative jump, call or branch in it has to wrap around the flash.
ALL_WORDS_START = 0x1000
ALL_WORDS_MCU = ("AVR_TYPE=ALL_WORDS", "FLASH_SIZE=512KB; SRAM_START=0x200")


class Failure(Exception):
    pass


def read_hex(path):
    """{address: byte} of an Intel HEX file (record types 0, 1, 2, 4)."""
    image = {}
    base = 0
    with open(path, "rb") as hex_file:
        for number, raw in enumerate(hex_file.read().splitlines(), 1):
            line = raw.strip()
            if not line:
                continue
            if not line.startswith(b":"):
                raise Failure(f"{path}:{number}: not an Intel HEX record")
            data = bytes.fromhex(line[1:].decode("ascii"))
            count, offset, kind = data[0], data[1] << 8 | data[2], data[3]
            payload = data[4:4 + count]
            if kind == 0:
                for i, byte in enumerate(payload):
                    image[base + offset + i] = byte
            elif kind == 1:
                break
            elif kind == 2:
                base = (payload[0] << 8 | payload[1]) << 4
            elif kind == 4:
                base = (payload[0] << 8 | payload[1]) << 16
    return image


def write_hex(path, start, data):
    lines = []
    upper = None
    for offset in range(0, len(data), 16):
        address = start + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(0, 4, bytes([upper >> 8, upper & 0xFF])))
        lines.append(record(address & 0xFFFF, 0, data[offset:offset + 16]))
    lines.append(record(0, 1, b""))
    with open(path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


def record(offset, kind, payload):
    body = bytes([len(payload), offset >> 8, offset & 0xFF, kind]) + payload
    return ":" + (body + bytes([-sum(body) & 0xFF])).hex().upper()


def is_two_word(word):
    return (word & 0xFE0F) in (0x9000, 0x9200) or (word & 0xFE0C) == 0x940C


def make_all_words(directory):
    """Every word w, each followed by a filler word that is a one-word
    instruction, so that every w stands where an instruction begins and
    the two-word ones get varied second words."""
    data = bytearray()
    for word in range(0x10000):
        filler = (word * 0x9E37 ^ 0x5A5A) & 0xFFFF
        if is_two_word(filler):
            filler = 0x0000
        data += bytes([word & 0xFF, word >> 8, filler & 0xFF, filler >> 8])
    hex_path = os.path.join(directory, "all_words.hex")
    write_hex(hex_path, ALL_WORDS_START, data)
    io_names = ["/p%02X" % i for i in range(64)] + ["/p%03X" % (i + 0x20) for i in range(64, 0x200 - 0x20)]
    write_definition_file(hex_path + ".vrlx_ior", io_names, ALL_WORDS_MCU)
    return hex_path


# Images that start at an odd byte address: a real program with its first
# byte (or its first 0x101 bytes) left out, its definition files beside it.
ODD_START_CASES = {"odd_start": 0x0001, "odd_start_high": 0x0101}


def make_odd_start(directory, case):
    source = os.path.join(FIXTURES, "m328p_cmd.hex")
    image = read_hex(source)
    start = ODD_START_CASES[case]
    end = max(image) + 1
    data = bytes(image.get(a, 0xFF) for a in range(start, end))
    hex_path = os.path.join(directory, case + ".hex")
    write_hex(hex_path, start, data)
    for name in os.listdir(FIXTURES):
        if name.startswith("m328p_cmd.hex."):
            shutil.copy(os.path.join(FIXTURES, name), hex_path + name[len("m328p_cmd.hex"):])
    return hex_path


# Bootloaders built from source at the top of the flash: MCU and address.
BOOTLOADERS = {"boot_m2560": ("atmega2560", 0x3E000), "boot_m328p": ("atmega328p", 0x7E00)}


def make_bootloader(directory, case):
    mcu, start = BOOTLOADERS[case]
    elf = os.path.join(directory, case + ".elf")
    hex_path = os.path.join(directory, case + ".hex")
    for step in (["avr-gcc", f"-mmcu={mcu}", "-nostartfiles", "-nostdlib",
                  f"-Wl,--section-start=.text=0x{start:X}", "-o", elf, os.path.join(HERE, "high_boot.S")],
                 ["avr-objcopy", "-O", "ihex", "-j", ".text", elf, hex_path]):
        result = run(step)
        if result.returncode != 0:
            raise Failure(f"{step[0]} failed:\n" + result.stderr.strip())
    return hex_path


def make_app_and_boot(directory):
    """An application and a bootloader in one hex file, with the erased
    flash between them left out, as a board's full image is kept."""
    image = read_hex(fixture_hex("tiny_blink"))
    image.update(read_hex(make_bootloader(directory, "boot_m328p")))
    lines = []
    upper = None
    addresses = sorted(image)
    run = []
    for address in addresses + [None]:
        if run and (address is None or address != run[-1] + 1 or len(run) == 16):
            if run[0] >> 16 != upper:
                upper = run[0] >> 16
                lines.append(record(0, 4, bytes([upper >> 8, upper & 0xFF])))
            lines.append(record(run[0] & 0xFFFF, 0, bytes(image[a] for a in run)))
            run = []
        if address is not None:
            run.append(address)
    lines.append(record(0, 1, b""))
    hex_path = os.path.join(directory, "app_and_boot.hex")
    with open(hex_path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")
    return hex_path


def assemble_with_cli(cli, listing, original_path, directory):
    """vorlix-cli --assemble --verify; the bytes of the HEX file it wrote."""
    output = os.path.join(directory, "assembled.hex")
    result = run([cli, "--assemble", listing, "-o", output, "--verify", original_path])
    if result.returncode != 0:
        raise Failure(f"--assemble --verify failed ({result.returncode}): {result.stderr.strip()}")
    return read_hex(output)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kwargs)


def source_line(lines, number):
    if 1 <= number <= len(lines):
        return lines[number - 1].rstrip("\r\n")
    return "?"


def assemble_gnu(listing, directory):
    """Assembled bytes from address 0, and {byte address: listing line}."""
    obj, elf, binary = (os.path.join(directory, "back" + ext) for ext in (".o", ".elf", ".bin"))
    as_listing = os.path.join(directory, "back.as.lst")
    script = os.path.join(directory, "flat.ld")
    with open(script, "w") as out:
        out.write(FLAT_LINKER_SCRIPT)
    lines = read_listing(listing)
    result = run(["avr-as", "-mmcu=avr6", f"-al={as_listing}", "-o", obj, listing])
    if result.returncode != 0:
        raise Failure("avr-as failed:\n" + explain_errors(result.stderr, lines,
                                                          r"^[^:]*:(\d+): (?:Error|Warning): (.*)$"))
    for step in (["avr-ld", "-T", script, "-o", elf, obj],
                 ["avr-objcopy", "-O", "binary", "-j", ".text", elf, binary]):
        result = run(step)
        if result.returncode != 0:
            raise Failure(f"{step[0]} failed:\n" + result.stderr.strip())
    with open(binary, "rb") as data:
        image = dict(enumerate(data.read()))
    return image, gnu_line_map(as_listing, lines)


def gnu_line_map(as_listing, lines):
    """Byte address -> listing line, from the .text part of an avr-as listing."""
    where = {}
    in_text = True
    line_number = 0
    try:
        with open(as_listing, errors="replace") as text:
            for row in text:
                match = re.match(r"^\s*(\d+)\s+([0-9a-f]{4,8})\s+((?:[0-9A-F]{2,4}\s?)+)", row)
                head = re.match(r"^\s*(\d+)\s", row)
                if head:
                    line_number = int(head.group(1))
                    stripped = source_line(lines, line_number).strip()
                    if stripped.startswith(".data"):
                        in_text = False
                    elif stripped.startswith(".text"):
                        in_text = True
                if match and in_text:
                    address = int(match.group(2), 16)
                    count = len(re.sub(r"\s", "", match.group(3))) // 2
                    for i in range(count):
                        where.setdefault(address + i, line_number)
    except OSError:
        pass
    return {address: f"line {n}: {source_line(lines, n)}" for address, n in where.items()}


def assemble_atmel(listing, directory):
    output = os.path.join(directory, "back.hex")
    avra_listing = os.path.join(directory, "back.avra.lst")
    lines = read_listing(listing)
    result = run(["avra", "-l", avra_listing, "-o", output, "--max_errors", "20", listing],
                 cwd=directory)
    messages = result.stdout + result.stderr
    if result.returncode != 0 or not os.path.exists(output):
        raise Failure("avra failed:\n" + explain_errors(messages, lines,
                                                        r"^[^(]*\((\d+)\) : (?:Error|Warning)\s*: (.*)$"))
    return read_hex(output), avra_line_map(avra_listing)


def avra_line_map(avra_listing):
    """Byte address -> listing text, from an avra list file (word addresses)."""
    where = {}
    previous = ""
    try:
        with open(avra_listing, errors="replace") as text:
            for row in text:
                match = re.match(r"^C:([0-9A-Fa-f]{6})\s+((?:[0-9A-Fa-f]{4,}\s?)+)(.*)$", row)
                if not match:
                    if row.strip():
                        previous = row.strip()
                    continue
                address = int(match.group(1), 16) * 2
                count = len(re.sub(r"\s", "", match.group(2))) // 2
                shown = match.group(3).strip() or previous
                for i in range(count):
                    where.setdefault(address + i, shown)
    except OSError:
        pass
    return where


def read_listing(path):
    with open(path, "rb") as text:
        return text.read().decode("latin-1").split("\n")


def explain_errors(messages, lines, pattern, most=12):
    """The assembler's errors, each with the listing line it names."""
    shown = []
    for message in messages.splitlines():
        match = re.match(pattern, message.strip())
        if match:
            number = int(match.group(1))
            shown.append(f"  line {number}: {match.group(2).strip()}\n"
                         f"      {source_line(lines, number)!r}")
        if len(shown) >= most:
            break
    if not shown:
        shown = ["  " + line for line in messages.strip().splitlines()[:most]]
    total = sum(1 for m in messages.splitlines() if re.match(pattern, m.strip()))
    if total > len(shown):
        shown.append(f"  ... {total - len(shown)} more")
    return "\n".join(shown)


def compare(original, start, end, assembled, line_map, most=8):
    differing = [a for a in range(start, end) if assembled.get(a) != original.get(a, 0xFF)]
    if not differing:
        return None
    report = [f"{len(differing)} of {end - start} bytes differ in "
              f"[0x{start:04X}, 0x{end:04X}); first at:"]
    for address in differing[:most]:
        got = assembled.get(address)
        got = "none" if got is None else f"0x{got:02X}"
        report.append(f"  0x{address:04X} (word 0x{address // 2:04X}): "
                      f"want 0x{original.get(address, 0xFF):02X}, got {got}   "
                      f"{line_map.get(address, '(no listing line)')}")
    return "\n".join(report)


def mcu_of(hex_path):
    """The AVR type in the head of the IO registers file beside a fixture."""
    with open(hex_path + ".vrlx_ior", encoding="latin-1") as head:
        for line in head.read().splitlines()[:4]:
            if line.startswith("AVR_TYPE="):
                return line[len("AVR_TYPE="):].split(";")[0].strip()
    raise Failure(f"no AVR_TYPE in {hex_path}.vrlx_ior")


def fixture_hex(fixture):
    hex_path = os.path.join(FIXTURES, fixture + ".hex")
    if not os.path.exists(hex_path):
        raise Failure(f"no fixture {hex_path}")
    return hex_path


def make_form(fixture, form, directory, with_defs):
    """The fixture's program as FORM in `directory`, its definition files
    beside it when wanted, and the options vorlix-cli needs for it."""
    elf = os.path.join(FIXTURES, fixture + ".elf")
    path = os.path.join(directory, f"{fixture}.{form}")
    options = []
    if form == "elf":
        shutil.copyfile(elf, path)
    else:
        result = run(["avr-objcopy", "-O", "binary" if form == "bin" else "srec"] + FLASH_ONLY + [elf, path])
        if result.returncode != 0:
            raise Failure("avr-objcopy failed:\n" + result.stderr.strip())
        start = min(read_hex(fixture_hex(fixture)))
        if form == "bin" and start:
            options = ["--base", f"0x{start:X}"]
    if with_defs:
        for extension in ("cbl", "qdw", "hdr", "lbl", "ior", "kon", "off"):
            source = f"{fixture_hex(fixture)}.vrlx_{extension}"
            if os.path.exists(source):
                shutil.copyfile(source, f"{path}.vrlx_{extension}")
    return path, options


def disassemble(cli, dialect, path, listing, settings, options):
    command = [cli, "-" + dialect, path, "-o", listing, "--settings", settings] + options
    result = run(command, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    if result.returncode != 0:
        raise Failure(f"vorlix-cli failed ({result.returncode}): {result.stderr.strip()}")


def run_case(cli, work, case, dialect, variant):
    name = f"{case}.{dialect}.{variant}"
    directory = os.path.join(work, name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)

    fixture, _, form = case.partition(".")
    options = []
    if case == "all_words":
        hex_path = input_path = make_all_words(directory)
    elif case in ODD_START_CASES:
        hex_path = input_path = make_odd_start(directory, case)
    elif case in BOOTLOADERS:
        hex_path = input_path = make_bootloader(directory, case)
    elif case == "app_and_boot":
        hex_path = input_path = make_app_and_boot(directory)
    elif form:
        if form not in FORMS:
            raise Failure(f"no form {form}: {', '.join(FORMS)}")
        hex_path = fixture_hex(fixture)
        input_path, options = make_form(fixture, form, directory, variant in ("defs", "busy", "analysedefs"))
    else:
        hex_path = input_path = fixture_hex(case)
    if variant == "symbols" and form != "elf":
        raise Failure("only an ELF file has symbols")
    settings = os.path.join(directory, "settings.ini")
    with open(settings, "w", newline="") as out:
        out.write(BUSY_SETTINGS if variant == "busy" else "")

    extension = ".s" if dialect == "gnu" else ".asm"
    listing = os.path.join(directory, fixture + extension)
    if variant in ("nodefs", "mcu", "analyse"):
        options.append("--no-defs")
    if variant in ("analyse", "analysedefs"):
        options.append("--analyse")
    if variant == "mcu":
        options += ["--mcu", mcu_of(hex_path)]
    if variant == "readable":
        options += ["--plain-numbers", "--addresses", "--lf"]
    disassemble(cli, dialect, input_path, listing, settings, options)
    if variant == "symbols":
        check_symbol_names(fixture, listing)

    original = read_hex(hex_path)
    start, end = min(original), max(original) + 1
    if variant == "assemble":
        # Every byte of the original at its address, and none elsewhere:
        # no fill below a bootloader, nothing past the end.
        assembled = assemble_with_cli(cli, listing, hex_path, directory)
        outside = sorted(set(assembled) - set(original))
        if outside:
            raise Failure(f"{len(outside)} bytes outside the original, first at 0x{outside[0]:04X}")
        differing = [a for a in sorted(original) if assembled.get(a) != original[a]]
        if differing:
            got = assembled.get(differing[0])
            raise Failure(f"{len(differing)} bytes differ, first at 0x{differing[0]:04X}: want "
                          f"0x{original[differing[0]]:02X}, got {'none' if got is None else f'0x{got:02X}'}")
        return f"{len(assembled)} bytes written, identical in [0x{start:04X}, 0x{end:04X})"
    if dialect == "gnu":
        assembled, line_map = assemble_gnu(listing, directory)
    else:
        assembled, line_map = assemble_atmel(listing, directory)
    difference = compare(original, start, end, assembled, line_map)
    if difference:
        raise Failure(difference)
    return f"{end - start} bytes identical in [0x{start:04X}, 0x{end:04X})"


def listing_body(path):
    """The listing without the line that names the input and without the
    notes on what the input says about itself."""
    lines = read_listing(path)[1:]
    return [line for line in lines
            if not line.startswith(NOTE_PREFIXES) and not NOTE_ERASED.match(line.rstrip("\r"))]


def first_difference(a, b):
    for number, (x, y) in enumerate(zip(a, b), 2):
        if x != y:
            return f"line {number}: {x.rstrip()!r} against {y.rstrip()!r}"
    return f"one listing ends at line {min(len(a), len(b)) + 1}"


def check_symbol_names(fixture, listing):
    """The ELF file's functions and flash objects stand in the listing as
    labels, its RAM objects as data labels."""
    text = "\n".join(read_listing(listing))
    readelf = run(["avr-readelf", "-s", "-W", os.path.join(FIXTURES, fixture + ".elf")]).stdout
    missing = []
    for line in readelf.splitlines():
        fields = line.split()
        if len(fields) != 8 or fields[3] not in ("FUNC", "OBJECT") or fields[6] in ("UND", "ABS"):
            continue
        value, size, name = int(fields[1], 16), int(fields[2], 0), fields[7]
        if value >= 0x810000 or (fields[3] == "OBJECT" and value < 0x800000 and size == 0):
            continue
        # As a label line, or listed among the labels in the header (a RAM
        # variable that no lds or sts names has no line of its own).
        label = "_?" + re.escape(re.sub(r"[^A-Za-z0-9_]", "_", name)) + "(_[LCD][0-9A-F]+)?"
        if not re.search(rf'^({label}:|; "{label}" was )', text, re.M):
            missing.append(name)
    if missing:
        raise Failure(f"{len(missing)} symbols without their label: {', '.join(missing[:8])}")


def compare_bodies(cli, work, fixture):
    directory = os.path.join(work, f"{fixture}.bodies")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    settings = os.path.join(directory, "settings.ini")
    open(settings, "w").close()
    hex_path = os.path.join(directory, fixture + ".hex")
    shutil.copyfile(fixture_hex(fixture), hex_path)

    def body(path, options, name):
        listing = os.path.join(directory, name + ".s")
        disassemble(cli, "gnu", path, listing, settings, options)
        return listing_body(listing)

    plain = body(hex_path, ["--no-defs"], "hex")
    # A raw binary states no entry address: it compares with the hex file
    # without its start address record (and so without the entry's label).
    no_start = os.path.join(directory, fixture + ".nostart.hex")
    with open(hex_path, "rb") as source, open(no_start, "wb") as out:
        out.writelines(line for line in source if not re.match(rb"^:0400000[35]", line))
    plain_no_start = body(no_start, ["--no-defs"], "hex_nostart")
    for form in FORMS:
        path, options = make_form(fixture, form, directory, False)
        got = body(path, options + ["--no-defs"], form)
        expected = plain_no_start if form == "bin" else plain
        if got != expected:
            raise Failure(f"{form} and Intel HEX listings differ at {first_difference(got, expected)}")

    # The symbols saved beside the ELF file, used with the hex file.
    elf_path, _ = make_form(fixture, "elf", directory, False)
    with_symbols = body(elf_path, ["--save-defs"], "elf_symbols")
    for extension in ("cbl", "qdw", "hdr", "lbl", "ior", "kon", "off"):
        saved = f"{elf_path}.vrlx_{extension}"
        if not os.path.exists(saved):
            raise Failure(f"--save-defs wrote no {saved}")
        shutil.copyfile(saved, f"{hex_path}.vrlx_{extension}")
    # An ELF file from avr-gcc names its MCU, and so does the saved head.
    with open(f"{hex_path}.vrlx_ior", "rb") as saved:
        named = b"AVR_TYPE=<unknown>" not in saved.read()
    got = body(hex_path, ["--mcu", "auto"] if named else [], "hex_defs")
    if got != with_symbols:
        raise Failure(f"the hex file with the saved definitions and the ELF file differ at "
                      f"{first_difference(got, with_symbols)}")
    return f"{len(plain)} lines alike in {len(FORMS) + 1} forms, {len(got)} with the saved definitions"


def all_cases():
    fixtures = sorted(f[:-4] for f in os.listdir(FIXTURES) if f.endswith(".hex"))
    cases = [(f, d, v) for f in fixtures for d in DIALECTS for v in ("defs", "nodefs", "mcu")]
    cases += [("m328p_cmd", d, "busy") for d in DIALECTS]
    cases += [("all_words", d, "defs") for d in DIALECTS]
    cases += [(f, d, v) for f in fixtures for d in DIALECTS for v in ("analyse", "analysedefs")]
    cases += [("all_words", d, "analyse") for d in DIALECTS]
    cases += [(c, d, v) for c in ODD_START_CASES for d in DIALECTS for v in ("defs", "nodefs")]
    cases += [(f + ".elf", d, v) for f in fixtures for d in DIALECTS for v in ("defs", "nodefs", "symbols")]
    cases += [("m328p_boot." + form, d, "defs") for form in ("bin", "srec") for d in DIALECTS]
    cases += [(f, d, "readable") for f in fixtures + list(ODD_START_CASES) for d in DIALECTS]
    cases += [(c, d, "assemble") for c in fixtures + list(ODD_START_CASES) + sorted(BOOTLOADERS) + ["all_words", "app_and_boot"]
              for d in DIALECTS]
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True, help="path of vorlix-cli")
    parser.add_argument("--work", required=True, help="directory for the listings")
    parser.add_argument("--bodies", metavar="FIXTURE", help="compare the listings of every form")
    parser.add_argument("case", nargs="?")
    parser.add_argument("dialect", nargs="?", choices=DIALECTS)
    parser.add_argument("variant", nargs="?", choices=VARIANTS)
    options = parser.parse_args()
    for tool in ("avr-as", "avr-ld", "avr-objcopy", "avra"):
        if shutil.which(tool) is None:
            print(f"roundtrip: {tool} is missing (Debian packages binutils-avr, avra)")
            return 1

    if options.bodies:
        try:
            print(f"PASS {options.bodies} bodies: {compare_bodies(options.cli, options.work, options.bodies)}")
            return 0
        except Failure as failure:
            print(f"FAIL {options.bodies} bodies: {failure}")
            return 1
    if options.case:
        if not (options.dialect and options.variant):
            parser.error("a case needs a dialect and a variant")
        cases = [(options.case, options.dialect, options.variant)]
    else:
        cases = all_cases()
    failed = 0
    for case, dialect, variant in cases:
        name = f"{case} {dialect} {variant}"
        try:
            print(f"PASS {name}: {run_case(options.cli, options.work, case, dialect, variant)}")
        except Failure as failure:
            failed += 1
            print(f"FAIL {name}: {failure}")
        sys.stdout.flush()
    if len(cases) > 1:
        print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
