// Networks embedded in the netlib LPs: per model the share of rows and
// columns that the extraction finds with NETFIND 1, 2 and 3 (on the model as
// read), then LP method 3 (presolve, extraction, network simplex, dual
// simplex) against the dual simplex alone: status, objective, network and
// simplex iterations, wall seconds. One Markdown row per model.
//
//   bench_net_extract [--data DIR] [--only NAME] [--maxbytes N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/vanto/optimal_tsv.h"
#include "../tests/vanto/test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Readings come from a monotonic clock with an arbitrary origin, so only the difference of two
// calls means anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The defaults are what a failed run reports: status stays -1 and the objective and iteration
// count stay 0 when the read or the optimization returns nonzero.
struct run {
  int status = -1;
  double obj = 0, seconds = 0;
  long long its = 0;
};

// Reads the model into lp; 0 or the read status.
int read(VNTENVptr env, VNTLPptr lp, const std::string &path) { return VNTreadcopyprob(env, lp, path.c_str(), nullptr); }

// Builds its own problem from the file on every call, so a second method cannot start from the
// result of the first. A null log means no output is collected.
run solve(VNTENVptr env, const std::string &path, int method, std::string *log) {
  run r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "m");
  if (read(env, lp, path) == 0) {
    VNTsetintparam(env, VNT_PARAM_LPMETHOD, method);
    VNTCHANNELptr res = nullptr, w = nullptr, e = nullptr, l = nullptr;
    VNTgetchannels(env, &res, &w, &e, &l);
    // The lambda captures nothing, so it converts to a plain function pointer; the target string
    // travels through the void handle instead.
    auto collect = [](void *h, const char *m) { static_cast<std::string *>(h)->append(m); };
    if (log) VNTaddfuncdest(env, res, log, collect);
    // The timer starts after the read, so the seconds cover the optimization call alone.
    const double t0 = now();
    st = VNTlpopt(env, lp);
    r.seconds = now() - t0;
    // Removed with the same handle and function before returning, because the string belongs to
    // the caller and the environment outlives it.
    if (log) VNTdelfuncdest(env, res, log, collect);
    if (!st) {
      r.status = VNTgetstat(env, lp);
      VNTgetobjval(env, lp, &r.obj);
      r.its = VNTgetitcnt(env, lp);
    }
  }
  // Reached after a failed read too, so the shared environment goes back to method 0 on every
  // path.
  VNTsetintparam(env, VNT_PARAM_LPMETHOD, 0);
  VNTfreeprob(env, &lp);
  return r;
}

// Network iterations from the log line "Network time = ... Iterations = N (M)".
long long network_iterations(const std::string &log) {
  // The offset 13 is the length of the search text. "Iterations = 42 (7)" gives 42, since atoll
  // stops at the space; a log without the text gives 0.
  const size_t p = log.find("Iterations = ");
  return p == std::string::npos ? 0 : std::atoll(log.c_str() + p + 13);
}

}  // namespace

int main(int argc, char **argv) {
  std::string data = vanto_data_dir(), only;
  unsigned long long maxbytes = 0;
  // Options are taken in pairs, so a last option without a value is ignored, as is an unknown
  // pair.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--maxbytes")) maxbytes = std::strtoull(argv[i + 1], nullptr, 10);
  }
  if (data.empty()) {
    std::printf("data sets not found (set VANTO_DATA_DIR): nothing to measure\n");
    return 0;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1);
  std::printf("| model | rows | cols | rows/cols in network, NETFIND 1 | 2 | 3 | method 3: status, objective | "
              "network its | simplex its | s | dual simplex: its | s | rel. diff |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const optimal_row &row : read_optimal_tsv(data)) {
    if (row.set != "netlib" || (!only.empty() && row.name != only)) continue;
    const std::string path = (std::filesystem::path(data) / row.file).string();
    std::error_code ec;
    // With the error code overload a missing file does not throw: the size comes back as the
    // largest value, so a set limit skips it.
    if (maxbytes && std::filesystem::file_size(path, ec) > maxbytes) continue;
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    if (read(env, lp, path)) {
      VNTfreeprob(env, &lp);
      continue;
    }
    const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
    std::string shares[3];
    VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
    for (int mode = 1; mode <= 3; ++mode) {
      VNTsetintparam(env, VNT_PARAM_NETFIND, mode);
      VNTNETptr net = VNTNETcreateprob(env, &st, "n");
      // The extra element keeps both arrays nonempty even for a model without rows or columns.
      std::vector<int> colmap(size_t(n) + 2 * size_t(m) + 1), rowmap(size_t(m) + 1);
      VNTNETextract(env, net, lp, colmap.data(), rowmap.data());
      const int nodes = VNTNETgetnumnodes(env, net), arcs = VNTNETgetnumarcs(env, net);
      int rows = 0, cols = 0;
      for (int k = 0; k < nodes; ++k) rows += rowmap[size_t(k)] >= 0;
      // Only entries from 0 to n - 1 count as model columns: with n = 200, 50 such arcs print as
      // 25%.
      for (int k = 0; k < arcs; ++k) cols += colmap[size_t(k)] >= 0 && colmap[size_t(k)] < n;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f%% / %.0f%%", 100.0 * rows / std::max(1, m), 100.0 * cols / std::max(1, n));
      shares[mode - 1] = buf;
      VNTNETfreeprob(env, &net);
    }
    // The loop leaves NETFIND at 3; both solves below run with 2.
    VNTsetintparam(env, VNT_PARAM_NETFIND, 2);
    VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1);
    VNTfreeprob(env, &lp);
    // Fresh for each model, so the iteration search cannot match an earlier model's line.
    std::string log;
    const run h = solve(env, path, 3, &log);
    const run d = solve(env, path, 2, nullptr);
    // The difference is relative for large objectives and absolute below 1: 1001 against 1000
    // gives 1.0e-03.
    std::printf("| %s | %d | %d | %s | %s | %s | %d, %.10g | %lld | %lld | %.3f | %lld | %.3f | %.1e |\n",
                row.name.c_str(), m, n, shares[0].c_str(), shares[1].c_str(), shares[2].c_str(), h.status, h.obj,
                network_iterations(log), h.its, h.seconds, d.its, d.seconds,
                std::fabs(h.obj - d.obj) / std::max(1.0, std::fabs(d.obj)));
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}
