// VNTEgetprobstats: the counts of the problem layer with the ranges of the
// coefficients measured here. A class without values reports -1e20 as its
// smallest and 1e20 as its largest value (a class whose values are all zero
// reports 0 as its largest); range values without ranged rows report 1e75
// and -1e75.
#include <climits>

#include "base/util_detclock.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "quality/quality.h"

namespace {

constexpr double k_none_lo = -1e20;
constexpr double k_none_hi = 1e20;

// Overwrites the range fields of the linear part in s. It must run after prob_get_stats, because
// the test on s->nnz below reads a count filled there.
void stat_ranges(const vntlp *lp, prob_stats *s) {
  const lpdata *d = lp->lpdata;
  detclock *clock = util_detclock_default();
  // Each range call reports where it found its extremes, and a negative index is read as nothing
  // found. lo and hi are reused, so each test has to stay directly behind the call it belongs to.
  // lo2 and hi2 are received but not read.
  int lo = -1, hi = -1, lo2 = -1, hi2 = -1;
  quality_matrix_coef_range(lp, &s->amin, &lo, &lo2, &s->amax, &hi, &hi2, clock);
  if (lo < 0) s->amin = k_none_lo;
  // A missing index alone does not prove the class empty, so the count decides as well. With 3
  // stored entries that are all zero, hi stays negative but nnz is 3, and amax keeps what the
  // range call wrote. The right-hand side and the objective follow the same pattern with nrows and
  // ncols.
  if (hi < 0 && s->nnz == 0) s->amax = k_none_hi;
  quality_rhs_range(lp, &s->rhsmin, &lo, &s->rhsmax, &hi, clock);
  if (lo < 0) s->rhsmin = k_none_lo;
  if (hi < 0 && d->nrows == 0) s->rhsmax = k_none_hi;
  quality_obj_coef_range(lp, &s->objmin, &lo, &s->objmax, &hi, clock);
  if (lo < 0) s->objmin = k_none_lo;
  if (hi < 0 && d->ncols == 0) s->objmax = k_none_hi;
  // No indices are requested here, so lo and hi still hold the objective's results, and the two
  // values stay exactly as the call leaves them.
  quality_rngval_range(lp, &s->rngmin, nullptr, &s->rngmax, nullptr, clock);
  quality_bound_range(lp, &s->lbmin, &lo, &s->ubmax, &hi, clock);
  if (lo < 0) s->lbmin = k_none_lo;
  // Unlike the classes above, no count is tested: a problem that has columns but yields no index
  // for an upper bound also reports 1e20.
  if (hi < 0) s->ubmax = k_none_hi;
}

}  // namespace

extern "C" {

// A null output pointer means the figure is not wanted and is skipped. If the statistics cannot be
// collected, the result is 1 whatever the status was, and no output has been written.
int VNTEgetprobstats(VNTCENVptr env, VNTCLPptr lp, int *nrows, int *ncols, int *objcnt, int *rhscnt, int *nzcnt,
                     int *ecnt, int *gcnt, int *lcnt, int *rngcnt, int *ncnt, int *fcnt, int *xcnt, int *bcnt,
                     int *ocnt, int *bicnt, int *icnt, int *scnt, int *sicnt, int *qpcnt, int *qpnzcnt, int *nqconstr,
                     int *qrhscnt, int *qlcnt, int *qgcnt, int *quadnzcnt, int *linnzcnt, int *nindconstr,
                     int *indrhscnt, int *indnzcnt, int *indcompcnt, int *indlcnt, int *indecnt, int *indgcnt,
                     double *maxcoef, double *mincoef, double *minrhs, double *maxrhs, double *minrng, double *maxrng,
                     double *minobj, double *maxobj, double *minlb, double *maxub, double *minqcoef, double *maxqcoef,
                     double *minqcq, double *maxqcq, double *minqcl, double *maxqcl, double *minqcr, double *maxqcr,
                     double *minind, double *maxind, double *minindrhs, double *maxindrhs, double *minlazy,
                     double *maxlazy, double *minlazyrhs, double *maxlazyrhs, double *minucut, double *maxucut,
                     double *minucutrhs, double *maxucutrhs, int *nsos, int *nsos1, int *sos1nmem, int *sos1type,
                     int *nsos2, int *sos2nmem, int *sos2type, int *lazyrhscnt, int *lazygcnt, int *lazylcnt,
                     int *lazyecnt, int *lazycnt, int *lazynzcnt, int *ucutrhscnt, int *ucutgcnt, int *ucutlcnt,
                     int *ucutecnt, int *ucutcnt, int *ucutnzcnt) {
  prob_stats s;
  vntlp *q = const_cast<vntlp *>(lp);
  if (prob_get_stats(const_cast<vntenv *>(env), q, &s)) return 1;
  stat_ranges(q, &s);
  bool overflow = false;
  // Stores a 64-bit count in an int output. A count of 3000000000 is stored as 2147483647 and sets
  // the flag; the work goes on, so the remaining outputs are still filled.
  auto wide = [&overflow](int *out, int64_t v) {
    if (v > INT_MAX) {
      overflow = true;
      v = INT_MAX;
    }
    *out = int(v);
  };
  // Pairs an output with a 32-bit count that needs no range check. Braces forbid narrowing, so a
  // count widened to 64 bits no longer belongs in this table and has to move to the longout one.
  struct intout {
    int *out;
    int32_t v;
  };
  // Only the first entry names its type; the bare braces after it are converted to the same type.
  // Pointers and counts are matched by hand, and the compiler cannot notice two swapped entries.
  for (const intout &o : {intout{nrows, s.nrows},
                          {ncols, s.ncols},
                          {objcnt, s.objnz},
                          {rhscnt, s.rhsnz},
                          {ecnt, s.neq},
                          {gcnt, s.ngeq},
                          {lcnt, s.nleq},
                          {rngcnt, s.nrng},
                          {ncnt, s.cpos},
                          {fcnt, s.cfree},
                          {xcnt, s.cfixed},
                          {bcnt, s.cboxed},
                          {ocnt, s.cother},
                          {bicnt, s.nbin},
                          {icnt, s.nint},
                          {scnt, s.nsemic},
                          {sicnt, s.nsemii},
                          {qpcnt, s.nqcols},
                          {nqconstr, s.nqc},
                          {qrhscnt, s.nqcrhs},
                          {qlcnt, s.nqcleq},
                          {qgcnt, s.nqcgeq},
                          {nindconstr, s.nind},
                          {indrhscnt, s.nindrhs},
                          {indcompcnt, s.nindcompl},
                          {indlcnt, s.nindleq},
                          {indecnt, s.nindeq},
                          {indgcnt, s.nindother},
                          {nsos, s.nsos},
                          {nsos1, s.nsos1},
                          {sos1type, s.sos1type},
                          {nsos2, s.nsos2},
                          {sos2type, s.sos2type},
                          {lazyrhscnt, s.nlazyrhs},
                          {lazygcnt, s.nlazygeq},
                          {lazylcnt, s.nlazyleq},
                          {lazyecnt, s.nlazyeq},
                          {lazycnt, s.nlazy},
                          {ucutrhscnt, s.ncutrhs},
                          {ucutgcnt, s.ncutgeq},
                          {ucutlcnt, s.ncutleq},
                          {ucutecnt, s.ncuteq},
                          {ucutcnt, s.ncut}})
    if (o.out) *o.out = o.v;
  struct longout {
    int *out;
    int64_t v;
  };
  // The null test comes before wide, so a count too large for an int raises the overflow status
  // only if the caller asked for it.
  for (const longout &o : {longout{nzcnt, s.nnz},
                           {qpnzcnt, s.nqnz},
                           {quadnzcnt, s.nqcq},
                           {linnzcnt, s.nqclin},
                           {indnzcnt, s.nindnz},
                           {sos1nmem, s.nsos1memb},
                           {sos2nmem, s.nsos2memb},
                           {lazynzcnt, s.nlazynz},
                           {ucutnzcnt, s.ncutnz}})
    if (o.out) wide(o.out, o.v);
  struct dblout {
    double *out;
    double v;
  };
  // The first ten values come from stat_ranges. Those for quadratic, indicator, lazy and cut data
  // are passed on as prob_get_stats left them, without the 1e20 replacement made here.
  for (const dblout &o :
       {dblout{maxcoef, s.amax},    {mincoef, s.amin},          {minrhs, s.rhsmin},   {maxrhs, s.rhsmax},
        {minrng, s.rngmin},         {maxrng, s.rngmax},         {minobj, s.objmin},   {maxobj, s.objmax},
        {minlb, s.lbmin},           {maxub, s.ubmax},           {minqcoef, s.qmin},   {maxqcoef, s.qmax},
        {minqcq, s.qcqmin},         {maxqcq, s.qcqmax},         {minqcl, s.qclmin},   {maxqcl, s.qclmax},
        {minqcr, s.qcrhsmin},       {maxqcr, s.qcrhsmax},       {minind, s.indmin},   {maxind, s.indmax},
        {minindrhs, s.indrhsmin},   {maxindrhs, s.indrhsmax},   {minlazy, s.lazymin}, {maxlazy, s.lazymax},
        {minlazyrhs, s.lazyrhsmin}, {maxlazyrhs, s.lazyrhsmax}, {minucut, s.cutmin},  {maxucut, s.cutmax},
        {minucutrhs, s.cutrhsmin},  {maxucutrhs, s.cutrhsmax}})
    if (o.out) *o.out = o.v;
  // Reported last, when all requested outputs are written: with this status the clamped counts
  // read INT_MAX and the other figures are still valid.
  return overflow ? VNTERR_OVERFLOW : 0;
}

}  // extern "C"
