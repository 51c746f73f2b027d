// FeasOpt: the cheapest relaxation of an infeasible problem (LP, MILP, QP,
// MIQP, QCP, MIQCP).
//
// The relaxation is built inside the caller's problem through the public
// modification API (new columns that let row activities and column values
// move past their limits, at a cost of 1/preference per unit), solved with
// the public optimizers and removed again before the call returns: only the
// FeasOpt status and point stay on the problem (a solution record of method
// VNT_ALG_FEASOPT).
//
// Phase one minimizes the weighted relaxation: its sum (modes 0, 1), the
// weighted number of relaxed items through a binary and an indicator per
// relaxation column (modes 2, 3: the problem is a MIP for the run), or the
// weighted sum of squares through a diagonal quadratic objective (modes 4,
// 5: an LP is a QP for the run). Phase two (odd modes) keeps the relaxation
// at its phase-one value and optimizes the problem's own objective. For a
// MIP the point becomes the incumbent and the only MIP start. When phase one finds no relaxed point at all (an
// infeasibility that no preference allows to relax), the drivers return 0
// and the problem keeps the status of the failed solve; this is by design.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct vntenv;
struct vntlp;

// What an added column stands for: 'O' a column of the caller's problem,
// 'L' (+1) and 'R' (-1) a row's relaxation, 'r' the far end of a ranged
// row, 'l'/'u' a column's lower/upper bound, 'G' a member of a group with
// two or more relaxation columns or the group's measure column (and the two
// auxiliary columns of a semi-continuous lower bound), 'Q' a quadratic
// constraint's relaxation, 'i' the binary of the counting modes (item: the
// column it watches).
struct feasoptmap {
  std::vector<int32_t> colitem;
  std::vector<char> colkind;
  std::vector<int32_t> colrow;    // the caller's row the column enters, -1 for none
  std::vector<int32_t> groupcol;  // per group: its measure column, -1 for none
  // Where the basis status of an added column or row goes when a basis of
  // the relaxation problem is carried to the caller's problem: kind 'c' a
  // column of the caller, 'r' a row of the caller, 'g' the members of a
  // group, 'n' nowhere. A basic added column gives its item the basic
  // status, a non-basic added row takes it away; a column and a row of the
  // same item (a bound and its row, a group's measure and its sum row)
  // cancel out, so that the caller's basis keeps its count.
  struct basiskey {
    char kind;
    int32_t item;
  };
  std::vector<basiskey> colkey;  // per column of the relaxation problem
  std::vector<basiskey> rowkey;  // per added row, from the caller's row count on
  // The start of phase one: a point of the caller's columns (empty: none)
  // with the slacks of the caller's rows there (empty: not known), set
  // before the build; the builder gives every added column its start value
  // from them (the least relaxation that the point needs).
  std::vector<double> startx, startslack;
  std::vector<double> colstart;  // per column of the relaxation problem
};

// What the relaxation changes of the caller's problem, read before it is
// built and put back afterwards. The right-hand sides and range values are
// kept too: phase two pins a ranged row at its activity through them
// instead of turning it into an equality, so its range survives.
// The quadratic objective part (by columns), the counts of indicator and
// quadratic constraints and the type are kept as well.
struct feasoptsaved {
  int32_t ncols = 0;
  int32_t nrows = 0;
  int32_t type = 0;
  int32_t nind = 0;
  int32_t nqc = 0;
  int32_t objsen = 1;
  double offset = 0.0;
  std::vector<double> lb, ub, obj, rhs, rng;
  std::vector<char> sense;
  std::vector<char> ctype;  // empty for a problem without column types
  bool hasq = false;
  std::vector<int32_t> qbeg, qcnt, qind;
  std::vector<double> qval;
  // Indicator constraints that got relaxation terms: (index, count of their
  // own terms). Written by the builder, which otherwise only reads.
  mutable std::vector<std::pair<int32_t, int32_t>> indkeep;
};

// The element form of one run.
struct feasoptprefs {
  const double *rowpref = nullptr;
  const double *rangepref = nullptr;
  const double *lbpref = nullptr;
  const double *ubpref = nullptr;
  const double *qcpref = nullptr;
};

// The group form of one run.
struct feasoptgroups {
  int32_t groupcount = 0;
  int64_t membercount = 0;
  const double *grouppref = nullptr;
  const int64_t *groupbegin = nullptr;
  const int32_t *memberindex = nullptr;
  const char *memberkind = nullptr;  // null: every member is a row
};

// Model steps (feasopt_model.cpp). Each returns 0 or a status (negated when
// an API function has already reported it).
int feasopt_save_model(vntenv *env, vntlp *lp, feasoptsaved *saved);
int feasopt_restore_model(vntenv *env, vntlp *lp, const feasoptsaved &saved);
int feasopt_restore_objective(vntenv *env, vntlp *lp, const feasoptsaved &saved);
// Largest 1/preference over the positive entries (0 when there is none).
double feasopt_weight_max(vntlp *lp, const feasoptsaved &saved, const feasoptprefs *prefs, const feasoptgroups *groups);
int feasopt_build_elements(vntenv *env, vntlp *lp, const feasoptsaved &saved, const feasoptprefs &prefs,
                           feasoptmap *map);
int feasopt_build_groups(vntenv *env, vntlp *lp, const feasoptsaved &saved, const feasoptgroups &groups,
                         feasoptmap *map);
// Counting modes: the problem becomes a MIP, and every watched column w
// (element form: every added column; group form: every measure column)
// gets a binary b with the indicator b = 0 -> w <= 0.
int feasopt_build_counting(vntenv *env, vntlp *lp, const feasoptsaved &saved, const feasoptgroups *groups,
                           feasoptmap *map);
// Phase-one objective (minimize, offset 0) of the mode: the weight 1/p on
// each relaxation column in the element form, 1/grouppref on each measure
// column in the group form; in the counting modes on the binaries; in the
// squared modes as a diagonal quadratic part (2/p, so that the objective
// value x'Qx/2 is the weighted sum of squares itself).
int feasopt_set_phase1_objective(vntenv *env, vntlp *lp, int mode, const feasoptsaved &saved, const feasoptprefs *prefs,
                                 const feasoptgroups *groups, const feasoptmap &map);
bool feasopt_type_is_mip(int type);

// Drivers (feasopt_run.cpp).
int feasopt_run(vntenv *env, vntlp *lp, const feasoptprefs &prefs, int mode);
int feasopt_run_groups(vntenv *env, vntlp *lp, const feasoptgroups &groups, int mode);

// The 64-bit body of the group form (VNTfeasoptext, VNTLfeasoptext).
int feasopt_ext(vntenv *env, vntlp *lp, int groupcount, int64_t membercount, const double *grouppref,
                const int64_t *groupbegin, const int *memberindex, const char *memberkind);
