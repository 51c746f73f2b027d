"""Solving LPs from Python: a data-set model read from its file, a small model
built from lists and warm-started after a change, and the interpreter lock
released while the library solves."""
import os
import sys
import threading
import unittest

from vantotest import MODULE as vnt, generated_lp, make_class, open_env

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
DoubleArray = make_class("doubleArray")
IntArray = make_class("intArray")
LPPtr = make_class("VNTLPptrPtr")

STAT_OPTIMAL = 1
STAT_ABORT_USER = 13


def data_dir():
    for var in ("VANTO_DATA_DIR", "VANTO_TEST_DATA_DIR"):
        d = os.environ.get(var)
        if d and os.path.isfile(os.path.join(d, "optimal.tsv")):
            return d
    return None


def optimal_objective(d, instance):
    with open(os.path.join(d, "optimal.tsv")) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "netlib" and cols[1] == instance:
                return cols[2], float(cols[4])
    raise KeyError(instance)


class Session(object):
    def __init__(self, test):
        self.env = open_env(test)
        st = IntPtr()
        self.lp = vnt.VNTXcreateprob(self.env, st, "model")
        test.assertEqual(st.value(), 0)
        lph = LPPtr()
        lph.assign(self.lp)
        test.addCleanup(vnt.VNTXfreeprob, self.env, lph)

    def objval(self):
        v = DoublePtr()
        assert vnt.VNTXgetobjval(self.env, self.lp, v) == 0
        return v.value()


def need_data(test):
    d = data_dir()
    if d is None:
        test.skipTest("no data sets: set VANTO_DATA_DIR to the folder holding optimal.tsv")
    return d


class DataSetModel(unittest.TestCase):
    def test_read_solve_query(self):
        d = need_data(self)
        path, best = optimal_objective(d, "afiro")
        s = Session(self)
        self.assertEqual(vnt.VNTXreadcopyprob(s.env, s.lp, os.path.join(d, path)), 0)
        self.assertEqual(vnt.VNTXdualopt(s.env, s.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(s.env, s.lp), STAT_OPTIMAL)
        text = []
        self.assertEqual(vnt.VNTXgetstatstring(s.env, STAT_OPTIMAL, text), text[0])
        self.assertAlmostEqual(s.objval(), best, delta=1e-6 * max(1.0, abs(best)))
        n, m = vnt.VNTXgetnumcols(s.env, s.lp), vnt.VNTXgetnumrows(s.env, s.lp)
        self.assertEqual((n, m), (32, 27))
        x, pi = DoubleArray(n), DoubleArray(m)
        self.assertEqual(vnt.VNTXgetx(s.env, s.lp, x, 0, n - 1), 0)
        self.assertEqual(vnt.VNTXgetpi(s.env, s.lp, pi, 0, m - 1), 0)
        obj = DoubleArray(n)
        self.assertEqual(vnt.VNTXgetobj(s.env, s.lp, obj, 0, n - 1), 0)
        self.assertAlmostEqual(sum(obj[j] * x[j] for j in range(n)), best, delta=1e-6 * abs(best))
        # An array shorter than the range is refused; a range past the end is
        # the library's error.
        with self.assertRaises(IndexError):
            vnt.VNTXgetx(s.env, s.lp, DoubleArray(n - 1), 0, n - 1)
        self.assertEqual(vnt.VNTXgetx(s.env, s.lp, DoubleArray(n + 1), 0, n), 1200)


class ModelFromLists(unittest.TestCase):
    def test_build_solve_change_resolve(self):
        # max x + 2y  s.t.  x + y <= 4,  x + 3y <= 6,  0 <= x, y <= 10
        s = Session(self)
        obj = vnt.double_list_to_C_array([1.0, 2.0])
        ub = vnt.double_list_to_C_array([10.0, 10.0])
        self.assertEqual(vnt.VNTXnewcols(s.env, s.lp, 2, obj, 0, ub, "", ["x", "y"]), 0)
        rhs = vnt.double_list_to_C_array([4.0, 6.0])
        m = vnt.Pylolmat_to_CHBmat([[[0, 1], [1.0, 1.0]], [[0, 1], [1.0, 3.0]]], [0, 0], 1, "latin-1")
        self.assertEqual(vnt.VNTXaddrows(s.env, s.lp, 0, 2, 4, rhs, "LL", m, [], ["a", "b"]), 0)
        for fn, block in ((vnt.free_double_C_array, obj), (vnt.free_double_C_array, ub),
                          (vnt.free_double_C_array, rhs), (vnt.free_CHBmat, m)):
            fn(block)
        self.assertEqual(vnt.VNTXchgobjsen(s.env, s.lp, -1), 0)
        self.assertEqual(vnt.VNTXdualopt(s.env, s.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(s.env, s.lp), STAT_OPTIMAL)
        self.assertAlmostEqual(s.objval(), 5.0, places=9)
        x = DoubleArray(2)
        self.assertEqual(vnt.VNTXgetx(s.env, s.lp, x, 0, 1), 0)
        self.assertAlmostEqual(x[0], 3.0, places=9)
        self.assertAlmostEqual(x[1], 1.0, places=9)
        first = vnt.VNTXgetitcnt(s.env, s.lp)

        # x <= 2: the optimal basis stays primal infeasible, dual feasible.
        idx, bd = IntArray(1), DoubleArray(1)
        idx[0], bd[0] = 0, 2.0
        self.assertEqual(vnt.VNTXchgbds(s.env, s.lp, 1, idx, "U", bd), 0)
        self.assertEqual(vnt.VNTXdualopt(s.env, s.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(s.env, s.lp), STAT_OPTIMAL)
        self.assertAlmostEqual(s.objval(), 2.0 + 8.0 / 3.0, places=9)
        self.assertLessEqual(vnt.VNTXgetitcnt(s.env, s.lp), first)
        cstat, rstat = IntArray(2), IntArray(2)
        self.assertEqual(vnt.VNTXgetbase(s.env, s.lp, cstat, rstat), 0)
        self.assertEqual(cstat[1], 1)  # y basic


class InterpreterLock(unittest.TestCase):
    def test_other_threads_run_during_a_solve(self):
        # The solving thread is stopped through the terminate cell by the main
        # thread. Were the interpreter lock held for the solve, the main thread
        # could not set the cell before the solve ended on its own.
        d = need_data(self)
        path, _ = optimal_objective(d, "pilot87")
        s = Session(self)
        self.assertEqual(vnt.VNTXreadcopyprob(s.env, s.lp, os.path.join(d, path)), 0)
        cell = IntPtr()
        cell.assign(0)
        self.assertEqual(vnt.VNTXsetterminate(s.env, cell), 0)
        started = threading.Event()
        result = []

        def solve():
            started.set()
            result.append(vnt.VNTXdualopt(s.env, s.lp))

        t = threading.Thread(target=solve)
        t.start()
        started.wait()
        cell.assign(1)
        t.join()
        self.assertEqual(result, [0])
        self.assertEqual(vnt.VNTXgetstat(s.env, s.lp), STAT_ABORT_USER)
        self.assertEqual(vnt.VNTXsetterminate(s.env, None), 0)


class LockReleasedAroundTheSolve(unittest.TestCase):
    """A second Python thread runs while the library solves.

    The switch interval is set far beyond any solve, so the solving thread
    gives up the interpreter lock only where it blocks, or where a wrapper
    releases the lock around its library call. The second thread is made
    ready to run just before the call and advances a counter as soon as it
    holds the lock. The solving thread reads the counter before and right
    after the call: had the wrapper kept the lock, the counter could not move
    in between."""

    def setUp(self):
        if hasattr(sys, "setswitchinterval"):
            old = sys.getswitchinterval()
            sys.setswitchinterval(1000.0)
            self.addCleanup(sys.setswitchinterval, old)
        else:  # Python 2: the lock changes hands every so many instructions
            old = sys.getcheckinterval()
            sys.setcheckinterval(2 ** 30)
            self.addCleanup(sys.setcheckinterval, old)

    def moved_during(self, call):
        """(result of call(), whether the second thread ran during it)."""
        counter = [0]
        gate = threading.Lock()
        gate.acquire()

        def advance():
            with gate:  # waits, without the interpreter lock, for the gate
                counter[0] += 1
        t = threading.Thread(target=advance)
        t.start()
        gate.release()  # the thread may go on once it holds the interpreter lock
        before = counter[0]
        res = call()
        after = counter[0]
        t.join()
        self.assertEqual(counter[0], 1)
        return res, after != before

    def test_simplex_and_sifting_solves(self):
        env = open_env(self)
        # The second thread needs the processor for a moment during the
        # solve; a busy machine may deny it that once, not every time.
        for opt, count in (("VNTXdualopt", "VNTXgetitcnt"), ("VNTXprimopt", "VNTXgetitcnt"),
                           ("VNTXsiftopt", "VNTXgetsiftitcnt")):
            seen = False
            for seed in range(1, 6):
                lp = generated_lp(self, env, seed=seed)
                res, seen = self.moved_during(lambda: getattr(vnt, opt)(env, lp))
                self.assertEqual(res, 0)
                self.assertEqual(vnt.VNTXgetstat(env, lp), STAT_OPTIMAL)
                self.assertGreater(getattr(vnt, count)(env, lp), 0)
                if seen:
                    break
            self.assertTrue(seen, "no Python thread ran during %s" % opt)

    def test_a_call_that_keeps_the_lock_is_seen(self):
        # The same check around Python code that never blocks: the second
        # thread cannot move the counter.
        res, moved = self.moved_during(lambda: sum(range(100000)))
        self.assertFalse(moved)


if __name__ == "__main__":
    unittest.main()
