// The forwarding members of the 32-bit family (VNTS*), generated from the API
// list. Converting and direct-worker members are written by hand elsewhere.
#include "api/api_family.h"

extern "C" {

#define VNT_FWD(ret, name, params, args) VNT_FAMILY_FWD(VNTS, ret, name, params, args)
#define VNT_SFWD_LWIDE(ret, name, params, args, lret, lparams) VNT_FAMILY_FWD(VNTS, ret, name, params, args)
#define VNT_CONV(ret, name, params)
#define VNT_WIDE(ret, name, params)
// The rows of the other entries state the exact types of their declarations.
#define VNT_ENTRY(ret, name, params)                                 \
  static_assert(std::is_same_v<decltype(&VNT##name), ret(*) params>, \
                "the row of VNT" #name " in vanto_api.def differs from its entry");
#include "vanto/vanto_api.def"
#undef VNT_ENTRY
#undef VNT_FWD
#undef VNT_CONV
#undef VNT_WIDE
#undef VNT_SFWD_LWIDE

}  // extern "C"
