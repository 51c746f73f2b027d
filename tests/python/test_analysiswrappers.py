"""The wrappers of the quality measures, sensitivity ranges, the conflict
refiner and FeasOpt on small models: an infeasible LP whose conflict is
known, refined and relaxed from Python with the default and the caller's
groups (member kinds as lists of integers), and a solved LP for the quality
and ranging edge cases.
"""
import unittest

from vantotest import MODULE as vnt, Problem, doubles, ints, listed, make_class

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")


# r0, r1 and r2 cannot hold together; r3 is no part of the conflict.
INFEASIBLE = ("Minimize\n obj: x + y\nSubject To\n r0: x + y >= 5\n r1: x <= 1\n r2: y <= 1\n"
              " r3: x - y <= 10\nBounds\n x <= 10\n y <= 10\nEnd\n")
FEASIBLE = "Maximize\n obj: x + 2 y\nSubject To\n r0: x + y <= 4\n r1: x + 3 y <= 6\nEnd\n"


def model(test, text):
    m = Problem(test, "analysis")
    m.read_lp(text)
    return m


class ConflictRefiner(unittest.TestCase):
    def setUp(self):
        self.m = model(self, INFEASIBLE)
        self.env, self.lp = self.m.env, self.m.lp

    def rows_in_conflict(self):
        stat, rind, rstat, rcnt = IntPtr(), IntArray(4), IntArray(4), IntPtr()
        cind, cstat, ccnt = IntArray(2), IntArray(2), IntPtr()
        self.assertEqual(vnt.VNTXgetconflict(self.env, self.lp, stat, rind, rstat, rcnt, cind, cstat, ccnt), 0)
        self.assertEqual(stat.value(), vnt.VNT_STAT_CONFLICT_MINIMAL)
        return sorted(zip(listed(rind, rcnt.value()), listed(rstat, rcnt.value()))), ccnt.value()

    def test_default_groups(self):
        env, lp = self.env, self.lp
        for fn, args in ((vnt.VNTXgetconflictext, (IntArray(1), 0, 0)), (vnt.VNTXclpwrite, (self.m.path("no.lp"),))):
            self.assertEqual(fn(env, lp, *args), 1719)  # nothing refined yet
        nrows, ncols = IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXrefineconflict(env, lp, nrows, ncols), 0)
        self.assertEqual((nrows.value(), ncols.value()), (3, 0))
        self.assertEqual(vnt.VNTXgetstat(env, lp), vnt.VNT_STAT_CONFLICT_MINIMAL)
        self.assertEqual(self.rows_in_conflict(), ([(0, vnt.VNT_CONFLICT_MEMBER), (1, vnt.VNT_CONFLICT_MEMBER),
                                                     (2, vnt.VNT_CONFLICT_MEMBER)], 0))
        path = self.m.path("conflict.lp")
        self.assertEqual(vnt.VNTXclpwrite(env, lp, path), 0)
        with open(path) as f:
            text = f.read()
        for name in ("r0:", "r1:", "r2:"):
            self.assertIn(name, text)
        self.assertNotIn("r3:", text)

    def test_caller_groups_with_integer_kinds(self):
        env, lp = self.env, self.lp
        # One group per row; 259 is passed as its low byte, the kind 3
        # (a linear row); items past the member count are not read.
        for kinds in ([259, 3, 3, 3], [3, 3, 3, 3, "unread"]):
            self.assertEqual(vnt.VNTXrefineconflictext(env, lp, 4, 4, doubles([1, 1, 1, 1]), ints([0, 1, 2, 3]),
                                                       ints([0, 1, 2, 3]), kinds), 0, kinds)
            grp = IntArray(4)
            self.assertEqual(vnt.VNTXgetconflictext(env, lp, grp, 0, 3), 0)
            self.assertEqual(listed(grp, 4), [vnt.VNT_CONFLICT_MEMBER] * 3 + [vnt.VNT_CONFLICT_EXCLUDED])
        self.assertEqual(vnt.VNTXgetconflictext(env, lp, IntArray(2), 3, 4), 1200)
        # No groups and no members: the entry's 1003.
        self.assertEqual(vnt.VNTXrefineconflictext(env, lp, 0, 0, doubles([1]), ints([0]), ints([0]), []), 1003)

    def test_member_kinds_are_refused_before_the_call(self):
        env, lp = self.env, self.lp
        args = [env, lp, 4, 4, doubles([1, 1, 1, 1]), ints([0, 1, 2, 3]), ints([0, 1, 2, 3])]
        for fn in (vnt.VNTXrefineconflictext, vnt.VNTXfeasoptext):
            for kinds, exc, msg in (((3, 3, 3, 3), TypeError, "not a list"), ("3333", TypeError, "not a list"),
                                    ([3, 3, "x", 3], TypeError, "list must contain integers"),
                                    ([3, 3, 3], IndexError,
                                     "in method '%s', argument 8 of type 'char const *'" % fn.__name__)):
                with self.assertRaises(exc) as cm:
                    fn(*(args + [kinds]))
                self.assertEqual(str(cm.exception), msg)
            with self.assertRaises(TypeError) as cm:
                fn(env, lp, 4, 4, IntArray(4), ints([0, 1, 2, 3]), ints([0, 1, 2, 3]), [3] * 4)
            self.assertEqual(str(cm.exception), "in method '%s', argument 5 of type 'double const *'" % fn.__name__)
        self.assertEqual(vnt.VNTXgetconflictext(env, lp, IntArray(1), 0, 0), 1719)  # nothing ran


class FeasOpt(unittest.TestCase):
    def setUp(self):
        self.m = model(self, INFEASIBLE)
        self.env, self.lp = self.m.env, self.m.lp

    def relaxed_x(self):
        x = DoubleArray(2)
        self.assertEqual(vnt.VNTXgetx(self.env, self.lp, x, 0, 1), 0)
        return listed(x, 2)

    def test_relaxations_by_element_and_by_group(self):
        env, lp = self.env, self.lp
        # Only r0 may move: the cheapest relaxation lowers it to x + y >= 2.
        self.assertEqual(vnt.VNTXfeasopt(env, lp, doubles([1, 0, 0, 0]), None, None, None), 0)
        stat = vnt.VNTXgetstat(env, lp)
        self.assertTrue(14 <= stat <= 19, stat)
        x = self.relaxed_x()
        self.assertAlmostEqual(x[0] + x[1], 2.0, places=6)
        # The same through one group holding r0 (kind 3 given as 259).
        self.assertEqual(vnt.VNTXfeasoptext(env, lp, 1, 1, doubles([1]), ints([0]), ints([0]), [259]), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), stat)
        x = self.relaxed_x()
        self.assertAlmostEqual(x[0] + x[1], 2.0, places=6)
        # The problem itself is unchanged: still infeasible without relaxation.
        self.assertEqual(vnt.VNTXgetnumrows(env, lp), 4)
        self.assertEqual(vnt.VNTXgetnumcols(env, lp), 2)
        with self.assertRaises(IndexError):
            vnt.VNTXfeasopt(env, lp, doubles([1, 1]), None, None, None)  # one value per row


class QualityAndRanges(unittest.TestCase):
    def setUp(self):
        self.m = model(self, FEASIBLE)
        self.env, self.lp = self.m.env, self.m.lp

    def test_without_a_solution_and_after_one(self):
        env, lp = self.env, self.lp
        value = DoublePtr()
        value.assign(-5.0)
        self.assertEqual(vnt.VNTXgetdblquality(env, lp, value, vnt.VNT_MAX_X), 1217)
        self.assertEqual(value.value(), -5.0)  # a failed call leaves the object
        lo, hi = doubles([7, 7]), doubles([7, 7])
        self.assertEqual(vnt.VNTXrhssa(env, lp, 0, 1, lo, hi), 1217)
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetdblquality(env, lp, None, vnt.VNT_MAX_X), 1004)
        self.assertEqual(vnt.VNTXgetdblquality(env, lp, value, vnt.VNT_MAX_X), 0)
        pooled, where, pwhere = DoublePtr(), IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXgetsolnpooldblquality(env, lp, -1, pooled, vnt.VNT_MAX_X), 0)
        self.assertEqual(pooled.value(), value.value())
        self.assertAlmostEqual(value.value(), 3.0, places=12)
        self.assertEqual(vnt.VNTXgetintquality(env, lp, where, vnt.VNT_MAX_X), 0)
        self.assertEqual(vnt.VNTXgetsolnpoolintquality(env, lp, -1, pwhere, vnt.VNT_MAX_X), 0)
        self.assertEqual((where.value(), pwhere.value()), (0, 0))
        # A range past the rows or ending before its beginning writes nothing;
        # arrays shorter than the range are refused before the call.
        lo3, hi3 = doubles([7, 7, 7]), doubles([7, 7, 7])
        for begin, end in ((0, 2), (1, 0)):
            self.assertEqual(vnt.VNTXrhssa(env, lp, begin, end, lo3, hi3), 1200)
            self.assertEqual((listed(lo3, 3), listed(hi3, 3)), ([7.0] * 3, [7.0] * 3))
        with self.assertRaises(IndexError):
            vnt.VNTXrhssa(env, lp, 0, 2, lo, hi)
        self.assertEqual(vnt.VNTXrhssa(env, lp, 0, 1, lo, hi), 0)
        for got, want in zip(listed(lo, 2) + listed(hi, 2), [2.0, 4.0, 6.0, 12.0]):
            self.assertAlmostEqual(got, want, places=9)


if __name__ == "__main__":
    unittest.main()
