// The forwarding members of the 64-bit family (VNTL*), generated from the API
// list. Converting and direct-worker members are written by hand elsewhere.
#include "api/api_family.h"

extern "C" {

#define VNT_FWD(ret, name, params, args) VNT_FAMILY_FWD(VNTL, ret, name, params, args)
#define VNT_SFWD_LWIDE(ret, name, params, args, lret, lparams)
#define VNT_CONV(ret, name, params)
#define VNT_WIDE(ret, name, params)
#include "vanto/vanto_api.def"
#undef VNT_FWD
#undef VNT_CONV
#undef VNT_WIDE
#undef VNT_SFWD_LWIDE

}  // extern "C"
