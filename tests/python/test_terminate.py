"""Stop requests from Python: the module's stop flag and terminate function,
a terminate cell set from another thread, and Ctrl-C during a solve, which
stops it, raises KeyboardInterrupt afterwards and leaves the environment
usable."""
import os
import signal
import threading
import time
import unittest

from vantotest import MODULE as vnt, make_class, generated_lp, PyEnvironment, Callback, itcount, run_python

IntPtr = make_class("intPtr")

STAT_OPTIMAL = 1
STAT_ABORT_USER = 13


class Flags(unittest.TestCase):
    def setUp(self):
        vnt.unset_py_terminator()
        self.addCleanup(vnt.unset_py_terminator)

    def test_flag_table(self):
        # (steps, answer of the terminate function)
        cases = [
            ([], 0),
            ([vnt.set_py_terminator], 13),
            ([lambda: vnt.py_sigint_handler(15)], 0),
            ([lambda: vnt.py_sigint_handler(2)], 13),
            ([vnt.set_py_terminator, vnt.unset_py_terminator], 0),
            ([lambda: vnt.py_sigint_handler(2), vnt.unset_py_terminator], 0),
        ]
        for steps, answer in cases:
            vnt.unset_py_terminator()
            for s in steps:
                s()
            self.assertEqual(vnt.pyterminatefunc(None), answer, steps)
            self.assertEqual(vnt.pyterminatefunc(None), answer, steps)

    def test_setpyterminate_clears_the_request_but_not_an_interrupt(self):
        pe = PyEnvironment(self)
        vnt.set_py_terminator()
        vnt.setpyterminate(pe.env)
        self.assertEqual(vnt.pyterminatefunc(None), 0)
        vnt.py_sigint_handler(2)
        vnt.setpyterminate(pe.env)
        self.assertEqual(vnt.pyterminatefunc(None), 13)
        # Cleared before the next library call would pass the interrupt on.
        vnt.unset_py_terminator()

    def test_interrupt_is_printed(self):
        code = ("import sys; sys.path.insert(0, '.')\n"
                "from vantotest import MODULE as vnt\n"
                "vnt.set_py_terminator(); vnt.pyterminatefunc(None)\n"
                "vnt.py_sigint_handler(2); vnt.pyterminatefunc(None); vnt.pyterminatefunc(None)\n")
        rc, out, err = run_python(code)
        self.assertEqual(rc, 0, err)
        self.assertEqual(err, "KeyboardInterrupt\nKeyboardInterrupt\n")

    def test_argument_errors(self):
        pe = PyEnvironment(self)
        with self.assertRaises(TypeError):
            vnt.unset_py_terminator(1)
        with self.assertRaises(TypeError) as e:
            vnt.VNTEsetterminatefunc(pe.env, vnt.pyterminatefunc)
        self.assertEqual(str(e.exception),
                         "in method 'VNTEsetterminatefunc', argument 2 of type 'int (*)(VNTCENVptr)'")
        with self.assertRaises(TypeError) as e:
            vnt.setpyterminate(5)
        self.assertEqual(str(e.exception), "in method 'setpyterminate', argument 1 of type 'VNTENVptr'")
        with self.assertRaises(OverflowError):
            vnt.py_sigint_handler(2 ** 40)
        # No environment: refused by the library, nothing is written.
        self.assertIsNone(vnt.setpyterminate(None))
        self.assertIsNone(vnt.VNTEsetterminatefunc(None, None))


class StopDuringSolve(unittest.TestCase):
    """A long solve on one thread, stopped from another. The solving thread's
    callback hands over at a fixed iteration and waits until the request is
    made, so the stop point does not depend on timing."""

    STOP_AT = 5

    def setUp(self):
        vnt.unset_py_terminator()
        self.addCleanup(vnt.unset_py_terminator)
        self.pe = PyEnvironment(self)
        self.lp = generated_lp(self, self.pe.env)

    def solve_and_stop(self, request):
        reached, requested = threading.Event(), threading.Event()

        def body(cb):
            if itcount(cb) == self.STOP_AT:
                reached.set()
                requested.wait()
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        result = []
        t = threading.Thread(target=lambda: result.append(vnt.VNTXdualopt(self.pe.env, self.lp)))
        t.start()
        reached.wait()
        request()  # this thread, while the solve waits in its callback
        requested.set()
        t.join()
        self.assertEqual(result, [0])
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_ABORT_USER)
        self.assertEqual(vnt.VNTXgetitcnt(self.pe.env, self.lp), self.STOP_AT)

    def solve_to_the_end(self):
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, None), 0)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)

    def test_module_flag(self):
        vnt.setpyterminate(self.pe.env)
        self.solve_and_stop(vnt.set_py_terminator)
        vnt.unset_py_terminator()
        self.solve_to_the_end()

    def test_terminate_cell(self):
        cell = IntPtr()
        cell.assign(0)
        self.assertEqual(vnt.VNTXsetterminate(self.pe.env, cell), 0)
        self.solve_and_stop(lambda: cell.assign(1))
        cell.assign(0)
        self.solve_to_the_end()
        self.assertEqual(vnt.VNTXsetterminate(self.pe.env, None), 0)

    def test_ctrl_c(self):
        # With the module's handler in place, SIGINT stops the solve through
        # the terminate function; the interpreter then gets its
        # KeyboardInterrupt once the solve has returned.
        vnt.setpyterminate(self.pe.env)
        vnt.sigint_swap()
        self.swapped = True
        self.addCleanup(self.restore_handler)

        def body(cb):
            if itcount(cb) == self.STOP_AT:
                os.kill(os.getpid(), signal.SIGINT)
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        with self.assertRaises(KeyboardInterrupt):
            vnt.VNTXdualopt(self.pe.env, self.lp)
            # The interrupt reaches the interpreter at its next check.
            for _ in range(1000):
                pass
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_ABORT_USER)
        self.assertEqual(vnt.VNTXgetitcnt(self.pe.env, self.lp), self.STOP_AT)
        self.assertFalse(hasattr(self.pe, "_callback_exception"))
        # The second swap puts the interpreter's handler back and clears the
        # flags; the environment solves on.
        self.restore_handler()
        self.solve_to_the_end()
        with self.assertRaises(KeyboardInterrupt):
            os.kill(os.getpid(), signal.SIGINT)
            for _ in range(1000):
                pass

    def test_ctrl_c_by_default(self):
        # Without any set-up call, a Ctrl-C during a solve of the main thread
        # stops it within a second and is raised from the optimizer call;
        # the interpreter's handler is in place again afterwards.
        def body(cb):
            time.sleep(0.02)  # a slow solve: about 70 iterations, over a second
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        for when in (0.2, 0.4):
            # A fresh problem each time: a solve started from the stopped
            # one's basis may end before the interrupt.
            lp = generated_lp(self, self.pe.env)
            sent = []

            def interrupt():
                sent.append(time.time())
                os.kill(os.getpid(), signal.SIGINT)
            timer = threading.Timer(when, interrupt)
            timer.start()
            try:
                vnt.VNTXdualopt(self.pe.env, lp)
                raised = False
            except KeyboardInterrupt:
                raised = True
            stopped = time.time()
            timer.join()
            self.assertTrue(raised)
            self.assertLess(stopped - sent[0], 1.0)
            self.assertEqual(vnt.VNTXgetstat(self.pe.env, lp), STAT_ABORT_USER)
            self.assertIs(signal.getsignal(signal.SIGINT), signal.default_int_handler)
        # Nothing is left over: the next solve runs to its end.
        self.solve_to_the_end()
        with self.assertRaises(KeyboardInterrupt):
            os.kill(os.getpid(), signal.SIGINT)
            for _ in range(1000):
                pass

    def test_ctrl_c_stops_a_parallel_mip_search(self):
        # A search that runs for minutes on every processor stops within a
        # second of the Ctrl-C, from the optimizer call.
        path = os.path.join(os.environ.get("VANTO_TEST_DATA_DIR", ""), "miplib", "markshare_4_0.mps")
        if not os.path.exists(path):
            self.skipTest("SKIPPED: %s is absent" % path)
        st = IntPtr()
        lp = vnt.VNTXcreateprob(self.pe.env, st, "markshare")
        holder = make_class("VNTLPptrPtr")()
        holder.assign(lp)
        self.addCleanup(vnt.VNTXfreeprob, self.pe.env, holder)
        self.assertEqual(vnt.VNTXreadcopyprob(self.pe.env, lp, path), 0)
        self.assertEqual(vnt.VNTXsetintparam(self.pe.env, vnt.VNT_PARAM_MIPDISPLAY, 0), 0)
        sent = []

        def interrupt():
            sent.append(time.time())
            os.kill(os.getpid(), signal.SIGINT)
        timer = threading.Timer(0.5, interrupt)
        timer.start()
        with self.assertRaises(KeyboardInterrupt):
            vnt.VNTXmipopt(self.pe.env, lp)
        stopped = time.time()
        timer.join()
        self.assertLess(stopped - sent[0], 1.0)
        # Stopped, not solved (an interrupt in presolve leaves no status).
        self.assertIn(vnt.VNTXgetstat(self.pe.env, lp), (0, vnt.VNTMIP_ABORT_FEAS, vnt.VNTMIP_ABORT_INFEAS))

    def test_ignored_interrupt_stays_ignored(self):
        # A handler of the user's choice is left alone during the solve.
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
        self.addCleanup(signal.signal, signal.SIGINT, previous)

        def body(cb):
            if itcount(cb) == self.STOP_AT:
                os.kill(os.getpid(), signal.SIGINT)
        self.pe._simplex_callback = Callback(self.pe, body)
        self.assertEqual(vnt.VNTXsetlpcallbackfunc(self.pe.env, self.pe), 0)
        self.assertEqual(vnt.VNTXdualopt(self.pe.env, self.lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.pe.env, self.lp), STAT_OPTIMAL)

    def restore_handler(self):
        if self.swapped:
            vnt.sigint_swap()
            self.swapped = False


if __name__ == "__main__":
    unittest.main()
