// The search for parallel vectors of the presolve matrix: rows (row mode)
// or columns (column mode) whose active entries sit at the same positions
// with proportional values. Candidates are bucketed by their entry count,
// ordered by a pattern key, and runs of equal keys go pairwise (small runs),
// along a chain (large runs) or through a value hash that splits large runs
// first. The pair handler decides what happens to each pair.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr int32_t PAIRWISE_MAX = 6;   // runs up to this size are compared pairwise
constexpr int32_t BIN_BUCKET = 1000;  // buckets this large are binned before sorting
constexpr int32_t BINS = 100;

// Frees the search's work arrays on every exit.
struct search_arrays {
  double *key = nullptr;
  int32_t *order = nullptr;
  int32_t *bucket = nullptr;
  int32_t *marked = nullptr;
  int32_t *bin_fill = nullptr;
  int32_t *tmp = nullptr;
  char *state = nullptr;  // candidate state in restricted mode
  int32_t *group_member = nullptr;
  double *group_factor = nullptr;
  int32_t *group_start = nullptr;
  ~search_arrays() {
    mem_free(&group_member);
    mem_free(&group_factor);
    mem_free(&group_start);
    mem_free(&key);
    mem_free(&order);
    mem_free(&bucket);
    mem_free(&marked);
    mem_free(&bin_fill);
    mem_free(&tmp);
    mem_free(&state);
  }
};

// Everything the run handling needs.
struct search {
  vntenv *env;
  presolvestate *ps;
  int row_mode;
  int32_t M, N;
  const int64_t *beg, *end;
  const int32_t *ind;
  const double *val;
  int32_t *count, *other;
  const double *value;
  pre_pair_handler handler;
  double *key;
  pre_column_groups *groups;  // null unless integer columns are aggregated
  uint64_t work = 0;
  int32_t group_from = 0;

  void open_group() { group_from = groups->used; }
  void add_member(int32_t j, double f) {
    groups->member[groups->used] = j;
    groups->factor[groups->used++] = f;
  }
  // A group of fewer than two members is dropped.
  void close_group() {
    if (groups->used - group_from >= 2)
      groups->start[++groups->count] = groups->used;
    else
      groups->used = group_from;
  }

  bool active(int32_t v) const { return count[v] >= 1; }
  // The handler on (a, b); the ratio slot is offered only with a group list.
  int call(int32_t a, int32_t b, double *ratio, int *merged_out = nullptr) {
    int merged = 0;
    double r = 0.0;
    const int st = handler(env, ps, beg, end, ind, val, a, b, &merged, groups ? &r : nullptr);
    if (ratio) *ratio = r;
    if (merged_out) *merged_out = merged;
    return st;
  }
  // First active entry of vector v, or -1.
  int64_t first_active(int32_t v) const {
    for (int64_t k = beg[v]; k < end[v]; ++k)
      if (other[ind[k]] >= 1) return k;
    return -1;
  }
};

// Pairwise comparison of a run of up to 6 members (every active member
// against each later active one while it stays active).
// With a group list, the integral ratios found form groups of proportional
// integer columns.
int pairwise(search &s, const int32_t *m, int32_t n) {
  if (n == 2) {
    double r = 0.0;
    if (int st = s.call(m[0], m[1], &r)) return st;
    if (s.groups && r != 0.0) {
      s.open_group();
      s.add_member(m[0], r);
      s.add_member(m[1], 1.0);
      s.close_group();
    }
    return 0;
  }
  if (n == 3) {
    double r01 = 0.0, r02 = 0.0, r12 = 0.0;
    if (int st = s.call(m[0], m[1], &r01)) return st;
    if (s.active(m[0]) && s.active(m[2])) {
      if (int st = s.call(m[0], m[2], &r02)) return st;
      if (!s.active(m[0])) r01 = 0.0;
    }
    if (s.active(m[1]) && s.active(m[2])) {
      if (int st = s.call(m[1], m[2], &r12)) return st;
      if (!s.active(m[1])) r01 = 0.0;
      if (!s.active(m[2])) r02 = 0.0;
    }
    if (!s.groups) return 0;
    s.open_group();
    if (r01 != 0.0 && r12 != 0.0) {
      s.add_member(m[0], r01 * r12);
      s.add_member(m[1], r12);
      s.add_member(m[2], 1.0);
    } else if (r01 != 0.0) {
      s.add_member(m[0], r01);
      s.add_member(m[1], 1.0);
    } else if (r02 != 0.0) {
      s.add_member(m[0], r02);
      s.add_member(m[2], 1.0);
    } else if (r12 != 0.0) {
      s.add_member(m[1], r12);
      s.add_member(m[2], 1.0);
    }
    s.close_group();
    return 0;
  }
  double factor[PAIRWISE_MAX] = {};
  bool grouped[PAIRWISE_MAX] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n && s.active(m[i]); ++j) {
      if (!s.active(m[j])) continue;
      double r = 0.0;
      if (int st = s.call(m[i], m[j], &r)) return st;
      if (r != 0.0) {
        factor[j] = 1.0 / r;
        factor[i] = 1.0;
      }
    }
    if (!s.groups) continue;
    s.open_group();
    for (int32_t t = i; t < n; ++t)
      if (s.active(m[t]) && factor[t] != 0.0 && !grouped[t]) s.add_member(m[t], factor[t]);
    const int32_t before = s.groups->count;
    s.close_group();
    if (s.groups->count > before)
      for (int32_t t = i; t < n; ++t)
        if (s.active(m[t]) && factor[t] != 0.0) grouped[t] = true;
  }
  return 0;
}

// Secondary key of the chain order.
double chain_key(const search &s, int32_t v) {
  const int64_t k = s.first_active(v);
  const double a = k >= 0 ? s.val[k] : 1.0;
  if (s.row_mode) {
    const double sg = a > 0 ? 1.0 : -1.0;
    switch (s.ps->sense[v]) {
      case 'L': return -sg;
      case 'E': return 0.0;
      case 'G': return sg;
      default: return s.key[v];
    }
  }
  return s.value[v] / a;
}

// Chain method: the run sorted by the secondary key, each member compared
// with the last surviving one; in column mode a backward chain follows.
int chain(search &s, int32_t *m, int32_t n, double *skey) {
  for (int32_t i = 0; i < n; ++i) skey[m[i]] = chain_key(s, m[i]);
  util_sort_index_by_double(n, skey, m, env_clock(s.env));
  // Forward chain; with a group list a running factor relates each member
  // to the group's head.
  int32_t rep = m[0];
  double running = 1.0;
  if (s.groups) {
    s.open_group();
    s.add_member(rep, 1.0);
  }
  for (int32_t i = 1; i < n; ++i) {
    const int32_t k = m[i];
    if (!s.active(k)) continue;
    double r = 0.0;
    int merged = 0;
    if (int st = s.call(rep, k, &r, &merged)) return st;
    if (s.active(k)) rep = k;
    if (!s.groups) continue;
    if (r != 0.0) {
      running /= r;
      s.add_member(k, running);
    } else if (merged == 0 || rep == k) {
      s.close_group();
      s.open_group();
      running = 1.0;
      if (s.active(rep)) s.add_member(rep, 1.0);
    }
  }
  if (s.groups) s.close_group();
  if (s.row_mode) return 0;
  int32_t i = n - 1;
  while (i >= 0 && !s.active(m[i])) --i;
  if (i < 0) return 0;
  rep = m[i];
  for (--i; i >= 0; --i) {
    const int32_t k = m[i];
    if (!s.active(k) || !s.active(rep)) continue;
    if (int st = s.call(k, rep, nullptr)) return st;
    if (s.active(k)) rep = k;
  }
  return 0;
}

// Re-keys a run by a hash of its value ratios (scaling invariant) and sorts
// it by that hash; near-equal hashes are made equal.
void rekey(search &s, int32_t *m, int32_t n) {
  const uint64_t seed = uint64_t(s.env->gen->RANDOM_SEED);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = m[i];
    const int64_t f = s.first_active(v);
    double h = 0.0;
    if (f >= 0) {
      const double a0 = s.val[f];
      uint64_t state = seed;
      for (int64_t k = f + 1; k < s.end[v]; ++k) {
        if (s.other[s.ind[k]] < 1) continue;
        const double q = s.val[k] / a0;
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = double((state >> 32) & 0x7fffffffULL);
        const double w = 1.1 + u * std::ldexp(1.0, -31);
        h += q > 0 ? w * (q + 1) : w * w * (2 - q);
      }
      s.work += 3 * uint64_t(s.end[v] - s.beg[v]);
    }
    s.key[v] = h;
  }
  util_sort_index_by_double(n, s.key, m, env_clock(s.env));
  for (int32_t i = 1; i < n; ++i) {
    const double prev = s.key[m[i - 1]], own = s.key[m[i]];
    const double d = own - prev;
    if (d > 0 && d < std::fmax(1.0, own) * 1e-10) s.key[m[i]] = prev;
  }
  s.work += 4 * uint64_t(n);
}

// Runs of equal keys of one sorted bucket.
int walk_bucket(search &s, int32_t *m, int32_t n, int32_t bucket_count, double *skey) {
  int32_t limit = -1;
  int32_t i = 0;
  while (i < n) {
    int32_t j = i + 1;
    const int32_t stop = limit >= 0 ? limit : n;
    while (j < stop && s.key[m[j]] == s.key[m[i]]) ++j;
    const int32_t len = j - i;
    s.work += 2 * uint64_t(len);
    if (len >= PAIRWISE_MAX + 1 && !(j == limit || bucket_count == 1)) {
      rekey(s, m + i, len);
      limit = j;
      continue;
    }
    limit = -1;
    int st = 0;
    if (len >= PAIRWISE_MAX + 1)
      st = chain(s, m + i, len, skey);
    else if (len >= 2)
      st = pairwise(s, m + i, len);
    if (st) return st;
    i = j;
  }
  return 0;
}

}  // namespace

int pre_compare_vectors(const int64_t *beg, const int64_t *end, const int32_t *ind, const double *val,
                        const int32_t *other_count, int32_t a, int32_t b, double *avg, detclock *clock) {
  *avg = 0.0;
  int64_t p = beg[a], q = beg[b];
  const int64_t pe = end[a], qe = end[b];
  uint64_t passed = 0;
  double rmin = 0, rmax = 0;
  bool any = false, same = true;
  for (;;) {
    while (p < pe && other_count[ind[p]] < 1) ++p, ++passed;
    while (q < qe && other_count[ind[q]] < 1) ++q, ++passed;
    if (p >= pe || q >= qe) {
      // Both lists must end together.
      same = any && p >= pe && q >= qe;
      break;
    }
    if (ind[p] != ind[q]) {
      same = false;
      break;
    }
    const double r = val[p] / val[q];
    if (!any || r < rmin) rmin = r;
    if (!any || r > rmax) rmax = r;
    any = true;
    ++p, ++q, passed += 2;
  }
  detclock_charge(clock, 2 * passed + 1);
  if (!same || rmin * rmax < 0) return 0;
  const double d = std::fabs(1.0 - rmax / rmin);
  if (d <= 0.01) *avg = 0.5 * (rmin + rmax);
  return d <= 1e-10;
}

int pre_find_parallel_vectors(vntenv *env, presolvestate *ps, int row_mode, int32_t M, int32_t N, const int64_t *beg,
                              const int64_t *end, const int32_t *ind, const double *val, int32_t *count,
                              int32_t *other_count, const double *value, int32_t list_count, const int32_t *list) {
  search s{env,
           ps,
           row_mode,
           M,
           N,
           beg,
           end,
           ind,
           val,
           count,
           other_count,
           value,
           row_mode ? pre_parallel_row_pair : pre_duplicate_column_pair,
           nullptr,
           nullptr};
  search_arrays w;
  if (!mem_alloc_into(&w.key, N) || !mem_alloc_into(&w.order, N) || !mem_alloc_into(&w.tmp, N)) return VNTERR_NO_MEMORY;
  // The group list of proportional integer columns (MIP column mode with
  // aggregation on).
  pre_column_groups groups;
  if (!row_mode && ps->mip && ps->ctype && env->mip->PARALLEL_COL_AGG != 0) {
    if (!mem_alloc_into(&w.group_member, N) || !mem_alloc_into(&w.group_factor, N) ||
        !mem_alloc_into(&w.group_start, int64_t(N) + 1))
      return VNTERR_NO_MEMORY;
    groups.member = w.group_member;
    groups.factor = w.group_factor;
    groups.start = w.group_start;
    groups.start[0] = 0;
    s.groups = &groups;
  }
  s.key = w.key;
  // The transposed storage: other items to vectors.
  const int64_t *tbeg = row_mode ? ps->col_beg : ps->row_beg;
  const int64_t *tend = row_mode ? ps->col_end : ps->row_end;
  const int32_t *tind = row_mode ? ps->row_ind : ps->col_ind;
  int32_t ncand = 0;
  bool restricted = ps->pending_state != PRE_LISTS_OFF && list_count < N / 10 && int64_t(N) + 10 >= 0 &&
                    int64_t(M) + 10 >= 0 && int64_t(M) + 10 <= 1073741823;
  if (restricted) {
    if (!mem_alloc_into(&w.marked, M) || !mem_alloc_into(&w.state, N)) return VNTERR_NO_MEMORY;
    std::memset(w.state, 0, size_t(N));
    int32_t nmarked = 0;
    const int32_t shift = N + 10;
    for (int32_t t = 0; t < list_count; ++t) {
      const int32_t v = list[t];
      if (v >= N || count[v] < 1) continue;
      for (int64_t k = beg[v]; k < end[v]; ++k) {
        const int32_t o = ind[k];
        if (other_count[o] > 1) {
          other_count[o] -= shift;
          w.marked[nmarked++] = o;
        }
      }
      s.work += 3 * uint64_t(end[v] - beg[v]) + 1;
    }
    if (nmarked > M / 5) {
      for (int32_t t = 0; t < nmarked; ++t) other_count[w.marked[t]] += shift;
      restricted = false;
    } else {
      // 1 listed, 2 reached and kept, 3 reached and dropped.
      for (int32_t t = 0; t < list_count; ++t) {
        const int32_t v = list[t];
        if (v >= N || count[v] < 1 || w.state[v]) continue;
        w.state[v] = 1;
        w.order[ncand++] = v;
      }
      for (int32_t t = 0; t < nmarked; ++t) {
        const int32_t o = w.marked[t];
        for (int64_t k = tbeg[o]; k < tend[o]; ++k) {
          const int32_t v = tind[k];
          if (v >= N || count[v] < 1 || w.state[v]) continue;
          bool inside = true;
          for (int64_t e = beg[v]; e < end[v] && inside; ++e)
            if (ind[e] < M && other_count[ind[e]] > 0) inside = false;
          s.work += 2 * uint64_t(end[v] - beg[v]) + 1;
          w.state[v] = inside ? 2 : 3;
          if (inside) w.order[ncand++] = v;
        }
        s.work += 2 * uint64_t(tend[o] - tbeg[o]) + 1;
      }
      for (int32_t t = 0; t < nmarked; ++t) other_count[w.marked[t]] += shift;
      // MIP column mode: integer columns of the rows that changed.
      if (!row_mode && ps->mip && ps->ctype) {
        for (int32_t t = 0; t < ps->cycle_row_snapshot; ++t) {
          const int32_t i = ps->cycle_row_list[t];
          for (int64_t k = ps->row_beg[i]; k < ps->row_end[i]; ++k) {
            const int32_t j = ps->col_ind[k];
            if (j >= N || count[j] < 1 || w.state[j] == 1 || w.state[j] == 2) continue;
            if (ps->ctype[j] == 'C' || ps->ctype[j] == 'c') continue;
            w.state[j] = 2;
            w.order[ncand++] = j;
          }
        }
      }
    }
  }
  if (!restricted) {
    ncand = 0;
    for (int32_t v = 0; v < N; ++v)
      if (count[v] >= 1) w.order[ncand++] = v;
    s.work += uint64_t(N);
  }
  int32_t B = 0;
  for (int32_t t = 0; t < ncand; ++t)
    if (count[w.order[t]] > B) B = count[w.order[t]];
  if (restricted && (B < 1 || (row_mode && B == 1))) {
    env_charge(env, s.work + 1);
    return 0;
  }
  if (!restricted) B = M;
  if (B < 1) {
    env_charge(env, s.work + 1);
    return 0;
  }
  // Counting sort by count (stable), buckets 1..B.
  if (!mem_alloc_into(&w.bucket, int64_t(B) + 2)) return VNTERR_NO_MEMORY;
  std::memset(w.bucket, 0, sizeof(int32_t) * (size_t(B) + 2));
  for (int32_t t = 0; t < ncand; ++t) ++w.bucket[count[w.order[t]] + 1];
  for (int32_t c = 1; c <= B + 1; ++c) w.bucket[c] += w.bucket[c - 1];
  for (int32_t t = 0; t < ncand; ++t) {
    const int32_t v = w.order[t];
    w.tmp[w.bucket[count[v]]++] = v;
  }
  // w.bucket[c] is now the end of bucket c.
  std::memcpy(w.order, w.tmp, sizeof(int32_t) * size_t(ncand));
  // Pattern keys.
  auto pattern = [&](int32_t v) {
    double k = 0.0;
    for (int64_t e = beg[v]; e < end[v]; ++e) {
      if (other_count[ind[e]] < 1) continue;
      const double o = double(ind[e]) + 1.0;
      k += o + 1.0 / o;
    }
    s.work += 2 * uint64_t(end[v] - beg[v]) + 1;
    return k;
  };
  if (restricted) {
    for (int32_t t = 0; t < ncand; ++t) w.key[w.order[t]] = pattern(w.order[t]);
  } else {
    for (int32_t v = 0; v < N; ++v) w.key[v] = count[v] >= 1 ? pattern(v) : 1.0 / (double(v) + 1.0);
  }
  double *skey = w.key;  // the chain's secondary key needs its own array
  double *second = nullptr;
  if (!mem_alloc_into(&second, N)) return VNTERR_NO_MEMORY;
  int st = 0;
  for (int32_t c = 1; c <= B && st == 0; ++c) {
    const int32_t b0 = c == 1 ? 0 : w.bucket[c - 1], b1 = w.bucket[c];
    const int32_t n = b1 - b0;
    if (n < 2) continue;
    int32_t *m = w.order + b0;
    if (n < BIN_BUCKET) {
      util_sort_index_by_double(n, skey, m, env_clock(env));
    } else {
      // 100 bins by the key's share of the largest key, bucket order kept.
      if (!w.bin_fill && !mem_alloc_into(&w.bin_fill, BINS + 1)) {
        st = VNTERR_NO_MEMORY;
        break;
      }
      double kmax = 0.0;
      for (int32_t t = 0; t < n; ++t) kmax = std::fmax(kmax, skey[m[t]]);
      auto bin_of = [&](int32_t v) {
        int32_t b = int32_t(skey[v] / (kmax + 1.0) * BINS);
        return b < 0 ? 0 : b >= BINS ? BINS - 1 : b;
      };
      std::memset(w.bin_fill, 0, sizeof(int32_t) * (BINS + 1));
      for (int32_t t = 0; t < n; ++t) ++w.bin_fill[bin_of(m[t]) + 1];
      for (int32_t b = 1; b <= BINS; ++b) w.bin_fill[b] += w.bin_fill[b - 1];
      for (int32_t t = 0; t < n; ++t) w.tmp[w.bin_fill[bin_of(m[t])]++] = m[t];
      std::memcpy(m, w.tmp, sizeof(int32_t) * size_t(n));
      for (int32_t b = 0, from = 0; b < BINS; ++b) {
        const int32_t to = w.bin_fill[b];
        if (to - from > 1) util_sort_index_by_double(to - from, skey, m + from, env_clock(env));
        from = to;
      }
      s.work += 4 * uint64_t(n);
    }
    st = walk_bucket(s, m, n, c, second);
  }
  mem_free(&second);
  env_charge(env, s.work + 1);
  if (st == 0 && groups.count > 0) st = pre_aggregate_column_groups(env, ps, &groups);
  return st;
}

int pre_duplicate_columns(vntenv *env, presolvestate *ps) {
  const int32_t N = ps->ncols - ps->sep_added;
  return pre_find_parallel_vectors(env, ps, 0, ps->nrows, N, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val,
                                   ps->col_len, ps->row_len, ps->obj, ps->cycle_col_snapshot, ps->cycle_col_list);
}

int pre_parallel_rows(vntenv *env, presolvestate *ps) {
  ps->pair_count = 0;
  int st = 0;
  if (ps->parallel_rows && !(ps->method == 4 && ps->q_diag)) {
    const int32_t R = ps->nrows > 0 ? ps->nrows : 1;
    ps->pair_first = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(R)));
    ps->pair_second = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(R)));
    ps->pair_ratio = static_cast<double *>(mem_alloc(sizeof(double) * size_t(R)));
    if (!ps->pair_first || !ps->pair_second || !ps->pair_ratio) st = VNTERR_NO_MEMORY;
  }
  if (!st)
    st = pre_find_parallel_vectors(env, ps, 1, ps->ncols, ps->nrows, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val,
                                   ps->row_len, ps->col_len, ps->rhs, ps->cycle_row_snapshot, ps->cycle_row_list);
  if (!st && ps->pair_count > 0) st = pre_range_pairs(env, ps->problem);
  mem_free(&ps->pair_first);
  mem_free(&ps->pair_second);
  mem_free(&ps->pair_ratio);
  ps->pair_count = 0;
  return st;
}
