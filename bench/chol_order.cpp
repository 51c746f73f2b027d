// Fill of the approximate minimum degree ordering on the A·A' patterns of
// the netlib models (dense columns left out as the barrier finds them):
// nonzeros of L and FP ops (sum of squared column counts) of the exact
// factor under our ordering, the relaxed-supernode totals of our symbolic
// factorization, and, when SuiteSparse AMD was found at configure time, the
// exact factor under its ordering of the same graph.
//
//   bench_chol_order [model ...]   (default: every model of netlib)
//
// With --orders as the first argument it compares the orderings instead:
// for each model approximate minimum degree, nested dissection and the
// automatic choice (and METIS's nested dissection when it was found at
// configure time), each with nonzeros of L, FP ops, ordering time and the
// numeric factorization time (one thread, OpenBLAS, best of a few runs) in
// memory and, for the automatic choice, out of core with the least working
// storage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "barrier/bar_dense.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/param.h"
#include "base/mt/thr.h"
#include "chol_normal_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_ooc.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#ifdef VANTO_HAVE_SSAMD
#include <suitesparse/amd.h>
#endif
#ifdef VANTO_HAVE_METIS
#include <metis.h>
#endif

namespace {

struct exact {
  double nl = 0, ops = 0;
};

// Exact column counts of L (diagonal included) of the graph under perm.
exact exact_counts(const std::vector<std::vector<int32_t>> &adj, const std::vector<int32_t> &perm) {
  const int n = int(adj.size());
  std::vector<int32_t> inv(perm.size(), 0), mark(size_t(n), -1), first(size_t(n), -1), next(size_t(n), -1);
  for (int k = 0; k < n; ++k) inv[size_t(perm[size_t(k)])] = k;
  std::vector<std::vector<int32_t>> L{size_t(n)};
  exact e;
  for (int j = 0; j < n; ++j) {
    std::vector<int32_t> &s = L[size_t(j)];
    mark[size_t(j)] = j;
    for (int32_t w : adj[size_t(perm[size_t(j)])]) {
      const int32_t r = inv[size_t(w)];
      if (r > j && mark[size_t(r)] != j) {
        mark[size_t(r)] = j;
        s.push_back(r);
      }
    }
    for (int32_t c = first[size_t(j)]; c >= 0; c = next[size_t(c)]) {
      for (int32_t r : L[size_t(c)])
        if (r > j && mark[size_t(r)] != j) {
          mark[size_t(r)] = j;
          s.push_back(r);
        }
      std::vector<int32_t>().swap(L[size_t(c)]);
    }
    const double c = double(s.size()) + 1;
    e.nl += c;
    e.ops += c * c;
    if (!s.empty()) {
      const int32_t p = *std::min_element(s.begin(), s.end());
      next[size_t(j)] = first[size_t(p)];
      first[size_t(p)] = j;
    }
  }
  return e;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Seeded values in [lo, hi).
std::vector<double> values(size_t n, double lo, double hi, uint64_t seed) {
  std::vector<double> v(n);
  for (double &x : v) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = lo + (hi - lo) * double(seed >> 11) / 9007199254740992.0;
  }
  return v;
}

// Symbolic and numeric factorization of A·Θ·A' in the factor's (already
// chosen) order: best numeric time of reps runs, -1 on failure.
double factor_seconds(vntenv *env, barwork *w, const cholview &cv, cholfactor *f, int reps) {
  const int m = cv.nrows, k = cv.densekind == 1 ? cv.densecount : 0, N = m + k;
  if (chol_symbolic(env, f, m, N, CHOL_KIND_NORMAL, 0, &cv) != 0) return -1;
  auto th = values(size_t(w->view->ncolsall + m), 0.1, 10.0, 12345);
  for (int i = 0; i < m; ++i) th[size_t(w->view->ncolsall + i)] *= 1e-4;
  normal_copy nc(w->view, cv, f, th);
  cholrequest req{f, chol_adat_column, &nc.src, 0, k > 0 ? m : N};
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    const double t0 = now();
    if (bar_factor_numeric(&req, nullptr) != 0) return -1;
    best = std::min(best, now() - t0);
  }
  return best;
}

int compare_orders(VNTENVptr env, const std::string &dir, const std::vector<std::string> &names) {
  int st = 0;
  const auto workdir = std::filesystem::temp_directory_path() / "vanto_bench_ooc";
  std::filesystem::create_directories(workdir);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  std::printf("%-10s %6s %-6s %12s %16s %8s %9s %9s %6s\n", "model", "rows", "order", "nzL", "flops", "order_s",
              "factor_s", "ooc_s", "trial");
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
    bar_chol_view(w, &cv);
    const int m = cv.nrows, k = cv.densekind == 1 ? cv.densecount : 0;
    ordgraph g;
    double total = 0;
    chol_build_graph(CHOL_KIND_NORMAL, &cv, &g, &total, nullptr);
    std::vector<std::vector<int32_t>> adj{size_t(m)};
    for (int r = 0; r < m; ++r) adj[size_t(r)].assign(g.list[r], g.list[r] + g.count[r]);
    chol_free_graph(&g);
    struct variant {
      const char *label;
      int order;  // BARORDER, or -1 for METIS
    };
    const variant variants[] = {{"amd", 1}, {"nd", 3}, {"auto", 0}, {"metis", -1}};
    for (const variant &v : variants) {
      cholfactor *f = nullptr;
      bar_create_factor(env, &f, m, m + k, cv.densekind == 2 ? cv.densecount : 0, 1);
      ordstats stats;
      double secs = 0;
      if (v.order >= 0) {
        VNTsetintparam(env, VNT_PARAM_BARORDER, v.order);
        const double t0 = now();
        chol_choose_ordering_kind(env, CHOL_KIND_NORMAL, &cv, m, f->perm, &stats);
        secs = now() - t0;
      } else {
#ifdef VANTO_HAVE_METIS
        std::vector<idx_t> xadj(size_t(m) + 1, 0), adjncy, perm(size_t(m)), iperm(size_t(m));
        for (int r = 0; r < m; ++r) {
          for (int32_t u : adj[size_t(r)]) adjncy.push_back(idx_t(u));
          xadj[size_t(r) + 1] = idx_t(adjncy.size());
        }
        if (adjncy.empty()) adjncy.push_back(0);
        idx_t nv = m;
        const double t0 = now();
        const int ok = METIS_NodeND(&nv, xadj.data(), adjncy.data(), nullptr, nullptr, perm.data(), iperm.data());
        secs = now() - t0;
        if (ok != METIS_OK) {
          bar_free_factor(&f, nullptr);
          continue;
        }
        for (int r = 0; r < m; ++r) f->perm[r] = int32_t(perm[size_t(r)]);
#else
        bar_free_factor(&f, nullptr);
        continue;
#endif
      }
      for (int r = 0; r < m; ++r) f->iperm[f->perm[r]] = r;
      const exact e = exact_counts(adj, std::vector<int32_t>(f->perm, f->perm + m));
      const int reps = e.ops > 1e9 ? 2 : 5;
      const double fs = factor_seconds(env, w, cv, f, reps);
      double oocs = -1;
      if (v.order == 0) {
        // The same order, the factor in files with the least storage.
        VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1);
        VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.0);
        VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str());
        cholfactor *g2 = nullptr;
        bar_create_factor(env, &g2, m, m + k, cv.densekind == 2 ? cv.densecount : 0, 1);
        std::copy(f->perm, f->perm + m, g2->perm);
        std::copy(f->iperm, f->iperm + m, g2->iperm);
        oocs = factor_seconds(env, w, cv, g2, 1);
        bar_free_factor(&g2, nullptr);
        VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 0);
        VNTsetdblparam(env, VNT_PARAM_WORKMEM, 128.0);
      }
      std::printf("%-10s %6d %-6s %12.0f %16.0f %8.3f %9.4f %9.4f %6d\n", name.c_str(), m, v.label, e.nl, e.ops, secs,
                  fs, oocs, v.order >= 0 ? stats.besttrial : -1);
      std::fflush(stdout);
      bar_free_factor(&f, nullptr);
    }
    bar_work_free(&w, nullptr);
    VNTfreeprob(env, &lp);
  }
  std::filesystem::remove_all(workdir);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("netlib data not found (set VANTO_DATA_DIR)\n");
    return 0;
  }
  const bool orders = argc > 1 && std::string(argv[1]) == "--orders";
  if (orders) {
    --argc;
    ++argv;
  }
  const std::vector<std::string> names = data_set_models(dir, "netlib", ".mps", argc, argv);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  if (orders) {
    const int rc = compare_orders(env, dir, names);
    VNTcloseVANTO(&env);
    return rc;
  }
  std::printf("%-10s %6s %5s %5s %12s %14s %12s %14s %12s %14s %7s %7s %7s\n", "model", "rows", "dense", "dvert", "nzL", "flops",
              "nzL-relax", "flops-relax", "nzL-ssamd", "flops-ssamd", "nz%", "time", "ssdense");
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
    bar_chol_view(w, &cv);
    const int m = cv.nrows;
    const int k = cv.densekind == 1 ? cv.densecount : 0;
    // The graph once more, for the exact counts and the peer.
    ordgraph g;
    double total = 0;
    chol_build_graph(CHOL_KIND_NORMAL, &cv, &g, &total, nullptr);
    std::vector<std::vector<int32_t>> adj{size_t(m)};
    int64_t degsum = 0;
    for (int r = 0; r < m; ++r) {
      adj[size_t(r)].assign(g.list[r], g.list[r] + g.count[r]);
      degsum += g.count[r];
    }
    chol_free_graph(&g);
    // Vertices the ordering sets aside as dense: degree above 20 times the
    // integer average degree.
    int dvert = 0;
    for (int r = 0; r < m; ++r) dvert += int64_t(adj[size_t(r)].size()) > 20 * (m > 0 ? degsum / m : 0);

    cholfactor *f = nullptr;
    bar_create_factor(env, &f, m, m + k, 0, 1);
    const auto t0 = std::chrono::steady_clock::now();
    chol_choose_ordering(env, &cv, f);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const exact ours = exact_counts(adj, std::vector<int32_t>(f->perm, f->perm + m));
    chol_symbolic(env, f, m, m + k, CHOL_KIND_NORMAL, 0, &cv);
    exact peer{-1, -1};
    int peerdense = -1;
#ifdef VANTO_HAVE_SSAMD
    {
      std::vector<int32_t> ap(size_t(m) + 1, 0), ai, p(m, 0);
      for (int r = 0; r < m; ++r) {
        ai.insert(ai.end(), adj[size_t(r)].begin(), adj[size_t(r)].end());
        ap[size_t(r) + 1] = int32_t(ai.size());
      }
      double control[AMD_CONTROL];
      amd_defaults(control);
      int32_t none = 0;
      double info[AMD_INFO];
      if (amd_order(m, ap.data(), ai.empty() ? &none : ai.data(), p.data(), control, info) >= 0) {
        peer = exact_counts(adj, p);
        peerdense = int(info[AMD_NDENSE]);
      }
    }
#endif
    std::printf("%-10s %6d %5d %5d %12.0f %14.0f %12lld %14.0f %12.0f %14.0f %7.1f %7.3f %7d\n", name.c_str(), m,
                cv.densecount, dvert, ours.nl, ours.ops, static_cast<long long>(f->lnnz), f->opcount, peer.nl, peer.ops,
                peer.nl > 0 ? 100.0 * (ours.nl - peer.nl) / peer.nl : 0.0, secs, peerdense);
    std::fflush(stdout);
    bar_free_factor(&f, nullptr);
    bar_work_free(&w, nullptr);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return 0;
}
