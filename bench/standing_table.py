#!/usr/bin/env python3
"""The standing tables of docs/benchmarks.md from benchmark CSV files.

    bench/standing_table.py --limit SECONDS [--shift 1] [--column seconds|whole] --set NAME CSV... [--set NAME CSV...]

Each CSV holds rows of lp_bench (--csv, --peer-csv) or mip_bench --solve
--csv: columns config, instance, verdict, seconds (and status for lp_bench).
Per set, prints one Markdown table with a row per configuration (vanto
first): instances, solved (a checked answer: verdict ok or optimal),
"infeasible or unbounded" (the inconclusive answer of presolve, LP status 4
or MIP status 119: no wrong answer, but not the one the set asks for),
unscaled (the known optimum at a point that breaks the unscaled model's
rows or bounds by more than the tolerance, status 5), wrong (an answer
that failed its check), not solved (a time or iteration limit or a
failure), the shifted geometric mean of the seconds over all instances
with every run not solved (and every "infeasible or unbounded") counted at
the limit and the ratio of each configuration's mean to vanto's (above 1:
vanto is faster); then the ratio over the instances both answer (solved or
"infeasible or unbounded", each at its own time) and their count. With
more than one peer, a line after the table names the peer with the
smallest mean and vanto's mean over it.
"""
import argparse
import csv
import math

# Limits (iterations, time, deterministic time, nodes): not solved, but no
# wrong answer.
LIMIT_STATUSES = {10, 11, 25, 105, 106, 107, 108, 131, 132, 133, 134}
# "Infeasible or unbounded" (LP 4, MIP 119): an answer, but inconclusive.
INCONCLUSIVE_STATUSES = {4, 119}


def classify(row):
    verdict = row["verdict"]
    if verdict in ("ok", "optimal"):
        return "solved"
    if verdict == "unscaled":
        return "unscaled"
    try:
        status = int(row.get("status", ""))
    except ValueError:
        status = None
    if verdict == "inconcl" or status in INCONCLUSIVE_STATUSES:
        return "inconclusive"
    if verdict == "unsolved" or verdict == "failed" or status in LIMIT_STATUSES:
        return "open"
    return "wrong"


ANSWERS = ("solved", "inconclusive")


def sgm(xs, shift):
    return math.exp(sum(math.log(x + shift) for x in xs) / len(xs)) - shift if xs else float("nan")


def main():
    ap = argparse.ArgumentParser(usage=__doc__.strip().split("\n\n")[1].strip())
    ap.add_argument("--limit", type=float, required=True)
    ap.add_argument("--shift", type=float, default=1.0)
    ap.add_argument("--column", default="seconds", choices=("seconds", "whole"),
                    help="the time column: solve seconds or the whole process (lp_bench)")
    a, rest = ap.parse_known_args()
    sets = []
    i = 0
    while i < len(rest):
        if rest[i] == "--set" and i + 1 < len(rest):
            sets.append((rest[i + 1], []))
            i += 2
            continue
        if not sets:
            ap.error("a CSV file before the first --set")
        sets[-1][1].append(rest[i])
        i += 1
    for name, files in sets:
        runs = {}
        for path in files:
            with open(path, newline="") as f:
                for row in csv.DictReader(f):
                    runs.setdefault(row["config"], {})[row["instance"]] = row
        configs = sorted(runs, key=lambda c: (not c.startswith("vanto") and c not in ("auto", "qpbarrier"), c))
        base = None
        kinds = {c: {i: classify(r) for i, r in runs[c].items()} for c in configs}
        print(f"**{name}** (time limit {a.limit:g} s per instance)")
        print()
        print("| solver | instances | solved | infeasible or unbounded | unscaled | wrong | not solved "
              "| shifted geometric mean (s) | ratio | ratio where both answer (instances) |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        means = {}
        for c in configs:
            rows = runs[c]
            k = list(kinds[c].values())
            times = [min(float(r[a.column]), a.limit) if kinds[c][i] == "solved" else a.limit for i, r in rows.items()]
            mean = sgm(times, a.shift)
            means[c] = mean
            if base is None:
                base, ref = mean, c
            # Both answer: solved or "infeasible or unbounded", at the time it took.
            both = [i for i in rows if i in runs[ref] and kinds[c][i] in ANSWERS and kinds[ref][i] in ANSWERS]
            own = sgm([min(float(rows[i][a.column]), a.limit) for i in both], a.shift)
            theirs = sgm([min(float(runs[ref][i][a.column]), a.limit) for i in both], a.shift)
            print(f"| {c} | {len(k)} | {k.count('solved')} | {k.count('inconclusive')} | {k.count('unscaled')} "
                  f"| {k.count('wrong')} | {k.count('open')} | {mean:.3f} | {mean / base:.2f} "
                  f"| {own / theirs:.2f} ({len(both)}) |")
        print()
        peers = [c for c in configs if c != ref]
        if len(peers) > 1:
            best = min(peers, key=lambda c: means[c])
            print(f"Better peer on {name}: {best} ({means[best]:.3f} s); vanto's mean over it "
                  f"{means[ref] / means[best]:.2f}.")
            print()


if __name__ == "__main__":
    main()
