"""The wrappers of the problem, change, file and data entries.

Every wrapper row of the declaration table has one success case in CASES
below (a check of what the call did), and the table's conversions give each
argument of each wrapper a value that must be refused with the wrapper's own
message before the library is called.
"""
import os
import re
import shutil
import tempfile
import unittest

from vantotest import MODULE as vnt, doubles, ints, listed, load_decl, make_class, open_env

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")
LPPtr = make_class("VNTLPptrPtr")

DECL = load_decl()
ROWS = dict((r[0], r) for r in DECL["WRAPPERS"])


class Fixture(object):
    """An environment and a small LP with names:
        max x + 2y  s.t.  r0: x + y <= 4,  r1: x + 3y <= 6,  r2: x - y >= -2,
        0 <= x <= 10, 0 <= y <= 10.
    """

    def __init__(self, test):
        self.env = open_env(test)
        self.test = test
        self.dir = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.dir)
        self.lp = self.new_problem("small")
        self.blocks = []
        test.addCleanup(self.free_blocks)
        self.load(self.lp)

    def new_problem(self, name):
        st = IntPtr()
        lp = vnt.VNTXcreateprob(self.env, st, name)
        self.test.assertEqual(st.value(), 0)
        holder = LPPtr()
        holder.assign(lp)
        self.test.addCleanup(vnt.VNTXfreeprob, self.env, holder)
        return lp

    def load(self, lp):
        r = vnt.VNTXcopylpwnames(self.env, lp, 2, 3, -1, doubles([1, 2]), doubles([4, 6, -2]), "LLG",
                                 ints([0, 3]), ints([3, 3]), ints([0, 1, 2, 0, 1, 2]),
                                 doubles([1, 1, 1, 1, 3, -1]), doubles([0, 0]), doubles([10, 10]), None,
                                 ["x", "y"], ["r0", "r1", "r2"])
        self.test.assertEqual(r, 0)

    def path(self, name):
        return os.path.join(self.dir, name)

    def lp_file(self):
        path = self.path("tune.lp")
        self.test.assertEqual(vnt.VNTXwriteprob(self.env, self.lp, path, "LP"), 0)
        return path

    def iblock(self, values):
        a = vnt.int_list_to_C_array(values)
        self.blocks.append((vnt.free_int_C_array, a))
        return a

    def dblock(self, values):
        a = vnt.double_list_to_C_array(values)
        self.blocks.append((vnt.free_double_C_array, a))
        return a

    def matrix(self, vectors, rowflag):
        m = vnt.Pylolmat_to_CHBmat(vectors, [0, 0], rowflag, "latin-1")
        self.blocks.append((vnt.free_CHBmat, m))
        return m

    def free_blocks(self):
        for fn, b in self.blocks:
            if b:
                fn(b)

    def lp_text(self):
        path = self.path("check.lp")
        self.test.assertEqual(vnt.VNTXwriteprob(self.env, self.lp, path, "LP"), 0)
        with open(path) as f:
            return f.read()


def _written(fx, name, kind):
    with open(fx.path(name)) as f:
        text = f.read()
    fx.test.assertTrue(text, "%s wrote nothing" % kind)
    return text


# One success case per wrapper: name -> function of the fixture returning
# (arguments, check of (fixture, arguments, result)).
def case_createprob(fx):
    st = IntPtr()

    def check(fx, args, res):
        fx.test.assertEqual(st.value(), 0)
        fx.test.assertIn("vntlp", repr(res))
        h = LPPtr()
        h.assign(res)
        fx.test.assertEqual(vnt.VNTXfreeprob(fx.env, h), 0)
    return (fx.env, st, "made"), check


def case_cloneprob(fx):
    st = IntPtr()

    def check(fx, args, res):
        fx.test.assertEqual(st.value(), 0)
        fx.test.assertNotEqual(res, fx.lp)
        path = fx.path("clone.lp")
        fx.test.assertEqual(vnt.VNTXwriteprob(fx.env, res, path, "LP"), 0)
        with open(path) as f:
            fx.test.assertIn("r1:", f.read())
        h = LPPtr()
        h.assign(res)
        fx.test.assertEqual(vnt.VNTXfreeprob(fx.env, h), 0)
    return (fx.env, fx.lp, st), check


def status_then(expect, then=None):
    def check(fx, args, res):
        fx.test.assertEqual(res, expect)
        if then:
            then(fx, args)
    return check


def lp_shows(pieces, present):
    """A check that the problem's LP text holds (or lacks) each fragment."""
    def then(fx, args):
        text = fx.lp_text()
        for p in pieces:
            fx.test.assertEqual(p in text, present, "%r in the LP text: %s" % (p, text))
    return then


def lp_has(*pieces):
    return lp_shows(pieces, True)


def lp_lacks(*pieces):
    return lp_shows(pieces, False)


def case_copylpwnames(fx):
    lp = fx.new_problem("other")
    args = (fx.env, lp, 1, 1, 1, doubles([3]), doubles([5]), "G", ints([0]), ints([1]), ints([0]),
            doubles([2]), doubles([0]), doubles([4]), None, ["only"], ["row"])

    def then(fx, args):
        path = fx.path("copy.lp")
        fx.test.assertEqual(vnt.VNTXwriteprob(fx.env, lp, path, "LP"), 0)
        with open(path) as f:
            text = f.read()
        fx.test.assertIn("row:", text)
        fx.test.assertIn("only", text)
    return args, status_then(0, then)


def case_freeprob(fx):
    st = IntPtr()
    h = LPPtr()
    h.assign(vnt.VNTXcreateprob(fx.env, st, "gone"))

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertIsNone(h.value())
        fx.test.assertEqual(vnt.VNTXfreeprob(fx.env, h), 0)  # a null handle: nothing to free
        fx.test.assertIsNone(h.value())
    return (fx.env, h), check


def case_dualwrite(fx):
    shift = DoublePtr()
    return (fx.env, fx.lp, fx.path("dual.mps"), shift), status_then(
        0, lambda fx, a: _written(fx, "dual.mps", "dualwrite"))


def case_embwrite(fx):
    # Without presolve the network of r0 (and the dummy node) is written.
    fx.test.assertEqual(vnt.VNTXsetintparam(fx.env, vnt.VNT_PARAM_PREIND, 0), 0)
    return (fx.env, fx.lp, fx.path("emb.mps")), status_then(
        0, lambda fx, a: fx.test.assertIn("ROWS", _written(fx, "emb.mps", "embwrite")))


def case_delsetrows(fx):
    flags = ints([1, 0, 1])

    def then(fx, args):
        fx.test.assertEqual([flags[i] for i in range(3)], [-1, 0, -1])
        lp_has("r1:")(fx, args)
        lp_lacks("r0:", "r2:")(fx, args)
    return (fx.env, fx.lp, flags), status_then(0, then)


def case_delsetcols(fx):
    flags = ints([0, 1])

    def then(fx, args):
        fx.test.assertEqual([flags[i] for i in range(2)], [0, -1])
        lp_lacks(" y")(fx, args)
    return (fx.env, fx.lp, flags), status_then(0, then)


CASES = {
    "VNTXcreateprob": case_createprob,
    "VNTXcloneprob": case_cloneprob,
    "VNTXcopylpwnames": case_copylpwnames,
    "VNTXcopyobjname": lambda fx: ((fx.env, fx.lp, "profit"), status_then(0, lp_has("profit:"))),
    "VNTXcleanup": lambda fx: ((fx.env, fx.lp, 1.5), status_then(0, lp_lacks("x + y"))),
    "VNTXfreeprob": case_freeprob,
    "VNTXnewrows": lambda fx: ((fx.env, fx.lp, 2, fx.dblock([7, 8]), "LE", 0, ["n0", "n1"]),
                               status_then(0, lp_has("n0:", "n1:"))),
    "VNTXaddrows": lambda fx: ((fx.env, fx.lp, 0, 1, 2, fx.dblock([9]), "L",
                                fx.matrix([[[0, 1], [5.0, 6.0]]], 1), [], ["added"]),
                               status_then(0, lp_has("added:", "5 x + 6 y"))),
    "VNTXnewcols": lambda fx: ((fx.env, fx.lp, 1, fx.dblock([3]), 0, fx.dblock([4]), "", ["z"]),
                               status_then(0, lp_has(" z"))),
    "VNTXaddcols": lambda fx: ((fx.env, fx.lp, 1, 2, fx.dblock([1]), fx.matrix([[[0, 2], [7.0, 8.0]]], 0),
                                0, 0, ["w"]),
                               status_then(0, lp_has("7 w", "8 w"))),
    "VNTXdelrows": lambda fx: ((fx.env, fx.lp, 0, 1), status_then(0, lp_lacks("r0:", "r1:"))),
    "VNTXdelsetrows": case_delsetrows,
    "VNTXdelcols": lambda fx: ((fx.env, fx.lp, 0, 0), status_then(0, lp_lacks("x +"))),
    "VNTXdelsetcols": case_delsetcols,
    "VNTXchgrowname": lambda fx: ((fx.env, fx.lp, 1, ints([2]), ["last"]), status_then(0, lp_has("last:"))),
    "VNTXchgcolname": lambda fx: ((fx.env, fx.lp, 1, ints([1]), ["why"]), status_then(0, lp_has("why"))),
    "VNTXdelnames": lambda fx: ((fx.env, fx.lp), status_then(0, lp_lacks("r0:"))),
    "VNTXchgprobname": lambda fx: ((fx.env, fx.lp, "renamed"), status_then(0, lp_has("renamed"))),
    "VNTXchgcoef": lambda fx: ((fx.env, fx.lp, 0, 1, 2), status_then(0, lp_has("x + 2 y <= 4"))),
    "VNTXchgcoeflist": lambda fx: ((fx.env, fx.lp, 2, ints([0, 1]), ints([0, 0]), doubles([4, 5])),
                                   status_then(0, lp_has("4 x + y", "5 x + 3 y"))),
    "VNTXchgbds": lambda fx: ((fx.env, fx.lp, 2, ints([0, 1]), "UL", doubles([7, 1])),
                              status_then(0, lp_has("x <= 7", "1 <= y <= 10"))),
    "VNTXchgobj": lambda fx: ((fx.env, fx.lp, 1, ints([1]), doubles([9])), status_then(0, lp_has("x + 9 y"))),
    "VNTXchgrhs": lambda fx: ((fx.env, fx.lp, 1, ints([0]), doubles([11])), status_then(0, lp_has("<= 11"))),
    "VNTXchgrngval": lambda fx: ((fx.env, fx.lp, 0, 0, 0), status_then(1004)),
    "VNTXchgsense": lambda fx: ((fx.env, fx.lp, 1, ints([2]), "L"), status_then(0, lp_has("x - y <= -2"))),
    "VNTXchgobjsen": lambda fx: ((fx.env, fx.lp, 1), status_then(0, lp_has("Minimize"))),
    "VNTXchgprobtype": lambda fx: ((fx.env, fx.lp, 1), status_then(0, lambda fx, a: fx.test.assertEqual(
        vnt.VNTXgetprobtype(fx.env, fx.lp), 1))),
    "VNTXcompletelp": lambda fx: ((fx.env, fx.lp), status_then(0)),
    "VNTXgetprobtype": lambda fx: ((fx.env, fx.lp), status_then(0)),
    "VNTXreadcopyprob": lambda fx: ((fx.env, fx.lp, fx.path("m.lp"),),
                                    status_then(0, lp_has("Minimize", "c0:"))),
    "VNTXwriteprob": lambda fx: ((fx.env, fx.lp, fx.path("w.MPS")),
                                 status_then(0, lambda fx, a: fx.test.assertIn(
                                     "ROWS", _written(fx, "w.MPS", "writeprob")))),
    "VNTXdualwrite": case_dualwrite,
    "VNTXtightenbds": lambda fx: ((fx.env, fx.lp, 2, ints([0, 1]), "LU", doubles([1, 5])),
                                  status_then(0, lp_has("1 <= x <= 10", "y <= 5"))),
}


# The solved fixture: x = 3, y = 1, objective 5; r0 and r1 bind with duals
# 1/2 each, r2 is basic.
def solved(fx, opt="VNTXdualopt"):
    fx.test.assertEqual(getattr(vnt, opt)(fx.env, fx.lp), 0)
    fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 1)


def values_then(block, want, status=0):
    def check(fx, args, res):
        fx.test.assertEqual(res, status)
        got = [block[i] for i in range(len(want))]
        for g, w in zip(got, want):
            fx.test.assertAlmostEqual(g, w, places=9, msg="%r against %r" % (got, want))
    return check


def result_is(want):
    def check(fx, args, res):
        fx.test.assertEqual(res, want)
    return check


def case_optimizer(name):
    def case(fx):
        def then(fx, args):
            fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 1)
            v = DoublePtr()
            fx.test.assertEqual(vnt.VNTXgetobjval(fx.env, fx.lp, v), 0)
            fx.test.assertAlmostEqual(v.value(), 5.0, places=9)
        return (fx.env, fx.lp), status_then(0, then)
    return case


# The barrier ends at an interior point: its objective is accurate to the
# barrier's tolerance, not to the last bit.
def case_barrier(fx):
    def then(fx, args):
        fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 1)
        v = DoublePtr()
        fx.test.assertEqual(vnt.VNTXgetobjval(fx.env, fx.lp, v), 0)
        fx.test.assertAlmostEqual(v.value(), 5.0, places=6)
    return (fx.env, fx.lp), status_then(0, then)


def case_solution(fx):
    solved(fx)
    stat, obj = IntPtr(), DoublePtr()
    x, pi, slack, dj = DoubleArray(2), DoubleArray(3), DoubleArray(3), DoubleArray(2)

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual(stat.value(), 1)
        fx.test.assertAlmostEqual(obj.value(), 5.0, places=9)
        for block, want in ((x, [3, 1]), (pi, [0.5, 0.5, 0]), (dj, [0, 0])):
            for i, w in enumerate(want):
                fx.test.assertAlmostEqual(block[i], w, places=9)
        fx.test.assertAlmostEqual(slack[0], 0.0, places=9)
        fx.test.assertAlmostEqual(slack[1], 0.0, places=9)
        fx.test.assertAlmostEqual(abs(slack[2]), 4.0, places=9)
    return (fx.env, fx.lp, stat, obj, x, pi, slack, dj), check


def case_quality(pool, dbl):
    # The largest |x| of the optimum x = 3, y = 1: 3.0 at column 0.
    def case(fx):
        solved(fx)
        out = DoublePtr() if dbl else IntPtr()

        def check(fx, args, res):
            fx.test.assertEqual(res, 0)
            fx.test.assertAlmostEqual(out.value(), 3.0 if dbl else 0, places=9)
        return ((fx.env, fx.lp, -1, out, 23) if pool else (fx.env, fx.lp, out, 23)), check
    return case


def case_qualitymetrics(fx):
    # The optimum x = 3, y = 1 of the unscaled fixture: a simplex solution
    # (kind 1) without infeasibilities, largest |x| 3.
    solved(fx)
    data, idata = DoubleArray(26), IntArray(10)

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual((idata[0], idata[4], idata[5]), (1, 1, 1))
        fx.test.assertAlmostEqual(data[8], 3.0, places=9)
    return (fx.env, fx.lp, -1, data, idata), check


def case_solninfo(fx):
    solved(fx)
    cells = [IntPtr() for _ in range(4)]

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual(cells[0].value(), vnt.VNTXgetmethod(fx.env, fx.lp))
        fx.test.assertEqual((cells[2].value(), cells[3].value()), (1, 1))
    return tuple([fx.env, fx.lp] + cells), check


def case_getstatstring(fx):
    out = []

    def check(fx, args, res):
        fx.test.assertEqual(len(out), 1)
        fx.test.assertTrue(out[0])
        fx.test.assertEqual(res, out[0])
    return (fx.env, 1, out), check


def case_getmethod(fx):
    fx.test.assertEqual(vnt.VNTXgetmethod(fx.env, fx.lp), 0)  # nothing solved yet
    solved(fx)

    def check(fx, args, res):
        fx.test.assertGreater(res, 0)
    return (fx.env, fx.lp), check


# The fixture as a MIP (x binary in [0, 1], y integer) solved by VNTXmipopt: optimum 4
# at x = 0, y = 2. On one thread, so that the counts the cases read do not depend on
# the machine's processors (with tasks beside the root LP a heuristic may find the
# optimum before the root node, which is then not processed).
def mip_solved(fx):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXsetintparam(fx.env, vnt.VNT_PARAM_THREADS, 1), 0)
    fx.test.assertEqual(vnt.VNTXchgbds(fx.env, fx.lp, 1, ints([0]), "U", doubles([1])), 0)
    fx.test.assertEqual(vnt.VNTXmipopt(fx.env, fx.lp), 0)
    fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 101)


def case_mip_value(want):
    def case(fx):
        mip_solved(fx)
        v = DoublePtr()

        def check(fx, args, res):
            fx.test.assertEqual(res, 0)
            fx.test.assertAlmostEqual(v.value(), want, places=9)
        return (fx.env, fx.lp, v), check
    return case


def case_mip_count(at_least):
    def case(fx):
        mip_solved(fx)

        def check(fx, args, res):
            fx.test.assertGreaterEqual(res, at_least)
        return (fx.env, fx.lp), check
    return case


def case_getnumcuts(fx):
    mip_solved(fx)
    n = IntPtr()

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertGreaterEqual(n.value(), 0)
    return (fx.env, fx.lp, 5, n), check


def case_getobjval(fx):
    solved(fx)
    v = DoublePtr()

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertAlmostEqual(v.value(), 5.0, places=9)
    return (fx.env, fx.lp, v), check


# Range queries: name -> (solve first, begin, end, values).
RANGES = {
    "VNTXgetx": (True, 0, 1, [3, 1]),
    "VNTXgetax": (True, 0, 2, [4, 6, 2]),
    "VNTXgetpi": (True, 0, 2, [0.5, 0.5, 0]),
    "VNTXgetslack": (True, 0, 1, [0, 0]),
    "VNTXgetdj": (True, 1, 1, [0]),
    "VNTXgetobj": (False, 0, 1, [1, 2]),
    "VNTXgetrhs": (False, 1, 2, [6, -2]),
    "VNTXgetlb": (False, 0, 1, [0, 0]),
    "VNTXgetub": (False, 0, 1, [10, 10]),
    "VNTXgetrngval": (False, 0, 2, [-3, 0, 0]),
}


def case_range(name):
    first, begin, end, want = RANGES[name]

    def case(fx):
        if first:
            solved(fx)
        if name == "VNTXgetrngval":  # a ranged row to report
            fx.test.assertEqual(vnt.VNTXchgsense(fx.env, fx.lp, 1, ints([0]), "R"), 0)
            fx.test.assertEqual(vnt.VNTXchgrngval(fx.env, fx.lp, 1, fx.iblock([0]), fx.dblock([-3])), 0)
        block = DoubleArray(end - begin + 1)
        return (fx.env, fx.lp, block, begin, end), values_then(block, want)
    return case


def case_infeas(name, x, want):
    def case(fx):
        out = DoubleArray(len(want))
        # The sign convention is the library's: compare magnitudes.

        def check(fx, args, res):
            fx.test.assertEqual(res, 0)
            fx.test.assertEqual([round(abs(out[i]), 9) for i in range(len(want))], want)
        return (fx.env, fx.lp, doubles(x), out, 0, len(want) - 1), check
    return case


def case_getgrad(fx):
    solved(fx)
    head, y = IntArray(3), DoubleArray(3)

    def check(fx, args, res):
        # x is basic: its column in basis coordinates is a unit vector at its
        # own position of the header.
        fx.test.assertEqual(res, 0)
        heads = [head[i] for i in range(3)]
        fx.test.assertIn(0, heads)
        fx.test.assertIn(1, heads)
        k = heads.index(0)
        fx.test.assertEqual([round(y[i], 9) for i in range(3)], [1.0 if i == k else 0.0 for i in range(3)])
    return (fx.env, fx.lp, 0, head, y), check


def case_getbase(fx):
    solved(fx)
    c, r = IntArray(2), IntArray(3)

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual(([c[k] for k in range(2)], [r[k] for k in range(3)]), ([1, 1], [0, 0, 1]))
    return (fx.env, fx.lp, c, r), check


def case_count(name, low, high, opt="VNTXdualopt"):
    def case(fx):
        fx.test.assertEqual(getattr(vnt, name)(fx.env, fx.lp), 0)  # nothing solved yet
        solved(fx, opt)

        def check(fx, args, res):
            fx.test.assertTrue(low <= res <= high, "%s gave %r" % (name, res))
        return (fx.env, fx.lp), check
    return case


def case_getsense(fx):
    out = [1, 2]
    return (fx.env, fx.lp, out), lambda fx, a, res: fx.test.assertEqual((res, out), (0, ["LG"]))


def case_sparse(name, request, want):
    def case(fx):
        out = list(request)

        def check(fx, args, res):
            fx.test.assertEqual(res, 0)
            fx.test.assertEqual(out, want)
        return (fx.env, fx.lp, out), check
    return case


def case_name(name, request, want, objname=None):
    def case(fx):
        if objname:
            fx.test.assertEqual(vnt.VNTXcopyobjname(fx.env, fx.lp, objname), 0)
        out = list(request)

        def check(fx, args, res):
            fx.test.assertEqual((res, out), (0, want))
        return (fx.env, fx.lp, out), check
    return case


def case_getcoef(fx):
    v = DoublePtr()
    return (fx.env, fx.lp, 2, 1, v), lambda fx, a, res: fx.test.assertEqual((res, v.value()), (0, -1.0))


def case_index(name, text, want):
    def case(fx):
        cell = IntPtr()
        return (fx.env, fx.lp, text, cell), lambda fx, a, res: fx.test.assertEqual((res, cell.value()),
                                                                                     (0, want))
    return case


SOLVE_CASES = {
    "VNTXlpopt": case_optimizer("VNTXlpopt"),
    "VNTXdualopt": case_optimizer("VNTXdualopt"),
    "VNTXsiftopt": case_optimizer("VNTXsiftopt"),
    "VNTXbaropt": case_barrier,
    "VNTXsolution": case_solution,
    "VNTXsolninfo": case_solninfo,
    "VNTXgetstat": lambda fx: (solved(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXgetstatstring": case_getstatstring,
    "VNTXgetmethod": case_getmethod,
    "VNTXgetobjval": case_getobjval,
    "VNTXgetdblquality": case_quality(False, True),
    "VNTXgetintquality": case_quality(False, False),
    "VNTXgetsolnpooldblquality": case_quality(True, True),
    "VNTXgetsolnpoolintquality": case_quality(True, False),
    "VNTEgetqualitymetrics": case_qualitymetrics,
    "VNTXgetrowinfeas": case_infeas("VNTXgetrowinfeas", [5, 0], [1.0, 0.0, 0.0]),
    "VNTXgetcolinfeas": case_infeas("VNTXgetcolinfeas", [11, 0], [1.0, 0.0]),
    "VNTXgetgrad": case_getgrad,
    "VNTXgetbase": case_getbase,
    "VNTXgetitcnt": case_count("VNTXgetitcnt", 1, 100),
    "VNTXgetphase1cnt": case_count("VNTXgetphase1cnt", 0, 100),
    "VNTXgetsiftitcnt": case_count("VNTXgetsiftitcnt", 1, 100, "VNTXsiftopt"),
    "VNTXgetsiftphase1cnt": case_count("VNTXgetsiftphase1cnt", 0, 100, "VNTXsiftopt"),
    "VNTXgetbaritcnt": case_count("VNTXgetbaritcnt", 0, 0),
    "VNTXgetcrossppushcnt": case_count("VNTXgetcrossppushcnt", 0, 0),
    "VNTXgetcrosspexchcnt": case_count("VNTXgetcrosspexchcnt", 0, 0),
    "VNTXgetcrossdpushcnt": case_count("VNTXgetcrossdpushcnt", 0, 0),
    "VNTXgetcrossdexchcnt": case_count("VNTXgetcrossdexchcnt", 0, 0),
    "VNTXgetpsbcnt": case_count("VNTXgetpsbcnt", 0, 0),
    "VNTXgetdsbcnt": case_count("VNTXgetdsbcnt", 0, 0),
    "VNTXgetnumcols": lambda fx: ((fx.env, fx.lp), result_is(2)),
    "VNTXgetnumrows": lambda fx: ((fx.env, fx.lp), result_is(3)),
    "VNTXgetnumnz": lambda fx: ((fx.env, fx.lp), result_is(6)),
    "VNTXgetobjsen": lambda fx: ((fx.env, fx.lp), result_is(-1)),
    "VNTXgetsense": lambda fx: case_getsense(fx),
    "VNTXgetcols": case_sparse("VNTXgetcols", [6, 0, 1],
                               [[0, 3], [0, 1, 2, 0, 1, 2], [1.0, 1.0, 1.0, 1.0, 3.0, -1.0]]),
    "VNTXgetrows": case_sparse("VNTXgetrows", [4, 1, 2], [[0, 2], [0, 1, 0, 1], [1.0, 3.0, 1.0, -1.0]]),
    "VNTXgetprobname": case_name("VNTXgetprobname", [20], ["small"]),
    "VNTXgetobjname": case_name("VNTXgetobjname", [20], ["profit"], "profit"),
    "VNTXgetcolname": case_name("VNTXgetcolname", [20, 0, 1], ["x", "y"]),
    "VNTXgetrowname": case_name("VNTXgetrowname", [20, 1, 2], ["r1", "r2"]),
    "VNTXgetcoef": case_getcoef,
    "VNTXgetrowindex": case_index("VNTXgetrowindex", "r2", 2),
    "VNTXgetcolindex": case_index("VNTXgetcolindex", "y", 1),
}
SOLVE_CASES.update((name, case_range(name)) for name in RANGES)
CASES.update(SOLVE_CASES)


def case_hybnetopt(fx):
    # The network of the problem first, then the dual simplex ('d').
    args, check = case_optimizer("VNTXhybnetopt")(fx)
    return args + (ord("d"),), check


def case_hybbaropt(fx):
    # The barrier, then the primal crossover ('p') to an optimal basis.
    args, check = case_optimizer("VNTXhybbaropt")(fx)
    return args + (ord("p"),), check


def case_strongbranch(fx):
    # Strong branching needs an optimal basis: the unsolved problem is
    # refused and left as it was.
    before = fx.lp_text()

    def then(fx, args):
        fx.test.assertEqual(fx.lp_text(), before)
        fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 0)
    return ((fx.env, fx.lp, ints([0, 1]), 2, DoubleArray(2), DoubleArray(2), 2 ** 40),
            status_then(vnt.VNTERR_NEED_OPT_SOLN, then))


CASES.update({
    "VNTXhybnetopt": case_hybnetopt,
    "VNTXembwrite": case_embwrite,
    "VNTXhybbaropt": case_hybbaropt,
    "VNTXmipopt": lambda fx: (typed(fx), ((fx.env, fx.lp), status_then(0, lambda fx, a: fx.test.assertEqual(
        vnt.VNTXgetstat(fx.env, fx.lp), 101))))[1],
    # On an LP the automatic method reaches the barrier with crossover.
    "VNTXqpopt": case_optimizer("VNTXqpopt"),
    "VNTXstrongbranch": case_strongbranch,
})


# The MIP model: column types, SOS sets, priority orders.
def tuned_with_scaling(fx, args):
    fx.test.assertEqual(args[-1].value(), 0)
    v = IntPtr()
    fx.test.assertEqual(vnt.VNTXgetintparam(fx.env, 1034, v), 0)
    fx.test.assertEqual(v.value(), 1)


def typed(fx):
    fx.test.assertEqual(vnt.VNTXchgctype(fx.env, fx.lp, 2, ints([0, 1]), "BI"), 0)


def with_sos(fx, names=None):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXcopysos(fx.env, fx.lp, 2, 4, "12", ints([0, 2]), ints([0, 1, 1, 0]),
                                        doubles([2, 1, 1, 2]), names or []), 0)


def case_chgctype(fx):
    def then(fx, args):
        out = bytearray(2)
        fx.test.assertEqual((vnt.VNTXgetctype(fx.env, fx.lp, out, 0, 1), out), (0, bytearray(b"IB")))
    return (fx.env, fx.lp, 2, ints([1, 0]), "BI"), status_then(0, then)


def case_getctype(fx):
    typed(fx)
    out = bytearray(b"??")
    return (fx.env, fx.lp, out, 1, 1), lambda fx, a, res: fx.test.assertEqual((res, out), (0, bytearray(b"I?")))


def case_getsos(fx):
    with_sos(fx)
    count, surplus, types = IntPtr(), IntPtr(), bytearray(2)
    beg, ind, wt = IntArray(2), IntArray(4), DoubleArray(4)

    def check(fx, args, res):
        fx.test.assertEqual((res, count.value(), surplus.value(), types), (0, 4, 0, bytearray(b"12")))
        # Members of a set come back in the order of their weights.
        fx.test.assertEqual(([beg[i] for i in range(2)], [ind[i] for i in range(4)], [wt[i] for i in range(4)]),
                            ([0, 2], [1, 0, 1, 0], [1.0, 2.0, 1.0, 2.0]))
    return (fx.env, fx.lp, count, types, beg, ind, wt, 4, surplus, 0, 1), check


def case_getorder(fx):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXcopyorder(fx.env, fx.lp, 2, ints([1, 0]), ints([5, 3]), ints([1, -1])), 0)
    count, surplus = IntPtr(), IntPtr()
    ind, pri, dirs = IntArray(2), IntArray(2), IntArray(2)

    def check(fx, args, res):
        fx.test.assertEqual((res, count.value(), surplus.value()), (0, 2, 0))
        fx.test.assertEqual([[a[i] for i in range(2)] for a in (ind, pri, dirs)], [[1, 0], [5, 3], [1, -1]])
    return (fx.env, fx.lp, count, ind, pri, dirs, 2, surplus), check


def case_delsetsos(fx):
    with_sos(fx)
    flags = ints([1, 0])

    def then(fx, args):
        fx.test.assertEqual([flags[i] for i in range(2)], [-1, 0])
        fx.test.assertEqual(vnt.VNTXgetnumsos(fx.env, fx.lp), 1)
    return (fx.env, fx.lp, flags), status_then(0, then)


def case_getsosindex(fx):
    with_sos(fx, ["first", "second"])
    return case_index("VNTXgetsosindex", "second", 1)(fx)


def case_getsosname(fx):
    with_sos(fx, ["first", "second"])
    return case_name("VNTXgetsosname", [20, 0, 1], ["first", "second"])(fx)


def case_copyorder(fx):
    typed(fx)
    return (fx.env, fx.lp, 2, ints([1, 0]), ints([5, 3]), ints([1, -1])), status_then(0)


def with_starts(fx, names=None):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXaddmipstarts(fx.env, fx.lp, 2, 3, ints([0, 2]), ints([0, 1, 1]),
                                             doubles([1, 0, 1]), ints([1, 1]), names or []), 0)


def case_delsetmipstarts(fx):
    with_starts(fx)
    flags = ints([1, 0])

    def then(fx, args):
        fx.test.assertEqual([flags[i] for i in range(2)], [-1, 0])
        fx.test.assertEqual(vnt.VNTXgetnummipstarts(fx.env, fx.lp), 1)
    return (fx.env, fx.lp, flags), status_then(0, then)


def case_getmipstartindex(fx):
    with_starts(fx, ["first", "second"])
    return case_index("VNTXgetmipstartindex", "second", 1)(fx)


def case_getmipstartname(fx):
    with_starts(fx, ["first", "second"])
    return case_name("VNTXgetmipstartname", [20, 0, 1], ["first", "second"])(fx)


def case_getmipstarts(fx):
    with_starts(fx)
    count, surplus = IntPtr(), IntPtr()
    beg, ind, val, effort = IntArray(2), IntArray(3), DoubleArray(3), IntArray(2)

    def check(fx, args, res):
        fx.test.assertEqual((res, count.value(), surplus.value()), (0, 3, 0))
        fx.test.assertEqual([[a[i] for i in range(k)] for a, k in ((beg, 2), (ind, 3), (val, 3), (effort, 2))],
                            [[0, 2], [0, 1, 1], [1.0, 0.0, 1.0], [1, 1]])
    return (fx.env, fx.lp, count, beg, ind, val, effort, 3, surplus, 0, 1), check


def starts_count(n):
    return lambda fx, args: fx.test.assertEqual(vnt.VNTXgetnummipstarts(fx.env, fx.lp), n)


MIP_CASES = {
    "VNTXchgctype": case_chgctype,
    "VNTXgetctype": case_getctype,
    "VNTXgetnumbin": lambda fx: (typed(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXgetbestobjval": case_mip_value(4.0),
    "VNTXgetcutoff": case_mip_value(4.0),
    "VNTXgetmiprelgap": case_mip_value(0.0),
    "VNTXgetnodecnt": case_mip_count(1),
    "VNTXgetnodeleftcnt": case_mip_count(0),
    "VNTXgetnumcuts": case_getnumcuts,
    "VNTXgetmipitcnt": case_mip_count(0),
    "VNTXgetnodeint": case_mip_count(0),
    "VNTXgetsubstat": lambda fx: (mip_solved(fx), ((fx.env, fx.lp), result_is(0)))[1],
    "VNTXgetsubmethod": lambda fx: (mip_solved(fx), ((fx.env, fx.lp), result_is(vnt.VNT_ALG_NONE)))[1],
    "VNTXgetnumint": lambda fx: (typed(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXgetnumsemicont": lambda fx: (typed(fx), ((fx.env, fx.lp), result_is(0)))[1],
    "VNTXgetnumsemiint": lambda fx: (typed(fx), ((fx.env, fx.lp), result_is(0)))[1],
    "VNTXcopysos": lambda fx: ((fx.env, fx.lp, 1, 2, "1", ints([0]), ints([0, 1]), doubles([2, 1]), ["s"]),
                               status_then(0, lp_has("s: S1 ::  y : 1  x : 2"))),
    "VNTXaddsos": lambda fx: ((fx.env, fx.lp, 1, 2, "2", ints([0]), ints([0, 1]), doubles([1, 2]), []),
                              status_then(0, lp_has("s1: S2 ::  x : 1  y : 2"))),
    "VNTXdelsetsos": case_delsetsos,
    "VNTXgetnumsos": lambda fx: (with_sos(fx), ((fx.env, fx.lp), result_is(2)))[1],
    "VNTXgetsosindex": case_getsosindex,
    "VNTXgetsosname": case_getsosname,
    "VNTXcopyorder": case_copyorder,
    "VNTXgetsos": case_getsos,
    "VNTXgetsosinfeas": lambda fx: (with_sos(fx), case_infeas("VNTXgetsosinfeas", [0.5, 0.5], [0.5, 0.0])(fx))[1],
    "VNTXgetorder": case_getorder,
    "VNTXaddmipstarts": lambda fx: (typed(fx), ((fx.env, fx.lp, 1, 2, ints([0]), ints([0, 1]), doubles([1, 2]),
                                                 ints([1]), ["s"]), status_then(0, starts_count(1))))[1],
    "VNTXchgmipstarts": lambda fx: (with_starts(fx), ((fx.env, fx.lp, 1, ints([1]), 1, ints([0]), ints([0]),
                                                       doubles([5]), ints([2])), status_then(0, starts_count(2))))[1],
    "VNTXdelmipstarts": lambda fx: (with_starts(fx), ((fx.env, fx.lp, 0, 0), status_then(0, starts_count(1))))[1],
    "VNTXdelsetmipstarts": case_delsetmipstarts,
    "VNTXgetnummipstarts": lambda fx: (with_starts(fx), ((fx.env, fx.lp), result_is(2)))[1],
    "VNTXgetmipstartindex": case_getmipstartindex,
    "VNTXgetmipstartname": case_getmipstartname,
    "VNTXgetmipstarts": case_getmipstarts,
    "VNTXrefinemipstartconflictext": lambda fx: (with_starts(fx), (
        (fx.env, fx.lp, 0, 1, 1, doubles([1.0]), ints([0]), ints([0]), [vnt.VNT_CON_LINEAR]),
        status_then(0, starts_count(2))))[1],
}
CASES.update(MIP_CASES)


# The solution pool of the solved MIP fixture: the optimum 4 at x = 0, y = 2
# in slot 0, named "p1".
def case_pool_objval(fx):
    mip_solved(fx)
    v = DoublePtr()

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertAlmostEqual(v.value(), 4.0, places=9)
    return (fx.env, fx.lp, 0, v), check


def case_pool_meanobjval(fx):
    mip_solved(fx)
    v = DoublePtr()

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertGreaterEqual(v.value(), 4.0 - 1e-9)
    return (fx.env, fx.lp, v), check


def case_pool_range(name, want):
    def case(fx):
        mip_solved(fx)
        block = DoubleArray(len(want))
        return (fx.env, fx.lp, 0, block, 0, len(want) - 1), values_then(block, want)
    return case


def case_pool_solnname(fx):
    mip_solved(fx)
    out = [20]
    return (fx.env, fx.lp, out, 0), lambda fx, a, res: fx.test.assertEqual((res, out), (0, ["p1"]))


def case_pool_delset(fx):
    mip_solved(fx)
    flags = ints([1])

    def then(fx, args):
        fx.test.assertEqual(flags[0], 0)
    return (fx.env, fx.lp, flags), status_then(0, then)


# A range filter "r" over y on the typed fixture.
def with_filter(fx):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXaddsolnpoolrngfilter(fx.env, fx.lp, 0.0, 5.0, 1, ints([1]), doubles([1]), "r"), 0)


def filters_then(count):
    def then(fx, args):
        fx.test.assertEqual(vnt.VNTXgetsolnpoolnumfilters(fx.env, fx.lp), count)
    return then


def case_readcopysolnpoolfilters(fx):
    with_filter(fx)
    path = fx.path("f.flt")
    fx.test.assertEqual(vnt.VNTXfltwrite(fx.env, fx.lp, path), 0)
    fx.test.assertEqual(vnt.VNTXdelsolnpoolfilters(fx.env, fx.lp, 0, 0), 0)
    return (fx.env, fx.lp, path), status_then(0, filters_then(1))


def with_order(fx):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXcopyorder(fx.env, fx.lp, 2, ints([1, 0]), ints([5, 3]), ints([1, -1])), 0)


def case_readcopyorder(fx):
    with_order(fx)
    path = fx.path("o.ord")
    fx.test.assertEqual(vnt.VNTXordwrite(fx.env, fx.lp, path), 0)
    return (fx.env, fx.lp, path), status_then(0)


def case_readcopymipstarts(fx):
    with_starts(fx)
    path = fx.path("s.mst")
    fx.test.assertEqual(vnt.VNTXwritemipstarts(fx.env, fx.lp, path, 0, 1), 0)
    # The two starts of the file replace the problem's two starts.
    return (fx.env, fx.lp, path), status_then(0, starts_count(2))


def case_pool_filtertype(fx):
    with_filter(fx)
    cell = IntPtr()
    return (fx.env, fx.lp, cell, 0), lambda fx, a, res: fx.test.assertEqual((res, cell.value()), (0, 2))


def case_filter_read(name, kind):
    """A filter reader on the range filter "r" (kind 2) or on a diversity
    filter "d" over x with reference value 1 and no weights (kind 1)."""
    def case(fx):
        if kind == 2:
            with_filter(fx)
        else:
            typed(fx)
            fx.test.assertEqual(vnt.VNTXaddsolnpooldivfilter(fx.env, fx.lp, 0.0, 1.0, 1, ints([0]), None,
                                                             doubles([1]), "d"), 0)
        lo, up, count, surplus, got = DoublePtr(), DoublePtr(), IntPtr(), IntPtr(), IntPtr()
        ind, val, ref = IntArray(1), DoubleArray(1), DoubleArray(1)
        head = (fx.env, fx.lp) + ((got,) if name == "VNTXgetsolnpoolfilter" else ())
        refs = (ref,) if name != "VNTXgetsolnpoolrngfilter" else ()

        def check(fx, args, res):
            want = (0, 0.0, 5.0, 1, 1, 1.0) if kind == 2 else (0, 0.0, 1.0, 1, 0, 1.0)
            fx.test.assertEqual((res, lo.value(), up.value(), count.value(), ind[0], val[0]), want)
            fx.test.assertEqual(surplus.value(), 0)
            if kind == 1:
                fx.test.assertEqual(ref[0], 1.0)
            if head[2:]:
                fx.test.assertEqual(got.value(), kind)
        return head + (lo, up, count, ind, val) + refs + (1, surplus, 0), check
    return case


def case_populate(fx):
    typed(fx)
    fx.test.assertEqual(vnt.VNTXchgbds(fx.env, fx.lp, 1, ints([0]), "U", doubles([1])), 0)

    def then(fx, args):
        fx.test.assertGreaterEqual(vnt.VNTXgetsolnpoolnumsolns(fx.env, fx.lp), 1)
    return (fx.env, fx.lp), status_then(0, then)


def case_chgprobtypesolnpool(fx):
    mip_solved(fx)

    def then(fx, args):
        fx.test.assertEqual(vnt.VNTXgetprobtype(fx.env, fx.lp), 3)
    return (fx.env, fx.lp, 0, 3), status_then(0, then)


POOL_CASES = {
    "VNTXpopulate": case_populate,
    "VNTXchgprobtypesolnpool": case_chgprobtypesolnpool,
    "VNTXgetsolnpoolnumsolns": case_mip_count(1),
    "VNTXgetsolnpoolnumreplaced": lambda fx: (mip_solved(fx), ((fx.env, fx.lp), result_is(0)))[1],
    "VNTXgetsolnpoolmeanobjval": case_pool_meanobjval,
    "VNTXgetsolnpoolobjval": case_pool_objval,
    "VNTXgetsolnpoolx": case_pool_range("VNTXgetsolnpoolx", [0, 2]),
    "VNTXgetsolnpoolslack": lambda fx: (mip_solved(fx), ((fx.env, fx.lp, 0, DoubleArray(1), 0, 0),
                                                          status_then(0)))[1],
    # The model has no quadratic constraints: the empty range succeeds.
    "VNTXgetsolnpoolqconstrslack": lambda fx: (mip_solved(fx), ((fx.env, fx.lp, 0, DoubleArray(1), 0, -1),
                                                                 status_then(0)))[1],
    "VNTXgetsolnpoolsolnname": case_pool_solnname,
    "VNTXgetsolnpoolsolnindex": lambda fx: (mip_solved(fx), case_index("VNTXgetsolnpoolsolnindex", "p1", 0)(fx))[1],
    "VNTXdelsolnpoolsolns": lambda fx: (mip_solved(fx), ((fx.env, fx.lp, 0, 0), status_then(0)))[1],
    "VNTXdelsetsolnpoolsolns": case_pool_delset,
    "VNTXgetsolnpoolnumfilters": lambda fx: (with_filter(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXaddsolnpooldivfilter": lambda fx: (typed(fx), ((fx.env, fx.lp, 0.0, 1.0, 1, ints([0]), doubles([1]),
                                                          doubles([1]), "d"), status_then(0, filters_then(1))))[1],
    "VNTXaddsolnpoolrngfilter": lambda fx: (typed(fx), ((fx.env, fx.lp, 0.0, 5.0, 1, ints([1]), doubles([1]), "r"),
                                                          status_then(0, filters_then(1))))[1],
    "VNTXgetsolnpoolfiltertype": case_pool_filtertype,
    "VNTXgetsolnpoolrngfilter": case_filter_read("VNTXgetsolnpoolrngfilter", 2),
    "VNTXgetsolnpooldivfilter": case_filter_read("VNTXgetsolnpooldivfilter", 1),
    "VNTXgetsolnpoolfilter": case_filter_read("VNTXgetsolnpoolfilter", 2),
    "VNTXgetsolnpoolfiltername": lambda fx: (with_filter(fx), ((fx.env, fx.lp, [20], 0),
                                                                 lambda fx, a, res: fx.test.assertEqual(
                                                                     (res, a[2]), (0, ["r"]))))[1],
    "VNTXgetsolnpoolfilterindex": lambda fx: (with_filter(fx), case_index("VNTXgetsolnpoolfilterindex", "r", 0)(fx))[1],
    "VNTXdelsolnpoolfilters": lambda fx: (with_filter(fx), ((fx.env, fx.lp, 0, 0), status_then(0, filters_then(0))))[1],
    "VNTXdelsetsolnpoolfilters": lambda fx: (with_filter(fx), ((fx.env, fx.lp, ints([1])),
                                                                 status_then(0, filters_then(0))))[1],
    "VNTXreadcopyorder": case_readcopyorder,
    "VNTXreadcopymipstarts": case_readcopymipstarts,
    "VNTXordwrite": lambda fx: (with_order(fx), ((fx.env, fx.lp, fx.path("w.ord")), status_then(
        0, lambda fx, a: fx.test.assertIn("Priority Order", _written(fx, "w.ord", "ordwrite")))))[1],
    "VNTXwritemipstarts": lambda fx: (with_starts(fx), ((fx.env, fx.lp, fx.path("w.mst"), 0, 1), status_then(
        0, lambda fx, a: fx.test.assertIn("MIPStartEffortLevel", _written(fx, "w.mst", "writemipstarts")))))[1],
    "VNTXreadcopysolnpoolfilters": case_readcopysolnpoolfilters,
    "VNTXfltwrite": lambda fx: (with_filter(fx), ((fx.env, fx.lp, fx.path("w.flt")), status_then(
        0, lambda fx, a: fx.test.assertIn("RNGFILTER  r  0  5", _written(fx, "w.flt", "fltwrite")))))[1],
}
CASES.update(POOL_CASES)


# Indicator constraints: "ic: x = 1 -> y <= 2" on the fixture, with x made
# binary (an indicator's column is binary).
def binary_x(fx):
    fx.test.assertEqual(vnt.VNTXchgctype(fx.env, fx.lp, 1, ints([0]), "B"), 0)


def with_ind(fx):
    binary_x(fx)
    fx.test.assertEqual(vnt.VNTXaddindconstr(fx.env, fx.lp, 0, 0, 1, 2.0, "L", ints([1]), doubles([1.0]), "ic"), 0)


def case_indslackfromx(fx):
    with_ind(fx)
    out = DoubleArray(1)
    return (fx.env, fx.lp, doubles([1, 0.5]), out), \
        lambda fx, a, res: fx.test.assertEqual((res, out[0]), (0, 1.5))


def case_indinfeas(fx):
    with_ind(fx)
    out = DoubleArray(1)
    return (fx.env, fx.lp, doubles([1, 3]), out, 0, 0), \
        lambda fx, a, res: fx.test.assertEqual((res, out[0]), (0, 1.0))


def case_indname(fx):
    with_ind(fx)
    out = [20]
    return (fx.env, fx.lp, out, 0), lambda fx, a, res: fx.test.assertEqual((res, out), (0, ["ic"]))


def case_getindconstr(fx):
    with_ind(fx)
    iv, comp, cnt, sur = IntPtr(), IntPtr(), IntPtr(), IntPtr()
    rhs, sense, ind, val = DoublePtr(), bytearray(b"?"), IntArray(1), DoubleArray(1)

    def check(fx, a, res):
        fx.test.assertEqual((res, iv.value(), comp.value(), cnt.value(), rhs.value(), sense, ind[0], val[0]),
                            (0, 0, 0, 1, 2.0, bytearray(b"L"), 1, 1.0))
    return (fx.env, fx.lp, iv, comp, cnt, rhs, sense, ind, val, 1, sur, 0), check


def case_delindconstrs(fx):
    with_ind(fx)

    def then(fx, args):
        fx.test.assertEqual(vnt.VNTXgetnumindconstrs(fx.env, fx.lp), 0)
    return (fx.env, fx.lp, 0, 0), status_then(0, then)


IND_CASES = {
    "VNTXaddindconstr": lambda fx: (binary_x(fx), ((fx.env, fx.lp, 0, 1, 1, 2.0, "G", ints([1]), doubles([1.0]), "ic"),
                                                   status_then(0, lp_has("ic: x = 0 -> y >= 2"))))[1],
    "VNTXgetnumindconstrs": lambda fx: (with_ind(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXgetindconstr": case_getindconstr,
    "VNTXgetindconstrindex": lambda fx: (with_ind(fx), case_index("VNTXgetindconstrindex", "ic", 0)(fx))[1],
    "VNTXgetindconstrname": case_indname,
    # An indicator makes the problem a MIP, which has no solution yet.
    "VNTXgetindconstrslack": lambda fx: (with_ind(fx), ((fx.env, fx.lp, DoubleArray(1), 0, 0), status_then(1217)))[1],
    "VNTXindconstrslackfromx": case_indslackfromx,
    "VNTXgetindconstrinfeas": case_indinfeas,
    "VNTXdelindconstrs": case_delindconstrs,
}
CASES.update(IND_CASES)


# User cuts and lazy constraints on the fixture.
def with_cuts(fx):
    for add in (vnt.VNTXaddusercuts, vnt.VNTXaddlazyconstraints):
        fx.test.assertEqual(add(fx.env, fx.lp, 1, 2, doubles([3]), "L", ints([0]), ints([0, 1]), doubles([1.0, 2.0]),
                                ["k"]), 0)


def case_freecuts(name, count):
    def case(fx):
        with_cuts(fx)

        def then(fx, args):
            fx.test.assertEqual(getattr(vnt, count)(fx.env, fx.lp), 0)
        return (fx.env, fx.lp), status_then(0, then)
    return case


# The range name queries answer for a MIP: the fixture becomes one.
def case_cutnames(fx):
    with_cuts(fx)
    fx.test.assertEqual(vnt.VNTXchgprobtype(fx.env, fx.lp, 1), 0)
    out = [20, 0, 0]
    return (fx.env, fx.lp, out), lambda fx, args, res: fx.test.assertEqual((res, out), (0, ["k"]))


CUT_CASES = {
    "VNTXaddusercuts": lambda fx: ((fx.env, fx.lp, 1, 2, doubles([4]), "G", ints([0]), ints([0, 1]),
                                    doubles([5.0, 6.0]), ["uc"]), status_then(0, lp_has("uc: 5 x + 6 y >= 4"))),
    "VNTXaddlazyconstraints": lambda fx: ((fx.env, fx.lp, 1, 2, doubles([4]), "L", ints([0]), ints([0, 1]),
                                           doubles([5.0, 6.0]), []),
                                          status_then(0, lp_has("l1: 5 x + 6 y <= 4"))),
    "VNTEgetnumusercuts": lambda fx: (with_cuts(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTEgetnumlazyconstraints": lambda fx: (with_cuts(fx), ((fx.env, fx.lp), result_is(1)))[1],
    "VNTXfreeusercuts": case_freecuts("VNTXfreeusercuts", "VNTEgetnumusercuts"),
    "VNTXfreelazyconstraints": case_freecuts("VNTXfreelazyconstraints", "VNTEgetnumlazyconstraints"),
    "VNTPgetusercutname": case_cutnames,
    "VNTPgetlazyconstraintname": case_cutnames,
}
CASES.update(CUT_CASES)
# Quadratic constraints, read from an LP file into the fixture:
#   q1: x + x y <= 3,  q2: x^2 >= 1.
def with_qc(fx):
    path = fx.path("qc.lp")
    with open(path, "w") as f:
        f.write("Maximize\n obj: x + 2 y\nSubject To\n r0: x + y <= 4\n q1: x + [ x * y ] <= 3\n"
                "q2: [ x ^2 ] >= 1\nBounds\n x <= 10\n y <= 10\nEnd\n")
    fx.test.assertEqual(vnt.VNTXreadcopyprob(fx.env, fx.lp, path), 0)


def case_qc_point(name):
    # At x = 2, y = 1: slacks 3 - 4 = -1 and 1 - 4 = -3; infeasibilities 1 and 0.
    def case(fx):
        with_qc(fx)
        out = DoubleArray(2)
        args = (fx.env, fx.lp, doubles([2, 1]), out) + ((0, 1) if name == "VNTXgetqconstrinfeas" else ())
        want = [1, 0] if name == "VNTXgetqconstrinfeas" else [-1, -3]
        return args, values_then(out, want)
    return case


def case_qc_solution(name):
    # Without a solution the values are refused.
    def case(fx):
        with_qc(fx)
        return (fx.env, fx.lp, DoubleArray(2), 0, 1), result_is(1217)
    return case


def case_getqconstrname(fx):
    with_qc(fx)
    out = [16]

    def check(fx, args, res):
        fx.test.assertEqual((res, out), (0, ["q2"]))
    return (fx.env, fx.lp, out, 1), check


def case_addqconstr(fx):
    args = (fx.env, fx.lp, 1, 1, 3.0, "G", ints([1]), doubles([2]), ints([0]), ints([0]), doubles([1]), "cap")

    def check(fx, a, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual(vnt.VNTXgetnumqconstrs(fx.env, fx.lp), 1)
        out = DoubleArray(1)
        fx.test.assertEqual(vnt.VNTXqconstrslackfromx(fx.env, fx.lp, doubles([2, 1]), out), 0)
        fx.test.assertEqual(out[0], 3.0 - 6.0)  # 2 y + x^2 at (2, 1)
        # The empty str passes the character 0, which is not a sense.
        fx.test.assertEqual(vnt.VNTXaddqconstr(fx.env, fx.lp, 0, 1, 1.0, "", None, None, ints([0]), ints([0]),
                                               doubles([1]), None), 6002)
    return args, check


def case_getqconstr(fx):
    with_qc(fx)
    lin, quad, rhs, sense, out = IntPtr(), IntPtr(), DoublePtr(), bytearray(1), [1, 1]

    def check(fx, a, res):
        fx.test.assertEqual((res, lin.value(), quad.value(), rhs.value(), sense, out),
                            (0, 1, 1, 3.0, bytearray(b"L"), [[0], [1.0], [1], [0], [1.0]]))
    return (fx.env, fx.lp, lin, quad, rhs, sense, out, 0), check


QC_CASES = {
    "VNTXaddqconstr": case_addqconstr,
    "VNTXgetnumqconstrs": lambda fx: (with_qc(fx), ((fx.env, fx.lp), result_is(2)))[1],
    "VNTXdelqconstrs": lambda fx: (with_qc(fx), ((fx.env, fx.lp, 0, 0), status_then(0, lambda fx, a: (
        fx.test.assertEqual(vnt.VNTXgetnumqconstrs(fx.env, fx.lp), 1)))))[1],
    "VNTXgetqconstrindex": lambda fx: (with_qc(fx), case_index("VNTXgetqconstrindex", "q2", 1)(fx))[1],
    "VNTXgetqconstrname": case_getqconstrname,
    "VNTXgetqconstr": case_getqconstr,
    "VNTXqconstrslackfromx": case_qc_point("VNTXqconstrslackfromx"),
    "VNTXgetqconstrinfeas": case_qc_point("VNTXgetqconstrinfeas"),
    "VNTXgetqconstrslack": case_qc_solution("VNTXgetqconstrslack"),
    "VNTXgetxqxax": case_qc_solution("VNTXgetxqxax"),
}
CASES.update(QC_CASES)


# The indefiniteness certificate of Q = [[1, 2], [2, 1]] (minimization),
# read from an LP file: the 2x2 minor gives x = (2, -1) / sqrt(5).
def case_qpindefcertificate(fx):
    path = fx.path("qp.lp")
    with open(path, "w") as f:
        f.write("Minimize\n obj: x + [ x ^2 + 4 x * y + y ^2 ] / 2\nSubject To\n r0: x + y <= 4\nEnd\n")
    plain = DoubleArray(2)
    fx.test.assertEqual(vnt.VNTXqpindefcertificate(fx.env, fx.lp, plain), 5004)  # still the LP
    fx.test.assertEqual(vnt.VNTXreadcopyprob(fx.env, fx.lp, path), 0)
    out = DoubleArray(2)
    return (fx.env, fx.lp, out), values_then(out, [2 / 5 ** 0.5, -1 / 5 ** 0.5])


CASES["VNTXqpindefcertificate"] = case_qpindefcertificate


# The quadratic objective 1/2 [x y] Q [x y]' with Q = [[2, 1], [1, 4]].
def with_q(fx):
    fx.test.assertEqual(vnt.VNTXcopyquad(fx.env, fx.lp, ints([0, 2]), ints([2, 2]), ints([0, 1, 0, 1]),
                                         doubles([2, 1, 1, 4])), 0)


def case_getquad(fx):
    with_q(fx)
    cnt, beg, ind, val, sur = IntPtr(), IntArray(2), IntArray(4), DoubleArray(4), IntPtr()

    def check(fx, a, res):
        fx.test.assertEqual((res, cnt.value(), sur.value(), listed(beg, 2), listed(ind, 4), listed(val, 4)),
                            (0, 4, 0, [0, 2], [0, 1, 0, 1], [2.0, 1.0, 1.0, 4.0]))
    return (fx.env, fx.lp, cnt, beg, ind, val, 4, sur, 0, 1), check


def case_getqpcoef(fx):
    with_q(fx)
    v = DoublePtr()
    return (fx.env, fx.lp, 1, 0, v), lambda fx, a, res: fx.test.assertEqual((res, v.value()), (0, 1.0))


def case_probstats(fx):
    cells = [IntPtr() if (k < 33 or k > 62) else DoublePtr() for k in range(82)]

    def check(fx, a, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual([c.value() for c in cells[:9]], [3, 2, 2, 3, 6, 0, 1, 2, 0])
    return tuple([fx.env, fx.lp] + cells), check


def case_gethist(fx):
    hist = IntArray(3)
    # Every row of the fixture has two entries.
    return (fx.env, fx.lp, "r", hist), lambda fx, a, res: fx.test.assertEqual((res, listed(hist, 3)), (0, [0, 0, 3]))


QUAD_CASES = {
    "VNTXcopyquad": lambda fx: ((fx.env, fx.lp, ints([0, 1]), ints([1, 1]), ints([0, 1]), doubles([2, 4])),
                                status_then(0, lp_has("[ 2 x ^2 + 4 y ^2 ] / 2"))),
    "VNTXcopyqpsep": lambda fx: ((fx.env, fx.lp, doubles([6, 0])), status_then(0, lp_has("[ 6 x ^2 ] / 2"))),
    "VNTXchgqpcoef": lambda fx: (with_q(fx), ((fx.env, fx.lp, 0, 1, 3), status_then(
        0, lp_has("[ 2 x ^2 + 6 x * y + 4 y ^2 ] / 2"))))[1],
    "VNTXgetnumqpnz": lambda fx: (with_q(fx), ((fx.env, fx.lp), result_is(4)))[1],
    "VNTXgetnumquad": lambda fx: (with_q(fx), ((fx.env, fx.lp), result_is(2)))[1],
    "VNTXgetqpcoef": case_getqpcoef,
    "VNTXgetquad": case_getquad,
    "VNTEgetnumgconstrs": lambda fx: (with_ind(fx), ((fx.env, fx.lp, vnt.VNT_CON_INDICATOR), result_is(1)))[1],
    "VNTEgetprobstats": case_probstats,
    "VNTEgethist": case_gethist,
}
CASES.update(QUAD_CASES)


# Starts, bases, norms and files. The optimal basis of the fixture: x and y
# basic, r0 and r1 at their bounds, r2 basic.
OPT_CSTAT, OPT_RSTAT = [1, 1], [0, 0, 1]


def basis_then(solver="VNTXprimopt"):
    """After the call, the optimal basis is installed: it reads back, and the
    solver finds the optimum without an iteration."""
    def then(fx, args):
        c, r = IntArray(2), IntArray(3)
        fx.test.assertEqual(vnt.VNTXgetbase(fx.env, fx.lp, c, r), 0)
        fx.test.assertEqual(([c[k] for k in range(2)], [r[k] for k in range(3)]), (OPT_CSTAT, OPT_RSTAT))
        fx.test.assertEqual(getattr(vnt, solver)(fx.env, fx.lp), 0)
        fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 1)
        fx.test.assertEqual(vnt.VNTXgetitcnt(fx.env, fx.lp), 0)
    return then


def dnorms_of(fx):
    """The stored dual norms and their header, or the status."""
    count = IntPtr()
    st = vnt.VNTXgetdnorms(fx.env, fx.lp, None, None, count)
    if st:
        return st
    norms, head = DoubleArray(max(count.value(), 1)), IntArray(max(count.value(), 1))
    fx.test.assertEqual(vnt.VNTXgetdnorms(fx.env, fx.lp, norms, head, count), 0)
    return sorted((head[k], round(norms[k], 9)) for k in range(count.value()))


def with_dnorms(fx):
    # The basis with dual norms 2, 3, 4 for its three basic variables.
    return vnt.VNTXcopybasednorms(fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT), doubles([2, 3, 4]))


def case_copybasednorms(fx):
    def then(fx, args):
        basis_then("VNTXdualopt")(fx, args)
    return (fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT), doubles([2, 3, 4])), status_then(0, then)


def case_getbasednorms(fx):
    fx.test.assertEqual(with_dnorms(fx), 0)
    c, r, d = IntArray(2), IntArray(3), DoubleArray(3)

    def check(fx, args, res):
        fx.test.assertEqual(res, 0)
        fx.test.assertEqual(([c[k] for k in range(2)], [r[k] for k in range(3)]), (OPT_CSTAT, OPT_RSTAT))
        fx.test.assertEqual([d[k] for k in range(3)], [2.0, 3.0, 4.0])
    return (fx.env, fx.lp, c, r, d), check


def case_getdnorms(fx):
    fx.test.assertEqual(with_dnorms(fx), 0)
    norms, head, count = DoubleArray(3), IntArray(3), IntPtr()

    def check(fx, args, res):
        fx.test.assertEqual((res, count.value()), (0, 3))
        fx.test.assertEqual(sorted(norms[k] for k in range(3)), [2.0, 3.0, 4.0])
    return (fx.env, fx.lp, norms, head, count), check


def case_copydnorms(fx):
    fx.test.assertEqual(vnt.VNTXcopybase(fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT)), 0)
    return (fx.env, fx.lp, doubles([5, 6, 7]), ints([0, 1, -3]), 3), status_then(
        0, lambda fx, a: fx.test.assertEqual(dnorms_of(fx), [(-3, 7.0), (0, 5.0), (1, 6.0)]))


def case_killdnorms(fx):
    fx.test.assertEqual(with_dnorms(fx), 0)
    return (fx.lp,), status_then(None, lambda fx, a: fx.test.assertEqual(dnorms_of(fx), 1264))


def pnorms_of(fx):
    count = IntPtr()
    cn, rn = DoubleArray(2), DoubleArray(3)
    st = vnt.VNTXgetpnorms(fx.env, fx.lp, cn, rn, count)
    return st, [cn[k] for k in range(count.value())], [rn[k] for k in range(3)]


def case_copypnorms(fx):
    fx.test.assertEqual(vnt.VNTXcopybase(fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT)), 0)
    return (fx.env, fx.lp, doubles([2, 3]), doubles([4, 5, 6]), 2), status_then(
        0, lambda fx, a: fx.test.assertEqual(pnorms_of(fx), (0, [2.0, 3.0], [4.0, 5.0, 6.0])))


def case_getpnorms(fx):
    fx.test.assertEqual(vnt.VNTXcopybase(fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT)), 0)
    fx.test.assertEqual(vnt.VNTXcopypnorms(fx.env, fx.lp, doubles([2, 3]), doubles([4, 5, 6]), 2), 0)
    cn, rn, count = DoubleArray(2), DoubleArray(3), IntPtr()

    def check(fx, args, res):
        fx.test.assertEqual((res, count.value()), (0, 2))
        fx.test.assertEqual(([cn[k] for k in range(2)], [rn[k] for k in range(3)]), ([2.0, 3.0], [4.0, 5.0, 6.0]))
    return (fx.env, fx.lp, cn, rn, count), check


def case_killpnorms(fx):
    fx.test.assertEqual(vnt.VNTXcopybase(fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT)), 0)
    fx.test.assertEqual(vnt.VNTXcopypnorms(fx.env, fx.lp, doubles([2, 3]), doubles([4, 5, 6]), 2), 0)
    return (fx.lp,), status_then(None, lambda fx, a: fx.test.assertEqual(pnorms_of(fx)[0], 1264))


def case_getijdiv(fx):
    # r2: x - y >= 20 cannot hold with x <= 10: the dual simplex proves the
    # problem infeasible. The optimizers keep no diverging variable yet, so
    # the entry answers 1217 after clearing both cells to -1.
    fx.test.assertEqual(vnt.VNTXchgrhs(fx.env, fx.lp, 1, ints([2]), doubles([20])), 0)
    fx.test.assertEqual(vnt.VNTXdualopt(fx.env, fx.lp), 0)
    fx.test.assertEqual(vnt.VNTXgetstat(fx.env, fx.lp), 3)
    i, j = IntPtr(), IntPtr()
    i.assign(7)
    j.assign(7)
    return (fx.env, fx.lp, i, j), lambda fx, a, res: fx.test.assertEqual((res, i.value(), j.value()),
                                                                         (1217, -1, -1))


def values_of(block, n):
    return [round(block[k], 9) for k in range(n)]


def case_slackfromx(fx):
    slack = DoubleArray(3)
    # rhs - Ax at x = 3, y = 1: 4 - 4, 6 - 6, -2 - 2.
    return (fx.env, fx.lp, doubles([3, 1]), slack), lambda fx, a, res: fx.test.assertEqual(
        (res, values_of(slack, 3)), (0, [0.0, 0.0, -4.0]))


def case_djfrompi(fx):
    dj = DoubleArray(2)
    # c - A'pi with pi = (1, 0, 0): 1 - 1, 2 - 1.
    return (fx.env, fx.lp, doubles([1, 0, 0]), dj), lambda fx, a, res: fx.test.assertEqual(
        (res, values_of(dj, 2)), (0, [0.0, 1.0]))


def file_round_trip(write, read, name, marker):
    """write puts the solved fixture's basis or solution into a file; read
    installs it on a fresh copy of the problem, which then solves without an
    iteration."""
    def case(fx):
        solved(fx)
        path = fx.path(name)

        def then(fx, args):
            fx.test.assertIn(marker, _written(fx, name, write))
            lp = fx.new_problem("again")
            fx.load(lp)
            fx.test.assertEqual(getattr(vnt, read)(fx.env, lp, path), 0)
            fx.test.assertEqual(vnt.VNTXprimopt(fx.env, lp), 0)
            fx.test.assertEqual(vnt.VNTXgetitcnt(fx.env, lp), 0)
        if write.endswith("solnpool"):
            return (fx.env, fx.lp, -1, path), status_then(0, then)
        return (fx.env, fx.lp, path), status_then(0, then)
    return case


def case_read_file(write, name):
    def case(fx):
        solved(fx)
        path = fx.path(name)
        fx.test.assertEqual(getattr(vnt, write)(fx.env, fx.lp, path), 0)
        lp = fx.new_problem("again")
        fx.load(lp)
        return (fx.env, lp, path), status_then(0, lambda fx, a: (
            fx.test.assertEqual(vnt.VNTXprimopt(fx.env, lp), 0),
            fx.test.assertEqual(vnt.VNTXgetitcnt(fx.env, lp), 0)))
    return case


def case_solwritesolnpoolall(fx):
    solved(fx)
    return (fx.env, fx.lp, fx.path("all.sol")), status_then(
        0, lambda fx, a: fx.test.assertIn("<", _written(fx, "all.sol", "solwritesolnpoolall")))


CASES.update({
    "VNTXprimopt": case_optimizer("VNTXprimopt"),
    "VNTXcopybase": lambda fx: ((fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT)), status_then(0, basis_then())),
    "VNTXcopystart": lambda fx: ((fx.env, fx.lp, ints(OPT_CSTAT), ints(OPT_RSTAT), None, None, None, None),
                                 status_then(0, basis_then())),
    "VNTXcopybasednorms": case_copybasednorms,
    "VNTXgetbasednorms": case_getbasednorms,
    "VNTXgetdnorms": case_getdnorms,
    "VNTXcopydnorms": case_copydnorms,
    "VNTXkilldnorms": case_killdnorms,
    "VNTXgetpnorms": case_getpnorms,
    "VNTXcopypnorms": case_copypnorms,
    "VNTXkillpnorms": case_killpnorms,
    "VNTXgetijdiv": case_getijdiv,
    "VNTXslackfromx": case_slackfromx,
    "VNTXdjfrompi": case_djfrompi,
    # The library has no quadratic objectives yet: on an LP the entry answers 5004.
    "VNTXqpdjfrompi": lambda fx: ((fx.env, fx.lp, doubles([0, 0, 0]), doubles([0, 0]), DoubleArray(2)),
                                  status_then(5004)),
    "VNTXmbasewrite": file_round_trip("VNTXmbasewrite", "VNTXreadcopybase", "b.bas", " XL x  r0"),
    "VNTXsolwrite": file_round_trip("VNTXsolwrite", "VNTXreadcopysol", "s.sol", "<variable"),
    "VNTXsolwritesolnpool": file_round_trip("VNTXsolwritesolnpool", "VNTXreadcopysol", "p.sol", "<variable"),
    "VNTXsolwritesolnpoolall": case_solwritesolnpoolall,
    "VNTXreadcopybase": case_read_file("VNTXmbasewrite", "r.bas"),
    "VNTXreadcopysol": case_read_file("VNTXsolwrite", "r.sol"),
})


def solved_then(args_of, check):
    """A case on the solved fixture: args_of(fx) gives the arguments."""
    def case(fx):
        solved(fx)
        return args_of(fx), check
    return case


def status_values(block, n, status, want):
    def check(fx, args, res):
        fx.test.assertEqual((res, [round(block[k], 9) + 0.0 for k in range(n)]), (status, want))
    return check


# Basis inverse of the optimal basis (x, y, slack of r2): row 0 of B^-1 is
# (1.5, -0.5, 0), column 0 is (1.5, -0.5, 2).


def binv_case(name, arg, n, want):
    def case(fx):
        solved(fx)
        block = DoubleArray(n) if arg is not None else doubles([1, 0, 0])
        args = (fx.env, fx.lp, arg, block) if arg is not None else (fx.env, fx.lp, block)
        return args, status_values(block, n, 0, want)
    return case


def case_ranges(name, begin, end, arrays, want):
    def case(fx):
        solved(fx)
        blocks = [DoubleArray(end - begin + 1) for _ in range(arrays)]
        def check(fx, args, res):
            got = [b[k] for b in blocks for k in range(end - begin + 1)]
            fx.test.assertEqual(res, 0)
            for g, w in zip(got, want):
                fx.test.assertAlmostEqual(g, w, places=8, msg="%s: %r against %r" % (name, got, want))
        return (fx.env, fx.lp, begin, end) + tuple(blocks), check
    return case


def case_getbhead(fx):
    solved(fx)
    head, x = IntArray(3), DoubleArray(3)
    return (fx.env, fx.lp, head, x), lambda fx, a, res: fx.test.assertEqual(
        (res, [head[k] for k in range(3)], values_of(x, 3)), (0, [0, 1, -3], [3.0, 1.0, 4.0]))


def case_getijrow(fx):
    solved(fx)
    cell = IntPtr()
    return (fx.env, fx.lp, 2, -1, cell), lambda fx, a, res: fx.test.assertEqual((res, cell.value()), (0, 2))


def vector_of(fx, lp, query, n):
    block = DoubleArray(n)
    fx.test.assertEqual(getattr(vnt, query)(fx.env, lp, block, 0, n - 1), 0)
    return [block[k] for k in range(n)]


def case_perwrite(query, n, low, high):
    """The perturbed copy, read back from its SAV file, differs from the
    problem in the vector that query reads, by low..high per entry and not
    everywhere by 0; the problem itself is unchanged. Epsilon is passed as
    the int 1."""
    def case(fx):
        before = vector_of(fx, fx.lp, query, n)
        path = fx.path("perturbed.sav")

        def then(fx, args):
            fx.test.assertEqual(vector_of(fx, fx.lp, query, n), before)
            copy = fx.new_problem("copy")
            fx.test.assertEqual(vnt.VNTXreadcopyprob(fx.env, copy, path, "SAV"), 0)
            moved = [a - b for a, b in zip(vector_of(fx, copy, query, n), before)]
            fx.test.assertTrue(all(low <= d <= high for d in moved), moved)
            fx.test.assertTrue(any(moved), moved)
        return (fx.env, fx.lp, path, 1), status_then(0, then)
    return case


def basis_of(fx):
    c, r = IntArray(2), IntArray(3)
    fx.test.assertEqual(vnt.VNTXgetbase(fx.env, fx.lp, c, r), 0)
    return [c[k] for k in range(2)], [r[k] for k in range(3)]


def case_mdleave(fx):
    # x and y are basic in the optimal basis: down and up receive one estimate
    # each, the same as a call that asks for one side only.
    solved(fx)
    down, up = doubles([-7, -7, -7]), doubles([-7, -7, -7])

    def then(fx, args):
        fx.test.assertTrue(all(down[k] >= 0 and up[k] >= 0 for k in range(2)), (values_of(down, 3), values_of(up, 3)))
        fx.test.assertEqual((down[2], up[2]), (-7.0, -7.0))
        alone = DoubleArray(2)
        fx.test.assertEqual(vnt.VNTXmdleave(fx.env, fx.lp, ints([0, 1]), 2, None, alone), 0)
        fx.test.assertEqual(values_of(alone, 2), values_of(up, 2))
    return (fx.env, fx.lp, ints([0, 1]), 2, down, up), status_then(0, then)


def case_pivotin(fx):
    # The slack of r0 enters the optimal basis, where it was at its bound.
    solved(fx)
    return (fx.env, fx.lp, ints([0]), 1), status_then(
        0, lambda fx, a: fx.test.assertEqual(basis_of(fx)[1][0], 1))


def case_pivotout(fx):
    # x, basic at 3, fixed there: it leaves the basis.
    solved(fx)
    fx.test.assertEqual(vnt.VNTXchgbds(fx.env, fx.lp, 1, ints([0]), "B", doubles([3])), 0)
    return (fx.env, fx.lp, ints([0]), 1), status_then(
        0, lambda fx, a: fx.test.assertNotEqual(basis_of(fx)[0][0], 1))


def case_presolved(fx, args_of, check):
    # Presolve finds nothing to remove in the fixture: no presolved problem.
    fx.test.assertEqual(vnt.VNTXpresolve(fx.env, fx.lp, 2), 0)
    return args_of(fx), check


def no_reduced(args_of):
    return lambda fx: case_presolved(fx, args_of, status_then(1103))


def case_getredlp(fx):
    h = LPPtr()
    return case_presolved(fx, lambda fx: (fx.env, fx.lp, h),
                          lambda fx, a, res: fx.test.assertEqual((res, h.value()), (0, None)))


def case_getprestat(fx):
    st, pc, pr = IntPtr(), IntArray(2), IntArray(3)
    st.assign(7)
    return case_presolved(fx, lambda fx: (fx.env, fx.lp, st, pc, pr, None, None),
                          lambda fx, a, res: fx.test.assertEqual((res, st.value()), (0, 0)))


def case_basicpresolve(fx):
    # r0 and r1 bound x by 4 and y by 2; the problem keeps its own bounds.
    lo, hi, rs = DoubleArray(2), DoubleArray(2), IntArray(3)

    def check(fx, a, res):
        fx.test.assertEqual((res, lo[0], lo[1], hi[0], hi[1]), (0, 0.0, 0.0, 4.0, 2.0))
        ub = DoubleArray(2)
        fx.test.assertEqual(vnt.VNTXgetub(fx.env, fx.lp, ub, 0, 1), 0)
        fx.test.assertEqual((ub[0], ub[1]), (10.0, 10.0))
    return (fx.env, fx.lp, lo, hi, rs), check


def case_preslvwrite(fx):
    # Presolve solves the fixture outright: no reduced problem, no file and
    # offset 0.
    off = DoublePtr()

    def check(fx, a, res):
        fx.test.assertEqual((res, off.value()), (1103, 0.0))
        fx.test.assertFalse(os.path.exists(fx.path("p.sav")))
    return (fx.env, fx.lp, fx.path("p.sav"), off), check


def case_getprotected(fx):
    fx.test.assertEqual(vnt.VNTXcopyprotected(fx.env, fx.lp, 1, ints([1])), 0)
    cnt, ind, sur = IntPtr(), IntArray(2), IntPtr()
    return (fx.env, fx.lp, cnt, ind, 2, sur), lambda fx, a, res: fx.test.assertEqual(
        (res, cnt.value(), ind[0], sur.value()), (0, 1, 1, 1))


CASES.update({
    "VNTXgetbhead": case_getbhead,
    "VNTXbinvcol": binv_case("VNTXbinvcol", 0, 3, [1.5, -0.5, 2.0]),
    "VNTXbinvrow": binv_case("VNTXbinvrow", 0, 3, [1.5, -0.5, 0.0]),
    "VNTXbinvacol": binv_case("VNTXbinvacol", 0, 3, [1.0, 0.0, 0.0]),
    "VNTXbinvarow": binv_case("VNTXbinvarow", 0, 2, [1.0, 0.0]),
    "VNTXftran": binv_case("VNTXftran", None, 3, [1.5, -0.5, 2.0]),
    "VNTXbtran": binv_case("VNTXbtran", None, 3, [1.5, -0.5, 0.0]),
    "VNTXgetijrow": case_getijrow,
    # An optimal LP has no ray and no certificate: the entries' statuses.
    "VNTXgetray": solved_then(lambda fx: (fx.env, fx.lp, DoubleArray(2)), status_then(1254)),
    "VNTXdualfarkas": solved_then(lambda fx: (fx.env, fx.lp, DoubleArray(3), DoublePtr()), status_then(1265)),
    "VNTXgetobjoffset": solved_then(lambda fx: (fx.env, fx.lp, DoublePtr()), status_then(0)),
    # Ranges of the optimal basis (x = 3, y = 1 basic with the slack of r2).
    "VNTXrhssa": case_ranges("VNTXrhssa", 0, 2, 2, [2.0, 4.0, -1e20, 6.0, 10.0, 2.0]),
    "VNTXobjsa": case_ranges("VNTXobjsa", 0, 1, 2, [0.666666667, 1.0, 2.0, 3.0]),
    "VNTXboundsa": case_ranges("VNTXboundsa", 0, 0, 4, [-1e20, 3.0, 3.0, 1e20]),

    # The fixture is feasible: FeasOpt finds nothing to relax (status 23).
    "VNTXfeasopt": lambda fx: ((fx.env, fx.lp, doubles([1.0, 1.0, 1.0]), None, None, None),
                               status_then(0, lambda fx, a: fx.test.assertEqual(
                                   vnt.VNTXgetstat(fx.env, fx.lp), 23))),
    "VNTXfeasoptext": lambda fx: ((fx.env, fx.lp, 1, 2, doubles([1.0]), ints([0]), ints([0, 2]), [3, 3]),
                                  status_then(0, lambda fx, a: fx.test.assertEqual(
                                      vnt.VNTXgetstat(fx.env, fx.lp), 23))),

    # The fixture is feasible: the refiner answers "conflict feasible" (30)
    # and keeps no conflict.
    "VNTXrefineconflict": lambda fx: ((fx.env, fx.lp, IntPtr(), IntPtr()),
                                      status_then(0, lambda fx, a: fx.test.assertEqual(
                                          vnt.VNTXgetstat(fx.env, fx.lp), 30))),
    "VNTXrefineconflictext": lambda fx: ((fx.env, fx.lp, 1, 1, doubles([1.0]), ints([0]), ints([0]), [3]),
                                         status_then(0, lambda fx, a: fx.test.assertEqual(
                                             vnt.VNTXgetstat(fx.env, fx.lp), 30))),
    "VNTXgetconflict": lambda fx: ((fx.env, fx.lp, IntPtr(), None, None, IntPtr(), None, None, IntPtr()),
                                   status_then(1719)),
    "VNTXgetconflictext": lambda fx: ((fx.env, fx.lp, IntArray(1), 0, 0), status_then(1719)),
    # Without a conflict there is no file to write.
    "VNTXclpwrite": lambda fx: ((fx.env, fx.lp, fx.path("c.lp")), status_then(1719)),

    # Tuning with the scaling parameter (1034) fixed at 1: the call ends
    # complete and leaves the fixed value in force; the set form tunes the
    # fixture written to a file.
    "VNTXtuneparam": lambda fx: ((fx.env, fx.lp, 1, ints([1034]), ints([1]), 0, None, None, 0, None, [], IntPtr()),
                                 status_then(0, tuned_with_scaling)),
    "VNTXtuneparamprobset": lambda fx: ((fx.env, 1, [fx.lp_file()], [], 1, ints([1034]), ints([1]), 0, None, None,
                                         0, None, [], IntPtr()), status_then(0, tuned_with_scaling)),

    "VNTXmdleave": case_mdleave,
    "VNTXpivotin": case_pivotin,
    "VNTXpivotout": case_pivotout,
    "VNTXpperwrite": case_perwrite("VNTXgetub", 2, 0, 2),
    "VNTXdperwrite": case_perwrite("VNTXgetobj", 2, -7, 7),
    "VNTXpivot": lambda fx: ((fx.env, fx.lp, 0, -1, 0), status_then(0)),
    "VNTXpresolve": lambda fx: ((fx.env, fx.lp, 2), status_then(0)),
    "VNTXfreepresolve": lambda fx: case_presolved(fx, lambda fx: (fx.env, fx.lp), status_then(0)),
    "VNTXgetredlp": case_getredlp,
    "VNTXgetprestat": case_getprestat,
    "VNTXbasicpresolve": case_basicpresolve,
    "VNTXpreslvwrite": case_preslvwrite,
    "VNTXcopyprotected": lambda fx: ((fx.env, fx.lp, 1, ints([1])), status_then(0)),
    "VNTXgetprotected": case_getprotected,
    "VNTXcrushx": no_reduced(lambda fx: (fx.env, fx.lp, doubles([3, 1]), DoubleArray(2))),
    "VNTXuncrushx": no_reduced(lambda fx: (fx.env, fx.lp, DoubleArray(2), DoubleArray(2))),
    "VNTXcrushpi": no_reduced(lambda fx: (fx.env, fx.lp, DoubleArray(3), DoubleArray(3))),
    "VNTXuncrushpi": no_reduced(lambda fx: (fx.env, fx.lp, DoubleArray(3), DoubleArray(3))),
    "VNTXqpuncrushpi": lambda fx: case_presolved(
        fx, lambda fx: (fx.env, fx.lp, DoubleArray(3), DoubleArray(3), DoubleArray(2)), status_then(5004)),
    "VNTXcrushform": no_reduced(lambda fx: (fx.env, fx.lp, 2, ints([0, 1]), doubles([1, 2]), IntPtr(),
                                            DoublePtr(), IntArray(2), DoubleArray(2))),
    # Without a presolved problem the changes go to the problem itself.
    "VNTXprechgobj": lambda fx: ((fx.env, fx.lp, 1, ints([0]), doubles([5])), status_then(0, lp_has("5 x + 2 y"))),
    "VNTXpreaddrows": lambda fx: ((fx.env, fx.lp, 1, 2, doubles([9]), "L", ints([0]), ints([0, 1]), doubles([1, 1]),
                                   ["p"]), status_then(0, lp_has("p:  x + y <= 9"))),
    "VNTXuncrushform": no_reduced(lambda fx: (fx.env, fx.lp, 1, ints([0]), doubles([1]), IntPtr(),
                                              DoublePtr(), IntArray(2), DoubleArray(2))),
})

# Rows that an earlier part of the table already tests on its own.
ELSEWHERE = set("""VNTXsetintparam VNTXsetlongparam VNTXsetdblparam VNTXsetstrparam VNTXgetintparam
VNTXgetlongparam VNTXgetdblparam VNTXgetstrparam VNTXinfointparam VNTXinfolongparam VNTXinfodblparam
VNTXinfostrparam VNTXgetparamname VNTXgetparamnum VNTXgetparamtype VNTXreadcopyparam VNTXwriteparam
VNTXgetchgparam VNTXgettime VNTXversion VNTXopenVANTO VNTXcloseVANTO VNTXgetchannels VNTXgeterrorstring
VNTXsetterminate VNTXaddfuncdest VNTXdelfuncdest VNTXsetlpcallbackfunc VNTXsetnetcallbackfunc
VNTXsettuningcallbackfunc VNTXgetcallbackinfo""".split())
# The network entries need a network problem, which only the test build's
# probe entries make: test_network tests them.
ELSEWHERE |= set(["VNTXcopynettolp", "VNTNETextract"])
# The MIP callback setters, queries and actions need a running search (or a
# live callback context): test_mipcallbacks tests them.
ELSEWHERE |= set(r[0] for r in DECL["WRAPPERS"]
                 if re.match(r"VNTXset\w+callbackfunc$", r[0]) or r[3][0][0] == "cbstruct live")


def refusals(kind):
    """Values a conversion refuses: (value, exception, own message or None)."""
    conv = kind.split()
    k = conv[0]
    if k == "handle":
        other = "_p_vntenv" if conv[1] != "_p_vntenv" else "_p_vntlp"
        return [(1.5, TypeError, None), ("text", TypeError, None), (other, TypeError, None)]
    if k == "slot":
        return [(5, TypeError, None), (IntPtr(), TypeError, None)]
    if k == "int":
        return [(2 ** 31, OverflowError, None), (1.0, TypeError, None)]
    if k == "double":
        return [("2", TypeError, None)]
    if k == "long":
        # Beyond 64 bits is a TypeError, not an OverflowError.
        return [(2 ** 64, TypeError, None), (1.0, TypeError, None)]
    if k == "cstring":
        return [(5, TypeError, None), (["L"], TypeError, None)]
    if k == "string":
        return [(5, TypeError, "not a string"), (None, TypeError, "not a string")]
    if k == "char":
        return [(5, TypeError, "not a string"), (None, TypeError, "not a string")]
    if k == "string_list":
        return [(("a",), TypeError, "not a list"), ([1], TypeError, "list must contain strings")]
    if k == "byte_list":
        return [(("a",), TypeError, "not a list"), (["a"] * 64, TypeError, "list must contain integers")]
    if k in ("chars_out", "char_out"):
        # Immutable text would be written into: refused like any non-buffer.
        return [("text" * 16, TypeError, None), (b"text" * 16, TypeError, None), (IntArray(64), TypeError, None)]
    if k == "address":
        return [("x", TypeError, None), (12345678, TypeError, None)]
    if k == "matrix":
        return [(5, TypeError, None), ([0, 0], TypeError, None)]
    if k.startswith("out_"):
        shapes = {"out_char_range": "[begin, end]", "out_string_list": "[storespace, begin, end]",
                  "out_sparse": "[matspace, begin, end]", "out_qconstr": "[linspace, quadspace]"}
        found = [("text", TypeError, "not a list"), ((20,), TypeError, "not a list")]
        if k in shapes:
            found += [([0], TypeError, "input list must be " + shapes[k]),
                      (["a"] * len(shapes[k].split(",")), TypeError, "input list must contain only integers")]
        return found
    raise AssertionError("no refusal values for %s" % kind)


class EveryWrapper(unittest.TestCase):
    def test_every_row_has_a_case(self):
        missing = sorted(set(ROWS) - set(CASES) - ELSEWHERE)
        self.assertEqual(missing, [])
        self.assertEqual(sorted(set(CASES) - set(ROWS)), [])

    def run_case(self, name):
        fx = Fixture(self)
        if name == "VNTXreadcopyprob":
            with open(fx.path("m.lp"), "w") as f:
                f.write("Minimize\n obj: a + b\nSubject To\n c0: a + b >= 1\nEnd\n")
        args, check = CASES[name](fx)
        res = getattr(vnt, name)(*args)
        check(fx, args, res)

    def test_success_cases(self):
        for name in sorted(CASES):
            with self.subTest(name=name) if hasattr(self, "subTest") else _Null():
                self.run_case(name)

    def test_each_argument_is_refused_with_its_message(self):
        for name in sorted(CASES):
            row = ROWS[name]
            for i, (conv, label, ctype) in enumerate(row[3]):
                for value, exc, msg in refusals(conv):
                    fx = Fixture(self)
                    args, _ = CASES[name](fx)
                    args = list(args) + [None] * (len(row[3]) - len(args))
                    if value in ("_p_vntenv", "_p_vntlp"):
                        value = fx.env if value == "_p_vntenv" else fx.lp
                    args[i] = value
                    before = fx.lp_text()
                    with self.assertRaises(exc) as cm:
                        getattr(vnt, name)(*args)
                    want = msg or "in method '%s', argument %s of type '%s'" % (name, label, ctype)
                    self.assertEqual(str(cm.exception), want, "%s argument %d" % (name, i + 1))
                    self.assertEqual(fx.lp_text(), before, "%s changed the problem" % name)


class Departures(unittest.TestCase):
    """What the wrappers do beyond the plain frame."""

    def setUp(self):
        self.fx = Fixture(self)

    def test_createprob_without_name(self):
        st = IntPtr()
        self.assertIsNone(vnt.VNTXcreateprob(self.fx.env, st, None))
        self.assertEqual(st.value(), 1004)

    def test_objsen_returns_the_status_of_the_entry(self):
        # A refusal is the status and changes nothing; a good sense is 0.
        self.assertEqual(vnt.VNTXchgobjsen(self.fx.env, None, -1), vnt.VNTERR_NO_PROBLEM)
        self.assertEqual(vnt.VNTXchgobjsen(self.fx.env, self.fx.lp, 7), vnt.VNTERR_BAD_ARGUMENT)
        self.assertEqual(vnt.VNTXchgobjsen(self.fx.env, self.fx.lp, 1), 0)
        self.assertIn("Minimize", self.fx.lp_text())

    def test_null_texts_and_arrays_reach_the_library(self):
        fx = self.fx
        cases = [
            (vnt.VNTXchgsense, (fx.env, fx.lp, 0, None, ""), 0),
            (vnt.VNTXchgsense, (fx.env, fx.lp, 1, ints([0]), ""), 1004),  # "" passes null
            (vnt.VNTXchgbds, (fx.env, fx.lp, 1, ints([0]), None, doubles([1])), 1004),
            (vnt.VNTXchgrngval, (fx.env, fx.lp, 0, 0, fx.dblock([1])), 1004),
            (vnt.VNTXwriteprob, (fx.env, fx.lp, None), 1421),
            (vnt.VNTXwriteprob, (fx.env, fx.lp, fx.path("a.lp"), "NOPE"), 1424),
            (vnt.VNTXchgrowname, (fx.env, fx.lp, 1, ints([0]), []), 1004),
            (vnt.VNTXchgrowname, (fx.env, fx.lp, 0, None, []), 0),
            (vnt.VNTXdelrows, (fx.env, fx.lp, 0, 3), 1200),
            (vnt.VNTXgetprobtype, (fx.env, None), -1),
        ]
        for fn, args, want in cases:
            self.assertEqual(fn(*args), want, fn.__name__)

    def test_basis_and_perturbed_write_failures_are_statuses(self):
        # (solve first, wrapper, arguments after env and lp, status)
        fx = self.fx
        cases = [
            (False, vnt.VNTXpivotin, (ints([0]), 1), 1262),  # no basis yet
            (False, vnt.VNTXpivotout, (ints([0]), 1), 1262),
            (False, vnt.VNTXdperwrite, (None, 1e-6), 1421),
            (False, vnt.VNTXpperwrite, (fx.path("no/such/dir.sav"), 1e-6), 1422),
            (True, vnt.VNTXpivotin, (ints([3]), 1), 1203),
            (True, vnt.VNTXpivotin, (None, 1), 1004),
            (True, vnt.VNTXpivotin, (ints([0, 1, 2, 0]), 4), 1003),
            (True, vnt.VNTXpivotout, (ints([0]), 1), 1221),  # x is not fixed
            (True, vnt.VNTXpivotout, (None, 1), 1004),
            (True, vnt.VNTXmdleave, (ints([5]), 1, None, None), 1201),
            (True, vnt.VNTXmdleave, (None, 1, None, None), 1004),
            (True, vnt.VNTXmdleave, (None, -1, None, None), 1003),
        ]
        before = fx.lp_text()
        for first, fn, tail, want in cases:
            if first:
                solved(fx)
            self.assertEqual(fn(fx.env, fx.lp, *tail), want, "%s%r" % (fn.__name__, tail))
        self.assertEqual(fx.lp_text(), before)
        self.assertEqual(basis_of(fx), (OPT_CSTAT, OPT_RSTAT))

    def test_file_type_is_optional(self):
        fx = self.fx
        path = fx.path("model.mps")
        self.assertEqual(vnt.VNTXwriteprob(fx.env, fx.lp, path, "MPS"), 0)
        for extra in ((), (None,), ("MPS",)):
            lp = fx.new_problem("read")
            self.assertEqual(vnt.VNTXreadcopyprob(fx.env, lp, path, *extra), 0)
            out = fx.path("back.lp")
            self.assertEqual(vnt.VNTXwriteprob(fx.env, lp, out, "LP"), 0)
            with open(out) as f:
                self.assertIn("r2:", f.read())
        self.assertNotEqual(vnt.VNTXreadcopyprob(fx.env, fx.lp, path, "LP"), 0)  # not LP text
        with self.assertRaises(TypeError):
            vnt.VNTXreadcopyprob(fx.env, fx.lp)
        with self.assertRaises(TypeError):
            vnt.VNTXwriteprob(fx.env, fx.lp, path, "MPS", None)

    def test_short_inputs_are_refused_before_the_call(self):
        # Texts, name lists and blocks shorter than the count paired with them
        # would be read past their end.
        fx = self.fx
        m1 = fx.matrix([[[0, 1], [5.0, 6.0]]], 1)
        cases = [
            (vnt.VNTXchgbds, (fx.env, fx.lp, 2, ints([0, 1]), "L", doubles([1, 2])), "5", "char const *"),
            (vnt.VNTXchgbds, (fx.env, fx.lp, 2, ints([0]), "LU", doubles([1, 2])), "4", "int const *"),
            (vnt.VNTXchgsense, (fx.env, fx.lp, 2, ints([0, 1]), "L"), "5", "char const *"),
            (vnt.VNTXnewrows, (fx.env, fx.lp, 2, fx.dblock([1]), "", 0, []), "4", "double const *"),
            (vnt.VNTXnewcols, (fx.env, fx.lp, 2, 0, 0, 0, "", ["a"]), "8", "char **"),
            (vnt.VNTXaddrows, (fx.env, fx.lp, 0, 2, 2, 0, "", m1, [], []), "8", "int const *"),
            (vnt.VNTXaddrows, (fx.env, fx.lp, 0, 1, 3, 0, "", m1, [], []), "8", "int const *"),
            (vnt.VNTXcopylpwnames, (fx.env, fx.lp, 2, 3, 1, None, None, "", None, None, None, None, None,
                                    None, None, ["x"], []), "16", "char **"),
        ]
        before = fx.lp_text()
        for fn, args, label, ctype in cases:
            with self.assertRaises(IndexError) as cm:
                fn(*args)
            self.assertEqual(str(cm.exception),
                             "in method '%s', argument %s of type '%s'" % (fn.__name__, label, ctype))
        self.assertEqual(fx.lp_text(), before)
        # Output arrays of a fixed size.
        for args, label, ctype in (((DoubleArray(25), IntArray(10)), "4", "double *"),
                                   ((DoubleArray(26), IntArray(9)), "5", "int *")):
            with self.assertRaises(IndexError) as cm:
                vnt.VNTEgetqualitymetrics(fx.env, fx.lp, -1, *args)
            self.assertEqual(str(cm.exception),
                             "in method 'VNTEgetqualitymetrics', argument %s of type '%s'" % (label, ctype))
        # A longer input passes; its surplus is not read.
        self.assertEqual(vnt.VNTXchgsense(fx.env, fx.lp, 1, ints([0, 1]), "GL"), 0)
        self.assertIn("x + y >= 4", fx.lp_text())

    def test_lengths_the_problem_gives(self):
        # Arrays of one value per column or row, or per stored norm: a block
        # the module made that is shorter is refused before the call.
        fx = self.fx
        self.assertEqual(with_dnorms(fx), 0)
        self.assertEqual(vnt.VNTXcopypnorms(fx.env, fx.lp, doubles([2, 3]), doubles([4, 5, 6]), 2), 0)
        c, r = ints(OPT_CSTAT), ints(OPT_RSTAT)
        cases = [
            (vnt.VNTXcopybase, (c, ints([1])), "4", "int const *"),
            (vnt.VNTXcopybase, (ints([1]), r), "3", "int const *"),
            (vnt.VNTXgetbase, (IntArray(2), IntArray(2)), "4", "int *"),
            (vnt.VNTXcopystart, (None, None, None, doubles([0, 0]), None, None), "6", "double const *"),
            (vnt.VNTXcopystart, (c, r, None, None, DoubleArray(1), None), "7", "double const *"),
            (vnt.VNTXcopybasednorms, (c, r, doubles([1, 1])), "5", "double const *"),
            (vnt.VNTXgetbasednorms, (None, None, DoubleArray(2)), "5", "double *"),
            (vnt.VNTXgetdnorms, (DoubleArray(3), IntArray(2), IntPtr()), "4", "int *"),
            (vnt.VNTXgetdnorms, (DoubleArray(2), None, IntPtr()), "3", "double *"),
            (vnt.VNTXcopydnorms, (doubles([1, 2]), ints([0, 1, -3]), 3), "3", "double const *"),
            (vnt.VNTXgetpnorms, (DoubleArray(1), DoubleArray(3), IntPtr()), "3", "double *"),
            (vnt.VNTXgetpnorms, (DoubleArray(2), DoubleArray(2), IntPtr()), "4", "double *"),
            (vnt.VNTXcopypnorms, (doubles([1, 1]), doubles([1, 1, 1]), 3), "3", "double const *"),
            (vnt.VNTXslackfromx, (doubles([3]), DoubleArray(3)), "3", "double const *"),
            (vnt.VNTXslackfromx, (doubles([3, 1]), DoubleArray(2)), "4", "double *"),
            (vnt.VNTXdjfrompi, (doubles([1, 0]), DoubleArray(2)), "3", "double const *"),
            (vnt.VNTXqpdjfrompi, (doubles([0, 0, 0]), doubles([0, 0]), DoubleArray(1)), "5", "double *"),
        ]
        for fn, tail, label, ctype in cases:
            with self.assertRaises(IndexError) as cm:
                fn(fx.env, fx.lp, *tail)
            self.assertEqual(str(cm.exception),
                             "in method '%s', argument %s of type '%s'" % (fn.__name__, label, ctype))
        # Untouched: the norms are still the ones installed.
        self.assertEqual(dnorms_of(fx), [(-3, 4.0), (0, 2.0), (1, 3.0)])
        # Long enough passes; None is the library's to answer.
        self.assertEqual(vnt.VNTXgetbase(fx.env, fx.lp, IntArray(3), IntArray(3)), 0)
        self.assertEqual(vnt.VNTXslackfromx(fx.env, fx.lp, doubles([3, 1]), None), 1004)
        count = IntPtr()
        self.assertEqual(vnt.VNTXgetdnorms(fx.env, fx.lp, None, None, count), 0)
        self.assertEqual(count.value(), 3)

    def test_kill_wrappers_take_the_problem_alone(self):
        fx = self.fx
        for fn in (vnt.VNTXkilldnorms, vnt.VNTXkillpnorms):
            self.assertIsNone(fn(fx.lp))  # no norms stored: nothing to forget
            with self.assertRaises(TypeError):
                fn(fx.env, fx.lp)

    def test_refused_handles_are_reported_once(self):
        # The length is measured with the call's own handles: when they are
        # refused, that status is the call's, reported once, and the entry is
        # not called again.
        fx = self.fx
        holders = [make_class("VNTCHANNELptrPtr")() for _ in range(4)]
        self.assertEqual(vnt.VNTXgetchannels(fx.env, *holders), 0)

        class Lines(object):
            def __init__(self):
                self.texts = []

            def _write_wrap(self, text):
                self.texts.append(text)
        dest = Lines()
        error = holders[2].value()
        self.assertEqual(vnt.VNTXaddfuncdest(fx.env, error, dest), 0)
        self.addCleanup(vnt.VNTXdelfuncdest, fx.env, error, dest)
        other = fx.new_problem("no norms")
        cases = [
            (vnt.VNTXcopybase, (fx.env, None, ints(OPT_CSTAT), ints(OPT_RSTAT)), 1009),
            (vnt.VNTXslackfromx, (fx.env, None, doubles([3, 1]), DoubleArray(3)), 1009),
            (vnt.VNTXgetdnorms, (fx.env, other, DoubleArray(3), IntArray(3), IntPtr()), 1264),
            (vnt.VNTXgetpnorms, (fx.env, other, DoubleArray(3), DoubleArray(3), IntPtr()), 1264),
            (vnt.VNTXgetbase, (fx.env, other, IntArray(3), IntArray(3)), 1262),
        ]
        for fn, args, want in cases:
            del dest.texts[:]
            self.assertEqual(fn(*args), want, fn.__name__)
            self.assertEqual(len(dest.texts), 1, "%s: %r" % (fn.__name__, dest.texts))
            self.assertIn(str(want), dest.texts[0])

    def test_matrix_fourth_item_is_not_read(self):
        fx = self.fx
        m = fx.matrix([[[0, 1], [5.0, 6.0]]], 1)
        m2 = list(m[:3]) + ["ignored"]
        self.assertEqual(vnt.VNTXaddrows(fx.env, fx.lp, 0, 1, 2, 0, "", m2, [], ["m"]), 0)
        text = fx.lp_text()
        self.assertIn("m:", text)
        self.assertIn("5 x + 6 y", text)


class _Null(object):
    def __enter__(self):
        return self

    def __exit__(self, *a):
        return False


if __name__ == "__main__":
    unittest.main()
