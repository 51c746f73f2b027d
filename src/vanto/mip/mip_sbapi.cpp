// VNTstrongbranch and its fixed-width members: the checks of the exported
// entry, then strong-branching trials on every listed column of the LP (on
// the threads of the entry's team, mip_sbrun.h), or of the QP through
// qp_strong_branch.
#include <algorithm>
#include <vector>

#include "base/env.h"
#include "base/env_optentry.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "mip/mip_qpstrong.h"
#include "mip/mip_sbrun.h"
#include "mip/mip_sbtrials.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The body run inside the frame of the entry (which checked the handles and
// reports a nonzero status once).
int strongbranch_core(vntenv *env, vntlp *lp, const int *list, int count, double *down, double *up, int64_t itlim) {
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;  // a fixed type works on its fixed LP
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  if (count < 0) return VNTERR_BAD_ARGUMENT;
  if (count == 0) {
    msg_print(env->warnch, "Warning:  Variable list empty.\n");
    return 0;
  }
  if (!list || !down || !up) return VNTERR_NULL_POINTER;
  if (prob_is_qp(lp)) {
    // A QP node: trials of the dual QP simplex, no SOS branches, no counts,
    // no early stop, with the user's objective limits.
    std::vector<int32_t> cols(list, list + count);
    return qp_strong_branch(env, lp, nullptr, nullptr, cols.data(), 0.0, count, down, up, nullptr, nullptr, nullptr,
                            nullptr, 0, nullptr, nullptr, nullptr, nullptr, itlim, SB_NO_LOOKAHEAD, 0, nullptr);
  }
  sbargs a;
  std::vector<int32_t> cols(list, list + count);
  a.cols = cols.data();
  a.count = count;
  a.down = down;
  a.up = up;
  a.itlim = itlim;
  // Every listed column gets its own values: no stop once some candidate
  // has both children beyond the objective limit.
  a.stop_beyond_limit = false;
  // As many threads as the entry's team has members (THREADS, at most the
  // machine's cores and the number of candidates).
  const int64_t threads = std::min<int64_t>(thr_team_spare(env) + 1, 2100000000);
  return mipbr_strongbranch_columns(env, lp, a, int(threads));
}

int strongbranch_entry(vntenv *env, vntlp *lp, const int *list, int count, double *down, double *up, int64_t itlim) {
  return opt_strongbranch(env, lp, list, count, down, up, itlim, strongbranch_core);
}

}  // namespace

extern "C" int VNTstrongbranch(VNTENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downobj, double *upobj,
                               int itlim) {
  return strongbranch_entry(env, lp, indices, cnt, downobj, upobj, itlim);
}

// The fixed-width members hand the 64-bit iteration limit whole to the core.
extern "C" int VNTSstrongbranch(VNTENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downobj, double *upobj,
                                VNTLONG itlim) {
  return strongbranch_entry(env, lp, indices, cnt, downobj, upobj, itlim);
}

extern "C" int VNTLstrongbranch(VNTENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downobj, double *upobj,
                                VNTLONG itlim) {
  return strongbranch_entry(env, lp, indices, cnt, downobj, upobj, itlim);
}
