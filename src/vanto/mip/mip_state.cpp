// The MIP solver state: construction, search set-up, release, cut switches
// and limits, the run record with its timing summary, the statistics copy.
#include "mip/mip_state.h"
#include "mip/mip_localrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_partition.h"
#include "mip/mip_pool.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_rowclass.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_stats.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// The MIP parameter behind each cut switch, in switch order; the derived
// switch (cuts from infeasible LPs) has none.
constexpr int32_t mipparams::*k_switch_params[MIP_NUM_CUTSWITCHES] = {
    &mipparams::COVERS,       &mipparams::CLIQUES,      nullptr,
    &mipparams::FLOWCOVERS,   &mipparams::FLOWPATHS,    &mipparams::IMPLBD,
    &mipparams::GUBCOVERS,    &mipparams::FRACCUTS,     &mipparams::DISJCUTS,
    &mipparams::MIRCUTS,      &mipparams::LOCAL_COVERS, &mipparams::TIGHTEN_CUTS,
    &mipparams::OBJDISJ_CUTS, &mipparams::ZEROHALFCUTS, &mipparams::MCFCUTS,
};

void free_search_parts(mipstate *s, detclock *clock) {
  if (s->structops) s->structops->free(s, clock);
  // Node tree, root node, row-wise copy, dominance, column pairs, variable
  // locks, SOS pseudo-costs, incumbent bound table,
  // partition-row marks, root reduced costs, clique and
  // implication tables, column aggregation and cover-separator data are
  // not built yet: their pointers stay null.
  mem_free(&s->rwbeg);
  mem_free(&s->rwend);
  mem_free(&s->rwind);
  mem_free(&s->rwval);
  mem_free(&s->objind);
  mem_free(&s->objval);
  mem_free(&s->sosbeg);
  mem_free(&s->sosind);
  s->rwnrows = -1;
  s->rwnnz = -1;
  s->objcnt = 0;
  mem_free(&s->rowimpact);
  mem_free(&s->ctype);
  mem_free(&s->ctypeslack);
  mem_free(&s->globallb);
  mem_free(&s->globalub);
  auto *ib = static_cast<incumbentbounds *>(s->incbounds);
  mipbr_free_incumbent_bounds(&ib);
  s->incbounds = nullptr;
  mem_free(&s->rowmarks);
  mip_shared_release_rowclasses(s);
  mipbr_partition_free(s);
  mip_state_free_cut_pools(s, clock);
  mip_localrows_free(s);
  auto *cs = static_cast<conflictstore *>(s->conflicts);
  mipbr_free_conflicts(&cs);
  s->conflicts = nullptr;
  s->globalinfeasible = 0;
  auto *pc = static_cast<pseudocosts *>(s->pseudocosts);
  mipbr_free_pseudocosts(&pc);
  s->pseudocosts = nullptr;
  auto *spc = static_cast<sospseudocosts *>(s->sospseudocosts);
  mipbr_free_sos_pseudocosts(&spc);
  s->sospseudocosts = nullptr;
  s->stats = nullptr;
}

}  // namespace

void mip_read_cut_switches(vntenv *env, int32_t *sw, int32_t *probe) {
  const mipparams *p = env->mip;
  for (int k = 0; k < MIP_NUM_CUTSWITCHES; ++k) sw[k] = k_switch_params[k] ? p->*k_switch_params[k] : 0;
  const auto off_or_moderate = [](int32_t v) { return v < 0 || v == 1; };
  sw[CUTSW_INFEAS] = off_or_moderate(p->COVERS) && off_or_moderate(p->MIRCUTS) ? -1 : 0;
  *probe = p->PROBE;
  if (p->MIPEMPHASIS == 3) {
    // The switch of the cuts from infeasible LPs turns from 0 to 2 with the
    // others: the infeasible LPs and those stopped at the objective limit
    // give cuts, at nodes and in heuristics. It becomes 1 when covers and
    // MIR cuts are then both aggressive: only the infeasible LPs do.
    for (int k = 0; k < MIP_NUM_CUTSWITCHES; ++k)
      if (k != CUTSW_DISJCUTS && sw[k] == 0) sw[k] = 2;
    if (sw[CUTSW_INFEAS] == 2 && sw[CUTSW_COVERS] == 2 && sw[CUTSW_MIRCUTS] == 2) sw[CUTSW_INFEAS] = 1;
    if (*probe == 0) *probe = 3;
  }
}

void mip_state_read_cut_switches(vntenv *env, mipstate *s) {
  mip_read_cut_switches(env, s->cutsw, &s->probe);
  s->runrec.mipsearch = env->mip->MIPSEARCH;
  s->runrec.fpheur = env->mip->FPHEUR;
  s->runrec.restartmark = env->mip->RESTART_NODES;
  s->runrec.restartthreshold = 0.3;
  s->runrec.restartgrowth = 1e75;
}

void mip_cut_limits(int64_t rows, int64_t nnz, double rowfactor, double nzfactor, int32_t *maxrows, int64_t *maxnz) {
  const double r = double(rows) * rowfactor;
  *maxrows = r >= 2.1e9 ? 2100000000 : int32_t(std::floor(r));
  const double z = double(nnz) * nzfactor;
  *maxnz = z >= 9.2233720368e18 ? int64_t(9223372036800000000LL) : int64_t(std::floor(z)) + 1000000;
}

void mip_state_set_cut_limits(vntenv *env, mipstate *s) {
  // The row-wise copy has the rows and nonzeros of the problem; until it is
  // built, the problem's counts taken at the set-up stand in for them.
  const int64_t rows = s->rwnrows >= 0 ? s->rwnrows : s->nrows;
  const int64_t nnz = s->rwnnz >= 0 ? s->rwnnz : s->nnz;
  mip_cut_limits(rows, nnz, env->mip->CUTSFACTOR, env->mip->CUT_NZ_FACTOR, &s->maxcutrows, &s->maxcutnz);
}

void mip_state_set_restart_mark(mipstate *s, int64_t nodes) {
  s->runrec.restartmark = nodes;
  mip_stats_set_smoothing(s->stats, nodes);
}

double mip_state_cutoff(const mipstate *s) { return s && s->incumbent ? mip_cutoff(s->incumbent) : 1e75; }

double mip_state_tracked_bound(const mipstate *s, double b) {
  const double inc = s->incumbent && mip_incumbent_exists(s->incumbent) ? mip_incumbent_objective(s->incumbent) : 1e75;
  return std::max(b, std::min(s->runrec.carriedbound, inc));
}

int64_t mip_state_node_number(const mipstate *s) {
  return s ? s->runrec.nodebase - s->runrec.nodesfolded + s->nodes : 0;
}

int64_t mip_state_iteration_count(const mipstate *s) {
  return s ? s->runrec.iterbase - s->runrec.itersfolded + s->itcnt : 0;
}

void mip_state_fold_pass(mipstate *s, int64_t nodes, int64_t iterations) {
  s->nodes += nodes;
  s->runrec.nodesfolded += nodes;
  s->itcnt += iterations;
  s->runrec.itersfolded += iterations;
}

// ---- run record -------------------------------------------------------------------------

void mip_runrecord_init(miprunrecord *r) {
  std::memset(static_cast<void *>(r), 0, sizeof(*r));
  r->carriedbound = -1e75;
  r->restartgrowth = 1e75;
}

void mip_runrecord_add_root_time(miprunrecord *r, double seconds) { r->roottime += seconds; }

void mip_runrecord_add_bc_time(miprunrecord *r, int32_t threads, double seconds, double avgsync, double avgwait) {
  if (r->threads == 0) {
    r->threads = threads;
    r->bctime = seconds;
    r->avgsync = avgsync;
    r->avgwait = avgwait;
  } else {
    r->bctime += seconds;
    r->avgsync += avgsync;
    r->avgwait += avgwait;
  }
}

void mip_workerprofile_add(mipworkerprofile *to, const mipworkerprofile &f) {
  to->nodeproc += f.nodeproc;
  to->nodelp += f.nodelp;
  to->nodecpu += f.nodecpu;
  to->turns += f.turns;
  to->turnwait += f.turnwait;
  to->slowwait += f.slowwait;
  to->idle += f.idle;
  to->passes += f.passes;
  to->idlepasses += f.idlepasses;
  to->nodes += f.nodes;
  to->lpsolves += f.lpsolves;
  to->lpiters += f.lpiters;
  to->unpacked += f.unpacked;
  to->unpackediters += f.unpackediters;
  to->moved += f.moved;
  to->movediters += f.movediters;
  to->procticks += f.procticks;
  to->lpticks += f.lpticks;
  to->alignticks += f.alignticks;
  to->cuts += f.cuts;
  to->heur += f.heur;
  to->branch += f.branch;
  to->cutticks += f.cutticks;
  to->heurticks += f.heurticks;
  to->branchticks += f.branchticks;
}

void mip_runrecord_add_profile(miprunrecord *r, const miprunrecord *from) {
  r->profworkers = std::max(r->profworkers, from->profworkers);
  for (int i = 0; i < MIP_PROFILE_WORKERS; ++i) mip_workerprofile_add(&r->prof[i], from->prof[i]);
  r->bcsetup += from->bcsetup;
  r->bcfinish += from->bcfinish;
  r->rootpar += from->rootpar;
  r->rootparwait += from->rootparwait;
  r->beforelpwait += from->beforelpwait;
  r->rootparthreads = std::max(r->rootparthreads, from->rootparthreads);
}

void mip_runrecord_copy_times(miprunrecord *to, const miprunrecord *from) {
  to->threads = from->threads;
  to->roottime = from->roottime;
  to->bctime = from->bctime;
  to->avgwait = from->avgwait;
  to->avgsync = from->avgsync;
  to->profworkers = 0;
  for (mipworkerprofile &w : to->prof) w = mipworkerprofile{};
  to->bcsetup = to->bcfinish = to->rootpar = to->rootparwait = to->beforelpwait = 0.0;
  to->rootparthreads = 0;
  mip_runrecord_add_profile(to, from);
}

void mip_runrecord_print_times(vntenv *env, const miprunrecord *r) {
  vntchannel *ch = env->resch;
  msg_print(ch, "\nRoot node processing (before b&c):\n");
  msg_print(ch, "  Real time             = %7.2f\n", r->roottime);
  int threads = r->threads;
  if (threads == 0) threads = thr_count_for(env, 3, nullptr);
  if (threads < 2) {
    msg_print(ch, "Sequential b&c:\n");
  } else {
    msg_print(ch, "Parallel b&c, %d threads:\n", threads);
  }
  msg_print(ch, "  Real time             = %7.2f\n", r->bctime);
  if (threads > 1) {
    msg_print(ch, "  Sync time (average)   = %7.2f\n", r->avgsync);
    msg_print(ch, "  Wait time (average)   = %7.2f\n", r->avgwait);
  }
  msg_print(ch, "                          -------\n");
  msg_print(ch, "Total (root+branch&cut) = %7.2f sec.\n", r->roottime + r->bctime);
}

// ---- construction and release -------------------------------------------------------------

mipstate *mip_state_create(vntenv *env, vntlp *lp, int *status) {
  void *p = mem_calloc(1, sizeof(mipstate));
  if (!p) {
    *status = VNTERR_NO_MEMORY;
    err_report(env, status);
    return nullptr;
  }
  auto *s = new (p) mipstate{};
  mip_state_read_cut_switches(env, s);
  // Counters, applied cuts and setting statistics start at zero (calloc).
  s->mark = 1;
  s->nodesleft = 0;
  s->estweight[0] = s->estweight[1] = 0.5;
  s->incobj.store(1e75, std::memory_order_relaxed);
  s->rootobj = s->rootobj2 = 1e75;
  s->rootnfrac = -1;
  s->objoffset = -1e75;
  s->rwncols = s->rwnrows = -1;
  s->rwnnz = -1;
  mip_substat_init(&s->trouble);
  const int64_t mark = s->runrec.restartmark;
  const int32_t search = s->runrec.mipsearch, fp = s->runrec.fpheur;
  mip_runrecord_init(&s->runrec);
  s->runrec.restartmark = mark;
  s->runrec.restartthreshold = 0.3;
  s->runrec.mipsearch = search;
  s->runrec.fpheur = fp;
  s->createticks = env_clock(env)->count;
  s->ncolsext = lp->lpdata->ncolsext;
  s->miqcpstrat = env->mip->MIQCPSTRAT;
  int st = 0;
  for (mipsharedslot &sl : s->slots) {
    if (pthread_mutex_init(&sl.mutex, nullptr) != 0) {
      st = VNTERR_THREAD_FAILED;
      break;
    }
    sl.made = 1;
  }
  if (st == 0 && (st = thr_lock_init(env, &s->lock)) == 0) s->lockmade = 1;
  if (st == 0) s->kappa = mip_kappa_create(env, &st);
  // Heuristic counters come with their subsystem.
  if (st) {
    mip_state_destroy(env, &s);
    *status = st;
    err_report(env, status);
    return nullptr;
  }
  *status = 0;
  return s;
}

const int32_t *mip_state_switch_map(const mipstate *s) {
  return s && s->structops ? s->structops->switch_map(s) : nullptr;
}

const char *mip_state_branch_types(const mipstate *s) {
  return s && s->structops ? s->structops->branch_types(s) : nullptr;
}

bool mip_state_clique_view(const mipstate *s, mipcliqueview *out) {
  return s && s->structops && s->structops->clique_view(s, out);
}

bool mip_state_row_pairs(const mipstate *s, miprowpairs *out) {
  return s && s->structops && s->structops->row_pairs(s, out);
}

int32_t mip_state_clique_partners(const mipstate *s, int32_t col, int value, int32_t *out, int32_t cap,
                                  detclock *clock) {
  return s && s->structops ? s->structops->clique_partners(s, col, value, out, cap, clock) : 0;
}

void mip_state_free_cut_pools(mipstate *s, detclock *clock) {
  if (s->cutops) s->cutops->free(s, clock);
  s->cutpool = nullptr;
  s->localcutpool = nullptr;
  for (void *&part : s->cutparts) part = nullptr;
}

void mip_state_destroy(vntenv *env, mipstate **sp) {
  if (!sp || !*sp) return;
  mipstate *s = *sp;
  detclock *clock = env_clock(env);
  free_search_parts(s, clock);
  if (s->heurops) s->heurops->free(s);
  if (s->tree) {
    miptree *t = static_cast<miptree *>(s->tree);
    s->stats = nullptr;  // the statistics may already be gone with their list
    mip_tree_free(env, &t, s);
    s->tree = nullptr;
  }
  auto *log = static_cast<nodeloghandle *>(s->nodelog);
  mip_nodelog_release(&log);
  s->nodelog = nullptr;
  mip_bestbound_free(&s->bestbd);
  auto *kappa = static_cast<kappastats *>(s->kappa);
  mip_kappa_free(&kappa);
  s->kappa = nullptr;
  mip_incumbent_store_free(&s->incumbent, clock);
  mip_pool_free_search(env, s);
  for (int32_t i = 0; i < s->nstartvecs; ++i) mem_free(&s->startvecs[i]);
  detclock_charge(clock, uint64_t(s->nstartvecs) + 1);
  mem_free(&s->startvecs);
  s->nstartvecs = 0;
  mip_threadcopy_release(env, s);
  for (mipsharedslot &sl : s->slots)
    if (sl.made) pthread_mutex_destroy(&sl.mutex);
  if (s->lockmade) thr_lock_destroy(&s->lock);
  s->~mipstate();
  mem_free(sp);
}

void mip_state_free(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp) || !lp->mip || !lp->mip->state) return;
  mip_state_destroy(env, &lp->mip->state);
}

void mip_state_release_search(vntenv *env, mipstate *s) { free_search_parts(s, env_clock(env)); }

int mip_state_setup_search(vntenv *env, vntlp *lp, mipstate *s) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  s->ncols = n;
  s->nrows = m;
  s->nnz = 0;
  for (int32_t j = 0; j < n; ++j) s->nnz += d->matcnt[j];
  if (!s->globallb || !s->globalub) {
    mem_free(&s->globallb);
    mem_free(&s->globalub);
    const size_t len = size_t(n) + size_t(m) > 0 ? size_t(n) + size_t(m) : 1;
    s->globallb = static_cast<double *>(mem_alloc(sizeof(double) * len));
    s->globalub = static_cast<double *>(mem_alloc(sizeof(double) * len));
    if (!s->globallb || !s->globalub) {
      mem_free(&s->globallb);
      mem_free(&s->globalub);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) {
      s->globallb[j] = d->lb[j];
      s->globalub[j] = d->ub[j];
    }
    for (int32_t i = 0; i < m; ++i) {
      s->globallb[n + i] = 0.0;
      s->globalub[n + i] = 1e75;
    }
    env_charge(env, 4 * uint64_t(n) + 2 * uint64_t(m) + 3);
    if (d->colscale) {
      for (int32_t j = 0; j < n; ++j) {
        if (s->globallb[j] > -1e20) s->globallb[j] /= d->colscale[j];
        if (s->globalub[j] < 1e20) s->globalub[j] /= d->colscale[j];
      }
      env_charge(env, 4 * uint64_t(n) + 1);
    }
    if (d->ctype) {
      const double t = env->mip->EPINT;
      for (int32_t j = 0; j < n; ++j) {
        if (d->ctype[j] != 'B' && d->ctype[j] != 'I') continue;
        // A binary column takes values 0 and 1 only, whatever wider bounds
        // it carries (the node LP holds it within [0, 1] too).
        if (d->ctype[j] == 'B') {
          s->globallb[j] = std::fmax(s->globallb[j], 0.0);
          s->globalub[j] = std::fmin(s->globalub[j], 1.0);
        }
        if (s->globallb[j] > -1e20) s->globallb[j] = std::ceil(s->globallb[j] - t);
        if (s->globalub[j] < 1e20) s->globalub[j] = std::floor(s->globalub[j] + t);
      }
      env_charge(env, 2 * uint64_t(n) + 1);
    }
  }
  if (!s->incbounds) {
    // Deferred fixings act on the global bound arrays made above.
    int st = 0;
    if (!(s->incbounds = mipbr_incumbent_bounds_new(env, m, n, &st))) return st ? st : VNTERR_NO_MEMORY;
  }
  if (!s->ctype) {
    s->ctype = static_cast<char *>(mem_alloc(size_t(n > 0 ? n : 1)));
    s->ctypeslack = static_cast<char *>(mem_alloc(size_t(n) + size_t(m) > 0 ? size_t(n) + size_t(m) : 1));
    if (!s->ctype || !s->ctypeslack) {
      mem_free(&s->ctype);
      mem_free(&s->ctypeslack);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) s->ctype[j] = s->ctypeslack[j] = d->ctype ? d->ctype[j] : 'C';
    for (int32_t i = 0; i < m; ++i) s->ctypeslack[n + i] = 'C';
    env_charge(env, 4 * uint64_t(n) + uint64_t(m) + 2);
  }
  mip_state_set_cut_limits(env, s);
  // The row-wise copy, the cut pools, the conflict store and column
  // aggregation come with their subsystems.
  return 0;
}

void mip_state_copy_stats(mipstate *dst, const mipstate *src, int incumbent) {
  mip_substat_copy(&dst->trouble, &src->trouble);
  dst->nodes = src->nodes;
  dst->nodescreated = src->nodescreated;
  dst->nodesleft = src->nodesleft;
  dst->lpticks = src->lpticks;
  dst->itcnt = src->itcnt;
  dst->sbitcnt = src->sbitcnt;
  dst->accumulated = src->accumulated;
  std::memcpy(dst->cutsapplied, src->cutsapplied, sizeof(dst->cutsapplied));
  std::memcpy(dst->lpsolves, src->lpsolves, sizeof(dst->lpsolves));
  std::memcpy(dst->lpticksper, src->lpticksper, sizeof(dst->lpticksper));
  std::memcpy(dst->lpitsper, src->lpitsper, sizeof(dst->lpitsper));
  miprunrecord &d = dst->runrec;
  const miprunrecord &r = src->runrec;
  d.run = r.run;
  d.nodebase = r.nodebase;
  d.nodesfolded = r.nodesfolded;
  d.furthercount = r.furthercount;
  d.iterbase = r.iterbase;
  d.itersfolded = r.itersfolded;
  d.filebase = r.filebase;
  d.carriedbound = r.carriedbound;
  d.mipsearch = r.mipsearch;
  dst->rootnfrac = src->rootnfrac;
  dst->rootinfsum = src->rootinfsum;
  dst->rootobj = src->rootobj;
  dst->rootobj2 = src->rootobj2;
  dst->rootfield = src->rootfield;
  std::memcpy(dst->rooteffort, src->rooteffort, sizeof(dst->rooteffort));
  dst->createticks = src->createticks;
  if (dst->bestbd && src->bestbd) mip_bestbound_fill(dst->bestbd, mip_bestbound_min(src->bestbd));
  if (incumbent && dst->incumbent && src->incumbent) mip_incumbent_copy_identity(dst->incumbent, src->incumbent);
  if (dst->nodelog && src->nodelog) {
    mip_nodelog_copy_counts(static_cast<nodeloghandle *>(dst->nodelog),
                            static_cast<const nodeloghandle *>(src->nodelog));
  }
}

void mip_substat_init(mipsubstat *r) {
  r->status = 0;
  r->method = -1;
}
void mip_substat_set(mipsubstat *r, int status, int method) {
  r->status = status < 0 ? -status : status;
  r->method = method;
}
void mip_substat_copy(mipsubstat *to, const mipsubstat *from) { *to = *from; }

void mip_profile_add_lpclock(mipworkerprofile *p, const mipnodelpclock &from, const mipnodelpclock &to) {
  p->nodelp += to.seconds - from.seconds;
  p->lpsolves += to.solves - from.solves;
  p->lpiters += to.iters - from.iters;
  p->lpticks += to.ticks - from.ticks;
  p->unpacked += to.unpacked - from.unpacked;
  p->unpackediters += to.unpackediters - from.unpackediters;
  p->moved += to.moved - from.moved;
  p->movediters += to.movediters - from.movediters;
  p->cuts += to.cutseconds - from.cutseconds;
  p->heur += to.heurseconds - from.heurseconds;
  p->branch += to.branchseconds - from.branchseconds;
  p->cutticks += to.cutticks - from.cutticks;
  p->heurticks += to.heurticks - from.heurticks;
  p->branchticks += to.branchticks - from.branchticks;
}
