// Union-find of affine column relations and the reversible value array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "genc/ind_presolve.h"
#include "genc/ind_set.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "presolve/pre_unpresolve.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

class AggEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    mippre_free_aggregation(&uf);
    if (env) VNTcloseVANTO(&env);
  }
  void make(int32_t n) {
    ASSERT_EQ(mippre_create_aggregation(&uf, n, n, nullptr), 0);
    lb.assign(size_t(n), -10);
    ub.assign(size_t(n), 10);
  }
  int join(const char *ctype, int32_t j, int32_t k, double a, double b) {
    return mippre_aggregation_join(env, uf, ctype, j, k, lb.data(), ub.data(), a, b);
  }
  vntenv *env = nullptr;
  aggunionfind *uf = nullptr;
  std::vector<double> lb, ub;
};

TEST_F(AggEnv, ChainComposesAndSelfJoinChangesNothing) {
  make(5);
  // x1 = 2 x2 + 1, x2 = 2 x3 + 1, x3 = 2 x4 + 1
  for (int32_t j = 1; j <= 3; ++j) ASSERT_EQ(join("CCCCC", j, j + 1, 2, 1), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 3);
  ASSERT_EQ(join("CCCCC", 1, 1, 1, 0), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 3);
  for (int32_t j = 0; j < 5; ++j) {
    EXPECT_EQ(lb[size_t(j)], -10);
    EXPECT_EQ(ub[size_t(j)], 10);
  }
  // Path halving of the two finds linked column 1 straight to the root.
  EXPECT_EQ(uf->parent[1], 4);
  EXPECT_DOUBLE_EQ(uf->scale[1], 8);
  EXPECT_DOUBLE_EQ(uf->offset[1], 7);
  double m = 1, s = 0;
  EXPECT_EQ(mippre_aggregation_find(uf, 2, &m, &s, nullptr), 4);
  EXPECT_DOUBLE_EQ(m, 4);
  EXPECT_DOUBLE_EQ(s, 3);
  EXPECT_EQ(mippre_aggregation_joins(nullptr), 0);
}

// Relations that close a cycle or whose side vanishes become fixings.
TEST_F(AggEnv, CyclesAndVanishingSidesFix) {
  struct Case {
    const char *name;
    char type;
    double a1, b1;  // x0 = a1 x1 + b1 (skipped when a1 is 0)
    double a2, b2;  // then x1 = a2 x0 + b2
    double lb1, ub1;
  };
  const Case cases[] = {
      {"x0 = 2x1, x1 = x0 + 3: x1 = -3 (continuous)", 'C', 2, 0, 1, 3, -3, -3},
      {"same on an integer column", 'I', 2, 0, 1, 3, -3, -3},
      {"integer at 2.5 gets crossing bounds", 'I', 0, 0, 0, 2.5, 3, 2},
      {"integer at 2.999995 is fixed at 3", 'I', 0, 0, 0, 2.999995, 3, 3},
      {"continuous at 2.5", 'C', 0, 0, 0, 2.5, 2.5, 2.5},
      {"continuous SOS member at 2.5", 'c', 0, 0, 0, 2.5, 2.5, 2.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(2);
    const char ctype[] = {c.type, c.type, 0};
    if (c.a1 != 0) {
      ASSERT_EQ(join(ctype, 0, 1, c.a1, c.b1), 0);
    }
    ASSERT_EQ(join(ctype, 1, 0, c.a2, c.b2), 0);
    EXPECT_EQ(lb[1], c.lb1);
    EXPECT_EQ(ub[1], c.ub1);
  }
}

// A contradiction (both sides vanish, |d| > EPRHS) is reported, not written
// as ub = lb - 1, which would be no crossing on an infinite lower bound.
TEST_F(AggEnv, ContradictionReturnsInfeasible) {
  make(2);
  lb[1] = -INF;
  ASSERT_EQ(join("CC", 0, 1, 1, 0), 0);
  EXPECT_EQ(join("CC", 1, 0, 1, 1), VNTERR_PRESLV_INForUNBD);
  EXPECT_EQ(lb[1], -INF);
  EXPECT_EQ(ub[1], 10);
  // Within EPRHS it is the same relation again.
  EXPECT_EQ(join("CC", 1, 0, 1, 1e-8), 0);
  EXPECT_EQ(mippre_aggregation_joins(uf), 1);
  // A record that is absent ignores the join.
  EXPECT_EQ(mippre_aggregation_join(env, nullptr, "CC", 0, 1, lb.data(), ub.data(), 1, 0), 0);
}

TEST_F(AggEnv, ReserveAndCopyKeepTheRelations) {
  make(3);
  ASSERT_EQ(join("CCC", 0, 1, 2, 1), 0);
  EXPECT_EQ(mippre_create_aggregation(&uf, 3, -1, nullptr), 0);  // capacity max(count, cap)
  EXPECT_EQ(uf->capacity, 3);
  EXPECT_EQ(mippre_aggregation_joins(uf), 0);
  ASSERT_EQ(join("CCC", 0, 1, 2, 1), 0);
  ASSERT_EQ(mippre_reserve_aggregation(uf, 8, nullptr), 0);
  EXPECT_EQ(uf->capacity, 8);
  EXPECT_EQ(uf->count, 3);
  EXPECT_EQ(mippre_reserve_aggregation(uf, 4, nullptr), 0);
  EXPECT_EQ(uf->capacity, 8);
  aggunionfind *dst = nullptr;
  ASSERT_EQ(mippre_create_aggregation(&dst, 1, 1, nullptr), 0);
  ASSERT_EQ(mippre_copy_aggregation(dst, uf, nullptr), 0);
  EXPECT_EQ(dst->capacity, 8);
  EXPECT_EQ(dst->count, 3);
  EXPECT_EQ(dst->joins, 1);
  double m = 1, s = 0;
  EXPECT_EQ(mippre_aggregation_find(dst, 0, &m, &s, nullptr), 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 1);
  mippre_free_aggregation(&dst);
  EXPECT_EQ(dst, nullptr);
  aggunionfind *bad = nullptr;
  EXPECT_EQ(mippre_create_aggregation(&bad, -1, -1, nullptr), VNTERR_NO_MEMORY);
  EXPECT_EQ(bad, nullptr);
}

// The presolve record's relation store: made with the record's columns,
// enlarged when the record grows, freed with the record; loading a record
// groups nothing while no relation source exists.
TEST_F(AggEnv, StoreOnThePresolveRecord) {
  int st = 0;
  vntlp *lp = VNTcreateprob(env, &st, "agg");
  ASSERT_EQ(st, 0);
  const double lo[] = {0, 0, 0}, hi[] = {1, 1, 5}, obj[] = {1, 2, 3}, val[] = {1, 1, 1};
  const int beg[] = {0}, ind[] = {0, 1, 2};
  ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lo, hi, "BBC", nullptr), 0);
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, val, "L", beg, ind, val, nullptr, nullptr), 0);
  ASSERT_EQ(prob_complete(env, lp), 0);
  ASSERT_EQ(pre_create_presolve(env, lp, -1, 1), 0);
  presolvestate *ps = lp->presolve;
  EXPECT_EQ(ps->agg_union, nullptr);
  EXPECT_EQ(ps->col_len[2], 1);
  ASSERT_EQ(mippre_install_aggregation(ps, nullptr, env_clock(env)), 0);
  auto *store = static_cast<aggunionfind *>(ps->agg_union);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->count, ps->ncols);
  EXPECT_EQ(store->capacity, ps->col_cap);
  ASSERT_EQ(mippre_aggregation_join(env, store, ps->ctype, 2, 0, ps->lb, ps->ub, 3, 2), 0);
  const int32_t want = ps->col_cap + 50;
  ASSERT_EQ(pre_grow_columns(ps, want - ps->ncols, env_clock(env)), 0);
  EXPECT_GE(ps->col_cap, want);
  EXPECT_EQ(store->capacity, ps->col_cap);
  double m = 1, s = 0;
  EXPECT_EQ(mippre_aggregation_find(store, 2, &m, &s, nullptr), 0);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(s, 2);
  pre_free_presolve(env, lp);
  VNTfreeprob(env, &lp);
}

// ---- substitution of the relations out of the presolve record ----

// A MIP whose presolve record gets relations planted in its store.
class AggApply : public AggEnv {
 protected:
  void TearDown() override {
    drop();
    AggEnv::TearDown();
  }
  void drop() {
    if (lp) {
      pre_free_presolve(env, lp);
      VNTfreeprob(env, &lp);
    }
    lp = nullptr;
    ps = nullptr;
  }
  // Columns (obj, lb, ub, type) and rows given column-wise by dense rows.
  void build(const std::vector<double> &obj, const std::vector<double> &lo, const std::vector<double> &hi,
             const char *types, const std::vector<std::vector<double>> &rows, const char *sense,
             const std::vector<double> &rhs) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "apply");
    ASSERT_EQ(st, 0);
    const int nc = int(obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, nc, obj.data(), lo.data(), hi.data(), types, nullptr), 0);
    std::vector<int> beg, ind;
    std::vector<double> val;
    for (const auto &row : rows) {
      beg.push_back(int(ind.size()));
      for (int j = 0; j < nc; ++j)
        if (row[size_t(j)] != 0) {
          ind.push_back(j);
          val.push_back(row[size_t(j)]);
        }
    }
    ASSERT_EQ(VNTaddrows(env, lp, 0, int(rows.size()), int(ind.size()), rhs.data(), sense, beg.data(), ind.data(),
                         val.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(prob_complete(env, lp), 0);
    ASSERT_EQ(pre_create_presolve(env, lp, -1, 1), 0);
    ps = lp->presolve;
    ASSERT_EQ(mippre_load_mip_data(env, lp, ps), 0);
    ASSERT_EQ(mippre_install_aggregation(ps, nullptr, env_clock(env)), 0);
  }
  int plant(int32_t j, int32_t k, double a, double b) {
    return mippre_aggregation_join(env, static_cast<aggunionfind *>(ps->agg_union), ps->ctype, j, k, ps->lb, ps->ub,
                                   a, b);
  }
  int apply(int64_t *count) { return mippre_aggregate_columns(env, lp, ps, 1, 0, count); }
  // Coefficient of column c in row r of the row-wise copy (0 when absent).
  double coef(int32_t r, int32_t c) const {
    double v = 0;
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p)
      if (ps->col_ind[p] == c) v += ps->row_val[p];
    return v;
  }
  double colcoef(int32_t c, int32_t r) const {
    double v = 0;
    for (int64_t p = ps->col_beg[c]; p < ps->col_end[c]; ++p)
      if (ps->row_ind[p] == r) v += ps->col_val[p];
    return v;
  }
  vntlp *lp = nullptr;
  presolvestate *ps = nullptr;
};

// x in [2, 5] tied to a binary b as x = 3b + 2: x leaves every row and the
// objective, and the replay of the stack and the crush of a form bring it
// back.
TEST_F(AggApply, ColumnTiedToABinaryIsSubstitutedAndRestored) {
  // columns x, b, y; rows x + y <= 6, 2x - b >= 3
  build({1, 2, 0}, {2, 0, 0}, {5, 1, 10}, "CBC", {{1, 0, 1}, {2, -1, 0}}, "LG", {6, 3});
  ASSERT_EQ(plant(0, 1, 3, 2), 0);
  int64_t count = -1;
  ASSERT_EQ(apply(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ps->col_len[0], -1);
  EXPECT_EQ(ps->col_status[0], PRE_COL_SUBST_EQ);
  EXPECT_EQ(static_cast<aggunionfind *>(ps->agg_union)->joins, 0);
  // 3b + y <= 4 and 6b - b >= -1, in both copies
  EXPECT_DOUBLE_EQ(coef(0, 1), 3);
  EXPECT_DOUBLE_EQ(coef(0, 2), 1);
  EXPECT_DOUBLE_EQ(coef(0, 0), 0);
  EXPECT_DOUBLE_EQ(ps->rhs[0], 4);
  EXPECT_DOUBLE_EQ(coef(1, 1), 5);
  EXPECT_DOUBLE_EQ(ps->rhs[1], -1);
  EXPECT_EQ(ps->row_len[1], 1);
  EXPECT_DOUBLE_EQ(colcoef(1, 0), 3);
  EXPECT_DOUBLE_EQ(colcoef(1, 1), 5);
  EXPECT_EQ(ps->col_len[1], 2);
  EXPECT_EQ(ps->col_len[2], 1);
  EXPECT_DOUBLE_EQ(ps->obj[1], 5);
  EXPECT_DOUBLE_EQ(ps->obj_offset, 2);

  for (const double bval : {0.0, 1.0}) {
    std::vector<double> x = {0, bval, 1};
    ASSERT_EQ(pre_unpresolve_lp(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, nullptr, 1, 1, 0, nullptr),
              0);
    EXPECT_DOUBLE_EQ(x[0], 3 * bval + 2);
  }
  // x + b + y in the kept columns: 4b + y + 2
  const int32_t find[] = {0, 1, 2};
  const double fval[] = {1, 1, 1};
  int32_t plen = 0;
  double poff = 0;
  int32_t pind[3];
  double pval[3];
  ASSERT_EQ(pre_crush_form(env, lp, 3, find, fval, &plen, &poff, pind, pval, 0), 0);
  EXPECT_DOUBLE_EQ(poff, 2);
  std::vector<double> dense(3, 0.0);
  for (int32_t k = 0; k < plen; ++k) dense[size_t(pind[k])] = pval[k];
  EXPECT_EQ(dense, (std::vector<double>{0, 4, 1}));
}

// x_j = 1 - x_k cancels x_j + x_k: the row empties with what is left of its
// right-hand side, removed when that holds and infeasible when not.
TEST_F(AggApply, CancelledRowIsRemovedOrInfeasible) {
  struct Case {
    const char *sense;
    double rhs;
    int status;
  };
  const Case cases[] = {{"L", 1, 0}, {"E", 1, 0}, {"E", 2, 1101}, {"G", 2, 1101}, {"L", 0, 1101}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.sense) + " " + std::to_string(c.rhs));
    build({1, 1}, {0, 0}, {1, 1}, "BB", {{1, 1}}, c.sense, {c.rhs});
    ASSERT_EQ(plant(0, 1, -1, 1), 0);
    int64_t count = -1;
    EXPECT_EQ(apply(&count), c.status);
    if (c.status == 0) {
      EXPECT_EQ(count, 1);
      EXPECT_LT(ps->row_len[0], 0);
      EXPECT_EQ(ps->col_len[1], 0);
    } else {
      EXPECT_EQ(count, 0);
    }
    drop();
  }
}

// A root that presolve already fixed at a known value fixes its child there
// instead of substituting it (no record, the child stays in its rows).
TEST_F(AggApply, ChildOfAFixedRootIsFixed) {
  build({1, 1}, {0, 0}, {10, 1}, "CB", {{1, 1}}, "L", {8});
  ASSERT_EQ(plant(0, 1, 3, 2), 0);
  ASSERT_EQ(pre_push_fixed_column(ps, 1, 1.0), 0);
  ASSERT_EQ(pre_fix_column(env, ps, 1, PRE_AT_UPPER), 0);
  const reductionrec *top = ps->red_stack;
  int64_t count = -1;
  ASSERT_EQ(apply(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ps->red_stack, top);
  EXPECT_EQ(ps->col_len[0], 1);
  EXPECT_DOUBLE_EQ(ps->lb[0], 5);
  EXPECT_DOUBLE_EQ(ps->ub[0], 5);
}

// A coefficient left at 1e-10 of a row whose largest was 1 empties the row;
// a column with a restriction bit is never substituted.
TEST_F(AggApply, TinyRemainderEmptiesTheRowAndRestrictedColumnsStay) {
  // x0 + x1 + 1e-10 x2 <= 5 with x0 = x2 and x1 = -x2 leaves 1e-10 x2
  build({0, 0, 0}, {-4, -4, -4}, {4, 4, 4}, "CCC", {{1, 1, 1e-10}}, "L", {5});
  ASSERT_EQ(plant(0, 2, 1, 0), 0);
  ASSERT_EQ(plant(1, 2, -1, 0), 0);
  int64_t count = -1;
  ASSERT_EQ(apply(&count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_LT(ps->row_len[0], 0);

  drop();
  build({0, 0}, {0, 0}, {1, 1}, "BB", {{1, 2}}, "L", {2});
  if (!ps->col_locks) ps->col_locks = static_cast<int32_t *>(mem_calloc(size_t(ps->col_cap), sizeof(int32_t)));
  ASSERT_NE(ps->col_locks, nullptr);
  ps->col_locks[1] = 0x200;
  ASSERT_EQ(plant(0, 1, 1, 0), 0);
  ASSERT_EQ(apply(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ps->col_len[0], 1);
  EXPECT_DOUBLE_EQ(coef(0, 1), 2);
}

// Equality rows: the balanced row ties its columns to the binary (not when
// the range is wider than twice the binary's coefficient), and a pair of
// proportional rows keeps only its own columns.
TEST_F(AggApply, EqualityRowReductions) {
  // x + y + 2z = 2, with y in [0, 1] and in [0, 2]
  for (const double yu : {1.0, 2.0}) {
    build({1, 1, 1}, {0, 0, 0}, {1, yu, 1}, "CCB", {{1, 1, 2}}, "E", {2});
    pre_compute_row_activities(ps, env_clock(env));
    ASSERT_EQ(mippre_tie_to_binary(env, ps), 0);
    if (yu == 1) {
      EXPECT_EQ(ps->col_status[0], PRE_COL_SUBST_EQ);
      EXPECT_EQ(ps->col_status[1], PRE_COL_SUBST_EQ);
      EXPECT_LT(ps->row_len[0], 0);
      std::vector<double> x = {-1, -1, 1};
      ASSERT_EQ(pre_unpresolve_lp(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, nullptr, 1, 1, 0, nullptr),
                0);
      EXPECT_EQ(x, (std::vector<double>{0, 0, 1}));
    } else {
      EXPECT_GE(ps->col_len[0], 0);
      EXPECT_EQ(ps->row_len[0], 3);
    }
    drop();
  }
  // x1 + x2 + x3 + u = 5 and 2x1 + 2x2 + 2x3 + v = 8: the first becomes
  // u - 0.5v = 1
  build({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {5, 5, 5, 9, 9}, "IIICC", {{1, 1, 1, 1, 0}, {2, 2, 2, 0, 1}}, "EE", {5, 8});
  ps->row_pairs = 1;
  pre_compute_row_activities(ps, env_clock(env));
  ASSERT_EQ(mippre_row_pairs(env, ps), 0);
  EXPECT_EQ(ps->row_len[0], 2);
  EXPECT_DOUBLE_EQ(coef(0, 3), 1);
  EXPECT_DOUBLE_EQ(coef(0, 4), -0.5);
  EXPECT_DOUBLE_EQ(ps->rhs[0], 1);
  EXPECT_DOUBLE_EQ(colcoef(4, 0), -0.5);
  EXPECT_EQ(ps->col_len[0], 1);
  EXPECT_EQ(ps->row_len[1], 4);
  drop();
  // Off: nothing.
  build({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {5, 5, 5, 9, 9}, "IIICC", {{1, 1, 1, 1, 0}, {2, 2, 2, 0, 1}}, "EE", {5, 8});
  ps->row_pairs = 0;
  ASSERT_EQ(mippre_row_pairs(env, ps), 0);
  EXPECT_EQ(ps->row_len[0], 4);
}

// The candidate filters of the row pairs. General mode: x1 + x2 + w1 + w2
// = 3 holds two columns no other row of its length holds and is left out,
// while the pair of the example still combines. Singleton mode (the
// default with an indicator copy): the pair combines through its column
// singletons u and v, and not when u also sits in another row.
TEST_F(AggApply, RowPairCandidateFilters) {
  struct Case {
    const char *name;
    int setting;
    bool third_row;  // x1 + x2 + w1 + w2 = 3
    bool u_shared;   // u + w1 <= 9 besides
    bool combined;
  };
  const Case cases[] = {{"general mode", 1, true, false, true},
                        {"singleton mode", -1, false, false, true},
                        {"singleton mode, u no singleton", -1, false, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // columns x1, x2, x3, u, v, w1, w2
    std::vector<std::vector<double>> rows = {{1, 1, 1, 1, 0, 0, 0}, {2, 2, 2, 0, 1, 0, 0}};
    std::string senses = "EE";
    std::vector<double> rhs = {5, 8};
    if (c.third_row) {
      rows.push_back({1, 1, 0, 0, 0, 1, 1});
      senses += 'E';
      rhs.push_back(3);
    }
    if (c.u_shared) {
      rows.push_back({0, 0, 0, 1, 0, 1, 0});
      senses += 'L';
      rhs.push_back(9);
    }
    build({0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {5, 5, 5, 9, 9, 9, 9}, "IIICCCC", rows, senses.c_str(), rhs);
    ps->row_pairs = c.setting;
    indicatorset *set = nullptr;
    if (c.setting == -1) {
      ASSERT_EQ(ind_create_set(1, &set), 0);
      ps->indicators = set;
    }
    pre_compute_row_activities(ps, env_clock(env));
    ASSERT_EQ(mippre_row_pairs(env, ps), 0);
    EXPECT_EQ(ps->row_len[0], c.combined ? 2 : 4);
    if (c.combined) {
      EXPECT_DOUBLE_EQ(coef(0, 3), 1);
      EXPECT_DOUBLE_EQ(coef(0, 4), -0.5);
    }
    EXPECT_TRUE(!c.third_row || ps->row_len[2] == 4);
    if (set) ind_presolve_release(ps);
    drop();
  }
}

// Set-packing covers: with x1 + x2 + x3 <= 1 at most one binary is 1, so
// 2x1 + 3x2 + x3 <= 3 is redundant (plain maximum 6) and >= 4 infeasible;
// under x1 + x2 + x3 <= 2 (no cover) neither follows.
TEST_F(AggApply, CoversSharpenRowActivities) {
  struct Case {
    double cover_rhs;
    char sense;
    double rhs;
    int status;
    bool removed;
  };
  const Case cases[] = {{1, 'L', 3, 0, true}, {1, 'G', 4, 1101, false}, {2, 'L', 3, 0, false}, {2, 'G', 4, 0, false},
                        {1, 'L', 2.5, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cover_rhs) + c.sense + std::to_string(c.rhs));
    const char senses[] = {'L', c.sense, 0};
    build({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB", {{1, 1, 1}, {2, 3, 1}}, senses, {c.cover_rhs, c.rhs});
    ps->bndstrenind = 0;  // the bounds of the cover activities are tested below
    EXPECT_EQ(mippre_implied_bounds_cover(env, ps, true), c.status);
    if (c.status == 0) {
      EXPECT_EQ(ps->row_len[1] < 0, c.removed);
      EXPECT_EQ(ps->row_len[0], 3);
    }
    drop();
  }
}

// Bounds from the cover activities: under x1 + x2 + x3 <= 1 the row
// 2x1 + 3x2 + x3 + y >= 4 reaches at most 3 + y, so y >= 1 (the plain
// maximum 6 + y gives nothing); with y <= 1.5 besides, only x2 can carry the row, so
// x1 and x3 stay at 0. Without bound strengthening nothing moves. And
// 2x1 + 3x2 + x3 <= 2.5 holds x2 at 0, after which the row is redundant; a
// row met only at its limit holds what its groups and covers cannot move.
TEST_F(AggApply, CoverActivitiesTightenBounds) {
  struct Case {
    double yub;
    int bndstren;
    double ylb;
    bool fixed13;
  };
  const Case cases[] = {{10, -1, 1, false}, {1.5, -1, 1, true}, {10, 0, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.yub) + " " + std::to_string(c.bndstren));
    build({1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, c.yub}, "BBBC", {{1, 1, 1, 0}, {2, 3, 1, 1}}, "LG", {1, 4});
    ps->bndstrenind = c.bndstren;
    pre_compute_row_activities(ps, env_clock(env));
    const int32_t changes = ps->bound_changes;
    ASSERT_EQ(mippre_implied_bounds_cover(env, ps, false), 0);
    EXPECT_NEAR(ps->lb[3], c.ylb, 1e-3);  // the slack keeps 100 x EPRHS
    EXPECT_EQ(ps->col_len[0] < 0, c.fixed13);
    EXPECT_EQ(ps->col_len[2] < 0, c.fixed13);
    EXPECT_GE(ps->col_len[1], 0);
    if (c.fixed13) {
      EXPECT_EQ(ps->lb[0], 0);
      EXPECT_EQ(ps->lb[2], 0);
    }
    EXPECT_EQ(ps->bound_changes > changes, c.ylb > 0 || c.fixed13);
    drop();
  }
  build({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB", {{1, 1, 1}, {2, 3, 1}}, "LL", {1, 2.5});
  pre_compute_row_activities(ps, env_clock(env));
  ASSERT_EQ(mippre_implied_bounds_cover(env, ps, false), 0);
  EXPECT_LT(ps->col_len[1], 0);
  EXPECT_EQ(ps->lb[1], 0);
  EXPECT_LT(ps->row_len[1], 0);
  drop();
  // Met only at its limit: 2x1 + 3x2 + 3x3 >= 3 under x1 + x2 + x3 + x4 <= 1
  // needs x2 or x3 at 1, so x1 and the cover's x4 stay at 0, and the row
  // holds as an equality.
  build({1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, "BBBB", {{1, 1, 1, 1}, {2, 3, 3, 0}}, "LG", {1, 3});
  ps->bndstrenind = 0;  // the forced row's rule alone
  pre_compute_row_activities(ps, env_clock(env));
  ASSERT_EQ(mippre_implied_bounds_cover(env, ps, false), 0);
  EXPECT_LT(ps->col_len[0], 0);
  EXPECT_LT(ps->col_len[3], 0);
  EXPECT_EQ(ps->lb[0], 0);
  EXPECT_EQ(ps->lb[3], 0);
  EXPECT_GE(ps->col_len[1], 0);
  EXPECT_GE(ps->col_len[2], 0);
  EXPECT_EQ(ps->sense[1], 'E');
  EXPECT_EQ(ps->rhs[1], 3);
  EXPECT_EQ(ps->sense[0], 'L');
}

// Coefficients over the cover activity. Under x1 + x2 <= 1 the row
// 2x1 + 2x2 + 5x3 <= 6 reaches at most 7, one more than its right-hand
// side: x3 alone (5 > 1) gets coefficient 1 and right-hand side 7 - 5, the
// group {x1, x2} (largest deviation 2) drops by 1 with the right-hand
// side: x1 + x2 + x3 <= 1, the same binary points. The >= form of the row
// gives the same row negated. Under x1 + x2 >= 1 (at most one at 0, both
// based at 1) the row -3x1 - 3x2 + x3 <= -4 reaches at most -2; its group
// deviates by 3, one more than the excess 2: the coefficients rise by 1
// and the right-hand side by 1 per member less 1 for the group:
// -2x1 - 2x2 + x3 <= -3. Without coefficient reduction nothing changes.
TEST_F(AggApply, CoverActivitiesReduceCoefficients) {
  struct Case {
    const char *name;
    std::vector<double> cover, row;
    const char *sense;
    double cover_rhs, rhs;
    int coered;
    std::vector<double> want;
    double want_rhs;
  };
  const Case cases[] = {
      {"loose and group", {1, 1, 0}, {2, 2, 5}, "LL", 1, 6, 2, {1, 1, 1}, 1},
      {">= form", {1, 1, 0}, {-2, -2, -5}, "LG", 1, -6, 2, {-1, -1, -1}, -1},
      {"members based at 1", {1, 1, 0}, {-3, -3, 1}, "GL", 1, -4, 2, {-2, -2, 1}, -3},
      {"reduction off", {1, 1, 0}, {2, 2, 5}, "LL", 1, 6, 0, {2, 2, 5}, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build({1, 1, 1}, {0, 0, 0}, {1, 1, 1}, "BBB", {c.cover, c.row}, c.sense, {c.cover_rhs, c.rhs});
    ps->bndstrenind = 0;  // the coefficient rules alone
    ps->coeredind = c.coered;
    pre_compute_row_activities(ps, env_clock(env));
    ASSERT_EQ(mippre_implied_bounds_cover(env, ps, false), 0);
    ASSERT_GE(ps->row_len[1], 0);
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(coef(1, j), c.want[size_t(j)]) << "column " << j;
      EXPECT_DOUBLE_EQ(colcoef(j, 1), c.want[size_t(j)]) << "column copy " << j;
    }
    EXPECT_DOUBLE_EQ(ps->rhs[1], c.want_rhs);
    drop();
  }
}

// Probing scans its rows in decreasing order of |(ub - lb) a| and leaves a
// row whose slack a probe used up for the rest of that probe. Columns b0,
// x1 in [0, 2] integer, b2, b3, b4; rows 3b0 + x1 + 5b2 <= 6, b0 + b2 >= 1,
// b0 + b3 + b4 <= 1, b3 + b4 >= 1. The probe b0 = 0 puts b2 at 1 and x1 at
// most 1, the probe b0 = 1 puts b2 at 0 through the first entry of the
// sorted row: b2 = 1 - b0. The probe b0 = 1 also uses up the third row,
// and the fourth row then breaks: b0 is fixed at 0 first, so b2 is fixed
// at 1. After the call every row is back in its former (here increasing)
// column order with its real length.
TEST_F(AggApply, ProbingRowOrderAndMarks) {
  struct Case {
    const char *name;
    bool packing;  // the rows b0 + b3 + b4 <= 1 and b3 + b4 >= 1
  };
  for (const Case c : {Case{"tie", false}, Case{"broken row", true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> rows = {{3, 1, 5, 0, 0}, {1, 0, 1, 0, 0}};
    std::string senses = "LG";
    std::vector<double> rhs = {6, 1};
    if (c.packing) {
      rows.push_back({1, 0, 0, 1, 1});
      rows.push_back({0, 0, 0, 1, 1});
      senses += "LG";
      rhs.push_back(1);
      rhs.push_back(1);
    }
    build({1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1, 2, 1, 1, 1}, "BIBBB", rows, senses.c_str(), rhs);
    pre_compute_row_activities(ps, env_clock(env));
    mippre_efforts e;
    ASSERT_EQ(mippre_probe_binaries(env, ps, &e), 0);
    if (c.packing) {
      EXPECT_EQ(ps->ub[0], 0);
      EXPECT_EQ(ps->lb[2], 1);
    } else {
      EXPECT_GE(e.probe_ties, 1);
      EXPECT_EQ(ps->col_status[2], PRE_COL_SUBST_EQ);
      std::vector<double> x = {1, 0, -1, 0, 0};
      ASSERT_EQ(pre_unpresolve_lp(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, nullptr, 1, 1, 0, nullptr),
                0);
      EXPECT_EQ(x[2], 0);
    }
    for (int32_t i = 0; i < ps->nrows; ++i) {
      SCOPED_TRACE(i);
      if (ps->row_len[i] < 0) continue;
      int32_t active = 0;
      for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
        if (p > ps->row_beg[i]) {
          EXPECT_LT(ps->col_ind[p - 1], ps->col_ind[p]);
        }
        active += ps->col_len[ps->col_ind[p]] >= 0;
      }
      EXPECT_EQ(ps->row_len[i], active);
    }
    drop();
  }
}

// ---- reversible value array ----

class RevArray : public ::testing::Test {
 protected:
  void SetUp() override {
    mippre_revarray_reset(&r);
    ASSERT_EQ(mippre_revarray_init(&r, 4, v), 0);
    clk = util_detclock_create(nullptr);
    ASSERT_NE(clk, nullptr);
    clk->count = 0;
    clk->shift = 0;
  }
  void TearDown() override {
    mippre_revarray_free(&r);
    util_detclock_free(&clk);
  }
  double v[4] = {0, 1, 2, 3};
  revarray r;
  detclock *clk = nullptr;
};

TEST_F(RevArray, RecordsAndUndoes) {
  mippre_revarray_set(&r, 1, 1);  // its own value is recorded too
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(mippre_revarray_set(&r, 2, 5), 5);
  mippre_revarray_set(&r, 2, 6);
  mippre_revarray_set(&r, 2, 7);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(mippre_revarray_saved_value(&r, 2), 2);
  EXPECT_EQ(mippre_revarray_saved_value(&r, 3), 3);
  EXPECT_EQ(v[2], 7);
  mippre_revarray_undo(&r, clk);
  EXPECT_EQ(clk->count, 5u);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(r.undone, 2);
  EXPECT_EQ(r.count, 0);
  // The undone attempt stays readable: index 2 had reached 7.
  EXPECT_EQ(r.idx[1], 2);
  EXPECT_EQ(r.saved[1], 7);
  EXPECT_EQ(mippre_revarray_saved_value(&r, 2), 2);
  clk->count = 0;
  mippre_revarray_undo(&r, clk);
  EXPECT_EQ(clk->count, 1u);
  EXPECT_EQ(r.undone, 0);
}

TEST_F(RevArray, MarkMovesReChangedEntriesToTheTail) {
  for (int32_t j = 0; j < 3; ++j) mippre_revarray_set(&r, j, 10 + j);
  mippre_revarray_mark(&r);
  EXPECT_EQ(r.mark, 3);
  mippre_revarray_set(&r, 0, 20);  // slot 0 swaps with slot 2
  EXPECT_EQ(r.mark, 2);
  EXPECT_EQ(r.idx[2], 0);
  EXPECT_EQ(r.saved[2], 0);
  EXPECT_EQ(r.idx[0], 2);
  EXPECT_EQ(r.saved[0], 2);
  mippre_revarray_set(&r, 0, 20);  // same value again: nothing moves
  mippre_revarray_set(&r, 1, 11);  // same value: stays before the mark
  EXPECT_EQ(r.mark, 2);
  mippre_revarray_set(&r, 1, 21);  // slot 1 is mark - 1: no exchange
  EXPECT_EQ(r.mark, 1);
  EXPECT_EQ(r.idx[1], 1);
  mippre_revarray_undo(&r, clk);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(r.mark, 1);  // undo leaves the mark
}

TEST_F(RevArray, ClearCommitsAndStaleSlotsStayUnrecorded) {
  mippre_revarray_set(&r, 3, 9);
  mippre_revarray_set(&r, 0, 8);
  mippre_revarray_clear(&r);
  EXPECT_EQ(mippre_revarray_saved_value(&r, 3), 9);
  // Index 2 is recorded in slot 0, where index 3 stood before the clear;
  // index 3's stale slot 0 must not make it look recorded.
  mippre_revarray_set(&r, 2, 7);
  EXPECT_EQ(mippre_revarray_saved_value(&r, 3), 9);
  mippre_revarray_set(&r, 3, 1);
  EXPECT_EQ(r.count, 2);
  mippre_revarray_undo(&r, clk);
  EXPECT_EQ(v[3], 9);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[0], 8);
  revarray bad;
  mippre_revarray_reset(&bad);
  EXPECT_EQ(mippre_revarray_init(&bad, -1, v), VNTERR_NO_MEMORY);
  mippre_revarray_free(&bad);
}

}  // namespace
