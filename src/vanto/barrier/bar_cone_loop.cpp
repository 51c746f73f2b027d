// The cone barrier on a problem whose quadratic constraints are in cone
// form: the standard cone form of the problem, the homogeneous self-dual
// predictor-corrector iterations, and the solution in the problem's terms.
#include <algorithm>
#include <cmath>

#include "barrier/bar_cone.h"
#include "barrier/bar_setup.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

// How a column of the problem maps onto the standard form: value =
// shift + sign * xs[pos] (- xs[neg] for a split free column).
struct colmap {
  int32_t pos = -1, neg = -1;
  double sign = 1.0, shift = 0.0;
};

struct cone_problem {
  qcp_cone_blocks blocks;
  qcp_sparse A;
  std::vector<double> c, b;
  std::vector<colmap> map;
  int32_t m0 = 0;       // rows of the problem (the first rows of A)
  double cshift = 0.0;  // c'x of the bound shifts, in the minimizing sense
  double cfixed = 0.0;  // the part of cshift from fixed columns (a constant)
  int32_t nlin = 0;     // nonnegative entries
  // The free columns split into x = xs[pos] - xs[neg].
  std::vector<std::pair<int32_t, int32_t>> splits;
  // The problem's column behind each standard-form column (-1 for slacks,
  // copies and fixed heads).
  std::vector<int32_t> origin;
  // Some cone member (not a head) has a finite bound.
  bool bounded_members = false;
};

// A cone of the problem: its member columns, the head first, or no head
// column (head_col false) for sum x_m^2 <= radius^2, whose head becomes a
// new column fixed at radius.
struct cone_in {
  std::vector<int32_t> mem;
  bool head_col = true;
  double radius = 0.0;
};

// The problem's cones; 1031 when a constraint is not a cone in cone form
// (diagonal triplets, +1 on the members and -1 on at most one head for
// sense 'L', negated for 'G', no linear part, right-hand side 0 with a head
// and nonnegative without one). A column may lie in several cones.
int read_cones(const vntlp *lp, std::vector<cone_in> &cones) {
  const int32_t ncols = lp->lpdata->ncols;
  const qconstrstore *st = lp->qc;
  const int32_t k = st ? st->count : 0;
  for (int32_t i = 0; i < k; ++i) {
    const qconstr *q = st->records[i];
    const double sgn = q->sense == 'L' ? 1.0 : -1.0;
    if (q->linnzcnt != 0 || q->quadnzcnt < 1) return VNTERR_NOT_FOR_QCP;
    cone_in cn;
    int32_t head = -1;
    for (int64_t t = 0; t < q->quadnzcnt; ++t) {
      const int32_t r = q->quadrow[t];
      const double v = sgn * q->quadval[t];
      if (r != q->quadcol[t] || (v != 1.0 && v != -1.0) || r < 0 || r >= ncols) return VNTERR_NOT_FOR_QCP;
      if (v == -1.0) {
        if (head >= 0) return VNTERR_NOT_FOR_QCP;
        head = r;
      } else {
        cn.mem.push_back(r);
      }
    }
    const double rho = sgn * q->rhs;
    if (head >= 0) {
      if (rho != 0.0) return VNTERR_NOT_FOR_QCP;
      cn.mem.insert(cn.mem.begin(), head);
    } else {
      if (rho < 0.0) return VNTERR_NOT_FOR_QCP;
      cn.head_col = false;
      cn.radius = std::sqrt(rho);
    }
    cones.push_back(std::move(cn));
  }
  return 0;
}

// The standard form of the problem: nonnegative columns (the linear ones,
// shifted by a bound or split when free, with a row and slack for a second
// bound, and the row slacks), then the cones. A cone member with bounds is
// laid out in one of two ways:
// - linear_members false: the member is the problem's column itself, with
//   its bounds as rows x - s = l (x + s = u) over slacks s;
// - linear_members true: the problem's column is a linear column like any
//   other and the cone holds a free copy of it, tied by a row.
// The first keeps a member far from its bounds exact when its cone binds;
// but where the cone does not bind, its scaling grows without limit while
// a member at its bound has a slack whose scaling vanishes, and the bound
// row of the two in A W^2 A' cancels a term of the cone's size down to one
// of the slack's: the directions lose all their digits there and the
// iterations stall (an inactive ball over an LP's columns). The second
// meets a member at its bound as the linear columns are met.
int build_problem(const vntlp *lp, cone_problem &P, bool linear_members) {
  const lpdata *d = lp->lpdata;
  const int32_t m0 = d->nrows, nx = d->ncolsext;
  const double S = double(d->objsen);
  std::vector<cone_in> cones;
  if (int st = read_cones(lp, cones)) return st;
  // 1: a cone member laid out as the column itself; 2: a member with bounds
  // laid out as a linear column with a copy in the cone.
  std::vector<int32_t> member(size_t(nx), 0);
  for (const auto &cn : cones)
    for (int32_t j : cn.mem) member[size_t(j)] = 1;
  for (const auto &cn : cones)
    for (size_t t = cn.head_col ? 1 : 0; t < cn.mem.size(); ++t) {
      const int32_t j = cn.mem[t];
      if (member[size_t(j)] != 1 || !(d->lb[j] > -INF || d->ub[j] < INF)) continue;
      P.bounded_members = true;
      if (linear_members) member[size_t(j)] = 2;
    }
  // A head column is the column itself in either layout.
  for (const auto &cn : cones)
    if (cn.head_col) member[size_t(cn.mem[0])] = 1;

  P.m0 = m0;
  P.b.assign(d->rhs, d->rhs + m0);
  P.map.assign(size_t(nx), colmap{});
  std::vector<std::vector<std::pair<int32_t, double>>> cols;
  int32_t nrows = m0;
  auto newcol = [&](double cost) {
    cols.emplace_back();
    P.c.push_back(cost);
    return int32_t(cols.size()) - 1;
  };
  auto matcol = [&](int32_t j, int32_t into, double sign) {
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      cols[size_t(into)].emplace_back(d->matind[p], sign * d->matval[p]);
  };
  // A bound row x_pos (+1 or -1) s = rhs with its own slack.
  auto bound_row = [&](int32_t pos, double slack_sign, double rhs) {
    cols[size_t(pos)].emplace_back(nrows, 1.0);
    const int32_t s = newcol(0.0);
    cols[size_t(s)].emplace_back(nrows, slack_sign);
    P.b.push_back(rhs);
    ++nrows;
  };
  auto shift_rhs = [&](int32_t j, double v) {
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) P.b[size_t(d->matind[p])] -= d->matval[p] * v;
  };
  // Nonnegative columns first (the linear columns with their bound rows and
  // the row slacks), then the cone members.
  for (int32_t j = 0; j < nx; ++j) {
    if (member[size_t(j)] == 1) continue;
    const double l = d->lb[j], u = d->ub[j], cj = j < d->ncols ? d->obj[j] : 0.0;
    colmap &cm = P.map[size_t(j)];
    if (l > -INF) {
      cm.pos = newcol(S * cj);
      cm.shift = l;
      P.cshift += S * cj * l;
      if (u == l) P.cfixed += S * cj * l;
      matcol(j, cm.pos, 1.0);
      shift_rhs(j, l);
      if (u < INF) bound_row(cm.pos, 1.0, u - l);
    } else if (u < INF) {
      cm.pos = newcol(-S * cj);
      cm.sign = -1.0;
      cm.shift = u;
      P.cshift += S * cj * u;
      matcol(j, cm.pos, -1.0);
      shift_rhs(j, u);
    } else {
      cm.pos = newcol(S * cj);
      cm.neg = newcol(-S * cj);
      matcol(j, cm.pos, 1.0);
      matcol(j, cm.neg, -1.0);
      P.splits.emplace_back(cm.pos, cm.neg);
    }
  }
  for (int32_t i = 0; i < m0; ++i) {
    const char sn = d->sense[i];
    if (sn == 'L' || sn == 'G') cols[size_t(newcol(0.0))].emplace_back(i, sn == 'L' ? 1.0 : -1.0);
  }
  const int32_t nlinear_cols = int32_t(cols.size());
  // Cone members, cone by cone; their bounds become rows with slacks placed
  // after all cones so that the cones stay contiguous.
  // links: (copy, problem column) for a member that is already a column of
  // the form (a linear column, or a member of an earlier cone).
  std::vector<std::pair<int32_t, int32_t>> member_bounds, links;
  std::vector<std::pair<int32_t, double>> fixed_heads;
  for (const auto &cn : cones) {
    if (!cn.head_col) fixed_heads.emplace_back(newcol(0.0), cn.radius);
    for (size_t t = 0; t < cn.mem.size(); ++t) {
      const int32_t j = cn.mem[t];
      colmap &cm = P.map[size_t(j)];
      if (cm.pos < 0) {
        cm.pos = newcol(j < d->ncols ? S * d->obj[j] : 0.0);
        matcol(j, cm.pos, 1.0);
        member_bounds.emplace_back(t == 0 && cn.head_col ? ~j : j, cm.pos);
      } else {
        // A column already in the form: a copy tied to it by a row.
        links.emplace_back(newcol(0.0), j);
      }
    }
  }
  const int32_t cone_end = int32_t(cols.size());
  for (auto [pos, radius] : fixed_heads) {
    cols[size_t(pos)].emplace_back(nrows++, 1.0);
    P.b.push_back(radius);
  }
  // copy = shift + sign * xs[pos], the column's value.
  for (auto [copy, j] : links) {
    const colmap &cm = P.map[size_t(j)];
    cols[size_t(copy)].emplace_back(nrows, 1.0);
    cols[size_t(cm.pos)].emplace_back(nrows++, -cm.sign);
    P.b.push_back(cm.shift);
  }
  for (auto [jj, pos] : member_bounds) {
    const bool head = jj < 0;
    const int32_t j = head ? ~jj : jj;
    if (d->lb[j] > -INF && !(head && d->lb[j] <= 0.0)) bound_row(pos, -1.0, d->lb[j]);
    if (d->ub[j] < INF) bound_row(pos, 1.0, d->ub[j]);
  }
  const int32_t n = int32_t(cols.size());
  P.origin.assign(size_t(n), -1);
  for (int32_t j = 0; j < nx; ++j)
    if (P.map[size_t(j)].pos >= 0) P.origin[size_t(P.map[size_t(j)].pos)] = j;
  P.blocks.n = n;
  P.blocks.kind.resize(size_t(n));
  for (int32_t j = 0; j < n; ++j) P.blocks.kind[size_t(j)] = j;
  int32_t at = nlinear_cols;
  for (const auto &cn : cones) {
    std::vector<int32_t> idx;
    for (size_t t = 0; t < cn.mem.size() + (cn.head_col ? 0 : 1); ++t) idx.push_back(at++);
    P.blocks.add_cone(idx);
  }
  (void)cone_end;
  P.nlin = n - (cone_end - nlinear_cols);
  P.A.m = nrows;
  P.A.n = n;
  P.A.cbeg.assign(size_t(n) + 1, 0);
  for (int32_t j = 0; j < n; ++j) {
    auto &cl = cols[size_t(j)];
    std::sort(cl.begin(), cl.end());
    P.A.cbeg[size_t(j) + 1] = P.A.cbeg[size_t(j)] + int64_t(cl.size());
    for (auto [r, v] : cl) {
      P.A.cind.push_back(r);
      P.A.cval.push_back(v);
    }
  }
  P.A.fill_rows();
  return 0;
}

double dotv(const std::vector<double> &u, const std::vector<double> &v) {
  double s = 0.0;
  for (size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
  return s;
}

double norm1(const std::vector<double> &v) {
  double s = 0.0;
  for (double x : v) s += std::fabs(x);
  return s;
}

// The homogeneous iterate and its measures.
struct cone_iterate {
  std::vector<double> x, y, z;
  double tau = 1.0, kappa = 1.0;
};

struct cone_measures {
  std::vector<double> rp, rd;
  double pinf = 0, dinf = 0, pmax = 0, dmax = 0, pobj = 0, dobj = 0, gapt = 0;
};

void measure(const cone_problem &P, const cone_iterate &it, cone_measures &me) {
  const qcp_sparse &A = P.A;
  me.rp.assign(size_t(A.m), 0.0);
  me.rd.assign(size_t(A.n), 0.0);
  for (int32_t i = 0; i < A.m; ++i) me.rp[size_t(i)] = P.b[size_t(i)] * it.tau;
  for (int32_t j = 0; j < A.n; ++j) {
    double s = 0.0;
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) {
      me.rp[size_t(A.cind[size_t(e)])] -= A.cval[size_t(e)] * it.x[size_t(j)];
      s += A.cval[size_t(e)] * it.y[size_t(A.cind[size_t(e)])];
    }
    me.rd[size_t(j)] = P.c[size_t(j)] * it.tau - s - it.z[size_t(j)];
  }
  me.pinf = norm1(me.rp) / it.tau;
  me.dinf = norm1(me.rd) / it.tau;
  me.pmax = me.dmax = 0.0;
  for (double v : me.rp) me.pmax = std::max(me.pmax, std::fabs(v) / it.tau);
  for (double v : me.rd) me.dmax = std::max(me.dmax, std::fabs(v) / it.tau);
  const double cx = dotv(P.c, it.x), by = dotv(P.b, it.y);
  me.pobj = cx / it.tau;
  me.dobj = by / it.tau;
  me.gapt = cx - by;
}

// The largest residual of a row at the point x/tau against the row's own
// size: its right-hand side or its largest term a_ij x_j / tau, at least 1
// (as the check of the user's rows measures it). The stopping tests weigh
// every row against the whole of b, so a row with small sides beside large
// ones can stay off its sides far beyond the feasibility tolerance.
double row_relative_residual(const cone_problem &P, const cone_iterate &I, const cone_measures &me) {
  const qcp_sparse &A = P.A;
  std::vector<double> size(size_t(A.m), 1.0);
  for (int32_t i = 0; i < A.m; ++i) size[size_t(i)] = std::max(1.0, std::fabs(P.b[size_t(i)]));
  for (int32_t j = 0; j < A.n; ++j) {
    const double xj = std::fabs(I.x[size_t(j)]) / I.tau;
    if (xj == 0.0) continue;
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e) {
      double &s = size[size_t(A.cind[size_t(e)])];
      s = std::max(s, std::fabs(A.cval[size_t(e)]) * xj);
    }
  }
  double worst = 0.0;
  for (int32_t i = 0; i < A.m; ++i) worst = std::max(worst, std::fabs(me.rp[size_t(i)]) / I.tau / size[size_t(i)]);
  return worst;
}

// How far the point x/tau lies outside its blocks: the largest of -x_j/tau
// over the nonnegative entries and (|x_rest| - x_head)/tau over the cones,
// each against max(1, the entry's or head's size); 0 inside.
double outside(const qcp_cone_blocks &B, const std::vector<double> &x, double tau) {
  double worst = 0.0;
  for (int32_t j = 0; j < B.n; ++j)
    if (B.kind[size_t(j)] >= 0) worst = std::max(worst, -x[size_t(j)] / tau);
  for (int32_t c = 0; c < B.ncones(); ++c) {
    const int64_t s0 = B.start[size_t(c)], e = B.start[size_t(c) + 1];
    const double h = x[size_t(B.mem[size_t(s0)])] / tau;
    double r = 0.0;
    for (int64_t k = s0 + 1; k < e; ++k) r += x[size_t(B.mem[size_t(k)])] * x[size_t(B.mem[size_t(k)])];
    r = std::sqrt(r) / tau;
    worst = std::max(worst, (r - h) / std::max(1.0, std::fabs(h)));
  }
  return worst;
}

// A primal correction of an optimal point whose rows miss rowtol against
// their own sizes (row_relative_residual): dx = W^2 A' M^-1 r_p with
// M = A W^2 A' at the last iterate's scaling solves A dx = r_p and moves
// each entry by its share of W, so that entries near their cone's boundary
// move little. A step that would take the point further outside its blocks
// than the iterations left it (their last step may end a hair outside a
// cone) by more than a hundredth of rowtol is halved (three times at most);
// a correction is kept only where it lowers the measure, and four passes
// are made at most on the one factor of M (one more iteration's work, spent
// only on such points). 0, or 1001.
int polish_rows(const cone_problem &P, cone_iterate &I, cone_measures &me, const qcp_cone_scaling &sc,
                qcp_cone_work &cw, qcp_normal_system &ns, double rowtol) {
  const qcp_cone_blocks &B = P.blocks;
  const size_t n = size_t(B.n), m = size_t(P.A.m);
  double rr = row_relative_residual(P, I, me);
  if (!(rr > rowtol)) return 0;
  std::vector<double> zero(n, 0.0), dxs(n), dx(n), dy(m), scratch(m, 0.0);
  qcp_cone_vectors(B, P.A, sc, cw, scratch.data());
  if (int st = qcp_factor_normal(ns)) return st == VNTERR_NO_MEMORY ? st : 0;
  const double out0 = outside(B, I.x, I.tau);
  for (int pass = 0; pass < 4 && rr > rowtol; ++pass) {
    if (int st = qcp_solve_normal(ns, zero.data(), me.rp.data(), dxs.data(), dy.data()))
      return st == VNTERR_NO_MEMORY ? st : 0;
    qcp_apply_scaling(B, sc, dxs.data(), dx.data());
    bool kept = false;
    for (double alpha = 1.0; alpha > 0.1 && !kept; alpha *= 0.5) {
      cone_iterate T = I;
      for (size_t j = 0; j < n; ++j) T.x[j] += alpha * dx[j];
      if (outside(B, T.x, T.tau) > std::max(out0, 0.01 * rowtol)) continue;
      cone_measures mt;
      measure(P, T, mt);
      const double rt = row_relative_residual(P, T, mt);
      if (!(rt < rr)) continue;
      I = std::move(T);
      me = std::move(mt);
      rr = rt;
      kept = true;
    }
    if (!kept) break;
  }
  return 0;
}

// Relative infeasibilities of the point x/tau, y/tau, z/tau: the residuals
// over tau against the point's own size (1-norms of x, and of y and z).
// Not the homogeneous residuals, which fall with tau on an infeasible or
// unbounded problem and would call its certificate feasible.
bool rel_feasible(const cone_measures &me, const cone_iterate &I, bool dual) {
  if (!dual) return me.pinf / (norm1(I.x) + 1.0) < 1e-8;
  return me.dinf / (norm1(I.y) + 1.0 + norm1(I.z)) < 1e-8;
}

// The infeasibility certificate in the point: for 3, y and z with
// A'y + z = 0 (z in the dual cones) and b'y > 0; for 2, x in the cones with
// A x = 0 and c'x < 0. With the certificate scaled to b'y = 1 (or
// -c'x = 1), its residual times the size of b (of c) must lie within eps:
// a residual r rules out only feasible points of norm below 1 / r, which
// on badly scaled problems lets feasible points through.
bool certificate_holds(const cone_problem &P, const cone_iterate &I, const cone_measures &me, int verdict, double bmax,
                       double cmax, double eps) {
  double res = 0.0;
  if (verdict == 3) {
    // A'y + z = c tau - r_d.
    const double by = dotv(P.b, I.y);
    if (!(by > 0.0)) return false;
    for (size_t j = 0; j < P.c.size(); ++j) res = std::max(res, std::fabs(P.c[j] * I.tau - me.rd[j]));
    return res / by * std::max(1.0, bmax) < eps;
  }
  // A x = b tau - r_p.
  const double cx = dotv(P.c, I.x);
  if (!(cx < 0.0)) return false;
  for (size_t i = 0; i < P.b.size(); ++i) res = std::max(res, std::fabs(P.b[i] * I.tau - me.rp[i]));
  return res / -cx * std::max(1.0, cmax) < eps;
}

// Moves the point a step alpha along the direction, before the scaling
// moves on: x by W dx, y, tau, kappa by theirs, and z by the dual equation
// itself, dz = c dtau - A'dy + (1 - gamma) r_d, instead of by W^-1 of the
// scaled step. Near a cone's boundary W is so ill-conditioned that W^-1
// loses digits of z that the dual residual then keeps: rebuilding x and z
// from the scaled point each step left max |r_d| / tau stalled near 1e-6 on
// cones whose dual values are 1e7, above the optimality tolerance. The
// scaled point and W follow the scaled step as before; x and z only serve
// the residuals, the gap and the solution. wdx: scratch of length n.
void take_step(const cone_problem &P, const qcp_cone_scaling &sc, const qcp_direction &dir, double alpha, double gamma,
               const cone_measures &me, cone_iterate &I, std::vector<double> &wdx) {
  const qcp_sparse &A = P.A;
  qcp_apply_scaling(P.blocks, sc, dir.dx.data(), wdx.data());
  for (int32_t j = 0; j < A.n; ++j) {
    double s = 0.0;
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
      s += A.cval[size_t(e)] * dir.dy[size_t(A.cind[size_t(e)])];
    I.x[size_t(j)] += alpha * wdx[size_t(j)];
    I.z[size_t(j)] += alpha * (P.c[size_t(j)] * dir.dtau - s + (1.0 - gamma) * me.rd[size_t(j)]);
  }
  for (int32_t i = 0; i < A.m; ++i) I.y[size_t(i)] += alpha * dir.dy[size_t(i)];
  I.tau += alpha * dir.dtau;
  I.kappa += alpha * dir.dkappa;
}

void log_line(vntenv *env, int64_t it, double pobj, double dobj, double pinf, double dinf, double ratio,
              const char *mark) {
  msg_print(env->resch, "%s%3lld %15.7e %15.7e %9.2e %9.2e %9.2e %9.2e\n", mark, static_cast<long long>(it), pobj, dobj,
            pinf, 0.0, dinf, ratio);
}

// The point kept on the user's problem after a limit stop, from which the
// next call continues: a work record whose view carries only the sizes of
// the standard cone form (view kind 2, nothing borrowed) and whose point
// holds x, y, z, tau, kappa, the iteration count and the start's
// normalisers (xnorm, ynorm, znorm: the primal, dual and gap ones;
// complsum: the starting tau/kappa). Any change of the problem's data frees
// it with the barrier's other records.
barwork *kept_record(vntlp *user, const cone_problem &P) {
  barwork *w = user->bar;
  if (!w || !w->view || w->view->viewkind != 2 || !w->point || w->iterate) return nullptr;
  const barview *v = w->view;
  if (v->nrows != P.A.m || v->ncolsall != P.A.n || v->nnz != P.A.cbeg[size_t(P.A.n)] || v->ncones != P.blocks.ncones())
    return nullptr;
  return w;
}

// Replaces the user's barrier record by the point I after `it` iterations.
// A failed allocation only loses the restart.
void keep_point(vntlp *user, const cone_problem &P, const cone_iterate &I, int64_t it, const double norms[4]) {
  bar_free_problem_record(user, nullptr);
  auto *w = static_cast<barwork *>(mem_calloc(1, sizeof(barwork)));
  if (!w) return;
  w->view = static_cast<barview *>(mem_calloc(1, sizeof(barview)));
  w->point = static_cast<barpoint *>(mem_calloc(1, sizeof(barpoint)));
  const int32_t n = P.A.n, m = P.A.m;
  if (!w->view || !w->point || bar_point_alloc(w->point, n, int64_t(n) + m, 0, nullptr) != 0) {
    bar_work_free(&w, nullptr);
    return;
  }
  barview *v = w->view;
  v->nrows = m;
  v->ncols = v->ncolsall = n;
  v->nnz = P.A.cbeg[size_t(n)];
  v->ncones = P.blocks.ncones();
  v->viewkind = 2;
  barpoint *pt = w->point;
  std::copy(I.x.begin(), I.x.end(), pt->x);
  std::copy(I.z.begin(), I.z.end(), pt->z);
  std::copy(I.y.begin(), I.y.end(), pt->y);
  pt->tau = I.tau;
  pt->kappa = I.kappa;
  pt->itn = it;
  pt->xnorm = norms[0];
  pt->ynorm = norms[1];
  pt->znorm = norms[2];
  pt->complsum = norms[3];
  w->lp = user;
  user->bar = w;
}

// A cone's head h and a member m tied by a row h - m = beta (beta > 0): the
// split of a rotated cone s * 1 >= |w|^2 into h = (s + 1)/2, m = (s - 1)/2.
// When s is large, h and m are large and nearly equal, and their difference,
// which carries the constraint, drowns in their size: the iterations stall
// with that row violated far beyond its beta. A hyperbolic rotation of
// (h, m) maps the cone onto itself; with k = sqrt(s / beta) it balances the
// pair: h = (k/2)(u + v) + (1/(2k))(u - v), m = (k/2)(u + v) - (1/(2k))(u - v)
// in the new columns u (on h's place) and v (on m's).
struct cone_boost {
  int32_t h = 0, m = 0;
  double beta = 1.0, k = 1.0, s = 0.0;
  // The problem's columns of h and m: the pair in another layout.
  int32_t jh = -1, jm = -1;
};

std::vector<cone_boost> find_boost_pairs(const cone_problem &P) {
  std::vector<cone_boost> out;
  const qcp_cone_blocks &B = P.blocks;
  const qcp_sparse &A = P.A;
  for (int32_t c = 0; c < B.ncones(); ++c) {
    const int64_t b0 = B.start[size_t(c)], b1 = B.start[size_t(c) + 1];
    if (b1 - b0 < 3) continue;
    const int32_t h = B.mem[size_t(b0)];
    for (int64_t e = A.cbeg[size_t(h)]; e < A.cbeg[size_t(h) + 1]; ++e) {
      const int32_t r = A.cind[size_t(e)];
      const double a = A.cval[size_t(e)];
      if (!(a > 0.0) || A.rbeg[size_t(r) + 1] - A.rbeg[size_t(r)] != 2 || !(P.b[size_t(r)] > 0.0)) continue;
      for (int64_t q = A.rbeg[size_t(r)]; q < A.rbeg[size_t(r) + 1]; ++q) {
        const int32_t j = A.rind[size_t(q)];
        if (j == h || A.cval[size_t(A.rpos[size_t(q)])] != -a) continue;
        bool member = false;
        for (int64_t t = b0 + 1; t < b1 && !member; ++t) member = B.mem[size_t(t)] == j;
        if (member) out.push_back({h, j, P.b[size_t(r)] / a, 1.0, 0.0, P.origin[size_t(h)], P.origin[size_t(j)]});
      }
      if (!out.empty() && out.back().h == h) break;
    }
  }
  return out;
}

// Replaces the columns of each pair with k != 1 by their rotation.
void apply_boosts(cone_problem &P, const std::vector<cone_boost> &pairs) {
  qcp_sparse &A = P.A;
  std::vector<std::vector<std::pair<int32_t, double>>> cols(size_t(A.n));
  for (int32_t j = 0; j < A.n; ++j)
    for (int64_t e = A.cbeg[size_t(j)]; e < A.cbeg[size_t(j) + 1]; ++e)
      cols[size_t(j)].emplace_back(A.cind[size_t(e)], A.cval[size_t(e)]);
  for (const cone_boost &p : pairs) {
    if (p.k == 1.0) continue;
    // Column u = (k/2)(a_h + a_m) + (1/(2k))(a_h - a_m), v likewise with
    // the second part negated; the sums are formed before the scaling so
    // that entries which cancel (the pair's own row) come out exact.
    std::vector<double> ah(size_t(A.m), 0.0), am(size_t(A.m), 0.0);
    std::vector<int32_t> rows;
    for (auto [r, v] : cols[size_t(p.h)]) ah[size_t(r)] = v, rows.push_back(r);
    for (auto [r, v] : cols[size_t(p.m)]) am[size_t(r)] = v, rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::pair<int32_t, double>> cu, cv;
    const double kh = 0.5 * p.k, ki = 0.5 / p.k;
    for (int32_t r : rows) {
      const double sum = ah[size_t(r)] + am[size_t(r)], dif = ah[size_t(r)] - am[size_t(r)];
      if (const double u = kh * sum + ki * dif; u != 0.0) cu.emplace_back(r, u);
      if (const double v = kh * sum - ki * dif; v != 0.0) cv.emplace_back(r, v);
    }
    cols[size_t(p.h)] = std::move(cu);
    cols[size_t(p.m)] = std::move(cv);
    const double ch = P.c[size_t(p.h)], cm = P.c[size_t(p.m)];
    P.c[size_t(p.h)] = kh * (ch + cm) + ki * (ch - cm);
    P.c[size_t(p.m)] = kh * (ch + cm) - ki * (ch - cm);
  }
  A.cind.clear();
  A.cval.clear();
  for (int32_t j = 0; j < A.n; ++j) {
    A.cbeg[size_t(j) + 1] = A.cbeg[size_t(j)] + int64_t(cols[size_t(j)].size());
    for (auto [r, v] : cols[size_t(j)]) {
      A.cind.push_back(r);
      A.cval.push_back(v);
    }
  }
  A.fill_rows();
}

// x of the pairs' columns back in the problem's coordinates (in place).
void unboost_point(const std::vector<cone_boost> &pairs, std::vector<double> &x) {
  for (const cone_boost &p : pairs) {
    if (p.k == 1.0) continue;
    const double u = x[size_t(p.h)], v = x[size_t(p.m)];
    x[size_t(p.h)] = 0.5 * p.k * (u + v) + 0.5 / p.k * (u - v);
    x[size_t(p.m)] = 0.5 * p.k * (u + v) - 0.5 / p.k * (u - v);
  }
}

// How one run of the iterations goes and how it ended.
struct run_mode {
  // On the pairs rotated by their k; else the pairs are found and their s
  // measured at the answer.
  bool boost = false;
  // Cone members with bounds laid out as linear columns with copies in
  // their cones (build_problem).
  bool linear_members = false;
  // Split free columns pulled back along their common direction every
  // iteration (see recentre_splits).
  bool recentre = false;
  int64_t itlim = -1;  // iteration limit of this run; -1: BARITLIM
  int64_t its = 0;     // out: iterations made by this run
  // Out: the run ended optimal only on the objective without its constant
  // (the gap stopped falling before it met eps against the optimum).
  bool loose = false;
  double loose_merit = 0.0;      // out: the objective measure of a loose answer
  bool has_splits = false;       // out: the standard form has split free columns
  bool bounded_members = false;  // out: some cone member has a bound
  // Out: for an optimal end, the rows' largest residual against their own
  // sizes (row_relative_residual), after the correction.
  double row_miss = 0.0;
  // Out: for a stall, the merit of the best iterate handed back (the
  // largest of its relative primal, dual and gap measures).
  double merit = 0.0;
};

int cone_run(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res,
             std::vector<cone_boost> &pairs, run_mode &md);

// A free column is split into x = x+ - x-; the pair has a direction along
// which neither A x nor c'x moves, and the iterations drift along it: x+
// and x- grow together while their duals vanish. On a problem whose
// solution is large against the start point (tau small) this drags tau down
// further, and where the optimum must be met far beyond the precision of
// the objective's terms (a constant cancelling them to an optimum near 0)
// the gap stalls: x+ and x- near 1e3 times |x| left hs268 3e-5 from 0.
// Each pair whose common part exceeds its difference loses up to 0.8 of
// that common part; the duals rise by the same factor, so every product
// x z and the scaled point lambda stay as they were (the point keeps its
// place in the neighbourhood), and the dual residual takes up the change,
// which the next steps remove with the rest. No dual rises by more than
// cap (a hundredth of the largest dual residual at the iteration's start):
// without that bound the residual the pairs add outgrew the one the steps
// remove on some problems, and the run diverged. w = x/z follows.
void recentre_splits(const cone_problem &P, cone_iterate &I, qcp_cone_scaling &sc, double cap) {
  for (auto [a, b] : P.splits) {
    const size_t p = size_t(a), q = size_t(b);
    const double lo = std::min(I.x[p], I.x[q]);
    if (!(lo > std::fabs(I.x[p] - I.x[q]))) continue;
    double del = 0.8 * lo;
    for (size_t j : {p, q}) del = std::min(del, I.x[j] * cap / (I.z[j] + cap));
    if (!(del > 0.0)) continue;
    for (size_t j : {p, q}) {
      const double xn = I.x[j] - del;
      I.z[j] *= I.x[j] / xn;
      I.x[j] = xn;
      sc.w[j] = I.x[j] / I.z[j];
      sc.lambda[j] = std::sqrt(I.x[j] * I.z[j]);
    }
  }
}

// The answer of a first run kept while a second run tries to better it.
struct kept_answer {
  std::vector<double> x, dj, s, p;
  barresult r;
  kept_answer(const double *x0, const double *dj0, const double *s0, const double *p0, size_t nc, size_t nr,
              const barresult &r0)
      : x(x0, x0 + nc), dj(dj0, dj0 + nc), s(s0, s0 + nr), p(p0, p0 + nr), r(r0) {}
  // Back to the first answer, with the iterations of both runs. The second
  // run keeps no point for a restart: it belongs to its own form.
  void put_back(vntenv *env, vntlp *user, double *x0, double *dj0, double *s0, double *p0, barresult *res,
                int64_t its) const {
    if (user->bar && user->bar->view && user->bar->view->viewkind == 2) bar_free_problem_record(user, env_clock(env));
    std::copy(x.begin(), x.end(), x0);
    std::copy(dj.begin(), dj.end(), dj0);
    std::copy(s.begin(), s.end(), s0);
    std::copy(p.begin(), p.end(), p0);
    *res = r;
    res->itcnt = its;
  }
};

}  // namespace

int qcp_baropt(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res) {
  std::vector<cone_boost> pairs;
  run_mode md;
  const int st = cone_run(env, lp, x, slack, dj, pi, res, pairs, md);
  const lpdata *d = lp->lpdata;
  const size_t nc = size_t(d->ncolsext), nr = size_t(d->nrows);
  vntlp *user = lp->self2 ? lp->self2 : lp;
  // Optimal only against the objective without its constant, beside split
  // free columns: once more with the splits held back (recentre_splits),
  // within what is left of the iteration limit. The second answer replaces
  // the first when it meets eps against the optimum itself, or ends on the
  // same rule with a smaller objective measure.
  if (st == VNT_STAT_OPTIMAL && md.loose && md.has_splits && env->bar->BARITLIM > md.its) {
    const kept_answer first(x, dj, slack, pi, nc, nr, *res);
    const barresult &r0 = first.r;
    run_mode m2;
    m2.recentre = true;
    m2.itlim = env->bar->BARITLIM - md.its;
    const int st2 = cone_run(env, lp, x, slack, dj, pi, res, pairs, m2);
    const int64_t its = r0.itcnt + m2.its;
    if (st2 == VNT_STAT_OPTIMAL && (!m2.loose || m2.loose_merit < md.loose_merit)) {
      res->itcnt = its;
      return st2;
    }
    first.put_back(env, user, x, dj, slack, pi, res, its);
    return st;
  }
  // Cone members with bounds beside a cone that does not bind stall the
  // first layout, or leave its optimum off its rows (build_problem): once
  // more with those members laid out as linear columns. Its answer replaces
  // the first when it is optimal and meets the rows better (or the first
  // one stalled); otherwise the first answer stands, and a stall goes on
  // below in the layout of the second run.
  const double rowtol = env->gen->EPRHS;
  bool linear = false;
  int64_t its = res->itcnt;
  if (md.bounded_members && (st == VNT_STAT_NUM_BEST || (st == VNT_STAT_OPTIMAL && md.row_miss > rowtol)) &&
      env->bar->BARITLIM > md.its) {
    const kept_answer first(x, dj, slack, pi, nc, nr, *res);
    run_mode ml;
    ml.linear_members = true;
    ml.itlim = env->bar->BARITLIM - md.its;
    const int st2 = cone_run(env, lp, x, slack, dj, pi, res, pairs, ml);
    its += res->itcnt;
    if (st2 == VNT_STAT_OPTIMAL && (st == VNT_STAT_NUM_BEST || ml.row_miss < md.row_miss)) {
      res->itcnt = its;
      return st2;
    }
    // Both stalled: the answer of the better best iterate is kept, the
    // pairs are measured on the second one, in whose layout the balanced
    // run goes on.
    if (st == VNT_STAT_NUM_BEST && st2 == VNT_STAT_NUM_BEST && ml.merit < md.merit) {
      res->itcnt = its;
    } else {
      first.put_back(env, user, x, dj, slack, pi, res, its);
      if (abort_is_stop(st2)) return st2;
      if (st != VNT_STAT_NUM_BEST || st2 != VNT_STAT_NUM_BEST) return st;
    }
    linear = true;
  }
  // A stall with rotated-cone splits far from balance: once more on the
  // balanced pairs; the first answer stands unless the second one is optimal.
  if (st != VNT_STAT_NUM_BEST) return st;
  bool any = false;
  for (cone_boost &p : pairs) {
    const double r = p.s / p.beta;
    p.k = r > 1e6 ? std::sqrt(r) : 1.0;
    any = any || p.k != 1.0;
  }
  if (!any) return st;
  const kept_answer first(x, dj, slack, pi, nc, nr, *res);
  run_mode mb;
  mb.boost = true;
  mb.linear_members = linear;
  const int st2 = cone_run(env, lp, x, slack, dj, pi, res, pairs, mb);
  its += res->itcnt;
  if (st2 == VNT_STAT_OPTIMAL) {
    res->itcnt = its;
    return st2;
  }
  first.put_back(env, user, x, dj, slack, pi, res, its);
  return abort_is_stop(st2) ? st2 : st;
}

bool qcp_in_cone_form(const vntlp *lp) {
  if (lp->qp && lp->qp->qmat && lp->qp->qmat->nqcols > 0) return false;
  std::vector<cone_in> cones;
  return read_cones(lp, cones) == 0;
}

namespace {

int cone_run(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res,
             std::vector<cone_boost> &pairs, run_mode &md) {
  const bool boost = md.boost;
  cone_problem P;
  // The iterations know a linear objective only: a quadratic one reaches
  // them in cone form (an epigraph cone made by the presolve) or not at all,
  // never dropped.
  if (lp->qp && lp->qp->qmat && lp->qp->qmat->nqcols > 0) {
    msg_print(env->errch, "Barrier: the quadratic objective is not in cone form.\n");
    return VNTERR_NOT_FOR_QCP;
  }
  if (int st = build_problem(lp, P, md.linear_members)) {
    msg_print(env->errch, "Barrier: a quadratic constraint is not in cone form.\n");
    return st;
  }
  if (boost) {
    // The pairs of the earlier run with their rotations, found again in
    // this run's layout by their columns.
    std::vector<cone_boost> found = find_boost_pairs(P);
    for (cone_boost &f : found)
      for (const cone_boost &p : pairs)
        if (p.jh == f.jh && p.jm == f.jm) {
          f.k = p.k;
          f.s = p.s;
          break;
        }
    pairs = std::move(found);
    apply_boosts(P, pairs);
  } else {
    pairs = find_boost_pairs(P);
  }
  md.has_splits = !P.splits.empty();
  md.bounded_members = P.bounded_members;
  const lpdata *d = lp->lpdata;
  const double S = double(d->objsen);
  const qcp_cone_blocks &B = P.blocks;
  const int32_t n = B.n, m = P.A.m;
  // The problem's objective is S (c'x + cshift) + offset: the gap is judged
  // against its size and the log shows it, not the shifted form's value.
  const double offset = d->objoffset + S * P.cshift;
  // The objective's constant in the minimizing sense: the offset and the
  // fixed columns' share.
  const double constant = S * d->objoffset + P.cfixed;
  const bool display = env->bar->BARDISPLAY > 0;
  const double eps = env->bar->BARQCPEPCOMP;
  // Polishing (CONE_TOL_FACTOR below 1): after the first iteration that meets
  // eps the run goes on while the largest relative measure halves, down to
  // tol2.
  const double tol2 = std::max((env->bar->CONE_TOL_FACTOR == 0.0 ? 1.0 : env->bar->CONE_TOL_FACTOR) * eps, 1e-12);
  const bool polishing = tol2 < eps;
  int64_t first = -1;
  double polish_best = eps;
  // The iteration at which the gap met eps against the objective without
  // its constant but not with it, and the best measure since.
  int64_t shift_first = -1;
  double shift_best = 0.0;
  // The answer of a run that ends on that rule: the iterate with the
  // smallest objective measure among those since that met every test
  // against the objective without its constant.
  cone_iterate shift_point;
  double shift_point_merit = 0.0;
  const int64_t itlim = md.itlim >= 0 ? md.itlim : env->bar->BARITLIM;
  const double objrng = env->bar->BAROBJRNG;

  qcp_cone_scaling sc;
  qcp_scaling_identity(B, sc);
  qcp_cone_work cw;
  qcp_build_cone_work(B, P.A, cw);
  qcp_normal_system ns{env, &B, &P.A, &sc, &cw, int(env->bar->CONE_REFINEMENT)};
  // The ordering and the symbolic factor (with its summary) come before the
  // iteration log.
  if (int st = qcp_prepare_normal(ns)) return st;
  cone_iterate I;
  I.x.resize(size_t(n));
  I.z.resize(size_t(n));
  I.y.assign(size_t(m), 0.0);
  qcp_apply_scaling(B, sc, sc.lambda.data(), I.x.data());
  qcp_apply_scaling_inverse(B, sc, sc.lambda.data(), I.z.data());
  const double nu = double(P.nlin + B.ncones() + 1);

  cone_measures me;
  measure(P, I, me);
  double np = std::max(1.0, me.pinf * I.tau), nd = std::max(1.0, me.dinf * I.tau);
  double ng = std::max(1.0, std::fabs(me.gapt + I.kappa));
  double ratio0 = I.tau / I.kappa;
  // A point kept by an earlier call that stopped at a limit: continue from
  // it (its scaling is the one of x and z), with its iteration count and
  // the normalisers of the first start.
  vntlp *user = lp->self2 ? lp->self2 : lp;
  // The callback reports the QP barrier (wherefrom 8) for a problem with a
  // diagonal quadratic objective, which reaches the iterations as epigraph
  // cones made by the presolve; else the barrier (6).
  const qmatrix *uq = user->qp ? user->qp->qmat : nullptr;
  const int wherefrom = uq && uq->diagonly && uq->nqcols > 0 ? VNT_CALLBACK_QPBARRIER : VNT_CALLBACK_BARRIER;
  int64_t it0 = 0;
  if (const barwork *kept = env->gen->ADVIND != 0 ? kept_record(user, P) : nullptr) {
    const barpoint *pt = kept->point;
    cone_iterate K;
    K.x.assign(pt->x, pt->x + n);
    K.z.assign(pt->z, pt->z + n);
    K.y.assign(pt->y, pt->y + m);
    K.tau = pt->tau;
    K.kappa = pt->kappa;
    qcp_cone_scaling ks;
    qcp_scaling_identity(B, ks);
    if (qcp_update_scaling(B, ks, K.x.data(), K.z.data()) == 0) {
      sc = ks;
      I = K;
      it0 = pt->itn;
      np = pt->xnorm;
      nd = pt->ynorm;
      ng = pt->znorm;
      ratio0 = pt->complsum;
    }
  }
  cone_iterate best = I;
  double bestmerit = 1e300;
  int64_t bestit = it0;
  std::vector<double> history(20, 1e75);
  const int64_t bar_stall_start = env->bar->BAR_STALL_START;
  double bmax = 0.0, cmax = 0.0;
  for (double v : P.b) bmax = std::max(bmax, std::fabs(v));
  for (double v : P.c) cmax = std::max(cmax, std::fabs(v));
  const size_t nn = size_t(n);
  std::vector<double> scratch(size_t(m), 0.0), rds(nn), rc(nn), lam2(nn), xt(nn), zt(nn), corr(nn);
  qcp_direction dir;
  int status = 0;
  int64_t it = it0;
  if (display)
    msg_print(env->resch, " %3s %15s %15s %9s %9s %9s %9s\n", "Itn", "Primal Obj", "Dual Obj", "Prim Inf", "Upper Inf",
              "Dual Inf", "Inf Ratio");
  for (;; ++it) {
    measure(P, I, me);
    const double po = S * me.pobj + offset, dob = S * me.dobj + offset;
    if (display) log_line(env, it, po, dob, me.pinf, me.dinf, (I.tau / I.kappa) / ratio0, " ");
    const double rp = me.pinf * I.tau / np, rd = me.dinf * I.tau / nd;
    // The gap against the objective's size. The problem's constant moves
    // both objectives alike and leaves the gap unchanged, so it must not
    // make the gap look small: the size is the dual objective with or
    // without the constant, whichever is smaller (one that cancels the rest,
    // an optimum near 0 beside a large constant, is judged against the
    // optimum). rg0 is the gap against the objective without the constant.
    const double dvar = me.dobj + P.cshift - P.cfixed;
    const double size0 = std::max(1.0, std::fabs(dvar));
    const double objsize = std::max(1.0, std::min(std::fabs(dvar), std::fabs(dvar + constant)));
    const double gap = std::fabs(me.pobj - me.dobj);
    const double rg = gap / objsize, rg0 = gap / size0;
    // What the residuals may still move the objective by, y'r_p + x'r_d,
    // against the objective's size: with large duals (or values) a residual
    // that looks small against b (or c) still shifts the objective far.
    const double reach = (std::fabs(dotv(I.y, me.rp)) + std::fabs(dotv(I.x, me.rd))) / (I.tau * I.tau);
    const double ro = reach / objsize, ro0 = reach / size0;
    const double merit = std::max({rp, rd, rg});
    // The objective measures of the tests below, the residuals' reach
    // allowed ten times the gap's share (its products carry the round-off
    // of y and r_p).
    const double objmerit = std::max(rg, 0.1 * ro);
    if (merit < bestmerit) {
      bestmerit = merit;
      bestit = it;
      best = I;
    }
    const double prel = me.pmax / (1.0 + bmax), drel = me.dmax / (1.0 + cmax);
    const bool feasible = rp < eps && rd < eps && prel < eps && drel < eps;
    const double tk = I.tau / std::max(1.0, I.kappa);
    double &slot = history[size_t(it % 20)];
    // Objective range and overflow.
    auto range_test = [&]() -> int {
      if (S > 0 ? po < -objrng : dob < -objrng)
        return S > 0 ? VNT_STAT_ABORT_PRIM_OBJ_LIM : VNT_STAT_ABORT_DUAL_OBJ_LIM;
      if (std::fabs(po) > 9.999999999999999e75 || std::fabs(dob) > 9.999999999999999e75) return BAR_NUMERICAL_TROUBLE;
      return 0;
    };
    auto stop_test = [&]() -> int {
      if (it - it0 >= itlim) {
        if (display) msg_print(env->resch, " Barrier iteration limit exceeded.\n");
        return 10;
      }
      if (int ab = env_check_abort(env)) {
        if (display)
          msg_print(env->resch, "%s",
                    ab == 11   ? " Barrier time limit exceeded.\n"
                    : ab == 25 ? " Barrier limit exceeded.\n"
                               : " Barrier aborted.\n");
        return ab;
      }
      if (polishing && first >= 0) {
        if (merit >= 0.5 * polish_best || merit <= tol2) return 1;
        polish_best = merit;
        return range_test();
      }
      // Met without the constant but not with it: the constant nearly
      // cancels the rest and the gap must fall further. Go on while that
      // measure keeps falling by a quarter; once it stops, the best point
      // that met the tests against the objective without the constant is
      // the answer (with the warning below). Not the run's best iterate:
      // its measure is taken against an objective size that shrinks to 1
      // as the objective nears 0, so an early point far from the optimum
      // can look better than the late ones.
      if (shift_first >= 0) {
        if (feasible && rg0 < eps && ro0 < 10.0 * eps && objmerit < shift_point_merit) {
          shift_point = I;
          shift_point_merit = objmerit;
        }
        if (feasible && objmerit <= eps) return 1;
        if (objmerit >= 0.75 * shift_best) {
          md.loose = true;
          return 1;
        }
        shift_best = objmerit;
        return range_test();
      }
      // Optimal when the residuals fell by eps from the start and are small
      // against the data as well; a vanishing tau beside a growing kappa
      // certifies infeasibility (b'y > 0) or unboundedness (c'x < 0).
      if (rp < eps && rd < eps) {
        if (rg < eps && prel < eps && drel < eps && ro < 10.0 * eps) {
          if (!polishing) return 1;
          first = it;
          return range_test();
        }
        if (rg0 < eps && prel < eps && drel < eps && ro0 < 10.0 * eps && shift_first < 0) {
          shift_first = it;
          shift_best = objmerit;
          shift_point = I;
          shift_point_merit = objmerit;
          return range_test();
        }
        if (tk < 1e-4 * eps && I.kappa > I.tau) {
          const int verdict = -me.pobj * I.tau < me.dobj * I.tau ? 3 : 2;
          // A vanishing tau is also how an ill-conditioned feasible problem
          // can look; the verdict stands only on a certificate it passes.
          // That test is the proof, so the residual of the gap equation
          // (c'x - b'y + kappa against its start) is not asked to fall as
          // well: on data of large size its round-off keeps it near 1e-4
          // while the certificate is already good to 1e-10.
          if (certificate_holds(P, I, me, verdict, bmax, cmax, eps)) return verdict;
        }
      }
      // Once BAR_STALL_START is reached, a merit that fell by less than 10% over
      // the last 20 iterations (or no new best in 20) is a stall.
      if (it >= bar_stall_start && (merit > 0.9 * slot || it - bestit >= 20)) return 6;
      return range_test();
    };
    status = stop_test();
    slot = merit;
    // A polishing step that made the point worse is not the answer: the
    // best iterate is (it met eps when polishing began).
    if (status == VNT_STAT_OPTIMAL && first >= 0 && bestmerit < merit) I = best;
    if (status == VNT_STAT_OPTIMAL && md.loose) {
      I = shift_point;
      md.loose_merit = shift_point_merit;
      measure(P, I, me);
    }
    // The progress callback, then the abort test.
    if (const param_cbslot &cb = env->gen->lpcb; cb.func) {
      env_lockguard g;
      env_lock(&g, env);
      const int r = reinterpret_cast<VNTCALLBACKFUNC>(cb.func)(env, lp, wherefrom, cb.handle);
      env_unlock(&g);
      if (r) status = VNT_STAT_ABORT_USER;
    }
    if (status == VNT_STAT_OPTIMAL && std::fabs(po) + 1e-4 < 1e-4 * std::fabs(constant))
      msg_print(env->warnch, "\nWarning:  Barrier optimality criterion affected by large objective shift.\n");
    if (status != 0) break;
    // Normal equations of this iteration.
    qcp_cone_vectors(B, P.A, sc, cw, scratch.data());
    if (int st = qcp_factor_normal(ns)) {
      // Memory is an error; an abort or limit met inside the factor ends
      // the iterations like the stop test does.
      if (st == VNTERR_NO_MEMORY) return st;
      status = st;
      break;
    }
    // Predictor.
    const std::vector<double> &lam = sc.lambda;
    qcp_apply_scaling(B, sc, me.rd.data(), rds.data());
    qcp_jordan_product(B, lam.data(), lam.data(), lam2.data());
    for (int32_t j = 0; j < n; ++j) rc[size_t(j)] = -lam2[size_t(j)];
    qcp_direction_input in{P.c.data(),
                           P.b.data(),
                           I.y.data(),
                           I.tau,
                           I.kappa,
                           rds.data(),
                           me.rp.data(),
                           rc.data(),
                           -I.tau * I.kappa,
                           me.gapt + I.kappa,
                           0.0,
                           1,
                           int(env->bar->CONE_SECOND_SOLVE)};
    if (int st = qcp_solve_direction(ns, in, dir)) {
      status = st;
      break;
    }
    double aa = qcp_max_step(B, lam.data(), dir.dx.data(), dir.dz.data(), I.tau, dir.dtau, I.kappa, dir.dkappa);
    aa = qcp_neighbourhood_cut(B, lam.data(), dir.dx.data(), dir.dz.data(), I.tau, dir.dtau, I.kappa, dir.dkappa, 1e-5,
                               nu, aa);
    const double a = std::min(1.0, aa), t = 1.0 - a;
    double gamma = std::clamp(std::min(t * t, 0.5) * t, 1e-4, 0.5);
    const double mu = (I.tau * I.kappa + dotv(lam, lam)) / nu;
    if (mu < 0.001 * eps) gamma = std::max(gamma, 0.1);
    const double beta = a > 0.4 ? 0.001 : 1e-4;
    // Corrector with the second-order term.
    qcp_jordan_product(B, dir.dx.data(), dir.dz.data(), corr.data());
    for (int32_t j = 0; j < n; ++j) rc[size_t(j)] = -lam2[size_t(j)] - corr[size_t(j)];
    for (int32_t j = 0; j < n; ++j)
      if (B.kind[size_t(j)] >= 0 || ~B.kind[size_t(j)] == j) rc[size_t(j)] += gamma * mu;
    std::vector<double> rdsg(rds), rpg(me.rp);
    for (double &v : rdsg) v *= 1.0 - gamma;
    for (double &v : rpg) v *= 1.0 - gamma;
    in.rd_scaled = rdsg.data();
    in.rp = rpg.data();
    in.rtk = gamma * mu - I.tau * I.kappa - dir.dtau * dir.dkappa;
    in.rgap = (me.gapt + I.kappa) * (1.0 - gamma);
    in.gamma = gamma;
    if (int st = qcp_solve_direction(ns, in, dir)) {
      status = st;
      break;
    }
    double ac = qcp_max_step(B, lam.data(), dir.dx.data(), dir.dz.data(), I.tau, dir.dtau, I.kappa, dir.dkappa);
    ac = qcp_neighbourhood_cut(B, lam.data(), dir.dx.data(), dir.dz.data(), I.tau, dir.dtau, I.kappa, dir.dkappa, beta,
                               nu, ac);
    const double alpha = 0.998 * std::min(1.0, ac);
    for (int32_t j = 0; j < n; ++j) {
      xt[size_t(j)] = lam[size_t(j)] + alpha * dir.dx[size_t(j)];
      zt[size_t(j)] = lam[size_t(j)] + alpha * dir.dz[size_t(j)];
    }
    take_step(P, sc, dir, alpha, gamma, me, I, corr);
    if (int st = qcp_update_scaling(B, sc, xt.data(), zt.data())) {
      status = st;
      break;
    }
    if (md.recentre) {
      double rdmax = 0.0;
      for (double v : me.rd) rdmax = std::max(rdmax, std::fabs(v));
      recentre_splits(P, I, sc, 0.01 * rdmax);
    }
  }
  // A limit stop after an iteration keeps the current point for the next
  // call; any other end drops a kept one.
  if (is_limit_status(status) && it > it0) {
    const double norms[4] = {np, nd, ng, ratio0};
    keep_point(user, P, I, it, norms);
  } else if (user->bar && user->bar->view && user->bar->view->viewkind == 2) {
    bar_free_problem_record(user, env_clock(env));
  }
  // Statuses other than optimal, infeasible, unbounded and the limits go
  // back to the best iterate; a feasible best iterate reports 6.
  if (status != VNT_STAT_OPTIMAL && status != VNT_STAT_UNBOUNDED && status != VNT_STAT_INFEASIBLE &&
      !abort_is_stop(status)) {
    measure(P, best, me);
    const bool feas = rel_feasible(me, best, false) && rel_feasible(me, best, true);
    if (feas || status == BAR_NUMERICAL_TROUBLE) status = VNT_STAT_NUM_BEST;
    if (display && &best != &I)
      log_line(env, it, S * me.pobj + offset, S * me.dobj + offset, me.pinf, me.dinf, (best.tau / best.kappa) / ratio0,
               "  *  ");
    I = best;
    md.merit = bestmerit;
  }
  // An optimum whose rows miss their own sizes' tolerance is corrected
  // (a tenth of the feasibility tolerance, room for the map back).
  if (status == VNT_STAT_OPTIMAL)
    if (int st = polish_rows(P, I, me, sc, cw, ns, 0.1 * env->gen->EPRHS)) return st;
  if (status == VNT_STAT_OPTIMAL) {
    measure(P, I, me);
    md.row_miss = row_relative_residual(P, I, me);
  }
  res->itcnt = it;
  md.its = it - it0;
  if (it == it0 && is_limit_status(status)) return status;
  // The solution in the problem's terms.
  const double tau = I.tau;
  std::vector<double> xs = I.x;
  if (boost) unboost_point(pairs, xs);
  for (cone_boost &p : pairs) p.s = (xs[size_t(p.h)] + xs[size_t(p.m)]) / tau;
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    const colmap &cm = P.map[size_t(j)];
    double v = xs[size_t(cm.pos)] / tau;
    if (cm.neg >= 0) v -= xs[size_t(cm.neg)] / tau;
    x[j] = cm.shift + cm.sign * v;
  }
  double obj = d->objoffset;
  for (int32_t j = 0; j < d->ncols; ++j) obj += d->obj[j] * x[j];
  for (int32_t i = 0; i < d->nrows; ++i) {
    slack[i] = d->rhs[i];
    pi[i] = I.y[size_t(i)] / tau;
  }
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    double s = 0.0;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      slack[d->matind[p]] -= d->matval[p] * x[j];
      s += d->matval[p] * pi[d->matind[p]];
    }
    dj[j] = (j < d->ncols ? S * d->obj[j] : 0.0) - s;
  }
  res->obj = obj;
  measure(P, I, me);
  res->pfeas = status == VNT_STAT_OPTIMAL || rel_feasible(me, I, false);
  res->dfeas = status == VNT_STAT_OPTIMAL || rel_feasible(me, I, true);
  res->feasseen = res->pfeas && res->dfeas;
  return status;
}

}  // namespace
