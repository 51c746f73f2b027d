// Strong-branching trials on a working copy of the problem (see the header).
#include "mip/mip_sbtrials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "factor/lu_keep.h"
#include "mip/mip_branch.h"
#include "mip/mip_qpstrong.h"
#include "mip/mip_sbhelp.h"
#include "mip/mip_sbrun.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e75;

// The parameters a run changes; restored on every exit.
constexpr int kSaved[] = {VNT_PARAM_ADVIND,  VNT_PARAM_ITLIM,   VNT_PARAM_REINV,
                          VNT_PARAM_OBJLLIM, VNT_PARAM_OBJULIM, VNT_PARAM_SIMDISPLAY};

struct copy_guard {
  vntenv *env;
  vntlp *lp = nullptr;
  ~copy_guard() {
    if (lp) prob_free(env, &lp);
  }
};

// The node basis's factor kept on the working copy for the run: every trial
// starts from that basis, which is then factored once.
struct keep_guard {
  vntlp *w = nullptr;
  lu_startkeep keep;
  void attach(vntlp *lp) {
    w = lp;
    w->startkeep = &keep;
  }
  ~keep_guard() {
    if (w) w->startkeep = nullptr;
    lu_keep_free(&keep);
  }
};

// The stop of a trial run after the dual simplex returned st: the run's own
// failure, or the user's abort and the limits as the three strong-branching
// stops.
int trial_stop(vntenv *env, int st, int lpstat) {
  if (st) return st < 0 ? -st : st;
  if (lpstat == VNT_STAT_ABORT_USER) return VNTERR_ABORT_STRONGBRANCH;
  if (lpstat == VNT_STAT_ABORT_TIME_LIM) return VNTERR_TILIM_STRONGBRANCH;
  if (lpstat == VNT_STAT_ABORT_DETTIME_LIM) return VNTERR_DETTILIM_STRONGBRANCH;
  const int ab = env_check_abort(env);
  if (ab == 11) return VNTERR_TILIM_STRONGBRANCH;
  if (ab == 25) return VNTERR_DETTILIM_STRONGBRANCH;
  if (ab == 13) return VNTERR_ABORT_STRONGBRANCH;
  return ab;
}

// What one trial of a shared run gave: its outputs, status and ticks, and
// the trial point at the candidates' columns (what the reuse of an optimal
// trial point reads).
struct trialres {
  double val = 0.0;
  int32_t cnt = SB_NOT_EVALUATED;
  int64_t its = 0;
  int lpstat = 0;
  int st = 0;
  uint64_t ticks = 0;
  std::vector<double> xc;
};

// The trials of a run with a help board (a shared run): trial 2k is
// candidate k down, 2k + 1 up. A trial goes from free (0) to claimed (1)
// and done (2), or from free to dropped (3) when the run will not take it.
struct sharedrun : sbhelpjob {
  vntenv *owner = nullptr;
  vntlp *lp = nullptr;  // the node LP every trial copies (only read)
  const sbnode *nd = nullptr;
  const sbargs *a = nullptr;
  double limit = 0.0;
  lu_startkeep *keep = nullptr;  // the node basis's factor (written by the first trial only)
  int32_t ntrials = 0;
  std::unique_ptr<std::atomic<int>[]> state;
  std::vector<trialres> res;
  std::atomic<int32_t> hint{0};  // no free trial below
  std::atomic<bool> stop{false};
  bool first_done = false;  // the first trial is done (and the run posted when it could be)
  bool onboard = false;     // posted on a.help

  bool claim(int32_t t) {
    int e = 0;
    return state[size_t(t)].compare_exchange_strong(e, 1, std::memory_order_acq_rel);
  }
  void drop(int32_t t) {
    int e = 0;
    state[size_t(t)].compare_exchange_strong(e, 3, std::memory_order_acq_rel);
  }
  // The first free trial from `from` on, claimed; -1 when none is left.
  int32_t claim_from(int32_t from) {
    for (int32_t t = from; t < ntrials && !stop.load(std::memory_order_acquire); ++t)
      if (state[size_t(t)].load(std::memory_order_acquire) == 0 && claim(t)) return t;
    return -1;
  }
};

// One run's state: the node LP's data read once, the working copy.
struct runner {
  vntenv *env;
  const sbargs &a;
  vntlp *w = nullptr;
  const int32_t n, m;
  const int sense;
  const double z0;
  double limit = 0.0;
  const std::vector<double> &x, &lb, &ub, &dnorm;
  const std::vector<int> &cstat, &rstat;
  const bool norms;
  std::vector<double> tx, dth, uth;
  double best = 0.0;        // best score of candidates done both ways
  sharedrun *sh = nullptr;  // the trials of a shared run, or null

  runner(vntenv *e, const sbnode &nd, const sbargs &args)
      : env(e),
        a(args),
        n(nd.n),
        m(nd.m),
        sense(nd.sense),
        z0(nd.z0),
        x(nd.x),
        lb(nd.lb),
        ub(nd.ub),
        dnorm(nd.dnorm),
        cstat(nd.cstat),
        rstat(nd.rstat),
        norms(nd.norms) {}

  bool has_counts() const { return a.downcnt && a.upcnt; }

  int32_t fractional_count(const double *v) const {
    if (!a.ctype) return 0;
    int32_t c = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (a.ctype[j] != 'I' && a.ctype[j] != 'B') continue;
      const double f = v[j] - std::floor(v[j]);
      if (f > a.inttol && f < 1.0 - a.inttol) ++c;
    }
    env_charge(env, 2 * uint64_t(n) + 1);
    return c;
  }

  // One trial: the listed bounds set (nb), solved, and given back (ob);
  // value and count out.
  int trial_bounds(int cnt, const int *idx, const char *lu, const double *nb, const double *ob, double *val,
                   int32_t *cnt_out, int64_t *its, int *lpstat) {
    *cnt_out = SB_NOT_EVALUATED;
    *its = 0;
    *lpstat = 0;
    // A trial from a clean copy depends on nothing an earlier trial left.
    if (a.fresh) prob_free_derived(env, w);
    if (int st = VNTchgbds(env, w, cnt, idx, lu, nb)) return st;
    int st = norms ? VNTcopybasednorms(env, w, cstat.data(), rstat.data(), dnorm.data())
                   : VNTcopybase(env, w, cstat.data(), rstat.data());
    if (!st) {
      st = VNTdualopt(env, w);
      *lpstat = VNTgetstat(env, w);
      *its = prob_get_itcnt(env, w);
      st = trial_stop(env, st, *lpstat);
    }
    if (!st) {
      if (*lpstat == VNT_STAT_INFEASIBLE || *lpstat == VNT_STAT_INForUNBD) {
        *val = sense * kInf;
      } else if (*lpstat == VNT_STAT_ABORT_OBJ_LIM) {
        *val = limit;
      } else if (!prob_has_solution(w) || !w->soln->dfeas) {
        *val = z0;  // never dual feasible: nothing is known of the child
      } else {
        double v = z0;
        prob_get_solution(env, w, nullptr, &v, tx.data(), nullptr, nullptr, nullptr, 0, -1, 0, n - 1);
        *val = v;
        if (*lpstat == VNT_STAT_OPTIMAL && has_counts()) *cnt_out = fractional_count(tx.data());
      }
    }
    const int rs = VNTchgbds(env, w, cnt, idx, lu, ob);
    return st ? st : rs;
  }

  // One trial: column j with bounds [l, u].
  int trial(int32_t j, double l, double u, double *val, int32_t *cnt, int64_t *its, int *lpstat) {
    const int idx[2] = {j, j};
    const char lu[2] = {'L', 'U'};
    const double nb[2] = {l, u};
    const double ob[2] = {lb[j], ub[j]};
    return trial_bounds(2, idx, lu, nb, ob, val, cnt, its, lpstat);
  }

  // The SOS candidates: each child's members forced to zero (both bounds),
  // tried from the node's basis.
  int run_sos() {
    std::vector<int> idx;
    std::vector<char> lu;
    std::vector<double> nb, ob;
    for (int32_t k = 0; k < a.soscount; ++k) {
      const int32_t s = a.sosset[k], r = a.sossplit[k];
      const int64_t b = a.sos->beg[s], e = a.sos->beg[s + 1];
      const bool one = a.sos->types[s] == '1';
      for (int side = 0; side < 2; ++side) {
        idx.clear();
        lu.clear();
        nb.clear();
        ob.clear();
        bool blocked = false;  // a member that cannot be zero
        for (int64_t q = b; q < e; ++q) {
          const int64_t p = q - b;
          if (!(side == 0 ? p > r : (one ? p <= r : p < r))) continue;
          const int32_t j = a.sos->ind[q];
          if (j < 0 || j >= n) continue;
          if (lb[size_t(j)] > 1e-10 || ub[size_t(j)] < -1e-10) blocked = true;
          for (const char c : {'L', 'U'}) {
            idx.push_back(j);
            lu.push_back(c);
            nb.push_back(0.0);
            ob.push_back(c == 'L' ? lb[size_t(j)] : ub[size_t(j)]);
          }
        }
        double v = z0;
        int32_t cnt = 0;
        int64_t its = 0;
        int lpstat = 0;
        if (blocked) {
          (side == 0 ? a.left : a.right)[k] = sense * kInf;
          continue;
        }
        const int st = idx.empty() ? 0
                                   : trial_bounds(int(idx.size()), idx.data(), lu.data(), nb.data(), ob.data(), &v,
                                                  &cnt, &its, &lpstat);
        if (a.ittotal) *a.ittotal += its;
        if (st) return st;
        (side == 0 ? a.left : a.right)[k] = v;
      }
    }
    return 0;
  }

  // An optimal trial solution that already satisfies a later candidate's
  // branch completes it (at no objective change) or bounds it.
  // xc: the trial point at the candidates' columns (null: tx).
  void reuse(int32_t from, double v, int32_t cnt, const double *xc) {
    const double epopt = param_get_dblval(env, VNT_PARAM_EPOPT);
    for (int32_t k = from; k < a.count; ++k) {
      const double xk = xc ? xc[k] : tx[size_t(a.cols[k])];
      auto better = [&](double o) { return sense * v < sense * o ? v : o; };
      if (a.downcnt[k] < 0 && xk <= dth[size_t(k)]) {
        if (sense * (v - z0) <= epopt) {
          a.down[k] = z0;
          a.downcnt[k] = cnt;
        } else {
          a.down[k] = better(a.down[k]);
        }
      } else if (a.upcnt[k] < 0 && xk >= uth[size_t(k)]) {
        if (sense * (v - z0) <= epopt) {
          a.up[k] = z0;
          a.upcnt[k] = cnt;
        } else {
          a.up[k] = better(a.up[k]);
        }
      }
    }
    for (int32_t k = from; k < a.count; ++k)
      if (a.downcnt[k] >= 0 && a.upcnt[k] >= 0 && sense * a.down[k] < kInf && sense * a.up[k] < kInf)
        best = std::max(best, mipbr_branch_score((a.down[k] - z0) * sense, (a.up[k] - z0) * sense));
    env_charge(env, 6 * uint64_t(a.count - from) + 1);
  }

  // Trial t of the shared run on this runner's environment: on a copy of
  // the node LP of its own, counted on a clock of its own. A trial on a
  // copy that earlier trials used can take another pivot path (nw04 on four
  // threads: about one trial in 250 ends at its iteration limit with
  // another value, one in ten with other ticks), so that who ran which
  // trials before would decide; on a new copy every trial gives the same
  // values and ticks wherever it runs.
  void run_trial(int32_t t) {
    trialres &r = sh->res[size_t(t)];
    const int32_t k = t / 2;
    const int32_t j = a.cols[k];
    const double fl = std::floor(x[size_t(j)]);
    const bool down = t % 2 == 0;
    const double l = down ? lb[size_t(j)] : std::min(ub[size_t(j)], fl + 1.0);
    const double u = down ? std::max(lb[size_t(j)], fl) : ub[size_t(j)];
    detclock own{};
    detclock *saved = env->ticks->current;
    env->ticks->current = &own;
    int st = 0;
    w = prob_clone(env, sh->lp, &st);
    if (!w) {
      r.st = st ? st : VNTERR_NO_MEMORY;
    } else {
      w->startkeep = sh->keep;
      r.st = trial(j, l, u, &r.val, &r.cnt, &r.its, &r.lpstat);
      if (!r.st && r.lpstat == VNT_STAT_OPTIMAL) {
        try {
          r.xc.resize(size_t(a.count));
          for (int32_t q = 0; q < a.count; ++q) r.xc[size_t(q)] = tx[size_t(a.cols[q])];
        } catch (const std::bad_alloc &) {
          r.st = VNTERR_NO_MEMORY;
        }
      }
      w->startkeep = nullptr;
      prob_free(env, &w);
    }
    env->ticks->current = saved;
    r.ticks = own.count;
    sh->state[size_t(t)].store(2, std::memory_order_release);
    sh->state[size_t(t)].notify_all();
  }

  // A helper's part: the free trials in order until none is left.
  void help() {
    for (int32_t t; (t = sh->claim_from(sh->hint.load(std::memory_order_relaxed))) >= 0;) {
      int32_t h = sh->hint.load(std::memory_order_relaxed);
      while (h < t + 1 && !sh->hint.compare_exchange_weak(h, t + 1, std::memory_order_relaxed)) {
      }
      run_trial(t);
    }
  }

  // The run's trial of candidate k in direction dir: run here when it is
  // free; while a helper runs it, the free trials after it run here. Its
  // ticks are charged to this thread's clock when the run takes it.
  const trialres &take(int32_t k, char dir) {
    const int32_t t = 2 * k + (dir == 'U' ? 1 : 0);
    std::atomic<int> &s = sh->state[size_t(t)];
    for (;;) {
      int e = s.load(std::memory_order_acquire);
      if (e == 2) break;
      if ((e == 0 || e == 3) && s.compare_exchange_strong(e, 1, std::memory_order_acq_rel)) {
        run_trial(t);
        break;
      }
      if (e != 1) continue;
      if (const int32_t ahead = sh->claim_from(t + 1); ahead >= 0) {
        run_trial(ahead);
        continue;
      }
      s.wait(1, std::memory_order_acquire);
    }
    const trialres &r = sh->res[size_t(t)];
    env_charge(env, r.ticks);
    if (!sh->first_done) post();
    return r;
  }

  void post();

  int run() {
    const bool counts = has_counts();
    auto done_down = [&](int32_t k) { return counts && a.downcnt[k] >= 0; };
    auto done_up = [&](int32_t k) { return counts && a.upcnt[k] >= 0; };
    int32_t bestpos = -1;
    double bestla = -kInf;
    for (int32_t k = 0; k < a.count; ++k) {
      const int32_t j = a.cols[k];
      if (j < 0 || j >= n) {
        if (const char *fmt = err_text(env, VNTERR_COL_INDEX_RANGE)) {
          char line[VNTMESSAGEBUFSIZE];
          std::snprintf(line, sizeof line, fmt, static_cast<long long>(j));
          msg_print(env->errch, "%s", line);
        }
        return -VNTERR_COL_INDEX_RANGE;
      }
      if (sh) {
        // The trials this run will not take are left to nobody.
        if (done_down(k)) sh->drop(2 * k);
        if (done_up(k)) sh->drop(2 * k + 1);
      }
      if (counts && done_down(k) && done_up(k)) continue;
      const bool both = a.pref && a.pref[k] == 'B';
      if (counts && !both && sense * a.down[k] < kInf && sense * a.up[k] < kInf &&
          mipbr_branch_score((a.down[k] - z0) * sense, (a.up[k] - z0) * sense) < mipbr_sb_skip_threshold(best)) {
        env_charge(env, 4);
        if (sh) sh->drop(2 * k), sh->drop(2 * k + 1);
        continue;  // cannot reach 98 % of the best score
      }
      if (cstat[size_t(j)] != VNT_BASIC) {
        // A nonbasic column sits at a bound: no child moves it.
        a.down[k] = a.up[k] = -sense * 1e20;
        if (counts) a.downcnt[k] = a.upcnt[k] = SB_NOT_EVALUATED;
        continue;
      }
      const double fl = std::floor(x[size_t(j)]);
      for (int pass = 0; pass < 2; ++pass) {
        if (sh && pass == 1) {
          if (done_down(k)) sh->drop(2 * k);
          if (done_up(k)) sh->drop(2 * k + 1);
        }
        if (counts && done_down(k) && done_up(k)) break;
        char dir;
        if (!counts)
          dir = pass == 0 ? 'D' : 'U';
        else if (done_down(k))
          dir = 'U';
        else if (done_up(k))
          dir = 'D';
        else if (a.pref && (a.pref[k] == 'D' || a.pref[k] == 'U'))
          dir = a.pref[k];
        else
          dir = sense * a.up[k] > sense * a.down[k] ? 'U' : 'D';
        double v = z0;
        int32_t cnt = SB_NOT_EVALUATED;
        int64_t its = 0;
        int lpstat = 0;
        const double l = dir == 'D' ? lb[size_t(j)] : std::min(ub[size_t(j)], fl + 1.0);
        const double u = dir == 'D' ? std::max(lb[size_t(j)], fl) : ub[size_t(j)];
        int st = 0;
        const double *xc = nullptr;
        if (sh) {
          const trialres &r = take(k, dir);
          v = r.val;
          cnt = r.cnt;
          its = r.its;
          lpstat = r.lpstat;
          // (the limits of this thread's clock, as a trial here checks them)
          st = r.st ? r.st : trial_stop(env, 0, 0);
          if (!r.xc.empty()) xc = r.xc.data();
        } else {
          st = trial(j, l, u, &v, &cnt, &its, &lpstat);
        }
        if (a.ittotal) *a.ittotal += its;
        if (st) return st;
        (dir == 'D' ? a.down : a.up)[k] = v;
        if (counts) (dir == 'D' ? a.downcnt : a.upcnt)[k] = cnt;
        if (counts && lpstat == VNT_STAT_OPTIMAL) reuse(k + 1, v, cnt, xc);
      }
      if (counts && !(done_down(k) && done_up(k))) continue;
      const bool beyond_d = sense * a.down[k] >= sense * limit, beyond_u = sense * a.up[k] >= sense * limit;
      if (counts) {
        const double s = mipbr_branch_score((a.down[k] - z0) * sense, (a.up[k] - z0) * sense);
        best = std::max(best, s);
        if (a.lookahead < a.count) {
          if (beyond_d || beyond_u) {
            bestpos = k;
            bestla = kInf;
          } else if (s > bestla + 1e-10) {
            bestla = s;
            bestpos = k;
          }
          if (k >= int64_t(bestpos) + a.lookahead) return 0;
        }
      }
      if (a.stop_beyond_limit && beyond_d && beyond_u) return 0;  // no child can beat the limit
    }
    return 0;
  }
};

// A helper in slot `slot` of the run: the poster's child environment of
// that slot, counted on no clock (each trial counts on its own).
void shared_help(sbhelpjob *j, int slot) {
  auto *run = static_cast<sharedrun *>(j);
  vntenv *env = run->owner->workers[slot];
  detclock *own = env->ticks->current;
  env->ticks->current = util_detclock_default();
  try {
    runner r(env, *run->nd, *run->a);
    r.tx.resize(size_t(r.n));
    r.limit = run->limit;
    r.sh = run;
    r.help();
  } catch (const std::bad_alloc &) {
    // the poster runs the trials left
  }
  env->ticks->current = own;
  run->open.store(false, std::memory_order_release);
}

// Puts the run on the board once its first trial is done. When that trial
// stored the node basis's factor, every later trial starts on it (the
// others only read it); otherwise none keeps one. The poster's child
// environments take its parameters of the run.
void runner::post() {
  sh->first_done = true;
  if (sh->keep && !sh->keep->saved) sh->keep = nullptr;
  if (a.helpers <= 0 || !a.help) return;
  if (env->nworkers < a.helpers && mip_child_envs_create(env, a.helpers)) return;
  for (int i = 0; i < a.helpers; ++i)
    if (mipbr_sb_child_refresh(env->workers[i], env, false)) return;
  sh->nslots = a.helpers;
  sh->help = shared_help;
  sh->onboard = true;
  mip_sbhelp_post(a.help, sh);
}

// The trials of a node QP: the dual QP simplex from the node's optimal KKT
// basis (qp_strong_branch), with the same arguments except the direction
// preferences, which the QP trials do not order by.
int qp_trials(vntenv *env, vntlp *lp, const sbargs &a) {
  const bool sos = a.soscount > 0 && a.sos && a.sosset && a.sossplit && a.left && a.right;
  std::vector<int64_t> pos;
  try {
    if (sos) pos.assign(a.sossplit, a.sossplit + a.soscount);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  return qp_strong_branch(env, lp, a.sos, a.ctype, a.cols, a.inttol, a.count, a.down, a.up, a.downcnt, a.upcnt,
                          sos ? a.sosset : nullptr, sos ? pos.data() : nullptr, sos ? a.soscount : 0,
                          sos ? a.left : nullptr, sos ? a.right : nullptr, nullptr, nullptr, a.itlim, a.lookahead,
                          a.nolimit, a.ittotal);
}

}  // namespace

// The objective limit of the trials: 1e5 times the smallest power of ten
// at least |z0|, on the side of the sense, inside the user's limit.
double mipbr_sb_objective_limit(double z0, int sense, double objllim, double objulim) {
  double p = 1.0;
  const double a = std::fabs(z0);
  while (p < a && p < 1e300) p *= 10.0;
  double l = sense * 1e5 * p;
  if (sense > 0 && l > objulim) l = objulim + std::fabs(objulim) * 1e-10;
  if (sense < 0 && l < objllim) l = objllim - std::fabs(objllim) * 1e-10;
  return l;
}

int mipbr_sb_stop_status(int st) {
  switch (st < 0 ? -st : st) {
    case VNTERR_ABORT_STRONGBRANCH: return VNTMIP_ABORT_INFEAS;
    case VNTERR_TILIM_STRONGBRANCH: return VNTMIP_TIME_LIM_INFEAS;
    case VNTERR_DETTILIM_STRONGBRANCH: return VNTMIP_DETTIME_LIM_INFEAS;
    default: return 0;
  }
}

int mipbr_sb_node_read(vntenv *env, vntlp *lp, sbnode *nd) {
  const int stat = lp->status;
  if ((stat != VNT_STAT_OPTIMAL && stat != VNT_STAT_OPTIMAL_INFEAS) || !prob_has_solution(lp) || !prob_has_basis(lp))
    return VNTERR_NEED_OPT_SOLN;
  if (prob_soln_has_psb(lp) || prob_soln_has_dsb(lp)) return VNTERR_NO_BASIC_SOLN;
  nd->n = lp->lpdata->ncols;
  nd->m = lp->lpdata->nrows;
  nd->sense = lp->lpdata->objsen < 0 ? -1 : 1;
  try {
    nd->x.resize(size_t(nd->n));
    nd->lb.resize(size_t(nd->n));
    nd->ub.resize(size_t(nd->n));
    nd->cstat.resize(size_t(nd->n));
    nd->rstat.resize(size_t(nd->m));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  if (nd->n > 0) {
    prob_get_solution(env, lp, nullptr, &nd->z0, nd->x.data(), nullptr, nullptr, nullptr, 0, -1, 0, nd->n - 1);
    if (int st = VNTgetlb(env, lp, nd->lb.data(), 0, nd->n - 1)) return st;
    if (int st = VNTgetub(env, lp, nd->ub.data(), 0, nd->n - 1)) return st;
  } else {
    prob_get_solution(env, lp, nullptr, &nd->z0, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, -1);
  }
  nd->norms = prob_has_dnorms(lp) != 0;
  if (nd->norms) {
    try {
      nd->dnorm.resize(size_t(nd->m));
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    if (VNTgetbasednorms(env, lp, nd->cstat.data(), nd->rstat.data(), nd->dnorm.data())) nd->norms = false;
  }
  if (!nd->norms)
    if (int st = VNTgetbase(env, lp, nd->cstat.data(), nd->rstat.data())) return st;
  return 0;
}

namespace {

// What a failure before the trials leaves: with counts, -1e75 both ways.
int fail_early(const sbargs &a, int st) {
  if (a.downcnt && a.upcnt) {
    std::fill(a.down, a.down + a.count, -kInf);
    std::fill(a.up, a.up + a.count, -kInf);
  }
  return st;
}

// The trials of a run on the working copy w (made from lp here when w is
// null), from the node state nd.
int trials_core(vntenv *env, vntlp *lp, vntlp *w, const sbnode &nd, const sbargs &a) {
  const bool counts = a.downcnt && a.upcnt;
  runner r(env, nd, a);
  try {
    r.tx.resize(size_t(r.n));
  } catch (...) {
    return fail_early(a, VNTERR_NO_MEMORY);
  }
  // From here every direction not tried keeps the node objective.
  std::fill(a.down, a.down + a.count, r.z0);
  std::fill(a.up, a.up + a.count, r.z0);
  if (a.soscount > 0) {
    std::fill(a.left, a.left + a.soscount, r.z0);
    std::fill(a.right, a.right + a.soscount, r.z0);
  }
  if (counts) {
    const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS);
    r.dth.resize(size_t(a.count));
    r.uth.resize(size_t(a.count));
    for (int32_t k = 0; k < a.count; ++k) {
      const int32_t j = a.cols[k];
      const double xv = j >= 0 && j < r.n ? r.x[size_t(j)] : 0.0;
      r.dth[size_t(k)] = std::floor(xv) + eprhs;
      r.uth[size_t(k)] = std::floor(xv) + 1.0 - eprhs;
      a.down[k] = a.up[k] = r.sense * kInf;
    }
    env_charge(env, 7 * uint64_t(a.count) + 1);
  }

  param_restore_guard saved(env, kSaved);
  if (!saved.saved) return VNTERR_NO_MEMORY;
  r.limit = mipbr_sb_objective_limit(r.z0, r.sense, saved.dbl(VNT_PARAM_OBJLLIM), saved.dbl(VNT_PARAM_OBJULIM));
  int interval = 0, automatic = 0;
  prob_refactor_interval(env, &interval, &automatic);
  if (a.itlim <= 200 && interval < a.itlim) param_set_int(env, VNT_PARAM_REINV, int32_t(a.itlim + 1));
  param_set_int(env, VNT_PARAM_ADVIND, 1);
  param_set_int(env, VNT_PARAM_SIMDISPLAY, 0);
  param_set_long(env, VNT_PARAM_ITLIM, std::max<int64_t>(a.itlim, 0));
  if (a.nolimit) {
    param_set_double(env, VNT_PARAM_OBJLLIM, -kInf);
    param_set_double(env, VNT_PARAM_OBJULIM, kInf);
  }

  int st = 0;
  // With a help board, a run with counts shares its trials: each on a copy
  // of its own (see runner::run_trial), idle workers running trials ahead
  // of the order the run takes them in.
  const bool shared = a.help && counts && lp && a.count >= 2 && a.soscount <= 0;
  copy_guard work{env};
  if (!w && !shared) {
    work.lp = prob_clone(env, lp, &st);
    if (!work.lp) return st ? st : VNTERR_NO_MEMORY;
    w = work.lp;
  }
  r.w = w;
  // The node basis is factored by the first trial only; the later ones
  // start on a copy of that factor, the record a factorization of the same
  // basis on a clean copy would make, so trials from clean copies keep it
  // too.
  keep_guard kept;
  if (w) kept.attach(w);
  sharedrun sr;
  struct board_guard {
    sharedrun &sr;
    sbhelpboard *board;
    ~board_guard() {
      sr.stop.store(true, std::memory_order_release);
      if (sr.onboard) mip_sbhelp_withdraw(board, &sr);
    }
  } posted{sr, a.help};
  if (shared) {
    try {
      sr.ntrials = 2 * a.count;
      sr.state = std::make_unique<std::atomic<int>[]>(size_t(sr.ntrials));
      sr.res.resize(size_t(sr.ntrials));
    } catch (const std::bad_alloc &) {
      return VNTERR_NO_MEMORY;
    }
    sr.owner = env;
    sr.lp = lp;
    sr.nd = &nd;
    sr.a = &a;
    sr.limit = r.limit;
    sr.keep = &kept.keep;
    for (int32_t k = 0; k < a.count; ++k) {
      const int32_t j = a.cols[k];
      if (j < 0 || j >= r.n || r.cstat[size_t(j)] != VNT_BASIC) sr.drop(2 * k), sr.drop(2 * k + 1);
    }
    r.sh = &sr;
  }
  st = r.run();
  if (!st && a.soscount > 0 && a.sos) st = r.run_sos();
  if (counts)
    for (int32_t k = 0; k < a.count; ++k) {
      // Directions never tried keep the node objective.
      if (a.downcnt[k] < 0) a.down[k] = r.z0;
      if (a.upcnt[k] < 0) a.up[k] = r.z0;
    }
  return st;
}

void start_counts(const sbargs &a) {
  if (a.downcnt && a.upcnt) {
    std::fill(a.downcnt, a.downcnt + a.count, -1);
    std::fill(a.upcnt, a.upcnt + a.count, -1);
  }
  if (a.ittotal) *a.ittotal = 0;
}

}  // namespace

int mipbr_strongbranch_trials(vntenv *env, vntlp *lp, const sbargs &a) {
  if (prob_is_qp(lp) && !prob_is_qcp(lp)) return qp_trials(env, lp, a);
  start_counts(a);
  sbnode nd;
  if (int st = mipbr_sb_node_read(env, lp, &nd)) return fail_early(a, st);
  return trials_core(env, lp, nullptr, nd, a);
}

int mipbr_strongbranch_trials_on(vntenv *env, vntlp *w, const sbnode &nd, const sbargs &a) {
  start_counts(a);
  return trials_core(env, nullptr, w, nd, a);
}
