// Shared pieces of the factorization and solve benchmarks: the bases they
// run on (crash bases of the larger model files of the data sets, and
// generated ones when the data sets are absent), the driver run on them,
// and timing.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/env.h"
#include "lu_basisgen.h"

// Larger models of the data sets (folder/name).
inline const std::vector<std::string> &bench_models() {
  static const std::vector<std::string> names = {
      "netlib/25fv47",  "netlib/pilot87",  "netlib/degen3",   "netlib/truss",   "netlib/d2q06c",
      "netlib/80bau3b", "netlib/greenbea", "netlib/fit2p",    "netlib/maros-r7", "netlib/sctap3",
      "netlib/ship12l", "netlib/dfl001",   "netlib/qap15",    "netlib/stocfor3", "miplib/air04",
      "miplib/mod011",  "miplib/rentacar"};
  return names;
}

// The bases of the benchmarks whose name contains `filter`: the models'
// crash bases when the data sets are present, else generated bases of the
// shapes LP bases have.
inline std::vector<lu_basis_data> bench_bases(const std::string &filter) {
  std::vector<lu_basis_data> v;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("data sets not found (set VANTO_DATA_DIR): generated bases only\n");
    for (int m : {1000, 10000, 100000}) v.push_back(lu_make_random_basis(m, 0.5, 20, 3, unsigned(m)));
    v.push_back(lu_make_random_basis(5000, 0.3, 200, 5, 7));
  } else {
    for (const std::string &name : bench_models()) {
      if (name.find(filter) == std::string::npos) continue;
      lu_basis_data d;
      const int st = lu_read_crash_basis(dir + "/" + name + ".mps", &d);
      if (st) {
        std::printf("%s: read status %d\n", name.c_str(), st);
        continue;
      }
      v.push_back(std::move(d));
    }
  }
  if (!filter.empty())
    v.erase(std::remove_if(v.begin(), v.end(), [&](const lu_basis_data &d) { return d.name.find(filter) == std::string::npos; }),
            v.end());
  return v;
}

// A basis with its factor record in variant (V, P), factorized by the
// driver (the basis repaired when singular).
struct bench_factor {
  std::unique_ptr<lu_sparselp> lp;
  VNTENVptr env = nullptr;
  int status = 0;
  uint64_t ticks = 0;
  double seconds = 0;
  template <class V, class P> static bench_factor make(const lu_basis_data &d) {
    bench_factor b;
    int st = 0;
    b.env = VNTopenVANTO(&st);
    b.lp = std::make_unique<lu_sparselp>(d);
    lu_prepare_settings s;
    b.status = lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, nullptr, &b.lp->view);
    if (!b.status) b.factor();
    return b;
  }
  // One driver run on the current head; records status, ticks and time.
  void factor() {
    double u = 0.01;
    const uint64_t t0 = env_clock(env)->count;
    const auto c0 = std::chrono::steady_clock::now();
    status = lu_factor_basis(env, &lp->view, &lp->basis, &u, 0, nullptr, 1e-13);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    ticks = env_clock(env)->count - t0;
  }
  template <class V, class P> lufactor<V, P> *record() const {
    return static_cast<lufactor<V, P> *>(lp->view.factor);
  }
  bench_factor() = default;
  bench_factor(bench_factor &&o) noexcept : lp(std::move(o.lp)), env(o.env), status(o.status), ticks(o.ticks),
                                             seconds(o.seconds) {
    o.env = nullptr;
  }
  bench_factor(const bench_factor &) = delete;
  ~bench_factor() {
    lp.reset();
    if (env) VNTcloseVANTO(&env);
  }
};

// Median of the times of `reps` calls of fn, in microseconds per call,
// each sample timing `inner` calls.
template <class Fn> double bench_median_us(int reps, int inner, Fn fn) {
  std::vector<double> t;
  for (int r = 0; r < reps; ++r) {
    const auto c0 = std::chrono::steady_clock::now();
    for (int i = 0; i < inner; ++i) fn(i);
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - c0).count() / inner);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}
