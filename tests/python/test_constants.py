"""Module constants: names from the declaration table, values from the headers."""
import sys
import unittest

from vantotest import MODULE as vnt, load_decl, header_macros, c_value

if sys.version_info[0] >= 3:
    text_type = str
else:
    text_type = str  # Python 2: one-character byte strings


class Constants(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        decl = load_decl()
        c = decl["CONSTANTS"]
        cls.declared = list(zip(c[0::2], c[1::2]))
        cls.macros = header_macros()

    def test_declared_names(self):
        # The table lists 888 names: 877 ints, 10 one-character strings, 1 float.
        kinds = [k for _, k in self.declared]
        self.assertEqual(len(self.declared), 888)
        self.assertEqual(len(set(n for n, _ in self.declared)), 888)
        self.assertEqual((kinds.count("int"), kinds.count("str"), kinds.count("float")), (877, 10, 1))

    def test_module_holds_exactly_the_declared_names_the_headers_define(self):
        present = [n for n, _ in self.declared if n in self.macros]
        self.assertTrue(present)
        for n in present:
            self.assertTrue(hasattr(vnt, n), n)
        for n, _ in self.declared:
            if n not in self.macros:
                self.assertFalse(hasattr(vnt, n), n)
        # Nothing else with a constant's prefix slips in.
        extra = [k for k in vars(vnt) if k.startswith("VNT") and not callable(getattr(vnt, k))
                 and k not in dict(self.declared)]
        self.assertEqual(extra, [])

    def test_values_and_kinds_come_from_the_headers(self):
        for n, kind in self.declared:
            if n not in self.macros:
                continue
            v = getattr(vnt, n)
            want = c_value(self.macros[n])
            if kind == "int":
                self.assertTrue(isinstance(v, int) or type(v).__name__ == "long", n)
                self.assertNotIsInstance(v, bool)
                self.assertEqual(v, want, n)
            elif kind == "float":
                self.assertIs(type(v), float, n)
                self.assertEqual(v, float(want), n)
            else:
                self.assertIs(type(v), text_type, n)
                self.assertEqual(len(v), 1, n)
                self.assertEqual(v, want if isinstance(want, str) else chr(want), n)

    def test_quirks_where_defined(self):
        # Values the module publishes as they are, once their headers exist.
        spots = [("VNT_INFBOUND", 1e20), ("VNT_BIGINT", 2100000000),
                 ("VNT_BIGLONG", 9223372036800000000), ("VNT_CONTINUOUS", "C"),
                 ("VNT_TYPE_VAR", "0"), ("VNT_CON_ABS", 9), ("VNT_CON_PWL", 9),
                 ("VNTERR_NO_MEMORY", 1001), ("VNTERR_IIS_SUB_ABORT", 1714),
                 ("VNT_PARAMTYPE_LONG", 4), ("VNT_PARAM_APIENCODING", 1130)]
        checked = 0
        for n, v in spots:
            if hasattr(vnt, n):
                self.assertEqual(getattr(vnt, n), v, n)
                checked += 1
        self.assertGreater(checked, 0)

    def test_constants_can_be_rebound(self):
        # Plain dictionary entries.
        old = vnt.VNTERR_NO_MEMORY
        try:
            vnt.VNTERR_NO_MEMORY = 5
            self.assertEqual(vnt.VNTERR_NO_MEMORY, 5)
        finally:
            vnt.VNTERR_NO_MEMORY = old

    def test_every_error_code_has_a_text_but_1714(self):
        codes = [(n, getattr(vnt, n)) for n, _ in self.declared
                 if n.startswith("VNTERR_") and hasattr(vnt, n)]
        self.assertTrue(codes)
        for n, code in codes:
            out = []
            text = vnt.VNTXgeterrorstring(None, code, out)
            if code == 1714:
                self.assertIsNone(text)
            else:
                self.assertIsNotNone(text, n)
                self.assertTrue(text.startswith("VANTO Error %5d: " % code), text)
                self.assertTrue(text.endswith(".\n"), text)
                self.assertEqual(out, [text])


if __name__ == "__main__":
    unittest.main()
