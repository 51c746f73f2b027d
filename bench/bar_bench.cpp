// The barrier optimizer on the netlib models: per model the barrier's
// status, iterations, time and objective error against the dual simplex of
// the same library, and Clp's barrier (`clp FILE -barrier`, which runs its
// crossover too) as a peer; then shifted geometric means over the models
// every solver finished. With --crossover the barrier runs through
// VNThybbaropt with that method ('p' primal, 'd' dual, 0 automatic) and the
// table adds the crossover's pushes and exchanges (primal and dual summed)
// and the simplex iterations of the crossover and clean-up.
//
// Usage: bench_bar_bench [--no-peer] [--baralg N] [--preind N] [--limit F] [--crossover p|d|0] [MODEL ...]
// The models default to every file of the netlib folder of the data set.
// An iteration count above --itwarn (default 100) is flagged: barrier counts
// are expected in the tens.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "optimal_tsv.h"
#include "peer_run.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct run_result {
  int status = 0;
  double obj = NAN;
  long long its = 0;
  double secs = 0.0;
  long long pushes = 0, exchanges = 0, simplex = 0;  // crossover runs
};

// method: -2 the dual simplex, -1 the barrier alone, else the crossover
// method of VNThybbaropt.
run_result run_vanto(VNTENVptr env, const std::string &file, int method) {
  const bool barrier = method != -2;
  run_result r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "bench");
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) {
    r.status = -1;
    if (lp) VNTfreeprob(env, &lp);
    return r;
  }
  const auto t0 = std::chrono::steady_clock::now();
  st = !barrier ? VNTdualopt(env, lp) : method == -1 ? VNTbaropt(env, lp) : VNThybbaropt(env, lp, method);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = st ? -st : VNTgetstat(env, lp);
  VNTgetobjval(env, lp, &r.obj);
  r.its = barrier ? VNTgetbaritcnt(env, lp) : VNTgetitcnt(env, lp);
  if (barrier && method != -1) {
    r.pushes = VNTgetcrossppushcnt(env, lp) + VNTgetcrossdpushcnt(env, lp);
    r.exchanges = VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdexchcnt(env, lp);
    r.simplex = VNTgetitcnt(env, lp);
  }
  VNTfreeprob(env, &lp);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  bool peer = true;
  int baralg = 0, preind = 1;
  double limit = 600.0;
  long long itwarn = 100;
  int crossover = -1;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-peer")
      peer = false;
    else if (a == "--baralg" && i + 1 < argc)
      baralg = std::atoi(argv[++i]);
    else if (a == "--preind" && i + 1 < argc)
      preind = std::atoi(argv[++i]);
    else if (a == "--limit" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (a == "--crossover" && i + 1 < argc) {
      const char *m = argv[++i];
      crossover = m[0] == '0' ? 0 : m[0];
    } else if (a == "--itwarn" && i + 1 < argc)
      itwarn = std::atoll(argv[++i]);
    else
      names.push_back(a);
  }
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "no data directory (VANTO_DATA_DIR)\n");
    return 1;
  }
  if (names.empty()) names = data_set_models(dir, "netlib", ".mps");
  std::vector<optimal_row> known = read_optimal_tsv(dir);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_BARALG, baralg);
  VNTsetintparam(env, VNT_PARAM_PREIND, preind);
  VNTsetdblparam(env, VNT_PARAM_TILIM, limit);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  peer_config clp{"clp", "clp", "barrier", true, limit};

  const bool cross = crossover != -1;
  std::printf("%-10s %4s %5s %9s %9s %9s", "model", "stat", "itn", "time", "err(opt)", "err(dual)");
  if (cross) std::printf(" %6s %6s %6s", "push", "exch", "spx");
  std::printf(" | %4s %9s %9s | %5s %9s %9s\n", "dual", "time", "obj", "clp", "time", "err(opt)");
  geo g_its, g_bar, g_dual, g_clp, g_clpits, g_spx;
  int solved = 0, wrong = 0, flagged = 0;
  for (const std::string &name : names) {
    const std::string file = (std::filesystem::path(dir) / "netlib" / (name + ".mps")).string();
    double z = NAN;
    for (const optimal_row &r : known)
      if (r.set == "netlib" && r.name == name && r.known() && !r.infeasible()) z = r.optimum();
    const run_result b = run_vanto(env, file, crossover);
    const run_result d = run_vanto(env, file, -2);
    peer_result p;
    if (peer) p = peer_run_file(clp, file);
    const double eopt = std::isnan(z) ? NAN : rel_err(b.obj, z);
    const double edual = d.status == 1 ? rel_err(b.obj, d.obj) : NAN;
    const bool ok = b.status == 1 && !(eopt > 1e-6);
    if (b.status == 1 && eopt > 1e-6) ++wrong;
    solved += ok;
    const bool flag = b.its > itwarn;
    flagged += flag;
    std::printf("%-10s %4d %5lld %9.3f %9.1e %9.1e", name.c_str(), b.status, b.its, b.secs, eopt, edual);
    if (cross) std::printf(" %6lld %6lld %6lld", b.pushes, b.exchanges, b.simplex);
    std::printf(" | %4d %9.3f %9.3e", d.status, d.secs, d.obj);
    if (peer)
      std::printf(" | %5s %9.3f %9.1e", peer_status_name(p.status), p.wall,
                  std::isnan(z) ? NAN : rel_err(p.objective, z));
    std::printf("%s\n", flag ? "  <- iterations" : "");
    const bool peer_ok = !peer || p.status == peer_status::optimal;
    if (ok && d.status == 1 && peer_ok) {
      g_its.add(double(b.its), 10.0);
      g_spx.add(double(b.simplex), 10.0);
      g_bar.add(b.secs, 0.01);
      g_dual.add(d.secs, 0.01);
      if (peer) {
        g_clp.add(p.wall, 0.01);
        if (p.iterations >= 0) g_clpits.add(double(p.iterations), 10.0);
      }
    }
    std::fflush(stdout);
  }
  std::printf("\n%zu models: %d optimal within 1e-6, %d optimal with a wrong objective, %d flagged iteration counts\n",
              names.size(), solved, wrong, flagged);
  std::printf("on the %d models all finished: shifted geometric means: barrier iterations %.2f (shift 10), barrier "
              "%.4f s, dual simplex %.4f s",
              g_its.n, g_its.mean(10.0), g_bar.mean(0.01), g_dual.mean(0.01));
  if (cross) std::printf(", crossover simplex iterations %.2f (shift 10)", g_spx.mean(10.0));
  if (peer) std::printf(", Clp barrier (process wall time) %.4f s", g_clp.mean(0.01));
  std::printf(" (time shift 0.01 s)\n");
  VNTcloseVANTO(&env);
  return wrong ? 2 : 0;
}
