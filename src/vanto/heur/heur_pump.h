// The feasibility pump's clock for its progress line (tests; null:
// util_time).
#pragma once
#include "heur/heur_steps.h"

// Test seam: the time source of the feasibility pump's progress messages
// (null restores the environment's clock).
void heur_feaspump_set_clock(heurprogress::clockfn now);
