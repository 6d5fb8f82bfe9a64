#!/usr/bin/env python3
"""scripts/check-includes.py on trees made here: a small one with each kind of fault planted in
turn, and a copy of the real tree with one include that would let Snapvale see Korvan's editors."""

import os
import shutil
import tempfile
import unittest

from tree_fixture import SOURCE, run_script, write_tree


TABLE = """# A tree

```arrows
low     ->
mid     -> low        # a comment
top     -> mid side/api.h
top/ui  -> top
side    ->
gen     -> top        # tools/gen
```
"""

FILES = {
    "ARCHITECTURE.md": TABLE,
    "src/low/a.h": "#pragma once\n#include <vector>\n",
    "src/mid/b.h": '#pragma once\n#include "low/a.h"\n',
    "src/mid/b.cpp": '#include "mid/b.h"\n',
    "src/side/api.h": "#pragma once\n",
    "src/side/inner.h": "#pragma once\n",
    "src/side/inner.cpp": '#include "side/api.h"\n#include "side/inner.h"\n',
    # Through mid, top reaches low too.
    "src/top/c.cpp": '#include "low/a.h"\n#include "mid/b.h"\n#include "side/api.h"\n',
    "src/top/ui/d.cpp": '#include <QWidget>\n#include "top/ui/d.h"\n#include "low/a.h"\n',
    "src/top/ui/d.h": "#pragma once\n",
    "tools/gen/g.cpp": '#include "gen/g.h"\n#include "mid/b.h"\n',
    "tools/gen/g.h": "#pragma once\n",
}


def make_tree(root, changes):
    write_tree(root, {**FILES, **changes})


def run_check(root):
    return run_script("check-includes.py", root)


# (what is planted, the files changed (None: removed), the line the check must print or None when it passes)
CASES = [
    ("the tree as it is", {}, None),
    ("a back arrow", {"src/low/a.h": '#pragma once\n#include "mid/b.h"\n'},
     'src/low/a.h:2: low may not include "mid/b.h"'),
    ("a sideways arrow", {"src/mid/b.cpp": '#include "mid/b.h"\n#include "side/api.h"\n'},
     'src/mid/b.cpp:2: mid may not include "side/api.h"'),
    ("a header beside the one allowed", {"src/top/c.cpp": '#include "side/inner.h"\n'},
     'src/top/c.cpp:1: top may not include "side/inner.h"'),
    ("the ui folder reaches up to its parent's arrows only", {"src/top/ui/d.cpp": '#include "gen/g.h"\n'},
     'src/top/ui/d.cpp:1: top/ui may not include "gen/g.h"'),
    ("a tool reaching past its arrow", {"tools/gen/g.cpp": '#include "side/inner.h"\n'},
     'tools/gen/g.cpp:1: gen may not include "side/inner.h"'),
    ("a header that is not there", {"src/mid/b.cpp": '#include "mid/b.h"\n#include "low/gone.h"\n'},
     'src/mid/b.cpp:2: "low/gone.h" names no header'),
    ("a folder the table does not list", {"src/extra/e.cpp": '#include "low/a.h"\n'},
     "folder extra is not in the arrows table"),
    ("a folder the table lists that is gone", {"src/side/api.h": None, "src/side/inner.h": None,
                                               "src/side/inner.cpp": None,
                                               "src/top/c.cpp": '#include "mid/b.h"\n',
                                               "ARCHITECTURE.md": TABLE.replace("mid side/api.h", "mid")},
     "side holds no sources"),
    ("arrows in a circle", {"ARCHITECTURE.md": TABLE.replace("low     ->", "low     -> top")},
     "the arrows run in a circle: top -> mid -> low -> top"),
    ("an arrow to nowhere", {"ARCHITECTURE.md": TABLE.replace("low     ->", "low     -> nowhere")},
     "nowhere is neither a listed folder nor a header"),
    ("no table", {"ARCHITECTURE.md": "# A tree\n"}, "no ```arrows block"),
]


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, changes)
                code, output = run_check(root)
                if expected is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertEqual(code, 1, output)
                    self.assertIn(expected, output)

    def test_the_real_tree_refuses_a_capture_file_that_includes_the_editors(self):
        with tempfile.TemporaryDirectory() as root:
            for top in ("src", "tools"):
                shutil.copytree(os.path.join(SOURCE, top), os.path.join(root, top))
            shutil.copy(os.path.join(SOURCE, "ARCHITECTURE.md"), root)
            self.assertEqual(run_check(root)[0], 0)
            frame = os.path.join(root, "src", "capture", "frame.cpp")
            with open(frame, encoding="utf-8") as f:
                lines = f.read().split("\n")
            lines.insert(1, '#include "editors/icon_table.h"')
            with open(frame, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            code, output = run_check(root)
            self.assertEqual(code, 1, output)
            self.assertIn('src/capture/frame.cpp:2: capture may not include "editors/icon_table.h"', output)
            self.assertEqual(output.count("may not include"), 1, output)


if __name__ == "__main__":
    unittest.main()
