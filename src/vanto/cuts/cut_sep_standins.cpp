// Separators whose full form is still to come. The flow-path and
// fractional separators add nothing yet; the MIR and flow-cover separator
// runs the kit's c-MIR and lifted flow-cover generators on every single
// model row (both directions), without aggregating rows.
#include <cstdint>

#include "base/env.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws.h"

namespace {
constexpr uint32_t kGenCmir = 1u << 3;
constexpr uint32_t kGenFlowCover = 1u << 6;
}  // namespace

int cut_sep_mir_flow(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  cutpoolpart *part = cut_pool_part_of_thread(c.pool, c.thread);
  if (!ws || !part || cap <= 0) return 0;
  // Mode 1: flow covers only; 2: MIR only; 0 and 3: both.
  uint32_t bits = 0;
  if (c.flowmode != 2) bits |= kGenFlowCover;
  if (c.flowmode != 1) bits |= kGenCmir;
  detclock *clock = env_clock(c.env);
  cutrow *base = nullptr;
  if (int st = cut_row_create(&base, ws->n, ws->m, clock)) return st;
  int st = 0;
  int32_t count = 0;
  int64_t nz = 0;
  for (int32_t i = 0; i < ws->nmodel && count < cap && nz < nzcap && !st; ++i) {
    cut_row_clear(base, clock);
    cut_row_add_ws_row(base, ws, i, clock, 1.0);
    int gen = -1;
    double aux = 0, viol = 0;
    st = cut_kit_best_cut_to_part(c.env, c.state, ws, part, base, 1, 0.5, CUT_KIT_TOL_DEFAULT, ws->x, ws->lb, ws->ub,
                                  ws->dj, ws->cstat, bits, CUT_KIT_TYPE_BY_GENERATOR, &gen, &aux, &viol, &count, &nz);
  }
  cut_row_free(&base);
  *added = count;
  *addednz = nz;
  return st;
}

int cut_sep_flowpaths(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return cut_sep_none(c, cap, nzcap, added, addednz);
}

int cut_sep_fractional(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  return cut_sep_none(c, cap, nzcap, added, addednz);
}
