// Root row classes and their shared slot in the solver state.
#include "mip/mip_rowclass.h"

#include <cmath>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// Sorts root rows into classes by counting, in one pass over the columns, the entries of each row
// by column kind and sign, then deciding from those counts, the sense and the right-hand side. The
// finished array is wrapped with its length in one record for the solver state's shared slot, so
// both are freed together. Lookups go through that slot and give 0 when it has no class for the
// row. This tolerance serves the zero and the unit tests alike.
constexpr double k_tol = 1e-10;

// The slot object: the classes with their count.
struct rowclassset {
  int32_t m;
  int32_t *cls;
};

void free_rowclassset(void *obj, detclock *) {
  auto *set = static_cast<rowclassset *>(obj);
  mem_free(&set->cls);
  mem_free(&set);
}

}  // namespace

int mip_root_classify_rows(vntenv *env, const vntlp *lp, int32_t m, int32_t **classes) {
  // Freed before anything can fail, so an error return leaves no outdated array with the caller.
  mem_free(classes);
  const lpdata *d = lp->lpdata;
  if (m > d->nrows) m = d->nrows;
  if (m < 0) m = 0;
  const int32_t nrows = d->nrows;
  // The counters cover the whole problem even when m is smaller, because the column pass also
  // meets entries of rows beyond m.
  const size_t rows = size_t(nrows > 0 ? nrows : 1);
  // Per row: entries on non-binary columns, entries on non-continuous
  // columns, +1 and -1 entries of rows that have no non-binary entry yet.
  auto *nonbin = static_cast<int32_t *>(mem_calloc(rows, sizeof(int32_t)));
  auto *noncont = static_cast<int32_t *>(mem_calloc(rows, sizeof(int32_t)));
  auto *plus = static_cast<int32_t *>(mem_calloc(rows, sizeof(int32_t)));
  auto *minus = static_cast<int32_t *>(mem_calloc(rows, sizeof(int32_t)));
  auto *out = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(m > 0 ? m : 1)));
  if (!nonbin || !noncont || !plus || !minus || !out) {
    mem_free(&nonbin);
    mem_free(&noncont);
    mem_free(&plus);
    mem_free(&minus);
    mem_free(&out);
    int st = VNTERR_NO_MEMORY;
    err_report(env, &st);
    return VNTERR_NO_MEMORY;
  }
  uint64_t work = 4 * uint64_t(nrows);
  const bool scaled = prob_is_scaled(lp) != 0;
  const double *rs = scaled ? d->rowscale : nullptr, *cs = scaled ? d->colscale : nullptr;
  for (int32_t j = 0; j < d->ncols; ++j) {
    // Without column types every column counts as continuous, so a row with entries ends up MIXED.
    const char t = d->ctype ? d->ctype[j] : 'C';
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    work += 3;
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p];
      if (t != 'B') {
        ++nonbin[i];
        work += 2;
        // A continuous entry says nothing more about its row.
        if (t == 'C') continue;
      }
      // Tests the stored value, before any scale factor. A tiny entry stays out of noncont and the
      // sign counts, though on a non-binary column it has already raised nonbin.
      if (std::fabs(a) <= k_tol) continue;
      ++noncont[i];
      work += 3;
      if (nonbin[i] != 0) continue;
      const double u = cs ? a * cs[j] * rs[i] : a;
      if (std::fabs(u - 1.0) <= k_tol)
        ++plus[i];
      else if (std::fabs(u + 1.0) <= k_tol)
        ++minus[i];
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t n = nonbin[i], k = noncont[i];
    const char sense = d->sense[i];
    const bool lg = sense == 'L' || sense == 'G';
    int32_t c;
    if (n != 0) {
      // x - 10y <= 0 with x continuous and y binary has n = 1 and k = 1, hence VARBOUND; a second
      // binary column makes k = 2 and the row MIXED.
      c = (n == 1 && k == 1) ? MIP_ROWCLASS_VARBOUND : MIP_ROWCLASS_MIXED;
    } else {
      // With binary columns only, k is the number of nonzeros. For sense 'L', x1 + x2 <= 1 has k =
      // plus = 2 and is SETPACKING; x1 - x2 <= 1 has plus = minus = 1 and is CARDINALITY; 2x1 + x2
      // <= 2 has k = 2 but plus = 1 and is KNAPSACK.
      const double rhs = rs ? d->rhs[i] * rs[i] : d->rhs[i];
      // A ranged row has two sides; its right-hand side alone does not make
      // it a packing row.
      if (k == plus[i] && (sense == 'L' || sense == 'E') && std::fabs(rhs - 1.0) <= k_tol)
        c = MIP_ROWCLASS_SETPACKING;
      else if (k == plus[i] + minus[i])
        c = lg ? MIP_ROWCLASS_CARDINALITY : MIP_ROWCLASS_CARDINALITY_EQ;
      else
        c = lg ? MIP_ROWCLASS_KNAPSACK : MIP_ROWCLASS_KNAPSACK_EQ;
    }
    out[i] = c;
  }
  work += 3 * uint64_t(m);
  env_charge(env, work);
  mem_free(&nonbin);
  mem_free(&noncont);
  mem_free(&plus);
  mem_free(&minus);
  *classes = out;
  return 0;
}

void mip_shared_release_rowclasses(mipstate *s) { mip_shared_release(s, MIP_SLOT_ROWCLASSES, nullptr); }

bool mip_shared_set_rowclasses(mipstate *s, int32_t *classes, int32_t m) {
  if (!classes) return mip_shared_set(s, MIP_SLOT_ROWCLASSES, nullptr, nullptr, nullptr);
  auto *set = static_cast<rowclassset *>(mem_alloc(sizeof(rowclassset)));
  if (!set) {
    // Without room for the record the search runs without row classes.
    mem_free(&classes);
    mip_shared_set(s, MIP_SLOT_ROWCLASSES, nullptr, nullptr, nullptr);
    return false;
  }
  set->m = m;
  set->cls = classes;
  // The record passes to the slot only when it is accepted. After a refusal it is freed here
  // together with the array, so the caller gives up classes either way.
  if (mip_shared_set(s, MIP_SLOT_ROWCLASSES, set, free_rowclassset, nullptr)) return true;
  free_rowclassset(set, nullptr);
  return false;
}

const int32_t *mip_shared_rowclasses(const mipstate *s, int32_t *m) {
  const auto *set = static_cast<const rowclassset *>(mip_shared_object(s, MIP_SLOT_ROWCLASSES));
  if (m) *m = set ? set->m : 0;
  return set ? set->cls : nullptr;
}

int32_t mip_state_row_class(const mipstate *s, int32_t i) {
  int32_t m = 0;
  const int32_t *c = mip_shared_rowclasses(s, &m);
  return c && i >= 0 && i < m ? c[i] : 0;
}
