// VNTrobustopt: the budgeted robust counterpart of an LP or MILP whose data
// may move between two bounding problems of deviations (the lower one 0 or
// less, the upper one 0 or more). In each row at most Gamma_r of the
// coefficients and the right-hand side take their worst deviation at once,
// in the objective at most Gamma_0 of the coefficients. The counterpart is
// built in the caller's problem through the public modification API,
// solved with the optimizer of its type and removed again: the problem
// keeps its rows, columns and bounds and gets the robust solution (a
// record of method VNT_ALG_ROBUST, or for a MIP the incumbent and the only
// MIP start).
//
// The bounding problems are checked (handles, shape against the problem,
// the same row senses) and every value is checked for a sign conflict
// before any value moves, so a refused call changes nothing. Then their
// values are sorted by sign for good: a negative value of the upper one
// and a positive value of the lower one change places.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInf = 1e20;
constexpr int kInconsistent = 9017;

inline int api(int st) { return st ? -st : 0; }
inline size_t sz(int n) { return static_cast<size_t>(n > 0 ? n : 0); }

// The values of a problem that deviations are given for.
struct devdata {
  int n = 0, m = 0;
  std::vector<double> obj, lb, ub, rhs, rng;
  std::vector<char> sense;
  // Columns: beg per column, then row indices and values.
  std::vector<int> cbeg, cind;
  std::vector<double> cval;
};

int read_dev(vntenv *env, vntlp *p, devdata *d) {
  d->n = VNTgetnumcols(env, p);
  d->m = VNTgetnumrows(env, p);
  const int n = d->n, m = d->m;
  d->obj.resize(sz(n)), d->lb.resize(sz(n)), d->ub.resize(sz(n));
  d->rhs.resize(sz(m)), d->rng.assign(sz(m), 0.0), d->sense.resize(sz(m));
  d->cbeg.assign(sz(n) + 1, 0);
  if (n > 0) {
    if (int st = VNTgetobj(env, p, d->obj.data(), 0, n - 1)) return api(st);
    if (int st = VNTgetlb(env, p, d->lb.data(), 0, n - 1)) return api(st);
    if (int st = VNTgetub(env, p, d->ub.data(), 0, n - 1)) return api(st);
    int nz = 0, surplus = 0;
    const int total = VNTgetnumnz(env, p);
    d->cind.resize(sz(total > 0 ? total : 1)), d->cval.resize(sz(total > 0 ? total : 1));
    if (int st = VNTgetcols(env, p, &nz, d->cbeg.data(), d->cind.data(), d->cval.data(), total > 0 ? total : 1,
                            &surplus, 0, n - 1))
      return api(st);
    d->cbeg[sz(n)] = nz;
  }
  if (m > 0) {
    if (int st = VNTgetrhs(env, p, d->rhs.data(), 0, m - 1)) return api(st);
    if (int st = VNTgetsense(env, p, d->sense.data(), 0, m - 1)) return api(st);
    bool ranged = false;
    for (char c : d->sense) ranged = ranged || c == 'R';
    if (ranged)
      if (int st = VNTgetrngval(env, p, d->rng.data(), 0, m - 1)) return api(st);
  }
  return 0;
}

// A column of a bounding problem as a dense vector over the rows.
void dense_col(const devdata &d, int j, std::vector<double> *out) {
  std::fill(out->begin(), out->end(), 0.0);
  for (int k = d.cbeg[sz(j)]; k < d.cbeg[sz(j) + 1]; ++k) (*out)[sz(d.cind[sz(k)])] = d.cval[sz(k)];
}

// A value pair in conflict: both strictly on the same side of 0.
inline bool conflict(double lo, double up) { return (lo > 0.0 && up > 0.0) || (lo < 0.0 && up < 0.0); }
// A value pair to swap: the upper value below 0 or the lower one above.
inline bool misplaced(double lo, double up) { return up < 0.0 || lo > 0.0; }

// Checks every value pair for a conflict (9017, nothing changed), then
// sorts the bounding problems by sign.
int split_signs(vntenv *env, vntlp *lower, vntlp *upper) {
  devdata lo, up;
  if (int st = read_dev(env, lower, &lo)) return st;
  if (int st = read_dev(env, upper, &up)) return st;
  const int n = lo.n, m = lo.m;
  std::vector<double> lcol(sz(m)), ucol(sz(m));
  for (int j = 0; j < n; ++j) {
    if (conflict(lo.obj[sz(j)], up.obj[sz(j)]) || conflict(lo.lb[sz(j)], up.lb[sz(j)]) ||
        conflict(lo.ub[sz(j)], up.ub[sz(j)]))
      return kInconsistent;
    dense_col(lo, j, &lcol);
    dense_col(up, j, &ucol);
    for (int i = 0; i < m; ++i)
      if (conflict(lcol[sz(i)], ucol[sz(i)])) return kInconsistent;
  }
  for (int i = 0; i < m; ++i)
    if (conflict(lo.rhs[sz(i)], up.rhs[sz(i)]) || conflict(lo.rng[sz(i)], up.rng[sz(i)])) return kInconsistent;

  auto swap_vec = [&](std::vector<double> &a, std::vector<double> &b, std::vector<int> *idx) {
    for (size_t k = 0; k < a.size(); ++k)
      if (misplaced(a[k], b[k])) std::swap(a[k], b[k]), idx->push_back(int(k));
  };
  std::vector<int> oi, li, ui, ri, gi;
  swap_vec(lo.obj, up.obj, &oi);
  swap_vec(lo.lb, up.lb, &li);
  swap_vec(lo.ub, up.ub, &ui);
  swap_vec(lo.rhs, up.rhs, &ri);
  swap_vec(lo.rng, up.rng, &gi);
  for (auto [p, d] : {std::pair{lower, &lo}, std::pair{upper, &up}}) {
    std::vector<double> v;
    std::vector<char> letters;
    std::vector<int> bidx;
    if (!oi.empty()) {
      for (int j : oi) v.push_back(d->obj[sz(j)]);
      if (int st = VNTchgobj(env, p, int(oi.size()), oi.data(), v.data())) return api(st);
    }
    v.clear();
    for (int j : li) bidx.push_back(j), letters.push_back('L'), v.push_back(d->lb[sz(j)]);
    for (int j : ui) bidx.push_back(j), letters.push_back('U'), v.push_back(d->ub[sz(j)]);
    if (!bidx.empty())
      if (int st = VNTchgbds(env, p, int(bidx.size()), bidx.data(), letters.data(), v.data())) return api(st);
    v.clear();
    if (!ri.empty()) {
      for (int i : ri) v.push_back(d->rhs[sz(i)]);
      if (int st = VNTchgrhs(env, p, int(ri.size()), ri.data(), v.data())) return api(st);
    }
    std::vector<int> rr;
    v.clear();
    for (int i : gi)
      if (d->sense[sz(i)] == 'R') rr.push_back(i), v.push_back(d->rng[sz(i)]);
    if (!rr.empty())
      if (int st = VNTchgrngval(env, p, int(rr.size()), rr.data(), v.data())) return api(st);
  }
  // Matrix values, column by column; a value without a partner moves to
  // the other problem and leaves 0 behind (a removed entry).
  std::vector<int> lrow, lcolx, urow, ucolx;
  std::vector<double> lv, uv;
  for (int j = 0; j < n; ++j) {
    dense_col(lo, j, &lcol);
    dense_col(up, j, &ucol);
    for (int i = 0; i < m; ++i) {
      if (!misplaced(lcol[sz(i)], ucol[sz(i)])) continue;
      std::swap(lcol[sz(i)], ucol[sz(i)]);
      lrow.push_back(i), lcolx.push_back(j), lv.push_back(lcol[sz(i)]);
      urow.push_back(i), ucolx.push_back(j), uv.push_back(ucol[sz(i)]);
    }
  }
  if (!lv.empty()) {
    if (int st = VNTchgcoeflist(env, lower, int(lv.size()), lrow.data(), lcolx.data(), lv.data())) return api(st);
    if (int st = VNTchgcoeflist(env, upper, int(uv.size()), urow.data(), ucolx.data(), uv.data())) return api(st);
  }
  return 0;
}

// What undoes the counterpart on the caller's problem.
struct robustsave {
  int n = 0, m = 0;
  std::vector<double> lb, ub;
};

void robust_restore(vntenv *env, vntlp *lp, robustsave **savep) {
  robustsave *s = *savep;
  if (!s) return;
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  if (m > s->m) VNTdelrows(env, lp, s->m, m - 1);
  if (n > s->n) VNTdelcols(env, lp, s->n, n - 1);
  if (s->n > 0) {
    std::vector<int> idx(sz(s->n));
    for (int j = 0; j < s->n; ++j) idx[sz(j)] = j;
    std::vector<char> l(sz(s->n), 'L'), u(sz(s->n), 'U');
    VNTchgbds(env, lp, s->n, idx.data(), l.data(), s->lb.data());
    VNTchgbds(env, lp, s->n, idx.data(), u.data(), s->ub.data());
  }
  delete s;
  *savep = nullptr;
}

// The counterpart, added column by column and row by row.
class builder {
 public:
  builder(vntenv *env, vntlp *lp, int n, int m) : env_(env), lp_(lp), n_(n), m_(m), map_(sz(n), -1) {}

  // A new continuous column with objective c, bounds [l, u] and at most one
  // coefficient a in row r (r < 0: none). Its index.
  int col(double c, double l, double u, int r, double a, int *out) {
    const int beg = 0;
    const int cnt = r >= 0 ? 1 : 0;
    if (int st = VNTaddcols(env_, lp_, 1, cnt, &c, &beg, &r, &a, &l, &u, nullptr)) return api(st);
    *out = VNTgetnumcols(env_, lp_) - 1;
    return 0;
  }
  int row(double rhs, char sense, std::initializer_list<std::pair<int, double>> terms) {
    std::vector<int> ind;
    std::vector<double> val;
    for (auto [j, v] : terms) ind.push_back(j), val.push_back(v);
    const int beg = 0;
    return api(
        VNTaddrows(env_, lp_, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr));
  }
  // The column that carries the positive (negative) part of column j, -1
  // for none; a column crossing 0 is split once into x+ in [0, 1e20] and
  // x- in [-1e20, 0] with x = x+ + x-.
  int side(int j, bool positive, int *out) {
    double l = 0, u = 0;
    if (int st = VNTgetlb(env_, lp_, &l, j, j)) return api(st);
    if (int st = VNTgetub(env_, lp_, &u, j, j)) return api(st);
    if (positive) {
      if (l >= 0.0) return *out = j, 0;
      if (u <= 0.0) return *out = -1, 0;
    } else {
      if (l >= 0.0) return *out = -1, 0;
      if (u <= 0.0) return *out = j, 0;
    }
    if (map_[sz(j)] < 0) {
      int p = 0, q = 0;
      if (int st = col(0.0, 0.0, kInf, -1, 0.0, &p)) return st;
      if (int st = col(0.0, -kInf, 0.0, -1, 0.0, &q)) return st;
      if (int st = row(0.0, 'E', {{j, 1.0}, {p, -1.0}, {q, -1.0}})) return st;
      map_[sz(j)] = p;
    }
    *out = positive ? map_[sz(j)] : map_[sz(j)] + 1;
    return 0;
  }
  // Column j fixed at 0 (an uncertain coefficient in an equality row).
  int fix_zero(int j) {
    double l = 0, u = 0;
    VNTgetlb(env_, lp_, &l, j, j);
    VNTgetub(env_, lp_, &u, j, j);
    const double zero = 0.0;
    char c = 'L';
    if (l < 0.0)
      if (int st = VNTchgbds(env_, lp_, 1, &j, &c, &zero)) return api(st);
    c = 'U';
    if (u > 0.0)
      if (int st = VNTchgbds(env_, lp_, 1, &j, &c, &zero)) return api(st);
    return 0;
  }

 private:
  vntenv *env_;
  vntlp *lp_;
  int n_, m_;
  std::vector<int> map_;
};

// Builds the counterpart; *infeasible when an equality row has an uncertain
// right-hand side with a positive budget (no solve then).
int build_model(vntenv *env, vntlp *lp, const devdata &lo, const devdata &up, const std::vector<double> &gr, double g0,
                bool *infeasible) {
  *infeasible = false;
  const int n = lo.n, m = lo.m;
  const int objsen = VNTgetobjsen(env, lp);
  const bool minimize = objsen == VNT_MIN;
  std::vector<char> sense(sz(m));
  if (m > 0)
    if (int st = VNTgetsense(env, lp, sense.data(), 0, m - 1)) return api(st);
  builder b(env, lp, n, m);
  int z0 = 0;
  if (int st = b.col(double(objsen) * g0, 0.0, kInf, -1, 0.0, &z0)) return st;
  for (int r = 0; r < m; ++r) {
    int zr = 0;
    if (int st = b.col(0.0, 0.0, kInf, r, sense[sz(r)] == 'G' ? -gr[sz(r)] : gr[sz(r)], &zr)) return st;
  }
  auto zr = [&](int r) { return z0 + 1 + r; };
  // Objective protection: z0 + p -/+ |d| x >= 0, p costs 1 (min) or -1 (max).
  auto objective = [&](int j, double d, bool positive) -> int {
    int x = -1;
    if (int st = b.side(j, positive, &x)) return st;
    if (x < 0) return 0;
    int p = 0;
    if (int st = b.col(minimize ? 1.0 : -1.0, 0.0, kInf, -1, 0.0, &p)) return st;
    return b.row(0.0, 'G', {{z0, 1.0}, {p, 1.0}, {x, positive ? -std::fabs(d) : std::fabs(d)}});
  };
  // Row protection of a coefficient: q with +1 ('L') or -1 ('G') in row r
  // and zr + q -/+ |v| x >= 0.
  auto coefficient = [&](int j, int r, double v, bool upper) -> int {
    const char s = sense[sz(r)];
    if (s == 'E') return b.fix_zero(j);
    if (s != 'L' && s != 'G') return 0;
    const bool positive = (s == 'L') == upper;
    int x = -1;
    if (int st = b.side(j, positive, &x)) return st;
    if (x < 0) return 0;
    int q = 0;
    if (int st = b.col(0.0, 0.0, kInf, r, s == 'L' ? 1.0 : -1.0, &q)) return st;
    return b.row(0.0, 'G', {{zr(r), 1.0}, {q, 1.0}, {x, positive ? -std::fabs(v) : std::fabs(v)}});
  };
  for (int j = 0; j < n; ++j) {
    if (g0 > 0.0 && up.obj[sz(j)] != 0.0)
      if (int st = objective(j, up.obj[sz(j)], minimize)) return st;
    for (int k = up.cbeg[sz(j)]; k < up.cbeg[sz(j) + 1]; ++k)
      if (gr[sz(up.cind[sz(k)])] > 0.0 && up.cval[sz(k)] != 0.0)
        if (int st = coefficient(j, up.cind[sz(k)], up.cval[sz(k)], true)) return st;
    if (g0 > 0.0 && lo.obj[sz(j)] != 0.0)
      if (int st = objective(j, lo.obj[sz(j)], !minimize)) return st;
    for (int k = lo.cbeg[sz(j)]; k < lo.cbeg[sz(j) + 1]; ++k)
      if (gr[sz(lo.cind[sz(k)])] > 0.0 && lo.cval[sz(k)] != 0.0)
        if (int st = coefficient(j, lo.cind[sz(k)], lo.cval[sz(k)], false)) return st;
  }
  for (int r = 0; r < m; ++r) {
    if (!(gr[sz(r)] > 0.0)) continue;
    for (bool upper : {false, true}) {
      const double d = upper ? up.rhs[sz(r)] : lo.rhs[sz(r)];
      if (d == 0.0) continue;
      const char s = sense[sz(r)];
      if (s == 'E') {
        *infeasible = true;
        return 0;
      }
      // A lower rhs hurts a '<=' row, an upper one a '>=' row.
      if ((s == 'L') != !upper || (s != 'L' && s != 'G')) continue;
      int sc = 0;
      if (int st = b.col(0.0, 0.0, kInf, r, s == 'L' ? 1.0 : -1.0, &sc)) return st;
      if (int st = b.row(std::fabs(d), 'G', {{zr(r), 1.0}, {sc, 1.0}})) return st;
    }
  }
  return 0;
}

bool has_solution(int c) {
  switch (c) {
    case VNT_STAT_OPTIMAL:
    case VNT_STAT_OPTIMAL_INFEAS:
    case VNT_STAT_NUM_BEST:
    case VNTMIP_OPTIMAL_INFEAS: return true;
    default: return mip_status_has_solution(c);
  }
}

int optimize(vntenv *env, vntlp *lp) {
  switch (VNTgetprobtype(env, lp)) {
    case VNTPROB_MILP:
    case VNTPROB_MIQP:
    case VNTPROB_MIQCP: return VNTmipopt(env, lp);
    case VNTPROB_QCP: return VNTbaropt(env, lp);
    case VNTPROB_QP: return VNTqpopt(env, lp);
    default: return VNTlpopt(env, lp);
  }
}

// The robust point on the restored problem.
int install(vntenv *env, vntlp *lp, int c, double objval, const std::vector<double> &x, int pfeas, int dfeas) {
  const int n = int(x.size()), m = VNTgetnumrows(env, lp);
  if (prob_is_mip(lp)) {
    if (!lp->mip)
      if (int st = mipdata_create(env, lp)) return st;
    if (int st = mipdata_state_reset(env, lp, nullptr)) return st;
    mipstate *state = lp->mip->state;
    std::vector<double> xx(x);
    xx.push_back(0.0);
    mipoffer o{};
    o.lp = lp;
    o.obj = (lp->lpdata->objsen < 0 ? -1.0 : 1.0) * objval;
    o.x = xx.data();
    o.nodenum = -1;
    o.skipcheck = 1;
    int accepted = 0;
    if (int st = mip_incumbent_offer(state->incumbent, env, o, &accepted)) return st;
    mip_incumbent_take_slot(state->incumbent, env, 0, nullptr);
    std::vector<int32_t> idx(sz(n));
    for (int j = 0; j < n; ++j) idx[sz(j)] = j;
    if (int st = mipstart_copy_single(env, lp, n, idx.data(), x.data())) return st;
  } else {
    std::vector<double> slack(sz(m));
    if (m > 0)
      if (int st = VNTslackfromx(env, lp, x.data(), slack.data())) return api(st);
    if (int st = prob_soln_create(lp, VNT_ALG_ROBUST, env_clock(env))) return st;
    lpsoln *sol = lp->soln;
    const lpdata *d = lp->lpdata;
    for (int j = 0; j < n; ++j) sol->x[j] = x[sz(j)] * qry_colfac(d, j);
    for (int i = 0; i < m; ++i) {
      const double v = slack[sz(i)] / qry_rowfac(d, i);
      sol->rowval[i] = d->sense[i] == 'G' ? -v : v;
    }
    for (int32_t j = d->ncols; j < d->ncolsext; ++j) {
      const int32_t i = d->matind[d->matbeg[j]];
      sol->x[j] = slack[sz(i)] / qry_rowfac(d, i);
    }
    sol->objval = objval;
    sol->pfeas = pfeas;
    sol->dfeas = dfeas;
    sol->available = 1;
  }
  lp->status = c;
  return 0;
}

int robust_solve(vntenv *env, vntlp *lp, vntlp *lower, vntlp *upper, const double *rowbudget, double objbudget) {
  // No incumbent files while the counterpart is solved.
  std::string prefix;
  bool blanked = false;
  if (const char *p = param_get_strval(env, VNT_PARAM_INTSOLFILEPREFIX); p && *p) {
    prefix = p;
    blanked = VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, "") == 0;
  }
  struct prefix_back {
    vntenv *e;
    const std::string &p;
    bool on;
    ~prefix_back() {
      if (on) VNTsetstrparam(e, VNT_PARAM_INTSOLFILEPREFIX, p.c_str());
    }
  } back{env, prefix, blanked};

  if (int st = VNTunscaleprob(env, lp)) return api(st);
  devdata lo, up;
  if (int st = read_dev(env, lower, &lo)) return st;
  if (int st = read_dev(env, upper, &up)) return st;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  double t = 0.5;
  VNTgetdblparam(env, PRM_ROBUST_BUDGET, &t);
  double g0 = objbudget;
  if (g0 < 0.0) {
    int k = 0;
    for (int j = 0; j < n; ++j) k += lo.obj[sz(j)] != 0.0 || up.obj[sz(j)] != 0.0;
    g0 = std::fmin(t * k, double(k));
  }
  std::vector<double> gr(sz(m), 0.0);
  std::vector<char> sense(sz(m));
  if (m > 0)
    if (int st = VNTgetsense(env, lp, sense.data(), 0, m - 1)) return api(st);
  if (rowbudget) {
    for (int r = 0; r < m; ++r) gr[sz(r)] = rowbudget[r];
  } else {
    devdata nominal;
    if (int st = read_dev(env, lp, &nominal)) return st;
    for (int k = 0; k < nominal.cbeg[sz(n)]; ++k) gr[sz(nominal.cind[sz(k)])] += 1.0;
    for (int r = 0; r < m; ++r) {
      const double c = gr[sz(r)];
      gr[sz(r)] = sense[sz(r)] == 'E' || t * c < 0.0 ? 0.0 : std::fmin(t * c, c);
    }
  }

  robustsave *save = new robustsave;
  save->n = n, save->m = m;
  save->lb.resize(sz(n)), save->ub.resize(sz(n));
  if (n > 0) {
    VNTgetlb(env, lp, save->lb.data(), 0, n - 1);
    VNTgetub(env, lp, save->ub.data(), 0, n - 1);
  }
  struct restore_back {
    vntenv *e;
    vntlp *p;
    robustsave **s;
    ~restore_back() { robust_restore(e, p, s); }
  } rb{env, lp, &save};

  bool infeasible = false;
  if (int st = build_model(env, lp, lo, up, gr, g0, &infeasible)) return st;
  if (infeasible) {
    robust_restore(env, lp, &save);
    prob_free_soln(lp);
    lp->status = VNT_STAT_INFEASIBLE;
    return 0;
  }
  if (int st = optimize(env, lp)) return api(st);
  const int c = VNTgetstat(env, lp);
  if (!has_solution(c)) {
    robust_restore(env, lp, &save);
    lp->status = c;
    return 0;
  }
  std::vector<double> x(sz(n));
  double objval = 0.0;
  int pfeas = 0, dfeas = 0;
  if (n > 0)
    if (int st = VNTgetx(env, lp, x.data(), 0, n - 1)) return api(st);
  if (int st = VNTgetobjval(env, lp, &objval)) return api(st);
  if (!prob_is_mip(lp)) VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, &dfeas);
  robust_restore(env, lp, &save);
  if (int st = VNTunscaleprob(env, lp)) return api(st);
  return install(env, lp, c, objval, x, pfeas, dfeas);
}

}  // namespace

extern "C" int VNTrobustopt(VNTENVptr env, VNTLPptr lp, VNTLPptr lower, VNTLPptr upper, const double *rowbudget,
                            double objbudget) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  // The bounding problems: valid handles, the shape of the problem, the
  // same row senses.
  if (!lower || !upper || env_check_handles(env, lower) || env_check_handles(env, upper))
    return f.ret(VNTERR_NO_PROBLEM);
  return f.run([&]() -> int {
    auto body = [&](vntenv *e) -> int {
      const int n = VNTgetnumcols(e, lp), m = VNTgetnumrows(e, lp);
      if (VNTgetnumcols(e, lower) != n || VNTgetnumcols(e, upper) != n || VNTgetnumrows(e, lower) != m ||
          VNTgetnumrows(e, upper) != m)
        return kInconsistent;
      std::vector<char> sl(sz(m)), su(sz(m));
      if (m > 0) {
        if (int st = VNTgetsense(e, lower, sl.data(), 0, m - 1)) return api(st);
        if (int st = VNTgetsense(e, upper, su.data(), 0, m - 1)) return api(st);
      }
      if (sl != su) return kInconsistent;
      if (int st = VNTunscaleprob(e, lower)) return api(st);
      if (int st = VNTunscaleprob(e, upper)) return api(st);
      if (int st = split_signs(e, lower, upper)) return st;
      return robust_solve(e, lp, lower, upper, rowbudget, objbudget);
    };
    if (!env_is_outermost(env)) return body(env);
    using B = decltype(body);
    auto guarded = [](vntenv *e, void *d) -> int {
      try {
        return (*static_cast<B *>(d))(e);
      } catch (const std::bad_alloc &) {
        return VNTERR_NO_MEMORY;
      } catch (...) {
        return VNTERR_BAD_ARGUMENT;
      }
    };
    return thr_run_team(env, &body, guarded, VNTEgetmaxthreads(env), thr_deterministic(env), 0);
  });
}
