// Declarations of the simplex engine. Each component keeps its own header;
// this one gathers them for the loops and drivers.
#pragma once

// ---- vectors, sets, selection, fill bias, fixed columns, tolerances ----
#include "spx_bias.h"
#include "spx_fixed.h"
#include "spx_heap.h"
#include "spx_sbset.h"
#include "spx_tol.h"
#include "workvec.h"

// ---- row copy, pricing, ratio tests, basis change (added by their owners) ----
#include "spx_basis_change.h"
#include "spx_dprice.h"
#include "spx_perturb.h"
#include "spx_progress.h"
#include "spx_ratio.h"
#include "spx_rowcopy.h"
