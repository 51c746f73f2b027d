"""The call each docstring shows is the call the function takes, and every
call written in the user documents (docs/python.md, the README's Python
program, the Python examples) passes as many arguments as that docstring
says."""
import glob
import os
import re
import sys
import unittest

from vantotest import run_python, load_decl, load_decl_module, MODULE as vnt

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DOCUMENTS = [os.path.join(ROOT, p) for p in ("docs/python.md", "README.md", "examples/first.py",
                                             "examples/solve_model.py")]


def documented(name):
    """(required, most) arguments of the first line of name's docstring."""
    first = getattr(vnt, name).__doc__.splitlines()[0]
    m = re.match(r"^%s\((.*)\) -> " % re.escape(name), first)
    if m is None:
        raise AssertionError("%s: no signature in %r" % (name, first))
    inner = m.group(1)
    required, _, optional = inner.partition("[")
    count = lambda t: len([a for a in t.replace("]", "").split(",") if a.strip()])
    return count(required), count(required) + count(optional)


def calls(text):
    """(name, arguments) of each call of a module function in text; an
    argument "..." or "*list" stands for any number of them (None)."""
    found = []
    for m in re.finditer(r"\b(?:vnt\.)?([A-Za-z_][A-Za-z0-9_]*)\(", text):
        name = m.group(1)
        if name.startswith("_") or not hasattr(vnt, name) or not callable(getattr(vnt, name)):
            continue
        depth, i, args, cur = 1, m.end(), [], ""
        while i < len(text) and depth:
            ch = text[i]
            depth += ch in "([{"
            depth -= ch in ")]}"
            if depth == 1 and ch == ",":
                args.append(cur.strip())
                cur = ""
            elif depth:
                cur += ch
            i += 1
        if cur.strip():
            args.append(cur.strip())
        found.append((name, None if any(a == "..." or a.startswith("*") for a in args) else len(args)))
    return found


ARITY = re.compile(r"takes (exactly|at least|at most|no) .*argument|\(\d+ given\)")

# Each docstring's call made with placeholder arguments in a fresh
# interpreter: with the documented count no "takes N arguments" error, with
# one more always one. The placeholders convert to nothing the functions
# take, so the library is not reached.
PROBE = r"""
import re
import py1013_vanto124 as vnt
names, counts = %r, %r
ARITY = re.compile(%r)
for name, (low, high) in zip(names, counts):
    f = getattr(vnt, name)
    for n in sorted(set((low, high))):
        try:
            f(*[object()] * n)
        except Exception as e:
            if ARITY.search(str(e)):
                print("%%s with %%d: %%s" %% (name, n, e))
    try:
        f(*[object()] * (high + 1))
        print("%%s takes %%d" %% (name, high + 1))
    except Exception as e:
        if not ARITY.search(str(e)):
            print("%%s with %%d: no count error (%%s)" %% (name, high + 1, e))
"""


class Signatures(unittest.TestCase):
    def functions(self):
        return sorted(n for n in dir(vnt) if not n.startswith("__") and callable(getattr(vnt, n)))

    @unittest.skipIf(sys.version_info[0] < 3, "SKIPPED: the probe is written for Python 3")
    def test_each_docstring_call_is_taken(self):
        names = self.functions()
        self.assertGreaterEqual(len(names), 460)
        code = PROBE % (names, [documented(n) for n in names], ARITY.pattern)
        rc, out, err = run_python(code)
        self.assertEqual((rc, out), (0, ""), err)

    def test_documents_call_with_the_documented_arguments(self):
        wrong, seen = [], set()
        for path in DOCUMENTS:
            with open(path) as f:
                for name, n in calls(f.read()):
                    seen.add(name)
                    low, high = documented(name)
                    if n is not None and not low <= n <= high:
                        wrong.append("%s: %s with %d arguments, its docstring says %d" %
                                     (os.path.basename(path), name, n, high))
        self.assertEqual(wrong, [])
        # The guide's calls of the conversions and callback queries are among them.
        for name in ("Pylolmat_to_CHBmat", "VNTXaddrows", "VNTXgetcallbacknodex", "VNTXaddfuncdest"):
            self.assertIn(name, seen)

    def test_every_c_argument_is_accounted_for(self):
        # Each wrapper's arguments stand for its C entry's, all of them and in
        # their order; where one stands for several, it is of a kind that the
        # guide names among its exceptions, and the guide names those wrappers.
        gen = load_decl_module(os.path.join(os.path.dirname(os.environ["VANTO_DECL"]), "gen_wrappers.py"))
        params = gen.c_params(sorted(glob.glob(os.path.join(os.environ["VANTO_INCLUDE"], "*.h"))))
        with open(DOCUMENTS[0]) as f:
            page = f.read()
        named = {"cbstruct": "cb._cbstruct", "matrix": "Pylolmat_to_CHBmat", "nodeinfo": "[index, whichinfo, result]",
                 "out": "Output lists", "callback": "environment object", "funcdest": "destination object"}
        for row in load_decl()["WRAPPERS"]:
            pargs, cnames = gen.python_args(row, params)
            if not cnames:
                continue
            self.assertEqual([c for a in pargs for c in a[3]], cnames, row[0])
            for nm, conv, _, covered in pargs:
                if len(covered) > 1:
                    kind = conv.split()[0]
                    kind = "out" if kind.startswith("out_") else kind
                    self.assertIn(kind, named, row[0])
                    self.assertIn(named[kind], page, kind)
                    if kind in ("matrix", "nodeinfo"):
                        self.assertIn("`%s`" % row[0], page)

    def test_wrappers_that_differ_from_their_entry_say_how(self):
        # (wrapper, its Python call, what the docstring says of the C call)
        cases = [
            ("VNTXaddrows", "VNTXaddrows(env, lp, ccnt, rcnt, nzcnt, rhs, sense, rmat, colname, rowname)",
             "here rmat stands for rmatbeg, rmatind, rmatval"),
            ("VNTXgetcallbacknodex", "VNTXgetcallbacknodex(cbstruct, x, begin, end)",
             "here cbstruct stands for env, cbdata, wherefrom"),
            ("VNTXgetcolname", "VNTXgetcolname(env, lp, name)",
             "name stands for name, namestore, storespace, surplus_p, begin, end"),
            ("VNTXaddfuncdest", "VNTXaddfuncdest(env, channel, handle)", "handle stands for handle, msgfunction"),
            ("VNTXmipopt", "VNTXmipopt(env, lp)", "The arguments are those of the C entry, in its order."),
        ]
        for name, call, says in cases:
            doc = getattr(vnt, name).__doc__
            self.assertTrue(doc.startswith(call + " -> "), doc.splitlines()[0])
            self.assertIn(says, doc)
        # The environment is typed as the C entry types it.
        self.assertIn("  env (VNTENVptr): environment pointer object", vnt.VNTXmipopt.__doc__)
        self.assertIn("  env (VNTENVptr): ", vnt.VNTXaddmipstarts.__doc__)


if __name__ == "__main__":
    unittest.main()
