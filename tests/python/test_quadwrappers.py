"""The wrappers of the quadratic objective, quadratic constraints, indicator
constraints, user cuts and lazy constraints, and the statistics extras: QPs of
the Maros-Meszaros data solved and read back from Python, small models built
from Python and compared with the tests' own evaluations, and a generated
model whose statistics the test counts itself.
"""
import ctypes
import os
import unittest

from vantotest import MODULE as vnt, Problem, doubles, ints, listed, make_class

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")

DATA = os.environ.get("VANTO_TEST_DATA_DIR", "")
QP_DIR = os.path.join(DATA, "qp")
OPTIMAL = os.path.join(DATA, "optimal.tsv")
AFIRO = os.path.join(DATA, "netlib", "afiro.mps")
INF = 1e20


def qps_lines(path):
    """The data lines of a QPS file as (section, fields)."""
    section = None
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("*"):
                continue
            if not line[0].isspace():
                section = line.split()[0]
                continue
            yield section, line.split()


def file_q(path):
    """The column names and the whole Q of a QPS file as {(row, column): value}
    (QUADOBJ lists one triangle, QMATRIX both)."""
    cols, index, q = [], {}, {}
    for section, parts in qps_lines(path):
        if section == "COLUMNS" and parts[0] not in index and "'MARKER'" not in parts:
            index[parts[0]] = len(cols)
            cols.append(parts[0])
        elif section in ("QUADOBJ", "QMATRIX"):
            i, j, v = index[parts[0]], index[parts[1]], float(parts[2])
            q[(i, j)] = v
            if section == "QUADOBJ":
                q[(j, i)] = v
    return cols, q


def optimum(name):
    with open(OPTIMAL) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) > 4 and parts[1] == name:
                return float(parts[4])
    raise AssertionError("%s is not in optimal.tsv" % name)


def objective_rhs(path):
    """The right-hand side a QPS file gives its objective row. The listed
    optima count it as the constant -rhs; the reader keeps no objective
    constant, so the solved objective is the listed optimum + rhs."""
    objrow, rhs = None, 0.0
    for section, parts in qps_lines(path):
        if section == "ROWS" and parts[0] == "N" and objrow is None:
            objrow = parts[1]
        elif section == "RHS":
            pairs = parts[1:] if len(parts) % 2 else parts
            for k in range(0, len(pairs) - 1, 2):
                if pairs[k] == objrow:
                    rhs = float(pairs[k + 1])
    return rhs


def read_quad(test, env, lp, n):
    """Q through VNTXgetquad: a size query, then the entries."""
    cnt, sur = IntPtr(), IntPtr()
    beg = IntArray(n)
    st = vnt.VNTXgetquad(env, lp, cnt, beg, None, None, 0, sur, 0, n - 1)
    nnz = -sur.value()
    test.assertEqual(st, 1207 if nnz else 0)
    ind, val = IntArray(max(nnz, 1)), DoubleArray(max(nnz, 1))
    test.assertEqual(vnt.VNTXgetquad(env, lp, cnt, beg, ind, val, nnz, sur, 0, n - 1), 0)
    test.assertEqual((cnt.value(), sur.value()), (nnz, 0))
    b = listed(beg, n) + [nnz]
    return dict(((ind[p], j), val[p]) for j in range(n) for p in range(b[j], b[j + 1]))


def quad_form(q, x):
    return sum(v * x[i] * x[j] for (i, j), v in q.items())


@unittest.skipUnless(os.path.isdir(QP_DIR) and os.path.exists(OPTIMAL),
                     "SKIPPED: %s or %s is absent (no QP data here)" % (QP_DIR, OPTIMAL))
class QpFiles(unittest.TestCase):
    def test_solved_and_read_back(self):
        for name in ("qafiro", "hs21", "cvxqp1_s"):
            pb = Problem(self, name)
            env, lp = pb.env, pb.lp
            path = os.path.join(QP_DIR, name + ".qps")
            self.assertEqual(vnt.VNTXreadcopyprob(env, lp, path), 0, name)
            cols, q = file_q(path)
            n = vnt.VNTXgetnumcols(env, lp)
            self.assertEqual(n, len(cols), name)
            self.assertEqual(vnt.VNTXgetnumqpnz(env, lp), len(q), name)
            self.assertEqual(vnt.VNTXgetnumquad(env, lp), len(set(j for _, j in q)), name)
            got = read_quad(self, env, lp, n)
            self.assertEqual(sorted(got), sorted(q), name)
            for key, v in q.items():
                self.assertAlmostEqual(got[key], v, delta=1e-12 * abs(v), msg="%s %r" % (name, key))
            i, j = sorted(q)[0]
            coef = DoublePtr()
            self.assertEqual(vnt.VNTXgetqpcoef(env, lp, i, j, coef), 0)
            self.assertEqual(coef.value(), got[(i, j)])
            self.assertEqual(vnt.VNTXqpopt(env, lp), 0, name)
            self.assertEqual(vnt.VNTXgetstat(env, lp), 1, name)
            obj, want = DoublePtr(), optimum(name) + objective_rhs(path)
            self.assertEqual(vnt.VNTXgetobjval(env, lp, obj), 0)
            self.assertLessEqual(abs(obj.value() - want), 1e-6 * max(1.0, abs(want)),
                                 "%s: %r against %r" % (name, obj.value(), want))
            # A convex Q has no certificate of indefiniteness.
            self.assertEqual(vnt.VNTXqpindefcertificate(env, lp, DoubleArray(n)), 5014, name)
            # The statistics give the counts and extremes of the file's Q.
            cells = [IntPtr() if (k < 33 or k > 62) else DoublePtr() for k in range(82)]
            self.assertEqual(vnt.VNTEgetprobstats(env, lp, *cells), 0)
            qcols, qnz, qmin, qmax = [cells[k].value() for k in (18, 19, 43, 44)]
            lo, hi = extremes(q.values())
            self.assertEqual((qcols, qnz), (len(set(j for _, j in q)), len(q)), name)
            self.assertAlmostEqual(qmin, lo, delta=1e-12 * lo, msg=name)
            self.assertAlmostEqual(qmax, hi, delta=1e-12 * hi, msg=name)

    def test_coefficient_changes(self):
        pb = Problem(self, "hs21")
        env, lp = pb.env, pb.lp
        self.assertEqual(vnt.VNTXreadcopyprob(env, lp, os.path.join(QP_DIR, "hs21.qps")), 0)
        coef = DoublePtr()
        self.assertEqual(vnt.VNTXgetqpcoef(env, lp, 0, 0, coef), 0)
        self.assertEqual(coef.value(), 0.02)
        # An off-diagonal pair is set on both halves; an int is taken as a double.
        self.assertEqual(vnt.VNTXchgqpcoef(env, lp, 0, 1, 1), 0)
        self.assertEqual(vnt.VNTXgetqpcoef(env, lp, 1, 0, coef), 0)
        self.assertEqual(coef.value(), 1.0)
        self.assertEqual((vnt.VNTXgetnumqpnz(env, lp), vnt.VNTXgetnumquad(env, lp)), (4, 2))
        self.assertEqual(read_quad(self, env, lp, 2), {(0, 0): 0.02, (1, 0): 1.0, (0, 1): 1.0, (1, 1): 2.0})
        # Q = [[0.02, 1], [1, 2]] is indefinite now: a certificate exists.
        x = DoubleArray(2)
        self.assertEqual(vnt.VNTXqpindefcertificate(env, lp, x), 0)
        self.assertLess(quad_form(read_quad(self, env, lp, 2), listed(x, 2)), 0)
        self.assertEqual(vnt.VNTXgetqpcoef(env, lp, 0, 2, coef), 1200)  # beyond the columns


class QuadraticObjective(unittest.TestCase):
    def setUp(self):
        self.pb = Problem(self)
        self.env, self.lp = self.pb.env, self.pb.lp
        self.pb.read_lp("Minimize\n obj: x + y + z\nSubject To\n c0: x + y + z >= 1\nEnd\n")

    def test_indefinite_certificate(self):
        env, lp = self.env, self.lp
        # Q = [[1, 3, 0], [3, 1, 0], [0, 0, 2]]: eigenvalue -2 on (1, -1, 0).
        q = {(0, 0): 1.0, (1, 0): 3.0, (0, 1): 3.0, (1, 1): 1.0, (2, 2): 2.0}
        self.assertEqual(vnt.VNTXcopyquad(env, lp, ints([0, 2, 4]), ints([2, 2, 1]), ints([0, 1, 0, 1, 2]),
                                          doubles([1, 3, 3, 1, 2])), 0)
        self.assertEqual(read_quad(self, env, lp, 3), q)
        x = DoubleArray(3)
        self.assertEqual(vnt.VNTXqpindefcertificate(env, lp, x), 0)
        self.assertLess(quad_form(q, listed(x, 3)), 0)

    def test_diagonal_and_empty_ranges(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXcopyqpsep(env, lp, doubles([4, 0, 1])), 0)
        self.assertEqual((vnt.VNTXgetnumqpnz(env, lp), vnt.VNTXgetnumquad(env, lp)), (2, 2))
        # A range without nonzeros: status 0, count and surplus 0.
        cnt, sur = IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXgetquad(env, lp, cnt, IntArray(1), None, None, 0, sur, 1, 1), 0)
        self.assertEqual((cnt.value(), sur.value()), (0, 0))
        # None as the values passes a null array: the entry's 1004.
        self.assertEqual(vnt.VNTXcopyquad(env, lp, ints([0, 1, 1]), ints([1, 0, 0]), ints([0]), None), 1004)
        # Counts are 0 for a failed call (a None problem) as for none.
        self.assertEqual(vnt.VNTXgetnumqpnz(env, None), 0)

    def test_refusals_before_the_call(self):
        env, lp = self.env, self.lp
        for fn, args, exc, msg in (
                (vnt.VNTXchgqpcoef, (env, lp, 0, 0, "1"), TypeError, "argument 5 of type 'double'"),
                (vnt.VNTXgetqpcoef, (env, lp, 2 ** 31, 0, DoublePtr()), OverflowError, "argument 3 of type 'int'"),
                # Blocks shorter than the columns or the space would be overrun.
                (vnt.VNTXcopyqpsep, (env, lp, doubles([1, 1])), IndexError, "argument 3 of type 'double const *'"),
                (vnt.VNTXcopyquad, (env, lp, ints([0, 0]), ints([0, 0, 0]), None, None), IndexError,
                 "argument 3 of type 'int const *'"),
                (vnt.VNTXgetquad, (env, lp, IntPtr(), IntArray(3), IntArray(1), DoubleArray(2), 2, IntPtr(), 0, 2),
                 IndexError, "argument 5 of type 'int *'"),
                (vnt.VNTXgetquad, (env, lp, IntPtr(), IntArray(2), None, None, 0, IntPtr(), 0, 2), IndexError,
                 "argument 4 of type 'int *'")):
            with self.assertRaises(exc) as cm:
                fn(*args)
            self.assertEqual(str(cm.exception), "in method '%s', %s" % (fn.__name__, msg))
        self.assertEqual(vnt.VNTXgetnumqpnz(env, lp), 0)


# The quadratic constraint of QuadraticConstraints: z + 2 x + 3 y + x^2 + 1.5 z^2 <= 7
# (convex), in the library's order (lower triangle by column, then row).
QC = {"lin": ([2, 0, 1], [1.0, 2.0, 3.0]), "quad": ([0, 2], [0, 2], [1.0, 1.5]), "rhs": 7.0, "sense": "L"}
# x y >= 0.25 + y (not convex): one off-diagonal term.
QG = {"lin": ([1], [-1.0]), "quad": ([1], [0], [1.0]), "rhs": 0.25, "sense": "G"}


def activity(c, x):
    ind, val = c["lin"]
    rows, cols, qv = c["quad"]
    return sum(v * x[j] for j, v in zip(ind, val)) + sum(v * x[i] * x[j] for i, j, v in zip(rows, cols, qv))


class QuadraticConstraints(unittest.TestCase):
    def setUp(self):
        self.pb = Problem(self)
        self.env, self.lp = self.pb.env, self.pb.lp
        self.pb.read_lp("Maximize\n obj: x + y + z\nSubject To\n c0: x + y + z <= 10\n"
                        "Bounds\n x <= 10\n y <= 10\n z <= 10\nEnd\n")

    def add(self, c, name):
        ind, val = c["lin"]
        rows, cols, qv = c["quad"]
        self.assertEqual(vnt.VNTXaddqconstr(self.env, self.lp, len(ind), len(qv), c["rhs"], c["sense"], ints(ind),
                                            doubles(val), ints(rows), ints(cols), doubles(qv), name), 0)

    def read(self, which, space):
        lin, quad, rhs, sense = IntPtr(), IntPtr(), DoublePtr(), bytearray(b"?")
        out = list(space)
        st = vnt.VNTXgetqconstr(self.env, self.lp, lin, quad, rhs, sense, out, which)
        return st, out, (lin.value(), quad.value(), rhs.value(), bytes(sense).decode("latin-1"))

    def test_added_and_read_back(self):
        self.add(QC, "qc")
        self.add(QG, "qg")
        self.assertEqual(vnt.VNTXgetnumqconstrs(self.env, self.lp), 2)
        for k, c in enumerate((QC, QG)):
            nl, nq = len(c["lin"][0]), len(c["quad"][0])
            st, out, _ = self.read(k, [0, 0])
            self.assertEqual((st, out), (1207, [nl, nq]))
            st, out, cells = self.read(k, out)
            self.assertEqual(st, 0)
            self.assertEqual(out, [c["lin"][0], c["lin"][1]] + list(c["quad"]))
            self.assertEqual(cells, (nl, nq, c["rhs"], c["sense"]))
        # An index outside the constraints: 1200, and both counts 0.
        self.assertEqual(self.read(2, [0, 0])[:2], (1200, [0, 0]))
        index = IntPtr()
        self.assertEqual(vnt.VNTXgetqconstrindex(self.env, self.lp, "qg", index), 0)
        self.assertEqual(index.value(), 1)
        name = [0]
        self.assertEqual(vnt.VNTXgetqconstrname(self.env, self.lp, name, 0), 1207)
        self.assertEqual(vnt.VNTXgetqconstrname(self.env, self.lp, name, 0), 0)
        self.assertEqual(name, ["qc"])
        self.assertEqual(vnt.VNTXdelqconstrs(self.env, self.lp, 0, 0), 0)
        self.assertEqual(vnt.VNTXgetnumqconstrs(self.env, self.lp), 1)
        self.assertEqual(self.read(0, [0, 0])[:2], (1207, [1, 1]))

    def test_output_list_is_checked_before_it_is_emptied(self):
        self.add(QC, "qc")
        for value, msg in (((0, 0), "not a list"), ([0, 0, 0], "input list must be [linspace, quadspace]"),
                           ([0], "input list must be [linspace, quadspace]"),
                           (["a", 0], "input list must contain only integers"),
                           ([0, 1.5], "input list must contain only integers")):
            kept = list(value) if isinstance(value, list) else value
            with self.assertRaises(TypeError) as cm:
                vnt.VNTXgetqconstr(self.env, self.lp, None, None, None, None, value, 0)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(value, kept)
        # The index is converted after the list was emptied: it stays empty.
        out = [0, 0]
        with self.assertRaises(OverflowError) as cm:
            vnt.VNTXgetqconstr(self.env, self.lp, None, None, None, None, out, 2 ** 31)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetqconstr', argument 16 of type 'int'")
        self.assertEqual(out, [])

    def test_added_arrays_shorter_than_their_counts_are_refused(self):
        env, lp = self.env, self.lp
        base = [env, lp, 3, 2, 7.0, "L", ints([2, 0, 1]), doubles([1, 2, 3]), ints([0, 2]), ints([0, 2]),
                doubles([1, 1.5]), "qc"]
        for k, short, ctype in ((6, ints([2, 0]), "int const *"), (7, doubles([1]), "double const *"),
                                (8, ints([0]), "int const *"), (9, ints([0]), "int const *"),
                                (10, doubles([1]), "double const *")):
            args = list(base)
            args[k] = short
            with self.assertRaises(IndexError) as cm:
                vnt.VNTXaddqconstr(*args)
            self.assertEqual(str(cm.exception), "in method 'VNTXaddqconstr', argument %d of type '%s'" % (k + 1, ctype))
        self.assertEqual(vnt.VNTXgetnumqconstrs(env, lp), 0)
        # None arrays are the entry's to answer.
        self.assertEqual(vnt.VNTXaddqconstr(env, lp, 1, 0, 1.0, "L", None, None, None, None, None, None), 1004)

    def test_spaces_other_than_the_parts(self):
        self.add(QC, "qc")
        # A negative space reaches the entry (1004); its part lists are empty
        # and the other part holds zeros, never uninitialised values.
        st, out, _ = self.read(0, [-1, 2])
        self.assertEqual((st, out), (1004, [[], [], [0, 0], [0, 0], [0.0, 0.0]]))
        st, out, _ = self.read(0, [3, -5])
        self.assertEqual((st, out), (1004, [[0, 0, 0], [0.0, 0.0, 0.0], [], [], []]))
        # Larger spaces: the entries past the parts read 0.
        st, out, _ = self.read(0, [4, 3])
        self.assertEqual(st, 0)
        self.assertEqual(out, [QC["lin"][0] + [0], QC["lin"][1] + [0.0], QC["quad"][0] + [0], QC["quad"][1] + [0],
                               QC["quad"][2] + [0.0]])

    def test_sense_needs_a_writable_buffer(self):
        self.add(QC, "qc")
        text, raw = "?", b"?"
        for value, exc in ((text, TypeError), (raw, TypeError), (bytearray(), IndexError)):
            with self.assertRaises(exc) as cm:
                vnt.VNTXgetqconstr(self.env, self.lp, None, None, None, value, [0, 0], 0)
            self.assertEqual(str(cm.exception), "in method 'VNTXgetqconstr', argument 6 of type 'char *'")
        # The (interned) one-character strings were not written into.
        self.assertEqual((text, raw, chr(63)), ("?", b"?", "?"))
        sense = bytearray(b"??")
        self.assertEqual(vnt.VNTXgetqconstr(self.env, self.lp, None, None, None, sense, [0, 0], 0), 1207)
        self.assertEqual(sense, bytearray(b"L?"))

    def test_slacks_infeasibilities_and_activities(self):
        self.add(QC, "qc")
        self.add(QG, "qg")
        cons = (QC, QG)
        for x in ([1.0, 2.0, 3.0], [0.5, 0.25, 0.0], [0.0, 0.0, 0.0]):
            slack, infeas = DoubleArray(2), DoubleArray(2)
            self.assertEqual(vnt.VNTXqconstrslackfromx(self.env, self.lp, doubles(x), slack), 0)
            self.assertEqual(vnt.VNTXgetqconstrinfeas(self.env, self.lp, doubles(x), infeas, 0, 1), 0)
            for k, c in enumerate(cons):
                s = c["rhs"] - activity(c, x)
                # Violations: positive above an 'L' right-hand side, negative
                # below a 'G' one.
                want = max(-s, 0.0) if c["sense"] == "L" else min(-s, 0.0)
                self.assertAlmostEqual(slack[k], s, places=12)
                self.assertAlmostEqual(infeas[k], want, places=12)
        # At the optimum of the convex model: slack and activity of qc.
        self.assertEqual(vnt.VNTXdelqconstrs(self.env, self.lp, 1, 1), 0)
        self.assertEqual(vnt.VNTXbaropt(self.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.env, self.lp), 1)
        x = DoubleArray(3)
        self.assertEqual(vnt.VNTXgetx(self.env, self.lp, x, 0, 2), 0)
        act, slack = DoubleArray(1), DoubleArray(1)
        self.assertEqual(vnt.VNTXgetxqxax(self.env, self.lp, act, 0, 0), 0)
        self.assertEqual(vnt.VNTXgetqconstrslack(self.env, self.lp, slack, 0, 0), 0)
        want = activity(QC, listed(x, 3))
        self.assertAlmostEqual(act[0], want, places=10)
        self.assertAlmostEqual(slack[0], QC["rhs"] - want, places=10)
        self.assertLess(abs(slack[0]), 1e-5)  # the constraint binds at the optimum


class IndicatorConstraints(unittest.TestCase):
    # ind: z = 1 -> x + 2 y <= 3, z binary.
    def setUp(self):
        self.pb = Problem(self)
        self.env, self.lp = self.pb.env, self.pb.lp
        self.pb.read_lp("Maximize\n obj: x + y + z\nSubject To\n c0: x + y <= 10\n"
                        "Bounds\n x <= 10\n y <= 10\nBinaries\n z\nEnd\n")
        z = IntPtr()
        self.assertEqual(vnt.VNTXgetcolindex(self.env, self.lp, "z", z), 0)
        self.z = z.value()
        self.assertEqual(vnt.VNTXaddindconstr(self.env, self.lp, self.z, 0, 2, 3.0, "L", ints([0, 1]),
                                              doubles([1.0, 2.0]), "ind"), 0)

    def test_added_counted_read_found_and_deleted(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXgetnumindconstrs(env, lp), 1)
        self.assertEqual(vnt.VNTEgetnumgconstrs(env, lp, vnt.VNT_CON_INDICATOR), 1)
        iv, comp, cnt, sur, rhs = IntPtr(), IntPtr(), IntPtr(), IntPtr(), DoublePtr()
        sense = bytearray(b"?")
        # The size query: space 0 with no arrays.
        self.assertEqual(vnt.VNTXgetindconstr(env, lp, iv, comp, cnt, rhs, sense, None, None, 0, sur, 0), 1207)
        self.assertEqual(sur.value(), -2)
        ind, val = IntArray(2), DoubleArray(2)
        self.assertEqual(vnt.VNTXgetindconstr(env, lp, iv, comp, cnt, rhs, sense, ind, val, 2, sur, 0), 0)
        self.assertEqual((iv.value(), comp.value(), cnt.value(), rhs.value(), sense, listed(ind, 2), listed(val, 2)),
                         (self.z, 0, 2, 3.0, bytearray(b"L"), [0, 1], [1.0, 2.0]))
        self.assertEqual(vnt.VNTXgetindconstr(env, lp, iv, comp, cnt, rhs, sense, ind, val, 2, sur, 1), 1200)
        index = IntPtr()
        self.assertEqual(vnt.VNTXgetindconstrindex(env, lp, "ind", index), 0)
        self.assertEqual(index.value(), 0)
        name = [10]
        self.assertEqual(vnt.VNTXgetindconstrname(env, lp, name, 0), 0)
        self.assertEqual(name, ["ind"])
        self.assertEqual(vnt.VNTXdelindconstrs(env, lp, 0, 0), 0)
        self.assertEqual(vnt.VNTXgetnumindconstrs(env, lp), 0)

    def test_slack_and_infeasibility_at_points(self):
        for x, y, z in ((1.0, 0.5, 1.0), (2.0, 2.0, 1.0), (4.0, 4.0, 0.0)):
            point = [0.0] * 3
            point[0], point[1], point[self.z] = x, y, z
            slack, infeas = DoubleArray(1), DoubleArray(1)
            self.assertEqual(vnt.VNTXindconstrslackfromx(self.env, self.lp, doubles(point), slack), 0)
            self.assertEqual(vnt.VNTXgetindconstrinfeas(self.env, self.lp, doubles(point), infeas, 0, 0), 0)
            s = 3.0 - (x + 2 * y)
            # An indicator that is off does not constrain: slack 1e20, no violation.
            self.assertEqual(slack[0], s if z else INF)
            self.assertEqual(infeas[0], max(-s, 0.0) if z else 0.0)

    def test_refusals(self):
        env, lp = self.env, self.lp
        with self.assertRaises(OverflowError) as cm:
            vnt.VNTXgetindconstr(env, lp, None, None, None, None, None, None, None, 2 ** 31, None, 0)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetindconstr', argument 10 of type 'int'")
        for value, exc in (("?", TypeError), (b"?", TypeError), (bytearray(), IndexError)):
            with self.assertRaises(exc) as cm:
                vnt.VNTXgetindconstr(env, lp, None, None, None, None, value, None, None, 0, None, 0)
            self.assertEqual(str(cm.exception), "in method 'VNTXgetindconstr', argument 7 of type 'char *'")
        # Arrays shorter than the space (or the count) would be overrun.
        with self.assertRaises(IndexError) as cm:
            vnt.VNTXgetindconstr(env, lp, None, None, None, None, None, IntArray(1), DoubleArray(2), 2, None, 0)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetindconstr', argument 8 of type 'int *'")
        with self.assertRaises(IndexError) as cm:
            vnt.VNTXaddindconstr(env, lp, self.z, 0, 2, 1.0, "L", ints([0]), doubles([1, 1]), None)
        self.assertEqual(str(cm.exception), "in method 'VNTXaddindconstr', argument 8 of type 'int const *'")
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXgetindconstrname(env, lp, [10], 0.0)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetindconstrname', argument 6 of type 'int'")
        self.assertEqual(vnt.VNTXgetnumindconstrs(env, lp), 1)
        # A None name passes a null name: the default one is made.
        self.assertEqual(vnt.VNTXaddindconstr(env, lp, self.z, 1, 1, 1.0, "G", ints([0]), doubles([1]), None), 0)
        self.assertEqual(vnt.VNTXgetnumindconstrs(env, lp), 2)
        # Kind 0 names no constraints: 0, the error on the error channel.
        errors = self.pb.error_lines()
        self.assertEqual(vnt.VNTEgetnumgconstrs(env, lp, 0), 0)
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("1003", errors[0])


class CutsAndLazyConstraints(unittest.TestCase):
    def setUp(self):
        self.pb = Problem(self)
        self.env, self.lp = self.pb.env, self.pb.lp
        self.pb.read_lp("Maximize\n obj: x + y\nSubject To\n c0: x + y <= 10\nGenerals\n x y\nEnd\n")

    def counts(self):
        return vnt.VNTEgetnumusercuts(self.env, self.lp), vnt.VNTEgetnumlazyconstraints(self.env, self.lp)

    def test_added_counted_and_freed(self):
        env, lp = self.env, self.lp
        for add in (vnt.VNTXaddusercuts, vnt.VNTXaddlazyconstraints):
            # No rows with no arrays: nothing is added.
            self.assertEqual(add(env, lp, 0, 0, None, "", None, None, None, []), 0)
        self.assertEqual(self.counts(), (0, 0))
        self.assertEqual(vnt.VNTXaddusercuts(env, lp, 2, 3, doubles([4, 5]), "LG", ints([0, 1]), ints([0, 0, 1]),
                                             doubles([1, 2, 3]), ["u1", "u2"]), 0)
        self.assertEqual(vnt.VNTXaddlazyconstraints(env, lp, 1, 2, doubles([7]), "L", ints([0]), ints([0, 1]),
                                                    doubles([1, 1]), []), 0)
        self.assertEqual(self.counts(), (2, 1))
        self.assertEqual(vnt.VNTXfreeusercuts(env, lp), 0)
        self.assertEqual(self.counts(), (0, 1))
        self.assertEqual(vnt.VNTXfreelazyconstraints(env, lp), 0)
        self.assertEqual(self.counts(), (0, 0))
        self.assertEqual(vnt.VNTXfreeusercuts(env, lp), 0)  # nothing to free

    def test_refused_before_the_library(self):
        env, lp = self.env, self.lp
        base = [env, lp, 2, 3, doubles([4, 5]), "LG", ints([0, 1]), ints([0, 0, 1]), doubles([1, 2, 3]), ["a", "b"]]
        for k, value, exc, msg in (
                (9, ["a", 1], TypeError, "list must contain strings"),
                (9, ("a", "b"), TypeError, "not a list"),
                (5, 5, TypeError, "not a string"),
                # Shorter than their counts: read past their end otherwise.
                (9, ["a"], IndexError, "in method 'VNTXaddlazyconstraints', argument 10 of type 'char **'"),
                (5, "L", IndexError, "in method 'VNTXaddlazyconstraints', argument 6 of type 'char const *'"),
                (6, ints([0]), IndexError, "in method 'VNTXaddlazyconstraints', argument 7 of type 'int const *'"),
                (8, doubles([1, 2]), IndexError,
                 "in method 'VNTXaddlazyconstraints', argument 9 of type 'double const *'"),
                (4, IntArray(2), TypeError, "in method 'VNTXaddlazyconstraints', argument 5 of type 'double const *'")):
            args = list(base)
            args[k] = value
            with self.assertRaises(exc) as cm:
                vnt.VNTXaddlazyconstraints(*args)
            self.assertEqual(str(cm.exception), msg)
        self.assertEqual(self.counts(), (0, 0))
        # Statuses of the library are results.
        self.assertEqual(vnt.VNTXaddusercuts(env, lp, 1, 1, doubles([1]), "X", ints([0]), ints([0]), doubles([1]),
                                             []), 1215)
        self.assertEqual(vnt.VNTXaddusercuts(env, None, 0, 0, None, "", None, None, None, []), 1009)


# The generated model of Statistics. Columns: (name, type, lb, ub, obj);
# rows: (name, sense, rhs, range, {column: coefficient}).
COLS = [("c0", "C", 0, INF, 1.0), ("c1", "C", -INF, INF, 0.0), ("c2", "C", 2, 2, 0.0), ("c3", "C", -1, 5, -2.0),
        ("c4", "C", -INF, 3, 0.0), ("c5", "B", 0, 1, 0.0), ("c6", "I", 0, 10, 5.0), ("c7", "S", 1, 4, 0.0),
        ("c8", "N", 2, 6, 0.0)]
ROWS = [("r0", "E", 1.0, 0, {0: 1.0, 2: 2.0, 5: 1.0}), ("r1", "G", 0.0, 0, {1: -4.0, 3: 1.0, 0: 2.0}),
        ("r2", "L", -3.0, 0, {4: 0.5, 6: 1.0, 7: 1.0}), ("r3", "R", 2.0, 4.0, {8: 3.0, 2: -1.0})]
QOBJ = {(0, 0): 2.0, (1, 0): -1.0, (0, 1): -1.0, (1, 1): 4.0, (3, 3): 0.5}
QCONS = [("L", 5.0, {0: 1.0, 3: -2.0}, [(0, 0, 1.0), (1, 1, 3.0)]), ("G", 0.5, {}, [(3, 3, 0.25)])]
INDS = [(5, 0, "L", 4.0, {0: 1.0, 1: 2.0}), (5, 1, "G", 0.0, {3: -3.0}), (5, 0, "E", -2.0, {6: 1.0})]
SOS = [("1", [0, 5]), ("2", [6, 8, 3]), ("1", [7])]
LAZY = [("G", 1.0, {0: 1.0, 1: -5.0}), ("E", 0.0, {3: 2.0})]
CUTS = [("L", -7.0, {6: 0.5, 8: 8.0, 0: 1.0})]


def extremes(values):
    """Smallest and largest absolute nonzero value; the marks without one."""
    a = [abs(v) for v in values if v != 0]
    return (min(a), max(a)) if a else (-INF, INF)


def member_kind(types):
    bits = 0
    for t in types:
        bits |= 2 if t == "B" else 4 if t in "IN" else 1
    return {0: 0, 1: 1, 2: 2, 4: 3, 7: 4, 3: 5, 5: 6, 6: 7}[bits]


def col_class(lb, ub):
    if lb == 0 and ub >= INF:
        return "pos"
    if lb <= -INF and ub >= INF:
        return "free"
    if lb > -INF and ub < INF:
        return "fixed" if ub - lb < 1e-10 else "boxed"
    return "other"


def expected_stats():
    """The 82 outputs, counted from the tables above."""
    cont = [c for c in COLS if c[1] == "C"]
    nz = [v for r in ROWS for v in r[4].values()]
    rowsets = lambda rows: [len(rows), sum(1 for r in rows if r[1] != 0), sum(len(r[2]) for r in rows)]
    counts = [len(ROWS), len(COLS), sum(1 for c in COLS if c[4]), sum(1 for r in ROWS if r[2]), len(nz)]
    counts += [sum(1 for r in ROWS if r[1] == s) for s in "EGLR"]
    counts += [sum(1 for c in cont if col_class(c[2], c[3]) == k) for k in ("pos", "free", "fixed", "boxed", "other")]
    counts += [sum(1 for c in COLS if c[1] == t) for t in "BISN"]
    counts += [len(set(j for _, j in QOBJ)), len(QOBJ)]
    counts += [len(QCONS), sum(1 for q in QCONS if q[1]), sum(1 for q in QCONS if q[0] == "L"),
               sum(1 for q in QCONS if q[0] == "G"), sum(len(q[3]) for q in QCONS), sum(len(q[2]) for q in QCONS)]
    counts += [len(INDS), sum(1 for i in INDS if i[3]), sum(len(i[4]) for i in INDS), sum(i[1] for i in INDS)]
    counts += [sum(1 for i in INDS if i[2] == s) for s in "LEG"]
    lbs = [0.0 if c[1] in "SN" else c[2] for c in COLS if c[2] > -INF or c[1] in "SN"]
    ubs = [c[3] for c in COLS if c[3] < INF]
    ranges = [r[3] for r in ROWS if r[1] == "R"]
    dbl = [max(abs(v) for v in nz), min(abs(v) for v in nz)]
    dbl += list(extremes([r[2] for r in ROWS]))
    dbl += [min(ranges), max(ranges)] if ranges else [1e75, -1e75]
    dbl += list(extremes([c[4] for c in COLS])) + [min(lbs), max(ubs)]
    dbl += list(extremes(QOBJ.values()))
    dbl += list(extremes([t[2] for q in QCONS for t in q[3]])) + list(extremes([v for q in QCONS for v in q[2].values()]))
    dbl += list(extremes([q[1] for q in QCONS]))
    dbl += list(extremes([v for i in INDS for v in i[4].values()])) + list(extremes([i[3] for i in INDS]))
    for rows in (LAZY, CUTS):
        dbl += list(extremes([v for r in rows for v in r[2].values()])) + list(extremes([r[1] for r in rows]))
    tail = [len(SOS)]
    for t in "12":
        sets = [s for s in SOS if s[0] == t]
        tail += [len(sets), sum(len(s[1]) for s in sets), member_kind([COLS[j][1] for s in sets for j in s[1]])]
    for rows in (LAZY, CUTS):
        tail += [sum(1 for r in rows if r[1]), sum(1 for r in rows if r[0] == "G"), sum(1 for r in rows if r[0] == "L"),
                 sum(1 for r in rows if r[0] == "E"), len(rows), sum(len(r[2]) for r in rows)]
    return counts + dbl + tail


def build_generated(test, env, lp):
    n, m = len(COLS), len(ROWS)
    bycol = [sorted((i, r[4][j]) for i, r in enumerate(ROWS) if j in r[4]) for j in range(n)]
    beg = [sum(len(c) for c in bycol[:j]) for j in range(n)]
    test.assertEqual(vnt.VNTXcopylpwnames(
        env, lp, n, m, 1, doubles([c[4] for c in COLS]), doubles([r[2] for r in ROWS]), "".join(r[1] for r in ROWS),
        ints(beg), ints([len(c) for c in bycol]), ints([i for c in bycol for i, _ in c]),
        doubles([v for c in bycol for _, v in c]), doubles([c[2] for c in COLS]), doubles([c[3] for c in COLS]),
        doubles([r[3] for r in ROWS]), [c[0] for c in COLS], [r[0] for r in ROWS]), 0)
    test.assertEqual(vnt.VNTXchgctype(env, lp, n, ints(list(range(n))), "".join(c[1] for c in COLS)), 0)
    qcols = [sorted((i, v) for (i, j), v in QOBJ.items() if j == col) for col in range(n)]
    test.assertEqual(vnt.VNTXcopyquad(env, lp, ints([sum(len(c) for c in qcols[:j]) for j in range(n)]),
                                      ints([len(c) for c in qcols]), ints([i for c in qcols for i, _ in c]),
                                      doubles([v for c in qcols for _, v in c])), 0)
    for sense, rhs, lin, quad in QCONS:
        test.assertEqual(vnt.VNTXaddqconstr(env, lp, len(lin), len(quad), rhs, sense, ints(list(lin)),
                                            doubles(list(lin.values())), ints([t[0] for t in quad]),
                                            ints([t[1] for t in quad]), doubles([t[2] for t in quad]), None), 0)
    for col, comp, sense, rhs, lin in INDS:
        test.assertEqual(vnt.VNTXaddindconstr(env, lp, col, comp, len(lin), rhs, sense, ints(list(lin)),
                                              doubles(list(lin.values())), None), 0)
    members = [j for _, s in SOS for j in s]
    test.assertEqual(vnt.VNTXaddsos(env, lp, len(SOS), len(members), "".join(s[0] for s in SOS),
                                    ints([sum(len(s[1]) for s in SOS[:k]) for k in range(len(SOS))]), ints(members),
                                    doubles([float(k + 1) for k in range(len(members))]), []), 0)
    for add, rows in ((vnt.VNTXaddlazyconstraints, LAZY), (vnt.VNTXaddusercuts, CUTS)):
        terms = [(j, v) for r in rows for j, v in sorted(r[2].items())]
        test.assertEqual(add(env, lp, len(rows), len(terms), doubles([r[1] for r in rows]), "".join(r[0] for r in rows),
                             ints([sum(len(r[2]) for r in rows[:k]) for k in range(len(rows))]),
                             ints([j for j, _ in terms]), doubles([v for _, v in terms]), []), 0)


class Statistics(unittest.TestCase):
    def setUp(self):
        self.pb = Problem(self, "stats")
        self.env, self.lp = self.pb.env, self.pb.lp
        build_generated(self, self.env, self.lp)

    def test_problem_statistics_as_laid_out(self):
        cells = [IntPtr() if (k < 33 or k > 62) else DoublePtr() for k in range(82)]
        self.assertEqual(vnt.VNTEgetprobstats(self.env, self.lp, *cells), 0)
        got = [c.value() for c in cells]
        want = expected_stats()
        self.assertEqual(len(want), 82)
        for k, (g, w) in enumerate(zip(got, want)):
            self.assertEqual(g, w, "output %d: %r against %r" % (k + 1, g, w))
        # Arrays one value long serve as cells too.
        arrays = [IntArray(1) if (k < 33 or k > 62) else DoubleArray(1) for k in range(82)]
        self.assertEqual(vnt.VNTEgetprobstats(self.env, self.lp, *arrays), 0)
        self.assertEqual([a[0] for a in arrays], got)
        with self.assertRaises(TypeError) as cm:
            vnt.VNTEgetprobstats(self.env, self.lp, *(cells[:33] + [IntPtr()] + cells[34:]))
        self.assertEqual(str(cm.exception), "in method 'VNTEgetprobstats', argument 36 of type 'double *'")

    def test_histograms(self):
        env, lp = self.env, self.lp
        fixed = set(j for j, c in enumerate(COLS) if c[3] - c[2] < 1e-10)
        n, m = len(COLS), len(ROWS)
        want_r = [0] * (n + 1)
        for r in ROWS:
            want_r[len([j for j in r[4] if j not in fixed])] += 1
        want_c = [0] * (m + 1)
        for j in range(n):
            if j not in fixed:
                want_c[sum(1 for r in ROWS if j in r[4])] += 1
        for key, want in (("r", want_r), ("c", want_c)):
            hist = ints([-1] * len(want))
            self.assertEqual(vnt.VNTEgethist(env, lp, key, hist), 0)
            self.assertEqual(listed(hist, len(want)), want, key)
            # One entry short would be written past its end.
            with self.assertRaises(IndexError) as cm:
                vnt.VNTEgethist(env, lp, key, IntArray(len(want) - 1))
            self.assertEqual(str(cm.exception), "in method 'VNTEgethist', argument 4 of type 'int *'")
        hist = ints([-1] * (n + 1))
        self.assertEqual(vnt.VNTEgethist(env, lp, "x", hist), 1)
        self.assertEqual(listed(hist, n + 1), [-1] * (n + 1))
        self.assertEqual(vnt.VNTEgethist(env, None, "r", hist), 1)
        with self.assertRaises(TypeError) as cm:
            vnt.VNTEgethist(env, lp, 114, hist)
        self.assertEqual(str(cm.exception), "not a string")

    def test_statistics_without_the_extra_parts(self):
        # A problem with rows and columns only: no quadratic, indicator, SOS,
        # lazy or cut counts, and the marks of classes without values.
        pb = Problem(self, "plain")
        pb.read_lp("Minimize\n obj: x\nSubject To\n c0: x + y >= 1\nEnd\n")
        cells = [IntPtr() if (k < 33 or k > 62) else DoublePtr() for k in range(82)]
        self.assertEqual(vnt.VNTEgetprobstats(pb.env, pb.lp, *cells), 0)
        got = [c.value() for c in cells]
        self.assertEqual(got[:5], [1, 2, 1, 1, 2])
        self.assertEqual(got[18:33] + got[63:], [0] * 34)
        self.assertEqual(got[37:39], [1e75, -1e75])


def c_library():
    """The library itself through ctypes, beside the module's own copy."""
    lib = ctypes.CDLL(os.environ["VANTO_LIBRARY"])
    lib.VNTopenVANTO.restype = ctypes.c_void_p
    lib.VNTopenVANTO.argtypes = [ctypes.POINTER(ctypes.c_int)]
    lib.VNTcreateprob.restype = ctypes.c_void_p
    lib.VNTcreateprob.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p]
    lib.VNTreadcopyprob.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.VNTdualopt.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.VNTEgetqualitymetrics.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int)]
    lib.VNTfreeprob.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.VNTcloseVANTO.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    return lib


@unittest.skipUnless(os.path.exists(AFIRO), "SKIPPED: %s is absent (no netlib data here)" % AFIRO)
class QualityMetrics(unittest.TestCase):
    def test_metrics_equal_the_c_call(self):
        lib = c_library()
        st = ctypes.c_int(0)
        env = ctypes.c_void_p(lib.VNTopenVANTO(ctypes.byref(st)))
        self.assertEqual(st.value, 0)
        self.addCleanup(lib.VNTcloseVANTO, ctypes.byref(env))
        lp = ctypes.c_void_p(lib.VNTcreateprob(env, ctypes.byref(st), b"afiro"))
        self.addCleanup(lib.VNTfreeprob, env, ctypes.byref(lp))
        self.assertEqual(lib.VNTreadcopyprob(env, lp, AFIRO.encode("latin-1"), None), 0)
        self.assertEqual(lib.VNTdualopt(env, lp), 0)
        cdata, cidata = (ctypes.c_double * 26)(), (ctypes.c_int * 10)()
        self.assertEqual(lib.VNTEgetqualitymetrics(env, lp, -1, cdata, cidata), 0)

        pb = Problem(self, "afiro")
        self.assertEqual(vnt.VNTXreadcopyprob(pb.env, pb.lp, AFIRO), 0)
        self.assertEqual(vnt.VNTXdualopt(pb.env, pb.lp), 0)
        data, idata = DoubleArray(26), IntArray(10)
        self.assertEqual(vnt.VNTEgetqualitymetrics(pb.env, pb.lp, -1, data, idata), 0)
        self.assertEqual(listed(data, 26), list(cdata))
        self.assertEqual(listed(idata, 10), list(cidata))
        self.assertEqual(idata[0], 1)  # a simplex solution


if __name__ == "__main__":
    unittest.main()
