// Id 9: round and cut. The node LP's solution is rounded to the nearest
// integers and the integer columns are fixed there; when the fixed LP is
// infeasible (or cut off), its proof becomes a globally valid cut that
// enters the search's cut pool and the node LP at once. The node LP, with
// the cut, is solved again at its own bounds and the next rounding tried,
// until a rounding works, a proof gives no new row, or 100 passes are done.
// A point that is integral before the rounding is offered as a solution.
#include <cmath>

#include "base/env.h"
#include "genc/ind_constr.h"
#include "heur/heur_fixsteps.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_infeascut.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {
constexpr double kRoundCutNone = 1e75;
constexpr int kRoundCutPasses = 100;
}  // namespace

int heur_id_round_and_cut(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kRoundCutNone;
  vntenv *env = r.env;
  vntlp *nlp = r.nodelp;
  if (!r.state || !r.state->cutpool || !nlp || prob_is_qp(nlp) || prob_is_qcp(nlp)) return 0;
  const int32_t n = r.lp->lpdata->ncols;
  heurbuf<double> x(n);
  heurbuf<int> idx(n);
  heurbuf<char> kind(n);
  heurbuf<double> val(n);
  if (!x || !idx || !kind || !val) return VNTERR_NO_MEMORY;
  // The cut rows stay in the node LP: they are merged cuts of the pool.
  heur_nodelp_guard guard(r);
  guard.keep_rows();
  const mipproofdest dest{nlp, 0};
  int st = 0, passes = 0;
  while (passes < kRoundCutPasses) {
    double z = kRoundCutNone;
    if ((st = heur_solve_node_lp(r, &z, x.get()))) break;
    if (!heur_node_lp_optimal(r)) break;
    if (!guard.saved() && (st = guard.save())) break;
    ++passes;
    if (z < heur_cutoff(r) && heur_count_violations(r, x.get()) == 0 && ind_search_violated(env, r.lp, x.get()) == 0) {
      int f = 0, acc = 0;
      double zz = kRoundCutNone;
      if ((st = heur_offer_lp_point(r, 0, 0, z, &f, &acc, &zz, int(r.logvals[0]), 0))) break;
      if (f) {
        *found = 1;
        *objective = zz;
      }
    }
    // Every integer column fixed at its nearest integer.
    int32_t cnt = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (heur_model_type(r, j) == 'C') continue;
      idx[cnt] = j;
      kind[cnt] = 'B';
      val[cnt++] = std::floor(x[j] + 0.5);
    }
    env_charge(env, uint64_t(n) + 1);
    if (cnt > 0 && (st = VNTchgbds(env, nlp, cnt, idx.get(), kind.get(), val.get()))) break;
    double zfix = kRoundCutNone;
    if ((st = heur_solve_node_lp(r, &zfix, nullptr))) break;
    if (nlp->status != VNT_STAT_INFEASIBLE && nlp->status != VNT_STAT_ABORT_OBJ_LIM)
      break;  // the rounding works (or says nothing)
    const int32_t m0 = nlp->lpdata->nrows;
    int32_t tightened = 0;
    if ((st = mipbr_add_infeasibility_cuts(env, r.lp, nlp, x.get(), r.ctx, r.state, &tightened, &dest))) break;
    if (nlp->lpdata->nrows == m0) break;
    if ((st = guard.reload(0))) break;
  }
  env_charge(env, uint64_t(passes) + 1);
  return guard.restore(st);
}
