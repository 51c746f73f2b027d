// The network-then-simplex optimizer (VNThybnetopt, LP method 3): presolve,
// extract the network embedded in the (reduced) LP, solve it with the
// network simplex, carry its optimal basis into the LP and finish with the
// primal or the dual simplex from there; unpresolve and clean up. Also
// VNTembwrite (the embedded network of the presolved LP as an MPS file) and
// VNTcopynettolp.
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_handles.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "lp/lpopt_driver.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_primal.h"
#include "network/net.h"
#include "network/net_record.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_simplex.h"
#include "quality/quality_sound.h"

namespace {

// The finishing simplex: 1 primal, 2 dual, 0 for a bad method code.
int simplex_of(int method) {
  switch (method) {
    case 1:
    case 'O':
    case 'P':
    case 'o':
    case 'p': return 1;
    case 2:
    case 'D':
    case 'T':
    case 'd':
    case 't': return 2;
    default: return 0;
  }
}

const char *network_status_text(int netstatus) {
  switch (netstatus) {
    case VNT_STAT_OPTIMAL: return "Network - Optimal:  ";
    case VNT_STAT_UNBOUNDED: return "Network - Unbounded:  ";
    case VNT_STAT_INFEASIBLE: return "Network - Infeasible:  ";
    case VNT_STAT_INForUNBD: return "Network - Unbounded or Infeasible:  ";
    case VNT_STAT_ABORT_IT_LIM: return "Network - Iteration limit exceeded:  ";
    case VNT_STAT_ABORT_TIME_LIM: return "Network - Time limit exceeded:  ";
    case VNT_STAT_ABORT_USER: return "Network - Aborted:  ";
    case VNT_STAT_ABORT_DETTIME_LIM: return "Network - Deterministic time limit exceeded:  ";
    default: return "";
  }
}

// Frees the extraction record and the network of a phase on every exit.
struct phase_objects {
  netfind *rec = nullptr;
  vntnet *net = nullptr;
  ~phase_objects() {
    net_find_free(&rec);
    net_free(&net);
  }
};

}  // namespace

int net_hybrid_network_phase(vntenv *env, vntlp *lp, int *netstatus) {
  *netstatus = 0;
  genparams *g = env->gen;
  prob_invalidate(env, lp, CHANGE_NETWORK);
  const double start = util_time(env);
  prob_unscale(env, lp);
  phase_objects o;
  int st = 0;
  if (!(o.rec = net_find_create(env, &st))) return st;
  if (!(o.net = net_create(env, &st, nullptr))) return st ? st : VNTERR_NO_MEMORY;
  st = net_find_extract(env, o.rec, lp, o.net, 0);
  if (st || o.net->nnodes == 0) {
    // No network: the simplex starts without one (and without a basis
    // unless advanced starts are on).
    if (g->ADVIND == 0) prob_free_basis(lp);
    return st;
  }
  o.net->objconst = lp->lpdata->objoffset;
  if (prob_has_basis(lp))
    if ((st = net_find_basis_to_net(env, o.rec, lp, nullptr, nullptr, o.net, nullptr, nullptr)) != 0) return st;
  if (g->SIMDISPLAY) msg_print(env->resch, "Extraction time = %7.2f sec.\n", util_time(env) - start);
  if (lp->probtype == 4) net_set_nowarn(o.net);
  const double netstart = util_time(env);
  st = VNTNETprimopt(env, o.net);
  if (st) return -st;
  *netstatus = VNTNETgetstat(env, o.net);
  if ((st = net_find_basis_to_lp(env, o.rec, o.net, nullptr, nullptr, lp, nullptr, nullptr)) != 0) {
    *netstatus = 0;
    return st;
  }
  if (g->SIMDISPLAY) {
    msg_print(env->resch, "%s", network_status_text(*netstatus));
    double suminf = 0.0;
    if (net_get_infeasibility(env, o.net, &suminf) == 0 && suminf > 0) {
      msg_print(env->resch, "Infeasibility = %19.10e\n", suminf);
    } else {
      double obj = 0.0;
      VNTNETgetobjval(env, o.net, &obj);
      msg_print(env->resch, "Objective = %19.10e\n", obj);
    }
    msg_print(env->resch, "Network time = %7.2f sec.  Iterations = %lld (%lld)\n", util_time(env) - netstart,
              static_cast<long long>(net_get_itcnt(env, o.net)), static_cast<long long>(net_get_phase1cnt(env, o.net)));
  }
  return 0;
}

namespace {

// One network phase with the time limit lowered by the presolve time, then
// the finishing simplex on the same problem. *abort receives whether the
// network or the simplex stopped on a limit or the user.
int network_then_simplex(vntenv *env, vntlp *lp, int simplex, double pretime, spx_loop_args args, int *abort) {
  genparams *g = env->gen;
  const double tilim = g->TILIM;
  g->TILIM = std::fmax(0.0, tilim - pretime);
  int netstatus = 0;
  int st = net_hybrid_network_phase(env, lp, &netstatus);
  g->TILIM = tilim;
  if (st) return st;
  args.abort = net_status_is_abort(netstatus) ? 1 : 0;
  g->ADVIND = 1;
  args.kind = simplex == 1 ? g->PPRIIND : g->DPRIIND;
  st = simplex == 1 ? lpopt_primal_simplex_loop(env, lp, args) : lpopt_dual_simplex_loop(env, lp, args);
  if (st) return st;
  *abort = args.abort || lp->status == VNT_STAT_ABORT_USER;
  return 0;
}

int hybrid_body(vntenv *env, vntlp *lp, int method) {
  lpopt_driver_saved saved(env);
  genparams *g = env->gen;
  if (g->LU_ABORT_CHECKS == 0) g->LU_ABORT_CHECKS = -1;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qp(lp)) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  const int simplex = simplex_of(method);
  if (!simplex) return VNTERR_BAD_METHOD;
  if (int st = prob_check_solvable(env, lp)) return st;
  const double t0 = util_time(env);
  double markowitz = lpopt_start_markowitz(env);
  int resolve_once = 1;
  spx_loop_args args;
  args.starttime = t0;
  args.markowitz = &markowitz;
  args.resolve_once = &resolve_once;
  // Presolve's outcome lines follow the network display, and like the
  // other simplex drivers no line at all is printed under SIMDISPLAY 0.
  if (env->net->NETDISPLAY == 0 || g->SIMDISPLAY == 0) g->PRESOLVE_MESSAGES = 0;
  // A presolve record of an earlier solve is not reused.
  if (lp->presolve) pre_free_presolve(env, lp);
  prob_invalidate(env, lp, CHANGE_NETWORK_START);
  const bool has_start = prob_has_basis(lp) || prob_has_start_dual(lp);
  const bool presolve = g->PREIND != 0 && !(g->ADVIND != 0 && has_start);
  double pretime = 0.0;
  if (presolve) {
    prob_unscale(env, lp);
    if (int st = lpopt_presolve_call(env, lp, 3, g->SIMDISPLAY != 0, t0)) return st;
    pretime = util_time(env) - t0;
  }
  bool simplex_status = false, cleanup = false;
  int abort = 0;
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;
  if (presolvestate *ps = lp->presolve) {
    if (vntlp *red = ps->reduced) {
      // The dual of the presolved problem goes to the other simplex.
      const int on_reduced = ps->dual_mode == 1 ? 3 - simplex : simplex;
      if (int st = network_then_simplex(env, red, on_reduced, pretime, args, &abort)) return st;
      simplex_status = prob_has_lp_simplex_status(red);
      if (const lpsoln *so = red->soln) {
        itcnt = so->itcnt;
        phase1cnt = so->phase1cnt;
        itcnt2 = so->itcnt2;
      }
      const int rs = red->status;
      if (is_optimal_status(rs) || rs == VNT_STAT_UNBOUNDED || rs == VNT_STAT_INFEASIBLE)
        prob_invalidate(env, red, CHANGE_OPT_DONE);
      if (simplex_status) {
        if (pre_unpresolve(env, lp, 0) == 0)
          cleanup = true;
        else
          pre_free_presolve(env, lp);
      } else {
        pre_free_presolve(env, lp);
        prob_free_soln(lp);
      }
    } else {
      // Presolve removed everything.
      if (pre_unpresolve(env, lp, 0) == 0)
        cleanup = true;
      else
        pre_free_presolve(env, lp);
      simplex_status = true;
    }
    if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  }
  args.itcnt = itcnt;
  args.phase1cnt = phase1cnt;
  args.itcnt2 = itcnt2;
  int st = 0;
  if (!simplex_status) {
    st = network_then_simplex(env, lp, simplex, pretime, args, &abort);
  } else if (cleanup) {
    g->ADVIND = 1;
    g->PERIND = 0;
    args.abort = abort;
    if (simplex == 1) {
      args.kind = 1;
      st = lpopt_primal_simplex_loop(env, lp, args);
      if (st == VNTERR_NO_MEMORY) {
        if (const lpsoln *so = lp->soln) {
          args.itcnt = so->itcnt;
          args.phase1cnt = so->phase1cnt;
          args.itcnt2 = so->itcnt2;
        }
        args.kind = -1;
        st = lpopt_primal_simplex_loop(env, lp, args);
      }
    } else {
      args.kind = 4;
      st = lpopt_dual_simplex_loop(env, lp, args);
    }
  }
  if (lp->presolve && lp->presolve->keep_mode == 0) pre_free_presolve(env, lp);
  return st;
}

}  // namespace

int net_hybrid_optimize(vntenv *env, vntlp *lp, int method) {
  if (!prob_is_valid_env(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  cb_profile_event(env, PROF_OPT_START);
  int st = hybrid_body(env, lp, method);
  if (st) st = lpopt_close_failure(env, lp, st);
  cb_profile_event(env, PROF_OPT_END);
  return st;
}

namespace {

int hybnet_work(vntenv *env, void *problem, void *data) {
  vntlp *lp = static_cast<vntlp *>(problem);
  const int method = *static_cast<const int *>(data);
  if (prob_is_qp(lp)) {
    // A QP goes to the primal QP simplex, whose start comes from the
    // network of its KKT problem, whatever method was asked.
    opt_hybnet_qp_method_warning(env, method);
    return qp_simplex_optimize(env, lp, 1, 1);
  }
  return net_hybrid_optimize(env, lp, method);
}

struct embwrite_job {
  vntlp *lp;
  const char *filename;
};

int embwrite_body(vntenv *env, vntlp *lp, const char *filename) {
  if (int st = env_check_handles(env, lp)) return st;
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qp(lp)) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  prob_unscale(env, lp);
  genparams *g = env->gen;
  vntlp *from = lp;
  bool made = false;
  if (presolvestate *ps = lp->presolve) {
    if (!ps->reduced) return VNTERR_PRESLV_NO_PROB;
    from = ps->reduced;
  } else if (g->PREIND) {
    const double t0 = util_time(env);
    if (pre_presolve_lp(env, lp, 3) == 0) {
      if (g->SIMDISPLAY) msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - t0);
      if (lp->presolve) {
        made = true;
        if (!lp->presolve->reduced) {
          pre_free_presolve(env, lp);
          return VNTERR_PRESLV_NO_PROB;
        }
        from = lp->presolve->reduced;
        prob_unscale(env, from);
      }
    }
  }
  int st = 0;
  vntnet *net = net_create(env, &st, from->lpdata->name);
  if (net) {
    // The network gets no names: the problem's names are set aside.
    lpdata *d = from->lpdata;
    char **rownames = d->rowname, **colnames = d->colname;
    d->rowname = nullptr;
    d->colname = nullptr;
    st = -VNTNETextract(env, net, from, nullptr, nullptr);
    d->rowname = rownames;
    d->colname = colnames;
    if (st == 0) st = -VNTNETwriteprob(env, net, filename, "mps");
    net_free(&net);
  } else if (!st) {
    st = VNTERR_NO_MEMORY;
  }
  if (made) pre_free_presolve(env, lp);
  return st;
}

int embwrite_team(vntenv *env, void *data) {
  auto *job = static_cast<embwrite_job *>(data);
  return embwrite_body(env, job->lp, job->filename);
}

}  // namespace

extern "C" {

int VNThybnetopt(VNTENVptr env, VNTLPptr lp, int method) {
  return quality_sound_run(env, lp, [&] { return opt_entry_run(env, lp, OPT_HYBNETOPT, hybnet_work, &method); });
}

int VNTembwrite(VNTENVptr env, VNTLPptr lp, const char *filename_str) {
  embwrite_job job{lp, filename_str};
  int st;
  if (env_handle_ok(env) && env_is_outermost(env))
    st = thr_run_team(env, &job, embwrite_team, VNTEgetmaxthreads(env), thr_deterministic(env), 0);
  else
    st = embwrite_team(env, &job);
  // Failures of the extraction and the writer were reported by them.
  if (st < 0) st = -st;
  mem_thread_cache_release();
  return st;
}

int VNTcopynettolp(VNTENVptr env, VNTLPptr lp, VNTCNETptr net) {
  // The status is returned without a report.
  int st = env_check_handles(env, nullptr);
  if (!st && (!prob_is_valid(lp) || !prob_is_not_fixed(lp))) st = VNTERR_NOT_ONE_PROBLEM;
  if (!st) st = cb_refuse_busy(env, lp);
  if (!st && !net_is_valid(net)) st = VNTERR_NULL_POINTER;
  if (!st) st = prob_complete(env, lp);
  if (!st) st = net_copy_to_lp(env, const_cast<vntnet *>(net), lp);
  mem_thread_cache_release();
  return st;
}

}  // extern "C"
