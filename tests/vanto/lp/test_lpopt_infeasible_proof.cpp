// The proof an infeasible end of the dual simplex leaves: the row of the
// variable that ended the run, B^-T e_p, shows that no point of the box
// meets the rows. Multipliers that are rounding noise of the solve with B^T
// (about 1e-16 where the exact value is 0) must not count as rates: on the
// slack of an inequality row, which may grow without limit, such a rate
// would make the proof fail and the run be solved again twice (unscaled from
// its basis, then from scratch) for an answer it already had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "lp/lpopt_resolve.h"
#include "test_data_dir.h"

namespace {

// Dives on the LP relaxation of the set-partitioning model nw04 (36 rows,
// 87482 columns), each model row stated as a covering row ">= 1" with a
// packing twin "<= 1" (so that every slack may grow without limit), from
// the optimal basis: columns whose reduced cost passes a gap are fixed at 0,
// as reduced-cost fixing does, then fractional columns at 1, the LP solved
// again from its basis each time, until it is integral or infeasible; every
// infeasible end must carry its proof.
TEST(InfeasibleProofMiplib, DivesOnSetPartitioning) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "nw04");
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/nw04.mps").c_str(), nullptr), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  ASSERT_EQ(m, 36);
  {
    int nz = 0, surplus = 0;
    std::vector<int> beg(static_cast<size_t>(m));
    VNTgetrows(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, m - 1);
    std::vector<int> ind(static_cast<size_t>(-surplus));
    std::vector<double> val(static_cast<size_t>(-surplus));
    ASSERT_EQ(VNTgetrows(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, m - 1), 0);
    const std::vector<double> rhs(static_cast<size_t>(m), 1.0);
    const std::string sense(static_cast<size_t>(m), 'L');
    ASSERT_EQ(VNTaddrows(env, lp, 0, m, nz, rhs.data(), sense.data(), beg.data(), ind.data(), val.data(), nullptr,
                         nullptr),
              0);
    // The model rows as covering rows ">= 1": with their "<= 1" twins they
    // still ask for equality, and every slack may grow without limit.
    std::vector<int> rows(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) rows[size_t(i)] = i;
    const std::string cover(static_cast<size_t>(m), 'G');
    ASSERT_EQ(VNTchgsense(env, lp, m, rows.data(), cover.data()), 0);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(2 * m));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  // Reduced costs at the root, for fixings as reduced-cost fixing under a
  // cutoff makes them.
  std::vector<double> dj(static_cast<size_t>(n)), x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
  const std::vector<double> zero(static_cast<size_t>(n), 0.0);
  std::vector<int> all(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  const std::string lower(static_cast<size_t>(n), 'L'), upper(static_cast<size_t>(n), 'U');
  int infeasible = 0;
  for (int dive = 0; dive < 12; ++dive) {
    SCOPED_TRACE("dive " + std::to_string(dive));
    // Columns whose reduced cost passes the dive's gap fixed at 0.
    const double gap = 40.0 + 40.0 * (dive % 4);
    std::vector<double> up(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) up[size_t(j)] = dj[size_t(j)] > gap ? 0.0 : 1.0;
    ASSERT_EQ(VNTchgbds(env, lp, n, all.data(), lower.data(), zero.data()), 0);
    ASSERT_EQ(VNTchgbds(env, lp, n, all.data(), upper.data(), up.data()), 0);
    ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    for (int depth = 0; depth < 40; ++depth) {
      ASSERT_EQ(VNTdualopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      if (stat == VNT_STAT_INFEASIBLE) {
        ++infeasible;
        EXPECT_FALSE(lpopt_infeasibility_unproven(env, lp)) << "depth " << depth;
        break;
      }
      ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      // The dive-th fractional column from the start, taken up to 1.
      int pick = -1, seen = 0;
      for (int j = 0; j < n && pick < 0; ++j)
        if (x[size_t(j)] > 1e-6 && x[size_t(j)] < 1 - 1e-6 && seen++ >= dive / 4) pick = j;
      if (pick < 0) break;
      const double one = 1.0;
      ASSERT_EQ(VNTchgbds(env, lp, 1, &pick, "L", &one), 0);
    }
  }
  EXPECT_GT(infeasible, 0);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
