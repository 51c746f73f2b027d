// Hydraulic lifting: inequality rows whose integer columns span a box of
// fewer than 1e10 points are strengthened by small one-row MIPs that
// maximise the row's activity over the box of its columns (they minimise
// the slack of t a x + s = t b). The right-hand side falls to the largest
// activity; a binary's coefficient is raised by the slack that remains
// whenever it is 1, and lowered with the right-hand side by the slack that
// remains whenever it is 0.
//
// The sub-MIPs run on a child environment with zero gap tolerances, and
// only a proven optimum is used, through its best bound: a slack taken
// from an incumbent within a gap could exceed the true minimum and cut off
// feasible points.
#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_submip.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "vanto/vanto.h"

namespace {

constexpr double BOX_LIMIT = 1e10;

struct lifting {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  vntenv *child = nullptr;
  vntlp *sub = nullptr;
  int64_t changes = 0;
  uint64_t work = 1;

  // The least slack of the sub-problem, or -1e75 when it is not proven.
  int solve(double *slack) {
    *slack = -1e75;
    if (int st = VNTmipopt(child, sub)) return st;
    if (VNTgetstat(child, sub) != VNTMIP_OPTIMAL) return 0;
    double bound = 0;
    if (VNTgetbestobjval(child, sub, &bound) == 0) *slack = bound;
    return 0;
  }
  int row(int32_t i);
};

int lifting::row(int32_t i) {
  const double t = ps->sense[i] == 'G' ? -1.0 : 1.0;
  double o = 1;
  work += 1;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i] && o < BOX_LIMIT; ++p) {
    const int32_t j = ps->col_ind[p];
    work += 4;
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0 || mippre_is_continuous(ps->ctype, j)) continue;
    o *= ps->ub[j] - ps->lb[j] + 1;
  }
  if (!(o > 1 && o < BOX_LIMIT)) return 0;
  // The sub-problem: t a x + s = t b, minimise s.
  int st = 0;
  sub = VNTcreateprob(child, &st, "");
  if (!sub) return st ? st : VNTERR_NO_MEMORY;
  const double tb = t * ps->rhs[i];
  const char E = 'E';
  if ((st = VNTnewrows(child, sub, 1, &tb, &E, nullptr, nullptr)) != 0) return st;
  std::vector<int64_t> pos;
  std::vector<double> obj, lb, ub, val;
  std::vector<int> beg, ind;
  std::string types;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    pos.push_back(p);
    beg.push_back(int(ind.size()));
    ind.push_back(0);
    val.push_back(t * ps->row_val[p]);
    obj.push_back(0);
    lb.push_back(ps->lb[j]);
    ub.push_back(ps->ub[j]);
    const char c = ps->ctype ? ps->ctype[j] : 'C';
    types.push_back(c == 'c' ? 'C' : c == 'b' ? 'B' : c == 'i' ? 'I' : c);
  }
  work += 4 * pos.size() + 1;
  beg.push_back(int(ind.size()));
  ind.push_back(0);
  val.push_back(1);
  obj.push_back(1);
  lb.push_back(0);
  ub.push_back(1e20);
  types.push_back('C');
  const int ncols = int(obj.size());
  if ((st = VNTaddcols(child, sub, ncols, int(ind.size()), obj.data(), beg.data(), ind.data(), val.data(), lb.data(),
                       ub.data(), nullptr)) != 0)
    return st;
  if ((st = VNTcopyctype(child, sub, types.c_str())) != 0) return st;
  double F;
  if ((st = solve(&F)) != 0) return st;
  bool changed = false;
  double beta = tb;
  if (F > 0.001 * std::max(std::fabs(tb), 1.0)) {
    beta = tb - F;
    const int zero = 0;
    if ((st = VNTchgrhs(child, sub, 1, &zero, &beta)) != 0) return st;
    ++changes;
    changed = true;
  }
  for (int k = 0; k + 1 < ncols; ++k) {
    const int64_t p = pos[size_t(k)];
    const int32_t j = ps->col_ind[p];
    if (types[size_t(k)] != 'B') continue;
    const double c = t * ps->row_val[p];
    auto set_coef = [&](double nv) -> int {
      if (std::fabs(nv) < 1e-10) nv = 0.0;
      const int zero = 0;
      if (int s = VNTchgcoef(child, sub, zero, k, nv)) return s;
      mippre_change_coefficient(ps, i, j, clock, ps->row_val[p], t * nv);
      ps->row_val[p] = t * nv;
      ++changes;
      changed = true;
      return 0;
    };
    const char L = 'L', U = 'U';
    const double one = 1, nil = 0;
    // With the binary at 1.
    if ((st = VNTchgbds(child, sub, 1, &k, &L, &one)) != 0) return st;
    double P;
    if ((st = solve(&P)) != 0) return st;
    if ((st = VNTchgbds(child, sub, 1, &k, &L, &nil)) != 0) return st;
    if (P > 0.001 * std::max(std::fabs(c), 1.0))
      if ((st = set_coef(c + P)) != 0) return st;
    // With the binary at 0.
    if ((st = VNTchgbds(child, sub, 1, &k, &U, &nil)) != 0) return st;
    double W;
    if ((st = solve(&W)) != 0) return st;
    if ((st = VNTchgbds(child, sub, 1, &k, &U, &one)) != 0) return st;
    const double now = t * ps->row_val[p];
    if (now != 0.0 && W > 0.001 * std::max(std::fabs(c), 1.0)) {
      // Points with the binary at 1 keep their slack; those with it at 0
      // lose W, which they always have.
      if ((st = set_coef(now - W)) != 0) return st;
      beta -= W;
      const int zero = 0;
      if ((st = VNTchgrhs(child, sub, 1, &zero, &beta)) != 0) return st;
    }
  }
  if (changed) {
    ps->rhs[i] = t * beta;
    mippre_refresh_row(ps, i, clock);
    pre_mark_modified(ps, i, 0, 0, clock);
    work += 4 * pos.size() + 1;
  }
  VNTfreeprob(child, &sub);
  return 0;
}

}  // namespace

int mippre_hydraulic_lifting(vntenv *env, presolvestate *ps) {
  int st = 0;
  lifting h{env, ps, env_clock(env)};
  h.child = env_create_child(env, &st);
  if (!h.child) return st ? st : VNTERR_NO_MEMORY;
  mipparams *m = h.child->mip;
  m->EPINT = 0;
  m->NODELIM = 1000;
  m->EPGAP = 0;
  m->EPAGAP = 0;
  m->MIPDISPLAY = 0;
  h.child->gen->SIMDISPLAY = 0;
  // One-row problems: no thread team of their own.
  h.child->gen->THREADS = 1;
  heur_set_submip_params(h.child);
  h.child->no_pool = 1;
  for (int32_t i = 0; i < ps->nrows && st == 0; ++i) {
    h.work += 1;
    if (ps->row_len[i] <= 0 || ps->sense[i] == 'E' || !ps->row_int_len || ps->row_int_len[i] <= 1) continue;
    st = h.row(i);
  }
  if (h.changes > 0) msg_print(env->resch, "Hydraulic lifting modified %lld coefficients\n", (long long)h.changes);
  if (h.sub) VNTfreeprob(h.child, &h.sub);
  VNTfreeparenv(env, &h.child);
  h.work += 2 * uint64_t(ps->nrows) + 1;
  detclock_charge(h.clock, h.work);
  return st;
}
