// The optimizer entries whose optimizers are not built yet, as the LP method
// dispatch reaches them (see lpopt_pending.cpp).
#pragma once

struct vntenv;
struct vntlp;

int lpopt_pending_hybnetopt(vntenv *env, vntlp *lp, int method);
int lpopt_pending_hybbaropt(vntenv *env, vntlp *lp, int method);
