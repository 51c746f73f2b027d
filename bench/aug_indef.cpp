// Factorization of the augmented matrix K = [diag_x - sQ, A'; A, diag_s]
// (seeded barrier-like diagonal) of netlib LPs and Maros-Meszaros QPs by
// the built-in supernodal LDL' (hidden 3033 = 0) and by the sparse
// indefinite solver (3033 = 1) on 1 and 2 threads: best-of-3 factor time,
// the nonzeros of L of both (after their delays), and whether the 1- and
// 2-thread factors solve to the same bits.
//
//   bench_aug_indef [file ...]   (paths relative to the data folder; default:
//                                 a fixed list of netlib and QP models)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "aug/aug_indef.h"
#include "aug/aug_kkt.h"
#include "aug/aug_symb.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mt/thr.h"
#include "indef/indef_solver.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct outcome {
  double time = 1e30;
  double fill = 0;
  std::vector<double> x;
  int status = 0;
};

// One set-up (analysis) and three factorizations with the given factor;
// T > 1 runs inside a team of T threads.
outcome measure(vntenv *env, vntlp *lp, int useindef, int T) {
  struct rec {
    vntlp *lp;
    int useindef;
    outcome o;
  } r{lp, useindef, {}};
  auto body = [](vntenv *e, void *d) {
    auto *x = static_cast<rec *>(d);
    augiterate it;
    augwork w;
    const int withq = x->lp->qp ? 1 : 0;
    int st = aug_alloc(e, x->lp, &it, &w);
    if (!st) st = aug_build_row_copy(x->lp, &w, nullptr);
    if (!st) st = aug_symb_order(e, x->lp, &w, withq);
    if (!st) st = aug_symb_factor(e, x->lp, &w, withq, 0);
    w.useindef = x->useindef;
    const int n = x->lp->lpdata->ncolsext, m = x->lp->lpdata->nrows, N = n + m;
    uint64_t seed = 7;
    for (int k = 0; k < N && !st; ++k) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const double v = std::pow(10.0, -2.0 + 4.0 * double(seed >> 11) / double(1ULL << 53));
      w.diag[k] = k < n ? -v : (x->lp->lpdata->sense[k - n] == 'E' ? 0.0 : v);
    }
    for (int rep = 0; rep < 3 && !st; ++rep) {
      if (x->useindef) aug_indef_release(&w, e);  // the set-up is not timed
      if (x->useindef) st = aug_setup_indef(e, x->lp, &w, withq);
      const double t0 = now();
      if (!st) st = aug_factor(e, x->lp, &w, withq);
      x->o.time = std::min(x->o.time, now() - t0);
    }
    if (!st) {
      double fill = 0;
      if (const indefsolver *sv = aug_indef_solver(&w)) {
        for (int s = 0; s < sv->nsuper; ++s) {
          const double wd = sv->snodes[s]->width, L = sv->snodes[s]->nrows;
          fill += wd * (L - wd) + wd * (wd + 1) / 2;
        }
      } else {
        for (int s = 0; s < w.symb.nsuper; ++s) {
          const double wd = w.symb.snodewidth[s], L = w.symb.snodesize[s];
          fill += wd * (L - wd) + wd * (wd + 1) / 2;
        }
      }
      x->o.fill = fill;
      x->o.x.assign(size_t(N), 1.0);
      st = aug_solve_factor(e, &w, x->o.x.data());
    }
    x->o.status = st;
    aug_free(&it, &w, nullptr);
    return 0;
  };
  if (T == 1)
    body(env, &r);
  else
    thr_run_team(env, &r, body, T, 1, 0);
  return r.o;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) files.push_back(argv[k]);
  if (files.empty())
    files = {"netlib/afiro.mps",   "netlib/adlittle.mps", "netlib/blend.mps",  "netlib/share2b.mps",
             "netlib/25fv47.mps",  "netlib/degen3.mps",   "netlib/pilot.mps",  "netlib/80bau3b.mps",
             "netlib/dfl001.mps",  "qp/qafiro.qps",       "qp/cvxqp1_s.qps",   "qp/qshare2b.qps",
             "qp/cvxqp3_m.qps",    "qp/aug3dcqp.qps",     "qp/cont-050.qps"};
  const std::string dir = vanto_data_dir();
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  if (cores >= 2) VNTsetintparam(env, VNT_PARAM_THREADS, 2);
  std::printf("%-14s %9s %9s %9s %7s %12s %12s %s\n", "model", "builtin", "indef1", "indef2", "2/1", "fill builtin",
              "fill indef", "same bits");
  for (const std::string &f : files) {
    const auto path = std::filesystem::path(dir) / f;
    if (!std::filesystem::exists(path)) {
      std::printf("%-14s not in the data folder\n", f.c_str());
      continue;
    }
    VNTLPptr lp = VNTcreateprob(env, &st, "b");
    if (VNTreadcopyprob(env, lp, path.string().c_str(), nullptr)) {
      VNTfreeprob(env, &lp);
      continue;
    }
    const outcome b = measure(env, lp, 0, 1), i1 = measure(env, lp, 1, 1);
    const outcome i2 = cores >= 2 ? measure(env, lp, 1, 2) : i1;
    const bool same = i1.x.size() == i2.x.size() &&
                      std::memcmp(i1.x.data(), i2.x.data(), sizeof(double) * i1.x.size()) == 0;
    std::printf("%-14s %9.4f %9.4f %9.4f %7.2f %12.0f %12.0f %s%s\n", path.stem().string().c_str(), b.time, i1.time,
                i2.time, i1.time / i2.time, b.fill, i1.fill, same ? "yes" : "NO",
                (b.status || i1.status || i2.status) ? " (status)" : "");
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return 0;
}
