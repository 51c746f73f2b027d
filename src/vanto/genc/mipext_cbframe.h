// What the control-callback invocations and the callback queries share:
// the callback data of one call, the answer space (the problem the search
// solves, or the user's problem before presolve) and the maps between the
// two spaces.
#pragma once
#include <cstdint>
#include <vector>

#include "mip/mip_searchutil.h"

struct vntenv;
struct vntlp;

// The callback data handed to a control callback of the search problem lp
// with node LP nodelp; the user's problem of the solve is the original.
void mipext_cbdata_fill(mipcbdata *cb, vntenv *env, vntlp *lp, vntlp *nodelp);

// The answer space of a callback: *original false for the working problem
// (VNT_PARAM_MIPCBREDLP 1 outside an informational callback, or an
// original that is the working problem), true when answers go to the
// user's problem through the presolve maps. 0,
// or 1006 when the original space is asked for and no usable original
// exists (none, or one whose presolve records do not lead to the working
// problem).
int mipext_cb_space(vntenv *env, const mipcbdata *cb, bool *original);
// The problems from the original (cb->caller) down to the working problem
// (cb->solved), following the presolve records; empty when they do not lead
// there. A branch-and-cut worker searches a copy of the last problem of the
// records, which then ends the chain in its place (a chain of one: the
// original's columns are the working columns).
std::vector<vntlp *> mipext_cb_presolve_chain(const mipcbdata *cb);

// The working-space point xw (one value per working column) mapped to the
// original problem's columns through every presolve record between them.
// 0, 1006 (no way back), 1001 or the status of the uncrush.
int mipext_cb_uncrush_x(vntenv *env, const mipcbdata *cb, const double *xw, std::vector<double> &xo);
// The original-space point xo crushed into the working problem's columns.
int mipext_cb_crush_x(vntenv *env, const mipcbdata *cb, const double *xo, std::vector<double> &xw);
// A row over working columns mapped back, through every presolve record,
// to the original problem's columns (in place); *offset what the mapping
// adds to its right-hand side. 0, 1006 (no way back) or the uncrush status.
int mipext_cb_uncrush_row(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &ind, std::vector<double> &val,
                          double *offset);
// For each original column its working column, -1 when presolve removed it.
int mipext_cb_column_map(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &map);
// The other way: for each working column its original column (-1: made by
// presolve).
int mipext_cb_reverse_map(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &rmap);

// The callback protocol around one call of a user function: records the
// node LP's problem type, calls under the environment's callback lock,
// frees the callback's scratch memory, and turns the outcome into a
// status: the callback's own error code (|code| >= 1000), 1006 for another
// nonzero return or a node LP whose type changed, else 0.
template <class Call> int mipext_cb_protocol(vntenv *env, mipcbdata *cb, Call call, unsigned nodelp_allow = 0);
int mipext_cb_after(vntenv *env, mipcbdata *cb, int result, int32_t type0);
int32_t mipext_cb_lock(vntenv *env, mipcbdata *cb, void *guard);
void mipext_cb_unlock(void *guard);
// True while cbdata is the callback data of the control callback running
// on this thread.
bool mipext_cb_is_live(const void *cbdata);
// Makes cb the running callback's data; returns the one it replaces.
const mipcbdata *mipext_cb_swap_live(const mipcbdata *cb);
// 113 when the search holds an incumbent, else 114 (user action 1).
int mipext_cb_fail_status(const mipcbdata *cb);

#include "base/env_callback.h"

// The data of one user callback call made live on this thread while the
// scope lives, and what the callback can reach through it marked busy (the
// user's problem, the working problem and the node LP): the callback may
// query them but change, free or re-optimize none of them, except the uses
// nodelp_allow (cb_use bits) grants on the node LP: the heuristic callback
// works on the node LP, which its invocation restores, and the solve
// callback may change its bounds and solves it for the search.
class mipext_live_scope {
 public:
  mipext_live_scope(const mipcbdata *cb, unsigned nodelp_allow = 0) noexcept;
  ~mipext_live_scope();
  mipext_live_scope(const mipext_live_scope &) = delete;
  mipext_live_scope &operator=(const mipext_live_scope &) = delete;

 private:
  const mipcbdata *outer_;
  cb_reach_scope reach_;
};

// Fills src so that VNTgetcallbackinfo answers the search's progress codes
// for cb (the same values as at the search's stop test).
void mipext_cb_info_source(vntenv *env, mipcbdata *cb, cbinfo_source *src);

template <class Call> int mipext_cb_protocol(vntenv *env, mipcbdata *cb, Call call, unsigned nodelp_allow) {
  env_lockguard g;
  const int32_t type0 = mipext_cb_lock(env, cb, &g);
  cbinfo_source src{};
  mipext_cb_info_source(env, cb, &src);
  cbinfo_scope scope(&src);
  int r;
  {
    mipext_live_scope live(cb, nodelp_allow);
    r = call();
    mip_cbdata_release(cb);
  }
  mipext_cb_unlock(&g);
  return mipext_cb_after(env, cb, r, type0);
}
