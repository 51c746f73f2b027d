// The row-wise copy that propagation reads, built here while the solver
// state has none of its own: each row's binary columns first, then its
// integer columns, each group by decreasing |a|, then the remaining
// columns; and the objective part (minimisation form, with its offset).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_prop.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

// Every type letter other than 'B' and 'C' falls into the integer group.
int type_rank(char t) { return t == 'B' ? 0 : t == 'C' ? 2 : 1; }

// Turns the column-wise matrix into rows by counting, then sorts each row. On a failed allocation
// it returns with some arrays set, and mipbr_prop_setup frees them.
int build_rows(vntenv *env, vntlp *lp, mipstate *s) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  // Scaling is applied only when both factor arrays exist; otherwise matrix and objective are
  // copied as stored.
  const bool scaled = d->colscale && d->rowscale;
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j) nz += d->matcnt[j];
  s->rwbeg = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * size_t(m + 1)));
  s->rwend = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * size_t(m + 1)));
  s->rwind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nz + 1)));
  s->rwval = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nz + 1)));
  s->objind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n + 1)));
  s->objval = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  if (!s->rwbeg || !s->rwend || !s->rwind || !s->rwval || !s->objind || !s->objval) return 1001;
  // Counts go one place to the right so that the running sum yields row starts: row lengths 2, 0,
  // 3 give 0, 2, 0, 3 and then 0, 2, 2, 5.
  std::vector<int64_t> cnt(size_t(m) + 1, 0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) ++cnt[size_t(d->matind[k]) + 1];
  for (int32_t i = 0; i < m; ++i) cnt[size_t(i) + 1] += cnt[size_t(i)];
  // rwend starts at the row's beginning and serves as write position, so after the fill it stands
  // one past the last entry.
  for (int32_t i = 0; i < m; ++i) s->rwbeg[i] = s->rwend[i] = cnt[size_t(i)];
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) {
      const int32_t i = d->matind[k];
      const int64_t p = s->rwend[i]++;
      s->rwind[p] = j;
      s->rwval[p] = scaled ? d->matval[k] * d->colscale[j] * d->rowscale[i] : d->matval[k];
    }
  const char *t = s->ctype;
  std::vector<std::pair<int32_t, double>> e;
  for (int32_t i = 0; i < m; ++i) {
    e.clear();
    for (int64_t p = s->rwbeg[i]; p < s->rwend[i]; ++p) e.emplace_back(s->rwind[p], s->rwval[p]);
    // The sort must be stable, since continuous columns compare as equal and keep their column
    // order. Binaries 2 and -7, integer 9 and continuous 4 and 8 end up as -7, 2, 9, 4, 8.
    std::stable_sort(e.begin(), e.end(), [t](const auto &a, const auto &b) {
      const int ra = type_rank(t ? t[a.first] : 'C'), rb = type_rank(t ? t[b.first] : 'C');
      if (ra != rb) return ra < rb;
      if (ra == 2) return false;
      return std::fabs(a.second) > std::fabs(b.second);
    });
    int64_t p = s->rwbeg[i];
    for (const auto &x : e) s->rwind[p] = x.first, s->rwval[p++] = x.second;
  }
  env_charge(env, 6 * uint64_t(nz) + 2 * uint64_t(m) + uint64_t(n) + 3);
  s->rwnrows = m;
  s->rwncols = n;
  s->rwnnz = nz;
  const double sen = double(d->objsen);
  int32_t c = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double v = scaled ? d->obj[j] * d->colscale[j] : d->obj[j];
    // Multiplying by the sense turns a maximisation (-1) into a minimisation. Zero costs are left
    // out, so objcnt can be smaller than the number of columns.
    if (v != 0.0) s->objind[c] = j, s->objval[c++] = sen * v;
  }
  s->objcnt = c;
  s->objoffset = sen * d->objoffset;
  return 0;
}

}  // namespace

int mipbr_prop_setup(vntenv *env, vntlp *lp, mipstate *s) {
  if (!s->rwbeg) {
    if (int st = build_rows(env, lp, s)) {
      mem_free(&s->rwbeg);
      mem_free(&s->rwend);
      mem_free(&s->rwind);
      mem_free(&s->rwval);
      mem_free(&s->objind);
      mem_free(&s->objval);
      // mipbr_compute_row_impacts reads a negative count as no rows.
      s->rwnrows = -1;
      s->rwnnz = -1;
      s->objcnt = 0;
      return st;
    }
  }
  // Impacts need the finished rows, so they come last. Rows that already exist are used as they
  // stand.
  if (!s->rowimpact) return mipbr_compute_row_impacts(env, lp, s);
  return 0;
}
