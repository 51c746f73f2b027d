#!/usr/bin/env python3
"""Markdown tables of time ratios vanto/peer from lp_bench CSV files.

    bench/peer_table.py [--shift 1] [--min 0.1] VANTO.csv PEER.csv [VANTO2.csv PEER2.csv ...]

Each pair is one configuration of vanto and the peer's run beside it (the
files --csv and --peer-csv of one lp_bench run). Prints a summary line per
pair (solved counts, shifted geometric means and their ratio on the
instances both solve, for the solve time and the whole run, the largest
whole-run ratio among instances where either takes at least --min seconds)
and a per-instance table of the first pair.
"""
import argparse
import csv
import math


def load(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return (rows[0]["config"] if rows else path), {r["instance"]: r for r in rows}


def ok(r):
    return r["verdict"] in ("ok", "optimal")


def sgm(xs, shift):
    return math.exp(sum(math.log(x + shift) for x in xs) / len(xs)) - shift if xs else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("csv", nargs="+")
    ap.add_argument("--shift", type=float, default=1.0)
    ap.add_argument("--min", type=float, default=0.1)
    a = ap.parse_args()
    if len(a.csv) % 2:
        ap.error("CSV files come in pairs: vanto, peer")
    pairs = [(load(a.csv[i]), load(a.csv[i + 1])) for i in range(0, len(a.csv), 2)]
    print("| vanto | peer | solved (vanto / peer) | both | solve: vanto / peer | ratio | whole: vanto / peer | ratio "
          "| largest whole ratio | above 2x |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for (vn, v), (pn, p) in pairs:
        both = [k for k in v if k in p and ok(v[k]) and ok(p[k])]
        vs = [float(v[k]["seconds"]) for k in both]
        ps = [float(p[k]["seconds"]) for k in both]
        vw = [float(v[k]["whole"]) for k in both]
        pw = [float(p[k]["whole"]) for k in both]
        big = [k for k in both if max(float(v[k]["whole"]), float(p[k]["whole"])) >= a.min]
        ratios = {k: float(v[k]["whole"]) / max(float(p[k]["whole"]), 1e-9) for k in big}
        worst = max(ratios, key=ratios.get) if ratios else None
        over = sum(1 for r in ratios.values() if r > 2)
        # The ratio of the shifted geometric means, each with the shift taken
        # off again (as lp_bench prints it first).
        rs = sgm(vs, a.shift) / sgm(ps, a.shift) if both else float("nan")
        rw = sgm(vw, a.shift) / sgm(pw, a.shift) if both else float("nan")
        wtxt = f"{ratios[worst]:.2f} ({worst})" if worst else "-"
        print(f"| {vn} | {pn} | {sum(map(ok, v.values()))} / {sum(map(ok, p.values()))} of {len(v)} | {len(both)} "
              f"| {sgm(vs, a.shift):.3f} s / {sgm(ps, a.shift):.3f} s | {rs:.3f} "
              f"| {sgm(vw, a.shift):.3f} s / {sgm(pw, a.shift):.3f} s | {rw:.3f} | {wtxt} | {over} |")
    (vn, v), (pn, p) = pairs[0]
    print()
    print(f"Per instance ({vn} against {pn}):")
    print()
    print("| instance | rows | cols | verdict | iterations | solve s | whole s | peer verdict | peer iterations "
          "| peer solve s | peer whole s | ratio solve | ratio whole |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for k in sorted(v):
        r, q = v[k], p.get(k)
        if not q:
            continue
        rs = float(r["seconds"]) / float(q["seconds"]) if float(q["seconds"]) > 0 else float("nan")
        rw = float(r["whole"]) / float(q["whole"]) if float(q["whole"]) > 0 else float("nan")
        print(f"| {k} | {r['rows']} | {r['cols']} | {r['verdict']} | {r['iterations']} | {float(r['seconds']):.3f} "
              f"| {float(r['whole']):.3f} | {q['verdict']} | {q['iterations']} | {float(q['seconds']):.3f} "
              f"| {float(q['whole']):.3f} | {rs:.2f} | {rw:.2f} |")


if __name__ == "__main__":
    main()
