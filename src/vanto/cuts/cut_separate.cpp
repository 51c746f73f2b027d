// The separation round over a table of separators and the accounting of
// the round's budgets (the search's table: mipsearch/search_separate).
#include "cuts/cut_separate.h"

#include <algorithm>

#include "base/env.h"
#include "base/param.h"
#include "cuts/cut_disj.h"
#include "cuts/cut_gcs.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_select.h"
#include "cuts/cut_septighten.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// A slot without a part counts as having no active cut, so the pool conditions built on this are
// false for it.
bool part_has_active(const mipstate *s, int slot) {
  const auto *p = static_cast<const cutpoolpart *>(s->cutparts[slot]);
  return p && cut_pool_part_active_count(p) > 0;
}

// The round asks this just before each separator's turn, so the answer reflects what earlier rows
// of the same round did: a cover cut stored by one row makes CUTSEPC_NOCOVERCUT false for a later
// one. Without a main pool that condition holds.
bool condition_holds(const cutroundargs &a, cutpool *pool, cut_sep_cond c) {
  switch (c) {
    case CUTSEPC_NONE: return true;
    case CUTSEPC_ENUMDATA: return mip_shared_object(a.state, MIP_SLOT_ENUMCOVER) != nullptr;
    // A reduced problem holds its indicator constraints in its set alone.
    case CUTSEPC_INDICATORS: return a.lp && (a.lp->lpdata->indicators || VNTgetnumindconstrs(a.env, a.lp) > 0);
    case CUTSEPC_NOCOVERCUT: return !pool || cut_pool_type_count(pool, a.thread, 0) == 0;
    case CUTSEPC_USERPOOL: return part_has_active(a.state, MIP_CUTPART_USER);
    case CUTSEPC_PURGEDPOOL: return part_has_active(a.state, MIP_CUTPART_PURGED);
    case CUTSEPC_LAZYPOOL: return part_has_active(a.state, MIP_CUTPART_LAZY);
  }
  return false;
}

// Rows that read the workspace (the pool rows do not).
bool needs_workspace(const cutseparator &s) {
  return s.cond != CUTSEPC_USERPOOL && s.cond != CUTSEPC_PURGEDPOOL && s.cond != CUTSEPC_LAZYPOOL;
}

}  // namespace

// Runs the table in order and stops at the first error. The budgets are read once, lowered in
// local copies and written back on every path. calls, when given, needs nsep entries; they are
// incremented, not reset.
int cut_separate_with(const cutroundargs &a, uint32_t flags, const cutseparator *table, int nsep, int32_t *rowbudget,
                      int64_t *nzbudget, int32_t *calls) {
  detclock *clock = env_clock(a.env);
  auto *pool = static_cast<cutpool *>(a.state->cutpool);
  sepworkspace *ws = nullptr;
  // A failure here skips the loop through its !st test, so the budgets go back unchanged and the
  // status is returned.
  int st = cut_workspace_create_for(&ws, a.nodelp, a.state, clock);
  bool prepared = false;
  int32_t rows = *rowbudget;
  int64_t nz = *nzbudget;
  for (int k = 0; k < nsep && !st; ++k) {
    const cutseparator &s = table[k];
    if (!(flags & s.bits) || !condition_holds(a, pool, s.cond)) continue;
    // Preparation waits for the first separator that needs it and is done once per round; a round
    // that runs pool rows alone never prepares the workspace.
    if (needs_workspace(s) && !prepared) {
      if ((st = cut_workspace_prepare(a.env, ws, a.nodelp, a.state, a.x, nullptr))) break;
      prepared = true;
    }
    // With 5 rows left and a per-call limit of 20 the cap is 5; with -2 left it is 0. An exhausted
    // budget does not end the loop: later separators are still called and counted, with cap 0.
    const int32_t cap = std::max<int32_t>(0, std::min(rows, a.eachcutlim));
    const cutsepctx c{a.env,    a.lp,   a.nodelp,    a.state,    a.ctx, ws, pool,
                      a.thread, a.root, a.aggcutlim, a.flowmode, flags, a.x};
    int32_t added = 0;
    int64_t addednz = 0;
    if (calls) ++calls[k];
    st = s.fn(c, cap, std::max<int64_t>(0, nz), &added, &addednz);
    if (st) break;
    rows -= added;
    nz -= addednz;
  }
  cut_workspace_free(&ws);
  *rowbudget = rows;
  *nzbudget = nz;
  return st;
}

int cut_sep_none(const cutsepctx &, int32_t, int64_t, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  return 0;
}

namespace {

// A missing part, a missing pool or a zero cap is no error: the round goes on with nothing added.
int add_violated_of(const cutsepctx &c, int slot, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  auto *src = static_cast<cutpoolpart *>(c.state->cutparts[slot]);
  if (!src || !c.pool || cap <= 0) return 0;
  return cut_pool_add_violated(src, c.x, cap, nzcap, c.pool, c.thread, 0.1, added, addednz, env_clock(c.env));
}

}  // namespace

int cut_sep_user_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return add_violated_of(c, MIP_CUTPART_USER, cap, nzcap, added, addednz);
}

int cut_sep_purged_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return add_violated_of(c, MIP_CUTPART_PURGED, cap, nzcap, added, addednz);
}

int cut_sep_lazy_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  auto *src = static_cast<cutpoolpart *>(c.state->cutparts[MIP_CUTPART_LAZY]);
  if (!src || !c.pool || cap <= 0) return 0;
  // Unlike the user and purged parts with their fixed 0.1, the threshold here follows the
  // environment's EPRHS setting.
  return cut_pool_add_violated(src, c.x, cap, nzcap, c.pool, c.thread, c.env->gen->EPRHS, added, addednz,
                               env_clock(c.env), CUT_MEASURE_GIVEN);
}
