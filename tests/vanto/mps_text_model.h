// The checks of solutions against a model read from its MPS text by this
// file alone (rows, right-hand sides, ranges, bounds, integer markers and
// the objective), and the solutions of an XML solution file read from its
// text: what a solution's measures must be, worked out without the library.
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

// Reads the first RHS, RANGES and BOUNDS sets of a free-or-fixed MPS file
// whose names hold no blanks. Integer columns are those between the markers
// or with a BV, LI or UI bound; an integer column without any bound entry is
// binary. A range R makes an 'E' row [b, b + R] for R >= 0 and [b + R, b]
// below, an 'L' row [b - |R|, b], a 'G' row [b, b + |R|].
inline model read(const std::string &path) {
  model m;
  std::ifstream in(path);
  if (!in) return m;
  std::string line, section, objrow, rhsset, rngset, bndset;
  std::map<std::string, int> col, row;
  std::vector<char> bounded;
  std::map<size_t, double> ranges;
  bool inint = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream ss(line);
    std::vector<std::string> t;
    for (std::string w; ss >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      section = t[0];
      continue;
    }
    if (section == "ROWS") {
      if (t[0] == "N") {
        if (objrow.empty()) objrow = t[1];
        continue;
      }
      row[t[1]] = int(m.rowname.size());
      m.rowname.push_back(t[1]);
      m.sense.push_back(t[0][0]);
      m.rhs.push_back(0.0);
      m.rows.emplace_back();
    } else if (section == "COLUMNS") {
      if (t.size() >= 3 && t[1] == "'MARKER'") {
        if (t[2] == "'INTORG'") inint = true;
        if (t[2] == "'INTEND'") inint = false;
        continue;
      }
      if (!col.count(t[0])) {
        col[t[0]] = int(m.colname.size());
        m.colname.push_back(t[0]);
        m.obj.push_back(0.0);
        m.lb.push_back(0.0);
        m.ub.push_back(kInf);
        m.isint.push_back(inint);
        bounded.push_back(0);
      }
      const int j = col[t[0]];
      for (size_t k = 1; k + 1 < t.size(); k += 2) {
        const double v = std::strtod(t[k + 1].c_str(), nullptr);
        if (t[k] == objrow) {
          m.obj[size_t(j)] += v;
        } else if (row.count(t[k])) {
          m.rows[size_t(row[t[k]])].emplace_back(j, v);
        }
      }
    } else if (section == "RHS" || section == "RANGES") {
      std::string &set = section == "RHS" ? rhsset : rngset;
      const size_t first = t.size() % 2 == 1 ? 1 : 0;  // a set name, or none
      const std::string name = first ? t[0] : "";
      if (set.empty()) set = name.empty() ? " " : name;
      if ((name.empty() ? " " : name) != set) continue;
      for (size_t k = first; k + 1 < t.size(); k += 2) {
        if (!row.count(t[k])) continue;
        const size_t i = size_t(row[t[k]]);
        const double v = std::strtod(t[k + 1].c_str(), nullptr);
        if (section == "RHS") {
          m.rhs[i] = v;
        } else {
          ranges[i] = v;
        }
      }
    } else if (section == "BOUNDS" && t.size() >= 3) {
      if (bndset.empty()) bndset = t[1];
      if (t[1] != bndset || !col.count(t[2])) continue;
      const size_t j = size_t(col[t[2]]);
      const double v = t.size() >= 4 ? std::strtod(t[3].c_str(), nullptr) : 0.0;
      const std::string &k = t[0];
      bounded[j] = 1;
      if (k == "UP" || k == "UI") {
        m.ub[j] = v;
        if (v < 0 && m.lb[j] == 0.0) m.lb[j] = -kInf;
      }
      if (k == "LO" || k == "LI") m.lb[j] = v;
      if (k == "FX") m.lb[j] = m.ub[j] = v;
      if (k == "FR") m.lb[j] = -kInf, m.ub[j] = kInf;
      if (k == "MI") m.lb[j] = -kInf;
      if (k == "PL") m.ub[j] = kInf;
      if (k == "BV") m.lb[j] = 0, m.ub[j] = 1;
      if (k == "UI" || k == "LI" || k == "BV") m.isint[j] = 1;
    }
  }
  // Unbounded integer columns are binary.
  for (size_t j = 0; j < m.colname.size(); ++j)
    if (m.isint[j] && !bounded[j]) m.ub[j] = 1.0;
  for (size_t i = 0; i < m.sense.size(); ++i) {
    const double b = m.rhs[i];
    m.lo.push_back(m.sense[i] == 'L' ? -kInf : b);
    m.hi.push_back(m.sense[i] == 'G' ? kInf : b);
    if (!ranges.count(i)) continue;
    const double r = ranges[i];
    if (m.sense[i] == 'E') (r >= 0 ? m.hi.back() : m.lo.back()) = b + r;
    if (m.sense[i] == 'L') m.lo.back() = b - std::fabs(r);
    if (m.sense[i] == 'G') m.hi.back() = b + std::fabs(r);
  }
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
