// Row-wise copy of the matrix in the MIP solver state and the root
// classification of row slacks.
#include "mippre/mippre_rowwise.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "mip/mip_prop.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"

namespace {

// Even a count of 0 requests one element, so an empty matrix, row set or objective still gets a
// real pointer and null can be read as a lack of memory.
template <class T> T *alloc_array(int64_t n) { return static_cast<T *>(mem_alloc(sizeof(T) * size_t(n > 0 ? n : 1))); }

void free_rows(mipstate *s) {
  mem_free(&s->rwbeg);
  mem_free(&s->rwend);
  mem_free(&s->rwind);
  mem_free(&s->rwval);
}

// Memberships of every column in the SOS sets, each column's list in
// increasing set order. 0 or 1001.
int build_sos_lists(const sosdata *sos, int32_t n, mipstate *s, detclock *clock) {
  const int64_t members = sos->beg[sos->count];
  s->sosbeg = alloc_array<int64_t>(int64_t(n) + 1);
  s->sosind = alloc_array<int32_t>(members);
  if (!s->sosbeg || !s->sosind) {
    mem_free(&s->sosbeg);
    mem_free(&s->sosind);
    return VNTERR_NO_MEMORY;
  }
  int64_t *beg = s->sosbeg;
  std::memset(beg, 0, sizeof(int64_t) * (size_t(n) + 1));
  // Counts go one slot to the right so that the running sum turns them into begins. With three
  // columns and the sets {0, 2} and {2}, the counts are 0 1 0 2 and the sums 0 1 1 3: column 2
  // owns positions 1 and 2.
  for (int64_t p = 0; p < members; ++p) ++beg[sos->ind[p] + 1];
  for (int32_t j = 0; j < n; ++j) beg[j + 1] += beg[j];
  // beg[j] serves as column j's fill pointer; afterwards it has moved to
  // the end of column j, which the shift below turns into begin[j + 1].
  for (int32_t k = 0; k < sos->count; ++k)
    for (int64_t p = sos->beg[k]; p < sos->beg[k + 1]; ++p) s->sosind[beg[sos->ind[p]]++] = k;
  // The shift has to run downwards; upwards it would copy beg[0] into every slot. In the example
  // above the filled pointers 1 1 3 3 become 0 1 1 3 again.
  for (int32_t j = n; j > 0; --j) beg[j] = beg[j - 1];
  beg[0] = 0;
  detclock_charge(clock, 5 * uint64_t(members) + 3 * uint64_t(sos->count) + 2 * uint64_t(n) + 4);
  return 0;
}

}  // namespace

// Partitions by swapping, then sorts the binary and the integer group separately. Entries after
// those two groups are not sorted, and the swaps may change their order.
void mippre_sort_row_entries(int64_t n, int32_t *ind, double *val, const char *ctype, detclock *clock) {
  int64_t nb = 0;
  for (int64_t j = 0; j < n; ++j) {
    if (ctype[ind[j]] != 'B') continue;
    // Positions nb to j - 1 hold only non-binaries already looked at, so the entry swapped out to
    // j needs no second look.
    std::swap(ind[j], ind[nb]);
    std::swap(val[j], val[nb]);
    ++nb;
  }
  int64_t f = nb;
  for (int64_t j = nb; j < n; ++j) {
    if (ctype[ind[j]] != 'I') continue;
    std::swap(ind[j], ind[f]);
    std::swap(val[j], val[f]);
    ++f;
  }
  // Positive values are negated and their indices complemented, so one
  // ascending sort per group orders by decreasing magnitude; the marks
  // restore the signs afterwards.
  for (int64_t k = 0; k < f; ++k) {
    if (val[k] > 0.0) {
      val[k] = -val[k];
      // The complement is negative for index 0 too, which a plain minus sign would not mark.
      // Values 3, -5, 2 are sorted as -5, -3, -2 and come back as -5, 3, 2.
      ind[k] = ~ind[k];
    }
  }
  util_sort_double_with_int(nb, val, ind, clock);
  util_sort_double_with_int(f - nb, val + nb, ind + nb, clock);
  for (int64_t k = 0; k < f; ++k) {
    if (ind[k] < 0) {
      ind[k] = ~ind[k];
      val[k] = -val[k];
    }
  }
  detclock_charge(clock, 4 * uint64_t(n) + 7 * uint64_t(f) + 1);
}

void mippre_free_rowwise_matrix(mipstate *s) {
  free_rows(s);
  mem_free(&s->objind);
  mem_free(&s->objval);
  mem_free(&s->sosbeg);
  mem_free(&s->sosind);
  // A count of -1 means no copy is held, while 0 rows is a valid empty matrix. objoffset and
  // rwncols keep their old values.
  s->objcnt = 0;
  s->rwnrows = -1;
  s->rwnnz = -1;
}

int mippre_build_rowwise_matrix(const vntlp *lp, mipstate *s, detclock *clock) {
  mippre_free_rowwise_matrix(s);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  s->rwnnz = 0;
  s->rwnrows = m;
  s->rwncols = n;
  static const char k_none = 0;
  // Column types: a problem without types reads as all continuous.
  char *typebuf = nullptr;
  const char *ctype = d->ctype;
  if (!ctype) {
    typebuf = alloc_array<char>(n);
    if (!typebuf) return VNTERR_NO_MEMORY;
    std::memset(typebuf, 'C', size_t(n));
    ctype = n > 0 ? typebuf : &k_none;
  }
  int32_t *counts = static_cast<int32_t *>(mem_calloc(size_t(m > 0 ? m : 1), sizeof(int32_t)));
  int64_t *cend = alloc_array<int64_t>(n);
  int st = 0;
  if (!counts || !cend) st = VNTERR_NO_MEMORY;
  int64_t nnz = 0;
  if (!st) {
    for (int32_t j = 0; j < n; ++j) {
      // A column ends at begin plus count, not at the next column's begin, so gaps between columns
      // are skipped and nnz counts only real entries.
      cend[j] = d->matbeg[j] + d->matcnt[j];
      for (int64_t p = d->matbeg[j]; p < cend[j]; ++p) ++counts[d->matind[p]];
      nnz += d->matcnt[j];
    }
    s->rwbeg = alloc_array<int64_t>(int64_t(m) + 1);
    s->rwend = alloc_array<int64_t>(m);
    s->rwind = alloc_array<int32_t>(nnz);
    s->rwval = alloc_array<double>(nnz);
    if (!s->rwbeg || !s->rwend || !s->rwind || !s->rwval) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    s->rwbeg[0] = 0;
    pre_transpose_sparse(m, n, counts, d->matbeg, cend, d->matind, d->matval, -1.0, s->rwbeg, s->rwend, s->rwind,
                         s->rwval, clock);
    s->rwbeg[m] = nnz;
    s->rwnnz = nnz;
    // Objective row: an undefined coefficient counts as nonzero.
    const double sense = d->objsen < 0 ? -1.0 : 1.0;
    int32_t cnt = 0;
    for (int32_t j = 0; j < n; ++j)
      if (!(d->obj[j] == 0.0)) ++cnt;
    int32_t *oi = alloc_array<int32_t>(cnt);
    double *ov = alloc_array<double>(cnt);
    if (!oi || !ov) {
      mem_free(&oi);
      mem_free(&ov);
      st = VNTERR_NO_MEMORY;
    } else {
      int32_t k = 0;
      for (int32_t j = 0; j < n; ++j) {
        // This test must select the same columns as the counting loop above, since the arrays hold
        // exactly cnt entries.
        if (d->obj[j] == 0.0) continue;
        oi[k] = j;
        ov[k] = sense * d->obj[j] * (d->colscale ? d->colscale[j] : 1.0);
        ++k;
      }
      // Attached only once both arrays exist, so a non-null objind implies a non-null objval; the
      // clone tests objind alone.
      s->objind = oi;
      s->objval = ov;
      s->objcnt = cnt;
      s->objoffset = sense * d->objoffset;
      for (int32_t i = 0; i < m; ++i)
        mippre_sort_row_entries(s->rwend[i] - s->rwbeg[i], s->rwind + s->rwbeg[i], s->rwval + s->rwbeg[i], ctype,
                                clock);
      mippre_sort_row_entries(cnt, oi, ov, ctype, clock);
      detclock_charge(clock, 2 * uint64_t(nnz) + 7 * uint64_t(n) + 6 * uint64_t(m) + 5);
    }
  }
  // Without sets sosbeg stays null, which the clone reads as no SOS lists.
  if (!st && d->sos && d->sos->count > 0) st = build_sos_lists(d->sos, n, s, clock);
  mem_free(&counts);
  mem_free(&cend);
  mem_free(&typebuf);
  // This also covers a failure in the SOS lists, when the rows were already complete: they are
  // dropped again, so a failed build leaves no rows behind.
  if (st) {
    free_rows(s);
    s->rwnrows = -1;
    s->rwnnz = -1;
  }
  return st;
}

// Each part is copied only if its leading pointer in src is set. dst must be a different state
// from src, because its arrays are freed first. After a failure, parts copied earlier remain in
// dst.
int mippre_clone_rowwise_matrix(mipstate *dst, const mipstate *src, detclock *clock) {
  mippre_free_rowwise_matrix(dst);
  dst->rwncols = src->rwncols;
  if (src->rwbeg) {
    const int32_t m = src->rwnrows;
    // The end of the last row serves as the length to copy, so no earlier row may end beyond it
    // and it may not exceed rwnnz. Offsets are copied unchanged, including gaps between rows.
    const int64_t used = m > 0 ? src->rwend[m - 1] : 0;
    dst->rwbeg = alloc_array<int64_t>(int64_t(m) + 1);
    dst->rwend = alloc_array<int64_t>(m);
    dst->rwind = alloc_array<int32_t>(src->rwnnz);
    dst->rwval = alloc_array<double>(src->rwnnz);
    if (!dst->rwbeg || !dst->rwend || !dst->rwind || !dst->rwval) {
      free_rows(dst);
      return VNTERR_NO_MEMORY;
    }
    std::memcpy(dst->rwbeg, src->rwbeg, sizeof(int64_t) * (size_t(m) + 1));
    if (m > 0) std::memcpy(dst->rwend, src->rwend, sizeof(int64_t) * size_t(m));
    if (used > 0) {
      std::memcpy(dst->rwind, src->rwind, sizeof(int32_t) * size_t(used));
      std::memcpy(dst->rwval, src->rwval, sizeof(double) * size_t(used));
    }
    dst->rwnrows = m;
    dst->rwnnz = src->rwnnz;
    detclock_charge(clock, 4 * uint64_t(m) + 3 * uint64_t(used) + 6);
  }
  if (src->objind) {
    dst->objind = alloc_array<int32_t>(src->objcnt);
    dst->objval = alloc_array<double>(src->objcnt);
    if (!dst->objind || !dst->objval) {
      mem_free(&dst->objind);
      mem_free(&dst->objval);
      return VNTERR_NO_MEMORY;
    }
    if (src->objcnt > 0) {
      std::memcpy(dst->objind, src->objind, sizeof(int32_t) * size_t(src->objcnt));
      std::memcpy(dst->objval, src->objval, sizeof(double) * size_t(src->objcnt));
    }
    dst->objcnt = src->objcnt;
    dst->objoffset = src->objoffset;
    detclock_charge(clock, 3 * uint64_t(src->objcnt) + 2);
  }
  if (src->sosbeg) {
    const int32_t n = src->rwncols;
    const int64_t members = src->sosbeg[n];
    dst->sosbeg = alloc_array<int64_t>(int64_t(n) + 1);
    dst->sosind = alloc_array<int32_t>(members);
    if (!dst->sosbeg || !dst->sosind) {
      mem_free(&dst->sosbeg);
      mem_free(&dst->sosind);
      return VNTERR_NO_MEMORY;
    }
    std::memcpy(dst->sosbeg, src->sosbeg, sizeof(int64_t) * (size_t(n) + 1));
    if (members > 0) std::memcpy(dst->sosind, src->sosind, sizeof(int32_t) * size_t(members));
    detclock_charge(clock, 2 * uint64_t(n) + uint64_t(members) + 4);
  }
  return 0;
}

// Needs the row copy to be built, and column letters and bounds in slots 0 to n - 1. Slack slots
// start at n, so writing them never changes the column letters read through ctype.
void mippre_classify_slacks(const vntlp *lp, mipstate *s, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t n = s->ncols, m = d->nrows;
  // The search types: implied integers count as integral.
  const char *ctype = s->ctypeslack;
  uint64_t work = 4 * uint64_t(m) + 1;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t k = n + i;
    const char sense = d->sense[i];
    const double r = d->rhs[i];
    // The old slack bound is read here before it is rewritten, so the slot must be set on entry. A
    // slack once at 0 stays fixed at 0 in later calls.
    if (sense == 'E' || s->globalub[k] == 0.0) {
      s->ctypeslack[k] = 'C';
      s->globalub[k] = 0.0;
      continue;
    }
    ++work;
    const int64_t b = s->rwbeg[i], len = s->rwend[i] - b;
    const int32_t *ind = s->rwind + b;
    const double *val = s->rwval + b;
    double act = 0.0;
    int32_t ninf = 0;
    const bool less = sense == 'L';
    // For rows other than 'L' the activity is that of the negated row, hence -act - r below. For x
    // + y >= 1 over binaries act is -2 and the slack is at most 1.
    mipbr_row_min_activity(int32_t(len), ind, val, s->globallb, s->globalub, less ? 0 : 1, &act, &ninf, clock);
    double bound;
    if (ninf > 0)
      bound = 1e20;
    else
      bound = less ? r - act : -act - r;
    // Adding the tolerance before the floor accepts values just under an integer as well:
    // 2.99999999999 passes, 2.5 leaves 0.5 and fails.
    bool integral = r - std::floor(r + 1e-10) <= 1e-10;
    bool allbin = true;
    for (int64_t p = 0; integral && p < len; ++p) {
      ++work;
      const char t = ctype[ind[p]];
      const double a = val[p];
      // A semi-continuous column takes any value of its range: its row is
      // not integral.
      if (t == 'C' || t == 'S' || a - std::floor(a + 1e-10) > 1e-10)
        integral = false;
      else if (t != 'B')
        allbin = false;
    }
    if (integral) {
      // The letter is chosen from the unrounded bound, with the same 1e-6 as the rounding, so a
      // 'B' slack ends with bound 1.
      s->ctypeslack[k] = allbin && std::fabs(bound - 1.0) < 1e-6 ? 'B' : 'I';
      // An integral slack cannot use a fractional remainder: 2.4 becomes 2, while 2.9999999
      // becomes 3 rather than 2. The value 1e20 for an unbounded slack is left as it is.
      if (bound < 1e20) bound = std::floor(bound + 1e-6);
    } else {
      s->ctypeslack[k] = 'C';
    }
    s->globalub[k] = bound;
  }
  detclock_charge(clock, work);
}
