// Block kernels of the cone barrier: Nesterov-Todd scaling and its update,
// Jordan product and division, step to the cone boundary, neighbourhood cut.
#include "barrier/bar_cone.h"

#include <algorithm>
#include <cmath>

#include "barrier/bar_work.h"

namespace {

// Carries out the arithmetic of a cone iteration block by block: nonnegative entries one at a
// time, cone members through the index list mem. The state carried between calls is the scaling
// record, which qcp_scaling_identity fills and qcp_update_scaling moves on. A direction in scaled
// terms is limited against lambda by qcp_max_step, shortened by qcp_neighbourhood_cut, and the
// points lambda + alpha dx and lambda + alpha dz then go into qcp_update_scaling. Anything that
// needs the old W, such as turning dx back into a change of x, must run before that update.
constexpr double SQRT2 = 1.4142135623730951;

// v'J u over the members of cone c (head positive, the rest negative).
double jdot(const qcp_cone_blocks &b, int32_t c, const double *v, const double *u) {
  const int64_t s = b.start[c], e = b.start[c + 1];
  double r = v[b.mem[s]] * u[b.mem[s]];
  for (int64_t k = s + 1; k < e; ++k) r -= v[b.mem[k]] * u[b.mem[k]];
  return r;
}

// The cone part of out = W v with the given cone data.
void scale_cone(const qcp_cone_blocks &b, int32_t c, const double *w, double f, double q, const double *v,
                double *out) {
  const int64_t s0 = b.start[c], e = b.start[c + 1];
  const int32_t h = b.mem[s0];
  double s = 0.0;
  for (int64_t k = s0; k < e; ++k) s += w[b.mem[k]] * v[b.mem[k]];
  // W is a multiple of the identity plus a rank-one term, so one inner product serves the whole
  // cone and no matrix is formed. With the identity data f = w_h = sqrt 2, q = 4 and v = (1, 0), g
  // is 0.7071 and the head comes out as 2.8284 · 0.7071 - 1 = 1.
  const double g = (f * v[h] + s) / q;
  out[h] = (f + w[h]) * g - v[h] * f / SQRT2;
  for (int64_t k = s0 + 1; k < e; ++k) {
    const int32_t i = b.mem[k];
    out[i] = v[i] * f / SQRT2 + w[i] * g;
  }
}

}  // namespace

void qcp_cone_blocks::add_cone(const std::vector<int32_t> &cols) {
  // Needs n and kind to be sized beforehand; the resize only has an effect for the first cone.
  cone.resize(size_t(n), -1);
  for (int32_t j : cols) {
    mem.push_back(j);
    // The complement is negative even for head 0 (~0 = -1), so the sign alone tells a member from
    // a nonnegative entry, and ~kind[j] == j picks out the head.
    kind[size_t(j)] = ~cols[0];
    // ncones() is still the new cone's index here, because start grows only after the loop.
    cone[size_t(j)] = ncones();
  }
  start.push_back(int64_t(mem.size()));
}

void qcp_scaling_identity(const qcp_cone_blocks &b, qcp_cone_scaling &s) {
  const int32_t k = b.ncones();
  s.lambda.assign(size_t(b.n), 1.0);
  s.w.assign(size_t(b.n), 1.0);
  s.eta2.assign(size_t(k), 1.0);
  s.f.assign(size_t(k), SQRT2);
  s.q.assign(size_t(k), 4.0);
  for (int32_t c = 0; c < k; ++c) {
    for (int64_t p = b.start[c]; p < b.start[c + 1]; ++p) s.lambda[size_t(b.mem[p])] = s.w[size_t(b.mem[p])] = 0.0;
    const int32_t h = b.mem[b.start[c]];
    s.lambda[size_t(h)] = s.w[size_t(h)] = SQRT2;
  }
}

void qcp_apply_scaling(const qcp_cone_blocks &b, const qcp_cone_scaling &s, const double *v, double *out) {
  for (int32_t j = 0; j < b.n; ++j)
    if (b.kind[size_t(j)] >= 0) out[j] = std::sqrt(s.w[size_t(j)]) * v[j];
  for (int32_t c = 0; c < b.ncones(); ++c) scale_cone(b, c, s.w.data(), s.f[size_t(c)], s.q[size_t(c)], v, out);
}

void qcp_apply_scaling_inverse(const qcp_cone_blocks &b, const qcp_cone_scaling &s, const double *v, double *out) {
  for (int32_t j = 0; j < b.n; ++j)
    if (b.kind[size_t(j)] >= 0) out[j] = v[j] / std::sqrt(s.w[size_t(j)]);
  for (int32_t c = 0; c < b.ncones(); ++c) {
    const int64_t s0 = b.start[c], e = b.start[c + 1];
    const int32_t h = b.mem[s0];
    const double f = s.f[size_t(c)], q = s.q[size_t(c)], eta2 = s.eta2[size_t(c)];
    // The inverse is W with the signs of the tail flipped and divided by eta^2, hence the
    // J-product here and the minus sign on the tail below; f / sqrt 2 is eta.
    const double ee = jdot(b, c, s.w.data(), v);
    const double g = (f * v[h] + ee) / (q * eta2);
    out[h] = (f + s.w[size_t(h)]) * g - v[h] / (f / SQRT2);
    for (int64_t k = s0 + 1; k < e; ++k) {
      const int32_t i = b.mem[k];
      out[i] = v[i] / (f / SQRT2) - s.w[size_t(i)] * g;
    }
  }
}

// Builds each block's scaling relative to the old one and composes the two, so the unscaled x and
// z are not needed. Passing the raw x and z with an identity scaling gives their scaling from
// scratch, as the restart does. After an error return lambda and the data of earlier cones may
// already be overwritten, so s must not be used further.
int qcp_update_scaling(const qcp_cone_blocks &b, qcp_cone_scaling &s, const double *xt, const double *zt) {
  const size_t n = size_t(b.n);
  std::vector<double> neww(s.w), t(n), u(n);
  for (size_t j = 0; j < n; ++j)
    if (b.kind[j] >= 0) {
      // x = sqrt(w) xt and z = zt / sqrt(w), so x/z is w xt/zt: w = 4, xt = 3, zt = 12 give w = 1
      // and lambda = 6. zt must be positive.
      neww[j] = s.w[j] * xt[j] / zt[j];
      s.lambda[j] = std::sqrt(xt[j] * zt[j]);
    }
  for (int32_t c = 0; c < b.ncones(); ++c) {
    const int64_t s0 = b.start[c], e = b.start[c + 1];
    const int32_t h = b.mem[s0];
    const double a = jdot(b, c, xt, xt), bb = jdot(b, c, zt, zt);
    // Both square roots and the ratio below need points strictly inside the cone; a point on the
    // boundary is refused too.
    if (a <= 0.0 || bb <= 0.0) return BAR_NUMERICAL_TROUBLE;
    const double r = std::sqrt(a / bb);
    const double eta2 = s.eta2[size_t(c)] * r;
    double d = std::sqrt(a * bb);
    for (int64_t k = s0; k < e; ++k) {
      const size_t j = size_t(b.mem[k]);
      t[j] = r * zt[j];
      d += xt[j] * zt[j];
    }
    if (d <= 0.0) return BAR_NUMERICAL_TROUBLE;
    const double sd = std::sqrt(d);
    // u is the scaling vector of the step itself, with u'Ju = 2r. From the identity scaling, xt =
    // zt = (5, 3) give r = 1, d = 50, u = (sqrt 2, 0) and lambda = (5, 3).
    u[size_t(h)] = (xt[h] + t[size_t(h)]) / sd;
    t[size_t(h)] = xt[h] - t[size_t(h)];
    for (int64_t k = s0 + 1; k < e; ++k) {
      const size_t i = size_t(b.mem[k]);
      // t still holds r zt here; u must be taken before t turns into the sum.
      u[i] = (xt[i] - t[i]) / sd;
      t[i] = xt[i] + t[i];
    }
    const double f = s.f[size_t(c)], q = s.q[size_t(c)];
    // The old W applied to u gives the new w. It goes into neww because the old w is still read
    // for p and lambda below.
    scale_cone(b, c, s.w.data(), f, q, u.data(), neww.data());
    const double nq = SQRT2 * (neww[size_t(h)] + std::sqrt(2.0 * eta2));
    if (nq == 0.0 || eta2 * nq == 0.0) return BAR_NUMERICAL_TROUBLE;
    double p = 0.0;
    for (int64_t k = s0; k < e; ++k) p += s.w[size_t(b.mem[k])] * t[size_t(b.mem[k])];
    p /= nq;
    const double ee = 2.0 * std::sqrt(r);
    t[size_t(h)] = (t[size_t(h)] - u[size_t(h)] * p) / ee;
    s.lambda[size_t(h)] = sd / SQRT2;
    for (int64_t k = s0 + 1; k < e; ++k) {
      const size_t i = size_t(b.mem[k]);
      // Uses the old q and the head of t as already rescaled above, so the head must be done
      // before this loop and s.q replaced only after it.
      s.lambda[i] = (t[i] - u[i] * p) / ee + s.w[i] * (SQRT2 * t[size_t(h)] + p) / q;
    }
    s.f[size_t(c)] = std::sqrt(2.0 * eta2);
    s.q[size_t(c)] = nq;
    s.eta2[size_t(c)] = eta2;
  }
  s.w = std::move(neww);
  return 0;
}

void qcp_jordan_product(const qcp_cone_blocks &b, const double *u, const double *v, double *out) {
  // Also fills the cone positions, which the loop below overwrites; out must therefore not alias u
  // or v, whose cone members are read again there. For one cone, (2, 1) o (3, 4) = (10, 11).
  for (int32_t j = 0; j < b.n; ++j) out[j] = u[j] * v[j];
  for (int32_t c = 0; c < b.ncones(); ++c) {
    const int64_t s0 = b.start[c], e = b.start[c + 1];
    const int32_t h = b.mem[s0];
    double sum = 0.0;
    for (int64_t k = s0; k < e; ++k) sum += u[b.mem[k]] * v[b.mem[k]];
    for (int64_t k = s0 + 1; k < e; ++k) {
      const int32_t i = b.mem[k];
      out[i] = u[h] * v[i] + v[h] * u[i];
    }
    out[h] = sum;
  }
}

void qcp_jordan_divide(const qcp_cone_blocks &b, const double *lambda, const double *r, double *out) {
  for (int32_t j = 0; j < b.n; ++j)
    if (b.kind[size_t(j)] >= 0) out[j] = r[j] / lambda[j];
  for (int32_t c = 0; c < b.ncones(); ++c) {
    const int64_t s0 = b.start[c], e = b.start[c + 1];
    const int32_t h = b.mem[s0];
    // The floor keeps the divisions finite when lambda lies on the cone's boundary. Dividing (10,
    // 11) by (2, 1) has D = 3 and s = 11 and gives back (3, 4).
    const double D = std::max(1e-30, jdot(b, c, lambda, lambda));
    double s = 0.0;
    for (int64_t k = s0 + 1; k < e; ++k) s += lambda[b.mem[k]] * r[b.mem[k]];
    for (int64_t k = s0 + 1; k < e; ++k) {
      const int32_t i = b.mem[k];
      out[i] = ((r[i] * D + s * lambda[i]) / lambda[h] - r[h] * lambda[i]) / D;
    }
    out[h] = (lambda[h] * r[h] - s) / D;
  }
}

double qcp_cone_step(double u, double w, double o) {
  (void)u;
  // The J-norm along the direction divided by its value u at the start, hence 1 at t = 0; the step
  // ends at its first positive root. For w = -3, o = 2 the roots are 0.5 and 1, and the result is
  // just under 0.5.
  auto val = [&](double t) { return 1.0 + w * t + o * t * t; };
  const double D = w * w - 4.0 * o;
  double t;
  if (D < 0.0)
    t = 1.2;
  else if (std::fabs(w) * 1e-10 >= std::fabs(o))
    t = w < -1e-13 ? -1.0 / w : 1.2;
  else if (w < 0.0 || o < 0.0)
    t = (-w - std::sqrt(D)) / (2.0 * o);
  else
    t = 1.2;
  // Stays a hair short of the root, since round-off at the root itself could give a negative
  // value; the loop below shrinks further if it still does.
  t = std::min(1.2, 0.9999999999 * t);
  while (val(t) < 0.0) {
    if (t < 1e-10) {
      const double v = 1.0 + w * 1e-30 + o * 1e-60;
      if (v < 0.0) return 0.0;
      if (v == 0.0) return 0.5e-30;
      // For a boundary extremely close to the start, the step is found from below by doubling,
      // which stops within a factor of two of the sign change.
      t = 1e-30;
      while (t < 2.0 && val(2.0 * t) > 0.0) t *= 2.0;
      return t;
    }
    t *= 0.8;
  }
  return t;
}

double qcp_max_step(const qcp_cone_blocks &b, const double *lambda, const double *dx, const double *dz, double tau,
                    double dtau, double kappa, double dkappa) {
  double alpha = 1.2;
  auto lin = [&](double l, double d) {
    // Only ever lowers alpha, and only when the current one would make the entry negative; with l
    // >= 0 this implies d < 0, so the division is defined. For l = 1, d = -2 the step 1.2 drops to
    // 0.5.
    if (alpha * d + l < 0.0) alpha = -l / d;
  };
  for (int32_t j = 0; j < b.n; ++j)
    if (b.kind[size_t(j)] >= 0) {
      lin(lambda[j], dx[j]);
      lin(lambda[j], dz[j]);
    }
  lin(tau, dtau);
  lin(kappa, dkappa);
  for (int32_t c = 0; c < b.ncones(); ++c) {
    // The head stays nonnegative: the quadratic below cannot see a step
    // through the cone's apex into the negative nappe when the direction's
    // members vanish (its discriminant, zero then, may round below 0).
    const int32_t h = b.mem[b.start[c]];
    lin(lambda[h], dx[h]);
    lin(lambda[h], dz[h]);
    // Must be positive: lambda has to lie strictly inside the cone, as the division below relies
    // on it.
    const double u = jdot(b, c, lambda, lambda);
    for (const double *d : {dx, dz}) {
      const double w = 2.0 * jdot(b, c, lambda, d) / u, o = jdot(b, c, d, d) / u;
      alpha = std::min(alpha, qcp_cone_step(u, w, o));
    }
  }
  return alpha;
}

double qcp_neighbourhood_cut(const qcp_cone_blocks &b, const double *lambda, const double *dx, const double *dz,
                             double tau, double dtau, double kappa, double dkappa, double beta, double nu,
                             double alpha) {
  double L = 0.0, T = 0.0, P = 0.0;
  for (int32_t j = 0; j < b.n; ++j) {
    L += lambda[j] * lambda[j];
    T += lambda[j] * (dx[j] + dz[j]);
    P += dx[j] * dz[j];
  }
  // Coefficients of beta times the mean complementarity as a quadratic in the step, so M(alpha)
  // costs no pass over the vectors when alpha changes.
  const double m0 = beta * (tau * kappa + L) / nu, m1 = beta * (tau * dkappa + kappa * dtau + T) / nu,
               m2 = beta * (dtau * dkappa + P) / nu;
  auto M = [&](double a) { return m0 + m1 * a + m2 * a * a; };
  double cut = 0.999;
  // One budget of cuts for all blocks together. The factor itself falls (0.999, 0.994, 0.989,
  // ...), so 45 cuts leave about 0.7 % of the step; once they are spent, alpha is returned as it
  // stands.
  int left = 45;
  auto shrink_until = [&](auto ok) {
    while (left > 0 && !ok()) {
      alpha *= cut;
      cut *= 0.995;
      --left;
    }
  };
  for (int32_t j = 0; j < b.n && left > 0; ++j)
    if (b.kind[size_t(j)] >= 0)
      shrink_until([&] { return (lambda[j] + alpha * dx[j]) * (lambda[j] + alpha * dz[j]) > M(alpha); });
  for (int32_t c = 0; c < b.ncones() && left > 0; ++c) {
    shrink_until([&] {
      const double a = alpha, ll = jdot(b, c, lambda, lambda);
      const double X = ll + 2.0 * a * jdot(b, c, lambda, dx) + a * a * jdot(b, c, dx, dx);
      const double Z = ll + 2.0 * a * jdot(b, c, lambda, dz) + a * a * jdot(b, c, dz, dz);
      const double m = M(a);
      // The cone counterpart of a product test: sqrt(X Z) plays the part of x z, compared in
      // squares. X and Z are tested separately because two negative values would also give a
      // positive product.
      return X > 0.0 && Z > 0.0 && X * Z > m * m;
    });
  }
  shrink_until([&] { return (tau + alpha * dtau) * (kappa + alpha * dkappa) > M(alpha); });
  return alpha;
}
