// The cost of lazy rows: MIPLIB models solved whole, then with their last k
// rows taken out and given back (a) as lazy constraints and (b) by a
// lazy-constraint callback, all in the same run. Per model and form:
// seconds (median of the runs), nodes, the time ratio to the whole
// model, and whether the final point meets every row of the file at the
// published optimum. Then, per lazy form, the shifted geometric mean of the
// time ratio (1 s shift on both times) and the largest ratio, plain and
// shifted. Default
// settings, one thread, 60 s per solve. Seconds are CPU seconds of the
// process (the time limit too: CLOCKTYPE 1), which the load of a shared
// machine disturbs far less than wall time.
// Usage: bench_lazy_rows [--runs K] [--tilim S] [--log] [model[:k] ...]
// (--log shows the solver's log of every solve)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "cb_userrows.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_rows.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {


// The models and the rows moved out of each (at most half of its rows): the
// twelve models of the lazy-row test suite with its 40 rows, and larger
// models with 20 to 100.
struct Case {
  const char *name;
  int k;
};
constexpr Case kCases[] = {{"gr4x6", 40},  {"egout", 40},   {"p0282", 40},   {"p0033", 40},   {"misc03", 40},
                           {"p0201", 40},  {"rgn", 40},     {"mod010", 40},  {"dcmulti", 40}, {"stein27", 40},
                           {"p0548", 40},  {"fixnet6", 40}, {"bell5", 20},   {"pp08a", 40},   {"bell3a", 40},
                           {"vpm2", 100},  {"misc07", 100}, {"pp08aCUTS", 100}};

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

// CPU seconds of this process so far (one thread: the solve's own).
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Run {
  double secs = -1;
  long long nodes = 0;
  int moved = 0;  // rows moved out of the model
  bool right = false;
};

// One solve of the model with its last k rows in the form `way`.
Run solve(VNTENVptr env, const std::string &file, Way way, int k, const mps_model &model, double optimum) {
  Run out;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "m");
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr)) return out;
  const int m = VNTgetnumrows(env, lp);
  const int first = m - std::min(k, m / 2);
  out.moved = m - first;
  prob_rows r;
  if (prob_rows_read(env, lp, first, m - 1, r)) return out;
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
  const double t0 = cpu_seconds();
  st = VNTmipopt(env, lp);
  out.secs = cpu_seconds() - t0;
  VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr);
  out.nodes = VNTgetnodecnt(env, lp);
  std::vector<double> x(model.obj.size());
  const int stat = VNTgetstat(env, lp);
  if (!st && (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) &&
      VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1) == 0)
    out.right = model.violation(x.data()) <= 1e-6 && model.fractionality(x.data()) <= 1e-5 &&
                std::fabs(model.objective(x.data()) - optimum) <= 1e-6 * std::max(1.0, std::fabs(optimum));
  VNTfreeprob(env, &lp);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 1;
  double tilim = 60;
  bool log = false;
  std::vector<Case> cases;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--runs") && a + 1 < argc) runs = std::max(1, std::atoi(argv[++a]));
    else if (!std::strcmp(argv[a], "--tilim") && a + 1 < argc) tilim = std::atof(argv[++a]);
    else if (!std::strcmp(argv[a], "--log")) log = true;
    else names.push_back(argv[a]);
  }
  for (const std::string &s : names) {
    const size_t colon = s.find(':');
    const std::string name = s.substr(0, colon);
    int k = colon == std::string::npos ? 40 : std::atoi(s.c_str() + colon + 1);
    for (const Case &c : kCases)
      if (name == c.name && colon == std::string::npos) k = c.k;
    cases.push_back({nullptr, k});
  }
  if (names.empty())
    for (const Case &c : kCases) names.push_back(c.name), cases.push_back(c);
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
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 1);
  if (log) VNTsetintparam(env, VNT_PARAM_SCRIND, 1);
  std::printf("%-10s %4s | %8s %8s | %8s %8s %6s | %8s %8s %6s | %5s\n", "model", "k", "model s", "nodes", "lazy s",
              "nodes", "ratio", "cb s", "nodes", "ratio", "right");
  geo sg[3];
  double worst[3] = {0, 0, 0}, worstshifted[3] = {0, 0, 0};
  int wrong = 0, done = 0;
  for (size_t c = 0; c < names.size(); ++c) {
    const std::string &name = names[c];
    const std::string file = dir + "/miplib/" + name + ".mps";
    const mps_model model = mps_read(file);
    if (!model.error.empty() || !optima.count(name)) {
      std::printf("%-10s not found\n", name.c_str());
      continue;
    }
    Run t[3];
    bool allright = true;
    for (Way w : {kWhole, kLazy, kCallback}) {
      std::vector<Run> s;
      for (int r = 0; r < runs; ++r) {
        s.push_back(solve(env, file, w, cases[c].k, model, optima[name]));
        allright = allright && s.back().right;
      }
      std::sort(s.begin(), s.end(), [](const Run &a, const Run &b) { return a.secs < b.secs; });
      t[w] = s[s.size() / 2];
      sg[w].add(t[w].secs, 1.0);
    }
    for (Way w : {kLazy, kCallback}) {
      worst[w] = std::max(worst[w], t[w].secs / std::max(t[kWhole].secs, 1e-3));
      worstshifted[w] = std::max(worstshifted[w], (t[w].secs + 1) / (t[kWhole].secs + 1));
    }
    ++done;
    wrong += !allright;
    std::printf("%-10s %4d | %8.2f %8lld | %8.2f %8lld %6.2f | %8.2f %8lld %6.2f | %5s\n", name.c_str(), t[0].moved,
                t[0].secs, t[0].nodes, t[1].secs, t[1].nodes, t[1].secs / std::max(t[0].secs, 1e-3), t[2].secs,
                t[2].nodes, t[2].secs / std::max(t[0].secs, 1e-3), allright ? "yes" : "NO");
    std::fflush(stdout);
  }
  // The shift is added to both times of a ratio: the shifted geometric mean
  // of the ratios is the ratio of the shifted geometric means.
  const double whole = sg[kWhole].mean(1.0) + 1.0;
  std::printf("\n%d models, %d not right; shifted (1 s) geometric mean of the time ratio lazy/model: lazy "
              "constraints %.3f (largest ratio %.2f, shifted %.2f), lazy callback %.3f (largest ratio %.2f, shifted "
              "%.2f)\n",
              done, wrong, (sg[kLazy].mean(1.0) + 1.0) / whole, worst[kLazy], worstshifted[kLazy],
              (sg[kCallback].mean(1.0) + 1.0) / whole, worst[kCallback], worstshifted[kCallback]);
  VNTcloseVANTO(&env);
  return 0;
}
