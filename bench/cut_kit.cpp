// Cut-building kit at the root LP point of the MIPLIB instances: the
// workspace build (ticks, seconds), the dispatch over generator bits 3-6 on
// every model row (ticks per row, seconds), cuts found per generator with
// their mean violation and efficacy, beside one solve of the root LP (ticks,
// seconds) for scale. Usage: bench_cut_kit [name filter]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_ws.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char *const k_instances[] = {"10teams", "air03",  "air04",  "bell3a", "bell5",   "blend2", "cap6000",
                                   "dcmulti", "dsbmip", "fixnet6", "gesa2",  "gr4x6",   "l152lav", "misc03",
                                   "misc07",  "mod011", "modglob", "p0033",  "p0201",   "p0282",  "p0548",
                                   "pp08a",   "qnet1",  "rgn",     "rout",   "stein45", "vpm2"};

// Each instance gets its own environment, so nothing carries over from one model to the next. The
// root LP is solved first because its x, reduced costs and duals are the point that the cut
// workspace is then loaded with. A model that cannot be read prints nothing, while a failed LP or
// workspace prints one short line.
void run(const std::string &path, const char *name) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (st) return;
  VNTLPptr lp = VNTcreateprob(env, &st, name);
  if (st || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
    VNTcloseVANTO(&env);
    return;
  }
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  // The types are saved before the problem becomes an LP and put back after the solve, before the
  // workspace is built from lp. The fill with 'C' stands for a model that was read without integer
  // types.
  std::string ctype(size_t(n), 'C');
  if (n > 0 && VNTgetprobtype(env, lp) == VNTPROB_MILP) VNTgetctype(env, lp, ctype.data(), 0, n - 1);
  VNTchgprobtype(env, lp, VNTPROB_LP);
  detclock *clock = env_clock(env);
  // The clock keeps counting through all phases, so each phase's ticks are the difference between
  // two readings. For the same reason t0 and s0 are taken afresh before each phase.
  uint64_t t0 = clock->count;
  double s0 = now();
  st = VNTlpopt(env, lp);
  double lpsec = now() - s0;
  uint64_t lpticks = clock->count - t0;
  const size_t sn = static_cast<size_t>(n), sm = static_cast<size_t>(m);
  std::vector<double> x(sn), dj(sn), pi(sm), lb(sn), ub(sn);
  if (st || VNTgetx(env, lp, x.data(), 0, n - 1) || VNTgetdj(env, lp, dj.data(), 0, n - 1) ||
      VNTgetpi(env, lp, pi.data(), 0, m - 1)) {
    std::printf("%-10s root LP failed\n", name);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return;
  }
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  VNTchgprobtype(env, lp, VNTPROB_MILP);
  VNTcopyctype(env, lp, ctype.data());

  t0 = clock->count;
  s0 = now();
  sepworkspace *ws = nullptr;
  // The load steps run in this order, and the first failure skips the rest, leaving its code in st
  // for the check below. The base row is created after the readings are taken, so its cost is not
  // in the workspace figures.
  st = cut_workspace_create_for(&ws, lp, nullptr, clock);
  if (!st) st = cut_workspace_load_rows_lp(ws, lp, nullptr, nullptr, clock);
  if (!st) st = cut_workspace_load_bounds(ws, lb.data(), ub.data(), nullptr, nullptr, clock);
  if (!st) st = cut_workspace_switch_map(ws, nullptr, clock);
  if (!st) st = cut_workspace_point(ws, x.data(), clock);
  if (!st) st = cut_workspace_reduced_costs(ws, dj.data(), pi.data(), clock);
  double wssec = now() - s0;
  uint64_t wsticks = clock->count - t0;
  cutrow *base = nullptr;
  if (!st) st = cut_row_create(&base, n, m, clock);
  if (st) {
    std::printf("%-10s workspace failed (%d)\n", name, st);
    cut_workspace_free(&ws);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return;
  }

  // The dispatch as the separators run it, timed.
  t0 = clock->count;
  s0 = now();
  int found = 0;
  for (int i = 0; i < m; ++i) {
    // One row buffer serves all rows, so it must be cleared before row i is added or it would
    // still hold the previous row.
    cut_row_clear(base, clock);
    cut_row_add_ws_row(base, ws, i, clock, 1.0);
    int g = -1;
    double v = 0;
    // The mask 0x78 is 8 + 16 + 32 + 64, which sets bits 3, 4, 5 and 6, the same four generators
    // that the second pass calls one at a time.
    cut_kit_run_generators(env, nullptr, ws, base, 0, ws->x, 0.5, 1e100, ws->lb, ws->ub, ws->dj, nullptr, 0x78u,
                           nullptr, &g, nullptr, &v);
    if (v > 0) ++found;
  }
  double dsec = now() - s0;
  uint64_t dticks = clock->count - t0;

  // Per generator, untimed: cuts, mean violation and efficacy.
  int cnt[4] = {0, 0, 0, 0};
  double vsum[4] = {0, 0, 0, 0}, esum[4] = {0, 0, 0, 0};
  // This second pass starts after dsec and dticks are taken, so neither calling the generators
  // singly nor rating the cuts adds to the dispatch cost.
  for (int i = 0; i < m; ++i) {
    cut_row_clear(base, clock);
    cut_row_add_ws_row(base, ws, i, clock, 1.0);
    for (int b = 3; b <= 6; ++b) {
      double v = 0, aux = 0;
      cut_kit_call_generator(env, nullptr, ws, base, ws->x, ws->dj, 0.5, 1e100, nullptr, b, ws->A, &aux, &v);
      // Written as a negation so that a NaN is skipped too, which v <= 0 would let through.
      if (!(v > 0)) continue;
      double viol = 0, norm = 0;
      cut_row_rating(ws->A, ws->x, ws->lb, ws->ub, &viol, nullptr, &norm, clock);
      // Generator bits 3 to 6 map to slots 0 to 3, the order of the MIR, GMI, SCG and FC columns
      // in the table.
      ++cnt[b - 3];
      vsum[b - 3] += viol;
      // Efficacy is the violation divided by the norm: a violation of 0.5 with norm 2 adds 0.25. A
      // cut with norm 0 still counts but adds nothing here.
      esum[b - 3] += norm > 0 ? viol / norm : 0;
    }
  }
  auto mean = [](double s, int c) { return c ? s / c : 0.0; };
  // The share sets workspace plus dispatch ticks against the LP's: 200 and 300 ticks beside an LP
  // of 10000 print as 5.0%. Both ratios fall back to 0 when their divisor is 0.
  std::printf("| %-9s | %6d | %6d | %8.4f | %9llu | %8.4f | %9llu | %8.4f | %7.1f | %5.1f%% | %4d %4d %4d %4d |"
              " %5.2f %5.2f %5.2f %5.2f | %5.3f %5.3f %5.3f %5.3f |\n",
              name, n, m, lpsec, (unsigned long long)lpticks, wssec, (unsigned long long)wsticks, dsec,
              m ? double(dticks) / m : 0.0, lpticks ? 100.0 * double(wsticks + dticks) / double(lpticks) : 0.0,
              cnt[0], cnt[1], cnt[2], cnt[3], mean(vsum[0], cnt[0]), mean(vsum[1], cnt[1]), mean(vsum[2], cnt[2]),
              mean(vsum[3], cnt[3]), mean(esum[0], cnt[0]), mean(esum[1], cnt[1]), mean(esum[2], cnt[2]),
              mean(esum[3], cnt[3]));
  (void)found;
  cut_row_free(&base);
  cut_workspace_free(&ws);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::printf("data sets not found (set VANTO_DATA_DIR)\n");
    return 0;
  }
  const std::string filter = argc > 1 ? argv[1] : "";
  std::printf("| instance  |   cols |   rows |   LP s   |  LP ticks |   ws s   |  ws ticks |  disp s  | tk/row |"
              " share  | cuts: MIR GMI SCG FC | violation MIR GMI SCG FC | efficacy MIR GMI SCG FC |\n");
  for (const char *name : k_instances) {
    // The filter matches anywhere in the name: "p0" picks p0033, p0201, p0282 and p0548, but also
    // pp08a.
    if (std::string(name).find(filter) == std::string::npos) continue;
    run(dir + "/miplib/" + name + ".mps", name);
  }
  return 0;
}
