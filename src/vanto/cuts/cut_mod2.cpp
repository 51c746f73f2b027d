// The mod-2 system of the zero-half separator and its elimination.
#include "cuts/cut_mod2.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/util_detclock.h"

namespace {

// A null clock is allowed and makes the charge a no-op.
void charge(detclock *clock, uint64_t t) {
  if (clock) detclock_charge(clock, t);
}

// Rounds |a| to the nearest integer and tests its last bit, so -3 and 2.9999 are odd and 2.0001 is
// even.
bool odd(double a) { return (int64_t(std::fabs(a) + 0.5) & 1) != 0; }

// Removes the first match and keeps the order of the rest; a missing value is ignored.
void erase_value(std::vector<int32_t> &v, int32_t x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}

double key_of(const mod2matrix *m, const double *weight, int32_t r) {
  return weight[r] + 1e-4 * double(m->row[size_t(r)].size());
}

}  // namespace

int cut_mod2_create(int32_t k, int32_t ncols, mod2matrix *out, detclock *clock) {
  try {
    out->nsys = k;
    out->ncols = ncols;
    out->nrows = k + ncols;
    out->row.assign(size_t(out->nrows), {});
    out->col.assign(size_t(ncols), {});
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  charge(clock, uint64_t(out->nrows) + uint64_t(ncols) + 1);
  return 0;
}

// Expects the empty runs left by cut_mod2_create, since entries are appended. A column may occur
// only once in a row, which the marks of the elimination rely on.
void cut_mod2_fill(mod2matrix *m, const int64_t *beg, const int64_t *end, const int32_t *col, const double *coef,
                   char *parity, const double *rhs, detclock *clock) {
  uint64_t work = 1;
  for (int32_t i = 0; i < m->nsys; ++i) {
    parity[i] = char(int64_t(std::fabs(rhs[i]) + 0.5) & 1);
    auto &r = m->row[size_t(i)];
    r.reserve(size_t(2 * (end[i] - beg[i])));
    for (int64_t p = beg[i]; p < end[i]; ++p)
      if (odd(coef[p])) r.push_back(col[p]);
    work += uint64_t(end[i] - beg[i]);
  }
  for (int32_t c = 0; c < m->ncols; ++c) {
    parity[m->nsys + c] = 0;
    m->row[size_t(m->nsys + c)].assign(1, c);
  }
  // Column runs: rows in row order.
  for (int32_t i = 0; i < m->nrows; ++i)
    for (int32_t c : m->row[size_t(i)]) m->col[size_t(c)].push_back(i);
  charge(clock, 2 * work + 2 * uint64_t(m->nrows));
}

int cut_mod2_eliminate(mod2matrix *m, char *parity, double *weight, mod2elim *e, detclock *clock) {
  try {
    e->npopped = 0;
    e->order.assign(size_t(m->nrows), -1);
    e->pivot.assign(size_t(m->nrows), -1);
    std::vector<char> mark(size_t(m->ncols), 0);
    std::vector<double> key(size_t(m->nrows));
    std::set<std::pair<double, int32_t>> heap;
    for (int32_t r = 0; r < m->nrows; ++r) {
      key[size_t(r)] = key_of(m, weight, r);
      heap.emplace(key[size_t(r)], r);
    }
    uint64_t work = 2 * uint64_t(m->nrows) + 1;
    std::vector<int32_t> kept;
    while (!heap.empty()) {
      const int32_t P = heap.begin()->second;
      heap.erase(heap.begin());
      e->order[size_t(e->npopped++)] = P;
      auto &prow = m->row[size_t(P)];
      // A row popped empty has no pivot and is added to nothing; its parity is that of the whole
      // combination behind it.
      if (prow.empty()) continue;
      // Pivot: the column of fewest rows, the first in row order on ties.
      size_t best = 0;
      for (size_t q = 1; q < prow.size(); ++q)
        if (m->col[size_t(prow[q])].size() < m->col[size_t(prow[best])].size()) best = q;
      std::swap(prow[0], prow[best]);
      const int32_t c = prow[0];
      e->pivot[size_t(P)] = c;
      // P must leave the runs before the receivers are read, or it would be added into itself.
      // Being in no run, it is never changed by a later pivot.
      for (int32_t q : prow) erase_value(m->col[size_t(q)], P);
      // A mark is 1 for a column of the pivot row other than c, 2 once the current receiver turns
      // out to hold it too, and 0 elsewhere.
      for (size_t q = 1; q < prow.size(); ++q) mark[size_t(prow[q])] = 1;
      work += 4 * uint64_t(prow.size());
      const std::vector<int32_t> receivers = m->col[size_t(c)];
      for (int32_t J : receivers) {
        // The new row is the symmetric difference: pivot row {c, 2, 5} added into {c, 5, 7}
        // cancels c and 5, keeps 7 and appends 2, giving {7, 2}.
        auto &jr = m->row[size_t(J)];
        kept.clear();
        for (int32_t q : jr) {
          // c leaves J's row, but J stays in the run of c: that run is the record from which
          // received is built below.
          if (q == c) continue;
          if (mark[size_t(q)] == 1) {
            mark[size_t(q)] = 2;  // J had it: the sum is even there
            erase_value(m->col[size_t(q)], J);
            continue;
          }
          kept.push_back(q);
        }
        for (size_t q = 1; q < prow.size(); ++q) {
          const int32_t cc = prow[q];
          if (mark[size_t(cc)] == 1) {
            kept.push_back(cc);
            m->col[size_t(cc)].push_back(J);
          } else {
            // Back to 1, so that the next receiver meets fresh marks.
            mark[size_t(cc)] = 1;
          }
        }
        work += 3 * uint64_t(jr.size() + prow.size()) + 2;
        jr.swap(kept);
        parity[J] ^= parity[P];
        // A negative weight counts as 0, so adding a row never makes the receiver cheaper.
        weight[J] += std::max(0.0, weight[P]);
        // The set finds J only under the key it was stored with, so the old entry must go before
        // the key is recomputed.
        heap.erase({key[size_t(J)], J});
        key[size_t(J)] = key_of(m, weight, J);
        heap.emplace(key[size_t(J)], J);
      }
      for (size_t q = 1; q < prow.size(); ++q) mark[size_t(prow[q])] = 0;
    }
    // The run of a pivot column lists the rows that received its pivot row.
    e->position.assign(size_t(m->nrows), -1);
    e->received.assign(size_t(m->nrows), {});
    for (int32_t q = 0; q < e->npopped; ++q) e->position[size_t(e->order[size_t(q)])] = q;
    for (int32_t q = 0; q < e->npopped; ++q) {
      const int32_t P = e->order[size_t(q)];
      const int32_t c = e->pivot[size_t(P)];
      if (c < 0) continue;
      for (int32_t J : m->col[size_t(c)]) e->received[size_t(J)].push_back(P);
      work += m->col[size_t(c)].size();
    }
    charge(clock, work);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

// Walks back from z through the received lists. A row has received only rows popped before it, so
// every push has a smaller position than the row just taken.
int cut_mod2_combination(const mod2matrix *, const mod2elim *e, int32_t z, std::vector<int32_t> *rows, mod2walk *w,
                         detclock *clock) {
  try {
    rows->clear();
    const std::vector<int32_t> &pos = e->position;
    const auto &received = e->received;
    std::vector<int32_t> &count = w->count;
    if (count.size() < pos.size()) count.resize(pos.size(), 0);
    w->touched.clear();
    w->heap.clear();
    // Later pivots first (the smaller row first among equal places): every
    // row's count is final when it is taken.
    auto push = [&](int32_t r) {
      w->touched.push_back(r);
      w->heap.emplace_back(pos[size_t(r)], -r);
      std::push_heap(w->heap.begin(), w->heap.end());
    };
    count[size_t(z)] = 1;
    push(z);
    uint64_t work = 1;
    while (!w->heap.empty()) {
      std::pop_heap(w->heap.begin(), w->heap.end());
      const int32_t r = -w->heap.back().second;
      w->heap.pop_back();
      ++work;
      // An even count cancels modulo 2. If z received P1 and P2, and P2 received P1, then P1 is
      // counted twice and drops out, leaving z and P2.
      if (!(count[size_t(r)] & 1)) continue;
      rows->push_back(r);
      for (int32_t P : received[size_t(r)]) {
        // Only the first hit pushes P, so a row enters the heap once however often it is counted.
        if (count[size_t(P)]++ == 0) push(P);
        ++work;
      }
    }
    for (int32_t r : w->touched) count[size_t(r)] = 0;
    std::sort(rows->begin(), rows->end());
    charge(clock, 2 * work);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  return 0;
}
