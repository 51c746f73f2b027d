// Dual pricing: dispatch, full pricing, steepest-edge weights; the release
// of the dual state with its pricing records.
#include "simplex/spx_dprice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_handles.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "factor/lu_solve.h"
#include "problem/prob.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_workvec.h"

const double *spx_dual_bias_keys(const dualstate *ds, int m) {
  const biasweights *b = ds ? ds->bias : nullptr;
  if (!b || m <= DPRICE_BIAS_ROWS || b->dim != m) return nullptr;
  return b->mode == BIAS_DUAL || b->mode == BIAS_DUAL_TROUBLE ? b->weights : nullptr;
}

namespace {

// The tried-row list belongs to the active pricing record: a list the state
// allocated itself is released when a record takes over.
void adopt_tried(dualstate *ds, int32_t *dropped) {
  const bool from_record = (ds->fullnorms && ds->tried == ds->fullnorms->dropped) ||
                           (ds->dse && ds->tried == ds->dse->dropped);
  if (ds->tried && ds->tried != dropped && !from_record) mem_free(&ds->tried);
  ds->tried = dropped;
}

}  // namespace

// ---- full pricing ----

int spx_dual_full_setup(vntenv *, vntlp *lp) {
  dualstate *ds = lp->dual;
  spx_dse_free(lp);
  const int m = lp->lpdata->nrows;
  dualfullnorms *r = ds->fullnorms;
  if (r && r->m != m) spx_dual_full_free(lp), r = nullptr;
  if (!r) {
    uint64_t bytes = 0;
    if (!mem_sum_sizes(&bytes, {{sizeof(dualfullnorms), 1}, {4, DPRICE_DROPPED}}) ||
        !(r = static_cast<dualfullnorms *>(mem_calloc(1, size_t(bytes))))) {
      spx_rowcopy_free(lp, env_clock(lp->env));
      return VNTERR_NO_MEMORY;
    }
    uint64_t off = 0;
    mem_sum_sizes(&off, {{sizeof(dualfullnorms), 1}});
    r->dropped = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(r) + off);
    r->m = m;
    ds->fullnorms = r;
  }
  adopt_tried(ds, r->dropped);
  return 0;
}

void spx_dual_full_free(vntlp *lp) {
  dualstate *ds = lp ? lp->dual : nullptr;
  if (!ds || !ds->fullnorms) return;
  if (ds->tried == ds->fullnorms->dropped) {
    ds->tried = nullptr;
    ds->ncand = 0;
  }
  mem_free(&ds->fullnorms);
}

// ---- steepest edge ----

int spx_dse_setup(vntenv *env, vntlp *lp) {
  dualstate *ds = lp->dual;
  spx_dual_full_free(lp);
  const int m = lp->lpdata->nrows;
  dsenorms *r = ds->dse;
  if (r && r->m != m) spx_dse_free(lp), r = nullptr;
  if (!r) {
    uint64_t bytes = 0;
    const uint64_t um = uint64_t(m);
    if (!mem_sum_sizes(&bytes, {{sizeof(dsenorms), 1}, {4, DPRICE_DROPPED}, {8, um}, {8, um}}) ||
        !(r = static_cast<dsenorms *>(mem_calloc(1, size_t(bytes))))) {
      spx_rowcopy_free(lp, env_clock(env));
      return VNTERR_NO_MEMORY;
    }
    char *base = reinterpret_cast<char *>(r);
    uint64_t off = 0, part = 0;
    mem_sum_sizes(&off, {{sizeof(dsenorms), 1}});
    r->dropped = reinterpret_cast<int32_t *>(base + off);
    mem_sum_sizes(&part, {{4, DPRICE_DROPPED}});
    off += part;
    r->weights = reinterpret_cast<double *>(base + off);
    mem_sum_sizes(&part, {{8, um}});
    off += part;
    r->tau = reinterpret_cast<double *>(base + off);
    r->m = m;
    r->tauclean = 1;
    if (m > 0) r->weights[0] = -1;  // no weights yet
    ds->dse = r;
  }
  adopt_tried(ds, r->dropped);
  r->kind = ds->kind;
  if (r->kind == 5)
    r->mode = 1;
  else if (r->kind == 0) {
    // The approximate updates stay with the unit-equality LPs of the MIP
    // search; a user's such LP keeps the exact ones, which with the large
    // perturbation of its phase 2 take far fewer iterations (qap12 80891
    // approximate, 57282 exact; qap8, never perturbed, 5200 and 4503).
    r->mode = prob_test_unit_equalities(lp) && prob_serves_mip_search(lp) ? 1 : 0;
  } else {
    r->mode = 0;
  }
  return 0;
}

void spx_dse_free(vntlp *lp) {
  dualstate *ds = lp ? lp->dual : nullptr;
  if (!ds || !ds->dse) return;
  if (ds->tried == ds->dse->dropped) {
    ds->tried = nullptr;
    ds->ncand = 0;
  }
  mem_free(&ds->dse);
}

void spx_dse_invalidate(vntlp *lp) {
  if (lp && lp->dual && lp->dual->dse) lp->dual->dse->valid = 0;
}

namespace {

// ||row i of B^-1||^2 by the unit BTRAN; 0 becomes 1e-13.
double unit_row_norm(vntlp *lp, packedvec *buf, int i, detclock *clock) {
  lu_visit(lp->factor, [&](auto *F) { lu_btran_unit(F, buf, i, clock); });
  double s = 0;
  for (int q = 0; q < buf->len; ++q) s += buf->val[q] * buf->val[q];
  detclock_charge(clock, uint64_t(buf->len) + 1);
  return s == 0 ? 1e-13 : s;
}

// ||alpha||^2 of the pivot row of rho (the dual state's row vector, left
// clear).
double pivot_row_norm(vntlp *lp, const packedvec *rho, detclock *clock) {
  workvec *row = &lp->dual->pivrow;
  util_workvec_clear(row, clock);
  spx_compute_pivot_row(row, rho, lp->rowcopy, lp->soln->varstat, nullptr, clock);
  double s = 0;
  for (int q = 0; q < row->count; ++q) s += row->val[row->ind[q]] * row->val[row->ind[q]];
  util_workvec_clear(row, clock);
  return s;
}

// Full-space weight 1 + ||rho||^2 + ||alpha||^2 of position i; a row with
// a single basic entry a gives rho = e_row / a without a solve.
double full_space_norm(vntlp *lp, packedvec *buf, int i, int row, double a, detclock *clock) {
  double s;
  if (row >= 0) {
    buf->len = 1;
    buf->ind[0] = row;
    buf->val[0] = 1.0 / a;
    s = buf->val[0] * buf->val[0];
  } else {
    s = unit_row_norm(lp, buf, i, clock);
  }
  s += pivot_row_norm(lp, buf, clock);
  return s == 0 ? 1e-13 : 1 + s;
}

// Per position: the row where its basic variable is the only basic entry
// and the coefficient there (-1 when the position has no such row).
void singleton_rows(const vntlp *lp, std::vector<int> &row, std::vector<double> &coef) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  const int32_t *head = lp->soln->basishead;
  std::vector<int> cnt(size_t(m), 0), pos(size_t(m), -1);
  std::vector<double> val(size_t(m), 0.0);
  for (int p = 0; p < m; ++p) {
    const int k = head[p];
    if (k >= d->ncolsext) {
      const int i = d->slackrow[k - d->ncolsext];
      ++cnt[size_t(i)], pos[size_t(i)] = p, val[size_t(i)] = d->slackcoef[k - d->ncolsext];
      continue;
    }
    for (int64_t e = d->matbeg[k]; e < d->matend[k]; ++e) {
      const int i = d->matind[e];
      ++cnt[size_t(i)], pos[size_t(i)] = p, val[size_t(i)] = d->matval[e];
    }
  }
  row.assign(size_t(m), -1);
  coef.assign(size_t(m), 0.0);
  for (int i = 0; i < m; ++i)
    if (cnt[size_t(i)] == 1 && row[size_t(pos[size_t(i)])] < 0) {
      row[size_t(pos[size_t(i)])] = i;
      coef[size_t(pos[size_t(i)])] = val[size_t(i)];
    }
}

// Right-hand side of tau for full-space weights: w = rho - A_N (sigma x
// alpha_row), sigma -1 at the upper bound, into the dense array w.
void full_space_rhs(const vntlp *lp, const packedvec *rho, const workvec *pivrow, double *w, detclock *clock) {
  const int m = lp->lpdata->nrows;
  std::fill(w, w + m, 0.0);
  for (int q = 0; q < rho->len; ++q) w[rho->ind[q]] = rho->val[q];
  const int32_t *st = lp->soln->varstat;
  int64_t work = m;
  for (int q = 0; pivrow && q < pivrow->count; ++q) {
    const int j = pivrow->ind[q];
    const double f = (st[j] == 2 ? -1.0 : 1.0) * pivrow->val[j];
    packedvec a;
    spx_get_column(const_cast<vntlp *>(lp), j, &a);
    for (int e = 0; e < a.len; ++e) w[a.ind[e]] -= f * a.val[e];
    work += a.len;
  }
  detclock_charge(clock, uint64_t(work));
}

}  // namespace

int spx_dual_full_compute_norms(vntenv *env, vntlp *lp, double *weights, int *abort) {
  const int m = lp->lpdata->nrows;
  detclock *clock = env_clock(env);
  if (param_get_intval(env, VNT_PARAM_SIMDISPLAY) != 0) msg_print(env->resch, "Initializing dual full norms . . .\n");
  packedvec buf{};
  if (util_pvec_create(&buf, m)) return VNTERR_NO_MEMORY;
  std::vector<int> row;
  std::vector<double> coef;
  singleton_rows(lp, row, coef);
  for (int p = 0; p < m; ++p) {
    weights[p] = full_space_norm(lp, &buf, p, row[size_t(p)], coef[size_t(p)], clock);
    if (abort && row[size_t(p)] < 0 && env_check_abort(env)) {
      *abort = 1;
      break;
    }
  }
  util_pvec_free(&buf);
  util_workvec_clear(&lp->dual->pivrow, clock);
  return 0;
}

bool spx_dual_unit_equality_run(vntlp *lp) { return prob_test_unit_equalities(lp) && !prob_serves_mip_search(lp); }

int spx_dse_compute_norms(vntenv *env, vntlp *lp, int *abort, int use_stored) {
  dualstate *ds = lp->dual;
  dsenorms *r = ds ? ds->dse : nullptr;
  if (!r || r->valid) return 0;
  if (abort) *abort = 0;
  const int m = r->m;
  const lpdata *d = lp->lpdata;
  const int32_t *head = lp->soln->basishead;
  detclock *clock = env_clock(env);
  ++r->wgen;
  const bool display = param_get_intval(env, VNT_PARAM_SIMDISPLAY) != 0;
  packedvec buf{};
  if (util_pvec_create(&buf, m)) return VNTERR_NO_MEMORY;
  // Unit weights: kind 4 always, kinds 0 and 5 from an advanced start, and
  // a slack basis (stored weights are not read for them either: kinds 0 and
  // 5 re-solving the root after its cut rounds with them took 10teams from
  // its root to 1616 nodes and the MIPLIB set from 0.736 to 0.857 s).
  const bool unit = r->kind == 4 || ((r->kind == 0 || r->kind == 5) && ds->advstart);
  bool slack = true;
  for (int p = 0; p < m && slack; ++p) slack = head[p] >= d->ncolsext;
  const lpbasis *bs = lp->basis;
  if (use_stored && !unit && !slack && bs && bs->ndnorm > 0 && bs->dnorm && bs->dnormhead) {
    // The stored weights go to the positions of their basic variables
    // (structural columns by index, logicals by row); a position whose
    // variable has none is solved afresh. Rows added with their logicals
    // basic, or deleted with them, leave the other rows of B^-1 as they
    // were, so the stored weights still hold there.
    if (display && lp->soln->itcnt == 0) {
      msg_print(env->resch, "Reinitializing dual norms . . .\n");
      msg_flush_channel(env->resch);
    }
    std::vector<double> colv(size_t(d->ncols), 0.0), rowv(size_t(m), 0.0);
    for (int q = 0; q < bs->ndnorm; ++q) {
      int key = bs->dnormhead[q];
      if (key >= 0 && key < d->ncols)
        colv[size_t(key)] = bs->dnorm[q];
      else if (key < 0 && -key - 1 < m)
        rowv[size_t(-key - 1)] = bs->dnorm[q];
    }
    detclock_charge(clock, 2 * uint64_t(bs->ndnorm) + uint64_t(d->ncols) + uint64_t(m) + 1);
    int64_t fresh = 0;
    for (int p = 0; p < m; ++p) {
      const int k = head[p];
      const int row = k < d->ncols ? -1 : spx_unit_row(lp, k);
      r->weights[p] = k < d->ncols ? colv[size_t(k)] : row >= 0 ? rowv[size_t(row)] : 0.0;
      if (r->weights[p] < 1e-10) {
        r->weights[p] = r->kind == 3 ? full_space_norm(lp, &buf, p, -1, 0, clock) : unit_row_norm(lp, &buf, p, clock);
        ++fresh;
        if (abort && env_check_abort(env)) {
          *abort = 1;
          break;
        }
      }
    }
    detclock_charge(clock, 3 * uint64_t(m) + 1);
    if (fresh > 0 && display) msg_print(env->resch, "Computed %lld new norms.\n", (long long)fresh);
    if (!(abort && *abort)) r->valid = 1;
    util_pvec_free(&buf);
    return 0;
  }
  if (r->kind == 3) {
    // Full-space weights; a slack basis needs no solve (every row is a
    // singleton of its logical) and prints nothing.
    bool slack = true;
    for (int p = 0; p < m && slack; ++p) slack = head[p] >= d->ncolsext;
    int st = 0;
    if (slack) {
      std::vector<int> row;
      std::vector<double> coef;
      singleton_rows(lp, row, coef);
      for (int p = 0; p < m; ++p) r->weights[p] = full_space_norm(lp, &buf, p, row[size_t(p)], coef[size_t(p)], clock);
      util_workvec_clear(&ds->pivrow, clock);
    } else {
      st = spx_dual_full_compute_norms(env, lp, r->weights, abort);
    }
    util_pvec_free(&buf);
    if (!st && !(abort && *abort)) r->valid = 1;
    return st;
  }
  if (unit || slack) {
    std::fill(r->weights, r->weights + m, 1.0);
  } else {
    if (display) msg_print(env->resch, "Initializing dual steep norms . . .\n");
    // Rows with exactly one basic entry give their position 1 / a^2.
    std::vector<int> cnt(size_t(m), 0), pos(size_t(m), -1);
    std::vector<double> coef(size_t(m), 0.0);
    for (int p = 0; p < m; ++p) {
      int k = head[p];
      if (k >= d->ncolsext) {
        int i = d->slackrow[k - d->ncolsext];
        ++cnt[size_t(i)], pos[size_t(i)] = p, coef[size_t(i)] = 1.0;
        continue;
      }
      for (int64_t e = d->matbeg[k]; e < d->matend[k]; ++e) {
        int i = d->matind[e];
        ++cnt[size_t(i)], pos[size_t(i)] = p, coef[size_t(i)] = d->matval[e];
      }
    }
    std::fill(r->weights, r->weights + m, -1.0);
    for (int i = 0; i < m; ++i)
      if (cnt[size_t(i)] == 1) r->weights[pos[size_t(i)]] = 1.0 / (coef[size_t(i)] * coef[size_t(i)]);
    // One solve per remaining row; the abort test runs after each when the
    // caller asks for it, and an aborted computation leaves the weights
    // invalid.
    for (int p = 0; p < m; ++p) {
      if (r->weights[p] >= 0) continue;
      r->weights[p] = unit_row_norm(lp, &buf, p, clock);
      if (abort && env_check_abort(env)) {
        *abort = 1;
        break;
      }
    }
  }
  util_pvec_free(&buf);
  if (!(abort && *abort)) r->valid = 1;
  return 0;
}

void spx_dse_ftran_column(dsenorms *r, workvec *out, vntlp *lp, int q, const packedvec *rho, const workvec *pivrow,
                          detclock *clock, const lu_rider *rider) {
  const int m = r->m;
  if (!r->tauclean && r->mode == 0) std::fill(r->tau, r->tau + m, 0.0);
  packedvec a;
  spx_get_column(lp, q, &a);
  if (r->kind == 3 && rho) {
    // Column and tau of the full-space weights (tau from w, not rho).
    full_space_rhs(lp, rho, pivrow, r->tau, clock);
    lu_visit(lp->factor, [&](auto *F) {
      if (rider) lu_ftran_sparse(F, rider->z, rider->b, clock);
      lu_ftran_spike(F, out, &a, clock);
      lu_ftran_dense(F, r->tau, r->tau, clock);
    });
    r->tauclean = 0;
    return;
  }
  // A measured iteration solves the column and tau with the counted twin
  // (in approximate mode too, so that the mode rule learns what tau would
  // cost): the work shared with the column and the work of tau alone go to
  // the record's totals.
  const bool measured = rho && spx_dse_check_due(lp);
  const bool pair = rho && r->kind != 3 && (r->mode == 0 || measured);
  if (measured && r->mode == 1) std::fill(r->tau, r->tau + m, 0.0);
  uint64_t shared = 0, alone = 0;
  lu_visit(lp->factor, [&](auto *F) {
    if (measured) {
      lu_ftran_spike_pair_counted(F, out, &a, r->tau, rho, &shared, &alone, clock, rider);
    } else if (pair) {
      lu_ftran_spike_pair(F, out, &a, r->tau, rho, clock, rider);
    } else {
      if (rider) lu_ftran_sparse(F, rider->z, rider->b, clock);
      lu_ftran_spike(F, out, &a, clock);
    }
  });
  if (measured) {
    r->t_col += int64_t(shared);
    r->t_tau += int64_t(alone);
    ++r->n_col;
  }
  r->tauclean = pair ? 0 : r->tauclean;
}

void spx_dse_update_weights(dsenorms *r, const workvec *col, int rpos, double rhonorm2, detclock *clock) {
  const int m = r->m;
  const double c = std::min(rhonorm2, 1e37);
  const double p = col->val[rpos];
  double *beta = r->weights;
  if (r->mode == 1) {
    if (beta[rpos] > 10 * c) {
      std::fill(beta, beta + m, 1.0);
      ++r->wgen;
    } else {
      const double cc = std::min(c / (p * p), 1e37);
      for (int q = 0; q < col->count; ++q) {
        int i = col->ind[q];
        beta[i] = std::max(beta[i], cc * col->val[i] * col->val[i]);
      }
      beta[rpos] = cc;
    }
  } else {
    if (beta[rpos] > 1000 * c) {
      std::fill(beta, beta + m, 1.0);
      ++r->wgen;
    } else {
      for (int q = 0; q < col->count; ++q) {
        int i = col->ind[q];
        const double h = col->val[i] / p;
        beta[i] = std::max(1e-4, beta[i] - 2 * h * r->tau[i] + h * h * c);
      }
      beta[rpos] = c / (p * p);
    }
    for (int q = 0; q < col->count; ++q) r->tau[col->ind[q]] = 0;
    r->tauclean = 1;
  }
  detclock_charge(clock, uint64_t(3 * col->count) + 1);
}

namespace {

// Full-space weight update after a pivot at rpos with entering variable q.
void full_space_update(dsenorms *r, int q, const workvec *col, int rpos, const packedvec *rho, const workvec *pivrow,
                       const vntlp *lp, detclock *clock) {
  const int m = r->m;
  double *beta = r->weights;
  double g = pivrow ? pivrow->val[q] : 0.0;
  if (std::fabs(g) < 1e-10) g = g < 0 ? -1e-10 : 1e-10;
  const double c = lp->soln->varstat[q] == 2 ? 1 / g : -1 / g;
  double rn = 0, an = 0;
  for (int k = 0; k < rho->len; ++k) rn += rho->val[k] * rho->val[k];
  for (int k = 0; pivrow && k < pivrow->count; ++k) an += pivrow->val[pivrow->ind[k]] * pivrow->val[pivrow->ind[k]];
  const int p = lp->soln->basishead[rpos];
  const bool problem_var = p < spx_num_structural(lp) + spx_num_logical(lp);
  const double gamma = c * c * (rn + an + (problem_var ? 1.0 : 0.0));
  for (int k = 0; k < col->count; ++k) {
    const int i = col->ind[k];
    const double a = col->val[i];
    beta[i] = (gamma * a - 2 * c * r->tau[i]) * a + beta[i];
  }
  auto floor_one = [&](int i) {
    if (beta[i] < 1) beta[i] = c * c * col->val[i] * col->val[i] + 1;
  };
  if (col->count < m / 2) {
    for (int k = 0; k < col->count; ++k) floor_one(col->ind[k]);
    beta[rpos] = gamma;
  } else {
    beta[rpos] = gamma;
    for (int i = 0; i < m; ++i) floor_one(i);
    ++r->wgen;
  }
  for (int k = 0; k < col->count; ++k) r->tau[col->ind[k]] = 0;
  r->tauclean = 1;
  detclock_charge(clock, uint64_t(3 * col->count + rho->len) + 1);
}

}  // namespace

void spx_dse_update_norms(dsenorms *r, int q, const workvec *col, int rpos, const packedvec *rho, const workvec *pivrow,
                          vntlp *lp, detclock *clock) {
  bool computed = false;
  if (r->kind == 3) {
    if (r->tauclean) {
      full_space_rhs(lp, rho, pivrow, r->tau, clock);
      lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, r->tau, r->tau, clock); });
      computed = true;
    }
    full_space_update(r, q, col, rpos, rho, pivrow, lp, clock);
    if (computed) std::fill(r->tau, r->tau + r->m, 0.0);
    return;
  }
  if (r->tauclean && r->mode == 0) {
    std::fill(r->tau, r->tau + r->m, 0.0);
    for (int q = 0; q < rho->len; ++q) r->tau[rho->ind[q]] = rho->val[q];
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, r->tau, r->tau, clock); });
    computed = true;
  }
  double c = 0;
  for (int q = 0; q < rho->len; ++q) c += rho->val[q] * rho->val[q];
  spx_dse_update_weights(r, col, rpos, c, clock);
  if (computed) std::fill(r->tau, r->tau + r->m, 0.0);
  r->tauclean = 1;
}

int spx_dse_check_due(vntlp *lp) {
  const dsenorms *r = lp->dual ? lp->dual->dse : nullptr;
  if (!r || r->kind != 0) return 0;
  const lpdata *d = lp->lpdata;
  if (double(d->nrows) + 1e-10 < 5000.0 || int64_t(d->ncols) > 10 * int64_t(d->nrows)) return 0;
  if (prob_test_unit_equalities(lp)) return 0;
  return lp->soln->itcnt % (r->mode == 0 ? 23 : 101) == 0;
}

void lpopt_dual_dse_mode_rule(vntenv *, vntlp *lp) {
  dsenorms *r = lp->dual ? lp->dual->dse : nullptr;
  if (!r || r->kind != 0) return;
  const int64_t need = r->mode == 0 ? 50 : 15;
  if (r->n_col < need || r->n_row < need || r->n_piv < need) return;
  const double E = double(r->t_col), U = double(r->t_tau), R = double(r->t_row), W = double(r->t_ratio),
               P = double(r->t_piv), N1 = double(r->n_col), N2 = double(r->n_row), N3 = double(r->n_piv);
  const double ratio = ((0.2 * E + U) / N1) / (E / N1 + 1e-10 + R / N2 + W / N3 + P / N3);
  r->history[r->slot] = ratio;
  if (++r->slot == 3) r->slot = 0, r->full = 1;
  if (r->mode == 0) {
    if (r->full && r->history[0] > 1.35 && r->history[1] > 1.35 && r->history[2] > 1.35) r->mode = 1;
  } else if (r->history[0] < 0.5 && r->history[1] < 0.5 && r->history[2] < 0.5) {
    r->mode = 0;
    std::fill(r->tau, r->tau + r->m, 0.0);
    r->tauclean = 1;
  }
  r->n_col = r->n_row = r->n_piv = 0;
  r->t_col = r->t_tau = r->t_row = r->t_ratio = r->t_piv = 0;
}

// ---- dispatch ----

void spx_dual_ftran_column(dualstate *ds, workvec *out, vntlp *lp, int j, const packedvec *rho, const workvec *pivrow,
                           detclock *clock, const lu_rider *rider) {
  if (ds->dse && rho) {
    spx_dse_ftran_column(ds->dse, out, lp, j, rho, pivrow, clock, rider);
    return;
  }
  packedvec a;
  spx_get_column(lp, j, &a);
  lu_visit(lp->factor, [&](auto *F) {
    if (rider) lu_ftran_sparse(F, rider->z, rider->b, clock);
    lu_ftran_spike(F, out, &a, clock);
  });
}

void spx_dual_update_norms(dualstate *ds, int q, const workvec *col, int r, const packedvec *rho, const workvec *pivrow,
                           vntlp *lp, detclock *clock) {
  if (ds->dse) spx_dse_update_norms(ds->dse, q, col, r, rho, pivrow, lp, clock);
}

void VNTkilldnorms(VNTLPptr lp) {
  if (!handle_live(lp, HANDLE_PROB) || !prob_is_not_fixed(lp)) return;
  spx_dse_invalidate(lp);
  if (lp->basis) {
    mem_free(&lp->basis->dnorm);
    mem_free(&lp->basis->dnormhead);
    lp->basis->ndnorm = 0;
  }
  mem_thread_cache_release();
}

namespace {

// Frees every array of the record (the record itself stays).
void free_dual_arrays(dualstate *ds) {
  util_pvec_free(&ds->rowsolve);
  mem_free(&ds->pivrow.ind);
  mem_free(&ds->pivrow.val);
  util_pvec_free(&ds->flips);
  mem_free(&ds->rowvec.ind);
  mem_free(&ds->rowvec.val);
  util_pvec_free(&ds->rowsum);
  mem_free(&ds->iwork);
  mem_free(&ds->val1);
  mem_free(&ds->val2);
  mem_free(&ds->idx1);
  mem_free(&ds->idx2);
  mem_free(&ds->cost);
  mem_free(&ds->rowmark);
  mem_free(&ds->artrow);
  spx_ratio_free(&ds->ratio);
  spx_bias_free(&ds->bias);
  mem_free(&ds->ray);
  ds->nray = 0;
}

}  // namespace

void spx_dual_state_free(vntlp *lp) {
  if (!lp || !lp->dual) return;
  spx_dse_free(lp);
  spx_dual_full_free(lp);
  dualstate *ds = lp->dual;
  free_dual_arrays(ds);
  delete ds->snap;
  ds->snap = nullptr;
  mem_free(&ds->runblock);
  mem_free(&ds);
  lp->dual = nullptr;
}
