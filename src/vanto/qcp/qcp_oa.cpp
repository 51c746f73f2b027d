// Outer approximation of convex quadratic constraints: the form of a
// constraint, its measure at a point and the tangent cut there.
#include "qcp/qcp_oa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"

namespace {

// Columns the Cholesky test of a general constraint's matrix handles; a
// larger matrix is not taken as convex.
constexpr int32_t kDenseLimit = 2000;

// Factor that turns a 'G' constraint into less-or-equal form. It must be applied to the matrix,
// the linear part and the right-hand side alike.
double sign_of(const qconstr *q) { return q->sense == 'G' ? -1.0 : 1.0; }

// Stored zeros do not count, so a constraint with only zero linear coefficients can still be a
// cone.
bool has_linear(const qconstr *q) {
  for (int32_t k = 0; k < q->linnzcnt; ++k)
    if (q->linval[k] != 0.0) return true;
  return false;
}

// The head of a cone (-1 when q is not one).
int32_t cone_head(const qconstr *q, const double *lb) {
  // Accepts squares only, with exactly one negative and at least one positive: x^2 + y^2 - h^2 <=
  // 0 gives h.
  const double s = sign_of(q);
  int32_t head = -1, members = 0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    const double v = s * q->quadval[k];
    if (v == 0.0) continue;
    if (q->quadrow[k] != q->quadcol[k]) return -1;
    if (v < 0.0) {
      if (head >= 0) return -1;
      head = q->quadcol[k];
    } else {
      ++members;
    }
  }
  // With a positive right-hand side the points around the apex would join both halves and the set
  // would not be convex.
  if (head < 0 || members == 0 || s * q->rhs > 0.0) return -1;
  // A null lb skips the sign test on the head; the measure and the cut use this once the form is
  // known.
  if (lb && lb[head] < -1e-10) return -1;
  return head;
}

// The product entry of a rotated cone (-1 when q is not one).
int64_t rotated_entry(const qconstr *q, const double *lb) {
  // Accepts one product with a negative coefficient, plus any number of positive squares: x^2 -
  // 2yz <= 0 qualifies, and so does -yz <= -1 with no square at all.
  const double s = sign_of(q);
  int64_t prod = -1;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    const double v = s * q->quadval[k];
    if (v == 0.0) continue;
    if (q->quadrow[k] == q->quadcol[k]) {
      if (v < 0.0) return -1;
      continue;
    }
    if (v > 0.0 || prod >= 0) return -1;
    prod = k;
  }
  if (prod < 0 || s * q->rhs > 0.0) return -1;
  const int32_t y = q->quadrow[prod], z = q->quadcol[prod];
  // The squares can be checked against y and z only now, since the product may be stored after
  // them.
  for (int64_t k = 0; k < q->quadnzcnt; ++k)
    if (q->quadval[k] != 0.0 && q->quadrow[k] == q->quadcol[k] && (q->quadcol[k] == y || q->quadcol[k] == z)) return -1;
  if (lb && (lb[y] < -1e-10 || lb[z] < -1e-10)) return -1;
  return prod;
}

// Positive semi-definiteness of the (less-or-equal form) matrix of q by a
// dense Cholesky factorization that lets a zero pivot pass only over a
// zero column.
bool semidefinite(const qconstr *q) {
  // Works on the columns that occur in nonzero entries, renumbered densely. No such entry means a
  // linear constraint, which is convex.
  const double s = sign_of(q);
  std::vector<int32_t> cols;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    if (q->quadval[k] == 0.0) continue;
    cols.push_back(q->quadrow[k]);
    cols.push_back(q->quadcol[k]);
  }
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  const size_t n = cols.size();
  if (n == 0) return true;
  // Tested before the allocation: at the limit the matrix already takes 2000 * 2000 * 8 bytes, or
  // 32 MB.
  if (n > size_t(kDenseLimit)) return false;
  std::vector<double> m(n * n, 0.0);
  auto pos = [&](int32_t j) { return size_t(std::lower_bound(cols.begin(), cols.end(), j) - cols.begin()); };
  double scale = 0.0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    if (q->quadval[k] == 0.0) continue;
    const size_t r = pos(q->quadrow[k]), c = pos(q->quadcol[k]);
    const double v = s * q->quadval[k];
    if (r == c) {
      m[r * n + r] += v;
    } else {
      // A product's coefficient is split over both triangles: 4xy puts 2 in each. Duplicate
      // entries add up.
      m[r * n + c] += 0.5 * v;
      m[c * n + r] += 0.5 * v;
    }
    scale = std::max(scale, std::fabs(v));
  }
  // Relative to the largest coefficient, so multiplying the constraint by a constant does not
  // change the verdict.
  const double tol = 1e-9 * scale;
  for (size_t i = 0; i < n; ++i) {
    const double piv = m[i * n + i];
    if (piv < -tol) return false;
    // A zero pivot above a nonzero entry a gives a 2 by 2 minor of -a^2, so the matrix is
    // indefinite; otherwise there is nothing to eliminate.
    if (piv <= tol) {
      for (size_t j = i + 1; j < n; ++j)
        if (std::fabs(m[j * n + i]) > 1e-7 * scale) return false;
      continue;
    }
    // Only the lower triangle is updated and read. For x^2 + 4xy + y^2 the first pivot is 1 and l
    // = 2, so the next pivot is 1 - 2 * 2 = -3 and the test fails.
    for (size_t j = i + 1; j < n; ++j) {
      const double l = m[j * n + i] / piv;
      if (l == 0.0) continue;
      for (size_t k = i + 1; k <= j; ++k) m[j * n + k] -= l * m[k * n + i];
    }
  }
  return true;
}

// Uses the stored coefficients without the sign; callers multiply by sign_of themselves.
double quad_value(const qconstr *q, const double *x) {
  double v = 0.0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) v += q->quadval[k] * x[q->quadrow[k]] * x[q->quadcol[k]];
  return v;
}

// sum d_j x_j^2 over the positive squares (the members of a cone form).
double member_sum(const qconstr *q, const double *x, double s) {
  double v = 0.0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    const double d = s * q->quadval[k];
    if (d > 0.0 && q->quadrow[k] == q->quadcol[k]) v += d * x[q->quadcol[k]] * x[q->quadcol[k]];
  }
  return v;
}

// Sorts the terms by column, adds up duplicates and drops sums of exactly zero: (3, 1.5), (1, 2),
// (3, -1.5) leaves only (1, 2).
void merge(std::vector<std::pair<int32_t, double>> &t, std::vector<int32_t> &ind, std::vector<double> &val) {
  std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  ind.clear();
  val.clear();
  for (size_t k = 0; k < t.size();) {
    const int32_t j = t[k].first;
    double v = 0.0;
    for (; k < t.size() && t[k].first == j; ++k) v += t[k].second;
    if (v != 0.0) {
      ind.push_back(j);
      val.push_back(v);
    }
  }
}

}  // namespace

// The cone forms come first because their matrices have a negative eigenvalue, so the
// semi-definite test would reject them. A linear term rules them out.
int qcp_oa_form(const qconstr *q, const double *lb, bool psd_check) {
  if (!has_linear(q)) {
    if (cone_head(q, lb) >= 0) return QCP_OA_CONE;
    if (rotated_entry(q, lb) >= 0) return QCP_OA_ROTATED;
  }
  return !psd_check || semidefinite(q) ? QCP_OA_CONVEX : QCP_OA_NONCONVEX;
}

int qcp_oa_check_convex(vntenv *env, vntlp *lp) {
  const qconstrstore *qs = lp ? lp->qc : nullptr;
  // A missing problem or constraint store counts as no constraints and returns 0.
  const int32_t n = qs ? qs->count : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (qcp_oa_form(qs->records[i], lp->lpdata->lb, true) != QCP_OA_NONCONVEX) continue;
    // The report depends on the message text being found; the error code is returned either way.
    if (const char *fmt = err_text(env, VNTERR_Q_NOT_POS_DEF)) {
      char name[300], line[VNTMESSAGEBUFSIZE];
      std::snprintf(name, sizeof name, "'%.255s'", qcp_get_name(env, lp, i));
      std::snprintf(line, sizeof line, fmt, name);
      msg_print(env->errch, "%s", line);
    }
    return -VNTERR_Q_NOT_POS_DEF;
  }
  return 0;
}

// form must be the one qcp_oa_form gave for q, since the head or product found here is used as an
// index without a test.
double qcp_oa_violation(const qconstr *q, int form, const double *x) {
  const double s = sign_of(q), r = s * q->rhs;
  if (form == QCP_OA_CONE) {
    const int32_t h = cone_head(q, nullptr);
    double c = 0.0;
    for (int64_t k = 0; k < q->quadnzcnt; ++k)
      if (q->quadrow[k] == h && q->quadcol[k] == h) c -= s * q->quadval[k];
    // The root's argument cannot be negative because r <= 0 in this form. For x^2 + y^2 - h^2 <= 0
    // at x = 3, y = 4, h = 2 the measure is 5 - 2 = 3.
    return std::sqrt(member_sum(q, x, s) - r) - std::sqrt(c) * x[h];
  }
  if (form == QCP_OA_ROTATED) {
    const int64_t p = rotated_entry(q, nullptr);
    const int32_t y = q->quadrow[p], z = q->quadcol[p];
    // Uses yz = ((y + z)^2 - (y - z)^2) / 4, which turns the product into a head y + z and one
    // more member y - z.
    const double c = -s * q->quadval[p], w = x[y] - x[z];
    return std::sqrt(member_sum(q, x, s) + 0.25 * c * w * w - r) - 0.5 * std::sqrt(c) * (x[y] + x[z]);
  }
  double v = s * quad_value(q, x) - r;
  for (int32_t k = 0; k < q->linnzcnt; ++k) v += s * q->linval[k] * x[q->linind[k]];
  return v;
}

bool qcp_oa_tangent(const qconstr *q, int form, const double *x, std::vector<int32_t> &ind, std::vector<double> &val,
                    double *rhs) {
  const double s = sign_of(q), r = s * q->rhs;
  std::vector<std::pair<int32_t, double>> t;
  t.reserve(size_t(q->quadnzcnt) + size_t(q->linnzcnt) + 2);
  if (form == QCP_OA_CONE || form == QCP_OA_ROTATED) {
    double extra = 0.0, w = 0.0, c = 0.0;
    int32_t h = -1, y = -1, z = -1;
    if (form == QCP_OA_CONE) {
      h = cone_head(q, nullptr);
      for (int64_t k = 0; k < q->quadnzcnt; ++k)
        if (q->quadrow[k] == h && q->quadcol[k] == h) c -= s * q->quadval[k];
    } else {
      const int64_t p = rotated_entry(q, nullptr);
      y = q->quadrow[p];
      z = q->quadcol[p];
      c = -s * q->quadval[p];
      w = x[y] - x[z];
      extra = 0.25 * c * w * w;
    }
    // n is the root in the measure. Its gradient times the point, less the measure, comes to r /
    // n, hence the right-hand side below; with r = 0 the cut passes through the origin.
    const double n = std::sqrt(member_sum(q, x, s) + extra - r);
    // The gradient divides by n. The negated test also refuses a NaN, and ind, val and rhs are
    // left as they were.
    if (!(n > 1e-12)) return false;
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      const double d = s * q->quadval[k];
      const int32_t j = q->quadcol[k];
      if (d > 0.0 && q->quadrow[k] == j) t.emplace_back(j, d * x[j] / n);
    }
    if (form == QCP_OA_CONE) {
      // At x = 3, y = 4, h = 2 in the unit cone the cut is 0.6x + 0.8y - h <= 0, violated there by
      // 5 - 2 = 3, just as the measure is.
      t.emplace_back(h, -std::sqrt(c));
    } else {
      t.emplace_back(y, 0.25 * c * w / n - 0.5 * std::sqrt(c));
      t.emplace_back(z, -0.25 * c * w / n - 0.5 * std::sqrt(c));
    }
    *rhs = r / n;
  } else {
    // The constant of the linearisation moves to the right: x^2 <= 4 at x = 3 gives 6x <= 4 + 9 =
    // 13, violated by 18 - 13 = 5 = 9 - 4.
    for (int32_t k = 0; k < q->linnzcnt; ++k) t.emplace_back(q->linind[k], s * q->linval[k]);
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      const double v = s * q->quadval[k];
      const int32_t i = q->quadrow[k], j = q->quadcol[k];
      if (i == j) {
        t.emplace_back(j, 2.0 * v * x[j]);
      } else {
        t.emplace_back(i, v * x[j]);
        t.emplace_back(j, v * x[i]);
      }
    }
    *rhs = r + s * quad_value(q, x);
  }
  // A column can have both a linear and several quadratic terms; if they all cancel, no cut is
  // left and the result is false.
  merge(t, ind, val);
  return !ind.empty();
}
