"""docs/python.md: every complete example on the page (a ```python block
followed by a ```text block) runs in a fresh interpreter and prints what the
page shows; the page's lazy-constraint and incumbent callbacks, with
presolve on, give the answer that the row itself gives on a MIPLIB model."""
import os
import re
import sys
import unittest

from vantotest import run_python

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "python.md")


def examples(text):
    """(title, code, output) of each example of the page."""
    found = []
    title = None
    pos = 0
    block = re.compile(r"^```(\w+)\n(.*?)^```$", re.M | re.S)
    blocks = list(block.finditer(text))
    for i, m in enumerate(blocks):
        if m.group(1) != "python":
            continue
        heads = re.findall(r"^## (.*)$", text[pos:m.start()], re.M)
        title = heads[-1] if heads else title
        pos = m.start()
        nxt = blocks[i + 1] if i + 1 < len(blocks) else None
        gap = text[m.end():nxt.start()] if nxt else "x"
        if nxt is None or nxt.group(1) != "text" or gap.strip():
            raise AssertionError("the example under %r has no output block right after it" % title)
        found.append((title, m.group(2), nxt.group(2)))
    return found


class Guide(unittest.TestCase):
    @unittest.skipIf(sys.version_info[0] < 3, "SKIPPED: the page's examples are written for Python 3")
    def test_examples_print_what_the_page_shows(self):
        with open(PAGE) as f:
            found = examples(f.read())
        self.assertEqual(len(found), 7)
        for title, code, output in found:
            rc, out, err = run_python(code)
            self.assertEqual((rc, out), (0, output), "%s\n%s" % (title, err))
            self.assertEqual(err, "", title)


DATA = os.environ.get("VANTO_TEST_DATA_DIR", "")

# The page's function solve_with_lazy_row on bell5 with the row
# c1 + c2 + c3 + c4 <= 3, and the same model with the row added to it
# (VNTXaddrows, as the page adds rows): both must be infeasible.
BELL5 = r"""
status, holder = vnt.new_intPtr(), vnt.new_VNTENVptrPtr()
env = vnt.VNTXopenVANTO(status)
vnt.VNTENVptrPtr_assign(holder, env)
for threads in (1, 4):
    lp = vnt.VNTXcreateprob(env, status, "bell5")
    assert vnt.VNTXreadcopyprob(env, lp, %r) == 0
    vnt.VNTXsetintparam(env, vnt.VNT_PARAM_THREADS, threads)
    cols = []
    for name in ("c1", "c2", "c3", "c4"):
        j = vnt.new_intPtr()
        assert vnt.VNTXgetcolindex(env, lp, name, j) == 0
        cols.append(vnt.intPtr_value(j))
    rc, added = solve_with_lazy_row(env, lp, cols, [1.0] * 4, 3.0)
    print("callbacks", threads, rc, vnt.VNTXgetstatstring(env, vnt.VNTXgetstat(env, lp), []), added > 0)
    lpholder = vnt.new_VNTLPptrPtr()
    vnt.VNTLPptrPtr_assign(lpholder, lp)
    vnt.VNTXfreeprob(env, lpholder)
lp = vnt.VNTXcreateprob(env, status, "bell5")
assert vnt.VNTXreadcopyprob(env, lp, %r) == 0
rhs = vnt.double_list_to_C_array([3.0])
rmat = vnt.Pylolmat_to_CHBmat([[["c1", "c2", "c3", "c4"], [1.0] * 4]], vnt.pack_env_lp_ptr(env, lp), 0, "latin-1")
assert vnt.VNTXaddrows(env, lp, 0, 1, 4, rhs, "L", rmat, [], ["lazy"]) == 0
vnt.free_CHBmat(rmat), vnt.free_double_C_array(rhs)
print("row", vnt.VNTXmipopt(env, lp), vnt.VNTXgetstatstring(env, vnt.VNTXgetstat(env, lp), []))
vnt.VNTXcloseVANTO(holder)
"""


class GuideOnMiplib(unittest.TestCase):
    @unittest.skipIf(sys.version_info[0] < 3, "SKIPPED: the page's examples are written for Python 3")
    def test_lazy_row_callbacks_on_bell5(self):
        model = os.path.join(DATA, "miplib", "bell5.mps")
        if not os.path.exists(model):
            self.skipTest("SKIPPED: %s is absent (no MIPLIB data here)" % model)
        with open(PAGE) as f:
            found = dict((title, code) for title, code, _ in examples(f.read()))
        code = found["Example: an incumbent and a lazy-constraint callback"]
        definitions = code.split("# The knapsack of the examples above")[0]
        rc, out, err = run_python(definitions + BELL5 % (model, model))
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, "callbacks 1 0 integer infeasible True\ncallbacks 4 0 integer infeasible True\n"
                              "row 0 integer infeasible\n")


if __name__ == "__main__":
    unittest.main()
