// The internal indicator set: appends and names, indexes, copies, the
// linked matrix and lock bits, the violation count, and the queries of a
// problem that holds a set instead of a general-constraint table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/ind_set.h"
#include "genc/mipext_check.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

struct SetGuard {
  indicatorset *s = nullptr;
  ~SetGuard() { ind_free_set(&s); }
};

std::vector<int> slice(const int32_t *beg, const int32_t *list, int j) {
  return std::vector<int>(list + beg[j], list + beg[j + 1]);
}

TEST(IndSet, AppendAndNames) {
  SetGuard g0;
  ASSERT_EQ(ind_create_set(0, &g0.s), 0);
  EXPECT_EQ(ind_append(g0.s, 0, 1, 0, 'L', -1, 1.0, nullptr, nullptr), ERR_SET_FULL);
  EXPECT_EQ(g0.s->count, 0);
  SetGuard g;
  ASSERT_EQ(ind_create_set(6, &g.s), 0);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ind_append(g.s, 0, 1, k == 1, 'L', -1, 1.0, nullptr, nullptr), 0);
  EXPECT_EQ(g.s->names, nullptr);
  ASSERT_EQ(ind_append(g.s, 0, 1, 0, 'G', -1, 2.0, "four", nullptr), 0);
  ASSERT_EQ(ind_append(g.s, 0, 1, 0, 'G', -1, 2.0, nullptr, nullptr), 0);
  ASSERT_NE(g.s->names, nullptr);
  std::vector<std::string> got;
  for (int i = 0; i < 5; ++i) got.push_back(util_names_get(g.s->names, i));
  EXPECT_EQ(got, (std::vector<std::string>{"i1", "i2", "i3", "four", "i5"}));
  EXPECT_EQ(g.s->state[1], -1);
  EXPECT_EQ(g.s->state[0], 1);
}

// Indexes leave out states 4 (by indicator) and 5 (both); a copy without a
// column count drops done marks, scales and indexes.
TEST(IndSet, IndexesAndCopies) {
  SetGuard g;
  ASSERT_EQ(ind_create_set(4, &g.s), 0);
  ASSERT_EQ(ind_append(g.s, 2, 0, 0, 'L', -1, 1.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(g.s, 2, 1, 1, 'G', -1, 1.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(g.s, 3, 1, 0, 'E', -1, 1.0, nullptr, nullptr), 0);
  ASSERT_EQ(ind_append(g.s, 3, 0, 0, 'L', -1, 1.0, nullptr, nullptr), 0);
  g.s->state[2] = 4;
  g.s->state[3] = 5;
  ASSERT_EQ(ind_index_by_indicator(g.s, 4, 1, nullptr), 0);
  ASSERT_EQ(ind_index_by_linked(g.s, 4, 1, nullptr), 0);
  EXPECT_EQ(slice(g.s->byind_beg, g.s->byind_list, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(slice(g.s->byind_beg, g.s->byind_list, 3), (std::vector<int>{}));
  EXPECT_EQ(slice(g.s->bylin_beg, g.s->bylin_list, 0), (std::vector<int>{0}));
  EXPECT_EQ(slice(g.s->bylin_beg, g.s->bylin_list, 1), (std::vector<int>{1, 2}));
  g.s->done = static_cast<int32_t *>(mem_calloc(4, sizeof(int32_t)));
  g.s->scale = static_cast<double *>(mem_calloc(4, sizeof(double)));
  SetGuard c0, c4;
  ASSERT_EQ(ind_copy_set(&c0.s, g.s, 0, 0, nullptr), 0);
  EXPECT_EQ(c0.s->count, 4);
  EXPECT_EQ(c0.s->done, nullptr);
  EXPECT_EQ(c0.s->byind_beg, nullptr);
  ASSERT_EQ(ind_copy_set(&c4.s, g.s, 10, 4, nullptr), 0);
  EXPECT_EQ(c4.s->capacity, 10);
  ASSERT_NE(c4.s->done, nullptr);
  EXPECT_EQ(slice(c4.s->bylin_beg, c4.s->bylin_list, 1), (std::vector<int>{1, 2}));
  SetGuard none;
  EXPECT_EQ(ind_copy_set(&none.s, nullptr, 3, 4, nullptr), 0);
  EXPECT_EQ(none.s, nullptr);
  // Linked matrix and lock bits.
  int64_t *beg = nullptr;
  int32_t *cnt = nullptr, *list = nullptr;
  double *val = nullptr;
  ASSERT_EQ(ind_linked_matrix(g.s, 4, &beg, &cnt, &list, &val, nullptr), 0);
  EXPECT_EQ(std::vector<int>(cnt, cnt + 4), (std::vector<int>{2, 2, 0, 0}));
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_EQ(val[3], 1.0);
  for (void *p : {static_cast<void *>(beg), static_cast<void *>(cnt), static_cast<void *>(list),
                  static_cast<void *>(val)})
    mem_free_raw(p);
  int32_t flags[4] = {0, 0, 0, 0};
  ind_mark_locks(g.s, flags, nullptr);
  EXPECT_EQ(flags[0], 0x3000);           // 'L' of constraint 0 (3 is removed)
  EXPECT_EQ(flags[1], 0x7000);           // 'G' and 'E'
  EXPECT_EQ(flags[2], 0x3000 | 0x5000);  // state 1 and -1
  EXPECT_EQ(flags[3], 0);                // state 4: nothing
}

class IndSetProblem : public ProbLpEnv {
 protected:
  // z0, z1 in [0, 1] (z1 fixed at 1), x in [0, 10]; a set on the problem.
  void make() {
    int st = 0;
    lp = VNTcreateprob(env, &st, "s");
    double obj[3] = {0, 0, 0}, lb[3] = {0, 1, 0}, ub[3] = {1, 1, 10};
    ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BBC", nullptr), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_EQ(ind_create_set(4, &lp->lpdata->indicators), 0);
    indicatorset *s = lp->lpdata->indicators;
    ASSERT_EQ(ind_append(s, 0, 2, 0, 'L', -1, 4.0, nullptr, nullptr), 0);   // z0 = 1 -> x <= 4
    ASSERT_EQ(ind_append(s, 1, 2, 0, 'G', -1, 12.0, nullptr, nullptr), 0);  // z1 = 1 -> x >= 12: bounds say no
  }
};

TEST_F(IndSetProblem, QueriesAndCheck) {
  make();
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 2);
  int col = -5, comp = -5, nz = 0, sur = 0, type = 0, ind[2];
  double rhs = 0, val[2];
  char sense = '?';
  ASSERT_EQ(VNTEgetindicator(env, lp, &col, &comp, &nz, &rhs, &sense, ind, val, 2, &sur, &type, 0), 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(comp, 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(nz, 1);
  EXPECT_EQ(ind[0], 2);
  EXPECT_EQ(val[0], 1.0);
  EXPECT_EQ(VNTdelindconstrs(env, lp, 0, 0), VNTERR_INDEX_RANGE);
  // x = 5 with z0 = 1 violates constraint 0; constraint 1 (z1 fixed) is
  // then not examined. With z0 = 0 nothing was counted before it, and it
  // counts: x's bounds do not enforce x >= 12.
  const double x[3] = {1, 1, 5};
  EXPECT_EQ(ind_count_violated_set(env, lp, lp->lpdata->indicators, x), 1);
  const double y[3] = {0, 1, 5};
  EXPECT_EQ(ind_count_violated_set(env, lp, lp->lpdata->indicators, y), 1);
  const double slackx[3] = {0, 1, 3};
  double infeas[2];
  ASSERT_EQ(VNTgetindconstrinfeas(env, lp, slackx, infeas, 0, 1), 0);
  EXPECT_EQ(infeas[0], 0.0);
  EXPECT_EQ(infeas[1], -9.0);
  int feas = -1;
  ASSERT_EQ(mipext_check_solution(env, lp, lp->lpdata->ctype, nullptr, lp->lpdata->indicators, nullptr, x, &feas), 0);
  EXPECT_EQ(feas, 0);
  ASSERT_EQ(mipext_check_solution(env, lp, lp->lpdata->ctype, nullptr, nullptr, nullptr, x, &feas), 0);
  EXPECT_EQ(feas, 1);
}

}  // namespace
