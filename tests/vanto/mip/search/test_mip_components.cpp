// Component decomposition: labelling and grouping, dual fixing of small
// blocks (costs, equality rows, SOS members), infeasible blocks, the modes,
// and a block-diagonal model made of MIPLIB copies written as one MPS file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mip/mip_components.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_state.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
#include "prob_rows.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace fs = std::filesystem;

namespace {

class Components : public MipEnv {
 public:
  // Columns with objective, bounds and type; rows given sparsely.
  struct Model {
    std::vector<double> obj, lb, ub;
    std::string types;
    using Row = sparse_row;
    std::vector<Row> rows;
    int add(double c, double l, double u, char t) {
      obj.push_back(c);
      lb.push_back(l);
      ub.push_back(u);
      types.push_back(t);
      return int(obj.size()) - 1;
    }
  };
 protected:
  void load(const Model &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "comp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewcols(env, lp, int(m.obj.size()), m.obj.data(), m.lb.data(), m.ub.data(), m.types.c_str(),
                         nullptr),
              0);
    for (const Model::Row &r : m.rows) ASSERT_EQ(sparse_row_add(env, lp, r), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // The solver state and node LP of a search on lp, as the root has them.
  void prepare() {
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  }
  bool fixed_at(int j, double v) const { return state->globallb[j] == v && state->globalub[j] == v; }
  bool open(int j, const Model &m) const {
    return state->globallb[j] == m.lb[static_cast<size_t>(j)] && state->globalub[j] == m.ub[static_cast<size_t>(j)];
  }
  mipstate *state = nullptr;
};

// A knapsack over n binaries (one component).
void knapsack_block(Components::Model &m, int n, int first_cost) {
  Components::Model::Row r{{}, {}, 'L', 0.0};
  for (int k = 0; k < n; ++k) {
    r.ind.push_back(m.add(-double(first_cost + k % 17), 0, 1, 'B'));
    r.val.push_back(double(3 + k % 11));
  }
  r.rhs = 4.0 * n;
  m.rows.push_back(r);
}

TEST_F(Components, FindAndGroup) {
  Model m;
  knapsack_block(m, 4, 1);                     // columns 0..3: component 1
  const int fixed = m.add(1, 2, 2, 'C');  // label 0
  const int a = m.add(1, 0, 1, 'B');
  const int b = m.add(1, 0, 1, 'B');
  m.rows.push_back({{a, b}, {1, 1}, 'G', 1});
  m.rows.push_back({{fixed}, {1}, 'L', 5});  // no free column reaches it
  const int lone = m.add(1, 0, 3, 'I');
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(prepare());
  const int n = int(m.obj.size()), rows = int(m.rows.size());
  std::vector<int32_t> labels(static_cast<size_t>(n + rows));
  std::vector<int64_t> cc(static_cast<size_t>(n + 1)), rc(static_cast<size_t>(n + 1));
  int32_t k = 0, largest = 0;
  ASSERT_EQ(mip_components_find(env, lp, state, &k, &largest, labels.data(), cc.data(), rc.data()), 0);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(largest, 1);
  EXPECT_EQ(std::vector<int32_t>(labels.begin(), labels.begin() + n), std::vector<int32_t>({1, 1, 1, 1, 0, 2, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(labels.begin() + n, labels.end()), std::vector<int32_t>({1, 2, -1}));
  EXPECT_EQ(cc[0], 1);
  EXPECT_EQ(cc[3], 1);
  EXPECT_EQ(rc[2], 1);
  std::vector<int64_t> start(static_cast<size_t>(k) + 2);
  std::vector<int32_t> members(static_cast<size_t>(n));
  mip_components_group(n, k, labels.data(), cc.data(), start.data(), members.data(), nullptr);
  EXPECT_EQ(start, std::vector<int64_t>({0, 1, 5, 7, 8}));
  EXPECT_EQ(members, std::vector<int32_t>({fixed, 0, 1, 2, 3, a, b, lone}));
}

// Dual fixing: a column without rows goes to its cheap bound (the smallest
// magnitude at zero cost); columns of an equality row stay open; SOS
// members are fixed at 0 only; the largest block is not touched; a single
// block and mode -1 change nothing.
TEST_F(Components, DualFixingRules) {
  Model m;
  knapsack_block(m, 700, 1);  // the largest block
  // 600 binaries in one equality row: too large for a sub-MIP, and dual
  // fixing would set every one to 0.
  Model::Row eq{{}, {}, 'E', 1.0};
  for (int k = 0; k < 600; ++k) {
    eq.ind.push_back(m.add(1.0 + k, 0, 1, 'B'));
    eq.val.push_back(1.0);
  }
  m.rows.push_back(eq);
  const int pos = m.add(3, 2, 9, 'C');        // positive cost: lower bound
  const int neg = m.add(-3, -4, 6, 'I');      // negative cost: upper bound
  const int zero_in = m.add(0, -3, 5, 'C');   // zero cost: 0
  const int zero_out = m.add(0, -7, -2, 'C'); // zero cost: -2
  const int free_col = m.add(2, -1e20, 1e20, 'C');  // no finite bound to take
  // An SOS1 of two members without rows: the cheap one at 0, the other open.
  const int s1 = m.add(1, 0, 4, 'C');
  const int s2 = m.add(-1, 0, 4, 'C');
  ASSERT_NO_FATAL_FAILURE(load(m));
  const char type = '1';
  const int sbeg = 0, sind[2] = {s1, s2};
  const double swt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &sbeg, sind, swt, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  for (const int mode : {-1, 0}) {
    SCOPED_TRACE(mode);
    ASSERT_NO_FATAL_FAILURE(prepare());
    int limit = 7;
    ASSERT_EQ(mip_components_solve(env, lp, state, mode, 0, &limit), 0);
    // The free column's block is unbounded: its sub-MIP ends without an
    // optimum, which counts as a limit.
    EXPECT_EQ(limit, mode < 0 ? 0 : 1);
    for (int j = 0; j < 700; ++j) ASSERT_TRUE(open(j, m)) << j;
    for (int j = 700; j < 1300; ++j) ASSERT_TRUE(open(j, m)) << j;
    if (mode < 0) {
      for (int j : {pos, neg, zero_in, zero_out, s1, s2}) EXPECT_TRUE(open(j, m)) << j;
      continue;
    }
    EXPECT_TRUE(fixed_at(pos, 2));
    EXPECT_TRUE(fixed_at(neg, 6));
    EXPECT_TRUE(fixed_at(zero_in, 0));
    EXPECT_TRUE(fixed_at(zero_out, -2));
    EXPECT_TRUE(open(free_col, m));
    EXPECT_TRUE(fixed_at(s1, 0));
    EXPECT_TRUE(open(s2, m));
    // The node LP holds the fixings.
    double l = 0, u = 0;
    ASSERT_EQ(VNTgetlb(env, lp->companion, &l, pos, pos), 0);
    ASSERT_EQ(VNTgetub(env, lp->companion, &u, pos, pos), 0);
    EXPECT_EQ(l, 2.0);
    EXPECT_EQ(u, 2.0);
  }
  // One block only: nothing changes.
  Model one;
  knapsack_block(one, 6, 2);
  ASSERT_NO_FATAL_FAILURE(load(one));
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_EQ(mip_components_solve(env, lp, state, 3, 0, nullptr), 0);
  for (int j = 0; j < 6; ++j) EXPECT_TRUE(open(j, one)) << j;
}

// Small blocks solved as sub-MIPs are fixed at their optimum; a block
// without a solution makes the call, and VNTmipopt, report infeasibility.
TEST_F(Components, SubMipsAndInfeasibleBlocks) {
  Model m;
  knapsack_block(m, 12, 1);
  // A small block: max 5a + 4b + 3c, 2a + 3b + c <= 4, binaries: a = c = 1.
  const int a = m.add(-5, 0, 1, 'B'), b = m.add(-4, 0, 1, 'B'), c = m.add(-3, 0, 1, 'B');
  m.rows.push_back({{a, b, c}, {2, 3, 1}, 'L', 4});
  // An integer block with an equality: 3x + 2y = 7, min x + y: x = 1, y = 2.
  const int x = m.add(1, 0, 10, 'I'), y = m.add(1, 0, 10, 'I');
  m.rows.push_back({{x, y}, {3, 2}, 'E', 7});
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), 0);
  EXPECT_TRUE(fixed_at(a, 1));
  EXPECT_TRUE(fixed_at(b, 0));
  EXPECT_TRUE(fixed_at(c, 1));
  EXPECT_TRUE(fixed_at(x, 1));
  EXPECT_TRUE(fixed_at(y, 2));
  for (int j = 0; j < 12; ++j) EXPECT_TRUE(open(j, m)) << j;

  // Two binaries that must sum to 3.
  const int p = m.add(1, 0, 1, 'B'), q = m.add(1, 0, 1, 'B');
  m.rows.push_back({{p, q}, {1, 1}, 'G', 3});
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(prepare());
  EXPECT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), VNTMIP_INFEASIBLE);
  for (const int preind : {0, 1}) {
    SCOPED_TRACE(preind);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  }
}

// A largest knapsack block (columns 0..11), two small blocks a sub-MIP
// settles (A: max 5a + 4b + 3c, 2a + 3b + c <= 4; B: min x + y,
// x + 2y >= 6), a block left to the search (an SOS1 pair e1, e2 in one
// row e1 + e2 >= 1, costs 1 and 600: blocks with SOS members get no
// sub-MIP) and a column without rows that dual fixing takes to its lower
// bound. The start point: zeros, x = 6, e2 = 1, the lone column at 5
// (objective 621).
struct OfferModel {
  Components::Model m;
  int a, b, c, x, y, e1, e2, lone;
  std::vector<double> start;
  OfferModel() {
    knapsack_block(m, 12, 1);
    a = m.add(-5, 0, 1, 'B'), b = m.add(-4, 0, 1, 'B'), c = m.add(-3, 0, 1, 'B');
    m.rows.push_back({{a, b, c}, {2, 3, 1}, 'L', 4});
    x = m.add(1, 0, 10, 'I'), y = m.add(1, 0, 10, 'I');
    m.rows.push_back({{x, y}, {1, 2}, 'G', 6});
    e1 = m.add(1, 0, 4, 'C'), e2 = m.add(600, 0, 4, 'C');
    m.rows.push_back({{e1, e2}, {1, 1}, 'G', 1});
    lone = m.add(3, 2, 9, 'C');
    start.assign(m.obj.size(), 0.0);
    start[size_t(x)] = 6;
    start[size_t(e2)] = 1;
    start[size_t(lone)] = 5;
  }
};

// With an incumbent, every block a sub-MIP improves is offered in the
// incumbent's point with the blocks settled so far (dual-fixed columns at
// their fixed values): A gives 621 - 8 - 3 * 3 = 604, then B 604 - 3 = 601; the
// largest block and the block left to the search keep the incumbent's
// values. Without an incumbent nothing is offered (the largest block has
// no values), and a block left unsolved changes nothing.
void add_pair_sos(VNTENVptr env, VNTLPptr lp, const OfferModel &om) {
  const char type = '1';
  const int sbeg = 0, sind[2] = {om.e1, om.e2};
  const double swt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &sbeg, sind, swt, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
}

TEST_F(Components, ImprovedBlocksAreOfferedInTheIncumbentsPoint) {
  const OfferModel om;
  ASSERT_NO_FATAL_FAILURE(load(om.m));
  ASSERT_NO_FATAL_FAILURE(add_pair_sos(env, lp, om));
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_FALSE(mip_incumbent_exists(state->incumbent));
  ASSERT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), 0);
  EXPECT_FALSE(mip_incumbent_exists(state->incumbent));
  EXPECT_TRUE(fixed_at(om.a, 1) && fixed_at(om.y, 3) && fixed_at(om.lone, 2));

  const int n = int(om.m.obj.size());
  auto seed = [&](const std::vector<double> &pt, double z) {
    mipoffer o{};
    o.lp = lp;
    o.obj = z;
    o.x = pt.data();
    o.source = 1;
    int took = 0;
    ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, &took), 0);
    ASSERT_EQ(took, 1);
  };
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(seed(om.start, 621));
  const int64_t before = mip_incumbent_change_count(state->incumbent);
  ASSERT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), 0);
  EXPECT_EQ(mip_incumbent_change_count(state->incumbent), before + 2);
  EXPECT_DOUBLE_EQ(mip_incumbent_objective(state->incumbent), 601.0);
  std::vector<double> got(static_cast<size_t>(n));
  ASSERT_EQ(mip_incumbent_copy_x(state->incumbent, got.data(), nullptr), 0);
  std::vector<double> want = om.start;
  want[size_t(om.a)] = want[size_t(om.c)] = 1;
  want[size_t(om.x)] = 0;
  want[size_t(om.y)] = 3;
  want[size_t(om.lone)] = 2;
  EXPECT_EQ(got, want);

  // The incumbent is already as good as the blocks get: nothing offered.
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(seed(want, 601));
  const int64_t settled = mip_incumbent_change_count(state->incumbent);
  ASSERT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), 0);
  EXPECT_EQ(mip_incumbent_change_count(state->incumbent), settled);
  EXPECT_DOUBLE_EQ(mip_incumbent_objective(state->incumbent), 601.0);
}

// A block left unsolved keeps the incumbent's values, so with the small
// blocks already at their optimum in the incumbent nothing is offered,
// though the SOS block's columns are at the dear member.
TEST_F(Components, BlockLeftUnsolvedOffersNothing) {
  const OfferModel om;
  ASSERT_NO_FATAL_FAILURE(load(om.m));
  ASSERT_NO_FATAL_FAILURE(add_pair_sos(env, lp, om));
  ASSERT_NO_FATAL_FAILURE(prepare());
  std::vector<double> pt = om.start;
  pt[size_t(om.a)] = pt[size_t(om.c)] = 1;
  pt[size_t(om.x)] = 0;
  pt[size_t(om.y)] = 3;
  pt[size_t(om.lone)] = 2;
  mipoffer o{};
  o.lp = lp;
  o.obj = 601;
  o.x = pt.data();
  o.source = 1;
  int took = 0;
  ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, &took), 0);
  ASSERT_EQ(took, 1);
  const int64_t before = mip_incumbent_change_count(state->incumbent);
  int limit = 0;
  ASSERT_EQ(mip_components_solve(env, lp, state, 0, 0, &limit), 0);
  EXPECT_EQ(limit, 0);
  EXPECT_EQ(mip_incumbent_change_count(state->incumbent), before);
  EXPECT_DOUBLE_EQ(mip_incumbent_objective(state->incumbent), 601.0);
  EXPECT_TRUE(open(om.e1, om.m) && open(om.e2, om.m));
}

// Through VNTmipopt with the start point as a MIP start: the incumbent
// callback sees the decomposition's two points (wherefrom 117) first,
// before any LP iteration, and the search still ends at the optimum.
struct SeenPoint {
  int wherefrom;
  double obj;
  int iterations;
  std::vector<double> x;
};
struct Seen {
  int n = 0;
  std::vector<SeenPoint> points;
};
int VNTAPI record_incumbent(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double obj, double *x, int *,
                            int *) {
  Seen *s = static_cast<Seen *>(h);
  int its = -1;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_ITERATIONS, &its) != 0) its = -1;
  s->points.push_back({wherefrom, obj, its, std::vector<double>(x, x + s->n)});
  return 0;
}

TEST_F(Components, ImprovedBlocksReachTheIncumbentCallbackBeforeTheRootLp) {
  const OfferModel om;
  const int n = int(om.m.obj.size());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  double optimum = 0;
  for (const int mode : {-1, 0}) {
    SCOPED_TRACE(mode);
    ASSERT_NO_FATAL_FAILURE(load(om.m));
    ASSERT_NO_FATAL_FAILURE(add_pair_sos(env, lp, om));
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    const int beg = 0, effort = VNT_MIPSTART_CHECKFEAS;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, idx.data(), om.start.data(), &effort, nullptr), 0);
    Seen seen;
    seen.n = n;
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, record_incumbent, &seen), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_COMPONENTS, mode), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    if (mode < 0) {
      optimum = z;
      // Every point the search finds comes after the root LP.
      for (const SeenPoint &p : seen.points) {
        EXPECT_NE(p.obj, 604.0);
        EXPECT_GT(p.iterations, 0);
      }
      continue;
    }
    EXPECT_NEAR(z, optimum, 1e-9);
    ASSERT_GE(seen.points.size(), 2u);
    const double expect[2] = {604.0, 601.0};
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const SeenPoint &p = seen.points[size_t(k)];
      EXPECT_EQ(p.wherefrom, VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN);
      EXPECT_DOUBLE_EQ(p.obj, expect[k]);
      EXPECT_EQ(p.iterations, 0);
      // The largest block keeps the start's values.
      for (int j = 0; j < 12; ++j) EXPECT_EQ(p.x[size_t(j)], 0.0) << j;
    }
  }
}

// One SOS1 set over 30000 binaries and a covering row (min sum (1 + j) x_j,
// sum x_j >= 1: x_0 = 1, objective 1). The labelling walks the set once,
// not once per member (9e8 steps, beyond the tick limit given here), so
// the solve ends optimal within the limit, with presolve and without.
TEST_F(Components, LargeSosSetIsLabelledWithinATickLimit) {
  constexpr int n = 30000;
  Model m;
  Model::Row r{{}, {}, 'G', 1.0};
  std::vector<double> wt;
  for (int j = 0; j < n; ++j) {
    r.ind.push_back(m.add(1.0 + j, 0, 1, 'B'));
    r.val.push_back(1.0);
    wt.push_back(1.0 + j);
  }
  m.rows.push_back(r);
  for (const int preind : {0, 1}) {
    SCOPED_TRACE(preind);
    ASSERT_NO_FATAL_FAILURE(load(m));
    const int beg = 0;
    ASSERT_EQ(VNTaddsos(env, lp, 1, n, "1", &beg, r.ind.data(), wt.data(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 200.0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_EQ(z, 1.0);
  }
}

// Copies of small MIPLIB models side by side, written as one MPS file and
// read back: hidden 2092 at -1, 0 and 3 reach the sum of their optima. A
// MIP start puts every block at its optimum except the fixed-charge
// blocks gr4x6 and egout, which have every binary open (the flows of an
// LP): without presolve the decomposition improves them before the root
// LP and the incumbent callback sees its points (wherefrom 117, no LP
// iteration yet), with the largest block (p0548) at the start's values.
TEST(ComponentsMiplib, BlockDiagonalModelSolvesToTheSum) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::vector<std::string> blocks = {"p0033", "gr4x6", "p0033", "p0548", "egout"};
  std::map<std::string, double> optimum;
  for (const optimal_row &r : read_optimal_tsv(data))
    if (r.set == "miplib") optimum[r.name] = r.optimum();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  VNTLPptr all = VNTcreateprob(env, &st, "blocks");
  double sum = 0, startobj = 0;
  std::vector<double> start;
  int largest0 = 0, largestn = 0;
  for (const std::string &name : blocks) {
    const std::string f = data + "/miplib/" + name + ".mps";
    if (!fs::exists(f)) {
      VNTfreeprob(env, &all);
      VNTcloseVANTO(&env);
      GTEST_SKIP() << "missing " << f;
    }
    VNTLPptr b = VNTcreateprob(env, &st, name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, b, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTgetobjsen(env, b), 1);
    sum += optimum.at(name);
    const int n = VNTgetnumcols(env, b), m = VNTgetnumrows(env, b), r0 = VNTgetnumrows(env, all);
    std::vector<double> rhs(static_cast<size_t>(m)), obj(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    std::string sense(static_cast<size_t>(m), ' '), types(static_cast<size_t>(n), 'C');
    ASSERT_EQ(VNTgetrhs(env, b, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, b, sense.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTnewrows(env, all, m, rhs.data(), sense.data(), nullptr, nullptr), 0);
    ASSERT_EQ(VNTgetobj(env, b, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetlb(env, b, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, b, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, b, types.data(), 0, n - 1), 0);
    {
      // The block's part of the start: its optimum, or for the fixed-charge
      // blocks every integer column at its upper bound.
      VNTLPptr s = VNTcloneprob(env, b, &st);
      ASSERT_NE(s, nullptr);
      if (name == "gr4x6" || name == "egout") {
        std::vector<int> ints;
        for (int j = 0; j < n; ++j)
          if (types[static_cast<size_t>(j)] != 'C') ints.push_back(j);
        std::vector<double> u(ints.size());
        for (size_t k = 0; k < ints.size(); ++k) u[k] = ub[static_cast<size_t>(ints[k])];
        const std::string lu(ints.size(), 'L');
        ASSERT_EQ(VNTchgbds(env, s, int(ints.size()), ints.data(), lu.c_str(), u.data()), 0);
      }
      ASSERT_EQ(VNTmipopt(env, s), 0);
      ASSERT_EQ(VNTgetstat(env, s), VNTMIP_OPTIMAL) << name;
      std::vector<double> xs(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, s, xs.data(), 0, n - 1), 0);
      double zs = 0;
      ASSERT_EQ(VNTgetobjval(env, s, &zs), 0);
      startobj += zs;
      if (n > largestn) largest0 = int(start.size()), largestn = n;
      start.insert(start.end(), xs.begin(), xs.end());
      VNTfreeprob(env, &s);
    }
    int nz = 0, surplus = 0;
    VNTgetcols(env, b, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(-surplus));
    std::vector<double> val(static_cast<size_t>(-surplus));
    ASSERT_EQ(VNTgetcols(env, b, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
    for (int &i : ind) i += r0;
    const int c0 = VNTgetnumcols(env, all);
    ASSERT_EQ(VNTaddcols(env, all, n, nz, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
                         nullptr),
              0);
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = c0 + j;
    ASSERT_EQ(VNTchgctype(env, all, n, idx.data(), types.data()), 0);
    VNTfreeprob(env, &b);
  }
  const fs::path file = fs::temp_directory_path() / ("vanto_blocks_" + std::to_string(::getpid()) + ".mps");
  ASSERT_EQ(VNTwriteprob(env, all, file.c_str(), nullptr), 0);
  VNTfreeprob(env, &all);
  ASSERT_GT(startobj, sum + 1.0);
  const int n = int(start.size());
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  // With presolve the blocks are those of the reduced problem.
  for (const int preind : {1, 0})
  for (const int mode : {-1, 0, 3}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << " presolve " << preind);
    VNTLPptr lp = VNTcreateprob(env, &st, "read");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTgetnumcols(env, lp), n);
    const int beg = 0, effort = VNT_MIPSTART_CHECKFEAS;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, idx.data(), start.data(), &effort, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_COMPONENTS, mode), 0);
    Seen seen;
    seen.n = n;
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, record_incumbent, &seen), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL)
        << VNTgetstat(env, lp);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    // Within the default relative gap.
    EXPECT_NEAR(z, sum, 1e-4 * std::fabs(sum));
    if (preind == 0) {
      int early = 0;
      for (const SeenPoint &p : seen.points) {
        if (p.iterations != 0) continue;
        ++early;
        EXPECT_EQ(p.wherefrom, VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN);
        EXPECT_LT(p.obj, startobj - 1.0);
        EXPECT_GT(p.obj, sum - 1e-6);
        for (int j = largest0; j < largest0 + largestn; ++j)
          ASSERT_EQ(p.x[static_cast<size_t>(j)], start[static_cast<size_t>(j)]) << j;
      }
      if (mode < 0) {
        EXPECT_EQ(early, 0);
      } else {
        EXPECT_GE(early, 1);
      }
    }
    VNTfreeprob(env, &lp);
  }
  fs::remove(file);
  VNTcloseVANTO(&env);
}

}  // namespace
