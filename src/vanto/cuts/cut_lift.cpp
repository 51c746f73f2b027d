// Lifting of a cut against its source row by sub-MIPs over that row alone.
//
// The sub-MIP maximises the cut's left-hand side over the source row and
// the bounds of the columns; its best bound B bounds the activity from
// above, so b - B is what the right-hand side, or the coefficient of a
// column fixed at one of its values, can move by. The sub-MIP has no
// cutoff: a cutoff on its objective would let it end without a valid bound.
#include "cuts/cut_lift.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_submip.h"
#include "vanto/vanto.h"

namespace {

constexpr int32_t k_max_binaries = 100;
constexpr int64_t k_node_limit = 1000;

// Adds the wall-clock seconds of its scope to env->stats.liftseconds.
struct lifttimer {
  vntenv *env;
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  explicit lifttimer(vntenv *e) : env(e) {}
  ~lifttimer() {
    env->stats.liftseconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  lifttimer(const lifttimer &) = delete;
  lifttimer &operator=(const lifttimer &) = delete;
};

int reported(int st) { return st > 0 ? -st : st; }

}  // namespace

int cut_lift_by_submip(vntenv *env, const char *ctype, const double *lb, const double *ub, int32_t *nz, double *b,
                       double beta, int32_t *idx, double *val, int32_t srclen, const int32_t *srcidx,
                       const double *srcval, int32_t *changes, int32_t *aux) {
  if (changes) *changes = 0;
  if (!env || !ctype || srclen <= 0 || *nz < 0) return 0;
  // A sub-MIP of a lifting (or of a heuristic) lifts nothing itself.
  if (env->submipdepth > 0) return 0;
  int32_t nbin = 0;
  bool uniform = true;
  const double first = std::fabs(srcval[0]);
  for (int32_t k = 0; k < srclen; ++k) {
    if (ctype[srcidx[k]] == 'B') ++nbin;
    if (std::fabs(std::fabs(srcval[k]) - first) > 1e-10) uniform = false;
  }
  env_charge(env, uint64_t(srclen) + 1);
  if (nbin < 1 || nbin > k_max_binaries || uniform) return 0;

  // Working copies: the source row (the cut's arrays may be the same), the
  // cut as it came in (restored after a failure), the column list.
  const int32_t nz0 = *nz;
  const double b0 = *b;
  std::vector<int32_t> sidx, cols, inv, idx0, aux0;
  std::vector<double> sval, val0, obj, clb, cub;
  std::vector<char> types;
  int32_t maxcol = 0;
  for (int32_t k = 0; k < nz0; ++k) maxcol = std::max(maxcol, idx[k]);
  for (int32_t k = 0; k < srclen; ++k) maxcol = std::max(maxcol, srcidx[k]);
  try {
    sidx.assign(srcidx, srcidx + srclen);
    sval.assign(srcval, srcval + srclen);
    idx0.assign(idx, idx + nz0);
    val0.assign(val, val + nz0);
    if (aux) aux0.assign(aux, aux + nz0);
    inv.assign(size_t(maxcol) + 1, -1);
    cols.reserve(size_t(nz0) + size_t(srclen));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // Cut columns first, then the source columns not in the cut.
  for (int32_t k = 0; k < nz0; ++k) {
    const int32_t j = idx[k];
    if (inv[size_t(j)] >= 0) continue;
    inv[size_t(j)] = int32_t(cols.size());
    cols.push_back(j);
  }
  for (int32_t k = 0; k < srclen; ++k) {
    const int32_t j = sidx[size_t(k)];
    if (inv[size_t(j)] >= 0) continue;
    inv[size_t(j)] = int32_t(cols.size());
    cols.push_back(j);
  }
  const int32_t ns = int32_t(cols.size());
  // The position of each sub-MIP column in the cut (-1: not in it yet).
  std::vector<int32_t> pos;
  std::vector<int> rind;
  try {
    obj.assign(size_t(ns), 0.0);
    clb.resize(size_t(ns));
    cub.resize(size_t(ns));
    types.resize(size_t(ns));
    pos.assign(size_t(ns), -1);
    rind.resize(size_t(srclen));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  bool integral = true;
  for (int32_t k = 0; k < nz0; ++k) {
    const int32_t e = inv[size_t(idx[k])];
    obj[size_t(e)] += val[k];
    if (pos[size_t(e)] < 0) pos[size_t(e)] = k;
    if (ctype[idx[k]] == 'C' || std::fabs(val[k] - std::round(val[k])) > 1e-10) integral = false;
  }
  for (int32_t e = 0; e < ns; ++e) {
    clb[size_t(e)] = lb[cols[size_t(e)]];
    cub[size_t(e)] = ub[cols[size_t(e)]];
    types[size_t(e)] = ctype[cols[size_t(e)]];
  }
  for (int32_t k = 0; k < srclen; ++k) rind[size_t(k)] = inv[size_t(sidx[size_t(k)])];

  const lifttimer timer(env);
  submipchild le(env);
  if (int st = le.open()) return st;
  vntenv *child = le.child();
  // Exact integrality and a node limit; no lifting starts again in the
  // child (its sub-MIP depth).
  child->mip->EPINT = 0.0;
  child->mip->NODELIM = k_node_limit;
  heur_set_submip_params(child);
  int st = 0;
  le.prob = VNTcreateprob(child, &st, "");
  if (!le.prob) return st ? reported(st) : VNTERR_NO_MEMORY;
  if ((st = VNTnewcols(child, le.prob, ns, obj.data(), clb.data(), cub.data(), nullptr, nullptr))) return reported(st);
  {
    const char sense = 'L';
    const int beg = 0;
    if ((st = VNTaddrows(child, le.prob, 0, 1, srclen, &beta, &sense, &beg, rind.data(), sval.data(), nullptr,
                         nullptr)))
      return reported(st);
  }
  if ((st = VNTcopyctype(child, le.prob, types.data()))) return reported(st);
  if ((st = VNTchgobjsen(child, le.prob, VNT_MAX))) return reported(st);

  // Maximises the cut over the row: *ok when the solve gave a finite upper
  // bound of the activity (an infeasible or unbounded sub-MIP gives none).
  auto evaluate = [&](double *B, bool *ok) -> int {
    *ok = false;
    ++env->stats.liftsolves;
    if (int s = VNTmipopt(child, le.prob)) return reported(s);
    const int stat = VNTgetstat(child, le.prob);
    if (stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD || stat == VNTMIP_UNBOUNDED) return 0;
    double bb = 0.0;
    if (VNTgetbestobjval(child, le.prob, &bb) || !(std::fabs(bb) < 1e20)) return 0;
    if (integral) bb = std::floor(bb + 1e-5);
    *B = bb;
    *ok = true;
    return 0;
  };
  // Rewrites the cut coefficient of sub-MIP column e (appending it when the
  // cut does not hold it yet).
  int32_t n = nz0;
  auto set_coef = [&](int32_t e, double v) -> int {
    if (pos[size_t(e)] < 0) {
      pos[size_t(e)] = n;
      idx[n] = cols[size_t(e)];
      if (aux) aux[n] = 0;
      val[n] = 0.0;
      ++n;
    }
    val[pos[size_t(e)]] = v;
    obj[size_t(e)] = v;
    int ie = e;
    return VNTchgobj(child, le.prob, 1, &ie, &v);
  };
  auto fail = [&](int s) {
    // The cut as it came in.
    std::copy(idx0.begin(), idx0.end(), idx);
    std::copy(val0.begin(), val0.end(), val);
    if (aux) std::copy(aux0.begin(), aux0.end(), aux);
    *nz = nz0;
    *b = b0;
    if (changes) *changes = 0;
    return reported(s);
  };

  double bb = b0;
  int32_t count = 0;
  double B = 0.0;
  bool ok = false;
  if ((st = evaluate(&B, &ok))) return fail(st);
  // Without a bound over the whole row (an infeasible row under these
  // bounds, or an unbounded activity) no fixing gives one either.
  if (!ok) {
    if (changes) *changes = 0;
    return 0;
  }
  if (bb - B > 0.01 * std::max(bb, 1.0)) {
    bb = B;
    ++count;
  }
  for (int32_t e = 0; e < ns; ++e) {
    if (types[size_t(e)] != 'B' || clb[size_t(e)] != 0.0 || cub[size_t(e)] != 1.0) continue;
    if (env_check_abort(env)) break;  // the lifts made so far are valid
    double v = obj[size_t(e)];
    const double thr = 0.01 * std::max(std::fabs(v), 1.0);
    int ie = e;
    // Up: x_e = 1.
    {
      char k = 'L';
      double one = 1.0, zero = 0.0;
      if ((st = VNTchgbds(child, le.prob, 1, &ie, &k, &one))) return fail(st);
      if ((st = evaluate(&B, &ok))) return fail(st);
      if ((st = VNTchgbds(child, le.prob, 1, &ie, &k, &zero))) return fail(st);
      if (ok && bb - B > thr) {
        v += bb - B;
        if ((st = set_coef(e, v))) return fail(st);
        ++count;
      }
    }
    // Down: x_e = 0.
    {
      char k = 'U';
      double one = 1.0, zero = 0.0;
      if ((st = VNTchgbds(child, le.prob, 1, &ie, &k, &zero))) return fail(st);
      if ((st = evaluate(&B, &ok))) return fail(st);
      if ((st = VNTchgbds(child, le.prob, 1, &ie, &k, &one))) return fail(st);
      if (ok && bb - B > thr) {
        const double d0 = bb - B;
        v -= d0;
        bb -= d0;
        if ((st = set_coef(e, v))) return fail(st);
        ++count;
      }
    }
  }
  if (count > 0) {
    int32_t w = 0;
    for (int32_t k = 0; k < n; ++k) {
      if (std::fabs(val[k]) <= 1e-10) continue;
      idx[w] = idx[k];
      val[w] = val[k];
      if (aux) aux[w] = aux[k];
      ++w;
    }
    *nz = w;
    *b = bb;
  } else {
    *nz = n;
  }
  if (changes) *changes = count;
  env_charge(env, 4 * uint64_t(ns) + uint64_t(srclen) + 1);
  return 0;
}
