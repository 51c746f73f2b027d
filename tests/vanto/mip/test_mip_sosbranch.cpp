// SOS branching: the split position, its clamping, the children's fixings,
// and SOS models solved by VNTmipopt under every variable-selection rule.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <random>
#include <vector>

#include "mip/mip_branchchild.h"
#include "mip/mip_node.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_sosscore.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "mip_testutil.h"

namespace {

// A one-set record over columns 0..k-1.
struct oneset {
  char type;
  std::vector<double> wt;
  std::vector<int32_t> ind;
  std::vector<int64_t> beg;
  sosdata rec{};
  oneset(char t, std::vector<double> w) : type(t), wt(std::move(w)) {
    for (size_t k = 0; k < wt.size(); ++k) ind.push_back(int32_t(k));
    beg = {0, int64_t(wt.size())};
    rec.count = 1;
    rec.types = &type;
    rec.beg = beg.data();
    rec.ind = ind.data();
    rec.wt = wt.data();
  }
};

TEST(MipSosBranch, SplitPositions) {
  struct splitcase {
    char type;
    std::vector<double> wt, x;
    int32_t split;
  } cases[] = {
      {'1', {1, 2}, {0.5, 0.5}, 0},             // the 0.5/0.5 split with weights 1, 2
      {'1', {1, 2, 3}, {1, 0, 0}, -1},          // one nonzero: not violated
      {'1', {1, 2, 3, 4}, {0, 0.5, 0.5, 0}, 1},
      {'1', {1, 1, 1, 1}, {0.5, 0, 0, 0.5}, 2},  // ties would put it last: clamped
      {'2', {1, 2, 3}, {0.5, 0.5, 0}, -1},      // two adjacent nonzeros are allowed
      {'2', {1, 2, 3, 4}, {0.5, 0, 0, 0.5}, 1},
      {'2', {1, 2, 3, 4}, {0.5, 0, 0.5, 0}, 1},  // the right child keeps member 1
      {'2', {1, 2, 3, 4}, {1e-12, 0, 0, 1}, -1},  // values within the tolerance count as 0
  };
  for (const splitcase &c : cases) {
    oneset s(c.type, c.wt);
    SCOPED_TRACE(testing::Message() << "type " << c.type << " split " << c.split);
    EXPECT_EQ(mipbr_sos_split(&s.rec, 0, c.x.data(), 1e-9), c.split);
    double viol = -1;
    EXPECT_EQ(mipbr_sos_pick(&s.rec, c.x.data(), 1e-9, &viol, nullptr), c.split < 0 ? -1 : 0);
  }
}

// Each child forces the members outside its side to 0 through the bound on
// the side of 0 the member may leave at the node LP's bounds: 'U' for a
// member at or above 0, 'L' at or below, a fixing 'B' for one of either
// sign, nothing for one already at 0; a member that must stay positive gets
// 'U' 0 (the child is infeasible) rather than a loosened lower bound.
TEST(MipSosBranch, ChildrenForceTheMembersOutsideTheirSideToZero) {
  oneset s('2', {1, 2, 3, 4});
  const std::vector<double> x = {0.5, 0, 0, 0.5};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "sos");
  ASSERT_EQ(st, 0);
  struct entry {
    int32_t col;
    char kind;
    bool operator==(const entry &o) const { return col == o.col && kind == o.kind; }
  };
  auto entries = [](const mipchild &c) {
    std::vector<entry> v;
    for (int32_t i = 0; i < c.bdchg->length; ++i) {
      EXPECT_EQ(c.bdchg->vals[i], 0.0);
      v.push_back({c.bdchg->cols[i], c.bdchg->kinds[i]});
    }
    return v;
  };
  struct bounds_case {
    double lb3, ub3;
    std::vector<entry> left;  // child 'L' fixes positions 2 and 3
  };
  const bounds_case cases[] = {
      {0, 1, {{2, 'U'}, {3, 'U'}}},  {-2, 0, {{2, 'U'}, {3, 'L'}}}, {-1, 1, {{2, 'U'}, {3, 'B'}}},
      {0, 0, {{2, 'U'}}},             {1, 2, {{2, 'U'}, {3, 'U'}}},
  };
  for (const bounds_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "member 3 in [" << c.lb3 << ", " << c.ub3 << "]");
    if (const int n0 = VNTgetnumcols(env, lp); n0 > 0) {
      ASSERT_EQ(VNTdelcols(env, lp, 0, n0 - 1), 0);
    }
    const double lb[4] = {-1, 0, 0, c.lb3}, ub[4] = {1, 1, 1, c.ub3};
    ASSERT_EQ(VNTnewcols(env, lp, 4, nullptr, lb, ub, nullptr, nullptr), 0);
    ASSERT_EQ(prob_complete(env, lp), 0);  // a node LP holds its columns
    mipchild *ch = nullptr;
    int32_t cap = 0, n = 0;
    ASSERT_EQ(mipbr_sos_children(&s.rec, 0, x.data(), 1e-9, "CCCC", lp, 7.0, 0.0, &ch, &cap, &n, nullptr), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ch[0].kind, 'L');
    EXPECT_EQ(ch[1].kind, 'R');
    EXPECT_EQ(ch[0].branchset, 0);
    EXPECT_EQ(ch[0].bound, 7.0);
    EXPECT_EQ(entries(ch[0]), c.left);
    EXPECT_EQ(entries(ch[1]), (std::vector<entry>{{0, 'B'}}));
    mip_children_free(&ch, cap, nullptr);
  }
  // Without a node LP every member is fixed.
  mipchild *ch = nullptr;
  int32_t cap = 0, n = 0;
  ASSERT_EQ(mipbr_sos_children(&s.rec, 0, x.data(), 1e-9, "CCCC", nullptr, 7.0, 0.0, &ch, &cap, &n, nullptr), 0);
  EXPECT_EQ(entries(ch[0]), (std::vector<entry>{{2, 'B'}, {3, 'B'}}));
  mip_children_free(&ch, cap, nullptr);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

class MipSosSolve : public MipEnv {
 protected:
  // Columns with objective, bounds and types; rows as dense coefficient
  // lists; one SOS set over the given members.
  void build(const std::vector<double> &obj, const std::vector<double> &lb, const std::vector<double> &ub,
             const char *types, const std::vector<std::vector<double>> &rows, const std::string &sense,
             const std::vector<double> &rhs, char sostype, const std::vector<int> &members,
             const std::vector<double> &weights) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "sos");
    const int n = int(obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), types, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(add_dense_rows(rows, sense, rhs));
    const int sosbeg = 0;
    const char t[2] = {sostype, 0};
    ASSERT_EQ(VNTaddsos(env, lp, 1, int(members.size()), t, &sosbeg, members.data(), weights.data(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  }
};

TEST_F(MipSosSolve, CraftedModelsUnderEveryRule) {
  struct model {
    const char *name;
    double optimum;
    std::vector<double> solution;
  } models[] = {
      // A choice among options: min -3a - 5b - 4c, 2a + 3b + 2c <= 4, each
      // in [0, 1], at most one nonzero. The relaxation takes b = 1, c = 0.5
      // (-7); the set allows b = 1 alone (-5).
      {"choice", -5.0, {0, 1, 0, 0}},
      // A piecewise-linear cost through (0, 0), (1, 4), (2, 5), (3, 9) with
      // x >= 1.5: the relaxation mixes the points 0 and 2 (3.75); two
      // adjacent points give f(1.5) = 4.5.
      {"piecewise", 4.5, {0, 0.5, 0.5, 0, 1.5}},
      // Binaries whose relaxation is integral but breaks the set: min -x0 -
      // 2 x1 - x2 over an SOS1 of three binaries keeps x1 alone.
      {"binaries", -2.0, {0, 1, 0}},
  };
  for (const model &m : models) {
    for (int varsel : {-1, 1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << m.name << " varsel " << varsel);
      if (lp) VNTfreeprob(env, &lp);
      if (std::string(m.name) == "choice") {
        // The binary d (no cost) makes the model a MIP apart from the set.
        ASSERT_NO_FATAL_FAILURE(build({-3, -5, -4, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, "CCCB", {{2, 3, 2, 0}}, "L", {4},
                                      '1', {0, 1, 2}, {1, 2, 3}));
      } else if (std::string(m.name) == "binaries") {
        ASSERT_NO_FATAL_FAILURE(build({-1, -2, -1}, {0, 0, 0}, {1, 1, 1}, "BBB", {{1, 1, 1}}, "L", {3}, '1', {0, 1, 2},
                                      {1, 2, 3}));
      } else {
        ASSERT_NO_FATAL_FAILURE(build({0, 4, 5, 9, 0}, {0, 0, 0, 0, 1.5}, {1, 1, 1, 1, 3}, "CCCCC",
                                      {{1, 1, 1, 1, 0}, {0, 1, 2, 3, -1}}, "EE", {1, 0}, '2', {0, 1, 2, 3},
                                      {1, 2, 3, 4}));
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, varsel), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, m.optimum, 1e-9);
      std::vector<double> x(m.solution.size());
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], m.solution[j], 1e-9) << j;
    }
  }
}

// An SOS set outside an unbounded relaxation: min -2 a + b over a, b >= 0
// with b - a >= -1 and at most one of them nonzero is -2 (a = 1); the
// relaxation runs off along a = b. Without the row the set leaves a free to
// grow: unbounded. Presolve off and on, one thread and four.
TEST_F(MipSosSolve, UnboundedRelaxation) {
  struct model {
    const char *name;
    bool row;
    bool bounded;
  } models[] = {{"bounded by the set", true, true}, {"unbounded", false, false}};
  for (const model &m : models)
    for (int pre : {0, 1})
      for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << m.name << " presolve " << pre << " threads " << threads);
        if (lp) VNTfreeprob(env, &lp);
        const std::vector<std::vector<double>> rows = m.row ? std::vector<std::vector<double>>{{-1, 1}}
                                                            : std::vector<std::vector<double>>{};
        ASSERT_NO_FATAL_FAILURE(build({-2, 1}, {0, 0}, {1e20, 1e20}, "CC", rows, m.row ? "G" : "",
                                      m.row ? std::vector<double>{-1} : std::vector<double>{}, '1', {0, 1}, {1, 2}));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        if (!m.bounded) {
          EXPECT_TRUE(stat == VNTMIP_UNBOUNDED || stat == VNTMIP_INForUNBD) << "status " << stat;
          continue;
        }
        EXPECT_EQ(stat, VNTMIP_OPTIMAL);
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, -2.0, 1e-9);
        double x[2] = {0, 0};
        ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
        EXPECT_NEAR(x[0], 1.0, 1e-9);
        EXPECT_NEAR(x[1], 0.0, 1e-9);
      }
}

TEST_F(MipSosSolve, PseudoReducedCostEstimates) {
  // Costs 1, 3, 2; the row a + 2 b + 3 c priced at P+ = 0.25; x = (0.5, 0,
  // 0.5) split after the middle member. T = 1, S = -1.5, a = -2: moving the
  // mass onto b costs 3 - 1.5 and leaves the row unchanged; onto c costs
  // 2 - 1.5 and raises the row by 1. Maximising, only the row counts.
  struct estcase {
    int objsen;
    double t, w;
  } cases[] = {{1, 1.5, 0.75}, {-1, 0.0, 0.25}};
  for (const estcase &c : cases) {
    SCOPED_TRACE(c.objsen);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(build({1, 3, 2}, {0, 0, 0}, {1, 1, 1}, "CCC", {{1, 2, 3}}, "L", {10}, '1', {0, 1, 2},
                                  {1, 2, 3}));
    ASSERT_EQ(VNTchgobjsen(env, lp, c.objsen), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    const double x[3] = {0.5, 0, 0.5}, pneg[1] = {0.0}, ppos[1] = {0.25};
    double w1[1], w2[1], t = -1, w = -1;
    mipbr_sos_reduced_estimates(lp, lp->lpdata->sos, 0, x, pneg, ppos, 1e-6, 1, w1, w2, &t, &w, nullptr);
    EXPECT_DOUBLE_EQ(t, c.t);
    EXPECT_DOUBLE_EQ(w, c.w);
  }
}


TEST_F(MipSosSolve, StrongBranchingTrialsOfASet) {
  // The "choice" relaxation: b = 2/3, c = 1 (-22/3), split after b. The
  // 'L' child (c forced to zero) takes b = 1, a = 0.5 (-6.5); the 'R' child
  // (a and b forced to zero) keeps c = 1 (-4).
  // The set is given to the trials alone: the LP stays an LP.
  int st = 0;
  lp = VNTcreateprob(env, &st, "choice");
  const double obj[3] = {-3, -5, -4}, lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1}, val[3] = {2, 3, 2}, rhs = 4;
  const int ind[3] = {0, 1, 2}, beg = 0;
  ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, nullptr, nullptr), 0);
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, "L", &beg, ind, val, nullptr, nullptr), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  oneset sos('1', {1, 2, 3});
  const int32_t set = 0;
  std::vector<double> x(3);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
  const int32_t split = mipbr_sos_split(&sos.rec, 0, x.data(), 1e-6);
  ASSERT_EQ(split, 1);
  double left = 0, right = 0;
  sbargs a;
  a.sos = &sos.rec;
  a.sosset = &set;
  a.sossplit = &split;
  a.soscount = 1;
  a.left = &left;
  a.right = &right;
  a.itlim = 100;
  ASSERT_EQ(mipbr_strongbranch_trials(env, lp, a), 0);
  EXPECT_NEAR(left, -6.5, 1e-9);
  EXPECT_NEAR(right, -4.0, 1e-9);
  // The problem keeps its solution.
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, -22.0 / 3, 1e-9);
}

TEST_F(MipSosSolve, SosPseudoCostRecord) {
  ASSERT_NO_FATAL_FAILURE(build({-3, -5, -4}, {0, 0, 0}, {1, 1, 1}, "CCC", {{2, 3, 2}}, "L", {4}, '1', {0, 1},
                                {1, 2}));
  const int beg = 0, ind[2] = {1, 2};
  const double wt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", &beg, ind, wt, nullptr), 0);
  int st = -1;
  sospseudocosts *main = mipbr_create_sos_pseudocosts(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(mipbr_sos_pseudocosts_count(main), 2);
  EXPECT_EQ(main->lcost[1], SOS_PC_NONE);
  mipbr_sos_pseudocost_update_l(main, 1, 3.0);
  mipbr_sos_pseudocost_update_l(main, 1, 2.0);  // the larger observation stays
  mipbr_sos_pseudocost_update_r(main, 0, 1.5);
  mipbr_sos_pseudocost_update_r(main, 7, 9.0);  // no such set
  EXPECT_EQ(main->lcost[1], 3.0);
  EXPECT_EQ(main->rcost[0], 1.5);
  EXPECT_EQ(main->updates, 3);
  sospseudocosts *worker = mipbr_clone_sos_pseudocosts(env, main, &st);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->updates, 0);
  EXPECT_EQ(worker->lcost[1], 3.0);
  // A worker without observations changes nothing in main.
  mipbr_sos_pseudocosts_merge(main, worker, nullptr);
  EXPECT_EQ(main->updates, 3);
  mipbr_sos_pseudocost_update_l(worker, 0, 4.0);
  mipbr_sos_pseudocost_update_l(worker, 1, 1.0);
  mipbr_sos_pseudocosts_merge(main, worker, nullptr);
  EXPECT_EQ(main->lcost[0], 4.0);
  EXPECT_EQ(main->lcost[1], 3.0);
  EXPECT_EQ(worker->updates, 3);
  EXPECT_EQ(main->updates, 4);
  // Main has seen more: the worker takes main's costs and restarts counting.
  worker->lcost[1] = -5;
  mipbr_sos_pseudocosts_pull(main, worker, nullptr);
  EXPECT_EQ(worker->lcost[1], 3.0);
  EXPECT_EQ(worker->updates, 0);
  mipbr_free_sos_pseudocosts(&worker);
  mipbr_free_sos_pseudocosts(&main);
  EXPECT_EQ(main, nullptr);
  // A problem without sets has no record.
  if (lp) VNTfreeprob(env, &lp);
  make(3);
  EXPECT_EQ(mipbr_create_sos_pseudocosts(env, lp, &st), nullptr);
  EXPECT_EQ(st, 0);
}

// Several SOS1 sets of continuous members in [0, 1] over two knapsack rows,
// solved under rules 2 (pseudo-costs) and 3 (strong branching) and compared
// with the optimum enumerated over the supports; rule 2 leaves observed
// costs in the solver state's record.
TEST_F(MipSosSolve, ChoiceSetsUnderPseudoCostsAndStrongBranching) {
  int observed = 0;
  for (int seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    std::uniform_int_distribution<int> val(1, 9);
    const int nsets = 4, per = 3, n = nsets * per;
    const size_t nn = size_t(n);
    std::vector<double> obj(nn), w1(nn), w2(nn);
    for (int j = 0; j < n; ++j) {
      obj[size_t(j)] = -val(rng);
      w1[size_t(j)] = val(rng);
      w2[size_t(j)] = val(rng);
    }
    const double c1 = 14, c2 = 13;
    // The optimum by enumeration: one member or none per set may be
    // nonzero; the best point on each such support is an LP.
    double best = 0;
    std::vector<int> pick(size_t(nsets), -1);
    int st = 0;
    VNTLPptr sub = VNTcreateprob(env, &st, "support");
    ASSERT_NE(sub, nullptr);
    const std::vector<double> zero(nn, 0.0);
    std::vector<double> ub(nn, 0.0);
    ASSERT_EQ(VNTnewcols(env, sub, n, obj.data(), zero.data(), ub.data(), nullptr, nullptr), 0);
    for (const auto *row : {&w1, &w2}) {
      std::vector<int> ind(nn);
      for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
      const int beg = 0;
      const double rhs = row == &w1 ? c1 : c2;
      ASSERT_EQ(VNTaddrows(env, sub, 0, 1, n, &rhs, "L", &beg, ind.data(), row->data(), nullptr, nullptr), 0);
    }
    std::function<void(int)> walk = [&](int s) {
      if (s == nsets) {
        std::vector<int> idx(nn);
        std::vector<char> lu(nn, 'U');
        for (int j = 0; j < n; ++j) idx[size_t(j)] = j, ub[size_t(j)] = 0;
        for (int t = 0; t < nsets; ++t)
          if (pick[size_t(t)] >= 0) ub[size_t(t * per + pick[size_t(t)])] = 1;
        ASSERT_EQ(VNTchgbds(env, sub, n, idx.data(), lu.data(), ub.data()), 0);
        ASSERT_EQ(VNTlpopt(env, sub), 0);
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, sub, &z), 0);
        best = std::min(best, z);
        return;
      }
      for (int o = -1; o < per; ++o) {
        pick[size_t(s)] = o;
        walk(s + 1);
      }
    };
    walk(0);
    VNTfreeprob(env, &sub);
    // Strong branching on the sets runs on the search's threads (THREADS
    // 4): the trials split into blocks give the values of one thread.
    for (auto [varsel, threads] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{2, 4}, std::pair{3, 4}}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " varsel " << varsel << " threads " << threads);
      if (lp) VNTfreeprob(env, &lp);
      std::vector<int> members(static_cast<size_t>(per));
      std::vector<double> weights(static_cast<size_t>(per));
      for (int k = 0; k < per; ++k) members[size_t(k)] = k, weights[size_t(k)] = k + 1;
      ASSERT_NO_FATAL_FAILURE(build(obj, zero, std::vector<double>(nn, 1.0), std::string(nn, 'C').c_str(), {w1, w2},
                                    "LL", {c1, c2}, '1', members, weights));
      for (int s = 1; s < nsets; ++s) {
        std::vector<int> m(static_cast<size_t>(per));
        for (int k = 0; k < per; ++k) m[size_t(k)] = s * per + k;
        const int beg = 0;
        ASSERT_EQ(VNTaddsos(env, lp, 1, per, "1", &beg, m.data(), weights.data(), nullptr), 0);
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, varsel), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-9);
      const auto *pc = lp->mip && lp->mip->state ? static_cast<const sospseudocosts *>(lp->mip->state->sospseudocosts)
                                                : nullptr;
      ASSERT_NE(pc, nullptr);
      EXPECT_EQ(pc->count, nsets);
      if (varsel == 2 && threads == 1)
        for (int s = 0; s < nsets; ++s) observed += pc->lcost[s] > SOS_PC_NONE || pc->rcost[s] > SOS_PC_NONE;
    }
  }
  EXPECT_GT(observed, 0) << "rule 2 strong-branches sets without costs and records them";
}

}  // namespace
