#!/usr/bin/env python3
"""The layer check finds a planted wrong include and passes on the real tree."""
import sys
import unittest
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import check_layers  # noqa: E402

repo = here.parent.parent


class LayerCheck(unittest.TestCase):
    def test_planted_include_is_named_by_file_and_line(self):
        faults = check_layers.check(here / "fixture/layers.txt", [here / "fixture/src"])
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("fixture/src/low/low.cpp:3:", faults[0])
        self.assertIn('"high/high.h"', faults[0])

    def test_uses_are_transitive_and_an_area_may_use_itself(self):
        # high/inner names only high, and reaches low through it.
        faults = check_layers.check(here / "fixture/layers.txt", [here / "fixture/src"])
        self.assertFalse([f for f in faults if "inner" in f])

    def test_a_folder_outside_the_table_fails(self):
        table = here / "fixture/layers.txt"
        faults = check_layers.check(table, [here / "fixture"])
        self.assertTrue(any("no area" in f for f in faults), faults)

    def test_real_tree_keeps_its_layers(self):
        faults = check_layers.check(repo / "src/layers.txt",
                                    [repo / "src", repo / "swapkeeper/src", repo / "swapkeeper"])
        self.assertEqual(faults, [])

    def test_nothing_below_the_app_includes_app(self):
        for area in ("ui", "kit", "a11y", "text", "context"):
            for file in (repo / "src" / area).rglob("*"):
                if file.suffix in (".h", ".cpp"):
                    self.assertNotIn('#include "app/', file.read_text(errors="replace"), file)


if __name__ == "__main__":
    unittest.main()
