// Outer approximation of the quadratic constraints of a MIQCP searched with
// linear node relaxations: the node LP holds the linear part only, and its
// node-QCP record the convex quadratic constraints (cones and convex
// quadratics, qcp/qcp_oa.h). Tangent cuts of type 23 ("Cone") at node LP
// points and on unbounded directions go to the search pool like lazy rows.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct cutpoolpart;
struct qconstrstore;

constexpr int MIPEXT_CUTTYPE_CONE = 23;

// The quadratic constraints the node LP leaves to the outer approximation
// (null when it has none).
const qconstrstore *mipext_cone_store(const vntlp *nodelp);

// Tangent cuts at x of every constraint of the node LP's record whose
// measure exceeds tol, into part. *stored counts the cuts the part took,
// *maxviol (when given) the largest measure. 0 or a status.
int mipext_cone_tangent_cuts(vntenv *env, const vntlp *nodelp, const double *x, cutpoolpart *part, double tol,
                             int32_t *stored, double *maxviol);

// The relative violation at x of every constraint of the node LP's record
// (rel: one entry per constraint, in the record's order): its measure over
// max(1, largest |x_j| of its columns) when the measure is positive, else 0.
// The number of constraints (0 without a record).
int32_t mipext_cone_relative_violations(const vntlp *nodelp, const double *x, std::vector<double> &rel);

// The rules of the root choice between linear and quadratic node
// relaxations, which runs at most MIPEXT_CHOICE_PASSES tangent-cut rounds.
// stall_rule at pass g (rel: the relative violations of every pass so
// far): from pass 31 on, each constraint's violations of the last five
// passes against those 25 passes earlier (earlier ones up to 1e-5 left
// out; with none left the ratio reads just above 0.03): a mean ratio above
// 0.6 stalls the approximation (-1, at the first such constraint); a
// constraint still violated by more than 1e-4 whose mean ratio exceeds
// 0.03 keeps it going (0); else it has converged (1). Before pass 31: 0.
// share_rule after every pass without a decision, with m, u, o the
// objective at pass 0, at pass MIPEXT_CHOICE_EARLY and at the last: 1 when
// the bound made more than 0.85 of its move by the early pass (or did not
// move), else -1.
constexpr int MIPEXT_CHOICE_PASSES = 50;
constexpr int MIPEXT_CHOICE_EARLY = 10;
int mipext_cone_stall_rule(const std::vector<std::vector<double>> &rel, int g);
int mipext_cone_share_rule(double m, double u, double o);

// True when x satisfies every quadratic constraint of lp within tol (true
// without any). A cone is measured in its norm form ||w|| - h, whose
// violation d is a violation near 2 d h of ||w||^2 - h^2 <= 0, d of its
// size h^2 (at least 1) twice over: the norm form must meet half of tol
// for the quadratic constraint as the user states it to meet tol.
bool mipext_cone_satisfied(const vntlp *lp, const double *x, double tol);

// The check of a node LP's integral point x (objective *z, minimisation
// form) against the quadratic constraints: when one is violated by more
// than EPRHS, the integer columns are fixed at their values, the other
// columns keep the node LP's bounds, and the continuous problem of the
// node LP's record is solved by the barrier. *result: 0 none violated, 1
// solved (x and *z replaced), 2 infeasible, 3 no answer. 0 or a status.
int mipext_cone_check_candidate(vntenv *env, vntlp *lp, vntlp *nodelp, double *x, double *z, int *result);
