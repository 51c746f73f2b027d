// Error table and error reporting.
//
// A status travels as an int: 0 is success, a positive value still has to be
// reported, a negative value has been reported already and is passed on
// without printing it again. err_report prints a positive status once on the
// error channel and turns a negative one positive for the caller's result.
#pragma once
#include <cstdint>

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
// outcomes while the presolve-message setting (hidden 1043) is 0, and a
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
