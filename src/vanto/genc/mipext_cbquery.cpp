// The callback queries of the MIP search: the node LP, the node's values,
// bounds and integer feasibility, the incumbent, global bounds, column
// types, branching order, pseudo-costs, node and sequence information, SOS
// and indicator information; in the space of the problem the search solves
// or, with VNT_PARAM_MIPCBREDLP 0, of the user's problem.
//
// One frame serves them all: handle check, presence of what the query
// needs (3003), where it may be asked from (1003, tested after presence),
// the output pointer (1004), the answer space (1006), the column range
// under the query's name (1200), one report of a failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "genc/ind_set.h"
#include "genc/mipext_cbframe.h"
#include "genc/mipext_invoke.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Where-from sets, one bit per code 101..118.
constexpr uint32_t W(int c) { return 1u << (c - VNT_CALLBACK_MIP); }
// Both ends are included, and an empty range (a > b) adds no bits: range(101, 103) gives bits 0, 1
// and 2, which is 7. The sets below rely on the numeric order of the codes, so a range whose ends
// are swapped silently becomes the empty set.
constexpr uint32_t range(int a, int b) { return a > b ? 0u : W(a) | range(a + 1, b); }
// Where the node's x and the node's objective value may be asked for.
constexpr uint32_t k_nodex = W(VNT_CALLBACK_MIP) | range(VNT_CALLBACK_MIP_BRANCH, VNT_CALLBACK_MIP_HEURISTIC) |
                             W(VNT_CALLBACK_MIP_CUT_LOOP) | W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                             range(VNT_CALLBACK_MIP_CUT_LAST, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// Used by the query that hands out the node LP itself.
constexpr uint32_t k_nodelp = range(VNT_CALLBACK_MIP, VNT_CALLBACK_MIP_BRANCH) |
                              range(VNT_CALLBACK_MIP_HEURISTIC, VNT_CALLBACK_MIP_CUT_LOOP) |
                              W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                              range(VNT_CALLBACK_MIP_BRANCH_NOSOLN, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// Shared by the problem pointer, column types, branching order, pseudo-costs, incumbent and node
// bounds; a change here moves all of them at once.
constexpr uint32_t k_common = range(VNT_CALLBACK_MIP, VNT_CALLBACK_MIP_CUT_LOOP) |
                              W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                              range(VNT_CALLBACK_MIP_BRANCH_NOSOLN, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// Shared by the integer feasibility query and the global bounds. It differs from k_common in where
// its last range starts.
constexpr uint32_t k_feasglobal = range(VNT_CALLBACK_MIP, VNT_CALLBACK_MIP_CUT_LOOP) |
                                  W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                                  range(VNT_CALLBACK_MIP_CUT_LAST, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// The narrowest family of places: the cut loop and the range of cut codes that ends at CUT_UNBD.
constexpr uint32_t k_nodestat = W(VNT_CALLBACK_MIP_CUT_LOOP) |
                                range(VNT_CALLBACK_MIP_CUT_LAST, VNT_CALLBACK_MIP_CUT_UNBD);
// Serves both the lookup by node index and the lookup by sequence number. Within this set,
// node_info further restricts indices other than 0 to the node callback.
constexpr uint32_t k_nodeinfo = range(VNT_CALLBACK_MIP_BRANCH, VNT_CALLBACK_MIP_CUT_LOOP) |
                                W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                                range(VNT_CALLBACK_MIP_BRANCH_NOSOLN, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// Leaves the cut callback to the separate codes named here: the branch code stands alone and the
// next range starts at the heuristic code.
constexpr uint32_t k_sosinfo = W(VNT_CALLBACK_MIP_BRANCH) |
                               range(VNT_CALLBACK_MIP_HEURISTIC, VNT_CALLBACK_MIP_CUT_LOOP) |
                               W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                               range(VNT_CALLBACK_MIP_BRANCH_NOSOLN, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);
// Names heuristic and cut loop singly where k_sosinfo takes the whole range between them, so codes
// lying between the two are refused here.
constexpr uint32_t k_indinfo = W(VNT_CALLBACK_MIP_BRANCH) | W(VNT_CALLBACK_MIP_HEURISTIC) |
                               W(VNT_CALLBACK_MIP_CUT_LOOP) | W(VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) |
                               range(VNT_CALLBACK_MIP_BRANCH_NOSOLN, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN);

// Parts of the callback data a query needs.
enum : unsigned { N_ENV = 1, N_NODELP = 2, N_CTX = 4, N_STATE = 8, N_SOLVED = 16 };

// The range test must come first: W shifts by the distance from the first code, and a code of 100
// would shift by -1, which is undefined. The && keeps W from being evaluated for such a code.
bool allowed(uint32_t set, int wherefrom) {
  return wherefrom >= VNT_CALLBACK_MIP && wherefrom <= VNT_CALLBACK_MIP_INCUMBENT_USERSOLN && (set & W(wherefrom));
}

// Steps 1 to 3 of the frame. *cbp the callback data when 0 is returned.
int frame(api_frame &f, VNTCENVptr cenv, void *cbdata, int wherefrom, uint32_t set, unsigned need, mipcbdata **cbp,
          bool infocb_ok = false) {
  // Callback data other than that of the running callback holds none of
  // the search's parts; from the informational callback the handle check
  // refuses every query but the incumbent's (1804).
  auto *cb = mipext_cb_is_live(cbdata) ? static_cast<mipcbdata *>(cbdata) : nullptr;
  *cbp = cb;
  // Runs before cb is tested for null, so a bad environment is reported as such even when the
  // callback data is not live. Without live data the problem handle is passed as null.
  int st = env_check_handles(cenv, cb ? cb->solved : nullptr);
  // infocb_ok forgives this one status and no other; any further handle failure still ends the
  // query.
  if (st && !(infocb_ok && st == VNTERR_IN_INFOCALLBACK)) return st;
  (void)f;
  if (!cb) return VNTERR_NOT_MIP;
  // A set bit in need is a promise to the caller: after a return of 0 it may dereference that part
  // without testing it. N_CTX covers both cb->mip and its searchctx. A query that starts to use
  // another part must add its bit, or it may follow a null pointer.
  if (((need & N_ENV) && !cb->env) || ((need & N_NODELP) && !cb->nodelp) ||
      ((need & N_CTX) && (!cb->mip || !cb->mip->searchctx)) || ((need & N_STATE) && !cb->state) ||
      ((need & N_SOLVED) && !cb->solved))
    return VNTERR_NOT_MIP;
  if (!allowed(set, wherefrom)) return VNTERR_BAD_ARGUMENT;
  // Parts that need did not name may still be null here, so queries that use them optionally, as
  // the feasibility of an SOS does with nodelp, test them on their own.
  return 0;
}

// The public entry points take a const environment while the frame and the internal calls take a
// mutable one; the cast keeps the address, so both name the same object.
vntenv *envof(VNTCENVptr cenv) { return const_cast<vntenv *>(static_cast<const vntenv *>(cenv)); }

// The column count of the answer space.
int32_t space_cols(const mipcbdata *cb, bool original) {
  // Needs N_SOLVED in the working space, since cb->solved is followed without a test. The result
  // is the exclusive upper limit for the query's column range.
  return original ? cb->caller->lpdata->ncols : cb->solved->lpdata->ncols;
}

// Range check under the query's name: -1200 (reported by the check) or 0.
int check_range(vntenv *env, const char *name, int begin, int end, int32_t n) {
  // The negative sign marks a failure that has been reported already, under the name of the query
  // the user called. Callers test for nonzero, not for a positive value.
  return util_check_range(env, name, begin, end, 0, n) ? -VNTERR_INDEX_RANGE : 0;
}

// The node LP's x (working space) into buf; 1217 without a solution. For an
// unbounded node LP the direction of unboundedness, *ray set.
int node_values(vntenv *env, mipcbdata *cb, std::vector<double> &buf, bool *ray) {
  // The result is in the node LP's own column space; mapping it to the user's problem is left to
  // the caller, because a direction and a point have to be mapped differently.
  vntlp *nodelp = cb->nodelp;
  const int32_t n = nodelp->lpdata->ncols;
  // At least one entry is allocated so that data() points at real storage even for an LP without
  // columns; the surplus entry is dropped by the resize at the end.
  buf.assign(size_t(std::max(n, 1)), 0.0);
  *ray = false;
  // Tested before the values are fetched so that every caller gets the same status for a node LP
  // that has not been solved.
  if (!prob_has_solution(nodelp)) return VNTERR_NO_SOLN;
  // If the LP is unbounded but no ray can be fetched, control falls through to VNTgetx and the
  // buffer holds a point, with *ray left false. Callers must therefore go by *ray and not by the
  // LP's status.
  if (VNTgetstat(env, nodelp) == VNT_STAT_UNBOUNDED && VNTgetray(env, nodelp, buf.data()) == 0) {
    *ray = true;
  } else if (int st = VNTgetx(env, nodelp, buf.data(), 0, n - 1); st && n > 0) {
    // With no columns the requested range is 0 to -1, and whatever status that gives is ignored:
    // an empty vector is a valid answer.
    return st;
  }
  buf.resize(size_t(n));
  return 0;
}

// Scales a direction so that its largest entry has magnitude 1e20.
void scale_ray(std::vector<double> &d) {
  // The factor starts huge and shrinks whenever an entry would pass 1e20. For (2, -4) it becomes
  // 5e19 and then 2.5e19, giving (5e19, -1e20). A zero vector stays zero, and if no entry exceeds
  // 1e-55 in magnitude the factor stays at 1e75 and the largest entry ends below 1e20.
  double g = 1e75;
  for (double v : d)
    if (g * std::fabs(v) > 1e20) g = 1e20 / std::fabs(v);
  for (double &v : d) v *= g;
}

}  // namespace

extern "C" {

// Fetches the whole working vector, maps it to the answer space when that is the user's problem,
// and then copies the requested slice. The whole vector is needed because the mapping back takes
// all working columns as its input.
int VNTgetcallbacknodex(VNTCENVptr cenv, void *cbdata, int wherefrom, double *x, int begin, int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodex, N_ENV | N_NODELP | N_CTX | N_SOLVED, &cb)) return f.ret(st);
  if (!x) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  // Decides the space before the range check, because the two spaces can have different column
  // counts and begin and end are meant in the answer space.
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  if (int st = check_range(env, "VNTgetcallbacknodex", begin, end, space_cols(cb, original))) return f.ret(st);
  std::vector<double> buf;
  bool ray = false;
  if (int st = node_values(env, cb, buf, &ray)) return f.ret(st);
  if (ray) scale_ray(buf);
  if (original) {
    std::vector<double> xo;
    if (int st = mipext_cb_uncrush_x(env, cb, buf.data(), xo)) return f.ret(st);
    if (ray) {
      // The uncrush is affine: the image of 2d less the image of d is the
      // linear part applied to d.
      std::vector<double> twice(buf), xo2;
      // With a column mapped as 3d + 5 and d = 2, the first image is 11, the image of 2d is 17,
      // and the difference 6 is 3d: the constant 5 is gone. A direction must not carry the
      // constant, which belongs to points.
      for (double &v : twice) v *= 2;
      if (int st = mipext_cb_uncrush_x(env, cb, twice.data(), xo2)) return f.ret(st);
      for (size_t j = 0; j < xo.size(); ++j) xo[j] = xo2[j] - xo[j];
      // The linear part can change magnitudes, so the scaling done in the working space no longer
      // holds for the mapped direction and is repeated.
      scale_ray(xo);
    }
    buf.swap(xo);
  }
  // x[0] receives column begin, so the user's array needs end - begin + 1 entries and not one per
  // column.
  for (int j = begin; j <= end; ++j) x[j - begin] = buf[size_t(j)];
  return f.ret(0);
}

// Does not ask for the answer space: the value returned is the node LP's own, whichever space the
// column queries answer in.
int VNTgetcallbacknodeobjval(VNTCENVptr cenv, void *cbdata, int wherefrom, double *objval) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodex, N_ENV | N_NODELP, &cb)) return f.ret(st);
  if (!objval) return f.ret(VNTERR_NULL_POINTER);
  // Gives the same status as the x query for a node LP without a solution, ahead of whatever
  // VNTgetobjval would return.
  if (!prob_has_solution(cb->nodelp)) return f.ret(VNTERR_NO_SOLN);
  return f.ret(VNTgetobjval(env, cb->nodelp, objval));
}

int VNTgetcallbacknodelp(VNTCENVptr cenv, void *cbdata, int wherefrom, VNTLPptr *lp) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  // Cleared before any check, so that after a failure the user holds null and not a stale pointer.
  // A null lp is tolerated and the call then acts as a test of whether the query is permitted.
  if (lp) *lp = nullptr;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodelp, N_NODELP, &cb)) return f.ret(st);
  // This is the search's own node LP and not a copy, so changes made through the pointer reach the
  // LP the search holds.
  if (lp) *lp = cb->nodelp;
  return f.ret(0);
}

// Returns one of two existing problems without copying either.
int VNTgetcallbacklp(VNTCENVptr cenv, void *cbdata, int wherefrom, VNTCLPptr *lp) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_common, N_ENV | N_SOLVED, &cb)) return f.ret(st);
  // Written before the space is determined, so if that step fails the user's pointer already names
  // the problem the search solves.
  if (lp) *lp = cb->solved;
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  // The choice follows the parameter itself; the space call above is used here for its status.
  if (lp && env->mip->MIPCBREDLP == 0) *lp = cb->caller;
  return f.ret(0);
}

// Answers 2 for an unbounded node LP solved by the primal or dual simplex method and 1 in every
// other case, including an unbounded status left by another method. A null nodestat is accepted.
int VNTgetcallbacknodestat(VNTCENVptr cenv, void *cbdata, int wherefrom, int *nodestat) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodestat, N_ENV | N_NODELP, &cb)) return f.ret(st);
  const int m = VNTgetmethod(env, cb->nodelp);
  if (nodestat)
    *nodestat = (m == VNT_ALG_PRIMAL || m == VNT_ALG_DUAL) && VNTgetstat(env, cb->nodelp) == VNT_STAT_UNBOUNDED ? 2 : 1;
  return f.ret(0);
}

int VNTgetcallbackctype(VNTCENVptr cenv, void *cbdata, int wherefrom, char *xctype, int begin, int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_common, N_ENV | N_SOLVED, &cb)) return f.ret(st);
  if (!xctype) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  // Type array and column count are both read from the same problem, so an index that passes the
  // range check fits the array.
  vntlp *p = original ? cb->caller : cb->solved;
  if (int st = check_range(env, "VNTgetcallbackctype", begin, end, p->lpdata->ncols)) return f.ret(st);
  // A problem without a type array has continuous columns throughout, hence 'C'.
  for (int j = begin; j <= end; ++j) xctype[j - begin] = p->lpdata->ctype ? p->lpdata->ctype[j] : 'C';
  return f.ret(0);
}

int VNTgetcallbackorder(VNTCENVptr cenv, void *cbdata, int wherefrom, int *priority, int *direction, int begin,
                        int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_common, N_ENV | N_SOLVED | N_CTX, &cb)) return f.ret(st);
  // Either output may be left out, but a call that asks for neither is refused.
  if (!priority && !direction) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  if (int st = check_range(env, "VNTgetcallbackorder", begin, end, space_cols(cb, original))) return f.ret(st);
  std::vector<int32_t> map;
  // The map leads from a column of the user's problem to its column in the solved one and is
  // negative where there is none. In the working space j is already the right index, so the map is
  // not built.
  if (original)
    if (int st = mipext_cb_column_map(env, cb, map)) return f.ret(st);
  const mipsearchctx *ctx = cb->mip->searchctx;
  for (int j = begin; j <= end; ++j) {
    const int32_t c = original ? map[size_t(j)] : j;
    // With map[5] = 2 the answer for column 5 comes from col_priority[2]; with map[5] = -1 it is
    // 0. The test on c has to precede the array access. A search without priorities also answers
    // 0.
    if (priority) priority[j - begin] = c >= 0 && ctx->col_priority ? ctx->col_priority[c] : 0;
    if (direction) direction[j - begin] = c >= 0 && ctx->col_direction ? ctx->col_direction[c] : 0;
  }
  return f.ret(0);
}

// Follows the same path as the branching order: the estimates are kept per working column, and
// user columns reach them through the map.
int VNTgetcallbackpseudocosts(VNTCENVptr cenv, void *cbdata, int wherefrom, double *uppc, double *downpc, int begin,
                              int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_common, N_ENV | N_SOLVED | N_STATE, &cb)) return f.ret(st);
  if (!uppc && !downpc) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  if (int st = check_range(env, "VNTgetcallbackpseudocosts", begin, end, space_cols(cb, original))) return f.ret(st);
  std::vector<int32_t> map;
  if (original)
    if (int st = mipext_cb_column_map(env, cb, map)) return f.ret(st);
  // N_STATE guarantees the state but not this store, which may be null; the loop then answers 0.
  auto *pc = static_cast<pseudocosts *>(cb->state->pseudocosts);
  for (int j = begin; j <= end; ++j) {
    const int32_t c = original ? map[size_t(j)] : j;
    // The third argument is a signed step: 1.0 asks for the estimate of moving up by one unit and
    // -1.0 for moving down by one.
    if (uppc) uppc[j - begin] = c >= 0 && pc ? mipbr_pseudocost_estimate(pc, c, 1.0) : 0.0;
    if (downpc) downpc[j - begin] = c >= 0 && pc ? mipbr_pseudocost_estimate(pc, c, -1.0) : 0.0;
  }
  return f.ret(0);
}

// The last argument to frame lets this query through from the informational callback as well.
// Answers are served from a cached copy held in cb->scratch.
int VNTgetcallbackincumbent(VNTCENVptr cenv, void *cbdata, int wherefrom, double *x, int begin, int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_common, N_ENV | N_SOLVED | N_STATE | N_CTX, &cb, true))
    return f.ret(st);
  if (!x) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  const int32_t n = space_cols(cb, original);
  if (int st = check_range(env, "VNTgetcallbackincumbent", begin, end, n)) return f.ret(st);
  incumbentstore *s = cb->state->incumbent;
  // Asked on every call, before the cache is looked at; this is a quick refusal and does not
  // replace the check made by the copy itself.
  if (!s || !mip_incumbent_exists(s)) return f.ret(VNTERR_NO_SOLN);
  // Calls that find the cache filled read the same copy, so a user who fetches the vector in
  // several slices gets pieces of one solution even if another thread replaces the incumbent in
  // between.
  if (!cb->scratch) {
    // The whole vector once per callback, in the answer space. Whether the
    // incumbent holds a vector is asked by the copy under the store's lock:
    // in an opportunistic search another thread may be replacing it, and
    // between its two steps the record it replaces holds none.
    const int32_t nw = cb->solved->lpdata->ncols;
    std::vector<double> xw(size_t(std::max(nw, 1)));
    // Copies into a private buffer first, so a failure here or in the mapping below leaves
    // cb->scratch null and a later call starts afresh.
    if (int st = mip_incumbent_copy_x(s, xw.data(), env_clock(env))) return f.ret(st);
    xw.resize(size_t(nw));
    if (original) {
      std::vector<double> xo;
      if (int st = mipext_cb_uncrush_x(env, cb, xw.data(), xo)) return f.ret(st);
      xw.swap(xo);
    }
    // Allocated from the environment's memory functions and not as a vector, because the block
    // outlives this call and is owned by the callback data. It is sized for the answer space, the
    // space xw is in by now.
    auto *cache = static_cast<double *>(mem_alloc(sizeof(double) * size_t(std::max(n, 1))));
    if (!cache) return f.ret(VNTERR_NO_MEMORY);
    std::copy(xw.begin(), xw.end(), cache);
    // Published last, when the copy is complete: a non-null scratch is what tells later calls that
    // the values are ready.
    cb->scratch = cache;
  }
  const auto *cache = static_cast<const double *>(cb->scratch);
  for (int j = begin; j <= end; ++j) x[j - begin] = cache[j];
  return f.ret(0);
}

// Takes the type of a column from the answer space but its value and bounds from the node LP,
// joined through the column map.
int VNTgetcallbacknodeintfeas(VNTCENVptr cenv, void *cbdata, int wherefrom, int *feas, int begin, int end) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_feasglobal, N_ENV | N_NODELP | N_CTX | N_SOLVED, &cb))
    return f.ret(st);
  if (!feas) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  if (int st = check_range(env, "VNTgetcallbacknodeintfeas", begin, end, space_cols(cb, original))) return f.ret(st);
  std::vector<double> xw;
  bool ray = false;
  if (int st = node_values(env, cb, xw, &ray)) return f.ret(st);
  const int32_t nw = cb->nodelp->lpdata->ncols;
  std::vector<double> lb(size_t(std::max(nw, 1))), ub(size_t(std::max(nw, 1)));
  // Skipped for an LP without columns, where the range 0 to -1 would name nothing.
  if (nw > 0) {
    VNTgetlb(env, cb->nodelp, lb.data(), 0, nw - 1);
    VNTgetub(env, cb->nodelp, ub.data(), 0, nw - 1);
  }
  std::vector<int32_t> map;
  if (original)
    if (int st = mipext_cb_column_map(env, cb, map)) return f.ret(st);
  const double eps = env->mip->EPINT;
  const char *wtype = cb->solved->lpdata->ctype;
  const char *otype = original ? cb->caller->lpdata->ctype : wtype;
  for (int j = begin; j <= end; ++j) {
    const char t = otype ? otype[j] : 'C';
    const int32_t c = original ? map[size_t(j)] : j;
    int v;
    // Continuous columns are feasible whatever their value. This test comes before the one on c,
    // so a removed continuous column is plain feasible and not implied feasible.
    if (t == 'C') {
      v = VNT_INTEGER_FEASIBLE;
    } else if (c < 0) {
      // The column has no counterpart in the solved problem, so there is no node value to test.
      v = VNT_IMPLIED_INTEGER_FEASIBLE;
    } else {
      const double xv = xw[size_t(c)];
      // Adding eps before the floor makes the test hold on both sides of an integer. With eps =
      // 1e-5, 2.999995 has floor 3 and a difference of -5e-6, 3.000005 gives 5e-6, and both count
      // as integral; 2.5 gives 0.5 and is fractional.
      const bool frac = xv - std::floor(xv + eps) > eps;
      // A fractional value at a column the node fixes at an integral value
      // is the node's, not a branching candidate.
      const bool fixed = std::fabs(ub[size_t(c)] - lb[size_t(c)]) <= 1e-10 &&
                         std::fabs(lb[size_t(c)] - std::nearbyint(lb[size_t(c)])) <= eps;
      v = frac && !fixed ? VNT_INTEGER_INFEASIBLE : VNT_INTEGER_FEASIBLE;
    }
    feas[j - begin] = v;
  }
  return f.ret(0);
}

}  // extern "C"

namespace {

// Bounds of a column range: the node's (node LP) or the search's global
// ones; in the original space removed columns answer with the value
// presolve fixed them at, else the user's bound.
int bounds_query(VNTCENVptr cenv, void *cbdata, int wherefrom, double *out, int begin, int end, bool upper, bool global,
                 const char *name) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  // The node's bounds need the search context, the global ones the state that holds them; the node
  // LP is required for both, as it can supply either.
  const unsigned need = N_ENV | N_NODELP | N_SOLVED | (global ? N_STATE : N_CTX);
  if (int st = frame(f, cenv, cbdata, wherefrom, global ? k_feasglobal : k_common, need, &cb)) return f.ret(st);
  if (!out) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  if (int st = check_range(env, name, begin, end, space_cols(cb, original))) return f.ret(st);
  const int32_t nw = cb->solved->lpdata->ncols;
  std::vector<double> w(size_t(std::max(nw, 1)));
  // The stored global bounds are used when both arrays exist; otherwise the node LP's bounds fill
  // the working vector.
  if (global && cb->state->globallb && cb->state->globalub) {
    const double *g = upper ? cb->state->globalub : cb->state->globallb;
    std::copy(g, g + nw, w.begin());
  } else if (nw > 0) {
    if (int st = upper ? VNTgetub(env, cb->nodelp, w.data(), 0, nw - 1)
                       : VNTgetlb(env, cb->nodelp, w.data(), 0, nw - 1))
      return f.ret(st);
  }
  // In the working space w is already indexed by the user's column numbers, and no map or presolve
  // record is needed.
  if (!original) {
    for (int j = begin; j <= end; ++j) out[j - begin] = w[size_t(j)];
    return f.ret(0);
  }
  std::vector<int32_t> map;
  if (int st = mipext_cb_column_map(env, cb, map)) return f.ret(st);
  const int32_t no = cb->caller->lpdata->ncols;
  std::vector<double> fixedv;
  // The record is consulted only if it leads straight from the user's problem to the solved one.
  // Otherwise fixedv stays empty and removed columns fall back to the user's bounds.
  if (cb->caller->presolve && cb->caller->presolve->reduced == cb->solved) {
    // The record writes one value per column of its own index space, which
    // holds the columns presolve added too.
    fixedv.assign(size_t(std::max({no, cb->caller->presolve->ncols, 1})), 1e75);
    // A failure here does not fail the query: clearing the vector selects the fallback to the
    // user's bounds.
    if (pre_removed_column_values(cb->caller, fixedv.data(), env_clock(env))) fixedv.clear();
  }
  const lpdata *od = cb->caller->lpdata;
  for (int j = begin; j <= end; ++j) {
    const int32_t c = map[size_t(j)];
    // Three sources in order: the surviving column's bound, the value presolve fixed a removed
    // column at, the user's own bound. Entries the record did not write still hold 1e75 and fail
    // the test against 5e74. A column fixed at 3 answers 3 as both its lower and its upper bound.
    if (c >= 0)
      out[j - begin] = w[size_t(c)];
    else if (!fixedv.empty() && fixedv[size_t(j)] < 5e74)
      out[j - begin] = fixedv[size_t(j)];
    else
      out[j - begin] = upper ? od->ub[j] : od->lb[j];
  }
  return f.ret(0);
}

}  // namespace

extern "C" {

// The four entry points differ in the two flags, upper and then global, and in the name under
// which a bad range is reported.
int VNTgetcallbacknodelb(VNTCENVptr env, void *cbdata, int wherefrom, double *lb, int begin, int end) {
  return bounds_query(env, cbdata, wherefrom, lb, begin, end, false, false, "VNTgetcallbacknodelb");
}
int VNTgetcallbacknodeub(VNTCENVptr env, void *cbdata, int wherefrom, double *ub, int begin, int end) {
  return bounds_query(env, cbdata, wherefrom, ub, begin, end, true, false, "VNTgetcallbacknodeub");
}
int VNTgetcallbackgloballb(VNTCENVptr env, void *cbdata, int wherefrom, double *lb, int begin, int end) {
  return bounds_query(env, cbdata, wherefrom, lb, begin, end, false, true, "VNTgetcallbackgloballb");
}
int VNTgetcallbackglobalub(VNTCENVptr env, void *cbdata, int wherefrom, double *ub, int begin, int end) {
  return bounds_query(env, cbdata, wherefrom, ub, begin, end, true, true, "VNTgetcallbackglobalub");
}

}  // extern "C"

// ---- node, sequence, SOS and indicator information ------------------------------------

namespace {

// The node of index i: list, then the in-memory queue, then node files.
int node_at(const mipcbdata *cb, int64_t i, mipnode **out) {
  *out = nullptr;
  // The three stores form one numbering. With 2 listed nodes, 3 queued and 1 in files, indices 0
  // and 1 are listed, 2 to 4 are queue positions 0 to 2, 5 answers that the node is on disk, and 6
  // is out of range.
  if (i < 0) return VNTERR_INDEX_RANGE;
  const int64_t k = mipext_cb_listed_count(cb);
  if (i < k) {
    *out = mipext_cb_listed_node(cb, i);
    // The pointer may be null here although 0 is returned, so both callers test it.
    return 0;
  }
  const miptree *t = mip_state_tree(cb->state);
  // Without a tree there is neither a queue nor node files, and the listed nodes are the whole
  // range.
  const int64_t m = t ? mip_tree_queue_count(t) : 0, d = t ? mip_tree_file_node_count(t) : 0;
  if (i >= k + m + d) return VNTERR_INDEX_RANGE;
  // A node in a file has no record in memory to point at. The status differs from the range error
  // so that the user can tell an existing node from a missing one.
  if (i >= k + m) return VNTERR_NODE_ON_DISK;
  *out = mipext_cb_queue_node(cb, i - k, nullptr);
  return *out ? 0 : VNTERR_INDEX_RANGE;
}

int node_info(vntenv *env, mipcbdata *cb, int wherefrom, VNTCNT index, int which, void *result) {
  // Outside the node callback just index 0 can be asked about.
  if (index != 0 && wherefrom != VNT_CALLBACK_MIP_NODE) return VNTERR_BAD_ARGUMENT;
  mipnode *n = nullptr;
  if (int st = node_at(cb, index, &n)) return st;
  if (!n) return VNTERR_INDEX_RANGE;
  if (!result) return VNTERR_NULL_POINTER;
  // Decides where the infeasibility figures come from: the node's stored record in the node
  // callback, and elsewhere the values the callback data carries for the running call.
  const bool fromnode = wherefrom == VNT_CALLBACK_MIP_NODE;
  const char k = n->kind;
  switch (which) {
    case VNT_CALLBACK_INFO_NODE_SIINF: *static_cast<double *>(result) = fromnode ? n->siinf : cb->calldouble; return 0;
    case VNT_CALLBACK_INFO_NODE_NIINF: *static_cast<int *>(result) = fromnode ? n->niinf : int(cb->callvalue); return 0;
    case VNT_CALLBACK_INFO_NODE_ESTIMATE: *static_cast<double *>(result) = n->estimate; return 0;
    case VNT_CALLBACK_INFO_NODE_DEPTH:
      // The int form refuses a depth it cannot hold instead of truncating it; the LONG form below
      // returns the full count.
      if (n->depth > INT32_MAX) return VNTERR_OVERFLOW;
      *static_cast<int *>(result) = int(n->depth);
      return 0;
    case VNT_CALLBACK_INFO_NODE_OBJVAL: *static_cast<double *>(result) = n->objval; return 0;
    case VNT_CALLBACK_INFO_NODE_TYPE: {
      char t = VNT_TYPE_USER;
      // The node's kind tells how it was branched: D, U, d and u are branches on a variable, L and
      // R on a special ordered set whose own type is answered. Other kinds keep the user type set
      // above.
      if (k == 'A')
        t = 'A';
      else if (k == 'D' || k == 'U' || k == 'd' || k == 'u')
        t = VNT_TYPE_VAR;
      else if (k == 'L' || k == 'R') {
        if (n->branchset < 0 || !cb->sos || n->branchset >= cb->sos->count) return 0;
        t = cb->sos->types[n->branchset];
      }
      *static_cast<char *>(result) = t;
      return 0;
    }
    case VNT_CALLBACK_INFO_NODE_VAR: {
      // branchcol is read just for the variable kinds; for the rest the answer is -1, which also
      // passes the mapping below untouched.
      int32_t c = (k == 'D' || k == 'U' || k == 'd' || k == 'u') ? n->branchcol : -1;
      bool original = false;
      if (int st = mipext_cb_space(env, cb, &original)) return st;
      if (original && c >= 0) {
        std::vector<int32_t> rmap;
        if (int st = mipext_cb_reverse_map(env, cb, rmap)) return st;
        // The reverse map leads from working to user columns. A column beyond its end has no
        // counterpart in the user's problem and answers -1.
        c = c < int32_t(rmap.size()) ? rmap[size_t(c)] : -1;
      }
      *static_cast<int *>(result) = c;
      return 0;
    }
    case VNT_CALLBACK_INFO_NODE_SOS: {
      // A node not branched on a set answers -1 in either space; the refusal below concerns real
      // set indices.
      const int32_t s = (k == 'L' || k == 'R') ? n->branchset : -1;
      bool original = false;
      if (int st = mipext_cb_space(env, cb, &original)) return st;
      if (original && s >= 0) return VNTERR_CALLBACK;  // no map of sets back to the user's problem
      *static_cast<int *>(result) = s;
      return 0;
    }
    case VNT_CALLBACK_INFO_NODE_SEQNUM:
      if (n->seqnum > INT32_MAX) return VNTERR_OVERFLOW;
      *static_cast<int *>(result) = int(n->seqnum);
      return 0;
    case VNT_CALLBACK_INFO_NODE_USERHANDLE:
      *static_cast<void **>(result) = n->ext ? n->ext->userhandle : nullptr;
      return 0;
    case VNT_CALLBACK_INFO_NODE_SEQNUM_LONG: *static_cast<VNTCNT *>(result) = n->seqnum; return 0;
    case VNT_CALLBACK_INFO_NODE_DEPTH_LONG: *static_cast<VNTCNT *>(result) = n->depth; return 0;
    default: return VNTERR_BAD_ARGUMENT;
  }
}

}  // namespace

int mipext_get_node_info(VNTCENVptr cenv, void *cbdata, int wherefrom, VNTCNT nodeindex, int which, void *result) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodeinfo, N_STATE | N_CTX, &cb)) return f.ret(st);
  return f.ret(node_info(env, cb, wherefrom, nodeindex, which, result));
}

// Finds a node by walking the node numbering from 0 and comparing sequence numbers, so the cost
// grows with the number of open nodes.
int mipext_get_seq_info(VNTCENVptr cenv, void *cbdata, int wherefrom, VNTCNT seqnum, int which, void *result) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_nodeinfo, N_STATE | N_CTX, &cb)) return f.ret(st);
  // Refused, as the answer would be the number the user passed in.
  if (which == VNT_CALLBACK_INFO_NODE_SEQNUM || which == VNT_CALLBACK_INFO_NODE_SEQNUM_LONG)
    return f.ret(VNTERR_BAD_ARGUMENT);
  for (int64_t i = 0;; ++i) {
    mipnode *n = nullptr;
    // This is also how the loop ends: past the last node in memory node_at fails, with the on-disk
    // status if there are node files and the range error if not. That status is the answer for a
    // sequence number that was not found.
    if (int st = node_at(cb, i, &n)) return f.ret(st);
    if (!n || n->seqnum != seqnum) continue;
    // The node's number is its index in the walk, which node_info does not know, so it is answered
    // here.
    if (which == VNT_CALLBACK_INFO_NODE_NODENUM) {
      if (i > INT32_MAX) return f.ret(VNTERR_OVERFLOW);
      if (!result) return f.ret(VNTERR_NULL_POINTER);
      *static_cast<int *>(result) = int(i);
      return f.ret(0);
    }
    if (which == VNT_CALLBACK_INFO_NODE_NODENUM_LONG) {
      if (!result) return f.ret(VNTERR_NULL_POINTER);
      *static_cast<VNTCNT *>(result) = i;
      return f.ret(0);
    }
    // The index found is subject to node_info's own rule: outside the node callback a match at an
    // index other than 0 is refused there.
    return f.ret(node_info(env, cb, wherefrom, i, which, result));
  }
}

extern "C" {

// The int index widens to VNTCNT without loss, so this form and the two long ones share one
// implementation.
int VNTgetcallbacknodeinfo(VNTCENVptr env, void *cbdata, int wherefrom, int nodeindex, int whichinfo, void *result_p) {
  return mipext_get_node_info(env, cbdata, wherefrom, nodeindex, whichinfo, result_p);
}

int VNTSgetcallbacknodeinfo(VNTCENVptr env, void *cbdata, int wherefrom, VNTCNT nodeindex, int whichinfo,
                            void *result_p) {
  return mipext_get_node_info(env, cbdata, wherefrom, nodeindex, whichinfo, result_p);
}
int VNTLgetcallbacknodeinfo(VNTCENVptr env, void *cbdata, int wherefrom, VNTCNT nodeindex, int whichinfo,
                            void *result_p) {
  return mipext_get_node_info(env, cbdata, wherefrom, nodeindex, whichinfo, result_p);
}

int VNTgetcallbackseqinfo(VNTCENVptr env, void *cbdata, int wherefrom, VNTCNT seqid, int whichinfo, void *result_p) {
  return mipext_get_seq_info(env, cbdata, wherefrom, seqid, whichinfo, result_p);
}

int VNTgetcallbacksosinfo(VNTCENVptr cenv, void *cbdata, int wherefrom, int sosindex, int member, int whichinfo,
                          void *result_p) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_sosinfo, N_CTX | N_SOLVED, &cb)) return f.ret(st);
  if (!result_p) return f.ret(VNTERR_NULL_POINTER);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  // Set numbers and member columns belong to the space chosen here; a problem without sets gives a
  // null pointer, which counts as zero sets.
  const sosdata *sos = original ? cb->caller->lpdata->sos : cb->sos;
  const int32_t count = sos ? sos->count : 0;
  // Answered before sosindex is checked, so the count can be asked for with any index, even when
  // there are no sets.
  if (whichinfo == VNT_CALLBACK_INFO_SOS_NUM) {
    *static_cast<int *>(result_p) = count;
    return f.ret(0);
  }
  if (sosindex < 0 || sosindex >= count) return f.ret(VNTERR_INDEX_RANGE);
  // beg holds one entry more than there are sets: the members of set s lie at beg[s] up to but
  // excluding beg[s + 1], and member counts from the start of that stretch.
  const int64_t b = sos->beg[sosindex], e = sos->beg[sosindex + 1];
  switch (whichinfo) {
    case VNT_CALLBACK_INFO_SOS_TYPE: *static_cast<char *>(result_p) = sos->types[sosindex]; return f.ret(0);
    case VNT_CALLBACK_INFO_SOS_SIZE: *static_cast<int *>(result_p) = int(e - b); return f.ret(0);
    case VNT_CALLBACK_INFO_SOS_MEMBER_INDEX:
    case VNT_CALLBACK_INFO_SOS_MEMBER_REFVAL:
      if (member < 0 || member >= e - b) return f.ret(VNTERR_INDEX_RANGE);
      if (whichinfo == VNT_CALLBACK_INFO_SOS_MEMBER_INDEX)
        *static_cast<int *>(result_p) = sos->ind[b + member];
      else
        *static_cast<double *>(result_p) = sos->wt[b + member];
      return f.ret(0);
    case VNT_CALLBACK_INFO_SOS_IS_FEASIBLE: {
      if (!cb->nodelp || !prob_has_solution(cb->nodelp)) return f.ret(VNTERR_NO_SOLN);
      std::vector<double> x(size_t(std::max(cb->nodelp->lpdata->ncols, 1)));
      if (cb->nodelp->lpdata->ncols > 0) VNTgetx(env, cb->nodelp, x.data(), 0, cb->nodelp->lpdata->ncols - 1);
      std::vector<int32_t> map;
      if (original)
        if (int st = mipext_cb_column_map(env, cb, map)) return f.ret(st);
      // Nonzero members (beyond EPINT) of the set at the node's values: at
      // most one for type 1, at most two adjacent ones for type 2.
      const double eps = env->mip->EPINT;
      int64_t first = -1, last = -1, nz = 0;
      for (int64_t p = b; p < e; ++p) {
        int32_t c = sos->ind[p];
        if (original) c = map[size_t(c)];
        // A member without a working column has no node value and does not count as nonzero. It
        // still occupies its position p, so adjacency below is judged in the set's full order.
        if (c < 0) continue;
        if (std::fabs(x[size_t(c)]) > eps) {
          if (first < 0) first = p;
          last = p;
          ++nz;
        }
      }
      // For a type 2 set, nonzeros at positions 5 and 6 give last == first + 1 and pass, while 5
      // and 7 fail. With fewer than two nonzeros there is no adjacency to test.
      const bool ok = sos->types[sosindex] == '1' ? nz <= 1 : (nz <= 2 && (nz < 2 || last == first + 1));
      *static_cast<int *>(result_p) = ok ? 1 : 0;
      return f.ret(0);
    }
    default: return f.ret(VNTERR_BAD_ARGUMENT);
  }
}

int VNTgetcallbackindicatorinfo(VNTCENVptr cenv, void *cbdata, int wherefrom, int iindex, int whichinfo,
                                void *result_p) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = frame(f, cenv, cbdata, wherefrom, k_indinfo, N_CTX | N_SOLVED, &cb)) return f.ret(st);
  if (!result_p) return f.ret(VNTERR_NULL_POINTER);
  // The indicators are those of the solved problem in both spaces: iindex and the count refer to
  // it, and just the column numbers are translated.
  const indicatorset *s = cb->solved->lpdata->indicators;
  const int32_t count = s ? s->count : 0;
  if (whichinfo == VNT_CALLBACK_INFO_IC_NUM) {
    *static_cast<int *>(result_p) = count;
    return f.ret(0);
  }
  if (iindex < 0 || iindex >= count) return f.ret(VNTERR_INDEX_RANGE);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return f.ret(st);
  // Translates a working column to the answer space; -1 stands for a column that is absent or has
  // no counterpart in the user's problem.
  auto column = [&](int32_t c, int *out) -> int {
    if (original && c >= 0) {
      std::vector<int32_t> rmap;
      if (int st = mipext_cb_reverse_map(env, cb, rmap)) return st;
      c = c < int32_t(rmap.size()) ? rmap[size_t(c)] : -1;
    }
    *out = c < 0 ? -1 : c;
    return 0;
  };
  switch (whichinfo) {
    case VNT_CALLBACK_INFO_IC_IMPLYING_VAR: return f.ret(column(s->indcol[iindex], static_cast<int *>(result_p)));
    case VNT_CALLBACK_INFO_IC_IMPLIED_VAR: return f.ret(column(s->lincol[iindex], static_cast<int *>(result_p)));
    case VNT_CALLBACK_INFO_IC_SENSE: *static_cast<char *>(result_p) = s->sense[iindex]; return f.ret(0);
    // State -1 gives 1, the complemented form that is active when the indicator is 0; state 1
    // gives 0, and so does state 4.
    case VNT_CALLBACK_INFO_IC_COMPL: *static_cast<int *>(result_p) = s->state[iindex] < 1 ? 1 : 0; return f.ret(0);
    case VNT_CALLBACK_INFO_IC_RHS: *static_cast<double *>(result_p) = s->rhs[iindex]; return f.ret(0);
    case VNT_CALLBACK_INFO_IC_IS_FEASIBLE: {
      int ok = 1;
      // A constraint marked done is reported feasible without looking at the node's values.
      if (s->done && s->done[iindex]) {
        *static_cast<int *>(result_p) = 1;
        return f.ret(0);
      }
      const int32_t z = s->indcol[iindex], y = s->lincol[iindex];
      // Without a node solution, or with either column absent, ok keeps its initial 1.
      if (cb->nodelp && prob_has_solution(cb->nodelp) && z >= 0 && y >= 0) {
        const int32_t nw = cb->nodelp->lpdata->ncols;
        std::vector<double> x(size_t(std::max(nw, 1)));
        if (nw > 0) VNTgetx(env, cb->nodelp, x.data(), 0, nw - 1);
        // The indicator column counts as 0 or 1 within EPINT.
        const double eps = env->mip->EPINT, v = x[size_t(z)];
        const int st = s->state[iindex];
        // State 4 is always active, 5 removed by presolve.
        const bool active = st == 4 || (st == -1 && std::fabs(v) <= eps) || (st == 1 && std::fabs(v - 1) <= eps);
        // The implied part is a single column compared with the right-hand side. With sense 'L', r
        // = 10 and a tolerance of 1e-6, a value of 10.0000005 passes and 10.00001 fails. An
        // inactive indicator imposes nothing and stays feasible.
        if (active) {
          const double yv = x[size_t(y)], r = s->rhs[iindex], ef = env->gen->EPRHS;
          const char sense = s->sense[iindex];
          if (sense == 'L')
            ok = yv <= r + ef;
          else if (sense == 'G')
            ok = yv >= r - ef;
          else if (sense == 'E')
            ok = yv <= r + ef && yv >= r - ef;
        }
      }
      *static_cast<int *>(result_p) = ok;
      return f.ret(0);
    }
    default: return f.ret(VNTERR_BAD_ARGUMENT);
  }
}

}  // extern "C"
