// Aggregation of variables: the work model (records with sorted linear
// and quadratic terms, column statuses), the pivot choices, the
// substitution with the exact expansion of quadratic terms, the driver of
// the two phases, the uncrush records, the write-back and the entries.
#include "genc/genc_agg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "quality/quality_constr.h"
#include "simplex/spx_heap.h"
#include "vanto/vanto.h"

namespace {

constexpr int ST_FREE = 0, ST_INTEGER = -2, ST_SLACK = -3, ST_EXCLUDED = -4, ST_ELIMINATED = 1;
constexpr double kTiny = 1e-10;
constexpr double kNoCost = 2.1e9;

using qkey = std::pair<int32_t, int32_t>;  // first <= second

struct aggrec {
  std::map<int32_t, double> lin;
  std::map<qkey, double> quad;
  char sense = 'E';  // 'O' the objective
  double rhs = 0;    // objective: minus its constant
  double range = 0;
  int state = 0;  // 0 active, 1 pivot row, -4 kept from pivoting
  int32_t qc = -1;
  std::string name;
  bool has_name = false;
};

struct aggmodel {
  aggmodel(vntenv *e, vntlp *p) : env(e), lp(p) {}
  vntenv *env;
  vntlp *lp;
  int32_t n = 0, m = 0, q = 0;
  std::vector<aggrec> rec;
  std::vector<int> status;
  std::vector<char> ctype;
  std::vector<std::set<int32_t>> collin, colquad;  // records holding the column
  uint64_t work = 1;
  int32_t failed = -1;  // record of a 5002

  void put_lin(int32_t r, int32_t j, double v) {
    rec[size_t(r)].lin[j] += v;
    collin[size_t(j)].insert(r);
  }
  void drop_lin(int32_t r, int32_t j) {
    rec[size_t(r)].lin.erase(j);
    collin[size_t(j)].erase(r);
  }
  void put_quad(int32_t r, int32_t i, int32_t j, double v) {
    if (i > j) std::swap(i, j);
    rec[size_t(r)].quad[{i, j}] += v;
    colquad[size_t(i)].insert(r);
    colquad[size_t(j)].insert(r);
  }
  // Removes the term; the columns leave the record's quadratic lists when
  // no other term of the record holds them.
  void drop_quad(int32_t r, qkey k) {
    aggrec &R = rec[size_t(r)];
    R.quad.erase(k);
    for (int32_t c : {k.first, k.second}) {
      bool still = false;
      for (const auto &t : R.quad)
        if (t.first.first == c || t.first.second == c) {
          still = true;
          break;
        }
      if (!still) colquad[size_t(c)].erase(r);
    }
  }
  bool quad_holds(int32_t r, int32_t c) const { return colquad[size_t(c)].count(r) > 0; }
};

// ---- building the model ---------------------------------------------------------------

int build(aggmodel &w) {
  vntenv *env = w.env;
  vntlp *lp = w.lp;
  const lpdata *d = lp->lpdata;
  w.n = d->ncols;
  w.m = d->nrows;
  w.q = lp->qc ? lp->qc->count : 0;
  const int32_t n = w.n;
  w.rec.assign(size_t(1 + w.m + w.q), aggrec{});
  w.status.assign(size_t(n), ST_FREE);
  w.collin.assign(size_t(n), {});
  w.colquad.assign(size_t(n), {});
  w.ctype.assign(size_t(n), 'C');
  if (d->ctype) w.ctype.assign(d->ctype, d->ctype + n);
  aggrec &obj = w.rec[0];
  obj.sense = 'O';
  obj.rhs = -d->objoffset;
  for (int32_t j = 0; j < n; ++j)
    if (std::fabs(d->obj[j]) > 1e-13) w.put_lin(0, j, d->obj[j]);
  // The quadratic objective 1/2 x'Qx: each pair once, the diagonal halved.
  if (const int qnz = VNTgetnumqpnz(env, lp); qnz > 0) {
    std::vector<int> beg(static_cast<size_t>(n) + 1), ind(static_cast<size_t>(qnz));
    std::vector<double> val(static_cast<size_t>(qnz));
    int nz = 0, surplus = 0;
    if (int st = VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), qnz, &surplus, 0, n - 1)) return st;
    beg[size_t(n)] = nz;
    for (int32_t j = 0; j < n; ++j)
      for (int p = beg[size_t(j)]; p < beg[size_t(j) + 1]; ++p) {
        const int32_t i = ind[size_t(p)];
        if (i < j) continue;
        w.put_quad(0, j, i, i == j ? 0.5 * val[size_t(p)] : val[size_t(p)]);
      }
    w.work += uint64_t(nz);
  }
  for (int32_t i = 0; i < w.m; ++i) {
    aggrec &r = w.rec[size_t(1 + i)];
    r.sense = d->sense[i];
    r.rhs = d->rhs[i];
    r.range = d->rngval ? d->rngval[i] : 0.0;
    if (d->rowname && d->rowname[i]) {
      r.name = d->rowname[i];
      r.has_name = true;
    }
  }
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) w.put_lin(1 + d->matind[p], j, d->matval[p]);
  for (int32_t t = 0; t < w.q; ++t) {
    const qconstr *c = lp->qc->records[t];
    const int32_t r = 1 + w.m + t;
    aggrec &R = w.rec[size_t(r)];
    R.sense = c->sense;
    R.rhs = c->rhs;
    R.qc = t;
    R.name = qcp_get_name(env, lp, t);
    R.has_name = lp->qc->names != nullptr;
    for (int32_t k = 0; k < c->linnzcnt; ++k) w.put_lin(r, c->linind[k], c->linval[k]);
    for (int64_t k = 0; k < c->quadnzcnt; ++k) w.put_quad(r, c->quadrow[k], c->quadcol[k], c->quadval[k]);
    w.work += uint64_t(c->linnzcnt) + uint64_t(c->quadnzcnt);
  }
  // Column statuses. A protected column is never eliminated; a bounded
  // singleton is a slack only with one finite bound (with both, the
  // recomputed value could leave the other side); integer columns only
  // through integer partners; SOS members and columns that general
  // constraints name stay.
  std::vector<char> prot(size_t(n), 0);
  if (const protlist *pl = lp->protectedcols)
    for (int32_t k = 0; k < pl->count; ++k)
      if (pl->cols[k] >= 0 && pl->cols[k] < n) prot[size_t(pl->cols[k])] = 1;
  for (int32_t j = 0; j < n; ++j) {
    int &s = w.status[size_t(j)];
    if (prot[size_t(j)]) {
      s = ST_EXCLUDED;
      continue;
    }
    const bool lo = d->lb[j] > -1e20, up = d->ub[j] < 1e20;
    if (lo || up)
      s = (lo != up && w.collin[size_t(j)].size() == 1 && w.colquad[size_t(j)].empty()) ? ST_SLACK : ST_EXCLUDED;
    const char t = w.ctype[size_t(j)];
    if (s != ST_EXCLUDED && (t == 'B' || t == 'I')) s = ST_INTEGER;
    if (t != 'C' && t != 'B' && t != 'I') s = ST_EXCLUDED;
    if (genc_column_refcount(lp, j) > 0) s = ST_EXCLUDED;
  }
  if (const sosdata *s = d->sos)
    for (int64_t k = 0; k < s->beg[s->count]; ++k) w.status[size_t(s->ind[k])] = ST_EXCLUDED;
  w.work += 4 * uint64_t(n) + 1;
  return 0;
}

// ---- pivot choices -------------------------------------------------------------------------

double cost(const aggmodel &w, int32_t r, int32_t k) {
  const aggrec &R = w.rec[size_t(r)];
  return (double(R.lin.size()) - 1 + double(R.quad.size()) - 1) * (double(w.collin[size_t(k)].size()) - 1);
}

// The column to solve an equality record for: a bounded singleton at once,
// else the free continuous column of least cost that no quadratic term of
// the record holds (lowest index on ties). -1 when there is none.
int32_t pick_column(aggmodel &w, int32_t r, double *pivot) {
  const aggrec &R = w.rec[size_t(r)];
  int32_t best = -1;
  double bestcost = kNoCost;
  for (const auto &[j, v] : R.lin) {
    ++w.work;
    if (std::fabs(v) < kTiny || w.quad_holds(r, j)) continue;
    int &s = w.status[size_t(j)];
    if (s == ST_SLACK) {
      if (w.collin[size_t(j)].size() == 1 && w.colquad[size_t(j)].empty()) {
        *pivot = v;
        return j;
      }
      s = ST_EXCLUDED;
      continue;
    }
    if (s != ST_FREE) continue;
    if (!R.quad.empty() && !w.colquad[size_t(j)].empty()) continue;
    const double c = cost(w, r, j);
    if (c < bestcost) {
      bestcost = c;
      best = j;
      *pivot = v;
    }
  }
  return best;
}

bool near_one(double v) { return std::fabs(v - 1.0) <= kTiny; }

// The equality row to eliminate column k through: the candidate of least
// cost among the active linear equalities that hold it (newest records
// first). An integer column only through x + y = 1 or x - y = 0 (scaled)
// with an integer partner whose bounds imply its own. -1 when there is
// none.
int32_t pick_row(aggmodel &w, int32_t k, double *pivot) {
  const int s = w.status[size_t(k)];
  if (s != ST_FREE && s != ST_INTEGER) return -1;
  int32_t best = -1;
  double bestcost = kNoCost;
  const std::set<int32_t> &rows = w.collin[size_t(k)];
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int32_t r = *it;
    const aggrec &R = w.rec[size_t(r)];
    ++w.work;
    const double v = R.lin.at(k);
    if (std::fabs(v) < kTiny || R.state != 0 || R.sense != 'E' || !R.quad.empty()) continue;
    if (s == ST_INTEGER) {
      if (R.lin.size() != 2) continue;
      const auto a1 = *R.lin.begin(), a2 = *R.lin.rbegin();
      const int32_t other = a1.first == k ? a2.first : a1.first;
      const char t = w.ctype[size_t(other)];
      if (t != 'B' && t != 'I') continue;
      const bool sum = std::fabs(R.rhs) > kTiny;
      const bool ok = sum ? near_one(a1.second / R.rhs) && near_one(a2.second / R.rhs)
                          : std::fabs(a1.second + a2.second) <= kTiny;
      if (!ok) continue;
      // k = 1 - other or k = other: k's own bounds (an integer singleton
      // may have one) must follow from the other column's.
      const lpdata *d = w.lp->lpdata;
      const double olo = d->lb[other], oup = d->ub[other];
      const double lo = sum ? (oup >= 1e20 ? -1e20 : 1 - oup) : olo;
      const double up = sum ? (olo <= -1e20 ? 1e20 : 1 - olo) : oup;
      if (d->lb[k] > -1e20 && !(lo > -1e20 && lo >= d->lb[k] - kTiny)) continue;
      if (d->ub[k] < 1e20 && !(up < 1e20 && up <= d->ub[k] + kTiny)) continue;
    }
    const double c = cost(w, r, k);
    if (c < bestcost) {
      bestcost = c;
      best = r;
      *pivot = v;
    }
  }
  return best;
}

// ---- uncrush records --------------------------------------------------------------------

// x[col] = constant - sum lin - sum quad, evaluated at the point.
struct aggcrushrec {
  int32_t col;
  int32_t nlin;
  int64_t nquad;
  double constant;
  int32_t *linind;
  double *linval;
  int32_t *q1, *q2;
  double *qval;
};

int agg_crush(vntenv *, const void *, double *, int32_t *) { return 0; }

int agg_uncrush(vntenv *env, const void *rec, double *x) {
  const aggcrushrec *r = static_cast<const aggcrushrec *>(rec);
  if (!x) return 0;
  double v = r->constant;
  for (int32_t k = 0; k < r->nlin; ++k) v -= r->linval[k] * x[r->linind[k]];
  for (int64_t k = 0; k < r->nquad; ++k) v -= r->qval[k] * x[r->q1[k]] * x[r->q2[k]];
  x[r->col] = v;
  env_charge(env, 3 * uint64_t(r->nlin) + 4 * uint64_t(r->nquad) + 2);
  return 0;
}

void agg_crush_free(void **rec) {
  if (!rec) return;
  mem_free_raw(*rec);
  *rec = nullptr;
}

const crushops g_agg_crush = {agg_crush, agg_uncrush, agg_crush_free};

}  // namespace

void genc_agg_mark_recomputed(const vntlp *lp, char *mark, int32_t n) {
  const gccrushlist *l = lp->lpdata ? lp->lpdata->gccrush : nullptr;
  for (const crushnode *c = l ? l->head : nullptr; c; c = c->next)
    if (c->ops == &g_agg_crush) {
      const int32_t j = static_cast<const aggcrushrec *>(c->data)->col;
      if (j >= 0 && j < n) mark[j] = 1;
    }
}

namespace {

int add_uncrush(aggmodel &w, int32_t k, const aggrec &P, double s) {
  std::vector<std::pair<int32_t, double>> lin;
  std::vector<std::pair<qkey, double>> quad;
  for (const auto &[j, a] : P.lin)
    if (j != k && w.status[size_t(j)] != ST_ELIMINATED) lin.push_back({j, a * s});
  for (const auto &[pq, v] : P.quad)
    if (w.status[size_t(pq.first)] != ST_ELIMINATED && w.status[size_t(pq.second)] != ST_ELIMINATED && pq.first != k &&
        pq.second != k)
      quad.push_back({pq, v * s});
  uint64_t size = 0;
  if (!mem_sum_sizes(&size, {{sizeof(aggcrushrec), 1},
                             {sizeof(int32_t), lin.size()},
                             {sizeof(double), lin.size()},
                             {sizeof(int32_t), quad.size()},
                             {sizeof(int32_t), quad.size()},
                             {sizeof(double), quad.size()}}))
    return VNTERR_NO_MEMORY;
  char *p = static_cast<char *>(mem_alloc(size_t(size)));
  if (!p) return VNTERR_NO_MEMORY;
  auto step = [](uint64_t b) { return size_t((b + 15) / 16 * 16); };
  aggcrushrec *r = reinterpret_cast<aggcrushrec *>(p);
  size_t off = step(sizeof(aggcrushrec));
  r->linind = reinterpret_cast<int32_t *>(p + off);
  off += step(sizeof(int32_t) * lin.size());
  r->linval = reinterpret_cast<double *>(p + off);
  off += step(sizeof(double) * lin.size());
  r->q1 = reinterpret_cast<int32_t *>(p + off);
  off += step(sizeof(int32_t) * quad.size());
  r->q2 = reinterpret_cast<int32_t *>(p + off);
  off += step(sizeof(int32_t) * quad.size());
  r->qval = reinterpret_cast<double *>(p + off);
  r->col = k;
  r->nlin = int32_t(lin.size());
  r->nquad = int64_t(quad.size());
  r->constant = P.rhs * s;
  for (size_t t = 0; t < lin.size(); ++t) {
    r->linind[t] = lin[t].first;
    r->linval[t] = lin[t].second;
  }
  for (size_t t = 0; t < quad.size(); ++t) {
    r->q1[t] = quad[t].first.first;
    r->q2[t] = quad[t].first.second;
    r->qval[t] = quad[t].second;
  }
  return genc_crush_register(w.lp, &g_agg_crush, r);
}

// ---- substitution and pivots ---------------------------------------------------------------

// Substitutes column k = s (b - sum a_j x_j - sum w x x), solved from
// record P, into record R.
int substitute(aggmodel &w, int32_t k, int32_t p, int32_t r, keyheap32 *heap, double s) {
  const aggrec &P = w.rec[size_t(p)];
  aggrec &R = w.rec[size_t(r)];
  const bool had_quad = !R.quad.empty();
  if (R.qc < 0) R.qc = P.qc;
  const double b = P.rhs;
  if (auto it = R.lin.find(k); it != R.lin.end()) {
    const double f = -it->second * s;
    w.drop_lin(r, k);
    R.rhs += f * b;
    for (const auto &[j, a] : P.lin)
      if (j != k && w.status[size_t(j)] != ST_ELIMINATED) w.put_lin(r, j, f * a);
    for (const auto &[pq, v] : P.quad)
      if (w.status[size_t(pq.first)] != ST_ELIMINATED && w.status[size_t(pq.second)] != ST_ELIMINATED)
        w.put_quad(r, pq.first, pq.second, f * v);
    w.work += P.lin.size() + P.quad.size();
  }
  // Quadratic terms holding k: v (s (b - A))^2 and v x_u s (b - A).
  std::vector<std::pair<qkey, double>> terms;
  for (const auto &t : R.quad)
    if (t.first.first == k || t.first.second == k) terms.push_back(t);
  if (!terms.empty() && !P.quad.empty()) return VNTERR_BAD_ARGUMENT;
  std::vector<std::pair<int32_t, double>> a;
  for (const auto &[j, v] : P.lin)
    if (j != k && w.status[size_t(j)] != ST_ELIMINATED) a.push_back({j, v});
  for (const auto &[key, v] : terms) {
    w.drop_quad(r, key);
    const double o = -v * s;
    if (key.first == key.second) {
      if (std::fabs(b) > 1e-13) {
        R.rhs += o * s * b * b;
        for (const auto &[j, aj] : a) w.put_lin(r, j, 2 * o * s * b * aj);
      }
      for (const auto &[j, aj] : a)
        for (const auto &[l, al] : a) w.put_quad(r, j, l, -o * s * aj * al);
    } else {
      const int32_t u = key.first == k ? key.second : key.first;
      if (std::fabs(b) > 1e-13) w.put_lin(r, u, -o * b);
      for (const auto &[j, aj] : a) w.put_quad(r, u, j, o * aj);
    }
    w.work += a.size() * a.size() + 1;
  }
  // An equality that became quadratic must be eliminated itself.
  if (!had_quad && !R.quad.empty() && R.sense == 'E') {
    double pv = 0;
    const int32_t c = R.state == 0 ? pick_column(w, r, &pv) : -1;
    if (c < 0) {
      w.failed = r;
      return -VNTERR_Q_NOT_POS_DEF;
    }
    if (heap)
      if (int st = spx_keyheap_insert(heap, r, w.status[size_t(c)] == ST_SLACK ? 0.0 : cost(w, r, c))) return st;
  }
  return 0;
}

int pivot(aggmodel &w, int32_t p, int32_t k, keyheap32 *heap, double pv) {
  aggrec &P = w.rec[size_t(p)];
  const double s = 1.0 / pv;
  if (w.status[size_t(k)] == ST_SLACK) {
    // The column leaves P as its slack: P stays, as an inequality.
    w.status[size_t(k)] = ST_ELIMINATED;
    if (int st = add_uncrush(w, k, P, s)) return st;
    w.drop_lin(p, k);
    for (auto &t : P.lin) t.second *= s;
    for (auto &t : P.quad) t.second *= s;
    P.rhs *= s;
    const lpdata *d = w.lp->lpdata;
    if (d->lb[k] > -1e20) {
      P.sense = 'L';
      P.rhs -= d->lb[k];
    } else {
      P.sense = 'G';
      P.rhs -= d->ub[k];
    }
    return 0;
  }
  P.state = 1;
  w.status[size_t(k)] = ST_ELIMINATED;
  std::vector<int32_t> targets(w.collin[size_t(k)].begin(), w.collin[size_t(k)].end());
  for (int32_t r : w.colquad[size_t(k)])
    if (!w.collin[size_t(k)].count(r)) targets.push_back(r);
  for (int32_t r : targets) {
    if (r == p || w.rec[size_t(r)].state == 1) continue;
    if (int st = substitute(w, k, p, r, heap, s)) {
      if (st == -VNTERR_Q_NOT_POS_DEF && w.failed < 0) w.failed = p;
      return st;
    }
  }
  return add_uncrush(w, k, P, s);
}

void report_5002(aggmodel &w) {
  const char *fmt = err_text(w.env, VNTERR_Q_NOT_POS_DEF);
  if (!fmt || w.failed < 0) return;
  const aggrec &R = w.rec[size_t(w.failed)];
  std::string nm = R.qc >= 0 ? std::string(qcp_get_name(w.env, w.lp, R.qc)) : R.name;
  char name[300];
  std::snprintf(name, sizeof name, "'%.255s'", nm.c_str());
  char line[VNTMESSAGEBUFSIZE];
  std::snprintf(line, sizeof line, fmt, name);
  msg_print(w.env->errch, "%s", line);
}

// The two phases over one keyed min-heap (records, then columns), each
// element taken by its least key and examined again on the current model.
int eliminate_with(aggmodel &w, int32_t begin, int32_t end, keyheap32 *heap) {
  const int32_t nrec = int32_t(w.rec.size());
  auto take = [&] {
    const int32_t e = heap->heap[0];
    spx_keyheap_remove(heap, e, 0.0);
    ++w.work;
    return e;
  };
  for (int32_t r = 0; r < nrec; ++r) {
    const aggrec &R = w.rec[size_t(r)];
    if (R.quad.empty() || R.state != 0 || R.sense != 'E') continue;
    double pv = 0;
    const int32_t c = pick_column(w, r, &pv);
    if (c < 0) {
      w.failed = r;
      return -VNTERR_Q_NOT_POS_DEF;
    }
    if (int st = spx_keyheap_insert(heap, r, w.status[size_t(c)] == ST_SLACK ? 0.0 : cost(w, r, c))) return st;
  }
  while (heap->size > 0) {
    const int32_t r = take();
    double pv = 0;
    const int32_t c = w.rec[size_t(r)].state == 0 ? pick_column(w, r, &pv) : -1;
    if (c < 0) {
      w.failed = r;
      return -VNTERR_Q_NOT_POS_DEF;
    }
    if (int st = pivot(w, r, c, heap, pv)) return st;
  }
  for (int32_t k = begin; k < end; ++k) {
    const int s = w.status[size_t(k)];
    if (s == ST_EXCLUDED || s == ST_ELIMINATED) continue;
    double pv = 0;
    const int32_t r = pick_row(w, k, &pv);
    if (r >= 0)
      if (int st = spx_keyheap_insert(heap, k, cost(w, r, k))) return st;
  }
  while (heap->size > 0) {
    const int32_t k = take();
    double pv = 0;
    const int32_t r = pick_row(w, k, &pv);
    if (r >= 0)
      if (int st = pivot(w, r, k, nullptr, pv)) return st;
  }
  return 0;
}

int eliminate(aggmodel &w, int32_t begin, int32_t end) {
  int st = 0;
  keyheap32 *heap = spx_keyheap_create(std::max(int32_t(w.rec.size()), w.n), &st);
  if (!heap) return st;
  st = eliminate_with(w, begin, end, heap);
  spx_keyheap_free(&heap);
  return st;
}

// ---- write-back -----------------------------------------------------------------------------

struct newrow {
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<int> q1, q2;
  std::vector<double> qv;
  char sense;
  double rhs, range;
  std::string name;
  bool named;
};

// Builds the new objective, Q, rows and quadratic constraints completely,
// then replaces the problem's by them.
int write_back(aggmodel &w) {
  vntenv *env = w.env;
  vntlp *lp = w.lp;
  const int32_t n = w.n;
  auto live = [&](int32_t j) { return w.status[size_t(j)] != ST_ELIMINATED; };
  std::vector<double> obj(size_t(n), 0.0);
  std::vector<std::vector<std::pair<int, double>>> qcols(static_cast<size_t>(n));
  bool anyq = false;
  std::vector<newrow> rows, qcs;
  for (size_t r = 0; r < w.rec.size(); ++r) {
    const aggrec &R = w.rec[r];
    if (R.state == 1) continue;
    newrow nr;
    for (const auto &[j, v] : R.lin)
      if (live(j)) {
        nr.ind.push_back(j);
        nr.val.push_back(v);
      }
    for (const auto &[pq, v] : R.quad)
      if (live(pq.first) && live(pq.second)) {
        nr.q1.push_back(pq.first);
        nr.q2.push_back(pq.second);
        nr.qv.push_back(v);
      }
    w.work += nr.ind.size() + nr.qv.size() + 1;
    if (R.sense == 'O') {
      for (size_t t = 0; t < nr.ind.size(); ++t) obj[size_t(nr.ind[t])] = nr.val[t];
      for (size_t t = 0; t < nr.qv.size(); ++t) {
        const int i = nr.q1[t], j = nr.q2[t];
        anyq = true;
        if (i == j) {
          qcols[size_t(j)].push_back({i, 2 * nr.qv[t]});
        } else {
          qcols[size_t(j)].push_back({i, nr.qv[t]});
          qcols[size_t(i)].push_back({j, nr.qv[t]});
        }
      }
      continue;
    }
    nr.sense = R.sense;
    nr.rhs = R.rhs;
    nr.range = R.range;
    nr.name = R.name;
    nr.named = R.has_name;
    if (nr.qv.empty()) {
      rows.push_back(std::move(nr));
    } else if (R.sense == 'R') {
      newrow hi = nr;
      nr.sense = 'G';
      nr.rhs = std::min(R.rhs, R.rhs + R.range);
      hi.sense = 'L';
      hi.rhs = std::max(R.rhs, R.rhs + R.range);
      hi.named = false;
      qcs.push_back(std::move(nr));
      qcs.push_back(std::move(hi));
    } else {
      qcs.push_back(std::move(nr));
    }
  }
  const double constant = w.rec[0].rhs;
  const bool constant_column = std::fabs(constant) > 1e-10;
  // Q over every column of the result, the constant column included (Q is
  // installed last, over the final column count).
  const int32_t ntot = n + (constant_column ? 1 : 0);
  std::vector<int> qbeg(size_t(ntot) + 1, 0), qcnt(static_cast<size_t>(ntot), 0), qind;
  std::vector<double> qval;
  for (int32_t j = 0; j < ntot; ++j) {
    if (j == n) {
      qbeg[size_t(j)] = int(qind.size());
      continue;
    }
    std::map<int, double> col;
    for (const auto &[i, v] : qcols[size_t(j)]) col[i] += v;
    qbeg[size_t(j)] = int(qind.size());
    for (const auto &[i, v] : col) {
      qind.push_back(i);
      qval.push_back(v);
    }
    qcnt[size_t(j)] = int(qind.size()) - qbeg[size_t(j)];
  }
  // The rewrite.
  lpdata *d = lp->lpdata;
  d->objoffset = 0;
  std::vector<int> all(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) all[size_t(j)] = j;
  const bool install_q = anyq || VNTgetnumqpnz(env, lp) > 0;
  int st = n > 0 ? VNTchgobj(env, lp, n, all.data(), obj.data()) : 0;
  if (!st && VNTgetnumrows(env, lp) > 0) st = VNTdelrows(env, lp, 0, VNTgetnumrows(env, lp) - 1);
  if (!st && VNTgetnumqconstrs(env, lp) > 0) st = VNTdelqconstrs(env, lp, 0, VNTgetnumqconstrs(env, lp) - 1);
  for (size_t i = 0; i < rows.size() && !st; ++i) {
    const newrow &r = rows[i];
    const int beg = 0;
    char *nm = const_cast<char *>(r.name.c_str());
    // A row whose terms all cancelled still needs its arrays.
    const int dummy_i = 0;
    const double dummy_v = 0;
    st = VNTaddrows(env, lp, 0, 1, int(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.empty() ? &dummy_i : r.ind.data(),
                    r.ind.empty() ? &dummy_v : r.val.data(), nullptr, r.named ? &nm : nullptr);
    if (!st && r.sense == 'R') {
      const int row = VNTgetnumrows(env, lp) - 1;
      st = VNTchgrngval(env, lp, 1, &row, &r.range);
    }
  }
  for (size_t i = 0; i < qcs.size() && !st; ++i) {
    const newrow &r = qcs[i];
    st = VNTaddqconstr(env, lp, int(r.ind.size()), int(r.qv.size()), r.rhs, r.sense, r.ind.data(), r.val.data(),
                       r.q1.data(), r.q2.data(), r.qv.data(), r.named ? r.name.c_str() : nullptr);
  }
  for (int32_t j = 0; j < n && !st; ++j)
    if (!live(j)) {
      const char lu = 'B';
      const double zero = 0;
      st = VNTchgbds(env, lp, 1, &j, &lu, &zero);
    }
  if (!st && constant_column) {
    const double c = -constant, one = 1.0;
    const int beg = 0;
    st = VNTaddcols(env, lp, 1, 0, &c, &beg, nullptr, nullptr, &one, &one, nullptr);
  }
  if (!st && install_q && ntot > 0) {
    qind.push_back(0);
    qval.push_back(0);
    st = VNTcopyquad(env, lp, qbeg.data(), qcnt.data(), qind.data(), qval.data());
  }
  env_charge(env, w.work);
  return st;
}

// The problem's model (data, Q, quadratic constraints, type) back from
// the copy taken before a rewrite that failed; its crush list stays.
void restore_model(vntenv *env, vntlp *lp, vntlp *backup) {
  // Derived records go while they still match the data they were made of.
  prob_invalidate(env, lp, CHANGE_CTYPES);
  std::swap(lp->lpdata, backup->lpdata);
  std::swap(lp->lpdata->gccrush, backup->lpdata->gccrush);
  std::swap(lp->qp, backup->qp);
  std::swap(lp->qc, backup->qc);
  std::swap(lp->probtype, backup->probtype);
  prob_invalidate(env, lp, CHANGE_CTYPES);
}

// With `atomic`, a failure leaves the model as it was: the rewrite works on
// the problem only after a copy of its model has been taken, and a failing
// rewrite puts the copy back.
int aggregate(vntenv *env, vntlp *lp, int32_t begin, int32_t end, const char *rowmarks, bool atomic) {
  if (int st = prob_complete(env, lp)) return st;
  if (begin < 0) return VNTERR_BAD_ARGUMENT;
  prob_unscale(env, lp);
  const int32_t n = lp->lpdata->ncols;
  if (end > n) end = n;
  aggmodel w{env, lp};
  if (int st = build(w)) return st;
  if (rowmarks)
    for (int32_t i = 0; i < w.m; ++i)
      if (rowmarks[i]) w.rec[size_t(1 + i)].state = -4;
  crushnode *tail = lp->lpdata->gccrush ? lp->lpdata->gccrush->tail : nullptr;
  int st = eliminate(w, begin, end < begin ? begin : end);
  if (st == -VNTERR_Q_NOT_POS_DEF) report_5002(w);
  vntlp *backup = nullptr;
  if (!st && atomic) {
    int cst = 0;
    backup = prob_clone(env, lp, &cst);
    if (!backup) st = cst ? cst : VNTERR_NO_MEMORY;
  }
  if (!st) st = write_back(w);
  if (backup) {
    if (st) restore_model(env, lp, backup);
    prob_free(env, &backup);
  }
  // The list exists after a run, also without eliminations, so that
  // VNTuncrushx maps points of the problem (as they are) without presolve.
  if (!st) st = genc_add_lin_mark(lp, 0);
  if (st) genc_crush_truncate(lp, tail);
  return st;
}

}  // namespace

int genc_agg_aggregate(vntenv *env, vntlp *lp, int32_t begin, int32_t end, const char *rowmarks) {
  return aggregate(env, lp, begin, end, rowmarks, true);
}

bool genc_agg_needed(vntenv *, vntlp *lp) {
  if (genc_lin_marks(lp) & GENC_MARK_AGGREGATED) return false;
  if (!lp->qc) return false;
  for (int32_t t = 0; t < lp->qc->count; ++t)
    if (lp->qc->records[t]->sense == 'E') return true;
  return false;
}

int genc_agg_presolve(vntenv *env, vntlp *lp) {
  // The records of an earlier run go; the marks (a private copy) stay.
  const int32_t marks = genc_lin_marks(lp);
  genc_free_crush_list(lp);
  if (marks)
    if (int st = genc_add_lin_mark(lp, marks)) return st;
  const int32_t n = prob_num_cols(lp);
  // A private copy: it is dropped when the aggregation fails.
  int st = aggregate(env, lp, n, n, nullptr, false);
  if (st) return st;
  return genc_add_lin_mark(lp, GENC_MARK_AGGREGATED);
}

extern "C" {

int VNTEaggregatevars(VNTCENVptr env, VNTLPptr lp, int begin, int end, const char *rowmarks) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] { return genc_agg_aggregate(const_cast<vntenv *>(env), lp, begin, end, rowmarks); });
}

}  // extern "C"
