// The cost of lazy rows: MIPLIB models solved whole, then with their last
// rows (40 at most, half the rows of a small model) taken out and given back
// as lazy constraints, and given back by a lazy-constraint callback. Per
// model and way: seconds (wall, median of the runs), the ratio to the whole
// model in the same run, and whether the final point meets every row of the
// file at the published optimum. Default settings, one thread.
// Usage: bench_lazy_rows [--runs K] [model ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mippre/mippre_road.h"
#include "mippre/mippre_root.h"
#include "cb_userrows.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_rows.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

[[maybe_unused]] const bool g_hooks = (mippre_install_struct_hooks(), mippre_install_road_hooks(), true);

struct CbRows {
  const prob_rows *rows = nullptr;
  VNTLPptr user = nullptr;  // the problem given to VNTmipopt
};

// Adds the rows the node point violates, in the callback's answer space.
int VNTAPI rows_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  const CbRows &h = *static_cast<const CbRows *>(handle);
  const prob_rows &r = *h.rows;
  *useraction = 0;
  cb_userrows add;
  std::vector<double> x;
  if (add.begin(env, cbdata, wherefrom, h.user, r.n, x)) return 0;
  for (int i = 0; i < r.m; ++i)
    if (!r.holds(i, x.data(), 1e-6)) {
      const int b = r.beg[size_t(i)];
      add.add(r.end(i) - b, r.ind.data() + b, r.val.data() + b, r.rhs[size_t(i)], r.sense[size_t(i)],
              VNT_USECUT_FORCE);
    }
  return 0;
}

enum Way { kWhole, kLazy, kCallback };

// One solve: seconds, and whether the point is right.
double solve(VNTENVptr env, const std::string &file, Way way, const mps_model &model, double optimum, bool *right) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "m");
  *right = false;
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr)) return -1;
  const int m = VNTgetnumrows(env, lp);
  const int first = m - std::min(40, m / 2);
  prob_rows r;
  if (prob_rows_read(env, lp, first, m - 1, r)) return -1;
  if (way != kWhole) {
    std::vector<int> del(size_t(m), 0);
    for (int i = first; i < m; ++i) del[size_t(i)] = 1;
    VNTdelsetrows(env, lp, del.data());
  }
  if (way == kLazy)
    VNTaddlazyconstraints(env, lp, r.m, int(r.ind.size()), r.rhs.data(), r.sense.data(), r.beg.data(), r.ind.data(),
                          r.val.data(), nullptr);
  CbRows cb{&r, lp};
  if (way == kCallback) VNTsetlazyconstraintcallbackfunc(env, rows_cb, &cb);
  const auto t0 = std::chrono::steady_clock::now();
  st = VNTmipopt(env, lp);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr);
  std::vector<double> x(model.obj.size());
  if (!st && VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1) == 0)
    *right = model.violation(x.data()) <= 1e-6 && model.fractionality(x.data()) <= 1e-5 &&
             std::fabs(model.objective(x.data()) - optimum) <= 1e-6 * std::max(1.0, std::fabs(optimum));
  VNTfreeprob(env, &lp);
  return secs;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 3;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--runs") && a + 1 < argc) runs = std::max(1, std::atoi(argv[++a]));
    else names.push_back(argv[a]);
  }
  if (names.empty())
    names = {"gr4x6", "egout", "p0282", "p0033", "misc03", "p0201", "rgn", "mod010", "dcmulti", "stein27", "p0548",
             "fixnet6"};
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("data sets not found (set VANTO_DATA_DIR)\n");
    return 0;
  }
  std::map<std::string, double> optima = optimal_values(dir, "miplib");
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9);
  std::printf("%-10s %9s %9s %6s %9s %6s %6s\n", "model", "whole s", "lazy s", "ratio", "callback", "ratio", "right");
  for (const std::string &name : names) {
    const std::string file = dir + "/miplib/" + name + ".mps";
    const mps_model model = mps_read(file);
    if (!model.error.empty() || !optima.count(name)) continue;
    double t[3];
    bool allright = true;
    for (Way w : {kWhole, kLazy, kCallback}) {
      std::vector<double> s;
      for (int k = 0; k < runs; ++k) {
        bool right = false;
        s.push_back(solve(env, file, w, model, optima[name], &right));
        allright = allright && right;
      }
      std::sort(s.begin(), s.end());
      t[w] = s[s.size() / 2];
    }
    std::printf("%-10s %9.2f %9.2f %6.2f %9.2f %6.2f %6s\n", name.c_str(), t[0], t[1], t[1] / t[0], t[2], t[2] / t[0],
                allright ? "yes" : "NO");
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}
