"""Module constants: names from the declaration table, compared with the list
kept as test data (data/module_constants.txt), which is read here without
the generator's header parser, so a constant that the parser misses fails."""
import os
import sys
import unittest

from vantotest import MODULE as vnt, load_decl

if sys.version_info[0] >= 3:
    text_type = str
else:
    text_type = str  # Python 2: one-character byte strings

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "module_constants.txt")


def expected_constants():
    """(name, kind, value) of every constant the module publishes."""
    rows = []
    with open(DATA) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, kind, text = line.split()
            value = {"int": int, "float": float, "str": str}[kind](text)
            rows.append((name, kind, value))
    return rows


class Constants(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        decl = load_decl()
        c = decl["CONSTANTS"]
        cls.declared = list(zip(c[0::2], c[1::2]))
        cls.expected = expected_constants()

    def test_declared_names(self):
        # The table lists 891 names: 880 ints, 10 one-character strings, 1 float.
        kinds = [k for _, k in self.declared]
        self.assertEqual(len(self.declared), 891)
        self.assertEqual(len(set(n for n, _ in self.declared)), 891)
        self.assertEqual((kinds.count("int"), kinds.count("str"), kinds.count("float")), (880, 10, 1))

    def test_declaration_table_matches_the_list(self):
        self.assertEqual(len(self.expected), 891)
        self.assertEqual(sorted(self.declared), sorted((n, k) for n, k, _ in self.expected))

    def test_module_publishes_every_constant_with_its_value(self):
        missing = [n for n, _, _ in self.expected if not hasattr(vnt, n)]
        self.assertEqual(missing, [])
        for n, kind, want in self.expected:
            v = getattr(vnt, n)
            if kind == "int":
                self.assertTrue(isinstance(v, int) or type(v).__name__ == "long", n)
                self.assertNotIsInstance(v, bool)
            elif kind == "float":
                self.assertIs(type(v), float, n)
            else:
                self.assertIs(type(v), text_type, n)
            self.assertEqual(v, want, n)
        # Nothing else with a constant's prefix slips in.
        names = set(n for n, _, _ in self.expected)
        extra = [k for k in vars(vnt) if k.startswith("VNT") and not callable(getattr(vnt, k))
                 and k not in names]
        self.assertEqual(extra, [])

    def test_quirks(self):
        # Values the module publishes as they are.
        spots = [("VNT_INFBOUND", 1e20), ("VNT_BIGINT", 2100000000),
                 ("VNT_BIGLONG", 9223372036800000000), ("VNT_CONTINUOUS", "C"),
                 ("VNT_TYPE_VAR", "0"), ("VNT_CON_ABS", 9), ("VNT_CON_PWL", 9),
                 ("VNTERR_NO_MEMORY", 1001), ("VNTERR_IIS_SUB_ABORT", 1714),
                 ("VNT_PARAMTYPE_LONG", 4), ("VNT_PARAM_APIENCODING", 1130)]
        for n, v in spots:
            self.assertEqual(getattr(vnt, n), v, n)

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
