#!/usr/bin/env python3
"""Markdown tables for docs/benchmarks.md from the CSV files of lp_bench.

    bench/bench_table.py BASE.csv OTHER.csv [--shift 1]

BASE and OTHER are two configurations of the same instance set (for example
dual-nopresolve and lpopt-presolve). Prints the summary, the ten slowest
instances of BASE and the per-instance table.
"""
import argparse
import csv
import math


def load(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return rows[0]["config"] if rows else path, {r["instance"]: r for r in rows}


def sgm(times, shift):
    if not times:
        return float("nan")
    return math.exp(sum(math.log(t + shift) for t in times) / len(times)) - shift


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("base")
    ap.add_argument("other")
    ap.add_argument("--shift", type=float, default=1.0)
    a = ap.parse_args()
    bname, base = load(a.base)
    oname, other = load(a.other)
    print("| configuration | solved | shifted geometric mean (all) | on the instances both solve |")
    print("|---|---|---|---|")
    common = [k for k in base if k in other and base[k]["verdict"] == "ok" and other[k]["verdict"] == "ok"]
    for name, rows in ((bname, base), (oname, other)):
        ok = sum(r["verdict"] == "ok" for r in rows.values())
        allt = [float(r["seconds"]) for r in rows.values()]
        ct = [float(rows[k]["seconds"]) for k in common]
        print(f"| {name} | {ok} / {len(rows)} | {sgm(allt, a.shift):.3f} s | {sgm(ct, a.shift):.3f} s ({len(common)}) |")
    print()
    print(f"### The ten slowest instances ({bname})")
    print()
    print("| instance | verdict | iterations | seconds |")
    print("|---|---|---|---|")
    for r in sorted(base.values(), key=lambda r: -float(r["seconds"]))[:10]:
        print(f"| {r['instance']} | {r['verdict']} | {r['iterations']} | {float(r['seconds']):.2f} |")
    print()
    print("### Per instance")
    print()
    print(f"| instance | rows | cols | rrows | rcols | {bname} | iterations | seconds | {oname} | iterations | seconds |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for k in sorted(base):
        b, o = base[k], other.get(k)
        rr = o["redrows"] if o else "-1"
        rc = o["redcols"] if o else "-1"
        line = f"| {k} | {b['rows']} | {b['cols']} | {rr} | {rc} | {b['verdict']} | {b['iterations']} | {float(b['seconds']):.3f} |"
        line += f" {o['verdict']} | {o['iterations']} | {float(o['seconds']):.3f} |" if o else " - | - | - |"
        print(line)


if __name__ == "__main__":
    main()
