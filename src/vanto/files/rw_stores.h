// The stores that keep a model file's data beyond the linear program on
// the problem: user cuts, lazy constraints, indicator constraints, the
// quadratic objective and quadratic constraints. Column types and SOS sets
// go into the MIP model (mip/mip_data.h, mip/mip_sos.h).  They
// are the least the readers hand data to: each holds what was read, can be
// queried, and is freed with the problem through the problem's hooks.
#pragma once
#include <cstdint>

#include "files/rw_model.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_sos.h"
#include "qp/qp_store.h"

struct vntenv;
struct vntlp;
struct rowblock;
struct nameset;

// Makes sure the free functions of the stores are in the problem's hooks.
void rw_stores_install();
// Frees every store of the problem.
void rw_stores_free_all(vntenv *env, vntlp *lp);
// Moves the data of m beyond the linear program (types, SOS, cuts,
// indicators, quadratic parts) into the problem; the fields of m that were
// taken are nulled. Indicators are added to the general-constraint table
// (ind_add_one) after the types. Types are installed with mipdata_ctype_install and SOS
// sets copied with mipdata_copy_sos (sorted by weight and checked: 3010 for
// weights closer than 1e-10). 0, 1001 or the SOS check's error; a failed
// allocation stores nothing, a failed SOS copy leaves the sets out and
// stores everything else.
int rw_stores_take(vntenv *env, vntlp *lp, filemodel *m);

// Queries.
const sosdata *rw_prob_sos(const vntlp *lp);
const qpdata *rw_prob_qp(const vntlp *lp);
const qconstrstore *rw_prob_qconstrs(const vntlp *lp);
