// Primal pricing: the dispatch by pricing kind, the reduced-cost update
// shared by the full, devex and steepest-edge kinds, full pricing, devex,
// primal steepest edge (plain and relative to a reference framework) and
// partial pricing. Each kind keeps one record on the primal state; at most
// one exists at a time (every setup frees the others).
//
// Reduced costs d (solution record, one per variable) follow the primal
// sign convention: a variable at its upper bound stores its reduced cost
// negated, so a negative entry always improves; basic variables hold 1e37.
// Pricing marks are the per-variable classes of the simplex work record
// (0 eligible, 1 partial-pricing candidate, 2 fixed, 33 rejected); the
// array covers the variables below ncolsslack, later ones count as 0.
#pragma once
#include <cstdint>

#include "simplex/spx_heap.h"
#include "simplex/spx_primalstate.h"
#include "simplex/spx_workvec.h"

struct vntenv;
struct vntlp;
struct detclock;

// Part the full, devex and steepest-edge records share.
struct pprice_common {
  int32_t nvars;      // N = ns + m
  int32_t nrows;      // m
  int32_t nfree;      // entries of the free list
  int32_t *cand;      // PRICE_CANDIDATES entries, the state's candidate list
  double *cost;       // pricing costs (N)
  packedvec rho;      // row r of B^-1 when the record computed it (m)
  workvec row;        // pivot row over the nonbasic variables when the record computed it (N)
  candselect sel;     // over the record's price values, weighted by the fill bias
  int32_t *freelist;  // free or superbasic variables found at setup (N + 1)
};

struct primalfull {
  pprice_common c;
};

struct devexweights {
  pprice_common c;
  double *w;          // reference weights (N), 1 after a reset
  double *price;      // d_j / w_j, 1e37 for basic or marked variables
  int32_t recompute;  // the price array must be rebuilt before the next pricing
};

struct psenorms {
  pprice_common c;
  double *gamma;  // 1 + ||B^-1 a_j||^2 (framework: mark + the squares at marked positions)
  double *price;  // d_j |d_j| / gamma_j, 1e37 for basic or marked variables
  workvec col;    // transformed column while norms are computed (max(N, m))
  double *w;      // B^-T alpha_q of the current update (max(N, m))
  int32_t recompute;
  int32_t *frame;  // kind 3: N variable marks, then m position marks; else null
};

// Candidates the full and partial records hold: the partial one keeps one
// slot less than the others.
constexpr int PARTIAL_CANDIDATES = PRICE_CANDIDATES - 1;

struct partialprice {
  int32_t keep;       // best candidates of the previous call that stay listed
  int32_t target;     // more candidates than this end the section scan (>= 2)
  int32_t stride;     // distance of the variables of one section = number of sections
  int32_t next;       // next section to scan
  int32_t count;      // listed candidates
  int32_t *cand;      // PARTIAL_CANDIDATES entries, the state's candidate list
  double *cost;       // costs of the structural columns (ns)
  int32_t *order;     // sort positions (g)
  char *dir;          // 'I' increase, 'D' decrease (g)
  double chosen;      // signed reduced cost of the last choice
  int32_t *list;      // candidate variables (g)
  double *key;        // their keys (g)
  biasweights *bias;  // the state's fill-bias record
  int32_t reeval;     // re-evaluate the listed candidates at the next call
  int32_t nvars;      // N
  int32_t cap;        // g = target + N / stride + 2
};

// ---- dispatch ----
// Chooses the entering variable; 1 with *j set, or 0 with *j = -1.
int spx_primal_price(primalstate *ps, vntlp *lp, int *j, detclock *clock);
// Reduced costs (and for partial pricing the duals) after a basis change.
// q entering, r leaving position, p leaving variable (< 0: bound flip of
// q), flips the flip list or null, t the dual step, dp the new reduced cost
// of p, dq the signed reduced cost of q; rho and pivrow may be null.
// Returns 1, or 0 when no pricing record exists.
int spx_primal_pricing_update(primalstate *ps, int q, int r, int p, int enterstat, packedvec *flips, double t,
                              double dp, double dq, vntlp *lp, double *y, const packedvec *rho, double *d,
                              const workvec *pivrow, detclock *clock);
// Norms after a basis change (steepest edge first, then devex), before the
// basis head changes; *rho and *pivrow may be null on entry and receive the
// vectors a record computed.
void spx_primal_norms_update(primalstate *ps, vntlp *lp, int r, int p, int q, workvec *alpha, const packedvec **rho,
                             const workvec **pivrow, detclock *clock);
void spx_primal_pricing_columns_changed(primalstate *ps, vntlp *lp, int c, const int *list, detclock *clock);
void spx_primal_pricing_restart(primalstate *ps);
// Variable j became free or superbasic during the run (a basis repair put
// it on the superbasic list): the full, devex and steepest-edge records
// price such variables from their free list only, so j joins it.
void spx_primal_pricing_add_free(primalstate *ps, int j);
// Recomputes the duals and all reduced costs (or, for partial pricing,
// the duals) of the active kind; 0 or the status of the solve set-up.
int spx_primal_reprice(vntenv *env, primalstate *ps, vntlp *lp, detclock *clock);
// Exact reduced cost of variable j from the duals y (clipped to +-1e75).
void spx_reduced_cost(const vntlp *lp, int j, double *out, const double *y, detclock *clock);

// ---- full pricing ----
int spx_primal_full_setup(vntenv *env, vntlp *lp);
void spx_primal_full_free(vntlp *lp);
int spx_full_price(primalfull *f, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol);
void spx_full_columns_changed(primalfull *f, vntlp *lp, int c, const int *list, detclock *clock);
void spx_full_restart(primalfull *f);
int spx_full_reprice(vntenv *env, primalfull *f, vntlp *lp, detclock *clock);

// ---- devex ----
int spx_devex_setup(vntenv *env, vntlp *lp);
void spx_devex_free(vntlp *lp);
void spx_devex_reset(vntlp *lp, detclock *clock);
void spx_devex_restart(devexweights *dw);
void spx_devex_columns_changed(devexweights *dw, vntlp *lp, int c, const int *list, detclock *clock);
int spx_devex_reprice(vntenv *env, devexweights *dw, vntlp *lp, detclock *clock);
void spx_devex_update_weights(devexweights *dw, vntlp *lp, int r, int p, int q, const workvec *alpha,
                              const packedvec **rho, const workvec **pivrow, detclock *clock);
int spx_devex_price(devexweights *dw, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol);

// ---- steepest edge ----
int spx_pse_setup(vntenv *env, vntlp *lp);
void spx_pse_free(vntlp *lp);
int spx_pse_framework_alloc(vntenv *env, vntlp *lp);
// All norms; *stop (when given) set to 1 when the abort test stopped it.
int spx_pse_compute_norms(vntenv *env, vntlp *lp, int *stop, int use_stored);
int spx_pse_compute_norms_rowwise(vntenv *env, vntlp *lp, double *gamma, int *stop);
void spx_pse_restart(psenorms *pn);
// Framework position marks read again from the basis head: a fresh
// factorization may order the head's positions anew.
void spx_pse_positions_refresh(psenorms *pn, const vntlp *lp, detclock *clock);
void spx_pse_columns_changed(psenorms *pn, vntlp *lp, int c, const int *list, detclock *clock);
int spx_pse_reprice(vntenv *env, psenorms *pn, vntlp *lp, detclock *clock);
void spx_pse_update_norms(psenorms *pn, vntlp *lp, int r, int p, int q, workvec *alpha, const packedvec **rho,
                          const workvec **pivrow, detclock *clock);
int spx_pse_price(psenorms *pn, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol);

// ---- partial pricing ----
int spx_partial_setup(vntenv *env, vntlp *lp);
void spx_partial_free(vntlp *lp);
// Section target of n structural columns, m rows and PRICELIM p.
int spx_partial_target(int n, int m, int p);
int spx_partial_price(partialprice *pp, vntlp *lp, int32_t *marks, int *j, detclock *clock, double tol);
inline double spx_partial_chosen_value(const partialprice *pp) { return pp->chosen; }
void spx_partial_update(partialprice *pp, int q, int r, int p, packedvec *flips, vntlp *lp, double t, double dq,
                        double *y, const packedvec *rho, detclock *clock);
int spx_partial_reprice(vntenv *env, partialprice *pp, vntlp *lp, double *y, detclock *clock);
inline void spx_partial_restart(partialprice *pp) { pp->reeval = 1; }
inline void spx_partial_columns_changed(partialprice *pp) { pp->reeval = 1; }

// ---- pricing statistics of the primal state ----
// 1 when the measured solve forms are due at this iteration.
int lpopt_primal_norm_check_due(const vntlp *lp);
void lpopt_primal_count_pricing_pass(vntlp *lp, int64_t work1, int32_t work2);
void lpopt_primal_count_ftran_pass(vntlp *lp, int64_t work);
void lpopt_primal_count_btran_pass(vntlp *lp, int64_t work1, int64_t work2);
// Candidates one primal iteration step tries, by row count (5 to 35).
int spx_primal_candidates(int m);
