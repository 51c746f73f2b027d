// Quadratic and indicator constraints reach the quality measures through
// these hooks: their stores sit above this layer and install the hooks once
// while the library loads. Without them a problem has no such constraints
// to measure.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// One constraint as the measures read it (arrays borrowed from its store).
// Quadratic constraint: linear part, quadratic triplets, sense 'L' or 'G',
// right-hand side. Indicator constraint: indicator column (-1 for none),
// complemented flag, type 1..3, linear part, sense, right-hand side.
struct qconstrview {
  double rhs = 0.0;
  char sense = 'L';
  int32_t cnt = 0;
  const int32_t *ind = nullptr;
  const double *val = nullptr;
  int64_t qcnt = 0;
  const int32_t *qrow = nullptr;
  const int32_t *qcol = nullptr;
  const double *qval = nullptr;
  int32_t col = -1;
  bool comp = false;
  int type = 1;
};

struct qualityqchooks {
  int32_t (*count)(const vntenv *env, const vntlp *lp);
  // False for an index out of range.
  bool (*view)(const vntlp *lp, int32_t q, qconstrview *v);
  // rhs - activity of every constraint at the current solution; a status.
  int (*slacks_at_solution)(vntenv *env, vntlp *lp, double *slack, int32_t count);
  // The name of constraint q for a message (the stored one or its default).
  const char *(*name)(vntenv *env, vntlp *lp, int32_t q);
};
struct qualityindhooks {
  int32_t (*count)(const vntlp *lp);
  bool (*view)(const vntlp *lp, int32_t i, qconstrview *v);
};
// The columns a problem's own crush records recompute when a point is
// carried back (columns that an aggregation of the problem eliminated and
// fixed at 0): mark[j] becomes 1 for each, of lp's n columns.
struct qualitycrushhooks {
  void (*mark_recomputed)(const vntlp *lp, char *mark, int32_t n);
};
void quality_install_crush_hooks(const qualitycrushhooks *h);
// Marks them through the installed hook (nothing without one).
void quality_mark_recomputed(const vntlp *lp, char *mark, int32_t n);
void quality_install_qc_hooks(const qualityqchooks *h);
void quality_install_ind_hooks(const qualityindhooks *h);
