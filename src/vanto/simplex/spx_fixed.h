// Fixed and artificial columns of the simplex. Fixed columns are taken out
// of a run by moving their values into the right-hand side (the problem's
// own arrays change for the run) and put back afterwards; artificial unit
// columns stand for rows without a slack column.
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;

enum { SPX_CLASS_ELIGIBLE = 0, SPX_CLASS_FIXED = 2 };

// 0, or 9022 when some column has contradictory bounds (one warning).
int spx_classify_bounds(vntenv *env, vntlp *lp, int32_t *cls);
// 0 or 1001 (the arrays untouched on failure).
int spx_shift_fixed_columns(vntlp *lp, double *lb, double *ub, double *rhs, detclock *clock, double objconst);
void spx_unshift_fixed_columns(vntlp *lp, int hidden1017, detclock *clock);
int spx_add_artificial(vntlp *lp, int row);
void spx_drop_artificials(vntlp *lp);
int spx_row_column(vntlp *lp, int row, detclock *clock);
int spx_find_row_column(vntlp *lp, int row, detclock *clock);

// Holds the fixed-column shift of the problem's own arrays for one scope:
// shift() moves the fixed values out; the destructor (or an earlier
// restore()) puts them back, so every exit of a run, error and abort paths
// included, leaves the problem data as it was.
class spx_fixed_shift {
 public:
  spx_fixed_shift(vntlp *lp, int hidden1017, detclock *clock) : lp_(lp), hidden_(hidden1017), clock_(clock) {}
  spx_fixed_shift(const spx_fixed_shift &) = delete;
  spx_fixed_shift &operator=(const spx_fixed_shift &) = delete;
  ~spx_fixed_shift() { restore(); }
  int shift();
  void restore();
  bool active() const { return active_; }

 private:
  vntlp *lp_;
  int hidden_;
  detclock *clock_;
  bool active_ = false;
};
