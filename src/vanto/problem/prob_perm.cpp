// Seeded random permutation of the rows and columns of a problem, and a
// seeded relative perturbation of its numbers of the order of 1e-15. Both
// use the environment's generator and leave it in the state they found.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_copy.h"
#include "problem/prob_hooks.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"

// The permutation gathers a renumbered, gap-free copy of the whole LP in temporary arrays and lets
// prob_copy_problem replace the data with it. What that call is not given, namely the objective
// offset, the column types and the parts saved through the hooks, is carried across separately and
// put back afterwards. The perturbation instead changes the stored numbers in place. The constant
// is the parameter number its seed is read under.
constexpr int PROB_HPARAM_PERTURB_SEED = VNTERR_PRESLV_COPYSOS;

namespace {

// Fisher-Yates from the identity, drawn from the end.
void shuffle(vntenv *env, int32_t *perm, int32_t n) {
  for (int32_t i = 0; i < n; ++i) perm[i] = i;
  // The step i = 0 swaps an entry with itself but still takes a draw. Leaving it out would shift
  // the draws of the row shuffle that follows the column shuffle.
  for (int32_t i = n - 1; i >= 0; --i) {
    // The unsigned casts keep k in 0..i even for a negative draw. With i = 2, a draw of 7 gives k
    // = 1.
    int32_t k = int32_t(uint32_t(util_random_int(env)) % uint32_t(i + 1));
    int32_t t = perm[k];
    perm[k] = perm[i];
    perm[i] = t;
  }
}

}  // namespace

int prob_random_permute(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  // The permutation works on the unscaled data.
  prob_unscale(env, lp);
  lpdata *d = lp->lpdata;
  const prob_hooks &h = prob_hooks_get();
  const bool parts = d->gconstrs || d->indicators || d->sos || d->usercuts || d->lazycons || lp->qp || lp->qc ||
                     d->gccrush;
  // A problem whose parts cannot be moved keeps its order; this gives a warning and status 0, not
  // an error.
  if (parts && (!h.permute_save_parts || !h.permute_load_parts)) {
    msg_print(env->warnch, "Warning: cannot permute problem with general constraints.\n");
    return 0;
  }
  const int32_t n = d->ncols, m = d->nrows;
  mem_array<int32_t> pc, pr, ic, ir, cnt, ind;
  mem_array<int64_t> beg;
  mem_array<double> obj, lb, ub, rhs, rng, val;
  mem_array<char> sense, ctype;
  mem_array<const char *> cname, rname;
  int64_t nz = 0;
  // Summed from the counts, because there may be free slots between the columns.
  for (int32_t j = 0; j < n; ++j) nz += d->matcnt[j];
  // Ranges, types and names get an array only if the problem has them; a null pointer later stands
  // for "absent".
  if (!pc.make(n) || !pr.make(m) || !ic.make(n) || !ir.make(m) || !cnt.make(n) || !ind.make(nz) || !beg.make(n) ||
      !obj.make(n) || !lb.make(n) || !ub.make(n) || !rhs.make(m) || !val.make(nz) || !sense.make(m) ||
      (d->rngval && !rng.make(m)) || (d->ctype && !ctype.make(n)) || (d->colname && !cname.make(n)) ||
      (d->rowname && !rname.make(m)))
    return VNTERR_NO_MEMORY;
  uint64_t saved = util_get_seed(env);
  util_set_seed(env, uint64_t(param_get_intval(env, PRM_PERMUTE_SEED)));
  // Columns are drawn before rows; the other order would give different permutations for the same
  // seed.
  shuffle(env, pc.p, n);
  shuffle(env, pr.p, m);
  util_set_seed(env, saved);
  // pc and pr map new positions to old ones, ic and ir old to new. With pc = {2, 0, 1}, ic becomes
  // {1, 2, 0}.
  for (int32_t k = 0; k < n; ++k) ic.p[pc.p[k]] = k;
  for (int32_t k = 0; k < m; ++k) ir.p[pr.p[k]] = k;
  int64_t pos = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t j = pc.p[k];
    obj.p[k] = d->obj[j];
    lb.p[k] = d->lb[j];
    ub.p[k] = d->ub[j];
    if (ctype.p) ctype.p[k] = d->ctype[j];
    if (cname.p) cname.p[k] = d->colname[j];
    beg.p[k] = pos;
    cnt.p[k] = d->matcnt[j];
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      // Row indices inside a column are old numbers, so they go through the inverse map.
      ind.p[pos] = ir.p[d->matind[p]];
      val.p[pos] = d->matval[p];
      ++pos;
    }
  }
  for (int32_t k = 0; k < m; ++k) {
    int32_t i = pr.p[k];
    rhs.p[k] = d->rhs[i];
    sense.p[k] = d->sense[i];
    if (rng.p) rng.p[k] = d->rngval[i];
    if (rname.p) rname.p[k] = d->rowname[i];
  }
  env_charge(env, uint64_t(nz) * 3 + uint64_t(n) * 6 + uint64_t(m) * 5 + 1);
  // The names are copied out of the stores that the copy replaces.
  mem_array<char> cstore, rstore;
  // Copies the names into one store and redirects the pointers to it. "ab" and "c" need 1 + 3 + 2
  // = 6 bytes, with "c" at offset 3; the extra byte keeps the request above zero when there are no
  // names.
  auto own = [](const char **names, int32_t cnt, mem_array<char> &store) {
    if (!names) return true;
    int64_t bytes = 1;
    for (int32_t k = 0; k < cnt; ++k) bytes += int64_t(std::strlen(names[k])) + 1;
    if (!store.make(bytes)) return false;
    int64_t at = 0;
    for (int32_t k = 0; k < cnt; ++k) {
      size_t len = std::strlen(names[k]) + 1;
      std::memcpy(store.p + at, names[k], len);
      names[k] = store.p + at;
      at += int64_t(len);
    }
    return true;
  };
  if (!own(cname.p, n, cstore) || !own(rname.p, m, rstore)) return VNTERR_NO_MEMORY;
  // The parts other records hold are copied, renamed, before the LP data
  // are replaced (the copy frees the originals).
  void *held = nullptr;
  if (parts) {
    int st = h.permute_save_parts(env, lp, ic.p, &held);
    // A negative status means the parts cannot be permuted, which is only warned about; a positive
    // one is an error.
    if (st < 0) {
      msg_print(env->warnch, "Warning: cannot permute problem with general constraints.\n");
      return 0;
    }
    if (st) return st;
  }
  // Releases the saved parts on every early return below. It refers to held itself, so clearing
  // held disarms it.
  struct saved_guard {
    const prob_hooks &h;
    void *&p;
    ~saved_guard() {
      if (p) h.permute_load_parts(nullptr, nullptr, p);
    }
  } guard{h, held};
  // Read now, because the copy replaces the problem data.
  double offset = d->objoffset;
  int st = prob_copy_problem(env, lp, n, m, d->objsen, obj.p, rhs.p, sense.p, beg.p, cnt.p, ind.p, val.p, lb.p, ub.p,
                             rng.p, cname.p, rname.p);
  if (st) return st;
  d = lp->lpdata;
  d->objoffset = offset;
  if (ctype.p) {
    char *t = mem_alloc_n<char>(d->colspace);
    if (!t) return VNTERR_NO_MEMORY;
    std::memcpy(t, ctype.p, size_t(n));
    // The array is made to the full column capacity, and the spare places are filled with 'C'.
    std::memset(t + n, 'C', size_t(d->colspace - n));
    mem_free(&d->ctype);
    d->ctype = t;
    d->nintcols = 0;
    for (int32_t j = 0; j < n; ++j) d->nintcols += t[j] != 'C';
    prob_update_type(lp);
  }
  if (held) {
    void *p = held;
    // Cleared first, since the load call takes over the parts and the guard must not release them
    // again.
    held = nullptr;
    return h.permute_load_parts(env, lp, p);
  }
  return 0;
}

void prob_random_perturb(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  uint64_t saved = util_get_seed(env);
  util_set_seed(env, uint64_t(param_get_intval(env, PROB_HPARAM_PERTURB_SEED)));
  auto bump = [&](double &x) {
    // Values below 1e-13 in size are skipped, so zeros stay zero, and they take no draw. A value
    // of 3 moves by 4e-15 times the draw.
    if (std::fabs(x) >= 1e-13) x += (std::fabs(x) + 1.0) * 1e-15 * util_random_double(env);
  };
  // The order of the visits decides which draw each number gets: right-hand sides first, then each
  // column's objective value and its entries. Bounds and ranges are not touched.
  for (int32_t i = 0; i < d->nrows; ++i) bump(d->rhs[i]);
  int64_t work = d->nrows;
  for (int32_t j = 0; j < d->ncols; ++j) {
    bump(d->obj[j]);
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) bump(d->matval[p]);
    work += d->matcnt[j] + 1;
  }
  util_set_seed(env, saved);
  env_charge(env, uint64_t(work) * 2 + 1);
}
