/*
 * Recounts what a cut pool stores and compares it with the pool's own counters, stopping at the
 * first mismatch. The pool check first runs the part check on the shared part and on both parts of
 * each thread, so the later steps start from records whose types have been checked. It then walks
 * the merged cut set and, when an LP is given, compares its rows from h on with the merged cuts
 * one by one.
 */
#include "cuts/cut_check.h"

#include <cmath>
#include <vector>

#include "cuts/cut_pool.h"
#include "problem/prob_add.h"
#include "problem/prob_query.h"

namespace {
int fail(const char **what, const char *msg) {
  if (what) *what = msg;
  return 1;
}
}  // namespace

int cut_part_check(const cutpoolpart *p, const char **what) {
  if (what) *what = "";
  if (!p) return 0;
  int32_t live = 0, removed = 0;
  int64_t nz = 0;
  int32_t types[CUT_NUM_TYPES] = {};
  for (int32_t i = 0; i < p->count; ++i) {
    const cutrecord &r = p->records[i];
    // Must come before the count below, because the type indexes a fixed array of CUT_NUM_TYPES
    // entries.
    if (!cut_type_valid(r.type)) return fail(what, "stored record of a type outside 0..23");
    // Removed records keep their type count until compaction.
    ++types[r.type];
    if (r.length < 0) {
      ++removed;
      continue;
    }
    ++live;
    nz += r.length;
    if (r.sense != 'L' && r.sense != 'E') return fail(what, "stored sense other than 'L' or 'E'");
    // Strict order also rules out duplicates: 3, 5, 5 fails at k = 2, while lengths 0 and 1 pass.
    for (int32_t k = 1; k < r.length; ++k)
      if (r.indices[k - 1] >= r.indices[k]) return fail(what, "indices not strictly ascending");
    if (r.offset < 0 || r.offset + r.length > p->nonzeros || r.indices != p->sind + r.offset)
      return fail(what, "record outside the shared arrays");
  }
  if (removed != p->removed) return fail(what, "removed count");
  if (live != cut_pool_part_active_count(p)) return fail(what, "live count");
  // Only an excess is an error; a recount below the stored figure passes.
  if (nz > cut_pool_part_active_nonzeros(p)) return fail(what, "live nonzeros");
  for (int t = 0; t < CUT_NUM_TYPES; ++t)
    if (types[t] != p->typecounts[t]) return fail(what, "type counts");
  return 0;
}

int cut_pool_check(vntenv *env, const cutpool *pool, vntlp *lp, int32_t h, const char **what) {
  if (what) *what = "";
  if (!pool) return 0;
  const cutpoolpart *sh = cut_pool_shared_part(pool);
  if (cut_part_check(sh, what)) return 1;
  for (int32_t t = 0; t < pool->nthreads; ++t)
    if (cut_part_check(pool->sep[t], what) || cut_part_check(pool->transfer[t], what)) return 1;
  const cutset *g = cut_pool_merged_set(pool);
  if (!g) return 0;
  std::vector<char> seen(size_t(sh ? sh->count : 0), 0);
  int32_t types[CUT_NUM_TYPES] = {};
  for (int32_t l = 0; l < g->count; ++l) {
    const int32_t p = g->positions[l];
    // Without a shared part every entry fails here, so past this loop a non-empty merged set
    // implies that sh is not null.
    if (!sh || p < 0 || p >= sh->count) return fail(what, "merged cut set entry outside the shared part");
    if (seen[size_t(p)]++) return fail(what, "position twice in the merged cut set");
    if (sh->records[p].length < 0) return fail(what, "merged cut set names a removed record");
    ++types[sh->records[p].type];
  }
  if (pool->shared && !pool->origin)
    for (int t = 0; t < CUT_NUM_TYPES; ++t)
      if (types[t] != pool->mergedtypes[t]) return fail(what, "merged type counts");
  if (!lp) return 0;
  const int32_t m = prob_num_rows(lp);
  // Also bounds the row loop: with m = 120 and h = 100 the set must hold 20 cuts, compared with
  // rows 100 to 119.
  if (m - h != g->count) return fail(what, "LP cut rows differ in number from the merged cut set");
  const int32_t n = prob_num_cols(lp);
  std::vector<int32_t> ind(size_t(n > 0 ? n : 1));
  std::vector<double> val(size_t(n > 0 ? n : 1));
  for (int32_t l = 0; l < g->count; ++l) {
    const cutrecord &r = sh->records[g->positions[l]];
    int64_t nz = 0, beg = 0, surplus = 0;
    double rhs = 0.0;
    char sense = 0;
    if (prob_get_rows(env, lp, &nz, &beg, ind.data(), val.data(), n, &surplus, h + l, h + l) ||
        prob_get_rhs(env, lp, &rhs, h + l, h + l) || prob_get_sense(env, lp, &sense, h + l, h + l))
      return fail(what, "LP row unreadable");
    // The rhs tolerance grows with the rhs, to about 1e-6 at 1000. Lengths are compared first so
    // that the coefficient loop stays within the entries of the row just read.
    if (nz != r.length || sense != r.sense || std::fabs(rhs - r.rhs) > 1e-9 * (1 + std::fabs(r.rhs)))
      return fail(what, "LP cut row differs from its merged cut");
    for (int32_t k = 0; k < r.length; ++k)
      if (ind[size_t(k)] != r.indices[k] || std::fabs(val[size_t(k)] - r.values[k]) > 1e-12)
        return fail(what, "LP cut row coefficients differ from its merged cut");
  }
  return 0;
}
