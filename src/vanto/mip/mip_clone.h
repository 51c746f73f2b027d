// Worker clones: what each worker thread of a parallel search (and each
// auxiliary root thread) owns besides its environment and its copy of the
// solver state: a copy of the working problem with its own MIP link, a MIP
// data holder with its own search context and node-packing layout, and,
// for the first threads, a clone log "clone%d.log". Also the LP copy
// "solclone" that a parallel strong-branching task solves on.
//
// Everything here runs on the thread that sets up the parallel phase,
// before its threads start; nothing takes a lock.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipdata;
struct mipsearchctx;
struct nodepacklayout;
struct nodelinkrec;
struct detclock;

// Gives lp a new MIP link modelled on src (lp's column count, marker -1,
// no solver state, src's shared column-type pointer); an existing link of
// lp is replaced. Nothing for a null src. 0, 1009 for an invalid problem,
// 1001 on memory.
int mip_lplink_create(vntlp *lp, const nodelinkrec *src);

// The clone log of worker thread `index`, opened on the worker environment
// when the parent's CLONELOG asks for one (1 always, 0 when the parent has
// a log file, -1 never): "clone<index>.log" in the process's current
// directory, opened for appending. The header line is written unless lp
// belongs to a search whose run number is above 0 (a second run after a
// restart appends without one). Returns 1 when a log was attached, 0 when
// none was asked for or the file could not be opened (not an error).
int mip_clone_log_open(vntenv *parent, vntenv *wenv, const vntlp *lp, int index);

// A copy of the search context for a worker: every setting of src, the
// per-node part fresh, buffers of src's sizes (candidate values copied),
// the bound-change lists copied. 0 or 1001 (nothing made).
int mip_searchctx_clone(const mipsearchctx *src, mipsearchctx **out, detclock *clock);

// Replaces the layout of the worker holder m by a copy of src (counts,
// widths, index maps) with a new, empty scratch list. 0 or 1001 (m keeps
// no layout then). A null src leaves m without a layout.
int mip_packlayout_clone(const nodepacklayout *src, mipdata *m, detclock *clock);

// Frees a worker holder made by mip_worker_clone_create (search context
// with its cache, layout, holder) and nulls the pointer; nothing for null.
// ncolsext: the column count including range columns.
void mip_worker_mipdata_free(mipdata **m, int32_t ncolsext, detclock *clock);

// The worker clone of thread `index`: the clone log (only with openlog),
// a copy of the working problem lp made in wenv (VNTcloneprob), a new MIP
// link when lp has one, lp's problem type and the reference to the problem
// it stands for, and a worker holder whose search context and layout are
// copies of those of src (the MIP data the search runs on; lp's own when
// null). Returns 0, the problem copy's status negated (already reported),
// 1001, or the status of a holder part; on failure nothing is left and both
// outs are null.
int mip_worker_clone_create(vntenv *parent, vntlp *lp, const mipdata *src, vntenv *wenv, vntlp **clone, mipdata **wmip,
                            int index, int openlog);

// The LP copy "solclone" of lp made in env: the stored data with its
// scaling, the quadratic parts and the start (basis with its norms) of lp.
// The copy is only made, not solved. 0, 1009 for an invalid lp, 1001, or
// the copy's failure; *out is null on failure.
int mip_solclone_copy(vntenv *env, vntlp *lp, vntlp **out);
// Solves a solclone with the dual simplex (FASTMIP 0 for the call):
// VNTdualopt's status.
int mip_solclone_solve(vntenv *env, vntlp *clone);
