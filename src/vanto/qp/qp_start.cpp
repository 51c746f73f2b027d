// Starting basis of the QP simplex on the KKT problem: a kept KKT basis, a
// basis of the QP mapped onto the KKT problem (the user's, or one computed
// first by an LP solve of a copy "qstart" without Q), a KKT basis record, or
// the default start of the method. Every start is complementary: for each
// primal column exactly one of it and its reduced cost is basic, and the
// row duals are basic.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "factor/lu_record.h"
#include "problem/prob.h"
#include "problem/prob_inval.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// The parameters the LP start changes, put back on every way out.
struct lpstart_saved {
  vntenv *env;
  int32_t craind, xxxind, preind;
  int64_t basinterval;
  explicit lpstart_saved(vntenv *e)
      : env(e),
        craind(e->gen->CRAIND),
        xxxind(int32_t(param_get_intval(e, VNT_PARAM_XXXIND))),
        preind(e->gen->PREIND),
        basinterval(param_get_intval(e, VNT_PARAM_BASINTERVAL)) {}
  ~lpstart_saved() {
    env->gen->CRAIND = craind;
    param_set_intval(env, VNT_PARAM_XXXIND, xxxind);
    param_set_intval(env, VNT_PARAM_BASINTERVAL, basinterval);
    env->gen->PREIND = preind;
  }
};

// Solves an LP copy of the QP (objective zero when only a feasible basis is
// wanted) and stores its basis in the QP. True when the QP has a basis
// afterwards. Failures fall through silently.
bool lp_start(vntenv *env, vntlp *lp, int netstart) {
  lpstart_saved saved(env);
  prob_unscale(env, lp);
  const lpdata *d = lp->lpdata;
  const int n = d->ncols, m = d->nrows;
  int st = 0;
  VNTLPptr copy = VNTcloneprob(env, lp, &st);
  if (!copy || st) return false;
  bool ok = VNTchgprobtype(env, copy, VNTPROB_LP) == 0;
  if (ok && env->gen->CRAIND == 1 && !netstart) {
    std::vector<int> idx(size_t(n > 0 ? n : 1));
    std::vector<double> zero(size_t(n > 0 ? n : 1), 0.0);
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    ok = VNTchgobj(env, copy, n, idx.data(), zero.data()) == 0;
  }
  env->gen->CRAIND = 1;
  param_set_intval(env, VNT_PARAM_XXXIND, 0);
  param_set_intval(env, VNT_PARAM_BASINTERVAL, 2099999999);
  env->gen->PREIND = 0;
  if (ok) {
    // The network simplex start runs the LP start until the network
    // extraction exists.
    if (env->gen->SIMDISPLAY) msg_print(env->resch, "\nUsing LP solver to compute a starting basis.\n");
    const int lpm = env->gen->LPMETHOD;
    ok = (lpm == 0 || lpm == 1 ? VNTprimopt(env, copy) : VNTlpopt(env, copy)) == 0;
  }
  if (ok) {
    std::vector<int> cs(size_t(n > 0 ? n : 1)), rs(size_t(m > 0 ? m : 1));
    ok = VNTgetbase(env, copy, cs.data(), rs.data()) == 0 && VNTcopybase(env, lp, cs.data(), rs.data()) == 0;
  }
  VNTfreeprob(env, &copy);
  return ok && prob_has_basis(lp);
}

void repair_nonbasic(const lpdata *kd, int32_t *status, int j) {
  int &s = status[j];
  if (s == QP_BASIC) return;
  const double lo = kd->lb[j], up = kd->ub[j];
  if (lo <= -QP_INF && up >= QP_INF)
    s = QP_FREE;
  else if (lo <= -QP_INF && s == QP_AT_LOWER)
    s = QP_AT_UPPER;
  if (s == QP_AT_UPPER && up >= QP_INF) s = QP_AT_LOWER;
  if (s == QP_FREE && lo > -QP_INF)
    s = QP_AT_LOWER;
  else if (s == QP_FREE && up < QP_INF)
    s = QP_AT_UPPER;
}

// The statuses of a basis of the QP on the KKT columns.
void from_problem_basis(const vntlp *lp, const vntlp *kkt, int32_t *status) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const int n = k->n, m = k->m, E = k->firstrc;
  const lpbasis *b = lp->basis;
  for (int j = 0; j < n; ++j) {
    status[j] = b->cstat[j];
    status[E + j] = b->cstat[j] == QP_BASIC ? QP_FREE : QP_BASIC;
  }
  for (int i = 0; i < m; ++i) {
    status[n + i] = b->rstat[i];
    status[E + n + i] = b->rstat[i] == QP_BASIC ? QP_FREE : QP_BASIC;
  }
  for (int p = 0; p < k->nprimal; ++p) repair_nonbasic(kkt->lpdata, status, p);
  for (int c = k->nprimal; c < E; ++c) status[c] = QP_BASIC;
}

void default_start(vntenv *env, const vntlp *lp, const vntlp *kkt, int32_t *status) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const int n = k->n, E = k->firstrc, N = kkt->lpdata->ncols;
  for (int c = n; c < E + n; ++c) status[c] = QP_BASIC;
  for (int c = E + n; c < N; ++c) status[c] = QP_FREE;
  const lpdata *d = lp->lpdata;
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  const bool dual = kkt->soln->method == 2;
  for (int j = 0; j < n; ++j) {
    const double lo = d->lb[j], up = d->ub[j];
    const double cj = sense * d->obj[j];
    double qjj = q ? sense * q->qdiag[j] : 0.0;
    if (q && !q->diagonly && q->qcnt[j] > 1) qjj = 0.0;
    int &s = status[j];
    if (dual && qjj > 0 && env->gen->CRAIND >= 0) {
      const double t = -cj / qjj;
      if (t < lo + 1e-10) {
        s = QP_AT_LOWER;
      } else if (t > up - 1e-10) {
        s = QP_AT_UPPER;
      } else {
        s = QP_BASIC;
        status[E + j] = QP_FREE;
      }
    } else if (lo <= -QP_INF) {
      s = up < QP_INF ? QP_AT_UPPER : QP_FREE;
    } else if (dual) {
      s = up < QP_INF && (qjj > 0 ? -2 * cj > (lo + up) * qjj : cj < 0) ? QP_AT_UPPER : QP_AT_LOWER;
    } else {
      s = (up >= QP_INF || lo == 0.0 || (up != 0.0 && std::fabs(up) > std::fabs(lo))) ? QP_AT_LOWER : QP_AT_UPPER;
    }
  }
}

}  // namespace

void qp_start_basis(vntenv *env, vntlp *lp, vntlp *kkt, int32_t *status, int32_t *head, int advind, int netstart) {
  qpsimplexstate *s = kkt->qpsimplex;
  const kktlayout *k = qp_kkt_layout(kkt);
  const int N = kkt->lpdata->ncols, R = kkt->lpdata->nrows;
  detclock *clock = env_clock(env);
  // 1. A warm start in the same KKT problem.
  if (prob_has_qp_simplex_soln(kkt)) {
    kkt->soln->available = 0;
    if (advind) return;
  }
  // 2.
  prob_invalidate(env, kkt, CHANGE_START_BASIS);
  if (kkt->factor) kkt->factor->factored = 0;  // the loop factors the new basis
  // 3. LP start.
  bool have_basis = false;
  if ((advind == 0 || !prob_has_basis(lp)) && kkt->soln->method == 1 && (env->gen->CRAIND >= 0 || netstart)) {
    have_basis = lp_start(env, lp, netstart);
    if (!have_basis && advind != 0) have_basis = prob_has_basis(lp);
  } else if (advind != 0) {
    have_basis = prob_has_basis(lp);
  }
  if (have_basis) {
    // 4. The problem's basis.
    from_problem_basis(lp, kkt, status);
  } else if (advind != 0 && kkt->basis && kkt->basis->cstat) {
    // 5. A basis record of the KKT problem.
    for (int c = 0; c < N; ++c) status[c] = kkt->basis->cstat[c];
  } else {
    // 6.
    default_start(env, lp, kkt, status);
  }
  // 7. Bookkeeping.
  int pos = 0;
  for (int c = 0; c < N; ++c) {
    if (status[c] == QP_BASIC && pos < R) {
      head[pos] = c;
      s->bpos[c] = pos++;
    } else {
      s->bpos[c] = -1;
    }
  }
  s->openpair = -1;
  for (int j = 0; j < k->nprimal; ++j) s->ckstat[j] = status[j];
  s->firstentered = -1;
  s->ckiter = kkt->soln->itcnt;
  s->recoveries = 0;
  detclock_charge(clock, 2 * uint64_t(N) + uint64_t(k->nprimal) + 1);
}
