// Operations on the barrier iterate between the big steps: the best
// direction of an iteration, the norms of the point, the re-split of slacks
// and duals into nonnegative parts and residuals, the copy-out of the
// solution, the senses of the ranged rows, the best-iterate store and the
// stored iterate's scaling with the problem.
//
// Vectors over columns hold n + m entries (the ncolsall columns, then one
// slack entry per row); s and w exist only with finite upper bounds.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct barwork;
struct barview;
struct barpoint;
struct bariterate;
struct barslot;
struct detclock;

// Records correction k with its steps and quality as the best direction of
// the iteration; with `save` also the count c of corrected products and a
// copy of the direction (dx, dy, dz, corrlo, colrhs, and ds, dw, corrup with
// upper slacks, dτ, dκ and the step lengths alphap, alphad), which
// bar_restore_direction brings back.
void bar_record_correction(vntenv *env, const barview *v, bariterate *it, int64_t k, int64_t c, int save, double ap,
                           double ad, double quality, detclock *clock);

// ‖x‖₁ over n + m and over the n columns, ‖y‖₁ over m, ‖z‖₁ over n + m.
void bar_point_norms(vntenv *env, const barview *v, barpoint *pt, detclock *clock);

// Moves what the residuals hold into the slacks, upper slacks and column
// duals where that keeps them nonnegative (slack + r_p, slack - r_p,
// s + r_u and z - w + r_d are kept); slack duals become ∓y.
void bar_split_residuals(barwork *work, detclock *clock);

// x (n), slack (m), reduced costs z - w (n) and y (m) of the point; any
// output may be null.
void bar_copy_solution(const barview *v, const barpoint *pt, double *x, double *slack, double *dj, double *pi,
                       detclock *clock);

// Sets the sense of the row of every range column to `sense` ('E' inside
// the barrier, 'R' after it) and keeps the view's count of rows that are
// not 'E'.
void bar_set_range_senses(barwork *work, char sense, detclock *clock);

// The best-iterate store of the iterate. bar_keep_best_iterate copies the
// current point into it when the store is empty or the point's merit is
// smaller than the stored one and k is not the stored iteration; the
// normalisers must be set. env may be null.
void bar_keep_best_iterate(vntenv *env, barwork *work, int64_t k);
// Copies the current point into `store` unconditionally with iteration k
// and its merit.
void bar_copy_iterate(barwork *work, barslot *store, int64_t k, detclock *clock);
// Copies the store's point back into the current point (vectors, measures,
// τ, dual scale, κ, iteration number).
void bar_restore_iterate(barwork *work, const barslot *store, detclock *clock);

// Converts the best iterate kept in the problem's barrier record into the
// scaled space of the problem's data, or back; nothing when the problem has
// no record, no iterate or no stored point. The problem's scaling code
// calls them through its hooks.
void bar_scale_stored_point(vntlp *lp, detclock *clock);
void bar_unscale_stored_point(vntlp *lp, detclock *clock);
