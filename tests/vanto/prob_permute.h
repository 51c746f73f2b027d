// A copy of a problem with its rows and columns in a shuffled order (fixed
// seed), the entries of each column listed from the last row up: the
// objective, bounds, sides, ranges, the constraint matrix, the quadratic
// objective, the column types of a MIP and the names of rows and columns
// go with them; the objective offset does not. Tests and benchmarks solve
// such copies to see the answer does not depend on the order of the model.
#pragma once

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vanto/vanto.h"

namespace prob_permute_detail {

// The names of columns (rows when `rows`) in order; empty when the problem
// has none.
inline std::vector<std::string> names(VNTCENVptr env, VNTCLPptr lp, bool rows, int count) {
  std::vector<std::string> out;
  if (count <= 0) return out;
  // Both name calls take the index range 0 to count - 1, which is why a zero count has to return
  // before this point.
  auto get = [&](char **name, char *store, int space, int *surplus) {
    return rows ? VNTgetrowname(env, lp, name, store, space, surplus, 0, count - 1)
                : VNTgetcolname(env, lp, name, store, space, surplus, 0, count - 1);
  };
  // A first call with no storage only measures: the space needed comes back as a negative surplus,
  // and its status is ignored because running short is expected here. A surplus of -12 leads to a
  // store of 13 characters.
  int surplus = 0;
  get(nullptr, nullptr, 0, &surplus);
  if (surplus >= 0) return out;
  std::vector<char> store(size_t(-surplus) + 1);
  std::vector<char *> ptr(size_t(count), nullptr);
  // A failed read gives the same empty list as a problem without names, so the caller then builds
  // a copy without them.
  if (get(ptr.data(), store.data(), int(store.size()), &surplus) != 0) return out;
  // A null pointer becomes an empty string, which keeps out[i] matched to index i.
  for (char *p : ptr) out.emplace_back(p ? p : "");
  return out;
}

}  // namespace prob_permute_detail

// The shuffled copy (nullptr with *status_p set when a call fails).
inline VNTLPptr prob_permuted_copy(VNTENVptr env, VNTLPptr lp, unsigned seed, int *status_p) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t un = static_cast<size_t>(std::max(n, 0)), um = static_cast<size_t>(std::max(m, 0));
  std::vector<double> c(un), lb(un), ub(un), rhs(um), rng(um);
  std::vector<char> sense(um), ctype(un);
  const bool mip = VNTgetnumint(env, lp) + VNTgetnumbin(env, lp) > 0;
  // The first nonzero status sticks: each later read is skipped and the code reaches the caller.
  int st = 0;
  if (n > 0) {
    if (!st) st = VNTgetobj(env, lp, c.data(), 0, n - 1);
    if (!st) st = VNTgetlb(env, lp, lb.data(), 0, n - 1);
    if (!st) st = VNTgetub(env, lp, ub.data(), 0, n - 1);
    if (!st && mip) st = VNTgetctype(env, lp, ctype.data(), 0, n - 1);
  }
  if (m > 0) {
    if (!st) st = VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    if (!st) st = VNTgetsense(env, lp, sense.data(), 0, m - 1);
    // Without an 'R' row the ranges are not read and rng keeps its zeros, which are still permuted
    // and passed on.
    if (!st && std::find(sense.begin(), sense.end(), 'R') != sense.end()) st = VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  // Both matrices column by column: A, then Q.
  auto columns = [&](bool quad, std::vector<int> &beg, std::vector<int> &ind, std::vector<double> &val) {
    int nz = 0, surplus = 0;
    beg.assign(size_t(n) + 1, 0);
    if (n == 0) return 0;
    if (quad)
      VNTgetquad(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    else
      VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    // The sizing call leaves minus the number of entries in surplus. At least one element is kept,
    // so a matrix without entries still has arrays to point at.
    ind.assign(size_t(std::max(-surplus, 1)), 0);
    val.assign(ind.size(), 0.0);
    const int rc = quad ? VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1)
                        : VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1);
    // This closes the last column, so that column j spans beg[j] to beg[j + 1] for every j, the
    // last included.
    beg[size_t(n)] = nz;
    return rc;
  };
  const bool quad = VNTgetnumquad(env, lp) > 0;
  std::vector<int> abeg, aind, qbeg, qind;
  std::vector<double> aval, qval;
  if (!st) st = columns(false, abeg, aind, aval);
  if (!st && quad) st = columns(true, qbeg, qind, qval);
  if (st) {
    *status_p = st;
    return nullptr;
  }
  std::vector<int> col(un), row(um), newcol(un), newrow(um);  // col[new] = old
  std::iota(col.begin(), col.end(), 0);
  std::iota(row.begin(), row.end(), 0);
  // One generator serves both shuffles, columns first, so swapping them would change the copy a
  // seed gives. The order can also differ between standard libraries, as std::shuffle does not fix
  // its algorithm.
  std::mt19937 g(seed);
  std::shuffle(col.begin(), col.end(), g);
  std::shuffle(row.begin(), row.end(), g);
  // Inverts the permutation, since matrix entries carry old indices: col = {2, 0, 1} gives newcol
  // = {1, 2, 0}.
  for (int j = 0; j < n; ++j) newcol[size_t(col[size_t(j)])] = j;
  for (int i = 0; i < m; ++i) newrow[size_t(row[size_t(i)])] = i;
  auto reorder = [&](const std::vector<int> &beg, const std::vector<int> &ind, const std::vector<double> &val,
                     const std::vector<int> &to, std::vector<int> &pbeg, std::vector<int> &pcnt,
                     std::vector<int> &pind, std::vector<double> &pval) {
    // Entries are appended to pind and pval, so both must be empty on entry. The index map differs
    // by matrix: newrow for A, newcol for Q, whose entries are columns on both sides.
    pbeg.assign(size_t(n), 0);
    pcnt.assign(size_t(n), 0);
    for (int j = 0; j < n; ++j) {
      const int o = col[size_t(j)];
      std::vector<std::pair<int, double>> e;
      for (int k = beg[size_t(o)]; k < beg[size_t(o) + 1]; ++k) e.push_back({to[size_t(ind[size_t(k)])], val[size_t(k)]});
      // Sorting runs on the new indices: with newrow = {1, 2, 0}, entries in old rows 0 and 1
      // become 1 and 2 and are stored as 2, 1.
      std::sort(e.begin(), e.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
      pbeg[size_t(j)] = int(pind.size());
      pcnt[size_t(j)] = int(e.size());
      for (const auto &[i, v] : e) pind.push_back(i), pval.push_back(v);
    }
  };
  std::vector<int> pb, pc, pi, qb, qc, qi;
  std::vector<double> pv, qv;
  reorder(abeg, aind, aval, newrow, pb, pc, pi, pv);
  if (quad) reorder(qbeg, qind, qval, newcol, qb, qc, qi, qv);
  std::vector<double> pcost(un), plb(un), pub(un), prhs(um), prng(um);
  std::vector<char> psense(um), pctype(un);
  for (int j = 0; j < n; ++j) {
    const size_t o = size_t(col[size_t(j)]);
    pcost[size_t(j)] = c[o], plb[size_t(j)] = lb[o], pub[size_t(j)] = ub[o], pctype[size_t(j)] = ctype[o];
  }
  for (int i = 0; i < m; ++i) {
    const size_t o = size_t(row[size_t(i)]);
    prhs[size_t(i)] = rhs[o], psense[size_t(i)] = sense[o], prng[size_t(i)] = rng[o];
  }
  // These strings stay in the old order and must outlive the copy call below, because pcn and prn
  // only point into them.
  const std::vector<std::string> cn = prob_permute_detail::names(env, lp, false, n);
  const std::vector<std::string> rn = prob_permute_detail::names(env, lp, true, m);
  std::vector<char *> pcn, prn;
  if (!cn.empty())
    for (int j = 0; j < n; ++j) pcn.push_back(const_cast<char *>(cn[size_t(col[size_t(j)])].c_str()));
  if (!rn.empty())
    for (int i = 0; i < m; ++i) prn.push_back(const_cast<char *>(rn[size_t(row[size_t(i)])].c_str()));
  VNTLPptr p = VNTcreateprob(env, &st, "permuted");
  if (!p) {
    *status_p = st;
    return nullptr;
  }
  st = VNTcopylpwnames(env, p, n, m, VNTgetobjsen(env, lp), pcost.data(), prhs.data(), psense.data(), pb.data(),
                       pc.data(), pi.data(), pv.data(), plb.data(), pub.data(), prng.data(),
                       pcn.empty() ? nullptr : pcn.data(), prn.empty() ? nullptr : prn.data());
  // The quadratic objective and column types refer to columns of p, so they can only follow the
  // copy that creates those columns.
  if (!st && quad) st = VNTcopyquad(env, p, qb.data(), qc.data(), qi.data(), qv.data());
  if (!st && mip) st = VNTcopyctype(env, p, pctype.data());
  if (st) {
    // A half-filled copy is released here, so the caller never receives one.
    VNTfreeprob(env, &p);
    *status_p = st;
    return nullptr;
  }
  *status_p = 0;
  // The caller owns the copy and frees it with VNTfreeprob; lp is only read.
  return p;
}
