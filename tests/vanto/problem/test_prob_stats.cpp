// Model statistics and entry-count histograms.
#include <vector>

#include "query_testutil.h"

namespace {

struct Stats {
  int i[53];
  double d[30];
  // Calls VNTEgetprobstats with every output in its place; the int outputs
  // land in i[] and the doubles in d[] in their positional order.
  int get(VNTENVptr env, VNTLPptr lp) {
    for (int &v : i) v = -77;
    for (double &v : d) v = -77;
    return VNTEgetprobstats(env, lp, &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7], &i[8], &i[9], &i[10],
                            &i[11], &i[12], &i[13], &i[14], &i[15], &i[16], &i[17], &i[18], &i[19], &i[20], &i[21],
                            &i[22], &i[23], &i[24], &i[25], &i[26], &i[27], &i[28], &i[29], &i[30], &i[31], &i[32],
                            &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11],
                            &d[12], &d[13], &d[14], &d[15], &d[16], &d[17], &d[18], &d[19], &d[20], &d[21], &d[22],
                            &d[23], &d[24], &d[25], &d[26], &d[27], &d[28], &d[29], &i[33], &i[34], &i[35], &i[36],
                            &i[37], &i[38], &i[39], &i[40], &i[41], &i[42], &i[43], &i[44], &i[45], &i[46], &i[47],
                            &i[48], &i[49], &i[50], &i[51]);
  }
  // Output at a position of the table (3 = rows ... 84 = user-cut nonzeros).
  double at(int pos) const { return pos <= 35 ? i[pos - 3] : pos <= 65 ? d[pos - 36] : i[pos - 66 + 33]; }
};

TEST_F(QueryLp, StatisticsOfTheRangedLp) {
  Stats s;
  ASSERT_EQ(s.get(env, lp), 0);
  struct {
    int pos;
    double v;
  } expect[] = {
      {3, 3},   {4, 3},     {5, 3},   {6, 3},    {7, 6},  {8, 0},     {9, 1},    {10, 1}, {11, 1},
      {12, 1},  {13, 0},    {14, 0},  {15, 2},   {16, 0},  {17, 0},   {20, 0},   {21, 0}, {29, 0},
      {36, 300}, {37, 1},   {38, 3},  {39, 300}, {40, 4},  {41, 4},   {42, 1},   {43, 3}, {44, -5},
      {45, 10}, {46, -1e20}, {47, 1e20}, {58, -1e20}, {65, 1e20}, {66, 0},
      // Without SOS sets their counts and codes are set to 0 as well.
      {67, 0},  {68, 0},    {69, 0},  {72, 0},   {77, 0},  {84, 0},
  };
  for (auto e : expect) EXPECT_EQ(s.at(e.pos), e.v) << "position " << e.pos;
  // Scaling changes nothing the statistics report.
  ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
  Stats t;
  ASSERT_EQ(t.get(env, lp), 0);
  for (int p = 3; p <= 84; ++p) EXPECT_EQ(t.at(p), s.at(p)) << "position " << p;
}

TEST_F(ProbEnv, ColumnClassesAndRangeDefaults) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "classes");
  // Columns: [0, inf), free, fixed by a width below 1e-10, boxed just above
  // it, and one finite bound only.
  double obj[5] = {0, 0, 0, 0, 0}, lb[5] = {0, -1e20, 5, 5, -1e20}, ub[5] = {1e20, 1e20, 5 + 1e-11, 5 + 1e-9, 4};
  double rhs[1] = {0};
  int beg[5] = {0, 1, 1, 1, 1}, cnt[5] = {1, 0, 0, 0, 0}, ind[1] = {0};
  double val[1] = {2};
  ASSERT_EQ(VNTcopylp(env, lp, 5, 1, 1, obj, rhs, "E", beg, cnt, ind, val, lb, ub, nullptr), 0);
  Stats s;
  ASSERT_EQ(s.get(env, lp), 0);
  for (int p : {12, 13, 14, 15, 16}) EXPECT_EQ(s.at(p), 1) << p;
  EXPECT_EQ(s.at(11), 0);
  EXPECT_EQ(s.at(40), 1e75);  // no ranged rows
  EXPECT_EQ(s.at(41), -1e75);
  EXPECT_EQ(s.at(42), -1e20);  // no nonzero objective coefficient
  EXPECT_EQ(s.at(38), -1e20);  // no nonzero right-hand side
  // The histograms leave the fixed column out; a row without entries counts
  // in hist[0].
  int hc[2], hr[6];
  ASSERT_EQ(VNTEgethist(env, lp, 'c', hc), 0);
  EXPECT_EQ(hc[0], 3);
  EXPECT_EQ(hc[1], 1);
  ASSERT_EQ(VNTEgethist(env, lp, 'r', hr), 0);
  EXPECT_EQ((std::vector<int>(hr, hr + 6)), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  double zero = 0;
  ASSERT_EQ(VNTnewrows(env, lp, 1, &zero, "L", nullptr, nullptr), 0);
  int hr2[6];
  ASSERT_EQ(VNTEgethist(env, lp, 'r', hr2), 0);
  EXPECT_EQ(hr2[0], 1);
  EXPECT_EQ(VNTEgethist(env, lp, 'x', hr2), 1);
  VNTfreeprob(env, &lp);
}

TEST_F(ProbEnv, MixedIntegerColumnsCountByType) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "mip");
  double obj[5] = {1, 1, 1, 1, 1}, lb[5] = {0, 0, 0, 0, 0}, ub[5] = {1, 1, 1, 1e20, 1e20}, rhs[1] = {1};
  int beg[5] = {0, 1, 2, 3, 4}, cnt[5] = {1, 1, 1, 1, 1}, ind[5] = {0, 0, 0, 0, 0};
  double val[5] = {1, 1, 1, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 5, 1, 1, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  for (int j = 0; j < 3; ++j) lp->lpdata->ctype[j] = 'B';
  Stats s;
  ASSERT_EQ(s.get(env, lp), 0);
  EXPECT_EQ(s.at(17), 3);
  EXPECT_EQ(s.at(12), 2);
  for (int p : {13, 14, 15, 16, 18, 19, 20}) EXPECT_EQ(s.at(p), 0) << p;
  // Failures give 1, not an error code.
  EXPECT_EQ(s.get(env, nullptr), 1);
  VNTfreeprob(env, &lp);
}

}  // namespace
