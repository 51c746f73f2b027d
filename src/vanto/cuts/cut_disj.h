// Disjunctive cuts (type 7) by lift-and-project on an equality-form copy of
// the root LP, and objective-disjunction cuts (type 13) from strong
// branching on binaries.
//
// The disjunctive separator solves, for fractional basic integer columns
// x_k ranked by their rounding penalties, the two branches x_k <= floor and
// x_k >= ceil of a private equality-form copy of the node LP ("disjd": one
// slack column per 'L', 'G' and ranged row, unscaled) from the node basis,
// moves the two optimal reduced-cost vectors towards a deeper common cut
// (the improvement step below), strengthens the integer coefficients by
// integer rounding and hands the cut to the pool. A branch that is empty,
// or a rounding penalty that reaches the gap, tightens the column's bound
// in the search's global bounds instead (counted as one cut).
//
// Both separators run at the root only: their cuts and fixings come from
// the root LP under the global bounds, so below the root they would hold
// for the node's subtree only.
#pragma once
#include <cstdint>
#include <vector>

#include "vanto/vanto.h"

struct vntenv;
struct disjstats;
struct objdisjstats;
struct vntlp;
struct detclock;
struct cutsepctx;

constexpr int CUT_WHEREFROM_DISJCUT = VNT_CALLBACK_MIP_DISJCUT;

// ---- improvement step ----

// Two-sided ratio test over entries 0 .. count-1 of direction g: statuses
// stat[col[i]] (0 at lower: the value must stay >= 0, 2 at upper: <= 0,
// 1 basic: no limit, 3 free nonbasic: blocks at once), values d[i]. Entries
// with |g_i| < 1e-10 are skipped. *lplus >= 0 is the largest step up, *qplus
// its entry, *lminus <= 0 the largest step down, *qminus its entry (-1 when
// no entry limits that side; the steps are then +-1e75). First entry wins
// ties.
void cut_disj_ratio_test(int32_t count, const double *g, const int *stat, const int32_t *col, const double *d,
                         detclock *clock, double *lplus, int32_t *qplus, double *lminus, int32_t *qminus);

// Row r of the row-major matrix with rows of length J: zero, entry p one.
void cut_disj_unit_row(int32_t r, int32_t J, int32_t p, double *mat, detclock *clock);

// What the improvement step reads. The separation LP holds the up branch's
// optimal basis (with its factor); S1[k] is 0 on entry (k then has the same
// status in both bases) and 2 again on return.
struct disjimprovein {
  vntenv *env = nullptr;
  vntlp *sep = nullptr;
  int32_t T = 0, m = 0;
  const int64_t *cbeg = nullptr;  // column-wise matrix of the separation LP
  const int32_t *ccnt = nullptr;
  const int32_t *cind = nullptr;
  const double *cval = nullptr;
  const double *lb = nullptr, *ub = nullptr;  // bounds (the node's)
  const double *x = nullptr;                  // node solution over the T columns
  int *S1 = nullptr;                          // branch statuses
  const int *S2 = nullptr;
  const double *d1 = nullptr, *d2 = nullptr;  // branch reduced costs
  double z1 = 0, z2 = 0;                      // branch objectives
  int32_t k = -1;
  double fl = 0;
  bool improve = true;  // false: no improvement iteration (the lists and checks only)
};

struct disjimproveout {
  std::vector<int32_t> L1, L2, P;
  std::vector<double> V1, V2;
  std::vector<double> w;  // B^-T times V1 on the basic L1 entries (m entries)
  int32_t D1 = 0, D2 = 0;
  int32_t iterations = 0;  // improvement iterations run
  int32_t moves = 0;       // of them with a positive step
  double depth0 = 0;       // depth of the branch-1 inequality before and after the iterations
  double depth1 = 0;
};

enum disj_improve_outcome {
  DISJ_IMPROVE_CUT = 0,    // out holds the final vectors
  DISJ_IMPROVE_SKIP = 1,   // next candidate
  DISJ_IMPROVE_END = 2,    // end the separator with *status
  DISJ_IMPROVE_NOMEM = 3,  // the work arrays could not be allocated (candidate skipped)
};

// Largest number of differing branch-1 columns the step works on.
constexpr int32_t DISJ_MAX_DIFF = 200;

int cut_disj_improve(const disjimprovein &in, disjimproveout *out, int *status);

// ---- the separators ----

// The separation LP "disjd" of a solved LP: its columns (objective negated
// for a maximising LP), then one slack column per row not 'E' in row order
// ('L' +1, 'G' -1, ranged rows -1 with the range as bounds), every row of
// sense 'E' with the LP's right-hand side, minimise, unscaled values. The
// caller frees *out. 0, 1001, or the negated status of a failed query.
int cut_disj_separation_lp(vntenv *env, vntlp *lp, const char *ctype, vntlp **out);

// The cut alpha x >= beta over the n structural columns as the pool stores
// it: values -alpha_j / a (a = max |alpha_j|), right-hand side -beta / a.
// False (no cut) when a < 1e-5, a value between 1e-10 and the tolerance
// (1e-4 for a cut built with cut rows, else 1e-8) appears, no value is left
// or the violation at x is below 1e-5; *viol is the violation.
bool cut_disj_normalise(int32_t n, const double *alpha, double beta, bool usescutrow, const double *x,
                        std::vector<int32_t> *ind, std::vector<double> *val, double *rhs, double *viol);

// Exit status of the disjunctive separator: 11 -> 107 / 108 and 25 -> 131 /
// 132 by incumbent existence, 114 -> 113 with an incumbent, else unchanged.
int cut_disj_exit_status(int st, bool incumbent);

// The separation round's entries (cut_separate.cpp).
int cut_sep_disj(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
int cut_sep_objdisj(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// Switches for tests and benches: the improvement step on (default) or off
// on env (env->disjimproveoff; children inherit it), and the per-candidate
// work arrays failing to allocate on env (env->disjfailwork; children
// inherit it). The results of the last disjunctive call on env (disjstats
// of base/env.h).
void cut_disj_set_improve(vntenv *env, bool on);
void cut_disj_test_fail_work(vntenv *env, bool on);
disjstats cut_disj_last_stats(const vntenv *env);
// The objective-disjunction calls on env since the last reset
// (objdisjstats of base/env.h).
void cut_objdisj_reset_stats(vntenv *env);
objdisjstats cut_objdisj_stats(const vntenv *env);
