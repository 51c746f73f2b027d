// The heuristic counters and statistics of thread copies of the solver
// state: copied with the state, measured against the worker's snapshot and
// added into the main state, refreshed from it (mip_threadcopy.h), through
// the functions the state carries for them.
#include "heur/heur_threadcopy.h"

#include <cstring>

#include "base/mem.h"
#include "heur/heur_mgr.h"
#include "mip/mip_state.h"

namespace {

// The worker's figures at its last refresh.
struct heursnapshot {
  int32_t hascounters;
  int32_t hasstats;
  heurcounters counters;  // the counts only; its lock is never made
  heurstats stats;
};

const heurcounters *counters_of(const mipstate *s) { return static_cast<const heurcounters *>(s->heurcounters); }
// The statistics record leads the state's heuristic record.
const heurstats *stats_of(const mipstate *s) { return static_cast<const heurstats *>(s->heurstats); }

int copy_hook(vntenv *env, mipstate *dst, const mipstate *src) {
  if (const heurcounters *c = counters_of(src)) {
    heurcounters *d = heur_state_counters(env, dst);
    if (!d) return VNTERR_NO_MEMORY;
    heur_counters_copy(c, d);
  }
  if (const heurstats *s = stats_of(src)) {
    heurstats *d = heur_state_stats(env, dst);
    if (!d) return VNTERR_NO_MEMORY;
    *d = *s;
  }
  return 0;
}

int snapshot_hook(vntenv *, void **snap, const mipstate *w) {
  if (!*snap && !(*snap = mem_calloc(1, sizeof(heursnapshot)))) return VNTERR_NO_MEMORY;
  auto *p = static_cast<heursnapshot *>(*snap);
  std::memset(static_cast<void *>(p), 0, sizeof(*p));
  if (const heurcounters *c = counters_of(w)) {
    p->hascounters = 1;
    heur_counters_copy(c, &p->counters);
  }
  if (const heurstats *s = stats_of(w)) {
    p->hasstats = 1;
    heur_stats_copy(s, &p->stats);
  }
  return 0;
}

void free_snapshot_hook(void **snap) { mem_free(snap); }

// The worker's counters and success statistics become what it added since
// its snapshot; the merge adds them into the main state.
void delta_hook(const void *snap, mipstate *w) {
  const auto *p = static_cast<const heursnapshot *>(snap);
  if (auto *c = static_cast<heurcounters *>(w->heurcounters); c && p->hascounters)
    heur_counters_subtract(&p->counters, c);
  if (auto *s = static_cast<heurstats *>(w->heurstats); s && p->hasstats) {
    s->streak -= p->stats.streak;
    for (int i = 0; i < 5; ++i) s->success[i] -= p->stats.success[i];
  }
}

void merge_hook(mipstate *main, const mipstate *w, const void *) {
  heur_counters_add(static_cast<heurcounters *>(main->heurcounters), counters_of(w));
  heur_stats_add(static_cast<heurstats *>(main->heurstats), stats_of(w));
}

void refresh_hook(const mipstate *main, mipstate *w) {
  if (auto *wc = static_cast<heurcounters *>(w->heurcounters)) heur_counters_copy(counters_of(main), wc);
  if (auto *ws = static_cast<heurstats *>(w->heurstats)) heur_stats_copy(stats_of(main), ws);
}

}  // namespace

const mipheurops heur_state_ops{heur_state_free, copy_hook,  snapshot_hook, free_snapshot_hook,
                                delta_hook,      merge_hook, refresh_hook};
