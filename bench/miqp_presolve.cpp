// MIQP and MIQCP solve time with and without presolve on the generated
// binary models (max-cut and quadratic assignment, Q made convex by a
// balanced diagonal; portfolio selection under a convex risk constraint,
// with and without a quadratic objective), beside CBC on the same models
// linearised by hand (one column per product and its three linking rows),
// in the same run. Every answer's objective is checked against the others
// (the optimum, presolved or not, equals the optimum of the linearisation).
//
//   bench_miqp_presolve [seconds per solve, default 120] [model name prefix]
//
// A MIQCP whose quadratic constraints have no linear terms is searched on a
// reduced problem whose constraints presolve rewrote as cones over columns
// it added: the "redcols" column gives the reduced problem's column count
// (VNTpresolve), "cones" whether its constraints are in that form.
//
// Columns: model, size (columns/rows of the MIQP; columns of the
// linearisation), MIQP seconds and ticks with presolve on and off, their
// ratio, CBC's seconds on the linearisation and our presolved time over it.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "binqp_gen.h"
#include "peer_run.h"
#include "vanto/vanto.h"

namespace {

struct run {
  double seconds = NAN, obj = NAN;
  uint64_t ticks = 0;
  int stat = 0;
};

run solve(VNTENVptr env, const BinQp &m, bool linearised, int preind, double limit) {
  run r;
  VNTsetintparam(env, VNT_PARAM_PREIND, preind);
  VNTsetdblparam(env, VNT_PARAM_TILIM, limit);
  int st = 0;
  VNTLPptr lp = binqp_build(env, m, linearised, &st);
  if (!lp || st) return r;
  const uint64_t t0 = env_clock(env)->count;
  const auto w0 = std::chrono::steady_clock::now();
  if (VNTmipopt(env, lp) == 0) {
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    r.ticks = env_clock(env)->count - t0;
    r.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &r.obj);
  }
  VNTfreeprob(env, &lp);
  return r;
}

// Columns of the reduced problem of VNTpresolve on m (-1 without one), and
// whether its quadratic constraints are cones (squares with coefficients
// +-1, no linear terms).
void reduced_form(VNTENVptr env, const BinQp &m, int *cols, bool *cones) {
  *cols = -1;
  *cones = false;
  int st = 0;
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
  VNTLPptr lp = binqp_build(env, m, false, &st);
  if (!lp || st) return;
  VNTCLPptr red = nullptr;
  if (VNTpresolve(env, lp, VNT_ALG_NONE) == 0 && VNTgetredlp(env, lp, &red) == 0 && red) {
    *cols = VNTgetnumcols(env, red);
    const int nq = VNTgetnumqconstrs(env, red);
    *cones = nq > 0;
    for (int q = 0; q < nq && *cones; ++q) {
      int lin = 0, quad = 0, ls = 0, qs = 0;
      double rhs = 0;
      char sense = 0;
      VNTgetqconstr(env, red, &lin, &quad, &rhs, &sense, nullptr, nullptr, 0, &ls, nullptr, nullptr, nullptr, 0, &qs, q);
      std::vector<int> qr(size_t(-qs > 0 ? -qs : 1)), qc(qr.size()), li(size_t(-ls > 0 ? -ls : 1));
      std::vector<double> qv(qr.size()), lv(li.size());
      if (VNTgetqconstr(env, red, &lin, &quad, &rhs, &sense, li.data(), lv.data(), int(li.size()), &ls, qr.data(),
                        qc.data(), qv.data(), int(qr.size()), &qs, q) != 0 || lin > 0) {
        *cones = false;
        break;
      }
      for (int k = 0; k < quad; ++k)
        if (qr[size_t(k)] != qc[size_t(k)] || std::fabs(qv[size_t(k)]) != 1.0) *cones = false;
    }
  }
  VNTfreeprob(env, &lp);
}

bool same(double a, double b) { return std::fabs(a - b) <= 1e-6 * (1 + std::fabs(a)); }

}  // namespace

int main(int argc, char **argv) {
  const double limit = argc > 1 ? std::atof(argv[1]) : 120.0;
  const std::string only = argc > 2 ? argv[2] : "";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0);
  VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-9);
  std::mt19937 g(2026);
  std::vector<BinQp> models;
  for (const int n : {16, 24, 32, 40}) models.push_back(max_cut(g, n, 0.5));
  for (const int k : {4, 5, 6}) models.push_back(quadratic_assignment(g, k));
  for (const int n : {16, 24, 32}) models.push_back(portfolio(g, n, n / 3, 3, false));
  for (const int n : {16, 24}) models.push_back(portfolio(g, n, n / 3, 3, true));
  for (const int n : {40, 48, 64}) models.push_back(portfolio(g, n, n / 3, 4, false));
  std::printf("%-12s %9s %7s %7s %5s %10s %12s %10s %12s %7s %9s %7s %s\n", "model", "cols/rows", "lincols", "redcols",
              "cones", "on_s", "on_ticks", "off_s", "off_ticks", "off/on", "cbc_lin_s", "on/cbc", "check");
  const std::string tmp = "/tmp/bench_miqp_presolve_" + std::to_string(getpid()) + ".mps";
  for (const BinQp &m : models) {
    if (m.name.compare(0, only.size(), only) != 0) continue;
    int redcols = -1;
    bool cones = false;
    reduced_form(env, m, &redcols, &cones);
    const run on = solve(env, m, false, 1, limit), off = solve(env, m, false, 0, limit);
    int lst = 0;
    VNTLPptr lin = binqp_build(env, m, true, &lst);
    const int lincols = lin ? VNTgetnumcols(env, lin) : 0;
    if (lin) {
      VNTwriteprob(env, lin, tmp.c_str(), nullptr);
      VNTfreeprob(env, &lin);
    }
    peer_config c;
    c.name = "cbc";
    c.program = "cbc";
    c.timelimit = limit;
    c.relgap = 0.0;
    c.absgap = 1e-9;
    const peer_result p = peer_run_file(c, tmp);
    const double cbc_obj = m.objsen * p.objective;  // CBC minimises the file's sense as written
    std::string check = "ok";
    if (on.stat != VNTMIP_OPTIMAL || off.stat != VNTMIP_OPTIMAL) check = "not optimal";
    else if (!same(on.obj, off.obj)) check = "on/off differ";
    else if (p.status == peer_status::optimal && !same(on.obj, p.objective) && !same(on.obj, cbc_obj))
      check = "cbc differs";
    std::printf("%-12s %4d/%-4zu %7d %7d %5s %10.3f %12llu %10.3f %12llu %7.2f %9.3f %7.2f %s\n", m.name.c_str(), m.n,
                m.rows.size(), lincols, redcols, cones ? "yes" : "no", on.seconds, static_cast<unsigned long long>(on.ticks), off.seconds,
                static_cast<unsigned long long>(off.ticks), off.seconds / on.seconds, p.wall,
                on.seconds / p.wall, check.c_str());
    std::fflush(stdout);
  }
  std::remove(tmp.c_str());
  VNTcloseVANTO(&env);
  return 0;
}
