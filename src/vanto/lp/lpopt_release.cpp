// The verdict on variables released at the end of a simplex run.
#include "lp/lpopt_release.h"

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"

int lpopt_release_verdict(vntenv *env, bool marked, int64_t violations, int *attempts, const char *satisfied,
                          const char *attempting) {
  if (!marked) return RELEASE_NONE;
  const bool display = param_get_intval(env, PRM_SIMDISPLAY) != 0;
  // A clean check leaves *attempts alone, so it does not use up the one retry.
  if (violations == 0) {
    if (display) msg_print(env->warnch, "%s", satisfied);
    return RELEASE_NONE;
  }
  // The old value is tested: starting from 0, the first call with violations retries and leaves 1,
  // and the next one reports RELEASE_VIOLATED.
  if ((*attempts)++ == 0) {
    if (display) msg_print(env->warnch, "%s", attempting);
    return RELEASE_RETRY;
  }
  if (display) msg_print(env->warnch, "There are %lld violations to optimality.\n", (long long)violations);
  return RELEASE_VIOLATED;
}
