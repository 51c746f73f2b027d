// Crash bases of the simplex. Primal: the slacks plus structural columns of
// the crash order that pivot in rows no basic column reaches yet, filtered
// once through a column factorization when the crash covered few rows.
// Dual: the slacks, plus one column of least
// reduced cost for each equality row whose coefficients are all 1, plus
// dual infeasible columns in equality rows still open, plus further columns
// of zero reduced cost taken by the triangular completion where they pivot
// in a row not yet covered on an entry not far below their largest. The
// basis is accepted only when its factorization is clean, its pivot ratio is
// at most 1000 and its condition estimate is at most 1e10.
#include "lp/lpopt_crash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_sort.h"
#include "factor/lu_driver.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"

namespace {

constexpr double CRASH_UNIT_MAG = 1e75;  // pivot magnitude of a slack or artificial column
// The dual completion's second pass pivots a column in an uncovered row only
// on an entry at least this share of the column's largest absolute entry.
// Smaller pivots (entries down to 5e-4 of the column's largest were taken)
// gave the dual crash bases of pilot87, pilot.we and maros pivot ratios of
// 1024 to 4000, above the acceptance limit, so that those starts fell back
// to the slack basis.
constexpr double CRASH_DUAL_PIVOT_SHARE = 0.03;
// The primal crash basis of a network (at least this share of the columns
// arcs) is refused when the sum and the number of its bound violations both
// exceed this multiple of the slack basis'.
constexpr double CRASH_SLACK_RATIO = 1.5;
constexpr double CRASH_NETWORK_SHARE = 0.9;

bool no_lb(double v) { return v <= -1e20; }
bool no_ub(double v) { return v >= 1e20; }

// Row of the unit column j (slack or range column of its row).
int unit_row(const lpdata *d, int j) {
  return j < d->ncolsext ? int(d->matind[d->matbeg[j]]) : int(d->slackrow[j - d->ncolsext]);
}

// Crash class (1..4) of variable j and the key its class adds.
int crash_class(const lpdata *d, int j, double *key) {
  *key = 0;
  if (j >= d->ncolsext) return 3;  // slack column
  const double lb = d->lb[j], ub = d->ub[j];
  if (no_lb(lb) && no_ub(ub)) return 1;
  if (!no_lb(lb) && no_ub(ub)) {
    *key = lb;
    return lb < 0 ? 2 : 3;
  }
  if (no_lb(lb)) {
    *key = -ub;
    return ub > 0 ? 2 : 3;
  }
  *key = lb - ub;
  return 4;
}

// Every array the dual crash works with, freed on every exit.
struct crash_work {
  mem_array<crashrow> rows;
  mem_array<int32_t> list;  // candidate order
  mem_array<double> key;    // candidate keys
  mem_array<int32_t> rejected;
  mem_array<double> dj;  // reduced costs of structural and range columns
  mem_array<int32_t> touched;
  mem_array<int32_t> unitcnt;  // per row: entries equal to 1 (-1: excluded)
  mem_array<int32_t> allones;
  mem_array<int32_t> xrow;  // rows of slacks then artificials
  mem_array<double> xcoef;
};

// Value of a nonbasic variable of the start: its bound by the status (0
// for a free column or an infinite bound; slacks sit at 0).
double start_value(const lpdata *d, int j, int status) {
  if (j >= d->ncolsext) return 0.0;
  if (status == VSTAT_LOWER) return no_lb(d->lb[j]) ? 0.0 : d->lb[j];
  if (status == VSTAT_UPPER) return no_ub(d->ub[j]) ? 0.0 : d->ub[j];
  return 0.0;
}

// res = rhs - A x over the matrix columns whose status is not basic;
// returns the work.
uint64_t start_residual(const lpdata *d, const int *status, double *res) {
  uint64_t work = uint64_t(d->nrows) + uint64_t(d->ncolsext) + 1;
  for (int i = 0; i < d->nrows; ++i) res[i] = d->rhs[i];
  for (int j = 0; j < d->ncolsext; ++j) {
    if (status[j] == VSTAT_BASIC) continue;
    const double x = start_value(d, j, status[j]);
    if (x == 0.0) continue;
    for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) res[d->matind[e]] -= d->matval[e] * x;
    work += 2 * uint64_t(d->matcnt[j]);
  }
  return work;
}

// Bound violations of a start beyond the default feasibility tolerance:
// their sum and the number of basic values that violate a bound.
struct start_violations {
  double sum = 0;
  int count = 0;
  void add(double x, double lo, double up) {
    const double v = !no_lb(lo) && x < lo ? lo - x : !no_ub(up) && x > up ? x - up : 0.0;
    if (v <= 1e-6) return;
    sum += v;
    ++count;
  }
};

// Sum of the bound violations of the basic values of the basis just
// factored in lp->factor (head by basis position, artificials beyond the
// slacks with bounds 0 and 0). 0 or 1001.
int basis_violation(vntenv *env, vntlp *lp, const int *status, const int *head, start_violations *sum) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nv = d->ncolsslack;
  mem_array<double> x(m, true);
  if (!x) return VNTERR_NO_MEMORY;
  const uint64_t work = start_residual(d, status, x);
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, x, x, env_clock(env)); });
  *sum = start_violations{};
  for (int p = 0; p < m; ++p) {
    const int j = head[p];
    if (j < ns)
      sum->add(x[p], d->lb[j], d->ub[j]);
    else
      sum->add(x[p], 0, j < nv ? 1e20 : 0);
  }
  detclock_charge(env_clock(env), work + 4 * uint64_t(m));
  return 0;
}

// Share of the structural columns that are arcs of a network: in the
// equality rows exactly two entries, of opposite signs.
double network_share(const lpdata *d, detclock *clock) {
  if (d->ncols == 0) return 0.0;
  int arcs = 0;
  uint64_t work = uint64_t(d->ncols) + 1;
  for (int j = 0; j < d->ncols; ++j) {
    int pos = 0, neg = 0;
    for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) {
      if (d->sense[d->matind[e]] != 'E') continue;
      if (d->matval[e] > 0)
        ++pos;
      else if (d->matval[e] < 0)
        ++neg;
    }
    arcs += pos == 1 && neg == 1;
    work += 2 * uint64_t(d->matcnt[j]);
  }
  detclock_charge(clock, work);
  return double(arcs) / double(d->ncols);
}

// Sum of the bound violations of the slack basis: a slack takes its row's
// residual over its coefficient, an artificial the residual itself.
int slack_violation(vntenv *env, const vntlp *lp, const int *status, start_violations *sum) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nslack = d->ncolsslack - ns;
  mem_array<double> res(m, true);
  mem_array<int32_t> slack(m, true);
  if (!res || !slack) return VNTERR_NO_MEMORY;
  std::vector<int> all(size_t(ns), 0);
  for (int j = 0; j < ns; ++j)
    all[size_t(j)] = status[j] == VSTAT_BASIC ? prob_default_status(d->lb[j], d->ub[j]) : status[j];
  const uint64_t work = start_residual(d, all.data(), res);
  for (int k = 0; k < nslack; ++k) slack[d->slackrow[k]] = k + 1;
  *sum = start_violations{};
  for (int i = 0; i < m; ++i) {
    if (slack[i])
      sum->add(res[i] / d->slackcoef[slack[i] - 1], 0, 1e20);
    else
      sum->add(res[i], 0, 0);
  }
  detclock_charge(env_clock(env), work + 4 * uint64_t(m) + uint64_t(ns));
  return 0;
}

// Factors the crash basis and judges it; 0 when it is acceptable, 9001 when
// not (*rebuild set when the factorization failed or its pivot ratio
// exceeded 1000, rather than the condition estimate), 1001 on memory. The factorization is discarded either way: the
// loop factors its start basis itself.
int judge_basis(vntenv *env, vntlp *lp, int *status, int *head, crash_work &w, int32_t nart, bool *rebuild = nullptr,
                start_violations *violation = nullptr) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, nslack = d->ncolsslack - d->ncolsext;
  lu_lpview view{};
  lu_view_set_matrix_own_slacks(lp, &view, w.xrow, w.xcoef);
  view.factor = lp->factor;
  if (!view.factor) {
    if (int st = lu_prepare_factor(env, &view)) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : ERR_NOT_BUILT;
    lp->factor = view.factor;
  }
  mem_array<double> x(m, true);
  if (!x) return VNTERR_NO_MEMORY;
  lu_basis b;
  b.m = m;
  b.ncols = d->ncols;
  b.n = d->ncolsext;
  b.nslack = nslack;
  b.nart = nart;
  b.head = head;
  b.status = status;
  b.x = x;
  b.lb = d->lb;
  b.ub = d->ub;
  b.xrow = w.xrow;
  b.xcoef = w.xcoef;
  b.singular_limit = env->gen->SINGLIM;
  double markowitz = env->gen->EPMRK, ratio = 0;
  int st = lu_factor_basis(env, &view, &b, &markowitz, 1, &ratio, env->gen->SINGTOL);
  lp->factor = view.factor;
  double kappa = 0;
  if (st == 0 && ratio <= 1000) {
    st = lu_estimate_condition(&view, head, &kappa, env_clock(env));
  } else if (st != VNTERR_NO_MEMORY) {
    // A failed or badly scaled factorization may be worth a stricter build.
    st = ERR_NOT_BUILT;
    if (rebuild) *rebuild = true;
  }
  if (st == 0 && !(kappa <= 1e10)) st = ERR_NOT_BUILT;
  if (st != 0 && st != VNTERR_NO_MEMORY) st = ERR_NOT_BUILT;
  if (st == 0 && violation) st = basis_violation(env, lp, status, head, violation);
  if (lp->factor) lu_discard_factor(&view);
  return st;
}

}  // namespace

void lpopt_crash_complete(const vntlp *lp, int *status, int *head, int *count, const int32_t *list, int ncand,
                          crashrow *rows, const int32_t *rejected, detclock *clock, double pivot_share) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  uint64_t work = 1;
  for (int k = 0; k < ncand && *count < m; ++k) {
    const int v = list[k];
    work += 5;
    if (status[v] == VSTAT_BASIC || (rejected && rejected[v])) continue;
    int prow = -1;
    double pmag = 0;
    if (v < d->ncolsext) {
      if (d->lb[v] == d->ub[v]) continue;  // fixed columns never enter
      const int64_t beg = d->matbeg[v], end = beg + d->matcnt[v];
      // First pass: the largest entry above 0.99 in an uncovered, empty row.
      for (int64_t e = beg; e < end; ++e) {
        const int i = d->matind[e];
        const double a = std::fabs(d->matval[e]);
        if (!rows[i].covered && rows[i].count == 0 && a > 0.99 && a > pmag) {
          prow = i;
          pmag = a;
        }
      }
      work += 3 * uint64_t(end - beg) + 1;
      if (prow < 0) {
        // Second pass: the largest entry in an uncovered row, unless an
        // entry is too large for a covered row or the pivot is small
        // against the column's largest entry.
        double best = 1e-10, cmax = 0;
        bool reject = false;
        for (int64_t e = beg; e < end && !reject; ++e) {
          const int i = d->matind[e];
          const double a = std::fabs(d->matval[e]);
          cmax = std::max(cmax, a);
          if (!rows[i].covered) {
            if (a > best) {
              prow = i;
              best = a;
            }
          } else if (a > rows[i].threshold) {
            reject = true;
          }
        }
        work += 3 * uint64_t(end - beg) + 1;
        if (reject || (prow >= 0 && best < pivot_share * cmax)) continue;
        pmag = best;
      }
      if (prow < 0) continue;
      for (int64_t e = beg; e < end; ++e) ++rows[d->matind[e]].count;
      work += 2 * uint64_t(end - beg) + 1;
    } else {
      prow = unit_row(d, v);
      if (rows[prow].covered) continue;
      pmag = CRASH_UNIT_MAG;
      ++rows[prow].count;
      work += 3;
    }
    status[v] = VSTAT_BASIC;
    head[(*count)++] = v;
    rows[prow].covered = 1;
    rows[prow].threshold = 0.01 * pmag;
  }
  detclock_charge(clock, work);
}

int lpopt_crash_order(vntenv *env, const vntlp *lp, int32_t *list, int ncand, double *key, int64_t density_limit,
                      bool cost_term) {
  const lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);
  mem_array<int32_t> klass(ncand, true), sorted(ncand, true);
  if (!klass || !sorted) return VNTERR_NO_MEMORY;
  double f = 0;
  const int craind = env->gen->CRAIND;
  if (cost_term && craind != 0) {
    double cmax = 0;
    for (int k = 0; k < ncand; ++k)
      if (list[k] < d->ncols) cmax = std::max(cmax, std::fabs(d->obj[list[k]]));
    const double s = d->objsen < 0 ? -1.0 : 1.0;
    if (cmax > 1e-10) f = (craind > 0 ? s : -s) / (100 * cmax);
  }
  int start[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < ncand; ++k) {
    const int v = list[k];
    double ck = 0;
    int c = crash_class(d, v, &ck);
    if (density_limit > 0 && v < d->ncols && d->matcnt[v] > density_limit) {
      c = 4;
      ck = 0;
    }
    key[v] += ck;
    if (f != 0 && v < d->ncols) key[v] += f * d->obj[v];
    klass[k] = c;
    ++start[c + 1];
  }
  for (int c = 1; c <= 4; ++c) start[c + 1] += start[c];
  int pos[5] = {0, start[1], start[2], start[3], start[4]};
  for (int k = 0; k < ncand; ++k) sorted[pos[klass[k]]++] = list[k];
  std::memcpy(list, sorted, sizeof(int32_t) * size_t(ncand));
  for (int c = 1; c <= 4; ++c) util_sort_index_by_double(start[c + 1] - start[c], key, list + start[c], clock);
  detclock_charge(clock, 4 * uint64_t(ncand) + 1);
  return 0;
}

int lpopt_build_primal_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nv = d->ncolsslack, nslack = nv - ns;
  detclock *clock = env_clock(env);
  *nart = 0;
  crash_work w;
  // Pivot flags of the chosen columns (touched) and of the rows (unitcnt).
  if (!w.rows.zeroed(m) || !w.list.zeroed(nv) || !w.key.zeroed(nv) || !w.rejected.zeroed(nv) || !w.touched.zeroed(m) ||
      !w.unitcnt.zeroed(m) || !w.xrow.zeroed(nslack + m) || !w.xcoef.zeroed(nslack + m))
    return VNTERR_NO_MEMORY;

  // Density limit: 32 times the average nonzero count of the structural
  // columns that are not fixed.
  int64_t nz = 0;
  for (int j = 0; j < d->ncols; ++j)
    if (d->ub[j] - d->lb[j] > 1e-10) nz += d->matcnt[j];
  const int64_t limit = d->ncols > 0 ? 32 * nz / d->ncols : int64_t(m) + 1;
  bool ordered = false;
  int ncand = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    // Pass 1 lets structural columns reach into rows of slacks; pass 2
    // keeps the slack rows nearly untouched.
    const double T = pass == 1 ? CRASH_UNIT_MAG : 0.01;
    for (int j = 0; j < ns; ++j) status[j] = prob_default_status(d->lb[j], d->ub[j]);
    for (int j = ns; j < nv; ++j) status[j] = VSTAT_LOWER;
    for (int i = 0; i < m; ++i) w.rows[i] = crashrow{};
    int count = 0;
    for (int j = ns; j < nv; ++j) {
      status[j] = VSTAT_BASIC;
      head[count++] = j;
      w.rows[unit_row(d, j)] = crashrow{T, 1, 1};
    }
    for (int j = 0; j < nv; ++j) w.rejected[j] = 0;
    if (count < m) {
      if (!ordered) {
        for (int j = 0; j < nv; ++j) {
          w.list[j] = j;
          w.key[j] = 0;
        }
        if (lpopt_crash_order(env, lp, w.list, nv, w.key, limit, true)) return VNTERR_NO_MEMORY;
        ordered = true;
        ncand = nv;
      }
      lpopt_crash_complete(lp, status, head, &count, w.list, ncand, w.rows, w.rejected, clock);
    }
    if (pass == 1 && 7 * int64_t(m) >= 10 * int64_t(count) && count > 0) {
      // Filter: only the columns a factorization pivots on stay; the rest
      // are rejected and the completion runs again.
      lu_lpview view{};
      lu_view_set_matrix_own_slacks(lp, &view, w.xrow, w.xcoef);
      view.factor = lp->factor;
      int fst = 0;
      if (!view.factor) {
        fst = lu_prepare_factor(env, &view);
        lp->factor = view.factor;
      }
      if (fst == 0)
        fst = lu_factor_columns(env, &view, count, head, w.touched, w.unitcnt, lp->work ? lp->work->tol : 0.01,
                                lp->work ? lp->work->tol2 : 1e-8, nullptr);
      if (lp->factor) lu_discard_factor(&view);
      if (fst == VNTERR_NO_MEMORY) return VNTERR_NO_MEMORY;
      if (fst == 0 || fst == LU_STATUS_REPAIRED) {
        for (int i = 0; i < m; ++i) w.rows[i] = crashrow{T, 0, w.unitcnt[i] ? 1 : 0};
        int kept = 0;
        for (int p = 0; p < count; ++p) {
          const int j = head[p];
          if (!w.touched[p]) {
            status[j] = j < ns ? prob_default_status(d->lb[j], d->ub[j]) : VSTAT_LOWER;
            w.rejected[j] = 1;
            continue;
          }
          if (j < ns) {
            for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) ++w.rows[d->matind[e]].count;
          } else {
            crashrow &r = w.rows[unit_row(d, j)];
            r.threshold = T;
            ++r.count;
          }
          head[kept++] = j;
        }
        count = kept;
        lpopt_crash_complete(lp, status, head, &count, w.list, ncand, w.rows, w.rejected, clock);
      }
    }
    // Artificial columns for the rows left uncovered.
    *nart = 0;
    for (int i = 0; i < m && count < m && nslack + *nart < m; ++i) {
      if (w.rows[i].covered) continue;
      w.xrow[nslack + *nart] = i;
      w.xcoef[nslack + *nart] = 1.0;
      artrow[*nart] = i;
      const int j = nv + (*nart)++;
      status[j] = VSTAT_BASIC;
      head[count++] = j;
    }
    if (count < m) return ERR_NOT_BUILT;
    bool rebuild = false;
    start_violations crashed, slack;
    int st = judge_basis(env, lp, status, head, w, *nart, &rebuild, &crashed);
    // On a network a crash basis whose tree raises both the number and the
    // sum of the violations well above the slack basis' is refused: its
    // columns carry the supplies along tree paths, against the bounds of
    // the arcs pointing the other way, where the slack basis leaves every
    // flow at zero for phase 1 to route along cheap paths.
    if (st == 0) st = slack_violation(env, lp, status, &slack);
    if (st == 0 && crashed.sum > CRASH_SLACK_RATIO * slack.sum && crashed.count > CRASH_SLACK_RATIO * slack.count &&
        network_share(d, clock) >= CRASH_NETWORK_SHARE) {
      *nart = 0;
      if (lp->primal) lp->primal->network_slack_start = 1;
      return ERR_NOT_BUILT;
    }
    if (st == 0 || st == VNTERR_NO_MEMORY || !rebuild) return st;
  }
  *nart = 0;
  return ERR_NOT_BUILT;
}

namespace {

// Dual infeasibility of nonbasic column j at reduced cost dj: the amount
// on the side its bounds do not allow (a boxed column takes either bound).
double crash_dual_infeas(const lpdata *d, int j, double dj) {
  const bool fl = !no_lb(d->lb[j]), fu = !no_ub(d->ub[j]);
  if (fl && fu) return 0.0;
  if (fl) return dj < 0 ? -dj : 0.0;
  if (fu) return dj > 0 ? dj : 0.0;
  return std::fabs(dj);
}

// Row-wise copy of the structural and range columns (entries of a row in
// column order), built once, when the first step of the dual crash that
// reads rows needs it.
struct crash_rowcopy {
  mem_array<int64_t> beg;  // m + 1
  mem_array<int32_t> col;
  mem_array<double> val;
  bool built = false;
  // 0 or 1001.
  int build(const lpdata *d, detclock *clock) {
    if (built) return 0;
    const int m = d->nrows, ns = d->ncolsext;
    int64_t nz = 0;
    for (int j = 0; j < ns; ++j) nz += d->matcnt[j];
    mem_array<int64_t> fill(m, true);
    if (!beg.zeroed(m + 1) || !col.zeroed(nz > 0 ? nz : 1) || !val.zeroed(nz > 0 ? nz : 1) || !fill)
      return VNTERR_NO_MEMORY;
    for (int j = 0; j < ns; ++j)
      for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) ++beg[d->matind[e] + 1];
    for (int i = 0; i < m; ++i) beg[i + 1] += beg[i];
    for (int i = 0; i < m; ++i) fill[i] = beg[i];
    for (int j = 0; j < ns; ++j)
      for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) {
        const int64_t k = fill[d->matind[e]]++;
        col[k] = j;
        val[k] = d->matval[e];
      }
    detclock_charge(clock, 3 * uint64_t(nz) + 2 * uint64_t(m) + uint64_t(ns) + 1);
    built = true;
    return 0;
  }
};

// Makes basic, one at a time, dual infeasible columns that pivot in an
// equality row no basic column touches yet: the row's dual takes the value
// that zeroes the column's reduced cost, which moves only the reduced costs
// of the row's columns, so the basis stays triangular and dj stays exact.
// A column goes into the row of an entry of at least a tenth of its largest
// where the sum of dual infeasibilities falls most; most infeasible columns
// first. 1001 on memory.
int crash_dual_rows(vntenv *env, const lpdata *d, int *status, int *head, int *count, crashrow *rows, double *dj,
                    crash_rowcopy &rc) {
  const int m = d->nrows, ns = d->ncolsext;
  if (m == 0 || ns == 0) return 0;
  detclock *clock = env_clock(env);
  mem_array<int32_t> used(m, true), cand(ns, true);
  mem_array<double> key(ns, true), inf(ns, true);
  if (!used || !cand || !key || !inf) return VNTERR_NO_MEMORY;
  uint64_t work = uint64_t(m) + uint64_t(ns) + 1;
  int ncand = 0;
  // inf holds each nonbasic column's dual infeasibility at dj, kept with dj.
  for (int j = 0; j < ns; ++j) {
    if (status[j] == VSTAT_BASIC) {
      for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) used[d->matind[e]] = 1;
      work += uint64_t(d->matcnt[j]);
      continue;
    }
    inf[j] = crash_dual_infeas(d, j, dj[j]);
    if (d->lb[j] == d->ub[j]) continue;
    if (inf[j] > 1e-9) {
      cand[ncand++] = j;
      key[j] = inf[j];
    }
  }
  if (ncand == 0) {
    detclock_charge(clock, work);
    return 0;
  }
  if (rc.build(d, clock)) return VNTERR_NO_MEMORY;
  const int64_t nz = rc.beg[m];
  util_sort_index_by_double_desc(ncand, key, cand, clock);
  // The trials read whole rows: their work is bounded by a multiple of the
  // matrix so that long rows met by many columns cannot make this quadratic.
  const uint64_t budget = work + 3 * uint64_t(nz) + uint64_t(m) + 50 * (uint64_t(nz) + uint64_t(m));
  for (int k = 0; k < ncand && *count < m && work < budget; ++k) {
    const int q = cand[k];
    const double fq = inf[q];
    if (fq <= 1e-9) continue;
    const int64_t beg = d->matbeg[q], end = beg + d->matcnt[q];
    double amax = 0;
    for (int64_t e = beg; e < end; ++e) amax = std::max(amax, std::fabs(d->matval[e]));
    work += uint64_t(end - beg) + 1;
    int prow = -1;
    double pval = 0, bestnet = -1e-9 * (1 + fq);
    for (int64_t e = beg; e < end; ++e) {
      const int i = d->matind[e];
      const double a = d->matval[e];
      if (d->sense[i] != 'E' || rows[i].covered || used[i] || std::fabs(a) < 0.1 * amax) continue;
      const double y = dj[q] / a;
      double net = -fq;
      for (int64_t t = rc.beg[i]; t < rc.beg[i + 1]; ++t) {
        const int j = rc.col[t];
        if (j == q || status[j] == VSTAT_BASIC) continue;
        net += crash_dual_infeas(d, j, dj[j] - y * rc.val[t]) - inf[j];
      }
      work += 4 * uint64_t(rc.beg[i + 1] - rc.beg[i]) + 1;
      if (net < bestnet) {
        bestnet = net;
        prow = i;
        pval = a;
      }
    }
    if (prow < 0) continue;
    const double y = dj[q] / pval;
    for (int64_t t = rc.beg[prow]; t < rc.beg[prow + 1]; ++t) {
      const int j = rc.col[t];
      dj[j] -= y * rc.val[t];
      inf[j] = crash_dual_infeas(d, j, dj[j]);
    }
    dj[q] = 0;
    inf[q] = 0;
    for (int64_t e = beg; e < end; ++e) {
      used[d->matind[e]] = 1;
      ++rows[d->matind[e]].count;
    }
    work += 2 * uint64_t(rc.beg[prow + 1] - rc.beg[prow]) + 2 * uint64_t(end - beg);
    status[q] = VSTAT_BASIC;
    head[(*count)++] = q;
    rows[prow].covered = 1;
    rows[prow].threshold = 0.01 * std::fabs(pval);
  }
  detclock_charge(clock, work);
  return 0;
}

}  // namespace

int lpopt_build_dual_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nv = d->ncolsslack;
  detclock *clock = env_clock(env);
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  crash_work w;
  crash_rowcopy rc;
  if (!w.rows.zeroed(m) || !w.list.zeroed(nv) || !w.key.zeroed(nv) || !w.rejected.zeroed(nv) || !w.dj.zeroed(ns) ||
      !w.touched.zeroed(ns) || !w.unitcnt.zeroed(m) || !w.allones.zeroed(m) || !w.xrow.zeroed(nv - ns + m) ||
      !w.xcoef.zeroed(nv - ns + m))
    return VNTERR_NO_MEMORY;

  // All-ones rows: equality rows whose every entry is 1.
  for (int i = 0; i < m; ++i) w.unitcnt[i] = d->sense[i] == 'E' ? 0 : -1;
  int64_t nent = 0;
  for (int j = 0; j < ns; ++j)
    for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) {
      int32_t &c = w.unitcnt[d->matind[e]];
      if (c < 0) continue;
      if (std::fabs(d->matval[e] - 1.0) > 1e-10)
        c = -1;
      else
        ++c;
      ++nent;
    }
  int nones = 0;
  for (int i = 0; i < m; ++i)
    if (w.unitcnt[i] > 0) w.allones[nones++] = i;
  detclock_charge(clock, 2 * uint64_t(nent) + uint64_t(m) + 1);
  if (nones > 0 && rc.build(d, clock)) return VNTERR_NO_MEMORY;
  // Structural and range columns at lower, every slack basic.
  for (int j = 0; j < ns; ++j) status[j] = VSTAT_LOWER;
  int count = 0;
  for (int i = 0; i < m; ++i) w.rows[i] = crashrow{};
  for (int j = ns; j < nv; ++j) {
    status[j] = VSTAT_BASIC;
    head[count++] = j;
    crashrow &r = w.rows[unit_row(d, j)];
    r.covered = 1;
    r.count = 1;
    r.threshold = 0.01 * CRASH_UNIT_MAG;
  }
  for (int j = 0; j < ns; ++j) w.dj[j] = j < d->ncols ? sense * d->obj[j] : 0.0;

  // One column of least reduced cost per all-ones row, fewest columns first.
  util_sort_index_by_int(nones, w.unitcnt, w.allones, clock);
  const int craind = env->gen->CRAIND;
  for (int k = 0; k < nones; ++k) {
    const int i = w.allones[k];
    const int64_t beg = rc.beg[i], end = rc.beg[i + 1];
    bool free_row = true;
    int c = -1;
    double H = 0;
    for (int64_t e = beg; e < end; ++e) {
      const int j = rc.col[e];
      if (w.touched[j]) free_row = false;
      if (c < 0 || w.dj[j] < H) H = w.dj[j], c = j;
    }
    if (!free_row || c < 0 || !(H < 0 || craind != 1)) continue;
    for (int64_t e = beg; e < end; ++e) {
      w.dj[rc.col[e]] -= H;
      w.touched[rc.col[e]] = 1;
    }
    status[c] = VSTAT_BASIC;
    head[count++] = c;
    // The column's other rows hold a basic entry now: the completion's first
    // pass must not take them for empty rows (a cycle of such columns made
    // lotfi's crash basis singular).
    for (int64_t e = d->matbeg[c], end = e + d->matcnt[c]; e < end; ++e) ++w.rows[d->matind[e]].count;
    detclock_charge(clock, uint64_t(d->matcnt[c]) + 1);
    w.rows[i].covered = 1;
    w.rows[i].count = w.unitcnt[i];
    w.rows[i].threshold = 1.0;
  }
  // Dual infeasible columns into the equality rows still open.
  if (crash_dual_rows(env, d, status, head, &count, w.rows, w.dj, rc)) return VNTERR_NO_MEMORY;
  for (int j = 0; j < ns; ++j) {
    if (status[j] == VSTAT_BASIC) continue;
    if (no_lb(d->lb[j]))
      status[j] = no_ub(d->ub[j]) ? VSTAT_FREE : VSTAT_UPPER;
    else
      status[j] = !no_ub(d->ub[j]) && w.dj[j] < 0 ? VSTAT_UPPER : VSTAT_LOWER;
    w.rejected[j] = std::fabs(w.dj[j]) > 1e-10;
  }

  // Completion with columns of zero reduced cost.
  if (count < m) {
    for (int j = 0; j < nv; ++j) {
      w.list[j] = j;
      w.rejected[j] = j < ns ? w.rejected[j] : 0;
    }
    // Keys: the nonzero count (slack 1), no density rule, no cost term.
    for (int j = 0; j < nv; ++j) w.key[j] = j < ns ? double(d->matcnt[j]) : 1.0;
    if (lpopt_crash_order(env, lp, w.list, nv, w.key, 0, false)) return VNTERR_NO_MEMORY;
    lpopt_crash_complete(lp, status, head, &count, w.list, nv, w.rows, w.rejected, clock, CRASH_DUAL_PIVOT_SHARE);
  }

  // Artificial columns for the rows left uncovered.
  *nart = 0;
  const int nslack = nv - ns;
  for (int i = 0; i < m && count < m && nslack + *nart < m; ++i) {
    if (w.rows[i].covered) continue;
    w.xrow[nslack + *nart] = i;
    w.xcoef[nslack + *nart] = 1.0;
    artrow[*nart] = i;
    const int j = nv + (*nart)++;
    status[j] = VSTAT_BASIC;
    head[count++] = j;
  }
  if (count < m) return ERR_NOT_BUILT;
  return judge_basis(env, lp, status, head, w, *nart);
}
