#!/usr/bin/env python3
"""Keeps the units inside a folder of library code from reaching up.

    check_unit_levels.py [--levels] SOURCE_DIR FOLDER...

A unit is a header and its implementation file of the same name. The headers
of a folder include each other without a cycle; that order sets the levels:
a unit is above every unit whose header its own header includes, directly or
through others. An implementation file that includes the header of a unit
above its own closes a circle between the units, and fails. Prints every
offence with the level of each unit and exits with 1 when there is one;
--levels also lists every unit with its level.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def check_folder(root, folder):
    base = os.path.join(root, folder)
    units = sorted(e[:-2] for e in os.listdir(base) if e.endswith(".h"))

    def unit_of(inc):
        d, name = os.path.split(inc)
        if d != folder or not name.endswith(".h"):
            return None
        return name[:-2] if name[:-2] in units else None

    below = {}  # unit -> units its header reaches
    direct = {u: {t for t in map(unit_of, includes(os.path.join(base, u + ".h"))) if t and t != u}
              for u in units}

    def reach(u, path=()):
        if u in below:
            return below[u]
        if u in path:
            raise SystemExit(f"{folder}: the headers include each other in a circle: "
                             + " -> ".join(path[path.index(u):] + (u,)))
        s = set()
        for t in direct[u]:
            s.add(t)
            s |= reach(t, path + (u,))
        below[u] = s
        return s

    level = {}

    def level_of(u):
        if u not in level:
            level[u] = 1 + max((level_of(t) for t in direct[u]), default=-1)
        return level[u]

    for u in units:
        reach(u)
        level_of(u)

    offences = []
    for entry in sorted(os.listdir(base)):
        if not entry.endswith(".cpp"):
            continue
        own = entry[:-4]
        for inc in includes(os.path.join(base, entry)):
            target = unit_of(inc)
            if target and target != own and own in below.get(target, ()):
                offences.append(f"{folder}/{entry} (level {level.get(own, '-')}) includes {inc} of a unit "
                                f"above it (level {level[target]})")
    return offences, level


def main():
    args = sys.argv[1:]
    show_levels = "--levels" in args
    args = [a for a in args if a != "--levels"]
    if len(args) < 2:
        raise SystemExit(__doc__)
    root = args[0]
    offences = []
    for folder in args[1:]:
        o, level = check_folder(root, folder)
        offences += o
        if show_levels:
            for u in sorted(level, key=lambda u: (level[u], u)):
                print(f"{folder}: level {level[u]}: {u}")
    for o in offences:
        print(o)
    if offences:
        print(f"{len(offences)} include(s) reach up between units")
        return 1
    print("every implementation file includes headers of its own level or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
