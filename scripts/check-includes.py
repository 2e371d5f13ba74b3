#!/usr/bin/env python3
"""Checks that every #include in src/ follows the folder order.

The order is the CASTELON_FOLDERS list of the top-level CMakeLists.txt, from the bottom up: a file
under src/<folder>/ may include headers of its own folder and of the folders before it. An include
of a later folder is a way up; it passes only when scripts/upward-includes.txt lists it, with its
reason. Prints every way up (--list), or only the unlisted ones, and exits 1 when there is one.
Entries of the list that no longer match an include are reported too, so the list stays true.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/([^"]+)"')


def folder_order():
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    match = re.search(r"set\(CASTELON_FOLDERS([^)]*)\)", text)
    if not match:
        sys.exit("check-includes: no CASTELON_FOLDERS list in CMakeLists.txt")
    return match.group(1).split()


def reviewed_list():
    """(from, header, reason, line) entries: from is a folder, a file under src/, or *."""
    entries = []
    path = os.path.join(ROOT, "scripts", "upward-includes.txt")
    for number, line in enumerate(open(path), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) < 3:
            sys.exit(f"check-includes: {path}:{number}: an entry is <from> <header> <reason>")
        entries.append((parts[0], parts[1], parts[2], number))
    return entries


def covers(entry, source, header):
    origin, wanted = entry[0], entry[1]
    if wanted != header:
        return False
    return origin == "*" or origin == source or source.startswith(origin.rstrip("/") + "/")


def main():
    listing = "--list" in sys.argv
    order = folder_order()
    rank = {name: index for index, name in enumerate(order)}
    entries = reviewed_list()
    used = set()
    upward = unlisted = 0
    for directory, _, files in sorted(os.walk(os.path.join(ROOT, "src"))):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            source = os.path.relpath(path, os.path.join(ROOT, "src"))
            folder = source.split("/")[0]
            if folder not in rank:
                continue
            for number, line in enumerate(open(path, errors="replace"), 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) not in rank:
                    continue
                if rank[match.group(1)] <= rank[folder]:
                    continue
                header = f"{match.group(1)}/{match.group(2)}"
                upward += 1
                hits = [entry for entry in entries if covers(entry, source, header)]
                for entry in hits:
                    used.add(entry[3])
                if not hits:
                    unlisted += 1
                    print(f"src/{source}:{number}: upward include of {header} not in scripts/upward-includes.txt")
                elif listing:
                    print(f"src/{source}:{number}: {header} ({hits[0][2]})")
    stale = [entry for entry in entries if entry[3] not in used]
    for entry in stale:
        print(f"scripts/upward-includes.txt:{entry[3]}: {entry[0]} {entry[1]} matches no include")
    print(f"check-includes: {upward} upward includes, {unlisted} not reviewed, {len(stale)} stale entries")
    return 1 if unlisted or stale else 0


if __name__ == "__main__":
    sys.exit(main())
