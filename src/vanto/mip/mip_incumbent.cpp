// The incumbent store: records, cutoff rule, gap rules, queries, copy-out
// and the list of former incumbents. The admission paths are in
// mip_admit.cpp.
#include "mip/mip_incumbent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent_impl.h"
#include "mip/mip_nodenorms.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {
// The unlocked queries below each read single atomics, and relaxed loads give no order between two
// of them. Whoever needs an objective and its point together must use the copy functions, which
// hold the store's lock.
constexpr auto relaxed = std::memory_order_relaxed;
}  // namespace

// ---- records -------------------------------------------------------------------------

namespace mipinc {

// Asks for at least one entry, so that a null result means failure even for a problem without
// columns.
double *alloc_x(int32_t n) { return static_cast<double *>(mem_alloc(sizeof(double) * size_t(n > 0 ? n : 1))); }

// Resets identity, objective and cutoff but keeps the buffers, statuses and former-incumbent list.
// The node count of -1 is what mip_incumbent_exists tests.
void soln_empty(incumbentsoln *r) {
  r->run = -1;
  r->nodecount.store(-1, relaxed);
  r->nodenum = -1;
  r->progress = -1;
  r->hasx = 0;
  r->xstale = 0;
  r->source = 0;
  r->obj.store(1e75, relaxed);
  r->cutoff.store(1e75, relaxed);
}

// Constructs the record in raw memory, so it must not be called on one that still owns buffers.
// Even on failure the record is constructed, and soln_release may be called on it.
int soln_init(incumbentsoln *r, int32_t ncols) {
  new (r) incumbentsoln{};
  soln_empty(r);
  if (ncols < 0) return VNTERR_NO_MEMORY;
  r->x = alloc_x(ncols);
  return r->x ? 0 : VNTERR_NO_MEMORY;
}

// Statuses and norms describe one basis and are dropped together.
void soln_free_statuses(incumbentsoln *r) {
  mem_free(&r->cstat);
  mem_free(&r->rstat);
  r->ncstat = r->nrstat = 0;
  mip_norms_free(&r->norms);
}

void soln_release(incumbentsoln *r, detclock *clock) {
  mem_free(&r->x);
  soln_free_statuses(r);
  // Runs to the capacity, not to nextra, because unused entries own a buffer too.
  for (int32_t i = 0; i < r->extracap; ++i) mem_free(&r->extra[i].x);
  detclock_charge(clock, uint64_t(r->extracap) + 1);
  mem_free(&r->extra);
  r->nextra = r->extracap = 0;
  r->~incumbentsoln();
}

// Stores both arrays or neither, so a null or empty one drops the other as well. The old arrays
// and their norms are freed first; cs and rs must therefore not point into this record.
void set_statuses(incumbentsoln *r, int32_t nc, const int32_t *cs, int32_t nr, const int32_t *rs) {
  soln_free_statuses(r);
  if (cs && nc > 0) {
    r->cstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nc)));
    if (r->cstat) {
      std::memcpy(r->cstat, cs, sizeof(int32_t) * size_t(nc));
      r->ncstat = nc;
    }
  }
  if (rs && nr > 0) {
    r->rstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nr)));
    if (r->rstat) {
      std::memcpy(r->rstat, rs, sizeof(int32_t) * size_t(nr));
      r->nrstat = nr;
    }
  }
  // A failed allocation leaves the record without statuses: no error.
  if (!r->cstat || !r->rstat) soln_free_statuses(r);
}

// Retires the current point to the front of the former list by passing buffers on, without copying
// x or comparing objectives. With capacity 3, list A, B and point C, the list becomes C, A, B and
// x takes the unused third buffer. In a full list the last entry is lost.
void push_replaced(incumbentsoln *r, detclock *clock) {
  if (!r->hasx || r->xstale || r->extracap <= 0) return;
  const int32_t cap = r->extracap;
  double *last = r->extra[cap - 1].x;
  for (int32_t k = cap - 1; k > 0; --k) r->extra[k] = r->extra[k - 1];
  r->extra[0] = incumbentextra{r->x, r->obj.load(relaxed), 0};
  r->x = last;
  // The buffer now in x holds an old or unset point, so the record has no x until a new one is
  // written.
  r->hasx = 0;
  if (r->nextra < cap) r->nextra++;
  r->listchanges++;
  detclock_charge(clock, uint64_t(cap) + 1);
}

// Exchanges everything but the former-incumbent lists.
void swap_contents(incumbentsoln *a, incumbentsoln *b) {
  // Atomics cannot be copied, which rules out std::swap. The exchange is a sequence of separate
  // loads and stores, not one atomic step.
  auto swap_atomic = [](auto &p, auto &q) {
    auto t = p.load(relaxed);
    p.store(q.load(relaxed), relaxed);
    q.store(t, relaxed);
  };
  swap_atomic(a->run, b->run);
  swap_atomic(a->nodecount, b->nodecount);
  swap_atomic(a->nodenum, b->nodenum);
  swap_atomic(a->progress, b->progress);
  swap_atomic(a->hasx, b->hasx);
  swap_atomic(a->xstale, b->xstale);
  swap_atomic(a->source, b->source);
  swap_atomic(a->obj, b->obj);
  swap_atomic(a->cutoff, b->cutoff);
  // Pointers change hands, so each buffer keeps exactly one owner.
  std::swap(a->x, b->x);
  std::swap(a->ncstat, b->ncstat);
  std::swap(a->cstat, b->cstat);
  std::swap(a->nrstat, b->nrstat);
  std::swap(a->rstat, b->rstat);
  std::swap(a->norms, b->norms);
}

// Copies the identity, objective, cutoff, x and statuses of src into dst.
void copy_record(incumbentsoln *dst, const incumbentsoln *src, int32_t ncols, detclock *clock) {
  dst->run = src->run.load();
  dst->nodecount.store(src->nodecount.load(relaxed), relaxed);
  dst->nodenum = src->nodenum.load();
  dst->progress = src->progress.load();
  dst->source = src->source.load();
  dst->obj.store(src->obj.load(relaxed), relaxed);
  dst->cutoff.store(src->cutoff.load(relaxed), relaxed);
  dst->xstale = src->xstale.load();
  dst->hasx = src->hasx.load();
  // The buffer of dst must already hold ncols values; it is not grown here. The former-incumbent
  // list is not copied.
  if (src->hasx && ncols > 0) {
    std::memcpy(dst->x, src->x, sizeof(double) * size_t(ncols));
    detclock_charge(clock, 2 * uint64_t(ncols) + 1);
  }
  // Must come before the norms are cloned, since it frees the norms of dst. If the statuses could
  // not be stored, ncstat is 0 and no norms are taken either.
  set_statuses(dst, src->ncstat, src->cstat, src->nrstat, src->rstat);
  if (dst->ncstat > 0) dst->norms = mip_norms_clone(src->norms, clock);
}

void polish_deadline(incumbentstore *s, vntenv *env, double *deadline, int mode) {
  if (!deadline || !env) return;
  const double p = env->mip->POLISHAFTERTIME;
  if (mode == POLISH_SYNC && !(p < *deadline)) return;
  // The deadline moves only when there is a solution, current or former, and the parameter is set
  // below 1e75.
  if (!(s->main->hasx || s->main->nextra > 0) || !(p < 1e75)) return;
  if (p < *deadline) *deadline = p;
  // In slot mode only the caller's deadline changes; the environment's time limit stays as it is.
  if (mode != POLISH_SLOT) env_set_time_limit(env, *deadline);
}

// Steps the widened value h down to the last attainable objective below it.
double step_down(const incumbentstore *s, double h) {
  // With step 1, offset 0 and intslack 1e-5, h = 9.999999999 rounds up to 10 and gives 9.00001, so
  // an objective of 9 still passes. The 1e-13 makes a quotient a rounding error above 9 count as
  // 9. A nonzero bartol turns the stepping off.
  if (s->bartol == 0.0 && s->objstep > 1e-10) {
    const double w = (std::ceil((h - s->objoffset) / s->objstep - 1e-13) - 1.0 + s->intslack) * s->objstep +
                     s->objoffset;
    // The slack can put w above h: h = 9.000001 gives w = 9.00001, and h is kept so that the step
    // never loosens a cutoff.
    if (w < h) h = w;
  }
  return h;
}

}  // namespace mipinc

using namespace mipinc;

// ---- construction ---------------------------------------------------------------------

namespace {

// Returns null only when the store itself could not be allocated. With a nonzero status and a
// non-null result the caller owns a partly built store and must free it.
incumbentstore *store_alloc(vntenv *env, int *status) {
  void *p = mem_calloc(1, sizeof(incumbentstore));
  if (!p) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *s = new (p) incumbentstore{};
  s->nslots = 1;
  s->changes.store(0, relaxed);
  s->lock = static_cast<lockrec *>(mem_calloc(1, sizeof(lockrec)));
  if (!s->lock) {
    *status = VNTERR_NO_MEMORY;
    return s;
  }
  if (int st = thr_lock_init(env, s->lock)) {
    // Released here because mip_incumbent_store_free would otherwise destroy a lock that was never
    // initialised.
    mem_free(&s->lock);
    *status = st;
    return s;
  }
  *status = 0;
  return s;
}

void free_slots(incumbentstore *s, detclock *clock) {
  if (!s->slots) return;
  for (int32_t i = 0; i < s->nslots; ++i) soln_release(&s->slots[i], clock);
  mem_free(&s->slots);
  // One is the count that stands for no slots; mip_incumbent_add_extra then writes to the main
  // record.
  s->nslots = 1;
}

}  // namespace

// Accepts a partly built store, so the constructors use it on their error paths. The linked
// problem and state are borrowed and are not freed.
void mip_incumbent_store_free(incumbentstore **sp, detclock *clock) {
  if (!sp || !*sp) return;
  incumbentstore *s = *sp;
  free_slots(s, clock);
  if (s->main) {
    soln_release(s->main, clock);
    mem_free(&s->main);
  }
  if (s->lock) {
    thr_lock_destroy(s->lock);
    mem_free(&s->lock);
  }
  s->~incumbentstore();
  mem_free(sp);
}

// Reads the switches and tolerances under one lock. Cutoffs already stored are not recomputed; new
// values of OBJDIF and RELOBJDIF count from the next use of the cutoff rule.
void mip_incumbent_read_params(incumbentstore *s, vntenv *env) {
  inc_lock g(s);
  s->checksw = env->mip->CONTINUE_AT_SOLUTIONS;
  s->prunesw = env->mip->OPTIMALITY_REDUCTIONS;
  s->keep_cutoff_nodes = env->mip->KEEP_CUTOFF_NODES;
  s->poolgapsw = env->mip->POOL_GAP_CUTOFF;
  s->poolgap = env->mip->SOLNPOOLGAP;
  s->poolagap = env->mip->SOLNPOOLAGAP;
  s->objdif = env->mip->OBJDIF;
  s->relobjdif = env->mip->RELOBJDIF;
}

int mip_incumbent_store_create(incumbentstore **out, vntenv *env, vntlp *lp, const mipstate *state) {
  *out = nullptr;
  int st = 0;
  incumbentstore *s = store_alloc(env, &st);
  if (!s) return st;
  const lpdata *d = lp->lpdata;
  if (st == 0) {
    s->main = static_cast<incumbentsoln *>(mem_alloc(sizeof(incumbentsoln)));
    if (!s->main) {
      st = VNTERR_NO_MEMORY;
    } else if ((st = soln_init(s->main, d->ncols)) != 0) {
      soln_release(s->main, env_clock(env));
      mem_free(&s->main);
    }
  }
  if (st) {
    mip_incumbent_store_free(&s, env_clock(env));
    return st;
  }
  const double epint = env->mip->EPINT;
  // The floor keeps a little room above an attainable objective even when EPINT is 0.
  s->intslack = epint > 1e-10 ? epint : 1e-10;
  // Attainable objectives are the constant plus multiples of the step, in
  // the store's minimisation form (a maximisation negates the constant).
  s->objoffset = d->objsen * d->objoffset;
  // Zero means that no step is known, and step_down leaves values alone until
  // mip_incumbent_set_objstep is called.
  s->objstep = 0.0;
  mip_incumbent_read_params(s, env);
  s->ncols = d->ncols;
  const bool qcp = prob_is_qcp(lp) != 0;
  const int32_t miqcp = state ? state->miqcpstrat : env->mip->MIQCPSTRAT;
  // A nonzero bartol makes the cutoff rule widen the cutoff by this tolerance instead of stepping
  // it down.
  if ((qcp && miqcp != 2) || (env->mip->SUBALG == 4 && env->bar->BARCROSSALG == -1))
    s->bartol = qcp ? env->bar->BARQCPEPCOMP : env->bar->BAREPCOMP;
  // In minimisation form the lower cutoff of a maximisation becomes an upper one: CUTLO = 50 gives
  // u = -50.
  const double u = d->objsen > 0 ? env->mip->CUTUP : -env->mip->CUTLO;
  // Comes last because it uses objstep, objoffset, intslack, bartol and the difference parameters
  // set above.
  mip_incumbent_apply_user_cutoff(env, s, u);
  *out = s;
  return 0;
}

// The copy has its own lock, point, statuses and former list. Slots and the linked problem and
// state are not carried over and must be set on the copy if needed.
int mip_incumbent_store_copy(vntenv *env, incumbentstore **out, incumbentstore *src) {
  *out = nullptr;
  int st = 0;
  incumbentstore *s = store_alloc(env, &st);
  if (!s) return st;
  if (st == 0) {
    s->main = static_cast<incumbentsoln *>(mem_alloc(sizeof(incumbentsoln)));
    if (!s->main) {
      st = VNTERR_NO_MEMORY;
    } else if ((st = soln_init(s->main, src->ncols)) != 0) {
      soln_release(s->main, env_clock(env));
      mem_free(&s->main);
    }
  }
  if (st) {
    mip_incumbent_store_free(&s, env_clock(env));
    return st;
  }
  s->checksw = src->checksw;
  s->prunesw = src->prunesw;
  s->keep_cutoff_nodes = src->keep_cutoff_nodes;
  s->poolgapsw = src->poolgapsw;
  s->poolgap = src->poolgap;
  s->poolagap = src->poolagap;
  s->changes.store(src->changes.load(relaxed), relaxed);
  s->intslack = src->intslack;
  s->objstep = src->objstep;
  s->objoffset = src->objoffset;
  s->objdif = src->objdif;
  s->relobjdif = src->relobjdif;
  s->bartol = src->bartol;
  s->ncols = src->ncols;
  s->userpoint = src->userpoint;
  detclock *clock = env_clock(env);
  // The source is read under its lock: other threads may admit into it
  // while thread copies are made (the root's auxiliary threads).
  inc_lock gs(src);
  const incumbentsoln *sm = src->main;
  // Copied separately because a user cutoff can exist while there is no incumbent, in which case
  // copy_record is skipped.
  s->main->cutoff.store(sm->cutoff.load(relaxed), relaxed);
  if (sm->obj.load(relaxed) < 1e75) copy_record(s->main, sm, s->ncols, clock);
  {
    inc_lock g(s);
    // Reserves the source's full capacity, not just its filled entries, so the copy can take as
    // many former incumbents.
    st = mip_incumbent_reserve_extra_locked(s, sm->extracap, clock);
    if (st == 0) {
      for (int32_t i = 0; i < sm->nextra; ++i) {
        if (s->ncols > 0) std::memcpy(s->main->extra[i].x, sm->extra[i].x, sizeof(double) * size_t(s->ncols));
        s->main->extra[i].obj = sm->extra[i].obj;
        s->main->extra[i].copied = 1;
      }
      detclock_charge(clock, uint64_t(sm->nextra) * (2 * uint64_t(s->ncols) + 1) + 1);
      s->main->nextra = sm->nextra.load();
      s->main->listchanges = 0;
      // Keeps the source's change counter as of this copy, while the copy's own counter starts at
      // 0.
      s->main->liststamp = sm->listchanges;
    }
  }
  // Stands outside the block above so that the copy's lock is released before the store that holds
  // it is destroyed.
  if (st) {
    mip_incumbent_store_free(&s, clock);
    return st;
  }
  *out = s;
  return 0;
}

// Drops the old slots with their solutions, then builds n new ones; n below 2 leaves just the main
// record.
int mip_incumbent_set_slots(incumbentstore *s, int32_t n, detclock *clock) {
  if (!s) return 0;
  inc_lock g(s);
  free_slots(s, clock);
  if (n < 2) return 0;
  s->slots = static_cast<incumbentsoln *>(mem_calloc(size_t(n), sizeof(incumbentsoln)));
  if (!s->slots) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < n; ++i) {
    if (soln_init(&s->slots[i], s->ncols) != 0) {
      // Includes record i itself, which soln_init constructed although it failed.
      for (int32_t k = 0; k <= i; ++k) soln_release(&s->slots[k], clock);
      mem_free(&s->slots);
      return VNTERR_NO_MEMORY;
    }
    // Slots start with the main record's objective and cutoff but without a point, so they hold a
    // bound to beat and no solution of their own.
    s->slots[i].obj.store(s->main->obj.load(relaxed), relaxed);
    s->slots[i].cutoff.store(s->main->cutoff.load(relaxed), relaxed);
    s->slots[i].source = s->main->source.load();
  }
  // Set only after every slot is built; after a failure the count still says that there are none.
  s->nslots = n;
  return 0;
}

void mip_incumbent_link_problem(incumbentstore *s, vntlp *lp) { s->linkedlp = lp; }
void mip_incumbent_link_state(incumbentstore *s, mipstate *state) { s->linkedstate = state; }
void mip_incumbent_set_objstep(incumbentstore *s, double step) {
  inc_lock g(s);
  s->objstep = step;
  // Records stored before the step was known get the cutoff it gives.
  auto lower = [s](incumbentsoln *r) {
    const double cz = mip_incumbent_cutoff_rule(s, r->obj.load(relaxed));
    // Only lowers, so a tighter user cutoff survives. With objective 10 and step 1 a cutoff just
    // under 10 falls to 9 plus intslack.
    if (cz < r->cutoff.load(relaxed)) r->cutoff.store(cz, relaxed);
  };
  lower(s->main);
  for (int32_t i = 0; s->slots && i < s->nslots; ++i) lower(&s->slots[i]);
}

int mip_incumbent_link_step(vntenv *env, incumbentstore *s, vntlp *lp) {
  double step = 0;
  if (int st = mip_objective_step(env, lp, lp->lpdata->ctype, &step)) return st;
  // A step this small says nothing about attainable values, so the stored step stays as it is.
  if (step > 1e-10) mip_incumbent_set_objstep(s, step);
  return 0;
}

// Gives the cutoff a new solution must beat when the incumbent has objective z. An absolute
// difference takes precedence over a relative one, and a negative OBJDIF loosens: z = 100 with -5
// gives 105 before any stepping. A relative difference of 0.01 turns z = -200 into -202.
double mip_incumbent_cutoff_rule(const incumbentstore *s, double z) {
  if (z >= 1e75) return 1e75;
  double zp;
  if (std::fabs(s->objdif) > 1e-10) {
    zp = z - s->objdif;
  } else if (s->relobjdif > 1e-10) {
    zp = z - std::fabs(z) * s->relobjdif;
  } else {
    zp = z - std::fabs(1e-10 * z);
  }
  // Here the cutoff may end above z itself: for z = 100 and tolerance 1e-8 it rises by about
  // 2.02e-6, more than the 1e-8 taken off by default.
  if (s->bartol != 0.0) return zp + 2.0 * s->bartol * (std::fabs(zp) + 1.0);
  return step_down(s, zp);
}

void mip_incumbent_apply_user_cutoff(vntenv *, incumbentstore *s, double u) {
  inc_lock g(s);
  incumbentsoln *m = s->main;
  const double z = m->obj.load(relaxed);
  double h = 1e75;
  // Ignores a user cutoff that the incumbent already meets. The widening keeps an objective equal
  // to u admissible, also after step_down: u = 10 with step 1 still admits 10.
  if (u < z - 1e-10) h = step_down(s, u + 1e-10 + std::fabs(1e-10 * u));
  double c = m->cutoff.load(relaxed);
  // The cutoff only goes down, so a looser u does not undo an earlier, tighter one.
  if (h < c) c = h;
  const double cz = mip_incumbent_cutoff_rule(s, z);
  if (cz < c) c = cz;
  m->cutoff.store(c, relaxed);
}

// Reads the parameter anew and applies the same widening, but takes no account of the incumbent or
// the stored cutoff.
double mip_incumbent_user_bound(const incumbentstore *s, vntenv *env, const vntlp *lp) {
  const double u = lp->lpdata->objsen > 0 ? env->mip->CUTUP : -env->mip->CUTLO;
  return step_down(s, u + 1e-10 + std::fabs(1e-10 * u));
}

// ---- queries ------------------------------------------------------------------------------

double mip_incumbent_objective(const incumbentstore *s) { return s->main->obj.load(relaxed); }
// Without slots every index answers with the main objective; with slots the index is not range
// checked.
double mip_incumbent_slot_objective(const incumbentstore *s, int32_t i) {
  return s->slots ? s->slots[i].obj.load(relaxed) : s->main->obj.load(relaxed);
}
// With OPTIMALITY_REDUCTIONS at 0 this and mip_cutoff return 1e75, so callers prune nothing
// against the incumbent, while mip_incumbent_cutoff still reports the stored value.
double mip_incumbent_prune_objective(const incumbentstore *s) { return s->prunesw ? s->main->obj.load(relaxed) : 1e75; }
double mip_incumbent_cutoff(const incumbentstore *s) { return s->main->cutoff.load(relaxed); }
double mip_cutoff(const incumbentstore *s) { return s->prunesw ? s->main->cutoff.load(relaxed) : 1e75; }

double mip_incumbent_pool_gap_bound(const incumbentstore *s) {
  const double z = s->main->obj.load(relaxed);
  if (z >= 1e75) return 1e75;
  const bool hasg = s->poolgap < 1e75, hasa = s->poolagap < 1e75;
  double v;
  if (hasg && hasa) {
    const double g = s->poolgap * std::fabs(z);
    // The smaller allowance wins: z = -200 with relative gap 0.1 and absolute gap 5 allows min(20,
    // 5) and gives -195.
    v = z + (g < s->poolagap ? g : s->poolagap);
  } else if (hasg) {
    v = z + s->poolgap * std::fabs(z);
  } else if (hasa) {
    v = z + s->poolagap;
  } else {
    return 1e75;
  }
  if (!(v < 1e75)) return v;
  // A small margin, relative for values above 1 in size, keeps rounding from shutting out a
  // solution exactly on the bound.
  return std::fabs(v) > 1.0 ? v + std::fabs(v) * 1e-10 : v + 1e-10;
}

double mip_incumbent_pool_cutoff(const incumbentstore *s) {
  return s->poolgapsw ? mip_incumbent_pool_gap_bound(s) : mip_incumbent_cutoff(s);
}

// Returns 0 once the gap between incumbent and bound b is closed. For z = 100, b = 99.995 and
// EPGAP = 1e-4 the allowance of 0.01 exceeds the distance 0.005. Without an incumbent z is 1e75,
// so the gap stays open for a finite b and a relative gap below 1.
int mip_incumbent_gap_open(vntenv *env, const incumbentstore *s, double b) {
  const double z = s->main->obj.load(relaxed);
  const double d = std::fabs(z - b);
  const mipparams *p = env->mip;
  // The factor lets a distance exactly equal to EPAGAP count as closed despite the strict
  // comparison.
  if (p->EPAGAP * 1.0000000000001 > d || p->EPGAP * (std::fabs(z) + 1e-10) > d) return 0;
  // The polishing gaps count only when there is a solution to polish. The result is 0 here too, so
  // the caller cannot tell which gap was met.
  if (mip_incumbent_any(s) &&
      (p->POLISHAFTEREPAGAP * 1.0000000000001 > d || p->POLISHAFTEREPGAP * (std::fabs(z) + 1e-10) > d))
    return 0;
  return 1;
}

int32_t mip_incumbent_tag(const incumbentstore *s) { return s->main->source; }
int32_t mip_incumbent_run(const incumbentstore *s) { return s->main->run; }
int64_t mip_incumbent_node_count(const incumbentstore *s) { return s->main->nodecount.load(relaxed); }
int64_t mip_incumbent_node_number(const incumbentstore *s) { return s->main->nodenum; }
int64_t mip_incumbent_progress_mark(const incumbentstore *s) { return s->main->progress; }
// Tells that an incumbent was recorded, not that its point is at hand: push_replaced clears hasx
// and leaves the node count. mip_incumbent_any also accepts a former incumbent.
bool mip_incumbent_exists(const incumbentstore *s) { return s->main->nodecount.load(relaxed) >= 0; }
bool mip_incumbent_has_x(const incumbentstore *s) { return s->main->hasx != 0; }
bool mip_incumbent_x_stale(const incumbentstore *s) { return s->main->xstale != 0; }
bool mip_incumbent_any(const incumbentstore *s) { return s->main->hasx || s->main->nextra > 0; }
int64_t mip_incumbent_change_count(const incumbentstore *s) { return s->changes.load(relaxed); }
void mip_incumbent_reset_changes(incumbentstore *s) { s->changes.store(0, relaxed); }
int32_t mip_incumbent_num_extra(const incumbentstore *s) { return s->main->nextra; }
int32_t mip_incumbent_extra_capacity(const incumbentstore *s) { return s->main->extracap; }

bool mip_problem_has_incumbent(const vntlp *lp) {
  if (!lp || !prob_is_valid(lp) || !lp->mip || !lp->mip->state) return false;
  const incumbentstore *s = lp->mip->state->incumbent;
  return s && mip_incumbent_exists(s);
}

// ---- copy-out ------------------------------------------------------------------------------

int mip_incumbent_copy(incumbentstore *s, double *obj, double *x, int32_t *ncstat, int32_t *cstat, int32_t *nrstat,
                       int32_t *rstat, detclock *clock) {
  // One lock over the whole copy makes objective, point and statuses belong to the same solution.
  inc_lock g(s);
  const incumbentsoln *m = s->main;
  int st = 0;
  if (obj) *obj = m->obj.load(relaxed);
  if (x) {
    if (!m->hasx) {
      // A missing point does not end the call; the statuses are still delivered, and this error is
      // the one returned.
      st = VNTERR_NO_INT_X;
    } else {
      if (s->ncols > 0) std::memcpy(x, m->x, sizeof(double) * size_t(s->ncols));
      detclock_charge(clock, 2 * uint64_t(s->ncols) + 1);
    }
  }
  // The count holds the array's capacity on entry and the stored number on return. With capacity 3
  // and 5 stored it becomes -2, the first 3 entries are copied and the negative-surplus status is
  // set unless an earlier error stands. Capacity 0 thus asks for the size.
  auto out = [&](int32_t *cnt, int32_t *arr, int32_t stored, const int32_t *src) {
    if (!cnt) return;
    const int32_t cap = *cnt;
    if (cap < stored) {
      *cnt = cap - stored;
      if (!st) st = VNTERR_NEGATIVE_SURPLUS;
    } else {
      *cnt = stored;
    }
    const int32_t k = cap < stored ? cap : stored;
    if (arr && k > 0) {
      std::memcpy(arr, src, sizeof(int32_t) * size_t(k));
      detclock_charge(clock, 2 * uint64_t(k) + 1);
    }
  };
  out(ncstat, cstat, m->ncstat, m->cstat);
  out(nrstat, rstat, m->nrstat, m->rstat);
  return st;
}

int mip_incumbent_copy_x(incumbentstore *s, double *x, detclock *clock) {
  return mip_incumbent_copy_x_range(s, x, 0, s->ncols - 1, clock);
}

// Both ends are inclusive and unchecked, and out is filled from position 0: range 5 to 7 goes to
// out[0] to out[2]. A null out only tests whether a point exists.
int mip_incumbent_copy_x_range(incumbentstore *s, double *out, int32_t first, int32_t last, detclock *clock) {
  inc_lock g(s);
  if (!s->main->hasx) return VNTERR_NO_INT_X;
  if (!out) return 0;
  for (int32_t j = first; j <= last; ++j) out[j - first] = s->main->x[j];
  detclock_charge(clock, last >= first ? 2 * uint64_t(last - first + 1) + 1 : 1);
  return 0;
}

int mip_incumbent_copy_best_x(incumbentstore *s, double *x, detclock *clock) {
  inc_lock g(s);
  const incumbentsoln *m = s->main;
  // Between push_replaced and the next stored point x is empty, and the front of the former list
  // stands in for it.
  const double *src = m->hasx ? m->x : m->nextra > 0 ? m->extra[0].x : nullptr;
  if (!src) return VNTERR_NO_INT_X;
  if (x && s->ncols > 0) std::memcpy(x, src, sizeof(double) * size_t(s->ncols));
  detclock_charge(clock, 2 * uint64_t(s->ncols) + 1);
  return 0;
}

double mip_incumbent_x_value(incumbentstore *s, int32_t j) {
  inc_lock g(s);
  const incumbentsoln *m = s->main;
  if (m->hasx) return m->x[j];
  if (m->nextra > 0) return m->extra[0].x[j];
  // Zero also stands for having no solution, so callers that must tell the two apart have to ask
  // mip_incumbent_any.
  return 0.0;
}

int mip_incumbent_get_extra(incumbentstore *s, int32_t i, double *x, double *obj, detclock *clock) {
  inc_lock g(s);
  const incumbentsoln *m = s->main;
  if (i < 0 || i >= m->nextra) return VNTERR_INDEX_RANGE;
  if (x && s->ncols > 0) {
    std::memcpy(x, m->extra[i].x, sizeof(double) * size_t(s->ncols));
    detclock_charge(clock, 2 * uint64_t(s->ncols) + 1);
  }
  if (obj) *obj = m->extra[i].obj;
  return 0;
}

// Takes over only numbers: the point, its flags, the statuses and the former list of dst stay as
// they were. Just dst is locked.
void mip_incumbent_copy_identity(incumbentstore *dst, const incumbentstore *src) {
  inc_lock g(dst);
  incumbentsoln *d = dst->main;
  const incumbentsoln *m = src->main;
  d->obj.store(m->obj.load(relaxed), relaxed);
  d->cutoff.store(m->cutoff.load(relaxed), relaxed);
  d->source = m->source.load();
  d->run = m->run.load();
  d->nodecount.store(m->nodecount.load(relaxed), relaxed);
  d->nodenum = m->nodenum.load();
  d->progress = m->progress.load();
  dst->changes.store(src->changes.load(relaxed), relaxed);
}

double mip_incumbent_max_fractionality(incumbentstore *s, const char *ctype, detclock *clock, double tol) {
  inc_lock g(s);
  const incumbentsoln *m = s->main;
  if (!m->hasx) return 0.0;
  const double eps = std::ldexp(1.0, -51);
  const double t = tol > eps ? tol : eps;
  double worst = 0.0;
  for (int32_t j = 0; j < s->ncols; ++j) {
    if (ctype[j] != 'B' && ctype[j] != 'I') continue;
    const double v = m->x[j];
    // Adding t before rounding down makes a value just below an integer integral: 2.9999999 with t
    // = 1e-6 has floor 3 and a negative h.
    const double h = v - std::floor(v + t);
    // The second test scales with the value, so rounding noise in a large entry is not reported. A
    // value of 2.8 has h = 0.8 and counts with its distance 0.2 to 3.
    if (h > t && h > (std::fabs(v) + 1.0) * eps) {
      const double dist = h < 1.0 - h ? h : 1.0 - h;
      if (dist > worst) worst = dist;
    }
  }
  detclock_charge(clock, 2 * uint64_t(s->ncols) + 1);
  return worst;
}

// ---- former incumbents -------------------------------------------------------------------

int mip_incumbent_reserve_extra_locked(incumbentstore *s, int32_t n, detclock *clock) {
  incumbentsoln *m = s->main;
  if (n == m->extracap) return 0;
  // Filled entries are never dropped: asking for 2 with 3 stored and capacity 5 shrinks only to 3.
  const int32_t cap = n > m->nextra.load() ? n : m->nextra.load();
  for (int32_t i = cap; i < m->extracap; ++i) mem_free(&m->extra[i].x);
  detclock_charge(clock, uint64_t(m->extracap > cap ? m->extracap - cap : 0) + 1);
  // Lowered before the reallocation, so that after a failure the capacity no longer covers entries
  // whose buffers are gone.
  if (cap < m->extracap) m->extracap = cap;
  if (cap == 0) {
    mem_free(&m->extra);
    return 0;
  }
  void *p = mem_realloc(m->extra, sizeof(incumbentextra) * size_t(cap));
  if (!p) return VNTERR_NO_MEMORY;
  m->extra = static_cast<incumbentextra *>(p);
  while (m->extracap < cap) {
    double *x = alloc_x(s->ncols);
    if (!x) return VNTERR_NO_MEMORY;
    // The capacity grows with each buffer, so a failure halfway leaves a record that soln_release
    // can free correctly.
    m->extra[m->extracap++] = incumbentextra{x, 1e75, 0};
  }
  return 0;
}

// Inserts a copy of x into the list sorted by ascending objective and returns obj in every case. A
// slot index counts only when there are at least two slots; otherwise the main list is used. Takes
// no lock itself.
double mip_incumbent_add_extra(incumbentstore *s, const double *x, int32_t slot, detclock *clock, double obj) {
  incumbentsoln *r = s->nslots >= 2 && slot >= 0 && slot < s->nslots ? &s->slots[slot] : s->main;
  const int32_t cap = r->extracap, count = r->nextra;
  if (!x || cap <= 0) return obj;
  int32_t e = 0;
  while (e < count && r->extra[e].obj <= obj) ++e;
  // In a full list a solution no better than the last entry is not stored.
  if (e >= cap) {
    detclock_charge(clock, uint64_t(e) + 1);
    return obj;
  }
  // The last entry's buffer is saved before the shift overwrites its pointer, and is reused for x.
  // Objective 5 put into a full list 3, 5, 8 goes after the equal 5 and replaces 8.
  double *buf = r->extra[cap - 1].x;
  for (int32_t k = cap - 1; k > e; --k) r->extra[k] = r->extra[k - 1];
  if (s->ncols > 0) std::memcpy(buf, x, sizeof(double) * size_t(s->ncols));
  r->extra[e] = incumbentextra{buf, obj, 0};
  if (count < cap) r->nextra = count + 1;
  r->listchanges++;
  detclock_charge(clock, uint64_t(cap) + 2 * uint64_t(s->ncols) + 2);
  return obj;
}

int mip_incumbent_reserve_extra(incumbentstore *s, int32_t n, detclock *clock) {
  inc_lock g(s);
  return mip_incumbent_reserve_extra_locked(s, n, clock);
}

void mip_incumbent_clear_extra(incumbentstore *s) {
  // Only the count is reset; the buffers stay reserved for later entries.
  s->main->nextra = 0;
  s->main->listchanges++;
}

void mip_incumbent_delete_basis_range(incumbentstore *s, int32_t r0, int32_t r1, int32_t c0, int32_t c1,
                                      detclock *clock) {
  inc_lock g(s);
  incumbentsoln *m = s->main;
  if (!mip_incumbent_exists(s)) return;
  auto cut = [&](int32_t *arr, int32_t &n, int32_t first, int32_t last) {
    if (!arr) return;
    // Ranges are inclusive and clamped to the stored entries. Deleting 2 to 3 of 6 moves entries 4
    // and 5 down and leaves 4; an empty range or a negative start changes nothing.
    if (last > n - 1) last = n - 1;
    if (last < 0 || first > last || first < 0) return;
    const int32_t k = last - first + 1;
    for (int32_t i = last + 1; i < n; ++i) arr[i - k] = arr[i];
    detclock_charge(clock, uint64_t(n - last) + 1);
    n -= k;
  };
  // The norms lose the same ranges, clamped to the rows and columns of the
  // incumbent's basis.
  const int32_t nr0 = m->nrstat, nc0 = m->ncstat;
  cut(m->rstat, m->nrstat, r0, r1);
  cut(m->cstat, m->ncstat, c0, c1);
  if (m->norms) {
    const int32_t rl = std::min(r1, nr0 - 1), cl = std::min(c1, nc0 - 1);
    // A last index of -1 marks an empty range, so rows or columns can be deleted alone.
    mip_norms_delete(m->norms, r0, r0 >= 0 && rl >= r0 ? rl : -1, c0, c0 >= 0 && cl >= c0 ? cl : -1, clock);
  }
}

int mip_incumbent_restore_norms(vntenv *env, incumbentstore *s, vntlp *lp) {
  inc_lock g(s);
  if (!s->main->norms) return 0;
  // Works on a clone, because rows may be deleted from it and the incumbent must keep its norms
  // for later calls.
  nodenorms *n = mip_norms_clone(s->main->norms, env_clock(env));
  if (!n) return VNTERR_NO_MEMORY;
  // Rows of the incumbent's basis beyond the LP's (cut rows the LP does not
  // carry) leave the copy: when their slacks were basic the remaining dual
  // norms are those of the LP's basis.
  const int32_t m = lp->lpdata->nrows, nr = s->main->nrstat;
  // With 12 rows in the incumbent's basis and 10 in the LP, rows 10 and 11 go; the column range 0
  // to -1 is empty.
  if (nr > m) mip_norms_delete(n, m, nr - 1, 0, -1, env_clock(env));
  const int st = mip_norms_restore(env, lp, &n);
  mip_norms_free(&n);
  return st;
}
