// The QP simplex state record of a KKT problem, its ratio-test record, the
// checkpoint interval, and the transfer of the KKT results to the QP.
#include "qp/qp_state.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "factor/lu_view.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_kkt.h"
#include "qp/qp_store.h"
#include "vanto/vanto_params.h"

namespace {

// Rounds a byte count up to the next multiple of 16: 20 becomes 32, while 32 stays 32. The
// one-block allocations below use it for their offsets, so that each part starts as well aligned
// as the block itself.
constexpr uint64_t align16(uint64_t v) { return (v + 15) & ~uint64_t(15); }

// Frees only what was allocated separately. bias, rejcand, rejpart and sel point into the record's
// own block and go with it, so they must not be freed here. It also serves a partly built record,
// whose unfilled pointers are still null from the zeroed block.
void free_arrays(qpsimplexstate *s) {
  mem_free(&s->ckstat), mem_free(&s->wlb), mem_free(&s->wub), mem_free(&s->wrhs), mem_free(&s->bpos);
  mem_free(&s->pval), mem_free(&s->clist), mem_free(&s->boundmark), mem_free(&s->costmark);
  mem_free(&s->restpos);
  qp_ratio_free(&s->ratio);
  util_pvec_free(&s->vec);
  util_workvec_free(&s->alpha);
}

void free_state_hook(vntenv *, vntlp *kkt) { qp_state_free(kkt); }

void install() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_qpsimplex] = free_state_hook; });
}
// Initialising this constant runs install, so the hook is registered without an explicit call; the
// once_flag keeps a repeated call harmless.
[[maybe_unused]] const bool g_hooks_installed = (install(), true);

// Resets the scalar fields (every call of qp_state_create).
void reset_scalars(vntenv *env, vntlp *kkt, qpsimplexstate *s) {
  const double eprhs = env->gen->EPRHS;
  const double lptol = kkt->lpdata->feastolseen;
  s->phase = 0;
  s->tightenings = 0;
  s->nrejected = 0;
  spx_perturb_init(&s->perturb, env);
  // -1 stands for no column. openpair at -1 says that the basis is complementary, and qp_pivot and
  // qp_pivot_with_retry branch on its sign.
  s->openpair = s->lastleaving = s->firstentered = -1;
  s->recoveries = 0;
  s->ckinterval = qp_checkpoint_interval(s->ncols);
  s->ckiter = 0;
  s->restoring = s->pendbound = s->pendcost = 0;
  s->pricetol = eprhs;
  // The shifts take the tighter of the two tolerances, while pricing keeps EPRHS: with EPRHS 1e-6
  // and feastolseen 1e-9 the shift tolerance is 1e-9. qp_pivot hands shifttol to the ratio test as
  // its tolerance.
  s->shiftfloor = s->shifttol = std::fmin(eprhs, lptol);
  s->ftrannz = 0;
  s->pricestate = 0.0;
  s->partnerpos = -1;
  s->phasedecisions = 0;
  // Below the first iteration number, so the shift pass of a failed pivot, which asks for itcnt >
  // lastshiftiter, is already open at iteration 0.
  s->lastshiftiter = -1;
  s->flips = 0;
  s->flipobj = HUGE_VAL;
  s->tightened = 0;
  s->nexcluded = 0;
  s->nrayrefused = 0;
  spx_progress_init(&s->progress, env, kkt);
  util_pvec_clear(&s->vec);
}

}  // namespace

// Gives floor(N^(2/3)) + 10. For N = 1000 the square is 1000000, whose cube root is 100, so the
// interval is 110; for N = 10 the largest cube within 100 is 64, so it is 14. The 128-bit square
// and cubes keep the comparison exact where 64 bits would overflow.
int64_t qp_checkpoint_interval(int64_t N) {
  if (N <= 0) return 10;
  // Largest k with k^3 <= N^2, from a floating estimate corrected exactly.
  const unsigned __int128 sq = (unsigned __int128)N * (unsigned __int128)N;
  // The estimate may land just under a whole number and be truncated, say to 99 instead of 100.
  // The two loops below move it down or up until k^3 <= N^2 < (k+1)^3 holds.
  int64_t k = int64_t(std::cbrt(double(N) * double(N)));
  auto cube = [](int64_t v) { return (unsigned __int128)v * (unsigned __int128)v * (unsigned __int128)v; };
  while (k > 0 && cube(k) > sq) --k;
  while (cube(k + 1) <= sq) ++k;
  return k + 10;
}

// The limits are strict: 99 rows give 5 candidates, 100 rows give 10. The result also sizes the
// rejected lists in qp_state_create, so both must come from the same row count.
int qp_candidates_per_pivot(int64_t r) {
  return r < 100 ? 5 : r < 500 ? 10 : r < 1000 ? 15 : r < 5000 ? 20 : r < 10000 ? 25 : r < 100000 ? 30 : 35;
}

// Builds the record and its three arrays in one zeroed block. The double arrays come before the
// int32 one, which keeps them aligned for every size: with room for 3, ratio starts right after
// the record, mag 24 bytes later and pos 48 bytes later.
qpratiotest *qp_ratio_create(int size, int *status) {
  uint64_t total;
  // Size 0 still gets room for one entry, so the array pointers stay inside the block; the size
  // field keeps the 0.
  const uint64_t k = uint64_t(size > 0 ? size : 1);
  if (size < 0 || !mem_sum_sizes(&total, {{1, align16(sizeof(qpratiotest))}, {4, k}, {8, k}, {8, k}}) ||
      total > SIZE_MAX) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *b = static_cast<char *>(mem_calloc(1, size_t(total + 32)));
  if (!b) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *r = reinterpret_cast<qpratiotest *>(b);
  char *p = b + align16(sizeof(qpratiotest));
  r->ratio = reinterpret_cast<double *>(p);
  r->mag = reinterpret_cast<double *>(p + 8 * k);
  r->pos = reinterpret_cast<int32_t *>(p + 16 * k);
  r->size = size;
  r->pivtol = 1e-8;
  r->leavepos = -1;
  *status = 0;
  return r;
}

// The arrays lie in the record's block, so this single free releases them too.
void qp_ratio_free(qpratiotest **r) { mem_free(r); }

int qp_state_create(vntenv *env, vntlp *kkt) {
  const kktlayout *k = qp_kkt_layout(kkt);
  if (!k || !kkt->lpdata) return VNTERR_NO_PROBLEM;
  qpsimplexstate *s = kkt->qpsimplex;
  // Memory is allocated and the arrays are filled only on the first call. A later call keeps their
  // contents and goes straight to reset_scalars.
  if (!s) {
    const int32_t N = kkt->lpdata->ncols, R = kkt->lpdata->nrows, P = k->nprimal;
    const int T = qp_candidates_per_pivot(R);
    // One block: the record, the bias weights, the two rejected lists and
    // the selector with its arrays.
    const int64_t biasbytes = spx_bias_size(P), selbytes = spx_candsel_size(P);
    // Tested before the casts below, which would turn a negative size into a huge unsigned one.
    if (biasbytes < 0 || selbytes < 0) return VNTERR_NO_MEMORY;
    const uint64_t o_bias = align16(sizeof(qpsimplexstate));
    const uint64_t o_rej = o_bias + align16(uint64_t(biasbytes));
    // Two int32 lists of T + 1 entries, for the rejected candidates and their partner positions; T
    // = 5 needs 48 bytes. qp_pivot_with_retry writes up to ncandpivot + 1 entries into each.
    const uint64_t o_sel = o_rej + align16(2 * 4 * uint64_t(T + 1));
    const uint64_t o_selarr = o_sel + align16(sizeof(candselect));
    const uint64_t total = o_selarr + align16(uint64_t(selbytes));
    auto *b = static_cast<char *>(mem_calloc(1, size_t(total)));
    if (!b) return VNTERR_NO_MEMORY;
    s = reinterpret_cast<qpsimplexstate *>(b);
    s->ncols = N, s->nrows = R, s->nprimal = P;
    s->bias = reinterpret_cast<biasweights *>(b + o_bias);
    s->rejcand = reinterpret_cast<int32_t *>(b + o_rej);
    s->rejpart = s->rejcand + (T + 1);
    s->sel = reinterpret_cast<candselect *>(b + o_sel);
    s->ncandpivot = T;
    // The weights are set up before the selector, which is handed a pointer to them.
    spx_bias_init(s->bias, nullptr, P, R, N, param_get_intval(env, PRM_BULK_PIVOT_LEVEL) == 0, env_clock(env));
    spx_candsel_init(s->sel, b + o_selarr, P, s->bias);
    s->ckstat = mem_alloc_n<int32_t>(P), s->wlb = mem_alloc_n<double>(N), s->wub = mem_alloc_n<double>(N);
    s->wrhs = mem_alloc_n<double>(R), s->bpos = mem_alloc_n<int32_t>(N), s->pval = mem_alloc_n<double>(P);
    s->clist = mem_alloc_n<int32_t>(P), s->boundmark = mem_alloc_n<uint8_t>(P), s->costmark = mem_alloc_n<uint8_t>(P);
    s->restpos = mem_alloc_n<int32_t>(P);
    int st = util_pvec_create(&s->vec, R);
    if (!st) s->ratio = qp_ratio_create(R, &st);
    if (!st) st = util_workvec_create(&s->alpha, R);
    // One test covers all the allocations above. The record is attached to the KKT problem only at
    // the end, so a failure leaves the problem without a state record.
    if (st || !s->ckstat || !s->wlb || !s->wub || !s->wrhs || !s->bpos || !s->pval || !s->clist || !s->boundmark ||
        !s->costmark || !s->restpos) {
      free_arrays(s);
      mem_free(&s);
      return VNTERR_NO_MEMORY;
    }
    // A borrowed pointer to the problem's own counts, not a copy: the matcnt array must stay where
    // it is as long as this record uses it.
    s->ratio->colcount = kkt->lpdata->matcnt;
    const lpdata *d = kkt->lpdata;
    // The working limits start as copies of the stored data. Shifts can then change them while the
    // stored bounds stay intact, and a restoration step in qp_pivot measures its distance as the
    // difference between the two.
    std::memcpy(s->wlb, d->lb, sizeof(double) * size_t(N));
    std::memcpy(s->wub, d->ub, sizeof(double) * size_t(N));
    std::memcpy(s->wrhs, d->rhs, sizeof(double) * size_t(R));
    for (int32_t j = 0; j < N; ++j) s->bpos[j] = -1;
    std::memset(s->boundmark, 0, size_t(P));
    std::memset(s->costmark, 0, size_t(P));
    for (int32_t p = 0; p < P; ++p) s->pval[p] = 1e37, s->ckstat[p] = 0;
    kkt->qpsimplex = s;
  }
  reset_scalars(env, kkt, s);
  return 0;
}

void qp_state_free(vntlp *kkt) {
  if (!kkt || !kkt->qpsimplex) return;
  free_arrays(kkt->qpsimplex);
  mem_free(&kkt->qpsimplex);
}

int qp_tolerances_unchanged_strict(vntenv *env, const vntlp *kkt) {
  const qpsimplexstate *s = qp_state_of(kkt);
  if (!kkt || !kkt->work || !s) return 0;
  // The Markowitz threshold gets a margin of 1e-10 for rounding. The pricing tolerance needs none,
  // as reset_scalars stores EPRHS itself in it.
  return kkt->work->tol <= env->gen->EPMRK + 1e-10 && s->pricetol <= env->gen->EPRHS;
}

// a is the feasibility that belongs to the method and b the other one. A call with (1, 0)
// therefore gives pfeas 1 and dfeas 0 for method 1, and the reverse for the dual.
void qp_set_feasibility_flags(lpsoln *soln, int a, int b) {
  if (!soln) return;
  if (soln->method == 1)
    soln->pfeas = a, soln->dfeas = b;
  else
    soln->pfeas = b, soln->dfeas = a;
}

int qp_copy_basis_to_problem(vntlp *lp, int mode, detclock *clock) {
  vntlp *kkt = lp && lp->qp ? lp->qp->kktlp : nullptr;
  const kktlayout *k = qp_kkt_layout(kkt);
  if (!k || !kkt->soln || !kkt->soln->varstat) return VNTERR_NO_PROBLEM;
  lpdata *d = lp->lpdata;
  int32_t *stat = kkt->soln->varstat;
  const int32_t n = k->n, m = k->m, P = k->nprimal, E = k->firstrc;
  // Mode 2 skips this block: it leaves the QP's basis record as it is and only closes an open
  // pair.
  if (mode <= 1) {
    if (!lp->basis)
      if (int st = prob_basis_create(lp)) return st;
    lpbasis *b = lp->basis;
    mem_free(&b->xstart), mem_free(&b->slackstart), mem_free(&b->djstart), mem_free(&b->pistart);
    if (!b->cstat) b->cstat = mem_alloc_n<int32_t>(d->colspace);
    if (!b->rstat) b->rstat = mem_alloc_n<int32_t>(d->rowspace);
    // The whole basis record goes when either array is missing, so that no half-filled basis stays
    // behind.
    if (!b->cstat || !b->rstat) {
      prob_free_basis(lp);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) b->cstat[j] = stat[j];
    for (int32_t i = 0; i < m; ++i) {
      // The slack of an equality row has a single value, so being at its upper limit means the
      // same as being at its lower one; only the latter is stored.
      int32_t v = stat[n + i];
      b->rstat[i] = (d->sense[i] == 'E' && v == QP_AT_UPPER) ? QP_AT_LOWER : v;
    }
    detclock_charge(clock, uint64_t(n) + uint64_t(m) + 1);
    if (mode == 0) return 0;
  }
  // Closing the pair after the copy is harmless to the copied statuses: it changes statuses of
  // reduced costs only, and the QP's basis holds those of columns and slacks.
  qpsimplexstate *s = kkt->qpsimplex;
  if (s && s->openpair >= 0) {
    const int j = s->openpair;
    // With a pair open, some primal column kk is nonbasic together with its reduced cost. The
    // reduced cost of kk takes over the basis position held by that of j. With firstrc 7, j = 2
    // and kk = 4, column 9 leaves and column 11 enters at the same position, so no other entry of
    // the basis head moves.
    int kk = -1;
    for (int32_t p = 0; p < P; ++p)
      if (stat[p] != QP_BASIC && stat[E + p] != QP_BASIC) kk = p;
    detclock_charge(clock, 2 * uint64_t(P) + 1);
    const int pos = s->bpos[E + j];
    // Without a both-nonbasic pair or with the reduced cost of j not basic
    // the basis cannot be closed this way; it is left as it is.
    if (kk >= 0 && pos >= 0) {
      kkt->soln->basishead[pos] = E + kk;
      s->bpos[E + kk] = pos;
      stat[E + kk] = QP_BASIC;
      // A nonbasic free column has the value 0, which is what complementarity asks of the reduced
      // cost of a basic column.
      stat[E + j] = QP_FREE;
      s->bpos[E + j] = -1;
      s->openpair = -1;
      // One column of the basis has been exchanged, so a factor of the previous basis no longer
      // fits.
      if (kkt->factor) {
        lu_lpview view;
        view.factor = kkt->factor;
        lu_discard_factor(&view);
      }
    }
  }
  return 0;
}

// Rebuilds a value for each KKT column, unscales it and distributes the values over the QP's
// solution arrays. The available mark is copied near the end, after the allocations that can make
// the call fail.
int qp_copy_solution_to_problem(vntenv *env, vntlp *lp) {
  vntlp *kkt = lp && lp->qp ? lp->qp->kktlp : nullptr;
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpsoln *ks = kkt ? kkt->soln : nullptr;
  if (!k || !ks || !ks->varstat || !ks->basishead || !ks->xbasic) return VNTERR_NO_PROBLEM;
  detclock *clock = env_clock(env);
  const lpdata *kd = kkt->lpdata;
  const int32_t N = kd->ncols, R = kd->nrows, n = k->n, m = k->m, P = k->nprimal, E = k->firstrc;
  // 1.
  if (int st = prob_soln_create(lp, 4, clock)) {
    prob_free_soln(lp);
    return st;
  }
  // 2. A value per KKT column.
  double *v = mem_alloc_n<double>(N);
  if (!v) {
    prob_free_soln(lp);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < N; ++j) {
    const int32_t st = ks->varstat[j];
    // Nonbasic columns sit on the bound their status names, free ones at 0. Basic columns get a
    // provisional 0 that the next loop replaces, so the two loops must keep this order.
    v[j] = st == QP_AT_LOWER ? kd->lb[j] : st == QP_AT_UPPER ? kd->ub[j] : 0.0;
  }
  for (int32_t i = 0; i < R; ++i) {
    const int32_t h = ks->basishead[i];
    if (h >= 0 && h < N) v[h] = ks->xbasic[i];
  }
  // Bounds and basic values are both in scaled terms, so this runs once all are in place: a value
  // of 8 with column scale 4 becomes 2.
  if (kd->colscale)
    for (int32_t j = 0; j < N; ++j) v[j] /= kd->colscale[j];
  // The values are now unscaled, so the QP's data must be too before the objective is computed
  // from them.
  prob_unscale(env, lp);
  // 3.
  lpsoln *s = lp->soln;
  const lpdata *d = lp->lpdata;
  // The KKT columns hold x from 0, the slacks from n, the row duals from nprimal and the reduced
  // costs from firstrc.
  for (int32_t j = 0; j < n; ++j) s->x[j] = v[j], s->dj[j] = v[E + j];
  for (int32_t i = 0; i < m; ++i) s->rowval[i] = v[n + i], s->pi[i] = v[P + i];
  // 4. Range columns take their row's slack.
  for (int32_t r = n; r < d->ncolsext; ++r) {
    s->dj[r] = 0.0;
    if (d->matcnt[r] < 1) continue;
    const int32_t i = d->matind[d->matbeg[r]];
    if (i < 0 || i >= m) continue;
    // The value moves from the row to its range column: a row value of 5 becomes x[r] = 5 and the
    // row is left with 0, so it is not counted twice.
    s->x[r] = s->rowval[i];
    s->rowval[i] = 0.0;
  }
  mem_free(&v);
  detclock_charge(clock, 2 * uint64_t(N) + uint64_t(R) + uint64_t(d->ncolsext) + 1);
  // 5.
  if (param_get_intval(env, PRM_PRESOLVE_DEBUG) == 2) {
    // A failed allocation here is ignored, since these start values are extra and the solution
    // arrays are already filled.
    if (lp->basis || prob_basis_create(lp) == 0) {
      lpbasis *b = lp->basis;
      if (!b->xstart) b->xstart = mem_alloc_n<double>(d->colspace);
      if (!b->slackstart) b->slackstart = mem_alloc_n<double>(d->rowspace);
      if (b->xstart && b->slackstart) {
        std::memcpy(b->xstart, s->x, sizeof(double) * size_t(d->ncolsext));
        std::memcpy(b->slackstart, s->rowval, sizeof(double) * size_t(m));
      }
    }
  }
  // 6.
  s->available = ks->available;
  s->method = ks->method;
  s->itcnt = ks->itcnt;
  s->phase1cnt = ks->phase1cnt;
  s->divvar = ks->divvar;
  s->crossppush = ks->crossppush;
  s->crosspexch = ks->crosspexch;
  s->crossdpush = ks->crossdpush;
  s->crossdexch = ks->crossdexch;
  // The objective of the point itself: the KKT system's value comes from
  // the duality identity and carries the error of the dual values (on
  // cont-050 with its rows and columns permuted 2.5e-5 off at an optimal
  // point whose primal residual was 4e-8).
  s->objval = pre_objective_from_x(lp, s->x, clock);
  s->pfeas = ks->pfeas;
  s->dfeas = ks->dfeas;
  return 0;
}

// Returns 0 also when xstart or pistart is missing, and then leaves an existing solution and the
// factor untouched. The return value alone does not tell whether a solution was stored.
int qp_solution_from_start(vntenv *env, vntlp *lp, vntlp *kkt) {
  const lpbasis *b = lp ? lp->basis : nullptr;
  if (!b || !b->xstart || !b->pistart) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  detclock *clock = env_clock(env);
  // 1.
  prob_free_soln(lp);
  if (kkt && kkt->factor) {
    lu_lpview view;
    view.factor = kkt->factor;
    lu_discard_factor(&view);
  }
  if (int st = prob_soln_create(lp, 4, clock)) {
    prob_free_soln(lp);
    return st;
  }
  lpsoln *s = lp->soln;
  // 2.
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    s->x[j] = b->xstart[j];
    // Reduced costs and slacks are optional among the start values and count as 0 when absent.
    s->dj[j] = b->djstart ? b->djstart[j] : 0.0;
  }
  for (int32_t i = 0; i < m; ++i) {
    s->rowval[i] = b->slackstart ? b->slackstart[i] : 0.0;
    s->pi[i] = b->pistart[i];
  }
  for (int32_t r = n; r < d->ncolsext; ++r)
    if (d->matcnt[r] > 0) s->x[r] = s->rowval[d->matind[d->matbeg[r]]];
  // Columns whose range is at most 1e-10 are put exactly on their lower bound: with both bounds 3,
  // a start value of 3.0000001 becomes 3. This follows the range column pass, which would
  // overwrite the result, and comes before the objective, which must see the corrected values.
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    if (d->ub[j] - d->lb[j] > 1e-10) continue;
    s->x[j] = d->lb[j];
    if (j >= n && d->matcnt[j] > 0) s->rowval[d->matind[d->matbeg[j]]] = d->lb[j];
  }
  // 3. c'x + x'Qx / 2 over the structural columns.
  s->objval = pre_objective_from_x(lp, s->x, clock);
  s->available = 1;
  detclock_charge(clock, 2 * uint64_t(d->ncolsext) + 2 * uint64_t(m) + 1);
  return 0;
}
