#!/usr/bin/env python3
"""The batch check names two files that meet in one batch, and lets alone what cannot meet."""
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


def build_with(*batches):
    """A build folder whose one target has the given batches (lists of fixture paths)."""
    folder = tempfile.TemporaryDirectory()
    target = Path(folder.name) / "batches/fixture_target"
    target.mkdir(parents=True)
    for index, files in enumerate(batches):
        lines = "".join(f'#include "{file}"\n' for file in files)
        (target / f"batch_{index}.cpp").write_text("// Made by the build.\n" + lines)
    return folder


def run(*batches):
    with build_with(*batches) as build:
        result = subprocess.run([sys.executable, str(script), build, "--source", str(fixture)],
                                capture_output=True, text=True)
    return result.returncode, result.stdout


def locals_of(code):
    """File-local names of a snippet: name -> kind."""
    scanned = check_batches.Scanned(textwrap.dedent(code), "snippet.cpp")
    return {name: item.kind for name, item in scanned.declared.items()}


class Fixtures(unittest.TestCase):
    def test_a_second_overload_in_the_batch_is_named_with_both_files(self):
        code, out = run(["collide/first_half.cpp", "collide/second_half.cpp"])
        self.assertEqual(code, 1, out)
        self.assertIn("'half' is file-local in two files", out)
        self.assertIn("collide/first_half.cpp:3: function", out)
        self.assertIn("collide/second_half.cpp:4: function", out)

    def test_a_using_namespace_reaches_the_files_after_it_only(self):
        code, out = run(["collide/shapes.cpp", "collide/after_shapes.cpp"])
        self.assertEqual(code, 1, out)
        self.assertIn("collide/shapes.cpp:6: 'using namespace shapes' at file scope", out)
        self.assertIn("reaches the files after it in this batch: collide/after_shapes.cpp", out)
        code, out = run(["collide/after_shapes.cpp", "collide/shapes.cpp"])
        self.assertEqual((code, out.count("using namespace")), (0, 0), out)

    def test_files_of_different_batches_do_not_meet(self):
        code, out = run(["collide/first_half.cpp", "clean/first_tools.cpp"],
                        ["collide/second_half.cpp", "clean/second_tools.cpp"])
        self.assertEqual(code, 0, out)

    def test_a_clean_pair_passes(self):
        # Same alias in both, same local and member names, look-alikes in literals and comments.
        code, out = run(["clean/first_tools.cpp", "clean/second_tools.cpp"])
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

    def test_a_macro_left_defined_reaches_the_next_file(self):
        with tempfile.TemporaryDirectory() as source:
            Path(source, "a.cpp").write_text("#define LIMIT 3\n#define GONE 1\n#undef GONE\n")
            Path(source, "b.cpp").write_text("int limit() { return LIMIT; }\n")
            with build_with(["a.cpp", "b.cpp"]) as build:
                faults, _, _, _ = check_batches.check(build, source)
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("a.cpp:1: the macro 'LIMIT' stays defined", faults[0])


if __name__ == "__main__":
    unittest.main()
