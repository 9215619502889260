#!/usr/bin/env python3
"""Line and branch coverage per source folder from gcovr's JSON summary.

A folder is the first two parts of a path (module/jpeg, platform/user); files
directly in a top folder count to that folder. Each top folder gets a total.
Headers the build links into build/<dir>/ (the platform's layer include
folders) count to the folder they come from.
"""
import json
import sys
from collections import defaultdict


def percent(covered, total):
    return f"{100.0 * covered / total:5.1f} %" if total else "    - "


def main(path):
    with open(path, encoding="utf-8") as f:
        files = json.load(f)["files"]
    folders = defaultdict(lambda: [0, 0, 0, 0])
    for entry in files:
        parts = entry["filename"].split("/")
        if parts[0] == "build" and len(parts) > 2:
            parts = parts[2:]
        keys = ["/".join(parts[:2]) if len(parts) > 2 else parts[0], parts[0] + " (all)"]
        for key in keys:
            sums = folders[key]
            sums[0] += entry["line_covered"]
            sums[1] += entry["line_total"]
            sums[2] += entry["branch_covered"]
            sums[3] += entry["branch_total"]
    print(f"{'folder':<28} {'lines':>16} {'':>7} {'branches':>16} {'':>7}")
    for key in sorted(folders, key=lambda k: (k.split("/")[0].split(" ")[0], " (all)" in k, k)):
        lc, lt, bc, bt = folders[key]
        print(f"{key:<28} {lc:>7} / {lt:<7} {percent(lc, lt)} {bc:>7} / {bt:<7} {percent(bc, bt)}")


if __name__ == "__main__":
    main(sys.argv[1])
