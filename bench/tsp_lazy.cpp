// Lazy constraints on random Euclidean TSP instances: the degree rows as the
// model, the subtour rows from a lazy-constraint callback at integral points.
// Per instance: seconds, MIP status, tour length, integral points shown to
// the callback, the subtour rows it added and the calls that added rows (each
// one a re-solve of the node LP). One thread.
// Usage: bench_tsp_lazy [--tilim S] [--seeds K] [n ...] (default: 10 20 30 40 50 60, 3 seeds, 60 s).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tsp_gen.h"
#include "vanto/vanto.h"

namespace {


}  // namespace

int main(int argc, char **argv) {
  double tilim = 60;
  int seeds = 3;
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--tilim") && a + 1 < argc) tilim = std::atof(argv[++a]);
    else if (!std::strcmp(argv[a], "--seeds") && a + 1 < argc) seeds = std::atoi(argv[++a]);
    else sizes.push_back(std::atoi(argv[a]));
  }
  if (sizes.empty()) sizes = {10, 20, 30, 40, 50, 60};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("%6s %5s %9s %6s %12s %5s %8s %8s %8s %7s\n", "cities", "seed", "seconds", "status", "length", "tour",
              "points", "rows", "resolves", "res/pt");
  for (int n : sizes)
    for (int s = 1; s <= seeds; ++s) {
      const Tsp t(n, unsigned(1000 * n + s));
      VNTLPptr lp = VNTcreateprob(env, &st, "tsp");
      if (!lp || tsp_build(env, lp, t)) return 1;
      TspCb h;
      h.tsp = &t;
      VNTsetlazyconstraintcallbackfunc(env, subtour_cb, &h);
      VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0);
      VNTsetintparam(env, VNT_PARAM_THREADS, 1);
      VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
      VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
      const auto t0 = std::chrono::steady_clock::now();
      st = VNTmipopt(env, lp);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      double z = 0;
      if (VNTgetobjval(env, lp, &z)) z = -1;
      // The solution is checked to be one tour.
      std::vector<double> x(t.edges.size());
      const bool tour = VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1) == 0 && t.components(x.data()).size() == 1;
      std::printf("%6d %5d %9.2f %6d %12.0f %5s %8d %8d %8d %7.2f\n", n, s, secs, st ? -st : VNTgetstat(env, lp), z,
                  tour ? "yes" : "no", h.calls, h.rows, h.adding, h.calls > 0 ? double(h.adding) / h.calls : 0.0);
      std::fflush(stdout);
      VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr);
      VNTfreeprob(env, &lp);
    }
  VNTcloseVANTO(&env);
  return 0;
}
