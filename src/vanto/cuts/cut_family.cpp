// The cut-family table and the rules derived from it.
#include "cuts/cut_family.h"

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_state.h"

#define P(member) &mipparams::member
#define NOPARAM nullptr
const cutfamily k_cut_families[CUT_NUM_FAMILIES] = {
#define CUT_FAMILY(id, param, sw, types, flagbit, summary, rootonly, popoff, auxoff, userset) \
  {#id, param, sw, types, flagbit, summary, rootonly, popoff, auxoff, userset},
#include "cuts/cut_family.def"
#undef CUT_FAMILY
};
#undef P
#undef NOPARAM

namespace {

// Families whose bit enters the root's main round; fractional and
// disjunctive cuts have rounds of their own, objective disjunctions join in
// the final stage, local covers are a node family.
constexpr uint32_t kMainRoundBits = CUTSEP_COVER | CUTSEP_GUBCOVER | CUTSEP_CLIQUE | CUTSEP_MIRFLOW | CUTSEP_FLOWPATH |
                                    CUTSEP_IMPLBD | CUTSEP_ZEROHALF | CUTSEP_MCF | CUTSEP_TIGHTEN;

int32_t switch_of(const mipstate *s, int f) {
  const int sw = k_cut_families[f].sw;
  return sw >= 0 ? s->cutsw[sw] : -1;
}

}  // namespace

int32_t cut_family_param(const vntenv *env, int family) {
  const auto m = k_cut_families[family].param;
  return m ? env->mip->*m : 0;
}

void cut_family_set_param(vntenv *env, int family, int32_t v) {
  if (const auto m = k_cut_families[family].param) env->mip->*m = v;
}

bool cut_aux_families_set(const vntenv *env) {
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f)
    if (k_cut_families[f].auxoff && k_cut_families[f].param && cut_family_param(env, f) != -1) return true;
  return false;
}

void cut_aux_families_off(vntenv *env) {
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f)
    if (k_cut_families[f].auxoff) cut_family_set_param(env, f, -1);
}

uint32_t cut_root_flag_word(const mipstate *s) {
  uint32_t w = CUTSEP_USERPOOL | CUTSEP_PURGEDPOOL;
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f) {
    const int b = k_cut_families[f].flagbit;
    if (b < 0 || switch_of(s, f) < 0) continue;
    w |= (uint32_t{1} << b) & kMainRoundBits;
  }
  // The GCS runs with covers at any setting but the root-only 1.
  if (s->cutsw[CUTSW_COVERS] >= 0 && s->cutsw[CUTSW_COVERS] != 1) w |= CUTSEP_GCS;
  return w;
}

bool cut_any_family_on(const mipstate *s) {
  static constexpr int kFamilies[] = {CUTFAM_GUBCOVER,  CUTFAM_CLIQUE, CUTFAM_COVER,    CUTFAM_IMPLBD,
                                      CUTFAM_FLOWCOVER, CUTFAM_MIR,    CUTFAM_FLOWPATH, CUTFAM_FRAC,
                                      CUTFAM_ZEROHALF,  CUTFAM_MCF,    CUTFAM_TIGHTEN};
  for (int f : kFamilies)
    if (switch_of(s, f) >= 0) return true;
  return switch_of(s, CUTFAM_DISJ) >= 1;
}

void cut_switch_off_root_only(mipstate *s) {
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f) {
    const cutfamily &fam = k_cut_families[f];
    if (fam.rootonly && fam.sw >= 0 && s->cutsw[fam.sw] == 1) s->cutsw[fam.sw] = -1;
  }
}

int64_t cut_family_count(int family, const int32_t *counts) {
  int64_t n = 0;
  for (int t = 0; t < CUT_NUM_TYPES; ++t)
    if (k_cut_families[family].types & CUTT(t)) n += counts[t];
  return n;
}

int64_t cut_public_type_count(int q, const int32_t *counts) {
  if (q < 0 || q >= CUT_NUM_TYPES) return 0;
  int64_t n = counts[q];
  // Codes beyond the public range count with the public type of their
  // family (enumerated covers with covers, purged user cuts with user cuts).
  constexpr int kPublic = 17;
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f) {
    const uint32_t types = k_cut_families[f].types;
    if (!(types & CUTT(q))) continue;
    for (int t = kPublic; t < CUT_NUM_TYPES; ++t)
      if (types & CUTT(t)) n += counts[t];
  }
  return n;
}
