// FeasOpt drivers: the run on the relaxation built in place, phase one,
// phase two at the relaxation of phase one, the test against the unrelaxed
// model and the hand-over of the point to the restored problem (a solution
// record of method VNT_ALG_FEASOPT, or for a MIP the incumbent and the only
// MIP start).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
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

// The progress of a MIP search on the relaxation problem, given back
// unchanged to the restored problem: node counts, iterations, the node of
// the incumbent and the per-kind counters of cuts and node LPs.
struct feasoptmipcounters {
  bool valid = false;
  int64_t nodes = 0, nodescreated = 0, nodesleft = 0, lpticks = 0, itcnt = 0, sbitcnt = 0;
  int64_t incnodecount = 0, incnodenum = -1;
  int32_t cutsapplied[MIP_NUM_CUTTYPES] = {};
  int64_t lpsolves[MIP_NUM_LPSETTINGS] = {};
  int64_t lpticksper[MIP_NUM_LPSETTINGS] = {};
  int64_t lpitsper[MIP_NUM_LPSETTINGS] = {};

  void take(const mipstate *s) {
    valid = true;
    nodes = s->nodes, nodescreated = s->nodescreated, nodesleft = s->nodesleft;
    lpticks = s->lpticks, itcnt = s->itcnt, sbitcnt = s->sbitcnt;
    if (s->incumbent && mip_incumbent_exists(s->incumbent)) {
      incnodecount = mip_incumbent_node_count(s->incumbent);
      incnodenum = mip_incumbent_node_number(s->incumbent);
    }
    std::copy(std::begin(s->cutsapplied), std::end(s->cutsapplied), std::begin(cutsapplied));
    std::copy(std::begin(s->lpsolves), std::end(s->lpsolves), std::begin(lpsolves));
    std::copy(std::begin(s->lpticksper), std::end(s->lpticksper), std::begin(lpticksper));
    std::copy(std::begin(s->lpitsper), std::end(s->lpitsper), std::begin(lpitsper));
  }
  void give(mipstate *s) const {
    if (!valid) return;
    s->nodes = nodes, s->nodescreated = nodescreated, s->nodesleft = nodesleft;
    s->lpticks = lpticks, s->itcnt = itcnt, s->sbitcnt = sbitcnt;
    std::copy(std::begin(cutsapplied), std::end(cutsapplied), std::begin(s->cutsapplied));
    std::copy(std::begin(lpsolves), std::end(lpsolves), std::begin(s->lpsolves));
    std::copy(std::begin(lpticksper), std::end(lpticksper), std::begin(s->lpticksper));
    std::copy(std::begin(lpitsper), std::end(lpitsper), std::begin(s->lpitsper));
  }
};

// A point of the relaxation problem, cut to the caller's columns and rows.
struct feasoptsoln {
  bool valid = false;
  int status = 0;
  double objval = 0.0;
  double bestbound = -1e75;
  std::vector<double> x;
  std::vector<int32_t> cstat, rstat;  // empty without a basis
  feasoptmipcounters mip;             // MIP relaxation problems only
};

// The FeasOpt status of a mode: the relaxed-sum, relaxed-number or
// relaxed-squares family, of the continuous or the MIP kind.
int relaxed_status(bool mip, int mode, bool optimal) {
  return (mip ? VNTMIP_FEASIBLE_RELAXED_SUM : VNT_STAT_FEASIBLE_RELAXED_SUM) + 2 * (mode / 2) + (optimal ? 1 : 0);
}

// The basis of the relaxation problem on the caller's columns and rows.
// Every basic added column gives the basic status to the item it stands
// for, every non-basic added row takes it away from its item; a column and
// a row of the same item cancel (a bound relaxation whose column is basic
// and whose row is tight leaves the column as it is; a group's basic
// measure column and its tight sum row leave the members as they are), so
// the count of basic statuses is kept. A group as item means its members
// in order: the first non-basic one becomes basic, or the first basic one
// loses its status (members of kinds 1 and 2 in the column statuses, rows
// in the row statuses; quadratic and indicator constraints have none).
// Rows added after the build (phase two) and items that are already in
// the wanted state leave the count to the start installer.
void translate_basis(const feasoptsaved &s, const feasoptmap &map, const feasoptgroups *groups,
                     const std::vector<double> &x, std::vector<int32_t> &cs, std::vector<int32_t> &rs) {
  std::map<std::pair<char, int32_t>, int> net;
  for (size_t c = size_t(s.ncols); c < cs.size() && c < map.colkey.size(); ++c)
    if (cs[c] == VNT_BASIC && map.colkey[c].kind != 'n') ++net[{map.colkey[c].kind, map.colkey[c].item}];
  for (size_t r = size_t(s.nrows); r < rs.size() && r - size_t(s.nrows) < map.rowkey.size(); ++r) {
    const feasoptmap::basiskey k = map.rowkey[r - size_t(s.nrows)];
    if (rs[r] != VNT_BASIC && k.kind != 'n') --net[{k.kind, k.item}];
  }
  auto nonbasic_col = [&](int32_t j) {
    const double l = s.lb[size_t(j)], u = s.ub[size_t(j)], v = x[size_t(j)];
    if (l <= -1e20 && u >= 1e20) return int32_t(VNT_FREE_SUPER);
    if (l <= -1e20 || (u < 1e20 && std::fabs(v - u) < std::fabs(v - l))) return int32_t(VNT_AT_UPPER);
    return int32_t(VNT_AT_LOWER);
  };
  // Gives item (k, i) the basic status (up) or takes it away; false when
  // it is already so.
  auto turn = [&](char k, int32_t i, bool up) {
    int32_t *st = k == 'c' ? (i >= 0 && i < s.ncols ? &cs[size_t(i)] : nullptr)
                           : (i >= 0 && i < s.nrows ? &rs[size_t(i)] : nullptr);
    if (!st || (*st == VNT_BASIC) == up) return false;
    *st = up ? int32_t(VNT_BASIC) : (k == 'c' ? nonbasic_col(i) : int32_t(VNT_AT_LOWER));
    return true;
  };
  for (const auto &[key, d] : net)
    if (key.first != 'g' && d != 0) turn(key.first, key.second, d > 0);
  for (const auto &[key, d] : net) {
    if (key.first != 'g' || d == 0 || !groups || key.second < 0 || key.second >= groups->groupcount) continue;
    const int32_t g = key.second;
    const int64_t beg = groups->groupbegin[g],
                  end = g + 1 < groups->groupcount ? groups->groupbegin[g + 1] : groups->membercount;
    for (int left = std::abs(d); left > 0; --left) {
      bool done = false;
      for (int64_t e = beg; e < end && !done; ++e) {
        const int kind = groups->memberkind ? int(groups->memberkind[e]) : int(VNT_CON_LINEAR);
        if (kind == VNT_CON_LOWER_BOUND || kind == VNT_CON_UPPER_BOUND)
          done = turn('c', groups->memberindex[e], d > 0);
        else if (kind == VNT_CON_LINEAR)
          done = turn('r', groups->memberindex[e], d > 0);
      }
      if (!done) break;
    }
  }
}

// The point of the current solution; for a MIP the incumbent with the best
// bound and the search counters; for a basic solution the basis carried to
// the caller's columns and rows.
int save_solution(vntenv *env, vntlp *lp, const feasoptsaved &s, const feasoptmap &map, const feasoptgroups *groups,
                  feasoptsoln *out) {
  int type = VNT_NO_SOLN;
  out->valid = false;
  const bool mip = feasopt_type_is_mip(VNTgetprobtype(env, lp));
  if (!mip) {
    if (int st = VNTsolninfo(env, lp, nullptr, &type, nullptr, nullptr)) return api(st);
    if (type == VNT_NO_SOLN) return 0;
  }
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  if (mip && !mip_problem_has_incumbent(lp)) return 0;
  if (int st = VNTgetx(env, lp, x.data(), 0, n - 1)) return api(st);
  if (int st = VNTgetobjval(env, lp, &out->objval)) return api(st);
  out->status = lp->status;
  out->bestbound = -1e75;
  out->mip = feasoptmipcounters{};
  if (mip) {
    double bb = 0.0;
    if (VNTgetbestobjval(env, lp, &bb) == 0) out->bestbound = bb;
    if (lp->mip && lp->mip->state) out->mip.take(lp->mip->state);
  }
  out->x.assign(x.begin(), x.begin() + s.ncols);
  out->cstat.clear();
  out->rstat.clear();
  if (type == VNT_BASIC_SOLN) {
    std::vector<int32_t> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(m));
    if (int st = VNTgetbase(env, lp, cs.data(), rs.data())) return api(st);
    translate_basis(s, map, groups, out->x, cs, rs);
    out->cstat.assign(cs.begin(), cs.begin() + s.ncols);
    out->rstat.assign(rs.begin(), rs.begin() + s.nrows);
  }
  out->valid = true;
  return 0;
}

// The caller's objective at x: offset, linear part and x'Qx/2.
double own_objective(const feasoptsaved &s, const std::vector<double> &x) {
  double v = s.offset;
  for (int32_t j = 0; j < s.ncols; ++j) v += s.obj[size_t(j)] * x[size_t(j)];
  if (s.hasq) {
    double q = 0.0;
    for (int32_t j = 0; j < s.ncols; ++j) {
      if (!(std::fabs(x[size_t(j)]) > 1e-10)) continue;
      for (int32_t k = s.qbeg[size_t(j)]; k < s.qbeg[size_t(j)] + s.qcnt[size_t(j)]; ++k)
        q += x[size_t(j)] * s.qval[size_t(k)] * x[size_t(s.qind[size_t(k)])];
    }
    v += 0.5 * q;
  }
  return v;
}

// Whether x (the caller's columns) satisfies the unrelaxed model within
// EPRHS. Works on the relaxation problem as well as on the restored one:
// the caller's rows, quadratic and indicator constraints keep their index,
// sense and right-hand side during the run, and the added columns count 0.
// A ranged row passes when its activity lies within its range; a
// semi-continuous column may also be 0; every quadratic constraint and
// every indicator constraint of the caller must hold.
int check_unrelaxed(vntenv *env, vntlp *lp, const feasoptsaved &s, const std::vector<double> &x, bool *ok) {
  double t = 1e-6;
  if (int st = VNTgetdblparam(env, VNT_PARAM_EPRHS, &t)) return api(st);
  *ok = false;
  for (int32_t j = 0; j < s.ncols; ++j) {
    const double v = x[size_t(j)];
    if (v > s.ub[size_t(j)] + t) return 0;
    if (v < s.lb[size_t(j)] - t) {
      const char ct = s.ctype.empty() ? 'C' : s.ctype[size_t(j)];
      if (!((ct == 'S' || ct == 'N') && std::fabs(v) <= t)) return 0;
    }
  }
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
  std::vector<double> inf(static_cast<size_t>(std::max(s.nqc, s.nind)));
  if (s.nqc > 0) {
    if (int st = VNTgetqconstrinfeas(env, lp, xf.data(), inf.data(), 0, s.nqc - 1)) return api(st);
    for (int32_t q = 0; q < s.nqc; ++q)
      if (std::fabs(inf[size_t(q)]) > t) return 0;
  }
  if (s.nind > 0) {
    if (int st = VNTgetindconstrinfeas(env, lp, xf.data(), inf.data(), 0, s.nind - 1)) return api(st);
    for (int32_t q = 0; q < s.nind; ++q)
      if (std::fabs(inf[size_t(q)]) > t) return 0;
  }
  *ok = true;
  return 0;
}

// The point on the restored continuous problem: a solution record of
// method 11 with its slacks, the translated basis and the point as start,
// not primal feasible, dual feasible exactly after a completed phase two.
int install_continuous(vntenv *env, vntlp *lp, const feasoptsoln &p, bool phase2done) {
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

// The point on the restored MIP: a fresh MIP state whose incumbent is the
// point (with the saved objective and best bound), the point as the only
// MIP start (effort -1), the saved status.
int install_mip(vntenv *env, vntlp *lp, const feasoptsoln &p) {
  if (!lp->mip)
    if (int st = mipdata_create(env, lp)) return st;
  if (int st = mipdata_state_reset(env, lp, nullptr)) return st;
  mipstate *state = lp->mip->state;
  const double sense = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  std::vector<double> x(p.x);
  x.push_back(0.0);
  mipoffer o{};
  o.lp = lp;
  o.obj = sense * p.objval;
  o.x = x.data();
  o.nodecount = p.mip.valid ? p.mip.incnodecount : 0;
  o.nodenum = p.mip.valid ? p.mip.incnodenum : -1;
  o.skipcheck = 1;
  int accepted = 0;
  if (int st = mip_incumbent_offer(state->incumbent, env, o, &accepted)) return st;
  mip_incumbent_take_slot(state->incumbent, env, 0, nullptr);
  if (state->bestbd) mip_bestbound_fill(state->bestbd, sense * p.bestbound);
  p.mip.give(state);
  const int32_t n = int32_t(p.x.size());
  std::vector<int32_t> idx(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
  if (int st = mipstart_copy_single(env, lp, n, idx.data(), p.x.data())) return st;
  if (mipstartset *ms = mipstart_store(lp)) mipstart_set_effort(ms, 0, -1);
  lp->status = p.status;
  return 0;
}

int install_solution(vntenv *env, vntlp *lp, const feasoptsoln &p, bool phase2done) {
  if (!p.valid) return 0;
  return feasopt_type_is_mip(VNTgetprobtype(env, lp)) ? install_mip(env, lp, p)
                                                      : install_continuous(env, lp, p, phase2done);
}

// The optimizer of the problem's current type.
int optimize(vntenv *env, vntlp *lp) {
  const int type = VNTgetprobtype(env, lp);
  if (feasopt_type_is_mip(type)) return VNTmipopt(env, lp);
  if (type == VNTPROB_QCP) return VNTbaropt(env, lp);
  if (type == VNTPROB_QP) return VNTqpopt(env, lp);
  return VNTlpopt(env, lp);
}

// Hidden parameter 1106 names the files of the phase problems: "_1" or
// "_2" goes before the last '.', or "_k.lp" is appended when there is no
// '.'; a last '.' in first place (the default ".lp") or an empty text asks
// for no file.
int write_phase_file(vntenv *env, vntlp *lp, int phase) {
  const char *name = param_get_strval(env, PRM_FEASOPT_FILE);
  if (!name || !*name) return 0;
  const std::string text(name);
  const size_t dot = text.rfind('.');
  if (dot == 0) return 0;
  const std::string tag = "_" + std::to_string(phase);
  const std::string file = dot == std::string::npos ? text + tag + ".lp" : text.substr(0, dot) + tag + text.substr(dot);
  return api(VNTwriteprob(env, lp, file.c_str(), nullptr));
}

// Phase one on the relaxation problem: 0 with a relaxed point (status 14,
// 16, 18 or 120, 122, 124 by the mode and the caller's kind), -1 when a
// MIP search stopped early (status 126 with a relaxed point, else the
// search's), -2 without a relaxed point (the optimizer's status stays), or
// a negated error.
int solve_phase1(vntenv *env, vntlp *lp, int mode, bool callermip) {
  if (int st = write_phase_file(env, lp, 1)) return st;
  double eprelax = 0.0, epagap = 0.0, objllim = -1e75;
  VNTgetdblparam(env, VNT_PARAM_EPRELAX, &eprelax);
  VNTgetdblparam(env, VNT_PARAM_EPAGAP, &epagap);
  VNTgetdblparam(env, VNT_PARAM_OBJLLIM, &objllim);
  const int type = VNTgetprobtype(env, lp);
  int st = 0;
  if (feasopt_type_is_mip(type)) {
    if (eprelax > 0.0) VNTsetdblparam(env, VNT_PARAM_EPAGAP, eprelax);
    st = VNTmipopt(env, lp);
    VNTsetdblparam(env, VNT_PARAM_EPAGAP, epagap);
    if (st) return api(st);
    const int stat = VNTgetstat(env, lp);
    if (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) {
      lp->status = relaxed_status(callermip, mode, false);
      return 0;
    }
    if (mip_status_has_solution(stat)) {
      lp->status = VNTMIP_ABORT_RELAXED;
      return -1;
    }
    return stat == VNTMIP_OPTIMAL_INFEAS ? -1 : -2;
  }
  if (type == VNTPROB_QCP) {
    st = VNTbaropt(env, lp);
  } else if (type == VNTPROB_QP) {
    // A QP solve that ends short of optimal is finished by the primal method.
    st = VNTqpopt(env, lp);
    if (!st && (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL_INFEAS || VNTgetstat(env, lp) == VNT_STAT_NUM_BEST))
      st = VNTprimopt(env, lp);
  } else {
    int method = 0;
    VNTgetintparam(env, VNT_PARAM_LPMETHOD, &method);
    if (eprelax > 0.0 && method == VNT_ALG_PRIMAL) VNTsetdblparam(env, VNT_PARAM_OBJLLIM, eprelax);
    st = VNTlpopt(env, lp);
    VNTsetdblparam(env, VNT_PARAM_OBJLLIM, objllim);
  }
  if (st) return api(st);
  const int stat = VNTgetstat(env, lp);
  bool relaxed = stat == VNT_STAT_OPTIMAL || stat == VNT_STAT_ABORT_OBJ_LIM;
  if (stat == VNT_STAT_NUM_BEST || stat == VNT_STAT_OPTIMAL_INFEAS) {
    int pfeas = 0;
    VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr);
    relaxed = pfeas != 0;
    if (!relaxed) {
      lp->status = VNT_STAT_INFEASIBLE;
      return -1;
    }
  }
  if (!relaxed) return -2;
  lp->status = relaxed_status(callermip, mode, false);
  return 0;
}

// A row that keeps the phase-one measure (the current linear objective) at
// most `bound`.
int bound_objective(vntenv *env, vntlp *lp, double bound) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> c(static_cast<size_t>(n));
  if (int st = VNTgetobj(env, lp, c.data(), 0, n - 1)) return api(st);
  std::vector<int32_t> ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j)
    if (c[size_t(j)] != 0.0 || std::isnan(c[size_t(j)])) ind.push_back(j), val.push_back(c[size_t(j)]);
  const int32_t beg = 0;
  const char sn = 'L';
  return api(VNTaddrows(env, lp, 0, 1, int(ind.size()), &bound, &sn, &beg, ind.data(), val.data(), nullptr, nullptr));
}

// Keeps phase two at the phase-one relaxation, by the first rule that
// applies: in the squared modes every added column is capped at its
// phase-one value; on a MIP (or a QCP) a row bounds the phase-one measure
// by its value plus 2*EPRHS; on an LP columns with a reduced cost beyond
// EPOPT are fixed at their value and rows with a dual beyond EPOPT become
// equalities at their activity (a ranged row keeps its sense and is pinned
// through its right-hand side and a zero range, both restored from the
// saved model), and the measure is bounded by its value as well. Then the
// own objective.
int setup_phase2(vntenv *env, vntlp *lp, int mode, const feasoptsaved &s, double v) {
  double eprhs = 1e-6, eprelax = 1e-6, epopt = 1e-6;
  VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs);
  VNTgetdblparam(env, VNT_PARAM_EPRELAX, &eprelax);
  VNTgetdblparam(env, VNT_PARAM_EPOPT, &epopt);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const int type = VNTgetprobtype(env, lp);
  if (mode == VNT_FEASOPT_OPT_QUAD) {
    std::vector<double> x(static_cast<size_t>(n));
    if (int st = VNTgetx(env, lp, x.data(), 0, n - 1)) return api(st);
    std::vector<int32_t> idx;
    std::vector<char> lu;
    std::vector<double> bd;
    for (int j = s.ncols; j < n; ++j) idx.push_back(j), lu.push_back('U'), bd.push_back(std::fmax(0.0, x[size_t(j)]));
    if (!idx.empty())
      if (int st = VNTchgbds(env, lp, int(idx.size()), idx.data(), lu.data(), bd.data())) return api(st);
  } else if (feasopt_type_is_mip(type) || type == VNTPROB_QCP || eprhs < eprelax) {
    if (int st = bound_objective(env, lp, v + 2.0 * eprhs)) return st;
  } else {
    std::vector<double> x(static_cast<size_t>(n)), dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m)),
        slack(static_cast<size_t>(m));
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
    // The measure is also bounded by its phase-one value: the face alone
    // holds it only up to reduced costs of EPOPT, and on badly conditioned
    // problems that drift buys a visibly better own objective at a visibly
    // larger relaxation.
    if (int st = bound_objective(env, lp, v + 1e-9 * std::fmax(1.0, std::fabs(v)))) return st;
  }
  return feasopt_restore_objective(env, lp, s);
}

// Phase two with ADVIND at least 1: 0 after a solve that ended optimal
// (status 15, 17, 19 or 121, 123, 125), -1 when it gave no usable point
// (the phase-one point stays), or a negated error. A MIP search stopped by
// a limit with an incumbent gives the feasible status of the mode. With
// `unrelaxed` the problem is the caller's own and the optimizer's status
// stays.
int solve_phase2(vntenv *env, vntlp *lp, int mode, bool callermip, bool unrelaxed,
                 const std::vector<double> *start = nullptr) {
  int advind = 1;
  VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
  if (advind < 1) VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
  const bool mip = feasopt_type_is_mip(VNTgetprobtype(env, lp));
  int st = 0;
  if (mip && !unrelaxed && start && !start->empty()) {
    // The search starts from the phase-one point, its only MIP start: its
    // integer values fixed, the continuous columns re-solved under the own
    // objective (an LP), so that the first incumbent is already the best
    // point of the phase-one choice of relaxed items.
    const int n = int(start->size());
    std::vector<int32_t> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    st = mipstart_copy_single(env, lp, n, idx.data(), start->data());
    if (!st)
      if (mipstartset *ms = mipstart_store(lp)) mipstart_set_effort(ms, 0, VNT_MIPSTART_SOLVEFIXED);
  }
  if (!st) st = write_phase_file(env, lp, 2);
  if (!st) st = api(optimize(env, lp));
  VNTsetintparam(env, VNT_PARAM_ADVIND, advind);
  if (st || unrelaxed) return st;
  const int stat = VNTgetstat(env, lp);
  if (mip) {
    if (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL || stat == VNTMIP_OPTIMAL_INFEAS) {
      lp->status = relaxed_status(callermip, mode, true);
      return 0;
    }
    if (mip_status_has_solution(stat)) {
      lp->status = relaxed_status(callermip, mode, false);
      return 0;
    }
    return -1;
  }
  if (stat == VNT_STAT_OPTIMAL || stat == VNT_STAT_ABORT_OBJ_LIM) {
    lp->status = relaxed_status(callermip, mode, true);
    return 0;
  }
  if (stat == VNT_STAT_NUM_BEST || stat == VNT_STAT_OPTIMAL_INFEAS) {
    int pfeas = 0;
    VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr);
    if (pfeas) {
      lp->status = relaxed_status(callermip, mode, false);
      return 0;
    }
  }
  return -1;
}

// The start of phase one, read before anything changes: a point of the
// caller's columns, and whether it goes to the relaxation problem as its
// only MIP start (a MIP relaxation) or as primal start values. A MIP with
// ADVIND on starts from its first MIP start when that names every column,
// else from its incumbent, when it has an integer solution, a FeasOpt
// status or MIP starts; a continuous problem that becomes a MIP (counting
// modes) from its solution or its start values; a continuous problem
// without a basis from its start values. Returns the slacks of the
// caller's rows at the point as well.
struct phase1start {
  bool mipstart = false;
  std::vector<double> x, slack;
};

int make_start(vntenv *env, vntlp *lp, bool callermip, bool counting, phase1start *out) {
  int advind = 1;
  VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
  *out = phase1start{};
  if (!advind) return 0;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> x;
  auto start_values = [&]() {
    if (!prob_has_start_x(lp)) return false;
    x.assign(lp->basis->xstart, lp->basis->xstart + n);
    return true;
  };
  if (callermip) {
    const int stat = lp->status;
    const int nstarts = VNTgetnummipstarts(env, lp);
    if (!(mip_status_has_solution(stat) ||
          (stat >= VNTMIP_FEASIBLE_RELAXED_SUM && stat <= VNTMIP_OPTIMAL_RELAXED_QUAD) || nstarts > 0))
      return 0;
    if (nstarts > 0) {
      int nz = 0, beg = 0, effort = 0, surplus = 0;
      std::vector<int> ind(static_cast<size_t>(n));
      std::vector<double> val(static_cast<size_t>(n));
      if (VNTgetmipstarts(env, lp, &nz, &beg, ind.data(), val.data(), &effort, n, &surplus, 0, 0) != 0 || nz != n)
        return 0;
      x.assign(static_cast<size_t>(n), 0.0);
      std::vector<bool> seen(static_cast<size_t>(n), false);
      for (int k = 0; k < nz; ++k) {
        if (ind[size_t(k)] < 0 || ind[size_t(k)] >= n || seen[size_t(ind[size_t(k)])]) return 0;
        seen[size_t(ind[size_t(k)])] = true;
        x[size_t(ind[size_t(k)])] = val[size_t(k)];
      }
    } else {
      if (!mip_problem_has_incumbent(lp)) return 0;
      x.resize(static_cast<size_t>(n));
      if (VNTgetx(env, lp, x.data(), 0, n - 1)) return 0;
    }
    out->mipstart = true;
  } else if (counting) {
    int type = VNT_NO_SOLN;
    VNTsolninfo(env, lp, nullptr, &type, nullptr, nullptr);
    if (type != VNT_NO_SOLN) {
      x.resize(static_cast<size_t>(n));
      if (VNTgetx(env, lp, x.data(), 0, n - 1)) return 0;
    } else if (!start_values()) {
      return 0;
    }
    out->mipstart = true;
  } else {
    if (prob_has_basis(lp) || !start_values()) return 0;
  }
  out->slack.resize(static_cast<size_t>(m));
  if (m > 0)
    if (int st = VNTslackfromx(env, lp, x.data(), out->slack.data())) return api(st);
  out->x = std::move(x);
  return 0;
}

// Gives the relaxation problem the start of phase one: a MIP its
// non-continuous columns, rounded, as the only MIP start; a continuous
// problem every column's value as primal start values.
int apply_start(vntenv *env, vntlp *lp, const phase1start &start, const feasoptmap &map) {
  if (start.x.empty()) return 0;
  const int n = VNTgetnumcols(env, lp);
  if (int32_t(map.colstart.size()) != n) return 0;
  if (feasopt_type_is_mip(VNTgetprobtype(env, lp))) {
    std::vector<char> ct(static_cast<size_t>(n));
    if (int st = VNTgetctype(env, lp, ct.data(), 0, n - 1)) return api(st);
    std::vector<int32_t> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (ct[size_t(j)] != 'C') ind.push_back(j), val.push_back(std::floor(map.colstart[size_t(j)] + 0.5));
    if (ind.empty()) return 0;
    return mipstart_copy_single(env, lp, int32_t(ind.size()), ind.data(), val.data());
  }
  return api(VNTcopystart(env, lp, nullptr, nullptr, map.colstart.data(), nullptr, nullptr, nullptr));
}

// The form of a run: the element vectors or the groups.
struct run_form {
  const feasoptprefs *prefs;
  const feasoptgroups *groups;
};

// The caller's MIP starts, taken off for the run: they come back when the
// run installs no point of its own, and are dropped when it does (the
// point is then the only start).
class start_guard {
 public:
  start_guard(vntenv *env, vntlp *lp) : env_(env), lp_(lp), kept_(mipstart_detach(lp)) {}
  ~start_guard() {
    if (!kept_) return;
    if (replaced_ || !lp_->mip) {
      mipstart_free(&kept_, env_clock(env_));
      return;
    }
    mipstart_attach(env_, lp_, kept_);
  }
  void replaced() { replaced_ = true; }
  start_guard(const start_guard &) = delete;
  start_guard &operator=(const start_guard &) = delete;

 private:
  vntenv *env_;
  vntlp *lp_;
  mipstartset *kept_;
  bool replaced_ = false;
};

int run(vntenv *env, vntlp *lp, const run_form &form, int mode) {
  const int type0 = VNTgetprobtype(env, lp);
  if (type0 != VNTPROB_LP && type0 != VNTPROB_QP && type0 != VNTPROB_QCP && !feasopt_type_is_mip(type0))
    return VNTERR_BAD_PROB_TYPE;
  if (mode < VNT_FEASOPT_MIN_SUM || mode > VNT_FEASOPT_OPT_QUAD) return VNTERR_BAD_ARGUMENT;
  const bool callermip = feasopt_type_is_mip(type0);
  const bool optimizing = mode % 2 == 1;
  param_guard params(env);
  if (params.status()) return params.status();
  VNTsetdblparam(env, VNT_PARAM_CUTUP, 1e75);
  VNTsetdblparam(env, VNT_PARAM_CUTLO, -1e75);
  VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1e75);
  VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75);
  VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 0);
  int advind = 1, reduce = 3;
  VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
  VNTgetintparam(env, VNT_PARAM_REDUCE, &reduce);
  if (reduce != 3)
    if (int st = VNTfreepresolve(env, lp)) return api(st);

  // A point that is already feasible needs no relaxation.
  int pfeas = 0;
  if (int st = VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr)) return api(st);
  if (callermip) pfeas = mip_status_has_solution(lp->status) ? 1 : 0;
  if (pfeas && advind) return optimizing ? api(optimize(env, lp)) : 0;

  if (int st = VNTunscaleprob(env, lp)) return api(st);
  phase1start start;
  if (int st = make_start(env, lp, callermip, mode == VNT_FEASOPT_MIN_INF || mode == VNT_FEASOPT_OPT_INF, &start))
    return st;
  start_guard starts(env, lp);
  feasoptsaved saved;
  if (int st = feasopt_save_model(env, lp, &saved)) return st;
  feasoptmap map;
  map.startx = start.x;
  map.startslack = start.slack;
  const double wmax = feasopt_weight_max(lp, saved, form.prefs, form.groups);
  bool built = true;
  feasoptsoln point;
  bool phase2done = false;
  int st = form.prefs ? feasopt_build_elements(env, lp, saved, *form.prefs, &map)
                      : feasopt_build_groups(env, lp, saved, *form.groups, &map);
  if (!st && (mode == VNT_FEASOPT_MIN_INF || mode == VNT_FEASOPT_OPT_INF))
    st = feasopt_build_counting(env, lp, saved, form.groups, &map);
  if (!st) st = feasopt_set_phase1_objective(env, lp, mode, saved, form.prefs, form.groups, map);
  int p1 = st;
  if (!st) {
    // Polishing would only spend time on a measure that phase two replaces.
    param_guard beforepolish(env);
    if (optimizing) {
      VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 0.0);
      VNTsetdblparam(env, VNT_PARAM_POLISHAFTEREPAGAP, 0.0);
      VNTsetdblparam(env, VNT_PARAM_POLISHAFTEREPGAP, 0.0);
      param_set_to_max(env, VNT_PARAM_POLISHAFTERNODE);
      param_set_to_max(env, VNT_PARAM_POLISHAFTERINTSOL);
      param_set_to_max(env, VNT_PARAM_POLISHAFTERTIME);
    }
    p1 = apply_start(env, lp, start, map);
    if (!p1) p1 = solve_phase1(env, lp, mode, callermip);
  }
  if (p1 == -2) {
    point.valid = false;  // no relaxed point: the optimizer's status stays
  } else if (p1 == -1) {
    // Stopped early: the point found so far (if any), no phase two.
    st = save_solution(env, lp, saved, map, form.groups, &point);
  } else if (p1 == 0) {
    double v = 0.0, eprhs = 1e-6;
    VNTgetobjval(env, lp, &v);
    VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs);
    st = save_solution(env, lp, saved, map, form.groups, &point);
    bool unrelaxed = false;
    if (!st && point.valid && v <= double(saved.ncols) * eprhs * wmax)
      st = check_unrelaxed(env, lp, saved, point.x, &unrelaxed);
    if (!st && unrelaxed) {
      point.status = callermip ? VNTMIP_FEASIBLE : VNT_STAT_FEASIBLE;
      point.objval = own_objective(saved, point.x);
    }
    if (!st && optimizing && point.valid) {
      if (unrelaxed) {
        // The relaxation is not needed: phase two on the caller's problem.
        built = false;
        st = feasopt_restore_model(env, lp, saved);
        if (!st) st = install_solution(env, lp, point, false);
        if (!st && callermip) starts.replaced();
        if (!st) st = solve_phase2(env, lp, mode, callermip, true);
      } else {
        std::vector<double> xfull;
        if (feasopt_type_is_mip(VNTgetprobtype(env, lp))) {
          xfull.resize(size_t(VNTgetnumcols(env, lp)));
          if (VNTgetx(env, lp, xfull.data(), 0, int(xfull.size()) - 1)) xfull.clear();
        }
        st = setup_phase2(env, lp, mode, saved, v);
        int p2 = st ? st : solve_phase2(env, lp, mode, callermip, false, &xfull);
        if (p2 == 0) {
          st = save_solution(env, lp, saved, map, form.groups, &point);
          phase2done = true;
        } else if (p2 == -1 || p2 == -VNTERR_SUBPROB_SOLVE) {
          point.objval = own_objective(saved, point.x);
          point.bestbound = -1e75;
          st = p2 == -1 ? 0 : p2;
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
    if ((!st || st == -VNTERR_SUBPROB_SOLVE) && point.valid) {
      bool ok = false;
      int cs = check_unrelaxed(env, lp, saved, point.x, &ok);
      if (!cs && ok && p1 != -1) point.status = callermip ? VNTMIP_FEASIBLE : VNT_STAT_FEASIBLE;
      if (!cs) cs = install_solution(env, lp, point, phase2done);
      if (!cs && callermip) starts.replaced();
      if (!st) st = cs;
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
