// The factor of s·Q of every QP of the Maros-Meszaros set: Q columns k, Q
// entries, entries of L and of R = D^½·L', the smallest pivot, and the time
// of qp_factor_q (best of three, ordering and symbolic step included) on
// one thread and on a team of four. The baseline of the QP barrier.
//
//   bench_qp_factor [file.qps ...]   (default: every file of data/qp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "cholesky/chol_factor.h"
#include "problem/prob_lp.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct job {
  vntlp *lp;
  double best;
  int status;
};

int factor_three_times(vntenv *env, void *data) {
  auto *j = static_cast<job *>(data);
  j->best = 1e30;
  for (int r = 0; r < 3 && j->status == 0; ++r) {
    const double t0 = now();
    j->status = qp_factor_q(env, j->lp->qp, j->lp->lpdata->objsen);
    j->best = std::min(j->best, now() - t0);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty()) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      std::fprintf(stderr, "QP data set not found\n");
      return 1;
    }
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "qp"))
      if (e.path().extension() == ".qps") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (st) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 4);
  std::printf("%-12s %8s %10s %12s %12s %10s %10s %10s\n", "model", "k", "Q nnz", "L nnz", "R nnz", "minpivot",
              "1 thr s", "4 thr s");
  for (const std::string &f : files) {
    VNTLPptr lp = VNTcreateprob(env, &st, "qp");
    if (VNTreadcopyprob(env, lp, f.c_str(), nullptr) != 0 || !lp->qp) {
      VNTfreeprob(env, &lp);
      continue;
    }
    const std::string name = std::filesystem::path(f).stem().string();
    const qmatrix *q = lp->qp->qmat;
    if (q->diagonly) {
      std::printf("%-12s %8d %10lld %12s\n", name.c_str(), q->nqcols, (long long)q->qnnz, "diagonal");
      VNTfreeprob(env, &lp);
      continue;
    }
    job one{lp, 0, 0}, four{lp, 0, 0};
    factor_three_times(env, &one);
    thr_run_team(env, &four, factor_three_times, 4, 1, 0);
    const qfactor *qf = lp->qp->qfac;
    if (one.status || four.status || !qf) {
      std::printf("%-12s failed %d %d\n", name.c_str(), one.status, four.status);
    } else {
      std::printf("%-12s %8d %10lld %12lld %12lld %10.2e %10.4f %10.4f\n", name.c_str(), qf->dim, (long long)q->qnnz,
                  (long long)qf->factor->lnnz, (long long)qf->nnz, qf->factor->minpivot, one.best, four.best);
    }
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return 0;
}
