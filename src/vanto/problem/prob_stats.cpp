// Statistics of a model in one call: counts of rows, columns, nonzeros and
// constraint kinds, the classes of the columns, and the smallest and largest
// absolute values of each class of coefficients; histograms of the entry
// counts of rows and columns.
#include <climits>
#include <cmath>

#include "base/util_detclock.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"

namespace {

constexpr double k_none_lo = -1e20;  // smallest value of a class without values
constexpr double k_none_hi = 1e20;   // largest value of a class without values

// Smallest nonzero and largest absolute value of a class.
struct absrange {
  double lo = 0, hi = 0;
  bool anylo = false, anyhi = false;
  void add(double v) {
    v = std::fabs(v);
    if (!anyhi || v > hi) hi = v;
    anyhi = true;
    if (v != 0.0 && (!anylo || v < lo)) lo = v;
    anylo = anylo || v != 0.0;
  }
  void put(double *mn, double *mx) const {
    *mn = anylo ? lo : k_none_lo;
    *mx = anyhi ? hi : k_none_hi;
  }
};

bool fixed_col(const lpdata *d, int32_t j) { return qry_unscale_ub(d, j) - qry_unscale_lb(d, j) < 1e-10; }

}  // namespace

int prob_get_stats(vntenv *env, vntlp *lp, prob_stats *s) {
  if (VNTcompletelp(env, lp)) return 1;
  const lpdata *d = lp->lpdata;
  detclock *clock = util_detclock_default();
  *s = prob_stats{};
  s->nrows = d->nrows;
  s->ncols = d->ncols;
  s->nrng = d->ncolsext - d->ncols;
  absrange mat, rhs, rng, obj;
  for (int32_t i = 0; i < d->nrows; ++i) {
    double b = d->rhs[i] * qry_rowfac(d, i);
    s->rhsnz += b != 0.0;
    rhs.add(b);
    switch (d->sense[i]) {
      case 'E': ++s->neq; break;
      case 'G': ++s->ngeq; break;
      case 'L': ++s->nleq; break;
      case 'R':
        if (d->rngval) rng.add(d->rngval[i]);
        break;
      default: break;
    }
  }
  bool lbseen = false, ubseen = false;
  for (int32_t j = 0; j < d->ncols; ++j) {
    double c = d->obj[j] * qry_colfac(d, j);
    s->objnz += c != 0.0;
    obj.add(c);
    s->nnz += d->matcnt[j];
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      mat.add(d->matval[p] * qry_rowfac(d, d->matind[p]) * qry_colfac(d, j));
    char t = d->ctype ? d->ctype[j] : 'C';
    double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    switch (t) {
      case 'B': ++s->nbin; break;
      case 'I': ++s->nint; break;
      case 'S': ++s->nsemic; break;
      case 'N': ++s->nsemii; break;
      default:
        if (l == 0.0 && u >= PROB_INFBOUND)
          ++s->cpos;
        else if (u >= PROB_INFBOUND && l <= -PROB_INFBOUND)
          ++s->cfree;
        else if (l > -PROB_INFBOUND && u < PROB_INFBOUND)
          ++(u - l < 1e-10 ? s->cfixed : s->cboxed);
        else
          ++s->cother;
    }
    double lbv = (t == 'S' || t == 'N') ? 0.0 : l;
    if (lbv > -PROB_INFBOUND && (!lbseen || lbv < s->lbmin)) s->lbmin = lbv, lbseen = true;
    if (u < PROB_INFBOUND && (!ubseen || u > s->ubmax)) s->ubmax = u, ubseen = true;
  }
  if (!lbseen) s->lbmin = k_none_lo;
  if (!ubseen) s->ubmax = k_none_hi;
  mat.put(&s->amin, &s->amax);
  rhs.put(&s->rhsmin, &s->rhsmax);
  obj.put(&s->objmin, &s->objmax);
  // Range values pass as their routine gives them: 1e75 and -1e75 without
  // ranged rows.
  s->rngmin = rng.anylo ? rng.lo : 1e75;
  s->rngmax = rng.anyhi ? rng.hi : -1e75;
  // Classes whose records this build does not hold yet (quadratic parts,
  // indicators, lazy constraints, user cuts) are absent.
  for (double *p : {&s->qmin, &s->qcqmin, &s->qclmin, &s->qcrhsmin, &s->indmin, &s->indrhsmin, &s->lazymin,
                    &s->lazyrhsmin, &s->cutmin, &s->cutrhsmin})
    *p = k_none_lo;
  for (double *p : {&s->qmax, &s->qcqmax, &s->qclmax, &s->qcrhsmax, &s->indmax, &s->indrhsmax, &s->lazymax,
                    &s->lazyrhsmax, &s->cutmax, &s->cutrhsmax})
    *p = k_none_hi;
  if (const prob_hooks &h = prob_hooks_get(); h.qc_stats && lp->qc) h.qc_stats(lp, s, clock);
  detclock_charge(clock, uint64_t(s->nnz) + 2 * uint64_t(d->ncols) + 2 * uint64_t(d->nrows) + 1);
  return 0;
}

int prob_get_hist(vntenv *env, vntlp *lp, int key, int *hist) {
  if (key != 'c' && key != 'r') return 1;
  if (!prob_resolve_query(&lp)) return 1;
  if (VNTcompletelp(env, lp)) return 1;
  if (!hist) return 1;
  const lpdata *d = lp->lpdata;
  detclock *clock = util_detclock_default();
  int32_t size = key == 'c' ? d->nrows + 1 : d->ncols + 1;
  for (int32_t k = 0; k < size; ++k) hist[k] = 0;
  if (key == 'c') {
    for (int32_t j = 0; j < d->ncols; ++j)
      if (!fixed_col(d, j)) ++hist[d->matcnt[j]];
  } else {
    int32_t *cnt = prob_alloc_n<int32_t>(d->nrows);
    if (!cnt) return 1;
    for (int32_t i = 0; i < d->nrows; ++i) cnt[i] = 0;
    for (int32_t j = 0; j < d->ncols; ++j)
      if (!fixed_col(d, j))
        for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++cnt[d->matind[p]];
    for (int32_t i = 0; i < d->nrows; ++i) ++hist[cnt[i]];
    mem_free(&cnt);
  }
  detclock_charge(clock, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
  return 0;
}

extern "C" {

int VNTEgetprobstats(VNTCENVptr env, VNTCLPptr lp, int *nrows, int *ncols, int *objcnt, int *rhscnt, int *nzcnt,
                     int *ecnt, int *gcnt, int *lcnt, int *rngcnt, int *ncnt, int *fcnt, int *xcnt, int *bcnt,
                     int *ocnt, int *bicnt, int *icnt, int *scnt, int *sicnt, int *qpcnt, int *qpnzcnt,
                     int *nqconstr, int *qrhscnt, int *qlcnt, int *qgcnt, int *quadnzcnt, int *linnzcnt,
                     int *nindconstr, int *indrhscnt, int *indnzcnt, int *indcompcnt, int *indlcnt, int *indecnt,
                     int *indgcnt, double *maxcoef, double *mincoef, double *minrhs, double *maxrhs, double *minrng,
                     double *maxrng, double *minobj, double *maxobj, double *minlb, double *maxub, double *minqcoef,
                     double *maxqcoef, double *minqcq, double *maxqcq, double *minqcl, double *maxqcl,
                     double *minqcr, double *maxqcr, double *minind, double *maxind, double *minindrhs,
                     double *maxindrhs, double *minlazy, double *maxlazy, double *minlazyrhs, double *maxlazyrhs,
                     double *minucut, double *maxucut, double *minucutrhs, double *maxucutrhs, int *nsos,
                     int *nsos1, int *sos1nmem, int *sos1type, int *nsos2, int *sos2nmem, int *sos2type,
                     int *lazyrhscnt, int *lazygcnt, int *lazylcnt, int *lazyecnt, int *lazycnt, int *lazynzcnt,
                     int *ucutrhscnt, int *ucutgcnt, int *ucutlcnt, int *ucutecnt, int *ucutcnt, int *ucutnzcnt) {
  prob_stats s;
  if (prob_get_stats(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), &s)) return 1;
  bool overflow = false;
  auto wide = [&overflow](int *out, int64_t v) {
    if (v > INT_MAX) {
      overflow = true;
      v = INT_MAX;
    }
    *out = int(v);
  };
  struct intout {
    int *out;
    int32_t v;
  };
  for (const intout &o : {intout{nrows, s.nrows}, {ncols, s.ncols}, {objcnt, s.objnz}, {rhscnt, s.rhsnz},
                          {ecnt, s.neq}, {gcnt, s.ngeq}, {lcnt, s.nleq}, {rngcnt, s.nrng}, {ncnt, s.cpos},
                          {fcnt, s.cfree}, {xcnt, s.cfixed}, {bcnt, s.cboxed}, {ocnt, s.cother}, {bicnt, s.nbin},
                          {icnt, s.nint}, {scnt, s.nsemic}, {sicnt, s.nsemii}, {qpcnt, s.nqcols},
                          {nqconstr, s.nqc}, {qrhscnt, s.nqcrhs}, {qlcnt, s.nqcleq}, {qgcnt, s.nqcgeq},
                          {nindconstr, s.nind}, {indrhscnt, s.nindrhs}, {indcompcnt, s.nindcompl},
                          {indlcnt, s.nindleq}, {indecnt, s.nindeq}, {indgcnt, s.nindother}, {nsos, s.nsos},
                          {nsos1, s.nsos1}, {sos1type, s.sos1type}, {nsos2, s.nsos2}, {sos2type, s.sos2type},
                          {lazyrhscnt, s.nlazyrhs}, {lazygcnt, s.nlazygeq}, {lazylcnt, s.nlazyleq},
                          {lazyecnt, s.nlazyeq}, {lazycnt, s.nlazy}, {ucutrhscnt, s.ncutrhs}, {ucutgcnt, s.ncutgeq},
                          {ucutlcnt, s.ncutleq}, {ucutecnt, s.ncuteq}, {ucutcnt, s.ncut}})
    if (o.out) *o.out = o.v;
  struct longout {
    int *out;
    int64_t v;
  };
  for (const longout &o : {longout{nzcnt, s.nnz}, {qpnzcnt, s.nqnz}, {quadnzcnt, s.nqcq}, {linnzcnt, s.nqclin},
                           {indnzcnt, s.nindnz}, {sos1nmem, s.nsos1memb}, {sos2nmem, s.nsos2memb},
                           {lazynzcnt, s.nlazynz}, {ucutnzcnt, s.ncutnz}})
    if (o.out) wide(o.out, o.v);
  struct dblout {
    double *out;
    double v;
  };
  for (const dblout &o :
       {dblout{maxcoef, s.amax}, {mincoef, s.amin}, {minrhs, s.rhsmin}, {maxrhs, s.rhsmax}, {minrng, s.rngmin},
        {maxrng, s.rngmax}, {minobj, s.objmin}, {maxobj, s.objmax}, {minlb, s.lbmin}, {maxub, s.ubmax},
        {minqcoef, s.qmin}, {maxqcoef, s.qmax}, {minqcq, s.qcqmin}, {maxqcq, s.qcqmax}, {minqcl, s.qclmin},
        {maxqcl, s.qclmax}, {minqcr, s.qcrhsmin}, {maxqcr, s.qcrhsmax}, {minind, s.indmin}, {maxind, s.indmax},
        {minindrhs, s.indrhsmin}, {maxindrhs, s.indrhsmax}, {minlazy, s.lazymin}, {maxlazy, s.lazymax},
        {minlazyrhs, s.lazyrhsmin}, {maxlazyrhs, s.lazyrhsmax}, {minucut, s.cutmin}, {maxucut, s.cutmax},
        {minucutrhs, s.cutrhsmin}, {maxucutrhs, s.cutrhsmax}})
    if (o.out) *o.out = o.v;
  return overflow ? 1810 : 0;
}

int VNTEgethist(VNTCENVptr env, VNTCLPptr lp, int key, int *hist) {
  return prob_get_hist(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), key, hist);
}

}  // extern "C"
