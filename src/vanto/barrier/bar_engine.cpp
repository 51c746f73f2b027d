// The factor and the solves of the barrier's normal equations.
#include "barrier/bar_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"

namespace {

// Row-wise lists of a column-wise pattern (column j's entries q from beg[j]
// to end[j], in rows row[q]). On entry rowbeg[r + 1] holds the count of row
// r (rowbeg[0] = 0); on return rowbeg holds the row starts, and put(e, j, q)
// has been told slot e of each entry in row order.
template <class Put>
void row_lists(int32_t nrows, int32_t ncols, int64_t *rowbeg, const int64_t *beg, const int64_t *end,
               const int32_t *row, Put put) {
  // Turns counts into starts: for three rows, counts 2, 0, 1 arrive as 0, 2, 0, 1 and become 0, 2,
  // 2, 3. The empty middle row gets equal start and end.
  for (int32_t r = 0; r < nrows; ++r) rowbeg[r + 1] += rowbeg[r];
  // The write cursors are a copy, so rowbeg still holds the starts once the slots have been handed
  // out.
  std::vector<int64_t> next(rowbeg, rowbeg + nrows);
  // Columns are visited in ascending order, so the slots of a row come out with ascending columns
  // and need no sort.
  for (int32_t j = 0; j < ncols; ++j)
    for (int64_t q = beg[j]; q < end[j]; ++q) put(next[size_t(row[q])]++, j, q);
}

// The matrix with its rows renumbered by iperm, each column ascending, and
// the row-wise copy of it.
int build_copy(const barview *v, const cholfactor *f, const int32_t *keep, int32_t h, barnormal *c, detclock *clock) {
  const int32_t m = v->nrows, n = v->ncolsall;
  int64_t nnz = 0;
  // Counts every entry of the view, including those of rows the factor dropped, so the arrays
  // below may be larger than what gets filled.
  for (int32_t j = 0; j < n; ++j) nnz += v->matend[j] - v->matbeg[j];
  c->m = m;
  c->n = n;
  c->N = f->dim;
  // A failure here leaves the record partly built; the caller, symbolic_rows, frees it. The work
  // array has room for four vectors of the factor's dimension because bar_solve_normal_pair needs
  // two solutions and two saved right-hand sides at once.
  if (!mem_alloc_into(&c->beg, n + 1) || !mem_alloc_into(&c->end, n + 1) || !mem_alloc_into(&c->ind, nnz) ||
      !mem_alloc_into(&c->val, nnz) || !mem_alloc_into(&c->rowbeg, int64_t(m) + 1) ||
      !mem_alloc_into(&c->rowpos, nnz) || !mem_alloc_into(&c->rowcol, nnz) ||
      !mem_alloc_into(&c->theta, int64_t(n) + m) || !mem_alloc_into(&c->work, 4 * int64_t(f->dim) + m) ||
      !mem_alloc_into(&c->prow, f->dim) || !mem_alloc_into(&c->rpos, std::max<int64_t>(f->dim, m)))
    return VNTERR_NO_MEMORY;
  // keep[r] is the view row of row r of the analysed pattern.
  std::fill(c->rpos, c->rpos + std::max(f->dim, m), -1);
  // prow goes from factor position to view row through perm and keep, and rpos is its inverse,
  // with -1 left on dropped rows. With perm = {1, 0} and keep = {4, 2}, position 0 is view row 2
  // and position 1 is view row 4. An analysed row r at or past h has no view row and maps to m +
  // (r - h).
  for (int32_t p = 0; p < f->dim; ++p) {
    const int32_t r = f->perm[p];
    c->prow[p] = r < h ? keep[r] : m + (r - h);
    c->rpos[c->prow[p]] = p;
  }
  std::vector<std::pair<int32_t, double>> col;
  int64_t at = 0;
  std::fill(c->rowbeg, c->rowbeg + m + 1, 0);
  for (int32_t j = 0; j < n; ++j) {
    col.clear();
    // An entry in a dropped row is skipped here, so the copy holds factor positions only.
    for (int64_t q = v->matbeg[j]; q < v->matend[j]; ++q)
      if (c->rpos[v->matind[q]] >= 0) col.push_back({c->rpos[v->matind[q]], v->matval[q]});
    // The permutation breaks the view's row order, so each column is sorted again by factor
    // position.
    std::sort(col.begin(), col.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    c->beg[j] = at;
    for (const auto &[r, x] : col) {
      c->ind[at] = r;
      c->val[at] = x;
      ++c->rowbeg[r + 1];
      ++at;
    }
    c->end[j] = at;
  }
  // The row-wise copy stores no values: rowpos[e] is the index of the entry in ind and val, so
  // both forms share one set of numbers.
  row_lists(m, n, c->rowbeg, c->beg, c->end, c->ind, [c](int64_t e, int32_t j, int64_t q) {
    c->rowcol[e] = j;
    c->rowpos[e] = q;
  });
  detclock_charge(clock, 4 * uint64_t(nnz) + uint64_t(n) + uint64_t(m) + 1);
  return 0;
}

// Θ in the copy's layout: columns as given, the slack part in factor order
// and 0 for a row without a slack.
void load_theta(const barview *v, const cholfactor *f, barnormal *c, const double *theta, detclock *clock) {
  const int32_t m = c->m, n = c->n;
  std::copy(theta, theta + n, c->theta);
  // The slack weight moves from view row i to factor position r: if prow[0] is 3 and row 3 has a
  // slack, c->theta[n] takes theta[n + 3]. Positions at or past the factor's dimension, and those
  // with no view row, count as 'E' and get 0.
  for (int32_t r = 0; r < m; ++r) {
    const int32_t i = r < f->dim ? c->prow[r] : -1;
    const char s = i >= 0 && i < m ? v->sense[i] : 'E';
    c->theta[n + r] = (s == 'E' || s == 'R') ? 0.0 : theta[n + i];
  }
  detclock_charge(clock, uint64_t(n) + uint64_t(m) + 1);
}

// The diagonal step of a solve: divide by the pivots; a zero pivot keeps a
// forward-solved value only when it is large against the right-hand side
// and the reference magnitude. tb is b in factor order.
void diagonal_step(const cholfactor *f, double *y, const double *tb, int *flag, double bmax, detclock *clock) {
  const int32_t N = f->dim;
  for (int32_t i = 0; i < N; ++i) {
    const double d = f->diag[i];
    if (d != 0.0) {
      y[i] /= d;
      continue;
    }
    // With tb = 2 and w = 3 the limit is 0.005: a value of 0.004 becomes 0, while 0.01 is divided
    // by about 1e-8 and grows to about 1e6. The added 1e-8 keeps the divisor positive when the
    // reference is 0.
    const double w = std::fabs(f->diagref[i]);
    // Raises the flag from 1 to 2 when a zero pivot meets a value too large for the right-hand
    // side; with bmax = 10 the limit is 0.011. The test must come before y[i] is changed below.
    if (flag && *flag == 1 && std::fabs(y[i]) > 0.001 * bmax + 0.001) *flag = 2;
    if (std::fabs(y[i]) > (std::fabs(tb[i]) + w) * 0.001)
      y[i] /= w * 1.84e-13 + 1e-8;
    else
      y[i] = 0.0;
  }
  detclock_charge(clock, uint64_t(N) + 1);
}

// b (view order) into t (factor order).
void permute_in(const barnormal *c, const double *b, double *t) {
  // Where the factor is larger than the view's row count, prow points past row m, so b must hold
  // those further entries too, and y likewise in permute_out.
  for (int32_t i = 0; i < c->N; ++i) t[i] = b[c->prow[i]];
}
// t (factor order) into y (view order); y = 0 on the dropped rows.
void permute_out(const barnormal *c, const double *t, double *y) {
  if (c->N < c->m)
    for (int32_t i = 0; i < c->m; ++i)
      if (c->rpos[i] < 0) y[i] = 0.0;
  for (int32_t i = 0; i < c->N; ++i) y[c->prow[i]] = t[i];
}

// Gathers b into factor order, runs forward, diagonal and backward steps on a scratch copy, and
// scatters the result. y is written only at the end, so it may be the same array as b, and a
// failed step leaves it untouched. The scratch belongs to the work record, so two solves on one
// record must not run at the same time.
int solve_one(vntenv *env, barwork *work, double *y, const double *b, int *flag) {
  cholfactor *f = work->factor;
  const int32_t m = work->view->nrows;
  detclock *clock = env_clock(env);
  // Without a factor, or with one of dimension 0, there is nothing to solve; y is still set to
  // zero on all m rows and the call succeeds.
  if (!f || f->dim == 0) {
    std::fill(y, y + m, 0.0);
    return 0;
  }
  // The first part of the scratch is solved in place; the second keeps b unchanged because
  // diagonal_step compares against it.
  double *t = work->normal->work, *tb = t + f->dim;
  permute_in(work->normal, b, tb);
  std::copy(tb, tb + f->dim, t);
  double bmax = 0.0;
  if (flag && *flag == 1)
    for (int32_t i = 0; i < f->dim; ++i) bmax = std::max(bmax, std::fabs(tb[i]));
  if (const int st = bar_forward_normal(f, t, clock)) return st;
  diagonal_step(f, t, tb, flag, bmax, clock);
  if (const int st = bar_backward_normal(f, t, clock)) return st;
  permute_out(work->normal, t, y);
  detclock_charge(clock, 3 * uint64_t(f->dim) + uint64_t(m) + 1);
  return 0;
}

}  // namespace

// Also used on a record whose setup failed halfway. conevec and the pointers inside src are not
// freed through those fields: they are borrowed, or are arrays of this record released under their
// own names.
void bar_normal_free(barnormal **np) {
  if (!np || !*np) return;
  barnormal *c = *np;
  mem_free(&c->beg);
  mem_free(&c->end);
  mem_free(&c->ind);
  mem_free(&c->val);
  mem_free(&c->rowbeg);
  mem_free(&c->rowpos);
  mem_free(&c->rowcol);
  mem_free(&c->theta);
  mem_free(&c->work);
  mem_free(&c->prow);
  mem_free(&c->rpos);
  mem_free(&c->conebeg);
  mem_free(&c->conepos);
  mem_free(&c->conesrc);
  mem_free(&c->conerowbeg);
  mem_free(&c->conerowat);
  mem_free(&c->conerowend);
  mem_free(np);
}

namespace {

// The cones of a cone program whose head is not dense, in factor
// positions: the lists of conebeg/conepos/conesrc and the per-row entries.
int build_cone_blocks(const barwork *work, barnormal *c, detclock *clock) {
  const barcone *cone = work->cone;
  const densecols *d = work->dense;
  const int32_t n = c->n, N = c->N;
  std::vector<int32_t> heads;
  int64_t total = 0;
  // A head is recognised by map[j] == -j - 1, for example -5 at column 4. Cones with a dense head
  // are left out here; bar_factor_normal adds them through updates after the numeric factor.
  for (int32_t j = 0; j < n; ++j)
    if (cone->map[j] == -j - 1 && !(d && d->count > 0 && d->mark[j])) {
      heads.push_back(j);
      total += cone->veclen[j];
    }
  c->ncone = int32_t(heads.size());
  // The cone values are borrowed, not copied: cone_column reads them at assembly time through
  // conesrc, so new numbers in the same array are used without rebuilding these lists.
  c->conevec = cone->vecval;
  if (!mem_alloc_into(&c->conebeg, int64_t(c->ncone) + 1) || !mem_alloc_into(&c->conepos, total) ||
      !mem_alloc_into(&c->conesrc, total) || !mem_alloc_into(&c->conerowbeg, int64_t(N) + 1) ||
      !mem_alloc_into(&c->conerowat, total) || !mem_alloc_into(&c->conerowend, total))
    return VNTERR_NO_MEMORY;
  std::vector<std::pair<int32_t, int64_t>> rows;
  std::fill(c->conerowbeg, c->conerowbeg + N + 1, 0);
  int64_t at = 0;
  for (int32_t t = 0; t < c->ncone; ++t) {
    const int32_t h = heads[size_t(t)];
    rows.clear();
    for (int64_t q = cone->vecbeg[h]; q < cone->vecbeg[h] + cone->veclen[h]; ++q)
      if (c->rpos[cone->vecrow[q]] >= 0) rows.push_back({c->rpos[cone->vecrow[q]], q});
    // Sorting by factor position lets the tail of a list, from one row's entry to the end, stand
    // for the rows at or below it. conesrc keeps the link to the value's unsorted place.
    std::sort(rows.begin(), rows.end());
    c->conebeg[t] = at;
    for (const auto &[r, q] : rows) {
      c->conepos[at] = r;
      c->conesrc[at] = q;
      ++c->conerowbeg[r + 1];
      ++at;
    }
  }
  // The closing entry is needed because conebeg + 1 serves as the array of list ends in the next
  // call.
  c->conebeg[c->ncone] = at;
  row_lists(N, c->ncone, c->conerowbeg, c->conebeg, c->conebeg + 1, c->conepos, [c](int64_t e, int32_t t, int64_t q) {
    c->conerowat[e] = q;
    c->conerowend[e] = c->conebeg[t + 1];
  });
  detclock_charge(clock, 4 * uint64_t(total) + uint64_t(n) + uint64_t(N) + 1);
  return 0;
}

// Column j of A·W²·A' of a cone program: the sparse columns through their
// weights, then v_r v' of every assembled cone holding row j.
void cone_column(const void *source, int32_t j, double *dense, detclock *clock) {
  // Take a cone with positions 1, 4, 6 and values 2, 3, 5. Column 4 starts at its own entry and
  // adds 3·3 = 9 at position 4 and 5·3 = 15 at position 6. Position 1 is not touched, since that
  // product was added in column 1 as the matrix is symmetric.
  const auto *c = static_cast<const barnormal *>(source);
  chol_adat_column(&c->src, j, dense, clock);
  uint64_t visited = 1;
  for (int64_t e = c->conerowbeg[j]; e < c->conerowbeg[j + 1]; ++e) {
    const int64_t at = c->conerowat[e], end = c->conerowend[e];
    const double vj = c->conevec[c->conesrc[at]];
    for (int64_t q = at; q < end; ++q) dense[c->conepos[q]] += c->conevec[c->conesrc[q]] * vj;
    visited += uint64_t(end - at);
  }
  detclock_charge(clock, visited);
}

// The symbolic step over the rows keep[0..h) of the view (all rows in
// their order when keep is null) and the engine's copy in the final order;
// with cones, the factor of the cone program's matrix over that pattern.
int symbolic_rows(vntenv *env, barwork *work, int print, const int32_t *keep, int32_t h,
                  const cholconeview *cones = nullptr) {
  cholfactor *f = work->factor;
  const barview *v = work->view;
  densecols *d = work->dense;
  if (!f || !v->rowwise) return VNTERR_NO_MEMORY;
  const int32_t m = v->nrows, n = v->ncolsall, N = f->dim;
  cholview cv;
  bar_chol_view(work, &cv);
  // The pattern of the kept rows, renumbered 0..h-1 in keep order.
  std::vector<int32_t> ident, inv, rind, rcol;
  std::vector<int64_t> rbeg, rend, rrow;
  if (keep) {
    // inv is the inverse of keep: with keep = {4, 2}, view row 4 becomes 0 and row 2 becomes 1,
    // while other rows stay at -1 and drop out of the pattern.
    inv.assign(size_t(m), -1);
    for (int32_t r = 0; r < h; ++r) inv[size_t(keep[r])] = r;
    std::vector<std::vector<int32_t>> rows(static_cast<size_t>(h));
    for (int32_t j = 0; j < n; ++j) {
      rbeg.push_back(int64_t(rind.size()));
      std::vector<int32_t> col;
      for (int64_t q = v->matbeg[j]; q < v->matend[j]; ++q)
        if (inv[size_t(v->matind[q])] >= 0) col.push_back(inv[size_t(v->matind[q])]);
      std::sort(col.begin(), col.end());
      for (int32_t r : col) {
        rind.push_back(r);
        rows[size_t(r)].push_back(j);
      }
      rend.push_back(int64_t(rind.size()));
    }
    rrow.push_back(0);
    for (int32_t r = 0; r < h; ++r) {
      rcol.insert(rcol.end(), rows[size_t(r)].begin(), rows[size_t(r)].end());
      rrow.push_back(int64_t(rcol.size()));
    }
    // An empty vector may give a null data pointer; one dummy entry avoids that, and the start and
    // end arrays still describe an empty pattern.
    if (rind.empty()) rind.push_back(0);
    if (rcol.empty()) rcol.push_back(0);
    // The view now points into vectors local to this call, so it must not be kept beyond it.
    cv.nrows = h;
    cv.matbeg = rbeg.data();
    cv.matend = rend.data();
    cv.matind = rind.data();
    cv.rowbeg = rrow.data();
    cv.rowcol = rcol.data();
    env_charge(env, 4 * uint64_t(v->nnz) + uint64_t(n) + uint64_t(m) + 1);
  } else {
    // An identity keep lets build_copy treat the full and the reduced row set alike.
    ident.resize(size_t(m));
    for (int32_t i = 0; i < m; ++i) ident[size_t(i)] = i;
    keep = ident.data();
    h = m;
  }
  if (N > 0) {
    const int st = cones ? chol_symbolic_cones(env, f, cones)
                         : chol_symbolic(env, f, h, N, CHOL_KIND_NORMAL, print, &cv);
    if (st) return st;
  }
  // The old copy is replaced only after the symbolic step, because build_copy reads the
  // permutation that the factor holds by then.
  bar_normal_free(&work->normal);
  // The zeroed record is attached before it is filled, so an allocation failure can be cleaned up
  // through bar_normal_free.
  auto *c = static_cast<barnormal *>(mem_calloc(1, sizeof(barnormal)));
  if (!c) return VNTERR_NO_MEMORY;
  work->normal = c;
  if (build_copy(v, f, keep, h, c, env_clock(env)) != 0 ||
      (cones && work->cone && build_cone_blocks(work, c, env_clock(env)) != 0)) {
    bar_normal_free(&work->normal);
    return VNTERR_NO_MEMORY;
  }
  const bool block = d && d->kind == 1 && d->count > 0;
  if (block)
    chol_fill_dense_block(env, m, v->matbeg, v->matend, v->matind, v->matval, d->count, d->list, c->rpos, d->blockbeg,
                          d->blockind, d->blockval);
  // src only points at the arrays of this record, the view and the dense columns. A new theta must
  // therefore be written into c->theta in place, as bar_factor_normal does, and src becomes
  // invalid when one of its owners is freed.
  c->src = cholnormal{h,
                      block ? d->count : 0,
                      c->n,
                      c->beg,
                      c->end,
                      c->ind,
                      c->val,
                      v->colallones,
                      c->rowbeg,
                      c->rowcol,
                      c->rowpos,
                      c->theta,
                      d && d->count > 0 ? d->mark : nullptr,
                      block ? d->blockbeg : nullptr,
                      block ? d->blockind : nullptr,
                      block ? d->blockval : nullptr,
                      block ? d->list : nullptr};
  return 0;
}

}  // namespace

int bar_symbolic_normal(vntenv *env, barwork *work, int print) { return symbolic_rows(env, work, print, nullptr, 0); }

int bar_symbolic_cones(vntenv *env, barwork *work, const cholconeview *cones) {
  return symbolic_rows(env, work, 1, nullptr, 0, cones);
}

// Reads the pivots of the last numeric factor, so that must have run. If rows are dropped, the
// result is a new factor with its symbolic step only, and bar_factor_normal must run again before
// a solve. With dense columns present nothing is dropped.
int bar_drop_dependent_rows(vntenv *env, barwork *work) {
  const densecols *d = work->dense;
  if (d && d->count > 0) return 0;
  cholfactor *f = work->factor;
  const barview *v = work->view;
  const barnormal *c = work->normal;
  const int32_t m = v->nrows, N = f->dim;
  auto *keep = static_cast<int32_t *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(int32_t)));
  if (!keep) return VNTERR_NO_MEMORY;
  int32_t h = 0;
  for (int32_t p = 0; p < N; ++p) {
    const int32_t i = c->prow[p];
    // Only equality rows are dropped; a row of another sense stays however small its pivot. Rows
    // are collected in factor order: with prow = {2, 0, 1} and a zero pivot at position 1 on an
    // equality, keep becomes {2, 1}.
    if (!(std::fabs(f->diag[p]) < 1e-10 && v->sense[i] == 'E')) keep[h++] = i;
  }
  env_charge(env, uint64_t(N) + 1);
  int st = 0;
  if (h < N) {
    // The thread count has to be read before the old factor is freed.
    const int32_t threads = f->nthreads;
    bar_free_factor(&work->factor, env_clock(env));
    bar_normal_free(&work->normal);
    st = bar_create_factor(env, &work->factor, m, h, 0, threads);
    if (st == 0) {
      // keep already lists the rows in the old elimination order, so the identity carries that
      // order into the new factor.
      for (int32_t r = 0; r < h; ++r) work->factor->perm[r] = work->factor->iperm[r] = r;
      st = symbolic_rows(env, work, 0, keep, h);
    }
    if (st != 0) bar_free_factor(&work->factor, env_clock(env));
  }
  mem_free(&keep);
  return st;
}

int bar_factor_normal(vntenv *env, barwork *work) {
  cholfactor *f = work->factor;
  barnormal *c = work->normal;
  const densecols *d = work->dense;
  const barcone *cone = work->view->viewkind == 2 ? work->cone : nullptr;
  // Updates left from the previous factor must be forgotten here, or the solves would apply them
  // to the new one.
  f->lrcount = 0;
  f->nnegpiv = 0;
  f->nzeropiv = 0;
  if (f->dim == 0) return 0;
  if (cone) {
    // The rows of a cone program are equalities: no slack part.
    std::copy(cone->colcoef, cone->colcoef + c->n, c->theta);
    std::fill(c->theta + c->n, c->theta + c->n + c->m, 0.0);
    env_charge(env, uint64_t(c->n) + uint64_t(c->m) + 1);
  } else {
    load_theta(work->view, f, c, work->iterate->theta, env_clock(env));
  }
  const bool block = d && d->kind == 1 && d->count > 0;
  cholrequest req{f, chol_adat_column, &c->src, 0, block ? c->m : f->dim};
  if (cone && c->ncone > 0) {
    // cone_column calls chol_adat_column on c->src itself, so the source changes together with the
    // function.
    req.column = cone_column;
    req.source = c;
  }
  if (const int st = bar_factor_numeric(&req, env_clock(env))) return st;
  // Dense columns of kind 2 come in one at a time once the numeric factor stands. c->work is
  // scratch here as well, so no solve may run meanwhile.
  if (d && d->kind == 2)
    for (int32_t t = 0; t < d->count; ++t) {
      const int32_t j = d->list[t];
      int st;
      if (!cone) {
        st = bar_update_column(env, work, j, c->work, work->iterate->theta[j]);
      } else {
        // The map picks the weight: a head gets the cone update, another negative value k names
        // the head -k - 1 whose conecoef applies (-4 at column 7 means head 3), and a value from 0
        // up takes the column's own colcoef.
        const int32_t k = cone->map[j];
        if (k == -j - 1)
          st = bar_update_cone(env, work, j);
        else
          st = bar_update_column(env, work, j, c->work, k < 0 ? cone->conecoef[-k - 1] : cone->colcoef[j]);
      }
      if (st) return st;
    }
  return 0;
}

// The updates follow the triangular solve in the order they were made. bar_backward_normal undoes
// this in reverse: with three updates, forward runs 0, 1, 2 after the factor and backward runs 2,
// 1, 0 before it.
int bar_forward_normal(cholfactor *f, double *v, detclock *clock) {
  if (const int st = chol_forward_solve(f, v, clock)) return st;
  for (int64_t s = 0; s < f->lrcount; ++s)
    bar_update_forward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v, clock);
  return 0;
}

int bar_forward_normal_pair(cholfactor *f, double *v1, double *v2, detclock *clock) {
  if (const int st = chol_forward_solve2(f, v1, v2, clock)) return st;
  for (int64_t s = 0; s < f->lrcount; ++s) {
    bar_update_forward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v1, clock);
    bar_update_forward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v2, clock);
  }
  return 0;
}

int bar_backward_normal(cholfactor *f, double *v, detclock *clock) {
  for (int64_t s = f->lrcount - 1; s >= 0; --s)
    bar_update_backward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v, clock);
  return chol_backward_solve(f, v, clock);
}

int bar_backward_normal_pair(cholfactor *f, double *v1, double *v2, detclock *clock) {
  for (int64_t s = f->lrcount - 1; s >= 0; --s) {
    bar_update_backward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v1, clock);
    bar_update_backward(f->lrlen[s], f->lridx[s], f->lrval[s], f->lrmul[s], v2, clock);
  }
  return chol_backward_solve2(f, v1, v2, clock);
}

int bar_solve_normal(vntenv *env, barwork *work, double *y, const double *b) {
  return solve_one(env, work, y, b, nullptr);
}

// The check is active only when *flag is 1 on entry; it comes back as 2 if a zero pivot met a
// large value, and the solution is delivered either way.
int bar_solve_normal_check(vntenv *env, barwork *work, double *y, const double *b, int *flag) {
  return solve_one(env, work, y, b, flag);
}

int bar_solve_normal_pair(vntenv *env, barwork *work, double *y1, const double *b1, double *y2, const double *b2) {
  cholfactor *f = work->factor;
  const int32_t m = work->view->nrows;
  if (!f || f->dim == 0) {
    std::fill(y1, y1 + m, 0.0);
    std::fill(y2, y2 + m, 0.0);
    return 0;
  }
  detclock *clock = env_clock(env);
  const int32_t N = f->dim;
  // Four consecutive vectors of length N: both working copies, then both saved right-hand sides.
  // Both inputs are read before an output is written, so y1 and y2 may reuse b1 and b2 but must
  // differ from each other.
  double *t1 = work->normal->work, *t2 = t1 + N, *tb1 = t2 + N, *tb2 = tb1 + N;
  permute_in(work->normal, b1, tb1);
  permute_in(work->normal, b2, tb2);
  std::copy(tb1, tb1 + N, t1);
  std::copy(tb2, tb2 + N, t2);
  if (const int st = bar_forward_normal_pair(f, t1, t2, clock)) return st;
  diagonal_step(f, t1, tb1, nullptr, 0.0, clock);
  diagonal_step(f, t2, tb2, nullptr, 0.0, clock);
  if (const int st = bar_backward_normal_pair(f, t1, t2, clock)) return st;
  permute_out(work->normal, t1, y1);
  permute_out(work->normal, t2, y2);
  detclock_charge(clock, 6 * uint64_t(N) + 2 * uint64_t(m) + 1);
  return 0;
}
