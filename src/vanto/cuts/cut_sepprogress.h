// Progress of a long separator: at most every 10,000,000 ticks it calls the
// environment's informational and MIP callbacks (when more than 0.5 seconds
// passed since the last call, or at every such step where the calls are
// paced by ticks, env_progress_paced_by_ticks) and prints a progress line on the results
// channel (when the display is on and more than 10 seconds passed since the
// last line). While the callbacks run, VNTgetcallbackinfo answers the
// separator's progress fraction (VNT_CALLBACK_INFO_FRACCUT_PROGRESS at
// where-from 108, VNT_CALLBACK_INFO_FLOWMIR_PROGRESS at 110) for the
// callback data of the record.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;

// Where-from codes the separators report with.
constexpr int CUT_WHEREFROM_FRACCUT = VNT_CALLBACK_MIP_FRACCUT;
constexpr int CUT_WHEREFROM_FLOWMIR = VNT_CALLBACK_MIP_FLOWMIR;

struct cutprogress {
  vntenv *env = nullptr;
  void *cbdata = nullptr;  // handed to the callbacks
  int wherefrom = 0;
  int allowinfo = 1;                     // the informational callback may be called
  int display = 0;                       // progress lines (MIP display above 0, not a sub-MIP)
  int stopstatus = VNTMIP_ABORT_INFEAS;  // status of a stop asked for by a callback
  uint64_t lastticks = 0;
  double start = 0.0;
  double lastcall = 0.0;
  double lastline = 0.0;
  double fraction = 0.0;                       // candidates done / planned at the last step
  double (*now)(const vntenv *env) = nullptr;  // time source (util_time when null)
};

// Starts the record at the current time and tick count.
void cut_progress_start(cutprogress *p, vntenv *env, void *cbdata, int wherefrom, int allowinfo, int display,
                        int stopstatus);
// One progress step after `done` of `total` candidates; `what` ends the
// line ("Gomory cuts", ...). 0 to go on, or the stop status when a callback
// asked to stop.
int cut_progress_step(cutprogress *p, int64_t done, int64_t total, const char *what);
