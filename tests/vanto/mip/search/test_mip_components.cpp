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
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_state.h"
#include "mip/mip_testutil.h"
#include "optimal_tsv.h"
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
    struct Row {
      std::vector<int> ind;
      std::vector<double> val;
      char sense;
      double rhs;
    };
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
    for (const Model::Row &r : m.rows) {
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(),
                           nullptr, nullptr),
                0);
    }
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // The solver state and node LP of a search on lp, as the root has them.
  void prepare() {
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mip_state_setup_search(env, lp, state), 0);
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
  EXPECT_EQ(mip_components_solve(env, lp, state, 0, 0, nullptr), 103);
  for (const int preind : {0, 1}) {
    SCOPED_TRACE(preind);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), 103);
  }
}

// Copies of small MIPLIB models side by side, written as one MPS file and
// read back: hidden 2092 at -1, 0 and 3 reach the sum of their optima.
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
  double sum = 0;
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
  // With presolve the blocks are those of the reduced problem.
  for (const int preind : {1, 0})
  for (const int mode : {-1, 0, 3}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << " presolve " << preind);
    VNTLPptr lp = VNTcreateprob(env, &st, "read");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, 2092, mode), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(VNTgetstat(env, lp) == 101 || VNTgetstat(env, lp) == 102) << VNTgetstat(env, lp);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    // Within the default relative gap.
    EXPECT_NEAR(z, sum, 1e-4 * std::fabs(sum));
    VNTfreeprob(env, &lp);
  }
  fs::remove(file);
  VNTcloseVANTO(&env);
}

}  // namespace
