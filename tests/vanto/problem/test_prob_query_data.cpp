// Problem data queries: counts, vectors, coefficients, the matrix by columns
// and rows with the surplus protocol, names and index lookups; scaled data
// read back in user units.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/mem.h"
#include "query_testutil.h"

namespace {

// Reads every datum back through the API.
struct Snapshot {
  std::vector<double> obj, rhs, lb, ub, rng, val;
  std::vector<int> beg, ind;
  std::string sense;
  // Compares doubles exactly, without a tolerance. That holds for scaled data too, because the
  // factors are powers of two and dividing them back loses nothing.
  bool operator==(const Snapshot &o) const {
    return obj == o.obj && rhs == o.rhs && lb == o.lb && ub == o.ub && rng == o.rng && val == o.val &&
           beg == o.beg && ind == o.ind && sense == o.sense;
  }
};

Snapshot snapshot(VNTENVptr env, VNTLPptr lp) {
  Snapshot s;
  // The counts size the arrays, so the ranges below cover the whole problem. The checks are EXPECT
  // because a fatal ASSERT cannot be used in a function that returns a value.
  int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp), nz = VNTgetnumnz(env, lp);
  s.obj.resize(n), s.lb.resize(n), s.ub.resize(n), s.rhs.resize(m), s.rng.resize(m), s.sense.resize(m);
  s.val.resize(nz), s.ind.resize(nz), s.beg.resize(n);
  EXPECT_EQ(VNTgetobj(env, lp, s.obj.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetlb(env, lp, s.lb.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, s.ub.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, s.rhs.data(), 0, m - 1), 0);
  EXPECT_EQ(VNTgetrngval(env, lp, s.rng.data(), 0, m - 1), 0);
  EXPECT_EQ(VNTgetsense(env, lp, s.sense.data(), 0, m - 1), 0);
  int cnt = 0, sur = 0;
  // The space is exactly the nonzero count, so a status of 0 also says that the count and the
  // matrix agree.
  EXPECT_EQ(VNTgetcols(env, lp, &cnt, s.beg.data(), s.ind.data(), s.val.data(), nz, &sur, 0, n - 1), 0);
  return s;
}

TEST_F(QueryLp, VectorsAndCoefficients) {
  EXPECT_EQ(VNTgetnumcols(env, lp), 3);
  EXPECT_EQ(VNTgetnumrows(env, lp), 3);
  EXPECT_EQ(VNTgetnumnz(env, lp), 6);
  EXPECT_EQ(VNTgetobjsen(env, lp), 1);
  Snapshot s = snapshot(env, lp);
  EXPECT_EQ(s.obj, (std::vector<double>{1, -2, 3}));
  EXPECT_EQ(s.ub, (std::vector<double>{10, 1, 1e20}));
  EXPECT_EQ(s.sense, "LGR");
  // Holds a start for each column and no closing end; the last column runs from 4 to the count of
  // 6.
  EXPECT_EQ(s.beg, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(s.ind, (std::vector<int>{0, 2, 0, 1, 1, 2}));
  // Negative indices reach the vectors: row -1 is the objective, column -1 the right-hand side and
  // column -2 the range value. So (2, -2) gives 4, the width of r2. (1, 0) has no stored entry and
  // answers 0.
  struct {
    int i, j;
    double v;
  } coefs[] = {{-1, 1, -2}, {2, -1, 300}, {2, -2, 4}, {2, 0, 300}, {1, 0, 0}, {0, 1, 2}};
  for (auto c : coefs) {
    // Preset to a value that no case expects, so a call that returns 0 without writing is noticed.
    double v = -1;
    ASSERT_EQ(VNTgetcoef(env, lp, c.i, c.j, &v), 0) << c.i << "," << c.j;
    EXPECT_EQ(v, c.v);
  }
  double v;
  // The last case combines row -1 with column -1. Each is valid by itself, but the objective has
  // no right-hand side to read here.
  struct {
    int i, j, st;
  } bad[] = {{-2, 0, 1200}, {3, 0, 1200}, {0, -3, 1200}, {0, 3, 1200}, {-1, -1, 1200}};
  for (auto c : bad) EXPECT_EQ(VNTgetcoef(env, lp, c.i, c.j, &v), c.st) << c.i << "," << c.j;
  EXPECT_EQ(VNTgetcoef(env, lp, 0, 0, nullptr), VNTERR_NULL_POINTER);
  // Rows ranged by VNTgetrows: the entries of each row by increasing column.
  int beg[3], ind[6], cnt = 0, sur = 0;
  double val[6];
  ASSERT_EQ(VNTgetrows(env, lp, &cnt, beg, ind, val, 6, &sur, 0, 2), 0);
  EXPECT_EQ(cnt, 6);
  EXPECT_EQ(sur, 0);
  EXPECT_EQ((std::vector<int>(beg, beg + 3)), (std::vector<int>{0, 2, 4}));
  // Row r2 has entries in columns 0 and 2, which is why the last pair skips 1.
  EXPECT_EQ((std::vector<int>(ind, ind + 6)), (std::vector<int>{0, 1, 1, 2, 0, 2}));
  EXPECT_EQ((std::vector<double>(val, val + 6)), (std::vector<double>{1, 2, 1, 1, 300, 1}));
  // Range check messages name the function.
  errors.clear();
  EXPECT_EQ(VNTgetobj(env, lp, s.obj.data(), 0, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetrhs(env, lp, s.rhs.data(), -1, 0), VNTERR_INDEX_RANGE);
  // Each of the two failing calls leaves two messages, so the second call's first message is at
  // index 2.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("VNTgetobj"), std::string::npos) << errors[0];
  EXPECT_NE(errors[2].find("VNTgetrhs"), std::string::npos) << errors[2];
  EXPECT_EQ(VNTgetlb(env, lp, nullptr, 0, 1), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetlb(env, lp, nullptr, 1, 0), 0);  // an empty range needs no array
}

TEST_F(QueryLp, PendingAdditionsAreCountedAndMerged) {
  // The additions go through the cache calls and the queries follow directly, with no explicit
  // flush in between.
  double obj = 5, rhs = 2;
  ASSERT_EQ(VNTEcacheNewCols(env, lp, 1, &obj, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 1, &rhs, "E", nullptr, nullptr), 0);
  int r = 3, c = 3;
  double one = 1;
  // Row 3 and column 3 are themselves still pending additions; the entry refers to them by the
  // index they will get.
  ASSERT_EQ(VNTEcacheNewNZsByNZ(env, lp, 1, &r, &c, &one), 0);
  EXPECT_EQ(VNTgetnumcols(env, lp), 4);
  EXPECT_EQ(VNTgetnumrows(env, lp), 4);
  EXPECT_EQ(VNTgetnumnz(env, lp), 7);
  int beg[1], ind[1], cnt = 0, sur = 0;
  double val[1];
  // Reading the new column back needs the merged matrix, and a space of 1 suffices for its single
  // entry.
  ASSERT_EQ(VNTgetcols(env, lp, &cnt, beg, ind, val, 1, &sur, 3, 3), 0);
  EXPECT_EQ(ind[0], 3);
  EXPECT_EQ(val[0], 1);
  double o;
  ASSERT_EQ(VNTgetobj(env, lp, &o, 3, 3), 0);
  EXPECT_EQ(o, 5);
}

TEST_F(QueryLp, MatrixSurplusProtocol) {
  // The surplus is the space less the 6 entries in range: 4 gives -2 and 8 gives 2. An nzcnt of -1
  // means the count is not checked for that case.
  struct Case {
    bool rows;
    int space;
    int status, nzcnt, surplus;
    int written;  // entries expected in the index array
  } cases[] = {
      // Size queries: silent 1207, surplus minus the count, zeros in beg.
      {false, 0, 1207, -1, -6, 0},
      {true, 0, 1207, -1, -6, 0},
      // Short space: reported 1207; the first `space` entries are written.
      {false, 4, 1207, 4, -2, 4},
      {true, 4, 1207, 4, -2, 4},
      // Exact and generous space.
      {false, 6, 0, 6, 0, 6},
      {true, 8, 0, 6, 2, 6},
  };
  const int cols_ind[6] = {0, 2, 0, 1, 1, 2};
  const int rows_ind[6] = {0, 1, 1, 2, 0, 2};
  for (const Case &c : cases) {
    errors.clear();
    // The arrays and the surplus start at values the queries would not return, so both missing
    // writes and writes too far show up.
    int beg[3] = {9, 9, 9}, ind[8], cnt = -1, sur = 99;
    for (int &k : ind) k = -9;
    double val[8];
    auto call = c.rows ? VNTgetrows : VNTgetcols;
    EXPECT_EQ(call(env, lp, &cnt, beg, ind, val, c.space, &sur, 0, 2), c.status) << c.rows << c.space;
    EXPECT_EQ(sur, c.surplus);
    if (c.nzcnt >= 0) { EXPECT_EQ(cnt, c.nzcnt); }
    // A message is expected just for a short but nonzero space. Asking for the size with space 0
    // returns the same status silently.
    EXPECT_EQ(errors.size(), size_t(c.space > 0 && c.status ? 1 : 0));
    if (c.space == 0) {
      EXPECT_EQ((std::vector<int>(beg, beg + 3)), (std::vector<int>{0, 0, 0}));
      continue;
    }
    // The starts are complete even when the entries are not: with space 4 the third column still
    // gets its start 4, although none of its entries fit.
    EXPECT_EQ((std::vector<int>(beg, beg + 3)), (std::vector<int>{0, 2, 4}));
    for (int k = 0; k < c.written; ++k) EXPECT_EQ(ind[k], c.rows ? rows_ind[k] : cols_ind[k]) << k;
    for (int k = c.written; k < 8; ++k) EXPECT_EQ(ind[k], -9) << k;
  }
  int cnt, sur;
  EXPECT_EQ(VNTgetcols(env, lp, &cnt, nullptr, nullptr, nullptr, 3, &sur, 0, 2), VNTERR_NULL_POINTER);
  int beg[4] = {5, 6, 7, 8};
  // Row 3 does not exist. The range check comes before the size query's zeroing, so beg keeps its
  // values.
  EXPECT_EQ(VNTgetrows(env, lp, &cnt, beg, nullptr, nullptr, 0, &sur, 0, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ((std::vector<int>(beg, beg + 4)), (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(QueryLp, NameSurplusProtocol) {
  char *names[2];
  char store[64];
  int sur = 0;
  // "x1" and "c": 5 bytes plus 10 a name of slack for the conversion.
  errors.clear();
  EXPECT_EQ(VNTgetcolname(env, lp, names, store, 0, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -25);
  EXPECT_TRUE(errors.empty());
  // The space the size query asked for is an upper estimate. The two names use 5 of the 25 bytes,
  // terminators included, leaving 20; the exact 5 bytes are enough as well.
  ASSERT_EQ(VNTgetcolname(env, lp, names, store, 25, &sur, 0, 1), 0);
  EXPECT_EQ(sur, 20);
  EXPECT_STREQ(names[0], "x1");
  EXPECT_STREQ(names[1], "c");
  ASSERT_EQ(VNTgetcolname(env, lp, names, store, 5, &sur, 0, 1), 0);
  EXPECT_EQ(sur, 0);
  // One byte short. Just the sign is checked here, and this is the one call so far that leaves a
  // message.
  EXPECT_EQ(VNTgetcolname(env, lp, names, store, 4, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LT(sur, 0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(VNTgetrowname(env, lp, names, store, 64, &sur, 2, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetrowname(env, lp, nullptr, store, 64, &sur, 0, 1), VNTERR_NULL_POINTER);
  // The problem name "abc".
  char buf[32];
  // Three letters and the terminator plus the same slack of 10 give 14. The call with 14 bytes
  // then leaves 10.
  EXPECT_EQ(VNTgetprobname(env, lp, buf, 0, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -14);
  ASSERT_EQ(VNTgetprobname(env, lp, buf, 14, &sur), 0);
  EXPECT_EQ(sur, 10);
  EXPECT_STREQ(buf, "abc");
  ASSERT_EQ(VNTgetprobname(env, lp, buf, 4, &sur), 0);
  EXPECT_EQ(VNTgetprobname(env, lp, buf, 3, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(VNTgetobjname(env, lp, buf, 32, &sur), VNTERR_NO_NAMES);
  ASSERT_EQ(VNTcopyobjname(env, lp, "cost"), 0);
  ASSERT_EQ(VNTgetobjname(env, lp, buf, 32, &sur), 0);
  EXPECT_STREQ(buf, "cost");
  // 32 bytes less the 5 that "cost" takes with its terminator.
  EXPECT_EQ(sur, 27);
  // A problem without a name.
  int st = 0;
  VNTLPptr anon = VNTcreateprob(env, &st, "");
  // The size query does not tell that there is no name; it asks for the slack of 10 alone. With
  // space given, the call answers that there are no names.
  EXPECT_EQ(VNTgetprobname(env, anon, buf, 0, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -10);
  EXPECT_EQ(VNTgetprobname(env, anon, buf, 32, &sur), VNTERR_NO_NAMES);
  // The problem has no columns, so the range is empty, yet the missing names are reported instead
  // of a success.
  EXPECT_EQ(VNTgetcolname(env, anon, names, store, 64, &sur, 0, -1), VNTERR_NO_NAMES);
  VNTfreeprob(env, &anon);
}

TEST_F(QueryLp, NamesInAnotherApiEncoding) {
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_APIENCODING, "UTF-16LE"), 0);
  char *names[1];
  char store[64];
  int sur = 0;
  ASSERT_EQ(VNTgetcolname(env, lp, names, store, 64, &sur, 0, 0), 0);
  // The literal is split because "\01" would be read as one octal escape. "x1" takes 6 bytes with
  // its two-byte terminator, so 58 of the 64 remain.
  EXPECT_EQ(std::memcmp(names[0], "x\0" "1\0\0\0", 6), 0);
  EXPECT_EQ(sur, 58);
  int idx = -1;
  // The compiler's own closing zero completes the two-byte terminator after the two zeros written
  // out.
  ASSERT_EQ(VNTgetcolindex(env, lp, "c\0\0", &idx), 0);
  EXPECT_EQ(idx, 1);
}

TEST_F(QueryLp, IndexLookups) {
  int idx = -1;
  ASSERT_EQ(VNTgetrowindex(env, lp, "r2", &idx), 0);
  EXPECT_EQ(idx, 2);
  ASSERT_EQ(VNTgetcolindex(env, lp, "z", &idx), 0);
  EXPECT_EQ(idx, 2);
  errors.clear();
  // A failed lookup must leave the output alone and, unlike the range errors, add no message.
  idx = -7;
  EXPECT_EQ(VNTgetcolindex(env, lp, "nope", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_EQ(idx, -7);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetcolindex(env, lp, nullptr, &idx), VNTERR_NULL_POINTER);
}

TEST_F(QueryLp, ScaledDataReadBackUnscaled) {
  Snapshot before = snapshot(env, lp);
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  ASSERT_EQ(data()->scalemode, 0);
  ASSERT_TRUE(prob_is_scaled(lp));
  // Stored data changed, every answer stays the user's (powers of two).
  EXPECT_NE(data()->matval[1], 300);
  Snapshot scaled = snapshot(env, lp);
  EXPECT_TRUE(scaled == before);
  for (int i = 0; i < m; ++i) {
    double r = data()->rowscalestore[i];
    // A factor that rounding leaves unchanged is already of the rounded form that the exact
    // comparison relies on.
    EXPECT_EQ(r, prob_scale_round(r)) << i;
  }
  double v;
  ASSERT_EQ(VNTgetcoef(env, lp, 2, 0, &v), 0);
  EXPECT_EQ(v, 300);
  // An infinite bound stays infinite; a finite one is divided back.
  double ub[3];
  ASSERT_EQ(VNTgetub(env, lp, ub, 0, 2), 0);
  EXPECT_EQ(ub[2], 1e20);
  EXPECT_EQ(ub[0], 10);
}

}  // namespace

namespace {

// Every allocation of the queries that need temporaries fails in turn: the
// call reports 1001 and leaves the problem as it was, or succeeds once the
// failure falls after its last allocation.
TEST_F(QueryLp, OutOfMemoryGivesNoMemory) {
  Snapshot before = snapshot(env, lp);
  struct Call {
    const char *name;
    // The calls share the buffers declared below by reference; what they write is not examined,
    // just their status and the problem afterwards.
    std::function<int()> run;
  };
  int beg[3], ind[6], cnt, sur;
  double val[6];
  char *names[3];
  char store[64];
  double out[3];
  Call calls[] = {
      {"getrows", [&] { return VNTgetrows(env, lp, &cnt, beg, ind, val, 6, &sur, 0, 2); }},
      {"getcols", [&] { return VNTgetcols(env, lp, &cnt, beg, ind, val, 6, &sur, 0, 2); }},
      {"getcolname", [&] { return VNTgetcolname(env, lp, names, store, 64, &sur, 0, 2); }},
      {"getprobname", [&] { return VNTgetprobname(env, lp, store, 64, &sur); }},
      {"rowinfeas", [&] { return VNTgetrowinfeas(env, lp, before.obj.data(), out, 0, 2); }},
  };
  for (Call &c : calls) {
    // Starts as the out-of-memory status so that the loop is entered. A call with three
    // allocations fails for k = 1, 2 and 3 and succeeds at k = 4, which ends the loop.
    int st = VNTERR_NO_MEMORY;
    for (int64_t k = 1; st == VNTERR_NO_MEMORY && k < 50; ++k) {
      mem_test_fail_at(k);
      st = c.run();
      // Disarmed before anything else runs, so that the failure cannot hit an allocation of the
      // checks or of the next call.
      mem_test_fail_at(0);
      EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << c.name << " " << k << " " << st;
    }
    // Also catches a call that still reports no memory when k reaches its limit.
    EXPECT_EQ(st, 0) << c.name;
  }
  EXPECT_TRUE(snapshot(env, lp) == before);
}

}  // namespace
