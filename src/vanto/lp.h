// The problem header (`vntlp`): the fields the handle checks and the
// problem-class predicates read. The problem object completes this record
// with the rest of its fields; these keep their names and meaning. A problem
// is a live handle from its creation (handle_add(lp, HANDLE_PROB), self set,
// env the root environment) until it is freed (handle_remove before the
// memory goes); the handle checks and predicates rely on exactly that.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct lpdata;

struct vntlp {
  vntlp *self;     // the handle itself while the problem is alive
  vntlp *self2;
  vntlp *self3;
  VNTENVptr env;   // root environment of the environment the problem was made in
  int32_t status;  // solution status of the last optimization; -1 when new
  int32_t probtype;
  struct lpdata *lpdata;
  vntlp *fixedlp;  // the fixed LP or QP a fixed type holds
};
