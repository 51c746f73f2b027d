// Normal equations of the cone barrier: the dense cone blocks of
// M = A W^2 A', its rows, its factor, the solves with refinement, and the
// search direction of the homogeneous self-dual system.
#include <algorithm>
#include <cmath>
#include <new>

#include "barrier/bar_cone.h"

void qcp_sparse::fill_rows() {
  rbeg.assign(size_t(m) + 1, 0);
  for (int64_t k = 0; k < cbeg[size_t(n)]; ++k) ++rbeg[size_t(cind[size_t(k)]) + 1];
  for (int32_t i = 0; i < m; ++i) rbeg[size_t(i) + 1] += rbeg[size_t(i)];
  rind.assign(size_t(rbeg[size_t(m)]), 0);
  rpos.assign(size_t(rbeg[size_t(m)]), 0);
  std::vector<int64_t> next(rbeg.begin(), rbeg.end() - 1);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = cbeg[size_t(j)]; k < cbeg[size_t(j) + 1]; ++k) {
      const int64_t p = next[size_t(cind[size_t(k)])]++;
      rind[size_t(p)] = j;
      rpos[size_t(p)] = k;
    }
}

void qcp_build_cone_work(const qcp_cone_blocks &b, const qcp_sparse &A, qcp_cone_work &cw) {
  const int32_t k = b.ncones();
  cw.pattern.assign(size_t(k), {});
  cw.vec.assign(size_t(k), {});
  cw.rowcones.assign(size_t(A.m), {});
  std::vector<char> mark(size_t(A.m), 0);
  for (int32_t c = 0; c < k; ++c) {
    std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    for (int64_t p = b.start[c]; p < b.start[c + 1]; ++p) {
      const int32_t j = b.mem[size_t(p)];
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) {
        const int32_t r = A.cind[size_t(e)];
        if (!mark[size_t(r)]) {
          mark[size_t(r)] = 1;
          pat.push_back(r);
        }
      }
    }
    for (int32_t r : pat) mark[size_t(r)] = 0;
    std::sort(pat.begin(), pat.end());
    cw.vec[size_t(c)].assign(pat.size(), 0.0);
    for (int32_t r : pat) cw.rowcones[size_t(r)].push_back(c);
  }
}

void qcp_cone_vectors(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s, qcp_cone_work &cw,
                      double *scratch) {
  for (int32_t c = 0; c < b.ncones(); ++c) {
    for (int64_t p = b.start[c]; p < b.start[c + 1]; ++p) {
      const int32_t j = b.mem[size_t(p)];
      for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
        scratch[A.cind[size_t(e)]] += s.w[size_t(j)] * A.cval[size_t(e)];
    }
    const std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    for (size_t t = 0; t < pat.size(); ++t) {
      cw.vec[size_t(c)][t] = scratch[pat[t]];
      scratch[pat[t]] = 0.0;
    }
  }
}

void qcp_normal_row(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s,
                    const qcp_cone_work &cw, int32_t r, double *dense_row) {
  for (int64_t k = A.rbeg[size_t(r)]; k < A.rbeg[size_t(r) + 1]; ++k) {
    const int32_t j = A.rind[size_t(k)];
    const int32_t kd = b.kind[size_t(j)];
    const double a = A.cval[size_t(A.rpos[size_t(k)])];
    double E;
    if (kd >= 0) {
      E = a * s.w[size_t(j)];
    } else {
      // The cone of member j: its eta^2 block with the head's sign flipped.
      E = a * s.eta2[size_t(b.cone[size_t(j)])] * (j == ~kd ? -1.0 : 1.0);
    }
    for (int64_t e = A.rpos[size_t(k)]; e < A.cbeg[size_t(j) + 1]; ++e) dense_row[A.cind[size_t(e)]] += A.cval[size_t(e)] * E;
  }
  for (int32_t c : cw.rowcones[size_t(r)]) {
    const std::vector<int32_t> &pat = cw.pattern[size_t(c)];
    const std::vector<double> &v = cw.vec[size_t(c)];
    const size_t p = size_t(std::lower_bound(pat.begin(), pat.end(), r) - pat.begin());
    for (size_t t = p; t < pat.size(); ++t) dense_row[pat[t]] += v[t] * v[p];
  }
}

qcp_refine_setting qcp_refine_table(int setting) {
  static const qcp_refine_setting table[] = {{1e75, 1e-12, 5}, {1e10, 1e-10, 5}, {1e8, 1e-12, 5}, {1e6, 1e-14, 5},
                                             {1e4, 1e-16, 5},  {1e8, 1e-12, 2},  {1e8, 1e-12, 10}};
  return table[std::clamp(setting, 0, 6)];
}

int qcp_factor_normal(qcp_normal_system &ns) {
  const int32_t m = ns.A->m;
  try {
    ns.L.assign(size_t(m) * size_t(m), 0.0);
    ns.D.assign(size_t(m), 0.0);
  } catch (const std::bad_alloc &) {
    return 1001;
  }
  // Upper rows of M into the lower triangle of L (symmetric), then an
  // in-place LDL' by columns.
  std::vector<double> row(size_t(m), 0.0);
  for (int32_t r = 0; r < m; ++r) {
    std::fill(row.begin() + r, row.end(), 0.0);
    qcp_normal_row(*ns.b, *ns.A, *ns.s, *ns.cw, r, row.data());
    for (int32_t i = r; i < m; ++i) ns.L[size_t(i) * size_t(m) + size_t(r)] = row[size_t(i)];
  }
  double dmax = 0.0;
  for (int32_t r = 0; r < m; ++r) dmax = std::max(dmax, std::fabs(ns.L[size_t(r) * size_t(m) + size_t(r)]));
  const double tiny = 1e-30 + 1e-14 * dmax;
  double pmin = 1e300, pmax = 0.0;
  double *L = ns.L.data();
  for (int32_t j = 0; j < m; ++j) {
    double *Lj = L + size_t(j) * size_t(m);
    double d = Lj[j];
    for (int32_t k = 0; k < j; ++k) d -= Lj[k] * Lj[k] * ns.D[size_t(k)];
    if (d <= tiny) {
      d = 1e128;  // a dependent row: its direction component vanishes
    } else {
      pmin = std::min(pmin, d);
      pmax = std::max(pmax, d);
    }
    ns.D[size_t(j)] = d;
    Lj[j] = 1.0;
    for (int32_t i = j + 1; i < m; ++i) {
      double *Li = L + size_t(i) * size_t(m);
      double v = Li[j];
      for (int32_t k = 0; k < j; ++k) v -= Li[k] * Lj[k] * ns.D[size_t(k)];
      Li[j] = v / d;
    }
  }
  ns.pivot_ratio = pmax > 0.0 ? pmax / pmin : 1.0;
  return 0;
}

namespace {

void solve_factor(const qcp_normal_system &ns, const double *rhs, double *out) {
  const int32_t m = ns.A->m;
  const double *L = ns.L.data();
  for (int32_t i = 0; i < m; ++i) {
    double v = rhs[i];
    for (int32_t k = 0; k < i; ++k) v -= L[size_t(i) * size_t(m) + size_t(k)] * out[k];
    out[i] = v;
  }
  for (int32_t i = 0; i < m; ++i) out[i] /= ns.D[size_t(i)];
  for (int32_t i = m - 1; i >= 0; --i) {
    double v = out[i];
    for (int32_t k = i + 1; k < m; ++k) v -= L[size_t(k) * size_t(m) + size_t(i)] * out[k];
    out[i] = v;
  }
}

// out (n) = A' v (m).
void mult_t(const qcp_sparse &A, const double *v, double *out) {
  for (int32_t j = 0; j < A.n; ++j) {
    double s = 0.0;
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) s += A.cval[size_t(e)] * v[A.cind[size_t(e)]];
    out[j] = s;
  }
}

// out (m) = A v (n).
void mult(const qcp_sparse &A, const double *v, double *out) {
  std::fill(out, out + A.m, 0.0);
  for (int32_t j = 0; j < A.n; ++j)
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) out[A.cind[size_t(e)]] += A.cval[size_t(e)] * v[j];
}

double norm1(const std::vector<double> &v) {
  double s = 0.0;
  for (double x : v) s += std::fabs(x);
  return s;
}

double dot(const double *u, const double *v, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

// The pieces of one candidate: W A' dy and the residual rm - A W dx~.
struct normal_ops {
  const qcp_normal_system &ns;
  std::vector<double> t1, t2, t3;
  explicit normal_ops(const qcp_normal_system &s)
      : ns(s), t1(size_t(s.A->n)), t2(size_t(s.A->n)), t3(size_t(s.A->m)) {}
  // out (n) = W A' v.
  void wat(const double *v, double *out) {
    mult_t(*ns.A, v, t1.data());
    qcp_apply_scaling(*ns.b, *ns.s, t1.data(), out);
  }
  // res (m) = rm - A W dx.
  void residual(const double *rm, const double *dx, std::vector<double> &res) {
    qcp_apply_scaling(*ns.b, *ns.s, dx, t2.data());
    mult(*ns.A, t2.data(), t3.data());
    res.resize(size_t(ns.A->m));
    for (int32_t i = 0; i < ns.A->m; ++i) res[size_t(i)] = rm[i] - t3[size_t(i)];
  }
};

}  // namespace

int qcp_solve_normal(const qcp_normal_system &ns, const double *r, const double *rm, double *dx_out, double *dy_out) {
  const size_t n = size_t(ns.A->n), m = size_t(ns.A->m);
  normal_ops ops(ns);
  std::vector<double> g(m), wr(n), dy(m), dx(n), wad(n), res(m);
  qcp_apply_scaling(*ns.b, *ns.s, r, wr.data());
  mult(*ns.A, wr.data(), g.data());
  for (size_t i = 0; i < m; ++i) g[i] += rm[i];
  solve_factor(ns, g.data(), dy.data());
  ops.wat(dy.data(), wad.data());
  for (size_t j = 0; j < n; ++j) dx_out[j] = dx[j] = wad[j] - r[j];
  std::copy(dy.begin(), dy.end(), dy_out);
  ops.residual(rm, dx.data(), res);
  double best = norm1(res);
  // Scaled correction.
  const double den = dot(wad.data(), wad.data(), n);
  const double omega = den != 0.0 ? dot(g.data(), dy.data(), m) / den : 1.0;
  std::vector<double> cdy(m), cdx(n), cres(m);
  for (size_t i = 0; i < m; ++i) cdy[i] = omega * dy[i];
  for (size_t j = 0; j < n; ++j) cdx[j] = omega * wad[j] - r[j];
  ops.residual(rm, cdx.data(), cres);
  double cur = norm1(cres);
  if (0.999 * cur < best) {
    best = cur;
    std::copy(cdy.begin(), cdy.end(), dy_out);
    std::copy(cdx.begin(), cdx.end(), dx_out);
  }
  const qcp_refine_setting set = qcp_refine_table(ns.refine);
  if (ns.pivot_ratio < set.threshold) return 0;
  // Conjugate gradients on M e = res preconditioned by the factor; M dir is
  // A W (W A' dir).
  const double target = set.target * norm1(g);
  std::vector<double> e(m), dir(m), zz(m), Md(m), wdir(n), tmp(n);
  for (int pass = 0; pass < set.passes && cur > target; ++pass) {
    const double start_res = cur;
    std::fill(e.begin(), e.end(), 0.0);
    solve_factor(ns, cres.data(), dir.data());
    double rho = dot(cres.data(), dir.data(), m), prev = 1e75;
    for (int step = 0; step < set.passes; ++step) {
      ops.wat(dir.data(), wdir.data());
      const double dd = dot(wdir.data(), wdir.data(), n);
      const double alpha = dd != 0.0 ? rho / dd : 1.0;
      if (std::fabs(alpha) > 1e5) break;
      qcp_apply_scaling(*ns.b, *ns.s, wdir.data(), tmp.data());
      mult(*ns.A, tmp.data(), Md.data());
      for (size_t i = 0; i < m; ++i) {
        cres[i] -= alpha * Md[i];
        e[i] += alpha * dir[i];
      }
      const double nr = norm1(cres);
      if ((step >= 2 && nr > 0.99 * prev) || nr <= target) break;
      prev = nr;
      if (std::fabs(rho) < 1e-75) break;
      solve_factor(ns, cres.data(), zz.data());
      const double rho2 = dot(cres.data(), zz.data(), m);
      for (size_t i = 0; i < m; ++i) dir[i] = zz[i] + (rho2 / rho) * dir[i];
      rho = rho2;
    }
    ops.wat(e.data(), wdir.data());
    for (size_t i = 0; i < m; ++i) cdy[i] += e[i];
    for (size_t j = 0; j < n; ++j) cdx[j] += wdir[j];
    ops.residual(rm, cdx.data(), cres);
    cur = norm1(cres);
    if (cur < best) {
      best = cur;
      std::copy(cdy.begin(), cdy.end(), dy_out);
      std::copy(cdx.begin(), cdx.end(), dx_out);
    }
    if (pass >= 1 && cur > 0.99 * start_res) break;
  }
  return 0;
}

int qcp_solve_direction(const qcp_normal_system &ns, const qcp_direction_input &in, qcp_direction &out) {
  const size_t n = size_t(ns.A->n), m = size_t(ns.A->m);
  const qcp_cone_blocks &b = *ns.b;
  const std::vector<double> &lam = ns.s->lambda;
  std::vector<double> h(n), r(n), dx1(n), dy1(m), v(n), vm(m), dx2(n), dy2(m), tmp(n);
  qcp_jordan_divide(b, lam.data(), in.rc, h.data());
  for (size_t j = 0; j < n; ++j) r[j] = in.rd_scaled[j] - h[j];
  if (int st = qcp_solve_normal(ns, r.data(), in.rp, dx1.data(), dy1.data())) return st;
  out.dx = dx1;
  out.dy = dy1;
  out.dtau = 0.0;
  auto cx = [&](const double *u) {
    qcp_apply_scaling(b, *ns.s, u, tmp.data());
    return dot(in.c, tmp.data(), n);
  };
  if (in.homogeneous) {
    bool form_a = in.form == 1;
    if (in.form == 0) {
      form_a = true;
      for (size_t j = 0; j < n; ++j)
        if (in.c[j] != 0.0) form_a = false;
    }
    const double by1 = dot(in.bvec, dy1.data(), m), cx1 = cx(dx1.data());
    const double top = in.rtk / in.tau + in.rgap + cx1 - by1;
    if (form_a) {
      qcp_apply_scaling(b, *ns.s, in.c, v.data());
      if (int st = qcp_solve_normal(ns, v.data(), in.bvec, dx2.data(), dy2.data())) return st;
      const double den = dot(in.bvec, dy2.data(), m) + (in.kappa / in.tau - cx(dx2.data()));
      if (std::fabs(den) < 1e-50) return 42;
      out.dtau = top / den;
      for (size_t j = 0; j < n; ++j) out.dx[j] += out.dtau * dx2[j];
      for (size_t i = 0; i < m; ++i) out.dy[i] += out.dtau * dy2[i];
    } else {
      const double g1 = 1.0 - in.gamma;
      for (size_t j = 0; j < n; ++j) v[j] = -in.rd_scaled[j] / g1 - 2.0 * lam[j];
      for (size_t i = 0; i < m; ++i) vm[i] = -in.rp[i] / g1;
      if (int st = qcp_solve_normal(ns, v.data(), vm.data(), dx2.data(), dy2.data())) return st;
      std::vector<double> p(n), s(m);
      for (size_t j = 0; j < n; ++j) p[j] = lam[j] - dx2[j];
      for (size_t i = 0; i < m; ++i) s[i] = in.y[i] - dy2[i];
      const double den = dot(in.bvec, s.data(), m) + (in.kappa - cx(p.data()));
      if (std::fabs(den) < 1e-50) return 42;
      const double theta = top / den;
      for (size_t j = 0; j < n; ++j) out.dx[j] += theta * p[j];
      for (size_t i = 0; i < m; ++i) out.dy[i] += theta * s[i];
      out.dtau = in.tau * theta;
    }
  }
  if (norm1(out.dx) > 1e50) return 42;
  out.dz.resize(n);
  for (size_t j = 0; j < n; ++j) out.dz[j] = h[j] - out.dx[j];
  out.dkappa = in.homogeneous ? (in.rtk - in.kappa * out.dtau) / in.tau : 0.0;
  return 0;
}
