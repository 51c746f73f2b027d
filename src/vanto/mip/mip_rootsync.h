// Root synchronisation: the exchange between the main root (its cut loop)
// and the auxiliary root threads that work on copies of the root beside it.
//
// The sides meet in a hub, a light copy of the main solver state on which
// no thread searches. Each side exchanges with the hub now and then, under
// the thread package's ordered lock (so a deterministic run exchanges in a
// fixed order): the better incumbent moves to the side that lacks it, and
// with VNT_PARAM_REDUCE 3 the higher best bound and the tighter global
// bounds of columns and rows are shared as the cutoffs permit.
//
// What several threads touch: the hub (changed only inside an exchange,
// under the ordered lock), the settings record that the auxiliary threads
// share (atomic fields), the entry counter of the record (atomic). A side's
// own state is changed only by its own thread.
#pragma once
#include <atomic>
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipstats;
struct mipcbdata;
struct mtteam;

// The hub record (MIPSYNC_NULL: every field zero).
struct mipsyncrec {
  vntenv *env;  // environment of the main search
  // Its REDUCE when the record was made (3: the bounds are exchanged too).
  // Read once: the main thread's solves change the parameter for a while.
  int32_t reduce;
  mtteam *orderlock;   // the team whose ordered lock serialises the exchanges
  mipstate *hub;       // light copy of the main state, owned
  mipstats *hubstats;  // child of the main state's run statistics, owned; the hub points to it
  // Exchanges that entered the ordered lock.
  std::atomic<int64_t> entered;
};

// Directions of a side.
constexpr int32_t MIP_SYNC_GIVE = 1;  // may give to the hub
constexpr int32_t MIP_SYNC_TAKE = 2;  // may take from the hub
// Kinds exchanged.
constexpr int32_t MIP_SYNC_INCUMBENT = 1;
constexpr int32_t MIP_SYNC_GLOBALBOUNDS = 2;
constexpr int32_t MIP_SYNC_BESTBOUND = 4;
// The interval of the main side during the cut loop (about 95 deterministic
// time units).
constexpr int64_t MIP_SYNC_MAIN_INTERVAL = 100000000;

// The exchange settings of one side. The record the auxiliary threads
// share is read and written by all of them, so every field is atomic.
struct mipsyncdata {
  std::atomic<int32_t> directions;
  std::atomic<int32_t> kinds;
  std::atomic<int64_t> interval;  // ticks between exchanges; 0: every call
  std::atomic<int64_t> last;      // tick count at the end of the last exchange
};
struct mipsyncdatainit {
  int32_t directions;
  int32_t kinds;
  int64_t interval;
  int64_t last;
};
// Both directions, all kinds, no interval.
constexpr mipsyncdatainit MIPSYNCDATA_NULL = {MIP_SYNC_GIVE | MIP_SYNC_TAKE,
                                              MIP_SYNC_INCUMBENT | MIP_SYNC_GLOBALBOUNDS | MIP_SYNC_BESTBOUND, 0, 0};

// The hub record for the main state on env (orderlock: the main thread's
// team; null outside a team, where there is nothing to serialise). Null and
// *status (1001 or the status of a copy) on failure, with everything built
// freed.
mipsyncrec *mip_sync_create(vntenv *env, vntlp *lp, mtteam *orderlock, mipstate *main, int *status);
void mip_sync_free(vntenv *env, mipsyncrec **rec);

mipsyncdata *mip_syncdata_create(int *status);
void mip_syncdata_free(mipsyncdata **data);
void mip_syncdata_set_interval(mipsyncdata *data, int64_t ticks);

// One exchange of the side whose state is own, on that side's environment.
// The main thread passes its problem lp (and its callback data, when the
// user's incumbent callback may see a solution taken from the hub); an
// auxiliary thread passes null for both. Returns 0, 9034 when the calling
// task was signalled at the ordered lock (nothing exchanged), or the status
// of a copy, the callback or an offer (the bound steps are then skipped and
// the last-exchange mark stays).
int mip_sync_exchange(vntenv *env, mipsyncrec *rec, mipstate *own, vntlp *lp, mipcbdata *cb, mipsyncdata *data);

// The root's side of the auxiliary root threads: the hub and the settings
// of the main side. Null while no auxiliary thread runs.
struct mipauxroot {
  mipsyncrec *sync;
  mipsyncdata *main;
};
// The exchange of the main side at the end of a cut round: nothing without
// a record; after an exchange the state's global bounds go into the node
// LP. 0 or the status of the exchange.
int mip_auxroot_exchange(vntenv *env, vntlp *lp, mipstate *state, mipcbdata *cb, mipauxroot *aux);
// The final exchange once the auxiliary threads have ended: the interval
// drops to 0, the sides exchange once more, the global bounds go into the
// node LP, and the settings and the hub are freed (also on failure). 0 or
// the status of the exchange.
int mip_auxroot_finish(vntenv *env, vntlp *lp, mipstate *state, mipcbdata *cb, mipauxroot *aux);

// The number of auxiliary threads for node-LP algorithm alg on lp (0 when
// none should run). AUXROOTTHREADS above 0 asks for that many, -1 for none;
// 0 (automatic) leaves the barrier's or the concurrent optimizer's threads
// to them where alg uses those (concurrent rule also for alg 0 with
// concurrent set). Never above the idle members of the calling thread's
// team (0 outside a team).
int mip_auxroot_count(vntenv *env, const vntlp *lp, int alg, int concurrent);
