#!/usr/bin/env python3
"""Fails when a library file includes a header of a subsystem that lies above
its own in the layer order of docs/architecture.md.

The order is read from the table of docs/architecture.md (the rows of the
"Layers" table, bottom first), so the document and the check cannot drift
apart. The few includes that go upward on purpose are listed in ALLOWED
below, each with its reason; any other upward include fails the check.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'src', 'vanto')
DOC = os.path.join(ROOT, 'docs', 'architecture.md')

# (including file, included header) -> reason. Paths are relative to src/vanto.
ALLOWED = {
    ('base/env.cpp', 'problem/prob.h'):
        'closing an environment frees the problems it still owns',
    ('base/env_apiframe.cpp', 'problem/prob_lp.h'):
        'the API frame resolves and checks problem handles for every entry',
    ('base/env_apiframe.cpp', 'problem/prob_predicates.h'):
        'the API frame resolves and checks problem handles for every entry',
    ('base/env_optentry.cpp', 'problem/prob_predicates.h'):
        'the optimizer entry frame checks the problem handle it is given',
    ('simplex/spx_pivot.cpp', 'lp/lpopt_starts.h'):
        'a pivot on a problem without a basis builds the start basis of the LP optimizers (crash and '
        'superbasis services of lp/)',
    ('simplex/spx_pivot.cpp', 'lp/lpopt_binv.h'):
        'pivot-level services compute tableau rows through the B^-1 services',
    ('simplex/spx_pivot_api.cpp', 'lp/lpopt_binv.h'):
        'pivot-level services compute tableau rows through the B^-1 services',
    ('simplex/spx_advbasis.cpp', 'lp/lpopt_crash.h'):
        'an advanced basis falls back to the crash basis',
    ('simplex/spx_advbasis.cpp', 'lp/lpopt_superbasis.h'):
        'an advanced basis moves superbasic variables to bounds',
    ('simplex/spx_pivot.cpp', 'lp/lpopt_superbasis.h'):
        'a pivot moves superbasic variables to bounds',
    ('presolve/pre_crush.cpp', 'lp/lpopt_starts.h'):
        'crushing a start installs it in the problem through the start services',
    ('presolve/pre_unmap.cpp', 'lp/lpopt_starts.h'):
        'unpresolve installs the uncrushed start through the start services',
    ('presolve/pre_crush_start.cpp', 'lp/lpopt_starts.h'):
        'crushing a basis completes it with the start basis and the start services of the LP optimizers',
    ('presolve/pre_values.cpp', 'files/rw_stores.h'):
        'presolve reads the quadratic data held by the model stores',
}


def layers():
    order = []
    in_table = False
    for line in open(DOC, encoding='utf-8'):
        if line.startswith('## Layers'):
            in_table = True
            continue
        if in_table and line.startswith('## '):
            break
        m = re.match(r'\|\s*\d+\s*\|\s*`([^`]+)/`', line)
        if in_table and m:
            order.append(m.group(1))
    return order


def subsystem(path, order):
    # the longest folder of the table that holds the file
    best = None
    for s in order:
        if path.startswith(s + '/') and (best is None or len(s) > len(best)):
            best = s
    return best


def allowed(src, inc):
    # one pair of files each: no folder-wide exceptions
    return (src, inc) if (src, inc) in ALLOWED else None


def main():
    order = layers()
    if not order:
        print('check_layers: no layer table in docs/architecture.md')
        return 1
    rank = {s: i for i, s in enumerate(order)}
    bad = []
    seen_allowed = set()
    for dirpath, _, files in os.walk(SRC):
        for f in sorted(files):
            path = os.path.relpath(os.path.join(dirpath, f), SRC)
            own = subsystem(path, order)
            if own is None:
                bad.append(f'{path}: folder not in the layer table')
                continue
            for n, line in enumerate(open(os.path.join(dirpath, f), encoding='utf-8', errors='replace'), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                inc = m.group(1)
                if not os.path.exists(os.path.join(SRC, inc)):
                    continue  # a public header or a system one
                other = subsystem(inc, order)
                # base/mt and base are one layer: the threading package and the
                # environment use each other
                if other is None or rank[other] <= rank[own] or {own, other} == {'base', 'base/mt'}:
                    continue
                key = allowed(path, inc)
                if key:
                    seen_allowed.add(key)
                    continue
                bad.append(f'{path}:{n}: includes {inc} ({other}/ lies above {own}/)')
    # an exception that no include needs any more is dropped from the list
    for key in ALLOWED:
        if key not in seen_allowed:
            bad.append(f'exception {key[0]} -> {key[1]} is no longer needed: remove it')
    for b in bad:
        print('check_layers:', b)
    print(f'check_layers: {len(order)} layers, {len(bad)} violations')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
