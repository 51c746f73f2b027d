// Cut type codes 0..23 with their names, row-name letters and the rules
// that depend on the type, declared once in mip/mip_cuttypes.def.
#pragma once
#include <cstdint>

constexpr int CUT_NUM_TYPES = 24;

enum cut_type_flag : uint32_t {
  CUTF_USER = 1u,
  CUTF_KEEPLP = 2u,
  CUTF_NOPURGE = 4u,
  CUTF_LPONLY = 8u,
  CUTF_GIVEN = 16u,
};

struct cuttypeinfo {
  const char *name;
  char letter;
  uint32_t flags;
};

extern const cuttypeinfo k_cut_types[CUT_NUM_TYPES];
// The 24 names and the 24 letters, in code order.
extern const char *const cutname[CUT_NUM_TYPES];
extern const char cutletters[CUT_NUM_TYPES + 1];

inline bool cut_type_valid(int t) { return t >= 0 && t < CUT_NUM_TYPES; }
inline bool cut_type_has(int t, uint32_t flag) { return cut_type_valid(t) && (k_cut_types[t].flags & flag) != 0; }
// Letter of a type's row names ('?' outside 0..23).
inline char cut_type_letter(int t) { return cut_type_valid(t) ? k_cut_types[t].letter : '?'; }
