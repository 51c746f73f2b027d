// Implied integers, implied-integral columns and the pure-integer flag.
#include "mippre/mippre_implint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_lazy.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_usercb.h"
#include "mippre/mippre_rowwise.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

bool integral(double v) { return v - std::floor(v + 1e-10) <= 1e-10; }

bool has_rows(const usercutset *c) { return c && c->count > 0; }

// Position of column j in row r of the row-wise copy, or -1.
int64_t find_in_row(const int64_t *rbeg, const int64_t *rend, const int32_t *rind, int32_t r, int32_t j) {
  for (int64_t p = rbeg[r]; p < rend[r]; ++p)
    if (rind[p] == j) return p;
  return -1;
}

}  // namespace

// Columns still typed 'C' are skipped, so the caller has to account for each of them: the one with
// coefficient a and, in the pair rule, the one already moved into b. Example: 2x + 4y + 6z = 8
// with only x continuous and a = 2 gives x = 4 - 2y - 3z, integral whenever y and z are.
bool mippre_row_integral_after_scaling(const char *types, const int64_t *rbeg, const int64_t *rend, const int32_t *rind,
                                       const double *rval, int32_t r, double a, double b, detclock *clock) {
  uint64_t scanned = 0;
  bool ok = mip_integral_multiple(b, a);
  for (int64_t p = rbeg[r]; ok && p < rend[r]; ++p) {
    ++scanned;
    if (types[rind[p]] != 'C' && !mip_integral_multiple(rval[p], a)) ok = false;
  }
  detclock_charge(clock, 2 * scanned + 1);
  return ok;
}

// scratch[i] counts the members with coefficient exactly 1 in row i. In x1 + x2 + x3 = 1 over just
// the set, the one member that may be nonzero must be 1 and the others 0. scratch is cleared on
// each call, so one buffer serves many sets.
bool mippre_sos1_forces_integral(const vntlp *lp, const mipstate *s, int32_t count, const int32_t *members,
                                 int32_t *scratch, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  std::fill(scratch, scratch + m, 0);
  uint64_t work = uint64_t(m) + 1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = members[k];
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      work += 2;
      if (d->matval[p] == 1.0) ++scratch[d->matind[p]];
    }
    work += 4;
  }
  bool found = false;
  for (int32_t i = 0; i < m && !found; ++i) {
    work += 3;
    // The row length is compared too: a further column y could take part of the right side, as
    // with y = 0.4 and x1 = 0.6.
    found = d->sense[i] == 'E' && d->rhs[i] == 1.0 && scratch[i] == count && s->rwend[i] - s->rwbeg[i] == count;
  }
  detclock_charge(clock, work);
  return found;
}

// Runs a worklist over the equality rows, where count[i] is the number of columns of row i still
// typed 'C'. A proven column becomes 'P' and counts as integral from then on, so a proof in one
// row can open another. The inequality rule comes last, on the columns left continuous.
int mippre_find_implied_integers_rows(vntenv *env, const vntlp *lp, char *t, const int64_t *rbeg, const int64_t *rend,
                                      const int32_t *rind, const double *rval) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  detclock *clock = env_clock(env);
  std::vector<int32_t> count, queue;
  std::vector<char> single;
  try {
    count.assign(size_t(m), 0);
    queue.reserve(2 * size_t(m));
    single.assign(size_t(n), 0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // The dual rules below read the objective's linear costs and the matrix
  // as the only constraints on a column: a quadratic objective or a
  // quadratic constraint can pull a column against them (a cone holds its
  // columns both ways), so they run on linear problems only.
  const bool linear = !prob_is_qp(lp) && !prob_is_qcp(lp);
  const bool dual = pre_dual_reductions_allowed(env) != 0 && linear;
  uint64_t work = 3 * uint64_t(m) + 4 * uint64_t(n);
  auto queued_count = [&](int32_t c) { return c == 1 || (dual && c == 2); };
  for (int32_t i = 0; i < m; ++i) {
    if (d->sense[i] != 'E') continue;
    for (int64_t p = rbeg[i]; p < rend[i]; ++p)
      if (t[rind[p]] == 'C') ++count[size_t(i)];
    work += 2 * uint64_t(rend[i] - rbeg[i]);
    if (queued_count(count[size_t(i)])) queue.push_back(i);
  }
  // Columns with one matrix entry and no SOS membership.
  std::vector<char> insos(size_t(n), 0);
  if (d->sos)
    for (int64_t p = 0; p < d->sos->beg[d->sos->count]; ++p) insos[size_t(d->sos->ind[p])] = 1;
  for (int32_t j = 0; j < n; ++j) single[size_t(j)] = d->matcnt[j] == 1 && !insos[size_t(j)];
  // (The sets of the user's problem count for a presolved problem, which
  // carries none of its own.)
  const vntlp *user = mip_usercb_user_problem(env);
  // User cuts and lazy constraints may hold columns without showing it in the matrix, so the pair
  // rule stays off when either exists.
  const bool cuts = has_rows(d->usercuts) || (user && has_rows(user->lpdata->usercuts)) || mip_search_has_lazy(env, lp);
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  auto accept = [&](int32_t k, const int32_t *cols) {
    for (int32_t c = 0; c < k; ++c) {
      const int32_t j = cols[c];
      t[j] = 'P';
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
        const int32_t r = d->matind[p];
        // Rows other than equalities start at 0 and go negative here, which keeps them out of the
        // queue.
        if (queued_count(--count[size_t(r)]) && queue.size() < 2 * size_t(m)) queue.push_back(r);
      }
    }
  };
  for (size_t q = 0; q < queue.size(); ++q) {
    const int32_t r = queue[q];
    const int32_t k = count[size_t(r)];
    // The count may have dropped since the row was queued; a row settled in the meantime is at 0
    // and is passed over.
    if (!queued_count(k)) continue;
    work += 6;
    int32_t cols[2];
    double a[2];
    int32_t got = 0;
    for (int64_t p = rbeg[r]; p < rend[r] && got < k; ++p) {
      work += 2;
      if (t[rind[p]] != 'C') continue;
      cols[got] = rind[p];
      a[got++] = rval[p];
      work += 4;
    }
    if (got < k) continue;
    const double rhs = d->rhs[r];
    if (k == 1) {
      if (mippre_row_integral_after_scaling(t, rbeg, rend, rind, rval, r, a[0], rhs, clock)) accept(1, cols);
      continue;
    }
    const int32_t j0 = cols[0], j1 = cols[1];
    // Both columns must occur in this row alone, or shifting one against the other could break
    // another constraint.
    if (!single[size_t(j0)] || !single[size_t(j1)] || cuts) continue;
    const double a0 = a[0], a1 = a[1];
    // With the integral columns fixed, the row is a line a0*x0 + a1*x1 = R along which the cost
    // changes with x1 by (C - D) / a0. C >= D drives the pair to where x1 meets bound P or x0
    // meets bound Q, and both ends must be integral. Example: x0 + x1 = 5 with costs 1 and 3 gives
    // C = 3 and D = 1; P = 0 (lower bound of x1) leaves x0 = 5, Q = 4 (upper bound of x0) leaves
    // x1 = 1, so both columns are accepted.
    const double C = d->obj[j1] * sense * a0, D = d->obj[j0] * sense * a1;
    auto test = [&](double P, double Q) {
      if (!integral(P)) return false;
      if (!mippre_row_integral_after_scaling(t, rbeg, rend, rind, rval, r, a0, rhs - P * a1, clock)) return false;
      if (!integral(Q)) return false;
      return mippre_row_integral_after_scaling(t, rbeg, rend, rind, rval, r, a1, rhs - Q * a0, clock);
    };
    bool ok = false;
    bool other = C < D;
    if (C >= D) {
      ok = test(a0 < 0 ? d->ub[j1] : d->lb[j1], a1 < 0 ? d->lb[j0] : d->ub[j0]);
      // Equal products mean a flat cost, so the opposite end is optimal as well and may be tried.
      if (!ok && C == D) other = true;
    }
    if (!ok && other) ok = test(a0 < 0 ? d->lb[j1] : d->ub[j1], a1 < 0 ? d->ub[j0] : d->lb[j0]);
    if (ok) accept(2, cols);
  }
  // The dual rule: a continuous column that is the only continuous column
  // of each of its inequality rows, with integral bounds and integral
  // scaled rows, takes an integral value in some optimal solution. Lazy
  // constraints are rows the rule does not see: they switch it off.
  if (dual && !mip_search_has_lazy(env, lp) && !d->indicators) {
    for (int32_t i = 0; i < m; ++i) {
      // count now serves the 'L' and 'G' rows. Other rows stay at 0, which rejects a column with
      // an entry in one of them.
      count[size_t(i)] = 0;
      if (d->sense[i] != 'L' && d->sense[i] != 'G') continue;
      for (int64_t p = rbeg[i]; p < rend[i]; ++p)
        if (t[rind[p]] == 'C') ++count[size_t(i)];
    }
    for (int32_t j = 0; j < n; ++j) {
      if (t[j] != 'C') continue;
      const double l = d->lb[j], u = d->ub[j];
      if (!(l <= -1e20 || integral(l)) || !(u >= 1e20 || integral(u))) continue;
      bool ok = true;
      for (int64_t p = d->matbeg[j]; ok && p < d->matbeg[j] + d->matcnt[j]; ++p) {
        const int32_t r = d->matind[p];
        if (count[size_t(r)] != 1) {
          ok = false;
          break;
        }
        const int64_t at = find_in_row(rbeg, rend, rind, r, j);
        if (at < 0) continue;
        // With y fixed, 2x + 4y <= 6 limits x by 3 - 2y. When every limit on x is integral like
        // this, a linear cost has an optimal x at an integral point.
        ok = mippre_row_integral_after_scaling(t, rbeg, rend, rind, rval, r, rval[at], d->rhs[r], clock);
      }
      // The counts need no update: this was the only continuous column in its rows, so no later
      // candidate has an entry there.
      if (ok) t[j] = 'P';
    }
  }
  detclock_charge(clock, work);
  return 0;
}

// The SOS1 sets go first so that the row rules can treat their members as integral. 'P' is a mark
// within this pass; the last loop turns it into 'B', 'I' or back to 'C'.
int mippre_find_implied_integers(vntenv *env, const vntlp *orig, const vntlp *lp, mipstate *s, char *types,
                                 int32_t *count) {
  *count = 0;
  (void)orig;  // without a presolve record every column is a candidate
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  detclock *clock = env_clock(env);
  uint64_t work = 0;
  if (d->sos && d->sos->count > 0) {
    std::vector<int32_t> scratch;
    try {
      scratch.assign(size_t(d->nrows > 0 ? d->nrows : 1), 0);
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    for (int32_t k = 0; k < d->sos->count; ++k) {
      work += 2;
      if (d->sos->types[k] != '1') continue;
      const int64_t b = d->sos->beg[k], e = d->sos->beg[k + 1];
      int64_t p = b;
      while (p < e && types[d->sos->ind[p]] == 'B') ++p;
      work += 2 * uint64_t(p - b);
      if (p == e) continue;
      if (!mippre_sos1_forces_integral(lp, s, int32_t(e - b), d->sos->ind + b, scratch.data(), clock)) continue;
      for (p = b; p < e; ++p) types[d->sos->ind[p]] = 'P';
      work += 2 * uint64_t(e - b);
    }
  }
  if (int st = mippre_find_implied_integers_rows(env, lp, types, s->rwbeg, s->rwend, s->rwind, s->rwval)) return st;
  const double tol = env->mip->EPINT;
  for (int32_t j = 0; j < n; ++j) {
    ++work;
    if (types[j] != 'P') continue;
    const double l = d->lb[j], u = d->ub[j];
    if (l > -2.1e9 && u < 2.1e9) {
      // 'B' needs only that the whole numbers between the bounds lie in {0, 1}: [-0.5, 1.7]
      // qualifies.
      types[j] = l > tol - 1.0 && u < 2.0 - tol ? 'B' : 'I';
      s->globallb[j] = std::ceil(s->globallb[j] - tol);
      s->globalub[j] = std::floor(s->globalub[j] + tol);
      ++*count;
      work += 2;
    } else {
      types[j] = 'C';
    }
  }
  detclock_charge(clock, work);
  return 0;
}

// B[i] is the smallest coefficient magnitude of an equality row whose columns are all integral and
// whose coefficients and right side are multiples of it; -1 marks a row that cannot be used. In 2x
// + 4y + 6z = 8 it is 2, so x = 4 - 2y - 3z needs no branching, while y and z do not match it.
int mippre_relax_implied_integral_columns(vntenv *env, const vntlp *lp, mipstate *s, char *b, int32_t *count) {
  *count = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const char *p = d->ctype;
  if (!p || !s->rwbeg) return 0;
  std::vector<double> B;
  std::vector<int32_t> order;
  try {
    B.assign(size_t(m), -1.0);
    order.reserve(size_t(n));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  uint64_t work = 0;
  bool any = false;
  for (int32_t i = 0; i < m; ++i) {
    work += 5;
    const int64_t rb = s->rwbeg[i], re = s->rwend[i];
    if (d->sense[i] != 'E') continue;
    if (re > rb && p[s->rwind[re - 1]] == 'C') continue;
    double mn = 1e75;
    for (int64_t q = rb; q < re; ++q) mn = std::min(mn, std::fabs(s->rwval[q]));
    bool ok = true;
    for (int64_t q = rb; q < re && ok; ++q) {
      work += 3;
      if (b[s->rwind[q]] == 'C' || !mip_integral_multiple(std::fabs(s->rwval[q]), mn)) ok = false;
    }
    if (ok && !mip_integral_multiple(d->rhs[i], mn)) ok = false;
    if (ok) {
      B[size_t(i)] = mn;
      any = true;
    }
  }
  if (any) {
    for (int32_t j = 0; j < n; ++j)
      if (b[j] == 'I') order.push_back(j);
    // Columns with few entries go first because a relaxed column uses up all its rows; the stable
    // sort keeps index order among equals.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return d->matcnt[x] < d->matcnt[y]; });
    work += 2 * uint64_t(n);
    for (int32_t j : order) {
      bool hit = false;
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j] && !hit; ++q) {
        work += 3;
        const int32_t r = d->matind[q];
        hit = B[size_t(r)] > 0.0 && std::fabs(std::fabs(d->matval[q]) - B[size_t(r)]) < 1e-10;
      }
      if (!hit) continue;
      b[j] = 'C';
      ++*count;
      // These rows now hold a column whose integrality is itself derived, so a second column must
      // not be derived from them.
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j]; ++q) B[size_t(d->matind[q])] = -1.0;
    }
  }
  detclock_charge(env_clock(env), work);
  return 0;
}

// A differing type only signals that the column became integral; the letter is derived again from
// the rounded bounds, so a column on [0, 1.4] becomes 'B' on [0, 1]. The row-wise copy is rebuilt
// even if no type differed.
int mippre_apply_implied_integers(vntenv *env, vntlp *lp, mipstate *s) {
  lpdata *d = lp->lpdata;
  if (!d->ctype) return 0;
  const double tol = env->mip->EPINT;
  uint64_t work = 3 * uint64_t(d->ncols) + 2;
  int32_t nint = 0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const char t = s->ctypeslack[j];
    if (d->ctype[j] != t) {
      work += 6;
      d->lb[j] = std::ceil(d->lb[j] - tol);
      d->ub[j] = std::floor(d->ub[j] + tol);
      if (s->globallb && s->globalub) {
        s->globallb[j] = d->lb[j];
        s->globalub[j] = d->ub[j];
      }
      d->ctype[j] = d->lb[j] == 0.0 && d->ub[j] == 1.0 ? 'B' : 'I';
      s->ctypeslack[j] = d->ctype[j];
      if (s->ctype) s->ctype[j] = d->ctype[j];
    }
    if (d->ctype[j] != 'C') ++nint;
  }
  d->nintcols = nint;
  detclock_charge(env_clock(env), work);
  return mippre_build_rowwise_matrix(lp, s, env_clock(env));
}

// Without a type array the flag is 1 only for a problem with no columns.
void mippre_is_pure_integer(vntenv *env, const vntlp *lp, int32_t *flag) {
  const lpdata *d = lp->lpdata;
  int32_t j = 0;
  if (d->ctype)
    while (j < d->ncols && d->ctype[j] != 'C') ++j;
  *flag = d->ctype && j == d->ncols ? 1 : (d->ncols == 0 ? 1 : 0);
  detclock_charge(env_clock(env), uint64_t(j) + 1);
}
