// Restricted sub-MIPs: the builder's reductions on small fixtures, the
// sub-MIP settings, and on MIPLIB models the schedules of RINS and local
// branching and the completion and repair of MIP starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mipsearch/search_cutloop.h"
#include "genc/ind_set.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "heur/heur_submip.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_sos.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// ---- the builder on a five-column fixture ----
//
//   min  x0 + 2 x1 + 3 x2 + x3 + x4      x0, x1 binary, x2 integer in [0, 5],
//   r0:  x0 + x1 + x2        <= 10       x3, x4 continuous in [0, 4]
//   r1:  x0 - x3             >= -1
//   r2:  x2 + x4              = 3
//   r3:  x3 + x4             <= 100
class SubBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    child = env_create_child(env, &st);
    ASSERT_NE(child, nullptr);
    lp = VNTcreateprob(env, &st, "f");
    const double obj[5] = {1, 2, 3, 1, 1}, lb[5] = {0, 0, 0, 0, 0}, ub[5] = {1, 1, 5, 4, 4};
    const double rhs[4] = {10, -1, 3, 100};
    const char sense[4] = {'L', 'G', 'E', 'L'};
    const int beg[5] = {0, 2, 3, 5, 7}, cnt[5] = {2, 1, 2, 2, 2};
    const int ind[9] = {0, 1, 0, 0, 2, 1, 3, 2, 3};
    const double val[9] = {1, 1, 1, 1, 1, -1, 1, 1, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 5, 4, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
    ASSERT_EQ(VNTcopyctype(env, lp, "BBICC"), 0);
    lp->lpdata->objoffset = 1.5;
    std::copy(ub, ub + 5, U);
    std::copy(obj, obj + 5, C);
  }
  void TearDown() override {
    if (out.sub) VNTfreeprob(child, &out.sub);
    if (lp) VNTfreeprob(env, &lp);
    if (child) VNTfreeparenv(env, &child);
    VNTcloseVANTO(&env);
  }
  int build(int buildalways = 0) {
    if (out.sub) VNTfreeprob(child, &out.sub);
    heursubin in;
    in.env = env;
    in.target = child;
    in.src = lp;
    in.ctype = "BBICC";
    in.obj = C;
    in.lb = L;
    in.ub = U;
    in.sos = sos;
    in.ind = ind;
    in.buildalways = buildalways;
    out = heursubout{};
    out.colmap = map;
    out.invmap = inv;
    return heur_build_subproblem(in, out);
  }
  void fix(int j, double v) { L[j] = U[j] = v; }
  vntenv *env = nullptr, *child = nullptr;
  vntlp *lp = nullptr;
  double L[5] = {0, 0, 0, 0, 0}, U[5] = {}, C[5] = {};
  const sosdata *sos = nullptr;
  const indicatorset *ind = nullptr;
  int32_t map[5] = {}, inv[5] = {};
  heursubout out;
};

TEST_F(SubBuild, NothingIsBuiltWithoutAFreeIntegerColumn) {
  for (int j = 0; j < 5; ++j) fix(j, 0);
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(out.sub, nullptr);
  EXPECT_EQ(out.ncols, 0);
  EXPECT_EQ(out.infeasible, 0);  // rows touched only by columns at zero are never checked
  // Only the continuous columns free: nothing built, their count reported.
  fix(0, 0), fix(1, 1), fix(2, 2);
  U[3] = U[4] = 4;
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(out.sub, nullptr);
  EXPECT_EQ(out.ncols, 2);
  // With build-always the same fixing gives a problem of two columns.
  ASSERT_EQ(build(1), 0);
  ASSERT_NE(out.sub, nullptr);
  EXPECT_EQ(VNTgetnumcols(child, out.sub), 2);
}

TEST_F(SubBuild, FixedColumnsFoldIntoRhsAndConstantAndMapsGoBothWays) {
  fix(2, 2);  // objective 3: the constant rises by 6 above the offset 1.5
  ASSERT_EQ(build(), 0);
  ASSERT_NE(out.sub, nullptr);
  ASSERT_EQ(out.ncols, 4);
  const int32_t want[5] = {0, 1, -1, 2, 3};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(map[j], want[j]) << j;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(map[inv[k]], k);
  double off = 0;
  ASSERT_EQ(VNTgetobjoffset(child, out.sub, &off), 0);
  EXPECT_DOUBLE_EQ(off, 7.5);
  // r0 (max 1 + 1 + 2 = 4 <= 10) and r3 (max 8 <= 100) cannot be violated;
  // r1 (min -4 < -1) stays with its rhs, r2 becomes x4 = 1.
  ASSERT_EQ(VNTgetnumrows(child, out.sub), 2);
  double rhs[2];
  char sense[2];
  ASSERT_EQ(VNTgetrhs(child, out.sub, rhs, 0, 1), 0);
  ASSERT_EQ(VNTgetsense(child, out.sub, sense, 0, 1), 0);
  EXPECT_EQ(sense[0], 'G');
  EXPECT_DOUBLE_EQ(rhs[0], -1);
  EXPECT_EQ(sense[1], 'E');
  EXPECT_DOUBLE_EQ(rhs[1], 1);
  char ctype[4];
  ASSERT_EQ(VNTgetctype(child, out.sub, ctype, 0, 3), 0);
  EXPECT_EQ(std::string(ctype, 4), "BBCC");
  // The sub-problem's optimum plus the constant is the fixed problem's.
  ASSERT_EQ(VNTmipopt(child, out.sub), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(child, out.sub, &z), 0);
  EXPECT_NEAR(z, 1.5 + 6 + 1, 1e-9);  // x4 = 1, everything else 0
}

TEST_F(SubBuild, DeterminedRowsAndCrossedBoundsFlagInfeasibility) {
  struct row {
    const char *what;
    double l2, u2;  // bounds of x2
    double l4, u4;  // bounds of x4
    int infeasible;
  };
  const row cases[] = {
      {"r2 determined and met", 2, 2, 1, 1, 0},
      {"r2 determined and violated", 2, 2, 2, 2, 1},
      {"r2 within EPRHS", 2, 2, 1 + 5e-7, 1 + 5e-7, 0},
      {"x4 crossed by 2e-6", 1, 1, 2, 2 - 2e-6, 1},
      {"x4 crossed by 5e-7", 1, 1, 2, 2 - 5e-7, 0},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(L, L + 5, 0.0);
    U[0] = U[1] = 1, U[3] = 4;
    L[2] = c.l2, U[2] = c.u2, L[4] = c.l4, U[4] = c.u4;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(out.infeasible, c.infeasible);
  }
  // An 'E' row whose extremes both lie within EPRHS of the rhs is dropped;
  // one that can still move either way stays.
  std::fill(L, L + 5, 0.0);
  U[0] = U[1] = 1, U[2] = 5, U[3] = U[4] = 4;
  fix(4, 1);
  ASSERT_EQ(build(), 0);
  ASSERT_NE(out.sub, nullptr);
  EXPECT_EQ(VNTgetnumrows(child, out.sub), 2);  // r1 and r2 (x2 = 2)
}

TEST_F(SubBuild, SosSetsAreReducedOrLeftOut) {
  // Type 2 over x0, x1, x2 weights 1, 2, 3.
  const char types[1] = {'2'};
  int64_t beg[2] = {0, 3};
  int32_t members[3] = {0, 1, 2};
  double wt[3] = {1, 2, 3};
  sosdata s{1, const_cast<char *>(types), beg, members, wt, nullptr};
  sos = &s;
  // Only x0 and x1 may be nonzero and they are adjacent: not carried, and
  // x2 fixed at zero stays out.
  fix(2, 0);
  fix(3, 0);
  fix(4, 3);
  ASSERT_EQ(build(), 0);
  ASSERT_NE(out.sub, nullptr);
  EXPECT_EQ(VNTgetnumsos(child, out.sub), 0);
  EXPECT_EQ(map[2], -1);
  // x0 and x2 possibly nonzero, not adjacent: every member free, set carried.
  U[2] = 5, L[4] = 0, U[4] = 4;
  U[1] = 0;
  ASSERT_EQ(build(), 0);
  ASSERT_NE(out.sub, nullptr);
  EXPECT_EQ(VNTgetnumsos(child, out.sub), 1);
  EXPECT_GE(map[1], 0);  // a carried type-2 set keeps every member, x1 at [0, 0]
  EXPECT_GE(map[0], 0);
  EXPECT_GE(map[2], 0);
}

TEST_F(SubBuild, IndicatorEntriesAreDroppedBoundedOrKept) {
  // x0 = 1 -> x3 <= 2;  x1 = 0 -> x4 >= 1 (complemented).
  indicatorset *s = nullptr;
  ASSERT_EQ(ind_create_set(4, &s), 0);
  const int32_t zc[2] = {0, 1}, xc[2] = {3, 4}, state[2] = {1, -1};
  const char sn[2] = {'L', 'G'};
  const double r[2] = {2, 1};
  for (int e = 0; e < 2; ++e) {
    s->indcol[e] = zc[e];
    s->lincol[e] = xc[e];
    s->linrow[e] = -1;
    s->state[e] = state[e];
    s->sense[e] = sn[e];
    s->rhs[e] = r[e];
  }
  s->count = 2;
  ind = s;
  struct row {
    const char *what;
    double z0, z1;  // -1: free
    int kept;
    double ub3, lb4;
  };
  const row cases[] = {
      {"both free: both kept", -1, -1, 2, 4, 0},
      {"z0 active, z1 inactive: a bound and a drop", 1, 1, 0, 2, 0},
      {"z0 inactive, z1 active: a drop and a bound", 0, 0, 0, 4, 1},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(L, L + 5, 0.0);
    U[0] = U[1] = 1, U[2] = 5, U[3] = U[4] = 4;
    if (c.z0 >= 0) fix(0, c.z0);
    if (c.z1 >= 0) fix(1, c.z1);
    ASSERT_EQ(build(), 0);
    ASSERT_NE(out.sub, nullptr);
    EXPECT_EQ(VNTgetnumindconstrs(child, out.sub), c.kept);
    double u3 = 0, l4 = 0;
    ASSERT_EQ(VNTgetub(child, out.sub, &u3, map[3], map[3]), 0);
    ASSERT_EQ(VNTgetlb(child, out.sub, &l4, map[4], map[4]), 0);
    EXPECT_EQ(u3, c.ub3);
    EXPECT_EQ(l4, c.lb4);
  }
  // An always violated linked constraint forces a free indicator.
  std::fill(L, L + 5, 0.0);
  U[0] = U[1] = 1, U[2] = 5, U[4] = 4;
  L[3] = 3, U[3] = 4;  // x3 >= 3 > 2: x0 must be 0
  ASSERT_EQ(build(), 0);
  ASSERT_NE(out.sub, nullptr);
  double u0 = 1;
  ASSERT_EQ(VNTgetub(child, out.sub, &u0, map[0], map[0]), 0);
  EXPECT_EQ(u0, 0);
  // ... and a fixed one at the forbidden value is infeasible.
  fix(0, 1);
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(out.infeasible, 1);
  ind = nullptr;
  ind_free_set(&s);
}

// The population of id 30: sorted by objective, duplicates (equal objective
// and integer values) dropped, at most 19 solutions.
TEST_F(SubBuild, PopulationInsertKeepsOrderAndDropsDuplicates) {
  heurrun r{};
  r.env = env;
  r.lp = lp;
  std::vector<std::vector<double>> x(20, std::vector<double>(5, 0.0));
  double obj[20];
  std::fill(obj, obj + 20, 1e75);
  int count = 0;
  auto put = [&](double z, double x0, double x3) {
    x[size_t(count)] = {x0, 0, 0, x3, 0};
    obj[count] = z;
    heur_population_insert(r, x, obj, &count);
  };
  put(5, 1, 0);
  put(3, 0, 0);
  put(4, 1, 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(obj[0], 3);
  EXPECT_EQ(obj[1], 4);
  EXPECT_EQ(obj[2], 5);
  // Same objective and integer values (x3 is continuous): not added.
  put(4 + 1e-9, 1, 2);
  EXPECT_EQ(count, 3);
  // Same objective, other integer values: added in front of its equal.
  put(4, 0, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(x[1][0], 0);
  EXPECT_EQ(x[2][0], 1);
  for (int k = 0; k < 30; ++k) put(10 + k, k % 2, 0);
  EXPECT_EQ(count, 19);
  for (int k = 1; k < 19; ++k) EXPECT_LE(obj[k - 1], obj[k]);
}

// ---- settings of sub-MIPs ----

TEST(SubmipParams, SettingsOfTheSubMipEnvironment) {
  int st = 0;
  vntenv *env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  struct row {
    int64_t nodelim;
    int final_resolve;
    int64_t restart_nodes;
    int want_final_resolve;
  };
  // 2116 is cleared only for small node limits; 2136 keeps the value 1.
  const row cases[] = {{2000, 0, -1, -1}, {2001, 1, 0, 1}, {10, 1, -1, 1}};
  for (const row &c : cases) {
    SCOPED_TRACE(c.nodelim);
    vntenv *e = env_create_child(env, &st);
    ASSERT_NE(e, nullptr);
    e->mip->NODELIM = c.nodelim;
    e->mip->FINAL_RESOLVE = c.final_resolve;
    ASSERT_EQ(VNTsetstrparam(e, VNT_PARAM_INTSOLFILEPREFIX, "inc"), 0);
    heur_set_submip_params(e);
    EXPECT_EQ(e->mip->RESTART_NODES, c.restart_nodes);
    EXPECT_EQ(e->mip->MCFCUTS, -1);
    EXPECT_EQ(e->mip->DUAL_SUBMIP, 0);
    EXPECT_EQ(e->mip->HEUR_BUDGET_SCALE, 0.25);
    EXPECT_EQ(e->mip->PARALLEL_COL_AGG, 0);
    EXPECT_EQ(e->mip->FINAL_RESOLVE, c.want_final_resolve);
    char buf[64] = "x";
    ASSERT_EQ(VNTgetstrparam(e, VNT_PARAM_INTSOLFILEPREFIX, buf), 0);
    EXPECT_STREQ(buf, "");
    VNTfreeparenv(env, &e);
  }
  // The neighbourhood solve's child: one thread, no callbacks, no pool, a
  // solution limit of 1 and the kind's emphasis; the node limit is set
  // before the sub-MIP settings read it.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, 1), 0);
  vntenv *e = env_create_child(env, &st);
  ASSERT_NE(e, nullptr);
  heur_submip_child_params(e, env, HEUR_KIND_INTEGRAL, 500, 1e75, 1e-5);
  EXPECT_EQ(e->gen->THREADS, 1);
  EXPECT_EQ(e->no_pool, 1);
  EXPECT_EQ(e->mip->INTSOLLIM, 1);
  EXPECT_EQ(e->mip->NODELIM, 500);
  EXPECT_EQ(e->mip->RESTART_NODES, -1);
  EXPECT_EQ(e->mip->MIPEMPHASIS, 1);
  EXPECT_EQ(e->gen->DATACHECK, 1);
  EXPECT_EQ(e->mip->MIPKAPPASTATS, -1);
  EXPECT_EQ(heur_submip_depth(e), 0);
  VNTfreeparenv(env, &e);
  VNTcloseVANTO(&env);
}

// ---- the schedules on MIPLIB models ----

struct runrec {
  int id;
  int64_t k;  // node number at the run
  int found;
  bool atinc;  // the incumbent was found at this node (before the run)
  std::vector<int32_t> lbk{};  // id 29: the k of each of its rounds
  int32_t passes = 0;          // the most passes of a sub-MIP solved on its run record
};
std::vector<runrec> g_runs;
std::vector<std::vector<double>> g_points;  // heuristic incumbents, user's columns
std::vector<int> g_pointids;
vntlp *g_user = nullptr;
heurfn g_orig[HEUR_NUM_IDS] = {};

template <int ID>
int wrapped(heurrun &r, int *found, double *obj) {
  const int64_t stride = r.ctx && r.ctx->node_stride > 0 ? r.ctx->node_stride : 1;
  const int64_t k = r.ctx ? r.ctx->node_count / stride : -1;
  const bool atinc = r.ctx && r.state && r.state->incumbent && mip_incumbent_exists(r.state->incumbent) &&
                     mip_incumbent_node_count(r.state->incumbent) == r.ctx->node_count;
  const int st = g_orig[ID](r, found, obj);
  // Heuristics inside the sub-MIPs work on the sub-problems: not recorded.
  if (heur_submip_depth(r.env) > 0) return st;
  g_runs.push_back({ID, k, *found, atinc});
  g_runs.back().passes = r.submippasses;
  if (ID == 29) {
    EXPECT_LE(r.lbrounds, HEUR_LB_MAX_ROUNDS);
    g_runs.back().lbk.assign(r.lbk, r.lbk + std::min(r.lbrounds, HEUR_LB_MAX_ROUNDS));
  }
  if (*found && r.state && r.state->incumbent) {
    const int n = VNTgetnumcols(r.env, r.lp);
    std::vector<double> x(static_cast<size_t>(n));
    mip_incumbent_copy_x(r.state->incumbent, x.data(), env_clock(r.env));
    if (r.lp != g_user) {
      std::vector<double> ux(static_cast<size_t>(VNTgetnumcols(r.env, g_user)));
      if (VNTuncrushx(r.env, g_user, ux.data(), x.data()) == 0) {
        g_points.push_back(ux);
        g_pointids.push_back(ID);
      }
    } else {
      g_points.push_back(x);
      g_pointids.push_back(ID);
    }
  }
  return st;
}

template <size_t... I>
constexpr std::array<heurfn, sizeof...(I)> make_wrappers(std::index_sequence<I...>) {
  return {&wrapped<int(I)>...};
}
const auto k_wrappers = make_wrappers(std::make_index_sequence<HEUR_NUM_IDS>{});

void collect_log(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

class SubmipMiplib : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id) {
      g_orig[id] = heur_function(id);
      heur_set_function(id, g_orig[id] ? k_wrappers[size_t(id)] : nullptr);
    }
    g_runs.clear();
    g_points.clear();
    g_pointids.clear();
    dir = vanto_data_dir();
    if (dir.empty() && needs_data()) GTEST_SKIP() << "MIPLIB data not found";
  }
  virtual bool needs_data() const { return true; }
  void TearDown() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id)
      if (g_orig[id]) heur_set_function(id, g_orig[id]);
    close();
  }
  void close() {
    if (lp) VNTfreeprob(env, &lp);
    if (model) VNTfreeprob(env, &model);
    if (env) VNTcloseVANTO(&env);
    g_user = nullptr;
  }
  // The log goes to log; the search runs on one thread.
  void open_env() {
    int st = 0;
    env = VNTopenVANTO(&st);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    VNTgetchannels(env, &r, &w, &e, &l);
    log.clear();
    VNTaddfuncdest(env, r, &log, collect_log);
    VNTaddfuncdest(env, w, &log, collect_log);
    VNTaddfuncdest(env, e, &log, collect_log);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  }
  bool open(const std::string &name) {
    close();
    file = dir + "/miplib/" + name + ".mps";
    if (!std::filesystem::exists(file)) return false;
    opt = 1e75;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) opt = r.optimum();
    int st = 0;
    open_env();
    lp = VNTcreateprob(env, &st, "m");
    model = VNTcreateprob(env, &st, "check");
    g_user = lp;
    return VNTreadcopyprob(env, lp, file.c_str(), nullptr) == 0 &&
           VNTreadcopyprob(env, model, file.c_str(), nullptr) == 0;
  }
  // Every heuristic incumbent satisfies the model read again.
  void check_points() {
    const int n = VNTgetnumcols(env, model), m = VNTgetnumrows(env, model);
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    std::vector<double> lb(nn), ub(nn), rhs(mm);
    std::string ctype(nn, 'C'), sense(mm, 'L');
    VNTgetlb(env, model, lb.data(), 0, n - 1);
    VNTgetub(env, model, ub.data(), 0, n - 1);
    VNTgetctype(env, model, ctype.data(), 0, n - 1);
    VNTgetrhs(env, model, rhs.data(), 0, m - 1);
    VNTgetsense(env, model, sense.data(), 0, m - 1);
    int nz = 0, surplus = 0;
    std::vector<int> beg(nn + 1);
    VNTgetcols(env, model, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> ind(size_t(-surplus) + 1);
    std::vector<double> val(size_t(-surplus) + 1);
    ASSERT_EQ(VNTgetcols(env, model, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
    beg[nn] = nz;
    for (size_t q = 0; q < g_points.size(); ++q) {
      const std::vector<double> &x = g_points[q];
      SCOPED_TRACE(q < g_pointids.size() ? g_pointids[q] : -1);
      ASSERT_EQ(x.size(), nn);
      std::vector<double> act(mm, 0.0);
      for (size_t j = 0; j < nn; ++j) {
        EXPECT_GE(x[j], lb[j] - 1e-6);
        EXPECT_LE(x[j], ub[j] + 1e-6);
        if (ctype[j] != 'C') {
          EXPECT_LE(std::fabs(x[j] - std::round(x[j])), 1e-5);
        }
        for (int p = beg[j]; p < beg[j + 1]; ++p) act[size_t(ind[size_t(p)])] += val[size_t(p)] * x[j];
      }
      for (size_t i = 0; i < mm; ++i) {
        const double tol = 1e-6 * (1 + std::fabs(rhs[i]));
        if (sense[i] == 'L' || sense[i] == 'E') {
          EXPECT_LE(act[i], rhs[i] + tol) << i;
        }
        if (sense[i] == 'G' || sense[i] == 'E') {
          EXPECT_GE(act[i], rhs[i] - tol) << i;
        }
        if (sense[i] == 'R') {
          double r = 0;
          VNTgetrngval(env, model, &r, int(i), int(i));
          EXPECT_GE(act[i], std::min(rhs[i], rhs[i] + r) - tol) << i;
          EXPECT_LE(act[i], std::max(rhs[i], rhs[i] + r) + tol) << i;
        }
      }
    }
  }
  void expect_optimum() {
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    if (opt < 1e75) {
      EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
    }
    check_points();
  }
  int runs(int id) const {
    return int(std::count_if(g_runs.begin(), g_runs.end(), [id](const runrec &r) { return r.id == id; }));
  }
  std::string dir, file, log;
  double opt = 1e75;
  vntenv *env = nullptr;
  vntlp *lp = nullptr, *model = nullptr;
};

TEST_F(SubmipMiplib, RinsRunsEveryTenthNode) {
  int tried = 0;
  for (const char *name : {"pp08a", "fixnet6", "misc07"}) {
    SCOPED_TRACE(name);
    if (!open(name)) continue;
    ++tried;
    g_runs.clear();
    g_points.clear();
    g_pointids.clear();
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_RINSHEUR, 10), 0);
    ASSERT_NO_FATAL_FAILURE(expect_optimum());
    for (const runrec &r : g_runs) {
      // A sub-MIP resumed at each solution it finds stops after 50 passes.
      EXPECT_LE(r.passes, 50) << r.id;
      if (r.id == 19) {
        EXPECT_EQ(r.k % 10, 0) << r.k;
      }
      EXPECT_TRUE(r.id < 20 || r.id > 22) << r.id;
    }
    const int64_t nodes = VNTgetnodecnt(env, lp);
    if (nodes > 30 && runs(19) == 0) ADD_FAILURE() << "no RINS run in " << nodes << " nodes";
  }
  if (!tried) GTEST_SKIP() << "pp08a, fixnet6, misc07 not found";
}

TEST_F(SubmipMiplib, LocalBranchingRunsAtTheRootAndAtTheNodesOfNewIncumbents) {
  int tried = 0;
  for (const char *name : {"p0548", "fixnet6"}) {
    SCOPED_TRACE(name);
    if (!open(name)) continue;
    ++tried;
    g_runs.clear();
    g_points.clear();
    g_pointids.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LBHEUR, 1), 0);
    ASSERT_NO_FATAL_FAILURE(expect_optimum());
    int atroot = 0;
    for (const runrec &r : g_runs) atroot += r.id == 29 && r.k == 0;
    EXPECT_EQ(atroot, 1);
    // Below the root only at the node whose solution (or heuristic) gave
    // the incumbent.
    for (const runrec &r : g_runs) {
      if (r.id == 29 && r.k > 0) {
        EXPECT_TRUE(r.atinc) << r.k;
      }
    }
    // Every run's k starts at 10 and is halved only while above 5.
    for (const runrec &r : g_runs)
      for (int32_t k : r.lbk) EXPECT_TRUE(k == 10 || k == 5) << k;
  }
  if (!tried) GTEST_SKIP() << "p0548, fixnet6 not found";
}

// The node LP around runs of id 28: its type and row count after the run.
struct nodelpseen {
  int typebefore, typeafter, rowsbefore, rowsafter, found;
};
std::vector<nodelpseen> g_nodelp;
int node_sub_watch(heurrun &r, int *found, double *obj) {
  nodelpseen s{VNTgetprobtype(r.env, r.nodelp), 0, VNTgetnumrows(r.env, r.nodelp), 0, 0};
  const int st = g_orig[28](r, found, obj);
  s.typeafter = VNTgetprobtype(r.env, r.nodelp);
  s.rowsafter = VNTgetnumrows(r.env, r.nodelp);
  s.found = *found;
  if (heur_submip_depth(r.env) == 0) g_nodelp.push_back(s);
  return st;
}

TEST_F(SubmipMiplib, NodeLpSubMipLeavesTheNodeLpAsItWas) {
  int tried = 0;
  for (const char *name : {"p0548", "fixnet6"})
    for (int h : {1, 2}) {
      SCOPED_TRACE(std::string(name) + " PRESOLVED_SUBMIP=" + std::to_string(h));
      if (!open(name)) continue;
      ++tried;
      // Only id 28 runs, so no other heuristic finds the first incumbent.
      for (int id = 0; id < HEUR_NUM_IDS; ++id) heur_set_function(id, nullptr);
      heur_set_function(28, node_sub_watch);
      g_nodelp.clear();
      ASSERT_EQ(VNTsetintparam(env, PRM_PRESOLVED_SUBMIP, h), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(g_nodelp.size(), 1u);
      EXPECT_EQ(g_nodelp[0].typebefore, 4);
      EXPECT_EQ(g_nodelp[0].typeafter, 4);
      EXPECT_EQ(g_nodelp[0].rowsafter, g_nodelp[0].rowsbefore);
      EXPECT_EQ(g_nodelp[0].found, 1);
      // Its incumbent checks out against the model.
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      g_points = {x};
      check_points();
      for (int id = 0; id < HEUR_NUM_IDS; ++id) heur_set_function(id, g_orig[id] ? k_wrappers[size_t(id)] : nullptr);
    }
  if (!tried) GTEST_SKIP() << "p0548, fixnet6 not found";
}

// A failure inside a sub-MIP: the rounding heuristic of every sub-MIP's
// root fails for want of memory. The failure ends the sub-MIP (whose
// environment prints nothing) and the outer search with the same code,
// reported once on the user's channels; the
// child environments and sub-problems are freed on the way (the sanitizer
// build checks for leaks).
int fail_in_submip(heurrun &r, int *found, double *obj) {
  if (heur_submip_depth(r.env) > 0) {
    *found = 0;
    *obj = 1e75;
    return VNTERR_NO_MEMORY;
  }
  return g_orig[2](r, found, obj);
}

TEST_F(SubmipMiplib, FailureInsideASubMipEndsTheSearchOnce) {
  if (!open("p0548")) GTEST_SKIP() << "p0548 not found";
  heur_set_function(2, fail_in_submip);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LBHEUR, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_RINSHEUR, 1), 0);
  const int st = VNTmipopt(env, lp);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  size_t reports = 0;
  for (size_t p = log.find("Error  1001:"); p != std::string::npos; p = log.find("Error  1001:", p + 1)) ++reports;
  EXPECT_EQ(reports, 1u) << log;
}

TEST_F(SubmipMiplib, PopulationSubMipsRunAndTheirPointsCheckOut) {
  if (!open("misc07")) GTEST_SKIP() << "misc07 not found";
  ASSERT_EQ(VNTsetlongparam(env, PRM_POPULATION_SUBMIP_FREQ, 50), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1500), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_GE(runs(30), 1);
  for (const runrec &r : g_runs) {
    if (r.id == 30) {
      EXPECT_EQ(r.k % 50, 0) << r.k;
    }
  }
  check_points();
}

// The optimum of p0548 with its integer columns, solved once.
std::vector<double> solve_for_x(vntenv *env, vntlp *lp) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  if (VNTmipopt(env, lp) || VNTgetx(env, lp, x.data(), 0, n - 1)) x.clear();
  return x;
}

TEST_F(SubmipMiplib, PartialStartIsCompletedAtTheStart) {
  if (!open("p0548")) GTEST_SKIP() << "p0548 not found";
  const std::vector<double> x = solve_for_x(env, lp);
  ASSERT_FALSE(x.empty());
  const int n = VNTgetnumcols(env, lp);
  std::string ctype(static_cast<size_t>(n), 'C');
  ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
  std::vector<int> idx;
  std::vector<double> val;
  int ints = 0;
  for (int j = 0; j < n; ++j)
    if (ctype[size_t(j)] != 'C' && ints++ % 2 == 0) {
      idx.push_back(j);
      val.push_back(x[size_t(j)]);
    }
  ASSERT_TRUE(open("p0548"));
  const int beg = 0, effort = 0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(idx.size()), &beg, idx.data(), val.data(), &effort, nullptr), 0);
  // Nothing but the start can give an incumbent before the root LP.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(log.find("1 of 1 MIP starts provided solutions."), std::string::npos) << log;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  std::vector<double> y(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetx(env, lp, y.data(), 0, n - 1), 0);
  g_points = {y};
  check_points();
}

TEST_F(SubmipMiplib, InfeasibleStartIsRepairedAtTheScheduledNodes) {
  if (!open("p0548")) GTEST_SKIP() << "p0548 not found";
  std::vector<double> x = solve_for_x(env, lp);
  ASSERT_FALSE(x.empty());
  const int n = VNTgetnumcols(env, lp);
  std::string ctype(static_cast<size_t>(n), 'C');
  ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
  // Every binary at 1: far from feasible, and no fixed solve can mend it.
  std::vector<int> idx;
  std::vector<double> val;
  for (int j = 0; j < n; ++j)
    if (ctype[size_t(j)] == 'B') {
      idx.push_back(j);
      val.push_back(1.0);
    }
  ASSERT_TRUE(open("p0548"));
  const int beg = 0, effort = 4;  // repair
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(idx.size()), &beg, idx.data(), val.data(), &effort, nullptr), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_REPAIRTRIES, 3), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  ASSERT_NO_FATAL_FAILURE(expect_optimum());
  size_t lines = 0;
  for (const char *t : {"Repair heuristic succeeded.\n", "Repair heuristic found nothing.\n"})
    for (size_t p = log.find(t); p != std::string::npos; p = log.find(t, p + 1)) ++lines;
  EXPECT_NE(log.find("Retaining values of one MIP start for possible repair."), std::string::npos) << log;
  EXPECT_GE(lines, 1u) << log;
  EXPECT_LE(lines, 3u) << log;
  // Ids 11 and 26 only at node numbers 0, 100 and 200.
  for (const runrec &r : g_runs)
    if (r.id == 26) {
      EXPECT_TRUE(r.k == 0 || r.k == 100 || r.k == 200) << r.k;
    }
  EXPECT_GE(runs(26) + runs(11), 1);
}

// ---- the solutions kept beside the incumbent ----
//
// What the population sub-MIPs (id 30) and the agreement sub-MIP (id 31)
// find in the incumbent store when they are called.
struct storeseen {
  int id;
  int64_t before, after;  // the store's count of accepted incumbents around the call
  int ran;                // id 31 got past its entry test (it recorded the count)
  int status;
  int have;      // the incumbent's vector and the former incumbents at the call
  int popcount;  // id 30: the solutions it took (-1 none)
  bool frompool = false;  // id 30: taken from the solution pool
  int found = 0;
};
std::vector<storeseen> g_seen;

// The former incumbents at a call: best first, none better than the
// incumbent, each with the objective of its own values; their values go
// to the points checked against the model.
void check_former(heurrun &r) {
  incumbentstore *s = r.state->incumbent;
  const int n = VNTgetnumcols(r.env, r.lp);
  std::vector<double> c(static_cast<size_t>(n)), x(static_cast<size_t>(n));
  double off = 0;
  ASSERT_EQ(VNTgetobj(r.env, r.lp, c.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobjoffset(r.env, r.lp, &off), 0);
  const int sen = VNTgetobjsen(r.env, r.lp);
  const double z = mip_incumbent_objective(s);
  double prev = -1e75;
  for (int32_t i = 0; i < mip_incumbent_num_extra(s); ++i) {
    double o = 0;
    ASSERT_EQ(mip_incumbent_get_extra(s, i, x.data(), &o, env_clock(r.env)), 0);
    EXPECT_GE(o, prev) << i;
    EXPECT_GE(o, z - 1e-9 * (1 + std::fabs(z))) << i;
    prev = o;
    double cx = off;
    for (int j = 0; j < n; ++j) cx += c[size_t(j)] * x[size_t(j)];
    EXPECT_NEAR(sen * cx, o, 1e-6 * (1 + std::fabs(o))) << i;
    std::vector<double> ux = x;
    if (r.lp != g_user) {
      ux.assign(static_cast<size_t>(VNTgetnumcols(r.env, g_user)), 0.0);
      ASSERT_EQ(VNTuncrushx(r.env, g_user, ux.data(), x.data()), 0);
    }
    g_points.push_back(ux);
    g_pointids.push_back(100 + i);
  }
}

template <int ID>
int store_watch(heurrun &r, int *found, double *obj) {
  if (heur_submip_depth(r.env) > 0 || !r.state || !r.state->incumbent) return g_orig[ID](r, found, obj);
  incumbentstore *s = r.state->incumbent;
  storeseen v{ID, mip_incumbent_change_count(s), 0, 0, 0,
              mip_incumbent_num_extra(s) + (mip_incumbent_has_x(s) ? 1 : 0), -1};
  check_former(r);
  const heurstats *hs = heur_ctx_stats(r.env, r.state, r.ctx);
  const int64_t mark = hs ? hs->triplemark : 0;
  v.status = k_wrappers[ID](r, found, obj);
  v.after = mip_incumbent_change_count(s);
  v.ran = hs && hs->triplemark != mark;
  if (ID == 30) {
    v.popcount = r.popcount;
    v.frompool = r.popfrompool;
  }
  v.found = *found;
  g_seen.push_back(v);
  return v.status;
}

// Id 31 runs only after a new accepted solution (not its own) and not twice
// without one; id 30 takes the incumbent and the former incumbents, up to
// ten, and sees more than one.
void expect_stored_solutions_used() {
  const storeseen *last = nullptr;
  int ran31 = 0, maxpop = 0;
  for (const storeseen &v : g_seen) {
    if (v.id == 31 && v.ran) {
      ++ran31;
      EXPECT_GE(v.have, 3);
      if (last) {
        EXPECT_GT(v.before, last->before);
        if (last->status == 0) {
          EXPECT_GT(v.before, last->after);
        }
      }
      last = &v;
    }
    if (v.id == 30 && v.popcount >= 0) {
      EXPECT_FALSE(v.frompool);
      EXPECT_EQ(v.popcount, std::min(10, v.have));
      maxpop = std::max(maxpop, v.popcount);
    }
  }
  EXPECT_GE(ran31, 1);
  EXPECT_GE(maxpop, 2);
}

// A multi-dimensional knapsack, maximised, with two general integers: a
// tree of about eighty nodes with a run of improving incumbents, in which
// the population sub-MIPs run once (with four stored solutions) and the
// agreement sub-MIP twice, the second time after a new incumbent. Each
// population run solves some fifty sub-MIPs, the cost of this test, so the
// case is kept to one such run.
void knapsack(vntenv *env, vntlp *lp) {
  constexpr int n = 20, m = 4;
  uint64_t g = 10;
  auto draw = [&g](int lo, int hi) {
    g = g * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + int((g >> 33) % uint64_t(hi - lo + 1));
  };
  std::vector<double> obj(n), lb(n, 0.0), ub(n, 1.0), val, rhs(m, 0.0);
  std::vector<int> beg(n), cnt(n), ind;
  std::vector<double> w(size_t(n * m));
  for (int j = 0; j < n; ++j) {
    beg[size_t(j)] = int(ind.size());
    double tot = 0;
    for (int i = 0; i < m; ++i) {
      const double a = draw(5, 60);
      tot += a;
      ind.push_back(i);
      val.push_back(a);
      rhs[size_t(i)] += a / 2;
    }
    cnt[size_t(j)] = m;
    obj[size_t(j)] = std::floor(tot / m) + draw(0, 20);
  }
  ub[0] = ub[1] = 3;
  const std::vector<char> sense(m, 'L');
  ASSERT_EQ(VNTcopylp(env, lp, n, m, -1, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(), ind.data(),
                      val.data(), lb.data(), ub.data(), nullptr),
            0);
  std::string ctype(size_t(n), 'B');
  ctype[0] = ctype[1] = 'I';
  ASSERT_EQ(VNTcopyctype(env, lp, ctype.data()), 0);
}

class StoredSolutions : public SubmipMiplib {
 protected:
  bool needs_data() const override { return false; }
  void SetUp() override {
    SubmipMiplib::SetUp();
    heur_set_function(30, store_watch<30>);
    heur_set_function(31, store_watch<31>);
    g_seen.clear();
  }
  // The generated knapsack as the problem solved and as the model the
  // points are checked on.
  void open_knapsack() {
    open_env();
    int st = 0;
    lp = VNTcreateprob(env, &st, "k");
    model = VNTcreateprob(env, &st, "check");
    g_user = lp;
    ASSERT_NO_FATAL_FAILURE(knapsack(env, lp));
    ASSERT_NO_FATAL_FAILURE(knapsack(env, model));
  }
};

TEST_F(StoredSolutions, PopulationAndAgreementSubMipsOnAGeneratedKnapsack) {
  ASSERT_NO_FATAL_FAILURE(open_knapsack());
  ASSERT_EQ(VNTsetlongparam(env, PRM_POPULATION_SUBMIP_FREQ, 20), 0);
  ASSERT_EQ(VNTsetlongparam(env, PRM_TRIPLE_SUBMIP_FREQ, 5), 0);
  ASSERT_NO_FATAL_FAILURE(expect_optimum());
  SCOPED_TRACE(VNTgetnodecnt(env, lp));
  expect_stored_solutions_used();
}

}  // namespace

namespace {

// The incumbent store of a search begins empty while the problem's pool
// holds solutions when an earlier call ended before any search (here at
// the solution limit, on the solution of its MIP start) and the starts are
// deleted: the next call searches afresh and hands the pool's solutions to
// the search pool, but no start gives the store an incumbent. With
// heuristics and cuts off the root finds none, and the population sub-MIP
// (id 30, at every tree node) builds its population from the newest pool
// solutions. (Under presolve the reduced search receives the user's
// incumbent in the hand-over, so its store is not empty.) The points the
// heuristics find check out on the model.
TEST_F(StoredSolutions, PopulationFromThePoolWhenTheStoreBeginsEmpty) {
  ASSERT_NO_FATAL_FAILURE(open_knapsack());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const int n = VNTgetnumcols(env, lp);
  std::vector<int> ind(static_cast<size_t>(n));
  std::vector<double> zero(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
  int beg = 0, level = VNT_MIPSTART_CHECKFEAS;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, ind.data(), zero.data(), &level, nullptr), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
  const int pooled = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_EQ(pooled, 1);
  ASSERT_EQ(VNTdelmipstarts(env, lp, 0, VNTgetnummipstarts(env, lp) - 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 9223372036800000000LL), 0);
  ASSERT_EQ(VNTsetlongparam(env, PRM_POPULATION_SUBMIP_FREQ, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  // A few nodes show the first run; the rest of the tree repeats runs
  // from the store.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 4), 0);
  g_seen.clear();
  g_points.clear();
  g_pointids.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  check_points();
  ASSERT_FALSE(g_seen.empty());
  const storeseen &v = g_seen.front();
  EXPECT_EQ(v.id, 30);
  EXPECT_EQ(v.have, 0);
  EXPECT_TRUE(v.frompool);
  EXPECT_EQ(v.popcount, pooled);
}

// The same on a MIPLIB model, with the agreement sub-MIP at its default
// spacing of 100 nodes (misc07 in 1500 nodes: the population sub-MIPs see
// two and then five solutions, the agreement sub-MIP runs once).
class StoredSolutionsMiplib : public StoredSolutions {
 protected:
  bool needs_data() const override { return true; }
};

TEST_F(StoredSolutionsMiplib, PopulationAndAgreementSubMips) {
  if (!open("misc07")) GTEST_SKIP() << "misc07 not found";
  ASSERT_EQ(VNTsetlongparam(env, PRM_POPULATION_SUBMIP_FREQ, 50), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1500), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  SCOPED_TRACE(VNTgetnodecnt(env, lp));
  check_points();
  expect_stored_solutions_used();
}

}  // namespace

