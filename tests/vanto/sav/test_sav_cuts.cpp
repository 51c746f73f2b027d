// The SAV items of user cuts and lazy constraints: written into a codec and
// read back into another problem, named and nameless sets answer the same
// queries; a truncated item is a read error, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_sos.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "sav/sav_codec.h"
#include "sav/sav_cuts.h"
#include "sav_testutil.h"
#include "vanto/vanto.h"

namespace {

class SavCuts : public ProbEnv {
 protected:
  VNTLPptr make(const char *name) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    double obj[3] = {1, 1, 1}, lb[3] = {0, 0, 0}, ub[3] = {5, 5, 5};
    EXPECT_EQ(VNTnewcols(env, p, 3, obj, lb, ub, nullptr, nullptr), 0);
    return p;
  }
  void TearDown() override {
    for (VNTLPptr *p : {&lp, &back})
      if (*p) VNTfreeprob(env, p);
    ProbEnv::TearDown();
  }
  // Every row of a set as text: sense, rhs, entries, name.
  std::string dump(VNTLPptr p, bool lazy) {
    int type = 0;
    VNTLONG rcnt = 0, nz = 0;
    double *rhs = nullptr, *val = nullptr;
    char *sense = nullptr;
    VNTLONG *beg = nullptr;
    int *ind = nullptr;
    EXPECT_EQ(lazy ? VNTEgetlazyconstraints(env, p, &type, &rcnt, &nz, &rhs, &sense, &beg, &ind, &val)
                   : VNTEgetusercuts(env, p, &type, &rcnt, &nz, &rhs, &sense, &beg, &ind, &val),
              0);
    std::string out;
    for (VNTLONG i = 0; i < rcnt; ++i) {
      char nm[32] = {};
      int sur = 0;
      EXPECT_EQ(lazy ? VNTEgetlazyconstraintname(env, p, nm, 32, &sur, int(i))
                     : VNTEgetusercutname(env, p, nm, 32, &sur, int(i)),
                0);
      out += std::string(nm) + ":" + sense[i] + std::to_string(rhs[i]) + "[";
      for (VNTLONG k = beg[i]; k < beg[i + 1]; ++k) out += std::to_string(ind[k]) + "*" + std::to_string(val[k]) + " ";
      out += "]\n";
    }
    return out;
  }
  VNTLPptr lp = nullptr, back = nullptr;
};

TEST_F(SavCuts, ItemsRoundTrip) {
  lp = make("a");
  double rhs[3] = {4, 5, 6};
  int beg[3] = {0, 2, 2}, ind[3] = {0, 2, 1};
  double val[3] = {1.5, -2, 3};
  const char *names[3] = {"p", "q", "r"};
  ASSERT_EQ(VNTaddusercuts(env, lp, 3, 3, rhs, "LGE", beg, ind, val, const_cast<char **>(names)), 0);
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 3, 3, rhs, "EGL", beg, ind, val, nullptr), 0);
  MemCodec m;
  m.c.env = env;
  ASSERT_EQ(mipext_sav_write_usercuts(&m.c, lp), 0);
  ASSERT_EQ(mipext_sav_write_lazy(&m.c, lp), 0);
  m.finish();
  back = make("b");
  savcodec *c = m.read();
  ASSERT_EQ(mipext_sav_read_usercuts(c, env, back), 0);
  ASSERT_EQ(mipext_sav_read_lazy(c, env, back), 0);
  EXPECT_EQ(dump(back, false), dump(lp, false));
  EXPECT_EQ(dump(back, true), dump(lp, true));
  EXPECT_FALSE(back->lpdata->lazycons->names);  // a nameless set stays nameless
  // Every truncation of the octets is a read error.
  const std::vector<unsigned char> whole = m.data;
  for (size_t n = 0; n + 1 < whole.size(); ++n) {
    VNTLPptr t = make("t");
    m.data.assign(whole.begin(), whole.begin() + long(n));
    savcodec *tc = m.read();
    int st = mipext_sav_read_usercuts(tc, env, t);
    if (!st) st = mipext_sav_read_lazy(tc, env, t);
    EXPECT_NE(st, 0) << "truncated at " << n;
    VNTfreeprob(env, &t);
  }
}

// Indicator constraints, named and nameless, read back answer the same
// queries; every truncation is a read error.
TEST_F(SavCuts, IndicatorItemRoundTrip) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "nameless");
    lp = make("a");
    int ind[2] = {1, 2};
    double val[2] = {2, -1};
    const int binaries[2] = {0, 1};
    ASSERT_EQ(VNTchgctype(env, lp, 2, binaries, "BB"), 0);
    ASSERT_EQ(VNTaddindconstr(env, lp, 0, 1, 2, 3.0, 'L', ind, val, named ? "first" : nullptr), 0);
    ASSERT_EQ(VNTEaddindconstr(env, lp, 1, 0, 1, -1.0, 'E', ind, val, 3, named ? "second" : nullptr), 0);
    MemCodec m;
    m.c.env = env;
    ASSERT_EQ(ind_sav_write(&m.c, lp), 0);
    m.finish();
    back = make("b");
    ASSERT_EQ(ind_sav_read(m.read(), env, back), 0);
    ASSERT_EQ(VNTgetnumindconstrs(env, back), 2);
    for (int i = 0; i < 2; ++i) {
      int col[2], comp[2], nz[2], type[2], li[2][2] = {}, sur = 0;
      double rhs[2], lv[2][2] = {};
      char sense[2];
      VNTLPptr ps[2] = {lp, back};
      for (int k = 0; k < 2; ++k)
        ASSERT_EQ(VNTEgetindicator(env, ps[k], &col[k], &comp[k], &nz[k], &rhs[k], &sense[k], li[k], lv[k], 2, &sur,
                                   &type[k], i),
                  0);
      EXPECT_EQ(col[0], col[1]);
      EXPECT_EQ(comp[0], comp[1]);
      EXPECT_EQ(nz[0], nz[1]);
      EXPECT_EQ(type[0], type[1]);
      EXPECT_EQ(rhs[0], rhs[1]);
      EXPECT_EQ(sense[0], sense[1]);
      EXPECT_EQ(li[0][0], li[1][0]);
      EXPECT_EQ(lv[0][1], lv[1][1]);
      char n0[16] = {}, n1[16] = {};
      const int s0 = VNTgetindconstrname(env, lp, n0, 16, &sur, i), s1 = VNTgetindconstrname(env, back, n1, 16, &sur, i);
      EXPECT_EQ(s0, s1);
      EXPECT_STREQ(n0, n1);
    }
    const std::vector<unsigned char> whole = m.data;
    for (size_t n = 1; n + 1 < whole.size(); ++n) {
      VNTLPptr t = make("t");
      m.data.assign(whole.begin(), whole.begin() + long(n));
      EXPECT_NE(ind_sav_read(m.read(), env, t), 0) << "truncated at " << n;
      VNTfreeprob(env, &t);
    }
    VNTfreeprob(env, &lp);
    VNTfreeprob(env, &back);
  }
}


// An item whose constraint has no column is a read error, as the add
// entries refuse such a constraint (it could not be written to an LP file
// and read back), and nothing is added. The item is made with the add
// without checks.
TEST_F(SavCuts, IndicatorWithoutAColumnIsRefused) {
  lp = make("a");
  int ind[1] = {1};
  double val[1] = {1};
  ASSERT_EQ(ind_add_one(env, lp, -1, 0, 1, 0.5, 'L', ind, val, 1, nullptr), 0);
  MemCodec m;
  m.c.env = env;
  ASSERT_EQ(ind_sav_write(&m.c, lp), 0);
  m.finish();
  back = make("b");
  EXPECT_NE(ind_sav_read(m.read(), env, back), 0);
  EXPECT_EQ(VNTgetnumindconstrs(env, back), 0);
}

// A reduced problem's indicators live in its indicator set: the item holds
// one term per constraint, coefficient 1.0 on the linked column, and reads
// back as general constraints with the same columns, senses, sides,
// complement flags and names. Without a set nothing is written.
TEST_F(SavCuts, IndicatorSetItemRoundTrip) {
  lp = make("reduced");
  {
    MemCodec empty;
    empty.c.env = env;
    ASSERT_EQ(ind_sav_write_indset(&empty.c, lp), 0);
    empty.finish();
    EXPECT_TRUE(empty.data.empty());
  }
  indicatorset *set = nullptr;
  ASSERT_EQ(ind_create_set(4, &set), 0);
  ASSERT_EQ(ind_append(set, 0, 2, 0, 'L', -1, 4.0, "on", nullptr), 0);
  ASSERT_EQ(ind_append(set, 1, 2, 1, 'G', -1, 1.5, "off", nullptr), 0);
  lp->lpdata->indicators = set;
  MemCodec m;
  m.c.env = env;
  ASSERT_EQ(ind_sav_write_indset(&m.c, lp), 0);
  m.finish();
  back = make("b");
  ASSERT_EQ(ind_sav_read(m.read(), env, back), 0);
  ASSERT_EQ(VNTgetnumindconstrs(env, back), 2);
  const struct {
    int col, comp;
    double rhs;
    char sense;
    const char *name;
  } want[2] = {{0, 0, 4.0, 'L', "on"}, {1, 1, 1.5, 'G', "off"}};
  for (int i = 0; i < 2; ++i) {
    int col = -1, comp = -1, nz = 0, type = 0, li[2] = {}, sur = 0;
    double rhs = 0, lv[2] = {};
    char sense = 0;
    ASSERT_EQ(VNTEgetindicator(env, back, &col, &comp, &nz, &rhs, &sense, li, lv, 2, &sur, &type, i), 0);
    EXPECT_EQ(col, want[i].col);
    EXPECT_EQ(comp, want[i].comp);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(nz, 1);
    EXPECT_EQ(li[0], 2);
    EXPECT_EQ(lv[0], 1.0);
    EXPECT_EQ(rhs, want[i].rhs);
    EXPECT_EQ(sense, want[i].sense);
    char nm[16] = {};
    ASSERT_EQ(VNTgetindconstrname(env, back, nm, 16, &sur, i), 0);
    EXPECT_STREQ(nm, want[i].name);
  }
}

}  // namespace

namespace {

// The SOS sets of a problem as text: name, type, members with weights.
std::string sos_text(VNTENVptr env, VNTLPptr p) {
  const int n = VNTgetnumsos(env, p);
  if (n <= 0) return "";
  int nz = 0, sur = 0;
  std::vector<char> types(static_cast<size_t>(n));
  std::vector<int> beg(static_cast<size_t>(n)), ind(64);
  std::vector<double> wt(64);
  EXPECT_EQ(VNTgetsos(env, p, &nz, types.data(), beg.data(), ind.data(), wt.data(), 64, &sur, 0, n - 1), 0);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += mipdata_sos_name(env, p, i) + ":" + types[size_t(i)] + "[";
    for (int k = beg[size_t(i)]; k < (i + 1 < n ? beg[size_t(i) + 1] : nz); ++k)
      out += std::to_string(ind[size_t(k)]) + "@" + std::to_string(wt[size_t(k)]) + " ";
    out += "]";
  }
  return out;
}

// Octets of a MIP-data section around one SOS item with these counts,
// begins and members (types '1').
std::vector<unsigned char> sos_section(int32_t n, int64_t nz, std::vector<int64_t> beg, std::vector<int32_t> ind) {
  MemCodec m;
  EXPECT_EQ(sav_begin_element(&m.c, SAV_TAG_MIP), 0);
  EXPECT_EQ(sav_begin_element(&m.c, SAV_TAG_SOS), 0);
  EXPECT_EQ(sav_write_int(&m.c, n), 0);
  EXPECT_EQ(sav_write_long(&m.c, nz), 0);
  std::string types(beg.size(), '1');
  std::vector<double> wt(ind.size());
  for (size_t k = 0; k < wt.size(); ++k) wt[k] = double(k + 1);
  EXPECT_EQ(sav_write_char_array(&m.c, int64_t(types.size()), types.data(), -1), 0);
  EXPECT_EQ(sav_write_long_array(&m.c, int64_t(beg.size()), beg.data()), 0);
  EXPECT_EQ(sav_write_int_array(&m.c, int64_t(ind.size()), ind.data()), 0);
  EXPECT_EQ(sav_write_double_array(&m.c, int64_t(wt.size()), wt.data(), -1), 0);
  EXPECT_EQ(sav_end_element(&m.c, SAV_TAG_SOS), 0);
  EXPECT_EQ(sav_end_element(&m.c, SAV_TAG_MIP), 0);
  m.finish();
  return m.data;
}

}  // namespace

// The MIP-data section: a problem with SOS sets only writes the section
// with its SOS item alone; cuts, lazy constraints and SOS sets come back
// together; a problem without any of them writes nothing.
TEST_F(SavCuts, MipSectionRoundTrip) {
  lp = make("a");
  {
    MemCodec m;
    m.c.env = env;
    ASSERT_EQ(mipdata_sav_write(&m.c, lp), 0);
    m.finish();
    EXPECT_TRUE(m.data.empty());
  }
  int sbeg[2] = {0, 2}, sind[4] = {0, 1, 1, 2};
  double swt[4] = {1, 2, 3, 4};
  const char *snames[2] = {"sa", "sb"};
  ASSERT_EQ(VNTaddsos(env, lp, 2, 4, "12", sbeg, sind, swt, const_cast<char **>(snames)), 0);
  MemCodec m;
  m.c.env = env;
  ASSERT_EQ(mipdata_sav_write(&m.c, lp), 0);
  m.finish();
  ASSERT_GE(m.data.size(), 3u);
  EXPECT_EQ(m.data[0], 0x65);
  EXPECT_EQ(m.data[2], 0x6C);  // the SOS item first: no cut items
  back = make("b");
  ASSERT_EQ(mipdata_sav_read(m.read(), env, back), 0);
  EXPECT_EQ(sos_text(env, back), sos_text(env, lp));
  EXPECT_EQ(sos_text(env, lp), "sa:1[0@1.000000 1@2.000000 ]sb:2[1@3.000000 2@4.000000 ]");
  VNTfreeprob(env, &back);

  double rhs[1] = {4};
  int beg[1] = {0}, ind[2] = {0, 2};
  double val[2] = {1, 1};
  ASSERT_EQ(VNTaddusercuts(env, lp, 1, 2, rhs, "L", beg, ind, val, nullptr), 0);
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, rhs, "G", beg, ind, val, nullptr), 0);
  MemCodec all;
  all.c.env = env;
  ASSERT_EQ(mipdata_sav_write(&all.c, lp), 0);
  all.finish();
  const size_t first = all.data[1] & 0x80 ? 2 + size_t(all.data[1] & 0x7F) : 2;  // after the length octets
  EXPECT_EQ(all.data[first], 0x6D);
  back = make("b");
  ASSERT_EQ(mipdata_sav_read(all.read(), env, back), 0);
  EXPECT_EQ(sos_text(env, back), sos_text(env, lp));
  EXPECT_EQ(dump(back, false), dump(lp, false));
  EXPECT_EQ(dump(back, true), dump(lp, true));
}

// SOS items whose counts disagree with each other or with the problem are
// refused with 1561 before anything is loaded.
TEST_F(SavCuts, MalformedSosItems) {
  struct Case {
    const char *what;
    int32_t n;
    int64_t nz;
    std::vector<int64_t> beg;
    std::vector<int32_t> ind;
  } cases[] = {
      {"negative count", -1, 0, {}, {}},
      {"negative nonzeros", 1, -2, {0}, {}},
      {"member beyond the columns", 1, 2, {0}, {0, 3}},
      {"negative member", 1, 2, {0}, {-1, 1}},
      {"begins out of order", 2, 2, {0, 3}, {0, 1}},
      {"first begin not 0", 1, 2, {1}, {0, 1}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    MemCodec m;
    m.data = sos_section(k.n, k.nz, k.beg, k.ind);
    m.c.env = env;
    VNTLPptr t = make("t");
    EXPECT_EQ(mipdata_sav_read(m.read(), env, t), SAV_ERR_DATA);
    EXPECT_EQ(VNTgetnumsos(env, t), 0);
    VNTfreeprob(env, &t);
  }
}
