// Forward (L y = b) and backward (L' x = y) solves with the panel-stored
// unit lower factor, for one or two vectors in one pass over every panel.
// The pivots are not applied here: callers divide by diag in between.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_ooc.h"

namespace {

inline const double *row_of(const double *P, int32_t k, int32_t h) {
  return h < k ? P + int64_t(h) * (h + 1) / 2 : P + int64_t(k) * h - int64_t(k) * (k - 1) / 2;
}

// The vectors of one solve: NR of them, each entry of the factor loaded once.
template <int NR> struct vecs { double *x[NR]; };

// Diagonal block of panel f (k columns): x[f+j] −= Σ_{i<j} L(j,i) x[f+i].
template <int NR> void fwd_diag(const double *P, int32_t f, int32_t k, vecs<NR> v) {
  for (int32_t j = 1; j < k; ++j) {
    const double *row = P + int64_t(j) * (j + 1) / 2;
    for (int r = 0; r < NR; ++r) {
      const double *xf = v.x[r] + f;
      double s0 = 0, s1 = 0;
      int32_t i = 0;
      for (; i + 2 <= j; i += 2) {
        s0 += row[i] * xf[i];
        s1 += row[i + 1] * xf[i + 1];
      }
      if (i < j) s0 += row[i] * xf[i];
      v.x[r][f + j] -= s0 + s1;
    }
  }
}

// Rows h in [from, to) of panel f: x[R[h]] −= Σ_{i<k} L(h,i) x[f+i].
template <int NR>
void fwd_rows(const double *P, const int32_t *R, int32_t f, int32_t k, int32_t from, int32_t to, vecs<NR> v) {
  for (int32_t h = from; h < to; ++h) {
    const double *row = row_of(P, k, h);
    for (int r = 0; r < NR; ++r) {
      const double *xf = v.x[r] + f;
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      int32_t i = 0;
      for (; i + 4 <= k; i += 4) {
        s0 += row[i] * xf[i];
        s1 += row[i + 1] * xf[i + 1];
        s2 += row[i + 2] * xf[i + 2];
        s3 += row[i + 3] * xf[i + 3];
      }
      for (; i < k; ++i) s0 += row[i] * xf[i];
      v.x[r][R[h]] -= (s0 + s1) + (s2 + s3);
    }
  }
}

// Rows h >= k of panel f into its own columns: x[f+i] −= L(h,i) x[R[h]];
// then the diagonal block from the bottom.
template <int NR> void bwd_panel(const double *P, const int32_t *R, int32_t f, int32_t k, int32_t m, vecs<NR> v) {
  for (int32_t h = k; h < m; ++h) {
    const double *row = row_of(P, k, h);
    for (int r = 0; r < NR; ++r) {
      const double y = v.x[r][R[h]];
      if (y == 0.0) continue;
      double *xf = v.x[r] + f;
      for (int32_t i = 0; i < k; ++i) xf[i] -= row[i] * y;
    }
  }
  for (int32_t j = k - 1; j >= 1; --j) {
    const double *row = P + int64_t(j) * (j + 1) / 2;
    for (int r = 0; r < NR; ++r) {
      const double y = v.x[r][f + j];
      if (y == 0.0) continue;
      double *xf = v.x[r] + f;
      for (int32_t i = 0; i < j; ++i) xf[i] -= row[i] * y;
    }
  }
}

inline double flag_load(const double *p) { return std::atomic_ref<const double>(*p).load(std::memory_order_acquire); }
inline void flag_store(double *p, double v) { std::atomic_ref<double>(*p).store(v, std::memory_order_release); }
inline void wait_flag(double *p) {
  if (flag_load(p) == 0.0) thr_wait_nonzero_double(p);
}
inline uint64_t count_of(const detclock *c) {
  return std::atomic_ref<const uint64_t>(c->count).load(std::memory_order_relaxed);
}

// Forward scatter of panel f: its diagonal block, then the rows below up to
// the row limit.
template <int NR> uint64_t fwd_scatter(const cholfactor *F, int32_t f, int32_t limit, vecs<NR> v) {
  const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
  const int32_t *R = F->rowlist[f];
  const double *P = F->lval + F->panelbeg[f];
  int32_t e = m;
  if (R[m - 1] >= limit) {
    e = k;
    while (e < m && R[e] < limit) ++e;
  }
  fwd_diag<NR>(P, f, k, v);
  fwd_rows<NR>(P, R, f, k, k, e, v);
  return (uint64_t(k) * uint64_t(e) + uint64_t(e)) * NR;
}

// Forward gather of panel s: the rows of every source inside s (waiting on
// each source when flags are given), then its diagonal block.
template <int NR> uint64_t fwd_gather(const cholfactor *F, int32_t s, double *done, vecs<NR> v) {
  const int32_t l = F->panelmap[s], k = l - s + 1;
  uint64_t ops = 0;
  for (int64_t e = F->srcbeg[s]; e < F->srcbeg[s + 1]; ++e) {
    const int32_t t = F->srcpanel[e], p = F->srcpos[e];
    const int32_t kt = F->panelmap[t] - t + 1, mt = F->collen[t];
    const int32_t *Rt = F->rowlist[t];
    int32_t q = p;
    while (q < mt && Rt[q] <= l) ++q;
    if (done) wait_flag(done + t);
    fwd_rows<NR>(F->lval + F->panelbeg[t], Rt, t, kt, p, q, v);
    ops += uint64_t(q - p) * uint64_t(kt + 1) * NR;
  }
  fwd_diag<NR>(F->lval + F->panelbeg[s], s, k, v);
  return ops + uint64_t(k) * uint64_t(k) * NR;
}

// Backward step of panel f; with flags, the rows below are taken in groups
// of one owner panel each, waiting for the owner first.
template <int NR> uint64_t bwd_step(const cholfactor *F, int32_t f, double *done, vecs<NR> v) {
  const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
  const int32_t *R = F->rowlist[f];
  if (done)
    for (int32_t h = m - 1; h >= k;) {
      const int32_t owner = std::min(R[h], F->panelmap[R[h]]);
      wait_flag(done + owner);
      while (h >= k && R[h] >= owner) --h;
    }
  bwd_panel<NR>(F->lval + F->panelbeg[f], R, f, k, m, v);
  return (uint64_t(k) * uint64_t(m) + uint64_t(m)) * NR;
}

template <int NR> int forward_seq(cholfactor *F, vecs<NR> v, detclock *clock) {
  const int32_t n = F->dim;
  uint64_t ops = 0;
  if (n > 0 && F->panelmap[0] == n - 1) {
    ops += fwd_gather<NR>(F, 0, nullptr, v);
  } else {
    for (int32_t f = 0; f < n; f = F->panelmap[f] + 1) ops += fwd_scatter<NR>(F, f, n, v);
  }
  detclock_charge(clock, ops);
  return 0;
}

template <int NR> int backward_seq(cholfactor *F, vecs<NR> v, detclock *clock) {
  uint64_t ops = 0;
  for (int32_t l = F->dim - 1; l >= 0;) {
    const int32_t f = std::min(l, F->panelmap[l]);
    ops += bwd_step<NR>(F, f, nullptr, v);
    l = f - 1;
  }
  detclock_charge(clock, ops);
  return 0;
}

// One solve on the thread team: tasks handed out in order (forward from
// the first, backward from the last), ticks charged in that order.
template <int NR> struct solverun {
  cholengine *e;
  vecs<NR> v;
  int dir;  // +1 forward, -1 backward
  int32_t next;
  int32_t account;
  uint64_t *ticks;
  int32_t *state;
  detclock *caller;
};

template <int NR> struct solvejob {
  solverun<NR> *r;
  cholblock *b;
};

template <int NR> void charge_solve(solverun<NR> *r) {
  const int32_t nt = r->e->ntasks;
  while (r->account >= 0 && r->account < nt && r->state[r->account] == 1) {
    std::atomic_ref<uint64_t>(r->caller->count)
        .fetch_add(r->ticks[r->account] / uint64_t(r->e->nthreads), std::memory_order_relaxed);
    r->account += r->dir;
  }
}

template <int NR> void solve_worker(mtmember *, void *data) {
  auto *j = static_cast<solvejob<NR> *>(data);
  solverun<NR> *r = j->r;
  cholengine *e = r->e;
  cholfactor *F = e->factor;
  auto &mx = *static_cast<std::mutex *>(e->mutex);
  int32_t last = -1;
  uint64_t t0 = 0;
  for (;;) {
    int32_t i;
    {
      std::lock_guard<std::mutex> g(mx);
      if (last >= 0) {
        r->ticks[last] += count_of(j->b->clock) - t0;
        r->state[last] = 1;
        if (r->account == last) charge_solve(r);
      }
      i = r->next;
      if (i >= 0 && i < e->ntasks) r->next += r->dir;
    }
    if (i < 0 || i >= e->ntasks) break;
    t0 = count_of(j->b->clock);
    const int32_t first = F->taskfirst[i], end = F->taskend[i];
    uint64_t ops = 0;
    if (r->dir > 0) {
      if (end == F->panelmap[first] + 1) {
        ops += fwd_gather<NR>(F, first, F->paneldone, r->v);
        flag_store(F->paneldone + first, 1.0);
      } else {
        for (int32_t g = first; g < end; g = F->panelmap[g] + 1) {
          ops += fwd_scatter<NR>(F, g, end, r->v);
          flag_store(F->paneldone + g, 1.0);
        }
      }
    } else {
      bool lastpanel = true;
      for (int32_t l = end - 1; l >= first;) {
        const int32_t g = std::min(l, F->panelmap[l]);
        ops += bwd_step<NR>(F, g, lastpanel ? F->paneldone : nullptr, r->v);
        flag_store(F->paneldone + g, 1.0);
        lastpanel = false;
        l = g - 1;
      }
    }
    detclock_charge(j->b->clock, ops);
    last = i;
  }
  std::lock_guard<std::mutex> g(mx);
  charge_solve(r);
}

// Out of core: the panels come through windows of the working storage,
// forward windows from the first panel, backward windows from the last.
template <int NR> int solve_ooc(cholfactor *F, vecs<NR> v, int dir, detclock *clock) {
  cholengine *e = F->engine;
  const int32_t n = F->dim;
  uint64_t ops = 0;
  int st = 0;
  if (dir > 0) {
    for (int32_t f = 0; f < n && st == 0; f = F->panelmap[f] + 1) {
      const double *P = chol_ooc_locate_panel(e, f, 0, 1, &st, clock);
      if (!P) break;
      const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
      fwd_diag<NR>(P, f, k, v);
      fwd_rows<NR>(P, F->rowlist[f], f, k, k, m, v);
      ops += (uint64_t(k) * uint64_t(m) + uint64_t(m)) * NR;
    }
  } else {
    for (int32_t l = n - 1; l >= 0 && st == 0;) {
      const int32_t f = std::min(l, F->panelmap[l]);
      const double *P = chol_ooc_locate_panel(e, f, 0, 2, &st, clock);
      if (!P) break;
      const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
      bwd_panel<NR>(P, F->rowlist[f], f, k, m, v);
      ops += (uint64_t(k) * uint64_t(m) + uint64_t(m)) * NR;
      l = f - 1;
    }
  }
  detclock_charge(clock, ops);
  return st;
}

template <int NR> int solve(cholfactor *F, vecs<NR> v, int dir, detclock *clock) {
  cholengine *e = F->engine;
  if (!clock) clock = util_detclock_default();
  if (e && e->oocstore) return solve_ooc<NR>(F, v, dir, clock);
  const bool team = e && e->nthreads > 1 && F->paneldone && F->taskfirst && e->ntasks > 0 &&
                    thr_team_spare(e->env) >= e->nthreads - 1;
  if (!team) return dir > 0 ? forward_seq<NR>(F, v, clock) : backward_seq<NR>(F, v, clock);
  const int32_t nt = e->ntasks;
  // Tick counts, task states and jobs, each block starting on 16 bytes.
  const size_t off1 = (size_t(nt) * 8 + 15) / 16 * 16, off2 = off1 + (size_t(nt) * 4 + 15) / 16 * 16;
  auto *mem = static_cast<char *>(mem_calloc(1, off2 + sizeof(solvejob<NR>) * size_t(e->nthreads)));
  if (!mem) return VNTERR_NO_MEMORY;
  solverun<NR> r{e,
                 v,
                 dir,
                 dir > 0 ? 0 : nt - 1,
                 dir > 0 ? 0 : nt - 1,
                 reinterpret_cast<uint64_t *>(mem),
                 reinterpret_cast<int32_t *>(mem + off1),
                 clock};
  auto *jobs = reinterpret_cast<solvejob<NR> *>(mem + off2);
  std::fill(F->paneldone, F->paneldone + F->dim, 0.0);
  for (int32_t t = 0; t < e->nthreads; ++t) {
    jobs[t] = solvejob<NR>{&r, &e->blocks[t]};
    e->jobs[t] = mtjob{solve_worker<NR>, &jobs[t]};
  }
  const int st = thr_parallel_for(e->env, e->nthreads, e->jobs);
  // Tasks no job charged yet, skipping unfinished ones.
  for (; r.account >= 0 && r.account < nt; r.account += dir)
    if (r.state[r.account] == 1)
      std::atomic_ref<uint64_t>(clock->count)
          .fetch_add(r.ticks[r.account] / uint64_t(e->nthreads), std::memory_order_relaxed);
  mem_free(&mem);
  return st;
}

}  // namespace

int chol_forward_solve(cholfactor *F, double *x, detclock *clock) { return solve<1>(F, {{x}}, +1, clock); }
int chol_forward_solve2(cholfactor *F, double *x, double *x2, detclock *clock) {
  return solve<2>(F, {{x, x2}}, +1, clock);
}
int chol_backward_solve(cholfactor *F, double *x, detclock *clock) { return solve<1>(F, {{x}}, -1, clock); }
int chol_backward_solve2(cholfactor *F, double *x, double *x2, detclock *clock) {
  return solve<2>(F, {{x, x2}}, -1, clock);
}
