// Steps of the MIP driver around the search: the settings for lazy
// constraints, polishing after the search, the unscaled check of the
// incumbent and the hint after running out of memory (search_driversteps).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipnode;

// ---- lazy constraints -------------------------------------------------------------
// Sets REDUCE and PRELINEAR for a problem with lazy constraints (or a lazy
// constraint callback) and prints the lazy lines; restores them when it
// goes out of scope.
class mip_lazy_settings {
 public:
  mip_lazy_settings(vntenv *env, const vntlp *lp);
  mip_lazy_settings(const mip_lazy_settings &) = delete;
  mip_lazy_settings &operator=(const mip_lazy_settings &) = delete;
  ~mip_lazy_settings();

 private:
  vntenv *env_;
  int32_t reduce_, prelinear_;
  bool set_ = false;
};
// lp carries lazy constraints (stored, not through a callback).
bool mip_has_lazy_rows(vntenv *env, const vntlp *lp);

// ---- polishing --------------------------------------------------------------------
// The polishing step after branch and bound ended with status s: when a
// PolishAfter condition stopped the search or POLISHTIME is set and the
// search stopped at a limit, prints the polishing lines and continues
// branch and bound on the open nodes (*root, the node handed back, may be
// null) with the polishing settings; without a solution to polish it
// prints the message and gives 110. No polishing heuristic exists yet:
// polishing is the continued search. Returns the status after polishing.
int mip_polish_step(vntenv *env, vntlp *lp, int s, mipnode **root);

// ---- unscaled check of the incumbent ---------------------------------------------------
// lp's incumbent against its integrality, max(1e-10, saved_epint) (the
// user's EPINT before the driver raised it), and against its bounds and
// rows in the user's terms within EPRHS: where it fails, the warning
// "Warning: integer solution contains unscaled infeasibilities." and
// *mipstat 101 becomes 115, 119 becomes 118. 0 or a status.
int mip_unscaled_check(vntenv *env, vntlp *lp, double saved_epint, int *mipstat);
// The hint after running out of memory (status st 1001) once nodes were
// processed: node files, or less work memory when they are on.
void mip_memory_hint(vntenv *env, const vntlp *lp, int st);
