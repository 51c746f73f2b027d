// The root structure driver and the functions the solver state carries for
// it (mipstate::structops).
#include "mippre/mippre_root.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "genc/ind_set.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_lazy.h"
#include "mip/mip_road.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_cliquecuts.h"
#include "mippre/mippre_dominance.h"
#include "mippre/mippre_implint.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_indcover.h"
#include "mippre/mippre_knapsack.h"
#include "mippre/mippre_locks.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_rowpairs.h"
#include "mippre/mippre_rowwise.h"
#include "mippre/mippre_struct.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// The search set-up: the row-wise copy, and the union-find in which the root
// (equivalent literals, probing) collects column relations for a later
// presolve of the problem.
extern const mipstructops k_ops;

void release_impl_table(void *obj, detclock *) {
  auto *t = static_cast<impltable *>(obj);
  mippre_free_impl_table(&t);
}
void release_dominance(void *obj, detclock *clock) {
  auto *d = static_cast<dominancelists *>(obj);
  mippre_free_dominance(&d, clock);
}
// The release functions of the shared slots this structure publishes.
constexpr mip_slot_release_fn k_slot_release[2] = {release_impl_table, release_dominance};

// Drops this state's reference to the shared record of slot k; the last
// reference frees it (with the release function it was published with).
void release_shared(mipstate *s, int k, detclock *clock) { mip_shared_release(s, k, clock); }

// Publishes the records built at the root in the owner's slots.
void publish_shared(mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  void *objs[2] = {ms->impl, ms->dominance};
  for (int k = 0; k < 2; ++k) {
    mipsharedslot &sl = s->slots[k];
    pthread_mutex_lock(&sl.mutex);
    sl.owner = nullptr;
    sl.object = objs[k];
    sl.release = objs[k] ? k_slot_release[k] : nullptr;
    sl.refcount = objs[k] ? 1 : 0;
    sl.ownerheld = objs[k] ? 1 : 0;
    pthread_mutex_unlock(&sl.mutex);
  }
}

mipstructure *ensure_structure(const vntlp *lp, mipstate *s) {
  if (s->rootstruct) return mippre_structure(s);
  auto *ms = static_cast<mipstructure *>(mem_calloc(1, sizeof(mipstructure)));
  if (!ms) return nullptr;
  const lpdata *d = lp->lpdata;
  ms->branchtypes = static_cast<char *>(mem_alloc(size_t(d->ncols > 0 ? d->ncols : 1)));
  if (!ms->branchtypes) {
    mem_free(&ms);
    return nullptr;
  }
  for (int32_t j = 0; j < d->ncols; ++j) ms->branchtypes[j] = d->ctype ? d->ctype[j] : 'C';
  s->rootstruct = ms;
  return ms;
}

void free_structure(mipstate *s, detclock *clock) {
  mippre_free_clique_table(reinterpret_cast<cliquetable **>(&s->cliques), clock);
  mipstructure *ms = mippre_structure(s);
  if (!ms) return;
  if (ms->shareowner) {
    release_shared(s, MIPPRE_SLOT_IMPL, clock);
    release_shared(s, MIPPRE_SLOT_DOMINANCE, clock);
  } else if (s->slots[MIPPRE_SLOT_IMPL].object || s->slots[MIPPRE_SLOT_DOMINANCE].object) {
    release_shared(s, MIPPRE_SLOT_IMPL, clock);
    release_shared(s, MIPPRE_SLOT_DOMINANCE, clock);
  } else {
    mippre_free_impl_table(&ms->impl);
    mippre_free_dominance(&ms->dominance, clock);
  }
  mem_free(&ms->branchtypes);
  mippre_free_varlocks(&ms->locks);
  mem_free(&ms->rowstatus);
  mem_free(&ms->probed);
  mippre_free_column_pairs(&ms->pairs);
  mem_free(&ms);
  s->rootstruct = nullptr;
}

int clone_hook(vntenv *env, mipstate *dst, const mipstate *src) {
  detclock *clock = env_clock(env);
  dst->structops = mippre_structure_ops();
  if (int st = mippre_clone_rowwise_matrix(dst, src, clock)) return st;
  const mipstructure *from = mippre_structure(src);
  if (!from) return 0;
  free_structure(dst, clock);
  // Clique table: a light copy (auxiliary root threads, root heuristics,
  // the root synchronisation) starts an empty one of its own; any other
  // copy reads the source's through a child of its own.
  const int flags = mip_state_copy_flags(dst);
  auto **cslot = reinterpret_cast<cliquetable **>(&dst->cliques);
  mippre_free_clique_table(cslot, clock);
  if (auto *from_cliques = static_cast<cliquetable *>(src->cliques)) {
    const int st = (flags & MIP_COPY_LIGHT) ? mippre_create_clique_table(cslot, from_cliques->ncols, clock)
                                            : mippre_create_child_clique_table(cslot, from_cliques, clock);
    if (st) return st;
  }
  auto *ms = static_cast<mipstructure *>(mem_calloc(1, sizeof(mipstructure)));
  if (!ms) return VNTERR_NO_MEMORY;
  dst->rootstruct = ms;
  const size_t n = size_t(src->ncols > 0 ? src->ncols : 1);
  ms->branchtypes = static_cast<char *>(mem_alloc(n));
  if (!ms->branchtypes) return VNTERR_NO_MEMORY;
  std::memcpy(ms->branchtypes, from->branchtypes, n);
  ms->pureint = from->pureint;
  ms->nimplied = from->nimplied;
  ms->nrelaxed = from->nrelaxed;
  if (from->pairs && mippre_copy_column_pairs(&ms->pairs, from->pairs, clock)) return VNTERR_NO_MEMORY;
  ms->npairs = from->npairs;
  // The implication table and dominance lists are read only after the
  // root: the copy takes a counted reference to the owner's records. Only
  // the branch-and-cut workers borrow the implication table; every other
  // copy owns a copy of it.
  auto *owner = const_cast<mipstate *>(from->shareowner ? from->shareowner : src);
  ms->shareowner = owner;
  if (!(flags & MIP_COPY_SHAREIMPL)) {
    if (const auto *table = static_cast<const impltable *>(mip_shared_object(src, MIPPRE_SLOT_IMPL))) {
      int st = 0;
      impltable *own = mippre_clone_impl_table(table, clock, &st);
      if (!own) return st ? st : VNTERR_NO_MEMORY;
      if (!mip_shared_set(dst, MIPPRE_SLOT_IMPL, own, release_impl_table, nullptr)) {
        mippre_free_impl_table(&own);
        return VNTERR_NO_MEMORY;
      }
      ms->impl = own;
    }
  }
  void **targets[2] = {reinterpret_cast<void **>(&ms->impl), reinterpret_cast<void **>(&ms->dominance)};
  for (int k = 0; k < 2; ++k) {
    if (k == MIPPRE_SLOT_IMPL && !(flags & MIP_COPY_SHAREIMPL)) continue;
    // A light copy (auxiliary root threads, root heuristics) has no
    // dominance lists.
    if (k == MIPPRE_SLOT_DOMINANCE && (flags & MIP_COPY_LIGHT)) continue;
    mipsharedslot *sl = &owner->slots[k];
    pthread_mutex_lock(&sl->mutex);
    const bool held = sl->object != nullptr;
    if (held) {
      ++sl->refcount;
      *targets[k] = sl->object;
    }
    pthread_mutex_unlock(&sl->mutex);
    if (held) dst->slots[k].owner = sl;
  }
  ms->ndominance = ms->dominance ? from->ndominance : 0;
  return 0;
}

// SOS fixing on the state's global bounds: a member is forced nonzero when
// its bounds exclude 0 by more than t = max(1e-10, EPINT). A type-1 set with
// two forced members, a type-2 set with three, or with two that are not
// neighbours in the set's order, has no solution (103). One forced member
// of a type-1 set fixes the others at 0; two neighbours of a type-2 set fix
// the others at 0; one forced member of a type-2 set at position p fixes
// every member outside p - 1 .. p + 1 at 0. 0 or 103.
int root_sos_fixing(vntenv *env, const vntlp *lp, mipstate *s) {
  const sosdata *sos = lp->lpdata->sos;
  if (!sos || sos->count <= 0 || !s->globallb || !s->globalub) return 0;
  const double t = std::max(1e-10, env->mip->EPINT);
  double *l = s->globallb, *u = s->globalub;
  uint64_t work = 0;
  for (int32_t k = 0; k < sos->count; ++k) {
    const int64_t b = sos->beg[k], e = sos->beg[k + 1];
    work += 2 * uint64_t(e - b) + 1;
    int64_t first = -1, second = -1, nforced = 0;
    for (int64_t p = b; p < e; ++p) {
      const int32_t j = sos->ind[p];
      if (l[j] > t || u[j] < -t) {
        ++nforced;
        if (first < 0)
          first = p;
        else if (second < 0)
          second = p;
      }
    }
    if (nforced == 0) continue;
    int64_t keep0 = first, keep1 = first;
    if (sos->types[k] == '1') {
      if (nforced > 1) return VNTMIP_INFEASIBLE;
    } else {
      if (nforced > 2 || (nforced == 2 && second != first + 1)) return VNTMIP_INFEASIBLE;
      if (nforced == 2) {
        keep1 = second;
      } else {
        keep0 = std::max(b, first - 1);
        keep1 = std::min(e - 1, first + 1);
      }
    }
    for (int64_t p = b; p < e; ++p) {
      if (p >= keep0 && p <= keep1) continue;
      const int32_t j = sos->ind[p];
      if (l[j] == 0.0 && u[j] == 0.0) continue;
      l[j] = u[j] = 0.0;
      ++work;
    }
  }
  env_charge(env, work);
  return 0;
}

}  // namespace

int mippre_build_search_structure(vntenv *env, vntlp *lp, mipstate *s) {
  if (s->rwbeg) return 0;
  s->structops = mippre_structure_ops();
  if (int st = mippre_build_rowwise_matrix(lp, s, env_clock(env))) return st;
  auto **uf = reinterpret_cast<aggunionfind **>(&s->aggregation);
  return mippre_create_aggregation(uf, s->ncolsext, s->ncolsext, env_clock(env));
}

int mippre_setup_search(vntenv *env, vntlp *lp, mipstate *s) {
  if (int st = mip_state_setup_search(env, lp, s)) return st;
  if (int st = mippre_build_search_structure(env, lp, s)) return st;
  // The limits follow the row-wise copy's counts.
  mip_state_set_cut_limits(env, s);
  return cut_state_create_pools(env, s);
}

int mippre_root_structure(vntenv *env, vntlp *lp, mipstate *s) {
  const double start = util_time(env);
  detclock *clock = env_clock(env);
  s->structops = mippre_structure_ops();
  if (!s->rwbeg)
    if (int st = mippre_build_rowwise_matrix(lp, s, clock)) return st;
  free_structure(s, clock);
  mipstructure *ms = ensure_structure(lp, s);
  if (!ms) return VNTERR_NO_MEMORY;
  const lpdata *d = lp->lpdata;
  const mipparams *mp = env->mip;
  // Implied integers, implied-integral columns, pure-integer flag. The
  // found types enter the problem only when it is the reduced problem of a
  // presolve (the user's own problem keeps the types the user gave it).
  const vntlp *orig = lp->poolorigin ? lp->poolorigin : lp;
  if (mp->IMPLIED_INTEGERS != 0)
    if (int st = mippre_find_implied_integers(env, orig, lp, s, s->ctypeslack, &ms->nimplied)) return st;
  if (int st = mippre_relax_implied_integral_columns(env, lp, s, ms->branchtypes, &ms->nrelaxed)) return st;
  if (ms->nimplied > 0 && lp->poolorigin)
    if (int st = mippre_apply_implied_integers(env, lp, s)) return st;
  mippre_is_pure_integer(env, lp, &ms->pureint);
  mippre_classify_slacks(lp, s, clock);
  // Members of SOS sets that the bounds of the others rule out.
  if (int st = root_sos_fixing(env, lp, s)) return st;
  if (int st = mippre_create_varlocks(&ms->locks, lp, clock)) return st;
  // Row pairs feed the clique and knapsack separators (COLUMN_PAIRS switches
  // them off); a stop of the abort test ends this optional step and leaves
  // the stop to the search.
  if (mp->COLUMN_PAIRS != 0 && (s->cutsw[CUTSW_COVERS] != -1 || s->cutsw[CUTSW_CLIQUES] != -1)) {
    const int st = mippre_find_row_pairs(env, lp, s);
    if (st == VNTERR_NO_MEMORY) return st;
  }
  if (int st = mippre_create_impl_table(s, d->nrows, d->ncols, clock, double(d->ncols) * mp->IMPL_PER_COLUMN))
    return st;
  if (int st = mippre_build_impl_table(env, lp, s)) return st;
  // The implications of the problem's indicator constraints.
  if (const indicatorset *is = d->indicators; is && is->count > 0)
    if (int st = ind_add_implications(env, lp, s, is)) return st;
  if (int st = mippre_init_row_status(env, lp, s)) return st;
  if (s->cutsw[CUTSW_COVERS] >= 0 || mp->LOCAL_COVERS >= 0)
    if (int st = mippre_classify_knapsack_rows(env, lp, s, &ms->nknapsack, &ms->nshort, &ms->shortlen)) return st;
  // Dominance compares columns over the matrix rows and the linear
  // objective alone: rows it cannot see (lazy constraints, indicators), SOS
  // sets and quadratic terms could forbid moving units between columns.
  const bool unseen = VNTgetnumindconstrs(env, lp) > 0 || mip_search_has_lazy(env, lp) ||
                      (d->sos && d->sos->count > 0) || prob_is_qp(lp) || prob_is_qcp(lp);
  if (!unseen && mp->DOMINANCE == 1 && mp->OPTIMALITY_REDUCTIONS != 0 && pre_dual_reductions_allowed(env))
    if (int st = mippre_build_dominance(env, lp, s)) return st;
  // The clique table (empty until rows fill it); fixings that cross bounds
  // mark the root infeasible.
  // The clique steps share the probing time with the probing below.
  if (int st = mippre_root_cliques(env, lp, s, start, mp->PROBETIME)) return st;
  if (const auto *t = static_cast<const cliquetable *>(s->cliques)) {
    ms->ncliques = 0;
    for (int32_t c : t->tagcount) ms->ncliques += c;
    if (ms->ncliques > 0 && mp->MIPDISPLAY > 1 && mip_road_restart_count(env) == 0)
      msg_print(env->resch, "Clique table members: %lld.\n", static_cast<long long>(ms->ncliques));
  }
  // Root probing on what the cliques left, within what remains of the
  // probing time.
  if (!s->globalinfeasible && s->probe >= 0) {
    const double budget = mp->PROBETIME - (util_time(env) - start);
    if (int st = mippre_probe(env, lp, s, nullptr, s->probe, budget, 0, start, nullptr)) return st;
    for (int32_t j = 0; j < s->ncols && !s->globalinfeasible; ++j)
      if (s->globallb[j] > s->globalub[j] + 1e-6) s->globalinfeasible = 1;
  }
  publish_shared(s);
  ms->seconds = util_time(env) - start;
  return 0;
}

void mippre_free_root_structure(mipstate *s, detclock *clock) {
  free_structure(s, clock);
  mippre_free_rowwise_matrix(s);
  aggunionfind *uf = static_cast<aggunionfind *>(s->aggregation);
  mippre_free_aggregation(&uf);
  s->aggregation = nullptr;
}

void mippre_root_stats(const mipstate *s, mippre_rootstats *out) {
  *out = mippre_rootstats{};
  const mipstructure *ms = s ? mippre_structure(s) : nullptr;
  if (!ms) return;
  out->implied = ms->nimplied;
  out->relaxed = ms->nrelaxed;
  out->pureint = ms->pureint;
  out->implications = mippre_impl_entry_count(ms->impl);
  out->knapsacks = ms->nknapsack;
  out->pairs = ms->npairs;
  out->dominance = ms->ndominance;
  out->seconds = ms->seconds;
  out->nodeprobefixed = ms->nodeprobefixed;
}

namespace {
const int32_t *switch_map_hook(const mipstate *s) {
  const mipstructure *ms = mippre_structure(s);
  return ms ? mippre_impl_switch_off_map(ms->impl) : nullptr;
}

const char *branch_types_hook(const mipstate *s) {
  const mipstructure *ms = mippre_structure(s);
  return ms && ms->nrelaxed > 0 ? ms->branchtypes : nullptr;
}

bool clique_view_hook(const mipstate *s, mipcliqueview *out) {
  if (!s->cliques) return false;
  const cliquetable *t = clq_read(static_cast<const cliquetable *>(s->cliques));
  if (t->nclq <= 0 || !t->lists[0] || !t->lists[1]) return false;
  *out = mipcliqueview{
      t->nclq, t->ncols, t->size, t->members, {t->occurs[0], t->occurs[1]}, {t->lists[0], t->lists[1]}};
  return true;
}

bool row_pairs_hook(const mipstate *s, miprowpairs *out) {
  const mipstructure *ms = mippre_structure(s);
  if (!ms || !ms->pairs || ms->pairs->count <= 0) return false;
  *out = miprowpairs{ms->pairs->count, ms->pairs->first, ms->pairs->second, ms->pairs->mult};
  return true;
}

int32_t clique_partners_hook(const mipstate *s, int32_t col, int value, int32_t *out, int32_t cap, detclock *clock) {
  const auto *t = static_cast<const cliquetable *>(s->cliques);
  return t ? mippre_clique_partners(t, col, value, out, cap, clock) : 0;
}
const mipstructops k_ops{mippre_free_root_structure, clone_hook,     mippre_dominance_down_child, switch_map_hook,
                         clique_view_hook,           row_pairs_hook, clique_partners_hook,        branch_types_hook};
}  // namespace

const mipstructops *mippre_structure_ops() { return &k_ops; }
