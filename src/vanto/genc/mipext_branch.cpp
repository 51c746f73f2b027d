// The branch callback of the MIP search: the search's prepared children
// shown to the user in flat form, and the children the user makes instead
// with VNTbranchcallbackbranchbds, ...constraints and ...general.
//
// A user's child carries bound changes and branching rows. Rows are crushed
// into the search's columns like callback cuts and become local rows of the
// child (mip/mip_localrows.h), inherited by its subtree; so do bounds on
// continuous columns and on columns that presolve removed (those fold into
// the row's right-hand side).
#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "genc/mipext_branch.h"
#include "genc/mipext_cbframe.h"
#include "genc/mipext_lazy.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_localrows.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "mip/mip_usercb.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// At most this many children per callback call.
constexpr int32_t kMaxUserChildren = 2;

// One entry of a child: column, kind, bound.
using bdentry = std::tuple<int32_t, char, double>;

struct userchild {
  int64_t seqnum = -1;
  double estimate = 0;
  void *handle = nullptr;
  std::vector<bdentry> bounds;    // working columns
  std::vector<miplocalrow> rows;  // branching rows (working columns)
};

// The frame of a running branch callback, held by its callback data
// (mipcbdata::branchframe): the search's children, the node numbers the
// callback's children take and the children made so far.
struct branchframe {
  const mipchild *proposed = nullptr;  // the search's children shown to the callback
  int32_t nproposed = 0;
  std::vector<int64_t> numbers;
  std::vector<userchild> kids;
};

// A bound handed to the callback as int: truncated, clamped to the int range.
int to_int(double v) {
  if (!(v > double(INT_MIN))) return INT_MIN;
  if (!(v < double(INT_MAX))) return INT_MAX;
  return int(v);
}

// The flat form of the proposed children (working columns).
struct flatbranch {
  std::vector<int> nodebeg, ind, bd;
  std::vector<char> lu;
  std::vector<double> est;
  std::vector<std::vector<bdentry>> perchild;
};

void flatten(const mipchild *ch, int32_t nch, double epint, double nodeest, flatbranch &f) {
  for (int32_t k = 0; k < nch; ++k) {
    const mipchild &c = ch[k];
    std::vector<bdentry> e;
    const char kind = char(std::toupper(static_cast<unsigned char>(c.kind)));
    if ((kind == 'D' || kind == 'U') && c.branchcol >= 0) {
      const double fl = std::floor(c.branchval + epint);
      e.emplace_back(c.branchcol, kind == 'D' ? 'U' : 'L', kind == 'D' ? fl : fl + 1);
    }
    if (c.bdchg)
      for (int32_t i = 0; i < c.bdchg->length; ++i)
        e.emplace_back(c.bdchg->cols[i], c.bdchg->kinds[i], double(to_int(c.bdchg->vals[i])));
    f.nodebeg.push_back(int(f.ind.size()));
    f.est.push_back(nodeest);
    for (const auto &[j, l, v] : e) {
      f.ind.push_back(j);
      f.lu.push_back(l);
      f.bd.push_back(to_int(v));
    }
    f.perchild.push_back(e);
  }
}

// The user's children describe the proposed branching exactly.
bool same_branching(const flatbranch &f, const std::vector<userchild> &kids, double nodeest) {
  if (kids.size() != f.perchild.size()) return false;
  for (size_t k = 0; k < kids.size(); ++k) {
    if (!kids[k].rows.empty()) return false;
    if (std::fabs(kids[k].estimate - nodeest) > 1e-10) return false;
    std::vector<bdentry> a = f.perchild[k], b = kids[k].bounds;
    if (a.size() != b.size()) return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return false;
  }
  return true;
}

// A user child's bounds against the node's bounds: entries the node already
// implies go; an entry that contradicts a fixed column makes the child
// infeasible by a crossing bound; binary bounds are rounded into [0, 1]
// (beyond it: infeasible).
void clean(std::vector<bdentry> &bounds, const char *ctype, const std::vector<double> &lb,
           const std::vector<double> &ub) {
  std::vector<bdentry> out;
  for (auto [j, kind, v] : bounds) {
    const double l = lb[size_t(j)], u = ub[size_t(j)];
    const bool lower = kind == 'L' || kind == 'B', upper = kind == 'U' || kind == 'B';
    if (u - l <= 1e-10) {
      const bool consistent = (!lower || v <= u + 1e-10) && (!upper || v >= l - 1e-10);
      if (!consistent) out.emplace_back(j, 'U', l - 1);
      continue;
    }
    if (ctype && ctype[j] == 'B') {
      if (kind == 'B') {
        if (v == 0)
          kind = 'U';
        else if (v == 1)
          kind = 'L';
        else {
          out.emplace_back(j, 'U', -1.0);
          continue;
        }
      }
      if (kind == 'U') {
        if (v < 0)
          out.emplace_back(j, 'U', -1.0);
        else if (v < 1)
          out.emplace_back(j, 'U', 0.0);
      } else {
        if (v > 1)
          out.emplace_back(j, 'U', -1.0);
        else if (v > 0)
          out.emplace_back(j, 'L', 1.0);
      }
      continue;
    }
    if (kind == 'B' && (v < l - 1e-10 || v > u + 1e-10)) {
      out.emplace_back(j, 'U', l - 1);
      continue;
    }
    if (kind == 'U' && v >= u) continue;
    if (kind == 'L' && v <= l) continue;
    out.emplace_back(j, kind, v);
  }
  bounds.swap(out);
}

}  // namespace

int mipext_branch_callback(vntenv *env, vntlp *lp, vntlp *nodelp, mipchild **children, int32_t *cap, int32_t *nch) {
  mipsearchctx *ctx = lp && lp->mip ? lp->mip->searchctx : nullptr;
  if (!ctx || !nodelp) return 0;
  const bool optimal = prob_soln_is_optimal(nodelp);
  auto *fn = reinterpret_cast<VNTX_CALLBACK_BRANCH *>(optimal ? ctx->cb_branch : ctx->cb_branch_nosoln);
  if (!fn) return 0;
  const int wherefrom = optimal ? VNT_CALLBACK_MIP_BRANCH : VNT_CALLBACK_MIP_BRANCH_NOSOLN;
  void *h = env->mip->controlcb[optimal ? PARAM_CB_BRANCH : PARAM_CB_BRANCHNOSOLN].handle;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  bool original = false;
  if (int st = mipext_cb_space(env, &cb, &original)) return st;
  // Branch type and set of the first proposed child.
  const mipchild &c0 = (*children)[0];
  int brtype = VNT_TYPE_VAR, sosidx = -1;
  if ((c0.kind == 'L' || c0.kind == 'R') && c0.branchset >= 0 && lp->lpdata->sos) {
    if (original) return VNTERR_CALLBACK;  // no map of the sets back
    sosidx = c0.branchset;
    brtype = lp->lpdata->sos->types[sosidx] == '1' ? '1' : '2';
  } else if (c0.kind == 'A') {
    brtype = 'A';
  }
  const double nodeest = ctx->node_estimate;
  flatbranch f;
  flatten(*children, *nch, ctx->epint, nodeest, f);
  std::vector<int> shown = f.ind;
  std::vector<int32_t> rmap;
  if (original) {
    if (int st = mipext_cb_reverse_map(env, &cb, rmap)) return st;
    for (int &j : shown) j = rmap[size_t(j)];
  }
  branchframe frame;
  frame.proposed = *children;
  frame.nproposed = *nch;
  for (int32_t k = 0; k < *nch; ++k) frame.numbers.push_back((*children)[k].seqnum);
  while (int32_t(frame.numbers.size()) < kMaxUserChildren) frame.numbers.push_back(mip_next_node_number(ctx));
  cb.branchframe = &frame;
  int action = 0;
  const int bdcnt = int(shown.size());
  if (shown.empty()) shown.push_back(0), f.lu.push_back('L'), f.bd.push_back(0);
  int st = mipext_cb_protocol(env, &cb, [&] {
    return fn(env, &cb, wherefrom, h, brtype, sosidx, *nch, bdcnt, f.est.data(), f.nodebeg.data(), shown.data(),
              f.lu.data(), f.bd.data(), &action);
  });
  cb.branchframe = nullptr;
  // Children the callback made but did not set in place of the search's are
  // deleted at once: the delete-node callback releases their user handles.
  auto drop_kids = [&] {
    for (const userchild &u : frame.kids) mip_report_deleted_node(env, u.seqnum, u.handle);
  };
  if (st || action != 2) drop_kids();
  if (st) return st;
  if (action == 1) return mipext_cb_fail_status(&cb);
  if (action == 0) return 0;
  if (action != 2) return VNTERR_CALLBACK;
  if (same_branching(f, frame.kids, nodeest)) {
    for (int32_t k = 0; k < *nch; ++k) mip_child_set_userhandle(&(*children)[k], frame.kids[size_t(k)].handle);
    return 0;
  }
  const int32_t n = nodelp->lpdata->ncols;
  std::vector<double> lb(size_t(std::max(n, 1))), ub(size_t(std::max(n, 1)));
  if (n > 0 && (VNTgetlb(env, nodelp, lb.data(), 0, n - 1) || VNTgetub(env, nodelp, ub.data(), 0, n - 1))) {
    drop_kids();
    return VNTERR_CALLBACK;
  }
  // The search's children go, and their branching rows with them: the
  // callback's children take their node numbers, and must not inherit
  // rows that only the replaced branching implied.
  mip_localrows_drop_children(lp, *children, *nch);
  const int32_t nk = int32_t(frame.kids.size());
  if (int st2 = mip_children_reserve(children, cap, nk, env_clock(env))) {
    drop_kids();
    return st2;
  }
  for (int32_t k = 0; k < nk; ++k) {
    userchild &u = frame.kids[size_t(k)];
    // Singleton rows on integer columns are bounds of the child.
    mip_child_cuts_to_bounds(lp->lpdata->ctype, &u.rows, &u.bounds);
    clean(u.bounds, lp->lpdata->ctype, lb, ub);
    mipchild &c = (*children)[k];
    mip_child_set(&c, 'X', -1, -1, u.seqnum, 0.0, ctx->node_objval, u.estimate - ctx->node_objval);
    mip_child_set_userhandle(&c, u.handle);
    int s2 = 0;
    if (!c.bdchg && !(c.bdchg = mip_bdchg_new(&s2))) return s2 ? s2 : VNTERR_NO_MEMORY;
    mip_bdchg_clear(c.bdchg);
    for (const auto &[j, kind, v] : u.bounds)
      if (mip_bdchg_add(c.bdchg, j, kind, lp->lpdata->ctype ? lp->lpdata->ctype[j] : 'C', env_clock(env), v))
        return VNTERR_NO_MEMORY;
    for (const miplocalrow &r : u.rows)
      if (int st3 = mip_localrows_add_child(lp, u.seqnum, r)) return st3;
  }
  *nch = nk;
  return 0;
}

namespace {

vntenv *envof(VNTCENVptr cenv) { return const_cast<vntenv *>(static_cast<const vntenv *>(cenv)); }

// Creates one user child of the running branch callback. Everything is
// checked before the child exists: a failing call leaves no child.
int branch_create(VNTCENVptr cenv, void *cbdata, double nodeest, int varcnt, const int *varind, const char *varlu,
                  const int *varbd, int rcnt, int nzcnt, const double *rhs, const char *sense, const int *rmatbeg,
                  const int *rmatind, const double *rmatval, void *userhandle, int *seqnum) {
  if (seqnum) *seqnum = -1;
  auto *cb = mipext_cb_is_live(cbdata) ? static_cast<mipcbdata *>(cbdata) : nullptr;
  if (int st = env_check_handles(cenv, cb ? cb->solved : nullptr)) return st;
  auto *fr = cb ? static_cast<branchframe *>(cb->branchframe) : nullptr;
  if (!cb || !fr || !cb->mip || !cb->mip->searchctx || !cb->nodelp) return VNTERR_NOT_MIP;
  vntenv *env = envof(cenv);
  if (varcnt < 0 || rcnt < 0 || nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (varcnt > 0 && (!varind || !varlu || !varbd)) return VNTERR_NULL_POINTER;
  if (rcnt > 0 && (!rhs || !sense || !rmatbeg || !rmatind || !rmatval)) return VNTERR_NULL_POINTER;
  // The estimate orders the nodes and the rows enter node LPs: NaN is
  // refused whatever the data check says (the senses are checked row by row
  // below).
  if (int st = prob_check_nan(env, 1, &nodeest)) return st;
  if (rcnt > 0) {
    if (int st = prob_check_nan(env, rcnt, rhs)) return st;
    if (int st = prob_check_nan(env, nzcnt, rmatval)) return st;
  }
  if (int32_t(fr->kids.size()) >= kMaxUserChildren) return VNTERR_CALLBACK;
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return st;
  std::vector<int32_t> map;
  if (original)
    if (int st = mipext_cb_column_map(env, cb, map)) return st;
  const int32_t n = original ? cb->caller->lpdata->ncols : cb->solved->lpdata->ncols;
  const char *ctype = cb->solved->lpdata->ctype;
  userchild u;
  u.estimate = nodeest;
  u.handle = userhandle;
  // A working column of the answer-space column j (-1: removed by presolve).
  auto working = [&](int32_t j) { return original ? map[size_t(j)] : j; };
  for (int i = 0; i < varcnt; ++i) {
    if (varind[i] < 0 || varind[i] >= n) return VNTERR_INDEX_RANGE;
    if (varlu[i] != 'L' && varlu[i] != 'U' && varlu[i] != 'B') return VNTERR_BAD_BOUND_SENSE;
  }
  // A row of the child over answer-space columns; a row that cannot be
  // crushed says so once.
  auto add_row = [&](int32_t len, const int32_t *ind, const double *val, char s, double r) {
    miplocalrow row;
    int st = mipext_callback_row(env, cb, len, s, ind, val, r, row.ind, row.val, &row.sense, &row.rhs);
    if (st == VNTERR_PRESLV_CRUSHFORM || st == -VNTERR_PRESLV_CRUSHFORM) {
      msg_print(env->errch, "Failed to crush general branching constraint.\n");
      return st;
    }
    if (st) return st;
    u.rows.push_back(std::move(row));
    return 0;
  };
  for (int i = 0; i < varcnt; ++i) {
    const int32_t w = working(varind[i]);
    if (w >= 0 && ctype && ctype[w] != 'C') {
      u.bounds.emplace_back(w, varlu[i], double(varbd[i]));
      continue;
    }
    // Continuous or removed by presolve: a branching row.
    const int32_t j = varind[i];
    const double one = 1, minus = -1, v = double(varbd[i]);
    int st = 0;
    if (varlu[i] == 'L')
      st = add_row(1, &j, &minus, 'L', -v);
    else if (varlu[i] == 'U')
      st = add_row(1, &j, &one, 'L', v);
    else
      st = add_row(1, &j, &one, 'E', v);
    if (st) return st;
  }
  for (int i = 0; i < rcnt; ++i) {
    const int b = rmatbeg[i], e = i + 1 < rcnt ? rmatbeg[i + 1] : nzcnt;
    if (b < 0 || e < b || e > nzcnt) return VNTERR_BAD_ARGUMENT;
    if (int st = add_row(e - b, rmatind + b, rmatval + b, sense[i], rhs[i])) return st;
  }
  u.seqnum = fr->numbers[fr->kids.size()];
  // A child is made only by a call that succeeds: the caller gives its user
  // handle back on every failure.
  if (seqnum && u.seqnum > INT_MAX) return VNTERR_OVERFLOW;
  fr->kids.push_back(u);
  if (seqnum) *seqnum = int(u.seqnum);
  return 0;
}

// The constraints that define proposed child `which` of the running branch
// callback: its own branching rows, in the answer space. 64-bit counts; a
// short space gives 1207 with *surplus the (negative) shortfall, negated
// (not reported) for a size query with space 0.
int branch_constraints(VNTCENVptr cenv, void *cbdata, int wherefrom, int which, int *cuts, int64_t *nzcnt, double *rhs,
                       char *sense, int64_t *matbeg, int *matind, double *matval, int64_t space, int64_t *surplus) {
  auto *cb = mipext_cb_is_live(cbdata) ? static_cast<mipcbdata *>(cbdata) : nullptr;
  if (int st = env_check_handles(cenv, cb ? cb->solved : nullptr)) return st;
  const auto *fr = cb ? static_cast<const branchframe *>(cb->branchframe) : nullptr;
  if (!cb || !cb->env || !cb->nodelp || !cb->state || !cb->solved) return VNTERR_NOT_MIP;
  if (wherefrom != VNT_CALLBACK_MIP_BRANCH && wherefrom != VNT_CALLBACK_MIP_BRANCH_NOSOLN) return VNTERR_BAD_ARGUMENT;
  if (!fr) return VNTERR_NOT_MIP;
  if (space < 0) return VNTERR_BAD_ARGUMENT;
  if (!surplus) return VNTERR_NULL_POINTER;
  if (space > 0 && (!matbeg || !matind || !matval)) return VNTERR_NULL_POINTER;
  if (which < 0 || which >= fr->nproposed) return VNTERR_BAD_ARGUMENT;
  vntenv *env = envof(cenv);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return st;
  std::vector<miplocalrow> rows = mip_localrows_child_rows(cb->solved, fr->proposed[which].seqnum);
  if (cuts) *cuts = int(rows.size());
  int64_t written = 0, total = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    miplocalrow &r = rows[i];
    double offset = 0.0;
    if (original)
      if (int st = mipext_cb_uncrush_row(env, cb, r.ind, r.val, &offset)) return st;
    if (matbeg) matbeg[i] = written;
    for (size_t k = 0; k < r.ind.size(); ++k, ++total)
      if (total < space) {
        matind[written] = r.ind[k];
        matval[written++] = r.val[k];
      }
    if (sense) sense[i] = r.sense;
    if (rhs) rhs[i] = r.rhs + offset;
  }
  if (nzcnt) *nzcnt = written;
  *surplus = space - total;
  if (*surplus < 0) return space == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
  return 0;
}

}  // namespace

extern "C" {

int VNTgetcallbackbranchconstraints(VNTCENVptr cenv, void *cbdata, int wherefrom, int which, int *cuts, int *nzcnt,
                                    double *rhs, char *sense, int *matbeg, int *matind, double *matval, int space,
                                    int *surplus) {
  api_frame f(envof(cenv));
  return f.ret(f.run([&]() -> int {
    int n = 0;
    int64_t nz = 0, sur = 0;
    // The count first (this also fills the senses and right-hand sides),
    // then the rows into a 64-bit begin array of that length.
    int st = branch_constraints(cenv, cbdata, wherefrom, which, &n, &nz, rhs, sense, nullptr, nullptr, nullptr, 0,
                                surplus ? &sur : nullptr);
    if (st > 0) return st;
    std::vector<int64_t> beg(size_t(std::max(n, 1)));
    if (space > 0 || matbeg) {
      st = branch_constraints(cenv, cbdata, wherefrom, which, &n, &nz, rhs, sense, matbeg ? beg.data() : nullptr,
                              matind, matval, space, &sur);
      if (st > 0) return st;
    }
    if (cuts) *cuts = n;
    if (matbeg)
      for (int i = 0; i < n; ++i) matbeg[i] = int(beg[size_t(i)]);
    int32_t nz32 = 0, sur32 = 0;
    if (util_long_to_int(nz, &nz32) || util_long_to_int(sur, &sur32)) return VNTERR_OVERFLOW;
    if (nzcnt) *nzcnt = nz32;
    *surplus = sur32;
    return st;
  }));
}

int VNTLgetcallbackbranchconstraints(VNTCENVptr cenv, void *cbdata, int wherefrom, int which, int *cuts, VNTLONG *nzcnt,
                                     double *rhs, char *sense, VNTLONG *matbeg, int *matind, double *matval,
                                     VNTLONG space, VNTLONG *surplus) {
  api_frame f(envof(cenv));
  return f.ret(f.run([&] {
    return branch_constraints(cenv, cbdata, wherefrom, which, cuts, nzcnt, rhs, sense, matbeg, matind, matval, space,
                              surplus);
  }));
}

int VNTbranchcallbackbranchgeneral(VNTCENVptr cenv, void *cbdata, int wherefrom, double nodeest, int varcnt,
                                   const int *varind, const char *varlu, const int *varbd, int rcnt, int nzcnt,
                                   const double *rhs, const char *sense, const int *rmatbeg, const int *rmatind,
                                   const double *rmatval, void *userhandle, int *seqnum_p) {
  (void)wherefrom;
  api_frame f(envof(cenv));
  return f.ret(branch_create(cenv, cbdata, nodeest, varcnt, varind, varlu, varbd, rcnt, nzcnt, rhs, sense, rmatbeg,
                             rmatind, rmatval, userhandle, seqnum_p));
}

int VNTbranchcallbackbranchbds(VNTCENVptr cenv, void *cbdata, int wherefrom, double nodeest, int varcnt,
                               const int *varind, const char *varlu, const int *varbd, void *userhandle,
                               int *seqnum_p) {
  return VNTbranchcallbackbranchgeneral(cenv, cbdata, wherefrom, nodeest, varcnt, varind, varlu, varbd, 0, 0, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, userhandle, seqnum_p);
}

int VNTbranchcallbackbranchconstraints(VNTCENVptr cenv, void *cbdata, int wherefrom, double nodeest, int rcnt,
                                       int nzcnt, const double *rhs, const char *sense, const int *rmatbeg,
                                       const int *rmatind, const double *rmatval, void *userhandle, int *seqnum_p) {
  return VNTbranchcallbackbranchgeneral(cenv, cbdata, wherefrom, nodeest, 0, nullptr, nullptr, nullptr, rcnt, nzcnt,
                                        rhs, sense, rmatbeg, rmatind, rmatval, userhandle, seqnum_p);
}

}  // extern "C"
