// The row pass of a point in the user's terms: every sense (a range either
// way), the three parts of the tolerance, a row whose activity is not a
// number, and the same answers on the scaled problem.
#include <cmath>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "problem/prob_rowcheck.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

TEST_F(ProbEnv, RowsWithinTolerance) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "rows");
  // One column per row: x0 = 2, x1 >= 1, 1000 x2 <= 1000, x3 in [0.5, 1.5],
  // x4 in [0, 1] (a range below its side).
  double obj[5] = {0, 0, 0, 0, 0}, lb[5] = {-10, -10, -10, -10, -10}, ub[5] = {1e7, 1e7, 1e7, 1e7, 1e7};
  double rhs[5] = {2, 1, 1000, 0.5, 1}, rng[5] = {0, 0, 0, 1, -1};
  int beg[5] = {0, 1, 2, 3, 4}, cnt[5] = {1, 1, 1, 1, 1}, ind[5] = {0, 1, 2, 3, 4};
  double val[5] = {1, 1, 1000, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 5, 5, 1, obj, rhs, "EGLRR", beg, cnt, ind, val, lb, ub, rng), 0);
  struct row_case {
    const char *what;
    int col;
    double v;
    prob_rowtol tol;
    bool ok;
  };
  const prob_rowtol abs{1e-6, false, 0.0}, side{1e-6, true, 0.0}, rel{1e-6, false, 1e-6};
  const row_case table[] = {
      {"the base point", -1, 0, abs, true},
      {"equality off by more than the tolerance", 0, 2 + 1.5e-6, abs, false},
      {"the same within the tolerance times the side", 0, 2 + 1.5e-6, side, true},
      {"G row below its side", 1, 1 - 2e-6, abs, false},
      {"G row far above its side", 1, 1e6, abs, true},
      {"L row above a large side", 2, 1 + 5e-7, abs, false},
      {"the same within the tolerance times the side", 2, 1 + 5e-7, side, true},
      {"the same within the share of its terms", 2, 1 + 5e-7, rel, true},
      {"range above its upper end", 3, 1.5 + 2e-6, abs, false},
      {"range below its side", 3, 0.5 - 2e-6, abs, false},
      {"range within the tolerance of its upper end", 3, 1.5 + 5e-7, abs, true},
      {"negative range below its lower end", 4, -2e-6, abs, false},
      {"negative range above its side", 4, 1 + 2e-6, abs, false},
      {"negative range inside", 4, 0.3, abs, true},
      {"an activity that is not a number", 0, NAN, side, false},
  };
  for (bool scaled : {false, true}) {
    if (scaled) {
      ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
      ASSERT_TRUE(prob_is_scaled(lp));
    }
    for (const row_case &c : table) {
      SCOPED_TRACE(std::string(c.what) + (scaled ? " (scaled)" : ""));
      std::vector<double> x = {2, 1, 1, 1, 0.5};
      if (c.col >= 0) x[size_t(c.col)] = c.v;
      bool ok = !c.ok;
      ASSERT_EQ(prob_rows_within(env, lp, x.data(), c.tol, &ok), 0);
      EXPECT_EQ(ok, c.ok);
    }
  }
  VNTfreeprob(env, &lp);
}

}  // namespace
