// Symmetry record, permutation detection through VNTmipopt and orbit
// fixing on small models built through the API.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "symm/symm_detect.h"
#include "symm/symm_orbitfix.h"
#include "symm/symm_patterns.h"
#include "symm/symm_record.h"
#include "symm/symm_search.h"
#include "vanto/vanto.h"

namespace {

using mip_test_models::Milp;

class SymmEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
    lp = VNTcreateprob(env, &st, "symm");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &log, collect), 0);
  }
  void TearDown() override {
    symm_set_test_clock(nullptr);
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *h, const char *msg) { static_cast<std::vector<std::string> *>(h)->push_back(msg); }
  size_t find_line(const std::string &text) const {
    for (size_t k = 0; k < log.size(); ++k)
      if (log[k].find(text) != std::string::npos) return k;
    return std::string::npos;
  }
  // Solves without presolve so that the record stays on lp.
  double solve(int symmetry) {
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, symmetry), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::vector<std::string> log;
};

// Bin packing: items of distinct sizes, nb identical bins of capacity 10.
Milp bin_packing(int nb) {
  const std::vector<double> size = {4, 5, 6, 3, 2, 7};
  const int ni = int(size.size());
  Milp m;
  const int n = ni * nb + nb;  // x(i, b) then y(b)
  m.obj.assign(size_t(n), 0);
  for (int b = 0; b < nb; ++b) m.obj[size_t(ni * nb + b)] = 1;
  m.lb.assign(size_t(n), 0);
  m.ub.assign(size_t(n), 1);
  m.types.assign(size_t(n), 'B');
  for (int i = 0; i < ni; ++i) {
    std::vector<double> r(size_t(n), 0);
    for (int b = 0; b < nb; ++b) r[size_t(i * nb + b)] = 1;
    m.rows.push_back(r);
    m.sense += 'E';
    m.rhs.push_back(1);
  }
  for (int b = 0; b < nb; ++b) {
    std::vector<double> r(size_t(n), 0);
    for (int i = 0; i < ni; ++i) r[size_t(i * nb + b)] = size[size_t(i)];
    r[size_t(ni * nb + b)] = -10;
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(0);
  }
  return m;
}

// Colouring of a graph without automorphisms (6 vertices) with k
// interchangeable colours: x(v, c), then w(c).
Milp colouring(int k) {
  const int nv = 6;
  // A path 0-1-2-3-4 with a vertex 5 on the edge 1-2: the degrees pin
  // every vertex, so the colours are the only symmetry.
  const std::vector<std::pair<int, int>> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 5}, {2, 5}};
  Milp m;
  const int n = nv * k + k;
  m.obj.assign(size_t(n), 0);
  for (int c = 0; c < k; ++c) m.obj[size_t(nv * k + c)] = 1;
  m.lb.assign(size_t(n), 0);
  m.ub.assign(size_t(n), 1);
  m.types.assign(size_t(n), 'B');
  for (int v = 0; v < nv; ++v) {
    std::vector<double> r(size_t(n), 0);
    for (int c = 0; c < k; ++c) r[size_t(v * k + c)] = 1;
    m.rows.push_back(r);
    m.sense += 'E';
    m.rhs.push_back(1);
  }
  for (auto [u, v] : edges)
    for (int c = 0; c < k; ++c) {
      std::vector<double> r(size_t(n), 0);
      r[size_t(u * k + c)] = 1;
      r[size_t(v * k + c)] = 1;
      r[size_t(nv * k + c)] = -1;
      m.rows.push_back(r);
      m.sense += 'L';
      m.rhs.push_back(0);
    }
  return m;
}

// ---- record ----------------------------------------------------------------------------
TEST_F(SymmEnv, RecordLayoutOverlapAndSkip) {
  Milp m;
  m.obj.assign(8, 1);
  m.lb.assign(8, 0);
  m.ub.assign(8, 1);
  m.types.assign(8, 'B');
  m.rows = {std::vector<double>(8, 1), std::vector<double>(8, 1)};
  m.sense = "LG";
  m.rhs = {3, 1};
  ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
  int32_t a[] = {0, 1, 2, 3, 4, 5}, b[] = {6, 7}, c[] = {1, 6};
  symmstructure s2{0, 2, 1, c, nullptr}, skipped{1, 2, 1, b, &s2}, s1{0, 2, 1, b, nullptr}, s0{0, 3, 2, a, &s1};
  // No shared column: scratch sized by the largest block count.
  ASSERT_EQ(symm_record_create(env, lp, &s0, 2, 8), 0);
  const symmetryinfo *r = symm_record_of(lp);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->overlap, 0);
  EXPECT_EQ(r->maxblocks, 3);
  EXPECT_EQ(r->blocktotal, 5);
  EXPECT_EQ(r->colmark, nullptr);
  EXPECT_EQ(r->start[1], 6);
  EXPECT_EQ(r->start[2], 8);
  EXPECT_EQ(r->firstblock[1], 3);
  EXPECT_EQ(r->entries[2 * 2 + 1], 5);  // block 2, position 1
  EXPECT_EQ(r->colstart[6], 6);
  EXPECT_EQ(r->bycol[r->colstart[6]], 1);
  EXPECT_EQ(symm_has_symmetry(r), 1);
  // Column 1 in two structures (the skipped element counts for nothing):
  // overlap, column-sized scratch and marks, groups in descending order.
  s0.next = &skipped;
  ASSERT_EQ(symm_record_create(env, lp, &s0, 2, 8), 0);
  r = symm_record_of(lp);
  EXPECT_EQ(r->overlap, 1);
  ASSERT_NE(r->colmark, nullptr);
  EXPECT_EQ(r->colstart[2] - r->colstart[1], 2);
  EXPECT_EQ(r->bycol[r->colstart[1]], 1);
  EXPECT_EQ(r->bycol[r->colstart[1] + 1], 0);
  // A deep copy, and a copy that cannot be allocated.
  symmetryinfo *cp = nullptr;
  ASSERT_EQ(symm_copy(r, &cp, nullptr), 0);
  ASSERT_NE(cp, nullptr);
  EXPECT_NE(cp->entries, r->entries);
  EXPECT_EQ(std::vector<int32_t>(cp->bycol, cp->bycol + 8), std::vector<int32_t>(r->bycol, r->bycol + 8));
  symm_free_copy(&cp);
  EXPECT_EQ(cp, nullptr);
  mem_test_fail_at(5);
  const int st = symm_copy(r, &cp, nullptr);
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  EXPECT_EQ(cp, nullptr);
  // No structure: a record without arrays that still marks detection done.
  ASSERT_EQ(symm_record_create(env, lp, nullptr, 0, 0), 0);
  r = symm_record_of(lp);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(symm_has_symmetry(r), 0);
  EXPECT_EQ(r->entries, nullptr);
  // The symmetric rows 1 <= x0 + ... + x7 <= 3 are not searched again.
  ASSERT_EQ(symm_driver_detect(env, lp, nullptr), 0);
  EXPECT_EQ(symm_record_of(lp), r);
  EXPECT_EQ(symm_has_symmetry(r), 0);
  symm_free(lp->mip);
  ASSERT_EQ(symm_driver_detect(env, lp, nullptr), 0);
  EXPECT_EQ(symm_has_symmetry(symm_record_of(lp)), 1);
  ASSERT_EQ(symm_record_create(env, lp, nullptr, 0, 0), 0);
  r = symm_record_of(lp);
  ASSERT_EQ(symm_copy(r, &cp, nullptr), 0);
  EXPECT_EQ(cp->nstruct, 0);
  EXPECT_EQ(cp->start, nullptr);
  symm_free_copy(&cp);
  EXPECT_EQ(symm_copy(nullptr, &cp, nullptr), 0);
  EXPECT_EQ(cp, nullptr);
}

// ---- detection ---------------------------------------------------------------------------
TEST_F(SymmEnv, BinPackingBinsAreInterchangeable) {
  ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(4)), 0);
  const double z0 = solve(0);
  EXPECT_EQ(symm_record_of(lp), nullptr);
  EXPECT_NEAR(z0, 3.0, 1e-9);
  // A changed bound drops the solved state; detection runs at -1.
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  int st = 0;
  lp = VNTcreateprob(env, &st, "symm");
  ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(4)), 0);
  EXPECT_NEAR(solve(-1), z0, 1e-9);
  const symmetryinfo *r = symm_record_of(lp);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->nstruct, 1);
  EXPECT_EQ(r->nblocks[0], 4);  // the four bins
  EXPECT_EQ(r->blocklen[0], 7);  // six items and the bin's own column
  EXPECT_EQ(symm_last_detect_stats(env).rejected, 0);
  // A second detection is not run while the record stands.
  EXPECT_EQ(symm_driver_detect(env, lp, nullptr), 0);
  EXPECT_EQ(symm_record_of(lp), r);
  // A priority order or an SOS set drops it.
  const int ind[] = {0}, pri[] = {1};
  ASSERT_EQ(VNTcopyorder(env, lp, 1, ind, pri, nullptr), 0);
  EXPECT_EQ(symm_record_of(lp), nullptr);
  EXPECT_EQ(symm_driver_detect(env, lp, nullptr), 0);
  ASSERT_NE(symm_record_of(lp), nullptr);
  const char type = '1';
  const int beg = 0, sind[] = {0, 1};
  const double wt[] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &beg, sind, wt, nullptr), 0);
  EXPECT_EQ(symm_record_of(lp), nullptr);
}

TEST_F(SymmEnv, ColouringGroupLineFollowsAProgressLine) {
  ASSERT_EQ(mip_test_models::load_milp(env, lp, colouring(7)), 0);
  // A clock that moves a minute at every reading.
  symm_set_test_clock([](const vntenv *) {
    static double t = 0;
    return t += 60.0;
  });
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(symm_detect_permutations(env, lp, nullptr), 0);
  const size_t progress = find_line("Symmetry detection still in progress.");
  const size_t found = find_line("Found 5040 symmetric permutations.");
  ASSERT_NE(progress, std::string::npos);
  ASSERT_NE(found, std::string::npos);
  EXPECT_LT(progress, found);
  ASSERT_TRUE(symm_has_symmetry(symm_record_of(lp)));
  EXPECT_EQ(symm_record_of(lp)->nblocks[0], 7);
  // Without the slow clock nothing is printed; the optimum is the same
  // with and without symmetry handling.
  symm_set_test_clock(nullptr);
  log.clear();
  symm_free(lp->mip);
  const double z = solve(-1);
  EXPECT_EQ(find_line("symmetric permutations"), std::string::npos);
  EXPECT_EQ(find_line("Symmetry detection"), std::string::npos);
  EXPECT_NEAR(z, 3.0, 1e-9);
  // Off, orbit fixing, and the bounds of the solver state: the same optimum.
  for (int symmetry : {0, 4, 5}) {
    SCOPED_TRACE(symmetry);
    ASSERT_EQ(mip_test_models::load_milp(env, lp, colouring(7)), 0);
    EXPECT_NEAR(solve(symmetry), z, 1e-9);
    EXPECT_EQ(symm_record_of(lp) != nullptr, symmetry != 0);
  }
}

TEST(SymmGroupLine, IntegerAndMantissaForms) {
  char buf[128];
  symm_group_line(std::log(5040.0), buf, int(sizeof buf));
  EXPECT_STREQ(buf, "Found 5040 symmetric permutations.\n");
  symm_group_line(std::log(3.6e7), buf, int(sizeof buf));
  EXPECT_STREQ(buf, "Found 3.600000e+7 symmetric permutations.\n");
  symm_group_line(0.0, buf, int(sizeof buf));
  EXPECT_STREQ(buf, "");
}

// Two columns that differ only in objective (or type) and a third one.
struct pairmodel {
  double obj1;
  char type1;
  bool symmetric;
};

TEST_F(SymmEnv, ObjectiveToleranceAndTypesDecideSymmetry) {
  const pairmodel cases[] = {{1.0, 'B', true}, {1.0 + 5e-11, 'B', true}, {1.0 + 2e-10, 'B', false}, {1.0, 'I', false}};
  for (const pairmodel &c : cases) {
    SCOPED_TRACE(c.obj1);
    SCOPED_TRACE(c.type1);
    Milp m;
    m.obj = {1.0, c.obj1, 3.0};
    m.lb = {0, 0, 0};
    m.ub = {1, 1, 1};
    m.types = std::string("B") + c.type1 + "B";
    m.rows = {{1, 1, 0}, {1, 1, 1}};
    m.sense = "LG";
    m.rhs = {1, 1};
    if (symm_record_of(lp)) symm_free(lp->mip);
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    ASSERT_EQ(symm_detect_permutations(env, lp, nullptr), 0);
    ASSERT_NE(symm_record_of(lp), nullptr);
    EXPECT_EQ(symm_has_symmetry(symm_record_of(lp)), c.symmetric ? 1 : 0);
  }
}

TEST_F(SymmEnv, ColumnPermutationCheckedAgainstRows) {
  // x0 + x1 <= 1, x2 + x3 <= 1: swapping the rows' columns pairwise maps
  // the problem onto itself, exchanging x1 and x2 alone does not, though
  // every column and row looks alike.
  Milp m;
  m.obj.assign(4, 1);
  m.lb.assign(4, 0);
  m.ub.assign(4, 1);
  m.types = "BBBB";
  m.rows = {{1, 1, 0, 0}, {0, 0, 1, 1}};
  m.sense = "LL";
  m.rhs = {1, 1};
  ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
  EXPECT_TRUE(symm_check_column_perm(env, lp, {2, 3, 0, 1}));
  EXPECT_TRUE(symm_check_column_perm(env, lp, {1, 0, 2, 3}));
  EXPECT_FALSE(symm_check_column_perm(env, lp, {0, 2, 1, 3}));
}

TEST_F(SymmEnv, SosSetsInTheGraphAndTheCheck) {
  // Four identical columns in x0 + x1 + x2 + x3 <= 3 and one SOS of type
  // 2 over them: reversing the order keeps the set, exchanging two
  // neighbours does not; as type 1 any exchange keeps it.
  for (char type : {'2', '1'}) {
    Milp m;
    m.obj.assign(4, 1);
    m.lb.assign(4, 0);
    m.ub.assign(4, 1);
    m.types = "CCCC";
    m.rows = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    m.sense = "LG";
    m.rhs = {3, 0};
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    EXPECT_TRUE(symm_check_column_perm(env, lp, {1, 0, 2, 3}));
    const int beg = 0, ind[] = {0, 1, 2, 3};
    const double wt[] = {1, 2, 3, 4};
    ASSERT_EQ(VNTaddsos(env, lp, 1, 4, &type, &beg, ind, wt, nullptr), 0);
    EXPECT_TRUE(symm_check_column_perm(env, lp, {3, 2, 1, 0})) << type;
    EXPECT_EQ(symm_check_column_perm(env, lp, {1, 0, 2, 3}), type == '1') << type;
  }
  // A type 1 set over x0, x1, x2 maps onto itself under an exchange inside
  // it, not under one that moves a member out of it; a set that names x0
  // twice is not kept by the exchange of x0 and x1.
  struct sosCase {
    std::vector<int> members;
    std::vector<int32_t> perm;
    bool kept;
  };
  for (const sosCase &c : {sosCase{{0, 1, 2}, {2, 1, 0, 3}, true}, sosCase{{0, 1, 2}, {3, 1, 2, 0}, false},
                           sosCase{{0, 1, 2}, {1, 0, 3, 2}, false}}) {
    Milp m;
    m.obj.assign(4, 1);
    m.lb.assign(4, 0);
    m.ub.assign(4, 1);
    m.types = "CCCC";
    m.rows = {{1, 1, 1, 1}};
    m.sense = "L";
    m.rhs = {3};
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    const char type = '1';
    const int beg = 0;
    const std::vector<double> wt = {1, 2, 3};
    ASSERT_EQ(VNTaddsos(env, lp, 1, 3, &type, &beg, c.members.data(), wt.data(), nullptr), 0);
    EXPECT_EQ(symm_check_column_perm(env, lp, c.perm), c.kept) << c.members[1] << " " << c.perm[0];
  }
  // Bin packing with an SOS of type 1 on items 0 and 1 of each bin: the
  // bins stay interchangeable. With the set on bin 0 alone, bin 0 is apart
  // and the other three form the structure; the optimum is unchanged.
  const int nb = 4;
  for (bool everybin : {true, false}) {
    SCOPED_TRACE(everybin ? "every bin" : "bin 0");
    double z[2] = {0, 0};
    for (int symmetry : {0, -1}) {
      ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(nb)), 0);
      for (int b = 0; b < (everybin ? nb : 1); ++b) {
        const char type = '1';
        const int beg = 0, ind[] = {0 * nb + b, 1 * nb + b};
        const double wt[] = {1, 2};
        ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &beg, ind, wt, nullptr), 0);
      }
      z[symmetry ? 1 : 0] = solve(symmetry);
    }
    EXPECT_NEAR(z[1], z[0], 1e-9);
    const symmetryinfo *r = symm_record_of(lp);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nstruct, 1);
    EXPECT_EQ(r->nblocks[0], everybin ? 4 : 3);
    EXPECT_EQ(r->blocklen[0], 7);
    EXPECT_EQ(symm_last_detect_stats(env).rejected, 0);
    if (!everybin) {
      for (int64_t e = 0; e < r->nentries; ++e) EXPECT_NE(r->entries[e] % nb, 0) << r->entries[e];
    }
  }
}

// ---- orbit fixing ---------------------------------------------------------------------------
struct orbitcase {
  const char *name;
  char sense;
  double rhs;
  bool withlp;
  std::vector<double> lb, ub;  // expected bounds
};

TEST_F(SymmEnv, OrbitFixingOnFiveInterchangeableBinaries) {
  // LP values: x0 largest, then x2, x3, x4, x1.
  const double x[] = {0.9, 0.1, 0.5, 0.3, 0.2};
  const std::vector<orbitcase> cases = {
      {"<= 2", 'L', 2, true, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}},
      {"= 2", 'E', 2, true, {1, 0, 1, 0, 0}, {1, 0, 1, 0, 0}},
      {"= 6", 'E', 6, true, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
      {">= 4", 'G', 4, true, {1, 0, 1, 1, 1}, {1, 1, 1, 1, 1}},
      {"<= 2 without LP", 'L', 2, false, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},
  };
  for (const orbitcase &c : cases) {
    SCOPED_TRACE(c.name);
    Milp m;
    m.obj.assign(5, 1);
    m.lb.assign(5, 0);
    m.ub.assign(5, 1);
    m.types = "BBBBB";
    m.rows = {{1, 1, 1, 1, 1}};
    m.sense = std::string(1, c.sense);
    m.rhs = {c.rhs};
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    int32_t blocks[] = {0, 1, 2, 3, 4};
    symmstructure s{0, 5, 1, blocks, nullptr};
    ASSERT_EQ(symm_record_create(env, lp, &s, 1, 5), 0);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    mipstate *state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(symm_fix_by_orbits(env, lp, state, symm_record_of(lp), c.withlp ? x : nullptr), 0);
    EXPECT_EQ(std::vector<double>(state->globallb, state->globallb + 5), c.lb);
    EXPECT_EQ(std::vector<double>(state->globalub, state->globalub + 5), c.ub);
  }
}

}  // namespace

// ---- symmetric patterns ---------------------------------------------------------------------
namespace {

// Two interchangeable binaries x0, x1 in x0 + x1 <= 1, and ten continuous
// columns with distinct bounds, each alone in a row y <= 5 of its own.
Milp two_singletons() {
  Milp m;
  m.obj.assign(12, 1);
  m.lb.assign(12, 0);
  m.ub = {1, 1};
  m.types = "BB";
  m.rows.push_back(std::vector<double>(12, 0));
  m.rows[0][0] = m.rows[0][1] = 1;
  m.sense = "L";
  m.rhs = {1};
  for (int k = 2; k < 12; ++k) {
    m.ub.push_back(k);
    m.types += 'C';
    std::vector<double> r(12, 0);
    r[size_t(k)] = 1;
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(5);
  }
  return m;
}

// Six identical machines, each taking jobs of weight 4, 5 and 6 (profit
// 4, 5 and 6.5) within capacity 10, maximized; at least seven jobs placed.
Milp machines() {
  Milp m;
  const int nb = 6;
  const double w[3] = {4, 5, 6}, p[3] = {4, 5, 6.5};
  std::vector<double> all(3 * nb, 1.0);
  for (int b = 0; b < nb; ++b) {
    std::vector<double> r(3 * nb, 0);
    for (int i = 0; i < 3; ++i) {
      m.obj.push_back(p[i]);
      r[size_t(3 * b + i)] = w[i];
    }
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(10);
  }
  m.rows.push_back(all);
  m.sense += 'G';
  m.rhs.push_back(7);
  m.lb.assign(3 * nb, 0);
  m.ub.assign(3 * nb, 1);
  m.types.assign(3 * nb, 'B');
  m.objsen = -1;
  return m;
}

}  // namespace

TEST_F(SymmEnv, PatternOfTwoSingleColumnsTightensABound) {
  ASSERT_EQ(mip_test_models::load_milp(env, lp, two_singletons()), 0);
  int out = -1;
  ASSERT_EQ(symm_find_patterns(env, lp, &out), 0);
  EXPECT_EQ(out, 1);
  double ub[2] = {0, 0};
  ASSERT_EQ(VNTgetub(env, lp, ub, 0, 1), 0);
  EXPECT_EQ(ub[0], 0.0);  // floor(1/2 + 1e-6)
  EXPECT_EQ(ub[1], 1.0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 11);
  // Too small for patterns: 11 columns.
  Milp small = two_singletons();
  small.obj.pop_back(), small.lb.pop_back(), small.ub.pop_back(), small.types.pop_back();
  for (auto &r : small.rows) r.pop_back();
  small.rows.pop_back(), small.sense.pop_back(), small.rhs.pop_back();
  ASSERT_EQ(mip_test_models::load_milp(env, lp, small), 0);
  ASSERT_EQ(symm_find_patterns(env, lp, &out), 0);
  EXPECT_EQ(out, 0);
}

TEST_F(SymmEnv, PatternsOrderBlocksAndFillTheRecord) {
  // The row met by all machines changes no bound: the six blocks are
  // ordered by five rows x - y <= 0 on one position.
  ASSERT_EQ(mip_test_models::load_milp(env, lp, machines()), 0);
  int out = -1;
  ASSERT_EQ(symm_find_patterns(env, lp, &out), 0);
  EXPECT_EQ(out, 2);
  ASSERT_EQ(VNTgetnumrows(env, lp), 7 + 5);
  for (int i = 7; i < 12; ++i) {
    int cnt = 0, beg = 0, surplus = 0, ind[2] = {0, 0};
    double val[2] = {0, 0}, rhs = 1;
    char sense = 'G';
    ASSERT_EQ(VNTgetrows(env, lp, &cnt, &beg, ind, val, 2, &surplus, i, i), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, &rhs, i, i), 0);
    ASSERT_EQ(VNTgetsense(env, lp, &sense, i, i), 0);
    EXPECT_EQ(cnt, 2);
    EXPECT_EQ(val[0] + val[1], 0.0);
    EXPECT_EQ(rhs, 0.0);
    EXPECT_EQ(sense, 'L');
  }
  // The optimum with the ordering rows, and under SYMMETRY 2 the record.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 63.0, 1e-9);
  ASSERT_EQ(mip_test_models::load_milp(env, lp, machines()), 0);
  EXPECT_NEAR(solve(2), 63.0, 1e-9);
  const symmetryinfo *r = symm_record_of(lp);
  ASSERT_TRUE(symm_has_symmetry(r));
  EXPECT_EQ(r->nblocks[0], 6);
  EXPECT_EQ(r->blocklen[0], 3);
}

TEST_F(SymmEnv, PatternsInThePresolveOfAMip) {
  // Bin packing through VNTpresolve under SYMMETRY 1: the message, the
  // reduced problem, and the optimum of the solve.
  ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(4)), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_MESSAGES, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_NE(find_line("One symmetric pattern found."), std::string::npos);
  ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(4)), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 3.0, 1e-9);
}

// nb identical machines, each taking items of weights w (profits p) within
// capacity cap, maximized; at least `atleast` items placed and a total
// weight of at most `total` over all machines. Big enough that presolve
// keeps the problem.
Milp machine_shop(int nb, const std::vector<double> &w, const std::vector<double> &p, double cap, double atleast,
                  double total) {
  Milp m;
  const int ni = int(w.size());
  std::vector<double> all(size_t(ni * nb), 1.0), wall(size_t(ni * nb), 0);
  for (int b = 0; b < nb; ++b) {
    std::vector<double> r(size_t(ni * nb), 0);
    for (int i = 0; i < ni; ++i) {
      m.obj.push_back(p[size_t(i)]);
      r[size_t(ni * b + i)] = w[size_t(i)];
      wall[size_t(ni * b + i)] = w[size_t(i)];
    }
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(cap);
  }
  m.rows.push_back(all);
  m.sense += 'G';
  m.rhs.push_back(atleast);
  m.rows.push_back(wall);
  m.sense += 'L';
  m.rhs.push_back(total);
  m.lb.assign(size_t(ni * nb), 0);
  m.ub.assign(size_t(ni * nb), 1);
  m.types.assign(size_t(ni * nb), 'B');
  m.objsen = -1;
  return m;
}

TEST_F(SymmEnv, OrderingRowsInTheReducedProblem) {
  // Five machines of five items: presolve keeps all 7 rows and 25 columns,
  // the pattern of five blocks gains four rows x - y <= 0 between the
  // same position of neighbouring blocks.
  const Milp shop = machine_shop(5, {3, 4, 5, 6, 7}, {3.5, 4.2, 5.1, 6.3, 7.2}, 13, 9, 55);
  ASSERT_EQ(mip_test_models::load_milp(env, lp, shop), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_MESSAGES, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  const size_t found = find_line("One symmetric pattern found.");
  ASSERT_NE(found, std::string::npos);
  // The finish prints the sizes again once rows were added.
  ASSERT_LT(found + 1, log.size());
  EXPECT_NE(log[found + 1].find("Reduced MIP has 11 rows, 25 columns"), std::string::npos) << log[found + 1];
  ASSERT_EQ(VNTgetnumcols(env, red), 25);
  ASSERT_EQ(VNTgetnumrows(env, red), 11);
  int position = -1;
  for (int i = 7; i < 11; ++i) {
    int cnt = 0, beg = 0, surplus = 0, ind[3] = {0, 0, 0};
    double val[3] = {0, 0, 0}, rhs = 1;
    char sense = 'G';
    ASSERT_EQ(VNTgetrows(env, red, &cnt, &beg, ind, val, 3, &surplus, i, i), 0);
    ASSERT_EQ(VNTgetrhs(env, red, &rhs, i, i), 0);
    ASSERT_EQ(VNTgetsense(env, red, &sense, i, i), 0);
    ASSERT_EQ(cnt, 2);
    EXPECT_EQ(sense, 'L');
    EXPECT_EQ(rhs, 0.0);
    const int x = val[0] > 0 ? ind[0] : ind[1], y = val[0] > 0 ? ind[1] : ind[0];
    EXPECT_EQ(std::fabs(val[0]), 1.0);
    EXPECT_EQ(val[0] + val[1], 0.0);
    // Block i - 7 against block i - 6 at one position for all rows.
    EXPECT_EQ(x / 5, i - 7);
    EXPECT_EQ(y, x + 5);
    if (position < 0) position = x % 5;
    EXPECT_EQ(x % 5, position);
  }
  // The ordering keeps the optimum.
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double z1 = 0, z0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z1), 0);
  ASSERT_EQ(mip_test_models::load_milp(env, lp, shop), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &z0), 0);
  EXPECT_NEAR(z1, z0, 1e-9);
}

TEST_F(SymmEnv, OrbitFixingAtSymmetry4UsesTheRootLp) {
  // max x1 + ... + x5 over five interchangeable binaries with
  // x1 + ... + x5 <= rhs. At rhs 2 the root LP puts two columns at 1 and
  // three at 0: the three forced to 0 are there already, nothing is fixed
  // (without LP values three would be). At rhs 2.5 one column is at 0.5:
  // the three columns with the smallest root values are fixed at 0, and
  // the optimum lies on the two left open.
  for (double rhs : {2.0, 2.5}) {
    SCOPED_TRACE(rhs);
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
    int st = 0;
    lp = VNTcreateprob(env, &st, "orbits");
    Milp m;
    m.obj.assign(5, 1);
    m.lb.assign(5, 0);
    m.ub.assign(5, 1);
    m.types = "BBBBB";
    m.rows = {std::vector<double>(5, 1), std::vector<double>(5, 1)};
    m.sense = "LG";
    m.rhs = {rhs, 1};
    m.objsen = -1;
    ASSERT_EQ(mip_test_models::load_milp(env, lp, m), 0);
    EXPECT_NEAR(solve(4), 2.0, 1e-9);
    ASSERT_TRUE(symm_has_symmetry(symm_record_of(lp)));
    double x[5];
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 4), 0);
    const mipstate *s = lp->mip->state;
    int fixed = 0;
    for (int j = 0; j < 5; ++j) {
      // Orbit fixing raises no lower bound. The incumbent-based bounds may,
      // once the optimum is the incumbent, fix a column of it at 1.
      if (s->globallb[j] != 0.0) {
        EXPECT_EQ(s->globallb[j], 1.0) << j;
        EXPECT_NEAR(x[j], 1.0, 1e-9) << j;
      }
      if (s->globalub[j] == 0.0) {
        ++fixed;
      } else if (rhs != 2.0) {
        EXPECT_NEAR(x[j], 1.0, 1e-9) << j;
      }
    }
    EXPECT_EQ(fixed, rhs == 2.0 ? 0 : 3);
  }
}

TEST_F(SymmEnv, NoProgressLinesAfterARestart) {
  // Bin packing with seven bins, presolved again after its root (no cuts
  // or heuristics to settle the root): detection runs in both passes under
  // a clock that moves a minute at every reading, but only the first pass
  // prints the progress line and the group line.
  ASSERT_EQ(mip_test_models::load_milp(env, lp, bin_packing(7)), 0);
  symm_set_test_clock([](const vntenv *) {
    static double t = 0;
    return t += 60.0;
  });
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 3), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVE_MESSAGES, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, -1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const size_t again = find_line("Repeating presolve.");
  ASSERT_NE(again, std::string::npos);
  // The second pass's detection ran (the statistics are of the last one).
  EXPECT_EQ(symm_last_detect_stats(env).ran, 1);
  std::vector<size_t> progress, found;
  for (size_t k = 0; k < log.size(); ++k) {
    if (log[k].find("Symmetry detection still in progress.") != std::string::npos) progress.push_back(k);
    if (log[k].find("Found 5040 symmetric permutations.") != std::string::npos) found.push_back(k);
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.back(), again);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LT(found[0], again);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 3.0, 1e-9);
}

// Bin packing of n items of sizes 1 to n into n identical bins of
// capacity n, built row by row: x(i, b), then y(b).
void load_sparse_bin_packing(VNTENVptr env, VNTLPptr lp, int n) {
  const int nx = n * n;
  std::vector<double> obj(size_t(nx + n), 0.0), lb(size_t(nx + n), 0.0), ub(size_t(nx + n), 1.0);
  for (int b = 0; b < n; ++b) obj[size_t(nx + b)] = 1.0;
  const std::string types(size_t(nx + n), 'B');
  ASSERT_EQ(VNTnewcols(env, lp, nx + n, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
  const int beg = 0;
  std::vector<int> ind;
  std::vector<double> val;
  for (int i = 0; i < n; ++i) {
    ind.clear();
    for (int b = 0; b < n; ++b) ind.push_back(i * n + b);
    val.assign(size_t(n), 1.0);
    const double rhs = 1;
    const char sense = 'E';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, n, &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
  }
  for (int b = 0; b < n; ++b) {
    ind.clear();
    val.clear();
    for (int i = 0; i < n; ++i) ind.push_back(i * n + b), val.push_back(double(i + 1));
    ind.push_back(nx + b), val.push_back(-double(n));
    const double rhs = 0;
    const char sense = 'L';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, n + 1, &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
  }
}

// A tick limit that falls inside detection stops it there: in the
// refinement of the initial partition (a few per cent of the work), in the
// search, and in the building of the structures from the generators (the
// last tenth); the limit's status comes back, no record is made, and the
// ticks beyond the limit are a small share of the work. Without a limit the
// n bins are found interchangeable.
TEST_F(SymmEnv, TickLimitStopsDetectionInEachOfItsSteps) {
  constexpr int n = 200;
  load_sparse_bin_packing(env, lp, n);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SYMMETRY, -1), 0);
  const uint64_t t0 = env_clock(env)->count;
  ASSERT_EQ(symm_detect_permutations(env, lp, nullptr), 0);
  const uint64_t whole = env_clock(env)->count - t0;
  const symmetryinfo *r = symm_record_of(lp);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->nstruct, 1);
  EXPECT_EQ(r->nblocks[0], n);
  for (const double share : {0.02, 0.5, 0.96}) {
    SCOPED_TRACE(share);
    symm_free(lp->mip);
    const uint64_t limit = uint64_t(share * double(whole));
    ASSERT_EQ(env_push_limits_with(env, LIMIT_NONE_TIME, util_ticks_to_units(limit)), 0);
    const uint64_t t1 = env_clock(env)->count;
    EXPECT_EQ(symm_detect_permutations(env, lp, nullptr), VNTMIP_DETTIME_LIM_INFEAS);
    const uint64_t used = env_clock(env)->count - t1;
    env_pop_limits(env);
    EXPECT_EQ(symm_record_of(lp), nullptr);
    EXPECT_LT(used, limit + whole / 100);
  }
}
