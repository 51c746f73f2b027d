// The node LP as a heuristic (a built-in one or the user's heuristic
// callback) found it, and its restore once the heuristic is done.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;

// Solves nodelp, the node LP of lp's search (state, ctx; either may be
// null), with the search's node-LP settings; its iterations are counted in
// state. *obj (minimisation form) and x (lp's columns, may be null) receive
// the solution when it is optimal. 0, a MIP stop status or an optimizer
// failure already reported, negated.
int mip_nodelp_resolve(vntenv *env, mipstate *state, mipsearchctx *ctx, vntlp *lp, vntlp *nodelp, double *obj,
                       double *x);

// The node LP's rows, bounds, objective, sense, the objective-limit
// parameters and the basis. restore() (also run by the destructor) deletes
// appended rows, puts everything back, re-solves with the tick limit
// lifted, counts the solve in the search context's nodelp_resolves and
// refreshes its LP point, objective and fractional list from the vertex
// reached, which need not be the one the node had (the node processing
// classifies the node again after such a solve); it returns status when
// nonzero, else the first failure of the restore.
class mip_nodelp_guard {
 public:
  mip_nodelp_guard(vntenv *env, mipstate *state, mipsearchctx *ctx, vntlp *lp, vntlp *nodelp)
      : env_(env), state_(state), ctx_(ctx), lp_(lp), nodelp_(nodelp) {}
  ~mip_nodelp_guard();
  mip_nodelp_guard(const mip_nodelp_guard &) = delete;
  mip_nodelp_guard &operator=(const mip_nodelp_guard &) = delete;
  // 0 or 1001.
  int save();
  bool saved() const { return saved_; }
  int restore(int status);
  // Rows appended after save() stay on restore (cuts that the heuristic
  // merged into the search's pool), their slacks basic in the basis put
  // back, and the bounds put back are narrowed to the solver state's
  // global bounds of the moment.
  void keep_rows() { keep_rows_ = true; }
  // The steps of restore() with the guard still armed: the LP can be
  // changed and put back again.
  int reload(int status);
  // restore(status) when the node LP is no longer as save() found it (rows,
  // sense, objective, bounds, basis) or holds no optimal solution; else only
  // the objective limits go back and the LP is not solved again.
  int restore_if_changed(int status);
  // Puts back the objective and its sense only (a heuristic that replaced
  // them before it tries a point). 0 or the failure.
  int restore_objective();

 private:
  bool unchanged();
  // The saved objective and sense back in the node LP. 0 or the failure.
  int put_back_objective();
  vntenv *env_;
  mipstate *state_;
  mipsearchctx *ctx_;
  vntlp *lp_, *nodelp_;
  int put_back(int status);
  bool saved_ = false;
  bool keep_rows_ = false;
  int32_t ncols_ = 0, nrows_ = 0, objsen_ = 1;
  double objllim_ = 0, objulim_ = 0;
  bool hasbasis_ = false;
  std::vector<double> lb_, ub_, obj_;
  std::vector<int> cstat_, rstat_;
};
