// The verdict on variables released at the end of a simplex run.
#include "lpopt_release.h"

#include "env.h"
#include "msg.h"
#include "param.h"

int lpopt_release_verdict(vntenv *env, bool marked, int64_t violations, int *attempts, const char *satisfied,
                          const char *attempting) {
  if (!marked) return RELEASE_NONE;
  const bool display = param_get_intval(env, PRM_SIMDISPLAY) != 0;
  // Returns before the counter is touched, so a run without violations does not use up the retry.
  if (violations == 0) {
    if (display) msg_print(env->warnch, "%s", satisfied);
    return RELEASE_NONE;
  }
  // The caller owns the counter: at 0 it becomes 1 and a retry is asked for; at 1 it becomes 2 and
  // the violations are final.
  if ((*attempts)++ == 0) {
    if (display) msg_print(env->warnch, "%s", attempting);
    return RELEASE_RETRY;
  }
  if (display) msg_print(env->warnch, "There are %lld violations to optimality.\n", (long long)violations);
  return RELEASE_VIOLATED;
}
