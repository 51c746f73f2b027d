// Symbolic analysis of the augmented matrix: the graph of K and its
// ordering, the supernodal structure of the LDL' factor by element
// absorption, the supernode tree and the size figures.
#include "aug/aug_symb.h"

#include <climits>
#include <cstring>

#include "aug/aug_ldl.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "cholesky/chol_order.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"

namespace {

constexpr int32_t ELIMINATED = 2100000000;  // mark of an eliminated node, above every position stamp

// The Q pattern the pass uses: a general Q (diagonal-only Q adds no edges).
const qmatrix *q_pattern(const augview &v, int withq) {
  // Null makes both passes below skip their Q loops. A Q without column starts (qbeg null) is
  // treated like no Q at all.
  if (!withq || !v.q || v.q->diagonly || !v.q->qbeg) return nullptr;
  return v.q;
}

}  // namespace

// Turns K into adjacency lists, one per node, and lets chol_order_graph fill perm. A column node
// lists its off-diagonal Q neighbours, then its rows as n + i; a row node copies its columns from
// the row copy, so with m > 0 aug_build_row_copy has to run first. Each entry of A thus appears
// from both ends, as an undirected graph needs.
int aug_symb_order(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  const augview v = aug_view(lp);
  const int64_t N64 = int64_t(v.n) + v.m;
  if (N64 > INT32_MAX) return VNTERR_NO_MEMORY;
  const int32_t N = int32_t(N64), n = v.n, m = v.m;
  detclock *clock = env_clock(env);
  augsymb &s = work->symb;
  s.ntotal = N;
  // At least one entry, so that an empty problem does not request zero bytes and take a null
  // result for a failure.
  const size_t nv = size_t(N > 0 ? N : 1);
  int32_t *count = static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t)));
  int32_t **list = static_cast<int32_t **>(mem_calloc(nv, sizeof(int32_t *)));
  int32_t *stage = static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t)));
  int status = (count && list && stage) ? 0 : VNTERR_NO_MEMORY;
  uint64_t ticks = uint64_t(3 * N + 1);

  const qmatrix *qp = q_pattern(v, withq);
  for (int32_t j = 0; j < n; ++j) s.colflags[j] = 0;
  if (withq && v.q && v.q->diagonly && v.q->qdiag) {
    // A NaN counts as nonzero.
    for (int32_t j = 0; j < n && j < v.q->colcap; ++j)
      if (!(v.q->qdiag[j] == 0.0)) s.colflags[j] |= 1;
  }
  for (int32_t j = 0; j < n && status == 0; ++j) {
    const int64_t qc = (qp && j < v.ns && j < qp->colcap) ? qp->qcnt[j] : 0;
    const int64_t len = qc + (v.matend[j] - v.matbeg[j]);
    if (len > INT32_MAX) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    list[j] = static_cast<int32_t *>(mem_alloc(size_t(len > 0 ? len : 1) * sizeof(int32_t)));
    if (!list[j]) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    int32_t c = 0;
    for (int64_t p = 0; p < qc; ++p) {
      const int32_t r = qp->qind[qp->qbeg[j] + p];
      s.colflags[r] |= 1;
      // A diagonal entry sets the flag above but is no edge. The list can therefore end up shorter
      // than its allocation, and count[j] takes the length really used.
      if (r != j) list[j][c++] = r;
    }
    for (int64_t p = v.matbeg[j]; p < v.matend[j]; ++p) list[j][c++] = n + v.matind[p];
    count[j] = c;
    ticks += uint64_t(len + 1);
  }
  for (int32_t i = 0; i < m && status == 0; ++i) {
    const int64_t b = work->rowbeg[i], len = work->rowbeg[i + 1] - b;
    if (len > INT32_MAX) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    list[n + i] = static_cast<int32_t *>(mem_alloc(size_t(len > 0 ? len : 1) * sizeof(int32_t)));
    if (!list[n + i]) {
      status = VNTERR_NO_MEMORY;
      break;
    }
    if (len > 0) std::memcpy(list[n + i], work->rowcol + b, size_t(len) * sizeof(int32_t));
    count[n + i] = int32_t(len);
    ticks += uint64_t(len + 1);
  }
  if (status == 0) {
    // Rows, and the dense columns with them, are ordered last: a column is
    // dense when its entry count / 5 exceeds the average count (both integer
    // divisions).
    for (int32_t i = 0; i < m; ++i) stage[n + i] = 1;
    if (n > 0) {
      const int64_t avg = v.matend[n - 1] / n;
      // With an average of 4, a column of 25 entries gives 25 / 5 = 5 and moves to stage 1, while
      // one of 24 entries gives 4 and stays in stage 0.
      for (int32_t j = 0; j < n; ++j)
        if ((v.matend[j] - v.matbeg[j]) / 5 > avg) stage[j] = 1;
    }
    detclock_charge(clock, ticks);
    // Reset so that the charge at the end does not count the list building a second time.
    ticks = 0;
    int64_t cost = 0;
    // The elapsed-time lines count from the start of the ordering.
    status = chol_order_graph(env, N, count, list, 1, stage, util_time(env), 0, s.perm, nullptr, &cost);
  }
  if (list)
    for (int32_t k = 0; k < N; ++k) mem_free(&list[k]);
  mem_free(&list);
  mem_free(&count);
  mem_free(&stage);
  detclock_charge(clock, ticks);
  return status;
}

// Walks the positions in elimination order. The structure of a column of L is the union of its own
// entries in K and the lists of the supernodes linked under its position; it either joins the last
// supernode or opens a new one. Needs perm from aug_symb_order and the row copy. The array
// pointers are overwritten, so an earlier result has to go through aug_symb_free first.
int aug_symb_factor(vntenv *env, const vntlp *lp, augwork *work, int withq, int print) {
  const augview v = aug_view(lp);
  const int32_t n = v.n, m = v.m, N = n + m;
  detclock *clock = env_clock(env);
  augsymb &s = work->symb;
  s.ntotal = N;
  s.nsuper = 0;
  s.fillints = s.fillnz = s.fillops = 0.0;
  const size_t nv = size_t(N > 0 ? N : 1);
  int32_t *mark = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  int32_t *head = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  int32_t *gather = static_cast<int32_t *>(mem_alloc(nv * sizeof(int32_t)));
  s.snodesize = static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t)));
  s.snodewidth = static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t)));
  s.snodeof = static_cast<int32_t *>(mem_calloc(nv, sizeof(int32_t)));
  s.snodekinds = static_cast<augpivot **>(mem_calloc(nv, sizeof(augpivot *)));
  s.snoderows = static_cast<int32_t **>(mem_calloc(nv, sizeof(int32_t *)));
  s.snodeblock = static_cast<double **>(mem_calloc(nv, sizeof(double *)));
  int status = (mark && head && gather && s.snodesize && s.snodewidth && s.snodeof && s.snodekinds && s.snoderows &&
                s.snodeblock)
                   ? 0
                   : VNTERR_NO_MEMORY;
  uint64_t ticks = 0;
  const qmatrix *qp = q_pattern(v, withq);
  if (status == 0) {
    for (int32_t k = 0; k < N; ++k) {
      mark[k] = -1;
      // head has two uses: head[k] starts the list of supernodes waiting for position k, and
      // head[c] links supernode c to the next one in its list. A supernode number never exceeds
      // the current position, so its slot belongs to a position whose list has already been
      // walked.
      head[k] = -1;
      s.iperm[s.perm[k]] = k;
    }
    ticks += uint64_t(3 * N);
  }
  for (int32_t k = 0; k < N && status == 0; ++k) {
    const int32_t p = s.perm[k];
    int32_t cnt = 0;
    auto add = [&](int32_t node) {
      // Stamp k means already gathered for this position, and ELIMINATED lies above k, so this one
      // comparison drops duplicates and eliminated nodes alike.
      if (mark[node] < k) {
        mark[node] = k;
        gather[cnt++] = node;
      }
    };
    // The pivot goes in first, so gather[0] is the pivot node if the list becomes a new supernode.
    add(p);
    if (p < n) {
      if (qp && p < v.ns && p < qp->colcap) {
        const int64_t b = qp->qbeg[p];
        for (int32_t t = 0; t < qp->qcnt[p]; ++t) add(qp->qind[b + t]);
        ticks += uint64_t(qp->qcnt[p]);
      }
      for (int64_t t = v.matbeg[p]; t < v.matend[p]; ++t) add(n + v.matind[t]);
      ticks += uint64_t(v.matend[p] - v.matbeg[p]);
    } else {
      const int32_t i = p - n;
      for (int64_t t = work->rowbeg[i]; t < work->rowbeg[i + 1]; ++t) add(work->rowcol[t]);
      ticks += uint64_t(work->rowbeg[i + 1] - work->rowbeg[i]);
    }
    // Absorb the children of this position.
    for (int32_t c = head[k]; c != -1; c = head[c]) {
      const int32_t *rows = s.snoderows[c];
      // A child's list still starts with its own pivots; add skips them by their mark.
      for (int32_t t = 0; t < s.snodesize[c]; ++t) add(rows[t]);
      ticks += uint64_t(s.snodesize[c]);
    }
    // Set only after the gathering, because add(p) would otherwise drop the pivot itself. From
    // here on no later column takes p into its structure.
    mark[p] = ELIMINATED;
    int32_t sn = -1;
    if (s.nsuper > 0) {
      const int32_t last = s.nsuper - 1;
      const int32_t w = s.snodewidth[last], sz = s.snodesize[last];
      // If p lies below the pivots of the last supernode, that supernode was linked under k and
      // its remaining nodes were all gathered above. Equal counts then mean equal structures, and
      // p can join. For example, size 5 and width 2 leave 3 nodes; if p gathers exactly 3, the
      // width becomes 3 and the size stays 5.
      if (cnt == sz - w) {
        int32_t *rows = s.snoderows[last];
        for (int32_t t = w; t < sz; ++t) {
          if (rows[t] == p) {
            // The swap keeps the pivots as a prefix of the list in elimination order, which the
            // tree and size loops below rely on.
            rows[t] = rows[w];
            rows[w] = p;
            s.snodewidth[last] = w + 1;
            sn = last;
            break;
          }
        }
        ticks += uint64_t(sz - w);
      }
    }
    if (sn < 0) {
      sn = s.nsuper;
      int32_t *rows = static_cast<int32_t *>(mem_alloc(size_t(cnt) * sizeof(int32_t)));
      if (!rows) {
        status = VNTERR_NO_MEMORY;
        break;
      }
      std::memcpy(rows, gather, size_t(cnt) * sizeof(int32_t));
      s.snoderows[sn] = rows;
      s.snodesize[sn] = cnt;
      s.snodewidth[sn] = 1;
      // Raised only once the list is stored, so that after a failed allocation aug_symb_free still
      // walks exactly the lists that exist.
      s.nsuper = sn + 1;
      ticks += uint64_t(cnt);
    }
    // Link the supernode under the first position of its structure that is
    // not eliminated yet.
    int32_t q = INT32_MAX;
    const int32_t *rows = s.snoderows[sn];
    for (int32_t t = s.snodewidth[sn]; t < s.snodesize[sn]; ++t)
      if (mark[rows[t]] != ELIMINATED && s.iperm[rows[t]] < q) q = s.iperm[rows[t]];
    ticks += uint64_t(s.snodesize[sn]);
    // Without a remaining position the supernode is a root and joins no list. A supernode that has
    // just grown is linked anew; its old link was in the list of position k, which is already used
    // up.
    if (q != INT32_MAX) {
      head[sn] = head[q];
      head[q] = sn;
    }
  }
  if (status == 0) {
    const int32_t ns = s.nsuper;
    // The widths are final now, and the pivot prefixes of all lists together hold each node
    // exactly once.
    for (int32_t u = 0; u < ns; ++u)
      for (int32_t t = 0; t < s.snodewidth[u]; ++t) s.snodeof[s.snoderows[u][t]] = u;
    const size_t nt = size_t(ns > 0 ? ns : 1);
    s.sparent = static_cast<int32_t *>(mem_alloc(nt * sizeof(int32_t)));
    s.sfirstchild = static_cast<int32_t *>(mem_alloc(nt * sizeof(int32_t)));
    s.snextsibling = static_cast<int32_t *>(mem_alloc(nt * sizeof(int32_t)));
    if (!s.sparent || !s.sfirstchild || !s.snextsibling) status = VNTERR_NO_MEMORY;
    for (int32_t u = 0; u < ns && status == 0; ++u) {
      s.sfirstchild[u] = -1;
      s.snextsibling[u] = -1;
    }
    for (int32_t u = 0; u < ns && status == 0; ++u) {
      // The parent is the lowest-numbered later supernode that eliminates a node of the list; ns
      // remains for a root.
      int32_t par = ns;
      for (int32_t t = s.snodewidth[u]; t < s.snodesize[u]; ++t) {
        const int32_t o = s.snodeof[s.snoderows[u][t]];
        if (o > u && o < par) par = o;
      }
      s.sparent[u] = par;
      if (par < ns) {
        s.snextsibling[u] = s.sfirstchild[par];
        s.sfirstchild[par] = u;
      }
      // In double, since the squares and sums can exceed 32 bits. Size 5 and width 2 add 3 to
      // fillints, 5 + 4 = 9 to fillnz and 25 + 16 = 41 to fillops.
      const double c = s.snodesize[u], w = s.snodewidth[u];
      s.fillints += c - w;
      for (int32_t h = 0; h < s.snodewidth[u]; ++h) {
        s.fillnz += c - h;
        s.fillops += (c - h) * (c - h);
      }
      ticks += uint64_t(s.snodesize[u] + s.snodewidth[u]);
    }
  }
  if (status == 0 && print && env && env->bar && env->bar->BARDISPLAY > 0) {
    msg_print(env->resch, "Summary statistics for factor of Augmented system:\n");
    msg_print(env->resch, "  Rows in Factor            = %lld\n", static_cast<long long>(N));
    msg_print(env->resch, "  Integer space required    = %.0f\n", s.fillints);
    msg_print(env->resch, "  Total non-zeros in factor = %.0f\n", s.fillnz);
    msg_print(env->resch, "  Total FP ops to factor    = %.0f\n", s.fillops);
  }
  mem_free(&mark);
  mem_free(&head);
  mem_free(&gather);
  detclock_charge(clock, ticks);
  (void)m;
  return status;
}

// The built-in factor goes first, while snodekinds, snodeblock and nsuper still describe it.
// nsuper also bounds the loop over the lists and enters the charge, so it is cleared last.
void aug_symb_free(augwork *work, detclock *clock) {
  aug_free_factor(work);  // the slots go with the structure
  augsymb &s = work->symb;
  if (s.snoderows)
    for (int32_t u = 0; u < s.nsuper; ++u) mem_free(&s.snoderows[u]);
  mem_free(&s.snodesize);
  mem_free(&s.snodekinds);
  mem_free(&s.snodewidth);
  mem_free(&s.snodeof);
  mem_free(&s.snoderows);
  mem_free(&s.snodeblock);
  mem_free(&s.sparent);
  mem_free(&s.sfirstchild);
  mem_free(&s.snextsibling);
  detclock_charge(clock, uint64_t(s.nsuper) + 1);
  s.nsuper = 0;
  s.fillints = s.fillnz = s.fillops = 0.0;
}
