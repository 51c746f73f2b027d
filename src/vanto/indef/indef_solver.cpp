/*
 * Builds the solver record from a supernode partition, loads its order and row structure, drives
 * the numeric factorization and answers solves and inertia queries. The record is created first,
 * then given its structure, factored and solved with; indef_solve refuses to run until
 * sv->factored is set. indef_factor and indef_solve cooperate through nescalate: a poor accuracy
 * check or an unfinished refinement sets it, and indef_factor repeats its work while a step is
 * pending and can still change the factor. Callers of indef_solve pass vectors in problem order,
 * and the permutation happens inside.
 */
#include "indef/indef_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <new>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "indef/indef_numeric.h"
#include "indef/indef_solve.h"
#include "indef/indef_spmat.h"

int indef_solver_create(indefsolver **handle, vntenv *env, int32_t N, int32_t nsuper, const int32_t *widths,
                        const int32_t *rowcounts, int32_t qflag, int32_t nthreads) {
  *handle = nullptr;
  if (N < 0 || nsuper < 0 || nthreads < 1) return VNTERR_BAD_ARGUMENT;
  // The sum is kept in 64 bits so that a bad partition cannot wrap around and match N by accident.
  // Supernodes of width 0 pass the check.
  int64_t sum = 0;
  for (int32_t s = 0; s < nsuper; ++s) {
    if (widths[s] < 0 || rowcounts[s] < widths[s]) return VNTERR_BAD_ARGUMENT;
    sum += widths[s];
  }
  if (sum != N) return VNTERR_BAD_ARGUMENT;
  auto *sv = static_cast<indefsolver *>(mem_calloc(1, sizeof(indefsolver)));
  if (!sv) return VNTERR_NO_MEMORY;
  sv->env = env;
  sv->N = N;
  sv->nsuper = nsuper;
  sv->nthreads = nthreads;
  sv->qflag = qflag;
  sv->tau = 1e-6;
  sv->mu = 1.0;
  const uint64_t n = uint64_t(N), t = uint64_t(nthreads);
  uint64_t total = 0;
  // The arrays are only pointers into one block, so every carve below needs its entry in this
  // list; an array added in one place must be added in the other.
  if (!mem_sum_sizes(&total, {{sizeof(double), n},   // rowsum
                              {sizeof(int32_t), n},  // col2snode
                              {sizeof(int32_t), n},  // perm
                              {sizeof(int32_t), n},  // fact2solver
                              {sizeof(int32_t), n},  // solver2fact
                              {sizeof(double), n},   // constdiag
                              {sizeof(double), n},   // kdiag
                              {sizeof(double), n},   // pospart
                              {sizeof(double), n},   // negpart
                              {sizeof(indefset *), t},
                              {sizeof(indefset *), t},
                              {sizeof(indefsnode *), uint64_t(nsuper)},
                              {sizeof(indefvalmem *), t},
                              {sizeof(indefthread), t},
                              {sizeof(mtjob), t}})) {
    mem_free(&sv);
    return VNTERR_NO_MEMORY;
  }
  sv->base = mem_calloc(size_t(total), 1);
  if (!sv->base) {
    mem_free(&sv);
    return VNTERR_NO_MEMORY;
  }
  char *at = static_cast<char *>(sv->base);
  // Each piece is rounded up to a multiple of 16 bytes, which keeps the next one aligned for
  // doubles and pointers: 20 bytes advance the cursor by 32.
  auto carve = [&at](uint64_t bytes) {
    char *r = at;
    at += (bytes + 15) / 16 * 16;
    return r;
  };
  sv->rowsum = reinterpret_cast<double *>(carve(8 * n));
  sv->col2snode = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->perm = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->fact2solver = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->solver2fact = reinterpret_cast<int32_t *>(carve(4 * n));
  sv->constdiag = reinterpret_cast<double *>(carve(8 * n));
  sv->kdiag = reinterpret_cast<double *>(carve(8 * n));
  sv->pospart = reinterpret_cast<double *>(carve(8 * n));
  sv->negpart = reinterpret_cast<double *>(carve(8 * n));
  sv->sets1 = reinterpret_cast<indefset **>(carve(sizeof(indefset *) * t));
  sv->sets2 = reinterpret_cast<indefset **>(carve(sizeof(indefset *) * t));
  sv->snodes = reinterpret_cast<indefsnode **>(carve(sizeof(indefsnode *) * uint64_t(nsuper)));
  sv->valmem = reinterpret_cast<indefvalmem **>(carve(sizeof(indefvalmem *) * t));
  sv->threads = reinterpret_cast<indefthread *>(carve(sizeof(indefthread) * t));
  sv->jobs = reinterpret_cast<mtjob *>(carve(sizeof(mtjob) * t));
  for (int32_t k = 0; k < nthreads; ++k) {
    sv->threads[k].solver = sv;
    sv->threads[k].index = k;
  }
  // From here on a failure is kept in st and the later steps are skipped, so that one exit can
  // release the partly built record. The record was zeroed, so pointers not reached yet are null.
  sv->lock = new (std::nothrow) std::mutex;
  // Per-supernode solve arrays and the task table.
  const uint64_t ns = uint64_t(nsuper);
  uint64_t svtotal = 0, tasktotal = 0;
  int st = sv->lock ? 0 : VNTERR_NO_MEMORY;
  if (!st && (!mem_sum_sizes(&svtotal, {{sizeof(uint8_t), n},
                                        {sizeof(double), n},
                                        {sizeof(int32_t), ns},
                                        {sizeof(int32_t), ns},
                                        {sizeof(double *), ns},
                                        {sizeof(int32_t), ns},
                                        {sizeof(int32_t), ns},
                                        {sizeof(int64_t), ns}}) ||
              !mem_sum_sizes(&tasktotal, {{sizeof(int32_t), ns}, {sizeof(int32_t), ns}, {sizeof(uint8_t), ns}})))
    st = VNTERR_NO_MEMORY;
  if (!st) {
    sv->svbase = mem_calloc(size_t(svtotal) + 16, 1);
    sv->taskbase = mem_calloc(size_t(tasktotal) + 16, 1);
    if (!sv->svbase || !sv->taskbase) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    // carve holds `at` by reference, so moving `at` to another block makes the same lambda cut
    // that block.
    at = static_cast<char *>(sv->svbase);
    sv->svkinds = reinterpret_cast<uint8_t *>(carve(n));
    sv->svdinv = reinterpret_cast<double *>(carve(8 * n));
    sv->svnrows = reinterpret_cast<int32_t *>(carve(4 * ns));
    sv->svwidth = reinterpret_cast<int32_t *>(carve(4 * ns));
    sv->svblock = reinterpret_cast<double **>(carve(sizeof(double *) * ns));
    sv->svfirst = reinterpret_cast<int32_t *>(carve(4 * ns));
    sv->svkindoff = reinterpret_cast<int32_t *>(carve(4 * ns));
    sv->svrowoff = reinterpret_cast<int64_t *>(carve(8 * ns));
    at = static_cast<char *>(sv->taskbase);
    sv->taskfirst = reinterpret_cast<int32_t *>(carve(4 * ns));
    sv->taskend = reinterpret_cast<int32_t *>(carve(4 * ns));
    // std::atomic<uint8_t> has the size and alignment of a byte and starts
    // zero in zeroed memory.
    static_assert(sizeof(std::atomic<uint8_t>) == 1);
    sv->state = reinterpret_cast<std::atomic<uint8_t> *>(carve(ns));
    // The table starts with one task per supernode: task k covers [k, k + 1).
    sv->ntasks = nsuper;
    for (int32_t k = 0; k < nsuper; ++k) {
      sv->taskfirst[k] = k;
      sv->taskend[k] = k + 1;
    }
  }
  if (!st) st = indef_data_create(&sv->data, N);
  // pos runs on across the supernodes and gives each one a contiguous range of solver positions.
  // Widths 2 and 3 yield first = 0 and 2.
  int32_t pos = 0;
  for (int32_t s = 0; st == 0 && s < nsuper; ++s) {
    st = indef_snode_create(&sv->snodes[s], widths[s], rowcounts[s], s, nthreads);
    if (st) break;
    indefsnode *sn = sv->snodes[s];
    sn->first = pos;
    sn->parent = -1;
    sn->flags = 0;
    for (int32_t k = 0; k < widths[s]; ++k, ++pos) {
      sn->cols[k] = pos;
      sv->col2snode[pos] = s;
      // The factor maps start as the identity, and so does perm until indef_solver_load_structure
      // replaces it.
      sv->fact2solver[pos] = pos;
      sv->solver2fact[pos] = pos;
      sv->perm[pos] = pos;
    }
  }
  // Value memory: room for every block of the set-up's partition and a
  // margin (10 % with one thread, 20 % split over the threads).
  int64_t blocks = 0;
  for (int32_t s = 0; st == 0 && s < nsuper; ++s) {
    int64_t b = 0;
    // Width times row count can pass 32 bits and the total can pass 64, so both steps are checked
    // and an overflow is reported as lack of memory.
    if (__builtin_mul_overflow(int64_t(widths[s]), int64_t(rowcounts[s]), &b) ||
        __builtin_add_overflow(blocks, b, &blocks))
      st = VNTERR_NO_MEMORY;
  }
  for (int32_t k = 0; st == 0 && k < nthreads; ++k) {
    int64_t cap = 0, margin = nthreads == 1 ? blocks / 10 : blocks / 5;
    // For 1000 entries one thread gets 1100, while each of four threads gets (1000 + 200) / 4 =
    // 300. If adding the margin overflows, it is dropped.
    if (__builtin_add_overflow(blocks, margin, &cap)) cap = blocks;
    const int64_t plain = nthreads == 1 ? blocks : blocks / nthreads;
    if (nthreads > 1) cap /= nthreads;
    st = indefvalmem_create(&sv->valmem[k], cap);
    // A failed request with the margin is tried once more without it, 250 entries in the
    // four-thread example, before the creation gives up.
    if (st) st = indefvalmem_create(&sv->valmem[k], plain);
    // Threads get clocks of their own only in a team; with one thread the pointer stays null.
    if (!st && nthreads > 1) {
      sv->threads[k].clock = util_detclock_create(env_clock(env));
      if (!sv->threads[k].clock) st = VNTERR_NO_MEMORY;
    }
  }
  for (int32_t k = 0; st == 0 && k < nthreads; ++k) {
    st = indefset_create(&sv->sets1[k], N);
    if (!st && nthreads > 1) st = indefset_create(&sv->sets2[k], N);
  }
  if (st) {
    // The handle has not been set yet, so the caller sees it empty after a failure.
    indef_solver_free(&sv, nullptr);
    return st;
  }
  *handle = sv;
  return 0;
}

// Also serves as the clean-up of a half-finished creation. The supernode table and the per-thread
// tables lie inside base, so what they point to must be released before base, and the record
// itself goes last because its counts steer the loops.
void indef_solver_free(indefsolver **handle, detclock *clock) {
  if (!handle || !*handle) return;
  indefsolver *sv = *handle;
  if (sv->base) {
    for (int32_t s = 0; s < sv->nsuper; ++s) indef_snode_free(&sv->snodes[s], clock);
    for (int32_t k = 0; k < sv->nthreads; ++k) {
      indefset_free(&sv->sets1[k]);
      indefset_free(&sv->sets2[k]);
      indefvalmem_free_chain(&sv->valmem[k]);
      util_detclock_free(&sv->threads[k].clock);
    }
  }
  // Deleting a null pointer does nothing, which covers a creation that failed to get the lock.
  delete sv->lock;
  sv->lock = nullptr;
  mem_free(&sv->svrows);
  mem_free(&sv->svpoff);
  mem_free(&sv->svbase);
  mem_free(&sv->taskbase);
  indef_data_free(&sv->data);
  mem_free(&sv->base);
  mem_free(handle);
  detclock_charge(clock, uint64_t(sv ? 1 : 0) + 1);
}

// The whole partition is compared before anything is written. The rows are checked while they are
// copied, so a failure there returns with the new perm and the earlier rows already in place.
int indef_solver_load_structure(indefsolver *solver, const indefsymbolic *sym) {
  if (sym->N != solver->N || sym->nsuper != solver->nsuper) return VNTERR_BAD_ARGUMENT;
  for (int32_t s = 0; s < sym->nsuper; ++s) {
    indefsnode *sn = solver->snodes[s];
    if (sym->first[s] != sn->first || sym->first[s + 1] - sym->first[s] != sn->width ||
        sym->rowbeg[s + 1] - sym->rowbeg[s] != int64_t(sn->nrows - sn->width))
      return VNTERR_BAD_ARGUMENT;
  }
  for (int32_t p = 0; p < sym->N; ++p) solver->perm[p] = sym->perm[p];
  for (int32_t s = 0; s < sym->nsuper; ++s) {
    indefsnode *sn = solver->snodes[s];
    // With first = 4 and width = 2, rows 7, 9 are accepted, while 5 is an own position and 9, 7 is
    // out of order. The binary searches and the solve sweeps rely on this order.
    const int32_t *r = sym->rowind + sym->rowbeg[s];
    for (int32_t l = 0; l < sn->nrows - sn->width; ++l) {
      // rows lie beyond the supernode's own positions, ascending
      if (r[l] < sn->first + sn->width || r[l] >= solver->N || (l > 0 && r[l] <= r[l - 1])) return VNTERR_BAD_ARGUMENT;
      sn->offrows[l] = r[l];
    }
  }
  return 0;
}

int indef_create(vntenv *env, indefsolver **handle, int32_t N, int32_t nsuper, const int32_t *widths,
                 const int32_t *rowcounts, int32_t qflag) {
  // A solver still held by the handle is released first, so its factor and settings do not carry
  // over.
  if (*handle) indef_free(handle, env_clock(env));
  // At least one thread is requested because indef_solver_create refuses a smaller count.
  const int32_t T = env ? std::max(1, thr_count_barrier(env)) : 1;
  return indef_solver_create(handle, env, N, nsuper, widths, rowcounts, qflag, T);
}

void indef_free(indefsolver **handle, detclock *clock) { indef_solver_free(handle, clock); }

void indef_set_pivot_threshold(indefsolver *solver, double t) { solver->tau = t; }
void indef_set_perturbation_factor(indefsolver *solver, double u) { solver->mu = u; }
int indef_get_norm_state(const indefsolver *solver) { return solver->normstate; }
// State 0 makes indef_compute_norm rebuild the row sums, state 1 only the norm, and state 2 makes
// it return at once.
void indef_set_norm_state(indefsolver *solver, int state) { solver->normstate = state; }
// indef_compute_norm looks at this flag only while normstate is below 2, so the mark alone does
// not refresh a cached norm.
void indef_mark_diagonal_stale(indefsolver *solver) { solver->kdiagcurrent = 0; }

namespace {

// Whether one more escalation step can change the factor: a perturbation
// factor below 1 still grows; at 1 only the threshold moves, and that
// changes nothing when no supernode read it or it is at its cap.
bool escalation_can_change(const indefsolver *sv) {
  if (sv->mu < 1.0) return true;
  return sv->tauchanges && sv->tau < 0.1;
}

}  // namespace

// A new diagonal leaves the off-diagonal part of K alone, so only what depends on the diagonal is
// renewed before the factor loop. The loop factors, tests the factor on a known right-hand side
// and repeats while an escalation is pending.
int indef_factor(vntenv *env, indefsolver *sv, const double *diag) {
  detclock *clock = env_clock(env);
  const int32_t N = sv->N;
  indefdata *data = sv->data;
  // A null diag keeps the values of the previous call.
  if (diag) std::memcpy(data->diag, diag, sizeof(double) * size_t(N));
  // Dropping from 2 to 1 keeps the row sums, which do not contain the diagonal; a state of 0 stays
  // 0, so missing row sums are still computed.
  if (sv->normstate == 2) sv->normstate = 1;
  sv->kdiagcurrent = 0;
  // The scattered copy stores its own diagonal and has to be updated as well. diag is in problem
  // order and goes through perm, while constdiag is already in solver order; j * L + j is the
  // diagonal of column j.
  if (const origspmat *o = data->orig) {
    for (int32_t s = 0; s < sv->nsuper; ++s) {
      const int32_t w = o->widths[s], L = o->nrows[s], f = o->cols[s][0];
      for (int32_t j = 0; j < w; ++j)
        o->blocks[s][int64_t(j) * L + j] = data->diag[sv->perm[f + j]] + sv->constdiag[f + j];
    }
    detclock_charge(clock, uint64_t(N) + 1);
  }
  auto *x = static_cast<double *>(mem_alloc(sizeof(double) * (2 * size_t(N) + 1)));
  if (!x) return VNTERR_NO_MEMORY;
  double *y = x + N;
  // Within this loop only indef_factor_numeric can move tau or mu or clear nescalate, so the
  // loop's end depends on what it does with a pending step.
  for (;;) {
    int st = indef_compute_norm(sv, clock);
    if (!st) st = indef_factor_numeric(env, sv);
    if (st) {
      mem_free(&x);
      return st;
    }
    // Accuracy check: the solution of K x = (1/N, ..., 1/N) multiplied back.
    const double e = N > 0 ? 1.0 / N : 0.0;
    for (int32_t p = 0; p < N; ++p) x[p] = e;
    st = indef_solve_inplace(sv, x, clock);
    if (!st) st = indef_multiply(env, sv, x, y, clock);
    if (st) {
      mem_free(&x);
      return st;
    }
    double err = 0;
    for (int32_t p = 0; p < N; ++p) err += std::fabs(y[p] - e);
    detclock_charge(clock, 2 * uint64_t(N) + 1);
    // The right-hand side sums to 1, so err is already relative to its 1-norm. With N = 4 each
    // entry is 0.25, and the four deviations together may reach 1e-6.
    if (err > 1e-6) sv->nescalate = 1;
    // A step left pending by an earlier indef_solve counts here too, even when this check passed.
    if (!(sv->nescalate > 0 && sv->tau < 0.1)) break;
    // A refactorization that cannot differ from this one is not made; the
    // step stays pending for the next factorization.
    if (!escalation_can_change(sv)) break;
  }
  mem_free(&x);
  return 0;
}

// w first carries the right-hand side in solver order, which frees x to receive the refined
// solution. Permuting cannot be done in place, so w then takes the result in problem order and is
// copied back.
int indef_solve(vntenv *env, indefsolver *sv, double *x) {
  // Without a factor from a successful factorization there is nothing to
  // solve with (the blocks of a failed one are partly built).
  if (!sv->factored) return VNTERR_BAD_ARGUMENT;
  const int32_t N = sv->N;
  auto *w = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(N) + 1)));
  if (!w) return VNTERR_NO_MEMORY;
  indef_permute_in(sv, x, w);
  double rinf = 0, r1 = 0, rel = 0;
  const int st = indef_solve_refine(env, sv, w, x, &rinf, &r1, &rel);
  if (st == VNTERR_NO_MEMORY) {
    mem_free(&w);
    return st;
  }
  // The other non-zero ends still deliver x, but they ask the next indef_factor for stronger
  // pivoting.
  if (st) sv->nescalate = 1;
  indef_permute_out(sv, x, w);
  std::memcpy(x, w, sizeof(double) * size_t(N));
  mem_free(&w);
  return st;
}

// Counts signs from the pivots alone, without computing eigenvalues. Pivots of kind zero, one with
// pdiag 3, and one 2x2 pair give pos = 2, neg = 1, zero = 1.
void indef_inertia(vntenv *env, const indefsolver *sv, int32_t *pos, int32_t *neg, int32_t *zero) {
  *pos = *neg = *zero = 0;
  for (int32_t s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    for (int32_t k = 0; k < sn->width; ++k) {
      switch (sn->kinds[k]) {
        case indefpivkind::zero: ++*zero; break;
        case indefpivkind::one: ++*(sn->d->pdiag[k] > 0 ? pos : neg); break;
        // A 2x2 pivot is counted as one eigenvalue of each sign, which holds when its determinant
        // is negative: {0, 2; 2, 0} has 2 and -2. The extra ++k passes over its second column.
        default:
          ++*pos;
          ++*neg;
          ++k;
      }
    }
  }
  env_charge(env, 2 * (uint64_t(sv->N) + uint64_t(sv->nsuper)) + 1);
}
