// The presolve API: status codes of VNTgetprestat, the reduced problem,
// the refusals of the crush services, the per-thread work slots after a
// failed call, protected columns, the index maps, and changes made through
// a kept presolved problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/mt/thr.h"
#include "presolve/pre_crush.h"
#include "problem/prob_predicates.h"
#include "pre_testutil.h"

namespace {

constexpr double INF = 1e20;

// x0 fixed at 2; x1 free in x1 + x2 - x3 = 1 (substituted); x2, x3 in
// [0, 10] in two more rows; a ranged row on x2, x3.
dense_lp mixed_lp() {
  dense_lp p;
  p.obj = {1, 1, 2, 3};
  p.lb = {2, -INF, 0, 0};
  p.ub = {2, INF, 10, 10};
  p.a = {{0, 1, 1, -1}, {1, 0, 1, 1}, {0, 0, 2, 1}, {0, 0, 1, 3}};
  p.rhs = {1, 4, 1, 2};
  p.rng = {0, 0, 0, 5};
  p.sense = "ELGR";
  return p;
}

class PreApi : public PreFixture {
 protected:
  void load(const dense_lp &p) { ASSERT_EQ(load_dense(env, lp, p), 0); }
  // mixed_lp without its ranged row, presolved with primal reductions only,
  // so that the presolved problem is kept.
  void presolve_kept() {
    dense_lp p = mixed_lp();
    p.sense = "ELGL";
    p.rng.assign(4, 0.0);
    load(p);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
    ASSERT_NE(lp->presolve, nullptr);
  }
};

TEST_F(PreApi, PrestatBeforeAndAfterPresolve) {
  load(mixed_lp());
  int prestat = -7;
  std::vector<int> pc(4, 99), pr(4, 99);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
  EXPECT_EQ(prestat, 0);
  EXPECT_EQ(pc, std::vector<int>(4, 99));  // nothing else written
  EXPECT_EQ(VNTgetprestat(env, lp, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);

  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  const int rn = VNTgetnumcols(env, red), rm = VNTgetnumrows(env, red);
  std::vector<int> oc(size_t(rn), 99), orr(size_t(rm), 99);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), oc.data(), orr.data()), 0);
  EXPECT_EQ(prestat, 1);
  EXPECT_EQ(pc[0], -6);  // fixed at its lower bound
  EXPECT_EQ(pc[1], -4);  // substituted out
  EXPECT_EQ(pr[0], -2);  // the row it went with
  // Kept columns and rows map both ways; a range column stands for no
  // user column.
  for (int j = 0; j < 4; ++j)
    if (pc[size_t(j)] >= 0) {
      EXPECT_EQ(oc[size_t(pc[size_t(j)])], j);
    }
  for (int i = 0; i < 4; ++i)
    if (pr[size_t(i)] >= 0) {
      EXPECT_EQ(orr[size_t(pr[size_t(i)])], i);
      EXPECT_EQ(VNTEgetorigrowind(env, lp, pr[size_t(i)]), i);
    }
  int range_cols = 0;
  for (int k = 0; k < rn; ++k) {
    range_cols += oc[size_t(k)] == -1;
    EXPECT_EQ(VNTEgetorigcolind(env, lp, k), oc[size_t(k)]);
  }
  EXPECT_EQ(range_cols, 1);
  EXPECT_EQ(VNTEgetorigcolind(env, lp, -1), -1);
}

TEST_F(PreApi, EverythingRemovedGivesPrestatTwo) {
  dense_lp p;
  p.obj = {1, 2};
  p.lb = {-INF, 0};
  p.ub = {INF, 4};
  p.a = {{1, 1}};
  p.rhs = {3};
  p.sense = "E";
  load(p);
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  int prestat = 0;
  std::vector<int> pc(2, 99), pr(1, 99);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
  EXPECT_EQ(prestat, 2);
  EXPECT_EQ(pc[0], -4);
  EXPECT_LT(pc[1], 0);
  EXPECT_EQ(pr[0], 99);  // rows are not written without a reduced problem
  VNTCLPptr red = &*lp;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  EXPECT_EQ(red, nullptr);
  // Null reduced vectors are accepted; the values come from the records.
  std::vector<double> x(2), pi(1);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), nullptr), 0);
  EXPECT_DOUBLE_EQ(x[0] + x[1], 3);
  EXPECT_EQ(x[1], 0);  // cost 2 - 1 > 0 pushes x1 to its lower bound
  ASSERT_EQ(VNTuncrushpi(env, lp, pi.data(), nullptr), 0);
  EXPECT_DOUBLE_EQ(pi[0], 1);
}

// The codes of VNTgetprestat, one small LP each: a fixed column (-6), a
// singleton equality row fixing a column inside its bounds (-3, the row
// -1), duplicate columns merged (-5 both), a column that dual fixing puts
// at its upper bound (-7) beside a substituted one (-4) when everything
// goes (prestat 2, rows not written), and a less-than row that dual
// arguments make an equality (-3 for the row).
TEST_F(PreApi, PrestatCodesTable) {
  struct code_case {
    const char *name;
    dense_lp p;
    int prestat;
    std::vector<int> pc, pr;
  };
  const code_case cases[] = {
      {"fixed column and singleton row",
       lp_of({2, 0, 0, 0, 0}, {2, 5, 10, 10, 10},
             {{1, 1, 1, 1, 1}, {0, 0, 1, 0, 0}, {1, 0, 2, -1, 3}, {0, 1, -1, 2, 1}}, {20, 3, 9, 4}, "LELG",
             {1, -1, 1, 2, 3}),
       1, {-6, 0, -3, 1, 2}, {0, -1, 1, 2}},
      {"duplicate columns",
       lp_of({0, 0, 0, 0}, {10, 10, 10, 10}, {{1, 2, 1, 0}, {2, 4, 0, 1}, {0, 0, 1, 1}}, {2, 30, 1}, "GLG",
             {1, 2, 1, 1}),
       1, {-5, -5, 1, 2}, {0, 1, 2}},
      {"everything removed",
       lp_of({0, 0, 0, 0}, {4, INF, 10, 10}, {{-1, 1, 1, 1}, {0, 1, 2, -1}, {0, 1, 1, 1}}, {5, 1, 12}, "LGL",
             {-1, -1, 1, 2}),
       2, {-7, -4, -6, -6}, {99, 99, 99}},
      {"row made an equality",
       lp_of({0, 0, 0, 0}, {4, INF, 10, 10}, {{-1, 1, 1, 1}, {0, 1, 2, -1}, {1, 0, 1, 1}}, {5, 1, 12}, "LGL",
             {-1, -1, 1, 2}),
       1, {0, 1, 2, -6}, {-3, 1, 2}},
  };
  for (const code_case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load(c.p);
    ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
    int prestat = -9;
    std::vector<int> pc(c.pc.size(), 99), pr(c.pr.size(), 99);
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
    EXPECT_EQ(prestat, c.prestat);
    EXPECT_EQ(pc, c.pc);
    EXPECT_EQ(pr, c.pr);
    if (c.prestat != 1) continue;
    // The reduced rows name their user rows; a row made an equality names none.
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    std::vector<int> orr(size_t(VNTgetnumrows(env, red)), 99);
    ASSERT_EQ(VNTgetprestat(env, lp, nullptr, nullptr, nullptr, nullptr, orr.data()), 0);
    for (size_t i = 0; i < c.pr.size(); ++i) {
      if (c.pr[i] >= 0) {
        EXPECT_EQ(orr[size_t(c.pr[i])], int(i));
      }
    }
    for (size_t r = 0; r < orr.size(); ++r) {
      const auto it = std::find(c.pr.begin(), c.pr.end(), int(r));
      EXPECT_EQ(orr[r], it == c.pr.end() ? -1 : int(it - c.pr.begin())) << "reduced row " << r;
    }
  }
}

TEST_F(PreApi, RefusalsOfTheCrushServices) {
  load(mixed_lp());
  std::vector<double> x(4, 1.0), pre(8), pi(4);
  int plen = 0;
  double off = 0;
  std::vector<int> pind(8);
  const int ind[] = {0, 2};
  const double val[] = {1, 1};
  // No presolve record.
  EXPECT_EQ(VNTcrushx(env, lp, x.data(), pre.data()), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(VNTuncrushx(env, lp, x.data(), pre.data()), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(VNTcrushpi(env, lp, pi.data(), pre.data()), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(VNTcrushform(env, lp, 2, ind, val, &plen, &off, pind.data(), pre.data()), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(VNTqpuncrushpi(env, lp, pi.data(), pre.data(), x.data()), VNTERR_NOT_QP);
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  errors.clear();
  EXPECT_EQ(VNTcrushx(env, lp, nullptr, pre.data()), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTuncrushx(env, lp, x.data(), nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTcrushform(env, lp, -1, ind, val, &plen, &off, pind.data(), pre.data()), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTcrushform(env, lp, 2, ind, val, nullptr, &off, pind.data(), pre.data()), VNTERR_BAD_ARGUMENT);
  warnings.clear();
  plen = off = 5;
  EXPECT_EQ(VNTcrushform(env, lp, 0, ind, val, &plen, &off, pind.data(), pre.data()), 0);
  EXPECT_EQ(plen, 0);
  EXPECT_EQ(off, 0);
  EXPECT_EQ(warnings, "Warning: form length is zero.\n");
  const int bad[] = {2, 9};
  EXPECT_EQ(VNTcrushform(env, lp, 2, bad, val, &plen, &off, pind.data(), pre.data()), VNTERR_COL_INDEX_RANGE);
  EXPECT_NE(errors.find("Column index 9 out of range"), std::string::npos);
}

// A crush or uncrush that fails after entries went into the thread's slot
// (an index out of range, a range column, a column defined through others)
// leaves the slot clean: the next form comes out as if it came first.
TEST_F(PreApi, SlotsAreCleanAfterFailures) {
  load(mixed_lp());
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  std::vector<int> pind(8);
  std::vector<double> pval(8);
  int plen = 0;
  double off = 0;
  const int first[] = {2, 3, 1, 0, 40};
  const double fval[] = {5, 6, 7, 8, 1};
  EXPECT_EQ(VNTcrushform(env, lp, 5, first, fval, &plen, &off, pind.data(), pval.data()), VNTERR_COL_INDEX_RANGE);
  const int second[] = {0};
  const double sval[] = {3};
  ASSERT_EQ(VNTcrushform(env, lp, 1, second, sval, &plen, &off, pind.data(), pval.data()), 0);
  EXPECT_EQ(plen, 0);
  EXPECT_EQ(off, 6);  // 3 times the fixed value 2
  // An uncrush that meets a range column (no user column) after a kept one.
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  const int rn = VNTgetnumcols(env, red);
  std::vector<int> oc(static_cast<size_t>(rn));
  ASSERT_EQ(VNTgetprestat(env, lp, nullptr, nullptr, nullptr, oc.data(), nullptr), 0);
  int kept = -1, range = -1;
  for (int k = 0; k < rn; ++k) (oc[size_t(k)] >= 0 ? kept : range) = k;
  ASSERT_GE(kept, 0);
  ASSERT_GE(range, 0);
  const int mixed[] = {kept, range};
  const double mval[] = {4, 1};
  EXPECT_EQ(VNTuncrushform(env, lp, 2, mixed, mval, &plen, &off, pind.data(), pval.data()), VNTERR_PRESLV_UNCRUSHFORM);
  const double one = 1;
  ASSERT_EQ(VNTuncrushform(env, lp, 1, &kept, &one, &plen, &off, pind.data(),
                           pval.data()),
            0);
  ASSERT_EQ(plen, 1);
  EXPECT_EQ(pind[0], oc[size_t(kept)]);
  EXPECT_EQ(pval[0], 1);
  EXPECT_EQ(off, 0);
  // A crush that meets a column defined through others (a merged
  // duplicate) after a kept one.
  TearDown();
  SetUp();
  load(lp_of({0, 0, 0, 0}, {10, 10, 10, 10}, {{1, 2, 1, 0}, {2, 4, 0, 1}, {0, 0, 1, 1}}, {2, 30, 1}, "GLG",
              {1, 2, 1, 1}));
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  std::vector<int> pc(4);
  ASSERT_EQ(VNTgetprestat(env, lp, nullptr, pc.data(), nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pc[0], -5);
  const int dup[] = {2, 0};
  const double dval[] = {5, 1};
  EXPECT_EQ(VNTcrushform(env, lp, 2, dup, dval, &plen, &off, pind.data(), pval.data()), VNTERR_PRESLV_CRUSHFORM);
  const int two = 2;
  ASSERT_EQ(VNTcrushform(env, lp, 1, &two, &one, &plen, &off, pind.data(), pval.data()), 0);
  ASSERT_EQ(plen, 1);
  EXPECT_EQ(pind[0], pc[2]);
  EXPECT_EQ(pval[0], 1);
  // One crush slot per thread the environment may run.
  const int slots = thr_count_for(env, 0, nullptr);
  EXPECT_EQ(pre_prepare_thread_crush(env, lp, slots), 0);
  EXPECT_EQ(pre_prepare_thread_crush(env, lp, slots + 1), VNTERR_TOO_MANY_THREADS);
}

TEST_F(PreApi, ProtectedColumnsStayAndReadBack) {
  dense_lp p;
  p.obj = {1, 2};
  p.lb = {-INF, 0};
  p.ub = {INF, 4};
  p.a = {{1, 1}, {1, 2}};
  p.rhs = {3, 10};
  p.sense = "EL";
  load(p);
  const int prot[] = {0};
  ASSERT_EQ(VNTcopyprotected(env, lp, 1, prot), 0);
  int cnt = -1, surplus = 0;
  std::vector<int> got(2, -1);
  errors.clear();
  EXPECT_EQ(VNTgetprotected(env, lp, &cnt, got.data(), 0, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(VNTgetprotected(env, lp, &cnt, got.data(), 2, &surplus), 0);
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(surplus, 1);
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  int pc[2] = {0, 0};
  ASSERT_EQ(VNTgetprestat(env, lp, nullptr, pc, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(pc[0], 0);  // the free column was not substituted
  ASSERT_EQ(VNTcopyprotected(env, lp, 0, nullptr), 0);
  ASSERT_EQ(VNTgetprotected(env, lp, &cnt, got.data(), 2, &surplus), 0);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(surplus, 2);
  EXPECT_EQ(VNTcopyprotected(env, lp, -1, prot), VNTERR_BAD_ARGUMENT);
}

// Both primal uncrush roads (the replay of this service under the
// environment switch, the unpresolve replay otherwise) give the same
// point; only the exact text "yes" selects the first.
TEST_F(PreApi, UncrushRoadsAgree) {
  load(mixed_lp());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 2), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  std::vector<double> prex(size_t(VNTgetnumcols(env, red)), 0.5);
  std::vector<std::vector<double>> got;
  const char *const roads[] = {"yes", "Yes", "yes ", nullptr};
  for (const char *v : roads) {
    if (v)
      setenv("VANTO_OLDSTYLE_UNCRUSH", v, 1);
    else
      unsetenv("VANTO_OLDSTYLE_UNCRUSH");
    std::vector<double> x(4);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    got.push_back(x);
  }
  unsetenv("VANTO_OLDSTYLE_UNCRUSH");
  for (size_t k = 1; k < got.size(); ++k)
    for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(got[k][j], got[0][j], 1e-12);
  EXPECT_EQ(got[0][0], 2);
  EXPECT_NEAR(got[0][1] + got[0][2] - got[0][3], 1, 1e-12);
}

// A problem's data as plain vectors, to compare two reduced problems.
struct lp_image {
  std::vector<double> obj, lb, ub, rhs, val;
  std::vector<int> beg, ind;
  std::string sense;
  double offset = 0;
};

lp_image image_of(VNTCENVptr env, VNTCLPptr lp) {
  lp_image im;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  im.obj.resize(size_t(n));
  im.lb.resize(size_t(n));
  im.ub.resize(size_t(n));
  im.rhs.resize(size_t(m));
  im.sense.resize(size_t(m));
  im.beg.resize(size_t(m) + 1);
  im.ind.resize(size_t(n * m) + 1);
  im.val.resize(size_t(n * m) + 1);
  if (n > 0) {
    EXPECT_EQ(VNTgetobj(env, lp, im.obj.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, im.lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, im.ub.data(), 0, n - 1), 0);
  }
  if (m > 0) {
    EXPECT_EQ(VNTgetrhs(env, lp, im.rhs.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetsense(env, lp, im.sense.data(), 0, m - 1), 0);
    int nz = 0, surplus = 0;
    EXPECT_EQ(VNTgetrows(env, lp, &nz, im.beg.data(), im.ind.data(), im.val.data(), n * m + 1, &surplus, 0, m - 1),
              0);
    im.ind.resize(size_t(nz));
    im.val.resize(size_t(nz));
  }
  im.offset = lp->lpdata->objoffset;
  return im;
}

void expect_same(const lp_image &a, const lp_image &b) {
  auto near = [](const std::vector<double> &u, const std::vector<double> &v, const char *what) {
    ASSERT_EQ(u.size(), v.size()) << what;
    for (size_t k = 0; k < u.size(); ++k) EXPECT_NEAR(u[k], v[k], 1e-12) << what << " " << k;
  };
  near(a.obj, b.obj, "obj");
  near(a.lb, b.lb, "lb");
  near(a.ub, b.ub, "ub");
  near(a.rhs, b.rhs, "rhs");
  near(a.val, b.val, "matrix values");
  EXPECT_EQ(a.ind, b.ind);
  EXPECT_EQ(a.beg, b.beg);
  EXPECT_EQ(a.sense, b.sense);
  EXPECT_NEAR(a.offset, b.offset, 1e-12);
}

// With primal reductions only the presolved problem is kept: objective
// changes and added rows go through it, and presolving the changed user
// problem afresh gives the same reduced problem.
TEST_F(PreApi, KeptPresolvedProblemFollowsChanges) {
  ASSERT_NO_FATAL_FAILURE(presolve_kept());
  ASSERT_EQ(lp->presolve->keep_mode, 1);
  const int cols[] = {1, 2, 0};
  const double costs[] = {5, -1, 4};
  ASSERT_EQ(VNTprechgobj(env, lp, 3, cols, costs), 0);
  const int beg[] = {0};
  const int ind[] = {0, 1, 2, 3};
  const double val[] = {1, 1, 2, 1};
  const double rhs[] = {6};  // crushed: x2 + 2 x3 <= 3, which binds
  ASSERT_EQ(VNTpreaddrows(env, lp, 1, 4, rhs, "L", beg, ind, val, nullptr), 0);
  ASSERT_NE(lp->presolve, nullptr);
  EXPECT_EQ(lp->presolve->keep_mode, 1);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  const lp_image kept = image_of(env, red);
  EXPECT_EQ(VNTgetnumrows(env, lp), 5);

  int st = 0;
  VNTLPptr fresh = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  pre_free_presolve(env, fresh);
  ASSERT_EQ(VNTpresolve(env, fresh, 2), 0);
  VNTCLPptr red2 = nullptr;
  ASSERT_EQ(VNTgetredlp(env, fresh, &red2), 0);
  ASSERT_NE(red2, nullptr);
  expect_same(kept, image_of(env, red2));
  VNTfreeprob(env, &fresh);

  // Solving the kept reduced problem and uncrushing solves the changed
  // user problem.
  VNTLPptr r = const_cast<VNTLPptr>(red);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, r), 0);
  ASSERT_EQ(r->status, VNT_STAT_OPTIMAL);
  std::vector<double> prex(size_t(VNTgetnumcols(env, red))), x(4);
  ASSERT_EQ(VNTgetx(env, red, prex.data(), 0, int(prex.size()) - 1), 0);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
  double zred = 0;
  ASSERT_EQ(VNTgetobjval(env, red, &zred), 0);
  VNTLPptr check = VNTcloneprob(env, lp, &st);
  pre_free_presolve(env, check);
  ASSERT_EQ(VNTdualopt(env, check), 0);
  double zuser = 0;
  ASSERT_EQ(VNTgetobjval(env, check, &zuser), 0);
  EXPECT_NEAR(zred, zuser, 1e-9);
  VNTfreeprob(env, &check);
}

// A start given to a problem with a kept presolved problem reaches both.
TEST_F(PreApi, StartGoesIntoTheKeptPresolvedProblem) {
  ASSERT_NO_FATAL_FAILURE(presolve_kept());
  const double x[] = {2, 1, 0.5, 0.5};
  const double pi[] = {1, 0, 0, 0};
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x, nullptr, nullptr, pi), 0);
  ASSERT_NE(lp->presolve, nullptr);
  EXPECT_EQ(lp->presolve->keep_mode, 1);
  EXPECT_TRUE(prob_has_start_x(lp));
  EXPECT_TRUE(prob_has_start_x(lp->presolve->reduced));
}

// A MIP goes to the MIP presolve, and so does a MIQP, whose reduced problem
// is a MIQP.
TEST_F(PreApi, PresolveTakesMipsAndMiqps) {
  load(mixed_lp());
  const double lb[] = {0}, ub[] = {5};
  ASSERT_EQ(VNTnewcols(env, lp, 1, nullptr, lb, ub, "I", nullptr), 0);
  EXPECT_EQ(VNTpresolve(env, lp, 2), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 2.0), 0);
  EXPECT_EQ(VNTpresolve(env, lp, 2), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(VNTgetprobtype(env, red), VNTPROB_MIQP);
}

}  // namespace
