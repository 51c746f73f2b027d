// The general constraints in bound propagation: the propagation operations
// of the kinds that take part, handed to the general-constraint table's pass.
//
// Piecewise-linear constraints y = f(x) of the general-constraint table as a
// constraint kind of the propagation engine: from the bounds of y the bounds
// of x, and from the bounds of x those of y, over the stored points. Only
// the argument is watched: a change of x wakes the constraint, a change of y
// alone does not (every constraint is queued when a run starts).
#include <array>
#include <cstdint>

#include "base/env.h"
#include "base/util_detclock.h"
#include "genc/genc_kinds.h"
#include "genc/genc_table.h"
#include "mippre/mippre_propagate.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr int32_t PROP_KIND_PWL = 9;

// The entry of one constraint: header, the record (read, not owned) and the
// watch entry of the argument.
struct pwlpropcons {
  propcons h;
  const pwlrec *record;
  propentry watch;
};

int genc_pwl_prop_attach(propcons *c, propstate *st, detclock *) {
  pwlpropcons *e = reinterpret_cast<pwlpropcons *>(c);
  mippre_prop_watch_entry(st, e->record->argument.ind[0], &e->watch);
  return 0;
}

int genc_pwl_propagate(propcons *c, propstate *st, int64_t, detclock *clk) {
  const pwlpropcons *e = reinterpret_cast<const pwlpropcons *>(c);
  const pwlrec *r = e->record;
  const int32_t x = r->argument.ind[0], y = r->resultant.ind[0];
  double lbx = st->lb[x], ubx = st->ub[x], lby = st->lb[y], uby = st->ub[y];
  // The rule works on copies; only tightenings are passed on, through the
  // engine's own services (rounding, infeasibility, the change log).
  genc_pwl_propagate_bounds(r, &lbx, &ubx, &lby, &uby);
  if (lbx > st->lb[x]) mippre_prop_tighten_lb(st, x, lbx);
  if (ubx < st->ub[x]) mippre_prop_tighten_ub(st, x, ubx);
  if (lby > st->lb[y]) mippre_prop_tighten_lb(st, y, lby);
  if (uby < st->ub[y]) mippre_prop_tighten_ub(st, y, uby);
  detclock_charge(clk, 2 * uint64_t(r->npts) + 4);
  return 0;
}

const propmethods pwlData = {genc_pwl_prop_attach, nullptr, nullptr, nullptr, genc_pwl_propagate};

// The constraint can take part: one resultant and one argument column, both
// columns of the state.
const pwlrec *usable(const void *data, int32_t ncols) {
  const pwlrec *r = static_cast<const pwlrec *>(data);
  if (!r || r->resultant.count != 1 || r->argument.count != 1 || r->npts < 2) return nullptr;
  const int32_t x = r->argument.ind[0], y = r->resultant.ind[0];
  if (x < 0 || y < 0 || x >= ncols || y >= ncols) return nullptr;
  return r;
}

// The propagation operation of kind 9: one entry per usable constraint.
int genc_pwl_build_propagation(vntenv *, vntlp *, void *state, void *data) {
  propstate *st = static_cast<propstate *>(state);
  detclock *clk = env_clock(st->env);
  detclock_charge(clk, 1);
  const pwlrec *r = usable(data, st->ncols);
  if (!r) return 0;
  int status = 0;
  pwlpropcons *e = static_cast<pwlpropcons *>(mippre_prop_alloc_block(st, sizeof(pwlpropcons), &status));
  if (!e) return status;
  e->h.methods = &pwlData;
  e->h.status = PROP_KIND_PWL;
  e->record = r;
  const int64_t cn = mippre_prop_register_constraint(st, &e->h);
  if (cn < 0) return VNTERR_BAD_ARGUMENT;
  e->watch.next = nullptr;
  e->watch.cons = cn;
  genc_pwl_prop_attach(&e->h, st, clk);
  return 0;
}

// The propagation operations of the kinds whose constraints the engine
// takes, by kind: indicator and piecewise-linear constraints.
constexpr std::array<genc_propagation_fn, GENC_NKINDS> general_propagation() {
  std::array<genc_propagation_fn, GENC_NKINDS> by_kind{};
  by_kind[VNT_CON_INDICATOR] = mippre_ind_build_propagation;
  by_kind[VNT_CON_PWL] = genc_pwl_build_propagation;
  return by_kind;
}
constexpr std::array<genc_propagation_fn, GENC_NKINDS> k_general_propagation = general_propagation();
}  // namespace

int64_t mippre_prop_general_count(const vntlp *lp) { return genc_propagation_count(lp, k_general_propagation.data()); }

int mippre_prop_add_general_constraints(propstate *st, vntlp *lp, detclock *clk) {
  const int status = genc_build_propagation(st->env, lp, st, k_general_propagation.data());
  detclock_charge(clk, 1);
  return status;
}
