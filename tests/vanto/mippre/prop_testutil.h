// Fixture of the propagation tests: an environment and small problems built
// through the API from rows given as (column, coefficient) lists.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mippre/mippre_propagate.h"
#include "vanto/vanto.h"

// Turns rows written as term lists into a problem and feeds it to bound propagation. After build,
// load fills a propagation state from lp, while whole propagates the problem in one call and
// leaves state alone. columns needs no problem and makes its state straight from bound arrays. The
// helpers share env, lp and state, which TearDown releases.
struct PropRow {
  std::vector<std::pair<int, double>> terms;
  char sense;
  double rhs;
  // Read only when sense is 'R'; other rows ignore it.
  double range = 0;
};

class PropEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // The environment goes last because freeing the problem still needs it.
    if (state) mippre_prop_free(&state, nullptr);
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // Builds the problem; ctype empty for a problem without types.
  void build(const std::vector<double> &lb, const std::vector<double> &ub, const std::string &ctype,
             const std::vector<PropRow> &rows) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "prop");
    ASSERT_EQ(st, 0);
    const int n = int(lb.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, nullptr, lb.data(), ub.data(), ctype.empty() ? nullptr : ctype.c_str(), nullptr),
              0);
    std::vector<int> beg, ind;
    std::vector<double> val, rhs;
    std::string sense;
    for (const PropRow &r : rows) {
      // Start of this row in ind and val: rows of 2 and 3 terms give beg = {0, 2}.
      beg.push_back(int(ind.size()));
      for (auto [j, a] : r.terms) {
        ind.push_back(j);
        val.push_back(a);
      }
      rhs.push_back(r.rhs);
      sense.push_back(r.sense);
    }
    if (!rows.empty()) {
      ASSERT_EQ(VNTaddrows(env, lp, 0, int(rows.size()), int(ind.size()), rhs.data(), sense.c_str(), beg.data(),
                           ind.data(), val.data(), nullptr, nullptr),
                0);
      for (size_t i = 0; i < rows.size(); ++i) {
        // Ranges follow in a second step, since the VNTaddrows call carries none.
        if (rows[i].sense == 'R') {
          int ri = int(i);
          ASSERT_EQ(VNTchgrngval(env, lp, 1, &ri, &rows[i].range), 0);
        }
      }
    }
  }
  // A state loaded from the problem.
  void load() {
    int st = 0;
    // Room for each row and SOS plus 8 more constraints: 3 rows and 1 set give 12.
    const int64_t ncons = int64_t(VNTgetnumrows(env, lp)) + VNTgetnumsos(env, lp) + 8;
    state = mippre_prop_create(env, VNTgetnumcols(env, lp), ncons, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(mippre_prop_load_problem(env, state, lp), 0);
  }
  // A state with bare columns and room for a few constraints.
  void columns(const std::vector<double> &lb, const std::vector<double> &ub, const char *ctype = nullptr) {
    int st = 0;
    state = mippre_prop_create(env, int32_t(lb.size()), 8, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(mippre_prop_add_columns(state, int32_t(lb.size()), lb.data(), ub.data(), ctype, nullptr), 0);
  }
  int whole(std::vector<double> &lb, std::vector<double> &ub, std::vector<int32_t> &flags) {
    // An entry still at -7 afterwards was not written by the call.
    lb.assign(size_t(VNTgetnumcols(env, lp)), -7);
    ub.assign(lb.size(), -7);
    flags.assign(size_t(VNTgetnumrows(env, lp)), -7);
    return mippre_propagate_problem_bounds(env, lp, lb.data(), ub.data(), flags.data());
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  propstate *state = nullptr;
};
