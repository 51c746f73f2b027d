// Fractional (Gomory) cut separator: Gomory mixed-integer cuts from the
// tableau rows of fractional basic integer columns, ranked by their
// rounding penalties (a penalty that reaches the gap to the cutoff tightens
// the bound instead), and extended Gomory cuts from indicator constraints
// whose linked column is basic and violates the indicator's inequality.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_sepprogress.h"
#include "cuts/cut_ws.h"
#include "lp/lpopt_binv.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_rowclass.h"
#include "mip/mip_searchctx.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

constexpr double k_none = -1e75;

// Row m of the workspace is a set-packing row: a model row over binaries
// with coefficients 1, sense 'L' or 'E', rhs 1. The root's row classes say
// so when the state has them (class 5).
bool is_set_packing(const sepworkspace *ws, const mipstate *state, int32_t i) {
  if (i >= ws->nmodel) return false;
  int32_t m = 0;
  if (const int32_t *cls = mip_shared_rowclasses(state, &m); cls && i < m) return cls[i] == MIP_ROWCLASS_SETPACKING;
  if ((ws->sense[i] != 'L' && ws->sense[i] != 'E') || ws->rhs[i] != 1.0) return false;
  for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
    int32_t j = ws->rind[p];
    if (j >= ws->n) continue;
    if (ws->ctype[j] != 'B' || ws->rval[p] != 1.0) return false;
  }
  return true;
}

bool is_local_generation(int32_t v) { return v >= 2099999999 && v <= 2147483646; }

// Generation limit of a tableau row whose greatest generation is v.
bool generation_allowed(int fraccuts, int64_t fracpass, int32_t v) {
  if (fraccuts == 2) return v <= 4;
  if (fraccuts == 0 && fracpass != 0) return true;
  return v <= 1;
}

struct fracrun {
  const cutfracargs &a;
  sepworkspace *ws;
  vntenv *env;
  detclock *clock;
  std::vector<int32_t> stat;   // own basis statuses over n + m
  std::vector<int32_t> assoc;  // column -> associated set-packing row, -1
  int32_t nassoc = 0;
  std::vector<double> y;  // row of the basis inverse
  cutrow *base = nullptr, *copy = nullptr;
  int32_t *added;
  int64_t *addednz;
};

// Associations of step 4: per set-packing row the first column at its upper
// bound with value above 0.9999999999 not yet taken; the row's other
// columns then read as at their lower bound.
void associate_set_packing(fracrun &r) {
  sepworkspace *ws = r.ws;
  for (int32_t i = 0; i < ws->nmodel; ++i) {
    if (!is_set_packing(ws, r.a.state, i)) continue;
    int32_t pick = -1;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i] && pick < 0; ++p) {
      int32_t j = ws->rind[p];
      if (j < ws->n && r.stat[size_t(j)] == 2 && r.assoc[size_t(j)] < 0 && ws->x[j] > 0.9999999999) pick = j;
    }
    if (pick < 0) continue;
    r.assoc[size_t(pick)] = i;
    ++r.nassoc;
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      int32_t j = ws->rind[p];
      if (j != pick && r.assoc[size_t(j)] < 0) r.stat[size_t(j)] = 0;
    }
  }
  detclock_charge(r.clock, uint64_t(ws->nent + ws->m + 1));
}

// Tableau row of basis row p into r.y; the greatest generation of the cut
// rows it uses into *gen. Nonzero status: the negated solve status.
int tableau_row(fracrun &r, int32_t p, int32_t *gen) {
  int st = lpopt_basis_inverse_row(r.env, r.a.lp, p, r.y.data());
  if (st) return -st;
  int32_t v = 0;
  for (int32_t i = r.ws->nmodel; i < r.ws->m; ++i)
    if (std::fabs(r.y[size_t(i)]) > 1e-10 && r.ws->rgen[i] > v) v = r.ws->rgen[i];
  *gen = v;
  return 0;
}

// Base row sum y_i row_i; false unless column j has coefficient 1.
bool build_base(fracrun &r, int32_t j) {
  cut_row_clear(r.base, r.clock);
  for (int32_t i = 0; i < r.ws->m; ++i)
    if (std::fabs(r.y[size_t(i)]) > 1e-10) cut_row_add_ws_row(r.base, r.ws, i, r.clock, r.y[size_t(i)]);
  return std::fabs(cut_row_coef(r.base, j, r.clock) - 1.0) <= 1e-10;
}

int stop_test(fracrun &r, int64_t done, int64_t total, const char *what) {
  if (int st = env_abort_to_mip_status(env_check_abort(r.env))) return st;
  return cut_progress_step(r.a.progress, done, total, what);
}

// Phase 1: rank the candidates, tightening bounds whose penalty reaches the
// gap; then the Gomory picks.
int gomory_phase(fracrun &r, int32_t maxcuts, int64_t maxnz, const std::vector<int32_t> &head) {
  const cutfracargs &a = r.a;
  sepworkspace *ws = r.ws;
  const int32_t nc = a.cands.count;
  std::vector<double> score(size_t(nc > 0 ? nc : 1), k_none);
  for (int32_t k = 0; k < nc; ++k) {
    int32_t j = head[size_t(a.cands.row[k])];
    if (j < 0 || j >= ws->n) continue;
    double xv = ws->x[j];
    double fl = std::floor(xv), ce = std::ceil(xv);
    if (ws->lb[j] > fl || ce > ws->ub[j] || fl == xv) continue;
    double down = a.cands.down ? a.cands.down[k] : 0.0, up = a.cands.up ? a.cands.up[k] : 0.0;
    bool cut = false;
    // Bounds a penalty proves go to the search's arrays only at the root.
    if (up >= a.gap) {
      cut_workspace_lower_ub(ws, a.root ? a.outub : nullptr, j, fl);
      ++*r.added;
      cut = true;
    }
    if (down >= a.gap) {
      cut_workspace_raise_lb(ws, a.root ? a.outlb : nullptr, j, ce);
      ++*r.added;
      cut = true;
    }
    if (!cut) score[size_t(k)] = 100.0 * std::fmin(down, up) + std::fmax(down, up);
    // Both roundings reach the cutoff: the node holds no better point. The
    // crossed bounds tell the caller; no cut is derived from such a node.
    if (ws->lb[j] > ws->ub[j]) return 0;
  }
  detclock_charge(r.clock, uint64_t(4 * int64_t(nc) + 1));
  const int64_t picks = std::min<int64_t>(nc, maxcuts);
  for (int64_t pick = 0; pick < picks && *r.addednz < maxnz; ++pick) {
    if (int st = stop_test(r, pick, picks, "Gomory cuts")) return st;
    int32_t best = -1;
    for (int32_t k = 0; k < nc; ++k)
      if (score[size_t(k)] > -1.0 && (best < 0 || score[size_t(k)] > score[size_t(best)])) best = k;
    detclock_charge(r.clock, uint64_t(nc + 1));
    if (best < 0) break;
    score[size_t(best)] = k_none;
    double f = a.cands.frac[best];
    if (f < 0.001 || f > 0.999) continue;
    int32_t p = a.cands.row[best], j = head[size_t(p)], v = 0;
    if (int st = tableau_row(r, p, &v)) return st;
    if (is_local_generation(v) || !generation_allowed(a.fraccuts, a.fracpass, v)) continue;
    if (!build_base(r, j)) continue;
    if (r.nassoc > 0) {
      cut_row_copy(r.copy, r.base, r.clock);
      for (int32_t k = 0; k < cut_row_length(r.copy); ++k) {
        int32_t c = cut_row_indices(r.copy)[k];
        if (c < ws->n && r.assoc[size_t(c)] >= 0)
          cut_row_add_ws_row(r.base, ws, r.assoc[size_t(c)], r.clock, -cut_row_values(r.copy)[k]);
      }
    }
    double t = (a.fraccuts != 0 || (a.root && v == 0)) ? CUT_KIT_TOL_FINE : CUT_KIT_TOL_DEFAULT;
    int g = -1;
    double aux = 0, viol = 0;
    if (int st = cut_kit_best_cut_to_part(r.env, a.state, ws, a.part, r.base, 0, 0.9999, t, ws->x, ws->lb, ws->ub,
                                          ws->dj, r.stat.data(), 1u << 4, 4, &g, &aux, &viol, r.added, r.addednz))
      return st;
  }
  return 0;
}

// Phase 2: extended Gomory cuts from indicators whose linked column is
// basic and violates the constraint while the indicator is on.
int extended_phase(fracrun &r, int32_t maxcuts, int64_t maxnz, const std::vector<int32_t> &head) {
  const cutfracargs &a = r.a;
  sepworkspace *ws = r.ws;
  std::vector<int32_t> rowof(size_t(ws->n), -1);
  for (size_t p = 0; p < head.size(); ++p)
    if (head[p] >= 0 && head[p] < ws->n) rowof[size_t(head[p])] = int32_t(p);
  struct cand {
    int32_t k;
    double key, diff;
  };
  std::vector<cand> list;
  for (int32_t k = 0; k < a.nind; ++k) {
    const cutindicator &c = a.ind[k];
    if (c.mark || c.linked < 0 || c.linked >= ws->n || r.stat[size_t(c.linked)] != 1) continue;
    double z = ws->x[c.indcol];
    if ((c.active > 0 && z < 0.5) || (c.active < 0 && z > 0.5)) continue;
    double d = ws->x[c.linked] - c.rhs;
    if ((c.sense == 'L' || c.sense == 'E') && d > 0.001 && ws->ub[c.linked] > 1e6)
      list.push_back({k, -d, d});
    else if ((c.sense == 'G' || c.sense == 'E') && d < -0.001 && ws->lb[c.linked] < -1e6)
      list.push_back({k, d, d});
  }
  // Largest violation first; equal keys keep their order.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t q = i; q > 0 && list[q].key < list[q - 1].key; --q) std::swap(list[q], list[q - 1]);
  const int64_t picks = std::min<int64_t>(int64_t(list.size()), maxcuts - *r.added);
  for (int64_t pick = 0; pick < picks && *r.addednz < maxnz; ++pick) {
    if (int st = stop_test(r, pick, picks, "extended Gomory cuts")) return st;
    const cutindicator &c = a.ind[list[size_t(pick)].k];
    const double diff = list[size_t(pick)].diff;
    int32_t p = rowof[size_t(c.linked)], v = 0;
    if (p < 0) continue;
    if (int st = tableau_row(r, p, &v)) return st;
    if (is_local_generation(v) || !generation_allowed(a.fraccuts, a.fracpass, v)) continue;
    if (!build_base(r, c.linked)) continue;
    // The tableau row reads x_l + sum a_k x_k = b. While the indicator is on
    // the non-basic columns must move x_l down (up for 'G') by diff:
    // sum q_k (x_k - bound_k) >= 1 with q_k = a_k / diff over the columns
    // whose move helps (at the lower bound with q_k > 0, at the upper bound
    // with q_k < 0). The cut states it for the indicator's literal w:
    // w - sum q_k x_k <= -sum q_k bound_k, valid at w = 0 since every term
    // q_k (x_k - bound_k) is non-negative.
    cutrow *b = r.base;
    cut_row_copy(r.copy, b, r.clock);
    cut_row_clear(b, r.clock);
    double rhs = 0.0;
    bool usable = true;
    for (int32_t k = cut_row_length(r.copy) - 1; k >= 0 && usable; --k) {
      int32_t j = cut_row_indices(r.copy)[k];
      if (j == c.linked) continue;
      double q = cut_row_values(r.copy)[k] / diff;
      switch (r.stat[size_t(j)]) {
        case 0:
          if (q > 1e-10) {
            cut_row_add_coef(b, j, r.clock, -q);
            rhs -= q * ws->lb[j];
          }
          break;
        case 2:
          if (-q > 1e-10) {
            cut_row_add_coef(b, j, r.clock, -q);
            rhs -= q * ws->ub[j];
          }
          break;
        case 1:
        case 3: usable = false; break;
        default: break;
      }
    }
    if (!usable) continue;
    // w = z (on at 1), 1 - z (on at 0), or 1 (always on).
    if (c.active == 0) {
      rhs -= 1.0;
    } else if (c.active < 0) {
      cut_row_add_coef(b, c.indcol, r.clock, -1.0);
      rhs -= 1.0;
    } else {
      cut_row_add_coef(b, c.indcol, r.clock, 1.0);
    }
    cut_row_set_rhs(b, rhs);
    cut_row_eliminate_slacks(b, ws, r.clock);
    double mx = std::fmax(cut_row_max_abs(b, r.clock), 1e-10);
    if (cut_row_violation(b, ws->x, r.clock) / mx < 1e-5 * cut_row_length(b)) continue;
    cut_row_raise_generation(b, v + 1);
    if (int st = cut_kit_store_cut(r.env, ws, a.part, b, 4, r.added, r.addednz)) return st;
  }
  return 0;
}

}  // namespace

int cut_frac_candidates(vntenv *env, vntlp *lp, const char *ctype, double epint, int32_t *rows, double *frac,
                        int32_t *count) {
  *count = 0;
  const int32_t m = lp->lpdata->nrows, n = lp->lpdata->ncols;
  std::vector<int> head(size_t(m > 0 ? m : 1));
  std::vector<double> xb(size_t(m > 0 ? m : 1));
  if (int st = lpopt_get_basis_head(env, lp, head.data(), xb.data())) return st;
  for (int32_t p = 0; p < m; ++p) {
    int32_t j = head[size_t(p)];
    if (j < 0 || j >= n || (ctype[j] != 'B' && ctype[j] != 'I')) continue;
    double f = xb[size_t(p)] - std::floor(xb[size_t(p)]);
    if (f <= epint || f >= 1.0 - epint) continue;
    rows[*count] = p;
    frac[*count] = f;
    ++*count;
  }
  env_charge(env, uint64_t(2 * int64_t(m) + 1));
  return 0;
}

int cut_frac_separate(const cutfracargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (maxcuts < 1 || maxnz < 1 || !a.ws || !a.lp) return 0;
  // Nothing can be cut off or proved once the node reaches the cutoff.
  if (!(a.gap > 0.0)) return 0;
  vntlp *lp = a.lp;
  if (!prob_soln_is_optimal(lp) || !prob_has_lp_simplex_status(lp)) return 0;
  if (int st = lpopt_need_factor(a.env, lp)) return st;
  sepworkspace *ws = a.ws;
  if (a.fraccuts == 0 && a.fracpass == 0) {
    int64_t M = ws->nmodel > 0 ? ws->modelnz : 10;
    M += a.nind;
    int64_t room = 5 * M - ws->nent;
    if (room < 1) return 0;
    maxnz = std::min(maxnz, room);
  }
  fracrun r{a, ws, a.env, env_clock(a.env), {}, {}, 0, {}, nullptr, nullptr, added, addednz};
  const int32_t n = ws->n, m = ws->m;
  r.stat.assign(size_t(n + m), 0);
  if (int st = prob_get_base(a.env, lp, r.stat.data(), r.stat.data() + n)) return -st;
  r.assoc.assign(size_t(n + m), -1);
  r.y.assign(size_t(m > 0 ? m : 1), 0.0);
  std::vector<int> head(size_t(m > 0 ? m : 1));
  if (int st = lpopt_get_basis_head(a.env, lp, head.data(), nullptr)) return -st;
  std::vector<int32_t> headv(head.begin(), head.end());
  associate_set_packing(r);
  int st = cut_row_create(&r.base, n, m, r.clock);
  if (!st) st = cut_row_create(&r.copy, n, m, r.clock);
  if (!st) st = gomory_phase(r, maxcuts, maxnz, headv);
  if (!st && a.nind > 0 && *added < maxcuts && *addednz < maxnz) st = extended_phase(r, maxcuts, maxnz, headv);
  cut_row_free(&r.base);
  cut_row_free(&r.copy);
  return st;
}

int cut_frac_node_bounds(vntenv *env, vntlp *nodelp, mipsearchctx *ctx, const sepworkspace *ws, const double *lb0,
                         const double *ub0) {
  detclock *clock = env_clock(env);
  for (int32_t j = 0; j < ws->n; ++j) {
    for (int side = 0; side < 2; ++side) {
      const double v = side ? ws->ub[j] : ws->lb[j];
      if (side ? !(v < ub0[j]) : !(v > lb0[j])) continue;
      const char kind = side ? 'U' : 'L';
      if (ctx->bdchg_a)
        if (int st = mip_bdchg_add(ctx->bdchg_a, j, kind, ws->ctype[j], clock, v)) return st;
      mip_lp_apply_bound_changes(env, nodelp, 1, &j, &kind, &v);
    }
  }
  detclock_charge(clock, 2 * uint64_t(ws->n) + 1);
  return 0;
}
