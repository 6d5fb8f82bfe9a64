#!/usr/bin/env python3
"""scripts/check-unity-names.py on folders made here, with each kind of clash planted in turn,
and on a copy of the real tree with one helper that a unity batch would take as another file's."""

import os
import shutil
import tempfile
import unittest

from tree_fixture import SOURCE, run_script, write_tree


BASE = {
    "src/lib/a.cpp": (
        '#include "lib/a.h"\n\nnamespace k {\nnamespace {\n\n'
        "using Bytes = std::vector<unsigned char>;\n"
        "constexpr int kChunk = 8;\n"
        "std::string Hex(std::uint32_t v) { return std::to_string(v); }\n"
        "struct Rig {\n  int x;\n};\n\n}  // namespace\n\n"
        "void Widget::Show() {}\nint Public(int v) { return Hex(v).size(); }\n}  // namespace k\n"),
    "src/lib/b.cpp": (
        '#include "lib/b.h"\n\nnamespace k {\nnamespace {\n\n'
        "using Bytes = std::vector<unsigned char>;\n"
        "std::string HexOf(std::uint64_t v) { return std::to_string(v); }\n\n}  // namespace\n\n"
        "void Widget::Hide() {}\nvoid Other::Show() {}\n}  // namespace k\n"),
    # Programs of their own are never batched with each other.
    "tools/x/one_main.cpp": "constexpr int kRounds = 3;\nint main() { return kRounds; }\n",
    "tools/x/two_main.cpp": "constexpr int kRounds = 5;\nint main() { return kRounds; }\n",
    # Another folder is another target.
    "src/other/c.cpp": "namespace {\nconstexpr int kChunk = 9;\n}\n",
}


def make_tree(root, changes):
    write_tree(root, {**BASE, **changes})


def run_check(root):
    return run_script("check-unity-names.py", root)


HELPER = "namespace {{\n{line}\n}}  // namespace\n"
# (what is planted, the file added to src/lib, the name the check must report)
CASES = [
    ("the same helper twice", "std::string Hex(std::uint32_t v) { return {}; }", "Hex"),
    ("an overload of another file's helper", "std::string Hex(const std::string& bytes) {", "Hex"),
    ("a constant of the same name", "constexpr std::size_t kChunk = 4096;", "kChunk"),
    ("a class of the same name", "class Rig : public Base {", "Rig"),
    ("an alias of another type", "using Bytes = std::string;", "Bytes"),
    ("a macro of the same name", "#define Hex(x) x", "Hex"),
    ("a static function", "static int Public(long v) { return 0; }", "Public"),
]


class CheckUnityNamesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="unity-names-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_distinct_names_members_aliases_and_programs_pass(self):
        make_tree(self.root, {})
        code, out = run_check(self.root)
        self.assertEqual((code, out), (0, ""))

    def test_each_clash_is_reported_with_its_folder_and_files(self):
        for what, line, name in CASES:
            with self.subTest(what):
                shutil.rmtree(self.root)
                os.makedirs(self.root)
                make_tree(self.root, {"src/lib/z.cpp": HELPER.format(line=line)})
                code, out = run_check(self.root)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.count("\n"), 1, out)
                self.assertIn(f"src/lib: '{name}' is defined at file level in ", out)
                self.assertIn("z.cpp", out)

    def test_the_real_tree_passes_and_a_planted_overload_is_found(self):
        code, out = run_check(SOURCE)
        self.assertEqual((code, out), (0, ""))
        copy = os.path.join(self.root, "copy")
        for top in ("src", "tools", "tests", "fuzz", "bench"):
            shutil.copytree(os.path.join(SOURCE, top), os.path.join(copy, top),
                            ignore=shutil.ignore_patterns("build*"))
        # Both readers of the pictures library, each with its own error hook.
        target = os.path.join(copy, "src", "pictures", "gif_file.cpp")
        with open(target, "a", encoding="utf-8") as f:
            f.write("\nnamespace korvan {\nnamespace {\nvoid JpegOnError(int code) {}\n}  // namespace\n}  // namespace korvan\n")
        code, out = run_check(copy)
        self.assertEqual(code, 1, out)
        self.assertEqual(out.strip().splitlines(),
                         ["src/pictures: 'JpegOnError' is defined at file level in gif_file.cpp, jpeg_file.cpp; "
                          "a unity batch would join them: give each its own name, or share one"])


if __name__ == "__main__":
    unittest.main()
