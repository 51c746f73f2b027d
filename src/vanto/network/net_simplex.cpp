// The primal network simplex: VNTNETprimopt, its driver, the two phases,
// the stop test, the iteration log and the network callback.
//
// Phase one works with composite costs: the potentials carry a penalty for
// every tree arc outside its bounds, first a power of two above the cost of
// any path (the costs still steer the pivots, so that phase two starts near
// the optimum). When it ends without reaching feasibility, the costs are
// divided by a power of two above their total, the penalties become 1, and
// phase one runs again; the costs are multiplied back (exactly) on every
// exit from phase one. A run stopped in that second stage resumes in it.
#include <climits>
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "network/net.h"
#include "network/net_pricing.h"
#include "network/net_record.h"
#include "network/net_tree.h"

namespace {

// Iterations between log lines by arc count: the frequency for every count
// below the bound.
struct logfreq_row {
  int64_t below;
  int64_t freq;
};
constexpr logfreq_row LOG_FREQUENCIES[] = {{100, 10}, {1000, 100}, {10000, 1000}, {25000, 5000}, {INT64_MAX, 10000}};

constexpr double FEASTOL_FLOOR = 1e-10;

struct run {
  vntenv *env;
  vntnet *net;
  netpricer *pricer;
  double start;
};

inline detclock *clock_of(const run &r) { return env_clock(r.env); }

// The stop test. 0 to go on, 1 when the run stops (status set), or an error.
int stop_test(run &r) {
  vntnet *net = r.net;
  const int s = net->status;
  if (s != NET_PHASE1 && s != NET_PHASE2) return 1;
  const bool p1 = s == NET_PHASE1;
  if (net->stopreq) {
    net->status = p1 ? NET_P1_ABORT : NET_P2_ABORT;
    return 1;
  }
  if (net->itcnt >= param_get_intval(r.env, VNT_PARAM_NETITLIM)) {
    net->status = p1 ? NET_P1_ITLIM : NET_P2_ITLIM;
    net->stopreq = 1;
    return 1;
  }
  switch (int ab = env_check_abort(r.env)) {
    case 0: return 0;
    case ABORT_TIME_LIMIT: net->status = p1 ? NET_P1_TIMELIM : NET_P2_TIMELIM; break;
    case ABORT_DETTIME_LIMIT: net->status = p1 ? NET_P1_TICKLIM : NET_P2_TICKLIM; break;
    case ABORT_USER: net->status = p1 ? NET_P1_ABORT : NET_P2_ABORT; break;
    default: return ab;
  }
  net->stopreq = 1;
  return 1;
}

// The log step: a log line (every tenth preceded by the elapsed time) and
// the network callback, both charged to the dummy clock.
void log_step(run &r) {
  vntenv *env = r.env;
  vntnet *net = r.net;
  detclock_push(env->ticks);
  net_run_sync(net);
  if (net->display) {
    if (++net->loglines == 10) {
      msg_print(env->resch, "Elapsed time = %7.2f\n", util_time(env) - r.start);
      net->loglines = 0;
    }
    net_update_objective(env, net);
    if (net->suminf <= 0) net->ninfeas = 0;
    if (net->status == NET_PHASE2)
      msg_print(env->resch, "Iteration:%6lld   Objective         = %20.6f\n", (long long)net->itcnt,
                net->objsen * net->phase1obj);
    else
      msg_print(env->resch, "Iteration:%6lld   Infeasibility     = %20.6f (%g)\n", (long long)net->itcnt, net->suminf,
                net->objsen * (net->display == 1 ? net->phase1obj : net->objval));
    msg_flush_channel(env->resch);
  }
  if (env->net->netcb.func) {
    if (!net->display) net_update_objective(env, net);
    cbinfo_source src{};
    src.cbdata = net;
    src.workenv = env;
    src.value = net_callback_info;
    src.ctx = net;
    cbinfo_scope scope(&src);
    if (cb_call_net(env, net, VNT_CALLBACK_NETWORK) == ABORT_USER) net->stopreq = 1;
  }
  detclock_pop(env->ticks);
}

inline void after_iteration(run &r) {
  if (++r.net->itcnt % r.net->logfreq == 0) log_step(r);
}

// One pass of phase two. 0 or an error.
int phase2(run &r) {
  vntnet *net = r.net;
  detclock *clock = clock_of(r);
  net->optol = param_get_dblval(r.env, VNT_PARAM_NETEPOPT);
  r.pricer->set_tolerance(r.pricer, net->optol);
  if (int st = stop_test(r)) return st == 1 ? 0 : st;
  net_phase2_duals(net, clock);
  double value = 0;
  for (int32_t e = r.pricer->price(r.pricer, net, &value, clock); e >= 0;
       e = r.pricer->price(r.pricer, net, &value, clock)) {
    net_ratio ratio;
    net_ratio_test(net, e, &ratio, clock);
    net_pivot(net, e, &ratio, value, clock);
    if (net->status == NET_UNBOUNDED) return 0;
    after_iteration(r);
    if (int st = stop_test(r)) return st == 1 ? 0 : st;
  }
  net_check_feasible(net, clock);
  if (net->status != NET_PHASE1) net->status = NET_OPTIMAL;
  return 0;
}

// Divides every cost by the smallest power of two, at least 2, that is not
// below 1.1 plus the sum of their magnitudes.
void scale_costs(vntnet *net) {
  double t = 1.1;
  for (int32_t j = 0; j < net->narcs; ++j) t += std::fabs(net->arcs[j].cost);
  int e = 0;
  const double m = std::frexp(t < 1e300 ? t : 1e300, &e);
  double s = std::ldexp(1.0, m == 0.5 ? e - 1 : e);
  if (s < 2) s = 2;
  net->costscale = s;
  for (int32_t j = 0; j < net->narcs; ++j) net->arcs[j].cost /= s;
  net_run_costs(net);
}

// The penalty of the first stage of phase one: the smallest power of two
// above the node count times one plus the largest cost magnitude, so that
// sending a unit along any simple path costs less than leaving it outside
// its bounds; 1 when that power would be so large that the potentials lose
// the costs' precision.
double first_stage_penalty(const vntnet *net) {
  constexpr double PENALTY_CAP = 0x1p40;
  double cmax = 0;
  for (int32_t j = 0; j < net->narcs; ++j) cmax = std::fmax(cmax, std::fabs(net->arcs[j].cost));
  const double want = (cmax + 1.0) * (double(net->nnodes) + 1.0);
  if (!(want < PENALTY_CAP)) return 1.0;
  int e = 0;
  std::frexp(want, &e);
  return std::ldexp(1.0, e);
}

// Phase one. 0 or an error; the costs are the user's again on every exit.
int phase1(run &r) {
  vntnet *net = r.net;
  detclock *clock = clock_of(r);
  // A run stopped in phase one leaves the potentials of the user's costs
  // with unit penalties, whatever stage it stopped in.
  struct restore_costs {
    vntnet *net;
    detclock *clock;
    ~restore_costs() {
      net->phase1cnt = net->itcnt;
      const int s = net->status;
      const bool stopped = s == NET_P1_ITLIM || s == NET_P1_TIMELIM || s == NET_P1_ABORT || s == NET_P1_TICKLIM;
      net->p1scaled = net->costscale != 1.0 && stopped;
      const bool rederive = stopped && (net->costscale != 1.0 || net->p1pen != 1.0);
      net->p1pen = 1.0;
      if (net->costscale != 1.0) {
        for (int32_t j = 0; j < net->narcs; ++j) net->arcs[j].cost *= net->costscale;
        net->costscale = 1.0;
        net_run_costs(net);
      }
      if (rederive) net_phase1_duals(net, -1, clock);
    }
  } finish{net, clock};
  int64_t remembered = -1;
  if (net->p1scaled) scale_costs(net);
  net->p1pen = net->p1scaled ? 1.0 : first_stage_penalty(net);
  for (;;) {
    if (int st = stop_test(r)) return st == 1 ? 0 : st;
    net_phase1_duals(net, -1, clock);
    double value = 0;
    int32_t e = r.pricer->price(r.pricer, net, &value, clock);
    while (e >= 0) {
      net_ratio ratio;
      net_ratio_test(net, e, &ratio, clock);
      net_pivot(net, e, &ratio, value, clock);
      if (net->status == NET_UNBOUNDED) {
        net->status = NET_INF_OR_UNBD;
        break;
      }
      if (ratio.flagged[0] >= 0) net_phase1_duals(net, ratio.flagged[0], clock);
      if (ratio.flagged[1] >= 0) net_phase1_duals(net, ratio.flagged[1], clock);
      after_iteration(r);
      if (net->ninfeas == 0) break;
      if (int st = stop_test(r)) {
        if (st != 1) return st;
        break;
      }
      e = r.pricer->price(r.pricer, net, &value, clock);
    }
    if (int st = stop_test(r); st != 0 && net->status != NET_INF_OR_UNBD) return st == 1 ? 0 : st;
    if (e >= 0 && net->costscale != 1.0 && net->ninfeas != 0) return 0;
    net_check_feasible(net, clock);
    if (net->status == NET_PHASE2) {
      if (net->ninfeas > 0) {
        for (int32_t v = 0; v < net->nnodes; ++v) net_run_clear_infeas(net, v);
        net->ninfeas = 0;
      }
      return 0;
    }
    if (net->costscale == 1.0) {
      scale_costs(net);
      net->p1pen = 1.0;
      remembered = net->itcnt;
      continue;
    }
    if (net->itcnt != remembered) {
      remembered = net->itcnt;
      continue;
    }
    net->status = NET_INFEASIBLE;
    return 0;
  }
}

// The last arc whose bounds contradict each other, or -1.
int32_t contradictory_arc(const vntnet *net) {
  for (int32_t j = net->narcs - 1; j >= 0; --j)
    if (net->arcs[j].lb - net->feastol > net->arcs[j].ub) return j;
  return -1;
}

// The driver. 0 or an error.
int simplex(run &r) {
  vntenv *env = r.env;
  vntnet *net = r.net;
  detclock *clock = clock_of(r);
  // The working copies of the run go back to the node records on every exit.
  struct run_copies {
    vntnet *net;
    ~run_copies() { net_run_end(net); }
  } copies{net};
  net->stopreq = 0;
  net->p1pen = 1.0;
  net->phase1cnt = 0;
  net->itcnt = 0;
  env_charge(env, 1);
  const bool fresh = net->status == NET_NO_BASIS;
  switch (net->status) {
    case NET_OPTIMAL:
    case NET_INFEASIBLE:
    case NET_UNBOUNDED:
    case NET_INF_OR_UNBD: return 0;
    case NET_NO_BASIS:
      if (int st = net_start_basis(net, clock)) return st;
      [[fallthrough]];
    case NET_BASIS: {
      net->p1scaled = 0;
      if (!fresh) net->pathstart = 0;
      const int32_t contra = contradictory_arc(net);
      if (net_check_basis(net, clock) == VNTERR_NO_BASIS) net_slack_basis(net);
      if (int st = net_build_tree(env, net)) return st;
      net_tree_flows(net, clock);
      net->status = (net->nnodes > 0 && net->nodes[net->root].treeflow > net->feastol) ? NET_INFEASIBLE : NET_PHASE1;
      if (contra >= 0) {
        net->status = NET_INFEASIBLE;
        if (!net->nowarn)
          msg_print(env->warnch, "Warning:  Bounds on '%s' contradictory.\n", net_arc_name(net, contra));
      }
      if (net->status == NET_INFEASIBLE) {
        if (int st = net_run_begin(net, clock)) return st;
        net_phase1_duals(net, -1, clock);
        return 0;
      }
      break;
    }
    default: break;  // a stopped run resumes from its tree
  }
  if (int st = net_run_begin(net, clock)) return st;
  net_check_feasible(net, clock);
  // The limits hold from the start of the run: building the tree and its
  // flows on a large network takes long, so they are tested before the
  // pricer is set up (the run stops with its tree and resumes from it).
  if (int st = stop_test(r)) return st == 1 ? 0 : st;
  if (int st = r.pricer->init(r.pricer, net, net->optol)) return st;
  net->loglines = 0;
  net->logfreq = net_log_frequency(net->narcs);
  if (net->display) {
    msg_print(env->resch, "Iteration log . . .\n");
    log_step(r);
  }
  if (net->status == NET_PHASE1) {
    net->costscale = 1.0;
    if (int st = phase1(r)) return st;
  }
  for (;;) {
    while (net->status == NET_PHASE2)
      if (int st = phase2(r)) return st;
    if (net->feastol > FEASTOL_FLOOR) net->feastol *= 0.1;
    if (net->status != NET_PHASE1) break;
    net->costscale = 1.0;
    if (int st = phase1(r)) return st;
  }
  if (net->display) msg_print(env->resch, "\n");
  // A tick limit met at the end is in the status already; only a signal of
  // the parallel task is passed on.
  const int tk = env_check_ticks(env);
  return tk == ABORT_SIGNALLED ? tk : 0;
}

int net_simplex(vntenv *env, vntnet *net, netpricer *pricer, double *elapsed) {
  run r{env, net, pricer, util_time(env)};
  net->runtime = r.start;
  int st = simplex(r);
  pricer->finish(pricer);
  net->runtime = util_time(env) - r.start;
  if (elapsed) *elapsed = net->runtime;
  return st;
}

int primopt_work(vntenv *env, void *problem, void *) { return net_primopt(env, static_cast<vntnet *>(problem)); }

}  // namespace

int64_t net_log_frequency(int64_t narcs) {
  for (const logfreq_row &r : LOG_FREQUENCIES)
    if (narcs < r.below) return r.freq;
  return LOG_FREQUENCIES[4].freq;
}

int net_primopt(vntenv *env, vntnet *net) {
  int st = 0;
  netpricer *pricer = nullptr;
  if (!env_handle_ok(env)) {
    st = VNTERR_NO_ENVIRONMENT;
  } else if (!net_is_valid(net)) {
    st = VNTERR_NO_PROBLEM;
  } else {
    net->feastol = param_get_dblval(env, VNT_PARAM_NETEPRHS);
    net->optol = param_get_dblval(env, VNT_PARAM_NETEPOPT);
    net->display = int32_t(param_get_intval(env, VNT_PARAM_NETDISPLAY));
    if (param_get_intval(env, VNT_PARAM_ADVIND) == 0) net->status = NET_NO_BASIS;
    pricer = net_pricer_create(int(param_get_intval(env, VNT_PARAM_NETPPRIIND)), &st);
    if (!st && !pricer) st = VNTERR_NULL_POINTER;
    if (!st) {
      net->pricer = pricer;
      st = net_simplex(env, net, pricer, nullptr);
      net->pricer = nullptr;
    }
  }
  net_pricer_free(&pricer);
  if (st) err_report(env, &st);
  return st;
}

extern "C" int VNTNETprimopt(VNTENVptr env, VNTNETptr net) {
  return opt_entry_run(env, net, OPT_NETPRIMOPT, primopt_work, nullptr);
}
