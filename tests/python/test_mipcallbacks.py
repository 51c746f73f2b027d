"""MIP callbacks written in Python: the ten setters and the delete-node hook,
the trampolines that run the callback objects inside the search, the queries
made from inside (node, sequence and incumbent data, checked context and
result cells) and the actions (cuts, lazy constraints, children with Python
objects as node handles). A small knapsack model of the test's own, and p0201
and p0033 of the MIPLIB data where present.
"""
import itertools
import os
import shutil
import sys
import tempfile
import threading
import unittest

import vantotest
from vantotest import MODULE as vnt, PyEnvironment, Callback, doubles, ints, listed, make_class

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
LongPtr = make_class("vntlongPtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")
LPPtr = make_class("VNTLPptrPtr")

CALLBACK_ERROR = 1006
SET = 2  # VNT_CALLBACK_SET
# Hidden parameters, which are set by number (their ids in the parameter table).
TABLEAU_DISJ_FREQ = 2086
REDCOST_FIX_LEVEL = 2091
DATA = os.environ.get("VANTO_TEST_DATA_DIR", "")

# The knapsack of the tests: maximise VALUE.x subject to two capacity rows
# and a choice row, binaries; strongly correlated weights and values make the
# search branch. With "lazy" it has one more row, built from the optimum
# without it so that this optimum violates it.
N = 24


def _draw(state, k):  # a small linear congruential generator
    state[0] = (state[0] * 1103515245 + 12345) % 2147483648
    return state[0] % k


_S = [5]
WEIGHT = [20 + _draw(_S, 50) for _ in range(N)]
WEIGHT2 = [10 + _draw(_S, 40) for _ in range(N)]
VALUE = [w + 8 + _draw(_S, 3) for w in WEIGHT]
CAP, CAP2 = sum(WEIGHT) // 2, sum(WEIGHT2) // 2


def knapsack_lp(lazy=None):
    rows = [" cap: " + " + ".join("%d x%d" % (w, j) for j, w in enumerate(WEIGHT)) + " <= %d" % CAP,
            " cap2: " + " + ".join("%d x%d" % (w, j) for j, w in enumerate(WEIGHT2)) + " <= %d" % CAP2,
            " pick: x0 + x1 + x2 + x3 <= 2"]
    if lazy:
        rows.append(" lazy: " + " + ".join("x%d" % j for j in lazy[0]) + " <= %d" % lazy[1])
    return ("Maximize\n obj: " + " + ".join("%d x%d" % (v, j) for j, v in enumerate(VALUE)) +
            "\nSubject To\n" + "\n".join(rows) + "\nBinaries\n " + " ".join("x%d" % j for j in range(N)) + "\nEnd\n")


def solve_plain(text):
    """(x, objective) of the model text solved without callbacks."""
    st = IntPtr()
    env = vnt.VNTXopenVANTO(st)
    holder = make_class("VNTENVptrPtr")()
    holder.assign(env)
    d = tempfile.mkdtemp()
    try:
        path = os.path.join(d, "model.lp")
        with open(path, "w") as f:
            f.write(text)
        lp = vnt.VNTXcreateprob(env, st, "plain")
        vnt.VNTXsetintparam(env, vnt.VNT_PARAM_THREADS, 1)
        vnt.VNTXsetintparam(env, vnt.VNT_PARAM_MIPDISPLAY, 0)
        vnt.VNTXsetdblparam(env, vnt.VNT_PARAM_EPGAP, 0.0)
        assert vnt.VNTXreadcopyprob(env, lp, path) == 0
        assert vnt.VNTXmipopt(env, lp) == 0 and vnt.VNTXgetstat(env, lp) == 101
        x, z = DoubleArray(N), DoublePtr()
        assert vnt.VNTXgetx(env, lp, x, 0, N - 1) == 0 and vnt.VNTXgetobjval(env, lp, z) == 0
        # The objective to 1e-9: the knapsack's optimum is integral, and a
        # solve may sum its terms in another order than the next.
        return listed(x, N), round(z.value(), 9)
    finally:
        vnt.VNTXcloseVANTO(holder)
        shutil.rmtree(d)


_FIXTURE = {}


def fixture():
    """The lazy row (three columns at 1 in the optimum without it, at most two
    of them), the optimum without and with it."""
    if not _FIXTURE:
        x, free = solve_plain(knapsack_lp())
        ones = [j for j in range(N) if x[j] > 0.5][:3]
        lazy = (ones, len(ones) - 1)
        _FIXTURE.update(lazy=lazy, free=free, full=solve_plain(knapsack_lp(lazy))[1])
    return _FIXTURE


class Handle(object):
    """A node handle: an object whose reference count the tests watch."""

    def __init__(self, tag):
        self.tag = tag


class MipRun(object):
    """An environment object with one problem, set up so that the search
    branches (one thread, no presolve, cuts or heuristics)."""

    def __init__(self, test, text=None, path=None, plain=True):
        self.test = test
        self.pe = PyEnvironment(test)
        self.env = self.pe.env
        st = IntPtr()
        self.lp = vnt.VNTXcreateprob(self.env, st, "mip")
        holder = LPPtr()
        holder.assign(self.lp)
        # Freed before the environment closes (cleanups run last first).
        test.addCleanup(vnt.VNTXfreeprob, self.env, holder)
        if text is not None:
            d = tempfile.mkdtemp()
            test.addCleanup(shutil.rmtree, d)
            path = os.path.join(d, "model.lp")
            with open(path, "w") as f:
                f.write(text)
        test.assertEqual(vnt.VNTXreadcopyprob(self.env, self.lp, path), 0)
        self.n = vnt.VNTXgetnumcols(self.env, self.lp)
        params = [(vnt.VNT_PARAM_THREADS, 1), (vnt.VNT_PARAM_MIPDISPLAY, 0)]
        if plain:
            params += [(vnt.VNT_PARAM_PREIND, 0), (vnt.VNT_PARAM_CUTPASS, -1), (vnt.VNT_PARAM_HEURFREQ, -1)]
        for p, v in params:
            setter = vnt.VNTXsetlongparam if p in (vnt.VNT_PARAM_CUTPASS, vnt.VNT_PARAM_HEURFREQ) else vnt.VNTXsetintparam
            test.assertEqual(setter(self.env, p, v), 0)
        if plain:
            # Proved optimal (status 101), not only within the default gap.
            test.assertEqual(vnt.VNTXsetdblparam(self.env, vnt.VNT_PARAM_EPGAP, 0.0), 0)

    def install(self, setter, attr, body):
        cb = Callback(self.pe, body)
        setattr(self.pe, attr, cb)
        self.test.assertEqual(setter(self.env, self.pe), 0)
        return cb

    def solve(self):
        """(status of VNTXmipopt, solution status, objective or None)."""
        rv = vnt.VNTXmipopt(self.env, self.lp)
        # A failed check inside a callback is parked on the environment
        # object: show it here.
        parked = self.pe.__dict__.pop("_callback_exception", None)
        if parked is not None:
            raise parked[1] if parked[1] is not None else parked[0]()
        z = DoublePtr()
        st = vnt.VNTXgetobjval(self.env, self.lp, z)
        return rv, vnt.VNTXgetstat(self.env, self.lp), (round(z.value(), 9) if st == 0 else None)

    def node_x(self, cb):
        x = DoubleArray(self.n)
        self.test.assertEqual(vnt.VNTXgetcallbacknodex(cb._cbstruct, x, 0, self.n - 1), 0)
        return listed(x, self.n)


class BranchRecorder(object):
    """A branch callback that makes the children the search proposes itself,
    each with a new Handle as its user handle, and checks that the node being
    branched carries the handle its creator gave it."""

    def __init__(self, test):
        self.test = test
        self.made = {}  # sequence number -> handle
        self.seen = []  # handles found on branched nodes
        self.roots = 0

    def __call__(self, cb):
        t = self.test
        s = cb._cbstruct
        got, seq = [], LongPtr()
        t.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, [0, vnt.VNT_CALLBACK_INFO_NODE_USERHANDLE, got]), 0)
        t.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, [0, vnt.VNT_CALLBACK_INFO_NODE_SEQNUM_LONG, seq]), 0)
        if got[0] is None:
            self.roots += 1
        else:
            t.assertIs(got[0], self.made[seq.value()])
            # By sequence number: the same object, one more reference.
            again = []
            before = sys.getrefcount(got[0])
            t.assertEqual(vnt.VNTXgetcallbackseqinfo(s, [seq.value(), vnt.VNT_CALLBACK_INFO_NODE_USERHANDLE, again]), 0)
            t.assertIs(again[0], got[0])
            t.assertEqual(sys.getrefcount(got[0]), before + 1)
            self.seen.append(got[0])
        begins = list(cb._node_begin) + [cb._bound_count]
        for k in range(cb._node_count):
            lo, hi = begins[k], begins[k + 1]
            h = Handle(len(self.made))
            before = sys.getrefcount(h)
            out = LongPtr()
            st = vnt.VNTXbranchcallbackbranchgeneral(
                s, cb._node_estimate[k], hi - lo, ints(cb._index[lo:hi]), cb._lu[lo:hi] or "L",
                ints(cb._bounds[lo:hi]), 0, 0, None, "", None, None, None, h, out)
            t.assertEqual(st, 0)
            # One reference for the child.
            t.assertEqual(sys.getrefcount(h), before + 1)
            self.made[out.value()] = h
        cb._useraction = SET


def cover_cut(ind, val, sense, rhs, ctype, x):
    """A cover inequality of the row sum val.x (sense) rhs over binary
    columns that x violates, as (indices, values, rhs) of a '<=' row, or
    None. Columns with a negative coefficient are complemented."""
    if any(ctype[j] != "B" for j in ind):
        return None
    for sign in {"L": (1,), "G": (-1,), "E": (1, -1)}.get(sense, ()):
        a = [sign * v for v in val]
        b = sign * rhs + sum(-v for v in a if v < 0)
        z = [x[j] if v > 0 else 1 - x[j] for j, v in zip(ind, a)]
        order = sorted(range(len(ind)), key=lambda k: 1 - z[k])
        cover, weight = [], 0.0
        for k in order:
            cover.append(k)
            weight += abs(a[k])
            if weight > b + 1e-9:
                break
        else:
            continue
        if sum(z[k] for k in cover) > len(cover) - 1 + 1e-6:
            neg = [k for k in cover if a[k] < 0]
            return ([ind[k] for k in cover], [1.0 if a[k] > 0 else -1.0 for k in cover], len(cover) - 1 - len(neg))
    return None


def refcounts(objects):
    return [sys.getrefcount(o) for o in objects]


def held_refs(handles):
    """The references beyond the dict's own to each value of handles, in key
    order: 1 while a node holds the handle, 0 once it is released."""
    return [sys.getrefcount(handles[k]) - 2 for k in sorted(handles)]


class Setters(unittest.TestCase):
    SETTERS = ["VNTXsetinfocallbackfunc", "VNTXsetmipcallbackfunc", "VNTXsetbranchcallbackfunc",
               "VNTXsetbranchnosolncallbackfunc", "VNTXsetlazyconstraintcallbackfunc",
               "VNTXsetusercutcallbackfunc", "VNTXsetnodecallbackfunc", "VNTXsetheuristiccallbackfunc",
               "VNTXsetincumbentcallbackfunc", "VNTXsetsolvecallbackfunc"]

    def holders(self, m=None):
        """What each setter takes: the informational callback object, then
        environment objects."""
        info = Callback(vantotest.Holder(self, m=m))
        return [info] + [vantotest.Holder(self, k, m=m) for k in range(1, len(self.SETTERS))]

    def test_each_slot_holds_its_object(self):
        env = vantotest.open_env(self)
        objs = self.holders()
        base = refcounts(objs)
        for name, o in zip(self.SETTERS, objs):
            self.assertEqual(getattr(vnt, name)(env, o), 0, name)
        del o
        # One reference per installed slot, none shared between slots.
        self.assertEqual(refcounts(objs), [b + 1 for b in base])
        for name, o in zip(self.SETTERS, objs):
            setter = getattr(vnt, name)
            self.assertEqual(setter(env, o), 0)  # replaced by itself
            self.assertEqual(setter(env, None), 0)  # emptied: given back
            self.assertEqual(setter(None, o), 1002)
            with self.assertRaises(TypeError) as e:
                setter(5, o)
            self.assertEqual(str(e.exception), "in method '%s', argument 1 of type 'VNTENVptr'" % name)
        del o
        self.assertEqual(refcounts(objs), base)
        for name in ("setpydel", "delpydel"):
            with self.assertRaises(TypeError) as e:
                getattr(vnt, name)(5)
            self.assertEqual(str(e.exception), "in method '%s', argument 1 of type 'VNTENVptr'" % name)
            self.assertEqual(getattr(vnt, name)(None), 1002)
        self.assertEqual((vnt.delpydel(env), vnt.delpydel(env)), (0, 0))

    def test_setters_refuse_objects_of_the_wrong_kind(self):
        # Refused at the setter with what is expected: a plain function, a
        # callback object where the environment object belongs (and the
        # reverse for the informational setter), objects without a live lock.
        env = vantotest.open_env(self)
        holder = vantotest.Holder(self)
        callback = Callback(holder)

        def plain():
            pass
        info_expect = ("in method 'VNTXsetinfocallbackfunc', argument 2 of type 'void *': expected the "
                       "informational callback object (a callable whose attribute _env is the environment "
                       "object) or None, not %s")
        env_expect = ("in method '%s', argument 2 of type 'void *': expected the environment object that holds "
                      "the callbacks (its attribute _Environment__lock a lock made by init_callback_lock) or "
                      "None, not %s")
        for name in self.SETTERS:
            info = name == "VNTXsetinfocallbackfunc"
            wrong = [plain, 17, Handle(0), holder if info else callback, vnt.new_intPtr()]
            for obj in wrong:
                with self.assertRaises(TypeError, msg="%s %r" % (name, obj)) as e:
                    getattr(vnt, name)(env, obj)
                expect = info_expect % type(obj).__name__ if info else env_expect % (name, type(obj).__name__)
                self.assertEqual(str(e.exception), expect)
            self.assertEqual(getattr(vnt, name)(env, callback if info else holder), 0, name)
            self.assertEqual(getattr(vnt, name)(env, None), 0, name)

    def test_lazy_and_user_cut_setters_beside_a_cut_callback(self):
        # With a cut callback installed the two setters answer 1006 and still
        # store the object: the module holds it all the same.
        try:
            import py1013_vanto124_peer as peer
        except ImportError:
            self.skipTest("SKIPPED: the test build of the module (with probe entries) is not built")
        st = peer.new_intPtr()
        env = peer.VNTXopenVANTO(st)
        holder = peer.new_VNTENVptrPtr()
        peer.VNTENVptrPtr_assign(holder, env)
        self.addCleanup(peer.VNTXcloseVANTO, holder)
        self.assertEqual(peer.probe_cutcallback(env, 1), 0)
        o = vantotest.Holder(self, m=peer)
        before = sys.getrefcount(o)
        for name in ("VNTXsetlazyconstraintcallbackfunc", "VNTXsetusercutcallbackfunc"):
            setter = getattr(peer, name)
            self.assertEqual(setter(env, o), CALLBACK_ERROR, name)
        self.assertEqual(sys.getrefcount(o), before + 2)
        for name in ("VNTXsetlazyconstraintcallbackfunc", "VNTXsetusercutcallbackfunc"):
            self.assertEqual(getattr(peer, name)(env, None), CALLBACK_ERROR, name)
        self.assertEqual(sys.getrefcount(o), before)
        # Without the cut callback: 0.
        self.assertEqual(peer.probe_cutcallback(env, 0), 0)
        self.assertEqual(peer.VNTXsetusercutcallbackfunc(env, o), 0)
        self.assertEqual(peer.VNTXsetusercutcallbackfunc(env, None), 0)
        self.assertEqual(sys.getrefcount(o), before)

    def test_close_gives_the_objects_back(self):
        st = IntPtr()
        env = vnt.VNTXopenVANTO(st)
        o = vantotest.Holder(self)
        info = Callback(o)
        before = sys.getrefcount(o), sys.getrefcount(info)
        for name in self.SETTERS:
            self.assertEqual(getattr(vnt, name)(env, info if name == "VNTXsetinfocallbackfunc" else o), 0)
        self.assertEqual((sys.getrefcount(o), sys.getrefcount(info)), (before[0] + len(self.SETTERS) - 1,
                                                                      before[1] + 1))
        holder = make_class("VNTENVptrPtr")()
        holder.assign(env)
        self.assertEqual(vnt.VNTXcloseVANTO(holder), 0)
        self.assertEqual((sys.getrefcount(o), sys.getrefcount(info)), before)


class Knapsack(unittest.TestCase):
    def setUp(self):
        f = fixture()
        self.lazy, self.opt, self.free = f["lazy"], f["full"], f["free"]

    def run_of(self, with_lazy=True, plain=True):
        return MipRun(self, text=knapsack_lp(self.lazy if with_lazy else None), plain=plain)

    def test_plain_optimum(self):
        r = self.run_of()
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertNotEqual(self.opt, self.free)  # the lazy row matters

    def test_informational_trampoline(self):
        # The trampoline as a Python function: the handle is the callback
        # object itself, and only the MIP where-from runs it, with a context
        # that lives for the call.
        env = vantotest.open_env(self)
        seen = []

        def body(cb):
            seen.append((vnt.get_wherefrom(cb._cbstruct), cb._status))
            cb._status = 7
        cb = Callback(None, body)
        self.assertEqual(vnt.infocallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_PROBE, cb), 0)
        self.assertEqual(seen, [])
        self.assertEqual(vnt.infocallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP, cb), 7)
        self.assertEqual(seen, [(vnt.VNT_CALLBACK_MIP, 0)])
        self.assertFalse(hasattr(cb, "_cbstruct"))
        # Installed on the environment with the object as its handle.
        before = sys.getrefcount(cb)
        self.assertEqual(vnt.VNTXsetinfocallbackfunc(env, cb), 0)
        self.assertEqual(sys.getrefcount(cb), before + 1)

    def test_node_callback_choosing_index_zero(self):
        r = self.run_of()
        out = {"calls": 0}

        def body(cb):
            s = cb._cbstruct
            out["calls"] += 1
            z, got, depth = DoublePtr(), [], LongPtr()
            self.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, [0, vnt.VNT_CALLBACK_INFO_NODE_OBJVAL, z]), 0)
            out.setdefault("objvals", []).append(z.value())
            # No branch callback gave handles: None (not a crash).
            lst = [0, vnt.VNT_CALLBACK_INFO_NODE_USERHANDLE, got]
            self.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, lst), 0)
            self.assertEqual(got, [None])
            self.assertEqual(lst[:2], [0, vnt.VNT_CALLBACK_INFO_NODE_USERHANDLE])
            self.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, [0, vnt.VNT_CALLBACK_INFO_NODE_DEPTH_LONG, depth]), 0)
            self.assertGreaterEqual(depth.value(), 1)
            # A sequence number that no node carries.
            self.assertEqual(vnt.VNTXgetcallbackseqinfo(s, [10 ** 12, vnt.VNT_CALLBACK_INFO_NODE_OBJVAL, z]), 1200)
            cb._node_number = 0
            cb._useraction = SET
        r.install(vnt.VNTXsetnodecallbackfunc, "_node_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(out["calls"], 0)
        self.assertTrue(all(isinstance(z, float) for z in out["objvals"]))

    def test_result_cells_and_lists_are_checked(self):
        r = self.run_of()
        out = {}

        def body(cb):
            if out:
                return
            s = cb._cbstruct
            # The cell must be of the code's value type: an int cell for a
            # double or a 64-bit value would be overrun.
            for code, wrong in ((vnt.VNT_CALLBACK_INFO_NODE_OBJVAL, IntPtr()),
                                (vnt.VNT_CALLBACK_INFO_NODE_SEQNUM_LONG, IntPtr()),
                                (vnt.VNT_CALLBACK_INFO_NODE_DEPTH, DoublePtr()),
                                (vnt.VNT_CALLBACK_INFO_NODE_TYPE, "x"),
                                (vnt.VNT_CALLBACK_INFO_NODE_USERHANDLE, IntPtr())):
                with self.assertRaises(TypeError) as e:
                    vnt.VNTXgetcallbacknodeinfo(s, [0, code, wrong])
                self.assertEqual(str(e.exception), "in method 'VNTXgetcallbacknodeinfo', argument result_p of type 'void *'")
            for bad, text in (((0, 205, DoublePtr()), "not a list"),
                              ([0, 205], "input list must be [index, whichinfo, result]"),
                              ([0, 205, DoublePtr(), 1], "input list must be [index, whichinfo, result]"),
                              (["0", 205, DoublePtr()], "input list must begin with two integers"),
                              ([0, 2 ** 31, DoublePtr()], "input list must begin with two integers")):
                with self.assertRaises(TypeError) as e:
                    vnt.VNTXgetcallbackseqinfo(s, bad)
                self.assertEqual(str(e.exception), text)
            # SOS and indicator codes: the same rule.
            with self.assertRaises(TypeError) as e:
                vnt.VNTXgetcallbacksosinfo(s, 0, 0, vnt.VNT_CALLBACK_INFO_SOS_NUM, DoublePtr())
            self.assertEqual(str(e.exception), "in method 'VNTXgetcallbacksosinfo', argument result_p of type 'void *'")
            with self.assertRaises(TypeError):
                vnt.VNTXgetcallbackindicatorinfo(s, 0, vnt.VNT_CALLBACK_INFO_IC_RHS, IntPtr())
            count = IntPtr()
            count.assign(-1)
            out["ic"] = (vnt.VNTXgetcallbackindicatorinfo(s, 0, vnt.VNT_CALLBACK_INFO_IC_NUM, count), count.value())
            kind = bytearray(1)
            self.assertEqual(vnt.VNTXgetcallbacknodeinfo(s, [0, vnt.VNT_CALLBACK_INFO_NODE_TYPE, kind]), 0)
            out["kind"] = kind
            x = DoubleArray(N - 1)
            with self.assertRaises(IndexError) as e:
                vnt.VNTXgetcallbacknodex(s, x, 0, N - 1)
            self.assertEqual(str(e.exception), "in method 'VNTXgetcallbacknodex', argument 4 of type 'double *'")
            with self.assertRaises(TypeError) as e:
                vnt.VNTXgetcallbacknodex(s, IntArray(N), 0, N - 1)
            self.assertEqual(str(e.exception), "in method 'VNTXgetcallbacknodex', argument 4 of type 'double *'")
            ctype = bytearray(N)
            self.assertEqual(vnt.VNTXgetcallbackctype(s, ctype, 0, N - 1), 0)
            out["ctype"] = ctype
            lp = LPPtr()
            self.assertEqual(vnt.VNTXgetcallbacklp(s, lp), 0)
            out["lp"] = lp.value()
            with self.assertRaises(TypeError) as e:
                vnt.VNTXgetcallbacknodelp(s, IntPtr())
            self.assertEqual(str(e.exception), "in method 'VNTXgetcallbacknodelp', argument result_p of type 'void *'")
            self.assertEqual(vnt.VNTXgetcallbacknodelp(s, LPPtr()), 0)
            out["x"] = r.node_x(cb)
        # From a branch callback, which may ask for all of these; it keeps
        # the search's branching.
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve()[1:], (101, self.opt))
        self.assertFalse(hasattr(r.pe, "_callback_exception"))
        self.assertEqual(out["kind"], bytearray(vnt.VNT_TYPE_USER.encode("latin-1")))  # the root
        self.assertEqual(out["ctype"], bytearray(b"B" * N))
        self.assertEqual(out["lp"], r.lp)
        self.assertEqual(out["ic"], (0, 0))
        self.assertEqual(len(out["x"]), N)

    def test_context_lives_only_during_its_call(self):
        r = self.run_of()
        kept = []
        made = vnt.new_cb_struct()
        self.addCleanup(vnt.delete_cb_struct, made)
        vnt.cb_struct_env_set(made, r.env)

        def body(cb):
            s = cb._cbstruct
            z = DoublePtr()
            if kept:
                # A made-up address and a record made from Python are
                # refused before any call.
                for bad in (s + 8, 12345, int(made)):
                    with self.assertRaises(ValueError) as e:
                        vnt.VNTXgetcallbacknodeobjval(bad, z)
                    self.assertEqual(str(e.exception),
                                     "in method 'VNTXgetcallbacknodeobjval', argument 1 of type 'struct cb_struct *'")
                for bad in ("x", None, 1.5):
                    with self.assertRaises(TypeError):
                        vnt.VNTXgetcallbacknodeobjval(bad, z)
                self.assertEqual(vnt.VNTXgetcallbacknodeobjval(s, z), 0)
                # The running call's context from another thread.
                other = []

                def query():
                    try:
                        vnt.VNTXgetcallbacknodeobjval(s, DoublePtr())
                    except ValueError:
                        other.append("refused")
                t = threading.Thread(target=query)
                t.start()
                t.join()
                self.assertEqual(other, ["refused"])
            kept.append(s)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve()[1:], (101, self.opt))
        self.assertGreater(len(kept), 1)
        self.assertFalse(hasattr(r.pe, "_callback_exception"))
        with self.assertRaises(ValueError):
            vnt.VNTXgetcallbacknodeobjval(kept[-1], DoublePtr())

    def test_branch_children_carry_python_handles(self):
        r = self.run_of()
        rec = BranchRecorder(self)
        self.assertEqual(vnt.setpydel(r.env), 0)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", lambda cb: rec(cb))
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertFalse(hasattr(r.pe, "_callback_exception"))
        self.assertGreaterEqual(rec.roots, 1)
        self.assertGreater(len(rec.made), 2)
        self.assertGreater(len(rec.seen), 0)
        # Every node is gone: the hook gave back every reference.
        del rec.seen[:]
        self.assertEqual(held_refs(rec.made), [0] * len(rec.made))

    def test_branch_constraints_of_the_proposed_children(self):
        r = self.run_of()
        got = []

        def body(cb):
            s = cb._cbstruct
            if got:
                return
            cuts, nz, surplus = IntPtr(), IntPtr(), IntPtr()
            rhs, sense, beg, ind, val = DoubleArray(2), bytearray(2), IntArray(2), IntArray(4), DoubleArray(4)
            # The search's children branch on bounds: no rows, all the space left.
            got.append(vnt.VNTXgetcallbackbranchconstraints(s, 0, cuts, nz, rhs, sense, beg, ind, val, 4, surplus))
            got.append((cuts.value(), nz.value(), surplus.value()))
            # The size query, a child the search does not propose, no surplus cell.
            got.append(vnt.VNTXgetcallbackbranchconstraints(s, cb._node_count - 1, cuts, nz, None, None, None, None,
                                                            None, 0, surplus))
            got.append(vnt.VNTXgetcallbackbranchconstraints(s, cb._node_count, cuts, nz, rhs, sense, beg, ind, val, 4,
                                                            surplus))
            got.append(vnt.VNTXgetcallbackbranchconstraints(s, 0, cuts, nz, rhs, sense, beg, ind, val, 4, None))
            # Index and value arrays shorter than the space are refused before the call.
            try:
                vnt.VNTXgetcallbackbranchconstraints(s, 0, cuts, nz, rhs, sense, beg, IntArray(2), val, 4, surplus)
                got.append("accepted")
            except (IndexError, TypeError, ValueError) as e:
                got.append(str(e))
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertEqual(got[:5], [0, (0, 0, 4), 0, 1003, 1004])
        self.assertIn("VNTXgetcallbackbranchconstraints", got[5])
        self.assertIn("argument 10", got[5])
        # Outside its callback the context is refused.
        with self.assertRaises(ValueError):
            vnt.VNTXgetcallbackbranchconstraints(12345, 0, IntPtr(), IntPtr(), None, None, None, None, None, 0,
                                                 IntPtr())

    def test_branch_constraints_of_disjunction_children(self):
        # Tableau-row disjunctions (TABLEAU_DISJ_FREQ -1) make children with
        # branching rows: the count first, then the rows into arrays of that size.
        r = self.run_of()
        self.assertEqual(vnt.VNTXsetlongparam(r.env, TABLEAU_DISJ_FREQ, -1), 0)
        rows = []

        def body(cb):
            s = cb._cbstruct
            for k in range(cb._node_count):
                cuts, nz, surplus = IntPtr(), IntPtr(), IntPtr()
                st = vnt.VNTXgetcallbackbranchconstraints(s, k, cuts, nz, None, None, None, None, None, 0, surplus)
                if cuts.value() == 0:
                    continue
                n, space = cuts.value(), -surplus.value()
                rhs, sense, beg = DoubleArray(n), bytearray(n), IntArray(n)
                ind, val = IntArray(space), DoubleArray(space)
                st2 = vnt.VNTXgetcallbackbranchconstraints(s, k, cuts, nz, rhs, sense, beg, ind, val, space, surplus)
                rows.append((st, st2, nz.value(), surplus.value(), sense.decode("latin-1"), listed(val, space)))
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(len(rows), 0)
        for st, st2, nz, surplus, sense, val in rows:
            self.assertEqual((st, st2, surplus), (1207, 0, 0))
            self.assertEqual(sense, "L")
            self.assertEqual(sorted(set(abs(v) for v in val)), [1.0])

    def test_delpydel_releases_the_open_nodes_and_keeps_the_results(self):
        r = self.run_of()
        rec = BranchRecorder(self)
        self.assertEqual(vnt.setpydel(r.env), 0)
        self.assertEqual(vnt.VNTXsetlongparam(r.env, vnt.VNT_PARAM_NODELIM, 4), 0)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", lambda cb: rec(cb))
        rv, stat, _ = r.solve()
        self.assertEqual(rv, 0)
        nodes, left = vnt.VNTXgetnodecnt(r.env, r.lp), vnt.VNTXgetnodeleftcnt(r.env, r.lp)
        self.assertGreater(left, 0)
        del rec.seen[:]
        held = held_refs(rec.made)
        self.assertEqual(sorted(set(held)), [0, 1])
        self.assertEqual(sum(held), left)
        # Removing the hook discards the open nodes under the old hook.
        self.assertEqual(vnt.delpydel(r.env), 0)
        self.assertEqual(held_refs(rec.made), [0] * len(rec.made))
        self.assertEqual(vnt.delpydel(r.env), 0)
        # The run's results stay readable.
        self.assertEqual(vnt.VNTXgetstat(r.env, r.lp), stat)
        self.assertEqual(vnt.VNTXgetnodecnt(r.env, r.lp), nodes)
        # A new optimization starts a new search and finds the optimum.
        self.assertEqual(vnt.VNTXsetbranchcallbackfunc(r.env, None), 0)
        self.assertEqual(vnt.VNTXsetlongparam(r.env, vnt.VNT_PARAM_NODELIM, 10 ** 9), 0)
        self.assertEqual(r.solve(), (0, 101, self.opt))

    def test_branch_refusals_keep_the_reference_count(self):
        r = self.run_of()
        out = {}

        def body(cb):
            if out:
                return
            s = cb._cbstruct
            h = Handle("x")
            base = sys.getrefcount(h)
            j = cb._index[0]
            for args, exc, text in (
                    ((ints([j]), "U", doubles([0.0]), LongPtr()), TypeError,
                     "in method 'VNTXbranchcallbackbranchgeneral', argument 8 of type 'int const *'"),
                    ((ints([j]), "U", ints([0]), DoublePtr()), TypeError,
                     "in method 'VNTXbranchcallbackbranchgeneral', argument 17 of type 'VNTLONG *'"),
                    ((ints([j]), 5, ints([0]), LongPtr()), TypeError,
                     "in method 'VNTXbranchcallbackbranchgeneral', argument 7 of type 'char const *'")):
                with self.assertRaises(exc) as e:
                    vnt.VNTXbranchcallbackbranchgeneral(s, 0.0, 1, args[0], args[1], args[2], 0, 0, None, "", None,
                                                        None, None, h, args[3])
                self.assertEqual(str(e.exception), text)
                self.assertEqual(sys.getrefcount(h), base)
            # The entry refuses (no child): the reference is given back.
            seq = LongPtr()
            out["bad"] = vnt.VNTXbranchcallbackbranchgeneral(s, 0.0, 1, ints([N + 5]), "U", ints([0]), 0, 0, None,
                                                             "", None, None, None, h, seq)
            out["badseq"] = seq.value()
            self.assertEqual(sys.getrefcount(h), base)
            # No sequence cell: the child is made all the same.
            out["made"] = vnt.VNTXbranchcallbackbranchgeneral(s, 0.0, 1, ints([j]), "U", ints([0]), 0, 0, None, "",
                                                              None, None, None, h, None)
            out["held"] = sys.getrefcount(h) - base
            # Only from a branch callback's call, with this thread's context.
            cb._useraction = 0
        self.assertEqual(vnt.setpydel(r.env), 0)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve()[1:], (101, self.opt))
        self.assertFalse(hasattr(r.pe, "_callback_exception"))
        self.assertEqual((out["bad"], out["badseq"], out["made"], out["held"]), (1200, -1, 0, 1))

    def test_children_left_unused_give_their_handles_back(self):
        # A callback that makes a child but keeps the search's branching:
        # the child is deleted at once and its handle released.
        r = self.run_of()
        made = {}

        def body(cb):
            h = Handle(len(made))
            made[len(made)] = h
            self.assertEqual(vnt.VNTXbranchcallbackbranchgeneral(
                cb._cbstruct, 0.0, 1, ints([cb._index[0]]), "U", ints([0]), 0, 0, None, "", None, None, None, h,
                None), 0)
        self.assertEqual(vnt.setpydel(r.env), 0)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(len(made), 0)
        self.assertEqual(held_refs(made), [0] * len(made))

    def test_lazy_constraint_callback(self):
        r = self.run_of(with_lazy=False)
        added = []

        def body(cb):
            x = r.node_x(cb)
            cols, rhs = self.lazy
            if sum(x[j] for j in cols) > rhs + 1e-6:
                # Written as -x4 - x5 - x6 - x10 >= -1: "GE" passes 'G'.
                st = vnt.VNTXcutcallbackadd(cb._cbstruct, len(cols), -rhs, "GE", ints(cols),
                                            doubles([-1.0] * len(cols)), vnt.VNT_USECUT_FORCE)
                self.assertEqual(st, 0)
                added.append(x)
        r.install(vnt.VNTXsetlazyconstraintcallbackfunc, "_lazycon_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(len(added), 0)
        self.assertFalse(hasattr(r.pe, "_callback_exception"))
        x = DoubleArray(N)
        self.assertEqual(vnt.VNTXgetx(r.env, r.lp, x, 0, N - 1), 0)
        self.assertLessEqual(sum(x[j] for j in self.lazy[0]), self.lazy[1] + 1e-6)

    def test_handles_the_callbacks_reach_refuse_changes_and_frees(self):
        # The user's problem, the problem VNTXgetcallbacklp hands and the
        # node LP: freed, changed or solved again from a lazy-constraint or
        # incumbent callback, each refuses (1804) and the interpreter and
        # the search go on to the optimum.
        busy = vnt.VNTERR_IN_INFOCALLBACK
        kinds = [(vnt.VNTXsetlazyconstraintcallbackfunc, "_lazycon_callback"),
                 (vnt.VNTXsetincumbentcallbackfunc, "_incumbent_callback")]
        for (setter, attr), preind, redlp in itertools.product(kinds, (0, 1), (0, 1)):
            r = self.run_of()
            self.assertEqual(vnt.VNTXsetintparam(r.env, vnt.VNT_PARAM_PREIND, preind), 0)
            self.assertEqual(vnt.VNTXsetintparam(r.env, vnt.VNT_PARAM_MIPCBREDLP, redlp), 0)
            got = []

            def body(cb):
                if got:
                    return
                s = cb._cbstruct
                held, node = LPPtr(), LPPtr()
                self.assertEqual(vnt.VNTXgetcallbacklp(s, held), 0)
                self.assertEqual(vnt.VNTXgetcallbacknodelp(s, node), 0)
                for h in (held, node):
                    lp = h.value()
                    got.append([vnt.VNTXfreeprob(r.env, h), vnt.VNTXchgbds(r.env, lp, 1, ints([0]), "U", doubles([0.0])),
                                vnt.VNTXchgobj(r.env, lp, 1, ints([0]), doubles([1.0])), vnt.VNTXmipopt(r.env, lp),
                                vnt.VNTXgetnumcols(r.env, lp) > 0])
                user = LPPtr()
                user.assign(r.lp)
                got.append([vnt.VNTXfreeprob(r.env, user), vnt.VNTXchgbds(r.env, r.lp, 1, ints([0]), "U", doubles([0.0])),
                            vnt.VNTXchgobj(r.env, r.lp, 1, ints([0]), doubles([1.0])), vnt.VNTXmipopt(r.env, r.lp),
                            vnt.VNTXgetnumcols(r.env, r.lp) == N])
            r.install(setter, attr, body)
            case = (attr, preind, redlp)
            self.assertEqual(r.solve(), (0, 101, self.opt), case)
            self.assertEqual(got, [[busy, busy, busy, busy, True]] * 3, case)

    def test_user_cut_callback_keeps_the_optimum(self):
        r = self.run_of()
        added = []

        def body(cb):
            # Cover inequalities of the capacity row that the node LP
            # violates: valid cuts.
            cut = cover_cut(list(range(N)), [float(w) for w in WEIGHT], "L", CAP, "B" * N, r.node_x(cb))
            if cut:
                ind, val, rhs = cut
                self.assertEqual(vnt.VNTXcutcallbackadd(cb._cbstruct, len(ind), rhs, "L", ints(ind), doubles(val),
                                                        vnt.VNT_USECUT_PURGE), 0)
                added.append(cut)
        r.install(vnt.VNTXsetusercutcallbackfunc, "_usercut_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(len(added), 0)

    def test_incumbent_callback_rejects_solutions(self):
        r = self.run_of()
        seen = []

        def body(cb):
            self.assertEqual(len(cb._x), N)
            z = sum(c * v for c, v in zip(VALUE, cb._x))
            self.assertAlmostEqual(z, cb._objective_value, delta=1e-6)
            seen.append(cb._objective_value)
            # Only the optimum is taken.
            if cb._objective_value < self.opt - 0.5:
                cb._is_feasible = 0
        r.install(vnt.VNTXsetincumbentcallbackfunc, "_incumbent_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertGreater(len(seen), 1)
        self.assertTrue(any(z < self.opt - 0.5 for z in seen), seen)

    def test_heuristic_offers_a_solution(self):
        r = self.run_of()
        offers, accepted = [], []

        def heuristic(cb):
            self.assertEqual(len(cb._x), N)
            if offers:
                return
            # All ones breaks the capacity: checked and refused. Then a
            # feasible point: taken.
            offers.append(list(cb._x))
            cb._x = [1.0] * N
            cb._objective_value = float(sum(VALUE))
            cb._check_feasibility = 1
            cb._useraction = SET

        def incumbent(cb):
            accepted.append((cb._objective_value, vnt.get_wherefrom(cb._cbstruct)))
        self.assertEqual(vnt.VNTXsetlongparam(r.env, vnt.VNT_PARAM_HEURFREQ, 1), 0)
        r.install(vnt.VNTXsetheuristiccallbackfunc, "_heuristic_callback", heuristic)
        r.install(vnt.VNTXsetincumbentcallbackfunc, "_incumbent_callback", incumbent)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertEqual(len(offers), 1)
        self.assertFalse(any(z > self.opt + 0.5 for z, _ in accepted), accepted)

    def test_exception_ends_the_run_and_is_raised_from_mipopt(self):
        checker = Handle("checker")
        vnt.set_status_checker(checker)
        self.addCleanup(vnt.set_status_checker, None)
        for setter, attr in ((vnt.VNTXsetnodecallbackfunc, "_node_callback"),
                             (vnt.VNTXsetbranchcallbackfunc, "_branch_callback"),
                             (vnt.VNTXsetlazyconstraintcallbackfunc, "_lazycon_callback"),
                             (vnt.VNTXsetincumbentcallbackfunc, "_incumbent_callback"),
                             (vnt.VNTXsetmipcallbackfunc, "_MIP_callback")):
            r = self.run_of()

            def body(cb):
                raise ValueError("from %s" % attr)
            cb = r.install(setter, attr, body)
            with self.assertRaises(ValueError) as e:
                vnt.VNTXmipopt(r.env, r.lp)
            self.assertEqual(str(e.exception), "from %s" % attr)
            # The run stopped at the first call with the callback's status.
            # The run stopped early: a failure or abort status, no optimum.
            self.assertIn(vnt.VNTXgetstat(r.env, r.lp), (vnt.VNTMIP_FAIL_FEAS, vnt.VNTMIP_FAIL_INFEAS,
                                                         vnt.VNTMIP_ABORT_FEAS, vnt.VNTMIP_ABORT_INFEAS), attr)
            etype, value = r.pe._callback_exception
            self.assertIs(etype, ValueError)
            self.assertEqual(str(value), "from %s" % attr)
            self.assertIs(checker._pyenv, r.pe)
            self.assertEqual(cb.calls, 1)
            for a in ("_cbstruct", "_status", "_useraction", "_node_number", "_branch_type", "_lu"):
                self.assertFalse(hasattr(cb, a), a)

    def test_absent_callback_objects(self):
        # Installed but no callback object on the environment object: a
        # missing branch callback keeps the search's branching, the others
        # fail with 1006.
        r = self.run_of()
        self.assertEqual(vnt.VNTXsetbranchcallbackfunc(r.env, r.pe), 0)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        r = self.run_of()
        self.assertEqual(vnt.VNTXsetnodecallbackfunc(r.env, r.pe), 0)
        self.assertEqual(vnt.VNTXmipopt(r.env, r.lp), CALLBACK_ERROR)
        # The MIP trampoline from Python: its where-from table.
        self.assertEqual(vnt.mipcallbackfuncwrap(None, None, vnt.VNT_CALLBACK_MIP_BRANCH, r.pe), CALLBACK_ERROR)
        called = []
        r.pe._disjunctive_cut_callback = Callback(r.pe, lambda cb: called.append(1))
        self.assertEqual(vnt.mipcallbackfuncwrap(None, None, vnt.VNT_CALLBACK_MIP_DISJCUT, r.pe), 0)
        self.assertEqual(called, [1])


class Trampolines(unittest.TestCase):
    """The user-action trampolines called from Python with the environment
    object as handle."""

    def test_user_action_trampolines(self):
        for tramp, attr in ((vnt.lazyconcallbackfuncwrap, "_lazycon_callback"),
                            (vnt.usercutcallbackfuncwrap, "_usercut_callback"),
                            (vnt.solvecallbackfuncwrap, "_solve_callback")):
            pe = PyEnvironment(self)
            cell = IntPtr()
            cell.assign(7)
            # No callback object: 1006, the cell untouched.
            self.assertEqual(tramp(pe.env, None, vnt.VNT_CALLBACK_MIP_SOLVE, pe, cell), CALLBACK_ERROR)
            self.assertEqual(cell.value(), 7)

            def body(cb):
                self.assertEqual((cb._useraction, cb._status), (0, 0))
                cb._useraction = SET
                cb._status = 3
            cb = Callback(pe, body)
            setattr(pe, attr, cb)
            self.assertEqual(tramp(pe.env, None, vnt.VNT_CALLBACK_MIP_SOLVE, pe, cell), 3)
            self.assertEqual(cell.value(), SET)
            self.assertEqual(tramp(pe.env, None, vnt.VNT_CALLBACK_MIP_SOLVE, pe, None), 3)
            for a in ("_cbstruct", "_useraction", "_status"):
                self.assertFalse(hasattr(cb, a), a)

            def bad(cb):
                cb._useraction = "x"
            setattr(pe, attr, Callback(pe, bad))
            cell.assign(7)
            self.assertEqual(tramp(pe.env, None, vnt.VNT_CALLBACK_MIP_SOLVE, pe, cell), CALLBACK_ERROR)
            self.assertEqual(cell.value(), 7)
            self.assertIs(pe._callback_exception[0], TypeError)
            with self.assertRaises(TypeError) as e:
                tramp(pe.env, None, 0, pe, DoublePtr())
            self.assertEqual(str(e.exception), "in method '%s', argument 5 of type 'int *'" % tramp.__name__)


def miplib(name):
    return os.path.join(DATA, "miplib", name + ".mps")


def optimum(name):
    with open(os.path.join(DATA, "optimal.tsv")) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) > 4 and cols[0] == "miplib" and cols[1] == name:
                return float(cols[4])
    return None


class Miplib(object):
    """The same callbacks on a MIPLIB instance, solved with the library's
    defaults (one thread): each run reaches the optimum of optimal.tsv."""
    NAME = None
    # (hidden parameter, value) pairs under which the instance branches, for
    # the node and branch callback test.
    BRANCHING = ()

    def setUp(self):
        path = miplib(self.NAME)
        if not os.path.exists(path) or optimum(self.NAME) is None:
            self.skipTest("SKIPPED: %s is absent (no MIPLIB data here)" % path)
        self.path, self.opt = path, optimum(self.NAME)

    def run_of(self):
        r = MipRun(self, path=self.path, plain=False)
        # The callbacks see the columns of the model as read.
        self.assertEqual(vnt.VNTXsetintparam(r.env, vnt.VNT_PARAM_MIPCBREDLP, 0), 0)
        return r

    def check(self, r, result):
        rv, stat, z = result
        self.assertEqual(rv, 0)
        self.assertIn(stat, (101, 102))
        self.assertLessEqual(abs(z - self.opt), 1e-6 * abs(self.opt), (z, self.opt))
        self.assertFalse(hasattr(r.pe, "_callback_exception"))

    def test_node_and_branch_callbacks(self):
        r = self.run_of()
        # Without root probing the search takes nodes from its tree (with
        # it, p0033 ends in dives that never ask the node callback); without
        # reduced-cost fixing (REDCOST_FIX_LEVEL), which closes p0033 at the root;
        # without the periodic heuristics, whose incumbent between the root's
        # cut rounds leaves a tree too small to take a node from.
        self.assertEqual(vnt.VNTXsetintparam(r.env, vnt.VNT_PARAM_PROBE, -1), 0)
        self.assertEqual(vnt.VNTXsetintparam(r.env, REDCOST_FIX_LEVEL, 0), 0)
        self.assertEqual(vnt.VNTXsetlongparam(r.env, vnt.VNT_PARAM_HEURFREQ, -1), 0)
        for param, value in self.BRANCHING:
            self.assertEqual(vnt.VNTXsetintparam(r.env, param, value), 0)
        # The search runs until no node is open: a search that ends within the
        # gap keeps its open nodes (and their handles) for a later resume.
        self.assertEqual(vnt.VNTXsetdblparam(r.env, vnt.VNT_PARAM_EPGAP, 0.0), 0)
        picks = []

        def nodebody(cb):
            picks.append(1)
            cb._node_number = 0
            cb._useraction = SET
        rec = BranchRecorder(self)
        self.assertEqual(vnt.setpydel(r.env), 0)
        r.install(vnt.VNTXsetnodecallbackfunc, "_node_callback", nodebody)
        r.install(vnt.VNTXsetbranchcallbackfunc, "_branch_callback", lambda cb: rec(cb))
        self.check(r, r.solve())
        self.assertGreater(len(rec.made), 0)
        self.assertGreater(len(picks), 0)
        del rec.seen[:]
        self.assertEqual(held_refs(rec.made), [0] * len(rec.made))
        self.assertEqual(vnt.delpydel(r.env), 0)
        self.assertEqual(held_refs(rec.made), [0] * len(rec.made))

    def test_informational_callback_reads_the_progress(self):
        r = self.run_of()
        seen = []

        def info(cb):
            s = cb._cbstruct
            n, z, b, feas, user = LongPtr(), DoublePtr(), DoublePtr(), IntPtr(), LPPtr()
            sts = (vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_NODE_COUNT_LONG, n),
                   vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_BEST_INTEGER, z),
                   vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_BEST_REMAINING, b),
                   vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_MIP_FEAS, feas),
                   vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_USER_PROBLEM, user))
            seen.append((vnt.get_wherefrom(s), sts, n.value(), z.value(), b.value(), feas.value()))
        mips = []
        infocb = Callback(None, info)
        self.assertEqual(vnt.VNTXsetinfocallbackfunc(r.env, infocb), 0)
        r.install(vnt.VNTXsetmipcallbackfunc, "_MIP_callback", lambda cb: mips.append(vnt.get_wherefrom(cb._cbstruct)))
        self.check(r, r.solve())
        self.assertFalse(hasattr(infocb, "_callback_exception"))
        self.assertGreater(len(seen), 0)
        self.assertGreaterEqual(mips.count(vnt.VNT_CALLBACK_MIP), len(seen))
        for w, sts, n, z, b, feas in seen:
            self.assertEqual(w, vnt.VNT_CALLBACK_MIP)
            # The user's problem is not served to the informational callback.
            self.assertEqual(sts, (0, 0, 0, 0, 1804))
            self.assertLessEqual(b, z + 1e-6 * max(1.0, abs(z)))
            self.assertGreaterEqual(z, self.opt - 1e-6 * abs(self.opt))
            self.assertEqual(feas, 1 if z < 1e75 else 0)
        nodes = [t[2] for t in seen]
        self.assertEqual(nodes, sorted(nodes))
        self.assertGreater(nodes[-1], 0)
        ints_seen = [t[3] for t in seen]
        self.assertEqual(ints_seen, sorted(ints_seen, reverse=True))
        self.assertEqual(vnt.VNTXsetinfocallbackfunc(r.env, None), 0)

    def test_lazy_row_gives_the_same_optimum(self):
        r = self.run_of()
        m = vnt.VNTXgetnumrows(r.env, r.lp)
        # The last row leaves the model and comes back only when violated.
        rows = [0, 0, m - 1]
        self.assertEqual(vnt.VNTXgetrows(r.env, r.lp, rows), 1207)
        rows = [rows[0], m - 1, m - 1]
        self.assertEqual(vnt.VNTXgetrows(r.env, r.lp, rows), 0)
        beg, ind, val = rows
        sense, rhs = [m - 1, m - 1], DoubleArray(1)
        self.assertEqual(vnt.VNTXgetsense(r.env, r.lp, sense), 0)
        self.assertEqual(vnt.VNTXgetrhs(r.env, r.lp, rhs, m - 1, m - 1), 0)
        sense, rhs = sense[0], rhs[0]
        self.assertEqual(vnt.VNTXdelrows(r.env, r.lp, m - 1, m - 1), 0)
        added = []

        def body(cb):
            x = r.node_x(cb)
            act = sum(v * x[j] for j, v in zip(ind, val))
            if (sense in "LE" and act > rhs + 1e-6) or (sense in "GE" and act < rhs - 1e-6):
                self.assertEqual(vnt.VNTXcutcallbackadd(cb._cbstruct, len(ind), rhs, sense, ints(ind), doubles(val),
                                                        vnt.VNT_USECUT_FORCE), 0)
                added.append(act)
        r.install(vnt.VNTXsetlazyconstraintcallbackfunc, "_lazycon_callback", body)
        self.check(r, r.solve())


    def test_user_cuts_keep_the_optimum(self):
        r = self.run_of()
        m = vnt.VNTXgetnumrows(r.env, r.lp)
        size = [0, 0, m - 1]
        self.assertEqual(vnt.VNTXgetrows(r.env, r.lp, size), 1207)
        rows = [size[0], 0, m - 1]
        self.assertEqual(vnt.VNTXgetrows(r.env, r.lp, rows), 0)
        beg, ind, val = rows
        beg = beg + [len(ind)]
        senses, rhs = [0, m - 1], DoubleArray(m)
        self.assertEqual(vnt.VNTXgetsense(r.env, r.lp, senses), 0)
        self.assertEqual(vnt.VNTXgetrhs(r.env, r.lp, rhs, 0, m - 1), 0)
        ctype = bytearray(r.n)
        self.assertEqual(vnt.VNTXgetctype(r.env, r.lp, ctype, 0, r.n - 1), 0)
        ctype = ctype.decode("latin-1")
        added = []

        def body(cb):
            # Violated cover inequalities of the model's rows: valid cuts.
            x = r.node_x(cb)
            for i in range(m):
                cut = cover_cut(ind[beg[i]:beg[i + 1]], val[beg[i]:beg[i + 1]], senses[0][i], rhs[i], ctype, x)
                if cut:
                    self.assertEqual(vnt.VNTXcutcallbackadd(cb._cbstruct, len(cut[0]), cut[2], "L", ints(cut[0]),
                                                            doubles(cut[1]), vnt.VNT_USECUT_PURGE), 0)
                    added.append(i)
        r.install(vnt.VNTXsetusercutcallbackfunc, "_usercut_callback", body)
        self.check(r, r.solve())
        self.assertGreater(len(added), 0)

    def test_heuristic_and_incumbent_callbacks_see_the_values(self):
        r = self.run_of()
        heur, seen = [], []

        def heuristic(cb):
            self.assertEqual(len(cb._x), r.n)
            heur.append(cb._objective_value)

        def incumbent(cb):
            self.assertEqual(len(cb._x), r.n)
            seen.append(cb._objective_value)
            # Only an optimal solution is taken.
            if cb._objective_value > self.opt + 1e-6 * abs(self.opt):
                cb._is_feasible = 0
        r.install(vnt.VNTXsetheuristiccallbackfunc, "_heuristic_callback", heuristic)
        r.install(vnt.VNTXsetincumbentcallbackfunc, "_incumbent_callback", incumbent)
        self.check(r, r.solve())
        self.assertGreater(len(heur), 0)
        self.assertGreater(len(seen), 0)


@unittest.skipUnless(os.path.exists(miplib("p0033")), "SKIPPED: %s is absent (no MIPLIB data here)" % miplib("p0033"))
class P0033(Miplib, unittest.TestCase):
    NAME = "p0033"
    # The new integer columns and linking rows of proportional column groups
    # (hidden 2145) close p0033 at the root: the node and branch callback
    # test runs it without them.
    BRANCHING = ((2145, 0),)


@unittest.skipUnless(os.path.exists(miplib("p0201")), "SKIPPED: %s is absent (no MIPLIB data here)" % miplib("p0201"))
class P0201(Miplib, unittest.TestCase):
    NAME = "p0201"


if __name__ == "__main__":
    unittest.main()


class NodeQueries(unittest.TestCase):
    """The queries and actions on the node LP and the counts and lookups of
    the user's problem, from the callbacks of a running search."""

    SOS = "\nSOS\n s1: S1:: x0:1 x1:2 x2:3\nEnd\n"
    QCP = "Minimize\n obj: x + y\nSubject To\n lin: x + y >= 1\n q1: x + [ x ^ 2 + y ^ 2 ] <= 4\nEnd\n"

    def setUp(self):
        self.text = knapsack_lp().replace("\nEnd\n", self.SOS)
        self.opt = solve_plain(self.text)[1]

    def qcp(self, r):
        """A problem with one quadratic constraint beside the MIP."""
        st = IntPtr()
        q = vnt.VNTXcreateprob(r.env, st, "qcp")
        h = LPPtr()
        h.assign(q)
        self.addCleanup(vnt.VNTXfreeprob, r.env, h)
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d)
        path = os.path.join(d, "q.lp")
        with open(path, "w") as f:
            f.write(self.QCP)
        self.assertEqual(vnt.VNTXreadcopyprob(r.env, q, path), 0)
        return q

    def test_node_lp_actions_in_the_solve_callback(self):
        r = MipRun(self, text=self.text)
        q = self.qcp(r)
        mip, qh = vnt.pack_env_lp_ptr(r.env, r.lp), vnt.pack_env_lp_ptr(r.env, q)
        out = {}

        def body(cb):
            if out:
                return
            s = cb._cbstruct
            out["stat"] = vnt.cb_getstat(s)
            out["solved"] = [vnt.cb_dualopt(s), vnt.cb_getstat(s), vnt.cb_solninfo(s)]
            out["others"] = [vnt.cb_primopt(s), vnt.cb_hybbaropt(s), vnt.cb_hybnetopt(s), vnt.cb_getstat(s)]
            # A start of primal values (missing ones are 0) and one of duals;
            # none at all is the library's null-pointer refusal.
            out["start"] = [vnt.cb_copystart(s, [0.0], []), vnt.cb_copystart(s, [], [0.0] * 3),
                            vnt.cb_copystart(s, [], [])]
            # A bound set to the value it has changes nothing; a column
            # outside the node LP is the library's index error.
            out["bounds"] = [vnt.cb_chgbds(s, [], "", []), vnt.cb_chgbds(s, [0, 1], "LU", [0.0, 1.0]),
                             vnt.cb_chgbds(s, [N + 5], "L", [0.0])]
            out["counts"] = [vnt.cb_getnumsos(s, mip), vnt.cb_getsosindex(s, mip, "s1", "latin-1"),
                             vnt.cb_getsosindex(s, mip, "s9", "latin-1"), vnt.cb_getnumqconstrs(s, mip),
                             vnt.cb_getnumqconstrs(s, qh), vnt.cb_getqconstrindex(s, qh, "q1", "latin-1"),
                             vnt.cb_getqconstrindex(s, qh, 7, "latin-1")]
            out["qslack"] = vnt.cb_qconstrslackfromx(s, qh, [1.0, 0.5])
        r.install(vnt.VNTXsetsolvecallbackfunc, "_solve_callback", body)
        self.assertEqual(r.solve(), (0, 101, self.opt))
        self.assertEqual(out["stat"][0], 0)
        self.assertEqual(out["solved"], [0, [0, 1], [0, 1, 1]])
        self.assertEqual(out["others"], [0, 0, 0, [0, 1]])
        self.assertEqual(out["start"], [0, 0, vnt.VNTERR_NULL_POINTER])
        self.assertEqual(out["bounds"], [0, 0, vnt.VNTERR_COL_INDEX_RANGE])
        self.assertEqual(out["counts"], [1, [0, 0], [vnt.VNTERR_NAME_NOT_FOUND, 0], 0, 1, [0, 0], [1, 0]])
        # 4 - (x + x^2 + y^2) at (1, 0.5), from the constraint as written.
        self.assertEqual(out["qslack"][0], 0)
        self.assertAlmostEqual(out["qslack"][1][0], 4 - (1 + 1 + 0.25), places=12)
        self.assertEqual(len(out["qslack"][1]), 1)

    def test_without_a_node_lp(self):
        # A callback of the LP optimizers has no node LP: the fetch's status
        # is the answer, and nothing is solved.
        pe = PyEnvironment(self)
        lp = vantotest.generated_lp(self, pe.env, n=30, m=20, seed=3)
        out = []

        def body(cb):
            if not out:
                s = cb._cbstruct
                out.append([vnt.cb_getstat(s), vnt.cb_solninfo(s), vnt.cb_dualopt(s), vnt.cb_chgbds(s, [], "", [])])
        pe._simplex_callback = Callback(pe, body)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(pe.env, pe), 0)
        self.assertEqual(vnt.VNTXdualopt(pe.env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(pe.env, lp), 1)
        stat, info, opt, bds = out[0]
        self.assertNotEqual(stat[0], 0)
        self.assertEqual((stat[1], info, opt, bds), (0, [stat[0], 0, 0], stat[0], stat[0]))
        with self.assertRaises(TypeError):
            vnt.cb_getstat(12345)


class MoreTrampolines(unittest.TestCase):
    """The branch, node, heuristic, incumbent and delete-node trampolines and
    the two call steps, called from Python inside a running search (the
    environment of the run, no callback data of their own)."""

    def test_from_inside_a_run(self):
        r = MipRun(self, text=knapsack_lp())
        pe, env = r.pe, r.env
        seen = {}

        def branch(cb):
            seen["branch"] = (cb._branch_type, cb._sos, cb._node_count, cb._bound_count, cb._node_estimate,
                              cb._node_begin, cb._index, cb._lu, cb._bounds, vnt.get_wherefrom(cb._cbstruct))
            cb._useraction = SET
            cb._status = 4

        def node(cb):
            cb._node_number = 7
            cb._useraction = SET

        def step(cb):
            seen["step"] = (vnt.get_wherefrom(cb._cbstruct), cb._status)
            cb._status = 9

        def outer(cb):
            if seen:
                return
            pe._branch_callback = Callback(pe, branch)
            ua = IntPtr()
            ua.assign(5)
            seen["b"] = vnt.branchcallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_BRANCH, pe, 0, -1, 2, 3,
                                                   doubles([1.5, 2.5]), ints([0, 2]), ints([4, 5, 6]), "LUB",
                                                   ints([0, 1, 1]), ua)
            seen["b_ua"] = ua.value()
            ua.assign(5)
            seen["b2"] = vnt.branchnosolncallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_BRANCH_NOSOLN, pe, 0, -1,
                                                          0, 0, None, None, None, "", None, ua)
            del pe._branch_callback
            pe._node_callback = Callback(pe, node)
            cell, ua = LongPtr(), IntPtr()
            seen["n"] = (vnt.nodecallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_NODE, pe, cell, ua), cell.value(),
                         ua.value())
            del pe._node_callback
            # Without the problem of a callback (no callback data) the two
            # trampolines with x answer 1006 and call nothing.
            pe._heuristic_callback = pe._incumbent_callback = Callback(pe, step)
            z, x, f = DoublePtr(), DoubleArray(N), IntPtr()
            seen["h"] = vnt.heuristiccallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_HEURISTIC, pe, z, x, f, ua)
            seen["i"] = vnt.incumbentcallbackfuncwrap(env, None, vnt.VNT_CALLBACK_MIP_INCUMBENT_NODESOLN, pe, 1.0,
                                                      x, f, ua)
            del pe._heuristic_callback, pe._incumbent_callback
            seen["basic"] = vnt.processbasiccallback(Callback(pe, step), None, vnt.VNT_CALLBACK_MIP, env)
            ua.assign(5)
            seen["pb"] = (vnt.processbranchcallback(Callback(pe, branch), None, vnt.VNT_CALLBACK_MIP_BRANCH, 0, -1,
                                                    1, 1, doubles([3.0]), ints([0]), ints([2]), "U", ints([1]),
                                                    ua, env), ua.value())
            seen["del"] = vnt.deletenodecallbackfuncwrap(env, 0, pe, 3, None)
        r.install(vnt.VNTXsetmipcallbackfunc, "_MIP_callback", outer)
        self.assertEqual(r.solve()[:2], (0, 101))
        self.assertEqual((seen["b"], seen["b_ua"]), (4, SET))
        self.assertEqual(seen["branch"], (0, -1, 1, 1, [3.0], [0], [2], "U", [1], vnt.VNT_CALLBACK_MIP_BRANCH))
        self.assertEqual(seen["b2"], 4)
        self.assertEqual(seen["n"], (0, 7, SET))
        self.assertEqual((seen["h"], seen["i"]), (CALLBACK_ERROR, CALLBACK_ERROR))
        self.assertEqual(seen["step"], (vnt.VNT_CALLBACK_MIP, 0))
        self.assertEqual(seen["basic"], 9)
        self.assertEqual(seen["pb"], (4, SET))
        self.assertIsNone(seen["del"])

    def test_argument_checks(self):
        pe = PyEnvironment(self)
        ua = IntPtr()
        cases = [
            (lambda: vnt.branchcallbackfuncwrap(None, None, 102, pe, 0, None, 0, 0, None, None, None, "", None, ua),
             ValueError, "invalid null reference in method 'branchcallbackfuncwrap', argument 6 of type 'VNTDIM'"),
            (lambda: vnt.branchcallbackfuncwrap(None, None, 102, pe, 0, -1, 2, 0, doubles([1]), ints([0, 1]), None,
                                                "", None, ua),
             IndexError, "in method 'branchcallbackfuncwrap', argument 9 of type 'double const *'"),
            (lambda: vnt.branchcallbackfuncwrap(None, None, 102, pe, 0, -1, 0, 2, None, None, ints([1, 2]), "L",
                                                ints([0, 1]), ua),
             IndexError, "in method 'branchcallbackfuncwrap', argument 12 of type 'char const *'"),
            (lambda: vnt.processbranchcallback(None, None, 102, 0, 2 ** 40, 0, 0, None, None, None, "", None, ua,
                                               None),
             OverflowError, "in method 'processbranchcallback', argument 5 of type 'int'"),
            (lambda: vnt.nodecallbackfuncwrap(None, None, 0, pe, DoubleArray(1), ua),
             TypeError, "in method 'nodecallbackfuncwrap', argument 5 of type 'VNTCNT *'"),
            (lambda: vnt.heuristiccallbackfuncwrap(None, None, 0, pe, None, None, None, 5),
             TypeError, "in method 'heuristiccallbackfuncwrap', argument 8 of type 'int *'"),
            (lambda: vnt.incumbentcallbackfuncwrap(None, None, 0, pe, "x", None, None, None),
             TypeError, "in method 'incumbentcallbackfuncwrap', argument 5 of type 'double'"),
            (lambda: vnt.deletenodecallbackfuncwrap(None, 0, pe, None, None),
             ValueError, "invalid null reference in method 'deletenodecallbackfuncwrap', argument 4 of type 'VNTCNT'"),
            # Releasing a node's handle from Python would free an object still
            # in use: only None passes.
            (lambda: vnt.deletenodecallbackfuncwrap(None, 0, pe, 1, Handle(0)),
             TypeError, "in method 'deletenodecallbackfuncwrap', argument 5 of type 'void *'"),
            (lambda: vnt.processbasiccallback(IntPtr(), None, 101, None),
             TypeError, "in method 'processbasiccallback', argument 1 of type 'PyObject **'"),
        ]
        for call, exc, msg in cases:
            with self.assertRaises(exc) as e:
                call()
            self.assertEqual(str(e.exception), msg)
        # No callback object: the branch answer is 0 and the cell is kept.
        ua.assign(3)
        self.assertEqual(vnt.branchcallbackfuncwrap(None, None, 102, pe, 0, -1, 0, 0, None, None, None, "", None, ua), 0)
        self.assertEqual(ua.value(), 3)
        self.assertEqual(vnt.processbasiccallback(None, None, 101, None), 0)
