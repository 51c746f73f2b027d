// The quadratic objective store through the C API: copies, queries,
// coefficient changes with pending entries, clones, scaling; the qmatrix
// invariants are checked after every mutating call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

using qmap = std::map<std::pair<int, int>, double>;  // (row, column) -> value

class QpStore : public ProbLpEnv {
 protected:
  // An LP with n columns and one row.
  void make(int n) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
    std::vector<int> beg(static_cast<size_t>(n)), ind(size_t(n), 0);
    std::vector<double> val(size_t(n), 1.0), obj(size_t(n), 1.0), lb(size_t(n), 0.0), ub(size_t(n), 10.0);
    for (int j = 0; j < n; ++j) beg[size_t(j)] = j;
    double rhs = 100;
    char sense = 'L';
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, n, n, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // The invariants of the stored Q.
  void check() {
    const char *why = nullptr;
    EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
  }
  // Q through VNTgetquad over all columns.
  qmap get() {
    qmap q;
    const int n = VNTgetnumcols(env, lp);
    if (n == 0) return q;
    int nz = 0, sur = 0;
    std::vector<int> beg(static_cast<size_t>(n));
    const int st = VNTgetquad(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &sur, 0, n - 1);
    EXPECT_EQ(st, sur < 0 ? 1207 : 0);
    nz = -sur;
    std::vector<int> ind(size_t(nz) + 1);
    std::vector<double> val(size_t(nz) + 1);
    EXPECT_EQ(VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), nz, &sur, 0, n - 1), 0);
    for (int j = 0; j < n; ++j)
      for (int p = beg[size_t(j)]; p < (j + 1 < n ? beg[size_t(j) + 1] : nz); ++p) q[{ind[size_t(p)], j}] = val[size_t(p)];
    return q;
  }
  int copyquad(const std::vector<int> &beg, const std::vector<int> &cnt, const std::vector<int> &ind,
               const std::vector<double> &val) {
    int st = VNTcopyquad(env, lp, beg.data(), cnt.data(), ind.data(), val.data());
    check();
    return st;
  }
  bool diagonly() { return lp->qp && lp->qp->qmat->diagonly; }
  std::string errtext() {
    std::string s;
    for (auto &e : errors) s += e;
    return s;
  }
};

const double kNan = std::numeric_limits<double>::quiet_NaN();

// The full 3x3 Q [[2,1,0],[1,4,0],[0,0,6]] used as a starting point.
const std::vector<int> kBeg{0, 2, 4}, kCnt{2, 2, 1}, kInd{0, 1, 0, 1, 2};
const std::vector<double> kVal{2, 1, 1, 4, 6};

struct CopyCase {
  const char *name;
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  bool datacheck;
  int status;
  int nnz;     // after a success
  bool diag;   // diagonal-only form after a success
  const char *text;  // part of the error text
};

TEST_F(QpStore, CopyquadCases) {
  const double a = 0.1 + 0.2, b = std::nextafter(a, 1.0);
  const std::vector<CopyCase> cases = {
      {"full symmetric", kBeg, kCnt, kInd, kVal, false, 0, 5, false, ""},
      {"one triangle", {0, 2, 3}, {2, 1, 1}, {0, 1, 1, 2}, {2, 1, 4, 6}, false, 5012, 0, false,
       "Q in objective is not symmetric"},
      {"last bit differs", {0, 1, 2}, {1, 1, 0}, {1, 0}, {a, b}, false, 5012, 0, false, "not symmetric"},
      {"NaN, data check off", {0, 1, 1}, {1, 0, 0}, {0}, {kNan}, false, 1225, 0, false, "NAN"},
      {"explicit zeros dropped", {0, 2, 4}, {2, 2, 0}, {0, 1, 0, 1}, {0, 3, 3, 0}, false, 0, 2, false, ""},
      {"all diagonal", {0, 1, 2}, {1, 1, 1}, {0, 1, 2}, {1, 2, 3}, false, 0, 3, true, ""},
      {"all counts 0", {0, 0, 0}, {0, 0, 0}, {0}, {0}, false, 0, 0, true, ""},
      {"begins not ascending", {2, 0, 4}, {2, 2, 1}, kInd, kVal, false, 1226, 0, false, ""},
      {"begin out of range", {-1, 2, 4}, {1, 2, 1}, kInd, kVal, false, 1200, 0, false, ""},
      {"count out of range", {0, 2, 4}, {2, 2, 4}, kInd, kVal, false, 1227, 0, false, ""},
      {"blocks overlap", {0, 1, 4}, {2, 2, 1}, kInd, kVal, false, 1228, 0, false, ""},
      {"row out of range", {0, 2, 4}, {2, 2, 1}, {0, 1, 0, 1, 3}, kVal, false, 1201, 0, false, ""},
      {"duplicate row, data check", {0, 2, 4}, {2, 2, 1}, {0, 0, 0, 1, 2}, kVal, true, 1222, 0, false, ""},
      {"huge value, data check", {0, 1, 1}, {1, 0, 0}, {0}, {1e300 * 1e10}, true, 1233, 0, false, ""},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // On an LP: a rejected copy leaves an LP.
    make(3);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, c.datacheck ? 1 : 0), 0);
    errors.clear();
    EXPECT_EQ(copyquad(c.beg, c.cnt, c.ind, c.val), c.status);
    EXPECT_NE(errtext().find(c.text), std::string::npos) << errtext();
    if (c.status) {
      EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
      // On a QP: a rejected copy keeps the previous Q.
      ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
      EXPECT_EQ(copyquad(c.beg, c.cnt, c.ind, c.val), c.status);
      EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
      EXPECT_EQ(VNTgetnumqpnz(env, lp), 5);
      continue;
    }
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
    EXPECT_EQ(VNTgetnumqpnz(env, lp), c.nnz);
    EXPECT_EQ(diagonly(), c.diag);
    if (!c.diag) {
      EXPECT_GE(lp->qp->qmat->qnzcap, 5000);
    }
  }
  // The one-triangle error is printed once.
  make(3);
  errors.clear();
  EXPECT_EQ(copyquad({0, 2, 3}, {2, 1, 1}, {0, 1, 1, 2}, {2, 1, 4, 6}), VNTERR_Q_NOT_SYMMETRIC);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  5012: Q in objective is not symmetric.\n");
}

TEST_F(QpStore, CopyqpsepTypesAndCapacityLimit) {
  make(3);
  const double d[3] = {1, 0, 3};
  ASSERT_EQ(VNTcopyqpsep(env, lp, d), 0);
  check();
  EXPECT_TRUE(diagonly());
  EXPECT_EQ(VNTgetnumquad(env, lp), 2);
  EXPECT_EQ((get()), (qmap{{{0, 0}, 1.0}, {{2, 2}, 3.0}}));
  // MILP <-> MIQP follows the integer columns.
  int j = 1;
  char t = 'I';
  ASSERT_EQ(VNTchgctype(env, lp, 1, &j, &t), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MIQP);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  EXPECT_EQ(lp->qp, nullptr);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MIQP), 0);
  check();
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 0);
  EXPECT_EQ(VNTgetnumquad(env, lp), 0);
  // All-zero vector: a QP with an empty column list.
  make(2);
  const double z[2] = {0, 0};
  ASSERT_EQ(VNTcopyqpsep(env, lp, z), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  EXPECT_EQ(VNTgetnumquad(env, lp), 0);
  EXPECT_EQ(VNTcopyqpsep(env, lp, nullptr), VNTERR_NULL_POINTER);
  // QPNZREADLIM 0: the empty copy has no room (9021, not in the error table).
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_QPNZREADLIM, 0), 0);
  make(2);
  errors.clear();
  EXPECT_EQ(copyquad({0, 0}, {0, 0}, {0}, {0}), ERR_CAPACITY_BELOW_ONE);
  EXPECT_NE(errtext().find("Unknown error code"), std::string::npos) << errtext();
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
}

TEST_F(QpStore, GetquadRangesAndSpace) {
  make(3);
  // LP: no coefficient, an empty range.
  double c = -1;
  EXPECT_EQ(VNTgetqpcoef(env, lp, 0, 0, &c), VNTERR_NOT_QP);
  int nz = -1, sur = -1, beg[3] = {9, 9, 9}, ind[5];
  double val[5];
  EXPECT_EQ(VNTgetquad(env, lp, &nz, beg, ind, val, 5, &sur, 0, 2), 0);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(sur, 0);
  EXPECT_EQ(beg[2], 0);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  // Partial fill: what fits is written; later begins equal the space.
  errors.clear();
  EXPECT_EQ(VNTgetquad(env, lp, &nz, beg, ind, val, 3, &sur, 0, 2), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(nz, 5);
  EXPECT_EQ(sur, -2);
  EXPECT_EQ(beg[0], 0);
  EXPECT_EQ(beg[1], 2);
  EXPECT_EQ(beg[2], 3);
  EXPECT_EQ(ind[2], 0);
  EXPECT_EQ(val[2], 1.0);
  EXPECT_EQ(errors.size(), 1u);
  // Space 0: a silent size query.
  errors.clear();
  EXPECT_EQ(VNTgetquad(env, lp, &nz, nullptr, nullptr, nullptr, 0, &sur, 1, 2), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -3);
  EXPECT_TRUE(errors.empty());
  // begin > end: empty, no error.
  EXPECT_EQ(VNTgetquad(env, lp, &nz, beg, ind, val, 5, &sur, 2, 1), 0);
  EXPECT_EQ(nz, 0);
  // Range errors: both messages, status 1200.
  errors.clear();
  EXPECT_EQ(VNTgetquad(env, lp, &nz, beg, ind, val, 5, &sur, -1, 3), VNTERR_INDEX_RANGE);
  EXPECT_NE(errtext().find("VNTgetquad: 'begin' value -1 is less than 0"), std::string::npos) << errtext();
  EXPECT_NE(errtext().find("VNTgetquad: 'end' value 3 is greater than 2"), std::string::npos) << errtext();
  EXPECT_EQ(VNTgetqpcoef(env, lp, 3, 0, &c), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetqpcoef(env, lp, 1, 0, &c), 0);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(VNTgetqpcoef(env, lp, 2, 0, &c), 0);
  EXPECT_EQ(c, 0.0);
}

TEST_F(QpStore, ChgqpcoefPendingAndMerged) {
  // An LP becomes a QP; the entry is queued and merged on the next query.
  make(4);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 1, 2.0), 0);
  check();
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 2);
  EXPECT_EQ(VNTgetnumquad(env, lp), 2);
  check();
  EXPECT_EQ((get()), (qmap{{{0, 1}, 2.0}, {{1, 0}, 2.0}}));
  // Sequences of <= 5 and > 5 queued entries: later value wins, zero removes.
  struct Seq {
    const char *name;
    std::vector<std::tuple<int, int, double>> chg;
    qmap want;
  };
  const std::vector<Seq> seqs = {
      {"short, later wins", {{2, 3, 1.0}, {2, 3, 5.0}}, {{{2, 3}, 5.0}, {{3, 2}, 5.0}}},
      {"short, zero removes", {{2, 3, 1.0}, {2, 3, 0.0}}, {}},
      {"long, later wins and zero",
       {{0, 0, 1.0}, {1, 1, 2.0}, {2, 3, 7.0}, {0, 0, 3.0}, {1, 2, 4.0}, {1, 2, 0.0}},
       {{{0, 0}, 3.0}, {{1, 1}, 2.0}, {{2, 3}, 7.0}, {{3, 2}, 7.0}}},
      {"long, only diagonals", {{0, 0, 1.0}, {1, 1, 2.0}, {2, 2, 3.0}, {3, 3, 4.0}, {0, 0, 5.0}, {1, 1, 6.0}},
       {{{0, 0}, 5.0}, {{1, 1}, 6.0}, {{2, 2}, 3.0}, {{3, 3}, 4.0}}},
  };
  for (const Seq &s : seqs) {
    SCOPED_TRACE(s.name);
    make(4);
    ASSERT_EQ(copyquad({0, 0, 0, 0}, {0, 0, 0, 0}, {0}, {0}), 0);
    ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 1, 1.0), 0);  // general form from here on
    ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 1, 0.0), 0);
    EXPECT_EQ(VNTgetnumqpnz(env, lp), 0);
    for (auto &[i, j, v] : s.chg) {
      ASSERT_EQ(VNTchgqpcoef(env, lp, i, j, v), 0);
      check();
    }
    EXPECT_EQ(get(), s.want);
    check();
  }
  // In place on stored entries: zero removes the column from the list.
  make(3);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 2, 2, 0.0), 0);
  check();
  EXPECT_EQ(VNTgetnumquad(env, lp), 2);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 1, 0, 9.0), 0);
  check();
  EXPECT_EQ((get()), (qmap{{{0, 0}, 2.0}, {{1, 0}, 9.0}, {{0, 1}, 9.0}, {{1, 1}, 4.0}}));
  // Diagonal form: an off-diagonal zero changes nothing; a nonzero converts.
  ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{1, 2, 3}.data()), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 2, 0.0), 0);
  EXPECT_TRUE(diagonly());
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 2, 1.5), 0);
  check();
  EXPECT_FALSE(diagonly());
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 5);
  check();
  EXPECT_EQ(VNTchgqpcoef(env, lp, 0, 3, 1.0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTchgqpcoef(env, lp, -1, 0, 1.0), VNTERR_INDEX_RANGE);
}

TEST_F(QpStore, CloneCopiesQAndFreeLeavesNothing) {
  make(3);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(c, nullptr);
  VNTLPptr keep = lp;
  lp = c;
  check();
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  qmap q = get();
  lp = keep;
  EXPECT_EQ(q, get());
  // The clone is independent of the source.
  ASSERT_EQ(VNTchgqpcoef(env, c, 0, 0, 8.0), 0);
  EXPECT_EQ(get().at({0, 0}), 2.0);
  EXPECT_EQ(VNTfreeprob(env, &c), 0);
  // A clone of a diagonal Q.
  ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{1, 0, 2}.data()), 0);
  c = VNTcloneprob(env, lp, &st);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(VNTgetnumquad(env, c), 2);
  EXPECT_EQ(VNTfreeprob(env, &c), 0);
}

TEST_F(QpStore, ScaleThenUnscale) {
  for (bool pow2 : {true, false}) {
    SCOPED_TRACE(pow2 ? "powers of two" : "general factors");
    for (bool diag : {false, true}) {
      make(3);
      if (diag)
        ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{0.3, 7.0, 1e-3}.data()), 0);
      else
        ASSERT_EQ(copyquad(kBeg, kCnt, kInd, {0.3, 1.7, 1.7, 4e5, 6.1}), 0);
      const qmatrix *m = lp->qp->qmat;
      std::vector<double> before(m->qval ? m->qval : m->qdiag, (m->qval ? m->qval : m->qdiag) + 5);
      std::vector<double> d0(m->qdiag, m->qdiag + 3);
      const std::vector<double> s = pow2 ? std::vector<double>{0.5, 4.0, 0.125} : std::vector<double>{0.3, 7.1, 1.9};
      qp_scale_q(lp, s.data());
      check();
      qp_unscale_q(lp, s.data());
      check();
      const double *after = m->qval ? m->qval : m->qdiag;
      for (size_t k = 0; k < before.size(); ++k) {
        if (pow2)
          EXPECT_EQ(after[k], before[k]);
        else
          EXPECT_NEAR(after[k], before[k], 1e-15 * std::fabs(before[k]));
      }
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m->qdiag[j], d0[size_t(j)], 1e-15 * std::fabs(d0[size_t(j)]));
    }
  }
}


TEST_F(QpStore, ColumnsAddedAndDeletedRenumberQ) {
  // Q over 4 columns: Q00=1, Q01=Q10=2, Q22=3, Q13=Q31=4, Q33=5.
  make(4);
  ASSERT_EQ(copyquad({0, 2, 4, 5}, {2, 2, 1, 2}, {0, 1, 0, 3, 2, 1, 3}, {1, 2, 2, 4, 3, 4, 5}), 0);
  // Appended columns hold no Q; a change on one merges after them.
  std::vector<double> obj{0, 0}, lb{0, 0}, ub{1, 1};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 5, 0, 6.0), 0);
  check();
  EXPECT_EQ(VNTgetnumcols(env, lp), 6);
  check();
  EXPECT_EQ(get().at({5, 0}), 6.0);
  EXPECT_EQ(get().at({0, 5}), 6.0);
  // Delete column 1: its entries vanish from the other columns, later
  // columns move down.
  ASSERT_EQ(VNTdelcols(env, lp, 1, 1), 0);
  check();
  EXPECT_EQ((get()), (qmap{{{0, 0}, 1.0}, {{1, 1}, 3.0}, {{2, 2}, 5.0}, {{4, 0}, 6.0}, {{0, 4}, 6.0}}));
  // Delete a marked set: columns 0 and 2.
  std::vector<int> del{1, 0, 1, 0, 0};
  ASSERT_EQ(VNTdelsetcols(env, lp, del.data()), 0);
  check();
  EXPECT_EQ((get()), (qmap{{{0, 0}, 3.0}}));
  // Deleting every Q column leaves a QP with an empty column list.
  ASSERT_EQ(VNTdelcols(env, lp, 0, 0), 0);
  check();
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  EXPECT_EQ(VNTgetnumquad(env, lp), 0);
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 0);
  // Diagonal-only form follows deletions too.
  make(3);
  ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{1, 2, 3}.data()), 0);
  ASSERT_EQ(VNTdelcols(env, lp, 0, 0), 0);
  check();
  EXPECT_EQ((get()), (qmap{{{0, 0}, 2.0}, {{1, 1}, 3.0}}));
}


// The model of a QP kept beside the problem it describes: columns, one
// optional row over the first columns (with a range), Q as a map.
struct QpModel {
  std::vector<double> obj, lb, ub, a;  // a: coefficient in the row
  bool row = false;
  double rhs = 0, range = 0;
  char sense = 'L';
  qmap q;
  void add(double c, double l, double u) { obj.push_back(c), lb.push_back(l), ub.push_back(u), a.push_back(0.0); }
  // Deletes the columns marked in del (renumbering Q).
  void erase(const std::vector<int> &del) {
    std::vector<int> map(del.size(), -1);
    QpModel m = *this;
    m.obj.clear(), m.lb.clear(), m.ub.clear(), m.a.clear(), m.q.clear();
    for (size_t j = 0; j < del.size(); ++j)
      if (!del[j]) map[j] = int(m.obj.size()), m.add(obj[j], lb[j], ub[j]), m.a.back() = a[j];
    for (const auto &[rc, v] : q)
      if (map[size_t(rc.first)] >= 0 && map[size_t(rc.second)] >= 0) m.q[{map[size_t(rc.first)], map[size_t(rc.second)]}] = v;
    *this = m;
  }
};

// A QP whose columns were added and deleted after its Q was copied solves
// like the same QP built at once, and reads back the same Q: both forms of
// Q, with a row and without (a problem without rows is solved in closed
// form by the barrier, from the diagonal), additions beyond the column
// capacity, a deleted last Q column whose index a new column takes, a
// ranged row (its range column behind the structural ones), deletion by
// range and by mark.
TEST_F(QpStore, EditedColumnsSolveLikeTheProblemBuiltAtOnce) {
  for (const bool diag : {true, false})
    for (const bool rows : {false, true}) {
      SCOPED_TRACE(std::string(diag ? "diagonal" : "general") + (rows ? ", row" : ", no rows"));
      QpModel m;
      for (int j = 0; j < 3; ++j) m.add(-2.0 * (j + 1), -10, 10);
      for (int j = 0; j < 3; ++j) m.q[{j, j}] = j + 1.0;
      if (!diag) m.q[{0, 1}] = m.q[{1, 0}] = 0.5;
      // No spare column room: every addition below grows the capacity.
      ASSERT_EQ(VNTsetintparam(env, PRM_COL_GROWTH, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
      int st = 0;
      if (lp) VNTfreeprob(env, &lp);
      lp = VNTcreateprob(env, &st, "edited");
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTnewcols(env, lp, 3, m.obj.data(), m.lb.data(), m.ub.data(), nullptr, nullptr), 0);
      if (rows) {
        m.row = true, m.rhs = 2.5, m.a = {1, 1, 1};
        const int beg = 0, ind[3] = {0, 1, 2};
        const double val[3] = {1, 1, 1};
        ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &m.rhs, &m.sense, &beg, ind, val, nullptr, nullptr), 0);
      }
      if (diag) {
        ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{1, 2, 3}.data()), 0);
      } else {
        ASSERT_EQ(copyquad({0, 2, 4}, {2, 2, 1}, {0, 1, 0, 1, 2}, {1, 0.5, 0.5, 2, 3}), 0);
      }
      ASSERT_EQ(diagonly(), diag);
      // The problem as built from the model at once, solved by both
      // optimizers, against lp solved the same way.
      auto compare = [&](const char *step) {
        SCOPED_TRACE(step);
        const int n = int(m.obj.size());
        ASSERT_EQ(VNTgetnumcols(env, lp), n);
        int rst = 0;
        VNTLPptr ref = VNTcreateprob(env, &rst, "ref");
        ASSERT_EQ(rst, 0);
        ASSERT_EQ(VNTnewcols(env, ref, n, m.obj.data(), m.lb.data(), m.ub.data(), nullptr, nullptr), 0);
        if (m.row) {
          std::vector<int> ind;
          std::vector<double> val;
          for (int j = 0; j < n; ++j)
            if (m.a[size_t(j)] != 0) ind.push_back(j), val.push_back(m.a[size_t(j)]);
          const int beg = 0;
          ASSERT_EQ(VNTaddrows(env, ref, 0, 1, int(ind.size()), &m.rhs, &m.sense, &beg, ind.data(), val.data(),
                               nullptr, nullptr),
                    0);
          if (m.sense == 'R') {
            ASSERT_EQ(VNTchgrngval(env, ref, 1, std::vector<int>{0}.data(), &m.range), 0);
          }
        }
        std::vector<int> qb, qc, qi;
        std::vector<double> qv;
        for (int j = 0; j < n; ++j) {
          qb.push_back(int(qi.size()));
          for (const auto &[rc, v] : m.q)
            if (rc.second == j) qi.push_back(rc.first), qv.push_back(v);
          qc.push_back(int(qi.size()) - qb.back());
        }
        qi.push_back(0), qv.push_back(0);
        ASSERT_EQ(VNTcopyquad(env, ref, qb.data(), qc.data(), qi.data(), qv.data()), 0);
        // The QP simplex, and the barrier: directly on a diagonal-only Q,
        // else on the road of QPMETHOD 4.
        for (const bool barrier : {false, true}) {
          SCOPED_TRACE(barrier ? "barrier" : "QP simplex");
          std::vector<double> x(static_cast<size_t>(n)), xr(static_cast<size_t>(n));
          double z = 0, zr = 0;
          for (VNTLPptr p : {lp, ref}) {
            const bool direct = barrier && p->qp->qmat->diagonly;
            ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, barrier ? 4 : 0), 0);
            ASSERT_EQ(direct ? VNTbaropt(env, p) : VNTqpopt(env, p), 0);
            ASSERT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
            ASSERT_EQ(VNTgetobjval(env, p, p == lp ? &z : &zr), 0);
            ASSERT_EQ(VNTgetx(env, p, (p == lp ? x : xr).data(), 0, n - 1), 0);
          }
          EXPECT_NEAR(z, zr, 1e-6 * (1 + std::fabs(zr)));
          for (int j = 0; j < n; ++j) EXPECT_NEAR(x[size_t(j)], xr[size_t(j)], 1e-4) << j;
        }
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0), 0);
        VNTfreeprob(env, &ref);
        // (read back after the solves: the query brings the arrays up to
        // the column count by itself)
        check();
        EXPECT_EQ(get(), m.q);
      };
      compare("as copied");
      // The last Q column goes; 6 new columns (beyond the capacity of the
      // column arrays) follow, the first of them at its index; in the
      // general form one of them gets a diagonal coefficient.
      ASSERT_EQ(VNTdelcols(env, lp, 2, 2), 0);
      m.erase({0, 0, 1});
      check();
      std::vector<double> obj, lb, ub;
      for (int k = 0; k < 6; ++k) obj.push_back(k % 2 ? 0.5 : -0.5), lb.push_back(-1), ub.push_back(1);
      const int cap = lp->lpdata->colspace;
      ASSERT_EQ(VNTnewcols(env, lp, 6, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
      for (int k = 0; k < 6; ++k) m.add(obj[size_t(k)], -1, 1);
      check();
      if (!diag) {
        ASSERT_EQ(VNTchgqpcoef(env, lp, 5, 5, 4.0), 0);
        m.q[{5, 5}] = 4.0;
      }
      ASSERT_EQ(diagonly(), diag);
      compare("columns added");
      EXPECT_GT(lp->lpdata->colspace, cap);
      // A ranged row, then one column more: the range column moves behind it.
      if (rows) {
        ASSERT_EQ(VNTchgsense(env, lp, 1, std::vector<int>{0}.data(), "R"), 0);
        const double range = -1.0;  // 1.5 <= row <= 2.5
        ASSERT_EQ(VNTchgrngval(env, lp, 1, std::vector<int>{0}.data(), &range), 0);
        m.sense = 'R', m.range = range;
      }
      const double c1 = -0.25, l1 = -2, u1 = 2;
      ASSERT_EQ(VNTnewcols(env, lp, 1, &c1, &l1, &u1, nullptr, nullptr), 0);
      m.add(c1, l1, u1);
      compare("ranged row and one more column");
      // Deletion by range (a Q column among them) and by mark.
      ASSERT_EQ(VNTdelcols(env, lp, 1, 4), 0);
      std::vector<int> del(m.obj.size(), 0);
      for (int j = 1; j <= 4; ++j) del[size_t(j)] = 1;
      m.erase(del);
      compare("range deleted");
      del.assign(m.obj.size(), 0);
      for (size_t j = 2; j < del.size(); j += 3) del[j] = 1;
      std::vector<int> delstat = del;
      ASSERT_EQ(VNTdelsetcols(env, lp, delstat.data()), 0);
      m.erase(del);
      compare("marked deleted");
    }
}

TEST_F(QpStore, CountsInsideTheInfoCallback) {
  make(3);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  env->in_info_callback = 1;
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 5);
  EXPECT_EQ(VNTgetnumquad(env, lp), 3);
  double c = 0;
  EXPECT_EQ(VNTgetqpcoef(env, lp, 0, 0, &c), VNTERR_IN_INFOCALLBACK);
  int nz = 0, sur = 0;
  EXPECT_EQ(VNTgetquad(env, lp, &nz, nullptr, nullptr, nullptr, 0, &sur, 0, 2), VNTERR_IN_INFOCALLBACK);
  env->in_info_callback = 0;
}

TEST_F(QpStore, MergeGrowthAndAllocationFailure) {
  // A diagonal Q turned general has room for C + 2 entries only; a bulk
  // merge beyond that grows by the rule (need + 200) * 1.2, or by the
  // hidden parameter's extra room when it is set.
  for (int64_t extra : {int64_t(-1), int64_t(10)}) {
    SCOPED_TRACE(extra);
    make(20);
    ASSERT_EQ(VNTsetlongparam(env, PRM_QP_GROWTH, extra), 0);
    ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>(20, 1.0).data()), 0);
    const int64_t room = lp->qp->qmat->colcap + 2;
    int queued = 0;
    for (int i = 0; i < 20; ++i)
      for (int j = i + 1; j < 20; ++j, queued += 2) ASSERT_EQ(VNTchgqpcoef(env, lp, i, j, 1.0 + i + j), 0);
    const int64_t need = 20 + queued;
    ASSERT_GT(need, room);
    EXPECT_EQ(VNTgetnumqpnz(env, lp), need);
    check();
    const int64_t want = extra == -1 ? int64_t(double(need + 200) * 1.2) : extra + need;
    EXPECT_EQ(lp->qp->qmat->qnzcap, std::max(need, want));
    EXPECT_EQ(get().at({2, 5}), 8.0);
  }
  // An allocation failure in the merge: 1001, the queue is dropped and Q
  // keeps what it held before.
  make(4);
  ASSERT_EQ(copyquad({0, 1, 2, 3}, {1, 1, 1, 1}, {0, 1, 2, 3}, {1, 1, 1, 1}), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 1, 0.5), 0);  // general form
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 6);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(VNTchgqpcoef(env, lp, k, 3, 2.0), 0);
  const qmap before = get();
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 2, 7.0), 0);  // pairs not stored: queued
  ASSERT_EQ(VNTchgqpcoef(env, lp, 1, 2, 7.0), 0);
  errors.clear();
  mem_test_fail_at(1);
  EXPECT_EQ(VNTgetnumqpnz(env, lp), 0);
  mem_test_fail_at(0);
  EXPECT_NE(errtext().find("1001"), std::string::npos) << errtext();
  check();
  EXPECT_EQ(lp->qp->npend, 0);
  EXPECT_EQ(get(), before);
}


TEST_F(QpStore, ScaledProblemStoresScaledValues) {
  make(3);
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 0, 1000.0), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 1, 0.001), 0);
  double rhs = 1;
  char sense = 'L';
  ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 1, 0, 0.002), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 1, 2, 3000.0), 0);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  const qmap given = get();
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  ASSERT_TRUE(prob_is_scaled(lp));
  check();
  const double *s = lp->lpdata->colscale;
  int j = 0;
  while (j < 3 && s[j] == 1.0) ++j;
  ASSERT_LT(j, 3) << "no column was scaled";
  // Stored in the scaled space, returned in the user's (power-of-two
  // factors: exact).
  EXPECT_EQ(lp->qp->qmat->qdiag[j], given.at({j, j}) / (s[j] * s[j]));
  EXPECT_EQ(get(), given);
  // A change and a fresh copy on the scaled problem read back as given.
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 1, 3.0), 0);
  check();
  double c = 0;
  ASSERT_EQ(VNTgetqpcoef(env, lp, 1, 0, &c), 0);
  EXPECT_EQ(c, 3.0);
  ASSERT_EQ(copyquad(kBeg, kCnt, kInd, kVal), 0);
  EXPECT_EQ(get(), given);
  ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{5, 0, 7}.data()), 0);
  EXPECT_EQ((get()), (qmap{{{0, 0}, 5.0}, {{2, 2}, 7.0}}));
  // Unscaling brings the stored values back.
  ASSERT_EQ(VNTunscaleprob(env, lp), 0);
  check();
  EXPECT_EQ(lp->qp->qmat->qdiag[0], 5.0);
  EXPECT_EQ(lp->qp->qmat->qdiag[2], 7.0);
  EXPECT_EQ((get()), (qmap{{{0, 0}, 5.0}, {{2, 2}, 7.0}}));
}

}  // namespace
