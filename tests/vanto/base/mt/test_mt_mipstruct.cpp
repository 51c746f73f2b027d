// Worker states of the MIP search read the root structure after the root
// has finished writing it: the implication table and dominance lists by
// counted reference, the row-wise copy as their own clone.
#include <atomic>
#include <thread>
#include <vector>

#include "mip/mip_threadcopy.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_dominance.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_struct.h"
#include "mippre/struct_testutil.h"

namespace {

using structtest::Model;

class MtMipStruct : public structtest::StructEnv {};

// Sum over every trigger list of the table and every dominance list: what
// a reader sees.
double walk(const mipstate *w) {
  const mipstructure *ms = mippre_structure(w);
  double sum = 0;
  const impltable *t = ms->impl;
  for (int32_t b = 0; b < t->ncols; ++b)
    for (int v = 0; v < 2; ++v) {
      implentry e{};
      for (int64_t i = mippre_impl_first(t, b, v, &e); i >= 0; i = mippre_impl_next_by_trigger(t, i, &e))
        sum += e.bound + e.implied;
    }
  const dominancelists *dl = ms->dominance;
  for (int32_t j = 0; dl && j < dl->count; ++j)
    for (int32_t k = 0; k < dl->listlen[j]; ++k) sum += dl->lists[j][k];
  for (int64_t p = 0; p < w->rwnnz; ++p) sum += w->rwval[p];
  // The clique table, through the worker's child.
  const cliquetable *c = clq_read(static_cast<const cliquetable *>(w->cliques));
  for (int32_t k = 0; k < c->nclq; ++k)
    for (int32_t q = 0; q < c->size[k]; ++q) sum += c->members[k][q];
  for (int32_t j = 0; j < c->ncols; ++j) sum += c->occurs[0][j] + 2 * c->occurs[1][j];
  return sum;
}

TEST_F(MtMipStruct, WorkersReadSharedRecordsAndReleaseThem) {
  // Binaries 0..3 switch continuous 4..7 and integer pairs 8/9 dominate.
  Model m;
  m.ctype = "BBBBCCCCII";
  m.obj = {1, 1, 1, 1, 0, 0, 0, 0, 1, 2};
  m.ub = {1, 1, 1, 1, 10, 10, 10, 10, 10, 10};
  for (int b = 0; b < 4; ++b) m.rows.push_back({{{b, -10}, {4 + b, 1}}, 'L', 0});
  m.rows.push_back({{{8, 1}, {9, 1}}, 'G', 3});
  build(m, true);
  // Cliques in the main table (the root starts it empty).
  auto *table = static_cast<cliquetable *>(s->cliques);
  ASSERT_NE(table, nullptr);
  for (int b = 0; b < 3; ++b) {
    const int32_t lits[] = {b + 1, b + 2, -(b + 8)};
    int32_t k = 0;
    ASSERT_EQ(mippre_add_clique(table, 3, lits, CLQ_TAG_ROW, &k, nullptr), 0);
  }
  ASSERT_EQ(mippre_purge_clique_table(table, nullptr, nullptr, nullptr), 0);
  ASSERT_GT(mippre_structure(s)->impl->count, 0);
  ASSERT_NE(mippre_structure(s)->dominance, nullptr);
  const double expect = walk(s);

  constexpr int kWorkers = 4;
  std::vector<mipstate *> workers;
  for (int k = 0; k < kWorkers; ++k) {
    int st = 0;
    // Branch-and-cut workers: the copies that borrow the implication table.
    mipstate *w = mip_state_clone(env, env, lp, s, MIP_COPY_SHAREIMPL, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->rwval, s->rwval);  // own row-wise copy
    EXPECT_EQ(mippre_structure(w)->impl, mippre_structure(s)->impl);
    EXPECT_EQ(static_cast<cliquetable *>(w->cliques)->base, table);
    workers.push_back(w);
  }
  EXPECT_EQ(s->slots[MIPPRE_SLOT_IMPL].refcount, kWorkers + 1);
  EXPECT_EQ(table->children.load(), kWorkers);

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (mipstate *w : workers) {
    threads.emplace_back([w, expect, &wrong] {
      for (int r = 0; r < 20; ++r)
        if (walk(w) != expect) ++wrong;
      mippre_free_root_structure(w, nullptr);
    });
  }
  for (int r = 0; r < 20; ++r)
    if (walk(s) != expect) ++wrong;
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(s->slots[MIPPRE_SLOT_IMPL].refcount, 1);
  EXPECT_EQ(s->slots[MIPPRE_SLOT_DOMINANCE].refcount, 1);
  EXPECT_EQ(table->children.load(), 0);
  for (mipstate *w : workers) mip_state_destroy(env, &w);
  // The owner still reads its records after the workers left.
  EXPECT_EQ(walk(s), expect);
}

}  // namespace
