// The cones in the presolve record: the new columns (cone members, heads,
// the epigraph column of a quadratic objective) and the linear rows that
// define them are appended to the record's matrix, and the cone structure
// lists every cone's members with the head first.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_store.h"

namespace {

// Turns the analysed copies of quadratic constraints and objective into second-order cones inside
// a presolve record. qcp_presolve_setup makes and analyses the copies, then build walks them in
// order and collects new rows, columns, entries and member lists in one appendix, using a fresh
// conebuild for each cone. Only after the last copy has been accepted does the matrix grow,
// followed by the names, the definitions of the new columns and the cone structure. That order
// matters, because the later steps use the enlarged ncols of the record while the appendix keeps
// the old sizes, from which the new indices are counted.
constexpr double INF = 1e20;
constexpr double COUNT_TOL = 1e-13;

struct newentry {
  int32_t row, col;
  double val;
};

// What the build appends, gathered before the record grows.
struct appendix {
  // Sizes of the record before the build. New indices are counted from here, so ps->ncols and
  // ps->nrows must not change while the appendix is being filled.
  int32_t ncols0, nrows0;
  std::vector<double> collb, colcost;  // per new column
  std::vector<double> rowrhs;          // per new row
  std::vector<char> rowsense;
  std::vector<newentry> entries;
  std::vector<int32_t> members;  // cone member lists (~head first)
  std::vector<int64_t> conebeg{0};
  std::vector<double> coneconst;
  std::vector<int32_t> conesource;
  // Start of each copy's slice in members, with one closing entry. A copy that gives no cone still
  // pushes the current end, so the slice of copy t is qcbeg[t] to qcbeg[t+1] and may be empty.
  std::vector<int64_t> qcbeg;  // per copy
  // How each new column's value follows from the columns before it: the
  // row that defines it (row >= 0), or (row -1) the sum of the squares of
  // the listed columns (the epigraph of a quadratic objective).
  struct coldef {
    int32_t col, row;
    std::vector<int32_t> squares;
  };
  std::vector<coldef> defs;

  // Returns the index the column will have in the grown record, not its place in collb. With
  // ncols0 = 10, the first call returns 10 and the second 11.
  int32_t column(double lb, double cost = 0.0) {
    collb.push_back(lb), colcost.push_back(cost);
    return ncols0 + int32_t(collb.size()) - 1;
  }
  int32_t row(double rhs, char sense = 'E') {
    rowrhs.push_back(rhs), rowsense.push_back(sense);
    return nrows0 + int32_t(rowrhs.size()) - 1;
  }
  void entry(int32_t r, int32_t c, double v) { entries.push_back({r, c, v}); }
};

// One cone under construction: the head (or -1) and the members.
struct conebuild {
  int32_t head = -1;
  // Counts heads even though head keeps just the last one, so that build can reject a cone that
  // received two.
  int heads = 0;
  std::vector<int32_t> members;
  // Reuses the column existing when it is non-negative, leaving its bounds alone. Otherwise it
  // makes a column whose lower bound is 0 for a head and lb_if_new for a member.
  void add(appendix &a, bool ishead, double lb_if_new, int32_t *out_col, int32_t existing = -1) {
    const int32_t c = existing >= 0 ? existing : a.column(ishead ? 0.0 : lb_if_new);
    if (ishead)
      head = c, ++heads;
    else
      members.push_back(c);
    if (out_col) *out_col = c;
  }
};

// A new column y defined by the new row r: sum coef·x - y = 0.
int32_t defined_column(appendix &a, conebuild &cb, bool ishead, int32_t r) {
  int32_t y = -1;
  cb.add(a, ishead, -INF, &y);
  // Registers the row as the definition of y, which record_definitions later solves for y. The
  // caller still has to enter the row's coefficients, the one on y included.
  a.defs.push_back({y, r, {}});
  return y;
}

void close_cone(appendix &a, conebuild &cb, double constant, int32_t source) {
  // The head is stored as its complement so that column 0 can be told apart as a head too: ~0 is
  // -1. Head 7 with members 3 and 5 becomes -8, 3, 5.
  if (cb.head >= 0) a.members.push_back(~cb.head);
  for (int32_t m : cb.members) a.members.push_back(m);
  a.conebeg.push_back(int64_t(a.members.size()));
  a.coneconst.push_back(constant);
  a.conesource.push_back(source);
}

// The rows and columns of one copy's cone (kinds 0 and 1; kind 2 directly).
// A reduction record of the given kind with (column, value) pairs.
int push_pairs(presolvestate *ps, pre_kind kind, int32_t index, const std::vector<int32_t> &cols,
               const std::vector<double> &vals) {
  reductionrec *r = nullptr;
  const int32_t n = int32_t(cols.size());
  // The record is pushed with room for n pairs first, and its index and value arrays are filled
  // afterwards through r.
  if (int st = pre_push_reduction_values(ps, n, &r, kind, index, n, 0.0, 0.0, 0.0)) return st;
  for (int32_t k = 0; k < n; ++k) r->ind[k] = cols[size_t(k)], r->val[k] = vals[size_t(k)];
  return 0;
}

// Adds the quadratic part of copy t to the cone cb. Linear terms and the right-hand side are left
// to build, which adds further columns to the same cb. A negative square becomes the head, the
// others become members.
int build_copy(vntenv *env, vntlp *lp, presolvestate *ps, bool record, coneconv *conv, int32_t t, appendix &a,
               conebuild &cb) {
  qconstr *q = conv->qccopy[t];
  const int kind = conv->qckind[t];
  if (kind == QCP_KIND_STANDARD || kind == QCP_KIND_DIAGONAL) {
    // cone_squares: the scaled squares of a cone without linear part, as
    // (x, |q|) and (y, 0) pairs.
    std::vector<int32_t> pc;
    std::vector<double> pv;
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      const int32_t x = q->quadcol[k];
      const double v = q->quadval[k];
      // These squares can use the problem column itself, with no new row. For the standard kind
      // only the sign of the value is looked at.
      if (kind == QCP_KIND_STANDARD || v == -1.0 || v == 1.0) {
        cb.add(a, v < 0, 0.0, nullptr, x);
        continue;
      }
      // Any other value is scaled into a new column y with sqrt(|v|)·x - y = 0. For v = 4 the row
      // reads 2x - y = 0, so y^2 equals 4x^2.
      const int32_t r = a.row(0.0);
      const int32_t y = defined_column(a, cb, v < 0, r);
      a.entry(r, x, std::sqrt(std::fabs(v)));
      a.entry(r, y, -1.0);
      pc.push_back(x), pv.push_back(std::fabs(v));
      pc.push_back(y), pv.push_back(0.0);
    }
    if (record && !pc.empty() && q->linnzcnt == 0 && q->rhs == 0.0)
      return push_pairs(ps, pre_kind::cone_squares, t, pc, pv);
    return 0;
  }
  // Factored: one new row and column per member of the factor.
  if (int st = qcp_factor_q(env, q, lp->lpdata->ncols, 1.0)) return st;
  const int32_t n = q->qdim;
  std::vector<int32_t> rows(size_t(n) + 1);
  std::vector<double> vals(size_t(n) + 1);
  // cone_factor_rows: each new row with its problem-column entries, then (index -1)
  // every problem column the cone's rows use.
  std::vector<int32_t> rc, used;
  std::vector<double> rv;
  // Indexed by factor position, not by problem column, so that a column shared by several rows
  // enters used once.
  std::vector<char> seen(size_t(n), 0);
  auto problem_entry = [&](int32_t r, int32_t pos, double v) {
    a.entry(r, q->factorcol[pos], v);
    rc.push_back(q->factorcol[pos]), rv.push_back(v);
    if (!seen[size_t(pos)]) seen[size_t(pos)] = 1, used.push_back(q->factorcol[pos]);
  };
  auto row_record = [&](int32_t r) {
    int st = record ? push_pairs(ps, pre_kind::cone_factor_rows, r, rc, rv) : 0;
    // The pair lists are shared by all rows of the factor and must be emptied after each one, or
    // the next record would repeat this row's entries.
    rc.clear(), rv.clear();
    return st;
  };
  for (int32_t j = 0; j < n; ++j) {
    int32_t cnt = 0;
    // p tells the role of position j: n for an ordinary square, j itself for the head, and another
    // position for one half of a rotated pair.
    const int32_t p = qcp_q_factor_column(q, j, &cnt, rows.data(), vals.data(), env_clock(env));
    if (cnt == 0) continue;
    // An ordinary column whose pivot is zero, negative or not a number adds neither a row nor a
    // column. Writing the test as a negated comparison is what catches the last case.
    if (p == n && !(vals[0] > 0)) continue;
    if (p != n && p != j) {
      // A product of two columns is split into a difference of squares. With |vals[0]| = 2, X is
      // 2, the head is x_j + x_p and the member is their difference, and head^2 - member^2 =
      // 4·x_j·x_p.
      const double X = std::sqrt(2 * std::fabs(vals[0]));
      const int32_t r = a.row(0.0);
      const int32_t y = defined_column(a, cb, j < p, r);
      problem_entry(r, j, X);
      // Each half of the pair is visited once. The lower position builds the sum, which is the
      // head, and the higher one builds the difference, so the pair yields exactly one head.
      problem_entry(r, p, j < p ? X : -X);
      a.entry(r, y, -2.0);
      if (int st = row_record(r)) return st;
      continue;
    }
    // The new column is sqrt(|pivot|) times the factor column applied to x, so its square carries
    // the pivot's weight.
    const double s = std::sqrt(std::fabs(vals[0]));
    const int32_t r = a.row(0.0);
    const int32_t y = defined_column(a, cb, p == j, r);
    for (int32_t l = 0; l < cnt; ++l) {
      // Slot 0 holds the pivot rather than a coefficient, so the factor's unit diagonal is put in
      // its place. With pivot 9 and a second value 0.5, the row is 3·x_a + 1.5·x_b - y = 0.
      const double v = l == 0 ? 1.0 : vals[size_t(l)];
      if (v != 0.0) problem_entry(r, rows[size_t(l)], v * s);
    }
    a.entry(r, y, -1.0);
    if (int st = row_record(r)) return st;
  }
  if (record) return push_pairs(ps, pre_kind::cone_factor_rows, -1, used, std::vector<double>(used.size(), 0.0));
  return 0;
}

// At least one element is requested, so a size of zero does not reach the allocator. On failure *p
// keeps the old block, which its owner can still free.
template <class T> bool grow(T **p, int64_t n) {
  T *q = static_cast<T *>(mem_realloc(*p, size_t(n > 0 ? n : 1) * sizeof(T)));
  if (!q) return false;
  *p = q;
  return true;
}

// Grows a name store by room bytes and appends the names "<prefix><k>".
bool append_names(char ***names, char **store, int64_t *size, int32_t old, int32_t added, const char *prefix) {
  int64_t used = 0;
  // The used length is taken from the end of the furthest name, since names need not lie in the
  // store in index order and null names are allowed.
  for (int32_t i = 0; i < old; ++i)
    if ((*names)[i]) used = std::max<int64_t>(used, ((*names)[i] - *store) + int64_t(std::strlen((*names)[i])) + 1);
  std::vector<int64_t> off(size_t(old), 0);
  // Names are kept as offsets while the store is reallocated, because a moved block would leave
  // the old pointers dangling. A null name is marked by -1.
  for (int32_t i = 0; i < old; ++i) off[size_t(i)] = (*names)[i] ? (*names)[i] - *store : -1;
  // 17 bytes cover a three-letter prefix, the at most ten digits of a 32-bit count and the
  // terminator.
  const int64_t need = used + 17 * int64_t(added);
  if (need > *size) {
    if (!grow(store, need)) return false;
    *size = need;
  }
  if (!grow(names, int64_t(old) + added)) return false;
  for (int32_t i = 0; i < old; ++i) (*names)[i] = off[size_t(i)] >= 0 ? *store + off[size_t(i)] : nullptr;
  for (int32_t k = 0; k < added; ++k) {
    char *dst = *store + used;
    const int len = std::snprintf(dst, size_t(*size - used), "%s%lld", prefix, static_cast<long long>(k));
    (*names)[old + k] = dst;
    used += len + 1;
  }
  return true;
}

// Appends a's columns, rows and entries to the record and rebuilds its
// row-wise copy and counts.
int append_to_record(presolvestate *ps, const appendix &a, detclock *clock) {
  // Everything below works with these saved sizes. ps->ncols and ps->nrows are raised only once
  // the new columns and rows are in place, so a failed allocation leaves the old counts standing.
  const int32_t n0 = ps->ncols, m0 = ps->nrows;
  const int32_t dn = int32_t(a.collb.size()), dm = int32_t(a.rowrhs.size());
  const int32_t N = n0 + dn, M = m0 + dm;
  const int64_t NZ = ps->col_beg[n0] + int64_t(a.entries.size());
  const int64_t oldnz = ps->col_beg[n0];
  // Column counts of the new entries.
  std::vector<int64_t> extra(size_t(N) + 1, 0);
  for (const newentry &e : a.entries) extra[size_t(e.col)]++;
  bool ok = grow(&ps->col_beg, int64_t(N) + 1) && grow(&ps->col_scratch, N) && grow(&ps->col_end, N) &&
            grow(&ps->lb, N) && grow(&ps->ub, N) && grow(&ps->obj, N) && grow(&ps->col_status, N) &&
            grow(&ps->col_len, N) && grow(&ps->rhs, M) && grow(&ps->sense, M) && grow(&ps->row_status, M) &&
            grow(&ps->row_len, M) && grow(&ps->row_beg, int64_t(M) + 1) && grow(&ps->row_end, M) &&
            grow(&ps->max_act, M) && grow(&ps->max_inf, M) && grow(&ps->min_act, M) && grow(&ps->min_inf, M) &&
            grow(&ps->row_ind, NZ) && grow(&ps->col_val, NZ) && grow(&ps->col_ind, NZ) && grow(&ps->row_val, NZ);
  // The column flags carry the cone bits of the cone presolve.
  if (ok && !ps->col_locks) {
    // Missing flags are created zeroed for the old columns before the array is grown, as growing
    // alone would leave the contents undefined.
    ps->col_locks = static_cast<int32_t *>(mem_calloc(size_t(std::max(n0, 1)), sizeof(int32_t)));
    ok = ps->col_locks != nullptr;
  }
  if (ok) ok = grow(&ps->col_locks, N);
  if (ok && ps->ctype) ok = grow(&ps->ctype, N);
  if (!ok) return VNTERR_NO_MEMORY;
  // Move the old columns apart (from the last) to make room for their new
  // entries, then place the new entries.
  std::vector<int64_t> newbeg(size_t(N) + 1, 0);
  // A column keeps its existing slack and gets room for its new entries on top. With 2 entries in
  // 3 slots and 1 new entry, the next column starts 4 slots later and the new entry lands right
  // after the old two.
  for (int32_t j = 0; j < N; ++j) {
    const int64_t len = j < n0 ? ps->col_end[j] - ps->col_beg[j] : 0;
    const int64_t room = j < n0 ? ps->col_beg[j + 1] - ps->col_beg[j] : 0;
    newbeg[size_t(j) + 1] = newbeg[size_t(j)] + std::max(len, room) + extra[size_t(j)];
    (void)len;
  }
  // Columns only move to higher positions, so going from last to first keeps a column from
  // overwriting one that has not moved yet. col_beg must hold the old starts until this loop is
  // done.
  for (int32_t j = n0 - 1; j >= 0; --j) {
    const int64_t b = ps->col_beg[j], len = ps->col_end[j] - b;
    std::memmove(ps->row_ind + newbeg[size_t(j)], ps->row_ind + b, size_t(len) * sizeof(int32_t));
    std::memmove(ps->col_val + newbeg[size_t(j)], ps->col_val + b, size_t(len) * sizeof(double));
    ps->col_end[j] = newbeg[size_t(j)] + len;
  }
  for (int32_t j = 0; j <= N; ++j) ps->col_beg[j] = newbeg[size_t(j)];
  for (int32_t j = n0; j < N; ++j) {
    const size_t k = size_t(j - n0);
    // New columns start empty, because the entry loop below advances col_end as it places each
    // value.
    ps->col_end[j] = ps->col_beg[j];
    ps->lb[j] = a.collb[k];
    ps->ub[j] = INF;
    ps->obj[j] = a.colcost[k];
    ps->col_status[j] = -100;
    ps->col_locks[j] = 0;
    if (ps->ctype) ps->ctype[j] = 'C';
  }
  for (const newentry &e : a.entries) {
    // Takes the next slot after the column's live entries. The room was counted in extra, so
    // entries can come in any order.
    const int64_t p = ps->col_end[e.col]++;
    ps->row_ind[p] = e.row, ps->col_val[p] = e.val;
  }
  for (int32_t i = m0; i < M; ++i) {
    const size_t k = size_t(i - m0);
    ps->rhs[i] = a.rowrhs[k];
    ps->sense[i] = a.rowsense[k];
    ps->row_status[i] = i;
  }
  ps->ncols = N, ps->nrows = M, ps->nnz = NZ;
  ps->col_cap = std::max(ps->col_cap, N), ps->row_cap = std::max(ps->row_cap, M);
  ps->nz_cap = std::max<int64_t>(ps->nz_cap, NZ);
  // Counts of entries above 1e-13, then the row-wise copy.
  for (int32_t i = 0; i < M; ++i) ps->row_len[i] = 0;
  for (int32_t j = 0; j < N; ++j) {
    int32_t c = 0;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
      if (std::fabs(ps->col_val[p]) > COUNT_TOL) ++c, ++ps->row_len[ps->row_ind[p]];
    ps->col_len[j] = ps->col_scratch[j] = c;
  }
  pre_transpose_sparse(M, N, ps->row_len, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, COUNT_TOL, ps->row_beg,
                       ps->row_end, ps->col_ind, ps->row_val, clock);
  pre_compute_row_activities(ps, clock);
  detclock_charge(clock, uint64_t(NZ) + uint64_t(N) + uint64_t(M) + uint64_t(oldnz));
  return 0;
}

// The definitions of the new columns into the record, for the crush of
// user points: each defining row solved for its column.
int record_definitions(presolvestate *ps, const appendix &a) {
  std::vector<std::vector<const newentry *>> byrow(a.rowrhs.size());
  for (const newentry &e : a.entries) byrow[size_t(e.row - a.nrows0)].push_back(&e);
  std::vector<const appendix::coldef *> order;
  for (const appendix::coldef &d : a.defs) order.push_back(&d);
  // Sorting by column index puts a definition after those it depends on, as a new column is
  // defined only from columns created before it. The values can then be computed in one forward
  // pass.
  std::sort(order.begin(), order.end(), [](auto *x, auto *y) { return x->col < y->col; });
  int64_t terms = 0;
  for (const appendix::coldef *d : order)
    terms += d->row >= 0 ? int64_t(byrow[size_t(d->row - a.nrows0)].size()) : int64_t(d->squares.size());
  pre_free_added_cols(&ps->added_cols);
  if (order.empty()) return 0;
  const int32_t n = int32_t(order.size());
  preaddedcols *out = mem_calloc_n<preaddedcols>(1);
  if (!out) return VNTERR_NO_MEMORY;
  ps->added_cols = out;
  if (!mem_alloc_into(&out->col, n) || !mem_alloc_into(&out->kind, n) || !mem_alloc_into(&out->rhs, n) ||
      !mem_alloc_into(&out->coef, n) || !mem_alloc_into(&out->beg, int64_t(n) + 1) ||
      !mem_alloc_into(&out->ind, terms) || !mem_alloc_into(&out->val, terms)) {
    pre_free_added_cols(&ps->added_cols);
    return VNTERR_NO_MEMORY;
  }
  int64_t p = 0;
  for (int32_t k = 0; k < n; ++k) {
    const appendix::coldef *d = order[size_t(k)];
    out->col[k] = d->col;
    out->beg[k] = p;
    // The epigraph column has no defining row. Its value is the sum of the squares of the listed
    // columns, stored with unit coefficients.
    if (d->row < 0) {
      out->kind[k] = 1, out->rhs[k] = 0, out->coef[k] = 1;
      for (int32_t c : d->squares) out->ind[p] = c, out->val[p++] = 1.0;
      continue;
    }
    out->kind[k] = 0;
    out->rhs[k] = a.rowrhs[size_t(d->row - a.nrows0)];
    out->coef[k] = 0;
    for (const newentry *e : byrow[size_t(d->row - a.nrows0)]) {
      // The defined column's own coefficient is kept apart, so its value is (rhs - sum val·x) /
      // coef. For 2x - y = 0 and x = 3, this gives (0 - 6) / -1 = 6.
      if (e->col == d->col)
        out->coef[k] += e->val;
      else
        out->ind[p] = e->col, out->val[p++] = e->val;
    }
  }
  out->beg[n] = p;
  out->count = n;
  return 0;
}

// The cone structure in one block.
int make_conestruct(presolvestate *ps, const appendix &a, int32_t nqc, bool record) {
  const int32_t N = ps->ncols, K = int32_t(a.coneconst.size());
  const int64_t L = int64_t(a.members.size());
  // Rounds a size up to a multiple of 16, for example 20 to 32, so that each array in the block
  // starts at a 16-byte offset.
  auto pad = [](int64_t b) { return (b + 15) / 16 * 16; };
  const int64_t qn = record ? int64_t(nqc) + 1 : 0;
  // The terms must match the take calls below in size. An array added to the structure needs both,
  // or the later arrays would run past the block.
  const int64_t bytes = pad(sizeof(conestruct)) + pad(8 * (int64_t(N) + 1)) + pad(4 * int64_t(N)) + pad(4 * L) +
                        pad(8 * int64_t(K)) + pad(N) + pad(8 * int64_t(N)) + pad(8 * qn) + pad(4 * (record ? L : 0));
  char *blk = static_cast<char *>(mem_calloc(size_t(bytes), 1));
  int32_t *src = static_cast<int32_t *>(mem_calloc(size_t(std::max(K, 1)), sizeof(int32_t)));
  if (!blk || !src) {
    mem_free(&blk), mem_free(&src);
    return VNTERR_NO_MEMORY;
  }
  char *p = blk;
  auto take = [&](int64_t b) {
    char *r = p;
    p += pad(b);
    return r;
  };
  auto *cs = reinterpret_cast<conestruct *>(take(sizeof(conestruct)));
  cs->ncones = K;
  cs->ncols = N;
  cs->colmemberbeg = reinterpret_cast<int64_t *>(take(8 * (int64_t(N) + 1)));
  cs->colmembercnt = reinterpret_cast<int32_t *>(take(4 * int64_t(N)));
  cs->membercone = reinterpret_cast<int32_t *>(take(4 * L));
  cs->coneconst = reinterpret_cast<double *>(take(8 * int64_t(K)));
  cs->colinmember = reinterpret_cast<unsigned char *>(take(N));
  cs->colbound = reinterpret_cast<double *>(take(8 * int64_t(N)));
  // Without recording, -1 marks that the per-copy member lists are absent.
  cs->nqc = -1;
  if (record) {
    cs->qcmemberbeg = reinterpret_cast<int64_t *>(take(8 * qn));
    cs->qcmembers = reinterpret_cast<int32_t *>(take(4 * L));
    cs->nqc = nqc;
    for (int32_t t = 0; t <= nqc; ++t) cs->qcmemberbeg[t] = a.qcbeg[size_t(t)];
    std::copy(a.members.begin(), a.members.end(), cs->qcmembers);
  }
  for (int32_t j = 0; j < N; ++j) cs->colbound[j] = INF;
  // Memberships per column in cone order, member order.
  for (int64_t e = 0; e < L; ++e) {
    const int32_t m = a.members[size_t(e)];
    cs->colmembercnt[m < 0 ? ~m : m]++;
  }
  cs->colmemberbeg[0] = 0;
  for (int32_t j = 0; j < N; ++j) cs->colmemberbeg[j + 1] = cs->colmemberbeg[j] + cs->colmembercnt[j];
  // Running write positions, one per column, copied so that colmemberbeg keeps the starts.
  std::vector<int64_t> fill(cs->colmemberbeg, cs->colmemberbeg + N);
  for (int32_t k = 0; k < K; ++k) {
    cs->coneconst[k] = a.coneconst[size_t(k)];
    src[k] = a.conesource[size_t(k)];
    for (int64_t e = a.conebeg[size_t(k)]; e < a.conebeg[size_t(k) + 1]; ++e) {
      const int32_t m = a.members[size_t(e)];
      if (m < 0) {
        // A head is stored as -(k + 1) rather than -k, so that the head of cone 0 differs from a
        // member of cone 0: -1 against 0.
        cs->membercone[fill[size_t(~m)]++] = -(k + 1);
      } else {
        cs->membercone[fill[size_t(m)]++] = k;
        if (record) cs->colinmember[m] = 1;
      }
    }
  }
  // The old structure is released only when the new one is complete, so an allocation failure
  // above leaves the record's previous cones in place.
  mem_free(&ps->cone_data);
  mem_free(&ps->cone_index);
  ps->cone_data = blk;
  ps->cone_index = src;
  return 0;
}

int build(vntenv *env, vntlp *lp, presolvestate *ps, coneconv *conv, int record) {
  appendix a;
  a.ncols0 = ps->ncols, a.nrows0 = ps->nrows;
  const int cone_sum_form = env->gen->CONE_SUM_FORM;
  a.qcbeg.push_back(0);
  for (int32_t t = 0; t < conv->qccnt; ++t) {
    const qconstr *q = conv->qccopy[t];
    const int kind = conv->qckind[t];
    // The objective's copy, if it is a cone, is the last one.
    const bool objcone = conv->hasobjcone && t == conv->qccnt - 1;
    if (kind == QCP_KIND_LINEAR) {
      const int32_t r = a.row(q->rhs, 'L');
      for (int32_t k = 0; k < q->linnzcnt; ++k) a.entry(r, q->linind[k], q->linval[k]);
    }
    // Kinds below the factored one give no cone, but the slice boundary is still pushed to keep
    // qcbeg in step with t.
    if (kind < QCP_KIND_FACTORED) {
      a.qcbeg.push_back(int64_t(a.members.size()));
      continue;
    }
    conebuild cb;
    if (int st = build_copy(env, lp, ps, record != 0, conv, t, a, cb)) return st;
    // The cone reads: sum of member squares - head^2 + constant <= 0. A right-hand side of 4
    // therefore gives the constant -4.
    double constant = -q->rhs;
    if (kind != QCP_KIND_STANDARD && q->linnzcnt > 0) {
      // t0 = (b - a'x + 1)/2 (head), t1 = (b - a'x - 1)/2.
      const int32_t r1 = a.row((q->rhs + 1) / 2), r2 = a.row(cone_sum_form == 1 ? q->rhs : 1.0);
      int32_t t0 = -1, t1 = -1;
      cb.add(a, true, 0.0, &t0);
      cb.add(a, false, -INF, &t1);
      a.defs.push_back({t0, r1, {}});
      a.defs.push_back({t1, r2, {}});
      for (int32_t k = 0; k < q->linnzcnt; ++k) {
        a.entry(r1, q->linind[k], 0.5 * q->linval[k]);
        if (cone_sum_form == 1) a.entry(r2, q->linind[k], q->linval[k]);
      }
      a.entry(r1, t0, 1.0);
      a.entry(r2, t0, 1.0);
      a.entry(r2, t1, cone_sum_form == 1 ? 1.0 : -1.0);
      // The right-hand side now sits in the new rows, so leaving it in the constant would count it
      // twice.
      constant = 0.0;
    }
    if (objcone) {
      // h = (t + 1)/2, m = (t - 1)/2 with the epigraph column t.
      const int32_t r1 = a.row(0.5), r2 = a.row(1.0);
      // The cost has the sign of the objective sense, so optimizing presses t down onto the sum of
      // squares. For t = 9, h = 5 and m = 4, and 25 - 16 = 9.
      const int32_t tc = a.column(0.0, ps->obj_sense < 0 ? -1.0 : 1.0);
      // The member list is copied before m joins the cone. Taken later, it would define t through
      // m, which itself depends on t.
      a.defs.push_back({tc, -1, cb.members});
      int32_t h = -1, m = -1;
      cb.add(a, true, 0.0, &h);
      cb.add(a, false, -INF, &m);
      a.defs.push_back({h, r1, {}});
      a.defs.push_back({m, r2, {}});
      a.entry(r1, tc, -0.5);
      a.entry(r1, h, 1.0);
      a.entry(r2, h, 1.0);
      a.entry(r2, m, -1.0);
      constant = 0.0;
    }
    // Every cone the barrier sees has at most one head, which is >= 0.
    if (cb.heads > 1 || (cb.head >= 0 && cb.head < a.ncols0 && ps->lb[cb.head] < -1e-10)) {
      if (const char *fmt = err_text(env, VNTERR_Q_NOT_POS_DEF)) {
        char name[300], line[VNTMESSAGEBUFSIZE];
        if (objcone)
          std::snprintf(name, sizeof name, "objective");
        else
          std::snprintf(name, sizeof name, "'%.255s'", qcp_get_name(env, lp, t));
        std::snprintf(line, sizeof line, fmt, name);
        msg_print(env->errch, "%s", line);
      }
      return -VNTERR_Q_NOT_POS_DEF;
    }
    close_cone(a, cb, constant, t);
    a.qcbeg.push_back(int64_t(a.members.size()));
  }
  detclock *clock = env_clock(env);
  if (int st = append_to_record(ps, a, clock)) return st;
  const int32_t dn = int32_t(a.collb.size()), dm = int32_t(a.rowrhs.size());
  if (ps->col_names &&
      !append_names(&ps->col_names, &ps->col_name_store, &ps->col_name_store_size, a.ncols0, dn, "QCV"))
    return VNTERR_NO_MEMORY;
  if (ps->row_names &&
      !append_names(&ps->row_names, &ps->row_name_store, &ps->row_name_store_size, a.nrows0, dm, "QCR"))
    return VNTERR_NO_MEMORY;
  ps->cols_added += dn;
  ps->rows_added += dm;
  if (int st = record_definitions(ps, a)) return st;
  return make_conestruct(ps, a, conv->qccnt, record != 0);
}

}  // namespace

// Keeps allocation failures of the vectors from leaving as exceptions: callers see the same error
// code as for a failed mem_ call.
int qcp_build_cones(vntenv *env, vntlp *lp, presolvestate *ps, coneconv *conv, int record_members) {
  try {
    return build(env, lp, ps, conv, record_members);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

// The record keeps ownership. A later successful build frees this block, so the pointer must be
// fetched again afterwards.
conestruct *qcp_cones_of(presolvestate *ps) {
  if (!ps || !ps->cone_data) return nullptr;
  return static_cast<conestruct *>(ps->cone_data);
}

int qcp_presolve_setup(vntenv *env, vntlp *lp, presolvestate *ps, int *changed) {
  *changed = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const int32_t nq = qcp_count(env, lp);
  const bool qobj = lp->qp && lp->qp->qmat && lp->qp->qmat->nqcols > 0;
  if (nq == 0 && !qobj) return 0;
  // The lowest bit of reduce decides whether the copies are made with substitution. The rewriting
  // over binary columns is asked for only together with it and when column types exist.
  const int substitute = (ps->reduce & 1) ? 1 : 0;
  const int binaryfix = substitute && d->ctype ? env->qp->QPMAKEPSDIND : 0;
  coneconv *conv = nullptr;
  // One slot more than the constraints when there is a quadratic objective.
  int st = qcp_create_coneconv(&conv, nq + (qobj ? 1 : 0), n);
  double *work = st == 0 ? static_cast<double *>(mem_calloc(size_t(std::max(n, 1)), sizeof(double))) : nullptr;
  if (st == 0 && !work) st = VNTERR_NO_MEMORY;
  for (int32_t t = 0; t < nq && st == 0; ++t)
    st = qcp_copy_constraint_le(lp, substitute, nullptr, nullptr, &conv->qccopy[t], t, work, env_clock(env));
  mem_free(&work);
  if (st == 0 && qobj)
    st = qcp_objective_constraint(lp, substitute, nullptr, nullptr, conv, conv->linshift, env_clock(env));
  if (st == 0) st = qcp_analyze_cones(env, lp, nullptr, nullptr, binaryfix, conv, changed);
  // The sums are formed in 64 bits and compared with the largest 32-bit index before the build,
  // which computes its new indices in 32 bits.
  if (st == 0 && (int64_t(ps->ncols) + conv->newcols > 2147483647 || int64_t(ps->nrows) + conv->newrows > 2147483647))
    st = VNTERR_LIMITS_TOO_BIG;
  // Member lists and reduction records are kept only when the record is not for a mixed integer
  // problem.
  if (st == 0) st = qcp_build_cones(env, lp, ps, conv, ps->mip ? 0 : 1);
  if (st == 0) {
    ps->obj_offset += conv->objshift;
    // The shifts gathered during conversion are added only after a successful build, and only to
    // the problem's own columns; the new ones already have their costs. ps->obj may have been
    // moved by the growth, so it is read from ps here.
    for (int32_t j = 0; j < n; ++j) ps->obj[j] += conv->linshift[j];
    // Converted quadratic records (the objective's included): the run
    // is not linear.
    ps->nqconstr = nq + (qobj ? 1 : 0);
  }
  qcp_free_coneconv(&conv, env_clock(env));
  return st;
}
