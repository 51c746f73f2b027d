"""Parameter wrappers against the library's parameter registry."""
import sys
import unittest

from vantotest import MODULE as vnt, make_class, open_env

IntPtr = make_class("intPtr")
LongPtr = make_class("vntlongPtr")
DoublePtr = make_class("doublePtr")
IntArray = make_class("intArray")

HIDDEN = ("BASINTERVAL", "FASTMIP", "REVERSEIND", "XXXIND", "EPOPT_H", "EPRHS_H", "EPLIN", "BARDSTART",
          "BARPSTART")


class Params(unittest.TestCase):
    def setUp(self):
        self.env = open_env(self)

    def test_every_parameter_constant_names_its_parameter(self):
        # The module's constants and the library's registry agree: names round
        # trip for every parameter but the bounds and the hidden ones.
        names = [k for k in vars(vnt) if k.startswith("VNT_PARAM_") and not callable(getattr(vnt, k))]
        self.assertEqual(len(names), 170)
        for n in names:
            num = getattr(vnt, n)
            out = []
            status = vnt.VNTXgetparamname(self.env, num, out)
            if n in ("VNT_PARAM_ALL_MIN", "VNT_PARAM_ALL_MAX"):
                self.assertEqual(status, vnt.VNTERR_BAD_PARAM_NUM, n)
            elif n[len("VNT_PARAM_"):] in HIDDEN:
                self.assertEqual((status, out), (0, [""]), n)
            else:
                self.assertEqual((status, out), (0, [n]))
                cell = IntPtr()
                self.assertEqual(vnt.VNTXgetparamnum(self.env, n, cell), 0)
                self.assertEqual(cell.value(), num)
        cell = IntPtr()
        self.assertEqual(vnt.VNTXgetparamnum(self.env, "VNT_PARAM_NOSUCH", cell), vnt.VNTERR_BAD_PARAM_NAME)
        self.assertEqual(cell.value(), -1)

    def test_values_round_trip(self):
        cell = IntPtr()
        self.assertEqual(vnt.VNTXsetintparam(self.env, vnt.VNT_PARAM_SCRIND, 1), 0)
        self.assertEqual(vnt.VNTXgetintparam(self.env, vnt.VNT_PARAM_SCRIND, cell), 0)
        self.assertEqual(cell.value(), 1)
        dflt, lo, hi = IntPtr(), IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXinfointparam(self.env, vnt.VNT_PARAM_SCRIND, dflt, lo, hi), 0)
        self.assertLessEqual(lo.value(), dflt.value())
        self.assertLessEqual(dflt.value(), hi.value())
        long_cell = LongPtr()
        self.assertEqual(vnt.VNTXsetintparam(self.env, vnt.VNT_PARAM_ITLIM, 2100000000), 0)
        self.assertEqual(vnt.VNTXgetlongparam(self.env, vnt.VNT_PARAM_ITLIM, long_cell), 0)
        self.assertEqual(long_cell.value(), 9223372036800000000)
        d = DoublePtr()
        self.assertEqual(vnt.VNTXsetdblparam(self.env, vnt.VNT_PARAM_TILIM, 12), 0)
        self.assertEqual(vnt.VNTXgetdblparam(self.env, vnt.VNT_PARAM_TILIM, d), 0)
        self.assertEqual(d.value(), 12.0)
        t = IntPtr()
        self.assertEqual(vnt.VNTXgetparamtype(self.env, vnt.VNT_PARAM_TILIM, t), 0)
        self.assertEqual(t.value(), vnt.VNT_PARAMTYPE_DOUBLE)
        self.assertEqual(vnt.VNTXsetintparam(self.env, vnt.VNT_PARAM_ALL_MIN, 1), vnt.VNTERR_BAD_PARAM_NUM)

    def test_string_parameters_keep_their_bytes(self):
        out = []
        value = "dir_\u00e9" if sys.version_info[0] >= 3 else "dir_\xe9"
        self.assertEqual(vnt.VNTXsetstrparam(self.env, vnt.VNT_PARAM_WORKDIR, value), 0)
        self.assertEqual(vnt.VNTXgetstrparam(self.env, vnt.VNT_PARAM_WORKDIR, out), 0)
        self.assertEqual(out, [value])
        self.assertEqual(vnt.VNTXsetstrparam(self.env, vnt.VNT_PARAM_WORKDIR, "x" * 600),
                         vnt.VNTERR_STR_PARAM_TOO_LONG)
        out = []
        self.assertEqual(vnt.VNTXinfostrparam(self.env, vnt.VNT_PARAM_WORKDIR, out), 0)
        self.assertEqual(len(out), 1)

    def test_changed_parameters_and_the_array_count(self):
        cnt, surplus = IntPtr(), IntPtr()
        self.assertEqual(vnt.VNTXsetintparam(self.env, vnt.VNT_PARAM_SCRIND, 1), 0)
        self.assertEqual(vnt.VNTXgetchgparam(self.env, cnt, None, 0, surplus), vnt.VNTERR_NEGATIVE_SURPLUS)
        need = -surplus.value()
        self.assertGreater(need, 0)
        nums = IntArray(need)
        self.assertEqual(vnt.VNTXgetchgparam(self.env, cnt, nums, need, surplus), 0)
        self.assertIn(vnt.VNT_PARAM_SCRIND, [nums[i] for i in range(cnt.value())])
        # An array shorter than the space it is declared with is refused.
        with self.assertRaises(IndexError) as cm:
            vnt.VNTXgetchgparam(self.env, cnt, IntArray(1), need + 5, surplus)
        self.assertEqual(str(cm.exception), "in method 'VNTXgetchgparam', argument 3 of type 'int *'")

    def test_clock(self):
        t = DoublePtr()
        self.assertEqual(vnt.VNTXgettime(self.env, t), 0)
        self.assertGreater(t.value(), 0.0)
        self.assertEqual(vnt.VNTXgettime(None, t), vnt.VNTERR_NO_ENVIRONMENT)


if __name__ == "__main__":
    unittest.main()
