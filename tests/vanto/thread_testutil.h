// Thread counts for tests that run the optimizers on several threads.
// VNT_PARAM_THREADS accepts at most the processors the process may run on
// (its affinity mask: two under `taskset -c 0,1`, whatever the machine has),
// so a test asks for its counts through these and runs wherever it is
// started. On a machine with fewer processors a count is lowered, not
// skipped: the case still runs in parallel where it can.
#pragma once
#include <algorithm>
#include <vector>

#include "vanto/vanto.h"

// The largest count VNT_PARAM_THREADS accepts in this process.
inline int test_max_threads() {
  static const int most = [] {
    int st = 0, def = 0, lo = 0, hi = 1;
    VNTENVptr env = VNTopenVANTO(&st);
    if (env) {
      if (VNTinfointparam(env, VNT_PARAM_THREADS, &def, &lo, &hi) != 0) hi = 1;
      VNTcloseVANTO(&env);
    }
    return std::max(1, hi);
  }();
  return most;
}

// `want` threads, or as many as this process may run.
inline int test_threads(int want) { return std::min(want, test_max_threads()); }

// The counts of `wanted` this process can run, each once, in their order
// (so {1, 2, 4} on two processors is {1, 2}).
inline std::vector<int> test_thread_counts(std::initializer_list<int> wanted) {
  std::vector<int> out;
  for (int k : wanted)
    if (k <= test_max_threads() && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  return out;
}

// `want` threads for VNT_PARAM_AUXROOTTHREADS, whose maximum is one less
// than the processors (the search keeps one); -1 stays -1.
inline int test_aux_threads(int want) { return std::min(want, test_max_threads() - 1); }
