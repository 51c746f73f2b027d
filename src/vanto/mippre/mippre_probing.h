// Probing in the MIP search: binaries (and row slacks whose slack is a
// binary) are set tentatively to 0 and to 1, the consequences propagated
// through cliques, implications, rows and SOS sets over the solver state's
// bounds, and taken back. What both probes agree on, or what an infeasible
// probe proves, is committed; implications and two-literal cliques go to
// the state's tables; on the internal presolved problem rows left slack by
// a probe get stronger coefficients.
//
// Layers of the code: the propagation over a `probeview` (activities kept
// incrementally, undone through four reversible value arrays), the probe of
// one binary, the root pass (mode 0 at the root set-up, mode 1 in the root
// cut loop), node probing under the node bounds, and the implied-bound cut
// separator that reads the implication table.
#pragma once
#include <cstdint>
#include <vector>

#include "mip/mip_probview.h"
#include "mippre/mippre_aggregation.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct detclock;
struct cliquetable;
struct impltable;
struct incumbentbounds;

// The LP bound test of a probe: the optimal LP of the working problem, its
// objective in the minimisation form, the search's cutoff and the record of
// deferred fixings that probes' bounds go to.
struct probelptest {
  const vntlp *lp = nullptr;
  int32_t ncols = 0;
  double objective = 0;
  double cutoff = 1e75;
  incumbentbounds *record = nullptr;
};
// Propagation data of one probing call. The view's bound pointers are the
// arrays lb and ub (n columns) that the records watch.
struct probeview {
  mipprobview v{};
  int32_t m = 0;
  int32_t n = 0;
  double *lb = nullptr;
  double *ub = nullptr;
  const char *xtype = nullptr;  // search types, n columns then m row slacks
  std::vector<double> minact, maxact, thresh;
  std::vector<int32_t> mininf, maxinf;
  // Lower bounds at 0, lower bounds at 1, upper bounds at 0, upper at 1.
  revarray rec[4]{};
  revarray *curlo = nullptr;
  revarray *curhi = nullptr;
  // Queue: r < m minimum side of row r, m + r maximum side, 2m + s SOS set.
  std::vector<int32_t> queue;
  size_t qhead = 0;
  std::vector<char> queued;
  const cliquetable *cliques = nullptr;  // read in place (own cliques only)
  const impltable *impl = nullptr;
  bool crossed = false;  // a bound crossed its partner during the probe
  // Coefficient changes made through this view (the probing pass rebuilds
  // the matrix copies after any).
  int64_t coefchanges = 0;
  // Rows whose slack the implication table mentions (their coefficients
  // stay as they are); null: none.
  const std::vector<char> *slackused = nullptr;
  // Scratch of the probe of one binary: per direction the probe's value of
  // each recorded column (valid where the stamp is the generation), and a
  // row marker.
  struct probemap {
    std::vector<uint32_t> stamp;
    std::vector<double> value;
    uint32_t gen = 0;
    bool has(int32_t j) const { return stamp[size_t(j)] == gen; }
  };
  probemap maps[4];
  std::vector<int32_t> rowmark;
  uint64_t work = 0;
  detclock *clock = nullptr;
  // Set by the root pass when the working problem has an optimal LP with a
  // basis; null: no LP bound test.
  const probelptest *lptest = nullptr;
};

// Safe minimum activity of a row (of the negated row with negate): the finite
// part never overestimates the true minimum; *ninf counts infinite terms.
void mippre_probe_row_activity(int64_t cnt, const int32_t *ind, const double *val, const double *lb, const double *ub,
                               int negate, double *sum, int32_t *ninf, detclock *clock);
// Fills the view over lb/ub (n entries each) for lp and s, with activities,
// row thresholds and the four records. 0 or 1001.
int mippre_probe_view_init(probeview *pv, vntlp *lp, const mipstate *s, double *lb, double *ub, detclock *clock);
void mippre_probe_view_free(probeview *pv);
// Recomputes both activity sides of row r from the row-wise copy.
void mippre_probe_recompute_row(probeview *pv, int32_t r);
// Makes records d (0 or 1) the current ones and empties them.
void mippre_probe_use_records(probeview *pv, int d);

void mippre_probe_set_bound(probeview *pv, int32_t j, char sense, double x);
void mippre_probe_propagate_row(probeview *pv, int32_t r, int side, int *infeasible);
void mippre_probe_propagate_sos(probeview *pv, int32_t set, int *infeasible);
void mippre_probe_fix_and_propagate(probeview *pv, int32_t c, char sense, double value, int *infeasible);
void mippre_probe_row_slack(probeview *pv, int32_t r, int *infeasible);
void mippre_probe_undo(probeview *pv);

// Fills *t for the working problem lp and the solver state; false when the
// test does not apply (OPTIMALITY_REDUCTIONS off, no optimal LP with duals and basis,
// quadratic terms, no record).
bool mippre_probe_lp_test_init(const vntenv *env, const vntlp *lp, const mipstate *s, probelptest *t);
// The LP bound g of the current probe (index j, a column or n + r, at value
// v), before it is undone: the LP objective plus what the probe's bound
// moves cost at the LP's reduced costs. True when g exceeds the cutoff (the
// probe is infeasible); otherwise, with level >= 0, g becomes the threshold
// of j in the record (value 1 - v for a column) when it exceeds the LP
// objective.
bool mippre_probe_lp_bound_test(probeview *pv, int32_t j, int v, int level);

// Rows a probe leaves slack: row, probe value, amount.
struct probeslackrows {
  std::vector<int32_t> row;
  std::vector<int32_t> value;
  std::vector<double> amount;
  void clear() { row.clear(), value.clear(), amount.clear(); }
};
// Appends the rows the current probe (value v) leaves slack by more than
// 1e-4; called before the probe is undone.
void mippre_probe_find_slack_rows(probeview *pv, int v, std::vector<int32_t> &mark, probeslackrows *out);

// Sparse vectors with gaps (begin/end per vector): room for `need[k]` more
// entries in vector list[k] (increasing order). 0 or 1001.
int mippre_sparse_make_room(int32_t nvec, int64_t *total, int64_t **beg, int64_t **end, int32_t **ind, double **val,
                            int32_t nlist, const int32_t *list, const int32_t *need, detclock *clock);
// Adds x to entry a of vector i (inserted in index order when absent; the
// caller made room); an entry below 1e-6 in magnitude is removed. Returns
// the entry's new magnitude.
double mippre_sparse_add_to_entry(const int64_t *beg, int64_t *end, int32_t *cnt, int32_t *ind, double *val, double x,
                                  int32_t a, int32_t i, detclock *clock);

// Strengthens the rows of `rows` with respect to the probed column c (the
// internal presolved problem only). 0 or 1001.
int mippre_probe_strengthen_coefficients(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, int32_t c,
                                         probeslackrows *rows);

// Adds d times the slack row r0 ('<=' orientation) to each listed row that
// the probe of r0's slack at 1 leaves slack by d (the internal presolved
// problem only). 0 or 1001.
int mippre_probe_strengthen_rowslack(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, int32_t r0,
                                     probeslackrows *rows);

// Result counters of probing.
struct probecounts {
  int64_t fixed = 0;
  int64_t tightened = 0;
  int64_t senses = 0;
  int64_t joins = 0;
  int64_t cliques = 0;
  int64_t implications = 0;
};

// Probes binary column c at 0 and 1 (level < 0: test only, *infval the
// infeasible value or -1). 0 or 1001.
int mippre_probe_binary(vntenv *env, vntlp *lp, mipstate *s, probeview *pv, const double *x, int32_t c, int level,
                        bool matrixchange, int *infval, probecounts *cnt, probeslackrows *rows, int64_t cliquecap,
                        bool addrelations);

// The root pass: mode 0 at the root set-up (every free binary and 'B' row
// slack), mode 1 in the cut loop (binaries fractional at x, each once).
// budget: seconds left; phasestart: start of the root structure phase.
// 0, 1001, 114 (stopped by a callback) or an abort's MIP status; *count
// (may be null) receives fixings + tightenings.
int mippre_probe(vntenv *env, vntlp *lp, mipstate *s, const double *x, int level, double budget, int mode,
                 double phasestart, int64_t *count);
int mippre_probe_pass(vntenv *env, vntlp *lp, mipstate *s, const double *x, int level, double budget, int mode,
                      double phasestart, int64_t *count);

// Node probing (PRESLVND 2): each fractional binary of the node LP probed
// under the node bounds; infeasible values become fixings in the node's
// bound-change list and the node LP. 0 or an error.
int mippre_node_probe(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *s, mipsearchctx *ctx, int32_t *nfixed);
// The root cut loop's probing: level 0 on the binaries fractional at the
// root LP point x not probed yet, within what the root structure left of
// the probing time; *count receives fixings + tightenings of the global
// bounds. 0, 114, an abort's MIP status or an error.
int mippre_cutloop_probe(vntenv *env, vntlp *lp, mipstate *s, const double *x, int64_t *count);

// Best implied bound of index j (column, or n + r for a row slack) on side
// 'L' or 'U' at the point x (slack values z of the rows, or null); *entry
// receives the implication giving it (-1 when none beats the start value).
double mippre_impl_best_bound(const mipstate *s, const impltable *t, int32_t j, char sense, const double *x,
                              const double *z, int64_t *entry, detclock *clock);
// Implied-bound cuts (type 8) at x into the pool part of `thread`.
struct cutpool;
int mippre_separate_implbd(vntenv *env, vntlp *lp, mipstate *s, cutpool *pool, int32_t thread, const double *x,
                           int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
