"""The wrapper generator and its declaration table."""
import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.environ["VANTO_DECL"]))
import gen_wrappers as gen  # noqa: E402

from vantotest import load_decl, header_macros  # noqa: E402


def method_names(csrc):
    table = csrc[csrc.index("PyMethodDef py_methods[]"):]
    return re.findall(r'\{"(\w+)", \(PyCFunction\)', table)


class Generator(unittest.TestCase):
    def setUp(self):
        self.decl = load_decl()
        self.macros = header_macros()

    def generate(self, decl=None, macros=None):
        return gen.generate(decl or self.decl, self.macros if macros is None else macros)

    def test_method_table_follows_the_order_list(self):
        csrc, hsrc, report = self.generate()
        names = method_names(csrc)
        order = self.decl["METHOD_ORDER"]
        self.assertEqual(names, [n for n in order if n in names])
        # 56 class functions + the hand-written functions + the wrapper rows so far
        self.assertEqual(len(names), 56 + len(self.decl["NATIVE"]) + len(self.decl["WRAPPERS"]))
        self.assertIn("%d of 460 functions" % len(names), report)
        self.assertIn("PY_NTYPES = 72", hsrc)

    def test_type_records_are_sorted_bytewise(self):
        csrc, _, _ = self.generate()
        names = re.findall(r'^    \{"(_p_\w+)", ', csrc, re.M)
        self.assertEqual(len(names), 72)
        self.assertEqual(names, sorted(names, key=lambda n: n.encode("ascii")))
        self.assertEqual(len([n for n in names if n.endswith("Ptr") or n.endswith("Array")]) - 8, 28)

    def test_constants_take_what_the_headers_define(self):
        macros = dict(self.macros)
        macros.pop("VNTERR_NO_MEMORY", None)
        macros["VNT_CONTINUOUS"] = "'C'"
        macros["VNT_BINARY"] = '"B"'
        macros["VNT_UNLISTED_THING"] = "3"
        csrc, _, report = self.generate(macros=macros)
        self.assertNotIn('"VNTERR_NO_MEMORY"', csrc)
        self.assertIn("(const char[]){(char)(VNT_CONTINUOUS)}", csrc)
        self.assertIn("py_text_from_bytes(VNT_BINARY, 1)", csrc)
        self.assertIn("VNT_UNLISTED_THING", report)
        self.assertNotIn('"VNT_UNLISTED_THING"', csrc)

    def test_header_reading_takes_every_row_form(self):
        # Macros, rows with a prefix pasted to the name, rows that give the
        # whole name, and character values.
        import shutil
        import tempfile
        d = tempfile.mkdtemp()
        try:
            with open(os.path.join(d, "a.h"), "w") as f:
                f.write("#define VNT_PLAIN 7\n"
                        "#define VNT_P(name, code) VNT_PRE_##name = code,\n"
                        "#define VNT_W(name, code, text) name = code,\n"
                        "#define VNT_FN(x) ((x) + 1)\n")
            with open(os.path.join(d, "t.def"), "w") as f:
                f.write("VNT_P(ONE, 1)\nVNT_W(VNT_WHOLE, -2, \"text\")\nVNT_W(VNT_CHAR, 'X', \"t\")\n"
                        "VNT_OTHER(VNT_SKIPPED, 3)\n")
            got = gen.parse_headers([os.path.join(d, "a.h")])
        finally:
            shutil.rmtree(d)
        self.assertEqual(got, {"VNT_PLAIN": "7", "VNT_PRE_ONE": "1", "VNT_WHOLE": "-2", "VNT_CHAR": "'X'"})

    def test_bad_rows_are_refused(self):
        row = ("VNTXversion", "VNTversion", "O:VNTXversion", [("handle _p_vntenv", "1", "VNTCENVptr")],
               "text", "release")
        bad = [
            ("OO:VNTXversion",), ("O:VNTXother",), ("O",),
        ]
        variants = [row[:2] + b + row[3:] for b in bad]
        variants += [
            row[:3] + ([("handel _p_vntenv", "1", "VNTCENVptr")],) + row[4:],
            row[:3] + ([("handle _p_nothing", "1", "VNTCENVptr")],) + row[4:],
            row[:4] + ("textual",) + row[5:],
            row[:5] + ("maybe",),
            ("VNTXnotlisted",) + row[1:2] + ("O:VNTXnotlisted",) + row[3:],
            row[:3] + ([("address i n=1", "1", "int *")],) + row[4:],
            row[:3] + ([("handle _p_int nz=1", "1", "int *")],) + row[4:],
            # Lengths the problem gives: a handle of a status row that begins
            # with the environment and the problem.
            row[:3] + ([("handle _p_vntenv n=cols", "1", "VNTCENVptr")],) + row[4:],
            ("VNTXgetx", "VNTSgetx", "OOO:VNTXgetx",
             [self.decl["ENV_C"], self.decl["LP_C"], ("cstring n=rows", "3", "char const *")], "status", "release"),
            ("VNTXgetx", "VNTSgetx", "OOO:VNTXgetx",
             [self.decl["LP_C"], self.decl["ENV_C"], ("handle _p_double n=rows", "3", "double *")],
             "status", "release"),
            ("VNTXgetx", "VNTSgetx", "OOO:VNTXgetx",
             [self.decl["ENV_C"], self.decl["LP_C"], ("handle _p_double n=rows", "3", "double *")],
             "count64", "release"),
            # A byte list reads its count itself: an earlier int argument.
            row[:2] + ("OO:VNTXversion", [("byte_list", "1", "char const *"), ("int", "2", "int")]) + row[4:],
            row[:2] + ("OO:VNTXversion", [("byte_list n=2", "1", "char const *"), ("int", "2", "int")]) + row[4:],
            row[:2] + ("OO:VNTXversion", [("int", "1", "int"), ("char_out n=1", "2", "char *")]) + row[4:],
            # A histogram is measured over the key of the argument before it.
            ("VNTEgethist", "VNTEgethist", "OOOO:VNTEgethist",
             [self.decl["ENV_C"], self.decl["LP_C"], ("int", "3", "int"), ("handle _p_int n=hist", "4", "int *")],
             "status", "release"),
        ]
        for v in variants:
            decl = dict(self.decl)
            decl["WRAPPERS"] = [r for r in decl["WRAPPERS"] if r[0] != v[0]] + [v]
            self.assertRaises(gen.DeclError, self.generate, decl)
        decl = dict(self.decl)
        decl["WRAPPERS"] = list(decl["WRAPPERS"]) + [decl["WRAPPERS"][0]]
        self.assertRaises(gen.DeclError, self.generate, decl)

    def test_results_follow_the_return_types_of_the_headers(self):
        # Every row's result fits the C entry it wraps; a status declared as
        # no result (every call returning None) or a count as a pointer is
        # refused.
        headers = sorted(glob.glob(os.path.join(os.environ["VANTO_INCLUDE"], "*.h")))
        rettypes = gen.c_return_types(headers)
        self.assertEqual((rettypes["chgobjsen"], rettypes["killdnorms"], rettypes["version"]),
                         ("int", "void", "const char *"))
        gen.generate(self.decl, self.macros, None, None, rettypes)
        rows = dict((r[0], r) for r in self.decl["WRAPPERS"])
        for name, result in (("VNTXchgobjsen", "none"), ("VNTXkilldnorms", "status"),
                             ("VNTXversion", "count64"), ("VNTXgetnumcols", "handle _p_vntlp")):
            decl = dict(self.decl)
            decl["WRAPPERS"] = [r if r[0] != name else r[:4] + (result,) + r[5:] for r in decl["WRAPPERS"]]
            self.assertRaises(gen.DeclError, gen.generate, decl, self.macros, None, None, rettypes)


if __name__ == "__main__":
    unittest.main()
