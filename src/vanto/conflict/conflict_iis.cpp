// The IIS finder: an irreducible infeasible subsystem of an infeasible LP
// from one solve of a homogenised model. The candidate rows and bounds are
// narrowed first (a row infeasible by the column bounds alone is the whole
// candidate set; the Farkas row of the dual simplex's infeasible basis drops
// every row and column that takes no part in its proof), then the model
// "iislp" asks for x and t in [0, 1] with every candidate row and bound
// scaled by t, maximising t. The candidates are infeasible exactly when the
// optimum is t = 0, and the rows and bounds with nonzero duals there are an
// IIS (a basic dual solution has minimal support).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "conflict/conflict.h"
#include "lp/lpopt_binv.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

inline int api(int st) { return st ? -st : 0; }

// A solve that a limit stopped, as the finder's code; 0 for any other.
int map_limit(int stat) {
  switch (stat) {
    case VNT_STAT_ABORT_TIME_LIM: return VNTERR_IIS_SUB_TIME_LIM;
    case VNT_STAT_ABORT_DETTIME_LIM: return VNTERR_IIS_SUB_DETTIME_LIM;
    case VNT_STAT_ABORT_IT_LIM: return VNTERR_IIS_SUB_IT_LIM;
    case VNT_STAT_ABORT_PRIM_OBJ_LIM:
    case VNT_STAT_ABORT_DUAL_OBJ_LIM: return VNTERR_IIS_SUB_OBJ_LIM;
    case VNT_STAT_ABORT_USER: return VNTERR_IIS_SUB_ABORT;
    default: return 0;
  }
}

// The state of one search.
struct iiswork {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  int32_t n = 0, m = 0;
  int64_t nnz = 0;
  int32_t nf = 0, ns = 0, nx = 0, nl = 0, nu = 0;
  std::vector<int32_t> first, second;  // per row: model row of each side, -1 none
  std::vector<char> gflag;
  std::vector<int32_t> xcol, lbrow, ubrow;  // per column
  const int32_t *priority = nullptr;
  std::vector<char> rowcand, colcand;
  double mult = 1.0;
  bool single_row = false;
  int32_t contradictory = -1;
  vntlp *model = nullptr;
  // The caller's data in user units.
  std::vector<char> sense;
  std::vector<double> rhs, rng, lb, ub;
  std::vector<int> rbeg, rind;
  std::vector<double> rval;
  double start = 0;
  double tilim = 1e75;
  bool display = false;
  bool priorities = false;  // CONFLICT_PRIORITIES

  ~iiswork() {
    if (model) VNTfreeprob(env, &model);
  }
  int32_t model_rows() const { return nf + ns + nl + nu; }
};

// The time limit left for the next solve, written into TILIM; the tick
// budget of the current limit frame.
int time_test(iiswork &w) {
  const double remaining = w.tilim + w.start - util_time(w.env);
  if (remaining < 1e-10) return VNTERR_IIS_SUB_TIME_LIM;
  const int t = env_check_ticks(w.env);
  if (t == 25) return VNTERR_IIS_SUB_DETTIME_LIM;
  if (t) return t;
  w.env->gen->TILIM = std::min(remaining, 1e75);
  return 0;
}

// One solve of p under the remaining time: 0 with *stat set, a limit code,
// or a failure of the optimizer (negated: already reported).
int solve(iiswork &w, vntlp *p, int *stat) {
  if (int st = time_test(w)) return st;
  if (int st = VNTlpopt(w.env, p)) return api(st);
  *stat = VNTgetstat(w.env, p);
  return map_limit(*stat);
}

// Puts TILIM back on every way out of a search.
struct tilim_guard {
  vntenv *env;
  double value;
  ~tilim_guard() { env->gen->TILIM = value; }
};

iisresult *new_result(const std::vector<int32_t> &rows, const std::vector<int32_t> &rstat,
                      const std::vector<int32_t> &cols, const std::vector<int32_t> &cstat, int kind) {
  iisresult *r = static_cast<iisresult *>(mem_calloc(1, sizeof(iisresult)));
  if (!r) return nullptr;
  r->nrows = int32_t(rows.size());
  r->ncols = int32_t(cols.size());
  r->kind = kind;
  auto copy = [](const std::vector<int32_t> &v, int32_t **out) {
    if (v.empty()) return true;
    *out = static_cast<int32_t *>(mem_alloc(v.size() * sizeof(int32_t)));
    if (!*out) return false;
    std::memcpy(*out, v.data(), v.size() * sizeof(int32_t));
    return true;
  };
  if (!copy(rows, &r->rowind) || !copy(rstat, &r->rowstat) || !copy(cols, &r->colind) || !copy(cstat, &r->colstat)) {
    mem_free(&r->rowind);
    mem_free(&r->rowstat);
    mem_free(&r->colind);
    mem_free(&r->colstat);
    mem_free(&r);
  }
  return r;
}

// Statuses of a row from its two sides and of a column from its two bounds.
int32_t row_status(const iiswork &w, int32_t i, bool a, bool b) {
  if (a && b) return 3;
  if (a) return w.gflag[size_t(i)] ? 4 : 5;
  return 4;
}
int32_t col_status(bool lo, bool up) { return lo && up ? 3 : lo ? 4 : 5; }

// The result from the model rows that count (`in`, indexed by model row).
iisresult *collect(const iiswork &w, const std::vector<char> &in, int kind) {
  std::vector<int32_t> rows, rstat, cols, cstat;
  for (int32_t i = 0; i < w.m; ++i) {
    const bool a = w.first[size_t(i)] >= 0 && in[size_t(w.first[size_t(i)])];
    const bool b = w.second[size_t(i)] >= 0 && in[size_t(w.second[size_t(i)])];
    if (!a && !b) continue;
    rows.push_back(i);
    rstat.push_back(row_status(w, i, a, b));
  }
  for (int32_t j = 0; j < w.n; ++j) {
    const bool lo = w.lbrow[size_t(j)] >= 0 && in[size_t(w.lbrow[size_t(j)])];
    const bool up = w.ubrow[size_t(j)] >= 0 && in[size_t(w.ubrow[size_t(j)])];
    if (!lo && !up) continue;
    cols.push_back(j);
    cstat.push_back(col_status(lo, up));
  }
  return new_result(rows, rstat, cols, cstat, kind);
}

// The infeasibility model's right-hand sides under row priorities: the
// sides of row i may move by mult * min(|b_i| + 1, 10000) / (priority + 1).
int set_row_priorities(iiswork &w) {
  const int32_t mr = w.model_rows();
  std::vector<int> idx(static_cast<size_t>(mr));
  std::vector<double> val(static_cast<size_t>(mr), 0.0);
  for (int32_t k = 0; k < mr; ++k) idx[size_t(k)] = k;
  for (int32_t i = 0; i < w.m; ++i) {
    double r = w.mult * std::min(std::fabs(w.rhs[size_t(i)]) + 1.0, 10000.0);
    if (w.priority) r /= double(w.priority[i]) + 1.0;
    if (w.first[size_t(i)] >= 0) val[size_t(w.first[size_t(i)])] = r;
    if (w.second[size_t(i)] >= 0) val[size_t(w.second[size_t(i)])] = r;
  }
  env_charge(w.env, uint64_t(mr) + uint64_t(w.m) + 1);
  if (w.display) msg_print(w.env->resch, "Setting fixed priorities with row multiplier : %.8f.\n", w.mult);
  return mr > 0 ? api(VNTchgrhs(w.env, w.model, mr, idx.data(), val.data())) : 0;
}

int build_model(iiswork &w, int warmstart) {
  vntenv *env = w.env;
  int st = 0;
  w.model = VNTcreateprob(env, &st, "iislp");
  if (!w.model) return api(st);
  // The primal simplex solves the model from the slack basis. On candidate
  // systems that are feasible to within rounding at values far out (vol1:
  // rows met to 1e-4 at |x| near 4e10, with terms of 1e10), which subset the
  // optimal duals pick depends on the start: from the crash basis an exact
  // proof whose subset every LP optimizer still solves as feasible at such
  // values, from the slack basis one that they find infeasible, as a
  // conflict must be to be of use.
  w.model->slackstart = 1;
  const int32_t nt = w.nx;  // index of t
  // Rows, row-wise, in index order: first sides, second sides, lower and
  // upper bounds.
  const int32_t mr = w.model_rows();
  std::vector<int> beg(static_cast<size_t>(mr) + 1, 0), ind;
  std::vector<double> val;
  ind.reserve(size_t(w.nnz) + size_t(mr) * 2);
  val.reserve(ind.capacity());
  double tmin = 1e20, tmax = 0;
  auto tcoef = [&](double c) {
    const double a = std::fabs(c);
    if (a > 1e-10) {
      tmin = std::min(tmin, a);
      tmax = std::max(tmax, a);
    }
  };
  auto row_side = [&](int32_t i, double s, double tc) {
    for (int k = w.rbeg[size_t(i)]; k < w.rbeg[size_t(i) + 1]; ++k) {
      ind.push_back(w.xcol[size_t(w.rind[size_t(k)])]);
      val.push_back(s * w.rval[size_t(k)]);
    }
    ind.push_back(nt);
    val.push_back(tc);
    tcoef(tc);
  };
  int32_t r = 0;
  for (int32_t i = 0; i < w.m; ++i) {
    if (w.first[size_t(i)] < 0) continue;
    const double s = w.gflag[size_t(i)] ? -1.0 : 1.0;
    const double b = w.rhs[size_t(i)], rg = w.rng[size_t(i)];
    const double tc = w.sense[size_t(i)] == 'R' && rg > 0 ? -s * (b + rg) : -s * b;
    beg[size_t(r)] = int(ind.size());
    row_side(i, s, tc);
    ++r;
  }
  for (int32_t i = 0; i < w.m; ++i) {
    if (w.second[size_t(i)] < 0) continue;
    const double b = w.rhs[size_t(i)], rg = w.rng[size_t(i)];
    const double tc = w.sense[size_t(i)] == 'R' && rg < 0 ? b + rg : b;
    beg[size_t(r)] = int(ind.size());
    row_side(i, -1.0, tc);
    ++r;
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t j = 0; j < w.n; ++j) {
      const int32_t k = pass == 0 ? w.lbrow[size_t(j)] : w.ubrow[size_t(j)];
      if (k < 0) continue;
      beg[size_t(r)] = int(ind.size());
      ind.push_back(w.xcol[size_t(j)]);
      val.push_back(pass == 0 ? -1.0 : 1.0);
      const double tc = pass == 0 ? w.lb[size_t(j)] : -w.ub[size_t(j)];
      ind.push_back(nt);
      val.push_back(tc);
      tcoef(tc);
      ++r;
    }
  beg[size_t(r)] = int(ind.size());
  env_charge(env, 2 * uint64_t(ind.size()) + uint64_t(mr) + uint64_t(w.n) + 1);
  // t in [0, 1]; its cost is the middle of the t coefficients' magnitudes
  // so that the duals come out on the scale of the data (1 when every
  // coefficient vanishes).
  const size_t ncols = static_cast<size_t>(nt) + 1;
  std::vector<double> obj(ncols, 0.0), lo(ncols, -INF), up(ncols, INF);
  obj[size_t(nt)] = tmax > 0 ? -(tmin + tmax) / 2 : -1.0;
  lo[size_t(nt)] = 0;
  up[size_t(nt)] = 1;
  if ((st = VNTnewcols(env, w.model, nt + 1, obj.data(), lo.data(), up.data(), nullptr, nullptr))) return api(st);
  std::vector<double> zero(static_cast<size_t>(mr), 0.0);
  std::vector<char> sense(static_cast<size_t>(mr), 'L');
  if (mr > 0 && (st = VNTaddrows(env, w.model, 0, mr, int(ind.size()), zero.data(), sense.data(), beg.data(),
                                 ind.data(), val.data(), nullptr, nullptr)))
    return api(st);
  if (w.priorities) {
    if (w.display) msg_print(env->resch, "Using row priorities.\n");
    if ((st = set_row_priorities(w))) return st;
  }
  if (warmstart && env->gen->ADVIND >= 1 && prob_has_basis(w.lp)) {
    std::vector<int> cs(size_t(w.n)), rs(size_t(w.m));
    if ((st = VNTgetbase(env, w.lp, cs.data(), rs.data()))) return api(st);
    std::vector<int> mcs(static_cast<size_t>(nt) + 1, VNT_AT_LOWER), mrs(static_cast<size_t>(mr), VNT_AT_LOWER);
    for (int32_t j = 0; j < w.n; ++j)
      if (w.xcol[size_t(j)] >= 0) mcs[size_t(w.xcol[size_t(j)])] = cs[size_t(j)];
    for (int32_t i = 0; i < w.m; ++i)
      if (w.first[size_t(i)] >= 0) mrs[size_t(w.first[size_t(i)])] = rs[size_t(i)];
    if ((st = VNTcopybase(env, w.model, mcs.data(), mrs.data()))) return api(st);
  }
  return 0;
}

// The sensitivity filter: rows and columns outside the Farkas proof of the
// caller's infeasible basis leave the candidates.
int sensitivity_filter(iiswork &w) {
  vntenv *env = w.env;
  vntlp *lp = w.lp;
  if (w.display) msg_print(env->resch, "Using sensitivity filter.\n");
  const int32_t n = w.n, m = w.m;
  // Variable priorities: one column per row that relaxes it by an amount
  // that shrinks tenfold while the relaxed problem stays feasible. The
  // guard takes the columns off again and restores TILIM on every way out.
  struct added_columns {
    vntenv *env;
    vntlp *lp;
    int32_t n, m;
    double tilim;
    bool present = false;
    int remove() {
      if (!present) return 0;
      present = false;
      return api(VNTdelcols(env, lp, n, n + m - 1));
    }
    ~added_columns() {
      remove();
      env->gen->TILIM = tilim;
    }
  } added{env, lp, n, m, env->gen->TILIM};
  if (w.priorities && m > 0) {
    const size_t mm = static_cast<size_t>(m);
    std::vector<double> lo(mm), up(mm), obj(mm, 0.0), one(mm, 1.0);
    std::vector<int> beg(mm), ind(mm);
    for (int32_t i = 0; i < m; ++i) {
      beg[size_t(i)] = i;
      ind[size_t(i)] = i;
      double wgt = std::min(std::fabs(w.rhs[size_t(i)]) + 1.0, 10000.0) * w.mult;
      if (w.priority) wgt /= double(w.priority[i]) + 1.0;
      const char s = w.sense[size_t(i)];
      lo[size_t(i)] = s == 'G' ? 0.0 : -wgt;
      up[size_t(i)] = s == 'L' ? 0.0 : wgt;
    }
    auto add = [&]() {
      if (w.display) msg_print(env->resch, "Setting variable priorities with row multiplier : %.8f.\n", w.mult);
      added.present = true;
      return api(
          VNTaddcols(env, lp, m, m, obj.data(), beg.data(), ind.data(), one.data(), lo.data(), up.data(), nullptr));
    };
    if (int st = add()) return st;
    for (;;) {
      int stat = 0;
      if (int st = solve(w, lp, &stat)) return st;
      if (stat != VNT_STAT_OPTIMAL) break;
      w.mult /= 10;
      if (w.mult <= 1e-10) break;
      for (int32_t i = 0; i < m; ++i) {
        lo[size_t(i)] /= 10;
        up[size_t(i)] /= 10;
      }
      if (int st = added.remove()) return st;
      if (int st = add()) return st;
    }
  }
  std::vector<double> y(static_cast<size_t>(m), 0.0), d(static_cast<size_t>(n) + size_t(added.present ? m : 0), 0.0);
  const lpsoln *s = lp->soln;
  if (lp->status != VNT_STAT_INFEASIBLE || !s) {
    // The relaxation never turned infeasible again: no proof to filter by.
    std::fill(y.begin(), y.end(), 1.0);
    std::fill(d.begin(), d.end(), 1.0);
  } else if (s->method == VNT_ALG_DUAL) {
    if (!s->basishead) return VNTERR_NOT_DUAL_UNBOUNDED;
    int32_t p = 0;
    const int32_t rows = lp->lpdata->nrows;
    while (p < rows && s->basishead[p] != s->divvar) ++p;
    env_charge(env, uint64_t(p) + 1);
    if (p == rows) return VNTERR_NOT_DUAL_UNBOUNDED;
    if (int st = lpopt_basis_inverse_row(env, lp, p, y.data())) return st;
    if (int st = lpopt_binvarow_core(env, lp, p, d.data())) return st;
  } else {
    int stat = 0;
    double objval = 0;
    if (int st = VNTsolution(env, lp, &stat, &objval, nullptr, y.data(), nullptr, d.data())) return api(st);
  }
  for (int32_t i = 0; i < m; ++i)
    if (std::fabs(y[size_t(i)]) < 1e-18) w.rowcand[size_t(i)] = 0;
  for (int32_t j = 0; j < n; ++j)
    if (std::fabs(d[size_t(j)]) < 1e-18) w.colcand[size_t(j)] = 0;
  env_charge(env, uint64_t(n) + uint64_t(m) + 1);
  if (added.present) {
    if (w.display) msg_print(env->resch, "Removing variable priorities.\n");
    if (int st = added.remove()) return st;
    int stat = 0;
    if (int st = solve(w, lp, &stat)) return st;
  }
  return 0;
}

int prepare(iiswork &w, int soltype, int filter, int warmstart, int precheck) {
  vntenv *env = w.env;
  vntlp *lp = w.lp;
  const int32_t n = w.n, m = w.m;
  w.rowcand.assign(size_t(m), 1);
  w.colcand.assign(size_t(n), 1);
  w.first.assign(size_t(m), -1);
  w.second.assign(size_t(m), -1);
  w.gflag.assign(size_t(m), 0);
  w.xcol.assign(size_t(n), -1);
  w.lbrow.assign(size_t(n), -1);
  w.ubrow.assign(size_t(n), -1);
  w.sense.assign(size_t(m), 'L');
  w.rhs.assign(size_t(m), 0.0);
  w.rng.assign(size_t(m), 0.0);
  w.lb.assign(size_t(n), 0.0);
  w.ub.assign(size_t(n), 0.0);
  w.rbeg.assign(size_t(m) + 1, 0);
  if (m > 0) {
    if (int st = VNTgetsense(env, lp, w.sense.data(), 0, m - 1)) return api(st);
    if (int st = VNTgetrhs(env, lp, w.rhs.data(), 0, m - 1)) return api(st);
    if (std::find(w.sense.begin(), w.sense.end(), 'R') != w.sense.end())
      if (int st = VNTgetrngval(env, lp, w.rng.data(), 0, m - 1)) return api(st);
    int nz = 0, surplus = 0;
    VNTgetrows(env, lp, &nz, w.rbeg.data(), nullptr, nullptr, 0, &surplus, 0, m - 1);
    w.nnz = -int64_t(surplus);
    w.rind.resize(size_t(w.nnz) + 1);
    w.rval.resize(size_t(w.nnz) + 1);
    if (int st = VNTgetrows(env, lp, &nz, w.rbeg.data(), w.rind.data(), w.rval.data(), int(w.nnz), &surplus, 0, m - 1))
      return api(st);
    w.rbeg[size_t(m)] = nz;
  }
  if (n > 0) {
    if (int st = VNTgetlb(env, lp, w.lb.data(), 0, n - 1)) return api(st);
    if (int st = VNTgetub(env, lp, w.ub.data(), 0, n - 1)) return api(st);
  }
  // A row whose only side is infinite (as the refiner's relaxed rows are)
  // restricts nothing and stays out of the model.
  for (int32_t i = 0; i < m; ++i) {
    const char s = w.sense[size_t(i)];
    if ((s == 'L' && w.rhs[size_t(i)] >= INF) || (s == 'G' && w.rhs[size_t(i)] <= -INF)) w.rowcand[size_t(i)] = 0;
  }
  // Activity test: a row that the column bounds alone make infeasible is,
  // with its columns, the whole candidate set.
  if (precheck) {
    const bool by_priority = w.priorities && w.priority;
    int64_t best = -1;
    int32_t found = -1;
    for (int32_t i = 0; i < m; ++i) {
      if (!w.rowcand[size_t(i)]) continue;
      if (by_priority && int64_t(w.priority[i]) <= best) continue;
      double least = 0, most = 0;
      bool least_inf = false, most_inf = false;
      for (int k = w.rbeg[size_t(i)]; k < w.rbeg[size_t(i) + 1]; ++k) {
        const int32_t j = w.rind[size_t(k)];
        const double a = w.rval[size_t(k)];
        const double l = w.lb[size_t(j)], u = w.ub[size_t(j)];
        const double lo_b = a > 0 ? l : u, up_b = a > 0 ? u : l;
        if (!least_inf) {
          if (lo_b <= -INF || lo_b >= INF)
            least_inf = true;
          else
            least += a * lo_b;
        }
        if (!most_inf) {
          if (up_b <= -INF || up_b >= INF)
            most_inf = true;
          else
            most += a * up_b;
        }
      }
      env_charge(env, 2 * uint64_t(w.rbeg[size_t(i) + 1] - w.rbeg[size_t(i)]) + 1);
      const double b = w.rhs[size_t(i)];
      const char s = w.sense[size_t(i)];
      const bool above = !most_inf && b > most + 1e-6;    // b beyond the greatest activity
      const bool below = !least_inf && least > b + 1e-6;  // least activity beyond b
      const bool bad = (s == 'G' && above) || (s == 'L' && below) || (s == 'E' && (above || below));
      if (!bad) continue;
      found = i;
      if (!by_priority) break;
      best = w.priority[i];
    }
    if (found >= 0) {
      std::fill(w.rowcand.begin(), w.rowcand.end(), 0);
      std::fill(w.colcand.begin(), w.colcand.end(), 0);
      w.rowcand[size_t(found)] = 1;
      for (int k = w.rbeg[size_t(found)]; k < w.rbeg[size_t(found) + 1]; ++k) w.colcand[size_t(w.rind[size_t(k)])] = 1;
      w.single_row = true;
    }
  }
  if (filter > 0 && env->gen->ADVIND > 0 && soltype != VNT_NO_SOLN && soltype != VNT_PRIMAL_SOLN &&
      lp->status == VNT_STAT_INFEASIBLE && lp->soln && lp->soln->divvar >= 0 && !w.single_row)
    if (int st = sensitivity_filter(w)) return st;
  // Model indices.
  for (int32_t i = 0; i < m; ++i) {
    if (!w.rowcand[size_t(i)]) continue;
    w.first[size_t(i)] = w.nf++;
    w.gflag[size_t(i)] = w.sense[size_t(i)] == 'G';
  }
  for (int32_t i = 0; i < m; ++i)
    if (w.rowcand[size_t(i)] && (w.sense[size_t(i)] == 'E' || w.sense[size_t(i)] == 'R'))
      w.second[size_t(i)] = w.nf + w.ns++;
  std::vector<char> present(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < m; ++i)
    if (w.rowcand[size_t(i)])
      for (int k = w.rbeg[size_t(i)]; k < w.rbeg[size_t(i) + 1]; ++k) present[size_t(w.rind[size_t(k)])] = 1;
  for (int32_t j = 0; j < n; ++j)
    if (present[size_t(j)]) w.xcol[size_t(j)] = w.nx++;
  // Semi-continuous columns may sit at 0; the first column whose bounds
  // contradict each other is an IIS by itself.
  const char *ctype = lp->lpdata->ctype;
  for (int32_t j = 0; j < n; ++j) {
    if (ctype && (ctype[j] == 'S' || ctype[j] == 'N')) w.lb[size_t(j)] = std::min(w.lb[size_t(j)], 0.0);
    if (w.contradictory < 0 && w.lb[size_t(j)] > w.ub[size_t(j)] + 1e-6) w.contradictory = j;
  }
  env_charge(env, 4 * uint64_t(n) + 4 * uint64_t(m) + uint64_t(w.nnz) + 1);
  if (w.contradictory >= 0) return 0;
  int32_t next = w.nf + w.ns;
  for (int32_t j = 0; j < n; ++j)
    if (present[size_t(j)] && w.colcand[size_t(j)] && w.lb[size_t(j)] > -INF) {
      w.lbrow[size_t(j)] = next++;
      ++w.nl;
    }
  for (int32_t j = 0; j < n; ++j)
    if (present[size_t(j)] && w.colcand[size_t(j)] && w.ub[size_t(j)] < INF) {
      w.ubrow[size_t(j)] = next++;
      ++w.nu;
    }
  if (int st = time_test(w)) return st;
  return build_model(w, warmstart);
}

// Solves the model and builds the complete result.
// The members chosen by the size of their duals must prove the
// infeasibility on their own: for every x column the members' combination
// sum_k pi_k M_kj must vanish as the whole dual vector's does (x is free). A
// cut by size can drop a small multiplier the proof needs; the column is then
// left with a residual r, and the members admit points where x_j covers the
// t term (a "conflict" that is feasible at values near |t term / r|). Rows
// under the cut enter, column by column, while the members leave a residual
// above a thousand rounding units of the column's terms; only their terms
// above rounding level count. Returns the work done, for the tick clock.
uint64_t close_proof(const iiswork &w, const std::vector<double> &pi, std::vector<char> &in) {
  const int32_t mr = w.model_rows(), nx = w.nx;
  // The model's x part column-wise: (model row, coefficient).
  std::vector<int32_t> cbeg(static_cast<size_t>(nx) + 1, 0);
  auto each_row = [&](auto &&emit) {
    for (int32_t i = 0; i < w.m; ++i) {
      const int32_t sides[2] = {w.first[size_t(i)], w.second[size_t(i)]};
      for (int side = 0; side < 2; ++side) {
        const int32_t k = sides[side];
        if (k < 0) continue;
        const double s = side == 1 ? -1.0 : w.gflag[size_t(i)] ? -1.0 : 1.0;
        for (int q = w.rbeg[size_t(i)]; q < w.rbeg[size_t(i) + 1]; ++q)
          emit(k, w.xcol[size_t(w.rind[size_t(q)])], s * w.rval[size_t(q)]);
      }
    }
    for (int32_t j = 0; j < w.n; ++j) {
      if (w.lbrow[size_t(j)] >= 0) emit(w.lbrow[size_t(j)], w.xcol[size_t(j)], -1.0);
      if (w.ubrow[size_t(j)] >= 0) emit(w.ubrow[size_t(j)], w.xcol[size_t(j)], 1.0);
    }
  };
  each_row([&](int32_t, int32_t c, double) { ++cbeg[size_t(c) + 1]; });
  for (int32_t c = 0; c < nx; ++c) cbeg[size_t(c) + 1] += cbeg[size_t(c)];
  const size_t nz = size_t(cbeg[size_t(nx)]);
  std::vector<int32_t> crow(nz), next(cbeg.begin(), cbeg.end() - 1);
  std::vector<double> cval(nz);
  each_row([&](int32_t k, int32_t c, double v) {
    const size_t q = size_t(next[size_t(c)]++);
    crow[q] = k;
    cval[q] = v;
  });
  // Each x column's scale (sum of |pi_k M_kj| over every row) and the
  // members' residual.
  std::vector<double> scale(static_cast<size_t>(nx), 0.0), resid(static_cast<size_t>(nx), 0.0);
  for (int32_t c = 0; c < nx; ++c)
    for (int32_t q = cbeg[size_t(c)]; q < cbeg[size_t(c) + 1]; ++q) {
      const double term = pi[size_t(crow[size_t(q)])] * cval[size_t(q)];
      scale[size_t(c)] += std::fabs(term);
      if (in[size_t(crow[size_t(q)])]) resid[size_t(c)] += term;
    }
  uint64_t work = 4 * uint64_t(nz) + uint64_t(mr) + uint64_t(nx);
  // The rows of each model row, to update the residuals of the columns a
  // new member touches.
  std::vector<int32_t> rbeg(static_cast<size_t>(mr) + 1, 0);
  for (size_t q = 0; q < nz; ++q) ++rbeg[size_t(crow[q]) + 1];
  for (int32_t k = 0; k < mr; ++k) rbeg[size_t(k) + 1] += rbeg[size_t(k)];
  std::vector<int32_t> rcol(nz), rnext(rbeg.begin(), rbeg.end() - 1);
  std::vector<double> rv(nz);
  for (int32_t c = 0; c < nx; ++c)
    for (int32_t q = cbeg[size_t(c)]; q < cbeg[size_t(c) + 1]; ++q) {
      const size_t p = size_t(rnext[size_t(crow[size_t(q)])]++);
      rcol[p] = c;
      rv[p] = cval[size_t(q)];
    }
  std::vector<int32_t> queue;
  std::vector<char> queued(static_cast<size_t>(nx), 1);
  for (int32_t c = 0; c < nx; ++c) queue.push_back(c);
  while (!queue.empty()) {
    const int32_t c = queue.back();
    queue.pop_back();
    queued[size_t(c)] = 0;
    const double noise = DBL_EPSILON * scale[size_t(c)];
    if (std::fabs(resid[size_t(c)]) <= 1e3 * noise) continue;
    for (int32_t q = cbeg[size_t(c)]; q < cbeg[size_t(c) + 1]; ++q) {
      const int32_t k = crow[size_t(q)];
      if (in[size_t(k)] || std::fabs(pi[size_t(k)] * cval[size_t(q)]) <= noise) continue;
      in[size_t(k)] = 1;
      for (int32_t p = rbeg[size_t(k)]; p < rbeg[size_t(k) + 1]; ++p) {
        const int32_t c2 = rcol[size_t(p)];
        resid[size_t(c2)] += pi[size_t(k)] * rv[size_t(p)];
        if (!queued[size_t(c2)]) {
          queued[size_t(c2)] = 1;
          queue.push_back(c2);
        }
      }
      work += uint64_t(rbeg[size_t(k) + 1] - rbeg[size_t(k)]) + 1;
    }
    work += uint64_t(cbeg[size_t(c) + 1] - cbeg[size_t(c)]) + 1;
  }
  return work;
}

int solve_model(iiswork &w, int warmstart, iisresult **result) {
  vntenv *env = w.env;
  // The seven parameters of the model solve, restored on every way out.
  struct saved_params {
    vntenv *env;
    int32_t lpmethod, advind, barcross, memory;
    double eprhs, epmrk, tilim;
    explicit saved_params(vntenv *e)
        : env(e),
          lpmethod(e->gen->LPMETHOD),
          advind(e->gen->ADVIND),
          barcross(e->bar->BARCROSSALG),
          memory(e->gen->MEMORYEMPHASIS),
          eprhs(e->gen->EPRHS),
          epmrk(e->gen->EPMRK),
          tilim(e->gen->TILIM) {}
    ~saved_params() {
      env->gen->LPMETHOD = lpmethod;
      env->gen->ADVIND = advind;
      env->bar->BARCROSSALG = barcross;
      env->gen->MEMORYEMPHASIS = memory;
      env->gen->EPRHS = eprhs;
      env->gen->EPMRK = epmrk;
      env->gen->TILIM = tilim;
    }
  } saved(env);
  env->gen->MEMORYEMPHASIS = 0;
  if (env->bar->BARCROSSALG == -1) env->bar->BARCROSSALG = 1;
  if (env->gen->LPMETHOD == 0)
    env->gen->LPMETHOD = w.model->soln && w.model->soln->method == VNT_ALG_DUAL ? VNT_ALG_DUAL : VNT_ALG_PRIMAL;
  if (warmstart) env->gen->ADVIND = 1;
  int stat = 0;
  if (int st = solve(w, w.model, &stat)) return st;
  if (stat != VNT_STAT_OPTIMAL) {
    msg_print(env->warnch, "Infeasibility model not feasible; tightening tolerances.\n");
    env->gen->EPRHS = 1e-9;
    env->gen->EPMRK = 0.99;
    if (int st = solve(w, w.model, &stat)) return st;
    if (stat != VNT_STAT_OPTIMAL) {
      if (w.display) msg_print(env->warnch, "Infeasibility model infeasible!\n");
      return VNTERR_IIS_NOT_INFEAS;
    }
  }
  const int32_t nt = w.nx;
  if (!w.priorities) {
    // t above 0 solves the candidates: whatever the duals say, there is no
    // infeasibility to explain.
    double t = 0;
    if (int st = VNTgetx(env, w.model, &t, nt, nt)) return api(st);
    if (t > 1e-6) return VNTERR_IIS_NOT_INFEAS;
  } else {
    double t = 0;
    if (int st = VNTgetx(env, w.model, &t, nt, nt)) return api(st);
    while (t == 1.0 && w.mult > 1e-10) {
      w.mult /= 10;
      if (int st = set_row_priorities(w)) return st;
      if (int st = solve(w, w.model, &stat)) return st;
      if (stat != VNT_STAT_OPTIMAL) return VNTERR_IIS_NOT_INFEAS;
      if (int st = VNTgetx(env, w.model, &t, nt, nt)) return api(st);
    }
  }
  const int32_t mr = w.model_rows();
  std::vector<double> pi(static_cast<size_t>(mr) + 1, 0.0);
  if (mr > 0)
    if (int st = VNTgetpi(env, w.model, pi.data(), 0, mr - 1)) return api(st);
  // Duals above 1e-6 prove the infeasibility; on data whose multipliers
  // span many orders of magnitude the proof may also need smaller ones, so
  // the cut is lowered to a thousand rounding units of the largest dual
  // (anything below that is rounding noise of the solve).
  double big = 0;
  for (int32_t k = 0; k < mr; ++k) big = std::max(big, std::fabs(pi[size_t(k)]));
  const double cut = std::min(1e-6, 1e3 * DBL_EPSILON * big);
  std::vector<char> in(static_cast<size_t>(mr), 0);
  double sum = 0;
  for (int32_t k = 0; k < mr; ++k)
    if (std::fabs(pi[size_t(k)]) > cut) {
      sum += std::fabs(pi[size_t(k)]);
      in[size_t(k)] = 1;
    }
  env_charge(env, 3 * uint64_t(mr) + 1);
  if (sum > 0) env_charge(env, close_proof(w, pi, in));
  if (sum == 0) return VNTERR_IIS_NOT_INFEAS;
  *result = collect(w, in, 1);
  return *result ? 0 : VNTERR_NO_MEMORY;
}

void free_result(iisresult **r) {
  mem_free(&(*r)->rowind);
  mem_free(&(*r)->rowstat);
  mem_free(&(*r)->colind);
  mem_free(&(*r)->colstat);
  mem_free(&(*r)->priority);
  mem_free(r);
}

bool same_priorities(const iisresult *r, const int32_t *priority, int32_t m) {
  if (!r->priority || !priority) return !r->priority && !priority;
  return std::equal(priority, priority + m, r->priority);
}

}  // namespace

int iis_find(vntenv *env, vntlp *lp, int *rowcount, int *colcount, int filter, int warmstart, int precheck,
             const int32_t *rowpriority, iisresult **result) {
  if (!rowcount || !colcount || !result) return VNTERR_NULL_POINTER;
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  const int32_t m = lp->lpdata->nrows, n = lp->lpdata->ncols;
  const int32_t conflict_priorities = env->gen->CONFLICT_PRIORITIES;
  // A kept result found with the same arguments is the answer.
  if (iisresult *old = lp->iis) {
    if (env->gen->ADVIND != 0 && old->priorities == conflict_priorities && old->filter == filter &&
        old->precheck == precheck && same_priorities(old, rowpriority, m)) {
      *rowcount = old->nrows;
      *colcount = old->ncols;
      *result = old;
      return 0;
    }
    lp->status = 0;
    prob_free_iis(lp);
  }
  int soltype = VNT_NO_SOLN;
  const int ptype = VNTgetprobtype(env, lp);
  if (ptype == VNTPROB_LP && lp->status != 0) {
    int method = 0, pfeas = 0, dfeas = 0;
    if (int st = VNTsolninfo(env, lp, &method, &soltype, &pfeas, &dfeas)) return api(st);
  }
  const int stat = lp->status;
  const bool search = env->gen->ADVIND < 1 || soltype == VNT_NO_SOLN || soltype == VNT_PRIMAL_SOLN ||
                      stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_UNBOUNDED || is_limit_status(stat) ||
                      stat == VNT_STAT_ABORT_OBJ_LIM || stat == VNT_STAT_ABORT_PRIM_OBJ_LIM ||
                      stat == VNT_STAT_ABORT_DUAL_OBJ_LIM;
  if (!search) {
    if (stat == VNT_STAT_OPTIMAL || stat == VNT_STAT_CONFLICT_FEASIBLE) {
      int method = 0, st2 = 0, pfeas = 0, dfeas = 0;
      if (int st = VNTsolninfo(env, lp, &method, &st2, &pfeas, &dfeas)) return api(st);
      return pfeas ? VNTERR_IIS_FEAS : VNTERR_IIS_NOT_INFEAS;
    }
    if (stat == VNT_STAT_NUM_BEST) return VNTERR_IIS_NOT_INFEAS;
    if (stat == VNT_STAT_OPTIMAL_INFEAS) return VNTERR_IIS_OPT_INFEAS;
    return VNTERR_IIS_DEFAULT;
  }
  iiswork w;
  tilim_guard tg{env, env->gen->TILIM};
  w.env = env;
  w.lp = lp;
  w.n = n;
  w.m = m;
  w.priority = rowpriority;
  w.tilim = env->gen->TILIM;
  w.display = env->gen->CONFLICTDISPLAY != 0;
  w.priorities = conflict_priorities == 1;
  w.start = util_time(env);
  iisresult *res = nullptr;
  int st = 0;
  try {
    st = prepare(w, soltype, filter, warmstart, precheck);
    if (st == 0 && w.contradictory >= 0) {
      res = new_result({}, {}, {w.contradictory}, {3}, 1);
      if (!res) st = VNTERR_NO_MEMORY;
    } else if (st == 0) {
      st = time_test(w);
      if (st == 0) st = solve_model(w, warmstart, &res);
      if (filter && (st == VNTERR_IIS_SUB_OBJ_LIM || st == VNTERR_IIS_SUB_IT_LIM || st == VNTERR_IIS_SUB_TIME_LIM ||
                     st == VNTERR_IIS_SUB_ABORT || st == VNTERR_IIS_SUB_DETTIME_LIM)) {
        std::vector<char> all(size_t(w.model_rows()), 1);
        res = collect(w, all, 2);
        if (!res) st = VNTERR_NO_MEMORY;
      }
    }
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (res && (st == 0 || (st >= VNTERR_IIS_SUB_OBJ_LIM && st <= VNTERR_IIS_SUB_DETTIME_LIM))) {
    res->priorities = conflict_priorities;
    res->filter = filter;
    res->precheck = precheck;
    if (rowpriority && m > 0) {
      res->priority = static_cast<int32_t *>(mem_alloc(size_t(m) * sizeof(int32_t)));
      if (res->priority) {
        std::memcpy(res->priority, rowpriority, size_t(m) * sizeof(int32_t));
      } else {
        // Without the key the result cannot be told apart later: keep none.
        res->nrows = res->ncols = 0;
        st = VNTERR_NO_MEMORY;
      }
    }
  }
  if (res && st != 0 && !(st >= VNTERR_IIS_SUB_OBJ_LIM && st <= VNTERR_IIS_SUB_DETTIME_LIM)) free_result(&res);
  if (res) {
    *rowcount = res->nrows;
    *colcount = res->ncols;
    *result = res;
  }
  return st;
}
