"""The wrappers of the MIP optimizer and its progress queries, column types,
SOS sets and priority orders, populate and the pool filters, pool solutions
and the filter files: p0033 of the MIPLIB data solved and populated from
Python, and small models for the round trips and the refusals.
"""
import os
import unittest

import vantotest
from vantotest import MODULE as vnt, doubles, ints, listed, make_class

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")
LPPtr = make_class("VNTLPptrPtr")

DATA = os.environ.get("VANTO_TEST_DATA_DIR", "")
P0033_PATH = os.path.join(DATA, "miplib", "p0033.mps")
P0033_OPT = 3089.0


class Problem(vantotest.Problem):
    """The shared problem with the model as plain lists."""

    def __init__(self, test, name="mip"):
        vantotest.Problem.__init__(self, test, name)

    def model(self):
        """The model as plain lists: columns, rows, bounds, types, objective."""
        env, lp = self.env, self.lp
        n, m = vnt.VNTXgetnumcols(env, lp), vnt.VNTXgetnumrows(env, lp)
        size = [0, 0, m - 1]
        self.test.assertEqual(vnt.VNTXgetrows(env, lp, size), 1207)
        rows = [size[0], 0, m - 1]
        self.test.assertEqual(vnt.VNTXgetrows(env, lp, rows), 0)
        senses = [0, m - 1]
        self.test.assertEqual(vnt.VNTXgetsense(env, lp, senses), 0)
        ctype = bytearray(n)
        self.test.assertEqual(vnt.VNTXgetctype(env, lp, ctype, 0, n - 1), 0)
        got = {}
        for name, count in (("VNTXgetrhs", m), ("VNTXgetlb", n), ("VNTXgetub", n), ("VNTXgetobj", n)):
            block = DoubleArray(count)
            self.test.assertEqual(getattr(vnt, name)(env, lp, block, 0, count - 1), 0)
            got[name] = listed(block, count)
        beg, ind, val = rows
        return {"n": n, "m": m, "beg": beg + [len(ind)], "ind": ind, "val": val, "sense": senses[0],
                "rhs": got["VNTXgetrhs"], "lb": got["VNTXgetlb"], "ub": got["VNTXgetub"],
                "obj": got["VNTXgetobj"], "ctype": ctype.decode("latin-1")}


def check_feasible(test, model, x, tol=1e-6):
    """x within the bounds, integral on the integer columns, every row kept."""
    for j in range(model["n"]):
        test.assertGreaterEqual(x[j], model["lb"][j] - tol, "column %d" % j)
        test.assertLessEqual(x[j], model["ub"][j] + tol, "column %d" % j)
        if model["ctype"][j] in "BI":
            test.assertAlmostEqual(x[j], round(x[j]), delta=1e-5, msg="column %d" % j)
    for i in range(model["m"]):
        act = sum(model["val"][k] * x[model["ind"][k]] for k in range(model["beg"][i], model["beg"][i + 1]))
        rhs, sense = model["rhs"][i], model["sense"][i]
        if sense == "L":
            test.assertLessEqual(act, rhs + tol, "row %d" % i)
        elif sense == "G":
            test.assertGreaterEqual(act, rhs - tol, "row %d" % i)
        else:
            test.assertAlmostEqual(act, rhs, delta=tol, msg="row %d" % i)


@unittest.skipUnless(os.path.exists(P0033_PATH), "SKIPPED: %s is absent (no MIPLIB data here)" % P0033_PATH)
class P0033(unittest.TestCase):
    def setUp(self):
        self.pb = Problem(self, "p0033")
        self.env, self.lp = self.pb.env, self.pb.lp
        self.assertEqual(vnt.VNTXreadcopyprob(self.env, self.lp, P0033_PATH), 0)
        self.assertEqual(vnt.VNTXsetintparam(self.env, vnt.VNT_PARAM_THREADS, 1), 0)
        self.model = self.pb.model()

    def test_solved_with_its_progress_figures(self):
        env, lp = self.env, self.lp
        errors = self.pb.error_lines()
        # Before any optimization the counts have no status: 0 (-1 for the
        # incumbent's node), and the error is printed, never raised.
        for name, want in (("VNTXgetnodeint", -1), ("VNTXgetnodecnt", 0), ("VNTXgetnodeleftcnt", 0),
                           ("VNTXgetmipitcnt", 0), ("VNTXgetsubstat", 0), ("VNTXgetsubmethod", 0)):
            del errors[:]
            self.assertEqual(getattr(vnt, name)(env, lp), want, name)
            self.assertTrue(any("1217" in t for t in errors), "%s: %r" % (name, errors))

        self.assertEqual(vnt.VNTXmipopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), 101)
        value = DoublePtr()
        self.assertEqual(vnt.VNTXgetobjval(env, lp, value), 0)
        self.assertLessEqual(abs(value.value() - P0033_OPT), 1e-6 * P0033_OPT)
        self.assertEqual(vnt.VNTXgetmiprelgap(env, lp, value), 0)
        self.assertEqual(value.value(), 0.0)
        self.assertEqual(vnt.VNTXgetbestobjval(env, lp, value), 0)
        self.assertLessEqual(abs(value.value() - P0033_OPT), 1e-6 * P0033_OPT)
        nodes, left, iters, found = (vnt.VNTXgetnodecnt(env, lp), vnt.VNTXgetnodeleftcnt(env, lp),
                                     vnt.VNTXgetmipitcnt(env, lp), vnt.VNTXgetnodeint(env, lp))
        self.assertGreaterEqual(nodes, 1)
        self.assertEqual(left, 0)
        self.assertGreater(iters, 0)
        self.assertGreaterEqual(found, 0)
        # No node LP in trouble: no subproblem status or method.
        self.assertEqual((vnt.VNTXgetsubstat(env, lp), vnt.VNTXgetsubmethod(env, lp)), (0, vnt.VNT_ALG_NONE))

        x = DoubleArray(self.model["n"])
        self.assertEqual(vnt.VNTXgetx(env, lp, x, 0, self.model["n"] - 1), 0)
        x = listed(x, self.model["n"])
        check_feasible(self, self.model, x)
        self.assertAlmostEqual(sum(c * v for c, v in zip(self.model["obj"], x)), P0033_OPT, delta=1e-6 * P0033_OPT)

        # A status is a result: a missing output is 1004, not an exception.
        self.assertEqual(vnt.VNTXgetbestobjval(env, lp, None), 1004)
        with self.assertRaises(OverflowError) as cm:
            vnt.VNTXhybbaropt(env, lp, 2147483648)
        self.assertEqual(str(cm.exception), "in method 'VNTXhybbaropt', argument 3 of type 'int'")
        self.assertEqual(vnt.VNTXgetstat(env, lp), 101)  # nothing ran

    def test_populate_with_a_range_filter(self):
        env, lp, model = self.env, self.lp, self.model
        n = model["n"]
        # Solutions of objective at most 3300 only.
        ind = ints(list(range(n)))
        self.assertEqual(vnt.VNTXaddsolnpoolrngfilter(env, lp, 0.0, 3300.0, n, ind, doubles(model["obj"]),
                                                      "fobj"), 0)
        self.assertEqual(vnt.VNTXpopulate(env, lp), 0)
        count = vnt.VNTXgetsolnpoolnumsolns(env, lp)
        self.assertGreaterEqual(count, 2)
        x = DoubleArray(n)
        value = DoublePtr()
        for k in range(count):
            self.assertEqual(vnt.VNTXgetsolnpoolx(env, lp, k, x, 0, n - 1), 0)
            xs = listed(x, n)
            check_feasible(self, model, xs)
            activity = sum(c * v for c, v in zip(model["obj"], xs))
            self.assertLessEqual(activity, 3300.0 + 1e-6, "solution %d" % k)
            self.assertEqual(vnt.VNTXgetsolnpoolobjval(env, lp, k, value), 0)
            self.assertAlmostEqual(value.value(), activity, delta=1e-6 * P0033_OPT)

        # The incumbent answers at index -1; the size queries give
        # (length + 10) x 1 + 1 bytes under ISO-8859-1, printing nothing.
        errors = self.pb.error_lines()
        for fn, index, size, name in ((vnt.VNTXgetsolnpoolsolnname, -1, 20, "incumbent"),
                                      (vnt.VNTXgetsolnpoolfiltername, 0, 15, "fobj")):
            for ask in ([], [0]):
                out = list(ask)
                self.assertEqual((fn(env, lp, out, index), out), (1207, [size]))
            out = [size]
            self.assertEqual((fn(env, lp, out, index), out), (0, [name]))
        self.assertEqual(errors, [])
        self.assertEqual(vnt.VNTXgetsolnpoolx(env, lp, -1, x, 0, n - 1), 0)
        check_feasible(self, model, listed(x, n))

        # A change of the model leaves the pool out of date.
        self.assertEqual(vnt.VNTXchgobj(env, lp, 1, ints([0]), doubles([model["obj"][0] + 1])), 0)
        self.assertEqual(vnt.VNTXgetsolnpoolnumsolns(env, lp), 0)
        self.assertEqual(vnt.VNTXgetsolnpoolx(env, lp, 0, x, 0, n - 1), 3024)


def small_model(test):
    """min x0 + 2 x1 + 3 x2 + x3 s.t. x0 + x1 + x2 + x3 >= 2, x0 - x3 <= 1,
    all columns in [0, 5], with names."""
    pb = Problem(test)
    r = vnt.VNTXcopylpwnames(pb.env, pb.lp, 4, 2, 1, doubles([1, 2, 3, 1]), doubles([2, 1]), "GL",
                             ints([0, 2, 3, 4]), ints([2, 1, 1, 2]), ints([0, 1, 0, 0, 0, 1]),
                             doubles([1, 1, 1, 1, 1, -1]), doubles([0] * 4), doubles([5] * 4), None,
                             ["a", "b", "c", "d"], ["r0", "r1"])
    test.assertEqual(r, 0)
    return pb


class SmallModel(unittest.TestCase):
    def setUp(self):
        self.pb = small_model(self)
        self.env, self.lp = self.pb.env, self.pb.lp

    def ctype(self, n=4):
        out = bytearray(n)
        self.assertEqual(vnt.VNTXgetctype(self.env, self.lp, out, 0, n - 1), 0)
        return bytes(out).decode("latin-1")

    def test_column_types_round_trip(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXchgctype(env, lp, 4, ints([3, 0, 2, 1]), "IBCI"), 0)
        self.assertEqual(self.ctype(), "BICI")
        self.assertEqual([vnt.VNTXgetnumbin(env, lp), vnt.VNTXgetnumint(env, lp)], [1, 2])
        # "" passes no type array: the entry's missing-data status.
        self.assertEqual(vnt.VNTXchgctype(env, lp, 1, ints([0]), ""), 1004)
        self.assertEqual(self.ctype(), "BICI")

    def test_character_outputs_need_a_writable_buffer_of_their_length(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXchgctype(env, lp, 2, ints([0, 1]), "BI"), 0)
        text = "CCCC"
        for bad in (text, b"CCCC", u"CCCC", 4):
            with self.assertRaises(TypeError) as cm:
                vnt.VNTXgetctype(env, lp, bad, 0, 3)
            self.assertEqual(str(cm.exception), "in method 'VNTXgetctype', argument 3 of type 'char *'")
        self.assertEqual(text, "CCCC")  # no interpreter string is written into
        short = bytearray(b"...")
        with self.assertRaises(IndexError) as cm:
            vnt.VNTXgetctype(env, lp, short, 0, 3)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetctype', argument 3 of type 'char *'")
        self.assertEqual(short, bytearray(b"..."))
        self.assertEqual(vnt.VNTXgetctype(env, lp, None, 0, 3), 1004)
        # SOS types go the same way.
        self.assertEqual(vnt.VNTXcopysos(env, lp, 1, 2, "1", ints([0]), ints([2, 3]), doubles([1, 2]), []), 0)
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXgetsos(env, lp, IntPtr(), "?", IntArray(1), IntArray(2), DoubleArray(2), 2, IntPtr(), 0, 0)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetsos', argument 4 of type 'char *'")

    def test_short_inputs_are_refused_before_the_call(self):
        env, lp = self.env, self.lp
        cases = [
            (vnt.VNTXchgctype, (env, lp, 2, ints([0, 1]), "B"), "5", "char const *"),
            (vnt.VNTXcopysos, (env, lp, 2, 4, "11", ints([0, 2]), ints([0, 1, 2, 3]), doubles([1, 2, 1, 2]),
                               ["only one"]), "9", "char **"),
            (vnt.VNTXcopysos, (env, lp, 2, 4, "1", ints([0, 2]), ints([0, 1, 2, 3]), doubles([1, 2, 1, 2]), []),
             "5", "char const *"),
        ]
        for fn, args, label, ctype in cases:
            with self.assertRaises(IndexError) as cm:
                fn(*args)
            self.assertEqual(str(cm.exception), "in method '%s', argument %s of type '%s'" % (fn.__name__, label,
                                                                                            ctype))
        self.assertEqual(vnt.VNTXgetprobtype(env, lp), 0)  # still an LP: nothing reached the library

    def with_sets(self, names):
        self.assertEqual(vnt.VNTXchgctype(self.env, self.lp, 4, ints([0, 1, 2, 3]), "BBBB"), 0)
        self.assertEqual(vnt.VNTXcopysos(self.env, self.lp, 3, 6, "121", ints([0, 2, 4]), ints([0, 1, 1, 2, 2, 3]),
                                         doubles([1, 2, 1, 2, 1, 2]), names), 0)

    def test_sos_sets_round_trip(self):
        env, lp = self.env, self.lp
        self.with_sets(["s1", "second", "s3"])
        count, surplus, types = IntPtr(), IntPtr(), bytearray(3)
        beg, ind, wt = IntArray(3), IntArray(6), DoubleArray(6)
        self.assertEqual(vnt.VNTXgetsos(env, lp, count, types, beg, ind, wt, 6, surplus, 0, 2), 0)
        self.assertEqual((count.value(), surplus.value(), types), (6, 0, bytearray(b"121")))
        self.assertEqual((listed(beg, 3), listed(ind, 6), listed(wt, 6)),
                         ([0, 2, 4], [0, 1, 1, 2, 2, 3], [1.0, 2.0, 1.0, 2.0, 1.0, 2.0]))
        # Names: the size query first, then the names with that space.
        out = [0, 0, 2]
        self.assertEqual(vnt.VNTXgetsosname(env, lp, out), 1207)
        self.assertEqual(len(out), 1)
        self.assertGreaterEqual(out[0], 13)  # the three names with their terminators
        out = [out[0], 0, 2]
        self.assertEqual((vnt.VNTXgetsosname(env, lp, out), out), (0, ["s1", "second", "s3"]))
        cell = IntPtr()
        self.assertEqual((vnt.VNTXgetsosindex(env, lp, "second", cell), cell.value()), (0, 1))
        # An empty range (end = begin - 1) is an empty answer; below it the
        # list is refused before any buffer is sized.
        out = [20, 1, 0]
        self.assertEqual((vnt.VNTXgetsosname(env, lp, out), out), (0, []))
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXgetsosname(env, lp, [20, 2, 0])
        self.assertEqual(str(cm.exception), "input list must give end >= begin - 1")
        # The infeasibility of each set at a point.
        infeas = DoubleArray(3)
        self.assertEqual(vnt.VNTXgetsosinfeas(env, lp, doubles([1, 1, 0, 0]), infeas, 0, 2), 0)
        self.assertEqual([abs(v) > 1e-9 for v in listed(infeas, 3)], [True, False, False])
        # Deletion: the flags become the new index or -1.
        flags = ints([1, 0, 1])
        self.assertEqual(vnt.VNTXdelsetsos(env, lp, flags), 0)
        self.assertEqual(listed(flags, 3), [-1, 0, -1])
        self.assertEqual(vnt.VNTXgetnumsos(env, lp), 1)
        out = [20, 0, 0]
        self.assertEqual((vnt.VNTXgetsosname(env, lp, out), out), (0, ["second"]))

    def test_unnamed_sets_have_no_names(self):
        self.with_sets([])
        out = [0, 0, 2]
        self.assertEqual((vnt.VNTXgetsosname(self.env, self.lp, out), out), (1219, [0]))

    def test_name_lists_convert_last(self):
        env, lp = self.env, self.lp
        args = [env, lp, 1, 2, "1", ints([0]), ints([0, 1]), doubles([1, 2]), ("s",)]
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXcopysos(*args)
        self.assertEqual(str(cm.exception), "not a list")
        args[8] = ["s", 2]
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXcopysos(*args)
        self.assertEqual(str(cm.exception), "list must contain strings")
        args[2] = 2 ** 31  # an earlier argument fails first
        with self.assertRaises(OverflowError) as cm:
            vnt.VNTXcopysos(*args)
        self.assertEqual(str(cm.exception), "in method 'VNTXcopysos', argument 3 of type 'int'")

    def test_priority_order_round_trip(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXchgctype(env, lp, 4, ints([0, 1, 2, 3]), "BIIC"), 0)
        self.assertEqual(vnt.VNTXcopyorder(env, lp, 3, ints([2, 0, 1]), ints([7, 5, 3]), ints([1, 0, -1])), 0)
        count, surplus = IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXgetorder(env, lp, count, None, None, None, 0, surplus), 1207)
        self.assertEqual(surplus.value(), -3)
        arrays = [IntArray(3) for _ in range(3)]
        self.assertEqual(vnt.VNTXgetorder(env, lp, count, arrays[0], arrays[1], arrays[2], 3, surplus), 0)
        self.assertEqual([listed(a, 3) for a in arrays], [[2, 0, 1], [7, 5, 3], [1, 0, -1]])
        with self.assertRaises(IndexError):  # arrays shorter than the space
            vnt.VNTXgetorder(env, lp, count, IntArray(2), arrays[1], arrays[2], 3, surplus)
        # Written, removed (no entries remove the order), read back and
        # written again: the same file and the same order.
        first, second = self.pb.path("a.ord"), self.pb.path("b.ord")
        self.assertEqual(vnt.VNTXordwrite(env, lp, first), 0)
        self.assertEqual(vnt.VNTXcopyorder(env, lp, 0, None, None, None), 0)
        self.assertEqual(vnt.VNTXgetorder(env, lp, count, None, None, None, 0, surplus), 3016)
        self.assertEqual(vnt.VNTXreadcopyorder(env, lp, first), 0)
        self.assertEqual(vnt.VNTXordwrite(env, lp, second), 0)
        with open(first) as f, open(second) as g:
            self.assertEqual(f.read(), g.read())
        arrays = [IntArray(3) for _ in range(3)]
        self.assertEqual(vnt.VNTXgetorder(env, lp, count, arrays[0], arrays[1], arrays[2], 3, surplus), 0)
        self.assertEqual(sorted(zip(*[listed(a, 3) for a in arrays])), [(0, 5, 0), (1, 3, -1), (2, 7, 1)])
        self.assertEqual(vnt.VNTXordwrite(env, lp, None), 1421)

    def with_filters(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXchgctype(env, lp, 4, ints([0, 1, 2, 3]), "BBBB"), 0)
        self.assertEqual(vnt.VNTXaddsolnpooldivfilter(env, lp, 0.0, 2.0, 2, ints([0, 3]), doubles([2, 3]),
                                                      doubles([1, 0]), "div1"), 0)
        self.assertEqual(vnt.VNTXaddsolnpoolrngfilter(env, lp, 1.0, 4.0, 2, ints([1, 2]), doubles([1, -1]),
                                                      "rng2"), 0)
        self.assertEqual(vnt.VNTXaddsolnpooldivfilter(env, lp, 0.0, 1.0, 1, ints([2]), None, doubles([3]),
                                                      "div3"), 0)

    def filter_of(self, which):
        lo, up, count, surplus, kind = DoublePtr(), DoublePtr(), IntPtr(), IntPtr(), IntPtr()
        ind, val, ref = IntArray(2), DoubleArray(2), DoubleArray(2)
        st = vnt.VNTXgetsolnpoolfilter(self.env, self.lp, kind, lo, up, count, ind, val, ref, 2, surplus, which)
        self.assertEqual(st, 0)
        k = count.value()
        return (kind.value(), lo.value(), up.value(), listed(ind, k), listed(val, k),
                listed(ref, k) if kind.value() == 1 else None)

    def test_filters_and_filter_files(self):
        env, lp = self.env, self.lp
        self.with_filters()
        want = [(1, 0.0, 2.0, [0, 3], [2.0, 3.0], [1.0, 0.0]), (2, 1.0, 4.0, [1, 2], [1.0, -1.0], None),
                (1, 0.0, 1.0, [2], [1.0], [3.0])]  # no weights read back as 1
        self.assertEqual([self.filter_of(k) for k in range(3)], want)
        # Reference values are required: a status, and nothing is added.
        self.assertEqual(vnt.VNTXaddsolnpooldivfilter(env, lp, 0, 1, 1, ints([0]), None, None, "no"), 1004)
        self.assertEqual(vnt.VNTXgetsolnpoolnumfilters(env, lp), 3)
        # A space of 0 writes the counts only.
        lo, up, count, surplus = DoublePtr(), DoublePtr(), IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXgetsolnpooldivfilter(env, lp, lo, up, count, None, None, None, 0, surplus, 0), 1207)
        self.assertEqual((count.value(), surplus.value()), (2, -2))
        # Written, removed, read back and written again: the same file.
        first, second = self.pb.path("a.flt"), self.pb.path("b.flt")
        self.assertEqual(vnt.VNTXfltwrite(env, lp, first), 0)
        self.assertEqual(vnt.VNTXdelsolnpoolfilters(env, lp, 0, 2), 0)
        self.assertEqual(vnt.VNTXgetsolnpoolnumfilters(env, lp), 0)
        self.assertEqual(vnt.VNTXreadcopysolnpoolfilters(env, lp, first), 0)
        self.assertEqual(vnt.VNTXfltwrite(env, lp, second), 0)
        with open(first) as f, open(second) as g:
            self.assertEqual(f.read(), g.read())
        self.assertEqual([self.filter_of(k) for k in range(3)], want)
        self.assertEqual(vnt.VNTXfltwrite(env, lp, None), 1421)

    def test_filter_deletion_flags_count_among_the_deleted(self):
        # Unlike SOS sets: a deleted filter's flag becomes its position among
        # the deleted ones, a kept filter's -1.
        env, lp = self.env, self.lp
        self.with_filters()
        flags = ints([1, 0, 1])
        self.assertEqual(vnt.VNTXdelsetsolnpoolfilters(env, lp, flags), 0)
        self.assertEqual(listed(flags, 3), [0, -1, 1])
        self.assertEqual(vnt.VNTXgetsolnpoolnumfilters(env, lp), 1)
        out = [20]
        self.assertEqual((vnt.VNTXgetsolnpoolfiltername(env, lp, out, 0), out), (0, ["rng2"]))

    def test_messages_number_the_c_parameters(self):
        env, lp = self.env, self.lp
        cases = [
            (vnt.VNTXgetsolnpoolfiltername, (env, lp, [], 1.5), TypeError, "6", "int"),
            (vnt.VNTXgetsolnpoolsolnname, (env, lp, [], 1.5), TypeError, "6", "int"),
            (vnt.VNTXgetsolnpoolslack, (env, lp, 0, DoubleArray(1), 3.5, 0), TypeError, "5", "int"),
            (vnt.VNTXaddsolnpooldivfilter, (env, lp, 0, 1, 2 ** 31, None, None, None, None), OverflowError, "5",
             "int"),
            (vnt.VNTXaddsolnpooldivfilter, (env, lp, 0, 1, 2.0, None, None, None, None), TypeError, "5", "int"),
            (vnt.VNTXcopyorder, (env, lp, 1, DoubleArray(1), None, None), TypeError, "4", "int const *"),
            (vnt.VNTXgetsos, (env, lp, None, None, None, None, None, 1.5, None, 0, 0), TypeError, "8", "int"),
            (vnt.VNTXgetorder, (env, lp, None, None, None, None, 1.5, None), TypeError, "7", "int"),
            (vnt.VNTXcopysos, (env, lp, 1, 1, 5, None, None, None, []), TypeError, "5", "char const *"),
            (vnt.VNTXmipopt, (env, env), TypeError, "2", "VNTLPptr"),
            (vnt.VNTXgetnodeint, (lp, lp), TypeError, "1", "VNTCENVptr"),
            (vnt.VNTXcloseVANTO, (5,), TypeError, "result_p", "void *"),
        ]
        for fn, args, exc, label, ctype in cases:
            with self.assertRaises(exc) as cm:
                fn(*args)
            self.assertEqual(str(cm.exception), "in method '%s', argument %s of type '%s'" % (fn.__name__, label,
                                                                                            ctype))
        with self.assertRaises(TypeError) as cm:  # beyond 64 bits: not an int at all
            vnt.VNTXhybbaropt(env, lp, 2 ** 70)
        self.assertEqual(str(cm.exception), "in method 'VNTXhybbaropt', argument 3 of type 'int'")

    def test_statuses_are_results(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXchgctype(env, lp, 1, ints([0]), "I"), 0)
        # None handles reach the entry, which answers with its status.
        self.assertEqual(vnt.VNTXmipopt(None, lp), 1002)
        self.assertEqual(vnt.VNTXgettime(None, DoublePtr()), 1002)
        self.assertEqual(vnt.VNTXgetnodeint(env, None), -1)
        self.assertEqual(vnt.VNTXbaropt(env, lp), 1017)  # a MIP
        self.assertEqual(vnt.VNTXgetbestobjval(env, lp, DoublePtr()), 1217)  # not solved yet


class MipStarts(unittest.TestCase):
    """Named MIP starts on the small model with binary and integer columns."""

    def add(self, count, names):
        # Start k sets column k to 1 and column 3 to k.
        beg = [2 * k for k in range(count)]
        ind = [c for k in range(count) for c in (k, 3)]
        val = [v for k in range(count) for v in (1.0, float(k))]
        return vnt.VNTXaddmipstarts(self.env, self.lp, count, 2 * count, ints(beg), ints(ind), doubles(val),
                                    ints([1] * count), names)

    def setUp(self):
        self.pb = small_model(self)
        self.env, self.lp = self.pb.env, self.pb.lp
        self.assertEqual(vnt.VNTXchgctype(self.env, self.lp, 4, ints([0, 1, 2, 3]), "BBBI"), 0)

    def test_names_size_query_then_names(self):
        env, lp = self.env, self.lp
        self.assertEqual(self.add(3, ["m1", "m22", "m333"]), 0)
        out = [0, 0, 2]
        self.assertEqual(vnt.VNTXgetmipstartname(env, lp, out), 1207)
        self.assertEqual(len(out), 1)
        self.assertGreaterEqual(out[0], 3 + 4 + 5)
        out = [out[0], 0, 2]
        self.assertEqual((vnt.VNTXgetmipstartname(env, lp, out), out), (0, ["m1", "m22", "m333"]))
        cell = IntPtr()
        self.assertEqual((vnt.VNTXgetmipstartindex(env, lp, "m22", cell), cell.value()), (0, 1))
        # The values: a space of 0 asks for the room, then the starts.
        count, surplus = IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXgetmipstarts(env, lp, count, None, None, None, None, 0, surplus, 0, 2), 1207)
        self.assertEqual(surplus.value(), -6)
        beg, ind, val, effort = IntArray(3), IntArray(6), DoubleArray(6), IntArray(3)
        self.assertEqual(vnt.VNTXgetmipstarts(env, lp, count, beg, ind, val, effort, 6, surplus, 0, 2), 0)
        self.assertEqual((count.value(), listed(beg, 3), listed(ind, 6), listed(val, 6)),
                         (6, [0, 2, 4], [0, 3, 1, 3, 2, 3], [1.0, 0.0, 1.0, 1.0, 1.0, 2.0]))

    def test_deletion_flags_are_the_new_indices(self):
        env, lp = self.env, self.lp
        self.assertEqual(vnt.VNTXdelmipstarts(env, lp, 0, 0), 3020)  # none yet
        self.assertEqual(self.add(2, []), 0)
        flags = ints([0, 1])
        self.assertEqual(vnt.VNTXdelsetmipstarts(env, lp, flags), 0)
        self.assertEqual(listed(flags, 2), [0, -1])
        self.assertEqual(vnt.VNTXgetnummipstarts(env, lp), 1)

    def test_mst_file_round_trip(self):
        env, lp = self.env, self.lp
        self.assertEqual(self.add(3, ["m1", "m22", "m333"]), 0)
        first, second = self.pb.path("a.mst"), self.pb.path("b.mst")
        self.assertEqual(vnt.VNTXwritemipstarts(env, lp, first, 0, 2), 0)
        self.assertEqual(vnt.VNTXdelmipstarts(env, lp, 0, 2), 0)
        self.assertEqual(vnt.VNTXreadcopymipstarts(env, lp, first), 0)
        self.assertEqual(vnt.VNTXgetnummipstarts(env, lp), 3)
        self.assertEqual(vnt.VNTXwritemipstarts(env, lp, second, 0, 2), 0)
        with open(first) as f, open(second) as g:
            self.assertEqual(f.read(), g.read())
        out = [64, 0, 2]
        self.assertEqual((vnt.VNTXgetmipstartname(env, lp, out), out), (0, ["m1", "m22", "m333"]))
        self.assertEqual(vnt.VNTXwritemipstarts(env, lp, None, 0, 2), 1421)
        self.assertEqual(vnt.VNTXwritemipstarts(env, lp, second, 0, 3), 1200)

    def test_refine_start_conflict_with_groups(self):
        env, lp = self.env, self.lp
        # (1, 0, 0, 0) violates r0 (sum >= 2) and meets r1: r0 alone explains it.
        self.assertEqual(vnt.VNTXaddmipstarts(env, lp, 1, 4, ints([0]), ints([0, 1, 2, 3]), doubles([1, 0, 0, 0]),
                                              ints([1]), ["bad"]), 0)
        linear = vnt.VNT_CON_LINEAR
        args = (env, lp, 0, 2, 2, doubles([1, 1]), ints([0, 1]), ints([0, 1]))
        self.assertEqual(vnt.VNTXrefinemipstartconflictext(*(args + ([linear, linear],))), 0)
        stat = ints([9, 9])
        self.assertEqual(vnt.VNTXgetconflictext(env, lp, stat, 0, 1), 0)
        self.assertEqual(listed(stat, 2), [vnt.VNT_CONFLICT_MEMBER, vnt.VNT_CONFLICT_EXCLUDED])
        self.assertEqual(vnt.VNTXgetnummipstarts(env, lp), 1)
        # Kinds: a list of at least the member count, else nothing is called.
        for kinds, exc, msg in [((linear, linear), TypeError, "not a list"),
                                ([linear], IndexError,
                                 "in method 'VNTXrefinemipstartconflictext', argument 9 of type 'char const *'")]:
            with self.assertRaises(exc) as cm:
                vnt.VNTXrefinemipstartconflictext(*(args + (kinds,)))
            self.assertEqual(str(cm.exception), msg)
        self.assertEqual(vnt.VNTXrefinemipstartconflictext(*((env, lp, 1) + args[3:] + ([linear, linear],))), 1200)

    def test_name_lists_are_checked_last_and_against_the_count(self):
        env, lp = self.env, self.lp
        for names, exc, msg in [(("m1", "m2"), TypeError, "not a list"),
                                (["m1", 2], TypeError, "list must contain strings"),
                                (["m1"], IndexError, "in method 'VNTXaddmipstarts', argument 9 of type 'char **'")]:
            with self.assertRaises(exc) as cm:
                self.add(2, names)
            self.assertEqual(str(cm.exception), msg)
        with self.assertRaises(OverflowError) as cm:  # an earlier argument fails first
            vnt.VNTXaddmipstarts(env, lp, 2 ** 31, 0, None, None, None, None, ("m1",))
        self.assertEqual(str(cm.exception), "in method 'VNTXaddmipstarts', argument 3 of type 'int'")
        self.assertEqual(vnt.VNTXgetnummipstarts(env, lp), 0)


if __name__ == "__main__":
    unittest.main()
