// Network benchmark on the public C API: each generated instance (see
// netgen.h) is solved by VNTNETprimopt with pricing rules 1, 2 and 3, and as
// an LP with the node-arc incidence matrix (VNTcopylp, one equality row per
// node) by the dual and the primal simplex and by LP method 3 (the
// network-then-simplex optimizer, which must find the whole network). Prints one Markdown row per
// instance and solver: status, objective, iterations (phase one), wall
// seconds, and the largest relative difference of the optima.
//
//   bench_net_bench [--max-arcs N] [--min-arcs N] [--lp-max-arcs N] [--lp-timelimit S] [--seed S]
//                   [--only TEXT] [--rules 123] [--lp-method3 0|1]
//
// --only keeps the instances whose name contains TEXT; --rules the pricing
// rules to run (the differences are taken against the last one).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netgen.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct outcome {
  int status = -1;
  double obj = 0, seconds = 0;
  long long its = 0, phase1 = -1;
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

outcome solve_net(VNTENVptr env, const netgen_instance &g, int rule) {
  outcome o;
  int st = 0;
  VNTNETptr net = VNTNETcreateprob(env, &st, g.name.c_str());
  VNTsetintparam(env, VNT_PARAM_NETPPRIIND, rule);
  st = VNTNETcopynet(env, net, 1, g.nnodes(), g.supply.data(), nullptr, g.narcs(), g.tail.data(), g.head.data(),
                     g.lb.data(), g.ub.data(), g.cost.data(), nullptr);
  if (!st) {
    const double t0 = now();
    st = VNTNETprimopt(env, net);
    o.seconds = now() - t0;
  }
  if (!st) {
    o.status = VNTNETgetstat(env, net);
    VNTNETgetobjval(env, net, &o.obj);
    o.its = VNTNETgetitcnt(env, net);
    o.phase1 = VNTNETgetphase1cnt(env, net);
  }
  VNTNETfreeprob(env, &net);
  return o;
}

// how: 'd' dual simplex, 'p' primal simplex, 'n' LP method 3.
outcome solve_lp(VNTENVptr env, const netgen_instance &g, char how) {
  outcome o;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, g.name.c_str());
  const int n = g.narcs(), m = g.nnodes();
  std::vector<int> beg(static_cast<size_t>(n)), cnt(static_cast<size_t>(n), 2), ind(2 * static_cast<size_t>(n));
  std::vector<double> val(2 * static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    beg[size_t(j)] = 2 * j;
    ind[size_t(2 * j)] = g.tail[size_t(j)];
    val[size_t(2 * j)] = 1.0;
    ind[size_t(2 * j + 1)] = g.head[size_t(j)];
    val[size_t(2 * j + 1)] = -1.0;
  }
  std::vector<char> sense(static_cast<size_t>(m), 'E');
  st = VNTcopylp(env, lp, n, m, 1, g.cost.data(), g.supply.data(), sense.data(), beg.data(), cnt.data(),
                 ind.data(), val.data(), g.lb.data(), g.ub.data(), nullptr);
  if (!st) {
    const double t0 = now();
    if (how == 'n') VNTsetintparam(env, VNT_PARAM_LPMETHOD, 3);
    st = how == 'd' ? VNTdualopt(env, lp) : how == 'p' ? VNTprimopt(env, lp) : VNTlpopt(env, lp);
    VNTsetintparam(env, VNT_PARAM_LPMETHOD, 0);
    o.seconds = now() - t0;
  }
  if (!st) {
    o.status = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &o.obj);
    o.its = VNTgetitcnt(env, lp);
    o.phase1 = VNTgetphase1cnt(env, lp);
  }
  VNTfreeprob(env, &lp);
  return o;
}

void row(const netgen_instance &g, const char *solver, const outcome &o, double ref) {
  const double rel = std::fabs(o.obj - ref) / std::max(1.0, std::fabs(ref));
  std::printf("| %s | %d | %d | %s | %d | %.10g | %lld (%lld) | %.3f | %.1e |\n", g.name.c_str(), g.nnodes(),
              g.narcs(), solver, o.status, o.obj, o.its, o.phase1, o.seconds, rel);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  long long max_arcs = 2000000, min_arcs = 0, lp_max_arcs = 200000;
  std::string only, rules = "123";
  bool lpnet = false;  // LP method 3 also past --lp-max-arcs
  double lp_timelimit = 300;
  uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--max-arcs")) max_arcs = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--lp-max-arcs")) lp_max_arcs = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--lp-timelimit")) lp_timelimit = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--min-arcs")) min_arcs = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rules")) rules = argv[i + 1];
    else if (!std::strcmp(argv[i], "--lp-method3")) lpnet = std::atoi(argv[i + 1]) != 0;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_NETDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_ADVIND, 0);
  VNTsetdblparam(env, VNT_PARAM_TILIM, lp_timelimit);
  std::vector<netgen_instance> instances;
  for (int arcs : {1000, 10000, 100000, 1000000}) {
    if (arcs > max_arcs || arcs < min_arcs) continue;
    instances.push_back(netgen_transport(arcs, seed));
    instances.push_back(netgen_grid(int(std::lround(std::sqrt(arcs / 4.0))), seed));
    instances.push_back(netgen_assignment(arcs, seed));
  }
  std::printf("| instance | nodes | arcs | solver | status | objective | iterations (phase one) | seconds | rel. diff |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  static const char *const rule_names[] = {"", "network, rule 1", "network, rule 2", "network, rule 3"};
  for (const netgen_instance &g : instances) {
    if (!only.empty() && g.name.find(only) == std::string::npos) continue;
    std::vector<std::pair<const char *, outcome>> rs;
    for (char c : rules)
      if (c >= '1' && c <= '3') rs.push_back({rule_names[c - '0'], solve_net(env, g, c - '0')});
    if (rs.empty()) continue;
    const double ref = rs.back().second.obj;
    if (g.narcs() <= lp_max_arcs) {
      rs.push_back({"LP dual simplex", solve_lp(env, g, 'd')});
      rs.push_back({"LP primal simplex", solve_lp(env, g, 'p')});
    }
    if (g.narcs() <= lp_max_arcs || lpnet) {
      rs.push_back({"LP method 3 (network, then dual)", solve_lp(env, g, 'n')});
    }
    for (const auto &r : rs) row(g, r.first, r.second, ref);
  }
  VNTcloseVANTO(&env);
  return 0;
}
