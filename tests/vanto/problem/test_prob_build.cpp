// Building problems by random sequences of calls: a problem that takes the
// direct road where it can, a problem whose tight storage sends additions
// through the pending cache, and a problem copied in whole from a reference
// model that follows the same calls must all be the same problem.
#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "prob_test_env.h"

namespace {

// Canonical text of a merged problem: entries of each column sorted by row.
std::string canon(const vntlp *lp) {
  // Additions still pending in the cache are not in these arrays, so the problems built step by
  // step must go through VNTcompletelp before they come here.
  const lpdata *d = lp->lpdata;
  std::ostringstream o;
  // Seventeen digits tell any two different doubles apart, so equal text means equal values.
  o.precision(17);
  o << d->nrows << ' ' << d->ncols << ' ' << d->ncolsext << ' ' << d->ncolsslack << ' ' << d->objsen << '|';
  // Includes the range columns, so their bounds and their -1 entries are compared too. Names exist
  // for the structural columns only.
  for (int j = 0; j < d->ncolsext; ++j) {
    o << d->obj[j] << ',' << d->lb[j] << ',' << d->ub[j] << ':';
    std::vector<std::pair<int, double>> e;
    // Follows matbeg and matcnt and leaves the slot numbers out of the text, because the roads may
    // store the same column in different places.
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) e.emplace_back(d->matind[k], d->matval[k]);
    std::sort(e.begin(), e.end());
    for (auto &p : e) o << p.first << '=' << p.second << ' ';
    if (j < d->ncols) o << (d->colname ? d->colname[j] : "-");
    o << ';';
  }
  o << '|';
  // A missing rngval prints like one full of zeros, and a missing name array prints as "-".
  for (int i = 0; i < d->nrows; ++i)
    o << d->rhs[i] << d->sense[i] << (d->rngval ? d->rngval[i] : 0.0) << (d->rowname ? d->rowname[i] : "-") << ';';
  return o.str();
}

// The reference model.
struct Model {
  // Parallel arrays: obj, lb, ub and cname have one entry a column; rhs, rng, sense and rname have
  // one a row. Additions and deletions must touch all of a group.
  std::vector<double> obj, lb, ub, rhs, rng;
  std::vector<char> sense;
  std::vector<std::string> cname, rname;
  std::map<std::pair<int, int>, double> a;  // (row, col) -> value

  int m() const { return int(rhs.size()); }
  int n() const { return int(obj.size()); }
  void addcol(double c, double l, double u, const std::string &nm) {
    obj.push_back(c);
    lb.push_back(l);
    ub.push_back(u);
    cname.push_back(nm);
  }
  void addrow(double r, char s, double g, const std::string &nm) {
    rhs.push_back(r);
    sense.push_back(s);
    rng.push_back(g);
    rname.push_back(nm);
  }
  // The map never holds a zero: setting one removes the entry, just as the problem must not store
  // explicit zeros.
  void set(int i, int j, double v) {
    if (v == 0.0)
      a.erase({i, j});
    else
      a[{i, j}] = v;
  }
  // map gives the new index of each old row, or -1 for a deleted one. For {0, -1, 1} the entries
  // of row 2 move to row 1 and those of row 1 vanish.
  void delrows(const std::vector<int> &map) {
    // Keys of a std::map cannot be changed in place, so the entries go into a new map under their
    // new indices.
    std::map<std::pair<int, int>, double> b;
    for (auto &e : a)
      if (map[e.first.first] >= 0) b[{map[e.first.first], e.first.second}] = e.second;
    a.swap(b);
    keep(rhs, map);
    keep(sense, map);
    keep(rng, map);
    keep(rname, map);
  }
  void delcols(const std::vector<int> &map) {
    std::map<std::pair<int, int>, double> b;
    for (auto &e : a)
      if (map[e.first.second] >= 0) b[{e.first.first, map[e.first.second]}] = e.second;
    a.swap(b);
    keep(obj, map);
    keep(lb, map);
    keep(ub, map);
    keep(cname, map);
  }
  // Drops the positions marked -1 and closes up. The kept indices must rise in order, since only
  // the sign of map[k] is looked at.
  template <class T> static void keep(std::vector<T> &v, const std::vector<int> &map) {
    std::vector<T> w;
    for (size_t k = 0; k < v.size(); ++k)
      if (map[k] >= 0) w.push_back(v[k]);
    v.swap(w);
  }
};

class Build : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    // The second environment has no spare room: every growth is exact, so
    // the next addition finds no room and goes to the cache.
    tight = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    for (int p : {1046, 1047, 1048}) ASSERT_EQ(param_set_intval(tight, p, 0), 0);
    // The same calls go to both problems; only the environments, and with them the spare room,
    // differ.
    direct = VNTcreateprob(env, &st, "d");
    ASSERT_EQ(st, 0);
    cached = VNTcreateprob(tight, &st, "c");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // Problems go before their environments. The tight environment is closed here because ProbEnv
    // knows only its own.
    VNTfreeprob(env, &direct);
    VNTfreeprob(tight, &cached);
    VNTcloseVANTO(&tight);
    ProbEnv::TearDown();
  }

  // Runs `call` on both problems with their environments; both must agree.
  template <class F> int both(F call) {
    // The call runs twice on the same captured arguments, so it must not alter them. Calls that
    // write into their arguments are made separately with a copy for each problem.
    int s1 = call(env, direct);
    int s2 = call(tight, cached);
    EXPECT_EQ(s1, s2);
    return s1;
  }

  std::string copy_of(const Model &md) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "ref");
    EXPECT_EQ(st, 0);
    int n = md.n(), m = md.m();
    std::vector<int> beg(n + 1), cnt(n), ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg[j] = int(ind.size());
      // The map is ordered by row and then column, so the entries of column j come out in rising
      // row order.
      for (auto &e : md.a)
        if (e.first.second == j) {
          ind.push_back(e.first.first);
          val.push_back(e.second);
        }
      cnt[j] = int(ind.size()) - beg[j];
    }
    // A padding entry, here and in the arrays below, keeps data() from being null for an empty
    // model. The counts passed to the call leave it out.
    ind.push_back(0);
    val.push_back(0);
    std::vector<char *> cn, rn;
    // The API takes char pointers without const. They point into the strings of md, which stay put
    // during the call.
    for (auto &s : md.cname) cn.push_back(const_cast<char *>(s.c_str()));
    for (auto &s : md.rname) rn.push_back(const_cast<char *>(s.c_str()));
    std::vector<char> sense(md.sense);
    sense.push_back('E');
    std::vector<double> obj(md.obj), lb(md.lb), ub(md.ub), rhs(md.rhs), rng(md.rng);
    obj.push_back(0);
    lb.push_back(0);
    ub.push_back(0);
    rhs.push_back(0);
    rng.push_back(0);
    cn.push_back(nullptr);
    rn.push_back(nullptr);
    EXPECT_EQ(VNTcopylpwnames(env, lp, n, m, 1, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                              ind.data(), val.data(), lb.data(), ub.data(), rng.data(), n ? cn.data() : nullptr,
                              m ? rn.data() : nullptr),
              0);
    // Needs no VNTcompletelp first: the model was copied in whole by a single call.
    std::string s = canon(lp);
    VNTfreeprob(env, &lp);
    return s;
  }

  VNTENVptr tight = nullptr;
  VNTLPptr direct = nullptr;
  VNTLPptr cached = nullptr;
};

TEST_F(Build, RandomSequencesGiveTheSameProblemOnBothRoadsAsAWholeCopy) {
  // The two problems live through all the seeds and are emptied at the end of each, so later
  // sequences also run on storage that has been used before.
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Quarters from -10 to 10 are exact in binary, so the three texts can be compared without a
    // tolerance.
    auto val = [&] { return double(uni(-40, 40)) / 4.0; };
    Model md;
    int names = 0;
    // One counter serves rows and columns, so no name comes up twice within a seed.
    auto name = [&](char c) { return std::string(1, c) + "n" + std::to_string(++names); };
    const char senses[] = "LGER";
    bool sawcache = false;
    for (int step = 0; step < 60; ++step) {
      // Looks at what the previous step left behind: a cache that exists and is not clean holds
      // additions waiting to be merged.
      if (cached->lpdata->cache && !cached->lpdata->cache->clean) sawcache = true;
      // 13 has no branch and leaves the problems alone, as do the later operations when they find
      // no row or column to work on.
      int op = uni(0, 13);
      // The sizes before the step. Additions below number their new rows from m and new columns
      // from n, even after md has grown.
      int m = md.m(), n = md.n();
      // With no columns, operations below 6 add some, and the next branch does the same for rows.
      // Operations 2 to 5 therefore find at least one of each.
      if (op == 0 || (n == 0 && op < 6)) {  // empty columns
        int k = uni(1, 4);
        std::vector<double> o, l, u;
        std::vector<std::string> nm;
        std::vector<char *> np;
        for (int q = 0; q < k; ++q) {
          o.push_back(val());
          l.push_back(-double(uni(0, 3)));
          u.push_back(double(uni(1, 9)));
          nm.push_back(name('x'));
          md.addcol(o[q], l[q], u[q], nm[q]);
        }
        // The pointers are taken only once nm is complete; a push_back could move the strings and
        // leave earlier pointers dangling.
        for (auto &s : nm) np.push_back(const_cast<char *>(s.c_str()));
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) {
                    return VNTnewcols(e, lp, k, o.data(), l.data(), u.data(), nullptr, np.data());
                  }),
                  0);
      } else if (op == 1 || (m == 0 && op < 6)) {  // empty rows
        int k = uni(1, 4);
        std::vector<double> r, g;
        std::vector<char> s;
        std::vector<std::string> nm;
        std::vector<char *> np;
        for (int q = 0; q < k; ++q) {
          r.push_back(val());
          s.push_back(senses[uni(0, 3)]);
          // The model keeps 0 as the range of a row that is not 'R', and the same 0 goes into the
          // call.
          g.push_back(s[q] == 'R' ? double(uni(1, 5)) : 0.0);
          nm.push_back(name('r'));
          md.addrow(r[q], s[q], g[q], nm[q]);
        }
        for (auto &x : nm) np.push_back(const_cast<char *>(x.c_str()));
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) {
                    return VNTnewrows(e, lp, k, r.data(), s.data(), g.data(), np.data());
                  }),
                  0);
      } else if (op == 2) {  // rows with coefficients and new columns
        int cc = uni(0, 2), rc = uni(1, 3);
        std::vector<std::string> cnm, rnm;
        std::vector<char *> cp, rp;
        for (int q = 0; q < cc; ++q) {
          cnm.push_back(name('x'));
          // VNTaddrows takes no objective or bounds for its new columns, so the model fills in
          // what they must get: objective 0 and bounds 0 to 1e20.
          md.addcol(0.0, 0.0, 1e20, cnm[q]);
        }
        std::vector<double> r;
        std::vector<char> s;
        std::vector<int> beg, ind;
        std::vector<double> v;
        for (int q = 0; q < rc; ++q) {
          r.push_back(val());
          // No 'R' here, since the call has no argument for range values.
          s.push_back("LGE"[uni(0, 2)]);
          rnm.push_back(name('r'));
          md.addrow(r[q], s[q], 0.0, rnm[q]);
          beg.push_back(int(ind.size()));
          // Reaches past n, so that the new rows may also use the columns added by this same call.
          for (int j = 0; j < n + cc; ++j)
            if (uni(0, 2) == 0) {
              // Some entries are passed as explicit zeros. The model drops them in set(), and the
              // problem must do so as well.
              double x = uni(0, 5) == 0 ? 0.0 : val();
              ind.push_back(j);
              v.push_back(x);
              md.set(m + q, j, x);
            }
        }
        for (auto &x : cnm) cp.push_back(const_cast<char *>(x.c_str()));
        for (auto &x : rnm) rp.push_back(const_cast<char *>(x.c_str()));
        ind.push_back(0);
        v.push_back(0);
        // Takes the padding entry off again, which is there so that data() is valid even when no
        // coefficient was drawn.
        int nz = int(ind.size()) - 1;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) {
                    return VNTaddrows(e, lp, cc, rc, nz, r.data(), s.data(), beg.data(), ind.data(), v.data(),
                                      cc ? cp.data() : nullptr, rp.data());
                  }),
                  0);
      } else if (op == 3) {  // columns with coefficients
        int cc = uni(1, 3);
        std::vector<double> o, l, u, v;
        std::vector<int> beg, ind;
        std::vector<std::string> nm;
        std::vector<char *> np;
        for (int q = 0; q < cc; ++q) {
          o.push_back(val());
          l.push_back(0.0);
          u.push_back(double(uni(1, 9)));
          nm.push_back(name('x'));
          md.addcol(o[q], l[q], u[q], nm[q]);
          beg.push_back(int(ind.size()));
          for (int i = 0; i < m; ++i)
            if (uni(0, 2) == 0) {
              double x = val();
              ind.push_back(i);
              v.push_back(x);
              // The new columns start at n, and only rows that existed before the call are used.
              md.set(i, n + q, x);
            }
        }
        for (auto &x : nm) np.push_back(const_cast<char *>(x.c_str()));
        ind.push_back(0);
        v.push_back(0);
        int nz = int(ind.size()) - 1;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) {
                    return VNTaddcols(e, lp, cc, nz, o.data(), beg.data(), ind.data(), v.data(), l.data(), u.data(),
                                      np.data());
                  }),
                  0);
      } else if (op == 4 && m > 0 && n > 0) {  // one coefficient, objective, rhs or range
        // Row -1 stands for the objective, column -1 for the right-hand side and column -2 for the
        // range value.
        int i = uni(-1, m - 1), j = uni(-2, n - 1);
        double x = uni(0, 3) == 0 ? 0.0 : val();
        int expect = 0;
        // Row -1 with a negative column names no coefficient: both problems must refuse it, and
        // the model stays as it is.
        if (i == -1 && j < 0) expect = 1211;
        else if (i == -1) md.obj[j] = x;
        else if (j == -1) md.rhs[i] = x;
        else if (j == -2) {
          // Only an 'R' row takes a range value this way; for another sense the status is 1216 and
          // nothing changes.
          if (md.sense[i] == 'R') md.rng[i] = x;
          else expect = 1216;
        } else md.set(i, j, x);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgcoef(e, lp, i, j, x); }), expect);
      } else if (op == 5 && m > 0 && n > 0 && m * n >= 3) {  // a list of three coefficients
        std::vector<int> r, c;
        std::vector<double> v;
        // Draws until three different positions are found, which ends only because the branch asks
        // for m * n >= 3.
        while (r.size() < 3) {
          int i = uni(0, m - 1), j = uni(0, n - 1);
          bool seen = false;
          // A position already in the list is drawn again, so the result does not depend on how a
          // repeated entry would be treated.
          for (size_t k = 0; k < r.size(); ++k) seen |= r[k] == i && c[k] == j;
          if (seen) continue;
          r.push_back(i);
          c.push_back(j);
          v.push_back(uni(0, 3) == 0 ? 0.0 : val());
          md.set(i, j, v.back());
        }
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) {
                    return VNTchgcoeflist(e, lp, 3, r.data(), c.data(), v.data());
                  }),
                  0);
      } else if (op == 6 && n > 0) {  // objective and bounds by list
        int j = uni(0, n - 1);
        double x = val();
        md.obj[j] = x;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgobj(e, lp, 1, &j, &x); }), 0);
        char lu = "LUB"[uni(0, 2)];
        // Drawn without regard to the other bound, so the lower may end up above the upper; the
        // change must be accepted all the same.
        double b = val();
        if (lu != 'U') md.lb[j] = b;
        if (lu != 'L') md.ub[j] = b;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgbds(e, lp, 1, &j, &lu, &b); }), 0);
      } else if (op == 7 && m > 0) {  // rhs, range value and sense
        int i = uni(0, m - 1);
        double x = val(), g = double(uni(-5, 5));
        char s = senses[uni(0, 3)];
        md.rhs[i] = x;
        // The range is recorded for any sense. VNTchgrngval runs before the sense is set and must
        // return 0 on a row that is not 'R' too, unlike VNTchgcoef with column -2.
        md.rng[i] = g;
        md.sense[i] = s;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgrhs(e, lp, 1, &i, &x); }), 0);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgrngval(e, lp, 1, &i, &g); }), 0);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgsense(e, lp, 1, &i, &s); }), 0);
      } else if (op == 8 && m > 0) {  // a range of rows
        int b = uni(0, m - 1), e2 = uni(b, std::min(m - 1, b + 2));
        std::vector<int> map(m);
        // Rows after the block move down by its length: with m = 5, b = 1 and e2 = 2 the map is 0,
        // -1, -1, 1, 2.
        for (int i = 0; i < m; ++i) map[i] = i < b ? i : (i > e2 ? i - (e2 - b + 1) : -1);
        md.delrows(map);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTdelrows(e, lp, b, e2); }), 0);
      } else if (op == 9 && n > 0) {  // a set of columns
        std::vector<int> flags(n), map(n);
        int next = 0;
        for (int j = 0; j < n; ++j) {
          // Only the flag 1 deletes. The value 2 is mixed in to check that it keeps a column just
          // as 0 does.
          flags[j] = uni(0, 4) == 0 ? 1 : uni(0, 1) * 2;
          map[j] = flags[j] == 1 ? -1 : next++;
        }
        md.delcols(map);
        // The call overwrites its flags with the new indices, so each problem needs its own copy:
        // {0, 1, 2} comes back as {0, -1, 1}.
        std::vector<int> f2 = flags;
        ASSERT_EQ(VNTdelsetcols(env, direct, flags.data()), 0);
        ASSERT_EQ(VNTdelsetcols(tight, cached, f2.data()), 0);
        EXPECT_EQ(flags, map);
        EXPECT_EQ(f2, map);
      } else if (op == 10 && n > 0) {  // a range of columns, a set of rows
        int b = uni(0, n - 1);
        std::vector<int> map(n);
        for (int j = 0; j < n; ++j) map[j] = j < b ? j : (j > b ? j - 1 : -1);
        md.delcols(map);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTdelcols(e, lp, b, b); }), 0);
        // Deletes one row through the set call and, by asking for two, never empties the rows
        // here. The column deletion above left m unchanged.
        if (m > 1) {
          std::vector<int> fl(md.m(), 0);
          fl[uni(0, md.m() - 1)] = 1;
          std::vector<int> rm(md.m());
          int next = 0;
          for (int i = 0; i < md.m(); ++i) rm[i] = fl[i] ? -1 : next++;
          md.delrows(rm);
          std::vector<int> f2 = fl;
          ASSERT_EQ(VNTdelsetrows(env, direct, fl.data()), 0);
          ASSERT_EQ(VNTdelsetrows(tight, cached, f2.data()), 0);
        }
      } else if (op == 11 && n > 0 && m > 0) {  // names
        int i = uni(0, m - 1), j = uni(0, n - 1);
        std::string rn = name('r'), cn = name('x');
        md.rname[i] = rn;
        md.cname[j] = cn;
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgname(e, lp, 'r', i, rn.c_str()); }), 0);
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTchgname(e, lp, 'c', j, cn.c_str()); }), 0);
      } else if (op == 12) {
        // Merges whatever is pending at a random point, so later steps also start from a freshly
        // merged problem. The model has nothing to do.
        ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTcompletelp(e, lp); }), 0);
      }
    }
    // Both must be merged before canon reads their arrays.
    ASSERT_EQ(VNTcompletelp(env, direct), 0);
    ASSERT_EQ(VNTcompletelp(tight, cached), 0);
    std::string a = canon(direct), b = canon(cached), c = copy_of(md);
    EXPECT_EQ(a, b);
    // Together with the line above this ties all three: the roads agree with each other and with
    // the model.
    EXPECT_EQ(a, c);
    // Checked for each seed, for if no addition ever waited in the cache, both problems would have
    // taken the direct road and their agreement would show little.
    EXPECT_TRUE(sawcache);
    // Start the next sequence from empty problems.
    int nn = direct->lpdata->ncols, mm = direct->lpdata->nrows;
    // An empty problem has no last index; the range would run from 0 to -1.
    if (nn) {
      ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTdelcols(e, lp, 0, nn - 1); }), 0);
    }
    if (mm) {
      ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTdelrows(e, lp, 0, mm - 1); }), 0);
    }
    // Deleting the rows and columns does not count on the name storage going too, so the names are
    // dropped by a call of their own.
    ASSERT_EQ(both([&](VNTENVptr e, VNTLPptr lp) { return VNTdelnames(e, lp); }), 0);
  }
}

}  // namespace
