// Node packing: the layout's classes, a property test that random layouts,
// bases and root-relative lists pack and unpack to the same statuses and
// bounds, and the edge cases of the packed form and the branching step.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_data.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_node.h"
#include "mip/mip_nodefile.h"
#include "mip/mip_nodepack.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

constexpr double kInf = 1e20;

struct Col {
  char type;
  double lb, ub;
};

struct E {
  int32_t col;
  char kind;
  double val;
};

class MipNodePack : public MipEnv {
 protected:
  void TearDown() override {
    if (lp) d()->colscale = nullptr;  // the factors of a scaled test belong to the test
    mip_bdchg_free(&A);
    mip_bdchg_free(&T);
    mip_node_free(env, &node);
    mipdata_packlayout_free(&layout);
    MipEnv::TearDown();
  }
  lpdata *d() { return lp->lpdata; }

  // Builds the problem: the columns, `rows` rows ('R' rows when ranged), the
  // given SOS members, and column factors when scale is set (the stored
  // bounds are then the user bounds times the factors).
  void build(const std::vector<Col> &cols, int rows, bool ranged, const std::vector<int> &sos, bool scale) {
    const int n = int(cols.size());
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "pack");
    ASSERT_EQ(st, 0);
    std::vector<double> rhs(size_t(rows), 1.0), rng(size_t(rows), 2.0);
    std::string sense(size_t(rows), ranged ? 'R' : 'L');
    ASSERT_EQ(VNTnewrows(env, lp, rows, rhs.data(), sense.data(), ranged ? rng.data() : nullptr, nullptr), 0);
    std::vector<double> obj(size_t(n), 0.0), lb, ub, val;
    std::vector<int> beg, ind;
    std::string ctype;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      ind.push_back(j % rows);
      val.push_back(1.0);
      lb.push_back(cols[size_t(j)].lb);
      ub.push_back(cols[size_t(j)].ub);
      ctype.push_back(cols[size_t(j)].type);
    }
    ASSERT_EQ(VNTaddcols(env, lp, n, int(ind.size()), obj.data(), beg.data(), ind.data(), val.data(), lb.data(),
                         ub.data(), nullptr), 0);
    ASSERT_EQ(VNTcopyctype(env, lp, ctype.data()), 0);
    if (!sos.empty()) {
      int sbeg = 0;
      std::vector<double> wt;
      for (size_t k = 0; k < sos.size(); ++k) wt.push_back(double(k + 1));
      ASSERT_EQ(VNTaddsos(env, lp, 1, int(sos.size()), "1", &sbeg, sos.data(), wt.data(), nullptr), 0);
    }
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    if (scale) {
      factors.assign(size_t(n), 1.0);
      for (int j = 0; j < n; ++j) {
        factors[size_t(j)] = j % 3 == 0 ? 0.5 : j % 3 == 1 ? 4.0 : 1.0;
        if (d()->lb[j] > -kInf) d()->lb[j] *= factors[size_t(j)];
        if (d()->ub[j] < kInf) d()->ub[j] *= factors[size_t(j)];
      }
      d()->colscale = factors.data();
    }
    mipdata_packlayout_free(&layout);
    ASSERT_EQ(mipdata_ensure(env, lp, &st) != nullptr, true);
    ASSERT_EQ(mipdata_packlayout_create(lp), 0);
    layout = lp->mip->packlayout;
    lp->mip->packlayout = nullptr;
    ASSERT_EQ(mip_packlayout_build(env, lp, layout), 0);
    ctypes = ctype;
    user = cols;
  }

  // A basis record with the given statuses.
  void set_basis(const std::vector<int32_t> &cstat, const std::vector<int32_t> &rstat) {
    ASSERT_EQ(prob_basis_create(lp), 0);
    lpbasis *b = lp->basis;
    b->cstat = static_cast<int32_t *>(mem_calloc(size_t(d()->colspace), sizeof(int32_t)));
    b->rstat = static_cast<int32_t *>(mem_calloc(size_t(d()->rowspace), sizeof(int32_t)));
    ASSERT_TRUE(b->cstat && b->rstat);
    std::copy(cstat.begin(), cstat.end(), b->cstat);
    std::copy(rstat.begin(), rstat.end(), b->rstat);
  }

  void set_list(const std::vector<E> &es) {
    mip_bdchg_free(&A);
    int st = 0;
    A = mip_bdchg_new(&st);
    ASSERT_EQ(mip_bdchg_reserve(A, int32_t(es.size())), 0);
    for (const E &e : es) {
      A->cols[A->length] = e.col;
      A->kinds[A->length] = e.kind;
      A->vals[A->length++] = e.val;
    }
  }

  int pack() {
    if (!node) node = mip_node_new();
    return mip_node_pack(env, lp, layout, ctypes.data(), d()->sos, node, A, nullptr, nullptr, 0);
  }
  int unpack(int basisonly = 0) {
    int st = 0;
    if (!T) T = mip_bdchg_new(&st);
    T->length = 0;
    return mip_node_unpack(env, lp, layout, ctypes.data(), node, basisonly, T);
  }

  // User bounds after applying a list to the root bounds.
  void bounds_after(const bdchglist *l, std::vector<double> *lb, std::vector<double> *ub) {
    lb->clear();
    ub->clear();
    for (const Col &c : user) {
      lb->push_back(c.lb);
      ub->push_back(c.ub);
    }
    mip_bdchg_apply_arrays(l, lb->data(), ub->data(), nullptr);
  }
  std::vector<int32_t> cstat() { return {lp->basis->cstat, lp->basis->cstat + d()->ncols}; }
  std::vector<int32_t> rstat(int m) { return {lp->basis->rstat, lp->basis->rstat + m}; }

  nodepacklayout *layout = nullptr;
  bdchglist *A = nullptr, *T = nullptr;
  mipnode *node = nullptr;
  std::string ctypes;
  std::vector<Col> user;
  std::vector<double> factors;
};

TEST_F(MipNodePack, LayoutClasses) {
  struct Case {
    const char *name;
    std::vector<Col> cols;
    std::vector<int> sos;
    std::vector<int> classes;  // expected class sizes 0..13
    int valuewidth;
  };
  const std::vector<Case> cases = {
      {"only binaries", {{'B', 0, 1}, {'B', 0, 1}}, {}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"range 1023 is class 11", {{'I', 0, 1023}, {'B', 0, 1}}, {}, {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 10},
      {"range 1024 is class 12", {{'I', 0, 1024}}, {}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 32},
      {"small ranges", {{'I', -3, 0}, {'I', 5, 12}, {'I', 0, 3}}, {}, {0, 3, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"continuous and wide integers",
       {{'C', 0, kInf}, {'C', -1, 5}, {'I', 0, kInf}, {'I', 2.2e9, 2.2e9 + 1}, {'C', 0, kInf}},
       {},
       {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
       32},
      {"SOS members are other continuous columns",
       {{'C', 0, kInf}, {'C', 0, kInf}, {'B', 0, 1}}, {1, 2}, {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 32},
  };
  for (const Case &c : cases) {
    build(c.cols, 1, false, c.sos, false);
    std::vector<int> sizes(layout->classsize, layout->classsize + 14);
    EXPECT_EQ(sizes, c.classes) << c.name;
    EXPECT_EQ(layout->valuewidth, c.valuewidth) << c.name;
    EXPECT_EQ(layout->nclasses, 14);
    // The order holds each positioned column once, at its position.
    for (int32_t p = 0; p < layout->classend[13]; ++p) EXPECT_EQ(layout->colpos[layout->order[p]], p) << c.name;
  }
}

TEST_F(MipNodePack, RandomNodesRoundTrip) {
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // The rounds must cover both row widths and every binary and integer mode.
  std::set<int> rowwidths, binmodes, intmodes;
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + pick(40);
    const bool with_sos = round % 4 == 1, scaled = round % 3 == 2, ranged = round % 5 == 3;
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) {
      switch (pick(round % 6 == 0 ? 3 : 8)) {  // some layouts hold only binaries and continuous columns
        case 0: cols.push_back({'C', 0, kInf}); break;
        case 1: cols.push_back({'C', -2, 7}); break;
        case 2: cols.push_back({'B', 0, 1}); break;
        case 3: cols.push_back({'B', 0, 1}); break;
        case 4: {
          const int l = 3 + pick(9);  // a range of class l
          const double lo = double(pick(50)) - 20;
          cols.push_back({'I', lo, lo + double((1 << (l - 2)) + pick(1 << (l - 2)))});
          break;
        }
        case 5: cols.push_back({'I', -5, 5}); break;
        case 6: cols.push_back({'I', 0, kInf}); break;
        default: cols.push_back({'I', -100, 1100}); break;
      }
    }
    std::vector<int> sos;
    if (with_sos) {
      for (int j = 0; j < n; ++j)
        if (cols[size_t(j)].type == 'C') sos.push_back(j);
    }
    const int rows = 1 + pick(5);
    build(cols, rows, ranged, sos, scaled);
    if (HasFatalFailure()) return;
    const int rowmax = layout->rowwidth == 2 ? 4 : 2;
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<int32_t> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(rows));
      for (int j = 0; j < n; ++j) cs[size_t(j)] = layout->colpos[j] < layout->classend[1] ? pick(2) : pick(4);
      for (int i = 0; i < rows; ++i) rs[size_t(i)] = pick(rowmax);
      set_basis(cs, rs);
      std::vector<E> es;
      for (int j = 0; j < n; ++j) {
        if (pick(3) == 0) continue;
        const Col &c = cols[size_t(j)];
        if (c.type == 'B') {
          const int k = pick(4);
          es.push_back(k == 0 ? E{j, 'L', 1} : k == 1 ? E{j, 'U', 0} : E{j, 'B', double(k - 2)});
        } else if (c.type == 'I' && c.ub < kInf && c.ub - c.lb < 1024) {
          const double lo = c.lb + pick(int(c.ub - c.lb) + 1);
          const double hi = lo + pick(int(c.ub - lo) + 1);
          const int k = pick(4);
          if (k != 1) es.push_back({j, 'L', lo});
          if (k != 0) es.push_back({j, 'U', hi});
          if (k == 3) es.push_back({j, 'B', lo});
        } else if (c.type == 'I') {
          es.push_back({j, pick(2) ? 'L' : 'U', double(int(rng() % 2000001) - 1000000)});
        } else if (with_sos && pick(2)) {
          es.push_back({j, 'B', 0});
        }
      }
      set_list(es);
      ASSERT_EQ(pack(), 0) << "round " << round;
      EXPECT_EQ(node->state, 'T');
      // Every generated entry fits the packed words.
      EXPECT_TRUE(!node->ext || !node->ext->bdchg) << "round " << round;
      rowwidths.insert(layout->rowwidth);
      binmodes.insert(node->packmode[0]);
      intmodes.insert(node->packmode[1]);
      const std::vector<int32_t> packed_cstat = cstat(), packed_rstat = rstat(rows);
      // Unpack into an LP whose statuses were changed meanwhile.
      for (int j = 0; j < n; ++j) lp->basis->cstat[j] = 3;
      for (int i = 0; i < rows; ++i) lp->basis->rstat[i] = 0;
      ASSERT_EQ(unpack(1), 0);  // basis only: the node stays packed
      EXPECT_EQ(node->state, 'T');
      ASSERT_EQ(unpack(), 0);
      EXPECT_EQ(node->state, 'F');
      EXPECT_EQ(node->packed, nullptr);
      for (int j = 0; j < n; ++j) {
        if (layout->colpos[j] >= 0) {
          EXPECT_EQ(cstat()[size_t(j)], packed_cstat[size_t(j)]) << "round " << round;
        }
      }
      const int32_t rowmask = layout->rowwidth == 2 ? 3 : 1;
      for (int i = 0; i < rows; ++i) EXPECT_EQ(rstat(rows)[size_t(i)], packed_rstat[size_t(i)] & rowmask);
      std::vector<double> lb1, ub1, lb2, ub2;
      bounds_after(A, &lb1, &ub1);
      bounds_after(T, &lb2, &ub2);
      EXPECT_EQ(lb1, lb2) << "round " << round << " trial " << trial;
      EXPECT_EQ(ub1, ub2) << "round " << round << " trial " << trial;
      mip_node_free(env, &node);
    }
  }
  EXPECT_EQ(rowwidths, (std::set<int>{1, 2}));
  EXPECT_EQ(binmodes, (std::set<int>{1, 2}));
  EXPECT_EQ(intmodes, (std::set<int>{1, 2}));
}

TEST_F(MipNodePack, FixedBinaryStatusesAndExplicitPart) {
  // Many binaries, so that the bitmap is the smaller form for a few fixings.
  std::vector<Col> cols(40, Col{'B', 0, 1});
  build(cols, 1, false, {}, false);
  std::vector<int32_t> cs(40, 0);
  cs[3] = 1;  // basic
  set_basis(cs, {1});
  set_list({{3, 'L', 1}, {5, 'L', 1}, {7, 'U', 0}});
  ASSERT_EQ(pack(), 0);
  EXPECT_EQ(node->packmode[0], 1);  // bitmap
  EXPECT_EQ(node->packedcnt, 1);    // the basic binary goes explicit
  EXPECT_EQ(lp->basis->cstat[5], 2);  // fixed at 1: at upper
  EXPECT_EQ(lp->basis->cstat[7], 0);
  ASSERT_EQ(unpack(), 0);
  std::vector<std::string> got;
  for (int32_t i = 0; i < T->length; ++i)
    got.push_back(std::to_string(T->cols[i]) + T->kinds[i] + std::to_string(int(T->vals[i])));
  EXPECT_EQ(got, (std::vector<std::string>{"5L1", "7U0", "3L1"}));
}

TEST_F(MipNodePack, WithoutBasisEverythingIsExplicit) {
  build({{'B', 0, 1}, {'I', -4, kInf}}, 2, false, {}, false);
  set_list({{0, 'U', 0}, {1, 'L', -3}, {1, 'U', -1}});
  prob_free_basis(lp);
  ASSERT_EQ(pack(), 0);
  EXPECT_EQ(node->packmode[0], 0);
  EXPECT_EQ(node->packmode[1], 0);
  EXPECT_EQ(node->packedcnt, 3);
  set_basis({1, 1}, {1, 1});
  ASSERT_EQ(unpack(), 0);
  EXPECT_EQ(lp->basis, nullptr);  // the stale basis is dropped
  ASSERT_EQ(T->length, 3);
  EXPECT_EQ(T->vals[1], -3);  // negative values round-trip with 32-bit values
  EXPECT_EQ(T->vals[2], -1);
}

TEST_F(MipNodePack, RowsAddedAfterPackingComeBackBasic) {
  build({{'C', 0, kInf}, {'B', 0, 1}}, 2, false, {}, false);
  set_basis({0, 2}, {0, 0});
  set_list({});
  ASSERT_EQ(pack(), 0);
  double rhs[] = {1, 1};
  ASSERT_EQ(VNTnewrows(env, lp, 2, rhs, nullptr, nullptr, nullptr), 0);
  set_basis({1, 1}, {1, 1, 0, 0});
  ASSERT_EQ(unpack(), 0);
  EXPECT_EQ(cstat(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(rstat(4), (std::vector<int32_t>{0, 0, 1, 1}));
  // Rows removed since packing: the row statuses grow to the stored count.
  set_basis({0, 2}, {0, 0, 0, 0});
  ASSERT_EQ(pack(), 0);
  ASSERT_EQ(VNTdelrows(env, lp, 1, 3), 0);
  ASSERT_EQ(unpack(), 0);
  EXPECT_EQ(rstat(1), (std::vector<int32_t>{0}));
  // An LP without a basis record gets one.
  set_basis({1, 2}, {1});
  ASSERT_EQ(pack(), 0);
  prob_free_basis(lp);
  ASSERT_EQ(unpack(), 0);
  ASSERT_NE(lp->basis, nullptr);
  EXPECT_EQ(cstat(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(rstat(1), (std::vector<int32_t>{1}));
}

TEST_F(MipNodePack, EntriesThePackedWordsCannotHoldStayExact) {
  struct Case {
    const char *name;
    std::vector<Col> cols;
    std::vector<E> list;
    int32_t unpacked;  // entries moved to the unpacked list
  };
  const std::vector<Case> cases = {
      {"beyond 32 bits", {{'I', -kInf, kInf}, {'B', 0, 1}}, {{0, 'L', 5e9}, {0, 'U', 6e9}, {1, 'U', 0}}, 2},
      {"not integral", {{'C', -1, 5}, {'B', 0, 1}}, {{0, 'U', 0.5}, {1, 'L', 1}}, 1},
      {"a binary bound that fixes nothing", {{'B', 0, 1}, {'B', 0, 1}}, {{0, 'L', 0}, {1, 'B', 1}}, 1},
      {"an offset outside the class", {{'I', 0, 6}, {'B', 0, 1}}, {{0, 'L', -2}, {0, 'U', 5}}, 1},
      {"continuous with narrow values", {{'C', 0, 9}, {'I', 0, 3}}, {{0, 'U', 4}, {1, 'U', 2}}, 1},
  };
  for (const Case &c : cases) {
    build(c.cols, 1, false, {}, false);
    set_basis(std::vector<int32_t>(c.cols.size(), 0), {1});
    set_list(c.list);
    mip_node_free(env, &node);
    ASSERT_EQ(pack(), 0) << c.name;
    ASSERT_NE(node->ext, nullptr) << c.name;
    ASSERT_NE(node->ext->bdchg, nullptr) << c.name;
    EXPECT_EQ(node->ext->bdchg->length, c.unpacked) << c.name;
    ASSERT_EQ(unpack(), 0);
    // Packed and unpacked entries together give the bounds of the list.
    std::vector<double> lb1, ub1, lb2, ub2;
    bounds_after(A, &lb1, &ub1);
    bounds_after(T, &lb2, &ub2);
    mip_bdchg_apply_arrays(node->ext->bdchg, lb2.data(), ub2.data(), nullptr);
    EXPECT_EQ(lb1, lb2) << c.name;
    EXPECT_EQ(ub1, ub2) << c.name;
  }
}

TEST_F(MipNodePack, LocalCutsAndUnpackedChangesGoToTheExtension) {
  build({{'B', 0, 1}}, 1, false, {}, false);
  set_basis({0}, {1});
  set_list({});
  localcutlist *cuts = nullptr;
  ASSERT_EQ(mip_localcuts_create(1, nullptr, &cuts), 0);
  ASSERT_EQ(mip_localcuts_add(cuts, 4, 0), 0);
  int st = 0;
  bdchglist *U = mip_bdchg_new(&st);
  ASSERT_EQ(mip_bdchg_add(U, 0, 'U', 'C', nullptr, 0.5), 0);
  node = mip_node_new();
  ASSERT_EQ(mip_node_pack(env, lp, layout, ctypes.data(), nullptr, node, A, cuts, U, 0), 0);
  ASSERT_NE(node->ext, nullptr);
  EXPECT_EQ(mip_localcuts_count(static_cast<localcutlist *>(node->ext->localcuts)), 1);
  EXPECT_EQ(node->ext->bdchg->length, 1);
  // Packing again without them drops them, and the then empty extension.
  ASSERT_EQ(mip_node_pack(env, lp, layout, ctypes.data(), nullptr, node, A, nullptr, nullptr, 0), 0);
  EXPECT_EQ(node->ext, nullptr);
  mip_bdchg_free(&U);
  mip_localcuts_free(&cuts);
}

// A parallel search keys the rows past the model's: a node unpacked into a
// node LP whose cut rows stand in another order (another worker's) gives
// each cut its own status and dual norm, wherever its row stands; a cut
// that LP lacks is dropped, a row the node's LP lacked starts basic. The
// keys survive the node file. The layout keeps the keys of the rows it
// last computed them for: rows deleted and added since (as many as before)
// must not be read with the old keys, while the packing LP's rows
// themselves, untouched, unpack as they were packed.
TEST_F(MipNodePack, KeyedCutRowsKeepTheirStatusesInAnotherOrder) {
  build({{'C', 0, kInf}, {'B', 0, 1}, {'B', 0, 1}}, 2, false, {}, false);
  layout->keyrowfrom = 2;
  // Cut rows a, b, c and d (never in the packing LP); e repeats a with
  // another right-hand side (its key is the same).
  struct Cut {
    std::vector<int> ind;
    std::vector<double> val;
    char sense;
    double rhs;
  };
  const std::vector<Cut> cuts = {{{0, 1}, {1, 2}, 'L', 1},    {{1, 2}, {1, 1}, 'L', 1}, {{0, 2}, {3, 1}, 'G', 2},
                                 {{0, 1, 2}, {1, 1, 1}, 'L', 3}, {{0, 1}, {1, 2}, 'L', 2}};
  auto set_cuts = [&](const std::vector<int> &which) {
    if (d()->nrows > 2) {
      ASSERT_EQ(VNTdelrows(env, lp, 2, d()->nrows - 1), 0);
    }
    for (int c : which) {
      const Cut &k = cuts[size_t(c)];
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(k.ind.size()), &k.rhs, &k.sense, &beg, k.ind.data(), k.val.data(),
                           nullptr, nullptr),
                0);
    }
  };
  // The packing LP: rows 0 1 a b c with statuses 0 1 0 1 1 (one bit a
  // row without ranged rows); dual norms of the slacks of rows 1, a and c.
  const std::vector<int32_t> packed = {0, 1, 0, 1, 1};
  struct Case {
    const char *name;
    std::vector<int> rows;  // the cut rows of the unpacking LP, in order
    std::vector<int32_t> rstat;
    std::vector<std::pair<int32_t, double>> norms;  // dual heads and norms of the rows after the unpack
    bool scaled = false;  // the unpacking LP stores its columns scaled (the same rows in the user's terms)
    bool untouched = false;  // the unpacking LP is the packing LP, its rows unchanged
  };
  const std::vector<Case> cases = {
      {"same order, a row added", {0, 1, 2, 3}, {0, 1, 0, 1, 1, 1}, {{~1, 5}, {~2, 6}, {~4, 7}}},
      {"reversed", {2, 1, 0}, {0, 1, 1, 1, 0}, {{~1, 5}, {~4, 6}, {~2, 7}}},
      {"one missing, a new one first", {3, 2, 0}, {0, 1, 1, 1, 0}, {{~1, 5}, {~4, 6}, {~3, 7}}},
      {"a key twice", {1, 4, 0}, {0, 1, 1, 0, 1}, {{~1, 5}, {~3, 6}}},
      {"no cut rows", {}, {0, 1}, {{~1, 5}}},
      {"reversed, columns scaled", {2, 1, 0}, {0, 1, 1, 1, 0}, {{~1, 5}, {~4, 6}, {~2, 7}}, true},
      {"the packing LP's rows", {0, 1, 2}, {0, 1, 0, 1, 1}, {{~1, 5}, {~2, 6}, {~4, 7}}, false, true},
  };
  for (bool viafile : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (viafile ? " (through the node file)" : ""));
      set_cuts({0, 1, 2});
      set_basis({1, 0, 1}, packed);
      const double norms[] = {5, 6, 7, 8};
      const int32_t heads[] = {~1, ~2, ~4, 0};
      lpbasis *b = lp->basis;
      ASSERT_TRUE(mem_alloc_into(&b->dnorm, d()->rowspace) && mem_alloc_into(&b->dnormhead, d()->rowspace));
      std::copy(norms, norms + 4, b->dnorm);
      std::copy(heads, heads + 4, b->dnormhead);
      b->ndnorm = 4;
      set_list({});
      if (!node) node = mip_node_new();
      ASSERT_EQ(mip_node_pack(env, lp, layout, ctypes.data(), nullptr, node, A, nullptr, nullptr, 1), 0);
      EXPECT_EQ(node->keyrows, 3);
      if (viafile) {
        std::vector<uint8_t> rec(size_t(mip_nodefile_record_size(node)));
        mip_nodefile_record_write(node, rec.data(), nullptr);
        int64_t size = 0;
        int st = 0;
        mipnode *back = mip_nodefile_record_read(rec.data(), rec.data() + rec.size(), &size, nullptr, &st, nullptr);
        ASSERT_EQ(st, 0);
        ASSERT_NE(back, nullptr);
        mip_node_free(env, &node);
        node = back;
      }
      if (!c.untouched) set_cuts(c.rows);
      factors = {0.5, 4.0, 1.0};
      auto scale_columns = [&](bool on) {
        for (int32_t j = 0; j < d()->ncols; ++j)
          for (int64_t k = d()->matbeg[j]; k < d()->matbeg[j] + d()->matcnt[j]; ++k)
            d()->matval[k] = on ? d()->matval[k] / factors[size_t(j)] : d()->matval[k] * factors[size_t(j)];
        d()->colscale = on ? factors.data() : nullptr;
      };
      if (c.scaled) scale_columns(true);
      set_basis({1, 1, 1}, std::vector<int32_t>(size_t(d()->nrows), 1));
      ASSERT_EQ(unpack(), 0);
      EXPECT_EQ(cstat(), (std::vector<int32_t>{1, 0, 1}));
      EXPECT_EQ(rstat(d()->nrows), c.rstat);
      std::vector<std::pair<int32_t, double>> got;
      for (int32_t q = 0; q < lp->basis->ndnorm; ++q)
        if (lp->basis->dnormhead[q] < 0) got.push_back({lp->basis->dnormhead[q], lp->basis->dnorm[q]});
      EXPECT_EQ(got, c.norms);
      if (c.scaled) scale_columns(false);
    }
  }
}

TEST(MipNodeBranch, BranchingStep) {
  struct Case {
    const char *name;
    char type, dir;
    double value;
    std::vector<E> start;
    double expect_val;
    int32_t expect_len;
  };
  const std::vector<Case> cases = {
      {"down from 2.99999999995", 'I', 'D', 2.99999999995, {}, 3, 1},
      {"up from 2.99999999995", 'I', 'U', 2.99999999995, {}, 4, 1},
      {"binary up", 'B', 'u', 0.3, {}, 1, 1},
      {"binary down", 'B', 'D', 0.7, {}, 0, 1},
      {"up keeps a larger lower bound", 'I', 'U', 2.5, {{0, 'L', 5}}, 5, 1},
      {"down tightens an upper bound", 'I', 'D', 2.5, {{0, 'U', 5}}, 2, 1},
      {"continuous column appends", 'C', 'U', 2.5, {{0, 'L', 5}}, 3, 2},
      {"no step for other letters", 'I', 'L', 2.5, {}, 0, 0},
  };
  for (const Case &c : cases) {
    int st = 0;
    bdchglist *l = mip_bdchg_new(&st);
    for (const E &e : c.start) ASSERT_EQ(mip_bdchg_add(l, e.col, e.kind, 'C', nullptr, e.val), 0);
    mipnode *n = mip_node_new();
    n->branchcol = 0;
    n->branchval = c.value;
    n->kind = c.dir;
    const char ctype[] = {c.type};
    ASSERT_EQ(mip_node_apply_branch(l, n, ctype, nullptr), 0);
    EXPECT_EQ(l->length, c.expect_len) << c.name;
    if (l->length > 0) {
      EXPECT_EQ(l->vals[l->length - 1], c.expect_val) << c.name;
    }
    mip_node_free(nullptr, &n);
    mip_bdchg_free(&l);
  }
}

TEST(MipNodeBranch, PackWords) {
  struct Case {
    int64_t n;
    int b;
    int64_t words;
  };
  for (const Case &c : std::vector<Case>{{0, 1, 0}, {1, 1, 1}, {32, 1, 1}, {33, 1, 2}, {16, 2, 1}, {17, 2, 2},
                                         {10, 3, 1}, {11, 3, 2}, {3, 10, 1}, {4, 10, 2}, {5, 32, 5}}) {
    EXPECT_EQ(mip_pack_words(c.n, c.b), c.words) << c.n << " values of " << c.b << " bits";
  }
  // The first value sits in the most significant used bits.
  const int32_t vals[] = {1, 2, 3};
  uint32_t w[1] = {0};
  mip_pack_bits(3, vals, nullptr, w, 10, nullptr);
  EXPECT_EQ(w[0], (1u << 20) | (2u << 10) | 3u);
  const int32_t neg[] = {-7};
  mip_pack_bits(1, neg, nullptr, w, 32, nullptr);
  int32_t back = 0;
  mip_unpack_bits(1, &back, nullptr, w, 32, nullptr);
  EXPECT_EQ(back, -7);
}

}  // namespace
