// Indicator aggregation and the disjunctive rows of indicator columns with
// several implications (see mippre_preind.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/genc_linearize.h"
#include "genc/ind_set.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_preind.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

using rowvec = std::vector<std::pair<int32_t, double>>;

// Row-wise copy of the column-wise matrix of lp.
std::vector<rowvec> row_copy(const lpdata *d, detclock *clock) {
  std::vector<rowvec> rows(static_cast<size_t>(d->nrows));
  for (int32_t j = 0; j < d->ncols; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      rows[size_t(d->matind[k])].emplace_back(j, d->matval[k]);
  detclock_charge(clock, uint64_t(d->matbeg[d->ncols > 0 ? d->ncols - 1 : 0]) + uint64_t(d->ncols) + 1);
  return rows;
}

bool is_binary(const lpdata *d, int32_t j) {
  return d->ctype && (d->ctype[j] == 'B' || (d->ctype[j] == 'I' && d->lb[j] >= 0 && d->ub[j] <= 1));
}

struct aggwork {
  vntenv *env;
  vntlp *lp;
  std::vector<rowvec> rows;
  std::vector<double> rhs;
  std::vector<int64_t> use;
  std::vector<int32_t> map;  // 0: not replaced; k > 0: column k - 1; k < 0: complement of ~k
  std::vector<char> sos;
  // Follows the map from column c; *sign is negated at each complemented step.
  int32_t resolve(int32_t c, int *sign) {
    uint64_t steps = 0;
    while (map[size_t(c)] != 0) {
      const int32_t m = map[size_t(c)];
      if (m > 0) {
        c = m - 1;
      } else {
        c = ~m;
        *sign = -*sign;
      }
      ++steps;
    }
    env_charge(env, steps + 1);
    return c;
  }
  bool mippre_ind_substitute_column(int32_t i, int32_t C, int32_t y, bool comp);
};

// One replacement: entry i's indicator column C becomes y (its complement
// when comp), the row copy follows and the linking row is added.
bool aggwork::mippre_ind_substitute_column(int32_t i, int32_t C, int32_t y, bool comp) {
  int sign = comp ? -1 : 1;
  const int32_t f = resolve(y, &sign);
  comp = sign < 0;
  if (f == C) return false;
  lpdata *d = lp->lpdata;
  indicatorset *s = d->indicators;
  // The linking row first: without it nothing is recorded.
  const int32_t li[2] = {f, C};
  const double lv[2] = {1.0, comp ? 1.0 : -1.0};
  const double lrhs = comp ? 1.0 : 0.0;
  const char lsense = 'E';
  const int64_t beg[1] = {0};
  if (genc_add_rows(env, lp, 1, 2, &lrhs, &lsense, beg, li, lv, nullptr) != 0) return false;
  d = lp->lpdata;
  if (d->ctype && d->ctype[f] != 'B') {
    d->ctype[f] = 'B';
    d->lb[f] = std::max(0.0, d->lb[f]);
    d->ub[f] = std::min(1.0, d->ub[f]);
    prob_update_type(lp);
  }
  uint64_t work = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    rowvec &row = rows[r];
    work += row.size();
    auto pc = std::find_if(row.begin(), row.end(), [&](const auto &e) { return e.first == C; });
    if (pc == row.end()) continue;
    auto pf = std::find_if(row.begin(), row.end(), [&](const auto &e) { return e.first == f; });
    if (pf == row.end()) continue;
    const double a = pc->second;
    if (comp) {
      pf->second -= a;
      rhs[r] -= a;
    } else {
      pf->second += a;
    }
    if (pf->second == 0.0) {
      --use[size_t(f)];
      row.erase(pf);
      pc = std::find_if(row.begin(), row.end(), [&](const auto &e) { return e.first == C; });
    }
    row.erase(pc);
    --use[size_t(C)];
  }
  env_charge(env, work + 1);
  s->indcol[i] = f;
  if (comp) s->state[i] = -s->state[i];
  map[size_t(C)] = comp ? ~f : f + 1;
  --use[size_t(C)];
  return true;
}

}  // namespace

void mippre_aggregate_indicators(vntenv *env, vntlp *lp) {
  if (prob_complete(env, lp)) return;
  lpdata *d = lp->lpdata;
  indicatorset *s = d->indicators;
  if (!s || s->count == 0) return;
  detclock *clock = env_clock(env);
  const int32_t n = d->ncols;
  aggwork w{env, lp, {}, {}, {}, {}, {}};
  try {
    w.rows = row_copy(d, clock);
    w.rhs.assign(d->rhs, d->rhs + d->nrows);
    w.use.assign(size_t(n), 0);
    w.map.assign(size_t(n), 0);
    w.sos.assign(size_t(n), 0);
  } catch (const std::bad_alloc &) {
    return;
  }
  for (int32_t j = 0; j < n; ++j) w.use[size_t(j)] = d->matcnt[j];
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->indcol[i] >= 0) ++w.use[size_t(s->indcol[i])];
    if (s->lincol[i] >= 0) ++w.use[size_t(s->lincol[i])];
  }
  if (lp->qp && lp->qp->qmat) {
    const qmatrix *q = lp->qp->qmat;
    for (int32_t j = 0; j < n && j < q->colcap; ++j) {
      if (q->qcnt) w.use[size_t(j)] += q->qcnt[j];
      if (q->qdiag && q->qdiag[j] != 0.0) ++w.use[size_t(j)];
    }
  }
  if (const sosdata *so = d->sos)
    for (int64_t k = 0; k < so->beg[so->count]; ++k) {
      w.sos[size_t(so->ind[k])] = 1;
      w.use[size_t(so->ind[k])] = std::numeric_limits<int64_t>::max();
    }
  const int64_t reduce = param_get_intval(env, VNT_PARAM_REDUCE);
  const bool dual = reduce == 2 || reduce == 3;
  // Rows of each column in the row copy (the rows do not change which
  // columns they hold except by the removals of the substitutions).
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->indcol[i] < 0) continue;
    int sign = 1;
    const int32_t C = w.resolve(s->indcol[i], &sign);
    s->indcol[i] = C;
    if (sign < 0) s->state[i] = -s->state[i];
    d = lp->lpdata;
    const int32_t nrows0 = int32_t(w.rows.size());
    bool done = false;
    for (int64_t k = d->matbeg[C]; k < d->matbeg[C] + d->matcnt[C] && !done; ++k) {
      const int32_t r = d->matind[k];
      if (r >= nrows0) continue;
      const rowvec &row = w.rows[size_t(r)];
      if (row.size() != 2) continue;
      const int at = row[0].first == C ? 0 : row[1].first == C ? 1 : -1;
      if (at < 0) continue;
      const int32_t y = row[size_t(1 - at)].first;
      const double G = row[size_t(at)].second, H = row[size_t(1 - at)].second, b = w.rhs[size_t(r)];
      if (w.sos[size_t(C)] && w.sos[size_t(y)]) break;
      if (std::fabs(G) < 1e-13 || std::fabs(H) < 1e-13) continue;
      const bool equal = std::fabs(G / H + 1) < 1e-13 && std::fabs(b / H) < 1e-13;
      const bool compl_ = std::fabs(G / H - 1) < 1e-13 && std::fabs(b / H - 1) < 1e-13;
      if (!equal && !compl_) continue;
      char sense = d->sense[r];
      if (sense != 'E') {
        // An inequality ties C to y only one way: the row must force C to
        // its triggering value whenever the new literal is true, and C
        // (used nowhere else) must cost nothing, so that a solution with C
        // at the other value can move C without loss.
        if (sense == 'R' || !dual || !is_binary(d, y) || w.use[size_t(C)] != 2 || d->obj[C] != 0.0) continue;
        if (H < 0) sense = sense == 'L' ? 'G' : 'L';
        const bool trig1 = s->state[i] > 0;
        const char want = compl_ ? (trig1 ? 'G' : 'L') : (trig1 ? 'L' : 'G');
        if (sense != want) continue;
      }
      done = w.mippre_ind_substitute_column(i, C, y, compl_);
      d = lp->lpdata;
    }
  }
  // Chains that later replacements created.
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->indcol[i] < 0) continue;
    int sign = 1;
    s->indcol[i] = w.resolve(s->indcol[i], &sign);
    if (sign < 0) s->state[i] = -s->state[i];
  }
}

// ---- disjunctive rows --------------------------------------------------------------

namespace {

// Adds one implication "y >= b" (f = 1) or "y <= b" (f = -1) to a side: for
// each equality row a_y y + sum a_h x_h = r holding y, the inequality
// sum (f a_h / a_y) x_h <= f (r / a_y - b) that the implication gives over
// the row's other columns (a sum that becomes exactly 0 is kept as 1e-13 so
// the column stays listed). True (give up) at a column whose bounds
// straddle 0.
bool mippre_ind_slack_aggregate(const lpdata *d, const std::vector<rowvec> &rows, std::vector<double> &dense,
                                std::vector<int32_t> &list, double *acc, int32_t y, detclock *clock, double f,
                                double b) {
  detclock_charge(clock, 3 * uint64_t(d->matcnt[y]));
  for (int64_t k = d->matbeg[y]; k < d->matbeg[y] + d->matcnt[y]; ++k) {
    const int32_t r = d->matind[k];
    if (d->sense[r] != 'E') continue;
    const double ay = d->matval[k];
    if (std::fabs(ay) < 1e-10) continue;
    *acc += (d->rhs[r] / ay - b) * f;
    detclock_charge(clock, 4 * uint64_t(rows[size_t(r)].size()));
    for (const auto &[h, ah] : rows[size_t(r)]) {
      if (h == y) continue;
      if (d->lb[h] < 0 && d->ub[h] > 0) return true;
      double &c = dense[size_t(h)];
      if (c == 0.0) list.push_back(h);
      c += ah * f / ay;
      if (c == 0.0) c = 1e-13;
    }
  }
  return false;
}

}  // namespace

int mippre_ind_disjunctive_rows(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const indicatorset *s = d->indicators;
  if (!s || s->count < 2) return 0;
  detclock *clock = env_clock(env);
  const int32_t n = d->ncols;
  std::vector<rowvec> rows;
  std::vector<int32_t> order(static_cast<size_t>(s->count));
  std::vector<double> dense[2];
  std::vector<int32_t> list[2];
  try {
    rows = row_copy(d, clock);
    dense[0].assign(size_t(n), 0.0);
    dense[1].assign(size_t(n), 0.0);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < s->count; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return s->indcol[a] < s->indcol[b]; });
  detclock_charge(clock, 2 * uint64_t(s->count) + 1);
  // The new rows, added after the walk (the walk reads the matrix).
  std::vector<int64_t> nbeg;
  std::vector<int32_t> nind;
  std::vector<double> nval, nrhs;
  size_t g = 0;
  while (g < order.size()) {
    size_t e = g + 1;
    while (e < order.size() && s->indcol[order[e]] == s->indcol[order[g]]) ++e;
    const int32_t z = s->indcol[order[g]];
    if (e - g < 2 || z < 0) {
      g = e;
      continue;
    }
    double acc[2] = {0, 0};
    bool giveup = false;
    for (size_t q = g; q < e && !giveup; ++q) {
      const int32_t i = order[q];
      detclock_charge(clock, 3);
      if (s->sense[i] == 'E') {
        giveup = true;
        break;
      }
      const double f = s->sense[i] == 'G' ? 1.0 : -1.0;
      const int side = s->state[i] > 0 ? 1 : 0;
      const int32_t y = s->lincol[i];
      if (y < 0) continue;
      giveup = mippre_ind_slack_aggregate(d, rows, dense[side], list[side], &acc[side], y, clock, f, s->rhs[i]);
    }
    if (!giveup && !list[0].empty() && !list[1].empty()) {
      auto merged = [&](int32_t h) {
        const double c1 = dense[1][size_t(h)], c0 = dense[0][size_t(h)];
        const double m = d->lb[h] >= 0 ? std::min(c1, c0) : std::max(c1, c0);
        return m;
      };
      std::vector<std::pair<int32_t, double>> out;
      for (int32_t h : list[1]) out.emplace_back(h, merged(h));
      for (int32_t h : list[0])
        if (dense[1][size_t(h)] == 0.0) {
          const double m = merged(h);
          if (m != 0.0) out.emplace_back(h, m);
        }
      std::sort(out.begin(), out.end());
      nbeg.push_back(int64_t(nind.size()));
      for (const auto &[h, c] : out)
        if (std::fabs(c) > 1e-13) {
          nind.push_back(h);
          nval.push_back(c);
        }
      if (int64_t(nind.size()) == nbeg.back())
        nbeg.pop_back();
      else
        nrhs.push_back(std::max(acc[0], acc[1]));
      detclock_charge(clock, 2 * uint64_t(out.size()) + 1);
    }
    for (int side = 0; side < 2; ++side) {
      for (int32_t h : list[side]) dense[side][size_t(h)] = 0.0;
      list[side].clear();
    }
    g = e;
  }
  if (nrhs.empty()) return 0;
  const std::vector<char> sense(nrhs.size(), 'L');
  return genc_add_rows(env, lp, int32_t(nrhs.size()), int64_t(nind.size()), nrhs.data(), sense.data(), nbeg.data(),
                       nind.data(), nval.data(), nullptr);
}
