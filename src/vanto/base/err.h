// Error table and error reporting.
//
// A status travels as an int: 0 is success, a positive value still has to be
// reported, a negative value has been reported already and is passed on
// without printing it again. err_report prints a positive status once on the
// error channel and turns a negative one positive for the caller's result.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;

// Number of rows of the error table and of slots of an environment's index.
constexpr int ERR_TABLE_ROWS = 479;

// Fills an index of ERR_TABLE_ROWS slots with the rows of the error table.
void err_build_index(int *index);
// Text of a code (a printf format when it holds placeholders), or null for a
// code without a row. Uses the environment's index; without an environment
// the table is searched from its first row.
const char *err_lookup(const vntenv *env, int code);
// True when err_report stays silent for a positive status: the presolve
// outcomes while the presolve-message setting (PRESOLVE_MESSAGES) is 0, and a
// signalled task, which is an internal status of the threading layer.
bool err_is_silent(int status, int64_t presolve_msgs);
// Reports a positive status once on the error channel of a valid
// environment; a negative status is turned positive without printing.
void err_report(vntenv *env, int *status);
// Writes the error line of a code into the environment's message buffer and
// returns it, for callers that print it as a format with their own
// arguments. For an unknown code the buffer gets "Unknown error code N.\n"
// and the result is null.
const char *err_text(vntenv *env, int code);
// The count as a 32-bit value, clamped to the int range; a count out of
// range prints the overflow error (1810) on the environment's error channel.
int32_t err_narrow_count(vntenv *env, int64_t count);

// The kinds of a status: 0 is success; 1 to 99 are solution statuses of the
// continuous optimizers (VNT_STAT_*) and 101 to 999 those of the MIP search
// (VNTMIP_*); from ERR_FIRST_CODE on a status is an error code (VNTERR_*),
// negated once it has been reported.
constexpr int ERR_FIRST_CODE = 1000;
// An error code, reported or not.
constexpr bool is_error(int st) { return st >= ERR_FIRST_CODE || st <= -ERR_FIRST_CODE; }
// An error code that has not been reported yet.
constexpr bool is_unreported_error(int st) { return st >= ERR_FIRST_CODE; }
// A solution status of either kind.
constexpr bool is_solution_status(int st) { return st > 0 && st < ERR_FIRST_CODE; }
// A solution status of the MIP search.
constexpr bool is_mip_status(int st) { return st > 100 && st < ERR_FIRST_CODE; }
// An optimal solution status of the continuous optimizers, also the one
// with infeasibilities after unscaling.
constexpr bool is_optimal_status(int st) { return st == VNT_STAT_OPTIMAL || st == VNT_STAT_OPTIMAL_INFEAS; }
// A continuous optimizer's run stopped by its iteration, time or
// deterministic time limit or by the user.
constexpr bool is_limit_status(int st) {
  return st == VNT_STAT_ABORT_IT_LIM || st == VNT_STAT_ABORT_TIME_LIM || st == VNT_STAT_ABORT_USER ||
         st == VNT_STAT_ABORT_DETTIME_LIM;
}
// The status of the other problem of a primal-dual pair: unbounded and
// infeasible trade places, and so do the primal and dual objective limits;
// every other status stays.
constexpr int dual_pair_status(int st) {
  switch (st) {
    case VNT_STAT_UNBOUNDED: return VNT_STAT_INFEASIBLE;
    case VNT_STAT_INFEASIBLE: return VNT_STAT_UNBOUNDED;
    case VNT_STAT_ABORT_PRIM_OBJ_LIM: return VNT_STAT_ABORT_DUAL_OBJ_LIM;
    case VNT_STAT_ABORT_DUAL_OBJ_LIM: return VNT_STAT_ABORT_PRIM_OBJ_LIM;
    default: return st;
  }
}
// A MIP status of a feasibility optimization's relaxation (sum,
// infeasibilities or quadratic, feasible or optimal).
constexpr bool is_mip_relaxed_status(int st) {
  return st >= VNTMIP_FEASIBLE_RELAXED_SUM && st <= VNTMIP_OPTIMAL_RELAXED_QUAD;
}
// A MIP status that ends a feasibility optimization: a relaxed one, its
// abort or VNTMIP_FEASIBLE.
constexpr bool is_mip_feasopt_status(int st) { return st >= VNTMIP_FEASIBLE_RELAXED_SUM && st <= VNTMIP_FEASIBLE; }

// The solution statuses without a public constant (the iteration limit of
// the MIP search), named from the status table.
#define VNT_STATROW(name, code, longtext, shorttext)
#define VNT_STATROW_ANON(name, code, longtext, shorttext) name = code,
enum stat_unnamed : int {
#include "vanto/vanto_status.def"
};
#undef VNT_STATROW
#undef VNT_STATROW_ANON

// A MIP status whose search ended with an integer solution: optimal (also
// within the gap tolerance), at the solution limit, or stopped by a limit,
// an error or an abort with the incumbent kept.
bool mip_status_has_solution(int st);

// Internal statuses, passed between the parts of the library and turned into
// a public code or a solution status before they reach a user (the threading
// statuses have rows of the error table for the logs).
enum err_internal : int {
  ERR_NOT_BUILT = 9001,               // no start, basis or point was built: the caller falls back
  ERR_BASIS_REPAIRED = 9002,          // a singular basis was repaired: choose again with fresh values
  ERR_PIVOT_REFUSED = 9003,           // a pivot or ratio test refused its candidate
  ERR_BASIS_FILE_SHAPE = 9004,        // a basis file's header counts differ from the problem (strict read)
  ERR_BASIS_FILE_NO_COLUMN = 9005,    // a basis file names an unknown column (strict read)
  ERR_BASIS_FILE_NO_ROW = 9006,       // a basis file names an unknown row (strict read)
  ERR_NO_BASIS_RECORD = 9007,         // the source problem holds no basis record
  ERR_SHAPES_DIFFER = 9008,           // the two problems differ in rows or columns
  ERR_BAD_SOLVE_OPERAND = 9010,       // a residual check was given a wrong side or operand
  ERR_SEARCH_NO_MEMORY = 9012,        // the MIP search ran out of memory: it ends without its tree
  ERR_NOT_REDUCED_PROBLEM = 9013,     // not the reduced problem of a presolve record, or has its own
  ERR_COLUMNS_AFTER_PRESOLVE = 9015,  // columns were added to the user's problem after presolve
  ERR_SET_FULL = 9016,                // a set of fixed capacity is full
  ERR_CAPACITY_BELOW_ONE = 9021,      // a storage capacity below 1 was asked for
  ERR_REPORT_INFEASIBLE = 9022,       // infeasibility seen outside the loop (bounds that admit no
                                      // value, a start far off): the run reports infeasible
  ERR_NO_ROOM_FOR_RANGES = 9023,      // the column or nonzero storage has no room for the range columns
  ERR_MT_THREAD_COUNT = 9031,         // a thread count the team or pool cannot serve
  ERR_MT_THREAD_STATE = 9032,         // a team member is busy
  ERR_MT_SIGNALLED = 9034,            // the task was signalled to stop
  ERR_MT_ROOT_TASK = 9036,            // not allowed for the root task
};
