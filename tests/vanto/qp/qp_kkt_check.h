// An independent check of a QP solution read through the C API: with x,
// slack, pi and dj from VNTsolution and the data from the query functions,
// Ax + s = b (a ranged row: Ax - s = b with s between 0 and its range
// value, the range column's value), the bounds, c + Qx - A'pi - dj = 0, and the signs and
// complementarity of dj and pi (in the minimisation sense).
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "vanto/vanto.h"

struct qp_kkt_report {
  double primal = 0;      // max |Ax + s - b| / (1 + |b|)
  double bounds = 0;      // largest bound or slack-sign violation
  double station = 0;     // max |c + Qx - A'pi - dj| / (1 + the largest of its terms)
  double sign = 0;        // largest wrong-signed dj or pi away from its bound
  double objective = 0;   // c'x + x'Qx / 2 recomputed
};

inline qp_kkt_report qp_kkt_check(VNTENVptr env, VNTLPptr lp) {
  qp_kkt_report r;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> x(n), s(m + 1), pi(m + 1), dj(n), c(n), b(m + 1), lb(n), ub(n);
  std::vector<char> sense(m + 1);
  std::vector<double> rng(m + 1, 0.0);
  int stat = 0;
  double obj = 0;
  VNTsolution(env, lp, &stat, &obj, x.data(), pi.data(), s.data(), dj.data());
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  if (m > 0) {
    VNTgetrhs(env, lp, b.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  int nz = 0, surplus = 0;
  std::vector<int> beg(n + 1), qb(n + 1);
  VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<int> ind(size_t(-surplus) + 1);
  std::vector<double> val(size_t(-surplus) + 1);
  VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1);
  beg[n] = nz;
  int qnz = 0;
  VNTgetquad(env, lp, &qnz, qb.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<int> qi(size_t(-surplus) + 1);
  std::vector<double> qv(size_t(-surplus) + 1);
  VNTgetquad(env, lp, &qnz, qb.data(), qi.data(), qv.data(), -surplus, &surplus, 0, n - 1);
  qb[n] = qnz;
  const double sen = VNTgetobjsen(env, lp);
  std::vector<double> ax(m + 1, 0.0);
  for (int j = 0; j < n; ++j)
    for (int p = beg[j]; p < beg[j + 1]; ++p) ax[ind[p]] += val[p] * x[j];
  for (int j = 0; j < n; ++j) {
    double qx = 0, at = 0;
    for (int p = qb[j]; p < qb[j + 1]; ++p) qx += qv[p] * x[qi[p]];
    for (int p = beg[j]; p < beg[j + 1]; ++p) at += val[p] * pi[ind[p]];
    r.objective += c[j] * x[j] + 0.5 * x[j] * qx;
    const double size = 1 + std::max({std::fabs(c[j]), std::fabs(qx), std::fabs(at), std::fabs(dj[j])});
    r.station = std::max(r.station, std::fabs(c[j] + qx - at - dj[j]) / size);
    r.bounds = std::max({r.bounds, lb[j] - x[j], x[j] - ub[j]});
    const double tol = 1e-6 * (1 + std::fabs(x[j])), d = sen * dj[j];
    if (x[j] > lb[j] + tol && d > 0) r.sign = std::max(r.sign, d / (1 + std::fabs(c[j])));
    if (x[j] < ub[j] - tol && d < 0) r.sign = std::max(r.sign, -d / (1 + std::fabs(c[j])));
  }
  for (int i = 0; i < m; ++i) {
    if (sense[i] == 'R') {
      r.primal = std::max(r.primal, std::fabs(ax[i] - s[i] - b[i]) / (1 + std::fabs(b[i])));
      r.bounds = std::max({r.bounds, std::min(0.0, rng[i]) - s[i], s[i] - std::max(0.0, rng[i])});
      continue;
    }
    r.primal = std::max(r.primal, std::fabs(ax[i] + s[i] - b[i]) / (1 + std::fabs(b[i])));
    const double p = sen * pi[i], tol = 1e-6 * (1 + std::fabs(b[i]));
    if (sense[i] == 'L') {
      r.bounds = std::max(r.bounds, -s[i]);
      if (s[i] > tol && p != 0) r.sign = std::max(r.sign, std::fabs(p));
      if (p > 0) r.sign = std::max(r.sign, p);
    } else if (sense[i] == 'G') {
      r.bounds = std::max(r.bounds, s[i]);
      if (-s[i] > tol && p != 0) r.sign = std::max(r.sign, std::fabs(p));
      if (p < 0) r.sign = std::max(r.sign, -p);
    }
  }
  return r;
}
