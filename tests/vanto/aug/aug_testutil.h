// Fixture of the augmented-system tests: an environment with its results
// channel captured, small LPs and QPs built from column lists (random ones
// from a seed), netlib models when the data are present, one analysis and
// factorization of K, and dense references: K itself, its pattern of L by a
// plain elimination, and its inertia by Jacobi rotations.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "aug/aug_kkt.h"
#include "aug/aug_ldl.h"
#include "aug/aug_symb.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

struct aug_lp {
  int objsen = 1;
  std::vector<double> obj, lb, ub;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<double> rhs, rng;
  std::string sense;
  // Quadratic objective: full symmetric entries (row, col, value), or a
  // diagonal when qsep is set.
  std::vector<std::tuple<int, int, double>> q;
  std::vector<double> qsep;
};

// A random problem: m rows, n columns, about `per` entries a column, every
// row and column touched; senses and bounds of all kinds. kind 0: LP;
// 1: convex QP (Q = B'B + I on a few columns); 2: non-convex QP (an
// indefinite symmetric Q); 3: diagonal Q.
inline aug_lp aug_random_lp(int m, int n, int per, unsigned seed, int kind) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::uniform_int_distribution<int> R(0, m - 1);
  aug_lp p;
  p.cols.resize(size_t(n));
  for (int j = 0; j < n; ++j) {
    std::set<int> rows{j % m};
    while (int(rows.size()) < std::min(per, m)) rows.insert(R(rng));
    for (int i : rows) p.cols[size_t(j)].push_back({i, std::round(U(rng) * 8.0) / 4.0 + (U(rng) > 0 ? 3.0 : -3.0)});
    p.obj.push_back(U(rng));
    const int b = int(rng() % 5);
    p.lb.push_back(b == 1 || b == 4 ? -1e20 : -1.0 * (rng() % 2));
    p.ub.push_back(b >= 2 && b != 4 ? 1.0 + (rng() % 3) : 1e20);
  }
  for (int i = 0; i < m; ++i) {
    p.rhs.push_back(U(rng));
    p.sense.push_back("LEG"[rng() % 3]);
  }
  const int nq = std::min(n, 6);
  if (kind == 1 || kind == 2) {
    std::vector<double> Qd(size_t(nq * nq), 0.0);
    std::vector<double> B(size_t(nq * nq));
    for (double &b : B) b = U(rng);
    for (int a = 0; a < nq; ++a)
      for (int c = 0; c < nq; ++c) {
        double s = 0.0;
        if (kind == 1) {
          for (int k = 0; k < nq; ++k) s += B[size_t(k * nq + a)] * B[size_t(k * nq + c)];
          if (a == c) s += 1.0;
        } else {
          s = B[size_t(std::min(a, c) * nq + std::max(a, c))];
        }
        Qd[size_t(a * nq + c)] = s;
      }
    for (int a = 0; a < nq; ++a)
      for (int c = 0; c < nq; ++c)
        if (kind == 1 || (a + c) % 2 == 0 || a == c) p.q.push_back({a, c, Qd[size_t(a * nq + c)]});
  } else if (kind == 3) {
    p.qsep.assign(size_t(n), 0.0);
    for (int j = 0; j < n; j += 2) p.qsep[size_t(j)] = 1.0 + j;
  }
  return p;
}

class AugEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  }
  void TearDown() override {
    for (auto &r : runs) aug_free(&r->it, &r->work, nullptr);
    runs.clear();
    for (VNTLPptr &p : problems)
      if (p) VNTfreeprob(env, &p);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }

  vntlp *build(const aug_lp &p) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "aug");
    EXPECT_EQ(st, 0);
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (const auto &c : p.cols) {
      beg.push_back(int(ind.size()));
      cnt.push_back(int(c.size()));
      for (auto [i, v] : c) {
        ind.push_back(i);
        val.push_back(v);
      }
    }
    const int n = int(p.cols.size()), m = int(p.rhs.size());
    if (n + m > 0) {
      EXPECT_EQ(VNTcopylp(env, lp, n, m, p.objsen, p.obj.data(), p.rhs.data(), p.sense.data(), beg.data(), cnt.data(),
                          ind.data(), val.data(), p.lb.data(), p.ub.data(), p.rng.empty() ? nullptr : p.rng.data()),
                0);
    }
    if (!p.q.empty()) {
      std::vector<int> qb, qc, qi;
      std::vector<double> qv;
      for (int j = 0; j < n; ++j) {
        qb.push_back(int(qi.size()));
        int c = 0;
        for (auto [r, cc, v] : p.q)
          if (cc == j) {
            qi.push_back(r);
            qv.push_back(v);
            ++c;
          }
        qc.push_back(c);
      }
      EXPECT_EQ(VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data()), 0);
    }
    if (!p.qsep.empty()) {
      EXPECT_EQ(VNTcopyqpsep(env, lp, p.qsep.data()), 0);
    }
    problems.push_back(lp);
    return lp;
  }

  // A netlib model, or null when the data are absent.
  vntlp *netlib(const std::string &name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return nullptr;
    const auto path = std::filesystem::path(dir) / "netlib" / (name + ".mps");
    if (!std::filesystem::exists(path)) return nullptr;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    problems.push_back(lp);
    return lp;
  }

  // A Maros-Meszaros QP, or null when the data are absent.
  vntlp *qpfile(const std::string &name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return nullptr;
    const auto path = std::filesystem::path(dir) / "qp" / (name + ".qps");
    if (!std::filesystem::exists(path)) return nullptr;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    problems.push_back(lp);
    return lp;
  }

  struct run {
    augiterate it;
    augwork work;
  };
  // Allocation, row copy and the symbolic analysis of lp.
  run *analyse(vntlp *lp, int withq, int print = 0, int *status = nullptr) {
    runs.push_back(std::make_unique<run>());
    run *r = runs.back().get();
    int st = aug_alloc(env, lp, &r->it, &r->work);
    if (st == 0) st = aug_build_row_copy(lp, &r->work, nullptr);
    if (st == 0) st = aug_symb_order(env, lp, &r->work, withq);
    if (st == 0) st = aug_symb_factor(env, lp, &r->work, withq, print);
    if (status) {
      *status = st;
    } else {
      EXPECT_EQ(st, 0);
    }
    return r;
  }

  VNTENVptr env = nullptr;
  std::vector<VNTLPptr> problems;
  std::vector<std::unique_ptr<run>> runs;
  std::vector<std::string> results;
};

// K as a dense row-major N x N matrix, written from the problem data and
// diag (fixed columns: the lone diagonal entry).
inline std::vector<double> aug_dense_k(const vntlp *lp, const augwork &w, bool withq) {
  const lpdata *d = lp->lpdata;
  const int n = d->ncolsext, m = d->nrows, N = n + m;
  std::vector<double> K(size_t(N) * N, 0.0);
  auto fixed = [&](int j) { return d->lb[j] > -1e20 && d->ub[j] < 1e20 && d->lb[j] == d->ub[j]; };
  for (int k = 0; k < N; ++k) K[size_t(k) * N + k] = w.diag[k];
  for (int j = 0; j < n; ++j) {
    if (fixed(j)) continue;
    for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) {
      const int i = n + d->matind[p];
      K[size_t(i) * N + j] += d->matval[p];
      K[size_t(j) * N + i] += d->matval[p];
    }
  }
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (withq && q) {
    const double s = d->objsen < 0 ? -1.0 : 1.0;
    for (int j = 0; j < d->ncols; ++j) {
      if (fixed(j)) continue;
      if (q->diagonly) {
        K[size_t(j) * N + j] -= s * q->qdiag[j];
      } else {
        for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
          if (!fixed(q->qind[p])) K[size_t(q->qind[p]) * N + j] -= s * q->qval[p];
      }
    }
  }
  return K;
}

// Eigenvalue signs of a dense symmetric matrix (cyclic Jacobi): counts of
// values above tol, below -tol and in between.
inline std::array<int, 3> aug_dense_inertia(std::vector<double> A, int N, double tol = 1e-9) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) off += A[size_t(p) * N + q] * A[size_t(p) * N + q];
    if (off < 1e-26) break;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) {
        const double apq = A[size_t(p) * N + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double app = A[size_t(p) * N + p], aqq = A[size_t(q) * N + q];
        const double th = (aqq - app) / (2 * apq);
        const double t = (th >= 0 ? 1.0 : -1.0) / (std::fabs(th) + std::sqrt(th * th + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < N; ++k) {
          const double akp = A[size_t(k) * N + p], akq = A[size_t(k) * N + q];
          A[size_t(k) * N + p] = c * akp - s * akq;
          A[size_t(k) * N + q] = s * akp + c * akq;
        }
        for (int k = 0; k < N; ++k) {
          const double apk = A[size_t(p) * N + k], aqk = A[size_t(q) * N + k];
          A[size_t(p) * N + k] = c * apk - s * aqk;
          A[size_t(q) * N + k] = s * apk + c * aqk;
        }
      }
  }
  std::array<int, 3> r{0, 0, 0};
  for (int k = 0; k < N; ++k) {
    const double e = A[size_t(k) * N + k];
    ++r[e > tol ? 0 : e < -tol ? 1 : 2];
  }
  return r;
}

// The pattern of every column of L (the node itself included) for the
// elimination order perm, by a plain elimination of K's graph.
inline std::vector<std::set<int>> aug_elimination_pattern(const std::vector<std::set<int>> &adj,
                                                          const int32_t *perm, int N) {
  std::vector<int> pos(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k) pos[size_t(perm[k])] = k;
  std::vector<std::set<int>> g = adj, out(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k) {
    const int p = perm[k];
    std::set<int> s{p};
    for (int v : g[size_t(p)])
      if (pos[size_t(v)] > k) s.insert(v);
    out[size_t(p)] = s;
    for (int a : s)
      for (int b : s)
        if (a != b && a != p && b != p) g[size_t(a)].insert(b);
  }
  return out;
}

// K's graph from the problem (general Q only when withq).
inline std::vector<std::set<int>> aug_graph(const vntlp *lp, bool withq) {
  const lpdata *d = lp->lpdata;
  const int n = d->ncolsext, m = d->nrows;
  std::vector<std::set<int>> adj(size_t(n + m));
  for (int j = 0; j < n; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) {
      adj[size_t(j)].insert(n + d->matind[p]);
      adj[size_t(n + d->matind[p])].insert(j);
    }
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (withq && q && !q->diagonly)
    for (int j = 0; j < d->ncols; ++j)
      for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p)
        if (q->qind[p] != j) {
          adj[size_t(j)].insert(q->qind[p]);
          adj[size_t(q->qind[p])].insert(j);
        }
  return adj;
}
