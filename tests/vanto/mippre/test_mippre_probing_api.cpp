// Root and node probing through VNTmipopt: the log lines, the probing time
// budget, the callback phase and its stop, the profiling events, the
// optima of MIPLIB instances at every probing level and the user's problem
// left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "regex_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

void collect(void *handle, const char *msg) { static_cast<std::string *>(handle)->append(msg); }

// The rows, senses, right-hand sides and bounds of a problem, to compare.
struct snapshot {
  std::vector<int> beg, ind;
  std::vector<double> val, rhs, lb, ub;
  std::string sense;
  bool operator==(const snapshot &) const = default;
};

class ProbeApi : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env_results(), &log, collect), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  VNTCHANNELptr env_results() {
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, logc = nullptr;
    EXPECT_EQ(VNTgetchannels(env, &res, &warn, &err, &logc), 0);
    return res;
  }
  snapshot snap() {
    snapshot s;
    const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
    int nz = 0, surplus = 0;
    VNTgetrows(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, m - 1);
    s.beg.resize(size_t(m));
    s.ind.resize(size_t(-surplus));
    s.val.resize(size_t(-surplus));
    EXPECT_EQ(VNTgetrows(env, lp, &nz, s.beg.data(), s.ind.data(), s.val.data(), -surplus, &surplus, 0, m - 1), 0);
    s.rhs.resize(size_t(m));
    s.sense.resize(size_t(m));
    s.lb.resize(size_t(n));
    s.ub.resize(size_t(n));
    EXPECT_EQ(VNTgetrhs(env, lp, s.rhs.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetsense(env, lp, s.sense.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, s.lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, s.ub.data(), 0, n - 1), 0);
    return s;
  }
  // A set-covering style model over binaries with a knapsack row: probing
  // has work to do.
  void small_model() {
    int st = 0;
    lp = VNTcreateprob(env, &st, "probe");
    ASSERT_EQ(st, 0);
    const int n = 6;
    std::vector<double> obj{3, 2, 4, 2, 5, 1}, lb(n, 0.0), ub(n, 1.0);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), std::string(n, 'B').c_str(), nullptr), 0);
    const std::vector<std::vector<std::pair<int, double>>> rows{
        {{0, 1}, {1, 1}, {2, 1}}, {{2, 1}, {3, 1}, {4, 1}}, {{4, 1}, {5, 1}, {0, 1}}, {{0, 5}, {3, 3}, {5, 4}}};
    const std::string sense = "GGGL";
    const std::vector<double> rhs{1, 1, 1, 8};
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (auto [j, a] : rows[i]) ind.push_back(j), val.push_back(a);
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs[i], &sense[i], &beg, ind.data(), val.data(), nullptr,
                           nullptr),
                0);
    }
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string log;
};

std::vector<int> g_events;
std::map<std::string, int> g_lines;  // probing lines seen, by their start
void profile(VNTCENVptr, int event, void *) { g_events.push_back(event); }

struct cbrecord {
  int calls = 0;
  int phase = -1;
  int stop = 0;
};
int probe_callback(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  auto *r = static_cast<cbrecord *>(handle);
  if (wherefrom != VNT_CALLBACK_MIP_PROBE) return 0;
  ++r->calls;
  int phase = -1;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PROBE_PHASE, &phase) == 0) r->phase = phase;
  return r->stop;
}

TEST_F(ProbeApi, LogLinesTimeBudgetAndProfilingEvents) {
  small_model();
  g_events.clear();
  ASSERT_EQ(VNTsetprofcallbackfunc(env, profile, nullptr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(log.find("Probing time = "), std::string::npos) << log;
  int i8 = -1, i9 = -1;
  for (size_t k = 0; k < g_events.size(); ++k) {
    if (g_events[k] == 8 && i8 < 0) i8 = int(k);
    if (g_events[k] == 9 && i9 < 0) i9 = int(k);
  }
  EXPECT_GE(i8, 0);
  EXPECT_GT(i9, i8);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  // A budget of 0 runs no probing and prints nothing of it; PROBE -1 the same.
  for (auto [param, value] : {std::pair{VNT_PARAM_PROBETIME, 0.0}, std::pair{VNT_PARAM_PROBE, -1.0}}) {
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    if (param == VNT_PARAM_PROBETIME) ASSERT_EQ(VNTsetdblparam(env, param, value), 0);
    else ASSERT_EQ(VNTsetintparam(env, param, int(value)), 0);
    log.clear();
    g_events.clear();
    ASSERT_EQ(VNTsetprofcallbackfunc(env, profile, nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(log.find("Probing"), std::string::npos) << log;
    for (int e : g_events) EXPECT_NE(e, 8);
    double o2 = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &o2), 0);
    EXPECT_NEAR(o2, obj, 1e-9);
  }
}

TEST_F(ProbeApi, CallbackSeesPhaseOneAndItsStopGives114) {
  small_model();
  cbrecord r;
  ASSERT_EQ(VNTsetmipcallbackfunc(env, probe_callback, &r), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_GT(r.calls, 0);
  EXPECT_EQ(r.phase, 1);
  // A fresh problem (the solved one would return its status at once).
  VNTfreeprob(env, &lp);
  small_model();
  r = cbrecord{};
  r.stop = 1;
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_ABORT_INFEAS);
}

// ---- MIPLIB ----------------------------------------------------------------------------

class ProbeMiplib : public ProbeApi, public ::testing::WithParamInterface<const char *> {
 protected:
  bool read(std::string *skip, double *opt) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      *skip = "MIPLIB data not found";
      return false;
    }
    const std::string f = dir + "/miplib/" + GetParam() + ".mps";
    bool known = false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == GetParam() && r.known()) known = true, *opt = r.optimum();
    if (!std::filesystem::exists(f) || !known) {
      *skip = "missing " + f;
      return false;
    }
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    return true;
  }
};

// Every probing level keeps the optimum; the root bound after probing is
// never above it; the user's problem stays as it was.
TEST_P(ProbeMiplib, OptimaAtEveryLevelAndTheUserProblemUntouched) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  const snapshot before = snap();
  g_lines.clear();
  const double tol = 1e-6 * std::max(1.0, std::fabs(opt));
  for (int level = -1; level <= 3; ++level) {
    SCOPED_TRACE("PROBE " + std::to_string(level));
    // A fresh copy: a solved problem would return its status at once.
    ASSERT_TRUE(read(&skip, &opt));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, level), 0);
    // The root: node limit 0.
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    log.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double bound = 0;
    ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
    EXPECT_LE(bound, opt + tol);
    if (level >= 0) {
      EXPECT_NE(log.find("Probing time = "), std::string::npos);
      // Every probing line in one of its forms.
      static const test_regex forms(
          "Probing fixed [0-9]+ vars, tightened [0-9]+ bounds\\.|Probing (added|removed) [0-9]+ nonzeros\\.|"
          "Probing changed sense of [0-9]+ constraints\\.|Probing time = [ 0-9]{3}[0-9]+\\.[0-9]{2} sec\\.");
      std::istringstream in(log);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Probing", 0) == 0) {
          EXPECT_TRUE(forms.match(line)) << line;
          ++g_lines[line.substr(0, 12)];
        }
    } else {
      EXPECT_EQ(log.find("Probing"), std::string::npos);
    }
    ASSERT_TRUE(read(&skip, &opt));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PROBE, level), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, opt, tol);
    EXPECT_TRUE(snap() == before);
  }
  // p0201 and p0548 show the changes probing makes on the presolved problem
  // (senses, nonzeros) and the variables it fixes.
  if (std::string(GetParam()) == "p0201") {
    EXPECT_GT(g_lines["Probing chan"], 0);
    EXPECT_GT(g_lines["Probing remo"] + g_lines["Probing adde"], 0);
  }
  if (std::string(GetParam()) == "p0548") {
    EXPECT_GT(g_lines["Probing fixe"], 0);
  }
}

// Node probing and implied-bound cuts keep the optimum; the node log shows
// the cuts' type when there are any.
TEST_P(ProbeMiplib, NodeProbingAndImpliedBoundCutsKeepTheOptimum) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  const double tol = 1e-6 * std::max(1.0, std::fabs(opt));
  struct Setting {
    const char *what;
    int param, value;
  };
  const Setting settings[] = {
      {"PRESLVND 2", VNT_PARAM_PRESLVND, 2}, {"IMPLBD 1", VNT_PARAM_IMPLBD, 1}, {"IMPLBD 2", VNT_PARAM_IMPLBD, 2}};
  for (const Setting &st : settings) {
    SCOPED_TRACE(st.what);
    ASSERT_TRUE(read(&skip, &opt));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, st.param, st.value), 0);
    log.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, opt, tol);
    if (st.param == VNT_PARAM_IMPLBD) {
      int cuts = -1;
      ASSERT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_IMPLBD, &cuts), 0);
      EXPECT_GE(cuts, 0);
      if (cuts > 0) {
        EXPECT_NE(log.find("Implied bound cuts applied:"), std::string::npos);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, ProbeMiplib, ::testing::Values("p0033", "p0201", "p0282", "p0548"));

// Models with continuous columns bounded through binaries: the implication
// table has entries, so IMPLBD 2 separates implied-bound cuts.
class ProbeMiplibMixed : public ProbeMiplib {};

TEST_P(ProbeMiplibMixed, ImpliedBoundCutsWhereImplicationsExist) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_IMPLBD, 2), 0);
  // Solved to optimality, not to the default gap.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, opt, 1e-6 * std::max(1.0, std::fabs(opt)));
  int cuts = -1;
  ASSERT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_IMPLBD, &cuts), 0);
  EXPECT_GT(cuts, 0);
  EXPECT_NE(log.find("Implied bound cuts applied:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, ProbeMiplibMixed, ::testing::Values("egout", "bell5", "dcmulti"));

}  // namespace
