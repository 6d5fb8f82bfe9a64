#!/usr/bin/env python3
"""Holds built programs and shared libraries to the libraries they load at start-up.

The program binds some system libraries at their first use (platform/lazy_library.h), so that its
window maps without them and what they pull in. A NEEDED entry for one of them in a program or a
shared library of the project would load it at start-up again, silently: this check says so.

Usage: check-needed.py [--readelf PROGRAM] --refuse SONAME... -- FILE...; prints each file that
needs a refused soname and exits 1 when there is one.
"""

import argparse
import re
import subprocess
import sys

NEEDED = re.compile(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]")


def needed(readelf, path):
    dump = subprocess.run([readelf, "-d", "-W", path], check=True, capture_output=True, text=True).stdout
    return NEEDED.findall(dump)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--refuse", nargs="+", required=True, metavar="SONAME")
    parser.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args()
    refused = set(args.refuse)
    found = 0
    for path in args.files:
        for soname in needed(args.readelf, path):
            if soname in refused:
                print(f"{path} needs {soname}, which the program loads at its first use: link it no more")
                found += 1
    print(f"{len(args.files)} files read, {found} refused NEEDED entries")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
