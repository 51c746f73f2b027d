// The checks of solutions against a model read from its MPS text without
// the library (rows, right-hand sides, ranges, bounds, integer markers and
// the objective, through the reader of mip_check.h), and the solutions of an
// XML solution file read from its text: what a solution's measures must be,
// worked out without the library.
#pragma once
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mip_check.h"

namespace mps_text {

constexpr double kInf = 1e20;

struct model {
  std::vector<std::string> colname, rowname;
  std::vector<double> obj, lb, ub;
  std::vector<char> isint;
  std::vector<char> sense;  // 'L', 'G', 'E' of the ROWS section
  std::vector<double> rhs;
  std::vector<double> lo, hi;  // the row's limits after RANGES (+-kInf open)
  std::vector<std::vector<std::pair<int, double>>> rows;  // (column, value) per row
  bool ok = false;
};

// The model of an MPS file as the MIP checks read it (mip_check.h), with
// the limits 1e20 for infinite ones and integer columns without any bound
// entry binary (as the library's reader takes them). A range R makes an 'E'
// row [b, b + R] for R >= 0 and [b + R, b] below, an 'L' row [b - |R|, b],
// a 'G' row [b, b + |R|].
inline model read(const std::string &path) {
  model m;
  const mps_model f = mps_read(path);
  if (!f.error.empty()) return m;
  auto finite = [](double v) { return std::max(-kInf, std::min(kInf, v)); };
  m.colname = f.colname;
  m.rowname = f.rowname;
  m.obj = f.obj;
  for (size_t j = 0; j < f.colname.size(); ++j) {
    m.lb.push_back(finite(f.lb[j]));
    m.ub.push_back(f.integer[j] && !f.hasbound[j] ? 1.0 : finite(f.ub[j]));
    m.isint.push_back(f.integer[j]);
  }
  m.sense = f.rowtype;
  m.rhs = f.rhs;
  for (size_t i = 0; i < f.rowname.size(); ++i) {
    m.lo.push_back(finite(f.rlo[i]));
    m.hi.push_back(finite(f.rhi[i]));
  }
  m.rows = f.rowcoef;
  m.ok = !m.colname.empty();
  return m;
}

inline double activity(const model &m, size_t i, const std::vector<double> &x) {
  long double a = 0.0L;
  for (const auto &e : m.rows[i]) a += static_cast<long double>(e.second) * x[size_t(e.first)];
  return static_cast<double>(a);
}

inline double objective(const model &m, const std::vector<double> &x) {
  long double z = 0.0L;
  for (size_t j = 0; j < x.size(); ++j) z += static_cast<long double>(m.obj[j]) * x[j];
  return static_cast<double>(z);
}

// The largest violation at x of the bounds and rows, each against its own
// size as the check on the user's problem measures it: a bound against
// max(1, |bound|), a row against the largest of 1, its finite sides and its
// terms |a_ij x_j|.
inline double relative_violation(const model &m, const std::vector<double> &x) {
  double worst = 0.0;
  for (size_t j = 0; j < m.lb.size(); ++j) {
    if (m.ub[j] < kInf) worst = std::max(worst, (x[j] - m.ub[j]) / std::max(1.0, std::fabs(m.ub[j])));
    if (m.lb[j] > -kInf) worst = std::max(worst, (m.lb[j] - x[j]) / std::max(1.0, std::fabs(m.lb[j])));
  }
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const double a = activity(m, i, x);
    double size = std::max({1.0, std::fabs(m.lo[i]) < kInf ? std::fabs(m.lo[i]) : 0.0,
                            std::fabs(m.hi[i]) < kInf ? std::fabs(m.hi[i]) : 0.0});
    for (const auto &e : m.rows[i]) size = std::max(size, std::fabs(e.second * x[size_t(e.first)]));
    if (m.hi[i] < kInf) worst = std::max(worst, (a - m.hi[i]) / size);
    if (m.lo[i] > -kInf) worst = std::max(worst, (m.lo[i] - a) / size);
  }
  return worst;
}

// What the measures of a point must give.
struct figures {
  double max_bound_viol = 0, max_row_viol = 0, max_int = 0, max_x = 0, max_slack = 0, obj = 0;
  std::vector<double> slack;  // rhs - activity of each row
};

inline figures measure(const model &m, const std::vector<double> &x) {
  figures f;
  f.obj = objective(m, x);
  for (size_t j = 0; j < x.size(); ++j) {
    const double v = x[j];
    f.max_x = std::max(f.max_x, std::fabs(v));
    if (m.ub[j] < kInf) f.max_bound_viol = std::max(f.max_bound_viol, v - m.ub[j]);
    if (m.lb[j] > -kInf) f.max_bound_viol = std::max(f.max_bound_viol, m.lb[j] - v);
    if (m.isint[j]) {
      const double fr = v - std::floor(v);
      f.max_int = std::max(f.max_int, std::min(fr, 1.0 - fr));
    }
  }
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const double a = activity(m, i, x), s = m.rhs[i] - a;
    f.slack.push_back(s);
    f.max_slack = std::max(f.max_slack, std::fabs(s));
    if (m.hi[i] < kInf) f.max_row_viol = std::max(f.max_row_viol, a - m.hi[i]);
    if (m.lo[i] > -kInf) f.max_row_viol = std::max(f.max_row_viol, m.lo[i] - a);
  }
  return f;
}

// ---- XML solution files, read from their text ------------------------------

struct solution {
  std::map<std::string, std::string> header, quality;
  std::map<int, double> value;  // variable index -> value
  std::map<int, double> slack;  // linear constraint index -> slack
};

// The attributes name="value" of the element text t.
inline std::map<std::string, std::string> attributes(const std::string &t) {
  std::map<std::string, std::string> out;
  size_t p = 0;
  while ((p = t.find("=\"", p)) != std::string::npos) {
    size_t b = p;
    while (b > 0 && !std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
    const size_t e = t.find('"', p + 2);
    out[t.substr(b, p - b)] = t.substr(p + 2, e - p - 2);
    p = e + 1;
  }
  return out;
}

// The text of the first element <name ...> of s at or after from, up to its
// closing "/>" or ">".
inline std::string element(const std::string &s, const std::string &name, size_t from, size_t to) {
  const size_t b = s.find("<" + name, from);
  if (b == std::string::npos || b >= to) return "";
  return s.substr(b, s.find('>', b) - b);
}

inline std::vector<solution> read_solutions(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  std::vector<solution> out;
  size_t p = 0;
  while ((p = s.find("<VANTOSolution ", p)) != std::string::npos) {
    const size_t end = s.find("</VANTOSolution>", p);
    solution sol;
    sol.header = attributes(element(s, "header", p, end));
    sol.quality = attributes(element(s, "quality", p, end));
    const size_t lc = s.find("<linearConstraints>", p), lce = s.find("</linearConstraints>", p);
    for (size_t q = lc; lc < end && (q = s.find("<constraint ", q)) < lce; ++q) {
      auto a = attributes(s.substr(q, s.find('>', q) - q));
      sol.slack[std::atoi(a["index"].c_str())] = std::strtod(a["slack"].c_str(), nullptr);
    }
    for (size_t q = p; (q = s.find("<variable ", q)) != std::string::npos && q < end; ++q) {
      auto a = attributes(s.substr(q, s.find('>', q) - q));
      sol.value[std::atoi(a["index"].c_str())] = std::strtod(a["value"].c_str(), nullptr);
    }
    out.push_back(sol);
    p = end;
  }
  return out;
}

}  // namespace mps_text
