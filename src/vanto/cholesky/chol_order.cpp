// Choice of the fill-reducing ordering: the adjacency graph of the matrix,
// one ordering trial, the automatic choice, and the routines that carry the
// permutation into the barrier's problem copy.
#include "cholesky/chol_order.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "cholesky/chol_factor.h"

void chol_free_graph(ordgraph *g) {
  if (g->list)
    for (int32_t v = 0; v < g->n; ++v) mem_free(&g->list[v]);
  mem_free(&g->list);
  mem_free(&g->count);
}

int chol_build_graph(int kind, const void *source, ordgraph *g, double *total, detclock *clock) {
  const cholview *view = kind == CHOL_KIND_NORMAL ? static_cast<const cholview *>(source) : nullptr;
  const cholqpattern *q = kind == CHOL_KIND_Q ? static_cast<const cholqpattern *>(source) : nullptr;
  *g = ordgraph{};
  *total = 0.0;
  if (!view && !q) return 1001;
  const int32_t n = view ? view->nrows : q->n;
  g->n = n;
  g->count = static_cast<int32_t *>(mem_calloc(size_t(n) + 1, sizeof(int32_t)));
  g->list = static_cast<int32_t **>(mem_calloc(size_t(std::max(n, 1)), sizeof(int32_t *)));
  int32_t *mark = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  int32_t *buf = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  int status = (g->count && g->list && mark && buf) ? 0 : 1001;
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
          for (int64_t p = view->matbeg[col]; p < view->matend[col]; ++p) {
            const int32_t i = view->matind[p];
            if (mark[i] != r) {
              mark[i] = r;
              buf[c++] = i;
            }
          }
          ticks += uint64_t(view->matend[col] - view->matbeg[col]);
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
        status = 1001;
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

int chol_order_trial(vntenv *env, vntenv *printenv, const void *source, int method, int kind, int print,
                     double starttime, int32_t trial, int32_t *perm, int64_t *nnz, int64_t *bestcost,
                     int32_t *besttrial) {
  ordgraph g;
  double total = 0.0;
  int status = chol_build_graph(kind, source, &g, &total, env_clock(env));
  if (status != 0) return status;
  const int32_t n = g.n;
  int32_t *level = static_cast<int32_t *>(mem_calloc(size_t(std::max(n, 1)), sizeof(int32_t)));
  int32_t *cand = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  if (!level || !cand) status = 1001;
  if (nnz) *nnz = int64_t(total / 2 + n);
  if (status == 0 && print && printenv->bar->BARDISPLAY > 0) {
    msg_print(printenv->resch, "Number of nonzeros in lower triangle of %s = %.0f\n",
              kind == CHOL_KIND_NORMAL ? "A*A'" : "Q", total / 2);
    msg_flush_channel(printenv->resch);
  }
  if (status == 0) {
    int64_t cost = 0;
    status = chol_order_graph(env, n, g.count, g.list, method, level, starttime, trial, cand, nullptr, &cost);
    if (status == 0 && (cost < *bestcost || (cost == *bestcost && trial < *besttrial))) {
      std::memcpy(perm, cand, size_t(n) * sizeof(int32_t));
      *bestcost = cost;
      *besttrial = trial;
    }
  }
  mem_free(&level);
  mem_free(&cand);
  chol_free_graph(&g);
  return status;
}

namespace {

int choose(vntenv *env, int kind, const void *source, int32_t n, int32_t *perm) {
  if (n <= 0) return 0;
  const barparams *bp = env->bar;
  const double start = util_time(env);
  const int order = bp->BARORDER;
  int64_t bestcost = INT64_MAX, nnz = 0;
  int32_t besttrial = CHOL_SCORE_CAP;
  const int status = chol_order_trial(env, env, source, order == 0 ? 1 : order, kind, 1, start, 0, perm, &nnz,
                                      &bestcost, &besttrial);
  if (order == 0 && status == 0 && bp->BARDISPLAY > 0) {
    // Nested-dissection trials for expensive factors (bestcost / nnz above
    // 500) join here with the dissection stage; until then the minimum
    // degree ordering stands.
    msg_print(env->resch, "Using Approximate Minimum Degree ordering\n");
  }
  if (bp->BARDISPLAY > 0) {
    static const char *const names[] = {"automatic", "approximate-min-degree", "approximate-min-fill",
                                        "nested dissection"};
    msg_print(env->resch, "Total time for %s ordering = %.2f sec.\n", names[std::clamp(order, 0, 3)],
              util_time(env) - start);
    msg_flush_channel(env->resch);
  }
  return status;
}

}  // namespace

int chol_choose_ordering(vntenv *env, const cholview *view, cholfactor *factor) {
  return choose(env, CHOL_KIND_NORMAL, view, view->nrows, factor->perm);
}

int chol_choose_ordering_q(vntenv *env, const cholqpattern *q, int32_t *perm) {
  return choose(env, CHOL_KIND_Q, q, q->n, perm);
}

int chol_permute_rows(const cholrows *rows, const int32_t *perm, int32_t *work, detclock *clock) {
  const int32_t m = rows->nrows;
  double *scratch = nullptr;
  if (rows->matval) {
    scratch = static_cast<double *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(double)));
    if (!scratch) return 1001;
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
