// The solver state of one MIP optimization (`mipstate`): what the search
// learns and keeps between nodes, the settings it reads often (cut switches,
// cut limits, restart marks), the run record with its timing summary, and
// the records hung in it (incumbent store, best-bound tracker, run
// statistics). The MIP data holder of a problem owns one state; thread
// copies are owned by the code that made them.
//
// Records of the search that do not exist yet are kept as null pointers. The row-wise copy
// is built at the search set-up by MIP presolve; until then its counts read
// -1.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/err.h"
#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipproofdest;
struct incumbentstore;
struct bestbound;
struct mipstats;
struct bdchglist;

constexpr int MIP_NUM_CUTTYPES = 24;
constexpr int MIP_NUM_LPSETTINGS = 9;
constexpr int MIP_NUM_CUTSWITCHES = 15;
constexpr int MIP_NUM_SHAREDSLOTS = 8;
// Shared slot of the multi-commodity networks (slots 0 and 1 belong to the
// root structure of MIP presolve).
constexpr int MIP_SLOT_MCF = 2;

// Cut switch positions (the probing level follows them).
enum mip_cutswitch {
  CUTSW_COVERS,
  CUTSW_CLIQUES,
  CUTSW_INFEAS,  // derived: cuts from infeasible LPs (-1 none, 0 heuristics, 1 and 2 also nodes)
  CUTSW_FLOWCOVERS,
  CUTSW_FLOWPATHS,
  CUTSW_IMPLBD,
  CUTSW_GUBCOVERS,
  CUTSW_FRACCUTS,
  CUTSW_DISJCUTS,
  CUTSW_MIRCUTS,
  CUTSW_LOCALCOVERS,
  CUTSW_TIGHTEN,
  CUTSW_OBJDISJ,
  CUTSW_ZEROHALF,
  CUTSW_MCF,
};

// The number of settings a restart from the search retunes.
constexpr int MIP_NUM_TUNED = 17;

// Where the time of one branch-and-cut worker went over a search, in wall
// seconds (and for its own work the ticks of its clock). The parts add up
// to the worker's time from its start to its end.
struct mipworkerprofile {
  double nodeproc;  // processing its nodes (of which nodelp solving node LPs)
  double nodelp;
  double nodecpu;   // the thread's CPU time in node processing (below nodeproc: it waited for a processor)
  double turns;     // its own exchange work: the turn sections, or under the run mutex
  double turnwait;  // waiting for a turn (the sections of the workers before it) or for the run mutex
  double slowwait;  // deterministic: at the end of a pass, waiting for the slowest worker's batch
  double idle;      // waiting without nodes: a pass without any (deterministic), the idle barrier
  int64_t passes;
  int64_t idlepasses;
  int64_t nodes;
  int64_t lpsolves;
  int64_t lpiters;
  int64_t unpacked;  // nodes loaded from their packed form, iterations of their first LPs
  int64_t unpackediters;
  int64_t moved;  // of those, nodes made by another worker
  int64_t movediters;
  uint64_t procticks;   // ticks of node processing
  uint64_t lpticks;     // of which node LPs
  uint64_t alignticks;  // deterministic: ticks the alignment added to its clock (the slowest worker's lead)
  // The node cut rounds, the node heuristics and the choice of the
  // branching (with its strong branching) within nodeproc (LP solves of
  // the first two are also in nodelp): wall seconds and ticks.
  double cuts;
  double heur;
  double branch;
  uint64_t cutticks;
  uint64_t heurticks;
  uint64_t branchticks;
};
constexpr int MIP_PROFILE_WORKERS = 16;

// The clock of the node LP solves of one state (mip_solve_node_lp adds
// to it; the search profile takes its increase per worker).
struct mipnodelpclock {
  double seconds;
  uint64_t ticks;
  int64_t solves;
  int64_t iters;
  // The first LP solves of nodes loaded from their packed form (their
  // start is the basis packed with them), and of those the nodes another
  // worker made (node numbers modulo the worker count): solves, iterations.
  int64_t unpacked;
  int64_t unpackediters;
  int64_t moved;
  int64_t movediters;
  // The node cut rounds, the node heuristics and the choice of the
  // branching: wall seconds and ticks.
  double cutseconds;
  double heurseconds;
  double branchseconds;
  uint64_t cutticks;
  uint64_t heurticks;
  uint64_t branchticks;
};

// Adds to p what the node clock counted from `from` to `to`.
void mip_profile_add_lpclock(mipworkerprofile *p, const mipnodelpclock &from, const mipnodelpclock &to);

struct miprunrecord {
  int32_t run;
  int64_t restartmark;
  double restartthreshold;
  // The growth estimate at the last restart check of the run (1e75: none).
  double restartgrowth;
  int64_t nodebase;
  // The nodes of the earlier passes that the state's node count has taken
  // in since (mip_state_fold_pass); the node numbers counted them from
  // nodebase already.
  int64_t nodesfolded;
  // The same for the simplex iterations: iterbase those of the earlier
  // passes, itersfolded the part of them itcnt has taken in.
  int64_t furthercount;
  int64_t iterbase;
  int64_t itersfolded;
  int64_t filebase;
  double carriedbound;
  int32_t mipsearch;
  int32_t fpheur;
  int32_t rootprobe;
  int32_t rootflowcovers;
  int32_t rootaggcutlim;
  int32_t root_root_lp_rework;
  int32_t rootstartalg;
  int32_t rootcoredind;
  int32_t threads;
  double roottime;
  double bctime;
  double avgwait;
  double avgsync;
  // The profile of the branch and cut: the workers' time (worker i of
  // every pass in prof[min(i, MIP_PROFILE_WORKERS - 1)]), the set-up of
  // the workers (copies of the problem and the state) and their fold-back,
  // the root's parallel phase (auxiliary root threads beside the cut loop)
  // and the threads it ran on, and the main thread's waits in that phase
  // for the auxiliary threads (its exchanges and their stop, which come in
  // tick order: the main thread waits until their clocks reach its own);
  // its wait in the same way at the join of the heuristics beside the root
  // LP.
  int32_t profworkers;
  mipworkerprofile prof[MIP_PROFILE_WORKERS];
  double bcsetup;
  double bcfinish;
  double rootpar;
  double rootparwait;
  double beforelpwait;
  int32_t rootparthreads;
  int32_t flags[2];
  // The settings a restart retuned, as the pass after it ran with them
  // (mip_road_keep_tuned): a resumed search takes them up again.
  uint64_t tuned[MIP_NUM_TUNED];
  int32_t tunedkept;
};

// The function that frees the object of a shared slot, given with the
// object by the subsystem that makes it; without one the object is freed
// with mem_free (row classes, root reduced costs).
typedef void (*mip_slot_release_fn)(void *object, detclock *clock);

// A shared slot: an object several thread copies read (mip_threadcopy.h).
// An owning slot counts the holders of its object; a borrowing slot names
// the owner's slot in `owner`.
struct mipsharedslot {
  pthread_mutex_t mutex;
  int32_t made;
  mipsharedslot *owner;
  int32_t refcount;
  void *object;
  // Frees `object` when its last holder lets go (set with the object).
  mip_slot_release_fn release;
  // 1 while the owning state still holds its own reference (it may let go
  // before its copies do).
  int32_t ownerheld;
};

struct mipsubstat {
  int32_t status;  // |status| of the first failing node subproblem, 0 none
  int32_t method;  // VNT_ALG_*, -1 none
};
void mip_substat_init(mipsubstat *r);
void mip_substat_set(mipsubstat *r, int status, int method);
void mip_substat_copy(mipsubstat *to, const mipsubstat *from);
inline bool mip_substat_is_set(const mipsubstat *r) { return r->status != 0; }
inline bool mip_substat_is_error(const mipsubstat *r) { return is_unreported_error(r->status); }
inline int mip_substat_code(const mipsubstat *r) { return r->status; }
inline int mip_substat_method(const mipsubstat *r) { return r->method; }

struct mipstate;

// What the solver state does with the heuristics' records it holds: the
// release when the state goes, and the steps of its thread copies
// (mip_threadcopy.h).
struct mipheurops {
  // Frees the records (called when the state goes).
  void (*free)(mipstate *s);
  // dst gets copies of src's counters and statistics. 0 or 1001.
  int (*copy)(vntenv *env, mipstate *dst, const mipstate *src);
  // *snap (made or reused) takes the worker's counters and statistics as
  // they are now. 0 or 1001.
  int (*snapshot)(vntenv *env, void **snap, const mipstate *worker);
  void (*free_snapshot)(void **snap);
  // The worker's counters become their increase over the snapshot.
  void (*delta)(const void *snap, mipstate *worker);
  // main gains the worker's increase (counters) and its new successes and
  // streak (statistics, measured against the snapshot).
  void (*merge)(mipstate *main, const mipstate *worker, const void *snap);
  // The worker takes main's counters and statistics.
  void (*refresh)(const mipstate *main, mipstate *worker);
};

// What the solver state does with the cut pools and parts it holds
// (cutpool, localcutpool, cutparts): set by the cut subsystem when it makes
// them (cut_state_create_pools of cuts/cut_pool.h).
struct mipstructops;

struct mipcutops {
  void (*free)(mipstate *s, detclock *clock);
  // dst gets copies of src's pools and parts, each pool linked to src's
  // with link set. 0 or 1001 (what was made stays in dst for its release).
  int (*clone)(vntenv *env, mipstate *dst, mipstate *src, int link);
};

struct mipstate {
  lockrec lock;
  void *nodelog;
  void *rootnode;
  void *cliques;
  // Row-wise copy of the matrix (absent: counts -1).
  int32_t rwncols;
  int32_t rwnrows;
  int64_t rwnnz;
  int64_t *rwbeg;
  int64_t *rwend;
  int32_t *rwind;
  double *rwval;
  char *ctype;       // one per column
  char *ctypeslack;  // one per column, then 'C' per row
  int32_t objcnt;
  double objoffset;
  int32_t *objind;
  double *objval;
  int64_t *sosbeg;
  int32_t *sosind;
  int32_t field9a;
  int32_t unitcoef;
  double objimpact;
  double *rowimpact;
  double **startvecs;
  int32_t nstartvecs;
  void *colpairs;
  int32_t field13;
  void *aggregation;
  int64_t mark;
  // Search counters.
  int64_t nodes;
  int64_t nodescreated;
  int64_t nodesleft;
  int64_t lpticks;
  int64_t itcnt;
  int64_t sbitcnt;
  double accumulated;
  int32_t cutsapplied[MIP_NUM_CUTTYPES];
  int64_t lpsolves[MIP_NUM_LPSETTINGS];
  int64_t lpticksper[MIP_NUM_LPSETTINGS];
  int64_t lpitsper[MIP_NUM_LPSETTINGS];
  mipnodelpclock lpclock;
  mipsubstat trouble;
  double estweight[2];
  std::atomic<double> incobj;
  miprunrecord runrec;
  bestbound *bestbd;
  void *heurstats;
  int64_t field25;
  void *heurcounters;
  // The functions of the heuristics' records above (heurstats,
  // heurcounters); set by the heuristics when they hang the first of them
  // on the state.
  const mipheurops *heurops;
  incumbentstore *incumbent;
  // In an opportunistic parallel search the workers admit into the main
  // state's store, each into its own slot: the slot this state admits into
  // (0 elsewhere), and the store's change count when this state last took
  // up its main record (mip_incumbent_follow).
  int32_t incslot;
  int64_t incseen;
  void *searchpool;
  mipstats *stats;  // linked, not owned
  void *kappa;      // condition statistics (`kappastats`, mip_kappa.h), owned
  void *tree;
  void *pseudocosts;
  void *sospseudocosts;
  void *incbounds;
  double *globallb;  // columns + rows
  double *globalub;
  void *cutpool;
  void *localcutpool;
  // The functions of the pools and parts (null until they are made).
  const mipcutops *cutops;
  // The functions of the row-wise copy and the root structure (null until
  // MIP presolve builds them).
  const mipstructops *structops;
  // Rows valid only in subtrees (`mip_localrows.h`, owned).
  void *localrows;
  void *cutparts[3];
  int64_t sepfail[MIP_NUM_CUTTYPES];
  int64_t sepsucc[MIP_NUM_CUTTYPES];
  int32_t *rowmarks;
  void *conflicts;
  int32_t cutsw[MIP_NUM_CUTSWITCHES];
  int32_t probe;
  int32_t ncolsext;
  int32_t rootnfrac;
  double rootinfsum;
  double rootobj;
  double rootobj2;
  double rootfield;
  int64_t rooteffort[3];
  uint64_t createticks;
  int64_t rootvalue;
  int64_t nodenumbase;
  int64_t firstnodecounter;
  int32_t maxcutrows;
  int64_t maxcutnz;
  int32_t field48;
  mipsharedslot slots[MIP_NUM_SHAREDSLOTS];
  int32_t miqcpstrat;
  // Set once the root has chosen the relaxation of a MIQCP (miqcpstrat
  // then 1, quadratic relaxations at the nodes, or 2, linear ones).
  int32_t miqcpdecided;
  // Bookkeeping of this implementation: the problem size of the set-up.
  int32_t ncols;
  int32_t nrows;
  int64_t nnz;
  int32_t lockmade;
  // The proven MIP status of the last solve (0 none): a later call on the
  // unchanged model returns it without solving.
  int32_t finalstatus;
  // Root structure records (implied integers, implications, locks,
  // knapsack rows, row pairs, dominance), owned through `structops`.
  void *rootstruct;
  // Set when the search proved that no solution it can still use exists
  // (conflict analysis found a proof without any node bound change); the
  // search then ends. An explicit flag: crossed global bounds could not
  // mark it for a problem without columns.
  int32_t globalinfeasible;
  // The search context's progress counters when the last call's search
  // ended (node counter, nodes and dive ends of the node loop, the dive end
  // of the last backtrack): a resumed search takes them up, so that its
  // heuristic spacing and node selection go on where they were.
  struct {
    int64_t node_count, worker_node_count, dive_end_count, backtrack_mark;
  } searchcounts;
  // The number (plus 1; 0: none) of the node the last call's search was
  // about to process when it stopped, kept in the tree: a resumed search
  // processes it first, as the search would have gone on.
  int64_t handednode;
  // Separation rounds the last root cut loop ran.
  int64_t rootcutrounds;
  // Set when the last root cut loop ended because a restart is worth doing
  // (the automatic restart check between its rounds said yes).
  int32_t rootrestart;
  // What a thread copy keeps of itself (flags, the snapshot of its last
  // refresh; mip_threadcopy.h), or null for a state that is no copy.
  void *threadcopy;
};

// ---- construction and release ---------------------------------------------------
mipstate *mip_state_create(vntenv *env, vntlp *lp, int *status);
void mip_state_destroy(vntenv *env, mipstate **sp);
void mip_state_free(vntenv *env, vntlp *lp);
int mip_state_setup_search(vntenv *env, vntlp *lp, mipstate *s);
void mip_state_release_search(vntenv *env, mipstate *s);
void mip_state_free_cut_pools(mipstate *s, detclock *clock);

// Slots of `cutparts`: purged cuts, user cuts, lazy constraints.
enum mip_cutpart_slot { MIP_CUTPART_PURGED = 0, MIP_CUTPART_USER = 1, MIP_CUTPART_LAZY = 2 };

// The row-wise copy and the root structure records belong to MIP presolve,
// which builds them (the search set-up and the root structure of
// mippre/mippre_root.h) and hangs these functions on the state with them
// (mipstate::structops): `free` releases both, `clone` gives a worker state
// its own row-wise copy and a share of the read-only records, `down_child`
// adds the dominance fixings of a down branch.
struct mipstructops {
  void (*free)(mipstate *s, detclock *clock);
  int (*clone)(vntenv *env, mipstate *dst, const mipstate *src);
  // Down child on column col: appends to changes the bounds that the
  // state's dominance lists give from the node LP's bounds. 0 or 9012.
  int (*down_child)(vntenv *env, const mipstate *s, const vntlp *nodelp, int32_t col, bdchglist *changes);
  // Switch-off map of the implication table: per column the binary whose
  // value 0 forces the column's upper bound to 0, or -1; null without one.
  const int32_t *(*switch_map)(const mipstate *s);
  // Read-only views of the clique table and of the row pairs (false: none).
  bool (*clique_view)(const mipstate *s, struct mipcliqueview *out);
  bool (*row_pairs)(const mipstate *s, struct miprowpairs *out);
  // The other members of every clique of the state's clique table that
  // holds the literal "column col at value" (1 or 0), as literals (col + 1
  // for a column at 1, -(col + 1) at 0): at most cap of them into out; the
  // number found is returned (0 without a table).
  int32_t (*clique_partners)(const mipstate *s, int32_t col, int value, int32_t *out, int32_t cap, detclock *clock);
  // The types branching considers, one per column ('C' for an integer
  // column whose integrality an all-integer equality row implies); null
  // when no column is left out (or without the root structure).
  const char *(*branch_types)(const mipstate *s);
};
// What the separators read of the clique table: literal j + 1 is column j
// at 1, -(j + 1) column j at 0; a clique of size 0 is an emptied slot;
// lists[p][j] holds the occurs[p][j] cliques of column j's literal of
// polarity p (0: at 0, 1: at 1).
struct mipcliqueview {
  int32_t nclq;
  int32_t ncols;
  const int32_t *size;
  int32_t *const *members;
  const int32_t *occurs[2];
  int32_t *const *lists[2];
};
// Row pairs of the root: pair k stands for row first[k] + mult[k] x row
// second[k] (first < 0: used up).
struct miprowpairs {
  int32_t count;
  const int32_t *first;
  const int32_t *second;
  const double *mult;
};
// The switch-off map through the structure's functions (null without one).
const int32_t *mip_state_switch_map(const mipstate *s);
const char *mip_state_branch_types(const mipstate *s);
// The clique table and the row pairs through the structure's functions; false
// when the state has none (a table without cliques counts as none).
bool mip_state_clique_view(const mipstate *s, mipcliqueview *out);
bool mip_state_row_pairs(const mipstate *s, miprowpairs *out);
// The clique partners through the structure's functions (0 without them).
int32_t mip_state_clique_partners(const mipstate *s, int32_t col, int value, int32_t *out, int32_t cap,
                                  detclock *clock);

// ---- settings -------------------------------------------------------------------------
void mip_state_read_cut_switches(vntenv *env, mipstate *s);
// The 15 switches and the probing level from the MIP parameters of env.
void mip_read_cut_switches(vntenv *env, int32_t *sw, int32_t *probe);
void mip_state_set_cut_limits(vntenv *env, mipstate *s);
// Cut limits from a row and nonzero count and the two factors.
void mip_cut_limits(int64_t rows, int64_t nnz, double rowfactor, double nzfactor, int32_t *maxrows, int64_t *maxnz);
void mip_state_set_restart_mark(mipstate *s, int64_t nodes);
// The value a best-bound tracker slot takes for open work whose smallest
// bound is b (b no greater than the incumbent): never below the bound the
// search carries in from outside its tree (a complete auxiliary root search
// proves one for the whole problem), never above the incumbent.
double mip_state_tracked_bound(const mipstate *s, double b);
// The cutoff the search prunes with: that of the state's incumbent store,
// 1e75 when the state (or its store) is missing.
double mip_state_cutoff(const mipstate *s);
// The search's cutoff test: a node whose bound (inherited, or its own LP
// value once solved) reaches the cutoff holds nothing that beats the
// incumbent by the allowance the cutoff leaves.
inline bool mip_bound_at_cutoff(double bound, double cutoff) { return bound >= cutoff; }
// The node at which a solution found now is reported (VNTgetnodeint): the
// nodes this search processed before the current one plus those of earlier
// runs, the figure the node log prints on the line of a new incumbent.
int64_t mip_state_node_number(const mipstate *s);
// The simplex iterations of the whole search so far (the informational
// callback's MIP_ITERATIONS): those of the earlier passes and this one's.
int64_t mip_state_iteration_count(const mipstate *s);
// The nodes and iterations of earlier passes (before a restart; the nodes
// of populate's phase I) join the state's counts at the end of the pass
// that counted on from them: VNTgetnodecnt and VNTgetmipitcnt then answer
// for the whole search, and a later search that goes on with this state's
// tree counts on from them without counting the earlier passes twice.
void mip_state_fold_pass(mipstate *s, int64_t nodes, int64_t iterations);

// ---- run record --------------------------------------------------------------------------
void mip_runrecord_init(miprunrecord *r);
void mip_runrecord_add_root_time(miprunrecord *r, double seconds);
void mip_runrecord_add_bc_time(miprunrecord *r, int32_t threads, double seconds, double avgsync, double avgwait);
void mip_runrecord_print_times(vntenv *env, const miprunrecord *r);
// Adds the profile of a branch-and-cut run (or of a carried-in record) to r.
void mip_runrecord_add_profile(miprunrecord *r, const miprunrecord *from);
void mip_workerprofile_add(mipworkerprofile *to, const mipworkerprofile &from);
// The times of a run record (root, branch and cut, the profile) into
// another: those of a reduced problem's search into the problem's record.
void mip_runrecord_copy_times(miprunrecord *to, const miprunrecord *from);

void mip_state_copy_stats(mipstate *dst, const mipstate *src, int incumbent);
