// The disjunctive (lift-and-project) separator: the branch LPs of the
// candidates on an equality-form copy of the root LP, the cut from their
// two optimal bases after the improvement step (cut_disjimprove.cpp),
// integer rounding of its integer coefficients, and its hand-off to the
// pool.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "cuts/cut_disj.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_select.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_ws.h"
#include "lp/lpopt_binv.h"
#include "mip/mip_branch.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

// Work-matrix entries and cut coefficients of at most this magnitude count as zero.
constexpr double kZero = 1e-10;
// Bounds at or beyond this magnitude count as infinite; slack columns of 'L' and 'G' rows get it
// as their upper bound.
constexpr double kInf = 1e20;
constexpr int32_t kMaxCandidates = 100;
constexpr uint64_t kTickStep = 10000000;

// EPOPT tightened to 1% (not below 1e-9) and FASTMIP 0 for the call; both
// back to the caller's values on every exit.
constexpr int kScopedParams[] = {VNT_PARAM_EPOPT, VNT_PARAM_FASTMIP};

// Owns the separation LP while the candidate loop runs, so that each early return there releases
// it. The environment must outlive the scope because the destructor passes it on.
struct probscope {
  vntenv *env;
  vntlp *lp = nullptr;
  ~probscope() {
    if (lp) prob_free(env, &lp);
  }
};

// The separation LP and the start data, over T = n + (rows not 'E')
// columns: the node LP's columns, then one slack column per 'L' (+1), 'G'
// (-1) and ranged (-1, bounds the range) row in row order.
struct sepdata {
  int32_t n = 0, m = 0, T = 0;
  std::vector<double> obj, lb, ub, rhs, x;
  std::vector<int64_t> cbeg;
  std::vector<int32_t> ccnt, cind;
  std::vector<double> cval;
  std::vector<int64_t> rbeg;  // row-wise copy
  std::vector<int32_t> rind;
  std::vector<double> rval;
  std::vector<int32_t> slackrow;  // per column from n: its row
  std::vector<int> cstat, rstat;  // node basis over the T columns and m rows
  std::vector<char> ctype;        // 'C' for slack columns
};

// Fills s from a solved LP and its basis. Lengths are raised to at least 1 so that the buffers
// exist even with no rows or columns. Codes of failed queries come back negated, which keeps them
// apart from the positive limit and abort codes used by the callers.
int build_sepdata(vntenv *env, vntlp *lp, const char *ctype, sepdata *s) {
  const int32_t n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  s->n = n;
  s->m = m;
  std::vector<char> sense(size_t(std::max(m, 1)));
  std::vector<double> rng(size_t(std::max(m, 1)), 0.0);
  s->rhs.assign(size_t(std::max(m, 1)), 0.0);
  if (m > 0) {
    if (int st = VNTgetsense(env, lp, sense.data(), 0, m - 1)) return -std::abs(st);
    if (int st = VNTgetrhs(env, lp, s->rhs.data(), 0, m - 1)) return -std::abs(st);
    // Range values are asked for only when a ranged row exists, and VNTERR_NO_RNGVAL is accepted:
    // the ranges then stay 0.
    if (std::find(sense.begin(), sense.begin() + m, 'R') != sense.begin() + m)
      if (int st = VNTgetrngval(env, lp, rng.data(), 0, m - 1); st && st != VNTERR_NO_RNGVAL) return -std::abs(st);
  }
  int32_t extra = 0;
  for (int32_t i = 0; i < m; ++i) extra += sense[size_t(i)] != 'E';
  const int32_t T = n + extra;
  s->T = T;
  s->obj.assign(size_t(T), 0.0);
  s->lb.assign(size_t(T), 0.0);
  s->ub.assign(size_t(T), kInf);
  s->x.assign(size_t(T), 0.0);
  s->cbeg.assign(size_t(T) + 1, 0);
  s->ccnt.assign(size_t(T), 0);
  s->ctype.assign(size_t(T), 'C');
  s->slackrow.assign(size_t(extra), -1);
  s->cstat.assign(size_t(T), 0);
  s->rstat.assign(size_t(std::max(m, 1)), 0);
  int nz = 0, surplus = 0;
  std::vector<int> beg(size_t(std::max(n, 1)) + 1, 0);
  if (n > 0) {
    if (int st = VNTgetobj(env, lp, s->obj.data(), 0, n - 1)) return -std::abs(st);
    if (int st = VNTgetlb(env, lp, s->lb.data(), 0, n - 1)) return -std::abs(st);
    if (int st = VNTgetub(env, lp, s->ub.data(), 0, n - 1)) return -std::abs(st);
    // Size query with no space: the status is ignored on purpose and the surplus comes back as
    // minus the room needed. With 12 nonzeros it is -12, so the second call gets space 12.
    VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    const int space = -surplus;
    std::vector<int> ind(size_t(std::max(space, 1)));
    std::vector<double> val(size_t(std::max(space, 1)));
    if (int st = VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), space, &surplus, 0, n - 1))
      return -std::abs(st);
    // The closing entry lets the last column's length come from the same difference as the others.
    beg[size_t(n)] = nz;
    s->cind.assign(size_t(nz) + size_t(extra), 0);
    s->cval.assign(size_t(nz) + size_t(extra), 0.0);
    for (int32_t j = 0; j < n; ++j) {
      s->cbeg[size_t(j)] = beg[size_t(j)];
      s->ccnt[size_t(j)] = beg[size_t(j) + 1] - beg[size_t(j)];
      s->ctype[size_t(j)] = ctype ? ctype[j] : 'C';
    }
    std::copy(ind.begin(), ind.begin() + nz, s->cind.begin());
    std::copy(val.begin(), val.begin() + nz, s->cval.begin());
  } else {
    s->cind.assign(size_t(extra), 0);
    s->cval.assign(size_t(extra), 0.0);
  }
  // The copy is always a minimisation, so a maximising objective is negated here. Objective values
  // and reduced costs read from the copy are therefore in the minimising sense.
  if (VNTgetobjsen(env, lp) < 0)
    for (int32_t j = 0; j < n; ++j) s->obj[size_t(j)] = -s->obj[size_t(j)];
  // Node solution and basis.
  std::vector<double> xs(size_t(std::max(n, 1)));
  int lpstat = 0;
  double objval = 0;
  if (int st = VNTsolution(env, lp, &lpstat, &objval, n > 0 ? xs.data() : nullptr, nullptr, nullptr, nullptr))
    return -std::abs(st);
  std::vector<int> cs(size_t(std::max(n, 1))), rs(size_t(std::max(m, 1)));
  if (int st = VNTgetbase(env, lp, cs.data(), rs.data())) return -std::abs(st);
  std::copy(xs.begin(), xs.begin() + n, s->x.begin());
  std::copy(cs.begin(), cs.begin() + n, s->cstat.begin());
  // Row activities for the slack values.
  std::vector<double> act(size_t(std::max(m, 1)), 0.0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = s->cbeg[size_t(j)]; p < s->cbeg[size_t(j)] + s->ccnt[size_t(j)]; ++p)
      act[size_t(s->cind[size_t(p)])] += s->cval[size_t(p)] * xs[size_t(j)];
  // c is the next slack column and pos its place in the matrix. Slack entries go behind the nz
  // structural ones, so the columns stay contiguous and in order.
  int32_t c = n;
  int64_t pos = nz;
  for (int32_t i = 0; i < m; ++i) {
    const char sn = sense[size_t(i)];
    s->rstat[size_t(i)] = rs[size_t(i)];
    if (sn == 'E') continue;
    // The sign keeps the slack of an 'L' or 'G' row nonnegative: 3x <= 12 becomes 3x + s = 12, and
    // 3x >= 12 becomes 3x - s = 12.
    const double coef = sn == 'L' ? 1.0 : -1.0;
    double l = 0, u = kInf;
    // A ranged row reads ax - s = rhs, so s carries the range with its sign. With rhs 10 and range
    // -4, s lies in [-4, 0] and the row in [6, 10]; with range 4 the row lies in [10, 14].
    if (sn == 'R') {
      l = std::min(0.0, rng[size_t(i)]);
      u = std::max(0.0, rng[size_t(i)]);
    }
    s->lb[size_t(c)] = l;
    s->ub[size_t(c)] = u;
    s->cbeg[size_t(c)] = pos;
    s->ccnt[size_t(c)] = 1;
    s->cind[size_t(pos)] = i;
    s->cval[size_t(pos)] = coef;
    ++pos;
    // Solves activity + coef * s = rhs for s. An 'L' row with rhs 12 and activity 9 gives 3, and a
    // 'G' row with rhs 12 and activity 15 also gives 3.
    const double v = (s->rhs[size_t(i)] - act[size_t(i)]) / coef;
    s->x[size_t(c)] = v;
    // The slack column takes its row's status; nonbasic at the nearer bound.
    if (rs[size_t(i)] == 1)
      s->cstat[size_t(c)] = 1;
    else
      s->cstat[size_t(c)] = u < kInf && std::fabs(v - u) < std::fabs(v - l) ? 2 : 0;
    // The slack column has taken over the row's place in the basis, so the row itself becomes
    // nonbasic. This keeps the number of basic entries unchanged; a row of sense 'E' has no slack
    // column and keeps its own status.
    s->rstat[size_t(i)] = 0;
    s->slackrow[size_t(c - n)] = i;
    ++c;
  }
  s->cbeg[size_t(T)] = pos;
  // Row-wise copy.
  s->rbeg.assign(size_t(m) + 1, 0);
  // Counting sort by row: the counts go one place up, so that the prefix sum turns them into row
  // starts. Columns are then visited in order, which leaves each row's entries in ascending column
  // order.
  for (int64_t p = 0; p < pos; ++p) ++s->rbeg[size_t(s->cind[size_t(p)]) + 1];
  for (int32_t i = 0; i < m; ++i) s->rbeg[size_t(i) + 1] += s->rbeg[size_t(i)];
  s->rind.assign(size_t(pos) + 1, 0);
  s->rval.assign(size_t(pos) + 1, 0.0);
  // A write cursor per row, copied from the starts so that rbeg itself stays intact.
  std::vector<int64_t> fill(s->rbeg.begin(), s->rbeg.end() - 1);
  for (int32_t j = 0; j < T; ++j)
    for (int64_t p = s->cbeg[size_t(j)]; p < s->cbeg[size_t(j)] + s->ccnt[size_t(j)]; ++p) {
      const int32_t i = s->cind[size_t(p)];
      s->rind[size_t(fill[size_t(i)])] = j;
      s->rval[size_t(fill[size_t(i)]++)] = s->cval[size_t(p)];
    }
  env_charge(env, 6 * uint64_t(pos) + 4 * uint64_t(T) + uint64_t(m) + 1);
  return 0;
}

// The problem "disjd" of the separation data: T columns, m rows of sense
// 'E', minimise, no names and no range values.
int make_sep_lp(vntenv *env, const sepdata &s, vntlp **out) {
  int st = 0;
  *out = prob_create_named(env, &st, "disjd");
  if (!*out) return st ? st : VNTERR_NO_MEMORY;
  std::vector<char> esense(size_t(std::max(s.m, 1)), 'E');
  return prob_copy_problem(env, *out, s.T, s.m, 1, s.obj.data(), s.rhs.data(), esense.data(), s.cbeg.data(),
                           s.ccnt.data(), s.cind.data(), s.cval.data(), s.lb.data(), s.ub.data(), nullptr, nullptr,
                           nullptr);
}

// Progress: callbacks at most every 10,000,000 ticks and 0.5 seconds (every
// 10,000,000 ticks where the calls are paced by ticks), the line at most
// every 10 seconds.
struct disjprogress {
  // Paces the callbacks and the progress line. The tick counts are compared first, so the wall
  // clock is read only once enough work has passed. Without a deterministic clock t stays 0, as do
  // the start marks, and neither part fires.
  vntenv *env;
  void *cbdata;
  bool display;
  uint64_t lastticks = 0, lastline_ticks = 0;
  double t0 = 0, lastcall = 0, lastline = 0;
  int step(int64_t p, int64_t L) {
    detclock *c = env_clock(env);
    const uint64_t t = c ? c->count : 0;
    const mipparams *mp = env->mip;
    if (mp && (mp->infocb.func || mp->mipcb.func) && env_progress_reaches_user(env) && t - lastticks > kTickStep) {
      const double now = util_time(env);
      if (env_progress_paced_by_ticks(env) || now - lastcall > 0.5) {
        // Both marks move before the callbacks run, so the time spent inside a callback counts
        // towards the next interval.
        lastticks = t;
        lastcall = now;
        for (const param_cbslot *s : {&mp->mipcb, &mp->infocb}) {
          if (!s->func) continue;
          auto fn = reinterpret_cast<VNTCALLBACKFUNC>(s->func);
          env_lockguard g;
          env_lock(&g, env);
          const int r = fn(env, cbdata, CUT_WHEREFROM_DISJCUT, s->handle);
          env_unlock(&g);
          // The first nonzero answer stops the separator and skips the remaining slot. The code
          // takes no account of an incumbent; cut_disj_exit_status does that at the end.
          if (r) return VNTMIP_ABORT_INFEAS;
        }
      }
    }
    if (display && t - lastline_ticks > kTickStep) {
      const double now = util_time(env);
      if (now - lastline > 10.0) {
        lastline_ticks = t;
        lastline = now;
        msg_print(env->resch, "Elapsed time %7.2f sec. for %3lld of %3lld disjunctive candidates\n", now - t0,
                  static_cast<long long>(p), static_cast<long long>(L));
      }
    }
    return 0;
  }
};

// Scratch of the cut of one candidate: alpha over the T columns, the side
// marks and values of the integer columns for the rounding, and wA.
struct cutbuild {
  // Allocated once and reused by all candidates. alpha and mark are reset for each cut, but g is
  // not: an entry of g is meaningful only where mark is 0 (taken from branch 1) or 1 (taken from
  // branch 2).
  std::vector<double> alpha, g, wa;
  std::vector<int> mark;
};

}  // namespace

// The flag is stored inverted, so a zero in the environment means the improvement step is on.
void cut_disj_set_improve(vntenv *env, bool on) { env->disjimproveoff = on ? 0 : 1; }
void cut_disj_test_fail_work(vntenv *env, bool on) { env->disjfailwork = on ? 1 : 0; }
disjstats cut_disj_last_stats(const vntenv *env) { return env->stats.disj; }

int cut_disj_separation_lp(vntenv *env, vntlp *lp, const char *ctype, vntlp **out) {
  *out = nullptr;
  // A failure at any stage leaves *out null, whether it arrives as a status or as an exception.
  try {
    sepdata s;
    if (int st = build_sepdata(env, lp, ctype, &s)) return st;
    int st = make_sep_lp(env, s, out);
    if (st && *out) prob_free(env, out);
    return st;
  } catch (const std::bad_alloc &) {
    if (*out) prob_free(env, out);
    return VNTERR_NO_MEMORY;
  }
}

// Turns the >= cut into a <= row scaled to largest magnitude 1. For alpha = (2, -4), beta = 2 and
// x = (1, 0.5), the row is (-0.5, 1) with right-hand side -0.5 and violation 0.5. After an early
// false, ind and val may be partly filled while *rhs and *viol are untouched, so the result has to
// be tested first.
bool cut_disj_normalise(int32_t n, const double *alpha, double beta, bool usescutrow, const double *x,
                        std::vector<int32_t> *ind, std::vector<double> *val, double *rhs, double *viol) {
  ind->clear();
  val->clear();
  double amax = 0;
  for (int32_t j = 0; j < n; ++j)
    if (std::fabs(alpha[j]) > kZero) amax = std::max(amax, std::fabs(alpha[j]));
  if (amax < 1e-5) return false;
  const double tol = usescutrow ? 1e-4 : 1e-8;
  // Starts at beta / amax and gathers a * x below, which ends as (beta - alpha x) / amax, the
  // violation of the scaled row.
  double v = beta / amax;
  for (int32_t j = 0; j < n; ++j) {
    if (std::fabs(alpha[j]) <= kZero) continue;
    const double a = -alpha[j] / amax;
    if (std::fabs(a) <= kZero) continue;
    // A small but nonzero value rejects the whole cut, because dropping the term would change the
    // inequality. With alpha = (1, 5e-5) the cut fails when cut rows were used (tolerance 1e-4)
    // and passes otherwise (1e-8).
    if (std::fabs(a) < tol) return false;
    ind->push_back(j);
    val->push_back(a);
    v += a * x[j];
  }
  *rhs = -beta / amax;
  *viol = v;
  return !ind->empty() && v >= 1e-5;
}

int cut_disj_exit_status(int st, bool incumbent) {
  switch (st) {
    case VNT_STAT_ABORT_TIME_LIM: return incumbent ? VNTMIP_TIME_LIM_FEAS : VNTMIP_TIME_LIM_INFEAS;
    case VNT_STAT_ABORT_DETTIME_LIM: return incumbent ? VNTMIP_DETTIME_LIM_FEAS : VNTMIP_DETTIME_LIM_INFEAS;
    case VNTMIP_ABORT_INFEAS: return incumbent ? VNTMIP_ABORT_FEAS : VNTMIP_ABORT_INFEAS;
    default: return st;
  }
}

namespace {

// State of one separator call. The statistics live here rather than in the loop, so they survive
// its early returns and can be published by cut_sep_disj.
struct disjcall {
  const cutsepctx &c;
  vntenv *env;
  mipstate *state;
  cutpool *pool;
  sepdata s;
  disjstats stats;
  bool incumbent = false;
};

// The candidate loop; returns the raw status (mapped by the caller).
int separate(disjcall &dc, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  vntenv *env = dc.env;
  vntlp *nodelp = dc.c.nodelp;
  mipstate *state = dc.state;
  detclock *clock = env_clock(env);
  if (!prob_soln_is_optimal(nodelp) || !prob_has_lp_simplex_status(nodelp)) return 0;
  // The penalties, the basis head and the BTRAN below work from the node's factor. An LP that has
  // none is treated as having nothing to separate, not as an error.
  if (int st = lpopt_need_factor(env, nodelp)) return st == VNTERR_NO_LU_FACTOR ? 0 : st;
  sepdata &s = dc.s;
  const char *ctype = dc.c.ws ? dc.c.ws->ctype : nullptr;
  // ctype is indexed by node column throughout, so its length has to match the column count of
  // this LP.
  if (!ctype || !dc.c.ws || dc.c.ws->n != VNTgetnumcols(env, nodelp)) return 0;
  // Candidates and their rounding penalties.
  const int32_t m = VNTgetnumrows(env, nodelp);
  std::vector<int32_t> rows(size_t(std::max(m, 1)));
  std::vector<double> frac(size_t(std::max(m, 1))), down(size_t(std::max(m, 1))), up(size_t(std::max(m, 1)));
  int32_t count = 0;
  const double epint = param_get_dblval(env, VNT_PARAM_EPINT);
  if (cut_frac_candidates(env, nodelp, ctype, epint, rows.data(), frac.data(), &count) != 0 || count == 0) return 0;
  // Brings the node value into the minimising sense, so that the gap is cutoff minus node value:
  // cutoff 105 and node 100 give G = 5. Without an incumbent G stays at 1e37, which an ordinary
  // penalty does not reach.
  const double sgn = nodelp->lpdata->objsen < 0 ? -1.0 : 1.0;
  const double znode = sgn * nodelp->soln->objval;
  double G = 1e37;
  if (dc.incumbent) G = std::min(1e37, mip_cutoff(state->incumbent) - znode);
  // Nothing can be cut off or proved once the node reaches the cutoff.
  if (!(G > 0)) return 0;
  mipbr_estimate_rounding_penalties(env, nodelp, count, rows.data(), frac.data(), down.data(), epint, up.data());
  // head[r] is the column basic in row r and xb[r] its value. Candidates are rows, so the column
  // to branch on is found through this array.
  std::vector<int> head(size_t(std::max(m, 1)));
  std::vector<double> xb(size_t(std::max(m, 1)));
  if (int st = lpopt_get_basis_head(env, nodelp, head.data(), xb.data())) return st;
  std::vector<double> score(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const double d = down[size_t(i)], u = up[size_t(i)];
    // The weaker side dominates and the stronger one mainly separates near ties: penalties (2, 5)
    // score 205, while (0, 50) score only 50.
    score[size_t(i)] = 100.0 * std::min(d, u) + std::max(d, u);
  }
  if (int st = build_sepdata(env, nodelp, ctype, &s)) return st;
  // Generation: one above the largest among the cut rows of the node LP.
  int32_t gen = 1;
  if (dc.pool)
    for (int32_t i = state->nrows; i < m; ++i)
      gen = std::max(gen, cut_pool_merged_generation(dc.pool, i - state->nrows) + 1);
  const int32_t T = s.T, n = s.n;
  int st = 0;
  // Declared before the LP is created, so that a copy which fails halfway is released too.
  probscope sep{env};
  if ((st = make_sep_lp(env, s, &sep.lp))) return st;
  std::vector<int32_t> allidx(size_t(std::max(T, 1)));
  for (int32_t j = 0; j < T; ++j) allidx[size_t(j)] = j;
  // curobj mirrors the objective loaded in the separation LP, so that an unchanged objective is
  // not sent again.
  std::vector<double> curobj = s.obj, newobj(size_t(std::max(T, 1)));
  std::vector<double> d1(static_cast<size_t>(T)), d2(static_cast<size_t>(T)), w(size_t(std::max(m, 1))),
      a(size_t(std::max(T, 1)));
  std::vector<int> S1(static_cast<size_t>(T)), S2(static_cast<size_t>(T)), rdummy(size_t(std::max(m, 1)));
  double *glb = state->globallb, *gub = state->globalub;
  disjprogress prog{env, nodelp, param_get_intval(env, VNT_PARAM_MIPDISPLAY) > 0};
  prog.t0 = prog.lastcall = prog.lastline = util_time(env);
  prog.lastticks = prog.lastline_ticks = clock ? clock->count : 0;
  // The limit applies to p, the candidates already taken; the search for the best score still
  // covers all count entries.
  const int32_t L = std::min(count, kMaxCandidates);
  bool warned = false;
  cutbuild cb;
  cb.alpha.assign(size_t(T), 0.0);
  cb.g.assign(size_t(n) + 1, 0.0);
  cb.mark.assign(size_t(n) + 1, -1);
  cb.wa.assign(size_t(T), 0.0);
  // Each path that goes on to another candidate advances p once. Both caps are tested between
  // candidates only, so the last cut may carry *addednz beyond nzcap.
  for (int32_t p = 0; p < L && *added < cap && *addednz < nzcap;) {
    {
      const int ab = env_check_abort(env);
      // Codes 11 and 25 leave unmapped because cut_disj_exit_status picks their final value by
      // incumbent; other abort codes are mapped here.
      if (ab) return ab == 11 || ab == 25 ? ab : env_abort_to_mip_status(ab);
    }
    if (int pst = prog.step(p, L)) return pst;
    int32_t best = -1;
    for (int32_t i = 0; i < count; ++i)
      if (score[size_t(i)] > -1 && (best < 0 || score[size_t(i)] > score[size_t(best)])) best = i;
    if (best < 0) break;
    // Far below the -1 threshold of the scan, so this candidate cannot be picked again and the
    // loop ends when none is left.
    score[size_t(best)] = -1e75;
    const int32_t r = rows[size_t(best)];
    const int32_t k = head[size_t(r)];
    // The basic variable of the row is not a structural column, so there is no integer column to
    // branch on.
    if (k < 0 || k >= n) {
      ++p;
      continue;
    }
    const double xk = xb[size_t(r)];
    const double fl = std::floor(xk), ce = std::ceil(xk);
    const double lbk = s.lb[size_t(k)], ubk = s.ub[size_t(k)];
    ++dc.stats.candidates;
    // A side outside the column's bounds, or an integral value, leaves no two-sided disjunction.
    // With bounds [0, 3] and value 3.001 the ceiling 4 is out of range and the candidate is passed
    // over.
    if (fl < lbk || ubk < ce || fl == ce) {
      ++p;
      continue;
    }
    // Penalty test.
    {
      bool fixed = false;
      // Rounding up costs at least the whole gap, so no better solution has x_k >= ce. With G = 5,
      // value 3.4 and an up penalty of 6, the global upper bound becomes 3. If both sides reach G
      // the bounds cross (lower 4, upper 3), which still counts as one fixing. Only the global
      // bounds change: s and the separation LP keep theirs.
      if (up[size_t(best)] >= G) {
        gub[k] = std::min(gub[k], fl);
        fixed = true;
      }
      if (down[size_t(best)] >= G) {
        glb[k] = std::max(glb[k], ce);
        fixed = true;
      }
      if (fixed) {
        ++*added;
        ++dc.stats.fixings;
        ++p;
        continue;
      }
    }
    // Objective of both branch LPs.
    const bool original = p == 0 || ((p == 1 || p == 2) && ctype[k] != 'B');
    if (original) {
      std::copy(s.obj.begin(), s.obj.end(), newobj.begin());
    } else {
      std::fill(w.begin(), w.end(), 0.0);
      // BTRAN turns this unit vector into row r of the basis inverse. Multiplying it by the matrix
      // then gives the tableau row of x_k over all T columns, slacks included.
      w[size_t(r)] = 1.0;
      if (int bst = VNTbtran(env, nodelp, w.data())) return -std::abs(bst);
      std::fill(a.begin(), a.end(), 0.0);
      for (int32_t i = 0; i < m; ++i) {
        if (std::fabs(w[size_t(i)]) <= kZero) continue;
        for (int64_t q = s.rbeg[size_t(i)]; q < s.rbeg[size_t(i) + 1]; ++q)
          a[size_t(s.rind[size_t(q)])] += w[size_t(i)] * s.rval[size_t(q)];
      }
      double pd = down[size_t(best)], pu = up[size_t(best)];
      // With both penalties negligible, the distances to the two integers decide instead: a value
      // of 3.4 gives 0.4 down and 0.6 up.
      if (pd < 1e-5 && pu < 1e-5) {
        pd = xk - fl;
        pu = ce - xk;
      }
      const bool movedown = pd > pu;
      // Selects the nonbasic columns whose move off their bound pushes x_k in the chosen
      // direction. Since x_k falls by aj per unit of x_j, a column at lower with aj = 0.5 belongs
      // to the downward set.
      for (int32_t j = 0; j < T; ++j) {
        const int cs = s.cstat[size_t(j)];
        const double aj = a[size_t(j)];
        bool sel = false;
        if (movedown)
          sel = (cs == 0 && aj >= kZero) || (cs == 2 && aj <= -kZero);
        else
          sel = (cs == 0 && aj <= -kZero) || (cs == 2 && aj >= kZero);
        // The cost is 1 at lower and -1 at upper, so leaving the bound is penalised. Basic columns
        // cost 0, hence the reduced costs equal these costs and the node basis is dual feasible
        // for the dual simplex start.
        newobj[size_t(j)] = !sel ? 0.0 : cs == 0 ? 1.0 : -1.0;
      }
      env_charge(env, 3 * uint64_t(s.rbeg[size_t(m)]) + 2 * uint64_t(T) + 1);
    }
    if (newobj != curobj) {
      if ((st = prob_chgobj(env, sep.lp, T, allidx.data(), newobj.data()))) return st;
      curobj = newobj;
    }
    // One branch: bounds [lo, hi] on k from the node basis; status, value,
    // reduced costs and statuses.
    auto branch = [&](double lo, double hi, int *lpstat, double *z, std::vector<double> &d,
                      std::vector<int> &S) -> int {
      const int32_t idx[2] = {k, k};
      const char lu[2] = {'L', 'U'};
      // orig holds the node's bounds of k, which have to be back in place before the other branch
      // or the next candidate uses the LP.
      const double bd[2] = {lo, hi}, orig[2] = {lbk, ubk};
      if (int cst = prob_chgbds(env, sep.lp, 2, idx, lu, bd)) return cst;
      // Both branches start from the node basis, not from wherever the previous solve ended.
      int rst = VNTcopybase(env, sep.lp, s.cstat.data(), s.rstat.data());
      if (rst) rst = -std::abs(rst);
      if (!rst) rst = env_check_abort(env);
      if (!rst) {
        ++dc.stats.branchsolves;
        // The return value is not used; the outcome is judged by whether a solution can be read
        // afterwards.
        VNTdualopt(env, sep.lp);
        if (int sst = VNTsolution(env, sep.lp, lpstat, z, nullptr, nullptr, nullptr, d.data())) {
          // No solution (the solve stopped early): the branch is unknown.
          if (!prob_has_solution(sep.lp))
            *lpstat = 0;
          else
            rst = -std::abs(sst);
        }
        if (!rst && *lpstat == VNT_STAT_OPTIMAL)
          if (int gst = VNTgetbase(env, sep.lp, S.data(), rdummy.data())) rst = -std::abs(gst);
      }
      // Runs on failed solves too. An earlier error takes precedence over one from the restore.
      if (int cst = prob_chgbds(env, sep.lp, 2, idx, lu, orig)) return rst ? rst : cst;
      return rst;
    };
    int lpstat = 0;
    double z1 = 0, z2 = 0;
    // The box has unit width: for 3.4 it is [2, 3]. That is enough to prove the whole side empty,
    // because the feasible set is convex and contains the node point: a feasible point with x_k
    // below 2 would imply one at x_k = 3.
    if ((st = branch(fl - 1, fl, &lpstat, &z1, d1, S1))) return st;
    if (lpstat == VNT_STAT_INFEASIBLE || lpstat == VNT_STAT_INForUNBD) {
      glb[k] = std::max(glb[k], ce);
      ++*added;
      ++dc.stats.fixings;
      ++p;
      continue;
    }
    // An undecided branch ends the separator without an error; earlier cuts and fixings remain.
    if (lpstat != VNT_STAT_OPTIMAL) return 0;
    // The cut needs x_k nonbasic at the branching bound, at upper here and at lower in the up
    // branch. Otherwise the candidate yields nothing.
    if (S1[size_t(k)] != 2) {
      ++p;
      continue;
    }
    // Solved second on purpose: the improvement step expects the separation LP to hold the basis
    // and factor of the up branch.
    if ((st = branch(ce, ce + 1, &lpstat, &z2, d2, S2))) return st;
    if (lpstat == VNT_STAT_INFEASIBLE || lpstat == VNT_STAT_INForUNBD) {
      gub[k] = std::min(gub[k], fl);
      ++*added;
      ++dc.stats.fixings;
      ++p;
      continue;
    }
    if (lpstat != VNT_STAT_OPTIMAL) return 0;
    if (S2[size_t(k)] != 0) {
      ++p;
      continue;
    }
    // Advanced before the improvement step, so that the many continues below need not do it.
    ++p;
    // The improvement step.
    S1[size_t(k)] = 0;
    disjimprovein in;
    in.env = env;
    in.sep = sep.lp;
    in.T = T;
    in.m = m;
    in.cbeg = s.cbeg.data();
    in.ccnt = s.ccnt.data();
    in.cind = s.cind.data();
    in.cval = s.cval.data();
    in.lb = s.lb.data();
    in.ub = s.ub.data();
    in.x = s.x.data();
    in.S1 = S1.data();
    in.S2 = S2.data();
    in.d1 = d1.data();
    in.d2 = d2.data();
    in.z1 = z1;
    in.z2 = z2;
    in.k = k;
    in.fl = fl;
    in.improve = dc.env->disjimproveoff == 0;
    disjimproveout out;
    int ist = 0;
    const int outcome = cut_disj_improve(in, &out, &ist);
    dc.stats.improve_its += out.iterations;
    dc.stats.improve_moves += out.moves;
    // The margins, 1e-9 relative and 1e-15 absolute, keep rounding noise from counting as a change
    // of depth.
    if (out.depth1 > out.depth0 * (1 + 1e-9) + 1e-15) ++dc.stats.deeper;
    if (out.depth1 < out.depth0 * (1 - 1e-9) - 1e-15) ++dc.stats.shallower;
    // Not fatal: the candidate is dropped and the loop goes on. The message appears at most once
    // per call.
    if (outcome == DISJ_IMPROVE_NOMEM) {
      if (!warned && param_get_intval(env, VNT_PARAM_MIPDISPLAY) > 0) {
        msg_print(env->warnch, "Warning: memory low for generating disjunctive cuts.\n");
        ++dc.stats.warnings;
      }
      warned = true;
      continue;
    }
    if (outcome == DISJ_IMPROVE_SKIP) {
      ++dc.stats.skipped;
      continue;
    }
    if (outcome == DISJ_IMPROVE_END) return ist;
    // Coefficients in the T columns with the side marks of the
    // integer columns.
    const double mu1 = out.V1[size_t(out.D1)], mu2 = out.V2[size_t(out.D2)];
    std::fill(cb.mark.begin(), cb.mark.end(), -1);
    std::fill(cb.alpha.begin(), cb.alpha.end(), 0.0);
    for (int32_t i = 0; i < out.D1; ++i) {
      const int32_t j = out.L1[size_t(i)];
      if (j < n && ctype[j] != 'C') {
        cb.mark[size_t(j)] = 0;
        cb.g[size_t(j)] = out.V1[size_t(i)];
      }
    }
    // Branch 1 takes precedence: a column already marked from L1 keeps that side and value.
    for (int32_t i = 0; i < out.D2; ++i) {
      const int32_t j = out.L2[size_t(i)];
      if (j < n && ctype[j] != 'C' && cb.mark[size_t(j)] == -1) {
        cb.mark[size_t(j)] = 1;
        cb.g[size_t(j)] = out.V2[size_t(i)];
      }
    }
    for (int32_t i = 0; i <= out.D1; ++i)
      if (std::fabs(out.V1[size_t(i)]) > kZero) cb.alpha[size_t(out.L1[size_t(i)])] = out.V1[size_t(i)];
    // wA over all columns: the branch-2 form of the inequality is
    // (alpha - wA) x + w b.
    for (int32_t j = 0; j < T; ++j) {
      double v = 0;
      for (int64_t q = s.cbeg[size_t(j)]; q < s.cbeg[size_t(j)] + s.ccnt[size_t(j)]; ++q)
        v += s.cval[size_t(q)] * out.w[size_t(s.cind[size_t(q)])];
      cb.wa[size_t(j)] = v;
    }
    env_charge(env, 2 * uint64_t(s.cbeg[size_t(T)]) + uint64_t(T) + 1);
    bool numerr = false;
    // Columns with the same nonbasic status in both bases need valid signs in both forms, alpha
    // and alpha - wA. At lower both must be nonnegative: from alpha = 0, wA = 3 gives 3 and 0, and
    // wA = -3 gives 0 and 3. At upper the signs are reversed.
    for (int32_t j = 0; j < T && !numerr; ++j) {
      if (S1[size_t(j)] != S2[size_t(j)] || S1[size_t(j)] == 1) continue;
      const double sv = cb.wa[size_t(j)];
      const int stj = S1[size_t(j)];
      if (stj == 0 && sv > kZero) cb.alpha[size_t(j)] = sv;
      if (stj == 2 && sv < -kZero) cb.alpha[size_t(j)] = sv;
      // A free column has no bound to absorb a coefficient, so both forms would have to be zero; a
      // nonzero wA rules that out and ends the separator.
      if (stj == 3 && std::fabs(sv) > kZero) numerr = true;
      if (j < n && ctype[j] != 'C' && std::fabs(sv) > kZero && (stj == 0 || stj == 2)) {
        const bool side0 = stj == 0 ? sv > kZero : sv < -kZero;
        cb.mark[size_t(j)] = side0 ? 0 : 1;
        cb.g[size_t(j)] = side0 ? sv : -sv;
      }
    }
    if (numerr) return 0;
    // Right-hand side from the branch-1 bounds, and a check of it over
    // both branches: on branch 1 alpha x is at least its minimum over the
    // box with x_k <= fl; on branch 2, (alpha - wA) x + w b over the box
    // with x_k >= ce. A right-hand side above either minimum is lowered.
    double beta = cb.alpha[size_t(k)] * fl;
    for (int32_t j = 0; j < T; ++j) {
      if (j == k) continue;
      if (S1[size_t(j)] == 0)
        beta += cb.alpha[size_t(j)] * s.lb[size_t(j)];
      else if (S1[size_t(j)] == 2)
        beta += cb.alpha[size_t(j)] * s.ub[size_t(j)];
    }
    {
      // Smallest value of coef * t over [lo, hi]: coefficient 2 on [1, 5] gives 2, and -2 gives
      // -10. At an infinite bound a coefficient up to 1e-9 is ignored, while a larger one reports
      // that no finite minimum exists.
      auto boxmin = [&](double coef, double lo, double hi, bool *unb) {
        if (std::fabs(coef) <= 1e-12) return 0.0;
        const double b = coef > 0 ? lo : hi;
        if (std::fabs(b) >= kInf) {
          if (std::fabs(coef) > 1e-9) *unb = true;
          return 0.0;
        }
        return coef * b;
      };
      bool unb = false;
      double m1 = 0, m2 = 0;
      // On the equality rows wAx equals wb, so alpha x can be rewritten as (alpha - wA) x + wb.
      // This is the constant part of that form.
      for (int32_t i = 0; i < m; ++i) m2 += out.w[size_t(i)] * s.rhs[size_t(i)];
      for (int32_t j = 0; j < T && !unb; ++j) {
        double lo = s.lb[size_t(j)], hi = s.ub[size_t(j)];
        if (j == k) {
          m1 += boxmin(cb.alpha[size_t(j)], lo, fl, &unb);
          m2 += boxmin(cb.alpha[size_t(j)] - cb.wa[size_t(j)], ce, hi, &unb);
        } else {
          m1 += boxmin(cb.alpha[size_t(j)], lo, hi, &unb);
          m2 += boxmin(cb.alpha[size_t(j)] - cb.wa[size_t(j)], lo, hi, &unb);
        }
      }
      if (unb) continue;
      const double lim = std::min(m1, m2);
      if (beta > lim) {
        // Only a visible difference is counted, but beta drops to the limit in any case.
        if (beta - lim > 1e-9 * (1.0 + std::fabs(beta))) ++dc.stats.lowered;
        beta = lim;
      }
    }
    // Rows from index state->nrows on are cut rows. This has to be found out before the
    // elimination below clears the slack coefficients.
    bool usescutrow = false;
    for (int32_t j = n; j < T && !usescutrow; ++j)
      usescutrow = cb.alpha[size_t(j)] != 0 && s.slackrow[size_t(j - n)] >= state->nrows;
    // Slack columns eliminated through their rows.
    for (int32_t j = n; j < T; ++j) {
      const int32_t i = s.cind[size_t(s.cbeg[size_t(j)])];
      const double v = s.cval[size_t(s.cbeg[size_t(j)])];
      const double h = -cb.alpha[size_t(j)] * v;
      if (h == 0) continue;
      for (int64_t q = s.rbeg[size_t(i)]; q < s.rbeg[size_t(i) + 1]; ++q)
        cb.alpha[size_t(s.rind[size_t(q)])] += h * s.rval[size_t(q)];
      cb.alpha[size_t(j)] = 0;
      beta += h * s.rhs[size_t(i)];
    }
    // Integer rounding of the integer columns' coefficients.
    if (std::fabs(mu1 - mu2) > 1e-5) {
      for (int32_t j = 0; j < n; ++j) {
        const int mk = cb.mark[size_t(j)];
        if (mk < 0) continue;
        const double gj = cb.g[size_t(j)];
        double t = 0, b = 0;
        if (mk == 0) {
          // q is the whole number of multiplier differences in gj, and t the better of the two
          // neighbouring shifts. With mu1 = -0.5, mu2 = 0.5, gj = 0.7 and the column at lower, q
          // is -1 and t = max(0, 0.2), so the coefficient drops by 0.2.
          const double q = std::floor(gj / (mu1 - mu2));
          if (S1[size_t(j)] != 0) {
            t = std::min(-mu2 * q, gj - (q + 1) * mu1);
            b = s.ub[size_t(j)];
          } else {
            t = std::max((-1 - q) * mu2, gj - q * mu1);
            b = s.lb[size_t(j)];
          }
        } else {
          // Same rounding with the roles of the branches exchanged, so S2 decides the bound.
          const double q = std::floor(gj / (mu2 - mu1));
          if (S2[size_t(j)] != 0) {
            t = std::min(gj - mu2 * q, (-1 - q) * mu1);
            b = s.ub[size_t(j)];
          } else {
            t = std::max(-mu1 * q, gj - (q + 1) * mu2);
            b = s.lb[size_t(j)];
          }
        }
        // The right-hand side moves by b * t, so a column without a finite bound keeps its
        // coefficient.
        if (!std::isfinite(t) || std::fabs(b) >= kInf) continue;
        // Both updates belong together: they subtract t * (x_j - b) from the cut, a term that
        // vanishes when x_j sits at the bound b.
        cb.alpha[size_t(j)] -= t;
        beta -= b * t;
      }
    }
    env_charge(env, 4 * uint64_t(T) + 2 * uint64_t(s.rbeg[size_t(m)]) + 1);
    // Normalise and test.
    std::vector<int32_t> ind;
    std::vector<double> val;
    double rhs = 0, viol = 0;
    // Only the n structural coefficients are passed, which is complete because the slack ones are
    // zero by now.
    if (!cut_disj_normalise(n, cb.alpha.data(), beta, usescutrow, s.x.data(), &ind, &val, &rhs, &viol)) continue;
    int notstored = 0;
    if ((st = cut_pool_add(dc.pool, dc.c.thread, 7, gen, int32_t(ind.size()), 'L', rhs, ind.data(), val.data(),
                           &notstored, nullptr, clock)))
      return st;
    // The pool can decline a cut without reporting an error; only stored cuts count towards the
    // caps.
    if (!notstored) {
      ++*added;
      *addednz += int64_t(ind.size());
      ++dc.stats.cuts;
    }
  }
  return 0;
}

}  // namespace

// Checks that the call applies, sets the scoped parameters, runs the candidate loop and publishes
// its statistics. An inapplicable call returns 0 with both counters at zero and leaves the
// previous statistics in place.
int cut_sep_disj(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  // Root only: the cut's right-hand side and the fixings come from the
  // root LP under the global bounds.
  if (!c.root || !c.state || !c.pool || !c.nodelp || cap < 1 || nzcap < 1) return 0;
  if (!c.state->globallb || !c.state->globalub) return 0;
  if (prob_is_qp(c.nodelp) || prob_is_qcp(c.nodelp)) return 0;
  disjcall dc{c, c.env, c.state, c.pool, {}, {}};
  // Read once, so that the gap test and the final status mapping agree on whether an incumbent
  // exists.
  dc.incumbent = c.state->incumbent && mip_incumbent_exists(c.state->incumbent);
  int st = 0;
  {
    // The inner block ends the guard's life before the status is mapped, and the exception is
    // caught inside it, so the caller's parameters come back on that path too.
    param_restore_guard guard(c.env, kScopedParams);
    if (!guard.saved) return 0;
    param_set_int(c.env, VNT_PARAM_FASTMIP, 0);
    // For example 1e-6 becomes 1e-8, 1e-8 becomes 1e-9, and a value already at or below 1e-9 is
    // left alone.
    if (const double epopt = guard.dbl(VNT_PARAM_EPOPT); epopt > 1e-9)
      param_set_double(c.env, VNT_PARAM_EPOPT, std::max(0.01 * epopt, 1e-9));
    // Reads back the values in force during the loop, so that the statistics show what was really
    // used.
    param_get_double(c.env, VNT_PARAM_EPOPT, &dc.stats.epopt);
    param_get_int(c.env, VNT_PARAM_FASTMIP, &dc.stats.fastmip);
    try {
      st = separate(dc, cap, nzcap, added, addednz);
    } catch (const std::bad_alloc &) {
      // Cuts and fixings made before memory ran out remain valid and stay in *added and *addednz.
      st = VNTERR_NO_MEMORY;
    }
  }
  dc.stats.status = cut_disj_exit_status(st, dc.incumbent);
  c.env->stats.disj = dc.stats;
  return dc.stats.status;
}
