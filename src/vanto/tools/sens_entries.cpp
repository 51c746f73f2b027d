// The ranging entries VNTrhssa, VNTboundsa, VNTErangesa and VNTobjsa: the
// API frame, the preconditions in their order (environment, output arrays,
// problem, pending additions, solution, factor and status, range), then the
// core.
#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/util.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "tools/sens_ranges.h"

namespace {

enum class kind { rows, cols };

// Steps 3 to 8 of a query after the environment and output checks: the
// problem (a fixed type answered by its fixed LP), its pending additions,
// the solution and factor, the index range (an empty range is an error).
template <class Body>
int ranging_entry(api_frame &f, vntenv *env, vntlp *lp, const char *fname, bool objective, kind k, int begin, int end,
                  Body body) {
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = prob_complete(env, lp)) return f.ret(st);
  if (int st = sens_check_solution(lp, objective)) return f.ret(st);
  const int count = k == kind::rows ? lp->lpdata->nrows : lp->lpdata->ncols;
  if (begin > end) return f.ret(VNTERR_INDEX_RANGE);
  if (util_check_range(env, fname, begin, end, 0, count)) return f.ret(VNTERR_INDEX_RANGE);
  return f.run([&] { return body(lp); });
}

}  // namespace

extern "C" {

int VNTrhssa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lower, double *upper) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_env()) return f.ret(st);
  if (!lower || !upper) return f.ret(VNTERR_NULL_POINTER);
  return ranging_entry(f, e, const_cast<vntlp *>(lp), "VNTrhssa", false, kind::rows, begin, end,
                       [&](vntlp *q) { return sens_rhs_ranges(e, q, begin, end, nullptr, lower, upper); });
}

int VNTboundsa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lblower, double *lbupper, double *ublower,
               double *ubupper) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_env()) return f.ret(st);
  if (!(lblower && lbupper) && !(ublower && ubupper)) return f.ret(VNTERR_NULL_POINTER);
  return ranging_entry(f, e, const_cast<vntlp *>(lp), "VNTboundsa", false, kind::cols, begin, end, [&](vntlp *q) {
    return sens_bound_ranges(e, q, begin, end, nullptr, lblower, lbupper, ublower, ubupper);
  });
}

int VNTErangesa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lblower, double *lbupper, double *ublower,
                double *ubupper) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_env()) return f.ret(st);
  if (!lblower || !lbupper || !ublower || !ubupper) return f.ret(VNTERR_NULL_POINTER);
  return ranging_entry(f, e, const_cast<vntlp *>(lp), "VNTErangesa", false, kind::rows, begin, end, [&](vntlp *q) {
    return sens_row_limit_ranges(e, q, begin, end, lblower, lbupper, ublower, ubupper);
  });
}

int VNTobjsa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lower, double *upper) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_env()) return f.ret(st);
  if (!lower || !upper) return f.ret(VNTERR_NULL_POINTER);
  return ranging_entry(f, e, const_cast<vntlp *>(lp), "VNTobjsa", true, kind::cols, begin, end,
                       [&](vntlp *q) { return sens_obj_ranges(e, q, begin, end, nullptr, lower, upper); });
}

}  // extern "C"
