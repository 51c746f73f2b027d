#!/usr/bin/env python3
"""Checks that the library's sources (src/vanto, *.cpp and *.h) are laid out
as the .clang-format of the source tree says.

    scripts/check_format.py          list the files clang-format would change
    scripts/check_format.py --fix    format those files in place

The layout depends on the formatter's version, so the check runs with
clang-format 14 (the version the tree is formatted with: clang-format-14 or
a clang-format that reports version 14). Without it the check prints why it
is skipped and exits with 77, which ctest reports as a skipped test. Exits
with 1 when a file is not formatted, 0 when all are.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARY = os.path.join(ROOT, 'src', 'vanto')
MAJOR = 14
SKIPPED = 77


def formatter():
    """The clang-format of version MAJOR, or (None, why not)."""
    seen = []
    for name in ('clang-format-%d' % MAJOR, 'clang-format'):
        path = shutil.which(name)
        if not path:
            continue
        try:
            out = subprocess.run([path, '--version'], capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            continue
        m = re.search(r'version (\d+)\.', out)
        if m and int(m.group(1)) == MAJOR:
            return path, None
        seen.append('%s is version %s' % (path, m.group(1) if m else 'unknown'))
    if seen:
        return None, 'clang-format %d not found (%s)' % (MAJOR, '; '.join(seen))
    return None, 'clang-format not found'


def sources():
    out = []
    for top, dirs, files in os.walk(LIBRARY):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(('.cpp', '.h')):
                out.append(os.path.join(top, f))
    return out


def unformatted(tool, batch):
    """The files of batch that clang-format would change.

    One clang-format process checks the whole batch (--dry-run reports the
    first change it would make in each file): a process per file spent more
    time starting than formatting (31 against 6 CPU s for the library). A
    file it names is confirmed by comparing the formatted text with the
    file's own."""
    done = subprocess.run([tool, '--style=file', '--dry-run', '-ferror-limit=1'] + batch,
                          capture_output=True, text=True)
    named = set()
    for line in done.stderr.splitlines():
        m = re.match(r'(.*?):\d+:\d+: (?:warning|error): code should be clang-formatted', line)
        if m:
            named.add(m.group(1))
    if done.returncode != 0 and not named:
        raise RuntimeError('%s failed on a batch of %d files: %s' % (tool, len(batch), done.stderr.strip()))
    bad = []
    for path in batch:
        if path not in named:
            continue
        with open(path, 'rb') as f:
            text = f.read()
        formatted = subprocess.run([tool, '--style=file', '--assume-filename=' + path], input=text,
                                   capture_output=True, check=True).stdout
        if formatted != text:
            bad.append(path)
    return bad


def main():
    fix = '--fix' in sys.argv[1:]
    tool, why = formatter()
    if not tool:
        print('check_format: %s; the format check is skipped' % why)
        return SKIPPED
    files = sources()
    jobs = max(1, min(4, len(os.sched_getaffinity(0))))
    batches = [files[i::jobs] for i in range(jobs)]
    bad = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for part in pool.map(lambda b: unformatted(tool, b), batches):
            bad += part
    bad.sort()
    if fix:
        for path in bad:
            subprocess.run([tool, '-i', '--style=file', path], check=True)
        print('check_format: %d of %d files formatted' % (len(bad), len(files)))
        return 0
    for path in bad:
        print('check_format: %s is not formatted (scripts/check_format.py --fix formats it)'
              % os.path.relpath(path, ROOT))
    print('check_format: %d of %d files of src/vanto not formatted' % (len(bad), len(files)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
