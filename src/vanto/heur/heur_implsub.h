// The implication sub-MIP: for a problem whose binaries imply much of the
// rest, the binaries that force most columns when set are fixed in five
// phases with propagation after every fixing; once more than three
// quarters of the columns are fixed, the rest is solved in a child
// environment up to its first integer solution, and the combined point is
// offered through heur_try_point. The periodic driver runs it at the root
// of an all-binary problem without an incumbent (IMPLICATION_SUBMIP at 1).
#pragma once
#include <cstdint>

#include "heur/heur_mgr.h"

struct mipstate;

// found and objective (minimisation form) of a stored point; 0 or a status.
// Nothing when IMPLICATION_SUBMIP is 0. The node LP is restored.
int heur_implication_submip(heurrun &r, int *found, double *objective, int lazytag);

// What one run did, for tests: the leading run L of the phase-1 keys (0
// without phase 1) and the positions it walked, the count of fixed columns
// at the end of each phase (-1 for a phase not run), and whether the rest
// went to a sub-MIP in a child environment.
struct heurimpltrace {
  int32_t leadrun = 0;
  int32_t walked = 0;
  int32_t fixed[5] = {-1, -1, -1, -1, -1};
  bool submip = false;
};
// The same run, filling *trace (null: none).
int heur_implication_submip(heurrun &r, int *found, double *objective, int lazytag, heurimpltrace *trace);

// The implication scores over the bounds lb, ub and the state's row-wise
// copy (m rows, n columns): per free binary column up and down start at 1
// and grow by the row length - 1 for each row that setting the column to 1
// (up) or 0 (down) makes tight; 0 for every other column.
void heur_implication_scores(const mipstate *s, int32_t m, int32_t n, const char *ctype, const char *sense,
                             const double *rhs, const double *lb, const double *ub, double *up, double *down);
// The length of the leading run of k keys sorted descending: the first
// position p with keys[p] > 1.5 keys[p + 1] gives p + 1; k without a drop.
int32_t heur_implication_leading_run(int32_t k, const double *keys);
