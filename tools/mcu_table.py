#!/usr/bin/env python3
"""Generate src/mcu/mcu_data.inc: the facts avr-libc holds about every MCU
that avr-gcc and avr-libc both know (sizes, registers with their data
addresses and bit names, interrupt vectors).

Each MCU is read through the preprocessor (avr-gcc -mmcu=NAME -E -dD -C on a
file that includes <avr/io.h>): -dD keeps the definitions in header order
and -C keeps the comments, both of which the bit names need, because the
older headers list a register's bits after a comment naming the register
rather than right after the register itself.

Usage: mcu_table.py [--avr-gcc PATH] [--jobs N] OUTPUT
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

PROBE = r"""#include <avr/io.h>
vorlix_fact sfr_offset __SFR_OFFSET
vorlix_fact flashend FLASHEND
vorlix_fact ramstart RAMSTART
vorlix_fact ramend RAMEND
vorlix_fact e2end E2END
vorlix_fact vectors_size _VECTORS_SIZE
vorlix_fact vector_size _VECTOR_SIZE
#ifdef __AVR_HAVE_JMP_CALL__
vorlix_fact jmp_call 1
#endif
"""

REGISTER = re.compile(r"_SFR_(IO|MEM)(8|16|32)\s*\((.*)\)$")
VECTOR = re.compile(r"_VECTOR\((\d+)\)$")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
DEFINE = re.compile(r"#define\s+([A-Za-z_][A-Za-z0-9_]*)(\([^)]*\))?\s*(.*)$")
LINE_MARK = re.compile(r'# \d+ "([^"]*)"')
BIT_VALUE = re.compile(r"^\(?\s*([0-7])\s*\)?$")
# Words that may stand beside register names in a comment that heads a group
# of bit numbers ("GIMSK / GICR", "UCSRA register").
FILLER = {"and", "or", "register", "Register", "REGISTER", "bits", "Bits"}


def evaluate(text):
    """Value of a preprocessed integer expression, or None."""
    text = re.sub(r"\(\s*(unsigned\s+)?(char|int|long|short|uint\d+_t)\s*\)", "", text)
    text = re.sub(r"\b(0[xX][0-9A-Fa-f]+|\d+)[uUlL]+\b", r"\1", text)
    if not re.fullmatch(r"[0-9A-Fa-fxX\s()+\-*/<>|&~]*", text) or not text.strip():
        return None
    try:
        return int(eval(text.replace("/", "//"), {"__builtins__": {}}, {}))  # noqa: S307
    except Exception:  # noqa: BLE001
        return None


def list_mcus(avr_gcc):
    out = subprocess.run([avr_gcc, "--target-help"], capture_output=True, text=True).stdout
    names, inside = [], False
    for line in out.splitlines():
        if line.startswith("Known MCU names"):
            inside = True
            continue
        if inside:
            if not line.strip():
                break
            names += line.split()
    # The architecture names (avr5, avrxmega2, avrtiny, ...) are no devices.
    return sorted(set(n for n in names if not re.fullmatch(r"avr(\d+|xmega\d+|tiny)", n)))


def read_mcu(avr_gcc, name):
    run = subprocess.run([avr_gcc, "-mmcu=" + name, "-E", "-dD", "-C", "-x", "c", "-"],
                         input=PROBE, capture_output=True, text=True, encoding="latin-1")
    if run.returncode != 0:
        return None
    registers, vectors = [], {}
    device_registers = 0  # registers from the device's own header
    reg_by_name = {}
    group = []          # registers the next bit numbers belong to
    source = ""
    pending_comment = None
    lines = run.stdout.splitlines()
    # First collect the register names, so that comments can be recognised.
    all_regs = set()
    for line in lines:
        m = DEFINE.match(line)
        if m and not m.group(2) and REGISTER.match(m.group(3).strip()):
            all_regs.add(m.group(1))

    def header_file(path):
        base = os.path.basename(path)
        return "/avr/" in path and (base.startswith("io") and base != "io.h" or base == "common.h")

    # The probe lines come last; the preprocessor may spread an expansion
    # from a system header over the following lines.
    fact_text, fact_key = {}, None
    for line in lines:
        if line.startswith("vorlix_fact "):
            _, fact_key, value = line.split(" ", 2)
            fact_text[fact_key] = value
        elif fact_key and not line.startswith("#"):
            fact_text[fact_key] += " " + line
    facts = {key: evaluate(value) for key, value in fact_text.items()}

    in_comment = False
    for line in lines:
        if line.startswith("vorlix_fact "):
            break
        mark = LINE_MARK.match(line)
        if mark:
            source = mark.group(1)
            continue
        if not header_file(source):
            continue
        stripped = line.strip()
        if in_comment or stripped.startswith("/*") or stripped.startswith("//"):
            text = stripped
            if stripped.startswith("/*") or in_comment:
                in_comment = "*/" not in stripped
            words = IDENT.findall(text)
            regs = [w for w in words if w in all_regs]
            if regs and all(w in all_regs or w in FILLER for w in words):
                group = [reg_by_name[r] for r in regs if r in reg_by_name]
            continue
        m = DEFINE.match(stripped)
        if not m or m.group(2):
            continue
        ident, value = m.group(1), re.sub(r"/\*.*?\*/|//.*$", "", m.group(3)).strip()
        reg = REGISTER.match(value)
        if reg:
            address = evaluate(reg.group(3))
            if address is None:
                continue
            entry = {"name": ident, "space": reg.group(1), "arg": address,
                     "size": int(reg.group(2)) // 8, "bits": [None] * 8}
            if ident not in reg_by_name:
                if os.path.basename(source) != "common.h":
                    device_registers += 1
                registers.append(entry)
                reg_by_name[ident] = entry
            group = [reg_by_name[ident]]
            continue
        vec = VECTOR.match(value)
        if vec:
            if ident.endswith("_vect"):
                vectors.setdefault(int(vec.group(1)), [])
                if ident[:-5] not in vectors[int(vec.group(1))]:
                    vectors[int(vec.group(1))].append(ident[:-5])
            group = []
            continue
        bit = BIT_VALUE.match(value)
        if bit and not re.search(r"_(vect_num|bm|bp|gm|gp)$", ident) and group:
            for g in group:
                slot = int(bit.group(1))
                if g["bits"][slot] is None:
                    g["bits"][slot] = ident
            continue
        group = []
    # Without a header of its own (io.h knows no such device) only the
    # registers every AVR has are there.
    if device_registers == 0:
        return None
    offset = facts.get("sfr_offset") or 0
    for r in registers:
        r["address"] = r["arg"] + (offset if r["space"] == "IO" else 0)
    vector_size = facts.get("vector_size") or (4 if facts.get("jmp_call") else 2)
    return {
        "name": name,
        "flash": (facts.get("flashend") or 0) + 1,
        "ramstart": facts.get("ramstart") or 0,
        "ramend": facts.get("ramend") or 0,
        "eeprom": (facts["e2end"] + 1) if facts.get("e2end") else 0,
        "sfr_offset": offset,
        "vector_size": vector_size,
        "vector_count": (facts.get("vectors_size") or 0) // vector_size,
        "registers": sorted(registers, key=lambda r: r["address"]),
        "vectors": vectors,
    }


class Pool:
    """Deduplicating table of rows, index 0 reserved for 'none'."""

    def __init__(self, none):
        self.rows, self.index = [none], {none: 0}

    def add(self, row):
        if row not in self.index:
            self.index[row] = len(self.rows)
            self.rows.append(row)
        return self.index[row]


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render(mcus):
    names = Pool("")
    bitsets = Pool((0,) * 8)
    reg_rows, reg_lists = [], {}
    vec_rows, vec_lists = [], {}
    mcu_rows = []
    for m in mcus:
        regs = tuple((r["address"], r["size"], names.add(r["name"]),
                      bitsets.add(tuple(names.add(b) if b else 0 for b in r["bits"])))
                     for r in m["registers"])
        if regs not in reg_lists:
            reg_lists[regs] = len(reg_rows)
            reg_rows += regs
        vecs = tuple((n, names.add(v)) for n in sorted(m["vectors"]) for v in m["vectors"][n])
        if vecs not in vec_lists:
            vec_lists[vecs] = len(vec_rows)
            vec_rows += vecs
        mcu_rows.append((names.add(m["name"]), m["flash"], m["ramstart"], m["ramend"], m["eeprom"],
                         m["sfr_offset"], m["vector_size"], m["vector_count"],
                         reg_lists[regs], len(regs), vec_lists[vecs], len(vecs)))
    # The row types of src/mcu/mcu_table.cpp hold these in 16 bits.
    assert len(names.rows) < 65536 and len(bitsets.rows) < 65536 and len(vec_rows) < 65536
    assert all(r[0] < 65536 for r in reg_rows) and all(v[0] < 65536 for v in vec_rows)
    assert all(max(r[2], r[3], r[4], r[7], r[9], r[11]) < 65536 for r in mcu_rows)

    out = ["// Generated by tools/mcu_table.py from avr-libc; do not edit.",
           "// Regenerate with: python3 tools/mcu_table.py src/mcu/mcu_data.inc", ""]
    offsets, text, pos = [], [], 0
    for n in names.rows:
        offsets.append(pos)
        text.append(n)
        pos += len(n) + 1
    offsets.append(pos)
    out.append("inline constexpr char kNameText[] =")
    line = ""
    for n in text:
        piece = n + "\\0"
        if len(line) + len(piece) > 96:
            out.append('    "' + line + '"')
            line = ""
        line += piece
    out.append('    "' + line + '";')
    out.append("inline constexpr std::uint32_t kNameStart[] = {")
    out += wrap(offsets)
    out.append("};")
    out.append("inline constexpr BitRow kBitRows[] = {")
    out += wrap(["{{" + ",".join(map(str, b)) + "}}" for b in bitsets.rows])
    out.append("};")
    out.append("inline constexpr RegisterRow kRegisterRows[] = {")
    out += wrap(["{%d,%d,%d,%d}" % r for r in reg_rows] or ["{0,0,0,0}"])
    out.append("};")
    out.append("inline constexpr VectorRow kVectorRows[] = {")
    out += wrap(["{%d,%d}" % v for v in vec_rows] or ["{0,0}"])
    out.append("};")
    out.append("inline constexpr McuRow kMcuRows[] = {")
    out += ["    {%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d}," % r for r in mcu_rows]
    out.append("};")
    return "\n".join(out) + "\n"


def wrap(items, width=100):
    lines, line = [], "   "
    for item in map(str, items):
        if len(line) + len(item) + 2 > width:
            lines.append(line)
            line = "   "
        line += " " + item + ","
    if line.strip():
        lines.append(line)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="file to write, '-' for standard output")
    parser.add_argument("--avr-gcc", default="avr-gcc")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    names = list_mcus(args.avr_gcc)
    if not names:
        sys.exit("mcu_table.py: %s knows no MCU names" % args.avr_gcc)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        mcus = [m for m in pool.map(lambda n: read_mcu(args.avr_gcc, n), names) if m]
    text = render(mcus)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        tmp = args.output + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            f.write(text)
        os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
