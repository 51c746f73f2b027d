// Fill of the approximate minimum degree ordering on the A·A' patterns of
// the netlib models (dense columns left out as the barrier finds them):
// nonzeros of L and FP ops (sum of squared column counts) of the exact
// factor under our ordering, the relaxed-supernode totals of our symbolic
// factorization, and, when SuiteSparse AMD was found at configure time, the
// exact factor under its ordering of the same graph.
//
//   bench_chol_order [model ...]   (default: every model of netlib)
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
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#ifdef VANTO_HAVE_SSAMD
#include <suitesparse/amd.h>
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
