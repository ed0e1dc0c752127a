#!/usr/bin/env python3
"""The figures of the real-program corpus as Markdown: one row per program
(address places found of all, wrong kind, expressions without an address,
data marked, code marked as data, listings that assemble, edits that keep
the behaviour) and the totals.

usage: report.py --work DIR --cli PATH --iowrites PATH [--jobs N] [--rerun] [PROGRAM ...]

Programs are checked as realprograms.py check does (the corpus is built
first where missing); a program whose results in DIR/results are newer
than the CLI is taken from there unless --rerun is given.
"""

import argparse
import json
import os
import re
import sys
import textwrap
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import realprograms  # noqa: E402


def results_path(work, program):
    return os.path.join(work, "results", program + ".json")


def fresh(work, cli, program):
    path = results_path(work, program)
    return os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(cli)


def checked(work, cli, iowrites, program):
    realprograms.build(work, program)
    realprograms.check_and_record(work, cli, iowrites, program)
    return program


def percent(part, whole):
    return f"{100 * part / whole:.1f} %" if whole else "–"


def table(results):
    lines = ["| program | recall | missed | wrong kind | wrong | data | code as data | assembles | edits |",
             "|---|---|---|---|---|---|---|---|---|"]
    total = dict.fromkeys(("places", "found", "missed", "wrong_kind", "wrong", "assembles", "listings",
                           "edits kept", "edits"), 0)
    data, code = [], []
    failed = []
    for program, result in results:
        f = result["figures"]
        if "assembles" not in f:
            failed.append((program, result["problems"]))
            lines.append(f"| {program} | did not run | | | | | | | |")
            continue
        if "places" not in f:
            lines.append(f"| {program} | – | – | – | – | {100 * f['data']:.1f} % | "
                         f"{100 * f['code as data']:.2f} % | {f['assembles']}/{f['listings']} | – |")
            total["assembles"] += f["assembles"]
            total["listings"] += f["listings"]
            data.append(f["data"])
            code.append(f["code as data"])
            continue
        for key in total:
            total[key] += f.get(key, 0)
        data.append(f["data"])
        code.append(f["code as data"])
        lines.append(f"| {program} | {f['found']}/{f['places']} ({percent(f['found'], f['places'])}) | "
                     f"{f['missed']} | {f['wrong_kind']} | {f['wrong']} | {100 * f['data']:.1f} % | "
                     f"{100 * f['code as data']:.2f} % | {f['assembles']}/{f['listings']} | "
                     f"{f['edits kept']}/{f['edits']} |")
    lines.append(f"| **total ({len(results)} programs)** | {total['found']}/{total['places']} "
                 f"({percent(total['found'], total['places'])}) | {total['missed']} | {total['wrong_kind']} | "
                 f"{total['wrong']} | {100 * min(data, default=0):.1f} % (least) | "
                 f"{100 * max(code, default=0):.2f} % (most) | {total['assembles']}/{total['listings']} | "
                 f"{total['edits kept']}/{total['edits']} |")
    tried, broken = dict.fromkeys(realprograms.EDIT_PLACES, 0), dict.fromkeys(realprograms.EDIT_PLACES, 0)
    for _, result in results:
        for place in result["figures"].get("edit places", []):
            tried[place] += len(realprograms.DIALECTS)
        for kind, text in result["problems"]:
            if kind == "edits":
                broken[re.match(r"\w+, nop (.*?) \(", text).group(1)] += 1
    lines += ["", "| nop inserted | edits that keep the behaviour |", "|---|---|"]
    lines += [f"| {place} | {tried[place] - broken[place]}/{tried[place]} |" for place in realprograms.EDIT_PLACES]
    causes = {}
    for _, result in results:
        for reason, count in result["figures"].get("causes", {}).items():
            causes[reason] = causes.get(reason, 0) + count
    if causes:
        lines += ["", "| cause of a missed or wrong address place | places |", "|---|---|"]
        lines += [f"| {reason} | {count} |" for reason, count in sorted(causes.items(), key=lambda c: -c[1])]
    for program, problems in failed:
        lines.append(f"\n{program} did not run: {problems[0][1][:500] if problems else '?'}")
    return "\n".join(lines)


NOT_IN_THE_LINK = ("a data or IO address written as a code address", "a number written as an address")


def first_error(text):
    match = (re.search(r"line \d+: (.*)", text) or re.search(r"(undefined reference to \S+)", text)
             or re.search(r"(\d+ of \d+ bytes differ)", text))
    return match.group(1).strip() if match else text.splitlines()[0]


def shortfalls(result):
    """{kind: cause} of one program's problems, for KNOWN_SHORTFALLS."""
    figures, problems = result["figures"], result["problems"]
    kinds = {kind for kind, _ in problems}
    causes = figures.get("causes", {})
    known = {}
    if "recall" in kinds:
        known["recall"] = "; ".join(f"{c} ({n})" for c, n in sorted(causes.items(), key=lambda c: -c[1])
                                    if c not in NOT_IN_THE_LINK)
    if "wrong" in kinds:
        known["wrong"] = "; ".join(f"{c} ({n})" for c, n in causes.items() if c in NOT_IN_THE_LINK)
    if "assembles" in kinds:
        errors = sorted({first_error(text.split(": ", 1)[1]) for kind, text in problems if kind == "assembles"})
        known["assembles"] = "; ".join(errors)[:300]
    if "edits" in kinds:
        failed = sorted({re.match(r"(\w+), nop (.*?) \(", text).group(2)
                         for kind, text in problems if kind == "edits"})
        moving = [reason for start, reason in (
            ("the .ctors", "the .ctors entry stays a number"),
            ("the bounds", "the bounds of the .ctors walk stay numbers"),
            ("a code address in a flash table", "the switch's jump table stays numbers"),
            ("a code pointer in the RAM", "the vtables stay numbers")) if any(c.startswith(start) for c in causes)]
        known["edits"] = "nop " + ", ".join(failed) + (": " + "; ".join(moving) if moving else "")
    for kind in ("data", "code as data", "run"):
        if kind in kinds:
            known[kind] = next(text for k, text in problems if k == kind)[:200]
    return known


def known_table(known):
    """The Python text of a KNOWN_SHORTFALLS table, lines within 110
    characters."""
    lines = ["KNOWN_SHORTFALLS = {"]
    for program, kinds in known.items():
        if not kinds:
            continue
        lines.append(f"    {program!r}: {{")
        for kind, reason in kinds.items():
            parts = textwrap.wrap(reason, 90, drop_whitespace=False)
            if len(parts) == 1:
                lines.append(f"        {kind!r}: {reason!r},")
                continue
            lines.append(f"        {kind!r}: (")
            lines += [f"            {part!r}" for part in parts]
            lines[-1] += "),"
        lines.append("    },")
    lines.append("}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--iowrites", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--rerun", action="store_true")
    parser.add_argument("--known", action="store_true",
                        help="print today's shortfalls as the KNOWN_SHORTFALLS table instead")
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    args.work, args.cli, args.iowrites = (os.path.abspath(p) for p in (args.work, args.cli, args.iowrites))
    missing = realprograms.missing_tools()
    if missing:
        print("missing " + ", ".join(missing), file=sys.stderr)
        return 77
    programs = args.programs or realprograms.programs()
    stale = [p for p in programs if args.rerun or not fresh(args.work, args.cli, p)]
    for program in [p for p in stale if not os.path.exists(os.path.join(realprograms.program_dir(args.work, p),
                                                                         "program.hex"))]:
        realprograms.build(args.work, program)
    with ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = [pool.submit(checked, args.work, args.cli, args.iowrites, p) for p in stale]
        for job in jobs:
            print("checked " + job.result(), file=sys.stderr)
    results = []
    for program in programs:
        with open(results_path(args.work, program)) as text:
            results.append((program, json.load(text)))
    if args.known:
        print(known_table({program: shortfalls(result) for program, result in results}))
        return 0
    print(table(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
