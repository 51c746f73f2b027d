"""Every function of the module says what it is: its docstring, generated
from the declaration table, names the call, its arguments and what it gives
back; those of the wrappers name the C entry and how errors surface."""
import unittest

from vantotest import MODULE as vnt, load_decl

DECL = load_decl()


class Docstrings(unittest.TestCase):
    def test_every_function_has_one(self):
        names = [n for n in dir(vnt) if not n.startswith("__") and callable(getattr(vnt, n))]
        self.assertGreaterEqual(len(names), 458)
        missing = [n for n in names if not (getattr(vnt, n).__doc__ or "").strip()]
        self.assertEqual(missing, [])
        for n in names:
            first = getattr(vnt, n).__doc__.splitlines()[0]
            self.assertTrue(first.startswith(n + "("), (n, first))
            self.assertIn(") -> ", first, n)

    def test_wrappers_name_their_entry_arguments_and_errors(self):
        # (wrapper, lines its docstring holds)
        cases = [
            ("VNTXmipopt", ["Wraps the C entry VNTmipopt.", "  env (VNTCENVptr): ", "  lp (VNTLPptr): ",
                            "raised from this call"]),
            ("VNTXgetx", ["VNTXgetx(env, lp, x, begin, end) -> int", "  x (double *): doublePtr or doubleArray",
                          "  begin (int): int"]),
            ("VNTXcopylpwnames", ["  sense (char const *): str; '' passes a null pointer",
                                  "  colname (char **): list of str; [] passes a null pointer"]),
            ("VNTXsetmipcallbackfunc", ["the environment object that holds the callbacks"]),
            ("VNTXsetinfocallbackfunc", ["the informational callback object"]),
            ("VNTXgetcolname", ["output list"]),
            ("VNTXcreateprob", ["-> object", "pointer object of _p_vntlp that does not own it, or None"]),
        ]
        for name, parts in cases:
            doc = getattr(vnt, name).__doc__
            for part in parts:
                self.assertIn(part, doc, name)
        for row in DECL["WRAPPERS"]:
            doc = getattr(vnt, row[0]).__doc__
            self.assertIn("in method '%s', argument N of type 'T'" % row[0], doc)
            self.assertEqual(doc.count("\n  "), len(row[3]), row[0])


if __name__ == "__main__":
    unittest.main()
