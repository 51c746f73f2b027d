// The dual formulation on a generated covering LP (default 20000 x 5000):
// the dual simplex on the LP itself (reference), then each simplex method
// with presolve forming the dual, which the other method's loop solves.
// Prints per run the status, objective, relative difference to the
// reference, whether "DUAL formed by presolve" was printed, iterations and
// wall time.
//
//   bench_dualform_bench [rows [columns [seed [runs]]]]
//
// `runs` picks the runs by their numbers (0 reference, 1 VNTdualopt with the
// dual formed, 2 VNTprimopt with the dual formed), e.g. "1" or "02"
// (reldiff is against the reference only when run 0 is among them). VANTO_BENCH_SCREEN=1 in the
// environment shows the optimizer log; VANTO_BENCH_PPRIIND and
// VANTO_BENCH_DPRIIND set the pricing parameters.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "covering_lp.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

struct run_result {
  int rc = 0, stat = 0, iters = 0;
  double obj = 0, seconds = 0;
  bool formed = false;
};

run_result run(VNTENVptr env, VNTCHANNELptr results, const covering_spec &spec, int presolve,
               int (*optimize)(VNTENVptr, VNTLPptr)) {
  run_result r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "covering");
  if (st || load_covering(env, lp, spec)) {
    r.rc = st ? st : -1;
    return r;
  }
  VNTsetintparam(env, VNT_PARAM_PREIND, presolve);
  std::string log;
  VNTaddfuncdest(env, results, &log, collect);
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = optimize(env, lp);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  VNTdelfuncdest(env, results, &log, collect);
  r.stat = VNTgetstat(env, lp);
  VNTgetobjval(env, lp, &r.obj);
  r.iters = VNTgetitcnt(env, lp);
  r.formed = log.find("DUAL formed by presolve\n") != std::string::npos;
  VNTfreeprob(env, &lp);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  covering_spec spec;
  spec.m = argc > 1 ? std::atoi(argv[1]) : 20000;
  spec.n = argc > 2 ? std::atoi(argv[2]) : 5000;
  spec.seed = argc > 3 ? unsigned(std::atoi(argv[3])) : 11;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  const char *screen = std::getenv("VANTO_BENCH_SCREEN");
  if (screen && *screen == '1') VNTsetintparam(env, VNT_PARAM_SCRIND, 1);
  for (auto [var, id] : {std::pair{"VANTO_BENCH_PPRIIND", VNT_PARAM_PPRIIND}, {"VANTO_BENCH_DPRIIND", VNT_PARAM_DPRIIND}})
    if (const char *v = std::getenv(var)) VNTsetintparam(env, id, std::atoi(v));
  const std::string picked = argc > 4 ? argv[4] : "012";
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
  VNTgetchannels(env, &res, &warn, &err, &log);
  std::printf("covering LP %d x %d, seed %u\n", spec.m, spec.n, spec.seed);
  std::printf("%-32s %4s %4s %22s %10s %6s %8s %9s\n", "run", "rc", "st", "objective", "reldiff", "dual", "iters",
              "seconds");
  const run_result ref =
      picked.find('0') != std::string::npos ? run(env, res, spec, 0, VNTdualopt) : run_result{};
  struct named {
    const char *name;
    int presolve;
    int (*optimize)(VNTENVptr, VNTLPptr);
  };
  const named runs[] = {{"dual simplex, presolve off", 0, VNTdualopt},
                        {"VNTdualopt, dual formed (primal)", 1, VNTdualopt},
                        {"VNTprimopt, dual formed (dual)", 1, VNTprimopt}};
  for (size_t k = 0; k < sizeof runs / sizeof runs[0]; ++k) {
    const named &n = runs[k];
    if (picked.find(char('0' + k)) == std::string::npos) continue;
    const run_result r = n.optimize == VNTdualopt && !n.presolve ? ref : run(env, res, spec, n.presolve, n.optimize);
    const double diff = std::fabs(r.obj - ref.obj) / std::max(1.0, std::fabs(ref.obj));
    std::printf("%-32s %4d %4d %22.12g %10.2e %6s %8d %9.3f\n", n.name, r.rc, r.stat, r.obj, diff,
                r.formed ? "yes" : "no", r.iters, r.seconds);
  }
  VNTcloseVANTO(&env);
  return 0;
}
