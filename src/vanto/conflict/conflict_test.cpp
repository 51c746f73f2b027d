// Subproblem tests of a refinement: the working problem built in place in
// the caller's problem (zero objective, one slack column per row, SOS and
// general constraints held aside as copies) and its undo, the switch from
// one test method to another, the test of the enforced groups and the first
// test, which shows that the whole problem is infeasible and, in automatic
// mode, picks the cheapest method that does so.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "conflict/conflict.h"
#include "genc/genc_table.h"
#include "lp/lpopt_conc.h"
#include "mip/mip_start.h"
#include "mippre/mippre_propagate.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

inline int api(int st) { return st ? -st : 0; }

bool is_mip_type(int t) { return t == VNTPROB_MILP || t == VNTPROB_MIQP || t == VNTPROB_MIQCP; }
bool is_qp_type(int t) { return t == VNTPROB_QP || t == VNTPROB_MIQP || t == VNTPROB_FIXEDMIQP || t == VNTPROB_NODEQP; }
bool is_qcp_type(int t) { return t >= VNTPROB_QCP && t <= VNTPROB_FIXEDMIQCP; }

// Saves the quadratic objective of columns 0 .. c-1.
int save_q(conflictundo *w) {
  const int c = w->orig_cols;
  if (c == 0 || !is_qp_type(w->orig_type)) return 0;
  int nz = 0, surplus = 0;
  std::vector<int32_t> beg(size_t(c) + 1);
  int st = VNTgetquad(w->env, w->lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, c - 1);
  if (st && st != VNTERR_NEGATIVE_SURPLUS) return api(st);
  const int need = -surplus;
  w->q_ind.assign(size_t(need > 0 ? need : 1), 0);
  w->q_val.assign(size_t(need > 0 ? need : 1), 0.0);
  if (need > 0)
    if ((st = VNTgetquad(w->env, w->lp, &nz, beg.data(), w->q_ind.data(), w->q_val.data(), need, &surplus, 0, c - 1)))
      return api(st);
  w->q_beg.assign(beg.begin(), beg.begin() + c);
  w->q_cnt.resize(size_t(c));
  for (int j = 0; j < c; ++j) w->q_cnt[size_t(j)] = (j + 1 < c ? w->q_beg[size_t(j) + 1] : nz) - w->q_beg[size_t(j)];
  w->has_q = true;
  return 0;
}

// Builds the working problem; 0 or a status (negated when reported).
int build(conflictundo *w) {
  vntenv *env = w->env;
  vntlp *lp = w->lp;
  const int64_t c = VNTgetnumcols(env, lp), r = VNTgetnumrows(env, lp);
  const int64_t q = conflict_kind_count(lp, VNT_CON_QUADRATIC);
  if (c + r + q > INT_MAX) return VNTERR_NO_MEMORY;
  const size_t n = size_t(c + r + q);
  w->orig_cols = int32_t(c);
  w->orig_rows = int32_t(r);
  w->orig_qcs = int32_t(q);
  w->orig_type = VNTgetprobtype(env, lp);
  w->relaxed_lb.assign(n, -VNT_INFBOUND);
  w->relaxed_ub.assign(n, VNT_INFBOUND);
  w->fixed_zero.assign(n, 0.0);
  w->lu_lower.assign(n, 'L');
  w->lu_upper.assign(n, 'U');
  w->lu_both.assign(n, 'B');
  w->col_index.resize(n);
  w->slack_work.resize(size_t(r + q));
  for (size_t j = 0; j < n; ++j) w->col_index[j] = int32_t(j);
  if (const char *ct = lp->lpdata->ctype)
    for (int64_t j = 0; j < c; ++j)
      if (ct[j] == 'S' || ct[j] == 'N') w->relaxed_lb[size_t(j)] = 0.0;
  w->saved_obj.resize(size_t(c));
  if (c > 0)
    if (int st = VNTgetobj(env, lp, w->saved_obj.data(), 0, int(c) - 1)) return api(st);
  w->elem_count = 2 * c + r + q;
  if (int st = save_q(w)) return st;
  // Kinds 5 .. 26: copies of every constraint, and their names.
  int32_t most = 0;
  for (int k = VNT_CON_SOS; k < CONFLICT_KIND_LAST; ++k) {
    const int32_t m = int32_t(conflict_kind_count(lp, k));
    if (m <= 0) continue;
    kindsave &ks = w->kinds[k];
    ks.position.resize(size_t(m));
    for (int32_t i = 0; i < m; ++i) ks.position[size_t(i)] = i;
    ks.saved.assign(size_t(m), nullptr);
    ks.active = true;
    ks.saved_count = ks.current_count = m;
    if (int st = genc_get_copies(env, lp, k, 0, m - 1, ks.saved.data())) return st;
    if (k >= GENC_FIRST_TABLE_KIND && genc_kind_names(genc_table_of(lp), k)) {
      ks.has_names = true;
      ks.names.resize(size_t(m));
      for (int32_t i = 0; i < m; ++i) {
        const char *nm = genc_get_name(env, lp, k, i);
        ks.names[size_t(i)] = nm ? nm : "";
      }
    }
    w->elem_count += m;
    most = std::max(most, m);
  }
  w->queue.assign(size_t(most), nullptr);
  if (c > 0) {
    std::vector<double> zero(size_t(c), 0.0);
    if (int st = VNTchgobj(env, lp, int(c), w->col_index.data(), zero.data())) return api(st);
  }
  if (lp->presolve)
    if (int st = VNTfreepresolve(env, lp)) return api(st);
  if (r > 0) {
    std::vector<int32_t> beg(static_cast<size_t>(r)), ind(static_cast<size_t>(r));
    std::vector<double> one(size_t(r), 1.0);
    for (int32_t i = 0; i < int32_t(r); ++i) beg[size_t(i)] = ind[size_t(i)] = i;
    if (int st = VNTaddcols(env, lp, int(r), int(r), w->fixed_zero.data(), beg.data(), ind.data(), one.data(),
                            w->fixed_zero.data(), w->fixed_zero.data(), nullptr))
      return api(st);
    // The columns wait in the pending additions until merged.
    if (int st = prob_complete(env, lp)) return st;
  }
  if (q > 0) {
    // Quadratic constraint j gets the linear term +1 times column c + r + j.
    if (int st = VNTnewcols(env, lp, int(q), w->fixed_zero.data(), w->fixed_zero.data(), w->fixed_zero.data(), nullptr,
                            nullptr))
      return api(st);
    if (int st = prob_complete(env, lp)) return st;
    const double one = 1.0;
    for (int32_t j = 0; j < int32_t(q); ++j) {
      const int32_t col = int32_t(c + r) + j;
      if (int st = qcp_append_linear_terms(env, lp, j, 1, &col, &one)) return st;
    }
  }
  if (w->orig_type == VNTPROB_QP)
    if (int st = VNTchgprobtype(env, lp, VNTPROB_LP)) return api(st);
  if (w->orig_type == VNTPROB_MIQP)
    if (int st = VNTchgprobtype(env, lp, VNTPROB_MILP)) return api(st);
  w->elem_mark.assign(size_t(w->elem_count), 0);
  w->elem_scratch.assign(size_t(w->elem_count), 0);
  return 0;
}

}  // namespace

conflictundo *conflict_undo_create(vntenv *env, vntlp *lp, const double *saved_lb, const double *saved_ub,
                                   const int64_t *kind_offset, int *status) {
  conflictundo *w = new (std::nothrow) conflictundo;
  if (!w) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  w->env = env;
  w->lp = lp;
  w->saved_lb = saved_lb;
  w->saved_ub = saved_ub;
  w->kind_offset = kind_offset;
  int st;
  try {
    st = build(w);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (st) {
    conflict_undo_apply(&w, env_clock(env));
    *status = st;
    return nullptr;
  }
  *status = 0;
  return w;
}

int conflict_undo_apply(conflictundo **undo, detclock *clock) {
  if (!undo || !*undo) return 0;
  conflictundo *w = *undo;
  vntenv *env = w->env;
  vntlp *lp = w->lp;
  bool failed = false;
  auto step = [&failed](int st) {
    if (st) failed = true;
  };
  if (param_get_intval(env, VNT_PARAM_REDUCE) != 3 && lp->presolve) step(VNTfreepresolve(env, lp));
  // A build that stopped before it read the problem has nothing to undo.
  if (!w->col_index.empty() || w->orig_cols == 0) {
    if (VNTgetprobtype(env, lp) != w->orig_type) step(VNTchgprobtype(env, lp, w->orig_type));
    const int32_t kept_status = lp->status;
    const int32_t c = w->orig_cols, now = VNTgetnumcols(env, lp);
    if (c > 0 && !w->col_index.empty()) {
      if (w->saved_lb) step(VNTchgbds(env, lp, c, w->col_index.data(), w->lu_lower.data(), w->saved_lb));
      if (w->saved_ub) step(VNTchgbds(env, lp, c, w->col_index.data(), w->lu_upper.data(), w->saved_ub));
    }
    if (now > c) step(VNTdelcols(env, lp, c, now - 1));
    if (c > 0 && w->saved_obj.size() == size_t(c) && !w->col_index.empty())
      step(VNTchgobj(env, lp, c, w->col_index.data(), w->saved_obj.data()));
    if (w->has_q) step(VNTcopyquad(env, lp, w->q_beg.data(), w->q_cnt.data(), w->q_ind.data(), w->q_val.data()));
    for (int k = VNT_CON_SOS; k < CONFLICT_KIND_LAST; ++k) {
      kindsave &ks = w->kinds[k];
      if (!ks.active) continue;
      if (ks.saved_count != ks.current_count) {
        if (ks.current_count > 0) step(genc_delete_range(env, lp, k, 0, ks.current_count - 1));
        step(conflict_restore_constraints(env, lp, k, ks.saved_count, ks.saved.data(), true));
      }
      if (ks.has_names)
        for (int32_t i = 0; i < ks.saved_count; ++i)
          step(genc_set_name(env, lp, k, i, ks.names[size_t(i)].empty() ? nullptr : ks.names[size_t(i)].c_str()));
      conflict_free_constraints(env, lp, k, ks.saved_count, ks.saved.data());
      detclock_charge(clock, uint64_t(ks.saved_count) + 1);
    }
    lp->status = kept_status;
  }
  detclock_charge(clock, 1);
  delete w;
  *undo = nullptr;
  return failed ? VNTERR_NO_MEMORY : 0;
}

bool conflict_propagation_fits(const vntlp *lp) {
  // The propagation state numbers rows, quadratic constraints, SOS sets and
  // indicator constraints in that order; the other general constraints have
  // no place in it.
  for (int k = VNT_CON_INDICATOR + 1; k < CONFLICT_KIND_LAST; ++k)
    if (conflict_kind_count(lp, k) > 0) return false;
  return true;
}

int conflict_set_method(conflictstate *s, int m, detclock *clock) {
  const int64_t keep_max = s->max_members;
  if (s->prop) mippre_prop_free(&s->prop, clock);
  if (s->working) {
    const int st = conflict_undo_apply(&s->working, clock);
    s->working = nullptr;
    if (st) {
      s->max_members = keep_max;
      return VNTERR_NO_MEMORY;
    }
  }
  conflictundo *w = nullptr;
  if (m == CONFLICT_PROPAGATE) {
    int st = 0;
    vntlp *lp = s->lp;
    // Rows, quadratic constraints, SOS sets and the general constraints that
    // take part in propagation.
    const int64_t cons = conflict_kind_count(lp, VNT_CON_LINEAR) + conflict_kind_count(lp, VNT_CON_QUADRATIC) +
                         conflict_kind_count(lp, VNT_CON_SOS) + mippre_prop_general_count(lp);
    propstate *p = mippre_prop_create(s->env, lp->lpdata->ncols, cons, &st);
    if (p) {
      st = mippre_prop_load_problem(s->env, p, lp);
      if (!st) p->passlimit = 16;
    }
    detclock_charge(clock, 22);
    if (st) {
      mippre_prop_free(&p, clock);
      s->max_members = keep_max;
      return st;
    }
    s->prop = p;
  } else if (m != CONFLICT_AUTO && m != CONFLICT_AUTO1 && m != CONFLICT_IIS) {
    int st = 0;
    w = conflict_undo_create(s->env, s->lp, s->has_bounds() ? s->saved_lb.data() : nullptr,
                             s->has_bounds() ? s->saved_ub.data() : nullptr, s->kind_offset, &st);
    if (!w) {
      s->max_members = keep_max;
      return st;
    }
    if (m == CONFLICT_MIPSTART) w->mipstart = &s->mipstart;
  }
  s->method = m;
  s->working = w;
  // The new working data enforces every group; relax the excluded ones.
  s->max_members = s->group_count;
  conflict_drop_groups(s, s->candidate_count, s->group_count - 1, clock);
  s->max_members = keep_max;
  return 0;
}

bool conflict_subproblem_name(const char *pattern, int64_t iterations, char *out, size_t space) {
  if (!pattern || !*pattern || space == 0) return false;
  const char *dot = std::strrchr(pattern, '.');
  if (dot == pattern) return false;
  // Rebuild the pattern with its one integer conversion widened to long long;
  // anything else (two conversions, %n, %s, '*', '$') writes no file.
  std::string fmt;
  int conversions = 0;
  for (const char *p = pattern; *p; ++p) {
    if (*p != '%') {
      fmt += *p;
      continue;
    }
    if (p[1] == '%') {
      fmt += "%%";
      ++p;
      continue;
    }
    std::string spec = "%";
    ++p;
    while (*p && std::strchr("-+ 0#", *p)) spec += *p++;
    while (*p >= '0' && *p <= '9') spec += *p++;
    if (*p == '.') {
      spec += *p++;
      while (*p >= '0' && *p <= '9') spec += *p++;
    }
    while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q') ++p;
    if (!*p || !std::strchr("diuxXo", *p) || ++conversions > 1) return false;
    spec += "ll";
    spec += *p;
    fmt += spec;
  }
  const int len = conversions ? std::snprintf(out, space, fmt.c_str(), static_cast<long long>(iterations))
                              : std::snprintf(out, space, fmt.c_str(), 0);
  return len >= 0 && size_t(len) < space;
}

namespace {

void write_subproblem(conflictstate *s, detclock *clock) {
  const char *pattern = param_get_strval(s->env, PRM_CONFLICT_FILE);
  if (!pattern || !*pattern) return;
  detclock_charge(clock, 2 * uint64_t(std::strlen(pattern)) + 1);
  char name[522];
  if (conflict_subproblem_name(pattern, s->iterations, name, sizeof name))
    (void)VNTwriteprob(s->env, s->lp, name, nullptr);  // a failed write is ignored
}

}  // namespace

namespace {

// The start of method 7 in the working problem's columns: the state's start
// and, for every row whose columns all have start values, its slack column
// at the value that meets the row (kept within the slack's current bounds:
// 0 while the row is enforced). Without these values a start complete in
// the original columns would be incomplete in the working problem, and its
// feasibility check could never succeed however much is relaxed.
void working_start(const conflictundo *w, std::vector<int32_t> &idx, std::vector<double> &val) {
  const lpdata *d = w->lp->lpdata;
  const conflictstart &ms = *w->mipstart;
  idx = ms.idx;
  val = ms.val;
  const int32_t c = w->orig_cols, r = w->orig_rows;
  if (r == 0 || d->ncols < c + r) return;
  std::vector<double> x(size_t(c), 0.0);
  std::vector<char> known(size_t(c), 0);
  for (size_t k = 0; k < ms.idx.size(); ++k) {
    const int32_t j = ms.idx[k];
    if (j < 0 || j >= c || !(std::fabs(ms.val[k]) < 1e19)) continue;
    x[size_t(j)] = ms.val[k];
    known[size_t(j)] = 1;
  }
  std::vector<double> act(size_t(r), 0.0);
  std::vector<char> open(size_t(r), 0);
  uint64_t nz = 0;
  for (int32_t j = 0; j < c; ++j)
    for (int64_t k = d->matbeg[j], e = d->matbeg[j] + d->matcnt[j]; k < e; ++k) {
      ++nz;
      const int32_t i = d->matind[k];
      if (i >= r || d->matval[k] == 0.0) continue;
      if (known[size_t(j)])
        act[size_t(i)] += d->matval[k] * x[size_t(j)];
      else
        open[size_t(i)] = 1;
    }
  for (int32_t i = 0; i < r; ++i) {
    if (open[size_t(i)]) continue;
    const int32_t col = c + i;
    const double lo = d->lb[col], up = d->ub[col];
    double v = d->rhs[i] - act[size_t(i)];
    if (v < lo) v = lo;
    if (v > up) v = up;
    idx.push_back(col);
    val.push_back(v);
  }
  detclock_charge(env_clock(w->env), nz + 3 * uint64_t(c + r) + 1);
}

// Method 7: the problem's starts become the state's start alone, in
// evaluate-only mode, with advanced starts on. 0 or a status (negated when
// reported).
int load_start(conflictundo *w) {
  vntenv *env = w->env;
  vntlp *lp = w->lp;
  if (VNTgetnummipstarts(env, lp) > 0)
    if (int st = VNTdelmipstarts(env, lp, 0, VNTgetnummipstarts(env, lp) - 1)) return api(st);
  std::vector<int32_t> idx;
  std::vector<double> val;
  working_start(w, idx, val);
  const int64_t b0 = 0;
  const int32_t effort = w->mipstart->effort;
  if (int st = mipstart_add_core(env, lp, 1, int64_t(idx.size()), &b0, idx.data(), val.data(), &effort, nullptr))
    return st;
  env->gen->ADVIND = 1;
  mipstart_set_evalonly(mipstart_store(lp), 1);
  return 0;
}

// An LP test that starts from the basis an earlier test left (every test
// after the first) with the automatic LP method: solved by the automatic
// choice without the concurrent optimizer, that is by the simplex the basis
// suits. On a large LP with threads to spare the automatic method would run
// the concurrent optimizer for each of the many short re-solves, copying the
// problem for every clone and running a barrier, which cannot use the basis,
// beside the simplex: for ceria3d (3,576 rows, 2,364 tests) on two
// processors 41.5 CPU s for the refinement against 6.4. Returns what
// VNTlpopt returns.
int solve_lp_test(vntenv *env, vntlp *lp) {
  genparams *g = env->gen;
  int method = 0;
  if (g->LPMETHOD != 0 || !prob_has_basis(lp) || lpopt_choose_method(env, lp, 0, &method) != 0)
    return VNTlpopt(env, lp);
  g->LPMETHOD = method;
  const int st = VNTlpopt(env, lp);
  g->LPMETHOD = 0;
  return st;
}

}  // namespace

bool conflict_solve_working(conflictundo *w, int method, int *error) {
  vntenv *env = w->env;
  vntlp *lp = w->lp;
  const int64_t keep_nodes = env->mip->NODELIM;
  int code = 0;
  if (method == CONFLICT_MIPSTART && w->mipstart) {
    if (int st = load_start(w)) {
      if (error) *error = st;
      return false;
    }
  }
  if (method == CONFLICT_PRESOLVE) {
    // Without presolve nothing can be proven: the answer is not infeasible
    // (the problem's status may be left over from an earlier test).
    if (param_get_intval(env, VNT_PARAM_PREIND) == 0) {
      if (error) *error = 0;
      return false;
    }
    const int32_t keep = env->gen->PRESOLVE_DEBUG;
    env->gen->PRESOLVE_DEBUG = 0;
    const int type = VNTgetprobtype(env, lp);
    int st;
    if (prob_is_mip(lp) || prob_is_qcp(lp) || is_qp_type(type)) {
      st = 0;  // no presolve of its own for this type: nothing proven
    } else {
      st = prob_complete(env, lp);
      if (!st) {
        prob_unscale(env, lp);
        st = pre_presolve_lp(env, lp, 2100000000);
      }
    }
    env->gen->PRESOLVE_DEBUG = keep;
    if (st == VNTERR_PRESLV_INF || st == VNTERR_PRESLV_UNBD || st == VNTERR_PRESLV_INForUNBD) {
      if (error) *error = 0;
      return true;
    }
    if (st == VNTERR_PRESLV_DETTIME_LIM || st == VNTERR_PRESLV_TIME_LIM)
      lp->status = st == VNTERR_PRESLV_DETTIME_LIM ? VNT_STAT_ABORT_DETTIME_LIM : VNT_STAT_ABORT_TIME_LIM;
    if (error) *error = st == VNTERR_PRESLV_TIME_LIM || st == VNTERR_PRESLV_DETTIME_LIM ? 0 : api(st);
    // Any other outcome (reduced, nothing reduced) proves nothing.
    return false;
  }
  if (method == CONFLICT_OPT_BUDGET && w->node_budget >= 2 && (keep_nodes < 0 || w->node_budget < keep_nodes))
    env->mip->NODELIM = w->node_budget;
  const int type = VNTgetprobtype(env, lp);
  if (is_mip_type(type)) {
    code = api(VNTmipopt(env, lp));
  } else if (is_qp_type(type)) {
    code = api(VNTqpopt(env, lp));
  } else if (is_qcp_type(type)) {
    const int32_t adv = env->gen->ADVIND, pre = env->gen->PREIND, red = env->gen->REDUCE;
    env->gen->ADVIND = 0;
    env->gen->PREIND = 1;
    env->gen->REDUCE = red | 1;
    code = api(VNThybbaropt(env, lp, -1));
    env->gen->ADVIND = adv;
    env->gen->PREIND = pre;
    env->gen->REDUCE = red;
  } else {
    code = api(solve_lp_test(env, lp));
  }
  bool infeasible = false;
  switch (code) {
    case -VNTERR_PRESLV_DETTIME_LIM:
      lp->status = VNT_STAT_ABORT_DETTIME_LIM;
      code = 0;
      break;
    case -VNTERR_PRESLV_TIME_LIM:
      lp->status = VNT_STAT_ABORT_TIME_LIM;
      code = 0;
      break;
    case -VNTERR_PRESLV_INF:
    case -VNTERR_PRESLV_UNBD:
    case -VNTERR_PRESLV_INForUNBD:
      code = 0;
      infeasible = true;
      break;
    default: {
      const int ls = lp->status;
      infeasible = ls == VNT_STAT_INFEASIBLE || ls == VNT_STAT_INForUNBD || ls == VNT_STAT_ABORT_DUAL_OBJ_LIM ||
                   ls == VNTMIP_INFEASIBLE || ls == VNTMIP_INForUNBD;
    }
  }
  if (method == CONFLICT_OPT_BUDGET) {
    if (code == 0 && infeasible) {
      // The first MIP solve that proves infeasibility sets the node budget
      // of every later solve of this working problem.
      if (w->node_budget < 0 && is_mip_type(type)) {
        const int nodes = VNTgetnodecnt(env, lp);
        w->node_budget = nodes > 0 ? nodes : -1;
      }
    } else if (w->node_budget >= 1 && keep_nodes > w->node_budget &&
               (lp->status == VNTMIP_NODE_LIM_FEAS || lp->status == VNTMIP_NODE_LIM_INFEAS)) {
      // A stop at the budget means "not proven infeasible", never a
      // node-limit abort. Before a budget is learned the node limit in
      // force is the caller's, and its stop is the caller's limit.
      lp->status = VNTMIP_FEASIBLE;
      infeasible = false;
    }
  }
  if (error) *error = code;
  env->mip->NODELIM = keep_nodes;
  return infeasible;
}

bool conflict_test(conflictstate *s, detclock *clock) {
  if (s->error) return false;
  ++s->tests;
  bool infeasible = false;
  if (int code = env_check_abort(s->env)) {
    if (prob_is_error_code(code))
      s->error = code;
    else
      s->lp->status = code;
  } else if (s->method == CONFLICT_PROPAGATE && s->prop) {
    infeasible = mippre_prop_run(s->prop, clock) != 0;
  } else if (s->working) {
    write_subproblem(s, clock);
    int err = 0;
    infeasible = conflict_solve_working(s->working, s->method, &err);
    s->error = err;
  }
  if (!s->error && !s->status) s->status = conflict_limit_status(s->lp->status);
  return infeasible;
}

namespace {

// One stage of the automatic first test: 1 proven infeasible, 2 stop at the
// exit (limit), 0 go on; an error through *st.
int stage(conflictstate *s, int method, detclock *clock, int *st) {
  if ((*st = conflict_set_method(s, method, clock))) return 2;
  conflict_drop_groups(s, s->candidate_count, s->group_count - 1, clock);
  if (conflict_test(s, clock)) return 1;
  if (s->error) {
    *st = s->error;
    return 2;
  }
  if (s->status || (s->status = conflict_limit_status(s->lp->status))) return 2;
  return 0;
}

}  // namespace

int conflict_check_infeasible(conflictstate *s, detclock *clock) {
  // Propagation cannot handle quadratic or general constraints: such a
  // problem is tested by presolve instead.
  const bool fits = conflict_propagation_fits(s->lp);
  if (s->method == CONFLICT_PROPAGATE && !fits)
    if (int st = conflict_set_method(s, CONFLICT_PRESOLVE, clock)) return st;
  if (s->method == CONFLICT_AUTO || s->method == CONFLICT_AUTO1) {
    int st = 0;
    if (fits) {
      const int r = stage(s, CONFLICT_PROPAGATE, clock, &st);
      if (st) return st;
      if (r) goto done;
    }
    // Presolve stage, skipped when presolve is off (it could prove nothing).
    if (param_get_intval(s->env, VNT_PARAM_PREIND) != 0) {
      const int r = stage(s, CONFLICT_PRESOLVE, clock, &st);
      if (st) return st;
      if (r) goto done;
    }
    {
      // IIS stage: the working data comes down and the IIS finder searches
      // the caller's problem (its LP relaxation for a MIP) in one go; a
      // minimal conflict there goes on to the verification of the loops.
      if ((st = conflict_set_method(s, CONFLICT_IIS, clock))) return st;
      int32_t cs = 0;
      st = conflict_refine_by_iis(s->env, s->lp, 0, s->group_count, s->member_count, s->group_pref, s->group_begin,
                                  s->member_index.data(), s->member_kind.data(), s->group_status, &cs);
      if (st) {
        s->status = 0;
        return st;
      }
      if (cs == VNT_STAT_CONFLICT_MINIMAL) {
        s->status = cs;
        goto done;
      }
      s->status = 0;
    }
    {
      // Optimization stage.
      const int r = stage(s, CONFLICT_OPT_BUDGET, clock, &st);
      if (st) return st;
      if (r == 0) s->status = VNT_STAT_CONFLICT_FEASIBLE;
    }
  } else {
    if (s->known_infeasible) return 0;
    conflict_drop_groups(s, s->candidate_count, s->group_count - 1, clock);
    if (conflict_test(s, clock)) {
      s->known_infeasible = 1;
    } else {
      if (s->error) return s->error;
      if (!s->status && !(s->status = conflict_limit_status(s->lp->status))) s->status = VNT_STAT_CONFLICT_FEASIBLE;
    }
  }
done:
  if (s->error) return s->error;
  if (!s->status) s->status = conflict_limit_status(s->lp->status);
  return 0;
}
