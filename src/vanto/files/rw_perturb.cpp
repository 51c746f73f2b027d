// Perturbed problem copies: SAV files of the problem with its primal side
// (bounds and right-hand sides) or its dual side (objective) moved by random
// multiples of epsilon.  The problem's vectors and the environment's random
// generator are restored afterwards; the scaling applied for the call stays.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e20;

// Copies of the vectors a perturbation changes, put back at the end.
struct saved {
  double *dst[2] = {nullptr, nullptr};
  double *copy[2] = {nullptr, nullptr};
  int64_t len[2] = {0, 0};
  ~saved() {
    for (int k = 0; k < 2; ++k) {
      if (copy[k]) std::memcpy(dst[k], copy[k], size_t(len[k]) * sizeof(double));
      mem_free(&copy[k]);
    }
  }
  int keep(int k, double *v, int64_t n) {
    copy[k] = static_cast<double *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(double)));
    if (!copy[k]) return VNTERR_NO_MEMORY;
    std::memcpy(copy[k], v, size_t(n) * sizeof(double));
    dst[k] = v;
    len[k] = n;
    return 0;
  }
};

// Bounds and right-hand sides; returns the work done.
uint64_t perturb_primal(vntenv *env, lpdata *d, double eps) {
  uint64_t work = 0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (std::fabs(d->ub[j] - d->lb[j]) < 1e-10) continue;
    double o = 0;
    if (d->lb[j] > -kInf) {
      o = eps * util_random_double(env);
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) d->rhs[d->matind[p]] += d->matval[p] * o;
      work += uint64_t(d->matcnt[j]);
    }
    if (d->ub[j] < kInf) d->ub[j] += o + eps * util_random_double(env);
  }
  return work + uint64_t(d->ncols);
}

// t - v with t drawn for a finite lower bound and v for a finite upper one.
double bound_draw(vntenv *env, double l, double u, double eps) {
  double t = l > -kInf ? eps * util_random_double(env) : 0;
  double v = u < kInf ? eps * util_random_double(env) : 0;
  return t - v;
}

// Objective, through random row multipliers of the range and logical
// columns; returns the work done, or a negative status.
int64_t perturb_dual(vntenv *env, lpdata *d, double eps) {
  double s = d->objsen;
  double *y = static_cast<double *>(mem_calloc(size_t(d->nrows > 0 ? d->nrows : 1), sizeof(double)));
  if (!y) return -VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < d->ncols; ++j) d->obj[j] += s * bound_draw(env, d->lb[j], d->ub[j], eps);
  for (int32_t k = d->ncols; k < d->ncolsext; ++k) {
    double r = bound_draw(env, d->lb[k], d->ub[k], eps);
    int64_t p = d->matbeg[k];
    y[d->matind[p]] = d->matval[p] * s * r;
  }
  // The logical columns of the 'L' and 'G' rows, in row order.
  for (int32_t i = 0; i < d->nrows; ++i) {
    if (d->sense[i] != 'L' && d->sense[i] != 'G') continue;
    double a = d->sense[i] == 'L' ? 1.0 : -1.0;
    y[i] = eps * s * a * util_random_double(env);
  }
  int64_t work = int64_t(d->ncolsext) + d->nrows;
  for (int32_t j = 0; j < d->ncols; ++j) {
    double sum = 0;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) sum += y[d->matind[p]] * d->matval[p];
    d->obj[j] -= sum;
    work += d->matcnt[j];
  }
  mem_free(&y);
  return work;
}

template <bool Primal> int perturbed_write(VNTCENVptr cenv, VNTLPptr lp, const char *filename, double eps) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(cenv);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  if (!prob_resolve_fixed(&lp)) return f.ret(VNTERR_NO_PROBLEM);
  if (int st = prob_check_nan(env, 1, &eps)) return f.ret(st);
  // The generator is restored on every path from here.
  struct seedguard {
    vntenv *env;
    uint64_t state;
    int64_t seed;
    ~seedguard() {
      util_set_seed(env, state);
      env->randseed = seed;
    }
  } guard{env, util_get_seed(env), env->randseed};
  util_reset_seed(env);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    if (int st = prob_apply_scaling(env, lp, int(param_get_intval(env, VNT_PARAM_SCAIND)))) return st;
    lpdata *d = lp->lpdata;
    int64_t work = 0;
    int st = 0;
    {
      saved keep;
      if (Primal) {
        st = keep.keep(0, d->rhs, d->nrows);
        if (!st) st = keep.keep(1, d->ub, d->ncols);
        if (!st) work = int64_t(perturb_primal(env, d, eps));
      } else {
        st = keep.keep(0, d->obj, d->ncols);
        if (!st) work = perturb_dual(env, d, eps);
        if (work < 0) st = int(-work), work = 0;
      }
      if (!st) st = -VNTsavwrite(env, lp, filename);  // reported there
      work += d->nrows + d->ncols;
    }
    env_charge(env, uint64_t(work));
    return st;
  });
}

}  // namespace

extern "C" {

int VNTpperwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str, double epsilon) {
  return perturbed_write<true>(env, lp, filename_str, epsilon);
}

int VNTdperwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str, double epsilon) {
  return perturbed_write<false>(env, lp, filename_str, epsilon);
}

}  // extern "C"
