// The deterministic search on several threads takes the same path whatever
// output it makes: silent (no screen, no display), with its log on the
// screen, and with a log file at the most detailed display and a line at
// every node, message functions on the channels (one of them holds back
// the thread that prints) and an informational callback that formats the
// search's progress and holds its thread back too. The status, node and
// iteration counts, best bound, answer and the pool's solutions in their
// order are the same, and so is the log on a repeat (its times masked);
// the answer is checked on the model by the test.
// MIQPs (max cut, quadratic assignment), a quadratic assignment linearised
// (a MIP), a MIQCP (binary portfolio under a risk budget) and dsbmip with
// binary products in the objective, stopped by a node limit, by a tick
// limit (where ticks charged by printing would move the stop) or at the
// optimum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "binqp_gen.h"
#include "log_mask.h"
#include "packing_products.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

enum class output { silent, screen, everything };

const char *output_name(output o) {
  return o == output::silent ? "silent" : o == output::screen ? "screen" : "log file, message functions, callback";
}

// Messages may come from any thread; the callback's calls are one at a time.
struct heard {
  std::atomic<long> messages{0};
  long callbacks = 0;
  std::string progress;
};

void on_message(void *h, const char *) { static_cast<heard *>(h)->messages++; }

// A slow destination: the thread that prints is held back a little.
void on_message_slowly(void *h, const char *) {
  static_cast<heard *>(h)->messages++;
  usleep(100);
}

int VNTAPI on_progress(VNTCENVptr env, void *cbdata, int wherefrom, void *h) {
  auto *c = static_cast<heard *>(h);
  c->callbacks++;
  double best = 0;
  const bool got = VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_INTEGER, &best) == 0;
  if (got && c->progress.size() < 4096) c->progress += std::to_string(best) + ";";
  usleep(50);
  return 0;
}

struct path {
  int rc = -1, stat = 0, nodes = 0, iters = 0;
  double obj = NAN, bound = NAN;
  std::vector<double> x, pool;
  long messages = 0, callbacks = 0;
  std::string log;
};

// Builds the model in `lp`; false when it cannot be had (the reason in *why).
using builder = std::function<bool(VNTENVptr, VNTLPptr *, std::string *why)>;

path solve(const builder &make, int threads, int64_t nodelim, double dettilim, output o) {
  path p;
  heard h;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  EXPECT_NE(env, nullptr);
  if (!env) return p;
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_CLONELOG, -1), 0);
  if (nodelim >= 0) {
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim), 0);
  }
  if (dettilim >= 0) {
    EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, dettilim), 0);
  }
  std::FILE *logf = nullptr;
  switch (o) {
    case output::silent:
      EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
      EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
      break;
    case output::screen:
      EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
      break;
    case output::everything: {
      EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
      EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 5), 0);
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
      logf = std::tmpfile();
      EXPECT_NE(logf, nullptr);
      if (logf) {
        EXPECT_EQ(VNTsetlogfile(env, logf), 0);
      }
      VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
      EXPECT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
      EXPECT_EQ(VNTaddfuncdest(env, res, &h, on_message_slowly), 0);
      EXPECT_EQ(VNTaddfuncdest(env, warn, &h, on_message), 0);
      EXPECT_EQ(VNTaddfuncdest(env, log, &h, on_message), 0);
      EXPECT_EQ(VNTsetinfocallbackfunc(env, on_progress, &h), 0);
      break;
    }
  }
  VNTLPptr lp = nullptr;
  std::string why;
  EXPECT_TRUE(make(env, &lp, &why)) << why;
  if (lp) {
    p.rc = VNTmipopt(env, lp);
    p.stat = VNTgetstat(env, lp);
    p.nodes = VNTgetnodecnt(env, lp);
    p.iters = VNTgetmipitcnt(env, lp);
    VNTgetbestobjval(env, lp, &p.bound);
    p.x.assign(size_t(VNTgetnumcols(env, lp)), NAN);
    if (VNTgetobjval(env, lp, &p.obj) != 0 || VNTgetx(env, lp, p.x.data(), 0, int(p.x.size()) - 1) != 0) p.x.clear();
    for (int k = 0, n = VNTgetsolnpoolnumsolns(env, lp); k < n; ++k) {
      double z = NAN;
      EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, k, &z), 0);
      p.pool.push_back(z);
    }
    VNTfreeprob(env, &lp);
  }
  if (logf) {
    VNTsetlogfile(env, nullptr);
    std::rewind(logf);
    char buf[4096];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, logf)) > 0;) p.log.append(buf, k);
    std::fclose(logf);
  }
  VNTcloseVANTO(&env);
  p.messages = h.messages.load();
  p.callbacks = h.callbacks;
  return p;
}

builder generated(const BinQp &m, bool linearised) {
  return [m, linearised](VNTENVptr env, VNTLPptr *lp, std::string *why) {
    int st = 0;
    *lp = binqp_build(env, m, linearised, &st);
    if (st) *why = "building " + m.name + ": status " + std::to_string(st);
    return *lp && !st;
  };
}

// dsbmip with the products of its packing rows in the objective.
bool dsbmip_products(VNTENVptr env, VNTLPptr *lp, std::string *why) {
  const std::string file = vanto_data_dir() + "/miplib/dsbmip.mps";
  int st = 0;
  *lp = VNTcreateprob(env, &st, "dsbmip");
  if (!*lp || VNTreadcopyprob(env, *lp, file.c_str(), nullptr) != 0) {
    *why = "reading " + file;
    return false;
  }
  const std::vector<packing_product> products = packing_products(env, *lp);
  for (const packing_product &t : products) {
    if (VNTchgqpcoef(env, *lp, t.a, t.b, t.w) != 0) {
      *why = "adding a product";
      return false;
    }
  }
  if (products.size() < 10) *why = "only " + std::to_string(products.size()) + " products";
  return products.size() >= 10;
}

// The two logs have the same lines; else the first line where they differ.
// The log without the lines a heuristic prints on the wall clock (every ten
// seconds while it searches): how many there are depends on the machine's
// speed, not on the path of the search.
std::string without_timed_lines(const std::string &log) {
  std::istringstream in(log);
  std::string out, line;
  while (std::getline(in, line))
    if (line != "Heuristic still looking.") out += line + "\n";
  return out;
}

::testing::AssertionResult same_lines(const std::string &a, const std::string &b) {
  size_t pa = 0, pb = 0;
  for (int line = 1;; ++line) {
    const size_t ea = a.find('\n', pa), eb = b.find('\n', pb);
    const std::string la = a.substr(pa, ea == std::string::npos ? std::string::npos : ea - pa);
    const std::string lb = b.substr(pb, eb == std::string::npos ? std::string::npos : eb - pb);
    if (la != lb || (ea == std::string::npos) != (eb == std::string::npos))
      return ::testing::AssertionFailure() << "line " << line << ": \"" << la << "\" and \"" << lb << "\"";
    if (ea == std::string::npos) return ::testing::AssertionSuccess();
    pa = ea + 1;
    pb = eb + 1;
  }
}

// The point meets the model's bounds, integrality and rows, and has the
// reported objective.
void check_point(const BinQp &m, const std::vector<double> &x, double obj) {
  ASSERT_GE(x.size(), size_t(m.n));
  std::vector<double> v(x.begin(), x.begin() + m.n);
  for (int j = 0; j < m.n; ++j) {
    EXPECT_NEAR(v[size_t(j)], std::round(v[size_t(j)]), 1e-6) << "column " << j;
    EXPECT_TRUE(v[size_t(j)] > -1e-6 && v[size_t(j)] < 1 + 1e-6) << "column " << j;
    v[size_t(j)] = std::round(v[size_t(j)]);
  }
  for (size_t r = 0; r < m.rows.size(); ++r) {
    double a = 0;
    for (int j = 0; j < m.n; ++j) a += m.rows[r][size_t(j)] * v[size_t(j)];
    const double lo = m.sense[r] == 'L' ? -1e300 : m.rhs[r], hi = m.sense[r] == 'G' ? 1e300 : m.rhs[r];
    EXPECT_TRUE(a >= lo - 1e-6 && a <= hi + 1e-6) << "row " << r << ": " << a << " " << m.sense[r] << " " << m.rhs[r];
  }
  for (size_t r = 0; r < m.qrows.size(); ++r) {
    EXPECT_LE(m.qrows[r].value(v), m.qrows[r].rhs + 1e-6) << "quadratic row " << r;
  }
  EXPECT_NEAR(m.objective(v), obj, 1e-6 * (1 + std::fabs(obj)));
}

struct output_case {
  const char *name;
  builder make;
  int64_t nodelim;   // -1: none
  double dettilim;   // -1: none
  const BinQp *model;  // for the check of the answer; null: none
};

// Silent first, then with each kind of output: the same path.
void expect_same_path(const output_case &c, int threads) {
  SCOPED_TRACE(c.name);
  const path ref = solve(c.make, threads, c.nodelim, c.dettilim, output::silent);
  ASSERT_EQ(ref.rc, 0);
  if (c.nodelim >= 0) {
    EXPECT_TRUE(ref.stat == VNTMIP_NODE_LIM_FEAS || ref.stat == VNTMIP_NODE_LIM_INFEAS) << ref.stat;
  } else if (c.dettilim >= 0) {
    EXPECT_TRUE(ref.stat == VNTMIP_DETTIME_LIM_FEAS || ref.stat == VNTMIP_DETTIME_LIM_INFEAS) << ref.stat;
  } else {
    EXPECT_TRUE(ref.stat == VNTMIP_OPTIMAL || ref.stat == VNTMIP_OPTIMAL_TOL) << ref.stat;
  }
  EXPECT_GT(ref.nodes, 10);
  if (c.model && !ref.x.empty()) check_point(*c.model, ref.x, ref.obj);
  for (output o : {output::screen, output::everything}) {
    SCOPED_TRACE(output_name(o));
    const path p = solve(c.make, threads, c.nodelim, c.dettilim, o);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.stat, ref.stat);
    EXPECT_EQ(p.nodes, ref.nodes);
    EXPECT_EQ(p.iters, ref.iters);
    EXPECT_EQ(p.bound, ref.bound);
    EXPECT_EQ(p.x.empty(), ref.x.empty());
    if (!ref.x.empty()) {
      EXPECT_EQ(p.obj, ref.obj);
      EXPECT_EQ(p.x, ref.x);
    }
    EXPECT_EQ(p.pool, ref.pool);
    if (o == output::everything) {
      // The output was made: the log, the messages, the callback's calls;
      // the log, a line at every node and a status line at every tenth,
      // is the same on a repeat (its times masked).
      EXPECT_GT(p.messages, p.nodes);
      EXPECT_GT(p.callbacks, 0);
      const path again = solve(c.make, threads, c.nodelim, c.dettilim, o);
      EXPECT_NE(p.log.find("Elapsed"), std::string::npos);
      EXPECT_TRUE(same_lines(without_timed_lines(mask_times(p.log)), without_timed_lines(mask_times(again.log))));
    }
  }
}

// Generated models of each kind (MIQP, MIP, MIQCP) under each kind of
// limit. The first case runs in every build; all of them take minutes under
// ThreadSanitizer and run with the data suites (DeterministicSearchOutputKinds).
struct generated_models {
  BinQp cut, qap7, qap6, folio;
  generated_models() {
    std::mt19937 g(2026);
    cut = max_cut(g, 40, 0.5);
    qap7 = quadratic_assignment(g, 7);
    qap6 = quadratic_assignment(g, 6);
    std::mt19937 g3(3);
    folio = portfolio(g3, 60, 30, 2, false);
  }
  std::vector<output_case> cases() const {
    return {
        {"quadratic assignment, MIQP, to the optimum", generated(qap6, false), -1, -1, &qap6},
        {"max cut, MIQP, node limit", generated(cut, false), 2000, -1, &cut},
        {"quadratic assignment linearised, MIP, node limit", generated(qap7, true), 500, -1, &qap7},
        {"quadratic assignment, MIQP, tick limit", generated(qap7, false), -1, 150, &qap7},
        {"portfolio, MIQCP, node limit", generated(folio, false), 40, -1, &folio},
    };
  }
};

TEST(DeterministicSearchOutput, GeneratedModelTakesTheSamePath) {
  const generated_models m;
  expect_same_path(m.cases().front(), 4);
}

TEST(DeterministicSearchOutputKinds, GeneratedModelsTakeTheSamePath) {
  const generated_models m;
  for (const output_case &c : m.cases()) expect_same_path(c, 4);
}

// A model of the shared data set: it runs with the data suites.
TEST(DeterministicSearchOutputMiplib, DsbmipWithProductsTakesTheSamePath) {
  const int threads = 4;
  if (threads < 2) GTEST_SKIP() << "one available processor";
  const std::string file = vanto_data_dir() + "/miplib/dsbmip.mps";
  if (vanto_data_dir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
  expect_same_path({"dsbmip with products, node limit", dsbmip_products, 60, -1, nullptr}, threads);
}

}  // namespace
