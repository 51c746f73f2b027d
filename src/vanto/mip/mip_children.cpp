// Children of a branching: prepared child records become nodes.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"

// Turns the prepared child records of a branching into tree nodes and derives pseudo-cost
// observations from children that are cut off. Children at the cutoff or infeasible are dropped
// after their observation is recorded. The first survivor takes over the parent's record and is
// applied to the node LP, while each further survivor gets its own node, packed from a copy of the
// current bound-change list. Siblings must be packed before the first survivor's changes enter
// that shared list. The statistics count the parent out at the start and the resulting nodes in.
void mip_branch_observation(pseudocosts *pc, int outcome, char kind, int32_t col, double b, double c, double x,
                            double s, double z, mipbrobs *out) {
  *out = mipbrobs{};
  if (outcome == MIP_OUT_INFEASIBLE) {
    out->infeasible = 1;
    // The change becomes 0 and the flag carries the outcome; only without a cutoff (z >= 1e75)
    // does the estimate below replace the zero.
    c = b;
  } else if (outcome == MIP_OUT_CUTOFF) {
    out->cutoff = 1;
    // Lifts the child's value just above the cutoff, so the measured change reaches at least that
    // far: z = 100 and c = 98 give slightly more than 100.
    if (z >= c) c = z + 1e-10 + std::fabs(z) * 1e-10;
  }
  const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(kind)));
  if ((k != 'D' && k != 'L' && k != 'R' && k != 'U') || !(outcome == 0 || outcome == 1 || outcome == 2 || outcome == 4))
    return;
  double d = std::fabs(c - b);
  if (d < 1e-10) d = 0.0;
  out->change = d;
  if (k == 'D' || k == 'U') {
    out->col = col;
    // Distances are signed, up positive and down negative: x = 3.3 gives 0.7 and -0.3, and a shift
    // of 0.5 makes them 1.2 and -0.8. The 1e-10 limits keep the sign and keep the distance from
    // being zero when x is integral.
    const double g = std::floor(x + 1e-10) - x;
    const double sh = s >= 0 ? s : 0.0;
    out->dist = k == 'U' ? std::max(1e-10, g + 1.0 + sh) : std::min(-1e-10, g - sh);
  } else if (std::fabs(x) > 1e-10) {
    out->dist = k == 'L' ? -x : x;
  } else {
    // A negative change marks the observation as unusable; mip_make_children skips it.
    out->change = -1.0;
  }
  if (out->infeasible && z >= 1e75 && pc && out->change >= 0) {
    const double f = out->dist;
    // The average cost times the distance, plus 0.1, is multiplied by 20: an average of 2 over a
    // distance of -0.3 gives (0.6 + 0.1) * 20 = 14.
    out->change = f <= 0 ? (-mipbr_pseudocost_avg_down(pc) * f + 0.1) * 20.0
                         : (mipbr_pseudocost_avg_up(pc) * f + 0.1) * 20.0;
    out->estimated = 1;
  }
}

namespace {

// Two user children that are the two sides of one column split become a
// variable branch: kinds 'u' (x >= v + 1) and 'd' (x <= v), split v + 0.5.
void recognise_user_branch(mipchild *ch, int32_t n) {
  if (n != 2) return;
  mipchild &a = ch[0], &b = ch[1];
  if (a.branchcol >= 0 || b.branchcol >= 0 || !a.bdchg || !b.bdchg || a.bdchg->length != 1 || b.bdchg->length != 1)
    return;
  if (a.bdchg->cols[0] != b.bdchg->cols[0]) return;
  mipchild *lo = nullptr, *up = nullptr;
  if (a.bdchg->kinds[0] == 'L' && b.bdchg->kinds[0] == 'U')
    lo = &a, up = &b;
  else if (a.bdchg->kinds[0] == 'U' && b.bdchg->kinds[0] == 'L')
    lo = &b, up = &a;
  else
    return;
  const double uval = up->bdchg->vals[0];
  // The two bounds must leave no gap and no overlap: x >= 4 with x <= 3 is a split at 3.5, x >= 5
  // with x <= 3 is left as it is.
  if (lo->bdchg->vals[0] != uval + 1.0) return;
  const int32_t col = lo->bdchg->cols[0];
  lo->kind = 'u';
  up->kind = 'd';
  lo->branchcol = up->branchcol = col;
  lo->branchval = up->branchval = uval + 0.5;
  // The lists can be emptied because kind, branchcol and branchval now carry the bound;
  // branch_bound gets 4 and 3 back from 3.5.
  lo->bdchg->length = 0;
  up->bdchg->length = 0;
}

// The branching bound of a 'U'/'D' child: x >= floor(v + 1e-10) + 1 or
// x <= floor(v + 1e-10).
void branch_bound(const mipchild &c, char *kind, double *val) {
  const bool up = std::toupper(static_cast<unsigned char>(c.kind)) == 'U';
  // The tolerance treats a value just below an integer as that integer: 3 - 1e-11 gives x <= 3 and
  // x >= 4.
  const double f = std::floor(c.branchval + 1e-10);
  *kind = up ? 'L' : 'U';
  *val = up ? f + 1.0 : f;
}

bool is_var_branch(char k) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
  return u == 'U' || u == 'D';
}

// Adds a child's own changes to a list: 'B' on an 'I' column as 'L' and 'U'.
int add_child_changes(bdchglist *l, const bdchglist *src, const char *ctype, detclock *clock) {
  if (!src) return 0;
  for (int32_t i = 0; i < src->length; ++i) {
    const int32_t j = src->cols[i];
    // Without ctype every column counts as 'C', so a 'B' change is then added as it is.
    const char t = ctype ? ctype[j] : 'C';
    if (src->kinds[i] == 'B' && t == 'I') {
      if (mip_bdchg_add(l, j, 'L', t, clock, src->vals[i]) || mip_bdchg_add(l, j, 'U', t, clock, src->vals[i]))
        return ERR_SEARCH_NO_MEMORY;
    } else if (mip_bdchg_add(l, j, src->kinds[i], t, clock, src->vals[i])) {
      return ERR_SEARCH_NO_MEMORY;
    }
  }
  return 0;
}

// Dominance after a down branch: the columns the branching column
// dominates go to their lower bounds in the down child (hidden MIP
// parameter 2038 at 1). The changes join the child's own list, so the
// first survivor and its siblings alike receive them.
int add_dominance_fixings(vntenv *env, const vntlp *nodelp, const mipstate *state, mipchild &c) {
  const mipstructops *h = state ? state->structops : nullptr;
  // The test is on upper-case 'D', so a recognised user branch with kind 'd' gets no dominance
  // fixings.
  if (!h || env->mip->DOMINANCE != 1 || c.kind != 'D' || c.branchcol < 0) return 0;
  if (!c.bdchg) {
    int st = 0;
    c.bdchg = mip_bdchg_new(&st);
    if (!c.bdchg) return ERR_SEARCH_NO_MEMORY;
  }
  return h->down_child(env, state, nodelp, c.branchcol, c.bdchg);
}

}  // namespace

// out needs room for up to n nodes. out[0] is the parent's own record, which is not freed here,
// and neither are the children's change lists. The early memory failures return with *nmade at 0
// and the parent's record not yet given its child values; the later ones that discard siblings
// leave the parent as the only node.
int mip_make_children(vntenv *env, vntlp *nodelp, mipdata *mip, mipstate *state, const char *ctype, const sosdata *sos,
                      double cutoff, double parentbound, mipchild *children, int32_t *nchildren, mipnode *parent,
                      mipnode **out, int32_t *nmade) {
  detclock *clock = env_clock(env);
  mipsearchctx *ctx = mip->searchctx;
  mipstats *stats = state ? state->stats : nullptr;
  pseudocosts *pc = state ? static_cast<pseudocosts *>(state->pseudocosts) : nullptr;
  const int32_t n = *nchildren;
  *nmade = 0;
  // At least one element is requested, so that n = 0 cannot look like a failed allocation.
  auto *index = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
  if (!index) return VNTERR_NO_MEMORY;
  mip_stats_node_removed(stats, parent, MIPNODE_PROCESSED);

  recognise_user_branch(children, n);
  for (int32_t k = 0; k < n; ++k) {
    if (add_dominance_fixings(env, nodelp, state, children[k])) {
      mem_free(&index);
      // Undoes the removal counted above, since the parent remains a node of the tree.
      mip_stats_node_created(stats, parent, MIPNODE_REQUEUED);
      return VNTERR_NO_MEMORY;
    }
  }

  // Room in the current node's list for the largest child list.
  int32_t m = 0;
  for (int32_t k = 0; k < n; ++k) m = std::max(m, mip_bdchg_length(children[k].bdchg));
  // A current list of 30 and a largest child list of 5 need 37 places; if the capacity is smaller,
  // 57 are reserved.
  const int32_t need = mip_bdchg_length(ctx->bdchg_a) + m + 2;
  if (mip_bdchg_capacity(ctx->bdchg_a) < need && mip_bdchg_reserve(ctx->bdchg_a, need + 20)) {
    mem_free(&index);
    mip_stats_node_created(stats, parent, MIPNODE_REQUEUED);
    return VNTERR_NO_MEMORY;
  }

  // Values every child inherits.
  const int64_t parentnum = parent->seqnum;
  parent->incserial = state && state->incumbent ? mip_incumbent_node_count(state->incumbent) : -1;
  parent->objval = ctx->node_objval;
  parent->niinf = ctx->nfrac;
  parent->siinf = ctx->sum_infeas;
  // Raised before the copies are made, so that siblings start with the depth of a child too.
  parent->depth += 1;

  const double z = ctx->node_objval;
  int32_t nsurv = 0;
  int status = 0;
  for (int32_t k = 0; k < n; ++k) {
    mipchild &c = children[k];
    // A child's bound falls at most 1e-6 below the parent's: parentbound 10, z 9.5 and c.bound 9.8
    // give 9.999999.
    const double b = std::max({parentbound - 1e-6, z, c.bound});
    const bool infeasible = c.bound - z > 1e37;
    if (mip_bound_at_cutoff(b, cutoff) || infeasible) {
      mipbrobs o;
      // The change is measured from the node's LP objective.
      mip_branch_observation(pc, infeasible ? MIP_OUT_INFEASIBLE : MIP_OUT_CUTOFF, c.kind, c.branchcol, z, b,
                             c.branchval, c.shift, cutoff, &o);
      // pc is non-null only if state is, so state->itcnt can be read here.
      if (o.col >= 0 && o.change >= 0 && pc)
        mipbr_pseudocost_update(pc, ctx, o.col, state->itcnt, 0, o.infeasible, o.change, o.dist, o.estimated);
      mip_report_deleted_node(env, c.seqnum, c.userhandle);
      continue;
    }
    mipnode *node = parent;
    if (nsurv > 0) {
      node = mip_node_alloc();
      if (!node) {
        status = ERR_SEARCH_NO_MEMORY;
        break;
      }
      mip_node_copy(node, parent);
    }
    node->bound = b;
    out[nsurv] = node;
    // Dropped children leave gaps, so index maps each surviving slot to its child: if child 0 of
    // three is cut off, index holds 1 and 2.
    index[nsurv++] = k;
    mip_stats_node_created(stats, node, MIPNODE_NEW);
  }
  if (status) {
    // Starts at 1 because slot 0 is the parent's record. The siblings have not been packed yet;
    // after packing has begun, the cleanup goes through mip_node_done instead.
    for (int32_t s = 1; s < nsurv; ++s) {
      mip_stats_node_removed(stats, out[s], MIPNODE_DISCARDED);
      mem_free(&out[s]);
    }
    // The parent's record stays with the caller as the only node made.
    if (nsurv == 0) mip_stats_node_created(stats, parent, MIPNODE_NEW);
    *nmade = 1;
    out[0] = parent;
    *nchildren = 0;
    mem_free(&index);
    return status;
  }
  *nchildren = 0;
  if (nsurv == 0) {
    mem_free(&index);
    return 0;
  }
  // Must come before the parent's seqnum is overwritten. Clearing the handle keeps a first
  // survivor without a handle of its own from inheriting the parent's.
  mip_report_deleted_node(env, parent->seqnum, parent->ext ? parent->ext->userhandle : nullptr);
  if (parent->ext) parent->ext->userhandle = nullptr;

  // Siblings first (last to first), so that each copies the current list
  // before the first survivor's changes enter it.
  for (int32_t s = nsurv - 1; s >= 1 && !status; --s) {
    const mipchild &c = children[index[s]];
    mipnode *node = out[s];
    node->branchval = c.branchval;
    node->kind = c.kind;
    node->branchcol = c.branchcol;
    node->branchset = c.branchset;
    node->seqnum = c.seqnum;
    node->parentnum = parentnum;
    node->estimate = c.estimate;
    if (c.userhandle) {
      if (mip_nodeext_new(&node->ext)) {
        status = ERR_SEARCH_NO_MEMORY;
        break;
      }
      node->ext->userhandle = c.userhandle;
    }
    bdchglist *scratch = ctx->bdchg_b;
    // The scratch list is rebuilt for each sibling, so no child sees another's changes. A variable
    // branch is not added to it; it travels in the node's kind, branchcol and branchval.
    if (mip_bdchg_copy(scratch, ctx->bdchg_a, clock) || add_child_changes(scratch, c.bdchg, ctype, clock)) {
      status = ERR_SEARCH_NO_MEMORY;
      break;
    }
    if (int st = mip_node_pack(env, nodelp, mip, ctype, sos, node, scratch, nullptr, nullptr, 0))
      status = st == VNTERR_NO_MEMORY ? 9012 : st;
  }
  if (status) {
    for (int32_t s = 1; s < nsurv; ++s) mip_node_done(env, state, &out[s], MIPNODE_DISCARDED);
    *nmade = 1;
    mem_free(&index);
    return status;
  }

  // The first survivor: the parent's record, applied to the node LP.
  const mipchild &c = children[index[0]];
  parent->branchval = c.branchval;
  parent->kind = c.kind;
  parent->branchcol = c.branchcol;
  parent->branchset = c.branchset;
  parent->seqnum = c.seqnum;
  parent->parentnum = parentnum;
  parent->estimate = c.estimate;
  if (c.userhandle) {
    // The extension record is allocated only if the parent has none; an existing one is reused.
    if (!parent->ext && mip_nodeext_new(&parent->ext))
      status = ERR_SEARCH_NO_MEMORY;
    else
      parent->ext->userhandle = c.userhandle;
  }
  const int32_t before = mip_bdchg_length(ctx->bdchg_a);
  if (!status && add_child_changes(ctx->bdchg_a, c.bdchg, ctype, clock)) status = ERR_SEARCH_NO_MEMORY;
  if (!status && is_var_branch(c.kind) && c.branchcol >= 0) {
    char k;
    double v;
    branch_bound(c, &k, &v);
    // The bound enters both the current list and the node LP, which have to describe the same
    // node. A split at 3.5 gives 'L' 4 for the up child and 'U' 3 for the down child.
    if (mip_bdchg_add(ctx->bdchg_a, c.branchcol, k, ctype ? ctype[c.branchcol] : 'C', clock, v))
      status = ERR_SEARCH_NO_MEMORY;
    else
      mip_lp_apply_bound_changes(env, nodelp, 1, &c.branchcol, &k, &v);
  }
  // The child's own changes, dominance fixings included, reach the LP here; they joined bdchg_a
  // above.
  if (!status && c.bdchg && c.bdchg->length > 0) mip_lp_apply_bdchg_list(env, nodelp, c.bdchg);
  (void)before;
  *nmade = nsurv;
  mem_free(&index);
  detclock_charge(clock, 4 * uint64_t(n) + 1);
  return status;
}
