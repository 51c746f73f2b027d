// The automatic LP method and the concurrent optimizer: one LP (or QP)
// solved at the same time by the dual simplex, the barrier with crossover
// and the primal simplex, each on a child environment and its own copy of
// the problem, on the threads of one thread team. The first copy to finish
// with a basic solution wins; its basis goes into the user's problem, which
// is re-solved from it, and the other copies are stopped.
#pragma once

struct vntenv;
struct vntlp;
struct mtteam;

// The method VNTlpopt runs (1 to 6) for the LP-method parameter of env:
// a nonzero setting as it is (6 read as 0 unless allow_concurrent), else
// the barrier with crossover for an LP of equations with unit coefficients
// and almost all right-hand sides 0 (massively degenerate for the simplex),
// concurrent for a large problem with two or more threads, primal or
// dual by an advanced basis, primal for the large working LP of a MIP search
// whose columns are fixed or free of cost, else dual. Merges pending
// additions; 1009 for a problem that is not valid.
int lpopt_choose_method(vntenv *env, vntlp *lp, int allow_concurrent, int *method);

// The thread plan of a concurrent run: returns T, the threads the run may
// use, and writes n, the number of clones (1 to 3), when nclones is set.
int conc_thread_count(vntenv *env, int *nclones);

// The concurrent optimizer. allow_barrier 0 keeps the barrier clone out.
// Returns 0 or an error code (reported once); solution statuses are stored
// in the problem.
int conc_optimize_lp(vntenv *env, vntlp *lp, int allow_barrier);

// conc_optimize_lp's body on a thread team; data is a conc_args.
struct conc_args {
  vntlp *lp;
  int allow_barrier;
};
int conc_team_entry(vntenv *env, void *data);

// Runs the n clones prepared on children[0..n-1] for lp and leaves the
// winner's solution and basis in lp.
int conc_run_clones(vntenv *env, vntenv **children, vntlp *lp, int n);

// The part of lpopt_choose_method after the parameter and the concurrent
// rule (advanced basis, large MIP working LP, dual); exposed for the
// concurrent frame's choice of its first clone.
int lpopt_choose_simplex(vntenv *env, vntlp *lp);
