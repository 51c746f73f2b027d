// Presolve outcome codes and the solution statuses they stand for. Inside
// presolve a proof of infeasibility or unboundedness and a stop at a limit
// travel as error codes; at the boundary of an optimizer they become the
// solution status of the problem again and the optimizer returns success.
#pragma once

struct detclock;
struct vntenv;
struct vntlp;

// Limit statuses of a step as presolve codes: 11 -> 1123, 13 -> 1106,
// 25 -> 1124; every other value unchanged.
int pre_limit_status_code(int status);
// Solution statuses as presolve codes: 2 -> 1118, 3 -> 1117, 4 -> 1101 and
// the limit statuses as above; every other value unchanged.
int pre_status_to_code(int status);
// For a valid problem and one of the six outcome codes: stores the
// continuous solution status (1101 decided by the ray test), marks the
// solution unavailable and returns 0. Otherwise returns code unchanged and
// changes nothing. The ray scan is charged to clock.
int pre_outcome_to_status(vntenv *env, vntlp *lp, int code, detclock *clock);
// The same with the MIP statuses (which member of each feasible/infeasible
// pair depends on an incumbent); the solution record is left alone.
int pre_outcome_to_mip_status(vntlp *lp, int code, detclock *clock);
