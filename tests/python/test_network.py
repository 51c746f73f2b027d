"""The network entries of the module: a network problem read from a DIMACS
min-cost-flow file copied into an LP (VNTXcopynettolp), and a network found
in an LP extracted into a network problem with its maps (VNTNETextract).

The module takes network problems but cannot make them; the test build's
probe entries read and free them. The file is also read here, by the test's
own parser, for the counts, costs, bounds and supplies to check against.
"""
import os
import shutil
import tempfile
import unittest

import vantotest

try:
    import py1013_vanto124_peer as vnt
except ImportError:
    vnt = None

# 4 nodes, 5 arcs; 4 units from node 1 to node 4. The cheapest flow sends
# 2 units along 1-3-4 (cost 3 each) and 2 along 1-2-3-4 (cost 4 each): 14.
DIMACS = """c a small min-cost flow
p min 4 5
n 1 4
n 4 -4
a 1 2 0 4 2
a 1 3 0 2 2
a 2 3 0 2 1
a 2 4 0 3 3
a 3 4 0 5 1
"""
OPTIMUM = 14.0
FLOW = [2, 2, 2, 0, 4]


def parse_dimacs(text):
    """(nodes, supplies by node, arcs as (tail, head, low, cap, cost))."""
    nodes, supply, arcs = 0, {}, []
    for line in text.splitlines():
        f = line.split()
        if not f or f[0] == "c":
            continue
        if f[0] == "p":
            nodes = int(f[2])
        elif f[0] == "n":
            supply[int(f[1])] = float(f[2])
        elif f[0] == "a":
            arcs.append((int(f[1]), int(f[2]), float(f[3]), float(f[4]), float(f[5])))
    return nodes, supply, arcs


@unittest.skipIf(vnt is None, "SKIPPED: the test build of the module (with probe entries) is not built")
class Network(unittest.TestCase):
    def setUp(self):
        IntPtr = vantotest.make_class("intPtr", vnt)
        st = IntPtr()
        self.env = vnt.VNTXopenVANTO(st)
        self.assertEqual(st.value(), 0)
        envh = vantotest.make_class("VNTENVptrPtr", vnt)()
        envh.assign(self.env)
        self.addCleanup(vnt.VNTXcloseVANTO, envh)
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.path = os.path.join(self.dir, "flow.min")
        with open(self.path, "w") as f:
            f.write(DIMACS)
        self.nodes, self.supply, self.arcs = parse_dimacs(DIMACS)
        self.IntPtr, self.IntArray = IntPtr, vantotest.make_class("intArray", vnt)
        self.DoubleArray = vantotest.make_class("doubleArray", vnt)

    def new_net(self, path):
        st = self.IntPtr()
        net = vnt.probe_netread(self.env, path, st)
        self.assertEqual(st.value(), 0)
        self.addCleanup(vnt.probe_netfree, self.env, net)
        return net

    def new_lp(self):
        st = self.IntPtr()
        lp = vnt.VNTXcreateprob(self.env, st, "flow")
        self.assertEqual(st.value(), 0)
        h = vantotest.make_class("VNTLPptrPtr", vnt)()
        h.assign(lp)
        self.addCleanup(vnt.VNTXfreeprob, self.env, h)
        return lp

    def counts(self, net):
        c = self.IntArray(2)
        self.assertEqual(vnt.probe_netcounts(self.env, net, c), 0)
        return c[0], c[1]

    def solve(self, lp):
        self.assertEqual(vnt.VNTXlpopt(self.env, lp), 0)
        self.assertEqual(vnt.VNTXgetstat(self.env, lp), 1)
        z = vantotest.make_class("doublePtr", vnt)()
        self.assertEqual(vnt.VNTXgetobjval(self.env, lp, z), 0)
        x = self.DoubleArray(len(self.arcs))
        self.assertEqual(vnt.VNTXgetx(self.env, lp, x, 0, len(self.arcs) - 1), 0)
        return z.value(), [x[j] for j in range(len(self.arcs))]

    def lp_from_file(self):
        """The file's LP built here: one equality row per node (outflow -
        inflow = supply), one column per arc."""
        lp = self.new_lp()
        n, arcs = self.nodes, self.arcs
        beg, cnt, ind, val = [], [], [], []
        for t, h, _, _, _ in arcs:
            beg.append(len(ind))
            cnt.append(2)
            ind += [t - 1, h - 1]
            val += [1.0, -1.0]
        d = vantotest.doubles
        r = vnt.VNTXcopylpwnames(self.env, lp, len(arcs), n, 1, d([a[4] for a in arcs]),
                                 d([self.supply.get(i + 1, 0.0) for i in range(n)]), "E" * n,
                                 vantotest.ints(beg), vantotest.ints(cnt), vantotest.ints(ind), d(val),
                                 d([a[2] for a in arcs]), d([a[3] for a in arcs]), None, [], [])
        self.assertEqual(r, 0)
        return lp

    def test_copynettolp_gives_the_files_lp(self):
        net = self.new_net(self.path)
        self.assertEqual(self.counts(net), (self.nodes, len(self.arcs)))
        lp = self.new_lp()
        self.assertEqual(vnt.VNTXcopynettolp(self.env, lp, net), 0)
        self.assertEqual((vnt.VNTXgetnumcols(self.env, lp), vnt.VNTXgetnumrows(self.env, lp)),
                         (len(self.arcs), self.nodes))
        obj, lb, ub = (self.DoubleArray(len(self.arcs)) for _ in range(3))
        self.assertEqual(vnt.VNTXgetobj(self.env, lp, obj, 0, len(self.arcs) - 1), 0)
        self.assertEqual(vnt.VNTXgetlb(self.env, lp, lb, 0, len(self.arcs) - 1), 0)
        self.assertEqual(vnt.VNTXgetub(self.env, lp, ub, 0, len(self.arcs) - 1), 0)
        for j, a in enumerate(self.arcs):
            self.assertEqual((obj[j], lb[j], ub[j]), (a[4], a[2], a[3]), j)
        z, x = self.solve(lp)
        self.assertAlmostEqual(z, OPTIMUM, places=9)
        self.assertEqual([round(v, 9) for v in x], FLOW)
        # The same optimum as the LP built from the file here.
        self.assertAlmostEqual(self.solve(self.lp_from_file())[0], OPTIMUM, places=9)

    def test_extract_finds_the_whole_network(self):
        lp = self.lp_from_file()
        empty = self.new_net(None)
        colmap, rowmap = self.IntArray(len(self.arcs)), self.IntArray(self.nodes)
        for j in range(len(self.arcs)):
            colmap[j] = -7
        self.assertEqual(vnt.VNTNETextract(self.env, empty, lp, colmap, rowmap), 0)
        self.assertEqual(self.counts(empty), (self.nodes, len(self.arcs)))
        # Every column became an arc and every row a node, each once.
        self.assertEqual(sorted(colmap[j] for j in range(len(self.arcs))), list(range(len(self.arcs))))
        self.assertEqual(sorted(rowmap[i] for i in range(self.nodes)), list(range(self.nodes)))
        # The extracted network copied back solves to the file's optimum.
        back = self.new_lp()
        self.assertEqual(vnt.VNTXcopynettolp(self.env, back, empty), 0)
        self.assertAlmostEqual(self.solve(back)[0], OPTIMUM, places=9)
        # Maps may be left out.
        again = self.new_net(None)
        self.assertEqual(vnt.VNTNETextract(self.env, again, lp, None, None), 0)
        self.assertEqual(self.counts(again), (self.nodes, len(self.arcs)))

    def test_refusals(self):
        lp = self.lp_from_file()
        net = self.new_net(self.path)
        short = self.IntArray(len(self.arcs) - 1)
        cases = [
            # (call, exception, message)
            (lambda: vnt.VNTNETextract(self.env, net, lp, short, None), IndexError,
             "in method 'VNTNETextract', argument 4 of type 'int *'"),
            (lambda: vnt.VNTNETextract(self.env, net, lp, None, self.IntArray(self.nodes - 1)), IndexError,
             "in method 'VNTNETextract', argument 5 of type 'int *'"),
            (lambda: vnt.VNTNETextract(self.env, lp, lp, None, None), TypeError,
             "in method 'VNTNETextract', argument 2 of type 'VNTNETptr'"),
            (lambda: vnt.VNTXcopynettolp(self.env, lp, lp), TypeError,
             "in method 'VNTXcopynettolp', argument 3 of type 'VNTCNETptr'"),
        ]
        for call, exc, msg in cases:
            with self.assertRaises(exc) as e:
                call()
            self.assertEqual(str(e.exception), msg)
        # Library refusals are statuses.
        self.assertEqual(vnt.VNTXcopynettolp(self.env, lp, None), vnt.VNTERR_NULL_POINTER)
        self.assertEqual(vnt.VNTNETextract(None, net, lp, None, None), vnt.VNTERR_NO_ENVIRONMENT)


if __name__ == "__main__":
    unittest.main()
