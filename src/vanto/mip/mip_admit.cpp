// Admission of new incumbents: acceptance of node LP solutions, offers of
// solutions found elsewhere, objective-only records, and the hand-over of
// parallel workers' incumbents (slots; delta, merge and refresh).
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_incumbent_impl.h"
#include "mip/mip_lazy.h"
#include "mip/mip_nodenorms.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "mip/mip_userpoint.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

using namespace mipinc;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// The solver state's figures that follow the incumbent objective z: its
// recorded objective and its node-estimate weights.
void state_effects(mipstate *st, double z) {
  st->incobj.store(z, relaxed);
  if (st->rootnfrac > 0 && st->rootinfsum > 1e-13) {
    double g = z - st->rootobj;
    if (g < 0) g = 0;
    st->estweight[0] = g / st->rootinfsum;
    st->estweight[1] = g / double(st->rootnfrac);
  }
}

// What the store learns after the main record received a new incumbent z,
// under the store's lock: the change count, the linked state's recorded
// objective and its estimate weights. Returns true when the tree effects
// (tree_effects) are due once the lock is released.
bool new_incumbent_effects(incumbentstore *s, double z) {
  s->changes.fetch_add(1, relaxed);
  mipstate *st = s->linkedstate;
  if (!st) return false;
  state_effects(st, z);
  return true;
}

// The effects of a new incumbent on a state's search (problem lp): the
// queued nodes take their new selection keys (the rules whose keys read the
// incumbent), the incumbent bound table fixes columns at the new cutoff,
// and the open nodes that cannot beat the cutoff leave the tree. They run
// without the store's lock: pruning frees nodes, which reaches a
// delete-node callback, and the callback may read the incumbent. The tree
// has its own owner (the thread that searches it, or the run mutex of the
// parallel search), which every caller holds.
void search_effects(incumbentstore *s, vntenv *env, mipstate *st, vntlp *lp) {
  if (!st || !env) return;
  miptree *t = mip_state_tree(st);
  if (t && !mip_tree_is_empty(t) && ((t->nodesel == 2 && t->varsel != 4) || t->nodesel == 3 || t->nodesel == 4))
    mip_tree_rekey(env, st, t);
  if (lp) mipbr_apply_incumbent_bounds(env, lp, st);
  if (t && s->prunesw && env->mip->KEEP_CUTOFF_NODES == 0) mip_tree_prune(env, t, st, mip_cutoff(s));
}

// The same for the linked state and problem of the store.
void tree_effects(incumbentstore *s, vntenv *env) { search_effects(s, env, s->linkedstate, s->linkedlp); }

// The record a thread with slot index i admits into: its slot while the
// store has slots (an index out of range takes slot 0), else the main one.
incumbentsoln *target_record(incumbentstore *s, int32_t i) {
  if (!s->slots) return s->main;
  return &s->slots[i >= 0 && i < s->nslots ? i : 0];
}

// Stores a record with its identity, objective, cutoff and vectors.
void store_record(incumbentsoln *r, int32_t ncols, int32_t run, int64_t nodecount, int64_t nodenum, int64_t progress,
                  int32_t source, double z, double cutoff, const double *x, int32_t stale, int32_t nc,
                  const int32_t *cs, int32_t nr, const int32_t *rs, nodenorms **norms, detclock *clock) {
  r->run = run;
  r->nodecount.store(nodecount, relaxed);
  // A solution offered from outside the tree (a MIP start, a heuristic
  // before the root LP) carries no node: it was found at node 0. A stored
  // record never answers -1, the value of an empty one.
  r->nodenum = nodenum < 0 ? 0 : nodenum;
  r->progress = progress;
  r->source = source;
  r->obj.store(z, relaxed);
  r->cutoff.store(cutoff, relaxed);
  if (x) {
    if (ncols > 0) std::memcpy(r->x, x, sizeof(double) * size_t(ncols));
    detclock_charge(clock, 2 * uint64_t(ncols) + 1);
    r->hasx = 1;
    r->xstale = stale;
  } else {
    if (r->hasx) r->xstale = 1;
  }
  set_statuses(r, nc, cs, nr, rs);
  // The norms go with the statuses: the record takes them over.
  if (norms && *norms && r->ncstat > 0) {
    r->norms = *norms;
    *norms = nullptr;
  }
}

// Scratch copies of a node LP's point and basis, read before the store is
// touched, so that a failing read leaves the incumbent as it was.
// True when every integer column of the node LP has equal bounds.
bool int_columns_fixed(const vntlp *nodelp, const char *ctype) {
  const lpdata *d = nodelp->lpdata;
  for (int32_t j = 0; ctype && j < d->ncols; ++j)
    if ((ctype[j] == 'B' || ctype[j] == 'I') && d->ub[j] - d->lb[j] > 0.5) return false;
  return true;
}

struct lpscratch {
  double *x = nullptr;
  int32_t *cstat = nullptr;
  int32_t *rstat = nullptr;
  int32_t nc = 0, nr = 0;
  nodenorms *norms = nullptr;
  ~lpscratch() {
    mem_free(&x);
    mem_free(&cstat);
    mem_free(&rstat);
    mip_norms_free(&norms);
  }
  int read(vntenv *env, vntlp *lp) {
    const lpdata *d = lp->lpdata;
    if (!prob_has_solution(lp)) return VNTERR_NO_SOLN;
    x = static_cast<double *>(mem_alloc(sizeof(double) * size_t(d->ncols > 0 ? d->ncols : 1)));
    if (!x) return VNTERR_NO_MEMORY;
    if (d->ncols > 0)
      if (int st = prob_get_x(env, lp, x, 0, d->ncols - 1)) return st;
    if (prob_has_basis(lp)) {
      cstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(d->ncols > 0 ? d->ncols : 1)));
      rstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(d->nrows > 0 ? d->nrows : 1)));
      // Statuses are optional: a failure leaves the record without them.
      if (cstat && rstat && prob_get_base(env, lp, cstat, rstat) == 0) {
        nc = d->ncols;
        nr = d->nrows;
        // The pricing norms of that basis, so that an LP started from it
        // (the fixed problem) prices as the node LP did.
        mip_norms_capture(env, lp, 1, &norms);
      }
    }
    return 0;
  }
};

// The check of a candidate x (lp's columns) of a search on a problem that
// presolve made of the user's problem, in the user's problem (the hooks'
// original). The map back after the search keeps only a point that passes
// it: a search that took any other as its incumbent would prune its tree
// with a cutoff that no answer then meets, and end "optimal" at a worse
// point or at none. Judged when the point would improve on the incumbent
// (a point that cannot improve closes its node either way), and every
// point while CHECK_ORIGINAL is on. *z follows a repair. 0 with *ok, or a
// status.
int check_original(vntenv *env, const incumbentstore *s, vntlp *lp, vntlp *nodelp, const double *x, double *z,
                   bool *ok) {
  *ok = true;
  const mipusercbhooks *h = mip_usercb_hooks();
  if (!h || !h->original || !lp || !x) return 0;
  if (env->mip->CHECK_ORIGINAL != 1 && !(*z < s->main->obj.load(relaxed))) return 0;
  int pass = 1;
  if (int st = h->original(env, lp, nodelp, x, z, &pass)) return st;
  *ok = pass != 0;
  return 0;
}

}  // namespace

int mip_incumbent_accept(incumbentstore *s, vntenv *env, const mipaccept &a, double *objout, int *accepted,
                         int *poolresult, int *outcome) {
  if (accepted) *accepted = 0;
  double z = a.obj;
  detclock *clock = env_clock(env);
  lpscratch sc;
  const bool need_x = a.nodelp != nullptr;
  if (need_x)
    if (int st = sc.read(env, a.nodelp)) return st;
  // A node LP meets its tolerances on its scaled problem, which can leave
  // a row or bound of the problem in the user's terms violated beyond
  // EPRHS (by up to the row's scale factor times the tolerance). Such a
  // point is repaired before anything sees it: its integer values fixed,
  // the continuous columns solved again without scaling. One the repair
  // cannot mend goes on as it is, and the driver's last check reports it.
  // (The heuristics check their points on the problem themselves; a
  // point that cannot improve on the incumbent is not worth the LP.)
  // A lazy row the node LP holds meets its tolerance there as the LP stores
  // it (scaled to a largest coefficient of 1), which can leave it broken in
  // the user's terms: the repair's LP holds the lazy rows as given.
  if (a.lp && sc.x && !a.heuristic) {
    bool ok = true;
    if (int st = mip_point_check(env, a.lp, sc.x, env->gen->EPRHS, env->mip->EPINT, &ok)) return st;
    ok = ok && mip_lazy_point_ok(env, a.lp, sc.x, true);
    bool repaired = false;
    if (!ok && z < s->main->obj.load(relaxed))
      if (int st = mip_point_repair(env, a.lp, sc.x, &z, &repaired)) return st;
  }
  // 1. Check on the problem before presolve. The incumbent callback below
  // sees the candidate as the search found it (zs).
  const double zs = z;
  {
    bool ok = true;
    if (int st = check_original(env, s, a.lp, a.nodelp, sc.x, &z, &ok)) return st;
    if (!ok) {
      msg_print(env->resch, "Integer feasible solution rejected --- ");
      msg_print(env->resch, "infeasible on original model\n");
      if (outcome) *outcome = MIP_ADMIT_REJECTED;
      return 0;
    }
  }
  // 2. Check-switch rule: a node branched on one column whose rounded
  // branching value still lies inside the column's node bounds goes on.
  if (s->checksw == 1 && a.node && a.nodelp && a.node->nfrac <= 1 && a.node->infsum <= 0 && a.node->brcol >= 0 &&
      a.node->brcol2 < 0 && a.node->brcol < a.nodelp->lpdata->ncols) {
    const lpdata *d = a.nodelp->lpdata;
    const int32_t j = a.node->brcol;
    const double f = d->colscale ? d->colscale[j] : 1.0;
    const double lb = d->lb[j] > -1e20 ? d->lb[j] / f : d->lb[j];
    const double ub = d->ub[j] < 1e20 ? d->ub[j] / f : d->ub[j];
    const double v = std::nearbyint(a.node->brval), t = env->mip->EPINT;
    if (v > lb - t && v < ub + t) {
      if (outcome) *outcome = MIP_ADMIT_FURTHER;
      return 0;
    }
  }
  // Indicator constraints of the problem: a point that violates one is
  // not a solution (node processing branches before it offers such a
  // point; this catches the other sources).
  if (a.lp && sc.x && mip_indicator_count(a.lp) > 0 && mip_indicator_violated(env, a.lp, sc.x) > 0) {
    if (outcome) *outcome = MIP_ADMIT_REJECTED;
    return 0;
  }
  // Lazy constraints belong to the model: a point that violates one is not
  // a solution, whatever found it.
  if (a.lp && sc.x && !mip_lazy_point_ok(env, a.lp, sc.x, !a.heuristic || a.judged)) {
    if (outcome) *outcome = MIP_ADMIT_REJECTED;
    return 0;
  }
  // 3. The user's incumbent callback, before any lock of the store is
  // taken; a point it refuses is rejected. It sees the point the store
  // would keep (repaired above where it was repaired).
  if (const mipusercbhooks *h = mip_usercb_hooks(); h && h->incumbent && a.lp && a.nodelp) {
    int feasible = 1;
    const int wherefrom = a.heuristic ? VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN : VNT_CALLBACK_MIP_INCUMBENT_NODESOLN;
    if (int st = h->incumbent(env, a.lp, a.nodelp, wherefrom, sc.x, zs, &feasible)) return st;
    if (!feasible) {
      if (outcome) *outcome = MIP_ADMIT_REJECTED;
      return 0;
    }
  }
  // 4. Quadratic constraints left to the outer approximation: a point that
  // violates one is completed over the continuous columns; the node goes on
  // (its LP bound came from a point that is not a solution).
  bool further = false;
  if (const miplazyhooks *h = mip_lazy_hooks();
      h && h->check_cones && a.lp && a.nodelp && sc.x && VNTgetnumqconstrs(env, a.lp) > 0) {
    int res = 0;
    if (int st = h->check_cones(env, a.lp, a.nodelp, sc.x, &z, &res)) return st;
    if (res == 2 || res == 3) {
      if (outcome) *outcome = MIP_ADMIT_REJECTED;
      return 0;
    }
    // (With every integer column fixed at the node the completion is the
    // node's answer.)
    further = res == 1 && !int_columns_fixed(a.nodelp, a.lp->lpdata->ctype);
  }
  if (objout) *objout = z;
  // 5. User cutoff.
  if (a.lp && mip_incumbent_user_bound(s, env, a.lp) < z) {
    if (outcome) *outcome = MIP_ADMIT_REJECTED;
    return 0;
  }
  // 6. Improvement against the main record and the target record.
  const double L = z + (1.0 + std::fabs(z)) * 1e-10;
  incumbentsoln *target = target_record(s, a.slot);
  const bool improves = s->main->obj.load(relaxed) > L && L < target->obj.load(relaxed);
  // 7. Pool, before any lock.
  if (a.pool && a.pool->insert && sc.x) {
    int res = 0;
    if (int st = a.pool->insert(a.pool->pool, sc.x, a.nodelp->lpdata->ncols, z, improves ? 1 : 0, &res)) return st;
    if (poolresult) *poolresult = res;
  }
  bool stored = false, effects = false;
  if (improves) {
    const double c = mip_incumbent_cutoff_rule(s, z);
    // The run statistics of the admitting search (the store's linked state
    // when none is named: in an opportunistic search the store is shared).
    if (mipstate *rs = a.state ? a.state : s->linkedstate; rs && rs->stats)
      mip_stats_incumbent(rs->stats, rs->itcnt, a.nodecount, z);
    inc_lock g(s);
    // Another thread may have stored a better incumbent since the test.
    if (s->main->obj.load(relaxed) > L && L < target->obj.load(relaxed)) {
      if (!s->slots) push_replaced(s->main, clock);
      store_record(target, s->ncols, a.run, a.nodecount, a.nodenum, a.progress, a.source, z, c, sc.x, 0, sc.nc,
                   sc.cstat, sc.nr, sc.rstat, &sc.norms, clock);
      if (!s->slots) effects = new_incumbent_effects(s, z);
      polish_deadline(s, env, a.polishdeadline, POLISH_PLAIN);
      stored = true;
    }
  }
  if (effects) tree_effects(s, env);
  if ((s->checksw == 1 || further) && outcome) *outcome = MIP_ADMIT_FURTHER;
  if (accepted) *accepted = stored ? 1 : 0;
  return 0;
}

int mip_incumbent_offer(incumbentstore *s, vntenv *env, const mipoffer &o, int *accepted) {
  if (accepted) *accepted = 0;
  double z = o.obj;
  if (!o.skipcheck && o.lp && z > mip_incumbent_user_bound(s, env, o.lp)) return 0;
  if (!o.skipcheck && o.lp && o.x && mip_indicator_count(o.lp) > 0 && mip_indicator_violated(env, o.lp, o.x) > 0)
    return 0;
  if (!o.skipcheck && o.lp && o.x && !mip_lazy_point_ok(env, o.lp, o.x, o.enforced != 0)) return 0;
  // Only the lazy-constraint callback knows its rows: a MIP start is taken
  // only when a search that called the callback found it (the callback sees
  // node LP points only), also where it is evaluated before presolve, on a
  // problem without a search of its own.
  if (!o.skipcheck && o.source == 1 && !o.enforced && mip_lazy_callback_installed(env)) return 0;
  if (!o.skipcheck && o.x) {
    bool ok = true;
    if (int st = check_original(env, s, o.lp, nullptr, o.x, &z, &ok)) return st;
    if (!ok) return 0;
  }
  detclock *clock = env_clock(env);
  bool stored = false, effects = false;
  {
    inc_lock g(s);
    if (z < s->main->obj.load(relaxed)) {
      const double c = mip_incumbent_cutoff_rule(s, z);
      incumbentsoln *target = target_record(s, o.slot);
      bool go = true;
      if (s->slots) {
        go = z < target->obj.load(relaxed);
      } else {
        push_replaced(s->main, clock);
      }
      if (go) {
        nodenorms *norms = o.norms ? mip_norms_clone(o.norms, clock) : nullptr;
        store_record(target, s->ncols, o.run, o.nodecount, o.nodenum, o.progress, o.source, z, c, o.x, o.stale,
                     o.ncstat, o.cstat, o.nrstat, o.rstat, &norms, clock);
        mip_norms_free(&norms);
        if (!s->slots) effects = new_incumbent_effects(s, z);
        polish_deadline(s, env, o.polishdeadline, POLISH_PLAIN);
        stored = true;
      }
    }
  }
  if (effects) tree_effects(s, env);
  if (accepted) *accepted = stored ? 1 : 0;
  if (o.pool && o.pool->insert && !o.stale && o.x) {
    int res = 0;
    return o.pool->insert(o.pool->pool, o.x, s->ncols, z, stored ? 1 : 0, &res);
  }
  return 0;
}

int mip_incumbent_record_value(incumbentstore *s, vntenv *env, int32_t slot, int32_t run, int64_t nodecount,
                               int64_t nodenum, double obj, int64_t progress, int32_t source, int *accepted) {
  if (accepted) *accepted = 0;
  detclock *clock = env_clock(env);
  bool effects = false;
  {
    inc_lock g(s);
    if (!(obj < s->main->obj.load(relaxed))) return 0;
    const double c = mip_incumbent_cutoff_rule(s, obj);
    incumbentsoln *target = target_record(s, slot);
    if (s->slots && !(obj < target->obj.load(relaxed))) return 0;
    store_record(target, s->ncols, run, nodecount, nodenum, progress, source, obj, c, nullptr, 0, 0, nullptr, 0,
                 nullptr, nullptr, clock);
    if (!s->slots) effects = new_incumbent_effects(s, obj);
  }
  if (effects) tree_effects(s, env);
  if (accepted) *accepted = 1;
  return 0;
}

void mip_incumbent_set_objective(incumbentstore *s, int32_t source, double obj) {
  inc_lock g(s);
  s->main->obj.store(obj, relaxed);
  s->main->source = source;
}

bool mip_incumbent_take_slot(incumbentstore *s, vntenv *env, int32_t slot, double *polishdeadline) {
  bool took = false, effects = false;
  if (s->slots && slot >= 0 && slot < s->nslots && s->main->obj.load(relaxed) > s->slots[slot].obj.load(relaxed)) {
    {
      inc_lock g(s);
      if (s->main->obj.load(relaxed) > s->slots[slot].obj.load(relaxed)) {
        push_replaced(s->main, env_clock(env));
        swap_contents(s->main, &s->slots[slot]);
        effects = new_incumbent_effects(s, s->main->obj.load(relaxed));
        took = true;
      }
    }
    if (effects) tree_effects(s, env);
  }
  polish_deadline(s, env, polishdeadline, POLISH_SLOT);
  return took;
}

bool mip_incumbent_take_slots(incumbentstore *s, vntenv *env) {
  bool took = false;
  for (int32_t i = 0; s->slots && i < s->nslots; ++i) took = mip_incumbent_take_slot(s, env, i, nullptr) || took;
  return took;
}

bool mip_incumbent_follow(incumbentstore *s, vntenv *env, mipstate *state, vntlp *lp) {
  if (!s || !state) return false;
  const int64_t c = s->changes.load(relaxed);
  if (c == state->incseen) return false;
  state->incseen = c;
  const double z = s->main->obj.load(relaxed);
  if (!(z < 1e75)) return false;
  state_effects(state, z);
  // (the incumbent bound table is applied only where the store prunes, as
  // for the problem linked to it)
  search_effects(s, env, state, s->prunesw ? lp : nullptr);
  return true;
}

void mip_incumbent_delta(incumbentstore *worker, int64_t snapshot) {
  const int64_t d = worker->changes.load(relaxed) - snapshot;
  worker->changes.store(d > 0 ? d : 0, relaxed);
}

namespace {

// Merges the worker's own former incumbents (copied flag 0) into the main
// list by ascending objective, a main entry first on equal objectives, up
// to the main capacity. Buffers change hands: the worker's merged entries
// move to the main list and the worker gets main buffers back in their
// place, so both lists keep their capacity. Returns false when the scratch
// array cannot be had (the lists are left as they were).
bool merge_lists(incumbentsoln *w, incumbentsoln *m, detclock *clock) {
  const int32_t cap = m->extracap, mc = m->nextra;
  int32_t k = 0;
  for (int32_t i = 0; i < w->nextra; ++i) k += w->extra[i].copied == 0;
  if (cap == 0) return true;
  auto *tmp = static_cast<incumbentextra *>(mem_alloc(sizeof(incumbentextra) * size_t(cap)));
  auto *own = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(k > 0 ? k : 1)));
  if (!tmp || !own) {
    mem_free(&tmp);
    mem_free(&own);
    return false;
  }
  for (int32_t i = 0, q = 0; i < w->nextra; ++i)
    if (w->extra[i].copied == 0) own[q++] = i;
  const int32_t limit = mc + k < cap ? mc + k : cap;
  int32_t i = 0, j = 0, r = 0;
  while (r < limit) {
    if (j >= k || (i < mc && m->extra[i].obj <= w->extra[own[j]].obj)) {
      tmp[r++] = m->extra[i];
      m->extra[i++].x = nullptr;
    } else {
      incumbentextra &e = w->extra[own[j++]];
      tmp[r++] = incumbentextra{e.x, e.obj, 0};
      e.x = nullptr;
    }
  }
  // Main buffers left over: first back to the worker, the rest form the
  // main list's unused tail.
  int32_t p = 0;
  auto next_free = [&]() -> double * {
    while (p < cap && !m->extra[p].x) ++p;
    return p < cap ? m->extra[p++].x : nullptr;
  };
  for (int32_t q = 0; q < w->extracap; ++q)
    if (!w->extra[q].x) w->extra[q].x = next_free();
  for (int32_t q = limit; q < cap; ++q) tmp[q] = incumbentextra{next_free(), 1e75, 0};
  mem_free(&m->extra);
  m->extra = tmp;
  m->nextra = limit;
  mem_free(&own);
  detclock_charge(clock, uint64_t(cap) + uint64_t(w->extracap) + 1);
  return true;
}

}  // namespace

bool mip_incumbent_merge(incumbentstore *worker, incumbentstore *main, vntenv *env, double *polishdeadline) {
  detclock *clock = env_clock(env);
  bool took = false, effects = false;
  {
    inc_lock g(main);
    const int64_t entry = main->changes.load(relaxed);
    incumbentsoln *w = worker->main, *m = main->main;
    if (w->listchanges != 0 && merge_lists(w, m, clock)) {
      w->nextra = 0;
      m->listchanges++;
    }
    if (m->obj.load(relaxed) > w->obj.load(relaxed)) {
      swap_contents(m, w);
      effects = new_incumbent_effects(main, m->obj.load(relaxed));
      took = true;
    }
    main->changes.store(entry + worker->changes.load(relaxed), relaxed);
    polish_deadline(main, env, polishdeadline, POLISH_SYNC);
  }
  if (effects) tree_effects(main, env);
  return took;
}

bool mip_incumbent_refresh(incumbentstore *worker, incumbentstore *main, vntenv *env, double *polishdeadline) {
  detclock *clock = env_clock(env);
  bool took = false, effects = false;
  {
    inc_lock gm(main);
    inc_lock gw(worker);
    incumbentsoln *w = worker->main, *m = main->main;
    if (w->obj.load(relaxed) > m->obj.load(relaxed)) {
      copy_record(w, m, worker->ncols, clock);
      effects = new_incumbent_effects(worker, w->obj.load(relaxed));
      took = true;
    }
    if (w->liststamp != m->listchanges) {
      const int32_t n = m->nextra.load() < w->extracap ? m->nextra.load() : w->extracap;
      for (int32_t i = 0; i < n; ++i) {
        if (worker->ncols > 0) std::memcpy(w->extra[i].x, m->extra[i].x, sizeof(double) * size_t(worker->ncols));
        w->extra[i].obj = m->extra[i].obj;
        w->extra[i].copied = 1;
      }
      detclock_charge(clock, uint64_t(n) * (2 * uint64_t(worker->ncols) + 1) + 1);
      w->nextra = n;
    }
    w->listchanges = 0;
    w->liststamp = m->listchanges;
    worker->changes.store(main->changes.load(relaxed), relaxed);
    polish_deadline(worker, env, polishdeadline, POLISH_SYNC);
  }
  if (effects) tree_effects(worker, env);
  return took;
}
