// Coefficient reduction by an auxiliary LP. An all-integer inequality row,
// normalised to a packing row sum u_j y_j <= K over 0 <= y_j <= r_j with
// u_j > 0, is replaced by the row pi'y <= pi_n that holds for exactly the
// same integer points of the box and has the smallest right-hand side: the
// duals of the LP "coeflp" over the row's maximal feasible points (pi'p <=
// pi_n) and minimal infeasible points (pi'p >= pi_n + 1). Columns with
// equal coefficients form one group (one dual). Every result is kept in a
// cache on the presolve record, since the same small knapsacks recur.
//
// The new row is checked against every point of the (capped) box before it
// is used, and no LP is solved when the points had to be cut short, so a
// row never loses an integer point it had.
#include "mippre/mippre_coefred.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_hash.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr int32_t CACHE_INDEX_CAPACITY = 100000;
constexpr int32_t CACHE_ENTRIES = 10000;
constexpr int64_t CACHE_DATA = 100000;
constexpr int64_t CACHE_LIMIT = 1000000;  // values the cache may hold
constexpr int64_t BOX_LIMIT = 65536;      // points of a row's box
constexpr int32_t COLUMN_LIMIT = 2500;    // points the LP may have
constexpr double BIG_BOUND = 1e6;

// ---- the cache ----

uint32_t word_hash(const coefredcache *c, int32_t k) {
  uint32_t h = 0;
  const int64_t b = c->begin[k], e = c->begin[k + 1];
  for (int64_t p = b; p < e; ++p) {
    uint32_t vw[2], rw[2];
    std::memcpy(vw, &c->key_values[p], sizeof vw);
    std::memcpy(rw, &c->key_ranges[p], sizeof rw);
    for (int w = 0; w < 2; ++w) h = rw[w] + 961u * h + 31u * vw[w];
  }
  return h;
}

int32_t cache_hash(void *context, const void *key, int32_t nbuckets) {
  const auto *c = static_cast<const coefredcache *>(context);
  const int32_t k = static_cast<const hash_key *>(key)->ival;
  return int32_t(word_hash(c, k) % uint32_t(nbuckets));
}

int cache_equal(void *context, const void *key1, const void *key2) {
  const auto *c = static_cast<const coefredcache *>(context);
  const int32_t a = static_cast<const hash_key *>(key1)->ival, b = static_cast<const hash_key *>(key2)->ival;
  const int64_t la = c->begin[a + 1] - c->begin[a], lb = c->begin[b + 1] - c->begin[b];
  if (la != lb) return 0;
  for (int64_t q = 0; q < la; ++q)
    if (c->key_values[c->begin[a] + q] != c->key_values[c->begin[b] + q] ||
        c->key_ranges[c->begin[a] + q] != c->key_ranges[c->begin[b] + q])
      return 0;
  return 1;
}

template <class T> bool grow(T **arr, int64_t old_n, int64_t new_n) {
  T *p = static_cast<T *>(mem_alloc(sizeof(T) * size_t(new_n)));
  if (!p) return false;
  if (*arr && old_n > 0) std::memcpy(p, *arr, sizeof(T) * size_t(old_n));
  mem_free(arr);
  *arr = p;
  return true;
}

int create_cache(coefredcache **out) {
  auto *c = static_cast<coefredcache *>(mem_calloc(1, sizeof(coefredcache)));
  if (!c) return VNTERR_NO_MEMORY;
  int st = 0;
  c->index = util_hash_create(c, cache_hash, cache_equal, CACHE_INDEX_CAPACITY, 0, &st);
  c->entry_capacity = CACHE_ENTRIES;
  c->data_capacity = CACHE_DATA;
  c->begin = static_cast<int64_t *>(mem_calloc(size_t(CACHE_ENTRIES) + 1, sizeof(int64_t)));
  c->result_count = static_cast<int32_t *>(mem_calloc(size_t(CACHE_ENTRIES), sizeof(int32_t)));
  c->key_values = static_cast<double *>(mem_alloc(sizeof(double) * size_t(CACHE_DATA)));
  c->key_ranges = static_cast<double *>(mem_alloc(sizeof(double) * size_t(CACHE_DATA)));
  c->result_values = static_cast<double *>(mem_alloc(sizeof(double) * size_t(CACHE_DATA)));
  if (st || !c->index || !c->begin || !c->result_count || !c->key_values || !c->key_ranges || !c->result_values) {
    mippre_free_coefred_cache(&c);
    return VNTERR_NO_MEMORY;
  }
  *out = c;
  return 0;
}

// The record's release of the cache (presolvestate::coefred_release).
void release_cache(void **p) {
  coefredcache *c = static_cast<coefredcache *>(*p);
  mippre_free_coefred_cache(&c);
  *p = nullptr;
}

// Stores the tentative entry (appended by the last lookup) with its result.
int cache_store(coefredcache *c, int32_t count, const double *result) {
  const int32_t k = c->entry_count;
  const int64_t b = c->begin[k], len = c->begin[k + 1] - b;
  c->result_count[k] = count;
  if (count > 0) std::memcpy(&c->result_values[b], result, sizeof(double) * size_t(len));
  if (int st = util_hash_insert_int(c->index, k, k)) return st;
  ++c->entry_count;
  c->data_used = b + len;
  return 0;
}

// Per-group data of one row.
struct group {
  double u;  // coefficient
  double t;  // range total (capped)
  int32_t members;
};

// The points of one knapsack and its LP.
struct coefpass {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  vntenv *child = nullptr;
  vntlp *lp = nullptr;
  double eps = 1e-6;
  uint64_t work = 1;
  coefredcache *cache = nullptr;

  int open();
  void close();
  // Solves the knapsack of groups g with rhs K: *count changes (0 when
  // nothing is known) and the new coefficients and rhs in pi (n + 1).
  int solve(const std::vector<group> &g, double K, bool whole, int32_t *count, std::vector<double> *pi);
  int row(int32_t i, bool *rewritten);
};

int coefpass::open() {
  int st = 0;
  child = env_create_child(env, &st);
  if (!child) return st ? st : VNTERR_NO_MEMORY;
  child->gen->EPRHS = 1e-9;
  child->gen->EPOPT = 1e-9;
  child->gen->ITLIM = 100;
  child->gen->SIMDISPLAY = 0;
  lp = VNTcreateprob(child, &st, "coeflp");
  if (!lp) return st ? st : VNTERR_NO_MEMORY;
  return VNTchgobjsen(child, lp, -1);
}

void coefpass::close() {
  if (lp) VNTfreeprob(child, &lp);
  if (child) VNTfreeparenv(env, &child);
}

// Odometer over the box of the groups: every point once.
bool next_point(std::vector<int32_t> &p, const std::vector<group> &g) {
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] < int32_t(g[k].t)) {
      ++p[k];
      return true;
    }
    p[k] = 0;
  }
  return false;
}

int coefpass::solve(const std::vector<group> &g, double K, bool whole, int32_t *count, std::vector<double> *pi) {
  *count = 0;
  const int32_t n = int32_t(g.size());
  // A point is feasible at most `cap`; in a row that is not all-integral a
  // point this close to K is too close to call and ends the attempt.
  const double cap = whole ? K + 0.5 : K + eps;
  const double near = whole ? 0.0 : std::max(10.0, 1e-10 * K / eps) * eps;
  std::vector<int32_t> p(size_t(n), 0);
  std::vector<int32_t> beg;
  std::vector<int32_t> ind;
  std::vector<double> val, obj;
  std::vector<char> flag(size_t(n), 0);
  std::vector<std::vector<int32_t>> infeasible;
  int32_t columns = 0;
  auto add = [&](bool feasible) {
    beg.push_back(int32_t(ind.size()));
    for (int32_t k = 0; k < n; ++k)
      if (p[size_t(k)] > 0) {
        ind.push_back(k);
        val.push_back(feasible ? -double(p[size_t(k)]) : double(p[size_t(k)]));
      }
    ind.push_back(n);
    val.push_back(feasible ? 1.0 : -1.0);
    obj.push_back(feasible ? 0.0 : 1.0);
    ++columns;
  };
  // Maximal feasible points first, then minimal infeasible ones.
  for (int pass = 1; pass >= 0; --pass) {
    std::fill(p.begin(), p.end(), 0);
    do {
      work += uint64_t(n) + 1;
      double S = 0, up = 1e75, down = 1e75;
      for (int32_t k = 0; k < n; ++k) {
        S += g[size_t(k)].u * p[size_t(k)];
        if (p[size_t(k)] < int32_t(g[size_t(k)].t)) up = std::min(up, g[size_t(k)].u);
        if (p[size_t(k)] > 0) down = std::min(down, g[size_t(k)].u);
      }
      if (!whole && std::fabs(S - K) <= near) return 0;
      const bool feasible = S <= cap;
      if (pass == 1 && feasible && (up >= 1e75 || S + up > cap)) {
        for (int32_t k = 0; k < n; ++k)
          if (p[size_t(k)] < int32_t(g[size_t(k)].t)) flag[size_t(k)] = 1;
        add(true);
      } else if (pass == 0 && !feasible && S - down <= cap) {
        add(false);
      }
      // Too many points: the LP would see only some of them, and its duals
      // could cut off the others. Nothing is changed.
      if (columns > COLUMN_LIMIT) return 0;
    } while (next_point(p, g));
  }
  // coeflp afresh: n group rows (= 0, or <= 1 for a group no maximal
  // feasible point leaves unsaturated) and the convexity row (= 1).
  int st = 0;
  const int32_t rows = VNTgetnumrows(child, lp), cols = VNTgetnumcols(child, lp);
  if (cols > 0 && (st = VNTdelcols(child, lp, 0, cols - 1)) != 0) return st;
  if (rows > 0 && (st = VNTdelrows(child, lp, 0, rows - 1)) != 0) return st;
  std::vector<double> rhs(size_t(n) + 1, 0.0);
  std::string sense(size_t(n) + 1, 'E');
  rhs[size_t(n)] = 1;
  for (int32_t k = 0; k < n; ++k)
    if (!flag[size_t(k)]) {
      sense[size_t(k)] = 'L';
      rhs[size_t(k)] = 1;
    }
  if ((st = VNTnewrows(child, lp, n + 1, rhs.data(), sense.data(), nullptr, nullptr)) != 0) return st;
  const std::vector<double> lb(size_t(columns), 0.0), ub(size_t(columns), 1e20);
  if ((st = VNTaddcols(child, lp, columns, int32_t(ind.size()), obj.data(), beg.data(), ind.data(), val.data(),
                       lb.data(), ub.data(), nullptr)) != 0)
    return st;
  ++cache->lp_solves;
  st = VNTprimopt(child, lp);
  if (st == VNTERR_NO_MEMORY) return st;
  if (st != 0 || VNTgetstat(child, lp) != VNT_STAT_OPTIMAL) return 0;
  pi->assign(size_t(n) + 1, 0.0);
  if (VNTgetpi(child, lp, pi->data(), 0, n) != 0) return 0;
  bool integral = true;
  for (int32_t k = 0; k < n; ++k) {
    double &v = (*pi)[size_t(k)];
    if (std::fabs(v - std::nearbyint(v)) <= 1e-8)
      v = std::nearbyint(v);
    else
      integral = false;
    if (v < -1e-10) return 0;
  }
  double &pn = (*pi)[size_t(n)];
  if (integral || std::fabs(pn - std::nearbyint(pn)) <= 1e-8) pn = std::nearbyint(pn);
  if (whole && !integral) return 0;
  // The new row against every point of the box: the same points satisfy it.
  std::fill(p.begin(), p.end(), 0);
  do {
    work += 2 * uint64_t(n) + 1;
    double S = 0, T = 0;
    for (int32_t k = 0; k < n; ++k) {
      S += g[size_t(k)].u * p[size_t(k)];
      T += (*pi)[size_t(k)] * p[size_t(k)];
    }
    const bool old_ok = S <= cap;
    const bool new_ok = T <= pn + (integral ? 0.5 : 1e-9);
    if (old_ok != new_ok || (!integral && !old_ok && T < pn + 1 - 1e-9)) return 0;
  } while (next_point(p, g));
  int32_t changes = 0;
  for (int32_t k = 0; k < n; ++k)
    if (std::fabs(g[size_t(k)].u - (*pi)[size_t(k)]) > 1e-10) changes += g[size_t(k)].members;
  if (std::fabs(K - pn) >= 1e-10) ++changes;
  *count = changes;
  return 0;
}

// One entry of a normalised row.
struct item {
  int64_t pos;  // position in the row-wise copy
  bool upper;   // measured from the upper bound
  double c, r;
};

int coefpass::row(int32_t i, bool *rewritten) {
  *rewritten = false;
  const char sense = ps->sense[i];
  if (ps->row_len[i] < 2 || sense == 'E' || !ps->row_int_len || ps->row_int_len[i] != ps->row_len[i]) return 0;
  work += 6;
  // A row that cannot be violated goes.
  const bool l_red = ps->max_inf[i] == 0 && ps->max_act[i] - ps->rhs[i] < 1e-10;
  const bool g_red = ps->min_inf[i] == 0 && ps->min_act[i] - ps->rhs[i] > -1e-10;
  if ((sense == 'L' && l_red) || (sense == 'G' && g_red)) {
    return pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 1);
  }
  const double s = sense == 'G' ? -1.0 : 1.0;
  double w = s * ps->rhs[i];
  bool whole = true;
  std::vector<item> items;
  std::vector<int64_t> fixed;  // entries without range: they keep their coefficient
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    work += 6;
    double c = s * ps->row_val[p];
    const double lb = ps->lb[j], ub = ps->ub[j];
    bool upper = false;
    if (c < 0) {
      if (ub >= BIG_BOUND) return 0;
      w -= ub * c;
      c = -c;
      upper = true;
    } else {
      if (lb <= -BIG_BOUND) return 0;
      w -= lb * c;
    }
    const double base = upper ? ub : lb;
    if (std::fabs(base - std::nearbyint(base)) > 1e-9) return 0;  // the points would not be integral
    const double r = ub - lb;
    if (r <= 1e-10) {
      fixed.push_back(p);
      continue;
    }
    if (r >= BIG_BOUND) return 0;
    const double rc = std::nearbyint(c);
    if (std::fabs(rc - c) <= 1e-10) {
      if (0.1 * eps < std::fabs(rc - c) * r) return 0;
      c = rc;
    } else {
      whole = false;
    }
    if (c == 0.0) continue;
    items.push_back({p, upper, c, r});
    work += 3;
  }
  if (items.size() < 2) return 0;
  const double K = whole ? std::floor(w + eps) : w;
  std::stable_sort(items.begin(), items.end(), [](const item &a, const item &b) { return a.c < b.c; });
  // A coefficient above K: that column is 0 in every point; left to the
  // bound reductions.
  if (items.back().c > K + eps) return 0;
  // Clipping: a column that fits only alone may take the coefficient K.
  const double u0 = items[0].c;
  if (u0 + items[1].c > K + eps && (items[0].r <= 1 || 2 * u0 > K + eps)) items[0].c = K;
  for (size_t q = 1; q < items.size(); ++q)
    if (u0 + items[q].c > K + eps) items[q].c = K;
  std::stable_sort(items.begin(), items.end(), [](const item &a, const item &b) { return a.c < b.c; });
  std::vector<group> g;
  std::vector<int32_t> group_of(items.size());
  for (size_t q = 0; q < items.size(); ++q) {
    if (g.empty() || items[q].c - g.back().u > 1e-13) g.push_back({items[q].c, 0, 0});
    g.back().t += items[q].r;
    ++g.back().members;
    group_of[q] = int32_t(g.size()) - 1;
  }
  double G = g[0].u;
  for (size_t k = 1; k < g.size(); ++k) G = std::max(G, g[k].u - g[k - 1].u);
  if (g.size() < 2 || (std::fabs(g[0].u - 1) <= 1e-10 && g[0].t >= G - eps)) return 0;
  double points = 1;
  for (group &x : g) {
    x.t = std::min(x.t, std::floor(K / x.u + 1e-10) + 1);
    x.t = std::floor(x.t + 1e-9);
    points *= x.t + 1;
  }
  if (points > double(BOX_LIMIT)) return 0;
  // The cache.
  if (!cache) {
    if (create_cache(&cache) != 0) return VNTERR_NO_MEMORY;
    ps->coefred_cache = cache;
    ps->coefred_release = release_cache;
  }
  const int32_t n = int32_t(g.size());
  std::vector<double> kv(size_t(n) + 1), kr(size_t(n) + 1, 0.0), result(size_t(n) + 1);
  for (int32_t k = 0; k < n; ++k) {
    kv[size_t(k)] = g[size_t(k)].u;
    kr[size_t(k)] = g[size_t(k)].t;
  }
  kv[size_t(n)] = K;
  int32_t count = -1;
  if (int st = mippre_coefred_cache_lookup(cache, n + 1, kv.data(), kr.data(), &count, result.data())) return st;
  work += 2 * uint64_t(n) + 2;
  if (count < 0) {
    if (cache->data_used + n + 1 > CACHE_LIMIT) return 0;
    std::vector<double> pi;
    if (int st = solve(g, K, whole, &count, &pi)) return st;
    if (count > 0) result = pi;
    if (int st = cache_store(cache, count, result.data())) return st;
    if (count > 0 && cache->data_used + n + 1 <= CACHE_LIMIT) {
      // The reduced knapsack has nothing more to give.
      std::vector<double> rv(result);
      int32_t again = -1;
      if (int st = mippre_coefred_cache_lookup(cache, n + 1, rv.data(), kr.data(), &again, nullptr)) return st;
      if (again < 0)
        if (int st = cache_store(cache, 0, nullptr)) return st;
    }
  } else {
    ++cache->hits;
  }
  if (count <= 0) return 0;
  // The row in its new form.
  const int64_t counted = ps->coefs_modified;
  double rhs = result[size_t(n)];
  for (size_t q = 0; q < items.size(); ++q) {
    const int32_t j = ps->col_ind[items[q].pos];
    const double pk = result[size_t(group_of[q])];
    double v;
    if (items[q].upper) {
      v = -pk;
      rhs -= ps->ub[j] * pk;
    } else {
      v = pk;
      rhs += ps->lb[j] * pk;
    }
    v *= s;
    if (std::fabs(v) <= 1e-13) v = 0.0;
    const int64_t p = items[q].pos;
    if (v != ps->row_val[p]) {
      mippre_change_coefficient(ps, i, j, clock, ps->row_val[p], v);
      ps->row_val[p] = v;
    }
  }
  for (int64_t p : fixed) {
    // Kept as they were, at the bound they were measured from.
    const int32_t j = ps->col_ind[p];
    const double c = s * ps->row_val[p];
    rhs += c * (c < 0 ? ps->ub[j] : ps->lb[j]);
  }
  // Columns whose coefficient rounded to 0 leave the row.
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    bool kept = false;
    for (const item &it : items) kept = kept || it.pos == p;
    for (int64_t f : fixed) kept = kept || f == p;
    if (!kept) {
      mippre_change_coefficient(ps, i, j, clock, ps->row_val[p], 0.0);
      ps->row_val[p] = 0.0;
    }
  }
  ps->rhs[i] = s * rhs;
  ps->coefs_modified = counted + count;
  mippre_refresh_row(ps, i, clock);
  pre_mark_modified(ps, i, 0, 0, clock);
  *rewritten = true;
  return 0;
}

}  // namespace

int mippre_coefred_cache_lookup(coefredcache *c, int32_t len, const double *values, const double *ranges,
                                int32_t *count, double *result) {
  *count = -1;
  const int32_t k = c->entry_count;
  if (k + 1 >= c->entry_capacity) {
    const int64_t cap = std::max<int64_t>(2 * int64_t(c->entry_capacity), int64_t(k) + 2);
    if (cap > INT32_MAX - 1) return VNTERR_NO_MEMORY;
    if (!grow(&c->begin, int64_t(c->entry_capacity) + 1, cap + 1) || !grow(&c->result_count, c->entry_capacity, cap))
      return VNTERR_NO_MEMORY;
    c->entry_capacity = int32_t(cap);
  }
  const int64_t b = c->data_used;
  if (b + len > c->data_capacity) {
    const int64_t cap = std::max<int64_t>(2 * c->data_capacity, b + len);
    if (!grow(&c->key_values, c->data_capacity, cap) || !grow(&c->key_ranges, c->data_capacity, cap) ||
        !grow(&c->result_values, c->data_capacity, cap))
      return VNTERR_NO_MEMORY;
    c->data_capacity = cap;
  }
  c->begin[k] = b;
  std::memcpy(&c->key_values[b], values, sizeof(double) * size_t(len));
  std::memcpy(&c->key_ranges[b], ranges, sizeof(double) * size_t(len));
  c->begin[k + 1] = b + len;
  const int32_t found = util_hash_find_int(c->index, k);
  if (found < 0) return 0;
  *count = c->result_count[found];
  if (*count > 0 && result) std::memcpy(result, &c->result_values[c->begin[found]], sizeof(double) * size_t(len));
  return 0;
}

void mippre_free_coefred_cache(coefredcache **cache) {
  if (!cache || !*cache) return;
  coefredcache *c = *cache;
  util_hash_free(&c->index);
  mem_free(&c->begin);
  mem_free(&c->result_count);
  mem_free(&c->key_values);
  mem_free(&c->key_ranges);
  mem_free(&c->result_values);
  mem_free(cache);
}

int mippre_reduce_coefficients_lp(vntenv *env, presolvestate *ps) {
  coefpass pass{env, ps, env_clock(env)};
  pass.eps = ps->feas_tol;
  pass.cache = static_cast<coefredcache *>(ps->coefred_cache);
  int st = pass.open();
  if (st == 0) {
    const mippre_scan scan = ps->pending_state != PRE_LISTS_OFF ? mippre_pass_rows(ps)
                                                                : mippre_scan{nullptr, ps->nrows};
    pass.work += 1;
    for (int32_t q = 0; q < scan.count && st == 0; ++q) {
      const int32_t i = scan.at(q);
      pass.work += 8;
      if (ps->row_len[i] < 0) continue;
      bool rewritten = false;
      st = pass.row(i, &rewritten);
    }
  }
  pass.close();
  detclock_charge(pass.clock, pass.work);
  return st;
}
