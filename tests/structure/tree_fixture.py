"""What the structure checks' own tests share: small trees written from a table, and a check
script run over a tree."""

import os
import subprocess
import sys

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def write_tree(root, files):
    """Writes each file of `files` (path below root: text) below root; a text of None is left out."""
    for name, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_script(script, root):
    """The exit code and the whole output of scripts/<script> --root root."""
    done = subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", script), "--root", root],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr
