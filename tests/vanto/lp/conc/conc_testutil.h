// Helpers of the concurrent optimizer tests: an environment with its three
// channels collected, the thread counts this machine allows, and a
// generated transportation LP that the simplex methods take some hundred
// iterations on.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace conc_test {

// Thread counts the tests use: 1 .. 4, on any machine.
inline int max_threads() { return 4; }

struct conc_env {
  VNTENVptr env = nullptr;
  std::string errors, warnings, results;

  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

  conc_env() {
    int st = 0;
    env = VNTopenVANTO(&st);
    EXPECT_EQ(st, 0);
    VNTCHANNELptr ch[4] = {};
    EXPECT_EQ(VNTgetchannels(env, &ch[0], &ch[1], &ch[2], &ch[3]), 0);
    EXPECT_EQ(VNTaddfuncdest(env, ch[1], &warnings, collect), 0);
    EXPECT_EQ(VNTaddfuncdest(env, ch[2], &errors, collect), 0);
    EXPECT_EQ(VNTaddfuncdest(env, ch[0], &results, collect), 0);
  }
  ~conc_env() { VNTcloseVANTO(&env); }
  conc_env(const conc_env &) = delete;
  conc_env &operator=(const conc_env &) = delete;
  void clear() { errors.clear(), warnings.clear(), results.clear(); }
};

// min sum c_ij x_ij  s.t.  sum_j x_ij <= s_i (m supplies), sum_i x_ij >= d_j
// (n demands), x >= 0; costs and amounts from a fixed linear congruential
// sequence, total supply above total demand (feasible, bounded).
inline VNTLPptr transport_lp(VNTENVptr env, int m, int n, uint32_t seed = 7) {
  uint32_t r = seed;
  auto next = [&r] { return r = r * 1664525u + 1013904223u; };
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "transport");
  if (!lp) return nullptr;
  std::vector<double> rhs(size_t(m + n));
  std::vector<char> sense(size_t(m + n));
  double demand = 0;
  for (int j = 0; j < n; ++j) {
    rhs[size_t(m + j)] = 10 + double(next() % 40);
    sense[size_t(m + j)] = 'G';
    demand += rhs[size_t(m + j)];
  }
  for (int i = 0; i < m; ++i) {
    rhs[size_t(i)] = 1.3 * demand / m + double(next() % 7);
    sense[size_t(i)] = 'L';
  }
  std::vector<double> obj, val, lb, ub;
  std::vector<int> beg, cnt, ind;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      cnt.push_back(2);
      ind.push_back(i);
      ind.push_back(m + j);
      val.push_back(1);
      val.push_back(1);
      obj.push_back(1 + double(next() % 100));
      lb.push_back(0);
      ub.push_back(VNT_INFBOUND);
    }
  st = VNTcopylp(env, lp, m * n, m + n, VNT_MIN, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                 ind.data(), val.data(), lb.data(), ub.data(), nullptr);
  if (st) VNTfreeprob(env, &lp);
  return lp;
}

// The winner line of a results text ("Dual simplex", "Primal simplex",
// "Barrier"), empty when there is none.
inline std::string winner_of(const std::string &results) {
  const std::string tail = " solved model.";
  const size_t at = results.find(tail);
  if (at == std::string::npos) return "";
  const size_t from = results.rfind('\n', at);
  return results.substr(from == std::string::npos ? 0 : from + 1, at - (from == std::string::npos ? 0 : from + 1));
}

}  // namespace conc_test
