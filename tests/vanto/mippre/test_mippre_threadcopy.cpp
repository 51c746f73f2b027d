// Thread copies of a solver state with its root structure: the row-wise
// copy is copied, the dominance lists are shared through counted
// references (a light copy has none), the implication table is borrowed by
// branch-and-cut workers only and copied for every other copy, and the
// clique table is read through a child table except by a light copy,
// which starts an empty one.
#include <gtest/gtest.h>

#include "mip/mip_threadcopy.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_struct.h"
#include "struct_testutil.h"

namespace {

class MippreThreadCopy : public structtest::StructEnv {};

TEST_F(MippreThreadCopy, RootRecordsSharedByCopies) {
  // x0 (cost 1) dominates x1 (cost 2): both rows see them alike.
  build(structtest::Model{"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}, {{{0, 2}, {1, 2}}, 'L', 20}}}, true);
  const mipstructure *ms = mippre_structure(s);
  ASSERT_NE(ms, nullptr);
  ASSERT_NE(ms->dominance, nullptr);
  const int32_t implholders = mip_shared_holders(s, MIP_SLOT_IMPLTABLE);
  const auto *impl = static_cast<const impltable *>(mip_shared_object(s, MIP_SLOT_IMPLTABLE));
  ASSERT_NE(impl, nullptr);
  auto *cliques = static_cast<cliquetable *>(s->cliques);
  ASSERT_NE(cliques, nullptr);
  int st = 0;
  mipstate *full = mip_state_clone(env, env, lp, s, MIP_COPY_SHAREIMPL, &st);
  ASSERT_EQ(st, 0);
  mipstate *light = mip_state_clone(env, env, lp, s, MIP_COPY_LIGHT | MIP_COPY_NOCUTS, &st);
  ASSERT_EQ(st, 0);
  mipstate *heur = mip_state_clone(env, env, lp, s, 0, &st);  // the heuristic clone of the root
  ASSERT_EQ(st, 0);
  for (mipstate *c : {full, light, heur}) {
    ASSERT_EQ(c->rwnrows, s->rwnrows);
    ASSERT_EQ(c->rwnnz, s->rwnnz);
    EXPECT_NE(c->rwind, s->rwind);
    for (int64_t p = 0; p < s->rwnnz; ++p) EXPECT_EQ(c->rwind[p], s->rwind[p]);
  }
  // Implications: the worker reads the source's table, the others own an
  // equal table of their own.
  EXPECT_EQ(mip_shared_object(full, MIP_SLOT_IMPLTABLE), impl);
  EXPECT_TRUE(mip_shared_borrowed(full, MIP_SLOT_IMPLTABLE));
  {
    for (mipstate *c : {light, heur}) {
      const auto *own = static_cast<const impltable *>(mip_shared_object(c, MIP_SLOT_IMPLTABLE));
      ASSERT_NE(own, nullptr);
      EXPECT_NE(own, impl);
      EXPECT_FALSE(mip_shared_borrowed(c, MIP_SLOT_IMPLTABLE));
      EXPECT_EQ(mip_shared_holders(c, MIP_SLOT_IMPLTABLE), 1);
      EXPECT_EQ(mippre_structure(c)->impl, own);
      EXPECT_EQ(own->count, impl->count);
      EXPECT_EQ(own->ncols, impl->ncols);
      for (int64_t i = 0; i < impl->count; ++i) {
        implentry a{}, b{};
        mippre_impl_read_entry(impl, i, &a);
        mippre_impl_read_entry(own, i, &b);
        EXPECT_EQ(a.trigcol, b.trigcol);
        EXPECT_EQ(a.implied, b.implied);
        EXPECT_EQ(a.bound, b.bound);
      }
    }
    EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_IMPLTABLE), implholders + 1);
  }
  // Cliques: the worker and the heuristic clone read the source's table
  // through a child; the light copy has an empty table of its own.
  {
    for (mipstate *c : {full, heur}) {
      const auto *t = static_cast<const cliquetable *>(c->cliques);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->base, cliques);
    }
    const auto *t = static_cast<const cliquetable *>(light->cliques);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->base, nullptr);
    EXPECT_EQ(t->nclq, 0);
    EXPECT_EQ(t->ncols, cliques->ncols);
    EXPECT_EQ(cliques->children.load(), 2);
  }
  EXPECT_EQ(mippre_structure(full)->dominance, ms->dominance);
  EXPECT_EQ(mip_shared_object(full, MIP_SLOT_DOMINANCE), ms->dominance);
  EXPECT_EQ(mippre_structure(light)->dominance, nullptr);
  EXPECT_EQ(mip_shared_object(light, MIP_SLOT_DOMINANCE), nullptr);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_DOMINANCE), 3);
  mip_state_destroy(env, &heur);
  mip_state_destroy(env, &light);
  mip_state_destroy(env, &full);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_DOMINANCE), 1);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_IMPLTABLE), implholders);
  EXPECT_EQ(mippre_structure(s)->dominance, ms->dominance);
  EXPECT_EQ(cliques->children.load(), 0);
}

}  // namespace
