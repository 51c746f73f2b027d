// GUB covers: a lifted cover of a knapsack row whose binaries are grouped
// by the cliques of the solver state (at most one literal of a group is
// 1), the cover taking at most one member per group; and the root set-up
// that marks the rows on which two items of one clique fit together.
#include "cuts/cut_gubcover.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "cuts/cut_cover.h"
#include "cuts/cut_gen.h"
#include "mip/mip_state.h"

namespace {

// Longer knapsacks are passed over: the pair test leaves its flag at 0 and the generator returns
// no cut.
constexpr int32_t kMaxItems = 500;

// Scratch that stays clean between calls: per-clique counters 0 (or the
// smallest weights 1e75 of the pair test) and per-column states -2.
struct gubscratch {
  std::vector<int32_t> counter;
  std::vector<double> minw;
  // -2: not in the current knapsack; -1: in it but not yet grouped; 0 or more: index of the
  // column's entry in pos.
  std::vector<int32_t> state;
  std::vector<double> absw;
  std::vector<double> sgnw;
  // Cliques whose counter or smallest weight was changed, so that cleaning up costs only these and
  // not all nclq entries.
  std::vector<int32_t> touched;
  // Buffers only grow, and new entries get the clean value. absw and sgnw need no cleaning because
  // they are read only for columns whose state is -1, and both are written together with that
  // state.
  void size(int32_t nclq, int32_t ncols) {
    if (int32_t(counter.size()) < nclq) counter.resize(size_t(nclq), 0);
    if (int32_t(minw.size()) < nclq) minw.resize(size_t(nclq), 1e75);
    if (int32_t(state.size()) < ncols) state.resize(size_t(ncols), -2);
    if (int32_t(absw.size()) < ncols) absw.resize(size_t(ncols), 0.0);
    if (int32_t(sgnw.size()) < ncols) sgnw.resize(size_t(ncols), 0.0);
  }
};

// Per-thread infrastructure, a scratch cache that changes no result (it is
// clean between calls): the buffers stay with the thread instead of being
// allocated and cleared for each call.
gubscratch &scratch() {
  thread_local gubscratch s;
  return s;
}

// Cliques of column j: the literal at 0 first, then the literal at 1.
template <class F> void each_clique_of(const mipcliqueview &v, int32_t j, F f) {
  if (j < 0 || j >= v.ncols) return;
  for (int p = 0; p < 2; ++p)
    for (int32_t e = 0; e < v.occurs[p][j]; ++e) f(v.lists[p][j][e]);
}

// One member of a group. Groups lie back to back in pos, group g from gbeg[g] up to gbeg[g + 1];
// once sorted, the entry at gbeg[g] is the heaviest of its group.
struct position {
  int32_t col;
  int32_t pol;  // +1 / -1 as the literal stands in its clique, +2 / -2 for a group's slack
  double w;
  double val;
  int32_t choice;  // 1 chosen, -1 not chosen in a group with a chosen member, 0 free
  int64_t coef;
};

}  // namespace

// Walks the items once and keeps the smallest weight met so far in each clique, which is enough to
// find a fitting pair. With cap 10, weight 6 is stored first; a 7 in the same clique fails (13), a
// 3 succeeds (9) and sets the flag.
void cut_gub_pair_fits(int32_t m, const int32_t *cols, const double *w, const mipcliqueview &v, double cap, int *flag,
                       detclock *clock) {
  *flag = 0;
  if (m > kMaxItems) return;
  gubscratch &s = scratch();
  s.size(v.nclq, v.ncols);
  s.touched.clear();
  const double c = cap + 1e-10;
  uint64_t work = 0;
  for (int32_t i = 0; i < m && !*flag; ++i) {
    const double a = w[i];
    each_clique_of(v, cols[i], [&](int32_t q) {
      ++work;
      if (*flag) return;
      if (a + s.minw[size_t(q)] <= c) {
        *flag = 1;
        return;
      }
      // The value 1e75 means not met yet, so a clique enters the list once.
      if (s.minw[size_t(q)] == 1e75) s.touched.push_back(q);
      s.minw[size_t(q)] = std::min(s.minw[size_t(q)], a);
    });
  }
  // Runs after an early hit too; a weight left behind would pair with items of the next row.
  for (int32_t q : s.touched) s.minw[size_t(q)] = 1e75;
  if (clock) detclock_charge(clock, work + uint64_t(m) + 1);
}

int cut_gen_gub_cover(sepworkspace *ws, const mipcliqueview *v, const cutrow *base, const double *x, double minviol,
                      cutrow *out, double *violation, detclock *clock) {
  if (violation) *violation = 0.0;
  if (!ws) return VNTERR_NULL_POINTER;
  cut_row_clear(out, clock);
  if (int st = cut_workspace_reserve(ws, 0, 0, CUTWS_KNAPSACK)) return st;
  if (!v || v->nclq <= 0) return 0;
  const int32_t len = cut_row_length(base);
  if (len < 2) return 0;
  int32_t *cols = ws->I[1], *cmpl = ws->I[5];
  double *w = ws->D[1];
  double b = 0;
  const int32_t m = cut_cover_knapsack(ws->binmap, ws->ctype, ws->lb, ws->ub, ws->next, cut_row_rhs(base), len,
                                       cut_row_indices(base), cut_row_values(base), ws->Z, cols, w, cmpl, &b, clock);
  if (m < 2 || m > kMaxItems) return 0;
  try {
    gubscratch &s = scratch();
    s.size(v->nclq, v->ncols);
    // Back to the model's variables: signed weights.
    std::vector<double> sw(static_cast<size_t>(m));
    // Undoes the complementing, because the clique found later decides which literal of the column
    // is used. An item 5 (1 - x) under capacity 7 becomes -5x under capacity 2.
    for (int32_t i = 0; i < m; ++i) {
      sw[size_t(i)] = w[i];
      if (cmpl[i]) {
        b -= w[i];
        sw[size_t(i)] = -w[i];
      }
      if (cols[i] < v->ncols) {
        s.state[size_t(cols[i])] = -1;
        s.absw[size_t(cols[i])] = w[i];
        s.sgnw[size_t(cols[i])] = sw[size_t(i)];
      }
    }
    s.touched.clear();
    uint64_t work = 0;
    for (int32_t i = 0; i < m; ++i)
      each_clique_of(*v, cols[i], [&](int32_t q) {
        ++work;
        if (s.counter[size_t(q)]++ == 0) s.touched.push_back(q);
      });
    // The grouping loop shrinks this copy; s.touched must stay complete for resetting the
    // counters.
    std::vector<int32_t> touched = s.touched;
    // Greedy grouping by the cliques holding most ungrouped items.
    std::vector<position> pos;
    std::vector<int32_t> gbeg{0};
    int32_t prevmax = -1;
    for (;;) {
      int32_t best = -1, bestc = 1;
      size_t keep = 0;
      bool stop = false;
      for (size_t t = 0; t < touched.size(); ++t) {
        const int32_t q = touched[t];
        // Counters only fall, so a clique with fewer than two ungrouped items can be dropped for
        // good.
        if (s.counter[size_t(q)] < 2) continue;
        touched[keep++] = q;
        if (stop) continue;
        if (s.counter[size_t(q)] > bestc) {
          best = q;
          bestc = s.counter[size_t(q)];
        }
        // No counter can exceed the previous maximum, so the first clique that reaches it is a
        // best one. The loop still runs on to finish compacting the list.
        if (s.counter[size_t(q)] == prevmax) stop = true;
      }
      touched.resize(keep);
      work += keep;
      if (best < 0) break;
      prevmax = bestc;
      // Useful: two ungrouped members in the knapsack fit together. The
      // clique's counter is the number of its ungrouped members in the
      // knapsack: the walks over its members stop when they have met them
      // all (a large clique holds few of the row's items).
      const int32_t inrow = bestc;
      bool useful = false;
      double mn = 1e75;
      for (int32_t e = 0, met = 0; e < v->size[best] && !useful && met < inrow; ++e) {
        const int32_t lit = v->members[best][e];
        const int32_t j = lit > 0 ? lit - 1 : -lit - 1;
        if (j >= v->ncols || s.state[size_t(j)] != -1) continue;
        ++met;
        if (mn < 1e75 && s.absw[size_t(j)] + mn < b + 1e-10) useful = true;
        mn = std::min(mn, s.absw[size_t(j)]);
      }
      if (!useful) {
        // The clique is never picked again, but its items stay ungrouped and open to other
        // cliques.
        s.counter[size_t(best)] = 0;
        continue;
      }
      // The walk needs the copy inrow, since grouping the members lowers the clique's own counter
      // as it goes.
      for (int32_t e = 0, met = 0; e < v->size[best] && met < inrow; ++e) {
        const int32_t lit = v->members[best][e];
        const int32_t j = lit > 0 ? lit - 1 : -lit - 1;
        if (j >= v->ncols || s.state[size_t(j)] != -1) continue;
        ++met;
        s.state[size_t(j)] = int32_t(pos.size());
        pos.push_back({j, lit > 0 ? 1 : -1, s.sgnw[size_t(j)], 0.0, 0, 0});
        each_clique_of(*v, j, [&](int32_t q) {
          // Cliques rejected above were set to 0 while still listing this column; without the test
          // their counters would turn negative.
          if (s.counter[size_t(q)] > 0) --s.counter[size_t(q)];
        });
      }
      gbeg.push_back(int32_t(pos.size()));
    }
    const int32_t ngroupedgroups = int32_t(gbeg.size()) - 1;
    // Items left over, and columns beyond the clique view, become groups of one.
    for (int32_t i = 0; i < m; ++i) {
      const int32_t j = cols[i];
      if (j < v->ncols && s.state[size_t(j)] >= 0) continue;
      pos.push_back({j, 1, sw[size_t(i)], 0.0, 0, 0});
      gbeg.push_back(int32_t(pos.size()));
    }
    // States and counters are cleaned before the next return, so every later exit leaves the
    // scratch ready for another call.
    for (int32_t i = 0; i < m; ++i)
      if (cols[i] < v->ncols) s.state[size_t(cols[i])] = -2;
    for (int32_t q : s.touched) s.counter[size_t(q)] = 0;
    if (clock) detclock_charge(clock, work + 4 * uint64_t(m) + 1);
    if (ngroupedgroups == 0) return 0;
    const int32_t ng = int32_t(gbeg.size()) - 1;
    // Literals, then the slack of each group.
    for (position &p : pos)
      if (p.pol < 0) {
        // With l = 1 - x, a term 4x under capacity 6 becomes -4l under capacity 2.
        b -= p.w;
        p.w = -p.w;
      }
    // Makes all weights non-negative. The most negative literal is replaced by 1 minus the group's
    // slack minus its other literals. Weights -3 and 2 under capacity 4 become slack 3 and 5 under
    // capacity 7. The new members still sum to at most 1, and the doubled pol keeps the sign of
    // the replaced literal for the way back.
    for (int32_t g = 0; g < ng; ++g) {
      int32_t mi = -1;
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k)
        if (pos[size_t(k)].w < 0 && (mi < 0 || pos[size_t(k)].w < pos[size_t(mi)].w)) mi = k;
      if (mi < 0) continue;
      const double mw = pos[size_t(mi)].w;
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k)
        if (k != mi) pos[size_t(k)].w -= mw;
      pos[size_t(mi)].w = -mw;
      pos[size_t(mi)].pol *= 2;
      b -= mw;
    }
    const double eps = b < 1e6 ? 1e-6 : 1e-12 * b;
    bool frac = false;
    for (int32_t g = 0; g < ng; ++g) {
      auto first = pos.begin() + gbeg[size_t(g)], last = pos.begin() + gbeg[size_t(g) + 1];
      std::stable_sort(first, last, [](const position &p, const position &q) { return p.w > q.w; });
      double sum = 0.0;
      for (auto it = first; it != last; ++it) {
        const double xj = x[it->col];
        it->val = it->pol > 0 ? xj : 1.0 - xj;
        sum += it->val;
      }
      // A second pass is needed because the sum must include the replaced literal's own value:
      // literals at 0.3 and 0.5 give a slack of 0.2.
      for (auto it = first; it != last; ++it)
        if (it->pol == 2 || it->pol == -2) it->val = 1.0 - sum;
      for (auto it = first; it != last; ++it)
        if (it->val > 1e-6 && it->val < 0.999999) frac = true;
    }
    if (!frac) return 0;
    // Cover choice: members at one first, then the largest values.
    std::vector<int32_t> groupof(pos.size());
    for (int32_t g = 0; g < ng; ++g)
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k) groupof[size_t(k)] = g;
    std::vector<int32_t> chosen(size_t(ng), -1);
    double ssum = 0.0;
    // Adds the weight without removing that of an earlier choice, so a group that already has one
    // must have it subtracted from ssum first.
    auto choose = [&](int32_t g, int32_t k) {
      for (int32_t q = gbeg[size_t(g)]; q < gbeg[size_t(g) + 1]; ++q) pos[size_t(q)].choice = -1;
      pos[size_t(k)].choice = 1;
      chosen[size_t(g)] = k;
      ssum += pos[size_t(k)].w;
    };
    for (int32_t g = 0; g < ng; ++g)
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k)
        if (pos[size_t(k)].val > 0.999999) {
          choose(g, k);
          break;
        }
    // The members form a cover once their weight reaches b + eps. Groups without a choice are used
    // first, by largest value at x.
    while (ssum < b + eps) {
      int32_t bk = -1;
      for (int32_t g = 0; g < ng; ++g) {
        if (chosen[size_t(g)] >= 0) continue;
        for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k)
          if (bk < 0 || pos[size_t(k)].val > pos[size_t(bk)].val) bk = k;
      }
      if (bk >= 0) {
        choose(groupof[size_t(bk)], bk);
        continue;
      }
      // Every group has a choice and the weight is still too small: the member of least value that
      // is not its group's heaviest gives way to the heaviest. Each swap settles one group, so the
      // loop ends.
      int32_t sk = -1;
      for (int32_t g = 0; g < ng; ++g) {
        const int32_t k = chosen[size_t(g)];
        if (k < 0 || k == gbeg[size_t(g)]) continue;
        if (sk < 0 || pos[size_t(k)].val < pos[size_t(sk)].val) sk = k;
      }
      // Even the heaviest member of each group together does not exceed the capacity, so the row
      // has no cover.
      if (sk < 0) return 0;
      const int32_t g = groupof[size_t(sk)];
      ssum -= pos[size_t(sk)].w;
      choose(g, gbeg[size_t(g)]);
    }
    // Makes the cover minimal by dropping, least value first, members it can spare. With b = 10
    // and weights 7, 6 and 2, the 2 goes (13 is still above 10), then nothing more can.
    for (;;) {
      int32_t u = -1;
      for (int32_t g = 0; g < ng; ++g) {
        const int32_t k = chosen[size_t(g)];
        if (k < 0 || !(pos[size_t(k)].w + b + eps < ssum)) continue;
        if (u < 0 || pos[size_t(k)].val < pos[size_t(u)].val) u = k;
      }
      if (u < 0) break;
      pos[size_t(u)].choice = 0;
      chosen[size_t(groupof[size_t(u)])] = -1;
      ssum -= pos[size_t(u)].w;
    }
    // Cover data and the lifting order of the groups.
    int32_t wc = 0;
    for (position &p : pos)
      if (p.choice == 1) {
        p.coef = 1;
        ++wc;
      }
    if (wc < 1) return 0;
    std::vector<double> unchosen(size_t(ng), 0.0);
    for (size_t k = 0; k < pos.size(); ++k)
      if (pos[k].choice != 1) unchosen[size_t(groupof[k])] += pos[k].val;
    // Groups with more value outside the cover are lifted first, since a coefficient lifted
    // earlier is limited by fewer lifted groups.
    std::vector<int32_t> order(static_cast<size_t>(ng));
    for (int32_t g = 0; g < ng; ++g) order[size_t(g)] = g;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t c) { return unchosen[size_t(a)] > unchosen[size_t(c)]; });
    // Lifting group by group; P[t]: least weight of the processed groups'
    // members with profit t.
    std::vector<double> P(size_t(wc) + 1), H(size_t(wc) + 1);
    // Profits not reached yet start at t times b, a finite weight in place of infinity; H does the
    // same beyond the remaining cover members.
    for (int32_t t = 0; t <= wc; ++t) P[size_t(t)] = double(t) * b;
    std::vector<char> processed(size_t(ng), 0);
    std::vector<double> coverw;
    for (int32_t g : order) {
      // Marked before coverw is built: when a member of this group is 1, the group's own cover
      // member is 0 and must not count.
      processed[size_t(g)] = 1;
      coverw.clear();
      for (int32_t h = 0; h < ng; ++h)
        if (!processed[size_t(h)] && chosen[size_t(h)] >= 0) coverw.push_back(pos[size_t(chosen[size_t(h)])].w);
      std::sort(coverw.begin(), coverw.end());
      H[0] = 0.0;
      for (int32_t k = 1; k <= wc; ++k)
        H[size_t(k)] = k <= int32_t(coverw.size()) ? H[size_t(k) - 1] + coverw[size_t(k) - 1] : double(k) * b;
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k) {
        position &p = pos[size_t(k)];
        if (p.choice == 1) continue;
        // Room left when this member is 1. The most profit k0 + t - 1 that fits there fixes its
        // coefficient at wc - 1 minus that profit.
        const double d = b + eps - p.w;
        int32_t k0 = 0;
        for (int32_t q = wc; q >= 0; --q)
          if (H[size_t(q)] <= d) {
            k0 = q;
            break;
          }
        int32_t t = 1;
        if (k0 < wc) {
          // Each round asks whether a total profit of k0 + t fits. If not, one cover member is
          // traded for one more unit of lifted profit; if so, the total rises by one. With b = 12,
          // cover weights 4, 5, 6 and a first lifted item of weight 9, the room is 3: k0 starts at
          // 0, drops to -1 while t becomes 2, and the coefficient is 3 + 1 - 2 = 2.
          do {
            if (k0 < 0) break;
            if (H[size_t(k0)] + P[size_t(t)] > d) --k0;
            ++t;
          } while (k0 + t <= wc);
        }
        p.coef = std::max<int64_t>(0, int64_t(wc) - k0 - t);
      }
      // L runs downwards so that P[L - c] does not yet contain a member of this group; upwards,
      // two members of one group could be combined.
      for (int32_t L = wc; L >= 0; --L)
        for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k) {
          const int64_t c = pos[size_t(k)].coef;
          if (c > 0 && c <= L) P[size_t(L)] = std::min(P[size_t(L)], pos[size_t(k)].w + P[size_t(L - c)]);
        }
      if (clock) detclock_charge(clock, uint64_t(wc + 1) * uint64_t(gbeg[size_t(g) + 1] - gbeg[size_t(g)] + 2));
    }
    // Activity minus the right side wc - 1: three cover members at 0.9, 0.8 and 0.7 give 2.4 - 2 =
    // 0.4.
    double viol = 1.0 - double(wc);
    for (const position &p : pos) viol += double(p.coef) * p.val;
    if (std::fabs(minviol) > viol) return 0;
    // Back to the model's columns.
    double rhs = double(wc) - 1.0;
    std::vector<double> coef(pos.size());
    for (size_t k = 0; k < pos.size(); ++k) coef[k] = double(pos[k].coef);
    // Slacks are expanded while coefficients still belong to literals, so this must precede the
    // sign change below. Slack coefficient 1 beside a literal with 2 leaves 1 on that literal, -1
    // on the replaced one, and lowers rhs by 1.
    for (int32_t g = 0; g < ng; ++g)
      for (int32_t k = gbeg[size_t(g)]; k < gbeg[size_t(g) + 1]; ++k) {
        if (pos[size_t(k)].pol != 2 && pos[size_t(k)].pol != -2) continue;
        const double c = coef[size_t(k)];
        if (c == 0.0) continue;
        // c (1 - sum of the group's literals): the slot's own literal gets -c.
        for (int32_t q = gbeg[size_t(g)]; q < gbeg[size_t(g) + 1]; ++q)
          if (q != k) coef[size_t(q)] -= c;
        coef[size_t(k)] = -c;
        rhs -= c;
      }
    // Turns literals 1 - x back into columns, replaced ones (-2) included: 2 (1 - x) <= 3 becomes
    // -2x <= 1.
    for (size_t k = 0; k < pos.size(); ++k)
      if (pos[k].pol < 0) {
        rhs -= coef[k];
        coef[k] = -coef[k];
      }
    for (size_t k = 0; k < pos.size(); ++k)
      if (coef[k] != 0.0) cut_row_add_coef(out, pos[k].col, clock, coef[k]);
    cut_row_add_rhs(out, rhs);
    cut_row_raise_generation(out, cut_row_generation(base) + 1);
    if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
    int changed = 0;
    cut_row_drop_small_ranges(out, ws, &changed, clock, 1e-6);
    // The violation from the group form holds only while the row is unchanged; dropped entries
    // call for a new one.
    if (changed) viol = cut_row_violation(out, x, clock);
    if (viol < -minviol * double(cut_row_length(out)) || !(viol > 0.0)) {
      cut_row_clear(out, clock);
      return 0;
    }
    if (violation) *violation = viol;
  } catch (const std::bad_alloc &) {
    // Out of memory: no cut, and the scratch clean again for the next call.
    gubscratch &s = scratch();
    // Filled whole rather than through the touched list: a counter is raised before its clique is
    // listed, so a failing push_back leaves one the list does not know.
    std::fill(s.counter.begin(), s.counter.end(), 0);
    std::fill(s.state.begin(), s.state.end(), -2);
    cut_row_clear(out, clock);
    return 0;
  }
  return 0;
}

int cut_gubcover_root_setup(sepworkspace *ws, const mipcliqueview &v, uint32_t *marks, int32_t *nmarked,
                            detclock *clock) {
  *nmarked = 0;
  try {
    return cut_cover_row_knapsacks(ws, clock, [&](int32_t r, int side, int32_t m, double b) {
      int flag = 0;
      cut_gub_pair_fits(m, ws->I[1], ws->D[1], v, b, &flag, clock);
      if (flag) {
        // Or-ed in, so marks set earlier on the row stay.
        marks[r] |= side == 0 ? CUT_COVER_MARK_GUB : CUT_COVER_MARK_GUBNEG;
        // Counts flagged knapsacks, not rows: a row flagged on both sides adds two.
        ++*nmarked;
      }
      return 0;
    });
  } catch (const std::bad_alloc &) {
    // Unlike in the generator, running out of memory is reported here; marks set so far remain.
    return VNTERR_NO_MEMORY;
  }
}
