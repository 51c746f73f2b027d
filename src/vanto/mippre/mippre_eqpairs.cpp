// Pairs of equality rows that differ in one column each: with p and q
// proportional (q = -N p) on their common columns, q + N p keeps only the
// two columns of their own, a two-entry equality row that ties them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double PROPORTIONAL = 1e-10;
constexpr double UNIT = 1.0000000001;

struct pairwalk {
  int32_t own_p = -1, own_q = -1;
  double a_own_p = 0, a_own_q = 0;
  double N = 0;
};

// Compares rows p and q (dense holds p's active coefficients); false when
// they do not form a pair.
bool compare(const presolvestate *ps, int32_t p, int32_t q, std::vector<double> &dense, pairwalk *w, uint64_t *work) {
  int32_t common = 0;
  bool first = true;
  for (int64_t k = ps->row_beg[q]; k < ps->row_end[q]; ++k) {
    const int32_t c = ps->col_ind[k];
    if (ps->col_len[c] < 0) continue;
    *work += 2;
    const double aq = ps->row_val[k], ap = dense[size_t(c)];
    if (ap == 0.0) {
      if (w->own_q >= 0) return false;
      w->own_q = c;
      w->a_own_q = aq;
      continue;
    }
    ++common;
    if (first) {
      w->N = -aq / ap;
      first = false;
    } else if (std::fabs(w->N) < UNIT ? !(std::fabs(w->N * ap + aq) < PROPORTIONAL)
                                      : !(std::fabs(aq / w->N + ap) < PROPORTIONAL)) {
      return false;
    }
  }
  for (int64_t k = ps->row_beg[p]; k < ps->row_end[p]; ++k) {
    const int32_t c = ps->col_ind[k];
    if (ps->col_len[c] < 0) continue;
    bool in_q = false;
    for (int64_t m = ps->row_beg[q]; m < ps->row_end[q] && !in_q; ++m) in_q = ps->col_ind[m] == c;
    *work += 2;
    if (in_q) continue;
    if (w->own_p >= 0) return false;
    w->own_p = c;
    w->a_own_p = ps->row_val[k];
  }
  return common > 0 && w->N != 0.0;
}

// Row t becomes t + x o, of which only the two own columns are left (t's
// own column ct with at, o's own column co with x ao); an own column that
// is missing leaves the row empty.
void combine(presolvestate *ps, int32_t t, int32_t o, double x, int32_t ct, double at, int32_t co, double ao,
             detclock *clock) {
  ps->rhs[t] += x * ps->rhs[o];
  int64_t out = ps->row_beg[t];
  if (ct >= 0 && co >= 0) {
    const bool t_first = ct < co;
    ps->col_ind[out] = t_first ? ct : co;
    ps->row_val[out++] = t_first ? at : x * ao;
    ps->col_ind[out] = t_first ? co : ct;
    ps->row_val[out++] = t_first ? x * ao : at;
  }
  ps->row_end[t] = out;
  ps->row_len[t] = int32_t(out - ps->row_beg[t]);
  pre_mark_modified(ps, t, 0, 0, clock);
}

}  // namespace

int mippre_row_pairs(vntenv *env, presolvestate *ps) {
  if (ps->row_pairs == 0 || (ps->row_pairs == -1 && !ps->indicators)) return 0;
  detclock *clock = env_clock(env);
  uint64_t work = 1;
  // Singleton mode (the default with an indicator copy): the pairs whose
  // own columns are column singletons. General mode: any own columns.
  const bool singleton = ps->row_pairs == -1;
  // Candidates: equality rows of more than two entries, keyed by length
  // and, in singleton mode, by the columns they hold besides their one
  // column singleton (rows that can pair hold the same ones).
  struct candidate {
    int32_t len;
    double key;
    int32_t row;
    bool operator<(const candidate &o) const {
      return len != o.len ? len < o.len : key != o.key ? key < o.key : row < o.row;
    }
  };
  std::vector<candidate> cand;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    work += 3;
    if (ps->sense[i] != 'E' || ps->row_len[i] <= 2 || ps->row_len[i] >= ps->ncols) continue;
    double key = ps->row_len[i];
    int32_t singles = 0;
    if (singleton) {
      for (int64_t k = ps->row_beg[i]; k < ps->row_end[i]; ++k) {
        const int32_t c = ps->col_ind[k];
        work += 2;
        if (ps->col_len[c] < 0) continue;
        if (ps->col_len[c] == 1)
          ++singles;
        else
          key += c + 1.0 / (c + 1.0);
      }
      if (singles != 1) continue;
    }
    cand.push_back({ps->row_len[i], key, i});
  }
  std::sort(cand.begin(), cand.end());
  std::vector<double> dense(size_t(ps->ncols), 0.0);
  std::vector<char> out_of_play(size_t(ps->nrows), 0), filtered(size_t(ps->nrows), 0);
  std::vector<int32_t> pcols, held(singleton ? 0 : size_t(ps->ncols), 0);
  int64_t combined = 0;
  for (size_t g = 0; g < cand.size();) {
    size_t e = g;
    while (e < cand.size() && cand[e].len == cand[g].len && cand[e].key == cand[g].key) ++e;
    if (e - g < 2) {
      g = e;
      continue;
    }
    if (!singleton) {
      // A row with two columns that no other row of the group holds pairs
      // with none of them.
      for (size_t a = g; a < e; ++a)
        for (int64_t k = ps->row_beg[cand[a].row]; k < ps->row_end[cand[a].row]; ++k) {
          ++held[size_t(ps->col_ind[k])];
          work += 2;
        }
      for (size_t a = g; a < e; ++a) {
        int32_t alone = 0;
        for (int64_t k = ps->row_beg[cand[a].row]; k < ps->row_end[cand[a].row]; ++k) {
          const int32_t c = ps->col_ind[k];
          alone += ps->col_len[c] >= 0 && held[size_t(c)] == 1;
          work += 2;
        }
        if (alone >= 2) filtered[size_t(cand[a].row)] = 1;
      }
      for (size_t a = g; a < e; ++a)
        for (int64_t k = ps->row_beg[cand[a].row]; k < ps->row_end[cand[a].row]; ++k) held[size_t(ps->col_ind[k])] = 0;
    }
    work += uint64_t((e - g) * (e - g + 1));
    for (size_t a = g; a < e; ++a) {
      const int32_t p = cand[a].row;
      if (out_of_play[size_t(p)] || filtered[size_t(p)]) continue;
      pcols.clear();
      for (int64_t k = ps->row_beg[p]; k < ps->row_end[p]; ++k)
        if (ps->col_len[ps->col_ind[k]] >= 0) {
          dense[size_t(ps->col_ind[k])] = ps->row_val[k];
          pcols.push_back(ps->col_ind[k]);
        }
      for (size_t b = a + 1; b < e && !out_of_play[size_t(p)]; ++b) {
        const int32_t q = cand[b].row;
        if (out_of_play[size_t(q)] || filtered[size_t(q)] || ps->row_len[q] != ps->row_len[p]) continue;
        pairwalk w;
        ++work;
        if (!compare(ps, p, q, dense, &w, &work)) continue;
        if (std::fabs(w.N) < UNIT) {
          combine(ps, q, p, w.N, w.own_q, w.a_own_q, w.own_p, w.a_own_p, clock);
          out_of_play[size_t(q)] = 1;
        } else {
          combine(ps, p, q, 1.0 / w.N, w.own_p, w.a_own_p, w.own_q, w.a_own_q, clock);
          out_of_play[size_t(p)] = 1;
        }
        ++combined;
      }
      for (const int32_t c : pcols) dense[size_t(c)] = 0.0;  // p's columns before any rewrite
    }
    g = e;
  }
  detclock_charge(clock, work);
  if (combined == 0) return 0;
  ps->coefs_modified += combined;
  if (int st = pre_rebuild_columns(ps, clock)) return st;
  for (const auto &c : cand)
    if (out_of_play[size_t(c.row)]) mippre_refresh_row(ps, c.row, clock);
  return 0;
}
