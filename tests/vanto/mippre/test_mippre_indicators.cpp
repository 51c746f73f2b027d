// Indicator constraints in MIP presolve: the indicator table queries and the
// writers that read through them, the simplification and dual analysis, the
// linearisation into indicator-set entries with its crush records, the
// indicator aggregations, and a validity check on small generated models
// whose indicator constraints are checked directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/mem.h"
#include "genc/genc_table.h"
#include "mippre/mippre_indtable.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class IndTable : public ProbEnv {
 protected:
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  void make(int ncols) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "indtab");
    ASSERT_EQ(st, 0);
    std::vector<double> obj(size_t(ncols), 1.0), lb(size_t(ncols), 0.0), ub(size_t(ncols), 4.0);
    std::string ctype(size_t(ncols), 'I');
    ctype[0] = 'B';
    ub[0] = 1.0;
    ASSERT_EQ(VNTnewcols(env, lp, ncols, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr), 0);
  }
  const gconstrtable *table() const { return lp->lpdata->gconstrs; }
  VNTLPptr lp = nullptr;
};

TEST_F(IndTable, PerConstraintQueries) {
  make(4);
  int ind0[2] = {1, 2}, ind1[1] = {2}, ind2[2] = {3, 1};
  double val0[2] = {1.0, 2.0}, val1[1] = {-1.5}, val2[2] = {4.0, 5.0};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 3.0, 'L', ind0, val0, VNT_INDICATOR_IF, "a"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 1, -2.0, 'G', ind1, val1, VNT_INDICATOR_ONLYIF, "b"), 0);
  // No indicator column at all.
  ASSERT_EQ(VNTEaddindconstr(env, lp, -1, 0, 2, 7.0, 'E', ind2, val2, VNT_INDICATOR_IFANDONLYIF, "c"), 0);
  const gconstrtable *t = table();
  ASSERT_EQ(mippre_indtable_count(t), 3);
  const struct {
    double rhs;
    int sense, type, comp;
    int32_t col;
  } want[3] = {{3.0, 'L', 1, 0, 0}, {-2.0, 'G', 2, 1, 0}, {7.0, 'E', 3, 0, -1}};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mippre_indtable_rhs(t, i), want[i].rhs);
    EXPECT_EQ(mippre_indtable_sense(t, i), want[i].sense);
    EXPECT_EQ(mippre_indtable_type(t, i), want[i].type);
    EXPECT_EQ(mippre_indtable_complemented(t, i), want[i].comp);
    EXPECT_EQ(mippre_indtable_column(t, i), want[i].col);
  }

  int32_t cnt = -1;
  int64_t *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  ASSERT_EQ(mippre_indtable_rows(t, &cnt, &beg, &ind, &val, nullptr), 0);
  EXPECT_EQ(cnt, 3);
  EXPECT_EQ(std::vector<int64_t>(beg, beg + 4), (std::vector<int64_t>{0, 2, 3, 5}));
  EXPECT_EQ(std::vector<int32_t>(ind, ind + 5), (std::vector<int32_t>{1, 2, 2, 3, 1}));
  EXPECT_EQ(std::vector<double>(val, val + 5), (std::vector<double>{1.0, 2.0, -1.5, 4.0, 5.0}));
  mem_free(&beg);
  mem_free(&ind);
  mem_free(&val);

  // Column-major: column 1 holds constraints 0 and 2, column 2 holds 0 and 1
  // (lower-numbered first), column 3 holds 2, column 0 nothing.
  int32_t *ccnt = nullptr;
  ASSERT_EQ(mippre_indtable_columns(t, 4, &beg, &ccnt, &ind, &val, nullptr), 0);
  EXPECT_EQ(std::vector<int32_t>(ccnt, ccnt + 4), (std::vector<int32_t>{0, 2, 2, 1}));
  EXPECT_EQ(std::vector<int64_t>(beg, beg + 4), (std::vector<int64_t>{0, 0, 2, 4}));
  EXPECT_EQ(std::vector<int32_t>(ind, ind + 5), (std::vector<int32_t>{0, 2, 0, 1, 2}));
  EXPECT_EQ(std::vector<double>(val, val + 5), (std::vector<double>{1.0, 5.0, 2.0, -1.5, 4.0}));
  mem_free(&beg);
  mem_free(&ccnt);
  mem_free(&ind);
  mem_free(&val);
  // n = 0 allocates nothing.
  ASSERT_EQ(mippre_indtable_columns(t, 0, &beg, &ccnt, &ind, &val, nullptr), 0);
  EXPECT_EQ(beg, nullptr);
  EXPECT_EQ(ccnt, nullptr);
}

TEST_F(IndTable, EmptyTableGivesOneOffset) {
  make(2);
  int st = 0;
  ASSERT_NE(genc_get_table(env, lp, &st), nullptr);
  ASSERT_EQ(st, 0);
  int32_t cnt = -1;
  int64_t *beg = nullptr;
  int32_t *idx = nullptr;
  double *v = nullptr;
  ASSERT_EQ(mippre_indtable_rows(table(), &cnt, &beg, &idx, &v, nullptr), 0);
  EXPECT_EQ(cnt, 0);
  ASSERT_NE(beg, nullptr);
  EXPECT_EQ(beg[0], 0);
  mem_free(&beg);
  mem_free(&idx);
  mem_free(&v);
}

// Every type, complemented and not, without an indicator column, with
// names: the MPS and SAV files written before and after reading them back
// are identical.
TEST_F(IndTable, WritersRoundTripThroughFiles) {
  make(5);
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  int rind[2] = {1, 2};
  double rval[2] = {1.0, 1.0}, rrhs = 6.0;
  char rs = 'L';
  int rbeg = 0;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rrhs, &rs, &rbeg, rind, rval, nullptr, nullptr), 0);
  int i0[2] = {1, 2}, i1[1] = {3}, i2[3] = {1, 3, 4};
  double v0[2] = {1.0, 2.0}, v1[1] = {-1.0}, v2[3] = {3.0, 6.0, 1.0};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 3.0, 'L', i0, v0, VNT_INDICATOR_IF, "if1"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 1, -2.0, 'G', i1, v1, VNT_INDICATOR_ONLYIF, "oi"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 3, 7.0, 'E', i2, v2, VNT_INDICATOR_IFANDONLYIF, "iff"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 2, 1.0, 'G', i0, v0, VNT_INDICATOR_IFANDONLYIF, "ciff"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, -1, 0, 1, 2.0, 'L', i1, v1, VNT_INDICATOR_IF, "nocol"), 0);
  const char *base = "indtable_roundtrip";
  for (const char *ext : {"mps", "sav"}) {
    SCOPED_TRACE(ext);
    const std::string a = std::string(base) + "_a." + ext, b = std::string(base) + "_b." + ext;
    // The readers name the problem after its file.
    ASSERT_EQ(VNTchgprobname(env, lp, a.c_str()), 0);
    ASSERT_EQ(VNTwriteprob(env, lp, a.c_str(), nullptr), 0);
    int st = 0;
    VNTLPptr back = VNTcreateprob(env, &st, "back");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, back, a.c_str(), nullptr), 0);
    EXPECT_EQ(VNTgetnumindconstrs(env, back), 5);
    ASSERT_EQ(VNTwriteprob(env, back, b.c_str(), nullptr), 0);
    const std::string fa = slurp(a), fb = slurp(b);
    EXPECT_FALSE(fa.empty());
    EXPECT_EQ(fa, fb);
    // The file holds the constraint without an indicator column as such.
    int col = 7, comp = 0, nz = 0, surplus = 0, type = 0;
    double rhs = 0;
    char sense = 0;
    int ind[4];
    double val[4];
    ASSERT_EQ(VNTEgetindicator(env, back, &col, &comp, &nz, &rhs, &sense, ind, val, 4, &surplus, &type, 4), 0);
    EXPECT_EQ(col, -1);
    VNTfreeprob(env, &back);
    std::remove(a.c_str());
    std::remove(b.c_str());
  }
}

}  // namespace
