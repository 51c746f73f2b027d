// LP benchmark on the public C API: reads model files, solves each with one
// thread, and prints per instance the status, objective, relative error
// against the known optimum, iterations, presolve reductions and wall time,
// then a summary (solved, wrong, failed, shifted geometric mean of the
// times). Optionally writes the rows as CSV for the performance-profile
// script.
//
//   lp_bench [options] [model files...]
//     --set NAME        every instance of set NAME in <data>/optimal.tsv
//                       (netlib, netlib-infeas, ...); may be repeated
//     --data DIR        data folder (default: VANTO_DATA_DIR or the folder
//                       beside the source tree)
//     --method M        dual (default), primal, sift (VNTsiftopt) or auto
//                       (VNTlpopt)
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
  std::string data, method = "dual", csv, label;
  std::vector<std::pair<int, int>> params;  // integer parameters set before the solves
  bool presolve = true;
  unsigned long long maxbytes = 0;
  double timelimit = 600.0, shift = 1.0;
  long long itlim = -1; // < 0: the parameter's default
};

std::string default_data_dir() {
  if (const char *e = std::getenv("VANTO_DATA_DIR")) return e;
#ifdef VANTO_TEST_DATA_DIR
  return VANTO_TEST_DATA_DIR;
#else
  return "../shared/data";
#endif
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
    else if (a == "--presolve") o.presolve = value() != "off";
    else if (a == "--maxbytes") o.maxbytes = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--only") o.only.push_back(value());
    else if (a == "--timelimit") o.timelimit = std::strtod(value().c_str(), nullptr);
    else if (a == "--itlim") o.itlim = std::strtoll(value().c_str(), nullptr, 10);
    else if (a == "--shift") o.shift = std::strtod(value().c_str(), nullptr);
    else if (a == "--csv") o.csv = value();
    else if (a == "--label") o.label = value();
    else if (a == "--param") {
      const std::string v = value();
      const size_t eq = v.find('=');
      if (eq == std::string::npos) usage("--param takes ID=VALUE");
      o.params.push_back({std::atoi(v.substr(0, eq).c_str()), std::atoi(v.c_str() + eq + 1)});
    }
    else if (a.rfind("--", 0) == 0) usage(("unknown option " + a).c_str());
    else o.files.push_back(a);
  }
  if (o.method != "dual" && o.method != "primal" && o.method != "sift" && o.method != "auto")
    usage("--method is dual, primal, sift or auto");
  if (o.label.empty()) o.label = o.method + (o.presolve ? "" : "-nopre");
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

// Captures the presolve summary lines of the log.
struct logcapture {
  long long rows_removed = -1, cols_removed = -1, nz_removed = -1;
  long long redrows = -1, redcols = -1, rednz = -1;
  bool unreduced = false;
  static void receive(void *handle, const char *msg) {
    auto *c = static_cast<logcapture *>(handle);
    long long a, b, d;
    if (std::sscanf(msg, "LP Presolve eliminated %lld rows and %lld columns", &a, &b) == 2) {
      c->rows_removed = a;
      c->cols_removed = b;
    } else if (std::sscanf(msg, "Reduced LP has %lld rows, %lld columns, and %lld nonzeros", &a, &b, &d) == 3) {
      c->redrows = a;
      c->redcols = b;
      c->rednz = d;
    } else if (std::strncmp(msg, "No LP presolve or aggregator reductions", 39) == 0) {
      c->unreduced = true;
    } else if (std::strncmp(msg, "All rows and columns eliminated", 31) == 0) {
      c->redrows = c->redcols = c->rednz = 0;
    }
  }
};

struct result {
  std::string name, label;
  int status = -1, rc = 0;
  double objective = NAN, relerr = NAN, seconds = 0.0;
  long long iterations = -1;
  long long rows = 0, cols = 0, redrows = -1, redcols = -1;
  long long nz = 0, rednz = -1;
  const char *verdict = "";
};

const char *judge(const instance &x, const result &r) {
  if (r.rc != 0) return "failed";
  if (!x.known) return r.status == VNT_STAT_OPTIMAL ? "optimal" : "unknown";
  if (x.infeasible) return r.status == VNT_STAT_INFEASIBLE ? "ok" : "wrong";
  if (r.status != VNT_STAT_OPTIMAL) return "wrong";
  return r.relerr <= 1e-6 ? "ok" : "wrong";
}

result run_one(VNTENVptr env, const options &o, const instance &x) {
  result r;
  r.name = x.name;
  r.label = o.label;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, x.name.c_str());
  if (!lp) {
    r.rc = st;
    return r;
  }
  r.rc = VNTreadcopyprob(env, lp, x.path.c_str(), nullptr);
  if (r.rc == 0) {
    r.rows = VNTgetnumrows(env, lp);
    r.cols = VNTgetnumcols(env, lp);
    r.nz = VNTgetnumnz(env, lp);
    logcapture cap;
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
    VNTgetchannels(env, &res, &warn, &err, &log);
    VNTaddfuncdest(env, res, &cap, logcapture::receive);
    const auto t0 = std::chrono::steady_clock::now();
    r.rc = o.method == "dual"     ? VNTdualopt(env, lp)
           : o.method == "primal" ? VNTprimopt(env, lp)
           : o.method == "sift"   ? VNTsiftopt(env, lp)
                                  : VNTlpopt(env, lp);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    VNTdelfuncdest(env, res, &cap, logcapture::receive);
    // Reduced size: from the summary line; the full size when presolve
    // reduced nothing; -1 when presolve did not run.
    r.redrows = cap.unreduced ? r.rows : cap.redrows;
    r.redcols = cap.unreduced ? r.cols : cap.redcols;
    r.rednz = cap.unreduced ? r.nz : cap.rednz;
    if (r.rc == 0) {
      r.status = VNTgetstat(env, lp);
      r.iterations = VNTgetitcnt(env, lp);
      double obj = NAN;
      if (VNTgetobjval(env, lp, &obj) == 0) r.objective = obj;
      if (x.known && !x.infeasible && !std::isnan(r.objective))
        r.relerr = std::fabs(r.objective - x.optimum) / std::max(1.0, std::fabs(x.optimum));
    }
  }
  r.verdict = judge(x, r);
  VNTfreeprob(env, &lp);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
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
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  // Display 1 so that the presolve summary reaches the log capture; the
  // screen stays off.
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1);
  VNTsetintparam(env, VNT_PARAM_PREIND, o.presolve ? 1 : 0);
  VNTsetdblparam(env, VNT_PARAM_TILIM, o.timelimit);
  if (o.itlim >= 0) VNTsetlongparam(env, VNT_PARAM_ITLIM, o.itlim);
  for (const auto &[id, v] : o.params)
    if (VNTsetintparam(env, id, v) != 0) std::fprintf(stderr, "lp_bench: parameter %d not set to %d\n", id, v);

  FILE *csv = o.csv.empty() ? nullptr : std::fopen(o.csv.c_str(), "w");
  if (!o.csv.empty() && !csv) {
    std::fprintf(stderr, "lp_bench: cannot write %s\n", o.csv.c_str());
    return 1;
  }
  if (csv) std::fprintf(csv, "config,instance,verdict,status,objective,relerr,iterations,rows,cols,redrows,redcols,seconds\n");

  std::printf("%-12s %6s %6s %7s %6s %6s %7s %3s %22s %9s %9s %9s  %s\n", "instance", "rows", "cols", "nz", "rrows",
              "rcols", "rnz", "st", "objective", "relerr", "iters", "seconds", "verdict");
  int ok = 0, wrong = 0, failed = 0;
  double logsum = 0.0;
  for (const instance &x : todo) {
    const result r = run_one(env, o, x);
    char why[32] = "";
    if (r.rc) std::snprintf(why, sizeof why, " (status %d)", r.rc);
    std::printf("%-12s %6lld %6lld %7lld %6lld %6lld %7lld %3d %22.14g %9.2e %9lld %9.3f  %s%s\n", r.name.c_str(), r.rows,
                r.cols, r.nz, r.redrows, r.redcols, r.rednz, r.status, r.objective, r.relerr, r.iterations, r.seconds,
                r.verdict, why);
    std::fflush(stdout);
    if (csv)
      std::fprintf(csv, "%s,%s,%s,%d,%.17g,%.3e,%lld,%lld,%lld,%lld,%lld,%.6f\n", r.label.c_str(), r.name.c_str(), r.verdict,
                   r.status, r.objective, r.relerr, r.iterations, r.rows, r.cols, r.redrows, r.redcols, r.seconds);
    if (!std::strcmp(r.verdict, "ok") || !std::strcmp(r.verdict, "optimal")) ++ok;
    else if (!std::strcmp(r.verdict, "failed")) ++failed;
    else ++wrong;
    logsum += std::log(r.seconds + o.shift);
  }
  if (csv) std::fclose(csv);
  VNTcloseVANTO(&env);
  const double sgm = std::exp(logsum / double(todo.size())) - o.shift;
  std::printf("\n%s: %zu instances, %d solved, %d wrong, %d failed; shifted geometric mean %.4f s (shift %g s)\n",
              o.label.c_str(), todo.size(), ok, wrong, failed, sgm, o.shift);
  return wrong || failed ? 1 : 0;
}
