// Shared pieces of the ranging queries: the view of the final basis, the
// limit table of the basic variables, the sparse solves and the two steps
// (a right-hand side moving, a nonbasic column moving) with their ratio
// tests. Everything is in the stored (possibly scaled) units of the problem.
#pragma once
#include <cstdint>
#include <vector>

#include "simplex/spx_workvec.h"

struct vntenv;
struct vntlp;
struct lpdata;
struct lpsoln;
struct detclock;

constexpr double SENS_INF = 1e20;

struct sens_basis {
  vntenv *env;
  vntlp *lp;
  const lpdata *d;
  const lpsoln *s;
  detclock *clock;
  int m, n;
  // Limits of the basic variable at each basis position.
  std::vector<double> lo, up;
  // Solve result by basis position with its index list.
  std::vector<int> wind;
  std::vector<double> wval;
  workvec w;
  // Right-hand side of a unit solve.
  int unit_ind = 0;
  double unit_val = 1.0;
  packedvec unit;

  sens_basis(vntenv *env, vntlp *lp);
  // Fills the limit table: feasible mode when the solution is marked
  // primal feasible, else infeasible mode (a basic variable outside its
  // bounds may move further out and is stopped where it turns feasible).
  void build_limits();
  // w = B^-1 a (w cleared first).
  void ftran(const packedvec &a);
  // w = B^-1 e_i.
  void ftran_row(int i);
  // Calls f(position, value) for every entry of w above the solve's
  // drop tolerance.
  template <class F> void for_each_entry(F f) const {
    if (w.count >= 0) {
      for (int k = 0; k < w.count; ++k) f(w.ind[k], w.val[w.ind[k]]);
    } else {
      for (int p = 0; p < m; ++p)
        if (w.val[p] > 1e-13 || w.val[p] < -1e-13) f(p, w.val[p]);
    }
  }
  // Range of the step theta of the stored right-hand side of row i that
  // keeps every basic variable within its limits (x_B moves by theta d).
  void rhs_step(int i, double *tmin, double *tmax);
  // The same for the value of nonbasic variable j (x_B moves by -theta d),
  // with the ends that cross 0 or lie within 1e-10 of it set to 0.
  void column_step(int j, double *tmin, double *tmax);
};

// Bounds of simplex variable v in stored units: structural and range
// columns their own, a slack [0, inf), any other logical [0, 0].
void sens_var_bounds(const lpdata *d, int v, double *l, double *u);
