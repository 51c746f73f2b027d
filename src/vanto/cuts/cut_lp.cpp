// Cut rows in the LP: transfer of pooled cuts as named rows and the purge
// of slack cut rows between passes of the root cut loop.
#include "cuts/cut_lp.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "cuts/cut_pool.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_state.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr size_t k_name_room = 32;

// The factor a stored cut's row is multiplied by in the LP: its scale for
// a row given from outside the search (the row as it was given, whose
// violation the LP's tolerance then bounds in the user's terms), 1 for the
// search's own cuts.
double lp_factor(const cutrecord &r) { return cut_type_has(r.type, CUTF_GIVEN) && r.scale > 0 ? r.scale : 1.0; }

// Unscales the LP and its node-QCP problem; a failure (already reported)
// comes back negated.
int unscale(vntenv *env, vntlp *lp, vntlp *q) {
  if (int st = VNTunscaleprob(env, lp)) return -st;
  if (q)
    if (int st = VNTunscaleprob(env, q)) return -st;
  return 0;
}

// A block of cut rows in begin form, with their names when the LP has row
// names.
struct rowblock {
  std::vector<double> rhs, val;
  std::vector<char> sense;
  std::vector<int64_t> beg;
  std::vector<int32_t> ind;
  std::vector<std::string> name;

  void add(const cutrecord &r, const char *rowname) {
    // A row from outside the search goes in as it was given.
    const double f = lp_factor(r);
    beg.push_back(int64_t(ind.size()));
    rhs.push_back(r.rhs * f);
    sense.push_back(r.sense);
    for (int32_t t = 0; t < r.length; ++t) {
      ind.push_back(r.indices[t]);
      val.push_back(f != 1.0 ? r.values[t] * f : r.values[t]);
    }
    if (rowname) name.emplace_back(rowname);
  }
  int into(vntenv *env, vntlp *lp) const {
    if (sense.empty()) return 0;
    std::vector<const char *> names;
    names.reserve(name.size());
    for (const std::string &s : name) names.push_back(s.c_str());
    return prob_addrows(env, lp, 0, int(sense.size()), int64_t(ind.size()), rhs.data(), sense.data(), beg.data(),
                        ind.data(), val.data(), nullptr, names.empty() ? nullptr : names.data());
  }
};

// Rows for `n` cuts of `part` from position `first` on; the number of each
// row's name is numbers[i] when given, else the row index it receives. The
// rows enter lp in one addition (and those that are not kept out of node-QCP
// problems enter q in another): an addition lays the whole matrix out again,
// so a row at a time would cost the matrix once per cut.
int add_rows_unguarded(vntenv *env, vntlp *lp, cutpoolpart *part, int32_t first, int32_t n, const int32_t *numbers) {
  // Pending additions (and their names) become part of the LP first, so
  // that the rows' names are seen.
  if (int st = prob_complete(env, lp)) return st;
  const int32_t r0 = prob_num_rows(lp);
  const bool named = prob_has_rownames(lp);
  vntlp *q = lp->nodeqcp ? lp->nodeqcp->problem : nullptr;
  if (int st = unscale(env, lp, q)) return st;
  rowblock all, qcp;
  char name[k_name_room];
  for (int32_t i = 0; i < n; ++i) {
    cutrecord *r = nullptr;
    if (int st = cut_pool_part_cut_at(part, first + i, &r)) return st;
    if (r->length < 0) continue;
    if (named) {
      const long long num = numbers ? numbers[i] : (long long)r0 + i;
      std::snprintf(name, k_name_room, "%c%lld", cut_type_letter(r->type), num);
    }
    all.add(*r, named ? name : nullptr);
    if (q && !cut_type_has(r->type, CUTF_LPONLY)) qcp.add(*r, named ? name : nullptr);
  }
  int st = all.into(env, lp);
  if (!st && q) st = qcp.into(env, q);
  if (!st) st = prob_complete(env, lp);
  if (!st && q) st = prob_complete(env, q);
  return st;
}

// The blocks grow in vectors; out of memory (on a worker thread too, where
// nothing above would catch it) the addition fails with a status.
int add_rows(vntenv *env, vntlp *lp, cutpoolpart *part, int32_t first, int32_t n, const int32_t *numbers) {
  try {
    return add_rows_unguarded(env, lp, part, first, n, numbers);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

}  // namespace

int cut_pool_part0_to_lp(vntenv *env, vntlp *lp, cutpool *pool) {
  if (!pool) return 0;
  if (int st = cut_pool_merge_new(pool, 0, env_clock(env))) return st;
  return cut_pool_add_to_lp(env, lp, pool, 0);
}

int cut_pool_add_to_lp(vntenv *env, vntlp *lp, cutpool *pool, int32_t thread) {
  if (!pool || thread < 0 || thread >= pool->nthreads) return 0;
  cutpoolpart *t = pool->transfer[thread];
  cutset *c = pool->tsets[thread];
  const int32_t n = t ? t->count : 0;
  if (n > 0) {
    // The thread cut set names every cut of the transfer part; without it
    // the rows are named by their index.
    const int32_t *numbers = c && c->count == n ? c->positions : nullptr;
    if (int st = add_rows(env, lp, t, 0, n, numbers)) return st;
  }
  cut_pool_part_clear(t);
  cut_set_clear(c);
  return 0;
}

int cut_pool_add_new_to_lp(vntenv *env, vntlp *lp, cutpool *pool, int32_t thread, int32_t first) {
  cutpoolpart *s = cut_pool_part_of_thread(pool, thread);
  if (!s) return 0;
  if (first < 0 || first > s->count) return VNTERR_INDEX_RANGE;
  const int32_t n = s->count - first;
  if (n == 0) return 0;
  return add_rows(env, lp, s, first, n, nullptr);
}

int cut_purge_rows(vntenv *env, vntlp *lp, int32_t h, cutpool *pool, cutpoolpart *purged, int32_t *catchup,
                   int32_t *deleted) {
  if (deleted) *deleted = 0;
  cutset *g = cut_pool_merged_set(pool);
  int st = 0;
  const int32_t m = prob_num_rows(lp);
  double *slack = m > 0 ? static_cast<double *>(mem_alloc(sizeof(double) * size_t(m))) : nullptr;
  const bool have = slack && prob_get_slack(env, lp, slack, 0, m - 1) == 0;
  // The rows to go are marked and leave the LP in one deletion: a deletion
  // goes over the whole matrix, so a row at a time would cost it once per
  // row. (Rows after i are the only ones a deletion of row i renumbers, and
  // the loop goes downwards.)
  std::vector<int32_t> delstat;
  int32_t marked = 0;
  if (have && m > h) {
    try {
      delstat.assign(size_t(m), 0);
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
  }
  if (have && m > h && !st) {
    // Every cut row must be named by an entry of the merged cut set; a
    // layout that does not hold purges nothing. (The tangent rows the outer
    // approximation of quadratic constraints adds are no entries of the
    // set: the caller takes the status as "nothing purged", so it is not
    // reported.)
    if (!g || h < 0 || g->count != m - h) st = VNTERR_INDEX_RANGE;
    for (int32_t i = m - 1; i >= h && !st; --i) {
      const int32_t l = i - h;
      cutrecord *rec = nullptr;
      if ((st = cut_set_get(g, l, &rec)) != 0) break;
      const int type = rec->type;
      // (The slack of the row as it is stored.)
      if (cut_type_has(type, CUTF_KEEPLP) || !(slack[i] / lp_factor(*rec) > 1e-5)) continue;
      delstat[size_t(i)] = 1;
      ++marked;
      if (cut_type_valid(type)) --pool->mergedtypes[type];
      // The shared record is normalised again in place by the add; no other
      // thread merges while the root cut loop purges.
      if (!cut_type_has(type, CUTF_NOPURGE) && purged &&
          (st = cut_pool_part_add_record(purged, rec, nullptr, nullptr, env_clock(env))) != 0)
        break;
      if ((st = cut_set_remove_at(g, l, env_clock(env))) != 0) break;
      if (deleted) ++*deleted;
    }
  }
  if (marked > 0)
    if (int ds = prob_delsetrows(env, lp, delstat.data()); ds && !st) st = ds;
  mem_free(&slack);
  if (catchup) *catchup = cut_set_count(g);
  return st;
}

int cut_purge_slack(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *ctx, int32_t *catchup) {
  if (!state || !lp) return VNTERR_NO_PROBLEM;
  auto *pool = static_cast<cutpool *>(state->cutpool);
  auto *purged = static_cast<cutpoolpart *>(state->cutparts[MIP_CUTPART_PURGED]);
  int32_t deleted = 0;
  int st = cut_purge_rows(env, lp, state->nrows, pool, purged, catchup, &deleted);
  if (st || deleted == 0 || !ctx) return st;
  int64_t itacc = 0, ticks = 0;
  double obj = 0.0;
  return mip_solve_node_lp(env, state, lp, ctx, state->ctype, ctx->method, &state->trouble, &itacc, &ticks, &obj,
                           nullptr);
}
