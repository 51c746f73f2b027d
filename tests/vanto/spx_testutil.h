// Fixture of the simplex engine tests: small problems built through the API
// with their range and slack columns, and a tick clock to read work from.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "base/util_detclock.h"
#include "problem/prob.h"
#include "prob_test_env.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

class SpxEnv : public ProbEnv {
 public:
  struct model {
    int ncols;
    std::vector<double> obj, rhs, lb, ub, rng;
    std::string sense;
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
  };

 protected:
  void TearDown() override {
    for (VNTLPptr &lp : lps) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  // Builds the problem with its range and slack columns, a simplex work
  // record and a simplex solution record.
  vntlp *build(const model &m) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "spx");
    EXPECT_EQ(st, 0);
    lps.push_back(lp);
    const int nrows = int(m.rhs.size());
    EXPECT_EQ(VNTcopylp(env, lp, m.ncols, nrows, 1, m.obj.data(), m.rhs.data(), m.sense.c_str(), m.beg.data(),
                        m.cnt.data(), m.ind.data(), m.val.data(), m.lb.data(), m.ub.data(),
                        m.rng.empty() ? nullptr : m.rng.data()),
              0);
    EXPECT_EQ(prob_build_range_columns(lp, nullptr), 0);
    EXPECT_EQ(prob_build_slack_list(lp, nullptr), 0);
    EXPECT_EQ(prob_work_create(lp, lp->lpdata->ncolsslack, 0.01), 0);
    EXPECT_EQ(prob_soln_create(lp, 2, nullptr), 0);
    return lp;
  }
  detclock clock{};
  uint64_t ticks() {
    uint64_t t = clock.count;
    clock.count = 0;
    return t;
  }
  std::vector<VNTLPptr> lps;
};
