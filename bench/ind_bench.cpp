// Indicator twins against their original models: each MIPLIB model below
// with its variable-upper-bound rows a x - b z <= 0 (z binary) replaced by
// the bound x <= b / a and the indicator constraint z = 0 -> x <= 0, solved
// by VNTmipopt beside the original; nodes, seconds and objectives of both.
// Usage: bench_ind_bench [name ...] (default: the six models below).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vanto/vanto.h"

namespace {


// Replaces the variable-upper-bound rows of lp; the number replaced.
int make_twin(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::vector<char> ctype(static_cast<size_t>(n));
  std::vector<double> ub(static_cast<size_t>(n));
  VNTgetctype(env, lp, ctype.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  // Rows are only flagged during the scan and deleted together afterwards, so index i keeps naming
  // the same row throughout the loop.
  std::vector<int> del(static_cast<size_t>(m), 0), zs, xs;
  for (int i = 0; i < m; ++i) {
    int nz = 0, beg = 0, surplus = 0, ind[2];
    double val[2], rhs = 0;
    char sense = 0;
    // The buffers hold two entries, so a row whose call fails or whose count is not 2 stays in the
    // model.
    if (VNTgetrows(env, lp, &nz, &beg, ind, val, 2, &surplus, i, i) != 0 || nz != 2) continue;
    VNTgetsense(env, lp, &sense, i, i);
    VNTgetrhs(env, lp, &rhs, i, i);
    if (sense != 'L' || rhs != 0.0) continue;
    // Either entry may be the bounded variable, so both roles are tried. For 2x - 10z <= 0, a is 2
    // and b is 10, giving x <= 5 when z is 1 and x <= 0 when z is 0.
    for (int k = 0; k < 2; ++k) {
      const int x = ind[k], z = ind[1 - k];
      const double a = val[k], b = -val[1 - k];
      if (a <= 0 || b <= 0 || ctype[size_t(z)] != 'B' || ctype[size_t(x)] == 'B') continue;
      // The minimum keeps a tighter bound that x already has, or one from an earlier row on the
      // same x.
      ub[size_t(x)] = std::min(ub[size_t(x)], b / a);
      zs.push_back(z);
      xs.push_back(x);
      del[size_t(i)] = 1;
      break;
    }
  }
  std::vector<int> idx(static_cast<size_t>(n));
  std::vector<char> lu(static_cast<size_t>(n), 'U');
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  // The whole bound vector is written back, so a column that no row touched just gets its own
  // upper bound again.
  VNTchgbds(env, lp, n, idx.data(), lu.data(), ub.data());
  VNTdelsetrows(env, lp, del.data());
  for (size_t k = 0; k < zs.size(); ++k) {
    double one = 1.0;
    // The first 1 after zs[k] complements the indicator, so x <= 0 holds when z is 0. The case z =
    // 1 is covered by the bound set above.
    VNTaddindconstr(env, lp, zs[k], 1, 1, 0.0, 'L', &xs[k], &one, nullptr);
  }
  return int(zs.size());
}

struct run {
  double secs = 0, obj = 0;
  int nodes = 0, stat = 0;
};

// The file is read anew on each call, so the twin starts from the unchanged model. The rewrite
// happens before the timer starts and is not part of secs. If reading fails, the result keeps its
// zeros.
run solve(VNTENVptr env, const std::string &file, bool twin, int *replaced) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "b");
  run r;
  if (VNTreadcopyprob(env, lp, file.c_str(), nullptr)) return r;
  if (twin) *replaced = make_twin(env, lp);
  const auto t0 = std::chrono::steady_clock::now();
  VNTmipopt(env, lp);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.stat = VNTgetstat(env, lp);
  r.nodes = VNTgetnodecnt(env, lp);
  VNTgetobjval(env, lp, &r.obj);
  VNTfreeprob(env, &lp);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) names.push_back(argv[i]);
  if (names.empty()) names = {"fixnet6", "egout", "dcmulti", "modglob", "bell5", "gen"};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  // Both solves of a pair share this environment, so the thread count, gap and time limit are the
  // same for the original and its twin.
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7);
  VNTsetdblparam(env, VNT_PARAM_TILIM, 600);
  std::printf("| model | VUB rows | original nodes | original s | twin nodes | twin s | original obj | twin obj |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string &n : names) {
    const std::string file = std::string(VANTO_TEST_DATA_DIR) + "/miplib/" + n + ".mps";
    int replaced = 0;
    // The original is solved to the end before the twin, and only the twin's call writes replaced.
    const run a = solve(env, file, false, &replaced), b = solve(env, file, true, &replaced);
    std::printf("| %s | %d | %d | %.2f | %d | %.2f | %.10g | %.10g |\n", n.c_str(), replaced, a.nodes, a.secs, b.nodes,
                b.secs, a.obj, b.obj);
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}
