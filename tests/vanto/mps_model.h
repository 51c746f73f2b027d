// A MIP read straight from its MPS file, for checking a solver's answer
// without the solver's own reader or measures: rows (senses, right-hand
// sides, ranges), column bounds, integrality and the objective. Fixed and
// free MPS files whose names hold no blanks (the MIPLIB sets).
#pragma once
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct mps_model {
  struct row {
    char sense = 'N';
    double rhs = 0, range = 0;
    bool ranged = false;
    std::vector<std::pair<int, double>> terms;
  };
  std::vector<row> rows;  // the constraints, in file order (objective left out)
  std::vector<std::string> colnames;
  std::vector<double> obj, lb, ub;
  std::vector<char> integer;
  double objconst = 0;
  bool ok = false;

  // How far v lies below the limit b, relative to 1 + |b| (0 for an
  // infinite limit).
  static double below(double v, double b) {
    if (!std::isfinite(b) || v >= b) return 0;
    return (b - v) / (1 + std::fabs(b));
  }
  // The largest violation of a row or a bound at x, relative to 1 + |its
  // right-hand side or bound|.
  double violation(const double *x) const {
    double worst = 0;
    for (const row &r : rows) {
      double a = 0;
      for (const auto &[j, v] : r.terms) a += v * x[j];
      double lo = -HUGE_VAL, hi = HUGE_VAL;
      if (r.sense == 'L') hi = r.rhs;
      if (r.sense == 'G') lo = r.rhs;
      if (r.sense == 'E') lo = hi = r.rhs;
      if (r.ranged) {
        if (r.sense == 'L') lo = r.rhs - std::fabs(r.range);
        if (r.sense == 'G') hi = r.rhs + std::fabs(r.range);
        if (r.sense == 'E') (r.range < 0 ? lo : hi) = r.rhs + r.range;
      }
      worst = std::max({worst, below(a, lo), below(hi, a)});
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
  double objective(const double *x) const {
    double z = objconst;
    for (size_t j = 0; j < obj.size(); ++j) z += obj[j] * x[j];
    return z;
  }
};

inline mps_model read_mps_model(const std::string &path) {
  mps_model m;
  std::ifstream in(path);
  if (!in) return m;
  std::map<std::string, int> rowof, colof;
  std::string objname, section, line;
  bool intmarker = false;
  std::vector<char> bounded;  // an upper bound came from the file
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream ls(line);
    std::vector<std::string> t;
    for (std::string w; ls >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      section = t[0];
      if (section == "ENDATA") break;
      continue;
    }
    if (section == "ROWS" && t.size() >= 2) {
      const char s = char(std::toupper(static_cast<unsigned char>(t[0][0])));
      if (s == 'N') {
        if (objname.empty()) objname = t[1];
        continue;
      }
      rowof[t[1]] = int(m.rows.size());
      m.rows.push_back({});
      m.rows.back().sense = s;
    } else if (section == "COLUMNS") {
      if (t.size() >= 3 && t[1] == "'MARKER'") {
        intmarker = t[2] == "'INTORG'";
        continue;
      }
      auto [it, fresh] = colof.emplace(t[0], int(m.colnames.size()));
      if (fresh) {
        m.colnames.push_back(t[0]);
        m.obj.push_back(0);
        m.lb.push_back(0);
        m.ub.push_back(HUGE_VAL);
        m.integer.push_back(intmarker ? 1 : 0);
        bounded.push_back(0);
      }
      const int j = it->second;
      for (size_t k = 1; k + 1 < t.size(); k += 2) {
        const double v = std::stod(t[k + 1]);
        if (t[k] == objname) m.obj[size_t(j)] += v;
        else if (auto r = rowof.find(t[k]); r != rowof.end()) m.rows[size_t(r->second)].terms.emplace_back(j, v);
      }
    } else if (section == "RHS" || section == "RANGES") {
      // The set name is optional when the entries come in pairs.
      const size_t first = t.size() % 2 == 1 ? 1 : 0;
      for (size_t k = first; k + 1 < t.size(); k += 2) {
        const double v = std::stod(t[k + 1]);
        if (section == "RHS" && t[k] == objname) {
          m.objconst = -v;
          continue;
        }
        auto r = rowof.find(t[k]);
        if (r == rowof.end()) continue;
        mps_model::row &w = m.rows[size_t(r->second)];
        if (section == "RHS") w.rhs = v;
        else w.range = v, w.ranged = true;
      }
    } else if (section == "BOUNDS" && t.size() >= 3) {
      const std::string &kind = t[0];
      // Bound lines: kind, set, column[, value]; the set name may be left out.
      const bool set = colof.count(t[2]) > 0;
      auto c = colof.find(set ? t[2] : t[1]);
      if (c == colof.end()) continue;
      const size_t j = size_t(c->second);
      const size_t at = set ? 3 : 2;
      const double v = t.size() > at ? std::stod(t[at]) : 0.0;
      if (kind == "UP") {
        m.ub[j] = v, bounded[j] = 1;
        if (v < 0 && m.lb[j] == 0) m.lb[j] = -HUGE_VAL;
      } else if (kind == "LO") {
        m.lb[j] = v;
      } else if (kind == "FX") {
        m.lb[j] = m.ub[j] = v, bounded[j] = 1;
      } else if (kind == "FR") {
        m.lb[j] = -HUGE_VAL, m.ub[j] = HUGE_VAL;
      } else if (kind == "MI") {
        m.lb[j] = -HUGE_VAL;
      } else if (kind == "PL") {
        m.ub[j] = HUGE_VAL;
      } else if (kind == "BV") {
        m.lb[j] = 0, m.ub[j] = 1, m.integer[j] = 1, bounded[j] = 1;
      } else if (kind == "LI") {
        m.lb[j] = v, m.integer[j] = 1;
      } else if (kind == "UI") {
        m.ub[j] = v, m.integer[j] = 1, bounded[j] = 1;
      }
    }
  }
  // Integer columns of the markers without an upper bound of their own are
  // binaries (the convention of the MIPLIB files).
  for (size_t j = 0; j < m.integer.size(); ++j)
    if (m.integer[j] && !bounded[j] && m.lb[j] == 0) m.ub[j] = 1;
  m.ok = !m.colnames.empty();
  return m;
}
