// The invalidation hub: for every change kind, which derived records are
// freed or marked stale and which survive.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/env_handles.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "prob_test_env.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_records.h"

namespace {

// Filled by the stub hooks that SetUp installs. They capture nothing, so they report through this
// file-level set. Being a set, it shows that a hook ran, not how often.
std::set<std::string> g_seen;
// The problem the qp_kkt_child stub hands out. loaded() creates it anew for a run and run_kind()
// frees it after observe() has read its status.
vntlp *g_kkt = nullptr;

void note(const char *what) { g_seen.insert(what); }

// Expected effects by kind, as listed by the hub's documentation ("all" is
// spelled out by the test itself).
const std::map<int, std::string> &expected() {
  // Leaves out "basis", "uniteq" and the pool tokens, because the kinds differ in those; they are
  // appended where needed. The appended pieces start with a space, without which "sift" and
  // "uniteq" would fuse into one token.
  static const std::string all =
      "fixed companion status primal dual work factor soln rowcopy iis conflict presolve barrier mipstate symmetry "
      "kkt sift";
  // A token that is absent is a claim too: observe() must return exactly this set. Here
  // "work-inactive" and "work-flag" without "work" mean that the work record survives with two
  // fields cleared, and the missing "factor" and "soln" mean that both stay.
  static const std::string k3 =
      "fixed companion status rowcopy-stale basic-stale dual-stale work-inactive work-flag iis conflict presolve "
      "barrier mipstate pool1 symmetry kkt sift uniteq";
  static const std::string k7 = all + " uniteq pool1";
  // The same as k3 less its row copy, basic, dual and work tokens, so for these kinds the solution
  // and the work record must come through untouched.
  static const std::string k8 =
      "fixed companion status iis conflict presolve barrier mipstate pool1 symmetry kkt sift uniteq";
  static const std::string k13 =
      "fixed companion status basic-stale dual-stale presolve barrier mipstate pool2 symmetry kkt";
  // Differs from k27 just by "qfactor", the token of the qp_drop_qfactor hook.
  static const std::string k24 = all + " basis qfactor uniteq pool1";
  static const std::string k27 = all + " basis uniteq pool1";
  // Differs from k31 just in the level passed to pool_mark, 3 here and 1 there.
  static const std::string k29 =
      "fixed companion status rowcopy-stale primal dual work factor soln iis conflict presolve barrier mipstate "
      "pool3 symmetry kkt sift uniteq";
  static const std::string k31 =
      "fixed companion status rowcopy-stale primal dual work factor soln iis conflict presolve barrier mipstate "
      "pool1 symmetry kkt sift uniteq";
  static const std::string k37 = "status primal barrier sift";
  static const std::string k40 = "status primal dual work factor soln rowcopy barrier sift";
  // Token "kkt-42" stands for a child problem whose status was reset to 0 while the problem itself
  // lives on; the plain "kkt" is the hook that frees it. "fixed" is absent, so the fixed problem
  // must survive.
  static const std::string k41 =
      "companion status rowcopy-invalid basic-stale dual-stale dse-stale factor-discard unavailable barrier "
      "presolve mipstate pool1 kkt-42 sift";
  static const std::string k54 = "basic-stale dual-stale sift";
  // Numbers without an entry (21, 22, 48, 56 and 59 within the range) are as much part of the
  // expectation: the first test takes them as unknown kinds with no effect.
  static const std::map<int, std::string> m = {
      {1, "fixed presolve barrier mipstate pool1 symmetry uniteq"},
      {2, "fixed factor soln presolve barrier mipstate pool1 symmetry uniteq"},
      {3, k3},
      {4, "fixed companion status rowcopy-invalid basic-stale dual-stale work-flag iis conflict presolve barrier "
          "mipstate pool1 symmetry kkt-flag"},
      {5, "companion status rowcopy-invalid basic-stale dual-stale work-inactive work-flag iis conflict presolve "
          "barrier mipstate pool1 symmetry kkt"},
      {6, "fixed companion status rowcopy-stale iis conflict presolve barrier mipstate pool1 symmetry kkt sift "
          "uniteq"},
      {7, k7},
      {8, k8},
      {9, k7},
      {10, k8},
      {11, k7},
      {12, "fixed companion status basic-stale dual-stale presolve barrier mipstate pool1 kkt qfactor"},
      {13, k13},
      {14, k13},
      {15, "fixed companion status rowcopy primal dual work factor soln iis conflict barrier kkt sift uniteq"},
      {16, all + " basis protected scaling uniteq pools"},
      {17, k7},
      {18, k7},
      {19, k7},
      {20, k7},
      {23, "fixed companion"},
      {24, k24},
      {25, k24},
      {26, k24},
      {27, k27},
      {28, "fixed companion status rowcopy-stale primal dual work iis conflict presolve barrier mipstate pool3 "
           "symmetry kkt sift uniteq"},
      {29, k29},
      {30, k29},
      {31, k31},
      {32, k31},
      {33, k31},
      {34, "fixed companion status rowcopy-stale primal dual work factor soln iis conflict presolve barrier "
           "mipstate pool1 symmetry kkt uniteq"},
      {35, "status rowcopy-stale basic-stale dual barrier sift"},
      {36, "status basic-stale dual barrier sift"},
      {37, k37},
      {38, k37},
      {39, "status primal dual work factor soln rowcopy sift"},
      {40, k40},
      {41, k41},
      {42, k41},
      {43, "status rowcopy-invalid basic-stale dual-stale dse-stale factor-discard unavailable barrier kkt-42 sift"},
      {44, "dse-stale"},
      {45, "status dual-stale dse-stale primal factor soln rowcopy barrier"},
      {46, k40},
      {47, k40},
      {49, k40},
      {50, k40},
      {51, "rowcopy-invalid basic-stale dual-stale work-inactive work-flag dse-stale factor-discard unavailable "
           "sift"},
      {52, "companion status presolve mipstate symmetry sift"},
      {53, "rowcopy-invalid basic-stale dual-stale dse-stale sift"},
      {54, k54},
      {55, k54},
      {57, "primal dual work factor rowcopy"},
      {58, k3},
      {60, k7},
      {61, "status sift"},
      {62, k27},
      {63, "status"},
  };
  return m;
}

// Splits at white space. An empty string gives an empty set, and repeated words collapse, so the
// order of the words in the table does not matter.
std::set<std::string> tokens(const std::string &s) {
  std::istringstream in(s);
  std::set<std::string> out;
  for (std::string t; in >> t;) out.insert(t);
  return out;
}

// A set iterates in sorted order, so equal sets give equal strings, and a failed comparison prints
// both lists of effects in readable form.
std::string join(const std::set<std::string> &s) {
  std::string r;
  for (auto &t : s) r += t + " ";
  return r;
}

template <class T> T *blob() { return static_cast<T *>(mem_calloc(1, 64)); }

class Hub : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    prob_hooks &h = prob_hooks_get();
    // The hook table is shared by the whole program, so it is copied before being overwritten and
    // put back in TearDown.
    saved = h;
    // The records of this fixture are plain blocks: no owner's hook (installed
    // when its code is linked into the program) may treat them as its own.
    h = prob_hooks{};
    h.mip_free_state = [](vntenv *, vntlp *, int) { note("mipstate"); };
    h.mip_free_symmetry = [](vntenv *, vntlp *, int) { note("symmetry"); };
    h.qp_free_kkt_problem = [](vntenv *, vntlp *, int) { note("kkt"); };
    h.qp_drop_qfactor = [](vntenv *, vntlp *, int) { note("qfactor"); };
    h.qp_mark_kkt_bounds_stale = [](vntenv *, vntlp *, int) { note("kkt-flag"); };
    // One hook serves two outcomes, so the stub leaves a neutral token that observe() turns into
    // "rowcopy-stale" or "rowcopy-invalid" by the node link's marker.
    h.rowcopy_invalid = [](vntenv *, vntlp *, int) { note("rowcopy-mark"); };
    h.dual_stale = [](vntenv *, vntlp *, int) { note("dual-stale"); };
    h.dse_stale = [](vntenv *, vntlp *, int) { note("dse-stale"); };
    h.factor_discard = [](vntenv *, vntlp *, int) { note("factor-discard"); };
    // Levels other than 1 and 2 are all noted as "pool3".
    h.pool_mark = [](vntenv *, vntlp *, int level) { note(level == 1 ? "pool1" : level == 2 ? "pool2" : "pool3"); };
    // Reads g_kkt at the time of the call, since the problem does not exist yet when SetUp runs.
    // It notes nothing, so a call to it leaves no trace in g_seen.
    h.qp_kkt_child = [](vntlp *) { return g_kkt; };
  }
  void TearDown() override {
    // Restored before the base class tears down, so that its clean-up runs with the original hooks
    // and not with the stubs.
    prob_hooks_get() = saved;
    ProbEnv::TearDown();
  }

  // A problem holding every record the hub acts on.
  vntlp *loaded() {
    int st = 0;
    vntlp *lp = prob_create_named(env, &st, "full");
    EXPECT_EQ(st, 0);
    // The fields set here and below start at values other than the ones observe() looks for: a
    // status other than 0, uniteq 1 against -1, flags 1 against 0. Otherwise an untouched field
    // would count as an effect.
    lp->status = VNT_STAT_OPTIMAL;
    lp->lpdata->uniteq = 1;
    EXPECT_EQ(prob_basis_create(lp), 0);
    EXPECT_EQ(prob_soln_create(lp, 2, nullptr), 0);
    lp->soln->basicvalid = 1;
    lp->soln->available = 1;
    EXPECT_EQ(prob_work_create(lp, 1, 1e-6), 0);
    lp->work->active = 1;
    lp->work->fixshift = 1;
    // Real problems rather than blobs, because observe() asks the handle registry whether they are
    // still live.
    lp->fixedlp = prob_create_named(env, &st, "fixed");
    lp->companion = prob_create_named(env, &st, "companion");
    lp->iis = static_cast<iisresult *>(mem_calloc(1, sizeof(iisresult)));
    lp->protectedcols = static_cast<protlist *>(mem_calloc(1, sizeof(protlist)));
    lp->lpdata->rowscalestore = static_cast<double *>(mem_calloc(1, sizeof(double)));
    lp->lpdata->colscalestore = static_cast<double *>(mem_calloc(1, sizeof(double)));
    lp->lpdata->scalemode = 0;
    lp->nodelink = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
    // Any value but -1 would do; -1 is what observe() reads as the stale mark.
    lp->nodelink->marker = 5;
    lp->primal = blob<primalstate>();
    lp->dual = blob<dualstate>();
    lp->factor = blob<lufactor_base>();
    lp->rowcopy = blob<rowcopy>();
    lp->conflict = blob<conflictresult>();
    lp->presolve = blob<presolvestate>();
    lp->bar = blob<barwork>();
    lp->sift = blob<siftstate>();
    lp->mip = blob<mipdata>();
    lp->qp = blob<qpdata>();
    lp->pool = blob<solnpool>();
    lp->poolfilters = blob<poolfilterset>();
    g_kkt = prob_create_named(env, &st, "kkt");
    g_kkt->status = VNT_STAT_OPTIMAL;
    return lp;
  }

  // What happened to the records of a loaded problem.
  std::set<std::string> observe(vntlp *lp, vntlp *fixed, vntlp *companion) {
    // Works on a copy of the notes and adds what the fields of the problem show. It has to run
    // before the problem is freed.
    std::set<std::string> s = g_seen;
    bool mark = s.erase("rowcopy-mark") > 0;
    if (mark) s.insert(lp->nodelink->marker == -1 ? "rowcopy-stale" : "rowcopy-invalid");
    // Uses the pointers saved before the call, as lp may no longer lead to these two problems. The
    // registry is asked instead of the problem's memory, which may already be released.
    if (!handle_live(fixed, HANDLE_PROB)) s.insert("fixed");
    if (!handle_live(companion, HANDLE_PROB)) s.insert("companion");
    if (lp->status == 0) s.insert("status");
    if (!lp->primal) s.insert("primal");
    if (!lp->dual) s.insert("dual");
    if (!lp->work) s.insert("work");
    // The check for the record itself keeps the tokens apart: a freed work record gives "work"
    // alone, not "work-inactive" as well. The solution tests below do the same.
    if (lp->work && !lp->work->active) s.insert("work-inactive");
    if (lp->work && !lp->work->fixshift) s.insert("work-flag");
    if (!lp->factor) s.insert("factor");
    if (!lp->soln) s.insert("soln");
    if (lp->soln && !lp->soln->basicvalid) s.insert("basic-stale");
    if (lp->soln && !lp->soln->available) s.insert("unavailable");
    if (!lp->rowcopy) s.insert("rowcopy");
    if (!lp->iis) s.insert("iis");
    if (!lp->conflict) s.insert("conflict");
    if (!lp->presolve) s.insert("presolve");
    if (!lp->bar) s.insert("barrier");
    if (!lp->sift) s.insert("sift");
    if (!lp->basis) s.insert("basis");
    if (!lp->protectedcols) s.insert("protected");
    // Needs both the column factors gone and the mode at -1; if just one of them changed, the
    // token is missing and the comparison fails.
    if (!lp->lpdata->colscalestore && lp->lpdata->scalemode == -1) s.insert("scaling");
    // Reported when both records are gone. Losing just one of them gives no token.
    if (!lp->pool && !lp->poolfilters) s.insert("pools");
    if (lp->lpdata->uniteq == -1) s.insert("uniteq");
    if (g_kkt->status == 0) s.insert("kkt-42");
    return s;
  }

  // The environment e goes to prob_invalidate alone. Creating and freeing use the fixture's own,
  // which lets a test pass null for e.
  std::set<std::string> run_kind(vntenv *e, prob_change kind) {
    g_seen.clear();
    vntlp *lp = loaded();
    vntlp *fixed = lp->fixedlp, *companion = lp->companion;
    prob_invalidate(e, lp, kind);
    // Taken before the two frees below, which may call hooks and add notes of their own. The
    // result is a separate set, and the next run clears g_seen first.
    std::set<std::string> s = observe(lp, fixed, companion);
    prob_free(env, &lp);
    prob_free(env, &g_kkt);
    return s;
  }

  prob_hooks saved{};
};

TEST_F(Hub, EveryKindFreesExactlyItsRecords) {
  // Runs one step past the table at its upper end and from -1 at the lower one. Kind 21, for
  // instance, has no entry, so want is empty and prob_change_kind_known must answer false.
  for (int kind = -1; kind <= 64; ++kind) {
    auto it = expected().find(kind);
    std::set<std::string> want = it == expected().end() ? std::set<std::string>{} : tokens(it->second);
    EXPECT_EQ(join(run_kind(env, prob_change(kind))), join(want)) << "kind " << kind;
    EXPECT_EQ(prob_change_kind_known(prob_change(kind)), it != expected().end()) << "kind " << kind;
  }
}

TEST_F(Hub, NullEnvironmentActsTheSame) {
  for (prob_change kind : {CHANGE_RANGE_COEF, CHANGE_CTYPES, CHANGE_REPLACED, CHANGE_NAMES, CHANGE_NODE})
    EXPECT_EQ(join(run_kind(nullptr, kind)), join(run_kind(env, kind))) << kind;
}

// The summary rules, checked over all kinds at once.
TEST_F(Hub, BasisPoolsAndScalingGoOnlyWithTheirKinds) {
  // Gathered from the behaviour and not from the table, so a wrong edit made alike in the hub and
  // in expected() still shows here.
  std::set<int> basis, pools, scaling;
  for (int kind = 1; kind <= 63; ++kind) {
    auto s = run_kind(env, prob_change(kind));
    if (s.count("basis")) basis.insert(kind);
    if (s.count("pools")) pools.insert(kind);
    if (s.count("scaling")) scaling.insert(kind);
  }
  EXPECT_EQ(basis, (std::set<int>{16, 24, 25, 26, 27, 62}));
  EXPECT_EQ(pools, std::set<int>{16});
  EXPECT_EQ(scaling, std::set<int>{16});
}

TEST_F(Hub, MissingRecordsAreSkipped) {
  int st = 0;
  vntlp *lp = prob_create_named(env, &st, "bare");
  g_seen.clear();
  // One bare problem takes the kinds one after another, so it must also stand repeated
  // invalidation. A hook that notes itself must not be called when its record is absent.
  for (int kind = 1; kind <= 63; ++kind) prob_invalidate(env, lp, prob_change(kind));
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(prob_is_valid(lp));
  prob_free(env, &lp);
}

}  // namespace
