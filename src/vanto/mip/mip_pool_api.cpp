// The solution pool's query and deletion API: counts, objective values,
// column values, row and quadratic-constraint slacks and names of the
// solutions in the problem's pool,
// and their deletion. Index -1 stands for the problem's incumbent.
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_hash.h"
#include "base/util_nameset.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_pool.h"
#include "mip/mip_start.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

// One code covers both a pool that does not exist and one that is out of date, because
// current_pool and pool_delete_call decide by pool_is_current alone.
constexpr int kNoPool = VNTERR_NO_SOLNPOOL;

// A count of the problem's current pool; 0 after a failed check (reported)
// or without a current pool (not reported).
template <class F> int pool_count_query(VNTCENVptr env, VNTCLPptr lp, F &&count) {
  // The return value is the count itself, so a failure can only be handed to the frame through
  // f.ret while the caller gets 0. A caller therefore cannot tell an empty pool from a failed
  // check by the result.
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) {
    f.ret(st);
    return 0;
  }
  if (int st = prob_complete(const_cast<vntenv *>(env), q)) {
    f.ret(st);
    return 0;
  }
  // The pool is dereferenced only after pool_is_current has accepted the problem, so count may
  // rely on a pool being there.
  return pool_is_current(q) ? count(q->pool) : 0;
}

// The frame of the value queries: handles (fixed problems redirected),
// pending additions merged; body(env, problem).
template <class F> int pool_query(VNTCENVptr env, VNTCLPptr lp, F &&body) {
  // The redirect replaces q before anything else looks at the problem, so the merge and the body
  // both work on the problem that holds the data. A failed handle check ends in f.ret, and the
  // body never runs.
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    return body(e, q);
  });
}

// MIP check and a current pool.
int current_pool(vntlp *q) {
  // The MIP check comes first, so a problem of another type gets its type error and not the
  // missing-pool code.
  if (int st = prob_check_mip(q)) return st;
  return pool_is_current(q) ? 0 : kNoPool;
}

bool has_incumbent(const vntlp *q) { return mip_problem_has_incumbent(q); }

// The deletion frame: fixed-type problems refused, MIP check, merge,
// a current pool.
template <class F> int pool_delete_call(VNTCENVptr env, VNTLPptr lp, F &&body) {
  // lp is passed on as given, without the redirect of pool_query, so a deletion acts on the very
  // problem the caller named. The pool is tested after the merge, since the body may use lp->pool
  // without a further check.
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_check_mip(lp)) return st;
    if (int st = prob_complete(e, lp)) return st;
    if (!pool_is_current(lp)) return kNoPool;
    return body(e, lp);
  });
}

// Deletes the stored vector v from the search pool of the problem's solver
// state, so that it cannot come back at the end of a later search.
void delete_from_search(vntenv *env, vntlp *lp, const double *v) {
  // The lookup compares whole vectors, so it makes sense only when both pools have the same number
  // of columns. The search pool's lock is held across lookup and deletion, because slot k means
  // nothing once another thread may change the pool.
  solnpool *s = pool_search_of(lp);
  if (!s || s->ncols != lp->pool->ncols) return;
  thr_lock_scope g(&s->lock);
  const int32_t k = util_hash_find(s->index, v);
  if (k >= 0) pool_delete_range(s, lp->poolfilters, k, k, 0, env_clock(env));
}

// The name of pool solution i in the internal encoding: "incumbent" for -1.
int solution_name(vntenv *env, vntlp *q, int i, const char **name) {
  // The incumbent's name is a fixed word and needs no name store. Every other index is checked
  // against the pool's count before the name store is consulted, and an unnamed slot gives the
  // same code as a pool without names.
  if (i == -1) {
    if (!has_incumbent(q)) return VNTERR_NO_SOLN;
    *name = "incumbent";
    return 0;
  }
  if (int st = util_index_fault(env, "VNTgetsolnpoolsolnname", i, q->pool->count, -1)) return st;
  if (!has_incumbent(q) || !q->pool->names) return VNTERR_NO_NAMES;
  *name = util_names_get(q->pool->names, i);
  return *name ? 0 : VNTERR_NO_NAMES;
}

int get_name(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus, int i, bool *quiet) {
  // The surplus is cleared before the first check, so an early failure leaves 0 there and not an
  // old value.
  if (surplus) *surplus = 0;
  if (int st = env_check_handles_redirect(env, &lp)) return st;
  if (int st = prob_complete(env, lp)) return st;
  if (!pool_is_current(lp)) return kNoPool;
  const char *name = nullptr;
  {
    thr_lock_scope g(&lp->pool->lock);
    if (int st = solution_name(env, lp, i, &name)) return st;
  }
  const int64_t len = int64_t(std::strlen(name));
  // With no buffer space and a surplus pointer the call is a size query and ends here. With no
  // surplus pointer the next test ends it, so the allocation below is reached only with bufspace
  // above 0.
  if (bufspace <= 0 && surplus) return pool_name_size_query(env, len, surplus, quiet);
  if (!buf || !surplus) return VNTERR_NULL_POINTER;
  char *tmp = static_cast<char *>(mem_alloc(size_t(bufspace)));
  if (!tmp) return VNTERR_NO_MEMORY;
  // At most bufspace bytes are copied, and the terminator is added only if a byte is left for it.
  // "incumbent" has 9 bytes: with bufspace 10 it is terminated and isurplus is 10 - 10 = 0, so it
  // fits; with bufspace 9 all bytes are taken, isurplus is -1 and the name does not fit.
  const int64_t n = len < bufspace ? len : bufspace;
  std::memcpy(tmp, name, size_t(n));
  if (len < bufspace) tmp[len] = '\0';
  const int64_t isurplus = bufspace - (len + 1);
  const bool fitted = isurplus >= 0;
  // A name that does not fit is not converted; a null source goes in together with the negative
  // surplus. The caller then gets VNTERR_NEGATIVE_SURPLUS whatever the conversion returned.
  int st = util_from_utf8(env, buf, bufspace, surplus, fitted ? tmp : nullptr, bufspace, isurplus);
  mem_free(&tmp);
  return fitted ? st : VNTERR_NEGATIVE_SURPLUS;
}

}  // namespace

extern "C" {

int VNTgetsolnpoolnumsolns(VNTCENVptr env, VNTCLPptr lp) {
  return pool_count_query(env, lp, [](const solnpool *p) { return pool_num_solutions(p); });
}

int VNTgetsolnpoolnumreplaced(VNTCENVptr env, VNTCLPptr lp) {
  return pool_count_query(env, lp, [](const solnpool *p) { return pool_num_replaced(p); });
}

// Sums the objective values slot by slot and divides by the number read: objectives 4 and 8 give
// 12 / 2 = 6, an empty pool gives 0.0. A failure also stores 0.0, so only the status tells the two
// apart.
int VNTgetsolnpoolmeanobjval(VNTCENVptr env, VNTCLPptr lp, double *meanobj_p) {
  double mean = 0;
  const int st = pool_query(env, lp, [&](vntenv *, vntlp *q) {
    if (int s = current_pool(q)) return s;
    solnpool *p = q->pool;
    double sum = 0;
    int32_t n = 0;
    for (int32_t i = 0;; ++i) {
      // The lock is taken anew for each slot, so count must be read again under the same lock as
      // the slot it guards. A count kept from before the loop could point past the end after a
      // deletion by another thread.
      thr_lock_scope g(&p->lock);
      if (i >= p->count) break;
      // A stored vector holds ncols column values followed by its objective value, so index ncols
      // is the objective.
      sum += p->sols[i][p->ncols];
      ++n;
    }
    mean = n > 0 ? sum / n : 0.0;
    return 0;
  });
  if (meanobj_p) *meanobj_p = st ? 0.0 : mean;
  return st;
}

// The incumbent is answered by VNTgetobjval before a frame is opened here, so it needs no current
// pool. A null obj_p still has soln checked and then succeeds without output.
int VNTgetsolnpoolobjval(VNTCENVptr env, VNTCLPptr lp, int soln, double *obj_p) {
  if (soln == -1) return VNTgetobjval(env, lp, obj_p);
  return pool_query(env, lp, [&](vntenv *e, vntlp *q) {
    if (int s = current_pool(q)) return s;
    thr_lock_scope g(&q->pool->lock);
    if (int s = util_index_fault(e, "VNTgetsolnpoolobjval", soln, q->pool->count)) return s;
    if (obj_p) *obj_p = q->pool->sols[soln][q->pool->ncols];
    return 0;
  });
}

int VNTgetsolnpoolx(VNTCENVptr env, VNTCLPptr lp, int soln, double *x, int begin, int end) {
  if (soln == -1) return VNTgetx(env, lp, x, begin, end);
  return pool_query(env, lp, [&](vntenv *e, vntlp *q) {
    if (int s = current_pool(q)) return s;
    solnpool *p = q->pool;
    thr_lock_scope g(&p->lock);
    if (int s = util_index_fault(e, "VNTgetsolnpoolx", soln, p->count)) return s;
    // The range includes both ends: begin 2 and end 4 copy three values to x[0] through x[2].
    // begin > end asks for nothing and skips both the check and the copy, but soln has been
    // checked by then. Since the limit is ncols, the objective behind the columns cannot be read
    // this way.
    if (begin <= end && util_check_range(e, "VNTgetsolnpoolx", begin, end, 0, p->ncols)) return VNTERR_INDEX_RANGE;
    if (x && begin <= end) std::memcpy(x, p->sols[soln] + begin, sizeof(double) * size_t(end - begin + 1));
    return 0;
  });
}

// The row range is checked before soln is looked at, so it applies to the incumbent and to stored
// solutions alike. The two cases differ on a null slack: an error for the incumbent, success
// without output for a stored solution.
int VNTgetsolnpoolslack(VNTCENVptr env, VNTCLPptr lp, int soln, double *slack, int begin, int end) {
  return pool_query(env, lp, [&](vntenv *e, vntlp *q) {
    const int32_t m = q->lpdata->nrows;
    if (begin <= end && util_check_range(e, "VNTgetsolnpoolslack", begin, end, 0, m)) return VNTERR_INDEX_RANGE;
    if (soln == -1) {
      // The incumbent's slacks (the current solution's for a problem that
      // is not a MIP), as VNTgetslack gives them; it reports its failure.
      if (!slack) return VNTERR_NULL_POINTER;
      if (begin > end) return 0;
      const int st = VNTgetslack(e, q, slack, begin, end);
      // The negated status sets this failure apart from those still to be reported, since
      // VNTgetslack has already done so.
      return st ? -st : 0;
    }
    if (int s = current_pool(q)) return s;
    solnpool *p = q->pool;
    thr_lock_scope g(&p->lock);
    if (int s = util_index_fault(e, "VNTgetsolnpoolslack", soln, p->count)) return s;
    if (!slack || begin > end) return 0;
    int st = 0;
    // The pool stays locked during the computation because it reads the stored vector in place.
    // The result covers the rows from 0, belongs to this call and is freed after the wanted part
    // is copied.
    double *act = mip_row_activities(e, q, p->sols[soln], &st);
    // A null result with no status set is taken as a lack of memory, so the call cannot return
    // success without having written slack.
    if (!act) return st ? st : VNTERR_NO_MEMORY;
    std::memcpy(slack, act + begin, sizeof(double) * size_t(end - begin + 1));
    mem_free(&act);
    return 0;
  });
}

int VNTgetsolnpoolqconstrslack(VNTCENVptr env, VNTCLPptr lp, int soln, double *qcslack, int begin, int end) {
  return pool_query(env, lp, [&](vntenv *e, vntlp *q) {
    const int32_t nq = qcp_count(e, q);
    // This branch comes before current_pool, so the incumbent's slacks can be had without a
    // current pool.
    if (soln == -1) {
      if (begin <= end && util_check_range(e, "VNTgetsolnpoolqconstrslack", begin, end, 0, nq))
        return VNTERR_INDEX_RANGE;
      if (!qcslack) return VNTERR_NULL_POINTER;
      return begin <= end ? qcp_slacks_at_solution(e, q, qcslack, begin, end) : 0;
    }
    if (int s = current_pool(q)) return s;
    solnpool *p = q->pool;
    thr_lock_scope g(&p->lock);
    if (int s = util_index_fault(e, "VNTgetsolnpoolqconstrslack", soln, p->count)) return s;
    if (begin <= end && util_check_range(e, "VNTgetsolnpoolqconstrslack", begin, end, 0, nq)) return VNTERR_INDEX_RANGE;
    if (!qcslack) return 0;
    // Each slack is computed from the stored vector under the lock and written relative to begin,
    // so constraint begin lands in qcslack[0]. An empty range never enters the loop.
    for (int32_t i = begin; i <= end; ++i)
      qcp_slack_of_one(q->qc->records[i], p->sols[soln], &qcslack[i - begin], env_clock(e));
    return 0;
  });
}

int VNTgetsolnpoolsolnname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int soln) {
  // The int and VNTSIZE entries share get_name, which counts in 64 bits; pool_name_query stands
  // between its surplus and the caller's type.
  return pool_name_query(env, surplus_p, [&](int64_t *sur, bool *quiet) {
    return get_name(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur, soln, quiet);
  });
}

int VNTLgetsolnpoolsolnname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p,
                            int soln) {
  return pool_name_query(env, surplus_p, [&](int64_t *sur, bool *quiet) {
    return get_name(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur, soln, quiet);
  });
}

int VNTgetsolnpoolsolnindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = prob_complete(e, q)) return f.ret(st);
  // The names are tested before the arguments, so a pool without names answers VNTERR_NO_NAMES
  // even when lname_str or index_p is null.
  if (!has_incumbent(q) || !q->pool || !q->pool->names) return f.ret(VNTERR_NO_NAMES);
  if (!lname_str || !index_p) return f.ret(VNTERR_NULL_POINTER);
  const char *name = nullptr;
  char *tofree = nullptr;
  if (int st = util_to_utf8(e, lname_str, &name, &tofree)) return f.ret(st);
  int st = 0;
  int32_t k = -1;
  // An out-of-date pool is not searched. k then stays -1, and only the word "incumbent" can still
  // be found.
  if (pool_is_current(q)) {
    thr_lock_scope g(&q->pool->lock);
    k = util_names_find(q->pool->names, name);
  }
  // A stored solution is preferred, so one that is itself named "incumbent" gives its slot and not
  // -1.
  if (k >= 0)
    *index_p = k;
  else if (std::strcmp(name, "incumbent") == 0)
    *index_p = -1;
  else
    st = VNTERR_NAME_NOT_FOUND;
  mem_free(&tofree);
  // A name that is not there is an answer, not a failure to report.
  return st == VNTERR_NAME_NOT_FOUND ? st : f.ret(st);
}

int VNTdelsolnpoolsolns(VNTCENVptr env, VNTLPptr lp, int begin, int end) {
  return pool_delete_call(env, lp, [&](vntenv *e, vntlp *q) {
    solnpool *p = q->pool;
    // An empty range is an error here, while the value queries accept it.
    if (begin > end || util_check_range(e, "VNTdelsolnpoolsolns", begin, end, 0, p->count)) return VNTERR_INDEX_RANGE;
    // The search pool is served first because its entries are found by the vectors in p->sols,
    // which the next call removes.
    for (int32_t j = begin; j <= end; ++j) delete_from_search(e, q, p->sols[j]);
    pool_delete_range_locked(p, q->poolfilters, begin, end, 1, env_clock(e));
    return 0;
  });
}

int VNTdelsetsolnpoolsolns(VNTCENVptr env, VNTLPptr lp, int *delstat) {
  return pool_delete_call(env, lp, [&](vntenv *e, vntlp *q) {
    if (!delstat) return VNTERR_NULL_POINTER;
    solnpool *p = q->pool;
    const int32_t n = p->count;
    // Going down from the top keeps the lower slots, which are still to be visited, at the indices
    // delstat uses. With slots 1 and 3 marked, 3 goes first and 1 is still slot 1. n is taken
    // before the loop because delstat describes the pool as it was.
    for (int32_t i = n - 1; i >= 0; --i) {
      if (delstat[i] != 1) continue;
      delete_from_search(e, q, p->sols[i]);
      pool_delete_range_locked(p, q->poolfilters, i, i, 1, env_clock(e));
    }
    // Deleted entries receive their ordinal among the deleted ones, kept
    // entries -1 (the convention of the filter deletion).
    int32_t k = 0;
    // Marks {1, 0, 1, 0} come back as {0, -1, 1, -1}. Only the value 1 deletes; another value such
    // as 2 keeps the solution and becomes -1.
    for (int32_t i = 0; i < n; ++i) delstat[i] = delstat[i] == 1 ? k++ : -1;
    return 0;
  });
}

int VNTgetsolnpoolnummipstarts(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) {
    f.ret(st);
    return 0;
  }
  // The pool need not be current, which matches VNTgetsolnpoolmipstart: it also serves vectors of
  // an out-of-date pool.
  return q->pool ? q->pool->count : 0;
}

// Works in two passes over a private copy of the vector: the first only counts the entries, the
// second fills the arrays once they are known to be large enough. *nzcnt_p stays 0 unless the
// second pass succeeds.
int VNTgetsolnpoolmipstart(VNTCENVptr env, VNTCLPptr lp, int soln, int *nzcnt_p, int *indices, double *values,
                           int space, int *surplus_p) {
  if (nzcnt_p) *nzcnt_p = 0;
  if (surplus_p) *surplus_p = 0;
  return pool_query(env, lp, [&](vntenv *e, vntlp *q) -> int {
    if (int st = prob_check_mip(q)) return st;
    if (!surplus_p) return VNTERR_NULL_POINTER;
    if (!q->mip || !mipstart_store(q)) return VNTERR_NO_MIPSTART;
    if (soln == -1) return mipstart_get_single(e, q, nzcnt_p, indices, values, space, surplus_p);
    solnpool *p = q->pool;
    if (!p) return kNoPool;
    // The out-of-date mark is not looked at: the stored vector is a start.
    std::vector<double> x;
    {
      // The vector is copied under the lock so that both passes see the same values without
      // holding it. The objective behind the columns is left out.
      thr_lock_scope g(&p->lock);
      if (int s = util_index_fault(e, "VNTgetsolnpoolmipstart", soln, p->count)) return s;
      x.assign(p->sols[soln], p->sols[soln] + p->ncols);
    }
    const int32_t n = int32_t(x.size());
    int32_t cnt = 0;
    if (int st = mipstart_integer_entries(e, q, x.data(), n, &cnt, nullptr, nullptr)) return st;
    *surplus_p = space - cnt;
    // With 3 entries, space 5 gives surplus 2 and space 2 gives -1 and an error. With space 0 the
    // caller is only asking for the size, so the code is negated to set it apart from an error.
    if (*surplus_p < 0) return space == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
    // Without entries the arrays are not needed, so null pointers are accepted in that case.
    if (cnt == 0) return 0;
    if (!nzcnt_p || !indices || !values) return VNTERR_NULL_POINTER;
    if (int st = mipstart_integer_entries(e, q, x.data(), n, &cnt, indices, values)) return st;
    *nzcnt_p = cnt;
    return 0;
  });
}

}  // extern "C"
