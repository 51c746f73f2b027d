// Centrality corrections and product balancing.
#include "barrier/bar_centrality.h"

#include <algorithm>
#include <cmath>

#include "barrier/bar_kernels.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"

namespace {

// The comparisons are strict: a bound exactly at -BAR_INF or BAR_INF counts as absent, and its
// pair is left out everywhere below.
inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// One copy is shared by all workers. The band stays 0 until the sum over all slices is known.
struct corr_args {
  double ap, ad;  // trial steps
  double lo, hi;  // band
  double mu;      // centering target
};

// The trial products of a pair kind over a slice, in one place for the
// sum and the corrections.
template <class Fn>
void for_pairs(const barwork *work, const corr_args &a, int32_t cf, int32_t ce, int32_t rf, int32_t re, Fn fn) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  const bariterate *it = work->iterate;
  const int32_t n = v->ncolsall;
  const double tau = pt->tau, *lb = v->lb, *ub = v->ub;
  for (int32_t j = cf; j < ce; ++j)
    if (finite_lb(lb[j])) fn(0, j, (pt->x[j] - lb[j] * tau + a.ap * it->dx[j]) * (pt->z[j] + a.ad * it->dz[j]));
  // The upper arrays are read only when bit 0 of boundflags is set. The step of the upper slack is
  // formed on the spot as uresid - dx + ub * dtau.
  if (v->boundflags & 1)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(ub[j]))
        fn(1, j, (pt->s[j] + a.ap * (it->uresid[j] - it->dx[j] + ub[j] * it->dtau)) * (pt->w[j] + a.ad * it->dw[j]));
  for (int32_t i = rf; i < re; ++i)
    if (v->sense[i] != 'E') fn(2, n + i, (pt->x[n + i] + a.ap * it->dx[n + i]) * (pt->z[n + i] + a.ad * it->dz[n + i]));
}

// The count is kept in a double so that it fits the result slots of a worker next to the sum.
// count and sum are overwritten, ticks is added to.
void trial_sum(const barwork *work, const corr_args &a, int32_t cf, int32_t ce, int32_t rf, int32_t re, double *count,
               double *sum, uint64_t *ticks) {
  double N = 0.0, S = 0.0;
  for_pairs(work, a, cf, ce, rf, re, [&](int, int32_t, double p) {
    N += 1.0;
    S += p;
  });
  *count = N;
  *sum = S;
  *ticks += 3 * uint64_t(std::max(ce - cf, 0)) + uint64_t(std::max(re - rf, 0)) + 1;
}

// Moves each product that lies outside the band towards it by changing the complementarity
// right-hand side and colrhs. for_pairs reads none of the entries written here, so one correction
// does not alter the products of later pairs.
void apply_range(barwork *work, const corr_args &a, int32_t cf, int32_t ce, int32_t rf, int32_t re, double *count,
                 uint64_t *ticks) {
  const barview *v = work->view;
  const barpoint *pt = work->point;
  bariterate *it = work->iterate;
  double K = 0.0;
  for_pairs(work, a, cf, ce, rf, re, [&](int kind, int32_t k, double p) {
    double delta = 0.0;
    // With a band of 0.1 to 10, a product of 0.04 gives delta 0.06, one of 13 gives -3, and one of
    // 50 gives -10 instead of -40, since a decrease is limited to hi.
    if (p < a.lo)
      delta = a.lo - p;
    else if (p > a.hi)
      delta = std::max(-a.hi, a.hi - p);
    if (delta == 0.0) return;
    const double g = kind == 0 ? pt->x[k] - v->lb[k] : (kind == 1 ? pt->s[k] : pt->x[k]);
    const double d = kind == 1 ? pt->w[k] : pt->z[k];
    double *r = kind == 1 ? &it->corrup[k] : &it->corrlo[k];
    // The second term is a floor that keeps mu / g + d + *r from falling below 0 after the update.
    // With g = 2, d = 1, mu = 0.5, *r = 0 and delta = -10, the quotient is -5 but the floor gives
    // f = -1.25.
    const double f = std::max(delta / g, -(a.mu / g + d + *r));
    *r += f;
    // The correction enters colrhs scaled by theta, with plus for an upper pair and minus for a
    // lower or row pair. A column with both bounds collects both terms.
    if (kind == 1)
      it->colrhs[k] += it->theta[k] * f;
    else
      it->colrhs[k] -= it->theta[k] * f;
    K += 1.0;
  });
  *count = K;
  *ticks += 4 * uint64_t(std::max(ce - cf, 0)) + 2 * uint64_t(std::max(re - rf, 0)) + 1;
}

void slice_of(const barblock *b, int32_t *cf, int32_t *ce, int32_t *rf, int32_t *re) {
  const barview *v = b->work->view;
  bar_slices(v->ncolsall, v->nrows, b->nthreads, b->tid, cf, ce, rf, re);
}

void trial_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  int32_t cf, ce, rf, re;
  slice_of(b, &cf, &ce, &rf, &re);
  trial_sum(b->work, *static_cast<const corr_args *>(b->args), cf, ce, rf, re, &b->result[0], &b->result[1], &b->ticks);
}

void apply_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  int32_t cf, ce, rf, re;
  slice_of(b, &cf, &ce, &rf, &re);
  apply_range(b->work, *static_cast<const corr_args *>(b->args), cf, ce, rf, re, &b->result[0], &b->ticks);
}

}  // namespace

// Two passes over all pairs: the first sums the trial products, the second corrects those outside
// a band around their mean. The second cannot start earlier, because the band depends on the sum
// of all slices. If a team run fails, its status is returned and *corrected is left unset.
int bar_centrality_correct(vntenv *env, barwork *work, int64_t *corrected, double mu_t, double alpha_p,
                           double alpha_d) {
  const barview *v = work->view;
  // The trial steps reach beyond the given ones but not past 1: a step of 0.5 becomes 0.7, and
  // from 0.75 on the result is 1.
  corr_args a{std::min(1.0, 1.2 * alpha_p + 0.1), std::min(1.0, 1.2 * alpha_d + 0.1), 0.0, 0.0, mu_t};
  const bool team = bar_on_team(work, v);
  const int32_t T = team ? work->team->nthreads : 1;
  double N = 0.0, S = 0.0;
  if (!team) {
    uint64_t ticks = 0;
    trial_sum(work, a, 0, v->ncolsall, 0, v->nrows, &N, &S, &ticks);
    env_charge(env, ticks);
  } else {
    for (int32_t k = 0; k < T; ++k) {
      work->team->blocks[k].work = work;
      // The blocks keep the address of a, so the band filled in below reaches the second job
      // without another setup.
      work->team->blocks[k].args = &a;
    }
    if (const int st = bar_team_run(env, work, trial_job)) return st;
    for (int32_t k = 0; k < T; ++k) {
      N += work->team->blocks[k].result[0];
      S += work->team->blocks[k].result[1];
    }
  }
  if (N > 0.0) {
    double mean = S / N;
    // Trial steps can cross a bound and make the sum negative. A negative mean would turn the band
    // upside down (-2 would give -0.2 to -20), so mu_t / N replaces it.
    if (mean < 0.0) mean = mu_t / N;
    a.lo = 0.1 * mean;
    a.hi = 10.0 * mean;
  }
  double K = 0.0;
  if (!team) {
    uint64_t ticks = 0;
    apply_range(work, a, 0, v->ncolsall, 0, v->nrows, &K, &ticks);
    env_charge(env, ticks);
  } else {
    if (const int st = bar_team_run(env, work, apply_job)) return st;
    for (int32_t k = 0; k < T; ++k) K += work->team->blocks[k].result[0];
  }
  *corrected = int64_t(K);
  return 0;
}

namespace {

// The scalars of one balancing pass, shared by its workers.
struct balance_args {
  double mu;   // mean product
  double I;    // dual budget
  double Ir;   // row-slack budget
  double epu;  // upper-slack budget
};

// A dual raise of a pair with distance g, dual d and residual entry r
// (up: an upper pair, whose residual moves with the raise).
inline void raise_dual(double mu, double I, double g, double &d, double &r, bool up) {
  // Written as negated comparisons so that a NaN also leaves the pair alone.
  if (!(g > 0.0) || !(g * d < 0.01 * mu)) return;
  double delta = mu / g - d;
  if (up)
    delta = r < 0.0 ? std::min(I - r, delta) : std::min(I, delta);
  else
    delta = r > 0.0 ? std::min(r + I, delta) : std::min(I, delta);
  // A raise of at most half the present value is skipped, as it would disturb the residual for
  // little gain in the product.
  if (delta > 0.5 * d) {
    d += delta;
    r += up ? delta : -delta;
  }
}

// Dual raises over columns [cf, ce) and rows [rf, re): lower pairs, upper
// pairs, then row pairs; each writes only its own column's or row's entries.
// Returns Σ|r_p| over the rows of the slice (the next budget).
double balance_duals(barwork *work, const balance_args &a, int32_t cf, int32_t ce, int32_t rf, int32_t re,
                     uint64_t *ticks) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const int32_t n = v->ncolsall;
  const bool upper = (v->boundflags & 1) && pt->s;
  double *x = pt->x, *z = pt->z, *rd = it->dresid;
  for (int32_t j = cf; j < ce; ++j)
    if (finite_lb(v->lb[j])) raise_dual(a.mu, a.I, x[j] - v->lb[j], z[j], rd[j], false);
  if (upper)
    for (int32_t j = cf; j < ce; ++j)
      if (finite_ub(v->ub[j])) raise_dual(a.mu, a.I, pt->s[j], pt->w[j], rd[j], true);
  for (int32_t i = rf; i < re; ++i)
    if (v->sense[i] != 'E') raise_dual(a.mu, a.I, x[n + i], z[n + i], rd[n + i], false);
  *ticks += 2 * uint64_t(std::max(ce - cf, 0)) + 2 * uint64_t(std::max(re - rf, 0)) + 1;
  // The dual raises do not touch presid, so its norm can be taken in the same job and saves a
  // separate pass.
  return bar_norm1(it->presid, rf, re);
}

// Row-slack raises over rows [rf, re).
void balance_slacks(barwork *work, const balance_args &a, int32_t rf, int32_t re, uint64_t *ticks) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  double *rp = work->iterate->presid;
  const int32_t n = v->ncolsall;
  for (int32_t i = rf; i < re; ++i) {
    if (v->sense[i] == 'E') continue;
    double &xs = pt->x[n + i];
    const double zi = pt->z[n + i];
    // zi is a divisor below, so it has to be positive; a product of at least 1 % of mu is left as
    // it is.
    if (!(zi > 0.0) || !(xs * zi < 0.01 * a.mu)) continue;
    // The full raise would bring the product to mu: with mu = 1, zi = 4 and xs = 0.001 it is
    // 0.249, before the budget cuts it.
    double delta = a.mu / zi - xs;
    delta = rp[i] > 0.0 ? std::min(rp[i] + a.Ir, delta) : std::min(a.Ir, delta);
    if (delta > 0.5 * xs) {
      xs += delta;
      rp[i] += v->sense[i] == 'G' ? delta : -delta;
    }
  }
  *ticks += 2 * uint64_t(std::max(re - rf, 0)) + 1;
}

// Upper-slack raises over columns [cf, ce).
void balance_upper(barwork *work, const balance_args &a, int32_t cf, int32_t ce, uint64_t *ticks) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  double *s = pt->s, *w = pt->w, *ru = work->iterate->uresid;
  for (int32_t j = cf; j < ce; ++j) {
    if (!finite_ub(v->ub[j]) || !(w[j] > 0.0) || !(s[j] * w[j] < 0.01 * a.mu)) continue;
    double delta = a.mu / w[j] - s[j];
    // A raise lowers ru[j], so a positive residual may be used up and overshot by epu. With mu =
    // 1, w = 2, s = 0.001, ru = 0.2 and epu = 0.05, the wanted 0.499 becomes 0.25, and ru ends at
    // -0.05.
    delta = ru[j] > 0.0 ? std::min(ru[j] + a.epu, delta) : std::min(a.epu, delta);
    if (delta > 0.5 * s[j]) {
      s[j] += delta;
      ru[j] -= delta;
    }
  }
  *ticks += 2 * uint64_t(std::max(ce - cf, 0)) + 1;
}

void balance_duals_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  int32_t cf, ce, rf, re;
  slice_of(b, &cf, &ce, &rf, &re);
  // The slice's share of the primal residual norm; the caller adds the shares up for the row-slack
  // budget.
  b->result[0] = balance_duals(b->work, *static_cast<const balance_args *>(b->args), cf, ce, rf, re, &b->ticks);
}

void balance_slacks_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  int32_t cf, ce, rf, re;
  slice_of(b, &cf, &ce, &rf, &re);
  balance_slacks(b->work, *static_cast<const balance_args *>(b->args), rf, re, &b->ticks);
}

void balance_upper_job(mtmember *, void *data) {
  auto *b = static_cast<barblock *>(data);
  int32_t cf, ce, rf, re;
  slice_of(b, &cf, &ce, &rf, &re);
  balance_upper(b->work, *static_cast<const balance_args *>(b->args), cf, ce, &b->ticks);
}

// Whether a loop of `size` entries runs on the team: several threads and
// at least 100 entries per thread.
bool team_loop(const barwork *work, int64_t size) {
  const int T = bar_team_threads(work);
  return T > 1 && size >= 100 * int64_t(T);
}

}  // namespace

// Lifts pairs whose product is far below the mean, in the order duals, row slacks, columns, upper
// slacks. The order matters: the later stages change residuals that the next budget is computed
// from. Each budget is a residual 1-norm divided by the number of pairs, but at least 1e-7.
void bar_balance_products(vntenv *env, barwork *work) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  // The pair count divides the mean and the budgets, so a problem without pairs has to leave here.
  if (v->npairs <= 0 || it->hsdmode != 0) return;
  const int32_t n = v->ncolsall, m = v->nrows;
  const double Np = double(v->npairs), tau = pt->tau, *lb = v->lb, *ub = v->ub;
  const bool upper = (v->boundflags & 1) && pt->s;
  double *x = pt->x, *z = pt->z, *s = pt->s, *w = pt->w;
  double *rp = it->presid, *ru = it->uresid;

  // The current mean product.
  double C = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    if (finite_lb(lb[j])) C += (x[j] - lb[j] * tau) * z[j];
    if (upper && finite_ub(ub[j])) C += s[j] * w[j];
  }
  for (int32_t i = 0; i < m; ++i)
    if (v->sense[i] != 'E') C += x[n + i] * z[n + i];
  balance_args a{C / Np, std::max(1e-7, bar_norm1(it->dresid, 0, int64_t(n) + m) / Np), 0.0, 0.0};
  const double mu = a.mu;
  env_charge(env, 3 * uint64_t(n) + 2 * uint64_t(m) + 1);
  const int T = bar_team_threads(work);
  // Set once for all jobs: the later budgets are written into the same a before the job that reads
  // them starts.
  if (work->team)
    for (int32_t k = 0; k < T; ++k) {
      work->team->blocks[k].work = work;
      work->team->blocks[k].args = &a;
    }

  // Dual raises, and the row-slack budget from the primal residuals.
  double rpsum = 0.0;
  if (team_loop(work, int64_t(n) + m)) {
    if (bar_team_run(env, work, balance_duals_job) != 0) return;
    for (int32_t k = 0; k < T; ++k) rpsum += work->team->blocks[k].result[0];
  } else {
    uint64_t ticks = 0;
    rpsum = balance_duals(work, a, 0, n, 0, m, &ticks);
    env_charge(env, ticks);
  }
  // rpsum still holds here, because presid has not changed since the dual pass took its norm.
  a.Ir = std::max(1e-7, rpsum / Np);

  // Row-slack raises.
  if (team_loop(work, m)) {
    if (bar_team_run(env, work, balance_slacks_job) != 0) return;
  } else {
    uint64_t ticks = 0;
    balance_slacks(work, a, 0, m, &ticks);
    env_charge(env, ticks);
  }

  // Column raises, always on this thread: they write the residuals of many
  // rows.
  const double eps = std::max(1e-7, bar_norm1(rp, 0, m) / Np);
  for (int32_t j = 0; j < n; ++j) {
    if (!finite_lb(lb[j])) continue;
    const double g = x[j] - lb[j];
    if (!(z[j] > 0.0) || !(g * z[j] < 0.01 * mu)) continue;
    double delta = mu / z[j] - g;
    for (int64_t q = v->matbeg[j]; q < v->matend[j]; ++q) {
      const double aij = v->matval[q], r = rp[v->matind[q]];
      // Raising x[j] by delta changes each row residual by -delta * aij. Where that shrinks the
      // residual, more room is given: with r = 3, aij = 2 and eps = 0.1 the limit is 1.6, with r =
      // -3 only 0.05. The tightest row decides.
      delta = aij * r > 0.0 ? std::min(delta, std::fabs(r) / std::fabs(aij) + eps)
                            : std::min(delta, eps / std::fabs(aij));
    }
    if (upper) delta = ru[j] > 0.0 ? std::min(ru[j] + eps, delta) : std::min(eps, delta);
    if (delta > 0.5 * g) {
      x[j] += delta;
      if (upper) ru[j] -= delta;
      // Updated at once, so that the next column is limited by the residuals as they now stand.
      for (int64_t q = v->matbeg[j]; q < v->matend[j]; ++q) rp[v->matind[q]] -= delta * v->matval[q];
    }
  }
  env_charge(env, 2 * uint64_t(n) + uint64_t(m) + uint64_t(v->nnz) + 1);

  // Upper-slack raises.
  if (upper) {
    // The column raises have just changed ru, so this budget cannot be computed together with the
    // earlier ones.
    a.epu = std::max(1e-7, bar_norm1(ru, 0, n) / Np);
    if (team_loop(work, n)) {
      if (bar_team_run(env, work, balance_upper_job) != 0) return;
    } else {
      uint64_t ticks = 0;
      balance_upper(work, a, 0, n, &ticks);
      env_charge(env, ticks);
    }
  }
}
