// Pseudo-costs: creation, observations, estimates and the worker
// subtract/merge/copy operations.
#include "mip/mip_pseudocost.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

// Serves both as the starting value of every cost and as the lower limit of updated means, so a
// product of two costs does not collapse to zero.
constexpr double kFloor = 1e-4;
constexpr int64_t kCap = 1000;  // observations after which the mean turns exponential

// Header and arrays in one block: the doubles first, then the counts.
size_t block_size(int32_t n) { return sizeof(pseudocosts) + size_t(n) * (2 * sizeof(double) + 2 * sizeof(int64_t)); }

// Everything lives in one block, so a single mem_free releases header and arrays. *out is set only
// after the lock exists, and every failure leaves it null.
int make(vntenv *env, pseudocosts **out, int32_t n) {
  *out = nullptr;
  if (n < 0) n = 0;
  void *blk = mem_alloc(block_size(n));
  if (!blk) return VNTERR_NO_MEMORY;
  auto *p = static_cast<pseudocosts *>(blk);
  std::memset(static_cast<void *>(p), 0, sizeof(pseudocosts));
  char *a = static_cast<char *>(blk) + sizeof(pseudocosts);
  p->down = reinterpret_cast<double *>(a);
  p->up = p->down + n;
  p->downcnt = reinterpret_cast<int64_t *>(p->up + n);
  p->upcnt = p->downcnt + n;
  p->ncols = n;
  for (int32_t j = 0; j < n; ++j) {
    p->down[j] = p->up[j] = kFloor;
    p->downcnt[j] = p->upcnt[j] = 0;
  }
  p->avgdown = p->avgup = kFloor;
  if (int st = thr_lock_init(env, &p->lock)) {
    mem_free(&blk);
    return st;
  }
  // Tells mipbr_free_pseudocosts that there is a lock to destroy.
  p->lockmade = 1;
  env_charge(env, 4 * uint64_t(n) + 1);
  *out = p;
  return 0;
}

// One side of an observation: running mean capped at kCap earlier ones.
void observe(double *value, int64_t *count, double u) {
  // With 3 earlier observations of mean 2, a new value 6 gives (3 * 2 + 6) / 4 = 3. With none, the
  // starting value has weight zero and drops out. From 1000 on, each new value weighs 1/1001. The
  // caller raises the count afterwards.
  const double n = double(std::min(*count, kCap));
  *value = std::max(kFloor, (n * *value + u) / (n + 1));
}

// The member pointers let one piece of code serve the down and the up direction.
struct side {
  double *pc;
  int64_t *cnt;
  double pseudocosts::*avg;
  int64_t pseudocosts::*total;
};
side down_side(pseudocosts *p) { return {p->down, p->downcnt, &pseudocosts::avgdown, &pseudocosts::downtotal}; }
side up_side(pseudocosts *p) { return {p->up, p->upcnt, &pseudocosts::avgup, &pseudocosts::uptotal}; }

}  // namespace

int mipbr_create_pseudocosts(vntenv *env, pseudocosts **out, const vntlp *lp) {
  return make(env, out, lp && lp->lpdata ? lp->lpdata->ncols : 0);
}

void mipbr_free_pseudocosts(pseudocosts **pp) {
  if (!pp || !*pp) return;
  if ((*pp)->lockmade) thr_lock_destroy(&(*pp)->lock);
  mem_free(pp);
}

int mipbr_clone_pseudocosts(vntenv *env, pseudocosts **out, const vntlp *lp, pseudocosts *src) {
  *out = nullptr;
  if (!src) return 0;
  if (int st = mipbr_create_pseudocosts(env, out, lp)) return st;
  pseudocosts *p = *out;
  // Only the source is locked, because no one else can know the new copy yet. The copy itself
  // takes no lock.
  thr_lock_acquire(&src->lock);
  mipbr_pseudocosts_copy(src, p, nullptr);
  thr_lock_release(&src->lock);
  env_charge(env, 8 * uint64_t(p->ncols) + 4);
  return 0;
}

int32_t mipbr_pseudocosts_ncols(const pseudocosts *p) { return p ? p->ncols : 0; }

void mipbr_pseudocost_update(pseudocosts *p, mipsearchctx *ctx, int32_t col, int64_t itmark, int record, int infeasible,
                             double d, double v, int estimated) {
  // Returns before the record step too, so such a result leaves no trace in the context.
  if (infeasible && !estimated) return;
  if (!p || col < 0 || col >= p->ncols) return;
  thr_lock_acquire(&p->lock);
  // Stays -1 when no rate can be formed, and is recorded in that form in the context.
  double u = -1.0;
  if (d < 1e37 && (v <= -1e-10 || v >= 1e-10)) {
    const side s = v < 0 ? down_side(p) : up_side(p);
    // Cost per unit of movement; the sign of v picks the direction. d = 4 with v = -0.25 is a down
    // cost of 16. The divisor is at least 1e-5, so tiny steps cannot blow up the rate.
    u = d / std::max(1e-5, v < 0 ? -v : v);
    observe(&s.pc[col], &s.cnt[col], u);
    // Estimated observations shape the column's own mean but not the overall average, although the
    // total below counts both kinds.
    if (!estimated) {
      int64_t total = p->*s.total;
      observe(&(p->*s.avg), &total, u);
    }
    // The counts rise only after observe has used them as the number of earlier values.
    ++s.cnt[col];
    ++(p->*s.total);
  }
  if (record && ctx) {
    ctx->col_mark[col] = ctx->node_count;
    ctx->colvec_1[col] = itmark;
    (v < 0 ? ctx->colvec_2 : ctx->colvec_3)[col] = u;
  }
  thr_lock_release(&p->lock);
}

// A column without observations in a direction gets the overall average of that direction. One
// lock covers both reads, so the pair comes from the same state.
void mipbr_pseudocost_pair(pseudocosts *p, int32_t col, double *down, double *up) {
  thr_lock_acquire(&p->lock);
  *down = p->downcnt[col] != 0 ? p->down[col] : p->avgdown;
  *up = p->upcnt[col] != 0 ? p->up[col] : p->avgup;
  thr_lock_release(&p->lock);
}

double mipbr_pseudocost_estimate(pseudocosts *p, int32_t col, double delta) {
  double down = 0.0, up = 0.0;
  mipbr_pseudocost_pair(p, col, &down, &up);
  // The result is not negative for either direction: moving by -0.3 at a down cost of 10 gives 3.
  if (delta < 0) return -delta * down;
  return delta > 0 ? delta * up : 0.0;
}

double mipbr_pseudocost_avg_down(const pseudocosts *p) { return p ? p->avgdown : kFloor; }
double mipbr_pseudocost_avg_up(const pseudocosts *p) { return p ? p->avgup : kFloor; }
int64_t mipbr_pseudocost_down_count(const pseudocosts *p, int32_t col) { return p->downcnt[col]; }
int64_t mipbr_pseudocost_up_count(const pseudocosts *p, int32_t col) { return p->upcnt[col]; }

// Reduces the worker to what it observed since base, the state it started from. Afterwards its
// cost fields hold sums, not means, and fit only mipbr_pseudocosts_merge. Base mean 2 over 3 and
// worker mean 3 over 5 leave the sum 15 - 6 = 9 with count 2.
void mipbr_pseudocosts_subtract(const pseudocosts *base, pseudocosts *worker, detclock *clock) {
  if (!base || !worker || base == worker) return;
  auto *b = const_cast<pseudocosts *>(base);
  const int32_t n = std::min(base->ncols, worker->ncols);
  for (int k = 0; k < 2; ++k) {
    const side bs = k == 0 ? down_side(b) : up_side(b);
    const side ws = k == 0 ? down_side(worker) : up_side(worker);
    if (b->*bs.total < worker->*ws.total) {
      for (int32_t j = 0; j < n; ++j) {
        // The sum needs the worker's full count, so the count is reduced afterwards. The same
        // order holds for average and total below.
        ws.pc[j] = double(ws.cnt[j]) * ws.pc[j] - double(bs.cnt[j]) * bs.pc[j];
        ws.cnt[j] -= bs.cnt[j];
      }
      worker->*ws.avg = double(worker->*ws.total) * (worker->*ws.avg) - double(b->*bs.total) * (b->*bs.avg);
      worker->*ws.total -= b->*bs.total;
      detclock_charge(clock, 4 * uint64_t(n) + 1);
    } else {
      // Nothing new in this direction. A zero total makes the merge skip it, so the unreduced
      // arrays do no harm.
      worker->*ws.total = 0;
    }
  }
}

void mipbr_pseudocosts_merge(pseudocosts *main, const pseudocosts *worker, detclock *clock) {
  if (!main || !worker || main == worker) return;
  auto *w = const_cast<pseudocosts *>(worker);
  const int32_t n = std::min(main->ncols, worker->ncols);
  for (int k = 0; k < 2; ++k) {
    const side ms = k == 0 ? down_side(main) : up_side(main);
    const side ws = k == 0 ? down_side(w) : up_side(w);
    if (w->*ws.total <= 0) continue;
    for (int32_t j = 0; j < n; ++j) {
      if (ws.cnt[j] <= 0) continue;
      // The worker's value enters without its count because it is already a sum. A main mean of 2
      // over 3 and a worker sum of 9 over 2 give (6 + 9) / 5 = 3.
      ms.pc[j] = std::max(kFloor, (double(ms.cnt[j]) * ms.pc[j] + ws.pc[j]) / double(ws.cnt[j] + ms.cnt[j]));
      ms.cnt[j] += ws.cnt[j];
    }
    main->*ms.avg = std::max(kFloor, (double(main->*ms.total) * (main->*ms.avg) + w->*ws.avg) /
                                         double(w->*ws.total + main->*ms.total));
    main->*ms.total += w->*ws.total;
    detclock_charge(clock, 3 * uint64_t(n) + 1);
  }
}

// Takes no lock itself and leaves the target's lock untouched. With different sizes only the
// common leading columns are copied.
void mipbr_pseudocosts_copy(const pseudocosts *src, pseudocosts *dst, detclock *clock) {
  if (!src || !dst || src == dst) return;
  const int32_t n = std::min(src->ncols, dst->ncols);
  std::copy(src->down, src->down + n, dst->down);
  std::copy(src->up, src->up + n, dst->up);
  std::copy(src->downcnt, src->downcnt + n, dst->downcnt);
  std::copy(src->upcnt, src->upcnt + n, dst->upcnt);
  dst->avgdown = src->avgdown;
  dst->avgup = src->avgup;
  dst->downtotal = src->downtotal;
  dst->uptotal = src->uptotal;
  if (clock) detclock_charge(clock, 8 * uint64_t(dst->ncols) + 4);
}

int mipbr_pseudocosts_at_root(vntenv *env, mipstate *state, const vntlp *lp) {
  auto *pc = static_cast<pseudocosts *>(state->pseudocosts);
  const lpdata *d = lp->lpdata;
  // Costs of matching size are kept with their observations; otherwise they are dropped and built
  // anew.
  if (pc && pc->ncols == d->ncols) return 0;
  mipbr_free_pseudocosts(&pc);
  state->pseudocosts = nullptr;
  bool integer = false;
  for (int32_t j = 0; j < d->ncols && !integer && d->ctype; ++j) integer = d->ctype[j] != 'C';
  // Without integer columns there is nothing to branch on, so the null pointer is a valid result
  // and not an error.
  if (!integer) return 0;
  const int st = mipbr_create_pseudocosts(env, &pc, lp);
  // Stored even on failure, when pc is null, so the state never keeps a pointer to the freed
  // block.
  state->pseudocosts = pc;
  return st;
}
