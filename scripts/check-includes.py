#!/usr/bin/env python3
"""Holds every #include "..." in src/ and tools/ to the arrow table of ARCHITECTURE.md.

The table is the fenced block whose info string is `arrows`: one line per folder,

    folder -> folder folder ...   # a comment

named as includes name it ("core/ui", "firmgen" for tools/firmgen). A file may include the headers
of its own folder and of every folder the arrows reach from it, through any number of arrows. A
target may also be one header ("soundlib/melody_library_api.h"), which allows that header alone.

Fails (exit 1) on an include the arrows do not allow, an include that names no header of the tree,
a folder with sources that the table does not list, a table entry for a folder that is gone, and
arrows that run in a circle. Usage: check-includes.py [--root DIR] [--table FILE]
"""

import argparse
import os
import re
import sys

SCANNED = ("src", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TABLE_START = re.compile(r"^```arrows\s*$")
ARROW = re.compile(r"^([\w./-]+)\s*->\s*(.*)$")


def read_table(path):
    """The arrows as {folder: [targets]} and the line of each entry, or raises ValueError."""
    arrows, where = {}, {}
    inside = found = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not inside:
                if TABLE_START.match(text):
                    if found:
                        raise ValueError(f"{path}:{number}: a second arrows table; there is one")
                    inside = found = True
                continue
            if text.startswith("```"):
                inside = False
                continue
            text = text.split("#", 1)[0].strip()
            if not text:
                continue
            m = ARROW.match(text)
            if not m:
                raise ValueError(f"{path}:{number}: not 'folder -> folder ...': {text}")
            folder = m.group(1)
            if folder in arrows:
                raise ValueError(f"{path}:{number}: {folder} is listed twice")
            arrows[folder] = m.group(2).split()
            where[folder] = f"{path}:{number}"
    if not found:
        raise ValueError(f"{path}: no ```arrows block")
    if inside:
        raise ValueError(f"{path}: the ```arrows block is not closed")
    return arrows, where


def source_folders(root):
    """{folder key: [files]} for every folder below the scanned roots that holds sources."""
    folders = {}
    for top in SCANNED:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            files = sorted(f for f in filenames if f.endswith(SOURCE_SUFFIXES))
            if files:
                key = os.path.relpath(dirpath, base).replace(os.sep, "/")
                folders.setdefault(key, []).extend(os.path.join(dirpath, f) for f in files)
    return folders


def resolve(root, target):
    """The scanned root that holds the included path, or None."""
    for top in SCANNED:
        if os.path.isfile(os.path.join(root, top, target)):
            return top
    return None


def reach(arrows, folder):
    """Every folder and header the arrows reach from `folder`, itself included."""
    seen, todo = {folder}, [folder]
    while todo:
        for target in arrows.get(todo.pop(), []):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


def cycles(arrows):
    """Each arrow that closes a circle, as the list of folders along it."""
    found, state, path = [], {}, []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for target in arrows.get(folder, []):
            if state.get(target) == "open":
                found.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target)
        path.pop()
        state[folder] = "done"

    for folder in sorted(arrows):
        if folder not in state:
            visit(folder)
    return found


def check(root, table):
    problems = []
    try:
        arrows, where = read_table(table)
    except (OSError, ValueError) as e:
        return [str(e)]
    folders = source_folders(root)

    for folder, targets in sorted(arrows.items()):
        if folder not in folders:
            problems.append(f"{where[folder]}: {folder} holds no sources; the table lists a folder that is gone")
        for target in targets:
            if target == folder:
                problems.append(f"{where[folder]}: {folder} points at itself")
            elif target not in arrows and resolve(root, target) is None:
                problems.append(f"{where[folder]}: {target} is neither a listed folder nor a header")
    for circle in cycles(arrows):
        problems.append(f"{table}: the arrows run in a circle: {' -> '.join(circle)}")

    for folder, files in sorted(folders.items()):
        if folder not in arrows:
            problems.append(f"{os.path.dirname(files[0])}: folder {folder} is not in the arrows table of {table}")
            continue
        allowed = reach(arrows, folder)
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    shown = f"{os.path.relpath(path, root)}:{number}"
                    if resolve(root, target) is None:
                        problems.append(f"{shown}: \"{target}\" names no header below {' or '.join(SCANNED)}")
                        continue
                    target_folder = os.path.dirname(target)
                    if target_folder not in allowed and target not in allowed:
                        problems.append(f"{shown}: {folder} may not include \"{target}\" (no arrow leads to "
                                        f"{target_folder or 'it'})")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree (default: this one)")
    parser.add_argument("--table", help="the file with the arrows block (default: ROOT/ARCHITECTURE.md)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    table = args.table or os.path.join(root, "ARCHITECTURE.md")
    problems = check(root, table)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include problem(s); the arrows are in {table}")
        return 1
    print("every include follows the arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
