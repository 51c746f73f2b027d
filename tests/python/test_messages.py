"""Message destinations that call Python: every text a solve prints reaches
the destination object's writer, its "_error_string" and "_terminate"
attributes work, and the module holds one reference per destination until it
is removed or the environment closes."""
import sys
import unittest

from vantotest import MODULE as vnt, make_class, open_env, generated_lp, run_python

IntPtr = make_class("intPtr")
ChannelPtr = make_class("VNTCHANNELptrPtr")
EnvPtr = make_class("VNTENVptrPtr")

STAT_OPTIMAL = 1
STAT_ABORT_USER = 13


class Collector(object):
    def __init__(self, texts=None):
        self.texts = [] if texts is None else texts
        self._terminate = 0

    def _write_wrap(self, text):
        self.texts.append(text)


def channels(env):
    holders = [ChannelPtr() for _ in range(4)]
    assert vnt.VNTXgetchannels(env, *holders) == 0
    return [h.value() for h in holders]  # results, warning, error, log


class EveryLine(unittest.TestCase):
    def test_destinations_see_what_the_screen_shows(self):
        # With the screen on, the results, warning and error channels write to
        # standard output; destinations on the same channels must receive the
        # same text, in the same order, split the same way into calls.
        code = r"""
import sys
sys.path.insert(0, ".")
from vantotest import MODULE as vnt, make_class, generated_lp
import unittest

class Collector(object):
    def __init__(self, texts):
        self.texts = texts
        self._terminate = 0
    def _write_wrap(self, text):
        self.texts.append(text)

class T(unittest.TestCase):
    def runTest(self):
        pass
t = T()
st = vnt.new_intPtr()
env = vnt.VNTXopenVANTO(st)
holders = [vnt.new_VNTCHANNELptrPtr() for _ in range(4)]
vnt.VNTXgetchannels(env, *holders)
texts = []
for h in holders[:3]:
    vnt.VNTXaddfuncdest(env, vnt.VNTCHANNELptrPtr_value(h), Collector(texts))
vnt.VNTXsetintparam(env, vnt.VNT_PARAM_SCRIND, 1)
vnt.VNTXsetintparam(env, vnt.VNT_PARAM_SIMDISPLAY, 2)
lp = generated_lp(t, env, n=120, m=80)
vnt.VNTXdualopt(env, lp)
a = vnt.new_doubleArray(200)
vnt.VNTXgetx(env, lp, a, 0, 150)  # an error message
vnt.delete_doubleArray(a)
t.doCleanups()
vnt.delete_intPtr(st)
sys.stderr.write("TEXTS=%r\n" % (texts,))
"""
        rc, out, err = run_python(code)
        self.assertEqual(rc, 0, err)
        texts = eval([l for l in err.splitlines() if l.startswith("TEXTS=")][0][6:])
        self.assertGreater(len(texts), 20)
        self.assertEqual("".join(texts), out)
        self.assertTrue(any("Dual Objective" in t for t in texts), texts)
        self.assertTrue(any("1200" in t for t in texts), texts)

    def test_log_of_a_solve(self):
        env = open_env(self)
        res, warn, err, log = channels(env)
        lp = generated_lp(self, env, n=120, m=80)
        d = Collector()
        self.assertEqual(vnt.VNTXaddfuncdest(env, res, d), 0)
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), STAT_OPTIMAL)
        self.assertIn("\nIteration log . . .\n", d.texts)
        self.assertTrue(all(isinstance(t, str) for t in d.texts))
        self.assertTrue([t for t in d.texts if t.startswith("Iteration:")], d.texts)


class Attributes(unittest.TestCase):
    """messagewrap called directly with a destination object."""

    def setUp(self):
        vnt.unset_py_terminator()
        self.addCleanup(vnt.unset_py_terminator)

    def test_error_string_only_when_present(self):
        d = Collector()
        vnt.messagewrap(d, "first\n")
        self.assertFalse(hasattr(d, "_error_string"))
        d._error_string = None
        vnt.messagewrap(d, "second\n")
        vnt.messagewrap(d, "third\n")
        self.assertEqual(d._error_string, "third\n")
        self.assertEqual(d.texts, ["first\n", "second\n", "third\n"])

    def test_terminate_values(self):
        for value, stops in ((0, False), (2, False), ("1", False), (None, False), (1, True), (True, True)):
            vnt.unset_py_terminator()
            d = Collector()
            d._terminate = value
            vnt.messagewrap(d, "x")
            self.assertEqual(vnt.pyterminatefunc(None), 13 if stops else 0, value)
        d = Collector()
        del d._terminate
        vnt.unset_py_terminator()
        vnt.messagewrap(d, "x")
        self.assertEqual(vnt.pyterminatefunc(None), 0)

    def test_writer_exception_is_reported_not_pending(self):
        class Failing(Collector):
            def _write_wrap(self, text):
                raise ValueError(text)
        reported = []
        hook = getattr(sys, "unraisablehook", None)
        if hook:
            sys.unraisablehook = lambda u: reported.append((u.exc_type, str(u.exc_value)))
            self.addCleanup(setattr, sys, "unraisablehook", hook)
        d = Failing()
        d._terminate = 1
        self.assertIsNone(vnt.messagewrap(d, "boom"))
        # The rest of the message was handled: the stop request is in force.
        self.assertEqual(vnt.pyterminatefunc(None), 13)
        if hook:
            self.assertEqual(reported, [(ValueError, "boom")])

    def test_refused_handles(self):
        self.assertIsNone(vnt.messagewrap(None, "nothing"))
        with self.assertRaises(TypeError) as e:
            vnt.messagewrap(IntPtr(), "x")
        self.assertEqual(str(e.exception), "in method 'messagewrap', argument 1 of type 'void *'")
        with self.assertRaises(TypeError) as e:
            vnt.messagewrap(Collector(), 5)
        self.assertEqual(str(e.exception), "in method 'messagewrap', argument 2 of type 'char const *'")

    def test_terminate_from_a_destination_stops_a_solve(self):
        env = open_env(self)
        res = channels(env)[0]
        lp = generated_lp(self, env)
        vnt.setpyterminate(env)

        class Stopper(Collector):
            def _write_wrap(self, text):
                Collector._write_wrap(self, text)
                if text.startswith("Iteration:"):
                    self._terminate = 1
        d = Stopper()
        self.assertEqual(vnt.VNTXaddfuncdest(env, res, d), 0)
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), STAT_ABORT_USER)
        self.assertTrue(d.texts)
        # The request stays until the flags are cleared; then the solve ends.
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), STAT_ABORT_USER)
        self.assertEqual(vnt.VNTXdelfuncdest(env, res, d), 0)
        vnt.unset_py_terminator()
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(env, lp), STAT_OPTIMAL)
        self.assertGreater(vnt.VNTXgetitcnt(env, lp), 0)


class References(unittest.TestCase):
    def test_add_and_delete(self):
        env = open_env(self)
        res, warn, err, log = channels(env)
        d = Collector()
        base = sys.getrefcount(d)
        # (call, channel, status, references held afterwards)
        steps = [
            (vnt.VNTXaddfuncdest, res, 0, 1),
            (vnt.VNTXaddfuncdest, res, 0, 2),   # a second destination on one channel
            (vnt.VNTXaddfuncdest, log, 0, 3),
            (vnt.VNTXaddfuncdest, None, 1051, 3),  # refused: no reference kept
            (vnt.VNTXdelfuncdest, res, 0, 2),
            (vnt.VNTXdelfuncdest, res, 0, 1),
            (vnt.VNTXdelfuncdest, res, 1053, 1),  # none left there: nothing given back
            (vnt.VNTXdelfuncdest, warn, 1053, 1),
            (vnt.VNTXdelfuncdest, log, 0, 0),
        ]
        for call, ch, status, held in steps:
            self.assertEqual(call(env, ch, d), status, (call.__name__, status))
            self.assertEqual(sys.getrefcount(d), base + held, (call.__name__, status))

    def test_close_gives_references_back(self):
        st = IntPtr()
        env = vnt.VNTXopenVANTO(st)
        res, warn, err, log = channels(env)
        d = Collector()
        base = sys.getrefcount(d)
        for ch in (res, warn, log):
            self.assertEqual(vnt.VNTXaddfuncdest(env, ch, d), 0)
        self.assertEqual(sys.getrefcount(d), base + 3)
        holder = EnvPtr()
        holder.assign(env)
        self.assertEqual(vnt.VNTXcloseVANTO(holder), 0)
        self.assertEqual(sys.getrefcount(d), base)
        # Nothing is given back twice.
        self.assertEqual(vnt.VNTXcloseVANTO(holder), 1002)
        self.assertEqual(sys.getrefcount(d), base)

    def test_destination_outlives_the_callers_reference(self):
        env = open_env(self)
        res = channels(env)[0]
        texts = []
        self.assertEqual(vnt.VNTXaddfuncdest(env, res, Collector(texts)), 0)
        lp = generated_lp(self, env, n=40, m=30)
        self.assertEqual(vnt.VNTXdualopt(env, lp), 0)
        self.assertTrue(texts)


if __name__ == "__main__":
    unittest.main()
