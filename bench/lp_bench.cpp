// LP benchmark on the public C API: reads model files, solves each with one
// thread, and prints per instance the status, objective, relative error
// against the known optimum, iterations, presolve reductions and wall time,
// then a summary (solved, optimal with unscaled infeasibilities, wrong,
// infeasible or unbounded, failed, stopped at a limit, shifted
// geometric mean of the times). Optionally writes the rows as CSV for the performance-profile
// script.
//
//   lp_bench [options] [model files...]
//     --set NAME        every instance of set NAME in <data>/optimal.tsv
//                       (netlib, netlib-infeas, ...); may be repeated
//     --data DIR        data folder (default: VANTO_DATA_DIR or the folder
//                       beside the source tree)
//     --method M        dual (default), primal, sift (VNTsiftopt), auto
//                       (VNTlpopt), concurrent (VNTlpopt with LP method 6:
//                       dual, barrier with crossover and primal racing;
//                       give it --threads), barrier (VNTbaropt, no crossover; the
//                       iterations are barrier iterations), barcross
//                       (VNThybbaropt with the crossover VNT_PARAM_BARCROSSALG
//                       names, primal by default, --param 3018=2 for the
//                       dual one; the iterations
//                       are the simplex iterations after the pushes, and a
//                       notes line on stderr gives the barrier iterations,
//                       the crossover time and the pushes and exchanges), or for QPs qpprimal / qpdual /
//                       qpbarrier (VNTqpopt with QPMETHOD 1 / 2 / 0, barrier
//                       iterations for the last), qpbarcross (VNThybbaropt
//                       with primal crossover; the iterations are the final QP
//                       simplex's); the Q entries before and
//                       after presolve follow the verdict; QP objectives are judged with
//                       the file's objective constant added (the reader
//                       drops it), absolutely for the optima that are 0
//     --threads N       thread count parameter (default 1)
//     --beside M        also solve every instance with vanto's method M (same
//                       names as --method) right after, in the same process,
//                       and print the time ratios (--method)/(M) per instance
//                       and in the summary, e.g. --method concurrent
//                       --threads 4 --beside dual
//     --presolve on|off presolve (default on)
//     --maxbytes N      skip files larger than N bytes (0: no bound)
//     --only NAME       only the instance NAME (repeatable)
//     --timelimit S     time limit per instance in seconds (default 600)
//     --itlim N         simplex iteration limit per instance (default: none),
//                       so that runs of two builds do the same work
//     --shift S         shift of the geometric mean in seconds (default 1)
//     --csv FILE        write one CSV row per instance
//     --label TEXT      configuration name written to the CSV
//     --param ID=VALUE  set integer parameter ID (repeatable), e.g.
//                       --param 1054=0 switches the fill bias off
//     --dparam ID=VALUE set double parameter ID (repeatable), e.g.
//                       --dparam 1015=1e-5 for the perturbation size
//     --peer NAME       also run the open-source solver NAME (clp, highs or
//                       glpsol) on every file, right after vanto, as a child
//                       process with the same time limit and presolve
//                       setting, and print the time ratios vanto/peer per
//                       instance and in the summary; repeatable (each peer
//                       runs in turn, e.g. --peer clp --peer highs); highs
//                       is looked for on PATH, then at ../shared/peers/highs,
//                       and left out with a line saying so when absent
//     --peer-method M   dual (default) or primal simplex of the peer (Clp
//                       solves a QP file with either), or barrier (Clp;
//                       HiGHS's interior point with its crossover)
//     --peer-program P  the peer's executable (default: NAME from PATH)
//     --peer-csv FILE   write the peer's rows as CSV (same columns)
//                       (the three options above apply to the --peer before
//                       them, or to the first one when given before any)
//     --phase1          print on stderr each instance's simplex phase-1
//                       iterations beside its total
//     --clock wall|cpu  time measured: wall-clock time (default) or the
//                       process's CPU time (user and system), which a
//                       machine shared with other work disturbs less
//
// Times: "seconds" is the solve only (the call of the optimizer for vanto;
// the solve time the peer reports: Clp's CPU time, glpsol's wall-clock
// time in tenths of a second); "whole" is reading plus solving for vanto
// (in this process) and the whole child process, start to exit, for the
// peer. With --peer, vanto's whole times also hold the start-up of a
// process of its own: a fresh process that opens and closes the
// environment is timed five times before the first instance, and the
// median is added, so that both whole times count a process start. With
// --clock cpu all are CPU times.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "peer_run.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct instance {
  std::string name, path;
  bool known = false;      // an optimum or an infeasibility is on record
  bool infeasible = false; // the record says infeasible
  double optimum = 0.0;
};

struct options {
  std::vector<std::string> sets, files, only;
  std::string data, method = "dual", csv, label, beside;
  int threads = 1;
  std::vector<std::pair<int, int>> params;  // integer parameters set before the solves
  std::vector<std::pair<int, double>> dparams;  // double parameters set before the solves
  bool presolve = true;
  unsigned long long maxbytes = 0;
  double timelimit = 600.0, shift = 1.0;
  long long itlim = -1; // < 0: the parameter's default
  struct peer_opts {
    std::string name, method = "dual", program, csv;
  };
  std::vector<peer_opts> peers;
  bool cpu_clock = false;
  bool phase1 = false;
};

// The data sets' folder; the usual place when it is not found, so that the
// message about missing files names a path.
std::string default_data_dir() {
  const std::string d = vanto_data_dir();
  return d.empty() ? "../shared/data" : d;
}

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr, "lp_bench: %s\n(see the comment at the top of bench/lp_bench.cpp for the options)\n", why);
  std::exit(2);
}

options parse(int argc, char **argv) {
  options o;
  o.data = default_data_dir();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--set") o.sets.push_back(value());
    else if (a == "--data") o.data = value();
    else if (a == "--method") o.method = value();
    else if (a == "--beside") o.beside = value();
    else if (a == "--threads") o.threads = std::atoi(value().c_str());
    else if (a == "--presolve") o.presolve = value() != "off";
    else if (a == "--maxbytes") o.maxbytes = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--only") o.only.push_back(value());
    else if (a == "--timelimit") o.timelimit = std::strtod(value().c_str(), nullptr);
    else if (a == "--itlim") o.itlim = std::strtoll(value().c_str(), nullptr, 10);
    else if (a == "--shift") o.shift = std::strtod(value().c_str(), nullptr);
    else if (a == "--csv") o.csv = value();
    else if (a == "--label") o.label = value();
    else if (a == "--peer") {
      // A peer named after its options were given takes them.
      if (o.peers.size() == 1 && o.peers[0].name.empty()) o.peers[0].name = value();
      else {
        o.peers.emplace_back();
        o.peers.back().name = value();
      }
    } else if (a == "--peer-method" || a == "--peer-program" || a == "--peer-csv") {
      if (o.peers.empty()) o.peers.push_back({});
      options::peer_opts &p = o.peers.back();
      (a == "--peer-method" ? p.method : a == "--peer-program" ? p.program : p.csv) = value();
    }
    else if (a == "--clock") o.cpu_clock = value() == "cpu";
    else if (a == "--phase1") o.phase1 = true;
    else if (a == "--param" || a == "--dparam") {
      const std::string v = value();
      const size_t eq = v.find('=');
      if (eq == std::string::npos) usage((a + " takes ID=VALUE").c_str());
      const int id = std::atoi(v.substr(0, eq).c_str());
      const char *val = v.c_str() + eq + 1;
      if (a == "--param")
        o.params.push_back({id, std::atoi(val)});
      else
        o.dparams.push_back({id, std::strtod(val, nullptr)});
    }
    else if (a.rfind("--", 0) == 0) usage(("unknown option " + a).c_str());
    else o.files.push_back(a);
  }
  const auto known = [](const std::string &m) {
    return m == "dual" || m == "primal" || m == "sift" || m == "auto" || m == "concurrent" || m == "barrier" ||
           m == "barcross" ||
           m == "qpprimal" || m == "qpdual" || m == "qpbarrier" || m == "qpbarcross";
  };
  if (!known(o.method))
    usage("--method is dual, primal, sift, auto, concurrent, barrier, barcross, qpprimal, qpdual, qpbarrier or qpbarcross");
  if (!o.beside.empty() && !known(o.beside)) usage("--beside takes a method name of --method");
  if (o.threads < 1) usage("--threads is at least 1");
  if (o.label.empty()) o.label = o.method + (o.presolve ? "" : "-nopre");
  for (options::peer_opts &p : o.peers) {
    if (p.name != "clp" && p.name != "highs" && p.name != "glpsol") usage("--peer is clp, highs or glpsol");
    if (p.method != "dual" && p.method != "primal" && p.method != "barrier")
      usage("--peer-method is dual, primal or barrier");
    if (p.name == "highs" && p.method == "primal") usage("--peer-method for highs is dual or barrier");
  }
  return o;
}

// The catalogue rows keyed by file path, and (set, path) in file order.
std::map<std::string, instance> read_catalogue(const std::string &data, std::vector<std::pair<std::string, std::string>> *order) {
  std::map<std::string, instance> out;
  for (const optimal_row &row : read_optimal_tsv(data)) {
    instance x;
    x.name = row.name;
    x.path = (std::filesystem::path(data) / row.file).string();
    x.known = row.known();
    x.infeasible = row.infeasible();
    if (x.known && !x.infeasible) x.optimum = row.optimum();
    out[x.path] = x;
    if (order) order->push_back({row.set, x.path});
  }
  return out;
}

// CPU time of this process so far (user and system), in seconds.
double process_cpu() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// Captures the presolve summary lines of the log.
struct logcapture {
  long long rows_removed = -1, cols_removed = -1, nz_removed = -1;
  long long redrows = -1, redcols = -1, rednz = -1;
  bool unreduced = false;
  double crosstime = -1;  // "Total crossover time" of a barrier run with crossover
  static void receive(void *handle, const char *msg) {
    auto *c = static_cast<logcapture *>(handle);
    long long a, b, d;
    double t;
    if (std::sscanf(msg, "LP Presolve eliminated %lld rows and %lld columns", &a, &b) == 2 ||
        std::sscanf(msg, "QP Presolve eliminated %lld rows and %lld columns", &a, &b) == 2) {
      c->rows_removed = a;
      c->cols_removed = b;
    } else if (std::sscanf(msg, "Reduced LP has %lld rows, %lld columns, and %lld nonzeros", &a, &b, &d) == 3 ||
               std::sscanf(msg, "Reduced QP has %lld rows, %lld columns, and %lld nonzeros", &a, &b, &d) == 3) {
      c->redrows = a;
      c->redcols = b;
      c->rednz = d;
    } else if (std::strncmp(msg, "No LP presolve or aggregator reductions", 39) == 0 ||
               std::strncmp(msg, "No QP presolve or aggregator reductions", 39) == 0) {
      c->unreduced = true;
    } else if (std::sscanf(msg, "Total crossover time = %lf", &t) == 1) {
      c->crosstime = t;
    } else if (std::strncmp(msg, "All rows and columns eliminated", 31) == 0) {
      c->redrows = c->redcols = c->rednz = 0;
    }
  }
};

struct result {
  std::string name, label;
  int status = -1, rc = 0;
  double objective = NAN, relerr = NAN, seconds = 0.0, whole = 0.0;
  long long iterations = -1;
  long long rows = 0, cols = 0, redrows = -1, redcols = -1;
  long long nz = 0, rednz = -1;
  long long qnz = -1, redqnz = -1;  // Q entries before and after presolve (QP methods)
  const char *verdict = "";
};

// A stop at a time or iteration limit is "limit": no answer, but no wrong
// one either; so is "infeasible or unbounded" (status 4, what presolve
// proves) on an infeasible instance: "inconcl". The known optimum reached
// by a point that breaks bounds or rows of the unscaled model (status 5)
// is "unscaled": neither solved nor wrong. An objective reported optimal
// (or status 5) and off the known optimum, or an infeasible instance
// reported anything but infeasible, stays "wrong".
bool limit_stop(int status) {
  return status == VNT_STAT_ABORT_TIME_LIM || status == VNT_STAT_ABORT_IT_LIM || status == VNT_STAT_ABORT_DETTIME_LIM;
}

const char *judge(const instance &x, const result &r) {
  if (r.rc != 0) return "failed";
  if (limit_stop(r.status)) return "limit";
  if (!x.known) return r.status == VNT_STAT_OPTIMAL ? "optimal" : "unknown";
  if (x.infeasible)
    return r.status == VNT_STAT_INFEASIBLE ? "ok" : r.status == VNT_STAT_INForUNBD ? "inconcl" : "wrong";
  if (r.status != VNT_STAT_OPTIMAL && r.status != VNT_STAT_OPTIMAL_INFEAS) return "wrong";
  if (!(r.relerr <= 1e-6)) return "wrong";
  return r.status == VNT_STAT_OPTIMAL ? "ok" : "unscaled";
}

result run_one(VNTENVptr env, const options &o, const instance &x) {
  result r;
  r.name = x.name;
  r.label = o.label;
  int st = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu();
  VNTLPptr lp = VNTcreateprob(env, &st, x.name.c_str());
  if (!lp) {
    r.rc = st;
    return r;
  }
  r.rc = VNTreadcopyprob(env, lp, x.path.c_str(), nullptr);
  double crosstime = -1;
  if (r.rc == 0) {
    r.rows = VNTgetnumrows(env, lp);
    r.cols = VNTgetnumcols(env, lp);
    r.nz = VNTgetnumnz(env, lp);
    logcapture cap;
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
    VNTgetchannels(env, &res, &warn, &err, &log);
    VNTaddfuncdest(env, res, &cap, logcapture::receive);
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu();
    const bool qp = o.method == "qpprimal" || o.method == "qpdual" || o.method == "qpbarrier" ||
                    o.method == "qpbarcross";
    const int qpmethod = o.method == "qpprimal" ? 1 : o.method == "qpdual" ? 2 : 0;
    if (qp) VNTsetintparam(env, VNT_PARAM_QPMETHOD, qpmethod);
    int lpmethod = 0;
    VNTgetintparam(env, VNT_PARAM_LPMETHOD, &lpmethod);
    if (o.method == "concurrent") VNTsetintparam(env, VNT_PARAM_LPMETHOD, 6);
    r.rc = o.method == "dual"     ? VNTdualopt(env, lp)
           : o.method == "primal" ? VNTprimopt(env, lp)
           : o.method == "sift"   ? VNTsiftopt(env, lp)
           : o.method == "barrier" ? VNTbaropt(env, lp)
           : o.method == "qpbarcross" ? VNThybbaropt(env, lp, 'p')
           : o.method == "barcross"   ? VNThybbaropt(env, lp, 0)
           : qp                   ? VNTqpopt(env, lp)
                                  : VNTlpopt(env, lp);
    const auto t1 = std::chrono::steady_clock::now();
    VNTsetintparam(env, VNT_PARAM_LPMETHOD, lpmethod);
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.whole = std::chrono::duration<double>(t1 - start).count();
    if (o.cpu_clock) {
      const double cpu1 = process_cpu();
      r.seconds = cpu1 - cpu0;
      r.whole = cpu1 - cpu_start;
    }
    VNTdelfuncdest(env, res, &cap, logcapture::receive);
    crosstime = cap.crosstime;
    // Reduced size: from the summary line; the full size when presolve
    // reduced nothing; -1 when presolve did not run.
    r.redrows = cap.unreduced ? r.rows : cap.redrows;
    r.redcols = cap.unreduced ? r.cols : cap.redcols;
    r.rednz = cap.unreduced ? r.nz : cap.rednz;
    if (r.rc == 0) {
      r.status = VNTgetstat(env, lp);
      r.iterations =
          o.method == "barrier" || o.method == "qpbarrier" ? VNTgetbaritcnt(env, lp) : VNTgetitcnt(env, lp);
      double obj = NAN;
      if (VNTgetobjval(env, lp, &obj) == 0) r.objective = obj + (qp ? mps_objective_constant(x.path) : 0.0);
      if (x.known && !x.infeasible && !std::isnan(r.objective))
        r.relerr = std::fabs(r.objective - x.optimum) /
                   (qp && optimal_absolute(x.name) ? 1.0 : std::max(1.0, std::fabs(x.optimum)));
    }
  }
  r.verdict = judge(x, r);
  if (r.rc == 0 && o.phase1)
    std::fprintf(stderr, "%s: phase 1 iterations %d of %d\n", x.name.c_str(), VNTgetphase1cnt(env, lp),
                 VNTgetitcnt(env, lp));
  if (r.rc == 0 && o.method == "qpbarcross") {
    // The crossover's counts go to the notes line.
    std::fprintf(stderr, "%s: pushes %d, exchanges %d, QP simplex iterations %d\n", x.name.c_str(),
                 VNTgetcrossppushcnt(env, lp) + VNTgetcrossdpushcnt(env, lp),
                 VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdexchcnt(env, lp), VNTgetitcnt(env, lp));
  }
  if (r.rc == 0 && o.method == "barcross")
    std::fprintf(stderr, "%s: barrier iterations %d, crossover %.2f s, pushes %d, exchanges %d, simplex iterations %d\n",
                 x.name.c_str(), VNTgetbaritcnt(env, lp), crosstime,
                 VNTgetcrossppushcnt(env, lp) + VNTgetcrossdpushcnt(env, lp),
                 VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdexchcnt(env, lp), VNTgetitcnt(env, lp));
  if (r.rc == 0 && o.method.rfind("qp", 0) == 0 && o.method != "qpbarcross" && o.presolve) {
    // The Q entries the presolve of the same method leaves (outside the
    // timed run): the separable form of the barrier road makes Q diagonal.
    r.qnz = VNTgetnumqpnz(env, lp);
    if (VNTpresolve(env, lp, o.method == "qpprimal" ? 1 : o.method == "qpdual" ? 2 : 4) == 0) {
      VNTCLPptr red = nullptr;
      // Without a reduced problem: everything eliminated, or nothing reduced.
      if (VNTgetredlp(env, lp, &red) == 0) r.redqnz = red ? VNTgetnumqpnz(env, red) : r.redrows == 0 ? 0 : r.qnz;
    }
    VNTfreepresolve(env, lp);
  }
  VNTfreeprob(env, &lp);
  return r;
}

// The peer's run of one instance as a result row: status codes mapped to
// vanto's, the objective judged against the catalogue (against vanto's
// objective when the catalogue has no value).
result run_peer(const options &o, const instance &x, const result &ours, const peer_config &pc) {
  const peer_result p = peer_run(pc, x.path);
  result r;
  r.name = x.name;
  r.label = pc.name + "-" + pc.method + (o.presolve ? "" : "-nopre");
  r.rows = ours.rows;
  r.cols = ours.cols;
  r.nz = ours.nz;
  r.iterations = p.iterations;
  r.objective = p.objective;
  r.whole = o.cpu_clock ? p.cpu : p.wall;
  r.seconds = std::isnan(p.solve) ? r.whole : p.solve;
  switch (p.status) {
    case peer_status::optimal: r.status = VNT_STAT_OPTIMAL; break;
    case peer_status::infeasible: r.status = VNT_STAT_INFEASIBLE; break;
    case peer_status::unbounded: r.status = VNT_STAT_UNBOUNDED; break;
    case peer_status::inforunbd: r.status = VNT_STAT_INForUNBD; break;
    case peer_status::timelimit: r.status = VNT_STAT_ABORT_TIME_LIM; break;
    case peer_status::other: r.status = -1; break;
    case peer_status::failed: r.rc = -1; break;
  }
  const double ref = x.known && !x.infeasible ? x.optimum : ours.objective;
  if (!std::isnan(r.objective) && !std::isnan(ref)) r.relerr = std::fabs(r.objective - ref) / std::max(1.0, std::fabs(ref));
  if (r.rc != 0) r.verdict = "failed";
  else if (x.known) r.verdict = judge(x, r);
  else if (r.status != VNT_STAT_OPTIMAL) r.verdict = "unknown";
  else r.verdict = ours.status == VNT_STAT_OPTIMAL && !(r.relerr <= 1e-6) ? "differs" : "optimal";
  if (p.status == peer_status::failed || p.status == peer_status::other) {
    // Show why, so that a missing program or an unread file is visible.
    const std::string tail = p.output.size() > 400 ? p.output.substr(p.output.size() - 400) : p.output;
    std::fprintf(stderr, "lp_bench: %s on %s: %s\n", pc.name.c_str(), x.name.c_str(), tail.c_str());
  }
  return r;
}

bool solved(const result &r) { return !std::strcmp(r.verdict, "ok") || !std::strcmp(r.verdict, "optimal"); }

void write_csv_row(FILE *csv, const result &r) {
  std::fprintf(csv, "%s,%s,%s,%d,%.17g,%.3e,%lld,%lld,%lld,%lld,%lld,%.6f,%.6f\n", r.label.c_str(), r.name.c_str(), r.verdict,
               r.status, r.objective, r.relerr, r.iterations, r.rows, r.cols, r.redrows, r.redcols, r.seconds, r.whole);
}

FILE *open_csv(const std::string &path) {
  if (path.empty()) return nullptr;
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "lp_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fprintf(f, "config,instance,verdict,status,objective,relerr,iterations,rows,cols,redrows,redcols,seconds,whole\n");
  return f;
}

double ratio(double a, double b) { return b > 0.0 ? a / b : NAN; }

// Whether PATH names a folder holding an executable called name.
bool on_path(const char *name) {
  const char *path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

}  // namespace

// The process the start-up probe times: the environment opened and closed.
int start_probe() {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTcloseVANTO(&env);
  return 0;
}

// Median start-up of a fresh process of this program that opens and closes
// the environment (CPU or wall seconds); 0 when it cannot be measured.
double start_up_time(bool cpu_clock) {
  std::vector<double> t;
  for (int k = 0; k < 5; ++k) {
    const child_result x = child_run({"/proc/self/exe", "--start-probe"}, 60.0);
    if (!x.started || x.killed || x.exitcode != 0) {
      std::fprintf(stderr, "lp_bench: start-up probe failed (%s); nothing added to the whole times\n",
                   x.output.empty() ? "no output" : x.output.c_str());
      return 0.0;
    }
    t.push_back(cpu_clock ? x.cpu : x.wall);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--start-probe") == 0) return start_probe();
  const options o = parse(argc, argv);
  std::vector<std::pair<std::string, std::string>> order;
  const auto catalogue = read_catalogue(o.data, &order);

  std::vector<instance> todo;
  for (const auto &[set, path] : order)
    if (std::find(o.sets.begin(), o.sets.end(), set) != o.sets.end()) todo.push_back(catalogue.at(path));
  for (const std::string &f : o.files) {
    auto it = catalogue.find(f);
    if (it == catalogue.end()) it = catalogue.find((std::filesystem::path(o.data) / f).string());
    instance x;
    if (it != catalogue.end()) x = it->second;
    else {
      x.path = f;
      x.name = std::filesystem::path(f).stem().string();
    }
    todo.push_back(x);
  }
  if (!o.only.empty())
    todo.erase(std::remove_if(todo.begin(), todo.end(),
                              [&](const instance &x) { return std::find(o.only.begin(), o.only.end(), x.name) == o.only.end(); }),
               todo.end());
  if (o.maxbytes)
    todo.erase(std::remove_if(todo.begin(), todo.end(),
                              [&](const instance &x) {
                                std::error_code ec;
                                const auto size = std::filesystem::file_size(x.path, ec);
                                return !ec && size > o.maxbytes;
                              }),
               todo.end());
  if (todo.empty()) {
    std::printf("no instances to run (data folder '%s'%s)\n", o.data.c_str(),
                std::filesystem::exists(o.data) ? "" : " not found; set VANTO_DATA_DIR or --data");
    return o.sets.empty() && o.files.empty() ? 2 : 0;
  }

  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) {
    std::fprintf(stderr, "lp_bench: VNTopenVANTO failed with status %d\n", st);
    return 1;
  }
  if (VNTsetintparam(env, VNT_PARAM_THREADS, o.threads) != 0) {
    std::fprintf(stderr, "lp_bench: %d threads refused (more than the processors?)\n", o.threads);
    return 2;
  }
  // Display 1 so that the presolve summary reaches the log capture; the
  // screen stays off.
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1);
  VNTsetintparam(env, VNT_PARAM_PREIND, o.presolve ? 1 : 0);
  VNTsetdblparam(env, VNT_PARAM_TILIM, o.timelimit);
  if (o.itlim >= 0) VNTsetlongparam(env, VNT_PARAM_ITLIM, o.itlim);
  for (const auto &[id, v] : o.params)
    if (VNTsetintparam(env, id, v) != 0) std::fprintf(stderr, "lp_bench: parameter %d not set to %d\n", id, v);
  for (const auto &[id, v] : o.dparams)
    if (VNTsetdblparam(env, id, v) != 0) std::fprintf(stderr, "lp_bench: parameter %d not set to %g\n", id, v);

  FILE *csv = open_csv(o.csv);
  // Each peer with its configuration, CSV file and sums over the instances
  // it and vanto both solve.
  struct peer_run_state {
    peer_config pc;
    FILE *csv = nullptr;
    int ok = 0, both = 0, over2 = 0;
    double both_v = 0.0, both_p = 0.0, both_vw = 0.0, both_pw = 0.0;
    std::string worst;
    double worst_ratio = 0.0;
  };
  std::vector<peer_run_state> peers;
  for (const options::peer_opts &p : o.peers) {
    peer_run_state s;
    s.pc.name = p.name;
    s.pc.program = p.program.empty() ? p.name : p.program;
    if (p.program.empty() && p.name == "highs" && !on_path("highs")) {
      if (!std::filesystem::exists("../shared/peers/highs")) {
        std::printf("peer highs: not found on PATH nor at ../shared/peers/highs; left out of this run\n");
        continue;
      }
      s.pc.program = "../shared/peers/highs";
    }
    s.pc.method = p.method;
    s.pc.presolve = o.presolve;
    s.pc.timelimit = o.timelimit;
    s.csv = open_csv(p.csv);
    peers.push_back(s);
  }
  const bool with_peer = !peers.empty();

  const double startup = with_peer ? start_up_time(o.cpu_clock) : 0.0;
  if (with_peer)
    std::printf("vanto process start-up (median of 5 fresh processes opening and closing the environment): %.4f s "
                "%s, added to vanto's whole times\n",
                startup, o.cpu_clock ? "CPU" : "wall");
  std::printf("%-12s %6s %6s %7s %6s %6s %7s %3s %22s %9s %9s %9s %9s  %s", "instance", "rows", "cols", "nz", "rrows",
              "rcols", "rnz", "st", "objective", "relerr", "iters", "seconds", "whole", "verdict");
  if (!o.beside.empty()) std::printf("  | %-10s %9s %9s %7s", o.beside.c_str(), "iters", "seconds", "ratio");
  for (const peer_run_state &p : peers)
    std::printf("  | %-8s %9s %9s %8s %8s %7s %7s", p.pc.name.c_str(), "relerr", "iters", "seconds", "whole", "r.solve",
                "r.whole");
  std::printf("\n");
  options bo = o;
  bo.method = o.beside;
  bo.label = o.beside + (o.presolve ? "" : "-nopre");
  // Sums of logs of shifted solve times on the instances both methods solve.
  double bes_v = 0.0, bes_b = 0.0;
  int bes = 0;
  int ok = 0, unscaled = 0, inconclusive = 0, wrong = 0, failed = 0, limited = 0;
  double logsum = 0.0;
  for (const instance &x : todo) {
    result r = run_one(env, o, x);
    r.whole += startup;
    char why[32] = "";
    if (r.rc) std::snprintf(why, sizeof why, " (status %d)", r.rc);
    std::printf("%-12s %6lld %6lld %7lld %6lld %6lld %7lld %3d %22.14g %9.2e %9lld %9.3f %9.3f  %-7s%s", r.name.c_str(),
                r.rows, r.cols, r.nz, r.redrows, r.redcols, r.rednz, r.status, r.objective, r.relerr, r.iterations,
                r.seconds, r.whole, r.verdict, why);
    if (r.qnz >= 0) std::printf("  Q %lld->%lld", r.qnz, r.redqnz);
    if (csv) write_csv_row(csv, r);
    if (solved(r)) ++ok;
    else if (!std::strcmp(r.verdict, "unscaled")) ++unscaled;
    else if (!std::strcmp(r.verdict, "inconcl")) ++inconclusive;
    else if (!std::strcmp(r.verdict, "failed")) ++failed;
    else if (!std::strcmp(r.verdict, "limit")) ++limited;
    else ++wrong;
    logsum += std::log(r.seconds + o.shift);
    if (!o.beside.empty()) {
      std::fflush(stdout);
      const result b = run_one(env, bo, x);
      std::printf("  | %-10s %9lld %9.3f %7.2f", b.verdict, b.iterations, b.seconds, ratio(r.seconds, b.seconds));
      if (solved(r) && solved(b)) {
        ++bes;
        bes_v += std::log(r.seconds + o.shift);
        bes_b += std::log(b.seconds + o.shift);
      }
    }
    for (peer_run_state &ps : peers) {
      std::fflush(stdout);
      const result p = run_peer(o, x, r, ps.pc);
      const double rs = ratio(r.seconds, p.seconds), rw = ratio(r.whole, p.whole);
      std::printf("  | %-8s %9.2e %9lld %8.3f %8.3f %7.2f %7.2f", p.verdict, p.relerr, p.iterations, p.seconds, p.whole, rs, rw);
      if (ps.csv) write_csv_row(ps.csv, p);
      if (solved(p)) ++ps.ok;
      if (solved(r) && solved(p)) {
        ++ps.both;
        ps.both_v += std::log(r.seconds + o.shift);
        ps.both_p += std::log(p.seconds + o.shift);
        ps.both_vw += std::log(r.whole + o.shift);
        ps.both_pw += std::log(p.whole + o.shift);
        // Instances under 0.1 s in both runs are left out of the largest
        // ratio: their times are mostly start-up and clock noise.
        if (std::max(r.whole, p.whole) >= 0.1) {
          if (rw > 2.0) ++ps.over2;
          if (rw > ps.worst_ratio) {
            ps.worst_ratio = rw;
            ps.worst = x.name;
          }
        }
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  if (csv) std::fclose(csv);
  for (peer_run_state &ps : peers)
    if (ps.csv) std::fclose(ps.csv);
  VNTcloseVANTO(&env);
  const double sgm = std::exp(logsum / double(todo.size())) - o.shift;
  std::printf("\n%s: %zu instances, %d solved, %d optimal with unscaled infeasibilities, %d wrong, %d infeasible or "
              "unbounded, %d failed, %d stopped at a limit; shifted geometric mean %.4f s (shift %g s)\n",
              o.label.c_str(), todo.size(), ok, unscaled, wrong, inconclusive, failed, limited, sgm, o.shift);
  // The time ratio of two runs is the ratio of their shifted geometric means
  // (each mean with the shift taken off again). The ratio of the shifted
  // means themselves, shift included, is printed after it: with a shift
  // that is large beside most times it stays near 1 whatever the times are
  // (on netlib with the 1 s shift it cannot fall below 1 / (1 + the peer's
  // mean)).
  if (bes) {
    const double mv = std::exp(bes_v / bes) - o.shift, mb = std::exp(bes_b / bes) - o.shift;
    std::printf("beside %s (threads %d for %s): on the %d instances both solve, shifted geometric means %.4f s / "
                "%.4f s, time ratio %s/%s %.3f (shift included: %.3f)\n",
                o.beside.c_str(), o.threads, o.method.c_str(), bes, mv, mb, o.method.c_str(), o.beside.c_str(),
                ratio(mv, mb), std::exp((bes_v - bes_b) / bes));
  }
  for (const peer_run_state &ps : peers) {
    std::printf("peer %s (%s, presolve %s): %d solved\n", ps.pc.name.c_str(), ps.pc.method.c_str(),
                o.presolve ? "on" : "off", ps.ok);
    if (ps.both) {
      const auto mean = [&](double s) { return std::exp(s / ps.both) - o.shift; };
      std::printf("on the %d instances both solve: shifted geometric means vanto %.4f s / %s %.4f s (solve), "
                  "%.4f s / %.4f s (whole)\n",
                  ps.both, mean(ps.both_v), ps.pc.name.c_str(), mean(ps.both_p), mean(ps.both_vw), mean(ps.both_pw));
      std::printf("time ratio vanto/%s: solve %.3f, whole %.3f (shift included: solve %.3f, whole %.3f); largest "
                  "whole ratio %.2f (%s), %d instance(s) above 2 (instances of at least 0.1 s)\n",
                  ps.pc.name.c_str(), ratio(mean(ps.both_v), mean(ps.both_p)), ratio(mean(ps.both_vw), mean(ps.both_pw)),
                  std::exp((ps.both_v - ps.both_p) / ps.both), std::exp((ps.both_vw - ps.both_pw) / ps.both),
                  ps.worst_ratio, ps.worst.empty() ? "-" : ps.worst.c_str(), ps.over2);
    }
  }
  return wrong || failed ? 1 : 0;
}
