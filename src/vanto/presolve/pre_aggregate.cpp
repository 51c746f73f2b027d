// The aggregator: equality rows solved for one of their columns, the column
// substituted into every other row and into the objective, so that the row
// and the column leave the problem. Two phases per call:
// - row-driven rounds over the equality rows (a free column, a doubleton
//   row with its bound transfer, or a column whose bounds the row implies);
// - column-driven rounds over implied-free columns with one to three
//   entries, substituted through their shortest equality row; for the
//   barrier's presolve a column with one or two entries may also go through
//   an inequality row, the column then staying as that row's scaled slack.
// Each substitution is recorded on the LP reduction stack (subst_eq,
// subst_ineq for an inequality row, and for a doubleton whose kept column
// took tighter bounds doubleton_lower, _upper or _both below it) so that unpresolve and the crush
// services can recover the column's value and the row's dual.
//
// While the aggregator runs, it works on both matrix copies of the presolve
// record in place, through growable stores over the record's arrays (row
// lists sorted by column, column lists unordered): a list that outgrows its
// slot moves behind the others. At the end both copies are packed again
// (rows by column, columns by row) and the row activity sums recomputed.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "presolve/pre.h"
#include "presolve/pre_aggregate.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

constexpr double INF = PRE_INF;
constexpr double DROP = 1e-13;
// Outward factors of a finite term in the row sums.
constexpr double UP = 1.0000000000000002;    // 1 + 2^-52
constexpr double DOWN = 0.9999999999999997;  // 1 - 3 * 2^-53
// Lock bits that forbid substituting a column.
constexpr int32_t LOCK_DOUBLETON = 0x1 | 0x8 | 0x40 | 0x200 | 0x8000;
constexpr int32_t LOCK_GENERAL = LOCK_DOUBLETON | 0x1000 | 0x40000;
constexpr int32_t ROW_REWRITE_LIMIT = 1000;

bool finite_lo(double l) { return l > -INF; }
bool finite_hi(double u) { return u < INF; }

// a * bound rounded up (up != 0) or down.
double outward(double a, double bound, bool up) {
  const bool grows = (a * bound) > 0;
  return a * bound * ((grows == up) ? UP : DOWN);
}

// Sums of one row over the current bounds.
struct rowcount {
  int32_t pos = 0, nonpos = 0, free = 0;
  double maxfin = 0, minfin = 0;
  int32_t maxinf = 0, mininf = 0;
};

}  // namespace

// ---- vector store on the record's arrays ----------------------------------

int agg_store_wrap(aggstore *s, int32_t count, int64_t *beg, int64_t *end, int32_t *ind, double *val, int64_t cap,
                   const int32_t *len, const int32_t *partner_len, uint64_t *work) {
  s->n = count;
  s->cap = cap;
  s->beg = beg;
  s->end = end;
  s->ind = ind;
  s->val = val;
  s->len = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(count > 0 ? count : 1)));
  if (!s->len) return VNTERR_NO_MEMORY;
  // Slots that follow each other in vector order are packed to the front
  // (the room of removed entries goes to the end); otherwise each vector is
  // packed within its own slot.
  bool in_order = true;
  int64_t used = 0;
  for (int32_t v = 0; v < count && in_order; ++v) {
    if (len[v] <= 0) continue;
    if (beg[v] < used) in_order = false;
    used = end[v];
  }
  used = 0;
  uint64_t w = 1;
  for (int32_t v = 0; v < count; ++v) {
    const int64_t b = beg[v], e = end[v];
    const int64_t to = in_order ? used : b;
    if (!in_order && e > used) used = e;
    s->len[v] = 0;
    beg[v] = end[v] = to;
    if (len[v] <= 0) continue;
    int32_t k = 0;
    for (int64_t p = b; p < e; ++p) {
      if (partner_len[ind[p]] <= 0) continue;
      ind[to + k] = ind[p];
      val[to + k] = val[p];
      ++k;
    }
    w += uint64_t(e - b);
    s->len[v] = k;
    end[v] = to + k;
    if (in_order) used = to + k;
  }
  s->used = used;
  *work += w;
  return 0;
}

void agg_store_free(aggstore *s) { mem_free(&s->len); }

int agg_store_reserve(aggstore *s, int32_t v, int64_t need, uint64_t *work) {
  if (s->end[v] - s->beg[v] >= need) return 0;
  const int64_t want = need + need / 2 + 2;
  if (s->used + want > s->cap) {
    const int64_t limit = INT64_MAX / 2;
    if (s->cap > limit || s->used > limit - want) return VNTERR_LIMITS_TOO_BIG;
    int64_t cap = 2 * (s->used + want);
    int32_t *ni = static_cast<int32_t *>(mem_realloc(s->ind, sizeof(int32_t) * size_t(cap)));
    if (!ni) return VNTERR_NO_MEMORY;
    s->ind = ni;
    double *nv = static_cast<double *>(mem_realloc(s->val, sizeof(double) * size_t(cap)));
    if (!nv) return VNTERR_NO_MEMORY;
    s->val = nv;
    s->cap = cap;
  }
  const int64_t b = s->beg[v], nb = s->used;
  const int32_t l = s->len[v];
  if (l > 0) {
    std::memcpy(s->ind + nb, s->ind + b, sizeof(int32_t) * size_t(l));
    std::memcpy(s->val + nb, s->val + b, sizeof(double) * size_t(l));
  }
  s->beg[v] = nb;
  s->end[v] = nb + want;
  s->used += want;
  *work += 3 * uint64_t(l > 0 ? l : 0) + 2;
  return 0;
}

int64_t agg_store_find(const aggstore *s, int32_t v, int32_t key) {
  const int64_t b = s->beg[v], e = b + s->len[v];
  for (int64_t p = b; p < e; ++p)
    if (s->ind[p] == key) return p;
  return -1;
}

void agg_store_remove(aggstore *s, int32_t v, int32_t key) {
  const int64_t p = agg_store_find(s, v, key);
  if (p < 0) return;
  const int64_t last = s->beg[v] + s->len[v] - 1;
  s->ind[p] = s->ind[last];
  s->val[p] = s->val[last];
  --s->len[v];
}

int agg_store_set(aggstore *s, int32_t v, int32_t key, double x, uint64_t *work) {
  const int64_t p = agg_store_find(s, v, key);
  if (p >= 0) {
    s->val[p] = x;
    return 0;
  }
  if (int st = agg_store_reserve(s, v, int64_t(s->len[v]) + 1, work)) return st;
  const int64_t q = s->beg[v] + s->len[v];
  s->ind[q] = key;
  s->val[q] = x;
  ++s->len[v];
  return 0;
}

// ---- the aggregator's work record ------------------------------------------

namespace {

struct aggrun {
  vntenv *env;
  vntlp *lp;
  presolvestate *ps;
  detclock *clock;
  aggstore rows{}, cols{};
  double *scratch_val = nullptr;   // [ncols] merged row
  int32_t *scratch_ind = nullptr;  // [ncols]
  int32_t *order = nullptr;        // candidate list (rows or columns)
  int32_t *bucket = nullptr;       // counting-sort counters
  int32_t *rewrites = nullptr;     // per row: times rewritten
  unsigned char *touched_row = nullptr, *touched_col = nullptr;
  // Per row: its sums as recount last formed them, and whether they still
  // hold. A row's sums depend on its entries and its columns' bounds only,
  // so a substitution drops those of the rows it rewrites and a bound change
  // those of the column's rows; the others stay. Columns of one to three
  // entries ask for the sums of the same long rows again and again.
  rowcount *counts = nullptr;
  unsigned char *counted = nullptr;
  double *growth = nullptr;  // ps->agg_work when growth is tracked
  double *last_time;
  uint64_t *last_ticks;
  int64_t round_subs = 0;
  bool inequality_rows = false;  // inequality pivot rows allowed (phase 2)

  int32_t nrows() const { return ps->nrows; }
  int32_t ncols() const { return ps->ncols; }
  bool row_alive(int32_t i) const { return ps->row_len[i] >= 0; }
  bool col_alive(int32_t j) const { return ps->col_len[j] >= 0; }
  int32_t locks(int32_t j) const { return ps->col_locks ? ps->col_locks[j] : 0; }
  // Work of the row sums and of the substitutions, charged to the clock in
  // one step before the clock is read (the progress check) and at the end:
  // a charge is an atomic addition, which would stall each of the many
  // short steps.
  mutable uint64_t held_work = 0;
  void charge_held() const {
    if (held_work) detclock_charge(clock, held_work);
    held_work = 0;
  }
  int progress() {
    charge_held();
    return pre_check_progress(env, lp, last_time, last_ticks);
  }
  // In MIP mode only continuous columns are substituted: an integer column
  // expressed through the others would lose its integrality.
  bool substitutable(int32_t j) const { return !ps->mip || (ps->ctype && ps->ctype[j] == 'C'); }
  bool integer_col(int32_t j) const { return ps->mip && ps->ctype && ps->ctype[j] != 'C' && ps->ctype[j] != 'c'; }
};

void free_run(aggrun &r) {
  agg_store_free(&r.rows);
  agg_store_free(&r.cols);
  mem_free(&r.scratch_val);
  mem_free(&r.scratch_ind);
  mem_free(&r.order);
  mem_free(&r.bucket);
  mem_free(&r.rewrites);
  mem_free(&r.touched_row);
  mem_free(&r.touched_col);
  mem_free(&r.counts);
  mem_free(&r.counted);
}

// Both stores on the record's copies, live entries only. 0 or 1001.
int setup(aggrun &r) {
  presolvestate *ps = r.ps;
  const int32_t m = ps->nrows, n = ps->ncols;
  uint64_t work = 0;
  const int st_rows = agg_store_wrap(&r.rows, m, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, ps->nz_cap,
                                     ps->row_len, ps->col_len, &work);
  const int st_cols = agg_store_wrap(&r.cols, n, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, ps->nz_cap,
                                     ps->col_len, ps->row_len, &work);
  if (st_rows || st_cols) return VNTERR_NO_MEMORY;
  detclock_charge(r.clock, 2 * work);
  r.scratch_val = static_cast<double *>(mem_calloc(size_t(n) + 1, sizeof(double)));
  r.scratch_ind = static_cast<int32_t *>(mem_calloc(size_t(n) + 1, sizeof(int32_t)));
  const int32_t big = (m > n ? m : n) + 2;
  r.order = static_cast<int32_t *>(mem_calloc(size_t(big), sizeof(int32_t)));
  r.bucket = static_cast<int32_t *>(mem_calloc(size_t(big) + 1, sizeof(int32_t)));
  r.rewrites = static_cast<int32_t *>(mem_calloc(size_t(m) + 1, sizeof(int32_t)));
  r.touched_row = static_cast<unsigned char *>(mem_calloc(size_t(m) + 1, 1));
  r.touched_col = static_cast<unsigned char *>(mem_calloc(size_t(n) + 1, 1));
  r.counts = static_cast<rowcount *>(mem_alloc(sizeof(rowcount) * (size_t(m) + 1)));
  r.counted = static_cast<unsigned char *>(mem_calloc(size_t(m) + 1, 1));
  if (!r.scratch_val || !r.scratch_ind || !r.order || !r.bucket || !r.rewrites || !r.touched_row || !r.touched_col)
    return VNTERR_NO_MEMORY;
  if (ps->agg_growth_limit < 5e74) {
    if (!ps->agg_work) {
      ps->agg_work = static_cast<double *>(mem_alloc(sizeof(double) * size_t(ps->col_cap > 0 ? ps->col_cap : 1)));
      if (!ps->agg_work) return VNTERR_NO_MEMORY;
      for (int32_t j = 0; j < ps->col_cap; ++j) ps->agg_work[j] = 1.0;
    }
    r.growth = ps->agg_work;
  }
  return 0;
}

// The record takes its entry arrays back from the stores (which may have
// moved them while growing). Run on every way out, so that the record
// always owns valid arrays.
void return_arrays(aggrun &r) {
  presolvestate *ps = r.ps;
  if (r.rows.ind) {
    ps->col_ind = r.rows.ind;
    ps->row_val = r.rows.val;
  }
  if (r.cols.ind) {
    ps->row_ind = r.cols.ind;
    ps->col_val = r.cols.val;
  }
}

// Gives the store's entry arrays back the record's capacity cap (at most
// theirs) where growing left them larger.
template <class T> void shrink_to(T **a, int64_t have, int64_t cap) {
  if (have <= cap) return;
  if (T *s = static_cast<T *>(mem_realloc(*a, sizeof(T) * size_t(cap)))) *a = s;
}
void shrink_store(aggstore &s, int64_t cap) {
  shrink_to(&s.ind, s.cap, cap);
  shrink_to(&s.val, s.cap, cap);
  s.cap = cap;
}

// Packs the stores into the record's copies (rows sorted, columns in row
// order) and brings the lengths and sums up to date. The column copy is
// scattered from the row store in row order over the column store, which
// holds the same entries; the row copy then comes back from the column copy
// in column order, which is each row's own order as long as every row is
// sorted by column (what the merges keep). Rows out of order (none has been
// seen) are copied as they stand through a fresh array. 0 or 1001.
int pack_back(aggrun &r) {
  presolvestate *ps = r.ps;
  aggstore &R = r.rows, &C = r.cols;
  const int32_t m = ps->nrows, n = ps->ncols;
  for (int32_t j = 0; j < n; ++j) ps->col_scratch[j] = 0;
  int64_t nnz = 0;
  bool sorted = true;
  for (int32_t i = 0; i < m; ++i) {
    if (ps->row_len[i] < 0) continue;
    const int64_t b = R.beg[i];
    const int32_t l = R.len[i];
    for (int32_t k = 0; k < l; ++k) {
      ++ps->col_scratch[R.ind[b + k]];
      if (k > 0 && R.ind[b + k] <= R.ind[b + k - 1]) sorted = false;
    }
    nnz += l;
  }
  if (nnz > ps->nz_cap) ps->nz_cap = nnz;
  // Column slots in column order.
  int64_t pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    ps->col_beg[j] = pos;
    ps->col_end[j] = pos;
    pos += ps->col_scratch[j];
    if (ps->col_len[j] >= 0) ps->col_len[j] = ps->col_scratch[j];
  }
  ps->col_beg[n] = pos;
  // Column copy: every live row's entries in row order.
  for (int32_t i = 0; i < m; ++i) {
    if (ps->row_len[i] < 0) continue;
    const int64_t b = R.beg[i];
    for (int32_t k = 0; k < R.len[i]; ++k) {
      const int64_t q = ps->col_end[R.ind[b + k]]++;
      C.ind[q] = i;
      C.val[q] = R.val[b + k];
    }
  }
  if (!sorted) {
    int32_t *ind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(ps->nz_cap)));
    double *val = static_cast<double *>(mem_alloc(sizeof(double) * size_t(ps->nz_cap)));
    if (!ind || !val) {
      mem_free(&ind);
      mem_free(&val);
      return VNTERR_NO_MEMORY;
    }
    int64_t w = 0;
    for (int32_t i = 0; i < m; ++i) {
      if (ps->row_len[i] < 0) continue;
      std::memcpy(ind + w, R.ind + R.beg[i], sizeof(int32_t) * size_t(R.len[i]));
      std::memcpy(val + w, R.val + R.beg[i], sizeof(double) * size_t(R.len[i]));
      w += R.len[i];
    }
    mem_free(&R.ind);
    mem_free(&R.val);
    R.ind = ind;
    R.val = val;
    R.cap = ps->nz_cap;
  }
  // Row slots in row order.
  int64_t w = 0;
  for (int32_t i = 0; i < m; ++i) {
    ps->row_beg[i] = w;
    ps->row_end[i] = w;
    if (ps->row_len[i] >= 0) {
      ps->row_len[i] = R.len[i];
      w += R.len[i];
      if (!sorted) ps->row_end[i] = w;
    }
  }
  ps->row_beg[m] = w;
  ps->nnz = w;
  // Row copy from the column copy: each row's entries by ascending column.
  if (sorted)
    for (int32_t j = 0; j < n; ++j)
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
        const int64_t p = ps->row_end[C.ind[q]]++;
        R.ind[p] = j;
        R.val[p] = C.val[q];
      }
  for (int32_t j = 0; j < n; ++j) ps->col_scratch[j] = ps->col_len[j] > 0 ? ps->col_len[j] : 0;
  detclock_charge(r.clock, 4 * uint64_t(w) + 2 * uint64_t(m) + 2 * uint64_t(n) + 1);
  shrink_store(R, ps->nz_cap);
  shrink_store(C, ps->nz_cap);
  return_arrays(r);
  pre_compute_row_activities(ps, r.clock);
  return 0;
}

rowcount recount(const aggrun &r, int32_t i) {
  const presolvestate *ps = r.ps;
  if (r.counts && r.counted && r.counted[i]) {
    ++r.held_work;
    return r.counts[i];
  }
  rowcount c;
  const int64_t b = r.rows.beg[i];
  for (int32_t k = 0; k < r.rows.len[i]; ++k) {
    const int32_t j = r.rows.ind[b + k];
    const double a = r.rows.val[b + k];
    const double l = ps->lb[j], u = ps->ub[j];
    if (a > 0)
      ++c.pos;
    else
      ++c.nonpos;
    if (!finite_lo(l) && !finite_hi(u)) ++c.free;
    const double hi = a > 0 ? u : l, lo = a > 0 ? l : u;
    if ((a > 0 ? finite_hi(hi) : finite_lo(hi)))
      c.maxfin += outward(a, hi, true);
    else
      ++c.maxinf;
    if ((a > 0 ? finite_lo(lo) : finite_hi(lo)))
      c.minfin += outward(a, lo, false);
    else
      ++c.mininf;
  }
  r.held_work += 4 * uint64_t(r.rows.len[i]) + 1;
  if (r.counts && r.counted) {
    r.counts[i] = c;
    r.counted[i] = 1;
  }
  return c;
}

// The sums of row i no longer hold (its entries changed).
void drop_count(aggrun &r, int32_t i) {
  if (r.counted) r.counted[i] = 0;
}

// The sums of column j's rows no longer hold (its bounds changed).
void drop_counts_of_column(aggrun &r, int32_t j) {
  if (!r.counted) return;
  const int64_t b = r.cols.beg[j];
  for (int32_t q = 0; q < r.cols.len[j]; ++q) r.counted[r.cols.ind[b + q]] = 0;
  r.held_work += uint64_t(r.cols.len[j]) + 1;
}

// Pivot-size test: every entry of column c against pivot a (k = 2 may pass
// by the other coefficient w of its row instead).
bool pivot_ok(const aggrun &r, int32_t c, double a, int32_t k, double w) {
  const double rho = r.ps->agg_pivot_ratio, t = std::fabs(a) + 1e-10;
  if (k == 2 && std::fabs(w) * rho * rho <= t) return true;
  const int64_t b = r.cols.beg[c];
  for (int32_t q = 0; q < r.cols.len[c]; ++q)
    if (std::fabs(r.cols.val[b + q]) * rho > t) return false;
  return true;
}

// Growth test over row i with pivot column c.
bool growth_ok(const aggrun &r, int32_t i, int32_t c, double a) {
  if (!r.growth) return true;
  const double G = r.ps->agg_growth_limit, gc = r.growth[c];
  if (std::fabs(gc / a) > G) return false;
  const int64_t b = r.rows.beg[i];
  for (int32_t k = 0; k < r.rows.len[i]; ++k) {
    const int32_t j = r.rows.ind[b + k];
    if (r.growth[j] + std::fabs(gc * r.rows.val[b + k] / a) > G) return false;
  }
  return true;
}

void growth_update(aggrun &r, int32_t i, int32_t c, double a) {
  if (!r.growth) return;
  const double gc = r.growth[c];
  const int64_t b = r.rows.beg[i];
  for (int32_t k = 0; k < r.rows.len[i]; ++k) {
    const int32_t j = r.rows.ind[b + k];
    r.growth[j] += std::fabs(gc / a * r.rows.val[b + k]);
  }
}

bool fill_ok(const aggrun &r, int32_t k, int32_t e) {
  const double fill = double(k - 1) * double(e - 1) - double(k) - double(e) + 1.0;
  return fill <= double(r.ps->aggfill);
}

}  // namespace

// ---- recording and substitution ---------------------------------------------

int pre_agg_record(presolvestate *ps, const aggstore *rows, const aggstore *cols, int32_t j, int32_t r, double a) {
  const int32_t m = cols->len[j] - 1;  // j's rows other than r
  const int32_t k = rows->len[r];
  // An inequality row keeps j, as its slack: the row's entries then hold
  // (j, -a) at j's place.
  const bool slack = ps->sense[r] != 'E';
  const int32_t total = 2 + m + 1 + (slack ? k : k - 1);
  reductionrec *rec = nullptr;
  if (int st = pre_push_reduction_values(ps, total, &rec, slack ? pre_kind::subst_ineq : pre_kind::subst_eq, j, m,
                                         ps->rhs[r], 0.0, 0.0))
    return st;
  int32_t p = 0;
  rec->ind[p] = -1;
  rec->val[p++] = ps->obj[j];
  rec->ind[p] = r;
  rec->val[p++] = a;
  const int64_t cb = cols->beg[j];
  for (int32_t q = 0; q < cols->len[j]; ++q) {
    if (cols->ind[cb + q] == r) continue;
    rec->ind[p] = cols->ind[cb + q];
    rec->val[p++] = cols->val[cb + q];
  }
  rec->ind[p] = total;
  rec->val[p++] = ps->rhs[r];
  const int64_t rb = rows->beg[r];
  bool through_dual = ps->col_status[j] == PRE_COL_DUAL;
  for (int32_t q = 0; q < k; ++q) {
    const int32_t l = rows->ind[rb + q];
    if (l == j) {
      if (slack) {
        rec->ind[p] = j;
        rec->val[p++] = -a;
      }
      continue;
    }
    if (ps->col_status[l] == PRE_COL_DUAL) through_dual = true;
    rec->ind[p] = l;
    rec->val[p++] = rows->val[rb + q];
  }
  ps->row_status[r] = PRE_ROW_SUBST;
  // A slack column stays in the problem (its code is given with the
  // reduced problem).
  if (!slack) ps->col_status[j] = through_dual ? PRE_COL_DUAL : PRE_COL_SUBST_EQ;
  if (slack) ++ps->slack_substitutions;
  return 0;
}

namespace {

// Substitutes column j out of row r (pivot a): objective, every other row
// of j, right-hand sides; removes r, and j when r is an equality. Through
// an inequality row j stays as the row's scaled slack
// (a x_j + rest - b) / a: its cost and its entries in the other rows stay.
// 0, 1001 or 1012.
int substitute(aggrun &r, int32_t row, int32_t j, double a) {
  presolvestate *ps = r.ps;
  aggstore &R = r.rows, &C = r.cols;
  const double b = ps->rhs[row];
  const double cj = ps->obj[j];
  const char sense = ps->sense[row];
  const bool slack = sense != 'E';
  uint64_t work = 1;
  // Objective.
  ps->obj_offset += cj * b / a;
  if (std::fabs(cj) > DROP) {
    const int64_t rb = R.beg[row];
    for (int32_t q = 0; q < R.len[row]; ++q) {
      const int32_t l = R.ind[rb + q];
      if (l != j) ps->obj[l] -= (cj / a) * R.val[rb + q];
    }
  }
  if (!slack) ps->obj[j] = 0.0;
  // Every other row F of j.
  const int64_t cb = C.beg[j];
  const int32_t cn = C.len[j];
  for (int32_t q = 0; q < cn; ++q) {
    const int32_t F = C.ind[cb + q];
    if (F == row) continue;
    const double K = C.val[cb + q] / a;
    ++r.rewrites[F];
    r.touched_row[F] = 1;
    drop_count(r, F);
    // Merge F (without j) with -K times r (without j) into the scratch.
    int32_t n = 0;
    const int64_t fb = R.beg[F], rb = R.beg[row];
    int32_t x = 0, y = 0;
    const int32_t fl = R.len[F], rl = R.len[row];
    while (x < fl || y < rl) {
      const int32_t cf = x < fl ? R.ind[fb + x] : INT32_MAX;
      const int32_t cr = y < rl ? R.ind[rb + y] : INT32_MAX;
      if (cr == j) {
        ++y;
        continue;
      }
      if (cf == j && !slack) {
        ++x;
        continue;
      }
      if (cf < cr) {
        r.scratch_ind[n] = cf;
        r.scratch_val[n++] = R.val[fb + x++];
      } else {
        const double old = cf == cr ? R.val[fb + x] : 0.0;
        const double s = old - K * R.val[rb + y];
        const bool was = cf == cr;
        if (was) ++x;
        ++y;
        r.touched_col[cr] = 1;
        if (std::fabs(s) > DROP) {
          r.scratch_ind[n] = cr;
          r.scratch_val[n++] = s;
          if (int st = agg_store_set(&C, cr, F, s, &r.held_work)) return st;
        } else if (was) {
          agg_store_remove(&C, cr, F);
        }
      }
    }
    work += 3 * uint64_t(fl + rl) + 1;
    if (int st = agg_store_reserve(&R, F, n, &r.held_work)) return st;
    const int64_t nb = R.beg[F];
    std::memcpy(R.ind + nb, r.scratch_ind, sizeof(int32_t) * size_t(n));
    std::memcpy(R.val + nb, r.scratch_val, sizeof(double) * size_t(n));
    R.len[F] = n;
    double nr = ps->rhs[F] - K * b;
    if (std::fabs(nr) <= DROP) nr = 0.0;
    ps->rhs[F] = nr;
  }
  // The pivot row leaves every column list; the row and j leave the problem.
  const int64_t rb = R.beg[row];
  for (int32_t q = 0; q < R.len[row]; ++q) {
    const int32_t l = R.ind[rb + q];
    r.touched_col[l] = 1;
    if (l != j || slack) agg_store_remove(&C, l, row);
  }
  R.len[row] = 0;
  drop_count(r, row);
  ps->row_len[row] = -1;
  ++ps->rows_removed;
  if (slack) {
    // The slack's sign: a x_j <= 0 for an 'L' row, >= 0 for a 'G' row.
    const bool nonpositive = (sense == 'L') == (a > 0);
    ps->lb[j] = nonpositive ? -INF : 0.0;
    ps->ub[j] = nonpositive ? 0.0 : INF;
  } else {
    C.len[j] = 0;
    ps->col_len[j] = -1;
    ++ps->cols_removed;
  }
  ++ps->substitutions;
  ++r.round_subs;
  r.held_work += work;
  return 0;
}

// Record plus substitution of j through row (pivot a).
int aggregate_one(aggrun &r, int32_t row, int32_t j, double a) {
  growth_update(r, row, j, a);
  if (int st = pre_agg_record(r.ps, &r.rows, &r.cols, j, row, a)) return st;
  return substitute(r, row, j, a);
}

// Doubleton row {c: a, z: az} = b: the bounds of c mapped onto z. Returns
// false when the row must be passed over; else pushes the bound record
// (when z's bounds tighten) and stores the new bounds. *st gets a failure.
bool doubleton_bounds(aggrun &r, int32_t row, int32_t c, double a, int32_t z, double az, int *st) {
  presolvestate *ps = r.ps;
  const double b = ps->rhs[row];
  const double l = ps->lb[c], u = ps->ub[c];
  const double ratio = a / az;
  // x_z = (b - a x_c) / az
  const double from_l = finite_lo(l) ? (b - a * l) / az : (ratio > 0 ? INF : -INF);
  const double from_u = finite_hi(u) ? (b - a * u) / az : (ratio > 0 ? -INF : INF);
  double nlo = ratio > 0 ? from_u : from_l;
  double nhi = ratio > 0 ? from_l : from_u;
  if (nlo <= -INF) nlo = -INF;
  if (nhi >= INF) nhi = INF;
  if (r.integer_col(z)) {
    // An integer column keeps integral bounds.
    if (nlo > -INF) nlo = std::ceil(nlo - ps->int_tol);
    if (nhi < INF) nhi = std::floor(nhi + ps->int_tol);
  }
  if (!(nhi > ps->lb[z] && nlo < nhi && nlo < ps->ub[z])) return false;
  const bool lower = nlo > ps->lb[z], upper = nhi < ps->ub[z];
  if (!lower && !upper) return true;
  if (ps->mip) {
    // MIP mode records no bound transfer: unpresolve needs values only, and
    // the substitution record gives the substituted column's.
    if (lower) ps->lb[z] = nlo;
    if (upper) ps->ub[z] = nhi;
    ++ps->bound_changes;
    r.touched_col[z] = 1;
    drop_counts_of_column(r, z);
    return true;
  }
  // Which of the kept column's bounds came from c.
  const pre_kind kind = lower && upper ? pre_kind::doubleton_both
                        : lower        ? pre_kind::doubleton_lower
                                       : pre_kind::doubleton_upper;
  reductionrec *rec = nullptr;
  if ((*st = pre_push_reduction_values(ps, 3, &rec, kind, row, 3, b, nlo, nhi)) != 0) return false;
  rec->ind[0] = z;
  rec->val[0] = az;
  rec->ind[1] = c;
  rec->val[1] = a;
  rec->ind[2] = -1;
  rec->val[2] = b;
  if (lower) ps->lb[z] = nlo;
  if (upper) ps->ub[z] = nhi;
  ++ps->bound_changes;
  r.touched_col[z] = 1;
  drop_counts_of_column(r, z);
  return true;
}

// T+ / T- of a single-sign column c (coefficient a) in row with sums s.
bool implied_by_row(const presolvestate *ps, const rowcount &s, double b, int32_t c, double a) {
  const double l = ps->lb[c], u = ps->ub[c];
  const bool lf = finite_lo(l), uf = finite_hi(u);
  const double M = s.maxfin, m = s.minfin;
  if (a > 0) {
    if (lf && !uf) return M <= b - a * l;
    if (lf && uf) {
      const double eps = 1e-13 * (std::fabs(b + a * (u - l)) + 1);
      return s.maxinf == 0 && s.mininf == 0 && M <= b + a * (u - l) + eps && m >= b - a * (u - l);
    }
    return s.mininf == 1 && m >= b - a * u;
  }
  if (lf && !uf) return m >= b - a * l;
  if (lf && uf) {
    const double eps = 1e-13 * (std::fabs(b + a * (u - l)) + 1);
    return s.mininf == 0 && s.maxinf == 0 && m >= b + a * (u - l) - eps && M <= b - a * (u - l);
  }
  return s.maxinf == 1 && M <= b - a * u;
}

// One candidate row of phase 1. 0 or a failure status.
int try_row(aggrun &r, int32_t row) {
  presolvestate *ps = r.ps;
  if (!r.row_alive(row) || ps->sense[row] != 'E' || r.rows.len[row] < 2) return 0;
  const rowcount s = recount(r, row);
  const int32_t k = r.rows.len[row];
  const int64_t rb = r.rows.beg[row];
  const double b = ps->rhs[row];
  int32_t c = -1;
  double a = 0;
  if (s.free >= 1) {
    // Rule F: the free column with the fewest entries, then larger |a|.
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = r.rows.ind[rb + q];
      if (finite_lo(ps->lb[j]) || finite_hi(ps->ub[j]) || !r.substitutable(j)) continue;
      const double v = r.rows.val[rb + q];
      if (c < 0 || r.cols.len[j] < r.cols.len[c] || (r.cols.len[j] == r.cols.len[c] && std::fabs(v) > std::fabs(a))) {
        c = j;
        a = v;
      }
    }
  } else if (k == 2) {
    // Rule D: which column goes.
    const int32_t c1 = r.rows.ind[rb], c2 = r.rows.ind[rb + 1];
    const double a1 = r.rows.val[rb], a2 = r.rows.val[rb + 1];
    const bool l1 = (r.locks(c1) & LOCK_DOUBLETON) || !r.substitutable(c1);
    const bool l2 = (r.locks(c2) & LOCK_DOUBLETON) || !r.substitutable(c2);
    bool first;
    if (l1 && l2) return 0;
    if (l1)
      first = false;
    else if (l2)
      first = true;
    else if (r.cols.len[c1] != r.cols.len[c2])
      first = r.cols.len[c1] < r.cols.len[c2];
    else
      first = std::fabs(a1) > std::fabs(a2) || (std::fabs(a1) == std::fabs(a2) && a1 > 0);
    c = first ? c1 : c2;
    a = first ? a1 : a2;
    const int32_t z = first ? c2 : c1;
    const double az = first ? a2 : a1;
    if (!pivot_ok(r, c, a, 2, az) || !growth_ok(r, row, c, a)) return 0;
    int st = 0;
    if (!doubleton_bounds(r, row, c, a, z, az, &st)) return st;
    return aggregate_one(r, row, c, a);
  } else if (s.pos == 1 && s.maxinf <= 1) {
    for (int32_t q = 0; q < k; ++q)
      if (r.rows.val[rb + q] > 0) {
        c = r.rows.ind[rb + q];
        a = r.rows.val[rb + q];
      }
    if (!implied_by_row(ps, s, b, c, a)) c = -1;
  } else if (s.nonpos == 1 && s.mininf <= 1) {
    for (int32_t q = 0; q < k; ++q)
      if (r.rows.val[rb + q] <= 0) {
        c = r.rows.ind[rb + q];
        a = r.rows.val[rb + q];
      }
    if (a == 0 || !implied_by_row(ps, s, b, c, a)) c = -1;
  }
  if (c < 0 || a == 0 || !r.substitutable(c)) return 0;
  if (r.locks(c) & LOCK_GENERAL) return 0;
  if (k >= 3 && !fill_ok(r, k, r.cols.len[c])) return 0;
  const double w = k == 2 ? r.rows.val[rb + (r.rows.ind[rb] == c ? 1 : 0)] : 0.0;
  if (!pivot_ok(r, c, a, k, w) || !growth_ok(r, row, c, a)) return 0;
  return aggregate_one(r, row, c, a);
}

// Stable counting sort of list[0..n) by key (0 .. maxkey).
void counting_sort(aggrun &r, int32_t *list, int32_t n, const int32_t *key, int32_t maxkey, int32_t *out) {
  for (int32_t v = 0; v <= maxkey + 1; ++v) r.bucket[v] = 0;
  for (int32_t k = 0; k < n; ++k) ++r.bucket[key[k] + 1];
  for (int32_t v = 1; v <= maxkey + 1; ++v) r.bucket[v] += r.bucket[v - 1];
  for (int32_t k = 0; k < n; ++k) out[r.bucket[key[k]]++] = list[k];
  detclock_charge(r.clock, 3 * uint64_t(n) + uint64_t(maxkey) + 2);
}

// Phase 1: rounds over the equality rows.
int row_phase(aggrun &r) {
  presolvestate *ps = r.ps;
  const int32_t m = ps->nrows;
  int32_t *list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(m + 1)));
  int32_t *keys = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(m + 1)));
  int st = (list && keys) ? 0 : VNTERR_NO_MEMORY;
  while (!st) {
    r.round_subs = 0;
    int32_t n = 0, maxkey = 0;
    for (int32_t i = 0; i < m; ++i)
      if (r.row_alive(i) && ps->sense[i] == 'E' && r.rows.len[i] > 1) {
        list[n] = i;
        keys[n] = r.rows.len[i];
        if (keys[n] > maxkey) maxkey = keys[n];
        ++n;
      }
    detclock_charge(r.clock, 3 * uint64_t(m) + 1);
    if (ps->agg_counting_sort)
      counting_sort(r, list, n, keys, maxkey, r.order);
    else
      std::memcpy(r.order, list, sizeof(int32_t) * size_t(n));
    for (int32_t k = 0; k < n && !st; ++k) {
      if (k % 100 == 0 && (st = r.progress()) != 0) break;
      st = try_row(r, r.order[k]);
    }
    if (!st) st = r.progress();
    if (st || r.round_subs == 0) break;
  }
  mem_free(&list);
  mem_free(&keys);
  return st;
}

// Implied bounds of column j from its rows; true when j is implied free.
// *skip is set when one of its rows has been rewritten too often.
bool implied_free(aggrun &r, int32_t j, double *vmax, bool *skip) {
  presolvestate *ps = r.ps;
  double lo = -INF, hi = INF;
  const double lj = ps->lb[j], uj = ps->ub[j];
  *vmax = 0;
  *skip = false;
  const int64_t cb = r.cols.beg[j];
  for (int32_t q = 0; q < r.cols.len[j]; ++q) {
    const int32_t i = r.cols.ind[cb + q];
    const double v = r.cols.val[cb + q];
    if (std::fabs(v) > *vmax) *vmax = std::fabs(v);
    if (r.rewrites[i] >= ROW_REWRITE_LIMIT) {
      *skip = true;
      return false;
    }
    const rowcount s = recount(r, i);
    const double b = ps->rhs[i];
    const char sense = ps->sense[i];
    if (std::fabs(v) <= 1e-10) continue;
    // The row's minimum activity bounds j from the 'L' side.
    if ((sense == 'E' || sense == 'L') && s.mininf <= 1) {
      const bool own_inf = v > 0 ? !finite_lo(lj) : !finite_hi(uj);
      if (s.mininf == 0 || own_inf) {
        // Minimum without j's own term.
        const double rest = s.mininf == 0 ? s.minfin - (v > 0 ? outward(v, lj, false) : outward(v, uj, false))
                                          : s.minfin;
        const double d = (b - rest) / v;
        if (v > 0)
          hi = std::fmin(hi, d);
        else
          lo = std::fmax(lo, d);
      }
    }
    if ((sense == 'E' || sense == 'G') && s.maxinf <= 1) {
      const bool own_inf = v > 0 ? !finite_hi(uj) : !finite_lo(lj);
      if (s.maxinf == 0 || own_inf) {
        const double rest = s.maxinf == 0 ? s.maxfin - (v > 0 ? outward(v, uj, true) : outward(v, lj, true)) : s.maxfin;
        const double d = (b - rest) / v;
        if (v < 0)
          hi = std::fmin(hi, d);
        else
          lo = std::fmax(lo, d);
      }
    }
  }
  return (!finite_lo(lj) || lo + 1e-8 > lj) && (!finite_hi(uj) || hi - 1e-8 < uj);
}

// Weight of row i as the pivot row of a column with q entries: an equality
// row its entry count, an inequality row (when allowed, q <= 2) one more;
// 0 when i cannot be the pivot row.
int32_t row_weight(const aggrun &r, int32_t i, int32_t q) {
  const int32_t len = r.rows.len[i];
  if (len < 1) return 0;
  if (r.ps->sense[i] == 'E') return len;
  return (r.inequality_rows && q <= 2) ? len + 1 : 0;
}

// One candidate column of phase 2.
int try_column(aggrun &r, int32_t j) {
  presolvestate *ps = r.ps;
  if (!r.col_alive(j)) return 0;
  const int32_t q = r.cols.len[j];
  if (q < 1 || q > 3 || (r.locks(j) & LOCK_GENERAL) || !r.substitutable(j)) return 0;
  double vmax;
  bool skip;
  if (!implied_free(r, j, &vmax, &skip) || skip) return 0;
  const double rho = ps->agg_pivot_ratio;
  int32_t best = -1, weight = 0;
  double pv = 0;
  const int64_t cb = r.cols.beg[j];
  for (int32_t k = 0; k < q; ++k) {
    const int32_t i = r.cols.ind[cb + k];
    const double v = r.cols.val[cb + k];
    const int32_t w = row_weight(r, i, q);
    if (w <= 0) continue;
    if (!(std::fabs(v) > vmax * rho - 1e-10)) continue;
    if (best < 0 || w < weight || (w == weight && std::fabs(v) > std::fabs(pv))) {
      best = i;
      weight = w;
      pv = v;
    }
  }
  if (best < 0) return 0;
  if (!fill_ok(r, weight, q)) return 0;
  if (!growth_ok(r, best, j, pv)) return 0;
  return aggregate_one(r, best, j, pv);
}

// Phase 2: rounds over columns with one to three entries.
int column_phase(aggrun &r) {
  presolvestate *ps = r.ps;
  const int32_t n = ps->ncols, m = ps->nrows;
  if (m <= 0 || ps->q_beg || ps->q_diag) return 0;
  int32_t *list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n + 1)));
  int32_t *keys = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n + 1)));
  int st = (list && keys) ? 0 : VNTERR_NO_MEMORY;
  while (!st) {
    r.round_subs = 0;
    int32_t cnt = 0, maxkey = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (!r.col_alive(j)) continue;
      const int32_t q = r.cols.len[j];
      if (q < 1 || q > 3) continue;
      int32_t h = n + 1;
      const int64_t cb = r.cols.beg[j];
      for (int32_t k = 0; k < q; ++k) {
        const int32_t i = r.cols.ind[cb + k];
        const int32_t w = row_weight(r, i, q);
        if (w > 0 && w < h) h = w;
      }
      if (h > n || double(h - 2) * double(q - 2) - 2 >= double(ps->aggfill)) continue;
      const int32_t key = (h == 1 || q == 1) ? 0 : (h == 2 || q == 2) ? 1 : (h < m ? h : m) - 1;
      list[cnt] = j;
      keys[cnt] = key;
      if (key > maxkey) maxkey = key;
      ++cnt;
    }
    detclock_charge(r.clock, 3 * uint64_t(n) + 1);
    if (cnt == 0) break;
    counting_sort(r, list, cnt, keys, maxkey, r.order);
    if ((st = r.progress()) != 0) break;
    for (int32_t k = 0; k < cnt && !st; ++k) {
      if (k % 200 == 0 && k > 0 && (st = r.progress()) != 0) break;
      st = try_column(r, r.order[k]);
    }
    if (!st) st = r.progress();
    if (st || r.round_subs == 0) break;
  }
  mem_free(&list);
  mem_free(&keys);
  return st;
}

}  // namespace

int pre_aggregate(vntenv *env, vntlp *lp, double start_time, uint64_t start_ticks, int barrier) {
  presolvestate *ps = lp ? lp->presolve : nullptr;
  if (!ps || ps->nrows <= 0 || ps->ncols <= 0) return 0;
  // In MIP mode (continuous columns only) the substitutions go on the LP
  // stack, which the MIP presolve's uncrush replays too.
  aggrun r{};
  r.env = env;
  r.lp = lp;
  r.ps = ps;
  r.clock = env_clock(env);
  r.inequality_rows = barrier != 0;
  double t = start_time;
  uint64_t ticks = start_ticks;
  r.last_time = &t;
  r.last_ticks = &ticks;
  int st = setup(r);
  if (!st) st = row_phase(r);
  if (!st) st = column_phase(r);
  if (!st) st = pack_back(r);
  return_arrays(r);
  if (!st && ps->pending_state != PRE_LISTS_OFF) {
    for (int32_t i = 0; i < ps->nrows; ++i)
      if (r.touched_row[i] && ps->row_len[i] >= 0) pre_mark_modified(ps, i, 0, 0, r.clock);
    for (int32_t j = 0; j < ps->ncols; ++j)
      if (r.touched_col[j] && ps->col_len[j] >= 0) pre_mark_modified(ps, j, 1, 0, r.clock);
  }
  r.charge_held();
  free_run(r);
  return st;
}
