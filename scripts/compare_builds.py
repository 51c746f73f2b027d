#!/usr/bin/env python3
"""Shows that two builds of the library solve alike: runs the example driver
(vanto_solve_model) of a build from before a change and one from after it on
the same models with the same parameters, and compares what each run reports
(status, objective value, simplex iterations, nodes, best bound) and its
whole log with the times masked. The solver is deterministic, so a change
that only restructures code must leave every line equal.

    scripts/compare_builds.py BEFORE AFTER [options]

BEFORE and AFTER are build directories (or any folder holding
vanto_solve_model and the libvanto shared library it loads). The runs:
  netlib   every model of the netlib set of optimal.tsv, with the dual and
           the primal simplex (or the methods --methods names), presolve on
           and off (one thread);
  miplib   every model of the miplib set, at THREADS 1 and 4 in the
           deterministic parallel mode, each capped by a node limit (and
           optionally a deterministic tick limit), never by a wall clock.
Options:
  --data DIR      data folder (default: ../shared/data beside the source tree)
  --sets LIST     comma-separated sets to run (default netlib,miplib)
  --only NAME     only instance NAME (repeatable)
  --nodes N       node limit of each MIP run (default 300)
  --ticks T       deterministic tick limit of each MIP run (default: none)
  --itlim N       simplex iteration limit of each LP run (default 20000, 0 none)
  --methods LIST  comma-separated LP methods: dual, primal, barrier (with
                  its crossover; default dual,primal)
  --jobs J        runs at a time (default 4; a 4-thread MIP run counts once)
  --timeout S     wall-clock guard per run in seconds (default 900): a run
                  that exceeds it is reported as failed, never compared
  --keep DIR      write each run's masked output to DIR/<build>/<case>.txt
  --ignore RE     leave log lines matching RE out of the comparison
                  (repeatable)

It prints one line per difference (the first differing log line of a case
with both texts), a summary line, and exits with 1 when any case differs or
a run failed in one build only, 0 when all agree, 2 on a usage error.
"""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.normpath(os.path.join(HERE, '..', '..', 'shared', 'data'))

# Figures the driver prints after the solve; each is compared on its own so
# that the line of a difference names it.
FIGURES = {
    'status': re.compile(r'^Solution status: (.*)$'),
    'objective': re.compile(r'^Objective value: (.*)$'),
    'best bound': re.compile(r'^Best bound: (.*)$'),
    'gap': re.compile(r'^Relative gap: (.*)$'),
    'nodes': re.compile(r'^Nodes: (.*)$'),
    'iterations': re.compile(r'^Simplex iterations: (.*)$'),
    'barrier iterations': re.compile(r'^Barrier iterations: (.*)$'),
}

# Times in the log: "Time: 0.12 s", "0.03 sec.", "(0.01 ticks, 0.02 s)",
# "Elapsed time = 1.50 sec", "12.3s", rates per second. Ticks are
# deterministic and stay.
TIME_PATTERNS = [
    (re.compile(r'^Time: .*$'), 'Time: <masked>'),
    (re.compile(r'(?i)\b\d+(?:\.\d+)?(?:e[-+]?\d+)?\s*(?:sec(?:onds?)?|s|ms|us)\b\.?'), '<t>'),
    (re.compile(r'(?i)(time\b[^=:\n]*[=:]\s*)\d+(?:\.\d+)?(?:e[-+]?\d+)?'), r'\1<t>'),
    (re.compile(r'(?i)\b\d+(?:\.\d+)?\s*(?:/s|per second)\b'), '<rate>'),
]


# Progress lines the solvers print when some wall-clock time has passed
# ("Elapsed time = 2.00 sec. (20000 iterations)", "Elapsed time 1.10 sec.
# for 40% of probing", "Heuristic still looking." after 10 s of one
# heuristic): whether they appear depends on the clock, so they leave the
# comparison. The node log's status line ("Elapsed time = ... (tree size =
# ...)") comes at a node count and stays, its time masked.
CLOCK_LINE = re.compile(r'^\s*(?:Elapsed (?!.*tree size)|Heuristic still looking\.$)')

# The padding before a masked time: a time printed in a fixed width takes
# one more column of spaces when it has one digit fewer.
TIME_PADDING = re.compile(r' +<t>')


def mask(line):
    for pat, rep in TIME_PATTERNS:
        line = pat.sub(rep, line)
    return TIME_PADDING.sub(' <t>', line)


def find_driver(build):
    for root, _dirs, files in os.walk(build):
        if 'vanto_solve_model' in files:
            return os.path.join(root, 'vanto_solve_model')
    return None


def library_dirs(build):
    dirs = []
    for root, _dirs, files in os.walk(build):
        if any(f.startswith('libvanto.so') for f in files):
            dirs.append(root)
    return dirs


LP_METHODS = {'dual': 2, 'primal': 1, 'barrier': 4}


def cases(data, sets, only, nodes, ticks, itlim, methods):
    out = []
    with open(os.path.join(data, 'optimal.tsv')) as f:
        rows = list(csv.DictReader(f, delimiter='\t'))
    for row in rows:
        if row['set'] not in sets or (only and row['instance'] not in only):
            continue
        path = os.path.join(data, row['file'])
        if not os.path.exists(path):
            continue
        name = row['set'] + '/' + row['instance']
        if row['set'] == 'miplib':
            for threads in (1, 4):
                params = ['VNT_PARAM_THREADS=%d' % threads, 'VNT_PARAM_PARALLELMODE=1',
                          'VNT_PARAM_NODELIM=%d' % nodes]
                if ticks:
                    params.append('VNT_PARAM_DETTILIM=%s' % ticks)
                out.append(('%s threads=%d' % (name, threads), path, params))
        else:
            for method in methods:
                code = LP_METHODS[method]
                for pre in (1, 0):
                    params = ['VNT_PARAM_THREADS=1', 'VNT_PARAM_LPMETHOD=%d' % code, 'VNT_PARAM_PREIND=%d' % pre]
                    if itlim:
                        params.append('VNT_PARAM_ITLIM=%d' % itlim)
                    out.append(('%s %s presolve=%s' % (name, method, 'on' if pre else 'off'), path, params))
    return out


def run(driver, libdirs, path, params, timeout, dropped):
    env = dict(os.environ)
    env['LD_LIBRARY_PATH'] = ':'.join(libdirs + [env.get('LD_LIBRARY_PATH', '')]).rstrip(':')
    cmd = [driver, '-s']
    for p in params:
        cmd += ['-p', p]
    cmd.append(path)
    try:
        p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, 'no end within %d s' % timeout
    text = p.stdout.decode('utf-8', 'replace')
    lines = [mask(l) for l in text.splitlines()
             if not CLOCK_LINE.match(l) and not any(p.match(l) for p in dropped)]
    if p.returncode != 0:
        return lines, 'exit code %d' % p.returncode
    return lines, None


def figures(lines):
    got = {}
    for l in lines:
        for key, pat in FIGURES.items():
            m = pat.match(l)
            if m:
                got[key] = m.group(1)
    return got


def compare(label, a, b):
    """Lines describing how run b differs from run a (empty when equal)."""
    diffs = []
    fa, fb = figures(a), figures(b)
    for key in FIGURES:
        if fa.get(key) != fb.get(key):
            diffs.append('%s: %s %s -> %s' % (label, key, fa.get(key, '(none)'), fb.get(key, '(none)')))
    if a != b:
        n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        la = a[n] if n < len(a) else '(end of log)'
        lb = b[n] if n < len(b) else '(end of log)'
        diffs.append('%s: log line %d: %r -> %r (%d and %d lines)' % (label, n + 1, la, lb, len(a), len(b)))
    return diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('before')
    ap.add_argument('after')
    ap.add_argument('--data', default=os.environ.get('VANTO_DATA_DIR', DEFAULT_DATA))
    ap.add_argument('--sets', default='netlib,miplib')
    ap.add_argument('--only', action='append', default=[])
    ap.add_argument('--nodes', type=int, default=300)
    ap.add_argument('--ticks', default=None)
    ap.add_argument('--itlim', type=int, default=20000)
    ap.add_argument('--methods', default='dual,primal')
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--timeout', type=int, default=900)
    ap.add_argument('--keep', default=None)
    ap.add_argument('--ignore', action='append', default=[])
    args = ap.parse_args()

    builds = []
    for b in (args.before, args.after):
        driver = find_driver(b)
        libs = library_dirs(b)
        if not driver or not libs:
            print('%s: no vanto_solve_model and libvanto.so found (build the target vanto_solve_model)' % b,
                  file=sys.stderr)
            return 2
        builds.append((driver, libs))
    if not os.path.exists(os.path.join(args.data, 'optimal.tsv')):
        print('%s: no optimal.tsv (give --data)' % args.data, file=sys.stderr)
        return 2
    methods = args.methods.split(',')
    unknown = [x for x in methods if x not in LP_METHODS]
    if unknown:
        print('unknown LP method %s (dual, primal or barrier)' % ', '.join(unknown), file=sys.stderr)
        return 2
    todo = cases(args.data, set(args.sets.split(',')), set(args.only), args.nodes, args.ticks, args.itlim, methods)
    if not todo:
        print('no models found for sets %s in %s' % (args.sets, args.data), file=sys.stderr)
        return 2

    # Every run (a case in one build) is a task of its own, so that the two
    # builds of a long case run side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        dropped = [re.compile(x) for x in args.ignore]
        futures = [[pool.submit(run, d, l, path, params, args.timeout, dropped) for d, l in builds]
                   for _label, path, params in todo]
        ndiff = nfail = nsame = 0
        for case, pair in zip(todo, futures):
            label = case[0]
            (la, ea), (lb, eb) = [f.result() for f in pair]
            if args.keep:
                for tag, lines in (('before', la), ('after', lb)):
                    d = os.path.join(args.keep, tag)
                    os.makedirs(d, exist_ok=True)
                    with open(os.path.join(d, re.sub(r'[^A-Za-z0-9_.=-]+', '_', label) + '.txt'), 'w') as f:
                        f.write('\n'.join(lines or []) + '\n')
            if ea or eb:
                if ea and eb and la == lb:
                    # Both fail alike (an equal error): the same behaviour.
                    nsame += 1
                    continue
                nfail += 1
                print('%s: run failed: before %s, after %s' % (label, ea or 'ok', eb or 'ok'), flush=True)
                continue
            d = compare(label, la, lb)
            if d:
                ndiff += 1
                for line in d:
                    print(line, flush=True)
            else:
                nsame += 1
    print('%d cases: %d identical, %d differ, %d failed in one build or timed out' %
          (len(todo), nsame, ndiff, nfail))
    return 1 if ndiff or nfail else 0


if __name__ == '__main__':
    sys.exit(main())
