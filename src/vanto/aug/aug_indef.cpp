/*
 * Runs the sparse indefinite LDL' solver on the augmented matrix K for the barrier. Set-up recasts
 * the supernodes of the symbolic analysis as solver positions, creates the solver and gives it K,
 * either read from the problem or as explicit triangles when a column is fixed. The binding that
 * holds all this hangs on work->solver, and a failed set-up removes it again. Factoring sets the
 * binding up on demand and then passes in the current diagonal. The three half solves use that
 * binding unchecked, so a successful factorization has to come first.
 */
#include "aug/aug_indef.h"

#include <algorithm>
#include <new>
#include <vector>

#include "aug/aug_kkt.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_sort.h"
#include "indef/indef_dependset.h"
#include "indef/indef_solve.h"
#include "indef/indef_solver.h"
#include "qp/qp_store.h"

// Translates each supernode's rows from problem indices to elimination positions through iperm.
// The pivots must sit at consecutive positions, supernode after supernode, or the result is
// VNTERR_BAD_ARGUMENT. With widths 2, 1 and sizes 3, 1, first becomes 0, 2, 3 and rowbeg 0, 1, 1.
// The view borrows s.perm from the analysis, so it must not outlive work.
int aug_indef_symbolic(const augwork *work, augindefsymb *out) {
  const augsymb &s = work->symb;
  const int32_t N = s.ntotal, ns = s.nsuper;
  *out = augindefsymb{};
  int64_t nrows = 0;
  for (int32_t u = 0; u < ns; ++u) nrows += s.snodesize[u] - s.snodewidth[u];
  // The extra element holds the end marks first[ns] and rowbeg[ns]; for rowind it keeps the
  // request above zero bytes when no supernode has off-diagonal rows.
  out->first = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(ns) + 1)));
  out->rowbeg = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * (size_t(ns) + 1)));
  out->rowind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nrows) + 1)));
  out->parent = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(ns) + 1)));
  if (!out->first || !out->rowbeg || !out->rowind || !out->parent) {
    aug_indef_symbolic_free(out);
    return VNTERR_NO_MEMORY;
  }
  int32_t f = 0;
  int64_t r = 0;
  for (int32_t u = 0; u < ns; ++u) {
    const int32_t w = s.snodewidth[u], sz = s.snodesize[u];
    const int32_t *rows = s.snoderows[u];
    // The pivots of u are the positions f .. f + w - 1, in list order.
    for (int32_t k = 0; k < w; ++k)
      if (s.iperm[rows[k]] != f + k) {
        aug_indef_symbolic_free(out);
        return VNTERR_BAD_ARGUMENT;
      }
    out->first[u] = f;
    out->rowbeg[u] = r;
    for (int32_t k = w; k < sz; ++k) out->rowind[r + k - w] = s.iperm[rows[k]];
    // Mapping through iperm can break the order of the rows, and the structure promises ascending
    // positions.
    util_sort_int(sz - w, out->rowind + r, nullptr);
    r += sz - w;
    // A root is marked in the analysis by a parent of ns or more, and here by -1.
    out->parent[u] = s.sparent[u] >= ns ? -1 : s.sparent[u];
    f += w;
  }
  out->first[ns] = f;
  out->rowbeg[ns] = r;
  // The widths must add up to the order of K, otherwise some position would belong to no
  // supernode.
  if (f != N) {
    aug_indef_symbolic_free(out);
    return VNTERR_BAD_ARGUMENT;
  }
  out->view = indefsymbolic{N, ns, s.perm, out->first, out->rowbeg, out->rowind, out->parent};
  return 0;
}

void aug_indef_symbolic_free(augindefsymb *s) {
  mem_free(&s->first);
  mem_free(&s->rowbeg);
  mem_free(&s->rowind);
  mem_free(&s->parent);
}

indefsolver *aug_indef_solver(const augwork *work) {
  return work->solver ? static_cast<const augindef *>(work->solver)->solver : nullptr;
}

namespace {

// The solver goes first because its data can point at b->expl, which only views the arrays freed
// after it.
void free_binding(augindef *b, detclock *clock) {
  indef_free(&b->solver, clock);
  mem_free(&b->lbeg);
  mem_free(&b->ubeg);
  mem_free(&b->lind);
  mem_free(&b->uind);
  mem_free(&b->lval);
  mem_free(&b->uval);
  mem_free(&b->idx2pos);
  mem_free(&b->qpart);
  mem_free(&b->scratch);
  delete b;
}

// q_jj of the quadratic objective (0 without one or beyond its columns).
double q_diag(const augview &a, int32_t j) {
  const qmatrix *q = a.q;
  if (!q || j >= a.ns || j >= q->colcap) return 0.0;
  if (q->diagonly || !q->qbeg) return q->qdiag ? q->qdiag[j] : 0.0;
  // Off-diagonal entries share the column with the diagonal, so it has to be searched for; a
  // column that stores no diagonal falls through to 0.
  for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
    if (q->qind[p] == j) return q->qval[p];
  return 0.0;
}

// K as an explicit symmetric matrix (K index = problem index): the lower
// triangle by columns with the diagonal first, the strict upper triangle.
int build_explicit(const vntlp *lp, const augwork *work, augindef *b, int withq) {
  // Example with two columns, one row holding 3 and 4, no Q and column 1 fixed: column 0 keeps its
  // diagonal and the 3, columns 1 and 2 only their diagonals. That gives lbeg 0, 2, 3, 4 and ubeg
  // 0, 0, 0, 1.
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m, N = n + m;
  std::vector<std::vector<std::pair<int32_t, double>>> low, up;
  try {
    low.resize(size_t(N));
    up.resize(size_t(N));
    const qmatrix *q = withq ? a.q : nullptr;
    for (int32_t j = 0; j < n; ++j) {
      // Skipping the column drops its entries from both triangles at once, which leaves just the
      // diagonal written further down.
      if (aug_fixed(a, j)) continue;
      if (q && j < a.ns && !(q->diagonly || !q->qbeg) && j < q->colcap)
        for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
          const int32_t r = q->qind[p];
          // The diagonal of Q is left out because qpart already carries it. Nothing is mirrored
          // here: an entry lands in the triangle its row index selects, so Q has to store both
          // halves.
          if (r == j || r >= a.ns || aug_fixed(a, r)) continue;
          (r > j ? low : up)[size_t(j)].push_back({r, -a.sigma * q->qval[p]});
        }
      for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) {
        low[size_t(j)].push_back({n + a.matind[p], a.matval[p]});
        up[size_t(n + a.matind[p])].push_back({j, a.matval[p]});
      }
    }
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // The count starts at N since every column stores a diagonal, even one that is otherwise empty.
  int64_t nl = N, nu = 0;
  for (int32_t c = 0; c < N; ++c) {
    nl += int64_t(low[size_t(c)].size());
    nu += int64_t(up[size_t(c)].size());
  }
  b->lbeg = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * (size_t(N) + 1)));
  b->ubeg = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * (size_t(N) + 1)));
  b->lind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nl) + 1)));
  b->lval = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(nl) + 1)));
  b->uind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nu) + 1)));
  b->uval = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(nu) + 1)));
  b->idx2pos = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(N) + 1)));
  // Arrays obtained so far stay in b; aug_setup_indef releases the whole binding on any error
  // status.
  if (!b->lbeg || !b->ubeg || !b->lind || !b->lval || !b->uind || !b->uval || !b->idx2pos) return VNTERR_NO_MEMORY;
  int64_t pl = 0, pu = 0;
  for (int32_t c = 0; c < N; ++c) {
    auto &L = low[size_t(c)];
    std::sort(L.begin(), L.end());
    b->lbeg[c] = pl;
    b->lind[pl] = c;
    // The diagonal must remain at lbeg[c], because aug_indef_factor overwrites exactly that slot.
    // Sorting cannot disturb this, as the list holds only rows below c.
    b->lval[pl++] = work->diag[c] + b->qpart[c];
    for (const auto &e : L) {
      b->lind[pl] = e.first;
      b->lval[pl++] = e.second;
    }
    auto &U = up[size_t(c)];
    std::sort(U.begin(), U.end());
    b->ubeg[c] = pu;
    for (const auto &e : U) {
      b->uind[pu] = e.first;
      b->uval[pu++] = e.second;
    }
  }
  b->lbeg[N] = pl;
  b->ubeg[N] = pu;
  for (int32_t p = 0; p < N; ++p) b->idx2pos[work->symb.perm[p]] = p;
  // explicit index = problem index, so the position maps are the order
  b->expl = indefexplicit{N, pl, b->lbeg, b->lind, b->lval, b->ubeg, b->uind, b->uval, work->symb.perm, b->idx2pos};
  return 0;
}

}  // namespace

void aug_indef_release(augwork *work, vntenv *env) {
  if (!work->solver) return;
  free_binding(static_cast<augindef *>(work->solver), env_clock(env));
  work->solver = nullptr;
}

namespace {
int setup_indef(vntenv *env, const vntlp *lp, augwork *work, int withq);
}  // namespace

int aug_setup_indef(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  // A solver whose set-up failed is not kept: a later factorization would
  // otherwise run on a half-built source.
  const int st = setup_indef(env, lp, work, withq);
  if (st) aug_indef_release(work, env);
  return st;
}

namespace {

// Any earlier binding is dropped first, so the function can be called again after withq or the
// problem has changed.
int setup_indef(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  aug_indef_release(work, env);
  const augview a = aug_view(lp);
  const int32_t N = work->symb.ntotal, ns = work->symb.nsuper;
  detclock *clock = env_clock(env);
  auto *b = new (std::nothrow) augindef;
  if (!b) return VNTERR_NO_MEMORY;
  // Attached before anything else can fail, so that the caller can release a partly built binding
  // through work.
  work->solver = b;
  b->withq = withq;
  // Zeroed because fixed columns, rows and runs without Q never write their entry.
  b->qpart = static_cast<double *>(mem_calloc(size_t(N) + 1, sizeof(double)));
  b->scratch = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(N) + 1)));
  if (!b->qpart || !b->scratch) return VNTERR_NO_MEMORY;
  const bool useq = withq && a.q;
  bool anyfixed = false;
  for (int32_t j = 0; j < a.n; ++j) {
    if (aug_fixed(a, j)) {
      anyfixed = true;
      continue;
    }
    if (useq) b->qpart[j] = -a.sigma * q_diag(a, j);
  }
  augindefsymb sym;
  int st = aug_indef_symbolic(work, &sym);
  if (st) return st;
  std::vector<int32_t> widths, sizes;
  try {
    widths.assign(work->symb.snodewidth, work->symb.snodewidth + ns);
    sizes.assign(work->symb.snodesize, work->symb.snodesize + ns);
  } catch (...) {
    aug_indef_symbolic_free(&sym);
    return VNTERR_NO_MEMORY;
  }
  st = indef_create(env, &b->solver, N, ns, widths.data(), sizes.data(), useq ? 1 : 0);
  if (!st) st = indef_solver_load_structure(b->solver, &sym.view);
  // Freed before the status is tested, so success and failure share one call.
  aug_indef_symbolic_free(&sym);
  if (st) return st;
  indefsolver *sv = b->solver;
  if (env && env->bar) {
    indef_set_pivot_threshold(sv, env->bar->AUG_PIVOT_TOL);
    indef_set_perturbation_factor(sv, env->bar->AUG_PERTURB_FACTOR);
  } else {
    indef_set_pivot_threshold(sv, 0.001);
    indef_set_perturbation_factor(sv, 1.0);
  }
  if ((st = indef_build_update_lists(sv, 0, clock)) || (st = indef_copy_update_lists(sv, clock))) return st;
  indefdata *data = sv->data;
  if (anyfixed) {
    if ((st = build_explicit(lp, work, b, useq ? 1 : 0))) return st;
    data->expl = &b->expl;
  } else {
    data->problem = lp;
    if ((st = indef_build_row_copy(data, clock))) return st;
  }
  data->perm = sv->perm;
  sv->qflag = useq ? 1 : 0;
  // constdiag runs by solver position and qpart by K index: with perm 2, 0, 1, position 0 receives
  // qpart[2].
  for (int32_t p = 0; p < N; ++p) sv->constdiag[p] = b->qpart[sv->perm[p]];
  std::copy(work->diag, work->diag + N, data->diag);
  if (indef_get_norm_state(sv) == 2) indef_set_norm_state(sv, 1);
  indef_mark_diagonal_stale(sv);
  return indef_build_origspmat(sv, clock);
}

}  // namespace

int aug_setup_solver(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  return work->useindef == 1 ? aug_setup_indef(env, lp, work, withq) : 0;
}

// Sets up again when there is no solver or when withq differs from the value the binding was built
// with. The two are compared as numbers, so callers should pass the same nonzero value each time.
int aug_indef_factor(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  auto *b = static_cast<augindef *>(work->solver);
  if (!b || !b->solver || b->withq != withq) {
    if (int st = aug_setup_indef(env, lp, work, withq)) return st;
    b = static_cast<augindef *>(work->solver);
  }
  // lval exists only for an explicit K, whose stored diagonal would otherwise still be that of the
  // previous call. The off-diagonal values do not depend on the barrier diagonal and stay.
  if (b->lval) {
    const int32_t N = work->symb.ntotal;
    for (int32_t c = 0; c < N; ++c) b->lval[b->lbeg[c]] = work->diag[c] + b->qpart[c];
  }
  return indef_factor(env, b->solver, work->diag);
}

// Although work is const, the call writes the binding's scratch vector, so two half solves on one
// record must not overlap. For a full solve the order is forward, diagonal, backward.
void aug_indef_forward(const augwork *work, double *v) {
  const auto *b = static_cast<const augindef *>(work->solver);
  indef_permute_in(b->solver, v, b->scratch);
  indef_solve_forward(b->solver, b->scratch, v);
}

void aug_indef_diagonal(const augwork *work, double *v) {
  indef_solve_diagonal(static_cast<const augindef *>(work->solver)->solver, v);
}

// Mirrors the forward half: the solve comes first, in factor positions, and the permutation back
// to problem order last.
void aug_indef_backward(const augwork *work, double *v) {
  const auto *b = static_cast<const augindef *>(work->solver);
  indef_solve_backward(b->solver, v, b->scratch);
  indef_permute_out(b->solver, b->scratch, v);
}
