// MIP solves with control callbacks in four threads of one process, each on
// its own environment: incumbent, solve, node and delete-node callbacks set,
// callback queries made from inside them. Every thread must reach the
// optimum, and the callbacks, which count into one shared record without a
// lock of their own, must never run at the same time (they share the
// callback mutex of the solves). Under the ThreadSanitizer build this shows
// that the callback frames (the solve's original problem, the running
// callback's data) and the hooks are free of races.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "genc/genc_table.h"
#include "genc/mipext_invoke.h"
#include "vanto/vanto.h"

namespace {

[[maybe_unused]] const bool g_hooks = (genc_install(), true);

// Counted by every callback of every thread; unlocked on purpose.
struct shared_counts {
  long calls = 0;
  long inside = 0;  // callbacks running now: never more than one
  long overlaps = 0;
};
shared_counts g_counts;

void enter() {
  g_counts.calls++;
  if (++g_counts.inside > 1) g_counts.overlaps++;
}
void leave() { g_counts.inside--; }

int VNTAPI incumbent_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, double, double *, int *, int *) {
  enter();
  double x[12];
  const int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 11);
  leave();
  return st;
}

int VNTAPI solve_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, int *action) {
  enter();
  VNTLPptr nodelp = nullptr;
  int st = VNTgetcallbacknodelp(env, cbdata, wherefrom, &nodelp);
  if (!st) st = VNTdualopt(const_cast<VNTENVptr>(env), nodelp);
  *action = VNT_CALLBACK_SET;
  leave();
  return st;
}

int VNTAPI node_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, VNTCNT *, int *) {
  enter();
  double z = 0;
  const int st = VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_OBJVAL, &z);
  leave();
  return st;
}

void VNTAPI delete_cb(VNTCENVptr, int, void *, VNTCNT, void *) {
  enter();
  leave();
}

// A 12-item knapsack whose items depend on the thread; its optimum by
// enumeration.
double solve_knapsack(int seed, double *optimum, int *status) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return *status = st, 0.0;
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetincumbentcallbackfunc(env, incumbent_cb, nullptr);
  VNTsetsolvecallbackfunc(env, solve_cb, nullptr);
  VNTLsetnodecallbackfunc(env, node_cb, nullptr);
  VNTLsetdeletenodecallbackfunc(env, delete_cb, nullptr);
  VNTLPptr lp = VNTcreateprob(env, &st, "knap");
  const int n = 12;
  std::vector<double> p(n), w(n), lb(n, 0), ub(n, 1);
  std::vector<int> beg(n), ind(n, 0), idx(n);
  for (int j = 0; j < n; ++j) {
    p[size_t(j)] = 5 + (j * 7 + seed * 3) % 13;
    w[size_t(j)] = 3 + (j * 5 + seed) % 11;
    beg[size_t(j)] = idx[size_t(j)] = j;
  }
  double rhs = 31.5, z = 0;
  char sense = 'L';
  st = VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr);
  if (!st) st = VNTaddcols(env, lp, n, n, p.data(), beg.data(), ind.data(), w.data(), lb.data(), ub.data(), nullptr);
  const std::string types(size_t(n), 'B');
  if (!st) st = VNTchgctype(env, lp, n, idx.data(), types.data());
  if (!st) st = VNTchgobjsen(env, lp, VNT_MAX);
  if (!st) st = VNTmipopt(env, lp);
  if (!st) st = VNTgetobjval(env, lp, &z);
  *optimum = 0;
  for (int m = 0; m < (1 << n); ++m) {
    double a = 0, v = 0;
    for (int j = 0; j < n; ++j)
      if (m >> j & 1) a += w[size_t(j)], v += p[size_t(j)];
    if (a <= rhs && v > *optimum) *optimum = v;
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  *status = st;
  return z;
}

TEST(MtMipCallbacks, FourSolvesWithCallbacksNeverOverlap) {
  constexpr int k = 4;
  double got[k] = {}, want[k] = {};
  int status[k] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < k; ++t) threads.emplace_back([&, t] { got[t] = solve_knapsack(t, &want[t], &status[t]); });
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < k; ++t) {
    EXPECT_EQ(status[t], 0) << t;
    EXPECT_NEAR(got[t], want[t], 1e-6) << t;
  }
  EXPECT_GT(g_counts.calls, 0);
  EXPECT_EQ(g_counts.overlaps, 0);
}

}  // namespace
