// GUB covers (cut type 1): lifted covers of a knapsack row whose binaries
// are grouped by the cliques of the solver state, and the root set-up that
// marks the rows where they can help.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"
#include "cuts/cut_ws.h"

struct mipcliqueview;

// Row marks of the cover separators (one word per model row).
enum : uint32_t {
  CUT_COVER_MARK_GUB = 0x4u,       // GUB-cover candidate in the row's own sense
  CUT_COVER_MARK_GUBNEG = 0x8u,    // ... negated
  CUT_COVER_MARK_ENUM = 0x10u,     // own sense handled by the enumerated covers
  CUT_COVER_MARK_ENUMNEG = 0x20u,  // negated row handled by the enumerated covers
};

// Sets *flag when two of the m items (columns, weights) share a clique and
// fit together under cap (+1e-10). Nothing happens above 500 items.
void cut_gub_pair_fits(int32_t m, const int32_t *cols, const double *w, const mipcliqueview &v, double cap, int *flag,
                       detclock *clock);

// Generator bit 0 of the kit: the GUB cover of the base row at the LP point
// x over the cliques of v (null: no cut). The output row holds the cut when
// *violation > 0. Returns 1004 without a workspace, the reserve status, else
// 0 (also when no cut is found or memory runs short).
int cut_gen_gub_cover(sepworkspace *ws, const mipcliqueview *v, const cutrow *base, const double *x, double minviol,
                      cutrow *out, double *violation, detclock *clock);

// Root set-up: marks (CUT_COVER_MARK_GUB / _GUBNEG in marks, one word per
// model row of the prepared workspace) every row side whose knapsack under
// the global bounds has two items of one clique that fit together: 'L'
// rows in their sense, 'G' rows negated, 'E' rows both ways. *nmarked
// counts the marked sides. 0 or 1001.
int cut_gubcover_root_setup(sepworkspace *ws, const mipcliqueview &v, uint32_t *marks, int32_t *nmarked,
                            detclock *clock);
