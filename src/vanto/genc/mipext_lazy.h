// User cuts and lazy constraints in the MIP search, and the rows that cut
// and lazy-constraint callbacks add.
//
// At the start of a search the problem's two sets are copied into two
// pools of the solver state (user cuts, lazy constraints), crushed into the
// columns of the problem the search solves. User cuts are separated by the
// search's cut rounds; lazy constraints stay out of the node LP until an LP
// point (fractional ones too: the root's cut rounds and the node cut passes
// test them) or an unbounded direction violates them, and once in the node
// LP they stay there for the rest of the search, as rows of the model. The
// enforcement at integral node LPs also calls the user's lazy-constraint or
// cut callback (wherefrom 115 and 116). Installed into the search
// (mip/mip_lazy.h) once while the library loads.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct mipcbdata;
struct cutpool;
struct cutpoolpart;
struct usercutset;

// Cut types of the pools and of callback rows.
constexpr int MIPEXT_CUTTYPE_LAZY = 15;
constexpr int MIPEXT_CUTTYPE_LOCAL = 18;

// The cut type of user cuts by USER_CUT_TYPE (0: 14, 1: 21, 2: 22).
int mipext_usercut_type(const vntenv *env);

// The problems from `from` down to `to` along their presolve records
// ({to} when they are the same); empty when the records do not lead there.
std::vector<vntlp *> mipext_presolve_chain(vntlp *from, vntlp *to);

// Row (len, ind, val) over the columns of chain.front() crushed into the
// columns of chain.back(); the columns presolve removed fold into *offset.
// 0, 1121 (a column removed by a dual argument), 1001, or a negated status
// already printed.
int mipext_crush_row(vntenv *env, const std::vector<vntlp *> &chain, int32_t len, const int32_t *ind, const double *val,
                     std::vector<int32_t> &oind, std::vector<double> &oval, double *offset);

// Moves the rows of set (over chain.front()'s columns) into part with the
// given type: empty rows that hold trivially are skipped, the others are
// crushed and stored with rhs - offset. *notcrushed counts the rows whose
// crush gave 1121. 0 or a status.
int mipext_cutset_to_pool(vntenv *env, const std::vector<vntlp *> &chain, cutpoolpart *part, int type,
                          const usercutset *set, int64_t *notcrushed);

// The pools of lp's solver state made anew and filled from the solve's
// user problem (or lp itself). 0 or a status; a lazy row that cannot be
// crushed gives 1121, reported.
int mipext_load_user_cuts_and_lazy(vntenv *env, vntlp *lp);

// The lazy test of a point: a lazy constraint is part of the model, so it
// is measured in the terms the user gave it in (not as the pool stores it,
// scaled to a largest coefficient of 1) against the feasibility tolerance
// EPRHS. Every check of a candidate against lazy rows goes through one of
// these two.
//
// True when no lazy constraint of the pool is violated at x (true without a
// pool).
bool mipext_lazy_pool_satisfied(vntenv *env, cutpoolpart *lazy, const double *x);
// The first row of set violated at x (over the set's columns), -1 when
// none; *excess (may be null) its violation.
int64_t mipext_lazy_set_violated(vntenv *env, const usercutset *set, const double *x, double *excess);

// One row given by a callback (over the answer space of cb) into the
// thread's part of pool (when given) or into the part local (when given),
// 'G' stored as 'L' negated. 1215 and 1201 are printed and come back
// negated; 1006 without a usable answer space; 1121 when the row cannot be
// crushed.
int mipext_add_callback_cut(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind,
                            const double *val, double rhs, int type, cutpool *pool, int32_t thread, cutpoolpart *local);

// The row of a callback (over the answer space of cb) as it is stored:
// crushed into the search's columns, 'G' turned into 'L' negated. The same
// statuses as mipext_add_callback_cut.
int mipext_callback_row(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind, const double *val,
                        double rhs, std::vector<int32_t> &ci, std::vector<double> &cv, char *sense_out,
                        double *rhs_out);

// Installs the hooks of mip/mip_lazy.h (once; also done while the library
// loads).
void mipext_install_lazy_hooks();
