// Saving the basis of a simplex solution into the basis record.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"

namespace {

bool simplex_method(int method) { return method == 1 || method == 2 || method == 8 || method == 9 || method == 10; }
bool quadratic_type(int t) { return t == 5 || t == 7 || t == 8 || t == 9; }

// An array already present is kept with its old contents and is not checked against n, so callers
// must overwrite what they use. A new one is zeroed and has at least one element, even for n = 0.
template <class T> bool ensure(T **p, int64_t n) {
  if (*p) return true;
  *p = static_cast<T *>(mem_calloc(size_t(std::max<int64_t>(n, 1)), sizeof(T)));
  return *p != nullptr;
}

}  // namespace

// Maps a column outside the structural ones to the row of its single entry. A range column must
// have an entry, since its first one is read unchecked. The result is -1 when no dual artificial
// matches, so callers that may meet one test for a negative row.
int spx_unit_row(const vntlp *lp, int j) {
  const lpdata *d = lp->lpdata;
  if (j < d->ncolsext) return d->matind[d->matbeg[j]];
  // Slacks, and artificials the run placed in the problem's slack list.
  if (j < d->ncolsused) return d->slackrow[j - d->ncolsext];
  const int k = j - d->ncolsslack;
  return (lp->dual && k < lp->dual->nart) ? lp->dual->artrow[k] : -1;
}

int spx_save_dual_norms(vntlp *lp, const double *norms, detclock *clock) {
  lpbasis *bas = lp->basis;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  // The two arrays are useful only as a pair, so a lone survivor is dropped and both are allocated
  // again.
  if (!(bas->dnorm && bas->dnormhead)) {
    mem_free(&bas->dnorm);
    mem_free(&bas->dnormhead);
    if (!ensure(&bas->dnorm, d->rowspace) || !ensure(&bas->dnormhead, d->rowspace)) {
      mem_free(&bas->dnorm);
      mem_free(&bas->dnormhead);
      bas->ndnorm = 0;
      return VNTERR_NO_MEMORY;
    }
  }
  const int *head = lp->soln->basishead;
  for (int p = 0; p < m; ++p) {
    const int j = head[p];
    // Columns from ncols on are stored by row as -row - 1, which keeps row 0 apart from column 0:
    // row 0 gives -1, row 4 gives -5.
    bas->dnormhead[p] = j < d->ncols ? j : -spx_unit_row(lp, j) - 1;
    bas->dnorm[p] = norms ? norms[p] : 1.0;
  }
  bas->ndnorm = m;
  detclock_charge(clock, 2 * uint64_t(m) + 1);
  return 0;
}

int spx_save_simplex_basis(vntlp *lp, const double *dnorms, int savestart, detclock *clock) {
  if (!lp->basis) {
    if (int st = prob_basis_create(lp)) return st;
  }
  lpbasis *bas = lp->basis;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  const int m = d->nrows, n = d->ncols;
  // The counts go to zero first, so norms of an earlier save do not count for the new basis. Only
  // spx_save_dual_norms raises ndnorm again.
  bas->npnorm = 0;
  bas->ndnorm = 0;
  if (!(bas->cstat && bas->rstat)) {
    mem_free(&bas->cstat);
    mem_free(&bas->rstat);
    if (!ensure(&bas->cstat, d->colspace) || !ensure(&bas->rstat, d->rowspace)) {
      prob_free_basis(lp);
      return VNTERR_NO_MEMORY;
    }
  }
  const int *st = s->varstat;
  std::memcpy(bas->cstat, st, sizeof(int32_t) * size_t(n));
  for (int i = 0; i < m; ++i) bas->rstat[i] = VSTAT_LOWER;
  for (int j = n; j < d->ncolsext; ++j)
    if (st[j] == VSTAT_UPPER) bas->rstat[spx_unit_row(lp, j)] = VSTAT_UPPER;
  // Runs after the upper-bound pass because a basic range column or logical must override whatever
  // status its row was given there.
  for (int p = 0; p < m; ++p) {
    const int j = s->basishead[p];
    if (j < n) continue;
    const int row = spx_unit_row(lp, j);
    if (row >= 0) bas->rstat[row] = VSTAT_BASIC;
  }
  const bool starts = savestart || (s->sbcols && s->sbcols->count > 0);
  // Running out of memory here is not an error: the else branch drops both arrays and the basis is
  // saved without start values.
  if (starts && ensure(&bas->xstart, d->colspace) && ensure(&bas->slackstart, d->rowspace)) {
    for (int j = 0; j < n; ++j)
      bas->xstart[j] = st[j] == VSTAT_LOWER ? d->lb[j] : st[j] == VSTAT_UPPER ? d->ub[j] : 0.0;
    std::fill(bas->slackstart, bas->slackstart + m, 0.0);
    for (int j = n; j < d->ncolsext; ++j)
      if (st[j] == VSTAT_LOWER || st[j] == VSTAT_UPPER)
        bas->slackstart[spx_unit_row(lp, j)] = st[j] == VSTAT_LOWER ? d->lb[j] : d->ub[j];
    // Basic variables were given 0.0 or skipped above. Their values are filled in here by basis
    // position.
    for (int p = 0; p < m; ++p) {
      const int j = s->basishead[p];
      if (j < n) {
        bas->xstart[j] = s->xbasic[p];
      } else {
        const int row = spx_unit_row(lp, j);
        if (row >= 0) bas->slackstart[row] = s->xbasic[p];
      }
    }
  } else {
    mem_free(&bas->xstart);
    mem_free(&bas->slackstart);
  }
  mem_free(&bas->djstart);
  mem_free(&bas->pistart);
  mem_free(&bas->pnormcol);
  mem_free(&bas->pnormrow);
  // Dual norms are optional too. If they are absent or cannot be stored, the basis is still saved
  // and the call returns 0.
  if (!dnorms || spx_save_dual_norms(lp, dnorms, clock)) {
    mem_free(&bas->dnorm);
    mem_free(&bas->dnormhead);
    bas->ndnorm = 0;
  }
  detclock_charge(clock, uint64_t(n) + 3 * uint64_t(m) + 1);
  return 0;
}

int spx_save_basis(vntenv *env, vntlp *lp, const double *dnorms) {
  const lpsoln *s = lp->soln;
  if (!s || !simplex_method(s->method) || quadratic_type(lp->probtype)) return 0;
  return spx_save_simplex_basis(lp, dnorms, env->gen->PRESOLVE_DEBUG == 2, env_clock(env));
}

// The buffer out needs SPX_BASIS_NAME_MAX + 1 bytes. At most one compression suffix goes, in
// either case, then the last extension: "model.mps.gz" becomes "model.mps", then "model". A null
// name gives an empty string.
void spx_strip_compression_suffix(char *out, const char *name) {
  std::string s = name ? name : "";
  auto ends_with = [&](const char *suffix) {
    const size_t k = std::strlen(suffix);
    if (s.size() <= k) return false;
    for (size_t i = 0; i < k; ++i)
      if (std::toupper(static_cast<unsigned char>(s[s.size() - k + i])) != suffix[i]) return false;
    return true;
  };
  for (const char *suffix : {".BZ2", ".GZ", ".Z"})
    if (ends_with(suffix)) {
      s.erase(s.size() - std::strlen(suffix));
      break;
    }
  const size_t slash = s.find_last_of("/\\");
  const size_t dot = s.find_last_of('.');
  // A dot before the last slash belongs to a directory, so "run.1/model" stays whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  const size_t len = std::min(s.size(), size_t(SPX_BASIS_NAME_MAX));
  std::memcpy(out, s.data(), len);
  out[len] = '\0';
}

void spx_write_recovery_basis(vntenv *env, vntlp *lp, int kind) {
  const prob_hooks &h = prob_hooks_get();
  if (!h.write_simplex_basis || !lp->soln || !lp->soln->varstat || !lp->soln->basishead) return;
  // A run that failed before its first basis was loaded (an allocation
  // failure while it set up) has no basis to recover: the head must name a
  // distinct column at every position.
  const int64_t m = lp->lpdata->nrows, cols = 3 * m + int64_t(lp->lpdata->colspace);
  // One flag per possible column index. A negative, too large or repeated head entry ends the call
  // before anything is written.
  std::vector<char> seen(size_t(cols), 0);
  for (int64_t p = 0; p < m; ++p) {
    const int32_t c = lp->soln->basishead[p];
    if (c < 0 || c >= cols || seen[size_t(c)]) return;
    seen[size_t(c)] = 1;
  }
  char name[SPX_BASIS_NAME_MAX + 1];
  spx_strip_compression_suffix(name, lp->lpdata->name);
  // The suffix always fits: a stem that would push the name past the
  // limit is shortened.
  const size_t stem = std::min(std::strlen(name), size_t(SPX_BASIS_NAME_MAX) - 4);
  // Five bytes copy the terminator as well. With the stem cut to the limit minus 4, the name fills
  // the buffer at most exactly.
  std::memcpy(name + stem, ".xxx", 5);
  if (h.write_simplex_basis(env, lp, name) != 0) return;
  if (kind == 'X')
    msg_print(env->resch, "Basis recovery file written to '%s'.\n", name);
  else if (lp->soln->sbcols && lp->soln->sbcols->count > 0)
    msg_print(env->resch, "Superbasis written to file '%s'.\n", name);
  else
    msg_print(env->resch, "Basis written to file '%s'.\n", name);
}

void spx_basis_interval_write(vntenv *env, vntlp *lp, int64_t itcnt) {
  const int64_t every = env->gen->BASINTERVAL;
  // An interval of zero or less turns the writes off, and iteration 0 is skipped. With 100, files
  // are written at 100, 200 and so on.
  if (every > 0 && itcnt > 0 && itcnt % every == 0) spx_write_recovery_basis(env, lp, 'x');
}
