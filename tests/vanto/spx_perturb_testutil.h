// Fixture of the perturbation and progress-monitor tests: a small LP with a
// dual state over a slack basis, structural columns at either bound, one
// free and one fixed column, and the results channel captured.
#pragma once
#include <string>
#include <vector>

#include "lp/lpopt_dual.h"
#include "spx_lp_testutil.h"
#include "simplex/spx_perturb.h"

inline void spx_append_text(void *h, const char *s) { static_cast<std::string *>(h)->append(s); }

// A small LP with a dual state: slack basis, structural columns at either
// bound, one free column (status 3) and one fixed column.
struct PerturbFixture {
  spx_testlp t;
  perturbstate ps{};
  std::string out;
  static constexpr int kFree = 3, kFixed = 5;
  explicit PerturbFixture(int sense = 1) {
    const int m = 6, n = 10;
    std::vector<double> obj(static_cast<size_t>(n)), lb(static_cast<size_t>(n), 0.0), ub(static_cast<size_t>(n), 10.0);
    for (int j = 0; j < n; ++j) obj[size_t(j)] = double(j % 4) - 1.5;
    lb[kFree] = -1e20, ub[kFree] = 1e20;
    lb[kFixed] = ub[kFixed] = 2.0;
    t.load(m, spx_random_columns(m, n, 3, 0, 9), "LG", obj, lb, ub);
    VNTchgobjsen(t.env, t.lp, sense);
    VNTaddfuncdest(t.env, t.env->resch, &out, spx_append_text);
    for (int j = 0; j < t.ns(); ++j) t.status()[j] = j % 2 ? 2 : 0;
    t.status()[kFree] = 3;
    std::vector<int> head;
    for (int p = 0; p < m; ++p) head.push_back(t.ns() + p);
    t.set_head(head);
    t.lp->work->colclass[kFixed] = 2;
    EXPECT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
    lpopt_dual_set_tolerances(t.env, t.lp, 2);
    t.lp->dual->perturb = &ps;
    spx_perturb_init(&ps, t.env);
    for (int j = 0; j < t.nvars(); ++j) t.lp->soln->dj[j] = t.status()[j] == 1 ? 1e37 : 0.5 + 0.01 * j;
    t.lp->work->objoffset = 0.25;
    ps.savedconst = 0.25;
  }
  ~PerturbFixture() {
    if (t.lp && t.lp->dual) t.lp->dual->perturb = nullptr;
  }
  std::vector<double> costs() const {
    return std::vector<double>(t.lp->dual->cost, t.lp->dual->cost + t.nvars());
  }
  std::vector<double> djs() const { return std::vector<double>(t.lp->soln->dj, t.lp->soln->dj + t.nvars()); }
  // Objective of the nonbasic part with the working costs plus the constant.
  double measure() const {
    double z = t.lp->work->objoffset;
    for (int j = 0; j < t.ns(); ++j) {
      const int s = t.lp->soln->varstat[j];
      if (s == 0 || s == 2) z += t.lp->dual->cost[j] * (s == 2 ? t.lp->lpdata->ub[j] : t.lp->lpdata->lb[j]);
    }
    return z;
  }
};

