// The separators of the kit as the separation round calls them: each reads
// its settings from the round's context and the solver state and runs its
// core (cut_sepcore.h) into the calling thread's separation part.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_sepprogress.h"
#include "cuts/cut_ws.h"
#include "lp/lpopt_binv.h"
#include "mip/mip_branch.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

int display_of(const cutsepctx &c) { return param_get_intval(c.env, VNT_PARAM_MIPDISPLAY) > 0 ? 1 : 0; }

}  // namespace

int cut_sep_fractional(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  cutpoolpart *part = c.pool ? cut_pool_part_of_thread(c.pool, c.thread) : nullptr;
  if (!ws || !part || !c.nodelp || cap < 1 || nzcap < 1) return 0;
  const int32_t m = ws->m;
  std::vector<int32_t> rows(size_t(m > 0 ? m : 1));
  std::vector<double> frac(size_t(m > 0 ? m : 1));
  int32_t count = 0;
  if (cut_frac_candidates(c.env, c.nodelp, ws->ctype, param_get_dblval(c.env, VNT_PARAM_EPINT), rows.data(),
                          frac.data(), &count) != 0)
    return 0;  // no simplex basis: nothing to separate
  cutfracargs a;
  a.env = c.env;
  a.lp = c.nodelp;
  a.state = c.state;
  a.ws = ws;
  a.part = part;
  a.root = c.root;
  a.fraccuts = c.state ? c.state->cutsw[CUTSW_FRACCUTS] : int(param_get_intval(c.env, VNT_PARAM_FRACCUTS));
  a.fracpass = param_get_intval(c.env, VNT_PARAM_FRACPASS);
  a.cands.count = count;
  a.cands.row = rows.data();
  a.cands.frac = frac.data();
  // Rounding penalties by one dual ratio test on the node LP's basis; they
  // rank the candidates and prove bounds whose penalty reaches the gap.
  std::vector<double> down(size_t(m > 0 ? m : 1)), up(size_t(m > 0 ? m : 1));
  if (count > 0 && lpopt_need_factor(c.env, c.nodelp) == 0) {
    mipbr_estimate_rounding_penalties(c.env, c.nodelp, count, rows.data(), frac.data(), down.data(),
                                      param_get_dblval(c.env, VNT_PARAM_EPINT), up.data());
    a.cands.down = down.data();
    a.cands.up = up.data();
  }
  if (c.state && c.state->incumbent && mip_incumbent_exists(c.state->incumbent) && c.nodelp->soln) {
    const double z = c.nodelp->soln->objval * (c.nodelp->lpdata->objsen < 0 ? -1.0 : 1.0);
    a.gap = std::min(1e37, mip_cutoff(c.state->incumbent) - z);
  }
  a.outlb = c.state ? c.state->globallb : nullptr;
  a.outub = c.state ? c.state->globalub : nullptr;
  // Indicator constraints on one column, read as a bound of that column
  // while the indicator is on; only when the working problem has the node
  // LP's columns.
  std::vector<cutindicator> inds;
  const int nind = c.lp && VNTgetnumcols(c.env, c.lp) == ws->n ? VNTgetnumindconstrs(c.env, c.lp) : 0;
  for (int k = 0; k < nind; ++k) {
    int indvar = -1, comp = 0, nzc = 0, surplus = 0, ind = -1;
    double rhs = 0, val = 0;
    char sense = 0;
    if (VNTgetindconstr(c.env, c.lp, &indvar, &comp, &nzc, &rhs, &sense, &ind, &val, 1, &surplus, k) != 0 || nzc != 1 ||
        ind < 0 || ind >= ws->n || std::fabs(val) <= 1e-10)
      continue;
    if (val < 0) sense = sense == 'L' ? 'G' : sense == 'G' ? 'L' : sense;
    inds.push_back({indvar, comp ? -1 : 1, ind, sense, rhs / val, 0});
  }
  a.ind = inds.data();
  a.nind = int32_t(inds.size());
  cutprogress prog;
  const bool has_inc = c.state && c.state->incumbent && mip_incumbent_exists(c.state->incumbent);
  cut_progress_start(&prog, c.env, c.nodelp, CUT_WHEREFROM_FRACCUT, c.root, display_of(c),
                     has_inc ? VNTMIP_ABORT_FEAS : VNTMIP_ABORT_INFEAS);
  a.progress = &prog;
  if (c.root || !c.ctx) return cut_frac_separate(a, cap, nzcap, added, addednz);
  // Below the root a proved bound holds for the node's subtree only: it
  // goes into the node's bound-change list and onto the node LP.
  const std::vector<double> lb0(ws->lb, ws->lb + ws->n), ub0(ws->ub, ws->ub + ws->n);
  int st = cut_frac_separate(a, cap, nzcap, added, addednz);
  if (int s2 = cut_frac_node_bounds(c.env, c.nodelp, c.ctx, ws, lb0.data(), ub0.data())) return st ? st : s2;
  return st;
}

int cut_sep_mir_flow(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  cutpoolpart *part = c.pool ? cut_pool_part_of_thread(c.pool, c.thread) : nullptr;
  if (!c.ws || !part) return 0;
  cutmirargs a;
  a.env = c.env;
  a.state = c.state;
  a.ws = c.ws;
  a.part = part;
  a.root = c.root;
  a.mode = c.flowmode & 3;
  a.aggcutlim = c.aggcutlim;
  a.cut_generators = int(param_get_intval(c.env, PRM_CUT_GENERATORS));
  if (c.state) {
    a.outlb = c.state->globallb;
    a.outub = c.state->globalub;
    if (c.state->lockmade) a.lock = &c.state->lock;
  }
  // A stop asked for by a callback ends the search as the fractional
  // separator's does: 113 when an incumbent exists, else 114.
  cutprogress prog;
  const bool has_inc = c.state && c.state->incumbent && mip_incumbent_exists(c.state->incumbent);
  cut_progress_start(&prog, c.env, c.nodelp, CUT_WHEREFROM_FLOWMIR, c.root, display_of(c),
                     has_inc ? VNTMIP_ABORT_FEAS : VNTMIP_ABORT_INFEAS);
  a.progress = &prog;
  return cut_mir_separate(a, cap, nzcap, added, addednz);
}

int cut_sep_flowpaths(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  cutpoolpart *part = c.pool ? cut_pool_part_of_thread(c.pool, c.thread) : nullptr;
  if (!c.ws || !part) return 0;
  const int32_t *map = c.state && c.state->ncols == c.ws->n ? mip_state_switch_map(c.state) : nullptr;
  cutflowpathargs a{c.env, c.ws, part, map};
  return cut_flowpath_separate(a, cap, nzcap, added, addednz);
}
