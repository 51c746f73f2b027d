// Slack-based rounding of an optimal LP solution of the MIP search.
//
// Slacks are read in the internal form: right-hand side minus activity for
// 'L' rows, activity minus right-hand side for 'G' rows, so that a
// satisfied row has a nonnegative slack. Tests on values use the user's
// units (coefficients unscaled by the row and column factors); the slack
// values installed as superbasics are converted back to stored units.
#include "mip/mip_slackround.h"

#include <cstdint>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "lp/lpopt_cross.h"
#include "mip/mip_lpbounds.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "simplex/spx_check.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_rowcopy.h"
#include "vanto/vanto.h"

namespace {

constexpr int kMaxCycles = 10;

// LPMETHOD of a re-solve: the method that produced the solution; the
// pivoting methods (8 to 10) and any other code LPMETHOD does not take
// re-solve with the dual simplex.
int resolve_method(int method) { return method >= 0 && method <= 6 ? method : VNT_ALG_DUAL; }

struct rounding {
  vntenv *env;
  vntlp *lp;
  const lpdata *d;
  const char *types;
  double tol;
  int m = 0;
  uint64_t ticks = 0;
  int method = 0;  // solution method at entry
  std::vector<double> xb, slack, newvals;
  std::vector<int> rstat, listrows, cstat0, rstat0;
  std::vector<char> listed;
  // Restore list of the current cycle: ('L', 0) for a column rounded up,
  // ('U', 1) for one rounded down.
  std::vector<int32_t> rcol;
  std::vector<char> rlu;
  std::vector<double> rval;
  bool saved = false;    // cstat0/rstat0 hold the basis of entry
  bool pending = false;  // the columns of the restore list still have changed bounds

  rounding(vntenv *e, vntlp *l, const char *t, double tl) : env(e), lp(l), d(l->lpdata), types(t), tol(tl) {
    m = d->nrows;
  }

  // Basis position p holds a fractional basic binary of zero cost; x the
  // basic values (stored), *col and *v (user units) its column and value.
  bool candidate(int p, const double *x, int32_t *col, double *v) const {
    const int32_t j = lp->soln->basishead[p];
    if (j < 0 || j >= d->ncols || types[j] != 'B' || d->obj[j] != 0.0) return false;
    const double s = x[p];
    const double val = s / qry_colfac(d, j);
    const double eprhs = env->gen->EPRHS;
    if (!(val > tol && val < 1.0 - tol) || !(s > eprhs && s < d->ub[j] - eprhs)) return false;
    *col = j;
    *v = val;
    return true;
  }

  double coef(int64_t e, int32_t j) const {
    const int32_t i = d->matind[e];
    const double a = d->matval[e] * qry_rowfac(d, i) * qry_colfac(d, j);
    return d->sense[i] == 'G' ? -a : a;
  }

  // One column: rounded up when every row allows it, else down when every
  // row allows that; an equality or ranged row forbids both. The slacks
  // follow the move; rows whose slack is nonbasic are listed.
  void try_column(int p, int32_t j, double v) {
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    bool up = true, down = true;
    for (int64_t k = b; k < e && (up || down); ++k) {
      ticks += 4;
      const int32_t i = d->matind[k];
      if (d->sense[i] == 'E' || d->sense[i] == 'R') {
        up = down = false;
        break;
      }
      const double a = coef(k, j);
      if (a > 0 && slack[size_t(i)] < a * (1.0 - v)) up = false;
      if (a < 0 && slack[size_t(i)] < -a * v) down = false;
    }
    if (!up && !down) return;
    double delta;
    rcol.push_back(j);
    pending = true;
    if (up) {
      rlu.push_back('L');
      rval.push_back(0.0);
      mip_lp_set_lb_int(env, lp, j, 1);
      xb[size_t(p)] = d->ub[j];
      delta = 1.0 - v;
    } else {
      rlu.push_back('U');
      rval.push_back(1.0);
      mip_lp_set_ub_int(env, lp, j, 0);
      xb[size_t(p)] = d->lb[j];
      delta = -v;
    }
    for (int64_t k = b; k < e; ++k) {
      const int32_t i = d->matind[k];
      slack[size_t(i)] -= coef(k, j) * delta;
      ticks += 3;
      if (rstat[size_t(i)] != VNT_BASIC && !listed[size_t(i)]) {
        listed[size_t(i)] = 1;
        listrows.push_back(i);
      }
    }
  }

  int restore_bounds() {
    if (!pending) return 0;
    pending = false;
    return prob_chgbds(env, lp, int64_t(rcol.size()), rcol.data(), rlu.data(), rval.data());
  }

  // A rounded column that left the basis while its bounds were fixed is
  // held at the bound it was rounded to once the bounds widen again.
  void hold_rounded_columns() {
    lpsoln *s = lp->soln;
    bool changed = false;
    for (size_t t = 0; t < rcol.size(); ++t) {
      int32_t &st = s->varstat[rcol[t]];
      const int32_t want = rlu[t] == 'L' ? VSTAT_UPPER : VSTAT_LOWER;
      if (st == VSTAT_BASIC || st == want) continue;
      st = want;
      changed = true;
    }
    if (changed) spx_rowcopy_invalidate(lp);
  }

  // Re-solve with the entry method from the current basis; the negated
  // status of the optimizer.
  int resolve() {
    genparams *g = env->gen;
    const int32_t saved_method = g->LPMETHOD;
    g->LPMETHOD = resolve_method(method);
    const int st = VNTlpopt(env, lp);
    g->LPMETHOD = saved_method;
    return -st;
  }

  // One pivoting phase: prepare, body, finish (also after a failing body).
  template <class Body> int pivoting(Body body) {
    int st = spx_prepare_pivot_api(env, lp);
    if (!st) st = body();
    const int fst = spx_finish_pivoting(env, lp);
    return st ? st : fst;
  }

  // One cycle. *more: another cycle may round further columns; *resolved
  // receives the status of a re-solve when the cycle ended with one.
  int cycle(bool *more, bool *resolved, int *rsst) {
    lpsoln *s = lp->soln;
    *more = false;
    xb.assign(s->xbasic, s->xbasic + m);
    if (int st = VNTgetbase(env, lp, nullptr, rstat.data())) return st;
    if (int st = prob_get_slack(env, lp, slack.data(), 0, m - 1)) return st;
    for (int i = 0; i < m; ++i)
      if (d->sense[i] == 'G') slack[size_t(i)] = -slack[size_t(i)];
    listed.assign(size_t(m), 0);
    listrows.clear();
    rcol.clear();
    rlu.clear();
    rval.clear();
    ticks += 4 * uint64_t(m);
    for (size_t before = size_t(-1); before != rcol.size();) {
      before = rcol.size();
      for (int p = 0; p < m; ++p) {
        ticks += 4;
        int32_t j;
        double v;
        if (candidate(p, xb.data(), &j, &v)) try_column(p, j, v);
      }
    }
    if (rcol.empty()) return 0;
    // The listed slacks become superbasic at their new values and are moved
    // into the basis or to a bound by primal pivots; the rounded columns,
    // fixed meanwhile, leave the basis in their place.
    const size_t nl = listrows.size();
    std::vector<int> enc(nl);
    newvals.resize(nl);
    int st = pivoting([&] {
      // Stored units of the pivoting state's scaling.
      for (size_t t = 0; t < nl; ++t) {
        const int32_t i = listrows[t];
        enc[t] = -i - 1;
        newvals[t] = slack[size_t(i)] / qry_rowfac(d, i);
      }
      int r = spx_set_superbasics(lp, int(nl), enc.data(), newvals.data(), env_clock(env));
      if (!r) r = spx_clean_superbasics_primal(env, lp, -1e75);
      if (!r) hold_rounded_columns();
      return r;
    });
    if (st) return st;
    if ((st = restore_bounds())) return st;
    if ((st = pivoting([&] { return (spx_check_optimality(env, lp), 0); }))) return st;
    s = lp->soln;
    if (lp->status != VNT_STAT_OPTIMAL || (s->sbcols && s->sbcols->count > 0)) {
      *resolved = true;
      *rsst = resolve();
      return 0;
    }
    *more = rcol.size() != nl;
    return 0;
  }

  // Basis and bounds of entry back, then a re-solve: its negated status.
  int recover() {
    if (saved) VNTcopybase(env, lp, cstat0.data(), rstat0.data());
    restore_bounds();
    return resolve();
  }
};

}  // namespace

int mipbr_slack_rounding(vntenv *env, vntlp *lp, const char *types, double tol) {
  if (!types || !prob_has_lp_simplex_soln(lp)) return 0;
  lpsoln *s = lp->soln;
  if (!s->basishead || !s->xbasic) return 0;
  ++env->stats.slackroundscans;
  rounding r(env, lp, types, tol);
  const int m = r.m;
  int count = 0;
  for (int p = 0; p < m; ++p) {
    int32_t j;
    double v;
    count += r.candidate(p, s->xbasic, &j, &v);
  }
  r.ticks += 4 * uint64_t(m);
  if (count == 0) {
    env_charge(env, r.ticks);
    return 0;
  }
  genparams *g = env->gen;
  int st = 0;
  try {
    r.xb.resize(size_t(m));
    r.slack.resize(size_t(m));
    r.rstat.resize(size_t(m));
    r.listed.resize(size_t(m));
    r.listrows.reserve(size_t(m));
    if (prob_has_basis(lp)) {
      r.cstat0.resize(size_t(lp->lpdata->ncols));
      r.rstat0.resize(size_t(m));
      r.saved = VNTgetbase(env, lp, r.cstat0.data(), r.rstat0.data()) == 0;
    }
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  r.method = s->method;
  const int32_t advind = g->ADVIND;
  g->ADVIND = 1;
  int result = 0;
  bool resolved = false;
  for (int c = 0; c < kMaxCycles && !st && !resolved; ++c) {
    bool more = false;
    try {
      st = r.cycle(&more, &resolved, &result);
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
    if (resolved && result != 0) st = -result;
    if (!more) break;
  }
  env_charge(env, r.ticks);
  if (lp->soln && lp->soln->method == 10) lp->soln->method = r.method;
  g->ADVIND = advind;
  if (st) result = r.recover();
  return result;
}
