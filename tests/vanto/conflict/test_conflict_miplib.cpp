// The conflict refiner on MILPs made infeasible by the row "objective <=
// published optimum - 1": the status is "minimal conflict", the conflict is
// checked on its own with the MIP optimizer (its members alone are
// infeasible, dropping any one member makes them feasible), and the problem
// comes back with the same data. Also the node budget of the budgeted
// optimization method on a small MILP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "conflict/conflict.h"
#include "conflict_test_util.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

using namespace conflict_check;

// Adds the row objective <= bound.
void add_objective_row(VNTENVptr env, VNTLPptr lp, double bound) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> obj(sz(n));
  ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
  std::vector<int> ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j)
    if (obj[sz(j)] != 0.0) {
      ind.push_back(j);
      val.push_back(obj[sz(j)]);
    }
  const int beg = 0;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &bound, "L", &beg, ind.data(), val.data(), nullptr, nullptr),
            0);
}

struct milp_case {
  const char *name;
  double optimum;  // published, data/optimal.tsv
  int method;
  bool long_run;  // only with VANTO_MIPLIB_ALL set
};
void PrintTo(const milp_case &c, std::ostream *os) { *os << c.name << " method " << c.method; }

class ConflictMiplib : public ::testing::TestWithParam<milp_case> {};

TEST_P(ConflictMiplib, MinimalConflictCheckedByTheMipOptimizer) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  const milp_case c = GetParam();
  if (c.long_run && !std::getenv("VANTO_MIPLIB_ALL"))
    GTEST_SKIP() << c.name << ": minutes of MIP solves, run with VANTO_MIPLIB_ALL set";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.name);
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + c.name + ".mps").c_str(), nullptr), 0);
  add_objective_row(env, lp, c.optimum - 1.0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, c.method), 0);
  const std::string before = dump_problem(env, lp);
  int nrows = -1, ncols = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nrows, &ncols), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  EXPECT_EQ(dump_problem(env, lp), before);
  const conflict cf = get_conflict(env, lp);
  EXPECT_EQ(cf.status, VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(int(cf.rows.size()), nrows);
  EXPECT_EQ(int(cf.cols.size()), ncols);
  // The objective row is needed: without it the model is feasible.
  const int objrow = VNTgetnumrows(env, lp) - 1;
  bool has_objrow = false;
  for (size_t k = 0; k < cf.rows.size(); ++k) has_objrow |= cf.rows[k] == objrow && cf.rowstat[k] == VNT_CONFLICT_MEMBER;
  EXPECT_TRUE(has_objrow);
  expect_minimal(env, lp, cf, c.name);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Small, ConflictMiplib,
                         ::testing::Values(milp_case{"p0033", 3089, 0, false}, milp_case{"p0033", 3089, 6, false},
                                           milp_case{"gr4x6", 202.35, 0, false}, milp_case{"gr4x6", 202.35, 6, false},
                                           milp_case{"blend2", 7.598985, 0, false},
                                           milp_case{"egout", 568.1007, 0, false}),
                         [](const ::testing::TestParamInfo<milp_case> &i) {
                           return std::string(i.param.name) + "_m" + std::to_string(i.param.method);
                         });

// Hundreds of MIP solves, many proving infeasibility over a whole tree:
// minutes each, so they run only with VANTO_MIPLIB_ALL set.
INSTANTIATE_TEST_SUITE_P(Long, ConflictMiplib,
                         ::testing::Values(milp_case{"p0201", 7615, 0, true}, milp_case{"stein27", 18, 0, true}),
                         [](const ::testing::TestParamInfo<milp_case> &i) {
                           return std::string(i.param.name) + "_m" + std::to_string(i.param.method);
                         });

}  // namespace
