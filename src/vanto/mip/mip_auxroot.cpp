// Auxiliary root threads: how many spare threads work beside the root.
#include "mip/mip_auxroot.h"

#include <algorithm>
#include <cstdint>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "lp/lpopt_conc.h"
#include "problem/prob_predicates.h"

int mip_auxroot_count(vntenv *env, const vntlp *lp, int alg, int concurrent) {
  const int64_t spare = thr_team_spare(env);
  const int32_t want = env->mip->AUXROOTTHREADS;
  if (want < 0 || spare <= 0) return 0;
  const int s = int(std::min<int64_t>(spare, 1 << 30));
  if (want > 0) return std::min(want, s);
  int n = s;
  const bool qcp = lp && prob_is_qcp(lp);
  if (alg == 4 || (alg == 0 && qcp)) {
    // The barrier takes its threads first.
    const int b = env->bar->h3016;
    // The extra 1 counts the calling thread: with s = 7 and b = 4, n is 4. With b = 0 the clamp
    // below brings n back to s.
    n = b == 0 ? s + 1 : s + 1 - b;
  } else if (alg == 6 || (alg == 0 && concurrent)) {
    const int c = conc_thread_count(env, nullptr);
    n = s + (s + 1) / 8 + 1 - c;
  }
  // The early return above leaves s at least 1, so the bounds are valid, and one thread remains
  // even when b or c exceeds s.
  return std::clamp(n, 1, s);
}
