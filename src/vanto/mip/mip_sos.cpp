// SOS sets: storing (copy, add), deletion, queries and infeasibility.
#include "mip/mip_sos.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_nameset.h"
#include "base/util_sort.h"
#include "mip/mip_data.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"
#include "vanto/vanto_errors.h"

namespace {

// The gap is absolute, not scaled by the size of the weights: 1 and 1 + 1e-11 are refused, 1000
// and 1000.001 pass. It is applied after sorting, so comparing neighbours covers every pair of a
// set.
constexpr double k_min_weight_gap = 1e-10;

// A record under construction; freed unless released into the problem.
struct sos_build {
  sosdata *s = nullptr;
  // On an early return the half-built record is freed here. After install() the pointer is null
  // and mipdata_sos_free returns at once, so the record now owned by the problem is left alone.
  ~sos_build() { mipdata_sos_free(&s); }
};

sosdata *sos_alloc(int32_t count, int64_t members) {
  // Zeroed memory matters: when one of the later allocations fails, mipdata_sos_free walks all the
  // pointers, and the name set stays null until build_names creates one.
  sosdata *s = static_cast<sosdata *>(mem_calloc(1, sizeof(sosdata)));
  if (!s) return nullptr;
  s->count = count;
  s->types = mem_alloc_n<char>(count);
  // One entry more than there are sets, so that set i is always beg[i]..beg[i + 1] - 1 and
  // beg[count] is the total number of members. The other functions rely on this for the last set
  // too.
  s->beg = mem_alloc_n<int64_t>(int64_t(count) + 1);
  s->ind = mem_alloc_n<int32_t>(members);
  s->wt = mem_alloc_n<double>(members);
  if (!s->types || !s->beg || !s->ind || !s->wt) mipdata_sos_free(&s);
  return s;
}

// A column twice in one set makes the set's order meaningless (the search
// would branch on one member against itself), so repeated members are
// refused whatever the data check says, naming the set and the column.
int check_repeated_members(vntenv *env, int32_t numsos, int64_t numsosnz, const int64_t *sosbeg,
                           const int32_t *sosind) {
  std::vector<int32_t> work;
  for (int32_t i = 0; i < numsos; ++i) {
    // The caller's array has no closing entry, so the last set ends at numsosnz. With sosbeg {0,
    // 3} and numsosnz 5 the sets cover positions 0..2 and 3..4.
    const int64_t b = sosbeg[i], e = i + 1 < numsos ? sosbeg[i + 1] : numsosnz;
    if (e - b < 2) continue;
    // Sorting is done on a copy, since the caller's array is const and its members must stay
    // matched with their weights. The set {7, 2, 7} becomes 2, 7, 7, and the equal neighbours give
    // column 7 away.
    work.assign(sosind + b, sosind + e);
    util_sort_int(e - b, work.data(), env_clock(env));
    for (size_t k = 1; k < work.size(); ++k)
      if (work[k] == work[k - 1]) {
        msg_print(env->errch, "Column %d appears more than once in SOS %d of the call.\n", int(work[k]), int(i));
        return VNTERR_DUP_ENTRY;
      }
  }
  env_charge(env, 2 * uint64_t(numsosnz > 0 ? numsosnz : 0) + 1);
  return 0;
}

// Checks shared by copy and add after the count and null tests. The set
// begins and the member indices are checked always, so that nothing is read
// outside the caller's arrays or the columns; the data check adds repeated
// members, weights, types and names.
int check_sets(vntenv *env, const vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
               const int64_t *sosbeg, const int32_t *sosind, const double *soswt, const char *const *names) {
  const int32_t ncols = prob_num_cols(lp);
  // False also when the arrays are given but numsosnz is 0. The loop below then takes over the
  // check of the begins, because the sparse check is not run.
  const bool members = sosind && soswt && numsosnz > 0;
  if (members) {
    // This comes before check_repeated_members, which reads sosind at the positions the begins
    // name and therefore needs begins that have been checked.
    if (int st = prob_check_sparse_nodup(env, 'c', ncols, numsos, numsosnz, sosbeg, sosind, soswt)) return st;
    if (int st = check_repeated_members(env, numsos, numsosnz, sosbeg, sosind)) return st;
  }
  // Without members every set is empty.
  for (int32_t i = 0; !members && i < numsos; ++i)
    if (sosbeg[i] != sosbeg[0] || sosbeg[0] < 0 || sosbeg[0] > numsosnz) return VNTERR_INDEX_RANGE;
  // Set types are checked whatever the data check says (they are written to
  // files as they stand); names with it on.
  if (int st = prob_check_sostypes(env, numsos, sostype)) return st;
  if (prob_datacheck_on(env) && names)
    if (int st = prob_check_names(env, numsos, names)) return st;
  return 0;
}

// Fills sets first..first+numsos-1 of s from the caller's arrays (rebased on
// sosbeg[0], members from position `at`), sorting each set by weight; 3010
// when two neighbouring weights are closer than 1e-10.
int fill_sets(vntenv *env, sosdata *s, int32_t first, int64_t at, int32_t numsos, int64_t numsosnz, const char *sostype,
              const int64_t *sosbeg, const int32_t *sosind, const double *soswt) {
  // The caller may start above 0, so begins are shifted by sosbeg[0] and then by `at`. With sosbeg
  // {5, 8}, numsosnz 10 and at 4, the stored begins are 4 and 7 and the closing entry is 9.
  const int64_t base = sosbeg[0];
  for (int32_t i = 0; i < numsos; ++i) {
    s->types[first + i] = sostype[i];
    s->beg[first + i] = at + sosbeg[i] - base;
  }
  s->beg[first + numsos] = at + numsosnz - base;
  // Without members the index and weight arrays may be null on a copy, so they are not touched at
  // all.
  if (numsosnz > base) {
    std::memcpy(s->ind + at, sosind + base, size_t(numsosnz - base) * sizeof(int32_t));
    std::memcpy(s->wt + at, soswt + base, size_t(numsosnz - base) * sizeof(double));
  }
  for (int32_t i = first; i < first + numsos; ++i) {
    const int64_t b = s->beg[i], e = s->beg[i + 1];
    // Indices move together with their weights. The stored order of a set is therefore its weight
    // order, which is what mipdata_sos_infeas means by neighbouring members in a set of type 2.
    util_sort_double_with_int(e - b, s->wt + b, s->ind + b, env_clock(env));
    for (int64_t k = b + 1; k < e; ++k)
      if (s->wt[k] - s->wt[k - 1] < k_min_weight_gap) return VNTERR_UNIQUE_WEIGHTS;
  }
  return 0;
}

// A name set for `count` sets holding the names of old (or their default
// names) and then the given names (null entries and a null array take
// default names).
int build_names(vntenv *env, sosdata *s, const sosdata *old, int32_t nold, int32_t nnew, const char *const *names) {
  int st = 0;
  // The sum cannot overflow: the add path has already refused totals above INT32_MAX, and a
  // replacement passes nold as 0.
  const int32_t total = nold + nnew;
  s->names = util_names_create(total, 17 * int64_t(total), 's', 0, &st);
  if (!s->names) return st ? st : VNTERR_NO_MEMORY;
  // Old names go in first, so that name i keeps belonging to set i; the new sets follow from index
  // nold. Old sets without a name set pass a null array and get default names.
  if (nold > 0) {
    const char *const *on = old && old->names ? util_names_array(old->names) : nullptr;
    if ((st = util_names_add(s->names, nold, on, env_clock(env))) != 0) return st;
  }
  return util_names_add(s->names, nnew, names, env_clock(env));
}

// Installs the new record in place of the old one.
void install(vntenv *env, vntlp *lp, sosdata **news) {
  // Invalidation runs while the old sets are still in place. The type is updated last, when the
  // problem already holds the new record. Ownership passes to the problem, and clearing *news
  // keeps the caller's sos_build from freeing it.
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  mipdata_sos_free(&lp->lpdata->sos);
  lp->lpdata->sos = *news;
  *news = nullptr;
  prob_update_type(lp);
}

// Brings the problem into MIP form before sets are attached: the hooks, a column type array if
// there is none yet, and the MIP data. It is called after the new record is complete, so bad
// weights or names fail before the problem is changed.
int prepare(vntenv *env, vntlp *lp) {
  mip_install_hooks();
  if (!lp->lpdata->ctype) {
    if (int st = mipdata_ctype_create(env, lp)) return st;
    prob_update_type(lp);
  }
  int st = 0;
  mipdata_ensure(env, lp, &st);
  return st;
}

// Builds a complete record from the caller's arrays and swaps it for whatever sets the problem
// has. Any failure before install() leaves the old sets as they were. The begins must have passed
// check_sets, because the member count is taken as numsosnz - sosbeg[0].
int replace_sets(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype, const int64_t *sosbeg,
                 const int32_t *sosind, const double *soswt, const char *const *names) {
  sos_build b;
  if (!(b.s = sos_alloc(numsos, numsosnz - sosbeg[0]))) return VNTERR_NO_MEMORY;
  if (int st = fill_sets(env, b.s, 0, 0, numsos, numsosnz, sostype, sosbeg, sosind, soswt)) return st;
  // With no names given no name set is made; mipdata_sos_name then answers with the callback's
  // name or a default one.
  if (names)
    if (int st = build_names(env, b.s, nullptr, 0, numsos, names)) return st;
  if (int st = prepare(env, lp)) return st;
  install(env, lp, &b.s);
  return 0;
}

}  // namespace

// Leaves s untouched when there are no sets, and otherwise adds to the per-type counters instead
// of resetting them, so they should be zero at entry.
void mipdata_sos_stats(const vntlp *lp, prob_stats *s, detclock *clock) {
  const sosdata *sos = lp->lpdata->sos;
  if (!sos) return;
  const char *ctype = lp->lpdata->ctype;
  // Bit 1 continuous, 2 binary, 4 integer members, per set type.
  int seen[2] = {0, 0};
  s->nsos = sos->count;
  for (int32_t k = 0; k < sos->count; ++k) {
    const int t = sos->types[k] == '2' ? 1 : 0;
    ++(t ? s->nsos2 : s->nsos1);
    (t ? s->nsos2memb : s->nsos1memb) += sos->beg[k + 1] - sos->beg[k];
    for (int64_t p = sos->beg[k]; p < sos->beg[k + 1]; ++p) {
      const char c = ctype ? ctype[sos->ind[p]] : 'C';
      seen[t] |= c == 'B' ? 2 : (c == 'I' || c == 'N') ? 4 : 1;
    }
  }
  // The kind code of each combination of member bits.
  static const int32_t k_kind[8] = {0, 1, 2, 5, 3, 6, 7, 4};
  // The member bits are the index into the table: a type 1 set with binary and integer members
  // only has 2 | 4 = 6 and yields code 7; all three kinds give index 7 and code 4.
  s->sos1type = k_kind[seen[0]];
  s->sos2type = k_kind[seen[1]];
  detclock_charge(clock, uint64_t(sos->count) + uint64_t(sos->beg[sos->count]) + 1);
}

// Accepts a null address, a null record and a record whose allocation stopped halfway. The
// contents are released before the record itself, as their pointers live in it.
void mipdata_sos_free(sosdata **sp) {
  if (!sp || !*sp) return;
  sosdata *s = *sp;
  mem_free(&s->types);
  mem_free(&s->beg);
  mem_free(&s->ind);
  mem_free(&s->wt);
  util_names_free(&s->names);
  mem_free(sp);
}

// Tolerates a null problem and one without data or sets, so range checks can use it directly: with
// no sets the count is 0.
int32_t mipdata_sos_count(const vntlp *lp) { return lp && lp->lpdata && lp->lpdata->sos ? lp->lpdata->sos->count : 0; }

int mipdata_copy_sos(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                     const int64_t *sosbeg, const int32_t *sosind, const double *soswt, const char *const *names) {
  // Copying zero sets does nothing: sets already in the problem stay. This test also comes before
  // the null tests, so with a count of 0 all arrays may be null.
  if (numsos == 0) return 0;
  if (numsos < 0 || numsosnz < 0) return VNTERR_BAD_ARGUMENT;
  // The member arrays may be null only when no members are described, that is when sosbeg[0] is
  // not below numsosnz. In that case check_sets makes sure that every set is empty.
  if (!sostype || !sosbeg || (sosbeg[0] < numsosnz && (!sosind || !soswt))) return VNTERR_NULL_POINTER;
  if (int st = check_sets(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, names)) return st;
  return replace_sets(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, names);
}

int mipdata_add_sos(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                    const int64_t *sosbeg, const int32_t *sosind, const double *soswt, const char *const *names) {
  if (numsos == 0) return 0;
  if (numsos < 0 || numsosnz < 0) return VNTERR_BAD_ARGUMENT;
  // Stricter than the copy: the member arrays have to be given even when all the added sets are
  // empty.
  if (!sostype || !sosbeg || !sosind || !soswt) return VNTERR_NULL_POINTER;
  if (int st = check_sets(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, names)) return st;
  const sosdata *old = lp->lpdata->sos;
  // With nothing to append to, adding is the same as replacing. The old pointer stays valid until
  // install(), as no step before it frees the record.
  if (!old || old->count == 0) return replace_sets(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, names);
  if (int64_t(old->count) + numsos > INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
  const int64_t oldm = old->beg[old->count];
  sos_build b;
  // Both sizes join old and new. Two old sets with 5 members and one new set with sosbeg[0] = 0
  // and numsosnz = 3 need 3 sets and 8 members.
  if (!(b.s = sos_alloc(old->count + numsos, oldm + numsosnz - sosbeg[0]))) return VNTERR_NO_MEMORY;
  std::memcpy(b.s->types, old->types, size_t(old->count));
  // Only the begins of the old sets are copied, not the closing entry. fill_sets writes that slot
  // itself, since the first new set begins at oldm; in the example above beg[2] becomes 5 and
  // beg[3] becomes 8.
  std::memcpy(b.s->beg, old->beg, size_t(old->count) * sizeof(int64_t));
  if (oldm > 0) {
    std::memcpy(b.s->ind, old->ind, size_t(oldm) * sizeof(int32_t));
    std::memcpy(b.s->wt, old->wt, size_t(oldm) * sizeof(double));
  }
  if (int st = fill_sets(env, b.s, old->count, oldm, numsos, numsosnz, sostype, sosbeg, sosind, soswt)) return st;
  // One side having names is enough to need a name set for all, because names are looked up by set
  // index. The other side is filled with default names.
  if (names || old->names)
    if (int st = build_names(env, b.s, old, old->count, numsos, names)) return st;
  if (int st = prepare(env, lp)) return st;
  install(env, lp, &b.s);
  return 0;
}

// Deletes the sets whose delstat entry is nonzero and turns delstat into a map: -1 for a deleted
// set, the new index for a kept one. {0, 1, 0} comes back as {0, -1, 1}. Without MIP data or sets
// it returns with delstat unchanged.
void mipdata_del_sos_flagged(vntenv *env, vntlp *lp, int32_t *delstat) {
  sosdata *s = lp->lpdata->sos;
  if (!lp->mip || !s) return;
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  int32_t kept = 0;
  int64_t w = 0;
  uint64_t work = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    // Begin and end are read before beg[kept] is written. As kept never passes i, the entry beg[i
    // + 1] still holds its old value, and members move only towards the front, so compacting in
    // place overwrites nothing unread.
    const int64_t b = s->beg[i], e = s->beg[i + 1];
    if (delstat[i] != 0) {
      delstat[i] = -1;
      continue;
    }
    s->types[kept] = s->types[i];
    s->beg[kept] = w;
    for (int64_t k = b; k < e; ++k, ++w) {
      s->ind[w] = s->ind[k];
      s->wt[w] = s->wt[k];
    }
    work += 4 * uint64_t(e - b);
    delstat[i] = kept++;
  }
  env_charge(env, work + 3 * uint64_t(s->count) + 1);
  // By now delstat holds -1 for exactly the deleted sets. s->count must still be the old count
  // here, which is why it is reduced only after the names are done.
  if (s->names) {
    // The name set renumbers by its own flags: negative deletes.
    for (int32_t i = s->count - 1; i >= 0; --i)
      if (delstat[i] < 0) util_names_delete(s->names, i);
  }
  s->count = kept;
  // Closes the last kept set; without it that set would seem to reach up to some old begin.
  s->beg[kept] = w;
  // A problem without sets holds a null record, not an empty one, and the name set goes with it.
  // The type update must follow, since it depends on what is left.
  if (kept == 0) mipdata_sos_free(&lp->lpdata->sos);
  prob_update_type(lp);
}

// Renumbers members after columns were removed: map[j] is the new index of column j, negative if
// it is gone. With map[1] = -1, map[3] = 2 and map[4] = 3, the set {4, 1, 3} becomes {3, 2}.
// Relative order is kept, so no new sort by weight is needed. A set that loses all its members
// stays as an empty set, which keeps set indices and names matched.
void mipdata_sos_delete_cols(vntlp *lp, const int32_t *map, int32_t n) {
  sosdata *s = lp->lpdata->sos;
  if (!s) return;
  int64_t w = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    const int64_t b = s->beg[i], e = s->beg[i + 1];
    // Written only after the old begin and end were read; the next set's begin is still the old
    // value when its turn comes.
    s->beg[i] = w;
    for (int64_t k = b; k < e; ++k) {
      const int32_t j = s->ind[k];
      const int32_t nj = j >= 0 && j < n ? map[j] : j;
      if (nj < 0) continue;
      s->ind[w] = nj;
      s->wt[w] = s->wt[k];
      ++w;
    }
  }
  s->beg[s->count] = w;
}

// Copies sets begin..end, both included, with begins rebased to 0. The range must be valid, as it
// is not checked here. The surplus is the space given minus the members needed: 7 members and
// space for 5 give -2.
int mipdata_get_sos_range(vntenv *env, const vntlp *lp, int64_t *numsosnz, char *sostype, int64_t *sosbeg,
                          int32_t *sosind, double *soswt, int64_t sossetspace, int64_t *surplus, int32_t begin,
                          int32_t end) {
  if (surplus) *surplus = 0;
  if (numsosnz) *numsosnz = 0;
  const sosdata *s = lp->lpdata->sos;
  if (!s || end < begin) {
    if (surplus) *surplus = sossetspace;
    return 0;
  }
  const int64_t d = s->beg[end + 1] - s->beg[begin];
  const int64_t sur = sossetspace - d;
  if (surplus) *surplus = sur;
  const int32_t m = end - begin + 1;
  // Used where members are not copied: the types are still returned for each output array given,
  // and the begins are set to 0.
  auto heads = [&] {
    for (int32_t k = 0; k < m; ++k) {
      if (sosbeg) sosbeg[k] = 0;
      if (sostype) sostype[k] = s->types[begin + k];
    }
  };
  if (sur < 0) {
    heads();
    // A call with no space asks for the size: the shortfall is not printed.
    return sossetspace == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
  }
  if (sossetspace > 0) {
    // These pointers are needed only when there is space to copy into; a call with no space may
    // leave them null.
    if (!numsosnz || !sostype || !sosbeg || !sosind || !soswt) return VNTERR_NULL_POINTER;
    const int64_t b0 = s->beg[begin];
    for (int32_t k = 0; k < m; ++k) {
      sostype[k] = s->types[begin + k];
      sosbeg[k] = s->beg[begin + k] - b0;
    }
    if (d > 0) {
      std::memcpy(sosind, s->ind + b0, size_t(d) * sizeof(int32_t));
      std::memcpy(soswt, s->wt + b0, size_t(d) * sizeof(double));
    }
    *numsosnz = d;
  } else {
    heads();
  }
  env_charge(env, uint64_t(d) + uint64_t(m) + 1);
  return 0;
}

int mipdata_get_sos(vntenv *env, vntlp *lp, int64_t *numsosnz, char *sostype, int64_t *sosbeg, int32_t *sosind,
                    double *soswt, int64_t sossetspace, int64_t *surplus, int32_t begin, int32_t end) {
  if (surplus) *surplus = 0;
  if (numsosnz) *numsosnz = 0;
  if (int st = prob_check_mip(lp)) return st;
  if (!surplus) return VNTERR_NULL_POINTER;
  // The surplus pointer is tested before the range, so a call with both wrong gets the null
  // pointer status.
  if (util_check_range(env, "VNTgetsos", begin, end, 0, mipdata_sos_count(lp))) return VNTERR_INDEX_RANGE;
  return mipdata_get_sos_range(env, lp, numsosnz, sostype, sosbeg, sosind, soswt, sossetspace, surplus, begin, end);
}

// Tries the stored name, then the environment's name callback, then "s" with the 1-based number,
// so set 0 is "s1". The index is compared with the size of the name set first, and a null answer
// from either source falls through to the next.
std::string mipdata_sos_name(vntenv *env, const vntlp *lp, int32_t i) {
  const sosdata *s = lp->lpdata->sos;
  if (s && s->names && i < util_names_count(s->names)) {
    if (const char *n = util_names_get(s->names, i)) return n;
  }
  if (env && env->namefuncs[NAME_SOS]) {
    char buf[17] = {};
    // The callback may return the local buffer, so the name is copied into a string before the
    // buffer goes out of scope.
    if (const char *n = env->namefuncs[NAME_SOS](env->namedata, i, buf)) return std::string(n);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "s%lld", static_cast<long long>(i) + 1);
  return buf;
}

// Compares against the name each set answers with, default names included, and returns the lowest
// matching index. The match is exact, and the cost grows with the number of sets. On failure
// *index is -1.
int mipdata_find_sos(vntenv *env, const vntlp *lp, const char *name, int32_t *index) {
  *index = -1;
  const sosdata *s = lp->lpdata->sos;
  if (!s) return VNTERR_NAME_NOT_FOUND;
  for (int32_t i = 0; i < s->count; ++i)
    if (mipdata_sos_name(env, lp, i) == name) {
      *index = i;
      env_charge(env, uint64_t(i) + 1);
      return 0;
    }
  env_charge(env, uint64_t(s->count) + 1);
  return VNTERR_NAME_NOT_FOUND;
}

// Writes one value per set to out[0..end - begin]. Members are tested against exact zero, without
// a tolerance, so a tiny value counts as nonzero. The range is the caller's duty, and x must cover
// every column that is a member.
void mipdata_sos_infeas(const vntlp *lp, const double *x, double *out, int32_t begin, int32_t end, vntenv *env) {
  const sosdata *s = lp->lpdata->sos;
  uint64_t work = 0;
  for (int32_t i = begin; i <= end; ++i) {
    const int64_t b = s->beg[i], e = s->beg[i + 1];
    work += 3 * uint64_t(e - b) + 1;
    double r = 0.0;
    if (s->types[i] == '1') {
      // The second largest magnitude among the nonzero members.
      int nz = 0;
      double first = 0.0, second = 0.0;
      for (int64_t k = b; k < e; ++k) {
        const double v = std::fabs(x[s->ind[k]]);
        if (v == 0.0) continue;
        ++nz;
        // Tracks the two largest magnitudes in one pass. For values 3, -5, 0, 2 the pair goes (3,
        // 0), (5, 3), then stays, and the result is 3.
        if (v > first) {
          second = first;
          first = v;
        } else if (v > second) {
          second = v;
        }
      }
      r = nz <= 1 ? 0.0 : second;
    } else {
      int64_t nz = 0, firstnz = -1, lastnz = -1;
      for (int64_t k = b; k < e; ++k)
        if (x[s->ind[k]] != 0.0) {
          ++nz;
          if (firstnz < 0) firstnz = k;
          lastnz = k;
        }
      // The nonzeros are adjacent exactly when the stretch from first to last holds as many
      // positions as there are nonzeros. Nonzeros at positions 0 and 2 span 3 positions but number
      // 2, so they are spread.
      const bool spread = nz > 0 && lastnz - firstnz + 1 != nz;
      if (nz > 2 || spread) {
        // o: the neighbouring pair of the largest sum, t: of the second.
        int64_t o = -1, t = -1;
        double vo = -1.0, vt = -1.0;
        for (int64_t k = b; k + 1 < e; ++k) {
          const double v = std::fabs(x[s->ind[k]]) + std::fabs(x[s->ind[k + 1]]);
          // A new best pair pushes the former best down to second place. Strict comparison keeps
          // the earlier pair on a tie.
          if (v > vo) {
            t = o, vt = vo;
            o = k, vo = v;
          } else if (v > vt) {
            t = k, vt = v;
          }
        }
        auto ax = [&](int64_t k) { return std::fabs(x[s->ind[k]]); };
        if (t < 0)
          r = 0.0;
        else if (t == o + 1)
          r = ax(t + 1);
        else if (o == t + 1)
          r = ax(t);
        else
          r = std::fmax(ax(t), ax(t + 1));
      }
    }
    out[i - begin] = r;
  }
  env_charge(env, work + 2 * uint64_t(end - begin + 1));
}

// Changes the given type array in place, turning continuous set members from 'C' to 'c'. A column
// in several sets is changed once, as it no longer matches 'C' afterwards; other types are kept.
void mipdata_mark_sos_members(char *ctype, const sosdata *sos) {
  if (!sos) return;
  for (int64_t k = 0; k < sos->beg[sos->count]; ++k)
    if (ctype[sos->ind[k]] == 'C') ctype[sos->ind[k]] = 'c';
}

// ---- API ------------------------------------------------------------------------

namespace {

// The 32-bit begin array widened; the last entry is not read by the bodies.
struct wide_begins {
  int64_t *p = nullptr;
  ~wide_begins() { mem_free(&p); }
  int make(const int *beg, int n) {
    // A null array is not an error here: p stays null and the body behind it returns the null
    // pointer status, or handles a count of 0 or below first.
    if (!beg || n <= 0) return 0;
    if (!(p = mem_alloc_n<int64_t>(n))) return VNTERR_NO_MEMORY;
    for (int i = 0; i < n; ++i) p[i] = beg[i];
    return 0;
  }
};

// Common entry for calls that store sets. prob_complete runs before the body, since member indices
// are checked against the column count and that has to be the finished one.
template <class Body> int sos_store(VNTENVptr env, VNTLPptr lp, Body body) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    return body();
  });
}

}  // namespace

// The set names of an API call in internal UTF-8 (null stays null).
struct sos_names {
  namevector nv{};
  ~sos_names() { util_free_name_vector(&nv); }
  int convert(vntenv *env, const char *const *names, int32_t n) {
    return names && n > 0 ? util_names_to_utf8(env, names, n, &nv) : 0;
  }
  // Follows the caller's null, which the store functions take as default names. It is meaningful
  // only after convert() has succeeded.
  const char *const *get(const char *const *names) const { return names ? nv.names : nullptr; }
};

int mipdata_copy_sos_checked(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                             const int64_t *sosbeg, const int32_t *sosind, const double *soswt,
                             const char *const *names) {
  // Declared outside the lambda so that the converted names live through the whole store and are
  // freed on every way out.
  sos_names un;
  return sos_store(env, lp, [&] {
    if (int st = un.convert(env, names, numsos)) return st;
    return mipdata_copy_sos(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, un.get(names));
  });
}

int mipdata_add_sos_checked(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                            const int64_t *sosbeg, const int32_t *sosind, const double *soswt,
                            const char *const *names) {
  sos_names un;
  return sos_store(env, lp, [&] {
    if (int st = un.convert(env, names, numsos)) return st;
    return mipdata_add_sos(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, un.get(names));
  });
}

int mipdata_chg_sos_names(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const char *const *names) {
  sosdata *s = lp->lpdata->sos;
  prob_invalidate(env, lp, CHANGE_NAMES);
  if (!s) return 0;
  // Changing names needs an entry for every set. If there is no name set yet, one is filled with
  // the default names first, and it is attached to the problem only once that has worked.
  if (!s->names) {
    int st = 0;
    nameset *ns = util_names_create(s->count, 17 * int64_t(s->count), 's', 1, &st);
    if (!ns) return st ? st : VNTERR_NO_MEMORY;
    if ((st = util_names_add(ns, s->count, nullptr, env_clock(env))) != 0) {
      util_names_free(&ns);
      return st;
    }
    s->names = ns;
  }
  return util_names_change(s->names, cnt, indices, names);
}

int mipdata_get_sos_names_api(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace,
                              int64_t *surplus, int32_t begin, int32_t end) {
  if (surplus) *surplus = 0;
  if (int st = prob_check_mip(lp)) return st;
  if (util_check_range(env, "VNTgetsosname", begin, end, 0, mipdata_sos_count(lp))) return VNTERR_INDEX_RANGE;
  const sosdata *s = lp->lpdata->sos;
  if (!s || !s->names) return VNTERR_NO_NAMES;
  const int64_t c = end >= begin ? int64_t(end) - begin + 1 : 0;
  if (c == 0) {
    if (surplus) *surplus = storespace > 0 ? storespace : 0;
    return 0;
  }
  // The internal names of the range, packed.
  int64_t need = 0;
  // Each name counts with its terminating zero: "s1" and "s12" need 3 + 4 = 7 bytes.
  for (int32_t k = begin; k <= end; ++k) need += int64_t(std::strlen(util_names_get(s->names, k))) + 1;
  env_charge(env, 2 * uint64_t(c) + 1);
  // Without space this is a size query, and the null tests for name and namestore below do not
  // apply to it. The length goes in negated and no names are packed.
  if (storespace <= 0) {
    int64_t sur = 0;
    int st = util_names_from_utf8(env, name, namestore, storespace, &sur, nullptr, c, nullptr, 0, -need);
    if (surplus) *surplus = sur;
    return st == VNTERR_NEGATIVE_SURPLUS ? -VNTERR_NEGATIVE_SURPLUS : st;  // a size query is not reported
  }
  if (!name || !namestore) return VNTERR_NULL_POINTER;
  const int64_t tsize = 4 * (storespace + 10 * c);
  char **iptr = mem_alloc_n<char *>(c);
  // Never smaller than need, so the packing loop below cannot run past the end. With 20 bytes of
  // space and 2 names tsize is 4 * (20 + 20) = 160.
  char *istore = mem_alloc_n<char>(tsize > need ? tsize : need);
  int st = 0;
  if (!iptr || !istore) {
    st = VNTERR_NO_MEMORY;
  } else {
    int64_t used = 0;
    for (int32_t k = begin; k <= end; ++k) {
      const char *nm = util_names_get(s->names, k);
      const int64_t len = int64_t(std::strlen(nm)) + 1;
      iptr[k - begin] = istore + used;
      std::memcpy(istore + used, nm, size_t(len));
      used += len;
    }
    int64_t sur = 0;
    st = util_names_from_utf8(env, name, namestore, storespace, &sur, iptr, c, istore, tsize > need ? tsize : need,
                              (tsize > need ? tsize : need) - need);
    if (surplus) *surplus = sur;
  }
  mem_free(&iptr);
  mem_free(&istore);
  return st;
}

extern "C" {

int VNTcopysos(VNTENVptr env, VNTLPptr lp, int numsos, int numsosnz, const char *sostype, const int *sosbeg,
               const int *sosind, const double *soswt, char **sosname) {
  wide_begins wb;
  // Widening happens before the environment and problem are checked, so a failed allocation is
  // reported through a frame of its own.
  if (numsos > 0 && wb.make(sosbeg, numsos)) return api_frame(env).ret(VNTERR_NO_MEMORY);
  return mipdata_copy_sos_checked(env, lp, numsos, numsosnz, sostype, wb.p, sosind, soswt, sosname);
}

int VNTaddsos(VNTENVptr env, VNTLPptr lp, int numsos, int numsosnz, const char *sostype, const int *sosbeg,
              const int *sosind, const double *soswt, char **sosname) {
  wide_begins wb;
  if (numsos > 0 && wb.make(sosbeg, numsos)) return api_frame(env).ret(VNTERR_NO_MEMORY);
  return mipdata_add_sos_checked(env, lp, numsos, numsosnz, sostype, wb.p, sosind, soswt, sosname);
}

int VNTLcopysos(VNTENVptr env, VNTLPptr lp, VNTDIM numsos, VNTLONG numsosnz, const char *sostype, const VNTLONG *sosbeg,
                const VNTDIM *sosind, const double *soswt, char **sosname) {
  return mipdata_copy_sos_checked(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, sosname);
}

int VNTLaddsos(VNTENVptr env, VNTLPptr lp, VNTDIM numsos, VNTLONG numsosnz, const char *sostype, const VNTLONG *sosbeg,
               const VNTDIM *sosind, const double *soswt, char **sosname) {
  return mipdata_add_sos_checked(env, lp, numsos, numsosnz, sostype, sosbeg, sosind, soswt, sosname);
}

int VNTdelsetsos(VNTENVptr env, VNTLPptr lp, int *delstat) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (!delstat) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    mipdata_del_sos_flagged(env, lp, delstat);
    return 0;
  });
}

int VNTgetnumsos(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) {
    // The return value is a count, so a failed check cannot be told apart from a problem without
    // sets by the result alone.
    f.ret(st);
    return 0;
  }
  return mipdata_sos_count(q);
}

int VNTLgetsos(VNTCENVptr env, VNTCLPptr lp, VNTLONG *numsosnz_p, char *sostype, VNTLONG *sosbeg, VNTDIM *sosind,
               double *soswt, VNTLONG sossetspace, VNTLONG *surplus_p, VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    return mipdata_get_sos(e, q, numsosnz_p, sostype, sosbeg, sosind, soswt, sossetspace, surplus_p, begin, end);
  });
}

int VNTgetsos(VNTCENVptr env, VNTCLPptr lp, int *numsosnz_p, char *sostype, int *sosbeg, int *sosind, double *soswt,
              int sossetspace, int *surplus_p, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // The outputs are cleared before the problem is checked, so they are defined even when the call
  // is refused early.
  if (numsosnz_p) *numsosnz_p = 0;
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    const int32_t m = end >= begin ? end - begin + 1 : 0;
    int64_t *beg = nullptr;
    if (sosbeg && m > 0 && !(beg = mem_alloc_n<int64_t>(m))) return VNTERR_NO_MEMORY;
    int64_t nz = 0, sur = 0;
    // A null output pointer is passed on as null, not hidden behind the local, so that the 64-bit
    // body can refuse it.
    int st = mipdata_get_sos(e, q, numsosnz_p ? &nz : nullptr, sostype, beg, sosind, soswt, sossetspace,
                             surplus_p ? &sur : nullptr, begin, end);
    // The begins are copied back only for the statuses after which the body has filled them; after
    // other failures the temporary array may hold nothing usable.
    if (beg && (st == 0 || st == VNTERR_NEGATIVE_SURPLUS || st == -VNTERR_NEGATIVE_SURPLUS))
      for (int32_t k = 0; k < m; ++k) sosbeg[k] = int(beg[k]);
    mem_free(&beg);
    // Counts of the 64-bit body that an int cannot hold are an overflow.
    if (nz > INT32_MAX || sur > INT32_MAX || sur < INT32_MIN) return VNTERR_OVERFLOW;
    if (numsosnz_p) *numsosnz_p = int(nz);
    if (surplus_p) *surplus_p = int(sur);
    return st;
  });
}

int VNTgetsosindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (index_p) *index_p = -1;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (int st = prob_check_mip(q)) return f.ret(st);
  if (!lname_str || !index_p) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    // mipdata_find_sos could match default names, but without a stored name set the call stops
    // here.
    if (!q->lpdata->sos || !q->lpdata->sos->names) return VNTERR_NO_NAMES;
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (int st = util_to_utf8(e, lname_str, &utf, &tofree)) return st;
    int32_t idx = -1;
    int st = mipdata_find_sos(e, q, utf, &idx);
    mem_free(&tofree);
    *index_p = idx;
    return st == VNTERR_NAME_NOT_FOUND ? -VNTERR_NAME_NOT_FOUND : st;  // a missing name is an answer, not printed
  });
}

int VNTgetsosname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace, int *surplus_p, int begin,
                  int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int64_t sur = 0;
  int st = f.check_prob_redirect(&q);
  if (!st)
    st = f.run([&] {
      vntenv *e = const_cast<vntenv *>(env);
      if (int s2 = prob_complete(e, q)) return s2;
      return mipdata_get_sos_names_api(e, q, name, namestore, storespace, &sur, begin, end);
    });
  else
    st = f.ret(st);
  // The surplus is written on every path, errors included, and clamped to the int range, whereas
  // VNTgetsos returns an overflow status.
  if (surplus_p) *surplus_p = sur > INT32_MAX ? INT32_MAX : sur < INT32_MIN ? INT32_MIN : int(sur);
  return st;
}

int VNTLgetsosname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storespace, VNTSIZE *surplus_p,
                   VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    return mipdata_get_sos_names_api(e, q, name, namestore, storespace, surplus_p, begin, end);
  });
}

int VNTEchgsosname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newnames) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt > 0 && (!indices || !newnames)) return f.ret(VNTERR_NULL_POINTER);
  sos_names un;
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    const int32_t n = mipdata_sos_count(lp);
    if (prob_datacheck_on(env)) {
      if (int st = prob_check_index_list(env, 'r', n, cnt, indices)) return st;
      if (int st = prob_check_names(env, cnt, newnames)) return st;
    } else if (int st = prob_check_index_range(env, 'r', n, cnt, indices)) {
      return st;  // set indices are checked whatever the data check says
    }
    // Null names stand for defaults when sets are stored, but are refused here. All checks and the
    // conversion come before the first change, so a refused call leaves the names alone.
    for (int k = 0; k < cnt; ++k)
      if (!newnames[k]) return VNTERR_NULL_POINTER;
    if (int st = un.convert(env, newnames, cnt)) return st;
    return mipdata_chg_sos_names(env, lp, cnt, indices, un.get(newnames));
  });
}

// Row and column names as VNTdelnames removes them, then the names of the
// quadratic constraints and of the SOS sets; each removal merges pending
// additions first. Afterwards every item answers with its default name.
int VNTEdelnames(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    prob_invalidate(env, lp, CHANGE_NAMES);
    int st = prob_delrownames(env, lp);
    // Column names are removed even when the row names failed; the first failing status is the one
    // returned.
    if (int st2 = prob_delcolnames(env, lp); !st) st = st2;
    if (st) return st;
    if (int s2 = prob_complete(env, lp)) return s2;
    if (const prob_hooks &h = prob_hooks_get(); h.qc_delete_names && lp->qc) h.qc_delete_names(lp);
    if (int st = prob_complete(env, lp)) return st;
    if (sosdata *s = lp->lpdata->sos; s && s->names) {
      prob_invalidate(env, lp, CHANGE_NAMES);
      util_names_free(&s->names);
    }
    return 0;
  });
}

int VNTgetsosinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (int st = prob_check_mip(q)) return f.ret(st);
  if (!infeasout) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    if (x)
      if (int st = prob_check_nan(e, q->lpdata->ncols, x)) return st;
    if (util_check_range(e, "VNTgetsosinfeas", begin, end, 0, mipdata_sos_count(q))) return VNTERR_INDEX_RANGE;
    // An empty range succeeds before a solution is asked for, so it works without an incumbent.
    if (end < begin) return 0;
    const double *point = x;
    double *own = nullptr;
    if (!point) {
      // The current solution of a MIP is its incumbent, kept with the
      // solver state.
      if (!q->mip || !q->mip->state) return VNTERR_NO_SOLN;
      const int32_t n = q->lpdata->ncols;
      if (!(own = mem_alloc_n<double>(n))) return VNTERR_NO_MEMORY;
      // On failure the temporary vector has to be freed here, as own is a plain pointer without an
      // owner.
      if (int st = prob_get_x(e, q, own, 0, n - 1)) {
        mem_free(&own);
        return st;
      }
      point = own;
    }
    mipdata_sos_infeas(q, point, infeasout, begin, end, e);
    mem_free(&own);
    return 0;
  });
}

}  // extern "C"
