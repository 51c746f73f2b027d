#!/usr/bin/env python3
"""The standing tables of docs/benchmarks.md from benchmark CSV files.

    bench/standing_table.py --limit SECONDS [--shift 1] --set NAME CSV... [--set NAME CSV...]

Each CSV holds rows of lp_bench (--csv, --peer-csv) or mip_bench --solve
--csv: columns config, instance, verdict, seconds (and status for lp_bench).
Per set, prints one Markdown table with a row per configuration (vanto
first): instances, solved (a checked answer: verdict ok or optimal),
unscaled (the known optimum at a point that breaks the unscaled model's
rows or bounds by more than the tolerance, status 5), wrong (an answer
that failed its check), not solved (a time or iteration limit,
"infeasible or unbounded", or a failure), the shifted geometric mean of the seconds over all instances
with every run not solved counted at the limit, and the ratio of each
configuration's mean to vanto's (above 1: vanto is faster).
"""
import argparse
import csv
import math

# Limits (iterations, time, deterministic time, nodes) and the inconclusive
# "infeasible or unbounded" (4, 119): not solved, but no wrong answer.
LIMIT_STATUSES = {4, 10, 11, 25, 105, 106, 107, 108, 119, 131, 132, 133, 134}


def classify(row):
    verdict = row["verdict"]
    if verdict in ("ok", "optimal"):
        return "solved"
    if verdict == "unscaled":
        return "unscaled"
    if verdict == "unsolved" or verdict == "failed":
        return "open"
    try:
        if int(row.get("status", "")) in LIMIT_STATUSES:
            return "open"
    except ValueError:
        pass
    return "wrong"


def sgm(xs, shift):
    return math.exp(sum(math.log(x + shift) for x in xs) / len(xs)) - shift if xs else float("nan")


def main():
    ap = argparse.ArgumentParser(usage=__doc__.strip().split("\n\n")[1].strip())
    ap.add_argument("--limit", type=float, required=True)
    ap.add_argument("--shift", type=float, default=1.0)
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
        print(f"**{name}** (time limit {a.limit:g} s per instance)")
        print()
        print("| solver | instances | solved | unscaled | wrong | not solved | shifted geometric mean (s) | ratio |")
        print("|---|---|---|---|---|---|---|---|")
        for c in configs:
            rows = runs[c].values()
            kinds = [classify(r) for r in rows]
            times = [min(float(r["seconds"]), a.limit) if k == "solved" else a.limit for r, k in zip(rows, kinds)]
            mean = sgm(times, a.shift)
            if base is None:
                base = mean
            print(f"| {c} | {len(kinds)} | {kinds.count('solved')} | {kinds.count('unscaled')} | {kinds.count('wrong')} | {kinds.count('open')} "
                  f"| {mean:.3f} | {mean / base:.2f} |")
        print()


if __name__ == "__main__":
    main()
