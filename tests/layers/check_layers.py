#!/usr/bin/env python3
"""Fails when a source file includes a header of an area its library may not use.

The allowed uses come from one table (src/layers.txt): each line names an area (a folder
under the source root) and the areas it may include directly; uses are transitive, so an
area may include whatever the areas it names may include. A file belongs to the area with
the longest folder that holds it; an include "a/b/c.h" belongs to the longest area that is
a prefix of "a/b". Every failure names the file and line.

usage: check_layers.py TABLE ROOT [ROOT...]
Every file under the first root must belong to an area of the table, so a new area can't
slip past; further roots (a tool's own tree) are checked where their folders are areas.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    allowed, order = {}, []
    for number, raw in enumerate(Path(path).read_text().splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{path}:{number}: expected 'area: used areas'")
        area, uses = line.split(":", 1)
        area = area.strip()
        uses = uses.split()
        for used in uses:
            if used not in allowed:
                sys.exit(f"{path}:{number}: '{used}' must be listed before '{area}' uses it")
        reach = set(uses)
        for used in uses:
            reach |= allowed[used]
        allowed[area] = reach
        order.append(area)
    return allowed, order


def area_of(relative, areas):
    best = None
    for area in areas:
        if relative == area or relative.startswith(area + "/"):
            if best is None or len(area) > len(best):
                best = area
    return best


def check(table, roots):
    allowed, areas = read_table(table)
    faults = []
    for index, root in enumerate(map(Path, roots)):
        for file in sorted(root.rglob("*")):
            if file.suffix not in (".h", ".hpp", ".cpp", ".c") or not file.is_file():
                continue
            own = area_of(file.relative_to(root).parent.as_posix(), areas)
            if own is None:
                if index == 0:
                    faults.append(f"{file}:1: its folder is no area of {table}")
                continue
            for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                used = area_of(match.group(1).rsplit("/", 1)[0], areas)
                if used is None or used == own or used in allowed[own]:
                    continue
                faults.append(f"{file}:{number}: {own} may not include \"{match.group(1)}\" ({used})")
    return faults


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    faults = check(argv[1], argv[2:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) cross the layers of {argv[1]}")
        return 1
    print("layers: every include is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
