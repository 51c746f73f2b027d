// The cut-family table (cut_family.def) and what is derived from it: the
// flag word of a root separation round, the families switched off for the
// tree, the counts by family and by public cut type.
#pragma once
#include <cstdint>

#include "cuts/cut_types.h"

struct vntenv;
struct mipstate;
struct mipparams;

#define CUTT(t) (uint32_t{1} << (t))

enum cut_family_id : int {
#define CUT_FAMILY(id, param, sw, types, flagbit, summary, rootonly, popoff, auxoff, userset) CUTFAM_##id,
#include "cuts/cut_family.def"
#undef CUT_FAMILY
  CUT_NUM_FAMILIES
};

struct cutfamily {
  const char *name;           // enumerator text, for diagnostics
  int32_t mipparams::*param;  // its setting, null for none
  int sw;                     // solver-state cut switch, -1 none
  uint32_t types;             // cut type codes counted
  int flagbit;                // bit of the root flag word, -1 none
  const char *summary;        // summary line
  int rootonly;
  int popoff;
  int auxoff;
  int userset;
};

extern const cutfamily k_cut_families[CUT_NUM_FAMILIES];

// Setting of a family from the MIP parameters of env (0 for a family
// without a parameter).
int32_t cut_family_param(const vntenv *env, int family);
// Stores v as the family's parameter in env (families without one: no-op).
void cut_family_set_param(vntenv *env, int family, int32_t v);

// Bits of the separation round's flag word (see cut_separate.h).
enum cut_sep_bit : uint32_t {
  CUTSEP_COVER = 1u << 0,
  CUTSEP_GUBCOVER = 1u << 1,
  CUTSEP_CLIQUE = 1u << 3,
  CUTSEP_FRAC = 1u << 4,
  CUTSEP_MIRFLOW = 1u << 5,
  CUTSEP_FLOWPATH = 1u << 6,
  CUTSEP_DISJ = 1u << 7,
  CUTSEP_IMPLBD = 1u << 8,
  CUTSEP_ZEROHALF = 1u << 9,
  CUTSEP_MCF = 1u << 10,
  CUTSEP_LOCALCOVER = 1u << 11,
  CUTSEP_TIGHTEN = 1u << 12,
  CUTSEP_OBJDISJ = 1u << 13,
  CUTSEP_USERPOOL = 1u << 15,
  CUTSEP_PURGEDPOOL = 1u << 17,
  CUTSEP_GCS = 1u << 19,
};

// Flag word of the root's main separation round from the state's cut
// switches: the families whose switch is 0 or more (fractional and
// disjunctive cuts run in rounds of their own, objective disjunctions only
// in the final stage), GCS with covers at a setting other than 1, and the
// user-cut and purged-cut pools always.
uint32_t cut_root_flag_word(const mipstate *s);
// Whether any family that the root cut loop runs is on (switch 0 or more;
// disjunctive cuts at 1 or more).
bool cut_any_family_on(const mipstate *s);
// After the root: every family with rootonly set whose switch is 1 becomes
// -1 in the state.
void cut_switch_off_root_only(mipstate *s);

// The families with auxoff set: whether one of them is not -1 in env's
// parameters, and all of them set to -1 in env.
bool cut_aux_families_set(const vntenv *env);
void cut_aux_families_off(vntenv *env);

// Count of a family: the sum of counts[t] over its types (24 counters).
int64_t cut_family_count(int family, const int32_t *counts);
// The public cut type (0..16) q: the sum of the counters of its codes
// (q itself; 0 adds the enumerated covers 20, 14 adds 21 and 22).
int64_t cut_public_type_count(int q, const int32_t *counts);
