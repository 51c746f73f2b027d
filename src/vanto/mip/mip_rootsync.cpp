// Root synchronisation: the hub record, the settings of a side and the
// exchange between a side and the hub.
#include "mip/mip_rootsync.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "lp/lpopt_conc.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_usercb.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The tick count of env's clock now (other threads may read the clock of
// a team member, so it is read atomically).
int64_t ticks_now(const vntenv *env) { return int64_t(mt_count_of(env_clock(env))); }

// The hub: a light copy of the main state (its own best-bound tracker at the
// main bound, its incumbent store without former incumbents, its global
// bounds, the run record and counters; nothing linked to the live search).
// The hub always carries an incumbent store and a tracker, so that the
// auxiliary sides can give to it even when the main state has none yet.
// A failure of the copy was reported by the copy.
mipstate *make_hub(vntenv *env, vntlp *lp, mipstate *main, int *status, bool *reported) {
  int st = 0;
  mipstate *hub = mip_state_clone(env, env, lp, main, MIP_COPY_LIGHT, &st);
  if (!hub) {
    *status = st ? st : VNTERR_NO_MEMORY;
    *reported = st != 0;
    return nullptr;
  }
  if (!hub->bestbd) hub->bestbd = mip_bestbound_create(&st);
  if (!st && !hub->incumbent) {
    st = mip_incumbent_store_create(&hub->incumbent, env, lp, hub);
    if (!st && hub->incumbent) {
      mip_incumbent_link_state(hub->incumbent, hub);
      mip_incumbent_link_problem(hub->incumbent, lp);
    }
  }
  if (!st && !hub->bestbd) st = VNTERR_NO_MEMORY;
  if (st) {
    mip_state_destroy(env, &hub);
    *status = st;
    return nullptr;
  }
  *status = 0;
  return hub;
}

// The incumbent of store s into owned buffers: x over the store's columns,
// the statuses capped to the counts of the receiving side.
struct soln {
  double obj = 1e75;
  int32_t source = 0;
  int32_t stale = 0;
  double *x = nullptr;
  int32_t ncstat = 0;
  int32_t nrstat = 0;
  int32_t *cstat = nullptr;
  int32_t *rstat = nullptr;
  ~soln() {
    mem_free(&x);
    mem_free(&cstat);
    mem_free(&rstat);
  }
};

int copy_incumbent(vntenv *env, incumbentstore *s, int32_t ncols, int32_t ncstatcap, int32_t nrstatcap, soln *out) {
  const int32_t n = std::max(ncols, s->ncols);
  out->x = static_cast<double *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(double)));
  out->cstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(ncstatcap > 0 ? ncstatcap : 1)));
  out->rstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nrstatcap > 0 ? nrstatcap : 1)));
  if (!out->x || !out->cstat || !out->rstat) return VNTERR_NO_MEMORY;
  out->ncstat = ncstatcap;
  out->nrstat = nrstatcap;
  int st = mip_incumbent_copy(s, &out->obj, out->x, &out->ncstat, out->cstat, &out->nrstat, out->rstat, env_clock(env));
  if (st != 0 && st != VNTERR_NEGATIVE_SURPLUS) return st;
  // A status array too small for the stored statuses keeps the first ones.
  if (out->ncstat < 0) out->ncstat = ncstatcap;
  if (out->nrstat < 0) out->nrstat = nrstatcap;
  {
    thr_lock_scope g(s->lock);
    out->source = s->main->source;
    out->stale = s->main->xstale;
  }
  return 0;
}

mipoffer offer_of(const soln &c, double obj, int32_t run, int64_t nodenum) {
  mipoffer o{};
  o.obj = obj;
  o.run = run;
  o.nodecount = 0;
  o.nodenum = nodenum;
  o.progress = 0;
  o.source = c.source;
  o.x = c.x;
  o.stale = c.stale;
  // No stored column statuses: none are passed.
  o.ncstat = c.ncstat > 0 ? c.ncstat : 0;
  o.cstat = c.ncstat > 0 ? c.cstat : nullptr;
  o.nrstat = c.ncstat > 0 ? c.nrstat : 0;
  o.rstat = c.ncstat > 0 ? c.rstat : nullptr;
  return o;
}

// The hub's incumbent, better than the own one, into the own state. On an
// auxiliary thread (no problem) it is offered to the own store as it is; on
// the main thread the user's incumbent callback sees it first (when callback
// data is given), then it is offered with the problem (user cutoff and the
// problem's checks) and, when it became the incumbent, a solution line goes
// to the node log.
int take_incumbent(vntenv *env, mipsyncrec *rec, mipstate *own, vntlp *lp, mipcbdata *cb, double hubobj) {
  mipstate *hub = rec->hub;
  const int32_t ncols = own->ncolsext > 0 ? own->ncolsext : own->ncols;
  soln c;
  if (int st = copy_incumbent(env, hub->incumbent, ncols, std::max(0, ncols), std::max(0, own->nrows), &c)) return st;
  // A record whose point is not filled in yet is taken once it is: its x
  // is no solution the callback or the store could use.
  if (c.stale) return 0;
  mipoffer o = offer_of(c, hubobj, own->runrec.run, own->runrec.nodebase);
  if (!lp) {
    o.pool = mip_pool_sink(own);
    return mip_incumbent_offer(own->incumbent, env, o, nullptr);
  }
  if (const mipusercbhooks *h = mip_usercb_hooks(); cb && h && h->incumbent && lp->companion) {
    int feasible = 1;
    if (int st = h->incumbent(env, lp, lp->companion, VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN, c.x, hubobj, &feasible))
      return st;
    if (!feasible) return 0;
  }
  o.lp = lp;
  o.pool = mip_pool_sink(own);
  int accepted = 0;
  if (int st = mip_incumbent_offer(own->incumbent, env, o, &accepted)) return st;
  if (!accepted) return 0;
  if (own->stats) mip_stats_incumbent(own->stats, own->itcnt, 0, hubobj);
  if (!own->nodelog || !lp->companion) return 0;
  const mipsearchctx *ctx = lp->mip ? lp->mip->searchctx : nullptr;
  // The root node is open and not in the tree.
  return mip_nodelog_solution_line(env, static_cast<nodeloghandle *>(own->nodelog), own, ctx, lp->companion, nullptr,
                                   hubobj, 1, own->itcnt, 1);
}

// The own incumbent, better than the hub's, into the hub (no problem, no
// pool).
int give_incumbent(vntenv *env, mipsyncrec *rec, mipstate *own, double ownobj) {
  mipstate *hub = rec->hub;
  const int32_t ncols = hub->ncolsext > 0 ? hub->ncolsext : hub->ncols;
  soln c;
  if (int st = copy_incumbent(env, own->incumbent, ncols, std::max(0, ncols), std::max(0, hub->nrows), &c)) return st;
  if (c.stale) return 0;
  const mipoffer o = offer_of(c, ownobj, hub->runrec.run, hub->runrec.nodebase);
  return mip_incumbent_offer(hub->incumbent, env, o, nullptr);
}

void exchange_best_bound(mipstate *own, mipstate *hub, int32_t dirs) {
  if (!own->bestbd || !hub->bestbd) return;
  const double mine = mip_bestbound_min(own->bestbd), theirs = mip_bestbound_min(hub->bestbd);
  if ((dirs & MIP_SYNC_TAKE) && mine < theirs) {
    mip_bestbound_fill(own->bestbd, theirs);
    own->runrec.carriedbound = std::max(own->runrec.carriedbound, theirs);
  }
  if ((dirs & MIP_SYNC_GIVE) && theirs < mine) mip_bestbound_fill(hub->bestbd, mine);
}

// Global bounds: a side takes only when the hub's cutoff is no looser than
// its own, gives only when the hub's is no tighter. States of different
// sizes exchange nothing (their entries would not match).
void exchange_global_bounds(vntenv *env, mipstate *own, mipstate *hub, int32_t dirs) {
  if (!own->globallb || !own->globalub || !hub->globallb || !hub->globalub) return;
  if (own->ncols != hub->ncols || own->nrows != hub->nrows) return;
  const double owncut = own->incumbent ? mip_cutoff(own->incumbent) : 1e75;
  const double hubcut = hub->incumbent ? mip_cutoff(hub->incumbent) : 1e75;
  const bool take = (dirs & MIP_SYNC_TAKE) && hubcut >= owncut;
  const bool give = (dirs & MIP_SYNC_GIVE) && hubcut <= owncut;
  const int64_t len = int64_t(std::max(0, own->ncols)) + int64_t(std::max(0, own->nrows));
  if (take || give) {
    for (int64_t k = 0; k < len; ++k) {
      const double lo = std::max(own->globallb[k], hub->globallb[k]);
      const double up = std::min(own->globalub[k], hub->globalub[k]);
      if (give) {
        hub->globallb[k] = lo;
        hub->globalub[k] = up;
      }
      if (take) {
        own->globallb[k] = lo;
        own->globalub[k] = up;
      }
    }
  }
  env_charge(env, 2 * uint64_t(len) + 1);
}

// Holds the ordered lock for the scope of the exchange.
class ordered_scope {
 public:
  ordered_scope(vntenv *env, mtteam *team) : env_(env), team_(team) {}
  ~ordered_scope() {
    if (held_) thr_unlock_ordered(env_, team_);
  }
  int enter() {
    const int st = team_ ? thr_lock_ordered(env_, team_) : 0;
    held_ = st == 0 && team_ != nullptr;
    return st;
  }
  ordered_scope(const ordered_scope &) = delete;
  ordered_scope &operator=(const ordered_scope &) = delete;

 private:
  vntenv *env_;
  mtteam *team_;
  bool held_ = false;
};

}  // namespace

mipsyncrec *mip_sync_create(vntenv *env, vntlp *lp, mtteam *orderlock, mipstate *main, int *status) {
  int st = 0;
  if (!env || !lp || !main) {
    st = VNTERR_NO_PROBLEM;
  }
  void *p = st ? nullptr : mem_calloc(1, sizeof(mipsyncrec));
  if (!st && !p) st = VNTERR_NO_MEMORY;
  mipsyncrec *rec = p ? new (p) mipsyncrec{} : nullptr;
  if (rec) {
    rec->env = env;
    rec->reduce = env->gen->REDUCE;
    rec->orderlock = orderlock;
    bool reported = false;
    rec->hub = make_hub(env, lp, main, &st, &reported);
    // Reported once: a negative status is passed on without a second report.
    if (reported) st = -st;
    if (!st && main->stats) {
      st = mip_stats_create_child(env, main->stats, &rec->hubstats);
      if (!st) rec->hub->stats = rec->hubstats;
    }
    if (st) mip_sync_free(env, &rec);
  }
  if (st) {
    *status = st;
    err_report(env, status);
    return nullptr;
  }
  *status = 0;
  return rec;
}

void mip_sync_free(vntenv *env, mipsyncrec **rec) {
  if (!rec || !*rec) return;
  mipsyncrec *r = *rec;
  mip_stats_free(&r->hubstats);
  if (r->hub) r->hub->stats = nullptr;
  mip_state_destroy(env, &r->hub);
  r->~mipsyncrec();
  mem_free(rec);
}

mipsyncdata *mip_syncdata_create(int *status) {
  void *p = mem_alloc(sizeof(mipsyncdata));
  if (!p) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *d = new (p) mipsyncdata{};
  d->directions.store(MIPSYNCDATA_NULL.directions, std::memory_order_relaxed);
  d->kinds.store(MIPSYNCDATA_NULL.kinds, std::memory_order_relaxed);
  d->interval.store(MIPSYNCDATA_NULL.interval, std::memory_order_relaxed);
  d->last.store(MIPSYNCDATA_NULL.last, std::memory_order_relaxed);
  *status = 0;
  return d;
}

void mip_syncdata_free(mipsyncdata **data) {
  if (!data || !*data) return;
  (*data)->~mipsyncdata();
  mem_free(data);
}

void mip_syncdata_set_interval(mipsyncdata *data, int64_t ticks) {
  if (data) data->interval.store(ticks, std::memory_order_relaxed);
}

int mip_sync_exchange(vntenv *env, mipsyncrec *rec, mipstate *own, vntlp *lp, mipcbdata *cb, mipsyncdata *data) {
  if (!rec || !rec->hub || !own || !data) return 0;
  const int32_t dirs = data->directions.load(std::memory_order_relaxed);
  const int32_t kinds = data->kinds.load(std::memory_order_relaxed);
  if (dirs == 0 || kinds == 0) return 0;
  const int64_t interval = data->interval.load(std::memory_order_relaxed);
  if (interval != 0 && ticks_now(env) < interval + data->last.load(std::memory_order_relaxed)) return 0;
  ordered_scope order(env, rec->orderlock);
  if (int st = order.enter()) return st;
  rec->entered.fetch_add(1, std::memory_order_relaxed);
  mipstate *hub = rec->hub;
  if ((kinds & MIP_SYNC_INCUMBENT) && own->incumbent && hub->incumbent) {
    const double g = mip_incumbent_prune_objective(own->incumbent);
    const double h = mip_incumbent_prune_objective(hub->incumbent);
    int st = 0;
    if ((dirs & MIP_SYNC_TAKE) && g > h && mip_incumbent_has_x(hub->incumbent))
      st = take_incumbent(env, rec, own, lp, cb, h);
    else if ((dirs & MIP_SYNC_GIVE) && g < h && mip_incumbent_has_x(own->incumbent))
      st = give_incumbent(env, rec, own, g);
    if (st) return st;
  }
  const bool reductions = rec->reduce == 3;
  if ((kinds & MIP_SYNC_BESTBOUND) && reductions) exchange_best_bound(own, hub, dirs);
  if ((kinds & MIP_SYNC_GLOBALBOUNDS) && reductions) exchange_global_bounds(env, own, hub, dirs);
  data->last.store(ticks_now(env), std::memory_order_relaxed);
  return 0;
}

int mip_auxroot_exchange(vntenv *env, vntlp *lp, mipstate *state, mipcbdata *cb, mipauxroot *aux) {
  if (!aux || !aux->sync || !aux->main) return 0;
  const double t0 = util_wall_time();
  const int st = mip_sync_exchange(env, aux->sync, state, lp, cb, aux->main);
  state->runrec.rootparwait += util_wall_time() - t0;
  if (lp && lp->companion && state->globallb && state->globalub)
    mip_lp_set_bounds(env, lp->companion, state->nrows, state->globallb, state->globalub);
  return st;
}

int mip_auxroot_finish(vntenv *env, vntlp *lp, mipstate *state, mipcbdata *cb, mipauxroot *aux) {
  if (!aux) return 0;
  int st = 0;
  if (aux->sync && aux->main) {
    mip_syncdata_set_interval(aux->main, 0);
    st = mip_auxroot_exchange(env, lp, state, cb, aux);
  }
  mip_syncdata_free(&aux->main);
  mip_sync_free(env, &aux->sync);
  return st;
}

int mip_auxroot_count(vntenv *env, const vntlp *lp, int alg, int concurrent) {
  const int64_t spare = thr_team_spare(env);
  const int32_t want = env->mip->AUXROOTTHREADS;
  if (want < 0 || spare <= 0) return 0;
  const int s = int(std::min<int64_t>(spare, 1 << 30));
  if (want > 0) return std::min(want, s);
  int n = s;
  const bool qcp = lp && prob_is_qcp(lp);
  if (alg == 4 || (alg == 0 && qcp)) {
    // The barrier takes its threads first.
    const int b = env->bar->BAR_THREADS;
    n = b == 0 ? s + 1 : s + 1 - b;
  } else if (alg == 6 || (alg == 0 && concurrent)) {
    const int c = conc_thread_count(env, nullptr);
    n = s + (s + 1) / 8 + 1 - c;
  }
  return std::clamp(n, 1, s);
}
