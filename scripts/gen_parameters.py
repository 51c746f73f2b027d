#!/usr/bin/env python3
"""Writes docs/parameters.md, the reference of the public parameters, from
the parameter table src/vanto/base/param_table.def (number, type, default,
range, visibility), the constants of include/vanto/vanto_params.h and the
one-line meanings of scripts/param_meanings.tsv (NAME, a tab, the meaning).

    scripts/gen_parameters.py           rewrite docs/parameters.md
    scripts/gen_parameters.py --check   fail when the page is not what it would write

The hidden parameters (visibility H: no name in the registry and no public
constant) follow in a section of their own under their table ids, which the
library's code uses (PRM_<id>). Fails when a parameter has no meaning, a
meaning names no parameter, or a public constant has no row of the table (or
the other way round), so a new parameter cannot be added without its line on
the page.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, 'src', 'vanto', 'base', 'param_table.def')
HEADER = os.path.join(ROOT, 'include', 'vanto', 'vanto_params.h')
MEANINGS = os.path.join(ROOT, 'scripts', 'param_meanings.tsv')
PAGE = os.path.join(ROOT, 'docs', 'parameters.md')

TYPES = {'INT': 'int', 'LONG': '64-bit', 'DBL': 'double', 'STR': 'string'}
BLOCKS = [('gen', 'General and LP parameters'), ('mip', 'MIP parameters'), ('bar', 'Barrier parameters'),
          ('qp', 'QP parameters'), ('net', 'Network parameters')]
# The fixed largest thread count (src/vanto/base/param_rows.h).
THREADS_MAX = int(re.search(r'PARAM_THREADS_MAX = (\d+);',
                            open(os.path.join(ROOT, 'src', 'vanto', 'base', 'param_rows.h')).read()).group(1))
ROW = re.compile(r'^PARAM_(INT|LONG|DBL|STR)\((\d+),\s*(\w+),\s*(\w+),\s*([VCH]),\s*(.*)\)\s*$')


def value(text, kind):
    t = text.strip()
    if t == 'PARAM_INT_ABSENT':
        return '2100000000 (none)'
    if t == '-PARAM_LONG_ABSENT':
        return '-9223372036800000000'
    if t == 'PARAM_LONG_ABSENT':
        return '9223372036800000000 (none)'
    if t == 'PARAM_THREADS_MAX':
        return str(THREADS_MAX)
    if t == 'PARAM_THREADS_MAX - 1':
        return str(THREADS_MAX - 1)
    if kind == 'DBL':
        x = float(t)
        if x == 1e75:
            return '1e75 (infinity)'
        if x == -1e75:
            return '-1e75'
        return ('%g' % x)
    return t


def split_args(text):
    # default, minimum, maximum; the default of a string row is one quoted text
    if text.startswith('"'):
        return [text]
    return [a.strip() for a in text.split(',')]


def rows():
    out = []
    for line in open(TABLE, encoding='utf-8'):
        m = ROW.match(line.strip())
        if not m:
            continue
        kind, num, block, ident, vis, rest = m.groups()
        args = split_args(rest)
        r = {'kind': kind, 'num': int(num), 'block': block, 'id': ident, 'vis': vis}
        if kind == 'STR':
            r['default'], r['range'] = args[0], 'text'
        else:
            d, lo, hi = args
            r['default'] = value(d, kind)
            if kind == 'DBL' and float(lo) == float(hi):
                r['range'] = 'any value'
            else:
                r['range'] = value(lo, kind) + ' to ' + value(hi, kind)
        out.append(r)
    return out


def constants():
    c = {}
    for line in open(HEADER, encoding='utf-8'):
        m = re.match(r'#define\s+VNT_PARAM_(\w+)\s+(\d+)', line)
        if m and m.group(1) not in ('ALL_MIN', 'ALL_MAX'):
            c[m.group(1)] = int(m.group(2))
    return c


def meanings():
    d = {}
    for n, line in enumerate(open(MEANINGS, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line.strip():
            continue
        name, _, text = line.partition('\t')
        if not text:
            raise SystemExit(f'{MEANINGS}:{n}: NAME, a tab, then the meaning')
        d[name] = text
    return d


def page(rs, mean):
    out = ['# Parameters', '',
           'Every public parameter of vanto: the constant of `vanto/vanto.h`, its',
           'number, type, default, range and meaning. Set them on the environment',
           'with `VNTsetintparam`, `VNTsetlongparam`, `VNTsetdblparam` or',
           '`VNTsetstrparam` (by symbol or number); `VNTgetparamnum` finds a number',
           'by the full symbol as the first column shows it (`"VNT_PARAM_PREIND"`;',
           '`"PREIND"` is refused with 1028), `VNTinfointparam` and its kin report',
           'default and range, and',
           '`VNTwriteparam`/`VNTreadcopyparam` write and read parameter files. A value',
           'outside the range is refused with 1014 (below) or 1015 (above).',
           '"none" marks the value that stands for no limit. The thread counts',
           'accept any value up to %d on every machine and run the threads asked' % THREADS_MAX,
           'for, also beyond the processors of the process (the log then says so);',
           'their automatic value 0 follows the processors of its affinity mask.',
           'Parameters marked † have a constant but no name in the registry: they',
           'are set by number or constant, not in parameter files.', '',
           'This page is generated from the parameter table',
           '(`src/vanto/base/param_table.def`) by `scripts/gen_parameters.py`; the',
           'test `docs_check` fails when it is out of date.', '']
    for block, title in BLOCKS:
        sel = sorted((r for r in rs if r['block'] == block and r['vis'] != 'H'), key=lambda r: r['num'])
        if not sel:
            continue
        out += [f'## {title}', '', '| symbol | number | type | default | range | meaning |',
                '|---|---|---|---|---|---|']
        for r in sel:
            mark = ' †' if r['vis'] == 'C' else ''
            out.append(f"| `VNT_PARAM_{r['id']}`{mark} | {r['num']} | {TYPES[r['kind']]} | {r['default']} "
                       f"| {r['range']} | {mean[r['id']].replace('|', '&#124;')} |")
        out.append('')
    hidden = sorted((r for r in rs if r['vis'] == 'H'), key=lambda r: r['num'])
    out += ['## Hidden parameters', '',
            'Parameters without a name in the registry and without a public constant:',
            'they are set and read by number (`VNTsetintparam(env, 2091, 0)`), and a',
            'parameter file holds them by number. The id is the name of the parameter',
            'in the parameter table and in the library\'s code (`PRM_` id).', '',
            '| number | id | block | type | default | range | meaning |',
            '|---|---|---|---|---|---|---|']
    for r in hidden:
        out.append(f"| {r['num']} | `{r['id']}` | {r['block']} | {TYPES[r['kind']]} | {r['default']} "
                   f"| {r['range']} | {mean[r['id']].replace('|', '&#124;')} |")
    out.append('')
    return '\n'.join(out)


def main():
    rs = rows()
    mean = meanings()
    cons = constants()
    bad = []
    ids = {r['id']: r for r in rs}
    for r in rs:
        if r['id'] not in mean:
            shown = r['id'] if r['vis'] == 'H' else 'VNT_PARAM_' + r['id']
            bad.append(f"{shown} ({r['num']}) has no meaning in scripts/param_meanings.tsv")
        if r['vis'] == 'H':
            if r['id'] in cons:
                bad.append(f"vanto_params.h defines VNT_PARAM_{r['id']}, which is a hidden parameter without a constant")
            continue
        if cons.get(r['id']) != r['num']:
            bad.append(f"VNT_PARAM_{r['id']} ({r['num']}) has no matching constant in vanto_params.h")
    for name in mean:
        if name not in ids:
            bad.append(f'scripts/param_meanings.tsv names {name}, which is no parameter of the table')
    for name, num in cons.items():
        if name not in ids or ids[name]['vis'] == 'H':
            bad.append(f'vanto_params.h defines VNT_PARAM_{name} ({num}), which has no public row in the table')
    if bad:
        for b in bad:
            print('gen_parameters:', b)
        return 1
    text = page(rs, mean)
    if '--check' in sys.argv[1:]:
        old = open(PAGE, encoding='utf-8').read() if os.path.exists(PAGE) else ''
        if old != text:
            print('gen_parameters: docs/parameters.md is out of date: run scripts/gen_parameters.py')
            return 1
        return 0
    with open(PAGE, 'w', encoding='utf-8') as f:
        f.write(text)
    print(f'gen_parameters: {len(rs)} parameters written to docs/parameters.md')
    return 0


if __name__ == '__main__':
    sys.exit(main())
