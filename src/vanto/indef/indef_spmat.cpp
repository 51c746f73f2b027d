/*
 * Presents the symmetric matrix K to the rest of the solver from one of three sources: the
 * problem's own data, an explicit matrix, or a copy scattered into supernode blocks. Entry lookup,
 * norm and products try them in that order and use the first one present. For a problem, K has the
 * structural columns first and the constraint rows after them, with A coupling the two and the
 * sense-signed quadratic objective subtracted from the column part. The scattered copy is filled
 * column by column through a position map. Norm and diagonal are cached in the solver under
 * normstate and kdiagcurrent, and the residual products accumulate in long double.
 */
#include "indef/indef_spmat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "indef/indef_binsearch.h"
#include "indef/indef_snode.h"
#include "indef/indef_solver.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"

// The extended product relies on an accumulator wider than double (x87
// 80-bit on x86-64).
static_assert(std::numeric_limits<long double>::digits >= 64, "extended-precision accumulator needed");

namespace {

// The quadratic objective of the problem when it takes part in K.
const qmatrix *active_q(const indefdata *data, int32_t qflag) {
  // The quadratic part counts only when the flag is set and the problem carries one; callers treat
  // null as a zero matrix.
  if (!qflag || !data->problem || !data->problem->qp) return nullptr;
  return data->problem->qp->qmat;
}

// Reads through data->problem, so it may be called only when the problem is the source.
double sense_of(const indefdata *data) { return double(data->problem->lpdata->objsen); }

// Columns end at begin plus count, not at the next column's begin, so unused room between columns
// is tolerated.
int64_t col_end(const lpdata *d, int32_t j) { return d->matbeg[j] + d->matcnt[j]; }

// The index a solver position has in the form that scatters columns.
inline int32_t source_index(const indefdata *data, const int32_t *perm, int32_t p) {
  // An explicit matrix is indexed through its own pos2idx; in the other cases the solver's perm
  // gives the index.
  return !data->problem && data->expl ? data->expl->pos2idx[p] : perm[p];
}

// Position of `key` among the rows of lower column c of the explicit
// matrix, or -1.
int64_t expl_find(const indefexplicit *e, int32_t c, int32_t key, detclock *clock) {
  // The result is an absolute index into lind and lval, not an offset within the column. The
  // binary search needs the column's rows in ascending order.
  const int64_t b = e->lbeg[c];
  const int32_t len = int32_t(e->lbeg[c + 1] - b);
  int nf = 0;
  int k = indef_binsearch(key, e->lind + b, len, &nf, clock);
  return nf ? -1 : b + k;
}

// All arrays of the copy lie in its base block, so two releases suffice.
void free_orig(origspmat **pp) {
  if (!pp || !*pp) return;
  mem_free(&(*pp)->base);
  mem_free(pp);
}

}  // namespace

int indef_data_create(indefdata **handle, int32_t N) {
  *handle = nullptr;
  auto *d = static_cast<indefdata *>(mem_calloc(1, sizeof(indefdata)));
  if (!d) return VNTERR_NO_MEMORY;
  // A negative N creates the record without a diagonal; the extra element keeps the request
  // non-empty for N = 0.
  if (N >= 0) {
    d->diag = static_cast<double *>(mem_calloc(size_t(N) + 1, sizeof(double)));
    if (!d->diag) {
      mem_free(&d);
      return VNTERR_NO_MEMORY;
    }
  }
  *handle = d;
  return 0;
}

// Releases the diagonal, the scattered copy and the row copy. The problem and the explicit matrix
// are left alone, so they must be released elsewhere.
void indef_data_free(indefdata **handle) {
  if (!handle || !*handle) return;
  indefdata *d = *handle;
  free_orig(&d->orig);
  mem_free(&d->diag);
  mem_free(&d->rowbeg);
  mem_free(&d->rowind);
  mem_free(&d->rowval);
  mem_free(handle);
}

// Without a problem all three counts are 0. ncolsext is the column count that offsets the
// constraint rows in K, while ncols bounds the columns that can have quadratic terms.
void indef_data_dims(const indefdata *data, int32_t *n, int32_t *ns, int32_t *m) {
  const lpdata *d = data->problem ? data->problem->lpdata : nullptr;
  *n = d ? d->ncolsext : 0;
  *ns = d ? d->ncols : 0;
  *m = d ? d->nrows : 0;
}

// Transposes the constraint columns into rows by counting. indef_scatter_column needs this copy
// for the columns of K that stand for constraints. The problem must be set, and a failed
// allocation leaves the previous copy untouched.
int indef_build_row_copy(indefdata *data, detclock *clock) {
  const lpdata *d = data->problem->lpdata;
  const int32_t n = d->ncolsext, m = d->nrows;
  if (m == 0) {  // three null arrays
    mem_free(&data->rowbeg);
    mem_free(&data->rowind);
    mem_free(&data->rowval);
    return 0;
  }
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) nnz += d->matcnt[j];
  auto *beg = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  auto *ind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nnz)));
  auto *val = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nnz)));
  if (!beg || !ind || !val) {
    mem_free(&beg);
    mem_free(&ind);
    mem_free(&val);
    return VNTERR_NO_MEMORY;
  }
  // Counts go one slot up, so the running sum turns them directly into row starts: rows of 2, 1
  // and 3 entries give beg = 0, 2, 3, 6.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k) ++beg[d->matind[k] + 1];
  for (int32_t i = 0; i < m; ++i) beg[i + 1] += beg[i];
  // Columns are walked in ascending order, so each row lists them ascending;
  // beg[i] runs ahead while filling and is shifted back afterwards.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k) {
      int64_t at = beg[d->matind[k]]++;
      ind[at] = j;
      val[at] = d->matval[k];
    }
  // After filling, the same example holds 2, 3, 6, 6, each start having moved to its row's end.
  // Going from the top down reads each value before it is overwritten and restores 0, 2, 3, 6.
  for (int32_t i = m; i > 0; --i) beg[i] = beg[i - 1];
  beg[0] = 0;
  mem_free(&data->rowbeg);  // the previous copy goes only once the new one exists
  mem_free(&data->rowind);
  mem_free(&data->rowval);
  data->rowbeg = beg;
  data->rowind = ind;
  data->rowval = val;
  detclock_charge(clock, 4 * uint64_t(nnz) + 2 * uint64_t(m) + uint64_t(n) + 1);
  return 0;
}

// Adds source column j into col at the places given by map and drops rows mapped to -1. Because it
// adds, the caller must clear col first, and col needs room for each mapped place.
void indef_scatter_column(const indefdata *data, double *col, int32_t j, const int32_t *map, int32_t qflag,
                          detclock *clock) {
  if (!data->problem) {
    const indefexplicit *e = data->expl;
    if (!e) return;
    // The lower and the upper part of the column together make the full symmetric column, and the
    // map decides which half is kept.
    for (int64_t k = e->lbeg[j]; k < e->lbeg[j + 1]; ++k)
      if (map[e->lind[k]] != -1) col[map[e->lind[k]]] += e->lval[k];
    for (int64_t k = e->ubeg[j]; k < e->ubeg[j + 1]; ++k)
      if (map[e->uind[k]] != -1) col[map[e->uind[k]]] += e->uval[k];
    detclock_charge(clock, 2 * uint64_t(e->lbeg[j + 1] - e->lbeg[j] + e->ubeg[j + 1] - e->ubeg[j]) + 1);
    return;
  }
  const lpdata *d = data->problem->lpdata;
  const int32_t n = d->ncolsext, ns = d->ncols;
  uint64_t work = 1;
  // The diagonal is stored without testing the map, so j itself must be mapped when the call is
  // made.
  col[map[j]] += data->diag[j];
  if (j < n) {
    const qmatrix *q = active_q(data, qflag);
    if (q && j < ns) {
      const double sigma = sense_of(data);
      if (q->diagonly) {
        col[map[j]] -= sigma * q->qdiag[j];
      } else {
        // The loop takes column j of Q as stored, so both triangles must be present in qind for
        // the result to be symmetric.
        for (int64_t k = q->qbeg[j]; k < q->qbeg[j] + q->qcnt[j]; ++k) {
          int32_t r = q->qind[k];
          if (map[r] != -1) col[map[r]] -= q->qval[k] * sigma;
        }
        work += 2 * uint64_t(q->qcnt[j]);
      }
    }
    for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k) {
      // Constraint i has index n + i in K: with n = 5, row 2 is index 7.
      int32_t r = n + d->matind[k];
      if (map[r] != -1) col[map[r]] += d->matval[k];
    }
    work += 2 * uint64_t(d->matcnt[j]);
  } else if (data->rowbeg) {
    // A constraint column of K is a row of A, read from the row copy, so indef_build_row_copy has
    // to run before such columns are scattered.
    const int32_t i = j - n;
    for (int64_t k = data->rowbeg[i]; k < data->rowbeg[i + 1]; ++k) {
      int32_t c = data->rowind[k];
      if (map[c] != -1) col[map[c]] += data->rowval[k];
    }
    work += 2 * uint64_t(data->rowbeg[i + 1] - data->rowbeg[i]);
  }
  detclock_charge(clock, work);
}

// Looks up one entry of K by two solver positions, in either order, and gives 0 for an entry that
// is not stored. It reads data->perm, not the solver's perm, so that pointer must be set when the
// problem is the source.
double indef_get_entry(const indefdata *data, int32_t p, int32_t q, int32_t qflag, detclock *clock) {
  if (data->problem) {
    const lpdata *d = data->problem->lpdata;
    const int32_t n = d->ncolsext, ns = d->ncols;
    const int32_t a = data->perm[p], b = data->perm[q];
    // Ordering the pair means that only column lo has to be searched. If lo is a constraint too,
    // nothing but the diagonal can be non-zero.
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    double v = lo == hi ? data->diag[hi] : 0.0;
    uint64_t work = 1;
    if (lo < n) {
      const qmatrix *qm = active_q(data, qflag);
      if (qm) {
        const double sigma = sense_of(data);
        if (qm->diagonly) {
          if (lo == hi && hi < ns) v -= sigma * qm->qdiag[hi];
        } else if (hi < ns) {
          // The column is scanned in sequence and ends at the first match, so no order of its rows
          // is assumed.
          for (int64_t k = qm->qbeg[lo]; k < qm->qbeg[lo] + qm->qcnt[lo]; ++k, ++work)
            if (qm->qind[k] == hi) {
              v -= sigma * qm->qval[k];
              break;
            }
        }
      }
      if (hi >= n) {
        // With n = 5, the pair (2, 7) looks for row 2 in column 2 of A.
        for (int64_t k = d->matbeg[lo]; k < col_end(d, lo); ++k, ++work)
          if (d->matind[k] == hi - n) {
            v += d->matval[k];
            break;
          }
      }
    }
    detclock_charge(clock, work);
    return v;
  }
  if (const indefexplicit *e = data->expl) {
    const int32_t i = e->pos2idx[p], j = e->pos2idx[q];
    // Only the lower part is searched, so the smaller index is the column and the larger one the
    // row.
    const int64_t at = expl_find(e, std::min(i, j), std::max(i, j), clock);
    return at < 0 ? 0.0 : e->lval[at];
  }
  const origspmat *o = data->orig;
  if (!o) return 0.0;
  const int32_t lo = std::min(p, q), hi = std::max(p, q);
  const int32_t s = o->col2snode[lo], f = o->cols[s][0], w = o->widths[s], L = o->nrows[s];
  const double *B = o->blocks[s];
  // With f = 4, w = 2, L = 5 and rows 7, 9, 12, the pair (5, 9) lies below the own triangle: k = 1
  // gives B[1 * 5 + 2 + 1] = B[8]. A pair inside the own columns needs no search.
  if (hi < f + w) return B[int64_t(lo - f) * L + (hi - f)];
  int nf = 0;
  int k = indef_binsearch(hi, o->rows[s], L - w, &nf, clock);
  return nf ? 0.0 : B[int64_t(lo - f) * L + w + k];
}

// Copies K from the source into dense column blocks shaped by the supernodes: sizes first, then
// one allocation, then the index tables, then the values. The supernodes must already have their
// offrows, because entries outside that structure are dropped by the map.
int indef_build_origspmat(indefsolver *solver, detclock *clock) {
  indefdata *data = solver->data;
  const int32_t N = solver->N, ns = solver->nsuper;
  uint64_t sumrows = 0, sumvals = 0;
  for (int32_t s = 0; s < ns; ++s) {
    const indefsnode *sn = solver->snodes[s];
    uint64_t r = uint64_t(sn->nrows), v = uint64_t(sn->nrows) * uint64_t(sn->width);
    // An unsigned sum that comes out smaller than its operand has wrapped around, which is treated
    // as lack of memory.
    if (sumrows + r < sumrows || sumvals + v < sumvals) {
      free_orig(&data->orig);
      return VNTERR_NO_MEMORY;
    }
    sumrows += r;
    sumvals += v;
  }
  uint64_t total = 0;
  if (!mem_sum_sizes(&total, {{sizeof(int32_t), uint64_t(N)},
                              {sizeof(int32_t), uint64_t(ns)},
                              {sizeof(int32_t), uint64_t(ns)},
                              {sizeof(int32_t *), uint64_t(ns)},
                              {sizeof(int32_t *), uint64_t(ns)},
                              {sizeof(double *), uint64_t(ns)},
                              {sizeof(int32_t), sumrows},
                              {sizeof(double), sumvals}}) ||
      total > uint64_t(std::numeric_limits<size_t>::max())) {
    free_orig(&data->orig);
    return VNTERR_NO_MEMORY;
  }
  // On failure the source keeps no scattered copy (an earlier one may not
  // fit the partition any more).
  auto *o = static_cast<origspmat *>(mem_calloc(1, sizeof(origspmat)));
  if (!o) {
    free_orig(&data->orig);
    return VNTERR_NO_MEMORY;
  }
  // This block is not zeroed: the loops below fill the tables, and each value block is cleared
  // just before it is scattered.
  o->base = mem_alloc(size_t(total));
  auto *map = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(N) + 1)));
  if (!o->base || !map) {
    mem_free(&map);
    free_orig(&o);
    free_orig(&data->orig);
    return VNTERR_NO_MEMORY;
  }
  o->N = N;
  o->nsuper = ns;
  o->qflag = solver->qflag;
  auto carve = [](char *&at, uint64_t bytes) {
    char *r = at;
    at += (bytes + 15) / 16 * 16;
    return r;
  };
  char *at = static_cast<char *>(o->base);
  o->col2snode = reinterpret_cast<int32_t *>(carve(at, sizeof(int32_t) * uint64_t(N)));
  o->widths = reinterpret_cast<int32_t *>(carve(at, sizeof(int32_t) * uint64_t(ns)));
  o->nrows = reinterpret_cast<int32_t *>(carve(at, sizeof(int32_t) * uint64_t(ns)));
  o->rows = reinterpret_cast<int32_t **>(carve(at, sizeof(int32_t *) * uint64_t(ns)));
  o->cols = reinterpret_cast<int32_t **>(carve(at, sizeof(int32_t *) * uint64_t(ns)));
  o->blocks = reinterpret_cast<double **>(carve(at, sizeof(double *) * uint64_t(ns)));
  o->ipool = reinterpret_cast<int32_t *>(carve(at, sizeof(int32_t) * sumrows));
  o->vpool = reinterpret_cast<double *>(carve(at, sizeof(double) * sumvals));
  int32_t *ip = o->ipool;
  double *vp = o->vpool;
  int32_t pos = 0;
  uint64_t work = uint64_t(N) + uint64_t(ns) + 1;
  for (int32_t s = 0; s < ns; ++s) {
    const indefsnode *sn = solver->snodes[s];
    const int32_t w = sn->width, L = sn->nrows;
    o->widths[s] = w;
    o->nrows[s] = L;
    // Own positions and off-diagonal rows share one run of L integers in the pool, with rows[s]
    // starting right behind the w own columns.
    o->cols[s] = ip;
    o->rows[s] = ip + w;
    o->blocks[s] = vp;
    for (int32_t k = 0; k < w; ++k) {
      ip[k] = pos;
      o->col2snode[pos++] = s;
    }
    if (L > w) std::memcpy(ip + w, sn->offrows, sizeof(int32_t) * size_t(L - w));
    ip += L;
    vp += int64_t(w) * L;
  }
  // The map goes from source index to local row in the current supernode, and -1 means not
  // present. It is all -1 again between two supernodes.
  for (int32_t v = 0; v < N; ++v) map[v] = -1;
  const int32_t *perm = solver->perm;
  for (int32_t s = 0; s < ns; ++s) {
    const int32_t w = o->widths[s], L = o->nrows[s], f = o->cols[s][0];
    double *B = o->blocks[s];
    std::memset(B, 0, sizeof(double) * size_t(int64_t(w) * L));
    // Own columns take local rows 0 to w - 1 and the rows below take w onwards, matching the
    // layout of the value block.
    for (int32_t k = 0; k < w; ++k) map[source_index(data, perm, f + k)] = k;
    for (int32_t l = 0; l < L - w; ++l) map[source_index(data, perm, o->rows[s][l])] = w + l;
    for (int32_t k = 0; k < w; ++k) {
      // Column k receives its entries on rows k.. only: the earlier own
      // columns have left the map.
      const int32_t j = source_index(data, perm, f + k);
      indef_scatter_column(data, B + int64_t(k) * L, j, map, o->qflag, clock);
      // Column j leaves only after its own scatter, which needs map[j] for the diagonal. With w =
      // 3, column 1 then fills rows 1, 2 and those below, and entry (0, 1) is kept once, in column
      // 0.
      map[j] = -1;
    }
    // Undoing only the entries that were set keeps the cost in line with the supernode instead of
    // N for each one.
    for (int32_t l = 0; l < L - w; ++l) map[source_index(data, perm, o->rows[s][l])] = -1;
    work += 2 * uint64_t(L) + uint64_t(w) * uint64_t(L);
  }
  mem_free(&map);
  // The earlier copy is dropped only when the new one is complete, and data->orig changes in one
  // step.
  free_orig(&data->orig);
  data->orig = o;
  detclock_charge(clock, work);
  return 0;
}

// Computes the infinity norm of K, the largest absolute row sum, in two cached parts: the
// off-diagonal sums, which outlive a change of the diagonal, and the diagonal itself. {4, -1; -1,
// 2} has row sums 1 and 1 and the norm 5.
int indef_compute_norm(indefsolver *solver, detclock *clock) {
  if (solver->normstate == 2) return 0;
  indefdata *data = solver->data;
  const int32_t N = solver->N;
  const int32_t *perm = solver->perm;
  const qmatrix *q = active_q(data, solver->qflag);
  if (solver->normstate == 0) {
    // E is indexed like the source and moved to solver positions at the end. Zeroing is needed
    // because the sums are built by adding.
    auto *E = static_cast<double *>(mem_calloc(size_t(N) + 1, sizeof(double)));
    if (!E) return VNTERR_NO_MEMORY;
    uint64_t work = 2 * uint64_t(N) + 1;
    if (data->problem) {
      const lpdata *d = data->problem->lpdata;
      const int32_t n = d->ncolsext, ns = d->ncols;
      // Q counts each entry for its own column only, since its mirror image is stored in the other
      // column; a diagonal Q adds nothing off the diagonal.
      if (q && !q->diagonly)
        for (int32_t j = 0; j < ns; ++j)
          for (int64_t k = q->qbeg[j]; k < q->qbeg[j] + q->qcnt[j]; ++k, ++work)
            if (q->qind[k] != j) E[j] += std::fabs(q->qval[k]);
      for (int32_t j = 0; j < n; ++j)
        for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k, ++work) {
          // A is stored once, so each entry counts for its column and for its constraint row.
          E[j] += std::fabs(d->matval[k]);
          E[n + d->matind[k]] += std::fabs(d->matval[k]);
        }
      for (int32_t p = 0; p < N; ++p) solver->rowsum[p] = E[perm[p]];
    } else if (const indefexplicit *e = data->expl) {
      // The loop starts one past the column's begin, so the first entry of each lower column must
      // be the diagonal. Every other entry counts for both of its indices.
      for (int32_t l = 0; l < e->dim; ++l)
        for (int64_t k = e->lbeg[l] + 1; k < e->lbeg[l + 1]; ++k, ++work) {
          E[l] += std::fabs(e->lval[k]);
          E[e->lind[k]] += std::fabs(e->lval[k]);
        }
      for (int32_t p = 0; p < N; ++p) solver->rowsum[p] = E[e->pos2idx[p]];
    } else if (data->orig) {
      // Only the scattered copy: its blocks hold every entry once.
      const origspmat *o = data->orig;
      for (int32_t s = 0; s < o->nsuper; ++s) {
        const int32_t w = o->widths[s], L = o->nrows[s], f = o->cols[s][0];
        for (int32_t k = 0; k < w; ++k)
          for (int32_t r = k + 1; r < L; ++r, ++work) {
            double v = std::fabs(o->blocks[s][int64_t(k) * L + r]);
            // Local row r is an own column while r < w and otherwise an entry of the row list;
            // both give solver positions.
            int32_t pr = r < w ? f + r : o->rows[s][r - w];
            E[f + k] += v;
            E[pr] += v;
          }
      }
      for (int32_t p = 0; p < N; ++p) solver->rowsum[p] = E[p];
    }
    double mx = 0;
    for (int32_t p = 0; p < N; ++p) mx = std::max(mx, solver->rowsum[p]);
    solver->rowsummax = mx;
    mem_free(&E);
    solver->normstate = 1;
    detclock_charge(clock, work);
  }
  // The diagonal has its own flag, because the barrier changes it while the row sums stay valid.
  if (!solver->kdiagcurrent) {
    uint64_t work = 2 * uint64_t(N) + 1;
    if (data->problem) {
      const int32_t ns = data->problem->lpdata->ncols;
      const double sigma = sense_of(data);
      for (int32_t p = 0; p < N; ++p) {
        const int32_t j = perm[p];
        // The quadratic diagonal enters with the same sign as in indef_scatter_column, so the norm
        // describes the matrix that is scattered.
        double v = data->diag[j];
        if (q && j < ns) {
          if (q->diagonly) {
            v -= sigma * q->qdiag[j];
          } else {
            for (int64_t k = q->qbeg[j]; k < q->qbeg[j] + q->qcnt[j]; ++k, ++work)
              if (q->qind[k] == j) {
                v -= sigma * q->qval[k];
                break;
              }
          }
        }
        solver->kdiag[p] = v;
      }
    } else if (const indefexplicit *e = data->expl) {
      for (int32_t p = 0; p < N; ++p) {
        const int32_t i = e->pos2idx[p];
        // A diagonal that is not stored counts as 0.
        const int64_t at = expl_find(e, i, i, clock);
        solver->kdiag[p] = at < 0 ? 0.0 : e->lval[at];
      }
    } else if (data->orig) {
      const origspmat *o = data->orig;
      for (int32_t p = 0; p < N; ++p) {
        const int32_t s = o->col2snode[p], f = o->cols[s][0];
        solver->kdiag[p] = o->blocks[s][int64_t(p - f) * o->nrows[s] + (p - f)];
      }
    }
    solver->kdiagcurrent = 1;
    detclock_charge(clock, work);
  }
  double nm = 0;
  for (int32_t p = 0; p < N; ++p) nm = std::max(nm, std::fabs(solver->kdiag[p]) + solver->rowsum[p]);
  solver->norm = nm;
  solver->normstate = 2;
  detclock_charge(clock, uint64_t(N) + 1);
  return 0;
}

namespace {

// y := K x on the problem's data, accumulated in T (double or long double).
template <class T>
int multiply_implicit(indefsolver *solver, const double *x, double *y, detclock *clock, const double *b = nullptr) {
  // x is copied into source order and y is written only after the last product, so y may be the
  // same vector as x. With b given, the result is b - K x instead of K x.
  const indefdata *data = solver->data;
  const lpdata *d = data->problem->lpdata;
  const int32_t n = d->ncolsext, ns = d->ncols, N = solver->N;
  const int32_t *perm = solver->perm;
  auto *s = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(N) + 1)));
  auto *t = static_cast<T *>(mem_alloc(sizeof(T) * (size_t(N) + 1)));
  if (!s || !t) {
    mem_free(&s);
    mem_free(&t);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t l = 0; l < N; ++l) t[l] = T(0);
  for (int32_t p = 0; p < N; ++p) s[perm[p]] = x[p];
  uint64_t work = 4 * uint64_t(N) + 1;
  // Each product is rounded to double and then added to the accumulator.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k) t[j] += T(s[n + d->matind[k]] * d->matval[k]);
  // The constraint half of the product uses the same columns a second time with the roles of row
  // and column exchanged, so no row copy is needed.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < col_end(d, j); ++k) {
      t[n + d->matind[k]] += T(s[j] * d->matval[k]);
      work += 2;
    }
  for (int32_t l = 0; l < N; ++l) t[l] += T(data->diag[l] * s[l]);
  const qmatrix *q = active_q(data, solver->qflag);
  if (q) {
    const double sigma = sense_of(data);
    if (q->diagonly) {
      for (int32_t j = 0; j < ns; ++j) t[j] -= T(q->qdiag[j] * sigma * s[j]);
    } else {
      // Column j of Q is spread over its rows; this gives the full product only because both
      // triangles are stored.
      for (int32_t j = 0; j < ns; ++j)
        for (int64_t k = q->qbeg[j]; k < q->qbeg[j] + q->qcnt[j]; ++k, ++work)
          t[q->qind[k]] -= T(s[j] * (sigma * q->qval[k]));
    }
  }
  // The subtraction happens in T and is rounded once. If the accumulated product is 1 + 2^-60 and
  // b is 1, the extended form returns -2^-60, while rounding the product to double first would
  // return 0.
  if (b)
    for (int32_t p = 0; p < N; ++p) y[p] = double(T(b[p]) - t[perm[p]]);
  else
    for (int32_t p = 0; p < N; ++p) y[p] = double(t[perm[p]]);
  mem_free(&s);
  mem_free(&t);
  detclock_charge(clock, work);
  return 0;
}

// y := K x on the explicit matrix (y zeroed; in double without allocation).
template <class T>
int multiply_explicit(const indefexplicit *e, int32_t N, const double *x, double *y, detclock *clock,
                      const double *b = nullptr) {
  // In double the sums build up directly in y, which is cleared first, so x and y must be
  // different vectors. b is used only by the extended form.
  T *t = nullptr;
  if constexpr (std::is_same_v<T, double>)
    t = y;
  else
    t = static_cast<T *>(mem_alloc(sizeof(T) * (size_t(N) + 1)));
  if (!t) return VNTERR_NO_MEMORY;
  for (int32_t p = 0; p < N; ++p) t[p] = T(0);
  uint64_t work = 2 * uint64_t(N) + 1;
  for (int32_t c = 0; c < e->dim; ++c) {
    const int64_t b = e->lbeg[c], end = e->lbeg[c + 1];
    // An empty column has no diagonal to read at lval[b] and is passed over.
    if (b == end) continue;
    const int32_t pc = e->idx2pos[c];
    const double xc = x[pc];
    t[pc] += T(e->lval[b] * xc);
    // Each stored lower entry acts twice, once as itself and once as its mirror image, so the
    // upper part need not be read.
    for (int64_t k = b + 1; k < end; ++k) {
      const int32_t pr = e->idx2pos[e->lind[k]];
      t[pr] += T(xc * e->lval[k]);
      t[pc] += T(x[pr] * e->lval[k]);
    }
    work += 4 * uint64_t(end - b);
  }
  if constexpr (!std::is_same_v<T, double>) {
    for (int32_t p = 0; p < N; ++p) y[p] = b ? double(T(b[p]) - t[p]) : double(t[p]);
    mem_free(&t);
  }
  detclock_charge(clock, work);
  return 0;
}

// In double the product accumulates in y and cannot fail; the extended
// accumulator needs a vector of its own.
template <class T>
int multiply_orig(const origspmat *o, const double *x, double *y, detclock *clock, const double *b = nullptr) {
  // As in multiply_explicit, the double form writes into y while it still reads x, so the two must
  // not overlap.
  T *t = nullptr;
  if constexpr (std::is_same_v<T, double>)
    t = y;
  else
    t = static_cast<T *>(mem_alloc(sizeof(T) * (size_t(o->N) + 1)));
  if (!t) return VNTERR_NO_MEMORY;
  for (int32_t p = 0; p < o->N; ++p) t[p] = T(0);
  uint64_t work = 2 * uint64_t(o->N) + 1;
  for (int32_t s = 0; s < o->nsuper; ++s) {
    const int32_t w = o->widths[s], L = o->nrows[s], f = o->cols[s][0];
    const int32_t *R = o->rows[s];
    const double *B = o->blocks[s];
    // Column k begins at its diagonal c[k]; the places above it belong to earlier columns and are
    // not read. Every entry after it is applied for both triangles.
    for (int32_t k = 0; k < w; ++k) {
      const double *c = B + int64_t(k) * L;
      t[f + k] += T(x[f + k] * c[k]);
      for (int32_t l = k + 1; l < w; ++l) {
        t[f + k] += T(x[f + l] * c[l]);
        t[f + l] += T(x[f + k] * c[l]);
      }
      for (int32_t r = w; r < L; ++r) {
        // R[r - w] is already a solver position, so no permutation is needed for this source.
        t[f + k] += T(x[R[r - w]] * c[r]);
        t[R[r - w]] += T(x[f + k] * c[r]);
      }
      work += 4 * uint64_t(L - k);
    }
  }
  if constexpr (!std::is_same_v<T, double>) {
    for (int32_t p = 0; p < o->N; ++p) y[p] = b ? double(T(b[p]) - t[p]) : double(t[p]);
    mem_free(&t);
  }
  detclock_charge(clock, work);
  return 0;
}

}  // namespace

// The problem wins over the explicit matrix, and both win over the scattered copy. With no source
// the call returns 0 and leaves y as it was.
int indef_multiply(vntenv *, indefsolver *solver, const double *x, double *y, detclock *clock) {
  if (solver->data->problem) return multiply_implicit<double>(solver, x, y, clock);
  if (solver->data->expl) return multiply_explicit<double>(solver->data->expl, solver->N, x, y, clock);
  if (solver->data->orig) return multiply_orig<double>(solver->data->orig, x, y, clock);
  return 0;
}

int indef_multiply_extended(vntenv *, indefsolver *solver, const double *x, double *y, detclock *clock) {
  if (solver->data->problem) return multiply_implicit<long double>(solver, x, y, clock);
  if (solver->data->expl) return multiply_explicit<long double>(solver->data->expl, solver->N, x, y, clock);
  if (solver->data->orig) return multiply_orig<long double>(solver->data->orig, x, y, clock);
  return 0;
}

// Passing b through lets the difference be formed before the rounding to double. Refinement
// depends on this, because near the solution b and K x agree in almost all digits.
int indef_residual_extended(vntenv *, indefsolver *solver, const double *b, const double *x, double *r,
                            detclock *clock) {
  if (solver->data->problem) return multiply_implicit<long double>(solver, x, r, clock, b);
  if (solver->data->expl) return multiply_explicit<long double>(solver->data->expl, solver->N, x, r, clock, b);
  if (solver->data->orig) return multiply_orig<long double>(solver->data->orig, x, r, clock, b);
  return 0;
}
