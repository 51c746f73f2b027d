// Activity bounds of a row over column bounds: the row-activity service of
// node inference (mipbr_row_min_activity, mip/mip_prop.h).
#pragma once
#include "mip/mip_prop.h"
