// Cut records and cut pool parts (`cutpoolpart`): a growable store of
// normalised cuts with a timed lock, an optional duplicate index and
// per-type counts, and the rating of a cut against a point.
//
// Normalised cut: entries of magnitude 1e-13 or less dropped, indices
// ascending, values scaled so that the largest magnitude is 1, sense 'L'
// or 'E' ('G' is stored as 'L' negated). The record keeps the factor it
// was divided by, so that a row given from outside (a lazy constraint) can
// be measured in the terms it was given in.
//
// The duplicate index keys stored cuts by their position (never by record
// address), so it survives a reallocation of the records and names the
// right positions after every compaction (the removals rebuild it).
#pragma once
#include <cstdint>

#include "base/mt/thr.h"
#include "cuts/cut_types.h"

struct vntenv;
struct detclock;

// One cut. In a part, indices and values point into the part's shared
// arrays at `offset`; a caller's record carries its own arrays (offset -1).
struct cutrecord {
  int8_t type;
  int32_t generation;
  char sense;
  double rhs;
  int32_t length;  // -1: removed
  int32_t *indices;
  double *values;
  int64_t offset;
  // The largest magnitude of the row as it was given: the normalised row
  // times this factor is that row (1 for a row never normalised).
  double scale = 1.0;
};

// How a row is measured against a point: as it is stored (normalised), or
// in the terms it was given in (the stored excess times the record's
// scale). Lazy constraints belong to the model and are measured as given,
// against the feasibility tolerance.
enum cut_measure : int { CUT_MEASURE_STORED = 0, CUT_MEASURE_GIVEN = 1 };

// Kinds of parts: 0, 1 and -1 keep a duplicate index, other kinds none.
enum cut_part_kind : int32_t {
  CUTKIND_SCALED = 0,  // equal after scaling, rhs included
  CUTKIND_LHS = 1,     // equal left-hand side; 'L' keeps the tighter rhs
  CUTKIND_EXACT = -1,  // every field equal
  CUTKIND_NOINDEX = -2,
};
inline bool cut_kind_indexed(int32_t kind) { return kind == 0 || kind == 1 || kind == -1; }

struct cutpoolpart {
  lockrec lock;
  int32_t count;
  int32_t duplicates;
  int32_t removed;
  int32_t capacity;
  int64_t nonzeros;
  int64_t removednz;
  int64_t nzcapacity;
  cutrecord *records;
  int32_t *sind;
  double *sval;
  int32_t kind;
  int32_t typecounts[CUT_NUM_TYPES];
  // Duplicate index: bucket heads and a chain link per position (room
  // positions), present for kinds 0, 1, -1.
  int32_t nbuckets;
  int32_t room;
  int32_t *heads;
  int32_t *chain;
  // Identity of the pool that owns this part as its shared part (0 for
  // others); cut sets pack it instead of an address.
  int64_t poolid;
};

// ---- parts --------------------------------------------------------------------
int cut_pool_part_create(vntenv *env, int32_t room, int64_t nzroom, int32_t kind, cutpoolpart **out);
void cut_pool_part_free(cutpoolpart **pp);
void cut_pool_part_clear(cutpoolpart *p);
// Adds a cut: the caller's arrays are normalised in place. notstored: 1 for
// a trivial cut or a duplicate; pos: new or duplicate position, -1 for a
// trivial cut or a failure. Either output may be null.
int cut_pool_part_add(cutpoolpart *p, int type, int32_t generation, int32_t length, char sense, double rhs,
                      int32_t *indices, double *values, int *notstored, int32_t *pos, detclock *clock);
int cut_pool_part_add_record(cutpoolpart *p, cutrecord *rec, int *notstored, int32_t *pos, detclock *clock);
// Store core on a normalised record; no lock (the caller holds it or owns
// the part).
int cut_pool_part_insert(cutpoolpart *p, const cutrecord *rec, int *notstored, int32_t *pos, detclock *clock);
// Reads cut `pos` under the lock: 1200 when pos is outside 0..count-1.
// Indices and values are copied only when both arrays are given.
int cut_pool_part_get_cut(cutpoolpart *p, int32_t pos, int *type, int32_t *generation, int32_t *length, double *rhs,
                          char *sense, int32_t *indices, double *values);
// Record address without lock; valid until the next store that grows the
// records. 1200 and null outside 0..count-1.
int cut_pool_part_cut_at(cutpoolpart *p, int32_t pos, cutrecord **rec);
int32_t cut_pool_part_active_count(const cutpoolpart *p);
int32_t cut_pool_part_duplicate_count(const cutpoolpart *p);
int64_t cut_pool_part_active_nonzeros(const cutpoolpart *p);
int cut_record_type(const cutrecord *r);
void cut_pool_part_mark_removed(cutpoolpart *p, int32_t pos);
// Compaction under the lock; an indexed part gets its index rebuilt.
int cut_pool_part_compact_locked(cutpoolpart *p, detclock *clock);
int cut_pool_part_remove_list(cutpoolpart *p, int32_t n, const int32_t *positions, detclock *clock);
int cut_pool_part_truncate(cutpoolpart *p, int32_t first, detclock *clock);
int cut_pool_part_clone(vntenv *env, cutpoolpart *src, cutpoolpart **out);
int cut_pool_part_sync(cutpoolpart *first, cutpoolpart *second, int32_t *prefix, detclock *clock);
// True when no live record of p exceeds tol at x, measured as m says.
bool cut_pool_part_all_satisfied(vntenv *env, cutpoolpart *p, const double *x, double tol,
                                 cut_measure m = CUT_MEASURE_STORED);

// Rating: violation / max(0.1, norm over the columns that can still move to
// reduce the violation). Outputs may be null.
double cut_rate(int32_t length, char sense, const int32_t *indices, const double *values, const double *x,
                const double *lb, const double *ub, double rhs, double *violation, double *largest, double *norm,
                detclock *clock);

// ---- pieces shared with the pool and the selection -------------------------
// Normalises a record's own arrays in place.
void cut_record_normalize(cutrecord *r, detclock *clock);
// Compaction without lock and without index rebuild (the caller does both).
void cut_pool_part_compact_records(cutpoolpart *p, detclock *clock);
// Drops the index contents and enters every live record again; 1001 on
// memory (the part is then left without an index: later lookups miss).
int cut_pool_part_reindex(cutpoolpart *p, detclock *clock);
// Lookup of a normalised record in the index: its position or -1.
int32_t cut_pool_part_find(const cutpoolpart *p, const cutrecord *rec, detclock *clock);
// d = activity - rhs of row (len, ind, val) with sense 'L', 'G' (rhs -
// activity) or 'E' (|.|) at x: the row as it stands.
double cut_row_excess(int32_t len, const int32_t *ind, const double *val, char sense, double rhs, const double *x);
// The excess of a record at x, measured as m says.
double cut_record_excess(const cutrecord *r, const double *x, cut_measure m = CUT_MEASURE_STORED);

// Moves the part's lock to the lock ring of env (a search context handed
// between the main thread's environment and a worker's).
void mip_cutpart_move_lock(cutpoolpart *p, vntenv *env);

// RAII holder of a part's lock.
class cut_part_lock {
 public:
  explicit cut_part_lock(cutpoolpart *p) : p_(p) {
    if (p_) thr_lock_acquire(&p_->lock);
  }
  ~cut_part_lock() {
    if (p_) thr_lock_release(&p_->lock);
  }
  cut_part_lock(const cut_part_lock &) = delete;
  cut_part_lock &operator=(const cut_part_lock &) = delete;

 private:
  cutpoolpart *p_;
};
