"""List and matrix conversion (address integers and the coefficient matrix).

The blocks are read back through the module's own address conversion: a
block handed out is listed in the module's table of live blocks, which the
free functions and the wrappers consult. The tests read the blocks with
ctypes only at addresses the module itself returned.
"""
import ctypes
import sys
import unittest

from vantotest import MODULE as vnt, make_class


def ints(addr, n):
    return list((ctypes.c_int * n).from_address(addr)) if n else []


def doubles(addr, n):
    return list((ctypes.c_double * n).from_address(addr)) if n else []


class SparsePair(object):
    def __init__(self, ind, val):
        self.ind, self.val = ind, val


class Arrays(unittest.TestCase):
    def test_int_arrays(self):
        cases = [([1, 2, 3], [1, 2, 3]), ([2.7], [2]), ([2 ** 32 + 1], [1]), ([-1, True], [-1, 1])]
        for given, stored in cases:
            a = vnt.int_list_to_C_array(given)
            self.assertNotEqual(a, 0)
            self.assertEqual(ints(a, len(stored)), stored)
            self.assertIsNone(vnt.free_int_C_array(a))
        self.assertEqual(vnt.int_list_to_C_array([]), 0)
        self.assertIsNone(vnt.free_int_C_array(0))

    def test_int_array_refusals_hand_out_nothing(self):
        with self.assertRaises(TypeError):
            vnt.int_list_to_C_array(["x"])
        with self.assertRaises(TypeError):
            vnt.int_list_to_C_array(5)

    def test_double_arrays(self):
        a = vnt.double_list_to_C_array([1, 2 ** 40, 3.5])
        self.assertEqual(doubles(a, 3), [1.0, float(2 ** 40), 3.5])
        vnt.free_double_C_array(a)
        self.assertEqual(vnt.double_list_to_C_array([1.0, "x"]), "error")
        self.assertEqual(vnt.double_list_to_C_array([]), 0)

    def test_free_takes_only_live_blocks_of_its_kind(self):
        a = vnt.int_list_to_C_array([1])
        d = vnt.double_list_to_C_array([1.0])
        for fn, addr in [(vnt.free_double_C_array, a), (vnt.free_int_C_array, d),
                         (vnt.free_int_C_array, 12345678), (vnt.free_int_C_array, a + 4)]:
            with self.assertRaises(ValueError):
                fn(addr)
        vnt.free_int_C_array(a)
        with self.assertRaises(ValueError):
            vnt.free_int_C_array(a)  # a second free is refused, not a double free
        vnt.free_double_C_array(d)
        with self.assertRaises(TypeError):
            vnt.free_int_C_array("a")


class Matrix(unittest.TestCase):
    def convert(self, matrix, rowflag=0):
        return vnt.Pylolmat_to_CHBmat(matrix, [0, 0], rowflag, "latin-1")

    def test_two_vectors(self):
        m = self.convert([[[0, 2], [1.0, 2.0]], SparsePair([1], [3.5])])
        beg, ind, val, nnz = m
        self.assertEqual(nnz, 3)
        self.assertEqual(ints(beg, 2), [0, 2])
        self.assertEqual(ints(ind, 3), [0, 2, 1])
        self.assertEqual(doubles(val, 3), [1.0, 2.0, 3.5])
        self.assertIsNone(vnt.free_CHBmat(m))
        with self.assertRaises(ValueError):
            vnt.free_CHBmat(m)

    def test_empty_matrix(self):
        m = self.convert([])
        self.assertEqual(m[3], 0)
        self.assertTrue(all(m[i] != 0 for i in range(3)))
        vnt.free_CHBmat(m)

    def test_extra_items_and_low_bits(self):
        m = self.convert([[[0, 1], [1.0, 2.0, 3.0]], [[2 ** 32 + 1], [1.0], "x"]])
        self.assertEqual(m[3], 3)
        self.assertEqual(ints(m[1], 3), [0, 1, 1])
        self.assertEqual(doubles(m[2], 3), [1.0, 2.0, 1.0])
        vnt.free_CHBmat(m)

    def test_raised_errors(self):
        cases = [
            (5, TypeError, "coefficient matrix must be a sequence"),
            ([[[0, 1]]], IndexError, "sequence elements of coefficient matrix must have length 2"),
            ([[[0, 1], [1.0]]], IndexError,
             "sequence elements of coefficient matrix must be contain sequences of equal length"),
            ([SparsePair([3], [])], IndexError,
             "ind and val members of instances of vanto.SparsePair must have equal length"),
            ([7], TypeError, "elements of coefficient matrix must be sequences or instances of vanto.SparsePair"),
            ([[5, [1.0]]], TypeError,
             "elements of coefficient matrix must be sequences or instances of vanto.SparsePair"),
        ]
        for matrix, exc, msg in cases:
            with self.assertRaises(exc) as cm:
                self.convert(matrix)
            self.assertEqual(str(cm.exception), msg)

    def test_rejected_elements_are_returned(self):
        self.assertEqual(self.convert([[[0, 1.5], [1.0, 2.0]]]), [1.5])
        self.assertEqual(self.convert([[[0], ["a"]]]), ["a"])
        self.assertEqual(self.convert([[[None], [1.0]]]), [None])

    def test_names_and_encoding(self):
        # Without an environment the lookup reports 1002 with the name.
        self.assertEqual(self.convert([[["x1"], [1.0]]]), [1002, "x1"])
        # Names of a problem: columns with rowflag 0, rows with 1, mixed with
        # indices; an unknown name gives the lookup's 1210, a problem without
        # names 1219.
        st = make_class("intPtr")()
        env = vnt.VNTXopenVANTO(st)
        h = make_class("VNTENVptrPtr")()
        h.assign(env)
        self.addCleanup(vnt.VNTXcloseVANTO, h)
        bare = vnt.VNTXcreateprob(env, st, "bare")
        self.assertEqual(vnt.Pylolmat_to_CHBmat([[["x"], [1.0]]], vnt.pack_env_lp_ptr(env, bare), 0, "latin-1"),
                         [1219, "x"])
        lp = vnt.VNTXcreateprob(env, st, "named")
        self.assertEqual(vnt.VNTXnewcols(env, lp, 3, 0, 0, 0, "", ["x", "y", "z"]), 0)
        self.assertEqual(vnt.VNTXnewrows(env, lp, 2, 0, "", 0, ["r0", "r1"]), 0)
        handles = vnt.pack_env_lp_ptr(env, lp)
        beg, ind, val, nnz = vnt.Pylolmat_to_CHBmat([[["z", 0, "y"], [1.0, 2.0, 3.0]]], handles, 0, "latin-1")
        self.assertEqual((ints(ind, 3), nnz), ([2, 0, 1], 3))
        vnt.free_CHBmat([beg, ind, val, nnz])
        beg, ind, val, nnz = vnt.Pylolmat_to_CHBmat([[[b"r1"], [1.0]]], handles, 1, "latin-1")
        self.assertEqual(ints(ind, 1), [1])
        vnt.free_CHBmat([beg, ind, val, nnz])
        self.assertEqual(vnt.Pylolmat_to_CHBmat([[["y"], [1.0]]], handles, 1, "latin-1"), [1210, "y"])
        if sys.version_info[0] >= 3:
            # bytes that do not decode with the given encoding give [1, name]
            self.assertEqual(vnt.Pylolmat_to_CHBmat([[[b"\xff"], [1.0]]], [0, 0], 0, "utf-8"), [1, b"\xff"])
        self.assertIsNone(vnt.Pylolmat_to_CHBmat([], [0, 0], 0, 5))

    def test_pack_env_lp_ptr(self):
        st = make_class("intPtr")()
        env = vnt.VNTXopenVANTO(st)
        h = make_class("VNTENVptrPtr")()
        h.assign(env)
        try:
            pair = vnt.pack_env_lp_ptr(env, None)
            self.assertEqual(pair, [int(env), 0])
            with self.assertRaises(TypeError) as cm:
                vnt.pack_env_lp_ptr(None, env)
            self.assertEqual(str(cm.exception), "in method 'pack_env_lp_ptr', argument 2 of type 'VNTCLPptr'")
        finally:
            vnt.VNTXcloseVANTO(h)


class VntSize(unittest.TestCase):
    def test_convert_to_vntsize(self):
        cell = make_class("vntlongPtr")()
        self.assertEqual(vnt.convert_to_vntsize(2 ** 40, cell), 1)
        self.assertEqual(cell.value(), 2 ** 40)
        self.assertEqual(vnt.convert_to_vntsize(-1, cell), 0)  # -1 is the failure mark
        self.assertEqual(vnt.convert_to_vntsize(5, None), 1)  # nothing is written
        with self.assertRaises(TypeError):
            vnt.convert_to_vntsize("x", cell)
        with self.assertRaises(TypeError) as cm:
            vnt.convert_to_vntsize(5, make_class("intPtr")())  # 4 bytes: too small
        self.assertEqual(str(cm.exception), "in method 'convert_to_vntsize', argument 2 of type 'void *'")


if __name__ == "__main__":
    unittest.main()
