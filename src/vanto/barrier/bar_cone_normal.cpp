// Normal equations of the cone barrier: the dense cone blocks of
// M = A W^2 A', its rows, its factor, the solves with refinement, and the
// search direction of the homogeneous self-dual system.
#include <algorithm>
#include <cmath>
#include <new>

#include "barrier/bar_cone.h"
#include "barrier/bar_dense.h"
#include "barrier/bar_engine.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"

// Data runs from the matrix copy by rows, through the row pattern and vector of each cone, to a
// sparse factor whose pivot spread decides whether solves are refined. The patterns have to exist
// before the engine record is set up, and the vectors must match the current scaling before
// factoring, because the factor step only copies them. One direction then costs one or two solves
// with the same factor, plus one more when the primal equation is left too inaccurate. The solves
// work on scaled quantities, with dx tied to dy by dx = W A' dy - r.
void qcp_sparse::fill_rows() {
  rbeg.assign(size_t(m) + 1, 0);
  // Counts go one slot to the right, so the running sum turns rbeg into row starts. With cind =
  // 0,1,1 and two rows, the counts 0,1,2 become the starts 0,1,3.
  for (int64_t k = 0; k < cbeg[size_t(n)]; ++k) ++rbeg[size_t(cind[size_t(k)]) + 1];
  for (int32_t i = 0; i < m; ++i) rbeg[size_t(i) + 1] += rbeg[size_t(i)];
  rind.assign(size_t(rbeg[size_t(m)]), 0);
  rpos.assign(size_t(rbeg[size_t(m)]), 0);
  // A separate cursor per row, since rbeg itself must keep the starts.
  std::vector<int64_t> next(rbeg.begin(), rbeg.end() - 1);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = cbeg[size_t(j)]; k < cbeg[size_t(j) + 1]; ++k) {
      // Columns are visited in ascending order, so the column indices of a row come out ascending
      // without a sort.
      const int64_t p = next[size_t(cind[size_t(k)])]++;
      rind[size_t(p)] = j;
      // rpos points back into the column storage, so values are not duplicated and a row walk can
      // continue down the column from that very entry.
      rpos[size_t(p)] = k;
    }
}

// Collects for each cone the sorted union of the rows its member columns touch, and the inverse
// list of cones per row. This is structure only: it depends on A and the cone lists, not on the
// scaling, while the values in vec are filled later by qcp_cone_vectors.
void qcp_build_cone_work(const qcp_cone_blocks &b, const qcp_sparse &A, qcp_cone_work &cw) {
  const int32_t k = b.ncones();
  cw.pattern.assign(size_t(k), {});
  cw.vec.assign(size_t(k), {});
  cw.rowcones.assign(size_t(A.m), {});
  std::vector<char> mark(size_t(A.m), 0);
  for (int32_t c = 0; c < k; ++c) {
    std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    for (int64_t p = b.start[c]; p < b.start[c + 1]; ++p) {
      const int32_t j = b.mem[size_t(p)];
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) {
        const int32_t r = A.cind[size_t(e)];
        if (!mark[size_t(r)]) {
          mark[size_t(r)] = 1;
          pat.push_back(r);
        }
      }
    }
    // Clears only the marks that were set, so the cost follows the pattern and not m for every
    // cone.
    for (int32_t r : pat) mark[size_t(r)] = 0;
    // The order matters: qcp_normal_row finds a row by binary search and treats the tail of the
    // pattern as the rows after it.
    std::sort(pat.begin(), pat.end());
    cw.vec[size_t(c)].assign(pat.size(), 0.0);
    for (int32_t r : pat) cw.rowcones[size_t(r)].push_back(c);
  }
}

// Computes for each cone the combination of its columns weighted by w, stored compactly along the
// cone's pattern. scratch needs A.m entries, zero on entry, and is zero again on return. The
// patterns must come from the same A and cone lists, otherwise sums would land in rows that are
// neither gathered nor reset.
void qcp_cone_vectors(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s, qcp_cone_work &cw,
                      double *scratch) {
  for (int32_t c = 0; c < b.ncones(); ++c) {
    for (int64_t p = b.start[c]; p < b.start[c + 1]; ++p) {
      const int32_t j = b.mem[size_t(p)];
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
        scratch[A.cind[size_t(e)]] += s.w[size_t(j)] * A.cval[size_t(e)];
    }
    const std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    for (size_t t = 0; t < pat.size(); ++t) {
      cw.vec[size_t(c)][t] = scratch[pat[t]];
      scratch[pat[t]] = 0.0;
    }
  }
}

// Adds row r of M to dense_row, which the caller must have cleared. The matrix is split into a
// diagonally weighted part, A D A', and one outer product v v' per cone, so no dense cone block is
// ever formed. Only the part from the diagonal on is produced, which relies on ascending row
// indices within the columns of A.
void qcp_normal_row(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s, const qcp_cone_work &cw,
                    int32_t r, double *dense_row) {
  for (int64_t k = A.rbeg[size_t(r)]; k < A.rbeg[size_t(r) + 1]; ++k) {
    const int32_t j = A.rind[size_t(k)];
    // A negative kind holds the complement of the cone's head column: for head 4 the members carry
    // -5, and ~(-5) gives 4 back.
    const int32_t kd = b.kind[size_t(j)];
    const double a = A.cval[size_t(A.rpos[size_t(k)])];
    double E;
    if (kd >= 0) {
      E = a * s.w[size_t(j)];
    } else {
      // The cone of member j: its eta^2 block with the head's sign flipped.
      E = a * s.eta2[size_t(b.cone[size_t(j)])] * (j == ~kd ? -1.0 : 1.0);
    }
    // Starts at the entry of row r itself, using rpos, so the entries stored before it in the
    // column are skipped.
    for (int64_t e = A.rpos[size_t(k)]; e < A.cbeg[size_t(j) + 1]; ++e)
      dense_row[A.cind[size_t(e)]] += A.cval[size_t(e)] * E;
  }
  for (int32_t c : cw.rowcones[size_t(r)]) {
    const std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    const std::vector<double> &v = cw.vec[size_t(c)];
    // r is certain to be found, because rowcones lists cone c under r only when r is in its
    // pattern.
    const size_t p = size_t(std::lower_bound(pat.begin(), pat.end(), r) - pat.begin());
    for (size_t t = p; t < pat.size(); ++t) dense_row[pat[t]] += v[t] * v[p];
  }
}

// Builds one row list per cone, stored at the cone's head column. Unless skip marks the head, the
// other members get the same pointer and length; otherwise their entries are left untouched. Every
// cone must have at least one member, since the first is read as the head. The arrays belong to
// the head entries and are released with qcp_free_cone_row_patterns, also after a failure, because
// some cones may already have theirs.
int qcp_cone_row_patterns(vntenv *env, const barview *view, const int32_t *skip, int32_t *patlen, int32_t **pattern) {
  const int32_t m = view->nrows;
  // The heads are nulled before anything can fail, so the release routine meets no stale pointer
  // after an early return.
  for (int32_t c = 0; c < view->ncones; ++c) pattern[view->conecols[view->conebeg[c]]] = nullptr;
  std::vector<int32_t> list;
  std::vector<char> mark;
  try {
    list.reserve(size_t(m));
    mark.assign(size_t(m), 0);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  int status = 0;
  uint64_t ticks = 1;
  for (int32_t c = 0; c < view->ncones; ++c) {
    const int64_t b = view->conebeg[c], e = view->conebeg[c + 1];
    const int32_t h = view->conecols[b];
    list.clear();
    for (int64_t p = b; p < e; ++p) {
      const int32_t j = view->conecols[p];
      for (int64_t q = view->matbeg[j]; q < view->matend[j]; ++q) {
        const int32_t r = view->matind[q];
        if (!mark[size_t(r)]) {
          mark[size_t(r)] = 1;
          list.push_back(r);
        }
      }
      ticks += uint64_t(view->matend[j] - view->matbeg[j]);
    }
    for (int32_t r : list) mark[size_t(r)] = 0;
    std::sort(list.begin(), list.end());
    ticks += 2 * uint64_t(list.size()) + uint64_t(e - b);
    // At least one element is requested, so a cone with empty columns still gets a real pointer
    // and null keeps meaning failure.
    auto *arr = static_cast<int32_t *>(mem_alloc(std::max<size_t>(list.size(), 1) * sizeof(int32_t)));
    if (!arr) {
      status = VNTERR_NO_MEMORY;
      // The remaining cones are still processed; this one keeps a null head pattern and the error
      // is reported at the end.
      continue;
    }
    std::copy(list.begin(), list.end(), arr);
    pattern[h] = arr;
    patlen[h] = int32_t(list.size());
    if (skip && skip[h]) continue;
    for (int64_t p = b + 1; p < e; ++p) {
      const int32_t j = view->conecols[p];
      pattern[j] = arr;
      patlen[j] = patlen[h];
    }
  }
  env_charge(env, ticks);
  return status;
}

// Frees through the head entry only. The other members alias that array, so they are just set to
// null; freeing them too would release it twice.
void qcp_free_cone_row_patterns(vntenv *env, const barview *view, int32_t **pattern) {
  if (!pattern || view->ncones <= 0) return;
  for (int32_t c = 0; c < view->ncones; ++c) {
    const int64_t b = view->conebeg[c], e = view->conebeg[c + 1];
    mem_free(&pattern[view->conecols[b]]);
    for (int64_t p = b + 1; p < e; ++p) pattern[view->conecols[p]] = nullptr;
  }
  env_charge(env, uint64_t(view->conebeg[view->ncones]) + 1);
}

// Settings outside 0 to 6 are clamped to the nearest end. The first number is the pivot ratio from
// which refinement starts, the second the residual target relative to the right-hand side, the
// third the limit on passes and on steps within a pass. For a pivot ratio of 3e7, setting 3
// refines (1e6) and setting 2 does not (1e8).
qcp_refine_setting qcp_refine_table(int setting) {
  static const qcp_refine_setting table[] = {{1e75, 1e-12, 5}, {1e10, 1e-10, 5}, {1e8, 1e-12, 5}, {1e6, 1e-14, 5},
                                             {1e4, 1e-16, 5},  {1e8, 1e-12, 2},  {1e8, 1e-12, 10}};
  return table[std::clamp(setting, 0, 6)];
}

void qcp_work_deleter::operator()(barwork *w) const { bar_work_free(&w, nullptr); }

namespace {

// The cone-mode work record of the system: a view of the standard form
// (rows all equalities) with its cone lists, its row-wise copy, the cone
// record with the map and the vector patterns, the dense columns, the
// factor ordered over the pattern of A·W²·A' and its symbolic structure.
// On the default road the cones whose head is not dense are merged blocks
// of that pattern and of the sparse factor; env->barconeroad selects the
// plain A·A' ordering (1) or every head dense (2) instead.
int setup_engine(qcp_normal_system &ns) {
  const qcp_sparse &A = *ns.A;
  const qcp_cone_blocks &B = *ns.b;
  vntenv *env = ns.env;
  detclock *clock = env_clock(env);
  auto *w = static_cast<barwork *>(mem_calloc(1, sizeof(barwork)));
  if (!w) return VNTERR_NO_MEMORY;
  // Ownership passes to ns at once, so the early returns below need no cleanup of their own.
  ns.work.reset(w);
  w->view = static_cast<barview *>(mem_calloc(1, sizeof(barview)));
  if (!w->view) return VNTERR_NO_MEMORY;
  barview *v = w->view;
  const int32_t m = A.m, n = A.n, k = B.ncones();
  ns.sense.assign(size_t(std::max(m, 1)), 'E');
  v->nrows = m;
  v->ncols = v->ncolsall = n;
  v->objsen = 1;
  v->matbeg = A.cbeg.data();
  // The end of column j is the start of column j + 1, so one array serves for both. The view
  // borrows the arrays of A here, which must therefore not be reallocated while the work record is
  // in use.
  v->matend = A.cbeg.data() + 1;
  v->matind = A.cind.data();
  v->matval = A.cval.data();
  v->sense = ns.sense.data();
  v->nnz = A.cbeg[size_t(n)];
  v->threads = 1;
  v->viewkind = 2;
  v->ncones = k;
  v->conebeg = static_cast<int64_t *>(mem_alloc(size_t(k + 1) * sizeof(int64_t)));
  v->conecols = static_cast<int32_t *>(mem_alloc(std::max<size_t>(B.mem.size(), 1) * sizeof(int32_t)));
  if (!v->conebeg || !v->conecols) return VNTERR_NO_MEMORY;
  std::copy(B.start.begin(), B.start.end(), v->conebeg);
  std::copy(B.mem.begin(), B.mem.end(), v->conecols);
  if (bar_rowcopy_create(w) != 0) return VNTERR_NO_MEMORY;
  bar_rowcopy_fill(v, clock);
  int64_t total = 0;
  // The cone vectors share one array, so its length is the sum of the pattern lengths.
  for (int32_t c = 0; c < k; ++c) total += int64_t(ns.cw->pattern[size_t(c)].size());
  if (bar_cone_create(w, total) != 0) return VNTERR_NO_MEMORY;
  barcone *cone = w->cone;
  int64_t at = 0;
  for (int32_t c = 0; c < k; ++c) {
    const int32_t h = B.mem[size_t(B.start[size_t(c)])];
    // Each member, the head included, maps to -h - 1, which stays negative even for head 0: head 0
    // gives -1, head 4 gives -5.
    for (int64_t p = B.start[size_t(c)]; p < B.start[size_t(c) + 1]; ++p) cone->map[B.mem[size_t(p)]] = -h - 1;
    const std::vector<int32_t> &pat = ns.cw->pattern[size_t(c)];
    // Start and length of a cone's slice are indexed by its head column, not by the cone number;
    // qcp_factor_normal finds the slice the same way.
    cone->vecbeg[h] = at;
    cone->veclen[h] = int32_t(pat.size());
    std::copy(pat.begin(), pat.end(), cone->vecrow + at);
    at += int64_t(pat.size());
  }
  const int road = env->barconeroad;
  if (const int st = road == 2 ? bar_dense_cone_heads(env, w) : bar_dense_find_cones(env, w)) return st;
  const int32_t ndense = w->dense ? w->dense->count : 0;
  if (bar_create_factor(env, &w->factor, m, m, 2 * int64_t(ndense), 1) != 0) return VNTERR_NO_MEMORY;
  // The merged patterns of the cones whose head is not dense.
  std::vector<int32_t> patlen(size_t(std::max(n, 1)), 0);
  std::vector<int32_t *> pattern(size_t(std::max(n, 1)), nullptr);
  cholconeview cv{};
  bar_chol_view(w, &cv.base);
  // Cones with a dense head are passed as skipped, so only their head column carries the pattern.
  // w->dense may be null, hence the test on the count.
  int st = qcp_cone_row_patterns(env, v, ndense > 0 ? w->dense->mark : nullptr, patlen.data(), pattern.data());
  cv.patcnt = patlen.data();
  cv.patrow = pattern.data();
  if (st == 0)
    st = road == 0 ? chol_choose_ordering_cones(env, &cv, w->factor) : chol_choose_ordering(env, &cv.base, w->factor);
  if (st == 0) st = bar_symbolic_cones(env, w, &cv);
  // Runs whatever the status is, since a failed pattern call can leave some arrays allocated, and
  // only after the symbolic step, which still reads them through cv.
  qcp_free_cone_row_patterns(env, v, pattern.data());
  return st;
}

}  // namespace

// Does the setup once; later calls return at once because ns.work exists. A failed setup drops the
// partly built record, so the next call starts anew and does not take it for a finished one.
int qcp_prepare_normal(qcp_normal_system &ns) {
  if (ns.work) return 0;
  const int st = setup_engine(ns);
  if (st) ns.work.reset();
  return st;
}

// Loads the current scaling into the engine's cone record, factors, and stores the pivot ratio
// that qcp_solve_normal tests. It has to be called again after the scaling changes, with
// qcp_cone_vectors run before it.
int qcp_factor_normal(qcp_normal_system &ns) {
  if (const int st = qcp_prepare_normal(ns)) return st;
  barwork *w = ns.work.get();
  barcone *cone = w->cone;
  const qcp_cone_blocks &B = *ns.b;
  const qcp_cone_scaling &sc = *ns.s;
  for (int32_t j = 0; j < B.n; ++j) {
    const int32_t kd = B.kind[size_t(j)];
    if (kd >= 0) {
      cone->colcoef[j] = sc.w[size_t(j)];
    } else {
      // The members weigh eta^2 in M_0, the head -eta^2 (used when the
      // head is not dense and its cone sits in the factor).
      const double e2 = sc.eta2[size_t(B.cone[size_t(j)])];
      cone->colcoef[j] = ~kd == j ? -e2 : e2;
      if (~kd == j) cone->conecoef[j] = e2;
    }
  }
  for (int32_t c = 0; c < B.ncones(); ++c) {
    const int32_t h = B.mem[size_t(B.start[size_t(c)])];
    const std::vector<double> &vec = ns.cw->vec[size_t(c)];
    // The values follow the order of the pattern copied to vecrow during setup, so vec and pattern
    // must still have the same length.
    std::copy(vec.begin(), vec.end(), cone->vecval + cone->vecbeg[h]);
  }
  env_charge(ns.env, 2 * uint64_t(B.n) + uint64_t(B.ncones()) + 1);
  if (const int st = bar_factor_normal(ns.env, w)) return st;
  const cholfactor *f = w->factor;
  double pmin = 1e300, pmax = 0.0;
  for (int32_t i = 0; i < f->dim; ++i) {
    const double d = std::fabs(f->diag[i]);
    // Zero pivots are left out, otherwise the ratio would be a division by zero. Pivots 4, 0 and
    // 1e-6 give 4e6; if there are no nonzero pivots the ratio is 1.
    if (d == 0.0) continue;
    pmin = std::min(pmin, d);
    pmax = std::max(pmax, d);
  }
  ns.pivot_ratio = pmax > 0.0 ? pmax / pmin : 1.0;
  return 0;
}

namespace {

int solve_factor(const qcp_normal_system &ns, const double *rhs, double *out) {
  return bar_solve_normal(ns.env, ns.work.get(), out, rhs);
}

// out (n) = A' v (m).
void mult_t(const qcp_sparse &A, const double *v, double *out) {
  for (int32_t j = 0; j < A.n; ++j) {
    double s = 0.0;
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) s += A.cval[size_t(e)] * v[A.cind[size_t(e)]];
    out[j] = s;
  }
}

// out (m) = A v (n).
void mult(const qcp_sparse &A, const double *v, double *out) {
  std::fill(out, out + A.m, 0.0);
  for (int32_t j = 0; j < A.n; ++j)
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
      out[A.cind[size_t(e)]] += A.cval[size_t(e)] * v[j];
}

double norm1(const std::vector<double> &v) {
  double s = 0.0;
  for (double x : v) s += std::fabs(x);
  return s;
}

double dot(const double *u, const double *v, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

// The pieces of one candidate: W A' dy and the residual rm - A W dx~.
struct normal_ops {
  // Held by reference, so the system must outlive this object. The buffers are reused between
  // calls to avoid allocating in the refinement loop.
  const qcp_normal_system &ns;
  std::vector<double> t1, t2, t3;
  explicit normal_ops(const qcp_normal_system &s) : ns(s), t1(size_t(s.A->n)), t2(size_t(s.A->n)), t3(size_t(s.A->m)) {}
  // out (n) = W A' v.
  void wat(const double *v, double *out) {
    mult_t(*ns.A, v, t1.data());
    qcp_apply_scaling(*ns.b, *ns.s, t1.data(), out);
  }
  // res (m) = rm - A W dx.
  void residual(const double *rm, const double *dx, std::vector<double> &res) {
    qcp_apply_scaling(*ns.b, *ns.s, dx, t2.data());
    mult(*ns.A, t2.data(), t3.data());
    res.resize(size_t(ns.A->m));
    for (int32_t i = 0; i < ns.A->m; ++i) res[size_t(i)] = rm[i] - t3[size_t(i)];
  }
};

}  // namespace

// Solves A W dx = rm together with dx = W A' dy - r. Putting the second into the first gives M dy
// = A W r + rm, which is the vector g. The second equation is kept by construction in every
// candidate, so quality is judged by the residual of the first alone. The outputs hold the best
// accepted candidate, and running out of passes is not an error.
int qcp_solve_normal(const qcp_normal_system &ns, const double *r, const double *rm, double *dx_out, double *dy_out) {
  const size_t n = size_t(ns.A->n), m = size_t(ns.A->m);
  normal_ops ops(ns);
  std::vector<double> g(m), wr(n), dy(m), dx(n), wad(n), res(m);
  qcp_apply_scaling(*ns.b, *ns.s, r, wr.data());
  mult(*ns.A, wr.data(), g.data());
  for (size_t i = 0; i < m; ++i) g[i] += rm[i];
  if (const int st = solve_factor(ns, g.data(), dy.data())) return st;
  ops.wat(dy.data(), wad.data());
  for (size_t j = 0; j < n; ++j) dx_out[j] = dx[j] = wad[j] - r[j];
  std::copy(dy.begin(), dy.end(), dy_out);
  ops.residual(rm, dx.data(), res);
  double best = norm1(res);
  // Scaled correction.
  const double den = dot(wad.data(), wad.data(), n);
  // The step length along dy that is best in the norm of M, as wad'wad equals dy'M dy. An exact
  // solve gives 1. With M = 4, g = 8 and a computed dy of 1 in place of 2, wad'wad is 4 and omega
  // is 2, which restores the solution.
  const double omega = den != 0.0 ? dot(g.data(), dy.data(), m) / den : 1.0;
  std::vector<double> cdy(m), cdx(n), cres(m);
  for (size_t i = 0; i < m; ++i) cdy[i] = omega * dy[i];
  // Only the W A' dy part is scaled, not r, so dx still belongs to the scaled dy.
  for (size_t j = 0; j < n; ++j) cdx[j] = omega * wad[j] - r[j];
  ops.residual(rm, cdx.data(), cres);
  double cur = norm1(cres);
  // Favours the scaled candidate on near ties: against a best of 1, a residual of 1.0005 is still
  // taken, 1.002 is not. Refinement below continues from the scaled candidate in both cases.
  if (0.999 * cur < best) {
    best = cur;
    std::copy(cdy.begin(), cdy.end(), dy_out);
    std::copy(cdx.begin(), cdx.end(), dx_out);
  }
  const qcp_refine_setting set = qcp_refine_table(ns.refine);
  if (ns.pivot_ratio < set.threshold) return 0;
  // Conjugate gradients on M e = res preconditioned by the factor; M dir is
  // A W (W A' dir).
  const double target = set.target * norm1(g);
  std::vector<double> e(m), dir(m), zz(m), Md(m), wdir(n), tmp(n);
  for (int pass = 0; pass < set.passes && cur > target; ++pass) {
    const double start_res = cur;
    std::fill(e.begin(), e.end(), 0.0);
    if (const int st = solve_factor(ns, cres.data(), dir.data())) return st;
    double rho = dot(cres.data(), dir.data(), m), prev = 1e75;
    for (int step = 0; step < set.passes; ++step) {
      ops.wat(dir.data(), wdir.data());
      const double dd = dot(wdir.data(), wdir.data(), n);
      const double alpha = dd != 0.0 ? rho / dd : 1.0;
      // A huge step means the direction has almost no curvature left. Leaving before the update
      // keeps it out of e.
      if (std::fabs(alpha) > 1e5) break;
      qcp_apply_scaling(*ns.b, *ns.s, wdir.data(), tmp.data());
      mult(*ns.A, tmp.data(), Md.data());
      for (size_t i = 0; i < m; ++i) {
        cres[i] -= alpha * Md[i];
        e[i] += alpha * dir[i];
      }
      const double nr = norm1(cres);
      // The step just made is kept. From the third step on, a gain of less than 1% in the residual
      // ends the pass.
      if ((step >= 2 && nr > 0.99 * prev) || nr <= target) break;
      prev = nr;
      // rho is the divisor in the next direction update, so a vanishing value has to stop the loop
      // here.
      if (std::fabs(rho) < 1e-75) break;
      if (const int st = solve_factor(ns, cres.data(), zz.data())) return st;
      const double rho2 = dot(cres.data(), zz.data(), m);
      // The usual conjugate gradient update: the preconditioned residual plus rho2 / rho times the
      // old direction.
      for (size_t i = 0; i < m; ++i) dir[i] = zz[i] + (rho2 / rho) * dir[i];
      rho = rho2;
    }
    ops.wat(e.data(), wdir.data());
    for (size_t i = 0; i < m; ++i) cdy[i] += e[i];
    // dx receives W A' e where dy receives e, which preserves dx = W A' dy - r.
    for (size_t j = 0; j < n; ++j) cdx[j] += wdir[j];
    // The residual is computed afresh, because the one updated inside the steps drifts from the
    // true one through rounding.
    ops.residual(rm, cdx.data(), cres);
    cur = norm1(cres);
    if (cur < best) {
      best = cur;
      std::copy(cdy.begin(), cdy.end(), dy_out);
      std::copy(cdx.begin(), cdx.end(), dx_out);
    }
    // From the second pass on, refinement ends when a whole pass gained less than 1%.
    if (pass >= 1 && cur > 0.99 * start_res) break;
  }
  return 0;
}

// Eliminates dz by dx + dz = h and solves for dx and dy with dtau = 0. In the homogeneous case a
// second solve gives the change per unit of dtau, and the gap equation b'dy - c'W dx - dkappa =
// rgap fixes its size. tau must be nonzero there. On an error return, out may already hold part of
// a direction.
int qcp_solve_direction(const qcp_normal_system &ns, const qcp_direction_input &in, qcp_direction &out) {
  const size_t n = size_t(ns.A->n), m = size_t(ns.A->m);
  const qcp_cone_blocks &b = *ns.b;
  const std::vector<double> &lam = ns.s->lambda;
  std::vector<double> h(n), r(n), dx1(n), dy1(m), v(n), vm(m), dx2(n), dy2(m), tmp(n);
  qcp_jordan_divide(b, lam.data(), in.rc, h.data());
  for (size_t j = 0; j < n; ++j) r[j] = in.rd_scaled[j] - h[j];
  if (int st = qcp_solve_normal(ns, r.data(), in.rp, dx1.data(), dy1.data())) return st;
  out.dx = dx1;
  out.dy = dy1;
  out.dtau = 0.0;
  // Gives c'W u. It overwrites tmp on each call, so nothing may be kept there across calls.
  auto cx = [&](const double *u) {
    qcp_apply_scaling(b, *ns.s, u, tmp.data());
    return dot(in.c, tmp.data(), n);
  };
  if (in.homogeneous) {
    // Form 1 selects the solve with c and b directly; form 0 selects it only when c is entirely
    // zero; other values take the second form.
    bool form_a = in.form == 1;
    if (in.form == 0) {
      form_a = true;
      for (size_t j = 0; j < n; ++j)
        if (in.c[j] != 0.0) form_a = false;
    }
    const double by1 = dot(in.bvec, dy1.data(), m), cx1 = cx(dx1.data());
    // The gap equation with dkappa replaced by (rtk - kappa dtau) / tau; what does not depend on
    // dtau is gathered here.
    const double top = in.rtk / in.tau + in.rgap + cx1 - by1;
    if (form_a) {
      qcp_apply_scaling(b, *ns.s, in.c, v.data());
      if (int st = qcp_solve_normal(ns, v.data(), in.bvec, dx2.data(), dy2.data())) return st;
      const double den = dot(in.bvec, dy2.data(), m) + (in.kappa / in.tau - cx(dx2.data()));
      if (std::fabs(den) < 1e-50) return BAR_NUMERICAL_TROUBLE;
      out.dtau = top / den;
      for (size_t j = 0; j < n; ++j) out.dx[j] += out.dtau * dx2[j];
      for (size_t i = 0; i < m; ++i) out.dy[i] += out.dtau * dy2[i];
    } else {
      // This form divides by 1 - gamma, so gamma must not be 1.
      const double g1 = 1.0 - in.gamma;
      for (size_t j = 0; j < n; ++j) v[j] = -in.rd_scaled[j] / g1 - 2.0 * lam[j];
      for (size_t i = 0; i < m; ++i) vm[i] = -in.rp[i] / g1;
      if (int st = qcp_solve_normal(ns, v.data(), vm.data(), dx2.data(), dy2.data())) return st;
      std::vector<double> p(n), s(m);
      // Here p and s are the current point minus the second solution. When rp is (1 - gamma) times
      // tau b - A W lambda, A W p equals tau b, so adding theta p matches a change of tau by tau
      // theta.
      for (size_t j = 0; j < n; ++j) p[j] = lam[j] - dx2[j];
      for (size_t i = 0; i < m; ++i) s[i] = in.y[i] - dy2[i];
      const double den = dot(in.bvec, s.data(), m) + (in.kappa - cx(p.data()));
      if (std::fabs(den) < 1e-50) return BAR_NUMERICAL_TROUBLE;
      const double theta = top / den;
      for (size_t j = 0; j < n; ++j) out.dx[j] += theta * p[j];
      for (size_t i = 0; i < m; ++i) out.dy[i] += theta * s[i];
      out.dtau = in.tau * theta;
    }
  }
  if (norm1(out.dx) > 1e50) return BAR_NUMERICAL_TROUBLE;
  // The primal equation A W dx = rp + dtau b of the combined direction.
  // The solves reach their accuracy against their whole right-hand sides,
  // A W r + rm, which near the optimum dwarf rp; the error left, multiplied
  // by dtau in the combination, can then exceed rp itself, and the step
  // raises the primal residual by orders instead of lowering it. One more
  // solve with the error alone as its right-hand side (r = 0, so the dual
  // equation and dx + dz stay as they are) removes it to the accuracy
  // of that solve when the error exceeds 1% of rp; it is kept only when it
  // leaves less.
  {
    normal_ops ops(ns);
    std::vector<double> target(m), e(m), dxc(n), dyc(m), dxn(n), en(m);
    for (size_t i = 0; i < m; ++i) target[i] = in.rp[i] + out.dtau * in.bvec[i];
    ops.residual(target.data(), out.dx.data(), e);
    const double err = norm1(e);
    double rpn = 0.0;
    for (size_t i = 0; i < m; ++i) rpn += std::fabs(in.rp[i]);
    // With rp of norm 1e-6 the limit is 1e-8, so an error of 3e-8 triggers the extra solve. If rp
    // is zero, a nonzero error is enough.
    if (err > 1e-2 * rpn) {
      std::fill(v.begin(), v.end(), 0.0);
      if (int st = qcp_solve_normal(ns, v.data(), e.data(), dxc.data(), dyc.data())) return st;
      for (size_t j = 0; j < n; ++j) dxn[j] = out.dx[j] + dxc[j];
      ops.residual(target.data(), dxn.data(), en);
      if (norm1(en) < err) {
        // dx and dy are replaced together; taking only one would break the dual equation that
        // links them.
        out.dx = dxn;
        for (size_t i = 0; i < m; ++i) out.dy[i] += dyc[i];
      }
    }
  }
  out.dz.resize(n);
  // Derived last from the final dx, so dx + dz = h holds up to rounding whatever corrections were
  // made above.
  for (size_t j = 0; j < n; ++j) out.dz[j] = h[j] - out.dx[j];
  // Solves tau dkappa + kappa dtau = rtk. With rtk = 1, kappa = 2, dtau = 0.25 and tau = 0.5 it
  // gives (1 - 0.5) / 0.5 = 1.
  out.dkappa = in.homogeneous ? (in.rtk - in.kappa * out.dtau) / in.tau : 0.0;
  return 0;
}
