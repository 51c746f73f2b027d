// The left-looking supernodal numeric factorization by panels: columns of
// the matrix assembled into a panel, the updates of every earlier panel
// with rows inside it, then its pivots; sequentially, or on the thread
// team by tasks of panels handed out in order or resumably. Results never
// depend on timing: every panel gathers its sources in the same order and
// the caller's clock is charged task by task in task order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_ooc.h"
#include "cholesky/chol_order.h"

// The driver picks a scheduler, fills this record and hangs it on the engine, where the workers
// and the panel step find it until the factorization returns. A panel step reads finished panels
// freely once their flag is nonzero, so a panel's flag is set only after its last write. Task
// states, counters and pivot totals change under the engine mutex while the team runs. An abort
// travels as a negative flag from panel to dependent panel, so no thread waits forever, and the
// driver collects the status from the blocks at the end.
struct cholrun {
  int scheduler;  // 0 sequential, 1 in order, 2 resumable
  // In order: the next task to hand out. Resumable: the lowest task not yet done, since tasks
  // above it may already be taken or finished.
  int32_t nexttask;
  // Lowest task whose ticks have not reached the caller's clock; all tasks below it are charged
  // exactly once.
  int32_t nextaccount;
  int32_t *taskstate;  // -1 free, 0 taken, 1 done
  // Grows over every attempt at a task, so a task suspended several times is still charged for its
  // whole work.
  uint64_t *taskticks;
  int32_t *taskresume;  // per column (a task's first column)
  int64_t *srcresume;   // per column (a panel's first column)
  detclock *callerclock;
  // The thread count: work summed over the team is charged as if spread evenly over it.
  uint64_t tickdiv;
  uint64_t ticklimit;
};

namespace {

// A panel of width w is a packed triangle followed by full rows of w entries. With w = 3, rows 0
// to 2 start at 0, 1 and 3, row 3 at 9 - 3 = 6 and row 4 at 9.
inline double *panel_row(double *T, int32_t w, int32_t r) {
  return r < w ? T + int64_t(r) * (r + 1) / 2 : T + int64_t(w) * r - int64_t(w) * (w - 1) / 2;
}

inline void add_raw(detclock *c, uint64_t x) {
  if (c) std::atomic_ref<uint64_t>(c->count).fetch_add(x, std::memory_order_relaxed);
}
inline uint64_t count_of(const detclock *c) {
  return std::atomic_ref<const uint64_t>(c->count).load(std::memory_order_relaxed);
}

// The acquire pairs with the release in flag_store: whoever sees a nonzero flag also sees the
// factor values and pivots written before it.
inline double flag_load(const double *p) { return std::atomic_ref<const double>(*p).load(std::memory_order_acquire); }
inline void flag_store(double *p, double v) { std::atomic_ref<double>(*p).store(v, std::memory_order_release); }

std::mutex &mutex_of(const cholengine *e) { return *static_cast<std::mutex *>(e->mutex); }

// Charges the caller's clock with every finished task from the accounting
// index on, in task order (under the engine mutex).
void charge_done(cholengine *e, cholrun *r) {
  // Stops at the first unfinished task even if later ones are done; the thread that completes that
  // task charges the waiting ones too. The division truncates per task: 10 ticks on 4 threads
  // charge 2.
  while (r->nextaccount < e->ntasks && r->taskstate[r->nextaccount] == 1) {
    add_raw(r->callerclock, r->taskticks[r->nextaccount] / r->tickdiv);
    ++r->nextaccount;
  }
}

enum step_result { STEP_DONE = 0, STEP_SUSPENDED = 1, STEP_STOPPED = 2 };

// The panel step for the panel with first column f. wait: 0 sources are
// always finished, 1 spin on a source's flag, 2 give up (suspend) at an
// unfinished source. startsrc >= 0 resumes a panel already built at that
// source entry. progress is cleared when the step suspends where it began.
int panel_step(cholblock *b, int32_t f, detclock *clock, int wait, int64_t startsrc, bool *progress) {
  cholengine *e = b->engine;
  cholfactor *F = e->factor;
  cholrun *run = e->run;
  const cholrequest *req = e->request;
  double *done = F->paneldone;
  // For a panel's first column panelmap holds its last column, so l = f for a panel of width 1.
  // The first w entries of rows are the panel's own columns.
  const int32_t l = F->panelmap[f], w = l - f + 1, m = F->collen[f];
  const int32_t *rows = F->rowlist[f];
  double *T = F->lval + F->panelbeg[f];
  if (b->abortcode == 0) b->abortcode = run->scheduler == 0 ? env_check_abort(e->env) : env_check_abort_worker(e->env);
  // Only the first thread tests the deterministic limit; it takes the mutex because the other
  // workers charge the same clock under it.
  if (b->abortcode == 0 && run->scheduler != 0 && b->tid == 0 && run->ticklimit != LIMIT_NONE_TICKS) {
    std::lock_guard<std::mutex> g(mutex_of(e));
    if (count_of(run->callerclock) >= run->ticklimit) b->abortcode = ABORT_DETTIME_LIMIT;
  }
  if (b->abortcode != 0) {
    if (!done) return STEP_STOPPED;
    // A failed panel is still published, as -1, and reported as done: threads waiting for it wake
    // up, dependent panels give up in turn, and the task loops run to their normal end.
    flag_store(done + f, -1.0);
    return STEP_DONE;
  }
  // Maps a row index to its position in this panel. Entries of rows outside the panel are stale
  // and must not be looked up. A resumed panel needs the map again, since the thread may have
  // worked on another panel or be a different one.
  for (int32_t k = 0; k < m; ++k) b->scattermap[rows[k]] = k;
  // A resumed panel must skip this: clearing and rebuilding T would lose the updates of the
  // sources already applied.
  if (startsrc < 0) {
    std::memset(T, 0, sizeof(double) * size_t(int64_t(w) * m - int64_t(w) * (w - 1) / 2));
    chol_build_panel(req, f, m, w, rows, F->diagref + f, F->diag + f, T, b->dwork, clock);
    startsrc = F->srcbeg[f];
  }
  const int64_t first = startsrc;
  for (int64_t s_e = startsrc; s_e < F->srcbeg[f + 1]; ++s_e) {
    const int32_t s = F->srcpanel[s_e], p = F->srcpos[s_e];
    // Recorded before the flag is tested, so a suspended panel restarts at the very source it
    // could not use, with each earlier one applied once.
    if (run->srcresume) run->srcresume[f] = s_e;
    if (done) {
      double v = flag_load(done + s);
      if (v == 0.0) {
        if (wait == 2) {
          // False when not even the first source tried was ready, which tells the worker that this
          // attempt achieved nothing.
          if (progress) *progress = s_e != first;
          return STEP_SUSPENDED;
        }
        if (wait == 1) v = thr_wait_nonzero_double(done + s);
      }
      if (v < 0) {
        flag_store(done + f, -1.0);
        return STEP_DONE;
      }
    }
    const int32_t ws = F->panelmap[s] - s + 1, ms = F->collen[s];
    const int32_t *rs = F->rowlist[s];
    // The source's rows p to q - 1 are columns of this panel, the rest lie below it. With panel
    // columns 10 to 12 and source rows 10, 12, 15 from p = 4 on, q becomes 6.
    int32_t q = p + 1;
    while (q < ms && rs[q] <= l) ++q;
    // The offset formula holds for rows below the source's own triangle, so p must be at least ws.
    const double *S = F->lval + F->panelbeg[s] + int64_t(ws) * p - int64_t(ws) * (ws - 1) / 2;
    chol_update_panel(ms, ws, rs, S, w, T, F->diag + s, p, q, b->scattermap, b->iwork, b->dwork, b->blockbuf, e->kflags,
                      clock);
  }
  // Pivots.
  const bool raise = !req->regularized && req->blockfirst < F->dim && rows[m - 1] >= req->blockfirst;
  const barparams *bp = e->env ? e->env->bar : nullptr;
  const bool reg = req->regularized && !(bp && bp->CHOL_NO_REGULARIZE == 1);
  cholpivstats st{1e75, 0, 0};
  // All updates are finished here, so the scratch that held them is free for the inverse pivots
  // and the row work.
  double *dinv = b->dwork, *work = b->dwork + w;
  if (reg)
    chol_factor_panel_reg(m, w, T, F->diag + f, dinv, work, raise, bp ? bp->CHOL_PIVOT_SHIFT : 0.0, e->kflags, &st,
                          clock);
  else
    chol_factor_panel(m, w, T, F->diag + f, dinv, work, raise, 0.0, e->kflags, &st, clock);
  // A minimum and two sums do not depend on the order in which panels finish, so the merged
  // statistics are the same on every run.
  if (e->nthreads > 1) {
    std::lock_guard<std::mutex> g(mutex_of(e));
    F->minpivot = std::min(F->minpivot, st.minpivot);
    F->nnegpiv += st.nneg;
    F->nzeropiv += st.nzero;
  } else {
    F->minpivot = std::min(F->minpivot, st.minpivot);
    F->nnegpiv += st.nneg;
    F->nzeropiv += st.nzero;
  }
  if (run->srcresume) run->srcresume[f] = -1;
  // Must stay the last write of the step: from here on other threads may read the panel's values
  // and pivots without a lock.
  if (done) flag_store(done + f, 1.0);
  return STEP_DONE;
}

void task_worker(mtmember *, void *data) {
  auto *b = static_cast<cholblock *>(data);
  cholengine *e = b->engine;
  cholfactor *F = e->factor;
  cholrun *r = e->run;
  int32_t last = -1;
  uint64_t t0 = 0;
  for (;;) {
    int32_t i;
    {
      // One lock covers both closing the last task and taking the next. Accounting is tried only
      // if the closed task is the one it waits for; otherwise an earlier task is still running.
      std::lock_guard<std::mutex> g(mutex_of(e));
      if (last >= 0) {
        r->taskticks[last] += count_of(b->clock) - t0;
        r->taskstate[last] = 1;
        if (r->nextaccount == last) charge_done(e, r);
      }
      i = r->nexttask < e->ntasks ? r->nexttask++ : e->ntasks;
    }
    if (i >= e->ntasks) break;
    t0 = count_of(b->clock);
    // Spinning on sources ends only if each source lies earlier in this task or in a task already
    // handed out, which is why this scheduler takes tasks strictly in index order.
    for (int32_t g = F->taskfirst[i]; g < F->taskend[i]; g = F->panelmap[g] + 1)
      panel_step(b, g, b->clock, 1, -1, nullptr);
    last = i;
  }
  std::lock_guard<std::mutex> g(mutex_of(e));
  charge_done(e, r);
}

void task_worker_dyn(mtmember *, void *data) {
  auto *b = static_cast<cholblock *>(data);
  cholengine *e = b->engine;
  cholfactor *F = e->factor;
  cholrun *r = e->run;
  for (;;) {
    int32_t c;
    {
      std::lock_guard<std::mutex> g(mutex_of(e));
      c = r->nexttask;
      // The exit test is that all tasks are done, not merely taken: a task in other hands may
      // still be suspended and need a thread to resume it.
      if (c >= e->ntasks) {
        charge_done(e, r);
        return;
      }
    }
    bool ran = false;
    for (int32_t i = c; i < e->ntasks && !ran; ++i) {
      {
        std::lock_guard<std::mutex> g(mutex_of(e));
        // Testing and claiming under one lock gives the task a single owner, who may then write
        // its resume entries without locking.
        if (r->taskstate[i] != -1) continue;
        r->taskstate[i] = 0;
      }
      const int32_t first = F->taskfirst[i];
      const bool resumed = r->taskresume[first] >= 0;
      int32_t g = resumed ? r->taskresume[first] : first;
      const int32_t resumeat = g;
      const uint64_t t0 = count_of(b->clock);
      int res = STEP_DONE;
      bool progress = true;
      for (; g < F->taskend[i]; g = F->panelmap[g] + 1) {
        r->taskresume[first] = g;
        // Only the panel where the task stopped continues at a saved source; the panels after it
        // pass -1 and are built from scratch.
        const int64_t from = g == resumeat ? r->srcresume[g] : -1;
        progress = true;
        res = panel_step(b, g, b->clock, 2, from, &progress);
        if (res == STEP_SUSPENDED) break;
      }
      // A task taken for the first time, or one that moved, counts as progress.
      const bool moved = !resumed || g != resumeat || progress;
      {
        std::lock_guard<std::mutex> lk(mutex_of(e));
        r->taskticks[i] += count_of(b->clock) - t0;
        if (res == STEP_SUSPENDED) {
          // Freeing the task under the mutex also hands the half-updated panel and its resume
          // entries over to whichever thread claims it next.
          r->taskstate[i] = -1;
        } else {
          r->taskstate[i] = 1;
          while (r->nexttask < e->ntasks && r->taskstate[r->nexttask] == 1) ++r->nexttask;
          if (r->nextaccount == i) charge_done(e, r);
        }
      }
      // Real work ends the scan, so the next pass starts again at the lowest unfinished task. A
      // resumed task stuck at the same source does not count, and the scan goes on to the next
      // free one.
      ran = res != STEP_SUSPENDED || moved;
    }
    // Nothing could move: every free task waits for a panel in another thread's hands, so the
    // processor is given up before the next scan.
    if (!ran) std::this_thread::yield();
  }
}

void finish_numeric(cholengine *e, double start, detclock *clock);
int ooc_numeric(cholengine *e, detclock *clock);

template <class T> T *carve(char *&p, int64_t count) {
  T *out = reinterpret_cast<T *>(p);
  // Rounds each array up to a multiple of 16 bytes so the next one stays aligned: five int32_t
  // take 20 bytes and advance p by 32.
  p += (int64_t(sizeof(T)) * count + 15) / 16 * 16;
  return out;
}

}  // namespace

// ---- the normal equations as a column source ----

void chol_adat_column(const void *source, int32_t j, double *dense, detclock *clock) {
  const auto *s = static_cast<const cholnormal *>(source);
  uint64_t visited = 1;
  if (j < s->R) {
    dense[j] += s->theta[s->ncols + j];
    for (int64_t e = s->rowbeg[j]; e < s->rowbeg[j + 1]; ++e) {
      const int32_t c = s->rowcol[e];
      if (s->mark && s->mark[c]) continue;
      // Rows ascend within a column, so the entries from p on are exactly those on or below the
      // diagonal of column j.
      const int64_t p = s->rowpos[e];
      const double th = s->theta[c];
      const int64_t end = s->matend[c];
      if (s->colallones && s->colallones[c]) {
        dense[j] += th;
        for (int64_t q = p + 1; q < end; ++q) dense[s->matind[q]] += th;
      } else {
        // With entries 2 in row j and 3 below it and a theta of 0.5, tv is 1: the diagonal gains 2
        // and the lower row 3.
        const double v = s->matval[p], tv = th * v;
        dense[j] += v * tv;
        for (int64_t q = p + 1; q < end; ++q) dense[s->matind[q]] += s->matval[q] * tv;
      }
      visited += uint64_t(end - p);
    }
    if (s->k > 0) {
      for (int64_t e = s->blockbeg[j]; e < s->blockbeg[j + 1]; ++e) dense[s->R + s->blockind[e]] += s->blockval[e];
      visited += uint64_t(s->blockbeg[j + 1] - s->blockbeg[j]);
      // An empty constraint row beside a bordered block must not pivot on 0.
      if (dense[j] == 0.0) dense[j] = 1e-8;
    }
  } else {
    // The diagonal of a bordered column. Eliminating it would add theta times the dense column's
    // outer product to the constraint rows, the very term skipped above for marked columns. Theta
    // must be nonzero here.
    dense[j] += -1.0 / s->theta[s->denselist[j - s->R]];
  }
  detclock_charge(clock, visited);
}

double chol_adat_ops(const cholview *v, const int32_t *mark, detclock *clock) {
  double ops = 0;
  for (int32_t c = 0; c < v->ncols; ++c) {
    if (mark && mark[c]) continue;
    const double cnt = double(v->matend[c] - v->matbeg[c]);
    ops += cnt * (cnt + 1);
  }
  detclock_charge(clock, uint64_t(v->ncols));
  return ops;
}

void chol_adat_rowops(const cholview *v, double *work, const int32_t *mark, detclock *clock) {
  for (int32_t c = 0; c < v->ncols; ++c) {
    if (mark && mark[c]) continue;
    const int64_t cnt = v->matend[c] - v->matbeg[c];
    // A column of three entries gives its rows 6, 4 and 2, which add up to the 3 * 4 = 12 that
    // chol_adat_ops counts for it.
    for (int64_t k = 0; k < cnt; ++k) work[v->matind[v->matbeg[c] + k]] += 2.0 * double(cnt - k);
  }
  detclock_charge(clock, uint64_t(v->ncols));
}

// ---- panel steps ----

void chol_build_panel(const cholrequest *req, int32_t f, int32_t m, int32_t w, const int32_t *rows, double *diagref,
                      double *diagslice, double *T, double *dense, detclock *clock) {
  for (int32_t i = 0; i < w; ++i) {
    const int32_t j = f + i;
    // Clears just the positions read back below. Anything the source adds outside the panel's rows
    // is ignored, so the row list must cover the column's whole pattern.
    for (int32_t r = i; r < m; ++r) dense[rows[r]] = 0.0;
    req->column(req->source, j, dense, clock);
    // Keeps the assembled diagonal before any update; the pivot rule later measures cancellation
    // against it, and the factor step then overwrites it with the pivot.
    diagslice[i] = dense[j];
    if (diagref) diagref[i] = dense[j];
    for (int32_t r = i; r < w; ++r) T[int64_t(r) * (r + 1) / 2 + i] += dense[rows[r]];
    for (int32_t r = w; r < m; ++r) T[int64_t(w) * r - int64_t(w) * (w - 1) / 2 + i] += dense[rows[r]];
  }
  detclock_charge(clock, uint64_t(w) * uint64_t(m));
}

void chol_update_panel(int32_t ms, int32_t ws, const int32_t *rows_s, const double *S, int32_t wt, double *T,
                       const double *ds, int32_t p, int32_t q, const int32_t *scattermap, int32_t *iwork, double *dwork,
                       double *blockbuf, int kflags, detclock *clock) {
  const int32_t c = q - p, below = ms - q;
  // The two index lists share iwork, which must hold ms - p entries. Rows from q on lie below the
  // target's triangle, so subtracting wt gives row numbers within its rectangle.
  int32_t *pos = iwork, *off = iwork + c;
  for (int32_t i = 0; i < c; ++i) pos[i] = scattermap[rows_s[p + i]];
  for (int32_t r = 0; r < below; ++r) off[r] = scattermap[rows_s[q + r]] - wt;
  // An odd width of at least 28 gets an even stride when the pair kernel is enabled: 29 becomes
  // 30, and the extra entry is zeroed below so that it adds nothing.
  const int32_t a = (ws >= 28 && ws % 2 == 1 && (kflags & CHOL_KF_PAIR)) ? ws + 1 : ws;
  double *W = dwork;
  for (int32_t k = 0; k < c; ++k) {
    const double *srow = S + int64_t(ws) * k;
    double *wrow = W + int64_t(a) * k;
    // W carries both the pivots and the minus sign, so the product of S and W transposed is
    // already the correction to add to the target.
    for (int32_t l = 0; l < ws; ++l) wrow[l] = -srow[l] * ds[l];
    if (a > ws) wrow[ws] = 0.0;
  }
  double *scratch = W + int64_t(a) * c;
  chol_update_diag_block(c, ws, S, W, a, T, pos, scratch, blockbuf, kflags, clock);
  chol_update_rect(below, c, ws, S + int64_t(ws) * c, W, T + int64_t(wt) * (wt + 1) / 2, a, wt, off, pos, scratch,
                   blockbuf, kflags, clock);
  detclock_charge(clock, uint64_t(c) * uint64_t(ws) + uint64_t(below));
}

void chol_add_packed_update(int32_t g, int32_t R, const int32_t *rows, const double *B, int32_t wt, double *T,
                            const int32_t *scattermap, detclock *clock) {
  for (int32_t i = 0; i < R; ++i) {
    double *trow = panel_row(T, wt, scattermap[rows[i]]);
    const double *brow = i < g ? B + int64_t(i) * (i + 1) / 2 : B + int64_t(g) * i - int64_t(g) * (g - 1) / 2;
    // Row i has i + 1 entries inside the block's triangle and g below it: with g = 3, row 1 uses
    // columns 0 to 1 and row 5 columns 0 to 2.
    const int32_t top = std::min(i, g - 1);
    for (int32_t j = 0; j <= top; ++j) trow[scattermap[rows[j]]] += brow[j];
  }
  detclock_charge(clock, uint64_t(R) * uint64_t(g));
}

double chol_pivot_rule(double c, double ajj, bool raise, cholpivstats *st) {
  // The minimum and the negative count see the pivot as computed, before it may be raised or
  // zeroed.
  if (c < st->minpivot) st->minpivot = c;
  if (c < -1e-6 * (std::fabs(ajj) + 1)) ++st->nneg;
  // Tiny means almost wholly cancelled against the assembled diagonal; the small offset keeps the
  // limit positive when that diagonal is 0. For ajj = 99 and c = 1e-14 the limit is about
  // 1.84e-13, so the pivot becomes 1e-8 if raised and 0 otherwise.
  if (std::fabs(c) < 1.84e-15 * std::fabs(ajj + 1e-10)) {
    if (raise) return 1e-10 * (1 + ajj);
    ++st->nzero;
    return 0.0;
  }
  return c;
}

void chol_factor_panel(int32_t m, int32_t w, double *T, double *d, double *dinv, double *work, bool raise, double,
                       int kflags, cholpivstats *st, detclock *clock) {
  if (w == 1) {
    const double piv = chol_pivot_rule(T[0], d[0], raise, st);
    T[0] = piv;
    d[0] = piv;
    // An inverse of 0 for a zero pivot clears the whole column below without a test per row.
    dinv[0] = piv != 0.0 ? 1.0 / piv : 0.0;
    for (int32_t r = 1; r < m; ++r) T[r] *= dinv[0];
    detclock_charge(clock, uint64_t(m));
    return;
  }
  // Works row by row, with work[k] holding L times the pivot. For diagonal 4 and 3 and
  // off-diagonal 2, the second row gets work 2 and L = 0.5, and its pivot is 3 - 2 * 0.5 = 2.
  for (int32_t j = 0; j < w; ++j) {
    double *rowj = T + int64_t(j) * (j + 1) / 2;
    for (int32_t i = 0; i < j; ++i) {
      const double *rowi = T + int64_t(i) * (i + 1) / 2;
      double x = rowj[i];
      for (int32_t k = 0; k < i; ++k) x -= work[k] * rowi[k];
      if (d[i] != 0.0) {
        work[i] = x;
        rowj[i] = x / d[i];
      } else {
        work[i] = 0.0;
        rowj[i] = 0.0;
      }
    }
    double c = rowj[j];
    for (int32_t k = 0; k < j; ++k) c -= work[k] * rowj[k];
    const double piv = chol_pivot_rule(c, d[j], raise, st);
    rowj[j] = piv;
    d[j] = piv;
    dinv[j] = piv != 0.0 ? 1.0 / piv : 0.0;
  }
  detclock_charge(clock, uint64_t(w) * uint64_t(w) * uint64_t(w) / 6 + uint64_t(w));
  // The rows below can wait until the triangle is complete because its pivots no longer change.
  // The scratch starts after the w entries of work used above.
  chol_solve_rect(m - w, w, T + int64_t(w) * (w + 1) / 2, T, dinv, work + w, kflags, clock);
}

void chol_factor_panel_reg(int32_t m, int32_t w, double *T, double *d, double *dinv, double *work, bool raise,
                           double shift, int, cholpivstats *st, detclock *clock) {
  // Unlike the plain step, each column is finished through all m rows before the next starts,
  // since an entry below can still change a zero pivot.
  for (int32_t i = 0; i < w; ++i) {
    double *rowi = panel_row(T, w, i);
    const double aii = d[i];
    for (int32_t k = 0; k < i; ++k) work[k] = rowi[k] * d[k];
    double c = rowi[i];
    for (int32_t k = 0; k < i; ++k) c -= rowi[k] * work[k];
    c += shift;
    double piv = chol_pivot_rule(c, aii, raise, st);
    rowi[i] = piv;
    d[i] = piv;
    dinv[i] = piv != 0.0 ? 1.0 / piv : 0.0;
    for (int32_t t = i + 1; t < m; ++t) {
      double *rowt = panel_row(T, w, t);
      double x = rowt[i];
      for (int32_t k = 0; k < i; ++k) x -= rowt[k] * work[k];
      // With a zero pivot the inverse is 0 too, so a negligible entry simply becomes 0.
      if (piv != 0.0 || std::fabs(x) <= 1e-10) {
        rowt[i] = x * dinv[i];
      } else if (std::fabs(x) > 1e-6 * (std::fabs(aii) + 1)) {
        // A zero pivot that meets a real entry is revived.
        piv = std::max(c, 1e-6);
        // The new pivot is at least 1e-6 and applies from this row on; entries already dropped
        // above it stay 0. Later rows find a nonzero pivot and divide normally.
        rowi[i] = piv;
        d[i] = piv;
        dinv[i] = 1.0 / piv;
        rowt[i] = x / piv;
      } else {
        // Too large to be noise but too small to revive the pivot: for aii = 0 this is an entry
        // above 1e-10 and up to 1e-6.
        rowt[i] = 0.0;
      }
    }
  }
  detclock_charge(clock, uint64_t(w) * uint64_t(w) * uint64_t(m) / 2 + uint64_t(m));
}

// ---- the driver ----

int chol_numeric_factor(cholengine *e, detclock *clock) {
  cholfactor *F = e->factor;
  vntenv *env = e->env;
  const int32_t n = F->dim;
  if (!clock) clock = util_detclock_default();
  F->nnegpiv = 0;
  F->nzeropiv = 0;
  F->minpivot = 1e75;
  // Taken before the check of lval, so this road does not require the factor values in memory.
  if (e->oocstore) return ooc_numeric(e, clock);
  if (n > 0 && !F->lval) return VNTERR_NO_MEMORY;
  // Flags left from an earlier factorization would make panels use sources that have not been
  // refactored yet.
  if (F->paneldone) std::memset(F->paneldone, 0, sizeof(double) * size_t(n));
  const double start = util_time(env);
  const int chol_scheduler = env && env->bar ? int(env->bar->CHOL_SCHEDULER) : 0;
  cholrun run{};
  run.callerclock = clock;
  run.tickdiv = uint64_t(e->nthreads);
  run.ticklimit = env_get_tick_limit(env);
  if (e->nthreads <= 1 || !F->taskfirst) {
    run.scheduler = 0;
  } else {
    // Setting 1 forces the in-order scheduler, and 0 chooses it only for a single task; otherwise
    // tasks are resumable.
    run.scheduler = (chol_scheduler == 1 || (chol_scheduler == 0 && e->ntasks == 1)) ? 1 : 2;
  }
  char *mem = nullptr;
  if (run.scheduler != 0) {
    const int64_t nn = std::max<int64_t>(n, 1);
    // The first term covers the rounding of up to four carved arrays. Arrays have one entry per
    // column because the resume entries are indexed by first column.
    const int64_t bytes = 16 * 4 + nn * (8 + 4 + (run.scheduler == 2 ? 4 + 8 : 0)) + 64;
    mem = static_cast<char *>(mem_alloc(size_t(bytes)));
    if (!mem) return VNTERR_NO_MEMORY;
    char *p = mem;
    run.taskticks = carve<uint64_t>(p, nn);
    run.taskstate = carve<int32_t>(p, nn);
    std::fill(run.taskticks, run.taskticks + nn, 0);
    std::fill(run.taskstate, run.taskstate + nn, -1);
    if (run.scheduler == 2) {
      run.taskresume = carve<int32_t>(p, nn);
      run.srcresume = carve<int64_t>(p, nn);
      std::fill(run.taskresume, run.taskresume + nn, -1);
      std::fill(run.srcresume, run.srcresume + nn, -1);
    }
  }
  // Points at a local record, so it must be cleared before this function returns.
  e->run = &run;
  int st = 0;
  if (run.scheduler == 0) {
    for (int32_t f = 0; f < n; f = F->panelmap[f] + 1)
      if (panel_step(&e->blocks[0], f, clock, 0, -1, nullptr) == STEP_STOPPED) break;
  } else {
    for (int32_t t = 0; t < e->nthreads; ++t)
      e->jobs[t] = mtjob{run.scheduler == 1 ? task_worker : task_worker_dyn, &e->blocks[t]};
    st = thr_parallel_for(env, e->nthreads, e->jobs);
    // Picks up finished tasks not charged yet; the team has ended, so no lock is needed.
    charge_done(e, &run);
  }
  e->run = nullptr;
  mem_free(&mem);
  if (st != 0) return st;
  // The first nonzero code in thread order is returned, but the loop goes on to clear every block,
  // or the next factorization would stop at once.
  for (int32_t t = 0; t < e->nthreads; ++t) {
    if (st == 0) st = e->blocks[t].abortcode;
    e->blocks[t].abortcode = 0;
  }
  if (st != 0) return st;
  finish_numeric(e, start, clock);
  return 0;
}

namespace {

// The pivot ratio and the timing line after a factorization.
void finish_numeric(cholengine *e, double start, detclock *clock) {
  cholfactor *F = e->factor;
  vntenv *env = e->env;
  const int32_t n = F->dim;
  double big = 0.0, small = 1e75;
  for (int32_t j = 0; j < n; ++j) {
    // The largest pivot is taken with its sign, the smallest by magnitude among the nonzero ones:
    // pivots 8, 0 and -2 give 4. If all are zero the ratio is 0.
    big = std::max(big, F->diag[j]);
    if (F->diag[j] != 0.0) small = std::min(small, std::fabs(F->diag[j]));
  }
  F->pivratio = big / small;
  detclock_charge(clock, uint64_t(n));
  const double t = util_time(env);
  const double iter = t - e->lasttime;
  double T = t - start;
  // A clock too coarse to see the factorization would otherwise lead to a division by zero in the
  // rate below.
  if (T <= 0) T = 0.01;
  e->lasttime = t;
  if (env && env->bar && env->bar->BARDISPLAY >= 2)
    msg_print(env->resch, "       %.2fs for iteration (%.2fs, %.0f Mflops for lin. solve)\n", iter, T,
              (e->opcount + e->formops) / T / 1e6);
}

// Out of core: the whole factorization on the calling thread.
int ooc_numeric(cholengine *e, detclock *clock) {
  const double start = util_time(e->env);
  const int st = chol_ooc_factor(e, clock);
  if (st != 0) return st;
  finish_numeric(e, start, clock);
  return 0;
}

}  // namespace

int chol_factor_request(cholrequest *request, detclock *clock) {
  cholengine *e = request->factor->engine;
  if (!e) return VNTERR_NO_MEMORY;
  e->request = request;
  return chol_numeric_factor(e, clock);
}

int bar_factor_numeric(cholrequest *request, detclock *clock) {
  cholfactor *F = request->factor;
  // Defaults for an empty factor, which returns before any engine is needed.
  F->pivratio = 1.0;
  F->nnegpiv = 0;
  F->nzeropiv = 0;
  if (F->dim <= 0) return 0;
  return chol_factor_request(request, clock);
}

void chol_get_factor_column(const cholengine *e, int32_t j, int32_t *count, int32_t *rows, double *values,
                            detclock *clock) {
  const cholfactor *F = e->factor;
  // Inside a panel panelmap points back to the first column, at the first column forward to the
  // last, so the minimum is the first column in both cases.
  const int32_t f = std::min(j, F->panelmap[j]);
  const int32_t w = F->panelmap[f] - f + 1, m = F->collen[f], i0 = j - f;
  const double *T = F->lval + F->panelbeg[f];
  for (int32_t i = i0; i < m; ++i) {
    rows[i - i0] = F->rowlist[f][i];
    // In a panel of columns 10 to 12, column 11 has i0 = 1 and is read at offsets 2, 4, 7, 10 and
    // so on. The caller's arrays need room for m - i0 entries.
    values[i - i0] = i < w ? T[int64_t(i) * (i + 1) / 2 + i0] : T[int64_t(w) * i - int64_t(w) * (w - 1) / 2 + i0];
  }
  *count = m - i0;
  detclock_charge(clock, uint64_t(m - i0));
}
