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

    def test_module_lists_the_constants_with_their_meanings(self):
        doc = vnt.__doc__
        lines = dict((l.split(" = ")[0].strip(), l) for l in doc.splitlines() if l.startswith("  ") and " = " in l)
        constants = [n for n in dir(vnt) if n.startswith("VNT") and isinstance(getattr(vnt, n), (int, float, str))]
        self.assertEqual(sorted(set(constants) - set(lines)), [])
        # (constant, what its line says): a status, an error, a parameter, a plain value.
        for name, text in (("VNT_STAT_OPTIMAL", "= 1 (int): solution status: optimal"),
                           ("VNTERR_NO_MEMORY", "= 1001 (int): error: Out of memory"),
                           ("VNT_PARAM_THREADS", "= 1067 (int): parameter: Threads of the optimizers"),
                           ("VNT_INFBOUND", "(float)")):
            self.assertIn(text, lines[name])

    def test_wrappers_name_their_entry_arguments_and_errors(self):
        # (wrapper, lines its docstring holds)
        cases = [
            ("VNTXmipopt", ["Wraps the C entry VNTmipopt.", "  env (VNTENVptr): ", "  lp (VNTLPptr): ",
                            "raised from this call"]),
            ("VNTXgetx", ["VNTXgetx(env, lp, x, begin, end) -> int", "  x (double *): doublePtr or doubleArray",
                          "  begin (int): int"]),
            ("VNTXcopylpwnames", ["  sense (const char *): str; '' passes a null pointer",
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
