// Crash bases of the simplex: the triangular completion shared by the
// basis builders and the dual crash basis.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;

// Per row state of a crash build.
struct crashrow {
  double threshold;  // largest magnitude a later candidate may have here once covered
  int32_t count;     // basic columns with an entry in this row
  int32_t covered;   // a basic variable pivots in this row
};

// Walks the candidates list[0..ncand) once and makes basic each one that
// pivots in an uncovered row without a too large entry in a covered row;
// raises *count (the basic count, head filled up to it).
void lpopt_crash_complete(const vntlp *lp, int *status, int *head, int *count, const int32_t *list, int ncand,
                          crashrow *rows, const int32_t *rejected, detclock *clock);

// Dual crash basis into status and head; artificial columns for uncovered
// rows go to artrow/nart. 0 for an accepted basis, 9001 when none was
// built, 1001 on memory. Prints nothing.
int lpopt_build_dual_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart);
