#!/usr/bin/env python3
"""Holds the sources of each folder to names that a unity build can join safely.

The build compiles a target's sources in batches, one translation unit a batch (KORVAN_UNITY), and
a target is the .cpp files of one folder. Two sources of a folder that each define a helper of the
same name at file level (in an anonymous namespace, or static) then meet in one unit: the same
signature fails to compile, and a different one becomes an overload that can silently take the
other file's calls. So a name defined at file level may be defined by one source of its folder
only, whatever its signature. Exempt: sources that are programs of their own (a main() or a fuzz
entry point), gtest's PrintTo, and an alias that names the same type in every file.

Usage: check-unity-names.py [--root DIR]; prints each clash and exits 1 when there is one.
"""

import argparse
import collections
import os
import re
import sys

FOLDERS = ("src", "tools", "tests", "fuzz", "bench")

FUNCTION = re.compile(
    r"^(?:static |inline |constexpr |\[\[nodiscard\]\] )*(?!return\b|else\b|case\b|delete\b|new\b)"
    r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&>](~?\w+)\s*\((?!\*)")
CONSTANT = re.compile(r"^(?:static |inline )?(?:constexpr|const)\s+[\w:<>,\s\*&]+?\s\*?(\w+)(?:\[\w*\])?\s*(?:=|\{)")
TYPE = re.compile(r"^(?:class|struct|enum class|enum|union)\s+(\w+)\b(?!\s*;)")
ALIAS = re.compile(r"^using\s+(\w+)\s*=\s*(.*?);")
MACRO = re.compile(r"^#define\s+(\w+)")
PROGRAM = re.compile(r"\bint main\(|\bLLVMFuzzerTestOneInput\b|^BENCHMARK_MAIN\(", re.M)
EXEMPT = {"main", "PrintTo", "operator"}
# Test macros and Qt's class marker look like calls at file level.
MACRO_CALLS = re.compile(r"^(?:TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_TEST_SUITE_P|Q_\w+|QTEST_\w+)\s*\(")


def file_level_names(text):
    """(name, what) for each definition at file level; `what` tells identical aliases apart."""
    out = []
    for line in text.splitlines():
        if not line or line[0] in " \t}/" or line.startswith(("#include", "namespace", "template", "extern")):
            continue
        if MACRO_CALLS.match(line):
            continue
        m = ALIAS.match(line)
        if m:
            out.append((m.group(1), "using " + m.group(2).strip()))
            continue
        for pattern in (TYPE, MACRO, CONSTANT, FUNCTION):
            m = pattern.match(line)
            if not m:
                continue
            name = m.group(1)
            # A member's definition (Class::Name) belongs to its class, not to the file.
            if pattern is FUNCTION and re.search(r"::\s*" + re.escape(name) + r"$", line[: m.end(1)]):
                break
            if name not in EXEMPT and not name.startswith("~"):
                out.append((name, None))
            break
    return out


def clashes(root):
    found = []
    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            sources = sorted(f for f in files if f.endswith(".cpp"))
            defined = collections.defaultdict(dict)  # name -> {file: what}
            for name in sources:
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if PROGRAM.search(text):
                    continue
                for symbol, what in file_level_names(text):
                    defined[symbol].setdefault(name, what)
            for symbol, where in sorted(defined.items()):
                if len(where) < 2:
                    continue
                kinds = set(where.values())
                if len(kinds) == 1 and next(iter(kinds)) is not None:
                    continue  # the same alias everywhere
                found.append((os.path.relpath(folder, root), symbol, sorted(where)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    found = clashes(os.path.abspath(args.root))
    for folder, symbol, files in found:
        print(f"{folder}: '{symbol}' is defined at file level in {', '.join(files)}; "
              "a unity batch would join them: give each its own name, or share one")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
