// Nucleus elimination: Markowitz search with threshold pivoting over the
// count buckets, one elimination step per pivot.
#include <algorithm>
#include <cmath>

#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_scatter.h"
#include "factor/lu_nucleus.h"

namespace {

// A prev of -1 marks the first node of a list, which is how unlink_from knows to move the head
// instead of a neighbour.
inline void link_head(int id, bucketnode *nodes, int *heads, int h) {
  const int first = heads[h];
  nodes[id].next = first;
  nodes[id].prev = -1;
  if (first >= 0) nodes[first].prev = id;
  heads[h] = id;
}

// h must be the list that holds the node now, or removing a first node would overwrite the wrong
// head. The node's own links stay stale until it is linked again.
inline void unlink_from(int id, bucketnode *nodes, int *heads, int h) {
  bucketnode &b = nodes[id];
  if (b.prev < 0)
    heads[h] = b.next;
  else
    nodes[b.prev].next = b.next;
  if (b.next >= 0) nodes[b.next].prev = b.prev;
}

// Moves line id out of the bucket of count cnt into the reject list.
inline void reject(int id, int cnt, bucketnode *nodes, int *heads, int rej) {
  unlink_from(id, nodes, heads, cnt);
  lu_bucket_reject_line(id, nodes, heads, rej);
}

// Rejected lines that are still active go back to the bucket of their count.
inline int64_t restore_rejected(bucketnode *nodes, int *heads, int rej, const int *counts, const int *done) {
  // The list is detached first, and next is read before link_head overwrites it. Lines already
  // pivoted are dropped; the others go to the bucket of their current count, not the one they were
  // rejected from.
  int64_t visited = 0;
  int x = heads[rej];
  heads[rej] = -1;
  while (x >= 0) {
    const int next = nodes[x].next;
    ++visited;
    if (!done[x]) {
      nodes[x].index = x;
      link_head(x, nodes, heads, counts[x]);
    }
    x = next;
  }
  return visited;
}

struct pivot_choice {
  int r = -1, c = -1;
  // A position in the row file, valid only until the rows are moved.
  int64_t at = -1;  // slot of the pivot in row r
};

// Slot of list position c in row r (it is there).
template <class V, class P> inline P find_in_row(const lufactor<V, P> *f, int r, int c, uint64_t *ticks) {
  const P at = find_present_int(f->rowfile_index, f->row_start[r], P(f->row_start[r] + f->row_count[r]), c);
  *ticks += uint64_t(at - f->row_start[r] + 1);
  return at;
}

// Markowitz search with threshold u. Returns 0 with a pivot or 1256.
template <class V, class P> int search(lu_kernel<V, P> *k, double u, double tol, pivot_choice *pc, uint64_t *ticks) {
  // Singletons come first because they cost no fill: a lone column entry has no other row to
  // update, and a lone row entry has nothing to add to other rows. They are tested against tol
  // alone, without the relative threshold u. Lines that offer no pivot go to the reject list, so
  // later searches don't scan them again until they are put back.
  lufactor<V, P> *f = k->f;
  const int rej = lu_bucket_reject(k->n);
  uint64_t tried_c = 0, tried_r = 0;
  // (a) Column singletons.
  for (int x = k->chead[1]; x >= 0;) {
    // Saved now because reject relinks the node into another list.
    const int next = k->cnode[x].next;
    const int r = k->colfile[k->colstart[x]];
    const P at = find_in_row(f, r, x, ticks);
    if (lu_mag(f->rowfile_value[at]) > tol) {
      *pc = {r, x, int64_t(at)};
      return 0;
    }
    reject(x, 1, k->cnode, k->chead, rej);
    ++tried_c;
    x = next;
  }
  // (b) Row singletons.
  for (int x = k->rhead[1]; x >= 0;) {
    const int next = k->rnode[x].next;
    const P at = f->row_start[x];
    if (lu_mag(f->rowfile_value[at]) > tol) {
      *pc = {x, f->rowfile_index[at], int64_t(at)};
      *ticks += 2 * tried_c + 1;
      return 0;
    }
    reject(x, 1, k->rnode, k->rhead, rej);
    ++tried_r;
    x = next;
  }
  *ticks += 2 * tried_c + 6 * tried_r + 2;
  // (c) Lines of count 2 and more. Every count a line can have is walked,
  // and a best pivot in hand when the counts run out is taken.
  double S = 1e75, R = 0;
  // Lines examined so far; S stays at 1e75 until a pivot is found.
  int E = 0;
  const int J = k->n;
  for (int j = 2; j <= J; ++j) {
    for (int kind = 0; kind < 2; ++kind) {
      const bool col = kind == 0;
      bucketnode *nodes = col ? k->cnode : k->rnode;
      int *heads = col ? k->chead : k->rhead;
      for (int x = heads[j]; x >= 0;) {
        const int next = nodes[x].next;
        bool cand = false;
        auto consider = [&](int r, int c, P at, double M) {
          const double a = lu_mag(f->rowfile_value[at]);
          // Relies on the largest entry standing first in each active row. With u = 0.1 and a
          // first entry of size 5, an entry of 0.4 is refused and one of 0.6 passes.
          const double g = lu_mag(f->rowfile_value[f->row_start[r]]);
          if (u * g > a) return;
          // M bounds the fill as (row count - 1) * (column count - 1), so a row of 4 and a column
          // of 3 give 6. On equal M the larger entry wins.
          if (M < S || (M == S && a > R)) {
            if (a >= tol) {
              S = M;
              R = a;
              *pc = {r, c, int64_t(at)};
              cand = true;
            }
          } else {
            // An entry that passes the threshold but is no better still keeps its line in the
            // bucket; it may be the best choice at a later step.
            cand = true;
          }
        };
        if (col) {
          const P cs = k->colstart[x];
          for (int e = 0; e < j; ++e) {
            const int r = k->colfile[cs + e];
            const P at = find_in_row(f, r, x, ticks);
            consider(r, x, at, double(f->row_count[r] - 1) * double(j - 1));
          }
        } else {
          const P s = f->row_start[x];
          for (P at = s; at < s + j; ++at) {
            const int c = f->rowfile_index[at];
            consider(x, c, at, double(k->pcount[c] - 1) * double(j - 1));
          }
        }
        *ticks += 4 * uint64_t(j) + 1;
        if (!cand) reject(x, j, nodes, heads, rej);
        ++E;
        const double jj = double(j);
        // Shorter lines have been walked already, so columns of count j can't beat (j - 1)^2 and
        // rows of count j can't beat j * (j - 1): for j = 3 that is 4 and 6. The search also
        // settles for the pivot in hand once two lines have been examined.
        if ((col && (jj - 1) * (jj - 1) >= S) || (!col && jj * (jj - 1) >= S) || (E >= 2 && S < 1e75)) return 0;
        x = next;
      }
      *ticks += 1;
    }
  }
  *ticks += uint64_t(J < 2 ? 1 : J - 1);
  return S < 1e75 ? 0 : LU_SINGULAR;
}

}  // namespace

// Each pass picks a pivot, reserves its L column, takes the affected lines out of the buckets,
// turns the pivot row into a U row, updates the other rows and files the changed lines again. The
// loop also ends with status 0 when the active part becomes dense enough and dense_allowed is set,
// so k->npiv tells how far it got.
template <class V, class P>
int lu_nucleus_eliminate(lu_kernel<V, P> *k, vntenv *env, lu_lpview *lp, double u, double tol, V *dense,
                         bool dense_allowed, int64_t *net_fill) {
  lufactor<V, P> *f = k->f;
  const int m = f->m, t = k->n;
  const int rej = lu_bucket_reject(t);
  *net_fill = 0;
  for (int j = 0; j < t; ++j) k->colmark[j] = 0;
  int F = k->npiv;
  const int F0 = F;
  const int64_t active0 = k->active;
  const bool abort_checks = env && param_get_intval(env, PRM_LU_ABORT_CHECKS) == 1;
  // Leaves at once with the pivots completed so far; the end processing is skipped, so rejected
  // lines stay on their lists.
  auto early = [&](int st) {
    k->npiv = F;
    detclock_charge(k->clock, uint64_t(t / 2) + 1);
    return st;
  };
  int status = 0;
  while (F < m && F < k->count) {
    // 1. Abort check.
    if (abort_checks) {
      const int st = env_check_abort(env);
      if (st) return early(st);
    }
    // 2. Dense switch.
    if (dense_allowed && double(k->active) > f->dense_threshold * double(m - F) * double(m - F) + 1e-10) break;
    // 3. Pivot search.
    pivot_choice pc;
    uint64_t sticks = 0;
    const int st = search(k, u, tol, &pc, &sticks);
    detclock_charge(k->clock, sticks);
    if (st) return early(st);
    const int r = pc.r, c = pc.c;
    P at = P(pc.at);
    // 4. Records.
    f->pivot_col[F] = c;
    f->pivot_row[F] = r;
    k->pdone[c] = 1;
    k->rdone[r] = 1;
    // 5. Room for the L column.
    f->lcol_start[F] = k->lowmark - k->pcount[c] + 2;
    if (f->lcol_start[F] < k->rowend) {
      // Compaction moves the row but keeps the order of its entries, so the offset finds the pivot
      // again.
      const P off = at - f->row_start[r];
      lu_compress_row_file(f->row_start, f->row_count, f->rowfile_index, &k->rowend, f->rowfile_value, k->clock);
      at = f->row_start[r] + off;
      if (f->lcol_start[F] < k->rowend) {
        // Only the shortfall left after compaction is requested; the same test is repeated below
        // to see whether the room was gained.
        lu_grow_rowfile(&f->rowfile_capacity, &k->lowmark, F, &f->rowfile_index, &f->rowfile_value, &f->l_index,
                        &f->l_value, f->lcol_start, P(k->rowend - f->lcol_start[F]), &lp->rowfile_growth, k->clock);
        f->rowfile_room = f->rowfile_capacity;
      }
      if (f->lcol_start[F] < k->rowend) return early(LU_NO_MEMORY);
    }
    // 6.
    const V inv = V(1) / f->rowfile_value[at];
    f->inv_pivot[F] = inv;
    // 7. Leave the buckets.
    const P cs = k->colstart[c];
    // A line is found in the buckets through its count, so the rows of column c, row r among them,
    // and the columns of row r must leave before any of these counts change.
    lu_bucket_remove(int64_t(cs), int64_t(cs) + k->pcount[c], f->row_count, k->colfile, k->rnode, k->rhead, k->clock);
    const P s = f->row_start[r];
    const int O = f->row_count[r] - 1;  // length of the U row
    lu_bucket_remove(int64_t(s), int64_t(s) + O + 1, k->pcount, f->rowfile_index, k->cnode, k->chead, k->clock);
    f->row_count[r] = O;
    // 8. The pivot entry leaves row r.
    f->rowfile_index[at] = f->rowfile_index[s + O];
    f->rowfile_value[at] = f->rowfile_value[s + O];
    f->rowfile_index[s + O] = -1;
    if (O == 0) f->rowfile_index[s - 1] = -1;
    // 9.
    k->active -= k->pcount[c] + O;
    f->elimination_work += double(k->pcount[c] + O);
    // 10. U row.
    uint64_t uticks = 11 * uint64_t(O) + 1;
    for (P i = s; i < s + O; ++i) {
      const int q = f->rowfile_index[i];
      // dense receives the value before scaling, while the row file keeps it divided by the pivot.
      dense[q] = f->rowfile_value[i];
      f->rowfile_value[i] *= inv;
      k->colmark[q] = 1;
      const P qs = k->colstart[q];
      const P e = find_present_int(k->colfile, qs, P(qs + k->pcount[q]), r);
      uticks += uint64_t(e - qs + 1);
      // Row r leaves column q by swapping in the column's last entry, which keeps the active
      // entries contiguous.
      k->colfile[e] = k->colfile[qs + k->pcount[q] - 1];
      k->colfile[qs + k->pcount[q] - 1] = -1;
      --k->pcount[q];
    }
    detclock_charge(k->clock, uticks);
    // 11. Elimination step.
    lu_pivot_row<V, P> prow{O, s, s + O};
    status = lu_eliminate_pivot(k, r, c, inv, F, dense, &prow, net_fill, &lp->colfile_growth, &lp->rowfile_growth);
    if (status) {
      // The failed step counts as a pivot, and the break still runs the end processing before the
      // status is returned.
      ++F;
      break;
    }
    // 12. Rows of the new L column back into their buckets.
    {
      const P ls = f->lcol_start[F];
      // pcount[c] still includes the pivot, so the L column is one shorter.
      const P le = ls + k->pcount[c] - 1;
      if (k->rhead[rej] >= 0)
        lu_bucket_reinsert(int64_t(ls), int64_t(le), f->row_count, f->l_index, k->rnode, k->rhead, rej, 'r', k->clock);
      else
        lu_bucket_insert(int64_t(ls), int64_t(le), f->row_count, f->l_index, k->rnode, k->rhead, k->clock);
    }
    // 13. Pivot-row clean-up.
    const P us = f->row_start[r], ue = us + f->row_count[r];
    for (P i = us; i < ue; ++i) {
      const int q = f->rowfile_index[i];
      // colmark must be all zero again before the next step; a column that became empty also loses
      // its header slot.
      k->colmark[q] = 0;
      if (k->pcount[q] == 0) k->colfile[k->colstart[q] - 1] = -1;
    }
    // 14. Columns of the U row back into their buckets.
    if (k->chead[rej] >= 0)
      lu_bucket_reinsert(int64_t(us), int64_t(ue), k->pcount, f->rowfile_index, k->cnode, k->chead, rej, 'c', k->clock);
    else
      lu_bucket_insert(int64_t(us), int64_t(ue), k->pcount, f->rowfile_index, k->cnode, k->chead, k->clock);
    // 15.
    ++F;
  }
  // End processing: rejected active lines return to their count buckets.
  uint64_t ticks = 3 * uint64_t(active0) + uint64_t(t / 2) + 17 * uint64_t(F - F0) + 2;
  for (int kind = 0; kind < 2; ++kind) {
    const bool col = kind == 0;
    int *heads = col ? k->chead : k->rhead;
    if (heads[rej] < 0) continue;
    // Puts rejected lines back for whatever follows the loop, while pdone and rdone keep finished
    // ones out.
    const int64_t v = restore_rejected(col ? k->cnode : k->rnode, heads, rej, col ? k->pcount : f->row_count,
                                       col ? k->pdone : k->rdone);
    ticks += 2 * uint64_t(v) + 1;
  }
  detclock_charge(k->clock, ticks);
  k->npiv = F;
  return status;
}

// The template body lives in this source file, so each variant has to be instantiated here for
// other files to link against it.
#define LU_NUCLEUS_INST(V, P)                                                                                  \
  template int lu_nucleus_eliminate<V, P>(lu_kernel<V, P> *, vntenv *, lu_lpview *, double, double, V *, bool, \
                                          int64_t *);
LU_FOR_EACH_VARIANT(LU_NUCLEUS_INST)
