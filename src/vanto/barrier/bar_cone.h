// The cone barrier: a homogeneous self-dual interior-point method on
// second-order cones with Nesterov-Todd scaling.
//
// It works on a problem in standard cone form
//   minimize c'x  subject to  A x = b,  x in K,
// where K is a product of nonnegative entries (every column that belongs to
// no cone, and the slacks of inequality rows, which are columns here too)
// and second-order cones x_h >= ||x_rest||_2 over member lists, head first.
// The kernels below act block by block on vectors of that length: first the
// nonnegative entries, then the cones.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct vntenv;
struct vntlp;
struct barresult;

// The blocks of a vector: kind[j] >= 0 for a nonnegative entry (its own
// index), the one's complement of the cone's head for a cone member (the
// head included). Cone c's members are mem[start[c] .. start[c+1]), head
// first.
struct qcp_cone_blocks {
  int32_t n = 0;
  std::vector<int32_t> kind;
  std::vector<int64_t> start{0};
  std::vector<int32_t> mem;
  std::vector<int32_t> cone;  // per entry: its cone, -1 for a nonnegative one
  int32_t ncones() const { return int32_t(start.size()) - 1; }
  // Adds a cone over cols (head first) and marks their kinds.
  void add_cone(const std::vector<int32_t> &cols);
};

// The Nesterov-Todd scaling W and the scaled point lambda = W^-1 x = W z.
// Nonnegative entry j: w[j] = x/z (W's block is sqrt w). Cone c with
// W = eta Wbar (wbar'J wbar = 1): w of member i = sqrt 2 eta wbar_i,
// eta2[c] = eta^2, f[c] = sqrt 2 eta, q[c] = sqrt 2 (f + w_head).
struct qcp_cone_scaling {
  std::vector<double> lambda, w, eta2, f, q;
};

// The identity scaling: lambda = w = 1 on nonnegative entries, (sqrt 2, 0, ..)
// on every cone, eta^2 = 1, f = sqrt 2, q = 4.
void qcp_scaling_identity(const qcp_cone_blocks &b, qcp_cone_scaling &s);
// out = W v and out = W^-1 v (out may not alias v).
void qcp_apply_scaling(const qcp_cone_blocks &b, const qcp_cone_scaling &s, const double *v, double *out);
void qcp_apply_scaling_inverse(const qcp_cone_blocks &b, const qcp_cone_scaling &s, const double *v, double *out);
// The new scaling from the new scaled points xt, zt (expressed in the old
// scaling); lambda becomes the new scaled point. 0, or 42 when a point left
// its cone (w is then unchanged).
int qcp_update_scaling(const qcp_cone_blocks &b, qcp_cone_scaling &s, const double *xt, const double *zt);
// out = u o v (Jordan product) and out with lambda o out = r.
void qcp_jordan_product(const qcp_cone_blocks &b, const double *u, const double *v, double *out);
void qcp_jordan_divide(const qcp_cone_blocks &b, const double *lambda, const double *r, double *out);
// Largest step (at most 1.2) keeping lambda + alpha dx and lambda + alpha dz
// in every block and tau, kappa nonnegative.
double qcp_max_step(const qcp_cone_blocks &b, const double *lambda, const double *dx, const double *dz, double tau,
                    double dtau, double kappa, double dkappa);
// The step root of one cone block along d (the quadratic-root rules with the
// x0.8 shrink); exposed for its own tests.
double qcp_cone_step(double u, double w, double o);
// Shortens alpha until the new point stays in the beta-neighbourhood of the
// central path (nu: the complementarity dimension).
double qcp_neighbourhood_cut(const qcp_cone_blocks &b, const double *lambda, const double *dx, const double *dz,
                             double tau, double dtau, double kappa, double dkappa, double beta, double nu,
                             double alpha);

// A matrix in both column-wise (rows ascending in a column) and row-wise
// form; rpos[k] is the column position of row entry k.
struct qcp_sparse {
  int32_t m = 0, n = 0;
  std::vector<int64_t> cbeg;
  std::vector<int32_t> cind;
  std::vector<double> cval;
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rind;
  std::vector<int64_t> rpos;
  // Builds the row copy from the column form.
  void fill_rows();
};

// The per-cone row patterns and cone vectors of A W^2 A' and the per-row
// lists of the cones whose pattern holds the row.
struct qcp_cone_work {
  std::vector<std::vector<int32_t>> pattern;   // per cone, sorted rows
  std::vector<std::vector<double>> vec;        // per cone, v = A_K w_K on the pattern
  std::vector<std::vector<int32_t>> rowcones;  // per row
};
void qcp_build_cone_work(const qcp_cone_blocks &b, const qcp_sparse &A, qcp_cone_work &cw);
// Recomputes every cone's v = sum of w_i a_i along its pattern (scratch:
// m zeroed doubles, zeroed again on return).
void qcp_cone_vectors(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s, qcp_cone_work &cw,
                      double *scratch);
// Adds row r of M = A W^2 A' (entries on and right of the diagonal) into
// dense_row, whose positions r..m-1 the caller has zeroed.
void qcp_normal_row(const qcp_cone_blocks &b, const qcp_sparse &A, const qcp_cone_scaling &s, const qcp_cone_work &cw,
                    int32_t r, double *dense_row);

// The rows of A·A' that a cone's columns touch form one dense block of
// the cone's matrix. For every cone of the view (conebeg/conecols, head
// first) pattern[head] becomes a new array with the sorted union of the
// rows of the cone's columns and patlen[head] its length; unless
// skip[head] is set (skip may be null), every other member shares that
// array and length, else keeps what the caller left. 0, or 1001 when an
// array cannot be made (that cone's pattern stays null; the others are
// made and must still be freed).
struct barview;
int qcp_cone_row_patterns(vntenv *env, const barview *view, const int32_t *skip, int32_t *patlen, int32_t **pattern);
// Frees what qcp_cone_row_patterns made and nulls every cone member's
// pointer.
void qcp_free_cone_row_patterns(vntenv *env, const barview *view, int32_t **pattern);

// The refinement setting of CONE_REFINEMENT: refine when the pivot
// ratio reaches threshold; stop at target times ||rhs||_1; passes per call.
struct qcp_refine_setting {
  double threshold, target;
  int passes;
};
qcp_refine_setting qcp_refine_table(int setting);

// The normal-equations system of one iteration: M = A W^2 A' factored by
// the barrier's sparse engine on a work record of its own in cone mode
// (view kind 2), made by the first factorization: the sparse part holds the
// nonnegative entries (weight w_j), the cone members (weight eta^2, -eta^2
// at the head) and the outer products v v' of the cone vectors, except for
// the columns the cone detection found dense. A dense cone head adds its
// cone's v v' and -eta^2 a_h a_h' as two rank-one updates, a dense member
// eta^2 a_j a_j', any other dense column w_j a_j a_j'.
struct barwork;
struct qcp_work_deleter {
  void operator()(barwork *w) const;
};
struct qcp_normal_system {
  vntenv *env;
  const qcp_cone_blocks *b;
  const qcp_sparse *A;
  const qcp_cone_scaling *s;
  const qcp_cone_work *cw;
  int refine = 2;  // CONE_REFINEMENT
  double pivot_ratio = 1.0;
  std::unique_ptr<barwork, qcp_work_deleter> work{};
  std::vector<char> sense{};  // all 'E': the rows of the standard cone form
};
// The work record, ordering and symbolic factor of M (printing the
// factor's summary under BARDISPLAY > 0); done by the first factorization
// when not called before. 0, 1001 or the status of the ordering.
int qcp_prepare_normal(qcp_normal_system &ns);
// Factors M from the current scaling and cone vectors (qcp_cone_vectors
// first). 0, 1001, or the status of the ordering or the numeric factor
// (an abort status among them).
int qcp_factor_normal(qcp_normal_system &ns);
// dy with M dy = A W r + rm and dx~ = W A' dy - r, improved by a scaled
// correction and, on an ill-conditioned factor, conjugate gradients.
int qcp_solve_normal(const qcp_normal_system &ns, const double *r, const double *rm, double *dx_out, double *dy_out);

// Inputs of one search direction of the homogeneous system.
struct qcp_direction_input {
  const double *c;     // n (in the minimizing sense)
  const double *bvec;  // m
  const double *y;     // m
  double tau, kappa;
  const double *rd_scaled;  // W times the reduced dual residual (n)
  const double *rp;         // reduced primal residual (m)
  const double *rc;         // complementarity right-hand side (n)
  double rtk, rgap;         // tau-kappa and gap right-hand sides
  double gamma;
  int homogeneous;  // 0: tau held at 1, kappa at 0
  int form;         // CONE_SECOND_SOLVE: 0 automatic, 1 form A, 2 form B
};
struct qcp_direction {
  std::vector<double> dx, dy, dz;
  double dtau = 0.0, dkappa = 0.0;
};
// 0, 42 (tau elimination broke down or the direction blew up) or 1001.
int qcp_solve_direction(const qcp_normal_system &ns, const qcp_direction_input &in, qcp_direction &out);

// The cone barrier on a problem whose quadratic constraints are cones in
// cone form (diagonal triplets, +1 on the members and -1 on the head for
// sense 'L', negated for 'G', no linear part, right-hand side 0). Fills x
// (ncolsext), slack (nrows), dj (ncolsext), pi (nrows) in the problem's
// conventions and returns a status (1 to 999) or an error code (1031 when a
// constraint is not in cone form).
int qcp_baropt(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res);
// Whether qcp_baropt takes lp as it stands: no quadratic objective and every
// quadratic constraint in cone form.
bool qcp_in_cone_form(const vntlp *lp);
