// Repair of a singular basis: the basic columns whose positions got no
// pivot leave the basis, and each row without a pivot receives its slack or
// an artificial column.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct vntenv;
struct vntlp;
struct lu_run;

// The basis and the column data the repair and the driver change. Column
// index space: matrix columns 0..n-1 (structural 0..ncols-1, then range
// columns), slacks n..n+nslack-1 (one per slack of the problem, not one per
// row), artificials from n+nslack on. xrow/xcoef give the row and the
// coefficient of every column at or above n (slacks, then artificials); the
// factor view's slack tables point at them, so the kernel reads artificials
// as further slacks.
struct lu_basis {
  int m = 0;
  int ncols = 0;          // structural columns
  int n = 0;              // matrix columns, range columns included
  int nslack = 0;         // slack columns
  int nart = 0;           // artificial columns now present
  int *head = nullptr;    // m: column of each basis position
  int *status = nullptr;  // n + nslack + m: 0 lower, 1 basic, 2 upper, 3 free or superbasic
  double *x = nullptr;    // m: basic value of each position
  // m or null: pricing weights by position. A sort of the head and a repair
  // move them with their variables, as they move x; a position that a
  // repair fills with a new variable gets weight 1.
  double *w = nullptr;
  const double *lb = nullptr, *ub = nullptr;  // n: bounds of the matrix columns
  int32_t *xrow = nullptr;                    // nslack + m
  double *xcoef = nullptr;                    // nslack + m
  int64_t iterations = 0;                     // simplex iteration count
  int singular_count = 0;
  int singular_limit = 10;
  int singular_grace = 0;
  int64_t factor_count = 0;
  int qp_state = 0;  // a QP simplex state is present: singular bases are not repaired
  // A record in double precision that meets a singular basis is rebuilt in
  // extended precision and the same basis factored again before any repair
  // (set by the simplex runs while automatic precision is chosen).
  int extend_on_singular = 0;
  // The problem while one of its simplex runs factorizes the basis (null
  // otherwise), and that run's side of a sort or repair of the basis: it
  // keeps the run's records in step with the new basis (primal superbasic
  // set, column classes, pricing weights, row copy, dual position marks)
  // and, once more singular bases were met than singular_grace tolerates,
  // fixes the columns and the row duals the repair takes out of the basis.
  vntlp *simplex = nullptr;
  const lu_run *run = nullptr;
};

// What a simplex run does when the factor sorts or repairs its basis
// (simplex/spx_repair.cpp). The factor calls it at the points where the
// basis changes, so the run's records and messages follow in step.
struct lu_run {
  // The basis positions are about to move: clears the marks of the rows
  // the dual pricing passed over (they would name moved positions) and
  // returns the run's mark per position, which moves with the positions,
  // or null.
  virtual int32_t *positions_move(lu_basis *b) const = 0;
  // The mark of a position whose row dual the repair fixes.
  virtual int32_t fixed_dual_mark() const = 0;
  // Matrix column u leaves the basis from value x; fixing: the repair fixes
  // the columns it takes out. True when the run keeps it superbasic at x
  // (its status set); otherwise *lo and *up are the bounds that the bound
  // rule compares x with.
  virtual bool column_leaving(vntenv *env, lu_basis *b, int u, double x, bool fixing, int in_simplex, detclock *clock,
                              double *lo, double *up) const = 0;
  // Column u (matrix column or slack) is out of the basis, its status set.
  virtual void column_left(lu_basis *b, int u, detclock *clock) const = 0;
  // Slack s is about to enter the basis at a position whose value is *x:
  // a superbasic slack brings its value and leaves the superbasic set.
  virtual void slack_entering(lu_basis *b, int s, double *x) const = 0;
  // Slack s is basic now.
  virtual void slack_entered(lu_basis *b, int s, detclock *clock) const = 0;
  // The repair is done.
  virtual void repaired(lu_basis *b, detclock *clock) const = 0;

 protected:
  ~lu_run() = default;
};

// Drops every artificial column.
void lu_drop_artificials(lu_basis *b);
// Adds an artificial column for row r (coefficient 1) and returns its index.
int lu_add_artificial(lu_basis *b, int r);

// Repairs the basis after a kernel run that left positions without pivot.
// rdone: per row, 1 when pivoted; pdone: per position, nonzero when pivoted.
// Returns 0 or 1001.
int lu_repair_singular(vntenv *env, lu_basis *b, const int *rdone, const int *pdone, int in_simplex, detclock *clock);
