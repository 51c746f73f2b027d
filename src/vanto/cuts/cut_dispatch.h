// Generator dispatch of the cut-building kit: runs the selected generators
// on a base row (and on the negated row when asked), keeps the best-rated
// candidate, and stores cuts in a cut pool part after slack elimination and
// strengthening.
#pragma once
#include <cstdint>

#include "cuts/cut_ws.h"

struct vntenv;
struct mipstate;
struct cutpoolpart;
struct cutpool;

constexpr int CUT_KIT_NUM_GENERATORS = 7;
// Type code that asks for the type of the generator that produced the cut.
constexpr int CUT_KIT_TYPE_BY_GENERATOR = 24;
// Tolerance sentinels asking for the first and the second default set.
constexpr double CUT_KIT_TOL_DEFAULT = 1e100;
constexpr double CUT_KIT_TOL_FINE = 1e101;

// Stored type of generator bit i (type code 24).
int cut_kit_generator_type(int bit);
// (minimum fractionality, violation tolerance) that generator bit i
// receives for the caller's tolerance t; bits without a fractionality get 0.
void cut_kit_resolve_tolerance(int bit, double t, double *minfrac, double *tol);

int cut_kit_run_generators(vntenv *env, mipstate *ms, sepworkspace *ws, cutrow *base, int passes, const double *x,
                           double ratio, double t, const double *lb, const double *ub, const double *dj,
                           const int32_t *cstat, uint32_t bits, cutrow **best, int *bestgen, double *aux,
                           double *bestviol);
int cut_kit_best_cut(vntenv *env, mipstate *ms, sepworkspace *ws, cutrow *base, int passes, const double *x,
                     double ratio, double t, const double *lb, const double *ub, const double *dj, const int32_t *cstat,
                     uint32_t bits, cutrow *dst, int *bestgen, double *aux, double *bestviol);
int cut_kit_call_generator(vntenv *env, mipstate *ms, sepworkspace *ws, cutrow *base, const double *x, const double *dj,
                           double ratio, double t, const int32_t *cstat, int bit, cutrow *out, double *aux,
                           double *viol);
int cut_kit_store_cut(vntenv *env, sepworkspace *ws, cutpoolpart *part, cutrow *row, int type, int32_t *count,
                      int64_t *nz);
int cut_kit_best_cut_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                             double ratio, double t, const double *x, const double *lb, const double *ub,
                             const double *dj, const int32_t *cstat, uint32_t bits, int type, int *bestgen, double *aux,
                             double *bestviol, int32_t *count, int64_t *nz);
int cut_kit_one_generator_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base,
                                  const double *x, double ratio, double t, const double *dj, const int32_t *cstat,
                                  int bit, int type, double *aux, double *viol, int32_t *count, int64_t *nz);
// First success / all cuts: no rating. outbits receives the lowest bit
// that produced a cut (-1 when none) for the first variant and the bit set
// of the producing generators for the second.
int cut_kit_first_cut_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                              double ratio, double t, const double *x, const double *dj, const int32_t *cstat,
                              uint32_t bits, int type, int *outbits, double *aux, double *maxviol, int32_t *count,
                              int64_t *nz);
int cut_kit_all_cuts_to_part(vntenv *env, mipstate *ms, sepworkspace *ws, cutpoolpart *part, cutrow *base, int passes,
                             double ratio, double t, const double *x, const double *dj, const int32_t *cstat,
                             uint32_t bits, int type, int *outbits, double *aux, double *maxviol, int32_t *count,
                             int64_t *nz);
// Adds the row as an 'L' cut as it is, then clears it.
int cut_row_add_to_part(cutrow *row, cutpoolpart *part, int type, int *added, int32_t *pos, detclock *clock);
int cut_row_add_to_pool(cutrow *row, cutpool *pool, int32_t thread, int type, int *added, int32_t *pos,
                        detclock *clock);
double cut_row_rating(const cutrow *row, const double *x, const double *lb, const double *ub, double *viol,
                      double *largest, double *norm, detclock *clock);
