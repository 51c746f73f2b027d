// Cut passes at tree nodes (filled in below the root loop).
#include "cuts/cut_loop.h"

int cut_node_passes(vntenv *, vntlp *, vntlp *, mipnode *, int, double *, int *, int *found) {
  if (found) *found = 0;
  return 0;
}
