// Branch callbacks: a callback that replays the proposed children is taken
// as keeping them (same optimum, its handles reach the nodes); a
// most-fractional rule through VNTbranchcallbackbranchbds and the same
// branching stated as rows reach the enumerated optimum of small integer
// programs, presolve on and off; so do branchings on rows over many columns
// and children of bounds and rows together; bounds on continuous and on
// removed columns become branching rows; the entries' errors leave no
// child; node handles reach the delete-node callback once.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {


// max c x, A x <= b, x integer in [0, 3]: random, with its optimum by
// enumeration.
struct SmallIp {
  int n = 6, m = 3;
  std::vector<double> c, a, b;  // a row-wise
  explicit SmallIp(unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> coef(1, 9);
    for (int j = 0; j < n; ++j) c.push_back(coef(g));
    for (int i = 0; i < m; ++i) {
      double s = 0;
      for (int j = 0; j < n; ++j) a.push_back(coef(g)), s += a.back();
      b.push_back(std::floor(s * 1.1) + 0.5);
    }
  }
  double best() const {
    double z = -1;
    std::vector<int> x(static_cast<size_t>(n), 0);
    for (int code = 0; code < (1 << (2 * n)); ++code) {
      for (int j = 0; j < n; ++j) x[size_t(j)] = (code >> (2 * j)) & 3;
      bool ok = true;
      for (int i = 0; i < m && ok; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += a[size_t(i * n + j)] * x[size_t(j)];
        ok = s <= b[size_t(i)];
      }
      if (!ok) continue;
      double v = 0;
      for (int j = 0; j < n; ++j) v += c[size_t(j)] * x[size_t(j)];
      z = std::max(z, v);
    }
    return z;
  }
};

enum class Rule { Replay, Fractional, FractionalRows, ThirdChild, BadEntries };

struct BranchCb {
  Rule rule = Rule::Replay;
  int calls = 0;
  int children = 0;
  int handlemark = 0;
  std::vector<int> errors;  // statuses of the entries that should fail
  int status = 0;           // first unexpected failure
};

void note(BranchCb *h, int st) {
  if (st && !h->status) h->status = st;
}

int VNTAPI branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int brtype, int, int nodecnt, int bdcnt,
                     const double *nodeest, const int *nodebeg, const int *ind, const char *lu, const int *bd,
                     int *useraction) {
  auto *h = static_cast<BranchCb *>(handle);
  ++h->calls;
  *useraction = VNT_CALLBACK_DEFAULT;
  if (h->rule == Rule::Replay) {
    if (brtype != VNT_TYPE_VAR) return 0;
    for (int k = 0; k < nodecnt; ++k) {
      const int b = nodebeg[k], e = k + 1 < nodecnt ? nodebeg[k + 1] : bdcnt;
      int seq = -1;
      note(h, VNTbranchcallbackbranchbds(env, cbdata, wherefrom, nodeest[k], e - b, ind + b, lu + b, bd + b,
                                         &h->handlemark, &seq));
      if (seq >= 0) ++h->children;
    }
    *useraction = VNT_CALLBACK_SET;
    return 0;
  }
  // Most fractional integer column of the node LP.
  VNTLPptr nodelp = nullptr;
  note(h, VNTgetcallbacknodelp(env, cbdata, wherefrom, &nodelp));
  const int n = VNTgetnumcols(env, nodelp);
  std::vector<double> x(static_cast<size_t>(n));
  std::vector<char> ctype(static_cast<size_t>(n));
  note(h, VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, n - 1));
  note(h, VNTgetcallbackctype(env, cbdata, wherefrom, ctype.data(), 0, n - 1));
  double obj = 0;
  note(h, VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &obj));
  int best = -1;
  double frac = 1e-6;
  for (int j = 0; j < n; ++j) {
    if (ctype[size_t(j)] == 'C') continue;
    const double f = std::fabs(x[size_t(j)] - std::floor(x[size_t(j)]) - 0.5);
    if (0.5 - f > frac) frac = 0.5 - f, best = j;
  }
  if (best < 0) return 0;
  const int down = int(std::floor(x[size_t(best)])), up = down + 1;
  int s1 = -1, s2 = -1;
  if (h->rule == Rule::FractionalRows) {
    const int beg = 0;
    const double one = 1, rd = down, ru = up;
    const char sl = 'L', sg = 'G';
    note(h, VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &rd, &sl, &beg, &best, &one, nullptr,
                                               &s1));
    note(h, VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &ru, &sg, &beg, &best, &one, nullptr,
                                               &s2));
  } else {
    if (h->rule == Rule::BadEntries) {
      const char bad = 'X';
      const int badcol = n + 5;
      int s = 7;
      h->errors.push_back(VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, &bad, &down, nullptr, &s));
      h->errors.push_back(s);
      h->errors.push_back(
          VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &badcol, "U", &down, nullptr, nullptr));
      h->errors.push_back(
          VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, -1, &best, "U", &down, nullptr, nullptr));
      // Rows: a bad sense, a column out of range.
      const int rbeg = 0;
      const double one = 1, rd = down;
      h->errors.push_back(VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &rd, "X", &rbeg,
                                                             &best, &one, nullptr, nullptr));
      h->errors.push_back(VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &rd, "L", &rbeg,
                                                             &badcol, &one, nullptr, nullptr));
    }
    note(h, VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, "U", &down, nullptr, &s1));
    note(h, VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, "L", &up, nullptr, &s2));
    if (h->rule == Rule::ThirdChild)
      h->errors.push_back(
          VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &best, "L", &up, nullptr, nullptr));
  }
  if (s1 >= 0 && s2 >= 0 && s1 != s2) h->children += 2;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

int g_handles_seen = 0;
void VNTAPI delnode_cb(VNTCENVptr, int, void *, int, void *userhandle) {
  if (userhandle) ++g_handles_seen;
}

class MipextBranch : public ProbLpEnv {
 protected:
  void build(const SmallIp &p) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "ip");
    ASSERT_EQ(st, 0);
    std::vector<double> lb(static_cast<size_t>(p.n), 0.0), ub(static_cast<size_t>(p.n), 3.0);
    std::vector<char> ct(static_cast<size_t>(p.n), 'I');
    ASSERT_EQ(VNTnewcols(env, lp, p.n, p.c.data(), lb.data(), ub.data(), ct.data(), nullptr), 0);
    std::vector<int> beg, ind;
    std::vector<double> val;
    std::vector<char> sense(static_cast<size_t>(p.m), 'L');
    for (int i = 0; i < p.m; ++i) {
      beg.push_back(int(ind.size()));
      for (int j = 0; j < p.n; ++j) ind.push_back(j), val.push_back(p.a[size_t(i * p.n + j)]);
    }
    ASSERT_EQ(VNTaddrows(env, lp, 0, p.m, int(ind.size()), p.b.data(), sense.data(), beg.data(), ind.data(), val.data(),
                         nullptr, nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  }
  // A plain tree: no cuts, no heuristics, so that the callback decides.
  void plain() {
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  }
};

TEST_F(MipextBranch, RulesReachTheEnumeratedOptimum) {
  for (unsigned seed : {3u, 8u, 21u})
    for (Rule rule : {Rule::Replay, Rule::Fractional, Rule::FractionalRows})
      for (int preind : {1, 0})
        for (int redlp : {1, 0}) {
          SCOPED_TRACE(testing::Message()
                       << "seed " << seed << " rule " << int(rule) << " PREIND " << preind << " MIPCBREDLP " << redlp);
          const SmallIp p(seed);
          build(p);
          plain();
          BranchCb h;
          h.rule = rule;
          g_handles_seen = 0;
          ASSERT_EQ(VNTsetbranchcallbackfunc(env, branch_cb, &h), 0);
          ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, delnode_cb, nullptr), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp), 0);
          ASSERT_EQ(VNTmipopt(env, lp), 0);
          EXPECT_EQ(h.status, 0);
          const int stat = VNTgetstat(env, lp);
          EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
          double z = 0;
          ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
          EXPECT_NEAR(z, p.best(), 1e-6);
          EXPECT_GT(h.calls, 0);
          EXPECT_GT(h.children, 0);
          // Replayed children keep the user's handles on their nodes.
          if (rule == Rule::Replay && h.children > 0) {
            EXPECT_GT(g_handles_seen, 0);
          }
          ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
          ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, nullptr, nullptr), 0);
        }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MipextBranch, FailingEntriesMakeNoChild) {
  const SmallIp p(3);
  for (Rule rule : {Rule::ThirdChild, Rule::BadEntries}) {
    SCOPED_TRACE(int(rule));
    build(p);
    plain();
    BranchCb h;
    h.rule = rule;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, branch_cb, &h), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(h.status, 0);
    ASSERT_GT(h.calls, 0);
    ASSERT_GE(h.errors.size(), 1u);
    if (rule == Rule::ThirdChild) {
      EXPECT_EQ(h.errors[0], VNTERR_CALLBACK);
    } else {
      ASSERT_GE(h.errors.size(), 6u);
      EXPECT_EQ(std::vector<int>(h.errors.begin(), h.errors.begin() + 6),
                (std::vector<int>{VNTERR_BAD_BOUND_SENSE, -1, VNTERR_INDEX_RANGE, VNTERR_BAD_ARGUMENT,
                                  VNTERR_BAD_SENSE, 1201}));
      // The row errors say what they found, once each call.
      bool sense = false, index = false;
      for (const std::string &e : errors) {
        sense = sense || e.find("Illegal sense entry 1") != std::string::npos;
        index = index || e.find("out of range") != std::string::npos;
      }
      EXPECT_TRUE(sense);
      EXPECT_TRUE(index);
      errors.clear();
    }
    // The failed calls made no child: the two good ones branch correctly.
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, p.best(), 1e-6);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
  }
  // Outside a branch callback there is no node to branch.
  int s = 0;
  const int j = 0, v = 0;
  EXPECT_EQ(VNTbranchcallbackbranchbds(env, nullptr, VNT_CALLBACK_MIP_BRANCH, 0, 1, &j, "U", &v, nullptr, &s),
            VNTERR_NOT_MIP);
  EXPECT_EQ(s, -1);
}

// Node handles balance: every handle a child is made with reaches the
// delete-node callback once, also for children a callback makes but does not
// set, and for the open nodes a stopped search keeps when the delete-node
// callback changes (which leaves the search's results readable).
struct HandleBook {
  std::vector<int> marks;  // one per child made; the handle is &marks[k]
  std::vector<int> released;
  bool keep = true;        // set the children (else leave the search's)
  int status = 0;
};

int VNTAPI handle_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int, int, int nodecnt,
                            int bdcnt, const double *nodeest, const int *nodebeg, const int *ind, const char *lu,
                            const int *bd, int *useraction) {
  auto *b = static_cast<HandleBook *>(handle);
  for (int k = 0; k < nodecnt; ++k) {
    const int lo = nodebeg[k], hi = k + 1 < nodecnt ? nodebeg[k + 1] : bdcnt;
    const size_t at = b->marks.size();
    if (at + 1 > b->marks.capacity()) return 1;  // the handles must not move
    b->marks.push_back(int(at));
    int st = VNTbranchcallbackbranchbds(env, cbdata, wherefrom, nodeest[k], hi - lo, ind + lo, lu + lo, bd + lo,
                                        &b->marks[at], nullptr);
    if (st && !b->status) b->status = st;
  }
  *useraction = b->keep ? VNT_CALLBACK_SET : VNT_CALLBACK_DEFAULT;
  return 0;
}

HandleBook *g_book = nullptr;
void VNTAPI book_delnode_cb(VNTCENVptr, int, void *, int, void *userhandle) {
  if (userhandle && g_book) ++g_book->released[size_t(*static_cast<int *>(userhandle))];
}

TEST_F(MipextBranch, NodeHandlesReachTheDeleteNodeCallbackOnce) {
  const SmallIp p(21);
  struct Case {
    bool keep;
    long long nodelim;
  };
  for (const Case c : {Case{true, 2100000000}, Case{false, 2100000000}, Case{true, 3}}) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep << " nodelim " << c.nodelim);
    build(p);
    plain();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, c.nodelim), 0);
    HandleBook b;
    b.keep = c.keep;
    b.marks.reserve(100000);
    b.released.assign(100000, 0);
    g_book = &b;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, handle_branch_cb, &b), 0);
    ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, book_delnode_cb, nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(b.status, 0);
    ASSERT_GT(b.marks.size(), 0u);
    const int stat = VNTgetstat(env, lp), nodes = VNTgetnodecnt(env, lp), left = VNTgetnodeleftcnt(env, lp);
    auto released = [&] {
      int n = 0;
      for (size_t k = 0; k < b.marks.size(); ++k) {
        EXPECT_LE(b.released[k], 1) << k;
        n += b.released[k];
      }
      return n;
    };
    if (c.nodelim < 1000) {
      ASSERT_GT(left, 0);
      EXPECT_EQ(released(), int(b.marks.size()) - left);
    } else {
      EXPECT_EQ(released(), int(b.marks.size()));
    }
    // Removing the callback tells it of the open nodes first.
    ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(released(), int(b.marks.size()));
    EXPECT_EQ(VNTgetstat(env, lp), stat);
    EXPECT_EQ(VNTgetnodecnt(env, lp), nodes);
    // A new optimization starts afresh and reaches the optimum.
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 2100000000), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, p.best(), 1e-6);
    g_book = nullptr;
  }
}

// Branching on rows. The rule "sum" splits a fractional sum of all columns
// by two rows (VNTbranchcallbackbranchconstraints) and otherwise the most
// fractional column by bounds that come with a copy of the model's first row
// (VNTbranchcallbackbranchgeneral, both parts in one child). The optimum by
// enumeration is kept, presolve on and off, in either answer space.
struct RowCb {
  const SmallIp *p = nullptr;
  int sumsplits = 0, mixed = 0;
  int status = 0;
};

int VNTAPI row_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int, int, int, int,
                         const double *, const int *, const int *, const char *, const int *, int *useraction) {
  auto *h = static_cast<RowCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  const int n = h->p->n;
  std::vector<double> x(static_cast<size_t>(n));
  double obj = 0;
  auto note2 = [&](int st) {
    if (st && !h->status) h->status = st;
  };
  note2(VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, n - 1));
  note2(VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &obj));
  std::vector<int> all(static_cast<size_t>(n));
  std::vector<double> ones(static_cast<size_t>(n), 1.0);
  double sum = 0;
  for (int j = 0; j < n; ++j) all[size_t(j)] = j, sum += x[size_t(j)];
  const int beg = 0;
  int s1 = -1, s2 = -1;
  if (sum - std::floor(sum) > 1e-6 && std::ceil(sum) - sum > 1e-6) {
    const double lo = std::floor(sum), hi = lo + 1;
    note2(VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, n, &lo, "L", &beg, all.data(), ones.data(),
                                             nullptr, &s1));
    note2(VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, n, &hi, "G", &beg, all.data(), ones.data(),
                                             nullptr, &s2));
    if (s1 >= 0 && s2 >= 0) ++h->sumsplits;
  } else {
    int best = -1;
    double frac = 1e-6;
    for (int j = 0; j < n; ++j) {
      const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
      if (std::min(f, 1 - f) > frac) frac = std::min(f, 1 - f), best = j;
    }
    if (best < 0) return 0;
    const int down = int(std::floor(x[size_t(best)])), up = down + 1;
    const double b0 = h->p->b[0];
    const std::vector<double> row0(h->p->a.begin(), h->p->a.begin() + n);
    note2(VNTbranchcallbackbranchgeneral(env, cbdata, wherefrom, obj, 1, &best, "U", &down, 1, n, &b0, "L", &beg,
                                         all.data(), row0.data(), nullptr, &s1));
    note2(VNTbranchcallbackbranchgeneral(env, cbdata, wherefrom, obj, 1, &best, "L", &up, 1, n, &b0, "L", &beg,
                                         all.data(), row0.data(), nullptr, &s2));
    if (s1 >= 0 && s2 >= 0) ++h->mixed;
  }
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(MipextBranch, RowBranchingKeepsTheOptimum) {
  int sumsplits = 0, mixed = 0;
  for (unsigned seed : {3u, 8u, 21u})
    for (int preind : {1, 0})
      for (int redlp : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " PREIND " << preind << " MIPCBREDLP " << redlp);
        const SmallIp p(seed);
        build(p);
        plain();
        RowCb h;
        h.p = &p;
        ASSERT_EQ(VNTsetbranchcallbackfunc(env, row_branch_cb, &h), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        EXPECT_EQ(h.status, 0);
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, p.best(), 1e-6);
        sumsplits += h.sumsplits;
        mixed += h.mixed;
        ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
      }
  EXPECT_GT(sumsplits, 0);
  EXPECT_GT(mixed, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Bounds on columns that are no branching bounds become branching rows: a
// continuous column y <= x0 (objective 0.5) is split at the root by
// VNTbranchcallbackbranchbds; below the root y keeps its bound 3 while the
// LP points respect the split. A column fixed at 1 that presolve removes
// gives, in the original answer space, a child w >= 2 that is empty and a
// child w <= 1 that holds everywhere.
struct ColumnCb {
  int ycol = -1, wcol = -1;
  int split = 0;          // the split value of y
  int s1 = -1, s2 = -1;   // the root's children
  int below = 0, badbound = 0, violated = 0, emptyseen = 0;
  int status = 0;
  bool removed = false;   // split on w instead of y
};

int VNTAPI column_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int, int, int, int,
                            const double *, const int *, const int *, const char *, const int *, int *useraction) {
  auto *h = static_cast<ColumnCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  int depth = -1, seq = -1;
  double obj = 0;
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_DEPTH, &depth);
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq);
  VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &obj);
  if (depth != 0) {
    if (h->removed) {
      if (seq == h->s1) ++h->emptyseen;
      return 0;
    }
    // Below the root: y's bounds are the model's, its value obeys the split.
    double y = 0, yub = 0;
    VNTgetcallbacknodex(env, cbdata, wherefrom, &y, h->ycol, h->ycol);
    VNTgetcallbacknodeub(env, cbdata, wherefrom, &yub, h->ycol, h->ycol);
    ++h->below;
    if (yub != 3) ++h->badbound;
    if (seq == h->s1 && y > h->split + 1e-6) ++h->violated;
    if (seq == h->s2 && y < h->split + 1 - 1e-6) ++h->violated;
    return 0;
  }
  int st1 = 0, st2 = 0;
  if (h->removed) {
    const int two = 2, one = 1;
    st1 = VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &h->wcol, "L", &two, nullptr, &h->s1);
    st2 = VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &h->wcol, "U", &one, nullptr, &h->s2);
  } else {
    double y = 0;
    VNTgetcallbacknodex(env, cbdata, wherefrom, &y, h->ycol, h->ycol);
    h->split = int(std::floor(y));
    const int up = h->split + 1;
    st1 = VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &h->ycol, "U", &h->split, nullptr, &h->s1);
    st2 = VNTbranchcallbackbranchbds(env, cbdata, wherefrom, obj, 1, &h->ycol, "L", &up, nullptr, &h->s2);
  }
  if (!h->status) h->status = st1 ? st1 : st2;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(MipextBranch, BoundsOnContinuousAndRemovedColumnsBecomeRows) {
  for (int removed : {0, 1}) {
    SCOPED_TRACE(removed ? "removed column" : "continuous column");
    const SmallIp p(8);
    build(p);
    // y in [0, 3], objective 0.5, y - x0 <= 0; w fixed at 1, objective 1.
    const double yobj = 0.5, ylb = 0, yub = 3, wobj = 1, wlb = 1, wub = 1;
    ASSERT_EQ(VNTnewcols(env, lp, 1, &yobj, &ylb, &yub, "C", nullptr), 0);
    ASSERT_EQ(VNTnewcols(env, lp, 1, &wobj, &wlb, &wub, "I", nullptr), 0);
    const int beg = 0, ind[] = {p.n, 0};
    const double val[] = {1, -1}, zero = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &zero, "L", &beg, ind, val, nullptr, nullptr), 0);
    // The optimum: y = x0 (at most 3), w = 1.
    double best = -1;
    {
      std::vector<int> x(static_cast<size_t>(p.n), 0);
      for (int code = 0; code < (1 << (2 * p.n)); ++code) {
        bool ok = true;
        for (int j = 0; j < p.n; ++j) x[size_t(j)] = (code >> (2 * j)) & 3;
        for (int i = 0; i < p.m && ok; ++i) {
          double s = 0;
          for (int j = 0; j < p.n; ++j) s += p.a[size_t(i * p.n + j)] * x[size_t(j)];
          ok = s <= p.b[size_t(i)];
        }
        if (!ok) continue;
        double v = 0.5 * x[0] + 1;
        for (int j = 0; j < p.n; ++j) v += p.c[size_t(j)] * x[size_t(j)];
        best = std::max(best, v);
      }
    }
    plain();
    ColumnCb h;
    h.ycol = p.n;
    h.wcol = p.n + 1;
    h.removed = removed;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, column_branch_cb, &h), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, removed ? 1 : 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, removed ? 0 : 1), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(h.status, 0);
    EXPECT_GE(h.s1, 0);
    EXPECT_GE(h.s2, 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, best, 1e-6);
    if (removed) {
      EXPECT_EQ(h.emptyseen, 0);
    } else {
      EXPECT_GT(h.below, 0);
      EXPECT_EQ(h.badbound, 0);
      EXPECT_EQ(h.violated, 0);
    }
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 1), 0);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Singleton branching rows on an integer column are bounds of the child:
// at the root the callback splits the most fractional x_j by the rows
// 2 x_j <= 2 floor(v) and -x_j <= -(floor(v) + 1); below the root the two
// children show the split as the node bounds of x_j. A singleton row whose
// bound is not integral (2 x_j <= 2 floor(v) + 1) stays a row: that child
// keeps the model's bounds and still never takes a value above floor(v) + 0.5.
struct SingletonCb {
  int n = 0;  // columns of the model
  int col = -1, split = 0;
  int s1 = -1, s2 = -1;
  bool integral = true;
  int seen1 = 0, seen2 = 0, badbound = 0, violated = 0;
  int status = 0;
};

int VNTAPI singleton_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int, int, int, int,
                               const double *, const int *, const int *, const char *, const int *, int *useraction) {
  auto *h = static_cast<SingletonCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  int depth = -1, seq = -1;
  const int n = h->n;
  double obj = 0;
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_DEPTH, &depth);
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq);
  VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &obj);
  if (depth != 0) {
    if (seq != h->s1 && seq != h->s2) return 0;
    double x = 0, lb = 0, ub = 0;
    VNTgetcallbacknodex(env, cbdata, wherefrom, &x, h->col, h->col);
    VNTgetcallbacknodelb(env, cbdata, wherefrom, &lb, h->col, h->col);
    VNTgetcallbacknodeub(env, cbdata, wherefrom, &ub, h->col, h->col);
    if (seq == h->s1) {
      ++h->seen1;
      if (h->integral ? ub != h->split : ub != 3) ++h->badbound;
      if (x > h->split + 0.5 + 1e-6) ++h->violated;
    } else {
      ++h->seen2;
      if (lb != h->split + 1) ++h->badbound;
    }
    return 0;
  }
  std::vector<double> x(static_cast<size_t>(n));
  VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, n - 1);
  double frac = 0;
  for (int j = 0; j < n; ++j) {
    const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
    if (std::min(f, 1 - f) > frac) frac = std::min(f, 1 - f), h->col = j;
  }
  if (h->col < 0) return 0;
  h->split = int(std::floor(x[size_t(h->col)]));
  const int beg = 0;
  const double two = 2, minus = -1;
  const double r1 = 2.0 * h->split + (h->integral ? 0.0 : 1.0), r2 = -(h->split + 1.0);
  int st1 = VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &r1, "L", &beg, &h->col, &two,
                                               nullptr, &h->s1);
  int st2 = VNTbranchcallbackbranchconstraints(env, cbdata, wherefrom, obj, 1, 1, &r2, "L", &beg, &h->col, &minus,
                                               nullptr, &h->s2);
  if (!h->status) h->status = st1 ? st1 : st2;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

TEST_F(MipextBranch, SingletonRowsOnIntegersBecomeChildBounds) {
  for (bool integral : {true, false})
    for (int preind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (integral ? "integral bound" : "half-integral bound") << " PREIND "
                                      << preind);
      const SmallIp p(8);
      build(p);
      plain();
      SingletonCb h;
      h.n = p.n;
      h.integral = integral;
      ASSERT_EQ(VNTsetbranchcallbackfunc(env, singleton_branch_cb, &h), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 1), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_EQ(h.status, 0);
      ASSERT_GE(h.s1, 0);
      ASSERT_GE(h.s2, 0);
      EXPECT_GT(h.seen1 + h.seen2, 0);
      EXPECT_EQ(h.badbound, 0);
      EXPECT_EQ(h.violated, 0);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, p.best(), 1e-6);
      ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The most-fractional rule on MIPLIB models reaches the published optima.
class BranchMiplib : public ProbEnv, public ::testing::WithParamInterface<const char *> {};

TEST_P(BranchMiplib, MostFractionalRule) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "the shared data sets are not there";
  double optimum = 0;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == GetParam() && r.known()) optimum = r.optimum();
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + GetParam() + ".mps").c_str(), nullptr), 0);
  BranchCb h;
  h.rule = Rule::Fractional;
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, branch_cb, &h), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
  // The callback's branchings are what is checked: no auxiliary root search,
  // which may decide the smaller models before the tree.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  // Nor root reduced-cost fixing (hidden 2091), which closes p0033 at the
  // root.
  ASSERT_EQ(VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, 0), 0);
  // Nor, on p0033, the new integer columns and linking rows of proportional
  // column groups (hidden 2145), which close it at the root too.
  if (std::string(GetParam()) == "p0033") {
    ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_COL_AGG, 0), 0);
  }
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(h.status, 0);
  EXPECT_GT(h.children, 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(Models, BranchMiplib, ::testing::Values("p0033", "p0201", "stein27"));

}  // namespace
