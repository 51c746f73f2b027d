// Lazy constraints and user cuts as the code below them sees them: the
// outcomes of an enforcement and of a heuristic's point's judgement, the
// test of a candidate point against the lazy pool, the check of a point
// against the quadratic constraints left to the outer approximation and
// the lazy rows copied out for a solve.
//
// The pools and their enforcement sit above this layer (`genc/`, which
// reads the cut pools of `cuts/`; the search above calls them directly);
// the incumbent store and the point checks of `mip/` reach them through
// `miplazyhooks`, installed once while the library loads. Without them (a
// static test program that references no object of `genc/`) every point
// passes.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;

// What an enforcement did to the node LP (never a status: the caller reads
// it beside the status).
enum mip_lazy_effect : int {
  MIP_LAZY_KEPT = 0,      // the node LP is as it was: its point satisfies what was found
  MIP_LAZY_RESOLVED = 1,  // rows were added and the node LP solved again
};

// What the lazy-constraint or cut callback said of a heuristic's point.
enum mip_lazy_verdict : int {
  MIP_LAZY_UNJUDGED = 0,  // no such callback (or nowhere to keep its rows): the point is not judged
  MIP_LAZY_PASSED = 1,    // the callback gave no row the point violates
  MIP_LAZY_CUT_OFF = 2,   // a row the callback gave cuts the point off
};

// Lazy rows copied out for a solve that states them as ordinary rows.
struct mip_lazy_rowset {
  int count = 0;
  std::vector<double> rhs, val;
  std::vector<char> sense;
  std::vector<int> beg, ind;
};

struct miplazyhooks {
  // True when point x of lp violates no lazy constraint of lp's pool by
  // more than EPRHS (true without a pool). A point that did not come through
  // the enforcement (enforced false: heuristics, user solutions, MIP starts)
  // is refused while a lazy-constraint or cut callback is installed: only
  // the callback knows its constraints, and it judges node LP points only.
  bool (*satisfied)(vntenv *env, const vntlp *lp, const double *x, bool enforced);
  // The check of a node LP's integral point x (objective *z) against the
  // quadratic constraints the node LP leaves to the outer approximation (a
  // point of an LP without them is only tested against lp's constraints).
  // *result: 0 none violated; 1 completed (the integer columns fixed, the
  // continuous problem solved: x and *z replaced by its solution); 2 the
  // completion is infeasible; 3 it ended without an answer. 0 or a status.
  int (*check_cones)(vntenv *env, vntlp *lp, vntlp *nodelp, double *x, double *z, int *result);
  // The lazy rows of lp's pool over lp's columns in the terms they were
  // given (rows->count 0 without a pool). 0 or VNTERR_NO_MEMORY.
  int (*pool_rows)(const vntlp *lp, mip_lazy_rowset *rows);
};
void mip_install_lazy_hooks(const miplazyhooks *h);

const miplazyhooks *mip_lazy_hooks();

// The satisfied test through the hooks (true without them).
bool mip_lazy_point_ok(vntenv *env, const vntlp *lp, const double *x, bool enforced);

// lp's own lazy constraints as the problem holds them (the arrays are lp's:
// valid until lp's lazy constraints change); count 0 without any. Row i
// holds beg[i] .. beg[i + 1] - 1 (nz for the last). 0 or a status.
struct mip_lazy_rows {
  int64_t count = 0, nz = 0;
  double *rhs = nullptr, *val = nullptr;
  char *sense = nullptr;
  int64_t *beg = nullptr;
  int *ind = nullptr;
  int64_t end(int64_t i) const { return i + 1 < count ? beg[i + 1] : nz; }
};
int mip_lazy_rows_of(vntenv *env, vntlp *lp, mip_lazy_rows *rows);

// True when a solve of lp must respect rows that lp's matrix does not hold:
// lazy constraints of lp itself or of the user's problem of the running
// solve (a presolved or restarted problem and a worker's copy carry none of
// their own), or a lazy-constraint or cut callback installed in env (null:
// not asked). Reductions that reason from the rows they see (components,
// dominance, implied integers, substitutions at the load) must not run then.
bool mip_search_has_lazy(const vntenv *env, const vntlp *lp);
// True when a lazy-constraint or cut callback is installed in env: only the
// callback knows its rows.
bool mip_lazy_callback_installed(const vntenv *env);
