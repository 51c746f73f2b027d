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
        self.assertIn("VNTXreadcopyprob failed: VANTO Error  1423: Could not open file '%s' for reading.\n"
                      % os.path.join(self.dir, "missing.lp"), err)

    def test_syntax_error_names_the_line(self):
        model = os.path.join(self.dir, "faulty.lp")
        with open(model, "w") as f:
            f.write("Minimize\n obj: x + y\nSubject To\n c1: x + * y >= 1\nEnd\n")
        rc, out, err = run([model, os.path.join(self.dir, "x.sol")])
        self.assertEqual(rc, 1)
        self.assertIn("Line 4: Expected number, found '*'", err)


class FirstProgram(unittest.TestCase):
    """The README's first Python program: the outcome of a model of each
    kind and outcome, and a failure for a file it cannot read."""

    def test_outcome_of_each_kind_and_failure(self):
        # (model under examples/data, what it prints)
        cases = [("production.lp", "optimal, objective 13"),
                 ("knapsack.lp", "integer optimal solution, objective 22"),
                 ("portfolio.lp", "optimal, objective 15.75"),
                 ("disk.lp", "optimal, objective 2"),
                 ("infeasible.lp", "infeasible, no solution"),
                 ("infeasible_mip.lp", "integer infeasible, no solution"),
                 ("unbounded.lp", "unbounded or infeasible, no solution")]
        for name, outcome in cases:
            model = os.path.join(ROOT, "examples", "data", name)
            rc, out, err = run([model], script=FIRST)
            self.assertEqual((rc, out, err), (0, "%s: %s\n" % (model, outcome), ""), name)
        rc, out, err = run(["no-such-model.lp"], script=FIRST, cwd=tempfile.gettempdir())
        self.assertEqual((rc, out), (1, ""))
        self.assertEqual(err, "VANTO Error  1423: Could not open file 'no-such-model.lp' for reading.\n"
                              "no-such-model.lp: failed with status 1423\n")


if __name__ == "__main__":
    unittest.main()
