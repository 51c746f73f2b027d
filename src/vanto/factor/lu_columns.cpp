// Factoring chosen columns: the Markowitz kernel in selection mode pivots
// as far as it can on a list of candidate columns and tells which columns
// and rows received pivots; with it, the equality rows that depend on other
// equality rows are found together with the residuals of their
// right-hand sides.
//
// Both entries work on a record of their own, built for a view of the rows
// that take part (the row mask) and the candidates as its columns, so the
// caller's factor record is left as it was. The view has at least as many
// rows as candidates (rows without entries are added), which lets the
// kernel take any number of candidates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "factor/lu_driver.h"
#include "factor/lu_update.h"

namespace {

constexpr int LU_ABORT_TIME = 11, LU_ABORT_USER = 13, LU_ABORT_DETTIME = 25, LU_TASK_SIGNALLED = ERR_MT_SIGNALLED;

inline bool is_stop(int st) {
  return st == LU_ABORT_TIME || st == LU_ABORT_USER || st == LU_ABORT_DETTIME || st == LU_TASK_SIGNALLED;
}

// The candidates as columns of a view over the rows that take part.
struct selection_view {
  std::vector<int> row_of;    // view row -> problem row
  std::vector<int> view_row;  // problem row -> view row, -1 when left out
  std::vector<int64_t> beg;
  std::vector<int32_t> cnt, ind;
  std::vector<double> val;
  std::vector<int> list;
  lu_lpview view;
  selection_view(const lu_lpview *lp, int count, const int *cand, const int *rowmask) {
    const int m = lp->m;
    view_row.assign(size_t(m), -1);
    for (int r = 0; r < m; ++r)
      if (!rowmask || rowmask[r]) {
        view_row[size_t(r)] = int(row_of.size());
        row_of.push_back(r);
      }
    for (int p = 0; p < count; ++p) {
      const int j = cand[p];
      beg.push_back(int64_t(ind.size()));
      auto add = [&](int r, double v) {
        if (view_row[size_t(r)] >= 0) {
          ind.push_back(view_row[size_t(r)]);
          val.push_back(v);
        }
      };
      if (j < lp->ncols) {
        for (int64_t e = lp->beg[j]; e < lp->beg[j] + lp->cnt[j]; ++e) add(lp->ind[e], lp->val[e]);
      } else {
        add(lp->slack_row[j - lp->ncols], lp->slack_coef[j - lp->ncols]);
      }
      cnt.push_back(int32_t(int64_t(ind.size()) - beg.back()));
      list.push_back(p);
    }
    ind.push_back(0);
    val.push_back(0.0);
    beg.push_back(0);
    cnt.push_back(0);
    list.push_back(0);
    view.m = std::max(int(row_of.size()), count);
    view.ncols = count;
    view.beg = beg.data();
    view.cnt = cnt.data();
    view.ind = ind.data();
    view.val = val.data();
    view.eta_entry_hint = lp->eta_entry_hint;
    view.ufile_hint = lp->ufile_hint;
    view.rowfile_growth = lp->rowfile_growth;
    view.colfile_growth = lp->colfile_growth;
  }
  ~selection_view() { lu_free_factor(&view); }
};

// The retry loop around the kernel in selection mode. Returns the final
// status (0 also for a partial result, *partial set) and the retry count.
template <class V, class P>
int select_loop(vntenv *env, selection_view *sv, double u, double tol, int *rdone, int *pdone, int *retries,
                bool *partial) {
  lu_lpview *lp = &sv->view;
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  detclock *clock = env_clock(env);
  const int count = lp->ncols;
  const double g1 = lp->rowfile_growth, g2 = lp->colfile_growth;
  bool compressed = false;
  int i = 0;
  *partial = false;
  auto run = [&]() {
    return lu_markowitz_factor_t<V, P>(env, lp, sv->list.data(), count, u, tol, 1, nullptr, rdone, pdone, clock);
  };
  int st = run();
  while (st != 0) {
    if (is_stop(st)) break;
    if (st == LU_SINGULAR) break;
    if (st == LU_NO_MEMORY || st == LU_DENSE_NO_MEMORY) {
      if (!lu_memory_retry(env, lp, st, g1, g2, &compressed, &f->dense_threshold, &f->files_compressed)) break;
    } else {
      ++i;
    }
    st = run();
    if (i >= 10) break;
  }
  if (st == LU_SINGULAR) {
    *partial = true;
    st = 0;
  }
  *retries = i;
  return st;
}

// Charge of the loop: nothing after a stop or a memory failure.
inline uint64_t loop_ticks(int st, int i) { return (is_stop(st) || st == LU_NO_MEMORY) ? 0 : uint64_t(i) + 1; }

// Sets the caller's factor aside for the duration of a selection run.
struct factor_aside {
  lu_lpview *lp;
  lufactor_base *saved;
  explicit factor_aside(lu_lpview *l) : lp(l), saved(l->factor) { l->factor = nullptr; }
  ~factor_aside() { lp->factor = saved; }
};

// Growth factors the retries changed go back to the problem.
inline void take_growth(lu_lpview *lp, const selection_view &sv) {
  lp->rowfile_growth = sv.view.rowfile_growth;
  lp->colfile_growth = sv.view.colfile_growth;
}

}  // namespace

template <class V, class P>
int lu_factor_columns_t(vntenv *env, lu_lpview *lp, int count, const int *cand, int *chosen, int *covered,
                        double threshold, double tolerance, const int *rowmask) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (count < 0 || (count > 0 && !cand)) return VNTERR_NULL_POINTER;
  const int m = lp->m;
  for (int p = 0; p < count; ++p)
    if (cand[p] < 0 || cand[p] >= lp->ncols + m) return VNTERR_NO_PROBLEM;
  factor_aside aside(lp);
  selection_view sv(lp, count, cand, rowmask);
  const int mv = sv.view.m;
  int st = lu_prepare_factor_with(lu_settings_from_env(env), lu_traits<V, P>::extended, lu_traits<V, P>::narrow,
                                  env_clock(env), &sv.view);
  if (st) return st;
  std::vector<int> rdone(size_t(mv) + 1, 0), pdone(size_t(count) + 1, 0);
  int i = 0;
  bool partial = false;
  st = select_loop<V, P>(env, &sv, threshold, tolerance, rdone.data(), pdone.data(), &i, &partial);
  take_growth(lp, sv);
  uint64_t ticks = loop_ticks(st, i);
  if (st == 0) {
    if (chosen) {
      for (int p = 0; p < count; ++p) chosen[p] = pdone[size_t(p)];
      ticks += 2 * uint64_t(count) + 1;
    }
    if (covered) {
      for (int r = 0; r < m; ++r) covered[r] = sv.view_row[size_t(r)] < 0 ? 1 : rdone[size_t(sv.view_row[size_t(r)])];
      ticks += 2 * uint64_t(m) + 1;
    }
  }
  env_charge(env, ticks);
  if (st) return st;
  return partial ? LU_STATUS_REPAIRED : 0;
}

template <class V, class P>
int lu_find_independent_t(vntenv *env, lu_lpview *lp, const lu_rowdata *rows, int *depcount, int *flags,
                          double *residuals, double tolerance) {
  // 1.
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!lp || !rows || !rows->sense || !rows->rhs) return VNTERR_NO_PROBLEM;
  const int m = lp->m, ncols = rows->ncols < 0 ? lp->ncols : rows->ncols, n = lp->ncols;
  // 2.
  factor_aside aside(lp);
  // 3./4. Only equality rows take part.
  int C = 0;
  for (int r = 0; r < m; ++r) {
    flags[r] = rows->sense[r] == 'E' ? 1 : 0;
    C += flags[r];
  }
  uint64_t ticks = uint64_t(m) + 1;
  *depcount = 0;
  if (C == 0) {
    env_charge(env, ticks);
    return 0;
  }
  std::vector<int> cand(size_t(ncols) + 1);
  for (int j = 0; j < ncols; ++j) cand[size_t(j)] = j;
  selection_view sv(lp, ncols, cand.data(), flags);
  const int mv = sv.view.m;
  // 5.
  int st = lu_prepare_factor_with(lu_settings_from_env(env), lu_traits<V, P>::extended, lu_traits<V, P>::narrow,
                                  env_clock(env), &sv.view);
  if (st) {
    env_charge(env, ticks);
    return st;
  }
  auto *f = static_cast<lufactor<V, P> *>(sv.view.factor);
  // Every pivot keeps its L column: the residuals are read from them.
  f->dense_threshold = 10.0;
  ticks += uint64_t(ncols) + 1;
  // 6./7.
  std::vector<int> rdone(size_t(mv) + 1, 0), pdone(size_t(ncols) + 1, 0);
  int i = 0;
  bool partial = false;
  st = select_loop<V, P>(env, &sv, 0.01, tolerance, rdone.data(), pdone.data(), &i, &partial);
  take_growth(lp, sv);
  ticks += loop_ticks(st, i);
  // 8.
  if (st) {
    for (int r = 0; r < m; ++r) flags[r] = 0;
    env_charge(env, ticks);
    return st;
  }
  ticks += 2 * uint64_t(m) + 2;
  int dep = 0;
  for (int r = 0; r < m; ++r) {
    const int w = sv.view_row[size_t(r)];
    flags[r] = (w >= 0 && !rdone[size_t(w)]) ? 1 : 0;
    dep += flags[r];
  }
  *depcount = dep;
  if (dep == 0) {
    env_charge(env, ticks);
    return 0;
  }
  // 9. Residuals: the right-hand side eliminated by the pivoted rows.
  std::vector<double> range(size_t(n) + 1, 0.0);
  for (int j = 0; j < n; ++j) range[size_t(j)] = (rows->ub ? rows->ub[j] : 0.0) - (rows->lb ? rows->lb[j] : 0.0);
  for (int r = 0; r < m; ++r) residuals[r] = rows->rhs[r];
  const int steps = C - dep;
  for (int l = 0; l < steps; ++l) {
    const int p = sv.row_of[size_t(f->pivot_row[l])];
    const V v = V(residuals[p]);
    for (P e = f->lcol_start[l]; e < f->lcol_start[l] + P(f->row_pivot_step[l]); ++e) {
      const int row = sv.row_of[size_t(f->l_index[e])];
      residuals[row] = double(V(residuals[row]) + f->l_value[e] * v);
    }
  }
  const double tau = 100.0 * param_get_dblval(env, PRM_EPRHS);
  for (int r = 0; r < m; ++r) {
    if (!flags[r] || !(std::fabs(residuals[r]) > tau)) continue;
    const int w = sv.view_row[size_t(r)];
    const double share = std::fabs(residuals[r]) / double(f->row_count[w] + 1);
    for (P e = f->row_start[w]; e < f->row_start[w] + P(f->row_count[w]); ++e) {
      const double a = lu_mag(f->rowfile_value[e]);
      const int j = cand[size_t(f->rowfile_index[e])];
      if (a > 1e-10 && share < double((long double)a * (long double)range[size_t(j)])) {
        flags[r] = 0;
        break;
      }
    }
  }
  const float share_l = float(steps) / std::max(1.0f, float(m));
  const float share_u = float(m - dep) / std::max(1.0f, float(m));
  const double eta = f->etas.etacount > 0 ? double(f->etas.etastart[f->etas.etacount]) : 0.0;
  ticks += 4 * uint64_t(m) + 3 * uint64_t(n) + 6 + 6 * uint64_t(steps);
  ticks += uint64_t(std::max(0.0f, 3.0f * float(f->l_nnz) * share_l));
  ticks += uint64_t(std::max(0.0f, 2.0f * float(f->net_fill - double(f->l_nnz) - eta) * share_u));
  env_charge(env, ticks);
  (void)mv;
  return 0;
}

int lu_factor_columns(vntenv *env, lu_lpview *lp, int count, const int *cand, int *chosen, int *covered,
                      double threshold, double tolerance, const int *rowmask) {
  int ext = 0, nar = 0;
  lu_variant_flags(env, lp, &ext, &nar);
  return lu_dispatch(ext, nar, [&](auto *tag) {
    using F = std::remove_pointer_t<decltype(tag)>;
    return lu_factor_columns_t<typename F::value_type, typename F::pos_type>(env, lp, count, cand, chosen, covered,
                                                                             threshold, tolerance, rowmask);
  });
}

int lu_find_independent(vntenv *env, lu_lpview *lp, const lu_rowdata *rows, int *depcount, int *flags,
                        double *residuals, double tolerance) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!lp) return VNTERR_NO_PROBLEM;
  // The problem holds no record while the presolve uses it: the parameters
  // decide the variant.
  int ext = 0, nar = 0;
  lu_variant_flags(env, nullptr, &ext, &nar);
  return lu_dispatch(ext, nar, [&](auto *tag) {
    using F = std::remove_pointer_t<decltype(tag)>;
    return lu_find_independent_t<typename F::value_type, typename F::pos_type>(env, lp, rows, depcount, flags,
                                                                               residuals, tolerance);
  });
}

#define LU_COLUMNS_INST(V, P)                                                                                   \
  template int lu_factor_columns_t<V, P>(vntenv *, lu_lpview *, int, const int *, int *, int *, double, double, \
                                         const int *);                                                          \
  template int lu_find_independent_t<V, P>(vntenv *, lu_lpview *, const lu_rowdata *, int *, int *, double *, double);
LU_FOR_EACH_VARIANT(LU_COLUMNS_INST)
