"""The Python example examples/solve_model.py on the small production model:
what it prints, the solution file it writes, and the warm start from it."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXAMPLE = os.path.join(ROOT, "examples", "solve_model.py")
FIRST = os.path.join(ROOT, "examples", "first.py")
MODEL = os.path.join(ROOT, "examples", "data", "production.lp")


def run(args, cwd=None, script=EXAMPLE):
    p = subprocess.Popen([sys.executable, script] + list(args), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=dict(os.environ), cwd=cwd)
    out, err = p.communicate()
    return p.returncode, out.decode("latin-1"), err.decode("latin-1")


class Example(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def test_solves_writes_and_warm_starts(self):
        sol = os.path.join(self.dir, "production.sol")
        rc, out, err = run([MODEL, sol])
        self.assertEqual((rc, err), (0, ""), out)
        first, second = out.split("Warm start from %s:\n" % sol)
        for part in (first, second):
            self.assertIn("Solution status: 1 (optimal)\n", part)
            self.assertIn("Objective value: 13\n", part)
            values = dict((m.group(1), float(m.group(2)))
                          for m in re.finditer(r"^  (\w+) +(\S+)$", part, re.M))
            self.assertEqual(values, {"desks": 2.0, "chairs": 1.0})
        self.assertIn("Solution written to %s\n" % sol, first)
        self.assertIn("Iterations:      0\n", second)
        with open(sol) as f:
            self.assertIn("<variable", f.read())

    def test_default_solution_file_and_usage(self):
        rc, out, err = run([os.path.abspath(MODEL)], cwd=self.dir)
        self.assertEqual(rc, 0, err)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "production.sol")))
        rc, out, err = run([])
        self.assertEqual((rc, out), (2, ""))
        self.assertIn("solve_model.py MODEL [SOLUTION_FILE]", err)

    def test_unreadable_model_is_reported(self):
        rc, out, err = run([os.path.join(self.dir, "missing.lp"), os.path.join(self.dir, "x.sol")])
        self.assertEqual(rc, 1)
        self.assertIn("VNTXreadcopyprob failed: VANTO Error  1423: Could not open file", err)


class FirstProgram(unittest.TestCase):
    """The README's first Python program: the outcome of a model file, and
    a failure for a file it cannot read."""

    def test_outcome_and_failure(self):
        rc, out, err = run([MODEL], script=FIRST)
        self.assertEqual((rc, out, err), (0, "optimal: objective 13\n", ""))
        rc, out, err = run([os.path.join(ROOT, "no-such-model.lp")], script=FIRST)
        self.assertEqual(rc, 1)
        self.assertIn("could not read or solve", err)


if __name__ == "__main__":
    unittest.main()
