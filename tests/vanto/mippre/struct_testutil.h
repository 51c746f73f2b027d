// Fixture of the root-structure tests: small MIPs written as rows of
// (column, coefficient) terms, built through the C API, with a solver state
// set up for the search as VNTmipopt sets it up.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mippre/mippre_root.h"
#include "prob_rows.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace structtest {

using Row = term_row;

struct Model {
  std::string ctype{};                  // one letter per column
  std::vector<double> obj{}, lb{}, ub{};  // defaults 0, 0, 1 ('B') or 10
  std::vector<Row> rows{};
  std::vector<std::vector<int>> sos1{};  // SOS1 sets (weights 1, 2, ...)
  int objsen = 1;
  double offset = 0;
};

class StructEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // Builds the model and a solver state set up for the search (row-wise
  // copy included); root = true also runs the root structure.
  void build(Model m, bool root = false) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "structure");
    ASSERT_EQ(st, 0);
    const int n = int(m.ctype.size());
    m.obj.resize(size_t(n), 0.0);
    m.lb.resize(size_t(n), 0.0);
    for (int j = int(m.ub.size()); j < n; ++j) m.ub.push_back(m.ctype[size_t(j)] == 'B' ? 1.0 : 10.0);
    std::vector<double> rhs;
    std::string sense;
    for (const Row &r : m.rows) {
      rhs.push_back(r.rhs);
      sense.push_back(r.sense);
    }
    if (!rhs.empty()) {
      ASSERT_EQ(VNTnewrows(env, lp, int(rhs.size()), rhs.data(), sense.data(), nullptr, nullptr), 0);
    }
    std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
    for (size_t i = 0; i < m.rows.size(); ++i)
      for (auto [j, a] : m.rows[i].terms) cols[size_t(j)].push_back({int(i), a});
    std::vector<int> beg, ind;
    std::vector<double> val;
    for (const auto &c : cols) {
      beg.push_back(int(ind.size()));
      for (auto [i, a] : c) {
        ind.push_back(i);
        val.push_back(a);
      }
    }
    if (n > 0) {
      ASSERT_EQ(VNTaddcols(env, lp, n, int(ind.size()), m.obj.data(), beg.data(), ind.empty() ? nullptr : ind.data(),
                           val.empty() ? nullptr : val.data(), m.lb.data(), m.ub.data(), nullptr),
                0);
      ASSERT_EQ(VNTcopyctype(env, lp, m.ctype.data()), 0);
    }
    for (const auto &set : m.sos1) {
      const int b = 0;
      std::vector<double> w;
      for (size_t k = 0; k < set.size(); ++k) w.push_back(double(k + 1));
      ASSERT_EQ(VNTaddsos(env, lp, 1, int(set.size()), "1", &b, set.data(), w.data(), nullptr), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, m.objsen), 0);
    lp->lpdata->objoffset = m.offset;
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    setup(root);
  }
  void setup(bool root) {
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    s = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
    if (root) {
      ASSERT_EQ(mippre_root_structure(env, lp, s), 0);
    }
  }
  // Entries of row i of the state's row-wise copy as (column, value).
  std::vector<std::pair<int, double>> row(int i) const {
    std::vector<std::pair<int, double>> r;
    for (int64_t p = s->rwbeg[i]; p < s->rwend[i]; ++p) r.push_back({s->rwind[p], s->rwval[p]});
    return r;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  mipstate *s = nullptr;
};

}  // namespace structtest
