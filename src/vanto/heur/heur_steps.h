// The steps every heuristic ends in: a candidate point imposed on the node
// LP and solved (heur_try_point), the LP solution offered to the incumbent
// store (heur_offer_lp_point), the node LP brought back to the node being
// processed (heur_nodelp_guard), and the stop test after a new solution
// (heur_stop_status). A point reaches the incumbent only through
// heur_offer_lp_point, and there only through the store's admission after
// the candidate check on the model.
#pragma once
#include <cstdint>

#include "heur/heur_mgr.h"
#include "mip/mip_nodelpguard.h"
#include "vanto/vanto.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;

// The wherefrom code of incumbents found by the heuristics.
constexpr int32_t HEUR_WHEREFROM = VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN;

// Work arrays of one call, zeroed, freed on every path.
template <class T> class heurbuf {
 public:
  heurbuf() = default;
  explicit heurbuf(int64_t n) { alloc(n); }
  ~heurbuf();
  heurbuf(const heurbuf &) = delete;
  heurbuf &operator=(const heurbuf &) = delete;
  bool alloc(int64_t n);
  T *get() const { return p_; }
  T &operator[](int64_t i) const { return p_[i]; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T *p_ = nullptr;
};

// The type the search gives column j ('C' for columns it treats as
// continuous): the solver state's type when it has them, else the
// problem's.
char heur_state_type(const heurrun &r, int32_t j);
// The problem's type of column j ('C' without types).
char heur_model_type(const heurrun &r, int32_t j);

// Solves the node LP with the search's node-LP settings; its iterations
// are counted in the solver state. *obj (minimisation form) and x (the
// search problem's columns, may be null) receive the solution. 0, a MIP
// stop status or an error (an optimizer failure already reported is
// returned negated, so that it is printed once).
int heur_solve_node_lp(heurrun &r, double *obj, double *x);
// A status of a public entry, which reported it already: negated.
inline int heur_reported(int st) { return st > 0 ? -st : st; }
// Whether the node LP holds an optimal solution.
bool heur_node_lp_optimal(const heurrun &r);
// Fractional integer columns plus violated SOS sets of the node LP's
// solution x (the search problem's columns).
int32_t heur_count_violations(heurrun &r, const double *x);

// Whether the local-improvement pre-pass of heur_offer_lp_point runs for
// the problem searched: linear rows and objective, no SOS sets, no
// indicator constraints, heuristics not switched off.
bool heur_prepass_applies(const heurrun &r);
// Switches the pre-pass off (false) or on on env and its children
// (env->prepassoff; benches compare runs with and without it); on by
// default.
void heur_set_improve_enabled(vntenv *env, bool on);
// Offers the node LP's optimal solution (objective objin, minimisation
// form). found/objout: the store took it; accept: the store's own flag.
// With prepass set (and heur_prepass_applies) the point is first improved
// by mip_improve_solution, which may fix the node LP's integer columns at
// the improved point and solve it again (the callers restore the node LP);
// an improved point is counted in r.env->stats.heurimproved.
int heur_offer_lp_point(heurrun &r, int skipboundcheck, int accepttag, double objin, int *found, int *accept,
                        double *objout, int lazytag, int prepass);
// Imposes x on the node LP (integer columns fixed at floor(x + 0.5),
// integer columns the search treats as continuous bounded by integers,
// continuous SOS members near 0 fixed at 0, optional start basis), solves
// it and offers an integral solution. The caller restores the node LP.
// With exact set (the repair of a MIP start) the integer columns are fixed
// at x's values themselves and the offer makes no improvement step.
int heur_try_point(heurrun &r, const double *x, int skipboundcheck, int accepttag, const int *cstat, int32_t nrstat,
                   const int *rstat, const double *cutvec, int *found, int *accept, double *objout, int lazytag,
                   int exact = 0);
// When the problem searched has indicator constraints: their big-M rows,
// with M at most 10000, appended to the node LP (the node LP guard deletes
// them again) and the node LP solved again, its point in x (z its
// objective); *optimal tells whether that solve ended optimal. Without
// indicator constraints nothing changes and *optimal is true. 0 or the
// failing status.
int heur_add_indicator_rows(heurrun &r, double *z, double *x, bool *optimal);
// Whether the search's solution pool holds solutions that the heuristics
// may build on (see heur_pool_newest).
bool heur_pool_usable(const heurrun &r);
// Up to want of the newest solutions of the search's solution pool, newest
// first, into x[0], x[1], ... (the columns of the problem searched, crushed
// through the presolve of the pool's problem when the search runs on its
// reduced problem) with their objectives (minimisation form) in obj.
// Nothing when the pool's problem has quadratic or general constraints; a
// solution that cannot be crushed ends the loading. Returns the count
// loaded.
int32_t heur_pool_newest(heurrun &r, int32_t want, double *const *x, double *obj);
// 0 to go on or the MIP status after a new solution.
int heur_stop_status(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx);

// The node LP as a heuristic found it, put back by restore() (or the
// destructor) and solved again (mip_nodelpguard.h).
class heur_nodelp_guard : public mip_nodelp_guard {
 public:
  explicit heur_nodelp_guard(heurrun &r) : mip_nodelp_guard(r.env, r.state, r.ctx, r.lp, r.nodelp) {}
};

// "Heuristic still looking.\n" at most every 10 seconds while progress
// messages are on. now reads the clock (util_time unless a test gives
// another).
class heurprogress {
 public:
  using clockfn = double (*)(const vntenv *env);
  heurprogress(vntenv *env, bool on, clockfn now = nullptr);
  void restart();
  // Prints the line when more than 10 seconds passed; true when printed.
  bool tick();

 private:
  vntenv *env_;
  bool on_;
  clockfn now_;
  double last_ = 0;
};
