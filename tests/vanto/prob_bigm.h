// Big-M rows of a MIP written as indicator constraints: a row
// a x + a_k z <= b (or >= b) whose binary z, at one of its values, makes it
// redundant over the bounds of the other columns says "z at the other
// value implies a x <= b - a_k z". Tests and benchmarks solve both forms
// of a model: they must agree.
#pragma once

#include <cmath>
#include <vector>

#include "prob_rows.h"
#include "vanto/vanto.h"

// Rows a x + a_k z <= b (or >= b) with a binary z and at least two other
// terms, all of bounded activity, that one value of z makes redundant:
// each becomes the indicator constraint "z at the other value implies
// a x <= b - a_k z" and leaves the rows. Returns the rows rewritten, or
// -status.
inline int prob_bigm_to_indicators(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp);
  prob_rows all;
  if (int st = prob_rows_read(env, lp, 0, m - 1, all)) return -st;
  const prob_cols cols = prob_cols_read(env, lp);
  const std::vector<double> &lb = cols.lb, &ub = cols.ub;
  std::vector<int> del(size_t(m), 0);
  int done = 0;
  for (int i = 0; i < m; ++i) {
    const char s = all.sense[size_t(i)];
    if (s != 'L' && s != 'G') continue;
    const double sg = s == 'L' ? 1.0 : -1.0;  // the row as sg a x <= sg b
    const int b0 = all.beg[size_t(i)], b1 = all.end(i);
    if (b1 - b0 < 3) continue;
    for (int k = b0; k < b1; ++k) {
      const int z = all.ind[size_t(k)];
      if (!cols.binary(z)) continue;
      const double az = sg * all.val[size_t(k)], b = sg * all.rhs[size_t(i)];
      double most = 0;  // the largest activity of the other terms
      for (int q = b0; q < b1 && std::isfinite(most); ++q) {
        if (q == k) continue;
        const double a = sg * all.val[size_t(q)];
        most += a * (a > 0 ? ub[size_t(all.ind[size_t(q)])] : lb[size_t(all.ind[size_t(q)])]);
      }
      if (!std::isfinite(most)) break;
      const double eps = 1e-9 * (1 + std::fabs(b));
      int active;  // the value of z at which the row matters
      if (most <= b - az + eps) active = 0;  // z = 1 makes it redundant
      else if (most <= b + eps) active = 1;  // z = 0 does
      else continue;
      std::vector<int> ind;
      std::vector<double> val;
      for (int q = b0; q < b1; ++q)
        if (q != k) ind.push_back(all.ind[size_t(q)]), val.push_back(all.val[size_t(q)]);
      const double rhs = all.rhs[size_t(i)] - (active ? all.val[size_t(k)] : 0.0);
      if (int st = VNTaddindconstr(env, lp, z, active ? 0 : 1, int(ind.size()), rhs, s, ind.data(), val.data(),
                                   nullptr))
        return -st;
      del[size_t(i)] = 1;
      ++done;
      break;
    }
  }
  if (done)
    if (int st = VNTdelsetrows(env, lp, del.data())) return -st;
  return done;
}
