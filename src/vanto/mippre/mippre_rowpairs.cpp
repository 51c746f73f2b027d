// Row pairs that cancel the continuous columns.
#include "mippre/mippre_rowpairs.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_strengthen.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"

namespace {

// Header and three arrays share one block, so one free releases them all. The doubles come first
// so that their 8-byte alignment does not depend on the capacity. A capacity of zero or less still
// gets room for one entry.
columnpairs *alloc_pairs(int32_t cap) {
  const size_t c = size_t(cap > 0 ? cap : 1);
  void *block = mem_calloc(1, sizeof(columnpairs) + c * (2 * sizeof(int32_t) + sizeof(double)) + 8);
  if (!block) return nullptr;
  auto *l = static_cast<columnpairs *>(block);
  auto *base = reinterpret_cast<char *>(l + 1);
  l->mult = reinterpret_cast<double *>(base);
  l->first = reinterpret_cast<int32_t *>(base + c * sizeof(double));
  l->second = l->first + c;
  return l;
}

}  // namespace

void mippre_free_column_pairs(columnpairs **slot) {
  if (slot && *slot) mem_free(slot);
}

// The copy gets room for exactly count entries, so nothing can be appended to it. Whatever *slot
// held before is overwritten, not freed.
int mippre_copy_column_pairs(columnpairs **slot, const columnpairs *list, detclock *clock) {
  *slot = alloc_pairs(list->count);
  if (!*slot) return VNTERR_NO_MEMORY;
  const size_t c = size_t(list->count);
  (*slot)->count = list->count;
  if (c) {
    std::memcpy((*slot)->first, list->first, c * sizeof(int32_t));
    std::memcpy((*slot)->second, list->second, c * sizeof(int32_t));
    std::memcpy((*slot)->mult, list->mult, c * sizeof(double));
  }
  detclock_charge(clock, 4 * uint64_t(c) + 3);
  return 0;
}

// Replaces a 0-1 column x by 1 - x wherever its coefficient is not positive, recording this in
// flags. For 3x - 2y <= 1 the rhs becomes 1 + 2 = 3 and the row 3x + 2y' <= 3. A zero coefficient
// is flagged too but leaves rhs as it is.
void mippre_complement_negative_coefs(vntenv *env, int32_t count, double *rhs, double *coefs, int32_t *flags) {
  for (int32_t k = 0; k < count; ++k) {
    if (coefs[k] > 0.0) {
      flags[k] = 0;
      continue;
    }
    flags[k] = 1;
    *rhs -= coefs[k];
    coefs[k] = -coefs[k];
  }
  env_charge(env, 3 * uint64_t(count) + 1);
}

// Adds t times row b to row a, both taken in less-or-equal form, and keeps the 'B' columns only.
// The other columns are dropped without a check, so t must be a multiplier that cancels them. cols
// and coefs need room for every 'B' column of the two rows. A zero *len with return 0 means no
// useful row.
int mippre_combine_row_pair(vntenv *env, const vntlp *lp, const mipstate *s, int32_t a, int32_t b, int32_t *len,
                            double t, double *rhs, int32_t *cols, double *coefs) {
  *len = 0;
  if (a < 0 || b < 0) {
    *rhs = 1e75;
    return 0;
  }
  const lpdata *d = lp->lpdata;
  // A ranged row is no less-or-equal row at its rhs (its upper end is
  // rhs + range): it gives no combination.
  if (d->sense[a] == 'R' || d->sense[b] == 'R') return 0;
  const char *ct = s->ctypeslack;
  double u = d->sense[a] == 'G' ? -1.0 : 1.0;
  // t refers to the less-or-equal form of b, so a 'G' row turns its sign before the stored
  // coefficients are used.
  if (d->sense[b] == 'G') t = -t;
  if (std::fabs(t) > 1.0000000001) {
    // Scales so that neither multiplier exceeds 1 in size: u = 1, t = -4 becomes u = 0.25, t = -1.
    // u must be divided first, since t is overwritten next.
    u /= std::fabs(t);
    t /= std::fabs(t);
  }
  std::vector<double> dense;
  std::vector<int32_t> listed;
  try {
    dense.assign(size_t(s->ncols > 0 ? s->ncols : 1), 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // Membership is tracked apart from the sums, because a sum can cancel to zero and its column
  // would then be listed twice.
  std::vector<char> seen(dense.size(), 0);
  for (int64_t p = s->rwbeg[a]; p < s->rwend[a]; ++p) {
    const int32_t j = s->rwind[p];
    if (!seen[size_t(j)]) {
      seen[size_t(j)] = 1;
      listed.push_back(j);
    }
    dense[size_t(j)] += u * s->rwval[p];
  }
  for (int64_t p = s->rwbeg[b]; p < s->rwend[b]; ++p) {
    const int32_t j = s->rwind[p];
    if (!seen[size_t(j)]) {
      seen[size_t(j)] = 1;
      listed.push_back(j);
    }
    dense[size_t(j)] += t * s->rwval[p];
  }
  int32_t n = 0;
  for (int32_t j : listed) {
    const double c = dense[size_t(j)];
    if (ct[j] == 'B' && std::fabs(c) > 1e-10) {
      cols[n] = j;
      coefs[n++] = c;
    }
  }
  double r = u * d->rhs[a] + t * d->rhs[b];
  int code = 0;
  cut_strengthen(env, ct, s->globallb, s->globalub, 3, &n, &r, cols, coefs, nullptr, &code);
  double maxact = 0.0;
  for (int32_t k = 0; k < n; ++k) maxact += coefs[k] * (coefs[k] > 0.0 ? s->globalub[cols[k]] : s->globallb[cols[k]]);
  // A row that even the largest activity within the global bounds cannot violate is dropped: 2x +
  // 3y <= 6 with 0-1 columns reaches only 5.
  if (r + env->gen->EPRHS > maxact) n = 0;
  *len = n;
  *rhs = r;
  env_charge(env, 4 * uint64_t(s->rwend[b] - s->rwbeg[b]) + 3 * uint64_t(listed.size()) + 3 * uint64_t(n));
  return 0;
}

// For each row r, walks its non-'B' columns and counts, per other row, how many of them one common
// multiplier cancels. A pair is stored when both rows have exactly the same non-'B' columns and
// their combination is not empty. The old list is dropped first, so an early return leaves no
// pairs.
int mippre_find_row_pairs(vntenv *env, const vntlp *lp, mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  if (!ms) return 0;
  mippre_free_column_pairs(&ms->pairs);
  ms->npairs = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const char *ct = s->ctypeslack;
  int32_t nbin = 0;
  for (int32_t j = 0; j < n; ++j) nbin += ct[j] == 'B';
  if (nbin == 0 || nbin == n || m == 0) return 0;
  detclock *clock = env_clock(env);
  std::vector<int32_t> nonbin, counter, met, cols;
  std::vector<double> mult, coefs;
  columnpairs *list = alloc_pairs(2 * m);
  try {
    nonbin.assign(size_t(m), 0);
    counter.assign(size_t(m), 0);
    mult.assign(size_t(m), 0.0);
    cols.resize(size_t(n));
    coefs.resize(size_t(n));
  } catch (...) {
    mippre_free_column_pairs(&list);
    return VNTERR_NO_MEMORY;
  }
  if (!list) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < n; ++j) {
    if (ct[j] == 'B') continue;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++nonbin[size_t(d->matind[p])];
  }
  const double worklimit = 100.0 * n + 100000.0;
  double walked = 0;
  int st = 0;
  bool stop = false;
  const int32_t cap = 2 * m;
  auto neg = [&](int32_t r) { return d->sense[r] == 'G' ? -1.0 : 1.0; };
  for (int32_t r = 0; r < m && !stop && !st; ++r) {
    if (r % 100 == 0) {
      if (int a = env_check_abort(env)) {
        st = env_abort_to_mip_status(a);
        break;
      }
    }
    const int64_t rb = s->rwbeg[r], re = s->rwend[r];
    // Mixes row lengths from s with counts from the column arrays of lp, so both must describe the
    // same matrix.
    const int32_t nb = int32_t(re - rb) - nonbin[size_t(r)];
    if (nonbin[size_t(r)] == 0 || nb == 0) continue;
    met.clear();
    int32_t k = 0;
    for (int64_t p = rb; p < re && !stop && !st; ++p) {
      const int32_t j = s->rwind[p];
      if (ct[j] == 'B') continue;
      ++k;
      const double R = neg(r) * s->rwval[p];
      int32_t matching = 0;
      if (d->matcnt[j] == 0) break;
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j]; ++q) {
        const int32_t sr = d->matind[q];
        const double W = neg(sr) * d->matval[q];
        int32_t &c = counter[size_t(sr)];
        if (c == 0) {
          met.push_back(sr);
          // The multiplier that cancels this column: R = 2 and W = -4 give 0.5. A later column
          // with R = 3 then needs W = -6 to match.
          const double cand = -R / W;
          // An inequality may only be added with a nonnegative multiplier; an equality takes
          // either sign. The large negative count keeps a rejected row from being met anew or ever
          // equalling k.
          if ((cand < 0.0 && d->sense[sr] != 'E') || std::fabs(W) + std::fabs(R) > 1e6) {
            c = -2100000000;
            mult[size_t(sr)] = -1e75;
          } else {
            c = 1;
            mult[size_t(sr)] = cand;
          }
        } else if (c > 0 && std::fabs(mult[size_t(sr)] * W + R) < 1e-10) {
          ++c;
        }
        // Equality with k means the row matched every non-'B' column so far. A row first met at a
        // later column starts at 1 and can't catch up.
        if (c != k) continue;
        ++matching;
        if (c != nonbin[size_t(r)] || c != nonbin[size_t(sr)] || sr == r) continue;
        // A row sr without 'B' columns is skipped as r by the outer loop, so the pair must be
        // taken here whatever the order. Otherwise an inequality goes first and an equality
        // second, where the multiplier's sign is free, and two rows of like kind are taken once,
        // lower index first.
        const bool sonly = s->rwend[sr] - s->rwbeg[sr] == nonbin[size_t(sr)];
        const bool re_ = d->sense[r] == 'E', se = d->sense[sr] == 'E';
        bool ok;
        if (sonly)
          ok = true;
        else if (re_ && se)
          ok = r < sr;
        else if (!re_ && se)
          ok = true;
        else if (re_ && !se)
          ok = false;
        else
          ok = r < sr;
        if (!ok) continue;
        int32_t len = 0;
        double rhs = 0;
        if ((st = mippre_combine_row_pair(env, lp, s, r, sr, &len, mult[size_t(sr)], &rhs, cols.data(), coefs.data())))
          break;
        list->first[list->count] = r;
        list->second[list->count] = sr;
        list->mult[list->count] = mult[size_t(sr)];
        // The entry is written before len is tested; with an empty combination the count stays and
        // the next pair overwrites it.
        if (len > 0 && ++list->count >= cap) {
          stop = true;
          break;
        }
        detclock_charge(clock, 7);
      }
      walked += double(d->matcnt[j]);
      detclock_charge(clock, uint64_t(d->matcnt[j]));
      // Running out of work is no error: the pairs found so far are still stored and 0 is
      // returned.
      if (walked > worklimit) stop = true;
      // No row matches all columns up to here, so none can complete a pair with r.
      if (matching == 0) break;
    }
    // Clears only the counters touched for r, which spares a pass over all m rows.
    for (int32_t sr : met) counter[size_t(sr)] = 0;
  }
  if (st && st != VNTERR_NO_MEMORY) {
    // Stopped by the abort test: the list built so far stays at full room.
    if (list->count > 0) {
      ms->pairs = list;
      ms->npairs = list->count;
    } else {
      mippre_free_column_pairs(&list);
    }
    return st;
  }
  if (st || list->count == 0) {
    mippre_free_column_pairs(&list);
    return st;
  }
  if (list->count < cap) {
    columnpairs *exact = nullptr;
    if (mippre_copy_column_pairs(&exact, list, clock)) {
      mippre_free_column_pairs(&list);
      return VNTERR_NO_MEMORY;
    }
    mippre_free_column_pairs(&list);
    list = exact;
  }
  ms->pairs = list;
  ms->npairs = list->count;
  return 0;
}
