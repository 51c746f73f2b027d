// MCF network detection: flow rows, commodities, capacity rows and arcs,
// nodes, arc ends, arcs without capacity row, and the components that
// become networks.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_ws.h"

namespace {

// Rebuilds flow networks from plain matrix rows, going by coefficient signs, shared columns, row
// senses and duals. The steps pass one mcfdetectdata along and read what earlier steps left in it,
// so the order in detect is binding: flow rows are scored and grown into commodities, capacity
// rows claim flow columns as arcs, rows of different commodities are matched into nodes, and arcs
// then get their ends by vote. Index -1 stands for none, while -2 is a temporary mark in the
// column arrays. Connected components that pass the size and consistency filters come out as at
// most four networks.
constexpr double INF = 1e20;

// The extra 1 gives a call with no work a cost too, and negative work counts as zero.
inline void charge(detclock *c, int64_t w) { detclock_charge(c, uint64_t(w > 0 ? w : 0) + 1); }

// Side flags of a row: 1 finite left side, 2 finite right side. Ranged
// rows are no candidates (their sides are not those of the row copy).
uint8_t side_flags(const sepworkspace *ws, int32_t i) {
  // With rhs 5, sense 'E' gives 3, 'L' gives 2 and 'G' gives 1. A right side of 1e20 or more is
  // infinite, so 'L' with rhs 1e20 gives 0 and the row offers no side to use.
  const char s = ws->sense[i];
  if (s == 'R') return 0;
  uint8_t f = 0;
  if (s != 'L' && ws->rhs[i] > -INF) f |= MCF_LHS;
  if (s != 'G' && ws->rhs[i] < INF) f |= MCF_RHS;
  return f;
}

// Without an env there is nothing to poll, so the result is 0 and detection runs on. A nonzero
// result is a status that callers return at once.
int abort_test(vntenv *env) { return env ? env_abort_to_mip_status(env_check_abort(env)) : 0; }

}  // namespace

// Up to three sign flips compose here: the left side is used, the row is inverted, the whole
// commodity is negated. With a = 3, a left-side row gives -3, inverted as well gives 3, and a
// commodity sign of -1 turns that into -3. A positive result makes the row's node the source of
// the column in cut_mcf_column_ends.
double cut_mcf_oriented(const mcfdetectdata *d, int32_t r, double a) {
  if (d->rowflags[r] & MCF_USELHS) a = -a;
  if (d->rowflags[r] & MCF_INVERTED) a = -a;
  const int32_t k = d->rowcommodity[r];
  if (k >= 0 && d->commoditysign[k] == -1) a = -a;
  return a;
}

// ---- flow rows -------------------------------------------------------------------
int cut_mcf_find_flow_rows(mcfdetectdata *d, detclock *clock) {
  const sepworkspace *ws = d->ws;
  const int32_t m = d->nrows, n = d->ncols;
  d->nflowcands = 0;
  double D = 0.0;
  int64_t work = 0;
  for (int32_t i = 0; i < m; ++i) {
    d->rowflags[i] = 0;
    // Scale and score stay 0 for rows that fail the tests below, so no value from an earlier row
    // or run survives.
    d->flowscale[i] = 0;
    d->flowscore[i] = 0;
    int32_t len = 0;
    double first = 0.0;
    bool pos = false, neg = false, ok = true;
    int32_t nc = 0, ni = 0, nb = 0;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n) continue;
      const double a = ws->rval[p];
      if (len == 0) first = std::fabs(a);
      ++len;
      // A flow row needs one common absolute value in its coefficients: 2, -2, 2 passes, while 2,
      // -1 ends the scan. Dividing by that value later gives coefficients of +1 and -1.
      if (std::fabs(std::fabs(a) - first) > 1e-10) {
        ok = false;
        break;
      }
      (a > 0 ? pos : neg) = true;
      const char t = ws->ctype[j];
      nc += t == 'C';
      ni += t == 'I';
      nb += t == 'B';
    }
    work += ws->rend[i] - ws->rbeg[i];
    // Empty rows, rows with a zero first coefficient and rows covering more than a tenth of the
    // columns are passed over. With n = 200 a row of 20 entries is still a candidate, one of 21 is
    // not.
    if (!ok || len == 0 || double(len) > 0.1 * double(n) || !(first > 0)) continue;
    const uint8_t f = side_flags(ws, i);
    d->rowflags[i] = f;
    d->flowscale[i] = 1.0 / first;
    d->flowcands[d->nflowcands++] = i;
    // A row without a usable side stays in the candidate list with score 0. cut_mcf_flow_row_fit
    // turns it away later because its side bits are 0.
    if (!f) continue;
    double sc = f == (MCF_LHS | MCF_RHS) ? 1000.0 : 0.0;
    if (std::fabs(d->flowscale[i] - 1.0) < 1e-10) sc += 1000;
    if (pos && neg) sc += 500;
    if (nc == len)
      sc += 1000;
    else if (ni == len)
      sc += 500;
    else if (nb == len)
      sc += 100;
    // The length term grows with len but stays below 10, so it only separates rows of the same
    // kind. An equality row of 10 continuous columns with coefficients +1 and -1 gets 1000 + 1000
    // + 500 + 1000 + 5 = 3505.
    d->flowscore[i] = sc + 10.0 * len / (len + 10.0);
    D = std::max(D, std::fabs(d->duals[i]));
  }
  if (D > 1e-10)
    for (int32_t q = 0; q < d->nflowcands; ++q) {
      const int32_t i = d->flowcands[q];
      if (!d->rowflags[i]) continue;
      const double y = d->duals[i];
      // The dual is turned so that a positive value speaks for the side the row has; with both
      // sides its size counts. As D is the largest absolute dual among these rows, the bonus lies
      // between 0 and 2 and cannot outweigh the structural terms of 100 and more.
      const double dv = d->rowflags[i] == 3 ? std::fabs(y) : (d->rowflags[i] == 2 ? -y : y);
      d->flowscore[i] += 1.0 + dv / D;
    }
  // Growing commodities and opening nodes both walk this list from the front, so the best rows
  // become seeds and reference rows first.
  util_sort_index_by_double_desc(d->nflowcands, d->flowscore, d->flowcands, clock);
  charge(clock, work + 3 * int64_t(m));
  return 0;
}

// Tests whether a row can join commodity k when each column may enter at most one row with plus
// and one with minus. The answer in *fit holds the usable side bits, plus MCF_INVERTED if the row
// must be negated; *invert = 1 asks the caller to turn the rows already in the commodity instead.
// A *fit of 0 means the row cannot join.
int cut_mcf_flow_row_fit(mcfdetectdata *d, int32_t row, int32_t k, uint8_t *fit, int *invert, detclock *clock) {
  *fit = 0;
  *invert = 0;
  const uint8_t fl = d->rowflags[row];
  if (d->rowcommodity[row] >= 0 || (fl & MCF_DISCARDED) || !(fl & 3)) return 0;
  const sepworkspace *ws = d->ws;
  // c collects the sides that work for the row as it stands, e those that work after a negation.
  // Both start with all sides the row has, and the scan can only remove bits.
  uint8_t c = fl & 3, e = fl & 3;
  int64_t p = ws->rbeg[row];
  for (; p < ws->rend[row] && (c || e); ++p) {
    const int32_t j = ws->rind[p];
    if (j >= d->ncols) continue;
    const double a = ws->rval[p];
    const int32_t cj = d->colcommodity[j];
    if (cj == k) {
      // The plus slot of this column is taken, so the row must bring a minus. For a = 2 and both
      // sides available, c loses the right side and keeps 1, since the left side negates the
      // entry, while e keeps 2.
      if (d->plus[j]) {
        if (a > 0)
          c &= uint8_t(~2), e &= uint8_t(~1);
        else
          c &= uint8_t(~1), e &= uint8_t(~2);
      }
      if (d->minus[j]) {
        if (a > 0)
          c &= uint8_t(~1), e &= uint8_t(~2);
        else
          c &= uint8_t(~2), e &= uint8_t(~1);
      }
    } else if (cj >= 0) {
      // A column belongs to one commodity only, so a row touching a different one fits in neither
      // form.
      c = e = 0;
    }
  }
  charge(clock, p - ws->rbeg[row]);
  if (c) {
    *fit = c;
  } else if (!e) {
    // Neither form works, so the row is marked and later tests end at the first check.
    // cut_mcf_delete_commodity does not take this mark away.
    d->rowflags[row] |= MCF_DISCARDED;
  } else if (k < d->ncommodities && d->commoditysign[k] != 0) {
    *fit = uint8_t(e | MCF_INVERTED);
  } else {
    *fit = e;
    *invert = 1;
  }
  return 0;
}

namespace {

// Rows and columns of the commodities under construction.
struct commodities {
  std::vector<std::vector<int32_t>> rows;
};

// Negates a commodity by exchanging the left and right side of its rows. This needs both sides on
// each row, which holds because add_row fixes the commodity sign as soon as a one-sided row joins,
// and cut_mcf_flow_row_fit then no longer asks for the turn.
void invert_commodity(mcfdetectdata *d, const std::vector<int32_t> &rows, detclock *clock) {
  const sepworkspace *ws = d->ws;
  int64_t work = 0;
  for (int32_t r : rows) {
    const uint8_t f = d->rowflags[r];
    const uint8_t s = f & (MCF_USELHS | MCF_USERHS);
    uint8_t t = 0;
    if (s & MCF_USELHS) t |= MCF_USERHS;
    if (s & MCF_USERHS) t |= MCF_USELHS;
    d->rowflags[r] = uint8_t((f & ~(MCF_USELHS | MCF_USERHS)) | t);
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= d->ncols) continue;
      // A column in two rows of the commodity is swapped twice, which does no harm: it has both
      // plus and minus set, so each swap leaves it as it was. A column in a single row is swapped
      // once, as wanted.
      std::swap(d->plus[j], d->minus[j]);
    }
    work += ws->rend[r] - ws->rbeg[r];
  }
  charge(clock, work);
}

// Adds row r with fit byte fit to commodity k.
void add_row(mcfdetectdata *d, int32_t r, int32_t k, uint8_t fit, std::vector<int32_t> &rows, int64_t *nflowcols,
             detclock *clock) {
  const sepworkspace *ws = d->ws;
  const uint8_t side = fit & 3;
  // A row with just one side cannot be turned round, so from here on the commodity keeps its
  // orientation. As long as the sign is 0, it may still be inverted as a whole.
  if ((d->rowflags[r] & 3) != 3) d->commoditysign[k] = 1;
  uint8_t dir;
  if (side == 1) {
    dir = MCF_USELHS;
  } else if (side == 2) {
    dir = MCF_USERHS;
  } else {
    // Both sides fit, so the sign of the dual picks one. If the dual is about zero, a positive
    // right side leads to the left side and anything else to the right side.
    const double y = d->duals[r];
    if (std::fabs(y) > 1e-10)
      dir = y > 0 ? MCF_USELHS : MCF_USERHS;
    else
      dir = ws->rhs[r] > 0 ? MCF_USELHS : MCF_USERHS;
  }
  d->rowflags[r] = uint8_t(d->rowflags[r] | dir | (fit & MCF_INVERTED));
  d->rowcommodity[r] = k;
  rows.push_back(r);
  // f turns a raw coefficient into its oriented sign. A left-side row has f = -1, so a = 2 sets
  // minus; if the row is inverted too, f is 1 and the same entry sets plus.
  double f = dir == MCF_USELHS ? -1.0 : 1.0;
  if (fit & MCF_INVERTED) f = -f;
  for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
    const int32_t j = ws->rind[p];
    if (j >= d->ncols) continue;
    if (d->colcommodity[j] < 0) {
      d->colcommodity[j] = k;
      // New columns go on the stack, which cut_mcf_find_commodities pops to reach neighbouring
      // rows. A column is pushed only when it first enters the commodity, so the stack holds no
      // duplicates.
      d->colstack[d->ncolstack++] = j;
      ++*nflowcols;
    }
    if (ws->rval[p] * f > 0)
      d->plus[j] = 1;
    else
      d->minus[j] = 1;
  }
  charge(clock, ws->rend[r] - ws->rbeg[r]);
}

}  // namespace

// Frees the rows and columns of commodity k for use by others. The caller passes a row list that
// must cover the whole commodity, as columns are reached only through these rows. Numbers of other
// commodities do not move: the last one shrinks the count, one in the middle stays behind as an
// empty number.
int cut_mcf_delete_commodity(mcfdetectdata *d, int32_t k, const int32_t *rows, int32_t nrows, int32_t *rowsout,
                             int64_t *colsout, detclock *clock) {
  const sepworkspace *ws = d->ws;
  int64_t cols = 0, work = 0;
  for (int32_t q = 0; q < nrows; ++q) {
    const int32_t r = rows[q];
    d->rowflags[r] &= uint8_t(~(MCF_USELHS | MCF_USERHS | MCF_INVERTED));
    d->rowcommodity[r] = -1;
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      // After its first visit the column no longer carries k, so one shared by two rows is counted
      // once in *colsout.
      if (j >= d->ncols || d->colcommodity[j] != k) continue;
      d->colcommodity[j] = -1;
      d->plus[j] = d->minus[j] = 0;
      ++cols;
    }
    work += ws->rend[r] - ws->rbeg[r];
  }
  if (k == d->ncommodities - 1)
    --d->ncommodities;
  else
    ++d->nemptycommodities;
  *rowsout = nrows;
  *colsout = cols;
  charge(clock, work);
  return 0;
}

// Grows commodities one at a time: a seed row opens one, then rows sharing a half-used column join
// until none fits. Small ones are dropped at the end of their growth or in the last pass, and
// *giveup is set if none is left.
int cut_mcf_find_commodities(mcfdetectdata *d, int *giveup, detclock *clock) {
  *giveup = 0;
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols;
  for (int32_t j = 0; j < n; ++j) {
    d->plus[j] = d->minus[j] = 0;
    d->colcommodity[j] = -1;
  }
  for (int32_t i = 0; i < d->nrows; ++i) d->rowcommodity[i] = -1;
  std::vector<std::vector<int32_t>> comrows;
  int64_t nflowcols = 0;
  size_t maxrows = 0;
  int64_t work = 0;
  // Commodity k leaves the model with its rows.
  auto drop = [&](int32_t k, std::vector<int32_t> &rows) {
    int32_t rr = 0;
    int64_t cc = 0;
    // The rows are copied first because the list is emptied before the deletion reads it. An empty
    // list is also how the passes below recognise a dropped commodity.
    std::vector<int32_t> copy = rows;
    rows.clear();
    cut_mcf_delete_commodity(d, k, copy.data(), int32_t(copy.size()), &rr, &cc, clock);
    nflowcols -= cc;
  };
  for (int32_t q = 0; q < d->nflowcands; ++q) {
    int32_t r = d->flowcands[q];
    // Only rows with a nonzero right side start a commodity. Rows with right side 0 can still join
    // one through a shared column.
    if (ws->rhs[r] == 0.0) continue;
    const int32_t k = d->ncommodities;
    uint8_t fit = 0;
    int inv = 0;
    cut_mcf_flow_row_fit(d, r, k, &fit, &inv, clock);
    if (!fit) continue;
    d->commoditysign[k] = 0;
    ++d->ncommodities;
    if (int32_t(comrows.size()) <= k) comrows.resize(size_t(k) + 1);
    // The reference stays valid during the growth because comrows is resized only before this
    // point.
    std::vector<int32_t> &rows = comrows[size_t(k)];
    rows.clear();
    d->ncolstack = 0;
    for (;;) {
      // The turn has to come before add_row, since the fit was worked out for the commodity in its
      // inverted form. Adding first would set plus and minus marks against the old orientation.
      if (inv) invert_commodity(d, rows, clock);
      add_row(d, r, k, fit, rows, &nflowcols, clock);
      int32_t best = -1;
      double bestval = -1e300;
      uint8_t bestfit = 0;
      int bestinv = 0;
      while (d->ncolstack > 0 && best < 0) {
        const int32_t j = d->colstack[--d->ncolstack];
        // Both ends of this column are taken, so no further row can use it.
        if (d->plus[j] && d->minus[j]) continue;
        for (int64_t p = d->cbeg[j]; p < d->cbeg[j + 1]; ++p) {
          const int32_t i = d->crow[p];
          if (d->rowcommodity[i] >= 0 || (d->rowflags[i] & MCF_DISCARDED) || !(d->rowflags[i] & 3)) continue;
          uint8_t s = 0;
          int sinv = 0;
          cut_mcf_flow_row_fit(d, i, k, &s, &sinv, clock);
          if (!s) continue;
          // A row that must be negated competes with three quarters of its score: 2000 counts as
          // 1500 and loses to a plain row with 1600.
          const double v = d->flowscore[i] * ((s & MCF_INVERTED) ? 0.75 : 1.0);
          if (v > bestval) {
            bestval = v;
            best = i;
            bestfit = s;
            bestinv = sinv;
          }
        }
        work += d->cbeg[j + 1] - d->cbeg[j];
      }
      // The stack ran empty without a fitting row, so the commodity is complete.
      if (best < 0) break;
      r = best;
      fit = bestfit;
      inv = bestinv;
    }
    maxrows = std::max(maxrows, rows.size());
    // A commodity needs four rows and at least half the rows of the largest grown so far. With a
    // largest of 12, one of 5 rows goes and one of 6 stays.
    if (rows.size() < 4 || 0.5 * double(maxrows) > double(rows.size())) drop(k, rows);
  }
  // The maximum may have risen after a commodity was accepted: one with 8 rows passes at first but
  // falls here once another reached 20. Going downwards lets deletions at the end shorten the
  // numbering directly.
  for (int32_t k = d->ncommodities - 1; k >= 0; --k) {
    std::vector<int32_t> &rows = comrows[size_t(k)];
    if (!rows.empty() && double(rows.size()) < 0.5 * double(maxrows)) drop(k, rows);
  }
  // Trailing empty commodities leave the numbering.
  while (d->ncommodities > 0 && comrows[size_t(d->ncommodities - 1)].empty()) {
    --d->ncommodities;
    if (d->nemptycommodities > 0) --d->nemptycommodities;
  }
  int32_t live = 0;
  for (int32_t k = 0; k < d->ncommodities; ++k) live += !comrows[size_t(k)].empty();
  d->nemptycommodities = d->ncommodities - live;
  // Callers stop if no commodity survived or if the flow columns exceed the stated bound, which
  // still fits a 32-bit count.
  if (live == 0 || nflowcols > 2100000000) *giveup = 1;
  charge(clock, work + 2 * int64_t(n));
  return 0;
}

// ---- capacity rows -------------------------------------------------------------
int cut_mcf_find_capacity_rows(mcfdetectdata *d, detclock *clock) {
  const sepworkspace *ws = d->ws;
  const int32_t m = d->nrows, n = d->ncols;
  // Number of flow columns one commodity may have in a good capacity row: one if the model is
  // known to be directed, two if it is undirected or still undecided, as both directions may share
  // the row.
  const int32_t u = d->modeltype == 1 ? 1 : 2;
  const int32_t live = d->ncommodities - d->nemptycommodities;
  std::vector<int32_t> mult(size_t(d->ncommodities > 0 ? d->ncommodities : 1), 0);
  std::vector<int32_t> touched;
  d->ncapcands = 0;
  double D = 0.0, sumwith = 0.0, sumwithout = 0.0;
  int64_t work = 0;
  for (int32_t i = 0; i < m; ++i) {
    d->capflags[i] = 0;
    d->capscore[i] = 0;
    d->capmult[i] = 0;
    // Empty rows and rows already used as flow rows are left out, so no row serves in both roles.
    if (ws->rend[i] == ws->rbeg[i] || (d->rowflags[i] & (MCF_USELHS | MCF_USERHS))) continue;
    int32_t cj = 0, cl = 0, cont = 0, kk = 0, mm = 0, nn = 0, v = 0, nflow = 0;
    double G = 0.0, H = 0.0, R = 0.0;
    bool hset = false;
    touched.clear();
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n) continue;
      const double a = ws->rval[p];
      const int32_t k = d->colcommodity[j];
      if (k < 0) {
        if (ws->ctype[j] == 'C') {
          ++cont;
        } else {
          (a <= 0 ? cj : cl)++;
          G = std::max(G, std::fabs(a));
        }
        continue;
      }
      ++nflow;
      if (!hset) {
        H = a;
        R = std::fabs(a);
        hset = true;
      } else {
        // The value 1e75 means the flow coefficients differ. H tracks the signed common value and
        // R the absolute one, so coefficients 1 and -1 spoil H but leave R at 1.
        if (H != 1e75 && std::fabs(a - H) > 1e-10) H = 1e75;
        if (R != 1e75 && std::fabs(std::fabs(a) - R) > 1e-10) R = 1e75;
      }
      (a <= 0 ? kk : mm)++;
      if (mult[size_t(k)]++ == 0) {
        ++nn;
        touched.push_back(k);
      }
      v = std::max(v, mult[size_t(k)]);
    }
    // Only the touched counters are reset, which keeps the cost tied to the row length and not to
    // the number of commodities.
    for (int32_t k : touched) mult[size_t(k)] = 0;
    work += ws->rend[i] - ws->rbeg[i] + int64_t(touched.size());
    if (v >= 2) d->capflags[i] |= MCF_MULTI;
    const uint8_t f = side_flags(ws, i);
    if (!f || nflow == 0) continue;
    d->capflags[i] |= f;
    d->capmult[i] = v;
    d->capcands[d->ncapcands++] = i;
    const bool s1 = f & MCF_LHS, s2 = f & MCF_RHS;
    double sc = v <= u ? 1001.0 : 1.0;
    // The pattern sought is x1 + x2 - 10 y <= b: flow columns with positive signs only and integer
    // columns with negative ones only. The next test is its mirror image for the left side.
    if (s2 && kk == 0 && cl == 0 && cj > 0) sc += 1000;
    if (s1 && mm == 0 && cl > 0 && cj == 0) sc += 1000;
    if (cont == 0) sc += 1000;
    // Rows covering many commodities gain most. With 5 live commodities a row meeting all of them
    // gets 2000 * 5 / 8 = 1250, a row meeting one gets 250.
    sc += 2000.0 * nn / (live + 3.0);
    const bool hcommon = H != 0.0 && H != 1e75;
    if (hcommon && std::fabs(std::fabs(H) - 1.0) < 1e-10) sc += 500;
    if (hcommon) sc += 200;
    if (R != 1e75 && std::fabs(R - 1.0) < 1e-10) sc += 100;
    if (G > 0 && std::fabs(G - 1.0) > 1e-10) sc += 100;
    if (hcommon) sc += 50;
    sc += 20.0 * std::max(kk, mm) / std::max(kk + mm, 1) + 10.0 * std::max(cj, cl) / (cj + cl + 1.0);
    if (s2 && ws->rhs[i] >= 0) sc += 10;
    if (ws->sense[i] != 'E') sc += 10;  // one side infinite
    d->capscore[i] = sc;
    D = std::max(D, std::fabs(d->duals[i]));
    if (d->modeltype == 0) (d->capflags[i] & MCF_MULTI ? sumwith : sumwithout) += sc;
  }
  if (d->modeltype == 0) {
    // An undecided model is settled by the score sums: directed if rows with at most one column
    // per commodity weigh more, undirected otherwise, ties included.
    if (sumwithout > sumwith) {
      d->modeltype = 1;
      for (int32_t q = 0; q < d->ncapcands; ++q) {
        const int32_t i = d->capcands[q];
        // Rows with exactly two columns of one commodity were scored with a limit of two. Under
        // the directed limit of one they would have got 1 and not 1001, so the difference of 1000
        // is taken back.
        if ((d->capflags[i] & MCF_MULTI) && d->capmult[i] <= 2) d->capscore[i] -= 1000;
      }
    } else {
      d->modeltype = 2;
    }
  }
  if (D > 1e-10)
    for (int32_t q = 0; q < d->ncapcands; ++q) {
      const int32_t i = d->capcands[q];
      const double y = d->duals[i];
      const double dv = d->capflags[i] == 3 ? std::fabs(y) : (d->capflags[i] == 2 ? -y : y);
      d->capscore[i] += dv / D;
    }
  util_sort_index_by_double_desc(d->ncapcands, d->capscore, d->capcands, clock);
  charge(clock, work + 2 * int64_t(m));
  return 0;
}

// Opens arcs in order of capacity score, so a better row claims its flow columns first and later
// rows only get what is left.
int cut_mcf_arcs_from_capacity_rows(mcfdetectdata *d, detclock *clock) {
  const sepworkspace *ws = d->ws;
  int64_t work = 0;
  for (int32_t q = 0; q < d->ncapcands; ++q) {
    const int32_t i = d->capcands[q];
    if (d->rowflags[i] & (MCF_USELHS | MCF_USERHS)) continue;
    int32_t W = 0, Y = 0;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= d->ncols || d->colcommodity[j] < 0) continue;
      (d->colarc[j] < 0 ? W : Y)++;
    }
    work += 2 * (ws->rend[i] - ws->rbeg[i]);
    // The row must bring a free flow column, and those already claimed must stay below the larger
    // of 2 and the free ones. One free and one claimed is accepted, one free and two claimed is
    // not, five free and four claimed is.
    if (W > 0 && Y < std::max(2, W)) {
      const int32_t a = d->narcs++;
      d->arccaprow[a] = i;
      d->rowarc[i] = a;
      d->capflags[i] |= (d->capflags[i] & MCF_RHS) ? MCF_USERHS : MCF_USELHS;
      for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
        const int32_t j = ws->rind[p];
        // Columns claimed by an earlier arc keep it, so a column never has more than one arc.
        if (j < d->ncols && d->colcommodity[j] >= 0 && d->colarc[j] < 0) d->colarc[j] = a;
      }
    } else {
      d->capflags[i] |= MCF_DISCARDED;
    }
  }
  charge(clock, work);
  return 0;
}

// ---- nodes ---------------------------------------------------------------------------
int cut_mcf_find_nodes(mcfdetectdata *d, detclock *clock) {
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols;
  const bool undirected = d->modeltype == 2;
  std::vector<double> pat(size_t(d->narcs > 0 ? d->narcs : 1), 0.0), acc(pat.size(), 0.0);
  std::vector<int32_t> patarcs, cols, rows, accarcs;
  std::vector<uint8_t> rowmark(size_t(d->nrows), 0);
  std::vector<int32_t> bestrow(size_t(d->ncommodities > 0 ? d->ncommodities : 1), -1);
  std::vector<double> bestval(bestrow.size(), 0.0);
  std::vector<int> bestneg(bestrow.size(), 0);
  std::vector<int32_t> bestks;
  int64_t work = 0;
  auto rowlen = [&](int32_t r) {
    int32_t len = 0;
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) len += ws->rind[p] < n;
    return len;
  };
  for (int32_t q = 0; q < d->nflowcands; ++q) {
    const int32_t r = d->flowcands[q];
    const int32_t k = d->rowcommodity[r];
    if (k < 0 || d->rownode[r] >= 0) continue;
    const int32_t N = d->nnodes++;
    d->rownode[r] = N;
    // With a single live commodity there is nothing to match, so each flow row becomes its own
    // node.
    if (d->ncommodities - d->nemptycommodities <= 1) continue;
    // Reference pattern.
    double h = (d->rowflags[r] & MCF_USERHS) ? 1.0 : -1.0;
    if (d->rowflags[r] & MCF_INVERTED) h = -h;
    if (d->commoditysign[k] == -1) h = -h;
    patarcs.clear();
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n || d->colarc[j] < 0) continue;
      const int32_t a = d->colarc[j];
      if (pat[size_t(a)] == 0.0) patarcs.push_back(a);
      // The pattern adds up the oriented signs per arc. In an undirected model the direction
      // carries no meaning, so entries are merely counted.
      pat[size_t(a)] += (undirected || ws->rval[p] * h > 0) ? 1.0 : -1.0;
    }
    // Flow columns of other commodities in the capacity rows of those arcs.
    cols.clear();
    for (int32_t a : patarcs) {
      const int32_t cr = d->arccaprow[a];
      if (cr < 0) continue;
      for (int64_t p = ws->rbeg[cr]; p < ws->rend[cr]; ++p) {
        const int32_t j = ws->rind[p];
        // colmark keeps a column from being collected twice when several capacity rows contain it,
        // and it is cleared again before the next reference row.
        if (j >= n || d->colcommodity[j] < 0 || d->colcommodity[j] == k || d->colmark[j]) continue;
        d->colmark[j] = 1;
        cols.push_back(j);
      }
      work += ws->rend[cr] - ws->rbeg[cr];
    }
    const int32_t reflen = rowlen(r);
    rows.clear();
    bestks.clear();
    for (int32_t j : cols) {
      for (int64_t cp = d->cbeg[j]; cp < d->cbeg[j + 1]; ++cp) {
        const int32_t i = d->crow[cp];
        const int32_t K = d->rowcommodity[i];
        // Each row is weighed once per reference row, and rows that already have a node are out,
        // so a row never changes its node.
        if (rowmark[size_t(i)] || K < 0 || K == k || d->rownode[i] >= 0) continue;
        rowmark[size_t(i)] = 1;
        rows.push_back(i);
        int NK = d->commoditysign[K];
        bool reject = false;
        accarcs.clear();
        int32_t len = 0;
        for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
          const int32_t jj = ws->rind[p];
          if (jj >= n) continue;
          ++len;
          if (d->colarc[jj] < 0) continue;
          const int32_t a = d->colarc[jj];
          const double pv = pat[size_t(a)];
          if (pv == 0.0) continue;
          double W = 1.0;
          if (!undirected) {
            double U = ws->rval[p] > 0 ? 1.0 : -1.0;
            if (d->rowflags[i] & MCF_USELHS) U = -U;
            W = (d->rowflags[i] & MCF_INVERTED) ? -U : U;
            const int V = W * pv > 0 ? 1 : -1;
            // If the sign of commodity K is open, the first shared arc decides it, and every
            // further arc must agree. A candidate agreeing on one arc and opposing on the next is
            // rejected.
            if (NK == 0)
              NK = V;
            else if (V != NK) {
              reject = true;
              break;
            }
          }
          if (acc[size_t(a)] == 0.0) accarcs.push_back(a);
          acc[size_t(a)] += W;
        }
        work += ws->rend[i] - ws->rbeg[i];
        if (!reject && !accarcs.empty()) {
          double s = 0.0;
          for (int32_t a : accarcs) {
            const double x = std::fabs(pat[size_t(a)]), y = std::fabs(acc[size_t(a)]);
            // An arc used equally often by both rows adds 1, one used twice by one row and once by
            // the other adds 0.5.
            if (std::max(x, y) > 0) s += std::min(x, y) / std::max(x, y);
          }
          if (s > 0) {
            // Entries without a counterpart cost a little. With s = 2, row lengths 4 and 5 and 9
            // arcs the value is 2 - (4 + 5 - 4) / 10 = 1.5. More than one shared arc adds 1000, so
            // such rows beat those sharing a single arc.
            double val = s - (len + reflen - 2 * s) / (d->narcs + 1.0);
            if (accarcs.size() > 1) val += 1000;
            val = std::max(val, 1e-6);
            if (bestrow[size_t(K)] < 0) bestks.push_back(K);
            if (bestrow[size_t(K)] < 0 || val > bestval[size_t(K)]) {
              bestrow[size_t(K)] = i;
              bestval[size_t(K)] = val;
              bestneg[size_t(K)] = NK == -1;
            }
          }
        }
        for (int32_t a : accarcs) acc[size_t(a)] = 0.0;
      }
      work += d->cbeg[j + 1] - d->cbeg[j];
    }
    // Only the winners get the node, and their commodity sign is fixed now, which binds later
    // matches of the same commodity in a directed model. bestrow is set back to -1 for the next
    // reference row.
    for (int32_t K : bestks) {
      d->rownode[bestrow[size_t(K)]] = N;
      d->commoditysign[K] = bestneg[size_t(K)] ? -1 : 1;
      bestrow[size_t(K)] = -1;
    }
    for (int32_t i : rows) rowmark[size_t(i)] = 0;
    for (int32_t j : cols) d->colmark[j] = 0;
    for (int32_t a : patarcs) pat[size_t(a)] = 0.0;
    work += int64_t(patarcs.size() + cols.size() + rows.size()) + reflen;
  }
  charge(clock, work + d->nflowcands);
  return 0;
}

// ---- cleanup -------------------------------------------------------------------------
int cut_mcf_cleanup(mcfdetectdata *d, detclock *clock) {
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols, m = d->nrows, K = d->ncommodities;
  if (K <= 0) return 0;
  std::vector<int32_t> nrowsk(size_t(K), 0), narcsk(size_t(K), 0), newk(size_t(K), -1);
  for (int32_t q = 0; q < d->nflowcands; ++q) {
    const int32_t k = d->rowcommodity[d->flowcands[q]];
    if (k >= 0) ++nrowsk[size_t(k)];
  }
  std::vector<int32_t> seen(size_t(K), -1);
  int64_t work = 0;
  for (int32_t a = 0; a < d->narcs; ++a) {
    const int32_t r = d->arccaprow[a];
    if (r < 0) continue;
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n) continue;
      const int32_t k = d->colcommodity[j];
      // seen holds the last arc counted for a commodity, so several columns of one commodity on
      // the same arc count once.
      if (k >= 0 && d->colarc[j] == a && seen[size_t(k)] != a) {
        seen[size_t(k)] = a;
        ++narcsk[size_t(k)];
      }
    }
    work += ws->rend[r] - ws->rbeg[r];
  }
  int32_t u = 0;
  for (int32_t k = 0; k < K; ++k) u = std::max(u, nrowsk[size_t(k)]);
  // A commodity needs at least one arc and half the flow rows of the largest, but never fewer than
  // four: with a largest of 11 the limit is 5, with 6 it is 4.
  const int32_t need = std::max(4, int32_t(std::floor(0.5 * u)));
  int32_t kept = 0;
  for (int32_t k = 0; k < K; ++k)
    if (nrowsk[size_t(k)] >= need && narcsk[size_t(k)] >= 1) {
      newk[size_t(k)] = kept;
      // Moving the sign in place is fine because kept never exceeds k, so no unread entry is
      // overwritten.
      d->commoditysign[kept] = d->commoditysign[k];
      ++kept;
    }
  d->nemptycommodities = 0;
  // Nothing was removed, so the numbers are unchanged and the renumbering can be skipped. Empty
  // commodities cannot be among the kept ones, as they have no rows.
  if (kept == K) {
    charge(clock, work + 2 * int64_t(K));
    return 0;
  }
  d->ncommodities = kept;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = d->colcommodity[j];
    if (k < 0) continue;
    if (newk[size_t(k)] < 0) {
      d->colcommodity[j] = -1;
      d->colarc[j] = -1;
      d->plus[j] = d->minus[j] = 0;
    } else {
      d->colcommodity[j] = newk[size_t(k)];
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t k = d->rowcommodity[i];
    if (k < 0) continue;
    if (newk[size_t(k)] < 0) {
      d->rowcommodity[i] = -1;
      d->rownode[i] = -1;
      d->rowflags[i] &= uint8_t(~(MCF_USELHS | MCF_USERHS | MCF_INVERTED));
    } else {
      d->rowcommodity[i] = newk[size_t(k)];
    }
  }
  // Arcs still used by a column, renumbered in order.
  std::vector<int32_t> newarc(size_t(d->narcs > 0 ? d->narcs : 1), -1);
  std::vector<uint8_t> used(newarc.size(), 0);
  for (int32_t j = 0; j < n; ++j)
    if (d->colarc[j] >= 0) used[size_t(d->colarc[j])] = 1;
  int32_t na = 0;
  for (int32_t a = 0; a < d->narcs; ++a) {
    const int32_t r = d->arccaprow[a];
    if (!used[size_t(a)]) {
      // No column uses the arc any more, so its capacity row must lose the link, or it would point
      // to a number given to another arc.
      if (r >= 0) d->rowarc[r] = -1;
      continue;
    }
    newarc[size_t(a)] = na;
    d->arccaprow[na] = r;
    if (r >= 0) d->rowarc[r] = na;
    ++na;
  }
  for (int32_t a = na; a < d->narcs; ++a) d->arccaprow[a] = -1;
  d->narcs = na;
  for (int32_t j = 0; j < n; ++j)
    if (d->colarc[j] >= 0) d->colarc[j] = newarc[size_t(d->colarc[j])];
  // Nodes still used by a row, renumbered in order.
  std::vector<int32_t> newnode(size_t(d->nnodes > 0 ? d->nnodes : 1), -1);
  for (int32_t i = 0; i < m; ++i)
    if (d->rownode[i] >= 0) newnode[size_t(d->rownode[i])] = 0;
  int32_t nn = 0;
  for (int32_t v = 0; v < d->nnodes; ++v)
    if (newnode[size_t(v)] == 0) newnode[size_t(v)] = nn++;
  for (int32_t i = 0; i < m; ++i)
    if (d->rownode[i] >= 0) d->rownode[i] = newnode[size_t(d->rownode[i])];
  d->nnodes = nn;
  charge(clock, work + 4 * (int64_t(n) + m) + 2 * int64_t(K));
  return 0;
}

// ---- arc ends --------------------------------------------------------------------------
void cut_mcf_column_ends(mcfdetectdata *d, int32_t col, int32_t *source, int32_t *target, detclock *clock) {
  if (d->colsource[col] != -2) {
    *source = d->colsource[col];
    *target = d->coltarget[col];
    return;
  }
  int32_t s = -1, t = -1;
  int64_t p = d->cbeg[col];
  // Flow rows allow a column one plus and one minus, so the scan can stop when both ends are
  // known.
  for (; p < d->cbeg[col + 1] && (s < 0 || t < 0); ++p) {
    const int32_t r = d->crow[p];
    if (d->rownode[r] < 0) continue;
    if (cut_mcf_oriented(d, r, d->cval[p]) > 0)
      s = d->rownode[r];
    else
      t = d->rownode[r];
  }
  charge(clock, p - d->cbeg[col]);
  d->colsource[col] = *source = s;
  d->coltarget[col] = *target = t;
}

namespace {

// Puts the arc at the head of the lists of its two end nodes. The ends must be final by then,
// since the lists are not corrected afterwards, and an arc without ends enters no list.
void link_arc(mcfdetectdata *d, int32_t a) {
  const int32_t s = d->arcsource[a], t = d->arctarget[a];
  if (s >= 0) {
    d->nextoutarc[a] = d->firstoutarc[s];
    d->firstoutarc[s] = a;
  }
  if (t >= 0) {
    d->nextinarc[a] = d->firstinarc[t];
    d->firstinarc[t] = a;
  }
}

// Adds an arc with no capacity row and links it at once. The list heads must have been set up by
// cut_mcf_find_arc_ends before.
int32_t append_arc(mcfdetectdata *d, int32_t s, int32_t t) {
  const int32_t a = d->narcs++;
  d->arcsource[a] = s;
  d->arctarget[a] = t;
  d->arccaprow[a] = -1;
  d->arcinconsistency[a] = 0.0;
  d->nextoutarc[a] = d->nextinarc[a] = -1;
  link_arc(d, a);
  return a;
}

}  // namespace

// Lets the flow columns in an arc's capacity row vote on its source and target. The share of votes
// against the winners is the arc's inconsistency, and *meaninc returns the mean over all arcs.
int cut_mcf_find_arc_ends(mcfdetectdata *d, double *meaninc, detclock *clock) {
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols;
  const bool undirected = d->modeltype == 2;
  *meaninc = 1e75;
  for (int32_t j = 0; j < n; ++j) d->colsource[j] = d->coltarget[j] = -2;
  for (int32_t v = 0; v < d->nnodes; ++v) d->firstoutarc[v] = d->firstinarc[v] = -1;
  d->inconsistency = 0.0;
  std::vector<int32_t> ck(size_t(d->ncommodities > 0 ? d->ncommodities : 1), 0), touchedk, touched;
  std::vector<double> sw(size_t(d->nnodes > 0 ? d->nnodes : 1), 0.0), tw(sw.size(), 0.0);
  std::vector<uint8_t> onlist(sw.size(), 0);
  int64_t work = 0;
  for (int32_t t = 0; t < d->narcs; ++t) {
    d->arcsource[t] = d->arctarget[t] = -1;
    d->nextoutarc[t] = d->nextinarc[t] = -1;
    d->arcinconsistency[t] = 0.0;
    const int32_t r = d->arccaprow[t];
    if (r < 0) continue;
    touchedk.clear();
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n || d->colarc[j] < 0 || d->colcommodity[j] < 0) continue;
      if (ck[size_t(d->colcommodity[j])]++ == 0) touchedk.push_back(d->colcommodity[j]);
    }
    const int32_t q = int32_t(touchedk.size());
    // No flow column is left in the capacity row, so row and arc are separated and the arc stays
    // without ends.
    if (q == 0) {
      d->rowarc[r] = -1;
      d->arccaprow[t] = -1;
      continue;
    }
    double stot = 0, ttot = 0, E = 0;
    touched.clear();
    for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n || d->colarc[j] < 0 || d->colcommodity[j] < 0) continue;
      // Each commodity has one vote in total, split evenly over its columns: with two columns in
      // the row each weighs 0.5. A commodity with many columns thus cannot outvote the others.
      const double w = 1.0 / ck[size_t(d->colcommodity[j])];
      int32_t s = -1, e = -1;
      cut_mcf_column_ends(d, j, &s, &e, clock);
      if (s >= 0) {
        sw[size_t(s)] += w;
        stot += w;
        if (!onlist[size_t(s)]) onlist[size_t(s)] = 1, touched.push_back(s);
      }
      if (e >= 0) {
        tw[size_t(e)] += w;
        ttot += w;
        if (!onlist[size_t(e)]) onlist[size_t(e)] = 1, touched.push_back(e);
      }
      if (s >= 0 || e >= 0) E += w;
    }
    work += 2 * (ws->rend[r] - ws->rbeg[r]) + int64_t(touched.size());
    int32_t src = -1, tgt = -1;
    double srcw = 0, tgtw = 0;
    // In a directed model a node entered more than left can only become the target, any other only
    // the source, so one node never takes both roles.
    if (!undirected) {
      for (int32_t v : touched) {
        if (tw[size_t(v)] > sw[size_t(v)]) {
          if (tgt < 0 || tw[size_t(v)] > tgtw) tgt = v, tgtw = tw[size_t(v)];
        } else {
          if (src < 0 || sw[size_t(v)] > srcw) src = v, srcw = sw[size_t(v)];
        }
      }
    } else {
      // Without directions the two nodes with the highest total weight become the ends. A new
      // leader hands its old place down to the target.
      for (int32_t v : touched) {
        const double tot = sw[size_t(v)] + tw[size_t(v)];
        if (src < 0 || tot > srcw) {
          tgt = src, tgtw = srcw;
          src = v, srcw = tot;
        } else if (tgt < 0 || tot > tgtw) {
          tgt = v, tgtw = tot;
        }
      }
    }
    for (int32_t v : touched) sw[size_t(v)] = tw[size_t(v)] = 0.0, onlist[size_t(v)] = 0;
    for (int32_t k : touchedk) ck[size_t(k)] = 0;
    // This is the share of votes that went to other nodes. With four commodities and 4 votes for
    // sources, a winner with 3 gives 0.25 and keeps the place; a winner with 1 gives 0.75 and the
    // end is dropped below.
    const double is = ((undirected ? E : stot) - srcw) / q;
    const double it = ((undirected ? E : ttot) - tgtw) / q;
    if (is > 0.5) src = -1;
    if (it > 0.5) tgt = -1;
    d->arcsource[t] = src;
    d->arctarget[t] = tgt;
    link_arc(d, t);
    d->arcinconsistency[t] = 0.5 * (is + it);
    d->inconsistency += d->arcinconsistency[t];
    // Stops early once the sum is too high. *meaninc is then still 1e75, which exceeds every
    // globallimit in detect, so detection ends without networks.
    if (d->inconsistency > 0.2 * d->narcs) {
      charge(clock, work);
      return 0;
    }
  }
  *meaninc = d->narcs > 0 && d->ncommodities > 0 ? d->inconsistency / d->narcs : 0.0;
  charge(clock, work + 2 * int64_t(n) + d->nnodes + d->narcs);
  return 0;
}

// ---- arcs without capacity row --------------------------------------------------------
int cut_mcf_add_uncapacitated_arcs(mcfdetectdata *d, detclock *clock) {
  if (d->ncommodities <= 0 || d->nflowcands <= 0 || d->nnodes <= 0) return 0;
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols;
  const bool undirected = d->modeltype == 2;
  std::vector<int32_t> cands(d->flowcands, d->flowcands + d->nflowcands), keys(cands.size());
  for (size_t q = 0; q < cands.size(); ++q) keys[q] = d->rownode[cands[q]];
  util_sort_int_with_int(int64_t(cands.size()), keys.data(), cands.data(), clock);
  // An arc needs columns from about four fifths of the commodities: with 6 the limit is ceil(4.8)
  // = 5. It doubles to 10 for undirected models, where both directions are counted together.
  int32_t g = int32_t(std::ceil(0.8 * d->ncommodities));
  if (undirected) g *= 2;
  std::vector<int32_t> in(size_t(d->nnodes), 0), out(size_t(d->nnodes), 0), nbrs, coll;
  std::vector<uint8_t> isnbr(size_t(d->nnodes), 0);
  std::vector<int32_t> csrc, ctgt;
  int64_t work = 0;
  size_t q = 0;
  while (q < cands.size() && keys[q] < 0) ++q;
  while (q < cands.size()) {
    const int32_t l = keys[q];
    nbrs.clear();
    coll.clear();
    csrc.clear();
    ctgt.clear();
    for (; q < cands.size() && keys[q] == l; ++q) {
      const int32_t r = cands[q];
      for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
        const int32_t j = ws->rind[p];
        if (j >= n || d->colarc[j] >= 0 || d->colcommodity[j] < 0) continue;
        // The column was already counted at its other end without getting an arc. The mark is
        // removed and the column skipped, so one pair of nodes is not tried twice with the same
        // columns.
        if (d->colarc[j] == -2) {
          d->colarc[j] = -1;
          continue;
        }
        int32_t s = -1, t = -1;
        cut_mcf_column_ends(d, j, &s, &t, clock);
        // Turning the pair makes l the target in undirected models, so columns of both directions
        // are added up in the same counter.
        if (undirected && s == l) {
          s = t;
          t = l;
        }
        if (s < 0 || t < 0) continue;
        coll.push_back(j);
        csrc.push_back(s);
        ctgt.push_back(t);
        const int32_t x = s == l ? t : s;
        if (!isnbr[size_t(x)]) isnbr[size_t(x)] = 1, nbrs.push_back(x);
        if (s == l)
          ++out[size_t(t)];
        else
          ++in[size_t(s)];
      }
      work += ws->rend[r] - ws->rbeg[r];
    }
    for (int32_t x : nbrs) {
      if (in[size_t(x)] >= g) {
        const int32_t a = append_arc(d, x, l);
        // Only columns without an arc are assigned, so a column taken by one new arc is not moved
        // to the next.
        for (size_t c = 0; c < coll.size(); ++c)
          if (d->colarc[coll[c]] < 0 && (csrc[c] == x || (undirected && ctgt[c] == x))) d->colarc[coll[c]] = a;
      }
      if (out[size_t(x)] >= g) {
        const int32_t a = append_arc(d, l, x);
        for (size_t c = 0; c < coll.size(); ++c)
          if (d->colarc[coll[c]] < 0 && ctgt[c] == x) d->colarc[coll[c]] = a;
      }
    }
    for (int32_t j : coll)
      if (d->colarc[j] == -1) d->colarc[j] = -2;
    // The counters cover all nodes and are reused, so the touched neighbours are cleared before
    // the next group.
    for (int32_t x : nbrs) in[size_t(x)] = out[size_t(x)] = 0, isnbr[size_t(x)] = 0;
    work += 3 * int64_t(coll.size() + nbrs.size());
  }
  // Marks of columns that were never met at their other end.
  for (int32_t j = 0; j < n; ++j)
    if (d->colarc[j] == -2) d->colarc[j] = -1;
  charge(clock, work + n);
  return 0;
}

// ---- driver ------------------------------------------------------------------------------
namespace {

// Owns the networks kept so far and frees them on every exit, also when an exception passes
// through. to_list sets the entries it hands over to null and empties the list.
struct netlist {
  std::vector<mcfnetwork *> nets;
  ~netlist() {
    for (mcfnetwork *&n : nets) cut_mcf_network_free(&n);
  }
};

// Components of the detected graph and the networks made from them.
int components(vntenv *env, mcfdetectdata *d, double netlimit, netlist *keep, detclock *clock) {
  const int32_t N = d->nnodes;
  if (N <= 0) return 0;
  std::vector<uint8_t> state(size_t(N), 0);  // 0 unvisited, 1 queued, 2 finished
  std::vector<int32_t> stack, cnodes, carcs, nodemap(size_t(N), -1);
  // Smallest node count still worth building. It starts at 4 and rises once four networks are
  // kept.
  int32_t Y = 4;
  int64_t work = 0;
  for (int32_t f = 0; f < N; ++f) {
    if (int st = abort_test(env)) return st;
    if (state[size_t(f)] == 2) continue;
    stack.assign(1, f);
    state[size_t(f)] = 1;
    cnodes.clear();
    carcs.clear();
    while (!stack.empty()) {
      const int32_t v = stack.back();
      stack.pop_back();
      if (state[size_t(v)] == 2) continue;
      state[size_t(v)] = 2;
      cnodes.push_back(v);
      for (int dir = 0; dir < 2; ++dir) {
        for (int32_t a = dir == 0 ? d->firstoutarc[v] : d->firstinarc[v]; a >= 0;
             a = dir == 0 ? d->nextoutarc[a] : d->nextinarc[a]) {
          const int32_t o = dir == 0 ? d->arctarget[a] : d->arcsource[a];
          ++work;
          // An arc to a finished node was collected when that node was visited, so each arc enters
          // carcs once. An arc with one end missing is reachable only from its known end and is
          // taken there.
          if (o >= 0 && state[size_t(o)] == 2) continue;
          carcs.push_back(a);
          if (o >= 0 && state[size_t(o)] == 0) {
            state[size_t(o)] = 1;
            stack.push_back(o);
          }
        }
      }
    }
    charge(clock, work);
    work = 0;
    if (int32_t(cnodes.size()) < Y || carcs.size() < 3) continue;
    mcfnetwork *net = nullptr;
    if (int st = cut_mcf_network_create(&net, d, nodemap.data(), cnodes.data(), int32_t(cnodes.size()), carcs.data(),
                                        int32_t(carcs.size()), clock))
      return st;
    const double nr = d->nrows, nc = d->ncols;
    const double a = double(net->nflowcols) + net->ncapacitatedarcs;
    const double b = double(net->nflowrows) + net->ncapacitatedarcs;
    // Keeps networks whose size is in proportion to the model and whose inconsistency is within
    // netlimit. With 1000 rows, flow rows plus capacitated arcs must lie between 20 and 10000.
    if (!(a <= 10 * nc && 0.02 * nr <= b && b <= 10 * nr && net->inconsistency <= netlimit && net->ncommodities != 0)) {
      cut_mcf_network_free(&net);
      continue;
    }
    size_t pos = 0;
    while (pos < keep->nets.size() && keep->nets[pos]->nnodes >= net->nnodes) ++pos;
    keep->nets.insert(keep->nets.begin() + std::ptrdiff_t(pos), net);
    // The fourth largest sets the bar for later components. With 30, 20, 12 and 9 nodes kept, a
    // new one of 15 moves 12 to fourth place, raises Y to 12 and pushes out the 9.
    if (keep->nets.size() >= 4) Y = std::max(Y, keep->nets[3]->nnodes);
    if (keep->nets.size() > 4) {
      cut_mcf_network_free(&keep->nets.back());
      keep->nets.pop_back();
    }
  }
  return 0;
}

int detect(vntenv *env, const sepworkspace *ws, vntlp *nodelp, int level, netlist *keep) {
  detclock *clock = env ? env_clock(env) : util_detclock_default();
  double netlimit = 0.02, globallimit = 0.2;
  if (level == 1) {
    netlimit = 0.04;
    globallimit = 0.4;
  } else if (level >= 2) {
    netlimit = 0.2;
    globallimit = 2.0;
  }
  // The holder frees the detection data on each return below, so the early exits need no cleanup
  // of their own.
  struct holder {
    mcfdetectdata *d = nullptr;
    ~holder() { cut_mcf_detectdata_free(&d); }
  } h;
  if (!ws || !ws->rbeg || ws->n <= 0 || ws->nmodel <= 0) return 0;
  if (int st = cut_mcf_detectdata_create(env, ws, nodelp, &h.d)) return st;
  mcfdetectdata *d = h.d;
  cut_mcf_find_flow_rows(d, clock);
  // This and the similar exits below return 0: finding no structure is a normal result and leaves
  // keep empty.
  if (d->nflowcands == 0) return 0;
  int giveup = 0;
  cut_mcf_find_commodities(d, &giveup, clock);
  if (int st = abort_test(env)) return st;
  if (giveup) return 0;
  cut_mcf_find_capacity_rows(d, clock);
  if (d->ncapcands == 0) return 0;
  if (int st = abort_test(env)) return st;
  cut_mcf_arcs_from_capacity_rows(d, clock);
  if (int st = abort_test(env)) return st;
  cut_mcf_find_nodes(d, clock);
  if (int st = abort_test(env)) return st;
  // Signs that no match has settled become +1. This agrees with cut_mcf_oriented, where only -1
  // flips.
  for (int32_t k = 0; k < d->ncommodities; ++k)
    if (d->commoditysign[k] == 0) d->commoditysign[k] = 1;
  cut_mcf_cleanup(d, clock);
  double inc = 0;
  cut_mcf_find_arc_ends(d, &inc, clock);
  if (inc > globallimit) return 0;
  cut_mcf_add_uncapacitated_arcs(d, clock);
  if (int st = abort_test(env)) return st;
  return components(env, d, netlimit, keep, clock);
}

// Moves the networks into a new list. Each slot is nulled after the transfer, or the netlist
// destructor would free a network the list now holds. If the list cannot be created, keep still
// owns everything.
int to_list(netlist *keep, mcfnetworklist **out) {
  *out = cut_mcf_list_create();
  if (!*out) return VNTERR_NO_MEMORY;
  for (size_t i = 0; i < keep->nets.size() && i < 4; ++i) {
    (*out)->networks[i] = keep->nets[i];
    keep->nets[i] = nullptr;
    ++(*out)->count;
  }
  keep->nets.clear();
  return 0;
}

}  // namespace

// On success *out is a list, possibly with count 0; on an error it stays null and the networks
// found so far are freed with keep. A failed allocation during detection becomes a status here and
// does not reach the caller as an exception.
int cut_mcf_detect_list(vntenv *env, const sepworkspace *ws, vntlp *nodelp, int level, mcfnetworklist **out) {
  *out = nullptr;
  netlist keep;
  int st = 0;
  try {
    st = detect(env, ws, nodelp, level, &keep);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (st) return st;
  return to_list(&keep, out);
}

// Adds to totals that cut_mcf_detect carries over, so they run on across detections until
// cut_mcf_clear_last_detection resets them. env must not be null.
void cut_mcf_note_separation(vntenv *env, double seconds) {
  env->stats.mcf.sepseconds += seconds;
  ++env->stats.mcf.sepcalls;
}

// Either output may be null. They are filled even if no detection has been recorded, so the return
// value tells whether they mean anything.
bool cut_mcf_last_detection(const vntenv *env, mcfdetectstats *out, uint64_t *ticks) {
  if (out) *out = env->stats.mcf;
  if (ticks) *ticks = env->stats.mcfticks;
  return env->stats.mcfdetected != 0;
}

void cut_mcf_clear_last_detection(vntenv *env) {
  env->stats.mcfdetected = 0;
  env->stats.mcf = mcfdetectstats{};
  env->stats.mcfticks = 0;
}

int cut_mcf_detect(vntenv *env, const sepworkspace *ws, vntlp *nodelp, mipstate *s, int level) {
  mcfnetworklist *list = nullptr;
  detclock *clock = env ? env_clock(env) : nullptr;
  const uint64_t start = clock ? clock->count : 0;
  const double t0 = util_time(env);
  // On an error the statistics of the previous detection stay as they were and nothing is offered
  // to s.
  if (int st = cut_mcf_detect_list(env, ws, nodelp, level, &list)) return st;
  if (env) {
    envstats &e = env->stats;
    mcfdetectstats d{};
    cut_mcf_stats_of(list, &d);
    d.seconds = util_time(env) - t0;
    // The record is replaced as a whole, so the separation totals have to be copied over first or
    // they would drop to zero.
    d.sepseconds = e.mcf.sepseconds;
    d.sepcalls = e.mcf.sepcalls;
    e.mcf = d;
    e.mcfticks = clock->count - start;
    e.mcfdetected = 1;
  }
  mip_state_offer_mcf_networks(s, list);
  return 0;
}
