// Parameter tuning on groups of models, then a re-measurement of the choice.
//
//   bench_tune_bench [tunetilim]             tune every group, re-measure
//   bench_tune_bench --solve PARAMFILE|- MODEL ...   (the child mode)
//
// For each group VNTtuneparamprobset runs with TUNINGTILIM = tunetilim
// (default 10 s); the chosen parameter set is written with VNTwriteparam.
// Then a fresh process (this program in --solve mode) solves every model of
// the group with the defaults and another one with the chosen file, each
// three times; the smallest time of each model counts. Printed per group:
// the tuning time, the default time of the group, the chosen test and the
// geometric mean of the per-model speed-ups (default time / chosen time,
// both at least 0.01 s). None of the installed peers (Clp, CBC, GLPK) has a
// parameter tuner, so the program has no peer column: the measure is the
// speed-up over our own defaults.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The child: solve each model once per repetition, print "name seconds".
int solve_mode(int argc, char **argv) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (st) return 1;
  const std::string params = argv[2];
  for (int i = 3; i < argc; ++i) {
    double best = 1e75;
    int stat = 0;
    for (int rep = 0; rep < 3; ++rep) {
      VNTsetdefaults(env);
      if (params != "-" && VNTreadcopyparam(env, params.c_str()) != 0) return 2;
      VNTLPptr lp = VNTcreateprob(env, &st, "m");
      if (VNTreadcopyprob(env, lp, argv[i], nullptr) != 0) return 3;
      const int nint = VNTgetnumint(env, lp) + VNTgetnumbin(env, lp);
      const double t = now();
      const int rc = nint > 0 ? VNTmipopt(env, lp) : VNTlpopt(env, lp);
      best = std::min(best, now() - t);
      stat = rc ? -rc : VNTgetstat(env, lp);
      VNTfreeprob(env, &lp);
    }
    std::printf("%s %.4f %d\n", argv[i], best, stat);
  }
  VNTcloseVANTO(&env);
  return 0;
}

struct times {
  std::vector<double> t;
};

// Runs this program in solve mode and collects the per-model times.
bool measure(const char *self, const std::string &params, const std::vector<std::string> &models, times *out) {
  std::string cmd = std::string(self) + " --solve " + params;
  for (const std::string &m : models) cmd += " " + m;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char name[4096];
  double t = 0;
  int stat = 0;
  while (std::fscanf(p, "%4095s %lf %d", name, &t, &stat) == 3) out->t.push_back(t);
  return pclose(p) == 0 && out->t.size() == models.size();
}

void collect(void *h, const char *s) { *static_cast<std::string *>(h) += s; }

struct group {
  const char *name;
  const char *folder;
  std::vector<const char *> models;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::string(argv[1]) == "--solve") return solve_mode(argc, argv);
  const double tunetilim = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("data sets not found\n");
    return 0;
  }
  const std::vector<group> groups = {
      {"netlib-a", "netlib", {"25fv47", "bnl1", "degen2", "scfxm2", "ship12l"}},
      {"netlib-b", "netlib", {"czprob", "ganges", "grow22", "perold", "pilot4"}},
      {"netlib-c", "netlib", {"d2q06c", "degen3", "greenbea", "80bau3b", "truss"}},
      {"netlib-d", "netlib", {"fit2p", "pilot", "woodw", "d6cube", "bnl2"}},
      {"miplib", "miplib", {"p0201", "p0548", "misc03", "stein27"}},
  };
  std::printf("%-9s %9s %9s %-22s %8s\n", "group", "tune_s", "default_s", "chosen", "speedup");
  for (const group &g : groups) {
    std::vector<std::string> paths;
    for (const char *m : g.models) paths.push_back(dir + "/" + g.folder + "/" + m + ".mps");
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    std::string log;
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, lg = nullptr;
    VNTgetchannels(env, &res, &warn, &err, &lg);
    VNTaddfuncdest(env, res, &log, collect);
    VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, tunetilim);
    std::vector<char *> names;
    for (std::string &p : paths) names.push_back(p.data());
    int tunestat = 0;
    const double t0 = now();
    st = VNTtuneparamprobset(env, int(names.size()), names.data(), nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                             0, nullptr, nullptr, &tunestat);
    const double tuning = now() - t0;
    std::smatch m;
    std::string chosen = std::regex_search(log, m, std::regex("Best test: '([^']*)'")) ? std::string(m[1]) : "(none)";
    const std::string file = std::string("/tmp/tune_bench_") + std::to_string(getpid()) + "_" + g.name + ".prm";
    VNTwriteparam(env, file.c_str());
    VNTcloseVANTO(&env);
    if (st) {
      std::printf("%-9s tuning failed with %d\n", g.name, st);
      continue;
    }
    times d, c;
    if (!measure(argv[0], "-", paths, &d) || !measure(argv[0], file, paths, &c)) {
      std::printf("%-9s re-measurement failed\n", g.name);
      continue;
    }
    std::remove(file.c_str());
    double sumd = 0, logs = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      sumd += d.t[i];
      logs += std::log(std::max(0.01, d.t[i]) / std::max(0.01, c.t[i]));
    }
    std::printf("%-9s %9.2f %9.2f %-22s %8.3f\n", g.name, tuning, sumd, chosen.c_str(),
                std::exp(logs / double(paths.size())));
    std::fflush(stdout);
  }
  return 0;
}
