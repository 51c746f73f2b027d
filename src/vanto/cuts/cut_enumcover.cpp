// Enumerated covers (cut type 20, counted with the covers): at the root the
// maximal packings of every model row side whose knapsack has 2 .. p items
// (p = hidden MIP parameter 2083) are stored once; each separation call
// solves, row by row, the covering LP over the stored packings and hands
// the inequality its duals give to the cut pool.
#include "cuts/cut_enumcover.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_gubcover.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_strengthen.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "vanto/vanto.h"

struct enumcoverdata {
  int32_t nrows = 0;
  std::vector<int64_t> colbeg{0};   // first column entry of each stored row
  std::vector<int32_t> cols;        // items' columns, a complemented item as ~j
  std::vector<int64_t> maskbeg{0};  // first mask of each stored row
  std::vector<uint32_t> masks;      // maximal packings, bit i = the row's item i
};

void cut_free_enumcover_data(enumcoverdata **p) {
  if (!p || !*p) return;
  delete *p;
  *p = nullptr;
}

int32_t cut_enumcover_rows(const enumcoverdata *d) { return d ? d->nrows : 0; }

namespace {

// Stores the packings of every short row side (see cut_enumcover_root_setup).
int store_short_rows(vntenv *env, sepworkspace *ws, int32_t p, double eprhs, int64_t maskroom, enumcoverdata *d,
                     uint32_t *marks, std::vector<uint32_t> &room, detclock *clock) {
  return cut_cover_row_knapsacks(ws, clock, [&](int32_t r, int side, int32_t m, double b) {
    int32_t *cols = ws->I[1], *cmpl = ws->I[5];
    double *w = ws->D[1];
    // Strengthened as the root's knapsack conversion does (mode 3).
    int32_t len = m;
    int code = 0;
    cut_strengthen(env, ws->ctype, ws->lb, ws->ub, 3, &len, &b, cols, w, cmpl, &code);
    // An item heavier than the capacity is 0 at every point of the knapsack
    // and in no packing: its row of the covering LP could not be covered
    // (the LP would be infeasible at every call). It leaves the row, that
    // is, it gets coefficient 0 in the row's cuts.
    int32_t kept = 0;
    for (int32_t i = 0; i < len; ++i) {
      if (w[i] > b + eprhs) continue;
      cols[kept] = cols[i];
      w[kept] = w[i];
      cmpl[kept] = cmpl[i];
      ++kept;
    }
    len = kept;
    if (len < 2 || len > p || len > 32) return 0;
    // The separator reads the LP point of the structural columns only.
    if (std::any_of(cols, cols + len, [&](int32_t j) { return j >= ws->n; })) return 0;
    const int64_t left = maskroom - int64_t(d->masks.size());
    if (left < 2) return 0;
    room.resize(size_t(std::min<int64_t>(left, int64_t(1) << 22)));
    int64_t np = 0;
    if (cut_enum_packings(len - 1, w, int64_t(room.size()), room.data(), &np, clock, b + eprhs) != 0) return 0;
    for (int32_t i = 0; i < len; ++i) d->cols.push_back(cmpl[i] ? ~cols[i] : cols[i]);
    d->masks.insert(d->masks.end(), room.begin(), room.begin() + np);
    d->colbeg.push_back(int64_t(d->cols.size()));
    d->maskbeg.push_back(int64_t(d->masks.size()));
    ++d->nrows;
    marks[r] |= side == 0 ? CUT_COVER_MARK_ENUM : CUT_COVER_MARK_ENUMNEG;
    return 0;
  });
}

}  // namespace

int cut_enumcover_root_setup(vntenv *env, sepworkspace *ws, int32_t p, uint32_t *marks, int64_t maskroom,
                             enumcoverdata **out) {
  cut_free_enumcover_data(out);
  if (p < 2) return 0;
  detclock *clock = env_clock(env);
  const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS);
  enumcoverdata *d = nullptr;
  int st = 0;
  try {
    d = new enumcoverdata;
    std::vector<uint32_t> room;
    st = store_short_rows(env, ws, p, eprhs, maskroom, d, marks, room, clock);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (st) {
    delete d;
    for (int32_t r = 0; r < ws->nmodel; ++r) marks[r] &= ~(CUT_COVER_MARK_ENUM | CUT_COVER_MARK_ENUMNEG);
    return st;
  }
  if (d->nrows == 0) {
    delete d;
    return 0;
  }
  *out = d;
  return 0;
}

int cut_enumcover_separate(vntenv *env, const enumcoverdata *d, const double *x, const char *ctype, const double *lb,
                           const double *ub, cutpool *pool, int32_t thread, int32_t cap, int64_t nzcap, int32_t *added,
                           int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (!d || d->nrows == 0 || cap < 1 || nzcap < 1) return 0;
  const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS), epint = param_get_dblval(env, VNT_PARAM_EPINT);
  const double theta = eprhs <= 1e-9 && epint <= 1e-9 ? 1.0 + std::max(eprhs, epint) : 1.03;
  detclock *clock = env_clock(env);
  cutcoverlpguard guard(env);
  try {
    std::vector<double> r, pi, coef;
    std::vector<int32_t> idx;
    for (int32_t k = 0; k < d->nrows && *added < cap && *addednz < nzcap; ++k) {
      const int64_t c0 = d->colbeg[size_t(k)], c1 = d->colbeg[size_t(k) + 1];
      const int64_t m0 = d->maskbeg[size_t(k)], m1 = d->maskbeg[size_t(k) + 1];
      const int32_t g = int32_t(c1 - c0);
      r.assign(size_t(g), 0.0);
      pi.assign(size_t(g), 0.0);
      for (int32_t i = 0; i < g; ++i) {
        const int32_t c = d->cols[size_t(c0 + i)];
        const double y = c >= 0 ? x[c] : 1.0 - x[~c];
        r[size_t(i)] = std::max(1e-5, y);
      }
      int optimal = 0;
      double z = 0;
      if (int st = cut_covering_lp(guard.env(), g, m1 - m0, d->masks.data() + m0, r.data(), &optimal, &z, pi.data(),
                                   nullptr, nullptr))
        return st;
      if (!optimal || z <= theta) continue;
      // sum pi_i y_i <= 1 back in the columns.
      double rhs = 1.0;
      idx.clear();
      coef.clear();
      for (int32_t i = 0; i < g; ++i) {
        const int32_t c = d->cols[size_t(c0 + i)];
        if (!(pi[size_t(i)] > 1e-12)) continue;  // duals of the >= rows are non-negative
        if (c >= 0) {
          idx.push_back(c);
          coef.push_back(pi[size_t(i)]);
        } else {
          idx.push_back(~c);
          coef.push_back(-pi[size_t(i)]);
          rhs -= pi[size_t(i)];
        }
      }
      int32_t nz = int32_t(idx.size());
      int code = 0;
      cut_strengthen(env, ctype, lb, ub, 3, &nz, &rhs, idx.data(), coef.data(), nullptr, &code);
      if (nz < 1) continue;
      int notstored = 0;
      int32_t pos = -1;
      if (int st = cut_pool_add(pool, thread, 20, 1, nz, 'L', rhs, idx.data(), coef.data(), &notstored, &pos, clock))
        return st;
      if (notstored) continue;
      ++*added;
      *addednz += nz;
    }
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

int cut_sep_enumcover(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (!c.state || !c.pool || !c.x) return 0;
  const auto *d = static_cast<const enumcoverdata *>(mip_shared_object(c.state, MIP_SLOT_ENUMCOVER));
  if (!d) return 0;
  return cut_enumcover_separate(c.env, d, c.x, c.state->ctype, c.state->globallb, c.state->globalub, c.pool, c.thread,
                                cap, nzcap, added, addednz);
}
