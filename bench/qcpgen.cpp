// The cone barrier on quadratically constrained problems. No installed peer
// solves QCPs, so two measurements stand beside each other:
//
//  --mm [MODEL ...]: every Maros-Meszaros QP of the data set (or the named
//    ones) in its QCP form (1/2 x'Qx moved into the constraint
//    1/2 x'Qx - t <= 0 over a new column t of cost 1) through VNTbaropt,
//    next to the QP form through the QP barrier (VNTqpopt, QPMETHOD 4): per
//    instance status, iterations, time per iteration and total time of both,
//    and the objectives against optimal.tsv.
//  --portfolio N ...: generated portfolio problems with N assets: a factor
//    model covariance F F' + D (K = max(5, N/50) factors), the risk bound
//    x'(F F' + D)x <= sigma^2 written through the factor exposures
//    y = F'x as the diagonal constraint y'y + x'Dx <= sigma^2, the budget
//    sum x = 1 and 0 <= x <= 0.1 (N >= 10); maximize the expected return.
//    Per size the cone barrier's status, iterations and times.
//
// With --roads the QCPs of either set run on the three roads of the cone
// barrier's factor, side by side in one run: the cone ordering (the cones
// the detection leaves in the factor are merged blocks of A·W²·A' and the
// ordering sees them), the plain A·A' ordering of that same matrix, and the
// earlier road (every cone head dense, two rank-one updates per cone, the
// plain ordering). Per instance the dense columns found, the nonzeros of
// the lower triangle of the ordered pattern, the nonzeros of the factor L
// (the rank-one updates not counted), iterations and times; then the
// totals.
//
//  --roads --cones K ...: K small cones ||x_i|| <= t_i <= r_i linked to
//    the rows y_i = x_i and coupled by K random rows over three y entries;
//    minimize c'y + 0.5 sum t (three roads as above).
//
// Usage: bench_qcpgen [--threads T] [--roads] (--mm [MODEL ...] | --portfolio N ... | --roads --cones K ...)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct run_result {
  int status = 0;
  double obj = NAN;
  long long its = 0;
  double secs = 0.0;
  // From the log (with --roads): dense columns, lower triangle, factor.
  double dense = 0.0, lower = NAN, lnnz = NAN;
};

// The road of the cone barrier's factor (env->barconeroad) and whether the
// runs log the factor's figures.
int g_road = 0;
bool g_roads = false;

void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

double log_figure(const std::string &log, const char *key) {
  const size_t at = log.find(key);
  return at == std::string::npos ? NAN : std::strtod(log.c_str() + at + std::strlen(key), nullptr);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

run_result finish(VNTENVptr env, VNTLPptr lp, int st, double secs, const std::string &log = {}) {
  run_result r;
  r.secs = secs;
  r.dense = log_figure(log, "***NOTE: Found ");
  if (std::isnan(r.dense)) r.dense = 0.0;
  r.lower = log_figure(log, "lower triangle of Q = ");
  if (std::isnan(r.lower)) r.lower = log_figure(log, "lower triangle of A*A' = ");
  r.lnnz = log_figure(log, "Total non-zeros in factor = ");
  r.status = st ? -st : VNTgetstat(env, lp);
  if (VNTgetobjval(env, lp, &r.obj) != 0) r.obj = NAN;
  r.its = VNTgetbaritcnt(env, lp);
  return r;
}

// The QP form through the QP barrier.
run_result run_qp(VNTENVptr env, const std::string &file) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) {
    if (lp) VNTfreeprob(env, &lp);
    return run_result{-1};
  }
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 4);
  const auto t0 = std::chrono::steady_clock::now();
  st = VNTqpopt(env, lp);
  run_result r = finish(env, lp, st, seconds_since(t0));
  VNTfreeprob(env, &lp);
  return r;
}

// VNTbaropt on the road g_road (the log caught when --roads asks for the
// factor's figures); frees lp.
run_result cone_solve(VNTENVptr env, VNTLPptr lp) {
  std::string log;
  VNTCHANNELptr rc = nullptr, w = nullptr, e = nullptr, l = nullptr;
  VNTgetchannels(env, &rc, &w, &e, &l);
  if (g_roads) {
    VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1);
    VNTaddfuncdest(env, rc, &log, collect);
  }
  env->barconeroad = g_road;
  const auto t0 = std::chrono::steady_clock::now();
  const int st = VNTbaropt(env, lp);
  const double secs = seconds_since(t0);
  env->barconeroad = 0;
  if (g_roads) VNTdelfuncdest(env, rc, &log, collect);
  run_result r = finish(env, lp, st, secs, log);
  VNTfreeprob(env, &lp);
  return r;
}

// The QCP form through the cone barrier.
run_result run_qcp(VNTENVptr env, const std::string &file) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "qcp");
  if (!lp || VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) {
    if (lp) VNTfreeprob(env, &lp);
    return run_result{-1};
  }
  const int n = VNTgetnumcols(env, lp);
  const int qnz = VNTgetnumqpnz(env, lp);
  std::vector<int> beg(size_t(n) + 1), ind(size_t(qnz) + 1);
  std::vector<double> val(size_t(qnz) + 1);
  int got = 0, surplus = 0;
  if (VNTgetquad(env, lp, &got, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1) != 0) {
    VNTfreeprob(env, &lp);
    return run_result{-2};
  }
  beg[size_t(n)] = got;
  std::vector<int> qr, qc;
  std::vector<double> qv;
  for (int j = 0; j < n; ++j)
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      qr.push_back(ind[size_t(k)]);
      qc.push_back(j);
      qv.push_back(0.5 * val[size_t(k)]);
    }
  const double one = 1.0, zero = 0.0, inf = 1e20, minus1 = -1.0;
  const int t = n;
  if (VNTchgprobtype(env, lp, VNTPROB_LP) != 0 || VNTnewcols(env, lp, 1, &one, &zero, &inf, nullptr, nullptr) != 0 ||
      VNTaddqconstr(env, lp, 1, int(qv.size()), 0.0, 'L', &t, &minus1, qr.data(), qc.data(), qv.data(), "obj") != 0) {
    VNTfreeprob(env, &lp);
    return run_result{-3};
  }
  return cone_solve(env, lp);
}

bool solved(const run_result &r, double z, bool absolute) {
  if (r.status != 1 || std::isnan(z)) return false;
  return std::fabs(r.obj - z) <= (absolute ? 1e-6 : 1e-6 * std::max(1.0, std::fabs(z)));
}

double sgm(const std::vector<double> &v) {
  if (v.empty()) return NAN;
  double s = 0.0;
  for (double x : v) s += std::log(x + 1.0);
  return std::exp(s / double(v.size())) - 1.0;
}

// The data directory's qp folder and, when none are named, every model
// in it (sorted); false without a data directory.
bool mm_models(std::string &dir, std::filesystem::path &qp, std::vector<std::string> &models) {
  dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "no data directory\n");
    return false;
  }
  qp = std::filesystem::path(dir) / "qp";
  if (models.empty()) {
    for (const auto &e : std::filesystem::directory_iterator(qp))
      if (e.path().extension() == ".qps") models.push_back(e.path().stem().string());
    std::sort(models.begin(), models.end());
  }
  return true;
}

int run_mm(VNTENVptr env, std::vector<std::string> models) {
  std::string dir;
  std::filesystem::path qp;
  if (!mm_models(dir, qp, models)) return 1;
  const auto table = read_optimal_tsv(dir);
  std::printf("| instance | rows | cols | cone st | cone its | cone s/it | cone total s | qp st | qp its | qp total s | "
              "cone rel err | solved cone / qp |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  int cone_ok = 0, qp_ok = 0, cone_its = 0, qp_its = 0;
  std::vector<double> tc, tq;
  for (const std::string &name : models) {
    const std::string file = (qp / (name + ".qps")).string();
    double z = NAN;
    for (const optimal_row &r : table)
      if (r.set == "qp" && r.name == name && r.known()) z = r.optimum();
    const double k = mps_objective_constant(file);
    run_result c = run_qcp(env, file), q = run_qp(env, file);
    c.obj += k;
    q.obj += k;
    const bool abs = optimal_absolute(name);
    const bool cs = solved(c, z, abs), qs = solved(q, z, abs);
    int st = 0, rows = 0, cols = 0;
    if (VNTLPptr lp = VNTcreateprob(env, &st, "size"); lp) {
      if (VNTreadcopyprob(env, lp, file.c_str(), nullptr) == 0) {
        rows = VNTgetnumrows(env, lp);
        cols = VNTgetnumcols(env, lp);
      }
      VNTfreeprob(env, &lp);
    }
    cone_ok += cs;
    qp_ok += qs;
    if (cs && qs) {
      cone_its += int(c.its);
      qp_its += int(q.its);
      tc.push_back(c.secs);
      tq.push_back(q.secs);
    }
    std::printf("| %s | %d | %d | %d | %lld | %.4f | %.3f | %d | %lld | %.3f | %.1e | %s / %s |\n", name.c_str(), rows,
                cols, c.status, c.its, c.its > 0 ? c.secs / double(c.its) : 0.0, c.secs, q.status, q.its, q.secs,
                std::isnan(z) ? NAN : std::fabs(c.obj - z) / std::max(1.0, std::fabs(z)), cs ? "yes" : "no",
                qs ? "yes" : "no");
    std::fflush(stdout);
  }
  std::printf("\nsolved: cone barrier %d, QP barrier %d of %zu; on the %zu both solve: iterations %d against %d, "
              "shifted geometric mean of the times (shift 1 s) %.3f s against %.3f s\n",
              cone_ok, qp_ok, models.size(), tc.size(), cone_its, qp_its, sgm(tc), sgm(tq));
  return 0;
}

// A portfolio problem with n assets, built through the public API.
run_result run_portfolio(VNTENVptr env, int n, uint32_t seed, int *rows, int *cols) {
  const int K = std::max(5, n / 50);
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> nd(0.0, 1.0);
  const size_t N = static_cast<size_t>(n);
  std::vector<double> mu(N), d(N), F(N * static_cast<size_t>(K));
  for (int i = 0; i < n; ++i) {
    mu[size_t(i)] = 0.02 + 0.1 * u(g);
    d[size_t(i)] = 0.01 + 0.04 * u(g);
    for (int k = 0; k < K; ++k) F[size_t(i) * size_t(K) + size_t(k)] = 0.1 * nd(g);
  }
  // sigma^2: 1.5 times the variance of the equal-weight portfolio, which is
  // then strictly feasible.
  double var = 0.0;
  for (int k = 0; k < K; ++k) {
    double e = 0.0;
    for (int i = 0; i < n; ++i) e += F[size_t(i) * size_t(K) + size_t(k)] / n;
    var += e * e;
  }
  for (int i = 0; i < n; ++i) var += d[size_t(i)] / (double(n) * n);
  const double sigma2 = 1.5 * var;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "portfolio");
  // Columns: x (n) then y (K, free). Rows: budget, then y_k - F_k'x = 0.
  const int ncols = n + K, nrows = 1 + K;
  std::vector<double> obj(size_t(ncols), 0.0), lb(size_t(ncols), 0.0), ub(size_t(ncols), 0.1);
  for (int i = 0; i < n; ++i) obj[size_t(i)] = mu[size_t(i)];
  for (int k = 0; k < K; ++k) {
    lb[size_t(n + k)] = -1e20;
    ub[size_t(n + k)] = 1e20;
  }
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  for (int i = 0; i < n; ++i) {
    beg.push_back(int(ind.size()));
    ind.push_back(0);
    val.push_back(1.0);
    for (int k = 0; k < K; ++k) {
      ind.push_back(1 + k);
      val.push_back(-F[size_t(i) * size_t(K) + size_t(k)]);
    }
    cnt.push_back(1 + K);
  }
  for (int k = 0; k < K; ++k) {
    beg.push_back(int(ind.size()));
    ind.push_back(1 + k);
    val.push_back(1.0);
    cnt.push_back(1);
  }
  std::vector<double> rhs(size_t(nrows), 0.0);
  rhs[0] = 1.0;
  std::string sense(size_t(nrows), 'E');
  VNTcopylp(env, lp, ncols, nrows, VNT_MAX, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(), ind.data(),
            val.data(), lb.data(), ub.data(), nullptr);
  std::vector<int> qi;
  std::vector<double> qv;
  for (int i = 0; i < n; ++i) {
    qi.push_back(i);
    qv.push_back(d[size_t(i)]);
  }
  for (int k = 0; k < K; ++k) {
    qi.push_back(n + k);
    qv.push_back(1.0);
  }
  VNTaddqconstr(env, lp, 0, int(qi.size()), sigma2, 'L', nullptr, nullptr, qi.data(), qi.data(), qv.data(), "risk");
  *rows = nrows;
  *cols = ncols;
  return cone_solve(env, lp);
}

int run_portfolios(VNTENVptr env, const std::vector<int> &sizes) {
  std::printf("| assets | factors | rows | cols | status | iterations | s/iteration | total s | objective |\n"
              "|---|---|---|---|---|---|---|---|---|\n");
  for (int n : sizes) {
    int rows = 0, cols = 0;
    const run_result r = run_portfolio(env, n, 1234u + uint32_t(n), &rows, &cols);
    std::printf("| %d | %d | %d | %d | %d | %lld | %.4f | %.3f | %.8g |\n", n, std::max(5, n / 50), rows, cols, r.status,
                r.its, r.its > 0 ? r.secs / double(r.its) : 0.0, r.secs, r.obj);
    std::fflush(stdout);
  }
  return 0;
}

// One instance on the three roads: a table row and the totals.
struct road_totals {
  double lnnz[3] = {0, 0, 0}, secs[3] = {0, 0, 0};
  int instances = 0, merged = 0, more_fill = 0, agree = 0;
};

template <class Solve>
void road_row(const std::string &name, Solve solve, road_totals &t) {
  run_result r[3];
  for (int road = 0; road < 3; ++road) {
    g_road = road;
    r[road] = solve();
  }
  g_road = 0;
  const bool ok = r[0].status == 1 && r[2].status == 1;
  const bool agree = ok && std::fabs(r[0].obj - r[2].obj) <= 1e-6 * std::max(1.0, std::fabs(r[2].obj));
  std::printf("| %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %lld / %lld | %.3f | %.3f | %.3f | %d / %d | %s |\n",
              name.c_str(), r[0].dense, r[0].lower, r[2].lower, r[0].lnnz, r[1].lnnz, r[2].lnnz, r[0].its, r[2].its,
              r[0].secs, r[1].secs, r[2].secs, r[0].status, r[2].status, agree ? "yes" : "no");
  std::fflush(stdout);
  ++t.instances;
  t.agree += agree;
  if (r[0].lnnz > r[2].lnnz) ++t.merged;
  if (r[0].lnnz > r[1].lnnz) ++t.more_fill;
  for (int k = 0; k < 3; ++k) {
    if (!std::isnan(r[k].lnnz)) t.lnnz[k] += r[k].lnnz;
    t.secs[k] += r[k].secs;
  }
}

void road_header() {
  std::printf("| instance | dense columns | lower tri (cone) | lower tri (heads) | L nnz (cone order) | "
              "L nnz (plain order) | L nnz (heads) | its cone / heads | s cone | s plain | s heads | status cone / heads | same "
              "objective |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void road_footer(const road_totals &t) {
  std::printf("\n%d instances: L nonzeros cone ordering %.0f, plain ordering of the same matrix %.0f, earlier road "
              "(heads dense) %.0f; the cone ordering above the plain one on %d; blocks merged into L on %d; total "
              "seconds %.3f / %.3f / %.3f; same objective on both roads on %d\n",
              t.instances, t.lnnz[0], t.lnnz[1], t.lnnz[2], t.more_fill, t.merged, t.secs[0], t.secs[1], t.secs[2],
              t.agree);
}

int run_roads_mm(VNTENVptr env, std::vector<std::string> models) {
  std::string dir;
  std::filesystem::path qp;
  if (!mm_models(dir, qp, models)) return 1;
  road_header();
  road_totals t;
  for (const std::string &name : models) {
    const std::string file = (qp / (name + ".qps")).string();
    road_row(name, [&] { return run_qcp(env, file); }, t);
  }
  road_footer(t);
  return 0;
}

// K small cones ||x_i|| <= t_i <= r_i (x_i in R^2) linked by rows y_i =
// x_i and coupled by K rows sum of three random y entries <= 1; minimize
// c'y + 0.5 sum t. Feasible at 0, bounded by the r_i.
run_result run_small_cones(VNTENVptr env, int K, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 2 * K - 1);
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "cones");
  const int n = 5 * K;
  std::vector<double> obj(size_t(n), 0.0), lb(size_t(n), -1e20), ub(size_t(n), 1e20);
  for (int i = 0; i < 2 * K; ++i) obj[size_t(2 * K + i)] = u(g);
  for (int i = 0; i < K; ++i) {
    obj[size_t(4 * K + i)] = 0.5;
    lb[size_t(4 * K + i)] = 0.0;
    ub[size_t(4 * K + i)] = 1.0 + 0.5 * (u(g) + 1.0);
  }
  VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr);
  const int beg = 0;
  for (int i = 0; i < 2 * K; ++i) {
    const int ind[2] = {2 * K + i, i};
    const double val[2] = {1.0, -1.0}, rhs = 0.0;
    const char sense = 'E';
    VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr);
  }
  for (int k = 0; k < K; ++k) {
    int ind[3];
    for (int &v : ind) v = 2 * K + pick(g);
    if (ind[1] == ind[0]) ind[1] = 2 * K + (ind[0] - 2 * K + 1) % (2 * K);
    if (ind[2] == ind[0] || ind[2] == ind[1]) continue;
    const double val[3] = {1.0, 1.0, 1.0}, rhs = 1.0;
    const char sense = 'L';
    VNTaddrows(env, lp, 0, 1, 3, &rhs, &sense, &beg, ind, val, nullptr, nullptr);
  }
  for (int i = 0; i < K; ++i) {
    const int q[3] = {2 * i, 2 * i + 1, 4 * K + i};
    const double qv[3] = {1.0, 1.0, -1.0};
    VNTaddqconstr(env, lp, 0, 3, 0.0, 'L', nullptr, nullptr, q, q, qv, nullptr);
  }
  return cone_solve(env, lp);
}

int run_roads_small_cones(VNTENVptr env, const std::vector<int> &sizes) {
  road_header();
  road_totals t;
  for (int K : sizes) road_row("cones " + std::to_string(K), [&] { return run_small_cones(env, K, 77u + uint32_t(K)); }, t);
  road_footer(t);
  return 0;
}

int run_roads_portfolio(VNTENVptr env, const std::vector<int> &sizes) {
  road_header();
  road_totals t;
  for (int n : sizes) {
    int rows = 0, cols = 0;
    road_row("portfolio " + std::to_string(n), [&] { return run_portfolio(env, n, 1234u + uint32_t(n), &rows, &cols); },
             t);
  }
  road_footer(t);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int threads = 1;
  int mode = 0;  // 1 mm, 2 portfolio
  std::vector<std::string> names;
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--threads") && a + 1 < argc) {
      threads = std::atoi(argv[++a]);
    } else if (!std::strcmp(argv[a], "--roads")) {
      g_roads = true;
    } else if (!std::strcmp(argv[a], "--mm")) {
      mode = 1;
    } else if (!std::strcmp(argv[a], "--portfolio")) {
      mode = 2;
    } else if (!std::strcmp(argv[a], "--cones")) {
      mode = 3;
    } else if (mode == 1) {
      names.push_back(argv[a]);
    } else if (mode >= 2) {
      sizes.push_back(std::atoi(argv[a]));
    } else {
      std::fprintf(stderr, "usage: %s [--threads T] [--roads] (--mm [MODEL ...] | --portfolio N ... | --roads --cones K ...)\n", argv[0]);
      return 2;
    }
  }
  if (mode == 0 || (mode >= 2 && sizes.empty()) || (mode == 3 && !g_roads)) {
    std::fprintf(stderr, "usage: %s [--threads T] [--roads] (--mm [MODEL ...] | --portfolio N ... | --roads --cones K ...)\n", argv[0]);
    return 2;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, threads);
  const int rc = g_roads ? (mode == 1   ? run_roads_mm(env, names)
                            : mode == 2 ? run_roads_portfolio(env, sizes)
                                        : run_roads_small_cones(env, sizes))
                         : (mode == 1 ? run_mm(env, names) : run_portfolios(env, sizes));
  VNTcloseVANTO(&env);
  return rc;
}
