// Results of the last MIP optimization: the best bound, the cutoff, the
// relative gap, the node and iteration counts, the node of the incumbent,
// the status and method of the last node subproblem in trouble.
// Every query needs a MIP with solve data (1217 "No solution exists"
// otherwise).
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_resultquery.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// A 64-bit count narrowed to int; 0 after a failed query.
template <class F> int mip_count_query(VNTCENVptr env, VNTCLPptr lp, F &&count) {
  int64_t v = 0;
  const int st = mip_result_query(env, lp, [&](vntenv *, vntlp *, mipstate *s) {
    v = count(s);
    return 0;
  });
  return st ? 0 : err_narrow_count(const_cast<vntenv *>(env), v);
}

// The tracker's bound, raised to the bound carried into the search from
// outside its tree (no higher than the incumbent).
double best_bound(const vntlp *q, const mipstate *s) {
  const double b = s->bestbd ? mip_bestbound_min(s->bestbd) : -1e75;
  return std::isnan(b) ? b : mip_state_tracked_bound(s, b) * q->lpdata->objsen;
}

}  // namespace

extern "C" {

int VNTgetbestobjval(VNTCENVptr env, VNTCLPptr lp, double *objval_p) {
  return mip_result_query(env, lp, [&](vntenv *, vntlp *q, mipstate *s) {
    if (!objval_p) return VNTERR_NULL_POINTER;
    *objval_p = best_bound(q, s);
    return 0;
  });
}

int VNTgetcutoff(VNTCENVptr env, VNTCLPptr lp, double *cutoff_p) {
  return mip_result_query(env, lp, [&](vntenv *, vntlp *q, mipstate *s) {
    if (!cutoff_p) return VNTERR_NULL_POINTER;
    const double z = s->incumbent ? mip_incumbent_objective(s->incumbent) : 1e75;
    *cutoff_p = z * q->lpdata->objsen;
    return 0;
  });
}

int VNTgetmiprelgap(VNTCENVptr env, VNTCLPptr lp, double *gap_p) {
  return mip_result_query(env, lp, [&](vntenv *e, vntlp *q, mipstate *s) {
    if (!gap_p) return VNTERR_NULL_POINTER;
    double z = 0;
    if (int st = VNTgetobjval(e, q, &z)) return -st;
    *gap_p = mip_relative_gap(q->lpdata->objsen, z, best_bound(q, s));
    return 0;
  });
}

int VNTgetnodecnt(VNTCENVptr env, VNTCLPptr lp) {
  return mip_count_query(env, lp, [](const mipstate *s) { return s->nodes; });
}

int VNTgetnodeleftcnt(VNTCENVptr env, VNTCLPptr lp) {
  return mip_count_query(env, lp, [](const mipstate *s) { return s->nodesleft; });
}

int VNTgetnodeint(VNTCENVptr env, VNTCLPptr lp) {
  int64_t node = -1;
  const int st = mip_result_query(env, lp, [&](vntenv *, vntlp *, mipstate *s) {
    if (!s->incumbent || !mip_incumbent_exists(s->incumbent)) return VNTERR_NO_SOLN;
    node = mip_incumbent_node_number(s->incumbent);
    return 0;
  });
  return st ? -1 : err_narrow_count(const_cast<vntenv *>(env), node);
}

// The subproblem record: the first failure status of the last node LP that
// was not solved to optimality (0 none) and its method (VNT_ALG_NONE none).
int VNTgetsubstat(VNTCENVptr env, VNTCLPptr lp) {
  int v = 0;
  const int st = mip_result_query(env, lp, [&](vntenv *, vntlp *, mipstate *s) {
    v = mip_substat_code(&s->trouble);
    return 0;
  });
  return st ? 0 : v;
}

int VNTgetsubmethod(VNTCENVptr env, VNTCLPptr lp) {
  int v = 0;
  const int st = mip_result_query(env, lp, [&](vntenv *, vntlp *, mipstate *s) {
    v = mip_substat_method(&s->trouble);
    return 0;
  });
  return st ? 0 : v;
}

int VNTgetmipitcnt(VNTCENVptr env, VNTCLPptr lp) {
  return mip_count_query(env, lp, [](const mipstate *s) { return s->itcnt; });
}

}  // extern "C"
