// Push-step support of crossover: collecting the basic positions that
// block a primal push and the variables that block a dual push, with the
// Harris bound of each collection; the picks among the candidates; the
// phase-1 cost and bounds of one basic position; and the singleton rows of
// a basis. Directions are 'I' (increase) and 'D' (decrease); a bound of
// magnitude 1e20 or more is no bound; entries of magnitude 1e-13 or less
// are never candidates.
#pragma once
#include <cstdint>

struct detclock;
struct vntlp;
struct workvec;

// Candidates of one collection, in the caller's arrays (capacity: the
// listed entries of the vector).
struct push_cands {
  int count = 0;
  double bound = 1e75;  // Harris bound: the smallest tol/magnitude + ratio
  int32_t *index;       // basis positions (primal) or variables (dual)
  double *ratio;
  double *mag;
};

// Positions of the transformed column col that block the entering
// variable moving in direction dir; x, l, u per basis position.
void spx_leave_candidates(const workvec *col, const double *x, const double *l, const double *u, char dir,
                          double tol, push_cands *out, detclock *clock);
// Variables of the pivot row that block a dual push in direction dir: P
// and N flag the variables whose reduced cost may move up or down. Entries
// of magnitude 1e-13 or less are set to 0 in the row.
void spx_push_ratio_candidates(workvec *row, const double *d, const int32_t *P, const int32_t *N, char dir,
                               double tol, push_cands *out, detclock *clock);
// Among the candidates with ratio at most bound (their numbers appended to
// list), the one of largest magnitude (ties: the earlier). The work
// record's leaving position and variable (pick_leaving) or entering
// variable (pick_max) are set to it; with no candidate of positive
// magnitude they are set to -1 and -1 is returned. *ratio and *mag receive
// the pick's values (0 when none).
int spx_push_pick_leaving(vntlp *lp, const push_cands *c, const int32_t *head, double bound, int32_t *list,
                          int *listcount, double *ratio, detclock *clock);
int spx_push_pick_max(vntlp *lp, const push_cands *c, double bound, int32_t *list, int *listcount, double *ratio,
                      double *mag, detclock *clock);
// Phase-1 cost and bounds of basis position p from its basic value and the
// column bounds l, u (structural and range columns), into the solution
// record's per-position cost and bound arrays.
void spx_set_phase1_position(vntlp *lp, int p, const double *l, const double *u);
// For each basis position a row that no other basic column touches (-1
// when none) with the column's coefficient there; count (m) is work space.
void spx_basis_singleton_rows(const vntlp *lp, int32_t *rowpos, double *coef, int32_t *count, detclock *clock);
