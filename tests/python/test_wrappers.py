"""The wrapper frame through the environment and error-text wrappers."""
import sys
import unittest

from vantotest import MODULE as vnt, make_class

IntPtr = make_class("intPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")
EnvPtr = make_class("VNTENVptrPtr")
ChannelPtr = make_class("VNTCHANNELptrPtr")


def open_env(test):
    st = IntPtr()
    env = vnt.VNTXopenVANTO(st)
    test.assertEqual(st.value(), 0)
    holder = EnvPtr()
    holder.assign(env)
    test.addCleanup(vnt.VNTXcloseVANTO, holder)
    return env


class Environment(unittest.TestCase):
    def test_open_version_close(self):
        st = IntArray(1)  # an array passes as int * too
        env = vnt.VNTXopenVANTO(st)
        self.assertEqual(st[0], 0)
        self.assertIn("'VNTENVptr'", repr(env))
        version = vnt.VNTXversion(env)
        self.assertIsInstance(version, str)
        self.assertTrue(version)
        self.assertIsNone(vnt.VNTXversion(None))
        h = EnvPtr()
        h.assign(env)
        self.assertEqual(vnt.VNTXcloseVANTO(h), 0)
        self.assertIsNone(h.value())
        self.assertEqual(vnt.VNTXcloseVANTO(h), 1002)
        self.assertEqual(vnt.VNTXcloseVANTO(None), 1002)

    def test_open_refusals(self):
        self.assertIsNone(vnt.VNTXopenVANTO(None))
        for bad in (DoublePtr(), 5, "x", EnvPtr()):
            with self.assertRaises(TypeError) as cm:
                vnt.VNTXopenVANTO(bad)
            self.assertEqual(str(cm.exception), "in method 'VNTXopenVANTO', argument 1 of type 'int *'")

    def test_holders_are_typed(self):
        # The library writes a handle (8 bytes) into each holder: a plain int,
        # an intPtr or the environment handle itself is refused.
        env = open_env(self)
        for bad in (5, IntPtr(), DoublePtr(), env):
            with self.assertRaises(TypeError) as cm:
                vnt.VNTXcloseVANTO(bad)
            self.assertEqual(str(cm.exception), "in method 'VNTXcloseVANTO', argument result_p of type 'void *'")
            with self.assertRaises(TypeError) as cm:
                vnt.VNTXgetchannels(env, None, None, bad, None)
            self.assertEqual(str(cm.exception), "in method 'VNTXgetchannels', argument result_p of type 'void *'")
        self.assertEqual(vnt.VNTXversion(env), vnt.VNTXversion(env))

    def test_getchannels(self):
        env = open_env(self)
        res, err = ChannelPtr(), ChannelPtr()
        self.assertEqual(vnt.VNTXgetchannels(env, res, None, err, None), 0)
        self.assertIsNotNone(res.value())
        self.assertIsNotNone(err.value())
        self.assertNotEqual(res.value(), err.value())
        again = ChannelPtr()
        cast = vnt.VNTCHANNELptrPtr_cast(again)  # the slot type passes as well
        self.assertEqual(vnt.VNTXgetchannels(env, cast, None, None, None), 0)
        self.assertEqual(again.value(), res.value())
        self.assertEqual(vnt.VNTXgetchannels(None, res, None, None, None), 1002)

    def test_setterminate(self):
        env = open_env(self)
        cell = IntPtr()
        self.assertEqual(vnt.VNTXsetterminate(env, cell), 0)
        self.assertEqual(vnt.VNTXsetterminate(env, None), 0)
        self.assertEqual(vnt.VNTXsetterminate(None, cell), 1002)
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXsetterminate(env, DoublePtr())
        self.assertEqual(str(cm.exception), "in method 'VNTXsetterminate', argument 2 of type 'int volatile *'")


class TerminateCell(unittest.TestCase):
    """The library keeps the cell's address: the module holds the cell's block
    while it is registered, so the library never reads a freed block."""

    def test_cell_is_held_while_registered(self):
        st = IntPtr()
        env = vnt.VNTXopenVANTO(st)
        holder = EnvPtr()
        holder.assign(env)
        cell, other = IntPtr(), IntPtr()
        base = sys.getrefcount(cell.this)
        self.assertEqual(vnt.VNTXsetterminate(env, cell), 0)
        self.assertEqual(sys.getrefcount(cell.this), base + 1)
        self.assertEqual(vnt.VNTXsetterminate(env, other), 0)  # replaced: let go
        self.assertEqual(sys.getrefcount(cell.this), base)
        self.assertEqual(vnt.VNTXsetterminate(env, cell), 0)
        self.assertEqual(vnt.VNTXsetterminate(None, other), 1002)  # refused: nothing changes
        self.assertEqual(sys.getrefcount(cell.this), base + 1)
        vnt.delete_intPtr(cell)  # freed for Python, kept for the library
        with self.assertRaises(TypeError):
            cell.value()
        self.assertEqual(vnt.VNTXcloseVANTO(holder), 0)  # closing lets go
        self.assertEqual(sys.getrefcount(cell.this), base)

    def test_none_unregisters(self):
        env = open_env(self)
        cell = IntPtr()
        base = sys.getrefcount(cell.this)
        vnt.VNTXsetterminate(env, cell)
        self.assertEqual(vnt.VNTXsetterminate(env, None), 0)
        self.assertEqual(sys.getrefcount(cell.this), base)


class ErrorString(unittest.TestCase):
    def test_texts(self):
        env = open_env(self)
        for e in (env, None):
            out = ["old", 1]
            text = vnt.VNTXgeterrorstring(e, 1001, out)
            self.assertTrue(text.startswith("VANTO Error  1001: "))
            self.assertTrue(text.endswith(".\n"))
            self.assertEqual(out, [text])
        out = []
        self.assertIsNone(vnt.VNTXgeterrorstring(None, 99998, out))
        self.assertEqual(out, ["VANTO Error 99998: Unknown error code.\n"])
        for code in (0, -5, 100000):
            out = ["x"]
            self.assertIsNone(vnt.VNTXgeterrorstring(None, code, out))
            self.assertEqual(out, [""])  # nothing written: the zero-filled buffer
        self.assertIsNone(vnt.VNTXgeterrorstring(env, 1714, []))

    def test_refusals_leave_the_list_alone(self):
        cases = [
            ((IntPtr(), 1001), TypeError, "in method 'VNTXgeterrorstring', argument 1 of type 'VNTCENVptr'"),
            ((None, 2 ** 31), OverflowError, "in method 'VNTXgeterrorstring', argument 2 of type 'int'"),
            ((None, 2 ** 70), TypeError, "in method 'VNTXgeterrorstring', argument 2 of type 'int'"),
            ((None, 1001.0), TypeError, "in method 'VNTXgeterrorstring', argument 2 of type 'int'"),
        ]
        for args, exc, msg in cases:
            out = ["keep"]
            with self.assertRaises(exc) as cm:
                vnt.VNTXgeterrorstring(args[0], args[1], out)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(out, ["keep"])
        t = ("keep",)
        with self.assertRaises(TypeError) as cm:
            vnt.VNTXgeterrorstring(None, 1001, t)
        self.assertEqual(str(cm.exception), "not a list")

    def test_true_passes_as_one_and_subclassed_lists(self):
        class L(list):
            pass
        out = L()
        self.assertIsNone(vnt.VNTXgeterrorstring(None, True, out))
        self.assertEqual(out, ["VANTO Error     1: Unknown error code.\n"])

    def test_argument_count(self):
        for args in ((None, 1001), (None, 1001, [], 1)):
            with self.assertRaises(TypeError):
                vnt.VNTXgeterrorstring(*args)


if __name__ == "__main__":
    unittest.main()
