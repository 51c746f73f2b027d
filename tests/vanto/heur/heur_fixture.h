// Set-up shared by the heuristic test fixtures: the hooks a MIP search
// with heuristics, MIP presolve and the root cut loop needs, and the
// MIPLIB case of a data test.
#pragma once
#include <filesystem>
#include <string>

#include "cuts/cut_loop.h"
#include "heur/heur_periodic.h"
#include "mippre/mippre_road.h"
#include "mippre/mippre_root.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"

inline void heur_test_install_search_hooks() {
  heur_install_hooks();
  mippre_install_struct_hooks();
  mippre_install_road_hooks();
  cut_install_loop_hooks();
}

// The file of MIPLIB model name under the data folder dir (set) and its
// listed optimum (opt unchanged when none is listed). Returns why the case
// is skipped, or an empty string.
inline std::string heur_test_miplib_case(const char *name, std::string *dir, std::string *file, double *opt) {
  *dir = vanto_data_dir();
  if (dir->empty()) return "MIPLIB data not found";
  *file = *dir + "/miplib/" + name + ".mps";
  if (!std::filesystem::exists(*file)) return "missing " + *file;
  for (const optimal_row &r : read_optimal_tsv(*dir))
    if (r.set == "miplib" && r.name == name && r.known()) *opt = r.optimum();
  return {};
}
