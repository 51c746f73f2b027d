// Indicator constraints z = on -> a·x (sense) r of the general-constraint
// table as a constraint kind of the propagation engine. The columns of the
// linear part are watched: a change of their bounds wakes the constraint,
// which then fixes z when the linear part cannot hold (if-part) or must hold
// (only-if part), and propagates the linear part, or its failure, over the
// bounds once z is fixed. The indicator column itself is not watched (every
// constraint is queued when a run starts).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "mippre/mippre_propagate.h"

namespace {

constexpr int32_t PROP_KIND_INDICATOR = 6;

// The entry of one constraint: header, the record (read, not owned), whether
// the linear part names a column twice, whether the constraint takes no
// part (no indicator column, or a column outside the state), and one watch
// entry per term of the linear part (none for an inert constraint).
struct indpropcons {
  propcons h;
  const indconstr *record;
  int32_t count;
  int32_t repeats;
  int32_t inert;
  propquadentry *entries() { return reinterpret_cast<propquadentry *>(this + 1); }
};

int ind_prop_attach(propcons *c, propstate *st, detclock *clk) {
  indpropcons *e = reinterpret_cast<indpropcons *>(c);
  return mippre_prop_watch_entries(st, e->count, e->entries(), clk);
}

// The indicator column is a binary: its bounds are clipped to [0, 1].
int ind_prop_init(propcons *c, propstate *st, detclock *) {
  const indpropcons *e = reinterpret_cast<const indpropcons *>(c);
  if (e->inert) return 0;
  const int32_t z = ind_column(e->record);
  if (st->lb[z] < 0.0) mippre_prop_tighten_lb(st, z, 0.0);
  if (st->ub[z] > 1.0) mippre_prop_tighten_ub(st, z, 1.0);
  return 0;
}

// The linear part with sense s ('L' or 'G') over the working bounds. A
// linear part that names a column twice is left alone: the rule reads one
// coefficient per column.
int propagate_linear(indpropcons *e, propstate *st, char s, detclock *clk) {
  if (e->repeats) return 0;
  const gclincon &lin = e->record->lin;
  return mippre_prop_quadratic_core(st, e->count, e->entries(), s, lin.count, lin.ind, lin.val, lin.rhs, 0, nullptr,
                                    nullptr, nullptr, st->lb, st->ub, clk);
}

int ind_propagate(propcons *c, propstate *st, int64_t, detclock *clk) {
  indpropcons *e = reinterpret_cast<indpropcons *>(c);
  const indconstr *r = e->record;
  if (e->inert) return 0;
  const int32_t z = ind_column(r);
  const gclincon &lin = r->lin;
  const double tol = st->feastol;
  const bool ifpart = (ind_type(r) & 1) != 0, onlyif = (ind_type(r) & 2) != 0;
  const bool comp = ind_complemented(r);
  const double on = comp ? 0.0 : 1.0, off = 1.0 - on;
  const double lo = lin.sense == 'E' || lin.sense == 'G' ? lin.rhs : -PROP_INF;
  const double hi = lin.sense == 'E' || lin.sense == 'L' ? lin.rhs : PROP_INF;
  auto fix = [&](double v) {
    if (st->lb[z] < v) mippre_prop_tighten_lb(st, z, v);
    if (st->ub[z] > v) mippre_prop_tighten_ub(st, z, v);
  };
  auto fixed = [&] { return std::fabs(st->lb[z] - st->ub[z]) < 1e-10; };
  if (lin.count == 0) {
    // The activity is 0: the linear part holds or fails for good.
    const bool holds = lo <= 0.0 && 0.0 <= hi;
    if (holds && onlyif) fix(on);
    if (!holds && ifpart) fix(off);
    detclock_charge(clk, 2);
    return 0;
  }
  double minact = 0.0, maxact = 0.0;
  genc_linexpr_activity_bounds(&lin, st->lb, st->ub, st->ctype, &minact, &maxact, clk);
  if (ifpart) {
    if (fixed() && st->lb[z] == on) {
      if (lin.sense == 'E') {
        if (int rc = propagate_linear(e, st, 'G', clk)) return rc;
        if (int rc = propagate_linear(e, st, 'L', clk)) return rc;
      } else if (int rc = propagate_linear(e, st, lin.sense, clk)) {
        return rc;
      }
    } else if (!fixed() && (minact > hi + tol || maxact < lo - tol)) {
      fix(off);
    }
  }
  if (onlyif) {
    if (fixed() && st->lb[z] == off) {
      // The linear part fails: a·x >= r relaxes to a·x <= r and the reverse.
      if (lin.sense == 'G' || lin.sense == 'L')
        if (int rc = propagate_linear(e, st, lin.sense == 'G' ? 'L' : 'G', clk)) return rc;
    } else if (!fixed()) {
      const bool tight = std::fabs(maxact - minact) <= 1e-10;
      const bool holds = tight ? minact > lo - tol && maxact < hi + tol : minact >= lo - tol && maxact <= hi + tol;
      if (holds) fix(on);
    }
  }
  detclock_charge(clk, 4);
  return 0;
}

const propmethods indData = {ind_prop_attach, ind_prop_init, nullptr, nullptr, ind_propagate};

bool has_repeats(const gclincon &lin, detclock *clk) {
  std::vector<int32_t> cols(lin.ind, lin.ind + lin.count);
  std::sort(cols.begin(), cols.end());
  detclock_charge(clk, uint64_t(lin.count) * 2 + 1);
  return std::adjacent_find(cols.begin(), cols.end()) != cols.end();
}

}  // namespace

int mippre_ind_build_propagation(vntenv *, vntlp *lp, void *state, void *data) {
  propstate *st = static_cast<propstate *>(state);
  const indconstr *r = static_cast<const indconstr *>(data);
  detclock *clk = env_clock(st->env);
  if (!r) return 0;
  int status = 0;
  if (!mippre_prop_quad_scratch(st, lp, &status, clk)) return status;
  // Every constraint is registered, so that the constraint numbers follow
  // the table; one whose columns lie outside the state stays inert.
  bool inside = ind_column(r) >= 0 && ind_column(r) < st->ncols;
  for (int32_t k = 0; k < r->lin.count && inside; ++k) inside = r->lin.ind[k] >= 0 && r->lin.ind[k] < st->ncols;
  const int32_t count = inside ? r->lin.count : 0;
  auto *e = static_cast<indpropcons *>(
      mippre_prop_alloc_block(st, sizeof(indpropcons) + size_t(count) * sizeof(propquadentry), &status));
  if (!e) return status ? status : VNTERR_NO_MEMORY;
  e->h.methods = &indData;
  e->h.status = PROP_KIND_INDICATOR;
  e->record = r;
  e->count = count;
  e->inert = inside ? 0 : 1;
  e->repeats = count > 0 && has_repeats(r->lin, clk) ? 1 : 0;
  const int64_t cn = mippre_prop_register_constraint(st, &e->h);
  if (cn < 0) return VNTERR_BAD_ARGUMENT;
  propquadentry *w = e->entries();
  for (int32_t k = 0; k < count; ++k) mippre_prop_set_entry(&w[k], cn, r->lin.ind[k]);
  return ind_prop_attach(&e->h, st, clk);
}
