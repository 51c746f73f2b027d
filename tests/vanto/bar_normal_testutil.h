// The normal-equations engine of a barrier work record made ready for the
// tests: the row-wise copy, optional dense columns of a given kind, the
// factor ordered and analysed, and the iterate record.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "barrier/bar_dense.h"
#include "barrier/bar_engine.h"
#include "barrier/bar_work.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"

inline void bar_test_engine(vntenv *env, barwork *w, int kind, const std::vector<int> &dense, int print = 0,
                            int extra_slots = 0, int threads = 1) {
  ASSERT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, nullptr);
  const int m = w->view->nrows;
  if (!dense.empty()) {
    int64_t nnz = 0;
    for (int j : dense) nnz += w->view->matend[j] - w->view->matbeg[j];
    ASSERT_EQ(bar_densecols_create(w, kind, int(dense.size()), nnz, nullptr), 0);
    for (size_t t = 0; t < dense.size(); ++t) {
      w->dense->list[t] = dense[t];
      w->dense->mark[dense[t]] = 1;
    }
  }
  const int k = kind == 1 ? int(dense.size()) : 0;
  ASSERT_EQ(bar_create_factor(env, &w->factor, m, m + k, (kind == 2 ? int64_t(dense.size()) : 0) + extra_slots,
                              threads),
            0);
  w->view->threads = threads;
  cholview cv;
  bar_chol_view(w, &cv);
  ASSERT_EQ(chol_choose_ordering(env, &cv, w->factor), 0);
  ASSERT_EQ(bar_symbolic_normal(env, w, print), 0);
  ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
}
