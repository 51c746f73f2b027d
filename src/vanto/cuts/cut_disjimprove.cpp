// The improvement step of the disjunctive separator: the two optimal
// reduced-cost vectors of the branches, restricted to the columns whose
// status differs between the two bases, are moved together along
// directions that keep them consistent (the same inequality in both bases)
// and dual feasible; each step length maximises the depth of the branch-1
// inequality at the node point, (violation)^2 / (squared norm). A triangular
// elimination matrix M holds the coordinates already fixed; directions
// satisfy its rows, images in the up branch's basis come from one BTRAN,
// exchanges with up-branch entries from one FTRAN.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cuts/cut_disj.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kInf = 1e75;
constexpr double kFeasTol = 1e-6;

// Work arrays of one candidate, from the memory layer.
struct workarrays {
  double *M = nullptr, *y = nullptr, *z = nullptr, *w = nullptr;
  ~workarrays() {
    mem_free(&M);
    mem_free(&y);
    mem_free(&z);
    mem_free(&w);
  }
};

double *alloc_doubles(const vntenv *env, int64_t n) {
  if (env && env->disjfailwork) return nullptr;
  return static_cast<double *>(mem_calloc(size_t(std::max<int64_t>(n, 1)), sizeof(double)));
}

}  // namespace

void cut_disj_ratio_test(int32_t count, const double *g, const int *stat, const int32_t *col, const double *d,
                         detclock *clock, double *lplus, int32_t *qplus, double *lminus, int32_t *qminus) {
  double lp = kInf, lm = -kInf;
  int32_t qp = -1, qm = -1;
  int32_t scanned = 0;
  for (int32_t i = 0; i < count; ++i) {
    ++scanned;
    const double gi = g[i];
    if (std::fabs(gi) < kZero) continue;
    const int s = stat[col[i]];
    if (s == 3) {
      lp = 0;
      qp = i;
      break;
    }
    if (s != 0 && s != 2) continue;
    const double r = -d[i] / gi;
    // At lower the value must stay >= 0: a negative g limits the step up.
    const bool positive = s == 0 ? gi < 0 : gi > 0;
    if (positive) {
      if (r < lp) {
        lp = r;
        qp = i;
      }
    } else if (r > lm) {
      lm = r;
      qm = i;
    }
  }
  detclock_charge(clock, 3 * uint64_t(scanned) + 1);
  *lplus = std::max(0.0, lp);
  *qplus = qp;
  *lminus = std::min(0.0, lm);
  *qminus = qm;
}

void cut_disj_unit_row(int32_t r, int32_t J, int32_t p, double *mat, detclock *clock) {
  double *row = mat + int64_t(r) * J;
  std::fill(row, row + J, 0.0);
  row[p] = 1.0;
  detclock_charge(clock, uint64_t(J) + 1);
}

int cut_disj_improve(const disjimprovein &in, disjimproveout *out, int *status) {
  *status = 0;
  vntenv *env = in.env;
  detclock *clock = env_clock(env);
  const int32_t T = in.T, m = in.m, k = in.k;
  const int *S1 = in.S1;
  const int *S2 = in.S2;
  uint64_t work = 0;
  // Lists of the columns whose status differs.
  int32_t D1 = 0, D2 = 0;
  for (int32_t j = 0; j < T; ++j) {
    if (S1[j] == S2[j]) continue;
    if (S1[j] != 1) ++D1;
    if (S2[j] != 1) ++D2;
  }
  work += uint64_t(T);
  auto restore = [&] { in.S1[k] = 2; };
  if (D1 > DISJ_MAX_DIFF) {
    detclock_charge(clock, work);
    restore();
    return DISJ_IMPROVE_SKIP;
  }
  workarrays wa;
  wa.M = alloc_doubles(env, int64_t(D1) * std::max<int32_t>(D1, 1));
  wa.y = alloc_doubles(env, D1 + 1);
  wa.z = alloc_doubles(env, D2 + 1);
  wa.w = alloc_doubles(env, m);
  try {
    out->L1.assign(size_t(D1 + 1), 0);
    out->L2.assign(size_t(D2 + 1), 0);
    out->P.assign(size_t(D1 + 1), -1);
    out->V1.assign(size_t(D1 + 1), 0.0);
    out->V2.assign(size_t(D2 + 1), 0.0);
    out->w.assign(size_t(std::max<int32_t>(m, 1)), 0.0);
  } catch (const std::bad_alloc &) {
    wa.M = nullptr;
  }
  if (!wa.M || !wa.y || !wa.z || !wa.w) {
    restore();
    return DISJ_IMPROVE_NOMEM;
  }
  std::vector<int32_t> &L1 = out->L1, &L2 = out->L2, &P = out->P;
  std::vector<double> &V1 = out->V1, &V2 = out->V2;
  out->D1 = D1;
  out->D2 = D2;
  out->iterations = out->moves = 0;
  std::vector<int32_t> l2index(size_t(T), -1), basispos(size_t(T), -1);
  {
    int32_t a = 0, b = 0;
    for (int32_t j = 0; j < T; ++j) {
      if (S1[j] == S2[j]) continue;
      if (S1[j] != 1) {
        L1[size_t(a)] = j;
        V1[size_t(a)] = in.d1[j];
        ++a;
      }
      if (S2[j] != 1) {
        L2[size_t(b)] = j;
        V2[size_t(b)] = in.d2[j];
        l2index[size_t(j)] = b;
        ++b;
      }
    }
    L1[size_t(D1)] = k;
    V1[size_t(D1)] = in.d1[k] + in.z1 - in.z2;
    L2[size_t(D2)] = k;
    V2[size_t(D2)] = in.d2[k] + in.z1 - in.z2;
  }
  // Basis positions in the up branch's basis.
  std::vector<int> head(size_t(std::max<int32_t>(m, 1)));
  std::vector<double> xb(size_t(std::max<int32_t>(m, 1)));
  if (int st = lpopt_get_basis_head(env, in.sep, head.data(), xb.data())) {
    *status = st;
    restore();
    return DISJ_IMPROVE_END;
  }
  for (int32_t p = 0; p < m; ++p)
    if (head[size_t(p)] >= 0 && head[size_t(p)] < T) basispos[size_t(head[size_t(p)])] = p;
  for (int32_t i = 0; i < D1; ++i) {
    const int32_t j = L1[size_t(i)];
    P[size_t(i)] = basispos[size_t(j)] >= 0 ? basispos[size_t(j)] : -1 - l2index[size_t(j)];
  }
  auto b1value = [&](int32_t j) { return S1[j] == 0 ? in.lb[j] : S1[j] == 2 ? in.ub[j] : 0.0; };
  double *M = wa.M;
  const int32_t J = std::max<int32_t>(D1, 1);
  // Row 0: the change of each coordinate's value between the two vertices.
  for (int32_t i = 0; i < D1; ++i) {
    const int32_t j = L1[size_t(i)];
    double v = b1value(j);
    if (S2[j] == 1)
      v -= basispos[size_t(j)] >= 0 ? xb[size_t(basispos[size_t(j)])] : 0.0;
    else if (S2[j] == 0)
      v -= in.lb[j];
    else if (S2[j] == 2)
      v -= in.ub[j];
    M[i] = v;
  }
  int32_t e = -1;
  for (int32_t i = 0; i < D1 && e < 0; ++i)
    if (std::fabs(M[i]) > kZero) e = i;
  work += 4 * uint64_t(D1) + uint64_t(m);
  if (e < 0) {
    detclock_charge(clock, work);
    restore();
    return DISJ_IMPROVE_SKIP;
  }
  if (e != 0) {
    std::swap(L1[0], L1[size_t(e)]);
    std::swap(P[0], P[size_t(e)]);
    std::swap(V1[0], V1[size_t(e)]);
    std::swap(M[0], M[e]);
  }
  // Distance of each L1 coordinate from its branch-1 bound at the node point.
  auto dist = [&](int32_t i) {
    const int32_t j = L1[size_t(i)];
    return j == k && i == D1 ? in.x[k] - in.fl : in.x[j] - b1value(j);
  };
  double *y = wa.y, *z = wa.z, *w = wa.w;
  auto column_dot = [&](const double *v, int32_t j) {
    double s = 0;
    for (int64_t p = in.cbeg[j]; p < in.cbeg[j] + in.ccnt[j]; ++p) s += v[in.cind[p]] * in.cval[p];
    work += uint64_t(in.ccnt[j]) + 1;
    return s;
  };
  auto end_with = [&](int st) {
    detclock_charge(clock, work);
    *status = st;
    restore();
    return DISJ_IMPROVE_END;
  };
  // Depth of the branch-1 inequality at the node point (0 when it does not
  // cut the point off).
  auto depth_now = [&] {
    double vd = V1[size_t(D1)] * dist(D1), nd = V1[size_t(D1)] * V1[size_t(D1)];
    for (int32_t i = 0; i < D1; ++i) {
      vd += V1[size_t(i)] * dist(i);
      nd += V1[size_t(i)] * V1[size_t(i)];
    }
    return vd < 0 && nd > 0 ? vd * vd / nd : 0.0;
  };
  out->depth0 = depth_now();
  const int32_t last = in.improve ? D1 - 1 : 0;
  for (int32_t t = 1; t <= last; ++t) {
    ++out->iterations;
    // Direction satisfying rows 0 .. t-1 of M with y_t = 1.
    std::fill(y, y + D1 + 1, 0.0);
    y[t] = 1.0;
    for (int32_t i = t - 1; i >= 0; --i) {
      double s = -M[int64_t(i) * J + t];
      for (int32_t q = i + 1; q < t; ++q) s -= M[int64_t(i) * J + q] * y[q];
      y[i] = s / M[int64_t(i) * J + i];
    }
    work += uint64_t(t) * uint64_t(t) + 1;
    // Measures.
    double vd = V1[size_t(D1)] * dist(D1), nd = V1[size_t(D1)] * V1[size_t(D1)];
    for (int32_t i = 0; i < D1; ++i) {
      vd += V1[size_t(i)] * dist(i);
      nd += V1[size_t(i)] * V1[size_t(i)];
    }
    double vy = 0, ny = 0, yd = 0;
    for (int32_t i = 0; i <= t; ++i) {
      vy += y[i] * dist(i);
      ny += y[i] * y[i];
      yd += y[i] * V1[size_t(i)];
    }
    work += 6 * uint64_t(D1) + 1;
    // Image of the direction in the up branch's basis.
    std::fill(z, z + D2 + 1, 0.0);
    std::fill(w, w + m, 0.0);
    for (int32_t i = 0; i <= t; ++i) {
      if (P[size_t(i)] < 0)
        z[-1 - P[size_t(i)]] = y[i];
      else
        w[P[size_t(i)]] = y[i];
    }
    if (int st = VNTbtran(env, in.sep, w)) return end_with(-std::abs(st));
    for (int32_t i = 0; i <= D2; ++i) z[i] -= column_dot(w, L2[size_t(i)]);
    // Ratio tests on both vectors.
    double l1p, l1m, l2p, l2m;
    int32_t q1p, q1m, q2p, q2m;
    cut_disj_ratio_test(t + 1, y, S1, L1.data(), V1.data(), clock, &l1p, &q1p, &l1m, &q1m);
    cut_disj_ratio_test(D2 + 1, z, S2, L2.data(), V2.data(), clock, &l2p, &q2p, &l2m, &q2m);
    double step = 0;
    int32_t q = t;
    if (l1p < kZero)
      q = q1p;
    else if (l1m > -kZero)
      q = q1m;
    else if (l2p < kZero)
      q = -1 - q2p;
    else if (l2m > -kZero)
      q = -1 - q2m;
    else {
      const double lplus = std::min(l1p, l2p);
      const int32_t qplus = l2p < l1p ? -1 - q2p : q1p;
      const double lminus = std::max(l1m, l2m);
      const int32_t qminus = l2m > l1m ? -1 - q2m : q1m;
      auto depth = [&](double lam, bool *bad) {
        const double den = nd + 2 * lam * yd + lam * lam * ny;
        if (std::fabs(den) < 1e-20) {
          *bad = true;
          return 0.0;
        }
        const double v = vd + lam * vy;
        return v * v / den;
      };
      bool bad = false;
      double dminus = 0;
      if (!(-lminus >= 100 || vd + lminus * vy >= 0)) dminus = depth(lminus, &bad);
      if (bad) return end_with(0);
      double taken = 0, takendepth = 0;
      int32_t takenq = t;
      if (lplus >= 100 || vd + lplus * vy >= 0) {
        if (dminus > 0) {
          taken = lminus;
          takendepth = dminus;
          takenq = qminus;
        }
      } else {
        const double dplus = depth(lplus, &bad);
        if (bad) return end_with(0);
        if (dminus > dplus) {
          taken = lminus;
          takendepth = dminus;
          takenq = qminus;
        } else {
          taken = lplus;
          takendepth = dplus;
          takenq = qplus;
        }
      }
      if (takendepth == 0) {
        step = 0;
        q = t;
      } else {
        // A step up is applied only when it deepens the inequality (the two
        // ends of the ratio test are compared with each other, not with the
        // current point); its entry is exchanged either way, as for a step
        // down.
        const double d0 = vd < 0 && nd > 0 ? vd * vd / nd : 0.0;
        step = taken > 0 && takendepth <= d0 ? 0.0 : taken;
        q = takenq;
      }
    }
    // Move (a negative step is never applied; its entry is still exchanged).
    if (step > kZero) {
      ++out->moves;
      for (int32_t i = 0; i < D1; ++i) V1[size_t(i)] += step * y[i];
      for (int32_t i = 0; i <= D2; ++i) V2[size_t(i)] += step * z[i];
    }
    work += uint64_t(D1 + D2) + 2;
    if (t == D1 - 1) break;
    // New row t of M.
    double *rowt = M + int64_t(t) * J;
    int32_t g = t;
    if (q < t) {
      std::fill(y, y + D1 + 1, 0.0);
      if (q < 0) {
        const int32_t i2 = -1 - q;
        const int32_t c = L2[size_t(i2)];
        std::fill(w, w + m, 0.0);
        for (int64_t p = in.cbeg[c]; p < in.cbeg[c] + in.ccnt[c]; ++p) w[in.cind[p]] = -in.cval[p];
        if (int st = VNTftran(env, in.sep, w)) return end_with(-std::abs(st));
        if (S1[c] != 1 && i2 != D2) {
          int32_t at = -1;
          for (int32_t i = 0; i < D1 && at < 0; ++i)
            if (L1[size_t(i)] == c) at = i;
          if (at < 0) return end_with(0);
          y[at] = 1.0;
        }
        for (int32_t i = 0; i < D1; ++i)
          if (P[size_t(i)] >= 0) y[i] = w[P[size_t(i)]];
        work += uint64_t(m) + uint64_t(D1);
      } else {
        y[q] = 1.0;
      }
      // Multipliers of rows 0 .. t-1 (forward solve with the transposed
      // upper triangle), then the vector reduced against those rows.
      for (int32_t i = 0; i < t; ++i) {
        double s = y[i];
        for (int32_t a = 0; a < i; ++a) s -= y[a] * M[int64_t(a) * J + i];
        y[i] = s / M[int64_t(i) * J + i];
      }
      std::fill(rowt, rowt + J, 0.0);
      for (int32_t h = t; h < D1; ++h) {
        double s = y[h];
        for (int32_t a = 0; a < t; ++a) s -= y[a] * M[int64_t(a) * J + h];
        rowt[h] = s;
      }
      work += uint64_t(t) * uint64_t(D1) + 1;
      double best = kZero;
      g = -1;
      for (int32_t h = t; h < D1; ++h)
        if (std::fabs(rowt[h]) > best) {
          best = std::fabs(rowt[h]);
          g = h;
        }
      if (g < 0) {
        cut_disj_unit_row(t, J, t, M, clock);
        g = t;
      }
    } else {
      cut_disj_unit_row(t, J, q, M, clock);
      g = q;
    }
    if (g != t) {
      for (int32_t r = 0; r <= t; ++r) std::swap(M[int64_t(r) * J + t], M[int64_t(r) * J + g]);
      std::swap(L1[size_t(t)], L1[size_t(g)]);
      std::swap(P[size_t(t)], P[size_t(g)]);
      std::swap(V1[size_t(t)], V1[size_t(g)]);
    }
  }
  out->depth1 = depth_now();
  restore();
  // Checks: dual feasibility of both vectors and their consistency.
  std::vector<double> &wout = out->w;
  std::fill(wout.begin(), wout.end(), 0.0);
  for (int32_t i = 0; i < D1; ++i)
    if (P[size_t(i)] >= 0) wout[size_t(P[size_t(i)])] = V1[size_t(i)];
  if (m > 0)
    if (int st = VNTbtran(env, in.sep, wout.data())) return end_with(-std::abs(st));
  auto infeas = [](int s, double v) { return s == 0 ? -v : s == 2 ? v : std::fabs(v); };
  double av = 0;
  for (int32_t i = 0; i <= D1; ++i) av = std::max(av, infeas(S1[L1[size_t(i)]], V1[size_t(i)]));
  for (int32_t i = 0; i <= D2; ++i) av = std::max(av, infeas(S2[L2[size_t(i)]], V2[size_t(i)]));
  if (av > kFeasTol) {
    detclock_charge(clock, work);
    return DISJ_IMPROVE_SKIP;
  }
  double err = 0;
  for (int32_t i = 0; i < D2; ++i) {
    const int32_t c = L2[size_t(i)];
    double s = -column_dot(wout.data(), c);
    if (S1[c] != 1)
      for (int32_t a = 0; a < D1; ++a)
        if (L1[size_t(a)] == c) {
          s += V1[size_t(a)];
          break;
        }
    const double e2 = std::fabs(s) < 1 ? std::fabs(V2[size_t(i)] - s) : std::fabs(V2[size_t(i)] / s - 1);
    err = std::max(err, e2);
  }
  work += uint64_t(D1) * uint64_t(D2) + 1;
  detclock_charge(clock, work);
  if (err > kFeasTol) return DISJ_IMPROVE_SKIP;
  return DISJ_IMPROVE_CUT;
}
