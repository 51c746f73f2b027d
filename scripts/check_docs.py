#!/usr/bin/env python3
"""Fails when a user document no longer shows what the sources hold.

- The README's first C and Python programs (its first ```c and ```python
  blocks) are the files examples/first.c and examples/first.py, which ctest
  compiles and runs.
- docs/parameters.md is what scripts/gen_parameters.py makes of the
  parameter table (run it to regenerate the page after changing the table
  or a meaning).
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding='utf-8') as f:
        return f.read()


def first_block(text, lang):
    m = re.search(r'^```' + lang + r'\n(.*?)^```$', text, re.M | re.S)
    return m.group(1) if m else None


def main():
    bad = []
    readme = read('README.md')
    for lang, path in (('c', ('examples', 'first.c')), ('python', ('examples', 'first.py'))):
        block = first_block(readme, lang)
        if block is None:
            bad.append(f'README.md has no ```{lang} block')
        elif block != read(*path):
            bad.append(f'the ```{lang} block of README.md differs from {"/".join(path)}')
    gen = os.path.join(ROOT, 'scripts', 'gen_parameters.py')
    if os.path.exists(gen):
        r = subprocess.run([sys.executable, gen, '--check'], capture_output=True, text=True)
        if r.returncode:
            bad.append((r.stdout + r.stderr).strip() or 'docs/parameters.md is out of date')
    for b in bad:
        print('check_docs:', b)
    print(f'check_docs: {len(bad)} problems')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
