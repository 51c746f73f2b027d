// Restricted sub-MIPs of the heuristics: the builder that turns a problem
// and a pair of fixing bounds into a smaller problem in another
// environment, the neighbourhood solve that searches such a problem and
// offers what it finds, the neighbourhood heuristics by fixing rule, local
// branching, and the schedules by which the search runs them.
#pragma once
#include <cstdint>
#include <vector>

#include "heur/heur_mgr.h"

struct vntenv;
struct vntlp;
struct sosdata;
struct indicatorset;

// The inputs of heur_build_subproblem. Arrays are indexed by the source's
// columns (lb, ub, ctype, obj) or rows (sense).
struct heursubin {
  vntenv *env = nullptr;       // calling environment: EPRHS, tick clock
  vntenv *target = nullptr;    // the sub-problem is created here
  const vntlp *ref = nullptr;  // rows below its row count are model rows (null: all)
  vntlp *src = nullptr;        // matrix, rhs, senses, ranges, objective sense and offset
  const sosdata *sos = nullptr;
  double sosthreshold = 1e-5;
  const indicatorset *ind = nullptr;
  const char *ctype = nullptr;  // null: all continuous
  const double *obj = nullptr;  // null: zero objective, no constant
  const double *lb = nullptr;
  const double *ub = nullptr;
  const char *sense = nullptr;  // replaces the source's senses
  const int32_t *subset = nullptr;
  int32_t nsubset = 0;
  int keepextra = 1;
  int buildalways = 0;
};

// The outputs. colmap (one per source column, caller's array) gives the
// sub-problem column or -1; invmap (optional, one per sub-problem column)
// the source column.
struct heursubout {
  vntlp *sub = nullptr;
  int32_t *colmap = nullptr;
  int32_t *invmap = nullptr;
  int32_t ncols = 0;
  int infeasible = 0;
  // The source has a quadratic objective or quadratic constraints, which
  // the builder does not restrict: nothing was built.
  int unsupported = 0;
};

// Builds the restricted problem: free columns (ub - lb > 1e-10) only,
// fixed columns folded into the right-hand sides and the objective
// constant, rows that cannot be violated dropped, SOS sets and indicator
// constraints carried in restricted form. Returns 0, 1001 or the status of
// a construction service (then nothing is left behind). out.ncols and
// out.infeasible are written on every path.
int heur_build_subproblem(const heursubin &in, heursubout &out);

// The input of a restricted problem over the whole node LP of a run, made
// in `child`: the model's types, SOS sets and indicator constraints, the
// node LP's extra rows kept, built even when nothing is fixed; lb, ub (and
// obj, null for a zero objective) are the caller's arrays.
heursubin heur_node_lp_input(const heurrun &r, vntenv *child, const double *lb, const double *ub, const double *obj,
                             double epint);

// A failure of a call on a sub-MIP's child environment: the child reports
// to channels without destinations, so the status goes on positive and the
// caller's entry reports it once on the user's channels.
inline int heur_child_failure(int st) { return st < 0 ? -st : st; }

// The depth of sub-MIPs nested in heuristics of env (0 for a user's solve).
int heur_submip_depth(const vntenv *env);

// The neighbourhood kinds of heur_solve_submip.
enum : int {
  HEUR_KIND_AGREE = 0,     // ids 19-22
  HEUR_KIND_RANDOM = 1,    // id 23
  HEUR_KIND_INTEGRAL = 2,  // id 24
  HEUR_KIND_REPAIR = 3,
  HEUR_KIND_STORED = 4,  // id 26
  HEUR_KIND_NODE = 5,    // id 27
  HEUR_KIND_TRIPLE = 6,  // id 31
  HEUR_KIND_POP = 7,     // id 30
  HEUR_KIND_FEAS = 8,    // id 32
};

// What one neighbourhood solve reports.
struct heursubresult {
  int found = 0;
  double objective = 1e75;  // minimisation form
  int substatus = -1;       // last MIP status of the sub-MIP, 101 when none was built
  int passes = 0;           // VNTmipopt calls on the sub-problem
};

// Solves the MIP that the bounds lb/ub (clamped in place into the global
// bounds) leave of the node LP in a child environment, in passes that stop
// at each new solution, and offers every improving solution through the
// shared steps. The node LP's bounds are changed; the caller restores it.
// x (optional, one per column) receives the sub-MIP's best point.
int heur_solve_submip(heurrun &r, int kind, int64_t collimit, double *lb, double *ub, const char *sense,
                      heursubresult &res, double *x = nullptr);

// The fixed sub-MIP of a MIP start (the driver's start_submip hook): kind
// HEUR_KIND_REPAIR over a node LP of lp built for the call, lp's own node LP
// put aside meanwhile. Each solve is counted in env->stats.startsubmips.
int heur_start_submip(vntenv *env, vntlp *lp, double *lb, double *ub, int *found, double *objective, int *substat);

// The settings every neighbourhood sub-MIP gets on its child environment
// child, in this order: no screen output and no log file, solution limit 1,
// the node limit, the deterministic time limit, the sub-MIP parameters,
// DATACHECK as the parent's, no kappa statistics, the emphasis and the
// settings of the kind, one thread, no user callbacks, no pool.
void heur_submip_child_params(vntenv *child, const vntenv *parent, int kind, int64_t nodelim, double dettilim,
                              double epint);

// The neighbourhood heuristics by fixing rule (mode = kind).
int heur_neighbourhood_submip(heurrun &r, int mode, int64_t sizelimit, int64_t collimit, int *found, double *objective);
// The fixings of a mode into lb/ub (global bounds where nothing is fixed);
// sense (optional, one per node-LP row) receives the node LP's senses with
// the rows mode 8 makes equalities; *count the free columns after
// propagation, *infeasible set when the propagation proved the fixings
// infeasible.
int heur_neighbourhood_fix(heurrun &r, int mode, double *lb, double *ub, char *sense, int64_t *count, int *infeasible);
// The size limit (free columns after fixing) and the sub-MIP column limit
// of id 32 on n columns.
int64_t heur_feas_size_limit(int64_t n);
int64_t heur_feas_column_limit(int64_t n);

// Local branching around the incumbent (id 29); its rounds and the k of
// each go to r.lbrounds and r.lbk.
int heur_local_branching(heurrun &r, int *found, double *objective);

// The schedules: heur_submip_schedule at the root (atroot 1) and at tree
// nodes, heur_submip_schedule_tree at tree nodes after it.
int heur_submip_schedule(heurrun &r, int atroot, int *found, double *objective);
// The repair heuristic on every stored repair point of r.state (ids 11 and
// 26 per point, as the schedule runs them); found and objective of the last
// solution found. 0 or the first failing status.
int heur_repair(heurrun &r, int *found, double *objective);
int heur_submip_schedule_tree(heurrun &r, int *found, double *objective);
// Local branching (id 29) at a tree node under LBHEUR 1 when the incumbent
// was found at this node (its node count is the search's), the problem has
// no quadratic constraints, SOS sets or indicators and SKIP_TREE_SUBMIPS is 0.
int heur_node_local_branching(heurrun &r, int *found, double *objective);

// Id 31: the sub-MIP on the agreement of the incumbent with the next two
// stored solutions.
int heur_triple_submip(heurrun &r, int *found, double *objective);

// Id 28: the node LP with its node bounds searched as a MIP (mode 1: for
// any point below the cutoff; PRESOLVED_SUBMIP at 2: with its own objective).
int heur_presolved_submip(heurrun &r, int mode, int *found, double *objective);

// Id 30: mutation, recombination and crossover sub-MIPs over up to ten
// known solutions. heur_population_insert places the scratch entry x[*count]
// (objective obj[*count]) into the sorted population, dropping duplicates.
// The solutions taken from the incumbent store or, without a solution
// there, from the solution pool go to r.popcount and r.popfrompool.
int heur_population_submip(heurrun &r, int *found, double *objective);
void heur_population_insert(heurrun &r, std::vector<std::vector<double>> &x, double *obj, int *count);
