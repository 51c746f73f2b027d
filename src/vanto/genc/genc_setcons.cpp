// The set constraints: expressions tied to a column (kinds 13-17:
// membership, cardinality, weighted sum, smallest and largest weight) and
// relations (kinds 18-26: subset, domain, union, intersection, empty
// intersection, agreement on a common value, equality, inequality, and
// difference from a constant list), with their records, operations,
// linearisations and add entries.
//
// The linearisations run after the set variables' own (kind 12 comes first
// in every pass), so the element columns are known. Rows are built in
// growing buffers; a column named twice in one row (a relation between a
// set variable and itself) has its coefficients summed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util.h"
#include "genc/genc_linearize.h"
#include "genc/genc_setentry.h"
#include "genc/genc_setvar.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// ---- rows and columns of the linearisations -------------------------------------

struct rowbuf {
  // The two vectors run in parallel, with each column present at most once as long as entries come
  // through put.
  std::vector<int32_t> ind;
  std::vector<double> val;
  void put(int32_t j, double v) {
    // A linear search finds an earlier entry for the column. If a row subtracts a set variable
    // from itself, +1 and -1 meet here and leave a coefficient of 0, with the entry still in the
    // row.
    for (size_t q = 0; q < ind.size(); ++q)
      if (ind[q] == j) {
        val[q] += v;
        return;
      }
    ind.push_back(j);
    val.push_back(v);
  }
  void clear() {
    ind.clear();
    val.clear();
  }
};

// Carries the problem through one linearisation and adds up its work. The destructor charges that
// work, so early returns on errors are charged as well.
struct linctx {
  vntenv *env;
  vntlp *lp;
  uint64_t work = 1;
  int row(const rowbuf &b, char sense, double rhs) {
    work += b.ind.size() + 1;
    const int64_t beg[1] = {0};
    return genc_add_rows(env, lp, 1, int64_t(b.ind.size()), &rhs, &sense, beg, b.ind.data(), b.val.data(), nullptr);
  }
  int row1(int32_t j, double a, char sense, double rhs) {
    rowbuf b;
    b.put(j, a);
    return row(b, sense, rhs);
  }
  int row2(int32_t j, double a, int32_t k, double c, char sense, double rhs) {
    rowbuf b;
    b.put(j, a);
    b.put(k, c);
    return row(b, sense, rhs);
  }
  // A row without columns compares 0 with the right-hand side. Callers use it with a right-hand
  // side of 1, which no point satisfies, to state that the relation cannot hold.
  int empty_row(char sense, double rhs) { return row(rowbuf{}, sense, rhs); }
  // One new binary column; its index in *col.
  int binary(int32_t *col) {
    *col = prob_num_cols(lp);
    // The index was read from the column count before the column is added, as new columns go at
    // the end. It is written even when the addition fails, so callers must check the status first.
    const double lo = 0.0, up = 1.0;
    const char t = 'B';
    return genc_add_cols(env, lp, 1, nullptr, &lo, &up, &t, nullptr);
  }
  ~linctx() { env_charge(env, work); }
};

// ---- expressions tied to a column (kinds 13-17) ------------------------------------

void expr_free(void **data, detclock *) {
  if (!data || !*data) return;
  setexprrec *r = static_cast<setexprrec *>(*data);
  // The node for x owns a block of its own, which must go before the record that holds its
  // pointer. The weights need no call, being part of the record's block.
  genc_intlist_free(&r->ref);
  mem_free_raw(r);
  *data = nullptr;
}

setexprrec *expr_new(int kind, int32_t x, int32_t setvar, double e, int32_t k, const double *w) {
  // The comparison relies on the numbering of the kinds: the weighted sum, smallest and largest
  // weight are 15 to 17, above membership and cardinality. For the other two no weights are stored
  // and k becomes 0.
  const bool weighted = kind >= VNT_CON_SETVARSUM;
  const int32_t kk = weighted ? k : 0;
  uint64_t size = 0;
  if (!mem_sum_sizes(&size, {{sizeof(setexprrec), 1}, {sizeof(double), uint64_t(kk)}})) return nullptr;
  setexprrec *r = static_cast<setexprrec *>(mem_calloc(1, size_t(size)));
  if (!r) return nullptr;
  // The constrained column is kept in a node and not as a plain number, so that the common walks
  // over the constraint's lists can count and renumber it.
  if (genc_intlist_init(&r->ref, 1) || genc_intlist_set(&r->ref, 1, &x)) {
    genc_intlist_free(&r->ref);
    mem_free_raw(r);
    return nullptr;
  }
  r->kind = kind;
  r->setvar = setvar;
  r->e = e;
  r->k = kk;
  // The weights follow the record at its size rounded up to a multiple of 16; a record of 56 bytes
  // would put them at byte 64. The size computed above must leave room for this rounding.
  r->w = reinterpret_cast<double *>(reinterpret_cast<char *>(r) + (sizeof(setexprrec) + 15) / 16 * 16);
  if (kk > 0) std::memcpy(r->w, w, size_t(kk) * sizeof(double));
  return r;
}

int expr_enlist(gconstr *gc, void *data, detclock *) {
  setexprrec *r = static_cast<setexprrec *>(data);
  r->ref.mark = 0;
  // Linking the node at the head of collists makes x visible to the reference counts and to column
  // deletion. The record keeps ownership, so the list must not outlive it.
  r->ref.next = gc->collists;
  gc->collists = &r->ref;
  return 0;
}

int expr_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  const setexprrec *s = static_cast<const setexprrec *>(data);
  *out = expr_new(s->kind, s->ref.ind[0], s->setvar, s->e, s->k, s->w);
  env_charge(env, uint64_t(s->k) + 1);
  return *out ? 0 : VNTERR_NO_MEMORY;
}

// x = f(S) as rows (and, for the smallest and largest weight, indicator
// constraints and one binary per element).
int expr_linearize(vntenv *env, vntlp *lp, void *data) {
  const setexprrec *r = static_cast<const setexprrec *>(data);
  setvarrec *s = nullptr;
  // The lookup supplies the universe values and the binary column of each element, y_i = 1 meaning
  // that element i is in the set.
  if (int st = genc_setvar_lookup(env, lp, r->setvar, &s)) return st;
  linctx c{env, lp};
  const int32_t x = r->ref.ind[0], n = s->n;
  const int32_t *y = s->elemcol;
  c.work += uint64_t(n);
  rowbuf b;
  switch (r->kind) {
    case VNT_CON_SETVARMEMBER: {
      // The last element with value e decides.
      int32_t j = -1;
      for (int32_t i = 0; i < n; ++i)
        if (s->values[i] == r->e) j = i;
      // The row is x - y_j = 0, so x is 1 exactly when the element is in the set. A value outside
      // the universe cannot be a member, and x is fixed to 0.
      return j >= 0 ? c.row2(x, 1.0, y[j], -1.0, 'E', 0.0) : c.row1(x, 1.0, 'E', 0.0);
    }
    case VNT_CON_SETVARCARD:
      b.put(x, 1.0);
      // The row states x minus the sum of all y_j equals 0, so x is the number of chosen elements.
      // An empty universe leaves just x = 0.
      for (int32_t j = 0; j < n; ++j) b.put(y[j], -1.0);
      return c.row(b, 'E', 0.0);
    default: break;
  }
  // The weights are parallel to the universe: one per element.
  if (r->k != n) return VNTERR_BAD_ARGUMENT;
  if (r->kind == VNT_CON_SETVARSUM) {
    b.put(x, 1.0);
    // Subtracting from 0.0 turns a zero weight into plain 0, where a unary minus would give -0.
    for (int32_t j = 0; j < n; ++j) b.put(y[j], 0.0 - r->w[j]);
    return c.row(b, 'E', 0.0);
  }
  // Smallest (kind 16) or largest (kind 17) weight: y_i = 1 implies
  // x <= w_i (>= w_i); z_i = 1 only for an element of the set and then
  // x >= w_i (<= w_i); some z_i is 1 when the set is not empty. An empty
  // set leaves x >= m (x <= M), m and M the extreme weights.
  const bool minimum = r->kind == VNT_CON_SETVARMIN;
  const int32_t k = r->k;
  double bound = minimum ? 1e20 : -1e20;
  for (int32_t i = 0; i < k; ++i) bound = minimum ? std::min(bound, r->w[i]) : std::max(bound, r->w[i]);
  // The index must be read before the columns are added: z_i is then column base + i.
  const int32_t base = prob_num_cols(lp);
  if (k > 0) {
    std::vector<char> types(size_t(k), 'B');
    std::vector<double> lo(size_t(k), 0.0), up(size_t(k), 1.0);
    if (int st = genc_add_cols(env, lp, k, nullptr, lo.data(), up.data(), types.data(), nullptr)) return st;
  }
  const char side = minimum ? 'L' : 'G';
  const double one = 1.0;
  for (int32_t i = 0; i < k; ++i) {
    const double wi = r->w[i];
    if (int st = genc_add_indicator(env, lp, y[i], 0, 1, wi, side, &x, &one, VNT_INDICATOR_IF, nullptr)) return st;
    if (int st = c.row2(y[i], 1.0, base + i, -1.0, 'G', 0.0)) return st;
    // The row reads a z_i - x <= a - w_i for the minimum. With weights 3 and 5 the bound is 3, and
    // the second element gives 2 z - x <= -3: z = 1 forces x >= 5, z = 0 leaves x >= 3. For the
    // maximum the same row is used with the side reversed.
    const double a = wi - bound;
    if (int st = c.row2(base + i, a, x, -1.0, side, a - wi)) return st;
  }
  // The last row is k times the sum of z at least the sum of y. With two chosen elements of k = 2
  // it needs 2 times the sum to reach 2, so one z must be 1; with an empty set it asks for
  // nothing.
  for (int32_t i = 0; i < k; ++i) b.put(base + i, double(k));
  for (int32_t i = 0; i < k; ++i) b.put(y[i], -1.0);
  return c.row(b, 'G', 0.0);
}

const gconstrops g_setexpr_ops = {expr_free, expr_enlist, expr_copy, expr_linearize, nullptr, nullptr, nullptr};

// ---- relations (kinds 18-26) ---------------------------------------------------------

void rel_free(void **data, detclock *) {
  if (!data) return;
  // Values and record share one block and a relation has no column node, so a single free releases
  // everything.
  mem_free_raw(*data);
  *data = nullptr;
}

setrelrec *rel_new(int kind, int32_t s1, int32_t s2, int32_t s3, const int32_t *flags, int32_t n,
                   const double *values) {
  // Without values the stored length is forced to 0, so r->n always matches the array behind it.
  const int32_t nn = values ? n : 0;
  uint64_t size = 0;
  if (!mem_sum_sizes(&size, {{sizeof(setrelrec), 1}, {sizeof(double), uint64_t(nn)}})) return nullptr;
  setrelrec *r = static_cast<setrelrec *>(mem_calloc(1, size_t(size)));
  if (!r) return nullptr;
  r->kind = kind;
  r->s1 = s1;
  r->s2 = s2;
  r->s3 = s3;
  // A null flag array leaves all four switches at 0 from the zeroed allocation, which is how the
  // relations without switches arrive.
  if (flags) std::memcpy(r->flags, flags, sizeof r->flags);
  r->n = nn;
  r->values = reinterpret_cast<double *>(reinterpret_cast<char *>(r) + (sizeof(setrelrec) + 15) / 16 * 16);
  if (nn > 0) std::memcpy(r->values, values, size_t(nn) * sizeof(double));
  return r;
}

int rel_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  const setrelrec *s = static_cast<const setrelrec *>(data);
  *out = rel_new(s->kind, s->s1, s->s2, s->s3, s->flags, s->n, s->n > 0 ? s->values : nullptr);
  env_charge(env, uint64_t(s->n) + 1);
  return *out ? 0 : VNTERR_NO_MEMORY;
}

bool listed(const setrelrec *r, double v) {
  // Values are compared exactly, without tolerance, so 0.1 + 0.2 does not match a listed 0.3.
  for (int32_t i = 0; i < r->n; ++i)
    if (r->values[i] == v) return true;
  return false;
}

int rel_subset(linctx &c, const setrelrec *r, const setvarrec *a, const setvarrec *b) {
  for (int32_t j = 0; j < a->n; ++j) {
    const int32_t k = genc_setvar_find(b, a->values[j]);
    // For a shared value the row is -y_a + y_b >= 0: an element in the first set must be in the
    // second. A value the second universe lacks fixes the first set's element to 0.
    const int st = k >= 0 ? c.row2(a->elemcol[j], -1.0, b->elemcol[k], 1.0, 'G', 0.0)
                          : c.row1(a->elemcol[j], 1.0, 'E', 0.0);
    if (st) return st;
  }
  if (!r->flags[GENC_SETDOM_STRICT]) return 0;
  rowbuf row;
  // A strict subset needs at least one element more in b than in a. If both are the same variable,
  // all coefficients cancel and the row becomes 0 >= 1, which is right, as no set is a strict
  // subset of itself.
  for (int32_t k = 0; k < b->n; ++k) row.put(b->elemcol[k], 1.0);
  for (int32_t j = 0; j < a->n; ++j) row.put(a->elemcol[j], -1.0);
  return c.row(row, 'G', 1.0);
}

int rel_domain(linctx &c, const setrelrec *r, const setvarrec *s) {
  const bool within = r->flags[GENC_SETDOM_WITHIN] != 0, covers = r->flags[GENC_SETDOM_COVERS] != 0;
  const bool excludes = r->flags[GENC_SETDOM_EXCLUDES] != 0, strict = r->flags[GENC_SETDOM_STRICT] != 0;
  // A listed value missing from the universe can never be covered, so an unsatisfiable row 0 = 1
  // is added for it.
  if (covers)
    for (int32_t i = 0; i < r->n; ++i)
      if (genc_setvar_find(s, r->values[i]) < 0)
        if (int st = c.empty_row('E', 1.0)) return st;
  for (int32_t j = 0; j < s->n; ++j) {
    c.work += uint64_t(r->n);
    const int32_t y = s->elemcol[j];
    if (listed(r, s->values[j])) {
      if (covers)
        if (int st = c.row1(y, 1.0, 'E', 1.0)) return st;
      if (excludes)
        if (int st = c.row1(y, 1.0, 'E', 0.0)) return st;
    } else if (within) {
      // With the switch for staying within the list, an element whose value is not listed is fixed
      // out of the set.
      if (int st = c.row1(y, 1.0, 'E', 0.0)) return st;
    }
  }
  if (!strict || excludes) return 0;
  // n counts the listed values, repeated ones and those outside the
  // universe included.
  rowbuf all;
  // Strictness is stated by size. For the list {1, 2}, covering strictly asks for at least 3
  // chosen elements, and lying strictly within it for at most 1.
  for (int32_t j = 0; j < s->n; ++j) all.put(s->elemcol[j], 1.0);
  if (covers)
    if (int st = c.row(all, 'G', double(r->n) + 1)) return st;
  if (within)
    if (int st = c.row(all, 'L', double(r->n) - 1)) return st;
  return 0;
}

// Elements of b whose value a lacks are out of the set.
int fix_unmatched(linctx &c, const setvarrec *a, const setvarrec *b) {
  // The order of the arguments matters: a is the reference universe and the elements of b are
  // fixed. Calling it with the two exchanged would restrict the other set.
  for (int32_t k = 0; k < b->n; ++k)
    if (genc_setvar_find(a, b->values[k]) < 0)
      if (int st = c.row1(b->elemcol[k], 1.0, 'E', 0.0)) return st;
  return 0;
}

int rel_union(linctx &c, const setvarrec *a, const setvarrec *b, const setvarrec *d) {
  rowbuf row;
  for (int32_t j = 0; j < a->n; ++j) {
    const int32_t k = genc_setvar_find(b, a->values[j]), l = genc_setvar_find(d, a->values[j]);
    // y1 <= y2 + y3, and y1 >= each counterpart (2 y1 >= y2 + y3).
    for (double lead : {1.0, 2.0}) {
      // The first set is the union of the other two. With both counterparts in, 2 y1 >= 2 forces
      // y1 = 1; with one in, 2 y1 >= 1 does the same because y1 is binary; with none in, the first
      // row forces 0.
      row.clear();
      row.put(a->elemcol[j], lead);
      if (k >= 0) row.put(b->elemcol[k], -1.0);
      if (l >= 0) row.put(d->elemcol[l], -1.0);
      if (int st = c.row(row, lead == 1.0 ? 'L' : 'G', 0.0)) return st;
      // Without any counterpart the first row is y1 <= 0 and already settles the element, so the
      // second is skipped.
      if (k < 0 && l < 0) break;
    }
  }
  // A value that the union's universe lacks cannot be in either operand, or the union would have
  // to contain it.
  if (int st = fix_unmatched(c, a, b)) return st;
  return fix_unmatched(c, a, d);
}

int rel_intersection(linctx &c, const setvarrec *a, const setvarrec *b, const setvarrec *d) {
  rowbuf row;
  for (int32_t j = 0; j < a->n; ++j) {
    const int32_t k = genc_setvar_find(b, a->values[j]), l = genc_setvar_find(d, a->values[j]);
    // An element of the intersection needs its value in both operands; if either universe lacks
    // it, the element is fixed out.
    if (k < 0 || l < 0) {
      if (int st = c.row1(a->elemcol[j], 1.0, 'E', 0.0)) return st;
      continue;
    }
    for (double lead : {2.0, 1.0}) {
      row.clear();
      row.put(a->elemcol[j], lead);
      row.put(b->elemcol[k], -1.0);
      row.put(d->elemcol[l], -1.0);
      // The first row, 2 y1 - y2 - y3 <= 0, lets y1 be 1 only if both operands hold the value. The
      // second, y1 - y2 - y3 >= -1, forces y1 to 1 when both do, since 1 + 1 - 1 = 1.
      if (int st = c.row(row, lead == 2.0 ? 'L' : 'G', lead == 2.0 ? 0.0 : -1.0)) return st;
    }
  }
  for (int32_t k = 0; k < b->n; ++k) {
    const int32_t l = genc_setvar_find(d, b->values[k]);
    // A value both operands know but the first set does not may be in at most one of them, as
    // otherwise the intersection would hold a value that cannot be represented.
    if (l >= 0 && genc_setvar_find(a, b->values[k]) < 0)
      if (int st = c.row2(b->elemcol[k], 1.0, d->elemcol[l], 1.0, 'L', 1.0)) return st;
  }
  return 0;
}

// Kinds 22-25 over two set variables.
int rel_pair(linctx &c, int kind, const setvarrec *a, const setvarrec *b) {
  // Collects the witnesses over all elements; for two of the kinds a closing row demands that at
  // least one of them is 1.
  rowbuf final;
  if (kind == VNT_CON_SETVARINTERSECT && a->n == 0) return c.empty_row('G', 1.0);
  for (int32_t j = 0; j < a->n; ++j) {
    const int32_t k = genc_setvar_find(b, a->values[j]);
    // The column of the second set is -1 when the value has no counterpart. Each case tests k
    // before using y2, and a new case must do so too.
    const int32_t y1 = a->elemcol[j], y2 = k >= 0 ? b->elemcol[k] : -1;
    int st = 0;
    switch (kind) {
      case VNT_CON_SETVARNULLINTERSECT:
        // At most one of the two sets may hold a shared value. Values without a counterpart cannot
        // be common and need no row.
        if (k >= 0) st = c.row2(y1, 1.0, y2, 1.0, 'L', 1.0);
        break;
      case VNT_CON_SETVARINTERSECT: {
        // w = 1 only where both agree on membership.
        if (k < 0) break;
        int32_t w = -1;
        if ((st = c.binary(&w))) return st;
        rowbuf row;
        for (double sgn : {1.0, -1.0}) {
          row.clear();
          row.put(w, 1.0);
          row.put(y1, sgn);
          row.put(y2, -sgn);
          // The rows are w + y1 - y2 <= 1 and w - y1 + y2 <= 1. If just one set holds the element,
          // one of them reads w + 1 <= 1 and forces w to 0; with both in or both out, w may be 1.
          if ((st = c.row(row, 'L', 1.0))) return st;
        }
        final.put(w, 1.0);
        break;
      }
      case VNT_CON_SETVAREQ: st = k >= 0 ? c.row2(y1, 1.0, y2, -1.0, 'E', 0.0) : c.row1(y1, 1.0, 'E', 0.0); break;
      case VNT_CON_SETVARNEQ: {
        // w = 1 only where exactly one of the two holds the element.
        if (k < 0) {
          // A value the other set cannot hold is a difference by itself once chosen, so y1 serves
          // as the witness without a new column.
          final.put(y1, 1.0);
          break;
        }
        int32_t w = -1;
        if ((st = c.binary(&w))) return st;
        rowbuf row;
        row.put(w, 1.0);
        row.put(y1, 1.0);
        row.put(y2, 1.0);
        // This row gives w <= 2 - y1 - y2 and the next gives w <= y1 + y2. Both in yields w <= 0,
        // both out yields w <= 0, and exactly one in yields w <= 1. A set compared with itself
        // leaves every w at 0, so the closing row cannot hold.
        if ((st = c.row(row, 'L', 2.0))) return st;
        row.clear();
        row.put(w, -1.0);
        row.put(y1, 1.0);
        row.put(y2, 1.0);
        if ((st = c.row(row, 'G', 0.0))) return st;
        final.put(w, 1.0);
        break;
      }
      default: break;
    }
    if (st) return st;
  }
  switch (kind) {
    case VNT_CON_SETVARINTERSECT: return c.row(final, 'G', 1.0);
    // The loop has tied or fixed the elements of a; those of b without a counterpart remain and
    // must be out for the sets to be equal.
    case VNT_CON_SETVAREQ: return fix_unmatched(c, a, b);
    case VNT_CON_SETVARNEQ:
      for (int32_t k = 0; k < b->n; ++k)
        if (genc_setvar_find(a, b->values[k]) < 0) final.put(b->elemcol[k], 1.0);
      return c.row(final, 'G', 1.0);
    default: return 0;
  }
}

// S differs from the list C: some element whose value is listed is out, or
// some element whose value is not listed is in. A listed value that no
// element has already makes S differ: nothing to add.
int rel_neqcst(linctx &c, const setrelrec *r, const setvarrec *s) {
  for (int32_t i = 0; i < r->n; ++i)
    if (genc_setvar_find(s, r->values[i]) < 0) return 0;
  rowbuf final;
  for (int32_t j = 0; j < s->n; ++j) {
    c.work += uint64_t(r->n);
    if (!listed(r, s->values[j])) {
      final.put(s->elemcol[j], 1.0);
      continue;
    }
    int32_t w = -1;
    if (int st = c.binary(&w)) return st;
    // The row w + y = 1 makes w the complement of y, so w is 1 exactly when a listed element is
    // left out.
    if (int st = c.row2(w, 1.0, s->elemcol[j], 1.0, 'E', 1.0)) return st;
    final.put(w, 1.0);
  }
  // With universe {1, 2, 3} and list {1, 2} the row is w1 + w2 + y3 >= 1. It fails just for the
  // choice {1, 2}, where both w and y3 are 0.
  return c.row(final, 'G', 1.0);
}

int rel_linearize(vntenv *env, vntlp *lp, void *data) {
  const setrelrec *r = static_cast<const setrelrec *>(data);
  const int kind = r->kind;
  const bool one = kind == VNT_CON_SETVARDOMAIN || kind == VNT_CON_SETVARNEQCST;
  const bool three = kind == VNT_CON_SETVARUNION || kind == VNT_CON_SETVARINTERSECTION;
  setvarrec *a = nullptr, *b = nullptr, *d = nullptr;
  // All set variables are looked up before the first row or column is added, so a failed lookup
  // adds nothing to the problem. Pointers of operands the kind does not use stay null.
  if (int st = genc_setvar_lookup(env, lp, r->s1, &a)) return st;
  if (!one)
    if (int st = genc_setvar_lookup(env, lp, r->s2, &b)) return st;
  if (three)
    if (int st = genc_setvar_lookup(env, lp, r->s3, &d)) return st;
  linctx c{env, lp};
  // The factors are widened before the product, which estimates the value searches between the
  // universes and could exceed 32 bits.
  c.work += uint64_t(a->n) * uint64_t((b ? b->n : 0) + (d ? d->n : 0) + 1);
  switch (kind) {
    case VNT_CON_SETVARSUBSET: return rel_subset(c, r, a, b);
    case VNT_CON_SETVARDOMAIN: return rel_domain(c, r, a);
    case VNT_CON_SETVARUNION: return rel_union(c, a, b, d);
    case VNT_CON_SETVARINTERSECTION: return rel_intersection(c, a, b, d);
    case VNT_CON_SETVARNEQCST: return rel_neqcst(c, r, a);
    // The remaining kinds, 22 to 25, share one routine because they all pair the elements of two
    // universes.
    default: return rel_pair(c, kind, a, b);
  }
}

// Relations name set variables by index and hold no column node, so the slot that would link one
// to the constraint is null.
const gconstrops g_setrel_ops = {rel_free, nullptr, rel_copy, rel_linearize, nullptr, nullptr, nullptr};

// ---- entries ------------------------------------------------------------------------------

int expr_entry(const char *fname, VNTCENVptr env, VNTLPptr lp, int kind, int x, int setvar, double e, int k,
               const double *w, const char *name) {
  // The function name travels from the public entry down to the index check, so that a message can
  // name the routine the user called.
  return genc_set_entry(env, lp, name, [&](vntenv *en, const char *utf) {
    return genc_setexpr_add(en, lp, fname, kind, x, setvar, e, k, w, utf);
  });
}

int rel_entry(const char *fname, VNTCENVptr env, VNTLPptr lp, int kind, int s1, int s2, int s3, const int32_t *flags,
              int n, const double *values, const char *name) {
  return genc_set_entry(env, lp, name, [&](vntenv *en, const char *utf) {
    return genc_setrel_add(en, lp, fname, kind, s1, s2, s3, flags, n, values, utf);
  });
}

}  // namespace

const gconstrops *genc_setexpr_ops() { return &g_setexpr_ops; }
const gconstrops *genc_setrel_ops() { return &g_setrel_ops; }

namespace {

// A set-variable index names a set variable of the problem when the
// constraint is added: 1200, after the range line that names the index.
int check_setvar(vntenv *env, vntlp *lp, const char *fname, int32_t s) {
  // The number of set variables is taken at each call, so a set variable has to be added before a
  // constraint can refer to it.
  const int32_t count = genc_count_of_kind(lp, genc_table_of(lp), VNT_CON_SETVAR);
  return util_check_range(env, fname, s, s, 0, count) ? VNTERR_INDEX_RANGE : 0;
}

}  // namespace

int genc_setexpr_add(vntenv *env, vntlp *lp, const char *fname, int kind, int32_t x, int32_t setvar, double e,
                     int32_t k, const double *w, const char *name) {
  const bool weighted = kind >= VNT_CON_SETVARSUM;
  if (weighted && k < 0) return VNTERR_BAD_ARGUMENT;
  // The pointer is tested before the values are read; with k = 0 a null array is accepted. All
  // checks come before the allocation, so a rejected call has nothing to undo.
  if (weighted && k > 0 && !w) return VNTERR_NULL_POINTER;
  if (int st = prob_check_index_range(env, 'c', prob_num_cols(lp), 1, &x)) return st;
  if (int st = check_setvar(env, lp, fname, setvar)) return st;
  // Weights and the member value are finite numbers whatever the data check
  // says, like the set variables' values.
  if (int st = prob_check_doubles(env, 1, &e)) return st;
  if (weighted)
    if (int st = prob_check_doubles(env, k, w)) return st;
  setexprrec *r = expr_new(kind, x, setvar, e, k, w);
  if (!r) return VNTERR_NO_MEMORY;
  const int st = genc_add(env, lp, r, kind, name);
  // After a failed add the record still belongs to this function, and its node block must be freed
  // with it. After success the record must not be touched here any more.
  if (st) {
    void *p = r;
    expr_free(&p, nullptr);
  }
  return st;
}

int genc_setrel_add(vntenv *env, vntlp *lp, const char *fname, int kind, int32_t s1, int32_t s2, int32_t s3,
                    const int32_t flags[4], int32_t n, const double *values, const char *name) {
  const bool one = kind == VNT_CON_SETVARDOMAIN || kind == VNT_CON_SETVARNEQCST;
  const bool three = kind == VNT_CON_SETVARUNION || kind == VNT_CON_SETVARINTERSECTION;
  const int32_t sets[] = {s1, s2, s3};
  // One, two or three indices are checked according to the kind. The entries pass -1 for operands
  // they do not have, which would otherwise be rejected.
  for (int i = 0; i < (one ? 1 : three ? 3 : 2); ++i)
    if (int st = check_setvar(env, lp, fname, sets[i])) return st;
  if (n < 0) return VNTERR_BAD_ARGUMENT;
  if (n > 0 && !values) return VNTERR_NULL_POINTER;
  // The switches are 0 or 1; the values finite numbers.
  for (int i = 0; flags && i < 4; ++i)
    if (flags[i] != 0 && flags[i] != 1) return VNTERR_BAD_ARGUMENT;
  if (int st = prob_check_doubles(env, n, values)) return st;
  setrelrec *r = rel_new(kind, s1, s2, s3, flags, n, values);
  if (!r) return VNTERR_NO_MEMORY;
  const int st = genc_add(env, lp, r, kind, name);
  // A plain free is enough, in contrast to the expressions, since a relation record owns no
  // separate node block.
  if (st) mem_free_raw(r);
  return st;
}

extern "C" {

int VNTEaddsetvarmember(VNTCENVptr env, VNTLPptr lp, int x, int setvar, double e, const char *name_str) {
  return expr_entry(__func__, env, lp, VNT_CON_SETVARMEMBER, x, setvar, e, 0, nullptr, name_str);
}
int VNTEaddsetvarcard(VNTCENVptr env, VNTLPptr lp, int x, int setvar, const char *name_str) {
  // The member value has no meaning for this kind; 0.0 passes the check for finite numbers, which
  // is made for all kinds.
  return expr_entry(__func__, env, lp, VNT_CON_SETVARCARD, x, setvar, 0.0, 0, nullptr, name_str);
}
int VNTEaddsetvarsum(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k, const double *weights,
                     const char *name_str) {
  return expr_entry(__func__, env, lp, VNT_CON_SETVARSUM, x, setvar, 0.0, k, weights, name_str);
}
int VNTEaddsetvarmin(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k, const double *weights,
                     const char *name_str) {
  return expr_entry(__func__, env, lp, VNT_CON_SETVARMIN, x, setvar, 0.0, k, weights, name_str);
}
int VNTEaddsetvarmax(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k, const double *weights,
                     const char *name_str) {
  return expr_entry(__func__, env, lp, VNT_CON_SETVARMAX, x, setvar, 0.0, k, weights, name_str);
}

int VNTEaddsetvarsubset(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int strict, const char *name_str) {
  // The strict switch stands last, as in the domain entry below, because rel_subset and rel_domain
  // read the same flag positions.
  const int32_t flags[4] = {0, 0, 0, strict};
  return rel_entry(__func__, env, lp, VNT_CON_SETVARSUBSET, s1, s2, -1, flags, 0, nullptr, name_str);
}
int VNTEaddsetvardomain(VNTCENVptr env, VNTLPptr lp, int s, int n, const double *values, int within, int covers,
                        int excludes, int strict, const char *name_str) {
  const int32_t flags[4] = {within, covers, excludes, strict};
  return rel_entry(__func__, env, lp, VNT_CON_SETVARDOMAIN, s, -1, -1, flags, n, values, name_str);
}
int VNTEaddsetvarunion(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int s3, const char *name_str) {
  // The first index is the result and the other two are the operands; the intersection entry uses
  // the same order.
  return rel_entry(__func__, env, lp, VNT_CON_SETVARUNION, s1, s2, s3, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvarintersection(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int s3, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVARINTERSECTION, s1, s2, s3, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvarnullintersect(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVARNULLINTERSECT, s1, s2, -1, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvarintersect(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVARINTERSECT, s1, s2, -1, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvareq(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVAREQ, s1, s2, -1, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvarneq(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVARNEQ, s1, s2, -1, nullptr, 0, nullptr, name_str);
}
int VNTEaddsetvarneqcst(VNTCENVptr env, VNTLPptr lp, int s, int n, const double *values, const char *name_str) {
  return rel_entry(__func__, env, lp, VNT_CON_SETVARNEQCST, s, -1, -1, nullptr, n, values, name_str);
}

}  // extern "C"
