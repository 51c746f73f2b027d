// The problem view of the MIP search.
#include "mip/mip_probview.h"

#include <cstring>

#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

// Stores only pointers and scalars, so its cost does not grow with the problem. lp and its lpdata
// must not be null; s may be.
void mip_problem_view_fill(mipprobview *v, vntlp *lp, const mipstate *s, const double *lb, const double *ub,
                           const char *sense) {
  // Whatever is not assigned below, such as the indicator fields and the user slots, reads as zero
  // or null, even on a reused view.
  std::memset(static_cast<void *>(v), 0, sizeof(*v));
  const lpdata *d = lp->lpdata;
  v->nrows = d->nrows;
  v->ncols = d->ncols;
  v->matbeg = d->matbeg;
  v->matend = d->matend;
  v->matind = d->matind;
  v->matval = d->matval;
  // Without SOS sets nsos stays 0 and the three pointers null.
  if (const sosdata *sos = d->sos; sos && sos->count > 0) {
    v->nsos = sos->count;
    v->sosbeg = sos->beg;
    v->sosind = sos->ind;
    v->sostype = sos->types;
  }
  v->sense = sense;
  v->rhs = d->rhs;
  v->qc = prob_is_qcp(lp) ? lp->qc : nullptr;
  v->obj = d->obj;
  v->objsen = double(d->objsen);
  v->ctype = d->ctype;
  v->lb = lb;
  v->ub = ub;
  // Without a state the row-wise matrix stays null, so row loops need a state.
  if (s) {
    v->rwbeg = s->rwbeg;
    v->rwend = s->rwend;
    v->rwind = s->rwind;
    v->rwval = s->rwval;
    // The state's sosbeg and sosind differ from the view's fields of those names, which come from
    // lpdata.
    v->colsosbeg = s->sosbeg;
    v->colsosind = s->sosind;
    v->objpartval = s->objoffset;
    v->objcnt = s->objcnt;
    v->objind = s->objind;
    v->objval = s->objval;
    v->statectype = s->ctype;
    v->statectypeslack = s->ctypeslack;
    v->rowvals = s->rowimpact;
  }
}
