// Expansion of the API list (vanto_api.def) into the forwarding members of
// the fixed-width families. A forwarding member passes its arguments
// unchanged to the entry of the same name and returns its result; it adds no
// check, report or cache release of its own. The static_assert keeps the
// list honest: a row whose return or parameter types differ from the entry's
// declaration does not compile.
#pragma once
#include <type_traits>

#include "vanto/vanto.h"

#define VNT_FAMILY_FWD(P, ret, name, params, args)                                  \
  static_assert(std::is_same_v<decltype(&VNT##name), ret(*) params>,                \
                "the row of VNT" #name " in vanto_api.def differs from its entry"); \
  ret P##name params { return VNT##name args; }
