// Progress measures, merit and trial complementarity of the barrier iterate.
#include "barrier/bar_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// Complementarity of the point x + ap·dx, z + ad·dz (s, w likewise) over the
// lower pairs, the rows and the upper pairs; `taul` is the τ that scales
// the lower bounds. With null directions the current point's sum.
double pair_sum(const barview *v, const barpoint *pt, const bariterate *it, double taul, double ap, double ad,
                detclock *clock) {
  const int32_t n = v->ncolsall, m = v->nrows;
  const double *x = pt->x, *z = pt->z, *lb = v->lb;
  const double *dx = it ? it->dx : nullptr, *dz = it ? it->dz : nullptr;
  auto px = [&](int64_t k) { return dx ? x[k] + ap * dx[k] : x[k]; };
  auto pz = [&](int64_t k) { return dz ? z[k] + ad * dz[k] : z[k]; };
  double c = 0.0;
  if (v->boundflags & 2) {
    for (int32_t j = 0; j < n; ++j)
      if (finite_lb(lb[j])) c += (px(j) - lb[j] * taul) * pz(j);
  } else {
    for (int32_t j = 0; j < n; ++j) c += px(j) * pz(j);
  }
  for (int32_t i = 0; i < m; ++i) c += px(int64_t(n) + i) * pz(int64_t(n) + i);
  uint64_t work = uint64_t(n) + uint64_t(m) + 1;
  if ((v->boundflags & 1) && pt->s && pt->w) {
    if (!dx) {
      for (int32_t j = 0; j < n; ++j) c += pt->s[j] * pt->w[j];
    } else {
      // The upper-slack direction is r_u - dx + u·dτ.
      const double *ub = v->ub, *ru = it->uresid, *dw = it->dw;
      for (int32_t j = 0; j < n; ++j)
        if (finite_ub(ub[j])) {
          const double ds = (ru ? ru[j] : 0.0) - dx[j] + ub[j] * it->dtau;
          c += (pt->s[j] + ap * ds) * (pt->w[j] + ad * dw[j]);
        }
    }
    work += uint64_t(n);
  }
  detclock_charge(clock, work);
  return c;
}

}  // namespace

void bar_measure_iterate(vntenv *env, barwork *work, int64_t k) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  detclock *clock = env_clock(env);
  const int32_t n = v->ncolsall, m = v->nrows;
  const double tau = pt->tau, sg = double(v->objsen);
  const double *x = pt->x, *y = pt->y, *z = pt->z, *lb = v->lb, *ub = v->ub;
  double pc = 0.0, db = 0.0;
  for (int32_t j = 0; j < n; ++j) pc += v->obj[j] * x[j];
  for (int32_t i = 0; i < m; ++i) db += v->rhs[i] * y[i];
  uint64_t ticks = uint64_t(n) + uint64_t(m) + 1;
  if ((v->boundflags & 1) && pt->w) {
    for (int32_t j = 0; j < n; ++j)
      if (finite_ub(ub[j])) db -= ub[j] * pt->w[j];
    ticks += uint64_t(n);
  }
  if (v->boundflags & 2) {
    for (int32_t j = 0; j < n; ++j)
      if (finite_lb(lb[j])) db += lb[j] * z[j];
    ticks += uint64_t(n);
  }
  pc /= tau;
  db /= tau;
  if (v->qdiag) {
    double sq = 0.0;
    for (int32_t j = 0; j < n; ++j) sq += v->qdiag[j] * x[j] * x[j];
    db -= 0.5 * sg * sq / (tau * tau);
    pc += 0.5 * sq / (tau * tau);
    ticks += uint64_t(n);
  }
  detclock_charge(clock, ticks);
  double c = pair_sum(v, pt, nullptr, tau, 0.0, 0.0, clock);
  if (it->hsdmode != 0) c += tau * pt->kappa;
  pt->complsum = c;
  pt->pobj = pc;
  pt->dobj = sg * db;
  pt->gap = sg * pc - db;
  pt->itn = k;

  const double rp = (pt->pinf + pt->uinf) / (pt->xnorm + 1.0);
  if (rp < 1e-8 || (pt->pinfmax < 1e-6 && pt->uinfmax < 1e-6)) {
    pt->pstatus = 2;
    it->pfeasseen = 1;
  } else {
    pt->pstatus = 1;
  }
  const double rd = pt->dinf / (pt->ynorm + 1.0 + pt->znorm);
  if (rd < 1e-8 || pt->dinfmax < 1e-6) {
    pt->dstatus = 2;
    it->dfeasseen = 1;
  } else {
    pt->dstatus = 1;
  }
  // Progress: each relative infeasibility dropped by more than a factor
  // 1.5 or was already below 1e-8, and at least one of them dropped.
  const double rp0 = pt->relpinf, rd0 = pt->reldinf;
  const double bp = std::max(1.5 * rp, 1e-8), bd = std::max(1.5 * rd, 1e-8);
  pt->progress = ((rp0 > bp && (rd0 > bd || rd0 < 1e-8)) || (rp0 < 1e-8 && rd0 > bd)) ? 1 : 0;
  pt->relpinf = rp;
  pt->reldinf = rd;
}

void bar_set_merit_norms(const barpoint *pt, bariterate *it) {
  const double tau = pt->tau;
  it->nrmpinf = std::max(1.0, (pt->pinf + pt->uinf) * tau);
  it->nrmdinf = std::max(1.0, pt->dinf * tau);
  it->nrmcompl = std::max(1.0, pt->complsum);
  it->nrmgap = std::max(1.0, std::fabs(pt->gap * tau + pt->kappa));
}

double bar_merit(const barpoint *pt, const bariterate *it) {
  const double tau = pt->tau;
  // The normalisers are at least 1 once set; a record whose normalisers
  // were never set (0) divides by 1 rather than giving 0/0.
  auto norm = [](double N) { return N >= 1.0 ? N : 1.0; };
  const double t[4] = {std::fabs(pt->gap * tau + pt->kappa) / norm(it->nrmgap), pt->complsum / norm(it->nrmcompl),
                       pt->dinf * tau / norm(it->nrmdinf), (pt->pinf + pt->uinf) * tau / norm(it->nrmpinf)};
  // A NaN term makes the merit NaN (std::max would drop it).
  double m = t[0];
  for (double q : t) {
    if (std::isnan(q)) return q;
    if (q > m) m = q;
  }
  return m;
}

bar_target_tightening::bar_target_tightening(vntenv *env, double factor) : env(env), saved(env->bartargetfactor) {
  env->bartargetfactor *= factor;
}

bar_target_tightening::~bar_target_tightening() { env->bartargetfactor = saved; }

void bar_residual_targets(vntenv *env, const barwork *work, double *primal, double *dual) {
  // Half of each tolerance: the postsolve of presolve's reductions can
  // spread a residual over the rows and columns it restores.
  const double share = 0.5 * env->bartargetfactor;
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const lpdata *d = work->lp->lpdata;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double tau = pt->tau, rel = env->bar->BAREPCOMP;
  const double tp = share * env->gen->EPRHS, td = share * env->gen->EPOPT;
  const bool upper = (v->boundflags & 1) && it->uresid;
  // Scaled rows are the user's divided by r, columns by c: a row residual
  // times r, an upper residual divided by c, a column's dual residual times c
  // and a row dual's divided by r are the user's. The size of a row's terms
  // bounds how closely its activity can be met (the barrier's relative
  // tolerance of them).
  std::vector<double> terms(size_t(m), 0.0);
  for (int32_t j = 0; j < n; ++j) {
    const double xj = std::fabs(pt->x[j]);
    if (xj == 0.0) continue;
    for (int64_t q = v->matbeg[j]; q < v->matbeg[j] + v->matcnt[j]; ++q)
      terms[size_t(v->matind[q])] += std::fabs(v->matval[q]) * xj;
  }
  double P = 0.0, D = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    const double r = qry_rowfac(d, i);
    const double target = tp * std::max(1.0, std::fabs(v->rhs[i]) * r) + rel * terms[size_t(i)] * r / tau;
    P = std::max(P, std::fabs(it->presid[i]) * r / tau / target);
    D = std::max(D, std::fabs(it->dresid[int64_t(n) + i]) / (r * tau * td));
  }
  for (int32_t j = 0; j < n; ++j) {
    const double c = qry_colfac(d, j);
    D = std::max(D, std::fabs(it->dresid[j]) * c / (tau * td * std::max(1.0, std::fabs(v->obj[j]) * c)));
    if (upper && v->ub[j] < BAR_INF) {
      const double target = tp * std::max(1.0, std::fabs(v->ub[j]) / c) + rel * std::fabs(pt->x[j]) / (c * tau);
      P = std::max(P, std::fabs(it->uresid[j]) / (c * tau) / target);
    }
  }
  *primal = P;
  *dual = D;
  env_charge(env, uint64_t(v->nnz) + 3 * (uint64_t(n) + uint64_t(m)) + 1);
}

int bar_measures_nan(const barpoint *pt) {
  const double f[] = {pt->pinf, pt->pinfmax, pt->uinf,     pt->uinfmax, pt->dinf,  pt->dinfmax, pt->pobj,
                      pt->dobj, pt->gap,     pt->complsum, pt->tau,     pt->kappa, pt->relpinf, pt->reldinf};
  for (double q : f)
    if (std::isnan(q)) return 1;
  return 0;
}

double bar_trial_complementarity(barwork *work, detclock *clock, double ap, double ad) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const bool hsd = it->hsdmode != 0;
  if (ap == 0.0 && ad == 0.0) {
    double c = pair_sum(v, pt, nullptr, pt->tau, 0.0, 0.0, clock);
    if (hsd) c += pt->tau * pt->kappa;
    return c;
  }
  const double taut = hsd ? pt->tau + it->alphap * it->dtau : 1.0;
  double c = pair_sum(v, pt, it, taut, ap, ad, clock);
  if (hsd) c += (pt->kappa + it->alphad * it->dkappa) * taut;
  return c;
}
