// The augmented-system barrier (hidden parameter 3027 at 0) on the netlib
// LPs or the Maros-Meszaros QPs beside the normal-equations barrier (3027
// at 1; a QP through VNTqpopt, whose QP presolve gives it a diagonal Q) and
// Clp's barrier (`clp FILE -barrier`, with its crossover; process wall
// time). Per model: status, iterations, seconds and relative objective
// error against optimal.tsv of each; then the solved counts and shifted
// geometric means over the models all three solved.
//
// Usage: bench_aug_bench [--qp] [--no-peer] [--limit S] [MODEL ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/param.h"
#include "bench_stats.h"
#include "optimal_tsv.h"
#include "peer_run.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// An objective that was never obtained stays NaN, and a NaN error fails every "<= 1e-6" test, so
// such a run cannot count as solved. A negative status marks a failure: -1 when the model could
// not be created or read, else the negated return code of the optimizer.
struct run_result {
  int status = 0;
  double obj = NAN;
  long long its = 0;
  double secs = 0.0;
  // Objective constant as the reader kept it; optimum() uses it to choose between two reference
  // values.
  double offset = 0.0;
};

// Each call reads the file into a new problem, so nothing stored in one problem reaches the next
// run. Only the optimizer call is timed, not the reading.
run_result run_vanto(VNTENVptr env, const std::string &file, bool aug, bool qp) {
  run_result r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "bench");
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) {
    r.status = -1;
    if (lp) VNTfreeprob(env, &lp);
    return r;
  }
  VNTgetobjoffset(env, lp, &r.offset);
  // The environment is shared by all runs and keeps this setting, so both values are written
  // explicitly.
  VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, aug ? 0 : 1);
  const auto t0 = std::chrono::steady_clock::now();
  // The condition groups as (qp && !aug): only a QP under the normal equations goes through
  // VNTqpopt.
  st = qp && !aug ? VNTqpopt(env, lp) : VNTbaropt(env, lp);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = st ? -st : VNTgetstat(env, lp);
  VNTgetobjval(env, lp, &r.obj);
  r.its = VNTgetbaritcnt(env, lp);
  VNTfreeprob(env, &lp);
  return r;
}

// The optimum as the reader sees the model: optimal.tsv's value, or for a
// QP whose objective constant the reader drops, the value without it.
double optimum(const std::string &dir, const char *set, const std::string &name, double offset) {
  std::ifstream in(std::filesystem::path(dir) / "optimal.tsv");
  std::string line;
  // The closing tab makes the name match whole: "netlib", "ship12l" gives
  // "netlib<tab>ship12l<tab>", which a longer name with the same start does not match.
  const std::string head = std::string(set) + "\t" + name + "\t";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) != 0) continue;
    std::vector<std::string> f;
    size_t p = 0;
    // p is the start of the current field and t the next tab. Empty fields are kept, so the column
    // numbers hold; the text after the last tab is added below.
    for (size_t t; (t = line.find('\t', p)) != std::string::npos; p = t + 1) f.push_back(line.substr(p, t - p));
    f.push_back(line.substr(p));
    // The fifth column holds the optimum. Without a number there the result is NaN, and no solver
    // passes on that model.
    if (f.size() < 5 || f[4].empty() || f[4] == "infeasible") return NAN;
    const std::string key = "with that RHS ignored the optimum is ";
    const size_t k = line.find(key);
    // A zero offset together with this note in the row means the constant was dropped; strtod
    // reads the number right after the phrase and stops at the first character that does not
    // belong to it.
    if (offset == 0.0 && k != std::string::npos) return std::strtod(line.c_str() + k + key.size(), nullptr);
    return std::strtod(f[4].c_str(), nullptr);
  }
  return NAN;
}

}  // namespace

// Returns 1 without data or environment, 2 when an augmented run ended with status 24 but failed
// the objective test, else 0.
int main(int argc, char **argv) {
  bool peer = true, qp = false;
  double limit = 300.0;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-peer")
      peer = false;
    else if (a == "--qp")
      qp = true;
    else if (a == "--limit" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else
      names.push_back(a);
  }
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "no data directory (VANTO_DATA_DIR)\n");
    return 1;
  }
  const char *set = qp ? "qp" : "netlib";
  const char *ext = qp ? ".qps" : ".mps";
  if (names.empty()) names = data_set_models(dir, set, ext);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetdblparam(env, VNT_PARAM_TILIM, limit);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
  peer_config clp{"clp", "clp", "barrier", true, limit};
  std::printf("%-10s | %4s %4s %8s %8s | %4s %4s %8s %8s | %7s %8s %8s\n", "model", "aug", "itn", "time", "err",
              "ne", "itn", "time", "err", "clp", "time", "err");
  geo g_ai, g_at, g_ni, g_nt, g_ct;
  int asolved = 0, nsolved = 0, csolved = 0, awrong = 0;
  for (const std::string &name : names) {
    const std::string file = (std::filesystem::path(dir) / set / (name + ext)).string();
    const run_result a = run_vanto(env, file, true, qp);
    const run_result n = run_vanto(env, file, false, qp);
    // Both runs read the same file, so the offset of either would do.
    const double z = optimum(dir, set, name, a.offset);
    peer_result p;
    if (peer) p = peer_run_file(clp, file);
    const double ea = rel_err(a.obj, z), en = rel_err(n.obj, z);
    // Any nonzero offset skips the note in the row and yields the table's own value.
    const double zc = optimum(dir, set, name, 1.0);  // Clp keeps the constant
    const double ec = peer ? std::min(rel_err(p.objective, zc), rel_err(p.objective, z)) : NAN;
    // The augmented run passes with status 24 alone, while the normal-equations run may also end
    // with 1.
    const bool aok = a.status == 24 && ea <= 1e-6;
    const bool nok = (n.status == 1 || n.status == 24) && en <= 1e-6;
    const bool cok = peer && p.status == peer_status::optimal && ec <= 1e-6;
    asolved += aok;
    nsolved += nok;
    csolved += cok;
    if (a.status == 24 && !aok) ++awrong;
    std::printf("%-10s | %4d %4lld %8.3f %8.1e | %4d %4lld %8.3f %8.1e", name.c_str(), a.status, a.its, a.secs, ea,
                n.status, n.its, n.secs, en);
    if (peer) std::printf(" | %7s %8.3f %8.1e", peer_status_name(p.status), p.wall, ec);
    std::printf("\n");
    // Shows each row at once when the output goes to a pipe or file.
    std::fflush(stdout);
    // The means cover only models that every solver in use passed, so they compare the same set.
    if (aok && nok && (!peer || cok)) {
      g_ai.add(double(a.its), 10.0);
      // Times 0.01 and 0.07 with shift 0.01 give sqrt(0.02 * 0.08) - 0.01 = 0.03. mean() must get
      // the shift used here.
      g_at.add(a.secs, 0.01);
      g_ni.add(double(n.its), 10.0);
      g_nt.add(n.secs, 0.01);
      if (peer) g_ct.add(p.wall, 0.01);
    }
  }
  std::printf("\n%zu models: augmented system %d solved (status 24, objective within 1e-6; %d with status 24 and a "
              "wrong objective), normal equations %d, Clp barrier %d\n",
              names.size(), asolved, awrong, nsolved, csolved);
  std::printf("on the %d models all solved: shifted geometric means: iterations %.2f / %.2f (shift 10), seconds "
              "%.4f / %.4f",
              g_ai.n, g_ai.mean(10.0), g_ni.mean(10.0), g_at.mean(0.01), g_nt.mean(0.01));
  if (peer) std::printf(", Clp barrier process %.4f s", g_ct.mean(0.01));
  std::printf(" (time shift 0.01 s)\n");
  VNTcloseVANTO(&env);
  return awrong ? 2 : 0;
}
