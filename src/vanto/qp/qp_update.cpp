// Q follows the problem: pending coefficient changes merged in, columns
// appended and deleted, and the invariant check used by the tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_store.h"

namespace {

// The largest of allocated, extended and structural column counts, at least 1, so arrays of this
// length reach the range columns and are never empty.
int32_t col_capacity(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return std::max({d->colspace, d->ncolsext, d->ncols, 1});
}

// The queue position is part of the sort key because std::sort is not stable: without it, two
// changes of the same coefficient could swap and the older value win.
struct pending {
  int32_t i, j;
  int64_t pos;
  double v;
};

}  // namespace

// Indices and values are stored as given; range checks and scaling wait for
// qp_merge_pending_entries. The qpdata record must exist beforehand, as a null one also returns
// VNTERR_NO_MEMORY.
int qp_queue_entries(vntlp *lp, int64_t count, const int32_t *rows, const int32_t *cols, const double *vals) {
  qpdata *r = lp->qp;
  if (!r) return VNTERR_NO_MEMORY;
  int64_t need = r->npend;
  for (int64_t k = 0; k < count; ++k) need += rows[k] == cols[k] ? 1 : 2;
  if (need > r->pendcap) {
    // Grows geometrically: 10 changes on an empty queue give 500 places; 10 more on a full queue
    // of 500 give 2 * 500 + 40 = 1040.
    const int64_t cap = std::max<int64_t>({500, 4 * count, 2 * r->pendcap + 4 * count, need});
    // Each enlarged array is stored at once, since the old pointer is dead after a successful
    // realloc. pendcap rises only when all three have grown, so a failure leaves the queue intact
    // at its old capacity.
    int32_t *pi = static_cast<int32_t *>(mem_realloc(r->pendi, size_t(cap) * sizeof(int32_t)));
    if (pi) r->pendi = pi;
    int32_t *pj = pi ? static_cast<int32_t *>(mem_realloc(r->pendj, size_t(cap) * sizeof(int32_t))) : nullptr;
    if (pj) r->pendj = pj;
    double *pv = pj ? static_cast<double *>(mem_realloc(r->pendv, size_t(cap) * sizeof(double))) : nullptr;
    if (!pv) return VNTERR_NO_MEMORY;
    r->pendv = pv;
    r->pendcap = cap;
  }
  for (int64_t k = 0; k < count; ++k) {
    r->pendi[r->npend] = rows[k], r->pendj[r->npend] = cols[k], r->pendv[r->npend++] = vals[k];
    // The mirrored entry carries the same value, which keeps Q stored whole after the merge.
    if (rows[k] != cols[k]) r->pendi[r->npend] = cols[k], r->pendj[r->npend] = rows[k], r->pendv[r->npend++] = vals[k];
  }
  return 0;
}

// Sorts the queue by column and row, then merges it with the stored entries into newly allocated
// arrays that replace the old ones. Even a diagonal-only Q comes out in general form, unless the
// rebuild at the end switches it back.
int qp_merge_pending_entries(vntenv *env, vntlp *lp) {
  qpdata *r = lp->qp;
  if (!r || r->npend == 0) return 0;
  const int64_t count = r->npend;
  r->npend = 0;  // the queue is emptied whatever happens below
  prob_invalidate(env, lp, CHANGE_QOBJ_COEF);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, C = col_capacity(lp);
  if (int st = qp_grow_q_capacity(lp, C, 0)) return st;
  qmatrix *q = r->qmat;
  const double *s = prob_is_scaled(lp) ? d->colscale : nullptr;
  // Later value wins: order by (column, row, queue position) and keep the
  // last of each pair.
  std::vector<pending> e;
  try {
    e.reserve(size_t(count));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int64_t k = 0; k < count; ++k) {
    const int32_t i = r->pendi[k], j = r->pendj[k];
    if (i < 0 || j < 0 || i >= n || j >= n) continue;  // a column deleted since
    double v = r->pendv[k];
    // Brings the caller's value into the scaled space. The product s[i] * s[j] is the same in
    // either order, so (i, j) and (j, i) remain bit-equal.
    if (s) v /= s[i] * s[j];
    e.push_back({i, j, k, v});
  }
  std::sort(e.begin(), e.end(), [](const pending &a, const pending &b) {
    return a.j != b.j ? a.j < b.j : a.i != b.i ? a.i < b.i : a.pos < b.pos;
  });
  // Compacts in place. A zero that wins is kept here: changes 3.0 and later 0.0 for one pair leave
  // the 0.0, which must still remove the stored entry below.
  size_t w = 0;
  for (size_t k = 0; k < e.size(); ++k) {
    if (w > 0 && e[w - 1].i == e[k].i && e[w - 1].j == e[k].j)
      e[w - 1] = e[k];
    else
      e[w++] = e[k];
  }
  e.resize(w);
  // Build the merged columns into fresh arrays: the stored entries of each
  // column with the pending ones merged in by row, zeros dropped.
  const int64_t stored = q->diagonly ? q->nqcols : q->qnnz;
  // An upper bound, since a pending entry that replaces a stored one is counted twice and zeros
  // are counted too.
  int64_t need = stored + int64_t(e.size());
  int64_t cap = q->diagonly ? 0 : q->qnzcap;
  if (need > cap) {
    const int64_t extra = param_get_intval(env, PRM_QP_GROWTH);
    // With the parameter at -1, a need of 100 entries gives (100 + 200) * 1.2 = 360 places. The
    // comparison comes before the cast because a double beyond the int64_t range has no defined
    // conversion.
    double grown = double(need + 200) * 1.2;
    int64_t g = extra == -1 ? (grown >= 9.2233720368547758e18 ? std::numeric_limits<int64_t>::max() : int64_t(grown))
                            : extra + need;
    cap = std::max(need, g);
  }
  int64_t *nbeg = static_cast<int64_t *>(mem_calloc(size_t(C), sizeof(int64_t)));
  int32_t *ncnt = static_cast<int32_t *>(mem_calloc(size_t(C), sizeof(int32_t)));
  int32_t *nind = static_cast<int32_t *>(mem_alloc(size_t(std::max<int64_t>(cap, 1)) * sizeof(int32_t)));
  double *nval = static_cast<double *>(mem_alloc(size_t(std::max<int64_t>(cap, 1)) * sizeof(double)));
  // The old entry arrays are still in place here, so a failed allocation loses the queued changes
  // but not the stored Q.
  if (!nbeg || !ncnt || !nind || !nval) {
    mem_free(&nbeg), mem_free(&ncnt), mem_free(&nind), mem_free(&nval);
    return VNTERR_NO_MEMORY;
  }
  int64_t pos = 0;
  size_t pe = 0;
  // Runs to C rather than n so that the unused places behind the last column get the end position
  // as their start and a count of zero.
  for (int32_t j = 0; j < C; ++j) {
    nbeg[j] = pos;
    if (j >= n) continue;
    // Stored entries of column j.
    const int32_t *si = nullptr;
    const double *sv = nullptr;
    int32_t sc = 0;
    int32_t drow = j;
    double dval = q->qdiag[j];
    // A diagonal-only column is presented as a list of at most one entry. dval is a copy, so
    // updating qdiag[j] during the merge does not alter the value being read.
    if (q->diagonly) {
      if (dval != 0.0 || std::isnan(dval)) si = &drow, sv = &dval, sc = 1;
    } else {
      si = q->qind + q->qbeg[j], sv = q->qval + q->qbeg[j], sc = q->qcnt[j];
    }
    int32_t a = 0;
    // A two-way merge by ascending row; pe moves on across columns because e is sorted by column.
    // Stored rows 1, 3 with pending row 2 = 5.0 and row 3 = 0.0 give rows 1, 2. On equal rows the
    // pending entry is taken first, so that it can skip the stored one.
    while (a < sc || (pe < e.size() && e[pe].j == j)) {
      const bool takep = pe < e.size() && e[pe].j == j && (a >= sc || e[pe].i <= si[a]);
      int32_t row;
      double v;
      if (takep) {
        row = e[pe].i, v = e[pe].v;
        if (a < sc && si[a] == row) ++a;  // the pending value replaces the stored one
        ++pe;
      } else {
        row = si[a], v = sv[a], ++a;
      }
      if (v == 0.0) {
        // A removed diagonal leaves no entry that would refresh qdiag, so it is cleared here.
        if (row == j) q->qdiag[j] = 0.0;
        continue;
      }
      nind[pos] = row, nval[pos] = v, ++pos;
      if (row == j) q->qdiag[j] = v;
    }
    ncnt[j] = int32_t(pos - nbeg[j]);
  }
  // Only now may the old arrays go, as si and sv pointed into them during the merge.
  mem_free(&q->qbeg), mem_free(&q->qcnt), mem_free(&q->qind), mem_free(&q->qval);
  q->qbeg = nbeg, q->qcnt = ncnt, q->qind = nind, q->qval = nval;
  // Matches the allocation above, which reserves one place even when cap is 0.
  q->qnzcap = cap > 0 ? cap : 1;
  q->diagonly = 0;
  for (int32_t j = 0; j < n; ++j)
    if (ncnt[j] == 0) q->qdiag[j] = 0.0;
  // Up to 5 entries keep the general form; a bulk merge may switch to the
  // diagonal-only form.
  if (count > 5) return qp_rebuild_q_index(q, n, d->ncolsext, q->colcap);
  q->nqcols = 0;
  q->qnnz = 0;
  for (int32_t j = 0; j < n; ++j) {
    q->qcolpos[j] = -1;
    if (ncnt[j] > 0) q->qcolpos[j] = q->nqcols, q->qcols[q->nqcols++] = j, q->qnnz += ncnt[j];
  }
  return 0;
}

// ---- columns --------------------------------------------------------------------

void qp_add_columns(vntlp *lp, int32_t newn) {
  if (!lp->qp || !lp->qp->qmat) return;
  qmatrix *q = lp->qp->qmat;
  // ncols is read as the old column count, so this must run before the problem raises it, and
  // after the arrays have grown, because the loop stops at colcap.
  const int32_t n = lp->lpdata->ncols;
  // New columns are empty blocks placed at the end of the last one, which keeps the starts in
  // column order.
  const int64_t end = (!q->diagonly && n > 0) ? q->qbeg[n - 1] + q->qcnt[n - 1] : 0;
  for (int32_t j = n; j < newn && j < q->colcap; ++j) {
    q->qdiag[j] = 0.0;
    q->qcolpos[j] = -1;
    if (!q->diagonly) q->qbeg[j] = end, q->qcnt[j] = 0;
  }
}

// Closes the gaps between blocks: starts 0, 5, 9 with counts 2, 3, 1 become 0, 2, 5. Blocks must
// lie in column order, so that the write position never passes a block not yet moved; memmove
// handles a block overlapping its own target.
void qp_compact_q(int64_t *qbeg, int32_t *qcnt, int32_t *qind, double *qval, int32_t n) {
  int64_t pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (qbeg[j] != pos && qcnt[j] > 0) {
      std::memmove(qind + pos, qind + qbeg[j], size_t(qcnt[j]) * sizeof(int32_t));
      std::memmove(qval + pos, qval + qbeg[j], size_t(qcnt[j]) * sizeof(double));
    }
    qbeg[j] = pos;
    pos += qcnt[j];
  }
}

namespace {
// Deletes columns through a map (map[j] new index or -1) of the n old
// columns; newn kept columns, rangeend the end of the range columns after
// the deletion.
void delete_mapped(vntlp *lp, const int32_t *map, int32_t n, int32_t newn, int32_t oldrangeend) {
  qmatrix *q = lp->qp->qmat;
  // New qcols: the kept Q columns, renumbered, still ascending.
  int32_t k2 = 0;
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (map[j] < 0) {
      // Takes off the whole deleted column while qcnt is still under old indices. With entries
      // (0,0), (0,1), (1,0), deleting column 1 lowers qnnz from 3 to 2 here; losing row 1 from
      // column 0 lowers it to 1 further down.
      q->qnnz -= q->diagonly ? 1 : q->qcnt[j];
      continue;
    }
    q->qcols[k2++] = map[j];
  }
  q->nqcols = k2;
  // Moving in place works because kept columns keep their order: map[j] <= j, so a write never
  // hits a column still to be read.
  for (int32_t j = 0; j < n; ++j) {
    if (map[j] < 0) continue;
    q->qdiag[map[j]] = q->qdiag[j];
    if (!q->diagonly) q->qbeg[map[j]] = q->qbeg[j], q->qcnt[map[j]] = q->qcnt[j];
  }
  // Every place behind the kept columns holds no Q: the range columns and
  // the places the moved columns left (a column added later takes one).
  const int32_t rangeend = oldrangeend - (n - newn);
  // With 5 columns, ncolsext 7 and two deletions, newn is 3 and rangeend 5, so places 3 and 4 are
  // cleared.
  for (int32_t j = newn; j < std::min(std::max(rangeend, n), q->colcap); ++j) q->qdiag[j] = 0.0;
  for (int32_t j = 0; j < q->colcap; ++j) q->qcolpos[j] = -1;
  if (!q->diagonly) {
    int32_t keep = 0;
    // qcols, qbeg and qcnt already use new indices here, but qind still holds old rows, so only
    // the rows go through map. Their order survives the renumbering.
    for (int32_t k = 0; k < q->nqcols; ++k) {
      const int32_t j = q->qcols[k];
      int64_t w = q->qbeg[j];
      for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
        const int32_t r = map[q->qind[p]];
        if (r < 0) continue;
        q->qind[w] = r, q->qval[w] = q->qval[p], ++w;
      }
      q->qnnz -= q->qcnt[j] - (w - q->qbeg[j]);
      q->qcnt[j] = int32_t(w - q->qbeg[j]);
      // A column whose entries all lay in deleted rows stops being a Q column, which is why
      // qcolpos is filled only after this loop.
      if (q->qcnt[j] > 0) q->qcols[keep++] = j;
    }
    q->nqcols = keep;
    const int64_t end = newn > 0 ? q->qbeg[newn - 1] + q->qcnt[newn - 1] : 0;
    for (int32_t j = newn; j < q->colcap; ++j) q->qbeg[j] = end, q->qcnt[j] = 0;
  }
  for (int32_t k = 0; k < q->nqcols; ++k) q->qcolpos[q->qcols[k]] = k;
}
}  // namespace

// Must run while ncols and ncolsext still hold the old counts. Deleting 2..3 of 6 columns gives
// the map 0, 1, -1, -1, 2, 3.
void qp_delete_column_range(vntlp *lp, int32_t first, int32_t last) {
  if (!lp->qp || !lp->qp->qmat || first > last) return;
  const int32_t n = lp->lpdata->ncols;
  std::vector<int32_t> map(size_t(std::max(n, 1)));
  for (int32_t j = 0; j < n; ++j) map[size_t(j)] = j < first ? j : j > last ? j - (last - first + 1) : -1;
  delete_mapped(lp, map.data(), n, n - (last - first + 1), lp->lpdata->ncolsext);
}

void qp_delete_marked_columns(vntlp *lp, const int32_t *delstat, const int32_t *newindex) {
  if (!lp->qp || !lp->qp->qmat) return;
  const int32_t n = lp->lpdata->ncols;
  std::vector<int32_t> map(size_t(std::max(n, 1)));
  int32_t newn = 0;
  for (int32_t j = 0; j < n; ++j) {
    // delstat -1 marks a deleted column; for the others newindex must ascend, as delete_mapped
    // moves data in place.
    map[size_t(j)] = delstat[j] == -1 ? -1 : newindex[j];
    newn += map[size_t(j)] >= 0;
  }
  delete_mapped(lp, map.data(), n, newn, lp->lpdata->ncolsext);
}

// ---- invariant check --------------------------------------------------------------

int qp_check_qmatrix(const vntlp *lp, const char **why) {
  const char *dummy;
  if (!why) why = &dummy;
  *why = "";
  if (!lp->qp) return 0;
  const qmatrix *q = lp->qp->qmat;
  const int32_t n = lp->lpdata->ncols, R = lp->lpdata->ncolsext;
  if (!q) return *why = "no qmatrix", 2;
  // Checked first because the loops below read the column arrays up to R.
  if (q->colcap < R) return *why = "column arrays shorter than the columns", 2;
  auto find = [&](int32_t col, int32_t row, double *v) {
    const int32_t *b = q->qind + q->qbeg[col], *e = b + q->qcnt[col];
    const int32_t *f = std::lower_bound(b, e, row);
    if (f == e || *f != row) return false;
    *v = q->qval[f - q->qind];
    return true;
  };
  if (q->diagonly) {
    if (q->qbeg || q->qcnt || q->qind || q->qval || q->qnzcap != 0) return *why = "diagonal form with entry arrays", 5;
    if (q->qnnz != q->nqcols) return *why = "diagonal form: qnnz differs from nqcols", 5;
    if (lp->qp->npend) return *why = "pending entries in the diagonal form", 7;
  } else {
    int64_t sum = 0, prevend = 0;
    // Gaps between blocks pass; only overlap, wrong order or a block beyond qnzcap fails.
    for (int32_t j = 0; j < n; ++j) {
      if (q->qcnt[j] < 0 || q->qbeg[j] < prevend) return *why = "blocks out of order", 2;
      prevend = q->qbeg[j] + q->qcnt[j];
      if (prevend > q->qnzcap) return *why = "block beyond qnzcap", 2;
      sum += q->qcnt[j];
      double dv = 0.0;
      for (int64_t p = q->qbeg[j]; p < prevend; ++p) {
        const int32_t r = q->qind[p];
        if (r < 0 || r >= n) return *why = "row index out of range", 2;
        if (p > q->qbeg[j] && q->qind[p - 1] >= r) return *why = "rows not ascending and unique", 2;
        if (q->qval[p] == 0.0) return *why = "zero stored", 2;
        if (r == j) dv = q->qval[p];
        double t;
        // Comparing bytes demands bit-equality and lets a NaN match an identical NaN, which ==
        // would reject.
        if (r != j && (!find(r, j, &t) || std::memcmp(&t, &q->qval[p], sizeof t) != 0))
          return *why = "not stored whole", 1;
      }
      // The second condition accepts a negative zero in qdiag for a column without a diagonal
      // entry.
      if (std::memcmp(&dv, &q->qdiag[j], sizeof dv) != 0 && !(dv == 0.0 && q->qdiag[j] == 0.0))
        return *why = "qdiag differs from the diagonal entry", 3;
    }
    if (sum != q->qnnz) return *why = "qnnz differs from the sum of qcnt", 2;
  }
  int32_t count = 0, prev = -1;
  // Rebuilds the expected list by counting Q columns in ascending order, so each one must sit at
  // position count in qcols. Places from R to colcap are not examined.
  for (int32_t j = 0; j < R; ++j) {
    const bool isq = j < n && (q->diagonly ? (q->qdiag[j] != 0.0 || std::isnan(q->qdiag[j])) : q->qcnt[j] > 0);
    if (j >= n && (q->qcolpos[j] != -1 || q->qdiag[j] != 0.0)) return *why = "range column holds Q", 4;
    if (!isq) {
      if (q->qcolpos[j] != -1) return *why = "qcolpos of a column without Q", 4;
      continue;
    }
    if (q->qcolpos[j] != count || q->qcols[count] != j || j <= prev) return *why = "qcols/qcolpos", 4;
    prev = j;
    ++count;
  }
  // Catches an nqcols that claims more columns than were found.
  if (count != q->nqcols) return *why = "nqcols", 4;
  return 0;
}
