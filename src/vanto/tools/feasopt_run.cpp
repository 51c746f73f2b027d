// FeasOpt drivers for continuous problems: the run on the relaxation built
// in place, phase one, phase two on the optimal face of phase one, the test
// against the unrelaxed model and the hand-over of the point to the
// restored problem as a solution record of method VNT_ALG_FEASOPT.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "tools/feasopt.h"
#include "vanto/vanto.h"

namespace {

inline int api(int st) { return st ? -st : 0; }

// Parameters of the caller's environment, restored as raw blocks on every
// path so that a restore never runs into a setter's compatibility rule.
class param_guard {
 public:
  explicit param_guard(vntenv *env) : env_(env) { st_ = env_save_params(env, &snap_); }
  ~param_guard() {
    if (snap_) {
      env_restore_params(env_, snap_);
      env_free_params(&snap_);
    }
  }
  int status() const { return st_; }

 private:
  vntenv *env_;
  paramsnapshot *snap_ = nullptr;
  int st_;
};

// A point of the relaxation problem, cut to the caller's columns and rows.
struct feasoptsoln {
  bool valid = false;
  int status = 0;
  double objval = 0.0;
  std::vector<double> x;
  std::vector<int32_t> cstat, rstat;  // empty without a basis
};

// The point of the current solution; a basic status of a relaxation column
// passes to the row or column it stands for (the statuses of group measure
// columns are dropped; the start installer repairs the basis count).
int save_solution(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptmap &map, feasoptsoln *out) {
  int type = VNT_NO_SOLN;
  if (int st = VNTsolninfo(env, lp, nullptr, &type, nullptr, nullptr)) return api(st);
  out->valid = false;
  if (type == VNT_NO_SOLN) return 0;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  if (int st = VNTgetx(env, lp, x.data(), 0, n - 1)) return api(st);
  if (int st = VNTgetobjval(env, lp, &out->objval)) return api(st);
  out->status = lp->status;
  out->x.assign(x.begin(), x.begin() + s.ncols);
  out->cstat.clear();
  out->rstat.clear();
  if (type == VNT_BASIC_SOLN) {
    std::vector<int32_t> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(m));
    if (int st = VNTgetbase(env, lp, cs.data(), rs.data())) return api(st);
    for (int32_t c = n - 1; c >= s.ncols; --c) {
      if (cs[size_t(c)] != VNT_BASIC || size_t(c) >= map.colkind.size()) continue;
      const int32_t it = map.colitem[size_t(c)];
      switch (map.colkind[size_t(c)]) {
        case 'L':
        case 'R':
        case 'r': rs[size_t(it)] = VNT_BASIC; break;
        case 'l':
        case 'u': cs[size_t(it)] = VNT_BASIC; break;
        default: break;
      }
    }
    out->cstat.assign(cs.begin(), cs.begin() + s.ncols);
    out->rstat.assign(rs.begin(), rs.begin() + s.nrows);
  }
  out->valid = true;
  return 0;
}

double own_objective(const feasoptsaved &s, const std::vector<double> &x) {
  double v = s.offset;
  for (int32_t j = 0; j < s.ncols; ++j) v += s.obj[size_t(j)] * x[size_t(j)];
  return v;
}

// Whether x (the caller's columns) satisfies the unrelaxed model within
// EPRHS. Works on the relaxation problem as well as on the restored one:
// the caller's rows keep their index, sense and right-hand side during
// phase one, and the added columns count 0. A ranged row passes when its
// activity lies within its range.
int check_unrelaxed(vntenv *env, vntlp *lp, const feasoptsaved &s, const std::vector<double> &x, bool *ok) {
  double t = 1e-6;
  if (int st = VNTgetdblparam(env, VNT_PARAM_EPRHS, &t)) return api(st);
  *ok = false;
  for (int32_t j = 0; j < s.ncols; ++j)
    if (x[size_t(j)] > s.ub[size_t(j)] + t || x[size_t(j)] < s.lb[size_t(j)] - t) return 0;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> xf(static_cast<size_t>(n), 0.0), slack(static_cast<size_t>(m));
  std::memcpy(xf.data(), x.data(), sizeof(double) * size_t(s.ncols));
  if (m > 0)
    if (int st = VNTslackfromx(env, lp, xf.data(), slack.data())) return api(st);
  for (int32_t i = 0; i < s.nrows; ++i) {
    const double r = slack[size_t(i)], rng = s.rng[size_t(i)];
    switch (s.sense[size_t(i)]) {
      case 'G':
        if (r > t) return 0;
        break;
      case 'L':
        if (r < -t) return 0;
        break;
      case 'R':  // r is the activity minus the right-hand side
        if (r < std::fmin(0.0, rng) - t || r > std::fmax(0.0, rng) + t) return 0;
        break;
      default:
        if (std::fabs(r) > t) return 0;
        break;
    }
  }
  *ok = true;
  return 0;
}

// The point on the restored problem: a solution record of method 11 with
// its slacks, the translated basis and the point as start, not primal
// feasible, dual feasible exactly after a completed phase two.
int install_solution(vntenv *env, vntlp *lp, const feasoptsoln &p, bool phase2done) {
  if (!p.valid) return 0;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> slack(static_cast<size_t>(m));
  if (m > 0)
    if (int st = VNTslackfromx(env, lp, p.x.data(), slack.data())) return api(st);
  const int32_t *cs = p.cstat.empty() ? nullptr : p.cstat.data();
  const int32_t *rs = p.rstat.empty() ? nullptr : p.rstat.data();
  if (int st = VNTcopystart(env, lp, cs, rs, p.x.data(), slack.data(), nullptr, nullptr)) return api(st);
  if (int st = prob_soln_create(lp, VNT_ALG_FEASOPT, env_clock(env))) return st;
  lpsoln *sol = lp->soln;
  const lpdata *d = lp->lpdata;
  for (int j = 0; j < n; ++j) sol->x[j] = p.x[size_t(j)] * qry_colfac(d, j);
  for (int i = 0; i < m; ++i) {
    const double v = slack[size_t(i)] / qry_rowfac(d, i);
    sol->rowval[i] = d->sense[i] == 'G' ? -v : v;
  }
  for (int32_t j = d->ncols; j < d->ncolsext; ++j) {
    const int32_t i = d->matind[d->matbeg[j]];
    sol->x[j] = slack[size_t(i)] / qry_rowfac(d, i);
  }
  sol->objval = p.objval;
  sol->pfeas = 0;
  sol->dfeas = phase2done ? 1 : 0;
  sol->available = 1;
  lp->status = p.status;
  return 0;
}

// Hidden parameter 1106 names the files of the phase problems: "_1" or
// "_2" goes before the last '.', or "_k.lp" is appended when there is no
// '.'; a last '.' in first place (the default ".lp") or an empty text asks
// for no file.
int write_phase_file(vntenv *env, vntlp *lp, int phase) {
  const char *name = param_get_strval(env, 1106);
  if (!name || !*name) return 0;
  const std::string text(name);
  const size_t dot = text.rfind('.');
  if (dot == 0) return 0;
  const std::string tag = "_" + std::to_string(phase);
  const std::string file = dot == std::string::npos ? text + tag + ".lp" : text.substr(0, dot) + tag + text.substr(dot);
  return api(VNTwriteprob(env, lp, file.c_str(), nullptr));
}

// Phase one on the relaxation problem: 0 with a relaxed point (status 14),
// -2 without one (the optimizer's status stays), or a negated error.
int solve_phase1(vntenv *env, vntlp *lp) {
  if (int st = write_phase_file(env, lp, 1)) return st;
  double eprelax = 0.0;
  int method = 0;
  VNTgetdblparam(env, VNT_PARAM_EPRELAX, &eprelax);
  VNTgetintparam(env, VNT_PARAM_LPMETHOD, &method);
  if (eprelax > 0.0 && method == VNT_ALG_PRIMAL) VNTsetdblparam(env, VNT_PARAM_OBJLLIM, eprelax);
  const int st = VNTlpopt(env, lp);
  VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75);
  if (st) return api(st);
  const int stat = VNTgetstat(env, lp);
  if (stat != VNT_STAT_OPTIMAL && stat != VNT_STAT_ABORT_OBJ_LIM) return -2;
  lp->status = VNT_STAT_FEASIBLE_RELAXED_SUM;
  return 0;
}

// Keeps phase two on the optimal face of phase one: columns with a reduced
// cost beyond EPOPT are fixed at their value, rows with a dual beyond EPOPT
// become equalities at their activity (a ranged row keeps its sense and is
// pinned through its right-hand side and a zero range, both restored from
// the saved model). A row bounds the phase-one objective by its value
// (plus 2*EPRHS when EPRHS is below EPRELAX, where the face is not fixed).
// Then the own objective.
int setup_phase2(vntenv *env, vntlp *lp, const feasoptsaved &s, double v) {
  double eprhs = 1e-6, eprelax = 1e-6, epopt = 1e-6;
  VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs);
  VNTgetdblparam(env, VNT_PARAM_EPRELAX, &eprelax);
  VNTgetdblparam(env, VNT_PARAM_EPOPT, &epopt);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  if (eprhs >= eprelax) {
    std::vector<double> x(static_cast<size_t>(n)), dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m)), slack(static_cast<size_t>(m));
    if (int st = VNTgetx(env, lp, x.data(), 0, n - 1)) return api(st);
    if (int st = VNTgetdj(env, lp, dj.data(), 0, n - 1)) return api(st);
    if (m > 0) {
      if (int st = VNTgetpi(env, lp, pi.data(), 0, m - 1)) return api(st);
      if (int st = VNTgetslack(env, lp, slack.data(), 0, m - 1)) return api(st);
    }
    std::vector<int32_t> fix;
    std::vector<char> lu;
    std::vector<double> at;
    for (int j = 0; j < n; ++j)
      if (std::fabs(dj[size_t(j)]) > epopt) fix.push_back(j), lu.push_back('B'), at.push_back(x[size_t(j)]);
    std::vector<char> sense(static_cast<size_t>(m));
    std::vector<double> rhs(static_cast<size_t>(m));
    if (m > 0) {
      if (int st = VNTgetsense(env, lp, sense.data(), 0, m - 1)) return api(st);
      if (int st = VNTgetrhs(env, lp, rhs.data(), 0, m - 1)) return api(st);
    }
    std::vector<int32_t> eq, pinned;
    std::vector<char> esense;
    std::vector<double> prhs, zero;
    for (int i = 0; i < m; ++i) {
      if (!(std::fabs(pi[size_t(i)]) > epopt)) continue;
      if (sense[size_t(i)] == 'R') {
        pinned.push_back(i), prhs.push_back(rhs[size_t(i)] + slack[size_t(i)]), zero.push_back(0.0);
      } else if (sense[size_t(i)] != 'E') {
        eq.push_back(i), esense.push_back('E');
      }
    }
    if (!fix.empty())
      if (int st = VNTchgbds(env, lp, int(fix.size()), fix.data(), lu.data(), at.data())) return api(st);
    if (!eq.empty())
      if (int st = VNTchgsense(env, lp, int(eq.size()), eq.data(), esense.data())) return api(st);
    if (!pinned.empty()) {
      if (int st = VNTchgrhs(env, lp, int(pinned.size()), pinned.data(), prhs.data())) return api(st);
      if (int st = VNTchgrngval(env, lp, int(pinned.size()), pinned.data(), zero.data())) return api(st);
    }
  }
  // The measure is also bounded by its phase-one value: the face alone holds
  // it only up to reduced costs of EPOPT, and on badly conditioned problems
  // that drift buys a visibly better own objective at a visibly larger
  // relaxation. With EPRHS below EPRELAX the row carries the wider margin.
  {
    std::vector<double> c(static_cast<size_t>(n));
    if (int st = VNTgetobj(env, lp, c.data(), 0, n - 1)) return api(st);
    std::vector<int32_t> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (c[size_t(j)] != 0.0 || std::isnan(c[size_t(j)])) ind.push_back(j), val.push_back(c[size_t(j)]);
    const double b = eprhs >= eprelax ? v + 1e-9 * std::fmax(1.0, std::fabs(v)) : v + 2.0 * eprhs;
    const int32_t beg = 0;
    const char sn = 'L';
    if (int st = VNTaddrows(env, lp, 0, 1, int(ind.size()), &b, &sn, &beg, ind.data(), val.data(), nullptr, nullptr))
      return api(st);
  }
  return feasopt_restore_objective(env, lp, s);
}

// Phase two with ADVIND at least 1: 0 after a solve that ended optimal
// (status 15), -1 when it did not (the phase-one point stays), or a
// negated error. With `unrelaxed` the problem is the caller's own and the
// optimizer's status stays.
int solve_phase2(vntenv *env, vntlp *lp, bool unrelaxed) {
  int advind = 1;
  VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
  if (advind < 1) VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
  int st = write_phase_file(env, lp, 2);
  if (!st) st = api(VNTlpopt(env, lp));
  VNTsetintparam(env, VNT_PARAM_ADVIND, advind);
  if (st || unrelaxed) return st;
  const int stat = VNTgetstat(env, lp);
  if (stat != VNT_STAT_OPTIMAL && stat != VNT_STAT_ABORT_OBJ_LIM) return -1;
  lp->status = VNT_STAT_OPTIMAL_RELAXED_SUM;
  return 0;
}

// The form of a run: the element vectors or the groups.
struct run_form {
  const feasoptprefs *prefs;
  const feasoptgroups *groups;
};

int run(vntenv *env, vntlp *lp, const run_form &form, int mode) {
  if (VNTgetprobtype(env, lp) != VNTPROB_LP) return 1022;
  if (mode != VNT_FEASOPT_MIN_SUM && mode != VNT_FEASOPT_OPT_SUM) return 1022;
  param_guard params(env);
  if (params.status()) return params.status();
  VNTsetdblparam(env, VNT_PARAM_CUTUP, 1e75);
  VNTsetdblparam(env, VNT_PARAM_CUTLO, -1e75);
  VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1e75);
  VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75);
  int advind = 1, reduce = 3;
  VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
  VNTgetintparam(env, VNT_PARAM_REDUCE, &reduce);
  if (reduce != 3)
    if (int st = VNTfreepresolve(env, lp)) return api(st);

  // A point that is already feasible needs no relaxation.
  int pfeas = 0;
  if (int st = VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr)) return api(st);
  if (pfeas && advind) return mode == VNT_FEASOPT_OPT_SUM ? api(VNTlpopt(env, lp)) : 0;

  if (int st = VNTunscaleprob(env, lp)) return api(st);
  feasoptsaved saved;
  if (int st = feasopt_save_model(env, lp, &saved)) return st;
  feasoptmap map;
  const double wmax = feasopt_weight_max(lp, saved, form.prefs, form.groups);
  bool built = true;
  feasoptsoln point;
  bool phase2done = false;
  int st = form.prefs ? feasopt_build_elements(env, lp, saved, *form.prefs, &map)
                      : feasopt_build_groups(env, lp, saved, *form.groups, &map);
  if (!st) st = feasopt_set_phase1_objective(env, lp, saved, form.prefs, form.groups, map);
  int p1 = st ? st : solve_phase1(env, lp);
  if (p1 == -2) {
    point.valid = false;  // no relaxed point: the optimizer's status stays
  } else if (p1 == 0) {
    double v = 0.0, eprhs = 1e-6;
    VNTgetobjval(env, lp, &v);
    VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs);
    st = save_solution(env, lp, saved, map, &point);
    bool unrelaxed = false;
    if (!st && point.valid && v <= double(saved.ncols) * eprhs * wmax)
      st = check_unrelaxed(env, lp, saved, point.x, &unrelaxed);
    if (!st && unrelaxed) {
      point.status = VNT_STAT_FEASIBLE;
      point.objval = own_objective(saved, point.x);
    }
    if (!st && mode == VNT_FEASOPT_OPT_SUM) {
      if (unrelaxed) {
        // The relaxation is not needed: phase two on the caller's problem.
        built = false;
        st = feasopt_restore_model(env, lp, saved);
        if (!st) st = install_solution(env, lp, point, false);
        if (!st) st = solve_phase2(env, lp, true);
      } else {
        st = setup_phase2(env, lp, saved, v);
        int p2 = st ? st : solve_phase2(env, lp, false);
        if (p2 == 0) {
          st = save_solution(env, lp, saved, map, &point);
          phase2done = true;
        } else if (p2 == -1) {
          point.objval = own_objective(saved, point.x);
        } else {
          st = p2;
          point.valid = false;
        }
      }
    }
  } else {
    st = p1;
  }
  if (built) {
    const int rs = feasopt_restore_model(env, lp, saved);
    if (!st) st = rs;
    if (!st && point.valid) {
      bool ok = false;
      st = check_unrelaxed(env, lp, saved, point.x, &ok);
      if (!st && ok) point.status = VNT_STAT_FEASIBLE;
      if (!st) st = install_solution(env, lp, point, phase2done);
    }
  }
  return st;
}

}  // namespace

int feasopt_run(vntenv *env, vntlp *lp, const feasoptprefs &prefs, int mode) {
  return run(env, lp, run_form{&prefs, nullptr}, mode);
}

int feasopt_run_groups(vntenv *env, vntlp *lp, const feasoptgroups &groups, int mode) {
  return run(env, lp, run_form{nullptr, &groups}, mode);
}
