// The basis factor along a simplex run: solves each model with the dual
// simplex (or the primal with --primal), presolve off, one thread, and
// looks at the factor after every iteration through the LP callback. At
// every new factorization it prints the factor as the updates left it one
// iteration before (updates since the last factorization, nonzeros of L,
// off-diagonal entries of U, entries of the update etas) and the new one
// (L, U, L+U with the diagonal over the basis nonzeros, the pivot steps
// without L column and without U column), and the density of B^-1 on the
// new factor: the entries above 1e-11 of 16 columns and 16 rows of B^-1
// (dense solves of unit vectors at fixed rows). A summary line per model
// gives the means.
//
//   bench_lu_path [--primal] [--quiet] model files...
//
// The look does not change the run: the dense solves charge a clock of their
// own and use scratch that every solve overwrites (the iterations and the
// objective are those of lp_bench).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "factor/lu_solve.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

struct factor_state {
  uint64_t serial = 0;
  int updates = 0;
  int64_t l = 0, u = 0, eta = 0, lu = 0, basis = 0;
  int lfree = 0, ufree = 0;
};

struct path_stats {
  vntlp *lp = nullptr;
  bool quiet = false;
  int64_t iteration = 0;
  factor_state last;
  std::vector<double> x, b;
  // Sums for the summary: refactorizations after at least one update, and
  // every factorization seen.
  int runs = 0, fresh = 0;
  double upd = 0, pre_total = 0, pre_over_fresh = 0, fill = 0, col = 0, row = 0;
  int64_t prev_lu = 0;
};

template <class V, class P> factor_state state_of(lufactor<V, P> *f) {
  factor_state s;
  s.serial = f->serial;
  s.updates = f->updates;
  s.l = int64_t(f->l_nnz);
  for (int p = 0; p < f->m; ++p) s.u += int64_t(f->ucol_end[p] - f->ucol_start[p]);
  s.eta = f->etas.etacount >= 1 ? int64_t(f->etas.etastart[f->etas.etacount]) : 0;
  s.lu = int64_t(f->lu_nnz);
  s.basis = int64_t(f->basis_nnz);
  s.lfree = f->col_singleton_steps;
  s.ufree = f->u_free_steps;
  return s;
}

// Mean entries above 1e-11 of 16 columns and 16 rows of B^-1.
template <class V, class P> void inverse_density(lufactor<V, P> *f, path_stats *ps, double *col, double *row) {
  const int m = f->m, K = 16;
  ps->x.assign(size_t(m), 0.0);
  ps->b.assign(size_t(m), 0.0);
  int64_t nc = 0, nr = 0;
  for (int k = 0; k < K && m > 0; ++k) {
    const int i = int((int64_t(k) * m / K + 7) % m);
    std::fill(ps->b.begin(), ps->b.end(), 0.0);
    ps->b[size_t(i)] = 1.0;
    lu_ftran_dense(f, ps->x.data(), ps->b.data(), util_detclock_default());
    for (double v : ps->x) nc += std::fabs(v) > 1e-11;
    lu_btran_dense(f, ps->x.data(), ps->b.data(), util_detclock_default());
    for (double v : ps->x) nr += std::fabs(v) > 1e-11;
  }
  *col = double(nc) / K;
  *row = double(nr) / K;
}

int VNTAPI look(VNTCENVptr, void *, int, void *handle) {
  auto *ps = static_cast<path_stats *>(handle);
  ++ps->iteration;
  if (!ps->lp->factor || !ps->lp->factor->factored) return 0;
  lu_visit(ps->lp->factor, [&](auto *f) {
    const factor_state now = state_of(f);
    if (now.serial != ps->last.serial) {
      double col = 0, row = 0;
      inverse_density(f, ps, &col, &row);
      const factor_state &pre = ps->last;
      const bool updated = pre.serial != 0 && pre.updates > 0;
      if (!ps->quiet) {
        if (pre.serial != 0)
          std::printf("  it %7lld  before: updates %5d  L %8lld  U %8lld  etas %8lld\n", (long long)ps->iteration,
                      pre.updates, (long long)pre.l, (long long)pre.u, (long long)pre.eta);
        else
          std::printf("  it %7lld  first factor seen\n", (long long)ps->iteration);
        std::printf("               new:  L %8lld  U %8lld  L+U/B %.3f  no L column %6d  no U column %6d  "
                    "B^-1 column %8.1f  row %8.1f\n",
                    (long long)now.l, (long long)now.u, now.basis ? double(now.lu) / double(now.basis) : 0.0,
                    now.lfree, now.ufree, col, row);
      }
      if (updated) {
        ++ps->runs;
        ps->upd += pre.updates;
        const double total = double(pre.l + pre.u + pre.eta + f->m);
        ps->pre_total += total;
        if (ps->prev_lu > 0) ps->pre_over_fresh += total / double(ps->prev_lu);
      }
      ++ps->fresh;
      ps->fill += now.basis ? double(now.lu) / double(now.basis) : 0.0;
      ps->col += col;
      ps->row += row;
      ps->prev_lu = now.lu;
    }
    ps->last = now;
  });
  return 0;
}

int run_model(const char *path, bool primal, bool quiet) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return st ? st : 1001;
  VNTLPptr lp = VNTcreateprob(env, &st, "path");
  if (lp) st = VNTreadcopyprob(env, lp, path, nullptr);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  path_stats ps;
  ps.lp = lp;
  ps.quiet = quiet;
  if (!st) st = VNTsetlpcallbackfunc(env, look, &ps);
  if (!st) {
    std::printf("%s\n", path);
    st = primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp);
  }
  double obj = 0;
  int stat = 0;
  if (!st) {
    stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &obj);
    const int its = VNTgetitcnt(env, lp);
    const double r = ps.runs > 0 ? double(ps.runs) : 1.0, fr = ps.fresh > 0 ? double(ps.fresh) : 1.0;
    std::printf("summary %s: status %d objective %.12g iterations %d; factorizations seen %d, %d of them after "
                "updates (mean %.1f updates); new factor L+U/B %.3f; before a refactorization L+U+etas %.0f "
                "(%.3f x the factor it started from); B^-1 column %.1f, row %.1f\n",
                path, stat, obj, its, ps.fresh, ps.runs, ps.upd / r, ps.fill / fr, ps.pre_total / r,
                ps.pre_over_fresh / r, ps.col / fr, ps.row / fr);
  } else {
    std::printf("%s: status %d\n", path, st);
  }
  VNTsetlpcallbackfunc(env, nullptr, nullptr);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return st;
}

}  // namespace

int main(int argc, char **argv) {
  bool primal = false, quiet = false;
  std::vector<const char *> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--primal"))
      primal = true;
    else if (!std::strcmp(argv[i], "--quiet"))
      quiet = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_lu_path [--primal] [--quiet] model files...\n");
    return 2;
  }
  int bad = 0;
  for (const char *f : files) bad += run_model(f, primal, quiet) != 0;
  return bad ? 1 : 0;
}
