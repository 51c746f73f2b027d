// Numeric factorization and solves of the normal equations A·Θ·A' (seeded
// random positive Θ) of the netlib models, under the ordering and symbolic
// factorization the barrier uses: factor time and Mflops (the symbolic
// operation count over the time) with OpenBLAS and with the own 28-wide
// kernels on 1, 2 and 4 threads, the time of one forward and backward
// solve, and, when CHOLMOD was found at configure time, its supernodal
// factor of the same matrix under the same permutation (models without a
// bordered dense-column block only: CHOLMOD's supernodal factor is L·L').
//
//   bench_chol_factor [model ...]   (default: every model of netlib)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "barrier/bar_dense.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "chol_normal_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#ifdef VANTO_HAVE_CHOLMOD
#include <suitesparse/cholmod.h>
#endif

namespace {

// Seconds from an arbitrary origin; only differences mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Repeatable values between lo and hi. The generator wraps modulo 2^64; its top 53 bits fit a
// double exactly and are scaled to [0, 1). A fraction of 0.5 with bounds 0.1 and 10 gives 5.05.
std::vector<double> values(size_t n, double lo, double hi, uint64_t seed) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v[k] = lo + (hi - lo) * double(seed >> 11) / double(1ULL << 53);
  }
  return v;
}

// The time starts huge so that the first minimum replaces it; the status is that of the last
// repetition.
struct timing {
  double factor = 1e30;
  int status = 0;
};

// Best of `reps` factorizations on T threads.
timing factor_time(vntenv *env, cholfactor *f, cholrequest *req, int T, int reps) {
  // The engine is set up for the same T as the team started below, and outside the timing.
  chol_setup_engine(env, nullptr, f, nullptr, T);
  struct rec {
    cholrequest *req;
    int reps;
    timing *t;
  };
  timing t;
  rec r{req, reps, &t};
  thr_run_team(
      env, &r,
      [](vntenv *e, void *d) {
        // The body captures nothing; its inputs and the result travel through d.
        auto *x = static_cast<rec *>(d);
        for (int k = 0; k < x->reps; ++k) {
          const double t0 = now();
          x->t->status = bar_factor_numeric(x->req, env_clock(e));
          x->t->factor = std::min(x->t->factor, now() - t0);
        }
        return 0;
      },
      T, 1, 0);
  return t;
}

#ifdef VANTO_HAVE_CHOLMOD
// CHOLMOD's supernodal factor of the matrix in factor order, natural order.
double cholmod_time(const cholfactor *f, const normal_copy &nc, int reps) {
  const int n = f->dim;
  std::vector<double> dense(size_t(n), 0.0);
  std::vector<int> p{0}, i;
  std::vector<double> x;
  for (int j = 0; j < n; ++j) {
    const int m = f->collen[j];
    const int32_t *rows = f->rowlist[j];
    // Only the rows in the factor's pattern of column j are cleared. That suffices, as the matrix
    // column lies within that pattern, and avoids wiping all n entries per column.
    for (int r = 0; r < m; ++r) dense[size_t(rows[r])] = 0.0;
    chol_adat_column(&nc.src, j, dense.data(), nullptr);
    // Positions that are fill only are dropped, so CHOLMOD gets the matrix and finds the fill
    // itself. The first row is kept even at zero.
    for (int r = 0; r < m; ++r)
      if (dense[size_t(rows[r])] != 0.0 || r == 0) {
        i.push_back(rows[r]);
        x.push_back(dense[size_t(rows[r])]);
      }
    // Column pointers: columns of 3 and 2 entries give 0, 3, 5.
    p.push_back(int(i.size()));
  }
  cholmod_common c;
  cholmod_start(&c);
  // The matrix is already permuted, so CHOLMOD must neither reorder nor postorder it, or the two
  // factors would differ in fill and work.
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_NATURAL;
  c.postorder = 0;
  c.supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse A{};
  A.nrow = A.ncol = size_t(n);
  A.nzmax = i.size();
  // A borrows the vectors' storage, so it is never handed to CHOLMOD to free.
  A.p = p.data();
  A.i = i.data();
  A.x = x.data();
  // Negative means that only the lower triangle is stored.
  A.stype = -1;
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  // The analysis stays outside the timing, like the own symbolic step. If it fails, L is null and
  // the loop is skipped.
  cholmod_factor *L = cholmod_analyze(&A, &c);
  double best = 1e30;
  for (int k = 0; k < reps && L; ++k) {
    const double t0 = now();
    cholmod_factorize(&A, L, &c);
    best = std::min(best, now() - t0);
  }
  // Taken before the next two calls, which clear L and the status.
  const bool ok = L && c.status == CHOLMOD_OK;
  cholmod_free_factor(&L, &c);
  cholmod_finish(&c);
  return ok ? best : -1;
}
#endif

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("netlib data not found (set VANTO_DATA_DIR)\n");
    return 0;
  }
  const std::vector<std::string> names = data_set_models(dir, "netlib", ".mps", argc, argv);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  const int threads[] = {1, 2, 4};
  std::printf("%-10s %6s %10s %9s", "model", "rows", "Mflop", "maxsnode");
  for (const char *k : {"blas", "own"})
    for (int T : threads) std::printf(" %7s%d %6s", k, T, "Mfl/s");
  std::printf(" %8s %8s\n", "solve", "cholmod");
  for (const std::string &name : names) {
    const auto path = std::filesystem::path(dir) / "netlib" / (name + ".mps");
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    if (VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      VNTfreeprob(env, &lp);
      continue;
    }
    barwork *w = bar_work_create(env, lp, &st);
    bar_rowcopy_create(w);
    bar_rowcopy_fill(w->view, env_clock(env));
    bar_dense_find(env, w);
    cholview cv;
    // Taken after the dense-column search, so that the view reflects its outcome.
    bar_chol_view(w, &cv);
    const int m = cv.nrows;
    // Kind 1 borders the matrix with one extra row per dense column: 100 rows and 3 such columns
    // give N = 103. Kind 2 leaves N = m and passes its count to bar_create_factor instead.
    const int k = cv.densekind == 1 ? cv.densecount : 0;
    const int N = m + k;
    cholfactor *f = nullptr;
    bar_create_factor(env, &f, m, N, cv.densekind == 2 ? cv.densecount : 0, 4);
    chol_choose_ordering(env, &cv, f);
    chol_symbolic(env, f, m, N, CHOL_KIND_NORMAL, 0, &cv);
    auto th = values(size_t(w->view->ncolsall + m), 0.1, 10.0, 12345);
    // The last m values, one per row, are scaled down to between 1e-5 and 1e-3.
    for (int i = 0; i < m; ++i) th[size_t(w->view->ncolsall + i)] *= 1e-4;
    normal_copy nc(w->view, cv, f, th);
    cholrequest req{f, chol_adat_column, &nc.src, 0, k > 0 ? m : N};
    int maxsn = 0;
    // snodemap[j] is the last column of the supernode starting at j: a value of 3 at j = 0 means
    // width 4, and the walk goes on at 4.
    for (int j = 0; j < N; j = f->snodemap[j] + 1) maxsn = std::max(maxsn, f->snodemap[j] - j + 1);
    // Heavy models get fewer repetitions: 5e7 operations give 5, above 1e9 only 2.
    const int reps = f->opcount > 1e9 ? 2 : f->opcount > 1e7 ? 5 : 20;
    std::printf("%-10s %6d %10.1f %9d", name.c_str(), N, f->opcount / 1e6, maxsn);
    for (int chol_kernels : {0, 1}) {
      env->bar->CHOL_KERNELS = chol_kernels;
      chol_free_engine(&f->engine, nullptr);  // the kernel choice is read at set-up
      // This set-up passes the view and the dense marks; the later ones in factor_time pass null
      // for both and change the thread count.
      chol_setup_engine(env, &cv, f, cv.densemark, 1);
      for (int T : threads) {
        const timing t = factor_time(env, f, &req, T, reps);
        // A failed factorization prints -1 as its time. For the rate, 2e9 operations in 0.5 s give
        // 4000; the floor of 1e-9 prevents a division by zero.
        std::printf(" %8.4f %6.0f", t.status == 0 ? t.factor : -1.0, f->opcount / std::max(t.factor, 1e-9) / 1e6);
      }
    }
    // Restored because the environment serves the next model too. The solves below use the factor
    // left by the last run above.
    env->bar->CHOL_KERNELS = 0;
    std::vector<double> x(size_t(N), 1.0);
    double solve = 1e30;
    for (int r = 0; r < reps; ++r) {
      const double t0 = now();
      chol_forward_solve(f, x.data(), nullptr);
      // The diagonal is kept apart from L, so it is divided out between the two sweeps; a zero
      // pivot yields 0 instead of an infinity.
      for (int j = 0; j < N; ++j) x[size_t(j)] = f->diag[j] != 0.0 ? x[size_t(j)] / f->diag[j] : 0.0;
      chol_backward_solve(f, x.data(), nullptr);
      solve = std::min(solve, now() - t0);
    }
    // Stays -1 when CHOLMOD is not built in or the model has a bordered block.
    double peer = -1;
#ifdef VANTO_HAVE_CHOLMOD
    if (k == 0) peer = cholmod_time(f, nc, reps);
#endif
    std::printf(" %8.4f %8.4f\n", solve, peer);
    std::fflush(stdout);
    // Released in reverse order of creation, as the workspace was built from lp.
    bar_free_factor(&f, nullptr);
    bar_work_free(&w, nullptr);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return 0;
}
