// Pieces of the simplex drivers' opening that the other optimizer entries
// with a presolve road (sifting) share: the presolve call with its time
// line and memory fallback, the start Markowitz threshold, and the closing
// of a failed call (presolve outcomes become solution statuses).
#pragma once

#include <cstdint>

struct vntenv;
struct vntlp;

// ADVIND, PERIND and PRESOLVE_MESSAGES and LU_ABORT_CHECKS of an optimizer
// driver, put back when it exits.
struct lpopt_driver_saved {
  vntenv *env;
  int32_t advind, perind, presolve_messages, lu_abort_checks;
  explicit lpopt_driver_saved(vntenv *e);
  ~lpopt_driver_saved();
  lpopt_driver_saved(const lpopt_driver_saved &) = delete;
  lpopt_driver_saved &operator=(const lpopt_driver_saved &) = delete;
};

// Presolves lp for the optimizer method (pre_presolve_lp's codes); with
// display set prints the "Presolve time" line measured from starttime.
// Running out of memory is no failure: the warning is printed, no presolve
// record is left and 0 is returned, so the problem is solved unreduced.
// Every other status (presolve outcomes included) is returned as it is.
int lpopt_presolve_call(vntenv *env, vntlp *lp, int method, bool display, double starttime);

// Markowitz threshold a simplex run starts from: EPMRK, or 0.9 under
// numerical emphasis while EPMRK keeps its default 0.01.
double lpopt_start_markowitz(const vntenv *env);

// A nonzero status at the end of an optimizer call: a presolve outcome
// becomes the problem's solution status (0 returned); anything else is
// reported once and returned.
int lpopt_close_failure(vntenv *env, vntlp *lp, int st);
