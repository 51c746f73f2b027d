#!/usr/bin/env python3
"""Performance profile (Dolan and More) of benchmark runs.

Reads the CSV files written by lp_bench or by mip_bench --solve --csv (one
configuration each, or several configurations in one file: columns config,
instance, verdict, seconds), and for every configuration plots the fraction
of instances solved within a factor tau of the best configuration's time on
that instance. An instance a configuration did not solve correctly counts as
never solved by it. Also prints the shifted geometric mean time ratio of
each configuration against the first one on the instances both solved.

    perf_profile.py [--out profile.png] [--shift 1.0] run1.csv [run2.csv ...]
"""
import argparse
import csv
import math
import os
import shutil
import subprocess
import sys


def load(paths):
    runs = {}  # config -> instance -> (solved, seconds)
    for path in paths:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                solved = row["verdict"] in ("ok", "optimal")
                runs.setdefault(row["config"], {})[row["instance"]] = (solved, float(row["seconds"]))
    return runs


def ensure_matplotlib():
    """Imports matplotlib, installing the Debian package when it is missing;
    an interpreter that cannot see the system packages re-runs the script
    with the system's python3."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        system_python = "/usr/bin/python3"
        if shutil.which("apt-get") is None:
            sys.exit("perf_profile.py: matplotlib is missing (Debian package python3-matplotlib)")
        sudo = [] if subprocess.run(["id", "-u"], capture_output=True, text=True).stdout.strip() == "0" else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "python3-matplotlib"], check=True)
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            if sys.executable != system_python and shutil.which(system_python):
                sys.stdout.flush()
                os.execv(system_python, [system_python] + sys.argv)
            raise
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("csv", nargs="+")
    ap.add_argument("--out", default="profile.png")
    ap.add_argument("--shift", type=float, default=1.0)
    args = ap.parse_args()
    plt = ensure_matplotlib()
    runs = load(args.csv)
    configs = list(runs)
    instances = sorted(set().union(*(set(r) for r in runs.values())))
    ratios = {c: [] for c in configs}
    for inst in instances:
        times = {c: runs[c][inst][1] for c in configs if inst in runs[c] and runs[c][inst][0]}
        if not times:
            for c in configs:
                ratios[c].append(math.inf)
            continue
        best = max(min(times.values()), 1e-6)
        for c in configs:
            ratios[c].append(max(times[c], 1e-6) / best if c in times else math.inf)

    base = configs[0]
    for c in configs:
        both = [i for i in instances if i in runs[base] and i in runs[c] and runs[base][i][0] and runs[c][i][0]]
        if not both:
            continue
        def sgm(cfg):
            return math.exp(sum(math.log(runs[cfg][i][1] + args.shift) for i in both) / len(both)) - args.shift
        solved = sum(1 for i in instances if i in runs[c] and runs[c][i][0])
        print(f"{c}: solved {solved}/{len(instances)}; shifted geometric mean {sgm(c):.4f} s, ratio to {base} {sgm(c) / sgm(base) if sgm(base) > 0 else float('nan'):.3f} on {len(both)} common instances")

    finite = [r for c in configs for r in ratios[c] if math.isfinite(r)]
    tau_max = max(2.0, max(finite) * 1.1) if finite else 2.0
    fig, ax = plt.subplots(figsize=(7, 4.5))
    n = len(instances)
    for c in configs:
        xs = sorted(r for r in ratios[c] if math.isfinite(r))
        steps_x = [1.0] + xs + [tau_max]
        steps_y = [0.0] + [(k + 1) / n for k in range(len(xs))] + [len(xs) / n]
        ax.step(steps_x, steps_y, where="post", label=c)
    ax.set_xscale("log", base=2)
    ax.set_xlim(1.0, tau_max)
    ax.set_ylim(0.0, 1.02)
    ax.set_xlabel("time within factor tau of the best")
    ax.set_ylabel("fraction of instances")
    ax.set_title(f"Performance profile, {n} instances")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(args.out, dpi=110)
    print(f"profile written to {args.out}")


if __name__ == "__main__":
    main()
