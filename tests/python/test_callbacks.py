"""LP callbacks written in Python: the dual simplex calls them through the
trampoline, they query the callback information and can stop the solve; the
routing by where-from, exceptions parked on the environment object, the
per-call attributes, the callback lock and the re-entry policy."""
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

from vantotest import MODULE as vnt, make_class, open_env, generated_lp, PyEnvironment, Callback, itcount, Holder

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
LongPtr = make_class("vntlongPtr")

STAT_OPTIMAL = 1
STAT_ABORT_USER = 13
CALLBACK_ERROR = 1006
PER_CALL = ("_cbstruct", "_status")


class Checker(object):
    pass


class DualSimplexCallback(unittest.TestCase):
    def setUp(self):
        self.pe = PyEnvironment(self)
        # The callbacks of the simplex loop on the user's own problem (with
        # presolve the loop runs on the reduced problem).
        self.assertEqual(vnt.VNTXsetintparam(self.pe.env, vnt.VNT_PARAM_PREIND, 0), 0)
        self.lp = generated_lp(self, self.pe.env, n=60, m=40)

    def install(self, body):
        cb = Callback(self.pe, body)
        self.pe._simplex_callback = cb
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        return cb

    def test_called_every_iteration_with_count_and_objective(self):
        seen = []

        def body(cb):
            n, z = LongPtr(), DoublePtr()
            self.assertEqual(vnt.VNTXgetcallbackinfo(cb._cbstruct, vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, n), 0)
            self.assertEqual(vnt.VNTXgetcallbackinfo(cb._cbstruct, vnt.VNT_CALLBACK_INFO_DUAL_OBJ, z), 0)
            seen.append((n.value(), z.value(), vnt.get_wherefrom(cb._cbstruct)))
        cb = self.install(body)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)
        its = vnt.VNTXgetitcnt(self.pe.env, self.lp)
        self.assertGreater(its, 10)
        self.assertEqual(cb.calls, its)
        self.assertEqual([s[0] for s in seen], list(range(1, its + 1)))
        self.assertEqual(set(s[2] for s in seen), set([vnt.VNT_CALLBACK_DUAL]))
        # The objective of the last iterate is the optimum.
        z = DoublePtr()
        self.assertEqual(vnt.VNTXgetobjval(self.pe.env, self.lp, z), 0)
        self.assertAlmostEqual(seen[-1][1], z.value(), delta=1e-6 * abs(z.value()))
        for a in PER_CALL:
            self.assertFalse(hasattr(cb, a), a)

    def test_status_stops_the_solve(self):
        def body(cb):
            if itcount(cb) == 10:
                cb._status = 1
        self.install(body)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_ABORT_USER)
        self.assertEqual(vnt.VNTXgetitcnt(self.pe.env, self.lp), 10)
        # Removed: the next solve runs to its end without calls.
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, None), 0)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)

    def test_queries_from_inside(self):
        out = {}

        def body(cb):
            if cb.calls > 1:
                return
            s = cb._cbstruct
            out["fast"] = [vnt.fast_getcallbackinfo(s, w, RuntimeError) for w in
                           (vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, vnt.VNT_CALLBACK_INFO_DUAL_OBJ,
                            vnt.VNT_CALLBACK_INFO_DUAL_FEAS, vnt.VNT_CALLBACK_INFO_PRIMAL_INFMEAS)]
            for which in (vnt.VNT_CALLBACK_INFO_ITCOUNT, 17):
                with self.assertRaises(MemoryError):
                    vnt.fast_getcallbackinfo(s, which, RuntimeError)
            # A code the dual simplex does not serve: the given class with the
            # library's text.
            with self.assertRaises(LookupError) as e:
                vnt.fast_getcallbackinfo(s, vnt.VNT_CALLBACK_INFO_PRIMAL_OBJ, LookupError)
            out["text"] = str(e.exception)
            out["err"] = vnt.cb_geterrorstring(s, 1003)
            out["unknown"] = vnt.cb_geterrorstring(s, 0)
            # The cell must be of the item's type.
            for which, wrong in ((vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, IntPtr()),
                                 (vnt.VNT_CALLBACK_INFO_DUAL_OBJ, LongPtr())):
                with self.assertRaises(TypeError) as e:
                    vnt.VNTXgetcallbackinfo(s, which, wrong)
                self.assertEqual(str(e.exception),
                                 "in method 'VNTXgetcallbackinfo', argument result_p of type 'void *'")
            with self.assertRaises(OverflowError) as e:
                vnt.VNTXgetcallbackinfo(s, 2 ** 31, IntPtr())
            self.assertEqual(str(e.exception), "in method 'VNTXgetcallbackinfo', argument 4 of type 'int'")
            out["unserved"] = vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_PRIMAL_OBJ, DoublePtr())
            lph = make_class("VNTLPptrPtr")()
            out["user"] = (vnt.VNTXgetcallbackinfo(s, vnt.VNT_CALLBACK_INFO_USER_PROBLEM, lph), lph.value())
            out["stale"] = s
        self.install(body)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)
        self.assertFalse(hasattr(self.pe, "_callback_exception"))
        (n, z, feas, infeas) = out["fast"]
        self.assertEqual(n, 1)
        self.assertIs(type(z), float)
        self.assertIn(feas, (0, 1))
        self.assertIs(type(infeas), float)
        self.assertEqual(out["text"], out["err"])
        self.assertTrue(out["err"].startswith("VANTO Error  1003: "), out["err"])
        self.assertEqual(out["unknown"], "Unknown error code in Python callback")
        self.assertEqual(out["unserved"], 1003)
        self.assertEqual(out["user"], (0, self.lp))
        # The record lives only during its call.
        for fn in (vnt.get_wherefrom, lambda s: vnt.VNTXgetcallbackinfo(s, 20, LongPtr())):
            with self.assertRaises(TypeError):
                fn(out["stale"])

    def test_problem_queries_from_inside(self):
        handles = vnt.pack_env_lp_ptr(self.pe.env, self.lp)
        out = {}

        def body(cb):
            if cb.calls > 1:
                return
            s = cb._cbstruct
            out["index"] = [vnt.cb_getcolindex(s, handles, "x2", "latin-1"),
                            vnt.cb_getcolindex(s, handles, b"x2", "ascii"),
                            vnt.cb_getrowindex(s, handles, "c3", "latin-1"),
                            vnt.cb_getcolindex(s, handles, "nope", "latin-1"),
                            vnt.cb_getcolindex(s, handles, 7, "latin-1"),
                            vnt.cb_getcolindex(s, handles, b"\xff", "ascii")]
            out["sizes"] = (vnt.cb_getnumcols(s, handles), vnt.cb_getnumrows(s, handles))
            out["obj"] = (vnt.cb_getobj(s, handles, 3, 2), vnt.cb_getobj(s, handles, 1, 1))
            out["time"] = vnt.cb_gettime(s)
            out["slack"] = vnt.cb_slackfromx(s, handles, [1.0] * 60 + ["not read"])
            for bad, exc in ((tuple([1.0] * 60), TypeError), ([1.0] * 59, IndexError),
                             ([1.0] * 59 + ["x"], TypeError)):
                with self.assertRaises(exc) as e:
                    vnt.cb_slackfromx(s, handles, bad)
                self.assertEqual(str(e.exception), "in method 'cb_slackfromx', argument 3 of type 'PyObject *'")
            with self.assertRaises(TypeError):
                vnt.cb_getcolindex(s, handles, "x2", 5)
            with self.assertRaises(TypeError):
                vnt.cb_getnumcols(s, None)
        self.install(body)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertFalse(hasattr(self.pe, "_callback_exception"))
        self.assertEqual(out["index"], [[0, 2], [0, 2], [0, 3], [1210, 0], [1, 0], [1, 0]])
        self.assertEqual(out["sizes"], (60, 40))
        c = make_class("doubleArray")(1)
        self.assertEqual(vnt.VNTXgetobj(self.pe.env, self.lp, c, 1, 1), 0)
        self.assertEqual(out["obj"], ([0, []], [0, [c[0]]]))
        self.assertEqual(out["time"][0], 0)
        DoubleArray = make_class("doubleArray")
        x, slack = DoubleArray(60), DoubleArray(40)
        for j in range(60):
            x[j] = 1.0
        self.assertEqual(vnt.VNTXslackfromx(self.pe.env, self.lp, x, slack), 0)
        self.assertEqual(out["slack"], [0, [slack[i] for i in range(40)]])
        self.assertIs(type(out["time"][1]), float)

    def test_exception_is_raised_from_the_optimizer_call(self):
        checker = Checker()
        vnt.set_status_checker(checker)
        self.addCleanup(vnt.set_status_checker, None)

        def body(cb):
            raise ValueError("bad %d" % itcount(cb))
        cb = self.install(body)
        # The failure went to the library as status 1006, which stops the
        # run; the call then raises the callback's exception itself, with
        # the callback's frame in its traceback.
        try:
            vnt.VNTXdualopt(self.pe.env, self.lp)
            raised = None
        except ValueError as e:
            raised, tb = str(e), sys.exc_info()[2]
        self.assertEqual(raised, "bad 1")
        names = []
        while tb is not None:
            names.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        self.assertIn("body", names)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_ABORT_USER)
        self.assertEqual(cb.calls, 1)
        # Also parked on the environment object, as before.
        etype, value = self.pe._callback_exception
        self.assertIs(etype, ValueError)
        self.assertEqual(str(value), "bad 1")
        self.assertIs(checker._pyenv, self.pe)
        for a in PER_CALL:
            self.assertFalse(hasattr(cb, a), a)
        # Raised once: the next solve, without the failing callback, is clean.
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, None), 0)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)

    def test_exception_of_a_trampoline_called_from_python_stays_parked(self):
        # Called from Python, the trampoline returns 1006 and raises nothing;
        # a later solve of the environment does not raise it either.
        def body(cb):
            raise KeyError("direct")
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)
        self.assertIs(self.pe._callback_exception[0], KeyError)
        del self.pe._simplex_callback
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)

    def test_nested_solve_on_the_same_environment(self):
        # Re-entry: a callback that solves another problem of its own
        # environment gets that solve's callbacks on its thread (no deadlock);
        # after the nested solve its own per-call attributes are intact.
        inner = generated_lp(self, self.pe.env, n=30, m=20, seed=3)
        log = []

        def body(cb):
            depth = len([x for x in log if x == "enter"]) - len([x for x in log if x == "leave"])
            if depth == 0 and cb.calls == 3:
                log.append("enter")
                mine = cb._cbstruct
                log.append(vnt.VNTXdualopt(self.pe.env, inner))
                log.append("leave")
                self.assertEqual(cb._cbstruct, mine)
                self.assertEqual(itcount(cb), 3)
                self.assertEqual(cb._status, 0)
            elif depth == 1:
                log.append(vnt.get_wherefrom(cb._cbstruct))
        cb = self.install(body)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, inner), STAT_OPTIMAL)
        nested = vnt.VNTXgetitcnt(self.pe.env, inner)
        self.assertGreater(nested, 0)
        self.assertEqual(log, ["enter"] + [vnt.VNT_CALLBACK_DUAL] * nested + [0, "leave"])
        self.assertEqual(cb.calls, vnt.VNTXgetitcnt(self.pe.env, self.lp) + nested)
        self.assertFalse(hasattr(self.pe, "_callback_exception"))
        for a in PER_CALL:
            self.assertFalse(hasattr(cb, a), a)

    def test_other_threads_wait_for_the_lock(self):
        # Two solves of one environment object on two threads: their Python
        # callbacks never overlap.
        second = generated_lp(self, self.pe.env, n=60, m=40, seed=11)
        state = {"inside": 0, "overlap": 0}

        def body(cb):
            state["overlap"] += state["inside"]
            state["inside"] = 1
            time.sleep(0.0005)  # gives the interpreter lock to the other thread
            state["inside"] = 0
        self.install(body)
        results = []
        threads = [threading.Thread(target=lambda lp=lp: results.append(vnt.VNTXdualopt(self.pe.env, lp)))
                   for lp in (self.lp, second)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [0, 0])
        self.assertEqual(state["overlap"], 0)


class ContextRecord(unittest.TestCase):
    def test_record_made_from_python(self):
        env = open_env(self)
        rec = vnt.new_cb_struct()
        self.assertEqual((vnt.cb_struct_env_get(rec), vnt.cb_struct_cbdata_get(rec),
                          vnt.cb_struct_wherefrom_get(rec)), (None, None, 0))
        vnt.cb_struct_env_set(rec, env)
        vnt.cb_struct_wherefrom_set(rec, vnt.VNT_CALLBACK_DUAL)
        self.assertEqual(vnt.cb_struct_env_get(rec), env)
        addr = int(rec)
        self.assertEqual(vnt.get_wherefrom(addr), vnt.VNT_CALLBACK_DUAL)
        # No optimizer runs with this record: the library's failure, raised
        # as the given class.
        with self.assertRaises(LookupError):
            vnt.fast_getcallbackinfo(addr, vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, LookupError)
        self.assertNotEqual(vnt.VNTXgetcallbackinfo(addr, vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, LongPtr()), 0)
        with self.assertRaises(TypeError) as e:
            vnt.cb_struct_env_set(rec, 5)
        self.assertEqual(str(e.exception), "in method 'cb_struct_env_set', argument 2 of type 'VNTCENVptr'")
        vnt.delete_cb_struct(rec)
        # Gone: neither its address nor its pointer object is read again.
        with self.assertRaises(TypeError):
            vnt.get_wherefrom(addr)
        with self.assertRaises(TypeError) as e:
            vnt.cb_struct_wherefrom_get(rec)
        self.assertEqual(str(e.exception), "in method 'cb_struct_wherefrom_get', argument 1 of type 'struct cb_struct *'")


class PresolveMaps(unittest.TestCase):
    """cb_crushx, cb_crushpi and cb_getprestat_c on the user's problem: None
    while it has no presolved problem, else the presolved problem's maps,
    the same as the wrappers of the library's entries give."""
    MODEL = ("Maximize\n obj: x + 2 y + z\nSubject To\n r0: x + y + z <= 5\n r1: x + 3 y <= 6\n"
             " r2: x - y >= -2\nBounds\n x <= 10\n y <= 10\n z = 1\nEnd\n")

    def setUp(self):
        self.env = open_env(self)
        st = IntPtr()
        self.lp = vnt.VNTXcreateprob(self.env, st, "maps")
        holder = make_class("VNTLPptrPtr")()
        holder.assign(self.lp)
        self.addCleanup(vnt.VNTXfreeprob, self.env, holder)
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d)
        path = os.path.join(d, "maps.lp")
        with open(path, "w") as f:
            f.write(self.MODEL)
        self.assertEqual(vnt.VNTXreadcopyprob(self.env, self.lp, path), 0)
        rec = vnt.new_cb_struct()
        self.addCleanup(vnt.delete_cb_struct, rec)
        vnt.cb_struct_env_set(rec, self.env)
        self.s, self.handles = int(rec), vnt.pack_env_lp_ptr(self.env, self.lp)

    def maps(self):
        return (vnt.cb_crushx(self.s, self.handles, [3.0, 1.0, 1.0, "not read"]),
                vnt.cb_crushpi(self.s, self.handles, [0.0] * 3),
                vnt.cb_getprestat_c(self.s, self.handles))

    def test_maps_follow_the_presolve_record(self):
        self.assertEqual(self.maps(), (None, None, None))
        # The fixed column z goes; x and y stay.
        self.assertEqual(vnt.VNTXpresolve(self.env, self.lp, 2), 0)
        red = make_class("VNTLPptrPtr")()
        self.assertEqual(vnt.VNTXgetredlp(self.env, self.lp, red), 0)
        self.assertEqual(vnt.VNTXgetnumcols(self.env, red.value()), 2)
        DoubleArray, IntArray = make_class("doubleArray"), make_class("intArray")
        x, redx, cols = DoubleArray(3), DoubleArray(2), IntArray(3)
        for j, v in enumerate((3.0, 1.0, 1.0)):
            x[j] = v
        self.assertEqual(vnt.VNTXcrushx(self.env, self.lp, x, redx), 0)
        self.assertEqual(vnt.VNTXgetprestat(self.env, self.lp, None, cols, None, None, None), 0)
        crushed, crushpi, prestat = self.maps()
        self.assertEqual(crushed, [0, [redx[0], redx[1]]])
        self.assertEqual(crushed[1], [3.0, 1.0])
        self.assertEqual(crushpi, 0)
        self.assertEqual(prestat, [0, [cols[j] for j in range(3)]])
        self.assertEqual(prestat[1][:2], [0, 1])
        self.assertLess(prestat[1][2], 0)
        self.assertEqual(vnt.VNTXfreepresolve(self.env, self.lp), 0)
        self.assertEqual(self.maps(), (None, None, None))

    def test_refusals(self):
        self.assertEqual(vnt.VNTXpresolve(self.env, self.lp, 2), 0)
        for bad, exc in (((1.0, 1.0, 1.0), TypeError), ([1.0, 1.0], IndexError), ([1.0, "x", 1.0], TypeError)):
            with self.assertRaises(exc) as e:
                vnt.cb_crushx(self.s, self.handles, bad)
            self.assertEqual(str(e.exception), "in method 'cb_crushx', argument 3 of type 'PyObject *'")
        for fn, args in ((vnt.cb_crushx, ([1.0] * 3,)), (vnt.cb_crushpi, ([],)), (vnt.cb_getprestat_c, ())):
            with self.assertRaises(TypeError) as e:
                fn(self.s + 8, self.handles, *args)
            self.assertEqual(str(e.exception), "in method '%s', argument 1 of type 'struct cb_struct *'"
                             % fn.__name__)
            with self.assertRaises(TypeError) as e:
                fn(self.s, [self.env], *args)
            self.assertEqual(str(e.exception), "in method '%s', argument 2 of type 'PyObject *'" % fn.__name__)


class Routing(unittest.TestCase):
    """The trampolines called from Python with the environment object."""

    def setUp(self):
        self.pe = PyEnvironment(self)
        self.called = []

    def put(self, attr, status):
        def body(cb):
            self.called.append(attr)
            cb._status = status
        setattr(self.pe, attr, Callback(self.pe, body))

    def test_lp_table(self):
        # (trampoline, where-from, callbacks present with their status,
        #  result, callbacks run)
        cases = [
            (vnt.lpcallbackfuncwrap, 1, {}, 0, []),
            (vnt.lpcallbackfuncwrap, 1, {"_simplex_callback": 5, "_continuous_callback": 7}, 5,
             ["_simplex_callback"]),
            (vnt.lpcallbackfuncwrap, 2, {"_simplex_callback": 0, "_continuous_callback": 7}, 7,
             ["_simplex_callback", "_continuous_callback"]),
            (vnt.lpcallbackfuncwrap, 2, {"_continuous_callback": 4}, 4, ["_continuous_callback"]),
            (vnt.lpcallbackfuncwrap, 3, {"_network_callback": 0, "_continuous_callback": 7}, 0,
             ["_network_callback"]),
            (vnt.lpcallbackfuncwrap, 5, {"_crossover_callback": 2}, 2, ["_crossover_callback"]),
            (vnt.lpcallbackfuncwrap, 8, {"_barrier_callback": 0, "_continuous_callback": 3}, 3,
             ["_barrier_callback", "_continuous_callback"]),
            (vnt.lpcallbackfuncwrap, 7, {"_presolve_callback": 6}, 6, ["_presolve_callback"]),
            (vnt.lpcallbackfuncwrap, 10, {"_simplex_callback": 5, "_tuning_callback": 5}, CALLBACK_ERROR, []),
            (vnt.lpcallbackfuncwrap, 0, {"_simplex_callback": 5}, CALLBACK_ERROR, []),
            (vnt.netcallbackfuncwrap, 3, {"_network_callback": 8, "_continuous_callback": 7}, 8,
             ["_network_callback"]),
            (vnt.netcallbackfuncwrap, 3, {}, 0, []),
            (vnt.tuningcallbackfuncwrap, 10, {"_tuning_callback": 9}, 9, ["_tuning_callback"]),
        ]
        for tramp, wherefrom, present, result, run in cases:
            pe = self.pe = PyEnvironment(self)
            self.called = []
            for attr, status in present.items():
                self.put(attr, status)
            self.assertEqual(tramp(None, None, wherefrom, pe), result, (wherefrom, present))
            self.assertEqual(self.called, run, (wherefrom, present))
            for attr in present:
                for a in PER_CALL:
                    self.assertFalse(hasattr(getattr(pe, attr), a))

    def test_exception_without_value_and_without_env(self):
        def body(cb):
            raise KeyError
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)
        self.assertEqual(self.pe._callback_exception[0], KeyError)
        # A callback object without "_env": the exception is reported (not
        # left pending, not lost).
        cb = Callback(self.pe, body)
        del cb._env
        self.pe._simplex_callback = cb
        reported = []
        hook = getattr(sys, "unraisablehook", None)
        if hook:
            sys.unraisablehook = lambda u: reported.append(u.exc_type)
            self.addCleanup(setattr, sys, "unraisablehook", hook)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)
        if hook:
            self.assertEqual(reported, [KeyError])

    def test_status_that_is_no_int(self):
        def body(cb):
            cb._status = "x"
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)
        self.assertIs(self.pe._callback_exception[0], TypeError)

    def test_handles_and_locks_that_are_not_sound(self):
        self.put("_simplex_callback", 5)
        # No handle, or an object without a live lock: 1006, nothing runs.
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, None), CALLBACK_ERROR)
        for lock in (None, "x", 12345, 2 ** 70):
            self.pe._Environment__lock = lock
            self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)
        self.assertEqual(self.called, [])
        # A pointer object cannot name a Python object.
        with self.assertRaises(TypeError) as e:
            vnt.lpcallbackfuncwrap(None, None, 1, IntPtr())
        self.assertEqual(str(e.exception), "in method 'lpcallbackfuncwrap', argument 4 of type 'void *'")

    def test_lock_lifecycle(self):
        env = self.pe.env
        a, b = vnt.init_callback_lock(env), vnt.init_callback_lock(env)
        self.assertNotEqual(a, b)
        self.assertIsNone(vnt.finit_callback_lock(env, a))
        self.assertIsNone(vnt.finit_callback_lock(env, b))
        # Freed, or never a lock: refused, never handed to the mutex functions.
        for bad in (a, 7, "x"):
            with self.assertRaises(TypeError):
                vnt.finit_callback_lock(env, bad)
        self.pe._Environment__lock = a
        self.put("_simplex_callback", 5)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), CALLBACK_ERROR)

    def test_lock_in_use_is_not_destroyed(self):
        lock = self.pe._Environment__lock
        refused = []

        def body(cb):
            try:
                vnt.finit_callback_lock(self.pe.env, lock)
            except TypeError:
                refused.append(1)
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.lpcallbackfuncwrap(None, None, 1, self.pe), 0)
        self.assertEqual(refused, [1])


class Setters(unittest.TestCase):
    def test_registration_holds_a_reference(self):
        env = open_env(self)
        for setter in (vnt.VNTXsetlpcallbackfunc, vnt.VNTXsetnetcallbackfunc, vnt.VNTXsettuningcallbackfunc):
            obj = Holder(self)
            before = sys.getrefcount(obj)
            self.assertEqual(setter(env, obj), 0)
            self.assertEqual(sys.getrefcount(obj), before + 1)
            self.assertEqual(setter(env, obj), 0)  # replaced by itself
            self.assertEqual(sys.getrefcount(obj), before + 1)
            self.assertEqual(setter(env, None), 0)
            self.assertEqual(sys.getrefcount(obj), before)
            self.assertEqual(setter(None, obj), 1002)
            self.assertEqual(sys.getrefcount(obj), before)
            with self.assertRaises(TypeError) as e:
                setter(5, obj)
            self.assertEqual(str(e.exception), "in method '%s', argument 1 of type 'VNTENVptr'" % setter.__name__)

    def test_setters_refuse_what_is_no_environment_object(self):
        # A plain function, or any object without a live callback lock, is
        # refused at the setter, saying what is expected; nothing is held.
        env = open_env(self)

        def plain():
            pass
        wrong = [plain, lambda: None, 17, Checker(), IntPtr(), vnt.new_intPtr()]
        for setter in (vnt.VNTXsetlpcallbackfunc, vnt.VNTXsetnetcallbackfunc, vnt.VNTXsettuningcallbackfunc):
            for obj in wrong:
                before = sys.getrefcount(obj)
                with self.assertRaises(TypeError) as e:
                    setter(env, obj)
                self.assertEqual(str(e.exception),
                                 "in method '%s', argument 3 of type 'void *': expected the environment object "
                                 "that holds the callbacks (its attribute _Environment__lock a lock made by "
                                 "init_callback_lock) or None, not %s" % (setter.__name__, type(obj).__name__))
                self.assertEqual(sys.getrefcount(obj), before)

    def test_close_gives_references_back(self):
        st = IntPtr()
        env = vnt.VNTXopenVANTO(st)
        obj = Holder(self)
        before = sys.getrefcount(obj)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(env, obj), 0)
        self.assertEqual(vnt.VNTXsettuningcallbackfunc(env, obj), 0)
        self.assertEqual(sys.getrefcount(obj), before + 2)
        holder = make_class("VNTENVptrPtr")()
        holder.assign(env)
        self.assertEqual(vnt.VNTXcloseVANTO(holder), 0)
        self.assertEqual(sys.getrefcount(obj), before)

    def test_lists_of_c_arrays(self):
        IntArray, DoubleArray = make_class("intArray"), make_class("doubleArray")
        a, d = IntArray(2), DoubleArray(2)
        a[0], a[1], d[0], d[1] = 3, -1, 1.5, 2
        self.assertEqual(vnt.intArraytoList(a, 2), [3, -1])
        self.assertEqual(vnt.doubleArraytoList(d, 2), [1.5, 2.0])
        self.assertEqual(vnt.intArraytoList(a, 0), [])
        with self.assertRaises(IndexError):
            vnt.intArraytoList(a, 3)
        obj = Checker()
        obj.x = 5
        self.assertIsNone(vnt.safe_GetAttr(obj, "no_such_attribute"))
        self.assertEqual(vnt.safe_GetAttr(obj, "x"), 5)


if __name__ == "__main__":
    unittest.main()
