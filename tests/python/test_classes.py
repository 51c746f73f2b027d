"""Pointer and array classes."""
import sys
import unittest

from vantotest import MODULE as vnt, make_class

PY2 = sys.version_info[0] == 2

IntPtr = make_class("intPtr")
LongPtr = make_class("vntlongPtr")
DoublePtr = make_class("doublePtr")
LPPtr = make_class("VNTLPptrPtr")
EnvPtr = make_class("VNTENVptrPtr")
ChannelPtr = make_class("VNTCHANNELptrPtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")


class Conversions(unittest.TestCase):
    """The element conversions, seen through assign/value and setitem."""

    def test_round_trips(self):
        cases = [
            (IntPtr, 7, 7), (IntPtr, True, 1), (IntPtr, -2147483648, -2147483648),
            (IntPtr, 2147483647, 2147483647),
            (LongPtr, 2 ** 40, 2 ** 40), (LongPtr, -2 ** 63, -2 ** 63), (LongPtr, 2 ** 63 - 1, 2 ** 63 - 1),
            (DoublePtr, 3, 3.0), (DoublePtr, 2.5, 2.5), (DoublePtr, 2 ** 70, float(2 ** 70)),
        ]
        for cls, given, read in cases:
            p = cls()
            p.assign(given)
            v = p.value()
            self.assertEqual(v, read, (cls.__name__, given))
            self.assertIs(type(v), type(read) if not PY2 or type(read) is float else type(v))

    def test_refusals(self):
        cases = [
            (IntPtr, 2147483648, OverflowError, "in method 'intPtr_assign', argument 2 of type 'int'"),
            (IntPtr, -2147483649, OverflowError, "in method 'intPtr_assign', argument 2 of type 'int'"),
            (IntPtr, 1.5, TypeError, "in method 'intPtr_assign', argument 2 of type 'int'"),
            (IntPtr, 2 ** 70, TypeError, "in method 'intPtr_assign', argument 2 of type 'int'"),
            (IntPtr, "7", TypeError, "in method 'intPtr_assign', argument 2 of type 'int'"),
            (LongPtr, 2 ** 64, TypeError, "in method 'vntlongPtr_assign', argument 2 of type 'long long'"),
            (LongPtr, 2 ** 70, TypeError, "in method 'vntlongPtr_assign', argument 2 of type 'long long'"),
            (LongPtr, 1.0, TypeError, "in method 'vntlongPtr_assign', argument 2 of type 'long long'"),
            (DoublePtr, "3", TypeError, "in method 'doublePtr_assign', argument 2 of type 'double'"),
            (DoublePtr, 2 ** 1100, TypeError, "in method 'doublePtr_assign', argument 2 of type 'double'"),
        ]
        for cls, given, exc, msg in cases:
            p = cls()
            p.assign(5)
            with self.assertRaises(exc) as cm:
                p.assign(given)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(p.value(), 5)

    def test_sizes(self):
        for given, exc in [(-1, OverflowError), (2 ** 64, TypeError), (1.0, TypeError), ("3", TypeError)]:
            with self.assertRaises(exc) as cm:
                vnt.new_intArray(given)
            self.assertEqual(str(cm.exception), "in method 'new_intArray', argument 1 of type 'size_t'")
        if PY2:
            with self.assertRaises(TypeError):
                vnt.new_intArray(eval("-1L"))


class Blocks(unittest.TestCase):
    def test_fresh_blocks_are_zero(self):
        self.assertEqual(IntPtr().value(), 0)
        self.assertEqual(LongPtr().value(), 0)
        self.assertEqual(DoublePtr().value(), 0.0)
        self.assertIsNone(LPPtr().value())
        a = DoubleArray(5)
        self.assertEqual([a[i] for i in range(5)], [0.0] * 5)

    def test_arrays_check_indices(self):
        a = IntArray(3)
        a[2] = -4
        self.assertEqual(a[2], -4)
        for i in (3, 2 ** 40):
            with self.assertRaises(IndexError) as cm:
                a[i]
            self.assertEqual(str(cm.exception), "in method 'intArray___getitem__', argument 2 of type 'size_t'")
            with self.assertRaises(IndexError):
                a[i] = 1
        with self.assertRaises(OverflowError):
            a[-1]
        with self.assertRaises(TypeError) as cm:
            a[0] = 1.5
        self.assertEqual(str(cm.exception), "in method 'intArray___setitem__', argument 3 of type 'int'")
        d = DoubleArray(1)
        d[0] = 7
        self.assertEqual(d[0], 7.0)

    def test_empty_array(self):
        a = IntArray(0)
        with self.assertRaises(IndexError):
            a[0]

    def test_none_as_self_is_refused(self):
        for fn, args, msg in [
            (vnt.intPtr_value, (None,), "in method 'intPtr_value', argument 1 of type 'intPtr *'"),
            (vnt.intPtr_assign, (None, 1), "in method 'intPtr_assign', argument 1 of type 'intPtr *'"),
            (vnt.doubleArray___getitem__, (None, 0),
             "in method 'doubleArray___getitem__', argument 1 of type 'doubleArray *'"),
            (vnt.intPtr_value, (DoublePtr(),), "in method 'intPtr_value', argument 1 of type 'intPtr *'"),
        ]:
            with self.assertRaises(TypeError) as cm:
                fn(*args)
            self.assertEqual(str(cm.exception), msg)
        self.assertIsNone(vnt.delete_intPtr(None))

    def test_delete_frees_once_and_stale_views_are_refused(self):
        a = IntArray(2)
        a[1] = 9
        view = vnt.intPtr_frompointer(a)
        self.assertEqual(view.value(), 0)
        vnt.delete_intArray(a)
        with self.assertRaises(TypeError):
            a[1]
        with self.assertRaises(TypeError):
            view.value()
        with self.assertRaises(TypeError):
            vnt.VNTXopenVANTO(view)
        vnt.delete_intArray(a)  # a second delete frees nothing
        del a, view  # the destroy hook runs once more and frees nothing

    def test_view_keeps_the_block_of_a_dead_owner(self):
        a = IntArray(1)
        a[0] = 11
        view = vnt.intPtr_frompointer(vnt.intArray_cast(a))
        del a  # the owner's destroy hook frees the block
        with self.assertRaises(TypeError):
            view.value()


class CastAndFrompointer(unittest.TestCase):
    def test_views_share_the_block(self):
        a = IntArray(4)
        for src in (vnt.intArray_cast(a), a):
            a[0] = 5
            p = vnt.intPtr_frompointer(src)
            self.assertIsInstance(p, IntPtr)  # registered class, __init__ not called
            self.assertEqual(p.value(), 5)
            p.assign(6)
            self.assertEqual(a[0], 6)
            self.assertFalse(p.this.__class__ is IntPtr)

    def test_cast_types(self):
        self.assertIn("'int *'", repr(vnt.intPtr_cast(IntPtr())))
        self.assertIn("'double *'", repr(vnt.doubleArray_cast(DoubleArray(1))))
        self.assertIn("'long long *'", repr(vnt.vntlongPtr_cast(LongPtr())))
        self.assertIn("'struct vntlp **'", repr(vnt.VNTLPptrPtr_cast(LPPtr())))
        self.assertIsNone(vnt.intPtr_cast(None))

    def test_frompointer_refuses_other_element_types(self):
        cases = [
            (vnt.intPtr_frompointer, DoubleArray(1), "in method 'intPtr_frompointer', argument 1 of type 'int *'"),
            (vnt.intPtr_frompointer, LongPtr(), "in method 'intPtr_frompointer', argument 1 of type 'int *'"),
            (vnt.doubleArray_frompointer, IntArray(1),
             "in method 'doubleArray_frompointer', argument 1 of type 'double *'"),
            (vnt.vntlongPtr_frompointer, IntPtr(),
             "in method 'vntlongPtr_frompointer', argument 1 of type 'long long *'"),
            (vnt.VNTLPptrPtr_frompointer, LPPtr(), "in method 'VNTLPptrPtr_frompointer', argument 1 of type 'VNTLPptr *'"),
            (vnt.intPtr_frompointer, 12345, "in method 'intPtr_frompointer', argument 1 of type 'int *'"),
        ]
        for fn, arg, msg in cases:
            with self.assertRaises(TypeError) as cm:
                fn(arg)
            self.assertEqual(str(cm.exception), msg)
        self.assertIsNone(vnt.intPtr_frompointer(None))

    def test_holder_frompointer_takes_holders_only(self):
        # The library writes a whole handle into a holder; a smaller block
        # (an intPtr, a one-element double array) is refused.
        for fn, holder, msg_name in [(vnt.VNTENVptrPtr_frompointer, EnvPtr, "VNTENVptrPtr_frompointer"),
                                     (vnt.VNTCHANNELptrPtr_frompointer, ChannelPtr, "VNTCHANNELptrPtr_frompointer")]:
            h = holder()
            self.assertIsInstance(fn(h), holder)
            self.assertIsInstance(fn(getattr(vnt, holder.__name__ + "_cast")(h)), holder)
            self.assertIsNone(fn(None))
            for bad in (IntPtr(), DoubleArray(1), LPPtr()):
                with self.assertRaises(TypeError) as cm:
                    fn(bad)
                self.assertEqual(str(cm.exception), "in method '%s', argument result_p of type 'void *'" % msg_name)


class Handles(unittest.TestCase):
    def test_handle_holders(self):
        st = IntPtr()
        env = vnt.VNTXopenVANTO(st)
        self.assertEqual(st.value(), 0)
        h = EnvPtr()
        h.assign(env)
        self.assertEqual(h.value(), env)
        with self.assertRaises(TypeError) as cm:
            LPPtr().assign(env)
        self.assertEqual(str(cm.exception), "in method 'VNTLPptrPtr_assign', argument 2 of type 'VNTLPptr'")
        lp = LPPtr()
        lp.assign(None)
        self.assertIsNone(lp.value())
        self.assertEqual(vnt.VNTXcloseVANTO(h), 0)
        self.assertIsNone(h.value())

    @unittest.skipUnless(PY2, "classic classes exist in Python 2 only")
    def test_classic_classes(self):
        ns = {}
        exec("class Classic:\n    pass\n", ns)
        Classic = ns["Classic"]
        c = Classic()
        c.this = vnt.new_intPtr()
        vnt.intPtr_assign(c, 5)  # "this" found in a classic instance
        self.assertEqual(vnt.intPtr_value(c), 5)
        try:
            vnt.intPtr_swigregister(Classic)
            view = vnt.intPtr_frompointer(vnt.intPtr_cast(c))
            self.assertIsInstance(view, Classic)
            self.assertEqual(vnt.intPtr_value(view), 5)
        finally:
            vnt.intPtr_swigregister(IntPtr)
        vnt.delete_intPtr(c)

    def test_weak_proxies_pass(self):
        import weakref
        p = IntPtr()
        proxy = weakref.proxy(p)
        vnt.intPtr_assign(proxy, 8)
        self.assertEqual(p.value(), 8)

    def test_registration_replaces_the_class(self):
        class Other(object):
            pass
        try:
            vnt.intPtr_swigregister(Other)
            self.assertIsInstance(vnt.intPtr_frompointer(IntArray(1)), Other)
        finally:
            vnt.intPtr_swigregister(IntPtr)
        self.assertIsInstance(vnt.intPtr_frompointer(IntArray(1)), IntPtr)


if __name__ == "__main__":
    unittest.main()
