// The primal heuristics on the MIPLIB instances of the data sets: heuristics
// on (the defaults) against off (HEURFREQ -1, FPHEUR -1, RINSHEUR -1, hidden
// 2076, 2077 and 2142 at 0), one thread each, Cbc beside.
//
//   bench_mip_heur [--tilim SECONDS] [--dettilim UNITS] [--peer cbc] [--filter TEXT]
//                  [--without IDS] [--ablation submip] [--auxroot N]
//
// With --without (identifiers separated by commas, e.g. 3,4,5,6,14,15,16,17)
// the second setting is the defaults with those identifiers switched off
// instead of all heuristics off. With --ablation submip it is the defaults
// without the sub-MIP family (RINSHEUR -1, LBHEUR 0, hidden 2077 0, 2089
// and 2119 -1). --dettilim replaces the time limit by a deterministic one:
// the runs stop at that many ticks units and the primal integral is taken
// over ticks, so that it does not depend on the machine's load. With
// --auxroot N both settings are the defaults on N + 1 threads (at most the
// cores) in deterministic mode, the first without auxiliary root threads
// (AUXROOTTHREADS -1; the automatic 0 would give the spare threads to
// them), the second with AUXROOTTHREADS N: the heuristics beside the root LP
// against none; the root columns then add the root gap to the optimum.
//
// Per instance and setting: whether the root (node limit 0) ends with an
// incumbent and its objective; the seconds and ticks to the first incumbent
// (a run stopped by INTSOLLIM 1; "-" when none is found in the limit); the
// primal integral of a run under the time limit (the mean over the limit of
// the gap |z - opt| / max(|z|, |opt|) of the incumbent, 1 while there is
// none, the last gap kept after the solve ended; incumbents taken from the
// node-log lines as they are printed); with
// heuristics on the manager's successes per identifier (id:count) of that
// run. --peer cbc adds Cbc's root incumbent (-maxNodes 0) and its seconds to
// the first integer solution of a full solve. The summary gives the number
// of instances with a root incumbent, the shifted geometric mean (shift 1 s)
// of the seconds to the first incumbent (the limit when none) and the mean
// primal integral per setting.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mipsearch/search_cutloop.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "optimal_tsv.h"
#include "peer_run.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

using clk = std::chrono::steady_clock;

void set_off(VNTENVptr env) {
  VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1);
  VNTsetintparam(env, VNT_PARAM_FPHEUR, -1);
  VNTsetlongparam(env, VNT_PARAM_RINSHEUR, -1);
  for (int p : {PRM_PRESOLVED_SUBMIP, PRM_DUAL_SUBMIP, PRM_IMPLICATION_SUBMIP}) VNTsetintparam(env, p, 0);
}

// The sub-MIP family off: neighbourhood, local-branching, node-LP,
// population and agreement sub-MIPs.
void set_submip_off(VNTENVptr env) {
  VNTsetlongparam(env, VNT_PARAM_RINSHEUR, -1);
  VNTsetintparam(env, VNT_PARAM_LBHEUR, 0);
  VNTsetintparam(env, PRM_DUAL_SUBMIP, 0);
  VNTsetlongparam(env, PRM_POPULATION_SUBMIP_FREQ, -1);
  VNTsetlongparam(env, PRM_TRIPLE_SUBMIP_FREQ, -1);
}

// The environment's own tick count (the current clock may be a stand-in
// while the log is written).
uint64_t own_ticks(VNTENVptr env) {
  return env->ticks && env->ticks->owned ? env->ticks->owned->count : env_clock(env)->count;
}

struct capture {
  clk::time_point start;
  VNTENVptr env = nullptr;  // set: incumbents are placed by the env's ticks
  uint64_t tick0 = 0;
  bool started = false;
  std::vector<std::pair<double, double>> incumbents;  // seconds, objective (as printed)
  std::string partial;
};

// The best-integer value of a node-log line that reports a new incumbent
// ('*' in the first column): the first decimal number after the node
// counts.
void on_line(void *h, const char *msg) {
  auto *c = static_cast<capture *>(h);
  // The tick origin is the clock at the solve's first message.
  if (c->env && !c->started) {
    c->started = true;
    c->tick0 = own_ticks(c->env);
  }
  c->partial += msg;
  size_t nl;
  while ((nl = c->partial.find('\n')) != std::string::npos) {
    const std::string line = c->partial.substr(0, nl);
    c->partial.erase(0, nl + 1);
    if (line.empty() || line[0] != '*') continue;
    std::istringstream ls(line.substr(1));
    std::string tok;
    int k = 0;
    while (ls >> tok) {
      if (k++ >= 2 && tok.find('.') != std::string::npos) {
        const double secs = c->env ? util_ticks_to_units(own_ticks(c->env) - c->tick0)
                                   : std::chrono::duration<double>(clk::now() - c->start).count();
        c->incumbents.push_back({secs, std::atof(tok.c_str())});
        break;
      }
    }
  }
}

struct run {
  bool rootinc = false;
  double rootobj = NAN;
  double firstsec = NAN;
  double firstticks = NAN;
  double integral = NAN;
  double gap = NAN;  // at the end of the limit
  double rootgap = NAN;  // root incumbent against the optimum (1 without one)
  std::map<int, long long> successes;
};

VNTLPptr load(VNTENVptr env, const std::string &path) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "b");
  if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr)) {
    if (lp) VNTfreeprob(env, &lp);
    return nullptr;
  }
  return lp;
}

// The manager's successes per identifier, counted by wrappers around the
// heuristics of the identifiers.
long long g_success[HEUR_NUM_IDS] = {};
heurfn g_orig[HEUR_NUM_IDS] = {};
template <int ID>
int counted(heurrun &r, int *found, double *obj) {
  const int st = g_orig[ID](r, found, obj);
  if (*found && r.env->submipdepth == 0) ++g_success[ID];
  return st;
}
template <int... I>
void wrap_all(std::integer_sequence<int, I...>) {
  const heurfn w[] = {&counted<I>...};
  for (int id = 0; id < HEUR_NUM_IDS; ++id) {
    g_orig[id] = heur_function(id);
    if (g_orig[id]) heur_set_function(id, w[id]);
  }
}

std::vector<int> g_without;
bool g_ablation = false;
int g_auxroot = 0;  // > 0: auxiliary root threads against none
double g_dettilim = 0;  // > 0: deterministic limit in ticks units

void set_limit(VNTENVptr env, double tilim) {
  if (g_dettilim > 0) VNTsetdblparam(env, VNT_PARAM_DETTILIM, g_dettilim);
  else VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
}

// Switches the --without identifiers off for one measurement.
struct without_scope {
  bool active;
  heurfn kept[HEUR_NUM_IDS] = {};
  explicit without_scope(bool on) : active(on) {
    if (active)
      for (int id : g_without) kept[id] = heur_set_function(id, nullptr);
  }
  ~without_scope() {
    if (active)
      for (int id : g_without) heur_set_function(id, kept[id]);
  }
  without_scope(const without_scope &) = delete;
  without_scope &operator=(const without_scope &) = delete;
};

run measure(const std::string &path, bool on, double tilim, double opt) {
  run r;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  without_scope ws(!on && !g_without.empty() && g_auxroot == 0);
  if (g_auxroot > 0) {
    VNTINT def = 0, lo = 0, hi = 1;
    VNTinfointparam(env, VNT_PARAM_THREADS, &def, &lo, &hi);
    VNTsetintparam(env, VNT_PARAM_THREADS, int(std::min<VNTINT>(g_auxroot + 1, hi)));
    VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1);
    VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, on ? -1 : g_auxroot);
  } else if (!on && g_ablation) {
    set_submip_off(env);
  } else if (!on && g_without.empty()) {
    set_off(env);
  }
  // Root.
  if (VNTLPptr lp = load(env, path)) {
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
    set_limit(env, tilim);
    VNTmipopt(env, lp);
    double z = 0;
    if (VNTgetobjval(env, lp, &z) == 0) {
      r.rootinc = true;
      r.rootobj = z;
    }
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL);
    VNTfreeprob(env, &lp);
  }
  // First incumbent.
  if (VNTLPptr lp = load(env, path)) {
    VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1);
    const uint64_t t0 = env_clock(env)->count;
    const auto s0 = clk::now();
    VNTmipopt(env, lp);
    double z = 0;
    if (VNTgetobjval(env, lp, &z) == 0) {
      r.firstsec = std::chrono::duration<double>(clk::now() - s0).count();
      r.firstticks = double(env_clock(env)->count - t0);
    }
    VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 9223372036800000000LL);
    VNTfreeprob(env, &lp);
  }
  // Primal integral under the limit.
  if (VNTLPptr lp = load(env, path)) {
    capture c;
    VNTCHANNELptr res = nullptr, w = nullptr, e = nullptr, l = nullptr;
    VNTgetchannels(env, &res, &w, &e, &l);
    VNTaddfuncdest(env, res, &c, on_line);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2);
    for (long long &n : g_success) n = 0;
    set_limit(env, tilim);
    if (g_dettilim > 0) {
      c.env = env;
    }
    c.start = clk::now();
    VNTmipopt(env, lp);
    // Over the whole limit: a solve that ended early keeps its last gap.
    const double end = g_dettilim > 0 ? g_dettilim : tilim;
    VNTdelfuncdest(env, res, &c, on_line);
    double t = 0, gap = 1, sum = 0;
    for (const auto &[secs, z] : c.incumbents) {
      const double s = std::min(secs, end);
      sum += gap * (s - t);
      t = s;
      const double d = std::max(std::fabs(z), std::fabs(opt));
      gap = d > 0 ? std::fabs(z - opt) / d : 0;
      if (gap > 1) gap = 1;
    }
    sum += gap * std::max(0.0, end - t);
    r.integral = end > 0 ? sum / end : 0;
    r.gap = gap;
    for (int id = 0; id < HEUR_NUM_IDS; ++id)
      if (g_success[id]) r.successes[id] = g_success[id];
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return r;
}

struct cbcrun {
  bool rootinc = false;
  double firstsec = NAN;
};

cbcrun cbc_measure(const std::string &path, double tilim) {
  cbcrun out;
  peer_config c;
  c.name = "cbc";
  c.program = "cbc";
  c.timelimit = tilim;
  const peer_result root = peer_run_file(c, path);  // preprocessing, node limit 0
  out.rootinc = root.output.find("Objective value:") != std::string::npos;
  c.method = "solve";
  const peer_result full = peer_run_file(c, path);
  const size_t at = full.output.find(" Integer solution of ");
  if (at != std::string::npos) {
    const size_t p = full.output.find(" nodes (", at);
    if (p != std::string::npos) out.firstsec = std::atof(full.output.c_str() + p + 8);
  }
  return out;
}

double shifted_geomean(const std::vector<double> &v) {
  if (v.empty()) return NAN;
  double s = 0;
  for (double x : v) s += std::log(x + 1.0);
  return std::exp(s / double(v.size())) - 1.0;
}

void print_num(double v, const char *fmt) {
  if (std::isnan(v)) std::printf(" %*s", std::atoi(std::strchr(fmt, '%') + 1), "-");
  else std::printf(fmt, v);
}

}  // namespace

int main(int argc, char **argv) {
  wrap_all(std::make_integer_sequence<int, HEUR_NUM_IDS>{});
  double tilim = 10;
  bool peer = false;
  std::string filter;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--tilim") && k + 1 < argc) tilim = std::atof(argv[++k]);
    else if (!std::strcmp(argv[k], "--peer") && k + 1 < argc) peer = !std::strcmp(argv[++k], "cbc");
    else if (!std::strcmp(argv[k], "--filter") && k + 1 < argc) filter = argv[++k];
    else if (!std::strcmp(argv[k], "--dettilim") && k + 1 < argc) g_dettilim = std::atof(argv[++k]);
    else if (!std::strcmp(argv[k], "--auxroot") && k + 1 < argc) g_auxroot = std::max(1, std::atoi(argv[++k]));
    else if (!std::strcmp(argv[k], "--ablation") && k + 1 < argc && !std::strcmp(argv[k + 1], "submip")) {
      g_ablation = true;
      ++k;
    }
    else if (!std::strcmp(argv[k], "--without") && k + 1 < argc) {
      std::stringstream ids(argv[++k]);
      std::string tok;
      while (std::getline(ids, tok, ','))
        if (int id = std::atoi(tok.c_str()); id >= 2 && id < HEUR_NUM_IDS) g_without.push_back(id);
    } else {
      std::fprintf(stderr, "usage: bench_mip_heur [--tilim SECONDS] [--dettilim UNITS] [--peer cbc] [--filter TEXT] "
                           "[--without IDS] [--ablation submip] [--auxroot N]\n");
      return 2;
    }
  }
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "MIPLIB data not found\n");
    return 1;
  }
  std::printf("%-14s | %4s %14s %8s %12s %6s | %4s %14s %8s %12s %6s | %-24s", "instance", "root", "root-obj",
              "first-s", "first-ticks", "pint", "root", "root-obj", "first-s", "first-ticks", "pint",
              "successes (on)");
  if (peer) std::printf(" | %8s %8s", "cbc-root", "cbc-1st");
  const char *second = g_auxroot > 0       ? "auxiliary root threads"
                       : g_ablation        ? "without the sub-MIP heuristics"
                       : g_without.empty() ? "heuristics off"
                                           : "without the listed identifiers";
  std::printf("\n%-14s | %-51s | %-51s |\n", "", g_auxroot > 0 ? "no auxiliary root threads" : "heuristics on",
              second);
  int roots[2] = {0, 0}, cbcroots = 0, count = 0;
  std::vector<double> first[2], firstticks[2], cbcfirst;
  double rootgaps[2] = {0, 0};
  double pint[2] = {0, 0}, gaps[2] = {0, 0};
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || !row.known()) continue;
    if (!filter.empty() && row.name.find(filter) == std::string::npos) continue;
    const std::string path = dir + "/" + row.file;
    if (!std::filesystem::exists(path)) continue;
    ++count;
    std::printf("%-14s", row.name.c_str());
    run r[2];
    for (int k = 0; k < 2; ++k) {
      r[k] = measure(path, k == 0, tilim, row.optimum());
      roots[k] += r[k].rootinc ? 1 : 0;
      first[k].push_back(std::isnan(r[k].firstsec) ? tilim : r[k].firstsec);
      if (!std::isnan(r[k].firstticks)) firstticks[k].push_back(util_ticks_to_units(uint64_t(r[k].firstticks)));
      {
        const double d = std::max(std::fabs(r[k].rootobj), std::fabs(row.optimum()));
        const double g = !r[k].rootinc ? 1.0 : d > 0 ? std::min(1.0, std::fabs(r[k].rootobj - row.optimum()) / d) : 0.0;
        rootgaps[k] += g;
        r[k].rootgap = g;
      }
      pint[k] += r[k].integral;
      gaps[k] += std::isnan(r[k].gap) ? 1.0 : r[k].gap;
      std::printf(" | %4s", r[k].rootinc ? "yes" : "no");
      print_num(r[k].rootobj, " %14.6g");
      print_num(r[k].firstsec, " %8.2f");
      print_num(r[k].firstticks, " %12.4g");
      print_num(r[k].integral, " %6.3f");
      if (g_ablation) print_num(r[k].gap, " %6.4f");
      if (g_auxroot > 0) print_num(r[k].rootgap, " %6.4f");
    }
    std::string succ;
    for (const auto &[id, n] : r[0].successes) succ += std::to_string(id) + ":" + std::to_string(n) + " ";
    std::printf(" | %-24s", succ.c_str());
    if (peer) {
      const cbcrun c = cbc_measure(path, tilim);
      cbcroots += c.rootinc ? 1 : 0;
      cbcfirst.push_back(std::isnan(c.firstsec) ? tilim : c.firstsec);
      std::printf(" %8s", c.rootinc ? "yes" : "no");
      print_num(c.firstsec, " %8.2f");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  if (g_dettilim > 0) std::printf("\n%d instances, deterministic limit %.0f units\n", count, g_dettilim);
  else std::printf("\n%d instances, time limit %.0f s\n", count, tilim);
  const char *names[2] = {g_auxroot > 0 ? "no aux threads" : "heuristics on ",
                          g_auxroot > 0 ? "aux threads   "
                          : g_ablation  ? "without submip"
                          : g_without.empty() ? "heuristics off" : "without listed"};
  for (int s = 0; s < 2; ++s)
    std::printf("%s: root incumbent %3d, first incumbent sgm %.3f s, mean primal integral %.4f, mean final gap %.4f\n",
                names[s], roots[s], shifted_geomean(first[s]), count ? pint[s] / count : 0.0,
                count ? gaps[s] / count : 0.0);
  if (g_auxroot > 0)
    for (int s = 0; s < 2; ++s)
      std::printf("%s: mean root gap %.4f, first incumbent sgm %.4f units over %zu solved\n", names[s],
                  count ? rootgaps[s] / count : 0.0, shifted_geomean(firstticks[s]), firstticks[s].size());
  if (peer)
    std::printf("Cbc           : root incumbent %3d, first incumbent sgm %.3f s\n", cbcroots,
                shifted_geomean(cbcfirst));
  return 0;
}
