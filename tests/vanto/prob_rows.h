// The rows of a problem as the API reports them (VNTgetrows, VNTgetrhs,
// VNTgetsense, VNTgetrngval), in compressed row form, with the activity and
// the violation of a row at a point. Tests and benchmarks use it to move
// rows out of a model and back (lazy constraints, user cuts, callbacks) and
// to check a point against rows the solver no longer holds. Single rows of
// the small models tests build are written as a sparse_row or a term_row.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "vanto/vanto.h"

// One row of a test model given sparsely: columns ind with coefficients
// val, its sense and right-hand side; an 'R' row lies between rhs and
// rhs + range.
struct sparse_row {
  std::vector<int> ind;
  std::vector<double> val;
  char sense;
  double rhs;
  double range = 0;
};

// The same row with its entries as (column, coefficient) terms.
struct term_row {
  std::vector<std::pair<int, double>> terms;
  char sense;
  double rhs;
  double range = 0;
};

// Appends the row to lp (VNTaddrows, VNTchgrngval for an 'R' row): 0 or the
// failing entry's status.
inline int sparse_row_add(VNTENVptr env, VNTLPptr lp, const sparse_row &r) {
  const int beg = 0;
  if (int st = VNTaddrows(env, lp, 0, 1, int(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(), r.val.data(),
                          nullptr, nullptr))
    return st;
  if (r.sense != 'R') return 0;
  const int i = VNTgetnumrows(env, lp) - 1;
  return VNTchgrngval(env, lp, 1, &i, &r.range);
}

inline int sparse_row_add(VNTENVptr env, VNTLPptr lp, const term_row &r) {
  sparse_row s{{}, {}, r.sense, r.rhs, r.range};
  for (auto [j, a] : r.terms) s.ind.push_back(j), s.val.push_back(a);
  return sparse_row_add(env, lp, s);
}

struct prob_rows {
  int m = 0, n = 0;  // rows held, columns of the problem they came from
  std::vector<int> beg, ind;
  std::vector<double> val, rhs, rng;  // rng: the range of an 'R' row (0 elsewhere)
  std::vector<char> sense;

  int end(int i) const { return i + 1 < m ? beg[size_t(i) + 1] : int(ind.size()); }
  double activity(int i, const double *x) const {
    double a = 0;
    for (int k = beg[size_t(i)]; k < end(i); ++k) a += val[size_t(k)] * x[ind[size_t(k)]];
    return a;
  }
  // How far row i is from holding at x (0 when it holds).
  double violation(int i, const double *x) const {
    const double a = activity(i, x), r = rhs[size_t(i)];
    switch (sense[size_t(i)]) {
      case 'L': return std::max(0.0, a - r);
      case 'G': return std::max(0.0, r - a);
      case 'R': {
        const double lo = std::min(r, r + rng[size_t(i)]), hi = std::max(r, r + rng[size_t(i)]);
        return std::max({0.0, lo - a, a - hi});
      }
      default: return std::fabs(a - r);
    }
  }
  // Largest violation of any row at x.
  double violation(const double *x) const {
    double worst = 0;
    for (int i = 0; i < m; ++i) worst = std::max(worst, violation(i, x));
    return worst;
  }
  // Whether row i holds at x within tol relative to its right-hand side.
  bool holds(int i, const double *x, double tol) const {
    return violation(i, x) <= tol * (1 + std::fabs(rhs[size_t(i)]));
  }
  // The rows i with keep(i), in order.
  template <class Keep> prob_rows subset(Keep keep) const {
    prob_rows r;
    r.n = n;
    for (int i = 0; i < m; ++i) {
      if (!keep(i)) continue;
      r.beg.push_back(int(r.ind.size()));
      for (int k = beg[size_t(i)]; k < end(i); ++k) r.ind.push_back(ind[size_t(k)]), r.val.push_back(val[size_t(k)]);
      r.rhs.push_back(rhs[size_t(i)]);
      r.rng.push_back(rng[size_t(i)]);
      r.sense.push_back(sense[size_t(i)]);
      ++r.m;
    }
    return r;
  }
  // The same rows with every ranged row given as its two sides ('G' at the
  // lower end, 'L' at the upper one): the form lazy constraints and user
  // cuts take.
  prob_rows one_sided() const {
    prob_rows r;
    r.n = n;
    auto put = [&](int i, char s, double side) {
      r.beg.push_back(int(r.ind.size()));
      for (int k = beg[size_t(i)]; k < end(i); ++k) r.ind.push_back(ind[size_t(k)]), r.val.push_back(val[size_t(k)]);
      r.rhs.push_back(side);
      r.rng.push_back(0.0);
      r.sense.push_back(s);
      ++r.m;
    };
    for (int i = 0; i < m; ++i) {
      const double lo = rhs[size_t(i)], hi = lo + rng[size_t(i)];
      if (sense[size_t(i)] != 'R') {
        put(i, sense[size_t(i)], lo);
      } else {
        put(i, 'G', std::min(lo, hi));
        put(i, 'L', std::max(lo, hi));
      }
    }
    return r;
  }
};

// Reads rows first..last of lp (none when last is first - 1). 0 or the
// failing entry's status.
inline int prob_rows_read(VNTCENVptr env, VNTCLPptr lp, int first, int last, prob_rows &r) {
  r = prob_rows{};
  r.n = VNTgetnumcols(env, lp);
  r.m = last - first + 1;
  if (r.n < 0 || r.m < 0) return VNTERR_NO_PROBLEM;
  if (r.m == 0) return 0;
  const size_t sm = size_t(r.m);
  r.beg.resize(sm);
  r.rhs.resize(sm);
  r.sense.resize(sm);
  r.rng.assign(sm, 0.0);
  int nz = 0, surplus = 0;
  VNTgetrows(env, lp, &nz, r.beg.data(), nullptr, nullptr, 0, &surplus, first, last);
  r.ind.resize(size_t(std::max(-surplus, 0)));
  r.val.resize(r.ind.size());
  if (int st = VNTgetrows(env, lp, &nz, r.beg.data(), r.ind.data(), r.val.data(), -surplus, &surplus, first, last))
    return st;
  if (int st = VNTgetrhs(env, lp, r.rhs.data(), first, last)) return st;
  if (int st = VNTgetsense(env, lp, r.sense.data(), first, last)) return st;
  if (std::find(r.sense.begin(), r.sense.end(), 'R') != r.sense.end())
    if (int st = VNTgetrngval(env, lp, r.rng.data(), first, last)) return st;
  return 0;
}

// The bounds and types of a problem's columns (VNTgetlb, VNTgetub,
// VNTgetctype), for the rewrites of rows that look for binaries.
struct prob_cols {
  std::vector<double> lb, ub;
  std::vector<char> ctype;
  bool binary(int j) const {
    const size_t u = static_cast<size_t>(j);
    return ctype[u] != 'C' && lb[u] == 0.0 && ub[u] == 1.0;
  }
};

inline prob_cols prob_cols_read(VNTCENVptr env, VNTCLPptr lp) {
  const int n = VNTgetnumcols(env, lp);
  prob_cols c;
  c.lb.resize(static_cast<size_t>(std::max(n, 0)));
  c.ub.resize(c.lb.size());
  c.ctype.assign(c.lb.size(), 'C');
  if (n > 0) {
    VNTgetlb(env, lp, c.lb.data(), 0, n - 1);
    VNTgetub(env, lp, c.ub.data(), 0, n - 1);
    VNTgetctype(env, lp, c.ctype.data(), 0, n - 1);
  }
  return c;
}
