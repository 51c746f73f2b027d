// Crash basis of the dual simplex: the slacks, plus one column of least
// reduced cost for each equality row whose coefficients are all 1, plus
// further columns of zero reduced cost taken by the triangular completion
// where they pivot in a row not yet covered. The basis is accepted only when
// its factorization is clean, its pivot ratio is at most 1000 and its
// condition estimate is at most 1e10.
#include "lp/lpopt_crash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "factor/lu_driver.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "base/mem.h"
#include "base/param.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "base/util_sort.h"

namespace {

constexpr double CRASH_UNIT_MAG = 1e75;  // pivot magnitude of a slack or artificial column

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
  crashrow *rows = nullptr;
  int32_t *list = nullptr;     // candidate order
  double *key = nullptr;       // candidate keys
  int32_t *rejected = nullptr;
  double *dj = nullptr;        // reduced costs of structural and range columns
  int32_t *touched = nullptr;
  int32_t *unitcnt = nullptr;  // per row: entries equal to 1 (-1: excluded)
  int64_t *rowbeg = nullptr;   // row-wise lists of the all-ones rows
  int32_t *rowcol = nullptr;
  int32_t *allones = nullptr;
  int32_t *xrow = nullptr;     // rows of slacks then artificials
  double *xcoef = nullptr;
  ~crash_work() {
    mem_free(&rows);
    mem_free(&list);
    mem_free(&key);
    mem_free(&rejected);
    mem_free(&dj);
    mem_free(&touched);
    mem_free(&unitcnt);
    mem_free(&rowbeg);
    mem_free(&rowcol);
    mem_free(&allones);
    mem_free(&xrow);
    mem_free(&xcoef);
  }
};

// Factors the crash basis and judges it; 0 when it is acceptable, 9001 when
// not, 1001 on memory. The factorization is discarded either way: the loop
// factors its start basis itself.
int judge_basis(vntenv *env, vntlp *lp, int *status, int *head, crash_work &w, int32_t nart) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, nslack = d->ncolsslack - d->ncolsext;
  lu_lpview view{};
  lu_view_set_matrix_own_slacks(lp, &view, w.xrow, w.xcoef);
  view.factor = lp->factor;
  if (!view.factor) {
    if (int st = lu_prepare_factor(env, &view)) return st == 1001 ? 1001 : 9001;
    lp->factor = view.factor;
  }
  double *x = prob_calloc_n<double>(m);
  if (!x) return 1001;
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
  mem_free(&x);
  double kappa = 0;
  if (st == 0 && ratio <= 1000) st = lu_estimate_condition(&view, head, &kappa, env_clock(env));
  else if (st != 1001) st = 9001;
  if (st == 0 && !(kappa <= 1e10)) st = 9001;
  if (st != 0 && st != 1001) st = 9001;
  if (lp->factor) lu_discard_factor(&view);
  return st;
}

}  // namespace

void lpopt_crash_complete(const vntlp *lp, int *status, int *head, int *count, const int32_t *list, int ncand,
                          crashrow *rows, const int32_t *rejected, detclock *clock) {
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
        // entry is too large for a covered row.
        double best = 1e-10;
        bool reject = false;
        for (int64_t e = beg; e < end && !reject; ++e) {
          const int i = d->matind[e];
          const double a = std::fabs(d->matval[e]);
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
        if (reject) continue;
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

int lpopt_build_dual_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nv = d->ncolsslack;
  detclock *clock = env_clock(env);
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  crash_work w;
  w.rows = prob_calloc_n<crashrow>(m);
  w.list = prob_calloc_n<int32_t>(nv);
  w.key = prob_calloc_n<double>(nv);
  w.rejected = prob_calloc_n<int32_t>(nv);
  w.dj = prob_calloc_n<double>(ns);
  w.touched = prob_calloc_n<int32_t>(ns);
  w.unitcnt = prob_calloc_n<int32_t>(m);
  w.rowbeg = prob_calloc_n<int64_t>(m + 1);
  w.allones = prob_calloc_n<int32_t>(m);
  w.xrow = prob_calloc_n<int32_t>(nv - ns + m);
  w.xcoef = prob_calloc_n<double>(nv - ns + m);
  if (!w.rows || !w.list || !w.key || !w.rejected || !w.dj || !w.touched || !w.unitcnt || !w.rowbeg ||
      !w.allones || !w.xrow || !w.xcoef)
    return 1001;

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
  // Row-wise column lists of those rows.
  w.rowcol = prob_calloc_n<int32_t>(nent);
  if (!w.rowcol) return 1001;
  w.rowbeg[0] = 0;
  for (int i = 0; i < m; ++i) w.rowbeg[i + 1] = w.rowbeg[i] + std::max(w.unitcnt[i], 0);
  {
    int64_t *fill = prob_calloc_n<int64_t>(m);
    if (!fill) return 1001;
    std::memcpy(fill, w.rowbeg, sizeof(int64_t) * size_t(m));
    for (int j = 0; j < ns; ++j)
      for (int64_t e = d->matbeg[j], end = e + d->matcnt[j]; e < end; ++e) {
        const int i = d->matind[e];
        if (w.unitcnt[i] > 0) w.rowcol[fill[i]++] = j;
      }
    mem_free(&fill);
  }
  detclock_charge(clock, 3 * uint64_t(nent) + uint64_t(m) + 1);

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
    const int64_t beg = w.rowbeg[i], end = w.rowbeg[i + 1];
    bool free_row = true;
    int c = -1;
    double H = 0;
    for (int64_t e = beg; e < end; ++e) {
      const int j = w.rowcol[e];
      if (w.touched[j]) free_row = false;
      if (c < 0 || w.dj[j] < H) H = w.dj[j], c = j;
    }
    if (!free_row || c < 0 || !(H < 0 || craind != 1)) continue;
    for (int64_t e = beg; e < end; ++e) {
      w.dj[w.rowcol[e]] -= H;
      w.touched[w.rowcol[e]] = 1;
    }
    status[c] = VSTAT_BASIC;
    head[count++] = c;
    w.rows[i].covered = 1;
    w.rows[i].count = w.unitcnt[i];
    w.rows[i].threshold = 1.0;
  }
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
    // Keys: the nonzero count (slack 1) plus the class key; classes in
    // order, index order inside a class, then ascending keys.
    int start[6] = {0, 0, 0, 0, 0, 0};
    int32_t *klass = w.touched;  // reused: the touched marks are no longer needed
    for (int j = 0; j < nv; ++j) {
      double ck = 0;
      const int c = crash_class(d, j, &ck);
      w.key[j] = (j < ns ? double(d->matcnt[j]) : 1.0) + ck;
      if (j < ns) klass[j] = c;
      ++start[c + 1];
    }
    for (int c = 1; c <= 4; ++c) start[c + 1] += start[c];
    int pos[5] = {0, start[1], start[2], start[3], start[4]};
    for (int j = 0; j < nv; ++j) {
      const int c = j < ns ? klass[j] : 3;
      w.list[pos[c]++] = j;
    }
    for (int c = 1; c <= 4; ++c)
      util_sort_index_by_double(start[c + 1] - start[c], w.key, w.list + start[c], clock);
    lpopt_crash_complete(lp, status, head, &count, w.list, nv, w.rows, w.rejected, clock);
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
  if (count < m) return 9001;
  return judge_basis(env, lp, status, head, w, *nart);
}
