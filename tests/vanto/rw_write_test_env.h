// Fixture of the writer tests: the readers' fixture plus problem building
// and whole-file reads.
#pragma once
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "problem/prob_lp.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "rw_test_env.h"
#include "files/rw_write.h"

// The fixture owns both problems. build and read_back fill lp and back, and the set_ helpers
// change the data of lp in place, so they need build to have run. build expects lp to hold no
// problem yet.
class RwWriteTest : public RwTest {
 protected:
  VNTLPptr lp = nullptr;
  VNTLPptr back = nullptr;  // a problem read from a written file
  void TearDown() override {
    // The problems go first, because the base TearDown closes the environment that VNTfreeprob
    // needs.
    if (lp) VNTfreeprob(env, &lp);
    if (back) VNTfreeprob(env, &back);
    RwTest::TearDown();
  }
  // Reads a file into a new problem `back` (messages cleared first).
  int read_back(const std::string &p, const char *type = nullptr) {
    int st = 0;
    // Lets one test read back several files in turn; the previous result is gone after this, so
    // pointers into it must not be kept.
    if (back) VNTfreeprob(env, &back);
    back = VNTcreateprob(env, &st, "back");
    errors.clear();
    warnings.clear();
    return VNTreadcopyprob(env, back, p.c_str(), type);
  }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Copies into mem_alloc memory, since set_objname hands the copy to the problem data, where the
  // name is released with mem_free.
  static char *dup(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *p = static_cast<char *>(mem_alloc(n));
    std::memcpy(p, s, n);
    return p;
  }
  // A problem from dense column data (names may be empty vectors).
  void build(const char *name, int objsen, const std::vector<double> &obj, const std::vector<std::vector<double>> &a,
             const std::string &sense, const std::vector<double> &rhs, const std::vector<double> &lb,
             const std::vector<double> &ub, std::vector<const char *> cols = {}, std::vector<const char *> rows = {},
             const double *rng = nullptr) {
    int st = 0;
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(st, 0);
    int n = int(obj.size()), m = int(rhs.size());
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i)
        if (a[i][j] != 0) ind.push_back(i), val.push_back(a[i][j]);
      cnt.push_back(int(ind.size()) - beg.back());
    }
    // A padding entry keeps both arrays non-empty for a matrix without nonzeros. The counts in cnt
    // are already settled, so it belongs to no column: two zero columns give beg {0, 0}, cnt {0,
    // 0} and ind {0}.
    ind.push_back(0), val.push_back(0);
    // Arrays of no rows are still passed as arrays.
    std::vector<double> rhsv(rhs);
    std::string sensev(sense);
    // m was taken from rhs before this, so the extra value and the extra sense lie beyond the rows
    // that are copied.
    rhsv.push_back(0);
    sensev.push_back('L');
    ASSERT_EQ(VNTcopylpwnames(env, lp, n, m, objsen, obj.data(), rhsv.data(), sensev.c_str(), beg.data(), cnt.data(),
                              ind.data(), val.data(), lb.data(), ub.data(), rng,
                              cols.empty() ? nullptr : const_cast<char **>(cols.data()),
                              rows.empty() ? nullptr : const_cast<char **>(rows.data())),
              0);
  }
  // types must hold at least ncols characters. The new array covers all of colspace, with 'C' in
  // the spare slots, and prob_update_type runs last, once the types it is to see are in place.
  void set_types(const char *types) {
    lpdata *d = lp->lpdata;
    mem_free(&d->ctype);
    d->ctype = static_cast<char *>(mem_alloc(size_t(d->colspace)));
    for (int j = 0; j < d->colspace; ++j) d->ctype[j] = j < d->ncols ? types[j] : 'C';
    prob_update_type(lp);
  }
  void set_objname(const char *s) {
    mem_free(&lp->lpdata->objname);
    lp->lpdata->objname = dup(s);
  }
};
