// Probing of binaries at the root of the MIP search (and the probe of one
// binary that node probing shares): the two probes of a column, what they
// prove together, and the pass over all candidates with its effort and time
// limits, progress callbacks and log lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_rowwise.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

constexpr double NO_LIMIT = 1e75;

// Loads the probe's values of an undone record into a map (after an undo
// `saved` holds the probe's values).
void load_map(probeview::probemap *m, const revarray *r, int32_t n) {
  if (m->stamp.size() != size_t(n)) {
    m->stamp.assign(size_t(n), 0);
    m->value.assign(size_t(n), 0.0);
    m->gen = 0;
  }
  if (++m->gen == 0) {
    std::fill(m->stamp.begin(), m->stamp.end(), 0);
    m->gen = 1;
  }
  for (int32_t i = 0; i < r->undone; ++i) {
    const size_t j = size_t(r->idx[i]);
    m->stamp[j] = m->gen;
    m->value[j] = r->saved[i];
  }
}

// Closes the gaps that insertions left between the columns and shrinks the
// arrays to the entries. 0 or 1001.
int compact_columns(lpdata *d, detclock *clock) {
  int64_t nnz = 0;
  for (int32_t j = 0; j < d->ncols; ++j) nnz += d->matend[j] - d->matbeg[j];
  const int64_t cap = std::max<int64_t>(nnz, 1);
  auto *ni = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cap)));
  auto *nv = static_cast<double *>(mem_alloc(sizeof(double) * size_t(cap)));
  if (!ni || !nv) {
    mem_free(&ni);
    mem_free(&nv);
    return VNTERR_NO_MEMORY;
  }
  int64_t pos = 0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const int64_t b = d->matbeg[j], e = d->matend[j];
    d->matbeg[j] = pos;
    for (int64_t p = b; p < e; ++p, ++pos) {
      ni[pos] = d->matind[p];
      nv[pos] = d->matval[p];
    }
    d->matend[j] = pos;
    d->matcnt[j] = int32_t(pos - d->matbeg[j]);
  }
  mem_free(&d->matind);
  mem_free(&d->matval);
  d->matind = ni;
  d->matval = nv;
  d->nzspace = cap;
  detclock_charge(clock, uint64_t(nnz) + uint64_t(d->ncols) + 1);
  return 0;
}

cliquetable *state_cliques(mipstate *s) { return static_cast<cliquetable *>(s->cliques); }

impltable *state_impl(mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  return ms ? ms->impl : nullptr;
}

// Implications may be added while no worker holds a reference to the table.
bool impl_writable(mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  if (!ms || !ms->impl || ms->shareowner) return false;
  const mipsharedslot &sl = s->slots[MIPPRE_SLOT_IMPL];
  return !sl.object || sl.refcount <= 1;
}

// Commits one bound with its propagation; an infeasible propagation is
// taken back and only the bound itself stays.
void commit_bound(probeview *pv, int32_t j, char sense, double x) {
  mippre_probe_use_records(pv, 0);
  int inf = 0;
  mippre_probe_fix_and_propagate(pv, j, sense, x, &inf);
  if (inf) {
    mippre_probe_undo(pv);
    mippre_probe_use_records(pv, 0);
    if (sense == 'L' ? x <= pv->ub[j] : x >= pv->lb[j]) mippre_probe_set_bound(pv, j, sense, x);
  }
  mippre_probe_use_records(pv, 0);
}

// After a strengthening: the view's pointers follow the arrays that may
// have moved, and the activity sums of the changed rows are recomputed.
void refresh_view(probeview *pv, const lpdata *d, const mipstate *s, const std::vector<int32_t> &list) {
  pv->v.matbeg = d->matbeg;
  pv->v.matend = d->matend;
  pv->v.matind = d->matind;
  pv->v.matval = d->matval;
  pv->v.rwbeg = s->rwbeg;
  pv->v.rwend = s->rwend;
  pv->v.rwind = s->rwind;
  pv->v.rwval = s->rwval;
  for (int32_t r : list) mippre_probe_recompute_row(pv, r);
}

}  // namespace

// ---- slack rows and coefficient strengthening -------------------------------------

void mippre_probe_find_slack_rows(probeview *pv, int v, std::vector<int32_t> &mark, probeslackrows *out) {
  const int32_t m = pv->m;
  if (mark.size() < size_t(m)) mark.assign(size_t(m), 0);
  std::vector<int32_t> rows;
  uint64_t w = 2;
  for (const revarray *r : {pv->curlo, pv->curhi})
    for (int32_t i = 0; i < r->count; ++i) {
      const int32_t j = r->idx[i];
      ++w;
      for (int64_t p = pv->v.matbeg[j]; p < pv->v.matend[j]; ++p) {
        const int32_t row = pv->v.matind[p];
        w += 3;
        if (!mark[size_t(row)]) {
          mark[size_t(row)] = 1;
          rows.push_back(row);
        }
      }
    }
  for (int32_t r : rows) {
    mark[size_t(r)] = 0;
    w += 6;
    if (pv->xtype && pv->xtype[pv->n + r] == 'B') continue;
    const char sense = pv->v.sense[r];
    const double rhs = pv->v.rhs[r];
    double d = 0;
    if (sense == 'G' && pv->mininf[size_t(r)] == 0 && pv->minact[size_t(r)] > rhs + 1e-6) {
      mippre_probe_recompute_row(pv, r);
      d = pv->minact[size_t(r)] - rhs;
    } else if (sense == 'L' && pv->maxinf[size_t(r)] == 0 && pv->maxact[size_t(r)] < rhs - 1e-6) {
      mippre_probe_recompute_row(pv, r);
      d = rhs - pv->maxact[size_t(r)];
    } else {
      continue;
    }
    if (d > 9.999999999999999e-05) {
      out->row.push_back(r);
      out->value.push_back(v);
      out->amount.push_back(d);
    }
  }
  detclock_charge(pv->clock, w);
}

int mippre_sparse_make_room(int32_t nvec, int64_t *total, int64_t **beg, int64_t **end, int32_t **ind, double **val,
                            int32_t nlist, const int32_t *list, const int32_t *need, detclock *clock) {
  int64_t *b = *beg, *e = *end;
  auto next_begin = [&](int32_t i) { return i + 1 < nvec ? b[i + 1] : *total; };
  bool fits = true;
  for (int32_t k = 0; k < nlist && fits; ++k) fits = next_begin(list[k]) - e[list[k]] >= need[k];
  if (fits) {
    detclock_charge(clock, 2 * uint64_t(nlist) + 1);
    return 0;
  }
  std::vector<int64_t> extra(size_t(nvec), 0);
  for (int32_t k = 0; k < nlist; ++k) extra[size_t(list[k])] += need[k];
  std::vector<int64_t> nb(size_t(nvec) + 1, 0);
  for (int32_t i = 0; i < nvec; ++i)
    nb[size_t(i) + 1] = nb[size_t(i)] + std::max<int64_t>(2, next_begin(i) - b[i]) + extra[size_t(i)];
  const int64_t M = nb[size_t(nvec)];
  const int64_t cap = M / 102400 * 102400 + 102400;
  auto *ni = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cap)));
  auto *nv = static_cast<double *>(mem_alloc(sizeof(double) * size_t(cap)));
  if (!ni || !nv) {
    mem_free(&ni);
    mem_free(&nv);
    return VNTERR_NO_MEMORY;
  }
  uint64_t w = 1;
  for (int32_t i = nvec - 1; i >= 0; --i) {
    const int64_t len = e[i] - b[i];
    for (int64_t p = 0; p < len; ++p) {
      ni[nb[size_t(i)] + p] = (*ind)[b[i] + p];
      nv[nb[size_t(i)] + p] = (*val)[b[i] + p];
    }
    w += uint64_t(len) + 1;
    b[i] = nb[size_t(i)];
    e[i] = b[i] + len;
  }
  mem_free(ind);
  mem_free(val);
  *ind = ni;
  *val = nv;
  *total = M;
  detclock_charge(clock, w);
  return 0;
}

double mippre_sparse_add_to_entry(const int64_t *beg, int64_t *end, int32_t *cnt, int32_t *ind, double *val, double x,
                                  int32_t a, int32_t i, detclock *clock) {
  // The whole vector is scanned: a vector need not be sorted; a new entry
  // goes before the first larger index (sorted vectors stay sorted).
  int64_t p = beg[i];
  while (p < end[i] && ind[p] != a) ++p;
  uint64_t w = uint64_t(p - beg[i]) + 1;
  if (p == end[i]) {
    p = beg[i];
    while (p < end[i] && ind[p] < a) ++p;
    for (int64_t q = end[i]; q > p; --q) {
      ind[q] = ind[q - 1];
      val[q] = val[q - 1];
    }
    w += uint64_t(end[i] - p);
    ind[p] = a;
    val[p] = 0.0;
    ++end[i];
    if (cnt) ++cnt[i];
  }
  val[p] += x;
  const double mag = std::fabs(val[p]);
  if (mag < 1e-6) {
    for (int64_t q = p; q + 1 < end[i]; ++q) {
      ind[q] = ind[q + 1];
      val[q] = val[q + 1];
    }
    w += uint64_t(end[i] - p);
    --end[i];
    if (cnt) --cnt[i];
  }
  detclock_charge(clock, w);
  return mag;
}

int mippre_probe_strengthen_coefficients(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, int32_t c,
                                         probeslackrows *rows) {
  // Only the internal presolved problem of the search is changed, never a
  // problem the user holds.
  if (!lp->poolorigin || !lp->lpdata->matend) return 0;
  detclock *clock = env_clock(env);
  lpdata *d = lp->lpdata;
  const size_t k = rows->row.size();
  if (k == 0 || c >= pv->n) return 0;
  std::vector<size_t> ord(k);
  std::iota(ord.begin(), ord.end(), size_t(0));
  std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) { return rows->row[a] < rows->row[b]; });
  // Room: one entry per listed row in column c, one in each listed row.
  std::vector<int32_t> list, need;
  // Implications on the slack of a row were derived from its present
  // coefficients: such rows keep them.
  if (pv->slackused) {
    std::vector<size_t> keep;
    for (size_t q : ord)
      if (!(*pv->slackused)[size_t(rows->row[q])]) keep.push_back(q);
    ord.swap(keep);
    if (ord.empty()) return 0;
  }
  for (size_t q : ord) {
    const int32_t r = rows->row[q];
    if (!list.empty() && list.back() == r)
      ++need.back();
    else
      list.push_back(r), need.push_back(1);
  }
  {
    const int32_t one[1] = {c};
    const int32_t cnt[1] = {int32_t(ord.size())};
    int64_t total = d->nzspace;
    int32_t ncols = d->ncols;
    if (int st = mippre_sparse_make_room(ncols, &total, &d->matbeg, &d->matend, &d->matind, &d->matval, 1, one, cnt,
                                         clock))
      return st;
    d->nzspace = total;
  }
  {
    int64_t total = s->rwnnz > 0 ? s->rwnnz : (pv->m > 0 ? s->rwend[pv->m - 1] : 0);
    if (pv->m > 0) total = std::max(total, s->rwend[pv->m - 1]);
    if (int st = mippre_sparse_make_room(pv->m, &total, &s->rwbeg, &s->rwend, &s->rwind, &s->rwval,
                                         int32_t(list.size()), list.data(), need.data(), clock))
      return st;
    s->rwnnz = total;
  }
  ++pv->coefchanges;
  for (size_t q : ord) {
    const int32_t r = rows->row[q];
    const double dd = rows->amount[q];
    const double t = d->sense[r] == 'G' ? -dd : dd;
    const double x = rows->value[q] == 1 ? t : -t;
    mippre_sparse_add_to_entry(d->matbeg, d->matend, d->matcnt, d->matind, d->matval, x, r, c, clock);
    // The row-wise copy keeps its own order: add in place or append.
    int64_t p = s->rwbeg[r];
    while (p < s->rwend[r] && s->rwind[p] != c) ++p;
    if (p == s->rwend[r]) {
      s->rwind[p] = c;
      s->rwval[p] = 0.0;
      ++s->rwend[r];
    }
    s->rwval[p] += x;
    if (std::fabs(s->rwval[p]) < 1e-6) {
      for (int64_t u = p; u + 1 < s->rwend[r]; ++u) {
        s->rwind[u] = s->rwind[u + 1];
        s->rwval[u] = s->rwval[u + 1];
      }
      --s->rwend[r];
    }
    if (rows->value[q] == 0) d->rhs[r] -= t;
    mippre_sort_row_entries(s->rwend[r] - s->rwbeg[r], s->rwind + s->rwbeg[r], s->rwval + s->rwbeg[r], d->ctype, clock);
  }
  refresh_view(pv, d, s, list);
  return 0;
}

// Strengthening for a probed row slack (row r0, the slack at 1): d times
// the slack row in its '<=' orientation is added to each row r that the
// probe leaves slack by d, so that r is tight when the slack is 1 and
// unchanged when it is 0. Rows gain entries. 0 or 1001.
int mippre_probe_strengthen_rowslack(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, int32_t r0,
                                     probeslackrows *rows) {
  if (!lp->poolorigin || !lp->lpdata->matend) return 0;
  detclock *clock = env_clock(env);
  lpdata *d = lp->lpdata;
  std::vector<int32_t> list;
  std::vector<double> amount;
  {
    std::vector<size_t> ord(rows->row.size());
    std::iota(ord.begin(), ord.end(), size_t(0));
    std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) { return rows->row[a] < rows->row[b]; });
    for (size_t q : ord) {
      const int32_t r = rows->row[q];
      if (r == r0 || rows->value[q] != 1 || (pv->slackused && (*pv->slackused)[size_t(r)])) continue;
      if (!list.empty() && list.back() == r) continue;
      list.push_back(r);
      amount.push_back(rows->amount[q]);
    }
  }
  if (list.empty()) return 0;
  // The slack row's entries by column.
  std::vector<std::pair<int32_t, double>> row0;
  for (int64_t q = s->rwbeg[r0]; q < s->rwend[r0]; ++q) row0.push_back({s->rwind[q], s->rwval[q]});
  std::sort(row0.begin(), row0.end());
  if (row0.empty()) return 0;
  std::vector<int32_t> cols, cneed(row0.size(), int32_t(list.size())), rneed(list.size(), int32_t(row0.size()));
  for (const auto &e : row0) cols.push_back(e.first);
  {
    int64_t total = d->nzspace;
    if (int st = mippre_sparse_make_room(d->ncols, &total, &d->matbeg, &d->matend, &d->matind, &d->matval,
                                         int32_t(cols.size()), cols.data(), cneed.data(), clock))
      return st;
    d->nzspace = total;
  }
  {
    int64_t total = std::max<int64_t>(s->rwnnz, pv->m > 0 ? s->rwend[pv->m - 1] : 0);
    if (int st = mippre_sparse_make_room(pv->m, &total, &s->rwbeg, &s->rwend, &s->rwind, &s->rwval,
                                         int32_t(list.size()), list.data(), rneed.data(), clock))
      return st;
    s->rwnnz = total;
  }
  ++pv->coefchanges;
  const double p = d->sense[r0] == 'G' ? -1.0 : 1.0;
  for (size_t q = 0; q < list.size(); ++q) {
    const int32_t r = list[q];
    const double qq = d->sense[r] == 'G' ? -1.0 : 1.0;
    for (const auto &[k, a] : row0) {
      const double x = amount[q] * (-a) * p * qq;
      mippre_sparse_add_to_entry(d->matbeg, d->matend, d->matcnt, d->matind, d->matval, x, r, k, clock);
      mippre_sparse_add_to_entry(s->rwbeg, s->rwend, nullptr, s->rwind, s->rwval, x, k, r, clock);
    }
    d->rhs[r] -= d->rhs[r0] * amount[q] * p * qq;
    mippre_sort_row_entries(s->rwend[r] - s->rwbeg[r], s->rwind + s->rwbeg[r], s->rwval + s->rwbeg[r], d->ctype, clock);
  }
  refresh_view(pv, d, s, list);
  return 0;
}

// ---- the LP bound of a probe -------------------------------------------------------

namespace {

// An optimal LP with duals and a basis over at least n columns.
bool solved_lp(const vntlp *lp, int32_t n) {
  return lp && lp->lpdata && lp->lpdata->ncols >= n && prob_soln_is_optimal_strict(lp) && prob_has_dual_values(lp) &&
         prob_has_basis(lp) && lp->soln && lp->soln->dj && lp->soln->varstat;
}

}  // namespace

bool mippre_probe_lp_test_init(const vntenv *env, const vntlp *lp, const mipstate *s, probelptest *t) {
  *t = probelptest{};
  if (!env->mip->OPTIMALITY_REDUCTIONS || !s || !s->incbounds || !s->globallb || !lp || !lp->lpdata) return false;
  // A quadratic objective's reduced costs depend on the point; its LP record
  // gives no bound here.
  if (prob_is_qp(lp) || prob_is_qcp(lp)) return false;
  const int32_t n = s->ncols;
  // The problem's own solution, else that of the search's node LP.
  const vntlp *w = solved_lp(lp, n) ? lp : lp->companion;
  if (!solved_lp(w, n) || prob_is_qp(w) || prob_is_qcp(w)) return false;
  // Its bound must hold for the whole search: an LP whose bounds are tighter
  // than the global ones (a node's LP) bounds only that node.
  const lpdata *d = w->lpdata;
  for (int32_t j = 0; j < n; ++j)
    if (qry_unscale_lb(d, j) > s->globallb[j] + 1e-9 || qry_unscale_ub(d, j) < s->globalub[j] - 1e-9) return false;
  env_charge(env, 2 * uint64_t(n) + 1);
  t->lp = w;
  t->ncols = n;
  t->objective = w->soln->objval * (d->objsen < 0 ? -1.0 : 1.0);
  t->cutoff = s->incumbent ? mip_cutoff(s->incumbent) : NO_LIMIT;
  t->record = static_cast<incumbentbounds *>(s->incbounds);
  return true;
}

bool mippre_probe_lp_bound_test(probeview *pv, int32_t j, int v, int level) {
  const probelptest *t = pv->lptest;
  if (!t) return false;
  const lpdata *d = t->lp->lpdata;
  const double *dj = t->lp->soln->dj;
  const int32_t *stat = t->lp->soln->varstat;
  // The dual solution stays feasible under the probe's bounds: each bound a
  // nonbasic column is pushed off costs its reduced cost per unit (stored
  // as the nonnegative cost of leaving the bound, in the minimisation form).
  // The move is measured from the larger of the old and the LP's own bound,
  // so bounds tightened since the LP solve never overstate it.
  double g = t->objective;
  uint64_t scanned = 0;
  for (int side = 0; side < 2; ++side) {
    const revarray *r = side == 0 ? pv->curlo : pv->curhi;
    if (!r) continue;
    for (int32_t i = 0; i < r->count; ++i) {
      ++scanned;
      const int32_t k = r->idx[i];
      if (k < 0 || k >= t->ncols || stat[k] != (side == 0 ? VSTAT_LOWER : VSTAT_UPPER)) continue;
      const double dk = dj[k] * qry_colfac(d, k);
      if (std::fabs(dk) <= 1e-10) continue;
      double move;
      if (side == 0) {
        const double from = std::max(r->saved[i], qry_unscale_lb(d, k));
        if (from <= -1e20) continue;
        move = pv->lb[k] - from;
      } else {
        const double from = std::min(r->saved[i], qry_unscale_ub(d, k));
        if (from >= 1e20) continue;
        move = from - pv->ub[k];
      }
      if (move > 0 && move < 1e20) g += move * dk;
    }
  }
  detclock_charge(pv->clock, 4 * scanned + 2);
  // No solution of this side beats the cutoff.
  if (g > t->cutoff + 1e-9 * std::max(1.0, std::fabs(t->cutoff))) return true;
  // Every solution of this side costs at least g: once an incumbent is that
  // good, j can stay at the other value (a row slack at 0).
  if (level >= 0 && g > t->objective + 1e-10) mipbr_incumbent_bound_raise(t->record, j, 1 - v, g);
  return false;
}

// ---- one binary --------------------------------------------------------------------

int mippre_probe_binary(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, const double *x, int32_t c, int level,
                        bool matrixchange, int *infval, probecounts *cnt, probeslackrows *rows, int64_t cliquecap,
                        bool addrelations) {
  const int32_t n = pv->n;
  if (infval) *infval = -1;
  if (rows) rows->clear();
  for (int v = 0; v < 2; ++v) {
    mippre_probe_use_records(pv, v);
    int inf = 0;
    mippre_probe_fix_and_propagate(pv, c, v == 0 ? 'U' : 'L', double(v), &inf);
    if (!inf && pv->lptest && mippre_probe_lp_bound_test(pv, c, v, level)) inf = 1;
    if (!inf && rows) mippre_probe_find_slack_rows(pv, v, pv->rowmark, rows);
    mippre_probe_undo(pv);
    if (inf) {
      if (level < 0) {
        if (infval) *infval = v;
        return 0;
      }
      // The other value is forced.
      ++cnt->fixed;
      commit_bound(pv, c, v == 1 ? 'U' : 'L', v == 1 ? 0.0 : 1.0);
      return 0;
    }
  }
  for (int k = 0; k < 4; ++k) load_map(&pv->maps[k], &pv->rec[k], n);
  const probeview::probemap &lo0 = pv->maps[0], &lo1 = pv->maps[1], &hi0 = pv->maps[2], &hi1 = pv->maps[3];
  // Bounds both probes move the same way hold at the weaker of the two.
  struct res {
    int32_t j;
    char sense;
    double x;
  };
  std::vector<res> out;
  for (int32_t i = 0; i < pv->rec[0].undone; ++i) {
    const int32_t j = pv->rec[0].idx[i];
    if (j != c && lo1.has(j)) out.push_back({j, 'L', std::min(lo0.value[size_t(j)], lo1.value[size_t(j)])});
  }
  for (int32_t i = 0; i < pv->rec[2].undone; ++i) {
    const int32_t j = pv->rec[2].idx[i];
    if (j != c && hi1.has(j)) out.push_back({j, 'U', std::max(hi0.value[size_t(j)], hi1.value[size_t(j)])});
  }
  if (level < 0) return 0;
  // Columns at opposite ends of their range in the two probes follow c.
  auto *uf = static_cast<aggunionfind *>(s->aggregation);
  if (uf && addrelations) {
    for (int r = 0; r < 2; ++r)
      for (int32_t i = 0; i < pv->rec[r == 0 ? 0 : 2].undone; ++i) {
        const int32_t k = pv->rec[r == 0 ? 0 : 2].idx[i];
        if (k == c || k >= uf->count) continue;
        const bool in0 = lo0.has(k) || hi0.has(k), in1 = lo1.has(k) || hi1.has(k);
        if (!in0 || !in1) continue;
        if (r == 1 && lo0.has(k)) continue;  // seen in the first sweep
        const double l = pv->lb[k], u = pv->ub[k];
        if (!(l > -1e7 && u < 1e7) || u - l < 1e-9) continue;
        const double u0 = hi0.has(k) ? hi0.value[size_t(k)] : u, l0 = lo0.has(k) ? lo0.value[size_t(k)] : l;
        const double u1 = hi1.has(k) ? hi1.value[size_t(k)] : u, l1 = lo1.has(k) ? lo1.value[size_t(k)] : l;
        int st = -1;
        if (u0 <= l + 1e-10 && l1 >= u - 1e-10)
          st = mippre_aggregation_join(env, uf, s->ctype, k, c, pv->lb, pv->ub, u - l, l);
        else if (l0 >= u - 1e-10 && u1 <= l + 1e-10)
          st = mippre_aggregation_join(env, uf, s->ctype, k, c, pv->lb, pv->ub, l - u, u);
        if (st == 0) ++cnt->joins;
      }
  }
  // Commit the common bounds.
  for (const res &e : out) {
    if (e.sense == 'L' ? e.x <= pv->lb[e.j] + 1e-10 : e.x >= pv->ub[e.j] - 1e-10) continue;
    if (pv->v.ctype[e.j] == 'B')
      ++cnt->fixed;
    else
      ++cnt->tightened;
    commit_bound(pv, e.j, e.sense, e.x);
  }
  detclock_charge(pv->clock, 5 * uint64_t(out.size()) + 1);
  // Two-literal cliques of what the propagation alone found.
  cliquetable *t = state_cliques(s);
  if (addrelations && t && int64_t(clq_read(t)->nclq) < cliquecap) {
    for (int v = 0; v < 2; ++v) {
      for (int side = 0; side < 2; ++side) {
        const revarray &r = pv->rec[side == 0 ? v : 2 + v];
        for (int32_t i = r.mark; i < r.undone; ++i) {
          const int32_t k = r.idx[i];
          if (k == c || pv->v.ctype[k] != 'B') continue;
          int32_t lits[2] = {clq_lit(c, v), 0};
          if (side == 0 && r.saved[i] > 0.5 && pv->lb[k] == 0.0)
            lits[1] = clq_lit(k, 0);
          else if (side == 1 && r.saved[i] < 0.5 && pv->ub[k] == 1.0)
            lits[1] = clq_lit(k, 1);
          else
            continue;
          if (x && mippre_clique_violation(2, lits, x, pv->clock) <= 0.1) continue;
          if (int st = mippre_add_clique_unless_read(t, 2, lits, CLQ_TAG_PROBING, pv->clock)) return st;
          ++cnt->cliques;
        }
      }
    }
  }
  // Implications on non-binary columns.
  impltable *it = state_impl(s);
  const bool implok = addrelations && it && impl_writable(s);
  if (implok) {
    for (int v = 0; v < 2; ++v)
      for (int side = 0; side < 2; ++side) {
        const revarray &r = pv->rec[side == 0 ? v : 2 + v];
        for (int32_t i = r.mark; i < r.undone; ++i) {
          const int32_t k = r.idx[i];
          if (k == c || pv->v.ctype[k] == 'B') continue;
          const double b = r.saved[i];
          if (side == 0 ? b <= pv->lb[k] + 1e-10 : b >= pv->ub[k] - 1e-10) continue;
          if (int st = mippre_impl_add(it, s->globallb, s->globalub, binliteral{c, v}, extindex::column(k),
                                       pv->xtype[k], b, side == 0 ? 'L' : 'U'))
            return st;
          ++cnt->implications;
        }
      }
  }
  // Rows the probes left slack.
  if (rows && !rows->row.empty()) {
    if (matrixchange) {
      if (int st = mippre_probe_strengthen_coefficients(env, lp, s, pv, c, rows)) return st;
    } else if (implok) {
      for (size_t q = 0; q < rows->row.size(); ++q)
        if (int st = mippre_impl_add(it, s->globallb, s->globalub, binliteral{c, rows->value[q]},
                                     extindex::slack(n, rows->row[q]), 'C', rows->amount[q], 'L'))
          return st;
    }
  }
  return 0;
}

// ---- the root pass -----------------------------------------------------------------

namespace {

struct probecb {
  double progress = 0;
};

int probe_value(const cbinfo_source *src, int wherefrom, int which, cbinfo_value *out) {
  const auto *p = static_cast<const probecb *>(src->ctx);
  if (wherefrom != VNT_CALLBACK_MIP_PROBE) return VNTERR_CALLBACK;
  if (which == VNT_CALLBACK_INFO_PROBE_PHASE) {
    out->count = 1;
    return 0;
  }
  if (which == VNT_CALLBACK_INFO_PROBE_PROGRESS) {
    out->x = p->progress;
    return 0;
  }
  return VNTERR_CALLBACK;
}

// The MIP and informational callbacks with the probe phase; nonzero when
// one asks to stop.
int call_callbacks(vntenv *env, vntlp *lp, probecb *data) {
  cbinfo_source src{};
  src.cbdata = data;
  src.problem = lp->poolorigin ? lp->poolorigin : lp;
  src.workenv = env;
  src.sense = lp->lpdata->objsen;
  src.value = probe_value;
  src.ctx = data;
  cbinfo_scope scope(&src);
  for (const param_cbslot *sl : {&env->mip->mipcb, &env->mip->infocb}) {
    if (!sl->func) continue;
    auto fn = reinterpret_cast<VNTCALLBACKFUNC>(sl->func);
    env_lockguard g;
    env_lock(&g, env);
    const int r = fn(env, data, VNT_CALLBACK_MIP_PROBE, sl->handle);
    env_unlock(&g);
    if (r) return 1;
  }
  return 0;
}

}  // namespace

int mippre_probe(vntenv *env, vntlp *lp, mipstate *s, const double *x, int level, double budget, int mode,
                 double phasestart, int64_t *count) {
  if (count) *count = 0;
  if (!(budget > 0)) return 0;
  return mippre_probe_pass(env, lp, s, x, level, budget, mode, phasestart, count);
}

int mippre_probe_pass(vntenv *env, vntlp *lp, mipstate *s, const double *x, int level, double budget, int mode,
                      double phasestart, int64_t *count) {
  (void)phasestart;
  if (count) *count = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  if (n == 0 || !s->globallb || !s->rwbeg || !d->matend || s->ncols != n) return 0;
  cb_profile_event(env, PROF_PROBE_START);
  detclock *clock = env_clock(env);
  const mipparams *mp = env->mip;
  const double start = util_time(env);
  double T;
  switch (level) {
    case 0: T = (double(n) + 1000.0) * 1000.0; break;
    case 1:
    case 2: T = (double(n) + 10000.0) * 10000.0; break;
    case 3:
    case 4: T = (double(n) + 10000.0) * 100000.0; break;
    default: T = NO_LIMIT; break;
  }
  if (mp->PROBETIME < NO_LIMIT) T = NO_LIMIT;
  const double z = m > 0 && s->rwend ? double(std::max<int64_t>(1, s->rwend[m - 1])) : 1.0;
  const int64_t C = int64_t(std::min(2100000000.0, 2.0 * n + 100.0 + z * mp->CLIQUE_CAP_FACTOR));
  // Matrix changes only on the internal presolved problem in mode 0.
  const bool senses = lp->poolorigin != nullptr && mode == 0;
  const bool coefs = senses && level > 1;
  int64_t nnz0 = 0;
  for (int32_t j = 0; j < n; ++j) nnz0 += d->matcnt[j];

  probeview pv;
  if (mippre_probe_view_init(&pv, lp, s, s->globallb, s->globalub, clock)) return VNTERR_NO_MEMORY;
  pv.cliques = state_cliques(s);
  pv.impl = state_impl(s);
  std::vector<char> slackused(size_t(m), 0);
  if (const impltable *it = pv.impl)
    for (int64_t i = 0; i < it->count; ++i) {
      if (it->trigcol[i] >= n && it->trigcol[i] - n < m) slackused[size_t(it->trigcol[i] - n)] = 1;
      if (it->implied[i] >= n && it->implied[i] - n < m) slackused[size_t(it->implied[i] - n)] = 1;
    }
  pv.slackused = &slackused;
  probelptest lptest;
  if (mippre_probe_lp_test_init(env, lp, s, &lptest)) pv.lptest = &lptest;
  struct guard {
    probeview *pv;
    ~guard() { mippre_probe_view_free(pv); }
  } g{&pv};

  // Candidates.
  std::vector<int32_t> cand;
  // The marks of what probing has tried on this state: the root probing
  // starts them afresh; a state without its structure record keeps none
  // beyond this call.
  std::vector<char> ownmarks;
  char *probed = nullptr;
  if (mipstructure *ms = mippre_structure(s)) {
    if (ms->nprobed != n + m) {
      mem_free(&ms->probed);
      ms->nprobed = 0;
      ms->probed = static_cast<char *>(mem_calloc(size_t(n + m) + 1, 1));
      if (!ms->probed) return VNTERR_NO_MEMORY;
      ms->nprobed = n + m;
    } else if (mode == 0) {
      std::memset(ms->probed, 0, size_t(n + m));
    }
    probed = ms->probed;
  } else {
    ownmarks.assign(size_t(n + m) + 1, 0);
    probed = ownmarks.data();
  }
  if (mode == 0) {
    for (int32_t j = 0; j < n; ++j)
      if (d->ctype[j] == 'B' && s->globallb[j] == 0.0 && s->globalub[j] == 1.0) cand.push_back(j);
    for (int32_t r = 0; r < m; ++r)
      if ((d->sense[r] == 'L' || d->sense[r] == 'G') && s->ctypeslack[n + r] == 'B' && s->globalub[n + r] > 0.5)
        cand.push_back(n + r);
  } else if (x) {
    for (int32_t j = 0; j < n; ++j)
      if (d->ctype[j] == 'B' && x[j] > 1e-5 && x[j] < 0.99999 && !probed[j] && s->globallb[j] != s->globalub[j])
        cand.push_back(j);
    detclock_charge(clock, 2 * uint64_t(n) + 1);
  }
  const cliquetable *ct = pv.cliques ? clq_read(pv.cliques) : nullptr;
  std::vector<double> score(cand.size(), 0.0);
  for (size_t q = 0; q < cand.size(); ++q) {
    const int32_t j = cand[q];
    if (j >= n) {
      score[q] = -double(s->rwend[j - n] - s->rwbeg[j - n]);
      continue;
    }
    double sc = 0;
    for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) {
      const int32_t r = d->matind[p];
      const double len = double(s->rwend[r] - s->rwbeg[r]);
      if (len <= 0) continue;
      const double t = 1.0 / (len * len) + 0.5;
      sc += d->sense[r] == 'E' ? 2 * t : t;
    }
    if (ct && ct->occurs[0] && j < ct->ncols) sc += 10.0 * (ct->occurs[0][j] + ct->occurs[1][j]);
    score[q] = sc;
  }
  {
    std::vector<size_t> ord(cand.size());
    std::iota(ord.begin(), ord.end(), size_t(0));
    std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });
    std::vector<int32_t> c2(cand.size());
    for (size_t q = 0; q < ord.size(); ++q) c2[q] = cand[ord[q]];
    cand.swap(c2);
  }

  probecounts cnt;
  probeslackrows rows;
  double a = 1.0;
  const bool display = mode == 0 && mp->MIPDISPLAY > 0 && s->runrec.run == 0;
  const bool callbacks = mode == 0 && s->runrec.run == 0 && (mp->mipcb.func || mp->infocb.func) &&
                         env_progress_reaches_user(env);
  const bool byticks = env_progress_paced_by_ticks(env);
  probecb cbdata;
  double lastcb = -NO_LIMIT, lastline = start;
  uint64_t lastticks = clock ? clock->count : 0;
  const uint64_t work0 = pv.work;
  int status = 0;
  const size_t N = cand.size();
  for (size_t o = 0; o < N; ++o) {
    if (double(pv.work - work0) >= a * T) break;
    const uint64_t now_ticks = clock ? clock->count : 0;
    double now = -1;
    const bool tickstep = o == 0 || now_ticks - lastticks > 10000000;
    if (tickstep) {
      lastticks = now_ticks;
      now = util_time(env);
      if (now - start > budget) break;
    }
    if (callbacks && (!byticks || tickstep)) {
      if (now < 0) now = util_time(env);
      if (byticks || now - lastcb >= 0.5) {
        lastcb = now;
        cbdata.progress = double(o) / double(N);
        if (call_callbacks(env, lp, &cbdata)) {
          status = VNTMIP_ABORT_INFEAS;
          break;
        }
      }
    }
    if (int ab = env_check_abort(env)) {
      status = env_abort_to_mip_status(ab);
      break;
    }
    if (display) {
      if (now < 0) now = util_time(env);
      if (now - lastline > 10.0) {
        lastline = now;
        int64_t nnz = 0;
        if (coefs)
          for (int32_t j = 0; j < n; ++j) nnz += d->matcnt[j];
        const int64_t dz = coefs ? nnz - nnz0 : 0;
        msg_print(env->resch, "Elapsed time %5.2f sec. for %.0f%% of probing", now - start,
                  100.0 * double(o) / double(N));
        if (cnt.fixed > 0 || dz != 0) {
          msg_print(env->resch, " (");
          if (cnt.fixed > 0) msg_print(env->resch, "%lld vars fixed", static_cast<long long>(cnt.fixed));
          if (cnt.fixed > 0 && dz != 0) msg_print(env->resch, ", ");
          if (dz > 0)
            msg_print(env->resch, "%lld nz added", static_cast<long long>(dz));
          else if (dz < 0)
            msg_print(env->resch, "%lld nz removed", static_cast<long long>(-dz));
          msg_print(env->resch, ").\n");
        } else {
          msg_print(env->resch, ".\n");
        }
      }
    }
    const int32_t j = cand[o];
    probed[j] = 1;
    detclock_charge(clock, 4);
    if (j >= n) {
      // Row slack probe: the slack at 1.
      const int32_t r = j - n;
      mippre_probe_use_records(&pv, 0);
      int inf = 0;
      mippre_probe_row_slack(&pv, r, &inf);
      // A slack probe beaten only by the cutoff fixes the slack for this
      // search but keeps the row's sense: the problem itself still admits
      // those solutions.
      bool bycutoff = false;
      if (!inf && pv.lptest && mippre_probe_lp_bound_test(&pv, j, 1, 0)) inf = 1, bycutoff = true;
      rows.clear();
      if (!inf && coefs) mippre_probe_find_slack_rows(&pv, 1, pv.rowmark, &rows);
      mippre_probe_undo(&pv);
      if (inf) {
        s->globalub[j] = 0.0;
        if (senses && !bycutoff) {
          lp->lpdata->sense[r] = 'E';
          ++cnt.senses;
        }
      } else if (impl_writable(s)) {
        impltable *it = state_impl(s);
        for (int side = 0; side < 2; ++side) {
          const revarray &rr = pv.rec[side == 0 ? 0 : 2];
          for (int32_t i = rr.mark; i < rr.undone; ++i) {
            const int32_t k = rr.idx[i];
            if (d->ctype[k] == 'B') continue;
            const double b = rr.saved[i];
            if (side == 0 ? b <= pv.lb[k] + 1e-10 : b >= pv.ub[k] - 1e-10) continue;
            if ((status = mippre_impl_add(it, s->globallb, s->globalub, binliteral{j, 1}, extindex::column(k),
                                          pv.xtype[k], b, side == 0 ? 'L' : 'U')))
              break;
            slackused[size_t(r)] = 1;
          }
          if (status) break;
        }
        if (status) break;
      }
      if (!inf && coefs && !rows.row.empty())
        if ((status = mippre_probe_strengthen_rowslack(env, lp, s, &pv, r, &rows))) break;
    } else if (d->ctype[j] == 'B' && s->globallb[j] != s->globalub[j]) {
      if ((status = mippre_probe_binary(env, lp, s, &pv, x, j, level, coefs, nullptr, &cnt, &rows, C, true))) break;
    }
    const int32_t joins = mippre_aggregation_joins(static_cast<aggunionfind *>(s->aggregation));
    a = std::min(100.0,
                 (40.0 * double(cnt.fixed) + 1.0 + 10.0 * double(cnt.tightened) + 20.0 * joins) / double(o + 1) + 0.01);
  }
  if (status) return status;
  // A changed matrix or sense: the column-wise matrix is closed up, the
  // row-wise copy rebuilt and the records derived from the problem's data
  // dropped; the MIP data stays.
  int64_t nnz1 = 0;
  for (int32_t j = 0; j < n; ++j) nnz1 += d->matcnt[j];
  if (pv.coefchanges > 0) {
    if (int st = compact_columns(lp->lpdata, clock)) return st;
    if (int st = mippre_build_rowwise_matrix(lp, s, clock)) return st;
  }
  if (cnt.senses > 0 || pv.coefchanges > 0) prob_invalidate(env, lp, CHANGE_PROBE);
  if (display) {
    if (cnt.fixed + cnt.tightened > 0)
      msg_print(env->resch, "Probing fixed %lld vars, tightened %lld bounds.\n", static_cast<long long>(cnt.fixed),
                static_cast<long long>(cnt.tightened));
    if (coefs) {
      if (nnz1 > nnz0)
        msg_print(env->resch, "Probing added %lld nonzeros.\n", static_cast<long long>(nnz1 - nnz0));
      else if (nnz1 < nnz0)
        msg_print(env->resch, "Probing removed %lld nonzeros.\n", static_cast<long long>(nnz0 - nnz1));
    }
    if (cnt.senses > 0)
      msg_print(env->resch, "Probing changed sense of %lld constraints.\n", static_cast<long long>(cnt.senses));
    msg_print(env->resch, "Probing time = %7.2f sec.\n", util_time(env) - start);
  }
  if (count) *count = cnt.fixed + cnt.tightened;
  cb_profile_event(env, PROF_PROBE_END);
  return 0;
}
