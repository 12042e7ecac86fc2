#!/usr/bin/env python3
"""scripts/check-layers on a copy of the tree's sources: the tree as it stands passes, and each
include of another library's tests/ folder, or include folder of one named in a test's
CMakeLists.txt, put into the copy fails it, naming the file and line.

  check_layers_test.py <source folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../.."))
SCRIPT = os.path.join(TOP, "scripts", "check-layers")
KEPT = (".hpp", ".cpp", ".h", ".inc", ".ipp", "CMakeLists.txt", ".cmake")


def copy_sources(into):
    """The files check-layers reads, copied from the tree into `into`."""

    def skipped(folder, names):
        return [n for n in names
                if n in ("node_modules", "build", ".git")
                or (os.path.isfile(os.path.join(folder, n)) and not n.endswith(KEPT))]

    for name in os.listdir(TOP):
        source = os.path.join(TOP, name)
        if os.path.isdir(source) and name not in ("build", ".git", "tests"):
            shutil.copytree(source, os.path.join(into, name), ignore=skipped, symlinks=False)
    shutil.copytree(os.path.join(TOP, "tests", "support"), os.path.join(into, "tests", "support"), ignore=skipped)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def first(root, lib, suffix, under="tests"):
    """The first file of `lib`/`under` (in name order) ending in `suffix`, relative to that folder."""
    base = os.path.join(root, lib, under)
    found = []
    for folder, _, files in os.walk(base):
        found += [os.path.relpath(os.path.join(folder, f), base) for f in files if f.endswith(suffix)]
    if not found:
        raise unittest.SkipTest(f"{lib}/{under} holds no file ending in {suffix}")
    return sorted(found)[0].replace(os.sep, "/")


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="check-layers-")
        cls.root = cls.temp.name
        copy_sources(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_check(self):
        done = subprocess.run([sys.executable, SCRIPT, "--root", self.root], capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout + done.stderr

    def with_lines(self, relative, lines, at_end=False):
        """`lines` put into the copy's file `relative` (after its first line, or at its end) for
        one check; the file is put back afterwards."""
        path = os.path.join(self.root, relative)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.addCleanup(write, path, text)
        if at_end:
            changed = text + "\n" + "\n".join(lines) + "\n"
            line = text.count("\n") + 2
        else:
            head, _, rest = text.partition("\n")
            changed = head + "\n" + "\n".join(lines) + "\n" + rest
            line = 2
        write(path, changed)
        return line

    def test_the_tree_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)
        self.assertIn("each within its layers", out)

    def test_a_test_reaching_into_a_siblings_tests_fails(self):
        engine_header = first(self.root, "mb-engine", ".hpp")
        stack_header = first(self.root, "ua-stack", ".hpp")
        ui_test = "mb-ui/tests/" + first(self.root, "mb-ui", "_test.cpp")
        opc_test = "opc-engine/tests/" + first(self.root, "opc-engine", "_test.cpp")
        depth = "../" * (ui_test.count("/"))
        cases = [
            # (what, file, lines put in, at its end, what the report names)
            ("a header of the engine's tests, found through a folder a target publishes", ui_test,
             [f'#include "{engine_header}"'], False, f"{ui_test}:2: mb-ui includes {engine_header} of mb-engine/tests"),
            ("the same header by a path out of the library", ui_test,
             [f'#include "{depth}mb-engine/tests/{engine_header}"'], False,
             f"{ui_test}:2: mb-ui includes {depth}mb-engine/tests/{engine_header} of mb-engine/tests"),
            ("a header of the stack's tests from the engine's", opc_test, [f'#include "{stack_header}"'], False,
             f"{opc_test}:2: opc-engine includes {stack_header} of ua-stack/tests"),
            ("an include folder of the engine's tests for a test target", "mb-ui/tests/CMakeLists.txt",
             ["target_include_directories(some_test PRIVATE ${CMAKE_SOURCE_DIR}/mb-engine/tests)"], True,
             "mb-ui/tests/CMakeLists.txt:{line}: mb-ui includes mb-engine/tests/ of mb-engine/tests"),
            ("an include folder for every test of the folder, through a variable", "opc-ui/tests/CMakeLists.txt",
             ["set(engine_tests ${CMAKE_SOURCE_DIR}/opc-engine/tests/probe)", "include_directories(${engine_tests})"],
             True, "opc-ui/tests/CMakeLists.txt:{next}: opc-ui includes opc-engine/tests/probe/ of opc-engine/tests"),
            ("a GUI test's INCLUDES", "mb-ui/tests/gui/CMakeLists.txt",
             ["korvel_gui_test(gui_x SOURCES x_test.cpp INCLUDES ${CMAKE_SOURCE_DIR}/mb-engine/tests TIMEOUT 60)"],
             True, "mb-ui/tests/gui/CMakeLists.txt:{line}: mb-ui includes mb-engine/tests/ of mb-engine/tests"),
        ]
        for what, relative, lines, at_end, report in cases:
            with self.subTest(what):
                line = self.with_lines(relative, lines, at_end)
                code, out = self.run_check()
                self.doCleanups()
                self.assertEqual(code, 1, out)
                self.assertIn(report.format(line=line, next=line + 1), out)

    def test_a_tests_own_headers_and_the_support_pass(self):
        own = first(self.root, "mb-ui", ".hpp")
        ui_test = "mb-ui/tests/" + first(self.root, "mb-ui", "_test.cpp")
        depth = "../" * (ui_test.count("/") - 2)
        cases = [
            ("its own tests' header by its path there", [f'#include "{depth}{own}"']),
            ("a header of the test support", ['#include "korv_test/temp_dir.hpp"']),
            ("a public header of a library below", ['#include "korv/json/record.hpp"']),
        ]
        for what, lines in cases:
            with self.subTest(what):
                self.with_lines(ui_test, lines)
                code, out = self.run_check()
                self.doCleanups()
                self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
