#!/usr/bin/env python3
"""Solves a model file with the Python module py1013_vanto124.

    python3 solve_model.py MODEL [SOLUTION_FILE]

Reads MODEL (LP or MPS, plain or compressed), solves it with VNTXlpopt and
prints the solution status, the objective value and the nonzero variable
values; a failing call is reported with the library's message, details
filled in (the file name, the line of a syntax error). It then writes the solution to SOLUTION_FILE (default: the model's
name with .sol), reads the model again into a second problem, installs the
solution file as its start and solves once more: a warm start from an
optimal solution needs no iterations.
"""
from __future__ import print_function

import os
import sys

import py1013_vanto124 as vnt


class Failure(Exception):
    pass


class LastError(object):
    """A message destination for the error channel: keeps the last message,
    which holds the details of the failure (file name, line)."""
    def __init__(self):
        self.text = ""

    def _write_wrap(self, text):
        self.text = text


LAST_ERROR = LastError()


def check(env, status, what):
    """Turns a nonzero status of the library into an exception with its
    message: the error channel's, else the general text of the code (whose
    placeholders VNTXgeterrorstring leaves unfilled)."""
    if status:
        text = LAST_ERROR.text
        if not text:
            general = []
            vnt.VNTXgeterrorstring(env, status, general)
            text = general[0] if general else "error %d" % status
        raise Failure("%s failed: %s" % (what, text.strip()))


def read_model(env, path, name):
    st = vnt.new_intPtr()
    try:
        lp = vnt.VNTXcreateprob(env, st, name)
        check(env, vnt.intPtr_value(st), "VNTXcreateprob")
    finally:
        vnt.delete_intPtr(st)
    holder = vnt.new_VNTLPptrPtr()
    vnt.VNTLPptrPtr_assign(holder, lp)
    check(env, vnt.VNTXreadcopyprob(env, lp, path), "VNTXreadcopyprob")
    return lp, holder


def solve_and_report(env, lp):
    check(env, vnt.VNTXlpopt(env, lp), "VNTXlpopt")
    stat = vnt.VNTXgetstat(env, lp)
    print("Solution status: %d (%s)" % (stat, vnt.VNTXgetstatstring(env, stat, [])))
    print("Iterations:      %d" % vnt.VNTXgetitcnt(env, lp))
    if stat != vnt.VNT_STAT_OPTIMAL:
        return False
    obj = vnt.new_doublePtr()
    check(env, vnt.VNTXgetobjval(env, lp, obj), "VNTXgetobjval")
    print("Objective value: %.10g" % vnt.doublePtr_value(obj))
    vnt.delete_doublePtr(obj)

    n = vnt.VNTXgetnumcols(env, lp)
    x = vnt.new_doubleArray(n)
    check(env, vnt.VNTXgetx(env, lp, x, 0, n - 1), "VNTXgetx")
    names = [64 * n + 64, 0, n - 1]
    check(env, vnt.VNTXgetcolname(env, lp, names), "VNTXgetcolname")
    for j in range(n):
        v = vnt.doubleArray___getitem__(x, j)
        if v != 0.0:
            print("  %-16s %.10g" % (names[j], v))
    vnt.delete_doubleArray(x)
    return True


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    model = argv[1]
    solfile = argv[2] if len(argv) == 3 else os.path.splitext(os.path.basename(model))[0] + ".sol"

    st = vnt.new_intPtr()
    env = vnt.VNTXopenVANTO(st)
    code = vnt.intPtr_value(st)
    vnt.delete_intPtr(st)
    if env is None:
        print("Could not open an environment: status %d" % code, file=sys.stderr)
        return 1
    env_holder = vnt.new_VNTENVptrPtr()
    vnt.VNTENVptrPtr_assign(env_holder, env)
    channels = [vnt.new_VNTCHANNELptrPtr() for _ in range(4)]  # results, warning, error, log
    vnt.VNTXgetchannels(env, *channels)
    vnt.VNTXaddfuncdest(env, vnt.VNTCHANNELptrPtr_value(channels[2]), LAST_ERROR)
    problems = []
    try:
        lp, holder = read_model(env, model, "model")
        problems.append(holder)
        if not solve_and_report(env, lp):
            return 1
        check(env, vnt.VNTXsolwrite(env, lp, solfile), "VNTXsolwrite")
        print("Solution written to %s" % solfile)

        print("Warm start from %s:" % solfile)
        again, holder = read_model(env, model, "again")
        problems.append(holder)
        check(env, vnt.VNTXreadcopysol(env, again, solfile), "VNTXreadcopysol")
        return 0 if solve_and_report(env, again) else 1
    except Failure as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        for holder in problems:
            vnt.VNTXfreeprob(env, holder)
            vnt.delete_VNTLPptrPtr(holder)
        vnt.VNTXcloseVANTO(env_holder)
        vnt.delete_VNTENVptrPtr(env_holder)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
