/*
 * Expands one .def list into the tables indexed by cut type code, redefining CUT_TYPE before each
 * include to pick other fields. The static asserts stop the build if the codes do not match their
 * positions.
 */
#include "cuts/cut_types.h"

#include "mip/mip_nodelog.h"

const cuttypeinfo k_cut_types[CUT_NUM_TYPES] = {
#define CUT_TYPE(code, name, letter, flags) {name, letter, flags},
#include "mip/mip_cuttypes.def"
#undef CUT_TYPE
};

const char *const cutname[CUT_NUM_TYPES] = {
#define CUT_TYPE(code, name, letter, flags) name,
#include "mip/mip_cuttypes.def"
#undef CUT_TYPE
};

static_assert(CUT_NUM_TYPES == MIP_NODELOG_CUTTYPES, "the node log counts cuts by the cut-type codes");

const char cutletters[CUT_NUM_TYPES + 1] = {
#define CUT_TYPE(code, name, letter, flags) letter,
#include "mip/mip_cuttypes.def"
#undef CUT_TYPE
    '\0'};

// The table is listed in code order.
namespace {
constexpr int k_codes[] = {
#define CUT_TYPE(code, name, letter, flags) code,
#include "mip/mip_cuttypes.def"
#undef CUT_TYPE
};
constexpr bool in_order() {
  for (int i = 0; i < CUT_NUM_TYPES; ++i)
    if (k_codes[i] != i) return false;
  // k_codes takes its length from the list, so this compares the number of entries with
  // CUT_NUM_TYPES.
  return sizeof(k_codes) / sizeof(k_codes[0]) == CUT_NUM_TYPES;
}
static_assert(in_order(), "mip_cuttypes.def lists the codes 0..23 in order");
}  // namespace
