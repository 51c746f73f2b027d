// The fixture of the linearisation tests: a problem, its linearised
// private copy and readers of the copy's rows and types; and the check of a
// point against every row, bound, type, indicator and SOS of a problem.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

// Builds a small problem in lp, turns it into the linearised problem lin and reads lin back as
// counts, row strings and column types that tests can compare. A test calls make first, adds rows
// to lp, then calls linearize; the readers look only at lin, so they need linearize to have
// succeeded. The free function satisfies works apart from the fixture and tests a point directly
// against a problem's stored arrays.
class GencLin : public ProbEnv {
 protected:
  void TearDown() override {
    // lin may be the same object as lp; freeing it here as well would then free lp twice.
    if (lin && lin != lp) prob_free(env, &lin);
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  // n columns on [lo, hi] named x0, x1, ...
  void make(int n, double lo = -10, double hi = 10) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "lin");
    ASSERT_EQ(st, 0);
    std::vector<double> lb(size_t(n), lo), ub(size_t(n), hi);
    std::vector<std::string> nm;
    for (int j = 0; j < n; ++j) nm.push_back("x" + std::to_string(j));
    std::vector<char *> np;
    // The pointers are taken only once nm is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto &s : nm) np.push_back(s.data());
    ASSERT_EQ(VNTnewcols(env, lp, n, nullptr, lb.data(), ub.data(), nullptr, np.data()), 0);
  }
  void row(std::vector<int> ind, std::vector<double> val, char sense, double rhs, const char *name = nullptr) {
    const int beg[1] = {0};
    char *names[1] = {const_cast<char *>(name)};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, beg, ind.data(), val.data(), nullptr,
                         name ? names : nullptr),
              0);
  }
  int linearize(int writer = 0) {
    int st = 0;
    lin = genc_clone_for_linearize(env, lp, &st);
    // On a failed clone lin stays null and the clone's own status is returned.
    if (!lin) return st;
    return genc_linearize_all(env, lin, nullptr, writer);
  }
  int nrows() { return VNTgetnumrows(env, lin); }
  int ncols() { return VNTgetnumcols(env, lin); }
  // Row i of the linearised problem as "a*cj + ... S rhs", terms by column.
  std::string row_text(int i) {
    int nz = 0, beg = 0, surplus = 0;
    // Room for 64 terms, the same limit that is passed to VNTgetrows below.
    std::vector<int> ind(64);
    std::vector<double> val(64);
    EXPECT_EQ(VNTgetrows(env, lin, &nz, &beg, ind.data(), val.data(), 64, &surplus, i, i), 0);
    std::vector<std::pair<int, double>> t;
    for (int k = 0; k < nz; ++k) t.push_back({ind[size_t(k)], val[size_t(k)]});
    // Pairs sort by column index first, so the text does not depend on storage order: x0 + 2 x1 <=
    // 5 reads "1*c0 2*c1 L 5".
    std::sort(t.begin(), t.end());
    char sense = 0;
    double rhs = 0;
    VNTgetsense(env, lin, &sense, i, i);
    VNTgetrhs(env, lin, &rhs, i, i);
    std::ostringstream o;
    for (auto &p : t) o << p.second << "*c" << p.first << " ";
    o << sense << " " << rhs;
    return o.str();
  }
  std::string types() {
    std::string s(size_t(ncols()), ' ');
    // Without columns the range would be 0 to -1, so the query is skipped and the string stays
    // empty.
    if (ncols() > 0) VNTgetctype(env, lin, s.data(), 0, ncols() - 1);
    return s;
  }
  int nind() { return VNTgetnumindconstrs(env, lin); }

  VNTLPptr lp = nullptr;
  vntlp *lin = nullptr;
};

// Every row, bound, type, indicator and SOS of a problem at x.
[[maybe_unused]] bool satisfies(vntenv *env, vntlp *p, const std::vector<double> &x) {
  // An absolute tolerance, not scaled by the size of bounds or right-hand sides; x needs an entry
  // for each column.
  const double tol = 1e-6;
  const lpdata *d = p->lpdata;
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (x[size_t(j)] < d->lb[j] - tol || x[size_t(j)] > d->ub[j] + tol) return false;
    // A problem without a type array counts as continuous throughout.
    const char t = d->ctype ? d->ctype[j] : 'C';
    if ((t == 'B' || t == 'I') && std::fabs(x[size_t(j)] - std::round(x[size_t(j)])) > tol) return false;
  }
  // The matrix is stored by column, so row activities are summed in one pass over the columns
  // before any row is compared.
  std::vector<double> act(size_t(d->nrows), 0.0);
  for (int32_t j = 0; j < d->ncols; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      act[size_t(d->matind[k])] += d->matval[k] * x[size_t(j)];
  for (int32_t i = 0; i < d->nrows; ++i) {
    const double a = act[size_t(i)], b = d->rhs[i];
    const char s = d->sense[i];
    if ((s == 'L' && a > b + tol) || (s == 'G' && a < b - tol) || (s == 'E' && std::fabs(a - b) > tol)) return false;
  }
  if (const gconstrtable *t = d->gconstrs)
    for (int32_t i = 0; i < t->entries[VNT_CON_INDICATOR].count; ++i)
      if (!ind_check(env, t->entries[VNT_CON_INDICATOR].records[i]->data, x.data())) return false;
  if (const sosdata *s = d->sos)
    for (int32_t i = 0; i < s->count; ++i) {
      // Holds positions within the SOS list, not column indices, since adjacency is a matter of
      // the set's order.
      std::vector<int64_t> nz;
      for (int64_t k = s->beg[i]; k < s->beg[i + 1]; ++k)
        if (std::fabs(x[size_t(s->ind[k])]) > tol) nz.push_back(k);
      if (s->types[i] == '1' && nz.size() > 1) return false;
      // With members at positions 4, 5 and 6, nonzeros at 4 and 5 pass, while 4 and 6 fail because
      // 6 is not 4 + 1.
      if (s->types[i] == '2' && (nz.size() > 2 || (nz.size() == 2 && nz[1] != nz[0] + 1))) return false;
    }
  return true;
}

}  // namespace
