// Set variables and set constraints: the entries and their argument
// errors, the linearisations' edge cases, an exhaustive check that the
// linearisation of every kind 12-26 admits exactly the assignments that
// satisfy the relation, and small set models solved by VNTmipopt against
// enumeration.
//
// The relations are stated element by element, as the library defines
// them: equal values are distinct elements, and the counterpart of an
// element in another set variable is the first element there with an equal
// value (a later repeat of a value is no counterpart). Kind 23 asks for
// agreement on the membership of one common value (both out counts), and
// the strict cardinality rows of kind 19 count every listed value,
// repeated ones and those outside the universe included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "genc/genc_setvar.h"
#include "genc_lin_fixture.h"
#include "vanto/vanto.h"

namespace {

// ---- a constraint of the tests and its relation -------------------------------

struct tcons {
  explicit tcons(int k = 0) : kind(k) {}
  int kind;
  int s[3] = {0, 0, 0};
  double e = 0;
  std::vector<double> w;     // kinds 15-17
  std::vector<double> vals;  // kinds 19, 26
  int flags[4] = {0, 0, 0, 0};
  int x = 0;                 // kinds 13-17
};

struct tset {
  std::vector<double> u;
  std::vector<double> req;
};

using assignment = std::vector<std::vector<int>>;  // per set variable, per element

int first_equal(const tset &b, double v) {
  for (size_t k = 0; k < b.u.size(); ++k)
    if (b.u[k] == v) return int(k);
  return -1;
}
bool in_list(const std::vector<double> &l, double v) { return std::find(l.begin(), l.end(), v) != l.end(); }
int count(const std::vector<int> &y) { return int(std::count(y.begin(), y.end(), 1)); }

// The set variable holds its required values.
bool holds_required(const tset &s, const std::vector<int> &y) {
  for (double r : s.req) {
    const int j = first_equal(s, r);
    if (j < 0 || !y[size_t(j)]) return false;
  }
  return true;
}

// Whether the element of value v of set b (its counterpart) is in.
bool has(const tset &b, const std::vector<int> &y, double v) {
  const int k = first_equal(b, v);
  return k >= 0 && y[size_t(k)];
}

// Elements of b whose value a lacks are all out.
bool rest_out(const tset &a, const tset &b, const std::vector<int> &yb) {
  for (size_t k = 0; k < b.u.size(); ++k)
    if (first_equal(a, b.u[k]) < 0 && yb[k]) return false;
  return true;
}

bool relation(const tcons &c, const std::vector<tset> &sets, const assignment &y) {
  const tset &A = sets[size_t(c.s[0])];
  const std::vector<int> &ya = y[size_t(c.s[0])];
  const tset &B = sets[size_t(c.s[1])];
  const std::vector<int> &yb = y[size_t(c.s[1])];
  const tset &C = sets[size_t(c.s[2])];
  const std::vector<int> &yc = y[size_t(c.s[2])];
  switch (c.kind) {
    case VNT_CON_SETVARSUBSET:
      for (size_t j = 0; j < A.u.size(); ++j)
        if (ya[j] && !has(B, yb, A.u[j])) return false;
      return !c.flags[3] || count(yb) > count(ya);
    case VNT_CON_SETVARDOMAIN: {
      const bool within = c.flags[0], covers = c.flags[1], excludes = c.flags[2], strict = c.flags[3];
      if (covers)
        for (double d : c.vals)
          if (first_equal(A, d) < 0) return false;
      for (size_t j = 0; j < A.u.size(); ++j) {
        const bool l = in_list(c.vals, A.u[j]);
        if (l && covers && !ya[j]) return false;
        if (l && excludes && ya[j]) return false;
        if (!l && within && ya[j]) return false;
      }
      const int n = int(c.vals.size());
      if (strict && !excludes) {
        if (covers && count(ya) < n + 1) return false;
        if (within && count(ya) > n - 1) return false;
      }
      return true;
    }
    case VNT_CON_SETVARUNION:
      for (size_t j = 0; j < A.u.size(); ++j)
        if (bool(ya[j]) != (has(B, yb, A.u[j]) || has(C, yc, A.u[j]))) return false;
      return rest_out(A, B, yb) && rest_out(A, C, yc);
    case VNT_CON_SETVARINTERSECTION:
      for (size_t j = 0; j < A.u.size(); ++j)
        if (bool(ya[j]) != (has(B, yb, A.u[j]) && has(C, yc, A.u[j]))) return false;
      // A value common to S2 and S3 that S1 cannot hold is in at most one.
      for (size_t k = 0; k < B.u.size(); ++k)
        if (first_equal(A, B.u[k]) < 0 && yb[k] && has(C, yc, B.u[k])) return false;
      return true;
    case VNT_CON_SETVARNULLINTERSECT:
      for (size_t j = 0; j < A.u.size(); ++j)
        if (ya[j] && has(B, yb, A.u[j])) return false;
      return true;
    case VNT_CON_SETVARINTERSECT:
      for (size_t j = 0; j < A.u.size(); ++j)
        if (first_equal(B, A.u[j]) >= 0 && bool(ya[j]) == has(B, yb, A.u[j])) return true;
      return false;
    case VNT_CON_SETVAREQ:
    case VNT_CON_SETVARNEQ: {
      bool eq = rest_out(A, B, yb);
      for (size_t j = 0; j < A.u.size(); ++j)
        if (bool(ya[j]) != has(B, yb, A.u[j])) eq = false;
      return c.kind == VNT_CON_SETVAREQ ? eq : !eq;
    }
    case VNT_CON_SETVARNEQCST: {
      // S equals C when C holds no value outside the universe and exactly
      // the elements with a listed value are in.
      for (double v : c.vals)
        if (first_equal(A, v) < 0) return true;
      for (size_t j = 0; j < A.u.size(); ++j)
        if (bool(ya[j]) != in_list(c.vals, A.u[j])) return true;
      return false;
    }
    default:
      return true;
  }
}

// The values x may take for kinds 13-17 at an assignment: [lo, hi].
std::pair<double, double> xrange(const tcons &c, const std::vector<tset> &sets, const assignment &y) {
  const tset &A = sets[size_t(c.s[0])];
  const std::vector<int> &ya = y[size_t(c.s[0])];
  auto point = [](double v) { return std::make_pair(v, v); };
  switch (c.kind) {
    case VNT_CON_SETVARMEMBER: {
      int j = -1;
      for (size_t i = 0; i < A.u.size(); ++i)
        if (A.u[i] == c.e) j = int(i);
      return point(j >= 0 ? ya[size_t(j)] : 0);
    }
    case VNT_CON_SETVARCARD:
      return point(count(ya));
    case VNT_CON_SETVARSUM: {
      double v = 0;
      for (size_t j = 0; j < A.u.size(); ++j) v += ya[j] * c.w[j];
      return point(v);
    }
    default: {
      const bool minimum = c.kind == VNT_CON_SETVARMIN;
      const double dir = minimum ? 1 : -1;
      double ext = dir * 1e20, all = dir * 1e20;
      for (size_t j = 0; j < c.w.size(); ++j) {
        if (dir * c.w[j] < dir * all) all = c.w[j];
        if (ya[j] && dir * c.w[j] < dir * ext) ext = c.w[j];
      }
      if (count(ya) > 0) return point(ext);
      // Without weights nothing bounds x.
      if (c.w.empty()) return std::make_pair(-1e20, 1e20);
      return minimum ? std::make_pair(all, 1e20) : std::make_pair(-1e20, all);
    }
  }
}

bool is_expr(int kind) { return kind >= VNT_CON_SETVARMEMBER && kind <= VNT_CON_SETVARMAX; }

int add_cons(VNTENVptr env, VNTLPptr lp, const tcons &c) {
  const int k = int(c.w.size()), n = int(c.vals.size());
  switch (c.kind) {
    case VNT_CON_SETVARMEMBER: return VNTEaddsetvarmember(env, lp, c.x, c.s[0], c.e, nullptr);
    case VNT_CON_SETVARCARD: return VNTEaddsetvarcard(env, lp, c.x, c.s[0], nullptr);
    case VNT_CON_SETVARSUM: return VNTEaddsetvarsum(env, lp, c.x, c.s[0], k, c.w.data(), nullptr);
    case VNT_CON_SETVARMIN: return VNTEaddsetvarmin(env, lp, c.x, c.s[0], k, c.w.data(), nullptr);
    case VNT_CON_SETVARMAX: return VNTEaddsetvarmax(env, lp, c.x, c.s[0], k, c.w.data(), nullptr);
    case VNT_CON_SETVARSUBSET: return VNTEaddsetvarsubset(env, lp, c.s[0], c.s[1], c.flags[3], nullptr);
    case VNT_CON_SETVARDOMAIN:
      return VNTEaddsetvardomain(env, lp, c.s[0], n, c.vals.data(), c.flags[0], c.flags[1], c.flags[2],
                                 c.flags[3], nullptr);
    case VNT_CON_SETVARUNION: return VNTEaddsetvarunion(env, lp, c.s[0], c.s[1], c.s[2], nullptr);
    case VNT_CON_SETVARINTERSECTION: return VNTEaddsetvarintersection(env, lp, c.s[0], c.s[1], c.s[2], nullptr);
    case VNT_CON_SETVARNULLINTERSECT: return VNTEaddsetvarnullintersect(env, lp, c.s[0], c.s[1], nullptr);
    case VNT_CON_SETVARINTERSECT: return VNTEaddsetvarintersect(env, lp, c.s[0], c.s[1], nullptr);
    case VNT_CON_SETVAREQ: return VNTEaddsetvareq(env, lp, c.s[0], c.s[1], nullptr);
    case VNT_CON_SETVARNEQ: return VNTEaddsetvarneq(env, lp, c.s[0], c.s[1], nullptr);
    case VNT_CON_SETVARNEQCST: return VNTEaddsetvarneqcst(env, lp, c.s[0], n, c.vals.data(), nullptr);
    default: return -1;
  }
}

int add_set(VNTENVptr env, VNTLPptr lp, const tset &s) {
  return VNTEaddsetvar(env, lp, int(s.u.size()), s.u.data(), int(s.req.size()), s.req.data(), nullptr);
}

std::string text(const std::vector<double> &v) {
  std::string s = "{";
  for (double d : v) s += std::to_string(int(d)) + (&d == &v.back() ? "" : ",");
  return s + "}";
}

class SetVar : public GencLin {
 protected:
  // Element columns of set variable i in the linearised copy.
  std::vector<int32_t> elements(int i) {
    const setvarrec *r =
        static_cast<const setvarrec *>(lin->lpdata->gconstrs->entries[VNT_CON_SETVAR].records[i]->data);
    return std::vector<int32_t>(r->elemcol, r->elemcol + r->n);
  }
  int nsets() { return VNTEgetnumgconstrs(env, lp, VNT_CON_SETVAR); }
};

// ---- entries ----------------------------------------------------------------------

TEST_F(SetVar, EntriesAndTheirErrors) {
  make(1);
  const double u[3] = {3, 1, 3}, req[1] = {3};
  ASSERT_EQ(VNTEaddsetvar(env, lp, 3, u, 1, req, "S"), 0);
  EXPECT_EQ(nsets(), 1);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  // Results: -1 for a universe value (nothing writes element results), 0
  // outside; values compared as doubles (3 matches 3.0, 2 matches nothing).
  const int q[3] = {3, 2, 1};
  int res[3] = {9, 9, 9};
  ASSERT_EQ(VNTEgetsetvarvalues(env, lp, 0, 3, q, res), 0);
  EXPECT_EQ(res[0], -1);
  EXPECT_EQ(res[1], 0);
  EXPECT_EQ(res[2], -1);
  struct errcase {
    const char *what;
    int got, want;
  };
  const errcase cases[] = {
      {"negative universe size", VNTEaddsetvar(env, lp, -1, u, 0, nullptr, nullptr), VNTERR_BAD_ARGUMENT},
      {"null universe", VNTEaddsetvar(env, lp, 2, nullptr, 0, nullptr, nullptr), VNTERR_NULL_POINTER},
      {"null required values", VNTEaddsetvar(env, lp, 1, u, 1, nullptr, nullptr), VNTERR_NULL_POINTER},
      {"no problem", VNTEaddsetvar(env, nullptr, 1, u, 0, nullptr, nullptr), VNTERR_NO_PROBLEM},
      {"no environment", VNTEaddsetvar(nullptr, lp, 1, u, 0, nullptr, nullptr), VNTERR_NO_ENVIRONMENT},
      {"change of index = count", VNTEchgsetvar(env, lp, 1, 1, u, 0, nullptr), VNTERR_INDEX_RANGE},
      {"change of index -1", VNTEchgsetvar(env, lp, -1, 1, u, 0, nullptr), VNTERR_INDEX_RANGE},
      {"query of index = count", VNTEgetsetvarvalues(env, lp, 1, 1, q, res), VNTERR_INDEX_RANGE},
      {"query without results", VNTEgetsetvarvalues(env, lp, 0, 1, q, nullptr), VNTERR_NULL_POINTER},
      {"x outside the columns", VNTEaddsetvarcard(env, lp, 1, 0, nullptr), VNTERR_COL_INDEX_RANGE},
      {"negative weight count", VNTEaddsetvarsum(env, lp, 0, 0, -1, u, nullptr), VNTERR_BAD_ARGUMENT},
      {"null weights", VNTEaddsetvarmax(env, lp, 0, 0, 2, nullptr, nullptr), VNTERR_NULL_POINTER},
      {"null list", VNTEaddsetvarneqcst(env, lp, 0, 2, nullptr, nullptr), VNTERR_NULL_POINTER},
      {"negative list length", VNTEaddsetvardomain(env, lp, 0, -1, u, 1, 0, 0, 0, nullptr), VNTERR_BAD_ARGUMENT},
      // Set-variable indices that name none, in each place they are read.
      {"member of set variable -1", VNTEaddsetvarmember(env, lp, 0, -1, 1, nullptr), VNTERR_INDEX_RANGE},
      {"domain of set variable = count", VNTEaddsetvardomain(env, lp, 1, 1, u, 1, 0, 0, 0, nullptr),
       VNTERR_INDEX_RANGE},
      {"subset with S1 = count", VNTEaddsetvarsubset(env, lp, 1, 0, 0, nullptr), VNTERR_INDEX_RANGE},
      {"equality with S2 = count", VNTEaddsetvareq(env, lp, 0, 1, nullptr), VNTERR_INDEX_RANGE},
      {"union with S3 -1", VNTEaddsetvarunion(env, lp, 0, 0, -1, nullptr), VNTERR_INDEX_RANGE},
      {"intersection with S3 = count", VNTEaddsetvarintersection(env, lp, 0, 0, 1, nullptr), VNTERR_INDEX_RANGE},
      {"difference from a list, S = -1", VNTEaddsetvarneqcst(env, lp, -1, 1, u, nullptr), VNTERR_INDEX_RANGE},
  };
  for (const errcase &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(nsets(), 1);
  for (int kind = VNT_CON_SETVARMEMBER; kind <= VNT_CON_SETVARNEQCST; ++kind)
    EXPECT_EQ(VNTEgetnumgconstrs(env, lp, kind), 0) << kind;
  // The universe after a failed change is the one before.
  ASSERT_EQ(linearize(), 0);
  EXPECT_EQ(ncols(), 4);

  // A successful change keeps the name and resets the element columns; a
  // copy of a linearised set variable starts with element columns 0.
  const setvarrec *lr =
      static_cast<const setvarrec *>(lin->lpdata->gconstrs->entries[VNT_CON_SETVAR].records[0]->data);
  EXPECT_EQ(lr->elemcol[2], 3);
  VNTLPptr copy = VNTcloneprob(env, lin, nullptr);
  ASSERT_NE(copy, nullptr);
  const setvarrec *cr =
      static_cast<const setvarrec *>(copy->lpdata->gconstrs->entries[VNT_CON_SETVAR].records[0]->data);
  EXPECT_EQ(cr->elemcol[2], 0);
  EXPECT_EQ(cr->result[2], -1);
  VNTfreeprob(env, &copy);
  const double u2[2] = {5, 6};
  ASSERT_EQ(VNTEchgsetvar(env, lin, 0, 2, u2, 0, nullptr), 0);
  lr = static_cast<const setvarrec *>(lin->lpdata->gconstrs->entries[VNT_CON_SETVAR].records[0]->data);
  EXPECT_EQ(lr->n, 2);
  EXPECT_EQ(lr->elemcol[0], 0);
  EXPECT_STREQ(genc_get_name(env, lin, VNT_CON_SETVAR, 0), "S");
}

// A set constraint naming a set variable that does not exist is refused
// when it is added (1200, after the range line naming the index); one whose
// set variable is deleted later is refused with 1200 when it is linearised,
// and VNTmipopt reports the same. Deleting set variables renumbers them.
TEST_F(SetVar, UnknownSetVariable) {
  make(1);
  EXPECT_EQ(VNTEaddsetvarcard(env, lp, 0, 0, nullptr), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_SETVARCARD), 0);
  const double u1[1] = {1}, u2[2] = {1, 2};
  ASSERT_EQ(VNTEaddsetvar(env, lp, 1, u1, 0, nullptr, nullptr), 0);
  ASSERT_EQ(VNTEaddsetvar(env, lp, 2, u2, 0, nullptr, nullptr), 0);
  ASSERT_EQ(VNTEaddsetvarcard(env, lp, 0, 0, nullptr), 0);
  ASSERT_EQ(linearize(), 0);
  EXPECT_EQ(row_text(0), "1*c0 -1*c1 E 0");
  prob_free(env, &lin);
  // Deleting a set variable moves the later ones down: the constraint
  // names whichever set variable holds its index.
  ASSERT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_SETVAR, 0, 0), 0);
  ASSERT_EQ(linearize(), 0);
  EXPECT_EQ(row_text(0), "1*c0 -1*c1 -1*c2 E 0");
  prob_free(env, &lin);
  ASSERT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_SETVAR, 0, 0), 0);
  EXPECT_EQ(linearize(), VNTERR_INDEX_RANGE);
  prob_free(env, &lin);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetnumcols(env, lp), 1);
  // Weights are one per universe element: a count that differs from the
  // universe size is refused when the constraint is linearised.
  VNTfreeprob(env, &lp);
  for (int kind : {VNT_CON_SETVARSUM, VNT_CON_SETVARMIN, VNT_CON_SETVARMAX}) {
    SCOPED_TRACE(kind);
    make(1);
    ASSERT_EQ(VNTEaddsetvar(env, lp, 2, u2, 0, nullptr, nullptr), 0);
    const double w[3] = {1, 2, 3};
    const int st = kind == VNT_CON_SETVARSUM   ? VNTEaddsetvarsum(env, lp, 0, 0, 3, w, nullptr)
                   : kind == VNT_CON_SETVARMIN ? VNTEaddsetvarmin(env, lp, 0, 0, 1, w, nullptr)
                                               : VNTEaddsetvarmax(env, lp, 0, 0, 3, w, nullptr);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(linearize(), VNTERR_BAD_ARGUMENT);
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
}

// The linearisations' edge cases: the rows each leaves after the model's
// own, and the types of the columns added after the element columns.
TEST_F(SetVar, EdgeCases) {
  struct setcase {
    const char *what;
    std::vector<tset> sets;
    tcons c;
    std::vector<std::string> rows;
    int added;  // columns beyond x and the element columns
  };
  tcons none{0};
  auto k = [](int kind) {
    tcons c{kind};
    return c;
  };
  tcons strict = k(VNT_CON_SETVARSUBSET);
  strict.s[1] = 1;
  strict.flags[3] = 1;
  tcons neq = k(VNT_CON_SETVARNEQ);
  neq.s[1] = 1;
  tcons mn = k(VNT_CON_SETVARMIN), mx = k(VNT_CON_SETVARMAX);
  tcons dom = k(VNT_CON_SETVARDOMAIN);
  dom.vals = {7, 8};
  dom.flags[1] = 1;
  tcons domstrict = dom;
  domstrict.vals = {1};
  domstrict.flags[1] = 0;
  domstrict.flags[2] = 1;
  domstrict.flags[3] = 1;
  tcons domboth = k(VNT_CON_SETVARDOMAIN);
  domboth.vals = {1, 1};
  domboth.flags[0] = domboth.flags[1] = domboth.flags[3] = 1;
  tcons cst = k(VNT_CON_SETVARNEQCST);
  cst.vals = {1, 9};
  tcons mem = k(VNT_CON_SETVARMEMBER);
  mem.e = 2;
  tcons sum = k(VNT_CON_SETVARSUM);
  sum.w = {0, 4};
  tcons sub = k(VNT_CON_SETVARSUBSET);
  sub.s[1] = 1;
  tcons inter = k(VNT_CON_SETVARINTERSECTION);
  inter.s[1] = 1;
  inter.s[2] = 2;
  tcons agree = k(VNT_CON_SETVARINTERSECT);
  agree.s[1] = 1;
  const std::vector<setcase> cases = {
      {"empty universe: no columns, no rows", {{{}, {}}}, none, {}, 0},
      {"a missing required value: one row 0 = 1 however many", {{{1}, {5, 6}}}, none, {"E 1"}, 0},
      {"a repeated value: two columns, the required value fixes the first", {{{2, 2}, {2}}}, none, {}, 0},
      {"strict subset of two empty universes: 0 >= 1", {{{}, {}}, {{}, {}}}, strict, {"G 1"}, 0},
      {"subset where S2 lacks the value: y1 = 0", {{{1, 2}, {}}, {{2}, {}}}, sub,
       {"1*c1 E 0", "-1*c2 1*c3 G 0"}, 0},
      {"inequality of disjoint universes: one row over all, no column", {{{1}, {}}, {{2, 3}, {}}}, neq,
       {"1*c1 1*c2 1*c3 G 1"}, 0},
      {"smallest weight with k = 0: 0 >= 0", {{{}, {}}}, mn, {"G 0"}, 0},
      {"largest weight with k = 0: 0 >= 0", {{{}, {}}}, mx, {"G 0"}, 0},
      {"domain covering two values outside the universe: two rows 0 = 1", {{{1}, {}}}, dom, {"E 1", "E 1"}, 0},
      {"domain with strict and excludes: no cardinality row", {{{1, 2}, {}}}, domstrict, {"1*c1 E 0"}, 0},
      {"domain within, covers, strict: both cardinality rows (n = 2 with the repeat)", {{{1, 3}, {}}}, domboth,
       {"1*c1 E 1", "1*c2 E 0", "1*c1 1*c2 G 3", "1*c1 1*c2 L 1"}, 0},
      {"difference from a list with a value outside the universe: always holds", {{{1, 2}, {}}}, cst, {}, 0},
      {"membership of a value listed twice: the later element", {{{2, 5, 2}, {}}}, mem, {"1*c0 -1*c3 E 0"}, 0},
      {"membership of a value the universe lacks: x = 0", {{{1}, {}}}, k(VNT_CON_SETVARMEMBER), {"1*c0 E 0"}, 0},
      {"cardinality of an empty universe: x = 0", {{{}, {}}}, k(VNT_CON_SETVARCARD), {"1*c0 E 0"}, 0},
      {"weighted sum with a zero weight (the matrix keeps no zero entry)", {{{1, 2}, {}}}, sum,
       {"1*c0 -4*c2 E 0"}, 0},
      {"intersection of S2 and S3 outside S1's universe: y2 + y3 <= 1",
       {{{}, {}}, {{4}, {}}, {{4}, {}}}, inter, {"1*c1 1*c2 L 1"}, 0},
      {"agreement on a common value of an empty S1: 0 >= 1", {{{}, {}}, {{1}, {}}}, agree, {"G 1"}, 0},
  };
  for (const setcase &c : cases) {
    SCOPED_TRACE(c.what);
    make(1);
    for (const tset &s : c.sets) ASSERT_EQ(add_set(env, lp, s), 0);
    if (c.c.kind) {
      ASSERT_EQ(add_cons(env, lp, c.c), 0);
    }
    ASSERT_EQ(linearize(), 0);
    size_t nelem = 0;
    for (const tset &s : c.sets) nelem += s.u.size();
    EXPECT_EQ(ncols(), int(1 + nelem) + c.added);
    EXPECT_EQ(types().substr(1), std::string(nelem + size_t(c.added), 'B'));
    ASSERT_EQ(nrows(), int(c.rows.size()));
    for (int i = 0; i < nrows(); ++i) EXPECT_EQ(row_text(i), c.rows[size_t(i)]);
    if (c.sets.size() == 1 && c.sets[0].u.size() == 2 && c.sets[0].req.size() == 1) {
      double lb[2];
      ASSERT_EQ(VNTgetlb(env, lin, lb, 1, 2), 0);
      EXPECT_EQ(lb[0], 1.0);
      EXPECT_EQ(lb[1], 0.0);
    }
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
}

// ---- exhaustive check ------------------------------------------------------------------

class SetVarExhaustive : public SetVar {
 protected:
  std::mt19937 rng{20261219};
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  std::vector<double> values(int lo, int hi, int maxlen) {
    std::vector<double> v(size_t(pick(0, maxlen)));
    for (double &d : v) d = pick(lo, hi);
    return v;
  }
  int sets_of(int kind) {
    if (kind == VNT_CON_SETVARUNION || kind == VNT_CON_SETVARINTERSECTION) return 3;
    if (kind <= VNT_CON_SETVARDOMAIN && kind != VNT_CON_SETVARSUBSET) return 1;
    return kind == VNT_CON_SETVARNEQCST ? 1 : 2;
  }
  // A random constraint of the kind over random universes of at most
  // three values from {1, 2, 3} (repeats likely), sometimes with required
  // values (4 is never in a universe) and sometimes naming one set
  // variable twice.
  tcons random_cons(int kind, std::vector<tset> &sets) {
    const int ns = sets_of(kind);
    sets.assign(size_t(ns), tset{});
    for (tset &s : sets) {
      s.u = values(1, 3, 3);
      if (pick(0, 3) == 0) s.req = values(1, 4, 2);
    }
    tcons c{kind};
    for (int i = 0; i < 3; ++i) c.s[i] = i < ns ? i : 0;
    if (ns > 1 && pick(0, 5) == 0) c.s[ns - 1] = c.s[0];
    c.e = pick(1, 4);
    if (kind >= VNT_CON_SETVARSUM && kind <= VNT_CON_SETVARMAX)
      for (size_t j = 0; j < sets[0].u.size(); ++j) c.w.push_back(pick(-1, 2));
    c.vals = values(1, 4, 3);
    for (int &f : c.flags) f = pick(0, 1);
    if (kind == VNT_CON_SETVARSUBSET) c.flags[0] = c.flags[1] = c.flags[2] = 0;
    return c;
  }
};

// For every kind 12-26 and every 0/1 assignment of the element columns
// (and, for kinds 13-17, every value of x in a range around the result):
// the assignment extends to a point of the linearisation, over all values
// of the added binaries, iff the set relation holds.
TEST_F(SetVarExhaustive, LinearisationAdmitsExactlyTheRelation) {
  int checked = 0, holding = 0;
  for (int kind = VNT_CON_SETVAR; kind <= VNT_CON_SETVARNEQCST; ++kind)
    for (int round = 0; round < 40; ++round) {
      VNTsetintparam(env, VNT_PARAM_PREIND, round % 2);
      std::vector<tset> sets;
      const tcons c = random_cons(kind, sets);
      std::string what = "kind " + std::to_string(kind) + " round " + std::to_string(round);
      for (const tset &s : sets) what += " " + text(s.u) + (s.req.empty() ? "" : " req " + text(s.req));
      what += " s " + std::to_string(c.s[0]) + std::to_string(c.s[1]) + std::to_string(c.s[2]) + " w " +
              text(c.w) + " vals " + text(c.vals) + " flags " + std::to_string(c.flags[0]) +
              std::to_string(c.flags[1]) + std::to_string(c.flags[2]) + std::to_string(c.flags[3]) +
              " e " + std::to_string(int(c.e));
      SCOPED_TRACE(what);
      make(1, -5, 10);
      for (const tset &s : sets) ASSERT_EQ(add_set(env, lp, s), 0);
      if (kind != VNT_CON_SETVAR) {
        ASSERT_EQ(add_cons(env, lp, c), 0);
      }
      ASSERT_EQ(linearize(), 0);
      std::vector<std::vector<int32_t>> cols;
      int bits = 0;
      for (int i = 0; i < int(sets.size()); ++i) {
        cols.push_back(elements(i));
        bits += int(cols.back().size());
      }
      const int n = ncols(), first_aux = 1 + bits, naux = n - first_aux;
      ASSERT_LE(naux, 3);
      std::vector<double> xs = {0.0};
      if (is_expr(kind)) xs = {-2, -1, 0, 1, 2, 3, 4, 5};
      for (int a = 0; a < (1 << bits); ++a) {
        assignment y;
        std::vector<double> pt(size_t(n), 0.0);
        int bit = 0;
        for (size_t i = 0; i < sets.size(); ++i) {
          y.emplace_back();
          for (int32_t col : cols[i]) {
            y.back().push_back((a >> bit) & 1);
            pt[size_t(col)] = double((a >> bit) & 1);
            ++bit;
          }
        }
        bool base = true;
        for (size_t i = 0; i < sets.size(); ++i) base = base && holds_required(sets[i], y[i]);
        if (kind > VNT_CON_SETVAR && !is_expr(kind)) base = base && relation(c, sets, y);
        for (double xv : xs) {
          bool want = base;
          if (is_expr(kind)) {
            const auto r = xrange(c, sets, y);
            want = want && xv >= r.first && xv <= r.second;
          }
          pt[0] = xv;
          bool got = false;
          for (int z = 0; z < (1 << naux) && !got; ++z) {
            for (int q = 0; q < naux; ++q) pt[size_t(first_aux + q)] = double((z >> q) & 1);
            got = satisfies(env, lin, pt);
          }
          ++checked;
          holding += want;
          ASSERT_EQ(got, want) << "assignment " << a << " x " << xv;
        }
      }
      prob_free(env, &lin);
      VNTfreeprob(env, &lp);
    }
  std::printf("checked %d assignments, %d satisfying\n", checked, holding);
}

// ---- small models through VNTmipopt ---------------------------------------------------

// Two or three set variables over universes of up to four values from
// {1, ..., 5}, three columns x0..x2 on [-10, 10] tied to them by kinds
// 13-17, two relations among kinds 18-26, and a random objective over the
// columns: VNTmipopt reaches the optimum found by enumerating every
// assignment (or reports infeasibility when none satisfies the model); LP
// and MPS files written from some of the models have the same optimum.
TEST_F(SetVarExhaustive, SmallModelsReachTheEnumeratedOptimum) {
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0);
  VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0);
  int solved = 0, infeasible = 0;
  for (int round = 0; round < 40; ++round) {
    const int ns = pick(2, 3);
    std::vector<tset> sets(static_cast<size_t>(ns));
    for (tset &s : sets) {
      const int len = pick(1, 4);
      for (int j = 0; j < len; ++j) s.u.push_back(pick(1, 5));
      if (pick(0, 4) == 0) s.req = {double(pick(1, 5))};
    }
    std::vector<tcons> cons;
    std::string what = "round " + std::to_string(round);
    for (int i = 0; i < 3; ++i) {
      tcons c{pick(VNT_CON_SETVARMEMBER, VNT_CON_SETVARMAX)};
      c.x = i;
      c.s[0] = pick(0, ns - 1);
      c.e = pick(1, 5);
      for (size_t j = 0; j < sets[size_t(c.s[0])].u.size(); ++j) c.w.push_back(pick(-3, 5));
      if (c.kind < VNT_CON_SETVARSUM) c.w.clear();
      cons.push_back(c);
    }
    for (int i = 0; i < 2; ++i) {
      std::vector<tset> scratch;
      tcons c = random_cons(pick(VNT_CON_SETVARSUBSET, VNT_CON_SETVARNEQCST), scratch);
      for (int &s : c.s) s = pick(0, ns - 1);
      c.vals = values(1, 5, 3);
      cons.push_back(c);
    }
    std::vector<double> obj = {double(pick(-2, 3)), double(pick(-2, 3)), double(pick(-2, 3))};
    for (const tcons &c : cons) what += " k" + std::to_string(c.kind) + "s" + std::to_string(c.s[0]) +
                                        std::to_string(c.s[1]) + std::to_string(c.s[2]);
    for (const tset &s : sets) what += " " + text(s.u) + (s.req.empty() ? "" : "r" + text(s.req));
    SCOPED_TRACE(what);

    // Enumeration: the best objective over every assignment.
    int bits = 0;
    for (const tset &s : sets) bits += int(s.u.size());
    bool any = false;
    double best = -1e30;
    for (int a = 0; a < (1 << bits); ++a) {
      assignment y;
      int bit = 0;
      for (const tset &s : sets) {
        y.emplace_back();
        for (size_t j = 0; j < s.u.size(); ++j) y.back().push_back((a >> bit++) & 1);
      }
      bool ok = true;
      for (size_t i = 0; i < sets.size(); ++i) ok = ok && holds_required(sets[i], y[i]);
      double v = 0;
      for (const tcons &c : cons) {
        if (!ok) break;
        if (!is_expr(c.kind)) {
          ok = relation(c, sets, y);
          continue;
        }
        const auto r = xrange(c, sets, y);
        const double lo = std::max(r.first, -10.0), hi = std::min(r.second, 10.0);
        if (lo > hi) {
          ok = false;
          break;
        }
        v += obj[size_t(c.x)] * (obj[size_t(c.x)] > 0 ? hi : lo);
      }
      if (ok && (!any || v > best)) best = v;
      any = any || ok;
    }

    make(3, -10, 10);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    const int ind[3] = {0, 1, 2};
    ASSERT_EQ(VNTchgobj(env, lp, 3, ind, obj.data()), 0);
    for (const tset &s : sets) ASSERT_EQ(add_set(env, lp, s), 0);
    for (const tcons &c : cons) ASSERT_EQ(add_cons(env, lp, c), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    if (!any) {
      EXPECT_EQ(stat, VNTMIP_INFEASIBLE);
      ++infeasible;
    } else {
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << "status " << stat;
      double v = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &v), 0);
      EXPECT_NEAR(v, best, 1e-6);
      ++solved;
      // The writers write the linearisation: the file read back has the
      // same optimum.
      if (round % 8 == 0)
        for (const char *ext : {".lp", ".mps"}) {
          const std::string path = ::testing::TempDir() + "setvar_model" + ext;
          ASSERT_EQ(VNTwriteprob(env, lp, path.c_str(), nullptr), 0);
          int st = 0;
          VNTLPptr back = VNTcreateprob(env, &st, "back");
          ASSERT_EQ(VNTreadcopyprob(env, back, path.c_str(), nullptr), 0);
          ASSERT_EQ(VNTmipopt(env, back), 0);
          double vb = 0;
          EXPECT_EQ(VNTgetobjval(env, back, &vb), 0);
          // MPS files hold a minimisation of the negated objective.
          const double sgn = VNTgetobjsen(env, back) == VNT_MAX ? 1.0 : -1.0;
          EXPECT_NEAR(sgn * vb, best, 1e-6) << ext;
          VNTfreeprob(env, &back);
          std::remove(path.c_str());
        }
    }
    VNTfreeprob(env, &lp);
  }
  std::printf("%d models solved, %d infeasible\n", solved, infeasible);
  EXPECT_GT(solved, 10);
}

}  // namespace
