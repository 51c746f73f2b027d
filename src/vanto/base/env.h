// The environment record: root object of the library.
#pragma once
#include <pthread.h>

#include <cstdint>

#include "base/util_detclock.h"
#include "vanto/vanto.h"

struct genparams;
struct mipparams;
struct barparams;
struct qpparams;
struct netparams;
struct limitframe;
struct textstream;
struct vntlp;
struct lockrec;
struct UConverter;

enum env_object_kind { ENV_OBJ_PROBLEM = 1, ENV_OBJ_CHANNEL = 2, ENV_OBJ_CHILDENV = 3, ENV_OBJ_NETWORK = 4 };

struct env_regentry {
  int kind;
  void *object;
  env_regentry *next;
};

typedef const char *(*env_namefunc)(void *data, int64_t index, char *buffer);
typedef int (*env_terminatefunc)(const vntenv *env);

constexpr int ERR_INDEX_SIZE = 479;

// Figures of the last symmetry detection (envstats.symm): seconds, ln of
// the group order, structures, blocks.
struct symmdetectstats {
  double seconds;
  double lngroup;
  int32_t generators;
  int32_t rejected;  // generators refused by the exact check
  int32_t structures;
  int64_t blocks;
  int64_t steps;  // search steps
  int64_t bases;  // first-path levels
  int capped;     // the search stopped at its step cap or budget
  int ran;
};

// What the clique presolve steps found (envstats.clique): clique rows read,
// columns fixed, rows removed, rows that got longer and the entries they
// gained, and the ticks charged.
struct mippre_clique_stats {
  int64_t rows, fixed, removed, longer, added;
  uint64_t ticks;
};

// Results of one call of the disjunctive cut separator beyond the counts
// (envstats.disj).
struct disjstats {
  int32_t candidates = 0;  // candidates examined
  int32_t fixings = 0;     // bounds tightened
  int32_t cuts = 0;        // cuts stored
  int32_t branchsolves = 0;
  int32_t warnings = 0;     // memory warnings printed
  int32_t improve_its = 0;  // improvement iterations, and those that moved
  int32_t improve_moves = 0;
  int32_t skipped = 0;  // candidates the improvement step skipped
  int32_t deeper = 0;   // candidates whose branch-1 depth the step raised, and lowered
  int32_t shallower = 0;
  int32_t lowered = 0;  // cuts whose right-hand side the bound over both branches lowered
  int status = 0;       // the call's (mapped) status
  double epopt = 0;     // EPOPT and FASTMIP in force during the call
  int32_t fastmip = -1;
};

// Objective-disjunction calls since the figures were reset
// (envstats.objdisj): calls, the most cuts one call stored, fixings.
struct objdisjstats {
  int32_t calls = 0;
  int32_t maxcuts = 0;
  int32_t fixings = 0;
};

// Figures of one detection of multicommodity-flow networks by the cut loop
// (envstats.mcf).
struct mcfdetectstats {
  int32_t nnetworks;
  int32_t nodes, arcs, commodities;  // of the largest network
  int32_t modeltype;
  double seconds;     // the detection
  double sepseconds;  // the separator's calls since the figures were cleared
  int64_t sepcalls;
};

// What the last stopped auxiliary root task left (envstats.auxroot).
struct mipauxrootlast {
  int32_t threads;    // threads the task held
  int64_t pauses;     // its branch-and-cut runs
  int64_t exchanges;  // its exchanges that got through
  double given;       // its incumbent objective at the last of them (1e75 none)
  double mainafter;   // the main incumbent objective after the final exchange (1e75 none)
  double repaired;    // what its repair heuristic found at its root (1e75 none)
  int64_t rootinits;  // branching initialisations at its root
  int64_t rootrows;   // local rows left in its store after them
};

// What the last branch-and-cut run on several workers exchanged
// (envstats.bcrun): the number of such runs so far, the last one's worker
// count, the cuts its workers gave the main pool that were new there, and
// the cuts that reached a worker from the main pool (found by another
// worker).
struct mipbclastrun {
  int64_t runs;
  int32_t workers;
  int64_t cutssent;
  int64_t cutsreceived;
};

// The heuristics beside the root LP (envstats.beforelp): feasibility
// sub-MIPs run in the calling thread, tasks started, task solutions that
// improved on the shared store, and the kinds of work the tasks took (by
// the kinds of heur/heur_beforelp.h, at most ENV_BLP_KINDS).
constexpr int ENV_BLP_KINDS = 8;
struct beforelpstats {
  int64_t inlineruns;
  int64_t tasksstarted;
  int64_t tasksolutions;
  int64_t kindruns[ENV_BLP_KINDS];
};

// What the solves run on one environment report about their own work, for
// tests and benchmarks: nothing in the library decides by these figures.
// Each environment counts what ran on it; a child starts at zero, so the
// work of workers and sub-MIPs in children is not in its parent's figures.
struct envstats {
  // Optimal bases the slack-based rounding of the MIP search scanned.
  int64_t slackroundscans;
  // 1 when the last MIP road of a user's solve (not a heuristic's sub-MIP)
  // ran presolve.
  int32_t roadpresolved;
  // Points the heuristics' pre-pass improved.
  int64_t heurimproved;
  // Calls of the certificate MIP of the GCS separator and the wall-clock
  // seconds its sub-problems took.
  int64_t gcssubmips;
  double gcsseconds;
  // Sub-MIP solves the liftings of cuts started and the wall-clock seconds
  // the liftings took.
  int64_t liftsolves;
  double liftseconds;
  // The last detection of multicommodity-flow networks that stored its
  // list in a solver state: mcfdetected is 1 once one ran since the figures
  // were cleared (cut_mcf_clear_last_detection), mcf its figures (and the
  // separator's calls since the clear), mcfticks the ticks it took.
  int32_t mcfdetected;
  mcfdetectstats mcf;
  uint64_t mcfticks;
  // The last symmetry detection on this environment (cleared when one
  // starts).
  symmdetectstats symm;
  // The clique presolve steps on this environment since the figures were
  // reset (mippre_reset_clique_stats).
  mippre_clique_stats clique;
  // Why the record check of the MIP presolve (presolvechecks) failed on
  // this environment, with the step after which it did; empty while it
  // held.
  char presolvecheck[256];
  // The last call of the disjunctive cut separator on this environment
  // (zero before the first), and the objective-disjunction calls since the
  // figures were reset (cut_objdisj_reset_stats).
  disjstats disj;
  objdisjstats objdisj;
  // Auxiliary root tasks started on this environment, and what the last
  // one stopped left (threads 0 before the first).
  int64_t auxrootstarts;
  mipauxrootlast auxroot;
  // Branch-and-cut runs on several workers on this environment.
  mipbclastrun bcrun;
  // The heuristics beside the root LP of the searches on this environment.
  beforelpstats beforelp;
  // Fixed sub-MIPs of MIP starts solved (heur_start_submip).
  int64_t startsubmips;
  // Node bounds that the piecewise-linear constraints tightened, with those
  // of the workers of the parallel phases run on this environment.
  int64_t pwltightened;
  // Wall-clock seconds the covering LPs of the cut generators took.
  double coverlpseconds;
};

struct vntenv {
  void *host;
  vntenv *self;
  int clonecount;
  vntenv **clones;
  genparams *gen;
  mipparams *mip;
  barparams *bar;
  qpparams *qp;
  netparams *net;
  vntchannel *errch;
  vntchannel *warnch;
  vntchannel *resch;
  vntchannel *logch;
  vntenv *parent;
  int childcount;
  int in_info_callback;
  pthread_mutex_t *cblock;
  int threadnum;
  uint64_t randstate;
  int64_t randseed;
  char defname[5][17];
  char msgbuf[1024];
  int errindex[ERR_INDEX_SIZE];
  int ncpus;
  env_regentry *objects;
  int registering;
  const char *version;
  void *namedata;
  env_namefunc namefuncs[5];
  pthread_mutex_t mutex;
  int mutex_made;
  lockrec *lockring;
  double lockwait;
  limitframe *limits;
  void **gckinds;
  int ngckinds;
  env_terminatefunc terminatefunc;
  volatile int *terminate_p;  // terminate flag set by VNTsetterminate
  detclockblock *ticks;
  void *member;
  int pardepth;
  UConverter *apiconv;
  textstream *stdinstream;
  // Worker children of a parallel phase (mip_child_envs_create).
  int32_t nworkers;
  vntenv **workers;
  // Set on a child environment that solves sub-MIPs: no solution pool is
  // kept there, whatever its pool capacity parameter says (the parameter
  // itself keeps a valid value, so copies and parameter files of the child
  // stay valid).
  int no_pool;
  // Set on the environments the library makes for its own work
  // (env_create_child, env_clone_child): a MIP solve on one of them is
  // never the user's search.
  int libchild;
  // MIP solve frames open on this environment (mip_usercb_scope), and, on
  // a worker's child, whether the search it works for is the user's own,
  // whose progress reaches the user's MIP and informational callbacks
  // (env_progress_reaches_user).
  int mipframes;
  int userprogress;
  // Nesting depth of sub-MIPs started by heuristics (0 for a user's solve);
  // children inherit it and a heuristic's sub-MIP environment adds one.
  int submipdepth;
  // Set on an environment whose MIP solves start without the heuristics
  // beside the root LP (tests that follow the search from a root without a
  // solution); children inherit it.
  int beforelp_off;
  // Sees every point the heuristics beside the root LP bring into a
  // search's store (heur_beforelp_set_observer; tests); children inherit
  // it.
  void (*blpobserver)(vntenv *env, vntlp *lp, const double *x, void *data);
  void *blpobserverdata;
  // How the cone barrier orders and factors A·W²·A' (benchmarks and tests
  // compare the roads on one problem): 0 the cones whose head is not
  // dense go into the sparse factor as merged blocks and the ordering sees
  // those blocks; 1 the same factor under the ordering of the plain A·A'
  // pattern; 2 every cone head dense (two rank-one updates per cone) and
  // the plain ordering. Children inherit it.
  int barconeroad;
  // The factor of the barrier's residual targets (bar_residual_targets)
  // beside their share of the tolerances: 1, or 0.01 while the barrier
  // solves a presolved problem again closer to the user's rows
  // (bar_target_tightening). Children inherit it.
  double bartargetfactor;
  // Re-entries of the barrier driver under way on this environment: the
  // re-entry way runs the driver once more on its target and never deeper
  // (a target that would re-enter again, such as one with Q off the
  // diagonal, takes the direct way). Children inherit it.
  int barreentries;
  // The populate phase (0 none, 1 or 2) of the MIP optimization running on
  // this environment (mip_populate_phase_scope). Children do not inherit
  // it: a sub-MIP in a child environment runs outside populate, and a
  // branch-and-cut worker's child is given its caller's phase.
  int popphase;
  // Set by the root of a MIP search on this environment when the root's
  // quadratic relaxation (asked for by MIQCPSTRAT 1 or chosen at the root
  // under 0) ends without a decision (neither optimal nor infeasible nor
  // unbounded): the MIP optimizer then solves with the outer approximation
  // instead. Cleared by the optimizer before its search.
  int qcprootundecided;
  // Restarts the MIP driver's road has made so far in the optimization
  // running on this environment (its searches after a restart count them).
  // Children inherit it: the sub-MIPs and workers of a pass after a restart
  // run in that pass.
  int miprestarts;
  // The user's problem of the MIP solve running on this environment
  // (mip_usercb_scope; null outside a solve). Children inherit it; a
  // branch-and-cut worker's child is given its caller's.
  vntlp *mipuser;
  // The linearised copies searched on this environment whose nodes
  // propagate the user's piecewise-linear constraints (genc_pwl_search_begin
  // to genc_pwl_search_end; the list is genc's). The searches' workers and
  // sub-MIPs, on children of this environment, find them through their
  // parents.
  void *pwlsearches;
  // Set on an environment whose MIP presolve checks its record after every
  // step and fails with VNTERR_NO_MEMORY on a broken one (tests; the reason
  // goes to stats.presolvecheck). Children inherit it.
  int presolvechecks;
  // Switches benchmarks and tests compare runs with, off when set (children
  // inherit them): the GCS separator, the local-improvement pre-pass of the
  // points the heuristics offer, and the improvement step of the
  // disjunctive cuts.
  int gcsoff;
  int prepassoff;
  int disjimproveoff;
  // Set where the work arrays of the disjunctive cuts' improvement step are
  // to fail as if memory ran out (tests); children inherit it.
  int disjfailwork;
  // Figures of the work done on this environment (envstats).
  envstats stats;
};

// Builds an environment; root when parent is null.
vntenv *env_create(int *status, int root, vntenv *parent);
void env_destroy(vntenv **envp);
int env_register_object(vntenv *env, int kind, void *obj);
void env_unregister_object(vntenv *env, int kind, void *obj);
// The same for an object made or freed on the environment caller (another
// thread's, possibly): the work goes to caller's clock as one tick, since
// the registry's list also holds what other threads registered meanwhile
// (a null caller charges env with the walk as above).
int env_register_object_by(vntenv *env, vntenv *caller, int kind, void *obj);
void env_unregister_object_by(vntenv *env, vntenv *caller, int kind, void *obj);
// Free function of a registered kind whose record lives in a subsystem above
// this layer (network problems, kind 4). It frees the object and removes its
// entry. The owning subsystem installs it once, before it registers its first
// object of that kind; a second install for the kind is ignored, so the
// pointer is written once and only read afterwards.
typedef void (*env_object_freer)(vntenv *env, void *obj);
void env_install_object_freer(int kind, env_object_freer fn);
vntenv *env_root(vntenv *env, int *maxthread);
int env_is_outermost(const vntenv *env);
const char *env_version_string();

// Worker children of a parallel phase: replaces the environment's workers
// by n children (env_clone_child) with THREADS 1, their own tick clocks
// started at the parent's count, thread numbers 0..n-1, no log file and
// random seeds raised by their index. 1001 for n < 0 or on memory; a failed
// child leaves no child behind.
int mip_child_envs_create(vntenv *env, int n);
// Frees the workers (closing their log files); the parent's tick count
// becomes the largest of its own and theirs, and their node tightenings
// (stats.pwltightened) are added to the parent's.
void mip_child_envs_free(vntenv *env);

// Valid environment handle: a live environment record.
bool env_handle_ok(const vntenv *env);

// The tick clock work of this environment is charged to (the dummy clock for null).
inline detclock *env_clock(const vntenv *env) {
  return (env && env->ticks && env->ticks->current) ? env->ticks->current : util_detclock_default();
}
inline void env_charge(const vntenv *env, uint64_t w) { detclock_charge(env_clock(env), w); }
