// A factor kept for one start basis. Runs that start again and again from
// the same basis (the trials of strong branching, each from the node's
// basis with other bounds) factor it once: the first clean factorization of
// the start is copied aside, and every later start that builds the same
// basic variables (none artificial) with the same thresholds begins on a
// copy of it (lu_restore_factor) in the factor's basis order.
#pragma once
#include <cstdint>

struct vntenv;
struct lu_lpview;
struct lufactor_base;

struct lu_startkeep {
  lufactor_base *saved = nullptr;  // null until a start was factored cleanly
  int m = 0;
  int *prehead = nullptr;  // the basic variables the start built, before factoring
  int *head = nullptr;     // the factor's basis order
  double markowitz = 0;    // threshold the factorization began and ended with
  double pivot_tol = 0;
};

// When keep holds a factor of the basis head (m entries, as built, before
// factoring) made with the same thresholds and in the variant the view's
// record has, makes the view's record a copy of it, writes the factor's
// basis order into head and returns true. Otherwise (or when the copy runs
// out of memory) returns false and leaves head as it was.
bool lu_keep_restore(vntenv *env, lu_lpview *view, lu_startkeep *keep, int *head, double markowitz, double pivot_tol);
// After a clean factorization of a start (prehead as built, head in the
// factor's order) with thresholds that did not move: keeps a copy of the
// view's factor when keep holds none. A copy that cannot be made is left out.
void lu_keep_store(vntenv *env, const lu_lpview *view, lu_startkeep *keep, const int *prehead, const int *head,
                   double markowitz, double pivot_tol);
// Frees what keep holds; the record itself stays the caller's.
void lu_keep_free(lu_startkeep *keep);
