// What happens between the root's cut rounds, through VNTmipopt: the node
// log's line per round that kept cuts, and the periodic heuristics on each
// round's LP (an incumbent before the rounds end).
//
// This program installs the heuristics' and the callbacks' hooks of the
// search, as the library's load does; the test archive would otherwise
// leave their objects out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genc/genc_table.h"
#include "mipsearch/search_cutloop.h"
#include "genc/mipext_invoke.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_periodic.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

[[maybe_unused]] const bool g_round_hooks =
    (genc_install(), true);

// A multi-row 0-1 knapsack (maximisation): rounding the LP point down is
// feasible, so the cheap heuristics find a solution on the first LP, and
// the covers of its rows keep the root's cut loop going for a few rounds.
Milp multi_knapsack(unsigned seed, int n, int rows) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> w(5, 40), p(10, 60);
  Milp m;
  for (int j = 0; j < n; ++j) m.obj.push_back(p(g));
  m.lb.assign(size_t(n), 0);
  m.ub.assign(size_t(n), 1);
  m.types.assign(size_t(n), 'B');
  for (int i = 0; i < rows; ++i) {
    std::vector<double> r;
    double total = 0;
    for (int j = 0; j < n; ++j) {
      r.push_back(w(g));
      total += r.back();
    }
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(std::floor(total / 3));
  }
  m.objsen = -1;
  return m;
}

// One line of the node log, as far as these tests read it.
struct logline {
  bool incumbent;  // '*' in the first column
  bool heuristic;  // '+' after the node number
  bool rootround;  // a root line with the cut count in the bound column
  long cuts;       // that count (the cuts since the line before)
  double objective;  // the LP bound of a root round's line
};

// The node lines of the log (those that start with a node number).
std::vector<logline> node_lines(const std::string &text) {
  std::vector<logline> out;
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
    if (s.size() < 14) continue;
    const std::string node = s.substr(1, 6);
    if (node.find_first_not_of(' ') == std::string::npos) continue;
    if (node.find_first_not_of(" 0123456789") != std::string::npos) continue;
    logline l{s[0] == '*', s[7] == '+', false, 0, 0};
    const size_t c = s.find("Cuts: ");
    if (c != std::string::npos && std::atol(node.c_str()) == 0) {
      l.rootround = true;
      l.cuts = std::atol(s.c_str() + c + 6);
      l.objective = std::atof(s.substr(14, 13).c_str());
    }
    out.push_back(l);
  }
  return out;
}

class CutRounds : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // The heuristics beside the root LP would find the incumbent before
    // the rounds; the test follows the rounds' own.
    heur_beforelp_set_off(env, true);
  }
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "rounds");
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  void settings(int display, long long heurfreq) {
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, display), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, heurfreq), 0);
  }
  std::string solve_log() {
    results.clear();
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    std::string s;
    for (const auto &r : results) s += r;
    return s;
  }
};

// Display level 2 shows one root line per round that kept cuts, with the
// cuts of that round and the LP bound they reached: the bounds fall round
// by round (a maximisation) and stay above the optimum, and the lines
// together show at least the cover cuts the search applied (a cut purged
// and taken back shows again). Level 1 shows none.
TEST_F(CutRounds, NodeLogLinePerRoundThatKeptCuts) {
  const Milp m = multi_knapsack(5, 16, 3);
  const double opt = brute_force(m);
  struct Case {
    int display;
    long long heurfreq;
  };
  for (const Case c : {Case{2, 0}, Case{2, -1}, Case{1, 0}}) {
    SCOPED_TRACE("display " + std::to_string(c.display) + " heurfreq " + std::to_string(c.heurfreq));
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(settings(c.display, c.heurfreq));
    const std::string text = solve_log();
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL) << text;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6);
    std::vector<logline> rounds;
    for (const logline &l : node_lines(text))
      if (l.rootround) rounds.push_back(l);
    if (c.display < 2) {
      EXPECT_TRUE(rounds.empty()) << text;
      continue;
    }
    ASSERT_GE(rounds.size(), 2u) << text;
    long shown = 0;
    for (size_t i = 0; i < rounds.size(); ++i) {
      EXPECT_GT(rounds[i].cuts, 0) << text;
      EXPECT_GE(rounds[i].objective, opt - 1e-4) << text;
      if (i > 0) {
        EXPECT_LE(rounds[i].objective, rounds[i - 1].objective + 1e-4) << text;
      }
      shown += rounds[i].cuts;
    }
    // Cuts were applied, and the lines show them.
    int covers = 0;
    ASSERT_EQ(VNTgetnumcuts(env, lp, 0, &covers), 0);
    EXPECT_GT(covers, 0);
    EXPECT_GE(shown, covers) << text;
  }
}

// The incumbent of the periodic heuristics comes while the root's cut
// rounds are still going: its solution line ('*', '+') stands before a root
// line of a later round. Without the heuristics no incumbent line comes
// before the rounds end.
TEST_F(CutRounds, HeuristicIncumbentBetweenRounds) {
  const Milp m = multi_knapsack(5, 16, 3);
  for (const long long heurfreq : {0LL, -1LL}) {
    SCOPED_TRACE("heurfreq " + std::to_string(heurfreq));
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(settings(2, heurfreq));
    const std::string text = solve_log();
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL) << text;
    const std::vector<logline> lines = node_lines(text);
    size_t lastround = 0, firstheur = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rootround) lastround = i;
      if (lines[i].incumbent && lines[i].heuristic && firstheur == lines.size()) firstheur = i;
    }
    ASSERT_TRUE(lines.size() > 0 && lines[lastround].rootround) << text;
    if (heurfreq == -1) {
      EXPECT_TRUE(firstheur > lastround) << text;
    } else {
      EXPECT_LT(firstheur, lastround) << text;
    }
  }
}

// The user's heuristic callback on the root's rounds: it offers the
// all-zero point, feasible for the knapsack. With the node limit at 0 no
// tree node is processed, so only the cut rounds can ask it: the search
// stops at the limit with the offered incumbent (105) where, without the
// callback, it stops without one (106). The periodic heuristics are off.
struct OfferZero {
  int calls = 0;
  int n = 0;
};
int VNTAPI offer_zero(VNTCENVptr, void *, int wherefrom, void *h, double *objval, double *x, int *checkfeas,
                      int *action) {
  auto *o = static_cast<OfferZero *>(h);
  if (wherefrom != VNT_CALLBACK_MIP_HEURISTIC) return 0;
  ++o->calls;
  for (int j = 0; j < o->n; ++j) x[j] = 0;
  *objval = 0;
  *checkfeas = 1;
  *action = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(CutRounds, UserHeuristicCallbackOnTheRounds) {
  const Milp m = multi_knapsack(5, 16, 3);
  for (const bool withcb : {true, false}) {
    SCOPED_TRACE(withcb ? "callback" : "no callback");
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(settings(2, -1));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    // The answers in the problem's own space.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
    OfferZero o;
    o.n = int(m.obj.size());
    if (withcb) {
      ASSERT_EQ(VNTsetheuristiccallbackfunc(env, offer_zero, &o), 0);
    }
    const std::string text = solve_log();
    ASSERT_EQ(VNTsetheuristiccallbackfunc(env, nullptr, nullptr), 0);
    if (withcb) {
      EXPECT_GT(o.calls, 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_NODE_LIM_FEAS) << text;
      double z = -1;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_GE(z, 0.0);
    } else {
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_NODE_LIM_INFEAS) << text;
    }
  }
}

}  // namespace
