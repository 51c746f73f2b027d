// Whole-problem bound propagation on the MIPLIB instances of the data sets
// and on generated problems of growing size.
//
//   bench_propagate [repeats [name-filter]]
//
// Prints per instance: rows, columns, nonzeros, bounds tightened, rows
// marked redundant, status, propagation ticks, the median time of `repeats`
// calls, the time per nonzero, the median times of the two halves of a call
// (creating and loading the state; running it), and the LP relaxation value
// without and with the propagated bounds. The generated problems (rows of ten integer and
// binary columns, x_j + x_k <= 1 pairs and a few long rows; columns drawn
// anywhere, "gen", or within a band, "band") show how the time grows with
// the nonzeros.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_propagate.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct Result {
  int status = 0;
  int tightened = 0;
  int marked = 0;
  uint64_t ticks = 0;
  double seconds = 0;
  double load = 0;  // median time of creating and loading a state
  double run = 0;   // median time of its run
};

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Result propagate(VNTENVptr env, VNTLPptr lp, int repeats, std::vector<double> &lb, std::vector<double> &ub) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> lb0(static_cast<size_t>(n)), ub0(static_cast<size_t>(n));
  if (n > 0) {
    VNTgetlb(env, lp, lb0.data(), 0, n - 1);
    VNTgetub(env, lp, ub0.data(), 0, n - 1);
  }
  lb.assign(size_t(n), 0);
  ub.assign(size_t(n), 0);
  std::vector<int32_t> flags(static_cast<size_t>(m));
  std::vector<double> times;
  Result r;
  for (int k = 0; k < repeats; ++k) {
    const uint64_t t0 = env_clock(env)->count;
    const auto c0 = std::chrono::steady_clock::now();
    r.status = mippre_propagate_problem_bounds(env, lp, lb.data(), ub.data(), flags.data());
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count());
    r.ticks = env_clock(env)->count - t0;
  }
  std::sort(times.begin(), times.end());
  r.seconds = times[times.size() / 2];
  // The two halves of a call: setting up the state and running it.
  std::vector<double> loads, runs;
  for (int k = 0; k < repeats; ++k) {
    int st = 0;
    const auto c0 = std::chrono::steady_clock::now();
    propstate *ps = mippre_prop_create(env, n, m + VNTgetnumsos(env, lp), &st);
    if (ps) st = mippre_prop_load_problem(env, ps, lp);
    loads.push_back(since(c0));
    const auto c1 = std::chrono::steady_clock::now();
    if (ps && !st) {
      ps->impliedrules = 0;
      ps->passlimit = PROP_PROBLEM_PASSES;
      mippre_prop_run(ps, env_clock(env));
    }
    runs.push_back(since(c1));
    mippre_prop_free(&ps, nullptr);
  }
  std::sort(loads.begin(), loads.end());
  std::sort(runs.begin(), runs.end());
  r.load = loads[loads.size() / 2];
  r.run = runs[runs.size() / 2];
  for (int j = 0; j < n; ++j) {
    if (lb[size_t(j)] > lb0[size_t(j)] + 1e-9) ++r.tightened;
    if (ub[size_t(j)] < ub0[size_t(j)] - 1e-9) ++r.tightened;
  }
  for (int32_t f : flags) r.marked += f;
  return r;
}

// LP relaxation value, over the given bounds when they are not null.
std::string relaxation(VNTENVptr env, VNTLPptr lp, const std::vector<double> *lb, const std::vector<double> *ub) {
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  if (st) return "clone " + std::to_string(st);
  const int n = VNTgetnumcols(env, c);
  if (lb) {
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    std::vector<char> lo(static_cast<size_t>(n), 'L'), up(static_cast<size_t>(n), 'U');
    VNTchgbds(env, c, n, idx.data(), lo.data(), lb->data());
    VNTchgbds(env, c, n, idx.data(), up.data(), ub->data());
  }
  VNTchgprobtype(env, c, VNTPROB_LP);
  std::string out;
  if (VNTlpopt(env, c) == 0 && VNTgetstat(env, c) == VNT_STAT_OPTIMAL) {
    double obj = 0;
    VNTgetobjval(env, c, &obj);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", obj);
    out = buf;
  } else {
    out = "stat " + std::to_string(VNTgetstat(env, c));
  }
  VNTfreeprob(env, &c);
  return out;
}

int64_t nonzeros(VNTENVptr env, VNTLPptr lp) { return VNTgetnumnz(env, lp); }

// Generated problem with about `rows` rows and 12 rows' worth of entries
// per 10 columns: rows of ten columns (integer in [0, 20] and binaries)
// with random coefficients, conflict pairs of binaries and long rows.
// With `local` the columns of row i lie within 100 of i (banded); else
// anywhere.
VNTLPptr generate(VNTENVptr env, int rows, unsigned seed, bool local) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "gen");
  const int n = rows;
  std::vector<double> lb(static_cast<size_t>(n), 0), ub(static_cast<size_t>(n)), obj(static_cast<size_t>(n));
  std::string ctype(static_cast<size_t>(n), 'B');
  uint64_t s = seed;
  auto rnd = [&](int k) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((s >> 33) % uint64_t(k));
  };
  for (int j = 0; j < n; ++j) {
    const bool integer = rnd(3) == 0;
    ctype[size_t(j)] = integer ? 'I' : 'B';
    ub[size_t(j)] = integer ? 20 : 1;
    obj[size_t(j)] = -1 - rnd(10);
  }
  VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ctype.c_str(), nullptr);
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::string sense;
  for (int i = 0; i < rows; ++i) {
    beg.push_back(int(ind.size()));
    const int kind = rnd(10);
    const int len = kind < 7 ? 10 : kind < 9 ? 2 : 50;
    double sum = 0;
    for (int k = 0; k < len; ++k) {
      ind.push_back(local ? (i + rnd(100)) % n : rnd(n));
      const double a = kind < 7 ? 1 + rnd(9) : 1;
      val.push_back(a);
      sum += a;
    }
    sense.push_back('L');
    rhs.push_back(kind < 7 ? std::floor(sum / 2) : kind < 9 ? 1 : 10);
  }
  // A row names each column once: sort its terms and drop repeats.
  std::vector<int> b2, i2;
  std::vector<double> v2;
  for (size_t r = 0; r < beg.size(); ++r) {
    const size_t e = r + 1 < beg.size() ? size_t(beg[r + 1]) : ind.size();
    std::vector<std::pair<int, double>> t;
    for (size_t k = size_t(beg[r]); k < e; ++k) t.push_back({ind[k], val[k]});
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end(), [](auto &a, auto &b) { return a.first == b.first; }), t.end());
    b2.push_back(int(i2.size()));
    for (auto [j, a] : t) {
      i2.push_back(j);
      v2.push_back(a);
    }
  }
  VNTaddrows(env, lp, 0, rows, int(i2.size()), rhs.data(), sense.c_str(), b2.data(), i2.data(), v2.data(), nullptr,
             nullptr);
  return lp;
}

void print_header() {
  std::printf("| instance | rows | columns | nonzeros | bounds tightened | rows marked | status | ticks | seconds | "
              "ns per nonzero | set-up s | run s | LP relaxation | LP with propagated bounds |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void print_row(const std::string &name, VNTENVptr env, VNTLPptr lp, int repeats, bool lp_values) {
  std::vector<double> lb, ub;
  const Result r = propagate(env, lp, repeats, lb, ub);
  const int64_t nz = nonzeros(env, lp);
  std::string plain = "-", tight = "-";
  if (lp_values) {
    plain = relaxation(env, lp, nullptr, nullptr);
    tight = r.status == 0 ? relaxation(env, lp, &lb, &ub) : "-";
  }
  std::printf("| %s | %d | %d | %lld | %d | %d | %d | %llu | %.4f | %.1f | %.4f | %.4f | %s | %s |\n", name.c_str(),
              VNTgetnumrows(env, lp), VNTgetnumcols(env, lp), (long long)nz, r.tightened, r.marked, r.status,
              (unsigned long long)r.ticks, r.seconds, nz > 0 ? 1e9 * r.seconds / double(nz) : 0.0, r.load, r.run,
              plain.c_str(), tight.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string filter = argc > 2 ? argv[2] : "";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (st) return 1;
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  print_header();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) std::printf("data sets not found (set VANTO_DATA_DIR): generated problems only\n");
  for (const optimal_row &row : dir.empty() ? std::vector<optimal_row>{} : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || row.name.find(filter) == std::string::npos) continue;
    VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    if (VNTreadcopyprob(env, lp, path.c_str(), nullptr)) {
      std::printf("| %s | read failed |\n", row.name.c_str());
    } else {
      print_row(row.name, env, lp, repeats, true);
    }
    VNTfreeprob(env, &lp);
  }
  for (bool local : {false, true}) {
    for (int rows : {10000, 100000, 1000000}) {
      const std::string name = std::string(local ? "band-" : "gen-") + std::to_string(rows / 1000) + "k";
      if (name.find(filter) == std::string::npos) continue;
      VNTLPptr lp = generate(env, rows, unsigned(rows), local);
      print_row(name, env, lp, repeats, false);
      VNTfreeprob(env, &lp);
    }
  }
  VNTcloseVANTO(&env);
  return 0;
}
