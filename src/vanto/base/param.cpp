// Parameter registry: the catalogue of every parameter (number, name, type,
// default, limits, hidden flag, value location), typed access by number with
// range checks, the incompatible-settings rule and the side effects.
#include "base/param.h"

#include <unicode/ucnv.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param_rows.h"
#include "vanto/vanto.h"

// ---- the static rows, generated from the table ----

const paramrow param_rows[] = {
#define PARAM_INT(n, b, id, v, d, lo, hi) \
  {n, VNT_PARAMTYPE_INT, PB_##b, offsetof(b##params, id), v, "VNT_PARAM_" #id, d, lo, hi, 0, 0, 0, nullptr},
#define PARAM_LONG(n, b, id, v, d, lo, hi) \
  {n, VNT_PARAMTYPE_LONG, PB_##b, offsetof(b##params, id), v, "VNT_PARAM_" #id, d, lo, hi, 0, 0, 0, nullptr},
#define PARAM_DBL(n, b, id, v, d, lo, hi) \
  {n, VNT_PARAMTYPE_DOUBLE, PB_##b, offsetof(b##params, id), v, "VNT_PARAM_" #id, 0, 0, 0, d, lo, hi, nullptr},
#define PARAM_STR(n, b, id, v, d) \
  {n, VNT_PARAMTYPE_STRING, PB_##b, offsetof(b##params, id), v, "VNT_PARAM_" #id, 0, 0, 0, 0, 0, 0, d},
#define V PARAM_VIS
#define C PARAM_HIDDEN_CONST
#define H PARAM_HIDDEN
#include "base/param_table.def"
#undef V
#undef C
#undef H
#undef PARAM_INT
#undef PARAM_LONG
#undef PARAM_DBL
#undef PARAM_STR
};
const int param_nrows = int(sizeof(param_rows) / sizeof(param_rows[0]));

namespace {

struct range {
  int first, last;
};
// Both ends are inclusive. The sequence of the ranges sets the registry order built in
// build_index, so 5001 to 5005 are listed before 4001 to 4011. A table row numbered outside these
// ranges would get no place in that order and would be refused by param_lookup.
constexpr range k_ranges[] = {{1001, 1137}, {2000, 2145}, {3001, 3037}, {5001, 5005}, {4001, 4011}};
constexpr int k_nranges = int(sizeof(k_ranges) / sizeof(k_ranges[0]));

// Row index of every number 1000..5999 (-1: none).
struct rowindex {
  // Indexed by number minus 1000 and holding positions in param_rows, so parameter 1124 is found
  // at of[124]. The row count has to fit int16_t, with -1 kept free as the "none" mark.
  std::array<int16_t, 5000> of;
  std::array<int16_t, sizeof(param_rows) / sizeof(param_rows[0])> order;  // registry order
  std::array<param_rowinfo, sizeof(param_rows) / sizeof(param_rows[0])> info;
  // Name index: hash buckets over visible rows.
  static constexpr int NB = 401;
  // Each bucket holds the row that heads a chain, and next, indexed by row, leads to the following
  // one; -1 ends the chain. Entries of next for hidden rows are never reached.
  std::array<int16_t, NB> bucket;
  std::array<int16_t, sizeof(param_rows) / sizeof(param_rows[0])> next;
};

// Folds the name into 32 bits by XORing byte i into byte position i % 4. "AB" gives 0x41 ^ 0x4200
// = 0x4241 = 16961, which lands in bucket 16961 % 401 = 119. A byte above 127 is sign-extended and
// so also flips the bits above its own position.
uint32_t param_name_hash(const char *s) {
  uint32_t h = 0;
  for (int i = 0; s[i]; ++i) {
    int32_t b = static_cast<signed char>(s[i]);
    h ^= static_cast<uint32_t>(b) << (8 * (i % 4));
  }
  return h;
}

// Fills the number index first, because the registry order is found by walking the ranges through
// it. The numbers in the table must be unique: a second row with the same number would replace the
// first in ix.of and leave order and info one entry short.
void build_index(rowindex &ix) {
  ix.of.fill(-1);
  for (int i = 0; i < param_nrows; ++i) ix.of[param_rows[i].num - 1000] = int16_t(i);
  int k = 0;
  for (const range &r : k_ranges)
    for (int n = r.first; n <= r.last; ++n)
      if (ix.of[n - 1000] >= 0) {
        const paramrow &p = param_rows[ix.of[n - 1000]];
        ix.order[k] = ix.of[n - 1000];
        // A hidden row keeps its number and type here, but its name is blanked so that callers of
        // param_row_at cannot read it.
        ix.info[k] = {p.num, p.type, p.vis != PARAM_VIS, p.vis == PARAM_VIS ? p.name : ""};
        ++k;
      }
  ix.bucket.fill(-1);
  for (int i = 0; i < param_nrows; ++i) {
    if (param_rows[i].vis != PARAM_VIS) continue;
    uint32_t b = param_name_hash(param_rows[i].name) % rowindex::NB;
    // Inserts at the head of the chain: the old head becomes this row's successor before the
    // bucket is pointed at this row.
    ix.next[i] = ix.bucket[b];
    ix.bucket[b] = int16_t(i);
  }
}

// Built once on first use (a function-local static: after the first call
// a lookup costs one guard load, where a once-flag call would go through
// thread-local state at every parameter read of the solver).
const rowindex &idx() {
  static rowindex ix;
  // The comma expression fills ix while initialising a second static, so the language's one-time
  // guard makes other threads wait on first use until the index is complete.
  static const bool built = (build_index(ix), true);
  (void)built;
  return ix;
}

bool in_some_range(int num) {
  for (const range &r : k_ranges)
    if (num >= r.first && num <= r.last) return true;
  return false;
}

}  // namespace

int param_row_count() { return param_nrows; }
// The position is checked here and a bad one gives null; param_row_ordered does no such check and
// needs 0 <= i < param_nrows.
const param_rowinfo *param_row_at(int i) { return (i >= 0 && i < param_nrows) ? &idx().info[i] : nullptr; }
const paramrow *param_row_ordered(int i) { return &param_rows[idx().order[i]]; }

// Has three outcomes: an error for a number outside the ranges, 0 with a row, and 0 with a null
// row for a number that lies in a range but has no table entry. Callers therefore have to test
// both the status and the row.
int param_lookup(vntenv *env, int num, const paramrow **row) {
  *row = nullptr;
  // The charge is fixed at 2 * 5 + 1 = 11 units, whichever range matches and also when the number
  // is refused.
  env_charge(env, 2 * k_nranges + 1);
  if (!in_some_range(num)) return VNTERR_BAD_PARAM_NUM;
  // The range test above has to come first, as it keeps the subtraction within the 5000 entries.
  int i = idx().of[num - 1000];
  if (i >= 0) *row = &param_rows[i];
  return 0;
}

// Folds a bad number, a number without a row and a row of another type into one null result, which
// the typed functions report as VNTERR_BAD_PARAM_NUM.
static const paramrow *typed_row(vntenv *env, int num, int type) {
  const paramrow *p;
  if (param_lookup(env, num, &p) || !p || p->type != type) return nullptr;
  return p;
}

// Adds the row's offset to the base of its block in this environment. The address points at the
// live value, so a write through it skips the checks in the setters. A new block needs its own
// case here.
void *param_loc(const vntenv *env, const paramrow *p) {
  char *b = nullptr;
  switch (p->block) {
    case PB_gen: b = reinterpret_cast<char *>(env->gen); break;
    case PB_mip: b = reinterpret_cast<char *>(env->mip); break;
    case PB_bar: b = reinterpret_cast<char *>(env->bar); break;
    case PB_qp: b = reinterpret_cast<char *>(env->qp); break;
    case PB_net: b = reinterpret_cast<char *>(env->net); break;
  }
  return b + p->offset;
}

// The setters, the info calls and param_set_to_max take the integer upper limit from here, so the
// limit reported and the limit enforced stay the same.
int64_t param_row_imax(const vntenv *, const paramrow *p) { return p->imax; }

// ---- installation ----

void param_blocks_alloc(vntenv *env) {
  env->gen = static_cast<genparams *>(mem_calloc(1, sizeof(genparams)));
  env->mip = static_cast<mipparams *>(mem_calloc(1, sizeof(mipparams)));
  env->net = static_cast<netparams *>(mem_calloc(1, sizeof(netparams)));
  env->bar = static_cast<barparams *>(mem_calloc(1, sizeof(barparams)));
  env->qp = static_cast<qpparams *>(mem_calloc(1, sizeof(qpparams)));
}

void param_blocks_free(vntenv *env) {
  mem_free(&env->gen);
  mem_free(&env->mip);
  mem_free(&env->net);
  mem_free(&env->bar);
  mem_free(&env->qp);
}

// Needs the five blocks to be allocated, since it writes through them at once. The log file and
// callback slots have no table row, so param_reset_all would leave them as they are and they are
// cleared by hand.
int param_install_defaults(vntenv *env) {
  (void)idx();
  env->gen->logfile = nullptr;
  env->gen->lpcb = env->gen->profcb = env->gen->tuningcb = param_cbslot{};
  env->mip->infocb = env->mip->mipcb = param_cbslot{};
  for (param_cbslot &s : env->mip->controlcb) s = param_cbslot{};
  env->net->netcb = param_cbslot{};
  param_reset_all(env, 0);
  return 0;
}

// ---- reads ----

int param_get_type(vntenv *env, int num, int *type) {
  const paramrow *p;
  int st = param_lookup(env, num, &p);
  if (type) *type = p ? p->type : VNT_PARAMTYPE_NONE;
  return st;
}

// The buffer is emptied first, so it holds a valid string on each path. A hidden parameter gives
// status 0 and an empty name.
int param_get_name(vntenv *env, int num, char *buf) {
  if (buf) buf[0] = '\0';
  const paramrow *p;
  int st = param_lookup(env, num, &p);
  if (!st && p && p->vis == PARAM_VIS && buf) std::snprintf(buf, PARAM_STRLEN, "%s", p->name);
  return st;
}

template <class T> static int get_typed(vntenv *env, int num, int type, T *v) {
  // Matching the type also guarantees that sizeof(T) is the width of the stored field, which the
  // memcpy below relies on. With a null v the call only tests number and type.
  const paramrow *p = typed_row(env, num, type);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (v) std::memcpy(v, param_loc(env, p), sizeof(T));
  return 0;
}
int param_get_int(vntenv *env, int num, int32_t *v) { return get_typed(env, num, VNT_PARAMTYPE_INT, v); }
int param_get_long(vntenv *env, int num, int64_t *v) { return get_typed(env, num, VNT_PARAMTYPE_LONG, v); }
int param_get_double(vntenv *env, int num, double *v) { return get_typed(env, num, VNT_PARAMTYPE_DOUBLE, v); }
int param_get_string(vntenv *env, int num, char *buf) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_STRING);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (buf) std::snprintf(buf, PARAM_STRLEN, "%s", static_cast<const char *>(param_loc(env, p)));
  return 0;
}

int param_info_int(vntenv *env, int num, int32_t *def, int32_t *min, int32_t *max) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_INT);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  // Int and long rows share the same limit fields, so the values are narrowed here for an int row.
  if (def) *def = int32_t(p->idef);
  if (min) *min = int32_t(p->imin);
  if (max) *max = int32_t(param_row_imax(env, p));
  return 0;
}
int param_info_long(vntenv *env, int num, int64_t *def, int64_t *min, int64_t *max) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_LONG);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (def) *def = p->idef;
  if (min) *min = p->imin;
  if (max) *max = param_row_imax(env, p);
  return 0;
}
int param_info_double(vntenv *env, int num, double *def, double *min, double *max) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_DOUBLE);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (def) *def = p->ddef;
  if (min) *min = p->dmin;
  if (max) *max = p->dmax;
  return 0;
}
int param_info_string(vntenv *env, int num, char *buf) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_STRING);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (buf) std::snprintf(buf, PARAM_STRLEN, "%s", p->sdef);
  return 0;
}

// ---- the incompatible-settings rule and the side effects ----

int mip_polish_requested(const vntenv *env) {
  const mipparams *m = env->mip;
  return m->POLISHAFTEREPAGAP != 0 || m->POLISHAFTEREPGAP != 0 || m->POLISHAFTERNODE < 210000000 ||
         m->POLISHAFTERINTSOL < 210000000 || m->POLISHAFTERTIME < 1e74;
}

// Keeps POLISHTIME and the polish-after parameters from being active together, whichever is set
// first. With POLISHTIME at 10, setting POLISHAFTERNODE to 500 is refused because 500 < 2.1e9,
// while 2100000000 passes, so a setting can still be switched off. The setters call this before
// storing v, so the blocks still hold the old values.
int param_incompatible(vntenv *env, int num, double v) {
  if (num == VNT_PARAM_POLISHTIME) return v > 0 && mip_polish_requested(env);
  if (env->mip->POLISHTIME > 0) {
    switch (num) {
      case VNT_PARAM_POLISHAFTEREPAGAP:
      case VNT_PARAM_POLISHAFTEREPGAP: return v > 0;
      case VNT_PARAM_POLISHAFTERNODE:
      case VNT_PARAM_POLISHAFTERINTSOL: return v < 2.1e9;
      case VNT_PARAM_POLISHAFTERTIME: return v < 1e75;
      default: break;
    }
  }
  return 0;
}

// Looks at each channel before changing it, so repeated calls neither add standard output twice
// nor remove it where it is absent. The log channel is left out.
static void screen_on(vntenv *env, int on) {
  vntchannel *chs[] = {env->resch, env->warnch, env->errch};
  for (vntchannel *ch : chs) {
    if (!ch) continue;
    if (on && !msg_channel_has_stdout(ch))
      VNTaddfpdest(env, ch, stdout);
    else if (!on && msg_channel_has_stdout(ch))
      VNTdelfpdest(env, ch, stdout);
  }
}

void param_sync_screen(vntenv *env) { screen_on(env, env->gen->SCRIND != 0); }

// Runs after the value is stored, and only from set_integral. Code that writes values straight
// into the blocks, such as param_reset_all, has to bring the channels and random state into line
// itself.
static void side_effects(vntenv *env, int num, int64_t v) {
  if (num == VNT_PARAM_SCRIND) screen_on(env, v != 0);
  if (num == PRM_RANDOM_SEED) {
    env->randstate = uint64_t(v);
    env->randseed = v;
  }
}

// ---- setters ----

template <class T> static int set_integral(vntenv *env, int num, int type, T v) {
  const paramrow *p = typed_row(env, num, type);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (int64_t(v) < p->imin) return VNTERR_PARAM_TOO_SMALL;
  if (int64_t(v) > param_row_imax(env, p)) return VNTERR_PARAM_TOO_BIG;
  if (param_incompatible(env, num, double(v))) return VNTERR_PARAM_INCOMPATIBLE;
  std::memcpy(param_loc(env, p), &v, sizeof(T));
  side_effects(env, num, int64_t(v));
  return 0;
}
int param_set_int(vntenv *env, int num, int32_t v) { return set_integral(env, num, VNT_PARAMTYPE_INT, v); }
int param_set_long(vntenv *env, int num, int64_t v) { return set_integral(env, num, VNT_PARAMTYPE_LONG, v); }

int param_set_double(vntenv *env, int num, double v) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_DOUBLE);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  // A NaN would pass every comparison below and poison every tolerance or
  // limit it reaches: refuse it.
  if (std::isnan(v)) return VNTERR_BAD_ARGUMENT;
  int range = 0;
  // Equal limits mark a row without a range, and then every value other than NaN passes this test.
  if (p->dmin != p->dmax) {
    if (v < p->dmin)
      range = VNTERR_PARAM_TOO_SMALL;
    else if (v > p->dmax)
      range = VNTERR_PARAM_TOO_BIG;
  }
  // The range result is held back until here so that a value that is both out of range and in
  // conflict is reported as a conflict, unlike in set_integral, where the range error comes first.
  if (param_incompatible(env, num, v)) return VNTERR_PARAM_INCOMPATIBLE;
  if (range) return range;
  std::memcpy(param_loc(env, p), &v, sizeof v);
  return 0;
}

int param_set_string(vntenv *env, int num, const char *text) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_STRING);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  if (!text) return VNTERR_NULL_POINTER;
  // The longest accepted text is 511 bytes, which with its NUL fills the 512-byte field exactly.
  if (std::strlen(text) >= size_t(PARAM_STRLEN)) return VNTERR_STR_PARAM_TOO_LONG;
  char *val = static_cast<char *>(param_loc(env, p));
  // An encoding name is tried out before it is stored, and only when it differs from the present
  // one, so setting the same name again keeps the current converter.
  if ((num == VNT_PARAM_FILEENCODING || num == VNT_PARAM_APIENCODING) && std::strcmp(val, text) != 0) {
    UErrorCode uerr = U_ZERO_ERROR;
    // For an empty text ICU is given null and opens its default converter. If opening fails, both
    // the stored name and env->apiconv stay as they were.
    UConverter *cv = ucnv_open(text[0] ? text : nullptr, &uerr);
    if (U_FAILURE(uerr) || !cv) return VNTERR_BAD_ARGUMENT;
    // The environment takes ownership of the new API converter after closing the one it held. For
    // the file encoding the converter served only as a test and is closed at once.
    if (num == VNT_PARAM_APIENCODING) {
      if (env->apiconv) ucnv_close(env->apiconv);
      env->apiconv = cv;
    } else {
      ucnv_close(cv);
    }
  }
  // The text may be the stored value itself, for instance the pointer returned by
  // param_get_strval, so the copy has to allow overlap.
  std::memmove(val, text, std::strlen(text) + 1);
  return 0;
}

// Goes through the normal setters, so the conflict rule and the side effects apply to the minimum
// as well. Strings have no minimum and are refused.
int param_set_to_min(vntenv *env, int num) {
  const paramrow *p;
  if (param_lookup(env, num, &p) || !p) return VNTERR_BAD_PARAM_NUM;
  switch (p->type) {
    case VNT_PARAMTYPE_INT: return param_set_int(env, num, int32_t(p->imin));
    case VNT_PARAMTYPE_LONG: return param_set_long(env, num, p->imin);
    case VNT_PARAMTYPE_DOUBLE: return param_set_double(env, num, p->dmin);
    default: return VNTERR_BAD_PARAM_NUM;
  }
}

int param_set_to_max(vntenv *env, int num) {
  const paramrow *p;
  if (param_lookup(env, num, &p) || !p) return VNTERR_BAD_PARAM_NUM;
  switch (p->type) {
    case VNT_PARAMTYPE_INT: return param_set_int(env, num, int32_t(param_row_imax(env, p)));
    case VNT_PARAMTYPE_LONG: return param_set_long(env, num, param_row_imax(env, p));
    case VNT_PARAMTYPE_DOUBLE: return param_set_double(env, num, p->dmax);
    default: return VNTERR_BAD_PARAM_NUM;
  }
}

// ---- reset and comparisons with the defaults ----

static void install_default(vntenv *env, const paramrow *p) {
  void *loc = param_loc(env, p);
  switch (p->type) {
    case VNT_PARAMTYPE_INT: {
      // Narrowed to a 32-bit variable first, so that the 4 bytes copied are the value and not
      // whichever half of the wider field comes first in memory.
      int32_t v = int32_t(p->idef);
      std::memcpy(loc, &v, sizeof v);
      break;
    }
    case VNT_PARAMTYPE_LONG: std::memcpy(loc, &p->idef, sizeof p->idef); break;
    case VNT_PARAMTYPE_DOUBLE: std::memcpy(loc, &p->ddef, sizeof p->ddef); break;
    case VNT_PARAMTYPE_STRING: std::snprintf(static_cast<char *>(loc), PARAM_STRLEN, "%s", p->sdef); break;
  }
}

void param_reset_all(vntenv *env, int screen) {
  for (int i = 0; i < param_nrows; ++i) install_default(env, param_row_ordered(i));
  env_charge(env, uint64_t(param_nrows) + 1);
  if (screen) screen_on(env, 0);
  // install_default runs no side effects, so the random state is taken from the seed here, after
  // the loop has restored it.
  env->randstate = uint64_t(int64_t(env->gen->RANDOM_SEED));
  env->randseed = env->gen->RANDOM_SEED;
}

int param_reset_keep_screen(vntenv *env) {
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  int32_t scr = env->gen->SCRIND;
  param_reset_all(env, 0);
  // Stored directly, without screen_on: the reset above left the channels alone, so they still
  // match the old value.
  env->gen->SCRIND = scr;
  return 0;
}

// Compares exactly, with no tolerance for doubles: a value that differs from the default in its
// last bit counts as changed.
static bool row_is_default(const vntenv *env, const paramrow *p) {
  const void *loc = param_loc(env, p);
  switch (p->type) {
    case VNT_PARAMTYPE_INT: return *static_cast<const int32_t *>(loc) == int32_t(p->idef);
    case VNT_PARAMTYPE_LONG: return *static_cast<const int64_t *>(loc) == p->idef;
    case VNT_PARAMTYPE_DOUBLE: return *static_cast<const double *>(loc) == p->ddef;  // NaN differs
    case VNT_PARAMTYPE_STRING: return std::strcmp(static_cast<const char *>(loc), p->sdef) == 0;
  }
  return true;
}
bool param_row_is_default(const vntenv *env, const paramrow *p) { return row_is_default(env, p); }

// Also returns 0 for an unknown number, so 0 does not by itself mean that the parameter was
// changed.
int param_is_default(vntenv *env, int num) {
  const paramrow *p;
  if (param_lookup(env, num, &p) || !p) return 0;
  return row_is_default(env, p);
}

// The C++ type of v selects the overload and with it the row type required. A plain int tested
// against a long parameter gives 0 whatever its value.
int param_value_is_default(vntenv *env, int num, int32_t v) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_INT);
  return p && v == int32_t(p->idef);
}
int param_value_is_default(vntenv *env, int num, int64_t v) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_LONG);
  return p && v == p->idef;
}
int param_value_is_default(vntenv *env, int num, double v) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_DOUBLE);
  return p && v == p->ddef;
}
int param_value_is_default(vntenv *env, int num, const char *v) {
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_STRING);
  return p && v && std::strcmp(v, p->sdef) == 0;
}

// With ref given, ref is compared with the default in place of the current value. The current
// value is still read first, since that confirms number and type. A value that is not the default
// is no error: the status is 0 and changed stays 0.
template <class T, class Get, class Set>
static int set_if_default(vntenv *env, int num, const T *ref, T v, int *changed, Get get, Set set) {
  if (changed) *changed = 0;
  T cur{};
  int st = get(env, num, &cur);
  if (st) return st;
  if (!param_value_is_default(env, num, ref ? *ref : cur)) return 0;
  st = set(env, num, v);
  if (!st && changed) *changed = 1;
  return st;
}
int param_set_int_if_default(vntenv *env, int num, const int32_t *ref, int32_t v, int *changed) {
  return set_if_default(env, num, ref, v, changed, param_get_int, param_set_int);
}
int param_set_long_if_default(vntenv *env, int num, const int64_t *ref, int64_t v, int *changed) {
  return set_if_default(env, num, ref, v, changed, param_get_long, param_set_long);
}
int param_set_double_if_default(vntenv *env, int num, const double *ref, double v, int *changed) {
  return set_if_default(env, num, ref, v, changed, param_get_double, param_set_double);
}
int param_set_string_if_default(vntenv *env, int num, const char *ref, const char *v, int *changed) {
  if (changed) *changed = 0;
  const paramrow *p = typed_row(env, num, VNT_PARAMTYPE_STRING);
  if (!p) return VNTERR_BAD_PARAM_NUM;
  // Compares the stored text in place, without the copy that param_get_string would make. A null v
  // is refused only by the setter below, so it goes unnoticed when this test already ends the
  // call.
  if (!param_value_is_default(env, num, ref ? ref : static_cast<const char *>(param_loc(env, p)))) return 0;
  int st = param_set_string(env, num, v);
  if (!st && changed) *changed = 1;
  return st;
}

// ---- name lookup, changed list, batches ----

int param_find_by_name(vntenv *env, const char *name, int *num) {
  if (num) *num = -1;
  if (!name) return VNTERR_BAD_PARAM_NAME;
  env_charge(env, 1);
  const rowindex &ix = idx();
  for (int i = ix.bucket[param_name_hash(name) % rowindex::NB]; i >= 0; i = ix.next[i]) {
    if (std::strcmp(param_rows[i].name, name) == 0) {
      if (num) *num = param_rows[i].num;
      return 0;
    }
  }
  return VNTERR_BAD_PARAM_NAME;
}

int param_list_changed(vntenv *env, int *count, int *nums, int space, int *surplus) {
  int written = 0, changed = 0;
  if (surplus) *surplus = 0;
  for (int i = 0; i < param_nrows; ++i) {
    const paramrow *p = param_row_ordered(i);
    if (p->vis != PARAM_VIS || row_is_default(env, p)) continue;
    // Counting goes on after the array is full so that the surplus can tell the caller how much
    // room was short. With 5 changed parameters and space 3, count is 3, surplus is -2 and the
    // status is VNTERR_NEGATIVE_SURPLUS.
    if (changed < space && nums) nums[written++] = p->num;
    ++changed;
  }
  env_charge(env, uint64_t(param_nrows) + 1);
  if (count) *count = written;
  int sur = space - changed;
  if (surplus) *surplus = sur;
  return sur < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
}

// Stops at the first bad number or string parameter, with the slots before it already filled.
int param_get_many(vntenv *env, int count, const int *nums, uint64_t *slots) {
  for (int i = 0; i < count; ++i) {
    const paramrow *p;
    if (param_lookup(env, nums[i], &p) || !p || p->type == VNT_PARAMTYPE_STRING) return VNTERR_BAD_PARAM_NUM;
    // Cleared first, since an int fills just 4 of the 8 bytes.
    slots[i] = 0;
    std::memcpy(&slots[i], param_loc(env, p), p->type == VNT_PARAMTYPE_INT ? 4 : 8);
  }
  return 0;
}

int param_set_many(vntenv *env, int count, const int *nums, const uint64_t *slots) {
  // Stores from the last entry to the first, so for a number listed twice the entry nearer the
  // front wins. An error stops the loop and the entries already stored stay.
  for (int i = count - 1; i >= 0; --i) {
    const paramrow *p;
    if (param_lookup(env, nums[i], &p) || !p) return VNTERR_BAD_PARAM_NUM;
    int st;
    switch (p->type) {
      case VNT_PARAMTYPE_INT: {
        int32_t v;
        std::memcpy(&v, &slots[i], 4);
        st = param_set_int(env, nums[i], v);
        break;
      }
      case VNT_PARAMTYPE_LONG: {
        int64_t v;
        std::memcpy(&v, &slots[i], 8);
        st = param_set_long(env, nums[i], v);
        break;
      }
      case VNT_PARAMTYPE_DOUBLE: {
        double v;
        std::memcpy(&v, &slots[i], 8);
        st = param_set_double(env, nums[i], v);
        break;
      }
      default: return VNTERR_BAD_PARAM_NUM;
    }
    if (st) return st;
  }
  return 0;
}

// ---- convenience reads ----

int64_t param_get_intval(const vntenv *env, int num) {
  if (!env || !env->gen || num < 1000 || num >= 6000) return 0;
  int i = idx().of[num - 1000];
  if (i < 0) return 0;
  const paramrow *p = &param_rows[i];
  if (p->type == VNT_PARAMTYPE_INT) return *static_cast<const int32_t *>(param_loc(env, p));
  if (p->type == VNT_PARAMTYPE_LONG) return *static_cast<const int64_t *>(param_loc(env, p));
  return 0;
}

double param_get_dblval(const vntenv *env, int num) {
  if (!env || !env->gen || num < 1000 || num >= 6000) return 0.0;
  int i = idx().of[num - 1000];
  if (i < 0 || param_rows[i].type != VNT_PARAMTYPE_DOUBLE) return 0.0;
  return *static_cast<const double *>(param_loc(env, &param_rows[i]));
}

// Returns a pointer into the block, not a copy: the text changes with the next set or reset and
// must not be used once the blocks are freed.
const char *param_get_strval(const vntenv *env, int num) {
  if (!env || !env->gen || num < 1000 || num >= 6000) return "";
  int i = idx().of[num - 1000];
  if (i < 0 || param_rows[i].type != VNT_PARAMTYPE_STRING) return "";
  return static_cast<const char *>(param_loc(env, &param_rows[i]));
}

int param_set_intval(vntenv *env, int num, int64_t v) {
  if (!env || !env->gen) return VNTERR_NO_ENVIRONMENT;
  int type = 0;
  int st = param_get_type(env, num, &type);
  if (st) return st;
  if (type == VNT_PARAMTYPE_INT) {
    // Tested before narrowing: 4294967297 would otherwise wrap to 1 and be stored as a valid
    // value.
    if (v < INT32_MIN) return VNTERR_PARAM_TOO_SMALL;
    if (v > INT32_MAX) return VNTERR_PARAM_TOO_BIG;
    return param_set_int(env, num, int32_t(v));
  }
  if (type == VNT_PARAMTYPE_LONG) return param_set_long(env, num, v);
  return VNTERR_BAD_PARAM_NUM;
}
