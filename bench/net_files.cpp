// Network files beside the peers: the generated min-cost-flow instances of
// bench/netgen.h are written by VNTNETwriteprob as DIMACS (.min) and MPS
// (.mps) files; the network is read back from DIMACS (VNTNETreadcopyprob)
// and solved by VNTNETprimopt, the MPS form is read (VNTreadcopyprob) and
// solved by the dual simplex, and the peers solve the same files: Clp's
// dual simplex on the MPS file and GLPK's glpsol on the DIMACS file
// (--mincost). The files are generated in a scratch directory and removed.
//
//   bench_net_files [--max-arcs N] [--timelimit S] [--seed S]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "netgen.h"
#include "peer_run.h"
#include "vanto/vanto.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct row {
  std::string solver, status;
  double objective = NAN, seconds = NAN, read = NAN;
};

void print_row(const netgen_instance &g, const row &r, double ref) {
  const double rel = std::fabs(r.objective - ref) / std::max(1.0, std::fabs(ref));
  char read[32] = "-";
  if (!std::isnan(r.read)) std::snprintf(read, sizeof read, "%.3f", r.read);
  std::printf("| %s | %d | %d | %s | %s | %.10g | %s | %.3f | %.1e |\n", g.name.c_str(), g.nnodes(), g.narcs(),
              r.solver.c_str(), r.status.c_str(), r.objective, read, r.seconds, rel);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  int max_arcs = 100000;
  double timelimit = 300;
  uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--max-arcs")) max_arcs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--timelimit")) timelimit = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
  }
  char tmpl[] = "/tmp/vnt_net_files_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, timelimit);
  peer_config clp{"clp", "clp", "dual", true, timelimit};
  peer_config glp{"glpsol", "glpsol", "dual", true, timelimit};
  glp.dimacs = true;

  std::printf("| instance | nodes | arcs | solver | status | objective | read (s) | solve (s) | rel. obj. diff |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (int arcs : {1000, 10000, 100000, 1000000}) {
    if (arcs > max_arcs) break;
    std::vector<netgen_instance> instances{netgen_transport(arcs, seed),
                                           netgen_grid(int(std::lround(std::sqrt(arcs / 4.0))), seed),
                                           netgen_assignment(arcs, seed)};
    for (const netgen_instance &g : instances) {
      const std::string min = (dir / (g.name + ".min")).string(), mps = (dir / (g.name + ".mps")).string();
      VNTNETptr net = VNTNETcreateprob(env, &st, g.name.c_str());
      VNTNETcopynet(env, net, 1, g.nnodes(), g.supply.data(), nullptr, g.narcs(), g.tail.data(), g.head.data(),
                    g.lb.data(), g.ub.data(), g.cost.data(), nullptr);
      if (VNTNETwriteprob(env, net, min.c_str(), nullptr) || VNTNETwriteprob(env, net, mps.c_str(), nullptr)) {
        std::fprintf(stderr, "writing %s failed\n", g.name.c_str());
        return 1;
      }
      // The network from its DIMACS file.
      row n{"network simplex (DIMACS)", "", NAN, NAN, NAN};
      auto t0 = std::chrono::steady_clock::now();
      st = VNTNETreadcopyprob(env, net, min.c_str());
      n.read = seconds_since(t0);
      t0 = std::chrono::steady_clock::now();
      if (!st) st = VNTNETprimopt(env, net);
      n.seconds = seconds_since(t0);
      n.status = st ? "error" : VNTNETgetstat(env, net) == VNT_STAT_OPTIMAL ? "optimal" : "other";
      VNTNETgetobjval(env, net, &n.objective);
      VNTNETfreeprob(env, &net);
      const double ref = n.objective;
      print_row(g, n, ref);
      // The LP form from the MPS file, dual simplex.
      row d{"dual simplex (MPS)", "", NAN, NAN, NAN};
      VNTLPptr lp = VNTcreateprob(env, &st, g.name.c_str());
      t0 = std::chrono::steady_clock::now();
      st = VNTreadcopyprob(env, lp, mps.c_str(), nullptr);
      d.read = seconds_since(t0);
      t0 = std::chrono::steady_clock::now();
      if (!st) st = VNTdualopt(env, lp);
      d.seconds = seconds_since(t0);
      d.status = st ? "error" : VNTgetstat(env, lp) == VNT_STAT_OPTIMAL ? "optimal" : "other";
      VNTgetobjval(env, lp, &d.objective);
      VNTfreeprob(env, &lp);
      print_row(g, d, ref);
      // The peers, whole process (read and solve).
      for (const auto &[cfg, file, label] :
           {std::tuple{clp, mps, "Clp dual (MPS)"}, std::tuple{glp, min, "glpsol --mincost (DIMACS)"}}) {
        peer_result r = peer_run_file(cfg, file);
        row p{label, peer_status_name(r.status), r.objective, r.wall, NAN};
        print_row(g, p, ref);
      }
      std::filesystem::remove(min);
      std::filesystem::remove(mps);
    }
  }
  VNTcloseVANTO(&env);
  std::filesystem::remove_all(dir);
  return 0;
}
