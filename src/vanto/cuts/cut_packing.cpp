// Maximal packings of a small knapsack and the covering LP over them: the
// dual of min sum z_S s.t. sum_{S contains i} z_S >= y*_i gives the most
// violated inequality sum pi_i y_i <= 1 over all packings, scaled to
// integers by the determinant of the optimal basis.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "base/param.h"
#include "cuts/cut_cover.h"
#include "vanto/vanto.h"

namespace {

// Shared by all calls of one enumeration: last is the index of the last item, not the item count,
// and room is the number of masks that fit.
struct enumstate {
  int32_t last;
  const double *w;
  int64_t room;
  uint32_t *masks;
  int64_t count;
  uint64_t work;
};

// Decides item d with capacity left c; m is the smallest weight left out
// by choice so far (0: none).
bool step(enumstate &e, int32_t d, uint32_t mask, double c, double m) {
  ++e.work;
  const double a = e.w[d];
  if (d == e.last) {
    uint32_t rec = 0;
    bool record = false;
    if (a <= c) {
      // The last item is always taken if it fits, as leaving it out could not be maximal. The
      // packing still fails if the lightest item left out would fit beside it.
      record = !(m > 0 && a + m <= c);
      rec = mask | (1u << d);
    } else {
      record = m == 0 || m > c;
      rec = mask;
    }
    if (!record) return true;
    if (e.count >= e.room) return false;
    e.masks[e.count++] = rec;
    return true;
  }
  // An item that does not fit now is not entered in m: the capacity only shrinks further down, so
  // it can never be added back.
  if (a > c) return step(e, d + 1, mask, c, m);
  // False means only that masks is full, and it ends the whole recursion.
  if (!step(e, d + 1, mask, c, m == 0 ? a : std::min(m, a))) return false;
  return step(e, d + 1, mask | (1u << d), c - a, m);
}

// |det| of an n x n matrix by elimination with partial pivoting.
double abs_det(std::vector<double> A, int32_t n) {
  double d = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t p = k;
    for (int32_t i = k + 1; i < n; ++i)
      if (std::fabs(A[size_t(i * n + k)]) > std::fabs(A[size_t(p * n + k)])) p = i;
    const double piv = A[size_t(p * n + k)];
    if (piv == 0.0) return 0.0;
    if (p != k)
      for (int32_t j = 0; j < n; ++j) std::swap(A[size_t(p * n + j)], A[size_t(k * n + j)]);
    // Only the absolute value is kept, so the sign changes of the row swaps need no tracking.
    d *= std::fabs(piv);
    for (int32_t i = k + 1; i < n; ++i) {
      const double f = A[size_t(i * n + k)] / piv;
      if (f == 0.0) continue;
      for (int32_t j = k; j < n; ++j) A[size_t(i * n + j)] -= f * A[size_t(k * n + j)];
    }
  }
  return d;
}

// gcd(a, 0) is a, so a running divisor can start at 0.
int64_t gcd(int64_t a, int64_t b) {
  while (b) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Frees the problem on every way out, error returns included.
struct lpholder {
  vntenv *env;
  VNTLPptr lp = nullptr;
  ~lpholder() {
    if (lp) VNTfreeprob(env, &lp);
  }
};

// The parameters the covering LPs change.
constexpr int kInt[3] = {VNT_PARAM_SIMDISPLAY, VNT_PARAM_PREIND, VNT_PARAM_FASTMIP};
constexpr int kDbl[3] = {VNT_PARAM_EPRHS, VNT_PARAM_EPOPT, VNT_PARAM_EPMRK};

}  // namespace

cutcoverlpguard::cutcoverlpguard(vntenv *env) : env_(env) {
  int st = 0;
  child_ = env ? env_clone_child(env, &st) : nullptr;
  vntenv *e = child_;
  if (!e) {
    // No child: the caller's environment, with its values kept to put back.
    e = env_;
    for (int k = 0; k < 3; ++k) VNTgetintparam(e, kInt[k], &ival_[k]);
    for (int k = 0; k < 3; ++k) VNTgetdblparam(e, kDbl[k], &dval_[k]);
  }
  // On a child these settings leave the caller's parameters alone. Without one they change the
  // caller's environment, so each parameter set here must also be in kInt or kDbl to be put back.
  VNTsetintparam(e, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(e, VNT_PARAM_PREIND, 0);
  VNTsetintparam(e, VNT_PARAM_FASTMIP, 0);
  VNTsetdblparam(e, VNT_PARAM_EPRHS, 1e-9);
  VNTsetdblparam(e, VNT_PARAM_EPOPT, 1e-9);
  VNTsetdblparam(e, VNT_PARAM_EPMRK, 0.99);
}

cutcoverlpguard::~cutcoverlpguard() {
  if (child_) {
    // The covering LPs' time counts on the caller's environment.
    env_->stats.coverlpseconds += child_->stats.coverlpseconds;
    // The child's time has to be read before this call frees it.
    VNTfreeparenv(env_, &child_);
    return;
  }
  for (int k = 0; k < 3; ++k) VNTsetintparam(env_, kInt[k], ival_[k]);
  for (int k = 0; k < 3; ++k) VNTsetdblparam(env_, kDbl[k], dval_[k]);
}

namespace {
// Adds the lifetime of the timer to the covering-LP time of env.
struct clptimer {
  vntenv *env;
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  ~clptimer() {
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    env->stats.coverlpseconds += d.count();
  }
};
}  // namespace

// One column of cost 1 per packing and one row per item, with r as right-hand side; pi receives
// the k row duals. cstat may be null, and then rstat is not used.
int cut_covering_lp(vntenv *env, int32_t k, int64_t np, const uint32_t *masks, const double *r, int *optimal, double *z,
                    double *pi, int *cstat, int *rstat) {
  // Declared before the holder, so it is destroyed after it and the time includes freeing the
  // problem.
  clptimer timer{env};
  *optimal = 0;
  *z = 0;
  const size_t cols = static_cast<size_t>(np);
  std::vector<double> obj(cols, 1.0), lb(cols, 0.0), ub(cols, 1e20);
  std::vector<int> beg(cols), cnt(cols), ind;
  std::vector<double> val;
  for (int64_t s = 0; s < np; ++s) {
    beg[size_t(s)] = int(ind.size());
    // Bit i of a mask is row i: mask 5 gives a column with ones in rows 0 and 2.
    for (int32_t i = 0; i < k; ++i)
      if (masks[size_t(s)] >> i & 1u) {
        ind.push_back(i);
        val.push_back(1.0);
      }
    cnt[size_t(s)] = int(ind.size()) - beg[size_t(s)];
  }
  const std::string sense(static_cast<size_t>(k), 'G');
  lpholder h{env};
  int st = 0;
  h.lp = VNTcreateprob(env, &st, "clp");
  if (!h.lp) return st ? st : VNTERR_NO_MEMORY;
  if ((st = VNTcopylp(env, h.lp, int(np), k, VNT_MIN, obj.data(), r, sense.data(), beg.data(), cnt.data(), ind.data(),
                      val.data(), lb.data(), ub.data(), nullptr)))
    return st;
  if ((st = VNTprimopt(env, h.lp))) return st;
  // Not an error: the caller sees 0 with *optimal still 0.
  if (VNTgetstat(env, h.lp) != VNT_STAT_OPTIMAL) return 0;
  if ((st = VNTgetobjval(env, h.lp, z))) return st;
  if ((st = VNTgetpi(env, h.lp, pi, 0, k - 1))) return st;
  if (cstat && (st = VNTgetbase(env, h.lp, cstat, rstat))) return st;
  *optimal = 1;
  return 0;
}

namespace {

// coef is written only on the last step, so a caller must look at the return value as well as
// *made, which is already 1 when -3 to -6 come back.
int facet_lp(vntenv *env, int32_t n, const double *w, const double *y, double *coef, double *rhs, double b, double mu,
             int *made) {
  // Items heavier than the capacity are in no packing: left out of the LP.
  std::vector<int32_t> keep;
  std::vector<double> kw;
  for (int32_t i = 0; i < n; ++i) {
    if (w[i] <= b + 1e-14 * w[i]) {
      keep.push_back(i);
      kw.push_back(w[i]);
    }
  }
  const int32_t k = int32_t(keep.size());
  if (k < 2) return -2;
  // The room grows with half the item count: 10 items get 2^9 = 512 masks. Running out of it ends
  // in -2.
  const int64_t room = int64_t(1) << ((k + 1) / 2 + 4);
  std::vector<uint32_t> masks(static_cast<size_t>(room));
  int64_t np = 0;
  if (cut_enum_packings(k - 1, kw.data(), room, masks.data(), &np, nullptr, b) != 0) return -2;
  std::vector<double> r(static_cast<size_t>(k)), pi(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) r[size_t(i)] = y[keep[size_t(i)]];
  std::vector<int> cstat(static_cast<size_t>(np)), rstat(static_cast<size_t>(k));
  int optimal = 0;
  double z = 0;
  if (int st = cut_covering_lp(env, k, np, masks.data(), r.data(), &optimal, &z, pi.data(), cstat.data(), rstat.data()))
    return st;
  // By duality z is the sum of pi_i y_i, so z above 1 means that y violates the inequality. With
  // mu 0.1 and n 10, z has to exceed 1.01.
  if (!optimal || z <= mu / double(n) + 1.0) return 0;
  *made = 1;
  *rhs = 1.0;
  // Each kept item fits alone and so lies in some packing, which bounds its dual by 1; a larger
  // value is numerical trouble.
  for (double p : pi)
    if (std::fabs(p) > 1.00000001) return -3;
  std::vector<double> B(static_cast<size_t>(k) * static_cast<size_t>(k), 0.0);
  int32_t pos = 0;
  // Gathers the basic columns into B, row by row in storage. pos may reach k + 1, which marks a
  // basis of the wrong size.
  for (int64_t s = 0; s < np && pos <= k; ++s) {
    if (cstat[size_t(s)] != VNT_BASIC) continue;
    if (pos < k)
      for (int32_t i = 0; i < k; ++i) B[size_t(i) * size_t(k) + size_t(pos)] = masks[size_t(s)] >> i & 1u ? 1.0 : 0.0;
    ++pos;
  }
  for (int32_t i = 0; i < k && pos <= k; ++i) {
    if (rstat[size_t(i)] != VNT_BASIC) continue;
    // A basic slack is a unit column; its sign does not matter to |det|.
    if (pos < k) B[size_t(i) * size_t(k) + size_t(pos)] = 1.0;
    ++pos;
  }
  const double D = pos == k ? abs_det(B, k) : 0.0;
  if (D > 2.1e9 || D == 0.0) return -4;
  // The basis is a 0-1 matrix up to signs, so its determinant is an integer; more than 1e-5 off
  // one is refused.
  const double P = std::floor(D + 1e-5);
  if (D > P + 1e-5) {
    *rhs = P;
    return -5;
  }
  std::vector<int64_t> c(static_cast<size_t>(k));
  int64_t g = 0;
  for (int32_t i = 0; i < k; ++i) {
    // By Cramer's rule the duals times the determinant are integers too.
    const double v = pi[size_t(i)] * P;
    c[size_t(i)] = int64_t(std::floor(v + 1e-5));
    if (v > double(c[size_t(i)]) + 1e-5) {
      *rhs = P;
      return -5;
    }
    if (c[size_t(i)] > 0) g = gcd(c[size_t(i)], g);
  }
  if (g <= 0) g = 1;
  // Dividing by the common divisor must leave a whole right-hand side: P = 4 with c = (2, 2, 4)
  // has g = 2 and gives coefficients 1, 1, 2 and right-hand side 2.
  const double q = P / double(g);
  *rhs = q;
  if (std::fabs(q - std::floor(q)) > 1e-10) return -6;
  for (int32_t i = 0; i < k; ++i) coef[keep[size_t(i)]] = double(std::max<int64_t>(c[size_t(i)], 0) / g);
  return 0;
}

}  // namespace

// Weights 3, 4, 5 with b = 8 give the masks 5 (items 0 and 2) and then 3 (items 0 and 1). Returns
// 1 when room runs out and 2 for fewer than two items.
int cut_enum_packings(int32_t last, const double *w, int64_t room, uint32_t *masks, int64_t *count, detclock *clock,
                      double b) {
  *count = 0;
  if (last < 1) return 2;
  double amax = 0;
  for (int32_t i = 0; i <= last; ++i) amax = std::max(amax, w[i]);
  // The slack, relative to the heaviest item, lets a sum that equals b up to rounding still fit.
  const double c = b + 1e-14 * amax;
  enumstate e{last, w, room, masks, 0, uint64_t(last) + 1};
  bool ok;
  if (w[0] > c)
    ok = step(e, 1, 0u, c, 0.0);
  else
    ok = step(e, 1, 0u, c, w[0]) && step(e, 1, 1u, c - w[0], 0.0);
  *count = e.count;
  if (clock) detclock_charge(clock, e.work);
  return ok ? 0 : 1;
}

int cut_cover_facet_lp(vntenv *env, int32_t n, const double *w, const double *y, double *coef, double *rhs, double b,
                       double mu, int *made) {
  *made = 0;
  *rhs = 0;
  // A packing is a 32-bit mask, hence at most 32 items.
  if (n > 32 || n <= 0) return -1;
  if (n < 2) return -2;
  // Items left out of the LP keep this 0.
  for (int32_t i = 0; i < n; ++i) coef[i] = 0.0;
  cutcoverlpguard guard(env);
  try {
    return facet_lp(guard.env(), n, w, y, coef, rhs, b, mu, made);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
