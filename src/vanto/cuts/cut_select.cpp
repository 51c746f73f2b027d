// Cut selection: rating at the LP point, greedy choice by score with a
// parallelism filter, budgets of cuts and nonzeros; and the small pool
// operations that read pooled cuts.
#include "cuts/cut_select.h"

#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "cuts/cut_pool.h"

namespace {

constexpr double k_user_efficacy = 1e75;
constexpr int32_t k_max_candidates = 10000;

void charge(detclock *clock, uint64_t w) { detclock_charge(clock, w ? w : 1); }

struct candidates {
  int32_t *pos = nullptr;
  double *eff = nullptr;
  double *orth = nullptr;
  double *score = nullptr;
  uint64_t *sig = nullptr;
  double *dense = nullptr;
  int32_t n = 0;
  ~candidates() {
    mem_free(&pos);
    mem_free(&eff);
    mem_free(&orth);
    mem_free(&score);
    mem_free(&sig);
    mem_free(&dense);
  }
  void remove(int32_t k) {
    --n;
    pos[k] = pos[n];
    eff[k] = eff[n];
    orth[k] = orth[n];
    score[k] = score[n];
    if (sig) sig[k] = sig[n];
  }
};

bool is_user(int type) { return cut_type_has(type, CUTF_USER); }

// A cut leaves the part: into the destination first, then marked removed.
int leave(cutpoolpart *part, int32_t p, cutpoolpart *dest, bool *drop_index, detclock *clock) {
  cutrecord &r = part->records[p];
  if (r.length < 0) return 0;
  if (dest) {
    if (int st = cut_pool_part_insert(dest, &r, nullptr, nullptr, clock)) return st;
  }
  ++part->removed;
  part->removednz += r.length;
  r.length = -1;
  *drop_index = true;
  return 0;
}

// Work charged to a clock in one addition instead of one per step: the
// clock's count grows by the work shifted left, which is linear, unless the
// clock carries a surcharge (rounded down at each charge), where each step
// is charged as it comes. The count ends the same either way.
struct charge_batch {
  detclock *clock;
  bool batch;
  uint64_t work = 0;
  explicit charge_batch(detclock *c) : clock(c), batch(!c || c->surcharge <= 0) {}
  void add(uint64_t w) {
    if (batch)
      work += w;
    else
      charge(clock, w);
  }
  void flush() {
    if (work) detclock_charge(clock, work);
    work = 0;
  }
};

// Parallelism of the taken cut (length lt, sense st) and candidate c from
// the sign agreement s over their common columns: 1 - s / sqrt(lt |c|).
// The work charged is that of a scan of the candidate's entries.
double parallelism(int32_t lt, char st, const cutrecord &c, int32_t agree, charge_batch *work) {
  work->add(3 * uint64_t(c.length) + 1);
  if (lt <= 0 || c.length <= 0 || st == 'E' || c.sense == 'E') return 1.0;
  double s = double(agree);
  if (st != c.sense) s = -s;
  return 1.0 - s / std::sqrt(double(lt) * double(c.length));
}

// The candidates by column: for each column the entries of the candidates
// that hold it (record position times two, plus one for a positive value),
// so that the agreement of a taken cut with every candidate comes from the
// taken cut's columns alone instead of a scan of each candidate. The sums
// count whole numbers and so do not depend on the order they are made in.
struct column_index {
  int64_t *beg = nullptr;    // ncols + 1
  int32_t *ent = nullptr;    // the entries, column by column
  int32_t *agree = nullptr;  // per record position: the sign agreement with the taken cut
  uint8_t *alive = nullptr;  // per record position: still a candidate
  uint8_t *seen = nullptr;   // per record position: in touched
  int32_t *touched = nullptr;
  int32_t ntouched = 0;
  ~column_index() { mem_free_each(&beg, &ent, &agree, &alive, &seen, &touched); }

  // Candidates that are neither user cuts nor equality rows enter the index.
  // (The clock is charged by parallelism as for the scans the index saves,
  // so that the search takes the path it took with them.)
  int build(const cutpoolpart *part, const candidates &c, int32_t ncols) {
    const int32_t n = part->count;
    if (!mem_calloc_into(&beg, int64_t(ncols) + 1) || !mem_calloc_into(&agree, n) || !mem_calloc_into(&alive, n) ||
        !mem_calloc_into(&seen, n) || !mem_alloc_into(&touched, n > 0 ? n : 1))
      return VNTERR_NO_MEMORY;
    int64_t total = 0;
    for (int32_t k = 0; k < c.n; ++k) {
      const cutrecord &r = part->records[c.pos[k]];
      alive[c.pos[k]] = 1;
      if (c.eff[k] >= k_user_efficacy || r.sense == 'E') continue;
      for (int32_t q = 0; q < r.length; ++q) ++beg[r.indices[q] + 1];
      total += r.length;
    }
    for (int32_t j = 0; j < ncols; ++j) beg[j + 1] += beg[j];
    if (!mem_alloc_into(&ent, total > 0 ? total : 1)) return VNTERR_NO_MEMORY;
    for (int32_t k = 0; k < c.n; ++k) {
      const int32_t p = c.pos[k];
      const cutrecord &r = part->records[p];
      if (c.eff[k] >= k_user_efficacy || r.sense == 'E') continue;
      for (int32_t q = 0; q < r.length; ++q) ent[beg[r.indices[q]]++] = 2 * p + (r.values[q] > 0.0 ? 1 : 0);
    }
    for (int32_t j = ncols; j > 0; --j) beg[j] = beg[j - 1];
    beg[0] = 0;
    return 0;
  }

  // The agreement of the taken cut, whose coefficients stand in dense,
  // with each living candidate it shares a column with (dense is cleared
  // on the way: a column listed twice in the cut counts once, with the
  // value it holds in dense).
  void agreement(double *dense, const cutrecord &t) {
    for (int32_t k = 0; k < t.length; ++k) {
      const int32_t j = t.indices[k];
      const double v = dense[j];
      if (v == 0.0) continue;
      dense[j] = 0.0;
      const int vp = v > 0.0 ? 1 : 0;
      for (int64_t q = beg[j]; q < beg[j + 1]; ++q) {
        const int32_t e = ent[q], p = e >> 1;
        if (!alive[p]) continue;
        if (!seen[p]) {
          seen[p] = 1;
          touched[ntouched++] = p;
        }
        agree[p] += (e & 1) == vp ? 1 : -1;
      }
    }
  }

  void reset() {
    for (int32_t k = 0; k < ntouched; ++k) {
      agree[touched[k]] = 0;
      seen[touched[k]] = 0;
    }
    ntouched = 0;
  }
};

uint64_t signature(const cutrecord &r) {
  uint64_t g = 0;
  for (int32_t k = 0; k < r.length; ++k) g |= uint64_t(1) << (unsigned(r.indices[k]) % 64u);
  return g;
}

int select_locked(cutpoolpart *part, const double *x, const double *lb, const double *ub, cutpoolpart *dest,
                  const cutselectlimits *lim, int32_t ncols, detclock *clock, bool *drop_index) {
  const int32_t n = part->count;
  if (n == 0) return 0;
  if (cut_pool_part_active_count(part) <= lim->maxcuts && cut_pool_part_active_nonzeros(part) <= lim->maxnz &&
      lim->maxlength >= 2100000000 && lim->minviolratio == 0.0 && lim->minefficacy == 0.0 && lim->minortho == 0.0)
    return 0;
  candidates c;
  c.pos = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n)));
  c.eff = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n)));
  c.orth = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n)));
  c.score = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n)));
  if (!c.pos || !c.eff || !c.orth || !c.score) return VNTERR_NO_MEMORY;
  const double floor_eff = std::max(-5e74, lim->minefficacy);
  int64_t maxcuts = lim->maxcuts;
  int64_t maxnz = lim->maxnz;
  int64_t candnz = 0;
  int st = 0;
  for (int32_t i = 0; i < n && !st; ++i) {
    const cutrecord &r = part->records[i];
    if (r.length < 0) continue;
    double e;
    if (is_user(r.type)) {
      e = k_user_efficacy;
      ++maxcuts;
      maxnz += r.length;
    } else if (r.length > lim->maxlength) {
      e = -k_user_efficacy;
      charge(clock, 1);
    } else {
      double v = 0.0, big = 0.0;
      e = cut_rate(r.length, r.sense, r.indices, r.values, x, lb, ub, r.rhs, &v, &big, nullptr, clock);
      if (v < lim->minviolratio * big) e = -k_user_efficacy;
    }
    if (is_user(r.type) || e >= floor_eff) {
      c.pos[c.n] = i;
      c.eff[c.n] = e;
      c.orth[c.n] = 1.0;
      c.score[c.n] = 1e-6 + e;
      ++c.n;
      candnz += r.length;
    } else {
      st = leave(part, i, dest, drop_index, clock);
    }
  }
  if (st) return st;
  if (!(lim->minortho > 0.0 || c.n > maxcuts || candnz > maxnz)) return 0;
  if (c.n > k_max_candidates) {
    // Keep the candidates of highest score (the order among equal scores
    // is the sort's); the others leave the part.
    auto *slot = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(c.n)));
    auto *key = static_cast<double *>(mem_alloc(sizeof(double) * size_t(c.n)));
    if (!slot || !key) {
      mem_free(&slot);
      mem_free(&key);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t k = 0; k < c.n; ++k) {
      slot[k] = k;
      key[k] = c.score[k];
    }
    util_sort_double_desc_with_int(c.n, key, slot, clock);
    for (int32_t k = k_max_candidates; k < c.n && !st; ++k) st = leave(part, c.pos[slot[k]], dest, drop_index, clock);
    // Reorder the lists along the sort; the first 10000 stay.
    auto *p2 = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * k_max_candidates));
    auto *e2 = static_cast<double *>(mem_alloc(sizeof(double) * k_max_candidates));
    if (!st && (!p2 || !e2)) st = VNTERR_NO_MEMORY;
    if (!st) {
      for (int32_t k = 0; k < k_max_candidates; ++k) {
        p2[k] = c.pos[slot[k]];
        e2[k] = c.eff[slot[k]];
      }
      for (int32_t k = 0; k < k_max_candidates; ++k) {
        c.pos[k] = p2[k];
        c.eff[k] = e2[k];
        c.orth[k] = 1.0;
        c.score[k] = key[k];
      }
      c.n = k_max_candidates;
    }
    mem_free(&p2);
    mem_free(&e2);
    mem_free(&slot);
    mem_free(&key);
    if (st) return st;
  }
  if (ncols < 0) return VNTERR_NO_MEMORY;
  c.dense = static_cast<double *>(mem_calloc(size_t(ncols > 0 ? ncols : 1), sizeof(double)));
  c.sig = static_cast<uint64_t *>(mem_alloc(sizeof(uint64_t) * size_t(c.n > 0 ? c.n : 1)));
  if (!c.dense || !c.sig) return VNTERR_NO_MEMORY;
  for (int32_t k = 0; k < c.n; ++k) c.sig[k] = signature(part->records[c.pos[k]]);
  charge(clock, uint64_t(candnz) + uint64_t(c.n));
  column_index idx;
  if ((st = idx.build(part, c, ncols))) return st;
  int32_t best = 0;
  for (int32_t k = 1; k < c.n; ++k)
    if (c.score[k] > c.score[best]) best = k;
  int64_t taken = 0, takennz = 0;
  while (c.n > 0) {
    if (taken >= maxcuts || takennz >= maxnz) break;
    const int32_t tp = c.pos[best];
    const uint64_t tsig = c.sig[best];
    c.remove(best);
    idx.alive[tp] = 0;
    const cutrecord &t = part->records[tp];
    ++taken;
    takennz += t.length;
    for (int32_t k = 0; k < t.length; ++k) c.dense[t.indices[k]] = t.values[k];
    idx.agreement(c.dense, t);
    double bestscore = 0.0;
    best = -1;
    charge_batch work(clock);
    for (int32_t k = 0; k < c.n;) {
      if (c.eff[k] < k_user_efficacy && (c.sig[k] & tsig) != 0) {
        const int32_t ck = c.pos[k];
        const double p = parallelism(t.length, t.sense, part->records[ck], idx.agree[ck], &work);
        if (p < c.orth[k]) {
          c.orth[k] = p;
          if (p < lim->minortho) {
            if ((st = leave(part, ck, dest, drop_index, clock)) != 0) break;
            idx.alive[ck] = 0;
            c.remove(k);
            continue;  // the moved candidate is examined in this slot
          }
          c.score[k] = c.orth[k] * 1e-6 + c.eff[k];
        }
      }
      if (best < 0 || c.score[k] > bestscore) {
        best = k;
        bestscore = c.score[k];
      }
      ++k;
    }
    work.flush();
    idx.reset();
    charge(clock, 2 * uint64_t(t.length) + uint64_t(c.n) + 1);
    if (st) return st;
    if (best < 0) break;
  }
  for (int32_t k = 0; k < c.n && !st; ++k) st = leave(part, c.pos[k], dest, drop_index, clock);
  return st;
}

}  // namespace

void cut_pool_part_compact(cutpoolpart *part, detclock *clock) {
  if (!part) return;
  cut_pool_part_compact_records(part, clock);
  cut_pool_part_reindex(part, clock);
}

int cut_pool_part_select(vntenv *, cutpoolpart *part, const double *x, const double *lb, const double *ub,
                         cutpoolpart *dest, const cutselectlimits *lim, int32_t ncols, detclock *clock) {
  if (!part) return 0;
  cut_part_lock lk(part);
  bool drop_index = false;
  const int st = select_locked(part, x, lb, ub, dest, lim, ncols, clock, &drop_index);
  if (part->removed > 0) cut_pool_part_compact_records(part, clock);
  // A failed rebuild is reported when nothing else failed: a part without
  // its index would miss duplicates silently.
  int ist = drop_index ? cut_pool_part_reindex(part, clock) : 0;
  return st ? st : ist;
}

int cut_pool_select_thread(vntenv *env, cutpool *pool, int32_t thread, const double *x, const double *lb,
                           const double *ub, const cutselectlimits *lim, cutpoolpart *dest, int32_t ncols) {
  cutpoolpart *p = cut_pool_part_of_thread(pool, thread);
  if (!p || cut_pool_part_active_count(p) == 0) return 0;
  return cut_pool_part_select(env, p, x, lb, ub, dest, lim, ncols, env_clock(env));
}

int cut_pool_add_from_part(cutpool *pool, int32_t thread, cutpoolpart *src, int32_t *stored, int64_t *storednz,
                           detclock *clock) {
  if (stored) *stored = 0;
  if (storednz) *storednz = 0;
  cutpoolpart *target = cut_pool_part_of_thread(pool, thread);
  if (!target) return VNTERR_NO_PROBLEM;
  if (!src) return 0;
  cut_part_lock lk(target);
  int32_t ns = 0;
  int64_t nz = 0;
  int st = 0;
  for (int32_t i = 0; i < src->count && !st; ++i) {
    cutrecord *r = &src->records[i];
    if (r->length < 0) continue;
    const int32_t handed = r->length;
    cut_record_normalize(r, clock);
    int notstored = 0;
    if ((st = cut_pool_part_insert(target, r, &notstored, nullptr, clock)) != 0) break;
    if (!notstored) {
      ++ns;
      nz += handed;
    }
  }
  if (stored) *stored = ns;
  if (storednz) *storednz = nz;
  return st;
}

int32_t cut_pool_merged_generation(cutpool *pool, int32_t k) {
  cutpoolpart *sh = cut_pool_shared_part(pool);
  const cutset *g = cut_pool_merged_set(pool);
  if (!sh || !g) return 0;
  cut_part_lock lk(sh);
  if (k < 0 || k >= g->count) return 0;
  const int32_t p = g->positions[k];
  return p >= 0 && p < sh->count ? sh->records[p].generation : 0;
}

void cut_pool_type_counts(const cutpool *pool, int32_t thread, int32_t *counts) {
  const cutpoolpart *p = cut_pool_part_of_thread(pool, thread);
  for (int t = 0; t < CUT_NUM_TYPES; ++t) counts[t] = p ? p->typecounts[t] : 0;
}

int32_t cut_pool_type_count(const cutpool *pool, int32_t thread, int type) {
  const cutpoolpart *p = cut_pool_part_of_thread(pool, thread);
  return p && cut_type_valid(type) ? p->typecounts[type] : 0;
}

int32_t cut_pool_total_type_count(const cutpool *pool, int type) {
  if (!pool || !cut_type_valid(type)) return 0;
  if (pool->shared) return pool->mergedtypes[type];
  return cut_pool_total_type_count(pool->origin, type) + cut_pool_type_count(pool, 0, type);
}
