// Declarations of the simplex engine. Each component keeps its own header;
// this one gathers them for the loops and drivers.
#pragma once

// ---- vectors, sets, selection, fill bias, fixed columns, tolerances ----
#include "simplex/spx_bias.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_heap.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"
#include "simplex/spx_workvec.h"

// ---- row copy, pricing, ratio tests, basis change (added by their owners) ----
#include "simplex/spx_basis_change.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"
