// Set variables (kind 12): the record, its operations, the linearisation
// into one binary column per universe element, and the entries
// VNTEaddsetvar, VNTEchgsetvar and VNTEgetsetvarvalues.
#include "genc/genc_setvar.h"

#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "genc/genc_linearize.h"
#include "genc/genc_setentry.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

void op_free(void **data, detclock *) {
  if (!data) return;
  // The arrays lie in the record's own block, so this one call releases them together with it.
  mem_free_raw(*data);
  *data = nullptr;
}

// Copies by rebuilding from the universe and the required values, so the copy starts with element
// columns 0 and results -1 whatever the source holds.
int op_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  const setvarrec *s = static_cast<const setvarrec *>(data);
  *out = genc_setvar_build(env, s->n, s->values, s->m, s->required);
  return *out ? 0 : VNTERR_NO_MEMORY;
}

// One binary column per element; the first element equal to a required
// value gets lower bound 1; a required value no element has makes the
// problem infeasible through one empty row 0 = 1.
int op_linearize(vntenv *env, vntlp *lp, void *data) {
  setvarrec *r = static_cast<setvarrec *>(data);
  // The column count is read before the columns are added, because it is then the index of the
  // first new column.
  const int32_t n = r->n, base = prob_num_cols(lp);
  std::vector<char> types(size_t(n), 'B');
  std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1.0);
  bool missing = false;
  for (int32_t i = 0; i < r->m; ++i) {
    // With universe {2, 5, 5} and required {5, 9}, 5 finds element 1 and gives lower bounds {0, 1,
    // 0}, while 9 finds nothing and sets missing. A value required twice sets the same bound
    // again.
    const int32_t j = genc_setvar_find(r, r->required[i]);
    if (j < 0)
      missing = true;
    else
      lb[size_t(j)] = 1.0;
  }
  env_charge(env, uint64_t(n) * uint64_t(r->m > 0 ? r->m : 1) + 1);
  if (int st = genc_add_cols(env, lp, n, nullptr, lb.data(), ub.data(), types.data(), nullptr)) return st;
  // Stored once the columns exist, so a failed addition leaves elemcol as it was. With 10 columns
  // before, elements 0, 1 and 2 get columns 10, 11 and 12.
  for (int32_t j = 0; j < n; ++j) r->elemcol[j] = base + j;
  if (!missing) return 0;
  const double rhs = 1.0;
  const char sense = 'E';
  return genc_add_rows(env, lp, 1, 0, &rhs, &sense, nullptr, nullptr, nullptr, nullptr);
}

// The slots for enlist, check and propagation are null: genc_add_record then counts no column
// references for a set variable, and genc_count_violations passes over the kind.
const gconstrops g_setvar_ops = {op_free, nullptr, op_copy, op_linearize, nullptr, nullptr, nullptr};

}  // namespace

const gconstrops *genc_setvar_ops() { return &g_setvar_ops; }

setvarrec *genc_setvar_build(vntenv *env, int32_t n, const double *values, int32_t m, const double *required) {
  if (n < 0 || m < 0) return nullptr;
  uint64_t size = 0;
  // Lists the blocks in the order in which the offsets below lay them out; the two must change
  // together.
  if (!mem_sum_sizes(&size, {{sizeof(setvarrec), 1},
                             {sizeof(double), uint64_t(n)},
                             {sizeof(double), uint64_t(m)},
                             {sizeof(int32_t), uint64_t(n)},
                             {sizeof(int32_t), uint64_t(n)}}))
    return nullptr;
  char *p = static_cast<char *>(mem_alloc(size_t(size)));
  if (!p) return nullptr;
  // The arrays follow the header at 16-byte steps, as the sizes were summed.
  auto step = [](uint64_t b) { return size_t((b + 15) / 16 * 16); };
  setvarrec *r = reinterpret_cast<setvarrec *>(p);
  // With 64-bit pointers the header takes 48 bytes. For n = 3 and m = 1 the arrays then start at
  // 48, 80, 96 and 112: 24 bytes of values take 32, 8 of required take 16, 12 of elemcol take 16.
  size_t off = step(sizeof(setvarrec));
  r->values = reinterpret_cast<double *>(p + off);
  off += step(sizeof(double) * uint64_t(n));
  r->required = reinterpret_cast<double *>(p + off);
  off += step(sizeof(double) * uint64_t(m));
  r->elemcol = reinterpret_cast<int32_t *>(p + off);
  off += step(sizeof(int32_t) * uint64_t(n));
  r->result = reinterpret_cast<int32_t *>(p + off);
  r->n = n;
  r->m = m;
  for (int32_t j = 0; j < n; ++j) {
    r->values[j] = values[j];
    r->elemcol[j] = 0;
    r->result[j] = -1;
  }
  for (int32_t i = 0; i < m; ++i) r->required[i] = required[i];
  env_charge(env, 3 * uint64_t(n) + uint64_t(m) + 1);
  return r;
}

// Scans from the front, so a repeated value yields its lowest index.
int32_t genc_setvar_find(const setvarrec *b, double v) {
  for (int32_t k = 0; k < b->n; ++k)
    if (b->values[k] == v) return k;
  return -1;
}

int genc_setvar_lookup(vntenv *env, vntlp *lp, int32_t index, setvarrec **out) {
  gconstr *gc = nullptr;
  if (genc_get_record(env, lp, VNT_CON_SETVAR, index, &gc)) return VNTERR_INDEX_RANGE;
  *out = static_cast<setvarrec *>(gc->data);
  return 0;
}

int genc_setvar_add(vntenv *env, vntlp *lp, int32_t n, const double *values, int32_t m, const double *required,
                    const char *name) {
  setvarrec *r = genc_setvar_build(env, n, values, m, required);
  if (!r) return VNTERR_NO_MEMORY;
  const int st = genc_add(env, lp, r, VNT_CON_SETVAR, name);
  // On failure genc_add has released its own wrapper but not the data, so the record still belongs
  // to this function; on success the table owns it.
  if (st) mem_free_raw(r);
  return st;
}

namespace {

// Counts below 0 give 1003, a missing array of a positive count 1004.
// The values of a set variable are finite numbers whatever the data check
// says (message 1225 or 1233 with the position).
int check_lists(vntenv *env, int32_t n, const double *a, int32_t m, const double *b) {
  if (n < 0 || m < 0) return VNTERR_BAD_ARGUMENT;
  // A null array is accepted when its count is 0. These tests stand before the value checks, which
  // are handed the arrays.
  if ((n > 0 && !a) || (m > 0 && !b)) return VNTERR_NULL_POINTER;
  if (int st = prob_check_doubles(env, n, a)) return st;
  return prob_check_doubles(env, m, b);
}

}  // namespace

extern "C" {

int VNTEaddsetvar(VNTCENVptr env, VNTLPptr lp, int n, const double *values, int m, const double *required,
                  const char *name_str) {
  return genc_set_entry(env, lp, name_str, [&](vntenv *e, const char *name) {
    if (int st = check_lists(e, n, values, m, required)) return st;
    return genc_setvar_add(e, lp, n, values, m, required, name);
  });
}

int VNTEchgsetvar(VNTCENVptr env, VNTLPptr lp, int index, int n, const double *values, int m, const double *required) {
  return genc_set_entry(env, lp, nullptr, [&](vntenv *e, const char *) {
    if (int st = check_lists(e, n, values, m, required)) return st;
    gconstr *gc = nullptr;
    if (genc_get_record(e, lp, VNT_CON_SETVAR, index, &gc)) return VNTERR_INDEX_RANGE;
    // The replacement is built in full before the old record is released, so running out of memory
    // leaves the set variable as it was. The gconstr stays in its slot, which keeps the variable's
    // index and name.
    setvarrec *r = genc_setvar_build(e, n, values, m, required);
    if (!r) return VNTERR_NO_MEMORY;
    mem_free_raw(gc->data);
    gc->data = r;
    prob_pool_stale(e, lp, 1);
    return 0;
  });
}

int VNTEgetsetvarvalues(VNTCENVptr env, VNTCLPptr lp, int index, int n, const int *values, int *results) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_prob(lp)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  if (n < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (n > 0 && (!values || !results)) return f.ret(VNTERR_NULL_POINTER);
  setvarrec *r = nullptr;
  if (genc_setvar_lookup(e, const_cast<vntlp *>(lp), index, &r)) return f.ret(VNTERR_INDEX_RANGE);
  uint64_t work = 1;
  for (int i = 0; i < n; ++i) {
    // An int converts to double exactly, so 3 matches a universe value 3.0 and not 3.5. The work
    // counts the comparisons made: j + 1 for a hit at j, n for a miss.
    const int32_t j = genc_setvar_find(r, double(values[i]));
    work += uint64_t(j < 0 ? r->n : j + 1);
    results[i] = j < 0 ? 0 : r->result[j];
  }
  env_charge(e, work);
  return 0;
}

}  // extern "C"
