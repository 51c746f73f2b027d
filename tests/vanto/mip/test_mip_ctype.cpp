// Column types through the API: VNTchgctype, VNTcopyctype, VNTgetctype and
// the type counts, with pending columns, deletions and the argument errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/mip_data.h"
#include "mip_testutil.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"

namespace {

using MipCtype = MipEnv;

// The non-'C' count kept in the LP data equals a recount of the letters.
int recount(VNTLPptr lp) {
  const lpdata *d = lp->lpdata;
  int n = 0;
  for (int j = 0; d->ctype && j < d->ncols; ++j) n += d->ctype[j] != 'C';
  return n;
}

// A sequence of type changes, column additions and deletions: after each
// step the letters, the four counts and the stored non-continuous count agree.
TEST_F(MipCtype, CountsStayExactAcrossChangesAddsAndDeletes) {
  make(5);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  EXPECT_EQ(VNTgetnumint(env, lp), 0);  // not a MIP: 0 without an error
  EXPECT_TRUE(errors.empty());
  struct Step {
    const char *what;
    std::vector<int> ind;
    const char *letters;
    int delfirst, dellast;  // columns deleted after the change (-1: none)
    const char *expect;     // letters afterwards
    std::vector<int> count;  // B, I, S, N
  };
  const Step steps[] = {
      {"first types", {0, 1, 2}, "BIS", -1, -1, "BISCC", {1, 1, 1, 0}},
      {"C to C and B to I keep the count", {3, 0}, "CI", -1, -1, "IISCC", {0, 2, 1, 0}},
      {"C to B raises it", {4}, "B", -1, -1, "IISCB", {1, 2, 1, 0}},
      {"to continuous lowers it", {1, 2}, "CC", -1, -1, "ICCCB", {1, 1, 0, 0}},
      {"semi-integer", {3}, "N", -1, -1, "ICCNB", {1, 1, 0, 1}},
      {"deleting typed columns", {}, "", 0, 1, "CNB", {1, 0, 0, 1}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(VNTchgctype(env, lp, int(s.ind.size()), s.ind.data(), s.letters), 0);
    if (s.delfirst >= 0) {
      ASSERT_EQ(VNTdelcols(env, lp, s.delfirst, s.dellast), 0);
    }
    EXPECT_EQ(types(), s.expect);
    EXPECT_EQ(counts(), s.count);
    EXPECT_EQ(lp->lpdata->nintcols, recount(lp));
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  }
  // Columns added with types and a set deletion keep the count exact.
  double obj[2] = {0, 0}, lb[2] = {0, 0}, ub[2] = {1, 5};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, "BI", nullptr), 0);
  EXPECT_EQ(counts(), (std::vector<int>{2, 1, 0, 1}));
  int del[5] = {0, 1, 0, 0, 1};
  ASSERT_EQ(VNTdelsetcols(env, lp, del), 0);
  EXPECT_EQ(types(), "CBB");
  EXPECT_EQ(counts(), (std::vector<int>{2, 0, 0, 0}));
  EXPECT_EQ(lp->lpdata->nintcols, 2);
  EXPECT_TRUE(errors.empty()) << joined(errors);
}

// A semi-continuous column that becomes B, C or I through VNTchgctype loses
// its semi-continuous lower bound; to 'N', or through VNTcopyctype, it keeps it.
TEST_F(MipCtype, SemiContinuousLowerBoundReset) {
  struct Case {
    bool copy;
    char to;
    double lb;
  };
  const Case cases[] = {{false, 'I', 0.0}, {false, 'B', 0.0}, {false, 'C', 0.0},
                        {false, 'N', 3.0}, {true, 'I', 3.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.copy ? "copy " : "chg ") + c.to);
    make(2, {}, {3, 0}, {8, 1});
    int j = 0;
    ASSERT_EQ(VNTchgctype(env, lp, 1, &j, "S"), 0);
    if (c.copy) {
      const char t[2] = {c.to, 'C'};
      ASSERT_EQ(VNTcopyctype(env, lp, t), 0);
    } else {
      ASSERT_EQ(VNTchgctype(env, lp, 1, &j, &c.to), 0);
    }
    double lb = -1;
    ASSERT_EQ(VNTgetlb(env, lp, &lb, 0, 0), 0);
    EXPECT_EQ(lb, c.lb);
    EXPECT_EQ(types()[0], c.to);
  }
}

// Columns still pending in the addition cache take their letters there and
// carry them into the problem when the cache is merged; the counts include
// them before the merge.
TEST_F(MipCtype, PendingColumnsGetTheirLetters) {
  make(2);
  double obj[3] = {0, 0, 0}, lb[3] = {2, 2, 0}, ub[3] = {9, 9, 9};
  ASSERT_EQ(VNTEcacheNewCols(env, lp, 3, obj, lb, ub, "SSC", nullptr), 0);
  ASSERT_NE(lp->lpdata->cache, nullptr);
  ASSERT_EQ(lp->lpdata->cache->ncols, 3);
  int ind[3] = {2, 3, 4};
  ASSERT_EQ(VNTchgctype(env, lp, 3, ind, "BNI"), 0);
  ASSERT_NE(lp->lpdata->cache, nullptr);  // still pending
  EXPECT_EQ(lp->lpdata->cache->ncols, 3);
  EXPECT_EQ(counts(), (std::vector<int>{1, 1, 0, 1}));
  EXPECT_EQ(lp->lpdata->cache->lb[0], 0.0);  // 'S' made binary: lower bound 0
  EXPECT_EQ(lp->lpdata->cache->lb[1], 2.0);  // 'S' made semi-integer keeps it
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  EXPECT_EQ(types(), "CCBNI");
  EXPECT_EQ(lp->lpdata->nintcols, 3);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
}

// The argument errors in the order of the checks; a failed call changes
// nothing. Out-of-range indices are refused with or without the data check.
TEST_F(MipCtype, ErrorsInCheckOrder) {
  make(3);
  int bad[2] = {0, 7}, dup[2] = {1, 1}, ok[2] = {0, 1};
  struct Case {
    const char *what;
    bool datacheck;
    VNTLPptr (*problem)(VNTLPptr);
    int cnt;
    const int *ind;
    const char *letters;
    int status;
    const char *line;  // error line printed, or "" for none beyond the status
  };
  auto same = [](VNTLPptr p) { return p; };
  auto none = [](VNTLPptr) { return VNTLPptr(nullptr); };
  const Case cases[] = {
      {"no problem", false, none, 1, ok, "BB", 1009, "No problem exists"},
      {"negative count", false, same, -1, ok, "BB", 1003, "Bad argument"},
      {"count 0 with null arrays", false, same, 0, nullptr, nullptr, 0, ""},
      {"null arrays", false, same, 2, nullptr, "BB", 1004, "Null pointer"},
      {"index out of range", false, same, 2, bad, "BB", 1201, "Column index 7 out of range"},
      {"repeat without the data check", false, same, 2, dup, "BB", 0, ""},
      {"index out of range, data check", true, same, 2, bad, "BB", 1201, "Column index 7 out of range"},
      {"repeat, data check", true, same, 2, dup, "BB", 1222, "Duplicate entry"},
      {"bad letter, data check", true, same, 2, ok, "BX", 3021, "Illegal ctype entry 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, c.datacheck ? 1 : 0), 0);
    ASSERT_EQ(VNTchgctype(env, lp, 0, nullptr, nullptr), 0);
    errors.clear();
    EXPECT_EQ(VNTchgctype(env, c.problem(lp), c.cnt, c.ind, c.letters), c.status);
    std::string all = joined(errors);
    if (c.status) {
      EXPECT_NE(all.find(c.line), std::string::npos) << all;
    }
    if (c.status) {
      EXPECT_EQ(all.find(c.line), all.rfind(c.line)) << "reported twice: " << all;
    }
    if (c.status && c.status != VNTERR_NO_PROBLEM) {
      EXPECT_EQ(lp->lpdata->nintcols, recount(lp));
    }
  }
  // A fixed type refuses type changes.
  lp->probtype = VNTPROB_FIXEDMILP;
  EXPECT_EQ(VNTchgctype(env, lp, 1, ok, "B"), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTcopyctype(env, lp, "BBB"), VNTERR_NOT_ONE_PROBLEM);
  lp->probtype = VNTPROB_MILP;
  // VNTcopyctype: null array, bad letters under the data check.
  EXPECT_EQ(VNTcopyctype(env, lp, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, 1), 0);
  errors.clear();
  EXPECT_EQ(VNTcopyctype(env, lp, "BIQ"), VNTERR_BAD_CTYPE);
  EXPECT_NE(joined(errors).find("Illegal ctype entry 2"), std::string::npos);
  ASSERT_EQ(VNTcopyctype(env, lp, "BIC"), 0);
  EXPECT_EQ(types(), "BIC");
  EXPECT_EQ(counts(), (std::vector<int>{1, 1, 0, 0}));
}

// VNTgetctype: 3003 for a continuous problem, the range check by name, and
// a problem without a type array reads all 'C'.
TEST_F(MipCtype, GetctypeChecks) {
  make(3);
  char t[4] = {};
  EXPECT_EQ(VNTgetctype(env, lp, t, 0, 2), VNTERR_NOT_MIP);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  ASSERT_EQ(VNTgetctype(env, lp, t, 0, 2), 0);
  EXPECT_STREQ(t, "CCC");
  errors.clear();
  EXPECT_EQ(VNTgetctype(env, lp, t, 1, 3), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetctype"), std::string::npos) << joined(errors);
  EXPECT_EQ(VNTgetctype(env, lp, nullptr, 0, 1), VNTERR_NULL_POINTER);
}

// A change to a continuous type keeps every value a semi-continuous or
// semi-integer column could take: bounds [min(0, L), max(0, U)].
TEST_F(MipCtype, ContinuousTypeKeepsTheSemiContinuousValues) {
  struct Case {
    char type;
    double lb, ub, rlb, rub;
  };
  const Case cases[] = {{'S', 4, 10, 0, 10}, {'N', 2, 7, 0, 7}, {'S', -3, 6, -3, 6}, {'S', -5, -2, -5, 0},
                        {'C', 4, 10, 4, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.lb) + " " + std::to_string(c.ub));
    make(1);
    const int j[1] = {0};
    const char lu[2] = {'L', 'U'};
    const int jj[2] = {0, 0};
    const double b[2] = {c.lb, c.ub};
    ASSERT_EQ(VNTchgbds(env, lp, 2, jj, lu, b), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
    ASSERT_EQ(VNTchgctype(env, lp, 1, j, &c.type), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    double lb = 0, ub = 0;
    ASSERT_EQ(VNTgetlb(env, lp, &lb, 0, 0), 0);
    ASSERT_EQ(VNTgetub(env, lp, &ub, 0, 0), 0);
    EXPECT_EQ(lb, c.rlb);
    EXPECT_EQ(ub, c.rub);
  }
}

// The bound rounding rule of integer columns, with EPINT 1e-5.
TEST_F(MipCtype, IntegerBoundRounding) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 1e-5), 0);
  struct Case {
    char type;
    double lb, ub, rlb, rub;
    bool warns;
  };
  const Case cases[] = {{'I', 0.3, 4.7, 1, 4, true},
                        {'I', 2.000001, 5, 2, 5, false},
                        {'C', 0.3, 4.7, 0.3, 4.7, false},
                        {'I', -1e20, 1e20, -1e20, 1e20, false},
                        {'S', 0.3, 4.7, 0.3, 4.7, false},
                        {'N', -2.5, 0, -2, 0, true}};
  for (const Case &c : cases) {
    warnings.clear();
    double lb = c.lb, ub = c.ub;
    mipdata_round_int_bounds(env, &lb, &ub, &c.type, 1);
    EXPECT_EQ(lb, c.rlb) << c.type << c.lb;
    EXPECT_EQ(ub, c.rub) << c.type << c.ub;
    EXPECT_EQ(joined(warnings), c.warns ? "Warning:  Non-integral bounds for integer variables rounded.\n" : "");
  }
  // One warning for many moved bounds.
  warnings.clear();
  double lb[3] = {0.3, 0.5, 1.5}, ub[3] = {4.7, 2.5, 3.5};
  mipdata_round_int_bounds(env, lb, ub, "IIB", 3);
  EXPECT_EQ(warnings.size(), 1u);
}

// The fixed-width families reach the same entries.
TEST_F(MipCtype, FixedWidthFamilies) {
  make(3);
  int ind[2] = {0, 2};
  ASSERT_EQ(VNTSchgctype(env, lp, 2, ind, "IB"), 0);
  ASSERT_EQ(VNTLcopyctype(env, lp, "IBB"), 0);
  char s[3] = {}, l[3] = {};
  ASSERT_EQ(VNTSgetctype(env, lp, s, 0, 2), 0);
  ASSERT_EQ(VNTLgetctype(env, lp, l, 0, 2), 0);
  EXPECT_EQ(std::string(s, 3), "IBB");
  EXPECT_EQ(std::string(l, 3), "IBB");
  EXPECT_EQ(VNTSgetnumbin(env, lp), 2);
  EXPECT_EQ(VNTLgetnumint(env, lp), 1);
  EXPECT_EQ(VNTSgetnumsemicont(env, lp), 0);
  EXPECT_EQ(VNTLgetnumsemiint(env, lp), 0);
  EXPECT_EQ(VNTSchgctype(env, lp, -1, ind, "B"), VNTERR_BAD_ARGUMENT);
}

}  // namespace
