// MIR and flow-cover separator by row aggregation: from every usable row a
// path of aggregated rows; after each step the aggregated row (with the
// continuous columns that have a defining row substituted, strengthened)
// goes to the generator dispatch, and when no good cut results one
// continuous column strictly between its bounds is eliminated with another
// row.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_gen.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_sepprogress.h"
#include "cuts/cut_ws.h"
#include "vanto/vanto.h"

namespace {

// Stands in for bounds of magnitude CUT_MIR_INF or more when classify measures distances, so an
// unbounded side can't be the nearer one while the other side is finite.
constexpr double k_inf = 1e20;
// Row marks below zero; next_row takes rows with status 0 or more only. Marks of rows in the
// current path (~0 = -1, ~1 = -2) share these numbers, so a status may be compared with these
// names only between paths, after run_path has restored the marks.
constexpr int32_t S_UNUSABLE = -2, S_LONG = -1, S_DEFINING = -3;

bool is_int_type(char c) { return c == 'B' || c == 'I'; }

// A model row holds a column that is not binary.
bool has_nonbinary(const sepworkspace *ws, int32_t i) {
  for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p)
    if (ws->rind[p] < ws->n && ws->ctype[ws->rind[p]] != 'B') return true;
  return false;
}

// State of one separation call. It keeps a reference to the arguments, which must outlive it, and
// agg and work are created and freed by cut_mir_separate, not by a destructor.
struct mirrun {
  mirrun(const cutmirargs &args, int32_t *cuts, int64_t *nz)
      : a(args), ws(args.ws), env(args.env), clock(env_clock(args.env)), added(cuts), addednz(nz) {}
  const cutmirargs &a;
  sepworkspace *ws;
  vntenv *env;
  detclock *clock;
  int32_t N = 0, m = 0;
  int64_t rowlim = 0, meetlim = 0, collim = 0;
  // After classify: 0 for a column at a bound or left out of the search, -2 for an integer column
  // strictly between its bounds, positive for a continuous column that next_row may eliminate. The
  // value -1 occurs only inside classify.
  std::vector<double> dist;     // per extended column
  std::vector<int32_t> defrow;  // per extended column, -1
  std::vector<double> defcoef;
  // From 0 upwards it counts the successful paths the row took part in, which makes next_row
  // prefer fresh rows.
  std::vector<int32_t> status;      // per row
  std::vector<int32_t> npos, nint;  // per row
  std::vector<int64_t> nzstart;     // per row: first nonzero-distance entry
  // The multiplier last tried for a row within one next_row call; 0 means none.
  std::vector<double> qcache;       // per row
  std::vector<int32_t> touched;     // rows with a cached multiplier
  std::vector<int32_t> path;        // rows of the current path
  // Stores row numbers and values but no positions in the rows, so it stays valid when classify
  // reorders the entries.
  std::vector<int64_t> cbeg;        // column-wise index of the rows
  std::vector<int32_t> crow;
  std::vector<double> cval;
  cutrow *agg = nullptr, *work = nullptr;
  int32_t *added;
  int64_t *addednz;
  double epint = 1e-5;
};

int64_t row_len(const sepworkspace *ws, int32_t i) { return ws->rend[i] - ws->rbeg[i]; }

// Counting sort: the counts go one slot to the right, and the prefix sum turns them into starts.
// Column lengths 2, 0, 3 give 0, 2, 2, 5. Within a column the rows end up in ascending order.
void build_columns(mirrun &r) {
  sepworkspace *ws = r.ws;
  r.cbeg.assign(size_t(r.N + 1), 0);
  for (int32_t i = 0; i < r.m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) ++r.cbeg[size_t(ws->rind[p]) + 1];
  for (int32_t j = 0; j < r.N; ++j) r.cbeg[size_t(j) + 1] += r.cbeg[size_t(j)];
  r.crow.resize(size_t(r.cbeg[size_t(r.N)] + 1));
  r.cval.resize(size_t(r.cbeg[size_t(r.N)] + 1));
  std::vector<int64_t> fill(r.cbeg.begin(), r.cbeg.end() - 1);
  for (int32_t i = 0; i < r.m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      int64_t q = fill[size_t(ws->rind[p])]++;
      r.crow[size_t(q)] = i;
      r.cval[size_t(q)] = ws->rval[p];
    }
  detclock_charge(r.clock, uint64_t(3 * ws->nent + 2 * int64_t(r.N) + 1));
}

// Distances and row data (step 2), defining rows (step 3) and the entry
// order of the rows.
void classify(mirrun &r) {
  sepworkspace *ws = r.ws;
  const int32_t n = ws->n, N = r.N;
  r.dist.assign(size_t(N), 0.0);
  for (int32_t j = 0; j < N; ++j) {
    double lb = std::fabs(ws->lb[j]) >= CUT_MIR_INF ? -k_inf : ws->lb[j];
    double ub = std::fabs(ws->ub[j]) >= CUT_MIR_INF ? k_inf : ws->ub[j];
    double x = ws->x[j];
    // Covers columns at a bound and those slightly outside it; their distance stays 0.
    if (x - lb <= 1e-5 || ub - x <= 1e-5) continue;
    if (is_int_type(ws->ctype[j])) {
      r.dist[size_t(j)] = -2.0;
      continue;
    }
    // Distance to the nearer bound: with bounds 0 and 10, x = 7 gives 14 > 10 and so 3.
    r.dist[size_t(j)] = 2.0 * x > lb + ub ? ub - x : x - lb;
  }
  r.status.assign(size_t(r.m), 0);
  r.npos.assign(size_t(r.m), 0);
  r.nint.assign(size_t(r.m), 0);
  for (int32_t i = 0; i < r.m; ++i) {
    int32_t &s = r.status[size_t(i)];
    // Such a row neither starts a path nor joins one. A long row, by contrast, can still start a
    // path but is never added to one.
    if ((i < ws->nmodel && !has_nonbinary(ws, i)) || ws->rgen[i] >= CUT_WS_LOCAL_GENERATION ||
        (ws->sense[i] != 'E' && ws->lb[n + i] > 1e-10))
      s = S_UNUSABLE;
    else if (row_len(ws, i) > r.rowlim)
      s = S_LONG;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      double d = r.dist[size_t(ws->rind[p])];
      if (d > 0) ++r.npos[size_t(i)];
      if (d == -2.0) ++r.nint[size_t(i)];
    }
  }
  r.defrow.assign(size_t(N), -1);
  r.defcoef.assign(size_t(N), 0.0);
  for (int32_t j = 0; j < n; ++j) {
    double &d = r.dist[size_t(j)];
    if (!(d > 0)) continue;
    // The column's upper bound scaled by the value of its mapped column may be closer than its own
    // bounds. With ub 10, mapped value 0.5 and x = 4, s is 1 and replaces the distance 4. Below
    // 1e-5 the column counts as being at a bound.
    int32_t y = ws->binmap ? ws->binmap[j] : -1;
    if (y >= 0) {
      double s = ws->ub[j] * ws->x[y] - ws->x[j];
      if (ws->x[j] > s && d > s) d = s < 1e-5 ? -1.0 : s;
    }
    if (d > 0) {
      int32_t best = -1;
      double bestcoef = 0;
      // Looks for the row with the fewest positive-distance entries, ties going to fewer
      // fractional integer columns. The counts in npos are still those taken above; they are
      // lowered only after this loop.
      for (int64_t q = r.cbeg[size_t(j)]; q < r.cbeg[size_t(j) + 1]; ++q) {
        int32_t i = r.crow[size_t(q)];
        if (row_len(ws, i) > r.meetlim || ws->rgen[i] >= CUT_WS_LOCAL_GENERATION ||
            std::fabs(r.cval[size_t(q)]) <= 1e-13)
          continue;
        int32_t np = r.npos[size_t(i)];
        if (np >= 3) continue;
        if (best < 0 || np < r.npos[size_t(best)] ||
            (np == r.npos[size_t(best)] && r.nint[size_t(i)] < r.nint[size_t(best)])) {
          best = i;
          bestcoef = r.cval[size_t(q)];
        }
      }
      // The one positive entry counted must be this column itself, so substituting it brings in no
      // other continuous column away from its bounds.
      if (best >= 0 && r.npos[size_t(best)] == 1) {
        r.defrow[size_t(j)] = best;
        r.defcoef[size_t(j)] = bestcoef;
        r.status[size_t(best)] = S_DEFINING;
        d = -1.0;
      } else if (best >= 0 && r.npos[size_t(best)] == 2 && r.nint[size_t(best)] <= 1 && ws->sense[best] != 'E' &&
                 row_len(ws, best) <= 3) {
        // Here the two positive entries are the column and the row's own slack. Substitution
        // trades one for the other, which pays only if the slack is closer: coefficient 2,
        // distance 5 and slack distance 4 pass as 4 < 10, and the new distance is 2.
        int32_t last = ws->rind[ws->rend[best] - 1];
        double ds = r.dist[size_t(last)];
        if (last >= n && ds > 0 && ds < d * std::fabs(bestcoef)) {
          r.defrow[size_t(j)] = best;
          r.defcoef[size_t(j)] = bestcoef;
          r.status[size_t(best)] = S_DEFINING;
          d = ds / std::fabs(bestcoef);
        }
      }
    }
    if (r.cbeg[size_t(j) + 1] - r.cbeg[size_t(j)] > r.collim) d = 0.0;
  }
  for (int32_t j = 0; j < N; ++j) {
    double &d = r.dist[size_t(j)];
    // Columns marked -1 no longer count as positive in their rows. Their mark then becomes 0, so
    // the tests for nonzero distance below see only positive values and -2.
    if (d == -1.0)
      for (int64_t q = r.cbeg[size_t(j)]; q < r.cbeg[size_t(j) + 1]; ++q) --r.npos[size_t(r.crow[size_t(q)])];
    if (d < 0 && d != -2.0) d = 0.0;
  }
  // Entry order: zero-distance entries first, then the others, each group in
  // its former order; the slack of an inequality row stays last.
  r.nzstart.assign(size_t(r.m), -1);
  std::vector<int32_t> ti;
  std::vector<double> tv;
  for (int32_t i = 0; i < r.m; ++i) {
    // The slack is kept out of the sort but remains inside the range from nzstart to rend, so
    // next_row still weighs it.
    int64_t b = ws->rbeg[i], e = ws->rend[i];
    int64_t end = (e > b && ws->rind[e - 1] >= n) ? e - 1 : e;
    ti.clear();
    tv.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (int64_t p = b; p < end; ++p)
        if ((r.dist[size_t(ws->rind[p])] != 0.0) == (pass == 1)) {
          // Distances 0, 3, 0, -2 reorder the entries as first, third, second, fourth, and nzstart
          // becomes b + 2.
          if (pass == 1 && r.nzstart[size_t(i)] < 0) r.nzstart[size_t(i)] = b + int64_t(ti.size());
          ti.push_back(ws->rind[p]);
          tv.push_back(ws->rval[p]);
        }
    if (r.nzstart[size_t(i)] < 0) r.nzstart[size_t(i)] = end;
    for (size_t k = 0; k < ti.size(); ++k) {
      ws->rind[b + int64_t(k)] = ti[k];
      ws->rval[b + int64_t(k)] = tv[k];
    }
  }
  detclock_charge(r.clock, uint64_t(6 * ws->nent + 4 * int64_t(N) + 3 * int64_t(r.m) + 1));
}

// Picks the generators and the tolerance for one step. In mode 0 it reads the generation of
// r.work, so working_row has to run first.
uint32_t generator_bits(const mirrun &r, bool changed, double *tol) {
  const int mode = r.a.mode;
  const bool extra = r.a.cut_generators >= 2;
  uint32_t bits = 0;
  if (mode != 0) {
    if (mode & 1) bits |= 1u << 6;
    if (mode & 2) bits |= extra ? ((1u << 3) | (1u << 5)) : (1u << 3);
    *tol = CUT_KIT_TOL_FINE;
  } else {
    bits = (1u << 6) | (1u << 3) | (extra ? (1u << 5) : 0u);
    *tol = cut_row_generation(r.work) > 0 ? CUT_KIT_TOL_DEFAULT : CUT_KIT_TOL_FINE;
  }
  if (extra && changed) bits |= (1u << 0) | (1u << 1);
  return bits;
}

// Working row of one step: the aggregated row with the continuous columns
// that have a defining row substituted, strengthened, and the bounds it
// implies propagated.
int working_row(mirrun &r, int32_t steps, bool *changed) {
  // Each step starts from a new copy, so substitutions and strengthening never feed back into the
  // aggregated row.
  cut_row_copy(r.work, r.agg, r.clock);
  // A defining row runs with zero steps. Substituting its column would add -1 times the row to
  // itself and leave nothing.
  if (steps < 1) return 0;
  sepworkspace *ws = r.ws;
  for (int32_t k = 0; k < cut_row_length(r.agg); ++k) {
    int32_t j = cut_row_indices(r.agg)[k];
    int32_t d = r.defrow[size_t(j)];
    if (d < 0) continue;
    // Cancels the column: coefficient 6 against a defining coefficient 2 adds the row -3 times.
    // The loop walks agg while work changes, so the indices it reads stay put.
    cut_row_add_ws_row(r.work, ws, d, r.clock, -cut_row_values(r.agg)[k] / r.defcoef[size_t(j)]);
    *changed = true;
  }
  cut_row_strengthen(r.env, r.work, ws, 3);
  if (r.a.lock) {
    thr_lock_scope hold(r.a.lock);
    return cut_row_propagate(r.env, r.work, ws, r.epint, r.a.outlb, r.a.outub, nullptr, nullptr);
  }
  return cut_row_propagate(r.env, r.work, ws, r.epint, r.a.outlb, r.a.outub, nullptr, nullptr);
}

// The next row of the path and its multiplier (-1 when none).
int32_t next_row(mirrun &r, double *mult) {
  // Works in two passes: rows whose single positive entry is the column to eliminate, then rows
  // with several, which must beat the first pass's choice on the change in weighted distance.
  sepworkspace *ws = r.ws;
  const cutrow *g = r.agg;
  const int32_t len = cut_row_length(g);
  int32_t choice = -1;
  double key = 1e75, q1 = 0;
  double bestscore = 1e75;
  for (int32_t k = 0; k < len; ++k) {
    int32_t j = cut_row_indices(g)[k];
    double d = r.dist[size_t(j)], b = cut_row_values(g)[k];
    if (!(d > 0)) continue;
    for (int64_t q = r.cbeg[size_t(j)]; q < r.cbeg[size_t(j) + 1]; ++q) {
      int32_t i = r.crow[size_t(q)];
      double c = r.cval[size_t(q)];
      if (r.status[size_t(i)] < 0 || r.npos[size_t(i)] != 1 || std::fabs(c) <= 1e-13 || row_len(ws, i) > r.meetlim)
        continue;
      double mu = -b / c;
      if (!cut_mir_multiplier_ok(mu, true)) continue;
      // One earlier success weighs as much as ten fractional integer columns: status 1 with 2 of
      // them scores 12 and loses to an unused row with 11.
      double score = double(r.nint[size_t(i)]) + 10.0 * r.status[size_t(i)];
      if (score < bestscore) {
        bestscore = score;
        choice = i;
        q1 = mu;
        // The column's coefficient drops from b to 0, which changes the weighted sum by this
        // amount; it is the mark the second pass has to undercut.
        key = -d * std::fabs(b);
      }
    }
  }
  *mult = q1;
  // Rows with several positive-distance entries: the change of the weighted
  // distance sum decides.
  r.touched.clear();
  cutrow *gm = const_cast<cutrow *>(g);
  for (int32_t k = 0; k < len; ++k) {
    int32_t j = cut_row_indices(g)[k];
    double d = r.dist[size_t(j)], b = cut_row_values(g)[k];
    if (!(d > 0)) continue;
    for (int64_t q = r.cbeg[size_t(j)]; q < r.cbeg[size_t(j) + 1]; ++q) {
      int32_t i = r.crow[size_t(q)];
      double c = r.cval[size_t(q)];
      if (r.status[size_t(i)] < 0 || r.npos[size_t(i)] == 1 || std::fabs(c) <= 1e-13 || row_len(ws, i) > r.meetlim)
        continue;
      double mu = -b / c;
      if (!cut_mir_multiplier_ok(mu, false)) continue;
      double &cached = r.qcache[size_t(i)];
      // A row met again through another column with the same multiplier would give the same sum:
      // coefficients 2 and 4 against 1 and 2 both yield -2.
      if (cached != 0.0 && std::fabs(cached - mu) <= 1e-10) continue;
      if (cached == 0.0) r.touched.push_back(i);
      cached = mu;
      double sum = 1e-6 * r.status[size_t(i)];
      for (int64_t p = r.nzstart[size_t(i)]; p < ws->rend[i]; ++p) {
        int32_t col = ws->rind[p];
        double di = r.dist[size_t(col)];
        double bi = cut_row_coef(gm, col, r.clock);
        // Distance 3 with a coefficient going from 2 to 0 adds -6. Integer columns carry -2, so a
        // growing coefficient on them lowers the sum and favours the row.
        sum += di * (std::fabs(mu * ws->rval[p] + bi) - std::fabs(bi));
      }
      detclock_charge(r.clock, uint64_t(3 * (ws->rend[i] - r.nzstart[size_t(i)]) + 1));
      if (sum < key) {
        key = sum;
        choice = i;
        *mult = mu;
      }
    }
  }
  // The aggregated row changes before the next call, so a multiplier left here could wrongly
  // suppress a row then.
  for (int32_t i : r.touched) r.qcache[size_t(i)] = 0.0;
  return choice;
}

// One path from the aggregated row (step 5). *stop: a budget was reached.
int run_path(mirrun &r, int32_t steps, int32_t maxcuts, int64_t maxnz) {
  bool changed = false, success = false;
  int st = 0;
  for (int32_t k = 0;;) {
    st = working_row(r, steps, &changed);
    if (st) break;
    double tol = 0;
    uint32_t bits = generator_bits(r, changed, &tol);
    int g = -1;
    double aux = 0, v = 0;
    // Success is judged by the nonzeros this step alone adds.
    int64_t nz0 = *r.addednz;
    st = cut_kit_best_cut_to_part(r.env, r.a.state, r.ws, r.a.part, r.work, 0, 0.5, tol, r.ws->x, r.ws->lb, r.ws->ub,
                                  r.ws->dj, r.ws->cstat, bits, CUT_KIT_TYPE_BY_GENERATOR, &g, &aux, &v, r.added,
                                  r.addednz);
    if (st) break;
    if (cut_mir_path_success(v, *r.addednz - nz0)) {
      success = true;
      break;
    }
    // With steps = 3 the generators run at most three times and two rows are added; with 0 they
    // run once on the start row.
    if (++k >= steps || *r.added >= maxcuts || *r.addednz >= maxnz) break;
    double mu = 0;
    int32_t i = next_row(r, &mu);
    if (i < 0) break;
    r.path.push_back(i);
    // The complement is negative for any status from 0 up, which keeps the row from being chosen
    // twice in one path.
    r.status[size_t(i)] = ~r.status[size_t(i)];
    cut_row_add_ws_row(r.agg, r.ws, i, r.clock, mu);
    changed = true;
  }
  // Every row of the path was marked ~S from a status S >= 0.
  for (int32_t i : r.path) {
    // Errors leave the loop by break, so the marks are undone on failure too. Status 1 is held as
    // -2, returns to 1, and becomes 2 after a success.
    int32_t &s = r.status[size_t(i)];
    s = ~s;
    if (success) ++s;
  }
  r.path.clear();
  return st;
}

}  // namespace

bool cut_mir_has_start_rows(const sepworkspace *ws) {
  for (int32_t i = 0; i < ws->nmodel; ++i)
    if (has_nonbinary(ws, i)) return true;
  return false;
}

int cut_mir_separate(const cutmirargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = a.ws;
  if (maxcuts < 1 || maxnz < 1 || !ws || !cut_mir_has_start_rows(ws)) return 0;
  mirrun r(a, added, addednz);
  r.N = ws->next;
  r.m = ws->m;
  r.epint = param_get_dblval(a.env, VNT_PARAM_EPINT);
  // The limits grow with the square root of the model size: 800 columns give t = 30, hence 300
  // entries for a start row that may also join paths and 3000 for a row to be considered at all in
  // elimination.
  const int64_t t = int64_t(std::floor(std::sqrt(double(ws->n) + 100.0)));
  r.rowlim = 10 * t;
  r.meetlim = 100 * t;
  r.collim = 10 * int64_t(std::floor(std::sqrt(double(ws->nmodel) + 100.0)));
  // classify needs the column index to find defining rows and to adjust the counts.
  build_columns(r);
  classify(r);
  r.qcache.assign(size_t(r.m), 0.0);
  int st = cut_row_create(&r.agg, ws->n, ws->m, r.clock);
  if (!st) st = cut_row_create(&r.work, ws->n, ws->m, r.clock);
  const char *what = (a.mode == 0 || (a.mode & 1)) ? "flow covers" : "MIR cuts";
  // One walk over the rows that stops at the budgets.
  for (int32_t o = 0; o < r.m && !st && *added < maxcuts && *addednz < maxnz; ++o) {
    int32_t s0 = r.status[size_t(o)];
    if (s0 == S_UNUSABLE) continue;
    st = env_abort_to_mip_status(env_check_abort(a.env));
    if (!st) st = cut_progress_step(a.progress, o, r.m, what);
    if (st) break;
    const int32_t steps = s0 == S_DEFINING ? 0 : a.aggcutlim;
    const char sense = ws->sense[o];
    // A 'G' row is negated, and equality and range rows are tried in both directions.
    const double mults[2] = {sense == 'G' ? -1.0 : 1.0, -1.0};
    const int nm = (sense == 'E' || sense == 'R') ? 2 : 1;
    for (int t2 = 0; t2 < nm && !st && *added < maxcuts && *addednz < maxnz; ++t2) {
      cut_row_clear(r.agg, r.clock);
      cut_row_add_ws_row(r.agg, ws, o, r.clock, mults[t2]);
      if (cut_row_length(r.agg) < 2) continue;
      // Marks the start row so that next_row can't add it to itself. run_path restores it, so the
      // second direction marks it afresh.
      if (r.status[size_t(o)] >= 0) {
        r.status[size_t(o)] = ~r.status[size_t(o)];
        r.path.push_back(o);
      }
      st = run_path(r, steps, maxcuts, maxnz);
    }
  }
  cut_row_free(&r.agg);
  cut_row_free(&r.work);
  return st;
}
