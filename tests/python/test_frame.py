"""Every argument conversion of the wrapper frame, through the test build of
the module (py1013_vanto124_peer), whose extra rows wrap the entries of probe.c.

Text rule: on Python 3 a str argument is encoded as latin-1 and bytes pass as
they are; text results are decoded as latin-1. On Python 2 a str is bytes and
a unicode object is refused.
"""
import sys
import unittest

try:
    import py1013_vanto124_peer as p
except ImportError:
    p = None

PY3 = sys.version_info[0] >= 3


def new(name, *args):
    return getattr(p, "new_" + name)(*args)


@unittest.skipIf(p is None, "the test build of the module is not built")
class Text(unittest.TestCase):
    def call(self, fn, *args):
        out = ["old"]
        r = fn(*(args + (out,)))
        return r, out

    def test_cstring(self):
        self.assertEqual(self.call(p.probe_text, "abc"), (3, ["abc"]))
        self.assertEqual(self.call(p.probe_text, ""), (0, [""]))  # an empty C string
        self.assertEqual(self.call(p.probe_text, None), (-1, [""]))  # null
        if PY3:
            # latin-1 both ways: one byte per character
            self.assertEqual(self.call(p.probe_text, "\u00e9t\u00e9"), (3, ["\u00e9t\u00e9"]))
            self.assertEqual(self.call(p.probe_text, b"\xe9t\xe9"), (3, ["\u00e9t\u00e9"]))
            bad = ["\u20ac", 5, 1.5]
        else:
            self.assertEqual(self.call(p.probe_text, "\xe9t\xe9"), (3, ["\xe9t\xe9"]))
            bad = [eval("u'abc'"), 5, 1.5]
        bad.append("a\0b")  # would reach the library cut short
        for b in bad:
            out = ["keep"]
            with self.assertRaises(TypeError) as cm:
                p.probe_text(b, out)
            self.assertEqual(str(cm.exception), "in method 'probe_text', argument 1 of type 'char const *'")
            self.assertEqual(out, ["keep"])

    def test_string(self):
        self.assertEqual(self.call(p.probe_chars, "LGE"), (3, ["LGE"]))
        self.assertEqual(self.call(p.probe_chars, ""), (-1, [""]))  # "" passes null
        for b in (None, 5, ["L"]):
            with self.assertRaises(TypeError) as cm:
                p.probe_chars(b, [])
            self.assertEqual(str(cm.exception), "not a string")

    def test_string_list(self):
        self.assertEqual(self.call(p.probe_names, ["a", "b", "c"]), (3, ["a,b,c"]))
        self.assertEqual(self.call(p.probe_names, []), (-1, [""]))  # [] passes null
        many = ["n%d" % i for i in range(500)]
        self.assertEqual(p.probe_names(many, []), 500)
        if PY3:
            self.assertEqual(self.call(p.probe_names, ["x\u00e9", b"y"]), (2, ["x\u00e9,y"]))
        cases = [(("a", "b"), "not a list"), ("ab", "not a list"),
                 (["a", 1], "list must contain strings"), (["a", None], "list must contain strings")]
        for b, msg in cases:
            with self.assertRaises(TypeError) as cm:
                p.probe_names(b, [])
            self.assertEqual(str(cm.exception), msg)

    def test_lengths_against_counts(self):
        # A string or list shorter than the count paired with it is refused
        # before the call; longer ones pass.
        self.assertEqual(p.probe_chars_counted("LGE", [], 3), 3)
        self.assertEqual(p.probe_chars_counted("LGE", [], 2), 3)
        self.assertEqual(p.probe_chars_counted("", [], 2), -1)  # null: the entry answers
        with self.assertRaises(IndexError) as cm:
            p.probe_chars_counted("LG", [], 3)
        self.assertEqual(str(cm.exception), "in method 'probe_chars_counted', argument 1 of type 'char const *'")
        self.assertEqual(p.probe_names_counted(["a", "b"], [], 2), 2)
        with self.assertRaises(IndexError) as cm:
            p.probe_names_counted(["a"], [], 2)
        self.assertEqual(str(cm.exception), "in method 'probe_names_counted', argument 1 of type 'char **'")


@unittest.skipIf(p is None, "the test build of the module is not built")
class Numbers(unittest.TestCase):
    def test_long(self):
        for v in (0, -1, 2 ** 40, 2 ** 63 - 1, -2 ** 63, True):
            self.assertEqual(p.probe_long(v), v)
        for v in (2 ** 63, 2 ** 64, 2 ** 70, 1.0, "1"):
            with self.assertRaises(TypeError) as cm:
                p.probe_long(v)
            self.assertEqual(str(cm.exception), "in method 'probe_long', argument 1 of type 'long long'")

    def test_size(self):
        cell = new("vntlongPtr")
        for v in (0, 2 ** 40, 2 ** 63 - 1):
            self.assertEqual(p.probe_size(v, cell), 0)
            self.assertEqual(p.vntlongPtr_value(cell), v)
        for v, exc in ((-1, OverflowError), (2 ** 64, TypeError), (1.0, TypeError)):
            with self.assertRaises(exc) as cm:
                p.probe_size(v, cell)
            self.assertEqual(str(cm.exception), "in method 'probe_size', argument 1 of type 'size_t'")
        p.delete_vntlongPtr(cell)

    def test_double(self):
        cell = new("doubleArray", 1)
        for v in (3, 3.0, True, 2 ** 70, -0.5):
            self.assertEqual(p.probe_double(v, cell), 0)
            self.assertEqual(p.doubleArray___getitem__(cell, 0), float(v))
        for v in ("3", None, 2 ** 1100):
            with self.assertRaises(TypeError) as cm:
                p.probe_double(v, cell)
            self.assertEqual(str(cm.exception), "in method 'probe_double', argument 1 of type 'double'")
        with self.assertRaises(TypeError) as cm:
            p.probe_double(1.0, new("intPtr"))
        self.assertEqual(str(cm.exception), "in method 'probe_double', argument 2 of type 'double *'")
        p.delete_doubleArray(cell)

    def test_range_output_against_its_array(self):
        # A range query writes end - begin + 1 values: a shorter block is
        # refused before the call, a pointer the module did not make passes.
        arr = new("doubleArray", 3)
        cases = [((0, 2), 0), ((5, 7), 0), ((4, 3), 0), ((2, 1), 0), ((0, 3), IndexError),
                 ((-2147483648, 2147483647), IndexError)]
        for (b, e), want in cases:
            if want is IndexError:
                with self.assertRaises(IndexError) as cm:
                    p.probe_fill(arr, b, e)
                self.assertEqual(str(cm.exception), "in method 'probe_fill', argument 1 of type 'double *'")
            else:
                self.assertEqual(p.probe_fill(arr, b, e), want)
        self.assertEqual([p.doubleArray___getitem__(arr, k) for k in range(3)], [5.0, 6.0, 7.0])
        self.assertEqual(p.probe_fill(None, 0, 5), -1)
        p.delete_doubleArray(arr)


@unittest.skipIf(p is None, "the test build of the module is not built")
class Addresses(unittest.TestCase):
    def test_blocks_of_the_list_conversion(self):
        a = p.int_list_to_C_array([1, 2, 3])
        self.assertEqual(p.probe_ints(a, 3), 6)
        self.assertEqual(p.probe_ints(a, 2), 3)
        self.assertEqual(p.probe_ints(0, 0), -1)  # 0 passes null
        with self.assertRaises(IndexError) as cm:
            p.probe_ints(a, 4)  # the block holds 3
        self.assertEqual(str(cm.exception), "in method 'probe_ints', argument 1 of type 'int const *'")
        d = p.double_list_to_C_array([0.5, 0.25])
        out = new("doublePtr")
        self.assertEqual(p.probe_doubles(d, 2, out), 0)
        self.assertEqual(p.doublePtr_value(out), 0.75)
        # Only live blocks of the right element type pass.
        for bad in (d, a + 4, 12345, "x", 1.0):
            with self.assertRaises(TypeError) as cm:
                p.probe_ints(bad, 1)
            self.assertEqual(str(cm.exception), "in method 'probe_ints', argument 1 of type 'int const *'")
        p.free_int_C_array(a)
        with self.assertRaises(TypeError):
            p.probe_ints(a, 1)  # freed
        p.free_double_C_array(d)
        p.delete_doublePtr(out)

    def test_matrix_blocks(self):
        m = p.Pylolmat_to_CHBmat([[[0, 1], [1.0, 2.0]]], [0, 0], 0, "latin-1")
        self.assertEqual(p.probe_ints(m[1], 2), 1)
        p.free_CHBmat(m)


@unittest.skipIf(p is None, "the test build of the module is not built")
class OutputLists(unittest.TestCase):
    """The two-call protocols over the fixed data of probe.c."""

    def run_cases(self, fn, cases):
        for given, status, after in cases:
            out = list(given)
            self.assertEqual(fn(out), status, given)
            self.assertEqual(out, after, given)

    def test_out_string(self):
        self.run_cases(p.probe_getname, [
            ([], 1207, [8]), ([0], 1207, [8]), ([-5], 1207, [8]), (["x"], 1207, [8]), ([2 ** 70], 1207, [8]),
            ([8], 0, ["objname"]), ([100, "ignored"], 0, ["objname"]),
            ([3], 1207, []),  # too small: no text
        ])

    def test_out_char_range(self):
        self.run_cases(p.probe_getsense, [
            ([0, 4], 0, ["LGELG"]), ([1, 2], 0, ["GE"]), ([3, 2], 1200, [""]), ([0, 9], 1200, [""]),
        ])
        for bad, msg in [([0], "input list must be [begin, end]"), ([0, 1, 2], "input list must be [begin, end]"),
                         ([0, "1"], "input list must contain only integers"), ((0, 1), "not a list")]:
            with self.assertRaises(TypeError) as cm:
                p.probe_getsense(bad)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(bad, bad)

    def test_out_string_list(self):
        self.run_cases(p.probe_getnames, [
            ([0, 0, 2], 1207, [9]), ([9, 0, 2], 0, ["c0", "c1", "c2"]), ([100, 1, 4], 0, ["c1", "c2", "c3", "c4"]),
            ([5, 0, 2], 1207, []), ([9, 4, 9], 1200, []), ([-2, 0, 2], 1207, [9]),  # a negative space asks like 0
        ])
        for bad, msg in [([10, 0], "input list must be [storespace, begin, end]"),
                         ([-1, 0, 2], "input list must contain only integers"),
                         (["9", 0, 2], "input list must contain only integers")]:
            out = list(bad)
            with self.assertRaises(TypeError) as cm:
                p.probe_getnames(out)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(out, bad)  # unchanged: refused before emptying

    def test_out_sparse(self):
        self.run_cases(p.probe_getcols, [
            ([0, 0, 4], 1207, [4]),
            ([4, 0, 4], 0, [[0, 0, 1, 3, 3], [0, 0, 1, 0], [1.5, 2.5, 2.5, 4.5]]),
            ([6, 2, 2], 0, [[0], [0, 1, 0, 0, 0, 0], [2.5, 2.5, 0.0, 0.0, 0.0, 0.0]]),  # zero-filled tail
            ([3, 0, 4], 1207, [[0] * 5, [0] * 3, [0.0] * 3]),
            ([-3, 0, 4], 1207, [4]),
        ])
        with self.assertRaises(TypeError) as cm:
            p.probe_getcols([1, 2])
        self.assertEqual(str(cm.exception), "input list must be [matspace, begin, end]")

    def test_big_spaces_fail_cleanly(self):
        with self.assertRaises(TypeError) as cm:
            p.probe_getname([2 ** 62 if PY3 else eval("2L ** 62")])
        self.assertEqual(str(cm.exception), "unable to allocate memory")


@unittest.skipIf(p is None, "the test build of the module is not built")
class BytesAndWrittenCharacters(unittest.TestCase):
    """Byte lists, and characters the library writes into the caller's
    buffer: only writable byte buffers of the needed length pass."""

    def test_byte_list(self):
        big = 2 ** 70 + 7
        for m, items, text in [(3, [65, 256 + 66, -1], "65,66,255"), (2, [1, 2, "not read"], "1,2"),
                               (1, [big], "7"), (1, [True], "1"), (0, [], "")]:
            out = []
            self.assertEqual(p.probe_bytes(m, items, out), m, items)
            self.assertEqual(out, [text], items)
        label = "in method 'probe_bytes', argument 2 of type 'char const *'"
        for m, items, exc, msg in [(2, [1], IndexError, label),  # shorter than its count
                                   (1, (1,), TypeError, "not a list"),
                                   (1, ["a"], TypeError, "list must contain integers"),
                                   (1, [1.5], TypeError, "list must contain integers"),
                                   (2 ** 31, "x", OverflowError, "in method 'probe_bytes', argument 1 of type 'int'")]:
            with self.assertRaises(exc) as cm:
                p.probe_bytes(m, items, [])
            self.assertEqual(str(cm.exception), msg)

    def refused(self, fn, args, exc, label):
        with self.assertRaises(exc) as cm:
            fn(*args)
        self.assertEqual(str(cm.exception), "in method '%s', argument %s of type 'char *'" % (fn.__name__, label))

    def test_char_out(self):
        b = bytearray(b"x")
        self.assertEqual((p.probe_sense(b), b), (0, bytearray(b"G")))
        self.assertEqual(p.probe_sense(None), -1)
        text = "L"
        for bad in (text, b"L", 5, memoryview(b"L"), [0]):
            self.refused(p.probe_sense, (bad,), TypeError, "1")
        self.assertEqual(text, "L")  # interpreter strings are never written
        self.refused(p.probe_sense, (bytearray(),), IndexError, "1")

    def test_chars_out(self):
        buf = bytearray(b"....")
        self.assertEqual((p.probe_chars_out(buf, 1, 3), buf), (0, bytearray(b"bcd.")))
        view = memoryview(bytearray(2))
        self.assertEqual((p.probe_chars_out(view, 0, 1), view.tobytes()), (0, b"ab"))
        self.assertEqual(p.probe_chars_out(None, 0, 1), -1)
        short = bytearray(b"..")
        self.refused(p.probe_chars_out, (short, 1, 3), IndexError, "1")
        self.assertEqual(short, bytearray(b".."))
        for bad in ("....", b"....", 7):
            self.refused(p.probe_chars_out, (bad, 1, 3), TypeError, "1")

    def test_ranges_below_begin_minus_one_are_refused(self):
        msg = "input list must give end >= begin - 1"
        for fn, given in [(p.probe_getnames, [9, 3, 1]), (p.probe_getsense, [3, 1]), (p.probe_getcols, [4, 3, 1])]:
            out = list(given)
            with self.assertRaises(TypeError) as cm:
                fn(out)
            self.assertEqual(str(cm.exception), msg)
            self.assertEqual(out, given)  # refused before emptying
        # end = begin - 1 is the empty range, answered by the entry.
        out = [9, 3, 2]
        self.assertEqual(p.probe_getnames(out), 1200)
        self.assertEqual(out, [])


@unittest.skipIf(p is None, "the test build of the module is not built")
class ObjectsAndResults(unittest.TestCase):
    def test_object_is_passed_as_its_address(self):
        o = object()
        r = p.probe_object(o)
        self.assertEqual(int(r), id(o))
        self.assertEqual(int(p.probe_object(None)), id(None))

    def test_void_result(self):
        self.assertIsNone(p.probe_none())
        with self.assertRaises(TypeError):
            p.probe_none(1)


if __name__ == "__main__":
    unittest.main()
