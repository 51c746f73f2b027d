// The separation round of the MIP search and the interface every cut
// separator implements.
//
// A round creates one separation workspace for the node LP at its current
// solution, then calls, in the fixed order of its table (the search's:
// k_cut_separators of mipsearch/search_separate.h), every separator whose flag-word bits (CUTSEP_* of
// cut_family.h) are set and whose further condition holds. Each separator
// gets the round's context and its cap c = min(row budget, per-call cap)
// and the nonzero budget, adds its cuts to the calling thread's separation
// part of the state's main cut pool (cut_pool_add, or the kit's
// cut_kit_*_to_part on cut_pool_part_of_thread(pool, thread)) and reports
// how many cuts and nonzeros it added. The round lowers the budgets by
// them; the first error of a separator ends the round with that error.
// Which of the cuts enter the LP is decided afterwards by the caller
// (selection at the root, trial LPs at nodes).
//
// Adding a separator: write a function of type cutsepfn (declared below,
// defined in a file of its own) and name it in its row of the table. A
// separator that does not exist yet is cut_sep_none: its family adds no
// cut.
#pragma once
#include <cstdint>

#include "cuts/cut_family.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct sepworkspace;
struct cutpool;

// What a separator is given (read-only for it, except the workspace's
// scratch arrays and the pool).
struct cutsepctx {
  vntenv *env;
  vntlp *lp;          // the working problem (the model)
  vntlp *nodelp;      // the node LP, solved; rows from state->nrows on are cuts
  mipstate *state;    // solver state: global bounds, cut switches, pools
  mipsearchctx *ctx;  // search context (null in unit harnesses)
  sepworkspace *ws;   // prepared at the node LP solution (cut_workspace_prepare)
  cutpool *pool;      // the state's main cut pool; cuts go to part `thread`
  int32_t thread;     // 0 at the root
  int root;           // 1 at the root, 0 at nodes
  int32_t aggcutlim;  // VNT_PARAM_AGGCUTLIM: rows aggregated at most
  int flowmode;       // flow/MIR mode: 1 flow covers, 2 MIR, 3 both, 0 automatic
  uint32_t flags;     // the round's flag word
  const double *x;    // node LP solution over the structural columns
};

// A separator: adds at most `cap` cuts with at most `nzcap` nonzeros in all
// to part `thread` of c.pool; *added and *addednz receive what it added.
// Returns 0 or an error code.
using cutsepfn = int (*)(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// Further conditions of a table row.
enum cut_sep_cond {
  CUTSEPC_NONE,        // the bits alone decide
  CUTSEPC_ENUMDATA,    // the state holds the enumerated-cover data
  CUTSEPC_INDICATORS,  // the working problem has indicator constraints
  CUTSEPC_NOCOVERCUT,  // the thread's part holds no cover cut (type 0)
  CUTSEPC_USERPOOL,    // the user-cut part holds an active cut
  CUTSEPC_PURGEDPOOL,  // the purged-cut part holds an active cut
  CUTSEPC_LAZYPOOL,    // the lazy-constraint part holds an active row
};

struct cutseparator {
  uint32_t bits;  // called when any of these bits is set
  cut_sep_cond cond;
  cutsepfn fn;
  const char *name;
};

// The separators of the table (the kit's separators in cut_sepcalls.cpp;
// families without a separator yet use cut_sep_none).
int cut_sep_none(const cutsepctx &, int32_t, int64_t, int32_t *added, int64_t *addednz);
int cut_sep_mir_flow(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
int cut_sep_flowpaths(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Knapsack covers (type 0) from the model rows, own sense and negated.
// GUB covers (type 1) on the rows the root set-up marked, local covers
// (type 11) under the node's bounds into the state's second pool at nodes,
// and the row pairs of the root structure.
int cut_sep_covers(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Enumerated covers (type 20) from the state's record of the root.
int cut_sep_enumcover(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Root set-up of the cover families on the node LP at the root solution x:
// the row marks of the GUB covers (GUB covers off for the solve when no row
// qualifies) and the enumerated-cover record under SHORT_KNAPSACK > 0. 0 or
// an error.
int cut_cover_root_setup(vntenv *env, vntlp *nodelp, mipstate *state, const double *x);
int cut_sep_fractional(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Zero-half cuts (type 9) from combinations of rows with even coefficients
// (cut_zerohalf.cpp).
int cut_sep_zerohalf(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Violated cuts of the user-cut part and of the purged-cut part of the
// state (tolerance 0.1).
int cut_sep_user_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
int cut_sep_purged_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
// Lazy constraints the LP point violates by more than the feasibility
// tolerance (measured as they were given): rows of the model, separated at
// fractional points too, first in every round.
int cut_sep_lazy_pool(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// Arguments of a round besides the flag word.
struct cutroundargs {
  vntenv *env;
  vntlp *lp;
  vntlp *nodelp;
  mipstate *state;
  mipsearchctx *ctx;
  const double *x;  // node LP solution, structural columns
  int32_t thread;
  int root;
  int32_t eachcutlim;  // per-call cap
  int32_t aggcutlim;
  int flowmode;
};

// The round over a table of nsep separators.
int cut_separate_with(const cutroundargs &a, uint32_t flags, const cutseparator *table, int nsep, int32_t *rowbudget,
                      int64_t *nzbudget, int32_t *calls);
