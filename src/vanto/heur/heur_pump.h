// The feasibility pump's clock for its progress line (tests; null:
// util_time).
#pragma once
#include "heur/heur_steps.h"

void heur_feaspump_set_clock(heurprogress::clockfn now);
