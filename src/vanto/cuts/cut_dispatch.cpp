// Generator dispatch: the generator table, tolerance resolution, rating of
// candidates in the workspace's two cut rows, and storing into pool parts.
#include "cuts/cut_dispatch.h"

#include <utility>

#include "base/env.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_gen.h"
#include "cuts/cut_gubcover.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"

namespace {

// Picks the branch of cut_kit_resolve_tolerance that turns the caller's tolerance into a
// generator's own limits.
enum tol_kind { TOL_COVER, TOL_MIR, TOL_FLOW };

// One argument bundle lets generators with different parameter lists share a single function
// pointer type. Each adapter forwards just the fields its generator takes: dj goes to the knapsack
// and local covers, cstat to Gomory, ratio to c-MIR and strong CG. The pointers are borrowed for
// the duration of one call.
struct genargs {
  sepworkspace *ws;
  cutrow *base;
  const double *x;
  const double *dj;
  const int32_t *cstat;
  double ratio;
  cutrow *out;
  double *aux;
  double *viol;
  detclock *clock;
};

using genfn = int (*)(const genargs &, double minfrac, double tol);

int gen_gubcover(const genargs &g, double, double tol) {
  // A workspace without cover data gives a null clique view, which is handed on; the generator is
  // still called.
  const mipcliqueview *v = g.ws->cover ? g.ws->cover->cliques : nullptr;
  return cut_gen_gub_cover(g.ws, v, g.base, g.x, tol, g.out, g.viol, g.clock);
}

int gen_knapcover(const genargs &g, double, double tol) {
  return cut_gen_knapsack_cover(g.ws, g.base, g.x, g.dj, tol, g.out, g.viol, g.clock);
}

int gen_localcover(const genargs &g, double, double tol) {
  return cut_gen_local_cover(g.ws, g.base, g.x, g.dj, tol, g.out, g.viol, g.clock);
}

// This is the one adapter that forwards aux. With the other generators aux keeps the 0 that call()
// gave it.
int gen_cmir(const genargs &g, double minfrac, double tol) {
  return cut_gen_cmir(g.ws, g.base, g.x, g.out, g.aux, g.viol, g.ratio, minfrac, tol, g.clock);
}

int gen_gomory(const genargs &g, double minfrac, double tol) {
  return cut_gen_gomory(g.ws, g.base, g.x, g.cstat, g.out, g.viol, minfrac, tol, g.clock);
}

int gen_strongcg(const genargs &g, double minfrac, double tol) {
  return cut_gen_strongcg(g.ws, g.base, g.x, g.out, g.viol, g.ratio, minfrac, tol, g.clock);
}

int gen_flowcover(const genargs &g, double, double tol) {
  return cut_gen_flowcover(g.ws, g.base, g.x, g.out, g.viol, tol, g.clock);
}

struct generatordef {
  int bit;
  genfn fn;
  int type;
  tol_kind tol;
};

// Lookups go by array position, so an entry's place must equal its bit number. The order is also
// the order of execution within a pass, which decides ties in the rating and which cut the
// first-cut variant takes. Types are not unique: bits 3 and 5 both store 5, so a stored type does
// not identify its generator.
const generatordef k_cut_generators[CUT_KIT_NUM_GENERATORS] = {
    {0, gen_gubcover, 1, TOL_COVER},     // GUB cover
    {1, gen_knapcover, 0, TOL_COVER},    // knapsack cover
    {2, gen_localcover, 11, TOL_COVER},  // local cover
    {3, gen_cmir, 5, TOL_MIR},           // c-MIR
    {4, gen_gomory, 4, TOL_MIR},         // Gomory mixed-integer
    {5, gen_strongcg, 5, TOL_MIR},       // strong Chvatal-Gomory
    {6, gen_flowcover, 2, TOL_FLOW},     // lifted flow cover
};

// A type of 24 with bit 2 becomes 11, the local cover's type; a different code is passed through
// whatever the bit.
int resolve_type(int type, int bit) { return type == CUT_KIT_TYPE_BY_GENERATOR ? cut_kit_generator_type(bit) : type; }

// Indexes the table with bit directly, so callers must have checked its range.
int call(sepworkspace *ws, cutrow *base, const double *x, const double *dj, const int32_t *cstat, double ratio,
         double t, int bit, cutrow *out, double *aux, double *viol, detclock *clock) {
  // a and v start at 0 so that a generator that returns without writing them reads as "no cut",
  // since the callers in this kit accept a candidate only when its violation is above 0.
  double minfrac = 0, tol = 0, a = 0, v = 0;
  cut_kit_resolve_tolerance(bit, t, &minfrac, &tol);
  genargs g{ws, base, x, dj, cstat, ratio, out, &a, &v, clock};
  int st = k_cut_generators[bit].fn(g, minfrac, tol);
  if (aux) *aux = a;
  if (viol) *viol = v;
  return st;
}

// Runs the selected generators pass by pass; visit(bit, row, viol) returns
// false to end the dispatch. The base row is restored on every exit.
template <class Visit>
int each_candidate(sepworkspace *ws, cutrow *base, int passes, const double *x, const double *dj, const int32_t *cstat,
                   double ratio, double t, uint32_t bits, double *aux, detclock *clock, Visit visit) {
  // Pass 0 uses the row as given and later passes use its negation, because each pass undoes its
  // own scaling. So passes = 0 tries the row alone and passes = 1 tries both signs.
  for (int pass = 0; pass <= passes; ++pass) {
    detclock_charge(clock, 8);
    if (pass > 0) cut_row_scale(base, clock, -1.0);
    bool stop = false;
    int st = 0;
    for (int bit = 0; bit < CUT_KIT_NUM_GENERATORS && !stop; ++bit) {
      if (!(bits & (1u << bit))) continue;
      double a = 0, v = 0;
      // ws->A is read afresh for each call. A visitor may therefore swap ws->A and ws->B to keep a
      // candidate, and the next generator writes into the other row.
      st = call(ws, base, x, dj, cstat, ratio, t, bit, ws->A, &a, &v, clock);
      // Leaves just the inner loop, so the negation below is still undone before the status is
      // returned.
      if (st) break;
      // Overwritten by each generator that succeeds, so the caller ends up with the value of the
      // last one that ran.
      if (aux) *aux = a;
      stop = !visit(bit, v, a);
    }
    // Must come before the tests of st and stop; otherwise an error or an early end would hand the
    // caller a negated base row.
    if (pass > 0) cut_row_scale(base, clock, -1.0);
    if (st) return st;
    if (stop) break;
  }
  return 0;
}

}  // namespace

int cut_kit_generator_type(int bit) {
  // The -1 also covers the "no generator" index that cut_kit_run_generators reports when nothing
  // was found.
  return bit >= 0 && bit < CUT_KIT_NUM_GENERATORS ? k_cut_generators[bit].type : -1;
}

void cut_kit_resolve_tolerance(int bit, double t, double *minfrac, double *tol) {
  *minfrac = 0.0;
  *tol = t;
  if (bit < 0 || bit >= CUT_KIT_NUM_GENERATORS) return;
  // The sentinels are matched by exact equality, and another t is used as the tolerance itself.
  // For bit 3, t = 1e101 gives minfrac 0.001 and tol -9.999999999999999e-6, while t = 0.02 gives
  // minfrac 0.05 and tol 0.02.
  switch (k_cut_generators[bit].tol) {
    case TOL_COVER:
      if (t == CUT_KIT_TOL_DEFAULT) *tol = 0.1;
      if (t == CUT_KIT_TOL_FINE) *tol = 0.010000000000000002;
      break;
    case TOL_MIR:
      *minfrac = t == CUT_KIT_TOL_FINE ? 0.001 : 0.05;
      if (t == CUT_KIT_TOL_DEFAULT) *tol = -0.001;
      if (t == CUT_KIT_TOL_FINE) *tol = -9.999999999999999e-6;
      break;
    // Same default tolerances as the MIR group, but minfrac stays 0.
    case TOL_FLOW:
      if (t == CUT_KIT_TOL_DEFAULT) *tol = -0.001;
      if (t == CUT_KIT_TOL_FINE) *tol = -9.999999999999999e-6;
      break;
  }
}

double cut_row_rating(const cutrow *row, const double *x, const double *lb, const double *ub, double *viol,
                      double *largest, double *norm, detclock *clock) {
  // Locals take the results of cut_rate so that callers may pass null for the outputs they do not
  // need.
  double v = 0, l = 0, nm = 0;
  double r = cut_rate(cut_row_length(row), 'L', cut_row_indices(row), cut_row_values(row), x, lb, ub, cut_row_rhs(row),
                      &v, &l, &nm, clock);
  if (viol) *viol = v;
  if (largest) *largest = l;
  if (norm) *norm = nm;
  return r;
}

// Keeps the best candidate by double buffering: generators write into ws->A, and a new winner is
// swapped into ws->B. The returned best points into the workspace, so it must be used or copied
// before the next run overwrites it. The outputs are set even when the status is nonzero, so check
// the status first.
int cut_kit_run_generators(vntenv *env, mipstate *, sepworkspace *ws, cutrow *base, int passes, const double *x,
                           double ratio, double t, const double *lb, const double *ub, const double *dj,
                           const int32_t *cstat, uint32_t bits, cutrow **best, int *bestgen, double *aux,
                           double *bestviol) {
  detclock *clock = env_clock(env);
  double rstar = 0.0, vstar = 0.0, u = 0.0;
  int gstar = -1;
  bool found = false;
  int st = each_candidate(ws, base, passes, x, dj, cstat, ratio, t, bits, nullptr, clock,
                          [&](int bit, double v, double a) {
                            // aux reports the first nonzero value seen until a winner brings its
                            // own nonzero value. If the generators give 0, 2 and 3 and the third
                            // is the new best, the result is 3; if that winner gives 0 instead,
                            // the 2 stays.
                            if (u == 0.0) u = a;
                            if (v > 0.0) {
                              double r = cut_row_rating(ws->A, x, lb, ub, nullptr, nullptr, nullptr, clock);
                              // The strict comparison keeps the earlier candidate on a tie, and
                              // with rstar starting at 0 a candidate rated 0 or less is never
                              // chosen.
                              if (r > rstar) {
                                rstar = r;
                                vstar = v;
                                gstar = bit;
                                found = true;
                                // Exchanges the pointers without copying the rows. The former best
                                // becomes the scratch row for the next generator, so a pointer to
                                // ws->A or ws->B taken before the run may name the other row
                                // afterwards.
                                std::swap(ws->A, ws->B);
                                if (a != 0.0) u = a;
                              }
                            }
                            return true;
                          });
  if (best) *best = found ? ws->B : nullptr;
  if (bestgen) *bestgen = gstar;
  if (aux) *aux = u;
  if (bestviol) *bestviol = vstar;
  return st;
}

int cut_kit_best_cut(vntenv *env, mipstate *ms, sepworkspace *ws, cutrow *base, int passes, const double *x,
                     double ratio, double t, const double *lb, const double *ub, const double *dj, const int32_t *cstat,
                     uint32_t bits, cutrow *dst, int *bestgen, double *aux, double *bestviol) {
  detclock *clock = env_clock(env);
  // Clearing first leaves dst empty when no candidate wins.
  cut_row_clear(dst, clock);
  cutrow *best = nullptr;
  double v = 0;
  int st = cut_kit_run_generators(env, ms, ws, base, passes, x, ratio, t, lb, ub, dj, cstat, bits, &best, bestgen, aux,
                                  &v);
  if (bestviol) *bestviol = v;
  if (v > 0.0 && best) cut_row_copy(dst, best, clock);
  return st;
}

int cut_kit_call_generator(vntenv *env, mipstate *, sepworkspace *ws, cutrow *base, const double *x, const double *dj,
                           double ratio, double t, const int32_t *cstat, int bit, cutrow *out, double *aux,
                           double *viol) {
  detclock *clock = env_clock(env);
  // Set before the range check, so an unknown bit returns status 0 with zero aux and violation;
  // out is then left untouched.
  if (aux) *aux = 0;
  if (viol) *viol = 0;
  if (bit < 0 || bit >= CUT_KIT_NUM_GENERATORS) return 0;
  cut_row_clear(out, clock);
  return call(ws, base, x, dj, cstat, ratio, t, bit, out, aux, viol, clock);
}

namespace {
// Fields of a row after it was handed to a part (the map was reset before,
// since the part normalises the arrays in place).
void emptied(cutrow *row) {
  // Resets the scalar fields alone. The index and value arrays stay attached to the row, and their
  // old entries no longer count once len is 0.
  row->len = 0;
  row->rhs = 0;
  row->generation = 0;
  row->tag = 0;
}
}  // namespace

int cut_row_add_to_part(cutrow *row, cutpoolpart *part, int type, int *added, int32_t *pos, detclock *clock) {
  cut_row_reset_map(row, clock);
  // Starts as "not stored" so that a failure before the part writes the flag is not reported as an
  // added cut.
  int notstored = 1;
  int st = cut_pool_part_add(part, type, row->generation, row->len, 'L', row->rhs, row->index, row->value, &notstored,
                             pos, clock);
  if (added) *added = st == 0 && !notstored;
  // Happens on failure and refusal too, so the cut cannot be read from the row after this call.
  emptied(row);
  return st;
}

int cut_row_add_to_pool(cutrow *row, cutpool *pool, int32_t thread, int type, int *added, int32_t *pos,
                        detclock *clock) {
  cut_row_reset_map(row, clock);
  int notstored = 1;
  int st = cut_pool_add(pool, thread, type, row->generation, row->len, 'L', row->rhs, row->index, row->value,
                        &notstored, pos, clock);
  if (added) *added = st == 0 && !notstored;
  emptied(row);
  return st;
}

// Consumes the row: it is rewritten by the two steps below and empty on return. A cut the part
// declines is not an error; the status is 0 and the counters stay as they were.
int cut_kit_store_cut(vntenv *env, sepworkspace *ws, cutpoolpart *part, cutrow *row, int type, int32_t *count,
                      int64_t *nz) {
  detclock *clock = env_clock(env);
  cut_row_eliminate_slacks(row, ws, clock);
  cut_row_strengthen(env, row, ws, 3);
  // Read after slack elimination and strengthening, which may change the length, and before the
  // add, which resets it to 0.
  int32_t len = row->len;
  int added = 0;
  int st = cut_row_add_to_part(row, part, type, &added, nullptr, clock);
  if (st == 0 && added) {
    // The counters accumulate over calls, so the caller sets their starting values.
    if (count) *count += 1;
    if (nz) *nz += len;
  }
  return st;
}

int cut_kit_best_cut_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                             double ratio, double t, const double *x, const double *lb, const double *ub,
                             const double *dj, const int32_t *cstat, uint32_t bits, int type, int *bestgen, double *aux,
                             double *bestviol, int32_t *count, int64_t *nz) {
  cutrow *best = nullptr;
  int g = -1;
  double v = 0;
  int st = cut_kit_run_generators(env, ms, ws, base, passes, x, ratio, t, lb, ub, dj, cstat, bits, &best, &g, aux, &v);
  if (bestgen) *bestgen = g;
  if (bestviol) *bestviol = v;
  // Without a winner g is still -1, and returning here keeps it from reaching resolve_type.
  if (st || !(v > 0.0) || !best) return st;
  return cut_kit_store_cut(env, ws, part, best, resolve_type(type, g), count, nz);
}

int cut_kit_one_generator_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base,
                                  const double *x, double ratio, double t, const double *dj, const int32_t *cstat,
                                  int bit, int type, double *aux, double *viol, int32_t *count, int64_t *nz) {
  double v = 0;
  int st = cut_kit_call_generator(env, ms, ws, base, x, dj, ratio, t, cstat, bit, ws->A, aux, &v);
  if (viol) *viol = v;
  if (st || !(v > 0.0)) return st;
  return cut_kit_store_cut(env, ws, part, ws->A, resolve_type(type, bit), count, nz);
}

namespace {

int to_part(vntenv *env, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes, double ratio, double t,
            const double *x, const double *dj, const int32_t *cstat, uint32_t bits, int type, bool first, int *outbits,
            double *aux, double *maxviol, int32_t *count, int64_t *nz) {
  detclock *clock = env_clock(env);
  // The two variants report differently: a generator index, where -1 means none, or a bit mask,
  // where 0 means none.
  int produced = first ? -1 : 0;
  double vmax = 0.0;
  // Kept outside the visitor because its return value can only say stop or go on; a store error
  // would otherwise be lost.
  int storest = 0;
  int st = each_candidate(ws, base, passes, x, dj, cstat, ratio, t, bits, aux, clock, [&](int bit, double v, double) {
    if (!(v > 0.0)) return true;
    // Counts each violated candidate, including those the part later declines.
    if (v > vmax) vmax = v;
    storest = cut_kit_store_cut(env, ws, part, ws->A, resolve_type(type, bit), count, nz);
    // Ends at the first violated candidate, whether or not the part accepted it.
    if (first) {
      produced = bit;
      return false;
    }
    // Both signs of the base row set the same bit. If bits 3 and 6 produce cuts, the mask is 8 +
    // 64 = 72.
    produced |= 1 << bit;
    return storest == 0;
  });
  if (outbits) *outbits = produced;
  if (maxviol) *maxviol = vmax;
  // At most one of the two is nonzero, since a store error ends the dispatch before another
  // generator runs.
  return st ? st : storest;
}

}  // namespace

int cut_kit_first_cut_to_part(vntenv *env, mipstate *, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                              double ratio, double t, const double *x, const double *dj, const int32_t *cstat,
                              uint32_t bits, int type, int *outbits, double *aux, double *maxviol, int32_t *count,
                              int64_t *nz) {
  // The lowest bit wins within a pass, but the row as given is tried completely before its
  // negation. With bits 1 and 4 selected, a cut from bit 4 on the given row is taken even if bit 1
  // would succeed on the negated one.
  return to_part(env, ws, part, base, passes, ratio, t, x, dj, cstat, bits, type, true, outbits, aux, maxviol, count,
                 nz);
}

int cut_kit_all_cuts_to_part(vntenv *env, mipstate *, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                             double ratio, double t, const double *x, const double *dj, const int32_t *cstat,
                             uint32_t bits, int type, int *outbits, double *aux, double *maxviol, int32_t *count,
                             int64_t *nz) {
  return to_part(env, ws, part, base, passes, ratio, t, x, dj, cstat, bits, type, false, outbits, aux, maxviol, count,
                 nz);
}
