// The catalogue of the shared data sets (optimal.tsv): one row per instance
// with its set, name, file (relative to the data folder), objective sense
// and known optimal value ("infeasible" for the infeasible sets, empty when
// none is known).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct optimal_row {
  std::string set, name, file, sense, value;
  bool infeasible() const { return value == "infeasible"; }
  bool known() const { return !value.empty(); }
  double optimum() const { return std::strtod(value.c_str(), nullptr); }
};

// How test frameworks print a row: its file.
inline void PrintTo(const optimal_row &r, std::ostream *os) { *os << r.file; }

// The rows of <dir>/optimal.tsv in file order (empty when it cannot be read).
inline std::vector<optimal_row> read_optimal_tsv(const std::string &dir) {
  std::vector<optimal_row> out;
  std::ifstream in(std::filesystem::path(dir) / "optimal.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    optimal_row r;
    std::getline(ls, r.set, '\t');
    std::getline(ls, r.name, '\t');
    std::getline(ls, r.file, '\t');
    std::getline(ls, r.sense, '\t');
    std::getline(ls, r.value, '\t');
    out.push_back(r);
  }
  return out;
}

// The known optima of one set by instance name (rows without a value and
// infeasible rows left out).
inline std::map<std::string, double> optimal_values(const std::string &dir, const std::string &set) {
  std::map<std::string, double> out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == set && r.known() && !r.infeasible()) out[r.name] = r.optimum();
  return out;
}

// The objective constant of an MPS/QPS file: -RHS of its objective row (the
// first N row). The published Maros-Meszaros optima include it; the MPS
// reader drops the entry with a warning, so comparisons add it.
inline double mps_objective_constant(const std::string &path) {
  std::ifstream in(path);
  std::string line, objrow, section;
  double total = 0.0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream ls(line);
    if (line[0] != ' ') {
      ls >> section;
      continue;
    }
    std::vector<std::string> t;
    for (std::string w; ls >> w;) t.push_back(w);
    if (section == "ROWS" && objrow.empty() && t.size() == 2 && (t[0] == "N" || t[0] == "n")) objrow = t[1];
    if (section != "RHS") continue;
    for (size_t k = t.size() % 2; k + 1 < t.size(); k += 2)
      if (t[k] == objrow) total -= std::strtod(t[k + 1].c_str(), nullptr);
  }
  return total;
}

// Instances whose published optimum is 0 up to the data's digits: their
// objective is compared with an absolute tolerance.
inline bool optimal_absolute(const std::string &name) {
  return name == "hs51" || name == "hs268" || name == "s268" || name == "tame";
}
