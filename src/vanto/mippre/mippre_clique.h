// The clique table: set-packing constraints over binary literals, the
// conflict graph of a MIP in compact form. Column j at 1 is the literal
// j + 1, column j at 0 the literal -(j + 1) (= ~j); 0 is never a literal.
//
// The table lives in the MIP solver state (`mipstate::cliques`, made at the
// root) and, as a temporary table, in the clique presolve. Worker states may
// receive a child table: every read goes to the base table, additions go to
// the child's own arrays, and the base must not change while children exist
// (debug builds assert it; an addition meant for a frozen base is dropped).
//
// The procedures built on the table: fixings by cliques, clique probing and
// equivalent literals (entered in the aggregation union-find), clique
// growth, the removal of dominated cliques and clique merging.
#pragma once
#include <atomic>
#include <cstdint>

struct vntenv;
struct mippre_clique_stats;
struct vntlp;
struct mipstate;
struct detclock;
struct aggunionfind;

constexpr int32_t CLQ_TAG_ROW = 0;       // read from a row
constexpr int32_t CLQ_TAG_EQUALITY = 1;  // exactly one literal is true
constexpr int32_t CLQ_TAG_KNAPSACK = 2;  // further clique of a knapsack row
constexpr int32_t CLQ_TAG_PROBING = 3;   // two-literal clique found by probing
constexpr int32_t CLQ_TAG_GROWN = 4;     // enlarged by growth or merging

struct cliquetable {
  cliquetable *base;  // null, or the table every read goes to
  int32_t nclq;
  int32_t capacity;
  int32_t ncols;
  int64_t nlits;
  int32_t tagcount[5];
  int32_t *size;  // 0 marks an emptied slot
  int32_t *tag;
  int32_t **members;
  int32_t *occurs[2];  // [0] negative literals, [1] positive literals
  int32_t **lists[2];  // null until the first purge
  // Children reading this table; while positive the table is frozen.
  std::atomic<int32_t> children;
};

// ---- literals ----
inline int32_t clq_col(int32_t lit) { return lit > 0 ? lit - 1 : -lit - 1; }
inline int32_t clq_pol(int32_t lit) { return lit > 0 ? 1 : 0; }  // occurs/lists index
inline int32_t clq_lit(int32_t col, int value) { return value ? col + 1 : -(col + 1); }

// ---- reads through the base ----
inline const cliquetable *clq_read(const cliquetable *t) {
  while (t->base) t = t->base;
  return t;
}
inline cliquetable *clq_read(cliquetable *t) {
  while (t->base) t = t->base;
  return t;
}

// ---- the record ----
int mippre_create_clique_table(cliquetable **slot, int32_t ncols, detclock *clock);
int mippre_create_child_clique_table(cliquetable **slot, cliquetable *base, detclock *clock);
void mippre_free_clique_table(cliquetable **slot, detclock *clock);
int mippre_add_clique(cliquetable *t, int32_t count, const int32_t *lits, int32_t tag, int32_t *out, detclock *clock);
int mippre_purge_clique_table(cliquetable *t, const double *lb, const double *ub, detclock *clock);
double mippre_clique_violation(int32_t count, const int32_t *lits, const double *x, detclock *clock);
// Adds the clique unless children read the table (then it is dropped: the
// cliques are implied by the rows and only strengthen the search). 0 or
// 1001.
int mippre_add_clique_unless_read(cliquetable *t, int32_t count, const int32_t *lits, int32_t tag, detclock *clock);
// Deletes clique k of the table's own arrays (member array freed, size 0).
void mippre_delete_clique(cliquetable *t, int32_t k);
// Appends literal lit to clique k (own arrays): tag 4, list entry when lists
// exist. 0 or 1001.
int mippre_append_to_clique(cliquetable *t, int32_t k, int32_t lit);

// ---- fixings, clique probing, equivalent literals ----
// The bounds of fixings: lb/ub per column; nothing checks for crossings.
// The other members of the cliques holding the literal "column col at
// value": at most cap literals into out, the number found returned. Reads
// the literal lists, so nothing is found before the first purge.
int32_t mippre_clique_partners(const cliquetable *t, int32_t col, int value, int32_t *out, int32_t cap,
                               detclock *clock);
int mippre_fix_by_cliques(vntenv *env, cliquetable *t, double *lb, double *ub);
int mippre_fix_by_cliques(vntenv *env, mipstate *s, cliquetable *t);
int mippre_clique_probing(vntenv *env, cliquetable *t, aggunionfind *uf, const char *ctype, double *lb, double *ub,
                          double worklimit, int32_t *changed);
int mippre_clique_probe_literal(const cliquetable *t, double *lb, double *ub, int32_t col, int32_t polarity,
                                int32_t *mark, int32_t *list, int32_t *count, int32_t *conflict, double *work,
                                detclock *clock);
int mippre_find_equivalent_literals(vntenv *env, cliquetable *t, aggunionfind *uf, const char *ctype, double *lb,
                                    double *ub);

// ---- growth, dominated cliques, merging ----

// What the root drivers read besides the table and the bounds: the
// display level, the quiet flag, the probing time parameter, the time
// source (util_time when null) and the probe progress callback (null: none;
// phase 0 growth, 3 merging; a nonzero answer stops with 114).
struct cliquerun {
  vntenv *env;
  cliquetable *table;
  double *lb;
  double *ub;
  int32_t quiet;
  int32_t mipdisplay;
  double probetime;
  double (*now)(const vntenv *env);
  int (*probe)(void *data, double progress, int32_t phase);
  void *probedata;
};
// The run of a solver state: its table, its bounds, the environment's
// parameters.
cliquerun mippre_clique_run(vntenv *env, mipstate *s);

int mippre_clique_filter_step(const cliquetable *t, int32_t p, int32_t *len, int32_t *work, int32_t *marks,
                              double *counter, detclock *clock);
int mippre_grow_clique(cliquetable *t, double *lb, double *ub, int32_t k, int32_t *work, int32_t *marks, int32_t *hits,
                       int32_t *touched, int32_t *grown, double *counter, detclock *clock);
int mippre_grow_cliques_presolve(cliquetable *t, double *lb, double *ub, int32_t *grown, detclock *clock,
                                 double worklimit);
int mippre_grow_cliques(const cliquerun *r, double start, double tlim, double worklimit);
int mippre_grow_cliques(vntenv *env, vntlp *lp, mipstate *s, double start, double tlim, double worklimit);
int mippre_extend_clique_for_cut(vntenv *env, const cliquetable *t, const double *lb, const double *ub, int32_t *work,
                                 int32_t *len, double threshold, int32_t limit, const double *x, const double *weights,
                                 double *keys, int32_t *marks, double *counter, detclock *clock);

void mippre_fix_outside_equality_clique(const cliquetable *t, double *lb, double *ub, int32_t e, int32_t k,
                                        int32_t *marks, detclock *clock);
int mippre_remove_dominated_cliques(const cliquerun *r, double start, double tlim, double worklimit);
int mippre_remove_dominated_cliques(vntenv *env, mipstate *s, double start, double tlim, double worklimit);
int mippre_merge_cliques(const cliquerun *r, double start, double tlim);
int mippre_merge_cliques(vntenv *env, vntlp *lp, mipstate *s, double start, double tlim);

// The closure of merging from the start literal a (iterative, in the order
// of the recursive definition). Returns 0 or 1001.
int mippre_clique_implication_dfs(cliquetable *t, int32_t a, int32_t *contradiction, int32_t *implied, int32_t *cols,
                                  int32_t *ncols, int32_t *hits, int32_t *touched, int32_t *ntouched, double *counter,
                                  detclock *clock);

// ---- presolve ----
struct presolvestate;
int mippre_clique_presolve(vntenv *env, presolvestate *ps);
int mippre_apply_clique_presolve(vntenv *env, presolvestate *ps, cliquetable *t, const int32_t *rowclq, double *lb,
                                 double *ub);
void mippre_transpose_matrix(int32_t nsrc, int32_t ntgt, const int64_t *sbeg, const int64_t *send, const int32_t *sind,
                             const double *sval, int32_t *count, int64_t *tbeg, int64_t *tend, int32_t *tind,
                             double *tval, int32_t *count2, detclock *clock);

// What the clique presolve steps on env found since the last reset
// (mippre_clique_stats of base/env.h).
const mippre_clique_stats &mippre_last_clique_stats(const vntenv *env);
void mippre_reset_clique_stats(vntenv *env);

// ---- the root table of a solver state ----
// Makes the state's table (empty until rows fill it), then growth, the
// removal of dominated cliques, merging, equivalent literals, fixings and
// clique probing as the probing level says; 1101 when the fixings crossed
// bounds (the root is infeasible). 0, 1001, 114 or an abort status.
int mippre_root_cliques(vntenv *env, vntlp *lp, mipstate *s, double start, double tlim);
