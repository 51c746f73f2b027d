// Advanced starts from files: installation in the basis record, the names
// files are written with, and VNTreadcopysol.
#include <cstring>

#include "apiframe.h"
#include "env.h"
#include "lp.h"
#include "mem.h"
#include "param.h"
#include "predicates.h"
#include "prob_cache.h"
#include "prob_query.h"
#include "probcheck.h"
#include "probinval.h"
#include "probrecords.h"
#include "rwbase.h"
#include "rwxml.h"
#include "util.h"

namespace {

// A count of zero still asks for one element, so a null result can be read as out of memory and
// never as an empty vector.
double *alloc_doubles(int64_t n) { return static_cast<double *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(double))); }

// Copies n values into a new array through f(k, value).
template <class F> double *stored(int64_t cap, int64_t n, const double *src, F f) {
  // The array gets room for `cap` entries, but only the first `n` are filled here, so `cap` must
  // be at least `n`. Null goes back to the caller, which checks it.
  double *p = alloc_doubles(cap);
  if (p)
    for (int64_t k = 0; k < n; ++k) p[k] = f(k, src[k]);
  return p;
}

}  // namespace

// Checks and derived vectors come first and the record is touched only from `prob_basis_create`
// on, so input refused by a check returns before this function changes the record.
int rw_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x,
                     const double *slack, const double *dj, const double *pi) {
  // One status array without the other counts as none. In the same way slacks without `x`, or
  // reduced costs without `pi`, install nothing.
  const bool statuses = cstat && rstat;
  if (!statuses && !x && !pi) return 1004;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const bool check = param_get_intval(env, VNT_PARAM_DATACHECK) != 0;
  if (statuses && check) {
    if (int st = prob_check_basis_status(env, m, rstat)) return st;
    if (int st = prob_check_basis_status(env, n, cstat)) return st;
  }
  // Declared outside the block because `slack` points into it until the values are stored below;
  // `djwork` serves `dj` the same way.
  std::vector<double> work;
  if (x && !slack) {
    work.resize(size_t(m));
    rw_user_slacks(d, x, work.data());
    slack = work.data();
  }
  std::vector<double> djwork;
  if (pi && !dj) {
    // d = c - A'pi in the user's terms.
    djwork.resize(size_t(n));
    // The scale factors turn stored data back into the user's units. With cost 10 and a single
    // coefficient 2 in a row whose dual is 3, the reduced cost is 10 - 2 * 3 = 4.
    for (int32_t j = 0; j < n; ++j) {
      const double c = qry_colfac(d, j);
      double v = d->obj[j] * c;
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
        v -= d->matval[p] * qry_rowfac(d, d->matind[p]) * c * pi[d->matind[p]];
      djwork[size_t(j)] = v;
    }
    dj = djwork.data();
  }
  if (check) {
    for (const auto &[count, vec] : {std::pair{int64_t(m), x ? slack : nullptr}, std::pair{int64_t(n), x},
                                     std::pair{int64_t(m), pi}, std::pair{int64_t(n), pi ? dj : nullptr}})
      if (vec)
        if (int st = prob_check_doubles(env, count, vec)) return st;
  }
  if (int st = prob_basis_create(lp)) return st;
  lpbasis *b = lp->basis;
  bool ok = true;
  if (statuses) {
    // Sized by the allocated column and row space, not by the current counts, and at least one
    // entry; only the first n and m statuses are copied in.
    b->cstat = static_cast<int32_t *>(mem_alloc(size_t(d->colspace > 0 ? d->colspace : 1) * sizeof(int32_t)));
    b->rstat = static_cast<int32_t *>(mem_alloc(size_t(d->rowspace > 0 ? d->rowspace : 1) * sizeof(int32_t)));
    ok = b->cstat && b->rstat;
    if (ok) {
      std::memcpy(b->rstat, rstat, size_t(m) * sizeof(int32_t));
      std::memcpy(b->cstat, cstat, size_t(n) * sizeof(int32_t));
    }
  }
  // Internal form: scaled, 'G' slacks negated, duals of a maximization negated.
  const double sen = d->objsen < 0 ? -1.0 : 1.0;
  if (ok && x) {
    // A user coefficient is the stored one times row and column factor, so values must be
    // multiplied by the column factor to keep products equal. With column factor 4 and row factor
    // 1, coefficient 8 is stored as 2 and x = 2.5 as 10: both products are 20.
    b->xstart = stored(d->colspace, n, x, [&](int64_t j, double v) { return v * qry_colfac(d, j); });
    b->slackstart = stored(d->rowspace, m, slack, [&](int64_t i, double v) {
      return (d->sense[i] == 'G' ? -v : v) / qry_rowfac(d, i);
    });
    ok = b->xstart && b->slackstart;
  }
  if (ok && pi) {
    // Duals scale inversely to slacks, and reduced costs inversely to x. In a maximization, a dual
    // of 3 with row factor 2 is stored as -6, and a reduced cost of 4 with column factor 2 as -2.
    b->pistart = stored(d->rowspace, m, pi, [&](int64_t i, double v) { return sen * v * qry_rowfac(d, i); });
    b->djstart = stored(d->colspace, n, dj, [&](int64_t j, double v) { return sen * v / qry_colfac(d, j); });
    ok = b->pistart && b->djstart;
  }
  // A partly filled record is removed, so a later solve cannot start from statuses or values whose
  // counterpart is absent.
  if (!ok) {
    prob_free_basis(lp);
    return 1001;
  }
  env_charge(env, 2 * (uint64_t(n) + uint64_t(m)) + 1);
  prob_invalidate(env, lp, 42);
  return 0;
}

const char *const *rw_file_names(vntenv *env, const vntlp *lp, int kind, rw_namelist *list) {
  const lpdata *d = lp->lpdata;
  char **names = kind == NAME_COL ? d->colname : d->rowname;
  const int32_t count = kind == NAME_COL ? d->ncols : d->nrows;
  // Here the result belongs to the problem and `list` stays untouched. Otherwise it points into
  // `list`, which must then outlive its use.
  if (names) return names;
  list->store.resize(size_t(count));
  list->ptr.resize(size_t(count));
  for (int32_t k = 0; k < count; ++k) {
    // Both vectors have their final size before the loop. Growing `store` here could move its
    // strings and leave earlier `c_str()` pointers dangling.
    list->store[size_t(k)] = util_item_name(env, kind, nullptr, count, k);
    list->ptr[size_t(k)] = list->store[size_t(k)].c_str();
  }
  return list->ptr.data();
}

extern "C" {

VNTLIBAPI int VNTAPI VNTreadcopysol(VNTCENVptr env, VNTLPptr lp, const char *filename_str) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  // The handle is passed by address and may be redirected to another problem, so `lp` is
  // dereferenced only after this.
  if (int st = env_check_handles_redirect(e, &lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, lp)) return st;
    // MIP starts are read into the MIP-start store, which comes with the
    // MIP model.
    if (prob_is_mip(lp)) return 3003;
    const lpdata *d = lp->lpdata;
    int *cstat = nullptr, *rstat = nullptr;
    double *x = nullptr, *slack = nullptr, *dj = nullptr, *pi = nullptr;
    int st = rw_read_sol_file(e, filename_str, d->ncols, d->nrows, d->colname, d->rowname, &cstat, &rstat, &x,
                              &slack, &dj, &pi);
    // A failed read skips the installation but still reaches the frees below. The installation
    // copies what it keeps, so the arrays can be released on either outcome.
    if (!st) st = rw_install_start(e, lp, cstat, rstat, x, slack, dj, pi);
    mem_free(&cstat);
    mem_free(&rstat);
    mem_free(&x);
    mem_free(&slack);
    mem_free(&dj);
    mem_free(&pi);
    return st;
  });
}

}  // extern "C"
