// Settings of an environment that solves a sub-MIP for another solve
// (heuristics, presolve reductions, cuts): quiet, without the search parts
// that do not pay on small sub-problems, and without incumbent files.
#pragma once

struct vntenv;
struct vntlp;

// Sets the sub-MIP parameters on env: RESTART_NODES to -1 when the node limit
// is at most 2000, MCFCUTS -1, DUAL_SUBMIP 0, HEUR_BUDGET_SCALE 0.25, PARALLEL_COL_AGG
// 0, FINAL_RESOLVE -1 unless it is 1, and an empty incumbent-file prefix.
void heur_set_submip_params(vntenv *env);

// A child environment of parent for one sub-MIP, freed with its problem on
// every path: one sub-MIP level deeper than its parent, quiet, without a log
// file, one thread, no user callbacks and no solution pool (the internal
// flag, so the pool parameter keeps a valid value). Callers add their own
// settings after open().
class submipchild {
 public:
  explicit submipchild(vntenv *parent) : parent_(parent) {}
  ~submipchild();
  submipchild(const submipchild &) = delete;
  submipchild &operator=(const submipchild &) = delete;
  // 0, or the status of the failed creation (1001 when none was given).
  int open();
  vntenv *child() const { return child_; }
  vntlp *prob = nullptr;

 private:
  vntenv *parent_;
  vntenv *child_ = nullptr;
};
