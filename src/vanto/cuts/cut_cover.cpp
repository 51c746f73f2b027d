// Knapsack cover cuts: the knapsack of a base row, the greedy cover and
// packing search, sequential lifting (down-lifting of items fixed at one
// over an exact table of least weights, up-lifting over a packing and by a
// fractional-knapsack bound) and the kit's cover generators.
#include "cuts/cut_cover.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/param.h"
#include "cuts/cut_gen.h"
#include "vanto/vanto.h"

int32_t cut_cover_knapsack(const int32_t *switchoff, const char *ctype, const double *lb, const double *ub,
                           int32_t ncols, double rhs, int32_t count, const int32_t *ind, const double *val, double *acc,
                           int32_t *cols, double *w, int32_t *cmpl, double *cap, detclock *clock) {
  int32_t listed = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = ind[k];
    const double a = val[k];
    if (j < ncols && ctype[j] == 'B') {
      if (lb[j] == 0.0 && ub[j] == 1.0) {
        if (acc[j] == 0.0) cols[listed++] = j;
        acc[j] += a;
      } else {
        rhs -= a * lb[j];
      }
      continue;
    }
    const int32_t y = switchoff && j < ncols ? switchoff[j] : -1;
    if (y >= 0 && a < 0.0 && lb[y] == 0.0 && ub[y] == 1.0 && ctype[y] == 'B') {
      // a x >= a ub(x) y when y = 0 switches x off: the column moves onto y.
      if (acc[y] == 0.0) cols[listed++] = y;
      acc[y] += a * ub[j];
    } else {
      rhs -= a > 0.0 ? a * lb[j] : a * ub[j];
    }
  }
  int32_t len = 0;
  double sum = 0.0;
  for (int32_t t = 0; t < listed; ++t) {
    const int32_t j = cols[t];
    const double c = acc[j];
    acc[j] = 0.0;
    if (std::fabs(c) <= 1e-10) continue;
    cols[len] = j;
    w[len] = std::fabs(c);
    cmpl[len] = c < 0 ? 1 : 0;
    if (c < 0) rhs -= c;
    sum += std::fabs(c);
    ++len;
  }
  if (clock) detclock_charge(clock, 4 * uint64_t(count) + 2 * uint64_t(listed) + 3);
  *cap = rhs;
  if (!std::isfinite(rhs) || sum < rhs + 1e-6) return -1;
  return len;
}

int cut_cover_row_knapsacks(sepworkspace *ws, detclock *clock,
                            const std::function<int(int32_t row, int side, int32_t m, double b)> &f) {
  if (int st = cut_workspace_reserve(ws, 0, 0, CUTWS_KNAPSACK)) return st;
  cutrow *base = nullptr;
  if (int st = cut_row_create(&base, ws->n, ws->m, clock)) return st;
  int st = 0;
  for (int32_t r = 0; r < ws->nmodel && !st; ++r) {
    const char sense = ws->sense[r];
    if (sense != 'L' && sense != 'G' && sense != 'E') continue;
    for (int side = 0; side < 2 && !st; ++side) {
      if (side == 0 ? sense == 'G' : sense == 'L') continue;
      cut_row_clear(base, clock);
      cut_row_add_ws_row(base, ws, r, clock, side == 0 ? 1.0 : -1.0);
      double b = 0;
      const int32_t m = cut_cover_knapsack(ws->binmap, ws->ctype, ws->lb, ws->ub, ws->next, cut_row_rhs(base),
                                           cut_row_length(base), cut_row_indices(base), cut_row_values(base), ws->Z,
                                           ws->I[1], ws->D[1], ws->I[5], &b, clock);
      if (m >= 2) st = f(r, side, m, b);
    }
  }
  cut_row_free(&base);
  return st;
}

namespace {

struct entry {
  int32_t item;
  int64_t alpha;
  double a;
};

struct knap {
  int32_t m;
  const int32_t *cols;
  const double *w;
  const int32_t *cmpl;
  const double *x;
  double y(int32_t i) const { return cmpl[i] ? 1.0 - x[cols[i]] : x[cols[i]]; }
};

struct parts {
  std::vector<int32_t> zero, fixed, frac;
  double b = 0;  // capacity left after the fixed items
};

void partition(const knap &k, double b, parts *p) {
  p->zero.clear();
  p->fixed.clear();
  p->frac.clear();
  for (int32_t i = 0; i < k.m; ++i) {
    const double y = k.y(i), a = k.w[i];
    if (y < 1e-5) {
      p->zero.push_back(i);
    } else if (y > 0.99999 && b > a + 1e-6) {
      p->fixed.push_back(i);
      b -= a;
    } else {
      p->frac.push_back(i);
    }
  }
  std::reverse(p->fixed.begin(), p->fixed.end());  // last fixed first
  p->b = b;
}

// Lifting order: with a key, key-zero items first (by weight, descending),
// the others by key, ascending; without one, all by weight, descending.
void lifting_order(const knap &k, const double *key, std::vector<int32_t> &list) {
  auto heavier = [&](int32_t i, int32_t j) { return k.w[i] > k.w[j]; };
  if (!key) {
    std::stable_sort(list.begin(), list.end(), heavier);
    return;
  }
  auto mid = std::stable_partition(list.begin(), list.end(), [&](int32_t i) { return key[k.cols[i]] == 0.0; });
  std::stable_sort(list.begin(), mid, heavier);
  std::stable_sort(mid, list.end(), [&](int32_t i, int32_t j) { return key[k.cols[i]] < key[k.cols[j]]; });
}

// Candidate order of the cover search: by y*, descending, ties by weight,
// descending.
void candidate_order(const knap &k, std::vector<int32_t> &list) {
  std::stable_sort(list.begin(), list.end(), [&](int32_t i, int32_t j) { return k.w[i] > k.w[j]; });
  std::stable_sort(list.begin(), list.end(), [&](int32_t i, int32_t j) { return k.y(i) > k.y(j); });
}

// Grows the table to k places; false past the cap.
bool grow(std::vector<double> &T, int64_t k) {
  if (int64_t(T.size()) >= k) return true;
  if (k > CUT_COVER_TABLE_CAP) return false;
  int64_t cap = k <= CUT_COVER_TABLE_CAP / 2 ? std::max<int64_t>(2 * int64_t(T.size()), k) : CUT_COVER_TABLE_CAP;
  T.resize(size_t(cap), 1e37);
  return true;
}

// Down-lifting of the fixed items over an exact table of least weights per
// coefficient sum. bp: capacity without the fixed items on entry, the full
// capacity on return. False when the table would exceed its cap.
bool down_lift(const knap &k, const std::vector<int32_t> &fixed, double tau, std::vector<entry> &E, int64_t *beta,
               double *bp, std::vector<double> &T, detclock *clock) {
  int64_t s = 0;
  for (const entry &e : E) s += e.alpha;
  if (s > CUT_COVER_TABLE_CAP - 2) return false;
  if (!grow(T, s + 2)) return false;
  T[0] = 0.0;
  std::fill(T.begin() + 1, T.begin() + s + 2, 1e37);
  for (const entry &e : E)
    for (int64_t p = s + 1; p >= e.alpha; --p) T[size_t(p)] = std::min(T[size_t(p)], T[size_t(p - e.alpha)] + e.a);
  int64_t P = s + 1;
  uint64_t work = uint64_t(E.size()) * uint64_t(s + 2);
  for (int32_t i : fixed) {
    const double a = k.w[i];
    int64_t top = -1;
    for (int64_t p = P; p >= 0; --p) {
      if (T[size_t(p)] < a + *bp + tau) {
        top = p;
        break;
      }
    }
    *bp += a;  // the capacity grows whatever the coefficient
    const int64_t alpha = top - *beta;
    if (alpha < 1) continue;
    E.push_back({i, alpha, a});
    *beta = top;
    const int64_t P2 = P + alpha;
    if (!grow(T, P2 + 1)) return false;
    std::fill(T.begin() + P + 1, T.begin() + P2 + 1, 1e37);
    for (int64_t q = P2; q >= alpha; --q) {
      T[size_t(q)] = std::min(T[size_t(q)], T[size_t(q - alpha)] + a);
      ++work;
      if (T[size_t(q)] < *bp) break;
    }
    P = P2;
  }
  if (clock) detclock_charge(clock, work + uint64_t(P) + 1);
  return true;
}

// Up-lifting of the rest R over the packing P (inequality sum_P y <= |P|);
// returns the left-hand side at the LP point.
double lift_over_packing(const knap &k, std::vector<int32_t> P, const std::vector<int32_t> &R, double bp, double tau,
                         std::vector<entry> &E, detclock *clock) {
  std::stable_sort(P.begin(), P.end(), [&](int32_t i, int32_t j) { return k.w[i] > k.w[j]; });
  const int64_t np = int64_t(P.size());
  std::vector<double> G(size_t(np) + 1, 0.0), T(size_t(np) + 1, 0.0);
  for (int64_t q = 1; q <= np; ++q) G[size_t(q)] = G[size_t(q - 1)] + k.w[P[size_t(q - 1)]];
  const double wp = G[size_t(np)];
  for (int64_t q = 0; q <= np; ++q) T[size_t(q)] = wp - G[size_t(np - q)];
  double lhs = 0.0;
  for (int32_t i : P) {
    E.push_back({i, 1, k.w[i]});
    lhs += k.y(i);
  }
  for (int32_t i : R) {
    const double a = k.w[i];
    int64_t I = -1;
    for (int64_t q = 0; q <= np; ++q) {
      if (wp - G[size_t(q)] + a <= bp + tau) {
        I = q;
        break;
      }
    }
    int64_t f;
    if (I < 0) {
      f = np + 1;
    } else if (I == 0) {
      continue;  // fits beside the whole packing
    } else {
      f = I;
      if (G[size_t(I)] >= a - tau) {
        if (T[size_t(np - I + 1)] < bp + tau - a) {
          f = I - 1;
        } else {
          for (int64_t q = np; q >= I; --q) T[size_t(q)] = std::min(T[size_t(q)], T[size_t(q - I)] + a);
        }
      }
    }
    if (f > 0) {
      E.push_back({i, f, a});
      lhs += double(f) * k.y(i);
    }
  }
  if (clock) detclock_charge(clock, uint64_t(R.size() + 1) * uint64_t(np + 2));
  return lhs;
}

// Up-lifting of the items at zero by the fractional-knapsack bound of the
// current entries.
void lift_zero_items(const knap &k, const std::vector<int32_t> &zero, double b, double tau, int64_t beta,
                     std::vector<entry> &E, detclock *clock) {
  auto ratio = [&](const entry &e) { return double(e.alpha) / (e.a == 0.0 ? 1e-13 : e.a); };
  double W = 0.0;
  int64_t S = 0;
  std::vector<size_t> order;
  for (size_t t = 0; t < E.size(); ++t) {
    W += E[t].a;
    S += E[t].alpha;
    order.push_back(t);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return ratio(E[i]) > ratio(E[j]); });
  uint64_t work = 0;
  for (int32_t i : zero) {
    const double a = k.w[i];
    double g;
    if (W < b + tau - a) {
      g = double(beta - S);
    } else {
      double u = 0.0, z = 0.0;
      for (size_t t : order) {
        ++work;
        if (b + tau - a > u + E[t].a) {
          u += E[t].a;
          z += double(E[t].alpha);
        } else {
          if (b - a - u > tau) z += ratio(E[t]) * (b - a - u);
          break;
        }
      }
      z += tau;
      g = double(beta) - std::floor(z);
      if (g >= 2.1e9) continue;
    }
    if (g < 1) continue;
    E.push_back({i, int64_t(g), a});
    W += a;
    S += int64_t(g);
    const double r = ratio(E.back());
    auto pos = std::find_if(order.begin(), order.end(), [&](size_t t) { return ratio(E[t]) < r; });
    order.insert(pos, E.size() - 1);
  }
  if (clock) detclock_charge(clock, work + 2 * uint64_t(zero.size()) + 1);
}

// Greedy cover search over the candidates: single-item cover violation vs,
// extended cover violation ve, the packing P and the rest R.
void cover_find(const knap &k, std::vector<int32_t> &cands, double b, double W, double *vs, double *ve,
                std::vector<int32_t> &P, std::vector<int32_t> &R) {
  *vs = *ve = 0.0;
  P.clear();
  R.clear();
  candidate_order(k, cands);
  double t = 0.0;
  for (int32_t i : cands)
    if (k.w[i] >= b + W) t += k.y(i);
  if (t > 0.1) *vs = t;
  double ws = 0.0, ys = 0.0;
  size_t last = cands.size();
  for (size_t q = 0; q < cands.size(); ++q) {
    ws += k.w[cands[q]];
    ys += k.y(cands[q]);
    if (ws >= b + W) {
      last = q;
      break;
    }
  }
  if (last == cands.size()) {
    cands.clear();
    return;
  }
  int64_t g = 0;
  double M = 0.0;
  for (size_t q = last + 1; q-- > 0;) {
    const double a = k.w[cands[q]];
    if (ws - a >= b + W) {
      ws -= a;
      ys -= k.y(cands[q]);
    } else {
      ++g;
      M = std::max(M, a);
    }
  }
  for (size_t q = last + 1; q < cands.size(); ++q) {
    const double d = k.w[cands[q]] - M;
    if (ws + d >= b + W) {
      ys += k.y(cands[q]);
      ws -= std::max(0.0, -d);
    }
  }
  if (ys > double(g - 1) + 0.1) *ve = ys - double(g - 1);
  double tot = 0.0;
  for (int32_t i : cands) {
    if (tot + k.w[i] < b + W) {
      P.push_back(i);
      tot += k.w[i];
    } else {
      R.push_back(i);
    }
  }
}

// The extended cover of the fall-back: entries with coefficient 1, rhs
// |C| - 1.
void extended_cover(const knap &k, std::vector<int32_t> frac, double b, double W, std::vector<entry> &E,
                    int64_t *beta) {
  candidate_order(k, frac);
  double ws = 0.0;
  size_t last = frac.size();
  for (size_t q = 0; q < frac.size(); ++q) {
    ws += k.w[frac[q]];
    if (ws >= b + W) {
      last = q;
      break;
    }
  }
  if (last == frac.size()) return;
  std::vector<char> keep(last + 1, 1);
  for (size_t q = last + 1; q-- > 0;) {
    const double a = k.w[frac[q]];
    if (ws - a >= b + W) {
      ws -= a;
      keep[q] = 0;
    }
  }
  double M = 0.0;
  int64_t c = 0;
  for (size_t q = 0; q <= last; ++q) {
    if (!keep[q]) continue;
    E.push_back({frac[q], 1, k.w[frac[q]]});
    M = std::max(M, k.w[frac[q]]);
    ++c;
  }
  for (size_t q = last + 1; q < frac.size(); ++q) {
    const double a = k.w[frac[q]];
    if (ws + a - M >= b + W) {
      E.push_back({frac[q], 1, a});
      ws -= std::max(0.0, M - a);
    }
  }
  *beta = c - 1;
}

// One exact up-lifting step over the table T[0 .. beta] (least weight per
// coefficient sum) with capacity cap: the coefficient of an item of weight
// a (0: no entry), the table updated. *work counts the updates.
int64_t lift_exact_step(std::vector<double> &T, int64_t beta, double cap, double a, uint64_t *work) {
  const double r = cap - a;
  int64_t p = -1;
  for (int64_t q = beta; q >= 0; --q)
    if (T[size_t(q)] < r) {
      p = q;
      break;
    }
  const int64_t alpha = beta - p;
  if (alpha < 1) return 0;
  if (alpha <= beta)
    for (int64_t q = beta; q >= alpha; --q, ++*work) T[size_t(q)] = std::min(T[size_t(q)], T[size_t(q - alpha)] + a);
  return alpha;
}

// Exact up-lifting of the fractional items R over the minimal cover in E
// (entries with coefficient 1, beta = |C| - 1); returns the left-hand side
// at the LP point.
double lift_over_cover(const knap &k, const std::vector<int32_t> &R, double bp, double tau, int64_t beta,
                       std::vector<entry> &E, detclock *clock) {
  std::vector<double> cw;
  double lhs = 0.0;
  for (const entry &e : E) {
    cw.push_back(e.a);
    lhs += k.y(e.item);
  }
  std::sort(cw.begin(), cw.end());
  std::vector<double> T(size_t(beta) + 1, 0.0);
  for (int64_t q = 1; q <= beta; ++q) T[size_t(q)] = T[size_t(q - 1)] + cw[size_t(q - 1)];
  uint64_t work = 0;
  for (int32_t i : R) {
    const int64_t alpha = lift_exact_step(T, beta, bp + tau, k.w[i], &work);
    if (alpha < 1) continue;
    E.push_back({i, alpha, k.w[i]});
    lhs += double(alpha) * k.y(i);
  }
  if (clock) detclock_charge(clock, work + uint64_t(R.size() + 1) * uint64_t(beta + 2));
  return lhs;
}

// Exact up-lifting of the items at zero over an exact table of the current
// entries (least weight per coefficient sum, rebuilt here). False when the
// table would exceed its cap.
bool lift_zero_exact(const knap &k, const std::vector<int32_t> &zero, double b, double tau, int64_t beta,
                     std::vector<entry> &E, std::vector<double> &T, detclock *clock) {
  if (beta < 0 || beta > CUT_COVER_TABLE_CAP - 2 || !grow(T, beta + 1)) return false;
  T[0] = 0.0;
  std::fill(T.begin() + 1, T.begin() + beta + 1, 1e37);
  uint64_t work = 0;
  for (const entry &e : E)
    for (int64_t p = beta; p >= e.alpha; --p, ++work)
      T[size_t(p)] = std::min(T[size_t(p)], T[size_t(p - e.alpha)] + e.a);
  for (int32_t i : zero) {
    const int64_t alpha = lift_exact_step(T, beta, tau + b, k.w[i], &work);
    if (alpha > 0) E.push_back({i, alpha, k.w[i]});
  }
  if (clock) detclock_charge(clock, work + uint64_t(zero.size()) + 1);
  return true;
}

// The result in the model's columns: complemented entries -alpha, beta
// lowered by alpha.
void write_out(const knap &k, const std::vector<entry> &E, int64_t beta, int32_t *cnt, double *rhs, int32_t *ocols,
               double *ocoefs) {
  int32_t n = 0;
  for (const entry &e : E) {
    double c = double(e.alpha);
    if (k.cmpl[e.item]) {
      c = -c;
      beta -= e.alpha;
    }
    ocols[n] = k.cols[e.item];
    ocoefs[n++] = c;
  }
  *rhs = double(beta);
  *cnt = n;
}

// The exact routine: a minimal cover with exact sequential lifting or, for
// small knapsacks, the facet of the covering LP (mode = COVER_LIFTING, L the
// size limit of the LP route).
int cover_exact(vntenv *env, const knap &k, double b, double mu, const double *key, int mode, int32_t L, int32_t *cnt,
                double *rhs, int32_t *ocols, double *ocoefs, int *lpflag, detclock *clock) {
  const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS), eps = param_get_dblval(env, VNT_PARAM_EPINT);
  const double tau = b > 1 ? eprhs * b : eprhs;
  double amax = 0.0, A = 0.0;
  for (int32_t i = 0; i < k.m; ++i) {
    amax = std::max(amax, k.w[i]);
    A += k.w[i];
  }
  if (b <= amax - tau || b > A + tau) return 0;
  std::vector<int32_t> zero, fixed, frac;
  double bp = b;
  for (int32_t i = 0; i < k.m; ++i) {
    const double y = k.y(i), a = k.w[i];
    if (y < eps) {
      zero.push_back(i);
    } else if (y > 1 - eps && bp > a + 1e-6) {
      fixed.push_back(i);
      bp -= a;
    } else {
      frac.push_back(i);
    }
  }
  std::reverse(fixed.begin(), fixed.end());  // last fixed first
  const double W = bp <= 1 ? 1e-6 : 1e-6 * std::fabs(bp);
  double fsum = 0.0;
  for (int32_t i : frac) fsum += k.w[i];
  if (frac.empty() || fsum < bp + W) return 0;
  std::stable_sort(frac.begin(), frac.end(), [&](int32_t i, int32_t j) { return k.w[i] > k.w[j]; });
  std::vector<entry> E;
  std::vector<char> released(size_t(k.m), 0);
  double ysum = 0.0;
  std::vector<int32_t> R;
  if (bp + tau <= k.w[frac[0]]) {
    // The heaviest fractional item alone passes the capacity: it and the
    // first released fixed item that leaves it no room form the cover.
    const int32_t h = frac[0];
    const double ah = k.w[h];
    E.push_back({h, 1, ah});
    ysum = k.y(h);
    R.assign(frac.begin() + 1, frac.end());
    size_t rel = 0;
    int32_t second = -1;
    for (; rel < fixed.size(); ++rel) {
      const int32_t f = fixed[rel];
      bp += k.w[f];
      if (ah >= tau + bp) {
        R.push_back(f);  // a candidate at value 1
        released[size_t(f)] = 1;
        continue;
      }
      second = f;
      ++rel;
      break;
    }
    fixed.erase(fixed.begin(), fixed.begin() + int64_t(rel));
    if (second < 0) return 0;
    E.push_back({second, 1, k.w[second]});
    released[size_t(second)] = 1;
    ysum += 1.0;
  } else {
    std::vector<int32_t> cands = frac;
    std::stable_sort(cands.begin(), cands.end(), [&](int32_t i, int32_t j) { return k.y(i) > k.y(j); });
    double ws = 0.0;
    size_t last = cands.size();
    for (size_t q = 0; q < cands.size(); ++q) {
      ws += k.w[cands[q]];
      if (ws >= bp + tau) {
        last = q;
        break;
      }
    }
    if (last == cands.size()) return 0;
    std::vector<char> in(size_t(k.m), 0);
    for (size_t q = 0; q <= last; ++q) in[size_t(cands[q])] = 1;
    for (size_t q = last + 1; q-- > 0;)
      if (ws - k.w[cands[q]] >= bp + tau) {
        ws -= k.w[cands[q]];
        in[size_t(cands[q])] = 0;
      }
    for (int32_t i : frac) {
      if (in[size_t(i)]) {
        E.push_back({i, 1, k.w[i]});
        ysum += k.y(i);
      } else {
        R.push_back(i);
      }
    }
  }
  int64_t beta = int64_t(E.size()) - 1;
  const int32_t n = int32_t(E.size() + R.size());
  const bool small = n > 2 && n <= L;
  bool done = false;
  if (mode == 2 || (mode == 4 && !small)) {
    if (R.empty()) {
      if (!(ysum - double(beta) > mu)) return 0;
      done = true;
    } else {
      std::vector<entry> E2 = E;
      const double lhs = lift_over_cover(k, R, bp, tau, beta, E2, clock);
      if (lhs - double(beta) > mu) {
        E = E2;
        done = true;
      }
    }
  }
  if (!done) {
    if (!small) return 0;
    // The small knapsack of R then C with capacity b' + tau, by the
    // covering LP; released fixed items stand at value 1.
    std::vector<int32_t> items(R);
    for (const entry &e : E) items.push_back(e.item);
    std::vector<double> wi, yi, ci(items.size(), 0.0);
    for (int32_t i : items) {
      wi.push_back(k.w[i]);
      yi.push_back(released[size_t(i)] ? 1.0 : k.y(i));
    }
    double r = 0;
    int made = 0;
    const int st = cut_cover_facet_lp(env, n, wi.data(), yi.data(), ci.data(), &r, bp + tau, mu, &made);
    if (made) *lpflag = 1;
    if (st < 0) return 0;
    if (st > 0) return st;
    if (!made) return 0;
    E.clear();
    for (size_t t = 0; t < items.size(); ++t)
      if (ci[t] > 0) E.push_back({items[t], int64_t(ci[t]), k.w[items[t]]});
    if (E.empty()) return 0;
    beta = int64_t(r);
  }
  std::vector<double> T;
  lifting_order(k, key, fixed);
  if (!down_lift(k, fixed, tau, E, &beta, &bp, T, clock)) return 0;
  lifting_order(k, key, zero);
  if (!lift_zero_exact(k, zero, bp, tau, beta, E, T, clock)) return 0;
  write_out(k, E, beta, cnt, rhs, ocols, ocoefs);
  return 0;
}

int cover_separate(const knap &k, double b, const double *key, int32_t *cnt, double *rhs, int32_t *ocols,
                   double *ocoefs, detclock *clock) {
  parts p;
  partition(k, b, &p);
  double bp = p.b;
  const double W = bp <= 1 ? 1e-6 : 1e-6 * std::fabs(bp);
  double fsum = 0.0;
  for (int32_t i : p.frac) fsum += k.w[i];
  if (p.frac.empty() || fsum < bp + W) return 0;
  const double tau = 1e-6 * std::max(1.0, std::fabs(bp));
  std::vector<int32_t> cands = p.frac, P, R;
  double vs = 0, ve = 0;
  cover_find(k, cands, bp, W, &vs, &ve, P, R);
  if (R.empty()) return 0;
  std::vector<entry> E;
  int64_t beta = int64_t(P.size());
  const double lhs = lift_over_packing(k, P, R, bp, tau, E, clock);
  if (!(lhs > double(P.size()) + 0.1)) {
    E.clear();
    if (vs <= 0 && ve <= 0) return 0;
    if (vs > 0.1) {
      for (int32_t i : p.frac)
        if (k.w[i] >= bp + W) E.push_back({i, 1, k.w[i]});
      beta = 0;
    } else if (ve > 0.1) {
      extended_cover(k, p.frac, bp, W, E, &beta);
    }
    if (E.empty()) return 0;
  }
  std::vector<double> T;
  std::vector<int32_t> fixed = p.fixed, zero = p.zero;
  lifting_order(k, key, fixed);
  if (!down_lift(k, fixed, tau, E, &beta, &bp, T, clock)) return 0;  // table past its cap: no cut
  lifting_order(k, key, zero);
  lift_zero_items(k, zero, bp, tau, beta, E, clock);
  write_out(k, E, beta, cnt, rhs, ocols, ocoefs);
  return 0;
}

}  // namespace

int cut_cover_separate(sepworkspace *ws, int32_t m, const int32_t *cols, const double *w, const int32_t *cmpl,
                       const double *x, double b, const double *key, int32_t *cnt, double *rhs, int32_t *ocols,
                       double *ocoefs, detclock *clock) {
  *cnt = 0;
  *rhs = 0.0;
  if (!ws) return VNTERR_NULL_POINTER;
  if (int st = cut_workspace_reserve(ws, 0, 0, CUTWS_KNAPSACK)) return st;
  if (b < 0 || m < 1) return 0;
  const knap k{m, cols, w, cmpl, x};
  try {
    return cover_separate(k, b, key, cnt, rhs, ocols, ocoefs, clock);
  } catch (const std::bad_alloc &) {
    *cnt = 0;
    return 0;  // scratch or lifting table out of memory: no cut
  }
}

int cut_cover_exact(vntenv *env, sepworkspace *ws, int32_t m, const int32_t *cols, const double *w, const int32_t *cmpl,
                    double b, double mu, const double *x, const double *key, int32_t *cnt, double *rhs, int32_t *ocols,
                    double *ocoefs, int32_t L, int *lpflag, detclock *clock) {
  *cnt = 0;
  *rhs = 0.0;
  *lpflag = 0;
  if (!ws) return VNTERR_NULL_POINTER;
  if (int st = cut_workspace_reserve(ws, 0, 0, CUTWS_KNAPSACK)) return st;
  if (!env || m < 1) return 0;
  const knap k{m, cols, w, cmpl, x};
  const int mode = int(param_get_intval(env, PRM_COVER_LIFTING));
  try {
    const int st = cover_exact(env, k, b, mu, key, mode, L, cnt, rhs, ocols, ocoefs, lpflag, clock);
    if (st) *cnt = 0;
    return st;
  } catch (const std::bad_alloc &) {
    *cnt = 0;
    return 0;  // scratch or lifting table out of memory: no cut
  }
}

namespace {

// The routines of the knapsack cover generator by hidden MIP parameter
// 2122 (mode p, 0 counts as 1) and the size limit L = max(0, -SHORT_KNAPSACK):
// p = 1 the default routine, then the exact one when it found nothing and
// L > 0; p = 2, 3, 4 the exact routine, for p = 3 followed by the default
// one when it found nothing and its LP made no inequality.
int knapsack_cover_routines(vntenv *env, sepworkspace *ws, int32_t m, const int32_t *cols, const double *w,
                            const int32_t *cmpl, double cap, const double *x, const double *key, int32_t *cnt,
                            double *rhs, int32_t *ocols, double *ocoefs, detclock *clock) {
  int p = env ? int(param_get_intval(env, PRM_COVER_LIFTING)) : 1;
  if (p == 0) p = 1;
  const int32_t q = env ? int32_t(param_get_intval(env, PRM_SHORT_KNAPSACK)) : 0;
  const int32_t L = q < 0 ? -q : 0;
  double mu = 0.1;
  if (env && L > 0) {
    const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS), epint = param_get_dblval(env, VNT_PARAM_EPINT);
    if (eprhs <= 1e-9 && epint <= 1e-9) mu = std::max(eprhs, epint);
  }
  int lpflag = 0;
  if (p == 1) {
    if (int st = cut_cover_separate(ws, m, cols, w, cmpl, x, cap, key, cnt, rhs, ocols, ocoefs, clock)) return st;
    if (*cnt == 0 && L > 0)
      return cut_cover_exact(env, ws, m, cols, w, cmpl, cap, mu, x, key, cnt, rhs, ocols, ocoefs, L, &lpflag, clock);
    return 0;
  }
  if (int st = cut_cover_exact(env, ws, m, cols, w, cmpl, cap, mu, x, key, cnt, rhs, ocols, ocoefs, L, &lpflag, clock))
    return st;
  if (p == 3 && *cnt == 0 && !lpflag)
    return cut_cover_separate(ws, m, cols, w, cmpl, x, cap, key, cnt, rhs, ocols, ocoefs, clock);
  return 0;
}

int gen_cover(sepworkspace *ws, const cutrow *base, const double *x, const double *key, double minviol,
              const double *lb, const double *ub, bool dropranges, cutrow *out, double *violation, detclock *clock) {
  if (violation) *violation = 0.0;
  cut_row_clear(out, clock);
  if (int st = cut_workspace_reserve(ws, 0, 0, CUTWS_KNAPSACK)) return st;
  const int32_t len = cut_row_length(base);
  if (len < 2) return 0;
  int32_t *cols = ws->I[1], *cmpl = ws->I[5], *ocols = ws->I[9];
  double *w = ws->D[1], *ocoefs = ws->D[2];
  double cap = 0;
  const int32_t m = cut_cover_knapsack(ws->binmap, ws->ctype, lb, ub, ws->next, cut_row_rhs(base), len,
                                       cut_row_indices(base), cut_row_values(base), ws->Z, cols, w, cmpl, &cap, clock);
  if (m <= 1) return 0;
  int32_t cnt = 0;
  double rhs = 0;
  // The knapsack cover (bit 1) chooses its routines; the local cover runs
  // the default routine alone.
  vntenv *env = dropranges && ws->cover ? ws->cover->env : nullptr;
  if (int st = knapsack_cover_routines(env, ws, m, cols, w, cmpl, cap, x, key, &cnt, &rhs, ocols, ocoefs, clock))
    return st;
  if (cnt == 0) return 0;
  for (int32_t t = 0; t < cnt; ++t) cut_row_add_coef(out, ocols[t], clock, ocoefs[t]);
  cut_row_add_rhs(out, rhs);
  cut_row_raise_generation(out, cut_row_generation(base) + 1);
  if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
  if (dropranges) {
    int changed = 0;
    cut_row_drop_small_ranges(out, ws, &changed, clock, 1e-6);
  }
  const double v = cut_row_activity(out, x, clock) - cut_row_rhs(out);
  if (v < minviol - 1e-10 || v < -minviol * double(cut_row_length(out)) - 1e-10) {
    cut_row_clear(out, clock);
    return 0;
  }
  if (violation) *violation = v;
  return 0;
}

}  // namespace

int cut_gen_knapsack_cover(sepworkspace *ws, const cutrow *base, const double *x, const double *key, double minviol,
                           cutrow *out, double *violation, detclock *clock) {
  if (!ws) return VNTERR_NULL_POINTER;
  return gen_cover(ws, base, x, key, minviol, ws->lb, ws->ub, true, out, violation, clock);
}

int cut_gen_local_cover(sepworkspace *ws, const cutrow *base, const double *x, const double *key, double minviol,
                        cutrow *out, double *violation, detclock *clock) {
  if (!ws) return VNTERR_NULL_POINTER;
  const double *lb = ws->nodelb ? ws->nodelb : ws->lb;
  const double *ub = ws->nodeub ? ws->nodeub : ws->ub;
  return gen_cover(ws, base, x, key, minviol, lb, ub, false, out, violation, clock);
}
