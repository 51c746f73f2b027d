// Symbolic factorization of a permuted sparse symmetric pattern.
//
// Column V of L is the matrix column (rows below V in the new order) joined
// with the structures of the supernodes waiting on row V (those whose first
// row below themselves is V). Columns of one supernode share one sorted
// array; a supernode continues while each column's structure is the
// previous one's without its first entry.
#include "cholesky/chol_symbolic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"

namespace {

// Scratch arrays of one chol_symbolic run. The destructor releases them on each return path, so
// the early returns need no cleanup of their own. Arrays that must outlive the run belong in the
// factor record, not here.
struct symwork {
  int32_t *mark = nullptr;   // max(N, m)
  int32_t *buf = nullptr;    // structure buffer, N
  int32_t *pos = nullptr;    // position per supernode head, N
  int32_t *wait = nullptr;   // head of the waiting list per row, N
  int32_t *wnext = nullptr;  // next supernode in a waiting list, N
  int64_t *dbeg = nullptr;   // dense ordinals per new row (bordered form)
  int32_t *dind = nullptr;
  int32_t *amal[5] = {};
  ~symwork() {
    mem_free(&mark);
    mem_free(&buf);
    mem_free(&pos);
    mem_free(&wait);
    mem_free(&wnext);
    mem_free(&dbeg);
    mem_free(&dind);
    for (int32_t *&a : amal) mem_free(&a);
  }
};

// Asks for at least one element, so a count of zero still gives a real pointer and null can only
// mean that the allocation failed.
template <class T> bool alloc_n(T **p, int64_t n) {
  *p = static_cast<T *>(mem_alloc(size_t(std::max<int64_t>(n, 1)) * sizeof(T)));
  return *p != nullptr;
}

void print_summary(vntenv *env, int kind, const cholfactor *f, int32_t N, int32_t threads, double intspace, double nl,
                   double ops) {
  vntchannel *ch = env->resch;
  msg_print(ch, kind == CHOL_KIND_NORMAL ? "Summary statistics for Cholesky factor:\n"
                                         : "Summary statistics for factor of Q:\n");
  if (kind == CHOL_KIND_NORMAL && threads > 1) msg_print(ch, "  Threads                   = %d\n", threads);
  msg_print(ch, "  Rows in Factor            = %lld\n", static_cast<long long>(N));
  msg_print(ch, "  Integer space required    = %.0f\n", intspace);
  msg_print(ch, "  Total non-zeros in factor = %.0f\n", nl);
  msg_print(ch, "  Total FP ops to factor    = %.0f\n", ops);
  if (env->bar->BARDISPLAY >= 2) {
    // Supernodes by width.
    int64_t nsuper = 0;
    int32_t maxw = 0;
    // An entry map[j] >= j marks the first column of a supernode, since later columns point back
    // to a smaller index. A head 3 with map[3] = 5 has width 5 - 3 + 1 = 3.
    for (int32_t j = 0; j < N; ++j)
      if (f->snodemap[j] >= j) maxw = std::max(maxw, f->snodemap[j] - j + 1);
    int64_t *byw = static_cast<int64_t *>(mem_calloc(size_t(maxw) + 1, sizeof(int64_t)));
    if (byw) {
      for (int32_t j = 0; j < N; ++j)
        if (f->snodemap[j] >= j) {
          byw[f->snodemap[j] - j + 1]++;
          nsuper++;
        }
      msg_print(ch, "L has %lld super-nodes.\n", static_cast<long long>(nsuper));
      msg_print(ch, "Histogram of super-node widths:\n");
      int32_t w = 0;
      // Each pass prints up to nine widths that occur, then resumes after the last one printed.
      // The loop ends when no used width is left.
      for (;;) {
        int32_t ws[9];
        int k = 0;
        for (int32_t x = w + 1; x <= maxw && k < 9; ++x)
          if (byw[x] > 0) ws[k++] = x;
        if (k == 0) break;
        msg_print(ch, "SupWidth:");
        for (int t = 0; t < k; ++t) msg_print(ch, "%7lld", static_cast<long long>(ws[t]));
        msg_print(ch, "\n");
        msg_print(ch, "  Number:");
        for (int t = 0; t < k; ++t) msg_print(ch, "%7lld", static_cast<long long>(byw[ws[t]]));
        msg_print(ch, "\n\n");
        w = ws[k - 1];
      }
      mem_free(&byw);
      env_charge(env, uint64_t(N) + uint64_t(maxw));
    }
  }
  msg_flush_channel(ch);
}

}  // namespace

int chol_symbolic_limits(vntenv *env, cholfactor *factor, double intspace, double nl) {
  // The negated comparison also rejects a NaN.
  if (!(intspace < 4294967296.0)) return VNTERR_NO_MEMORY;
  // 131072 is the number of 8-byte values in a megabyte, so a WORKMEM of 100 keeps factors of up
  // to 13107200 entries in memory.
  if (factor->oocwanted && nl <= env->gen->WORKMEM * 131072.0) factor->oocwanted = 0;
  const double cap = env->bar->CHOL_SIZE_LIMIT;
  // A cap of 1e75 or more counts as no limit.
  if (cap < 1e75 && nl > cap * 131072.0) return VNTERR_NO_MEMORY;
  return 0;
}

// Runs in three stages: a column sweep builds the structures, chol_amalgamate merges and renumbers
// them, and the totals are then taken from the changed counts to size the value storage and set up
// the engine.
int chol_symbolic(vntenv *env, cholfactor *f, int32_t m, int32_t N, int kind, int print, const void *source) {
  detclock *clock = env_clock(env);
  const cholconeview *cones = kind == CHOL_KIND_CONES ? static_cast<const cholconeview *>(source) : nullptr;
  const cholview *view = kind == CHOL_KIND_NORMAL ? static_cast<const cholview *>(source)
                         : cones                  ? &cones->base
                                                  : nullptr;
  const cholqpattern *q = kind == CHOL_KIND_Q ? static_cast<const cholqpattern *>(source) : nullptr;
  // Stops an unknown kind or a null source, so from here on exactly one of view and q is set.
  if (!view && !q) return VNTERR_NO_MEMORY;
  // With densekind 1, the k dense columns become a border: the last k rows and columns of the
  // factor, from R on. Otherwise k is 0 and R equals N.
  const int32_t k = (view && view->densekind == 1) ? view->densecount : 0;
  const int32_t R = N - k;
  int32_t *perm = f->perm, *iperm = f->iperm;
  int32_t **rowlist = f->rowlist;
  int32_t *cnt = f->collen, *map = f->snodemap;
  const int32_t mm = std::max(N, m);
  symwork w;
  if (!alloc_n(&w.mark, mm) || !alloc_n(&w.buf, N) || !alloc_n(&w.pos, N) || !alloc_n(&w.wait, N) ||
      !alloc_n(&w.wnext, N))
    return VNTERR_NO_MEMORY;
  // perm maps new to old and iperm old to new. A matrix row that gets no place in the order keeps
  // -1, which the sweep relies on to skip it.
  for (int32_t &a : std::span(iperm, size_t(std::max(m, 0)))) a = -1;
  for (int32_t i = 0; i < R; ++i) iperm[perm[i]] = i;
  for (int32_t i = R; i < N; ++i) perm[i] = iperm[i] = i;
  uint64_t ticks = uint64_t(mm);
  if (k > 0) {
    // Dense ordinals of each new row.
    const int32_t nr = view->nrows;
    if (!alloc_n(&w.dbeg, int64_t(N) + 1)) return VNTERR_NO_MEMORY;
    // Counting sort of the dense columns by new row. Counts go one slot up, so that the running
    // sum turns them into beginnings.
    std::fill(w.dbeg, w.dbeg + N + 1, 0);
    int64_t nz = 0;
    for (int32_t t = 0; t < k; ++t) {
      const int32_t c = view->denselist[t];
      for (int64_t p = view->matbeg[c]; p < view->matend[c]; ++p) w.dbeg[iperm[view->matind[p]] + 1]++;
      nz += view->matend[c] - view->matbeg[c];
    }
    for (int32_t i = 0; i < N; ++i) w.dbeg[i + 1] += w.dbeg[i];
    if (!alloc_n(&w.dind, nz)) return VNTERR_NO_MEMORY;
    for (int32_t t = 0; t < k; ++t) {
      const int32_t c = view->denselist[t];
      for (int64_t p = view->matbeg[c]; p < view->matend[c]; ++p) w.dind[w.dbeg[iperm[view->matind[p]]]++] = t;
    }
    // Filling has moved each beginning to its row's end, which is the next row's beginning, so a
    // shift by one restores them. Row counts 2, 0, 1 give 0 2 2 3, after filling 2 2 3 3, and
    // after the shift 0 2 2 3. The loop must run downwards or it would overwrite values it still
    // needs.
    for (int32_t i = N; i > 0; --i) w.dbeg[i] = w.dbeg[i - 1];
    w.dbeg[0] = 0;
    ticks += uint64_t(nz) * 2 + uint64_t(nr);
  }
  for (int32_t j = 0; j < N; ++j) {
    // Old pointers are overwritten, not freed, so arrays of an earlier structure must be released
    // before the call.
    rowlist[j] = nullptr;
    map[j] = 0;
    w.wait[j] = -1;
    w.pos[j] = 0;
  }
  for (int32_t i = 0; i < mm; ++i) w.mark[i] = i >= N ? 1 : 0;

  // mark is clear for all rows below N at the start of each pass. It keeps a row that comes from
  // several sources from entering buf twice.
  for (int32_t V = 0; V < N; ++V) {
    const int32_t S = N - V;
    int32_t c = 0;
    w.buf[c++] = V;
    w.mark[V] = 1;
    if (view && V < R) {
      const int32_t row = perm[V];
      for (int64_t e = view->rowbeg[row]; e < view->rowbeg[row + 1]; ++e) {
        const int32_t col = view->rowcol[e];
        // Marked dense columns are left out of the product pattern, as one of them would join all
        // its rows to each other.
        if (view->densemark && view->densemark[col]) continue;
        const chol_colpattern pat = chol_column_pattern(view, cones, col);
        for (int64_t p = 0; p < pat.count; ++p) {
          const int32_t r = iperm[pat.rows[p]];
          // The order of the tests matters: r > V rejects an iperm of -1 before it can index mark.
          if (r > V && !w.mark[r]) {
            w.mark[r] = 1;
            w.buf[c++] = r;
          }
        }
        ticks += uint64_t(pat.count);
      }
    } else if (q) {
      const int32_t col = q->collist[perm[V]];
      for (int64_t p = q->qbeg[col]; p < q->qbeg[col] + q->qcnt[col]; ++p) {
        const int32_t at = q->colpos[q->qind[p]];
        // A negative colpos means that the index has no column in this factor.
        if (at < 0) continue;
        const int32_t r = iperm[at];
        if (r >= V && !w.mark[r]) {
          w.mark[r] = 1;
          w.buf[c++] = r;
        }
      }
      ticks += uint64_t(q->qcnt[col]);
    }
    if (k > 0 && V < R) {
      for (int64_t p = w.dbeg[V]; p < w.dbeg[V + 1]; ++p) {
        // Dense column t is border row R + t, which lies below V because V < R.
        const int32_t r = R + w.dind[p];
        if (!w.mark[r]) {
          w.mark[r] = 1;
          w.buf[c++] = r;
        }
      }
    }
    // pos[h] indexes V itself in h's array, so the rows before it, h's own columns, are skipped. A
    // supernode that ends here need not wait again: its remaining rows are now part of V's
    // structure, which carries them on.
    for (int32_t h = w.wait[V]; h >= 0; h = w.wnext[h]) {
      const int32_t *arr = rowlist[h];
      for (int32_t x = w.pos[h]; x < cnt[h]; ++x) {
        const int32_t r = arr[x];
        if (!w.mark[r]) {
          w.mark[r] = 1;
          w.buf[c++] = r;
        }
      }
      ticks += uint64_t(cnt[h] - w.pos[h]);
    }
    // Comparing sizes is enough. As V is the first row below V-1, that supernode was waiting on V
    // and its rows were just merged, so equal size means equal sets. If column 4 has rows 4, 5, 8
    // and column 5 collects two rows, these must be 5 and 8. The buffer is then not stored and
    // needs no sorting.
    const bool cont = V > 0 && c + 1 == cnt[V - 1] && cnt[V - 1] > 1 && rowlist[V - 1][1] == V;
    if (!cont) util_sort_int(c, w.buf, clock);
    // Clearing just the collected rows keeps the cost in line with the column's length rather than
    // N.
    for (int32_t x = 0; x < c; ++x) w.mark[w.buf[x]] = 0;
    ticks += uint64_t(c) * 2;
    // Once a column reaches all S rows, elimination fills the later ones too, and border columns
    // are taken as full in any case. The last column has c = S = 1, so the sweep always leaves
    // through this branch.
    if (c == S || V >= R) {
      // Dense tail: every remaining column in one final supernode.
      int32_t *arr = nullptr;
      if (!alloc_n(&arr, S)) return VNTERR_NO_MEMORY;
      for (int32_t x = 0; x < S; ++x) arr[x] = V + x;
      rowlist[V] = arr;
      cnt[V] = S;
      map[V] = N - 1;
      for (int32_t j = V + 1; j < N; ++j) {
        map[j] = V;
        cnt[j] = cnt[j - 1] - 1;
        rowlist[j] = rowlist[j - 1] + 1;
      }
      ticks += uint64_t(S) * 2;
      break;
    }
    cnt[V] = c;
    int32_t h = V;
    if (cont) {
      // V-1 is either a later column, whose map names the head, or the head itself. With head 3
      // and V = 5, map[4] = 3 gives h = 3, then map[5] = 3 and map[3] = 5.
      h = map[V - 1] < V - 1 ? map[V - 1] : V - 1;
      map[V] = h;
      map[h] = V;
      // A pointer into the head's array, so only the head's pointer may be freed.
      rowlist[V] = rowlist[V - 1] + 1;
    } else {
      map[V] = V;
      int32_t *arr = nullptr;
      if (!alloc_n(&arr, c)) return VNTERR_NO_MEMORY;
      std::memcpy(arr, w.buf, size_t(c) * sizeof(int32_t));
      rowlist[V] = arr;
      w.pos[V] = 0;
    }
    // Steps to the first row after V. If there is one, h is queued there; reusing wnext[h] is fine
    // because the list of V has already been walked. At cnt[h] nothing lies below and h waits
    // nowhere.
    w.pos[h]++;
    if (w.pos[h] < cnt[h]) {
      const int32_t r = rowlist[h][w.pos[h]];
      w.wnext[h] = w.wait[r];
      w.wait[r] = h;
    }
  }
  detclock_charge(clock, ticks);

  for (int32_t *&a : w.amal)
    if (!alloc_n(&a, N)) return VNTERR_NO_MEMORY;
  int st = chol_amalgamate(N, rowlist, cnt, map, w.amal, perm, iperm, clock);
  if (st != 0) return st;

  // Totals.
  double nl = 0.0, intspace = 0.0, ops = 0.0;
  f->panelbeg[0] = 0;
  // A supernode with column counts 4, 3, 2 adds 9 to nl, 16 + 9 + 4 = 29 to ops, and just 4 to
  // intspace, as its columns share one index array. The values of column j start at panelbeg[j].
  for (int32_t j = 0; j < N; ++j) {
    const double c = cnt[j];
    nl += c;
    ops += c * c;
    if (map[j] >= j) intspace += c;
    f->panelbeg[j + 1] = f->panelbeg[j] + cnt[j];
  }
  // Must precede the cast, because converting a double outside the int64_t range is undefined.
  if (!(nl < 9223372036854775808.0)) return VNTERR_NO_MEMORY;
  f->lnnz = int64_t(nl);
  f->opcount = ops;
  if (double(f->lnnz) != nl) return VNTERR_NO_MEMORY;
  if (print && env->bar->BARDISPLAY > 0) print_summary(env, kind, f, N, view ? view->threads : 1, intspace, nl, ops);
  detclock_charge(clock, uint64_t(N));
  // Only the normal-equations factor is kept in files: the Q and cone
  // factors are read column by column from memory by their callers.
  if (kind != CHOL_KIND_NORMAL) f->oocwanted = 0;
  st = chol_symbolic_limits(env, f, intspace, nl);
  if (st != 0) return st;
  if (!f->oocwanted) {
    // Keeps the byte count, at 8 bytes an entry, within size_t.
    if (f->lnnz > int64_t(SIZE_MAX / 8)) return VNTERR_NO_MEMORY;
    // The old values go first, so that both blocks are never held together.
    mem_free(&f->lval);
    if (!alloc_n(&f->lval, f->lnnz)) return VNTERR_NO_MEMORY;
  }
  // A new structure needs a new engine.
  chol_free_engine(&f->engine, clock);
  // The view's pattern (the cone matrix's sparse columns) feeds the
  // engine's estimate of forming the matrix.
  if (view) return chol_setup_engine(env, view, f, view->densemark, std::max(view->threads, 1));
  return chol_setup_engine(env, nullptr, f, nullptr, f->nthreads);
}

// Q is square, so its dimension serves as both the row count and the factor size, and there is no
// border.
int chol_symbolic_q(vntenv *env, cholfactor *factor, const void *qpattern) {
  const int32_t n = static_cast<const cholqpattern *>(qpattern)->n;
  return chol_symbolic(env, factor, n, n, CHOL_KIND_Q, 1, qpattern);
}

int chol_symbolic_cones(vntenv *env, cholfactor *factor, const cholconeview *cones) {
  const int32_t m = cones->base.nrows;
  return chol_symbolic(env, factor, m, m, CHOL_KIND_CONES, 1, cones);
}
