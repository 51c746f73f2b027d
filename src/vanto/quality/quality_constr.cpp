// Quality measures of quadratic and indicator constraints: the slacks of the
// quadratic constraints with their sense violations, the residual
// rhs - s - a'x - x'Qx of each against its slack, and the violation of the
// indicator constraints that are active at the point. The constraints are
// read through the hooks their stores install (quality_constr.h).
#include <atomic>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "presolve/pre_values.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "quality/quality_constr.h"
#include "quality/quality_util.h"
#include "vanto/vanto.h"

namespace {

// The stores register their tables here. Only the pointer is kept, so a table must outlive its
// use; while a pointer is null the counts below are zero.
std::atomic<const qualityqchooks *> g_qc{nullptr};
std::atomic<const qualityindhooks *> g_ind{nullptr};
std::atomic<const qualitycrushhooks *> g_crush{nullptr};

// Activity a'x + x'Qx of a quadratic constraint, in extended precision.
long double qc_activity(const qconstrview &c, const double *x) {
  long double a = 0.0L;
  for (int32_t k = 0; k < c.cnt; ++k) a += static_cast<long double>(c.val[k]) * x[c.ind[k]];
  // Each listed entry counts once, with no doubling of off-diagonal ones: the value 3 at row 0,
  // column 1 with x = (2, 5) adds 30. The casts keep the whole product in extended precision.
  for (int64_t k = 0; k < c.qcnt; ++k)
    a += static_cast<long double>(c.qval[k]) * x[c.qrow[k]] * static_cast<long double>(x[c.qcol[k]]);
  return a;
}

// The slacks of every quadratic constraint: of the point x, or (x null, not
// a MIP) at the current solution; xv holds the values measured.
int qc_slacks(vntenv *env, vntlp *lp, const qualityqchooks *h, int32_t k, const double *x,
              const std::vector<double> &xv, std::vector<double> &s) {
  s.assign(size_t(k), 0.0);
  // Only this branch returns slacks that belong to the solution itself. For a given point or a MIP
  // they are recomputed from the activity, and a residual taken against them then shows little
  // more than the rounding of s to double.
  if (!x && !prob_is_mip(lp)) return h->slacks_at_solution(env, lp, s.data(), k);
  uint64_t work = 0;
  for (int32_t q = 0; q < k; ++q) {
    qconstrview c;
    if (!h->view(lp, q, &c)) return VNTERR_INDEX_RANGE;
    s[size_t(q)] = static_cast<double>(static_cast<long double>(c.rhs) - qc_activity(c, xv.data()));
    work += 2 * uint64_t(c.cnt) + 3 * uint64_t(c.qcnt) + 1;
  }
  env_charge(env, work);
  return 0;
}

}  // namespace

void quality_install_qc_hooks(const qualityqchooks *h) { g_qc.store(h); }
void quality_install_ind_hooks(const qualityindhooks *h) { g_ind.store(h); }
void quality_install_crush_hooks(const qualitycrushhooks *h) { g_crush.store(h); }
// Without an installed table the marks stay as the caller set them.
void quality_mark_recomputed(const vntlp *lp, char *mark, int32_t n) {
  if (const qualitycrushhooks *h = g_crush.load()) h->mark_recomputed(lp, mark, n);
}

// A missing table counts as no constraints, which is why the functions below test the count before
// they use the table.
int32_t quality_qc_count(const vntenv *env, const vntlp *lp) {
  const qualityqchooks *h = g_qc.load();
  return h && lp->qc ? h->count(env, lp) : 0;
}

int32_t quality_ind_count(const vntlp *lp) {
  const qualityindhooks *h = g_ind.load();
  return h ? h->count(lp) : 0;
}

int quality_qc_slack(vntenv *env, vntlp *lp, const double *x, qtriple *abss, qtriple *viol) {
  *abss = qtriple{};
  *viol = qtriple{};
  const qualityqchooks *h = g_qc.load();
  const int32_t k = quality_qc_count(env, lp);
  // Returning before the values are fetched lets a problem without quadratic constraints succeed
  // even when it has no solution.
  if (k == 0) return 0;
  std::vector<double> xv, s;
  if (int st = qual_fetch_x(env, lp, x, xv)) return st;
  if (int st = qc_slacks(env, lp, h, k, x, xv, s)) return st;
  for (int32_t q = 0; q < k; ++q) {
    qconstrview c;
    if (!h->view(lp, q, &c)) return VNTERR_INDEX_RANGE;
    const double sq = s[size_t(q)];
    abss->offer(std::fabs(sq), q);
    // The slack is rhs - activity, so a 'G' constraint is violated by a positive slack and the
    // others by a negative one. For 'L' with rhs 4 and activity 6 the slack is -2 and the
    // violation 2; satisfied constraints give values that offer drops.
    viol->offer(c.sense == 'G' ? sq : -sq, q);
  }
  env_charge(env, 2 * uint64_t(k) + 1);
  return 0;
}

// Unlike its neighbours this function reads x directly, so null does not stand for the current
// solution here.
int quality_qc_point_violation(vntenv *env, vntlp *lp, const double *x, double *worst, int32_t *where) {
  *worst = 0.0;
  *where = -1;
  const qualityqchooks *h = g_qc.load();
  const int32_t k = quality_qc_count(env, lp);
  uint64_t work = uint64_t(k) + 1;
  for (int32_t q = 0; q < k; ++q) {
    qconstrview c;
    if (!h->view(lp, q, &c)) return VNTERR_INDEX_RANGE;
    // Terms are sized one by one, so large terms that cancel still count. For 'L' with rhs 100,
    // activity 101 and a largest term of 200, the violation is 1 / 200 = 0.005.
    double size = std::fmax(1.0, std::fabs(c.rhs));
    for (int32_t p = 0; p < c.cnt; ++p) size = std::fmax(size, std::fabs(c.val[p] * x[c.ind[p]]));
    for (int64_t p = 0; p < c.qcnt; ++p) size = std::fmax(size, std::fabs(c.qval[p] * x[c.qrow[p]] * x[c.qcol[p]]));
    const double a = static_cast<double>(qc_activity(c, x));
    const double v = (c.sense == 'G' ? c.rhs - a : a - c.rhs) / size;
    // NaN fails every comparison, so it needs its own test or a broken point would pass as
    // feasible. Once the worst value is infinite, no finite violation can replace it.
    if (std::isnan(v) || v > *worst) {
      *worst = std::isnan(v) ? INFINITY : v;
      *where = q;
    }
    work += 3 * uint64_t(c.cnt) + 5 * uint64_t(c.qcnt);
  }
  env_charge(env, work);
  return 0;
}

const char *quality_qc_name(vntenv *env, vntlp *lp, int32_t q) {
  const qualityqchooks *h = g_qc.load();
  return h ? h->name(env, lp, q) : "";
}

int quality_qc_residual(vntenv *env, vntlp *lp, const double *x, qtriple *res) {
  *res = qtriple{};
  // The problem pointer is resolved and completed before the count, because the count and the
  // views read through lp.
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  const qualityqchooks *h = g_qc.load();
  const int32_t k = quality_qc_count(env, lp);
  if (k == 0) return 0;
  std::vector<double> xv, s;
  if (int st = qual_fetch_x(env, lp, x, xv)) return st;
  if (int st = qc_slacks(env, lp, h, k, x, xv, s)) return st;
  uint64_t work = 4 * uint64_t(k) + 2;
  for (int32_t q = 0; q < k; ++q) {
    qconstrview c;
    if (!h->view(lp, q, &c)) return VNTERR_INDEX_RANGE;
    const long double rho = static_cast<long double>(c.rhs) - s[size_t(q)] - qc_activity(c, xv.data());
    res->offer(static_cast<double>(std::fabs(rho)), q);
    work += 3 * uint64_t(c.cnt) + 5 * uint64_t(c.qcnt) + 2;
  }
  env_charge(env, work);
  return 0;
}

int quality_indicator_infeas(vntenv *env, vntlp *lp, const double *x, qtriple *viol) {
  *viol = qtriple{};
  const qualityindhooks *h = g_ind.load();
  const int32_t k = quality_ind_count(lp);
  if (k == 0) return 0;
  std::vector<double> xv;
  if (int st = qual_fetch_x(env, lp, x, xv)) return st;
  const double eps = param_get_dblval(env, VNT_PARAM_EPRHS);
  uint64_t work = uint64_t(k) + 1;
  for (int32_t i = 0; i < k; ++i) {
    qconstrview c;
    if (!h->view(lp, i, &c)) return VNTERR_INDEX_RANGE;
    // A negative column reads as a binary at 0, which leaves a plain indicator off and a
    // complemented one on.
    const double z = c.col >= 0 ? xv[size_t(c.col)] : 0.0;
    long double a = 0.0L;
    for (int32_t p = 0; p < c.cnt; ++p) a += static_cast<long double>(c.val[p]) * xv[size_t(c.ind[p])];
    const double t = static_cast<double>(static_cast<long double>(c.rhs) - a);
    work += 2 * uint64_t(c.cnt);
    double v = 0.0;
    // The two tests overlap on purpose of range: at z = 0.5 both on and off hold, so a fractional
    // binary has both directions checked. At z = 0 or 1 exactly one holds, and comp swaps which.
    const bool on = c.comp ? z < 0.99999 : z > 1e-5;
    const bool off = c.comp ? z > 1e-5 : z < 0.99999;
    if ((c.type == VNT_INDICATOR_IF || c.type == VNT_INDICATOR_IFANDONLYIF) && on) {
      v = c.sense == 'G' ? std::fmax(t, 0.0) : c.sense == 'L' ? std::fmax(-t, 0.0) : std::fabs(t);
    }
    if ((c.type == VNT_INDICATOR_ONLYIF || c.type == VNT_INDICATOR_IFANDONLYIF) && off) {
      // The complement must hold by the feasibility tolerance.
      if (c.sense == 'L') {
        // Off, an 'L' row must exceed its rhs by at least eps. With rhs 5 and eps 1e-6, activity 5
        // is short by 1e-6 and activity 3 by 2 + 1e-6. The maximum keeps a larger violation found
        // by the on test.
        v = std::fmax(v, t + eps);
      } else if (c.sense == 'G') {
        // The mirror case: a 'G' row must stay at least eps below its rhs, so t itself has to
        // reach eps.
        v = std::fmax(v, eps - t);
      } else {
        v = std::fabs(t) <= eps ? eps - std::fabs(t) : 0.0;
      }
    }
    viol->offer(v, i);
  }
  env_charge(env, work);
  return 0;
}
