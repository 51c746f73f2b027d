// Network benchmark on the public C API, beside LEMON's NetworkSimplex. Each
// generated instance (see netgen.h) is written as a DIMACS minimum-cost-flow
// file in a scratch directory; VNTNETreadcopyprob reads it and
// VNTNETprimopt solves it (the default pricing and any rules asked for),
// the LEMON driver (bench_net_lemon, built where liblemon-dev is installed)
// reads and solves the same file in a child process, and the LP form (the
// node-arc incidence matrix, one equality row per node, VNTcopylp) is solved
// by the dual simplex up to --lp-max-arcs arcs within --lp-timelimit
// seconds. Times are CPU seconds of the solve after reading, one thread. Prints one
// Markdown row per instance and solver: status, objective, iterations (phase
// one), solve seconds, microseconds per iteration, the time against LEMON's
// and the relative difference from LEMON's optimum (from the network
// simplex's where LEMON is absent); then per family the shifted geometric
// means (shift 0.1 s) of both times over the sizes and their ratio.
//
// The options are those of USAGE below, each with a value; an unknown
// option, or one without its value, prints the usage and exits with status 2.
// --rules: the pricing rules of the network simplex to run, 0 for the
// default (the ratio and the plot data use the first one given); --tsv
// writes family, arcs, nodes, network seconds, iterations and LEMON seconds
// per instance for the plot of scripts/net_bench_plot.sh.
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "netgen.h"
#include "peer_run.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct outcome {
  bool ran = false;
  std::string status = "-";
  double obj = NAN, seconds = NAN;
  long long its = -1, phase1 = -1;
};

// CPU seconds of the process (one thread solves): the shared benchmark
// machine's load disturbs them far less than wall time.
double now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

const char *net_status_name(int s) {
  switch (s) {
    case VNT_STAT_OPTIMAL: return "optimal";
    case VNT_STAT_INFEASIBLE: return "infeasible";
    case VNT_STAT_UNBOUNDED: return "unbounded";
    default: return "other";
  }
}

// The network simplex on the DIMACS file; rule 0 keeps the default pricing.
outcome solve_net(VNTENVptr env, const std::string &file, int rule) {
  outcome o;
  int st = 0;
  VNTNETptr net = VNTNETcreateprob(env, &st, "net");
  if (!net) return o;
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_NETDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_ADVIND, 0);
  if (rule > 0) VNTsetintparam(env, VNT_PARAM_NETPPRIIND, rule);
  st = VNTNETreadcopyprob(env, net, file.c_str());
  if (!st) {
    const double t0 = now();
    st = VNTNETprimopt(env, net);
    o.seconds = now() - t0;
  }
  o.ran = true;
  if (st) {
    o.status = "error " + std::to_string(st);
  } else {
    o.status = net_status_name(VNTNETgetstat(env, net));
    VNTNETgetobjval(env, net, &o.obj);
    o.its = VNTNETgetitcnt(env, net);
    o.phase1 = VNTNETgetphase1cnt(env, net);
  }
  VNTNETfreeprob(env, &net);
  return o;
}

// The LP form: dual simplex ('d') or LP method 3 ('n', network then dual).
outcome solve_lp(VNTENVptr env, const netgen_instance &g, char how, double timelimit) {
  outcome o;
  int st = 0;
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, timelimit);
  VNTLPptr lp = VNTcreateprob(env, &st, g.name.c_str());
  if (!lp) return o;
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
  st = VNTcopylp(env, lp, n, m, 1, g.cost.data(), g.supply.data(), sense.data(), beg.data(), cnt.data(), ind.data(),
                 val.data(), g.lb.data(), g.ub.data(), nullptr);
  if (!st) {
    const double t0 = now();
    if (how == 'n') VNTsetintparam(env, VNT_PARAM_LPMETHOD, 3);
    st = how == 'd' ? VNTdualopt(env, lp) : VNTlpopt(env, lp);
    o.seconds = now() - t0;
  }
  o.ran = true;
  if (st) {
    o.status = "error " + std::to_string(st);
  } else {
    const int s = VNTgetstat(env, lp);
    o.status = s == VNT_STAT_OPTIMAL ? "optimal" : s == VNT_STAT_ABORT_TIME_LIM ? "time limit" : "other";
    if (s == VNT_STAT_OPTIMAL) VNTgetobjval(env, lp, &o.obj);
    o.its = VNTgetitcnt(env, lp);
    o.phase1 = VNTgetphase1cnt(env, lp);
  }
  VNTfreeprob(env, &lp);
  VNTsetdefaults(env);
  return o;
}

#ifdef VANTO_NET_LEMON
// LEMON's NetworkSimplex on the same file, in a child process.
outcome solve_lemon(const std::string &file, double killafter) {
  outcome o;
  o.ran = true;
  const child_result r = child_run({VANTO_NET_LEMON, file}, killafter);
  std::istringstream in(r.output);
  std::string tag, status;
  long long obj = 0;
  double read = 0, solve = 0;
  if (r.killed) {
    o.status = "killed";
  } else if (in >> tag >> status >> obj >> read >> solve && tag == "lemon") {
    o.status = status;
    o.obj = double(obj);
    o.seconds = solve;
  } else {
    o.status = "failed";
    std::fprintf(stderr, "LEMON driver on %s: %s\n", file.c_str(), r.output.c_str());
  }
  return o;
}
#endif

std::vector<long long> parse_list(const std::string &s) {
  std::vector<long long> v;
  std::stringstream in(s);
  std::string w;
  while (std::getline(in, w, ','))
    if (!w.empty()) v.push_back(std::atoll(w.c_str()));
  return v;
}

std::vector<std::string> parse_words(const std::string &s) {
  std::vector<std::string> v;
  std::stringstream in(s);
  std::string w;
  while (std::getline(in, w, ','))
    if (!w.empty()) v.push_back(w);
  return v;
}

bool make_instance(const std::string &family, long long arcs, uint64_t seed, netgen_instance *g) {
  const int a = int(arcs);
  if (family == "random") *g = netgen_random(a, seed);
  else if (family == "transport50") *g = netgen_wide_transport(a, seed);
  else if (family == "grid") *g = netgen_grid(int(std::lround(std::sqrt(double(arcs) / 4.0))), seed);
  else if (family == "assignment") *g = netgen_assignment(a, seed);
  else if (family == "transport") *g = netgen_transport(a, seed);
  else return false;
  return true;
}

void row(const netgen_instance &g, const std::string &solver, const outcome &o, double lemon_s, double ref) {
  char per[32] = "-", ratio[32] = "-", rel[32] = "-";
  if (o.its > 0 && !std::isnan(o.seconds)) std::snprintf(per, sizeof per, "%.2f", 1e6 * o.seconds / double(o.its));
  if (!std::isnan(lemon_s) && !std::isnan(o.seconds) && lemon_s > 0)
    std::snprintf(ratio, sizeof ratio, "%.2f", o.seconds / lemon_s);
  if (!std::isnan(o.obj) && !std::isnan(ref))
    std::snprintf(rel, sizeof rel, "%.1e", std::fabs(o.obj - ref) / std::max(1.0, std::fabs(ref)));
  char its[64] = "-";
  if (o.its >= 0) std::snprintf(its, sizeof its, "%lld (%lld)", o.its, o.phase1);
  std::printf("| %s | %d | %d | %s | %s | %.10g | %s | %.3f | %s | %s | %s |\n", g.name.c_str(), g.nnodes(),
              g.narcs(), solver.c_str(), o.status.c_str(), o.obj, its, o.seconds, per, ratio, rel);
  std::fflush(stdout);
}

// Shifted geometric mean of times (seconds).
double sgm(const std::vector<double> &t, double shift) {
  if (t.empty()) return NAN;
  double s = 0;
  for (double x : t) s += std::log(x + shift);
  return std::exp(s / double(t.size())) - shift;
}

constexpr const char *USAGE =
    "usage: bench_net_bench [--families random,transport50,grid,assignment,transport]\n"
    "                       [--sizes 10000,30000,...] [--min-arcs N] [--max-arcs N]\n"
    "                       [--lp-max-arcs N] [--lp-timelimit S] [--lp-method3 0|1]\n"
    "                       [--seed S] [--only TEXT] [--rules 0123] [--tsv FILE]\n";

// The usage on standard error after what was wrong; exits with status 2,
// so that a mistyped or incomplete command line never runs the benchmark.
[[noreturn]] void usage(const std::string &why) {
  std::fprintf(stderr, "bench_net_bench: %s\n%s", why.c_str(), USAGE);
  std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  long long max_arcs = 3000000, min_arcs = 0, lp_max_arcs = 1000000;
  std::string only, rules = "0", families = "random,transport50,grid,assignment",
                    sizes = "10000,30000,100000,300000,1000000,3000000", tsv;
  bool lpnet = false;
  double lp_timelimit = 60;
  uint64_t seed = 1;
  // Each option and what its value sets.
  const std::pair<const char *, std::function<void(const char *)>> options[] = {
      {"--max-arcs", [&](const char *v) { max_arcs = std::atoll(v); }},
      {"--min-arcs", [&](const char *v) { min_arcs = std::atoll(v); }},
      {"--lp-max-arcs", [&](const char *v) { lp_max_arcs = std::atoll(v); }},
      {"--lp-timelimit", [&](const char *v) { lp_timelimit = std::atof(v); }},
      {"--lp-method3", [&](const char *v) { lpnet = std::atoi(v) != 0; }},
      {"--seed", [&](const char *v) { seed = std::strtoull(v, nullptr, 10); }},
      {"--only", [&](const char *v) { only = v; }},
      {"--rules", [&](const char *v) { rules = v; }},
      {"--families", [&](const char *v) { families = v; }},
      {"--sizes", [&](const char *v) { sizes = v; }},
      {"--tsv", [&](const char *v) { tsv = v; }},
  };
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    const auto *o = std::find_if(std::begin(options), std::end(options), [&](const auto &r) { return a == r.first; });
    if (o == std::end(options)) usage("unknown option " + a);
    if (i + 1 >= argc) usage("missing value after " + a);
    o->second(argv[i + 1]);
  }
#ifndef VANTO_NET_LEMON
  std::printf("LEMON peer skipped: liblemon-dev was not found when the benchmark was built\n\n");
#endif
  char tmpl[] = "/tmp/vnt_net_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  std::FILE *tsvf = tsv.empty() ? nullptr : std::fopen(tsv.c_str(), "w");
  if (tsvf) std::fprintf(tsvf, "family\tarcs\tnodes\tvanto_s\titerations\tlemon_s\n");
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("| instance | nodes | arcs | solver | status | objective | iterations (phase one) | solve (s) | "
              "us/iteration | x LEMON | rel. diff |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Per family: the times of the first network run and of LEMON.
  std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> times;
  std::vector<std::string> order;
  for (const std::string &family : parse_words(families)) {
    for (long long arcs : parse_list(sizes)) {
      if (arcs > max_arcs || arcs < min_arcs) continue;
      netgen_instance g;
      if (!make_instance(family, arcs, seed, &g)) {
        std::fprintf(stderr, "bench_net_bench: unknown family %s\n", family.c_str());
        return 2;
      }
      if (!only.empty() && g.name.find(only) == std::string::npos) continue;
      const std::string file = (dir / (g.name + ".min")).string();
      if (!netgen_write_dimacs(g, file)) {
        std::fprintf(stderr, "bench_net_bench: cannot write %s\n", file.c_str());
        return 1;
      }
      std::vector<std::pair<std::string, outcome>> rs;
      for (char c : rules)
        if (c >= '0' && c <= '3')
          rs.push_back({c == '0' ? "network, default" : std::string("network, rule ") + c, solve_net(env, file, c - '0')});
      outcome lemon;
#ifdef VANTO_NET_LEMON
      lemon = solve_lemon(file, 3600);
#endif
      std::filesystem::remove(file);
      if (g.narcs() <= lp_max_arcs) rs.push_back({"LP dual simplex", solve_lp(env, g, 'd', lp_timelimit)});
      if (lpnet) rs.push_back({"LP method 3 (network, then dual)", solve_lp(env, g, 'n', lp_timelimit)});
      const double ref = lemon.ran && !std::isnan(lemon.obj) ? lemon.obj : rs.empty() ? NAN : rs.front().second.obj;
      for (const auto &r : rs) row(g, r.first, r.second, lemon.seconds, ref);
      if (lemon.ran) row(g, "LEMON NetworkSimplex", lemon, lemon.seconds, ref);
      if (!rs.empty() && rs.front().first.rfind("network", 0) == 0) {
        const outcome &o = rs.front().second;
        if (times.find(family) == times.end()) order.push_back(family);
        if (!std::isnan(lemon.seconds)) {
          times[family].first.push_back(o.seconds);
          times[family].second.push_back(lemon.seconds);
        }
        if (tsvf) {
          std::fprintf(tsvf, "%s\t%d\t%d\t%.6f\t%lld\t%.6f\n", family.c_str(), g.narcs(), g.nnodes(), o.seconds, o.its,
                       lemon.seconds);
          std::fflush(tsvf);
        }
      }
    }
  }
  std::printf("\n| family | sizes | network (s, sgm) | LEMON (s, sgm) | ratio |\n|---|---|---|---|---|\n");
  for (const std::string &f : order) {
    const auto &t = times[f];
    if (t.first.empty()) continue;
    const double a = sgm(t.first, 0.1), b = sgm(t.second, 0.1);
    std::printf("| %s | %zu | %.3f | %.3f | %.2f |\n", f.c_str(), t.first.size(), a, b, a / b);
  }
  if (tsvf) std::fclose(tsvf);
  VNTcloseVANTO(&env);
  std::filesystem::remove_all(dir);
  return 0;
}
