// Control callbacks in the MIP search through the C API: the incumbent
// callback with its return and user-action rules, the query error table,
// solve, node, delete-node and heuristic callbacks on small knapsacks, and
// on MIPLIB models (p0201, p0548) the incumbents seen, rejected incumbents,
// and the queries in the presolved and the original space.
//
// This program installs the structure, road, cut-loop and callback hooks as
// the library's load does; the test archive would otherwise leave them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/err.h"
#include "base/mt/thr.h"
#include "genc/genc_table.h"
#include "mipsearch/search_cutloop.h"
#include "genc/mipext_invoke.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

[[maybe_unused]] const bool g_hooks =
    (genc_install(), true);

// What the callbacks of one test do and see; the handle of every callback.
struct Recorder {
  std::function<int(VNTCENVptr, void *, int, double, double *, int *, int *)> incumbent;
  std::vector<int> wherefrom;
  std::vector<double> objs;
  int calls = 0;
};

int VNTAPI incumbent_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double obj, double *x, int *feas,
                        int *action) {
  auto *r = static_cast<Recorder *>(h);
  r->calls++;
  r->wherefrom.push_back(wherefrom);
  r->objs.push_back(obj);
  return r->incumbent ? r->incumbent(env, cbdata, wherefrom, obj, x, feas, action) : 0;
}

class MipCb : public ProbMipLpEnv {
 protected:
  void SetUp() override {
    ProbMipLpEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetintparam(env, VNT_PARAM_CUTPASS, -1);
    VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1);
  }
  // max sum p_j x_j, sum w_j x_j <= cap, x binary: a fractional root and a
  // few dozen nodes.
  void knapsack() {
    const std::vector<double> p{12, 11, 9, 8, 7, 6, 5, 4, 3, 2}, w{7, 6, 5, 5, 4, 4, 3, 3, 2, 2};
    int st = 0;
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(st, 0);
    const int n = int(p.size());
    double rhs = 18.5;
    char sense = 'L';
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(n), 0);
    std::vector<double> lb(size_t(n), 0), ub(size_t(n), 1);
    for (int j = 0; j < n; ++j) beg[size_t(j)] = j;
    ASSERT_EQ(VNTaddcols(env, lp, n, n, p.data(), beg.data(), ind.data(), w.data(), lb.data(), ub.data(), nullptr), 0);
    std::string t(size_t(n), 'B');
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    ASSERT_EQ(VNTchgctype(env, lp, n, idx.data(), t.data()), 0);
    VNTchgobjsen(env, lp, VNT_MAX);
    optimum = 0;
    // Best by enumeration.
    for (int m = 0; m < (1 << n); ++m) {
      double a = 0, z = 0;
      for (int j = 0; j < n; ++j)
        if (m >> j & 1) a += w[size_t(j)], z += p[size_t(j)];
      if (a <= rhs && z > optimum) optimum = z;
    }
  }
  // Optimal, or optimal within the gap tolerance.
  bool optimal() {
    const int s = VNTgetstat(env, lp);
    return s == VNTMIP_OPTIMAL || s == VNTMIP_OPTIMAL_TOL;
  }
  double objval() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  double optimum = 0;
  Recorder rec;
};

TEST_F(MipCb, IncumbentCallbackSeesNodeSolutionsAndRejectionsKeepTheOptimum) {
  knapsack();
  // Reject the first two incumbents: the search goes on and still ends at
  // the optimum; every point shown is integral.
  rec.incumbent = [&](VNTCENVptr, void *, int, double, double *x, int *feas, int *) {
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(x[j], std::nearbyint(x[j]), 1e-6);
    if (rec.calls <= 2) *feas = 0;
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  ASSERT_GE(rec.calls, 3);
  for (int w : rec.wherefrom) EXPECT_EQ(w, VNT_CALLBACK_MIP_INCUMBENT_NODESOLN);
  // A MIP with a control callback runs on one thread unless a count is set.
  EXPECT_EQ(thr_count_for(env, THR_USE_MIP, nullptr), 1);
}

// With the heuristics on, their points reach the incumbent callback before
// the store takes them (wherefrom 117): counted, and all refused, the
// search still ends at the optimum from node solutions alone; accepted,
// the callback sees the stored incumbents in order of improvement.
TEST_F(MipCb, IncumbentCallbackJudgesHeuristicPointsBeforeTheOffer) {
  VNTsetintparam(env, VNT_PARAM_HEURFREQ, 1);
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "refuse heuristic points" : "accept");
    if (lp) VNTfreeprob(env, &lp);
    knapsack();
    rec = Recorder{};
    int heur = 0;
    std::vector<double> taken;
    rec.incumbent = [&](VNTCENVptr, void *, int w, double obj, double *x, int *feas, int *) {
      for (int j = 0; j < 10; ++j) EXPECT_NEAR(x[j], std::nearbyint(x[j]), 1e-6);
      if (w == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN) {
        ++heur;
        if (refuse) *feas = 0;
      }
      if (*feas) taken.push_back(obj);
      return 0;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6);
    EXPECT_GT(heur, 0);
    for (int w : rec.wherefrom)
      EXPECT_TRUE(w == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN || w == VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) << w;
    // Maximisation: each point the store may take improves on the last.
    ASSERT_FALSE(taken.empty());
    EXPECT_NEAR(*std::max_element(taken.begin(), taken.end()), optimum, 1e-6);
    if (refuse) {
      // Nothing the heuristics found was stored: the solution pool holds
      // node solutions only, all below or at the optimum.
      EXPECT_EQ(int(taken.size()), rec.calls - heur);
    }
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  }
}

// A heuristic callback that hands the empty knapsack (objective 0) to the
// search once.
int VNTAPI zero_heuristic(VNTCENVptr, void *, int, void *h, double *obj, double *x, int *checkfeas, int *action) {
  if ((*static_cast<int *>(h))++ > 0) return 0;
  for (int j = 0; j < 10; ++j) x[j] = 0;
  *obj = 0;
  *checkfeas = 1;
  *action = VNT_CALLBACK_SET;
  return 0;
}

// The callback's return value and user action decide how the search ends.
TEST_F(MipCb, ReturnAndActionRules) {
  struct Case {
    const char *what;
    int ret;          // returned by the callback on the call named by `at`
    int action;       // user action set on that call
    int at;           // 1-based call number
    bool chgtype;     // change the node LP's type on that call
    int status;       // VNTmipopt status (>= 1000) or MIP status
    bool inject = false;  // an incumbent from a heuristic callback first
  };
  const Case cases[] = {
      {"return 1", 1, 0, 1, false, VNTERR_CALLBACK},
      {"return 1001", 1001, 0, 1, false, 1001},
      {"fail without incumbent", 0, 1, 1, false, VNTMIP_ABORT_INFEAS},
      {"fail with incumbent", 0, 1, 2, false, VNTMIP_ABORT_FEAS, true},
      {"unknown action", 0, 7, 1, false, VNTERR_CALLBACK},
      // The node LP belongs to the search: a change of its type is refused
      // and the search ends at the optimum.
      {"node LP type change refused", 0, 0, 1, true, VNTMIP_OPTIMAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (lp) VNTfreeprob(env, &lp);
    knapsack();
    rec = Recorder{};
    int chgtype = -1;
    rec.incumbent = [&](VNTCENVptr e, void *cbdata, int wherefrom, double, double *, int *, int *action) {
      if (rec.calls != c.at) return 0;
      *action = c.action;
      if (c.chgtype) {
        VNTLPptr nodelp = nullptr;
        EXPECT_EQ(VNTgetcallbacknodelp(e, cbdata, wherefrom, &nodelp), 0);
        chgtype = VNTchgprobtype(const_cast<VNTENVptr>(e), nodelp, VNTPROB_MILP);
      }
      return c.ret;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
    int heurcalls = 0;
    ASSERT_EQ(VNTsetheuristiccallbackfunc(env, c.inject ? zero_heuristic : nullptr, &heurcalls), 0);
    const int st = VNTmipopt(env, lp);
    if (is_error(c.status)) {
      EXPECT_EQ(st, c.status);
    } else {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(VNTgetstat(env, lp), c.status);
    }
    if (c.chgtype) {
      EXPECT_EQ(chgtype, VNTERR_IN_INFOCALLBACK);
      EXPECT_GE(rec.calls, c.at);
      EXPECT_NEAR(objval(), optimum, 1e-6);
    } else {
      EXPECT_EQ(rec.calls, c.at);
    }
  }
}

// One table of query errors, asked from inside an incumbent callback.
void append_text(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

TEST_F(MipCb, QueryErrorTable) {
  knapsack();
  // Range failures are reported under the query's own name.
  std::string errors;
  ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, append_text), 0);
  std::vector<std::pair<std::string, int>> got;
  rec.incumbent = [&](VNTCENVptr e, void *cbdata, int w, double, double *, int *, int *) {
    if (rec.calls != 1) return 0;
    double x[10];
    int feas[10];
    got.emplace_back("no cbdata", VNTgetcallbacknodex(e, nullptr, w, x, 0, 9));
    got.emplace_back("delete-node wherefrom", VNTgetcallbacknodex(e, cbdata, VNT_CALLBACK_MIP_DELETENODE, x, 0, 9));
    got.emplace_back("null before wherefrom", VNTgetcallbacknodex(e, nullptr, 999, x, 0, 9));
    got.emplace_back("null output", VNTgetcallbacknodex(e, cbdata, w, nullptr, 0, 9));
    got.emplace_back("end past the columns", VNTgetcallbacknodeintfeas(e, cbdata, w, feas, 0, 10));
    got.emplace_back("negative begin", VNTgetcallbacknodelb(e, cbdata, w, x, -1, 3));
    got.emplace_back("empty range", VNTgetcallbacknodex(e, cbdata, w, x, 5, 4));
    got.emplace_back("no incumbent yet", VNTgetcallbackincumbent(e, cbdata, w, x, 0, 9));
    int n = -1;
    got.emplace_back("node info index 1", VNTgetcallbacknodeinfo(e, cbdata, w, 1, VNT_CALLBACK_INFO_NODE_DEPTH, &n));
    got.emplace_back("sos count", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_NUM, &n));
    got.emplace_back("sos 0 of none", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_TYPE, &n));
    got.emplace_back("nodestat from 111", VNTgetcallbacknodestat(e, cbdata, w, &n));
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::vector<std::pair<std::string, int>> want{
      {"no cbdata", VNTERR_NOT_MIP},           {"delete-node wherefrom", VNTERR_BAD_ARGUMENT},
      {"null before wherefrom", VNTERR_NOT_MIP}, {"null output", VNTERR_NULL_POINTER},
      {"end past the columns", VNTERR_INDEX_RANGE}, {"negative begin", VNTERR_INDEX_RANGE},
      {"empty range", 0},                      {"no incumbent yet", VNTERR_NO_SOLN},
      {"node info index 1", VNTERR_BAD_ARGUMENT}, {"sos count", 0},
      {"sos 0 of none", VNTERR_INDEX_RANGE},   {"nodestat from 111", VNTERR_BAD_ARGUMENT},
  };
  EXPECT_EQ(got, want);
  EXPECT_NE(errors.find("VNTgetcallbacknodeintfeas: 'end' value 10 is greater than 9"), std::string::npos) << errors;
  EXPECT_NE(errors.find("VNTgetcallbacknodelb: 'begin' value -1 is less than 0"), std::string::npos) << errors;
  VNTdelfuncdest(env, env->errch, &errors, append_text);
}

int VNTAPI solve_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int *action) {
  VNTLPptr nodelp = nullptr;
  if (int st = VNTgetcallbacknodelp(env, cbdata, wherefrom, &nodelp)) return st;
  if (int st = VNTdualopt(const_cast<VNTENVptr>(env), nodelp)) return st;
  ++*static_cast<int *>(h);
  *action = VNT_CALLBACK_SET;
  return 0;
}

struct NodeChoice {
  VNTCNT pick = -1;  // -1: the first node waiting in the tree
  int calls = 0, chosen = 0;
  std::vector<std::string> wrong;  // node and sequence answers that disagree
};

int VNTAPI node_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, VNTCNT *index, int *action) {
  auto *c = static_cast<NodeChoice *>(h);
  c->calls++;
  // Node 0 and its sequence number lead back to each other; the last
  // listed or queued node answers too.
  VNTCNT seq = -1, at = -1, depth = -1;
  int seq32 = -1;
  if (VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM_LONG, &seq) ||
      VNTgetcallbackseqinfo(env, cbdata, wherefrom, seq, VNT_CALLBACK_INFO_NODE_NODENUM_LONG, &at) || at != 0)
    c->wrong.push_back("sequence of node 0");
  if (VNTLgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_DEPTH_LONG, &depth) || depth < 0)
    c->wrong.push_back("depth");
  if (VNTgetcallbackseqinfo(env, cbdata, wherefrom, seq, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq32) != VNTERR_BAD_ARGUMENT)
    c->wrong.push_back("209 by sequence");
  if (VNTgetcallbackseqinfo(env, cbdata, wherefrom, -7, VNT_CALLBACK_INFO_NODE_DEPTH, &seq32) != VNTERR_INDEX_RANGE)
    c->wrong.push_back("unknown sequence");
  const VNTCNT i = c->pick >= 0 ? c->pick : *index;
  double z = 0;
  if (c->pick < 0 && VNTgetcallbacknodeinfo(env, cbdata, wherefrom, int(i), VNT_CALLBACK_INFO_NODE_OBJVAL, &z)) return 0;
  *index = i;
  *action = VNT_CALLBACK_SET;
  c->chosen++;
  return 0;
}

struct Deleted {
  std::multiset<VNTCNT> seqs;
};

void VNTAPI delete_cb(VNTCENVptr, int wherefrom, void *h, VNTCNT seq, void *) {
  EXPECT_EQ(wherefrom, VNT_CALLBACK_MIP_DELETENODE);
  static_cast<Deleted *>(h)->seqs.insert(seq);
}

TEST_F(MipCb, SolveNodeAndDeleteNodeCallbacksKeepTheOptimum) {
  knapsack();
  int solves = 0;
  NodeChoice choice;
  Deleted deleted;
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, solve_cb, &solves), 0);
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, node_cb, &choice), 0);
  ASSERT_EQ(VNTLsetdeletenodecallbackfunc(env, delete_cb, &deleted), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  EXPECT_GT(solves, 0);
  EXPECT_GT(choice.calls, 0);
  EXPECT_GT(choice.chosen, 0);
  EXPECT_EQ(choice.wrong, std::vector<std::string>{});
  // Every numbered node is reported once.
  ASSERT_FALSE(deleted.seqs.empty());
  for (VNTCNT s : deleted.seqs) EXPECT_EQ(deleted.seqs.count(s), 1u) << s;
}

// The end-processing level of the simplex runs (FASTMIP) that the node LPs
// see, read by a solve callback that leaves the solve to the search.
int VNTAPI level_cb(VNTCENVptr env, void *, int, void *h, int *action) {
  VNTINT v = -1;
  if (int st = VNTgetintparam(env, VNT_PARAM_FASTMIP, &v)) return st;
  static_cast<std::set<VNTINT> *>(h)->insert(v);
  *action = VNT_CALLBACK_DEFAULT;
  return 0;
}

TEST_F(MipCb, NodeLpsRunWithTheSearchEndLevelAndTheUserValueComesBack) {
  struct level_case {
    const char *name;
    int emphasis, node_conflicts;
    VNTINT expected;
  } cases[] = {
      {"default", 0, 0, 2},
      {"hidden 2140 at -1", 0, -1, 3},
      {"numerical emphasis", 1, 0, 0},
  };
  for (const level_case &c : cases) {
    SCOPED_TRACE(c.name);
    knapsack();
    std::set<VNTINT> seen;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NUMERICALEMPHASIS, c.emphasis), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_NODE_CONFLICTS, c.node_conflicts), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, 1), 0);
    ASSERT_EQ(VNTsetsolvecallbackfunc(env, level_cb, &seen), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetsolvecallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6);
    EXPECT_EQ(seen, std::set<VNTINT>{c.expected});
    VNTINT after = -1;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_FASTMIP, &after), 0);
    EXPECT_EQ(after, 1);
    VNTfreeprob(env, &lp);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NUMERICALEMPHASIS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_NODE_CONFLICTS, 0), 0);
}

// The dual pricing the node LPs run with, read by a solve callback: with
// automatic pricing (0) the search chooses among the dual node-LP settings
// (pricing 5, 6, 4 or 2; with no measurement yet the first, 5) after the
// first node; a pricing the caller fixed stays. The caller's value comes
// back after the solve either way.
int VNTAPI pricing_cb(VNTCENVptr env, void *, int, void *h, int *action) {
  VNTINT v = -1;
  if (int st = VNTgetintparam(env, VNT_PARAM_DPRIIND, &v)) return st;
  static_cast<std::set<VNTINT> *>(h)->insert(v);
  *action = VNT_CALLBACK_DEFAULT;
  return 0;
}

TEST_F(MipCb, NodeLpsChooseAmongTheDualPricingSettings) {
  const std::set<VNTINT> settings{5, 6, 4, 2};
  for (VNTINT caller : {0, 1}) {
    SCOPED_TRACE(caller);
    knapsack();
    std::set<VNTINT> seen;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, caller), 0);
    ASSERT_EQ(VNTsetsolvecallbackfunc(env, pricing_cb, &seen), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetsolvecallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6);
    ASSERT_GT(VNTgetnodecnt(env, lp), 1);
    if (caller == 0) {
      int chosen = 0;
      for (VNTINT v : seen) chosen += settings.count(v) ? 1 : 0;
      EXPECT_GT(chosen, 0);
      for (VNTINT v : seen) EXPECT_TRUE(v == 0 || settings.count(v)) << v;
    } else {
      EXPECT_EQ(seen, std::set<VNTINT>{1});
    }
    VNTINT after = -1;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_DPRIIND, &after), 0);
    EXPECT_EQ(after, caller);
    VNTfreeprob(env, &lp);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, 0), 0);
}

TEST_F(MipCb, NodeCallbackIndexOutOfRange) {
  knapsack();
  NodeChoice choice;
  choice.pick = 1000000;
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, node_cb, &choice), 0);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_INDEX_RANGE);
}

struct Injection {
  std::vector<double> x;
  double claimed = 0;
  int checkfeas = 1;
  int calls = 0;
};

int VNTAPI heuristic_cb(VNTCENVptr, void *, int wherefrom, void *h, double *obj, double *x, int *checkfeas,
                        int *action) {
  auto *in = static_cast<Injection *>(h);
  EXPECT_EQ(wherefrom, VNT_CALLBACK_MIP_HEURISTIC);
  if (in->calls++ > 0) return 0;
  for (size_t j = 0; j < in->x.size(); ++j) x[j] = in->x[j];
  *obj = in->claimed;
  *checkfeas = in->checkfeas;
  *action = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(MipCb, HeuristicCallbackOffers) {
  knapsack();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  Injection best;
  best.x.resize(10);
  ASSERT_EQ(VNTgetx(env, lp, best.x.data(), 0, 9), 0);
  best.claimed = optimum;
  struct Case {
    const char *what;
    Injection in;
    bool becomes_incumbent;
  };
  Injection infeasible = best;
  for (double &v : infeasible.x) v = 1;  // every item: over the capacity
  infeasible.claimed = 80;
  Injection wrongobj = best;
  wrongobj.claimed = optimum + 50;  // claims more than it has
  wrongobj.checkfeas = 0;
  const Case cases[] = {{"optimal point", best, true}, {"infeasible point", infeasible, false},
                        {"wrong objective", wrongobj, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VNTfreeprob(env, &lp);
    knapsack();
    Injection in = c.in;
    rec = Recorder{};
    ASSERT_EQ(VNTsetheuristiccallbackfunc(env, heuristic_cb, &in), 0);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6);
    const bool seen118 = !rec.wherefrom.empty() && rec.wherefrom.front() == VNT_CALLBACK_MIP_INCUMBENT_USERSOLN;
    EXPECT_EQ(seen118, c.becomes_incumbent);
    if (c.becomes_incumbent) {
      // Shown with its true objective; nothing better comes later.
      EXPECT_NEAR(rec.objs.front(), optimum, 1e-6);
      EXPECT_EQ(rec.calls, 1);
    }
  }
}

// A heuristic callback that forces a column into the node LP and solves it
// leaves the node LP as it was: the search still finds the optimum, which
// does not take that column. The column is forced by its lower bound, or by
// a row x_col >= 1 the callback appends to the node LP.
struct Forcing {
  int col = -1;
  bool by_row = false;
  int calls = 0;
};

int VNTAPI forcing_heuristic(VNTCENVptr env, void *cbdata, int wherefrom, void *h, double *, double *, int *,
                             int *) {
  auto *f = static_cast<Forcing *>(h);
  f->calls++;
  VNTLPptr nodelp = nullptr;
  if (int st = VNTgetcallbacknodelp(env, cbdata, wherefrom, &nodelp)) return st;
  auto *e = const_cast<VNTENVptr>(env);
  const double one = 1;
  if (f->by_row) {
    const char g = 'G';
    const int beg = 0;
    if (int st = VNTaddrows(e, nodelp, 0, 1, 1, &one, &g, &beg, &f->col, &one, nullptr, nullptr)) return st;
  } else {
    const char l = 'L';
    if (int st = VNTchgbds(e, nodelp, 1, &f->col, &l, &one)) return st;
  }
  return VNTdualopt(e, nodelp);
}

TEST_F(MipCb, HeuristicCallbackLeavesTheNodeLpAsItWas) {
  knapsack();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  std::vector<double> x(10);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 9), 0);
  int col = -1;
  for (int j = 0; j < 10 && col < 0; ++j)
    if (x[size_t(j)] < 0.5) col = j;
  ASSERT_GE(col, 0);
  for (bool by_row : {false, true}) {
    SCOPED_TRACE(by_row ? "forced by a row" : "forced by a bound");
    VNTfreeprob(env, &lp);
    knapsack();
    Forcing f;
    f.col = col;
    f.by_row = by_row;
    ASSERT_EQ(VNTsetheuristiccallbackfunc(env, forcing_heuristic, &f), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_GT(f.calls, 0);
    EXPECT_TRUE(optimal());
    EXPECT_NEAR(objval(), optimum, 1e-6);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 9), 0);
    EXPECT_LT(x[size_t(col)], 0.5);
  }
}

// SOS information from an incumbent callback: the set's description, and
// the feasibility of the set at the node's point.
TEST_F(MipCb, SosInformation) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "sos");
  ASSERT_EQ(st, 0);
  // max x0 + 2 x1 + 3 x2 + y, x0 + x1 + x2 + y <= 2.5, SOS1 {x0, x1, x2}, y integer.
  const double obj[4] = {1, 2, 3, 1}, lb[4] = {0, 0, 0, 0}, ub[4] = {1, 1, 1, 3};
  const int beg[4] = {0, 1, 2, 3}, ind[4] = {0, 0, 0, 0};
  const double val[4] = {1, 1, 1, 1};
  double rhs = 2.5;
  char sense = 'L';
  ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
  ASSERT_EQ(VNTaddcols(env, lp, 4, 4, obj, beg, ind, val, lb, ub, nullptr), 0);
  const int yi = 3;
  const char yt = 'I';
  ASSERT_EQ(VNTchgctype(env, lp, 1, &yi, &yt), 0);
  const char type = '1';
  const int sbeg = 0, sind[3] = {0, 1, 2};
  const double swt[3] = {1, 2, 3};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 3, &type, &sbeg, sind, swt, nullptr), 0);
  VNTchgobjsen(env, lp, VNT_MAX);
  std::vector<std::pair<std::string, int>> got;
  rec.incumbent = [&](VNTCENVptr e, void *cbdata, int w, double, double *, int *, int *) {
    if (rec.calls != 1) return 0;
    int n = -1, member = -1, size = -1, feas = -1;
    char t = 0;
    double wt = 0;
    got.emplace_back("count", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_NUM, &n) || n != 1);
    got.emplace_back("type", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_TYPE, &t) || t != '1');
    got.emplace_back("size", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_SIZE, &size) || size != 3);
    got.emplace_back("member",
                     VNTgetcallbacksosinfo(e, cbdata, w, 0, 2, VNT_CALLBACK_INFO_SOS_MEMBER_INDEX, &member) || member != 2);
    got.emplace_back("weight",
                     VNTgetcallbacksosinfo(e, cbdata, w, 0, 1, VNT_CALLBACK_INFO_SOS_MEMBER_REFVAL, &wt) || wt != 2);
    got.emplace_back("feasible",
                     VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, VNT_CALLBACK_INFO_SOS_IS_FEASIBLE, &feas) || feas != 1);
    got.emplace_back("member 3", VNTgetcallbacksosinfo(e, cbdata, w, 0, 3, VNT_CALLBACK_INFO_SOS_MEMBER_INDEX, &member));
    got.emplace_back("set 1", VNTgetcallbacksosinfo(e, cbdata, w, 1, 0, VNT_CALLBACK_INFO_SOS_SIZE, &size));
    got.emplace_back("code 243", VNTgetcallbacksosinfo(e, cbdata, w, 0, 0, 243, &size));
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal());
  EXPECT_NEAR(objval(), 3 + 1, 1e-6);  // x2 = 1, y = 1
  const std::vector<std::pair<std::string, int>> want{
      {"count", 0},  {"type", 0},     {"size", 0},
      {"member", 0}, {"weight", 0},   {"feasible", 0},
      {"member 3", VNTERR_INDEX_RANGE}, {"set 1", VNTERR_INDEX_RANGE}, {"code 243", VNTERR_BAD_ARGUMENT},
  };
  EXPECT_EQ(got, want);
}

// Indicator information from an incumbent callback on a model whose
// indicators say z_i = 0 => y_i <= 0; at an incumbent every one holds.
TEST_F(MipCb, IndicatorInformation) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "ind");
  ASSERT_EQ(st, 0);
  // Columns z0..z2 binary, y0..y2 in [0, 10]; max sum y - (4, 5, 6) z,
  // y0 + y1 + y2 <= 15, z0 + z1 + z2 <= 2.
  const double obj[6] = {-4, -5, -6, 1, 1, 1}, lb[6] = {0, 0, 0, 0, 0, 0}, ub[6] = {1, 1, 1, 10, 10, 10};
  const int beg[6] = {0, 1, 2, 3, 4, 5}, ind[6] = {1, 1, 1, 0, 0, 0};
  const double val[6] = {1, 1, 1, 1, 1, 1};
  const double rhs[2] = {15, 2};
  const char sense[2] = {'L', 'L'};
  ASSERT_EQ(VNTnewrows(env, lp, 2, rhs, sense, nullptr, nullptr), 0);
  ASSERT_EQ(VNTaddcols(env, lp, 6, 6, obj, beg, ind, val, lb, ub, nullptr), 0);
  const int zi[3] = {0, 1, 2};
  const char zt[3] = {'B', 'B', 'B'};
  ASSERT_EQ(VNTchgctype(env, lp, 3, zi, zt), 0);
  for (int i = 0; i < 3; ++i) {
    const int y = 3 + i;
    const double one = 1;
    ASSERT_EQ(VNTaddindconstr(env, lp, i, 1, 1, 0.0, 'L', &y, &one, nullptr), 0);
  }
  VNTchgobjsen(env, lp, VNT_MAX);
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
  std::vector<std::string> wrong;
  int count = -1;
  rec.incumbent = [&](VNTCENVptr e, void *cbdata, int w, double, double *, int *, int *) {
    if (VNTgetcallbackindicatorinfo(e, cbdata, w, 0, VNT_CALLBACK_INFO_IC_NUM, &count)) wrong.push_back("count");
    for (int i = 0; i < count; ++i) {
      int zc = -1, yc = -1, compl_ = -1, feas = -1;
      char sn = 0;
      double r = -1;
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_IMPLYING_VAR, &zc) || zc < 0)
        wrong.push_back("implying");
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_IMPLIED_VAR, &yc) || yc < 0)
        wrong.push_back("implied");
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_SENSE, &sn) || sn != 'L')
        wrong.push_back("sense");
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_COMPL, &compl_) || compl_ != 1)
        wrong.push_back("complemented");
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_RHS, &r) || std::fabs(r) > 1e-9)
        wrong.push_back("rhs");
      if (VNTgetcallbackindicatorinfo(e, cbdata, w, i, VNT_CALLBACK_INFO_IC_IS_FEASIBLE, &feas) || feas != 1)
        wrong.push_back("feasible");
    }
    if (VNTgetcallbackindicatorinfo(e, cbdata, w, count, VNT_CALLBACK_INFO_IC_RHS, &count) != VNTERR_INDEX_RANGE)
      wrong.push_back("index past the end");
    if (VNTgetcallbackindicatorinfo(e, cbdata, VNT_CALLBACK_MIP_SOLVE, 0, VNT_CALLBACK_INFO_IC_NUM, &count) !=
        VNTERR_BAD_ARGUMENT)
      wrong.push_back("solve callback");
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  const int mst = VNTmipopt(env, lp);
  if (mst == VNTERR_NOT_FOR_MIP) GTEST_SKIP() << "the search does not take indicator constraints yet (1017)";
  ASSERT_EQ(mst, 0);
  EXPECT_TRUE(optimal());
  EXPECT_NEAR(objval(), 15 - 9, 1e-6);  // z0 = z1 = 1, y0 + y1 = 15
  EXPECT_GT(rec.calls, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

// Callback data outside its callback answers nothing.
TEST_F(MipCb, StaleCallbackDataIsRefused) {
  knapsack();
  void *kept = nullptr;
  rec.incumbent = [&](VNTCENVptr, void *cbdata, int, double, double *, int *, int *) {
    kept = cbdata;
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_NE(kept, nullptr);
  double x[10];
  EXPECT_EQ(VNTgetcallbacknodex(env, kept, VNT_CALLBACK_MIP_INCUMBENT_NODESOLN, x, 0, 9), VNTERR_NOT_MIP);
}

// ---- progress queries from the control callbacks --------------------------------------

// What VNTgetcallbackinfo answers in each control callback: the incumbent
// as the user's sense gives it, with its presence, the node count, the
// user's problem; an LP information code is refused.
struct InfoProbe {
  VNTLPptr lp = nullptr;
  std::set<int> where;
  std::vector<std::string> wrong;
  long long lastnodes = -1;
  void check(VNTCENVptr env, void *cbdata, int w) {
    where.insert(w);
    const std::string at = std::to_string(w) + ": ";
    double z = 0, b = 0;
    int feas = -1;
    VNTCNT n = -1;
    void *user = nullptr;
    if (VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_BEST_INTEGER, &z) ||
        VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_BEST_REMAINING, &b) ||
        VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_MIP_FEAS, &feas) ||
        VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_NODE_COUNT_LONG, &n) ||
        VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_USER_PROBLEM, &user)) {
      wrong.push_back(at + "a served code failed");
      return;
    }
    // A maximisation: no incumbent reads -1e75, the bound lies above it.
    if (feas == 0 && z != -1e75) wrong.push_back(at + "incumbent without MIP_FEAS");
    if (feas == 1 && !(z > -1e74 && b >= z - 1e-6)) wrong.push_back(at + "incumbent above the bound");
    if (n < lastnodes) wrong.push_back(at + "node count went back");
    lastnodes = n;
    if (user != lp) wrong.push_back(at + "user problem");
    double pobj = 0;
    if (VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_PRIMAL_OBJ, &pobj) != VNTERR_BAD_ARGUMENT)
      wrong.push_back(at + "LP code served");
    if (VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_MIP_FEAS, nullptr) != VNTERR_NULL_POINTER)
      wrong.push_back(at + "null output");
  }
};

int VNTAPI info_incumbent(VNTCENVptr env, void *cbdata, int w, void *h, double, double *, int *, int *) {
  static_cast<InfoProbe *>(h)->check(env, cbdata, w);
  return 0;
}
int VNTAPI info_solve(VNTCENVptr env, void *cbdata, int w, void *h, int *) {
  static_cast<InfoProbe *>(h)->check(env, cbdata, w);
  return 0;
}
int VNTAPI info_node(VNTCENVptr env, void *cbdata, int w, void *h, VNTCNT *, int *) {
  static_cast<InfoProbe *>(h)->check(env, cbdata, w);
  return 0;
}
int VNTAPI info_heuristic(VNTCENVptr env, void *cbdata, int w, void *h, double *, double *, int *, int *) {
  static_cast<InfoProbe *>(h)->check(env, cbdata, w);
  return 0;
}
int VNTAPI info_branch(VNTCENVptr env, void *cbdata, int w, void *h, int, int, int, int, const double *, const int *,
                       const int *, const char *, const int *, int *) {
  static_cast<InfoProbe *>(h)->check(env, cbdata, w);
  return 0;
}

TEST_F(MipCb, ControlCallbacksAnswerTheProgressCodes) {
  knapsack();
  InfoProbe p;
  p.lp = lp;
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, info_incumbent, &p), 0);
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, info_solve, &p), 0);
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, info_node, &p), 0);
  ASSERT_EQ(VNTsetheuristiccallbackfunc(env, info_heuristic, &p), 0);
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, info_branch, &p), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  const std::set<int> want{VNT_CALLBACK_MIP_BRANCH, VNT_CALLBACK_MIP_NODE, VNT_CALLBACK_MIP_HEURISTIC,
                           VNT_CALLBACK_MIP_SOLVE, VNT_CALLBACK_MIP_INCUMBENT_NODESOLN};
  EXPECT_EQ(p.where, want);
  EXPECT_EQ(p.wrong, std::vector<std::string>{});
}

// ---- unbounded node LP -------------------------------------------------------------------

// A heuristic callback frees the bound of the continuous column y of the
// node LP, which makes it unbounded; the node query then answers the
// direction, scaled so that its largest entry is 1e20, in either space.
struct RayProbe {
  int col = -1, calls = 0, unbounded = 0;
  std::vector<std::string> wrong;
};

int VNTAPI ray_heuristic(VNTCENVptr env, void *cbdata, int w, void *h, double *, double *, int *, int *) {
  auto *p = static_cast<RayProbe *>(h);
  if (p->calls++ > 0) return 0;
  VNTLPptr nodelp = nullptr;
  if (int st = VNTgetcallbacknodelp(env, cbdata, w, &nodelp)) return st;
  const char u = 'U';
  const double inf = VNT_INFBOUND;
  if (int st = VNTchgbds(const_cast<VNTENVptr>(env), nodelp, 1, &p->col, &u, &inf)) return st;
  if (int st = VNTprimopt(const_cast<VNTENVptr>(env), nodelp)) return st;
  if (VNTgetstat(env, nodelp) != VNT_STAT_UNBOUNDED) return 0;
  ++p->unbounded;
  const int n = VNTgetnumcols(env, nodelp);
  std::vector<double> d(static_cast<size_t>(n));
  if (int st = VNTgetcallbacknodex(env, cbdata, w, d.data(), 0, n - 1)) {
    p->wrong.push_back("query status " + std::to_string(st));
    return 0;
  }
  double big = 0;
  for (double v : d) big = std::max(big, std::fabs(v));
  if (std::fabs(big - 1e20) > 1e8) p->wrong.push_back("largest entry " + std::to_string(big));
  if (!(d[size_t(p->col)] > 0)) p->wrong.push_back("y does not grow along the direction");
  return 0;
}

TEST_F(MipCb, UnboundedNodeLpAnswersTheScaledRay) {
  for (int redlp : {1, 0}) {
    SCOPED_TRACE(redlp);
    if (lp) VNTfreeprob(env, &lp);
    knapsack();
    VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp);
    // y: profit 1, coefficient -3 in the knapsack row, at most 4.
    const double obj = 1, lb = 0, ub = 4, coef = -3;
    const int beg = 0, ind = 0;
    ASSERT_EQ(VNTaddcols(env, lp, 1, 1, &obj, &beg, &ind, &coef, &lb, &ub, nullptr), 0);
    RayProbe p;
    p.col = 10;
    ASSERT_EQ(VNTsetheuristiccallbackfunc(env, ray_heuristic, &p), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_EQ(p.unbounded, 1);
    EXPECT_EQ(p.wrong, std::vector<std::string>{});
  }
}

// ---- progress callbacks (wherefrom 101) ----------------------------------------------

// What the informational and MIP callbacks saw at the search's stop tests.
struct Progress {
  std::vector<int> infowhere, mipwhere;
  std::vector<int64_t> nodes;
  std::vector<double> bestint, bound;
  int feas_seen = 0, handle17 = 0, ncols = 0, mipnodex = -1;
  // Node and incumbent queries from the informational callback: only the
  // incumbent answers there, matching the best integer reported.
  std::set<int> infonodex;
  std::vector<std::string> infoinc;
  int stop_after = -1;  // the informational callback asks to stop at this call
};

// Both record the calls of the stop tests only (root probing calls them at
// its own wherefrom before).
int VNTAPI info_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h) {
  auto *p = static_cast<Progress *>(h);
  if (wherefrom == VNT_CALLBACK_MIP_PROBE) return 0;
  p->infowhere.push_back(wherefrom);
  int64_t n = -1;
  double z = 0, b = 0;
  int feas = -1;
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_NODE_COUNT_LONG, &n), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_INTEGER, &z), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_REMAINING, &b), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_FEAS, &feas), 0);
  p->nodes.push_back(n);
  p->bestint.push_back(z);
  p->bound.push_back(b);
  p->feas_seen += feas;
  // From the informational callback the user's problem is not served, and
  // the condition statistics are not collected.
  VNTLPptr user = nullptr;
  p->handle17 = VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_USER_PROBLEM, &user);
  double kappa = 0;
  EXPECT_EQ(VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_KAPPA_MAX, &kappa), VNTERR_NO_KAPPASTATS);
  double x[10];
  p->infonodex.insert(VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 9));
  const int ist = VNTgetcallbackincumbent(env, cbdata, wherefrom, x, 0, 9);
  if (feas == 0 && ist != VNTERR_NO_SOLN) p->infoinc.push_back("no incumbent: " + std::to_string(ist));
  if (feas == 1) {
    double v = 0;
    const double pr[10] = {12, 11, 9, 8, 7, 6, 5, 4, 3, 2};
    for (int j = 0; j < 10; ++j) v += pr[j] * x[j];
    if (ist != 0 || std::fabs(v - z) > 1e-6) p->infoinc.push_back("incumbent: " + std::to_string(ist));
  }
  return p->stop_after >= 0 && int(p->infowhere.size()) > p->stop_after ? 1 : 0;
}

int VNTAPI mip101_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h) {
  auto *p = static_cast<Progress *>(h);
  if (wherefrom == VNT_CALLBACK_MIP_PROBE) return 0;
  p->mipwhere.push_back(wherefrom);
  if (wherefrom == VNT_CALLBACK_MIP) {
    // The MIP callback is a control callback here: the node queries answer.
    double x[10];
    int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 9);
    if (p->mipnodex != 0) p->mipnodex = st;
  }
  return 0;
}

TEST_F(MipCb, InformationalAndMipCallbacksFollowTheSearch) {
  knapsack();
  // A continuous column with a cost (fixed at 0) takes away the step of the
  // objective values, which would close the tree as soon as the incumbent
  // is found, before a stop test sees it.
  const double c = 0.5, zero = 0.0;
  const int none = 0;
  ASSERT_EQ(VNTaddcols(env, lp, 1, 0, &c, &none, nullptr, nullptr, &zero, &zero, nullptr), 0);
  Progress pr;
  ASSERT_EQ(VNTsetinfocallbackfunc(env, info_cb, &pr), 0);
  ASSERT_EQ(VNTsetmipcallbackfunc(env, mip101_cb, &pr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  ASSERT_GE(pr.infowhere.size(), 3u);
  for (int w : pr.infowhere) EXPECT_EQ(w, VNT_CALLBACK_MIP);
  // The MIP callback runs at every stop test, before the informational one.
  EXPECT_GE(std::count(pr.mipwhere.begin(), pr.mipwhere.end(), VNT_CALLBACK_MIP), long(pr.infowhere.size()));
  EXPECT_EQ(pr.mipnodex, 0);
  EXPECT_EQ(pr.handle17, VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(pr.infonodex, std::set<int>{VNTERR_IN_INFOCALLBACK});
  EXPECT_EQ(pr.infoinc, std::vector<std::string>{});
  // Progress: the node count never falls and reaches the search's; for this
  // maximisation the best integer rises and the bound stays above it.
  for (size_t k = 1; k < pr.nodes.size(); ++k) {
    EXPECT_GE(pr.nodes[k], pr.nodes[k - 1]);
    EXPECT_GE(pr.bestint[k], pr.bestint[k - 1]);
  }
  EXPECT_LE(pr.nodes.back(), VNTgetnodecnt(env, lp));
  EXPECT_GT(pr.nodes.back(), 0);
  EXPECT_EQ(pr.bestint.front() == -1e75 || pr.bestint.front() <= optimum + 1e-6, true);
  for (size_t k = 0; k < pr.bound.size(); ++k) EXPECT_GE(pr.bound[k], pr.bestint[k] - 1e-6) << k;
  EXPECT_GT(pr.feas_seen, 0);
  EXPECT_LE(pr.bestint.back(), optimum + 1e-6);
  // Without callbacks the same search: the callbacks do not change it.
  const int nodes = VNTgetnodecnt(env, lp);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetmipcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetnodecnt(env, lp), nodes);
}

TEST_F(MipCb, InformationalCallbackStopsTheSearch) {
  knapsack();
  Progress pr;
  pr.stop_after = 2;
  ASSERT_EQ(VNTsetinfocallbackfunc(env, info_cb, &pr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_ABORT_FEAS || stat == VNTMIP_ABORT_INFEAS) << stat;
  EXPECT_EQ(pr.infowhere.size(), 3u);
}

// ---- branch constraints of the proposed children ----------------------------------

struct BranchRows {
  std::vector<int> status;  // per case, the first call's statuses
  int calls = 0, cuts = -1, nz = -1, surplus = 0, lsurplus = 0, nodecnt = 0;
  void *kept = nullptr;
};

int VNTAPI rows_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int, int, int nodecnt, int,
                          const double *, const int *, const int *, const char *, const int *, int *action) {
  auto *b = static_cast<BranchRows *>(h);
  *action = VNT_CALLBACK_DEFAULT;
  if (b->calls++ > 0) return 0;
  b->kept = cbdata;
  b->nodecnt = nodecnt;
  int cuts = -1, nz = -1, surplus = 0, beg[4], ind[8];
  double rhs[4], val[8];
  char sense[4];
  // Proposed children branch on bounds: no rows, the whole space left.
  b->status.push_back(
      VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, rhs, sense, beg, ind, val, 8, &surplus));
  b->cuts = cuts, b->nz = nz, b->surplus = surplus;
  VNTLONG lnz = -1, lbeg[4], lspace = 5, lsur = 0;
  b->status.push_back(
      VNTLgetcallbackbranchconstraints(env, cbdata, wherefrom, nodecnt - 1, &cuts, &lnz, rhs, sense, lbeg, ind, val,
                                       lspace, &lsur));
  b->lsurplus = int(lsur);
  // The size query and the refusals.
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, 0, &surplus));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, nodecnt, &cuts, &nz, rhs, sense, beg,
                                                      ind, val, 8, &surplus));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, -1, &cuts, &nz, rhs, sense, beg, ind,
                                                      val, 8, &surplus));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, rhs, sense, beg, ind,
                                                      val, -1, &surplus));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, rhs, sense, beg, ind,
                                                      val, 8, nullptr));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, rhs, sense, nullptr,
                                                      nullptr, nullptr, 8, &surplus));
  b->status.push_back(VNTgetcallbackbranchconstraints(env, cbdata, VNT_CALLBACK_MIP_NODE, 0, &cuts, &nz, rhs, sense,
                                                      beg, ind, val, 8, &surplus));
  b->status.push_back(VNTSgetcallbackbranchconstraints(env, cbdata, wherefrom, 0, &cuts, &nz, rhs, sense, beg, ind,
                                                       val, 8, &surplus));
  return 0;
}

TEST_F(MipCb, BranchConstraintsOfTheProposedChildren) {
  knapsack();
  BranchRows b;
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, rows_branch_cb, &b), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  ASSERT_GT(b.calls, 0);
  EXPECT_EQ(b.nodecnt, 2);
  const std::vector<int> want{0,
                              0,
                              0,
                              VNTERR_BAD_ARGUMENT,
                              VNTERR_BAD_ARGUMENT,
                              VNTERR_BAD_ARGUMENT,
                              VNTERR_NULL_POINTER,
                              VNTERR_NULL_POINTER,
                              VNTERR_BAD_ARGUMENT,
                              0};
  EXPECT_EQ(b.status, want);
  EXPECT_EQ(b.cuts, 0);
  EXPECT_EQ(b.nz, 0);
  EXPECT_EQ(b.surplus, 8);
  EXPECT_EQ(b.lsurplus, 5);
  // Outside its callback the data answers nothing.
  int cuts = 0, nz = 0, surplus = 0;
  EXPECT_EQ(VNTgetcallbackbranchconstraints(env, b.kept, VNT_CALLBACK_MIP_BRANCH, 0, &cuts, &nz, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, 0, &surplus),
            VNTERR_NOT_MIP);
}

// Children of tableau-row disjunctions (hidden 2086 -1) carry branching
// rows: the query returns them as the search made them (the down side may
// be the column's own branch; where both sides are rows they mirror).
struct RowChildren {
  int calls = 0, withrows = 0, sizequery = -1, sizesurplus = 0, pairs = 0, mismatch = 0;
};

int VNTAPI disj_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int, int, int nodecnt, int,
                          const double *, const int *, const int *, const char *, const int *, int *action) {
  auto *r = static_cast<RowChildren *>(h);
  *action = VNT_CALLBACK_DEFAULT;
  ++r->calls;
  struct Row {
    int cuts = 0, nz = 0;
    std::vector<int> beg = std::vector<int>(4), ind = std::vector<int>(64);
    std::vector<double> val = std::vector<double>(64), rhs = std::vector<double>(4);
    std::vector<char> sense = std::vector<char>(4);
  } c[2];
  for (int k = 0; k < nodecnt && k < 2; ++k) {
    int surplus = 0;
    const int st = VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, k, &c[k].cuts, &c[k].nz, c[k].rhs.data(),
                                                   c[k].sense.data(), c[k].beg.data(), c[k].ind.data(),
                                                   c[k].val.data(), 64, &surplus);
    if (st != 0 || surplus != 64 - c[k].nz) ++r->mismatch;
    if (c[k].cuts == 0) continue;
    ++r->withrows;
    if (r->sizequery < 0) {
      // The size query: 1207 with the shortfall, nothing else written.
      int cuts = 0, nz = -1;
      r->sizequery = VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, k, &cuts, &nz, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, 0, &r->sizesurplus);
      if (cuts != c[k].cuts || -r->sizesurplus != c[k].nz) ++r->mismatch;
    }
  }
  // Each row is one side of the disjunction: sense 'L', coefficients +-1,
  // an integral right-hand side; both sides made as rows mirror each other.
  for (int k = 0; k < nodecnt && k < 2; ++k) {
    if (c[k].cuts != 1) continue;
    bool ok = c[k].sense[0] == 'L' && c[k].nz > 0 && c[k].rhs[0] == std::nearbyint(c[k].rhs[0]);
    for (int i = 0; ok && i < c[k].nz; ++i) ok = std::fabs(c[k].val[size_t(i)]) == 1.0;
    if (!ok) ++r->mismatch;
  }
  if (nodecnt == 2 && c[0].cuts == 1 && c[1].cuts == 1) {
    ++r->pairs;
    bool same = c[0].nz == c[1].nz && std::fabs(c[1].rhs[0] + c[0].rhs[0] + 1) < 1e-9;
    for (int i = 0; same && i < c[0].nz; ++i)
      same = c[0].ind[size_t(i)] == c[1].ind[size_t(i)] && c[0].val[size_t(i)] == -c[1].val[size_t(i)];
    if (!same) ++r->mismatch;
  }
  return 0;
}

TEST_F(MipCb, BranchConstraintsOfDisjunctionChildren) {
  knapsack();
  ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, -1), 0);
  RowChildren r;
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, disj_branch_cb, &r), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  ASSERT_GT(r.calls, 0);
  EXPECT_GT(r.withrows, 0);
  EXPECT_EQ(r.mismatch, 0);
  EXPECT_EQ(r.sizequery, VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LT(r.sizesurplus, 0);
}

// A branch callback that puts its own variable branching (the most
// fractional integer column, by bounds) in place of the search's children wherever
// they carry branching rows. The callback's children take the node numbers
// of the replaced ones; they must not inherit the rows of a disjunction
// they do not state, or the two children together leave out points of the
// node (and with them, possibly, the optimum).
struct ReplaceRowChildren {
  int replaced = 0, errors = 0;
};

int VNTAPI replace_row_children_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *h, int, int, int nodecnt, int,
                                   const double *, const int *, const int *, const char *, const int *, int *action) {
  auto *r = static_cast<ReplaceRowChildren *>(h);
  *action = VNT_CALLBACK_DEFAULT;
  int rows = 0;
  for (int k = 0; k < nodecnt; ++k) {
    int cuts = 0, nz = 0, surplus = 0;
    VNTgetcallbackbranchconstraints(env, cbdata, wherefrom, k, &cuts, &nz, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, &surplus);
    rows += cuts;
  }
  if (rows == 0) return 0;
  VNTLPptr nodelp = nullptr;
  if (VNTgetcallbacknodelp(env, cbdata, wherefrom, &nodelp)) return ++r->errors, 0;
  const int n = VNTgetnumcols(env, nodelp);
  std::vector<double> x(static_cast<size_t>(n));
  std::string ctype(static_cast<size_t>(n), 'C');
  double obj = 0;
  if (VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, n - 1) ||
      VNTgetcallbackctype(env, cbdata, wherefrom, ctype.data(), 0, n - 1) ||
      VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &obj))
    return ++r->errors, 0;
  int best = -1;
  double frac = 1e-6;
  for (int j = 0; j < n; ++j) {
    if (ctype[size_t(j)] == 'C') continue;
    const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
    if (std::min(f, 1 - f) > frac) frac = std::min(f, 1 - f), best = j;
  }
  if (best < 0) return 0;
  const int down = int(std::floor(x[size_t(best)])), up = down + 1;
  if (VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, "U", &down, nullptr, nullptr) ||
      VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, "L", &up, nullptr, nullptr))
    return ++r->errors, 0;
  ++r->replaced;
  *action = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(MipCb, BranchingInPlaceOfDisjunctionChildrenKeepsTheOptimum) {
  knapsack();
  ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, -1), 0);
  ReplaceRowChildren r;
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, replace_row_children_cb, &r), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  EXPECT_GT(r.replaced, 0);
  EXPECT_EQ(r.errors, 0);
}

// ---- MIPLIB ------------------------------------------------------------------------

// A model, one of its binaries, and the optimum with that binary at 0.
struct RefusedPointsCase {
  const char *name, *col;
  double fixed;
};

class MipCbMiplib : public MipCb {
 protected:
  void expect_refused_points_keep_their_nodes_open(const RefusedPointsCase &c);
  void expect_branched_nodes_below_the_incumbent(const char *name, int threads);
  bool read(const std::string &name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return false;
    file = dir + "/miplib/" + name + ".mps";
    if (!std::filesystem::exists(file)) return false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) optimum = r.optimum();
    int st = 0;
    lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    VNTsetintparam(env, VNT_PARAM_PREIND, 1);
    VNTsetintparam(env, VNT_PARAM_CUTPASS, 0);
    VNTsetintparam(env, VNT_PARAM_HEURFREQ, 0);
    return true;
  }
  // x feasible for the model as read: bounds, integrality, rows.
  void expect_feasible(VNTLPptr model, const double *x) {
    const int n = VNTgetnumcols(env, model), m = VNTgetnumrows(env, model);
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n)), act(static_cast<size_t>(m), 0.0),
        rhs(static_cast<size_t>(m));
    std::string t(size_t(n), 'C'), sense(size_t(m), 'L');
    VNTgetlb(env, model, lb.data(), 0, n - 1);
    VNTgetub(env, model, ub.data(), 0, n - 1);
    VNTgetctype(env, model, t.data(), 0, n - 1);
    VNTgetrhs(env, model, rhs.data(), 0, m - 1);
    VNTgetsense(env, model, sense.data(), 0, m - 1);
    for (int j = 0; j < n; ++j) {
      EXPECT_GE(x[j], lb[size_t(j)] - 1e-6) << j;
      EXPECT_LE(x[j], ub[size_t(j)] + 1e-6) << j;
      if (t[size_t(j)] != 'C') {
        EXPECT_NEAR(x[j], std::nearbyint(x[j]), 1e-5) << j;
      }
      int nz = 0, beg = 0, surplus = 0;
      VNTgetcols(env, model, &nz, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus));
      std::vector<double> val(size_t(-surplus));
      VNTgetcols(env, model, &nz, &beg, ind.data(), val.data(), int(ind.size()), &surplus, j, j);
      for (int k = 0; k < nz; ++k) act[size_t(ind[size_t(k)])] += val[size_t(k)] * x[j];
    }
    for (int i = 0; i < m; ++i) {
      const double a = act[size_t(i)], b = rhs[size_t(i)];
      const char sn = sense[size_t(i)];
      EXPECT_TRUE((sn == 'L' && a <= b + 1e-6) || (sn == 'G' && a >= b - 1e-6) || (sn == 'E' && std::fabs(a - b) <= 1e-6))
          << i;
    }
  }
  std::string file;
};

// Searches of several MIPLIB models that take minutes under the sanitizers;
// they run with the data suites, and a small model or the knapsack of MipCb
// takes the same paths in every build.
class MipCbMiplibSet : public MipCbMiplib {};

// The callback's branchings in place of disjunction children on MIPLIB
// models (no cut passes): the published optimum. (When the callback's
// children kept the replaced children's rows, pp08a ended at 7380 for
// 7350.)
TEST_F(MipCbMiplibSet, BranchingInPlaceOfDisjunctionChildrenKeepsTheOptimum) {
  for (const char *name : {"p0201", "misc03", "pp08a"}) {
    SCOPED_TRACE(name);
    if (lp) VNTfreeprob(env, &lp);
    if (!read(name)) GTEST_SKIP() << "MIPLIB data not found";
    ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, -1), 0);
    ReplaceRowChildren r;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, replace_row_children_cb, &r), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    EXPECT_GT(r.replaced, 0);
    EXPECT_EQ(r.errors, 0);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

// An incumbent callback that refuses every point with one binary at 1 keeps
// the node of each refused point open while an integer column is left to
// split: the search ends at the optimum of the model with that binary fixed
// at 0 (by glpsol), at a point the model accepts with the binary at 0.
// Dual reductions are off (they may remove the points the callback would
// take); presolve on and off; the callback sees the user's columns.
void MipCbMiplib::expect_refused_points_keep_their_nodes_open(const RefusedPointsCase &c) {
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << c.name << " PREIND " << preind);
    if (lp) VNTfreeprob(env, &lp);
    if (!read(c.name)) GTEST_SKIP() << "MIPLIB data not found";
    int k = -1;
    ASSERT_EQ(VNTgetcolindex(env, lp, c.col, &k), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
    rec = Recorder{};
    int refused = 0;
    rec.incumbent = [&](VNTCENVptr, void *, int, double, double *x, int *feas, int *) {
      if (x[k] > 0.5) *feas = 0, ++refused;
      return 0;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), c.fixed, 1e-6 * std::max(1.0, std::fabs(c.fixed)));
    EXPECT_GT(refused, 0);
    std::vector<double> x(static_cast<size_t>(VNTgetnumcols(env, lp)));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    EXPECT_LT(x[size_t(k)], 0.5);
    expect_feasible(lp, x.data());
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

// (Presolve on and off for each model: the first model in every build, the
// others with the data suites.)
TEST_F(MipCbMiplib, RefusedPointsKeepTheirNodesOpen) {
  expect_refused_points_keep_their_nodes_open({"p0033", "C157", 3095});
}

TEST_F(MipCbMiplibSet, RefusedPointsKeepTheirNodesOpen) {
  for (const RefusedPointsCase &c : {RefusedPointsCase{"gr4x6", "Y0", 211.4},
                                     RefusedPointsCase{"egout", "I.001...", 574.56635},
                                     RefusedPointsCase{"l152lav", "CO100002", 4732}}) {
    expect_refused_points_keep_their_nodes_open(c);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

class MipCbMiplibModels : public MipCbMiplib, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipCbMiplibModels, RejectedIncumbentsStillReachTheOptimum) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  rec.incumbent = [&](VNTCENVptr, void *, int, double, double *, int *feas, int *) {
    if (rec.calls <= 2) *feas = 0;
    return 0;
  };
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  EXPECT_GE(rec.calls, 3);
  for (int w : rec.wherefrom)
    EXPECT_TRUE(w == VNT_CALLBACK_MIP_INCUMBENT_NODESOLN || w == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN ||
                w == VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
}

// Points a heuristic finds reach the incumbent callback as 117, node LP
// solutions as 111; with the heuristics at every node both sources show, and
// every improving point the callback saw is one the search kept or beat.
TEST_P(MipCbMiplibModels, HeuristicIncumbentsAreReportedAsHeuristicSolutions) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  VNTsetintparam(env, VNT_PARAM_HEURFREQ, 1);
  VNTsetintparam(env, VNT_PARAM_RINSHEUR, 1);
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  std::string seen;
  for (int w : rec.wherefrom) seen += std::to_string(w) + " ";
  const auto has = [&](int w) { return std::find(rec.wherefrom.begin(), rec.wherefrom.end(), w) != rec.wherefrom.end(); };
  EXPECT_TRUE(has(VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN)) << seen;
  for (int w : rec.wherefrom)
    EXPECT_TRUE(w == VNT_CALLBACK_MIP_INCUMBENT_NODESOLN || w == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN) << seen;
  // The final objective is one the callback was shown.
  const double z = objval();
  EXPECT_TRUE(std::any_of(rec.objs.begin(), rec.objs.end(),
                          [&](double o) { return std::fabs(o - z) <= 1e-6 * std::max(1.0, std::fabs(z)); }))
      << seen;
}

// At a branching node: x within the node bounds and the integer
// feasibility of every column agreeing with x (2 only for a column presolve
// removed, in the original space).
struct NodeCheck {
  int calls = 0, fractional = 0;
  std::vector<std::string> wrong;
};
int VNTAPI nodecheck_branch(VNTCENVptr e, void *cbdata, int w, void *h, int, int, int, int, const double *,
                            const int *, const int *, const char *, const int *, int *) {
  auto *c = static_cast<NodeCheck *>(h);
  if (c->calls++ >= 20) return 0;
  VNTCLPptr space = nullptr;
  if (VNTgetcallbacklp(e, cbdata, w, &space)) return 0;
  const int n = VNTgetnumcols(e, space);
  const size_t sz = static_cast<size_t>(n);
  std::vector<double> x(sz), lb(sz), ub(sz);
  std::vector<int> feas(sz);
  std::string t(sz, 'C');
  if (VNTgetcallbacknodex(e, cbdata, w, x.data(), 0, n - 1) || VNTgetcallbacknodelb(e, cbdata, w, lb.data(), 0, n - 1) ||
      VNTgetcallbacknodeub(e, cbdata, w, ub.data(), 0, n - 1) ||
      VNTgetcallbacknodeintfeas(e, cbdata, w, feas.data(), 0, n - 1) ||
      VNTgetcallbackctype(e, cbdata, w, t.data(), 0, n - 1)) {
    c->wrong.push_back("a query failed");
    return 0;
  }
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    const std::string at = std::to_string(j) + ": ";
    if (feas[k] == VNT_IMPLIED_INTEGER_FEASIBLE) continue;  // removed by presolve: no value to judge
    if (x[k] < lb[k] - 1e-6 || x[k] > ub[k] + 1e-6) c->wrong.push_back(at + "x outside the node bounds");
    const double f = std::fabs(x[k] - std::nearbyint(x[k]));
    if (t[k] == 'C' && feas[k] != VNT_INTEGER_FEASIBLE) c->wrong.push_back(at + "continuous column infeasible");
    if (t[k] != 'C' && f > 1e-4 && feas[k] != VNT_INTEGER_INFEASIBLE) c->wrong.push_back(at + "fraction missed");
    if (t[k] != 'C' && f < 1e-7 && feas[k] != VNT_INTEGER_FEASIBLE) c->wrong.push_back(at + "integral reported");
    if (feas[k] == VNT_INTEGER_INFEASIBLE) c->fractional++;
  }
  return 0;
}

TEST_P(MipCbMiplibModels, NodeQueriesAtBranchingNodesInBothSpaces) {
  for (int redlp : {1, 0}) {
    SCOPED_TRACE(redlp);
    if (lp) VNTfreeprob(env, &lp);
    if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
    VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp);
    // The queries are checked at branching nodes: without root reduced-cost
    // fixing (hidden 2091), which closes p0548 at the root.
    VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0);
    NodeCheck c;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nodecheck_branch, &c), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    EXPECT_GT(c.calls, 0);
    EXPECT_GT(c.fractional, 0);
    EXPECT_EQ(c.wrong, std::vector<std::string>{});
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
  }
}

// Queries in both answer spaces with presolve on.
TEST_P(MipCbMiplibModels, QueriesInBothSpaces) {
  for (int redlp : {1, 0}) {
    SCOPED_TRACE(redlp);
    if (lp) VNTfreeprob(env, &lp);
    if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
    VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp);
    // One presolved space for the whole search: a restart presolves the
    // problem again, and the incumbent carried into the new space answers
    // there, not as the callback saw it.
    VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 0);
    int st = 0;
    VNTLPptr model = VNTcreateprob(env, &st, "model");
    ASSERT_EQ(VNTreadcopyprob(env, model, file.c_str(), nullptr), 0);
    std::vector<double> last;
    double best = 1e75;
    int checked = 0;
    long removed = 0;
    rec = Recorder{};
    rec.incumbent = [&](VNTCENVptr e, void *cbdata, int w, double obj, double *x, int *, int *) {
      VNTCLPptr space = nullptr;
      EXPECT_EQ(VNTgetcallbacklp(e, cbdata, w, &space), 0);
      const int n = VNTgetnumcols(e, space);
      const size_t sz = static_cast<size_t>(n);
      std::vector<double> nx(sz), lb(sz), ub(sz), inc(sz);
      std::vector<int> feas(sz);
      std::string t(size_t(n), 'C');
      EXPECT_EQ(VNTgetcallbacknodex(e, cbdata, w, nx.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetcallbacknodelb(e, cbdata, w, lb.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetcallbacknodeub(e, cbdata, w, ub.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetcallbacknodeintfeas(e, cbdata, w, feas.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetcallbackctype(e, cbdata, w, t.data(), 0, n - 1), 0);
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(nx[size_t(j)], lb[size_t(j)] - 1e-6) << j;
        EXPECT_LE(nx[size_t(j)], ub[size_t(j)] + 1e-6) << j;
        EXPECT_DOUBLE_EQ(nx[size_t(j)], x[j]) << j;
        // The point is integral: nothing is reported infeasible.
        EXPECT_NE(feas[size_t(j)], VNT_INTEGER_INFEASIBLE) << j;
        if (t[size_t(j)] == 'C') {
          EXPECT_EQ(feas[size_t(j)], VNT_INTEGER_FEASIBLE) << j;
        }
      }
      // The incumbent query answers the last accepted incumbent.
      const int ist = VNTgetcallbackincumbent(e, cbdata, w, inc.data(), 0, n - 1);
      if (last.empty()) {
        EXPECT_EQ(ist, VNTERR_NO_SOLN);
      } else {
        EXPECT_EQ(ist, 0);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(inc[size_t(j)], last[size_t(j)], 1e-9) << j;
      }
      if (redlp == 0) {
        EXPECT_EQ(n, VNTgetnumcols(env, model));
        expect_feasible(model, nx.data());
        // Every column presolve removed answers 2, and only those (the
        // reduced problem may also hold columns presolve added).
        std::vector<int> pcstat(sz);
        int prestat = 0;
        EXPECT_EQ(VNTgetprestat(env, lp, &prestat, pcstat.data(), nullptr, nullptr, nullptr), 0);
        removed = std::count_if(pcstat.begin(), pcstat.end(), [](int c) { return c < 0; });
        EXPECT_EQ(std::count(feas.begin(), feas.end(), VNT_IMPLIED_INTEGER_FEASIBLE), removed);
      }
      // Only a better point becomes the incumbent (the callback also sees
      // integral points that do not improve it).
      if (obj < best - 1e-9 * std::max(1.0, std::fabs(best))) {
        last = nx;
        best = obj;
      }
      ++checked;
      return 0;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &rec), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
    EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    EXPECT_GT(checked, 0);
    if (redlp == 0) {
      EXPECT_GT(removed, 0);
    }
    VNTfreeprob(env, &model);
  }
}

// The search branches only nodes that may hold a better solution: a node
// whose own LP value has reached the incumbent, or lies within half an
// objective step of it when every objective term is an integer column with
// an integral coefficient (their greatest common divisor is the step), is
// closed by bound, not split into children that all inherit that value and
// are dropped as they are made. The branch callback sees the node LP's
// objective beside the incumbent of the moment (minimisations).
struct BelowIncumbent {
  double margin = 0;  // half the objective step, 0 without one
  int calls = 0, above = 0;
  std::string first;
};

// The objective step of the model as read: the greatest common divisor of
// the objective coefficients, or 0 when a continuous column or a fractional
// coefficient is in the objective.
double objective_step(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> c(static_cast<size_t>(n));
  std::string t(size_t(n), 'C');
  if (VNTgetobj(env, lp, c.data(), 0, n - 1) || VNTgetctype(env, lp, t.data(), 0, n - 1)) return 0;
  long long g = 0;
  for (int j = 0; j < n; ++j) {
    const double v = std::fabs(c[size_t(j)]);
    if (v == 0) continue;
    if (t[size_t(j)] == 'C' || v != std::floor(v) || v > 1e9) return 0;
    g = std::gcd(g, static_cast<long long>(v));
  }
  return double(g);
}
int VNTAPI below_branch(VNTCENVptr e, void *cbdata, int w, void *h, int, int, int, int, const double *, const int *,
                        const int *, const char *, const int *, int *) {
  auto *c = static_cast<BelowIncumbent *>(h);
  c->calls++;
  int feas = 0;
  double inc = 0, z = 0;
  if (VNTgetcallbackinfo(e, cbdata, w, VNT_CALLBACK_INFO_MIP_FEAS, &feas) ||
      VNTgetcallbackinfo(e, cbdata, w, VNT_CALLBACK_INFO_BEST_INTEGER, &inc) ||
      VNTgetcallbacknodeobjval(e, cbdata, w, &z)) {
    if (c->first.empty()) c->first = "a query failed";
    c->above++;
  } else if (feas == 1 && z >= inc - c->margin) {
    if (c->first.empty()) c->first = "node LP " + std::to_string(z) + " at incumbent " + std::to_string(inc);
    c->above++;
  }
  return 0;
}

void MipCbMiplib::expect_branched_nodes_below_the_incumbent(const char *name, int threads) {
  SCOPED_TRACE(testing::Message() << name << " threads " << threads);
  if (lp) VNTfreeprob(env, &lp);
  if (!read(name)) GTEST_SKIP() << "MIPLIB data not found: " << name;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  BelowIncumbent b;
  b.margin = 0.5 * objective_step(env, lp);
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, below_branch, &b), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  // Optimal within the default relative gap, never better than the optimum.
  const double scale = std::max(1.0, std::fabs(optimum));
  EXPECT_GE(objval(), optimum - 1e-6 * scale);
  EXPECT_LE(objval(), optimum + 1e-4 * scale);
  std::vector<double> x(static_cast<size_t>(VNTgetnumcols(env, lp)));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
  expect_feasible(lp, x.data());
  EXPECT_GT(b.calls, 0);
  EXPECT_EQ(b.above, 0) << "of " << b.calls << " branchings; first: " << b.first;
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// stein27 on one and four threads in every build; the larger models with the
// data suites.
TEST_F(MipCbMiplib, BranchedNodesLieBelowTheIncumbent) {
  for (const int threads : {1, 4}) {
    expect_branched_nodes_below_the_incumbent("stein27", threads);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

TEST_F(MipCbMiplibSet, BranchedNodesLieBelowTheIncumbent) {
  for (const auto &[name, threads] : {std::pair<const char *, int>{"pp08aCUTS", 1}, {"dcmulti", 1}, {"pp08aCUTS", 4}}) {
    expect_branched_nodes_below_the_incumbent(name, threads);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

// The acceptance's check of candidates on the problem before presolve
// (hidden parameter 2087) maps each candidate over all original columns.
TEST_P(MipCbMiplibModels, OriginalModelCheckOfCandidates) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  ASSERT_EQ(VNTsetintparam(env, PRM_CHECK_ORIGINAL, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
}

// With four threads set the search takes them (a control callback alone
// would keep it on one), the control callbacks never overlap (one callback
// lock across the workers) and the search still ends at the optimum. The
// ThreadSanitizer stage runs this program too.
struct Serial {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0}, calls{0};
  std::mutex m;
  std::set<int> threads, counts;
  void enter(VNTCENVptr env, void *cbdata, int w) {
    if (inside.fetch_add(1) != 0) overlaps++;
    calls++;
    int t = -1, u = -1;
    if (VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_MY_THREAD_NUM, &t) == 0 &&
        VNTgetcallbackinfo(env, cbdata, w, VNT_CALLBACK_INFO_USER_THREADS, &u) == 0) {
      std::lock_guard<std::mutex> g(m);
      threads.insert(t);
      counts.insert(u);
    }
    std::this_thread::yield();
    inside.fetch_sub(1);
  }
};
int VNTAPI serial_incumbent(VNTCENVptr env, void *cbdata, int w, void *h, double, double *, int *, int *) {
  static_cast<Serial *>(h)->enter(env, cbdata, w);
  return 0;
}
int VNTAPI serial_node(VNTCENVptr env, void *cbdata, int w, void *h, VNTCNT *, int *) {
  static_cast<Serial *>(h)->enter(env, cbdata, w);
  return 0;
}
int VNTAPI serial_heuristic(VNTCENVptr env, void *cbdata, int w, void *h, double *, double *, int *, int *) {
  static_cast<Serial *>(h)->enter(env, cbdata, w);
  return 0;
}
int VNTAPI serial_branch(VNTCENVptr env, void *cbdata, int w, void *h, int, int, int, int, const double *,
                         const int *, const int *, const char *, const int *, int *) {
  static_cast<Serial *>(h)->enter(env, cbdata, w);
  return 0;
}

TEST_P(MipCbMiplibModels, CallbacksOfFourWorkersRunOneAtATime) {
  if (!read(GetParam())) GTEST_SKIP() << "MIPLIB data not found under VANTO_TEST_DATA_DIR";
  const int n = 4;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, n), 0);
  Serial s;
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, serial_incumbent, &s), 0);
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, serial_node, &s), 0);
  ASSERT_EQ(VNTsetheuristiccallbackfunc(env, serial_heuristic, &s), 0);
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, serial_branch, &s), 0);
  EXPECT_EQ(thr_count_for(env, THR_USE_MIP, nullptr), n);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  EXPECT_GT(s.calls.load(), 0);
  EXPECT_EQ(s.overlaps.load(), 0);
  // The search's thread count; at the root, while the auxiliary root task
  // holds threads, the count that remains to the search.
  EXPECT_EQ(s.counts.count(n), 1u) << ::testing::PrintToString(s.counts);
  for (int c : s.counts) EXPECT_TRUE(c >= 1 && c <= n) << c;
  for (int t : s.threads) EXPECT_TRUE(t >= 0 && t < n) << t;
}

// The same on the always-present knapsack, which the ThreadSanitizer stage
// runs (the MIPLIB suites are left to the optimized build).
TEST_F(MipCb, KnapsackCallbacksOfFourThreadsRunOneAtATime) {
  // Four threads where the machine has them (the thread parameter refuses
  // more than the processors): at least two, or there is nothing to show.
  const int n = 4;
  if (n < 2) GTEST_SKIP() << "one processor: callbacks cannot overlap";
  knapsack();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, n), 0);
  Serial s;
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, serial_incumbent, &s), 0);
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, serial_node, &s), 0);
  ASSERT_EQ(VNTsetheuristiccallbackfunc(env, serial_heuristic, &s), 0);
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, serial_branch, &s), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(optimal()) << VNTgetstat(env, lp);
  EXPECT_NEAR(objval(), optimum, 1e-6);
  EXPECT_GT(s.calls.load(), 0);
  EXPECT_EQ(s.overlaps.load(), 0);
  EXPECT_EQ(s.counts, std::set<int>{n});
}

INSTANTIATE_TEST_SUITE_P(Models, MipCbMiplibModels, ::testing::Values("p0201", "p0548"));

}  // namespace
