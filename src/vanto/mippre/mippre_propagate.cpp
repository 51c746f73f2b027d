// Bound propagation engine: the state, registration, tightening, the run,
// removal and reactivation of constraints, and whole-problem propagation.
#include "mippre/mippre_propagate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_sos.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

// Tightens column bounds through two work lists in one state: propagating a queued constraint may
// move columns, and draining the moved columns updates the constraints that watch them and queues
// those again. Base bounds are the input, working bounds take the tightenings, and synchronised
// bounds record what the watchers have already been told. Adding columns or constraints, removing
// constraints and changing base bounds raise resetpending, so the next mippre_prop_run starts over
// from the base bounds. Columns must be registered before the constraints that watch them. A
// negative status takes a constraint out of play while its record stays in place.
struct propblock {
  propblock *next;
  size_t pad;  // keeps the payload 16-byte aligned
};

namespace {

void charge(detclock *clk, uint64_t w) { detclock_charge(clk, w); }

// An index already listed stays where it is, so repeated requests lead to one visit. The free
// marker is -2 because -1 is the link of the last member.
void list_push(proplist &l, int64_t i) {
  if (l.next[i] != -2) return;
  l.next[i] = l.head;
  l.head = i;
  ++l.count;
}

// Needs a nonempty list, which callers check through count. Resetting the link to -2 lets the
// index be listed again while the list is still being drained.
int64_t list_pop(proplist &l) {
  int64_t i = l.head;
  l.head = l.next[i];
  l.next[i] = -2;
  --l.count;
  return i;
}

// Empties a list; returns the number of slots cleared.
int64_t list_clear(proplist &l) {
  int64_t n = 0;
  for (int64_t i = l.head; i >= 0;) {
    int64_t nx = l.next[i];
    l.next[i] = -2;
    i = nx;
    ++n;
  }
  l.head = -1;
  l.count = 0;
  return n;
}

bool active(const propcons *c) { return c->status > 0; }

void restore_marked(propstate *st, detclock *clk) {
  for (int64_t k = 0; k < st->nmarked; ++k) {
    propcons *c = st->cons[st->marked[k]];
    // The sign is tested because mippre_prop_reactivate_constraints can leave an already active
    // constraint on the list while a reset is pending; negating that one would switch it off.
    if (c->status < 0) c->status = -c->status;
    st->markflag[st->marked[k]] = 0;
  }
  charge(clk, uint64_t(2 * st->nmarked));
  st->nmarked = 0;
}

void free_log(propchangelog **lp) {
  if (!*lp) return;
  mem_free(&(*lp)->cols);
  mem_free(&(*lp)->savedlb);
  mem_free(&(*lp)->savedub);
  mem_free(lp);
}

// Activity update of a linear row for a moved bound of column entry e.
void linear_update_lb(proplinrow *r, double a, double v, double o) {
  // An infinite old bound sits in the infinity count, not in the sum, so the new value leaves the
  // count and enters the sum in full. The factor follows the sign of v so that minact errs low and
  // maxact high: a = 2, v = 3 adds just under 6, v = -3 adds just below -6.
  if (o <= -PROP_INF) {
    if (a > 0) {
      --r->infmin;
      r->minact += a * v * (v > 0 ? PROP_DOWN : PROP_UP);
    } else {
      --r->infmax;
      r->maxact += a * v * (v < 0 ? PROP_UP : PROP_DOWN);
    }
  } else if (a > 0) {
    // Between finite bounds only the difference is added. Shrinking it understates the rise of
    // minact, and for negative a the fall of maxact: a = 2 with a move from 1 to 3 adds just under
    // 4.
    r->minact += (v - o) * PROP_DOWN * a;
  } else {
    r->maxact += (v - o) * PROP_DOWN * a;
  }
}

void linear_update_ub(proplinrow *r, double a, double v, double o) {
  // Mirror of the lower-bound case: with positive a the upper bound feeds maxact, otherwise
  // minact. In the finite branches v - o is negative, so shrinking it again leaves both activities
  // on the outer side.
  if (o >= PROP_INF) {
    if (a > 0) {
      --r->infmax;
      r->maxact += a * v * (v > 0 ? PROP_UP : PROP_DOWN);
    } else {
      --r->infmin;
      r->minact += a * v * (v < 0 ? PROP_DOWN : PROP_UP);
    }
  } else if (a > 0) {
    r->maxact += (v - o) * PROP_DOWN * a;
  } else {
    r->minact += (v - o) * PROP_DOWN * a;
  }
}

void log_change(propstate *st, int32_t j) {
  propchangelog *lg = st->log;
  // A saved lower bound below 1e20 means the column is already logged, and the first values are
  // kept. The synchronised bounds are saved because the working bound has been overwritten by now.
  if (!lg || lg->savedlb[j] < PROP_INF) return;
  lg->cols[lg->count++] = j;
  lg->savedlb[j] = st->synclb[j];
  lg->savedub[j] = st->syncub[j];
}

// Pushes the moved bounds of column j into its watchers. Returns nonzero to
// end the run; *updates counts the active constraints visited.
int update_watchers(propstate *st, int32_t j, int *updates, detclock *clk) {
  uint64_t visited = 0;
  for (int side = 0; side < 2; ++side) {
    double nv = side == 0 ? st->lb[j] : st->ub[j];
    double ov = side == 0 ? st->synclb[j] : st->syncub[j];
    if (nv == ov) continue;
    for (propentry *e = st->watch[j]; e; e = e->next) {
      ++visited;
      propcons *c = st->cons[e->cons];
      if (!active(c)) continue;
      // Linear rows are updated in place instead of through their table. For other kinds a null
      // callback is no obstacle: the constraint is still counted and queued.
      if (c->status == PROP_KIND_LINEAR) {
        proplinrow *r = reinterpret_cast<proplinrow *>(c);
        double a = reinterpret_cast<proplinentry *>(e)->a;
        if (side == 0) {
          linear_update_lb(r, a, nv, ov);
        } else {
          linear_update_ub(r, a, nv, ov);
        }
      } else {
        auto fn = side == 0 ? c->methods->lb_raised : c->methods->ub_lowered;
        if (fn) {
          int rc = fn(c, st, e, j, nv, ov);
          if (rc) return rc;
        }
      }
      ++*updates;
      list_push(st->queued, e->cons);
    }
    // Moved only after the whole watch list has seen the change, so the next difference starts
    // from what the activities contain.
    if (side == 0) {
      st->synclb[j] = nv;
    } else {
      st->syncub[j] = nv;
    }
  }
  charge(clk, visited + 2);
  return 0;
}

// Column-singleton rule: the first active linear row watching j is marked.
void singleton_rule(propstate *st, int32_t j) {
  // Each base bound must be infinite or strictly improved by propagation. With base bounds 0 and
  // 10, working bounds 1 and 8 qualify, but 0 and 8 do not.
  bool lo_ok = st->baselb[j] <= -PROP_INF || st->lb[j] > st->baselb[j];
  bool up_ok = st->baseub[j] >= PROP_INF || st->ub[j] < st->baseub[j];
  if (!lo_ok || !up_ok) return;
  for (propentry *e = st->watch[j]; e; e = e->next) {
    if (st->cons[e->cons]->status == PROP_KIND_LINEAR) {
      mippre_prop_mark(st, e->cons);
      return;
    }
  }
}

void init_all(propstate *st, detclock *clk) {
  for (int64_t c = 0; c < st->ncons; ++c) {
    propcons *rec = st->cons[c];
    // The result is not looked at here. If both lists are still empty after a reset,
    // mippre_prop_run calls init once more and checks it.
    if (active(rec) && rec->methods->init) rec->methods->init(rec, st, clk);
  }
}

}  // namespace

propstate *mippre_prop_create(vntenv *env, int32_t colcap, int64_t conscap, int *status) {
  *status = 0;
  if (colcap < 0 || conscap < 0) {
    *status = VNTERR_BAD_ARGUMENT;
    return nullptr;
  }
  propstate *st = static_cast<propstate *>(mem_calloc(1, sizeof(propstate)));
  if (!st) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  st->env = env;
  st->resetpending = 1;
  st->impliedrules = 1;
  int64_t prepass = param_get_intval(env, VNT_PARAM_PREPASS);
  // A parameter of -1 or 500 gives 128 and 10 gives 10. With 0 the loop in mippre_prop_run stops
  // before its first pass.
  st->passlimit = prepass < 0 ? PROP_MAX_PASSES : int32_t(std::min<int64_t>(prepass, PROP_MAX_PASSES));
  st->changetol = 1e-6;
  st->feastol = param_get_dblval(env, VNT_PARAM_EPRHS);
  st->inttol = std::max(param_get_dblval(env, VNT_PARAM_EPINT), 1e-9);
  st->colcap = colcap;
  st->conscap = conscap;
  st->lb = mem_alloc_n<double>(colcap);
  st->ub = mem_alloc_n<double>(colcap);
  st->synclb = mem_alloc_n<double>(colcap);
  st->syncub = mem_alloc_n<double>(colcap);
  st->baselb = mem_alloc_n<double>(colcap);
  st->baseub = mem_alloc_n<double>(colcap);
  st->colscratch = static_cast<int32_t *>(mem_calloc(size_t(std::max(colcap, 1)), sizeof(int32_t)));
  st->watch = static_cast<propentry **>(mem_calloc(size_t(std::max(colcap, 1)), sizeof(propentry *)));
  st->marked = mem_alloc_n<int64_t>(conscap);
  st->markflag = static_cast<char *>(mem_calloc(size_t(std::max<int64_t>(conscap, 1)), 1));
  st->cons = static_cast<propcons **>(mem_calloc(size_t(std::max<int64_t>(conscap, 1)), sizeof(propcons *)));
  st->changed.next = mem_alloc_n<int64_t>(colcap);
  st->queued.next = mem_alloc_n<int64_t>(conscap);
  // The state was zeroed on allocation, so arrays that were not obtained are null and one cleanup
  // path serves every partial failure.
  if (!st->lb || !st->ub || !st->synclb || !st->syncub || !st->baselb || !st->baseub || !st->colscratch || !st->watch ||
      !st->marked || !st->markflag || !st->cons || !st->changed.next || !st->queued.next) {
    mippre_prop_free(&st, nullptr);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // Zero would read as a link to index 0, so each slot needs the explicit "not listed" mark before
  // the first push.
  for (int32_t j = 0; j < colcap; ++j) st->changed.next[j] = -2;
  for (int64_t c = 0; c < conscap; ++c) st->queued.next[c] = -2;
  st->changed.head = st->queued.head = -1;
  charge(env_clock(env), uint64_t(2 * (int64_t(colcap) + conscap) + 2 + colcap + 1));
  return st;
}

void mippre_prop_free(propstate **slot, detclock *clk) {
  if (!slot || !*slot) return;
  propstate *st = *slot;
  free_log(&st->log);
  // Memory from mippre_prop_alloc_block is released here, not by the kind that requested it. The
  // link is read first because it lies inside the block.
  for (propblock *b = st->blocks; b;) {
    propblock *nx = b->next;
    mem_free_raw(b);
    b = nx;
  }
  if (st->qscratch) {
    mem_free(&st->qscratch->lc);
    mem_free(&st->qscratch);
  }
  mem_free(&st->qrows);
  mem_free(&st->ctype);
  mem_free(&st->lb);
  mem_free(&st->ub);
  mem_free(&st->synclb);
  mem_free(&st->syncub);
  mem_free(&st->baselb);
  mem_free(&st->baseub);
  mem_free(&st->colscratch);
  mem_free(&st->watch);
  mem_free(&st->marked);
  mem_free(&st->markflag);
  mem_free(&st->cons);
  mem_free(&st->changed.next);
  mem_free(&st->queued.next);
  mem_free(slot);
  charge(clk, 1);
}

int mippre_prop_add_columns(propstate *st, int32_t count, const double *lb, const double *ub, const char *ctype,
                            detclock *clk) {
  // The sum is formed in 64 bits so that a large count cannot wrap around and pass the capacity
  // test.
  if (count < 0 || int64_t(st->ncols) + count > st->colcap) return VNTERR_BAD_ARGUMENT;
  if (ctype && !st->ctype) {
    st->ctype = static_cast<char *>(mem_alloc(size_t(std::max(st->colcap, 1))));
    if (!st->ctype) return VNTERR_NO_MEMORY;
    // Columns registered earlier without types become 'C', which the tightening methods leave
    // unrounded.
    std::memset(st->ctype, 'C', size_t(std::max(st->colcap, 1)));
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t j = st->ncols + k;
    char t = ctype ? ctype[k] : 'C';
    if (st->ctype) st->ctype[j] = t;
    double l = lb[k], u = ub[k];
    // Binary columns are cut to the unit interval, so -5 and 7 become 0 and 1, while bounds
    // already inside it are kept.
    if (t == 'B') {
      if (l <= 0) l = 0;
      if (u >= 1) u = 1;
    }
    st->lb[j] = st->synclb[j] = st->baselb[j] = l;
    st->ub[j] = st->syncub[j] = st->baseub[j] = u;
    st->watch[j] = nullptr;
    st->colscratch[j] = 0;
  }
  st->ncols += count;
  list_clear(st->changed);
  list_clear(st->queued);
  st->resetpending = 1;
  charge(clk, uint64_t(count) * (ctype ? 15 : 13));
  return 0;
}

void *mippre_prop_alloc_block(propstate *st, size_t bytes, int *status) {
  *status = 0;
  propblock *b = static_cast<propblock *>(mem_alloc(sizeof(propblock) + std::max<size_t>(bytes, 1)));
  if (!b) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // The state owns the block from here on; the caller gets the address just behind the link and
  // must not free it.
  b->next = st->blocks;
  st->blocks = b;
  return b + 1;
}

// Returns the following slot so that a contiguous array can be filled by chained calls. The entry
// is in no watch list until it is attached.
propquadentry *mippre_prop_set_entry(propquadentry *e, int64_t cons, int32_t col) {
  e->h.next = nullptr;
  e->h.cons = cons;
  e->col = col;
  return e + 1;
}

// Entries go to the front with no check for duplicates. Linking an entry that is already in the
// list would close it into a loop, and walks over it would not end.
void mippre_prop_watch_entry(propstate *st, int32_t col, propentry *e) {
  e->next = st->watch[col];
  st->watch[col] = e;
}

int mippre_prop_watch_entries(propstate *st, int32_t count, propquadentry *entries, detclock *clk) {
  for (int32_t k = 0; k < count; ++k) mippre_prop_watch_entry(st, entries[k].col, &entries[k].h);
  charge(clk, uint64_t(count) + 1);
  return 0;
}

int64_t mippre_prop_register_constraint(propstate *st, propcons *rec) {
  if (st->ncons >= st->conscap) return -1;
  st->cons[st->ncons] = rec;
  // The new record has no computed data yet; the reset makes the next run call its init.
  st->resetpending = 1;
  return st->ncons++;
}

void mippre_prop_mark(propstate *st, int64_t cons) {
  propcons *c = st->cons[cons];
  // Negating an inactive constraint would bring it back to life and list it a second time, hence
  // the early return.
  if (!active(c)) return;
  c->status = -c->status;
  st->marked[st->nmarked++] = cons;
  st->markflag[cons] = 1;
}

void mippre_prop_tighten_ub(propstate *st, int32_t j, double x) {
  char t = st->ctype ? st->ctype[j] : 'C';
  // Rounds down with a tolerance: 3.7 becomes 3. The outer min keeps a value just under an
  // integer, such as 2.9999999, from being rounded up to 3.
  if (t == 'I' || t == 'N') x = std::min(std::floor(x + st->inttol), x);
  // These types allow zero or values from the base lower bound up. With a base lower bound of 5, x
  // = 3 leaves only 0, and x = -1 leaves nothing, which -1e20 turns into crossed bounds for the
  // run to report.
  if (t == 'S' || t == 'N') {
    if (x < -st->feastol) {
      x = -PROP_INF;
    } else if (x < st->baselb[j] - st->feastol) {
      x = 0;
    }
  } else if (t == 'B') {
    // An upper bound of 0.7 admits only 0, so it drops there; a clearly negative one becomes -1e20
    // to force a crossing.
    if (x < -st->inttol) {
      x = -PROP_INF;
    } else if (x < 1 - st->inttol) {
      x = std::min(0.0, x);
    } else {
      x = std::min(1.0, x);
    }
  }
  // A bound within 1e-10 of the opposite one is set equal to it, so rounding noise does not leave
  // a nearly fixed column with slightly crossed or open bounds.
  if (x <= st->lb[j] + 1e-10 && x >= st->lb[j] - 1e-10) x = st->lb[j];
  // Gains of at most changetol over the synchronised bound are dropped, which cuts off long chains
  // of tiny steps: with 10 synchronised, 9.9999995 changes nothing.
  if (st->syncub[j] - x > st->changetol) {
    list_push(st->changed, j);
    // Counts infinite bounds being replaced. The total is not reset between runs; mippre_prop_run
    // only compares it before and after a pass.
    if (st->ub[j] >= PROP_INF) ++st->finitecount;
    st->ub[j] = x;
    log_change(st, j);
  }
}

void mippre_prop_tighten_lb(propstate *st, int32_t j, double x) {
  char t = st->ctype ? st->ctype[j] : 'C';
  if (t == 'I' || t == 'N') x = std::max(std::ceil(x - st->inttol), x);
  if (t == 'S' || t == 'N') {
    // Once zero is excluded the base lower bound applies: with a base of 5, x = 2 is lifted to 5.
    if (x > st->feastol) x = std::max(st->baselb[j], x);
  } else if (t == 'B') {
    // Mirror of the upper case: 0.3 rises to 1, and a value clearly above 1 becomes 1e20, which
    // crosses the upper bound.
    if (x > 1 + st->inttol) {
      x = PROP_INF;
    } else if (x > st->inttol) {
      x = std::max(1.0, x);
    } else {
      x = std::max(0.0, x);
    }
  }
  if (x <= st->ub[j] + 1e-10 && x >= st->ub[j] - 1e-10) x = st->ub[j];
  if (x - st->synclb[j] > st->changetol) {
    list_push(st->changed, j);
    if (st->lb[j] <= -PROP_INF) ++st->finitecount;
    st->lb[j] = x;
    log_change(st, j);
  }
}

int mippre_prop_run(propstate *st, detclock *clk) {
  const double feastol = st->feastol;
  int result = 0;
  if (st->resetpending) {
    // Must precede init_all, which skips inactive constraints and would leave marked ones without
    // fresh data.
    restore_marked(st, clk);
    for (int32_t j = 0; j < st->ncols; ++j) {
      st->lb[j] = st->baselb[j];
      st->ub[j] = st->baseub[j];
      // Zero is also a legal value for these types, so a base range of 5 to 10 starts as 0 to 10.
      if (st->ctype && (st->ctype[j] == 'S' || st->ctype[j] == 'N')) st->lb[j] = std::min(0.0, st->lb[j]);
    }
    list_clear(st->changed);
    list_clear(st->queued);
    std::memcpy(st->synclb, st->lb, sizeof(double) * size_t(st->ncols));
    std::memcpy(st->syncub, st->ub, sizeof(double) * size_t(st->ncols));
    init_all(st, clk);
    st->resetpending = 0;
    charge(clk, uint64_t(10 * int64_t(st->ncols) + st->ncons));
  }
  // Holds after a reset and also at the start of a repeated run, since the previous one emptied
  // both lists. All active constraints are then rebuilt and queued.
  if (st->changed.count == 0 && st->queued.count == 0) {
    charge(clk, uint64_t(2 * int64_t(st->ncols)));
    for (int32_t j = 0; j < st->ncols; ++j) {
      if (st->lb[j] - feastol > st->ub[j]) return PROP_INFEASIBLE;
    }
    // Columns left on the changed list by a run that ended early (crossed
    // bounds, or a kind's status) have working bounds their watchers never
    // saw; the activities are rebuilt from the working bounds here, so those
    // become the synchronised ones.
    std::memcpy(st->synclb, st->lb, sizeof(double) * size_t(st->ncols));
    std::memcpy(st->syncub, st->ub, sizeof(double) * size_t(st->ncols));
    for (int64_t c = 0; c < st->ncons; ++c) {
      propcons *rec = st->cons[c];
      if (!active(rec)) continue;
      if (rec->methods->init && rec->methods->init(rec, st, clk)) return PROP_INFEASIBLE;
      list_push(st->queued, c);
    }
  }
  // Reached with nothing queued when no constraint is active.
  if (st->changed.count == 0 && st->queued.count == 0) return 0;

  int32_t lastfinite = st->finitecount;
  bool finitechanged = false;
  for (int32_t k = 1;; ++k) {
    // Passes beyond the limit go on only while the previous pass replaced an infinite bound.
    if (k > st->passlimit && !finitechanged) break;
    // Passes stay bounded (the limit is at most 128 and each bound turns
    // finite at most once per run); the caller's limits are honoured every
    // pass, and a stopped run keeps the valid bounds found so far.
    if (env_check_abort(st->env)) break;
    charge(clk, 2);
    lastfinite = st->finitecount;
    // Tightenings made here only list columns. Constraints are queued again in the second loop, so
    // this one ends after the constraints queued at the start of the pass.
    while (st->queued.count > 0) {
      int64_t c = list_pop(st->queued);
      charge(clk, 1);
      propcons *rec = st->cons[c];
      if (!active(rec) || !rec->methods->propagate) continue;
      int rc = rec->methods->propagate(rec, st, c, clk);
      if (rc) {
        result = rc;
        goto finish;
      }
    }
    while (st->changed.count > 0) {
      int32_t j = int32_t(list_pop(st->changed));
      // Tested before the watchers are told, so crossed bounds, including the forced 1e20 values,
      // do not enter the activity sums.
      if (st->ub[j] - st->lb[j] < -feastol) {
        result = PROP_INFEASIBLE;
        goto finish;
      }
      int updates = 0;
      int rc = update_watchers(st, j, &updates, clk);
      if (rc) {
        result = rc;
        goto finish;
      }
      // One update means one active entry saw one side move. If both bounds moved, the same entry
      // counts twice and the rule is not tried.
      if (st->impliedrules && updates == 1) singleton_rule(st, j);
    }
    finitechanged = st->finitecount != lastfinite;
    if (st->queued.count == 0) break;
  }

finish:
  charge(clk, uint64_t(list_clear(st->changed) + list_clear(st->queued)));
  if (result == 0) {
    charge(clk, uint64_t(2 * st->nmarked));
    // Marked constraints received no updates while inactive. Recomputing them from the final
    // bounds refreshes their data and catches one that has become infeasible.
    for (int64_t k = 0; k < st->nmarked; ++k) {
      propcons *rec = st->cons[st->marked[k]];
      if (rec->methods->init && rec->methods->init(rec, st, clk)) result = PROP_INFEASIBLE;
    }
  }
  return result;
}

void mippre_prop_remove_constraints(propstate *st, int64_t count, const int64_t *list, detclock *clk) {
  // Marked constraints are inactive but still linked. Activating them first means that below, an
  // inactive entry in a watch list can only belong to a constraint being removed.
  restore_marked(st, clk);
  bool fast = true;
  int64_t total = 0;
  for (int64_t k = 0; k < count; ++k) {
    propcons *c = st->cons[list[k]];
    if (c->status == PROP_KIND_LINEAR && fast) {
      c->status = -PROP_KIND_LINEAR;
      proplinrow *r = reinterpret_cast<proplinrow *>(c);
      total += r->count;
      // The quick path covers linear rows with at most ncols entries in total and counts per
      // column how many entries to unlink. A constraint listed twice is already negative the
      // second time and is not counted again.
      if (total <= st->ncols) {
        for (int32_t e = 0; e < r->count; ++e) ++st->colscratch[r->entries()[e].col];
      } else {
        fast = false;
      }
    } else if (active(c)) {
      c->status = -c->status;
      fast = false;
    }
  }
  uint64_t work = uint64_t(count);
  if (fast) {
    for (int64_t k = 0; k < count; ++k) {
      propcons *c = st->cons[list[k]];
      if (c->status != -PROP_KIND_LINEAR) continue;
      proplinrow *r = reinterpret_cast<proplinrow *>(c);
      for (int32_t e = 0; e < r->count; ++e) {
        int32_t j = r->entries()[e].col;
        if (st->colscratch[j] <= 0) continue;
        propentry **pp = &st->watch[j];
        // The walk stops once the counted entries are gone. If two removed rows share a column,
        // the count is 2 and the first row's walk unlinks both; the second row then finds 0 and
        // skips it.
        while (*pp && st->colscratch[j] > 0) {
          ++work;
          if (!active(st->cons[(*pp)->cons])) {
            *pp = (*pp)->next;
            --st->colscratch[j];
          } else {
            pp = &(*pp)->next;
          }
        }
        st->colscratch[j] = 0;
      }
    }
  } else {
    for (int32_t j = 0; j < st->ncols; ++j) {
      // Wipes counts left by an abandoned quick path, as the array must be zero between uses.
      st->colscratch[j] = 0;
      propentry **pp = &st->watch[j];
      while (*pp) {
        ++work;
        if (!active(st->cons[(*pp)->cons])) {
          *pp = (*pp)->next;
        } else {
          pp = &(*pp)->next;
        }
      }
    }
  }
  charge(clk, work);
  // Working bounds may rest on the removed constraints, so they cannot be kept.
  st->resetpending = 1;
}

void mippre_prop_reactivate_constraints(propstate *st, int64_t count, const int64_t *list, detclock *clk) {
  for (int64_t k = 0; k < count; ++k) {
    int64_t cn = list[k];
    propcons *c = st->cons[cn];
    if (active(c)) continue;
    // A marked constraint is inactive but still linked into the watch lists.
    if (!st->markflag[cn] && c->methods->attach) c->methods->attach(c, st, clk);
    c->status = -c->status;
    // Without a pending reset the constraint joins the current working bounds at once; otherwise
    // the next run initialises and queues it.
    if (!st->resetpending) {
      if (c->methods->init) c->methods->init(c, st, clk);
      list_push(st->queued, cn);
    }
  }
  // Drops reactivated constraints from the marked list, keeping the order of the rest. With a
  // reset pending this is left to restore_marked.
  if (!st->resetpending) {
    int64_t w = 0;
    for (int64_t k = 0; k < st->nmarked; ++k) {
      int64_t cn = st->marked[k];
      if (active(st->cons[cn])) {
        st->markflag[cn] = 0;
      } else {
        st->marked[w++] = cn;
      }
    }
    st->nmarked = w;
  }
  charge(clk, uint64_t(count));
}

// Working bounds stay as they are until the next run, whose reset also discards tightenings
// derived from the old values.
void mippre_prop_set_base_lb(propstate *st, int32_t count, const int32_t *cols, const double *vals, detclock *clk) {
  for (int32_t k = 0; k < count; ++k) st->baselb[cols[k]] = vals[k];
  st->resetpending = 1;
  charge(clk, uint64_t(count));
}

void mippre_prop_set_base_ub(propstate *st, int32_t count, const int32_t *cols, const double *vals, detclock *clk) {
  for (int32_t k = 0; k < count; ++k) st->baseub[cols[k]] = vals[k];
  st->resetpending = 1;
  charge(clk, uint64_t(count));
}

int mippre_prop_start_change_log(propstate *st, detclock *clk) {
  free_log(&st->log);
  propchangelog *lg = static_cast<propchangelog *>(mem_calloc(1, sizeof(propchangelog)));
  if (!lg) return VNTERR_NO_MEMORY;
  // Sized for the present column count, so the columns must be registered before logging starts.
  lg->cols = mem_alloc_n<int32_t>(st->ncols);
  lg->savedlb = mem_alloc_n<double>(st->ncols);
  lg->savedub = mem_alloc_n<double>(st->ncols);
  if (!lg->cols || !lg->savedlb || !lg->savedub) {
    free_log(&lg);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < st->ncols; ++j) lg->savedlb[j] = PROP_INF;
  // Attached only when complete, so log_change does not meet a partly built log.
  st->log = lg;
  charge(clk, uint64_t(st->ncols) + 1);
  return 0;
}

int mippre_prop_load_problem(vntenv *env, propstate *st, vntlp *lp) {
  detclock *clk = env_clock(env);
  int rc = prob_complete(env, lp);  // pending additions join the stored data
  if (rc) return rc;
  prob_unscale(env, lp);
  st->problem = lp;
  const lpdata *d = lp->lpdata;
  rc = mippre_prop_add_columns(st, d->ncols, d->lb, d->ub, d->ctype, clk);
  // Rows go in before the other kinds because mippre_propagate_problem_bounds reads constraint
  // numbers below the row count as row numbers.
  if (!rc) rc = mippre_prop_add_rows(st, lp, clk);
  if (!rc) rc = mippre_prop_add_quadratic_constraints(st, lp, clk);
  if (!rc) rc = mippre_prop_add_sos(st, lp, clk);
  if (!rc) rc = mippre_prop_add_general_constraints(st, lp, clk);
  return rc;
}

int mippre_propagate_problem_bounds(vntenv *env, vntlp *lp, double *lb, double *ub, int32_t *rowflags) {
  // Done before the counts are read, since the state's capacity is fixed from them and cannot
  // grow.
  int rc = prob_complete(env, lp);
  if (rc) return rc;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const int64_t s = d->sos ? d->sos->count : 0;
  const int64_t q = lp->qc ? lp->qc->count : 0;
  int status = 0;
  propstate *st = mippre_prop_create(env, n, int64_t(m) + s + q + mippre_prop_general_count(lp), &status);
  if (!st) return status;
  detclock *clk = env_clock(env);
  status = mippre_prop_load_problem(env, st, lp);
  if (status) {
    mippre_prop_free(&st, clk);
    return status;
  }
  // singleton_rule marks a row because of one column's bounds, not the row's own activity;
  // switched off, it adds no such rows to rowflags.
  st->impliedrules = 0;
  st->passlimit = PROP_PROBLEM_PASSES;
  status = mippre_prop_run(st, clk);
  if (status == 0 || status == PROP_INFEASIBLE) {
    const double ft = st->feastol;
    for (int32_t j = 0; j < n; ++j) {
      double lv = st->lb[j];
      // Only crossed bounds are clipped. The other side is placed 1 plus the tolerance away, so a
      // lower bound of 1e20 comes out as 2.1e9 and the pair still reads as crossed.
      if (lv > 2.1e9 && lv - st->ub[j] > ft) {
        lv = 2.1e9;
        st->ub[j] = 2099999999.0 - ft;
      }
      if (lb) lb[j] = lv;
      if (ub) {
        double v = st->ub[j];
        // The same for a hugely negative upper bound, which also replaces the lower bound already
        // written for this column.
        if (v < -2.1e9 && st->lb[j] - v > ft) {
          v = -2.1e9;
          if (lb) lb[j] = -2099999999.0 + ft;
        }
        ub[j] = v;
      }
    }
    if (rowflags) {
      for (int32_t i = 0; i < m; ++i) rowflags[i] = 0;
      for (int64_t k = 0; k < st->nmarked; ++k) {
        if (st->marked[k] < m) rowflags[st->marked[k]] = 1;
      }
      charge(clk, uint64_t(m) + 2 * uint64_t(st->nmarked));
    }
    charge(clk, 3 * uint64_t(n) * ((lb ? 1 : 0) + (ub ? 1 : 0)));
  }
  mippre_prop_free(&st, clk);
  return status;
}
