// Progress values of a running dual simplex for VNTgetcallbackinfo.
#pragma once

struct cbinfo_source;
struct dualrun;

// Describes the run as the source of the information codes of the dual
// simplex (where-from VNT_CALLBACK_DUAL): the problem is the callback data.
void lpopt_dual_cbinfo_source(dualrun &r, cbinfo_source *src);
