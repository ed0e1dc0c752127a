#!/usr/bin/env python3
"""Checks the source folders' includes against the layout table of
docs/architecture.md: each folder of src/ includes only itself, the folders
its "may include" cell names and, through them, what those may include; only
the folders whose cell names Qt include Qt headers.

check_layering.py ROOT          checks the tree at ROOT
check_layering.py --self-test   checks that a made-up breach is caught
Exits 1 and names each offending file and line on a breach.
"""
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(text):
    """The 'may include' cell of each src/ folder, in table order."""
    block = text.split("```")[1]
    lines = block.splitlines()
    header = next(line for line in lines if "may include" in line)
    column = header.index("may include")
    cells, order, current = {}, [], None
    for line in lines:
        start = re.match(r"^src/(\w+)", line)
        if start:
            current = start.group(1)
            order.append(current)
            cells[current] = ""
        elif line[:1].strip():
            current = None  # a row outside src/ (tools/, tests/ ...)
        if current is not None:
            cells[current] += " " + line[column:]
    return order, cells


def allowed_folders(order, cells):
    """What each folder may include, with what its includes may include."""
    direct = {}
    for i, folder in enumerate(order):
        cell = cells[folder]
        names = set(re.findall(r"\b\w+\b", cell))
        deps = {name for name in names if name in cells and name != folder}
        if "above" in names:
            deps |= set(order[:i])
        direct[folder] = deps
    closed = {}

    def close(folder, seen=()):
        if folder in closed:
            return closed[folder]
        if folder in seen:
            raise SystemExit("the table's includes go round in a circle through " + folder)
        result = set(direct[folder])
        for dep in direct[folder]:
            result |= close(dep, seen + (folder,))
        closed[folder] = result
        return result

    qt = {folder for folder in order if re.search(r"\bQt\b", cells[folder])}
    return {folder: close(folder) for folder in order}, qt


def breaches(root):
    root = pathlib.Path(root)
    order, cells = read_table((root / "docs" / "architecture.md").read_text())
    allowed, qt = allowed_folders(order, cells)
    found = []
    for folder in sorted(p.name for p in (root / "src").iterdir() if p.is_dir()):
        if folder not in allowed:
            found.append(f"src/{folder}: a folder the table does not list")
            continue
        for path in sorted((root / "src" / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".inc"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                where = f"{path.relative_to(root)}:{number}"
                if quote == '"' and "/" in name:
                    target = name.split("/")[0]
                    if target != folder and target in allowed and target not in allowed[folder]:
                        found.append(f"{where}: {folder} includes {name}, outside what it may include")
                elif quote == "<" and re.match(r"Q[A-Za-z]", name) and folder not in qt:
                    found.append(f"{where}: {folder} includes the Qt header {name}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs").mkdir()
        (root / "docs" / "architecture.md").write_text(
            "```\nfolder     role   may include\n"
            "src/low    a      std\n"
            "src/mid    b      low\n"
            "src/top    c      std + the above\n"
            "                  + Qt\n"
            "tests/\n```\n")
        for folder, text in {
            "low": '#include "mid/b.h"\n',          # upward: a breach
            "mid": '#include "low/a.h"\n#include <QString>\n',  # Qt: a breach
            "top": '#include "low/a.h"\n#include <QWidget>\n',  # through the above, and Qt: fine
        }.items():
            (root / "src" / folder).mkdir(parents=True)
            (root / "src" / folder / "x.cpp").write_text(text)
        found = breaches(root)
        expected = ["src/low/x.cpp:1", "src/mid/x.cpp:2"]
        if [line.split(": ")[0] for line in found] != expected:
            print("self-test: expected breaches at", expected, "but found", found)
            return 1
    print("self-test: both breaches caught, nothing else")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = breaches(argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) outside docs/architecture.md's table")
        return 1
    print("every include of src/ keeps to docs/architecture.md's table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
