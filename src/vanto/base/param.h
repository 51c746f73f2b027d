// Parameter blocks, the parameter registry and typed access by number.
//
// The values live in five blocks of the environment (env->gen, env->mip,
// env->bar, env->qp, env->net); solvers read them directly, e.g.
// env->gen->EPOPT or env->mip->MIP_THREADS. The fields are generated from
// param_table.def; the registry is the catalogue over them.
#pragma once
#include <cstdint>
#include <cstdio>

struct vntenv;

constexpr int32_t PARAM_INT_ABSENT = 2100000000;
constexpr int64_t PARAM_LONG_ABSENT = 9223372036800000000LL;
constexpr int PARAM_STRLEN = 512;  // string value buffers, NUL included

// A callback slot: function and user handle. The slots live in the blocks so
// that child environments and snapshots carry them.
struct param_cbslot {
  void *func;
  void *handle;
};
// The control-callback slots of mipparams::controlcb, one (function,
// handle) pair each. The node and delete-node callbacks have two pairs: the
// one the MIP search calls (64-bit node index / sequence number) and the
// user's int form behind the library's adapter.
enum param_control_slot {
  PARAM_CB_BRANCH,
  PARAM_CB_BRANCHNOSOLN,
  PARAM_CB_CUT,
  PARAM_CB_LAZY,
  PARAM_CB_USERCUT,
  PARAM_CB_HEURISTIC,
  PARAM_CB_INCUMBENT,
  PARAM_CB_SOLVE,
  PARAM_CB_DELNODE,       // called by the search
  PARAM_CB_DELNODE_USER,  // the user's int form
  PARAM_CB_NODE,          // called by the search
  PARAM_CB_NODE_USER,     // the user's int form
  PARAM_MIP_CONTROL_SLOTS
};

#define PARAM_FIELD_INT(id) int32_t id;
#define PARAM_FIELD_LONG(id) int64_t id;
#define PARAM_FIELD_DBL(id) double id;
#define PARAM_FIELD_STR(id) char id[PARAM_STRLEN];
#define PARAM_INT(n, b, id, v, d, lo, hi) PARAM_IN_##b(PARAM_FIELD_INT(id))
#define PARAM_LONG(n, b, id, v, d, lo, hi) PARAM_IN_##b(PARAM_FIELD_LONG(id))
#define PARAM_DBL(n, b, id, v, d, lo, hi) PARAM_IN_##b(PARAM_FIELD_DBL(id))
#define PARAM_STR(n, b, id, v, d) PARAM_IN_##b(PARAM_FIELD_STR(id))
#define PARAM_KEEP(x) x
#define PARAM_DROP(x)

#define PARAM_IN_gen PARAM_KEEP
#define PARAM_IN_mip PARAM_DROP
#define PARAM_IN_bar PARAM_DROP
#define PARAM_IN_qp PARAM_DROP
#define PARAM_IN_net PARAM_DROP
struct genparams {
  FILE *logfile;  // set by VNTsetlogfile; not a parameter
#include "base/param_table.def"
  param_cbslot lpcb;
  param_cbslot profcb;
  param_cbslot tuningcb;
};
#undef PARAM_IN_gen
#undef PARAM_IN_mip
#define PARAM_IN_gen PARAM_DROP
#define PARAM_IN_mip PARAM_KEEP
struct mipparams {
#include "base/param_table.def"
  param_cbslot infocb;
  param_cbslot mipcb;
  param_cbslot controlcb[PARAM_MIP_CONTROL_SLOTS];  // branch, node, heuristic, ... callbacks
};
#undef PARAM_IN_mip
#undef PARAM_IN_bar
#define PARAM_IN_mip PARAM_DROP
#define PARAM_IN_bar PARAM_KEEP
struct barparams {
#include "base/param_table.def"
};
#undef PARAM_IN_bar
#undef PARAM_IN_qp
#define PARAM_IN_bar PARAM_DROP
#define PARAM_IN_qp PARAM_KEEP
struct qpparams {
#include "base/param_table.def"
};
#undef PARAM_IN_qp
#undef PARAM_IN_net
#define PARAM_IN_qp PARAM_DROP
#define PARAM_IN_net PARAM_KEEP
struct netparams {
#include "base/param_table.def"
  param_cbslot netcb;
};
#undef PARAM_IN_gen
#undef PARAM_IN_mip
#undef PARAM_IN_bar
#undef PARAM_IN_qp
#undef PARAM_IN_net
#undef PARAM_INT
#undef PARAM_LONG
#undef PARAM_DBL
#undef PARAM_STR

// Parameter numbers by their table id (PRM_EPOPT, PRM_MIP_THREADS, ...), for the
// hidden parameters that have no public constant and for internal use.
enum param_num : int {
#define PARAM_INT(n, b, id, v, d, lo, hi) PRM_##id = n,
#define PARAM_LONG(n, b, id, v, d, lo, hi) PRM_##id = n,
#define PARAM_DBL(n, b, id, v, d, lo, hi) PRM_##id = n,
#define PARAM_STR(n, b, id, v, d) PRM_##id = n,
#include "base/param_table.def"
#undef PARAM_INT
#undef PARAM_LONG
#undef PARAM_DBL
#undef PARAM_STR
};

// ---- installation (called by the environment) ----
// Allocates the five blocks in the order general, MIP, network, barrier, QP.
void param_blocks_alloc(vntenv *env);
void param_blocks_free(vntenv *env);
// Installs the tables, clears the log FILE and callback slots, and sets every
// parameter to its default (without touching the channels).
int param_install_defaults(vntenv *env);

// ---- typed access by number; 1013 for a missing row or another type ----
int param_get_int(vntenv *env, int num, int32_t *v);
int param_get_long(vntenv *env, int num, int64_t *v);
int param_get_double(vntenv *env, int num, double *v);
int param_get_string(vntenv *env, int num, char *buf /* 512 bytes */);
int param_get_type(vntenv *env, int num, int *type);
int param_get_name(vntenv *env, int num, char *buf /* 512 bytes */);
int param_info_int(vntenv *env, int num, int32_t *def, int32_t *min, int32_t *max);
int param_info_long(vntenv *env, int num, int64_t *def, int64_t *min, int64_t *max);
int param_info_double(vntenv *env, int num, double *def, double *min, double *max);
int param_info_string(vntenv *env, int num, char *buf /* 512 bytes */);
int param_set_int(vntenv *env, int num, int32_t v);
int param_set_long(vntenv *env, int num, int64_t v);
int param_set_double(vntenv *env, int num, double v);
int param_set_string(vntenv *env, int num, const char *text);
int param_set_to_min(vntenv *env, int num);
int param_set_to_max(vntenv *env, int num);
// Every parameter to its default; with screen set, standard output leaves
// the results, warning and error channels. The random state follows 1124.
void param_reset_all(vntenv *env, int screen);
// Like param_reset_all but keeps the screen-output value and the channels.
int param_reset_keep_screen(vntenv *env);
int param_find_by_name(vntenv *env, const char *name, int *num);
int param_list_changed(vntenv *env, int *count, int *nums, int space, int *surplus);
int param_set_int_if_default(vntenv *env, int num, const int32_t *ref, int32_t v, int *changed);
int param_set_long_if_default(vntenv *env, int num, const int64_t *ref, int64_t v, int *changed);
int param_set_double_if_default(vntenv *env, int num, const double *ref, double v, int *changed);
int param_set_string_if_default(vntenv *env, int num, const char *ref, const char *v, int *changed);
int param_is_default(vntenv *env, int num);
int param_value_is_default(vntenv *env, int num, int32_t v);
int param_value_is_default(vntenv *env, int num, int64_t v);
int param_value_is_default(vntenv *env, int num, double v);
int param_value_is_default(vntenv *env, int num, const char *v);
int param_incompatible(vntenv *env, int num, double v);
// 8-byte slots: an int in the first 4 bytes, a 64-bit or double in all 8.
int param_get_many(vntenv *env, int count, const int *nums, uint64_t *slots);
int param_set_many(vntenv *env, int count, const int *nums, const uint64_t *slots);

// Saves the N listed parameters when made and puts them back when it leaves
// scope (nothing is put back when the save failed). dbl(num) reads the saved
// value of a listed double parameter (0 for one not listed).
template <int N> struct param_restore_guard {
  vntenv *env;
  const int (&nums)[N];
  uint64_t slots[N] = {};
  bool saved = false;
  param_restore_guard(vntenv *e, const int (&n)[N]) : env(e), nums(n) {
    saved = param_get_many(env, N, nums, slots) == 0;
  }
  ~param_restore_guard() {
    if (saved) param_set_many(env, N, nums, slots);
  }
  param_restore_guard(const param_restore_guard &) = delete;
  param_restore_guard &operator=(const param_restore_guard &) = delete;
  double dbl(int num) const {
    for (int i = 0; i < N; ++i)
      if (nums[i] == num) {
        double v;
        static_assert(sizeof v == sizeof slots[i]);
        __builtin_memcpy(&v, &slots[i], sizeof v);
        return v;
      }
    return 0.0;
  }
};
// Makes standard output on the results, warning and error channels agree
// with the screen-output parameter (after raw block copies).
void param_sync_screen(vntenv *env);

// Polishing asked for by the polish-after parameters of the MIP block.
int mip_polish_requested(const vntenv *env);

// Visits every defined row in registry order.
struct param_rowinfo {
  int num;
  int type;
  int hidden;
  const char *name;  // "" when hidden
};
int param_row_count();
const param_rowinfo *param_row_at(int i);  // registry order

// ---- convenience reads used across the library (0 / "" when unknown) ----
int64_t param_get_intval(const vntenv *env, int num);
double param_get_dblval(const vntenv *env, int num);
const char *param_get_strval(const vntenv *env, int num);
int param_set_intval(vntenv *env, int num, int64_t v);

// ---- parameter snapshots (child environments and temporary changes) ----
struct paramsnapshot {
  genparams *gen;
  mipparams *mip;
  barparams *bar;
  qpparams *qp;
  netparams *net;
};
int env_save_params(vntenv *env, paramsnapshot **out);
void env_restore_params(vntenv *env, const paramsnapshot *snap);
void env_free_params(paramsnapshot **snap);
int env_clear_callbacks(vntenv *env);
vntenv *env_create_child(vntenv *parent, int *status);
vntenv *env_clone_child(vntenv *parent, int *status);
// Copies all five blocks of src into dst (raw), and the terminate flag.
void param_copy_blocks(vntenv *dst, const vntenv *src);

// ---- parameter files ----
struct paramset;
int param_read_file(vntenv *env, const char *filename, paramset **set);
// Applies the override file of ZELT_VANTO_PARAMETER_FILE to a new root.
void param_override_file(vntenv *env, const char *filename);
