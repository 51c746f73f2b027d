// Set-up of the numeric engine: panel width and partition, the source lists
// of every panel, the work estimates and the task schedule of the parallel
// factorization, and the per-thread blocks with their clocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_ooc.h"
#include "cholesky/chol_order.h"

namespace {

// Also the floor of the threshold that separates large subtrees from small ones when the schedule
// is cut.
constexpr double TASK_MIN_WORK = 5e6;

// Loops over e->nthreads, so that count must still describe the old blocks when this runs.
void free_blocks(cholengine *e) {
  if (e->blocks) {
    for (int32_t t = 0; t < e->nthreads; ++t) util_detclock_free(&e->blocks[t].clock);
    mem_free(&e->blocks);
  }
  mem_free(&e->blockbuf);
  mem_free(&e->jobs);
}

// Blocks, job table and kernel buffers for nthreads threads, every block
// with its own clock; keeps the clocks of blocks that already exist.
int size_blocks(vntenv *env, cholengine *e, int nthreads) {
  const cholfactor *f = e->factor;
  if (INT32_MAX / nthreads < CHOL_BLOCKBUF) return VNTERR_OVERFLOW;
  auto *blocks = static_cast<cholblock *>(mem_calloc(size_t(nthreads), sizeof(cholblock)));
  if (!blocks) return VNTERR_NO_MEMORY;
  // Clocks are moved, not shared: the old slot is nulled so that free_blocks leaves a moved clock
  // alone. Going from 4 threads to 2 keeps clocks 0 and 1 and frees 2 and 3; going from 2 to 4
  // creates 2 and 3 below.
  for (int32_t t = 0; t < std::min(nthreads, e->nthreads) && e->blocks; ++t) {
    blocks[t].clock = e->blocks[t].clock;
    e->blocks[t].clock = nullptr;
  }
  free_blocks(e);
  // From here the engine owns the new array, so the error returns below leave its release to
  // chol_free_engine.
  e->blocks = blocks;
  e->nthreads = nthreads;
  e->jobs = static_cast<mtjob *>(mem_calloc(size_t(nthreads), sizeof(mtjob)));
  e->blockbuf = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nthreads) * CHOL_BLOCKBUF));
  if (!e->jobs || !e->blockbuf) return VNTERR_NO_MEMORY;
  const int64_t n = f->dim;
  for (int32_t t = 0; t < nthreads; ++t) {
    cholblock &b = blocks[t];
    b.engine = e;
    b.tid = t;
    b.abortcode = 0;
    b.scattermap = f->scattermap + n * t;
    b.iwork = f->iwork + (n + 1) * t;
    b.dwork = f->dwork + f->dworklen * t;
    b.blockbuf = e->blockbuf + int64_t(CHOL_BLOCKBUF) * t;
    if (!b.clock) {
      b.clock = util_detclock_create(env_clock(env));
      if (!b.clock) return VNTERR_NO_MEMORY;
    }
    e->jobs[t] = mtjob{nullptr, &b};
    if (f->dim < f->nbase) std::memset(b.dwork + f->dim, 0, sizeof(double) * size_t(f->nbase - f->dim));
  }
  return 0;
}

// Panel width from the operation count over the longest chain of column
// counts, per thread; 24 to 112 (2 when forming the matrix costs more).
int32_t panel_width(const cholfactor *f, double formops, int nthreads, double *h) {
  const int32_t n = f->dim;
  std::fill(h, h + n + 1, 0.0);
  // The first row below the diagonal is the column's parent, n for a root. Parents lie to the
  // right, so h[j] is final when column j is reached.
  for (int32_t j = 0; j < n; ++j) {
    const int32_t p = f->collen[j] > 1 ? f->rowlist[j][1] : n;
    h[p] = std::max(h[p], h[j] + 3.0 * f->collen[j]);
  }
  const double H = h[n];
  int64_t width = 112;
  if (H > 0) {
    // With opcount 1e6, H 3000 and 4 threads the quotient 83 halves to 41 and is then made even,
    // 40. The comparison with 112 precedes the cast because a double beyond the int64_t range must
    // not be converted.
    const double q = std::floor(std::floor(f->opcount / H / nthreads) / 2);
    width = q > 112 ? 112 : int64_t(q);
    width -= width % 2;
  }
  const int64_t lo = f->opcount < formops ? 2 : 24;
  return int32_t(std::clamp<int64_t>(width, lo, 112));
}

int setup_fresh(vntenv *env, const cholview *view, cholfactor *f, const int32_t *mark, int nthreads) {
  auto *e = static_cast<cholengine *>(mem_calloc(1, sizeof(cholengine)));
  if (!e) return VNTERR_NO_MEMORY;
  // Attached before any later step can fail, so that chol_setup_engine can release a part-built
  // engine through f->engine.
  f->engine = e;
  detclock *clock = env_clock(env);
  const int32_t n = f->dim;
  e->env = env;
  e->factor = f;
  e->dim = n;
  e->lnnz = f->lnnz;
  e->opcount = f->opcount;
  e->kflags = chol_kernel_flags(env && env->bar ? int(env->bar->CHOL_KERNELS) : 0);
  e->mutex = new (std::nothrow) std::mutex;
  if (!e->mutex) return VNTERR_THREAD_FAILED;
  e->formops = view ? chol_adat_ops(view, mark, clock) : 0.0;

  double *h = f->dwork;  // n + 1 doubles of thread 0's slice
  e->panelwidth = panel_width(f, e->formops, nthreads, h);
  const int32_t W = e->panelwidth;

  // Panels: supernodes cut into pieces of at most W columns.
  std::memcpy(f->panelmap, f->snodemap, sizeof(int32_t) * size_t(n));
  for (int32_t s = 0; s < n;) {
    const int32_t l = f->snodemap[s];
    // With W = 4 a supernode of columns 0 to 9 becomes panels 0-3, 4-7 and 8-9. panelmap[0] is
    // then 3 and panelmap[1] to [3] are 0, the same convention as snodemap.
    for (int32_t p = s; p <= l; p += W) {
      const int32_t pl = std::min(l, p + W - 1);
      f->panelmap[p] = pl;
      for (int32_t j = p + 1; j <= pl; ++j) f->panelmap[j] = p;
    }
    s = l + 1;
  }
  e->maxpanel = 0;
  for (int32_t p = 0; p < n; p = f->panelmap[p] + 1) {
    const int64_t w = f->panelmap[p] - p + 1, m = f->collen[p];
    if (m > INT64_MAX / w) return VNTERR_OVERFLOW;
    // A packed triangle plus the rectangle below it: 3 columns with 5 rows take 15 - 3 = 12
    // entries, 6 in the triangle and 6 in the rectangle.
    e->maxpanel = std::max(e->maxpanel, w * m - w * (w - 1) / 2);
  }
  detclock_charge(clock, 3 * uint64_t(n));

  // Source lists: per target panel, the earlier panels with rows inside it.
  int32_t *cnt = f->iwork;
  std::fill(cnt, cnt + n + 1, 0);
  // Emits target panel, source panel and the position of the source's first row inside the target.
  // It runs once to count and once to fill, so panelmap and the row lists must not change in
  // between.
  auto walk = [&](auto &&emit) {
    for (int32_t s = 0; s < n; s = f->panelmap[s] + 1) {
      const int32_t w = f->panelmap[s] - s + 1, m = f->collen[s];
      const int32_t *rows = f->rowlist[s];
      for (int32_t k = w; k < m;) {
        const int32_t r = rows[k];
        // A first column maps to its last one, which is not smaller, and other columns map back to
        // the first, so the minimum is the panel's first column either way.
        const int32_t t = std::min(r, f->panelmap[r]);
        emit(t, s, k);
        const int32_t tl = f->panelmap[t];
        while (k < m && rows[k] <= tl) ++k;
      }
    }
  };
  int64_t total = 0;
  walk([&](int32_t t, int32_t, int32_t) {
    ++cnt[t];
    ++total;
  });
  mem_free(&f->srcpanel);
  mem_free(&f->srcpos);
  f->srcpanel = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(std::max<int64_t>(total, 1))));
  f->srcpos = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(std::max<int64_t>(total, 1))));
  if (!f->srcpanel || !f->srcpos) {
    mem_free(&f->srcpanel);
    mem_free(&f->srcpos);
    return VNTERR_NO_MEMORY;
  }
  f->srcbeg[0] = 0;
  for (int32_t j = 0; j < n; ++j) f->srcbeg[j + 1] = f->srcbeg[j] + cnt[j];
  // The counts become fill cursors. Since walk visits sources in ascending order, each target's
  // list is sorted by source panel.
  std::fill(cnt, cnt + n + 1, 0);
  walk([&](int32_t t, int32_t s, int32_t k) {
    const int64_t at = f->srcbeg[t] + cnt[t]++;
    f->srcpanel[at] = s;
    f->srcpos[at] = k;
  });
  detclock_charge(clock, uint64_t(f->lnnz / std::max<int64_t>(W, 1)) + uint64_t(total));

  // Work per column, then per subtree (in each supernode's first column).
  double *work = f->dwork;
  std::fill(work, work + n + 1, 0.0);
  if (view) chol_adat_rowops(view, work, mark, clock);
  for (int32_t s = 0; s < n; s = f->snodemap[s] + 1) {
    const double w = f->snodemap[s] - s + 1, m = f->collen[s];
    // Own elimination cost, in doubles to avoid integer overflow: w = 2 and m = 5 give 3 * 4 + 5 =
    // 17. The updates are charged to the columns they land in, here 12, 8 and 4 for rows 2, 3 and
    // 4.
    work[s] += (m - w) * w * w + w * (w + 1) * (2 * w + 1) / 6;
    for (int32_t k = int32_t(w); k < int32_t(m); ++k) work[f->rowlist[s][k]] += 2 * w * (m - k);
  }
  auto parent_of = [&](int32_t s) {
    const int32_t w = f->snodemap[s] - s + 1;
    if (f->collen[s] <= w) return n;
    const int32_t r = f->rowlist[s][w];
    return std::min(r, f->snodemap[r]);
  };
  // Ascending order suffices because a parent comes after its children: work[s] already holds all
  // child subtrees when it is passed on, and work[n] ends as the total.
  for (int32_t s = 0; s < n; s = f->snodemap[s] + 1) {
    for (int32_t j = s + 1; j <= f->snodemap[s]; ++j) work[s] += work[j];
    work[parent_of(s)] += work[s];
  }
  detclock_charge(clock, uint64_t(f->lnnz));

  // Schedule: whole small subtrees and single panels of large supernodes.
  const double all = work[n];
  int32_t *bound = f->iwork;
  int32_t nb = 0;
  if (all < TASK_MIN_WORK || n == 0) {
    bound[nb++] = n;
  } else {
    // A tenth of one thread's share: total work 4e8 on 4 threads gives 1e7.
    const double theta = std::max(all / nthreads / 10, TASK_MIN_WORK);
    for (int32_t s = 0; s < n; s = f->snodemap[s] + 1) {
      const int32_t l = f->snodemap[s];
      if (work[s] >= theta) {
        for (int32_t p = s; p <= l; p = f->panelmap[p] + 1) bound[nb++] = f->panelmap[p] + 1;
      } else {
        const int32_t par = parent_of(s);
        // A small subtree is closed only at its top, where the parent is large or absent; smaller
        // supernodes below it set no bound and fall into the same range. Roots always set one, so
        // the last bound is n.
        if ((par == n ? all : work[par]) >= theta) bound[nb++] = l + 1;
      }
    }
  }
  e->ntasks = nb;
  if (f->taskfirst && f->taskend) {
    int32_t at = 0;
    // Ranges of several panels come first, single panels after them, each group in column order.
    // With panels 0-3, 4-7, 8-9 and 10-13 and bounds 4, 10, 14 the order is [4,10), [0,4),
    // [10,14).
    for (int pass = 0; pass < 2; ++pass) {
      int32_t b0 = 0;
      for (int32_t t = 0; t < nb; ++t) {
        const int32_t b1 = bound[t];
        const bool multi = b1 != f->panelmap[b0] + 1;
        if (multi == (pass == 0)) {
          f->taskfirst[at] = b0;
          f->taskend[at] = b1;
          ++at;
        }
        b0 = b1;
      }
    }
  }
  detclock_charge(clock, uint64_t(n));

  // Must follow the steps above: they use thread 0's dwork as scratch up to entry n, and
  // size_blocks clears the entries from dim to nbase.
  if (int st = size_blocks(env, e, nthreads); st != 0) return st;
  e->lasttime = util_time(env);
  // Panels kept in files: working storage, directory and files.
  if (f->oocwanted) return chol_ooc_setup(env, e, &f->ooc);
  return 0;
}

}  // namespace

void chol_free_engine(cholengine **ep, detclock *clock) {
  if (!ep || !*ep) return;
  cholengine *e = *ep;
  chol_ooc_remove_files(e->oocstore, clock);
  free_blocks(e);
  // The engine holds the mutex as an untyped pointer, so the cast is needed for the right
  // destructor to run.
  delete static_cast<std::mutex *>(e->mutex);
  mem_free(ep);
  detclock_charge(clock, 1);
}

int chol_setup_engine(vntenv *env, const cholview *view, cholfactor *f, const int32_t *mark, int nthreads) {
  // The per-thread arrays of the factor are sized for its own thread count.
  nthreads = std::clamp(nthreads, 1, std::max(f->nthreads, 1));
  int st;
  if (!f->engine) {
    st = setup_fresh(env, view, f, mark, nthreads);
  } else {
    if (f->engine->nthreads == nthreads) return 0;
    f->engine->env = env;
    // Only the per-thread blocks are rebuilt; panels, source lists and task schedule stay as first
    // computed.
    st = size_blocks(env, f->engine, nthreads);
    if (st == 0) f->engine->lasttime = util_time(env);
  }
  // A failed resize also drops the whole engine and nulls f->engine, so the next call sets up from
  // scratch.
  if (st != 0) chol_free_engine(&f->engine, env_clock(env));
  return st;
}
