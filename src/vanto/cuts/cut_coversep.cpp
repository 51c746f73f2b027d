// The cover separator of the separation round: walks the model rows from a
// pseudo-random start and hands each row that can hold a knapsack, in its
// own sense and negated, to the kit with the knapsack cover generator; the
// cuts are stored as covers (type 0) in the thread's part of the pool.
#include <cstdint>

#include "base/env.h"
#include "base/param.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"

namespace {

// Rows with at least two binaries (directly or through the binary that
// switches a column off) can give a knapsack of two or more items.
bool may_hold_knapsack(const sepworkspace *ws, int32_t r) {
  int32_t seen = 0;
  for (int64_t k = ws->rbeg[r]; k < ws->rend[r] && seen < 2; ++k) {
    const int32_t j = ws->rind[k];
    if (ws->ctype[j] == 'B' || (ws->binmap && ws->binmap[j] >= 0)) ++seen;
  }
  return seen >= 2;
}

}  // namespace

int cut_sep_covers(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  cutpoolpart *part = c.pool ? cut_pool_part_of_thread(c.pool, c.thread) : nullptr;
  if (!ws || !part || cap < 1 || nzcap < 1 || !(c.flags & CUTSEP_COVER) || !ws->rbeg) return 0;
  detclock *clock = env_clock(c.env);
  cutrow *base = nullptr;
  if (int st = cut_row_create(&base, ws->n, ws->m, clock)) return st;
  // Pseudo-random start, so that budget-limited calls spread over the rows.
  uint64_t s = uint64_t(param_get_intval(c.env, 1124)) + uint64_t(c.state ? c.state->itcnt : 0);
  s = s * 6364136223846793005ull + 1442695040888963407ull;
  const int32_t R = ws->nmodel;
  const int32_t start = R > 0 ? int32_t(((s >> 32) & 0x7fffffffull) % uint64_t(R)) : 0;
  int st = 0;
  for (int32_t i = 0; i < R && !st && *added < cap && *addednz < nzcap; ++i) {
    const int32_t r = int32_t((int64_t(start) + i) % R);
    if (!may_hold_knapsack(ws, r)) continue;
    const char sense = ws->sense[r];
    for (double mult : {1.0, -1.0}) {
      if (mult > 0 ? sense == 'G' : sense == 'L') continue;
      if (*added >= cap || *addednz >= nzcap) break;
      cut_row_clear(base, clock);
      cut_row_add_ws_row(base, ws, r, clock, mult);
      int gen = -1;
      double aux = 0, viol = 0;
      st = cut_kit_best_cut_to_part(c.env, c.state, ws, part, base, 0, 0.5, CUT_KIT_TOL_DEFAULT, ws->x, ws->lb, ws->ub,
                                    ws->dj, ws->cstat, 1u << 1, CUT_KIT_TYPE_BY_GENERATOR, &gen, &aux, &viol, added,
                                    addednz);
      if (st) break;
    }
  }
  cut_row_free(&base);
  return st;
}
