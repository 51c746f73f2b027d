// Choice of the fill-reducing ordering: the adjacency graph of the matrix,
// one ordering trial, the automatic choice, and the routines that carry the
// permutation into the barrier's problem copy.
#include "cholesky/chol_order.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_symbolic.h"
#include "vanto/vanto.h"

void chol_free_graph(ordgraph *g) {
  if (g->list)
    for (int32_t v = 0; v < g->n; ++v) mem_free(&g->list[v]);
  mem_free(&g->list);
  mem_free(&g->count);
}

int chol_build_graph(int kind, const void *source, ordgraph *g, double *total, detclock *clock) {
  const cholconeview *cones = kind == CHOL_KIND_CONES ? static_cast<const cholconeview *>(source) : nullptr;
  const cholview *view = kind == CHOL_KIND_NORMAL ? static_cast<const cholview *>(source)
                         : cones                  ? &cones->base
                                                  : nullptr;
  const cholqpattern *q = kind == CHOL_KIND_Q ? static_cast<const cholqpattern *>(source) : nullptr;
  *g = ordgraph{};
  *total = 0.0;
  if (!view && !q) return VNTERR_NO_MEMORY;
  const int32_t n = view ? view->nrows : q->n;
  g->n = n;
  g->count = static_cast<int32_t *>(mem_calloc(size_t(n) + 1, sizeof(int32_t)));
  g->list = static_cast<int32_t **>(mem_calloc(size_t(std::max(n, 1)), sizeof(int32_t *)));
  int32_t *mark = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  int32_t *buf = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  int status = (g->count && g->list && mark && buf) ? 0 : VNTERR_NO_MEMORY;
  uint64_t ticks = 0;
  if (status == 0) {
    for (int32_t v = 0; v < n; ++v) mark[v] = -1;
    for (int32_t r = 0; r < n && status == 0; ++r) {
      int32_t c = 0;
      mark[r] = r;
      if (view) {
        for (int64_t e = view->rowbeg[r]; e < view->rowbeg[r + 1] && c < n - 1; ++e) {
          const int32_t col = view->rowcol[e];
          if (view->densemark && view->densemark[col]) continue;
          const chol_colpattern pat = chol_column_pattern(view, cones, col);
          for (int64_t p = 0; p < pat.count; ++p) {
            const int32_t i = pat.rows[p];
            if (mark[i] != r) {
              mark[i] = r;
              buf[c++] = i;
            }
          }
          ticks += uint64_t(pat.count);
        }
      } else {
        const int32_t col = q->collist[r];
        for (int64_t p = q->qbeg[col]; p < q->qbeg[col] + q->qcnt[col]; ++p) {
          const int32_t i = q->colpos[q->qind[p]];
          if (i >= 0 && mark[i] != r) {
            mark[i] = r;
            buf[c++] = i;
          }
        }
        ticks += uint64_t(q->qcnt[col]);
      }
      g->count[r] = c;
      *total += c;
      g->list[r] = static_cast<int32_t *>(mem_alloc(size_t(std::max(c, 1)) * sizeof(int32_t)));
      if (!g->list[r]) {
        status = VNTERR_NO_MEMORY;
        break;
      }
      std::memcpy(g->list[r], buf, size_t(c) * sizeof(int32_t));
      ticks += uint64_t(c);
    }
  }
  mem_free(&mark);
  mem_free(&buf);
  detclock_charge(clock, ticks);
  if (status != 0) chol_free_graph(g);
  return status;
}

namespace {

int order_trial_counted(vntenv *env, vntenv *printenv, const void *source, int method, int kind, int print,
                        double starttime, int32_t trial, int32_t *perm, int64_t *nnz, int64_t *bestcost,
                        int32_t *besttrial, mutexcond *mc) {
  ordgraph g;
  double total = 0.0;
  int status = chol_build_graph(kind, source, &g, &total, env_clock(env));
  if (status != 0) return status;
  const int32_t n = g.n;
  int32_t *level = static_cast<int32_t *>(mem_calloc(size_t(std::max(n, 1)), sizeof(int32_t)));
  int32_t *cand = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  if (!level || !cand) status = VNTERR_NO_MEMORY;
  if (nnz) *nnz = int64_t(total / 2 + n);
  if (status == 0 && print && printenv->bar->BARDISPLAY > 0) {
    msg_print(printenv->resch, "Number of nonzeros in lower triangle of %s = %.0f\n",
              kind == CHOL_KIND_NORMAL ? "A*A'" : "Q", total / 2);
    msg_flush_channel(printenv->resch);
  }
  if (status == 0) {
    int64_t cost = 0;
    status = chol_order_graph(env, n, g.count, g.list, method, level, starttime, trial, cand, nullptr, &cost);
    // The best cost and trial are read without the lock for a quick test;
    // they change only under it, where the test is repeated.
    std::atomic_ref<int64_t> best(*bestcost);
    std::atomic_ref<int32_t> btrial(*besttrial);
    auto better = [&] {
      const int64_t b = best.load(std::memory_order_relaxed);
      return cost < b || (cost == b && trial < btrial.load(std::memory_order_relaxed));
    };
    if (status == 0 && better()) {
      if (mc) pthread_mutex_lock(&mc->mutex);
      if (better()) {
        std::memcpy(perm, cand, size_t(n) * sizeof(int32_t));
        best.store(cost, std::memory_order_relaxed);
        btrial.store(trial, std::memory_order_relaxed);
      }
      if (mc) pthread_mutex_unlock(&mc->mutex);
    }
  }
  mem_free(&level);
  mem_free(&cand);
  chol_free_graph(&g);
  return status;
}

}  // namespace

int chol_order_trial(vntenv *env, vntenv *printenv, const void *source, int method, int kind, int print,
                     double starttime, int32_t trial, int32_t *perm, int64_t *nnz, int64_t *bestcost,
                     int32_t *besttrial, mutexcond *mc, uint64_t *work) {
  // The trial counts its work on a clock of its own, which starts at the
  // caller's count (so that tick limits read the same) and is charged to
  // the caller's afterwards: the difference is this trial's work alone,
  // whoever else charges the caller's clock meanwhile. Without a clock of
  // the caller's (the dummy) the work stays unknown: UINT64_MAX.
  if (work) *work = UINT64_MAX;
  detclock *const outer = env_clock(env);
  detclock *own = detclock_is_dummy(outer) ? nullptr : util_detclock_create(outer);
  if (own) env->ticks->current = own;
  const uint64_t startcount = own ? own->count : 0;
  const int status = order_trial_counted(env, printenv, source, method, kind, print, starttime, trial, perm, nnz,
                                         bestcost, besttrial, mc);
  if (own) {
    env->ticks->current = outer;
    const uint64_t done = (own->count - startcount) >> (unsigned(own->shift) & 63u);
    util_detclock_free(&own);
    detclock_charge(outer, done);
    if (work) *work = done;
  }
  return status;
}

namespace {

// Unsuccessful trials allowed for a cost ratio: one per 1000, at most 5.
int64_t trial_allowance(int64_t best, int64_t nnz) {
  const double q = std::trunc(double(best) / double(std::max<int64_t>(nnz, 1)));
  return std::min<int64_t>(5, int64_t(std::trunc(q / 1000.0)));
}

// Whether a batch of T more nested-dissection trials is worth its work,
// after `done` of them with `ticks` of work in all left the best cost at
// `best` (the sum of the squared column counts of the factor).
//
// The costs of trials with other seeds spread by about 4.5 % around their
// mean (netlib qap8, qap12, qap15, pilot, pilot87 and Kennington pds-06
// over 12 seeds), so after j trials the next one lowers the best by about
// 2.5 % / j of it (the expected drop of the least of j + 1 normal draws
// from the least of j). A cost unit of the factor takes about 1/80 of the
// time of a tick of the ordering (1/72 on netlib qap15 and qap12, 1/109 on
// dfl001, one thread), and the barrier factors about 20 times. The batch
// runs when the saving so expected over those factorizations exceeds the
// ticks it charges the caller: on T threads about one trial's, the mean of
// those done.
bool more_trials_pay(int64_t best, int64_t done, uint64_t ticks, int32_t T) {
  if (done <= 0 || ticks == UINT64_MAX) return false;
  double drop = 0.0;
  for (int64_t j = done; j < done + T; ++j) drop += 0.025 / double(j);
  const double saving = double(best) * drop * 20.0 / 80.0;
  return saving > double(ticks) / double(done);
}

}  // namespace

// Shared state of the parallel trials.
struct ordshared {
  int64_t nnz = 0;
  int64_t bestcost = INT64_MAX;
  int32_t besttrial = CHOL_SCORE_CAP;
  int32_t batch = 0;  // arrivals at the counter barriers
  int32_t stop = 0;
  int32_t trials = 0;
  int32_t batches = 0;
  uint64_t ticks = 0;  // work of the nested-dissection trials done (UINT64_MAX: unknown)
  mutexcond mc;
};

// One trial thread's record.
struct ordtrial {
  vntenv *child;
  vntenv *parent;
  detclock *clock;
  detclock *parentclock;
  const void *source;
  int32_t T;
  int32_t kind;
  double starttime;
  int32_t *perm;
  int64_t nnz;
  int32_t *batch;
  int32_t *stop;
  int64_t *bestcost;
  int64_t firstbest;  // the best cost before the first batch, taken at set-up
  int32_t *besttrial;
  int32_t index;
  mutexcond *mc;
  ordshared *shared;
  int status;
};

namespace {

// Waits (under the held mutex) until the counter reaches target; the last
// arrival wakes the others.
void counter_barrier(ordtrial *t, int64_t target) {
  ++*t->batch;
  if (*t->batch >= target) {
    pthread_cond_broadcast(&t->mc->cond);
  } else {
    while (*t->batch < target) pthread_cond_wait(&t->mc->cond, &t->mc->mutex);
  }
}

void charge_parent(ordtrial *t, uint64_t *last) {
  const uint64_t now = std::atomic_ref<uint64_t>(t->clock->count).load(std::memory_order_relaxed);
  const uint64_t adv = (now - *last) / uint64_t(t->T) + 1;
  std::atomic_ref<uint64_t>(t->parentclock->count).fetch_add(adv, std::memory_order_relaxed);
  *last = now;
}

}  // namespace

int chol_order_trial_worker(mtmember *member, ordtrial *t) {
  (void)member;
  detclock *saved = t->child->ticks->current;
  t->child->ticks->current = t->clock;
  const int64_t T = t->T;
  int32_t s = t->index + 1;
  int64_t r = 0, failures = 0;
  // The first batch's reference cost comes from the set-up, not from the
  // shared best: a thread that starts late would read a best cost another
  // thread's first trial already lowered, take another stop decision and
  // leave the others waiting at a barrier it never reaches.
  int64_t B = t->firstbest;
  int32_t stop = 0;
  uint64_t last = t->clock->count;
  int result = 0;
  while (!stop) {
    const int64_t m = trial_allowance(B, t->nnz);
    const int64_t a = (T + m - 1) / T;
    uint64_t w = 0;
    const int st = chol_order_trial(t->child, t->parent, t->source, 3, t->kind, 0, t->starttime, s, t->perm, nullptr,
                                    t->bestcost, t->besttrial, t->mc, &w);
    pthread_mutex_lock(&t->mc->mutex);
    charge_parent(t, &last);
    ++t->shared->trials;
    uint64_t &ticks = t->shared->ticks;
    ticks = (ticks == UINT64_MAX || w == UINT64_MAX) ? UINT64_MAX : ticks + w;
    counter_barrier(t, T + 2 * r * T);
    // Every trial of the batch is done: all threads see the same best cost
    // and work, and take the same decision (no thread adds to them before
    // all have passed the second barrier).
    const bool failed = double(*t->bestcost) > 0.9 * double(B);
    if (failed) ++failures;
    if (st != 0 || failures >= a || (r == 0 && failed)) stop = 1;
    if (!more_trials_pay(*t->bestcost, (r + 1) * T, ticks, int32_t(T))) stop = 1;
    if (st != 0) {
      *t->stop = 1;
      result = st;
    }
    pthread_mutex_unlock(&t->mc->mutex);
    pthread_mutex_lock(&t->mc->mutex);
    B = *t->bestcost;
    if (t->index == 0) ++t->shared->batches;
    counter_barrier(t, 2 * T + 2 * r * T);
    // A failed trial on any thread stops them all after this batch.
    if (*t->stop) stop = 1;
    pthread_mutex_unlock(&t->mc->mutex);
    ++r;
    s += int32_t(T);
  }
  pthread_mutex_lock(&t->mc->mutex);
  charge_parent(t, &last);
  pthread_mutex_unlock(&t->mc->mutex);
  t->child->ticks->current = saved;
  t->status = result;
  return result;
}

namespace {

void trial_job(mtmember *member, void *data) { chol_order_trial_worker(member, static_cast<ordtrial *>(data)); }

// Runs batches of T nested-dissection trials on T threads. 9031 when the
// team cannot run them all at once (nothing has run then).
int parallel_trials(vntenv *env, int kind, const void *source, int32_t T, double start, int32_t *perm, ordshared *sh) {
  uint64_t bytes = 0;
  if (!mem_sum_sizes(&bytes, {{sizeof(ordtrial), uint64_t(T)}, {sizeof(mtjob), uint64_t(T)}})) return VNTERR_NO_MEMORY;
  void *block = mem_calloc(1, size_t(bytes));
  if (!block) return VNTERR_NO_MEMORY;
  ordtrial *rec = static_cast<ordtrial *>(block);
  mtjob *jobs = reinterpret_cast<mtjob *>(static_cast<char *>(block) + sizeof(ordtrial) * size_t(T));
  int status = thr_mutex_cond_init(&sh->mc);
  const bool mcok = status == 0;
  detclock *parentclock = env_clock(env);
  for (int32_t i = 0; i < T && status == 0; ++i) {
    ordtrial &t = rec[i];
    t.child = env_clone_child(env, &status);
    if (status != 0) break;
    t.clock = util_detclock_create(parentclock);
    if (!t.clock) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    t.parent = env;
    t.parentclock = parentclock;
    t.source = source;
    t.T = T;
    t.kind = kind;
    t.starttime = i == 0 ? start : 1e75;
    t.perm = perm;
    t.nnz = sh->nnz;
    t.batch = &sh->batch;
    t.stop = &sh->stop;
    t.bestcost = &sh->bestcost;
    t.firstbest = sh->bestcost;
    t.besttrial = &sh->besttrial;
    t.index = i;
    t.mc = &sh->mc;
    t.shared = sh;
    jobs[i] = mtjob{trial_job, &t};
  }
  if (status == 0) {
    // A trial that fails only ends the trials (as in the serial loop): the
    // best permutation so far stands.
    status = thr_parallel_for(env, T, jobs);
  }
  if (mcok) thr_mutex_cond_destroy(&sh->mc);
  for (int32_t i = 0; i < T; ++i) {
    if (rec[i].clock) util_detclock_free(&rec[i].clock);
    if (rec[i].child) VNTfreeparenv(env, &rec[i].child);
  }
  mem_free_raw(block);
  return status;
}

}  // namespace

int chol_choose_ordering_kind(vntenv *env, int kind, const void *source, int32_t n, int32_t *perm, ordstats *stats,
                              int quiet) {
  if (stats) *stats = ordstats{};
  if (n <= 0) return 0;
  const barparams *bp = env->bar;
  const double start = util_time(env);
  const int order = bp->BARORDER;
  ordshared sh;
  const bool display = bp->BARDISPLAY > 0 && !quiet;
  int status = chol_order_trial(env, env, source, order == 0 ? 1 : order, kind, !quiet, start, 0, perm, &sh.nnz,
                                &sh.bestcost, &sh.besttrial, nullptr, nullptr);
  if (stats) stats->trials = 1;
  if (order == 0 && status == 0) {
    const int64_t first = sh.bestcost;
    const int64_t N = std::max<int64_t>(sh.nnz, 1);
    if (first / N <= 500) {
      if (display) msg_print(env->resch, "Using Approximate Minimum Degree ordering\n");
    } else {
      // The trial threads: ORDER_TRIAL_THREADS when set, else at most two of the
      // barrier's threads; never more than the team can run at once, so
      // the counter barriers of a batch always complete.
      int32_t T = bp->ORDER_TRIAL_THREADS > 0 ? int32_t(bp->ORDER_TRIAL_THREADS) : std::min(thr_count_barrier(env), 2);
      T = std::max(1, std::min(T, thr_team_size(env)));
      bool shown = true;
      int pst = ERR_MT_THREAD_COUNT;
      if (T >= 2) {
        pst = parallel_trials(env, kind, source, T, start, perm, &sh);
        if (stats) {
          stats->threads = T;
          stats->trials += sh.trials;
          stats->batches = sh.batches;
        }
        if (pst != 0 && pst != ERR_MT_THREAD_COUNT) {
          status = pst;
          shown = false;
        }
      }
      if (pst == ERR_MT_THREAD_COUNT) {
        // One thread (or a team too busy for T): trials in sequence.
        int64_t failures = 0;
        uint64_t ndticks = 0;
        for (int32_t k = 1;; ++k) {
          const int64_t B = sh.bestcost;
          const int64_t a = trial_allowance(B, N);
          uint64_t w = 0;
          const int st = chol_order_trial(env, env, source, 3, kind, 0, start, k, perm, nullptr, &sh.bestcost,
                                          &sh.besttrial, nullptr, &w);
          env_charge(env, 1);
          if (stats) {
            stats->threads = 1;
            ++stats->trials;
            ++stats->batches;
          }
          if (st != 0) break;
          const bool failed = double(sh.bestcost) > 0.9 * double(B);
          if (failed) ++failures;
          if (failures >= a || (k == 1 && failed)) break;
          ndticks = w == UINT64_MAX ? UINT64_MAX : ndticks + w;
          if (!more_trials_pay(sh.bestcost, k, ndticks, 1)) break;
        }
      }
      if (shown && display)
        msg_print(env->resch, sh.besttrial == 0 ? "Using Approximate Minimum Degree ordering\n"
                                                : "Using Nested Dissection ordering\n");
      if (stats) stats->besttrial = sh.besttrial;
    }
  }
  if (display) {
    static const char *const names[] = {"automatic", "approximate-min-degree", "approximate-min-fill",
                                        "nested dissection"};
    msg_print(env->resch, "Total time for %s ordering = %.2f sec.\n", names[std::clamp(order, 0, 3)],
              util_time(env) - start);
    msg_flush_channel(env->resch);
  }
  if (stats) stats->cost = sh.bestcost;
  return status;
}

int chol_choose_ordering(vntenv *env, const cholview *view, cholfactor *factor) {
  return chol_choose_ordering_kind(env, CHOL_KIND_NORMAL, view, view->nrows, factor->perm, nullptr);
}

int chol_choose_ordering_q(vntenv *env, const cholqpattern *q, int32_t *perm) {
  return chol_choose_ordering_kind(env, CHOL_KIND_Q, q, q->n, perm, nullptr);
}

namespace {

// The nonzeros of the cone matrix's factor (relaxed supernodes included)
// under perm, from a symbolic factorization on a record of its own; -1
// when it fails.
int64_t cone_factor_nonzeros(vntenv *env, const cholconeview *cones, const int32_t *perm) {
  const int32_t m = cones->base.nrows;
  cholfactor *t = nullptr;
  if (bar_create_factor(env, &t, m, m, 0, 1) != 0) return -1;
  std::copy(perm, perm + m, t->perm);
  const int st = chol_symbolic(env, t, m, m, CHOL_KIND_CONES, 0, cones);
  const int64_t nnz = st == 0 ? t->lnnz : -1;
  bar_free_factor(&t, env_clock(env));
  return nnz;
}

}  // namespace

int chol_choose_ordering_cones(vntenv *env, const cholconeview *cones, cholfactor *factor) {
  const int32_t m = cones->base.nrows;
  int st = chol_choose_ordering_kind(env, CHOL_KIND_CONES, cones, m, factor->perm, nullptr);
  if (st != 0 || m <= 0) return st;
  // The orderings are heuristics: the choice over the plain A·A' pattern
  // may still leave fewer nonzeros in the cone matrix's factor. Both
  // factors are counted and the smaller kept (ties to the cone ordering).
  std::vector<int32_t> plain(static_cast<size_t>(m));
  if (chol_choose_ordering_kind(env, CHOL_KIND_NORMAL, &cones->base, m, plain.data(), nullptr, 1) != 0) return 0;
  if (std::equal(plain.begin(), plain.end(), factor->perm)) return 0;
  const int64_t fcone = cone_factor_nonzeros(env, cones, factor->perm);
  const int64_t fplain = cone_factor_nonzeros(env, cones, plain.data());
  if (fcone >= 0 && fplain >= 0 && fplain < fcone) std::copy(plain.begin(), plain.end(), factor->perm);
  return 0;
}

int chol_permute_rows(const cholrows *rows, const int32_t *perm, int32_t *work, detclock *clock) {
  const int32_t m = rows->nrows;
  double *scratch = nullptr;
  if (rows->matval) {
    scratch = static_cast<double *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(double)));
    if (!scratch) return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i) work[perm[i]] = i;
  uint64_t ticks = uint64_t(m);
  for (int32_t j = 0; j < rows->ncols; ++j) {
    const int64_t b = rows->matbeg[j], e = rows->matend[j];
    if (rows->matval)
      for (int64_t p = b; p < e; ++p) scratch[work[rows->matind[p]]] = rows->matval[p];
    for (int64_t p = b; p < e; ++p) rows->matind[p] = work[rows->matind[p]];
    util_sort_int(e - b, rows->matind + b, clock);
    if (rows->matval)
      for (int64_t p = b; p < e; ++p) rows->matval[p] = scratch[rows->matind[p]];
    ticks += uint64_t(e - b) * 3;
  }
  // rhs and sense follow the cycles of the permutation: new entry i is old
  // entry perm[i].
  for (int32_t i = 0; i < m; ++i) {
    if (work[i] < 0) continue;
    int32_t cur = i;
    const double r0 = rows->rhs ? rows->rhs[i] : 0.0;
    const char s0 = rows->sense ? rows->sense[i] : 0;
    for (;;) {
      const int32_t src = perm[cur];
      work[cur] = -1;
      if (src == i) {
        if (rows->rhs) rows->rhs[cur] = r0;
        if (rows->sense) rows->sense[cur] = s0;
        break;
      }
      if (rows->rhs) rows->rhs[cur] = rows->rhs[src];
      if (rows->sense) rows->sense[cur] = rows->sense[src];
      cur = src;
    }
  }
  for (int32_t i = 0; i < m; ++i) work[i] = i;
  detclock_charge(clock, ticks + uint64_t(m) * 2);
  mem_free(&scratch);
  return 0;
}

void chol_permute_pointers(int32_t count, const int32_t *perm, void **arr, int32_t *work, detclock *clock) {
  detclock_charge(clock, uint64_t(std::max(count, 0)) * 2);
  if (!arr) return;
  for (int32_t i = 0; i < count; ++i) work[i] = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (work[i]) continue;
    void *first = arr[i];
    int32_t cur = i;
    for (;;) {
      work[cur] = 1;
      const int32_t src = perm[cur];
      if (src == i) {
        arr[cur] = first;
        break;
      }
      arr[cur] = arr[src];
      cur = src;
    }
  }
  for (int32_t i = 0; i < count; ++i) work[i] = i;
}

void chol_fill_dense_block(vntenv *env, int32_t nrows, const int64_t *matbeg, const int64_t *matend,
                           const int32_t *matind, const double *matval, int32_t count, const int32_t *list,
                           const int32_t *rowmap, int64_t *blockbeg, int32_t *blockind, double *blockval) {
  const int32_t rows = nrows + count;
  std::fill(blockbeg, blockbeg + rows + 1, 0);
  uint64_t ticks = uint64_t(rows);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t c = list[k];
    for (int64_t p = matbeg[c]; p < matend[c]; ++p) blockbeg[rowmap[matind[p]] + 1]++;
    ticks += uint64_t(matend[c] - matbeg[c]);
  }
  for (int32_t i = 0; i < rows; ++i) blockbeg[i + 1] += blockbeg[i];
  for (int32_t k = 0; k < count; ++k) {
    const int32_t c = list[k];
    for (int64_t p = matbeg[c]; p < matend[c]; ++p) {
      const int64_t at = blockbeg[rowmap[matind[p]]]++;
      blockind[at] = k;
      if (blockval) blockval[at] = matval ? matval[p] : 0.0;
    }
  }
  for (int32_t i = rows; i > 0; --i) blockbeg[i] = blockbeg[i - 1];
  blockbeg[0] = 0;
  env_charge(env, ticks * 2);
}
