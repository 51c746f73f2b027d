#!/usr/bin/env python3
"""Adds the files that break a unity batch to cmake/unity_skip.cmake.

Usage: scripts/unity_skip.py BUILD_LOG...   (the output of a failed build,
e.g. `cmake --build build -- -k 0 2>&1 | tee log`). Every project .cpp file
named in a compile error of a unity batch (a redefinition of a private name,
a macro redefined, a warning that only the batch raises) joins the list;
configure again and rebuild, and repeat until the build passes (taking a
file out regroups the files after it in its folder).
"""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
listfile = os.path.join(root, "cmake", "unity_skip.cmake")
err = re.compile(r"^(/\S+?\.cpp):\d+:\d+: error: (?!.*defined but not used)")

found = set()
for log in sys.argv[1:]:
    in_unity = False
    for line in open(log, errors="replace"):
        if line.startswith("FAILED:"):
            in_unity = "unity_" in line
        m = err.match(line)
        if in_unity and m:
            path = os.path.realpath(m.group(1))
            if path.startswith(root + os.sep):
                found.add(os.path.relpath(path, root))

text = open(listfile).read()
head, _, rest = text.partition("set(VANTO_UNITY_SKIP\n")
body, _, tail = rest.partition(")\n")
names = {l.strip() for l in body.splitlines() if l.strip()}
new = sorted(found - names)
with open(listfile, "w") as f:
    f.write(head + "set(VANTO_UNITY_SKIP\n")
    f.write("".join("  %s\n" % n for n in sorted(names | found)))
    f.write(")\n" + tail)
print("%d files added: %s" % (len(new), " ".join(new)))
