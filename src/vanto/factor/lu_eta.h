// The update file: row etas of the basis changes since the last
// factorization, and their application to vectors indexed by row slot.
#pragma once
#include "factor/lu_record.h"

template <class V> struct lu_eta_view {
  int count;
  int *index;
  V *value;
};

template <class V, class P> void lu_eta_apply_dense(etafile<V, P> *e, V *v, detclock *clock);
template <class V, class P>
void lu_eta_apply_sparse(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock);
template <class V, class P>
int64_t lu_eta_apply_sparse_counted(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock);
template <class V, class P> int64_t lu_eta_apply_pair_dense(etafile<V, P> *e, V *v1, V *v2, detclock *clock);
template <class V, class P>
int64_t lu_eta_apply_pair_sparse(etafile<V, P> *e, V *v1, V *v2, int *mark, int *list, int *count, detclock *clock);
template <class V, class P>
int64_t lu_eta_apply_pair_sparse_from(etafile<V, P> *e, V *v1, V *v2, int *mark, int *list, int *count,
                                      detclock *clock);
template <class V, class P> void lu_eta_apply_transposed_dense(etafile<V, P> *e, V *v, detclock *clock);
template <class V, class P>
void lu_eta_apply_transposed_sparse(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock);
template <class V, class P> int64_t lu_eta_apply_transposed_dense_counted(etafile<V, P> *e, V *v, detclock *clock);
template <class V, class P>
int64_t lu_eta_apply_transposed_sparse_counted(etafile<V, P> *e, V *v, int *mark, int *list, int *count,
                                               detclock *clock);
template <class V, class P> void lu_eta_last_view(etafile<V, P> *e, lu_eta_view<V> *out);
template <class V, class P> void lu_eta_hide_last(etafile<V, P> *e);
template <class V, class P> int lu_eta_restore_last(etafile<V, P> *e);
// 0 = room for an eta of n entries, 1 = no room.
template <class V, class P> int lu_eta_reserve(etafile<V, P> *e, int64_t n);
template <class V, class P>
void lu_eta_append(etafile<V, P> *e, int p, const lu_packed<V> *spike, detclock *clock, V alpha);
template <class V, class P> void lu_eta_mark_rejected(etafile<V, P> *e);
// The readers by slot: released, or marked to be rebuilt after the file's
// contents were replaced as a whole.
template <class V, class P> void lu_eta_readers_free(etafile<V, P> *e);
template <class V, class P> void lu_eta_readers_stale(etafile<V, P> *e);
