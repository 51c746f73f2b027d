// Calls from inside user callbacks that would change, free, re-optimize or
// close what the running optimizer works on, made on every handle a
// callback can reach (the user's problem, the problem VNTgetcallbacklp
// hands, the node LP): every callback kind refuses each of them with 1804,
// and the run ends as it would have without the call; queries of the same
// problem keep working. The node LP of a heuristic callback may have its
// bounds changed, rows appended and be solved (the search puts it back),
// and the node LP of a solve callback may have its bounds changed and be
// solved: those calls are not refused. Without the refusal most of these calls are a use-after-free,
// which the sanitizer build reports.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "prob_test_env.h"

namespace {

// What one run asks of its callback: the call to make on the first
// invocation, with the environment the callback was handed, the problem and
// environment being optimized.
using Misuse = std::function<int(VNTENVptr cbenv, VNTLPptr lp, VNTENVptr userenv)>;

// The handle the misuse is made on: the user's problem, the problem
// VNTgetcallbacklp hands (the presolved working problem with
// VNT_PARAM_MIPCBREDLP 1), or the node LP.
enum Reach { USER, CALLBACKLP, NODELP };
const char *reach_name(Reach r) { return r == USER ? "user's problem" : r == CALLBACKLP ? "callback LP" : "node LP"; }

struct Probe {
  Misuse call;
  Reach reach = USER;
  VNTLPptr lp = nullptr;
  VNTENVptr userenv = nullptr;
  std::atomic<int> calls{0};
  int status = -1;     // what the forbidden call returned
  int query = -1;      // VNTgetnumcols of the handle from the same callback
  int expect_query = -1;
};

Probe *g_probe = nullptr;

void act(VNTCENVptr cenv, void *cbdata, int wherefrom) {
  Probe &p = *g_probe;
  VNTLPptr h = p.lp;
  if (p.reach == CALLBACKLP) {
    VNTCLPptr c = nullptr;
    if (VNTgetcallbacklp(cenv, cbdata, wherefrom, &c) || !c) return;
    h = const_cast<VNTLPptr>(c);
  } else if (p.reach == NODELP) {
    h = nullptr;
    if (VNTgetcallbacknodelp(cenv, cbdata, wherefrom, &h) || !h) return;
  }
  if (p.calls.fetch_add(1) != 0) return;
  VNTENVptr e = const_cast<VNTENVptr>(cenv);
  p.expect_query = VNTgetnumcols(cenv, h);
  p.status = p.call(e, h, p.userenv);
  p.query = VNTgetnumcols(cenv, h);
}

int VNTAPI plain_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *) {
  act(env, cbdata, wherefrom);
  return 0;
}
int VNTAPI solve_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, int *) {
  act(env, cbdata, wherefrom);
  return 0;
}
int VNTAPI branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, int, int, int, int, const double *,
                     const int *, const int *, const char *, const int *, int *) {
  act(env, cbdata, wherefrom);
  return 0;
}
int VNTAPI node_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, int *, int *) {
  act(env, cbdata, wherefrom);
  return 0;
}
int VNTAPI heur_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, double *, double *, int *, int *) {
  act(env, cbdata, wherefrom);
  return 0;
}
int VNTAPI inc_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, double, double *, int *, int *) {
  act(env, cbdata, wherefrom);
  return 0;
}
void VNTAPI delnode_cb(VNTCENVptr env, int wherefrom, void *, int, void *) { act(env, nullptr, wherefrom); }

// The forbidden calls; `use` tells what a call does to its problem, for
// the node LPs that allow it.
enum Use { OTHER, BOUNDS, ROWS, SOLVE };
struct Forbidden {
  const char *name;
  Misuse call;
  Use use = OTHER;
};

std::vector<Forbidden> forbidden() {
  static const int one[] = {0};
  static const double three[] = {3};
  return {
      {"chgobj", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgobj(e, p, 1, one, three); }},
      {"chgbds", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgbds(e, p, 1, one, "U", three); }, BOUNDS},
      {"tightenbds", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTtightenbds(e, p, 1, one, "L", three); },
       BOUNDS},
      {"chgrhs", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgrhs(e, p, 1, one, three); }},
      {"chgobjsen", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgobjsen(e, p, VNT_MIN); }},
      {"chgctype", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgctype(e, p, 1, one, "C"); }},
      {"delcols", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTdelcols(e, p, 0, 1); }},
      {"delrows", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTdelrows(e, p, 0, 0); }},
      {"newcols", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTnewcols(e, p, 1, three, nullptr, nullptr, nullptr, nullptr); }},
      {"newrows", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTnewrows(e, p, 1, three, "L", nullptr, nullptr); },
       ROWS},
      {"addcols", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0}, i[] = {0};
         return VNTaddcols(e, p, 1, 1, three, b, i, three, nullptr, nullptr, nullptr);
       }},
      {"addrows", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0}, i[] = {0};
         return VNTaddrows(e, p, 0, 1, 1, three, "L", b, i, three, nullptr, nullptr);
       }, ROWS},
      {"copylp", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0}, c[] = {1}, i[] = {0};
         const double lo[] = {0};
         return VNTcopylp(e, p, 1, 1, 1, three, three, "L", b, c, i, three, lo, three, nullptr);
       }},
      {"chgprobtype", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         return VNTchgprobtype(e, p, VNTgetprobtype(e, p) == VNTPROB_LP ? VNTPROB_MILP : VNTPROB_LP);
       }},
      {"addmipstarts", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0}, eff[] = {VNT_MIPSTART_AUTO};
         return VNTaddmipstarts(e, p, 1, 1, b, one, three, eff, nullptr);
       }},
      {"chgcoef", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgcoef(e, p, 0, 0, 3); }},
      {"chgsense", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgsense(e, p, 1, one, "G"); }},
      {"chgcolname", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         char *names[] = {const_cast<char *>("z")};
         return VNTchgcolname(e, p, 1, one, names);
       }},
      {"delsetrows", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         int del[] = {1};
         return VNTdelsetrows(e, p, del);
       }},
      {"copystart", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         // (Room for the columns of every handle: the node LP may have more.)
         static const double x[256] = {};
         return VNTcopystart(e, p, nullptr, nullptr, x, nullptr, nullptr, nullptr);
       }, SOLVE},
      {"addsos", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0}, i[] = {0, 1};
         const double w[] = {1, 2};
         return VNTaddsos(e, p, 1, 2, "1", b, i, w, nullptr);
       }},
      {"copyorder", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int prio[] = {1};
         return VNTcopyorder(e, p, 1, one, prio, nullptr);
       }},
      {"addusercuts", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0};
         return VNTaddusercuts(e, p, 1, 1, three, "L", b, one, three, nullptr);
       }},
      {"addlazyconstraints", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         const int b[] = {0};
         return VNTaddlazyconstraints(e, p, 1, 1, three, "L", b, one, three, nullptr);
       }},
      {"addqconstr", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         return VNTaddqconstr(e, p, 0, 1, 3, 'L', nullptr, nullptr, one, one, three, nullptr);
       }},
      {"copyqpsep", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         static const double q[256] = {1};
         return VNTcopyqpsep(e, p, q);
       }},
      {"chgqpcoef", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTchgqpcoef(e, p, 0, 0, 1); }},
      {"addindconstr", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         return VNTaddindconstr(e, p, 1, 0, 1, 3, 'L', one, three, nullptr);
       }},
      {"freeusercuts", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTfreeusercuts(e, p); }},
      {"copybase", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         static const std::vector<int> cs(256, 0), rs(256, 1);
         return VNTcopybase(e, p, cs.data(), rs.data());
       }, SOLVE},
      {"pivotin", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTpivotin(e, p, one, 1); }},
      {"delmipstarts", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTdelmipstarts(e, p, 0, 0); }},
      {"freeprob", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         VNTLPptr q = p;
         return VNTfreeprob(e, &q);
       }},
      {"lpopt", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTlpopt(e, p); }, SOLVE},
      {"primopt", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTprimopt(e, p); }, SOLVE},
      {"dualopt", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTdualopt(e, p); }, SOLVE},
      {"mipopt", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTmipopt(e, p); }},
      {"populate", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTpopulate(e, p); }},
      {"feasopt", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTfeasopt(e, p, nullptr, nullptr, nullptr, nullptr); }},
      {"refineconflict", [](VNTENVptr e, VNTLPptr p, VNTENVptr) { return VNTrefineconflict(e, p, nullptr, nullptr); }},
      {"tuneparam", [](VNTENVptr e, VNTLPptr p, VNTENVptr) {
         int stat = 0;
         return VNTtuneparam(e, p, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &stat);
       }},
      {"closeVANTO", [](VNTENVptr, VNTLPptr, VNTENVptr u) {
         VNTENVptr q = u;
         return VNTcloseVANTO(&q);
       }},
  };
}

// How a callback kind is registered and unregistered, which run calls it,
// which handles beyond the user's problem its callback data reaches (bits
// 1 << Reach; the node callback is not handed the node LP), and what it may
// do to the node LP (bits 1 << Use).
enum RunKind { LP, MIP, TUNE };
struct Kind {
  const char *name;
  RunKind run;
  std::function<int(VNTENVptr, bool)> set;  // on: register, off: unregister
  unsigned reaches = 0;
  unsigned nodelp_uses = 0;
  bool restores_nodelp = false;  // the search puts the node LP back after the callback
};

template <class F> std::function<int(VNTENVptr, bool)> setter(int (*set)(VNTENVptr, F *, void *), F *fn) {
  return [set, fn](VNTENVptr e, bool on) { return set(e, on ? fn : nullptr, nullptr); };
}

constexpr unsigned bit(Use u) { return 1u << u; }
constexpr unsigned kSearch = 1u << CALLBACKLP | 1u << NODELP;

std::vector<Kind> kinds() {
  return {
      {"LP", LP, [](VNTENVptr e, bool on) { return VNTsetlpcallbackfunc(e, on ? plain_cb : nullptr, nullptr); }},
      {"MIP", MIP, [](VNTENVptr e, bool on) { return VNTsetmipcallbackfunc(e, on ? plain_cb : nullptr, nullptr); },
       kSearch},
      // (The informational callback is refused the search queries.)
      {"informational", MIP,
       [](VNTENVptr e, bool on) { return VNTsetinfocallbackfunc(e, on ? plain_cb : nullptr, nullptr); }},
      {"solve", MIP, setter(VNTsetsolvecallbackfunc, solve_cb), kSearch, bit(BOUNDS) | bit(SOLVE)},
      {"cut", MIP, setter(VNTsetcutcallbackfunc, solve_cb), kSearch},
      {"lazy-constraint", MIP, setter(VNTsetlazyconstraintcallbackfunc, solve_cb), kSearch},
      {"branch", MIP, setter(VNTsetbranchcallbackfunc, branch_cb), kSearch},
      {"node", MIP, setter(VNTsetnodecallbackfunc, node_cb), 1u << CALLBACKLP},
      {"heuristic", MIP, setter(VNTsetheuristiccallbackfunc, heur_cb), kSearch, bit(BOUNDS) | bit(ROWS) | bit(SOLVE),
       true},
      {"incumbent", MIP, setter(VNTsetincumbentcallbackfunc, inc_cb), kSearch},
      {"delete-node", MIP, setter(VNTsetdeletenodecallbackfunc, delnode_cb)},
      {"tuning", TUNE,
       [](VNTENVptr e, bool on) { return VNTsettuningcallbackfunc(e, on ? plain_cb : nullptr, nullptr); }},
  };
}

// max sum p_j x_j, sum w_j x_j <= 18.5, x binary: a fractional root and a
// few dozen nodes with cuts and heuristics off. Its optima (of the MIP by
// enumeration, of the LP by the ratio rule) are known here.
const std::vector<double> kProfit{12, 11, 9, 8, 7, 6, 5, 4, 3, 2}, kWeight{7, 6, 5, 5, 4, 4, 3, 3, 2, 2};
constexpr double kCap = 18.5;

double knapsack_mip_optimum() {
  const int n = int(kProfit.size());
  double best = 0;
  for (int m = 0; m < (1 << n); ++m) {
    double w = 0, z = 0;
    for (int j = 0; j < n; ++j)
      if (m >> j & 1) w += kWeight[size_t(j)], z += kProfit[size_t(j)];
    if (w <= kCap && z > best) best = z;
  }
  return best;
}

double knapsack_lp_optimum() {
  std::vector<int> order(kProfit.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = int(j);
  std::sort(order.begin(), order.end(), [](int a, int b) {
    return kProfit[size_t(a)] / kWeight[size_t(a)] > kProfit[size_t(b)] / kWeight[size_t(b)];
  });
  double room = kCap, z = 0;
  for (int j : order) {
    const double take = std::min(1.0, room / kWeight[size_t(j)]);
    z += take * kProfit[size_t(j)];
    room -= take * kWeight[size_t(j)];
    if (room <= 0) break;
  }
  return z;
}

class CallbackReentry : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    for (auto [p, v] : {std::pair{VNT_PARAM_MIPDISPLAY, 0}, {VNT_PARAM_PREIND, 0}, {VNT_PARAM_CUTPASS, -1},
                        {VNT_PARAM_HEURFREQ, -1}, {VNT_PARAM_THREADS, 1}, {VNT_PARAM_SCRIND, 0}})
      ASSERT_EQ(VNTsetintparam(env, p, v), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TUNINGTILIM, 1), 0);
  }
  void build(bool integer) {
    if (lp) VNTfreeprob(env, &lp);
    const int n = int(kProfit.size());
    int st = 0;
    lp = VNTcreateprob(env, &st, "knap");
    ASSERT_EQ(st, 0);
    double rhs = kCap;
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, "L", nullptr, nullptr), 0);
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(n), 0);
    std::vector<double> lb(static_cast<size_t>(n), 0), ub(static_cast<size_t>(n), 1);
    for (int j = 0; j < n; ++j) beg[size_t(j)] = j;
    ASSERT_EQ(VNTaddcols(env, lp, n, n, kProfit.data(), beg.data(), ind.data(), kWeight.data(), lb.data(), ub.data(),
                         nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    if (integer) {
      const std::string t(size_t(n), 'B');
      ASSERT_EQ(VNTchgctype(env, lp, n, beg.data(), t.data()), 0);
    }
  }
  int optimize(RunKind r) {
    int stat = 0;
    switch (r) {
      case LP: return VNTprimopt(env, lp);
      case MIP: return VNTmipopt(env, lp);
      case TUNE: return VNTtuneparam(env, lp, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, &stat);
    }
    return -1;
  }
  double objective() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
};

class CallbackKindReentry : public CallbackReentry, public ::testing::WithParamInterface<int> {};

// Every forbidden call on every handle the kind reaches, with presolve off
// and on (presolve keeps a presolved problem, which VNTgetcallbacklp hands
// with VNT_PARAM_MIPCBREDLP 1 and a refused change of the user's problem
// must leave alone).
TEST_P(CallbackKindReentry, RefusesChangesOfWhatIsOptimized) {
  const Kind k = kinds()[size_t(GetParam())];
  const double expect = k.run == LP ? knapsack_lp_optimum() : knapsack_mip_optimum();
  std::vector<Reach> reaches{USER};
  for (Reach r : {CALLBACKLP, NODELP})
    if (k.reaches & (1u << r)) reaches.push_back(r);
  for (Reach r : reaches)
    for (int preind : {0, 1}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 1), 0);
      for (const Forbidden &f : forbidden()) {
        SCOPED_TRACE(std::string(k.name) + " callback calls " + f.name + " on the " + reach_name(r) + ", PREIND " +
                     std::to_string(preind));
        build(k.run != LP);
        Probe probe;
        probe.call = f.call;
        probe.reach = r;
        probe.lp = lp;
        probe.userenv = env;
        g_probe = &probe;
        ASSERT_EQ(k.set(env, true), 0);
        errors.clear();
        EXPECT_EQ(optimize(k.run), 0);
        ASSERT_EQ(k.set(env, false), 0);
        g_probe = nullptr;
        // The run ended at the optimum, on the unchanged problem (a bound
        // that a solve callback may change on its node LP changes what the
        // search sees there).
        if (k.run == TUNE) {
          ASSERT_EQ(optimize(MIP), 0);
        }
        ASSERT_GT(probe.calls.load(), 0);
        const bool allowed = r == NODELP && f.use != OTHER && (k.nodelp_uses & bit(f.use));
        EXPECT_EQ(VNTgetnumcols(env, lp), 10);
        EXPECT_EQ(VNTgetnumrows(env, lp), 1);
        if (!allowed || k.restores_nodelp || f.use == SOLVE) {
          EXPECT_NEAR(objective(), expect, 1e-6);
        }
        if (allowed) {
          EXPECT_NE(probe.status, VNTERR_IN_INFOCALLBACK);
        } else {
          EXPECT_EQ(probe.status, VNTERR_IN_INFOCALLBACK);
          EXPECT_EQ(probe.query, probe.expect_query);
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CallbackKindReentry, ::testing::Range(0, int(kinds().size())),
                         [](const ::testing::TestParamInfo<int> &i) {
                           std::string n = kinds()[size_t(i.param)].name;
                           for (char &c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The network optimizer's callback: every change of the network being
// solved, its release, a second solve of it and closing the environment.
using NetMisuse = std::function<int(VNTENVptr, VNTNETptr, VNTENVptr)>;
struct NetProbe {
  NetMisuse call;
  VNTNETptr net = nullptr;
  VNTENVptr userenv = nullptr;
  int calls = 0, status = -1, query = -1;
};
NetProbe *g_netprobe = nullptr;

int VNTAPI net_cb(VNTCENVptr env, void *, int, void *) {
  NetProbe &p = *g_netprobe;
  if (p.calls++ == 0) {
    p.status = p.call(const_cast<VNTENVptr>(env), p.net, p.userenv);
    p.query = VNTNETgetnumnodes(env, p.net);
  }
  return 0;
}

TEST_F(CallbackReentry, NetworkCallbackRefusesChangesOfTheNetwork) {
  static const int one[] = {0}, t[] = {0, 1, 2, 3, 4}, h[] = {1, 2, 3, 4, 0};
  static const double three[] = {3}, supply[] = {1, 2, 3, 4, -10}, cost[] = {1, 2, 3, 4, 5};
  const struct {
    const char *name;
    NetMisuse call;
  } calls[] = {
      {"chgobj", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgobj(e, n, 1, one, three); }},
      {"chgsupply", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgsupply(e, n, 1, one, three); }},
      {"chgbds", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgbds(e, n, 1, one, "U", three); }},
      {"chgobjsen", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgobjsen(e, n, VNT_MAX); }},
      {"chgarcnodes", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgarcnodes(e, n, 1, one, one, t + 2); }},
      {"addnodes", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETaddnodes(e, n, 1, three, nullptr); }},
      {"addarcs", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETaddarcs(e, n, 1, t, h, nullptr, nullptr, three, nullptr); }},
      {"delnodes", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETdelnodes(e, n, 0, 1); }},
      {"delarcs", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETdelarcs(e, n, 0, 1); }},
      {"copynet", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETcopynet(e, n, 1, 1, three, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"chgname", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETchgname(e, n, 'n', 0, "z"); }},
      {"freeprob", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETfreeprob(e, &n); }},
      {"primopt", [](VNTENVptr e, VNTNETptr n, VNTENVptr) { return VNTNETprimopt(e, n); }},
      {"closeVANTO", [](VNTENVptr, VNTNETptr, VNTENVptr u) { return VNTcloseVANTO(&u); }},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NETDISPLAY, 1), 0);
  for (const auto &c : calls) {
    SCOPED_TRACE(c.name);
    int st = 0;
    VNTNETptr net = VNTNETcreateprob(env, &st, "ring");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTNETcopynet(env, net, 1, 5, supply, nullptr, 5, t, h, nullptr, nullptr, cost, nullptr), 0);
    NetProbe probe;
    probe.call = c.call;
    probe.net = net;
    probe.userenv = env;
    g_netprobe = &probe;
    ASSERT_EQ(VNTsetnetcallbackfunc(env, net_cb, nullptr), 0);
    EXPECT_EQ(VNTNETprimopt(env, net), 0);
    ASSERT_EQ(VNTsetnetcallbackfunc(env, nullptr, nullptr), 0);
    g_netprobe = nullptr;
    ASSERT_GT(probe.calls, 0);
    EXPECT_EQ(probe.status, VNTERR_IN_INFOCALLBACK);
    EXPECT_EQ(probe.query, 5);
    // Supplies 1..4 all flow round the ring to node 4: 1*1 + 3*2 + 6*3 + 10*4.
    double z = 0;
    EXPECT_EQ(VNTNETgetobjval(env, net, &z), 0);
    EXPECT_EQ(z, 65.0);
    VNTNETfreeprob(env, &net);
  }
}

// The node LP a control callback is handed belongs to the search: it may
// be solved or have its bounds changed, but not be freed.
int g_nodelp_free = -1;
int VNTAPI free_nodelp_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *, int *) {
  if (g_nodelp_free != -1) return 0;
  VNTLPptr node = nullptr;
  if (VNTgetcallbacknodelp(env, cbdata, wherefrom, &node) || !node) return 0;
  g_nodelp_free = VNTfreeprob(const_cast<VNTENVptr>(env), &node);
  return 0;
}

TEST_F(CallbackReentry, TheSearchsNodeLpIsNotFreed) {
  build(true);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const double expect = objective();
  build(true);
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, free_nodelp_cb, nullptr), 0);
  EXPECT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(g_nodelp_free, VNTERR_IN_INFOCALLBACK);
  EXPECT_NEAR(objective(), expect, 1e-9);
}

}  // namespace
