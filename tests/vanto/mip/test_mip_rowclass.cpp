// Root row classes: the class table on small rows, scaled problems, the
// shared slot (attach, release, replace) and the classes a root installs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "mip/mip_data.h"
#include "mip/mip_rowclass.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

struct RowClassCase {
  const char *name;
  std::string types;          // column types
  std::vector<double> coefs;  // one row, dense over the columns
  char sense;
  double rhs;
  std::vector<int> expect;    // accepted classes
};

class MipRowClassTest : public MipEnv {
 protected:
  // A problem with the given column types and one row per entry of rows.
  void build(const std::string &types, const std::vector<std::vector<double>> &rows, const std::string &senses,
             const std::vector<double> &rhs) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "rc");
    ASSERT_EQ(st, 0);
    const int n = int(types.size());
    std::vector<double> obj(size_t(n), 1.0), lb(size_t(n), 0.0), ub(size_t(n), 1.0);
    for (int j = 0; j < n; ++j)
      if (types[size_t(j)] != 'B') ub[size_t(j)] = 10.0;
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
    add_dense_rows(rows, senses, rhs);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  std::vector<int32_t> classify(int32_t m) {
    int32_t *cls = nullptr;
    EXPECT_EQ(mip_root_classify_rows(env, lp, m, &cls), 0);
    std::vector<int32_t> out(cls, cls + (cls ? m : 0));
    mem_free(&cls);
    return out;
  }
};

TEST_F(MipRowClassTest, ClassTable) {
  const std::vector<RowClassCase> cases = {
      {"x1 + x2 <= 1", "BB", {1, 1}, 'L', 1, {5}},
      {"x1 + x2 <= 2", "BB", {1, 1}, 'L', 2, {2}},
      {"x1 + x2 >= 1", "BB", {1, 1}, 'G', 1, {2}},
      {"x1 + x2 = 1", "BB", {1, 1}, 'E', 1, {5}},
      {"x1 - x2 <= 1", "BB", {1, -1}, 'L', 1, {2}},
      {"x1 - x2 = 0", "BB", {1, -1}, 'E', 0, {4}},
      {"3x1 + 5x2 <= 7", "BB", {3, 5}, 'L', 7, {1}},
      {"3x1 + 5x2 = 7", "BB", {3, 5}, 'E', 7, {3}},
      {"x - 10y <= 0", "CB", {1, -10}, 'L', 0, {7}},
      {"x - 10y - 10z <= 0", "CBB", {1, -10, -10}, 'L', 0, {6}},
      {"1e-12 x + y <= 1", "CB", {1e-12, 1}, 'L', 1, {6, 7}},
      {"integer z <= 4", "I", {1}, 'L', 4, {7}},
      {"x - 4y <= 0, integer x", "IB", {1, -4}, 'L', 0, {6}},
      {"x + z <= 4, integer z", "CI", {1, 1}, 'L', 4, {6}},
      {"x + y <= 4, continuous", "CC", {1, 1}, 'L', 4, {6}},
      {"empty, rhs 0, L", "B", {0}, 'L', 0, {2}},
      {"empty, rhs 0, E", "B", {0}, 'E', 0, {4}},
  };
  for (const RowClassCase &c : cases) {
    build(c.types, {c.coefs}, std::string(1, c.sense), {c.rhs});
    const std::vector<int32_t> got = classify(1);
    ASSERT_EQ(got.size(), 1u) << c.name;
    bool ok = false;
    for (int e : c.expect) ok = ok || got[0] == e;
    EXPECT_TRUE(ok) << c.name << ": class " << got[0];
  }
}

TEST_F(MipRowClassTest, RangedAllOnesRowIsNoPackingRow) {
  // 1 <= x1 + x2 <= 2 over binaries: all coefficients +1 and rhs 1, but the
  // row is not sum <= 1.
  build("BB", {{1, 1}}, "R", {1});
  const int idx = 0;
  const double rng = 1;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &idx, &rng), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  EXPECT_EQ(classify(1), std::vector<int32_t>{4});
}

TEST_F(MipRowClassTest, PrefixAndScaledProblem) {
  // Rows in a scaled problem are classified by their unscaled coefficients.
  build("BBC", {{1, 1, 0}, {64, 64, 0}, {0, 1, 2}}, "LLL", {1, 64, 5});
  const std::vector<int32_t> plain = classify(3);
  EXPECT_EQ(plain, (std::vector<int32_t>{5, 1, 7}));
  EXPECT_EQ(classify(2), (std::vector<int32_t>{5, 1}));
  // A scaled copy of the data (factors chosen so that the stored values
  // are no longer +-1).
  lpdata *d = lp->lpdata;
  ASSERT_EQ(prob_is_scaled(lp), 0);
  std::vector<double> r = {0.5, 4.0, 2.0}, cs = {2.0, 0.25, 1.0};
  std::vector<double> save(d->matval, d->matval + d->matbeg[2] + d->matcnt[2]);
  std::vector<double> rhs(d->rhs, d->rhs + 3);
  for (int32_t j = 0; j < 3; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      d->matval[p] /= r[size_t(d->matind[p])] * cs[size_t(j)];
  for (int i = 0; i < 3; ++i) d->rhs[i] /= r[size_t(i)];
  d->rowscale = r.data();
  d->colscale = cs.data();
  EXPECT_NE(prob_is_scaled(lp), 0);
  if (prob_is_scaled(lp)) {
    EXPECT_EQ(classify(3), plain);
  }
  d->rowscale = d->colscale = nullptr;
  std::copy(save.begin(), save.end(), d->matval);
  std::copy(rhs.begin(), rhs.end(), d->rhs);
}

TEST_F(MipRowClassTest, SharedSlotReferences) {
  build("BB", {{1, 1}}, "L", {1});
  int st = 0;
  mipstate *src = mip_state_create(env, lp, &st);
  mipstate *copy = mip_state_create(env, lp, &st);
  ASSERT_TRUE(src && copy);
  int32_t *cls = nullptr;
  ASSERT_EQ(mip_root_classify_rows(env, lp, 1, &cls), 0);
  mip_shared_set_rowclasses(src, cls, 1);
  EXPECT_EQ(mip_state_row_class(src, 0), 5);
  EXPECT_EQ(mip_state_row_class(src, 1), 0);
  const int32_t before = src->slots[MIP_SLOT_ROWCLASSES].refcount;
  mip_shared_attach(copy, src, MIP_SLOT_ROWCLASSES);
  EXPECT_EQ(src->slots[MIP_SLOT_ROWCLASSES].refcount, before + 1);
  EXPECT_EQ(mip_state_row_class(copy, 0), 5);
  // The copy installs classes of its own: the source keeps its array.
  const int32_t *own = mip_shared_rowclasses(src, nullptr);
  auto *mine = static_cast<int32_t *>(mem_alloc(sizeof(int32_t)));
  mine[0] = 2;
  mip_shared_set_rowclasses(copy, mine, 1);
  EXPECT_EQ(src->slots[MIP_SLOT_ROWCLASSES].refcount, before);
  EXPECT_EQ(mip_shared_rowclasses(src, nullptr), own);
  EXPECT_EQ(mip_state_row_class(src, 0), 5);
  EXPECT_EQ(mip_state_row_class(copy, 0), 2);
  // A borrowing copy destroyed first gives its reference back.
  mip_state_destroy(env, &copy);
  copy = mip_state_create(env, lp, &st);
  mip_shared_attach(copy, src, MIP_SLOT_ROWCLASSES);
  mip_state_destroy(env, &copy);
  EXPECT_EQ(src->slots[MIP_SLOT_ROWCLASSES].refcount, before);
  EXPECT_EQ(mip_state_row_class(src, 0), 5);
  mip_state_destroy(env, &src);
}

TEST_F(MipRowClassTest, RootInstallsClasses) {
  // A packing row, a variable bound and a knapsack row whose LP optimum is
  // fractional: the root classifies the three model rows before its cut
  // loop (no presolve, so the rows searched are these).
  build("BBBC", {{1, 1, 0, 0}, {0, 0, -10, 1}, {3, 5, 4, 0}}, "LLL", {1, 0, 6});
  std::vector<double> obj = {3, 5, 4, 1};
  std::vector<int> idx = {0, 1, 2, 3};
  ASSERT_EQ(VNTchgobj(env, lp, 4, idx.data(), obj.data()), 0);
  VNTchgobjsen(env, lp, VNT_MAX);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_TRUE(lp->mip && lp->mip->state);
  int32_t m = 0;
  const int32_t *cls = mip_shared_rowclasses(lp->mip->state, &m);
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(m, 3);
  EXPECT_EQ(std::vector<int32_t>(cls, cls + 3), (std::vector<int32_t>{5, 7, 1}));
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 14.0, 1e-6);  // x3 = 1, x4 = 10
}

}  // namespace
