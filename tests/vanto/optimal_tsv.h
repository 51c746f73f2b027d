// The catalogue of the shared data sets (optimal.tsv): one row per instance
// with its set, name, file (relative to the data folder), objective sense
// and known optimal value ("infeasible" for the infeasible sets, empty when
// none is known).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
