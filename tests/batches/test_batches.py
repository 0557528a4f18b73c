#!/usr/bin/env python3
"""The batch check names two files of one target that meet, or can meet after a file is added,
in one batch, and lets alone what cannot meet."""
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

here = Path(__file__).resolve().parent
repo = here.parent.parent
script = repo / "cmake/check_batches.py"
sys.path.insert(0, str(script.parent))
import check_batches  # noqa: E402

fixture = here / "fixture"


def build_with(*batches, targets=None):
    """A build folder whose one target has the given batches (lists of fixture paths), or with
    targets={name: [batch, ...]}, several targets."""
    folder = tempfile.TemporaryDirectory()
    for name, its_batches in (targets or {"fixture_target": batches}).items():
        target = Path(folder.name) / "batches" / name
        target.mkdir(parents=True)
        for index, files in enumerate(its_batches):
            lines = "".join(f'#include "{file}"\n' for file in files)
            (target / f"batch_{index}.cpp").write_text("// Made by the build.\n" + lines)
    return folder


def run(*batches, targets=None):
    with build_with(*batches, targets=targets) as build:
        result = subprocess.run([sys.executable, str(script), build, "--source", str(fixture)],
                                capture_output=True, text=True)
    return result.returncode, result.stdout


def faults_of(files, *batches):
    """The faults of one target's batches over files written from {name: code}."""
    with tempfile.TemporaryDirectory() as source:
        for name, code in files.items():
            Path(source, name).write_text(textwrap.dedent(code))
        with build_with(*batches) as build:
            faults, _, _, _ = check_batches.check(build, source)
    return faults


def locals_of(code):
    """File-local names of a snippet: name -> kind."""
    scanned = check_batches.Scanned(textwrap.dedent(code), "snippet.cpp")
    return {name: item.kind for name, item in scanned.declared.items()}


class Fixtures(unittest.TestCase):
    def test_a_second_overload_in_the_target_is_named_with_both_files(self):
        # In one batch today, or in two: one file added before them brings them together.
        for batches, today in [
            ([["collide/first_half.cpp", "collide/second_half.cpp"]], "both in batch_0 today"),
            ([["collide/first_half.cpp", "clean/first_tools.cpp"],
              ["collide/second_half.cpp", "clean/second_tools.cpp"]], "batch_0 and batch_1 today"),
        ]:
            with self.subTest(today=today):
                code, out = run(*batches)
                self.assertEqual(code, 1, out)
                self.assertIn(f"fixture_target: 'half' is file-local in two files of the target "
                              f"({today}", out)
                self.assertIn("collide/first_half.cpp:3: function", out)
                self.assertIn("collide/second_half.cpp:4: function", out)
                self.assertEqual(out.count("is file-local"), 1, out)

    def test_a_using_namespace_is_judged_against_every_file_of_its_target(self):
        # Wherever the two files stand today, a file added, removed or moved can put the second
        # after the first; the fault says whether it is there already.
        for batches, today in [
            ([["collide/shapes.cpp", "collide/after_shapes.cpp"]], "collide/after_shapes.cpp"),
            ([["collide/after_shapes.cpp", "collide/shapes.cpp"]], "none"),
            ([["collide/shapes.cpp"], ["collide/after_shapes.cpp"]], "none"),
        ]:
            with self.subTest(batches=batches):
                code, out = run(*batches)
                self.assertEqual(code, 1, out)
                self.assertIn("collide/shapes.cpp:6: 'using namespace shapes' at file scope", out)
                self.assertIn("and would change collide/after_shapes.cpp\n", out)
                self.assertIn(f"of these, after it in batch_0 today: {today}\n", out)

    def test_files_of_different_targets_do_not_meet(self):
        code, out = run(targets={
            "first_target": [["collide/first_half.cpp", "clean/first_tools.cpp"]],
            "second_target": [["collide/second_half.cpp", "clean/second_tools.cpp"]],
        })
        self.assertEqual(code, 0, out)

    def test_a_file_in_two_targets_is_reported_once(self):
        both = [["collide/first_half.cpp", "collide/second_half.cpp"]]
        code, out = run(targets={"first_target": both, "second_target": both})
        self.assertEqual((code, out.count("is file-local")), (1, 1), out)

    def test_a_clean_pair_passes(self):
        # Same alias in both, same local and member names, look-alikes in literals and comments;
        # in one batch or in two of the target.
        for batches in ([["clean/first_tools.cpp", "clean/second_tools.cpp"]],
                        [["clean/first_tools.cpp"], ["clean/second_tools.cpp"]]):
            with self.subTest(batches=batches):
                code, out = run(*batches)
                self.assertEqual(code, 0, out)
                self.assertIn("share no file-local name", out)

    def test_a_missing_build_folder_is_no_pass(self):
        result = subprocess.run([sys.executable, str(script), str(fixture / "no-such-build")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)


class Scanner(unittest.TestCase):
    def test_what_counts_as_file_local(self):
        cases = [
            ("namespace { int helper(int v) { return v; } }", {"helper": "function"}),
            ("static double ratio(double a) { return a; }", {"ratio": "function"}),
            ("namespace a::b { static const int kMax = 3, kMin{1}; }",
             {"kMax": "constant", "kMin": "constant"}),
            ("namespace { struct Row final : Base<int> { void f() {} }; }", {"Row": "type"}),
            ("namespace { enum Mode { Quiet = 1 << 2, Loud }; }",
             {"Mode": "enum", "Quiet": "enumerator", "Loud": "enumerator"}),
            ("namespace { enum class Side : int { Left, Right }; }", {"Side": "type"}),
            ("namespace { using Map = std::map<int, int>; typedef int Count; }",
             {"Map": "alias", "Count": "alias"}),
            ("namespace { template <typename T, int N = (2 > 1)> T twice(T v) { return v; } }",
             {"twice": "function template"}),
            ("namespace { template <class T> constexpr T kZero = T{}; }",
             {"kZero": "variable template"}),
            ("namespace { bool operator<(const Row& a, const Row& b) { return a.x < b.x; } }",
             {"operator<": "function"}),
            ("namespace { std::function<void(int)> makeSink(int (*pick)(int) = nullptr); }",
             {"makeSink": "function"}),
            ("namespace { const auto kTable = std::map<int, int>{{1, 2}, {3, 4}}; }",
             {"kTable": "constant"}),
            ("namespace { auto kSquare = [](int v) { int inner = v; return inner * inner; }; }",
             {"kSquare": "variable"}),
            ("namespace { namespace fs = std::filesystem; using std::string; }",
             {"fs": "namespace alias", "string": "using-declaration"}),
            # Members defined outside their class, with an initialiser list of braces and a
            # local static: only the class is file-local.
            ("namespace { struct Row { Row(int); int count() const; int a_, b_; };\n"
             "Row::Row(int a) : a_{a}, b_(a) { int local = 1; }\n"
             "int Row::count() const { static int calls = 0; return ++calls; } }", {"Row": "type"}),
            ("namespace { int a = 1, b = 2; int after(int c = a < b ? 1 : 2); }",
             {"a": "variable", "b": "variable", "after": "function"}),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(locals_of(code), expected)

    def test_what_does_not(self):
        cases = [
            # Named namespaces, out-of-class members, locals, members, macros, literals.
            "namespace x { int shared(int v) { return v; } }",
            "namespace { } struct Row { static int count(); static constexpr int kMax = 2; };",
            "namespace { TEST(Suite, Name) { int x = 1; } INSTANTIATE_TEST_SUITE_P(A, B, C); }",
            'namespace { const char* kAll = R"(namespace { int hidden; })"; }',  # kAll only
            "namespace { /* int hidden; */ // static int hidden2;\n}",
            "namespace { struct Row; enum class Later : int; }",  # declarations without bodies
            "extern \"C\" { int exported(int v) { return v; } }",
            "#if 0\nnamespace { int old(); }\n#endif\n",
            "namespace { template <> struct hash<Row> { int operator()() const; }; }",
        ]
        for code in cases:
            with self.subTest(code=code):
                found = locals_of(code)
                found.pop("kAll", None)
                self.assertEqual(found, {})

    def test_a_leaked_literal_directive_matters_only_to_a_file_using_the_literal(self):
        leaky = check_batches.Scanned("using namespace std::chrono_literals;\n", "leaky.cpp")
        [directive] = leaky.using_namespaces
        uses = check_batches.Scanned("auto wait() { return 250ms; }\n", "uses.cpp")
        own = check_batches.Scanned("using namespace std::literals;\nauto wait() { return 1s; }\n",
                                    "own.cpp")
        plain = check_batches.Scanned("int wait() { return 250; }\n", "plain.cpp")
        self.assertIn("'ms' literal on line 1", uses.reached_by(directive))
        self.assertIsNone(own.reached_by(directive))
        self.assertIsNone(plain.reached_by(directive))

    def test_a_directive_brings_nothing_to_code_inside_its_namespace_or_to_its_own_repeat(self):
        leaky = check_batches.Scanned("using namespace sonvela::app;\n", "leaky.cpp")
        [directive] = leaky.using_namespaces
        inside = check_batches.Scanned("namespace sonvela::app { int f() { return 1; } }", "in.cpp")
        repeat = check_batches.Scanned("using namespace sonvela::app;\nint f() { return 1; }", "re.cpp")
        outside = check_batches.Scanned("namespace sonvela { int f() { return 1; } }", "out.cpp")
        self.assertIsNone(inside.reached_by(directive))
        self.assertIsNone(repeat.reached_by(directive))
        self.assertEqual(outside.reached_by(directive), "out.cpp")

    def test_a_macro_left_defined_fails_wherever_its_file_stands(self):
        files = {"a.cpp": "#define LIMIT 3\n#define GONE 1\n#undef GONE\n",
                 "b.cpp": "int limit() { return LIMIT; }\n"}
        for batches, today in [([["a.cpp", "b.cpp"]], "in batch_0 today: b.cpp"),
                               ([["b.cpp", "a.cpp"]], "in batch_0 today: none yet"),
                               ([["a.cpp"], ["b.cpp"]], "in batch_0 today: none yet")]:
            with self.subTest(batches=batches):
                faults = faults_of(files, *batches)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("a.cpp:1: the macro 'LIMIT' stays defined", faults[0])
                self.assertIn(today, faults[0])

    def test_literals_from_a_project_header_need_no_directive_of_their_own(self):
        leaky = "using namespace std::chrono_literals;\nint plain() { return 1; }\n"
        header = "#pragma once\nnamespace clock_fixture { using namespace std::chrono_literals; }\n"
        for uses, faults in [
            ('#include "fixture.h"\nauto wait() { return 250ms; }\n', 0),
            ('#include "nested.h"\nauto wait() { return 250ms; }\n', 0),
            ("auto wait() { return 250ms; }\n", 1),
            ('#include "missing.h"\nauto wait() { return 250ms; }\n', 1),
        ]:
            with self.subTest(uses=uses):
                found = faults_of({"leaky.cpp": leaky, "uses.cpp": uses, "fixture.h": header,
                                   "nested.h": '#include "fixture.h"\n'},
                                  ["uses.cpp"], ["leaky.cpp"])
                self.assertEqual(len(found), faults, found)


if __name__ == "__main__":
    unittest.main()
