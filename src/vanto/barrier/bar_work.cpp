// The barrier work record: creation, refresh and freeing, the point and
// iterate records, the row-wise copy and the per-thread blocks.
#include "barrier/bar_work.h"
#include "qp/qp_store.h"

#include <algorithm>
#include <mutex>

#include "barrier/bar_engine.h"
#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// The problem frees its barrier record through this hook, installed once.
void free_hook(vntenv *env, vntlp *lp) { bar_free_problem_record(lp, env_clock(env)); }
// Reached both while the library loads and from bar_work_create. The flag is local to the
// function, so it is ready even when the first call comes from a static initializer.
void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_bar] = free_hook; });
}
// Installed while the library loads: the hook table is written once, before
// environments in other threads read it.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

// Lowers the view's thread count to the barrier's and prints the
// parallel-mode line.
void set_threads(vntenv *env, barview *v) {
  // A new view starts at BAR_NOTHREADS, so the first call simply takes the environment's count. On
  // a refresh the minimum keeps an earlier, lower count.
  v->threads = std::min(v->threads, thr_count_barrier(env));
  if (env->bar->BARDISPLAY > 0) {
    if (v->threads == 1)
      msg_print(env->resch, "Parallel mode: none, using 1 thread for barrier\n");
    else
      msg_print(env->resch, "Parallel mode: using up to %d threads for barrier.\n", v->threads);
    thr_note_threads(env, v->threads);
  }
}

// Counts, bound flags, the all-ones flags and the free columns. With
// `refresh` the arrays already exist (freecols only when it was made).
int count_view(vntenv *env, barview *v, bool refresh) {
  // Needs the borrowed arrays in place, so bar_view_attach must run first. With `refresh` nothing
  // is allocated and the result is 0.
  detclock *clock = env_clock(env);
  int32_t nineq = 0;
  for (int32_t i = 0; i < v->nrows; ++i)
    if (v->sense[i] != 'E') ++nineq;
  v->nineq = v->nslack = nineq;
  const int32_t n = v->ncolsall;
  int64_t nnz = 0;
  int32_t lbnz = 0, lbfin = 0, ubfin = 0, nfree = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double l = v->lb[j], u = v->ub[j];
    // An absent lower bound of -1e20 also differs from 0, so a free column counts here and sets
    // bit 1 of boundflags.
    if (l != 0.0) ++lbnz;
    if (l > -BAR_INF) ++lbfin;
    if (u < BAR_INF) ++ubfin;
    if (l <= -BAR_INF && u >= BAR_INF) ++nfree;
    nnz += v->matcnt[j];
  }
  v->nnz = nnz;
  v->nlbnonzero = lbnz;
  v->nlbfinite = lbfin;
  v->nubfinite = ubfin;
  // Bit 0 decides whether points and iterates get their per-column upper-bound vectors, so it must
  // be known before those are made. A lower bound of 1 on one column and an upper bound of 5 on
  // another give 2 + 1 = 3.
  v->boundflags = (lbnz > 0 ? 2 : 0) + (ubfin > 0 ? 1 : 0);
  detclock_charge(clock, uint64_t(v->nrows) + uint64_t(n) + 1);
  if (!refresh) {
    v->colallones = mem_alloc_n<int32_t>(n);
    if (!v->colallones) return VNTERR_NO_MEMORY;
  }
  uint64_t work = 0;
  for (int32_t j = 0; j < n; ++j) {
    // A column without entries keeps the flag 1. The scan stops at the first other coefficient, so
    // the work charged is only what was really read.
    int32_t ones = 1;
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) {
      ++work;
      if (!(v->matval[p] == 1.0)) {
        ones = 0;
        break;
      }
    }
    v->colallones[j] = ones;
  }
  detclock_charge(clock, work + uint64_t(n));
  // A refresh writes into the array made at creation only; the data are
  // unchanged since then, so the count fits.
  const int32_t cap = refresh ? v->nfree : nfree;
  // Without free columns the array stays null, and the fill below is skipped for that reason.
  if (!refresh && nfree > 0) {
    v->freecols = mem_alloc_n<int32_t>(nfree);
    if (!v->freecols) return VNTERR_NO_MEMORY;
  }
  if (v->freecols && nfree <= cap) {
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j)
      if (v->lb[j] <= -BAR_INF && v->ub[j] >= BAR_INF) v->freecols[k++] = j;
    detclock_charge(clock, uint64_t(n));
  }
  // Stored after the fill because cap takes the old value of this field as the array's size on a
  // refresh.
  v->nfree = nfree;
  return 0;
}

}  // namespace

// Links record and problem both ways and borrows the data arrays without copying them. It computes
// no counts: nnz, the flags and the free columns come from count_view afterwards.
void bar_view_attach(barwork *work, vntlp *lp) {
  lp->bar = work;
  work->lp = lp;
  barview *v = work->view;
  const lpdata *d = lp->lpdata;
  v->nrows = d->nrows;
  v->objsen = d->objsen;
  v->objoffset = d->objoffset;
  v->obj = d->obj;
  v->rhs = d->rhs;
  v->sense = d->sense;
  v->matbeg = d->matbeg;
  v->matcnt = d->matcnt;
  v->matind = d->matind;
  v->matval = d->matval;
  v->lb = d->lb;
  v->ub = d->ub;
  // A diagonal Q enters through its diagonal; any other Q never reaches the
  // normal equations (the dispatch refuses it), so the view stays an LP view.
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  v->qdiag = q && q->diagonly ? q->qdiag : nullptr;
  v->ncols = d->ncols;
  v->ncolsall = d->ncolsext;
  v->matend = d->matend;
}

// Builds the record in a fixed order: free the old one, allocate zeroed structures, attach, set
// the threads, count. Returns null with *status set on failure, and the problem is then left
// without a record.
barwork *bar_work_create(vntenv *env, vntlp *lp, int *status) {
  install_hooks();
  *status = 0;
  // A problem holds one record: an earlier one is not carried along.
  bar_free_problem_record(lp, env_clock(env));
  // Zeroed memory matters: each part not yet made is a null pointer, which the free functions
  // accept at any stage of the build.
  auto *work = static_cast<barwork *>(mem_calloc(1, sizeof(barwork)));
  if (!work) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  work->view = static_cast<barview *>(mem_calloc(1, sizeof(barview)));
  if (!work->view) {
    mem_free(&work);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  work->view->threads = BAR_NOTHREADS;
  bar_view_attach(work, lp);
  set_threads(env, work->view);
  if (count_view(env, work->view, false) != 0) {
    // The problem already points at this record since the attach, so the full free is used, which
    // also clears lp->bar.
    bar_work_free(&work, env_clock(env));
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  return work;
}

// Recomputes the counts and flags in the existing arrays. The borrowed pointers are left as they
// are, so this suits a view still attached to the same data.
int bar_work_refresh(vntenv *env, vntlp *, barview *view) {
  set_threads(env, view);
  return count_view(env, view, true);
}

void bar_point_free(barpoint **ptp) {
  if (!ptp || !*ptp) return;
  barpoint *p = *ptp;
  mem_free(&p->x);
  mem_free(&p->y);
  mem_free(&p->z);
  mem_free(&p->s);
  mem_free(&p->w);
  mem_free(ptp);
}

void bar_work_unlink(vntlp *lp) {
  if (lp) lp->bar = nullptr;
}

// Replaces any earlier cone record. It is sized by ncolsall, so the view must be attached before
// the call.
int bar_cone_create(barwork *work, int64_t total) {
  bar_cone_free(&work->cone);
  auto *c = static_cast<barcone *>(mem_calloc(1, sizeof(barcone)));
  if (!c) return VNTERR_NO_MEMORY;
  // Hung on the record before its arrays exist, so that one bar_cone_free clears up whichever of
  // them were obtained.
  work->cone = c;
  const int32_t n = work->view->ncolsall;
  c->map = mem_alloc_n<int32_t>(n);
  c->colcoef = mem_calloc_n<double>(n);
  c->conecoef = mem_calloc_n<double>(n);
  c->vecbeg = mem_calloc_n<int64_t>(n);
  c->veclen = mem_calloc_n<int32_t>(n);
  c->vecrow = mem_calloc_n<int32_t>(total);
  c->vecval = mem_calloc_n<double>(total);
  if (!c->map || !c->colcoef || !c->conecoef || !c->vecbeg || !c->veclen || !c->vecrow || !c->vecval) {
    bar_cone_free(&work->cone);
    return VNTERR_NO_MEMORY;
  }
  // With map[j] = j every column starts outside all cones; the caller enters the members.
  for (int32_t j = 0; j < n; ++j) c->map[j] = j;
  return 0;
}

void bar_cone_free(barcone **cp) {
  if (!cp || !*cp) return;
  barcone *c = *cp;
  mem_free(&c->map);
  mem_free(&c->colcoef);
  mem_free(&c->conecoef);
  mem_free(&c->vecbeg);
  mem_free(&c->veclen);
  mem_free(&c->vecrow);
  mem_free(&c->vecval);
  mem_free(cp);
}

// Frees what the record owns and sets the caller's pointer aside with it. The problem's arrays
// that the view borrows, such as matval or lb, are left alone.
void bar_work_free(barwork **workp, detclock *clock) {
  if (!workp || !*workp) return;
  barwork *w = *workp;
  bar_cone_free(&w->cone);
  bar_iterate_free(&w->iterate);
  bar_point_free(&w->point);
  bar_team_free(&w->team);
  bar_free_factor(&w->factor, clock);
  bar_normal_free(&w->normal);
  if (densecols *d = w->dense) {
    mem_free(&d->list);
    mem_free(&d->mark);
    mem_free(&d->blockbeg);
    mem_free(&d->blockind);
    mem_free(&d->blockval);
    mem_free(&w->dense);
  }
  // The view goes after the other parts, and its row-wise copy goes before the view structure that
  // holds the pointer to it.
  if (barview *v = w->view) {
    mem_free(&v->conebeg);
    mem_free(&v->conecols);
    mem_free(&v->freecols);
    mem_free(&v->colallones);
    if (barrowcopy *r = v->rowwise) {
      mem_free(&r->rowbeg);
      mem_free(&r->rowcol);
      mem_free(&r->rowpos);
      mem_free(&r->rowval);
      mem_free(&r->rowallones);
      mem_free(&v->rowwise);
    }
    mem_free(&w->view);
  }
  // Read before the record is released. The link is cleared only if the problem still points at
  // this record, so a problem holding another one keeps it.
  vntlp *lp = w->lp;
  mem_free(workp);
  if (lp && lp->bar == w) bar_work_unlink(lp);
  detclock_charge(clock, 1);
}

// Does nothing for an invalid problem or one without a record, so callers need not test first.
void bar_free_problem_record(vntlp *lp, detclock *clock) {
  if (!prob_is_valid(lp) || !lp->bar) return;
  barwork *w = lp->bar;
  bar_work_free(&w, clock);
  lp->bar = nullptr;
}

// ---- points and the iterate record ----

int bar_point_alloc(barpoint *pt, int64_t ncols, int64_t len, int upper, detclock *clock) {
  // x, y and z have `len` entries, s and w only `ncols`. After a failure the arrays already
  // obtained stay in pt, and its owner must free them.
  pt->x = mem_calloc_n<double>(len);
  pt->y = mem_calloc_n<double>(len);
  pt->z = mem_calloc_n<double>(len);
  if (!pt->x || !pt->y || !pt->z) return VNTERR_NO_MEMORY;
  if (upper) {
    pt->s = mem_calloc_n<double>(ncols);
    pt->w = mem_calloc_n<double>(ncols);
    if (!pt->s || !pt->w) return VNTERR_NO_MEMORY;
  }
  // With ncols 5 and len 8 this charges 24 + 10 + 1 = 35 ticks when `upper` is set and 25
  // otherwise.
  detclock_charge(clock, uint64_t(3 * len) + (upper ? uint64_t(2 * ncols) : 0) + 1);
  return 0;
}

namespace {
barpoint *new_point() {
  auto *p = static_cast<barpoint *>(mem_calloc(1, sizeof(barpoint)));
  if (!p) return nullptr;
  // The measures start at 1e75, so a first real value compares as smaller.
  p->pinf = p->pinfmax = p->relpinf = p->uinf = p->uinfmax = p->dinf = p->dinfmax = p->reldinf = BAR_NONE;
  p->tau = p->taunext = 1.0;
  p->kappa = 0.0;
  return p;
}
}  // namespace

// If an array cannot be had, the partly filled point stays in work->point and goes when the record
// is freed or the point is made again.
int bar_point_create(barwork *work, detclock *clock) {
  bar_point_free(&work->point);
  work->point = new_point();
  if (!work->point) return VNTERR_NO_MEMORY;
  const barview *v = work->view;
  return bar_point_alloc(work->point, v->ncolsall, int64_t(v->nrows) + v->ncolsall, v->boundflags & 1, clock);
}

// Unlike bar_point_create, this frees a partly made point itself, so after a failure slot->point
// holds nothing half built. The slot's previous point is not freed here; the slot must be empty on
// entry.
int bar_point_slot_create(barwork *work, barslot *slot, detclock *clock) {
  slot->merit = BAR_NONE;
  slot->point = new_point();
  if (!slot->point) return VNTERR_NO_MEMORY;
  // Iteration numbers of -1 tell an unfilled slot from one that holds iteration 0.
  slot->point->itn = -1;
  const barview *v = work->view;
  if (bar_point_alloc(slot->point, v->ncolsall, int64_t(v->nrows) + v->ncolsall, v->boundflags & 1, clock) != 0) {
    bar_point_free(&slot->point);
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

// Needs the view's counts, boundflags and qdiag, and for a cone run ncones too, since the vector
// lengths and modes are derived from them here.
int bar_iterate_create(vntenv *env, barwork *work, int cone) {
  bar_iterate_free(&work->iterate);
  auto *it = static_cast<bariterate *>(mem_calloc(1, sizeof(bariterate)));
  if (!it) return VNTERR_NO_MEMORY;
  work->iterate = it;
  const barview *v = work->view;
  // The sums are formed in 64 bits so that rows plus columns cannot overflow. nerhs needs one
  // entry per row and dense column, which N covers because there are at most ncolsall dense
  // columns.
  const int64_t N = int64_t(v->nrows) + v->ncolsall, C = v->ncolsall, R = v->nrows, K = v->ncones;
  bool ok = true;
  // The allocation stands left of `&& ok`, so it runs even after an earlier failure. The iterate
  // already hangs on the record, which frees whatever was obtained.
  for (double **p :
       {&it->dx, &it->dy, &it->dz, &it->corrlo, &it->bdx, &it->bdy, &it->bdz, &it->bcorrlo, &it->bcolrhs, &it->refdx,
        &it->refdy, &it->dresid, &it->theta, &it->nerhs, &it->hsdrhs, &it->colrhs, &it->hsdaux, &it->hsdx})
    ok = (*p = mem_calloc_n<double>(N)) && ok;
  for (double **p : {&it->presid, &it->hsdy}) ok = (*p = mem_calloc_n<double>(R)) && ok;
  // Same condition as for s and w of a point. Without a finite upper bound these stay null, so
  // code using them must test the bit first.
  if (v->boundflags & 1)
    for (double **p : {&it->ds, &it->dw, &it->corrup, &it->bds, &it->bdw, &it->bcorrup, &it->uresid})
      ok = (*p = mem_calloc_n<double>(C)) && ok;
  if (cone) {
    for (double *&p : it->conen) ok = (p = mem_calloc_n<double>(N)) && ok;
    ok = (it->conec = mem_calloc_n<double>(C)) && ok;
    for (double *&p : it->conek) ok = (p = mem_calloc_n<double>(K)) && ok;
  }
  if (!ok) return VNTERR_NO_MEMORY;
  const barparams *bp = env->bar;
  const bool lp = v->qdiag == nullptr;
  // BARALG 1 and 2 choose the homogeneous mode of that number. 0 decides by problem: mode 1
  // without a diagonal Q, mode 0 with one. Other values give the standard mode.
  switch (bp->BARALG) {
    case 1:
    case 2: it->hsdmode = bp->BARALG; break;
    case 0: it->hsdmode = lp ? 1 : 0; break;
    default: it->hsdmode = 0; break;
  }
  // BARALG 3 overrides the scaling parameter. Otherwise 0 means on for an LP and off with a
  // diagonal Q, -1 means off, and other values mean on.
  if (bp->BARALG == 3)
    it->residscale = 0;
  else if (bp->BAR_RESID_SCALE == 0)
    it->residscale = lp ? 1 : 0;
  else
    it->residscale = bp->BAR_RESID_SCALE == -1 ? 0 : 1;
  it->threads = thr_count_barrier(env);
  it->counter = 0;
  it->minpinf = it->minpinfmax = it->mindinf = it->mindinfmax = BAR_NONE;
  detclock *clock = env_clock(env);
  // The factors 18, 2 and 7 are the numbers of arrays in the allocation loops for N, R and C
  // above; a vector added to one of those loops changes its factor.
  detclock_charge(clock, uint64_t(18 * N + 2 * R) + ((v->boundflags & 1) ? uint64_t(7 * C) : 0) + 1);
  if (bar_point_slot_create(work, &it->saveslot, clock) != 0) return VNTERR_NO_MEMORY;
  if (bar_point_slot_create(work, &it->bestslot, clock) != 0) return VNTERR_NO_MEMORY;
  return 0;
}

// The slots' points are freed first, as they are reachable only through the iterate. A vector
// added to bariterate must also enter this list, or it leaks.
void bar_iterate_free(bariterate **itp) {
  if (!itp || !*itp) return;
  bariterate *it = *itp;
  bar_point_free(&it->saveslot.point);
  bar_point_free(&it->bestslot.point);
  for (double **p : {&it->dx,      &it->ds,     &it->dy,     &it->dz,      &it->dw,      &it->corrlo, &it->corrup,
                     &it->bdx,     &it->bdy,    &it->bdz,    &it->bcorrlo, &it->bcolrhs, &it->bds,    &it->bdw,
                     &it->bcorrup, &it->refdx,  &it->refdy,  &it->presid,  &it->dresid,  &it->uresid, &it->theta,
                     &it->nerhs,   &it->hsdrhs, &it->colrhs, &it->hsdaux,  &it->hsdx,    &it->hsdy,   &it->conec})
    mem_free(p);
  for (double *&p : it->conen) mem_free(&p);
  for (double *&p : it->conek) mem_free(&p);
  mem_free(itp);
}

// ---- the row-wise copy ----

int bar_rowcopy_create(barwork *work) {
  // Only makes room, sized by nnz from count_view. The contents are undefined until
  // bar_rowcopy_fill runs, which must happen before the copy is read.
  barview *v = work->view;
  if (v->rowwise) return 0;
  auto *r = static_cast<barrowcopy *>(mem_calloc(1, sizeof(barrowcopy)));
  if (!r) return VNTERR_NO_MEMORY;
  r->rowbeg = mem_alloc_n<int64_t>(int64_t(v->nrows) + 1);
  r->rowcol = mem_alloc_n<int32_t>(v->nnz);
  r->rowpos = mem_alloc_n<int64_t>(v->nnz);
  r->rowval = mem_alloc_n<double>(v->nnz);
  r->rowallones = mem_alloc_n<int32_t>(v->nrows);
  if (!r->rowbeg || !r->rowcol || !r->rowpos || !r->rowval || !r->rowallones) {
    mem_free(&r->rowbeg);
    mem_free(&r->rowcol);
    mem_free(&r->rowpos);
    mem_free(&r->rowval);
    mem_free(&r->rowallones);
    mem_free(&r);
    return VNTERR_NO_MEMORY;
  }
  // Attached only once every array exists, so a non-null rowwise means complete storage and the
  // early return above can rely on it.
  v->rowwise = r;
  return 0;
}

// A counting sort in two passes over the columns. The entries between matbeg and matend must
// number no more than nnz, the length of the row arrays.
void bar_rowcopy_fill(barview *v, detclock *clock) {
  barrowcopy *r = v->rowwise;
  const int32_t m = v->nrows, n = v->ncolsall;
  int64_t *beg = r->rowbeg;
  for (int32_t i = 0; i < m; ++i) beg[i] = 0;
  int64_t total = 0;
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) {
      ++beg[v->matind[p]];
      ++total;
    }
  beg[m] = total;
  // Turns counts into starts from the back. Row counts 2, 1, 3 with total 6 become starts 0, 2, 3,
  // 6.
  int64_t run = total;
  for (int32_t i = m - 1; i >= 0; --i) {
    run -= beg[i];
    beg[i] = run;
  }
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) {
      // The start doubles as the row's write position and moves on with each entry. Scanning
      // columns upwards is what puts each row in ascending column order.
      const int64_t s = beg[v->matind[p]]++;
      r->rowcol[s] = j;
      r->rowpos[s] = p;
      if (r->rowval) r->rowval[s] = v->matval[p];
    }
  // Each start has now moved to the beginning of the next row, so shifting by one restores them:
  // 2, 3, 6, 6 becomes 0, 2, 3, 6. The loop must run downwards, or it would copy values it has
  // just overwritten.
  for (int32_t i = m; i > 0; --i) beg[i] = beg[i - 1];
  beg[0] = 0;
  uint64_t work = 2 * uint64_t(total) + 2 * uint64_t(m) + uint64_t(n) + 1;
  if (r->rowallones) {
    for (int32_t i = 0; i < m; ++i) {
      int32_t ones = 1;
      for (int64_t p = beg[i]; p < beg[i + 1]; ++p) {
        ++work;
        // Reads the coefficient through rowpos because rowval may be null. A row without entries
        // keeps the flag 1.
        if (!(v->matval[r->rowpos[p]] == 1.0)) {
          ones = 0;
          break;
        }
      }
      r->rowallones[i] = ones;
    }
  }
  detclock_charge(clock, work);
}

// ---- per-thread blocks ----

void bar_team_free(barteam **teamp) {
  if (!teamp || !*teamp) return;
  barteam *t = *teamp;
  // The blocks may be missing in a partly built team. Buffers not reached during creation are null
  // because the blocks were zeroed.
  if (t->blocks)
    for (int32_t k = 0; k < t->nthreads; ++k) mem_free(&t->blocks[k].dwork);
  mem_free(&t->blocks);
  mem_free(&t->jobs);
  mem_free(teamp);
}

// Replaces any earlier team; a count below 1 gives one block. A filled row-wise copy must exist
// beforehand if rows are to be split by nonzeros.
int bar_team_create(barwork *work, int nthreads) {
  bar_team_free(&work->team);
  const barview *v = work->view;
  const int32_t T = std::max(1, nthreads), m = v->nrows, n = v->ncolsall;
  auto *t = static_cast<barteam *>(mem_calloc(1, sizeof(barteam)));
  if (!t) return VNTERR_NO_MEMORY;
  work->team = t;
  t->nthreads = T;
  t->blocks = mem_calloc_n<barblock>(T);
  t->jobs = mem_calloc_n<mtjob>(T);
  if (!t->blocks || !t->jobs) {
    bar_team_free(&work->team);
    return VNTERR_NO_MEMORY;
  }
  // Column ranges: cut where the running count of nonzeros passes k/T of
  // the total; rows likewise over the row-wise copy.
  const int64_t nnz = v->nnz;
  int32_t j = 0;
  int64_t run = 0;
  for (int32_t k = 0; k < T; ++k) {
    barblock &b = t->blocks[k];
    b.nthreads = T;
    b.tid = k;
    b.work = work;
    b.acolfirst = j;
    // Column counts 4, 1, 3 on two threads give targets 4 and 8, hence the ranges [0,1) and [1,3).
    // A heavy column can leave blocks empty: counts 10, 1, 1 on three threads put everything in
    // the last block, which takes all that remains.
    const int64_t target = nnz * (k + 1) / T;
    while (j < n && (k == T - 1 || run + v->matcnt[j] <= target)) run += v->matcnt[j++];
    b.acolend = j;
    b.dwork = mem_calloc_n<double>(m);
    if (!b.dwork) {
      bar_team_free(&work->team);
      return VNTERR_NO_MEMORY;
    }
  }
  // Row ranges: equal shares of the nonzeros of the row-wise copy, equal
  // numbers of rows without one.
  const barrowcopy *r = v->rowwise;
  int32_t i = 0;
  for (int32_t k = 0; k < T; ++k) {
    barblock &b = t->blocks[k];
    b.arowfirst = i;
    // The last block ends at m, so all rows are covered. Row starts 0, 2, 3, 6 on two threads cut
    // at 3 nonzeros: rows 0 and 1, then row 2. Without the copy, 10 rows on three threads are cut
    // at 3, 6 and 10.
    if (k == T - 1)
      i = m;
    else if (r)
      while (i < m && r->rowbeg[i + 1] <= nnz * (k + 1) / T) ++i;
    else
      i = int32_t(int64_t(m) * (k + 1) / T);
    b.arowend = i;
  }
  return 0;
}

// Needs a team from bar_team_create, and the caller must have filled the blocks' job slots. Only
// ticks and the job entries are set here.
int bar_team_run(vntenv *env, barwork *work, mt_jobfn fn) {
  barteam *t = work->team;
  const int T = t->nthreads;
  if (thr_team_size(env) < T) return ERR_MT_THREAD_COUNT;
  for (int k = 0; k < T; ++k) {
    t->blocks[k].ticks = 0;
    t->jobs[k] = mtjob{fn, &t->blocks[k]};
  }
  const int st = thr_parallel_for(env, T, t->jobs);
  uint64_t total = 0;
  for (int k = 0; k < T; ++k) total += t->blocks[k].ticks;
  // Charges the average per thread, rounded down: 30 and 50 ticks on two threads add 40. This
  // happens even when a job failed, and the status is returned afterwards.
  env_charge(env, total / uint64_t(T));
  return st;
}

// The result borrows the arrays of the view and the dense record, so it must not outlive them.
void bar_chol_view(const barwork *work, cholview *out) {
  const barview *v = work->view;
  const densecols *d = work->dense;
  *out = cholview{};
  out->nrows = v->nrows;
  out->ncols = v->ncolsall;
  out->matbeg = v->matbeg;
  out->matend = v->matend;
  out->matind = v->matind;
  out->rowbeg = v->rowwise ? v->rowwise->rowbeg : nullptr;
  out->rowcol = v->rowwise ? v->rowwise->rowcol : nullptr;
  out->threads = v->threads;
  // Without dense columns these fields keep the zeros and nulls set above, even if a dense record
  // exists with count 0.
  if (d && d->count > 0) {
    out->densekind = d->kind;
    out->densecount = d->count;
    out->denselist = d->list;
    out->densemark = d->mark;
  }
}
