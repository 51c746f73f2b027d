// The quality queries against a recomputation from the public solution and
// problem queries: netlib LPs stopped by an iteration limit (so that there
// is something to measure) after the dual and the primal simplex, with and
// without scaling, and a maximisation copy. The scale factors of a scaled
// problem are read from its data record to form the scaled quantities.
#include <gtest/gtest.h>

#include <algorithm>
#include "problem/prob_records.h"
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "problem/prob_lp.h"
#include "quality/quality_ids.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Total, maximum and first index of the maximum of nonnegative values.
struct Tri {
  double sum = 0, max = 0;
  long idx = -1;
  void add(double v, long i) {
    if (!(v > 0)) return;
    sum += v;
    if (v > max) max = v, idx = i;
  }
};

struct Expected {
  double value[58] = {};
  bool has[58] = {};
  int index[58] = {};
  bool has_index[58] = {};
  void put(int id, const Tri &t, bool maxid) {
    value[id] = maxid ? t.max : t.sum;
    has[id] = true;
  }
  void put_max(int id, const Tri &t) {
    put(id, t, true);
    index[id] = int(t.idx);
    has_index[id] = true;
  }
};

// Combined column and row maximum: the row wins only when strictly larger.
int mixed(const Tri &col, const Tri &row) { return row.max > col.max ? int(-row.idx - 1) : int(col.idx); }

struct Problem {
  int n = 0, m = 0, objsen = 1;
  std::vector<double> obj, rhs, rng, lb, ub, x, pi, slack, dj, r, c;
  std::vector<char> sense;
  std::vector<int> beg, ind, cstat, rstat, head, rngstat;
  std::vector<double> val;
  bool scaled = false, unconfirmed = false;
};

Problem read_back(VNTENVptr env, VNTLPptr lp) {
  Problem p;
  p.n = VNTgetnumcols(env, lp);
  p.m = VNTgetnumrows(env, lp);
  const size_t n = size_t(p.n), m = size_t(p.m);
  p.objsen = VNTgetobjsen(env, lp);
  p.obj.resize(n), p.lb.resize(n), p.ub.resize(n), p.x.resize(n), p.dj.resize(n), p.c.assign(n, 1.0);
  p.rhs.resize(m), p.rng.assign(m, 0.0), p.pi.resize(m), p.slack.resize(m), p.r.assign(m, 1.0);
  p.sense.resize(m);
  p.cstat.resize(n), p.rstat.resize(m), p.head.resize(m);
  EXPECT_EQ(VNTgetobj(env, lp, p.obj.data(), 0, p.n - 1), 0);
  EXPECT_EQ(VNTgetlb(env, lp, p.lb.data(), 0, p.n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, p.ub.data(), 0, p.n - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, p.rhs.data(), 0, p.m - 1), 0);
  EXPECT_EQ(VNTgetsense(env, lp, p.sense.data(), 0, p.m - 1), 0);
  if (std::count(p.sense.begin(), p.sense.end(), 'R')) {
    EXPECT_EQ(VNTgetrngval(env, lp, p.rng.data(), 0, p.m - 1), 0);
  }
  int nz = 0, surplus = 0;
  p.beg.resize(n + 1);
  VNTgetcols(env, lp, &nz, p.beg.data(), nullptr, nullptr, 0, &surplus, 0, p.n - 1);
  p.ind.resize(size_t(-surplus)), p.val.resize(size_t(-surplus));
  EXPECT_EQ(VNTgetcols(env, lp, &nz, p.beg.data(), p.ind.data(), p.val.data(), -surplus, &surplus, 0, p.n - 1), 0);
  p.beg[n] = nz;
  int stat = 0;
  double objval = 0;
  EXPECT_EQ(VNTsolution(env, lp, &stat, &objval, p.x.data(), p.pi.data(), p.slack.data(), p.dj.data()), 0);
  EXPECT_EQ(VNTgetbase(env, lp, p.cstat.data(), p.rstat.data()), 0);
  EXPECT_EQ(VNTgetbhead(env, lp, p.head.data(), nullptr), 0);
  int method = 0, type = 0, pfeas = 0, dfeas = 0;
  EXPECT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
  p.unconfirmed = (method == VNT_ALG_PRIMAL && !pfeas) || (method == VNT_ALG_DUAL && !dfeas);
  const lpdata *d = lp->lpdata;
  // A ranged row is judged by the status of its range column in the
  // solution record.
  p.rngstat.assign(m, -1);
  for (int j = d->ncols; j < d->ncolsext; ++j) p.rngstat[size_t(d->matind[d->matbeg[j]])] = lp->soln->varstat[j];
  p.scaled = d->rowscale || d->colscale;
  for (size_t i = 0; i < m && d->rowscale; ++i) p.r[i] = d->rowscale[i];
  for (size_t j = 0; j < n && d->colscale; ++j) p.c[j] = d->colscale[j];
  return p;
}

Expected recompute(const Problem &p) {
  Expected e;
  const int n = p.n, m = p.m;
  // Columns: |x| and bound violations, the upper side before the lower.
  Tri ax, sax, cv, scv;
  for (int j = 0; j < n; ++j) {
    ax.add(std::fabs(p.x[j]), j);
    sax.add(std::fabs(p.c[j] * p.x[j]), j);
    const double U = p.x[j] - p.ub[j], L = p.lb[j] - p.x[j];
    if (p.ub[j] < 1e20) cv.add(U, j), scv.add(p.c[j] * U, j);
    if (p.lb[j] > -1e20) cv.add(L, j), scv.add(p.c[j] * L, j);
  }
  // Rows: |s| (equality rows never give the scaled maximum) and violations.
  Tri as, sas, rv, srv;
  for (int i = 0; i < m; ++i) {
    const double s = p.slack[i], ri = p.r[i];
    as.add(std::fabs(s), i);
    if (p.sense[i] == 'E') {
      sas.sum += std::fabs(s / ri);
    } else {
      sas.add(std::fabs(s / ri), i);
    }
    double v = 0;
    const double rg = p.rng[i];
    switch (p.sense[i]) {
      case 'E': v = std::fabs(s); break;
      case 'L': v = -s; break;
      case 'G': v = s; break;
      default:
        v = rg * s < 0 ? std::fabs(s) : (std::fabs(s) > std::fabs(rg) ? std::fabs(s - rg) : 0.0);
    }
    rv.add(v, i);
    srv.add(v / ri, i);
  }
  if (!p.scaled) sas = as;
  e.value[1] = std::max(cv.max, rv.max), e.value[2] = std::max(scv.max, srv.max);
  e.value[3] = cv.sum + rv.sum, e.value[4] = scv.sum + srv.sum;
  for (int id : {1, 2, 3, 4}) e.has[id] = true;
  e.index[1] = mixed(cv, rv), e.index[2] = mixed(scv, srv);
  e.has_index[1] = e.has_index[2] = true;
  e.put_max(23, ax), e.put_max(24, sax), e.put(31, ax, false), e.put(32, sax, false);
  e.put_max(27, as), e.put_max(28, sas), e.put(35, as, false), e.put(36, sas, false);
  // Primal residual b - s - Ax (b + s - Ax for ranged rows).
  std::vector<long double> rho(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rho[i] = p.sense[i] == 'R' ? p.rhs[i] + p.slack[i] : p.rhs[i] - p.slack[i];
  for (int j = 0; j < n; ++j)
    for (int k = p.beg[j]; k < p.beg[j + 1]; ++k) rho[p.ind[k]] -= (long double)p.x[j] * p.val[k];
  Tri res, sres;
  for (int i = 0; i < m; ++i) res.add(double(std::fabs(rho[i])), i), sres.add(double(std::fabs(rho[i] / p.r[i])), i);
  e.put_max(11, res), e.put_max(12, sres), e.put(13, res, false), e.put(14, sres, false);
  // Dual side in minimization form.
  const double sg = p.unconfirmed ? 1.0 : double(p.objsen);
  Tri ad, sad, dv, sdv, ap, sap, pv, spv;
  for (int j = 0; j < n; ++j) {
    const double d = p.dj[j];
    ad.add(std::fabs(d), j), sad.add(std::fabs(d / p.c[j]), j);
    double v = 0;
    if (p.lb[j] <= -1e20) {
      v = p.ub[j] >= 1e20 ? std::fabs(sg * d) : sg * d;
    } else if (p.ub[j] >= 1e20) {
      v = -sg * d;
    } else if ((p.ub[j] - p.lb[j]) * p.c[j] >= 1e-10) {
      v = p.cstat[j] == VNT_AT_LOWER ? -sg * d : p.cstat[j] == VNT_AT_UPPER ? sg * d
                                                  : p.cstat[j] == VNT_BASIC   ? 0.0
                                                                              : std::fabs(sg * d);
    }
    dv.add(v, j), sdv.add(v / p.c[j], j);
  }
  for (int i = 0; i < m; ++i) {
    const double y = p.pi[i];
    ap.add(std::fabs(y), i), sap.add(std::fabs(y * p.r[i]), i);
    char s = p.sense[i];
    if (s == 'R') s = p.rngstat[i] == VNT_AT_UPPER ? 'L' : 'G';
    const double h = s == 'L' ? sg * y : s == 'G' ? -sg * y : 0.0;
    pv.add(h, i), spv.add(h * p.r[i], i);
  }
  e.value[5] = std::max(dv.max, pv.max), e.value[6] = std::max(sdv.max, spv.max);
  e.value[7] = dv.sum + pv.sum, e.value[8] = sdv.sum + spv.sum;
  for (int id : {5, 6, 7, 8}) e.has[id] = true;
  e.index[5] = mixed(dv, pv), e.index[6] = mixed(sdv, spv);
  e.has_index[5] = e.has_index[6] = true;
  e.put_max(25, ap), e.put_max(26, sap), e.put(33, ap, false), e.put(34, sap, false);
  e.put_max(29, ad), e.put_max(30, sad), e.put(37, ad, false), e.put(38, sad, false);
  // Dual residual over the basic variables, in basis order: a structural
  // column c_j - pi'a_j, a slack or range column of row i its dual.
  const double ds = p.unconfirmed ? 1.0 : double(p.objsen);
  Tri dr, sdr;
  for (int k = 0; k < m; ++k) {
    const int h = p.head[k];
    if (h >= 0) {
      long double o = p.objsen * p.obj[h];
      for (int q = p.beg[h]; q < p.beg[h + 1]; ++q) o -= (long double)(ds * p.pi[p.ind[q]] * p.val[q]);
      const double v = double(std::fabs(o));
      dr.add(v, h), sdr.add(v / p.c[h], h);
    } else {
      const int i = -h - 1;
      dr.add(std::fabs(p.pi[i]), h), sdr.add(std::fabs(p.pi[i] * p.r[i]), h);
    }
  }
  e.put_max(15, dr), e.put_max(16, sdr), e.put(17, dr, false), e.put(18, sdr, false);
  return e;
}

struct Case {
  const char *name;
  int itlim;
  bool maximize;
};

class QualityRecompute : public ::testing::TestWithParam<Case> {};

bool residual_id(int id) { return (id >= 11 && id <= 18); }

// At an optimum the simplex keeps the true costs of the basic variables
// and the dual residual is recomputed from them; a run stopped early may
// keep perturbed or phase-1 costs, against which its updated duals are
// accurate: there the residual is only checked to be small.
void check_all(VNTENVptr env, VNTLPptr lp, const std::string &what, bool optimal) {
  SCOPED_TRACE(what);
  const Problem p = read_back(env, lp);
  const Expected e = recompute(p);
  for (int id = 1; id <= 38; ++id) {
    if (!e.has[id]) continue;
    double q = -77;
    ASSERT_EQ(VNTgetdblquality(env, lp, &q, id), 0) << "id " << id;
    if (id >= 15 && id <= 18 && !optimal) {
      EXPECT_LE(q, 1e-6) << "id " << id;
      continue;
    }
    // Residuals are rounding-level quantities: formed in another order of
    // operations on the scaled problem, they agree to rounding of the data.
    const double tol = residual_id(id) && p.scaled ? 1e-9 : 1e-12 * std::max(1.0, std::fabs(e.value[id]));
    EXPECT_NEAR(q, e.value[id], tol) << "id " << id;
    if (!e.has_index[id]) continue;
    int idx = -77;
    ASSERT_EQ(VNTgetintquality(env, lp, &idx, id), 0) << "id " << id;
    if (residual_id(id) && p.scaled) continue;
    EXPECT_EQ(idx, e.index[id]) << "id " << id;
  }
}

TEST_P(QualityRecompute, EveryLpIdMatchesTheRecomputation) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): quality recomputation skipped";
  const Case c = GetParam();
  const std::string path = (std::filesystem::path(dir) / "netlib" / (std::string(c.name) + ".mps")).string();
  for (int scaind : {-1, 0}) {
    for (int dual : {1, 0}) {
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, scaind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, c.itlim), 0);
      VNTLPptr lp = VNTcreateprob(env, &st, c.name);
      ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
      if (c.maximize) {
        // The same problem as a maximisation of -c.
        const int n = VNTgetnumcols(env, lp);
        std::vector<double> obj(static_cast<size_t>(n));
        std::vector<int> ind(static_cast<size_t>(n));
        ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
        for (int j = 0; j < n; ++j) obj[j] = -obj[j], ind[j] = j;
        ASSERT_EQ(VNTchgobj(env, lp, n, ind.data(), obj.data()), 0);
        ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
      }
      ASSERT_EQ(dual ? VNTdualopt(env, lp) : VNTprimopt(env, lp), 0);
      const std::string what = std::string(c.name) + (dual ? " dual" : " primal") +
                               (scaind < 0 ? " unscaled" : " scaled") + " status " +
                               std::to_string(VNTgetstat(env, lp)) + " after " +
                               std::to_string(VNTgetitcnt(env, lp)) + " iterations";
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM) << what;
      if (scaind == 0) {
        EXPECT_TRUE(lp->lpdata->rowscale || lp->lpdata->colscale) << what;
      }
      check_all(env, lp, what, false);
      // The same after running on to the optimum.
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 1000000), 0);
      ASSERT_EQ(dual ? VNTdualopt(env, lp) : VNTprimopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << what;
      check_all(env, lp, what + ", then optimal", true);
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Netlib, QualityRecompute,
                         ::testing::Values(Case{"afiro", 6, false}, Case{"sc50a", 20, false},
                                           Case{"adlittle", 40, false}, Case{"boeing1", 150, false},
                                           Case{"afiro", 6, true}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name) + (info.param.maximize ? "_max" : "");
                         });

}  // namespace
