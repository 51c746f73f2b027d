// Conflict refiner records: the limit table, the life of the result record
// on the problem, the kind counts of the element numbering, and the saved
// SOS and general constraints that the working problem puts back.
#include <mutex>
#include <new>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "conflict/conflict.h"
#include "genc/genc_table.h"
#include "mip/mip_sos.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

// Translates solver stop codes into refiner statuses and handles the constraint copies that
// undoing a working problem needs. For a kind whose count changed, conflict_undo_apply deletes
// what remains, has the saved entries added again, and only then frees the array, so the entries
// must outlive the restore. The result record hangs on lp->conflict and is released through a hook
// registered at load time. A code that is no limit maps to 0, which conflict_test takes as no
// reason to stop.
int conflict_limit_status(int solnstat) {
  switch (solnstat) {
    case VNT_STAT_ABORT_IT_LIM:
    case VNTMIP_ITER_LIM_FEAS:
    case VNTMIP_ITER_LIM_INFEAS: return VNT_STAT_CONFLICT_ABORT_IT_LIM;
    case VNT_STAT_ABORT_TIME_LIM:
    case VNTMIP_TIME_LIM_FEAS:
    case VNTMIP_TIME_LIM_INFEAS: return VNT_STAT_CONFLICT_ABORT_TIME_LIM;
    case VNT_STAT_ABORT_USER:
    case VNTMIP_ABORT_FEAS:
    case VNTMIP_ABORT_INFEAS: return VNT_STAT_CONFLICT_ABORT_USER;
    case VNT_STAT_ABORT_DETTIME_LIM:
    case VNTMIP_DETTIME_LIM_FEAS:
    case VNTMIP_DETTIME_LIM_INFEAS: return VNT_STAT_CONFLICT_ABORT_DETTIME_LIM;
    case VNTMIP_NODE_LIM_FEAS:
    case VNTMIP_NODE_LIM_INFEAS: return VNT_STAT_CONFLICT_ABORT_NODE_LIM;
    case VNTMIP_MEM_LIM_FEAS:
    case VNTMIP_MEM_LIM_INFEAS: return VNT_STAT_CONFLICT_ABORT_MEM_LIM;
    default: return 0;
  }
}

// Clears the caller's pointer after the delete, so a second call finds null and returns.
void conflict_free_result(conflictresult **res) {
  if (!res || !*res) return;
  delete *res;
  *res = nullptr;
}

namespace {

void free_hook(vntenv *, vntlp *lp) { conflict_free_result(&lp->conflict); }

}  // namespace

void conflict_install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_conflict] = free_hook; });
}

namespace {
// Installed while the library loads, before any problem exists.
[[maybe_unused]] const bool g_hooks_installed = (conflict_install_hooks(), true);
}  // namespace

// A kind outside 1 .. CONFLICT_KIND_LAST - 1 counts as 0 instead of raising an error.
int64_t conflict_kind_count(const vntlp *lp, int kind) {
  if (kind < 1 || kind >= CONFLICT_KIND_LAST) return 0;
  return genc_count_of_kind(lp, genc_table_of(lp), kind);
}

// With copy set, a general constraint is duplicated and saved[i] stays the caller's; otherwise the
// saved pointer itself goes to genc_add. The first failure ends the loop, leaving earlier entries
// added.
int conflict_restore_constraints(vntenv *env, vntlp *lp, int kind, int32_t count, void *const *saved, bool copy) {
  const gconstrops *ops = kind >= GENC_FIRST_TABLE_KIND ? genc_kind_ops(kind) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!saved[i]) continue;
    if (kind == VNT_CON_SOS) {
      const genc_sosdesc *d = static_cast<const genc_sosdesc *>(saved[i]);
      // One set per call, so its members begin at offset 0: a count of 3 covers ind[0] to ind[2].
      const int64_t beg = 0;
      const char *name = d->name;
      if (int st = mipdata_add_sos(env, lp, 1, d->count, &d->type, &beg, d->ind, d->wt, name ? &name : nullptr))
        return st;
      continue;
    }
    if (!ops) return VNTERR_BAD_ARGUMENT;
    void *data = saved[i];
    if (copy) {
      if (!ops->copy) return VNTERR_BAD_ARGUMENT;
      data = nullptr;
      if (int st = ops->copy(env, nullptr, saved[i], &data)) return st;
    }
    prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
    if (int st = genc_add(env, lp, data, kind, nullptr)) {
      // After a failed add the duplicate still belongs to this function; without copy, data is the
      // caller's entry and must be left alone.
      if (copy && data) {
        if (ops->free)
          ops->free(&data, env_clock(env));
        else
          mem_free_raw(data);
      }
      return st;
    }
  }
  return 0;
}

void conflict_free_constraints(vntenv *env, vntlp *lp, int kind, int32_t count, void **saved) {
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
  const gconstrops *ops = kind >= GENC_FIRST_TABLE_KIND ? genc_kind_ops(kind) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!saved[i]) continue;
    if (ops && ops->free) ops->free(&saved[i], env_clock(env));
    // Catches kinds without a free function and slots that function did not clear.
    if (saved[i]) mem_free_raw(saved[i]);
    saved[i] = nullptr;
  }
}
