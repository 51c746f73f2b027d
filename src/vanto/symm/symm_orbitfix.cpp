// Orbit fixing (see symm_orbitfix.h).
#include "symm/symm_orbitfix.h"

#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "symm/symm_record.h"

namespace {
// Fixes bounds on integer columns that a symmetry record lists as interchangeable blocks. The rows
// shared by blocks 0 and 1 of a structure get minimum and maximum activities, and the slack they
// leave says how many columns of a run must stay at a bound. For each structure the code
// repeatedly takes a run of blocks with equal bounds, picks the best position and row, fixes,
// updates the activities and splits the run where bounds now differ. The two tighten functions
// keep the shared activities in step with the bounds. The factors here lie just above and below 1
// and round the activities outwards.
constexpr double kUp = 1.0000000000000002, kDown = 0.9999999999999997;
}  // namespace

double symm_tighten_upper(int32_t col, const int64_t *beg, const int32_t *cnt, const int32_t *ind, const double *val,
                          const int32_t *rowflag, double change, double *minact, double *maxact, detclock *clock) {
  // A lowered bound has a negative change, so kDown shortens the step and the stored activities
  // stay slightly wider than the true ones. Rounding the other way could force one column too
  // many.
  change *= change > 0 ? kUp : kDown;
  for (int64_t p = beg[col]; p < beg[col] + cnt[col]; ++p) {
    const int32_t r = ind[p];
    if (rowflag[r] <= 0) continue;
    // The upper bound enters the maximum through a positive coefficient and the minimum through a
    // negative one. With change -1, a coefficient of 3 lowers maxact by 3 and a coefficient of -3
    // raises minact by 3.
    if (val[p] > 0)
      maxact[r] += val[p] * change;
    else
      minact[r] += val[p] * change;
  }
  detclock_charge(clock, 3 * uint64_t(cnt[col]) + 1);
  return change;
}

double symm_tighten_lower(int32_t col, const int64_t *beg, const int32_t *cnt, const int32_t *ind, const double *val,
                          const int32_t *rowflag, double change, double *minact, double *maxact, detclock *clock) {
  // The mirror of symm_tighten_upper: here a tightening is a positive change, so kDown belongs to
  // the positive case.
  change *= change > 0 ? kDown : kUp;
  for (int64_t p = beg[col]; p < beg[col] + cnt[col]; ++p) {
    const int32_t r = ind[p];
    if (rowflag[r] <= 0) continue;
    if (val[p] > 0)
      minact[r] += val[p] * change;
    else
      maxact[r] += val[p] * change;
  }
  detclock_charge(clock, 3 * uint64_t(cnt[col]) + 1);
  return change;
}

int symm_fix_by_orbits(vntenv *env, vntlp *lp, mipstate *state, const symmetryinfo *rec, const double *x,
                       int64_t *nchanged) {
  if (nchanged) *nchanged = 0;
  if (!symm_has_symmetry(rec) || !state || !state->globallb || !state->globalub) return 0;
  detclock *clock = env_clock(env);
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const int64_t *beg = d->matbeg;
  const int32_t *cnt = d->matcnt, *ind = d->matind;
  const double *val = d->matval;
  const char *ctype = d->ctype;
  double *lb = state->globallb, *ub = state->globalub;
  try {
    // A label of -1 means the row is not met yet, 0 to n - 1 that one block meets it, and n that
    // several do.
    std::vector<int32_t> label(size_t(m), -1), ninfmin(size_t(m), 0), ninfmax(size_t(m), 0), flag(size_t(m), 0);
    std::vector<double> minact(size_t(m), 0.0), maxact(size_t(m), 0.0), coef(size_t(m), 0.0);
    std::vector<int64_t> kind(size_t(m), 0);
    std::vector<char> hascoef(size_t(m), 0);
    // 1. Labels from blocks 0 and 1 of every structure; rows met by two
    // labels are marked (label n).
    int32_t lab = 0;
    for (int32_t s = 0; s < rec->nstruct; ++s)
      for (int32_t b = 0; b < 2; ++b, ++lab) {
        const int32_t *blk = rec->entries + rec->start[s] + int64_t(b) * rec->blocklen[s];
        for (int32_t p = 0; p < rec->blocklen[s]; ++p) {
          const int32_t j = blk[p];
          // Continuous columns put no label on rows, because the counting further down needs
          // columns that leave a bound by whole units.
          if (j >= n || (ctype && ctype[j] == 'C')) continue;
          for (int64_t q = beg[j]; q < beg[j] + cnt[j]; ++q) {
            int32_t &l = label[size_t(ind[q])];
            if (l < 0)
              l = lab;
            else if (l != lab && l < n)
              l = n;
          }
          detclock_charge(clock, 3 * uint64_t(cnt[j]) + 1);
        }
      }
    // 2-3. Activities and kinds of marked rows.
    for (int32_t j = 0; j < n; ++j) {
      for (int64_t q = beg[j]; q < beg[j] + cnt[j]; ++q) {
        const int32_t r = ind[q];
        if (label[size_t(r)] != n) continue;
        const double a = val[q];
        const double hi = a > 0 ? ub[j] : lb[j], lo = a > 0 ? lb[j] : ub[j];
        // An infinite bound is counted and not added. A row side is used only when its count is 0,
        // so the partial sum of the other terms is never read as an activity.
        if (std::fabs(hi) >= 1e20)
          ++ninfmax[size_t(r)];
        else
          maxact[size_t(r)] += a * hi * (a * hi > 0 ? kUp : kDown);
        if (std::fabs(lo) >= 1e20)
          ++ninfmin[size_t(r)];
        else
          minact[size_t(r)] += a * lo * (a * lo > 0 ? kDown : kUp);
      }
      detclock_charge(clock, 4 * uint64_t(cnt[j]) + 1);
    }
    for (int32_t r = 0; r < m; ++r) {
      if (label[size_t(r)] != n) continue;
      const bool minf = ninfmin[size_t(r)] == 0, maxf = ninfmax[size_t(r)] == 0;
      const char sn = d->sense[r];
      // Value 1 says that minact can be held against the right-hand side as an upper limit, value
      // 2 that maxact can be held against it as a lower limit, and 3 that both hold.
      if (sn == 'E')
        kind[size_t(r)] = minf && maxf ? 3 : minf ? 1 : maxf ? 2 : 0;
      else if (sn == 'L')
        kind[size_t(r)] = minf ? 1 : 0;
      else if (sn == 'G')
        kind[size_t(r)] = maxf ? 2 : 0;
    }
    int64_t changes = 0;
    pseudocosts *pc = static_cast<pseudocosts *>(state->pseudocosts);
    bool stop = false;
    for (int32_t s = 0; s < rec->nstruct; ++s) {
      const int32_t nb = rec->nblocks[s], len = rec->blocklen[s];
      const int32_t *ent = rec->entries + rec->start[s];
      auto col = [&](int32_t b, int32_t p) { return ent[int64_t(b) * len + p]; };
      // 4.1 Every block with block 0's bounds at every position.
      bool same = true;
      // One representative column per position stands for the whole run later, which holds only if
      // all blocks start with equal bounds. A structure that fails this is left alone.
      for (int32_t p = 0; p < len && same; ++p)
        for (int32_t b = 1; b < nb && same; ++b)
          same = std::fabs(lb[col(b, p)] - lb[col(0, p)]) <= 1e-10 && std::fabs(ub[col(b, p)] - ub[col(0, p)]) <= 1e-10;
      if (!same) continue;
      // 4.2 Counts: rows whose coefficient is the same in every block.
      for (int32_t p = 0; p < len; ++p) {
        const int32_t c0 = col(0, p);
        for (int64_t q = beg[c0]; q < beg[c0] + cnt[c0]; ++q) {
          const int32_t r = ind[q];
          if ((kind[size_t(r)] & 3) == 0) continue;
          coef[size_t(r)] = val[q];
          hascoef[size_t(r)] = 1;
          // The low two bits keep the kind and the rest counts blocks. With 3 blocks and kind 1
          // the value goes 5, 9, 13, and 13 >> 2 = 3 shows that every block agreed.
          kind[size_t(r)] = (kind[size_t(r)] & 3) + 4;
        }
        for (int32_t b = 1; b < nb; ++b) {
          const int32_t cb = col(b, p);
          for (int64_t q = beg[cb]; q < beg[cb] + cnt[cb]; ++q) {
            const int32_t r = ind[q];
            if (!hascoef[size_t(r)]) {
              // Block 0 has no entry in this row at this position, so the count drops to 0 and the
              // row cannot qualify through it.
              kind[size_t(r)] &= 3;
            } else if (std::fabs(val[q] - coef[size_t(r)]) <= 1e-10) {
              kind[size_t(r)] += 4;
            }
          }
          detclock_charge(clock, 3 * uint64_t(cnt[cb]) + 1);
        }
        for (int64_t q = beg[c0]; q < beg[c0] + cnt[c0]; ++q) hascoef[size_t(ind[q])] = 0;
      }
      for (int32_t r = 0; r < m; ++r) flag[size_t(r)] = (kind[size_t(r)] & 3) > 0 ? 1 : 0;
      // 4.3 Runs of blocks.
      std::vector<int32_t> order(static_cast<size_t>(nb)), sep(static_cast<size_t>(nb), 0);
      std::vector<double> lpval(static_cast<size_t>(nb));
      for (int32_t b = 0; b < nb; ++b) order[size_t(b)] = b;
      int32_t start = 0;
      // Each round fixes at least one bound or moves the start past a run.
      for (int64_t guard = 0; guard < 2 * int64_t(nb) * len + 10; ++guard) {
        int32_t sb = start, e = start;
        for (;;) {
          if (sb >= nb - 1) break;
          e = sb + 1;
          while (e < nb && !sep[size_t(e)]) ++e;
          if (e - sb >= 2) break;
          sb = e;
        }
        if (sb >= nb - 1) break;
        const int32_t k = e - sb;
        double bestscore = 0;
        int32_t bestLU = 0, bestp = -1, bestL = 0, bestU = 0, bestlo = 0, besthi = 0;
        bool infeasible = false;
        for (int32_t p = 0; p < len && !infeasible; ++p) {
          const int32_t xcol = col(order[size_t(sb)], p);
          // The count needs two finite, distinct bounds, and a column already fixed has nothing
          // left to gain.
          if ((ctype && ctype[xcol] == 'C') || lb[xcol] <= -1e20 || ub[xcol] >= 1e20 || lb[xcol] == ub[xcol]) continue;
          double down = 1e75, up = 1e75;
          int32_t atlo = 0, athi = 0;
          if (x) {
            for (int32_t i = sb; i < e; ++i) {
              const int32_t c = col(order[size_t(i)], p);
              const double v = x[c], l = lb[c], u = ub[c];
              // Fractional values supply the cheapest estimated cost of moving down or up, while
              // the others count as already sitting at a bound. If none is fractional, both costs
              // stay at 1e75 and add no score.
              if (l + 1e-6 <= v && v <= u - 1e-6) {
                if (pc) {
                  down = std::min(down, mipbr_pseudocost_estimate(pc, c, l - v));
                  up = std::min(up, mipbr_pseudocost_estimate(pc, c, u - v));
                }
              } else if (v < l + 1e-6) {
                ++atlo;
              } else {
                ++athi;
              }
            }
            detclock_charge(clock, 5 * uint64_t(k) + 1);
          } else {
            down = up = 1.0;
          }
          for (int64_t q = beg[xcol]; q < beg[xcol] + cnt[xcol]; ++q) {
            const int32_t r = ind[q];
            if ((kind[size_t(r)] >> 2) < nb) continue;
            const double a = val[q], rhs = d->rhs[r];
            const int64_t bits = kind[size_t(r)] & 3;
            int32_t L = 0, U = 0;
            auto forced = [&](double slack) {
              // At most f columns can leave the bound, so k - f must stay. With a = 1, minact = 0,
              // right-hand side 1 and k = 3, f is 1 and L is 2. A negative slack gives more than
              // k, which the test below catches.
              const double f = std::floor(slack / a + 1e-6);
              return f < k ? int32_t(k - f) : 0;
            };
            if (a > 0 && (bits & 1)) L = forced(rhs - minact[size_t(r)]);
            if (a < 0 && (bits & 2)) L = forced(rhs - maxact[size_t(r)]);
            if (a > 0 && (bits & 2)) U = forced(maxact[size_t(r)] - rhs);
            if (a < 0 && (bits & 1)) U = forced(minact[size_t(r)] - rhs);
            detclock_charge(clock, 1);
            // The bounds differ, so a column cannot be at both. More forced places than columns
            // means that no solution exists.
            if (L + U > k) {
              infeasible = true;
              break;
            }
            double score = 0;
            // Only columns beyond those the LP solution already has at the bound count as
            // progress.
            if (L > atlo && down < 1e75) score += (L - atlo) * down;
            if (U > athi && up < 1e75) score += (U - athi) * up;
            if (score > bestscore || (score == bestscore && L + U > bestLU)) {
              bestscore = score;
              bestLU = L + U;
              bestp = p;
              bestL = L;
              bestU = U;
              bestlo = atlo;
              besthi = athi;
            }
          }
        }
        if (infeasible) {
          stop = true;  // the search finds the infeasibility itself
          break;
        }
        // Fixing here would not move x, or nothing is forced at all, so the search goes on behind
        // this run.
        if (bestp < 0 || std::max(bestL - bestlo, 0) + std::max(bestU - besthi, 0) < 1) {
          start = e;
          continue;
        }
        const int32_t p = bestp, L = bestL, U = bestU;
        if (x) {
          for (int32_t i = sb; i < e; ++i) lpval[size_t(i)] = x[col(order[size_t(i)], p)];
          // Large values come first, so the columns fixed at the upper bound are those nearest to
          // it and the last ones go to the lower bound. Reordering stays inside the run, where all
          // blocks have equal bounds.
          util_sort_double_desc_with_int(k, lpval.data() + sb, order.data() + sb, clock);
        }
        const int32_t c0 = col(order[size_t(sb)], p);
        const double l = lb[c0], u = ub[c0];
        for (int32_t i = 0; i < k; ++i) {
          const int32_t c = col(order[size_t(sb + i)], p);
          if (i < U) {
            // With k = 4, U = 1 and L = 2, place 0 goes to the upper bound, places 2 and 3 to the
            // lower, and place 1 keeps its range. Separators then stand at places 1 and 2.
            symm_tighten_lower(c, beg, cnt, ind, val, flag.data(), u - l, minact.data(), maxact.data(), clock);
            lb[c] = u;
          } else if (i >= k - L) {
            symm_tighten_upper(c, beg, cnt, ind, val, flag.data(), l - u, minact.data(), maxact.data(), clock);
            ub[c] = l;
          }
          if (i >= 1) {
            const int32_t pc2 = col(order[size_t(sb + i - 1)], p);
            if (lb[c] != lb[pc2] || ub[c] != ub[pc2]) sep[size_t(sb + i)] = 1;
          }
        }
        changes += L + U;
      }
      // The counts belong to this structure's blocks; the kind bits serve the next structure too.
      for (int32_t r = 0; r < m; ++r) kind[size_t(r)] &= 3;
      if (stop) break;
    }
    if (nchanged) *nchanged = changes;
    // Fixings made before an infeasible run ended the loop are installed as well.
    if (changes > 0 && x && lp->companion) mip_lp_set_bounds(env, lp->companion, state->nrows, lb, ub);
    return 0;
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
