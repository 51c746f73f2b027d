// Helpers shared by the incumbent store and the admission paths.
#pragma once
#include "mip/mip_incumbent.h"

struct inc_lock {
  explicit inc_lock(const incumbentstore *s) : lk(s->lock) { thr_lock_acquire(lk); }
  ~inc_lock() { thr_lock_release(lk); }
  inc_lock(const inc_lock &) = delete;
  inc_lock &operator=(const inc_lock &) = delete;
  lockrec *lk;
};

int mip_incumbent_reserve_extra_locked(incumbentstore *s, int32_t n, detclock *clock);

namespace mipinc {

// How the polishing deadline follows an admission: plain (offer, accept),
// at a synchronisation (only when POLISHAFTERTIME lies below the deadline),
// after a slot take-over (the deadline only, not the time limit).
enum { POLISH_PLAIN, POLISH_SYNC, POLISH_SLOT };

double *alloc_x(int32_t n);
void soln_empty(incumbentsoln *r);
void set_statuses(incumbentsoln *r, int32_t nc, const int32_t *cs, int32_t nr, const int32_t *rs);
void push_replaced(incumbentsoln *r, detclock *clock);
void swap_contents(incumbentsoln *a, incumbentsoln *b);
void copy_record(incumbentsoln *dst, const incumbentsoln *src, int32_t ncols, detclock *clock);
void polish_deadline(incumbentstore *s, vntenv *env, double *deadline, int mode);
double step_down(const incumbentstore *s, double h);

}  // namespace mipinc
