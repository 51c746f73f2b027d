// Fixture of the MIP model tests: an environment with captured error,
// warning and result channels and a small problem built through the API.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_node.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

// Sets env's delete-node callback slot as the control-callback entry does
// (null: none), without the entry's discard of the open nodes the
// environment keeps: the tests hold trees of their own.
inline void mip_test_set_deletenode(vntenv *env, VNTX_CALLBACK_DELETENODE *fn) {
  env->mip->controlcb[PARAM_CB_DELNODE] = param_cbslot{reinterpret_cast<void *>(fn), nullptr};
}

class MipEnv : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  }
  // A problem with n columns (objective obj, bounds [lb, ub]) and one row
  // holding every column with coefficient 1.
  void make(int n, std::vector<double> obj = {}, std::vector<double> lb = {}, std::vector<double> ub = {}) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "mip");
    ASSERT_EQ(st, 0);
    obj.resize(size_t(n), 0.0);
    lb.resize(size_t(n), 0.0);
    ub.resize(size_t(n), 10.0);
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(n), 0);
    std::vector<double> val(size_t(n), 1.0);
    for (int j = 0; j < n; ++j) beg[size_t(j)] = j;
    double rhs = 100;
    char sense = 'L';
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, n, n, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
                         nullptr), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // Rows given densely over the problem's columns (zeros left out).
  void add_dense_rows(const std::vector<std::vector<double>> &rows, const std::string &senses,
                      const std::vector<double> &rhs) {
    const int n = VNTgetnumcols(env, lp);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(rows[i][size_t(j)]);
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs[i], &senses[i], &beg, ind.data(), val.data(),
                           nullptr, nullptr), 0);
    }
  }
  std::string types() {
    int n = VNTgetnumcols(env, lp);
    std::string t(size_t(n), '?');
    if (n > 0 && VNTgetctype(env, lp, t.data(), 0, n - 1)) return "error";
    return t;
  }
  // Counts of 'B', 'I', 'S', 'N' columns, as the API reports them.
  std::vector<int> counts() {
    return {VNTgetnumbin(env, lp), VNTgetnumint(env, lp), VNTgetnumsemicont(env, lp), VNTgetnumsemiint(env, lp)};
  }
  static std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &x : v) s += x;
    return s;
  }

  std::vector<std::string> results;
};
