// Outer approximation of convex quadratic constraints by linear cuts.
//
// A constraint is read in less-or-equal form f(x) <= 0 (a 'G' constraint
// negated) and falls into one of three convex forms:
//   - a second-order cone   sum d_j x_j^2 - c h^2 <= r   (no linear terms,
//     d_j > 0, c > 0, r <= 0, head h >= 0), measured as
//     sqrt(sum d_j x_j^2 - r) - sqrt(c) h;
//   - a rotated cone        sum d_j x_j^2 - c y z <= r   (no linear terms,
//     no square of y or z, r <= 0, y, z >= 0), measured as
//     sqrt(sum d_j x_j^2 + c/4 (y - z)^2 - r) - sqrt(c)/2 (y + z);
//   - a convex quadratic    a'x + x'Qx - b <= 0 with Q positive
//     semi-definite, measured by its value.
// The tangent cut at a point is the linearisation of the measure there: it
// is valid for every point of the convex set and its violation at the point
// equals the measure's, so a cut separates the point exactly when the
// measure is positive.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct qconstr;

constexpr int QCP_OA_NONCONVEX = 0;
constexpr int QCP_OA_CONE = 1;
constexpr int QCP_OA_ROTATED = 2;
constexpr int QCP_OA_CONVEX = 3;

// The form of q by its structure and the lower bounds lb of the columns:
// the two cone forms, else QCP_OA_CONVEX when psd_check is false (the
// caller knows the matrix is semi-definite) or the matrix is positive
// semi-definite, else QCP_OA_NONCONVEX.
int qcp_oa_form(const qconstr *q, const double *lb, bool psd_check);

// Every quadratic constraint of lp in one of the convex forms: 0, or -5002
// after the not-convex report naming the first one that is not.
int qcp_oa_check_convex(vntenv *env, vntlp *lp);

// The measure of q (of the given form) at x; positive when violated.
double qcp_oa_violation(const qconstr *q, int form, const double *x);

// The tangent cut of q at x, sense 'L': ind, val (duplicates merged) and
// *rhs. False when the linearisation is empty (a cone at its apex).
bool qcp_oa_tangent(const qconstr *q, int form, const double *x, std::vector<int32_t> &ind, std::vector<double> &val,
                    double *rhs);
