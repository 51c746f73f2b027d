// The verdict on variables a singularity repair kept out of a simplex run
// (columns dropped from primal pricing, row duals fixed in the dual
// simplex), shared by both loops' end-of-run checks.
#pragma once
#include <cstdint>

struct vntenv;

// Outcomes of the release at an end of the run.
enum { RELEASE_NONE = 0, RELEASE_RETRY = 1, RELEASE_VIOLATED = 2 };

// The released variables (any found: marked) priced with `violations`
// violations of optimality: none found or no violation gives RELEASE_NONE
// (the latter with the `satisfied` line), the first time with violations
// RELEASE_RETRY (the `attempting` line: the run goes on with them), a later
// time RELEASE_VIOLATED (the count of violations: the end is non-optimal).
// Lines on the warning channel under VNT_PARAM_SIMDISPLAY. *attempts
// counts the retries of the run.
int lpopt_release_verdict(vntenv *env, bool marked, int64_t violations, int *attempts, const char *satisfied,
                          const char *attempting);
