// The candidate-solution check: the cases of each test on small problems,
// and agreement with an evaluator written here on the MIPLIB models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "genc/mipext_check.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

// Each test builds a small problem into lp and then passes points to the check. build() overwrites
// lp without freeing it, so a test that builds a second problem has to free the first one itself.
class MipextCheck : public ProbLpEnv {
 protected:
  // Columns with bounds and types; rows given densely.
  void build(std::vector<double> lb, std::vector<double> ub, const std::string &types,
             std::vector<std::vector<double>> rows = {}, std::string sense = "", std::vector<double> rhs = {},
             std::vector<double> rng = {}) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "chk");
    ASSERT_EQ(st, 0);
    const int n = int(lb.size());
    std::vector<double> obj(size_t(n), 0.0);
    if (n > 0) {
      ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    }
    // Rows go in one at a time, so the start array is always the single entry 0. rhs and sense are
    // indexed by row and need at least one entry for each row.
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(rows[i][size_t(j)]);
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs[i], &sense[i], &beg, ind.data(), val.data(), nullptr,
                           nullptr),
                0);
      // Range values can only be set once the row exists. If rng is given at all it needs an entry
      // for each row, with 0 for the rows that are not ranged.
      if (!rng.empty()) {
        int row = int(i);
        ASSERT_EQ(VNTchgrngval(env, lp, 1, &row, &rng[i]), 0);
      }
    }
    if (!types.empty()) {
      ASSERT_EQ(VNTcopyctype(env, lp, types.c_str()), 0);
    }
    // check() reads lp->lpdata directly instead of going through query calls, so the pending edits
    // are completed here first.
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // The return status and the verdict are separate: an infeasible point still returns 0. feas
  // starts at -1, so a check that never writes it matches neither expected verdict.
  int check(std::vector<double> x) {
    int feas = -1;
    const lpdata *d = lp->lpdata;
    EXPECT_EQ(mipext_check_solution(env, lp, d->ctype, d->sos, nullptr, d->gconstrs, x.data(), &feas), 0);
    return feas;
  }
};

// Integrality and the domains of semi-continuous and semi-integer columns;
// each row: the column's bounds and type, the value, the verdict.
TEST_F(MipextCheck, Columns) {
  // ef is the bound and row tolerance the cases assume. Unlike EPINT it is not set here, so the
  // cases rely on the environment's default.
  const double ef = 1e-6;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 1e-6), 0);
  // With EPINT at 1e-6, 2.9999995 is 5e-7 from 3 and passes, while 3.000002 is 2e-6 away and
  // fails. For bounds [5, 10], 'S' and 'N' accept 0 as well as the interval but nothing in the
  // gap, so 2.5 fails; a 'C' column gets no such exception and fails at 0.
  struct {
    double lb, ub;
    char type;
    double x;
    int feasible;
  } cases[] = {
      {0, 10, 'I', 2.9999995, 1}, {0, 10, 'I', 2.5, 0},        {0, 10, 'I', 3.000002, 0}, {0, 1, 'B', 1.0000005, 1},
      {5, 10, 'S', 0, 1},         {5, 10, 'S', 5 - ef / 2, 1}, {5, 10, 'S', 2.5, 0},      {5, 10, 'S', 10 + ef / 2, 1},
      {5, 10, 'S', 10 + 2 * ef, 0}, {5, 10, 'N', 0, 1},        {5, 10, 'N', 4.5, 0},      {5, 10, 'N', 5, 1},
      {5, 10, 'C', 0, 0},         {-3, 4, 'C', -3 - 2 * ef, 0}, {-3, 4, 'C', 4, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.x));
    if (lp) VNTfreeprob(env, &lp);
    build({c.lb}, {c.ub}, std::string(1, c.type));
    EXPECT_EQ(check({c.x}), c.feasible);
  }
  // No columns and no rows: feasible.
  if (lp) VNTfreeprob(env, &lp);
  // With n = 0 and empty types, build() skips both the column and the type call, so the check runs
  // on a problem without columns or types.
  build({}, {}, "");
  EXPECT_EQ(check({}), 1);
}

// Rows of every sense, a ranged row with a negative range.
TEST_F(MipextCheck, Rows) {
  const double ef = 1e-6;
  // At (3, 1) the rows evaluate to 4, 2, 6 and 4, against <= 4, >= -1, = 6 and the range [7, 10].
  // Only the last one can cause the verdict 0.
  build({-100, -100}, {100, 100}, "CC", {{1, 1}, {1, -1}, {2, 0}, {1, 1}}, "LGER", {4, -1, 6, 10}, {0, 0, 0, -3});
  // Rows 0-2 hold at (3, 1); the ranged row allows [7, 10] and fails.
  EXPECT_EQ(check({3, 1}), 0);
  if (lp) VNTfreeprob(env, &lp);
  // The ranged row now stands alone, so each verdict below comes from it: a right-hand side of 10
  // with range -3 allows sums from 7 to 10.
  build({-100, -100}, {100, 100}, "CC", {{1, 1}}, "R", {10}, {-3});
  EXPECT_EQ(check({5, 5 + 2 * ef}), 0);       // rhs + 2 ef
  EXPECT_EQ(check({5, 2 - ef / 2}), 1);       // rhs - 3 - ef / 2
  EXPECT_EQ(check({5, 2 - 2 * ef}), 0);       // rhs - 3 - 2 ef
  EXPECT_EQ(check({5, 4}), 1);
  if (lp) VNTfreeprob(env, &lp);
  build({-100, -100}, {100, 100}, "CC", {{1, 1}, {1, -1}, {1, 0}}, "LGE", {4, -1, 3});
  EXPECT_EQ(check({3, 1}), 1);
  EXPECT_EQ(check({3, 1 + 2 * ef}), 0);  // 'L' above
  EXPECT_EQ(check({3, 4 + 2 * ef}), 0);  // 'G' below (and 'L' above)
  EXPECT_EQ(check({3 + 2 * ef, 0}), 0);  // 'E' off
  EXPECT_EQ(check({3 + ef / 2, 0}), 1);
}

// SOS sets count nonzero members beyond EPINT, and a member fixed at 0 by
// its bounds never counts; an indicator constraint of the table fails a
// point that violates it.
TEST_F(MipextCheck, SosAndIndicators) {
  build({0, 0, 0, 0}, {1, 1, 1, 0}, "CCCC");
  int beg[1] = {0}, ind[4] = {0, 1, 2, 3};
  double wt[4] = {1, 2, 3, 4};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 4, "1", beg, ind, wt, nullptr), 0);
  // The two values of 1e-7 lie within EPINT and do not count, which leaves column 2 as the single
  // nonzero member a type 1 set allows.
  EXPECT_EQ(check({1e-7, 1e-7, 1, 0}), 1);
  EXPECT_EQ(check({1, 0, 1, 0}), 0);
  // Column 3 is fixed at 0 by its bounds: a value within the feasibility
  // tolerance is never a nonzero member, even beyond EPINT.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 1e-9), 0);
  EXPECT_EQ(check({1, 0, 0, 5e-7}), 1);
  // The same 5e-7 now sits in column 2, whose bounds are [0, 1]. It exceeds the EPINT of 1e-9 and
  // counts as a second nonzero member beside column 0.
  EXPECT_EQ(check({1, 0, 5e-7, 0}), 0);
  VNTfreeprob(env, &lp);
  build({0, 0, 0, 0}, {1, 1, 1, 1}, "CCCC");
  // A type 2 set allows two nonzero members if they are neighbours in weight order: columns 1 and
  // 2 pass, columns 0 and 2 leave a gap, and three members are too many.
  ASSERT_EQ(VNTaddsos(env, lp, 1, 4, "2", beg, ind, wt, nullptr), 0);
  EXPECT_EQ(check({0, 1, 1, 0}), 1);
  EXPECT_EQ(check({1, 0, 1, 0}), 0);
  EXPECT_EQ(check({1, 1, 1, 0}), 0);
  VNTfreeprob(env, &lp);
  // z = 1 -> x <= 2.
  build({0, 0}, {1, 10}, "BC");
  int li[1] = {1};
  double lv[1] = {1.0};
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 2.0, 'L', li, lv, nullptr), 0);
  EXPECT_EQ(check({1, 2}), 1);
  EXPECT_EQ(check({1, 3}), 0);
  // With z at 0 the constraint is not enforced, so x = 3 only has to respect its own upper bound
  // of 10.
  EXPECT_EQ(check({0, 3}), 1);
}

// The first failing test ends the check: a point failing at column 0 does
// less work than one that reaches the rows.
TEST_F(MipextCheck, FirstFailureEnds) {
  const int n = 2000;
  std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1.0);
  std::vector<double> row(size_t(n), 1.0);
  // All-zero x satisfies every column and the row, so the passing run has to visit all 2000
  // columns and 2000 coefficients. The comparison uses the environment's deterministic work count,
  // not elapsed time, which keeps the factor of 100 independent of machine load.
  build(lb, ub, std::string(size_t(n), 'I'), {row}, "L", {double(n)});
  std::vector<double> x(size_t(n), 0.0);
  detclock *clock = env_clock(env);
  uint64_t t0 = clock->count;
  EXPECT_EQ(check(x), 1);
  const uint64_t pass = clock->count - t0;
  x[0] = 0.5;
  t0 = clock->count;
  EXPECT_EQ(check(x), 0);
  const uint64_t fail = clock->count - t0;
  EXPECT_LT(fail * 100, pass);
}

// ---- MIPLIB agreement --------------------------------------------------------

// The definition of a feasible point written out on the data the API gives.
struct Model {
  int n = 0, m = 0;
  std::vector<double> lb, ub, rhs, rng;
  std::string ctype, sense;
  // Row i occupies entries rbeg[i] up to but excluding rbeg[i + 1], so m rows need m + 1 starts.
  std::vector<int64_t> rbeg;
  std::vector<int> rind;
  std::vector<double> rval;

  bool feasible(const std::vector<double> &x, bool types, double epi, double epf) const {
    for (int j = 0; j < n; ++j) {
      const char t = types ? ctype[size_t(j)] : 'C';
      const double v = x[size_t(j)];
      // Adding epi before the floor makes a value just below an integer round up to it: 2.999999
      // gives 3 and a negative difference, which passes, while 2.5 gives 0.5 and fails. 'S'
      // columns are not tested for integrality.
      if ((t == 'B' || t == 'I' || t == 'N') && v - std::floor(v + epi) > epi) return false;
      // Being near zero excuses a semi-continuous or semi-integer column from its lower bound
      // only; the upper bound is still tested.
      const bool zero_ok = (t == 'S' || t == 'N') && std::fabs(v) <= epf;
      if (v < lb[size_t(j)] - epf && !zero_ok) return false;
      if (v > ub[size_t(j)] + epf) return false;
    }
    for (int i = 0; i < m; ++i) {
      double a = 0;
      for (int64_t p = rbeg[size_t(i)]; p < rbeg[size_t(i) + 1]; ++p) a += rval[size_t(p)] * x[size_t(rind[size_t(p)])];
      const double r = rhs[size_t(i)];
      switch (sense[size_t(i)]) {
        case 'L':
          if (a > r + epf) return false;
          break;
        case 'G':
          if (a < r - epf) return false;
          break;
        case 'E':
          if (std::fabs(a - r) > epf) return false;
          break;
        case 'R': {
          // A negative range extends downwards from the right-hand side and a positive one
          // upwards: 10 with -3 gives [7, 10], 10 with 3 gives [10, 13].
          const double lo = rng[size_t(i)] >= 0 ? r : r + rng[size_t(i)], hi = lo + std::fabs(rng[size_t(i)]);
          if (a < lo - epf || a > hi + epf) return false;
          break;
        }
      }
    }
    return true;
  }
};

class MipextMiplib : public ProbEnv {};

TEST_F(MipextMiplib, AgreesWithDirectEvaluation) {
  const std::filesystem::path dir = std::filesystem::path(vanto_data_dir()) / "miplib";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no MIPLIB models in " << dir;
  const bool all = std::getenv("VANTO_MIPLIB_ALL") != nullptr;
  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".mps" && (all || e.file_size() < 400000)) files.push_back(e.path());
  // Directory order is unspecified, and all models draw from one seeded generator, so sorting is
  // what keeps the points of each model reproducible.
  std::sort(files.begin(), files.end());
  // These must equal the tolerances the environment uses. The test does not set them there, so a
  // changed default would show up as disagreements near the limits.
  const double epi = 1e-5, epf = 1e-6;
  std::mt19937_64 rng(12345);
  int points = 0, feasible = 0;
  for (const auto &f : files) {
    SCOPED_TRACE(f.filename().string());
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.string().c_str(), nullptr), 0);
    Model md;
    md.n = VNTgetnumcols(env, lp);
    md.m = VNTgetnumrows(env, lp);
    const size_t n = size_t(md.n), m = size_t(md.m);
    md.lb.resize(n);
    md.ub.resize(n);
    md.ctype.assign(n, 'C');
    md.rhs.resize(m);
    md.rng.assign(m, 0.0);
    md.sense.assign(m, 'L');
    ASSERT_EQ(VNTgetlb(env, lp, md.lb.data(), 0, md.n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, md.ub.data(), 0, md.n - 1), 0);
    if (VNTgetprobtype(env, lp) == VNTPROB_MILP) {
      ASSERT_EQ(VNTgetctype(env, lp, md.ctype.data(), 0, md.n - 1), 0);
    }
    if (m > 0) {
      ASSERT_EQ(VNTgetrhs(env, lp, md.rhs.data(), 0, md.m - 1), 0);
      ASSERT_EQ(VNTgetsense(env, lp, md.sense.data(), 0, md.m - 1), 0);
      if (md.sense.find('R') != std::string::npos) {
        ASSERT_EQ(VNTgetrngval(env, lp, md.rng.data(), 0, md.m - 1), 0);
      }
      const int nz = VNTgetnumnz(env, lp);
      std::vector<int> beg(m);
      md.rind.resize(size_t(nz));
      md.rval.resize(size_t(nz));
      int got = 0, sur = 0;
      ASSERT_EQ(VNTgetrows(env, lp, &got, beg.data(), md.rind.data(), md.rval.data(), nz, &sur, 0, md.m - 1), 0);
      md.rbeg.assign(beg.begin(), beg.end());
      // The query returns only the m row starts; the number of entries returned closes the last
      // row.
      md.rbeg.push_back(got);
    }
    // The relaxation's optimum, solved on a continuous clone.
    std::vector<double> xlp(n, 0.0);
    bool have_lp = false;
    // The relaxation is solved on a clone so that lp keeps its types for the check. Any failure
    // here only drops the points derived from the optimum.
    if (VNTLPptr relax = VNTcloneprob(env, lp, &st)) {
      if (VNTchgprobtype(env, relax, 0) == 0 && VNTlpopt(env, relax) == 0 && VNTgetstat(env, relax) == VNT_STAT_OPTIMAL)
        have_lp = VNTgetx(env, relax, xlp.data(), 0, md.n - 1) == 0;
      VNTfreeprob(env, &relax);
    }
    errors.clear();
    auto clamp = [&](size_t j, double v) {
      const double l = md.lb[j] > -1e20 ? md.lb[j] : -1e3, u = md.ub[j] < 1e20 ? md.ub[j] : 1e3;
      return v < l ? l : v > u ? u : v;
    };
    std::vector<std::vector<double>> pts;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 3; ++k) {
      std::vector<double> x(n);
      for (size_t j = 0; j < n; ++j) {
        const double l = md.lb[j] > -1e20 ? md.lb[j] : -10, u = md.ub[j] < 1e20 ? md.ub[j] : l + 20;
        x[j] = l + (u - l) * unit(rng);
      }
      // The unrounded point is stored before x is rounded in place, so each draw yields two
      // points.
      pts.push_back(x);
      for (size_t j = 0; j < n; ++j)
        if (md.ctype[j] != 'C') x[j] = std::floor(x[j] + 0.5);
      pts.push_back(x);
    }
    if (have_lp) {
      pts.push_back(xlp);
      std::vector<double> r = xlp, p = xlp, q = xlp;
      std::uniform_real_distribution<double> noise(-3 * epf, 3 * epf);
      for (size_t j = 0; j < n; ++j) {
        if (md.ctype[j] != 'C') r[j] = std::floor(r[j] + 0.5);
        // The two perturbations differ in scale: p moves by at most 3e-8 and is clamped back into
        // its bounds, while q moves by up to 3e-6, three times epf, and so can land on either side
        // of the tolerance.
        p[j] = clamp(j, p[j] + noise(rng) * 1e-2);
        q[j] = q[j] + noise(rng);
      }
      pts.push_back(r);
      pts.push_back(p);
      pts.push_back(q);
    }
    const lpdata *d = lp->lpdata;
    for (const auto &x : pts)
      for (bool types : {true, false}) {
        int feas = -1;
        // A null type array makes the check treat every column as continuous, matching types =
        // false in the evaluator. The evaluator knows nothing of SOS sets or indicator
        // constraints, so agreement presumes models without them.
        ASSERT_EQ(mipext_check_solution(env, lp, types ? d->ctype : nullptr, d->sos, nullptr, d->gconstrs, x.data(),
                                        &feas),
                  0);
        EXPECT_EQ(feas, md.feasible(x, types, epi, epf) ? 1 : 0) << "point " << points;
        ++points;
        feasible += feas;
      }
    VNTfreeprob(env, &lp);
  }
  std::printf("checked %d points on %zu models, %d feasible\n", points, files.size(), feasible);
  // Guards against empty agreement: if every point were infeasible, a check that always answered 0
  // would pass the comparisons above.
  EXPECT_GT(feasible, 0);
}

}  // namespace
