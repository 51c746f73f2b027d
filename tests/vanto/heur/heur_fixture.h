// Set-up shared by the heuristic test fixtures: the hooks a MIP search
// with heuristics, MIP presolve and the root cut loop needs, and the
// MIPLIB case of a data test.
#pragma once
#include <filesystem>
#include <string>

#include "mipsearch/search_cutloop.h"
#include "heur/heur_periodic.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mippre/mippre_root.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

// The solver state of a search on lp, set up as a solve sets it up (MIP
// data, a fresh state, the search set-up with its cut pools). 0 or the
// status of the step that failed (-1 when no MIP data was made).
inline int heur_test_setup_state(VNTENVptr env, VNTLPptr lp, mipstate **out) {
  int st = 0;
  if (!mipdata_ensure(env, lp, &st)) return st ? st : -1;
  if ((st = mipdata_state_reset(env, lp, nullptr))) return st;
  *out = lp->mip->state;
  return mippre_setup_search(env, lp, *out);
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
