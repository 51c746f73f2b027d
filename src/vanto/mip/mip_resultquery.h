// The frame of the queries of a MIP solve's results (VNTgetbestobjval,
// VNTgetnodecnt, VNTgetnumcuts, ...): handle check with the fixed-problem
// redirect, MIP check, pending additions merged, then 1217 "No solution
// exists" without solve data; otherwise body(env, problem, solver state).
#pragma once
#include "base/env_apiframe.h"
#include "mip/mip_data.h"
#include "mip/mip_searchutil.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

template <class F> int mip_result_query(VNTCENVptr env, VNTCLPptr lp, F &&body) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (int st = prob_check_mip(q)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (!mip_has_solve_data(q)) return VNTERR_NO_SOLN;
    return body(e, q, q->mip->state);
  });
}
