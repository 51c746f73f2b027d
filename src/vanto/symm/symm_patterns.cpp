// Symmetric patterns (see symm_patterns.h).
#include "symm/symm_patterns.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_sos.h"
#include "presolve/pre.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "symm/symm_detect.h"
#include "symm/symm_record.h"
#include "vanto/vanto.h"

namespace {

// Finds groups of column blocks that can be exchanged, and uses them to tighten bounds and order
// the blocks, or stores them as a symmetry record. A compact copy of the matrix is built, columns
// and rows are split into classes in turn until nothing splits, and blocks are grown from the
// columns of one class that share a row. Each candidate with matching objective is then tested by
// exact exchanges on the problem. With an out argument the survivors change bounds and add rows;
// with a null one they go into the record. Values within this tolerance count as equal.
constexpr double kEq = 1e-13;

// One nonzero of a row or column, with the index of the line it meets replaced by that line's
// class, so that lines over different but equivalent partners compare equal.
struct line_entry {
  int32_t cls;
  double val;
};

// Lexicographic order of two sorted entry lists; values within 1e-13 equal.
int compare_lines(const std::vector<line_entry> &a, const std::vector<line_entry> &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (a[k].cls != b[k].cls) return a[k].cls < b[k].cls ? -1 : 1;
    if (std::fabs(a[k].val - b[k].val) > kEq) return a[k].val < b[k].val ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// Nonzeros stored both by column and by row. The entries of line l run from beg[l] to beg[l + 1],
// so each beg array has one element more than there are lines.
struct matrix {
  int32_t n = 0, m = 0;
  std::vector<int64_t> cbeg, rbeg;
  std::vector<int32_t> cind, rind;
  std::vector<double> cval, rval;
};

// One refinement step of the classes of one side by the classes of the
// other: a line's signature is its sorted (other class, value) list; lines
// of one class are split where their signatures differ. Returns the number
// of classes.
int32_t refine_side(int32_t count, const std::vector<int64_t> &beg, const std::vector<int32_t> &ind,
                    const std::vector<double> &val, const std::vector<int32_t> &other, std::vector<int32_t> &cls,
                    detclock *clock) {
  std::vector<std::vector<line_entry>> sig(static_cast<size_t>(count));
  for (int32_t l = 0; l < count; ++l) {
    for (int64_t p = beg[size_t(l)]; p < beg[size_t(l) + 1]; ++p)
      sig[size_t(l)].push_back({other[size_t(ind[size_t(p)])], val[size_t(p)]});
    // Sorting makes the signature independent of the order in which the entries are stored.
    std::sort(sig[size_t(l)].begin(), sig[size_t(l)].end(),
              [](const line_entry &a, const line_entry &b) { return a.cls != b.cls ? a.cls < b.cls : a.val < b.val; });
  }
  std::vector<int32_t> order(static_cast<size_t>(count));
  for (int32_t l = 0; l < count; ++l) order[size_t(l)] = l;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // The old class is the first key, so lines of different classes are never merged and the new
    // numbers keep the order of the old ones. search_patterns relies on that order for its test on
    // column types.
    if (cls[size_t(a)] != cls[size_t(b)]) return cls[size_t(a)] < cls[size_t(b)];
    return compare_lines(sig[size_t(a)], sig[size_t(b)]) < 0;
  });
  std::vector<int32_t> out(cls.size());
  int32_t next = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    const int32_t l = order[k];
    if (k == 0 || cls[size_t(l)] != cls[size_t(order[k - 1])] ||
        compare_lines(sig[size_t(l)], sig[size_t(order[k - 1])]))
      ++next;
    out[size_t(l)] = next;
  }
  detclock_charge(clock, 6 * uint64_t(beg.back()) + 3 * uint64_t(count) + 1);
  cls.swap(out);
  // next starts at -1, so it is one below the count. A caller that gets its old count back knows
  // that no class was split.
  return next + 1;
}

struct pattern {
  // 0 for a pattern in use, 1 when objective coefficients differ between blocks, 2 when an
  // exchange of neighbouring blocks failed the exact check.
  int32_t skip = 0;
  int32_t nblocks = 0, len = 0;
  std::vector<int32_t> entries;  // block after block
};

// The pattern search over classes (steps: leader row, breadth-first growth
// of the blocks, position-wise classes).
void search_patterns(const lpdata *d, const matrix &a, const std::vector<int32_t> &colcls,
                     const std::vector<int32_t> &rowcls, std::vector<pattern> *out, detclock *clock) {
  const int32_t n = a.n, m = a.m;
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) order[size_t(j)] = j;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t x, int32_t y) { return colcls[size_t(x)] < colcls[size_t(y)]; });
  std::vector<char> used(static_cast<size_t>(n), 0);
  // These arrays are shared by all segments and must be back at their neutral values before the
  // next one starts: 0 for rowcount and label, -1 for block.
  std::vector<int32_t> rowcount(static_cast<size_t>(m), 0), label(size_t(m), 0), block(size_t(n), -1);
  std::vector<char> excluded(static_cast<size_t>(m), 0);
  for (size_t s = 0; s < order.size();) {
    size_t e = s;
    while (e < order.size() && colcls[size_t(order[e])] == colcls[size_t(order[s])]) ++e;
    std::vector<int32_t> seg;
    // Columns placed in a block by an earlier segment are left out, so patterns never overlap.
    for (size_t k = s; k < e; ++k)
      if (!used[size_t(order[k])]) seg.push_back(order[k]);
    s = e;
    if (seg.size() < 2) continue;
    // Leader row: the first met with the smallest count above 1.
    std::vector<int32_t> met;
    for (int32_t j : seg)
      for (int64_t p = a.cbeg[size_t(j)]; p < a.cbeg[size_t(j) + 1]; ++p) {
        const int32_t r = a.cind[size_t(p)];
        // Counts how many columns of the segment each row meets; met remembers the rows, so that
        // only those need resetting.
        if (rowcount[size_t(r)]++ == 0) met.push_back(r);
      }
    int32_t leader = -1, b = 0;
    for (int32_t r : met)
      if (rowcount[size_t(r)] > 1 && (leader < 0 || rowcount[size_t(r)] < b)) leader = r, b = rowcount[size_t(r)];
    for (int32_t r : met) rowcount[size_t(r)] = 0;
    detclock_charge(clock, 3 * met.size() + 1);
    // No row joins two columns of this class, so there is nothing to grow blocks from.
    if (leader < 0) continue;
    // Blocks start at the segment's columns in the leader row.
    std::vector<std::vector<int32_t>> blocks;
    std::vector<int32_t> queue;
    std::vector<int32_t> touchedrows;
    bool fail = false;
    // There are b disjoint blocks of equal length, so none can exceed n / b columns. With 12
    // columns and 3 blocks the limit is 4, and growth stops early once a block passes it.
    const size_t capacity = size_t(n / b);
    auto label_rows = [&](int32_t j, int32_t k) {
      for (int64_t p = a.cbeg[size_t(j)]; p < a.cbeg[size_t(j) + 1]; ++p) {
        const int32_t r = a.cind[size_t(p)];
        // A row reached from two blocks links them and belongs to neither. It is excluded, so
        // growth does not run through it and merge the blocks. The leader row ends up this way,
        // since every block starts in it.
        if (excluded[size_t(r)]) continue;
        if (label[size_t(r)] == 0) {
          label[size_t(r)] = k + 1;
          queue.push_back(r);
          touchedrows.push_back(r);
        } else if (label[size_t(r)] != k + 1) {
          excluded[size_t(r)] = 1;
          touchedrows.push_back(r);
        }
      }
    };
    for (int32_t j : seg) {
      bool inleader = false;
      for (int64_t p = a.cbeg[size_t(j)]; p < a.cbeg[size_t(j) + 1]; ++p)
        inleader = inleader || a.cind[size_t(p)] == leader;
      if (!inleader) continue;
      // One block per segment column in the leader row, each starting with that single column.
      blocks.push_back({j});
      block[size_t(j)] = int32_t(blocks.size()) - 1;
    }
    // All starting columns label their rows before any growth, so rows shared by the starts are
    // already excluded when the queue is read.
    for (size_t k = 0; k < blocks.size(); ++k) label_rows(blocks[k][0], int32_t(k));
    for (size_t q = 0; q < queue.size() && !fail; ++q) {
      const int32_t r = queue[q];
      // A row can be queued by one block and excluded by another afterwards, so the mark is tested
      // again here.
      if (excluded[size_t(r)]) continue;
      const int32_t k = label[size_t(r)] - 1;
      for (int64_t p = a.rbeg[size_t(r)]; p < a.rbeg[size_t(r) + 1] && !fail; ++p) {
        const int32_t j = a.rind[size_t(p)];
        // A row owned by one block must have all its columns in that block. A column used by an
        // earlier segment breaks this and ends the attempt.
        if (used[size_t(j)])
          fail = true;
        else if (block[size_t(j)] < 0) {
          if (blocks[size_t(k)].size() >= capacity)
            fail = true;
          else {
            block[size_t(j)] = k;
            blocks[size_t(k)].push_back(j);
            label_rows(j, k);
          }
        } else if (block[size_t(j)] != k) {
          fail = true;
        }
      }
      detclock_charge(clock, 3 * uint64_t(a.rbeg[size_t(r) + 1] - a.rbeg[size_t(r)]) + 1);
    }
    size_t dlen = blocks.empty() ? 0 : blocks[0].size();
    // Blocks can be exchanged position by position only if they have the same length.
    for (const auto &bl : blocks) fail = fail || bl.size() != dlen;
    if (!fail && blocks.size() >= 2) {
      // Positions: inside each block the columns in (class, signature over
      // row classes) order; every position must hold one class.
      auto sig = [&](int32_t j) {
        std::vector<line_entry> sg;
        for (int64_t p = a.cbeg[size_t(j)]; p < a.cbeg[size_t(j) + 1]; ++p)
          sg.push_back({rowcls[size_t(a.cind[size_t(p)])], a.cval[size_t(p)]});
        std::sort(sg.begin(), sg.end(), [](const line_entry &x, const line_entry &y) {
          return x.cls != y.cls ? x.cls < y.cls : x.val < y.val;
        });
        return sg;
      };
      // The sort gives equivalent columns the same position in each block. Ties can still be
      // matched wrongly, which is why symm_find_patterns checks the exchanges exactly.
      for (auto &bl : blocks)
        std::stable_sort(bl.begin(), bl.end(), [&](int32_t x, int32_t y) {
          if (colcls[size_t(x)] != colcls[size_t(y)]) return colcls[size_t(x)] < colcls[size_t(y)];
          return compare_lines(sig(x), sig(y)) < 0;
        });
      for (size_t p = 0; p < dlen && !fail; ++p)
        for (size_t k = 1; k < blocks.size() && !fail; ++k)
          fail = colcls[size_t(blocks[k][p])] != colcls[size_t(blocks[0][p])];
      const char *ct = d->ctype;
      // Classes follow the order of the type letters, so a block sorted by class is also sorted by
      // type. If the first and last columns are both 'C', all between them are too, and there is
      // nothing to order.
      const bool usable = ct && (ct[blocks[0][0]] != 'C' || ct[blocks[0][dlen - 1]] != 'C');
      if (!fail && usable) {
        pattern pt;
        pt.nblocks = int32_t(blocks.size());
        pt.len = int32_t(dlen);
        for (const auto &bl : blocks) pt.entries.insert(pt.entries.end(), bl.begin(), bl.end());
        // The classes do not look at the objective, so it is compared here with block 0. A
        // mismatch keeps the pattern in the list but out of use.
        for (size_t p = 0; p < dlen; ++p)
          for (size_t k = 1; k < blocks.size(); ++k)
            if (std::fabs(d->obj[blocks[k][p]] - d->obj[blocks[0][p]]) > kEq) pt.skip = 1;
        out->push_back(std::move(pt));
      }
    }
    // Labels back to 0; every column placed in a block is used.
    for (int32_t r : touchedrows) label[size_t(r)] = 0, excluded[size_t(r)] = 0;
    // Done for failed attempts too: their columns count as used and start no further blocks.
    for (const auto &bl : blocks)
      for (int32_t j : bl) used[size_t(j)] = 1, block[size_t(j)] = -1;
    for (int32_t j = 0; j < n; ++j) block[size_t(j)] = used[size_t(j)] ? block[size_t(j)] : -1;
  }
}

// Ordering of the blocks of each pattern: the counting argument on rows
// met by blocks 0 and 1 tightens bounds; neighbouring blocks left equal at
// a position get ordering pairs.
void order_patterns(vntenv *env, vntlp *lp, const matrix &a, const std::vector<pattern> &pats, int *out,
                    std::vector<std::pair<int32_t, int32_t>> *pairs) {
  lpdata *d = lp->lpdata;
  const int32_t m = a.m;
  detclock *clock = env_clock(env);
  // Label 0 means not met here, so the block labels start at 1.
  std::vector<int32_t> label(static_cast<size_t>(m), 0), ninfmin(size_t(m), 0), ninfmax(size_t(m), 0),
      kind(size_t(m), 0);
  std::vector<char> marked(static_cast<size_t>(m), 0);
  std::vector<double> minact(static_cast<size_t>(m), 0), maxact(size_t(m), 0);
  int32_t lab = 0;
  for (const pattern &pt : pats) {
    if (pt.skip) continue;
    for (int32_t b = 0; b < 2; ++b) {
      ++lab;
      for (int32_t p = 0; p < pt.len; ++p) {
        const int32_t j = pt.entries[size_t(b * pt.len + p)];
        // The rounding down in the counting argument needs integer steps, so continuous columns do
        // not mark rows.
        if (d->ctype[j] == 'C') continue;
        for (int64_t q = a.cbeg[size_t(j)]; q < a.cbeg[size_t(j) + 1]; ++q) {
          const int32_t r = a.cind[size_t(q)];
          if (label[size_t(r)] == 0)
            label[size_t(r)] = lab;
          else if (label[size_t(r)] != lab)
            marked[size_t(r)] = 1;
        }
      }
    }
  }
  const double up = 1.0000000000000002, dn = 0.9999999999999997;
  for (int32_t j = 0; j < a.n; ++j)
    for (int64_t q = a.cbeg[size_t(j)]; q < a.cbeg[size_t(j) + 1]; ++q) {
      const int32_t r = a.cind[size_t(q)];
      // Activities are needed only where blocks meet, and the rows outside keep kind 0, which
      // later steps skip.
      if (!marked[size_t(r)]) continue;
      const double c = a.cval[size_t(q)];
      const double hi = c > 0 ? d->ub[j] : d->lb[j], lo = c > 0 ? d->lb[j] : d->ub[j];
      // Infinite terms are counted apart, and a side with a nonzero count is not used. Finite
      // terms are scaled outwards, so rounding cannot make a row look tighter than it is.
      if (std::fabs(hi) >= 1e20)
        ++ninfmax[size_t(r)];
      else
        maxact[size_t(r)] += c * hi * (c * hi > 0 ? up : dn);
      if (std::fabs(lo) >= 1e20)
        ++ninfmin[size_t(r)];
      else
        minact[size_t(r)] += c * lo * (c * lo > 0 ? dn : up);
    }
  for (int32_t r = 0; r < m; ++r) {
    if (!marked[size_t(r)]) continue;
    const bool minf = ninfmin[size_t(r)] == 0, maxf = ninfmax[size_t(r)] == 0;
    const char s = d->sense[r];
    if (s == 'E' || s == 'R')
      kind[size_t(r)] = minf && maxf ? 3 : minf ? 1 : maxf ? 2 : 0;
    else if (s == 'L')
      kind[size_t(r)] = minf ? 1 : 0;
    else if (s == 'G')
      kind[size_t(r)] = maxf ? 2 : 0;
  }
  detclock_charge(clock, 4 * uint64_t(a.cbeg.back()) + uint64_t(m) + 1);
  auto account = [&](int32_t j, double change, bool upper) {
    // Both callers pass tightenings, so shrinking the step leaves the activities slightly wide
    // whatever its sign.
    change *= dn;
    for (int64_t q = a.cbeg[size_t(j)]; q < a.cbeg[size_t(j) + 1]; ++q) {
      const int32_t r = a.cind[size_t(q)];
      if (kind[size_t(r)] <= 0) continue;
      const double c = a.cval[size_t(q)];
      // An upper bound with a positive coefficient, or a lower bound with a negative one, takes
      // part in maxact. The two other cases belong to minact.
      if (upper == (c > 0))
        maxact[size_t(r)] += c * change;
      else
        minact[size_t(r)] += c * change;
    }
  };
  for (const pattern &pt : pats) {
    if (pt.skip) continue;
    const int32_t nb = pt.nblocks, len = pt.len;
    auto col = [&](int32_t b, int32_t p) { return pt.entries[size_t(b * len + p)]; };
    // sep[b] = 1 ends a run before block b. Every pass either tightens a bound or closes its run
    // with separators.
    std::vector<char> sep(static_cast<size_t>(nb), 0);
    for (int64_t guard = 0; guard < 4 * int64_t(nb) + 4; ++guard) {
      int32_t c = 0, e = 0;
      for (;;) {
        if (c >= nb - 1) break;
        e = c + 1;
        while (e < nb && !sep[size_t(e)]) ++e;
        // A run of one block has no partner, so the scan moves on to the next separator.
        if (e - c >= 2) break;
        c = e;
      }
      if (c >= nb - 1) break;
      const int32_t k = e - c;
      // Candidate: smallest ratio over the non-'C' columns of block c with
      // finite, distinct bounds, in usable rows.
      double best = 1e20, bestrange = 0;
      int32_t br = -1, bp = -1;
      double ba = 0;
      for (int32_t p = 0; p < len; ++p) {
        const int32_t j = col(c, p);
        const double l = d->lb[j], u = d->ub[j];
        if (d->ctype[j] == 'C' || l <= -1e20 || u >= 1e20 || u - l == 0) continue;
        for (int64_t q = a.cbeg[size_t(j)]; q < a.cbeg[size_t(j) + 1]; ++q) {
          const int32_t r = a.cind[size_t(q)];
          const double av = std::fabs(a.cval[size_t(q)]);
          if (av < 1e-13 || kind[size_t(r)] <= 0) continue;
          // The ratio tells how many columns could cross their whole range before the row is full.
          // A row usable from both sides keeps 0 and is therefore preferred.
          double ratio = 0;
          if (kind[size_t(r)] == 1)
            ratio = (d->rhs[r] - minact[size_t(r)]) / ((u - l) * av);
          else if (kind[size_t(r)] == 2)
            ratio = (maxact[size_t(r)] - d->rhs[r]) / ((u - l) * av);
          if (ratio < best || (ratio == best && br >= 0 && u - l > bestrange)) {
            best = ratio, bestrange = u - l, br = r, bp = p, ba = a.cval[size_t(q)];
          }
        }
      }
      bool changed = false;
      if (br >= 0) {
        // Both activities are copied before account moves them, so the two loops below work from
        // the state at the start of the pass.
        const double mn = minact[size_t(br)], mx = maxact[size_t(br)], rhs = d->rhs[br];
        const int32_t kd = kind[size_t(br)];
        const double aa = std::fabs(ba);
        if ((ba > 0 && (kd & 1)) || (ba < 0 && (kd & 2))) {
          const double s = ba > 0 ? rhs - mn : mx - rhs;
          // Blocks are ordered with the smallest value first, so the first one is matched or
          // exceeded by all k and can take at most 1/k of the slack. With coefficient 1, slack 1,
          // k = 3 and bounds 0 and 1, the limits are floor(1/3) = 0, floor(1/2) = 0 and 1: two
          // columns are fixed at 0 and the third stays free.
          for (int32_t b = c, j = k; b < e && j >= 1; ++b, --j) {
            const int32_t x = col(b, bp);
            const double nu = d->lb[x] + std::floor(s / (aa * j) + 1e-6);
            // The limit grows as j falls, so once it no longer cuts, later blocks of the run would
            // gain nothing either.
            if (d->ub[x] <= nu) break;
            account(x, nu - d->ub[x], true);
            d->ub[x] = nu;
            changed = true;
            if (*out < 1) *out = 1;
          }
        }
        if ((ba > 0 && (kd & 2)) || (ba < 0 && (kd & 1))) {
          const double s = ba > 0 ? mx - rhs : rhs - mn;
          // The mirror case from the largest end: the last block must lie closest to its upper
          // bound. With bounds 0 and 1, slack 1 and k = 3, the last two lower bounds become 1 and
          // the first stays 0.
          for (int32_t b = e - 1, j = k; b >= c && j >= 1; --b, --j) {
            const int32_t x = col(b, bp);
            const double nl = d->ub[x] - std::floor(s / (aa * j) + 1e-6);
            if (d->lb[x] >= nl) break;
            account(x, nl - d->lb[x], false);
            d->lb[x] = nl;
            changed = true;
            if (*out < 1) *out = 1;
          }
        }
      }
      if (changed) {
        for (int32_t b = c + 1; b < e; ++b) {
          const int32_t x = col(b - 1, bp), y = col(b, bp);
          // Blocks whose bounds now differ are no longer interchangeable, so the run is split
          // between them.
          if (d->lb[x] != d->lb[y] || d->ub[x] != d->ub[y]) {
            sep[size_t(b)] = 1;
            // The order is still stated as a row where both columns can move. Once one of them is
            // fixed, no pair is stored.
            if (d->lb[x] != d->ub[x] && d->lb[y] != d->ub[y] && len > 1) pairs->push_back({x, y});
          }
        }
        // The shorter runs left by the split are examined again with the updated activities.
        continue;
      }
      int32_t p = -1;
      for (int32_t q = 0; q < len && p < 0; ++q) {
        const int32_t j = col(c, q);
        if (d->ctype[j] != 'C' && d->lb[j] != d->ub[j]) p = q;
      }
      // The order is imposed at one position only, and that uses up the freedom to exchange these
      // blocks. The whole run is closed, so no second position gets an order of its own.
      for (int32_t b = c; b < e; ++b) sep[size_t(b)] = 1;
      if (p < 0 || len == 1) continue;
      // A run of k blocks gives k - 1 pairs, a chain from which the order of any two blocks
      // follows.
      for (int32_t b = c; b + 1 < e; ++b) pairs->push_back({col(b, p), col(b + 1, p)});
    }
  }
}

}  // namespace

int symm_find_patterns(vntenv *env, vntlp *lp, int *out) {
  if (out) *out = 0;
  // Pending rows and columns are merged first, because the code below reads the column arrays
  // directly.
  if (int st = prob_complete(env, lp)) return st;
  lpdata *d = lp->lpdata;
  if (prob_is_qp(lp) || prob_is_qcp(lp) || mipdata_sos_count(lp) > 0 || VNTgetnumindconstrs(env, lp) > 0 || !d->ctype)
    return 0;
  // At least 12 columns and 6 rows are required; smaller problems are left unchanged.
  if (d->ncolsext <= 11 || d->nrows <= 5) return 0;
  // Classes compare raw coefficients, bounds and right-hand sides, and scale factors would make
  // equivalent lines look different.
  prob_unscale(env, lp);
  detclock *clock = env_clock(env);
  try {
    matrix a;
    a.n = d->ncols;
    a.m = d->nrows;
    a.cbeg.assign(size_t(a.n) + 1, 0);
    for (int32_t j = 0; j < a.n; ++j) {
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
        if (std::fabs(d->matval[p]) > 1e-13) {
          a.cind.push_back(d->matind[p]);
          a.cval.push_back(d->matval[p]);
        }
      a.cbeg[size_t(j) + 1] = int64_t(a.cind.size());
    }
    // The row form is built by counting: lengths go one slot up, a running sum turns them into
    // starts, and fill holds the next free place of each row. Columns are visited in order, so
    // each row lists them ascending.
    a.rbeg.assign(size_t(a.m) + 1, 0);
    for (int32_t r : a.cind) ++a.rbeg[size_t(r) + 1];
    for (int32_t i = 0; i < a.m; ++i) a.rbeg[size_t(i) + 1] += a.rbeg[size_t(i)];
    a.rind.resize(a.cind.size());
    a.rval.resize(a.cind.size());
    std::vector<int64_t> fill(a.rbeg.begin(), a.rbeg.end() - 1);
    for (int32_t j = 0; j < a.n; ++j)
      for (int64_t p = a.cbeg[size_t(j)]; p < a.cbeg[size_t(j) + 1]; ++p) {
        const int64_t q = fill[size_t(a.cind[size_t(p)])]++;
        a.rind[size_t(q)] = j;
        a.rval[size_t(q)] = a.cval[size_t(p)];
      }
    // Initial classes.
    std::vector<int32_t> colcls(static_cast<size_t>(a.n)), rowcls(size_t(a.m));
    {
      std::vector<int32_t> o(static_cast<size_t>(a.n));
      for (int32_t j = 0; j < a.n; ++j) o[size_t(j)] = j;
      auto cnt = [&](int32_t j) { return a.cbeg[size_t(j) + 1] - a.cbeg[size_t(j)]; };
      auto cmp = [&](int32_t x, int32_t y) {
        // The type comes first so that class numbers follow the type letters, which
        // search_patterns depends on.
        if (d->ctype[x] != d->ctype[y]) return d->ctype[x] < d->ctype[y] ? -1 : 1;
        if (cnt(x) != cnt(y)) return cnt(x) > cnt(y) ? -1 : 1;
        if (std::fabs(d->lb[x] - d->lb[y]) > kEq) return d->lb[x] < d->lb[y] ? -1 : 1;
        if (std::fabs(d->ub[x] - d->ub[y]) > kEq) return d->ub[x] < d->ub[y] ? -1 : 1;
        return 0;
      };
      std::stable_sort(o.begin(), o.end(), [&](int32_t x, int32_t y) { return cmp(x, y) < 0; });
      int32_t c = -1;
      for (size_t k = 0; k < o.size(); ++k) {
        if (k == 0 || cmp(o[k - 1], o[k])) ++c;
        colcls[size_t(o[k])] = c;
      }
      // Every column is alone in its class, so no two can be exchanged.
      if (c + 1 == a.n) return 0;
    }
    {
      std::vector<int32_t> o(static_cast<size_t>(a.m));
      for (int32_t i = 0; i < a.m; ++i) o[size_t(i)] = i;
      auto cnt = [&](int32_t i) { return a.rbeg[size_t(i) + 1] - a.rbeg[size_t(i)]; };
      auto cmp = [&](int32_t x, int32_t y) {
        if (d->sense[x] != d->sense[y]) return d->sense[x] < d->sense[y] ? -1 : 1;
        if (cnt(x) != cnt(y)) return cnt(x) < cnt(y) ? -1 : 1;
        // Rows may share a class only with equal sense, length and right-hand side; the
        // coefficients are left to the refinement.
        if (std::fabs(d->rhs[x] - d->rhs[y]) > kEq) return d->rhs[x] < d->rhs[y] ? -1 : 1;
        return 0;
      };
      std::stable_sort(o.begin(), o.end(), [&](int32_t x, int32_t y) { return cmp(x, y) < 0; });
      int32_t c = -1;
      for (size_t k = 0; k < o.size(); ++k) {
        if (k == 0 || cmp(o[k - 1], o[k])) ++c;
        rowcls[size_t(o[k])] = c;
      }
      if (c + 1 == a.m) return 0;
    }
    int32_t ncc = 0, nrc = 0;
    for (int32_t x : colcls) ncc = std::max(ncc, x + 1);
    for (int32_t x : rowcls) nrc = std::max(nrc, x + 1);
    for (int iter = 0; iter < a.n + a.m + 2; ++iter) {
      // Columns are split by the row classes and rows by the new column classes, in turn. Class
      // counts can only grow, so an unchanged count means that no class was split and the loop can
      // stop.
      const int32_t c2 = refine_side(a.n, a.cbeg, a.cind, a.cval, rowcls, colcls, clock);
      if (c2 == a.n) return 0;
      if (c2 == ncc) break;
      ncc = c2;
      const int32_t r2 = refine_side(a.m, a.rbeg, a.rind, a.rval, colcls, rowcls, clock);
      if (r2 == a.m) return 0;
      if (r2 == nrc) break;
      nrc = r2;
    }
    std::vector<pattern> pats;
    search_patterns(d, a, colcls, rowcls, &pats, clock);
    // Every pattern is checked exactly before it is used.
    symmchecker *chk = symm_checker_create(env, lp);
    if (!chk) return VNTERR_NO_MEMORY;
    for (pattern &pt : pats) {
      if (pt.skip) continue;
      // Exchanging neighbours is enough, because every order of the blocks can be reached by such
      // steps. Three blocks need two checks, 0 with 1 and 1 with 2.
      for (int32_t b = 0; b + 1 < pt.nblocks && !pt.skip; ++b)
        if (!symm_checker_swap_ok(chk, pt.entries.data() + size_t(b) * size_t(pt.len),
                                  pt.entries.data() + size_t(b + 1) * size_t(pt.len), pt.len))
          pt.skip = 2;
    }
    symm_checker_free(&chk);
    int64_t good = 0, total = 0;
    for (const pattern &pt : pats)
      if (!pt.skip) ++good, total += int64_t(pt.entries.size());
    if (!out) {
      std::vector<symmstructure> list;
      std::vector<pattern *> keep;
      for (pattern &pt : pats)
        if (!pt.skip) keep.push_back(&pt);
      // The list gets its full size before any address into it is taken, since growing it later
      // would leave the next pointers dangling. The entries point into pats, which lives until the
      // return.
      list.resize(keep.size());
      for (size_t q = 0; q < keep.size(); ++q)
        list[q] = symmstructure{0, keep[q]->nblocks, keep[q]->len, keep[q]->entries.data(),
                                q + 1 < keep.size() ? &list[q + 1] : nullptr};
      // With a null out the bounds and rows of the problem stay as they are, and an empty list is
      // passed as null with a count of 0.
      return symm_record_create(env, lp, list.empty() ? nullptr : list.data(), int32_t(keep.size()), total);
    }
    if (env->gen->PRESOLVE_MESSAGES && good > 0) {
      if (good == 1)
        msg_print(env->resch, "One symmetric pattern found.\n");
      else
        msg_print(env->resch, "%lld symmetric patterns found.\n", static_cast<long long>(good));
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // The pairs are collected first and added as rows afterwards, so the matrix copy matches the
    // problem while bounds are tightened.
    order_patterns(env, lp, a, pats, out, &pairs);
    for (const auto &[x, y] : pairs) {
      *out = 2;
      const int64_t beg = 0;
      const int32_t ind[2] = {x, y};
      // The row reads x - y <= 0, so the column of the earlier block takes the smaller value. This
      // is the direction the bound tightening in order_patterns assumes.
      const double val[2] = {1.0, -1.0}, rhs = 0.0;
      const char sense = 'L';
      if (int st = prob_addrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr)) return st;
    }
    // The new rows are merged before returning, so the caller gets a problem with nothing pending.
    return prob_complete(env, lp);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
