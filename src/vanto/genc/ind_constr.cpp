// Indicator constraints: the record and its operations, the add and read
// entries, the check at a point and the rows implied at a point.
#include "genc/ind_constr.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "genc/genc_internal.h"
#include "genc/ind_set.h"
#include "mip/mip_searchctx.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "quality/quality_constr.h"
#include "vanto/vanto.h"

namespace {

// The arrays of the two nodes go first, since the nodes are part of the record and vanish with it.
// A null record is accepted, which lets error paths call this without a test.
void rec_free(indconstr **rp) {
  indconstr *r = *rp;
  if (!r) return;
  genc_intlist_free(&r->indcol);
  genc_lincon_free(&r->lin);
  mem_free(rp);
}

// An empty record with room for n terms; null on memory.
indconstr *rec_new(int32_t n) {
  // Zeroed memory matters for the failure path: if the first init fails, rec_free still visits the
  // second node and must find null pointers there, not garbage.
  indconstr *r = static_cast<indconstr *>(mem_calloc(1, sizeof(indconstr)));
  if (!r) return nullptr;
  if (genc_intlist_init(&r->indcol, 1) || genc_lincon_init(&r->lin, n)) {
    rec_free(&r);
    return nullptr;
  }
  return r;
}

// Takes the address of the table's data pointer and clears it, so that the slot does not keep
// pointing at a freed record.
void op_free(void **data, detclock *) {
  if (!data) return;
  indconstr *r = static_cast<indconstr *>(*data);
  rec_free(&r);
  *data = nullptr;
}

// Links the record's own nodes into the constraint's lists, at the front. The nodes are not
// copied, so the record must stay at its address for as long as the constraint is in the table.
int op_enlist(gconstr *gc, void *data, detclock *) {
  indconstr *r = static_cast<indconstr *>(data);
  // The mark makes references through the indicator column count in markcount as well; the columns
  // of the linear part below count in refcount alone.
  r->indcol.mark = 1;
  r->indcol.next = gc->collists;
  gc->collists = &r->indcol;
  r->lin.mark = 0;
  r->lin.next = gc->conlists;
  gc->conlists = &r->lin;
  return 0;
}

// Makes a deep copy that is not yet in any list; linking it is left to op_enlist. On failure the
// partial copy is freed and *out stays null.
int op_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  const indconstr *s = static_cast<const indconstr *>(data);
  *out = nullptr;
  indconstr *r = rec_new(s->lin.count + 1);
  if (!r) return VNTERR_NO_MEMORY;
  detclock *clock = env_clock(env);
  if (genc_intlist_set(&r->indcol, s->indcol.count, s->indcol.ind) || genc_lincon_copy(&r->lin, &s->lin, clock)) {
    rec_free(&r);
    return VNTERR_NO_MEMORY;
  }
  // The flags hold the type and the complemented bit and lie outside both nodes, so the node
  // copies above do not bring them along.
  r->flags = s->flags;
  *out = r;
  return 0;
}

int op_check(vntenv *env, const void *data, const double *x) { return ind_check(env, data, x); }

// The empty slots are linearize, propagation and text. Propagation can still run for this kind
// when the caller of genc_build_propagation supplies a function for it.
const gconstrops g_ind_ops = {op_free, op_enlist, op_copy, nullptr, nullptr, op_check, nullptr};

gconstrtable *table_of(const vntlp *lp) { return lp->lpdata->gconstrs; }

}  // namespace

const gconstrops *ind_ops() { return &g_ind_ops; }

// Accepts a null problem and one without data, both of which count as having no indicator
// constraints.
int32_t ind_search_count(const vntlp *lp) { return lp && lp->lpdata ? ind_count(lp) : 0; }
int64_t ind_search_violated(vntenv *env, const vntlp *lp, const double *x) {
  if (ind_search_count(lp) == 0) return 0;
  // A reduced problem holds its constraints in its internal set only.
  if (table_of(lp)) return ind_count_violated(env, lp, x);
  return ind_count_violated_set(env, lp, lp->lpdata->indicators, x);
}

int32_t ind_count(const vntlp *lp) {
  // An existing table decides the count even when it is 0; the internal set is asked only when
  // there is no table. ind_view_of makes the same choice, which keeps indices and counts in step.
  if (const gconstrtable *t = table_of(lp)) return t->entries[VNT_CON_INDICATOR].count;
  const indicatorset *s = lp->lpdata->indicators;
  return s ? s->count : 0;
}

// Fills a common view for both stores. Nothing is copied: ind and val point into the record or the
// set, so a view must not be used after the constraint is changed or deleted. False means no such
// constraint.
bool ind_view_of(const vntlp *lp, int32_t i, ind_view *v) {
  // The internal set stores one linear column per constraint and no coefficient, so the
  // coefficient is 1. It has to be static because the view keeps its address after the return.
  static const double one = 1.0;
  if (table_of(lp)) {
    const indconstr *r = ind_record(lp, i);
    if (!r) return false;
    *v = {ind_column(r), ind_complemented(r), ind_type(r), r->lin.sense,
          r->lin.rhs,    r->lin.count,        r->lin.ind,  r->lin.val};
    return true;
  }
  const indicatorset *s = lp->lpdata->indicators;
  if (!s || i < 0 || i >= s->count) return false;
  *v = {s->indcol[i] >= 0 ? s->indcol[i] : -1,
        s->state[i] < 1,
        VNT_INDICATOR_IF,
        s->sense[i],
        s->rhs[i],
        1,
        &s->lincol[i],
        &one};
  return true;
}

// Null for a bad index and also for a problem that holds its constraints in the internal set,
// which has no records. Callers that must serve both stores go through ind_view_of.
const indconstr *ind_record(const vntlp *lp, int32_t i) {
  const gconstrtable *t = table_of(lp);
  if (!t || i < 0 || i >= t->entries[VNT_CON_INDICATOR].count) return nullptr;
  return static_cast<const indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data);
}

// Builds a record and hands it to the table. An indcol of -1 is accepted here and makes a
// constraint without an indicator column, although the API entries refuse it. name is expected in
// the internal encoding.
int ind_add_one(vntenv *env, vntlp *lp, int indcol, int complemented, int nzcnt, double rhs, int sense,
                const int *linind, const double *linval, int type, const char *name) {
  // A failed addition still leaves the problem invalidated.
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, lp)) return st;
  if (nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (nzcnt > 0 && (!linind || !linval)) return VNTERR_NULL_POINTER;
  // The writers know three types.
  if (type < VNT_INDICATOR_IF || type > VNT_INDICATOR_IFANDONLYIF) return VNTERR_BAD_ARGUMENT;
  const int32_t ncols = prob_num_cols(lp);
  // Column indices are checked whatever the data check says; the data check
  // adds values and repeated indices.
  const bool full = prob_datacheck_on(env);
  if (nzcnt > 0) {
    if (full)
      if (int st = prob_check_doubles(env, nzcnt, linval)) return st;
    if (int st = (full ? prob_check_index_list : prob_check_index_range)(env, 'c', ncols, nzcnt, linind)) return st;
  }
  // Only -1 skips the range check; any other negative index is passed to it and fails there.
  if (indcol != -1) {
    const int32_t one[1] = {indcol};
    if (int st = prob_check_index_range(env, 'c', ncols, 1, one)) return st;
  }
  // The extra place keeps the capacity above zero for a constraint without terms.
  indconstr *r = rec_new(nzcnt + 1);
  if (!r) return VNTERR_NO_MEMORY;
  // The type sits from bit 2 upwards, above the complemented flag: type 3 contributes 12. op_copy
  // carries this byte over as a whole.
  r->flags = uint8_t(((type & 0xf) << 2) | (complemented ? IND_COMPLEMENTED : 0));
  r->lin.sense = char(sense & 0xff);
  r->lin.rhs = rhs;
  if (indcol >= 0) {
    r->indcol.ind[0] = indcol;
    r->indcol.count = 1;
  }
  int32_t n = 0;
  for (int k = 0; k < nzcnt; ++k) {
    // Zero coefficients are squeezed out, so the stored count can be below nzcnt: the values 2, 0,
    // 3 leave two terms. A row with nothing but zeros becomes a constraint with no terms.
    if (linval[k] == 0.0) continue;  // NaN compares unequal and stays
    r->lin.ind[n] = linind[k];
    r->lin.val[n++] = linval[k];
  }
  r->lin.count = n;
  int st = genc_add(env, lp, r, VNT_CON_INDICATOR, name);
  env_charge(env, uint64_t(nzcnt) + 1);
  // On failure genc_add leaves the record with its caller, so it is freed here; on success the
  // table owns it and it must not be touched.
  if (st) rec_free(&r);
  return st;
}

// Serves both stores through ind_view_of. The scalar outputs are optional and are written before
// the space is examined, so a call that ends in 1207 still delivers column, sense and right-hand
// side.
int ind_get_data(vntenv *env, vntlp *lp, int *indcol, int *complemented, int *nzcnt, double *rhs, char *sense,
                 int *linind, double *linval, int space, int *surplus, int *type, int which) {
  if (surplus) *surplus = 0;
  if (space < 0) return VNTERR_BAD_ARGUMENT;
  if (int st = prob_complete(env, lp)) return st;
  ind_view r;
  int32_t cnt = 0;
  const int32_t *ind = nullptr;
  const double *val = nullptr;
  // If there is no such constraint the scalars stay unwritten and the count stays 0, so the rest
  // answers as for an empty row. Callers check the index beforehand.
  if (ind_view_of(lp, which, &r)) {
    if (indcol) *indcol = r.col;
    if (type) *type = r.type;
    if (complemented) *complemented = r.comp ? 1 : 0;
    if (sense) *sense = r.sense;
    if (rhs) *rhs = r.rhs;
    cnt = r.cnt;
    ind = r.ind;
    val = r.val;
  }
  int copied = 0, st = 0;
  // A space of 0 is a size query: for 5 terms the surplus is -5 with status 1207, and the arrays
  // may be null. *nzcnt is written only when the row is empty.
  if (space == 0) {
    if (surplus) *surplus = -cnt;
    st = cnt > 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
    if (!st && nzcnt) *nzcnt = 0;
  } else {
    if (!nzcnt || !linind || !linval || !surplus) return VNTERR_NULL_POINTER;
    // A short buffer gets the leading terms. With space 2 and 5 terms, 2 are copied, the surplus
    // is -3 and *nzcnt is left alone; with space 8 all 5 are copied and the surplus is 0, not 3.
    copied = space < cnt ? space : cnt;
    for (int k = 0; k < copied; ++k) {
      linind[k] = ind[k];
      linval[k] = val[k];
    }
    *surplus = copied - cnt;
    if (*surplus < 0)
      st = VNTERR_NEGATIVE_SURPLUS;
    else
      *nzcnt = copied;
  }
  env_charge(env, 4 * uint64_t(copied) + 1);
  return st;
}

// The plain slack of the linear part, whatever the indicator column's value, where ind_slack_value
// would give 1e20 for an inactive constraint. It reads table records only and returns 0 if there
// is none.
double ind_slack_at(vntenv *env, const vntlp *lp, int32_t i, const double *x) {
  const indconstr *r = ind_record(lp, i);
  if (!r) return 0.0;
  double s = r->lin.rhs;
  for (int32_t k = 0; k < r->lin.count; ++k) s -= r->lin.val[k] * x[r->lin.ind[k]];
  env_charge(env, 3 * uint64_t(r->lin.count) + 1);
  return s;
}

// Works on table records only: a problem without a table answers with the index-range status. No
// terms to add is a success that leaves the problem valid.
int ind_append_terms(vntenv *env, vntlp *lp, int32_t i, int32_t n, const int32_t *ind, const double *val) {
  gconstrtable *t = table_of(lp);
  if (i < 0 || !t || i >= t->entries[VNT_CON_INDICATOR].count) return VNTERR_INDEX_RANGE;
  if (n <= 0) return 0;
  if (int st = prob_check_index_range(env, 'c', prob_num_cols(lp), n, ind)) return st;
  indconstr *r = static_cast<indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data);
  // The new terms count as references of the constraint.
  gclincon added;
  if (genc_lincon_init(&added, n)) return VNTERR_NO_MEMORY;
  // This temporary node exists for the reference count alone, which goes by column, so its
  // coefficients are not filled. The real append below takes them from val.
  for (int32_t k = 0; k < n; ++k) added.ind[k] = ind[k];
  added.count = n;
  int st = genc_count_node_refs(t, &added, 1);
  if (!st) st = genc_lincon_append(&r->lin, n, ind, val, env_clock(env));
  // If the append fails, the references counted for the new terms have to be taken back, or these
  // columns would seem to be used by a constraint that never received them.
  if (st) genc_count_node_refs(t, &added, -1);
  genc_lincon_free(&added);
  if (!st) prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  return st;
}

// A result of -1 has two meanings: no such constraint, or a constraint without an indicator
// column.
int32_t ind_get_column(const gconstrtable *t, int32_t i) {
  if (!t || i < 0 || i >= t->entries[VNT_CON_INDICATOR].count) return -1;
  return ind_column(static_cast<const indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data));
}

int ind_get_sense(const gconstrtable *t, int32_t i) {
  if (!t || i < 0 || i >= t->entries[VNT_CON_INDICATOR].count) return -1;
  return static_cast<const indconstr *>(t->entries[VNT_CON_INDICATOR].records[i]->data)->lin.sense;
}

// Returns 1 if the constraint is met at x and 0 if it is violated. Without an environment the
// tolerances are 1e-5 for the indicator and 1e-6 for the row.
int ind_check(vntenv *env, const void *data, const double *x) {
  const indconstr *r = static_cast<const indconstr *>(data);
  const double epint = env ? param_get_dblval(env, VNT_PARAM_EPINT) : 1e-5;
  const double eprhs = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const int32_t z = ind_column(r);
  const double v = z >= 0 ? x[z] : 0.0;
  // A value that is neither near 0 nor near 1 violates the constraint whatever the row does. After
  // this test comparing with 0.5 is enough to tell the two sides apart.
  if (std::fabs(v) > epint && std::fabs(1.0 - v) > epint) return 0;
  const double a = genc_linexpr_value(&r->lin, x, env_clock(env));
  const double rr = r->lin.rhs;
  bool holds;
  if (r->lin.sense == 'G')
    holds = a >= rr - eprhs;
  else if (r->lin.sense == 'L')
    holds = a <= rr + eprhs;
  else
    holds = a >= rr - eprhs && a <= rr + eprhs;
  // f is near 1 when the constraint is active: a complemented indicator at 0 gives f = 1.
  const double f = ind_complemented(r) ? 1.0 - v : v;
  const int type = ind_type(r);
  // The forward direction: active demands that the row holds. For the plain IF type that is the
  // whole test, and an inactive constraint passes with any activity.
  if (type != VNT_INDICATOR_ONLYIF) {
    if (f > 0.5 && !holds) return 0;
    if (type == VNT_INDICATOR_IF) return 1;
  }
  // The reverse direction, reached by ONLYIF and the two-way type: a row that holds while the
  // indicator is inactive is a violation. With row activity 3 <= 5 and f = 0 the result is 0.
  return holds && f < 0.5 ? 0 : 1;
}

// Counts over table records only, and a problem without a table gives 0; ind_search_violated
// covers the internal set.
int64_t ind_count_violated(vntenv *env, const vntlp *lp, const double *x) {
  const gconstrtable *t = table_of(lp);
  if (!t) return 0;
  const gcentry &e = t->entries[VNT_CON_INDICATOR];
  int64_t n = 0;
  for (int32_t i = 0; i < e.count; ++i)
    if (!ind_check(env, e.records[i]->data, x)) ++n;
  return n;
}

// Appends to lp the rows that the constraints of t imply once each indicator is rounded at x. No
// integrality test is made: f = 0.6 counts as active. The first failed addition ends the loop, and
// rows added before it stay.
int ind_rows_at_point(vntenv *env, const gconstrtable *t, vntlp *lp, const double *x) {
  if (!t) return 0;
  const double tol = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const gcentry &e = t->entries[VNT_CON_INDICATOR];
  int st = 0;
  int32_t i = 0;
  for (; i < e.count && !st; ++i) {
    const indconstr *r = static_cast<const indconstr *>(e.records[i]->data);
    const int32_t z = ind_column(r);
    const double v = z >= 0 ? x[z] : 0.0;
    const double f = ind_complemented(r) ? 1.0 - v : v;
    const int type = ind_type(r);
    char sense = r->lin.sense;
    // Sense and right-hand side are local copies because the negated case changes them; the record
    // in the table must stay as it is.
    double rhs = r->lin.rhs;
    bool add = false;
    // Bit 0 of the type stands for the forward direction, bit 1 for the reverse one, and the
    // two-way type has both. Active adds the row itself; inactive adds its negation, pushed off by
    // the tolerance.
    if ((type & 1) && f > 0.5) {
      add = true;
    } else if ((type & 2) && f <= 0.5) {
      add = true;
      // Negating 'L' with rhs 5 and a tolerance of 1e-6 gives 'G' with 5.000001. An equation has
      // two ways to fail, so the side on which x lies is taken; activity equal to rhs goes to the
      // upper side.
      bool below;
      if (sense == 'G')
        below = true;
      else if (sense == 'L')
        below = false;
      else
        below = genc_linexpr_value(&r->lin, x, env_clock(env)) < rhs;
      sense = below ? 'L' : 'G';
      rhs = below ? rhs - tol : rhs + tol;
    }
    if (!add) continue;
    const int64_t beg[1] = {0};
    st = prob_addrows(env, lp, 0, 1, r->lin.count, &rhs, &sense, beg, r->lin.ind, r->lin.val, nullptr, nullptr);
  }
  env_charge(env, 3 * uint64_t(i) + 1);
  return st;
}

// ---- API ---------------------------------------------------------------------------

namespace {

// Prints the message of code filled with the entry number pos (and the
// largest double for 1233); the negated code says it was reported.
int entry_fault(vntenv *env, int code, long long pos) {
  const char *t = err_text(env, code);
  if (!t) return code;
  char fmt[1024];
  std::snprintf(fmt, sizeof fmt, "%s", t);
  if (code == VNTERR_DBL_MAX)
    msg_print(env->errch, fmt, pos, DBL_MAX);
  else
    msg_print(env->errch, fmt, pos);
  return -code;
}

}  // namespace

// Tells whether column z can serve as a binary: 0 if so, else the bad-type status, negated once it
// has been printed. It indexes the bounds with z directly, so the caller must have checked the
// range.
int ind_column_fault(vntenv *env, const vntlp *lp, int32_t z) {
  const lpdata *d = lp->lpdata;
  const char t = d->ctype && z < d->ncols ? d->ctype[z] : 'C';
  const double l = d->lb[z], u = d->ub[z];
  const char *what = nullptr;
  // Integer columns pass with bounds inside [0, 1]. A continuous column passes only when fixed at
  // 0 or 1: bounds 1 and 1 are accepted, 0 and 1 are not. A problem without a type array has
  // continuous columns.
  if (t == 'I' && (l < 0 || u > 1))
    what = "general integer beyond [0, 1]";
  else if (t == 'S' || t == 'N')
    what = "semi-continuous";
  else if (t == 'C' && !(l == u && (l == 0 || l == 1)))
    what = "continuous";
  if (!what) return 0;
  if (!env) return -VNTERR_BAD_CTYPE;
  // One line: the code's message with the column's index, then its name and
  // type.
  const char *text = err_text(env, VNTERR_BAD_CTYPE);
  if (!text) return VNTERR_BAD_CTYPE;
  char fmt[1024], head[1100];
  std::snprintf(fmt, sizeof fmt, "%s", text);
  size_t n = std::strlen(fmt);
  while (n > 0 && (fmt[n - 1] == '\n' || fmt[n - 1] == '.')) fmt[--n] = '\0';
  std::snprintf(head, sizeof head, fmt, static_cast<long long>(z));
  msg_print(env->errch, "%s: indicator column '%.255s' is %s; an indicator's column must be binary.\n", head,
            util_colname(env, d->colname, d->ncols, z), what);
  return -VNTERR_BAD_CTYPE;
}

// Applies ind_column_fault to the constraints in the table and stops at the first fault.
// Constraints without a column are passed over, and so are those of a problem that has only the
// internal set.
int ind_columns_fault(vntenv *env, const vntlp *lp) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  if (!t) return 0;
  const gcentry &e = t->entries[VNT_CON_INDICATOR];
  for (int32_t i = 0; i < e.count; ++i) {
    const int32_t z = ind_column(static_cast<const indconstr *>(e.records[i]->data));
    if (z >= 0 && z < lp->lpdata->ncols)
      if (int st = ind_column_fault(env, lp, z)) return st;
  }
  env_charge(env, uint64_t(e.count) + 1);
  return 0;
}

namespace {

// The checks of the add entries that hold whatever the data check says:
// the sense is 'L', 'G' or 'E' (1215), the complemented flag 0 or 1
// (1003), the right-hand side and the values finite numbers (1225 NaN,
// 1233 infinite; the rhs counts as entry 0), the indicator column in range
// (1201), and one that can serve as a binary (ind_column_fault: 3021).
int entry_checks(vntenv *env, vntlp *lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
                 const double *linval) {
  if (sense != 'L' && sense != 'G' && sense != 'E') return entry_fault(env, VNTERR_BAD_SENSE, 0);
  if (complemented != 0 && complemented != 1) return VNTERR_BAD_ARGUMENT;
  if (std::isnan(rhs)) return entry_fault(env, VNTERR_NAN, 0);
  // Written as a negated comparison with DBL_MAX so that it catches both infinities; NaN has been
  // answered above with its own code. A large finite value such as 1e20 passes.
  if (!(std::fabs(rhs) <= DBL_MAX)) return entry_fault(env, VNTERR_DBL_MAX, 0);
  if (nzcnt > 0 && linval)
    for (int k = 0; k < nzcnt; ++k) {
      if (std::isnan(linval[k])) return entry_fault(env, VNTERR_NAN, k);
      if (!(std::fabs(linval[k]) <= DBL_MAX)) return entry_fault(env, VNTERR_DBL_MAX, k);
    }
  // The indicator column is a column of the problem: a constraint without
  // one could not be written to a file and read back.
  if (indvar < 0 || indvar >= prob_num_cols(lp)) return entry_fault(env, VNTERR_COL_INDEX_RANGE, indvar);
  // The range check above and this completion both have to precede ind_column_fault, which reads
  // the type and bounds of the column without further tests.
  if (int st = prob_complete(env, lp)) return st;
  if (int st = ind_column_fault(env, lp, indvar)) return st;
  env_charge(env, uint64_t(nzcnt > 0 ? nzcnt : 0) + 1);
  return 0;
}

// Common path of the two add entries. Term indices and the type are not examined here but in
// ind_add_one, which also checks the handles again.
int add_entry(VNTCENVptr env, VNTLPptr lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
              const int *linind, const double *linval, int type, const char *name, bool invalidate_first) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  int st = env_check_handles_unfixed(env, lp);
  if (st) return f.ret(st);
  // With this flag the problem is invalidated even if the checks below reject the constraint.
  // Without it a rejected call leaves the problem as it was, and ind_add_one does the
  // invalidation.
  if (invalidate_first) prob_invalidate(e, lp, CHANGE_SPECIAL_CONSTRS);
  return f.run([&] {
    if (nzcnt > 0 && !linval) return VNTERR_NULL_POINTER;
    if (int s1 = entry_checks(e, lp, indvar, complemented, nzcnt, rhs, sense, linval)) return s1;
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (name)
      if (int s2 = util_to_utf8(e, name, &utf, &tofree)) return s2;
    int s3 = ind_add_one(e, lp, indvar, complemented, nzcnt, rhs, sense, linind, linval, type, utf);
    mem_free(&tofree);
    return s3;
  });
}

}  // namespace

extern "C" {

int VNTaddindconstr(VNTCENVptr env, VNTLPptr lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
                    const int *linind, const double *linval, const char *indname_str) {
  return add_entry(env, lp, indvar, complemented, nzcnt, rhs, sense, linind, linval, VNT_INDICATOR_IF, indname_str,
                   true);
}

// Takes the constraint type from the caller; a value outside the three known types is refused in
// ind_add_one.
int VNTEaddindconstr(VNTCENVptr env, VNTLPptr lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
                     const int *linind, const double *linval, int type, const char *indname_str) {
  return add_entry(env, lp, indvar, complemented, nzcnt, rhs, sense, linind, linval, type, indname_str, false);
}

int VNTEgetindicator(VNTCENVptr env, VNTCLPptr lp, int *indvar_p, int *complemented_p, int *nzcnt_p, double *rhs_p,
                     char *sense_p, int *linind, double *linval, int space, int *surplus_p, int *type_p, int which) {
  api_frame f(env);
  if (surplus_p) *surplus_p = 0;
  vntlp *q = const_cast<vntlp *>(lp);
  // The redirect may exchange q for another problem, so the count and the data below must be read
  // from q and not from lp.
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (space < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (int st = util_index_fault(const_cast<vntenv *>(env), "VNTEgetindicator", which, ind_count(q))) return f.ret(st);
  return f.run([&] {
    int st = ind_get_data(const_cast<vntenv *>(env), q, indvar_p, complemented_p, nzcnt_p, rhs_p, sense_p, linind,
                          linval, space, surplus_p, type_p, which);
    return st == VNTERR_NEGATIVE_SURPLUS ? -VNTERR_NEGATIVE_SURPLUS : st;  // too little space is an answer, not printed
  });
}

}  // extern "C"

// Repacks a view for the quality measures. ind and val are borrowed from the constraint's store,
// so the result holds only until the constraints change; on false *v is untouched.
bool ind_quality_view(const vntlp *lp, int32_t i, qconstrview *v) {
  ind_view r;
  if (!ind_view_of(lp, i, &r)) return false;
  v->rhs = r.rhs;
  v->sense = r.sense;
  v->cnt = r.cnt;
  v->ind = r.ind;
  v->val = r.val;
  v->col = r.col;
  v->comp = r.comp;
  v->type = r.type;
  return true;
}
