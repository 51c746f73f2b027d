// The fixed problem of a MIP: a continuous copy of the problem whose
// integer columns are fixed at one integer solution (the incumbent or a
// pool solution), so that an LP optimizer gives duals, reduced costs and a
// basis at that solution. VNTchgprobtype to a fixed type and
// VNTchgprobtypesolnpool build it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "genc/genc_linearize.h"
#include "genc/genc_probtype.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_pool.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Puts the MIP solver state back into the MIP data when the build ends, on
// every path: building the copy must not drop the search's results.
class detached_state {
 public:
  explicit detached_state(vntlp *lp) : lp_(lp) {
    if (lp_->mip) {
      state_ = lp_->mip->state;
      lp_->mip->state = nullptr;
    }
  }
  ~detached_state() {
    if (lp_->mip && state_) {
      if (lp_->mip->state) mip_state_destroy(env_, &lp_->mip->state);
      lp_->mip->state = state_;
    }
  }
  detached_state(const detached_state &) = delete;
  detached_state &operator=(const detached_state &) = delete;
  void set_env(vntenv *env) { env_ = env; }

 private:
  vntlp *lp_;
  mipstate *state_ = nullptr;
  vntenv *env_ = nullptr;
};

// Fixes the non-continuous columns of the problem's own column range at the
// point, and the SOS members at zero; a semi-continuous column that is on
// stays free.
int fix_columns(vntenv *env, const vntlp *lp, vntlp *fx, const std::vector<double> &x, double tol) {
  const lpdata *d = lp->lpdata;
  const int32_t n = std::min(d->ncols, fx->lpdata->ncols);
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<char> mark(size_t(n > 0 ? n : 1), 0);
  for (int32_t j = 0; j < n; ++j) {
    const char t = d->ctype ? d->ctype[j] : 'C';
    if (t == 'C') continue;
    if (t == 'S' && std::fabs(x[size_t(j)]) >= d->lb[j] * (1.0 - tol)) continue;
    ind.push_back(j);
    val.push_back(x[size_t(j)]);
    mark[size_t(j)] = 1;
  }
  if (const sosdata *s = d->sos)
    for (int64_t k = 0; k < s->beg[s->count]; ++k) {
      const int32_t j = s->ind[k];
      if (j < 0 || j >= n || mark[size_t(j)] || !(std::fabs(x[size_t(j)]) < tol)) continue;
      ind.push_back(j);
      val.push_back(x[size_t(j)]);
      mark[size_t(j)] = 1;
    }
  env_charge(env, uint64_t(n) / 2 + 3 * uint64_t(n) + 4);
  if (ind.empty()) return 0;
  std::vector<char> lu(ind.size(), 'B');
  return VNTchgbds(env, fx, int(ind.size()), ind.data(), lu.data(), val.data());
}

// Lazy constraints that are tight or violated at the point become ordinary
// rows of the fixed problem, so that its duals see them.
int add_lazy_rows(vntenv *env, vntlp *lp, vntlp *fx, const std::vector<double> &x) {
  mip_lazy_rows r;
  if (int st = mip_lazy_rows_of(env, lp, &r)) return st;
  if (r.count <= 0) return 0;
  const double *rhs = r.rhs, *val = r.val;
  const char *sense = r.sense;
  const int64_t *beg = r.beg;
  const int *ind = r.ind;
  const double eprhs = env->gen->EPRHS;
  for (int64_t i = 0; i < r.count; ++i) {
    double act = 0;
    const int64_t end = r.end(i);
    for (int64_t k = beg[i]; k < end; ++k) act += val[k] * x[size_t(ind[k])];
    const double v = act - rhs[i];
    const double t = std::max(std::fabs(rhs[i]), 100.0) * eprhs;
    const bool add = sense[i] == 'E' || (sense[i] == 'G' && v < t) || (sense[i] == 'L' && -v < t);
    if (!add) continue;
    char name[256];
    int surplus = 0;
    if (VNTEgetlazyconstraintname(env, lp, name, sizeof name, &surplus, int(i)))
      std::snprintf(name, sizeof name, "l%lld", static_cast<long long>(i + 1));
    char *names[] = {name};
    int rbeg = 0;
    const int cnt = int(end - beg[i]);
    if (int st = VNTaddrows(env, fx, 0, 1, cnt, &rhs[i], &sense[i], &rbeg, ind + beg[i], val + beg[i], nullptr, names))
      return st;
  }
  return prob_complete(env, fx);
}

// The point of the fixed problem: the given vector or the incumbent's.
int fixed_point(vntenv *env, vntlp *lp, const double *given, std::vector<double> *x, double *tol) {
  const int32_t n = lp->lpdata->ncols;
  x->assign(size_t(n > 0 ? n : 1), 0.0);
  *tol = env->mip->EPINT;
  if (given) {
    std::memcpy(x->data(), given, sizeof(double) * size_t(n));
    return 0;
  }
  if (!mip_problem_has_incumbent(lp) || lp->status == 0 || lp->status == -1) return VNTERR_NO_SOLN;
  incumbentstore *s = lp->mip->state->incumbent;
  if (!mip_incumbent_has_x(s)) return VNTERR_NO_INT_X;
  *tol = std::max(s->intslack, 1e-10);
  return mip_incumbent_copy_x(s, x->data(), env_clock(env));
}

// The basis kept with the incumbent, when it is one of the fixed problem
// (n columns, m rows, m of them basic). The search ends by dropping the cut
// rows of the node LP from it; a basis whose dropped cut rows were not all
// basic has more than m basic entries left and is not used. Empty vectors
// otherwise.
void incumbent_basis(vntenv *env, incumbentstore *s, int32_t n, int32_t m, std::vector<int> *cstat,
                     std::vector<int> *rstat) {
  cstat->clear();
  rstat->clear();
  int32_t nc = 0, nr = 0;
  if (mip_incumbent_copy(s, nullptr, nullptr, &nc, nullptr, &nr, nullptr, env_clock(env)) != VNTERR_NEGATIVE_SURPLUS)
    return;
  nc = -nc;
  nr = -nr;
  if (nc != n || nr < m || n <= 0) return;
  std::vector<int32_t> cs(static_cast<size_t>(nc)), rs(static_cast<size_t>(nr > 0 ? nr : 1));
  if (mip_incumbent_copy(s, nullptr, nullptr, &nc, cs.data(), &nr, rs.data(), env_clock(env)) != 0) return;
  if (nc != n || nr < m) return;
  for (int32_t i = m; i < nr; ++i)
    if (rs[size_t(i)] != VNT_BASIC) return;
  const int64_t basic = std::count(cs.begin(), cs.end(), VNT_BASIC) + std::count(rs.begin(), rs.begin() + m, VNT_BASIC);
  if (basic != m) return;
  cstat->assign(cs.begin(), cs.end());
  rstat->assign(rs.begin(), rs.begin() + m);
}

// The column values of pool solution soln (the problem's own pool, also for
// a problem of a fixed type): 3024 without a current pool, 1200 for a bad
// index.
int pool_solution_x(vntenv *env, vntlp *lp, int soln, std::vector<double> *x) {
  if (!pool_is_current(lp)) return VNTERR_NO_SOLNPOOL;
  solnpool *p = lp->pool;
  thr_lock_acquire(&p->lock);
  int st = 0;
  if (p->ncols != lp->lpdata->ncols) st = VNTERR_INDEX_RANGE;
  // A solution number outside the pool is named in the range line.
  else if ((st = util_index_fault(env, "VNTchgprobtypesolnpool", soln, p->count)) == 0)
    x->assign(p->sols[soln], p->sols[soln] + p->ncols);
  thr_lock_release(&p->lock);
  return st;
}

// Fixes the non-continuous columns that the linearisation of the general
// constraints added to the fixed problem (from column n on) at the
// extended point, rounded to the nearest integer.
int fix_added_columns(vntenv *env, vntlp *fx, int32_t n, const double *x) {
  const lpdata *d = fx->lpdata;
  if (!d->ctype) return 0;
  std::vector<int> ind;
  std::vector<double> val;
  for (int32_t j = n; j < d->ncols; ++j)
    if (d->ctype[j] != 'C') ind.push_back(j), val.push_back(std::floor(x[j] + 0.5));
  env_charge(env, uint64_t(d->ncols - n) + 1);
  if (ind.empty()) return 0;
  std::vector<char> lu(ind.size(), 'B');
  return VNTchgbds(env, fx, int(ind.size()), ind.data(), lu.data(), val.data());
}

}  // namespace

int mip_build_fixed_problem(vntenv *env, vntlp *lp, const double *given) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  const int32_t n = lp->lpdata->ncols;
  std::vector<double> x;
  double tol = 0;
  if (int st = fixed_point(env, lp, given, &x, &tol)) return st;
  // At the incumbent, its basis and pricing norms start the fixed LP.
  incumbentstore *store = given ? nullptr : lp->mip->state->incumbent;
  std::vector<int> cstat, rstat;
  if (store) incumbent_basis(env, store, n, lp->lpdata->nrows, &cstat, &rstat);
  int st = 0;
  {
    detached_state guard(lp);
    guard.set_env(env);
    st = mipdata_build_fixed_lp(env, lp);
    // General constraints reach the fixed problem as their linearisation at
    // the point: added binaries fixed, active indicators as rows.
    double *xl = nullptr;
    if (!st && lp->lpdata->gconstrs) {
      xl = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n > 0 ? n : 1)));
      if (!xl) st = VNTERR_NO_MEMORY;
      if (xl) std::memcpy(xl, x.data(), sizeof(double) * size_t(n));
      if (!st) st = genc_linearize_fixed(env, lp, lp->fixedlp, &xl);
      if (!st && lp->fixedlp->lpdata->ncols > n) {
        vntlp *fx = lp->fixedlp;
        std::vector<double> slack(size_t(fx->lpdata->nrows > 0 ? fx->lpdata->nrows : 1));
        st = VNTslackfromx(env, fx, xl, slack.data());
        if (!st) st = VNTcopystart(env, fx, nullptr, nullptr, xl, slack.data(), nullptr, nullptr);
        if (st) st = -st;
        if (!st) st = fix_added_columns(env, fx, n, xl);
      }
    }
    mem_free(&xl);
    if (!st) {
      vntlp *fx = lp->fixedlp;
      if (fx->lpdata->ncols == n && fx->lpdata->nrows == lp->lpdata->nrows) {
        if (!cstat.empty()) {
          st = VNTcopystart(env, fx, cstat.data(), rstat.data(), x.data(), nullptr, nullptr, nullptr);
          if (st) st = -st;
          if (!st) st = mip_incumbent_restore_norms(env, store, fx);
        } else {
          double *slack = mip_row_activities(env, lp, x.data(), &st);
          if (!slack && !st) st = VNTERR_NO_MEMORY;
          if (slack) {
            st = VNTcopystart(env, fx, nullptr, nullptr, x.data(), slack, nullptr, nullptr);
            if (st) st = -st;
            mem_free(&slack);
          }
        }
      }
      if (!st) st = fix_columns(env, lp, fx, x, tol);
      if (!st) st = add_lazy_rows(env, lp, fx, x);
    }
  }
  if (st) {
    prob_free_fixed_lp(env, lp);
    return st;
  }
  const int family = lp->probtype;
  const bool qp = family == VNTPROB_MIQP || family == VNTPROB_FIXEDMIQP;
  if ((st = mip_chgprobtype_at(env, lp->fixedlp, qp ? VNTPROB_QP : VNTPROB_LP, nullptr))) {
    prob_free_fixed_lp(env, lp);
    return st;
  }
  lp->probtype = qp ? VNTPROB_FIXEDMIQP : VNTPROB_FIXEDMILP;
  return 0;
}

extern "C" int VNTchgprobtypesolnpool(VNTCENVptr env, VNTLPptr lp, int soln, int type) {
  api_frame f(env);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
    if (type != VNTPROB_FIXEDMILP && type != VNTPROB_FIXEDMIQP) return VNTERR_BAD_PROB_TYPE;
    // Fixing needs the results of a MIP optimization: without a solver
    // state nothing is read or built.
    if (!lp->mip || !lp->mip->state) return VNTERR_NO_SOLN;
    if (soln == -1) return mip_chgprobtype_at(e, lp, type, nullptr);
    if (int st = prob_complete(e, lp)) return st;
    std::vector<double> x;
    if (int st = pool_solution_x(e, lp, soln, &x)) return st;
    return mip_chgprobtype_at(e, lp, type, x.data());
  });
}
