// The cover separator of the separation round and the root set-up of the
// cover families.
//
// The separator walks the model rows from a pseudo-random start and hands
// each row that can hold a knapsack, in its own sense and negated, to the
// kit with the knapsack cover generator and, on rows the root set-up
// marked, the GUB cover generator; the cuts are stored as covers (type 0)
// or GUB covers (type 1) in the thread's part of the pool. At nodes a row
// side that gave no global cut is tried for a local cover under the node's
// bounds (type 11), stored in the thread's part of the state's second
// (local) pool. Then the row pairs of the root structure: each combination
// of two rows goes to the kit as one base row (type 0).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_enumcover.h"
#include "cuts/cut_gubcover.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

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

uint64_t lcg(uint64_t s) { return s * 6364136223846793005ull + 1442695040888963407ull; }

int32_t start_of(uint64_t s, int64_t n) { return n > 0 ? int32_t(((s >> 32) & 0x7fffffffull) % uint64_t(n)) : 0; }

// The node's bounds (the node LP's) as the workspace's node bounds.
int load_node_bounds(const cutsepctx &c, sepworkspace *ws) {
  const int32_t n = ws->n;
  std::vector<double> lb(size_t(n > 0 ? n : 1)), ub(size_t(n > 0 ? n : 1));
  if (n > 0) {
    if (int st = VNTgetlb(c.env, c.nodelp, lb.data(), 0, n - 1)) return st;
    if (int st = VNTgetub(c.env, c.nodelp, ub.data(), 0, n - 1)) return st;
  }
  return cut_workspace_set_node_bounds(ws, lb.data(), ub.data(), env_clock(c.env));
}

// Clears the cover context of the workspace on every exit.
struct coverguard {
  sepworkspace *ws;
  ~coverguard() { ws->cover = nullptr; }
};

// Frees the LP-based cover separator's record when the slot's last holder
// lets go of it.
void release_enumcover_slot(void *object, detclock *) {
  auto *d = static_cast<enumcoverdata *>(object);
  cut_free_enumcover_data(&d);
}

}  // namespace

int cut_sep_covers(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  cutpoolpart *part = c.pool ? cut_pool_part_of_thread(c.pool, c.thread) : nullptr;
  if (!ws || !part || cap < 1 || nzcap < 1 || !ws->rbeg) return 0;
  detclock *clock = env_clock(c.env);
  const uint32_t *marks = c.state ? reinterpret_cast<const uint32_t *>(c.state->rowmarks) : nullptr;
  const bool knap = (c.flags & CUTSEP_COVER) != 0;
  mipcliqueview view{};
  bool gub = (c.flags & CUTSEP_GUBCOVER) && marks && mip_state_clique_view(c.state, &view);
  cutcoverctx cctx{c.env, gub ? &view : nullptr};
  coverguard cg{ws};
  ws->cover = &cctx;
  // Local covers at nodes, into the second pool.
  auto *second = c.state ? static_cast<cutpool *>(c.state->localcutpool) : nullptr;
  cutpoolpart *local = nullptr;
  if ((c.flags & CUTSEP_LOCALCOVER) && !c.root && second && c.nodelp) {
    local = cut_pool_part_of_thread(second, c.thread);
    if (local)
      if (int st = load_node_bounds(c, ws)) return st;
  }
  if (!knap && !gub && !local) return 0;
  const int gubsetting = c.state ? c.state->cutsw[CUTSW_GUBCOVERS] : 0;
  // GUB covers in automatic mode stop at a time mark.
  const uint64_t mark = uint64_t((c.state ? c.state->lpticks : 0) / 10) + 500000000ull + (clock ? clock->count : 0);
  auto past_mark = [&] { return gub && gubsetting == 0 && clock && clock->count > mark; };
  cutrow *base = nullptr;
  if (int st = cut_row_create(&base, ws->n, ws->m, clock)) return st;
  // Pseudo-random start, so that budget-limited calls spread over the rows.
  uint64_t s = lcg(uint64_t(param_get_intval(c.env, PRM_RANDOM_SEED)) + uint64_t(c.state ? c.state->itcnt : 0));
  const int32_t R = ws->nmodel;
  const int32_t start = start_of(s, R);
  int st = 0;
  int32_t nlocal = 0;
  int64_t nzlocal = 0;
  for (int32_t i = 0; i < R && !st && *added < cap && *addednz < nzcap; ++i) {
    const int32_t r = int32_t((int64_t(start) + i) % R);
    if (!may_hold_knapsack(ws, r)) continue;
    if (past_mark()) {
      gub = false;
      cctx.cliques = nullptr;
    }
    const char sense = ws->sense[r];
    const uint32_t mk = marks ? marks[r] : 0;
    for (int side = 0; side < 2 && !st; ++side) {
      const double mult = side == 0 ? 1.0 : -1.0;
      if (side == 0 ? sense == 'G' : sense == 'L') continue;
      if (*added >= cap || *addednz >= nzcap) break;
      uint32_t bits = 0;
      if (gub && (mk & (side == 0 ? CUT_COVER_MARK_GUB : CUT_COVER_MARK_GUBNEG))) bits |= 1u << 0;
      if (knap && !(mk & (side == 0 ? CUT_COVER_MARK_ENUM : CUT_COVER_MARK_ENUMNEG))) bits |= 1u << 1;
      const int32_t before = *added;
      if (bits) {
        cut_row_clear(base, clock);
        cut_row_add_ws_row(base, ws, r, clock, mult);
        int gen = -1;
        double aux = 0, viol = 0;
        st = cut_kit_best_cut_to_part(c.env, c.state, ws, part, base, 0, 0.5, CUT_KIT_TOL_DEFAULT, ws->x, ws->lb,
                                      ws->ub, ws->dj, ws->cstat, bits, CUT_KIT_TYPE_BY_GENERATOR, &gen, &aux, &viol,
                                      added, addednz);
        if (st) break;
      }
      // A side that gave no global cut may give a local one.
      if (local && *added == before) {
        cut_row_clear(base, clock);
        cut_row_add_ws_row(base, ws, r, clock, mult);
        double aux = 0, viol = 0;
        st = cut_kit_one_generator_to_part(c.env, c.state, ws, local, base, ws->x, 0.5, CUT_KIT_TOL_DEFAULT, ws->dj,
                                           ws->cstat, 2, 11, &aux, &viol, &nlocal, &nzlocal);
      }
    }
  }
  // Row pairs: GUB covers in automatic mode only under CUT_GENERATORS = 2.
  if (gub && gubsetting == 0 && param_get_intval(c.env, PRM_CUT_GENERATORS) < 2) {
    gub = false;
    cctx.cliques = nullptr;
  }
  miprowpairs rp{};
  if (!st && (gub || knap) && mip_state_row_pairs(c.state, &rp)) {
    const int32_t N = rp.count;
    const int32_t start2 = start_of(lcg(s), N);
    for (int32_t j = 0; j < N && !st && *added < cap && *addednz < nzcap; ++j) {
      const int32_t k = int32_t((int64_t(start2) + j) % N);
      const int32_t r1 = rp.first[k], r2 = rp.second[k];
      if (r1 < 0 || r2 < 0 || r1 >= R || r2 >= R) continue;
      double m1 = ws->sense[r1] == 'G' ? -1.0 : 1.0;
      double m2 = ws->sense[r2] == 'G' ? -rp.mult[k] : rp.mult[k];
      if (past_mark()) {
        gub = false;
        cctx.cliques = nullptr;
      }
      const uint32_t bits = (gub ? 1u : 0u) | (knap ? 2u : 0u);
      if (!bits) break;
      const double am = rp.mult[k] < 0 ? -rp.mult[k] : rp.mult[k];
      if (am > 1.0000000001) {
        m1 /= am;
        m2 /= am;
      }
      cut_row_clear(base, clock);
      cut_row_add_ws_row(base, ws, r1, clock, m1);
      cut_row_add_ws_row(base, ws, r2, clock, m2);
      cut_row_strengthen(c.env, base, ws, 3);
      int gen = -1;
      double aux = 0, viol = 0;
      st = cut_kit_best_cut_to_part(c.env, c.state, ws, part, base, 1, 0.5, CUT_KIT_TOL_DEFAULT, ws->x, ws->lb, ws->ub,
                                    ws->dj, ws->cstat, bits, 0, &gen, &aux, &viol, added, addednz);
    }
  }
  cut_row_free(&base);
  return st;
}

int cut_cover_root_setup(vntenv *env, vntlp *nodelp, mipstate *state, const double *x) {
  if (!state || !nodelp) return 0;
  mip_shared_release(state, MIP_SLOT_ENUMCOVER, env_clock(env));
  mem_free(&state->rowmarks);
  const bool gubwanted = state->cutsw[CUTSW_GUBCOVERS] >= 0;
  const int32_t p = int32_t(param_get_intval(env, PRM_SHORT_KNAPSACK));
  const bool enumwanted = p > 0 && state->cutsw[CUTSW_COVERS] >= 0;
  mipcliqueview view{};
  const bool cliques = gubwanted && mip_state_clique_view(state, &view);
  if (!cliques && gubwanted) state->cutsw[CUTSW_GUBCOVERS] = -1;  // no row can qualify
  if (!cliques && !enumwanted) return 0;
  detclock *clock = env_clock(env);
  sepworkspace *ws = nullptr;
  int st = cut_workspace_create_for(&ws, nodelp, state, clock);
  if (!st) st = cut_workspace_prepare(env, ws, nodelp, state, x, nullptr);
  const int32_t R = ws ? ws->nmodel : 0;
  auto *marks = static_cast<uint32_t *>(mem_calloc(size_t(R > 0 ? R : 1), sizeof(uint32_t)));
  if (!st && !marks) st = VNTERR_NO_MEMORY;
  if (!st && cliques) {
    int32_t nmarked = 0;
    st = cut_gubcover_root_setup(ws, view, marks, &nmarked, clock);
    if (!st && nmarked == 0) state->cutsw[CUTSW_GUBCOVERS] = -1;
  }
  if (!st && enumwanted) {
    enumcoverdata *d = nullptr;
    const int64_t room = std::min<int64_t>(30 * int64_t(ws->modelnz > 0 ? ws->modelnz : 1), CUT_ENUMCOVER_MASK_CAP);
    st = cut_enumcover_root_setup(env, ws, p, marks, room, &d);
    // Thread copies of the state read the record through its slot.
    if (d && !mip_shared_set(state, MIP_SLOT_ENUMCOVER, d, release_enumcover_slot, nullptr))
      cut_free_enumcover_data(&d);
  }
  cut_workspace_free(&ws);
  if (st) {
    mem_free(&marks);
    return st;
  }
  state->rowmarks = reinterpret_cast<int32_t *>(marks);
  return 0;
}
