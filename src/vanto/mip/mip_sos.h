// Special ordered sets of a problem (lp->lpdata->sos).
//
// Within each set the members are stored by ascending weight, and two
// neighbouring weights differ by at least 1e-10. A record exists only with
// at least one set. Every change of the sets raises CHANGE_SPECIAL_CONSTRS, a change
// of names kind 23.
//
// The copy and add bodies validate everything before they touch the stored
// sets: a failed copy or add leaves the previous sets as they were.
#pragma once
#include <cstdint>
#include <string>

struct vntenv;
struct vntlp;
struct nameset;

struct prob_stats;
struct detclock;

struct sosdata {
  int32_t count;   // number of sets
  char *types;     // '1' or '2' per set
  int64_t *beg;    // count + 1; beg[0] = 0, beg[count] = number of members
  int32_t *ind;    // member column indices
  double *wt;      // member weights
  nameset *names;  // set names or null; default names "s1", "s2", ...
};

// The SOS counts of the problem statistics: sets and members of each type
// and the kind of their members (0 none, 1 continuous only ('C', 'S'),
// 2 binary only, 3 integer only ('I', 'N'), 4 all three, 5 continuous and
// binary, 6 continuous and integer, 7 binary and integer).
void mipdata_sos_stats(const vntlp *lp, prob_stats *s, detclock *clock);
// Frees the record and nulls the pointer.
void mipdata_sos_free(sosdata **sp);
int32_t mipdata_sos_count(const vntlp *lp);

// Replaces all sets (numsos = 0 keeps the existing ones). The checks of
// copy: 1003 negative counts, 1004 missing arrays, indices out of range
// (1201, whatever the data-check parameter says), under the data check the
// sparse checks, types (3009) and names (1224); 3010 for weights closer
// than 1e-10. Failures are reported by the caller.
int mipdata_copy_sos(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                     const int64_t *sosbeg, const int32_t *sosind, const double *soswt, const char *const *names);
// Appends sets; every array is required (1004).
int mipdata_add_sos(vntenv *env, vntlp *lp, int32_t numsos, int64_t numsosnz, const char *sostype,
                    const int64_t *sosbeg, const int32_t *sosind, const double *soswt, const char *const *names);
// Deletes the sets whose flag is nonzero; flags receive the new index of a
// kept set and -1 for a deleted one.
void mipdata_del_sos_flagged(vntenv *env, vntlp *lp, int32_t *delstat);
// Copies sets begin..end without the API checks (see VNTgetsos).
int mipdata_get_sos_range(vntenv *env, const vntlp *lp, int64_t *numsosnz, char *sostype, int64_t *sosbeg,
                          int32_t *sosind, double *soswt, int64_t sossetspace, int64_t *surplus, int32_t begin,
                          int32_t end);
// VNTgetsos after the handle checks: 3003, 1004, range check, then the copy.
int mipdata_get_sos(vntenv *env, vntlp *lp, int64_t *numsosnz, char *sostype, int64_t *sosbeg, int32_t *sosind,
                    double *soswt, int64_t sossetspace, int64_t *surplus, int32_t begin, int32_t end);
// Renames sets (names in internal UTF-8); a set without names gets a name
// set of default names first. Invalidates with CHANGE_NAMES.
int mipdata_chg_sos_names(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const char *const *names);
// VNTgetsosname after the handle checks: 3003, range check, 1219 without
// names, then the names of begin..end in the API encoding with the surplus.
int mipdata_get_sos_names_api(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace,
                              int64_t *surplus, int32_t begin, int32_t end);
// Name of set i: the stored name, else the environment's SOS name function,
// else "s<i+1>"; returned by value.
std::string mipdata_sos_name(vntenv *env, const vntlp *lp, int32_t i);
// Index of the set of that (internal) name; 1210 when absent.
int mipdata_find_sos(vntenv *env, const vntlp *lp, const char *name, int32_t *index);
// Infeasibility of sets begin..end at x (over the columns).
void mipdata_sos_infeas(const vntlp *lp, const double *x, double *out, int32_t begin, int32_t end, vntenv *env);
// Working copies of the column types: continuous members become 'c'.
void mipdata_mark_sos_members(char *ctype, const sosdata *sos);
// Column deletion: map[j] is the new index of column j or -1; deleted
// members leave their sets (a set may become empty).
void mipdata_sos_delete_cols(vntlp *lp, const int32_t *map, int32_t n);
