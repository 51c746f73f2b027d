// A factor kept for one start basis (see the header).
#include "factor/lu_keep.h"

#include <cstring>
#include <type_traits>

#include "base/env.h"
#include "base/mem.h"
#include "factor/lu_record.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"

bool lu_keep_restore(vntenv *env, lu_lpview *view, lu_startkeep *keep, int *head, double markowitz, double pivot_tol) {
  if (!keep || !keep->saved || !view->factor || keep->m != view->m) return false;
  if (keep->markowitz != markowitz || keep->pivot_tol != pivot_tol) return false;
  // The start factors in the variant of the record it finds: a kept factor
  // of another variant is not the one it would make.
  const lufactor_base *cur = view->factor;
  if (cur->extended != keep->saved->extended || cur->narrow_positions != keep->saved->narrow_positions) return false;
  const size_t bytes = size_t(keep->m) * sizeof(int);
  env_charge(env, uint64_t(keep->m) + 1);
  if (keep->m > 0 && std::memcmp(head, keep->prehead, bytes) != 0) return false;
  if (lu_restore_factor(env, view, keep->saved, env_clock(env)) != 0) return false;
  if (keep->m > 0) std::memcpy(head, keep->head, bytes);
  // The copy carries the record's state as the factorization left it (the
  // sort step of later factorizations counts from its iteration).
  lu_visit(view->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    f->last_sort_iteration = static_cast<const F *>(keep->saved)->last_sort_iteration;
  });
  view->factor->serial = keep->saved->serial;  // the same factorization
  return true;
}

void lu_keep_store(vntenv *env, const lu_lpview *view, lu_startkeep *keep, const int *prehead, const int *head,
                   double markowitz, double pivot_tol) {
  if (!keep || keep->saved || !view->factor || !view->factor->factored) return;
  const int m = view->m;
  int *pre = mem_alloc_n<int>(m);
  int *order = mem_alloc_n<int>(m);
  if (!pre || !order) {
    mem_free(&pre);
    mem_free(&order);
    return;
  }
  // A record of its own: the copy is prepared in the factor's variant
  // through a view on the same matrix with an empty factor slot.
  lu_lpview aside = *view;
  aside.factor = nullptr;
  if (lu_restore_factor(env, &aside, view->factor, env_clock(env)) != 0) {
    lu_free_factor(&aside);
    mem_free(&pre);
    mem_free(&order);
    return;
  }
  if (m > 0) {
    std::memcpy(pre, prehead, size_t(m) * sizeof(int));
    std::memcpy(order, head, size_t(m) * sizeof(int));
  }
  keep->saved = aside.factor;
  keep->saved->serial = view->factor->serial;
  keep->m = m;
  keep->prehead = pre;
  keep->head = order;
  keep->markowitz = markowitz;
  keep->pivot_tol = pivot_tol;
}

void lu_keep_free(lu_startkeep *keep) {
  if (!keep) return;
  if (keep->saved) {
    lu_lpview v;
    v.m = keep->m;
    v.factor = keep->saved;
    lu_free_factor(&v);
    keep->saved = nullptr;
  }
  mem_free(&keep->prehead);
  mem_free(&keep->head);
  keep->m = 0;
}
