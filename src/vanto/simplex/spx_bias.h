// Fill bias: per-position (dual) or per-variable (primal) weights that steer
// pricing away from choices that make the basis factor denser.
#pragma once
#include <cstdint>

struct detclock;
struct vntlp;
struct workvec;

enum {
  BIAS_ENABLED = 0,
  BIAS_DUAL = 1,
  BIAS_PRIMAL = 2,
  BIAS_OFF = 3,
  BIAS_SWITCHED_OFF = 4,
  BIAS_TROUBLE = 5,
  BIAS_DUAL_TROUBLE = 6,
  BIAS_PRIMAL_TROUBLE = 7
};

struct biasweights {
  int32_t mode;
  int32_t dim;
  double base;  // half the average non-fixed structural column length; -1 before the first refresh
  double cap;   // upper bound of a row count (dual)
  double *weights;
  double *counts;   // dual: estimated fill per basis row
  double *lengths;  // dual: column length of each position's basic variable
};

// Bytes of a record with its arrays (header first), -1 on overflow.
int64_t spx_bias_size(int n);
void spx_bias_free(biasweights **b);
// With a buffer the arrays lie in it; without, they follow the header of a
// record allocated with spx_bias_size(n) bytes.
void spx_bias_init(biasweights *b, void *buffer, int n, int rows, int cols, int switched_off, detclock *clock);
void spx_bias_after_factor_dual(biasweights *b, vntlp *lp, detclock *clock);
void spx_bias_after_factor_primal(biasweights *b, vntlp *lp, detclock *clock);
// After a successful basis update of the dual simplex: leaving position r,
// entering variable q, nonzeros b of the BTRAN of row r, and the transformed
// entering column alpha (its listed positions are refreshed).
void spx_bias_after_update(biasweights *b, vntlp *lp, int r, int q, int btran_count, const workvec *alpha,
                           detclock *clock);
void spx_bias_mark_refactored(biasweights *b);
void spx_bias_set_mode(biasweights *b, int mode, detclock *clock);
// 0 or 1001 (nothing changed).
int spx_bias_save(biasweights *b, biasweights *saved, detclock *clock);
void spx_bias_restore(biasweights *b, biasweights *saved, detclock *clock);
// Base of the weights: (N + c - t) * 0.5 / (c - F), or 1.
double spx_bias_base(const vntlp *lp);
