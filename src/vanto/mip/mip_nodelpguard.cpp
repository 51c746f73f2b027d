// The node LP's save and restore around a heuristic (mip_nodelpguard.h).
#include "mip/mip_nodelpguard.h"

#include <algorithm>
#include <new>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

// Saves the node LP before a heuristic changes it and puts it back afterwards. save() copies
// bounds, objective, sense, basis and the two objective limits and arms the guard. put_back() then
// undoes the changes in a fixed order (rows, objective, bounds, basis) and solves again through
// mip_nodelp_resolve(), which refreshes the search context. restore() disarms the guard first,
// reload() leaves it armed, and restore_if_changed() skips the solve when unchanged() finds no
// difference. The saved arrays are sized by the counts save() saw, so rows may be appended in
// between, but the columns have to stay the same.
int mip_nodelp_resolve(vntenv *env, mipstate *state, mipsearchctx *ctx, vntlp *lp, vntlp *nodelp, double *obj,
                       double *x) {
  int64_t its = 0, ticks = 0;
  double z = 1e75;
  mipsubstat trouble{0, -1};
  mipnodelpctx *lpctx = ctx ? &ctx->lp : nullptr;
  const int method = lpctx ? lpctx->method : 2;
  int st = mip_solve_node_lp(env, state, nodelp, lpctx, lp->lpdata->ctype, method, &trouble, &its, &ticks, &z, nullptr);
  // Added before the status test, so the iterations of a failed solve count too.
  if (state) state->itcnt += its;
  if (st) return st;  // an optimizer failure already reported stays negative
  if (obj) *obj = z;
  if (x && prob_soln_is_optimal(nodelp)) {
    const int32_t n = lp->lpdata->ncols;
    if (n > 0 && (st = VNTgetx(env, nodelp, x, 0, n - 1))) return st;
  }
  return 0;
}

// Covers early returns of the heuristic. A failure here has nowhere to go, so a caller that needs
// the status calls restore() itself, after which this does nothing.
mip_nodelp_guard::~mip_nodelp_guard() {
  if (saved_) restore(0);
}

int mip_nodelp_guard::save() {
  vntenv *env = env_;
  vntlp *lp = nodelp_;
  ncols_ = VNTgetnumcols(env, lp);
  nrows_ = VNTgetnumrows(env, lp);
  try {
    // At least one entry, so data() is a usable pointer even for an LP without columns.
    lb_.resize(size_t(std::max(ncols_, 1)));
    ub_.resize(lb_.size());
    obj_.resize(lb_.size());
    cstat_.resize(lb_.size());
    rstat_.resize(size_t(std::max(nrows_, 1)));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  if (ncols_ > 0) {
    if (int st = VNTgetlb(env, lp, lb_.data(), 0, ncols_ - 1)) return st;
    if (int st = VNTgetub(env, lp, ub_.data(), 0, ncols_ - 1)) return st;
    if (int st = VNTgetobj(env, lp, obj_.data(), 0, ncols_ - 1)) return st;
  }
  objsen_ = VNTgetobjsen(env, lp);
  objllim_ = env->gen->OBJLLIM;
  objulim_ = env->gen->OBJULIM;
  // A basis that cannot be read is no error: the restore then solves without putting one back.
  hasbasis_ = prob_has_lp_simplex_soln(lp) && VNTgetbase(env, lp, cstat_.data(), rstat_.data()) == 0;
  // Set last, so when a first save() fails, restore() and the destructor leave the LP alone.
  saved_ = true;
  return 0;
}

int mip_nodelp_guard::restore(int status) {
  if (!saved_) return status;
  // Cleared before the work starts, so the destructor does not run a second restore even when this
  // one fails.
  saved_ = false;
  return put_back(status);
}

int mip_nodelp_guard::reload(int status) { return saved_ ? put_back(status) : status; }

int mip_nodelp_guard::put_back(int status) {
  vntenv *env = env_;
  vntlp *lp = nodelp_;
  // The restore must not be cut short by the heuristic's budget.
  const uint64_t ticklimit = env_get_tick_limit(env);
  // Changed for the whole environment until the reset at the end. The steps between carry failures
  // in st instead of returning, so that the reset is reached.
  env_set_tick_limit(env, LIMIT_NONE_TICKS);
  env->gen->OBJLLIM = objllim_;
  env->gen->OBJULIM = objulim_;
  int st = 0;
  const int32_t m = VNTgetnumrows(env, lp);
  // With 10 rows saved and 13 now, rows 10 to 12 go. This comes before the basis, whose saved row
  // statuses cover 10 rows.
  if (m > nrows_ && !keep_rows_) st = VNTdelrows(env, lp, nrows_, m - 1);
  if (!st) st = put_back_objective();
  if (!st && ncols_ > 0) {
    try {
      std::vector<int> idx(static_cast<size_t>(ncols_));
      std::vector<char> kind(static_cast<size_t>(ncols_), 'L');
      std::vector<double> lb(lb_), ub(ub_);
      for (int32_t j = 0; j < ncols_; ++j) idx[size_t(j)] = j;
      // The narrower bound wins on each side: saved 0..5 with global 1..4 goes back as 1..4.
      if (keep_rows_ && state_ && state_->globallb && state_->globalub)
        for (int32_t j = 0; j < ncols_ && j < state_->ncols; ++j) {
          lb[size_t(j)] = std::max(lb[size_t(j)], state_->globallb[j]);
          ub[size_t(j)] = std::min(ub[size_t(j)], state_->globalub[j]);
        }
      st = VNTchgbds(env, lp, ncols_, idx.data(), kind.data(), lb.data());
      std::fill(kind.begin(), kind.end(), 'U');
      if (!st) st = VNTchgbds(env, lp, ncols_, idx.data(), kind.data(), ub.data());
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
  }
  if (!st && hasbasis_) {
    const int32_t mk = VNTgetnumrows(env, lp);
    if (mk > nrows_) {
      try {
        std::vector<int> rs(rstat_.begin(), rstat_.begin() + nrows_);
        // One basic slack for each kept row keeps the number of basic variables equal to the
        // number of rows: 10 saved statuses and 12 rows give two more basic ones.
        rs.resize(size_t(mk), VNT_BASIC);
        st = VNTcopybase(env, lp, cstat_.data(), rs.data());
      } catch (const std::bad_alloc &) {
        st = VNTERR_NO_MEMORY;
      }
    } else {
      st = VNTcopybase(env, lp, cstat_.data(), rstat_.data());
    }
  }
  if (!st) {
    double z = 1e75;
    st = mip_nodelp_resolve(env, state_, ctx_, lp_, lp, &z, ctx_ ? ctx_->node_x : nullptr);
    if (ctx_) ++ctx_->nodelp_resolves;
    // Without an optimal solution the context keeps its previous objective and fractional list.
    if (!st && ctx_ && prob_soln_is_optimal(lp)) {
      double sum = 0;
      ctx_->node_objval = z;
      mip_collect_fractionals(env, lp, ctx_, lp_->lpdata->ctype, nullptr, 0, &sum);
    }
  }
  env_set_tick_limit(env, ticklimit);
  return status ? status : st;
}

// Values are compared exactly, without a tolerance. A failed query or lack of memory counts as a
// change, so doubt leads to the full restore.
bool mip_nodelp_guard::unchanged() {
  vntenv *env = env_;
  vntlp *lp = nodelp_;
  if (!prob_soln_is_optimal(lp) || VNTgetnumcols(env, lp) != ncols_ || VNTgetnumrows(env, lp) != nrows_ ||
      VNTgetobjsen(env, lp) != objsen_)
    return false;
  env_charge(env, 6 * uint64_t(ncols_) + 2 * uint64_t(nrows_) + 1);
  try {
    std::vector<double> v(lb_.size());
    const auto same = [&](const std::vector<double> &a) {
      return std::equal(v.begin(), v.begin() + ncols_, a.begin());
    };
    if (ncols_ > 0) {
      if (VNTgetlb(env, lp, v.data(), 0, ncols_ - 1) || !same(lb_)) return false;
      if (VNTgetub(env, lp, v.data(), 0, ncols_ - 1) || !same(ub_)) return false;
      if (VNTgetobj(env, lp, v.data(), 0, ncols_ - 1) || !same(obj_)) return false;
    }
    if (!hasbasis_) return true;
    std::vector<int> cs(cstat_.size()), rs(rstat_.size());
    if (!prob_has_lp_simplex_soln(lp) || VNTgetbase(env, lp, cs.data(), rs.data())) return false;
    return std::equal(cs.begin(), cs.begin() + ncols_, cstat_.begin()) &&
           std::equal(rs.begin(), rs.begin() + nrows_, rstat_.begin());
  } catch (const std::bad_alloc &) {
    return false;
  }
}

int mip_nodelp_guard::restore_if_changed(int status) {
  if (!saved_ || !unchanged()) return restore(status);
  saved_ = false;
  // The limits live in the environment, not in the LP, and unchanged() does not look at them, so
  // they go back in either case.
  env_->gen->OBJLLIM = objllim_;
  env_->gen->OBJULIM = objulim_;
  return status;
}

// The guard stays armed, so a later restore() still puts back the rows, bounds and basis.
int mip_nodelp_guard::restore_objective() { return saved_ ? put_back_objective() : 0; }

int mip_nodelp_guard::put_back_objective() {
  vntenv *env = env_;
  vntlp *lp = nodelp_;
  int st = 0;
  if (VNTgetobjsen(env, lp) != objsen_) st = VNTchgobjsen(env, lp, objsen_);
  if (!st && ncols_ > 0) {
    try {
      std::vector<int> idx(static_cast<size_t>(ncols_));
      for (int32_t j = 0; j < ncols_; ++j) idx[size_t(j)] = j;
      st = VNTchgobj(env, lp, ncols_, idx.data(), obj_.data());
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
  }
  return st;
}
