// An independent check of MIP answers against the model file itself.
//
// The benchmarks and the tests read each MPS file a second time with the
// small reader below (its own code: none of the library's reader, presolve
// or feasibility routines), and check every final point a solver reports:
// column bounds, integrality, row activities against their sides, and the
// objective recomputed from the file against the objective reported. The
// reported optimum and bound are checked against the optimum on record.
//
// The reader knows the sections NAME, OBJSENSE (MIN/MAX, on the same or the
// next line), ROWS, COLUMNS (with the INTORG/INTEND markers), RHS (a right
// side on the objective row is minus its constant), RANGES, BOUNDS (UP, LO,
// FX, FR, MI, PL, BV, LI, UI) and ENDATA, fields separated by blanks, the
// set names of RHS, RANGES and BOUNDS optional (entries of a set other than
// the first one named are left out). Integer columns without a
// bound keep [0, +inf). A negative UP bound on a column whose lower bound
// is 0 makes the lower bound -inf (the usual convention of MPS readers).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

struct mps_model {
  bool maximize = false;
  std::string objname;
  double objconst = 0.0;
  std::vector<std::string> colname;
  std::vector<double> obj, lb, ub;
  std::vector<char> integer;
  std::vector<std::string> rowname;
  std::vector<char> rowtype;  // 'L', 'G', 'E'
  std::vector<double> rlo, rhi;
  std::vector<double> rhs;                                   // the RHS entry of each row (0 without one)
  std::vector<std::vector<std::pair<int, double>>> rowcoef;  // row -> (column, value)
  std::vector<char> hasbound;                                // the column has a BOUNDS entry
  std::unordered_map<std::string, int> colindex, rowindex;
  std::string error;  // non-empty when the file could not be read

  // How far v lies below the limit b, relative to 1 + |b| (0 for an
  // infinite limit).
  static double below(double v, double b) {
    if (!std::isfinite(b) || v >= b) return 0;
    return (b - v) / (1 + std::fabs(b));
  }
  // The largest violation of a row or a bound at x (one value per column in
  // file order), relative to 1 + |its side or bound|.
  double violation(const double *x) const {
    double worst = 0;
    for (size_t i = 0; i < rowcoef.size(); ++i) {
      double a = 0;
      for (const auto &[j, v] : rowcoef[i]) a += v * x[j];
      worst = std::max({worst, below(a, rlo[i]), below(rhi[i], a)});
    }
    for (size_t j = 0; j < obj.size(); ++j) worst = std::max({worst, below(x[j], lb[j]), below(ub[j], x[j])});
    return worst;
  }
  // The largest distance of an integer column from an integer at x.
  double fractionality(const double *x) const {
    double worst = 0;
    for (size_t j = 0; j < obj.size(); ++j)
      if (integer[j]) worst = std::max(worst, std::fabs(x[j] - std::round(x[j])));
    return worst;
  }
  // The objective at x, with the file's constant.
  double objective(const double *x) const {
    double z = objconst;
    for (size_t j = 0; j < obj.size(); ++j) z += obj[j] * x[j];
    return z;
  }
};

namespace mip_check_detail {

inline bool number(const std::string &s, double *v) {
  char *end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && end != s.c_str() && *end == '\0';
}

}  // namespace mip_check_detail

// Reads the model; on failure the error text says why.
inline mps_model mps_read(const std::string &path) {
  using mip_check_detail::number;
  mps_model m;
  std::ifstream in(path);
  if (!in) {
    m.error = "cannot open " + path;
    return m;
  }
  std::vector<double> rhs;
  std::vector<char> has_range;
  std::vector<double> range;
  std::string line, section;
  bool intmarker = false;
  long lineno = 0;
  // The set names of RHS, RANGES and BOUNDS: the first one met in each.
  std::string rhsset, rangeset, boundset;
  auto take_set = [](std::string &first, const std::string &name) {
    if (first.empty()) first = name;
    return first == name;
  };
  auto fail = [&](const std::string &why) {
    m.error = path + ":" + std::to_string(lineno) + ": " + why;
    return m;
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '*') continue;
    std::istringstream ls(line);
    std::vector<std::string> t;
    for (std::string w; ls >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      section = t[0];
      if (section == "OBJSENSE" && t.size() > 1) m.maximize = t[1] == "MAX" || t[1] == "MAXIMIZE";
      if (section == "ENDATA") break;
      continue;
    }
    if (section == "OBJSENSE") {
      m.maximize = t[0] == "MAX" || t[0] == "MAXIMIZE";
    } else if (section == "ROWS") {
      if (t.size() < 2) return fail("short ROWS line");
      const char type = t[0][0];
      if (type == 'N') {
        if (m.objname.empty()) m.objname = t[1];
        continue;  // further free rows are ignored
      }
      if (type != 'L' && type != 'G' && type != 'E') return fail("unknown row type " + t[0]);
      m.rowindex[t[1]] = int(m.rowname.size());
      m.rowname.push_back(t[1]);
      m.rowtype.push_back(type);
      m.rowcoef.emplace_back();
    } else if (section == "COLUMNS") {
      if (t.size() >= 3 && t[1] == "'MARKER'") {
        if (t[2] == "'INTORG'") intmarker = true;
        else if (t[2] == "'INTEND'") intmarker = false;
        continue;
      }
      if (t.size() != 3 && t.size() != 5) return fail("COLUMNS line with " + std::to_string(t.size()) + " fields");
      auto it = m.colindex.find(t[0]);
      int j;
      if (it == m.colindex.end()) {
        j = int(m.colname.size());
        m.colindex[t[0]] = j;
        m.colname.push_back(t[0]);
        m.obj.push_back(0.0);
        m.lb.push_back(0.0);
        m.ub.push_back(INFINITY);
        m.integer.push_back(intmarker ? 1 : 0);
        m.hasbound.push_back(0);
      } else {
        j = it->second;
      }
      for (size_t k = 1; k + 1 < t.size(); k += 2) {
        double v;
        if (!number(t[k + 1], &v)) return fail("bad number " + t[k + 1]);
        if (t[k] == m.objname) {
          m.obj[j] += v;
        } else {
          auto r = m.rowindex.find(t[k]);
          if (r == m.rowindex.end()) continue;  // a further free row
          m.rowcoef[r->second].push_back({j, v});
        }
      }
    } else if (section == "RHS" || section == "RANGES") {
      if (rhs.empty()) {
        rhs.assign(m.rowname.size(), 0.0);
        range.assign(m.rowname.size(), 0.0);
        has_range.assign(m.rowname.size(), 0);
      }
      const size_t first = t.size() % 2 == 1 ? 1 : 0;  // a set name or none
      // Only the first named set counts (greenbea's file carries two bound
      // sets; the second one is not part of the model).
      std::string &set = section == "RHS" ? rhsset : rangeset;
      if (first == 1 && !take_set(set, t[0])) continue;
      for (size_t k = first; k + 1 < t.size(); k += 2) {
        double v;
        if (!number(t[k + 1], &v)) return fail("bad number " + t[k + 1]);
        if (section == "RHS" && t[k] == m.objname) {
          m.objconst = -v;
          continue;
        }
        auto r = m.rowindex.find(t[k]);
        if (r == m.rowindex.end()) continue;
        if (section == "RHS") {
          rhs[size_t(r->second)] = v;
        } else {
          range[size_t(r->second)] = v;
          has_range[size_t(r->second)] = 1;
        }
      }
    } else if (section == "BOUNDS") {
      if (t.size() < 2) return fail("short BOUNDS line");
      const std::string &type = t[0];
      double v = 0.0;
      // FR, MI and PL take no value (their last field is the column, which
      // may be named like a number: " FR 0 1" frees column 1 of set 0); BV
      // may carry one.
      const bool valueless = type == "FR" || type == "MI" || type == "PL" || (type == "BV" && t.size() < 4);
      const bool valued = !valueless && t.size() >= 3 && number(t.back(), &v);
      const std::string &col = valued ? t[t.size() - 2] : t.back();
      if (t.size() == (valued ? 4u : 3u) && !take_set(boundset, t[1])) continue;
      auto it = m.colindex.find(col);
      if (it == m.colindex.end()) return fail("bound on unknown column " + col);
      const int j = it->second;
      m.hasbound[size_t(j)] = 1;
      if (type == "UP" || type == "UI") {
        if (v < 0 && m.lb[size_t(j)] == 0.0) m.lb[size_t(j)] = -INFINITY;
        m.ub[size_t(j)] = v;
      } else if (type == "LO" || type == "LI") {
        m.lb[size_t(j)] = v;
      } else if (type == "FX") {
        m.lb[size_t(j)] = m.ub[size_t(j)] = v;
      } else if (type == "FR") {
        m.lb[size_t(j)] = -INFINITY;
        m.ub[size_t(j)] = INFINITY;
      } else if (type == "MI") {
        m.lb[size_t(j)] = -INFINITY;
      } else if (type == "PL") {
        m.ub[size_t(j)] = INFINITY;
      } else if (type == "BV") {
        m.lb[size_t(j)] = 0.0;
        m.ub[size_t(j)] = 1.0;
      } else {
        return fail("unknown bound type " + type);
      }
      if (type == "UI" || type == "LI" || type == "BV") m.integer[size_t(j)] = 1;
    }
  }
  if (rhs.empty()) {
    rhs.assign(m.rowname.size(), 0.0);
    range.assign(m.rowname.size(), 0.0);
    has_range.assign(m.rowname.size(), 0);
  }
  for (size_t i = 0; i < m.rowname.size(); ++i) {
    double lo = -INFINITY, hi = INFINITY;
    const double r = std::fabs(range[i]);
    switch (m.rowtype[i]) {
      case 'L':
        hi = rhs[i];
        if (has_range[i]) lo = rhs[i] - r;
        break;
      case 'G':
        lo = rhs[i];
        if (has_range[i]) hi = rhs[i] + r;
        break;
      default:
        lo = hi = rhs[i];
        if (has_range[i] && range[i] > 0) hi = rhs[i] + r;
        if (has_range[i] && range[i] < 0) lo = rhs[i] - r;
        break;
    }
    m.rlo.push_back(lo);
    m.rhi.push_back(hi);
  }
  m.rhs = rhs;
  return m;
}

// Tolerances of the check: bounds and rows relative to max(1, |side|),
// integrality absolute, the objective relative to max(1, |objective|).
// digits: the relative error of each value of the point as it was given
// (0 for full double precision; a point printed with 8 significant digits
// has up to 5e-8), which adds its share to the bound, row and objective
// tolerances (digits times the sum of |a_j x_j| of the row).
struct mip_check_tol {
  double feas = 1e-6;
  double integ = 1e-5;
  double obj = 1e-6;
  double digits = 0.0;
};

struct mip_check_result {
  bool ok = true;
  std::string why;  // the first fault found
  double max_bound_viol = 0, max_row_viol = 0, max_int_viol = 0;
  double objective = NAN;  // recomputed from the file
};

// Checks the point x (by column name: x[k] belongs to names[k]) against the
// model, and the objective reported for it. Every column of the model must
// be named once.
inline mip_check_result mip_check_point(const mps_model &m, const std::vector<std::string> &names,
                                        const std::vector<double> &x, double reported, const mip_check_tol &tol = {}) {
  mip_check_result r;
  auto fault = [&](const std::string &why) {
    if (r.ok) r.why = why;
    r.ok = false;
  };
  std::vector<double> v(m.colname.size(), NAN);
  for (size_t k = 0; k < names.size() && k < x.size(); ++k) {
    auto it = m.colindex.find(names[k]);
    if (it == m.colindex.end()) {
      fault("column " + names[k] + " is not in the file");
      continue;
    }
    v[size_t(it->second)] = x[k];
  }
  char buf[256];
  double z = m.objconst, zabs = 0.0;
  for (size_t j = 0; j < v.size(); ++j) {
    if (std::isnan(v[j])) {
      fault("no value for column " + m.colname[j]);
      continue;
    }
    const double lo = m.lb[j], hi = m.ub[j];
    const double bv = std::max(lo - v[j], v[j] - hi);
    if (bv > 0) {
      const double side = bv == lo - v[j] ? lo : hi;
      r.max_bound_viol = std::max(r.max_bound_viol, bv);
      if (bv > tol.feas * std::max(1.0, std::fabs(side)) + tol.digits * std::fabs(v[j])) {
        std::snprintf(buf, sizeof buf, "column %s = %.12g outside [%.12g, %.12g]", m.colname[j].c_str(), v[j], lo, hi);
        fault(buf);
      }
    }
    if (m.integer[j]) {
      const double iv = std::fabs(v[j] - std::round(v[j]));
      r.max_int_viol = std::max(r.max_int_viol, iv);
      if (iv > tol.integ) {
        std::snprintf(buf, sizeof buf, "integer column %s = %.12g", m.colname[j].c_str(), v[j]);
        fault(buf);
      }
    }
    z += m.obj[j] * v[j];
    zabs += std::fabs(m.obj[j] * v[j]);
  }
  for (size_t i = 0; i < m.rowname.size(); ++i) {
    double act = 0.0, absact = 0.0;
    for (const auto &[j, a] : m.rowcoef[i]) {
      act += a * v[size_t(j)];
      absact += std::fabs(a * v[size_t(j)]);
    }
    const double lo = m.rlo[i], hi = m.rhi[i];
    const double viol = std::max(lo - act, act - hi);
    if (viol > 0) {
      const double side = viol == lo - act ? lo : hi;
      r.max_row_viol = std::max(r.max_row_viol, viol);
      if (viol > tol.feas * std::max(1.0, std::fabs(side)) + tol.digits * absact) {
        std::snprintf(buf, sizeof buf, "row %s activity %.12g outside [%.12g, %.12g]", m.rowname[i].c_str(), act, lo,
                      hi);
        fault(buf);
      }
    }
  }
  r.objective = z;
  if (!std::isnan(reported) && std::fabs(z - reported) > tol.obj * std::max(1.0, std::fabs(z)) + tol.digits * zabs) {
    std::snprintf(buf, sizeof buf, "objective reported %.12g, recomputed %.12g", reported, z);
    fault(buf);
  }
  return r;
}

// The kind of answer a solver gave, for the checks against the record.
enum class mip_answer { optimal, feasible, infeasible, unbounded, none };

// Checks a reported answer against the optimum on record: an optimal
// answer may be worse than the optimum by at most the gap tolerances (and
// a little slack), no incumbent may be better than the optimum, no bound
// may pass it, and an instance with an optimum is neither infeasible nor
// unbounded. Returns "" when the answer is consistent, else why not.
inline std::string mip_check_record(mip_answer a, bool maximize, double objective, double bound, double optimum,
                                    double relgap, double absgap, double slack = 1e-6) {
  if (std::isnan(optimum)) return "";
  char buf[200];
  if (a == mip_answer::infeasible) return "reported infeasible";
  if (a == mip_answer::unbounded) return "reported unbounded";
  const double sgn = maximize ? -1.0 : 1.0;  // work as a minimization
  const double tol = slack * std::max(1.0, std::fabs(optimum));
  if ((a == mip_answer::optimal || a == mip_answer::feasible) && !std::isnan(objective)) {
    if (sgn * (optimum - objective) > tol) {
      std::snprintf(buf, sizeof buf, "objective %.12g better than the optimum %.12g", objective, optimum);
      return buf;
    }
    if (a == mip_answer::optimal &&
        sgn * (objective - optimum) > std::max(relgap * std::fabs(objective), absgap) + tol) {
      std::snprintf(buf, sizeof buf, "optimal %.12g but the optimum is %.12g", objective, optimum);
      return buf;
    }
  }
  if (!std::isnan(bound) && std::isfinite(bound) && sgn * (bound - optimum) > tol) {
    std::snprintf(buf, sizeof buf, "bound %.12g passes the optimum %.12g", bound, optimum);
    return buf;
  }
  return "";
}
