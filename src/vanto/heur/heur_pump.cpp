// The feasibility pump (id 10).
#include "heur/heur_table.h"

int heur_feaspump(heurrun &r, int *found, double *objective) {
  (void)r;
  *found = 0;
  *objective = 1e75;
  return 0;
}
int heur_id_feaspump(heurrun &r, int *found, double *objective) { return heur_feaspump(r, found, objective); }
